/*
 * Connects an entity to a render camera and keeps that camera's view, projection and name current.
 * Initialisation creates the camera and adds it to the level's camera system; enabling and
 * disabling add and remove that same object. Each update rebuilds the projection if the back
 * buffer changed size, then derives the view from the entity's axes plus a shake offset, and last
 * advances the shake clock. A shake message stores its settings and remaining time, which the
 * updates count down.
 */
#include "components/camera/camera_component.h"

#include <cmath>

#include "components/component/transform_component.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/text/report.h"
#include "framework/entity/entity.h"
#include "framework/level/level.h"
#include "framework/systems/render_layer.h"
#include "math/saturating_int.h"

namespace {

void shakeFunction(Core::kwObject* self, Core::kwObject* message) {
  auto* shake = message != nullptr && message->isOfType(CameraShakeMessage::getClassMetaSafe())
                    ? static_cast<CameraShakeMessage*>(message)
                    : nullptr;
  // A message of another type arrives as null, which the handler ignores.
  static_cast<CameraComponent*>(self)->onCameraShakeMessage(shake);
}

void addCameraSteps(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&shakeFunction)}};
  // The name list ends with a null entry, so new names go before it.
  static const char* const names[] = {"onCameraShakeMessage", nullptr};
  meta->addMetaFunctions(records, names);
  // A change to one of these fields rebuilds the projection at once. The near and far planes are
  // not in the list; their new values are read at the next rebuild, for example on a resize.
  for (const char* name : {"_fieldOfView", "_orthographicWidth", "_cameraMode"}) {
    if (Core::kwMetaField* field = meta->getMetaFieldByName(name)) {
      field->setInvFunction(&CameraComponent::projectionSettingChanged);
    }
  }
}

// The back buffer's size in pixels (0 x 0 without a render context).
void backBufferSize(int& width, int& height) { getRenderLayer().getRenderSize(&width, &height); }

}  // namespace

KW_REGISTER_CLASS(CameraComponent, KW_FIELDS_CameraComponent, Core::kwClassStep{&addCameraSteps})
KW_REGISTER_CLASS(CameraExtentsTrackerComponent, KW_FIELDS_CameraExtentsTrackerComponent)

void CameraComponent::userRelease() {
  Core::kwObjectReleaseAndClear(_camera);
  Core::kwObjectReleaseAndClear(_cameraShake);
  Component::userRelease();
}

CameraSystem* CameraComponent::cameraSystem() const {
  Level* level = getLevel();
  return level != nullptr ? level->_cameraSystem : nullptr;
}

void CameraComponent::onInitialize() {
  CameraSystem* system = cameraSystem();
  if (system == nullptr) return;
  // A repeated initialisation replaces the camera: the old one has to leave the system before this
  // component drops its reference.
  if (_camera != nullptr) system->removeCamera(_camera);
  Core::kwObjectReleaseAndClear(_camera);
  _camera = getRenderLayer().createCamera(getMemoryPool());
  if (_camera == nullptr) return;  // no render context's libraries
  // A starting view along +Y with Z up, which holds until the first update derives it from the
  // entity.
  _camera->_pos = Math::kwVec3f(0.0f, -5.0f, 0.0f);
  _camera->_lookAtPos = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  _camera->_up = Math::kwVec3f(0.0f, 0.0f, 1.0f);
  _camera->_viewMatrix.makeLookAt(_camera->_pos, _camera->_lookAtPos, _camera->_up);
  int width = 0;
  int height = 0;
  backBufferSize(width, height);
  // Projection, viewport and name are filled in before addCamera, so the system receives a
  // completed camera.
  updateProjection(width, height);
  if (!_camera->_fixedViewport) {
    _camera->_viewportX = 0;
    _camera->_viewportY = 0;
    _camera->_viewportWidth = width;
    _camera->_viewportHeight = height;
  }
  if (const Entity* entity = getEntity()) _camera->_name = entity->_name;
  system->addCamera(_camera);
}

void CameraComponent::onPostInitialize() {
  Entity* entity = getEntity();
  TransformComponent* transform = entity != nullptr ? entity->_transformComponent : nullptr;
  // Makes +Y the forward axis, the same direction onUpdate falls back to when there is no
  // transform component.
  if (transform != nullptr) transform->setForwardAxis(Math::kwVec3f(0.0f, 1.0f, 0.0f));
}

void CameraComponent::onDeinitialize() {
  CameraSystem* system = cameraSystem();
  // Only the system's entry goes; the component keeps its reference so that onEnabled can add the
  // same camera back.
  if (_camera != nullptr && system != nullptr) system->removeCamera(_camera);
}

void CameraComponent::onEnabled() {
  CameraSystem* system = cameraSystem();
  if (_camera != nullptr && system != nullptr) system->addCamera(_camera);
}

void CameraComponent::onDisabled() { onDeinitialize(); }

