/*
 * Keeps a level's list of render cameras, chooses the active one and turns it into the class-level
 * matrices and viewport values that the screen conversions read. Control enters through update: it
 * draws the debug menus, falls back to the first listed camera, settles which system drives
 * rendering, then hands over and publishes that system's camera. The driving system is held in a
 * static pointer without a reference count, so release, deinitialize and camera removal clear it
 * by hand. Conversions give meaningful pixels after a successful publish. The rest is script glue:
 * native getters and setters for camera styles and shake messages, plus class registration.
 */
#include "framework/systems_level/camera_system.h"

#include "framework/level/level.h"

#include "core/object/meta/attributes.h"
#include "components/camera/camera_component.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "framework/entity/entity.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/render_layer.h"

#include <cstdio>
#include <cstring>
#include "framework/localization/localization.h"
#include "script/values/dotnet_pools.h"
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
  // Built once per instantiated getter, on its first call, and shared by later calls with a null
  // or wrong-class slot.
  static const CameraStyle defaults;
  const CameraStyle* style = nullptr;
  Core::kwObject* self = DotNet::objectArgument(call, 0);
  if (self != nullptr && self->isOfType(CameraStyle::getClassMetaSafe())) style = static_cast<CameraStyle*>(self);
  // A pointer to member reads the same field from either object, so the fallback needs no separate
  // branch per type.
  const auto& value = (style != nullptr ? style : &defaults)->*Member;
  using V = std::decay_t<decltype(value)>;
  // The field's type picks the branch at compile time. A type other than bool or float lands in
  // the last branch and must be assignable to a Vector2Const's storage.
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
    // The value is copied into a fresh object, so a script holding the vector does not see later
    // changes to the style.
    vector->_storage = value;
    result->setObject(vector, true);
    // Drops the reference that came with the allocation. This has to follow setObject, or the
    // vector could be gone before the result holds it.
    Core::kwObjectRelease(vector);
  }
  // Getters in these tables return 2 and setters return 3, on their early exits too.
  return 2;
}

// Rows differ in the member they instantiate styleGetter with. There are no setter rows, so this
// table gives scripts read access to a style and no way to write it.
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

// Getter and setter rows come in pairs; a setter's last column names its parameter type. Row names
// and function addresses must stay matched by hand, because the functions share one signature and
// the compiler would accept a swapped pair.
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

KW_REGISTER_CLASS(kwRenderCameraList, KW_NO_FIELDS)
KW_REGISTER_CLASS(CameraSystem, KW_FIELDS_CameraSystem)
KW_REGISTER_CLASS(Message, KW_FIELDS_Message)
KW_REGISTER_CLASS(CameraShakeMessage, KW_FIELDS_CameraShakeMessage, KW_BINDING_NATIVES(kCameraShakeNatives))
KW_REGISTER_CLASS(SaffrelCameraSettings, KW_FIELDS_SaffrelCameraSettings)
KW_REGISTER_CLASS(SaffrelCameraSettingsList, KW_NO_FIELDS, Core::kwHolds<SaffrelCameraSettings>{})
KW_REGISTER_CLASS(SaffrelFieldsAttribute, KW_FIELDS_SaffrelFieldsAttribute)

Math::kwMatrix44f CameraSystem::_currentViewProjMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
// Both matrices start as identity, the state that resetPublished restores.
Math::kwMatrix44f CameraSystem::_currentInverseViewProjMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

namespace {

// The debug GUI's radio entry at the path, or null without the GUI.
Gui::kwGuiMenuRadioWidget* radio(const char* path, bool selected) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::getInstance();
  return gui != nullptr ? gui->menuRadio(path, selected, "\\/") : nullptr;
}

// Turns a null text into an empty one, because strcmp and the %s format must not receive null. As
// a result an unnamed camera matches a lookup with an unnamed reference.
const char* textOf(const Core::kwStringRef& name) { return name.c_str() != nullptr ? name.c_str() : ""; }

}  // namespace

