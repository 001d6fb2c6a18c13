#pragma once

#include <cstdint>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_sequence.h"
#include "render/transform/transform_source3.h"

// Groups that place their subtree in space or in time: a transform (its own
// matrix, or one a time-driven source computes; it feeds the model-view
// matrix or one texture matrix), a simple transform (a matrix someone else
// owns) and a time transform (scale and bias on the walk's time).

namespace Sg {

// A time-driven matrix source of a transform.
#define KW_FIELDS_kwTransformSource(F) \
  F(_newTransformSource, kwObjectRefMetaField, kwRefersTo<::Core::kwObject>(), kwNotPersistent())

class kwTransformSource : public Core::kwObject {
  KW_CLASS(kwTransformSource, Core::kwObject, KW_FIELDS_kwTransformSource)
  kwTransformSource() = default;

  // Source operations, in slot order. The time is in nanoseconds.
  virtual void evaluate(Math::kwMatrix44f& out, int64_t nanoseconds) = 0;
  virtual bool isTransformable() const = 0;
  virtual void transform(const Math::kwMatrix44f& matrix) = 0;
  virtual void reset() = 0;

  Core::kwObject* _newTransformSource = nullptr;  // counted
};

// Matrix targets of a transform: 0 the model-view matrix, 9 to 16 the
// texture matrices of units 0 to 7.
inline constexpr int kTransformTargetModelView = 0;
inline constexpr int kTransformTargetFirstTexture = 9;
inline constexpr int kTransformTargetLastTexture = 16;
// Inherent flag of a transform driven by a source.
inline constexpr int kTransformSourceFlag = 256;

#define KW_FIELDS_kwTransform(F)                                             \
  F(_m, ::Math::kwMatrix44fMetaField, kwDefault(::Sg::kSceneIdentity), kwAlignment{16}) \
  F(_target, kwIntMetaField)                                                 \
  F(_transformInput, kwObjectRefMetaField, kwRefersTo<::Sg::kwTransformSource>())    \
  F(_transformInput3, kwObjectRefMetaField, kwRefersTo<::Sg::kwTransformSource3>())

// `_transformInput3` is a keyframed source (full matrices, times in
// seconds): the walk takes the node's matrix from it at the walk's time,
// also when a time-driven `_transformInput` is set beside it; its owners
// read it at times of their own (an animation's root motion). A matrix
// folded into a transform with a keyframed source goes into every key.
class kwTransform : public kwGroup {
  KW_CLASS(kwTransform, kwGroup, KW_FIELDS_kwTransform)
  kwTransform() = default;

  bool isTransformable() const override;
  void transform(const Math::kwMatrix44f& matrix) override;
  int getInherentFlags() const override {
    return _transformInput != nullptr || _transformInput3 != nullptr ? kTransformSourceFlag : 0;
  }
  void reset() override;
  virtual void setMatrix(const Math::kwMatrix44f& matrix) { _m = matrix; }

  // The matrix the walk uses at a time (seconds), in whole 0.1 ms steps:
  // the keyframed source's when there is one, else the time-driven
  // source's, else `_m`.
  void getMatrixAt(float seconds, Math::kwMatrix44f& out) const;

  alignas(16) Math::kwMatrix44f _m = kSceneIdentity;
  int _target = kTransformTargetModelView;
  kwTransformSource* _transformInput = nullptr;  // counted
  kwTransformSource3* _transformInput3 = nullptr;  // counted
};

#define KW_FIELDS_kwSimpleTransform(F) \
  F(_matrix, kwRawRefMetaField, kwNotPersistent())

// A transform whose matrix belongs to someone else (null: the identity).
class kwSimpleTransform : public kwGroup {
  KW_CLASS(kwSimpleTransform, kwGroup, KW_FIELDS_kwSimpleTransform)
  kwSimpleTransform() = default;

  const Math::kwMatrix44f* _matrix = nullptr;  // not owned
};

#define KW_FIELDS_kwTimeTransform(F)            \
  F(_scale, kwFloatMetaField, kwDefault(1.0f)) \
  F(_bias, kwFloatMetaField)

class kwTimeTransform : public kwGroup {
  KW_CLASS(kwTimeTransform, kwGroup, KW_FIELDS_kwTimeTransform)
  kwTimeTransform() = default;

  // The subtree's time for a parent time (seconds on the engine timer),
  // kept inside the timer's range.
  virtual void getLocalTime(float& out, float time) const;
  static float mapTime(float time, float scale, float bias, float range);

  float _scale = 1.0f;
  float _bias = 0.0f;
};

// Whole 0.1 ms steps of a time in seconds, as nanoseconds (saturating; NaN
// gives 0).
int64_t kwTransformTimeNanoseconds(float seconds);

}  // namespace Sg
