#!/bin/bash
# The program's peak memory beside fs-uae's (Debian's), each booting the boot floppy (a blank FFS
# floppy with the standard boot block: AROS boots it into its shell) on an A500 with the AROS pair, at
# real time, with a fresh profile and its window shown under a private Xvfb.
#   peak_memory.sh [runs, default 5] [emulated seconds, default 30] [program, default build/bin/vislanto]
# Both run pinned to the same cores: VSL_BENCH_CORES (a taskset list), else the cores this script may
# use. The runs alternate which program goes first. Ours runs until its machine has emulated the frames
# of the seconds asked, read from the machine's own counter (get_status over the tool server); fs-uae
# tells no frame count, so it runs for the seconds asked from the first frame its log reports, at real
# time (its frame pacing holds it at 50 frames a second). Then VmHWM and VmRSS (/proc/PID/status) and
# the PSS (/proc/PID/smaps_rollup) of each, in KiB, and the peaks' ratio; min / median / max over the
# runs. The screenshots of the last run are kept in the folder the output names, to look at.
# With VSL_MEMORY_HOLDERS=1 the last run of ours also prints memory_holders.sh's table.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-5} seconds=${2:-30} program=${3:-$root/build/bin/vislanto}
bin=$(dirname "$program")
roms=$bin/emulation
floppy_tool=$root/build/bin/bench_boot_floppy
for tool in fs-uae Xvfb import curl python3 taskset; do
  command -v "$tool" >/dev/null || { echo "peak_memory: $tool is missing" >&2; exit 1; }
done
for file in "$program" "$floppy_tool" "$roms/aros-amiga-m68k-rom.bin" "$roms/aros-amiga-m68k-ext.bin"; do
  [ -e "$file" ] || { echo "peak_memory: $file is missing (build first)" >&2; exit 1; }
done
cores=${VSL_BENCH_CORES:-$(taskset -cp $$ | sed 's/.*: //')}
frames=$((seconds * 50))

work=$(mktemp -d /tmp/vsl-peak-memory.XXXXXX)
chmod 700 "$work"
shots=$work/shots
mkdir -p "$shots"
children=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${VSL_KEEP_SHOTS:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
"$floppy_tool" "$work/boot.adf" || exit 1

# Three ports held for this script until it ends, which no client's connect() can take before the
# program binds them (each run's program takes the same three, one run at a time).
exec 4< <(python3 "$root/scripts/loopback_ports.py" 3)
children+=("$!")
read -r mcp_port http_port gdb_port <&4 || { echo "peak_memory: no free loopback ports" >&2; exit 1; }
exec 4<&-

# A private Xvfb; sets display and server.
start_display() {
  exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null & echo "$!")
  read -r server <&3
  read -r display <&3 || { echo "peak_memory: Xvfb did not start" >&2; exit 1; }
  exec 3<&-
  children+=("$server")
}

# A fresh home: HOME and the XDG folders in a new private folder.
fresh_home() {
  local home=$1
  rm -rf "$home"
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
  chmod 700 "$home" "$home/runtime"
}

# Prints "VmHWM VmRSS Pss" of a process, in KiB.
figures() {
  local pid=$1 hwm rss pss
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  pss=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup")
  echo "$hwm $rss $pss"
}

