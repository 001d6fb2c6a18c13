#!/bin/sh
# pixel_check.sh KWTOOL FOLDER PIXEL WIDTH CHECKS PROGRAM ARGS...: runs the
# program (which must be given --capture FOLDER), expects exit status 0,
# then reads single pixels of captured frames of the sample level drawn
# through its look (look_colour.awk: the grade's factor of each frame, the
# vignette at 0.8). PIXEL is the renderer's clear colour (the RGBA bytes as
# one little-endian hex word, as od -tx4 prints them), WIDTH the frames'
# width; the background at a pixel is what the look makes of PIXEL there in
# that frame. CHECKS is a list "FRAME:x,y+;x,y-..." of frames separated by
# spaces, each with pixels (columns from the left, rows from the top) that
# must be more than 3 away from the background in some channel (+: drawn)
# or within 3 of it in every channel (-: background).
kwtool=$1
folder=$2
pixel=$3
width=$4
checks=$5
shift 5
rm -rf "$folder"
. "$(dirname "$0")/check_run.sh"
lib=$(cat "$(dirname "$0")/look_colour.awk") || exit 1
run_checked pixel_check 3 "$@"
bad=0
for check in $checks; do
  number=${check%%:*}
  frame=$(printf '%s/frame-%05d.png' "$folder" "$number")
  if [ ! -f "$frame" ]; then
    echo "pixel_check: $frame was not written" >&2
    exit 1
  fi
  "$kwtool" image raw "$frame" "$folder/frame.raw" > /dev/null || exit 1
  od -An -v -tx4 "$folder/frame.raw" | tr -s ' \n' '\n\n' | grep -v '^$' |
    awk -v clear="$pixel" -v width="$width" -v spots="${check#*:}" -v frame="$number" "$lib"'
      BEGIN { count = split(spots, list, ";"); bad = 0 }
      { value[NR - 1] = $1 }
      END {
        if (NR % width != 0) { print "pixel_check: frame " frame ": " NR " pixels are no whole rows of " width > "/dev/stderr"; exit 1 }
        height = NR / width
        look_hex(clear); cr = look_r; cg = look_g; cb = look_b
        for (i = 1; i <= count; ++i) {
          want = substr(list[i], length(list[i]))
          split(substr(list[i], 1, length(list[i]) - 1), xy, ",")
          x = xy[1] + 0; y = xy[2] + 0; at = y * width + x
          if (x >= width || y >= height) { print "pixel_check: frame " frame ": " x "," y " lies outside the frame" > "/dev/stderr"; bad = 1; continue }
          look_sample(cr, cg, cb, x, y, width, height, frame + 0)
          d = look_distance(value[at])
          shown = sprintf("%d, %d, %d", look_r, look_g, look_b)
          wanted = sprintf("%.0f, %.0f, %.0f", look_er, look_eg, look_eb)
          if (want == "+" && d <= 3) { print "pixel_check: frame " frame ": nothing drawn at " x "," y " (" shown ", the background " wanted ")" > "/dev/stderr"; bad = 1 }
          if (want == "-" && d > 3) { print "pixel_check: frame " frame ": " x "," y " reads " shown ", not the background " wanted > "/dev/stderr"; bad = 1 }
        }
        exit bad
      }' || bad=1
done
if [ "$bad" -ne 0 ]; then exit 1; fi
echo "pixel_check: every pixel checked reads as expected"
