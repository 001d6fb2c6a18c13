#pragma once

#include "core/object/containers/element_pool.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "ui/action/trellis_time.h"
#include "ui/functional/trellis_object.h"

// Animations of scenes. An animation is the list of its tracks; each track
// drives one thing over time: float fields of a visual through keyframes
// (an object track of field tracks), a visual's visibility by a time window
// (the object track's frames), actions at given times, or the animations of
// a sub-scene. Playing an animation on a scene makes an animation instance,
// which holds the playing time and speed; the scene updates its instances
// once a frame, and each update evaluates every track at the instance's
// time before advancing it. Animations of one category replace each other
// on a scene; the field values a replaced one leaves behind are handed to
// the one that follows (its dynamic keyframes start from them).
//
// Track state (_initialized, _lastTime, _initialValue) lives in the tracks,
// which belong to the shared animation data: it is the state of the last
// instance evaluated. Times are seconds on the wrapping circle of
// trellis_time.h. Main thread only.

class TrellisScene;
class TrellisVisual;
class TrellisAction;
class TrellisAnimation;
class TrellisAnimationInstance;
class TrellisFieldValue;

// Compared by identity only: instances whose animations share a category
// replace each other on a scene.
class TrellisAnimationCategory : public Core::kwNamedObject {
  KW_CLASS(TrellisAnimationCategory, Core::kwNamedObject, KW_NO_FIELDS)
  TrellisAnimationCategory() = default;
};

// ---- Keyframes ----

class TrellisKeyframe;

#define KW_TRELLIS_SHARED_COPY_FIELD ::Core::kwDeepCopy{::Core::kwCopyShared}

#define KW_FIELDS_TrellisKeyframe(F)                                                                           \
  F(_time, Core::kwPropertyFieldMetaField, TrellisFrameProperty<TrellisKeyframe, &TrellisKeyframe::_timeFloat>{}) \
  F(_timeFloat, Core::kwFloatMetaField)

// A point of a track: seconds from the start of the animation.
class TrellisKeyframe : public Core::kwObject {
  KW_CLASS(TrellisKeyframe, Core::kwObject, KW_FIELDS_TrellisKeyframe)
  TrellisKeyframe() = default;
  KW_TRELLIS_PROPERTY_SLOT(_time)
  float _timeFloat = 0.0f;
};

#define KW_FIELDS_TrellisFloatKeyframe(F) \
  F(_value, Core::kwFloatMetaField)       \
  F(_dynamic, Core::kwBoolMetaField)

class TrellisFloatKeyframe : public TrellisKeyframe {
  KW_CLASS(TrellisFloatKeyframe, TrellisKeyframe, KW_FIELDS_TrellisFloatKeyframe)
  TrellisFloatKeyframe() = default;

  // The value at time x between the previous keyframe a and the next one b
  // (either may be null): only one of them, its value; neither, 0; a Bezier
  // keyframe on either side, the Bezier rule; otherwise linear.
  static float interpolate(const TrellisFloatKeyframe* a, const TrellisFloatKeyframe* b, float x);

  float _value = 0.0f;
  bool _dynamic = false;  // re-based on the value a replaced animation left
};

#define KW_FIELDS_TrellisBezierKeyframe(F)       \
  F(_handleIn, Math::kwVec2fMetaField)           \
  F(_handleOut, Math::kwVec2fMetaField)

// A keyframe with handles: x in frames from the keyframe's time, y in
// value units from its value.
class TrellisBezierKeyframe : public TrellisFloatKeyframe {
  KW_CLASS(TrellisBezierKeyframe, TrellisFloatKeyframe, KW_FIELDS_TrellisBezierKeyframe)
  TrellisBezierKeyframe() = default;

  // Between a and b (both given; a plain keyframe on either side stands
  // in as one with zero handles), in 32-bit floats: the control times
  // clamped to [a's time, b's time], two cubic curves of a parameter u, four
  // halvings of u towards x, then the line between the two samples that
  // bracket x.
  static float interpolate(const TrellisFloatKeyframe* a, const TrellisFloatKeyframe* b, float x);

  Math::kwVec2f _handleIn{0.0f, 0.0f};
  Math::kwVec2f _handleOut{0.0f, 0.0f};
};

