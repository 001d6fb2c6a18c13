#!/bin/sh
# save_check.sh SCRATCH PROGRAM ARGS...: runs the program three times on one
# documents folder (SCRATCH/documents, emptied first), adding --documents:
# the first run finds no save and writes one (", save 1 written 0 read",
# "save runs 1"); the second reads it and writes the next, the first save
# becoming the backup (", save 1 written 1 read", "save runs 2", the save
# holding the count 2 and the backup the count 1); then, with the save cut
# short, the third reports the damaged save, keeps it aside as
# progress-damaged-1.kwx and reads its backup instead (", save 1 written 1
# read", "save runs 2"). The fourth finds another program's KWX in the
# save's place and the fifth a save whose count is no number: each is
# reported and neither it nor the backup is written over (", save 0 written
# 1 read"). The sixth reads the largest count and keeps it ("save runs
# 2147483647"). The seventh, with the backup's count set to 7, finds a
# save it cannot read (mode 000, run without the capabilities that let root
# read through it; skipped where setpriv cannot drop them): the save is
# kept aside as progress-damaged-2.kwx with its bytes and the backup read
# ("save runs 8"). Each run exits 0.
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
kept="$scratch/documents/save/progress-damaged-1.kwx"
count() {
  sed "s/value=\"$1\"/value=\"$2\"/" "$save" >"$save.new" && mv "$save.new" "$save" || fail "the save could not be edited"
}
# Runs the program without the capabilities that read and write through
# a file's mode, where setpriv can drop them.
unprivileged=
probe="$scratch/probe"
echo probe > "$probe" && chmod 000 "$probe"
if command -v setpriv > /dev/null 2>&1 &&
   ! setpriv --bounding-set -dac_override,-dac_read_search cat "$probe" > /dev/null 2>&1 &&
   setpriv --bounding-set -dac_override,-dac_read_search true 2> /dev/null; then
  unprivileged="setpriv --bounding-set -dac_override,-dac_read_search"
fi
rm -f "$probe"
for run in 1 2 3 4 5 6 7; do
  if [ "$run" -eq 7 ] && [ -z "$unprivileged" ]; then
    echo "save_check: the unreadable save is not checked (setpriv cannot drop the capabilities here)"
    break
  fi
  case $run in
    3)
      head -c 40 "$save" >"$save.cut" && mv "$save.cut" "$save" || fail "the save could not be cut short"
      cp "$save" "$scratch/cut" ;;
    4)
      cp "$save" "$scratch/ours"
      printf '<kwx>\n\t<object refname="tune" type="KeyValuePair" root="true">\n\t\t<var name="_key" value="runs"/>\n\t</object>\n</kwx>\n' >"$save"
      cp "$save" "$scratch/edited"
      cp "$backup" "$scratch/backup" ;;
    5)
      cp "$scratch/ours" "$save"
      count 2 abc
      cp "$save" "$scratch/edited" ;;
    6) count abc 2147483647 ;;
    7)
      sed 's/value="2147483647"/value="7"/' "$backup" > "$backup.new" && mv "$backup.new" "$backup" ||
        fail "the backup could not be edited"
      cp "$save" "$scratch/unreadable"
      chmod 000 "$save" ;;
  esac
  wrapper=
  [ "$run" -eq 7 ] && wrapper=$unprivileged
  output=$($wrapper "$@" --documents "$scratch/documents" 2>&1)
  status=$?
  printf '%s\n' "$output"
  [ "$status" -eq 0 ] || fail "run $run exited with $status"
  case $run in
    1) expected="save runs 1"; summary=", save 1 written 0 read, exit code 0" ;;
    2) expected="save runs 2"; summary=", save 1 written 1 read, exit code 0" ;;
    3) expected="save runs 2"; summary=", save 1 written 1 read, exit code 0" ;;
    4 | 5) expected="save runs 1"; summary=", save 0 written 1 read, exit code 0" ;;
    6) expected="save runs 2147483647"; summary=", save 1 written 1 read, exit code 0" ;;
    7) expected="save runs 8"; summary=", save 1 written 1 read, exit code 0" ;;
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
      grep -qF 'value="2"' "$save" || fail "the third save does not hold the count 2"
      cmp -s "$kept" "$scratch/cut" || fail "the damaged save was not kept aside with its bytes" ;;
    4 | 5)
      printf '%s\n' "$output" | grep -qF 'no readable "progress"' || fail "the unreadable count was not reported"
      cmp -s "$save" "$scratch/edited" || fail "the save without a readable count was written over"
      cmp -s "$backup" "$scratch/backup" || fail "the backup changed in a run that kept the save" ;;
    6) grep -qF 'value="2147483647"' "$save" || fail "the count did not stop at the largest int" ;;
    7)
      chmod 644 "$scratch/documents/save/progress-damaged-2.kwx" 2> /dev/null
      cmp -s "$scratch/documents/save/progress-damaged-2.kwx" "$scratch/unreadable" ||
        fail "the unreadable save was not kept aside with its bytes" ;;
  esac
done
exit 0
