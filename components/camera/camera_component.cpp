#include "components/camera/camera_component.h"

#include "framework/entity/entity.h"
#include "framework/level/level.h"
#include "framework/systems/render_layer.h"
#include "framework/systems_level/camera_system.h"

KW_REGISTER_CLASS(CameraComponent, KW_FIELDS_CameraComponent)

void CameraComponent::userRelease() {
  Core::kwObjectReleaseAndClear(_camera);
  Core::kwObjectReleaseAndClear(_cameraShake);
  Component::userRelease();
}

void CameraComponent::onInitialize() {
  if (_camera != nullptr) return;  // given: placed and listed by whoever made it
  {
    _camera = getRenderLayer().createCamera(getMemoryPool());
    if (_camera == nullptr) return;  // no render context's libraries
    _ownsCamera = true;
    int width = 0;
    int height = 0;
    getRenderLayer().getRenderSize(&width, &height);
    _camera->_viewportX = 0;
    _camera->_viewportY = 0;
    _camera->_viewportWidth = width;
    _camera->_viewportHeight = height;
    _camera->_fov = 45.0f;
    _camera->_aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    _camera->_near = 0.1f;
    _camera->_far = 10000.0f;
    _camera->_mode = Render::kRenderCameraPerspective;
    // A negative horizontal angle derives it from the vertical one.
    _camera->_projectionMatrix.makePerspectiveProjection(-0.017453292f, 0.7853982f, _camera->_aspect, _camera->_near,
                                                         _camera->_far);
    _camera->setName("CameraComponent");
  }
  placeCamera();
  Level* level = getLevel();
  if (level != nullptr && level->_cameraSystem != nullptr) {
    level->_cameraSystem->addCamera(_camera);
    level->_cameraSystem->setActiveCamera(_camera);
  }
}

void CameraComponent::onDeinitialize() {
  Level* level = getLevel();
  if (_ownsCamera && _camera != nullptr && level != nullptr && level->_cameraSystem != nullptr) {
    level->_cameraSystem->removeCamera(_camera);
  }
}

void CameraComponent::onUpdate(float) {
  if (_ownsCamera) placeCamera();
}

void CameraComponent::placeCamera() {
  const Entity* entity = getEntity();
  if (_camera == nullptr || entity == nullptr) return;
  Math::kwMatrix44f world;
  entity->getTransform(world, TES_WORLD);
  Math::kwVec3f eye;
  Math::kwVec3f ahead;
  Math::kwVec3f up;
  world.transformPoint(Math::kwVec3f(0.0f, 0.0f, 0.0f), eye);
  world.transformPoint(Math::kwVec3f(0.0f, 1.0f, 0.0f), ahead);
  world.transformVector(Math::kwVec3f(0.0f, 0.0f, 1.0f), up);
  _camera->_pos = eye;
  _camera->_lookAtPos = ahead;
  _camera->_up = up;
  _camera->_viewMatrix.makeLookAt(eye, ahead, up);
}
