#!/bin/sh
# look_check.sh KWTOOL FOLDER ROOT PLAIN_LEVEL TAPS PROGRAM STILL_LEVEL
# CAMERA_LEVEL SKY_LEVEL: the level's look
# (the sample renderer "game", chosen from the debug menu in frame 3; the
# taps close the menus again) in frames of a 512 x 384 window, against the
# same frames drawn ungraded: by the default renderer (the same passes) on
# a low-end device, which loads no table, vignette or overlay. Runs of 90
# frames, each capturing every 15th frame:
# - "plain" and "graded": ROOT with the level replaced by PLAIN_LEVEL (the
#   sample level without its cloud overlay), drawn on a low-end device and
#   by "game";
# - "clouds": ROOT as it is, drawn by "game";
# - "still": ROOT with the level replaced by STILL_LEVEL (PLAIN_LEVEL with
#   the second crate drawn by the first crate's model, whose material has
#   no wibble), drawn on a low-end device;
# - "camera" and "sky": ROOT with the level replaced by CAMERA_LEVEL
#   (PLAIN_LEVEL with the camera moved 10 units along x) and by SKY_LEVEL
#   (PLAIN_LEVEL with the sky box moved -1 along x), drawn by "game".
# The level's grading fades from the identity table to the warm one (red
# times 7/6, blue times 0.8) over one second from frame 30; the vignette
# at 0.8 keeps a fifth of the colour in the corners and all of it within
# half of the half diagonal of the centre; the shadows multiply what lies
# under them by 0.4 (the small crate's falls on the clear colour, 51, 102,
# 153: 20.4, 40.8, 61.2).
# Checked, each colour within 3 of what it should read:
# - the lit ground (245, 285) and the clear colour (200, 120) at frame 30
#   (factor 0), 45 (factor 0.5) and 90 (factor 1): the plain colour mixed
#   with its warm grade by the factor;
# - the corners (508, 4) and (508, 380) at frame 90: between 0.15 and 0.3
#   of the warm grade of the plain colour;
# - the small crate's shadow (402, 185) at frame 90: the warm grade of the
#   shadow colour, which the plain frame shows ungraded;
# - the clouds over the clear colour at (200, 120) and (320, 120) at frame
#   90: lighter than the graded frame without them (the clouds are white);
# - the clouds moved by the wind between frames 75 and 90;
# - the first crate's faces (392, 166) and (396, 170) at frame 90, drawn
#   with the game's material: the warm grade of the plain colour;
# - the second crate's sway (its material's wibble, a tenth of a unit
#   along x at whole seconds): at frames 30 and 60 the plain frame differs
#   from the still one in at least 20 pixels, all of them around that
#   crate (columns 150 to 190, rows 160 to 205);
# - the sky box's red band in row 100 at frame 30: the sky box follows a
#   tenth of the camera's movement (the level's parallax, 0.1), so moving
#   the camera 10 along x shows the band where moving the box -1 does
#   (the same first column, within 1), and not where it was (more than 10
#   columns away).
# A fourth run, "lowend", draws ROOT (its level with the clouds) by "game"
# on a low-end device: its frame 90 shows the ungraded scene, the plain
# frame's colours at the ground, the clear colour, the corners and under
# the clouds, and the shadow in the shadow colour.
kwtool=$1
folder=$2
root=$3
plainLevel=$4
taps=$5
program=$6
stillLevel=$7
cameraLevel=$8
skyLevel=$9
rm -rf "$folder"
mkdir -p "$folder" || exit 1
. "$(dirname "$0")/check_run.sh"
# The program reads its files by lower-case names: the folder's name has
# no capitals.
scratch=/tmp/pyrewell_look_$$
rm -rf "$scratch"
mkdir "$scratch" || exit 1
trap 'rm -rf "$scratch"' EXIT
cp -R "$root"/. "$scratch"/ || exit 1
cp "$plainLevel" "$scratch/levels/test/test.kwz" || exit 1
stillScratch=/tmp/pyrewell_look_still_$$
rm -rf "$stillScratch"
mkdir "$stillScratch" || exit 1
cameraScratch=/tmp/pyrewell_look_camera_$$
skyScratch=/tmp/pyrewell_look_sky_$$
rm -rf "$cameraScratch" "$skyScratch"
mkdir "$cameraScratch" "$skyScratch" || exit 1
trap 'rm -rf "$scratch" "$stillScratch" "$cameraScratch" "$skyScratch"' EXIT
cp -R "$root"/. "$stillScratch"/ || exit 1
cp "$stillLevel" "$stillScratch/levels/test/test.kwz" || exit 1
cp -R "$root"/. "$cameraScratch"/ || exit 1
cp "$cameraLevel" "$cameraScratch/levels/test/test.kwz" || exit 1
cp -R "$root"/. "$skyScratch"/ || exit 1
cp "$skyLevel" "$skyScratch/levels/test/test.kwz" || exit 1
run() {
  data=$1
  out=$2
  shift 2
  run_checked look_check 1 "$program" --headless --data-root "$data/" --timeout 120 -l levels:/test/test.kwz -r \
    --frames 90 --window 512x384 --no-hud --documents "$folder/$out-documents" --capture "$folder/$out" --capture-every 15 "$@"
}
lowEnd=KW_CORE_DEVICE_IPHONE3GS
run "$scratch" plain --input "$taps" -d "$lowEnd"
run "$scratch" graded --input "$taps" "--menu-click=3:Pyrewell/Rendering/Set Renderer/game"
run "$root" clouds --input "$taps" "--menu-click=3:Pyrewell/Rendering/Set Renderer/game"
run "$root" lowend --input "$taps" "--menu-click=3:Pyrewell/Rendering/Set Renderer/game" -d "$lowEnd"
run "$stillScratch" still --input "$taps" -d "$lowEnd"
run "$cameraScratch" camera --input "$taps" "--menu-click=3:Pyrewell/Rendering/Set Renderer/game"
run "$skyScratch" sky --input "$taps" "--menu-click=3:Pyrewell/Rendering/Set Renderer/game"
# pixel RUN FRAME X Y: the pixel's "r g b".
pixel() {
  raw="$folder/$1-$2.raw"
  if [ ! -f "$raw" ]; then
    frame=$(printf '%s/%s/frame-%05d.png' "$folder" "$1" "$2")
    "$kwtool" image raw "$frame" "$raw" > /dev/null || { echo "look_check: $frame cannot be read" >&2; exit 1; }
  fi
  od -An -v -tu1 -j $((($4 * 512 + $3) * 4)) -N 3 "$raw" | awk '{ print $1, $2, $3 }'
}
bad=0
# expect NAME ACTUAL LOW_R LOW_G LOW_B HIGH_R HIGH_G HIGH_B
expect() {
  if ! echo "$2 $3 $4 $5 $6 $7 $8" | awk '{ exit !($1 >= $4 && $1 <= $7 && $2 >= $5 && $2 <= $8 && $3 >= $6 && $3 <= $9) }'; then
    echo "look_check: $1 reads $2, not between ($3, $4, $5) and ($6, $7, $8)" >&2
    bad=1
  fi
}
# graded PLAIN FACTOR SCALE: the plain colour's grade at the factor, times
# the scale, as "r g b" (unrounded).
graded() {
  echo "$1" | awk -v f="$2" -v s="$3" '{
    wr = $1 * 7 / 6; if (wr > 255) wr = 255
    printf "%.2f %.2f %.2f\n", s * ($1 + f * (wr - $1)), s * $2, s * ($3 + f * ($3 * 0.8 - $3)) }'
}
# around VALUES DELTA: the bounds "low_r low_g low_b high_r high_g high_b".
around() {
  echo "$1" | awk -v d="$2" '{ printf "%.2f %.2f %.2f %.2f %.2f %.2f\n", $1 - d, $2 - d, $3 - d, $1 + d, $2 + d, $3 + d }'
}
for case in "30 0" "45 0.5" "90 1"; do
  set -- $case
  for spot in "245 285" "200 120"; do
    plain=$(pixel plain $1 $spot)
    # shellcheck disable=SC2046
    expect "the grade at factor $2 of ($plain) at $spot in frame $1" "$(pixel graded $1 $spot)" \
      $(around "$(graded "$plain" $2 1)" 3)
  done
