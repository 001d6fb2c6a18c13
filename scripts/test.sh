#!/usr/bin/env bash
# Set-up, a build with AddressSanitizer and UndefinedBehaviorSanitizer and all
# tests, then a ThreadSanitizer build of just the programs of the tests
# labelled "threads" (and the libraries they use), which it runs, a Release
# build of every target (libraries, tools, the game program, the benchmarks
# and the test programs, which it does not run) so that optimised builds
# stay free of warnings, and the fuzz build (clang: the engine libraries and
# the fuzz targets) whose targets replay their seed and regression inputs and a fixed
# run of mutations. The four builds configure side by side; the TSan, fuzz
# and Release builds compile beside the ASan build and its tests, at the
# lowest priority (see beside below), and the steps that run their tests
# wait for them. Every build compiles the libraries in unity batches
# (-DKW_UNITY_BUILD=ON: in about two thirds of the processor time) and the
# test programs in batches of eight sources (-DKW_TEST_UNITY_BUILD=ON: the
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
  if [ -n "${kw_beside_pid:-}" ]; then kw_stop_beside; fi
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
  rm -f "$kw_times_file" "$kw_times_file.line" "$kw_times_file.beside"
  if [ -n "${kw_beside:-}" ]; then rm -rf "$kw_beside"; fi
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
export JOBS

# The four builds configure side by side (each configure is one process).
# The benchmarks are compiled (with -Werror) by the Release build, the build
# they run in (scripts/bench.sh).
configure_all() {
  local logs
  logs=$(mktemp -d)
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKW_SANITIZE=address -DKW_BUILD_BENCH=OFF \
    -DKW_UNITY_BUILD=ON -DKW_TEST_UNITY_BUILD=ON >"$logs/asan" 2>&1 &
  local asan=$!
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_SANITIZE=thread -DKW_BUILD_BENCH=OFF \
    -DKW_UNITY_BUILD=ON -DKW_TEST_UNITY_BUILD=ON >"$logs/tsan" 2>&1 &
  local tsan=$!
  cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_BUILD_TESTS=ON -DKW_BUILD_BENCH=ON \
    -DKW_UNITY_BUILD=ON -DKW_TEST_UNITY_BUILD=ON >"$logs/rel" 2>&1 &
  local rel=$!
  scripts/fuzz.sh --configure >"$logs/fuzz" 2>&1 &
  local fuzz=$!
  local failed=0 name pid
  for name in asan tsan rel fuzz; do
    eval "pid=\$$name"
    if ! wait "$pid"; then
      echo "test.sh: the $name build did not configure:"
      cat "$logs/$name"
      failed=1
    fi
  done
  rm -rf "$logs"
  return $failed
}
step configure configure_all
# Every file includes headers only of libraries its target links, read from
# the configured builds' target maps (the Release build's has the
# benchmarks, the fuzz build's the fuzz targets).
step includes scripts/check_includes.py build/asan build/rel build/fuzz

# The TSan, fuzz and Release builds compile beside the ASan build and its
# tests, JOBS compiles at a time at the lowest priority: they take the
# processors that the ASan steps leave idle (the end of its build, the
# tests' last slow cases) and go on at full speed once those are done.
# Only builds run there: every step that runs tests or fuzz targets (which
# have time limits) runs in front, after the build it needs. Each background build leaves its step line and exit
# status in the scratch folder, which the front steps wait for.
kw_beside=$(mktemp -d)
beside() {
  local name
  for name in tsan fuzz release; do
    local start=$EPOCHREALTIME rc=0
    kw_cpu
    local cpu=$kw_cpu_now
    case $name in
      tsan) cmake --build build/tsan -j "$JOBS" --target kw_threads_tests >"$kw_beside/$name.log" 2>&1 || rc=$? ;;
      fuzz) scripts/fuzz.sh --build >"$kw_beside/$name.log" 2>&1 || rc=$? ;;
      release) cmake --build build/rel -j "$JOBS" >"$kw_beside/$name.log" 2>&1 || rc=$? ;;
    esac
    kw_line "$name build" "$start" "$cpu" "  (beside)" >"$kw_beside/$name.line"
    echo "$rc" >"$kw_beside/$name.rc"
    [ "$rc" = 0 ] || return "$rc"
  done
}
(
  renice -n 19 -p "$BASHPID" >/dev/null
  kw_times_file=$kw_times_file.beside
  beside
) &
kw_beside_pid=$!
# kw_stop_beside: ends the background builds (every process below them)
# when a front step failed.
kw_tree() {
  local child
  for child in $(pgrep -P "$1" || true); do kw_tree "$child"; done
  echo "$1"
}
kw_stop_beside() {
  if kill -0 "$kw_beside_pid" 2>/dev/null; then
    kill -TERM $(kw_tree "$kw_beside_pid") 2>/dev/null || true
    wait "$kw_beside_pid" 2>/dev/null || true
  fi
}

# wait_beside NAME: waits for the background build NAME, keeps its step
# line and prints its output; fails when it failed.
wait_beside() {
  while [ ! -e "$kw_beside/$1.rc" ]; do
    if ! kill -0 "$kw_beside_pid" 2>/dev/null && [ ! -e "$kw_beside/$1.rc" ]; then
      echo "test.sh: the background builds stopped before the $1 build ended"
      return 1
    fi
    sleep 1
  done
  kw_steps+=("$(cat "$kw_beside/$1.line")")
  local rc
  rc=$(cat "$kw_beside/$1.rc")
  if [ "$rc" != 0 ]; then
    echo "test.sh: the $1 build failed; its output:"
    tail -n 200 "$kw_beside/$1.log"
    return 1
  fi
  tail -n 3 "$kw_beside/$1.log"
}

step "asan build" cmake --build build/asan -j "$JOBS"
step "asan test" ctest --test-dir build/asan -j "$JOBS" --output-on-failure --timeout 300

tsan_tests() {
  if ctest --test-dir build/tsan -N -L '^threads$' | grep -q "Total Tests: [1-9]"; then
    ctest --test-dir build/tsan -j "$JOBS" -L '^threads$' --output-on-failure --timeout 300
  fi
}
wait_beside tsan
step "tsan test" tsan_tests

# Deterministic: a fixed seed and number of mutations per target; long
# fuzzing runs are scripts/fuzz.sh TARGET SECONDS.
wait_beside fuzz
step "fuzz replay" scripts/fuzz.sh --replay-only 2000
wait_beside release
wait "$kw_beside_pid"
