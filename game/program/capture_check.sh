#!/bin/sh
# capture_check.sh KWTOOL FOLDER PIXEL PROGRAM ARGS...: runs the program
# (which must be given --capture FOLDER), expects exit status 0, the
# drawing summary "30 frames drawn" and frame-00001.png in FOLDER whose
# every pixel reads PIXEL (the RGBA bytes as one little-endian hex word,
# as od -tx4 prints them).
kwtool=$1
folder=$2
pixel=$3
shift 3
rm -rf "$folder"
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output" | tail -n 5
if [ "$status" -ne 0 ]; then
  echo "capture_check: the program ended with status $status" >&2
  exit 1
fi
case "$output" in
  *"30 frames drawn"*) ;;
  *) echo "capture_check: the summary does not say 30 frames drawn" >&2; exit 1 ;;
esac
frame="$folder/frame-00001.png"
if [ ! -f "$frame" ]; then
  echo "capture_check: $frame was not written" >&2
  exit 1
fi
"$kwtool" image raw "$frame" "$folder/frame.raw" || exit 1
values=$(od -An -v -tx4 "$folder/frame.raw" | tr -s ' \n' '\n\n' | grep -v '^$' | sort -u)
if [ "$values" != "$pixel" ]; then
  echo "capture_check: the frame's pixels are not all $pixel:" >&2
  printf '%s\n' "$values" | head -n 5 >&2
  exit 1
fi
echo "capture_check: every pixel of $frame is $pixel"
