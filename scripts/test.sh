#!/usr/bin/env bash
# Installs what is missing, builds Vislanto with its tests and runs the whole suite.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VSL_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/check-format.sh"
bash "$here/scripts/check-layers.sh"
bash "$here/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "${VSL_JOBS:-$(nproc)}" --timeout 900
# Parsers of outside files also run under libFuzzer for a bounded time (about two minutes in all).
VSL_FUZZ_TOTAL_SECONDS="${VSL_FUZZ_TOTAL_SECONDS:-120}" bash "$here/scripts/fuzz.sh"
