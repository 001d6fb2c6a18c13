#pragma once

#include <cstdint>

#include "core/io/objects/info.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/platform/bit_mask.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"
#include "render/scene/scene_nodes.h"

// Skeletons and the bindings that map a skeleton's bones onto the tracks of
// one animation (with left/right mirroring by bone name). Matrices are row
// vectors: a child's model matrix is its local matrix times its parent's.

namespace Core {
class kwMetaEnum;
}

namespace Anim {

// How a mirrored bone's rotation is reflected: the two quaternion
// components off the plane's normal axis are negated.
enum ReflectionType : int {
  kReflectNone = 0,
  kReflectPlaneYZ = 1,  // keeps x
  kReflectPlaneXZ = 2,  // keeps y
  kReflectPlaneXY = 3,  // keeps z; never stored (reads back as none)
};
Core::kwMetaEnum* getReflectionTypeMetaEnum();

#define KW_FIELDS_kwSkeletonBone(F)                              \
  F(_parentIndex, Core::kwIntMetaField, Core::kwDefault(-1))    \
  F(_blendMatrixIndex, Core::kwIntMetaField)                    \
  F(_translation, Math::kwVec3fMetaField)

class kwSkeletonBone : public Core::kwNamedObject {
  KW_CLASS(kwSkeletonBone, Core::kwNamedObject, KW_FIELDS_kwSkeletonBone)
  kwSkeletonBone() = default;

  // The parent in the skeleton's list; 0: the root (whose local matrix is
  // then the model matrix); the root itself has -1.
  int32_t _parentIndex = -1;
  // The skinning matrix; -1: the bone deforms no vertices.
  int32_t _blendMatrixIndex = 0;
  // Rest translation relative to the parent (used where an animation has
  // none for the bone).
  Math::kwVec3f _translation{0.0f, 0.0f, 0.0f};
};

class kwSkeletonBoneList : public Core::kwTObjectList<kwSkeletonBone> {
  KW_CLASS_VIA(kwSkeletonBoneList, Core::kwObjectList, Core::kwTObjectList<kwSkeletonBone>, KW_NO_FIELDS)
  explicit kwSkeletonBoneList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwSkeletonBone>(pool) {}
};

#define KW_FIELDS_kwSkeleton2(F)                                                                                   \
  F(_boneList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwSkeletonBoneList>(), Core::kwConstruct(),           \
    Core::kwReconstruct())                                                                                         \
  F(_inverseJointArray, Core::kwMemoryRefMetaField, Core::kwElementsOf<Math::kwMatrix44fMetaField>(),             \
    Core::kwDestruct(), Core::kwAlignment{16})

// Bones in list order, parents before their children. `_inverseJointArray`
// holds one inverse bind matrix per bone with a blend-matrix index: entry k
// belongs to blend-matrix index k (assigned in bone order from 0).
//
// A skeleton is usable once checked (at load, and when a system takes it):
// every bone after the root names an earlier bone as its parent, and every
// blend-matrix index lies within the inverse-joint matrices. A refused
// skeleton poses nothing.
class kwSkeleton2 : public Core::kwNamedObject {
  KW_CLASS(kwSkeleton2, Core::kwNamedObject, KW_FIELDS_kwSkeleton2)
  kwSkeleton2() = default;
  void userRelease() override;
  void onFileLoaded() override;

  // Skeleton operations, in slot order.
  // The first bone whose name equals the name ignoring case (no name: the
  // empty text); -1.
  virtual int getBoneIndex(const char* name) const;
  // From the cursor on, the first bone of that parent (the cursor moves
  // past every bone looked at); -1 at the end.
  virtual int getNextChildBone(int parentIndex, int& cursor) const;
  virtual int getChildBoneCount(int parentIndex) const;
  // The n-th child (from 0); -1.
  virtual int getChildBone(int parentIndex, int n) const;

  int getBoneCount() const { return _boneList != nullptr ? _boneList->getCount() : 0; }
  kwSkeletonBone* getBone(int i) const { return _boneList->getAt(i); }
  int getInverseJointCount() const {
    return static_cast<int>(_inverseJointArray.getSize() / sizeof(Math::kwMatrix44f));
  }
  const Math::kwMatrix44f* getInverseJoints() const {
    return static_cast<const Math::kwMatrix44f*>(_inverseJointArray.getData());
  }
  // Sizes the inverse-joint matrices (16-byte aligned, identity); 1 when no
  // memory could be had.
  int setInverseJointCount(int count);
  // Checks the bones against the matrices (reported); 0 when usable.
  int validate() const;
  bool isRefused() const { return _refused; }

