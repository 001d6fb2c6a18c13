#!/bin/sh
# host_paths_check.sh ROOT PROGRAM ARGS...: copies the data root ROOT into
# "Data Root" of a scratch folder whose name has upper-case letters and
# spaces, and runs the program on it twice with a home folder "Home
# Folder" there (HOME; the XDG variables unset) and "Print Screen" in
# frame 2: once with --documents "My Documents", once without, when the
# screenshot goes to the XDG documents folder below the home folder. Each
# run must end with status 0 and the sample level's summary, and leave one
# screenshot where it belongs.
root=$1
shift
scratch=$(mktemp -d /tmp/Pyrewell_Host_XXXXXX) || exit 1
trap 'rm -rf "$scratch"' EXIT
base="$scratch/Host Paths"
mkdir -p "$base/Data Root" "$base/Home Folder" || exit 1
cp -R "$root"/. "$base/Data Root"/ || exit 1
run() {
  output=$(env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_DOCUMENTS_DIR HOME="$base/Home Folder" \
    "$@" --data-root "$base/Data Root/" --print-screen 2 2>&1)
  status=$?
  printf '%s\n' "$output" | tail -n 3
  if [ "$status" -ne 0 ]; then
    echo "host_paths_check: exit status $status, expected 0" >&2
    exit 1
  fi
  if ! printf '%s\n' "$output" | grep -qF '"test" (16 entities), 17 entities'; then
    echo "host_paths_check: the sample level did not run" >&2
    exit 1
  fi
}
shots() {
  find "$1" -maxdepth 1 -name 'Screenshot_*.png' -size +0 2>/dev/null | wc -l
}
run "$@" --documents "$base/My Documents"
if [ "$(shots "$base/My Documents")" -ne 1 ]; then
  echo "host_paths_check: no screenshot in \"$base/My Documents\"" >&2
  exit 1
fi
documents="$base/Home Folder/.local/share/kilnworks/Documents"
run "$@"
if [ "$(shots "$documents")" -ne 1 ]; then
  echo "host_paths_check: no screenshot in the XDG documents folder \"$documents\"" >&2
  find "$base" >&2
  exit 1
fi
exit 0
