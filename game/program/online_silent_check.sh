#!/bin/sh
# online_silent_check.sh PROGRAM ROOT SCRATCH: runs the game program with
# --online-settings naming a loopback server that accepts every connection
# and never answers (a python3 listener). Passes when the log-on limit ends
# the run with status 1 and its report (within --timeout 60, so the limit
# counts from the start) and the frames ran meanwhile: at least 600 of the
# limit's 45 s (30 a second), which a frame loop held by a page load would
# not reach. SCRATCH is emptied and holds the settings, home and outputs.
program=$1
root=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/documents" || exit 1
python3 -c '
import socket, sys, threading, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(16)
listener.settimeout(1.0)
with open(sys.argv[1] + ".part", "w") as f:
    f.write(str(listener.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".part", sys.argv[1])
held = []
def drain(connection):
    try:
        while connection.recv(4096):
            pass
    except OSError:
        pass
end = time.time() + 120
while time.time() < end:
    try:
        connection, _ = listener.accept()
    except socket.timeout:
        continue
    held.append(connection)
    threading.Thread(target=drain, args=(connection,), daemon=True).start()
' "$scratch/port" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
waited=0
while [ ! -f "$scratch/port" ]; do
  if [ "$waited" -ge 100 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "online_silent_check: the listener did not start" >&2
    exit 1
  fi
  sleep 0.1
  waited=$((waited + 1))
done
port=$(cat "$scratch/port")
printf 'services = 127.0.0.1:%s\nauth-host = 127.0.0.1\nlobby-host = 127.0.0.1\nlobby-port = %s\nca-bundle = %s\n' \
  "$port" "$port" /etc/ssl/certs/ca-certificates.crt >"$scratch/settings.txt"
XDG_DATA_HOME="$scratch/home" "$program" --headless --data-root "$root/" --timeout 60 \
  --online-settings "$scratch/settings.txt" -nl --no-render --documents "$scratch/documents" >"$scratch/program.txt" 2>&1
status=$?
cat "$scratch/program.txt"
if [ "$status" -ne 1 ]; then
  echo "online_silent_check: the program exited with $status, expected 1" >&2
  exit 1
fi
if ! grep -qF "pyrewell: the online log-on failed: player 0 was not online within 45 s" "$scratch/program.txt"; then
  echo "online_silent_check: no report of the log-on limit" >&2
  exit 1
fi
frames=$(sed -n 's/^pyrewell: \([0-9][0-9]*\) frames, .*/\1/p' "$scratch/program.txt")
if [ -z "$frames" ] || [ "$frames" -lt 600 ]; then
  echo "online_silent_check: ${frames:-no} frames ran during the log-on, expected at least 600" >&2
  exit 1
fi
exit 0
