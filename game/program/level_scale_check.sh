#!/bin/sh
# level_scale_check.sh KWTOOL SCRIPTS LEVEL ROOT KIND COUNT STATUS TEXT SETTINGS PROGRAM ARGS...
#
# A level of the sample level's entities and COUNT generated ones, run by
# the program: KIND "bare" gives each generated entity a transform, "model"
# a transform and a model component on the sample cube, on a grid over the
# ground; "body" a transform of scale 0.5, a box collider and a rigid body
# of mass 1, 1 unit apart (not touching) and 1 unit above the ground;
# "geometry" a transform and a model component on a copy of its own of the
# sample cube (models:/gN/gN.kwz, a dependency of the level each); "stack"
# a model component on the sample cube at the places of "geometry" (a
# patch of 10 x 10 in view, the models of one place in one another). The
# level (KWX source LEVEL plus the entities) is packed with KWTOOL (the script libraries of SCRIPTS loaded) into a copy of the data
# root ROOT as levels:/generated/generated.kwz. SETTINGS, unless "-", is
# written there as the project's settings file (system/kilnworks.xml).
# The program runs with every "@ROOT@" of its arguments replaced by the
# copy (with a trailing slash); the check passes when it exits with STATUS
# and (unless TEXT is empty) its output holds each line of TEXT in order.
# With KW_ONCE set, exactly one line of the output begins with that text.
kwtool=$1
scripts=$2
level=$3
root=$4
kind=$5
count=$6
expected=$7
text=$8
settings=$9
shift 9
scratch=$(mktemp -d /tmp/pyrewell_scale_XXXXXX) || exit 1
trap 'rm -rf "$scratch"' EXIT
cp -R "$root"/. "$scratch"/ || exit 1
mkdir -p "$scratch/levels/generated" || exit 1
if [ "$settings" != "-" ]; then
  printf '%s\n' "$settings" >"$scratch/system/kilnworks.xml" || exit 1
fi
if [ "$kind" = "geometry" ]; then
  i=0
  while [ "$i" -lt "$count" ]; do
    mkdir -p "$scratch/models/g$i" && cp "$root/models/cube/cube.kwz" "$scratch/models/g$i/g$i.kwz" || exit 1
    i=$((i + 1))
  done
fi
# The sample level's objects, then the generated ones before its end.
awk -v count="$count" -v kind="$kind" '
  /^<kwx>/ && kind == "geometry" {
    print
    for (i = 0; i < count; ++i) printf "\t<dependency name=\"g%d\" path=\"models:/g%d/g%d.kwz\"/>\n", i, i, i
    next
  }
  /^<\/kwx>/ {
    for (i = 0; i < count; ++i) {
      x = (i % 100) * 0.25 - 12.5
      y = int(i / 100) % 100 * 0.25 - 12.5
      z = int(i / 10000) * 0.5
      if (kind == "geometry" || kind == "stack") {
        x = (i % 10) * 0.25 - 1.25
        y = int(i / 10) % 10 * 0.25
      }
      if (kind == "body") {
        x = (i % 100) - 50
        y = int(i / 100) % 100 - 50
        z = 1 + int(i / 10000)
      }
      printf "\t<object refname=\"gen%d\" type=\"Entity\" root=\"true\">\n", i
      printf "\t\t<var name=\"_transformComponent\" ref=\"this.gen%dT\"/>\n", i
      if (kind != "bare") printf "\t\t<var name=\"_components\" ref=\"this.gen%dC\"/>\n", i
      printf "\t</object>\n"
      printf "\t<object refname=\"gen%dT\" type=\"TransformComponent\">\n", i
      printf "\t\t<var name=\"_position\" value=\"%g,%g,%g\"/>\n", x, y, z
      if (kind == "body") printf "\t\t<var name=\"_scale\" value=\"0.5,0.5,0.5\"/>\n"
      printf "\t</object>\n"
      if (kind == "body") {
        printf "\t<object refname=\"gen%dC\" type=\"ComponentHashTable\" count=\"2\">\n", i
        printf "\t\t<dictitem key=\"BoxColliderComponent\" ref=\"this.gen%dX\"/>\n", i
        printf "\t\t<dictitem key=\"RigidBodyComponent\" ref=\"this.gen%dB\"/>\n\t</object>\n", i
        printf "\t<object refname=\"gen%dX\" type=\"BoxColliderComponent\">\n", i
        printf "\t\t<var name=\"_size\" value=\"1.0,1.0,1.0\"/>\n\t</object>\n"
        printf "\t<object refname=\"gen%dB\" type=\"RigidBodyComponent\">\n", i
        printf "\t\t<var name=\"_mass\" value=\"1.0\"/>\n\t\t<var name=\"_restitution\" value=\"0.0\"/>\n"
        printf "\t</object>\n"
      }
      if (kind == "model" || kind == "geometry" || kind == "stack") {
        printf "\t<object refname=\"gen%dC\" type=\"ComponentHashTable\" count=\"1\">\n", i
        printf "\t\t<dictitem key=\"ModelComponent\" ref=\"this.gen%dM\"/>\n\t</object>\n", i
        printf "\t<object refname=\"gen%dM\" type=\"ModelComponent\">\n", i
        model = kind == "geometry" ? sprintf("models:/g%d/g%d.kwz", i, i) : "models:/cube/cube.kwz"
        printf "\t\t<var name=\"_modelFilename\" value=\"%s\"/>\n\t</object>\n", model
      }
    }
  }
  { print }
' "$level" >"$scratch/generated.kwx" || exit 1
if ! "$kwtool" convert --scripts "$scripts" "$scratch/generated.kwx" "$scratch/levels/generated/generated.kwz" \
    >"$scratch/convert.txt" 2>&1; then
  cat "$scratch/convert.txt"
  echo "level_scale_check: the generated level could not be packed" >&2
  exit 1
fi
program=$1
shift
count=$#
i=0
while [ "$i" -lt "$count" ]; do
  argument=$1
  shift
  case "$argument" in
    *@ROOT@*) argument=$(printf '%s' "$argument" | sed "s|@ROOT@|$scratch/|g") ;;
  esac
  set -- "$@" "$argument"
  i=$((i + 1))
done
output=$("$program" "$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne "$expected" ]; then
  echo "level_scale_check: exit status $status, expected $expected" >&2
  exit 1
fi
if [ -n "$text" ] && ! printf '%s\n' "$output" | KW_EXPECTED_LINES=$text awk '
    BEGIN { n = split(ENVIRON["KW_EXPECTED_LINES"], lines, "\n"); i = 1 }
    i <= n && index($0, lines[i]) > 0 { i++ }
    END { exit i <= n }'; then
  echo "level_scale_check: the output does not hold these lines in order:" >&2
  printf '%s\n' "$text" >&2
  exit 1
fi
if [ -n "${KW_ONCE:-}" ]; then
  seen=$(printf '%s\n' "$output" | KW_ONCE_TEXT=$KW_ONCE awk 'index($0, ENVIRON["KW_ONCE_TEXT"]) == 1 { ++n } END { print n + 0 }')
  if [ "$seen" -ne 1 ]; then
    echo "level_scale_check: $seen lines begin with \"$KW_ONCE\", expected one" >&2
    exit 1
  fi
fi
exit 0
