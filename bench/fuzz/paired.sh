#!/usr/bin/env bash
# Two fuzzing builds' whole-floppy figures side by side on a busy machine: the run fuzz_exec_rate.sh
# makes on every test floppy (and the start of the RDB hard disk), from seeds 1 to 5, the two builds
# alternated run by run so that both see the same load. For each build: executions per CPU second
# (min / median / max over all its runs, and over its seed-1 runs), what the runs reached (the fuzzer's
# final cov: and ft: counts, min / median / max) and the new units they kept; then the harness alone
# replaying the same floppies (each with its last byte asking for every pass) and the harness's own
# seed volumes (written by the new build), alternated too, which moves only with the file-system code
# and the load. One seed's run follows the path its kept units
# give it, and that path moves its figure by a third either way, so a single run says little: compare
# the medians, and the replay; beside them, seeds 6 to 25 once each (VSL_FUZZ_MORE_SEEDS), a median
# over 20 more paths. Last, what each build reaches on a fixed set of whole floppies run once
# without mutation (libFuzzer's cov and ft, and the edges in the project's own functions): no seed's
# path moves that figure, so a change that reaches less shows there.
#   paired.sh OLD_BUILD_DIR NEW_BUILD_DIR [rounds, default 3] [runs, default 4000]
# The build folders are scripts/fuzz.sh's (VSL_FUZZ_BUILD_DIR); pin it to a core of its own for steadier
# figures (taskset -c N paired.sh ...). Nothing under tests/data/ is written.
set -euo pipefail
[ "$#" -ge 2 ] || { echo "usage: paired.sh OLD_BUILD_DIR NEW_BUILD_DIR [rounds] [runs]" >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
builds=("$1/fuzzers/fuzz_amigafs" "$2/fuzzers/fuzz_amigafs")
names=(old new)
rounds="${3:-3}"
runs="${4:-4000}"
for fuzzer in "${builds[@]}"; do
  [ -x "$fuzzer" ] || { echo "$fuzzer is not built (run scripts/fuzz.sh first)" >&2; exit 1; }
done
adf="${VSL_TESTDATA_DIR:-$here/tests/data}/adf"
work="$(mktemp -d "${TMPDIR:-/tmp}/vsl_fuzz_paired.XXXXXX")"
trap 'rm -rf "$work"' EXIT
args=$(cat "$here/fuzz/amigafs/amigafs.args")

# The corpus, as fuzz_exec_rate.sh makes it, and the replay's copies with every pass asked for.
mkdir "$work/floppies" "$work/replay"
cp "$adf"/*.adf "$work/floppies/"
gzip -dc "$adf/a590_WD93028XA_6parts.hdd.gz" | head -c 262144 > "$work/floppies/rdb_head.hdf" || true
chmod -R u+w "$work/floppies"
for f in "$work"/floppies/*; do
  cp "$f" "$work/replay/"
  printf '\x1f' | dd of="$work/replay/$(basename "$f")" bs=1 seek=$(( $(stat -c %s "$f") - 1 )) conv=notrunc status=none
done
# A fixed set for what each build reaches without a mutation's path: every test floppy with its last
# byte asking for no pass, the block map, the edits, the map and partitions, the deep edits, every pass.
mkdir "$work/fixed"
for f in "$work"/floppies/*; do
  for p in 00 01 02 05 08 1f; do
    cp "$f" "$work/fixed/$(basename "$f").$p"
    printf "\\x$p" | dd of="$work/fixed/$(basename "$f").$p" bs=1 seek=$(( $(stat -c %s "$f") - 1 )) conv=notrunc \
      status=none
  done
done
# The seed volumes fuzz_exec_rate.sh replays (82.5 KiB each, every pass), the same files for both builds.
mkdir -m 700 "$work/volumes"
VSL_FUZZ_WRITE_VOLUMES="$work/volumes" "${builds[1]}"

# fuzz_run <build index> <seed> [list suffix]: one whole-floppy run on a fresh copy; appends
# "seed rate cov ft kept" to the build's list (or to the list of that suffix).
fuzz_run() {
  rm -rf "$work/seeded"; cp -r "$work/floppies" "$work/seeded"
  # shellcheck disable=SC2086
  /usr/bin/time -f "%U %S" -o "$work/time" "${builds[$1]}" $args -runs="$runs" -seed="$2" -print_final_stats=1 \
    "$work/seeded" > "$work/log" 2>&1 || { tail -20 "$work/log" >&2; exit 1; }
  local executed kept done_line user system
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  kept=$(sed -n 's/^stat::new_units_added: *//p' "$work/log")
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1)
  read -r user system < "$work/time"
  awk -v seed="$2" -v n="$executed" -v u="$user" -v s="$system" -v kept="$kept" -v line="$done_line" 'BEGIN {
    split(line, f, /[ \t]+/)
    for (i = 1; i in f; ++i) { if (f[i] == "cov:") cov = f[i + 1]; if (f[i] == "ft:") ft = f[i + 1] }
    printf "%d %.0f %d %d %d\n", seed, n / (u + s), cov, ft, kept }' >> "$work/${names[$1]}${3:-}"
}

