#!/usr/bin/env bash
# Seed corpus: requests as the bridge, a build script and a browser send them, in each body framing.
tmp="$(mktemp -d "${TMPDIR:-/tmp}/vsl_http_seed.XXXXXX")"
chmod 700 "$tmp"
printf 'POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 41\r\n\r\n{"name":"get_status","args":{"x":[[1]]}}\n' > "$tmp/length"
printf 'POST /tool HTTP/1.1\r\nHost: localhost:7474\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{"a":\r\n3\r\n[1]\r\n1\r\n}\r\n0\r\n\r\nGET /tools HTTP/1.1\r\nHost: [::1]\r\n\r\n' > "$tmp/chunked"
printf 'POST /tool HTTP/1.0\r\nHost: 127.0.0.1\r\nOrigin: https://demozoo.org\r\n\r\n[[[[[[[[{"\\"[":[]}]]]]]]]]' > "$tmp/lengthless"
printf 'OPTIONS /tool HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 99999999\r\n\r\n' > "$tmp/expect"
echo "$tmp/length"
echo "$tmp/chunked"
echo "$tmp/lengthless"
echo "$tmp/expect"
