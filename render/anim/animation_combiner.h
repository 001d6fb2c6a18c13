#pragma once

#include <atomic>
#include <cstdint>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/named_object.h"
#include "core/object/meta/object.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "core/object/registration/class_registration_macros.h"
#include "render/anim/animation.h"
#include "render/anim/animation_state.h"
#include "render/anim/bone_element.h"
#include "render/anim/skeleton.h"
#include "render/scene/scene_nodes.h"

namespace Anim {

#define KW_FIELDS_kwAnimationSystem2(F)                                                                          \
  F(_skeleton, Core::kwObjectRefMetaField, Core::kwRefersTo<kwSkeleton2>())                                       \
  F(_concatenatedBoneMatrixArray, Core::kwMemoryRefMetaField, Core::kwElementsOf<Math::kwMatrix44fMetaField>(),   \
    Core::kwDestruct(), Core::kwAlignment{16})                                                                    \
  F(_concatenatedBlendMatrixArray, Core::kwMemoryRefMetaField, Core::kwElementsOf<Math::kwMatrix44fMetaField>(),  \
    Core::kwDestruct(), Core::kwAlignment{16})                                                                    \
  F(_matrixArrayTime, Core::kwIntMetaField, Core::kwDefault(kAnimationTimeUnset), Core::kwNotPersistent())

// What drives the bones of one skeleton over time (abstract): it owns the
// model-space matrix of every bone and the skinning matrix of every
// blend-matrix index, both 16-byte aligned in the system's pool.
class kwAnimationSystem2 : public Core::kwNamedObject {
  KW_CLASS(kwAnimationSystem2, Core::kwNamedObject, KW_FIELDS_kwAnimationSystem2)
  kwAnimationSystem2() = default;
  void userRelease() override;

  // Animation-system operations, in slot order.
  // Takes the skeleton (counted) and sizes both matrix arrays to it, every
  // matrix identity. A skeleton that fails its check is refused (reported;
  // the system then has none).
  virtual void setSkeleton(kwSkeleton2* skeleton);
  virtual bool hasSkeleton() const { return _skeleton != nullptr; }
  // Advances to the time in milliseconds.
  virtual void update(int32_t /*milliseconds*/) {}

  kwSkeleton2* getSkeleton() const { return _skeleton; }
  int getBoneMatrixCount() const {
    return static_cast<int>(_concatenatedBoneMatrixArray.getSize() / sizeof(Math::kwMatrix44f));
  }
  int getBlendMatrixCount() const {
    return static_cast<int>(_concatenatedBlendMatrixArray.getSize() / sizeof(Math::kwMatrix44f));
  }
  Math::kwMatrix44f* getBoneMatrices() const {
    return static_cast<Math::kwMatrix44f*>(_concatenatedBoneMatrixArray.getData());
  }
  Math::kwMatrix44f* getBlendMatrices() const {
    return static_cast<Math::kwMatrix44f*>(_concatenatedBlendMatrixArray.getData());
  }
  // Gives empty matrix arrays room for the skeleton's bones and inverse
  // joints, identity, as dynamic palettes (valid until the frame reset).
  void allocateDynamicPalettes();

  kwSkeleton2* _skeleton = nullptr;                // counted
  Core::kwMemory _concatenatedBoneMatrixArray;     // model space, one per bone
  Core::kwMemory _concatenatedBlendMatrixArray;    // skinning, one per inverse joint
  int32_t _matrixArrayTime = kAnimationTimeUnset;  // ms of the last evaluation; unset: evaluate again

 protected:
  // Sizes a matrix block to count matrices, all identity; 1 without memory.
  int sizeMatrices(Core::kwMemory& block, int count);
};

// The argument record of addAnimation (a plain record).
struct kwAnimationRequest {
  kwAnimation2* animation = nullptr;
  int combineMode = 1;     // taken only when the combiner already has states (else 0)
  int transitionMode = 0;  // kwAnimationTransitionMode
  int status = 0;          // initial kwAnimationStateStatus
  int priority = 0;        // element priority (the layer); 0 or less: the animation's own
  kwAnimationBinding2* binding = nullptr;  // null: found or made for the skeleton
  int reflectionType = 0;
  float startRatio = 0.0f;  // start = end = -1: no blend parameters
  float endRatio = 1.0f;
  int blendDuration = 0;    // ms
  int startTime = 0;        // `_animationStartTime`, ms
  float timeScale = 1.0f;
  bool additive = false;
};

#define KW_FIELDS_kwAnimationCombiner2(F)                                                                       \
  F(_boneElementListList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwBoneElementListList>(), Core::kwConstruct(), \
    Core::kwReconstruct())                                                                                         \
  F(_boneElementBaseList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwIntList>(), Core::kwConstruct(),     \
    Core::kwReconstruct())                                                                                         \
  F(_animationStateList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimationState2List>(), Core::kwConstruct(), \
    Core::kwReconstruct())                                                                                         \
  F(_unconcatenatedMatrixArray, Core::kwMemoryRefMetaField, Core::kwElementsOf<Math::kwMatrix44fMetaField>(),       \
    Core::kwDestruct(), Core::kwAlignment{16})

// Plays any number of animations on one skeleton: a state per playing
// animation, in the order they were added, and on every bone it drives a
// bone element. Per bone the elements are sorted by priority (equal ones in
// the order added) with one base: the base element poses the bone, those
// above it are blended on with their state's ratio, those below are
// ignored. Each update advances the states' clocks and blend ramps (and
// authored transitions), evaluates and blends the elements into local
// matrices and concatenates those into model-space and skinning matrices.
class kwAnimationCombiner2 : public kwAnimationSystem2 {
  KW_CLASS(kwAnimationCombiner2, kwAnimationSystem2, KW_FIELDS_kwAnimationCombiner2)
  kwAnimationCombiner2() = default;
  void userRelease() override;
  void onFileLoaded() override;

