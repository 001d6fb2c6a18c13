#!/bin/sh
# palette_check.sh KWTOOL FOLDER WIDTH CHECKS PROGRAM ARGS...: runs the
# program (which must be given --capture FOLDER), expects exit status 0,
# then checks regions of captured frames WIDTH pixels wide. CHECKS is a list
# separated by spaces of
#   F:x0,y0,x1,y1=r,g,b;r,g,b...  frame F's pixels in the region (columns
#       and rows from the top left, inclusive) show those colours: at least
#       97 in 100 lie within 3 of one of them in every channel, and each
#       colour covers at least a tenth of the region;
#   F:x0,y0,x1,y1#r,g,b;r,g,b...  none of its pixels lies within 3 of any;
#   F:x0,y0,x1,y1!G               frames F and G differ somewhere there.
kwtool=$1
folder=$2
width=$3
checks=$4
shift 4
rm -rf "$folder"
. "$(dirname "$0")/check_run.sh"
run_checked palette_check 1 "$@"
bytes() {
  file=$(printf '%s/frame-%05d.png' "$folder" "$1")
  if [ ! -f "$file" ]; then
    echo "palette_check: $file was not written" >&2
    exit 1
  fi
  if [ ! -f "$folder/$1.bytes" ]; then
    "$kwtool" image raw "$file" "$folder/$1.raw" > /dev/null || exit 1
    od -An -v -tu1 "$folder/$1.raw" | tr -s ' \n' '\n\n' | grep -v '^$' > "$folder/$1.bytes"
  fi
}
bad=0
for check in $checks; do
  frame=${check%%:*}
  rest=${check#*:}
  case "$rest" in
    *=*) region=${rest%%=*}; kind=palette; arg=${rest#*=} ;;
    *#*) region=${rest%%#*}; kind=none; arg=${rest#*#} ;;
    *!*) region=${rest%%!*}; kind=differ; arg=${rest#*!} ;;
    *) echo "palette_check: \"$check\" is not a check" >&2; exit 1 ;;
  esac
  bytes "$frame"
  other=/dev/null
  if [ "$kind" = differ ]; then
    bytes "$arg"
    other="$folder/$arg.bytes"
  fi
  verdict=$(paste "$folder/$frame.bytes" "$other" | awk -v w="$width" -v region="$region" -v kind="$kind" -v arg="$arg" '
    BEGIN {
      split(region, r, ","); x0 = r[1]; y0 = r[2]; x1 = r[3]; y1 = r[4]
      n = 0
      if (kind != "differ") {
        n = split(arg, entries, ";")
        for (k = 1; k <= n; k++) { split(entries[k], c, ","); cr[k] = c[1]; cg[k] = c[2]; cb[k] = c[3] }
      }
    }
    { i = (NR - 1) % 4; a[i] = $1; b[i] = $2 }
    i == 3 {
      p = int((NR - 1) / 4); x = p % w; y = int(p / w)
      if (x < x0 || x > x1 || y < y0 || y > y1) next
      total++
      if (kind == "differ") { if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) differ++; next }
      for (k = 1; k <= n; k++) {
        if (a[0] - cr[k] <= 3 && cr[k] - a[0] <= 3 && a[1] - cg[k] <= 3 && cg[k] - a[1] <= 3 &&
            a[2] - cb[k] <= 3 && cb[k] - a[2] <= 3) { seen[k]++; matched++; break }
      }
    }
    END {
      if (total == 0) { print "the region holds no pixel"; exit }
      if (kind == "differ") { if (differ == 0) print "the frames hold the same pixels there"; else print "ok"; exit }
      if (kind == "none") { if (matched > 0) printf "%d pixels show the colours\n", matched; else print "ok"; exit }
      if (matched * 100 < total * 97) { printf "%d of %d pixels show the colours\n", matched, total; exit }
      for (k = 1; k <= n; k++) if (seen[k] * 10 < total) { printf "%s covers %d of %d pixels\n", entries[k], seen[k], total; exit }
      print "ok"
    }')
  if [ "$verdict" != ok ]; then
    echo "palette_check: frame $frame, $check: $verdict" >&2
    bad=1
  fi
done
[ "$bad" -eq 0 ] && echo "palette_check: every region holds its colours"
exit "$bad"
