#!/bin/sh
# expect_exit.sh CODE TEXT PROGRAM ARGS...: runs the program and passes when
# it exits with CODE and (unless TEXT is empty) its output holds TEXT. A TEXT
# of several lines asks for each line, in that order.
expected=$1
text=$2
shift 2
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne "$expected" ]; then
  echo "expect_exit: exit status $status, expected $expected" >&2
  exit 1
fi
case $text in
  *"
"*)
    # Each line of TEXT after the one before it.
    if ! printf '%s\n' "$output" | KW_EXPECTED_LINES=$text awk '
        BEGIN { n = split(ENVIRON["KW_EXPECTED_LINES"], lines, "\n"); i = 1 }
        i <= n && index($0, lines[i]) > 0 { i++ }
        END { exit i <= n }'; then
      echo "expect_exit: the output does not hold these lines in order:" >&2
      printf '%s\n' "$text" >&2
      exit 1
    fi ;;
  *)
    if [ -n "$text" ] && ! printf '%s\n' "$output" | grep -qF -- "$text"; then
      echo "expect_exit: the output does not hold \"$text\"" >&2
      exit 1
    fi ;;
esac
exit 0
