#!/usr/bin/env bash
# Runs the README's test command (scripts/test.sh) the way CI runs it on a small machine: from a
# fresh clone of the current commit, with an empty compiler cache, pinned to two cores that a few
# busy loops share with it. test.sh prints the time of each stage (setup, format check, configure,
# build, tests, fuzz); this script adds the clone and the whole run.
#
# Run it after changing tests or the build: a test that only passes on a fast, quiet machine fails
# here. Commit first: only committed work is cloned.
#
# The run is a session of its own. Where the kernel groups the scheduler by session (autogroup, on in
# Debian's kernels) the busy loops together take half of the two cores and the run the other half,
# however many jobs either side starts: about a one-core machine.
#
#   bash scripts/ci-two-cores.sh            # cores: the last two this shell may use
#   VSL_CI_CORES=0,1 VSL_CI_BUSY_LOOPS=2 VSL_CI_KEEP=1 bash scripts/ci-two-cores.sh
#
# VSL_CI_CORES      the cores to pin everything to (taskset list), default the last two allowed
# VSL_CI_BUSY_LOOPS busy loops pinned to the same cores for the whole run (default 2)
# VSL_CI_KEEP=1     keeps the clone, its build folders and the cache afterwards (the path is printed)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
shared="$(cd "$here/../shared" 2>/dev/null && pwd || true)"
command -v taskset >/dev/null || { echo "ci-two-cores: taskset is missing (util-linux)" >&2; exit 1; }

allowed="$(taskset -cp $$ | sed 's/.*: //')"
if [ -n "${VSL_CI_CORES:-}" ]; then
  cores="$VSL_CI_CORES"
else
  # The last two cores of this shell's affinity list.
  cores="$(python3 -c '
import sys
cpus = []
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    cpus += range(int(a), int(b or a) + 1)
print(",".join(str(c) for c in cpus[-2:]))' "$allowed")"
fi
busy="${VSL_CI_BUSY_LOOPS:-2}"
commit="$(git -C "$here" rev-parse HEAD)"
if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
  echo "ci-two-cores: the checkout has uncommitted changes; they are not part of this run" >&2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vsl-ci.XXXXXX")"
pids=()
groups=()
finish()
{
  local status=$?
  for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "${VSL_CI_KEEP:-0}" = 1 ]; then
    echo "ci-two-cores: kept $work"
  else
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
  fi
  exit $status
}
trap finish EXIT
trap 'exit 130' INT TERM

for _ in $(seq 1 "$busy"); do
  taskset -c "$cores" bash -c 'while :; do :; done' &
  pids+=($!)
done
echo "ci-two-cores: commit $commit on cores $cores with $busy busy loops beside it, in $work"

start=$SECONDS
git clone --quiet --no-checkout "$here" "$work/src"
git -C "$work/src" checkout --quiet --detach "$commit"
# The build finds the test data beside the checkout, as in the project's own layout.
[ -n "$shared" ] && ln -s "$shared" "$work/shared"
clone_seconds=$((SECONDS - start))
echo "ci-two-cores: clone took $clone_seconds s"

# A CI machine's environment: no display, an empty private compiler cache, nothing of ours set.
unset DISPLAY VSL_BUILD_DIR VSL_FUZZ_BUILD_DIR VSL_CMAKE_ARGS VSL_BUILD_TYPE VSL_FUZZ_SECONDS
unset CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_MAXSIZE
export CCACHE_DIR="$work/ccache"
# No job counts either: under taskset nproc counts the two cores, and the scripts size their jobs from it.
status=0
# In a process group of its own, so an interrupted run stops the whole build and test tree with it.
setsid taskset -c "$cores" bash "$work/src/scripts/test.sh" &
run=$!
groups+=("$run")
wait "$run" || status=$?
groups=()
echo "ci-two-cores: clone $clone_seconds s; whole run $((SECONDS - start)) s; test.sh exit status $status"
exit $status
