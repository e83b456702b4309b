#!/usr/bin/env bash
# The layer check: the tree as it stands passes; a copy of a small tree passes until one include
# points upward (or a new folder has no rule), and then fails naming the file, the line and the
# header. Usage: check-layers-test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
check="$source_dir/scripts/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$check" "$source_dir" >"$work/real.out" 2>&1 || { cat "$work/real.out" >&2; fail "the source tree breaks its own layers"; }

tree="$work/tree"
mkdir -p "$tree/core/disk" "$tree/ui/disk" "$tree/app/services" "$tree/app" "$tree/emulator" "$tree/tests" "$tree/zevrok"
cat >"$tree/app/services/Logger.h" <<'H'
#pragma once
H
cat >"$tree/core/disk/Volume.h" <<'H'
#pragma once
#include "app/services/Logger.h"
#include <vector>
#include "third_party/lib.h"
H
cat >"$tree/ui/disk/ListView.h" <<'H'
#pragma once
#include "core/disk/Volume.h"
#include "emulator/Machine.h"
H
echo '#include "ui/disk/ListView.h"' >"$tree/app/Application.cpp"
echo '#include "app/Application.h"' >"$tree/tests/AnythingGoes.cpp"
echo '#include "core/disk/Volume.h"' >"$tree/emulator/Machine.h"
echo '#include "core/disk/Volume.h"' >"$tree/zevrok/ZevrokPack.h"
bash "$check" "$tree" >"$work/clean.out" 2>&1 || { cat "$work/clean.out" >&2; fail "a tree that only points down was refused"; }

# Each upward include alone makes the check fail and names itself.
while IFS='|' read -r file header; do
    cp -r "$tree" "$work/bad"
    printf '#include "%s"\n' "$header" >>"$work/bad/$file"
    if bash "$check" "$work/bad" >"$work/bad.out" 2>&1; then
        fail "$file including $header passed the check"
    fi
    grep -qF "$file:" "$work/bad.out" || fail "the failure does not name $file: $(cat "$work/bad.out")"
    grep -qF "\"$header\"" "$work/bad.out" || fail "the failure does not name $header: $(cat "$work/bad.out")"
    rm -rf "$work/bad"
done <<'CASES'
core/disk/Volume.h|ui/disk/ListView.h
core/disk/Volume.h|app/Application.h
emulator/Machine.h|ui/disk/ListView.h
app/services/Logger.h|core/disk/Volume.h
ui/disk/ListView.h|app/Application.h
zevrok/ZevrokPack.h|ui/disk/ListView.h
zevrok/ZevrokPack.h|emulator/Machine.h
CASES

# A new folder of the program's own with no rule is refused too: the check without its tracker line.
cp -r "$tree" "$work/bad"
mkdir -p "$work/bad/zevrok"
echo '#include "core/disk/Volume.h"' >"$work/bad/zevrok/Tracker.cpp"
sed '/"zevrok: /d' "$check" >"$work/check-without-rule.sh"
if bash "$work/check-without-rule.sh" "$work/bad" >"$work/bad.out" 2>&1; then fail "a folder without a rule passed"; fi
grep -qF "zevrok/Tracker.cpp" "$work/bad.out" || fail "the failure does not name the file: $(cat "$work/bad.out")"
echo "check-layers test: passed"
