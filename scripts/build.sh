#!/usr/bin/env bash
# Configures and builds Vislanto into build/ (or $VSL_BUILD_DIR). Used by run.sh and test.sh.
# --configure-only: configures (once) and stops there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VSL_BUILD_DIR:-$here/build}"
# Two compiles more than there are cores, as ninja itself would run: one waiting on the disk leaves its
# core to another.
jobs="${VSL_JOBS:-$(( $(nproc) + 2 ))}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vislanto-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Checkouts in other folders (CI) share the cache: paths are hashed relative to the checkout.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VSL_BUILD_TYPE:-RelWithDebInfo}" ${VSL_CMAKE_ARGS:-}
fi
if [ "${1:-}" = "--configure-only" ]; then exit 0; fi
cmake --build "$build" -j "$jobs"
