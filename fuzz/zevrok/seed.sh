#!/usr/bin/env bash
# Seed corpus for one tracker target (the variant): files the tests' own fixture scripts write.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/vsl_zevrok_seed.XXXXXX")"
chmod 700 "$tmp"
fixtures="$here/tests/zevrok/zevrok_fixtures.py"
case "$1" in
  keytable)
    python3 "$fixtures" keytable "$tmp" && echo "$tmp/table.bin" ;;
  report)
    python3 "$here/tests/zevrok/kit/check.py" "$tmp" && echo "$tmp/report.json" ;;
  document)
    python3 "$fixtures" document "$tmp" && echo "$tmp/demo.zevrok"
    python3 "$fixtures" disk "$tmp" && echo "$tmp/disk.zevrok" ;;
  block)
    # guest memory from $1000 on: a block of two tracks, its values, an arena with a key table and a
    # memory map of one entry
    python3 - "$tmp/block" <<'PY'
import struct, sys
ram = bytearray(0x1000)
b = 0x100
struct.pack_into(">4sHHIHHHHIHHHIII", ram, b, b"ZEVB", 4, 2, 0x1234, 5, 0x8000, 30, 0, 3, 1, 1, 2, 0x1400, 0x1600, 64)
struct.pack_into(">HHH", ram, b + 42, 1, 5, 30)
struct.pack_into(">HI", ram, b + 138, 1, 0x1700)
struct.pack_into(">I", ram, b + 160, 0x1800)
struct.pack_into(">IHHHI", ram, b + 168, 0x1900, 15, 50, 0, 0x1A00)
struct.pack_into(">II", ram, 0x400, 7, 0xFF0000FF)
struct.pack_into(">4sHH", ram, 0x600, b"ZEV1", 3, 2)
struct.pack_into(">HHHH", ram, 0x700, 1, 10, 2, 0xFFFF)
struct.pack_into(">4sHHHHHHHHI", ram, 0x800, b"MMAP", 1, 32, 2, 1, 1, 0, 2, 0, 5)
struct.pack_into(">IIHBB8s", ram, 0x818, 0x1000, 0x100, 1, 0, 2, b"screen")
ram[0x900:0x90c] = b"intro\0main\0\0"
struct.pack_into(">4sI", ram, 0xA00, b"COPL", 0x1A40)
ram[0xA40:0xA46] = b"copper"
open(sys.argv[1], "wb").write(ram)
PY
    echo "$tmp/block" ;;
esac
