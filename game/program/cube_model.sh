#!/bin/sh
# cube_model.sh KWTOOL CUBE OUT NAME KIND: a model OUT of the sample (scene
# and file named NAME) made of the generated cube CUBE with one of the
# game's materials in place of the cube's. KIND "crate": Wyl3Material,
# the same checker lit by the sun as the cube's; "wibble": the same, its
# vertices swaying a fifth
# of the cube's unit along x and y, once every two seconds: x as the
# cosine of the time (one way at whole seconds, the other way half a turn
# later), y as its sine; "sky": SkyboxMaterial (shaders:/Skybox.kwz), seen
# from inside (no culling), drawn before the rest (sort key 15: higher keys
# draw first) without the
# depth test or depth writes. The game's other model materials on the
# checker, unlit: "unlit" (Wyl3UnlitMaterial), "eggs" (Wyl3EggsMaterial),
# "water" (Wyl3WaterMaterial, blended over what lies behind, writing no
# depth), "dual" (Wyl3DualScrollingMaterial, the checker multiplied by
# itself) and "eggsdual" (Wyl3EggsDualScrollingMaterial, the checker added
# to itself). "ui": the cube's own StandardDiffuseMaterial (the checker)
# drawn through the UI's unlit model effect (shaders-shared:/TrellisModel.kwz:
# the texture times the colour the UI model sets), for a model in a menu.
kwtool=$1
cube=$2
out=$3
name=$4
kind=$5
# The source is named as the model (the file's name is its namespace,
# which the material node's handle names), in a folder of its own.
folder="$out.source"
source="$folder/$name.kwx"
rm -rf "$folder"
mkdir -p "$folder" || exit 1
"$kwtool" convert "$cube" "$folder/cube.kwx" > /dev/null || exit 1
awk -v name="$name" -v kind="$kind" '
  BEGIN {
    effects["unlit"] = "Wyl3Unlit"; effects["eggs"] = "Wyl3Eggs"; effects["water"] = "Wyl3Water"
    effects["dual"] = "Wyl3DualScrolling"; effects["eggsdual"] = "Wyl3EggsDualScrolling"
  }
  /^<kwx>/ {
    print
    if (kind == "sky") print "\t<dependency name=\"Skybox\" path=\"shaders:/Skybox.kwz\"/>"
    else if (kind == "ui") print "\t<dependency name=\"TrellisModel\" path=\"shaders-shared:/TrellisModel.kwz\"/>"
    else if (kind in effects) print "\t<dependency name=\"" effects[kind] "\" path=\"shaders:/" effects[kind] ".kwz\"/>"
    else print "\t<dependency name=\"Wyl3\" path=\"shaders:/Wyl3.kwz\"/>"
    next
  }
  /<object refname="cube" type="kwSceneInfo"/ { sub(/refname="cube"/, "refname=\"" name "\"") }
  /<var name="_name" value="cube"\/>/ { sub(/value="cube"/, "value=\"" name "\"") }
  /<var name="_effectHandle" / && kind == "ui" { sub(/ref="[^"]*"/, "ref=\"TrellisModel.effect\"") }
  /<object refname="cubeMaterial" / && kind == "sky" {
    print "\t<object refname=\"cubeMaterial\" type=\"SkyboxMaterial\" root=\"true\">"
    print "\t\t<var name=\"_name\" value=\"cubeMaterial\"/>"
    print "\t\t<var name=\"_effectHandle\" ref=\"Skybox.effect\"/>"
    print "\t\t<var name=\"_cullFaceState\" value=\"false\"/>"
    print "\t\t<var name=\"_depthTestState\" value=\"false\"/>"
    print "\t\t<var name=\"_depthWriteState\" value=\"false\"/>"
    print "\t\t<var name=\"_sortKey\" value=\"15\"/>"
    print "\t</object>"
    skipping = 1
    next
  }
  /<object refname="cubeMaterial" / && (kind in effects) {
    print "\t<object refname=\"cubeMaterial\" type=\"" effects[kind] "Material\" root=\"true\">"
    print "\t\t<var name=\"_name\" value=\"cubeMaterial\"/>"
    print "\t\t<var name=\"_effectHandle\" ref=\"" effects[kind] ".effect\"/>"
    print "\t\t<var name=\"_textureName_diffuse\" value=\"textures:/checker.kwz\"/>"
    if (kind == "dual" || kind == "eggsdual") {
      print "\t\t<var name=\"_textureName_diffuse2\" value=\"textures:/checker.kwz\"/>"
      print "\t\t<var name=\"_topBlendMode\" value=\"" (kind == "dual" ? "TBM_Multiply" : "TBM_Add") "\"/>"
    }
    if (kind == "water") {
      print "\t\t<var name=\"_blendingState\" value=\"1\"/>"
      print "\t\t<var name=\"_depthWriteState\" value=\"0\"/>"
    }
    print "\t</object>"
    skipping = 1
    next
  }
  /<object refname="cubeMaterial" / && kind != "ui" {
    print "\t<object refname=\"cubeMaterial\" type=\"Wyl3Material\" root=\"true\">"
    print "\t\t<var name=\"_name\" value=\"cubeMaterial\"/>"
    print "\t\t<var name=\"_effectHandle\" ref=\"Wyl3.effect\"/>"
    print "\t\t<var name=\"_textureName_diffuse\" value=\"textures:/checker.kwz\"/>"
    if (kind == "wibble") {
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
