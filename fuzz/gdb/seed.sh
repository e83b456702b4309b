#!/usr/bin/env bash
# Seed corpus: a short session as GDB sends it (acknowledgements, queries, reads, writes, breaks).
tmp="$(mktemp -d "${TMPDIR:-/tmp}/vsl_gdb_seed.XXXXXX")"
chmod 700 "$tmp"
printf '+$qSupported:multiprocess+;swbreak+#c9+$g#67$m100,8#5d$p11#c7' > "$tmp/session"
printf '$Z0,1000,2#0e$z2,1000,4#41$M100,2:abcd#9f$X100,3:}]A*!#00\x03$vCont;r1000,1010#00' > "$tmp/changes"
printf '$qRcmd,7265736574#7b$QStartNoAckMode#b0$P11=00fc0010#00$G%0144d#00' 0 > "$tmp/registers"
echo "$tmp/session"
echo "$tmp/changes"
echo "$tmp/registers"
