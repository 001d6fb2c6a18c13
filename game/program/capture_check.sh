#!/bin/sh
# capture_check.sh KWTOOL FOLDER PIXEL SPOTS PROGRAM ARGS...: runs the
# program (which must be given --capture FOLDER), expects exit status 0, the
# drawing summary "90 frames drawn" and frame-00090.png (the last frame) in
# FOLDER, a frame of the sample level drawn through its look
# (look_colour.awk: at frame 90 the warm grade in full, the vignette at
# 0.8). PIXEL is the renderer's clear colour (the RGBA bytes as one
# little-endian hex word, as od -tx4 prints them); the background at a
# pixel is what the look makes of PIXEL there. SPOTS is "WxH:x,y;x,y...":
# the frame's size and the pixels (columns from the left, rows from the
# top) where something is drawn: each of them is more than 3 away from the
# background in some channel, and every pixel more than 3 columns or rows
# away from all of them lies within 3 of the background in every channel.
# With "WxH/T:..." the first T rows are the debug GUI's (its menu bar
# across the frame, the debug console's last line): every pixel of row 0
# is more than 3 away from the background (the bar is drawn) and the rest
# of the check starts at row T.
kwtool=$1
folder=$2
pixel=$3
spots=$4
shift 4
rm -rf "$folder"
. "$(dirname "$0")/check_run.sh"
lib=$(cat "$(dirname "$0")/look_colour.awk") || exit 1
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
od -An -v -tx4 "$folder/frame.raw" | tr -s ' \n' '\n\n' | grep -v '^$' |
  awk -v clear="$pixel" -v spots="$spots" "$lib"'
    function shown() { return sprintf("%d, %d, %d", look_r, look_g, look_b) }
    function wanted() { return sprintf("%.0f, %.0f, %.0f", look_er, look_eg, look_eb) }
    BEGIN {
      split(spots, parts, ":"); split(parts[1], size, "x"); width = size[1] + 0
      split(size[2], high, "/"); height = high[1] + 0; top = high[2] + 0
      count = split(parts[2], list, ";")
      for (i = 1; i <= count; ++i) { split(list[i], xy, ","); sx[i] = xy[1] + 0; sy[i] = xy[2] + 0 }
      look_hex(clear); cr = look_r; cg = look_g; cb = look_b
      bad = 0
    }
    {
      at = NR - 1; x = at % width; y = int(at / width); near = 0
      look_sample(cr, cg, cb, x, y, width, height, 90); d = look_distance($1)
      if (y < top) {
        if (y == 0 && d <= 3) {
          if (bared < 5) print "capture_check: " x ",0 of the menu bar reads " shown() ", the background " wanted() > "/dev/stderr"
          bad = 1; ++bared
        }
        next
      }
      for (i = 1; i <= count; ++i) {
        if (x == sx[i] && y == sy[i] && d <= 3) { print "capture_check: nothing drawn at " x "," y " (" shown() ", the background " wanted() ")" > "/dev/stderr"; bad = 1 }
        dx = x - sx[i]; dy = y - sy[i]
        if (dx >= -3 && dx <= 3 && dy >= -3 && dy <= 3) near = 1
      }
      if (!near && d > 3) {
        if (reported < 5) print "capture_check: " x "," y " reads " shown() ", not the background " wanted() > "/dev/stderr"
        bad = 1; ++reported
      }
    }
    END {
      if (NR != width * height) { print "capture_check: " NR " pixels, not " width "x" height > "/dev/stderr"; exit 1 }
      if (reported > 5) print "capture_check: " reported " pixels away from the spots are not the background" > "/dev/stderr"
      exit bad
    }' || exit 1
echo "capture_check: $frame shows the drawing at $spots and the background elsewhere"
