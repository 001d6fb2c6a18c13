#!/bin/sh
# audio_check.sh KWTOOL WAV SECONDS CHECKS PROGRAM ARGS...: runs the program
# (which must be given --audio-out WAV), expects exit status 0 and a WAV of
# SECONDS (within a hundredth), then each check of CHECKS, separated by
# ";": "HZ FROM TO LEVEL" - the amplitude of the HZ sine from FROM to TO
# seconds is LEVEL within 0.005 in both channels.
kwtool=$1
wav=$2
seconds=$3
checks=$4
shift 4
rm -f "$wav"
. "$(dirname "$0")/check_run.sh"
run_checked audio_check 3 "$@"
if [ ! -f "$wav" ]; then
  echo "audio_check: $wav was not written" >&2
  exit 1
fi
# The length: 16-bit stereo frames after the 44-byte header.
bytes=$(wc -c < "$wav")
if ! awk -v b="$bytes" -v s="$seconds" 'BEGIN { d = (b - 44) / 4 / 48000 - s; exit !(d < 0.01 && d > -0.01) }'; then
  echo "audio_check: $wav holds $(( (bytes - 44) / 4 )) frames, not $seconds s at 48000 Hz" >&2
  exit 1
fi
failed=0
old_ifs=$IFS
IFS=';'
for check in $checks; do
  IFS=$old_ifs
  set -- $check
  measured=$("$kwtool" sound level "$wav" "$1" "$2" "$3") || exit 1
  echo "audio_check: $1 Hz from $2 s to $3 s: $measured (expected $4)"
  if ! printf '%s\n' "$measured" |
      awk -v want="$4" '{ for (i = 2; i <= NF; ++i) { d = $i - want; if (d > 0.005 || d < -0.005) bad = 1 } } END { exit bad }'; then
    echo "audio_check: the level of $1 Hz from $2 s to $3 s is not $4" >&2
    failed=1
  fi
  IFS=';'
done
IFS=$old_ifs
exit $failed
