#!/usr/bin/env bash
# Two builds' bench_cpu side by side on a busy machine: runs them alternated, round after round, so that
# both see the same load, and prints each one's median over the rounds of the figures bench_cpu prints
# for plain memory (instructions per CPU second, and its slices' median and best) and for shared memory,
# with the second build's medians as a ratio of the first's, and the middle half of the rounds' ratios
# (between their first and third quartiles) beside them, for the spread the load left.
#   paired.sh [--self] BASE_BENCH_CPU NEW_BENCH_CPU [rounds, default 9] [seconds per run, default 2]
# --self: each round runs the new build a second time too, and the ratios of that run to its first are
# printed after, the noise line of the figures above: a build against itself, which reads 1 but for
# what the load did. Give enough rounds that it reads within a few per cent (25 rounds on a busy machine
# keep it within 5 %); a round ratio that moves more than that is the load, not the build.
# Pin it to a core of its own for steadier figures (taskset -c N paired.sh ...).
set -euo pipefail
self=0
if [ "${1:-}" = "--self" ]; then
  self=1
  shift
fi
[ "$#" -ge 2 ] || { echo "usage: paired.sh [--self] BASE_BENCH_CPU NEW_BENCH_CPU [rounds] [seconds]" >&2; exit 2; }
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
  # The new build's second run goes between the two, so that it has the others' neighbours by turns.
  ((self)) && order="${order% *} again ${order#* }"
  for which in $order; do
    bench="$base"
    [ "$which" != base ] && bench="$new"
    "$bench" "$seconds" > "$work/out"
    echo "$(figures "$work/out")" >> "$work/$which"
  done
  if ((self)); then
    printf 'round %d: base %s | new %s | new again %s\n' "$round" "$(tail -n 1 "$work/base")" \
      "$(tail -n 1 "$work/new")" "$(tail -n 1 "$work/again")"
  else
    printf 'round %d: base %s | new %s\n' "$round" "$(tail -n 1 "$work/base")" "$(tail -n 1 "$work/new")"
  fi
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The first and third quartiles of the numbers on stdin (the nearest ranks), "q1 q3".
quartiles() {
  sort -g | awk '{ v[NR] = $1 } END { a = int((NR + 3) / 4); b = NR + 1 - a; print v[a], v[b] }'
}
# ratios <first file> <second file> <column>: each round's ratio of the second to the first.
ratios() { paste -d ' ' "$1" "$2" | awk -v c="$3" '{ print $(c + 4) / $c }'; }
echo "medians of $rounds rounds (million 68000 instructions per CPU second):"
names=("plain" "plain, slice median" "plain, best slice" "shared memory")
for col in 1 2 3 4; do
  b=$(awk -v c="$col" '{ print $c }' "$work/base" | median)
  n=$(awk -v c="$col" '{ print $c }' "$work/new" | median)
  # Each round's ratio too, whose median does not depend on which rounds were the quiet ones.
  r=$(paste -d ' ' "$work/base" "$work/new" | awk -v c="$col" '{ print $(c + 4) / $c }' | median)
  q=$(ratios "$work/base" "$work/new" "$col" | quartiles)
  awk -v name="${names[$((col - 1))]}" -v b="$b" -v n="$n" -v r="$r" -v q="$q" 'BEGIN {
    split(q, m, " ")
    printf "  %-20s base %7.1f  new %7.1f  ratio of medians %.3f, median of round ratios %.3f", name, b, n, n / b, r
    printf " (middle half of rounds %.3f-%.3f)\n", m[1], m[2] }'
done
if ((self)); then
  echo "noise: the new build against itself, the same rounds (1 but for the load):"
  for col in 1 2 3 4; do
    n=$(awk -v c="$col" '{ print $c }' "$work/new" | median)
    a=$(awk -v c="$col" '{ print $c }' "$work/again" | median)
    r=$(ratios "$work/new" "$work/again" "$col" | median)
    q=$(ratios "$work/new" "$work/again" "$col" | quartiles)
    awk -v name="${names[$((col - 1))]}" -v n="$n" -v a="$a" -v r="$r" -v q="$q" 'BEGIN {
      split(q, m, " ")
      printf "  %-20s new %7.1f  again %7.1f  ratio of medians %.3f, median of round ratios %.3f", name, n, a, a / n, r
      printf " (middle half of rounds %.3f-%.3f)\n", m[1], m[2] }'
  done
fi