// The static record goes first: it holds no reference, so it would dangle once this object is
// gone. The counted members follow, and the base class is released last.
void CameraSystem::userRelease() {
  if (_lastRecentlyUsedCameraSystem == this) _lastRecentlyUsedCameraSystem = nullptr;
  _activeCameraEntity.release();
  Core::kwObjectReleaseAndClear(_activeCamera);
  Core::kwObjectReleaseAndClear(_activeStyle);
  Core::kwObjectReleaseAndClear(_renderCameraList);
  GameSystem::userRelease();
}

// The active camera is kept, so a further update of this system can claim the driving role again
// while the record is empty.
void CameraSystem::deinitialize() {
  trace("deinitialize");
  if (_lastRecentlyUsedCameraSystem == this) _lastRecentlyUsedCameraSystem = nullptr;
}

void CameraSystem::addCamera(Render::kwRenderCamera* camera) {
  // The duplicate test compares objects, not names: two different cameras called "Main" can both
  // be listed.
  if (camera == nullptr || _renderCameraList == nullptr || _renderCameraList->find(camera) >= 0) return;
  _renderCameraList->append(camera);
}

void CameraSystem::removeCamera(Render::kwRenderCamera* camera) {
  if (camera == nullptr) return;
  // This runs even when the camera is not in the list. Emptying the record lets another system
  // that has an active camera take over in its next update; otherwise this system falls back to
  // its first listed camera.
  if (camera == _activeCamera) {
    Core::kwObjectReleaseAndClear(_activeCamera);
    _activeCameraEntity.release();
    if (_lastRecentlyUsedCameraSystem == this) _lastRecentlyUsedCameraSystem = nullptr;
  }
  if (_renderCameraList == nullptr) return;
  const int at = _renderCameraList->find(camera);
  if (at >= 0) _renderCameraList->remove(at);
}

Render::kwRenderCamera* CameraSystem::getCamera(const Core::kwStringRef& name) const {
  if (_renderCameraList == nullptr) return nullptr;
  const char* wanted = textOf(name);
  for (int i = 0; i < _renderCameraList->getCount(); ++i) {
    Render::kwRenderCamera* camera = _renderCameraList->getAt(i);
    if (camera != nullptr && std::strcmp(textOf(camera->getName()), wanted) == 0) {
      // The added reference belongs to the caller, who must release it.
      Core::kwObjectAddRefNonNull(camera);
      return camera;
    }
  }
  return nullptr;
}

// Shared end of both setActiveCamera overloads. The reference swap needs the old pointer still in
// the member, and the entity search reads the new one, so the order is swap, assign, search.
// Recording this system last makes it the driver, even if another system held that role.
void CameraSystem::makeActive(Render::kwRenderCamera* camera) {
  Core::kwObjectReplaceRef(_activeCamera, camera);
  _activeCamera = camera;
  findActiveCameraEntity();
  _lastRecentlyUsedCameraSystem = this;
}

void CameraSystem::setActiveCamera(Render::kwRenderCamera* camera) {
  // Clearing lasts until the next update, which picks the first listed camera again. The driving
  // record is left alone here, unlike in removeCamera.
  if (camera == nullptr) {
    Core::kwObjectReleaseAndClear(_activeCamera);
    _activeCameraEntity.release();
    return;
  }
  if (_renderCameraList == nullptr) return;
  for (int i = 0; i < _renderCameraList->getCount(); ++i) {
    if (_renderCameraList->getAt(i) == camera) makeActive(camera);
  }
}

void CameraSystem::setActiveCamera(const Core::kwStringRef& name) {
  if (_renderCameraList == nullptr) return;
  const char* wanted = textOf(name);
  // The loop runs on after a match. With cameras A and B both named "Main", in that order,
  // getCamera returns A while this call leaves B active. If no name matches, the current camera
  // stays.
  for (int i = 0; i < _renderCameraList->getCount(); ++i) {
    Render::kwRenderCamera* camera = _renderCameraList->getAt(i);
    if (camera != nullptr && std::strcmp(textOf(camera->getName()), wanted) == 0) makeActive(camera);
  }
}

