#include "framework/systems_level/camera_system.h"

#include "framework/level/level.h"

#include "core/object/meta/attributes.h"
#include "framework/entity/entity.h"
#include "framework/localization/localization.h"
#include "scripting/values/dotnet_pools.h"
#include "script/bindings/binding_support.h"

namespace {

using DotNet::DotNetData;
using DotNet::DotNetMethodCall;
using DotNet::DotNetThread;
using DotNet::NativeEntry;

// A camera style getter: the setting of the style in slot 0 (a null or
// wrong-class slot answers the default style's value).
template <auto Member>
int styleGetter(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  static const CameraStyle defaults;
  const CameraStyle* style = nullptr;
  Core::kwObject* self = DotNet::objectArgument(call, 0);
  if (self != nullptr && self->isOfType(CameraStyle::getClassMetaSafe())) style = static_cast<CameraStyle*>(self);
  const auto& value = (style != nullptr ? style : &defaults)->*Member;
  using V = std::decay_t<decltype(value)>;
  if constexpr (std::is_same_v<V, bool>) {
    result->setBool(value);
  } else if constexpr (std::is_same_v<V, float>) {
    result->setFloat(value);
  } else {
    DotNetPools* pools = DotNetPools::getInstance();
    Vector2Const* vector = pools != nullptr ? pools->allocateVector2Const() : nullptr;
    if (vector == nullptr) {
      result->setObject(nullptr, false);
      return 2;
    }
    vector->_storage = value;
    result->setObject(vector, true);
    Core::kwObjectRelease(vector);
  }
  return 2;
}

constexpr NativeEntry kCameraStyleEntries[] = {
    {"get_HorizontalFov_Internal", &styleGetter<&CameraStyle::_horizontalFov>, "get_HorizontalFov", ""},
    {"get_Pitch_Internal", &styleGetter<&CameraStyle::_pitch>, "get_Pitch", ""},
    {"get_Yaw_Internal", &styleGetter<&CameraStyle::_yaw>, "get_Yaw", ""},
    {"get_Roll_Internal", &styleGetter<&CameraStyle::_roll>, "get_Roll", ""},
    {"get_ScreenBorderX_Internal", &styleGetter<&CameraStyle::_screenBorderX>, "get_ScreenBorderX", ""},
    {"get_ScreenBorderY_Internal", &styleGetter<&CameraStyle::_screenBorderY>, "get_ScreenBorderY", ""},
    {"get_NearPlane_Internal", &styleGetter<&CameraStyle::_nearPlane>, "get_NearPlane", ""},
    {"get_FarPlane_Internal", &styleGetter<&CameraStyle::_farPlane>, "get_FarPlane", ""},
    {"get_HeightRange_Internal", &styleGetter<&CameraStyle::_heightRange>, "get_HeightRange", ""},
    {"get_MinPitchAngle_Internal", &styleGetter<&CameraStyle::_minPitchAngle>, "get_MinPitchAngle", ""},
    {"get_MaxPitchAngle_Internal", &styleGetter<&CameraStyle::_maxPitchAngle>, "get_MaxPitchAngle", ""},
    {"get_CanZoom_Internal", &styleGetter<&CameraStyle::_canZoom>, "get_CanZoom", ""},
    {"get_Orthographic_Internal", &styleGetter<&CameraStyle::_orthographic>, "get_Orthographic", ""},
    {"get_OrthographicWidth_Internal", &styleGetter<&CameraStyle::_orthographicWidth>, "get_OrthographicWidth", ""},
};
KW_BINDING_NATIVE_TABLE(kCameraStyleNatives, "CameraStyle", kCameraStyleEntries);

constexpr NativeEntry kCameraShakeEntries[] = {
    {"get_ShakeType_Internal", &CameraShakeMessage::get_ShakeType_Internal, "get_ShakeType", ""},
    {"set_ShakeType_Internal", &CameraShakeMessage::set_ShakeType_Internal, "set_ShakeType", "CameraShakeType"},
    {"get_ShakeDuration_Internal", &CameraShakeMessage::get_ShakeDuration_Internal, "get_ShakeDuration", ""},
    {"set_ShakeDuration_Internal", &CameraShakeMessage::set_ShakeDuration_Internal, "set_ShakeDuration", "float"},
    {"get_ShakeAmount_Internal", &CameraShakeMessage::get_ShakeAmount_Internal, "get_ShakeAmount", ""},
    {"set_ShakeAmount_Internal", &CameraShakeMessage::set_ShakeAmount_Internal, "set_ShakeAmount", "float"},
    {"get_ShakeSpeed_Internal", &CameraShakeMessage::get_ShakeSpeed_Internal, "get_ShakeSpeed", ""},
    {"set_ShakeSpeed_Internal", &CameraShakeMessage::set_ShakeSpeed_Internal, "set_ShakeSpeed", "float"},
    {"get_ShakeDirection_Internal", &CameraShakeMessage::get_ShakeDirection_Internal, "get_ShakeDirection", ""},
    {"set_ShakeDirection_Internal", &CameraShakeMessage::set_ShakeDirection_Internal, "set_ShakeDirection",
     "Vector3"},
};
KW_BINDING_NATIVE_TABLE(kCameraShakeNatives, "CameraShakeMessage", kCameraShakeEntries);

}  // namespace

