#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/object/meta/object.h"

// The sample's skinned model and its walk: a small skeleton with mirrored
// limbs (arm_l/arm_r and leg_l/leg_r pair under ("_l", "_r")); a weighted
// skinned mesh, one flat strip of width 0.2 in the x-y plane along each
// deforming bone (two-sided), whose vertices at a joint are shared half and half with
// the parent bone; and a compressed walk cycle of 2 seconds at 30 frames a
// second with one track per bone (legs and arms swing about x, left and
// right in opposite phase).
//
//   kwSkeleton2Info "skeleton": kwSkeleton2 "skinned" (8 bones)
//   kwSceneInfo "skinned"
//     kwGroup "skinned"
//       kwActor2 "skinnedActor" (a combiner on the skeleton)
//         kwBlendMatrixSelect "skin" (blend matrices 0..6, vertex blending on)
//           kwFxMaterialNode "skinnedMaterialNode" (the cube's material)
//             kwGeometry "skinnedGeometry"
//   kwCubeMaterial "cubeMaterial"
//
// The walk's file holds kwAnimation2Info "walk" with the repeating
// compressed animation "walk".

namespace Anim {
class kwSkeleton2;
class kwAnimation2RotSlpTxLrpRepEn;
}
namespace Sg {
class kwSceneInfo;
}

namespace AnimTools {

inline constexpr int kSampleBoneCount = 8;
inline constexpr int kSampleWalkRate = 30;
inline constexpr float kSampleWalkSeconds = 2.0f;

// A vertex of the sample mesh: its bind position, two blend-matrix indices
// and their weights.
struct kwSampleSkinVertex {
  float position[3];
  uint8_t bones[2];
  float weights[2];
};
// The mesh: vertices and triangle indices.
const std::vector<kwSampleSkinVertex>& kwSampleSkinVertices();
const std::vector<uint16_t>& kwSampleSkinIndices();

// The walk's source pose of a bone at a frame (before encoding): rotation
// x, y, z, w and translation x, y, z.
std::array<float, 7> kwSampleWalkPose(int frame, int bone);

// New objects (the caller releases them); null when memory runs out.
Anim::kwSkeleton2* kwMakeSampleSkeleton(Core::kwMemoryPool* pool = nullptr);
// The skinned scene on the skeleton (its actor's combiner takes it); with
// withMaterial false the geometry hangs straight under the blend select.
Sg::kwSceneInfo* kwMakeSampleSkinnedScene(Anim::kwSkeleton2* skeleton, Core::kwMemoryPool* pool = nullptr,
                                          bool withMaterial = true);
// The walk's compressed stream (empty when it cannot be encoded).
std::vector<uint8_t> kwMakeSampleWalkStream();
// The walk as a repeating compressed animation named "walk".
Anim::kwAnimation2RotSlpTxLrpRepEn* kwMakeSampleWalk(Core::kwMemoryPool* pool = nullptr);

// Writes the skeleton, the scene and its material to one object file and
// the walk's animation to a second one (kinds by their extensions); 0 on
// success.
int kwWriteSampleSkinnedModel(const char* modelPath, const char* walkPath);

}  // namespace AnimTools
