#!/bin/sh
# effects_scale_check.sh KWTOOL SCRIPTS LEVEL ROOT COUNT EFFECT STATUS TEXT SETTINGS PROGRAM ARGS...
#
# level_scale_check.sh on the sample level (KWX source LEVEL) with COUNT
# more entities on a grid over the ground, each playing the effect EFFECT
# (a path such as effects:/fountain) through an effect component, and the
# level's world effect budget raised so that the effects are bounded by
# the frame's dynamic geometry, not by their pools.
kwtool=$1
scripts=$2
level=$3
root=$4
count=$5
effect=$6
shift 6
scratch=$(mktemp -d /tmp/pyrewell_effects_XXXXXX) || exit 1
trap 'rm -rf "$scratch"' EXIT
awk -v count="$count" -v effect="$effect" '
  BEGIN {
    n = split("_kwVfxSpriteCount _kwVfxTrailCount _kwVfxSpawnLocationCount _kwVfxSphericalSpawnLocationCount " \
              "_kwVfxRangedCurveSpawnRateCount _kwVfxBoltCount _VfxEntityBoltCount _spawnedEffectPoolCapacity " \
              "_pghPoolSize _geoAndMaterialPoolSize", small, " ")
    for (k = 1; k <= n; ++k) raised[small[k]] = 4096
    n = split("_kwVfxSpriteInstanceCount _kwVfxTrailInstanceCount _emitterCapacity _instanceCapacity", large, " ")
    for (k = 1; k <= n; ++k) raised[large[k]] = 65536
  }
  /<object refname="testWorldVfxBudget"/ {
    print
    for (name in raised) printf "\t\t<var name=\"%s\" value=\"%d\"/>\n", name, raised[name]
    budget = 1
    next
  }
  budget && /<\/object>/ { budget = 0 }
  budget && match($0, /name="[^"]*"/) && (substr($0, RSTART + 6, RLENGTH - 7) in raised) { next }
  /^<\/kwx>/ {
    for (i = 0; i < count; ++i) {
      printf "\t<object refname=\"fx%d\" type=\"Entity\" root=\"true\">\n", i
      printf "\t\t<var name=\"_transformComponent\" ref=\"this.fx%dT\"/>\n", i
      printf "\t\t<var name=\"_components\" ref=\"this.fx%dC\"/>\n\t</object>\n", i
      printf "\t<object refname=\"fx%dT\" type=\"TransformComponent\">\n", i
      printf "\t\t<var name=\"_position\" value=\"%g,%g,0\"/>\n\t</object>\n", i % 20 - 10, int(i / 20) - 8
      printf "\t<object refname=\"fx%dC\" type=\"ComponentHashTable\" count=\"1\">\n", i
      printf "\t\t<dictitem key=\"EffectComponent\" ref=\"this.fx%dE\"/>\n\t</object>\n", i
      printf "\t<object refname=\"fx%dE\" type=\"EffectComponent\">\n", i
      printf "\t\t<var name=\"_effects\" ref=\"this.fx%dL\"/>\n\t</object>\n", i
      printf "\t<object refname=\"fx%dL\" type=\"EffectComponentItemList\" count=\"1\">\n", i
      printf "\t\t<listitem ref=\"this.fx%dI\"/>\n\t</object>\n", i
      printf "\t<object refname=\"fx%dI\" type=\"EffectComponentItem\">\n", i
      printf "\t\t<var name=\"_effectFileName\" value=\"%s\"/>\n\t</object>\n", effect
    }
  }
  { print }
' "$level" >"$scratch/effects.kwx" || exit 1
"$(dirname "$0")/level_scale_check.sh" "$kwtool" "$scripts" "$scratch/effects.kwx" "$root" bare 0 "$@"
