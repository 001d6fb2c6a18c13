#include "render/camera/render_camera.h"

#include <cmath>
#include <cstdint>

#include "core/object/meta/meta_enum.h"
#include "math/angle_constants.h"

namespace Render {

Core::kwMetaEnum* CameraMode_getMetaEnum() {
  static Core::kwMetaEnum* metaEnum = nullptr;
  if (metaEnum == nullptr) {
    static const char* const names[] = {"kPerspective", "kOrthographic"};
    static const int32_t values[] = {kRenderCameraPerspective, kRenderCameraOrthographic};
    metaEnum = Core::kwMetaEnum::registerEnum("CameraMode", names, values, 2, false, nullptr);
  }
  return metaEnum;
}

namespace {

constexpr float kZero = 5e-7f;

// An extent pair turned to a new size: the edge at 0 stays, the other goes
// to the size on the side it was on.
void turnExtents(float& zeroEdge, float& farEdge, float size) {
  if (std::fabs(zeroEdge) <= kZero) {
    zeroEdge = 0.0f;
    farEdge = farEdge < 0.0f ? -size : size;
  } else {
    zeroEdge = zeroEdge < 0.0f ? -size : size;
    farEdge = 0.0f;
  }
}

}  // namespace

void kwRenderCamera::setProjectionToScreenSize(int width, int height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  if (_mode == kRenderCameraOrthographic) {
    turnExtents(_left, _right, w);
    turnExtents(_top, _bottom, h);
    _projectionMatrix.makeOrthographicProjection(_left, _right, _bottom, _top, _near, _far);
    return;
  }
  // A window without height (minimised) keeps the aspect it had.
  if (height > 0) _aspect = w / h;
  // The vertical angle is derived from the horizontal one and the aspect.
  _projectionMatrix.makePerspectiveProjection(_fov * Math::kwRadiansPerDegree, -Math::kwRadiansPerDegree, _aspect, _near, _far);
}

KW_REGISTER_CLASS(kwRenderCamera, KW_FIELDS_kwRenderCamera)

}  // namespace Render
