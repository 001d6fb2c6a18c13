#pragma once

#include <cstdint>

#include "core/io/objects/info.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/runtime/platform/bit_mask.h"
#include "math/quaternion.h"
#include "math/vec3.h"
#include "render/anim/anim_stream.h"
#include "render/transform/transform_sequence.h"

// Animations: named, shareable clips whose tracks drive the bones of a
// skeleton, loaded from object files and never changed while they play
// (playback state lives in animation states). Durations are milliseconds.

namespace Anim {

class kwSkeleton2;

// Play modes an animation reports (the engine utilities' play modes).
enum kwAnimationPlayMode : int { kPlayModeRepeat = 0, kPlayModeClamp = 1, kPlayModeManual = 5 };

class kwAnimationBinding2;
class kwAnimationBinding2List;
class kwAnimationTransitionList;

#define KW_FIELDS_kwAnimation2(F)                                                                               \
  F(_priority, Core::kwIntMetaField)                                                                            \
  F(_bindingList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimationBinding2List>(), Core::kwConstruct(), \
    Core::kwReconstruct())                                                                                      \
  F(_transitionList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimationTransitionList>(),               \
    Core::kwConstruct(), Core::kwReconstruct())

// The bindings made so far (one per skeleton and reflection type) and the
// authored transitions into this animation travel with it.
class kwAnimation2 : public Core::kwNamedObject {
  KW_CLASS(kwAnimation2, Core::kwNamedObject, KW_FIELDS_kwAnimation2)
  kwAnimation2() = default;
  void userRelease() override;

  // Animation operations, in slot order.
  virtual int getTransformSourceCount() const { return 0; }
  // Length in milliseconds.
  virtual int getDuration() const { return 0; }
  virtual int getPlayMode() const { return kPlayModeManual; }
  // Fills the binding for the skeleton; 0.
  virtual int bind(kwAnimationBinding2* binding, kwSkeleton2* skeleton);

  // The binding of the skeleton with that reflection type; -1 (also for a
  // null skeleton). Type 0 takes only bindings without a mask; another type
  // the first binding whose first coded bone reads back as that type.
  int findBinding(const kwSkeleton2* skeleton, int reflectionType) const;
  // An existing or new binding (mirrored for a non-zero type); -1 when no
  // bone of the skeleton finds a track.
  int findOrCreateBinding(kwSkeleton2* skeleton, int reflectionType);
  kwAnimationBinding2* getBinding(int index) const;
  // Drops the bindings made for the skeleton (null: nothing).
  void removeBindings(kwSkeleton2* skeleton);

  int32_t _priority = 0;  // element priority when a request gives none
  kwAnimationBinding2List* _bindingList = nullptr;      // counted; made with the animation
  kwAnimationTransitionList* _transitionList = nullptr;  // counted; transitions into this animation
};

#define KW_FIELDS_kwAnimation2Generic(F)                                                                          \
  F(_transformSourceList, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwTransformSource2List>(),          \
    Core::kwConstruct(), Core::kwReconstruct())

// An animation whose tracks are keyframed sources, one per bone, each named
// after its bone. Its duration and play mode are those of the reference
// track: the second when there are two or more, else the first.
class kwAnimation2Generic : public kwAnimation2 {
  KW_CLASS(kwAnimation2Generic, kwAnimation2, KW_FIELDS_kwAnimation2Generic)
  kwAnimation2Generic() = default;
  void userRelease() override;

  int getTransformSourceCount() const override;
  int getDuration() const override;
  int getPlayMode() const override;
  // Bone j takes the first track named like it, ignoring case.
  int bind(kwAnimationBinding2* binding, kwSkeleton2* skeleton) override;

  Sg::kwTransformSource2List* _transformSourceList = nullptr;  // counted; made with the animation