# Ends a process this script started and waits for it (a display server is a grandchild: no wait).
stop() {
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  while [ -e "/proc/$1" ] && [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" != Z ]; do sleep 0.1; done
  return 0
}

# One run of ours; its figures in $work/figures, or fails.
run_ours() {
  local run=$1 home=$work/ours-home pid port token frame=0 answer
  fresh_home "$home"
  start_display
  port=$mcp_port
  token=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
  printf '%s\n' "$token" >"$home/token"
  chmod 600 "$home/token"
  (
    export DISPLAY=":$display" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
    export XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime"
    cd "$bin" && exec taskset -c "$cores" "$program" --profile "$home/profile" --mcp-port "$port" \
      --mcp-token-file "$home/token" --http-port "$http_port" --gdb-port "$gdb_port" --run "$work/boot.adf"
  ) >"$home/log" 2>&1 &
  pid=$!
  children+=("$pid")
  while [ "$frame" -lt "$frames" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "peak_memory: ours ended early (log: $(tail -3 "$home/log"))" >&2; return 1; }
    answer=$(curl -s -m 5 -H "X-Vislanto-Token: $token" -H 'Content-Type: application/json' \
      -d '{"name":"get_status","args":{}}' "http://127.0.0.1:$port/tool" 2>/dev/null)
    frame=$(printf '%s' "$answer" | python3 -c 'import json,sys
try:
    print(int(json.load(sys.stdin).get("frameCount") or 0))
except Exception:
    print(0)')
    [ "$frame" -ge "$frames" ] || sleep 0.2
  done
  figures "$pid" >"$work/figures"
  # What the frame history holds of its budget then: a share of the peak, charged by the history itself.
  curl -s -m 5 -H "X-Vislanto-Token: $token" -H 'Content-Type: application/json' \
    -d '{"name":"get_frame_history","args":{}}' "http://127.0.0.1:$port/tool" 2>/dev/null | python3 -c 'import json,sys
try:
    h = json.load(sys.stdin)
    print("the frame history holds %d KiB of its %d KiB budget in %d frames"
          % (h["bytesUsed"] // 1024, h["bytesBudget"] // 1024, h["frameCount"]))
except Exception:
    print("the frame history did not answer")' >"$work/history"
  [ -n "${VSL_MEMORY_HOLDERS:-}" ] && [ "$run" -eq "$runs" ] && bash "$here/memory_holders.sh" "$pid" >&2
  DISPLAY=":$display" import -window root "$shots/ours-$run.png" 2>/dev/null
  stop "$pid"
  stop "$server"
}

# One run of fs-uae; its figures in $work/figures, or fails.
run_peer() {
  local run=$1 home=$work/peer-home pid log begun
  fresh_home "$home"
  start_display
  log=$home/FS-UAE/Cache/Logs/fs-uae.log.txt
  (
    export DISPLAY=":$display" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
    export XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" SDL_AUDIODRIVER=dummy
    exec taskset -c "$cores" fs-uae --amiga_model=A500 --kickstart_file="$roms/aros-amiga-m68k-rom.bin" \
      --kickstart_ext_file="$roms/aros-amiga-m68k-ext.bin" --floppy_drive_0="$work/boot.adf" --fullscreen=0 \
      --window_width=720 --window_height=576 --floppy_drive_0_sounds=off --automatic_input_grab=0
  ) >"$home/out" 2>&1 &
  pid=$!
  children+=("$pid")
  until grep -q '^wait_for_frame_no_netplay' "$log" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { echo "peak_memory: fs-uae ended early" >&2; return 1; }
    sleep 0.2
  done
  begun=$(date +%s%N)
  while [ $(($(date +%s%N) - begun)) -lt $((seconds * 1000000000)) ]; do
    kill -0 "$pid" 2>/dev/null || { echo "peak_memory: fs-uae ended early" >&2; return 1; }
    sleep 0.2
  done
  figures "$pid" >"$work/figures"
  DISPLAY=":$display" import -window root "$shots/peer-$run.png" 2>/dev/null
  stop "$pid"
  stop "$server"
}

echo "peak_memory: $runs runs of $seconds emulated seconds ($frames frames), both on cores $cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/ours"
: >"$work/peer"
for run in $(seq 1 "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then
    run_ours "$run" || exit 1
    o=$(cat "$work/figures")
    run_peer "$run" || exit 1
    p=$(cat "$work/figures")
  else
    run_peer "$run" || exit 1
    p=$(cat "$work/figures")
    run_ours "$run" || exit 1
    o=$(cat "$work/figures")
  fi
  echo "$o" >>"$work/ours"
  echo "$p" >>"$work/peer"
  read -r oh orr op <<<"$o"
  read -r ph prr pp <<<"$p"
  printf 'run %d: ours VmHWM %d VmRSS %d Pss %d KiB; fs-uae VmHWM %d VmRSS %d Pss %d KiB; peak ratio %.3f (%s)\n' \
    "$run" "$oh" "$orr" "$op" "$ph" "$prr" "$pp" "$(echo "$oh / $ph" | bc -l)" "$(cat "$work/history")"
done
python3 - "$work/ours" "$work/peer" <<'EOF'
import statistics, sys
ours = [list(map(int, l.split())) for l in open(sys.argv[1]) if l.strip()]
peer = [list(map(int, l.split())) for l in open(sys.argv[2]) if l.strip()]
def line(name, rows, column):
    values = [r[column] for r in rows]
    return f"{name} {min(values)} / {statistics.median(values):.0f} / {max(values)}"
for column, label in ((0, "VmHWM"), (1, "VmRSS"), (2, "Pss")):
    print(f"{label} KiB (min / median / max): {line('ours', ours, column)}; {line('fs-uae', peer, column)}")
ratios = [o[0] / p[0] for o, p in zip(ours, peer)]
print(f"peak ratio, ours / fs-uae, run by run (min / median / max): {min(ratios):.3f} / "
      f"{statistics.median(ratios):.3f} / {max(ratios):.3f}")
print(f"peak ratio of the medians: {statistics.median(r[0] for r in ours) / statistics.median(r[0] for r in peer):.3f}"
      f" (target 0.8)")
EOF
echo "peak_memory: load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
[ -n "${VSL_KEEP_SHOTS:-}" ] && echo "peak_memory: screenshots in $shots"
exit 0
