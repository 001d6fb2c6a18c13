#!/bin/sh
# run_on_data.sh CODE TEXT ROOT EDITS PROGRAM ARGS...: copies the data root
# ROOT into a scratch folder, applies EDITS there, runs the program with
# every "@ROOT@" of its arguments replaced by the scratch folder (with a
# trailing slash) and passes when it exits with CODE and (unless TEXT is
# empty) its output holds TEXT. EDITS is a list separated by ';' of
# "rm:PATH" (removes PATH) and "cp:FILE=PATH" (FILE replaces PATH); paths
# are relative to the root; an empty list changes nothing.
expected=$1
text=$2
root=$3
edits=$4
shift 4
# The program reads its files by lower-case names: the folder's name has
# no capitals.
scratch=/tmp/pyrewell_data_$$
rm -rf "$scratch"
mkdir "$scratch" || exit 1
trap 'rm -rf "$scratch"' EXIT
cp -R "$root"/. "$scratch"/ || exit 1
old_ifs=$IFS
IFS=';'
for edit in $edits; do
  case "$edit" in
    rm:*) rm -rf "$scratch/${edit#rm:}" ;;
    cp:*=*)
      spec=${edit#cp:}
      mkdir -p "$(dirname "$scratch/${spec#*=}")"
      cp "${spec%%=*}" "$scratch/${spec#*=}" || exit 1
      ;;
    "") ;;
    *) echo "run_on_data: unknown edit \"$edit\"" >&2; exit 1 ;;
  esac
done
IFS=$old_ifs
program=$1
shift
# The arguments with the root put in, rebuilt in place.
count=$#
i=0
while [ "$i" -lt "$count" ]; do
  argument=$1
  shift
  case "$argument" in
    *@ROOT@*) argument=$(printf '%s' "$argument" | sed "s|@ROOT@|$scratch/|g") ;;
  esac
  set -- "$@" "$argument"
  i=$((i + 1))
done
output=$("$program" "$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne "$expected" ]; then
  echo "run_on_data: exit status $status, expected $expected" >&2
  exit 1
fi
if [ -n "$text" ] && ! printf '%s\n' "$output" | grep -qF -- "$text"; then
  echo "run_on_data: the output does not hold \"$text\"" >&2
  exit 1
fi
exit 0
