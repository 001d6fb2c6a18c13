#!/bin/sh
# tools_check.sh KWTOOL FOLDER PROGRAM ARGS...: runs the program on the
# sample level on a 512 x 384 window (it must be given --capture FOLDER
# --capture-every 45 and --bodies-out FOLDER/bodies.txt; the folder is made
# here), expects exit status 0, and reads the developer tools in the
# captured frames (columns from the left, rows from the top; the GUI's unit
# is one pixel):
# - frame 45, the memory report shown (switched on in frame 40): its totals
#   row, 3 font lines (of 16) above the window's bottom plus one, lies on
#   rows 352 to 367 with its name right-aligned in the first column from
#   column 10: at least 20 white pixels (each channel at least 200) in
#   columns 10 to 220 of those rows;
# - frame 90, the report switched off again and the menus closed:
#   - the CPU's frame-time bar on rows 380 and 381: it starts at the
#     margin, column 10 (read at column 12, past the 0 ms marker), with one
#     of its segments (the input manager red, the sound system green, the
#     rest of the frame blue: 0, 0, 255), the clear colour left of it at
#     column 5, and the frame's blue segment somewhere along the axis
#     (columns 10 to 501; its length is the frame's real time over an axis
#     of 0.2 s, which the machine's speed and load decide, so its end is
#     not read); the scale markers (two graphs in the
#     data: 8 rows, 376 to 383) drawn at column 83 (the 30 ms marker at
#     10 + 0.15 x 492 = 83.8), the clear colour above them (rows 374, 375);
#     the bars and markers are the debug GUI's, drawn as they are; the
#     clear colour is the scene's, read as the sample level's look shows it
#     in frame 90 (look_colour.awk: the warm grade, the vignette, give or
#     take 3; the run must be of the sample level without its clouds);
#   - the script's sphere around the first crate (three circles of radius
#     0.6 about the crate's centre, read from FOLDER/bodies.txt) and its
#     line up 2 units from the centre, projected through the level's camera
#     (eye (0, -12, 6) looking along +Y turned -25 degrees about X, a
#     vertical field of view of 45 degrees): a yellow pixel (red and green
#     at least 200, blue at most 80) within 2 pixels of the centre plus and
#     minus 0.6 along X (points of two of the circles), and a magenta pixel
#     (red at least 150, blue at least 170, green at most 90) within 2
#     pixels of the line's points at 0.5 to 0.95 of its length.
kwtool=$1
folder=$2
shift 2
rm -rf "$folder"
mkdir -p "$folder"
. "$(dirname "$0")/check_run.sh"
run_checked tools_check 3 "$@"
crate=$(awk '$1 == "crate" { print $2, $3, $4 }' "$folder/bodies.txt")
if [ -z "$crate" ]; then
  echo "tools_check: the first crate is not in $folder/bodies.txt" >&2
  exit 1
fi
for number in 45 90; do
  frame=$(printf '%s/frame-%05d.png' "$folder" "$number")
  if [ ! -f "$frame" ]; then
    echo "tools_check: $frame was not written" >&2
    exit 1
  fi
  "$kwtool" image raw "$frame" "$folder/frame-$number.raw" > /dev/null || exit 1
done
bad=0
od -An -v -tu1 "$folder/frame-45.raw" | tr -s ' \n' '\n\n' | grep -v '^$' | awk '
  { b[NR - 1] = $1 }
  END {
    white = 0
    for (y = 352; y <= 367; y++) for (x = 10; x <= 220; x++) {
      at = (y * 512 + x) * 4
      if (b[at] >= 200 && b[at + 1] >= 200 && b[at + 2] >= 200) white++
    }
    if (white < 20) { printf "tools_check: frame 45: %d white pixels of the totals row\n", white > "/dev/stderr"; exit 1 }
  }' || bad=1
