#!/bin/bash
# GDB's stepi and reverse-stepi as a user meets them: the real program under a private Xvfb, AROS running
# the GDB test program from DF0, the frame history recording (the CPU window open), and gdb-multiarch
# attached over the loopback socket. A batch session times each command from gdb's own side (Python's
# clock around gdb.execute, so gdb's reads of the registers after each stop are in the time):
#   - `stepi`, one after another (the window woken to show each new state);
#   - `reverse-stepi`, as many, back over the same instructions;
#   - the first `reverse-stepi` after the machine ran forward: `continue` to a breakpoint on the
#     program's Tick (once a round, a frame or more of running), then one `reverse-stepi`; then the
#     same again over more runs (200 by default), enough for the p99 not to be the slowest call.
# Prints each case's count, p50, p99 and largest time against the target of a p99 under 2 ms, and beside
# it the tighter one of a p99 under 1 ms; then, alone, the session's first `stepi` and first
# `reverse-stepi` (the first of each series above), whose work is done for the first time.
#
# Last, beside them: the first `reverse-stepi` after a `continue` to the breakpoint and a pause of 0.2 s
# (a user reading the stop), over 20 runs by default; and the `continue`s of the longer series, to the
# stop reply and gdb's reads after it (the step back is prepared at the stop, before the reply goes).
# Then one exchange the server answers without touching the machine (`maint packet vCont?`), timed
# after a continue and after a continue and the same pause: the share of an idle host's slower wake
# and cold caches in one round trip and in gdb's own work, which the paused step back pays several
# times over.
#
# Usage: program_steps.sh [build folder, default build] [steps, default 250] [runs forward, default 40]
#                         [runs forward of the longer series, default 200] [paused runs, default 20]
# Run it under `taskset -c ...` on a shared host; it needs Xvfb, gdb-multiarch, curl and
# m68k-linux-gnu-nm, and the disk test programs of the build.
set -u
build=$(cd "${1:-build}" && pwd) steps=${2:-250} runs=${3:-40} long_runs=${4:-200} paused_runs=${5:-20}
for tool in Xvfb gdb-multiarch curl m68k-linux-gnu-nm python3; do
  command -v "$tool" >/dev/null || { echo "program_steps.sh: $tool is needed" >&2; exit 1; }
done
program=$build/tests/disk_programs/gdbtest
[ -x "$build/bin/vislanto" ] && [ -f "$program" ] && [ -x "$build/bin/bench_program_disk" ] ||
  { echo "program_steps.sh: build the program, its disk test programs and bench_program_disk first" >&2; exit 1; }
work=$(mktemp -d)
chmod 700 "$work"
server="" app="" holder=""
trap 'kill $app 2>/dev/null; wait $app 2>/dev/null; kill $server $holder 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
"$build/bin/bench_program_disk" "$program" "$work/gdbtest.adf" || exit 1

