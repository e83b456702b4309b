#!/usr/bin/env bash
# Host instructions per emulated 68000 instruction on bench_cpu's plain-memory mix, counted by valgrind
# (callgrind): the count of a run of N slices less that of a run of none (start-up, table building),
# divided by the 68000 instructions the run executed. The machine's load does not move it, so two builds
# compare without alternated runs; it counts work, not time (a cache miss or a mispredicted jump costs
# one instruction here). A second line gives the same for the mix in memory shared with DMA (bench_cpu
# --slices N --shared), where every bus cycle asks for its slot. A third gives the mix in plain memory on the
# 68EC020 interpreter (bench_cpu --slices N --68020), per instruction of that processor.
#   host_instructions.sh [bench_cpu ...]  (default: this checkout's build; several for side by side)
#   VSL_HOST_SLICES: slices of 454 cycles to run (default 20000, about 0.9 million instructions).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
slices="${VSL_HOST_SLICES:-20000}"
if ! command -v valgrind >/dev/null; then
  echo "host_instructions: valgrind is not installed" >&2
  exit 1
fi
[ "$#" -gt 0 ] || set -- "${VSL_BUILD_DIR:-$here/build}/bin/bench_cpu"
work="$(mktemp -d "${TMPDIR:-/tmp}/vsl_host_instructions.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# collected <bench_cpu> <slices> [--shared]: the host instructions of the whole run; its output goes to
# $work/out.
collected() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" > "$work/out" 2> "$work/err" ||
    { cat "$work/err" >&2; exit 1; }
  sed -n 's/.*Collected : *//p' "$work/err"
}
for bench in "$@"; do
  idle=$(collected "$bench" --slices 0)
  busy=$(collected "$bench" --slices "$slices")
  executed=$(sed -n 's/^\([0-9]*\) instructions$/\1/p' "$work/out")
  if [ -z "$executed" ] || [ "$executed" = 0 ]; then
    echo "$bench: no count of instructions (a bench_cpu without --slices?)" >&2
    exit 1
  fi
  awk -v b="$busy" -v i="$idle" -v n="$executed" -v name="$bench" 'BEGIN {
    printf "%s: %.2f host instructions per 68000 instruction (%d instructions)\n", name, (b - i) / n, n }'
  # The shared mix, from a bench_cpu that has it (an older one runs its plain mix for --shared too).
  if "$bench" --help 2>/dev/null | grep -q -- '--shared'; then
    idle=$(collected "$bench" --slices 0 --shared)
    busy=$(collected "$bench" --slices "$slices" --shared)
    executed=$(sed -n 's/^\([0-9]*\) instructions$/\1/p' "$work/out")
    awk -v b="$busy" -v i="$idle" -v n="$executed" -v name="$bench" 'BEGIN {
      printf "%s: %.2f host instructions per 68000 instruction in memory shared with DMA (%d instructions)\n",
        name, (b - i) / n, n }'
  fi
  # The 68EC020's line, from a bench_cpu that has it.
  if "$bench" --help 2>/dev/null | grep -q -- '--68020'; then
    idle=$(collected "$bench" --slices 0 --68020)
    busy=$(collected "$bench" --slices "$slices" --68020)
    executed=$(sed -n 's/^\([0-9]*\) instructions$/\1/p' "$work/out")
    awk -v b="$busy" -v i="$idle" -v n="$executed" -v name="$bench" 'BEGIN {
      printf "%s: %.2f host instructions per 68EC020 instruction on the same mix (%d instructions)\n",
        name, (b - i) / n, n }'
  fi
done
