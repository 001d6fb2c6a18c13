#!/bin/sh
# first_frames_check.sh PROGRAM ARGS...
#
# The sample's second crate falls freely from z 6 for its first frames: the
# program runs 1, 2, 3 and 4 frames of 1/30 s (ARGS, then --frames N and
# --bodies-out), and after frame N the crate's z must be that of a free
# fall of 8 N steps of 1/240 s (the level's steps) as the world integrates
# it: velocity first, then place, g = 9.8 / 0.0254 engine units per s^2.
program=$1
shift
scratch=$(mktemp -d /tmp/pyrewell_first_frames_XXXXXX) || exit 1
trap 'rm -rf "$scratch"' EXIT
failed=0
for frames in 1 2 3 4; do
  if ! "$program" "$@" --frames "$frames" --bodies-out "$scratch/bodies.txt" >"$scratch/out.txt" 2>&1; then
    cat "$scratch/out.txt"
    echo "first_frames_check: the run of $frames frames failed" >&2
    exit 1
  fi
  if ! awk -v frames="$frames" '
      $1 == "crate2" {
        n = 8 * frames; dt = 1 / 240; g = 9.8 / 0.0254
        expected = 6 - g * dt * dt * n * (n + 1) / 2
        d = $4 - expected; if (d < 0) d = -d
        printf "frame %d: crate2 z %s, free fall after %d steps %.6f\n", frames, $4, n, expected
        found = 1
        exit d > 1e-4
      }
      END { if (!found) { print "no crate2 in the bodies"; exit 1 } }' "$scratch/bodies.txt"; then
    failed=1
  fi
done
exit $failed
