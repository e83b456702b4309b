#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang-14 and runs each for a bounded time.
# Harness folders fuzz/<folder>/ make targets named fuzz_<folder> or fuzz_<folder>_<variant>. A folder
# may ship seed.sh, which gets the variant (or the folder name) and prints seed file paths (one a line),
# and <variant>.args with extra libFuzzer flags. Seeds are copied into a fresh corpus folder so nothing
# under tests/data/ is ever written.
# Time: VSL_FUZZ_TOTAL_SECONDS (default 120) is shared out, the file-system target getting a double
# share; VSL_FUZZ_SECONDS, when set, gives every target that many seconds instead.
# A folder may also ship a file "seconds" capping its own run time (small parsers need less).
# --build-only: builds the harnesses and stops. VSL_FUZZ_CMAKE_ARGS: extra arguments for the first
# configure of the fuzzing build (CI's unity batch size).
# The harnesses run VSL_JOBS at a time (default: the number of cores), each for its own share, so the
# stage's wall time is about the total divided by the jobs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VSL_FUZZ_BUILD_DIR:-$here/build-fuzz}"
total="${VSL_FUZZ_TOTAL_SECONDS:-120}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vislanto-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
# A configure that was stopped half-way (test.sh stops a build it started in the background) leaves
# a cache without build files: configured again.
if [ ! -f "$build/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -G Ninja -DVSL_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VSL_FUZZ_CMAKE_ARGS:-} >/dev/null
fi
# The harnesses batch other areas' files together in their own way: checked as the main build's are.
python3 "$here/scripts/check-unity.py" "$build"
# Two compiles more than there are cores, as in build.sh.
cmake --build "$build" -j "${VSL_JOBS:-$(( $(nproc) + 2 ))}"
# The harnesses' memmove (fuzz/FuzzerMemmove.cpp): overlapping moves come out right on both its roads,
# and a move one past a block is still stopped by the sanitizer on each.
probe="$build/bin/fuzz_memmove_probe"
if ! probe_out="$("$probe" 2>&1)"; then
  echo "fuzz: memmove probe FAILED"; echo "$probe_out" | tail -5; exit 1
fi
for mode in past plain; do
  if probe_out="$("$probe" "$mode" 2>&1)" ||
    ! grep -q 'ERROR: AddressSanitizer: heap-buffer-overflow' <<< "$probe_out"; then
    echo "fuzz: memmove probe ($mode) was not stopped at the bad range"; echo "$probe_out" | tail -5; exit 1
  fi
done
# Their memmem (fuzz/FuzzerMemmem.cpp): the C library's answers, and a search past a block stopped.
probe="$build/bin/fuzz_memmem_probe"
if ! probe_out="$("$probe" 2>&1)"; then
  echo "fuzz: memmem probe FAILED"; echo "$probe_out" | tail -5; exit 1
fi
if probe_out="$("$probe" past 2>&1)" || ! grep -q 'ERROR: AddressSanitizer: heap-buffer-overflow' <<< "$probe_out"; then
  echo "fuzz: memmem probe (past) was not stopped at the bad range"; echo "$probe_out" | tail -5; exit 1
fi
[ "${1:-}" = "--build-only" ] && exit 0
shopt -s nullglob
fuzzers=()
for fuzzer in "$build"/fuzzers/*; do
  [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
done
shares=$(( ${#fuzzers[@]} + 1 ))
jobs="${VSL_JOBS:-$(nproc)}"
[ "$jobs" -ge 1 ] || jobs=1
# run_fuzzer FUZZER SECONDS ARGS...: one harness on its corpus; its verdict is the exit status.
run_fuzzer()
{
  local fuzzer="$1" seconds="$2"
  shift 2
  "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    "$@" -artifact_prefix="$build/$(basename "$fuzzer")-" "$build/corpus/$(basename "$fuzzer")" \
    > "$build/$(basename "$fuzzer").log" 2>&1
}
# misnamed_units FOLDER: the units a run added (named by 40 hexadecimal digits) whose name is not the
# SHA-1 of their bytes, as sha1sum computes it; the harnesses hash through fuzz/CorpusHash.cpp.
misnamed_units()
{
  (cd "$1" && find . -maxdepth 1 -type f -regextype posix-extended -regex './[0-9a-f]{40}' -print0 |
    xargs -0 -r sha1sum | awk '{ if ("./" $1 != $2) print $2 }')
}
# report NAME STATUS: the harness's figures, or the end of its log when it failed.
report()
{
  if [ "$2" != 0 ]; then
    echo "fuzz: $1 FAILED"; tail -40 "$build/$1.log"; return 1
  fi
  local misnamed
  misnamed="$(misnamed_units "$build/corpus/$1")"
  if [ -n "$misnamed" ]; then
    echo "fuzz: $1 FAILED: units not named by their SHA-1:"; echo "$misnamed" | head -5; return 1
  fi
  echo "fuzz: $1"
  grep -E 'stat::(number_of_executed_units|average_exec_per_sec)' "$build/$1.log" || true
}
status=0
running=()
names=()
# wait_first: waits for the oldest running harness and reports it.
wait_first()
{
  local rc=0
  wait "${running[0]}" || rc=$?
  report "${names[0]}" "$rc" || status=1
  running=("${running[@]:1}")
  names=("${names[@]:1}")
}
for fuzzer in "${fuzzers[@]}"; do
  name="$(basename "$fuzzer")"
  rest="${name#fuzz_}"
  folder="${rest%%_*}"
  variant="${rest#*_}"
  if [ -n "${VSL_FUZZ_SECONDS:-}" ]; then
    seconds="$VSL_FUZZ_SECONDS"
  elif [ "$folder" = amigafs ]; then
    seconds=$(( 2 * total / shares ))
  else
    seconds=$(( total / shares ))
  fi
  [ "$seconds" -ge 1 ] || seconds=1
  corpus="$build/corpus/$name"
  rm -rf "$corpus"; mkdir -p "$corpus"
  seed="$here/fuzz/$folder/seed.sh"
  if [ -f "$seed" ]; then
    # The seed script's temporary files go to a folder of its own, removed once they are copied.
    seed_tmp="$build/seed-tmp/$name"
    rm -rf "$seed_tmp"; mkdir -p -m 700 "$seed_tmp"
    while IFS= read -r f; do [ -f "$f" ] && cp "$f" "$corpus/"; done < <(TMPDIR="$seed_tmp" bash "$seed" "$variant")
    chmod -R u+w "$corpus" "$seed_tmp"
    rm -rf "$seed_tmp"
  fi
  limit_file="$here/fuzz/$folder/seconds"
  if [ -f "$limit_file" ]; then
    limit="$(tr -dc '0-9' < "$limit_file")"
    if [ -n "$limit" ] && [ "$limit" -lt "$seconds" ]; then seconds="$limit"; fi
  fi
  extra=()
  if [ -f "$here/fuzz/$folder/$variant.args" ]; then
    read -r -a extra < "$here/fuzz/$folder/$variant.args"
  fi
  [ "${#running[@]}" -lt "$jobs" ] || wait_first
  echo "fuzz: starting $name for ${seconds}s"
  run_fuzzer "$fuzzer" "$seconds" "${extra[@]}" &
  running+=($!)
  names+=("$name")
done
while [ "${#running[@]}" -gt 0 ]; do wait_first; done
exit $status
