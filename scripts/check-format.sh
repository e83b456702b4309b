#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from the project's formatting (.clang-format, clang-format 14).
# Mend with: git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format-14 -i
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
formatter="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$formatter" ]; then
    echo "check-format: clang-format-14 is not installed (scripts/setup.sh installs it)" >&2
    exit 1
fi
if [ ! -d .git ] && ! git rev-parse --git-dir >/dev/null 2>&1; then
    echo "check-format: not a git checkout; nothing checked"
    exit 0
fi
bad="$(git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 -P4 -n50 "$formatter" --dry-run 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: (warning|error)' | cut -d: -f1 | sort -u || true)"
if [ -n "$bad" ]; then
    echo "check-format: these files are not in the project's formatting:" >&2
    printf '  %s\n' $bad >&2
    exit 1
fi
echo "check-format: every C and C++ file is formatted"
