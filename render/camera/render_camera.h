#pragma once

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

// A named render camera: where it stands and looks, its lens, its viewport
// in pixels and the view and projection matrices made from them.
//
// First form: the camera's settings and matrices alone; the render context,
// passes and materials complete it (drawing through it, frustum culling,
// matrices kept up to date from the settings).

namespace Render {

inline constexpr Math::kwMatrix44f kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// _mode values.
enum kwRenderCameraMode : int { kRenderCameraPerspective = 0, kRenderCameraOrthographic = 1 };

#define KW_FIELDS_kwRenderCamera(F)                                                              \
  F(_up, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 0.0f, 1.0f)))               \
  F(_lookAtPos, Math::kwVec3fMetaField)                                                          \
  F(_pos, Math::kwVec3fMetaField)                                                                \
  F(_fov, Core::kwFloatMetaField, Core::kwDefault(45.0f))                                        \
  F(_aspect, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                      \
  F(_left, Core::kwFloatMetaField)                                                               \
  F(_right, Core::kwFloatMetaField)                                                              \
  F(_bottom, Core::kwFloatMetaField)                                                             \
  F(_top, Core::kwFloatMetaField)                                                                \
  F(_viewportX, Core::kwIntMetaField)                                                            \
  F(_viewportY, Core::kwIntMetaField)                                                            \
  F(_viewportWidth, Core::kwIntMetaField)                                                        \
  F(_viewportHeight, Core::kwIntMetaField)                                                       \
  F(_near, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                        \
  F(_far, Core::kwFloatMetaField, Core::kwDefault(10000.0f))                                     \
  F(_mode, Core::kwIntMetaField)                                                                 \
  F(_viewMatrix, Math::kwMatrix44fMetaField, Core::kwDefault(kIdentity))                         \
  F(_projectionMatrix, Math::kwMatrix44fMetaField, Core::kwDefault(kIdentity))                   \
  F(_fixedViewport, Core::kwBoolMetaField)

class kwRenderCamera : public Core::kwNamedObject {
  KW_CLASS(kwRenderCamera, Core::kwNamedObject, KW_FIELDS_kwRenderCamera)
 public:
  kwRenderCamera() = default;

  Math::kwVec3f _up{0.0f, 0.0f, 1.0f};
  Math::kwVec3f _lookAtPos{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _pos{0.0f, 0.0f, 0.0f};
  float _fov = 45.0f;
  float _aspect = 1.0f;
  float _left = 0.0f;
  float _right = 0.0f;
  float _bottom = 0.0f;
  float _top = 0.0f;
  int _viewportX = 0;
  int _viewportY = 0;
  int _viewportWidth = 0;
  int _viewportHeight = 0;
  float _near = 1.0f;
  float _far = 10000.0f;
  int _mode = kRenderCameraPerspective;
  Math::kwMatrix44f _viewMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Math::kwMatrix44f _projectionMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool _fixedViewport = false;
};

}  // namespace Render