// Emptied first, so each early return leaves no stale entity behind. The search runs on
// activation, not per frame: a component that receives the camera later is not noticed until the
// camera is made active again or this is called directly.
void CameraSystem::findActiveCameraEntity() {
  _activeCameraEntity.release();
  if (_activeCamera == nullptr || _level == nullptr) return;
  Core::kwMetaObject* meta = CameraComponent::getClassMetaSafe();
  EntityList* entities = _level->findEntitiesWithComponent(meta);
  if (entities == nullptr) return;
  for (int i = 0; i < entities->getCount(); ++i) {
    Entity* entity = entities->getAt(i);
    auto* component = entity != nullptr ? static_cast<CameraComponent*>(entity->getComponent(meta)) : nullptr;
    if (component != nullptr && component->_camera == _activeCamera) {
      _activeCameraEntity.assignObject(entity);
      break;
    }
  }
  // The returned list is the caller's to release, which is why a match leaves the loop with break
  // and not with return.
  Core::kwObjectRelease(entities);
}

Entity* CameraSystem::getActiveCameraEntity() const {
  return static_cast<Entity*>(_activeCameraEntity.getObject());
}

// As in makeActive, the swap must see the old pointer before the member is overwritten.
void CameraSystem::setActiveStyle(CameraStyle* style) {
  Core::kwObjectReplaceRef(_activeStyle, style);
  _activeStyle = style;
}

void CameraSystem::update(float step, ELiveEditState) {
  trace("update", step);
  // 1. One radio entry per listed camera.
  const char* levelName = _level != nullptr ? textOf(_level->getName()) : "";
  // One buffer serves both menus; snprintf cuts a path after 511 characters.
  char path[512];
  // Systems that are not driving show their cameras too. Clicking one makes its system the driver,
  // so step 4 already publishes that camera in this same update.
  for (int i = 0; _renderCameraList != nullptr && i < _renderCameraList->getCount(); ++i) {
    Render::kwRenderCamera* camera = _renderCameraList->getAt(i);
    if (camera == nullptr) continue;
    std::snprintf(path, sizeof path, "Pyrewell/Camera/%s/%s", levelName, textOf(camera->getName()));
    Gui::kwGuiMenuRadioWidget* entry = radio(path, camera == _activeCamera);
    if (entry != nullptr && entry->get_Clicked()) setActiveCamera(camera);
  }
  // 2. The first listed camera when none is active.
  if (_activeCamera == nullptr && _renderCameraList != nullptr && _renderCameraList->getCount() > 0) {
    // Choosing this default goes through makeActive and therefore also takes the driving role.
    // Step 3 covers the other case: a camera is still active but the record was emptied. If the
    // first entry is null, later entries are not tried and step 4 returns.
    Render::kwRenderCamera* first = _renderCameraList->getAt(0);
    if (first != nullptr) {
      setActiveCamera(first);
    } else {
      setActiveCamera(static_cast<Render::kwRenderCamera*>(nullptr));
    }
  }
  // 3. The first system with a camera drives rendering until another takes over.
  if (_lastRecentlyUsedCameraSystem == nullptr && _activeCamera != nullptr) _lastRecentlyUsedCameraSystem = this;
  // 4. The driving system hands over and publishes its camera.
  if (_activeCamera == nullptr || _lastRecentlyUsedCameraSystem != this) return;
  // Handing over comes before publishing and does not depend on it: a camera that publish turns
  // down is still passed to the render layer.
  getRenderLayer().addCamera(_activeCamera, "main");
  // Sits behind the driver check, so the style entries come from the driving system and not once
  // per system.
  if (Project::isInitialized()) {
    CameraStyleManager* styles = Project::getInstance()->getCameraStyleManager();
    for (int i = 0; styles != nullptr && styles->_styles != nullptr && i < styles->_styles->getCount(); ++i) {
      CameraStyle* style = styles->_styles->getAt(i);
      if (style == nullptr) continue;
      std::snprintf(path, sizeof path, "Pyrewell/Camera/Style/%s", textOf(style->getName()));
      Gui::kwGuiMenuRadioWidget* entry = radio(path, style == _activeStyle);
      if (entry != nullptr && entry->get_Clicked()) setActiveStyle(style);
    }
  }
  publish(*_activeCamera);
}

