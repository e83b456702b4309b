#!/usr/bin/env bash
# The documentation check: the README and the guides as they stand agree with the program and the
# build; a small copy of the tree passes until one fault at a time is put in (a page the Help menu
# opens is missing, a command gives an option the program does not take or its --help does not list,
# a link or a build path leads nowhere, a picture is too large, a copied guide differs, a guide or the
# README names a menu row the program does not have, the menu walk cannot set the program up), and then fails
# naming it.
# Usage: check-docs-test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
build_dir="$(cd "$2" && pwd)"
check="$source_dir/scripts/check-docs.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Every run below asks the same build's programs (the menu walk, --help, the libraries' packages): the
# first run's answers serve the others.
export VSL_CHECK_DOCS_CACHE="$work/answers"
fail() { echo "FAIL: $*" >&2; exit 1; }

python3 "$check" "$source_dir" "$build_dir" >"$work/real.out" 2>&1 || { cat "$work/real.out" >&2; fail "the README or a guide disagrees with the program"; }

# A copy of what the check reads, and a build folder of links to the real build's program folder and
# tools, the guides copied.
fresh() {
    rm -rf "$work/tree" "$work/build"
    mkdir -p "$work/tree/ui/menu" "$work/tree/app" "$work/build/bin"
    cp -r "$source_dir/docs" "$work/tree/docs"
    cp "$source_dir/README.md" "$source_dir/THIRD_PARTY_NOTICES.md" "$work/tree/"
    cp "$source_dir/ui/menu/HelpGuides.h" "$work/tree/ui/menu/"
    cp "$source_dir/app/CommandLine.cpp" "$work/tree/app/"
    mkdir -p "$work/build/tests/tools"
    for entry in "$build_dir"/bin/*; do
        case "$(basename "$entry")" in
            guides | THIRD_PARTY_NOTICES.md) ;;
            *) ln -s "$entry" "$work/build/bin/" ;;
        esac
    done
    cp "$source_dir/THIRD_PARTY_NOTICES.md" "$work/build/bin/"
    for entry in "$build_dir"/tests/tools/*; do ln -s "$entry" "$work/build/tests/tools/"; done
    cp -r "$source_dir/docs/guides" "$work/build/bin/guides"
}
# Runs the check on the copy; it must fail and say what.
refuses() {
    local what="$1" expected="$2"
    if python3 "$check" "$work/tree" "$work/build" >"$work/out" 2>&1; then fail "$what: passed"; fi
    grep -qF -- "$expected" "$work/out" || { cat "$work/out" >&2; fail "$what: no line saying \"$expected\""; }
}

fresh
python3 "$check" "$work/tree" "$work/build" >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "the copy does not pass"; }

fresh
rm "$work/tree/docs/guides/pirate.html"
refuses "a missing guide" "docs/guides/pirate.html: the Help menu opens it, but it is missing"

fresh
printf '\n    build/bin/vislanto --dh0-folder ~/amiga\n' >>"$work/tree/README.md"
refuses "an option the program does not take" "gives --dh0-folder, which the program does not take"

fresh
sed -i 's|</body>|<pre>bash scripts/run.sh --run --turbo-max</pre>\n</body>|' "$work/tree/docs/guides/curious.html"
refuses "an option in a guide" "gives --turbo-max, which the program does not take"

fresh
sed -i 's|href="ai.html"|href="assistant.html"|' "$work/tree/docs/guides/index.html"
refuses "a link to nowhere" "docs/guides/index.html: links to assistant.html, which is not there"

fresh
picture="$(grep -o 'docs/images/[a-z-]*\.png' "$work/tree/README.md" | head -1)"
head -c 200000 /dev/urandom >"$work/tree/$picture"
refuses "a large picture" "the picture $picture is larger than 150 KB"

fresh
rm "$work/build/tests/tools/elf2hunk"
refuses "a build path the build does not make" "names build/tests/tools/elf2hunk, which the build does not make"

# A menu walk that cannot set the program up is a fault, and leaves no answer kept for the next check.
fresh
rm "$work/build/tests/tools/menu_check"
printf '#!/bin/sh\necho "menu_check: the program could not be set up" >&2\nexit 2\n' >"$work/build/tests/tools/menu_check"
chmod +x "$work/build/tests/tools/menu_check"
refuses "a menu walk that could not start" "menu_check failed (2): menu_check: the program could not be set up"
refuses "a menu walk that could not start, again" "menu_check failed (2): menu_check: the program could not be set up"

fresh
echo "<!-- changed -->" >>"$work/tree/docs/guides/developer.html"
refuses "a copied guide that differs" "differs from docs/guides/developer.html"

fresh
printf '\n    build/bin/vislanto --record-audio=take.wav --exit-after-record\n' >>"$work/tree/README.md"
refuses "an option --help does not list" "gives --exit-after-record, which \`vislanto --help\` does not list"

fresh
sed -i 's|Disk &gt; Disk Validator|Disk \&gt; Validation|' "$work/tree/docs/guides/archivist.html"
refuses "a guide naming a row the menu lacks" \
    "docs/guides/archivist.html: names the menu Disk > Validation, which the program does not have (no row \"Validation\" in Disk)"

fresh
printf '\nEmulator > Frame History > Keep Everything keeps it all.\n' >>"$work/tree/README.md"
refuses "the README naming a row of a submenu the menu lacks" \
    "README.md: names the menu Emulator > Frame History > Keep Everything, which the program does not have (no row \"Keep Everything\" in Emulator > Frame History)"

fresh
sed -i 's|Debug &gt; Breakpoints|Debugger \&gt; Breakpoints|' "$work/tree/docs/guides/pirate.html"
refuses "a menu the menu bar lacks" "no menu \"Debugger\" on the menu bar"

fresh
sed -i '/`libzip4`/d' "$work/tree/THIRD_PARTY_NOTICES.md"
cp "$work/tree/THIRD_PARTY_NOTICES.md" "$work/build/bin/"
refuses "notices that leave out a library the program links" \
    "THIRD_PARTY_NOTICES.md: the program links libzip.so.4, of the Debian package libzip4, which it does not name"

fresh
sed -i 's|`assets/fonts/DejaVuSansMono.ttf`|the monospace font|' "$work/tree/THIRD_PARTY_NOTICES.md"
cp "$work/tree/THIRD_PARTY_NOTICES.md" "$work/build/bin/"
refuses "notices that leave out a font the build copies" "copies assets/fonts/DejaVuSansMono.ttf beside the program"

fresh
echo "changed" >>"$work/build/bin/THIRD_PARTY_NOTICES.md"
refuses "notices the build did not copy" "the build did not copy THIRD_PARTY_NOTICES.md beside the program"

fresh
sed -i 's|<p class="picture">.*</p>||' "$work/tree/docs/guides/tinkerer.html"
refuses "a guide without its picture" "docs/guides/tinkerer.html: shows no picture of its window"

echo "check-docs-test: the documents agree with the program, and each fault put in is named"
