#!/usr/bin/env bash
# Runs the program walks (`ctest -L gui`) several times in a row from an existing build, pinned to two
# cores that busy loops share with them, as ci-two-cores.sh loads a small CI machine, and lists every
# test that failed in any run. Not part of CI: run it after changing a walk or what a walk waits for,
# since a walk that waits for a time instead of a state passes on a quiet machine and fails here.
#
#   bash scripts/walks-under-load.sh                    # three runs of every walk
#   bash scripts/walks-under-load.sh 5 -R Scenario      # five runs; the rest goes to ctest
#   VSL_CI_LOAD_APART=1 bash scripts/walks-under-load.sh 1
#
# The first argument is the number of runs (default 3); the others are added to ctest's.
# VSL_BUILD_DIR     the build to test (default build/), built beforehand (scripts/build.sh)
# VSL_CI_CORES      the cores to pin to (taskset list), default the last two this shell may use
# VSL_CI_BUSY_LOOPS busy loops pinned to the same cores for the whole run (default 2)
# VSL_CI_LOAD_APART=1 the busy loops in a scheduling group (session) of their own
# VSL_JOBS          ctest's jobs (default two more than the cores, as test.sh runs them)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VSL_BUILD_DIR:-$here/build}"
runs="${1:-3}"
[ $# -gt 0 ] && shift
case "$runs" in
  '' | *[!0-9]*) echo "walks-under-load: the number of runs must be a number, not \"$runs\"" >&2; exit 2 ;;
esac
[ -f "$build/CTestTestfile.cmake" ] || { echo "walks-under-load: no build with tests in $build" >&2; exit 1; }
# Some walks write their pictures and films to fixed places in the build folder, so two runs of one
# build would write over each other's files and fail for it: a second run stops at once.
mkdir -p "$build/Testing"
exec 9> "$build/Testing/walks-under-load.lock"
flock -n 9 || {
  echo "walks-under-load: another run is using $build; give each run a build folder of its own" >&2
  exit 1
}
# shellcheck source=scripts/busy-cores.sh
source "$here/scripts/busy-cores.sh"
cores="$(vsl_busy_cores)"
trap vsl_stop_busy_loops EXIT
trap 'exit 130' INT TERM
vsl_start_busy_loops "$cores"
echo "walks-under-load: $runs run(s) of the walks in $build on cores $cores with $(vsl_busy_loops_said)"

jobs="${VSL_JOBS:-$(taskset -c "$cores" nproc | awk '{ print $1 + 2 }')}"
failures=()
for run in $(seq 1 "$runs"); do
  # Named after the cores too, so that a later run on other cores keeps an earlier run's logs.
  log="$build/Testing/walks-under-load-${cores//,/-}-$run.log"
  start=$SECONDS
  status=0
  (cd "$build" && taskset -c "$cores" ctest --output-on-failure -j "$jobs" --timeout 900 -L gui "$@") > "$log" 2>&1 ||
    status=$?
  failed="$(sed -En 's/^[[:space:]]*[0-9]+ - (.*) \((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)\).*/\1 (\2)/p' "$log")"
  summary="$(grep -E '^[0-9]+% tests passed' "$log" || echo "ctest ended with status $status")"
  echo "walks-under-load: run $run of $runs took $((SECONDS - start)) s: $summary (log: $log)"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    echo "  failed: $line"
    failures+=("run $run: $line")
  done <<< "$failed"
  if [ "$status" != 0 ] && [ -z "$failed" ]; then failures+=("run $run: ctest ended with status $status"); fi
done
if [ ${#failures[@]} -gt 0 ]; then
  echo "walks-under-load: ${#failures[@]} failure(s) in $runs run(s):"
  printf '  %s\n' "${failures[@]}"
  exit 1
fi
echo "walks-under-load: every walk passed in all $runs run(s)"
