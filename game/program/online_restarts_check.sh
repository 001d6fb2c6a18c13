#!/bin/sh
# online_restarts_check.sh MANIFEST SCRATCH PROGRAM ARGS...: runs the
# program three times on one documents folder and home (SCRATCH, emptied
# first), adding --documents and XDG_DATA_HOME: the first run downloads the
# sample's content (pending), the second activates it at its start and
# confirms it once it has read its files, and the third keeps it active
# (not rolled back): each run exits 0 and the third reports the content
# MANIFEST with its 2 files.
manifest=$1
scratch=$2
shift 2
rm -rf "$scratch"
mkdir -p "$scratch" || exit 1
for run in 1 2 3; do
  output=$(XDG_DATA_HOME="$scratch/home" "$@" --documents "$scratch/documents" 2>&1)
  status=$?
  printf '%s\n' "$output"
  if [ "$status" -ne 0 ]; then
    echo "online_restarts_check: run $run exited with $status" >&2
    exit 1
  fi
  case $run in
    1) expected="online content update pending: $manifest" ;;
    *) expected="online content confirmed: $manifest" ;;
  esac
  if ! printf '%s\n' "$output" | grep -qF -- "$expected"; then
    echo "online_restarts_check: run $run does not say \"$expected\"" >&2
    exit 1
  fi
done
if ! printf '%s\n' "$output" | grep -qF -- ", content $manifest 2 files,"; then
  echo "online_restarts_check: the third run does not keep the content" >&2
  exit 1
fi
exit 0
