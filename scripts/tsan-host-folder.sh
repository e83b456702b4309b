#!/usr/bin/env bash
# Builds the host-folder tests with ThreadSanitizer (a small build of their own, outside CMake so the
# rest of the program need not be instrumented) and runs the refresh and racing-swap tests, failing on
# any report. Run by hand; too slow for every test run.
#
# Use: scripts/tsan-host-folder.sh        VSL_TSAN_HOST_DIR: build folder (default build-tsan-host)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${VSL_TSAN_HOST_DIR:-$here/build-tsan-host}"
mkdir -p "$out"
sources=(
  core/disk/DirectoryFingerprint.cpp core/disk/DocumentEntryId.cpp core/disk/HostDirectoryDocument.cpp
  core/disk/HostRootAccess.cpp platform/UniqueFd.cpp app/services/Logger.cpp
  tests/host_folder/HostFolderFixture.cpp tests/host_folder/HostDirectoryRefreshTest.cpp
  tests/host_folder/HostDirectoryContainmentTest.cpp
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
g++ -fsanitize=thread "${objects[@]}" -o "$out/host_folder_tsan" -lgtest -lgtest_main -lfmt -pthread
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" "$out/host_folder_tsan"
