#!/usr/bin/env bash
# Set-up, release build, then the program's main job: the game program on
# the sample data, headless, for a fixed number of frames (it prints what it
# loaded and a summary line at the end).
#
#   scripts/run.sh                 the sample's test level, 90 frames in run mode,
#                                  playing the sample's scripted touches and toys
#   scripts/run.sh ARGS...         the game program with these arguments
#                                  (--help lists them; --online logs on
#                                  over loopback stand-ins; --toys FILE
#                                  plugs in a simulated toy reader;
#                                  --audio-out FILE.wav writes the mixed
#                                  sound)
#   scripts/run.sh kwtool ARGS...  the engine tool (kwtool info without ARGS)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_BUILD_TESTS=OFF >/dev/null
if [[ "${1:-}" == "kwtool" ]]; then
  shift
  cmake --build build/release --target kwtool
  exec build/release/tools/kwtool "${@:-info}"
fi
cmake --build build/release --target pyrewell
if [[ $# -eq 0 ]]; then
  set -- --headless --frames 90 --timeout 300 -l levels:/test/test.kwz -r --input data/sample/input/touches.txt \
    --toys build/release/game/program/data/toys/toys.txt
fi
exec build/release/game/program/pyrewell "$@"