 private:
  const Sg::kwTransformSource2* referenceTrack() const;
};

struct PgAnimationKey;

#define KW_FIELDS_kwAnimation2Enbaya(F)                                                                        \
  F(_enbayaAnimationStream, Core::kwMemoryRefMetaField, Core::kwElementsOf<Core::kwCharMetaField>(),           \
    Core::kwDestruct(), Core::kwAlignment{16})                                                                 \
  F(_transformSourceHasTranslationBitMask, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwBitMask>(),    \
    Core::kwConstruct(), Core::kwReconstruct())                                                                \
  F(_transformSourceNameList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>(),           \
    Core::kwConstruct(), Core::kwReconstruct())

// An animation whose tracks live in one compressed stream (abstract: the two
// concrete classes differ in how a time maps into the stream). Track i
// drives the bone named by entry i of `_transformSourceNameList` and carries
// translation when bit i of the mask is set.
//
// The stream is checked when the animation is loaded (and whenever it is
// set): a stream that fails the check leaves the animation with no tracks,
// so nothing binds to it and nothing plays it.
class kwAnimation2Enbaya : public kwAnimation2 {
  KW_CLASS(kwAnimation2Enbaya, kwAnimation2, KW_FIELDS_kwAnimation2Enbaya)
  kwAnimation2Enbaya() = default;
  void userRelease() override;
  void onFileLoaded() override;

  int getTransformSourceCount() const override { return _stream.GetTrackCount(); }
  // The stream's duration times 1000, truncated (saturating).
  int getDuration() const override;
  // Bone i takes the next track of its exact (interned) name, searched
  // from the track after the last one found.
  int bind(kwAnimationBinding2* binding, kwSkeleton2* skeleton) override;

  // Compressed-animation operations, in slot order.
  // The stream time (seconds) of a local time in milliseconds.
  virtual float getStreamTime(int32_t milliseconds) const { return static_cast<float>(milliseconds) / 1000.0f; }
  virtual void interpolateRotation(Math::kwQuaternionf& out, const PgAnimationKey& previous,
                                   const PgAnimationKey& current, float ratio) const;
  virtual void interpolateTransform(Math::kwQuaternionf& out, Math::kwVec3f& translation,
                                    const PgAnimationKey& previous, const PgAnimationKey& current,
                                    float ratio) const;

  // Takes a copy of the stream bytes and checks them; 0 when usable.
  int setStream(const void* bytes, size_t size);
  // Checks the stream block again and points the stream at it (loading, and
  // the compressed state's activation); 0 when usable.
  int fixUpStream();
  bool hasTranslation(int track) const;
  const PgAnimationStream& getStream() const { return _stream; }

  Core::kwMemory _enbayaAnimationStream;  // the stream bytes, header first
  Core::kwBitMask* _transformSourceHasTranslationBitMask = nullptr;  // counted; made with the animation
  Core::kwStringRefList* _transformSourceNameList = nullptr;         // counted; made with the animation

