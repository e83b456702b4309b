#!/usr/bin/env bash
# Seed corpus: small load, object and library files written here (relocations, symbols, externals).
tmp="$(mktemp -d "${TMPDIR:-/tmp}/vsl_hunk_seed.XXXXXX")"
chmod 700 "$tmp"
longs() { perl -e 'print pack("N*", map { oct($_) } @ARGV)' -- "$@"; }
longs 0x3F3 0 2 0 1 0x40000002 0xC0000001 2 0x3E9 2 0x4E714E71 0x4E754E75 0x3EC 1 1 4 0 \
      0x3F0 1 0x6D61696E 0 0 0x3F2 0x3EB 1 0x3F2 > "$tmp/load.hunk"
longs 0x3E7 1 0x756E6974 0x3E9 1 0x4E754E75 0x3EF 0x81000001 0x5F620000 1 0 \
      0x82000001 0x5F630000 0x10 1 0 0 0x3F2 > "$tmp/object.o"
longs 0x3FA 2 0x3E9 1 0 0x3FC 0x00020000 0x00000002 0x00000000 0x3F2 > "$tmp/library.lib"
echo "$tmp/load.hunk"
echo "$tmp/object.o"
echo "$tmp/library.lib"
