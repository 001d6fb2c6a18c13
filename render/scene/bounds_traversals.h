#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"
#include "render/scene/traversal.h"

// Two small walks over the node-handler machinery that compute bounding
// volumes of scene subtrees.
//
// kwTraversalCalculateBounds computes one volume for a whole subtree into
// the caller's `_resultBound`, using stored bounds wherever nodes have them
// and descending only where they do not. kwTraversalCreateBounds computes
// and stores a `_bound` on every node of a subtree, bottom up (a node
// without one, or with an empty one, is left with none).
//
// Bone selects read the instance's palettes: inside a blend-matrix select
// bone index i is the i-th entry of the select's `_blendMatrixIndices`
// (the palette built for the subtree), elsewhere the i-th matrix of the
// bone palette. A bone select without a palette, or whose index lies
// outside it, aborts the walk (result 2); the volumes made so far stay.
// Both walks run on the calling thread, one traverse per traversal.

namespace Math {
class kwVolume;
class kwVolumeList;
}

namespace Sg {

#define KW_FIELDS_kwTraversalBoundsInstance(F)                  \
  F(_boneMatrixPalette, kwRawRefMetaField, kwNotPersistent())  \
  F(_blendMatrixPalette, kwRawRefMetaField, kwNotPersistent()) \
  F(_blendMatrixPaletteLength, kwIntMetaField)

class kwTraversalCalculateBoundsInstance : public kwTraversalInstance {
  KW_CLASS(kwTraversalCalculateBoundsInstance, kwTraversalInstance, KW_FIELDS_kwTraversalBoundsInstance)
  kwTraversalCalculateBoundsInstance() = default;

  const Math::kwMatrix44f* _boneMatrixPalette = nullptr;  // not owned
  const Math::kwMatrix44f* _blendMatrixPalette = nullptr;  // not owned
  int _blendMatrixPaletteLength = 0;
  int _boneMatrixPaletteLength = 0;  // entries of the bone palette
};

class kwTraversalCreateBoundsInstance : public kwTraversalInstance {
  KW_CLASS(kwTraversalCreateBoundsInstance, kwTraversalInstance, KW_FIELDS_kwTraversalBoundsInstance)
  kwTraversalCreateBoundsInstance() = default;

  const Math::kwMatrix44f* _boneMatrixPalette = nullptr;  // not owned
  const Math::kwMatrix44f* _blendMatrixPalette = nullptr;  // not owned
  int _blendMatrixPaletteLength = 0;
  int _boneMatrixPaletteLength = 0;  // entries of the bone palette
};

#define KW_FIELDS_kwTraversalCalculateBounds(F)                                                        \
  F(_boundingVolumeScale, ::Math::kwVec3fMetaField, kwDefault(::Math::kwVec3f(1.0f, 1.0f, 1.0f)))      \
  F(_boundingVolumeType, kwObjectRefMetaField, kwRefersTo<::Core::kwMetaObject>(), kwNotCounted())     \
  F(_resultBound, kwObjectRefMetaField, kwRefersTo<::Math::kwVolume>())                               \
  F(_boundList, kwObjectRefMetaField, kwRefersTo<::Math::kwVolumeList>(), kwConstruct(), kwReconstruct())

class kwTraversalCalculateBounds : public kwTraversal {
  KW_CLASS(kwTraversalCalculateBounds, kwTraversal, KW_FIELDS_kwTraversalCalculateBounds)
  kwTraversalCalculateBounds() = default;

  // Empties `_resultBound` and fills it with the subtree's volume (of the
  // result's class); nothing without a result volume.
  float traverse(kwNode* root) override;
  Core::kwMetaObject* getInstanceMeta() const override;
  void onConstructed(bool constructing) override;
  void userRelease() override;

  // The palettes the next walk's instance starts with (not owned).
  void setBonePalette(const Math::kwMatrix44f* palette, int length) {
    _bonePalette = palette;
    _bonePaletteLength = length;
  }
  void setBlendPalette(const Math::kwMatrix44f* palette, int length) {
    _blendPalette = palette;
    _blendPaletteLength = length;
  }
  void beginInstance(kwTraversalInstance* instance, kwNode* root) override;
  // The result of the last walk's root visit (2: aborted).
  int getLastResult() const { return _lastResult; }
  void traverseRoot(kwTraversalInstance* instance, kwNode* root) override;

  Math::kwVec3f _boundingVolumeScale{1.0f, 1.0f, 1.0f};
  Core::kwMetaObject* _boundingVolumeType = nullptr;  // not counted
  Math::kwVolume* _resultBound = nullptr;             // counted
  Math::kwVolumeList* _boundList = nullptr;           // made with the traversal

 private:
  const Math::kwMatrix44f* _bonePalette = nullptr;
  int _bonePaletteLength = 0;
  const Math::kwMatrix44f* _blendPalette = nullptr;
  int _blendPaletteLength = 0;
  int _lastResult = 0;
};

#define KW_FIELDS_kwTraversalCreateBounds(F)                                                      \
  F(_boundingVolumeScale, ::Math::kwVec3fMetaField, kwDefault(::Math::kwVec3f(1.0f, 1.0f, 1.0f))) \
  F(_actorScale, kwFloatMetaField, kwDefault(1.0f))                                               \
  F(_boundingVolumeType, kwObjectRefMetaField, kwRefersTo<::Core::kwMetaObject>(), kwNotCounted()) \
  F(_transformBounds, kwBoolMetaField, kwDefault(true))

class kwTraversalCreateBounds : public kwTraversal {
  KW_CLASS(kwTraversalCreateBounds, kwTraversal, KW_FIELDS_kwTraversalCreateBounds)
  kwTraversalCreateBounds() = default;

  Core::kwMetaObject* getInstanceMeta() const override;
  void onConstructed(bool constructing) override;
  void beginInstance(kwTraversalInstance* instance, kwNode* root) override;
  void traverseRoot(kwTraversalInstance* instance, kwNode* root) override;
  void setBonePalette(const Math::kwMatrix44f* palette, int length) {
    _bonePalette = palette;
    _bonePaletteLength = length;
  }
  void setBlendPalette(const Math::kwMatrix44f* palette, int length) {
    _blendPalette = palette;
    _blendPaletteLength = length;
  }
  int getLastResult() const { return _lastResult; }

  Math::kwVec3f _boundingVolumeScale{1.0f, 1.0f, 1.0f};
  float _actorScale = 1.0f;
  Core::kwMetaObject* _boundingVolumeType = nullptr;  // not counted
  bool _transformBounds = true;

 private:
  const Math::kwMatrix44f* _bonePalette = nullptr;
  int _bonePaletteLength = 0;
  const Math::kwMatrix44f* _blendPalette = nullptr;
  int _blendPaletteLength = 0;
  int _lastResult = 0;
};

}  // namespace Sg