exec 3< <(Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp -noreset 2>/dev/null & echo "$!")
read -r server <&3
read -r number <&3 || { echo "program_steps.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
# Three ports held for this script until it ends, which no client's connect() can take before the
# program binds them.
exec 4< <(python3 "$(dirname "${BASH_SOURCE[0]}")/../../scripts/loopback_ports.py" 3)
holder=$!
read -r gdb_port mcp_port http_port <&4 || { echo "program_steps.sh: no free loopback ports" >&2; exit 1; }
exec 4<&-
token=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
mkdir -p "$work/profile"
echo '{"windowWidth":1500,"windowHeight":1100,"windowX":50,"windowY":50,"screenProfile":"hires","frameHistoryEnabled":true}' \
  >"$work/profile/user_prefs.json"
(cd "$work" && exec "$build/bin/vislanto" --profile "$work/profile" -ADF=gdbtest.adf --run --mute \
  --gdb-port "$gdb_port" --mcp-port "$mcp_port" --mcp-token "$token" --http-port "$http_port") >"$work/program.out" 2>&1 &
app=$!

tool() {
  curl -s --max-time 30 -H "X-Vislanto-Token: $token" --data-binary "$1" "http://127.0.0.1:$mcp_port/tool"
}
# Waits (up to $2 seconds) until the shell command $1 succeeds.
wait_for() {
  local until=$((SECONDS + $2))
  until eval "$1"; do
    [ $SECONDS -ge $until ] && return 1
    kill -0 $app 2>/dev/null || return 1
    sleep 0.2
  done
}
wait_for 'tool "{\"name\":\"get_status\"}" | grep -q "{"' 120 || { echo "the tool server never answered" >&2; exit 1; }
# Frames are recorded while the CPU window is open.
tool '{"name":"open_window","args":{"window":"CPU"}}' >/dev/null
wait_for 'grep -q "gdbtest: round" "$work/program.out"' 180 || { echo "the program did not run" >&2; exit 1; }
recorded() {
  tool '{"name":"get_frame_history"}' | python3 -c '
import json, sys
h = json.load(sys.stdin)
sys.exit(0 if h.get("seekableTo", 0) >= h.get("seekableFrom", 0) + 120 else 1)' 2>/dev/null
}
wait_for recorded 120 || { echo "the frame history did not record" >&2; exit 1; }
base=$(grep -o "gdbtest: base [0-9A-F]*" "$work/program.out" | head -1 | cut -d' ' -f3)
nm=$(m68k-linux-gnu-nm "$program.elf")
tick=$(printf '0x%x' $((0x$base + 0x$(echo "$nm" | awk '$3 == "Tick" {print $1}') - 0x$(echo "$nm" | awk '$3 == "_start" {print $1}'))))

cat >"$work/steps.gdb" <<EOF
set pagination off
set confirm off
set architecture m68k
set endian big
target remote 127.0.0.1:$gdb_port
python
import time
def timed(command, count):
    times = []
    for _ in range(count):
        start = time.perf_counter()
        gdb.execute(command, to_string=True)
        times.append((time.perf_counter() - start) * 1000.0)
    return times
def report(name, times):
    times = sorted(times)
    at = lambda share: times[min(len(times) - 1, int(share * len(times)))]
    print('%-44s %4d: p50 %7.3f ms, p99 %7.3f ms, max %7.3f ms; target p99 under 2 ms: %s; under 1 ms: %s'
          % (name, len(times), at(0.5), at(0.99), times[-1], 'met' if at(0.99) < 2.0 else 'not met',
             'met' if at(0.99) < 1.0 else 'not met'))
forward = timed('stepi', $steps)
back = timed('reverse-stepi', $steps)
gdb.execute('break *$tick', to_string=True)
first = []
for _ in range($runs):
    gdb.execute('continue', to_string=True)
    first += timed('reverse-stepi', 1)
longer = []
continues = []
for _ in range($long_runs):
    continues += timed('continue', 1)
    longer += timed('reverse-stepi', 1)
paused = []
for _ in range($paused_runs):
    gdb.execute('continue', to_string=True)
    time.sleep(0.2)
    paused += timed('reverse-stepi', 1)
# One exchange the server answers without the machine, after a continue and after the same pause:
# what an idle host adds to gdb's own side and to one round trip, beside the step back's several.
exchange = []
exchange_paused = []
for _ in range($paused_runs):
    gdb.execute('continue', to_string=True)
    exchange += timed('maint packet vCont?', 1)
    gdb.execute('continue', to_string=True)
    time.sleep(0.2)
    exchange_paused += timed('maint packet vCont?', 1)
gdb.execute('delete', to_string=True)
report('stepi, real program', forward)
report('reverse-stepi, real program', back)
report('first reverse-stepi after a continue', first)
report('the same, the longer series', longer)
report('all of them', forward + back + first)
report("the session's first stepi", forward[:1])
report("the session's first reverse-stepi", back[:1])
report('first reverse-stepi after a continue, paused', paused)
report('the continues of the longer series', continues)
report('one exchange (vCont?) after a continue', exchange)
report('the same, paused', exchange_paused)
end
detach
EOF
gdb-multiarch -batch -nx -x "$work/steps.gdb" 2>&1 | grep -E "target p99|rror"
