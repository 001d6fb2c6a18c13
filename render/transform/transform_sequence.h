#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/utils/play_mode.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/quaternion.h"
#include "math/meta/math_containers.h"

// Keyframed matrix sources: the per-bone tracks of generic animations and
// the keyframed input of a transform node. Key times are integer
// milliseconds.

namespace Sg {

// Channel bits of a source's keys.
inline constexpr uint32_t kSource2Translation = 1u, kSource2Quaternion = 2u, kSource2Euler = 4u, kSource2Scale = 8u,
                          kSource2Shear = 16u;

// A named, time-driven source of translations and rotations (abstract).
// Times are integer milliseconds; the cache argument of the queries is the
// index of the upper key of the pair found last (callers start it at 1).
class kwTransformSource2 : public Core::kwNamedObject {
  KW_CLASS(kwTransformSource2, Core::kwNamedObject, KW_NO_FIELDS)
  kwTransformSource2() = default;

  virtual bool supportsTranslationAndRotation() const { return false; }
  // 0; both at a time.
  virtual int getTranslationAndRotation(Math::kwQuaternionf&, Math::kwVec3f&, int32_t, int&) const { return 1; }
  // 0, or 1 (output unchanged) when the source has no such keys.
  virtual int getTranslation(Math::kwVec3f&, int32_t, int&) const { return 1; }
  virtual int getRotation(Math::kwQuaternionf&, int32_t, int&) const { return 1; }
  virtual bool supportsScaleAndShear() const { return false; }
  // 1: not provided.
  virtual int getScale(float&, float&, float&, int32_t, int&) const { return 1; }
  virtual int getShear(float&, float&, float&, int32_t, int&) const { return 1; }
  virtual uint32_t getSupportedTransforms() const { return 0; }
  // The time of the last key, in milliseconds.
  virtual int getEndTime() const { return 0; }
  virtual int getPlayMode() const { return Utils::KW_UTILS_PLAY_MODE_REPEAT; }
  virtual bool supportsKeys() const { return false; }
  virtual int getRotationAtKeys(Math::kwQuaternionf&, int, int, float) const { return 1; }
  virtual int getTranslationAndRotationAtKeys(Math::kwQuaternionf&, Math::kwVec3f&, int, int, float) const { return 1; }
  // The key pair of a time: key0 out, the upper key in the cache; the
  // fraction between them.
  virtual float findKeys(int32_t, int& key0, int& cache) const {
    key0 = cache = 0;
    return 0.0f;
  }
  virtual int getKeyCount() const { return 0; }
  virtual int getKeyTime(int) const { return 0; }
  // The interpolation code of a channel bit.
  virtual int getInterpolation(uint32_t) const { return 0; }
  // Adds a key at a time from the values there; 0, or 1 when it cannot.
  virtual int insertKey(int32_t) { return 1; }
};

class kwTransformSource2Keyframed : public kwTransformSource2 {
  KW_CLASS(kwTransformSource2Keyframed, kwTransformSource2, KW_NO_FIELDS)
  kwTransformSource2Keyframed() = default;
};

#define KW_FIELDS_kwTransformSequence2(F)                                                                         \
  F(_timeList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwIntList>(), Core::kwConstruct(),            \
    Core::kwReconstruct())                                                                                      \
  F(_translationList, Core::kwObjectRefMetaField, Core::kwRefersTo<Math::kwVec3fList>(), Core::kwConstruct(),   \
    Core::kwReconstruct())                                                                                      \
  F(_quaternionList, Core::kwObjectRefMetaField, Core::kwRefersTo<Math::kwQuaternionfList>(), Core::kwConstruct(), \
    Core::kwReconstruct())                                                                                      \
  F(_scaleList, Core::kwObjectRefMetaField, Core::kwRefersTo<Math::kwVec3fList>(), Core::kwConstruct(),         \
    Core::kwReconstruct())                                                                                      \
  F(_shearList, Core::kwObjectRefMetaField, Core::kwRefersTo<Math::kwVec3fList>(), Core::kwConstruct(),         \
    Core::kwReconstruct())                                                                                      \
  F(_centerOfRotation, Math::kwVec3fMetaField)                                                                  \
  F(_timeOffset, Core::kwIntMetaField)                                                                          \
  F(_duration, Core::kwIntMetaField, Core::kwDefault(-1))                                                       \
  F(_playMode, Core::kwEnumMetaField, Core::kwEnumOf{&::Utils::getPlayModeMetaEnum})                            \
  F(_interpolation, Core::kwUnsignedCharArrayMetaField, Core::kwNum(5))                                         \
  F(_supportedTransforms, Core::kwUnsignedCharMetaField)                                                        \
  F(_lastTime, Core::kwIntMetaField, Core::kwNotPersistent())

// Keys at increasing integer times with one translation, rotation, scale
// and shear each. The play mode maps times past `_duration` (from the
// first key) back into the keys: repeat and loop wrap (loop interpolates
// from the last key back to the first), bounce plays odd cycles backwards,
// clamp holds the last key, bounce-once and manual hold the first.
// Interpolation codes: entry 0 translation (1 linear, 0 the earlier key),
// entry 1 rotation (0 the earlier key, 3 spherical, others normalised
// linear); they are 1, 3, 1, 1, 1 after construction and after loading.
class kwTransformSequence2 : public kwTransformSource2Keyframed {
  KW_CLASS(kwTransformSequence2, kwTransformSource2Keyframed, KW_FIELDS_kwTransformSequence2)
  kwTransformSequence2() = default;
  void onConstructed(bool constructing) override;
  void onFileLoaded() override;
  void userRelease() override;

