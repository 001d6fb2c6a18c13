#pragma once

#include "math/matrix44.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"

// The debug geometry records: plain descriptions of the shapes the debug
// geometry manager draws over the scene. Colours are red, green, blue and
// alpha from 0 to 1; angles are in degrees. A record constructed without
// arguments is all zero (matrices too).

namespace Render {

struct kwDebugGeometryParams {
  int _numFrames = 0;  // frames the shape stays (0: this frame only)
  bool _zTest = false;
};

struct kwDebugLine {
  Math::kwVec3f _v0{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _v1{0.0f, 0.0f, 0.0f};
  Math::kwVec4f _color0{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _color1{0.0f, 0.0f, 0.0f, 0.0f};
};

struct kwDebugCircle {
  Math::kwVec3f _center{0.0f, 0.0f, 0.0f};
  float _radius = 0.0f;
  Math::kwVec3f _axis{0.0f, 0.0f, 0.0f};
  Math::kwVec4f _color{0.0f, 0.0f, 0.0f, 0.0f};
};

struct kwDebugSphere {
  Math::kwVec3f _center{0.0f, 0.0f, 0.0f};
  float _radius = 0.0f;
  Math::kwVec2f _elevationRangeDegrees{0.0f, 0.0f};
  int _elevationSegments = 0;
  Math::kwVec2f _azimuthRangeDegrees{0.0f, 0.0f};
  int _azimuthSegments = 0;
  Math::kwVec4f _color{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwMatrix44f _matrix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

struct kwDebugTriangle {
  Math::kwVec3f _v0{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _v1{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _v2{0.0f, 0.0f, 0.0f};
  Math::kwVec4f _color0{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _color1{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _color2{0.0f, 0.0f, 0.0f, 0.0f};
};

struct kwDebugCylinder {
  Math::kwVec3f _v0{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _v1{0.0f, 0.0f, 0.0f};
  float _radius0 = 0.0f;
  float _radius1 = 0.0f;
  Math::kwVec2f _rangeDegrees{0.0f, 0.0f};
  int _segments = 0;
  Math::kwVec4f _color{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwMatrix44f _matrix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

struct kwDebugAABox {
  kwDebugAABox() = default;
  kwDebugAABox(const Math::kwVec3f& min, const Math::kwVec3f& max, const Math::kwMatrix44f& transform,
               const Math::kwVec4f& color)
      : _min(min), _max(max), _transform(transform), _color(color) {}
  Math::kwVec3f _min{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _max{0.0f, 0.0f, 0.0f};
  Math::kwMatrix44f _transform{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Math::kwVec4f _color{0.0f, 0.0f, 0.0f, 0.0f};
};

struct kwDebugFrustum {
  Math::kwMatrix44f _view{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Math::kwMatrix44f _proj{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Math::kwVec4f _color{0.0f, 0.0f, 0.0f, 0.0f};
};

struct kwDebugStar {
  Math::kwVec3f _center{0.0f, 0.0f, 0.0f};
  float _radius = 0.0f;
  Math::kwVec4f _color{0.0f, 0.0f, 0.0f, 0.0f};
};

struct kwDebugOrientation {
  Math::kwVec3f _v0{0.0f, 0.0f, 0.0f};
  Math::kwMatrix44f _transform{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  float _length = 0.0f;
};

}  // namespace Render
