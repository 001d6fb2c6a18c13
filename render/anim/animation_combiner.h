#pragma once

#include <cstdint>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "render/anim/animation.h"
#include "render/anim/animation_state.h"
#include "render/scene/scene_nodes.h"

namespace Anim {

#define KW_FIELDS_kwAnimationSystem2(F) \
  F(_matrixArrayTime, Core::kwIntMetaField, Core::kwDefault(kAnimationTimeUnset), Core::kwNotPersistent())

// What drives the bones of one skeleton over time.
//
// First form: no skeleton (`_skeleton`) and no bone matrices
// (`_concatenatedBoneMatrixArray`, `_concatenatedBlendMatrixArray`); the
// animation library's skeletons add them with the rest pose and the
// concatenation.
class kwAnimationSystem2 : public Core::kwObject {
  KW_CLASS(kwAnimationSystem2, Core::kwObject, KW_FIELDS_kwAnimationSystem2)
  explicit kwAnimationSystem2(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  // Animation-system operations, in slot order.
  virtual void setSkeleton(kwSkeleton2* /*skeleton*/) {}
  virtual bool hasSkeleton() const { return false; }
  // Advances to the time in milliseconds.
  virtual void update(int32_t /*milliseconds*/) {}
  virtual void setRestPose() {}
  virtual void concatenateMatrices() {}
  kwSkeleton2* getSkeleton() const { return nullptr; }

  int32_t _matrixArrayTime = kAnimationTimeUnset;  // ms of the last evaluation; unset: evaluate again
};

// The argument record of addAnimation (a plain record).
struct kwAnimationRequest {
  kwAnimation2* animation = nullptr;
  int combineMode = 1;     // taken only when the combiner already has states (else 0)
  int transitionMode = 0;  // kwAnimationTransitionMode
  int status = 0;          // initial kwAnimationStateStatus
  int priority = 0;        // element priority (the layer); 0 or less: the animation's own
  const void* binding = nullptr;  // null: found or made for the skeleton
  int reflectionType = 0;
  float startRatio = 0.0f;  // start = end = -1: no blend parameters
  float endRatio = 1.0f;
  int blendDuration = 0;    // ms
  int startTime = 0;        // `_animationStartTime`, ms
  float timeScale = 1.0f;
  bool additive = false;
};

#define KW_FIELDS_kwAnimationCombiner2(F)                                                                       \
  F(_animationStateList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimationState2List>(), Core::kwConstruct(), \
    Core::kwReconstruct())

// Plays any number of animations on one skeleton: a state per playing
// animation, in the order they were added. Each update advances the
// states' clocks and blend ramps (a state whose fade-out ends leaves).
//
// First form: the states are recorded and their clocks and ramps advanced;
// the bone elements (`_boneElementListList`, `_boneElementBaseList`), their
// evaluation and blending into bone matrices, the authored transitions and
// the stops of the states beneath a layer come with the animation library.
class kwAnimationCombiner2 : public kwAnimationSystem2 {
  KW_CLASS(kwAnimationCombiner2, kwAnimationSystem2, KW_FIELDS_kwAnimationCombiner2)
  explicit kwAnimationCombiner2(Core::kwMemoryPool* pool = nullptr) : kwAnimationSystem2(pool) {}
  void userRelease() override;

  // 0 with the new state's index in `_animationStateList` (out index, may
  // be null); 1 when refused (no animation).
  int addAnimation(const kwAnimationRequest& request, int* outIndex);
  // Stops and removes the state (nothing when it is not one of this
  // combiner's). A single state left becomes a base layer.
  void removeAnimationState(kwAnimationState2* state);
  void removeAllAnimationStates();
  // The base of each bone again after states' modes changed.
  void recomputeBaseIndices() {}
  // The first state from that index on that plays the animation; -1.
  int findAnimationState(const kwAnimation2* animation, int firstIndex) const;
  int getStateCount() const { return _animationStateList != nullptr ? _animationStateList->getCount() : 0; }
  kwAnimationState2* getState(int i) const { return _animationStateList->getAt(i); }

  void setSkeleton(kwSkeleton2* skeleton) override;
  void update(int32_t milliseconds) override;

  kwAnimationState2List* _animationStateList = nullptr;  // counted; made with the combiner

 private:
  void updateBlendRatio(int32_t time, kwAnimationState2* state);
  // A new state's ramp: given with the request, else the default one.
  // False when the ratio waits for the next update.
  bool startAnimationState(int32_t time, kwAnimationState2* state);
};

#define KW_FIELDS_kwActor2(F) \
  F(_animationSystem, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimationSystem2>())

// The group of an animated model: its subtree is posed by its animation
// system.
class kwActor2 : public Sg::kwGroup {
  KW_CLASS(kwActor2, Sg::kwGroup, KW_FIELDS_kwActor2)
  kwActor2() = default;
  void userRelease() override;

  // Counted; the previous system is released.
  virtual void setAnimationSystem(kwAnimationSystem2* system);
  // The system as a combiner, or null.
  kwAnimationCombiner2* getCombiner() const;

  kwAnimationSystem2* _animationSystem = nullptr;  // counted
};

}  // namespace Anim
