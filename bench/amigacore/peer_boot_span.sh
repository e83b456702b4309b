#!/bin/bash
# fs-uae's (Debian's) boot of a disk timed on the emulated screen alone, for bench_amiga_disk.
#   peer_boot_span.sh <rom folder> <disk> <slow RAM KiB> [seconds to watch, default 60] [warp]
#       [fs-uae model, default A500] [chip RAM KiB] [fast RAM KiB] [look program] [seconds unchanged to stop]
# It runs fs-uae as an Amiga 500 (or the model given, with the memory given) with the AROS pair
# named by path under a private Xvfb and looks at a
# crop of the AROS screen every tenth of a second: below the screen's title bar (whose free-memory
# figures change) and above the corner where fs-uae writes its own notices ("Warp mode enabled", the
# OpenGL and audio notices, which stay some ten seconds of real time whatever the machine does).
# Prints two numbers, in seconds: fs-uae's start-up (from its start to the first emulated picture in
# the crop) and the span from that picture to the first look that equals the last one (the picture the
# boot settles on). In real time the span is emulated time; with "warp" (no frame limit, no audio) the
# real-time span divided by the warp span is fs-uae's speed against real time.
# With a look program (bench_peer_look) the crop is read straight from the X server a look every
# millisecond or two instead of a screenshot every tenth of a second, each change stamped to the
# millisecond, and both numbers are printed to the millisecond; with seconds unchanged to stop, the watch
# ends that long after the last change (the settled picture is then the one that stayed that long).
# With a look program three more numbers follow, in seconds to the microsecond, over the same span (from
# the first emulated picture to the settled one): the CPU time of fs-uae's emulation thread, the time
# that thread waited for a core while it could run (the cores taken by its other threads, the looks, the
# X server or other processes), and the CPU time of the whole fs-uae process; "-" for one not read.
# Prints nothing and fails when fs-uae, Xvfb or import is missing, or nothing showed in the crop.
set -u
roms=$1 disk=$2 slow=$3 watch=${4:-60} mode=${5:-} model=${6:-A500} chip=${7:-} fast=${8:-}
looker=${9:-} settle=${10:-0}
warp=()
[ "$mode" = warp ] && warp=(--warp_mode=1)
# Without chip and fast RAM sizes fs-uae gives the model its own.
memory=()
[ -n "$chip" ] && memory+=(--chip_memory="$chip")
[ -n "$fast" ] && memory+=(--fast_memory="$fast")
for program in fs-uae Xvfb import md5sum; do command -v "$program" >/dev/null || exit 1; done
work=$(mktemp -d)
chmod 700 "$work"
peer="" server="" looking=""
trap 'kill $peer $server $looking 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -br -nolisten tcp -noreset 2>/dev/null & echo "$!")
read -r server <&3
read -r number <&3 || exit 1
# The runtime folder too: with a fresh home and none given, the sound library's client leaves a folder
# of its own in the system's temporary folder at every start.
export DISPLAY=":$number" HOME="$work" XDG_RUNTIME_DIR="$work" SDL_AUDIODRIVER=dummy
# The 720 x 576 window sits in the middle of the 1024 x 768 screen, the Amiga's picture inside it from
# (192, 128): the crop leaves out the top 28 lines (the title bar) and the bottom 84 (the notices).
crop=624x400+196+156
if [ -n "$looker" ]; then
  [ -x "$looker" ] || exit 1
  "$looker" "$crop" "$watch" "$settle" "$work/peer.pid" >"$work/looks" &
  looking=$!
  # The looker's first look is the screen before fs-uae opened its window.
  for _ in $(seq 200); do [ -s "$work/looks" ] && break; sleep 0.01; done
  start=$(($(date +%s%N) / 1000000))
fi
look() { import -window root -crop "$crop" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }
now() { echo $(($(date +%s%N) / 1000000)); }
if [ -z "$looker" ]; then
  blank=$(look)
  start=$(now)
fi
fs-uae --amiga_model="$model" "${memory[@]}" --kickstart_file="$roms/aros-amiga-m68k-rom.bin" \
  --kickstart_ext_file="$roms/aros-amiga-m68k-ext.bin" --slow_memory="$slow" --floppy_drive_0="$disk" \
  --fullscreen=0 --window_width=720 --window_height=576 --floppy_drive_0_sounds=off \
  --automatic_input_grab=0 --texture_filter=nearest --scale_x=1.0 --scale_y=1.0 "${warp[@]}" >"$work/log" 2>&1 &
peer=$!
if [ -n "$looker" ]; then
  # The looker reads fs-uae's use of the host by its process id, written whole.
  echo "$peer" >"$work/peer.tmp" && mv "$work/peer.tmp" "$work/peer.pid"
  wait "$looking"
  last=$(tail -1 "$work/looks" | cut -d' ' -f2)
  awk -v start="$start" -v last="$last" '
    function used(now, then) { return now == "-" || then == "-" || now == "" || then == "" ? "-" : sprintf("%.6f", now - then) }
    first == "" && $3 == "picture" { first = $1; run = $4; wait = $5; all = $6 }
    first != "" && $2 == last {
      if (first == $1) exit 1
      printf "%.3f %.3f %s %s %s\n", (first - start) / 1000, ($1 - first) / 1000, used($4, run), used($5, wait), used($6, all)
      exit
    }
  ' "$work/looks"
  exit
fi
: >"$work/looks"
end=$((start + watch * 1000))
while [ "$(now)" -lt "$end" ]; do
  sleep 0.1
  sum=$(look)
  echo "$(($(now) - start)) $sum" >>"$work/looks"
done
last=$(tail -1 "$work/looks" | cut -d' ' -f2)
# The first emulated picture: the first look at something else than the empty screen before fs-uae
# opened its window, or than the black window before the machine drew.
awk -v blank="$blank" -v last="$last" -v black="$(head -c $((624 * 400 * 3)) /dev/zero | md5sum | cut -d' ' -f1)" '
  first == "" && $2 != blank && $2 != black { first = $1 }
  first != "" && $2 == last { if (first == $1) exit 1; printf "%.1f %.1f\n", first / 1000, ($1 - first) / 1000; exit }
' "$work/looks"
