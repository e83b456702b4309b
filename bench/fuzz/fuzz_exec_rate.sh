#!/usr/bin/env bash
# Executions per CPU second of the file-system fuzzer on whole images, a fixed number of runs from a
# fixed seed, the CPU time (user + system) of the whole fuzzer process. The target figure is taken with
# the seed volumes scripts/fuzz.sh gives the whole-image road (the harness's small volumes); the figure
# with every test floppy and the start of the RDB hard disk as the corpus follows for comparison.
# Target: at least 1,000 executions per CPU second. Beside it, the rate once started: the CPU time of
# a run that only starts (loads and runs the seeds) and ends is taken off, as a long fuzzing run has it.
# Then the harness alone replaying the seed volumes a fixed number of times (runs / 20 each), the
# steadiest figure for comparing two builds of the file-system code. Last, the same replay over every
# test floppy, each with its last byte asking for every pass: the harness's own cost on whole floppies.
# Beside the whole-floppy figure, the median of the same run from five seeds (1 to 5): which units one
# seed's run happens to find and keep (and so how large the units it goes on mutating are) moves its
# figure by a third either way, and any change to the instrumented code draws another such path.
# Then the ceiling with the harness free: the seed-1 run with the harness's own processor time taken off.
#   fuzz_exec_rate.sh [runs, default 4000]
# The fuzzer is built by scripts/fuzz.sh (or VSL_FUZZ_BUILD_DIR); nothing under tests/data/ is written.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VSL_FUZZ_BUILD_DIR:-$here/build-fuzz}"
fuzzer="$build/fuzzers/fuzz_amigafs"
runs="${1:-4000}"
if [ ! -x "$fuzzer" ]; then
  echo "fuzz_amigafs is not built in $build (run scripts/fuzz.sh first)" >&2
  exit 1
fi
adf="${VSL_TESTDATA_DIR:-$here/tests/data}/adf"
work="$(mktemp -d "${TMPDIR:-/tmp}/vsl_fuzz_rate.XXXXXX")"
trap 'rm -rf "$work"' EXIT
args=$(cat "$here/fuzz/amigafs/amigafs.args")

# rate <label> <corpus folder>: runs the fuzzer over the corpus and prints executions per CPU second.
rate() {
  # The same start (seeds loaded and run) and end without the executions, for the rate once started;
  # taken first, before the run adds its new units to the corpus folder.
  # shellcheck disable=SC2086
  /usr/bin/time -f "%U %S" -o "$work/time0" "$fuzzer" $args -runs=0 -seed=1 "$2" > "$work/log0" 2>&1 || true
  read -r user0 system0 < "$work/time0"
  # shellcheck disable=SC2086
  /usr/bin/time -f "%U %S" -o "$work/time" "$fuzzer" $args -runs="$runs" -seed=1 -print_final_stats=1 \
    "$2" > "$work/log" 2>&1 || { tail -20 "$work/log" >&2; exit 1; }
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  read -r user system < "$work/time"
  awk -v n="$executed" -v u="$user" -v s="$system" -v u0="$user0" -v s0="$system0" -v label="$1" \
      -v target="$3" 'BEGIN {
    cpu = u + s; rate = n / cpu; steady = cpu - u0 - s0;
    printf "fuzz_amigafs on %s: %d executions in %.2f CPU s = %.0f executions per CPU second", label, n, cpu, rate
    if (target) printf ", target 1000: %s", ((rate >= 1000) ? "met" : "MISSED")
    if (steady > 0) printf " (%.0f per CPU second once started: start and end take %.2f CPU s)", n / steady, u0 + s0
    printf "\n" }'
}

