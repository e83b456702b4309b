#!/bin/bash
# The seconds fs-uae (Debian's) takes to boot a disk to the picture it settles on, for bench_amiga_disk.
#   peer_boot_seconds.sh <rom folder> <disk> <slow RAM KiB> [seconds to watch, default 60] [warp]
#       [fs-uae model, default A500] [chip RAM KiB] [fast RAM KiB]
# It runs fs-uae as an Amiga 500 (or the model given, with the memory given) with the AROS pair
# named by path under a private Xvfb, takes a
# screenshot every half second, and prints the time from fs-uae's start to the first screenshot that
# equals the last one (fs-uae runs in real time, so this is emulated time plus its own start-up).
# With "warp" fs-uae starts in its warp mode (no frame limit, no audio): then the time is its speed.
# Prints nothing and fails when fs-uae, Xvfb or import is missing.
set -u
roms=$1 disk=$2 slow=$3 watch=${4:-60} mode=${5:-} model=${6:-A500} chip=${7:-} fast=${8:-}
warp=()
[ "$mode" = warp ] && warp=(--warp_mode=1)
# Without chip and fast RAM sizes fs-uae gives the model its own.
memory=()
[ -n "$chip" ] && memory+=(--chip_memory="$chip")
[ -n "$fast" ] && memory+=(--fast_memory="$fast")
for program in fs-uae Xvfb import md5sum; do command -v "$program" >/dev/null || exit 1; done
work=$(mktemp -d)
trap 'kill "$peer" "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -br -nolisten tcp -noreset 2>/dev/null & echo "$!")
read -r server <&3
read -r number <&3 || exit 1
# The runtime folder too: with a fresh home and none given, the sound library's client leaves a folder
# of its own in the system's temporary folder at every start.
export DISPLAY=":$number" HOME="$work" XDG_RUNTIME_DIR="$work" SDL_AUDIODRIVER=dummy
now() { echo $(($(date +%s%N) / 1000000)); }
start=$(now)
fs-uae --amiga_model="$model" "${memory[@]}" --kickstart_file="$roms/aros-amiga-m68k-rom.bin" \
  --kickstart_ext_file="$roms/aros-amiga-m68k-ext.bin" --slow_memory="$slow" --floppy_drive_0="$disk" \
  --fullscreen=0 --window_width=720 --window_height=576 --floppy_drive_0_sounds=off \
  --automatic_input_grab=0 --texture_filter=nearest --scale_x=1.0 --scale_y=1.0 "${warp[@]}" >"$work/log" 2>&1 &
peer=$!
: >"$work/shots"
end=$((start + watch * 1000))
while [ "$(now)" -lt "$end" ]; do
  sleep 0.5
  sum=$(import -window root rgb:- 2>/dev/null | md5sum | cut -d' ' -f1)
  echo "$(($(now) - start)) $sum" >>"$work/shots"
done
last=$(tail -1 "$work/shots" | cut -d' ' -f2)
awk -v last="$last" '$2 == last { printf "%.1f\n", $1 / 1000; exit }' "$work/shots"
