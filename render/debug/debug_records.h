#pragma once

#include "math/matrix44.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"

#include <cmath>

// The debug geometry records: plain descriptions of the shapes the debug
// geometry manager draws over the scene. Colours are red, green, blue and
// alpha from 0 to 1; angles are in degrees. A record constructed without
// arguments is opaque white, its matrices identity, its circle and star of
// radius 1, its sphere and cylinder over their full ranges (elevation -90
// to 90 in 12 segments, azimuth and turn 0 to 360 in 24), a triangle all
// zero. Their field kinds are in debug_record_kinds.h.

namespace Render {

inline constexpr Math::kwVec4f kDebugWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Math::kwMatrix44f kDebugIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct kwDebugGeometryParams {
  int _numFrames = 0;  // frames the shape stays (0: this frame only)
  bool _zTest = false;
};

struct kwDebugLine {
  Math::kwVec3f _v0{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _v1{0.0f, 0.0f, 0.0f};
  Math::kwVec4f _color0 = kDebugWhite;
  Math::kwVec4f _color1 = kDebugWhite;
};

struct kwDebugCircle {
  Math::kwVec3f _center{0.0f, 0.0f, 0.0f};
  float _radius = 1.0f;
  Math::kwVec3f _axis{0.0f, 0.0f, 1.0f};
  Math::kwVec4f _color = kDebugWhite;
};

struct kwDebugSphere {
  // Both ranges stored sorted; elevation segments of about `step` degrees
  // (at least one), azimuth segments likewise with no lower bound (a step
  // larger than twice the span gives none).
  static kwDebugSphere make(const Math::kwVec3f& center, float radius, const Math::kwVec2f& elevationRangeDegrees,
                            const Math::kwVec2f& azimuthRangeDegrees, float step, const Math::kwMatrix44f& matrix,
                            const Math::kwVec4f& color);
  Math::kwVec3f _center{0.0f, 0.0f, 0.0f};
  float _radius = 0.0f;
  Math::kwVec2f _elevationRangeDegrees{-90.0f, 90.0f};
  int _elevationSegments = 12;
  Math::kwVec2f _azimuthRangeDegrees{0.0f, 360.0f};
  int _azimuthSegments = 24;
  Math::kwVec4f _color = kDebugWhite;
  Math::kwMatrix44f _matrix = kDebugIdentity;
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
  // Two end points and radii over a range in degrees (stored sorted) in
  // segments of about `step` degrees (at least one).
  static kwDebugCylinder make(const Math::kwVec3f& v0, const Math::kwVec3f& v1, float radius0, float radius1,
                              const Math::kwMatrix44f& matrix, const Math::kwVec2f& rangeDegrees, float step,
                              const Math::kwVec4f& color);
  Math::kwVec3f _v0{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _v1{0.0f, 0.0f, 0.0f};
  float _radius0 = 0.0f;
  float _radius1 = 0.0f;
  Math::kwVec2f _rangeDegrees{0.0f, 360.0f};
  int _segments = 24;
  Math::kwVec4f _color = kDebugWhite;
  Math::kwMatrix44f _matrix = kDebugIdentity;
};

struct kwDebugAABox {
  kwDebugAABox() = default;
  kwDebugAABox(const Math::kwVec3f& min, const Math::kwVec3f& max, const Math::kwMatrix44f& transform,
               const Math::kwVec4f& color)
      : _min(min), _max(max), _transform(transform), _color(color) {}
  Math::kwVec3f _min{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _max{0.0f, 0.0f, 0.0f};
  Math::kwMatrix44f _transform = kDebugIdentity;
  Math::kwVec4f _color = kDebugWhite;
};

struct kwDebugFrustum {
  Math::kwMatrix44f _view = kDebugIdentity;
  Math::kwMatrix44f _proj = kDebugIdentity;
  Math::kwVec4f _color = kDebugWhite;
};

struct kwDebugStar {
  Math::kwVec3f _center{0.0f, 0.0f, 0.0f};
  float _radius = 1.0f;
  Math::kwVec4f _color = kDebugWhite;
};

struct kwDebugOrientation {
  Math::kwVec3f _v0{0.0f, 0.0f, 0.0f};
  Math::kwMatrix44f _transform = kDebugIdentity;
  float _length = 1.0f;
};

inline int kwDebugSegments(const Math::kwVec2f& range, float step) {
  const float span = range.y - range.x;
  const float count = step != 0.0f ? std::fabs(span / step) + 0.5f : 0.0f;
  return count < 2147483520.0f ? static_cast<int>(count) : 2147483647;
}

inline Math::kwVec2f kwDebugSorted(const Math::kwVec2f& range) {
  return range.x <= range.y ? range : Math::kwVec2f(range.y, range.x);
}

inline kwDebugSphere kwDebugSphere::make(const Math::kwVec3f& center, float radius,
                                         const Math::kwVec2f& elevationRangeDegrees,
                                         const Math::kwVec2f& azimuthRangeDegrees, float step,
                                         const Math::kwMatrix44f& matrix, const Math::kwVec4f& color) {
  kwDebugSphere s;
  s._center = center;
  s._radius = radius;
  s._elevationRangeDegrees = kwDebugSorted(elevationRangeDegrees);
  s._azimuthRangeDegrees = kwDebugSorted(azimuthRangeDegrees);
  s._elevationSegments = kwDebugSegments(s._elevationRangeDegrees, step);
  if (s._elevationSegments < 1) s._elevationSegments = 1;
  s._azimuthSegments = kwDebugSegments(s._azimuthRangeDegrees, step);
  s._matrix = matrix;
  s._color = color;
  return s;
}

inline kwDebugCylinder kwDebugCylinder::make(const Math::kwVec3f& v0, const Math::kwVec3f& v1, float radius0,
                                             float radius1, const Math::kwMatrix44f& matrix,
                                             const Math::kwVec2f& rangeDegrees, float step,
                                             const Math::kwVec4f& color) {
  kwDebugCylinder c;
  c._v0 = v0;
  c._v1 = v1;
  c._radius0 = radius0;
  c._radius1 = radius1;
  c._matrix = matrix;
  c._rangeDegrees = kwDebugSorted(rangeDegrees);
  c._segments = kwDebugSegments(c._rangeDegrees, step);
  if (c._segments < 1) c._segments = 1;
  c._color = color;
  return c;
}

}  // namespace Render
