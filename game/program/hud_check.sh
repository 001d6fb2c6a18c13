#!/bin/sh
# hud_check.sh KWTOOL FOLDER PROGRAM ARGS...: runs the program with its hud
# on a 512 x 384 window (it must be given --capture FOLDER), expects exit
# status 0, "90 frames drawn", no memory pool left with blocks at shut-down
# ("still allocated") and FOLDER/frame-00090.png, and reads the frame
# (columns from the left, rows from the top):
# - the hud's red sprite over (2, 34) to (12, 44): its inner pixels, columns
#   3 to 10 and rows 35 to 42, read exactly 255, 0, 0, 255;
# - the white text "Hi" at (110, 2) in the built-in font, right of the debug
#   menu bar: at least 20 pixels of its box (columns 110 to 133, rows 2 to
#   18) are white (each channel at least 200);
# - the green debug line from the world's origin up to (0, 0, 2.5), seen by
#   the level's camera on the centre column from about row 121 to row 204:
#   on every row from 128 to 196 a pixel of columns 254 to 258 is green
#   over the clear colour (green at least 160, red at most 60; the line is
#   drawn in the scene, so under the level's look, which leaves green as it
#   is and only warms red);
# - the clear colour (51, 102, 153) at (300, 60), away from them all (and
#   from the debug console's lines at the bottom), as the sample level's
#   look shows it in frame 90 (look_colour.awk: the warm grade, the
#   vignette), give or take 3; the run must be of the sample level without
#   its clouds.
kwtool=$1
folder=$2
shift 2
rm -rf "$folder"
. "$(dirname "$0")/check_run.sh"
run_checked hud_check 3 "$@"
case "$output" in
  *"still allocated"*)
    printf '%s\n' "$output" | grep "still allocated" >&2
    echo "hud_check: memory was left allocated at shut-down" >&2
    exit 1 ;;
esac
case "$output" in
  *"90 frames drawn"*) ;;
  *) echo "hud_check: the summary does not say 90 frames drawn" >&2; exit 1 ;;
esac
frame="$folder/frame-00090.png"
if [ ! -f "$frame" ]; then
  echo "hud_check: $frame was not written" >&2
  exit 1
fi
"$kwtool" image raw "$frame" "$folder/frame.raw" || exit 1
lib=$(cat "$(dirname "$0")/look_colour.awk") || exit 1
od -An -v -tu1 "$folder/frame.raw" | tr -s ' \n' '\n\n' | grep -v '^$' | awk "$lib"'
  { b[NR - 1] = $1 }
  function at(x, y, c) { return b[(y * 512 + x) * 4 + c] }
  END {
    if (NR != 512 * 384 * 4) { print "hud_check: the frame is not 512 x 384" > "/dev/stderr"; exit 1 }
    bad = 0
    for (y = 35; y <= 42; y++) for (x = 3; x <= 10; x++) {
      if (at(x, y, 0) != 255 || at(x, y, 1) != 0 || at(x, y, 2) != 0 || at(x, y, 3) != 255) {
        printf "hud_check: sprite pixel %d,%d reads %d %d %d %d\n", x, y, at(x, y, 0), at(x, y, 1), at(x, y, 2), at(x, y, 3) > "/dev/stderr"
        bad = 1
      }
    }
    white = 0
    for (y = 2; y <= 18; y++) for (x = 110; x <= 133; x++) {
      if (at(x, y, 0) >= 200 && at(x, y, 1) >= 200 && at(x, y, 2) >= 200) white++
    }
    if (white < 20) { printf "hud_check: %d white text pixels\n", white > "/dev/stderr"; bad = 1 }
    for (y = 128; y <= 196; y++) {
      found = 0
      for (x = 254; x <= 258; x++) if (at(x, y, 1) >= 160 && at(x, y, 0) <= 60) found = 1
      if (!found) { printf "hud_check: no line pixel on row %d\n", y > "/dev/stderr"; bad = 1 }
    }
    look_sample(51, 102, 153, 300, 60, 512, 384, 90)
    if ((d = look_off(at(300, 60, 0), at(300, 60, 1), at(300, 60, 2))) > 3) {
      printf "hud_check: 300,60 reads %d %d %d, %.1f from the clear colour under the look (%.1f %.1f %.1f)\n", \
        at(300, 60, 0), at(300, 60, 1), at(300, 60, 2), d, look_er, look_eg, look_eb > "/dev/stderr"; bad = 1
    }
    exit bad
  }' || exit 1
echo "hud_check: the sprite, the text and the line are in the frame"