# replay_run <build index> <folder>: the harness alone, runs / 20 times each file of the folder, start
# and end (a run of the same files zero times) taken off; appends runs per CPU second to
# <build>.<folder>.
replay_runs=$(( runs / 20 > 0 ? runs / 20 : 1 ))
replay_run() {
  # shellcheck disable=SC2086
  /usr/bin/time -f "%U %S" -o "$work/time0" "${builds[$1]}" $args -runs=0 "$work/$2"/* > "$work/log0" 2>&1 || true
  # shellcheck disable=SC2086
  /usr/bin/time -f "%U %S" -o "$work/time" "${builds[$1]}" $args -runs="$replay_runs" "$work/$2"/* \
    > "$work/log" 2>&1 || { tail -20 "$work/log" >&2; exit 1; }
  local user system user0 system0 images
  read -r user0 system0 < "$work/time0"
  read -r user system < "$work/time"
  images=$(find "$work/$2" -type f | wc -l)
  awk -v n=$(( images * replay_runs )) -v u="$user" -v s="$system" -v u0="$user0" -v s0="$system0" 'BEGIN {
    cpu = u + s - u0 - s0; if (cpu <= 0) cpu = 0.001; printf "%.1f\n", n / cpu }' >> "$work/${names[$1]}.$2"
}

# reach <build index>: the fixed set run once, no mutation (a fresh copy, so nothing is added to it):
# libFuzzer's cov and ft once it has run, and the edges reached in the project's own functions (every
# covered function outside the system's headers, by libFuzzer's -print_coverage).
reach() {
  rm -rf "$work/fixed_run"; cp -r "$work/fixed" "$work/fixed_run"
  # shellcheck disable=SC2086
  "${builds[$1]}" $args -runs=0 -print_coverage=1 "$work/fixed_run" > "$work/log" 2>&1 || { tail -20 "$work/log" >&2; exit 1; }
  awk '/INITED/ { for (i = 1; i <= NF; ++i) { if ($i == "cov:") cov = $(i + 1); if ($i == "ft:") ft = $(i + 1) } }
    /^COVERED_FUNC:/ && $NF !~ /^\/usr\// { split($5, e, "/"); own += e[1] }
    END { printf "cov %d, ft %d, edges in the project'"'"'s own functions %d", cov, ft, own }' "$work/log"
}

for ((round = 1; round <= rounds; ++round)); do
  # The order flips each round, so that neither build always runs on a core the other has just warmed.
  if ((round % 2)); then order="0 1"; else order="1 0"; fi
  for seed in 1 2 3 4 5; do
    for b in $order; do fuzz_run "$b" "$seed"; done
  done
  for b in $order; do replay_run "$b" replay; replay_run "$b" volumes; done
  echo "round $round (exec per CPU second, seeds 1 to 5): old $(tail -n 5 "$work/old" | awk '{ printf "%s ", $2 }')| new" \
    "$(tail -n 5 "$work/new" | awk '{ printf "%s ", $2 }')| replay old $(tail -n 1 "$work/old.replay") new" \
    "$(tail -n 1 "$work/new.replay")"
done

# Beside the five seeds, more seeds once each (VSL_FUZZ_MORE_SEEDS, default 20: seeds 6 to 25), the two
# builds alternated seed by seed: one seed's path moves its figure by a third either way, and a change
# to the instrumented code draws other paths for seeds 1 to 5 alike, so their median may follow the
# paths more than the change; over 20 more paths it follows the change.
more_seeds="${VSL_FUZZ_MORE_SEEDS:-20}"
for ((seed = 6; seed < 6 + more_seeds; ++seed)); do
  if ((seed % 2)); then order="0 1"; else order="1 0"; fi
  for b in $order; do fuzz_run "$b" "$seed" .more; done
done

# spread: "min / median / max" of the numbers on stdin.
spread() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%g / %g / %g", v[1], m, v[NR] }'
}
echo "whole floppy images, $runs runs from seeds 1 to 5, $rounds rounds (min / median / max):"
for which in "${names[@]}"; do
  printf '  %s: %s exec per CPU second, seed 1 %s; cov: %s, ft: %s; new units kept %s\n' "$which" \
    "$(awk '{ print $2 }' "$work/$which" | spread)" "$(awk '$1 == 1 { print $2 }' "$work/$which" | spread)" \
    "$(awk '{ print $3 }' "$work/$which" | spread)" "$(awk '{ print $4 }' "$work/$which" | spread)" \
    "$(awk '{ print $5 }' "$work/$which" | spread)"
done
if ((more_seeds > 0)); then
  echo "whole floppy images, $runs runs from seeds 6 to $((5 + more_seeds)), once each (min / median / max):"
  for which in "${names[@]}"; do
    printf '  %s: %s exec per CPU second; cov: %s, ft: %s; new units kept %s\n' "$which" \
      "$(awk '{ print $2 }' "$work/$which.more" | spread)" "$(awk '{ print $3 }' "$work/$which.more" | spread)" \
      "$(awk '{ print $4 }' "$work/$which.more" | spread)" "$(awk '{ print $5 }' "$work/$which.more" | spread)"
  done
fi
echo "harness replay, every pass, $replay_runs runs each (min / median / max runs per CPU second):"
for which in "${names[@]}"; do
  printf '  %s: whole floppies %s; seed volumes %s\n' "$which" "$(spread < "$work/$which.replay")" \
    "$(spread < "$work/$which.volumes")"
done
files=$(find "$work/fixed" -type f | wc -l)
echo "what a fixed set reaches ($files runs: every test floppy with its last byte asking for no pass, the block map, the edits, the map and partitions, the deep edits, every pass; run once, no mutation):"
for b in 0 1; do printf '  %s: %s\n' "${names[$b]}" "$(reach "$b")"; done
