#pragma once

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

// A named render camera: where it stands and looks, its lens, its viewport
// in pixels and the view and projection matrices made from them. The render
// context keeps its cameras by name; every scene pass draws through the one
// its `_cameraName` names.

namespace Core {
class kwMetaEnum;
}

namespace Render {

inline constexpr Math::kwVec3f kCameraDefaultUp{0.0f, 1.0f, 0.0f};
inline constexpr Math::kwVec3f kCameraDefaultLookAt{0.0f, 0.0f, 1.0f};
inline constexpr Math::kwMatrix44f kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// _mode values (reflected as the enum "CameraMode": kPerspective,
// kOrthographic).
enum kwRenderCameraMode : int { kRenderCameraPerspective = 0, kRenderCameraOrthographic = 1 };
Core::kwMetaEnum* CameraMode_getMetaEnum();

#define KW_FIELDS_kwRenderCamera(F)                                                              \
  F(_up, Math::kwVec3fMetaField, Core::kwDefault(::Render::kCameraDefaultUp))                    \
  F(_lookAtPos, Math::kwVec3fMetaField, Core::kwDefault(::Render::kCameraDefaultLookAt))         \
  F(_pos, Math::kwVec3fMetaField)                                                                \
  F(_fov, Core::kwFloatMetaField, Core::kwDefault(45.0f))                                        \
  F(_aspect, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                      \
  F(_left, Core::kwFloatMetaField)                                                               \
  F(_right, Core::kwFloatMetaField)                                                              \
  F(_bottom, Core::kwFloatMetaField)                                                             \
  F(_top, Core::kwFloatMetaField)                                                                \
  F(_viewportX, Core::kwIntMetaField)                                                            \
  F(_viewportY, Core::kwIntMetaField)                                                            \
  F(_viewportWidth, Core::kwIntMetaField, Core::kwDefault(640))                                  \
  F(_viewportHeight, Core::kwIntMetaField, Core::kwDefault(480))                                 \
  F(_near, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                        \
  F(_far, Core::kwFloatMetaField, Core::kwDefault(100000.0f))                                    \
  F(_mode, Core::kwEnumMetaField, Core::kwEnumOf{&::Render::CameraMode_getMetaEnum})             \
  F(_viewMatrix, Math::kwMatrix44fMetaField, Core::kwDefault(kIdentity))                         \
  F(_projectionMatrix, Math::kwMatrix44fMetaField, Core::kwDefault(kIdentity))                   \
  F(_fixedViewport, Core::kwBoolMetaField)

class kwRenderCamera : public Core::kwNamedObject {
  KW_CLASS(kwRenderCamera, Core::kwNamedObject, KW_FIELDS_kwRenderCamera)
 public:
  kwRenderCamera() = default;

  // Rebuilds `_projectionMatrix` for a viewport of width x height pixels,
  // keeping `_mode`. Orthographic: each extent pair is turned to the new
  // size (the edge that was at 0 stays there, the other goes to the size
  // on its side); perspective: `_aspect` becomes width / height and the
  // vertical angle follows from `_fov` (horizontal, degrees).
  void setProjectionToScreenSize(int width, int height);

  Math::kwVec3f _up = kCameraDefaultUp;
  Math::kwVec3f _lookAtPos = kCameraDefaultLookAt;
  Math::kwVec3f _pos{0.0f, 0.0f, 0.0f};
  float _fov = 45.0f;  // horizontal, degrees
  float _aspect = 1.0f;  // width / height
  float _left = 0.0f;  // orthographic extents
  float _right = 0.0f;
  float _bottom = 0.0f;
  float _top = 0.0f;
  int _viewportX = 0;  // pixels
  int _viewportY = 0;
  int _viewportWidth = 640;
  int _viewportHeight = 480;
  float _near = 1.0f;
  float _far = 100000.0f;
  int _mode = kRenderCameraPerspective;
  Math::kwMatrix44f _viewMatrix = kIdentity;  // world to view (row vectors)
  Math::kwMatrix44f _projectionMatrix = kIdentity;
  bool _fixedViewport = false;  // scene passes leave the viewport alone on size changes
};

}  // namespace Render