bool CameraComponent::makesProjection() const {
  // Equal planes would make the projection divide by a zero depth range. Only the current mode's
  // own setting is checked after this, so a bad field of view does not matter in orthographic
  // mode. The angle limits are exclusive, since 0 and 180 degrees have no usable tangent.
  if (!std::isfinite(_nearPlane) || !std::isfinite(_farPlane) || _nearPlane == _farPlane) return false;
  if (_cameraMode != CFM_Perspective) return std::isfinite(_orthographicWidth) && _orthographicWidth != 0.0f;
  return std::isfinite(_fieldOfView) && _fieldOfView > 0.0f && _fieldOfView < 180.0f;
}

void CameraComponent::updateProjection(int width, int height) {
  if (_camera != nullptr && !makesProjection()) {
    // Settings from a file or a script that give no projection would make
    // every conversion through the camera meaningless: the last one stays.
    const Entity* entity = getEntity();
    const char* name = entity != nullptr && entity->_name.c_str() != nullptr ? entity->_name.c_str() : "";
    Core::kwReportWarning(
        "CameraComponent: the settings of \"%.128s\" make no projection (mode %d, field of view %g, orthographic "
        "width %g, planes %g to %g); the last projection stays.",
        name, static_cast<int>(_cameraMode), static_cast<double>(_fieldOfView), static_cast<double>(_orthographicWidth),
        static_cast<double>(_nearPlane), static_cast<double>(_farPlane));
  } else if (_camera != nullptr) {
    // A back buffer without height builds as a square one.
    const float aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    _camera->_near = _nearPlane;
    _camera->_far = _farPlane;
    if (_cameraMode != CFM_Perspective) {
      // The width is authored and the height follows from the aspect: width 10 on a 1920 x 1080
      // buffer gives hw = 5 and hh = 5 / 1.778 = 2.81.
      const float hw = _orthographicWidth * 0.5f;
      const float hh = hw / aspect;
      _camera->_left = -hw;
      _camera->_right = hw;
      _camera->_bottom = -hh;
      _camera->_top = hh;
      _camera->_mode = Render::kRenderCameraOrthographic;
      _camera->_projectionMatrix.makeOrthographicProjection(-hw, hw, -hh, hh, _nearPlane, _farPlane);
    } else {
      _camera->_fov = _fieldOfView;
      _camera->_aspect = aspect;
      _camera->_mode = Render::kRenderCameraPerspective;
      // A negative vertical angle derives it from the horizontal one.
      _camera->_projectionMatrix.makePerspectiveProjection(_fieldOfView * 0.017453292f, -0.017453292f, aspect,
                                                           _nearPlane, _farPlane);
    }
  }
  // Stored even when the settings were refused or there is no camera. Otherwise onUpdate would see
  // a size difference on every frame and repeat the warning each time.
  _screenWidth = width;
  _screenHeight = height;
}

void CameraComponent::onProjectionSettingChanged() {
  int width = 0;
  int height = 0;
  backBufferSize(width, height);
  updateProjection(width, height);
}

void CameraComponent::projectionSettingChanged(Core::kwObject* object) {
  if (object != nullptr && object->isOfType(CameraComponent::getClassMetaSafe())) {
    static_cast<CameraComponent*>(object)->onProjectionSettingChanged();
  }
}

void CameraComponent::onUpdate(float step) {
  int width = 0;
  int height = 0;
  backBufferSize(width, height);
  if (width != _screenWidth || height != _screenHeight) updateProjection(width, height);
  Entity* entity = getEntity();
  // Without an entity or a camera the shake neither plays nor counts down, because both its clock
  // and its remaining time advance below this point.
  if (entity == nullptr || _camera == nullptr) return;
  const Math::kwVec3f eye = entity->getPosition(TES_WORLD);
  Math::kwVec3f forward(0.0f, 1.0f, 0.0f);
  Math::kwVec3f up(0.0f, 0.0f, 1.0f);
  Math::kwVec3f right(1.0f, 0.0f, 0.0f);
  if (entity->_transformComponent != nullptr) entity->_transformComponent->getAxes(forward, up, right);
  // Call this once per update: it also counts the remaining time down. It reads the clock before
  // this step is added to it.
  const Math::kwVec3f shake = computeShakeOffset(step);
  // The shake moves the look-at point and not the eye, so it swings the view direction while the
  // camera stays in place.
  const Math::kwVec3f target(eye.x + forward.x + shake.x, eye.y + forward.y + shake.y, eye.z + forward.z + shake.z);
  _camera->_pos = eye;
  _camera->_lookAtPos = target;
  _camera->_up = up;
  _camera->_viewMatrix.makeLookAt(eye, target, up);
  _camera->_name = entity->_name;
  // The shake clock wraps with the timers' period.
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  float t = _time + step;
  // Equals _time + step - period, split into halves to keep the intermediate values small. Were
  // the period 100, a clock of 99 and a step of 3 would give (99 - 50) + (3 - 50) = 2. The next
  // line brings a negative result back into range.
  if (t >= period) t = (_time - period * 0.5f) + (step - period * 0.5f);
  if (t < 0.0f) t += period;
  _time = t;
}

