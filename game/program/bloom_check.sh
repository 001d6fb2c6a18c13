#!/bin/sh
# bloom_check.sh KWTOOL FOLDER ROOT BLOOM NO_BLOOM PROGRAM ARGS...: runs
# the program twice on a copy of the data root ROOT, with the level file
# BLOOM (its bloom scale 1) and then NO_BLOOM (the same level, its bloom
# scale 0) as levels/test/test.kwz, adding --data-root and --capture
# FOLDER/NAME, and compares the last frame of each run: the bloom must
# change at least 100 pixels, only ever adding light, and mostly around
# what is bright: of the pixels it changes, at least half lie within 4
# pixels (along a row or a column) of one whose brightest channel reads 192
# or more without the bloom.
kwtool=$1
folder=$2
root=$3
shift 3
levels="bloom=$1 no_bloom=$2"
shift 2
rm -rf "$folder"
. "$(dirname "$0")/check_run.sh"
run_on_levels bloom_check "$kwtool" "$folder" "$root" "$levels" "$@"
set -- $(paste "$folder/bloom.bytes" "$folder/no_bloom.bytes" | awk -v w="$width" '
  { i = (NR - 1) % 4; a[i] = $1; b[i] = $2 }
  i == 3 {
    p = int((NR - 1) / 4)
    m = b[0]; if (b[1] > m) m = b[1]; if (b[2] > m) m = b[2]
    if (m >= 192) bright[p] = 1
    if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) {
      changed[++n] = p
      if (a[0] < b[0] || a[1] < b[1] || a[2] < b[2]) darker++
    }
  }
  END {
    for (k = 1; k <= n; k++) {
      p = changed[k]; x = p % w
      for (d = -4; d <= 4; d++) {
        if ((x + d >= 0 && x + d < w && (p + d) in bright) || ((p + d * w) in bright)) { near++; break }
      }
    }
    printf "%d %d %d\n", n, darker, near
  }')
echo "bloom_check: the bloom changes $1 pixels, $2 of them darker, $3 near bright ones"
if [ "$1" -lt 100 ] || [ "$2" -ne 0 ] || [ $(($3 * 2)) -lt "$1" ]; then
  echo "bloom_check: the bloom does not add light around what is bright" >&2
  exit 1
fi
exit 0
