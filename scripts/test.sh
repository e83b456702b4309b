#!/usr/bin/env bash
# Installs what is missing, builds Vislanto with its tests and runs the whole suite.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VSL_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "${VSL_JOBS:-$(nproc)}" --timeout 900
