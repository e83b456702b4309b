#!/usr/bin/env bash
# Seed corpus for one reader's harness (the argument: symbols, lines, frame, inline or hunkmap): a
# small program built by the 68000 cross compiler at -O2 (DWARF 5) and -O0 with DWARF 4, made fresh in
# a private temporary folder; for hunkmap each ELF with elf2hunk's executable behind it. Prints
# nothing without the compiler.
set -euo pipefail
reader="${1:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
command -v m68k-linux-gnu-gcc >/dev/null 2>&1 || exit 0
tmp="$(mktemp -d "${TMPDIR:-/tmp}/vsl_debuginfo_seed.XXXXXX")"
chmod 700 "$tmp"
elf2hunk=""
if [ "$reader" = hunkmap ]; then
  # The test tool needs only the standard library: built here when no build holds it.
  if [ -x "$here/build/tests/tools/elf2hunk" ]; then
    elf2hunk="$here/build/tests/tools/elf2hunk"
  elif c++ -std=c++20 -O1 -o "$tmp/elf2hunk" "$here/tests/tools/elf2hunk.cpp" 2>/dev/null; then
    elf2hunk="$tmp/elf2hunk"
  fi
fi
n=0
for flags in "-O2 -g" "-O0 -gdwarf-4"; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  m68k-linux-gnu-gcc -m68000 $flags -fno-reorder-functions -nostdlib -ffreestanding -fno-pic \
    -fno-asynchronous-unwind-tables -Wl,-q -Wl,--build-id=none -Wl,-Ttext=0 -o "$tmp/seed$n.elf" \
    "$here/tests/debug/debuginfo_program/start.s" "$here/tests/debug/debuginfo_program/fixture.c" -lgcc
  if [ "$reader" = hunkmap ]; then
    [ -n "$elf2hunk" ] || continue
    "$elf2hunk" "$tmp/seed$n.elf" "$tmp/seed$n.hunk" >/dev/null 2>&1 || continue
    perl -e 'print pack("N", -s $ARGV[0])' "$tmp/seed$n.elf" | cat - "$tmp/seed$n.elf" "$tmp/seed$n.hunk" > "$tmp/seed$n"
    echo "$tmp/seed$n"
  else
    echo "$tmp/seed$n.elf"
  fi
done
