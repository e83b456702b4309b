#!/usr/bin/env bash
# Builds the GDB read gate's tests with ThreadSanitizer (a small build of their own, outside CMake so
# the rest of the program need not be instrumented) and runs them, failing on any report: the network
# thread's reads in a loop against the UI thread's rounds of events, file drops and memory rewritten
# once the gate is closed. Run by hand; too slow for every test run.
#
# Use: scripts/tsan-gdb-read-gate.sh        VSL_TSAN_GATE_DIR: build folder (default build-tsan-gate)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${VSL_TSAN_GATE_DIR:-$here/build-tsan-gate}"
mkdir -p "$out"
sources=(app/GdbReadGate.cpp tests/servers/GdbReadGateTest.cpp)
objects=()
pids=()
for src in "${sources[@]}"; do
  obj="$out/$(echo "$src" | tr / _).o"
  objects+=("$obj")
  g++ -std=c++20 -g -O1 -fsanitize=thread -I"$here" -c "$here/$src" -o "$obj" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
g++ -fsanitize=thread "${objects[@]}" -o "$out/gdb_read_gate_tsan" -lgtest -lgtest_main -pthread
# Several runs: the hand-over races differently each time.
for run in 1 2 3; do
  TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" "$out/gdb_read_gate_tsan"
done
