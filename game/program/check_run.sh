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
