#!/bin/sh
# make_crate.sh KWTOOL CUBE OUT NAME [WIBBLE]: the sample's crate model OUT
# (scene and file named NAME): the generated cube CUBE with the game's
# Wyl3Material in place of the cube's material, the same checker lit by
# the sun as the cube's; with WIBBLE ("wibble") its vertices sway a fifth
# of the cube's unit along x and y, once every two seconds: x as the
# cosine of the time (one way at whole seconds, the other way half a turn
# later), y as its sine.
kwtool=$1
cube=$2
out=$3
name=$4
wibble=$5
# The source is named as the model (the file's name is its namespace,
# which the material node's handle names), in a folder of its own.
folder="$out.source"
source="$folder/$name.kwx"
rm -rf "$folder"
mkdir -p "$folder" || exit 1
"$kwtool" convert "$cube" "$folder/cube.kwx" > /dev/null || exit 1
awk -v name="$name" -v wibble="$wibble" '
  /^<kwx>/ { print; print "\t<dependency name=\"Wyl3\" path=\"shaders:/Wyl3.kwz\"/>"; next }
  /<object refname="cube" type="kwSceneInfo"/ { sub(/refname="cube"/, "refname=\"" name "\"") }
  /<var name="_name" value="cube"\/>/ { sub(/value="cube"/, "value=\"" name "\"") }
  /<object refname="cubeMaterial" / {
    print "\t<object refname=\"cubeMaterial\" type=\"Wyl3Material\" root=\"true\">"
    print "\t\t<var name=\"_name\" value=\"cubeMaterial\"/>"
    print "\t\t<var name=\"_effectHandle\" ref=\"Wyl3.effect\"/>"
    print "\t\t<var name=\"_textureName_diffuse\" value=\"textures:/checker.kwz\"/>"
    if (wibble == "wibble") {
      print "\t\t<var name=\"_vertexWibble\" value=\"true\"/>"
      print "\t\t<var name=\"_wibbleAmplitude\" value=\"0.2,0.2,0.0\"/>"
      print "\t\t<var name=\"_wibbleFrequency\" value=\"0.5,0.5,0.5\"/>"
      print "\t\t<var name=\"_wibblePhase\" value=\"0.25,0.0,0.0\"/>"
    }
    print "\t</object>"
    skipping = 1
    next
  }
  skipping && /<\/object>/ { skipping = 0; next }
  skipping { next }
  { print }
' "$folder/cube.kwx" > "$source" || exit 1
"$kwtool" convert "$source" "$out" > /dev/null || exit 1
rm -rf "$folder"
