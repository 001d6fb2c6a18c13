#!/usr/bin/env bash
# Set-up, a build with AddressSanitizer and UndefinedBehaviorSanitizer and all
# tests, then a ThreadSanitizer build that runs the tests labelled "threads",
# then a Release build of every target (tests and benchmarks included) so
# that optimised builds stay free of warnings, then the fuzz build (clang:
# every library and tool) whose targets replay their seed and regression
# inputs and a fixed run of mutations. Failing tests are never retried.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

JOBS=${JOBS:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKW_SANITIZE=address -DKW_BUILD_BENCH=ON >/dev/null
cmake --build build/asan -j "$JOBS"
ctest --test-dir build/asan -j "$JOBS" --output-on-failure --timeout 300

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_SANITIZE=thread -DKW_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$JOBS" --target kw_threads_tests
if ctest --test-dir build/tsan -N -L '^threads$' | grep -q "Total Tests: [1-9]"; then
  ctest --test-dir build/tsan -j "$JOBS" -L '^threads$' --output-on-failure --timeout 300
fi

cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_BUILD_TESTS=ON -DKW_BUILD_BENCH=ON >/dev/null
cmake --build build/rel -j "$JOBS"

# Deterministic: a fixed seed and number of mutations per target; long
# fuzzing runs are scripts/fuzz.sh TARGET SECONDS.
JOBS="$JOBS" scripts/fuzz.sh --replay 2000
