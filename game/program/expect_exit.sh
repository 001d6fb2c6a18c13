#!/bin/sh
# expect_exit.sh CODE TEXT PROGRAM ARGS...: runs the program and passes when
# it exits with CODE and (unless TEXT is empty) its output holds TEXT.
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
if [ -n "$text" ] && ! printf '%s\n' "$output" | grep -qF -- "$text"; then
  echo "expect_exit: the output does not hold \"$text\"" >&2
  exit 1
fi
exit 0
