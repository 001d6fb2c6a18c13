#pragma once

#include <cstdint>

#include "components/component/component.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/registration/framework_enums.h"
#include "framework/registration/later_class_ref.h"
#include "framework/systems_level/camera_system.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "render/camera/render_camera.h"

// The `_cameraMode` values (the "ECameraFrustumMode" enum).
enum ECameraFrustumMode : int { CFM_Perspective = 0, CFM_Orthographic = 1 };

#define KW_FIELDS_CameraComponent(F)                                                                          \
  F(_fieldOfView, Core::kwFloatMetaField, Core::kwDefault(45.0f))                                             \
  F(_orthographicWidth, Core::kwFloatMetaField, Core::kwDefault(200.0f))                                      \
  F(_nearPlane, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                                \
  F(_farPlane, Core::kwFloatMetaField, Core::kwDefault(10000.0f))                                             \
  F(_cameraMode, Core::kwEnumMetaField, Core::kwEnumOf{&getECameraFrustumModeMetaEnum},                       \
    Core::kwDefault<int>(CFM_Perspective))                                                                    \
  F(_camera, Core::kwObjectRefMetaField, RefersToLater<Render::kwRenderCamera>(), Core::kwNotPersistent())    \
  F(_time, Core::kwFloatMetaField, Core::kwNotPersistent())                                                   \
  F(_cameraShake, Core::kwObjectRefMetaField, Core::kwRefersTo<CameraShakeMessage>(), Core::kwConstruct(),    \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                           \
  F(_cameraShakeRemaining, Core::kwFloatMetaField, Core::kwNotPersistent())                                   \
  F(_screenWidth, Core::kwIntMetaField, Core::kwNotPersistent())                                              \
  F(_screenHeight, Core::kwIntMetaField, Core::kwNotPersistent())

// Gives its entity a render camera: made at every initialisation in a level
// with a camera system and listed there, placed at the entity's world
// position on every update (edit or run), looking along the entity's
// forward axis (+Y of its frame) with its up axis. The projection,
// perspective with a horizontal field of view or orthographic with a width
// in world units, is built from the settings below and the back buffer's
// size, and rebuilt when that size or the field of view, the orthographic
// width or the mode change (the near and far planes wait for the next
// rebuild). A `CameraShakeMessage` moves the point looked at (never the eye)
// for the shake's duration, fading linearly.
//
// Shakes of duration 0 give no offset (their patterns divide by it); a back
// buffer of height 0 builds with aspect 1; settings that make no projection
// (no angle, no width, planes that meet, values that are not numbers) are
// reported and leave the last projection in place. Main thread only.
class CameraComponent : public Component {
  KW_CLASS(CameraComponent, Component, KW_FIELDS_CameraComponent)
 public:
  explicit CameraComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void userRelease() override;
  void onInitialize() override;
  void onPostInitialize() override;
  void onDeinitialize() override;
  void onEnabled() override;
  void onDisabled() override;
  void onUpdate(float step) override;
  void onSystemUpdate(float step) override { onUpdate(step); }

  // Rebuilds the camera's projection for a back buffer of that size and
  // records the size (the size alone without a camera). The viewport is
  // left alone.
  void updateProjection(int width, int height);
  // The change callback of the field of view, the orthographic width and
  // the mode: rebuilds for the current back buffer.
  void onProjectionSettingChanged();
  static void projectionSettingChanged(Core::kwObject* object);
  // The look-at offset of the running shake for this step; counts the
  // shake down (every kind, None included). (0, 0, 0) when none runs.
  Math::kwVec3f computeShakeOffset(float seconds);
  // Starts the message's shake at once (a running one is replaced).
  void onCameraShakeMessage(CameraShakeMessage* message);
  // A world point in pixels of the camera's viewport, origin at the top
  // left (the viewport's own position is not added); (0, 0) without a
  // camera.
  Math::kwVec2f worldToScreen(const Math::kwVec3f& point) const;

  float _fieldOfView = 45.0f;         // horizontal, degrees (perspective)
  float _orthographicWidth = 200.0f;  // world units across the view (orthographic)
  float _nearPlane = 1.0f;
  float _farPlane = 10000.0f;
  int32_t _cameraMode = CFM_Perspective;
  Render::kwRenderCamera* _camera = nullptr;  // counted; made at onInitialize
  float _time = 0.0f;                         // seconds of updates, wrapped at the timer period
  CameraShakeMessage* _cameraShake = nullptr;  // counted; made with the component
  float _cameraShakeRemaining = 0.0f;          // seconds of shake left
  int32_t _screenWidth = 0;                    // the back buffer the projection was built for
  int32_t _screenHeight = 0;

 private:
  CameraSystem* cameraSystem() const;
  // The settings give a projection: finite planes that differ, and a field
  // of view strictly between 0 and 180 degrees (perspective) or a finite,
  // non-zero width (orthographic).
  bool makesProjection() const;
};

#define KW_CAMERA_EXTENTS_STATIC(F, name, kind, ...)                                                     \
  F(name, Core::kwStaticMetaField,                                                                       \
    Core::kwFieldStep<Core::kwStaticMetaField>{&Core::kwStaticStorage<&CameraExtentsTrackerComponent::name, \
                                                                      &CameraExtentsTrackerComponent::_classMeta, kind __VA_OPT__(, ) __VA_ARGS__>})

#define KW_FIELDS_CameraExtentsTrackerComponent(F)                 \
  KW_CAMERA_EXTENTS_STATIC(F, _reportExtents, Core::kwBoolMetaField) \
  KW_CAMERA_EXTENTS_STATIC(F, _reportInterval, Core::kwFloatMetaField) \
  F(_reportTimer, Core::kwFloatMetaField, Core::kwNotPersistent())   \
  F(_fov, Core::kwFloatMetaField, Core::kwDefault(45.0f), Core::kwNotPersistent()) \
  F(_minPitch, Core::kwFloatMetaField, Core::kwNotPersistent())      \
  F(_maxPitch, Core::kwFloatMetaField, Core::kwNotPersistent())      \
  F(_minYaw, Core::kwFloatMetaField, Core::kwNotPersistent())        \
  F(_maxYaw, Core::kwFloatMetaField, Core::kwNotPersistent())

// Keeps a record of the camera's extents; here it only resets the record
// at initialisation (nothing reads it).
class CameraExtentsTrackerComponent : public Component {
  KW_CLASS(CameraExtentsTrackerComponent, Component, KW_FIELDS_CameraExtentsTrackerComponent)
 public:
  explicit CameraExtentsTrackerComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onInitialize() override { _fov = _minPitch = _maxPitch = _minYaw = _maxYaw = 0.0f; }
  void onUpdate(float) override {}

  static inline bool _reportExtents = false;    // one value for every tracker
  static inline float _reportInterval = 5.0f;   // seconds; one value for every tracker
  float _reportTimer = 0.0f;
  float _fov = 45.0f;
  float _minPitch = 0.0f;
  float _maxPitch = 0.0f;
  float _minYaw = 0.0f;
  float _maxYaw = 0.0f;
};
