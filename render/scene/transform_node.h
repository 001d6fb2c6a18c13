#pragma once

#include "render/scene/scene_nodes.h"

// A group placing its subtree in space: its own matrix `_m` (local times
// parent), fed into the matrix stack `_target` names (0 the model-view
// matrix, 9 to 16 the texture matrices of units 0 to 7).
//
// First form: only the static matrix is here, for the scenes the tools
// write; the transform sources behind `_transformInput` and
// `_transformInput3` (with their classes), their effect on
// isTransformable, transform and reset, and the traversal's transform
// handlers complete it with the other transform nodes.

namespace Sg {

#define KW_FIELDS_kwTransform(F)                                        \
  F(_m, ::Math::kwMatrix44fMetaField, kwDefault(::Sg::kSceneIdentity)) \
  F(_target, kwIntMetaField)                                           \
  F(_transformInput, kwObjectRefMetaField, kwRefersTo<::Core::kwObject>()) \
  F(_transformInput3, kwObjectRefMetaField, kwRefersTo<::Core::kwObject>())

// The inherent flag of a transform driven by a source.
inline constexpr int kAnimatedTransformFlag = 0x100;

class kwTransform : public kwGroup {
  KW_CLASS(kwTransform, kwGroup, KW_FIELDS_kwTransform)
  kwTransform() = default;

  bool isTransformable() const override { return getParentCount() < 2; }
  // _m = _m x matrix.
  void transform(const Math::kwMatrix44f& matrix) override;
  int getInherentFlags() const override {
    return _transformInput != nullptr || _transformInput3 != nullptr ? kAnimatedTransformFlag : 0;
  }
  // A static matrix survives a reset.
  void reset() override {}
  virtual void setMatrix(const Math::kwMatrix44f& matrix) { _m = matrix; }

  alignas(16) Math::kwMatrix44f _m = kSceneIdentity;
  int _target = 0;
  Core::kwObject* _transformInput = nullptr;   // counted
  Core::kwObject* _transformInput3 = nullptr;  // counted
};

}  // namespace Sg
