#pragma once

#include "components/component/component.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/registration/later_class_ref.h"
#include "render/camera/render_camera.h"

class CameraShakeMessage;

// A component that owns a render camera for its entity.
//
// First form: the camera and the shake it plays, set by whoever makes the
// camera; the camera component of the components layer completes it
// (creating its camera, following its entity, listing the camera with its
// level's camera system while it lives, playing the shake).

#define KW_FIELDS_CameraComponent(F)                                                                     \
  F(_camera, Core::kwObjectRefMetaField, RefersToLater<Render::kwRenderCamera>(), Core::kwNotPersistent()) \
  F(_cameraShake, Core::kwObjectRefMetaField, Core::kwRefersTo<CameraShakeMessage>(), Core::kwNotPersistent())

class CameraComponent : public Component {
  KW_CLASS(CameraComponent, Component, KW_FIELDS_CameraComponent)
 public:
  explicit CameraComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void userRelease() override;

  Render::kwRenderCamera* _camera = nullptr;      // counted
  CameraShakeMessage* _cameraShake = nullptr;     // counted
};
