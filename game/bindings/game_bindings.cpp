/*
 * Gives scripts access to the save data, device tiers, wind, renderer settings and animation
 * viewer through tables of named native entries. Each entry body works on a call and a result: it
 * usually finds the object called on with gameThis, reads its arguments from slot 1 onwards, and
 * hands back a value or returnNone. Without that object a getter gives zero, false, empty text or
 * null, and a setter does nothing. Numbers that a setter stores are first checked to be finite, so
 * a refused value leaves the old one in place. The tables are wrapped at the end, where three are
 * also tied to component classes.
 */
#include "game/bindings/game_bindings.h"

#include <cmath>
#include <string>

#include "core/object/registration/class_registration.h"
#include "core/runtime/text/report.h"
#include "framework/bindings/native_arguments.h"
#include "framework/entity/entity.h"
#include "game/module/device_settings.h"
#include "game/module/save_data.h"
#include "game/render/renderer_settings_component.h"
#include "game/render/wind_manager_component.h"
#include "game/tools/animation_viewer_component.h"
#include "script/bindings/binding_support.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// The object the script called on, as a T, by way of thisOf. The entry bodies take the result as
// possibly null and test it before use, or pass it on to a static function that receives the
// pointer. A new entry must do the same.
template <class T>
T* gameThis(DotNet::DotNetMethodCall* call) {
  return thisOf<T>(call);
}

// A float argument that may become a field: false (reported) when it is not
// finite.
bool finiteArgument(const char* member, float value) {
  // Refuses NaN and both infinities; zero, negative and very large finite values pass, as no range
  // is checked here.
  if (std::isfinite(value)) return true;
  // The member name only labels the warning. The value is cast because %g reads a double.
  Core::kwReportWarning("%s: %g is not a finite number; it is refused.", member, static_cast<double>(value));
  return false;
}

// Tests count floats lying one after another from values, so callers pass the address of x with
// the vector's true size, 2 or 4 here. A count of zero would pass. For (1, NaN) the first turn
// accepts 1, the second reports and returns false.
bool finiteVector(const char* member, const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) {
      // The return that follows ends the loop at the first bad component, so a vector with several
      // of them is reported once.
      Core::kwReportWarning("%s: the vector is not finite; it is refused.", member);
      return false;
    }
  }
  return true;
}

// Reads slot i as a four-component vector, whether the script passed a Vector4 or a Vector4Const.
// The two are separate types here, so each needs its own lookup. out is written only when the
// result is true.
bool gameVector4Of(DotNet::DotNetMethodCall* call, int i, Math::kwVec4f& out) {
  if (const auto* v = objectOf<Vector4>(call, i)) {
    out = v->_storage;
    return true;
  }
  // Reached when the slot holds no Vector4; a constant vector is copied out in the same way, so a
  // setter accepts what its own getter returned.
  if (const auto* v = objectOf<Vector4Const>(call, i)) {
    out = v->_storage;
    return true;
  }
  // Neither type matched, and out is still as the caller left it. The colour setters declare their
  // value without setting it, so they must test this result before they read the value; the order
  // of their && chain does that.
  return false;
}

// Returns a colour to the script as a new Vector4Const holding a copy of value. Changing the field
// later does not alter an object handed out before, and the script must go through the setter to
// change the field.
int returnVector4Const(DotNet::DotNetData* result, const Math::kwVec4f& value) {
  DotNetPools* pools = DotNetPools::findInstance();
  // Two things can leave made null: there is no pools instance, or the allocation gives nothing.
  // Both are passed on to returnCreated as null, and the copy is skipped.
  Vector4Const* made = pools != nullptr ? pools->allocateVector4Const() : nullptr;
  if (made != nullptr) made->_storage = value;
  // A freshly allocated object goes back through returnCreated, while entries that return an
  // object which already exists use returnObject. Keep the two apart when adding entries.
  return returnCreated(result, made);
}