done
for spot in "508 4" "508 380"; do
  plain=$(pixel plain 90 $spot)
  low=$(graded "$plain" 1 0.15)
  high=$(graded "$plain" 1 0.3)
  # shellcheck disable=SC2046
  expect "the corner $spot under the vignette" "$(pixel graded 90 $spot)" $low $high
done
shadow=$(graded "20.4 40.8 61.2" 1 1)
# shellcheck disable=SC2046
expect "the crate's shadow at 402 185" "$(pixel graded 90 402 185)" $(around "$shadow" 3)
# shellcheck disable=SC2046
expect "the plain frame at 402 185" "$(pixel plain 90 402 185)" $(around "20.4 40.8 61.2" 3)
for spot in "200 120" "320 120"; do
  under=$(pixel graded 90 $spot)
  # shellcheck disable=SC2046
  expect "the clouds at $spot" "$(pixel clouds 90 $spot)" $(echo "$under" | awk '{ print $1 + 10, $2 + 10, $3 + 4, 255, 255, 255 }')
done
for spot in "245 285" "200 120" "320 120" "508 4" "508 380"; do
  # shellcheck disable=SC2046
  expect "the low-end frame at $spot" "$(pixel lowend 90 $spot)" $(around "$(pixel plain 90 $spot)" 3)
