/*
 * Lets scripts drive an AnimationComponent through a table of named natives. Each native resolves
 * the component from the call, reads its arguments from slot 1 upwards, forwards to a method or
 * touches a field, and hands back a script value. No state is kept here: the component holds all
 * of it, and the registration at the end ties the table to the script-facing class. Every native
 * tolerates a call without a component: actions then do nothing, and getters give false, zero or
 * null.
 */
#include "components/animation/animation_component_bindings.h"

#include "components/animation/animation_component.h"
#include "framework/bindings/native_arguments.h"
#include "script/bindings/binding_support.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// The result can be null, so callers test it before use.
AnimationComponent* animation(DotNet::DotNetMethodCall* call) { return thisOf<AnimationComponent>(call); }

// A fresh script Vector3 holding the value (null without the pools).
int returnVector3(DotNet::DotNetData* result, const Math::kwVec3f& value) {
  // Without pools, or when the pool gives no object, made stays null and a null result is handed
  // on. The script object receives a copy of the value, so changing it in script does not move the
  // component's field; that takes the matching setter.
  DotNetPools* pools = DotNetPools::findInstance();
  Vector3* made = pools != nullptr ? pools->allocateVector3() : nullptr;
  if (made != nullptr) made->_storage = value;
  return returnCreated(result, made);
}

// A cross-fade native: the name in slot 1, then the fade seconds and the
// stop mode where given. A null name fades to nothing.
template <bool kSeconds, bool kMode>
int crossFadeNative(DotNet::DotNetMethodCall* call, DotNet::DotNetData* result) {
  // The two flags say which optional arguments the script overload has, so one body serves all
  // four natives.
  AnimationComponent* a = animation(call);
  const char* name = textOf(call, 1);
  if (a == nullptr || name == nullptr) return returnBool(result, false);
  // 0.25 is repeated here because the three-argument crossFade called below has no default of its
  // own; keep it equal to the default in the component's header.
  const float seconds = kSeconds ? floatOf(call, 2) : 0.25f;
  // The mode's slot depends on whether seconds come before it: name and mode put it in slot 2,
  // while name, seconds and mode put it in slot 3.
  const int mode = kMode ? intOf(call, kSeconds ? 3 : 2) : SM_StopSameLayer;
  return returnBool(result, a->crossFade(name, seconds, static_cast<EStopMode>(mode)));
}

// The numbered crossFade entries stand for the overloads: none has the name alone, 1 adds seconds,
// 2 adds the mode, 3 adds both. Numeric getters give 0 without a component, not the field defaults
// of 30 and 1. The clip rate and speed setters store the raw value with no range check, so a clip
// rate of 0 or less is accepted and means that no clip plays.
constexpr NativeEntry kAnimationEntries[] = {
    KW_NATIVE("onDeinitializeWrapped", {
      if (AnimationComponent* a = animation(call)) a->onDeinitialize();
      return returnNone();
    }),
    KW_NATIVE("onPostInitializeWrapped", {
      if (AnimationComponent* a = animation(call)) a->onPostInitialize();
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (AnimationComponent* a = animation(call)) a->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onComponentAddedWrapped", {
      if (AnimationComponent* a = animation(call)) a->onComponentAdded(objectOf<Component>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onComponentRemovedWrapped", {
      if (AnimationComponent* a = animation(call)) a->onComponentRemoved(objectOf<Component>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onModelChangedMessageWrapped", {
      if (AnimationComponent* a = animation(call)) a->rebind(nullptr);
      return returnNone();
    }),
    KW_NATIVE("isAnimationPlayingWrapped", {
      AnimationComponent* a = animation(call);
      const char* name = textOf(call, 1);
      return returnBool(result, a != nullptr && name != nullptr && a->isAnimationPlaying(name));
    }),
    KW_NATIVE("crossFadeWrapped", { return crossFadeNative<false, false>(call, result); }),
    KW_NATIVE("crossFadeWrapped1", { return crossFadeNative<true, false>(call, result); }),
    KW_NATIVE("crossFadeWrapped2", { return crossFadeNative<false, true>(call, result); }),
    KW_NATIVE("crossFadeWrapped3", { return crossFadeNative<true, true>(call, result); }),
    KW_NATIVE("setAnimationInfoListWrapped", {
      if (AnimationComponent* a = animation(call)) a->setAnimationInfoList(objectOf<AnimationInfoList>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("setAnimationClipListWrapped", {
      if (AnimationComponent* a = animation(call)) a->setAnimationClipList(objectOf<AnimationClipList>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_AnimationInfoList", {
      AnimationComponent* a = animation(call);
      return returnObject(result, a != nullptr ? a->getAnimationInfoList() : nullptr);
    }),
    KW_NATIVE("get_AnimationClipList", {
      AnimationComponent* a = animation(call);
      return returnObject(result, a != nullptr ? a->getAnimationClipList() : nullptr);
    }),
    KW_NATIVE("get_ClipFps", {
      AnimationComponent* a = animation(call);
      return returnInt(result, a != nullptr ? a->_clipFps : 0);
    }),
    KW_NATIVE("set_ClipFps", {
      if (AnimationComponent* a = animation(call)) a->_clipFps = intOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_AllowAnimationToMoveEntity", {
      AnimationComponent* a = animation(call);
      return returnBool(result, a != nullptr && a->_allowAnimationToMoveEntity);
    }),
    KW_NATIVE("get_PlaySpeed", {
      AnimationComponent* a = animation(call);
      return returnFloat(result, a != nullptr ? a->_playSpeed : 0.0f);
    }),
    KW_NATIVE("set_PlaySpeed", {
      if (AnimationComponent* a = animation(call)) a->_playSpeed = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_MotionTranslation", {
      AnimationComponent* a = animation(call);
      return a != nullptr ? returnVector3(result, a->_motionTranslation) : returnObject(result, nullptr);
    }),
    KW_NATIVE("set_MotionTranslation", {
      if (AnimationComponent* a = animation(call)) vector3Of(call, 1, a->_motionTranslation);
      return returnNone();
    }),
    KW_NATIVE("get_MotionVelocity", {
      AnimationComponent* a = animation(call);
      return a != nullptr ? returnVector3(result, a->_motionVelocity) : returnObject(result, nullptr);
    }),
    KW_NATIVE("set_MotionVelocity", {
      if (AnimationComponent* a = animation(call)) vector3Of(call, 1, a->_motionVelocity);
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kAnimationNatives, "AnimationComponentBindings", kAnimationEntries);

}  // namespace

// Joins the native table to the binding class and the binding class to AnimationComponent; natives
// added to the table above need no further registration here.
KW_REGISTER_CLASS(AnimationComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kAnimationNatives),
                  KW_BINDING_BINDS(AnimationComponent, AnimationComponentBindings))
