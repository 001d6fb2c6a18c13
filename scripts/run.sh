#!/usr/bin/env bash
# Set-up, release build, then the program's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target kwtool
exec build/release/tools/kwtool "${@:-info}"
