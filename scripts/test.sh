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
trap 'if [ ${#stages[@]} -gt 0 ]; then printf "stage times:\n"; printf "  %s\n" "${stages[@]}"; fi' EXIT
stage setup bash "$here/scripts/setup.sh"
stage "format check" bash "$here/scripts/check-format.sh"
stage "layer check" bash "$here/scripts/check-layers.sh"
stage configure bash "$here/scripts/build.sh" --configure-only
# Unity batches are written when the build is configured: checked before hours are spent compiling them.
stage "unity check" python3 "$here/scripts/check-unity.py" "$build"
stage build bash "$here/scripts/build.sh"
# Two tests more than there are cores, as the build runs two compiles more: the program walks (two
# lines of them side by side) mostly wait for the program under test and its X server, and the other
# slots keep the short tests moving beside them.
run_tests()
{
  cd "$build"
  ctest --output-on-failure -j "${VSL_JOBS:-$(( $(nproc) + 2 ))}" --timeout 900
}
stage tests run_tests
# Parsers of outside files also run under libFuzzer for a bounded time (about two minutes in all).
stage fuzz env VSL_FUZZ_TOTAL_SECONDS="${VSL_FUZZ_TOTAL_SECONDS:-120}" bash "$here/scripts/fuzz.sh"
