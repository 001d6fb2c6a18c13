#!/bin/sh
# sound_data_check.sh KWTOOL DATA SCRATCH PROGRAM ARGS...: copies the data
# root DATA to SCRATCH with global sound data whose _channelCount is 0 (what
# one damaged data section gives), runs the program on it with
# --data-root SCRATCH/ --audio-out SCRATCH/out.wav and ARGS (which must ask
# for 30 frames), and expects: exit status 0, the 30 frames run, one report
# of the setting, the sound off, and a valid WAV of no frames.
kwtool=$1
data=$2
scratch=$3
shift 3
rm -rf "$scratch"
mkdir -p "$scratch" || exit 1
cp -R "$data/." "$scratch/" || exit 1
cat > "$scratch/globalsounddata.kwx" <<'KWX'
<kwx>
	<object refname="globalSoundData" type="CSoundSystemDataConfig" root="true">
		<var name="_channelCount" value="0"/>
	</object>
</kwx>
KWX
"$kwtool" convert "$scratch/globalsounddata.kwx" "$scratch/sounds/globalsounddata.kwz" >/dev/null || exit 1
. "$(dirname "$0")/check_run.sh"
run_checked sound_data_check 3 "$@" --data-root "$scratch/" --audio-out "$scratch/out.wav"
failed=0
# (the report handler's alert repeats a report: its lines are not counted)
reports=$(printf '%s\n' "$output" | grep -v '^ALERT' | grep -c "_channelCount is 0")
if [ "$reports" -ne 1 ]; then
  echo "sound_data_check: the refused setting was reported $reports times, not once" >&2
  failed=1
fi
if ! printf '%s\n' "$output" | grep -q "pyrewell: 30 frames, .*sound off,"; then
  echo "sound_data_check: the run did not go through its 30 frames with the sound off" >&2
  failed=1
fi
bytes=$(wc -c < "$scratch/out.wav" 2>/dev/null || echo 0)
if [ "$bytes" -ne 44 ]; then
  echo "sound_data_check: out.wav holds $bytes bytes, not the 44 of a WAV of no frames" >&2
  failed=1
fi
exit $failed
