#!/bin/sh
# pixel_check.sh KWTOOL FOLDER PIXEL WIDTH CHECKS PROGRAM ARGS...: runs the
# program (which must be given --capture FOLDER), expects exit status 0,
# then reads single pixels of captured frames. PIXEL is the clear colour
# (the RGBA bytes as one little-endian hex word, as od -tx4 prints them),
# WIDTH the frames' width. CHECKS is a list "FRAME:x,y+;x,y-..." of frames
# separated by spaces, each with pixels (columns from the left, rows from
# the top) that must differ from PIXEL (+) or read PIXEL (-).
kwtool=$1
folder=$2
pixel=$3
width=$4
checks=$5
shift 5
rm -rf "$folder"
. "$(dirname "$0")/check_run.sh"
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
    awk -v clear="$pixel" -v width="$width" -v spots="${check#*:}" -v frame="$number" '
      BEGIN { count = split(spots, list, ";"); bad = 0 }
      { value[NR - 1] = $1 }
      END {
        for (i = 1; i <= count; ++i) {
          want = substr(list[i], length(list[i]))
          split(substr(list[i], 1, length(list[i]) - 1), xy, ",")
          at = (xy[2] + 0) * width + (xy[1] + 0)
          if (want == "+" && value[at] == clear) { print "pixel_check: frame " frame ": nothing drawn at " xy[1] "," xy[2] > "/dev/stderr"; bad = 1 }
          if (want == "-" && value[at] != clear) { print "pixel_check: frame " frame ": " xy[1] "," xy[2] " reads " value[at] ", not " clear > "/dev/stderr"; bad = 1 }
        }
        exit bad
      }' || bad=1
done
if [ "$bad" -ne 0 ]; then exit 1; fi
echo "pixel_check: every pixel checked reads as expected"
