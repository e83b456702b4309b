#!/usr/bin/env bash
# Installs what is missing, builds Vislanto and starts it. Arguments go to the program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
exec "${VSL_BUILD_DIR:-$here/build}/bin/vislanto" "$@"