  kwSkeletonBoneList* _boneList = nullptr;  // counted; made with the skeleton
  Core::kwMemory _inverseJointArray;        // kwMatrix44f, 16-byte aligned

 private:
  bool _refused = false;  // failed the check at load
};

class kwSkeleton2List : public Core::kwTObjectList<kwSkeleton2> {
  KW_CLASS_VIA(kwSkeleton2List, Core::kwObjectList, Core::kwTObjectList<kwSkeleton2>, KW_NO_FIELDS)
  explicit kwSkeleton2List(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwSkeleton2>(pool) {}
};

#define KW_FIELDS_kwSkeleton2Info(F)                                                                           \
  F(_skeletonList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwSkeleton2List>(), Core::kwConstruct(),      \
    Core::kwReconstruct())

// The head object of a skeleton file.
class kwSkeleton2Info : public Core::kwInfo {
  KW_CLASS(kwSkeleton2Info, Core::kwInfo, KW_FIELDS_kwSkeleton2Info)
  kwSkeleton2Info() = default;
  void userRelease() override;

  kwSkeleton2List* _skeletonList = nullptr;  // counted; made with the info
};

#define KW_FIELDS_kwAppearanceInfo(F)                                                                          \
  F(_skinGraphList, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwNodeList>(), Core::kwConstruct(),      \
    Core::kwReconstruct())

// The head object of an appearance file: the skinned graphs of a model.
class kwAppearanceInfo : public Core::kwInfo {
  KW_CLASS(kwAppearanceInfo, Core::kwInfo, KW_FIELDS_kwAppearanceInfo)
  kwAppearanceInfo() = default;
  void userRelease() override;

  Sg::kwNodeList* _skinGraphList = nullptr;  // counted; made with the info
};

#define KW_FIELDS_kwAnimationBinding2(F)                                                                          \
  F(_skeleton, Core::kwObjectRefMetaField, Core::kwRefersTo<kwSkeleton2>())                                       \
  F(_boneTransformSourceIndexArray, Core::kwMemoryRefMetaField, Core::kwElementsOf<Core::kwIntMetaField>(),       \
    Core::kwDestruct())                                                                                            \
  F(_bindCount, Core::kwIntMetaField)                                                                             \
  F(_chainSwapList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwIntList>())                              \
  F(_reflectionMask, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwBitMask>())

// The binding of one skeleton to one animation: per bone, the track that
// drives it (-1: none). Mirroring swaps the tracks of left/right pairs and
// gives the bones a reflection code (two bits per bone in the mask, bit 2b
// the low bit of bone b; code (t + 1) mod 4 for type t, read back as code -
// 1, code 0 as none).
class kwAnimationBinding2 : public Core::kwObject {
  KW_CLASS(kwAnimationBinding2, Core::kwObject, KW_FIELDS_kwAnimationBinding2)
  kwAnimationBinding2() = default;
  void userRelease() override;

  // Grows the index array to the bone count (kept when larger), fills the
  // bones' entries with 0 and takes the skeleton; 0.
  int setSkeleton(kwSkeleton2* skeleton);
  // Makes the mask on first use (2 bits per bone, clear).
  void setReflectionType(int bone, int type);
  // kReflectNone without a mask or outside it.
  int getReflectionType(int bone) const;
  void appendChainSwap(int a, int b, int type);
  // Pairs left bones (token L) with right bones (token R); the pair count.
  int mirrorBonePairs(const char* left, const char* right, int type);
  // The track of the bone when it lies within trackCount; else -1.
  int getTransformSourceIndex(int bone, int trackCount) const;
  int getIndexCount() const {
    return static_cast<int>(_boneTransformSourceIndexArray.getSize() / sizeof(int32_t));
  }
  int32_t* getIndices() const { return static_cast<int32_t*>(_boneTransformSourceIndexArray.getData()); }

  kwSkeleton2* _skeleton = nullptr;            // counted
  Core::kwMemory _boneTransformSourceIndexArray;  // int32 per bone
  int32_t _bindCount = 0;                      // bones that found a track
  Core::kwIntList* _chainSwapList = nullptr;   // counted; (a, b, type) triples, null until the first
  Core::kwBitMask* _reflectionMask = nullptr;  // counted; null: unmirrored
};

class kwAnimationBinding2List : public Core::kwTObjectList<kwAnimationBinding2> {
  KW_CLASS_VIA(kwAnimationBinding2List, Core::kwObjectList, Core::kwTObjectList<kwAnimationBinding2>, KW_NO_FIELDS)
  explicit kwAnimationBinding2List(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwAnimationBinding2>(pool) {}
};

}  // namespace Anim