  // 0 with the new state's index in `_animationStateList` (out index, may
  // be null); 1 when refused (no animation or skeleton, no bone bound, no
  // decoding context, or an element pool that is fixed and empty: what was
  // taken is given back).
  int addAnimation(const kwAnimationRequest& request, int* outIndex);
  // Stops and removes the state (nothing when it is not one of this
  // combiner's). A single state left becomes a base layer.
  void removeAnimationState(kwAnimationState2* state);
  void removeAllAnimationStates();
  // The base of each bone again after states' modes changed.
  void recomputeBaseIndices();
  // The base index rule for one bone: the topmost element (from index 1 up)
  // of a non-additive base-layer state; 0.
  int computeBaseIndex(int bone) const;
  kwBoneElementList* getBoneElements(int bone) const;
  int getBaseIndex(int bone) const;
  // The first state from that index on that plays the animation; -1.
  int findAnimationState(const kwAnimation2* animation, int firstIndex) const;
  int getStateCount() const { return _animationStateList != nullptr ? _animationStateList->getCount() : 0; }
  kwAnimationState2* getState(int i) const { return _animationStateList->getAt(i); }

  void setSkeleton(kwSkeleton2* skeleton) override;
  void update(int32_t milliseconds) override;

  // The rest pose of one bone (below 1: of bones 1 .. count - 1) as local
  // matrices: the inverse of its inverse joint matrix (element (3,3) exactly
  // 1), times its parent's inverse joint matrix unless the parent is the
  // root or deforms nothing; identity for a bone without a blend matrix or
  // with a singular inverse joint matrix. The root is never written.
  void setRestPose(int bone = -1);
  // Model-space matrices from the local ones (in place without the local
  // array; parents precede children), then skinning matrices (inverse
  // joint x model) for every bone with a blend-matrix index. The root is
  // skipped; nothing with fewer than two bones.
  void concatenateMatrices();
  // The local matrices: their own array, else the bone matrices themselves.
  Math::kwMatrix44f* getLocalMatrices() const;

  kwBoneElementListList* _boneElementListList = nullptr;  // counted; one list per bone
  Core::kwIntList* _boneElementBaseList = nullptr;        // counted; the base index per bone
  kwAnimationState2List* _animationStateList = nullptr;  // counted; made with the combiner
  // One local matrix per bone, kept only with
  // "Anim/@storeUnconcatenatedAnimationResults" (default true).
  Core::kwMemory _unconcatenatedMatrixArray;

 private:
  // A combiner read from a file: missing states and lists, elements of no
  // state of this combiner and bases outside their lists are dropped
  // (reported), one element list per bone.
  void checkLoaded();
  void insertElement(int bone, kwBoneElement* element);
  void evaluateSingle();
  void evaluateBlended();
  void writeLocal(int bone, const Math::kwQuaternionf& q, const Math::kwVec3f& t);
  // The blend ramp and transitions, per update.
  void updateBlendRatio(int32_t time, kwAnimationState2* state);
  // A new state's ramp: given with the request, else an authored transition
  // from a state beneath, else the default one. False when the ratio waits
  // for the next update.
  bool startAnimationState(int32_t time, kwAnimationState2* state);
  void startTransition(int32_t time, kwAnimationState2* state, kwAnimationState2* base,
                       const kwAnimationTransition* transition);
  void stopStatesBelow(kwAnimationState2* state);
  // The default ramp: a fade in over a third of the duration from local 0.
  void startDefaultRamp(int32_t time, kwAnimationState2* state);

  // Each reported once.
  inline static std::atomic<bool> _poolReported{false};
  inline static std::atomic<bool> _transitionReported{false};
  inline static std::atomic<bool> _zeroDurationReported{false};
  inline static std::atomic<bool> _waitingReported{false};

 public:
};

#define KW_FIELDS_kwActor2(F) \
  F(_animationSystem, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimationSystem2>())

// The group of an animated model: its subtree is posed by its animation
// system.
class kwActor2 : public Sg::kwGroup {
  KW_CLASS(kwActor2, Sg::kwGroup, KW_FIELDS_kwActor2)
  kwActor2() = default;
  void userRelease() override;
  int getInherentFlags() const override { return kActorNodeFlag; }
  static constexpr int kActorNodeFlag = 0x100;

  // Counted; the previous system is released.
  virtual void setAnimationSystem(kwAnimationSystem2* system);
  // The system as a combiner, or null.
  kwAnimationCombiner2* getCombiner() const;

  kwAnimationSystem2* _animationSystem = nullptr;  // counted
};

}  // namespace Anim
