#!/bin/sh
# unwritable_check.sh FOLDER PROGRAM ARGS...: runs the program with
# --documents FOLDER/documents, --capture FOLDER/frames (every frame) and
# --print-screen 2 where no file can grow past 0 bytes (a file size limit
# of 0, the signal it raises ignored), and passes when the screenshot and
# the frames are reported as not written (the frames once, with the file
# and the reason, and in the end with how many failed), the run ends with
# status 1 and no file is left behind.
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder" || exit 1
output=$(trap '' XFSZ; ulimit -f 0; exec "$@" --documents "$folder/documents" --capture "$folder/frames" \
  --capture-every 1 --print-screen 2 2>&1)
status=$?
printf '%s\n' "$output" | tail -n 8
if [ "$status" -ne 1 ]; then
  echo "unwritable_check: exit status $status, expected 1" >&2
  exit 1
fi
if [ "$(printf '%s\n' "$output" | grep -c "the captured frame")" -ne 1 ]; then
  echo "unwritable_check: the failed frames are not reported once" >&2
  exit 1
fi
if printf '%s\n' "$output" | grep -qF "libpng error"; then
  echo "unwritable_check: libpng's own message reached the output" >&2
  exit 1
fi
for text in "could not be saved" "the captured frame 1 could not be written to '$folder/frames/frame-00001.png' (" \
  "captured frames could not be written to '$folder/frames'"; do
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
