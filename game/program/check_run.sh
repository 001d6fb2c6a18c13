# check_run.sh: sourced by the program's checks.
#
# run_checked NAME LINES PROGRAM ARGS...: runs the program, prints the last
# LINES lines of its output (stdout and stderr) and ends the check with a
# report when the program's exit status is not 0; the output stays in
# $output for the check's own reading.
run_checked() {
  checker=$1
  lines=$2
  shift 2
  output=$("$@" 2>&1)
  status=$?
  printf '%s\n' "$output" | tail -n "$lines"
  if [ "$status" -ne 0 ]; then
    echo "$checker: the program ended with status $status" >&2
    exit 1
  fi
}

# run_on_levels NAME KWTOOL FOLDER ROOT LEVELS PROGRAM ARGS...: copies the
# data root ROOT to FOLDER/data and runs the program once for each entry
# "LABEL=FILE" of LEVELS (separated by spaces) with FILE as
# levels/test/test.kwz, adding --data-root and --capture FOLDER/LABEL; the
# last frame each run captured goes to FOLDER/LABEL.bytes (its RGBA bytes,
# one a line) and its width to $width. NAME prefixes the reports.
run_on_levels() {
  checker=$1
  tool=$2
  into=$3
  from=$4
  entries=$5
  shift 5
  mkdir -p "$into" || exit 1
  cp -R "$from"/. "$into/data"/ || exit 1
  width=
  for entry in $entries; do
    label=${entry%%=*}
    cp "${entry#*=}" "$into/data/levels/test/test.kwz" || exit 1
    run_checked "$checker" 1 "$@" --data-root "$into/data/" --capture "$into/$label"
    frame=$(ls "$into/$label" | tail -n 1)
    [ -n "$frame" ] || { echo "$checker: no frame of $label was written" >&2; exit 1; }
    width=$("$tool" image raw "$into/$label/$frame" "$into/$label.raw" | awk '{ print $1; exit }')
    od -An -v -tu1 "$into/$label.raw" | tr -s ' \n' '\n\n' | grep -v '^$' > "$into/$label.bytes"
  done
  rm -rf "$into/data"
  [ -n "$width" ] || { echo "$checker: the frames' width is not known" >&2; exit 1; }
}
