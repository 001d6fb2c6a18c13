#!/bin/sh
# classes_check.sh KWTOOL SCRIPTS FOLDER PROGRAM ARGS...: runs the program
# with "--classes FOLDER/program.txt" (every class it registered by the end
# of its run), expects exit status 0, and expects "kwtool classes --scripts
# SCRIPTS" (the game's script libraries loaded, as the program loads them)
# to list every one of those classes with the same parent.
# Both lists in byte order.
LC_ALL=C
export LC_ALL
kwtool=$1
scripts=$2
folder=$3
shift 3
rm -rf "$folder"
mkdir -p "$folder" || exit 1
. "$(dirname "$0")/check_run.sh"
run_checked classes_check 1 "$@" --classes "$folder/program.txt"
if [ ! -s "$folder/program.txt" ]; then
  echo "classes_check: the program wrote no classes" >&2
  exit 1
fi
"$kwtool" classes --scripts "$scripts" > "$folder/kwtool.txt" || { echo "classes_check: kwtool classes failed" >&2; exit 1; }
sort "$folder/program.txt" > "$folder/program.sorted"
sort "$folder/kwtool.txt" > "$folder/kwtool.sorted"
missing=$(comm -23 "$folder/program.sorted" "$folder/kwtool.sorted")
if [ -n "$missing" ]; then
  printf '%s\n' "$missing" | head -n 40 >&2
  echo "classes_check: $(printf '%s\n' "$missing" | wc -l) classes of the program are not listed by kwtool classes" >&2
  exit 1
fi
echo "classes_check: kwtool classes lists all $(wc -l < "$folder/program.sorted") classes the program registered"
