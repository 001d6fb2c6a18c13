#pragma once

#include <cstdint>
#include <limits>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "render/anim/animation.h"

namespace Anim {

// `_status` values.
enum kwAnimationStateStatus : uint8_t {
  kStatePlaying = 0,
  kStateHeld = 1,          // the clock does not advance
  kStateWaiting = 2,       // waits for its base state's transition time
  kStateFinished = 3,      // removed by the combiner's next pass
};
// `_transitionMode` values: what happens when the blend ramp completes.
enum kwAnimationTransitionMode : uint8_t {
  kTransitionBecomeBase = 0,
  kTransitionReplaceBase = 1,
  kTransitionHold = 2,
  kTransitionFadeOut = 3,  // the weight is 1 minus the ramp; at 0 the state goes
  kTransitionNoRampLayered = 4,
  kTransitionNoRampLayeredFromStart = 5,
  kTransitionStopBelow = 6,
};

inline constexpr int32_t kAnimationTimeUnset = std::numeric_limits<int32_t>::min();

#define KW_FIELDS_kwAnimationState2(F)                                                                     \
  F(_animation, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimation2>())                              \
  F(_baseState, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimationState2>())                         \
  F(_combineMode, Core::kwUnsignedCharMetaField)                                                           \
  F(_transitionMode, Core::kwUnsignedCharMetaField)                                                        \
  F(_status, Core::kwUnsignedCharMetaField)                                                                \
  F(_new, Core::kwBoolMetaField, Core::kwDefault(true))                                                    \
  F(_localTime, Core::kwIntMetaField, Core::kwDefault(kAnimationTimeUnset))                                \
  F(_baseTransitionTime, Core::kwIntMetaField)                                                             \
  F(_timeBias, Core::kwIntMetaField)                                                                       \
  F(_timeScale, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                             \
  F(_currentBlendRatio, Core::kwFloatMetaField)                                                            \
  F(_blendStartTime, Core::kwIntMetaField)                                                                 \
  F(_blendStartRatio, Core::kwFloatMetaField)                                                              \
  F(_blendRatioRange, Core::kwFloatMetaField)                                                              \
  F(_blendDuration, Core::kwIntMetaField)                                                                  \
  F(_animationStartTime, Core::kwIntMetaField)                                                             \
  F(_additive, Core::kwBoolMetaField)                                                                      \
  F(_boneIndexList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwIntList>(), Core::kwConstruct(), \
    Core::kwReconstruct(), Core::kwNotPersistent())

// One playing instance of an animation on a combiner: its clock (ms), its
// layering and transition settings and its blend ramp.
// States come from the state pools (see bone_element.h) and go back there
// when their animation is removed.
class kwAnimationState2 : public Core::kwObject {
  KW_CLASS(kwAnimationState2, Core::kwObject, KW_FIELDS_kwAnimationState2)
  explicit kwAnimationState2(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;
  // Reserves room for 64 bone indices.
  void userInstantiate(bool fromFile) override;

  // State operations, in slot order.
  // Takes the animation (counted) and the three bytes; the clock is unset.
  virtual int setup(kwAnimation2* animation, int combineMode, int transitionMode, int status);
  virtual void activate() {}
  virtual void deactivate() {}
  virtual void update() {}
  virtual void finishUpdate() {}

  kwAnimation2* _animation = nullptr;      // counted
  kwAnimationState2* _baseState = nullptr;  // counted; the state this one transitions from
  uint8_t _combineMode = 0;     // 0: a base layer; else blended over the layers beneath
  uint8_t _transitionMode = 0;  // kwAnimationTransitionMode
  uint8_t _status = 0;          // kwAnimationStateStatus
  bool _new = true;             // not evaluated yet
  int32_t _localTime = kAnimationTimeUnset;  // ms; unset until it first advances
  int32_t _baseTransitionTime = 0;
  int32_t _timeBias = 0;         // local time = scale x (combiner time + bias)
  float _timeScale = 1.0f;
  float _currentBlendRatio = 0.0f;
  int32_t _blendStartTime = 0;   // combiner ms; before the first update non-zero: ramp given
  float _blendStartRatio = 0.0f;
  float _blendRatioRange = 0.0f;
  int32_t _blendDuration = 0;    // ms
  int32_t _animationStartTime = 0;  // local ms at which playback starts
  bool _additive = false;
  Core::kwIntList* _boneIndexList = nullptr;  // counted; made with the state
};

#define KW_FIELDS_kwAnimationState2Enbaya(F)                      \
  F(_context, Core::kwRawRefMetaField, Core::kwNotPersistent())   \
  F(_keyframeRatio, Core::kwFloatMetaField)

// The state of a compressed animation: it holds a decoding context from the
// context pool while it plays (activate to deactivate). Without a context
// (the pool was exhausted, or the stream failed its check) it evaluates
// nothing.
class kwAnimationState2Enbaya : public kwAnimationState2 {
  KW_CLASS(kwAnimationState2Enbaya, kwAnimationState2, KW_FIELDS_kwAnimationState2Enbaya)
  explicit kwAnimationState2Enbaya(Core::kwMemoryPool* pool = nullptr) : kwAnimationState2(pool) {}
  void onFileLoaded() override;

  // Takes a context for the stream's track count (reported when the pool
  // has none).
  void activate() override;
  void deactivate() override;
  // Decodes to the local time unless it lies within the decoded key pair,
  // and sets the ratio between the two keys.
  void update() override;

  kwAnimation2Enbaya* getEnbayaAnimation() const;

  float _keyframeRatio = 0.0f;  // 0 at the previous key, 1 at the current one
  PgAnimationContext* _context = nullptr;  // from the context pool; null: none
};

#define KW_FIELDS_kwAnimationState2Keyframed(F)                                 \
  F(_lowKeyframeIndex, Core::kwIntMetaField, Core::kwNotPersistent())            \
  F(_highKeyframeIndex, Core::kwIntMetaField, Core::kwDefault(1), Core::kwNotPersistent()) \
  F(_keyframeRatio, Core::kwFloatMetaField, Core::kwNotPersistent())

// The state of a keyframed animation: the key pair around the local time.
// No animation class of the library answers a key lookup and the combiner
// never makes such states, so its update leaves the keys as they are.
class kwAnimationState2Keyframed : public kwAnimationState2 {
  KW_CLASS(kwAnimationState2Keyframed, kwAnimationState2, KW_FIELDS_kwAnimationState2Keyframed)
  explicit kwAnimationState2Keyframed(Core::kwMemoryPool* pool = nullptr) : kwAnimationState2(pool) {}
  int32_t _lowKeyframeIndex = 0;
  int32_t _highKeyframeIndex = 1;
  float _keyframeRatio = 0.0f;
};

class kwAnimationState2List : public Core::kwTObjectList<kwAnimationState2> {
  KW_CLASS_VIA(kwAnimationState2List, Core::kwObjectList, Core::kwTObjectList<kwAnimationState2>, KW_NO_FIELDS)
  explicit kwAnimationState2List(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwAnimationState2>(pool) {}
};

}  // namespace Anim

namespace Anim {

class kwAnimationState2Pool : public Core::kwTPool<kwAnimationState2> {
  KW_CLASS_VIA(kwAnimationState2Pool, Core::kwPool, Core::kwTPool<kwAnimationState2>, KW_NO_FIELDS)
  explicit kwAnimationState2Pool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwAnimationState2>(pool) {}
};
class kwAnimationState2EnbayaPool : public Core::kwTPool<kwAnimationState2Enbaya> {
  KW_CLASS_VIA(kwAnimationState2EnbayaPool, Core::kwPool, Core::kwTPool<kwAnimationState2Enbaya>, KW_NO_FIELDS)
  explicit kwAnimationState2EnbayaPool(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTPool<kwAnimationState2Enbaya>(pool) {}
};
class kwAnimationState2KeyframedPool : public Core::kwTPool<kwAnimationState2Keyframed> {
  KW_CLASS_VIA(kwAnimationState2KeyframedPool, Core::kwPool, Core::kwTPool<kwAnimationState2Keyframed>,
               KW_NO_FIELDS)
  explicit kwAnimationState2KeyframedPool(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTPool<kwAnimationState2Keyframed>(pool) {}
};

// Gives a state back to the pool of its class (keyframed, compressed, plain,
// tested in that order): reset in a reset-mode pool, its handle detached.
// A state of another class, or one that pool does not hold, is left alone.
void kwReleaseAnimationState(kwAnimationState2* state);

}  // namespace Anim
