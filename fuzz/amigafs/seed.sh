#!/usr/bin/env bash
# Seed corpus: recipes over the harness's volumes (see AmigaFsFuzzer.cpp) — every volume with every
# pass (the hardfiles, the hard disk, the built floppies and the test floppies), and one that patches
# the root's first hash slot with a right checksum — and the hardfiles as small whole images (82.5 KiB),
# so whole images are fuzzed too. Floppy-sized images given whole cost libFuzzer itself far more per run
# (copying, shifting and hashing almost a megabyte), so the test images themselves and the start of the
# RDB hard disk (cut down to a small hardfile whose partitions lie beyond its end) join only for long
# runs, with VSL_FUZZ_ALL_IMAGES=1.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
adf="${VSL_TESTDATA_DIR:-$here/tests/data}/adf"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/vsl_amigafs_seed.XXXXXX")"
chmod 700 "$tmp"
for t in $(seq 0 18); do
  printf "$(printf '\\%03o' "$t")\\037" > "$tmp/recipe_$t"
  echo "$tmp/recipe_$t"
done
printf '\x01\x1f\x03\x70\x00\x18\x04\x00\x00\x00\x02' > "$tmp/recipe_root_slot"
echo "$tmp/recipe_root_slot"
# The harness's hardfile volumes as whole images (82.5 KiB each; the fuzzer writes them and exits).
fuzzer="${VSL_FUZZ_BUILD_DIR:-$here/build-fuzz}/fuzzers/fuzz_amigafs"
if [ -x "$fuzzer" ] && VSL_FUZZ_WRITE_VOLUMES="$tmp" "$fuzzer" >/dev/null 2>&1; then
  for f in "$tmp"/volume_*.hdf; do [ -f "$f" ] && echo "$f"; done
fi
if [ "${VSL_FUZZ_ALL_IMAGES:-0}" = 1 ]; then
  for f in "$adf"/*.adf; do echo "$f"; done
  if gzip -dc "$adf/a590_WD93028XA_6parts.hdd.gz" 2>/dev/null | head -c 262144 > "$tmp/rdb_head.hdf"; then
    echo "$tmp/rdb_head.hdf"
  fi
fi
