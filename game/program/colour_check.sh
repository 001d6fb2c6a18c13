#!/bin/sh
# colour_check.sh KWTOOL FOLDER FRAME WIDTH CHECKS PROGRAM ARGS...: runs the
# program (which must be given --capture FOLDER), expects exit status 0,
# then reads pixels of the captured frame FRAME (of WIDTH columns). CHECKS
# is a list "x,y=r,g,b;..." of pixels (columns from the left, rows from the
# top) and the colour bytes each must show, give or take 3 in every channel.
# A spot written "x,y~r,g,b" names the colour before the sample level's
# look: it must show what the look makes of it at that pixel in frame FRAME
# (look_colour.awk: the grade's factor of that frame, the vignette at 0.8),
# give or take 3.
# With KW_EXPECT_TEXT set, the program's output must hold that text too.
kwtool=$1
folder=$2
number=$3
width=$4
checks=$5
shift 5
rm -rf "$folder"
. "$(dirname "$0")/check_run.sh"
run_checked colour_check 3 "$@"
# KW_EXPECT_TEXT in the environment: a text the program's output must hold.
if [ -n "${KW_EXPECT_TEXT:-}" ]; then
  case "$output" in
    *"$KW_EXPECT_TEXT"*) ;;
    *) echo "colour_check: the output does not say \"$KW_EXPECT_TEXT\"" >&2; exit 1 ;;
  esac
fi
frame=$(printf '%s/frame-%05d.png' "$folder" "$number")
if [ ! -f "$frame" ]; then
  echo "colour_check: $frame was not written" >&2
  exit 1
fi
"$kwtool" image raw "$frame" "$folder/frame.raw" > /dev/null || exit 1
lib=$(cat "$(dirname "$0")/look_colour.awk") || exit 1
od -An -v -tu1 "$folder/frame.raw" | tr -s ' \n' '\n\n' | grep -v '^$' |
  awk -v width="$width" -v spots="$checks" -v number="$number" "$lib"'
    { value[NR - 1] = $1 + 0 }
    END {
      height = int(NR / (width * 4)); count = split(spots, list, ";"); bad = 0
      for (i = 1; i <= count; ++i) {
        looked = index(list[i], "~") > 0
        split(list[i], parts, looked ? "~" : "="); split(parts[1], xy, ","); split(parts[2], want, ",")
        x = xy[1] + 0; y = xy[2] + 0
        if (x < 0 || x >= width || y < 0 || y >= height) {
          print "colour_check: " x "," y " lies outside the " width " x " height " frame" > "/dev/stderr"; bad = 1; continue
        }
        if (looked) {
          look_sample(want[1], want[2], want[3], x, y, width, height, number)
          want[1] = look_er; want[2] = look_eg; want[3] = look_eb
        }
        at = (y * width + x) * 4
        for (c = 0; c < 3; ++c) {
          got = value[at + c]; d = got - want[c + 1]
          if (d > 3 || d < -3) {
            printf "colour_check: %d,%d channel %d reads %d, not %.1f%s\n", x, y, c, got, want[c + 1],
                   looked ? " (the look of " parts[2] ")" : "" > "/dev/stderr"; bad = 1
          }
        }
      }
      exit bad
    }' || exit 1
echo "colour_check: every pixel checked shows its colour"
