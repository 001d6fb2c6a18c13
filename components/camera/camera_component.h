#pragma once

#include "components/component/component.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/registration/later_class_ref.h"
#include "render/camera/render_camera.h"

class CameraShakeMessage;

// A component that owns a render camera for its entity. Initialised in a
// level without a camera, it makes one (perspective, a vertical field of
// view of 45 degrees over the whole render size), lists it with its level's
// camera system as the active camera and places it at its entity on every
// update: the eye at the entity's origin, looking along its +Y axis with +Z
// up; deinitialised, it takes that camera off the system. A camera given to
// it is placed and listed by whoever made it.
//
// First form: no camera style settings (field of view, planes, orthographic
// cameras) and no shake played; the camera component of the components
// layer completes them.

#define KW_FIELDS_CameraComponent(F)                                                                     \
  F(_camera, Core::kwObjectRefMetaField, RefersToLater<Render::kwRenderCamera>(), Core::kwNotPersistent()) \
  F(_cameraShake, Core::kwObjectRefMetaField, Core::kwRefersTo<CameraShakeMessage>(), Core::kwNotPersistent())

class CameraComponent : public Component {
  KW_CLASS(CameraComponent, Component, KW_FIELDS_CameraComponent)
 public:
  explicit CameraComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void userRelease() override;
  void onInitialize() override;
  void onDeinitialize() override;
  void onUpdate(float step) override;
  // Places the camera at the entity (nothing without either).
  void placeCamera();

  Render::kwRenderCamera* _camera = nullptr;      // counted
  CameraShakeMessage* _cameraShake = nullptr;     // counted

 private:
  bool _ownsCamera = false;  // the camera was made here
};
