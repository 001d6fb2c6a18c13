#!/bin/sh
# ui_tap_check.sh KWTOOL FOLDER X Y WIDTH HEIGHT SCREEN_W SCREEN_H RGB PROGRAM ARGS...:
# a widget whose box is X, Y, WIDTH, HEIGHT in the UI's screen space (y up
# from the bottom of a SCREEN_W x SCREEN_H screen, the window's size) is
# tapped where it is drawn. The box's centre in window pixels (y down from
# the top) is worked out here; frame 45 of a run (before the tap in frames
# 50-52) must show the widget's colour RGB ("r,g,b", give or take 3) there,
# the run must click it once, and a second run tapping the vertically
# mirrored point (the centre's height counted from the bottom) clicks
# nothing. The program must be given no --capture nor --input: the check
# adds both.
kwtool=$1
folder=$2
bx=$3
by=$4
bw=$5
bh=$6
sw=$7
sh=$8
rgb=$9
shift 9
rm -rf "$folder"
mkdir -p "$folder" || exit 1
cx=$(awk -v x="$bx" -v w="$bw" 'BEGIN { printf "%d", x + w / 2 }')
cy=$(awk -v y="$by" -v h="$bh" -v s="$sh" 'BEGIN { printf "%d", s - (y + h / 2) }')
my=$((sh - cy))
printf '50 began 1 %s %s\n52 ended 1 %s %s\n' "$cx" "$cy" "$cx" "$cy" > "$folder/centre.txt"
printf '50 began 1 %s %s\n52 ended 1 %s %s\n' "$cx" "$my" "$cx" "$my" > "$folder/mirror.txt"
here=$(dirname "$0")
KW_EXPECT_TEXT="clicks 1," "$here/colour_check.sh" "$kwtool" "$folder/centre" 45 "$sw" "$cx,$cy=$rgb" \
  "$@" --input "$folder/centre.txt" --capture "$folder/centre" --capture-every 45 || {
  echo "ui_tap_check: the tap at the drawn centre ($cx, $cy) did not click it" >&2
  exit 1
}
. "$here/check_run.sh"
run_checked ui_tap_check 1 "$@" --input "$folder/mirror.txt"
case "$output" in
  *"clicks 0,"*) ;;
  *) echo "ui_tap_check: the tap at the mirrored point ($cx, $my) clicked" >&2; exit 1 ;;
esac
