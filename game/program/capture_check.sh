#!/bin/sh
# capture_check.sh KWTOOL FOLDER PIXEL SPOTS PROGRAM ARGS...: runs the
# program (which must be given --capture FOLDER), expects exit status 0, the
# drawing summary "90 frames drawn" and frame-00090.png (the last frame) in
# FOLDER. PIXEL is
# the clear colour (the RGBA bytes as one little-endian hex word, as od -tx4
# prints them). SPOTS is "-" (every pixel reads PIXEL) or "WxH:x,y;x,y...":
# the frame's size and the pixels (columns from the left, rows from the top)
# where something is drawn: each of them differs from PIXEL, and every pixel
# more than 3 columns or rows away from all of them reads PIXEL. With
# "WxH/T:..." the first T rows are the debug GUI's (its menu bar across the
# frame, the debug console's last line): every pixel of row 0 differs from
# PIXEL (the bar is drawn) and the rest of the check starts at row T.
kwtool=$1
folder=$2
pixel=$3
spots=$4
shift 4
rm -rf "$folder"
. "$(dirname "$0")/check_run.sh"
run_checked capture_check 5 "$@"
case "$output" in
  *"90 frames drawn"*) ;;
  *) echo "capture_check: the summary does not say 90 frames drawn" >&2; exit 1 ;;
esac
frame="$folder/frame-00090.png"
if [ ! -f "$frame" ]; then
  echo "capture_check: $frame was not written" >&2
  exit 1
fi
"$kwtool" image raw "$frame" "$folder/frame.raw" || exit 1
if [ "$spots" = "-" ]; then
  values=$(od -An -v -tx4 "$folder/frame.raw" | tr -s ' \n' '\n\n' | grep -v '^$' | sort -u)
  if [ "$values" != "$pixel" ]; then
    echo "capture_check: the frame's pixels are not all $pixel:" >&2
    printf '%s\n' "$values" | head -n 5 >&2
    exit 1
  fi
  echo "capture_check: every pixel of $frame is $pixel"
  exit 0
fi
od -An -v -tx4 "$folder/frame.raw" | tr -s ' \n' '\n\n' | grep -v '^$' |
  awk -v clear="$pixel" -v spots="$spots" '
    BEGIN {
      split(spots, parts, ":"); split(parts[1], size, "x"); width = size[1] + 0
      split(size[2], high, "/"); height = high[1] + 0; top = high[2] + 0
      count = split(parts[2], list, ";")
      for (i = 1; i <= count; ++i) { split(list[i], xy, ","); sx[i] = xy[1] + 0; sy[i] = xy[2] + 0 }
      bad = 0
    }
    {
      at = NR - 1; x = at % width; y = int(at / width); near = 0
      if (y < top) {
        if (y == 0 && $1 == clear) { if (bared < 5) print "capture_check: " x ",0 of the menu bar reads " clear > "/dev/stderr"; bad = 1; ++bared }
        next
      }
      for (i = 1; i <= count; ++i) {
        if (x == sx[i] && y == sy[i] && $1 == clear) { print "capture_check: nothing drawn at " x "," y > "/dev/stderr"; bad = 1 }
        dx = x - sx[i]; dy = y - sy[i]
        if (dx >= -3 && dx <= 3 && dy >= -3 && dy <= 3) near = 1
      }
      if (!near && $1 != clear && reported < 5) { print "capture_check: " x "," y " reads " $1 ", not " clear > "/dev/stderr"; bad = 1; ++reported }
      if (!near && $1 != clear) bad = 1
    }
    END {
      if (NR != width * height) { print "capture_check: " NR " pixels, not " width "x" height > "/dev/stderr"; exit 1 }
      exit bad
    }' || exit 1
echo "capture_check: $frame shows the drawing at $spots and $pixel elsewhere"
