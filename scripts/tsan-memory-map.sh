#!/usr/bin/env bash
# Builds the memory map's picture and render worker tests with ThreadSanitizer (a small build of their
# own, outside CMake so the rest of the program need not be instrumented) and runs them, failing on
# any report. Run by hand; too slow for every test run.
#
# Use: scripts/tsan-memory-map.sh        VSL_TSAN_MAP_DIR: build folder (default build-tsan-map)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${VSL_TSAN_MAP_DIR:-$here/build-tsan-map}"
mkdir -p "$out"
sources=(
  ui/debugger/MemoryMapPicture.cpp ui/debugger/MemoryMapRenderWorker.cpp tests/debugger_ui/MemoryMapPictureTest.cpp
)
objects=()
pids=()
for src in "${sources[@]}"; do
  obj="$out/$(echo "$src" | tr / _).o"
  objects+=("$obj")
  g++ -std=c++20 -g -O1 -fsanitize=thread -I"$here" -c "$here/$src" -o "$obj" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "${VSL_JOBS:-3}" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
g++ -fsanitize=thread "${objects[@]}" -o "$out/memory_map_tsan" -lgtest -lgtest_main -pthread
# Several runs: the hand-over races differently each time.
for run in 1 2 3; do
  TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" "$out/memory_map_tsan"
done
