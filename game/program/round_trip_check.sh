#!/bin/sh
# round_trip_check.sh KWTOOL FOLDER FILE.kwz...: converts each packed file
# to KWX text and that text back to a packed file with kwtool convert, and
# expects both conversions to succeed and the packed file that came back
# to hold the same objects as the first (kwtool dump of the two gives the
# same text).
kwtool=$1
folder=$2
shift 2
rm -rf "$folder"
mkdir -p "$folder" || exit 1
bad=0
for file in "$@"; do
  name=$(basename "$file" .kwz)
  if ! "$kwtool" convert "$file" "$folder/$name.kwx" > "$folder/$name.out" 2>&1; then
    cat "$folder/$name.out" >&2
    echo "round_trip_check: $file could not be converted to KWX" >&2
    bad=1
    continue
  fi
  if ! "$kwtool" convert "$folder/$name.kwx" "$folder/$name.kwz" > "$folder/$name.out" 2>&1; then
    cat "$folder/$name.out" >&2
    echo "round_trip_check: $folder/$name.kwx could not be converted back" >&2
    bad=1
    continue
  fi
  "$kwtool" dump "$file" > "$folder/$name.before" 2>&1 || { echo "round_trip_check: $file could not be dumped" >&2; bad=1; continue; }
  "$kwtool" dump "$folder/$name.kwz" > "$folder/$name.after" 2>&1 || { echo "round_trip_check: the converted $name could not be dumped" >&2; bad=1; continue; }
  if ! cmp -s "$folder/$name.before" "$folder/$name.after"; then
    diff "$folder/$name.before" "$folder/$name.after" | head -n 20 >&2
    echo "round_trip_check: $name does not come back with the same objects" >&2
    bad=1
    continue
  fi
  echo "round_trip_check: $name: $(grep -c '<object ' "$folder/$name.before") objects came back the same"
done
exit $bad