 protected:
  PgAnimationStream _stream;  // the view of the block (not persistent)
  bool _streamChecked = false;
};

// Clamping: times before 0 play the first frame, times past the end the last.
class kwAnimation2RotSlpTxLrpClpEn : public kwAnimation2Enbaya {
  KW_CLASS(kwAnimation2RotSlpTxLrpClpEn, kwAnimation2Enbaya, KW_NO_FIELDS)
  kwAnimation2RotSlpTxLrpClpEn() = default;
  int getPlayMode() const override { return kPlayModeClamp; }
  float getStreamTime(int32_t milliseconds) const override;
};

// Repeating: the time modulo the duration (a negative time stays negative,
// which the decoder shows as the first frame). A stream of duration 0 maps
// every time to 0.
class kwAnimation2RotSlpTxLrpRepEn : public kwAnimation2Enbaya {
  KW_CLASS(kwAnimation2RotSlpTxLrpRepEn, kwAnimation2Enbaya, KW_NO_FIELDS)
  kwAnimation2RotSlpTxLrpRepEn() = default;
  int getPlayMode() const override { return kPlayModeRepeat; }
  float getStreamTime(int32_t milliseconds) const override;
};

#define KW_FIELDS_kwAnimationTransitionParameters(F) \
  F(_startRatio, Core::kwFloatMetaField)             \
  F(_endRatio, Core::kwFloatMetaField)               \
  F(_duration, Core::kwIntMetaField)                 \
  F(_targetStartTime, Core::kwIntMetaField)

// A blend ramp: from the start to the end ratio over the duration (ms); the
// new animation starts playing at the target start time (ms).
class kwAnimationTransitionParameters : public Core::kwObject {
  KW_CLASS(kwAnimationTransitionParameters, Core::kwObject, KW_FIELDS_kwAnimationTransitionParameters)
  explicit kwAnimationTransitionParameters(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  float _startRatio = 0.0f;
  float _endRatio = 0.0f;
  int32_t _duration = 0;
  int32_t _targetStartTime = 0;
};

#define KW_FIELDS_kwAnimationTransitionPoint2(F) \
  F(_transitionTime, Core::kwIntMetaField)      \
  F(_parameters, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimationTransitionParameters>())

// A moment (ms within one cycle of the old animation) at which a transition
// may start, and its ramp.
class kwAnimationTransitionPoint2 : public Core::kwObject {
  KW_CLASS(kwAnimationTransitionPoint2, Core::kwObject, KW_FIELDS_kwAnimationTransitionPoint2)
  explicit kwAnimationTransitionPoint2(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;
  int32_t _transitionTime = 0;
  kwAnimationTransitionParameters* _parameters = nullptr;  // counted
};

#define KW_FIELDS_kwAnimationTransition(F)                                                                       \
  F(_baseAnimation, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimation2>(), Core::kwNotCounted())         \
  F(_transitionPointArray, Core::kwMemoryRefMetaField, Core::kwElementsOf<Core::kwObjectRefMetaField>(),        \
    Core::kwDestruct())                                                                                         \
  F(_transitionPointCount, Core::kwIntMetaField)                                                                \
  F(_defaultParameters, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimationTransitionParameters>())

// A transition into the animation that lists it, from `_baseAnimation`: at
// one of its points (the new state waits for it), else at once with the
// default parameters. A point count larger than the array reads only the
// array.
class kwAnimationTransition : public Core::kwObject {
  KW_CLASS(kwAnimationTransition, Core::kwObject, KW_FIELDS_kwAnimationTransition)
  explicit kwAnimationTransition(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  // The points the array really holds (at most `_transitionPointCount`).
  int getPointCount() const;
  kwAnimationTransitionPoint2* getPoint(int i) const;
  // Sets the points (counted; the old ones released); 1 without memory.
  int setPoints(kwAnimationTransitionPoint2* const* points, int count);

  kwAnimation2* _baseAnimation = nullptr;  // not counted
  Core::kwMemory _transitionPointArray;    // kwAnimationTransitionPoint2*, counted
  int32_t _transitionPointCount = 0;
  kwAnimationTransitionParameters* _defaultParameters = nullptr;  // counted
};

class kwAnimationTransitionList : public Core::kwTObjectList<kwAnimationTransition> {
  KW_CLASS_VIA(kwAnimationTransitionList, Core::kwObjectList, Core::kwTObjectList<kwAnimationTransition>,
               KW_NO_FIELDS)
  explicit kwAnimationTransitionList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwAnimationTransition>(pool) {}
};

class kwAnimation2List : public Core::kwTObjectList<kwAnimation2> {
  KW_CLASS_VIA(kwAnimation2List, Core::kwObjectList, Core::kwTObjectList<kwAnimation2>, KW_NO_FIELDS)
  explicit kwAnimation2List(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwAnimation2>(pool) {}
};

#define KW_FIELDS_kwAnimation2Info(F)                                                                          \
  F(_animationList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimation2List>(), Core::kwConstruct(),    \
    Core::kwReconstruct())

// The head object of an animation file: the file's animations.
class kwAnimation2Info : public Core::kwInfo {
  KW_CLASS(kwAnimation2Info, Core::kwInfo, KW_FIELDS_kwAnimation2Info)
  kwAnimation2Info() = default;
  void userRelease() override;

  kwAnimation2List* _animationList = nullptr;  // counted; made with the info
};

// Registers the animation classes (start-up, before files are read).
void kwRegisterAnimClasses();

}  // namespace Anim