// Camera style texts are never translated.
KW_REGISTER_CLASS(CameraStyle, KW_FIELDS_CameraStyle, KW_BINDING_NATIVES(kCameraStyleNatives),
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(CameraMetaFunctionProvider, KW_FIELDS_CameraMetaFunctionProvider)

KW_REGISTER_CLASS(kwRenderCameraList, KW_NO_FIELDS, Core::kwHolds<Render::kwRenderCamera>{})
KW_REGISTER_CLASS(CameraSystem, KW_FIELDS_CameraSystem)
KW_REGISTER_CLASS(Message, KW_FIELDS_Message)
KW_REGISTER_CLASS(CameraShakeMessage, KW_FIELDS_CameraShakeMessage, KW_BINDING_NATIVES(kCameraShakeNatives))
KW_REGISTER_CLASS(SaffrelCameraSettings, KW_FIELDS_SaffrelCameraSettings)
KW_REGISTER_CLASS(SaffrelCameraSettingsList, KW_NO_FIELDS, Core::kwHolds<SaffrelCameraSettings>{})
KW_REGISTER_CLASS(SaffrelFieldsAttribute, KW_FIELDS_SaffrelFieldsAttribute)

Math::kwMatrix44f CameraSystem::_currentViewProjMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
Math::kwMatrix44f CameraSystem::_currentInverseViewProjMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

void CameraSystem::userRelease() { GameSystem::userRelease(); }
void CameraSystem::deinitialize() { trace("deinitialize"); }
void CameraSystem::update(float step, ELiveEditState) { trace("update", step); }
void CameraSystem::addCamera(Render::kwRenderCamera*) {}
void CameraSystem::removeCamera(Render::kwRenderCamera*) {}
Render::kwRenderCamera* CameraSystem::getCamera(const Core::kwStringRef&) const { return nullptr; }
void CameraSystem::setActiveCamera(Render::kwRenderCamera*) {}
void CameraSystem::setActiveCamera(const Core::kwStringRef&) {}
void CameraSystem::findActiveCameraEntity() {}
void CameraSystem::addDefaultCameras() {}
Math::kwVec2f CameraSystem::worldToScreen(const Math::kwVec3f&) { return Math::kwVec2f(0.0f, 0.0f); }
Math::kwVec3f CameraSystem::screenToWorld(const Math::kwVec3f&) { return Math::kwVec3f(0.0f, 0.0f, 0.0f); }
Math::kwRay* CameraSystem::getCameraToWorldRay(const Math::kwVec2f&) { return nullptr; }
void CameraSystem::setActiveStyle(CameraStyle*) {}
Entity* CameraSystem::getActiveCameraEntity() const { return nullptr; }
void CameraSystem::resetPublished() {}
void CameraSystem::makeActive(Render::kwRenderCamera*) {}
void CameraSystem::publish(const Render::kwRenderCamera&) {}

void Message::userRelease() {
  Core::kwObjectReleaseAndClear(_messageSender);
  Core::kwObject::userRelease();
}

int CameraShakeMessage::get_ShakeType_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return 3; }
int CameraShakeMessage::set_ShakeType_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return 3; }
int CameraShakeMessage::get_ShakeDuration_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return 3; }
int CameraShakeMessage::set_ShakeDuration_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return 3; }
int CameraShakeMessage::get_ShakeAmount_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return 3; }
int CameraShakeMessage::set_ShakeAmount_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return 3; }
int CameraShakeMessage::get_ShakeSpeed_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return 3; }
int CameraShakeMessage::set_ShakeSpeed_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return 3; }
int CameraShakeMessage::get_ShakeDirection_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return 3; }
int CameraShakeMessage::set_ShakeDirection_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return 3; }

void CameraMetaFunctionProvider::userRelease() {
  Core::kwObjectReleaseAndClear(_cameraSettings);
  kwTSingleton::userRelease();
}
