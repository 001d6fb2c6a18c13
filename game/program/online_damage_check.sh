#!/bin/sh
# online_damage_check.sh FILE STATUS TEXT ROOT SCRATCH PROGRAM ARGS...:
# copies the data root ROOT into SCRATCH, cuts the online file FILE (a path
# below online/) to half its length, runs the program (with --online among
# ARGS) on the copy with a home of its own and passes when it exits with
# STATUS (not the watchdog's 124), its output holds TEXT (the report
# naming what was refused) and a summary line.
file=$1
expected=$2
text=$3
root=$4
scratch=$5
shift 5
rm -rf "$scratch"
mkdir -p "$scratch/data" || exit 1
cp -R "$root"/. "$scratch/data/" || exit 1
target="$scratch/data/online/$file"
size=$(wc -c <"$target") || exit 1
head -c $((size / 2)) "$target" >"$target.cut" && mv "$target.cut" "$target" || exit 1
output=$(XDG_DATA_HOME="$scratch/home" "$@" --data-root "$scratch/data/" --documents "$scratch/documents" 2>&1)
status=$?
printf '%s\n' "$output"
rm -rf "$scratch"
if [ "$status" -ne "$expected" ]; then
  echo "online_damage_check: exit status $status, expected $expected" >&2
  exit 1
fi
for want in "$text" ", exit code $expected"; do
  if ! printf '%s\n' "$output" | grep -qF -- "$want"; then
    echo "online_damage_check: the output does not hold \"$want\"" >&2
    exit 1
  fi
done
exit 0