Math::kwVec3f CameraComponent::computeShakeOffset(float seconds) {
  Math::kwVec3f offset(0.0f, 0.0f, 0.0f);
  const float r = _cameraShakeRemaining;
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  // Remaining time is judged on the wrapping clock: a positive value below half the period is
  // running, and a negative one further than half the period from zero counts as a wrapped
  // positive one. Exactly 0 is finished.
  const bool active = (r > 0.0f && r < half) || (r <= 0.0f && -r > half);
  if (!active) return offset;
  const CameraShakeMessage* shake = _cameraShake;
  // A shake without a duration has nothing to fade over: no offset.
  if (shake != nullptr && shake->_shakeDuration != 0.0f) {
    const float duration = shake->_shakeDuration;
    const float amount = shake->_shakeAmount;
    const float speed = shake->_shakeSpeed;
    switch (shake->_shakeType) {
      case CameraShake_Normal: {
        const float angle = _time * 4.72f * speed;
        // The strength fades linearly with the remaining time: amount 0.5 with 0.5 of 2 seconds
        // left gives 0.125. The phase comes from the component's clock, not from the start of the
        // shake.
        const float g = amount * r / duration;
        offset = Math::kwVec3f(g * std::cos(7.823f * angle), g * std::sin(3.017f * angle), 4.0f * g * std::sin(angle));
        break;
      }
      case CameraShake_Directional: {
        const float k = r / duration;
        // duration * (1 - k) is the time elapsed, so the swing starts from zero: with 1.5 of 2
        // seconds left, k is 0.75 and 0.5 seconds have passed. The direction is not normalised, so
        // its length scales the swing.
        const float u = amount * k * std::sin(speed * duration * (1.0f - k));
        offset = Math::kwVec3f(shake->_shakeDirection.x * u, shake->_shakeDirection.y * u, shake->_shakeDirection.z * u);
        break;
      }
      case CameraShake_Random: {
        // A point on the unit sphere picked afresh from the clock.
        const uint32_t s = static_cast<uint32_t>(Math::kwSaturatingInt32(_time * 1000.0f));
        // The unsigned products wrap modulo 2^32 by design. The low 23 bits divided by 2^23 give a
        // float in [0, 1) without rounding. Updates within the same clock millisecond get the same
        // point.
        const uint32_t a = s * 16807u;
        const uint32_t b = s * 282475249u;
        const float u0 = static_cast<float>(a & 0x7fffffu) / 8388608.0f;
        const float u1 = static_cast<float>(b & 0x7fffffu) / 8388608.0f;
        // Height z and angle theta are spread evenly, which spreads the points evenly over the
        // sphere; q is the circle's radius at that height. For u0 = 0.75, z is 0.5 and q about
        // 0.866.
        const float z = 2.0f * u0 - 1.0f;
        const float theta = 6.2831853f * u1;
        const float q = std::sqrt(1.0f - z * z);
        const float v = amount * r / duration;
        offset = Math::kwVec3f(v * q * std::cos(theta), v * q * std::sin(theta), v * z);
        break;
      }
      default:
        break;
    }
  }
  // Subtracted after use, so the first update after a message shows the full strength. It also
  // runs when the duration is 0 or the type is unknown.
  _cameraShakeRemaining = Core::kwTimeArithmetic::subtractSeconds(r, seconds, true);
  return offset;
}

void CameraComponent::onCameraShakeMessage(CameraShakeMessage* message) {
  if (message == nullptr) return;
  // One message object is made on first use and refilled by later shakes. Copying the fields
  // leaves the component independent of the sender's object.
  if (_cameraShake == nullptr) _cameraShake = CameraShakeMessage::instantiateFromPool(getMemoryPool());
  if (_cameraShake == nullptr) return;
  _cameraShake->copyFieldsFrom(message);
  // A new shake replaces a running one and starts from its own full duration; the two are not
  // blended.
  _cameraShakeRemaining = message->_shakeDuration;
}

Math::kwVec2f CameraComponent::worldToScreen(const Math::kwVec3f& point) const {
  // The same value as the top left corner, so a caller cannot tell a missing camera from the
  // result alone.
  if (_camera == nullptr) return Math::kwVec2f(0.0f, 0.0f);
  Math::kwVec3f eye;
  _camera->_viewMatrix.transformPoint(point, eye);
  Math::kwVec3f p;
  _camera->_projectionMatrix.transformPoint(eye, p);
  const float vw = static_cast<float>(_camera->_viewportWidth);
  const float vh = static_cast<float>(_camera->_viewportHeight);
  // Maps -1..1 to viewport pixels with y pointing down. In a 1920 x 1080 viewport, (0.5, 0.5)
  // becomes x = 960 + 480 = 1440 and y = 1080 - (540 + 270) = 270. The viewport's own origin is
  // not added.
  return Math::kwVec2f(vw * 0.5f + p.x * vw * 0.5f, vh - (vh * 0.5f + p.y * vh * 0.5f));
}