// The text in slot i as a string reference, with null turned into empty text. A script that sets a
// name to null therefore stores an empty name, and the change hook still runs.
Core::kwStringRef stringArgumentOf(DotNet::DotNetMethodCall* call, int i) {
  const char* text = textOf(call, i);
  return Core::kwStringRef(text != nullptr ? text : "");
}

// The entity a handle resolves to, or null.
Entity* resolvedEntity(const Core::kwHandle& handle) {
  Core::kwObject* object = handle.getObject();
  // The type is tested before the cast because a handle can lead to any kwObject, and static_cast
  // itself checks nothing. An object of another type gives null, just like a handle that leads
  // nowhere.
  return object != nullptr && object->isOfType(Entity::getClassMetaSafe()) ? static_cast<Entity*>(object) : nullptr;
}

// The handle becomes one to the entity in slot i (its own handle, or a new
// run-time one); null or another object clears it.
void storeEntityHandle(DotNet::DotNetMethodCall* call, int i, Core::kwHandle& handle) {
  // The assignment is made whatever the slot holds, so an unsuitable argument replaces the old
  // handle. The number and vector setters differ: they keep their old value when they refuse one.
  handle.assignObject(objectOf<Entity>(call, i));
}

// ---- SaveData ----

constexpr NativeEntry kSaveDataEntries[] = {
    KW_NATIVE("get_SavePath", {
      auto* s = gameThis<SaveData>(call);
      return DotNet::returnText(result, s != nullptr ? s->getSavePath().c_str() : "");
    }),
    KW_NATIVE("initialize", {
      auto* s = gameThis<SaveData>(call);
      return returnBool(result, s != nullptr && s->initialize(textOf(call, 1)));
    }),
    KW_NATIVE("deinitialize", {
      if (auto* s = gameThis<SaveData>(call)) s->deinitialize();
      return returnNone();
    }),
    KW_NATIVE("writeSaveDataToKwx", {
      if (auto* s = gameThis<SaveData>(call)) s->writeSaveDataToKwx();
      return returnNone();
    }),
    KW_NATIVE("addObject", {
      if (auto* s = gameThis<SaveData>(call)) s->addObject(objectOf<Core::kwObject>(call, 1), textOf(call, 2));
      return returnNone();
    }),
    KW_NATIVE("getObjectByName", {
      auto* s = gameThis<SaveData>(call);
      return returnObject(result, s != nullptr ? s->getObjectByName(textOf(call, 1)) : nullptr);
    }),
    KW_NATIVE("clearPreviousSave", {
      if (auto* s = gameThis<SaveData>(call)) s->clearPreviousSave();
      return returnNone();
    }),
    KW_NATIVE("deleteSave", {
      if (auto* s = gameThis<SaveData>(call)) s->deleteSave();
      return returnNone();
    }),
    KW_NATIVE("doesSaveExist", {
      auto* s = gameThis<SaveData>(call);
      return returnBool(result, s != nullptr && s->doesSaveExist());
    }),
    KW_NATIVE("isInitialized", {
      auto* s = gameThis<SaveData>(call);
      return returnBool(result, s != nullptr && s->isInitialized());
    }),
};

// ---- Device tiers ----

constexpr NativeEntry kDeviceSettingsEntries[] = {
    KW_NATIVE("get_IsHighEndDevice",
              { return returnBool(result, Wyl3DeviceSettings::isHighEndDevice(gameThis<Wyl3DeviceSettings>(call))); }),
    KW_NATIVE("get_UnloadOverworld", {
      return returnBool(result, Wyl3DeviceSettings::getUnloadOverworld(gameThis<Wyl3DeviceSettings>(call)));
    }),
};

