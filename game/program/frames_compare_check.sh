#!/bin/sh
# frames_compare_check.sh KWTOOL FOLDER WIDTH REGION PAIRS PROGRAM ARGS...:
# runs the program (which must be given --capture FOLDER), expects exit
# status 0, and compares captured frames of WIDTH columns inside REGION
# ("x0,y0,x1,y1", columns and rows from the top left, inclusive): PAIRS is a
# list separated by spaces of "A=B" (frames A and B hold the same pixels
# there) and "A!B" (they differ somewhere there).
kwtool=$1
folder=$2
width=$3
region=$4
pairs=$5
shift 5
rm -rf "$folder"
. "$(dirname "$0")/check_run.sh"
run_checked frames_compare_check 1 "$@"
words() {
  file=$(printf '%s/frame-%05d.png' "$folder" "$1")
  if [ ! -f "$file" ]; then
    echo "frames_compare_check: $file was not written" >&2
    exit 1
  fi
  "$kwtool" image raw "$file" "$folder/$1.raw" > /dev/null || exit 1
  od -An -v -tx4 "$folder/$1.raw" | tr -s ' \n' '\n\n' | grep -v '^$' > "$folder/$1.words"
}
bad=0
for pair in $pairs; do
  case "$pair" in
    *=*) a=${pair%%=*}; b=${pair#*=}; same=1 ;;
    *!*) a=${pair%%!*}; b=${pair#*!}; same=0 ;;
    *) echo "frames_compare_check: \"$pair\" is no pair" >&2; exit 1 ;;
  esac
  words "$a"
  words "$b"
  differ=$(paste "$folder/$a.words" "$folder/$b.words" | awk -v width="$width" -v region="$region" '
    BEGIN { split(region, r, ",") }
    { at = NR - 1; x = at % width; y = int(at / width)
      if (x >= r[1] && x <= r[3] && y >= r[2] && y <= r[4] && $1 != $2) n++ }
    END { print n + 0 }')
  if [ "$same" -eq 1 ] && [ "$differ" -ne 0 ]; then
    echo "frames_compare_check: frames $a and $b differ in $differ pixels of $region" >&2
    bad=1
  elif [ "$same" -eq 0 ] && [ "$differ" -eq 0 ]; then
    echo "frames_compare_check: frames $a and $b are the same in $region" >&2
    bad=1
  fi
done
if [ "$bad" -ne 0 ]; then exit 1; fi
echo "frames_compare_check: $pairs hold in $region"
