#!/bin/sh
# capture_every_check.sh FOLDER FRAMES PROGRAM ARGS...: runs the program
# (which must be given --capture FOLDER), expects exit status 0 and
# exactly the frames listed in FRAMES ("3 6" for frame-00003.png and
# frame-00006.png) in FOLDER.
folder=$1
frames=$2
shift 2
rm -rf "$folder"
. "$(dirname "$0")/check_run.sh"
run_checked capture_every_check 1 "$@"
expected=""
for frame in $frames; do expected="$expected$(printf 'frame-%05d.png' "$frame") "; done
written=$(ls "$folder" 2>/dev/null | sort | tr '\n' ' ')
if [ "$written" != "$expected" ]; then
  echo "capture_every_check: written \"$written\", expected \"$expected\"" >&2
  exit 1
fi
echo "capture_every_check: the frames written are $frames"
