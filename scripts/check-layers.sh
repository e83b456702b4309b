#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. Each folder lists the
# folders it may include from; the longest listed folder that holds a file decides for it. Only
# includes naming one of the program's own folders are judged; the tests, benchmarks and fuzzers
# may include anything.
#
# Usage: check-layers.sh [ROOT]   (ROOT defaults to the checkout this script lives in)
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

# folder: the folders its files may include from (app/services is the base every layer may use).
rules=(
    "platform: platform"
    "app/services: app/services platform"
    "amigacore: amigacore core app/services platform"
    "core: core app/services platform"
    # The debugger's services sit above the emulator frontend, the only code that calls the core; they
    # read the running demo's tracker block with the tracker's decoder.
    "core/debug: core zevrok emulator app/services platform"
    # The tracker's data sits beside the other core code.
    "zevrok: zevrok core app/services platform"
    # The tracker's windows draw its session on the interface's view base.
    # The capture composer reads what the machine did in each recorded frame from the frontend.
    "zevrok/views: zevrok ui emulator core app/services platform"
    "emulator: emulator core amigacore app/services platform"
    "ui: ui emulator core app/services platform"
    # The debugger console: its window sits on the interface, its interpreter on the debugger services
    # and, for its tracker command, on the tracker's queries.
    "console: console ui emulator core zevrok app/services platform"
    # The local servers speak their protocols over core services; they never see a window.
    "servers: servers core app/services platform"
    # The local HTTP servers never touch the machine; the tool groups reach it through the frontend.
    "servers/http: servers/http app/services platform"
    # The tracker's tools forward to the tracker's queries.
    "mcp_tools: mcp_tools servers/http emulator core zevrok app/services platform"
    "app: app ui console mcp_tools emulator zevrok core amigacore servers platform"
)
# The program's own top-level folders; an include naming anything else is not judged.
own="platform app core ui emulator amigacore console servers mcp_tools zevrok"

files=()
while IFS= read -r -d '' file; do files+=("${file#./}"); done < <(find . \( -path ./build -o -path ./tests -o -path ./bench \
    -o -path ./fuzz -o -path './build-*' -o -path ./.git \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \
    -o -name '*.hpp' \) -print0)

# One pass over every file: the file's rule is the longest folder of the table that holds it.
status=0
{
    printf 'RULE\t%s\n' "${rules[@]}"
    printf 'FILE\t%s\n' "${files[@]}"
    if [ "${#files[@]}" -gt 0 ]; then
        grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${files[@]}" | sed 's/^/INCL\t/' || true
    fi
} | awk -F'\t' -v own="$own" '
    BEGIN { n = split(own, list, " "); for (i = 1; i <= n; ++i) isOwn[list[i]] = 1 }
    function ruleOf(file,    f, best) {
        best = ""
        for (f in allowed) if (index(file, f "/") == 1 && length(f) > length(best)) best = f
        return best
    }
    $1 == "RULE" { split($2, parts, ": "); allowed[parts[1]] = parts[2]; next }
    $1 == "FILE" {
        folder = ruleOf($2)
        if (folder == "") {
            top = $2; sub(/\/.*/, "", top)
            if (top in isOwn) { printf "check-layers: %s: the folder %s has no line in the table of allowed dependencies\n", $2, top > "/dev/stderr"; ++bad }
        } else ++checked
        next
    }
    $1 == "INCL" {
        line = $2
        file = line; sub(/:.*/, "", file)
        rest = substr(line, length(file) + 2)
        number = rest; sub(/:.*/, "", number)
        target = rest; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
        top = target; sub(/\/.*/, "", top)
        if (index(target, "/") == 0 || !(top in isOwn)) next
        folder = ruleOf(file)
        if (folder == "") next
        ok = 0
        m = split(allowed[folder], prefixes, " ")
        for (i = 1; i <= m; ++i) if (index(target, prefixes[i] "/") == 1) ok = 1
        if (!ok) {
            printf "check-layers: %s:%s includes \"%s\", above its layer (%s may include: %s)\n", file, number, target, folder, allowed[folder] > "/dev/stderr"
            ++bad
        }
    }
    END {
        if (bad > 0) { printf "check-layers: %d include(s) point upward or lie outside the table\n", bad > "/dev/stderr"; exit 1 }
        printf "check-layers: %d files include only from their own layer and the layers below\n", checked
    }
' || status=$?

# A top-level window is begun through ui::BeginRootWindow, which keeps a window that appears under an
# open modal box from aborting this ImGui; a direct Begin would bring that abort back.
direct=$(grep -nE 'ImGui::Begin\(' "${files[@]}" | grep -v '^ui/shell/RootWindow\.cpp:' || true)
if [ -n "$direct" ]; then
    printf 'check-layers: %s\n' "$direct" >&2
    echo "check-layers: begin top-level windows with ui::BeginRootWindow (ui/shell/RootWindow.h), not ImGui::Begin" >&2
    status=1
fi
exit "$status"
