#!/bin/sh
# online_long_home_check.sh PROGRAM ROOT SCRATCH: runs the sample level
# --online with a home folder whose path is 300 characters long (the XDG
# variables unset, so the documents, caches and databases lie below it).
# Passes when the run has the content's two files and the cloud push and
# pull, as with a short home, and every file the run left below the home
# folder is its owner's alone (mode 0600). The game's save goes through the
# engine's paths of 256 characters: it is written (status 0) or, when its
# host path is longer, refused with its report and status 1.
program=$1
root=$2
scratch=$3
rm -rf "$scratch"
home="$scratch"
while [ ${#home} -lt 280 ]; do home="$home/$(printf '%0100d' 0 | tr 0 h)"; done
home=$(printf '%s' "$home" | cut -c1-299)x
mkdir -p "$home" || exit 1
echo "online_long_home_check: a home folder of ${#home} characters"
output=$(cd "$scratch" && env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_DOCUMENTS_DIR HOME="$home" \
  "$program" --headless --data-root "$root/" --timeout 90 --online -l levels:/test/test.kwz -r --no-render 2>&1)
status=$?
printf '%s\n' "$output" | tail -n 5
shared=$(find "$home" -type f ! -perm 600)
rm -rf "$scratch"
if [ -n "$shared" ]; then
  echo "online_long_home_check: files others may read:" >&2
  printf '%s\n' "$shared" >&2
  exit 1
fi
refused="pyrewell: the game's save could not be kept: its path is too long"
if printf '%s\n' "$output" | grep -qF "$refused"; then
  saved=", save 0 written "
  expected_status=1
else
  saved=", save 1 written "
  expected_status=0
fi
if [ "$status" -ne "$expected_status" ]; then
  echo "online_long_home_check: exit status $status, expected $expected_status" >&2
  exit 1
fi
for expected in " 2 files, cloud 1 pushed 1 pulled," "$saved" "online status 3 user "; do
  if ! printf '%s\n' "$output" | grep -qF -- "$expected"; then
    echo "online_long_home_check: the output does not hold \"$expected\"" >&2
    exit 1
  fi
done
faults="no cache path|cannot be written|cannot be opened"
if printf '%s\n' "$output" | grep -qE "$faults"; then
  echo "online_long_home_check: the run reported a fault" >&2
  printf '%s\n' "$output" | grep -E "$faults" >&2
  exit 1
fi
exit 0
