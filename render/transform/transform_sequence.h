#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/matrix44.h"
#include "math/meta/math_containers.h"

// Keyframed matrix sources: the per-bone tracks of generic animations and
// the keyframed input of a transform node. Key times are integer
// milliseconds.

namespace Sg {

// A named, time-driven matrix source (abstract).
class kwTransformSource2 : public Core::kwNamedObject {
  KW_CLASS(kwTransformSource2, Core::kwNamedObject, KW_NO_FIELDS)
  kwTransformSource2() = default;

  // The time of the last key, in milliseconds.
  virtual int getEndTime() const { return 0; }
  // The source's matrix at a time in seconds; true when it has one.
  virtual bool getMatrix(Math::kwMatrix44f& out, float seconds) const;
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
  F(_timeOffset, Core::kwIntMetaField)                                                                          \
  F(_duration, Core::kwIntMetaField, Core::kwDefault(-1))

// Keys of translations at increasing times.
//
// First form: translation keys only, interpolated linearly and held before
// the first and after the last key; the rotation, scale and shear lists,
// the play modes, the interpolation codes and the key cache come with the
// keyframed transform sources.
class kwTransformSequence2 : public kwTransformSource2Keyframed {
  KW_CLASS(kwTransformSequence2, kwTransformSource2Keyframed, KW_FIELDS_kwTransformSequence2)
  kwTransformSequence2() = default;
  void userRelease() override;

  int getEndTime() const override;
  // The translation at the time (less `_timeOffset`) on the identity;
  // true. Without keys the identity.
  bool getMatrix(Math::kwMatrix44f& out, float seconds) const override;
  // Appends a key (times must increase).
  void appendKey(int32_t milliseconds, const Math::kwVec3f& translation);

  Core::kwIntList* _timeList = nullptr;          // counted; made with the sequence
  Math::kwVec3fList* _translationList = nullptr;  // counted; made with the sequence
  int32_t _timeOffset = 0;                       // milliseconds taken off the evaluation time
  int32_t _duration = -1;
};

class kwTransformSource2List : public Core::kwTObjectList<kwTransformSource2> {
  KW_CLASS_VIA(kwTransformSource2List, Core::kwObjectList, Core::kwTObjectList<kwTransformSource2>, KW_NO_FIELDS)
  explicit kwTransformSource2List(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwTransformSource2>(pool) {}
};

}  // namespace Sg
