#!/bin/sh
# profile_check.sh PROGRAM ARGS...: runs the profile smoke test (which must
# exit with status 0) and passes when the frame, render, draw and code
# update times it prints are above 0 ms: real time that the frames' work
# took, not the virtual frame clock's (which stands still within a frame).
. "$(dirname "$0")/check_run.sh"
run_checked profile_check 8 "$@"
failed=0
for name in FrameTime RenderTime DrawTime CodeUpdateTime; do
  value=$(printf '%s\n' "$output" | sed -n "s/^${name}_[A-Za-z0-9_]*=\([0-9.]*\)\$/\1/p" | tail -n 1)
  if [ -z "$value" ]; then
    echo "profile_check: no $name line" >&2
    failed=1
  elif ! awk -v v="$value" 'BEGIN { exit !(v > 0) }'; then
    echo "profile_check: $name is $value ms" >&2
    failed=1
  fi
done
exit $failed