// All checks come before the first write to a static field, so matrices, viewport and mode change
// together or not at all.
void CameraSystem::publish(const Render::kwRenderCamera& camera) {
  // A camera without a viewport, or whose matrices do not invert, leaves the
  // last published values in force.
  if (camera._viewportWidth <= 0 || camera._viewportHeight <= 0) return;
  Math::kwMatrix44f inverseView;
  Math::kwMatrix44f inverseProjection;
  if (inverseView.invert(camera._viewMatrix) != Keel::kSuccess) return;
  if (inverseProjection.invert(camera._projectionMatrix) != Keel::kSuccess) return;
  // The inverse of a product is the product of the inverses in reverse order, hence projection
  // before view on the second line.
  _currentViewProjMatrix.multiply(camera._viewMatrix, camera._projectionMatrix);
  _currentInverseViewProjMatrix.multiply(inverseProjection, inverseView);
  _currentViewportSize = Math::kwVec2f(static_cast<float>(camera._viewportWidth), static_cast<float>(camera._viewportHeight));
  // A 1280 by 720 viewport gives a middle of (640, 360) and reciprocals of 1/640 and 1/360. The
  // positive-size check above keeps these divisions away from zero.
  _currentScreenMid = Math::kwVec2f(_currentViewportSize.x * 0.5f, _currentViewportSize.y * 0.5f);
  _currentInvScreenMid = Math::kwVec2f(1.0f / _currentScreenMid.x, 1.0f / _currentScreenMid.y);
  _currentIsOrtho = camera._mode == Render::kRenderCameraOrthographic;
}

// With these values worldToScreen yields (0, 0) and screenToWorld yields (-1, 1, depth) whatever
// the point. The active camera and the driving record are untouched, so the next successful
// publish overwrites this state.
void CameraSystem::resetPublished() {
  _currentViewProjMatrix.makeIdentity();
  _currentInverseViewProjMatrix.makeIdentity();
  _currentViewportSize = _currentScreenMid = _currentInvScreenMid = Math::kwVec2f(0.0f, 0.0f);
  _currentIsOrtho = false;
}

// Maps -1..1 on each axis to the viewport and flips y. In a 1280 by 720 viewport, q = (0.5, 0.5)
// becomes x = 640 + 320 = 960 and y = 720 - (360 + 180) = 180. Nothing is clamped, so points
// outside the view give pixels outside the viewport. The viewport's own offset is not added.
Math::kwVec2f CameraSystem::worldToScreen(const Math::kwVec3f& p) {
  Math::kwVec3f q;
  _currentViewProjMatrix.transformPoint(p, q);
  const Math::kwVec2f& mid = _currentScreenMid;
  return Math::kwVec2f(mid.x + q.x * mid.x, _currentViewportSize.y - (mid.y + q.y * mid.y));
}

Math::kwVec3f CameraSystem::screenToWorld(const Math::kwVec3f& s) {
  // Reverses worldToScreen: for 1280 by 720, (960, 180) gives 960/640 - 1 = 0.5 and 1 - 180/360 =
  // 0.5.
  const Math::kwVec4f v(s.x * _currentInvScreenMid.x - 1.0f, 1.0f - s.y * _currentInvScreenMid.y, s.z, 1.0f);
  Math::kwVec4f w;
  w.transformPoint(v, _currentInverseViewProjMatrix);
  // A perspective inverse leaves a w other than 1 that must be divided out; an orthographic one
  // keeps w at 1, so the division is skipped.
  if (!_currentIsOrtho) return Math::kwVec3f(w.x / w.w, w.y / w.w, w.z / w.w);
  return Math::kwVec3f(w.x, w.y, w.z);
}

