#!/bin/sh
# many_models_check.sh KWTOOL ROOT COUNT FRAMES PROGRAM ARGS...: makes a
# level of COUNT cube models (a carpet of cubes 0.15 units wide on the
# ground, 100 to a row 0.2 units apart, rows 0.4 units apart from y = -4 on,
# under the sample level's camera and sun) in a scratch copy of the data
# root ROOT, runs the program on it for FRAMES frames on a 512 x 384
# window with its hud, capturing every frame, and expects exit status 0, no
# memory pool left with blocks at shut-down, and in every frame:
# - the cubes: of the pixels of columns 64 to 447 on rows 128 to 263, where
#   the carpet lies, at most 1 in 10 read the clear colour (the gaps between
#   the cubes show about 3 in 100);
# - the hud: its red sprite (columns 3 to 10, rows 35 to 42) exactly red,
#   and at least 20 white pixels of the text "Hi" (columns 110 to 133, rows
#   2 to 18, right of the debug menu bar).
# "@ROOT@" in ARGS is the scratch root (with a trailing slash), "@LEVEL@"
# the level's path in it and "@CAPTURE@" the capture folder.
kwtool=$1
root=$2
count=$3
frames=$4
shift 4
# The program reads its files by lower-case names: the folder's name has
# no capitals.
scratch=/tmp/pyrewell_models_$$
rm -rf "$scratch"
mkdir "$scratch" || exit 1
trap 'rm -rf "$scratch"' EXIT
cp -R "$root"/. "$scratch/data" || exit 1
mkdir -p "$scratch/data/levels/models" "$scratch/capture" || exit 1
awk -v n="$count" 'BEGIN {
  print "<kwx>"
  print "\t<dependency name=\"cube\" path=\"models:/cube/cube.kwz\"/>"
  print "\t<object refname=\"camera\" type=\"Entity\" root=\"true\">"
  print "\t\t<var name=\"_transformComponent\" ref=\"this.cameraTransform\"/>"
  print "\t\t<var name=\"_components\" ref=\"this.cameraComponents\"/>"
  print "\t</object>"
  print "\t<object refname=\"cameraComponents\" type=\"ComponentHashTable\" count=\"1\">"
  print "\t\t<dictitem key=\"CameraComponent\" ref=\"this.cameraCamera\"/>"
  print "\t</object>"
  print "\t<object refname=\"cameraCamera\" type=\"CameraComponent\">"
  print "\t\t<var name=\"_fieldOfView\" value=\"57.8224\"/>"
  print "\t\t<var name=\"_nearPlane\" value=\"0.1\"/>"
  print "\t\t<var name=\"_farPlane\" value=\"10000.0\"/>"
  print "\t\t<var name=\"_cameraMode\" value=\"CFM_Perspective\"/>"
  print "\t</object>"
  print "\t<object refname=\"cameraTransform\" type=\"TransformComponent\">"
  print "\t\t<var name=\"_position\" value=\"0.0,-12.0,6.0\"/>"
  print "\t\t<var name=\"_rotationAngles\" value=\"-25.0,0.0,0.0\"/>"
  print "\t</object>"
  print "\t<object refname=\"sun\" type=\"Entity\" root=\"true\">"
  print "\t\t<var name=\"_transformComponent\" ref=\"this.sunTransform\"/>"
  print "\t\t<var name=\"_components\" ref=\"this.sunComponents\"/>"
  print "\t</object>"
  print "\t<object refname=\"sunTransform\" type=\"TransformComponent\">"
  print "\t\t<var name=\"_rotationAngles\" value=\"-60.0,0.0,200.0\"/>"
  print "\t</object>"
  print "\t<object refname=\"sunComponents\" type=\"ComponentHashTable\" count=\"1\">"
  print "\t\t<dictitem key=\"SunComponent\" ref=\"this.sunLight\"/>"
  print "\t</object>"
  print "\t<object refname=\"sunLight\" type=\"SunComponent\">"
  print "\t\t<var name=\"_name\" value=\"sun\"/>"
  print "\t</object>"
  for (i = 0; i < n; i++) {
    printf "\t<object refname=\"c%d\" type=\"Entity\" root=\"true\">\n", i
    printf "\t\t<var name=\"_transformComponent\" ref=\"this.c%dt\"/>\n", i
    printf "\t\t<var name=\"_components\" ref=\"this.c%dc\"/>\n\t</object>\n", i
    printf "\t<object refname=\"c%dt\" type=\"TransformComponent\">\n", i
    printf "\t\t<var name=\"_position\" value=\"%.1f,%.1f,0.075\"/>\n", -10 + (i % 100) * 0.2, -4 + int(i / 100) * 0.4
    printf "\t\t<var name=\"_scale\" value=\"0.15,0.15,0.15\"/>\n\t</object>\n"
    printf "\t<object refname=\"c%dc\" type=\"ComponentHashTable\" count=\"1\">\n", i
    printf "\t\t<dictitem key=\"ModelComponent\" ref=\"this.c%dm\"/>\n\t</object>\n", i
    printf "\t<object refname=\"c%dm\" type=\"ModelComponent\">\n", i
    printf "\t\t<var name=\"_modelFilename\" value=\"models:/cube/cube.kwz\"/>\n\t</object>\n"
  }
  print "</kwx>"
}' > "$scratch/models.kwx" || exit 1
"$kwtool" convert "$scratch/models.kwx" "$scratch/data/levels/models/models.kwz" > /dev/null 2>&1 || {
  echo "many_models_check: the level could not be made" >&2
  exit 1
}
# The arguments with the scratch places put in, rebuilt in place.
number=$#
i=0
while [ "$i" -lt "$number" ]; do
  argument=$1
  shift
  case "$argument" in
    *@ROOT@*|*@LEVEL@*|*@CAPTURE@*)
      argument=$(printf '%s' "$argument" |
                 sed -e "s|@ROOT@|$scratch/data/|g" -e "s|@LEVEL@|levels:/models/models.kwz|g" \
                     -e "s|@CAPTURE@|$scratch/capture|g") ;;
  esac
  set -- "$@" "$argument"
  i=$((i + 1))
