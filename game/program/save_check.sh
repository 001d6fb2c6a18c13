#!/bin/sh
# save_check.sh SCRATCH PROGRAM ARGS...: runs the program three times on one
# documents folder (SCRATCH/documents, emptied first), adding --documents:
# the first run finds no save and writes one (", save 1 written 0 read",
# "save runs 1"); the second reads it and writes the next, the first save
# becoming the backup (", save 1 written 1 read", "save runs 2", the save
# holding the count 2 and the backup the count 1); then, with the save cut
# short, the third reports the damaged save and reads its backup instead
# (", save 1 written 1 read", "save runs 2"). Each run exits 0.
scratch=$1
shift
rm -rf "$scratch"
mkdir -p "$scratch" || exit 1
save="$scratch/documents/save/progress.kwx"
backup="$scratch/documents/save/progress-backup.kwx"
fail() {
  echo "save_check: $*" >&2
  exit 1
}
for run in 1 2 3; do
  if [ "$run" -eq 3 ]; then
    head -c 40 "$save" >"$save.cut" && mv "$save.cut" "$save" || fail "the save could not be cut short"
  fi
  output=$("$@" --documents "$scratch/documents" 2>&1)
  status=$?
  printf '%s\n' "$output"
  [ "$status" -eq 0 ] || fail "run $run exited with $status"
  case $run in
    1) expected="save runs 1"; summary=", save 1 written 0 read, exit code 0" ;;
    2) expected="save runs 2"; summary=", save 1 written 1 read, exit code 0" ;;
    3) expected="save runs 2"; summary=", save 1 written 1 read, exit code 0" ;;
  esac
  printf '%s\n' "$output" | grep -qF -- "$expected" || fail "run $run does not say \"$expected\""
  printf '%s\n' "$output" | tail -n 1 | grep -qF -- "$summary" || fail "run $run does not end with \"$summary\""
  case $run in
    1) [ -f "$save" ] && [ ! -e "$backup" ] || fail "the first run did not leave a save without a backup" ;;
    2)
      grep -qF 'value="2"' "$save" || fail "the second save does not hold the count 2"
      grep -qF 'value="1"' "$backup" || fail "the backup does not hold the count 1" ;;
    3)
      printf '%s\n' "$output" | grep -qF "does not load; its backup" || fail "the damaged save was not reported"
      grep -qF 'value="2"' "$save" || fail "the third save does not hold the count 2" ;;
  esac
done
exit 0
