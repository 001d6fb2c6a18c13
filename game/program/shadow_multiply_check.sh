#!/bin/sh
# shadow_multiply_check.sh KWTOOL FOLDER ROOT FACTOR SHADED PLAIN UNLIT
# UNLIT_PLAIN PROGRAM ARGS...: runs the program four times on copies of the
# data root ROOT, each with one of the four level files as
# levels/test/test.kwz, adding --data-root and --capture FOLDER/NAME, and
# compares the last frame each run captured (the runs must give the same
# frame numbers). SHADED is a level whose shadow light casts shadows and
# PLAIN the same level without a shadow plane: every pixel where they
# differ (at least 100) must be PLAIN's times FACTOR, within 1 in each
# colour channel (the projected shadow multiplies what lies under it).
# UNLIT and UNLIT_PLAIN are the same two with the light's shadows off: their
# frames must be equal (the projected shadow leaves the ground as it is).
kwtool=$1
folder=$2
root=$3
factor=$4
shift 4
levels="shaded=$1 plain=$2 unlit=$3 unlit_plain=$4"
shift 4
rm -rf "$folder"
. "$(dirname "$0")/check_run.sh"
run_on_levels shadow_multiply_check "$kwtool" "$folder" "$root" "$levels" "$@"
# Prints the count of pixels where A and B differ and, of those, the count
# where A is not B times FACTOR (within 1 in each channel).
compare() {
  paste "$folder/$1.bytes" "$folder/$2.bytes" | awk -v f="$factor" '
    { i = (NR - 1) % 4; a[i] = $1; b[i] = $2 }
    i == 3 {
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3]) {
        differ++
        for (c = 0; c < 3; c++) {
          want = int(b[c] * f + 0.5)
          if (a[c] - want > 1 || want - a[c] > 1) { off++; break }
        }
      }
    }
    END { printf "%d %d\n", differ, off }'
}
set -- $(compare shaded plain)
echo "shadow_multiply_check: $1 pixels in the shadow, $2 of them not darkened by $factor"
if [ "$1" -lt 100 ] || [ "$2" -ne 0 ]; then
  echo "shadow_multiply_check: the shadow does not multiply what lies under it" >&2
  exit 1
fi
set -- $(compare unlit unlit_plain)
echo "shadow_multiply_check: $1 pixels differ with the light's shadows off"
if [ "$1" -ne 0 ]; then
  echo "shadow_multiply_check: a light without shadows changes the frame under the projected shadow" >&2
  exit 1
fi
exit 0
