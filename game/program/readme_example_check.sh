#!/bin/sh
# readme_example_check.sh README PREFIX PROGRAM ARGS...: runs the program
# and passes when the line of its output that starts with PREFIX is the
# text the README quotes for it: the README's text from PREFIX to the
# closing backquote, its line breaks and runs of spaces read as one space.
readme=$1
prefix=$2
shift 2
. "$(dirname "$0")/check_run.sh"
run_checked readme_example_check 1 "$@"
quoted=$(tr '\n' ' ' < "$readme" | tr -s ' ' | awk -v p="$prefix" '{
  at = index($0, p); if (at == 0) exit 1
  rest = substr($0, at); end = index(rest, "`"); if (end == 0) exit 1
  print substr(rest, 1, end - 1) }')
if [ -z "$quoted" ]; then
  echo "readme_example_check: the README quotes no \"$prefix\" line" >&2
  exit 1
fi
line=$(printf '%s\n' "$output" | grep -F -- "$prefix" | head -n 1 | tr -s ' ')
if [ "$line" != "$quoted" ]; then
  echo "readme_example_check: the README quotes" >&2
  echo "  $quoted" >&2
  echo "but the run prints" >&2
  echo "  $line" >&2
  exit 1
fi
echo "readme_example_check: the README's \"$prefix\" line is the run's"
exit 0