done
. "$(dirname "$0")/check_run.sh"
run_checked many_models_check 3 "$@"
case "$output" in
  *"still allocated"*)
    printf '%s\n' "$output" | grep "still allocated" >&2
    echo "many_models_check: memory was left allocated at shut-down" >&2
    exit 1 ;;
esac
# The models, the camera and the sun.
case "$output" in
  *"($((count + 2)) entities)"*) ;;
  *) echo "many_models_check: the level does not hold its $((count + 2)) entities" >&2; exit 1 ;;
esac
bad=0
frame=1
while [ "$frame" -le "$frames" ]; do
  png=$(printf '%s/capture/frame-%05d.png' "$scratch" "$frame")
  if [ ! -f "$png" ]; then
    echo "many_models_check: frame $frame was not captured" >&2
    exit 1
  fi
  "$kwtool" image raw "$png" "$scratch/frame.raw" > /dev/null || exit 1
  od -An -v -tu1 "$scratch/frame.raw" | tr -s ' \n' '\n\n' | grep -v '^$' | awk -v frame="$frame" '
    { b[NR - 1] = $1 }
    function at(x, y, c) { return b[(y * 512 + x) * 4 + c] }
    END {
      if (NR != 512 * 384 * 4) { print "many_models_check: frame " frame " is not 512 x 384" > "/dev/stderr"; exit 1 }
      bad = 0
      clear = 0
      for (y = 128; y <= 263; y++) for (x = 64; x <= 447; x++) {
        if (at(x, y, 0) == 51 && at(x, y, 1) == 102 && at(x, y, 2) == 153) clear++
      }
      if (clear * 10 > 136 * 384) {
        printf "many_models_check: frame %d: %d of the carpet'"'"'s %d pixels read the clear colour\n", frame, clear, 136 * 384 > "/dev/stderr"
        bad = 1
      }
      for (y = 35; y <= 42; y++) for (x = 3; x <= 10; x++) {
        if (at(x, y, 0) != 255 || at(x, y, 1) != 0 || at(x, y, 2) != 0) sprite++
      }
      if (sprite > 0) { printf "many_models_check: frame %d: %d sprite pixels are not red\n", frame, sprite > "/dev/stderr"; bad = 1 }
      white = 0
      for (y = 2; y <= 18; y++) for (x = 110; x <= 133; x++) {
        if (at(x, y, 0) >= 200 && at(x, y, 1) >= 200 && at(x, y, 2) >= 200) white++
      }
      if (white < 20) { printf "many_models_check: frame %d: %d white text pixels\n", frame, white > "/dev/stderr"; bad = 1 }
      exit bad
    }' || bad=1
  frame=$((frame + 1))
done
if [ "$bad" -ne 0 ]; then exit 1; fi
echo "many_models_check: each of $frames frames shows the $count models and the hud"