// getDeviceSettings is called on the class and needs no object. getWyl3DeviceSettings reads from a
// Wyl3GameData and returns null when the call has none.
constexpr NativeEntry kGameDataEntries[] = {
    KW_NATIVE("getDeviceSettings", { return returnObject(result, Wyl3GameData::getDeviceSettings()); }),
    KW_NATIVE("getWyl3DeviceSettings", {
      auto* d = gameThis<Wyl3GameData>(call);
      return returnObject(result, d != nullptr ? d->getWyl3DeviceSettings() : nullptr);
    }),
};

// ---- The wind ----

constexpr NativeEntry kWindEntries[] = {
    KW_NATIVE("startGustWrapped", {
      if (auto* c = gameThis<WindManagerComponent>(call)) c->startGust();
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (auto* c = gameThis<WindManagerComponent>(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_MinimumSpeed", {
      auto* c = gameThis<WindManagerComponent>(call);
      return returnFloat(result, c != nullptr ? c->_minimumSpeed : 0.0f);
    }),
    KW_NATIVE("set_MinimumSpeed", {
      const float value = floatOf(call, 1);
      if (auto* c = gameThis<WindManagerComponent>(call); c != nullptr && finiteArgument("MinimumSpeed", value)) {
        // Being finite is the only condition; zero and negative speeds are stored as given.
        c->_minimumSpeed = value;
      }
      return returnNone();
    }),
    KW_NATIVE("get_Speed", {
      auto* c = gameThis<WindManagerComponent>(call);
      return returnFloat(result, c != nullptr ? c->_speed : 0.0f);
    }),
    KW_NATIVE("get_Wind", {
      auto* c = gameThis<WindManagerComponent>(call);
      return c != nullptr ? returnVector3Const(result, c->_wind) : returnObject(result, nullptr);
    }),
    KW_NATIVE("get_EnableGusts", {
      auto* c = gameThis<WindManagerComponent>(call);
      return returnBool(result, c != nullptr && c->_enableGusts);
    }),
    KW_NATIVE("set_EnableGusts", {
      if (auto* c = gameThis<WindManagerComponent>(call)) c->_enableGusts = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_GustSpeedRange", {
      auto* c = gameThis<WindManagerComponent>(call);
      return c != nullptr ? returnVector2Const(result, c->_gustSpeedRange) : returnObject(result, nullptr);
    }),
    KW_NATIVE("set_GustSpeedRange", {
      Math::kwVec2f value;
      if (auto* c = gameThis<WindManagerComponent>(call);
          c != nullptr && vector2Of(call, 1, value) && finiteVector("GustSpeedRange", &value.x, 2)) {
        // Both ends are stored together or not at all: with (2, NaN) the old range stays whole.
        // The order of the ends is not checked, so (5, 2) is stored as it is.
        c->_gustSpeedRange = value;
      }
      return returnNone();
    }),
    KW_NATIVE("get_GustDurationRange", {
      auto* c = gameThis<WindManagerComponent>(call);
      return c != nullptr ? returnVector2Const(result, c->_gustDurationRange) : returnObject(result, nullptr);
    }),
    KW_NATIVE("set_GustDurationRange", {
      Math::kwVec2f value;
      if (auto* c = gameThis<WindManagerComponent>(call);
          c != nullptr && vector2Of(call, 1, value) && finiteVector("GustDurationRange", &value.x, 2)) {
        // Reached only after all three tests in the condition, in that order: vector2Of must have
        // filled value before finiteVector reads its two floats.
        c->_gustDurationRange = value;
      }
      return returnNone();
    }),
    KW_NATIVE("get_GustFrequency", {
      auto* c = gameThis<WindManagerComponent>(call);
      return returnFloat(result, c != nullptr ? c->_gustFrequency : 0.0f);
    }),
    KW_NATIVE("set_GustFrequency", {
      const float value = floatOf(call, 1);
      if (auto* c = gameThis<WindManagerComponent>(call); c != nullptr && finiteArgument("GustFrequency", value)) {
        // The argument is read before the component is looked up, but it is checked, and a warning
        // given, only when there is a component.
        c->_gustFrequency = value;
      }
      return returnNone();
    }),
    KW_NATIVE("get_InGust", {
      auto* c = gameThis<WindManagerComponent>(call);
      return returnBool(result, c != nullptr && c->_inGust);
    }),
};

// ---- The renderer settings ----
//
// The setters store their field and run its change hook: the numbers copy
// into the settings object, the image and overlay names reload.

#define KW_GAME_SETTINGS_FLOAT(Property, field)                                                      \
  KW_NATIVE("get_" Property, {                                                                       \
    auto* c = gameThis<RendererSettingsComponent>(call);                                             \
    return returnFloat(result, c != nullptr ? c->field : 0.0f);                                      \
  }),                                                                                                \
      KW_NATIVE("set_" Property, {                                                                   \
        const float value = floatOf(call, 1);                                                        \
        if (auto* c = gameThis<RendererSettingsComponent>(call); c != nullptr && finiteArgument(Property, value)) { \
          c->field = value;                                                                          \
          if (c->_settings != nullptr) c->_settings->field = value;                                  \
        }                                                                                            \
        return returnNone();                                                                         \
      })
// The hook is an expression pasted into the setter, so it can use the local name c; renaming that
// variable breaks the uses below. It takes no new name as an argument, so the field must be stored
// before it runs. A property with nothing to reload passes (void)0, as OverlayCameraName does.
#define KW_GAME_SETTINGS_TEXT(Property, field, hook)                                  \
  KW_NATIVE("get_" Property, {                                                        \
    auto* c = gameThis<RendererSettingsComponent>(call);                              \
    return returnName(result, c != nullptr ? c->field : Core::kwStringRef());         \
  }),                                                                                 \
      KW_NATIVE("set_" Property, {                                                    \
        if (auto* c = gameThis<RendererSettingsComponent>(call)) {                    \
          c->field = stringArgumentOf(call, 1);                                       \
          hook;                                                                       \
        }                                                                             \
        return returnNone();                                                          \
      })
// The same field name is used on the component and on its settings object, so both must have a
// member of that name and a fitting type. The component keeps the colour even when _settings is
// null; otherwise both get it in one call. A colour with one non-finite component changes neither.
#define KW_GAME_SETTINGS_COLOR(Property, field)                                                            \
  KW_NATIVE("get_" Property, {                                                                             \
    auto* c = gameThis<RendererSettingsComponent>(call);                                                   \
    return c != nullptr ? returnVector4Const(result, c->field) : returnObject(result, nullptr);             \
  }),                                                                                                      \
      KW_NATIVE("set_" Property, {                                                                         \
        Math::kwVec4f value;                                                                               \
        if (auto* c = gameThis<RendererSettingsComponent>(call);                                           \
            c != nullptr && gameVector4Of(call, 1, value) && finiteVector(Property, &value.x, 4)) {        \
          c->field = value;                                                                                \
          if (c->_settings != nullptr) c->_settings->field = value;                                        \
        }                                                                                                  \
        return returnNone();                                                                               \
      })
// An entry that makes one call on the component and drops its result. The expression is pasted
// after c->, so onUpdate(durationOf(call, 1)) becomes c->onUpdate(durationOf(call, 1)), and its
// arguments are read only when the component exists.
#define KW_GAME_COMPONENT_CALL(Class, name, call_expression)  \
  KW_NATIVE(name, {                                          \
    if (auto* c = gameThis<Class>(call)) c->call_expression; \
    return returnNone();                                     \
  })

// Calls with no arguments or a single duration use the short macro. userInstantiateWrapped,
// blendToLUTWrapped and set_ShadowPlane are written out, the last because it has to handle
// references.
constexpr NativeEntry kRendererSettingsEntries[] = {
    KW_NATIVE("userInstantiateWrapped", {
      if (auto* c = gameThis<RendererSettingsComponent>(call)) c->userInstantiate(boolOf(call, 1));
      return returnNone();
    }),
    KW_GAME_COMPONENT_CALL(RendererSettingsComponent, "userReleaseWrapped", userRelease()),
    KW_GAME_COMPONENT_CALL(RendererSettingsComponent, "onInitializeWrapped", onInitialize()),
    KW_GAME_COMPONENT_CALL(RendererSettingsComponent, "onPostInitializeWrapped", onPostInitialize()),
    KW_GAME_COMPONENT_CALL(RendererSettingsComponent, "onDeinitializeWrapped", onDeinitialize()),
    KW_GAME_COMPONENT_CALL(RendererSettingsComponent, "onStartWrapped", onStart()),
    KW_GAME_COMPONENT_CALL(RendererSettingsComponent, "onEnabledWrapped", onEnabled()),
    KW_GAME_COMPONENT_CALL(RendererSettingsComponent, "onDisabledWrapped", onDisabled()),
    KW_GAME_COMPONENT_CALL(RendererSettingsComponent, "onUpdateWrapped", onUpdate(durationOf(call, 1))),
    KW_NATIVE("blendToLUTWrapped", {
      const float seconds = durationOf(call, 2);
      if (auto* c = gameThis<RendererSettingsComponent>(call); c != nullptr && finiteArgument("blendToLUT", seconds)) {
        // The name is in slot 1 and the duration in slot 2. Only the duration is checked: a
        // non-finite one drops the whole call, so no blend is started. The name is passed on as
        // textOf gives it, without the change from null to empty text that the name setters make.
        c->blendToLUT(textOf(call, 1), seconds);
      }
      return returnNone();
    }),
    KW_GAME_SETTINGS_COLOR("AmbientLightColor", _ambientLightColor),
    KW_GAME_SETTINGS_TEXT("ColorLUTName1", _colorLUTName1, c->applyColorLUT1()),
    KW_GAME_SETTINGS_TEXT("ColorLUTName2", _colorLUTName2, c->applyColorLUT2()),
    KW_GAME_SETTINGS_FLOAT("LutBlendFactor", _lutBlendFactor),
    KW_GAME_SETTINGS_TEXT("VignetteName", _vignetteName, c->applyVignette()),
    KW_GAME_SETTINGS_FLOAT("VignetteScale", _vignetteScale),
    KW_GAME_SETTINGS_TEXT("OverlayName", _overlayName, c->applyOverlay()),
    KW_GAME_SETTINGS_TEXT("OverlayCameraName", _overlayCameraName, (void)0),
    KW_GAME_SETTINGS_FLOAT("BloomScale", _bloomScale),
    KW_GAME_SETTINGS_FLOAT("SkyboxParallax", _skyboxParallax),
    KW_GAME_SETTINGS_COLOR("ShadowColor", _shadowColor),
    KW_NATIVE("set_ShadowPlane", {
      if (auto* c = gameThis<RendererSettingsComponent>(call)) {
        Math::kwPlane* plane = objectOf<Math::kwPlane>(call, 1);
        // kwObjectReplaceRef is given the old pointer and the new one, so it has to run before the
        // field is overwritten. After the assignment both arguments would be the new plane, and
        // the old one would be lost to it.
        Core::kwObjectReplaceRef(c->_shadowPlane, plane);
        c->_shadowPlane = plane;
        // The settings object holds its own pointer to the plane, so the same two steps are
        // repeated for it, in the same order. Without settings only the component changes.
        if (c->_settings != nullptr) {
          Core::kwObjectReplaceRef(c->_settings->_shadowPlane, plane);
          c->_settings->_shadowPlane = plane;
        }
      }
      return returnNone();
    }),
};

// ---- The animation viewer ----

#define KW_GAME_VIEWER_BOOL(name, operation)                             \
  KW_NATIVE(name, {                                                      \
    auto* c = gameThis<AnimationViewerComponent>(call);                  \
    return returnBool(result, c != nullptr && c->operation());           \
  })
// The field is a handle, not a pointer. The getter resolves it again on each read, so the script
// gets null whenever it no longer leads to an Entity. The setter only stores the handle and calls
// nothing on the viewer.
#define KW_GAME_VIEWER_ENTITY(Property, field)                                          \
  KW_NATIVE("get_" Property, {                                                          \
    auto* c = gameThis<AnimationViewerComponent>(call);                                 \
    return returnObject(result, c != nullptr ? resolvedEntity(c->field) : nullptr);     \
  }),                                                                                   \
      KW_NATIVE("set_" Property, {                                                      \
        if (auto* c = gameThis<AnimationViewerComponent>(call)) storeEntityHandle(call, 1, c->field); \
        return returnNone();                                                            \
      })

// The update and toggle entries pass the viewer's own bool back to the script. A false can
// therefore also mean that the call had no viewer.
constexpr NativeEntry kViewerEntries[] = {
    KW_GAME_COMPONENT_CALL(AnimationViewerComponent, "onInitializeWrapped", onInitialize()),
    KW_GAME_COMPONENT_CALL(AnimationViewerComponent, "onDeinitializeWrapped", onDeinitialize()),
    KW_GAME_COMPONENT_CALL(AnimationViewerComponent, "onPostInitializeWrapped", onPostInitialize()),
    KW_GAME_COMPONENT_CALL(AnimationViewerComponent, "onUpdateWrapped", onUpdate(durationOf(call, 1))),
    KW_GAME_VIEWER_BOOL("updateModelWrapped", updateModel),
    KW_GAME_VIEWER_BOOL("updateAnimationWrapped", updateAnimation),
    KW_GAME_VIEWER_BOOL("updateAnimationSetWrapped", updateAnimationSet),
    KW_GAME_VIEWER_BOOL("toggleGroundVisibilityWrapped", toggleGroundVisibility),
    KW_GAME_VIEWER_ENTITY("ModelEntity", _modelEntity),
    KW_GAME_VIEWER_ENTITY("AnimationEntity", _animationEntity),
    KW_GAME_VIEWER_ENTITY("GroundEntity", _groundEntity),
};

// These three tables are used only by the registrations at the end of this file, so they can stay
// in the unnamed namespace.
KW_BINDING_NATIVE_TABLE(kWindNatives, "WindManagerComponentBindings", kWindEntries);
KW_BINDING_NATIVE_TABLE(kRendererSettingsNatives, "RendererSettingsComponentBindings", kRendererSettingsEntries);
KW_BINDING_NATIVE_TABLE(kViewerNatives, "AnimationViewerComponentBindings", kViewerEntries);

}  // namespace

// These tables sit outside the unnamed namespace, which would limit their names to this file. The
// registrations below do not use them.
KW_BINDING_NATIVE_TABLE(kSaveDataNatives, "SaveData", kSaveDataEntries);
KW_BINDING_NATIVE_TABLE(kWyl3DeviceSettingsNatives, "Wyl3DeviceSettings", kDeviceSettingsEntries);
KW_BINDING_NATIVE_TABLE(kWyl3GameDataNatives, "Wyl3GameData", kGameDataEntries);

// Each registration joins a Bindings class to its native table and to the component it stands for.
// The class name here is the same as the text given to the table above, so a rename has to change
// both.
KW_REGISTER_CLASS(WindManagerComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kWindNatives),
                  KW_BINDING_BINDS(WindManagerComponent, WindManagerComponentBindings))
KW_REGISTER_CLASS(RendererSettingsComponentBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kRendererSettingsNatives),
                  KW_BINDING_BINDS(RendererSettingsComponent, RendererSettingsComponentBindings))
KW_REGISTER_CLASS(AnimationViewerComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kViewerNatives),
                  KW_BINDING_BINDS(AnimationViewerComponent, AnimationViewerComponentBindings))
