#!/bin/sh
# damaged_toy.sh TOY.bin PROGRAM ARGS...: runs the program with a toy script
# (in a scratch folder) that places the tag image TOY.bin on slot 2 and a
# copy of it with one byte of its header changed (its checksum then fails)
# on slot 3. Passes when the program exits 0, its toy watcher logs the good
# toy's arrival and that the damaged one needs a reset, and the summary
# counts the one toy read without an error.
toy=$1
shift
scratch=/tmp/pyrewell_toys_$$
rm -rf "$scratch"
mkdir "$scratch" || exit 1
trap 'rm -rf "$scratch"' EXIT
cp "$toy" "$scratch/good.bin" || exit 1
cp "$toy" "$scratch/bad.bin" || exit 1
# Header byte 20 (its second block, under its checksum) changed.
byte=$(od -An -tu1 -j20 -N1 "$scratch/good.bin" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 85)))" | dd of="$scratch/bad.bin" bs=1 seek=20 conv=notrunc 2>/dev/null || exit 1
cat > "$scratch/toys.txt" <<TOYS
30 place 2 good.bin
35 place 3 bad.bin
TOYS
exec "$(dirname "$0")/expect_exit.sh" 0 "toy arrived 2 12648430 12
toy needs reset 3
toys 1 seen" "$@" --toys "$scratch/toys.txt"
