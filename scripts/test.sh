#!/usr/bin/env bash
# Set-up, a build with AddressSanitizer and UndefinedBehaviorSanitizer and all
# tests, then a ThreadSanitizer build of just the programs of the tests
# labelled "threads" (and the libraries they use), which it runs, then a
# Release build of every target (libraries, tools, the game program, the
# benchmarks and the test programs, which it compiles without the
# precompiled header of the Debug builds and does not run) so that
# optimised builds stay free of warnings, then the fuzz build (clang: the
# engine libraries and the fuzz targets) whose targets replay their seed and
# regression inputs and a fixed run of mutations. The TSan, Release and fuzz
# builds compile the libraries in unity batches (-DKW_UNITY_BUILD=ON: the
# Release libraries in half the processor time); the ASan build compiles
# every library, tool and program source by itself, the build that checks
# that each of them includes what it uses. Every build compiles the test
# programs in batches of eight sources (-DKW_TEST_UNITY_BUILD=ON: the
# headers a test source parses are most of its cost). Failing tests are
# never retried. Each build compiles what no other build does: no two share
# their compiler and flags.
set -euo pipefail
cd "$(dirname "$0")/.."

# step NAME COMMAND...: runs the command and keeps its wall time and the
# processor time of everything it ran (user + system, which a busy machine
# changes far less than the wall time); the times of every step, and of the
# step that failed if one did, are printed at the end, so that a run shows
# where its minutes go.
kw_steps=()
kw_step_name=""
kw_step_start=0
kw_step_cpu=0
kw_run_start=$EPOCHREALTIME
# kw_cpu sets kw_cpu_now to the processor seconds of the finished children
# of this shell (the times builtin must run in this shell itself, not in a
# subshell of a pipeline or a command substitution).
kw_times_file=$(mktemp)
kw_cpu() {
  times >"$kw_times_file"
  kw_cpu_now=$(tail -1 "$kw_times_file" | awk '{ n = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); n += t[1] * 60 + t[2] } printf "%.1f", n }')
}
kw_cpu
kw_cpu_start=$kw_cpu_now
# kw_line NAME WALL_START CPU_START [NOTE]
kw_line() {
  kw_cpu
  printf '%-22s %8s s wall %9s s cpu%s' "$1" \
    "$(awk -v a="$2" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')" \
    "$(awk -v a="$3" -v b="$kw_cpu_now" 'BEGIN { printf "%.1f", b - a }')" "${4:-}"
}
kw_times() {
  local rc=$?
  if [ -n "$kw_step_name" ]; then
    kw_line "$kw_step_name" "$kw_step_start" "$kw_step_cpu" "  FAILED" >"$kw_times_file.line"
    kw_steps+=("$(cat "$kw_times_file.line")")
  fi
  echo "test.sh: step times (JOBS=$JOBS; load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors):"
  local line
  for line in "${kw_steps[@]}"; do echo "  $line"; done
  echo -n "  "
  kw_line total "$kw_run_start" "$kw_cpu_start"
  echo
  rm -f "$kw_times_file" "$kw_times_file.line"
  return $rc
}
trap kw_times EXIT
step() {
  kw_step_name=$1
  kw_step_start=$EPOCHREALTIME
  kw_cpu
  kw_step_cpu=$kw_cpu_now
  shift
  "$@"
  kw_line "$kw_step_name" "$kw_step_start" "$kw_step_cpu" >"$kw_times_file.line"
  kw_steps+=("$(cat "$kw_times_file.line")")
  kw_step_name=""
}

JOBS=${JOBS:-$(nproc)}
step setup scripts/setup.sh
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

# The benchmarks are compiled (with -Werror) by the Release build below, the
# build they run in (scripts/bench.sh).
step "asan configure" cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKW_SANITIZE=address -DKW_BUILD_BENCH=OFF -DKW_TEST_UNITY_BUILD=ON >/dev/null
step "asan build" cmake --build build/asan -j "$JOBS"
step "asan test" ctest --test-dir build/asan -j "$JOBS" --output-on-failure --timeout 300

tsan_tests() {
  if ctest --test-dir build/tsan -N -L '^threads$' | grep -q "Total Tests: [1-9]"; then
    ctest --test-dir build/tsan -j "$JOBS" -L '^threads$' --output-on-failure --timeout 300
  fi
}
step "tsan configure" cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_SANITIZE=thread -DKW_BUILD_BENCH=OFF -DKW_UNITY_BUILD=ON -DKW_TEST_UNITY_BUILD=ON >/dev/null
step "tsan build" cmake --build build/tsan -j "$JOBS" --target kw_threads_tests
step "tsan test" tsan_tests

step "release configure" cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_BUILD_TESTS=ON -DKW_TEST_PCH=OFF -DKW_BUILD_BENCH=ON -DKW_UNITY_BUILD=ON -DKW_TEST_UNITY_BUILD=ON >/dev/null
step "release build" cmake --build build/rel -j "$JOBS"

# Deterministic: a fixed seed and number of mutations per target; long
# fuzzing runs are scripts/fuzz.sh TARGET SECONDS.
export JOBS
step "fuzz configure" scripts/fuzz.sh --configure
step "fuzz build" scripts/fuzz.sh --build
step "fuzz replay" scripts/fuzz.sh --replay-only 2000
