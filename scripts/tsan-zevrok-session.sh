#!/usr/bin/env bash
# Builds the tracker's kit and session tests with ThreadSanitizer (a small build of their own, outside
# CMake so the rest of the program need not be instrumented) and runs them, failing on any report:
# the session's worker and tool probe, the runner's watchdog and the subprocess it cancels. Run by
# hand; too slow for every test run.
#
# Use: scripts/tsan-zevrok-session.sh        VSL_TSAN_ZEVROK_DIR: build folder (default build-tsan-zevrok)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${VSL_TSAN_ZEVROK_DIR:-$here/build-tsan-zevrok}"
mkdir -p "$out"
sources=(
  $(cd "$here" && ls zevrok/*.cpp)
  app/services/Subprocess.cpp app/services/Logger.cpp platform/ChildProcess.cpp platform/Pipe.cpp
  platform/UniqueFd.cpp platform/SystemRandom.cpp core/settings/AtomicFile.cpp core/settings/ProfilePath.cpp
  tests/zevrok/ZevrokKitTest.cpp tests/zevrok/ZevrokSessionTest.cpp
)
objects=()
pids=()
for src in "${sources[@]}"; do
  obj="$out/$(echo "$src" | tr / _).o"
  objects+=("$obj")
  g++ -std=c++20 -g -O1 -fsanitize=thread -I"$here" -DVSL_ZEVROK_TEST_DIR="\"$here/tests/zevrok\"" \
    -c "$here/$src" -o "$obj" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "${VSL_JOBS:-3}" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
g++ -fsanitize=thread "${objects[@]}" -o "$out/zevrok_session_tsan" -lgtest -lgtest_main -lfmt -pthread
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" "$out/zevrok_session_tsan"