#define KW_FIELDS_TrellisActionKeyframe(F)                                                                      \
  F(_action, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisAction>(), KW_TRELLIS_SHARED_COPY_FIELD)        \
  F(_object, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisObject>(), KW_TRELLIS_SHARED_COPY_FIELD)        \
  F(_actionRuntimeData, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotPersistent())

// An action run when the playing time crosses the keyframe.
class TrellisActionKeyframe : public TrellisKeyframe {
  KW_CLASS(TrellisActionKeyframe, TrellisKeyframe, KW_FIELDS_TrellisActionKeyframe)
  TrellisActionKeyframe() = default;
  TrellisAction* _action = nullptr;              // counted
  TrellisObject* _object = nullptr;              // counted; read by nobody here
  Core::kwObject* _actionRuntimeData = nullptr;  // counted: the keyframe's runtime-data slot
};

#define KW_FIELDS_TrellisSubSceneKeyframe(F)                                                             \
  F(_anim, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisAnimation>(), KW_TRELLIS_SHARED_COPY_FIELD) \
  F(_speed, Core::kwFloatMetaField, Core::kwDefault(1.0f))

// From its time on, the sub-scene plays the animation at the speed.
class TrellisSubSceneKeyframe : public TrellisKeyframe {
  KW_CLASS(TrellisSubSceneKeyframe, TrellisKeyframe, KW_FIELDS_TrellisSubSceneKeyframe)
  TrellisSubSceneKeyframe() = default;
  TrellisAnimation* _anim = nullptr;  // counted
  float _speed = 1.0f;
};

class TrellisFloatKeyframeList : public Core::kwTObjectList<TrellisFloatKeyframe> {
  KW_CLASS_VIA(TrellisFloatKeyframeList, Core::kwObjectList, Core::kwTObjectList<TrellisFloatKeyframe>, KW_NO_FIELDS)
  explicit TrellisFloatKeyframeList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisFloatKeyframe>(pool) {}
};
class TrellisActionKeyframeList : public Core::kwTObjectList<TrellisActionKeyframe> {
  KW_CLASS_VIA(TrellisActionKeyframeList, Core::kwObjectList, Core::kwTObjectList<TrellisActionKeyframe>, KW_NO_FIELDS)
  explicit TrellisActionKeyframeList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<TrellisActionKeyframe>(pool) {}
};
class TrellisSubSceneKeyframeList : public Core::kwTObjectList<TrellisSubSceneKeyframe> {
  KW_CLASS_VIA(TrellisSubSceneKeyframeList, Core::kwObjectList, Core::kwTObjectList<TrellisSubSceneKeyframe>,
               KW_NO_FIELDS)
  explicit TrellisSubSceneKeyframeList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<TrellisSubSceneKeyframe>(pool) {}
};

#define KW_FIELDS_TrellisAnimationHelper(F)                                                                        \
  F(_tempBezier, Core::kwStaticMetaField,                                                                          \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                                    \
        &Core::kwStaticStorage<&TrellisAnimationHelper::_tempBezier, &TrellisAnimationHelper::_classMeta,           \
                               Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisBezierKeyframe>, Core::kwNotCounted>})

// The Bezier rule's stand-in for a plain keyframe beside a Bezier one (its
// handles stay zero): made when the class is registered, dropped at
// shut-down.
class TrellisAnimationHelper : public Core::kwObject {
  KW_CLASS(TrellisAnimationHelper, Core::kwObject, KW_FIELDS_TrellisAnimationHelper)
  TrellisAnimationHelper() = default;
  static void makeTempBezier();
  static void dropTempBezier();
  inline static TrellisBezierKeyframe* _tempBezier = nullptr;  // the class holds it
};

// ---- Tracks ----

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

#define KW_FIELDS_TrellisActionTrack(F)                           \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent()) \
  F(_lastTime, Core::kwFloatMetaField, Core::kwNotPersistent())

// Its action keyframes run when the time crosses them (each once per pass;
// prepared first by the action's prepare offset).
class TrellisActionTrack : public TrellisTrack {
  KW_CLASS(TrellisActionTrack, TrellisTrack, KW_FIELDS_TrellisActionTrack)
  TrellisActionTrack() = default;
  void reset(TrellisAnimationInstance* instance) override;
  void evaluate(TrellisAnimationInstance* instance) override;
  // The keyframe time minus the offset lies in the interval from the last
  // evaluated time (open) to the instance's time (closed), by the playing
  // direction and, for a looping animation, wrapped by its length.
  bool isCrossed(const TrellisAnimationInstance* instance, const TrellisActionKeyframe* keyframe, float offset) const;

