#!/bin/sh
# screenshot_check.sh KWTOOL FOLDER FRAME PROGRAM ARGS...: runs the program
# with --documents FOLDER/documents, --capture FOLDER/frames (every frame)
# and --print-screen FRAME, expects exit status 0, one Screenshot_*.png in
# the documents folder and that its pixels (red, green, blue) are those of
# the captured frame FRAME.
kwtool=$1
folder=$2
frame=$3
shift 3
rm -rf "$folder"
mkdir -p "$folder"
output=$("$@" --documents "$folder/documents" --capture "$folder/frames" --capture-every 1 --print-screen "$frame" 2>&1)
status=$?
printf '%s\n' "$output" | tail -n 5
if [ "$status" -ne 0 ]; then
  echo "screenshot_check: the program ended with status $status" >&2
  exit 1
fi
set -- "$folder"/documents/Screenshot_*.png
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
  echo "screenshot_check: not exactly one screenshot in $folder/documents" >&2
  ls -l "$folder/documents" >&2
  exit 1
fi
shot=$1
captured=$(printf '%s/frames/frame-%05d.png' "$folder" "$frame")
if [ ! -f "$captured" ]; then
  echo "screenshot_check: $captured was not written" >&2
  exit 1
fi
"$kwtool" image raw "$shot" "$folder/shot.raw" || exit 1
"$kwtool" image raw "$captured" "$folder/frame.raw" || exit 1
# Colour bytes only: the screenshot keeps no alpha.
od -An -v -tu1 "$folder/shot.raw" | tr -s ' \n' '\n\n' | grep -v '^$' | awk 'NR % 4 != 0' > "$folder/shot.rgb"
od -An -v -tu1 "$folder/frame.raw" | tr -s ' \n' '\n\n' | grep -v '^$' | awk 'NR % 4 != 0' > "$folder/frame.rgb"
if ! cmp -s "$folder/shot.rgb" "$folder/frame.rgb"; then
  echo "screenshot_check: $shot and $captured hold different pixels" >&2
  exit 1
fi
if [ "$(sort -u "$folder/shot.rgb" | wc -l)" -lt 3 ]; then
  echo "screenshot_check: the screenshot is blank" >&2
  exit 1
fi
echo "screenshot_check: $shot holds the pixels of $captured"