# The seed volumes scripts/fuzz.sh uses for whole images: the harness's own small volumes (82.5 KiB).
mkdir -m 700 "$work/volumes" "$work/small"
VSL_FUZZ_WRITE_VOLUMES="$work/volumes" "$fuzzer"
cp "$work"/volumes/*.hdf "$work/small/"
rate "whole images (the harness's 82.5 KiB seed volumes)" "$work/small" 1

# The harness alone on a fixed replay: every seed volume run the same number of times (no mutation, no
# corpus), so the figure moves only with the file-system code and the machine's load. Start and end
# (a run of the same files zero times) are taken off.
replay_runs=$(( runs / 20 > 0 ? runs / 20 : 1 ))
# shellcheck disable=SC2086
/usr/bin/time -f "%U %S" -o "$work/time0" "$fuzzer" $args -runs=0 "$work"/small/*.hdf > "$work/log0" 2>&1 || true
# shellcheck disable=SC2086
/usr/bin/time -f "%U %S" -o "$work/time" "$fuzzer" $args -runs="$replay_runs" "$work"/small/*.hdf > "$work/log" 2>&1 ||
  { tail -20 "$work/log" >&2; exit 1; }
read -r user0 system0 < "$work/time0"
read -r user system < "$work/time"
volumes=$(find "$work/small" -name '*.hdf' | wc -l)
awk -v n=$(( volumes * replay_runs )) -v r="$replay_runs" -v v="$volumes" -v u="$user" -v s="$system" -v u0="$user0" \
    -v s0="$system0" 'BEGIN {
  cpu = u + s - u0 - s0; if (cpu <= 0) cpu = 0.001
  printf "harness replay (%d seed volumes, every pass, %d runs each): %d runs in %.2f CPU s = %.1f runs per CPU second\n", v, r, n, cpu, n / cpu }'

# For comparison: every test floppy and the start of the RDB hard disk (880 KiB and more per unit).
mkdir "$work/floppies"
cp "$adf"/*.adf "$work/floppies/"
gzip -dc "$adf/a590_WD93028XA_6parts.hdd.gz" | head -c 262144 > "$work/floppies/rdb_head.hdf" || true
chmod -R u+w "$work/floppies"
# The five-seed figure's corpus, taken before any run adds its new units to the folder.
cp -r "$work/floppies" "$work/floppies_seeds"
# The replay's copies (below), taken before the run adds its new units to the folder.
mkdir "$work/replay"
for f in "$work"/floppies/*; do
  cp "$f" "$work/replay/"
  printf '\x1f' | dd of="$work/replay/$(basename "$f")" bs=1 seek=$(( $(stat -c %s "$f") - 1 )) conv=notrunc status=none
done
rate "whole floppy images (every test ADF)" "$work/floppies" 0

# The same run from seeds 1 to 5, each on a fresh copy of the test floppies; the median of the five.
rates=()
for seed in 1 2 3 4 5; do
  rm -rf "$work/seeded"; cp -r "$work/floppies_seeds" "$work/seeded"
  # shellcheck disable=SC2086
  /usr/bin/time -f "%U %S" -o "$work/time" "$fuzzer" $args -runs="$runs" -seed="$seed" -print_final_stats=1 \
    "$work/seeded" > "$work/log" 2>&1 || { tail -20 "$work/log" >&2; exit 1; }
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  read -r user system < "$work/time"
  rates+=("$(awk -v n="$executed" -v u="$user" -v s="$system" 'BEGIN { printf "%.0f", n / (u + s) }')")
done
printf '%s\n' "${rates[@]}" | sort -n | awk -v all="${rates[*]}" '{ r[NR] = $1 } END {
  printf "fuzz_amigafs on whole floppy images, seeds 1 to 5: median %d executions per CPU second (%s), target 1000: %s\n",
    r[3], all, ((r[3] >= 1000) ? "met" : "MISSED") }'

# The ceiling a harness that cost nothing would give: the seed-1 run on the test floppies again, the
# processor time spent inside the harness (it writes its own, VSL_FUZZ_HARNESS_CPU) taken off, so what
# is left is libFuzzer's own work on the same units and compares (copies, mutations, the corpus).
rm -rf "$work/seeded"; cp -r "$work/floppies_seeds" "$work/seeded"
# shellcheck disable=SC2086
VSL_FUZZ_HARNESS_CPU="$work/harness_cpu" /usr/bin/time -f "%U %S" -o "$work/time" "$fuzzer" $args -runs="$runs" -seed=1 \
  -print_final_stats=1 "$work/seeded" > "$work/log" 2>&1 || { tail -20 "$work/log" >&2; exit 1; }
executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
read -r user system < "$work/time"
harness_cpu=$(cat "$work/harness_cpu" 2>/dev/null || echo 0)
awk -v n="$executed" -v u="$user" -v s="$system" -v h="$harness_cpu" 'BEGIN {
  cpu = u + s; own = cpu - h; if (own <= 0) own = 0.001
  printf "fuzz_amigafs on whole floppy images, seed 1, with the harness free: %.0f executions per CPU second (%.0f as run; the harness took %.2f of %.2f CPU s)\n",
    n / own, n / cpu, h, cpu }'

# The harness alone on whole floppies: every test floppy and the RDB start, each with its last byte
# asking for every pass (as the seed volumes' do), replayed runs / 20 times each like the seed volumes.
# shellcheck disable=SC2086
/usr/bin/time -f "%U %S" -o "$work/time0" "$fuzzer" $args -runs=0 "$work"/replay/* > "$work/log0" 2>&1 || true
# shellcheck disable=SC2086
/usr/bin/time -f "%U %S" -o "$work/time" "$fuzzer" $args -runs="$replay_runs" "$work"/replay/* > "$work/log" 2>&1 ||
  { tail -20 "$work/log" >&2; exit 1; }
read -r user0 system0 < "$work/time0"
read -r user system < "$work/time"
images=$(find "$work/replay" -type f | wc -l)
awk -v n=$(( images * replay_runs )) -v r="$replay_runs" -v v="$images" -v u="$user" -v s="$system" -v u0="$user0" \
    -v s0="$system0" 'BEGIN {
  cpu = u + s - u0 - s0; if (cpu <= 0) cpu = 0.001
  printf "harness replay on whole floppies (%d images, every pass, %d runs each): %d runs in %.2f CPU s = %.1f runs per CPU second\n", v, r, n, cpu, n / cpu }'
