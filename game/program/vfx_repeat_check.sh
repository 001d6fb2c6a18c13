#!/bin/sh
# vfx_repeat_check.sh FOLDER PROGRAM ARGS...: runs the program four times,
# each capturing into a folder of its own ("--capture" is added): twice as
# given, once more with --vfx-inline (the effect managers' batches on the
# main thread) and once with --cpus 1 (no draw thread, no workers). Expects
# exit status 0 from each, the same captured frames in each folder (at
# least one) and every frame the same bytes in all four.
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder" || exit 1
. "$(dirname "$0")/check_run.sh"
run_checked vfx_repeat_check 1 "$@" --capture "$folder/first"
run_checked vfx_repeat_check 1 "$@" --capture "$folder/second"
run_checked vfx_repeat_check 1 "$@" --vfx-inline --capture "$folder/inline"
run_checked vfx_repeat_check 1 "$@" --cpus 1 --capture "$folder/one"
frames=$(cd "$folder/first" && ls frame-*.png 2>/dev/null)
if [ -z "$frames" ]; then
  echo "vfx_repeat_check: the first run captured no frame" >&2
  exit 1
fi
for run in second inline one; do
  theirs=$(cd "$folder/$run" && ls frame-*.png 2>/dev/null)
  if [ "$theirs" != "$frames" ]; then
    echo "vfx_repeat_check: the $run run captured other frames than the first" >&2
    exit 1
  fi
done
bad=0
count=0
for frame in $frames; do
  count=$((count + 1))
  for run in second inline one; do
    if ! cmp -s "$folder/first/$frame" "$folder/$run/$frame"; then
      echo "vfx_repeat_check: $frame of the $run run differs from the first run's" >&2
      bad=1
    fi
  done
done
[ "$bad" -eq 0 ] || exit 1
echo "vfx_repeat_check: $count frames, the same bytes in the four runs"