lib=$(cat "$(dirname "$0")/look_colour.awk") || exit 1
od -An -v -tu1 "$folder/frame-90.raw" | tr -s ' \n' '\n\n' | grep -v '^$' | awk -v crate="$crate" "$lib"'
  { b[NR - 1] = $1 }
  function c(x, y, k) { return b[(y * 512 + x) * 4 + k] }
  # Whether the pixel shows the clear colour under the look of frame 90.
  function clear(x, y) {
    look_sample(51, 102, 153, x, y, 512, 384, 90)
    return look_off(c(x, y, 0), c(x, y, 1), c(x, y, 2)) <= 3
  }
  # Whether the pixel shows one of the bar'"'"'s segments: the frame (blue), the
  # input manager (red) or the sound system (green).
  function segment(x, y) {
    if (c(x, y, 0) == 0 && c(x, y, 1) == 0 && c(x, y, 2) == 255) return 1
    if (c(x, y, 0) == 255 && c(x, y, 1) == 0 && c(x, y, 2) == 0) return 1
    return c(x, y, 0) == 0 && c(x, y, 1) == 255 && c(x, y, 2) == 0
  }
  # Window position of a world point through the level camera.
  function project(px, py, pz) {
    dx = px; dy = py + 12; dz = pz - 6
    depth = dy * cs + dz * -sn
    up = dy * sn + dz * cs
    sx = 256 + focal * dx / depth
    sy = 192 - focal * up / depth
  }
  # Whether a pixel within 2 of (sx, sy) is yellow (kind 1) or magenta (2).
  function near(kind,   x, y, x0, y0) {
    x0 = int(sx); y0 = int(sy)
    for (y = y0 - 2; y <= y0 + 2; y++) for (x = x0 - 2; x <= x0 + 2; x++) {
      if (kind == 1 && c(x, y, 0) >= 200 && c(x, y, 1) >= 200 && c(x, y, 2) <= 80) return 1
      if (kind == 2 && c(x, y, 0) >= 150 && c(x, y, 2) >= 170 && c(x, y, 1) <= 90) return 1
    }
    return 0
  }
  END {
    bad = 0
    for (y = 380; y <= 381; y++) {
      if (!segment(12, y)) { printf "tools_check: no bar from the margin at 12,%d\n", y > "/dev/stderr"; bad = 1 }
      if (!clear(5, y)) { printf "tools_check: drawn left of the margin at 5,%d\n", y > "/dev/stderr"; bad = 1 }
      blue = 0
      for (x = 10; x <= 501; x++) if (c(x, y, 0) == 0 && c(x, y, 1) == 0 && c(x, y, 2) == 255) blue++
      if (blue == 0) { printf "tools_check: no frame segment on row %d\n", y > "/dev/stderr"; bad = 1 }
    }
    for (y = 376; y <= 383; y++) if (clear(83, y)) { printf "tools_check: no marker at 83,%d\n", y > "/dev/stderr"; bad = 1 }
    for (y = 374; y <= 375; y++) if (!clear(83, y)) { printf "tools_check: drawn above the markers at 83,%d\n", y > "/dev/stderr"; bad = 1 }
    split(crate, p, " ")
    sn = sin(25 * 3.14159265358979 / 180); cs = cos(25 * 3.14159265358979 / 180)
    focal = 192 / (sin(22.5 * 3.14159265358979 / 180) / cos(22.5 * 3.14159265358979 / 180))
    for (side = -1; side <= 1; side += 2) {
      project(p[1] + side * 0.6, p[2], p[3])
      if (!near(1)) { printf "tools_check: no sphere pixel near %.1f,%.1f\n", sx, sy > "/dev/stderr"; bad = 1 }
    }
    for (t = 0.5; t <= 0.951; t += 0.05) {
      project(p[1], p[2], p[3] + 2 * t)
      if (!near(2)) { printf "tools_check: no line pixel near %.1f,%.1f\n", sx, sy > "/dev/stderr"; bad = 1 }
    }
    exit bad
  }' || bad=1
if [ "$bad" -ne 0 ]; then exit 1; fi
echo "tools_check: the bars, the memory report and the debug geometry show where expected"
