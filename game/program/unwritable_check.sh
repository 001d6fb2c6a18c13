#!/bin/sh
# unwritable_check.sh FOLDER PROGRAM ARGS...: runs the program with
# --documents FOLDER/documents, --capture FOLDER/frames (every frame) and
# --print-screen 2 where no file can grow past 0 bytes (a file size limit
# of 0, the signal it raises ignored), and passes when the screenshot and
# the frames are reported as not written and no file is left behind.
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder" || exit 1
output=$(trap '' XFSZ; ulimit -f 0; exec "$@" --documents "$folder/documents" --capture "$folder/frames" \
  --capture-every 1 --print-screen 2 2>&1)
printf '%s\n' "$output" | tail -n 8
for text in "could not be saved" "frame 2 could not be written"; do
  if ! printf '%s\n' "$output" | grep -qF -- "$text"; then
    echo "unwritable_check: the output does not hold \"$text\"" >&2
    exit 1
  fi
done
left=$(find "$folder" -type f | head -n 5)
if [ -n "$left" ]; then
  echo "unwritable_check: files were left behind:" >&2
  printf '%s\n' "$left" >&2
  exit 1
fi
exit 0
