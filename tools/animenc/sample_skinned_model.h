#pragma once

#include <cstdint>
#include <vector>

#include "core/object/meta/object.h"

// The sample's skinned model and its walk: a small skeleton with mirrored
// limbs (arm_l/arm_r and leg_l/leg_r pair under ("_l", "_r")), a scene in
// which each bone carries a box (the cube's geometry under a bone select)
// beneath an actor, and a compressed walk cycle of 2 seconds at 30 frames a
// second with one track per bone (legs and arms swing about x, left and
// right in opposite phase).
//
//   kwSkeleton2Info "skeleton": kwSkeleton2 "skinned" (8 bones)
//   kwSceneInfo "skinned"
//     kwModelNode "skinned"
//       kwActor2 "skinnedActor"
//         kwModelViewMatrixBoneSelect "<bone>" (bones 1..7)
//           kwGeometry "cubeGeometry" (shared)

namespace Anim {
class kwSkeleton2;
}
namespace Sg {
class kwSceneInfo;
}

namespace AnimTools {

inline constexpr int kSampleBoneCount = 8;

// New objects (the caller releases them); null when memory runs out.
Anim::kwSkeleton2* kwMakeSampleSkeleton(Core::kwMemoryPool* pool = nullptr);
Sg::kwSceneInfo* kwMakeSampleSkinnedScene(Core::kwMemoryPool* pool = nullptr);
// The walk's compressed stream (empty when it cannot be encoded).
std::vector<uint8_t> kwMakeSampleWalkStream();

// Writes the skeleton and the scene to one object file (kind by the
// extension) and the walk's stream to a second file; 0 on success.
int kwWriteSampleSkinnedModel(const char* modelPath, const char* walkHostPath);

}  // namespace AnimTools
