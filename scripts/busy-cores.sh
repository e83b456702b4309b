# shellcheck shell=bash
# Sourced by ci-two-cores.sh and walks-under-load.sh: the two cores a run is pinned to and the busy
# loops that share them with it, as a small CI machine that also runs other jobs.
#
# VSL_CI_CORES      the cores (taskset list), default the last two this shell may use
# VSL_CI_BUSY_LOOPS how many busy loops (default 2)
# VSL_CI_LOAD_APART=1 the loops in a session of their own: where the kernel groups the scheduler by
#                   session (autogroup), together they then take half of the cores however many jobs
#                   the run starts, about a one-core machine

vsl_busy_loop_pids=()

# Prints the cores to pin to.
vsl_busy_cores()
{
  if [ -n "${VSL_CI_CORES:-}" ]; then
    echo "$VSL_CI_CORES"
    return
  fi
  python3 -c '
import sys
cpus = []
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    cpus += range(int(a), int(b or a) + 1)
print(",".join(str(c) for c in cpus[-2:]))' "$(taskset -cp $$ | sed 's/.*: //')"
}

# vsl_start_busy_loops CORES: starts the loops pinned to CORES (their ids in vsl_busy_loop_pids).
vsl_start_busy_loops()
{
  local apart=()
  [ "${VSL_CI_LOAD_APART:-0}" = 1 ] && apart=(setsid)
  local _
  for _ in $(seq 1 "${VSL_CI_BUSY_LOOPS:-2}"); do
    "${apart[@]}" taskset -c "$1" bash -c 'while :; do :; done' &
    vsl_busy_loop_pids+=($!)
  done
}

# What vsl_start_busy_loops started, in words.
vsl_busy_loops_said()
{
  echo "${#vsl_busy_loop_pids[@]} busy loops beside it$([ "${VSL_CI_LOAD_APART:-0}" != 1 ] || echo ' (in a session of their own)')"
}

# Ends the loops this shell started, by their ids.
vsl_stop_busy_loops()
{
  local pid
  for pid in "${vsl_busy_loop_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${vsl_busy_loop_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  vsl_busy_loop_pids=()
}
