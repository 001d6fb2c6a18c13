#!/bin/sh
# expect_exit.sh CODE PROGRAM ARGS...: runs the program and passes when it
# exits with CODE.
expected=$1
shift
"$@"
status=$?
if [ "$status" -ne "$expected" ]; then
  echo "expect_exit: exit status $status, expected $expected" >&2
  exit 1
fi
exit 0
