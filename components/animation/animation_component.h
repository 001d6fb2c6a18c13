#pragma once

#include <cstdint>

#include "components/component/component.h"
#include "core/io/objects/object_directory.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/app/build_data.h"
#include "framework/localization/localization.h"
#include "framework/registration/framework_enums.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"
#include "render/anim/animation_combiner.h"
#include "render/transform/transform_nodes.h"

// The animation component plays the animations of its entity's model:
// skeletal animations (AnimationInfo, each in an object file of its own,
// already loaded) on the combiner of the model's actor, cross-fading from
// what plays on the same layer (or on every layer), with the root motion of
// their "Motion" node; and clips (AnimationClip), frame ranges of the
// model's own time-driven animation, one at a time, by setting the model's
// time. The component keeps its own millisecond clock and drives the
// combiner with it, so its play speed scales everything it plays. Nothing
// advances in edit state.
//
// A clip rate (`_clipFps`) of 0 or less plays no clip; an animation of
// duration 0 gives no root motion. Main thread only (the clip generator is
// one shared state).

enum EPlayMode : int { PM_Once = 0, PM_Loop = 1 };
enum EStopMode : int { SM_StopSameLayer = 0, SM_StopAll = 1, SM_StopNone = 2 };

#define KW_FIELDS_AnimationInfo(F)                                                                             \
  F(_animationName, Core::kwStringMetaField)                                                                   \
  F(_animationFileName, Core::kwStringMetaField,                                                               \
    Core::kwFieldAttribute<InstalledExtensionAttribute>{[](InstalledExtensionAttribute* a) {                   \
      a->_value = Core::kwStringRef("kwz");                                                                   \
    }},                                                                                                        \
    Core::kwFieldAttribute<FileDependencyAttribute>{})                                                         \
  F(_layer, Core::kwIntMetaField, Core::kwDefault(1))                                                          \
  F(_playMode, Core::kwEnumMetaField, Core::kwEnumOf{&getEPlayModeMetaEnum}, Core::kwDefault<int>(PM_Loop))    \
  F(_playSpeed, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                                 \
  F(_directory, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObjectDirectory>(), Core::kwNotPersistent())

// A skeletal animation the component plays by name, and the file it is in.
class AnimationInfo : public Core::kwObject {
  KW_CLASS(AnimationInfo, Core::kwObject, KW_FIELDS_AnimationInfo)
 public:
  explicit AnimationInfo(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  // The loaded directory of the file (extension "kwz"), looked up on first
  // use (nothing is loaded); null when not loaded.
  Core::kwObjectDirectory* getDirectory();
  // Entry i of the file's first animation info, null without one.
  Anim::kwAnimation2* getAnimation(int index);
  int getAnimationCount();
  // The transform named "Motion" (any case) in the file's first scene, or
  // null.
  Sg::kwTransform* getMotionNode();
  // The change callback of `_animationFileName`: the directory is looked
  // up again.
  static void fileNameChanged(Core::kwObject* object);

  Core::kwStringRef _animationName;
  Core::kwStringRef _animationFileName;
  int32_t _layer = 1;
  int32_t _playMode = PM_Loop;
  float _playSpeed = 1.0f;
  Core::kwObjectDirectory* _directory = nullptr;  // counted; the loaded file

 private:
  Anim::kwAnimation2Info* getInfo();
};

#define KW_FIELDS_AnimationClip(F)                                                                          \
  F(_animationName, Core::kwStringMetaField)                                                                \
  F(_firstFrame, Core::kwIntMetaField)                                                                      \
  F(_lastFrame, Core::kwIntMetaField)                                                                       \
  F(_playSpeed, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                              \
  F(_randomStartFrame, Core::kwBoolMetaField)                                                               \
  F(_playMode, Core::kwEnumMetaField, Core::kwEnumOf{&getEPlayModeMetaEnum}, Core::kwDefault<int>(PM_Loop))

// A frame range of the model's own time-driven animation.
class AnimationClip : public Core::kwObject {
  KW_CLASS(AnimationClip, Core::kwObject, KW_FIELDS_AnimationClip)
 public:
  explicit AnimationClip(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _animationName;
  int32_t _firstFrame = 0;
  int32_t _lastFrame = 0;
  float _playSpeed = 1.0f;
  bool _randomStartFrame = false;
  int32_t _playMode = PM_Loop;
};

#define KW_FIELDS_AnimationController(F)                                                                           \
  F(_motion, Math::kwVec3fMetaField, Core::kwNotPersistent())                                                       \
  F(_animationState, Core::kwObjectRefMetaField, Core::kwRefersTo<Anim::kwAnimationState2>(), Core::kwNotPersistent()) \
  F(_stopTime, Core::kwIntMetaField, Core::kwDefault(-1), Core::kwNotPersistent())                                  \
  F(_hackSkipFirstFrame, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())                     \
  F(_lastTime, Core::kwIntMetaField, Core::kwNotPersistent())                                                       \
  F(_animationInfo, Core::kwObjectRefMetaField, Core::kwRefersTo<AnimationInfo>(), Core::kwNotPersistent())         \
  F(_animationClip, Core::kwObjectRefMetaField, Core::kwRefersTo<AnimationClip>(), Core::kwNotPersistent())         \
  F(_clipTime, Core::kwFloatMetaField, Core::kwNotPersistent())                                                     \
  F(_layer, Core::kwIntMetaField)

// One playing skeletal animation: its combiner state and info, its root
// motion count and when a play-once animation fades out. Element 0 of the
// component's list also carries the clip.
class AnimationController : public Core::kwObject {
  KW_CLASS(AnimationController, Core::kwObject, KW_FIELDS_AnimationController)
 public:
  explicit AnimationController(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;
  void setState(Anim::kwAnimationState2* state);
  void setInfo(AnimationInfo* info);
  void setClip(AnimationClip* clip);

  Math::kwVec3f _motion{0.0f, 0.0f, 0.0f};         // the Motion node's translation at the last sample
  Anim::kwAnimationState2* _animationState = nullptr;  // counted; null: dropped at the next update
  int32_t _stopTime = -1;             // component ms at which a play-once animation fades out; -1 none
  bool _hackSkipFirstFrame = true;    // the first sample is taken at time 0 and counts no velocity
  int32_t _lastTime = 0;              // animation ms of the last sample
  AnimationInfo* _animationInfo = nullptr;  // counted
  AnimationClip* _animationClip = nullptr;  // counted (element 0 only)
  float _clipTime = 0.0f;             // seconds
  int32_t _layer = 0;
};

class AnimationInfoList : public Core::kwTObjectList<AnimationInfo> {
  KW_CLASS_VIA(AnimationInfoList, Core::kwObjectList, Core::kwTObjectList<AnimationInfo>, KW_NO_FIELDS)
  explicit AnimationInfoList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<AnimationInfo>(pool) {}
};
class AnimationClipList : public Core::kwTObjectList<AnimationClip> {
  KW_CLASS_VIA(AnimationClipList, Core::kwObjectList, Core::kwTObjectList<AnimationClip>, KW_NO_FIELDS)
  explicit AnimationClipList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<AnimationClip>(pool) {}
};
class AnimationControllerList : public Core::kwTObjectList<AnimationController> {
  KW_CLASS_VIA(AnimationControllerList, Core::kwObjectList, Core::kwTObjectList<AnimationController>, KW_NO_FIELDS)
  explicit AnimationControllerList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<AnimationController>(pool) {}
};

#define KW_FIELDS_AnimationComponent(F)                                                                            \
  F(_animationInfoList, Core::kwHandleMetaField, Core::kwRefersTo<AnimationInfoList>())                            \
  F(_animationClipList, Core::kwHandleMetaField, Core::kwRefersTo<AnimationClipList>())                            \
  F(_clipFps, Core::kwIntMetaField, Core::kwDefault(30))                                                            \
  F(_animationControllerList, Core::kwObjectRefMetaField, Core::kwRefersTo<AnimationControllerList>(),            \
    Core::kwConstruct(), Core::kwReconstruct(), Core::kwNotPersistent())                                           \
  F(_allowAnimationToMoveEntity, Core::kwBoolMetaField)                                                             \
  F(_playSpeed, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                                      \
  F(_combiner, Core::kwObjectRefMetaField, Core::kwRefersTo<Anim::kwAnimationCombiner2>(), Core::kwNotPersistent()) \
  F(_easeOutList, Core::kwObjectRefMetaField, Core::kwRefersTo<Anim::kwAnimationState2List>(), Core::kwConstruct(), \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                                \
  F(_motionTranslation, Math::kwVec3fMetaField, Core::kwNotPersistent())                                            \
  F(_motionVelocity, Math::kwVec3fMetaField, Core::kwNotPersistent())                                               \
  F(_globalTime, Core::kwIntMetaField, Core::kwNotPersistent())

class AnimationComponent : public Component {
  KW_CLASS(AnimationComponent, Component, KW_FIELDS_AnimationComponent)
 public:
  explicit AnimationComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void userRelease() override;

  void onPostInitialize() override { rebind(nullptr); }
  void onDeinitialize() override { release(); }
  void onUpdate(float step) override;
  void onComponentAdded(Component* component) override;
  void onComponentRemoved(Component* component) override;

  // Fades to the named info over the seconds (0.25 by default), stopping
  // what the mode says (SM_StopSameLayer by default): true. A name found
  // only among the clips plays the clip: false. Unknown names: false.
  bool crossFade(const char* name, float fadeSeconds, EStopMode stopMode);
  bool crossFade(const char* name, float fadeSeconds = 0.25f) { return crossFade(name, fadeSeconds, SM_StopSameLayer); }
  bool crossFade(const char* name, EStopMode stopMode) { return crossFade(name, 0.25f, stopMode); }
  bool isAnimationPlaying(const char* name) const;
  // Release, then the list (null clears it). Nothing plays until the
  // component is bound again (a model change, or post-initialisation).
  void setAnimationInfoList(AnimationInfoList* list);
  void setAnimationClipList(AnimationClipList* list);
  AnimationInfoList* getAnimationInfoList() const;
  AnimationClipList* getAnimationClipList() const;
  // Binds to the combiner of the model's actor again (the component
  // leaving is not counted: null for none).
  void rebind(const Component* leaving);
  // Drops the combiner binding and every controller.
  void release();
  // The clip generator shared by every animation component: the next value.
  static uint32_t nextClipRandom();
  static void resetClipRandom() { _clipRandom = 0; }

  Core::kwHandle _animationInfoList;
  Core::kwHandle _animationClipList;
  int32_t _clipFps = 30;
  AnimationControllerList* _animationControllerList = nullptr;  // counted; made with the component
  bool _allowAnimationToMoveEntity = false;
  float _playSpeed = 1.0f;
  Anim::kwAnimationCombiner2* _combiner = nullptr;  // counted; the model actor's
  Anim::kwAnimationState2List* _easeOutList = nullptr;  // counted; states whose fade-out waits for their fade-in
  Math::kwVec3f _motionTranslation{0.0f, 0.0f, 0.0f};  // engine units, last update, all controllers
  Math::kwVec3f _motionVelocity{0.0f, 0.0f, 0.0f};     // engine units per second
  int32_t _globalTime = 0;                             // ms

 private:
  void crossFadeTo(AnimationInfo* info, float fadeSeconds, EStopMode stopMode);
  void fadeOut(AnimationController* controller, int32_t fade);
  void startFadeOut(Anim::kwAnimationState2* state, int32_t fade);
  void playClip(AnimationClip* clip);
  void updateRootMotion();
  Math::kwVec3f sample(AnimationController* controller, int32_t time);
  bool isEasingOut(const Anim::kwAnimationState2* state) const;
  Anim::kwAnimationCombiner2* wantedCombiner(const Component* leaving) const;

  static inline uint32_t _clipRandom = 0;  // 0: not seeded yet
};

// Gives the framework's class list the animation classes and start-up the
// animation library's registration (the model component's install calls
// it, before start-up).
void installAnimationComponentClasses();