  bool _initialized = false;
  float _lastTime = 0.0f;
};

class TrellisFieldTrack;

#define KW_FIELDS_TrellisObjectTrack(F)                                                                           \
  F(_startFrame, Core::kwPropertyFieldMetaField,                                                                  \
    TrellisFrameProperty<TrellisObjectTrack, &TrellisObjectTrack::_startFrameFloat>{})                            \
  F(_endFrame, Core::kwPropertyFieldMetaField,                                                                    \
    TrellisFrameProperty<TrellisObjectTrack, &TrellisObjectTrack::_endFrameFloat, true>{})                        \
  F(_object, Core::kwHandleMetaField, Core::kwRefersTo<TrellisVisual>(), KW_TRELLIS_SHARED_COPY_FIELD)            \
  F(_startFrameFloat, Core::kwFloatMetaField, Core::kwNotPersistent())                                           \
  F(_endFrameFloat, Core::kwFloatMetaField, Core::kwDefault(-1.0f), Core::kwNotPersistent())

// A visual (its copy in an instanced scene): hidden outside the window from
// the start frame to the end frame (an end of 0 or less: no end), and its
// float fields driven by the field tracks that are its elements.
class TrellisObjectTrack : public TrellisTrack {
  KW_CLASS(TrellisObjectTrack, TrellisTrack, KW_FIELDS_TrellisObjectTrack)
  TrellisObjectTrack() = default;
  void reset(TrellisAnimationInstance* instance) override;
  void evaluate(TrellisAnimationInstance* instance) override;
  // The visual the track drives for the instance's scene, or null.
  TrellisVisual* resolveVisual(const TrellisAnimationInstance* instance) const;

  KW_TRELLIS_PROPERTY_SLOT(_startFrame)
  KW_TRELLIS_PROPERTY_SLOT(_endFrame)
  Core::kwHandle _object;
  float _startFrameFloat = 0.0f;
  float _endFrameFloat = -1.0f;
};

#define KW_FIELDS_TrellisSubSceneTrack(F)                                                                   \
  F(_scene, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>(), Core::kwNotCounted(),             \
    KW_TRELLIS_SHARED_COPY_FIELD)

// A sub-scene that plays the animation of the current keyframe, at the
// keyframe's local time.
//
// The animation is started again only when the current keyframe changes
// (or the track was reset), and the local time goes to the instance that
// start made, so the sub-scene's own category rules stay in charge between
// keyframes.
class TrellisSubSceneTrack : public TrellisTrack {
  KW_CLASS(TrellisSubSceneTrack, TrellisTrack, KW_FIELDS_TrellisSubSceneTrack)
  TrellisSubSceneTrack() = default;
  // Forgets the keyframe and the instance it started.
  void reset(TrellisAnimationInstance* instance) override;
  void evaluate(TrellisAnimationInstance* instance) override;
  void userRelease() override;

  TrellisScene* _scene = nullptr;  // not counted

 private:
  const TrellisSubSceneKeyframe* _startedFrom = nullptr;         // not counted: compared only
  Core::kwSmartPointer<TrellisAnimationInstance> _started;        // the instance that start made
};

#define KW_FIELDS_TrellisFieldTrack(F)                                                                         \
  F(_field, Core::kwStringMetaField)                                                                           \
  F(_interpolationEnabled, Core::kwBoolMetaField, Core::kwDefault(true))                                       \
  F(_initialKeyFrame, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFloatKeyframe>(), Core::kwConstruct(), \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                            \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())                                              \
  F(_initialValue, Core::kwFloatMetaField, Core::kwNotPersistent())

// One float field of the object track's visual over its keyframes (in time
// order as authored). Only a plain float field is animated: an empty name,
// no visual or a field of another kind makes every step do nothing.
class TrellisFieldTrack : public TrellisFloatKeyframeList {
  KW_CLASS(TrellisFieldTrack, TrellisFloatKeyframeList, KW_FIELDS_TrellisFieldTrack)
  explicit TrellisFieldTrack(Core::kwMemoryPool* pool = nullptr) : TrellisFloatKeyframeList(pool) {}