// Unprojects the same pixel at both depth limits and spans the ray between the results. The answer
// is null when the pool yields no ray, so callers must test it.
Math::kwRay* CameraSystem::getCameraToWorldRay(const Math::kwVec2f& s) {
  const Math::kwVec3f nearPoint = screenToWorld(Math::kwVec3f(s.x, s.y, -1.0f));
  const Math::kwVec3f farPoint = screenToWorld(Math::kwVec3f(s.x, s.y, 1.0f));
  Math::kwRay* ray = Math::kwRay::instantiateFromPool(Core::kwGetMemoryPool(kPoolIdPyrewellTemporary));
  if (ray != nullptr) ray->make(nearPoint, farPoint);
  return ray;
}

void CameraSystem::addDefaultCameras() {
  int width = 0;
  int height = 0;
  getRenderLayer().getRenderSize(&width, &height);
  // A render size without height falls back to a square aspect. 1920 by 1080 gives about 1.78.
  const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  Render::kwRenderCamera* camera = getRenderLayer().createCamera(getMemoryPool());
  if (camera == nullptr) return;
  // A camera with a fixed viewport keeps its own rectangle, though its aspect still comes from the
  // render size.
  if (!camera->_fixedViewport) {
    camera->_viewportX = 0;
    camera->_viewportY = 0;
    camera->_viewportWidth = width;
    camera->_viewportHeight = height;
  }
  // The field is in degrees while the projection call below takes radians: 45 degrees is pi / 4.
  // Field of view, near and far are written both here and in that call, so a change to one needs
  // the other.
  camera->_fov = 45.0f;
  camera->_aspect = aspect;
  camera->_near = 1.0f;
  camera->_far = 10000.0f;
  camera->_mode = Render::kRenderCameraPerspective;
  const float pi = 3.14159265358979f;
  camera->_projectionMatrix.makePerspectiveProjection(pi / 4.0f, -pi / 180.0f, aspect, 1.0f, 10000.0f);
  camera->_pos = Math::kwVec3f(-1000.0f, -1000.0f, 500.0f);
  camera->_lookAtPos = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  camera->_up = Math::kwVec3f(0.0f, 0.0f, 1.0f);
  // Built from the three vectors just stored, so it has to come after them. The camera looks down
  // at the origin with z as up.
  camera->_viewMatrix.makeLookAt(camera->_pos, camera->_lookAtPos, camera->_up);
  camera->setName("Default");
  // Listing must come first, because setActiveCamera ignores a camera that is not in the list. A
  // second call lists another "Default" and activates it, while getCamera("Default") still returns
  // the first.
  addCamera(camera);
  setActiveCamera(camera);
  // Gives up the creation reference; the active-camera member holds its own.
  Core::kwObjectRelease(camera);
}

// CameraShakeMessage adds plain values only, so it needs no release of its own.
void Message::userRelease() {
  Core::kwObjectReleaseAndClear(_messageSender);
  Core::kwObject::userRelease();
}

namespace {

// The message in slot 0, or null for a null or wrong-class slot.
CameraShakeMessage* shakeSelf(DotNetMethodCall* call) {
  // The class is checked before the cast because scripts supply the slot. On null, getters answer
  // a neutral value and setters do nothing.
  Core::kwObject* self = DotNet::objectArgument(call, 0);
  return self != nullptr && self->isOfType(CameraShakeMessage::getClassMetaSafe()) ? static_cast<CameraShakeMessage*>(self)
                                                                                    : nullptr;
}

template <auto Member>
int shakeFloatGetter(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  CameraShakeMessage* self = shakeSelf(call);
  // A missing message reads as 0, not as the field's default of 1. This differs from styleGetter,
  // which falls back to the defaults.
  result->setFloat(self != nullptr ? self->*Member : 0.0f);
  return 2;
}

template <auto Member>
int shakeFloatSetter(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Slot 0 is the message and slot 1 the new value, which is stored as given.
  if (CameraShakeMessage* self = shakeSelf(call)) self->*Member = DotNet::floatArgument(call, 1);
  return 3;
}

}  // namespace