done
# shellcheck disable=SC2046
expect "the low-end crate's shadow at 402 185" "$(pixel lowend 90 402 185)" $(around "20.4 40.8 61.2" 3)
# The wind (40 along x and its gusts) scrolls the clouds: of four spots
# over the clear colour, at least three read differently (by more than 6
# in red) in frames 75 and 90.
moved=0
for spot in "200 120" "300 150" "230 110" "320 120"; do
  before=$(pixel clouds 75 $spot)
  after=$(pixel clouds 90 $spot)
  if echo "$before $after" | awk '{ d = $1 - $4; if (d < 0) d = -d; exit !(d > 6) }'; then moved=$((moved + 1)); fi
done
if [ "$moved" -lt 3 ]; then
  echo "look_check: the clouds moved at $moved of 4 spots between frames 75 and 90" >&2
  bad=1
fi
for spot in "392 166" "396 170"; do
  plain=$(pixel plain 90 $spot)
  # shellcheck disable=SC2046
  expect "the crate's face at $spot" "$(pixel graded 90 $spot)" $(around "$(graded "$plain" 1 1)" 3)
done
for when in 30 60; do
  pixel plain $when 0 0 > /dev/null
  pixel still $when 0 0 > /dev/null
  # The differing pixels: their count, and how many lie outside the box.
  sway=$(cmp -l "$folder/plain-$when.raw" "$folder/still-$when.raw" | awk '{
    p = int(($1 - 1) / 4); x = p % 512; y = int(p / 512); key = x " " y
    if (!(key in seen)) { seen[key] = 1; n++; if (x < 150 || x > 190 || y < 160 || y > 205) out++ } }
    END { print n + 0, out + 0 }')
  set -- $sway
  if [ "$1" -lt 20 ] || [ "$2" -ne 0 ]; then
    echo "look_check: frame $when differs from the still crates' in $1 pixels, $2 of them away from the second crate" >&2
    bad=1
  fi
done
# band RUN: the first column of row 100 in frame 30 that reads the band's
# red (red above 150, green below 90), or -1.
band() {
  pixel "$1" 30 0 0 > /dev/null
  od -An -v -tu1 -w4 -j $((100 * 512 * 4)) -N $((512 * 4)) "$folder/$1-30.raw" |
    awk 'BEGIN { at = -1 } { if (at < 0 && $1 > 150 && $2 < 90) at = NR - 1 } END { print at }'
}
atRest=$(band graded)
cameraMoved=$(band camera)
skyMoved=$(band sky)
if [ "$atRest" -lt 0 ] || [ "$cameraMoved" -lt 0 ] || [ "$skyMoved" -lt 0 ]; then
  echo "look_check: the sky box's band is missing from row 100 (columns $atRest, $cameraMoved, $skyMoved)" >&2
  bad=1
else
  apart=$((cameraMoved - skyMoved))
  [ "$apart" -lt 0 ] && apart=$((-apart))
  shifted=$((atRest - cameraMoved))
  [ "$shifted" -lt 0 ] && shifted=$((-shifted))
  if [ "$apart" -gt 1 ] || [ "$shifted" -le 10 ]; then
    echo "look_check: the sky box's band is at column $atRest, at $cameraMoved with the camera moved and at $skyMoved with the box moved" >&2
    bad=1
  fi
fi
[ "$bad" -eq 0 ] || exit 1
echo "look_check: graded at factors 0, 0.5 and 1, the corners darkened, the crate's shadow and the clouds drawn and moved, the crate graded and the second crate swaying, the sky box following a tenth of the camera's movement; ungraded on a low-end device"
