#!/bin/sh
# online_services_check.sh SERVICES PROGRAM ROOT SCRATCH: starts the
# program's loopback online services as a process of their own (SERVICES,
# over the data root ROOT), runs the game program on the sample level with
# --online-settings naming them and passes when the program logs on
# (status 3), keeps its two values, pushes and pulls its save slot and
# exits 0, and the services' collector received the level's analytics
# event. SCRATCH is emptied and holds the settings, homes and outputs.
services=$1
program=$2
root=$3
scratch=$4
rm -rf "$scratch"
mkdir -p "$scratch" || exit 1
"$services" --data-root "$root" --settings "$scratch/settings.txt" >"$scratch/services.txt" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
waited=0
while [ ! -f "$scratch/settings.txt" ]; do
  if [ "$waited" -ge 300 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "online_services_check: the services did not start" >&2
    cat "$scratch/services.txt"
    exit 1
  fi
  sleep 0.1
  waited=$((waited + 1))
done
cat "$scratch/settings.txt"
XDG_DATA_HOME="$scratch/home" "$program" --headless --data-root "$root/" --timeout 60 \
  --online-settings "$scratch/settings.txt" -l levels:/test/test.kwz -r --no-render \
  --documents "$scratch/documents" >"$scratch/program.txt" 2>&1
status=$?
kill -TERM "$pid"
wait "$pid"
trap - EXIT
cat "$scratch/program.txt" "$scratch/services.txt"
if [ "$status" -ne 0 ]; then
  echo "online_services_check: the program exited with $status" >&2
  exit 1
fi
for text in "kv 2 set 2 read, online status 3 user " ", cloud 1 pushed 1 pulled," "online cloud pulled 33"; do
  if ! grep -qF -- "$text" "$scratch/program.txt"; then
    echo "online_services_check: the program's output does not hold \"$text\"" >&2
    exit 1
  fi
done
if grep -qF "online status 3 user 0," "$scratch/program.txt"; then
  echo "online_services_check: no user id" >&2
  exit 1
fi
if ! grep -qF 'online analytics received "Sample.LevelStarted"' "$scratch/services.txt"; then
  echo "online_services_check: the services' collector did not receive the level's event" >&2
  exit 1
fi
exit 0