  // Takes the field's value as the initial one and re-bases dynamic first
  // keyframes on the value a replaced animation left.
  void initialize(TrellisAnimationInstance* instance, TrellisVisual* visual);
  // Records the field's value for the next animation, then puts back the
  // initial value.
  void reset(TrellisAnimationInstance* instance, TrellisVisual* visual);
  // Writes the value at the instance's time and marks the visual dirty.
  void evaluate(TrellisAnimationInstance* instance, TrellisVisual* visual);
  // The animated field of the visual's class (null: nothing to animate).
  Core::kwFloatMetaField* findField(const TrellisVisual* visual);

  Core::kwStringRef _field;
  bool _interpolationEnabled = true;
  TrellisFloatKeyframe* _initialKeyFrame = nullptr;  // made with the track
  bool _initialized = false;
  float _initialValue = 0.0f;

 private:
  // The last lookup: the class and the field name it was made for.
  const Core::kwMetaObject* _lookedUpIn = nullptr;
  Core::kwStringRef _lookedUpName;  // held, so its text keeps its address
  Core::kwFloatMetaField* _lookedUp = nullptr;
};

// ---- Animations and their instances ----

#define KW_FIELDS_TrellisAnimation(F)                                                                        \
  F(_length, Core::kwPropertyFieldMetaField, TrellisFrameProperty<TrellisAnimation, &TrellisAnimation::_lengthFloat>{}) \
  F(_name, Core::kwStringMetaField)                                                                          \
  F(_scene, Core::kwHandleMetaField, Core::kwRefersTo<TrellisScene>(), KW_TRELLIS_SHARED_COPY_FIELD)         \
  F(_lengthFloat, Core::kwFloatMetaField)                                                                    \
  F(_loop, Core::kwBoolMetaField)                                                                            \
  F(_category, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisAnimationCategory>())

class TrellisAnimation : public TrellisTrackList {
  KW_CLASS(TrellisAnimation, TrellisTrackList, KW_FIELDS_TrellisAnimation)
  explicit TrellisAnimation(Core::kwMemoryPool* pool = nullptr) : TrellisTrackList(pool) {}

  // A named animation joins the UI instance's registry (when the instance
  // exists), and leaves it when released.
  void userInstantiate(bool fromFile) override;
  void userRelease() override;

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
  // Evaluates every track at the current time, then advances the time by
  // speed x frame delta: a time that left [0, end] is wrapped by the length
  // when the animation loops, else held at 0 or at the end.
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
    KW_TRELLIS_SHARED_COPY_FIELD)                                                                              \
  F(_field, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwFloatMetaField>())                            \
  F(_value, Core::kwFloatMetaField)

// The value a field had when its animation was replaced.
class TrellisFieldValue : public Core::kwObject {
  KW_CLASS(TrellisFieldValue, Core::kwObject, KW_FIELDS_TrellisFieldValue)
  TrellisFieldValue() = default;
  TrellisObject* _object = nullptr;          // not counted: compared only
  Core::kwFloatMetaField* _field = nullptr;  // counted
  float _value = 0.0f;
};

class TrellisFieldValueList : public Core::kwTObjectList<TrellisFieldValue> {
  KW_CLASS_VIA(TrellisFieldValueList, Core::kwObjectList, Core::kwTObjectList<TrellisFieldValue>, KW_NO_FIELDS)
  explicit TrellisFieldValueList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisFieldValue>(pool) {}
};

// The pool of field values (64 elements from the instance's initialisation;
// it grows when they are all taken).
class TrellisFieldValuePool : public Core::kwTPool<TrellisFieldValue> {
  KW_CLASS_VIA(TrellisFieldValuePool, Core::kwPool, Core::kwTPool<TrellisFieldValue>, KW_NO_FIELDS)
  explicit TrellisFieldValuePool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<TrellisFieldValue>(pool) {}
};

namespace Trellis {
// Gives every field value of the list back to the UI instance's pool and
// empties the list (a scene's _prevAnimFieldValues after its update).
void returnFieldValues(TrellisFieldValueList* values);
}  // namespace Trellis
