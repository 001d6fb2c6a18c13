#pragma once

#include <cstdint>

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"
#include "math/vec4.h"

// Culling of bounding boxes (minimum and maximum corner) against the clip
// volume of a matrix: the points p whose image p x M = (x, y, z, w)
// satisfies -w <= x, y, z <= w; and against the occluders of precomputed
// occlusion data.

namespace Sg {

enum kwBoxClass : int { kBoxOutside = 0, kBoxStraddling = 1, kBoxInside = 2 };

int kwClassifyBox(const Math::kwVec3f& min, const Math::kwVec3f& max, const Math::kwMatrix44f& m);

inline constexpr int kOcclusionMaxPlanes = 706;
inline constexpr int kOcclusionMaxNodes = 700;

// One inner node of the occluder tree: a plane index into `_planes` and the
// references of its front and back sides. A reference of 0 or more is a
// node index; -k is a leaf whose plane is `_planes` entry k (k >= 1), the
// space behind it occluded.
struct kwOcclusionNode {
  int16_t plane, front, back;
};
static_assert(sizeof(kwOcclusionNode) == 6 && alignof(kwOcclusionNode) == 2, "the file layout of a node");

// The view record: an unused vector, the four planes bounding the view,
// the viewpoint (x, y, z, 1) in world space and the depth plane.
inline constexpr int kOcclusionViewPlanes = 1, kOcclusionViewpoint = 5, kOcclusionDepthPlane = 6;

#define KW_FIELDS_kwOcclusionData(F)                                                 \
  F(_planes, ::Math::kwVec4fArrayMetaField, kwNum(kOcclusionMaxPlanes))              \
  F(_planeMinZ, kwFloatArrayMetaField, kwNum(kOcclusionMaxNodes))                    \
  F(_planeMaxZ, kwFloatArrayMetaField, kwNum(kOcclusionMaxNodes))                    \
  F(_numPlanes, kwIntMetaField)                                                      \
  F(_nodes, kwShortArrayMetaField, kwNum(3 * kOcclusionMaxNodes))                    \
  F(_nodeMinZ, kwFloatArrayMetaField, kwNum(kOcclusionMaxNodes))                     \
  F(_nodeMaxZ, kwFloatArrayMetaField, kwNum(kOcclusionMaxNodes))                     \
  F(_numNodes, kwIntMetaField)                                                       \
  F(_rootNode, kwShortMetaField)                                                     \
  F(_viewInfo, ::Math::kwVec4fArrayMetaField, kwNum(7), kwAlignment{16})             \
  F(_boxEpsilon, kwFloatMetaField, kwDefault(0.075f))                                \
  F(_enabled, kwBoolMetaField)

// Occluders precomputed for one viewpoint: a tree of planes splitting the
// space, whose leaves say what lies behind an occluder, with the depth
// ranges of every node and leaf. Both queries are pure and safe from any
// thread. Data whose indices leave their lists or whose tree loops is
// reported when it is loaded and left disabled; the queries themselves
// treat any such reference as visible, so damaged data never hides
// anything.
class kwOcclusionData : public Core::kwObject {
  KW_CLASS(kwOcclusionData, Core::kwObject, KW_FIELDS_kwOcclusionData)
  kwOcclusionData() = default;
  void onFileLoaded() override;

  // 1 when the box (corners in box space, W its rigid world matrix) is
  // hidden, 0 when it may be visible.
  int isBoxOccluded(const Math::kwVec3f& min, const Math::kwVec3f& max, const Math::kwMatrix44f& w) const;
  // 1 when some part of the world-space quadrilateral may be visible, 0
  // when it is hidden.
  int isQuadVisible(const Math::kwVec3f points[4]) const;
  // Empty text when the lists and references are sound, else what is
  // wrong with them.
  const char* validate() const;

  Math::kwVec4f _planes[kOcclusionMaxPlanes] = {};
  float _planeMinZ[kOcclusionMaxNodes] = {};
  float _planeMaxZ[kOcclusionMaxNodes] = {};
  int32_t _numPlanes = 0;
  kwOcclusionNode _nodes[kOcclusionMaxNodes] = {};
  float _nodeMinZ[kOcclusionMaxNodes] = {};
  float _nodeMaxZ[kOcclusionMaxNodes] = {};
  int32_t _numNodes = 0;
  int16_t _rootNode = 0;
  alignas(16) Math::kwVec4f _viewInfo[7] = {};
  float _boxEpsilon = 0.075f;
  bool _enabled = false;
};

}  // namespace Sg
