/*
 * Gives scripts access to the camera component through a table of native functions. Each entry
 * resolves the component behind the call, forwards to one of its methods or fields, and hands back
 * a status or a converted result. When no component is resolved, actions do nothing and getters
 * answer with zero or null, so every entry still completes its call. The table is attached to the
 * binding class, and that class to the component, by the registration at the end.
 */
#include "components/camera/camera_component_bindings.h"

#include "components/camera/camera_component.h"
#include "framework/bindings/native_arguments.h"
#include "script/bindings/binding_support.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// Every entry resolves its component here and must test the result for null before using it.
CameraComponent* camera(DotNet::DotNetMethodCall* call) { return thisOf<CameraComponent>(call); }

// The member pointer is a template argument, so each field gets its own function and no field
// lookup happens at run time.
template <float CameraComponent::*Member>
int getFloat(DotNet::DotNetMethodCall* call, DotNet::DotNetData* result) {
  CameraComponent* c = camera(call);
  return returnFloat(result, c != nullptr ? c->*Member : 0.0f);
}

// Stores the value; a projection setting then rebuilds the projection.
template <float CameraComponent::*Member, bool Rebuild>
int setFloat(DotNet::DotNetMethodCall* call) {
  // The value is stored before the rebuild because the rebuild takes no argument and reads the
  // component's fields. With Rebuild false, as for the two planes, a new far plane of 5000 only
  // takes effect once something else, such as a new field of view, triggers a rebuild.
  if (CameraComponent* c = camera(call)) {
    c->*Member = floatOf(call, 1);
    if (Rebuild) c->onProjectionSettingChanged();
  }
  return returnNone();
}

// The entry bodies use `call` and `result` without declaring them, so both names must come from
// the macro. Argument 1 is the first value read after the component itself.
constexpr NativeEntry kCameraEntries[] = {
    KW_NATIVE("onInitializeWrapped", {
      if (CameraComponent* c = camera(call)) c->onInitialize();
      return returnNone();
    }),
    KW_NATIVE("onPostInitializeWrapped", {
      if (CameraComponent* c = camera(call)) c->onPostInitialize();
      return returnNone();
    }),
    KW_NATIVE("onDeinitializeWrapped", {
      if (CameraComponent* c = camera(call)) c->onDeinitialize();
      return returnNone();
    }),
    KW_NATIVE("onEnabledWrapped", {
      if (CameraComponent* c = camera(call)) c->onEnabled();
      return returnNone();
    }),
    KW_NATIVE("onDisabledWrapped", {
      if (CameraComponent* c = camera(call)) c->onDisabled();
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (CameraComponent* c = camera(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onSystemUpdateWrapped", {
      if (CameraComponent* c = camera(call)) c->onSystemUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onCameraShakeMessageWrapped", {
      CameraComponent* c = camera(call);
      auto* message = objectOf<CameraShakeMessage>(call, 1);
      if (c != nullptr && message != nullptr) c->onCameraShakeMessage(message);
      return returnNone();
    }),
    KW_NATIVE("worldToScreenWrapped", {
      CameraComponent* c = camera(call);
      Math::kwVec3f point(0.0f, 0.0f, 0.0f);
      if (c == nullptr || !vector3Of(call, 1, point)) return returnVector2Const(result, Math::kwVec2f(0.0f, 0.0f));
      return returnVector2Const(result, c->worldToScreen(point));
    }),
    KW_NATIVE("get_FieldOfView", { return getFloat<&CameraComponent::_fieldOfView>(call, result); }),
    KW_NATIVE("set_FieldOfView", { return setFloat<&CameraComponent::_fieldOfView, true>(call); }),
    KW_NATIVE("get_OrthographicWidth", { return getFloat<&CameraComponent::_orthographicWidth>(call, result); }),
    KW_NATIVE("set_OrthographicWidth", { return setFloat<&CameraComponent::_orthographicWidth, true>(call); }),
    KW_NATIVE("get_NearPlane", { return getFloat<&CameraComponent::_nearPlane>(call, result); }),
    KW_NATIVE("set_NearPlane", { return setFloat<&CameraComponent::_nearPlane, false>(call); }),
    KW_NATIVE("get_FarPlane", { return getFloat<&CameraComponent::_farPlane>(call, result); }),
    KW_NATIVE("set_FarPlane", { return setFloat<&CameraComponent::_farPlane, false>(call); }),
    KW_NATIVE("get_CameraMode", {
      CameraComponent* c = camera(call);
      return returnInt(result, c != nullptr ? c->_cameraMode : 0);
    }),
    KW_NATIVE("set_CameraMode", {
      if (CameraComponent* c = camera(call)) {
        c->_cameraMode = intOf(call, 1);
        // Writing the member directly runs no change callback, so the rebuild is requested
        // explicitly, after the new mode is in place.
        c->onProjectionSettingChanged();
      }
      return returnNone();
    }),
    KW_NATIVE("get_Camera", {
      CameraComponent* c = camera(call);
      return returnObject(result, c != nullptr ? c->_camera : nullptr);
    }),
    // Replaces the reference only: the camera system is not told.
    KW_NATIVE("set_Camera", {
      CameraComponent* c = camera(call);
      if (c == nullptr) return returnNone();
      Core::kwObject* object = objectOf(call, 1);
      // Only a render camera (its class registered with the render library).
      if (object != nullptr && (Render::kwRenderCamera::_classMeta == nullptr ||
                                !object->isOfType(Render::kwRenderCamera::_classMeta))) {
        // An object of another class leaves the current camera untouched, as does any object while
        // the render camera class has no meta object. A null argument skips this test and goes on
        // to clear the reference.
        return returnNone();
      }
      auto* given = static_cast<Render::kwRenderCamera*>(object);
      Core::kwObjectReplaceRef(c->_camera, given);
      c->_camera = given;
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kCameraNatives, "CameraComponentBindings", kCameraEntries);

}  // namespace

// The first macro attaches the native table and the second pairs the script-facing class with
// CameraComponent; both are needed for scripts to reach the entries above.
KW_REGISTER_CLASS(CameraComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kCameraNatives),
                  KW_BINDING_BINDS(CameraComponent, CameraComponentBindings))