int CameraShakeMessage::get_ShakeType_Internal(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  CameraShakeMessage* self = shakeSelf(call);
  result->setInt(self != nullptr ? self->_shakeType : CameraShake_None);
  return 2;
}
int CameraShakeMessage::set_ShakeType_Internal(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (CameraShakeMessage* self = shakeSelf(call)) self->_shakeType = DotNet::intArgument(call, 1);
  return 3;
}
// This and the other float accessors forward to the templates above, so a change in null handling
// there reaches all six.
int CameraShakeMessage::get_ShakeDuration_Internal(DotNetMethodCall* c, DotNetThread* t, DotNetData* r) {
  return shakeFloatGetter<&CameraShakeMessage::_shakeDuration>(c, t, r);
}
int CameraShakeMessage::set_ShakeDuration_Internal(DotNetMethodCall* c, DotNetThread* t, DotNetData* r) {
  return shakeFloatSetter<&CameraShakeMessage::_shakeDuration>(c, t, r);
}
int CameraShakeMessage::get_ShakeAmount_Internal(DotNetMethodCall* c, DotNetThread* t, DotNetData* r) {
  return shakeFloatGetter<&CameraShakeMessage::_shakeAmount>(c, t, r);
}
int CameraShakeMessage::set_ShakeAmount_Internal(DotNetMethodCall* c, DotNetThread* t, DotNetData* r) {
  return shakeFloatSetter<&CameraShakeMessage::_shakeAmount>(c, t, r);
}
int CameraShakeMessage::get_ShakeSpeed_Internal(DotNetMethodCall* c, DotNetThread* t, DotNetData* r) {
  return shakeFloatGetter<&CameraShakeMessage::_shakeSpeed>(c, t, r);
}
int CameraShakeMessage::set_ShakeSpeed_Internal(DotNetMethodCall* c, DotNetThread* t, DotNetData* r) {
  return shakeFloatSetter<&CameraShakeMessage::_shakeSpeed>(c, t, r);
}
int CameraShakeMessage::get_ShakeDirection_Internal(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  CameraShakeMessage* self = shakeSelf(call);
  DotNetPools* pools = DotNetPools::getInstance();
  Vector3Const* value = pools != nullptr ? pools->allocateVector3Const() : nullptr;
  // A failed allocation answers a null object, whereas a missing message still answers a vector,
  // filled with zeros.
  if (value == nullptr) {
    result->setObject(nullptr, false);
    return 2;
  }
  value->_storage = self != nullptr ? self->_shakeDirection : Math::kwVec3f(0.0f, 0.0f, 0.0f);
  result->setObject(value, true);
  Core::kwObjectRelease(value);
  return 2;
}
// Takes a mutable or a constant vector, though the table names "Vector3". An object of another
// class leaves the direction unchanged. The components are copied and not normalised, so the
// message keeps no tie to the argument.
int CameraShakeMessage::set_ShakeDirection_Internal(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  CameraShakeMessage* self = shakeSelf(call);
  Core::kwObject* value = DotNet::objectArgument(call, 1);
  if (self == nullptr || value == nullptr) return 3;
  if (value->isOfType(Vector3::getClassMetaSafe())) {
    self->_shakeDirection = static_cast<Vector3*>(value)->_storage;
  } else if (value->isOfType(Vector3Const::getClassMetaSafe())) {
    self->_shakeDirection = static_cast<Vector3Const*>(value)->_storage;
  }
  return 3;
}

// Drops the settings record before the singleton base does its own release.
void CameraMetaFunctionProvider::userRelease() {
  Core::kwObjectReleaseAndClear(_cameraSettings);
  kwTSingleton::userRelease();
}
