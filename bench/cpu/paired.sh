#!/usr/bin/env bash
# Two builds' bench_cpu side by side on a busy machine: runs them alternated, round after round, so that
# both see the same load, and prints each one's median over the rounds of the figures bench_cpu prints
# for plain memory (instructions per CPU second, and its slices' median and best) and for shared memory,
# with the second build's medians as a ratio of the first's.
#   paired.sh BASE_BENCH_CPU NEW_BENCH_CPU [rounds, default 9] [seconds per run, default 2]
# Pin it to a core of its own for steadier figures (taskset -c N paired.sh ...).
set -euo pipefail
[ "$#" -ge 2 ] || { echo "usage: paired.sh BASE_BENCH_CPU NEW_BENCH_CPU [rounds] [seconds]" >&2; exit 2; }
base="$1"
new="$2"
rounds="${3:-9}"
seconds="${4:-2}"
work="$(mktemp -d "${TMPDIR:-/tmp}/vsl_cpu_paired.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# figures <output>: per CPU second, slice median, slice best, shared per CPU second (millions).
figures() {
  awk '
    /^ +[0-9.]+ million instructions per CPU second \(/ { cpu = $1 }
    /slices of 0.1 CPU s: median/ { sub(/,/, "", $8); med = $8; best = $10 }
    /In memory shared with DMA/ { for (i = 1; i <= NF; ++i) if ($i == "million") { shared = $(i - 1); break } }
    END { print cpu, med, best, shared }' "$1"
}
for ((round = 1; round <= rounds; ++round)); do
  # The order flips each round, so that neither build always runs on a core the other has just warmed.
  if ((round % 2)); then order="base new"; else order="new base"; fi
  for which in $order; do
    bench="$base"
    [ "$which" = new ] && bench="$new"
    "$bench" "$seconds" > "$work/out"
    echo "$(figures "$work/out")" >> "$work/$which"
  done
  printf 'round %d: base %s | new %s\n' "$round" "$(tail -n 1 "$work/base")" "$(tail -n 1 "$work/new")"
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "medians of $rounds rounds (million 68000 instructions per CPU second):"
names=("plain" "plain, slice median" "plain, best slice" "shared memory")
for col in 1 2 3 4; do
  b=$(awk -v c="$col" '{ print $c }' "$work/base" | median)
  n=$(awk -v c="$col" '{ print $c }' "$work/new" | median)
  # Each round's ratio too, whose median does not depend on which rounds were the quiet ones.
  r=$(paste -d ' ' "$work/base" "$work/new" | awk -v c="$col" '{ print $(c + 4) / $c }' | median)
  awk -v name="${names[$((col - 1))]}" -v b="$b" -v n="$n" -v r="$r" 'BEGIN {
    printf "  %-20s base %7.1f  new %7.1f  ratio of medians %.3f, median of round ratios %.3f\n", name, b, n, n / b, r }'
done
