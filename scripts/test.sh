#!/usr/bin/env bash
# Installs what is missing, builds Vislanto with its tests and runs the whole suite, printing the
# time each stage took.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VSL_BUILD_DIR:-$here/build}"
stages=()
# stage NAME COMMAND...: runs the command and notes how long it took.
stage()
{
  local name="$1"
  shift
  local start=$SECONDS status=0
  echo "== $name"
  "$@" || status=$?
  stages+=("$(printf '%-13s %5d s' "$name" $((SECONDS - start)))$([ $status = 0 ] || echo " (failed)")")
  echo "== $name took $((SECONDS - start)) s"
  # A failed stage ends the run (its time is still listed).
  [ $status = 0 ] || exit $status
}
fuzz_build=""
# stop_fuzz_build: stops the fuzzing build started beside the tests (below), if it still runs.
stop_fuzz_build()
{
  [ -n "$fuzz_build" ] || return 0
  kill -TERM -- "-$fuzz_build" 2>/dev/null || true
  wait "$fuzz_build" 2>/dev/null || true
  fuzz_build=""
}
# finish_fuzz_build: lets the fuzzing build started beside the tests run to its end; a failed build is
# the fuzz stage's to report (it builds again and stops there).
finish_fuzz_build()
{
  [ -n "$fuzz_build" ] || return 0
  echo "== the fuzzing build started beside the tests runs to its end"
  wait "$fuzz_build" || echo "== that build failed (log: $build/fuzz-build-beside-tests.log)"
  fuzz_build=""
}
finish()
{
  stop_fuzz_build
  if [ ${#stages[@]} -gt 0 ]; then printf "stage times:\n"; printf "  %s\n" "${stages[@]}"; fi
  # The last line: how many tests skipped, and why (a peer program or a device this machine lacks).
  if [ -f "$build/ctest-beside.xml" ] || [ -f "$build/ctest-alone.xml" ]; then
    python3 "$here/scripts/skipped-tests.py" "$build/ctest-beside.xml" "$build/ctest-alone.xml" || true
  fi
}
rm -f "$build/ctest-beside.xml" "$build/ctest-alone.xml"
trap finish EXIT
stage setup bash "$here/scripts/setup.sh"
stage "format check" bash "$here/scripts/check-format.sh"
stage "layer check" bash "$here/scripts/check-layers.sh"
stage configure bash "$here/scripts/build.sh" --configure-only
# Unity batches are written when the build is configured: checked before hours are spent compiling them.
stage "unity check" python3 "$here/scripts/check-unity.py" "$build"
stage build bash "$here/scripts/build.sh"
# Four tests more than there are cores: the program walks (three lines of them side by side) and the
# fs-uae comparisons (two lines) mostly wait for the program under test, fs-uae at real time and their
# X servers, and the other slots keep the short tests moving beside them.
# While they wait, the fuzzing harnesses are built beside them at a low priority (nice 10: a compile
# gets about a tenth of a core a test wants, and all of one no test wants). When those tests pass, that
# build runs to its end before the tests that must run alone start (labels ending in "alone": they
# measure real time): stopping it there would throw away the compiles under way, some of them minutes
# of work on a small machine. When they fail it is stopped; the fuzz stage would not run.
run_tests()
{
  cd "$build"
  local jobs="${VSL_JOBS:-$(( $(nproc) + 4 ))}" status=0
  # A process group of its own (job control) so it can be stopped with every compile it started; the
  # same session, so the kernel shares the cores among it and the tests by priority.
  set -m
  nice -n 10 bash "$here/scripts/fuzz.sh" --build-only > "$build/fuzz-build-beside-tests.log" 2>&1 &
  fuzz_build=$!
  set +m
  # Each run writes a JUnit report, from which the skipped tests are counted with their reasons.
  ctest --output-on-failure -j "$jobs" --timeout 900 -LE 'alone$' --output-junit "$build/ctest-beside.xml" ||
    status=$?
  if [ $status = 0 ]; then finish_fuzz_build; else stop_fuzz_build; fi
  ctest --output-on-failure --timeout 900 -L 'alone$' --output-junit "$build/ctest-alone.xml" || status=$?
  return $status
}
stage tests run_tests
# Parsers of outside files also run under libFuzzer for a bounded time (about two minutes in all).
stage fuzz env VSL_FUZZ_TOTAL_SECONDS="${VSL_FUZZ_TOTAL_SECONDS:-120}" bash "$here/scripts/fuzz.sh"
