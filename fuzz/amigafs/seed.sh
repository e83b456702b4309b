#!/usr/bin/env bash
# Seed corpus: the floppy test images, and the start of the RDB hard disk cut down to a small hardfile
# (RDB and partition blocks kept, the partitions then lie beyond its end and must be skipped).
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
adf="$here/../shared/testdata/adf"
for f in "$adf"/*.adf; do echo "$f"; done
tmp="$(mktemp -d "${TMPDIR:-/tmp}/vsl_amigafs_seed.XXXXXX")"
chmod 700 "$tmp"
if gzip -dc "$adf/a590_WD93028XA_6parts.hdd.gz" 2>/dev/null | head -c 262144 > "$tmp/rdb_head.hdf"; then
  echo "$tmp/rdb_head.hdf"
fi
