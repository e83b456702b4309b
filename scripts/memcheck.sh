#!/usr/bin/env bash
# Runs the program from start to a window close under a private Xvfb, once under valgrind's
# memcheck (the normal build) and once built with AddressSanitizer and UBSan (a build folder of its
# own), and fails when either reports an error or a leak. Leaks inside the OpenGL driver, GLFW/X11
# and fontconfig are suppressed by scripts/memcheck.supp (valgrind) and scripts/lsan.supp (ASan);
# nothing of our own is.
#
# Use: scripts/memcheck.sh [valgrind|asan|both]      (default both)
#   VSL_BUILD_DIR       normal build folder (default build)
#   VSL_ASAN_BUILD_DIR  sanitizer build folder (default build-asan)
#   VSL_MEMCHECK_OUT    where the reports are kept (default a fresh folder under /tmp)
# Too slow for every test run: run it by hand or in a nightly job.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-both}"
build="${VSL_BUILD_DIR:-$here/build}"
asan_build="${VSL_ASAN_BUILD_DIR:-$here/build-asan}"
out="${VSL_MEMCHECK_OUT:-$(mktemp -d /tmp/vsl_memcheck.XXXXXX)}"
mkdir -p "$out"
chmod 700 "$out"
jobs="${VSL_JOBS:-$(nproc)}"

case "$mode" in valgrind|asan|both) ;; *) echo "usage: $0 [valgrind|asan|both]" >&2; exit 2 ;; esac

xvfb_pid=""
program_pid=""
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then kill -KILL "$program_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# A private X server on a display number it picks itself.
start_xvfb() {
  local fifo="$out/displayfd"
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$fifo" 2>"$out/xvfb.log" &
  xvfb_pid=$!
  local number
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$number"
}

build_targets() {
  local dir="$1"
  shift
  # Only the program and the close tool are built: a whole sanitizer build of every test takes tens of
  # gigabytes.
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    VSL_BUILD_DIR="$dir" VSL_CMAKE_ARGS="$*" bash "$here/scripts/build.sh" --configure-only >/dev/null
  fi
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vislanto-ccache}" CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true
  cmake --build "$dir" -j "$jobs" --target vislanto x11-close-window >"$out/build-$(basename "$dir").log"
}

# Starts "$@" (the program, maybe under a tool) with a fresh profile that opens the log window,
# waits until the host loop has drawn for a while, asks the window to close and returns the
# program's exit status.
run_to_close() {
  local name="$1" close_tool="$2"
  shift 2
  local profile="$out/$name-profile"
  rm -rf "$profile"
  mkdir -p "$profile"
  printf '{ "screenProfile": "hires", "showLog": true, "windowWidth": 1000, "windowHeight": 700 }\n' \
    >"$profile/user_prefs.json"
  # Twenty disk images open as documents at start-up and are closed when the program ends.
  local disks=()
  mkdir -p "$out/disks"
  for i in $(seq 1 20); do
    cp -f "${VSL_TESTDATA_DIR:-$here/tests/data}/adf/testffs.adf" "$out/disks/disk$i.adf"
    chmod u+w "$out/disks/disk$i.adf"
    disks+=("-ADF=$out/disks/disk$i.adf")
  done
  "$@" --profile "$profile" "${disks[@]}" >"$out/$name.stdout" 2>"$out/$name.stderr" &
  program_pid=$!
  local waited=0
  until grep -q "Startup: Starting main loop" "$out/$name.stdout" 2>/dev/null; do
    if ! kill -0 "$program_pid" 2>/dev/null || [ "$waited" -ge 600 ]; then break; fi
    sleep 1
    waited=$((waited + 1))
  done
  # Some frames of the idle shell: the log window, the toolbar and the menu drawn and rendered.
  sleep "${VSL_MEMCHECK_FRAMES_SECONDS:-10}"
  local tries=0
  until "$close_tool" "VISLanto" >/dev/null 2>&1 || [ "$tries" -ge 30 ]; do sleep 1; tries=$((tries + 1)); done
  # Leak checking at exit takes a while under valgrind; a program that never ends is a failure.
  local left=600
  while kill -0 "$program_pid" 2>/dev/null && [ "$left" -gt 0 ]; do sleep 1; left=$((left - 1)); done
  if kill -0 "$program_pid" 2>/dev/null; then
    echo "$name: the program did not end after the close request" >&2
    kill -KILL "$program_pid" 2>/dev/null || true
  fi
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  return "$status"
}

failed=0

if [ "$mode" = valgrind ] || [ "$mode" = both ]; then
  build_targets "$build"
  start_xvfb
  status=0
  run_to_close valgrind "$build/tests/tools/x11-close-window" \
    valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible \
    --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=99 --num-callers=40 \
    --suppressions="$here/scripts/memcheck.supp" --gen-suppressions=all --log-file="$out/valgrind.log" \
    "$build/bin/vislanto" || status=$?
  cleanup
  xvfb_pid=""
  summary="$(grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost" "$out/valgrind.log" || true)"
  echo "valgrind: exit status $status"
  echo "$summary"
  if [ "$status" -ne 0 ]; then failed=1; echo "valgrind: FAILED, see $out/valgrind.log"; fi
fi

if [ "$mode" = asan ] || [ "$mode" = both ]; then
  build_targets "$asan_build" -DVSL_SANITIZE=ON
  start_xvfb
  status=0
  # The OpenGL driver is unloaded before the leak check runs, which would leave its leaks without
  # a module name to suppress them by; loading it up front keeps it mapped until the end.
  driver="$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1)"
  asan_runtime="$(ldd "$asan_build/bin/vislanto" | awk '/libasan/ {print $3}')"
  LD_PRELOAD="$asan_runtime${driver:+ $driver}" \
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=98:log_path=$out/asan" \
  LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$out/ubsan" \
    run_to_close asan "$asan_build/tests/tools/x11-close-window" "$asan_build/bin/vislanto" || status=$?
  cleanup
  xvfb_pid=""
  echo "asan: exit status $status"
  if ls "$out"/asan.* "$out"/ubsan.* >/dev/null 2>&1; then cat "$out"/asan.* "$out"/ubsan.* 2>/dev/null | tail -40; fi
  if [ "$status" -ne 0 ]; then failed=1; echo "asan: FAILED, see $out"; fi
fi

echo "reports in $out"
exit "$failed"
