#pragma once

#include <cstdint>
#include <limits>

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
//
// First form: plain states only, made in the combiner's pool; the state
// pools, the compressed and keyframed states and their decoding come with
// the animation library.
class kwAnimationState2 : public Core::kwObject {
  KW_CLASS(kwAnimationState2, Core::kwObject, KW_FIELDS_kwAnimationState2)
  explicit kwAnimationState2(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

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

class kwAnimationState2List : public Core::kwTObjectList<kwAnimationState2> {
  KW_CLASS_VIA(kwAnimationState2List, Core::kwObjectList, Core::kwTObjectList<kwAnimationState2>, KW_NO_FIELDS)
  explicit kwAnimationState2List(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwAnimationState2>(pool) {}
};

}  // namespace Anim
