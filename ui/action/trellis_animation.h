#pragma once

#include "core/object/containers/element_pool.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "ui/action/trellis_time.h"
#include "ui/functional/trellis_object.h"

// Animations of scenes: an animation is the list of its tracks; playing one
// on a scene makes an animation instance that holds the playing time and
// speed, advanced once a frame by the scene's update.
//
// First form: the animation, its category, the abstract track and the
// instance with their fields, and the instance's clock (its time advances
// by speed x frame delta, held in [0, end] or wrapped by the length when
// looping); the issue of animations (114) adds the track kinds, the
// keyframes, the registry of named animations and the hand-over of field
// values between animations.

class TrellisScene;
class TrellisAnimationInstance;

// Compared by identity only: instances whose animations share a category
// replace each other on a scene.
class TrellisAnimationCategory : public Core::kwNamedObject {
  KW_CLASS(TrellisAnimationCategory, Core::kwNamedObject, KW_NO_FIELDS)
  TrellisAnimationCategory() = default;
};

// A track: the list of its elements (keyframes or field tracks).
class TrellisTrack : public Core::kwObjectList {
  KW_CLASS(TrellisTrack, Core::kwObjectList, KW_NO_FIELDS)
  TrellisTrack() = default;
  // ---- Virtual operations, in slot order after those of the list ----
  // Forgets the evaluation state for an instance being replaced.
  virtual void reset(TrellisAnimationInstance* /*instance*/) {}
  // Applies the track at the instance's current time.
  virtual void evaluate(TrellisAnimationInstance* /*instance*/) {}
};

class TrellisTrackList : public Core::kwTObjectList<TrellisTrack> {
  KW_CLASS_VIA(TrellisTrackList, Core::kwObjectList, Core::kwTObjectList<TrellisTrack>, KW_NO_FIELDS)
  explicit TrellisTrackList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisTrack>(pool) {}
};

class TrellisAnimation;

#define KW_FIELDS_TrellisAnimation(F)                                                                        \
  F(_length, Core::kwPropertyFieldMetaField, TrellisFrameProperty<TrellisAnimation, &TrellisAnimation::_lengthFloat>{}) \
  F(_name, Core::kwStringMetaField)                                                                          \
  F(_scene, Core::kwHandleMetaField, Core::kwRefersTo<TrellisScene>(), Core::kwDeepCopy{Core::kwCopyShared}) \
  F(_lengthFloat, Core::kwFloatMetaField)                                                                    \
  F(_loop, Core::kwBoolMetaField)                                                                            \
  F(_category, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisAnimationCategory>())

class TrellisAnimation : public TrellisTrackList {
  KW_CLASS(TrellisAnimation, TrellisTrackList, KW_FIELDS_TrellisAnimation)
  explicit TrellisAnimation(Core::kwMemoryPool* pool = nullptr) : TrellisTrackList(pool) {}

  KW_TRELLIS_PROPERTY_SLOT(_length)
  Core::kwStringRef _name;
  Core::kwHandle _scene;  // read by nobody here
  float _lengthFloat = 0.0f;  // seconds
  bool _loop = false;
  TrellisAnimationCategory* _category = nullptr;  // counted
};

class TrellisAnimationList : public Core::kwTObjectList<TrellisAnimation> {
  KW_CLASS_VIA(TrellisAnimationList, Core::kwObjectList, Core::kwTObjectList<TrellisAnimation>, KW_NO_FIELDS)
  explicit TrellisAnimationList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisAnimation>(pool) {}
};

// The instance's registry of named animations (no references).
class TrellisNonRefCountedAnimationList : public Core::kwTNonRefCountedObjectList<TrellisAnimation> {
  KW_CLASS_VIA(TrellisNonRefCountedAnimationList, Core::kwNonRefCountedObjectList,
               Core::kwTNonRefCountedObjectList<TrellisAnimation>, KW_NO_FIELDS)
  explicit TrellisNonRefCountedAnimationList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTNonRefCountedObjectList<TrellisAnimation>(pool) {}
};

#define KW_FIELDS_TrellisAnimationInstance(F)                                                            \
  F(_time, Core::kwFloatMetaField, Core::kwNotPersistent())                                              \
  F(_endTime, Core::kwFloatMetaField, Core::kwNotPersistent())                                           \
  F(_speed, Core::kwFloatMetaField, Core::kwDefault(1.0f), Core::kwNotPersistent())                      \
  F(_scene, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>(), Core::kwNotCounted())          \
  F(_animation, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisAnimation>())                        \
  F(_isStale, Core::kwBoolMetaField)

// One playing of an animation on a scene.
class TrellisAnimationInstance : public Core::kwObject {
  KW_CLASS(TrellisAnimationInstance, Core::kwObject, KW_FIELDS_TrellisAnimationInstance)
  TrellisAnimationInstance() = default;

  // reset of every track of the animation with this instance.
  void resetTracks();
  // Evaluates every track at the current time, then advances the time.
  void update();
  // A looping animation always plays; another while its time lies in
  // [0, end).
  bool isPlaying() const;

  float _time = 0.0f;
  float _endTime = 0.0f;
  float _speed = 1.0f;  // negative plays backwards
  TrellisScene* _scene = nullptr;          // not counted: the scene that plays it
  TrellisAnimation* _animation = nullptr;  // counted
  bool _isStale = false;                   // replaced by another of its category
};

class TrellisAnimationInstanceList : public Core::kwTObjectList<TrellisAnimationInstance> {
  KW_CLASS_VIA(TrellisAnimationInstanceList, Core::kwObjectList, Core::kwTObjectList<TrellisAnimationInstance>,
               KW_NO_FIELDS)
  explicit TrellisAnimationInstanceList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<TrellisAnimationInstance>(pool) {}
};

#define KW_FIELDS_TrellisFieldValue(F)                                                                         \
  F(_object, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisObject>(), Core::kwNotCounted(),              \
    Core::kwDeepCopy{Core::kwCopyShared})                                                                      \
  F(_field, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwFloatMetaField>())                            \
  F(_value, Core::kwFloatMetaField)

// The value a field had when its animation was replaced.
class TrellisFieldValue : public Core::kwObject {
  KW_CLASS(TrellisFieldValue, Core::kwObject, KW_FIELDS_TrellisFieldValue)
  TrellisFieldValue() = default;
  TrellisObject* _object = nullptr;        // not counted
  Core::kwFloatMetaField* _field = nullptr;  // counted
  float _value = 0.0f;
};

class TrellisFieldValueList : public Core::kwTObjectList<TrellisFieldValue> {
  KW_CLASS_VIA(TrellisFieldValueList, Core::kwObjectList, Core::kwTObjectList<TrellisFieldValue>, KW_NO_FIELDS)
  explicit TrellisFieldValueList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisFieldValue>(pool) {}
};

// The pool of field values (64 elements from the instance's initialisation).
class TrellisFieldValuePool : public Core::kwTPool<TrellisFieldValue> {
  KW_CLASS_VIA(TrellisFieldValuePool, Core::kwPool, Core::kwTPool<TrellisFieldValue>, KW_NO_FIELDS)
  explicit TrellisFieldValuePool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<TrellisFieldValue>(pool) {}
};
