#!/bin/sh
# hud_compare_check.sh KWTOOL FOLDER FRAMES PROGRAM ARGS...: runs the
# program twice on a 512 x 384 window, with its hud and with --no-hud, each
# capturing into a folder of its own ("--capture" is added), and expects
# exit status 0 from both and, in each frame of FRAMES ("30 60 90"), the
# same pixels in both runs outside the hud's own: the sprite (columns 1 to
# 13, rows 33 to 45), the text "Hi" (columns 109 to 134, rows 1 to 19) and
# the debug line up from the world's origin (columns 248 to 264, rows 112
# to 212), each with a margin. The hud's own pixels must differ somewhere
# (the hud is drawn).
kwtool=$1
folder=$2
frames=$3
shift 3
rm -rf "$folder"
mkdir -p "$folder" || exit 1
. "$(dirname "$0")/check_run.sh"
run_checked hud_compare_check 1 "$@" --capture "$folder/hud"
run_checked hud_compare_check 1 "$@" --no-hud --capture "$folder/plain"
bad=0
for frame in $frames; do
  name=$(printf 'frame-%05d.png' "$frame")
  for run in hud plain; do
    if [ ! -f "$folder/$run/$name" ]; then
      echo "hud_compare_check: $run/$name was not written" >&2
      exit 1
    fi
    "$kwtool" image raw "$folder/$run/$name" "$folder/$run.raw" > /dev/null || exit 1
    od -An -v -tx4 "$folder/$run.raw" | tr -s ' \n' '\n\n' | grep -v '^$' > "$folder/$run.words"
  done
  paste "$folder/hud.words" "$folder/plain.words" | awk -v frame="$frame" '
    function hud(x, y) {
      return (x >= 1 && x <= 13 && y >= 33 && y <= 45) || (x >= 109 && x <= 134 && y >= 1 && y <= 19) || (x >= 248 && x <= 264 && y >= 112 && y <= 212)
    }
    {
      at = NR - 1; x = at % 512; y = int(at / 512)
      if ($1 == $2) next
      if (hud(x, y)) { inside++; next }
      if (outside < 5) printf "hud_compare_check: frame %d: %d,%d reads %s with the hud, %s without\n", frame, x, y, $1, $2 > "/dev/stderr"
      outside++
    }
    END {
      if (NR != 512 * 384) { print "hud_compare_check: the frames are not 512 x 384" > "/dev/stderr"; exit 1 }
      if (outside > 0) { printf "hud_compare_check: frame %d: %d pixels outside the hud differ\n", frame, outside > "/dev/stderr"; exit 1 }
      if (inside == 0) { printf "hud_compare_check: frame %d: the hud changed no pixel\n", frame > "/dev/stderr"; exit 1 }
    }' || bad=1
done
if [ "$bad" -ne 0 ]; then exit 1; fi
echo "hud_compare_check: frames $frames are the same with and without the hud outside its own pixels"
