#!/usr/bin/env bash
# The fuzz targets of fuzz/ (libFuzzer, clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), built in build/fuzz (the engine libraries in
# unity batches, as the Release and TSan builds of scripts/test.sh).
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
#       Builds the targets and fuzzes one (or all, one after the other) for
#       SECONDS each (default 60), WORKERS processes per target (default 2),
#       PARALLEL targets at a time (default 1). Each target starts from its
#       seed and regression inputs (fuzz/corpus/<target>/) with its
#       dictionary (fuzz/dict/<target>.dict, when there is one); the inputs
#       it finds are kept in build/fuzz/corpus/<target>/ for the next run,
#       crashes go to build/fuzz/crashes/<target>/. Prints per target the
#       executions, the coverage reached and every crash with the path of its
#       reproducer (run it again with: build/fuzz/fuzz/<target> FILE, with
#       KW_FUZZ_VERBOSE=1 to see the engine's reports).
#
#   scripts/fuzz.sh --replay [RUNS]
#       What CI runs (as three steps: --configure, --build, then
#       --replay-only [RUNS]): every target replays its seed and regression inputs,
#       then tries RUNS mutations (default 2000) from a fixed seed, in one
#       process, so that the run is the same every time; JOBS targets replay
#       at a time, each into a log of its own, and the report lists them in
#       order, with the output of every target that failed. Exits non-zero
#       when any target crashes, leaks, times out or runs out of memory.
#
# JOBS sets the build's and the replay's parallelism (default: the processor
# count); LOAD, when set, holds the build's new compiles back while the load
# average is above it (CI builds it beside other work).
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
WORKERS=${WORKERS:-2}
PARALLEL=${PARALLEL:-1}
BUILD=build/fuzz

configure() {
  CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++} cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKW_FUZZ=ON -DKW_BUILD_TESTS=OFF -DKW_BUILD_BENCH=OFF -DKW_UNITY_BUILD=ON >/dev/null
}

compile() {
  # The fuzz targets and every engine library, so that clang sees all of the
  # engine; the tools and the game program are left to the other builds.
  cmake --build "$BUILD" -j "$JOBS" --target kw_fuzz kw_libraries ${LOAD:+-- -l "$LOAD"}
}

build() {
  configure
  compile
}

# Every target that has a source in fuzz/.
targets() {
  for f in fuzz/*_fuzz.cpp; do basename "$f" .cpp; done
}

dictionary() {
  if [ -f "fuzz/dict/$1.dict" ]; then echo "-dict=fuzz/dict/$1.dict"; fi
}

# replay_one TARGET RUNS SCRATCH: one target's replay, its output in
# SCRATCH/TARGET.log, its exit status in SCRATCH/TARGET.rc and its wall
# seconds in SCRATCH/TARGET.time.
replay_one() {
  local t=$1 runs=$2 scratch=$3
  mkdir -p "$scratch/$t"
  local rc=0 start=$EPOCHREALTIME
  # New inputs go to the scratch folder; the repository's stay as they are.
  # shellcheck disable=SC2046
  "$BUILD/fuzz/$t" -seed=1 -runs="$runs" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$scratch/$t-" $(dictionary "$t") "$scratch/$t" "fuzz/corpus/$t" >"$scratch/$t.log" 2>&1 || rc=$?
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }' >"$scratch/$t.time"
  echo "$rc" >"$scratch/$t.rc"
}

# Replays every target, JOBS at a time (each target is one process), and
# then reports them in their order: a line per target, and the output and
# reproducers of every target that failed.
replay() {
  local runs=${1:-2000}
  local failed=()
  local scratch
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  local running=0 t
  for t in $(targets); do
    replay_one "$t" "$runs" "$scratch" &
    running=$((running + 1))
    if [ "$running" -ge "$JOBS" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait
  for t in $(targets); do
    local log="$scratch/$t.log" rc seconds
    rc=$(cat "$scratch/$t.rc" 2>/dev/null || echo "none")
    seconds=$(cat "$scratch/$t.time" 2>/dev/null || echo "?")
    if [ "$rc" = "0" ]; then
      local line
      line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
      echo "fuzz: $t (${seconds} s): ${line:-done}"
    else
      echo "fuzz: $t FAILED (exit status $rc, ${seconds} s); its output:"
      tail -n 60 "$log" 2>/dev/null || true
      for a in "$scratch/$t"-*; do
        [ -e "$a" ] || continue
        echo "fuzz: $t reproducer (base64, then: base64 -d > FILE; $BUILD/fuzz/$t FILE):"
        base64 -w0 "$a"
        echo
      done
      failed+=("$t")
    fi
  done
  if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz: failed: ${failed[*]}"
    return 1
  fi
}

# Fuzzes one target for the given seconds and prints what it did.
run_one() {
  local t=$1 seconds=$2
  local work="$BUILD/corpus/$t" crashes="$BUILD/crashes/$t" log="$BUILD/logs/$t.log"
  mkdir -p "$work" "$crashes" "$BUILD/logs"
  local marker="$BUILD/logs/$t.started"
  touch "$marker"
  # shellcheck disable=SC2046
  "$BUILD/fuzz/$t" -fork="$WORKERS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -artifact_prefix="$crashes/" \
    $(dictionary "$t") "$work" "fuzz/corpus/$t" >"$log" 2>&1 || true
  local stats
  stats=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
  local execs cov ft corp
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$stats")
  cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$stats")
  ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$stats")
  corp=$(sed -E 's/.* corp: ([0-9]+).*/\1/' <<<"$stats")
  echo "fuzz: $t: ${execs:-0} executions, coverage ${cov:-?} edges, ${ft:-?} features, corpus ${corp:-?} inputs (log $log)"
  find "$crashes" -type f -newer "$marker" | sort | sed "s|^|fuzz: $t: CRASH reproducer |"
  grep -E '^SUMMARY: ' "$log" | sort | uniq -c | sed "s/^/fuzz: $t: /" || true
}

case "${1:-}" in
  --replay) build; replay "${2:-2000}"; exit $? ;;
  # The three steps of --replay one by one, so that CI can time each.
  --configure) configure; exit 0 ;;
  --build) compile; exit 0 ;;
  --replay-only) replay "${2:-2000}"; exit $? ;;
esac

TARGET=${1:-all}
SECONDS_EACH=${2:-60}
build
if [ "$TARGET" = "all" ]; then
  list=$(targets)
else
  if [ ! -x "$BUILD/fuzz/$TARGET" ]; then
    echo "fuzz: no target $TARGET; the targets are:" $(targets) >&2
    exit 2
  fi
  list=$TARGET
fi
running=0
for t in $list; do
  run_one "$t" "$SECONDS_EACH" &
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
