#!/bin/sh
# memory_growth_check.sh [--one-at-a-time] LIMIT_KIB SHORT LONG PROGRAM ARGS...:
# runs the program with ARGS and --frames SHORT, and with --frames LONG, and
# passes when both end with status 0 and the peak resident memory of the
# long run exceeds the short one's by at most LIMIT_KIB: a frame loop that
# keeps something per frame grows by its size times LONG - SHORT. Under
# AddressSanitizer freed blocks are given back at once (no quarantine), so
# that only live memory counts. The two runs go side by side, so that both
# see the same load, each with a data folder of its own; --one-at-a-time
# runs them in turn, for a program that takes every processor.
serial=
if [ "$1" = --one-at-a-time ]; then
  serial=1
  shift
fi
limit=$1
short_frames=$2
long_frames=$3
shift 3
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"
export ASAN_OPTIONS
peak() {
  python3 -c '
import resource, subprocess, sys
status = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
' "$@"
}
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
measure() {
  (XDG_DATA_HOME=$out/$1-data; export XDG_DATA_HOME; shift; peak "$@") >"$out/$1"
}
if [ -n "$serial" ]; then
  measure short "$@" --frames "$short_frames"
  measure long "$@" --frames "$long_frames"
else
  measure short "$@" --frames "$short_frames" &
  measure long "$@" --frames "$long_frames" &
  wait
fi
set -- $(cat "$out/short") $(cat "$out/long")
if [ $# -ne 4 ]; then
  echo "memory_growth_check: a run could not be measured" >&2
  exit 1
fi
echo "memory_growth_check: peak resident memory $2 KiB after $short_frames frames, $4 KiB after $long_frames"
if [ "$1" -ne 0 ] || [ "$3" -ne 0 ]; then
  echo "memory_growth_check: exit status $1 and $3, expected 0" >&2
  exit 1
fi
if [ $(($4 - $2)) -gt "$limit" ]; then
  echo "memory_growth_check: the long run took $(($4 - $2)) KiB more, at most $limit allowed" >&2
  exit 1
fi
exit 0
