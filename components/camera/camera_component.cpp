#include "components/camera/camera_component.h"

#include "framework/systems_level/camera_system.h"

KW_REGISTER_CLASS(CameraComponent, KW_FIELDS_CameraComponent)

void CameraComponent::userRelease() {
  Core::kwObjectReleaseAndClear(_camera);
  Core::kwObjectReleaseAndClear(_cameraShake);
  Component::userRelease();
}
