#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang-14 and runs each for a bounded time.
# Each harness fuzz/<name>/ may ship a script seed.sh that prints seed file paths (one a line);
# seeds are copied into a fresh corpus folder so nothing under shared/ is ever written. A harness may
# also ship a file "seconds" holding a shorter run time for itself (small parsers need less).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VSL_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${VSL_FUZZ_SECONDS:-60}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vislanto-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -G Ninja -DVSL_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "${VSL_JOBS:-$(nproc)}"
shopt -s nullglob
status=0
for fuzzer in "$build"/fuzzers/*; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  corpus="$build/corpus/$name"
  rm -rf "$corpus"; mkdir -p "$corpus"
  seed="$here/fuzz/${name#fuzz_}/seed.sh"
  if [ -f "$seed" ]; then
    while IFS= read -r f; do [ -f "$f" ] && cp "$f" "$corpus/"; done < <(bash "$seed")
    chmod -R u+w "$corpus"
  fi
  run="$seconds"
  limit_file="$here/fuzz/${name#fuzz_}/seconds"
  if [ -f "$limit_file" ]; then
    limit="$(tr -dc '0-9' < "$limit_file")"
    if [ -n "$limit" ] && [ "$limit" -lt "$run" ]; then run="$limit"; fi
  fi
  echo "fuzz: $name for ${run}s"
  if ! "$fuzzer" -max_total_time="$run" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$build/" "$corpus" > "$build/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -40 "$build/$name.log"; status=1
  else
    grep -E 'stat::number_of_executed_units' "$build/$name.log" || true
  fi
done
exit $status