  bool supportsTranslationAndRotation() const override { return true; }
  int getTranslationAndRotation(Math::kwQuaternionf& q, Math::kwVec3f& t, int32_t time, int& cache) const override;
  int getTranslation(Math::kwVec3f& out, int32_t time, int& cache) const override;
  int getRotation(Math::kwQuaternionf& out, int32_t time, int& cache) const override;
  bool supportsScaleAndShear() const override { return true; }
  uint32_t getSupportedTransforms() const override { return _supportedTransforms; }
  int getEndTime() const override;
  int getPlayMode() const override { return _playMode; }
  bool supportsKeys() const override { return true; }
  int getRotationAtKeys(Math::kwQuaternionf& out, int key0, int key1, float f) const override;
  int getTranslationAndRotationAtKeys(Math::kwQuaternionf& q, Math::kwVec3f& t, int key0, int key1,
                                      float f) const override;
  float findKeys(int32_t time, int& key0, int& cache) const override;
  int getKeyCount() const override { return _timeList != nullptr ? _timeList->getCount() : 0; }
  int getKeyTime(int index) const override;
  int getInterpolation(uint32_t bit) const override;
  int insertKey(int32_t time) override;

  // Appends a translation key (times must increase).
  void appendKey(int32_t milliseconds, const Math::kwVec3f& translation);

  // The keys and fraction of a time: key0 == key1 for a single key's
  // values; false without keys.
  bool locate(int32_t time, int& cache, int& key0, int& key1, float& f) const;

  Core::kwIntList* _timeList = nullptr;                  // counted; made with the sequence
  Math::kwVec3fList* _translationList = nullptr;         // counted; made with the sequence
  Math::kwQuaternionfList* _quaternionList = nullptr;    // counted; made with the sequence
  Math::kwVec3fList* _scaleList = nullptr;               // counted; made with the sequence
  Math::kwVec3fList* _shearList = nullptr;               // counted; made with the sequence
  Math::kwVec3f _centerOfRotation{0.0f, 0.0f, 0.0f};    // carried, not evaluated
  int32_t _timeOffset = 0;                               // milliseconds taken off the evaluation time
  int32_t _duration = -1;
  int _playMode = Utils::KW_UTILS_PLAY_MODE_REPEAT;
  uint8_t _interpolation[5] = {1, 3, 1, 1, 1};
  uint8_t _supportedTransforms = 0;
  int32_t _lastTime = 0;
};

class kwTransformSource2List : public Core::kwTObjectList<kwTransformSource2> {
  KW_CLASS_VIA(kwTransformSource2List, Core::kwObjectList, Core::kwTObjectList<kwTransformSource2>, KW_NO_FIELDS)
  explicit kwTransformSource2List(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwTransformSource2>(pool) {}
};

}  // namespace Sg
