#!/bin/sh
# online_cut_off_check.sh MODE TEXT SCRATCH PROGRAM ARGS...: runs the
# program (with --online among ARGS) cut off from what the log-on needs, in
# namespaces of its own (unshare): "loopback-down" without a working
# loopback interface, "read-only" with its home folder (XDG_DATA_HOME,
# where the documents lie) mounted read-only, "disk-full" with its home on
# a file system of 16 KiB. Passes when the run ends with status 1 (not the
# watchdog's 124), its output holds TEXT (the layer's report) and the
# program's report of the failed log-on, and its summary line. Exits 77
# (skipped) where namespaces cannot be made.
mode=$1
text=$2
scratch=$3
shift 3
rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/documents" || exit 1
if ! unshare -rm true 2>/dev/null || ! unshare -rn true 2>/dev/null; then
  echo "online_cut_off_check: namespaces cannot be made here; skipped"
  exit 77
fi
case $mode in
  loopback-down)
    output=$(XDG_DATA_HOME="$scratch/home" unshare -rn "$@" 2>&1) ;;
  read-only)
    output=$(XDG_DATA_HOME="$scratch/home" unshare -rm sh -c \
      'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"' "$scratch/home" "$@" 2>&1) ;;
  disk-full)
    output=$(XDG_DATA_HOME="$scratch/home" unshare -rm sh -c \
      'mount -t tmpfs -o size=16k tmpfs "$0" && exec "$@"' "$scratch/home" "$@" 2>&1) ;;
  *) echo "online_cut_off_check: unknown mode $mode" >&2; exit 1 ;;
esac
status=$?
printf '%s\n' "$output"
rm -rf "$scratch"
if [ "$status" -ne 1 ]; then
  echo "online_cut_off_check: exit status $status, expected 1" >&2
  exit 1
fi
for expected in "$text" "pyrewell: the online log-on failed: " ", exit code 1"; do
  if ! printf '%s\n' "$output" | grep -qF -- "$expected"; then
    echo "online_cut_off_check: the output does not hold \"$expected\"" >&2
    exit 1
  fi
done
exit 0
