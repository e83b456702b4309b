#!/usr/bin/env bash
# Runs two builds' bench_frame_digests over the eight boots (A500, A1200, A4030 and A4040, AROS's
# shell from our bootable floppy and the desktop from g1a30c.adf) and compares their lines frame by
# frame: the CPU's cycles, instructions and registers, and the digests of each frame's picture, sound
# and RAM. Prints one line per boot, and the first frame that differs where one does; exits 1 when any
# boot differs. An old build that has no A4000 yet skips those boots and says so.
#   frame_digests_compare.sh OLD_BENCH_FRAME_DIGESTS NEW_BENCH_FRAME_DIGESTS [frames, default 3000]
#   Both find the AROS ROMs in the emulation folder beside them, or in $VSL_ROMS when set.
set -euo pipefail
if [ "$#" -lt 2 ]; then
  echo "usage: frame_digests_compare.sh OLD NEW [frames]" >&2
  exit 2
fi
old="$1"
new="$2"
frames="${3:-3000}"
work="$(mktemp -d "${TMPDIR:-/tmp}/vsl_frame_digests.XXXXXX")"
trap 'rm -rf "$work"' EXIT
roms=()
[ -n "${VSL_ROMS:-}" ] && roms=("$VSL_ROMS")
# Our bootable floppy holds the time it was made: both builds boot one copy of it.
"$new" --save-disk "$work/shell.adf" --frames 1 "${roms[@]}" > /dev/null
status=0
for model in A500 A1200 A4030 A4040; do
  # An old build that refuses the model as unknown (its usage error, exit status 2) predates it.
  if [ "${model#A4}" != "$model" ]; then
    known=0
    "$old" --model "$model" --frames 1 "${roms[@]}" > /dev/null 2>&1 || known=$?
    if [ "$known" = 2 ]; then
      echo "$model: skipped, the old build has no $model"
      continue
    fi
  fi
  for disk in "$work/shell.adf" desktop; do
    name=$([ "$disk" = desktop ] && echo desktop || echo shell)
    # The frames' lines only (the disk library logs a line or two of its own on the way).
    for build in old new; do
      if ! "${!build}" --model "$model" --disk "$disk" --frames "$frames" "${roms[@]}" | grep -E '^[0-9]' \
        > "$work/$build"; then
        echo "$model $name: the $build build did not run its frames" >&2
        status=1
        continue 2
      fi
    done
    lines=$(wc -l < "$work/old")
    if [ "$lines" != "$frames" ]; then
      echo "$model $name: the old build gave $lines lines for $frames frames" >&2
      status=1
      continue
    fi
    if cmp -s "$work/old" "$work/new"; then
      echo "$model $name: $frames frames the same ($(tail -1 "$work/new" | sed 's/.* instructions \([0-9]*\) .*/\1/') instructions)"
    else
      first=$(cmp "$work/old" "$work/new" | sed -n 's/.* line \([0-9]*\).*/\1/p' || true)
      echo "$model $name: DIFFERS from frame $first"
      sed -n "${first}p" "$work/old" | sed 's/^/  old: /'
      sed -n "${first}p" "$work/new" | sed 's/^/  new: /'
      status=1
    fi
  done
done
exit "$status"
