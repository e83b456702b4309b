#!/usr/bin/env bash
# Runs the README's test command the way CI runs it (.ci/run, which calls scripts/test.sh) on a small
# machine: from a fresh clone of the current commit, with an empty compiler cache, pinned to two cores
# that a few busy loops share with it. test.sh prints the time of each stage (setup, format check,
# configure, build, tests, fuzz); this script adds the clone and the whole run.
#
# Run it after changing tests or the build: a test that only passes on a fast, quiet machine fails
# here. Commit first: only committed work is cloned.
#
# The busy loops and the run share this script's session, as loops started from the same terminal
# would: the kernel shares the two cores among all their runnable processes, each loop taking the share
# of one compile. Where the kernel groups the scheduler by session (autogroup, on in Debian's kernels),
# VSL_CI_LOAD_APART=1 starts the loops in a session of their own instead: together they then take half
# of the two cores however many jobs the run starts, about a one-core machine (a harsher load than CI's).
#
#   bash scripts/ci-two-cores.sh            # cores: the last two this shell may use
#   VSL_CI_CORES=0,1 VSL_CI_BUSY_LOOPS=2 VSL_CI_KEEP=1 bash scripts/ci-two-cores.sh
#
# VSL_CI_CORES      the cores to pin everything to (taskset list), default the last two allowed
# VSL_CI_BUSY_LOOPS busy loops pinned to the same cores for the whole run (default 2)
# VSL_CI_LOAD_APART=1 the busy loops in a scheduling group (session) of their own, as above
# VSL_CI_KEEP=1     keeps the clone, its build folders and the cache afterwards (the path is printed)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
command -v taskset >/dev/null || { echo "ci-two-cores: taskset is missing (util-linux)" >&2; exit 1; }

# shellcheck source=scripts/busy-cores.sh
source "$here/scripts/busy-cores.sh"
cores="$(vsl_busy_cores)"
commit="$(git -C "$here" rev-parse HEAD)"
if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
  echo "ci-two-cores: the checkout has uncommitted changes; they are not part of this run" >&2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vsl-ci.XXXXXX")"
groups=()
finish()
{
  local status=$?
  for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null || true; done
  vsl_stop_busy_loops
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

vsl_start_busy_loops "$cores"
echo "ci-two-cores: commit $commit on cores $cores with $(vsl_busy_loops_said), in $work"

start=$SECONDS
git clone --quiet --no-checkout "$here" "$work/src"
git -C "$work/src" checkout --quiet --detach "$commit"
clone_seconds=$((SECONDS - start))
echo "ci-two-cores: clone took $clone_seconds s"

# A CI machine's environment: no display, an empty private compiler cache, nothing of ours set.
unset DISPLAY VSL_BUILD_DIR VSL_FUZZ_BUILD_DIR VSL_CMAKE_ARGS VSL_BUILD_TYPE VSL_FUZZ_SECONDS
unset CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_MAXSIZE
export CCACHE_DIR="$work/ccache"
# No job counts either: under taskset nproc counts the two cores, and the scripts size their jobs from it.
status=0
# In a process group of its own (job control), so an interrupted run stops the whole build and test
# tree with it; still in this session, beside the busy loops.
set -m
taskset -c "$cores" bash "$work/src/.ci/run" &
run=$!
set +m
groups+=("$run")
wait "$run" || status=$?
groups=()
echo "ci-two-cores: clone $clone_seconds s; whole run $((SECONDS - start)) s; exit status $status"
exit $status
