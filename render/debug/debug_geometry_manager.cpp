/*
 * Queues debug shapes as coloured line or triangle vertices and turns them into drawable geometry
 * on update. An add call takes a primitive from a pool, fills it and passes it to addPrimitive,
 * which checks the vertex budget and puts it in one of two lists: 0 without depth test, 1 with it.
 * update rebuilds the geometry of both lists and then returns expired primitives to the pool.
 * activate must come first, since it makes the pool and sets up the two models; userRelease takes
 * the models out of the context and empties the lists. _vertexCount holds the sum of the queued
 * vertices throughout.
 */
#include "render/debug/debug_geometry_manager.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/device/base_visual_context.h"
#include "gfx/device/shader_constant.h"
#include "math/angle_constants.h"
#include "math/colour_format.h"
#include "render/attrs/attr.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/shader_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/context/render_context.h"
#include "render/context/render_object_support.h"
#include "render/model/model.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_nodes.h"

using namespace Core;

namespace Render {

KW_REGISTER_CLASS(kwDebugPrimitive, KW_FIELDS_kwDebugPrimitive)
KW_REGISTER_CLASS(kwDebugPrimitiveList, KW_NO_FIELDS, Core::kwHolds<kwDebugPrimitive>{})
KW_REGISTER_CLASS(kwDebugPrimitivePool, KW_NO_FIELDS, Core::kwHolds<kwDebugPrimitive>{})
KW_REGISTER_CLASS(kwDebugGeometryManager, KW_FIELDS_kwDebugGeometryManager)

namespace {

// Used for plain differences and also for a squared length in addCircle, where it stands for a
// length of about 0.0007.
constexpr float kTolerance = 5e-7f;

// Uniforms and varyings are matched by name: kw_matrix_mvp must equal the constant's name set in
// activate, and xlv_COLOR must be spelled the same in the pixel shader. Vertices reach this shader
// already placed by their shape's own matrix, so one matrix serves every shape in a model.
const char kVertexShader[] =
    "#extension GL_OES_standard_derivatives : enable\n"
    "varying highp vec4 xlv_COLOR;\n"
    "attribute vec4 kw_vertex_color0;\n"
    "attribute vec4 kw_vertex_position;\n"
    "uniform highp mat4 kw_matrix_mvp;\n"
    "void main ()\n"
    "{\n"
    "  xlv_COLOR = kw_vertex_color0;\n"
    "  gl_Position = (kw_matrix_mvp * kw_vertex_position);\n"
    "}\n"
    "\n";
const char kPixelShader[] =
    "#extension GL_OES_standard_derivatives : enable\n"
    "varying highp vec4 xlv_COLOR;\n"
    "void main ()\n"
    "{\n"
    "  gl_FragData[0] = xlv_COLOR;\n"
    "}\n"
    "\n";

uint32_t pack(const Math::kwVec4f& color) { return color.packColor(Math::KW_MATH_COLORSPACE_FORMAT_RGBA); }

// Point transform with the division by w.
Math::kwVec3f point(const Math::kwMatrix44f& m, const Math::kwVec3f& p) {
  Math::kwVec4f out;
  m.transformPoint(Math::kwVec4f(p.x, p.y, p.z, 1.0f), out);
  // A w of zero is replaced by 1 to avoid a division by zero. With a perspective inverse, as in
  // addFrustum, w differs from 1: (2, 4, 6) with w = 2 gives (1, 2, 3).
  const float w = out.w != 0.0f ? out.w : 1.0f;
  return Math::kwVec3f(out.x / w, out.y / w, out.z / w);
}

// For offsets and edge vectors, which must turn with the matrix but not take on its translation;
// positions go through point instead.
Math::kwVec3f direction(const Math::kwMatrix44f& m, const Math::kwVec3f& v) {
  Math::kwVec3f out;
  m.transformVector(v, out);
  return out;
}

Math::kwVec3f crossOf(const Math::kwVec3f& a, const Math::kwVec3f& b) {
  return Math::kwVec3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Math::kwVec3f normalised(const Math::kwVec3f& v) {
  // FLT_MIN keeps the root above zero, so a zero vector comes back as zero instead of NaN. For
  // ordinary lengths it vanishes in rounding: (3, 0, 4) gives (0.6, 0, 0.8).
  const float length = std::sqrt(v.lengthSquared() + FLT_MIN);
  return Math::kwVec3f(v.x / length, v.y / length, v.z / length);
}

// The parameters of a null pointer: one frame, depth-tested.
kwDebugGeometryParams paramsOf(const kwDebugGeometryParams* params) {
  if (params != nullptr) return *params;
  kwDebugGeometryParams defaults;
  // Zero still shows the shape once: update lowers it to -1, draws it, and then expires whatever
  // is below 1.
  defaults._numFrames = 0;
  defaults._zTest = true;
  return defaults;
}

}  // namespace

// ---- Primitives ----

void kwDebugPrimitive::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  // The arrays take their storage from the same pool as the primitive itself. This has to be set
  // before prepare gives them a capacity.
  _positions.getMemory().setMemoryPool(getMemoryPool());
  _colors.getMemory().setMemoryPool(getMemoryPool());
}

// Readies a possibly reused primitive for exactly count vertices. The arrays are emptied first, so
// nothing of an earlier shape is carried over, and storage is touched only when the size differs:
// a line that reuses a line's primitive keeps its two-vertex arrays.
void kwDebugPrimitive::prepare(int count) {
  _positions.setCount(0);
  _colors.setCount(0);
  if (_positions.getCapacity() != count) _positions.setCapacity(count);
  if (_colors.getCapacity() != count) _colors.setCapacity(count);
}

// ---- Queueing ----

kwDebugPrimitive* kwDebugGeometryManager::take(int primType, int count) {
  // Before activate there is no pool: the primitive is dropped.
  if (_primPool == nullptr || count < 0) return nullptr;
  // From here the caller owns a primitive that is in no list and not yet counted in the budget. It
  // must end in addPrimitive, which either queues it or drops it.
  kwDebugPrimitive* primitive = _primPool->allocate();
  if (primitive == nullptr) return nullptr;
  primitive->_primType = primType;
  primitive->_framesRemaining = 0;
  primitive->prepare(count);
  return primitive;
}

// Empties a primitive and gives it back to the pool. It does not touch _vertexCount, so a caller
// dropping a queued primitive has to settle the budget itself, and must read the vertex count
// before this call clears it.
void kwDebugGeometryManager::drop(kwDebugPrimitive* primitive) {
  primitive->_positions.setCount(0);
  primitive->_colors.setCount(0);
  primitive->_framesRemaining = 0;
  if (_primPool != nullptr) _primPool->deallocate(primitive);
}

// Takes over a filled primitive. The budget is all or nothing for each primitive: with a maximum
// of 100 and 90 vertices queued, one of 10 is accepted and one of 12 goes straight back to the
// pool without any report. A null primitive is ignored.
void kwDebugGeometryManager::addPrimitive(kwDebugPrimitive* primitive, const kwDebugGeometryParams* params) {
  if (primitive == nullptr) return;
  const int total = _vertexCount + primitive->_positions.getCount();
  if (total > _maximumVertexCount) {
    drop(primitive);
    return;
  }
  const kwDebugGeometryParams p = paramsOf(params);
  _vertexCount = total;
  primitive->_framesRemaining = p._numFrames;
  // The index has to agree with activate, where model 0 gets the disabled depth state and model 1
  // the enabled one.
  _primLists[p._zTest ? 1 : 0]->append(primitive);
}

// The pattern the other shapes follow: take with the exact vertex count, add the vertices, hand
// over. The end points are used as given, without a matrix.
void kwDebugGeometryManager::addLine(const kwDebugLine& line, const kwDebugGeometryParams* params) {
  kwDebugPrimitive* p = take(Gfx::KW_GFX_DRAW_LINES, 2);
  if (p == nullptr) return;
  p->add(line._v0, pack(line._color0));
  p->add(line._v1, pack(line._color1));
  addPrimitive(p, params);
}

void kwDebugGeometryManager::addCircle(const kwDebugCircle& circle, const kwDebugGeometryParams* params) {
  kwDebugPrimitive* p = take(Gfx::KW_GFX_DRAW_LINES, 48);
  if (p == nullptr) return;
  const uint32_t color = pack(circle._color);
  Math::kwVec3f perpendicular = crossOf(circle._axis, Math::kwVec3f(0.0f, 1.0f, 0.0f));
  // An axis parallel to Y makes the first cross product vanish, so Z is tried instead: (0, 1, 0) x
  // (0, 0, 1) gives (1, 0, 0), while an axis of (0, 0, 1) already got (-1, 0, 0) from the first
  // try.
  if (perpendicular.lengthSquared() <= kTolerance) perpendicular = crossOf(circle._axis, Math::kwVec3f(0.0f, 0.0f, 1.0f));
  Math::kwVec3f offset = perpendicular * circle._radius;
  Math::kwVec3f start = circle._center + offset;
  Math::kwMatrix44f turn;
  // 15 degrees in radians; 24 such steps make 360 degrees, and at two vertices per segment they
  // fill the 48 taken above.
  const float step = 0.2617994f;
  turn.makeRotation(circle._axis.x * step, circle._axis.y * step, circle._axis.z * step);
  for (int i = 0; i < 24; ++i) {
    // Each offset is turned from the previous one, and each end becomes the next start, so
    // neighbouring segments share their points exactly.
    offset = direction(turn, offset);
    const Math::kwVec3f end = circle._center + offset;
    p->add(start, color);
    p->add(end, color);
    start = end;
  }
  addPrimitive(p, params);
}

void kwDebugGeometryManager::addSphere(const kwDebugSphere& sphere, const kwDebugGeometryParams* params) {
  // Floats near 90 and 360 lie further apart than the tolerance, so those limits must match
  // exactly: an azimuth range ending at 359.9999 is already a partial sphere and is drawn cell by
  // cell.
  const bool complete = std::fabs(sphere._elevationRangeDegrees.x + 90.0f) <= kTolerance &&
                        std::fabs(sphere._elevationRangeDegrees.y - 90.0f) <= kTolerance &&
                        std::fabs(sphere._azimuthRangeDegrees.x) <= kTolerance &&
                        std::fabs(sphere._azimuthRangeDegrees.y - 360.0f) <= kTolerance;
  if (!complete) {
    addWireframeSphere(sphere, params);
    return;
  }
  kwDebugCircle circle;
  circle._center = point(sphere._matrix, sphere._center);
  circle._radius = sphere._radius;
  circle._color = sphere._color;
  for (int row = 0; row < 3; ++row) {
    const Math::kwVec4f r = sphere._matrix.getRow(row);
    // addCircle multiplies both its step angle and its offset by the length of the axis, so a row
    // that carries scale has to be brought to unit length first.
    circle._axis = normalised(Math::kwVec3f(r.x, r.y, r.z));
    // Each circle is charged to the budget on its own, 3 x 48 = 144 vertices in total. Close to
    // the limit, one may be queued and a later one refused.
    addCircle(circle, params);
  }
}

namespace {

// The cells of a sphere, each through `emit` with its four corners.
template <class Emit>
void forEachCell(const kwDebugSphere& sphere, Emit emit) {
  const int rows = sphere._elevationSegments;
  const int columns = sphere._azimuthSegments;
  if (rows <= 0 || columns <= 0) return;
  const float elMin = sphere._elevationRangeDegrees.x * Math::kwRadiansPerDegree;
  const float azMin = sphere._azimuthRangeDegrees.x * Math::kwRadiansPerDegree;
  const float elStep = (sphere._elevationRangeDegrees.y - sphere._elevationRangeDegrees.x) * Math::kwRadiansPerDegree / rows;
  const float azStep = (sphere._azimuthRangeDegrees.y - sphere._azimuthRangeDegrees.x) * Math::kwRadiansPerDegree / columns;
  const float r = sphere._radius;
  auto at = [&](float el, float az) {
    // Elevation rises from the XY plane towards +Z and azimuth runs from +X towards +Y. With
    // radius 2, elevation 0 and azimuth 90 degrees the offset is (0, 2, 0).
    return sphere._center + Math::kwVec3f(std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)) * r;
  };
  for (int e = 0; e < rows; ++e) {
    const float el0 = elMin + static_cast<float>(e) * elStep;
    const float el1 = elMin + static_cast<float>(e + 1) * elStep;
    for (int a = 0; a < columns; ++a) {
      const float az0 = azMin + static_cast<float>(a) * azStep;
      const float az1 = azMin + static_cast<float>(a + 1) * azStep;
      // Bit 0 of the index selects the azimuth edge and bit 1 the elevation edge. Both sphere
      // methods rely on this order in their index lists.
      const Math::kwVec3f corners[4] = {at(el0, az0), at(el0, az1), at(el1, az0), at(el1, az1)};
      emit(corners);
    }
  }
}

// Must agree with forEachCell on the number of cells, because the vertex arrays are sized from it.
// Zero or negative segments give 0 in both. The product is formed in 64 bits, and more than 2^24
// cells give -1, so that multiplying by 8 or 6 still fits an int.
int cellCount(const kwDebugSphere& sphere) {
  if (sphere._elevationSegments <= 0 || sphere._azimuthSegments <= 0) return 0;
  const int64_t cells = static_cast<int64_t>(sphere._elevationSegments) * sphere._azimuthSegments;
  return cells > (1 << 24) ? -1 : static_cast<int>(cells);
}

}  // namespace

void kwDebugGeometryManager::addWireframeSphere(const kwDebugSphere& sphere, const kwDebugGeometryParams* params) {
  const int cells = cellCount(sphere);
  // More cells than any budget holds: dropped before anything is sized.
  if (cells < 0 || static_cast<int64_t>(cells) * 8 > _maximumVertexCount) return;
  kwDebugPrimitive* p = take(Gfx::KW_GFX_DRAW_LINES, cells * 8);
  if (p == nullptr) return;
  const uint32_t color = pack(sphere._color);
  forEachCell(sphere, [&](const Math::kwVec3f* c) {
    // Four lines round the cell, 0-1-3-2-0, hence 8 vertices. Neighbouring cells both draw their
    // common edge. Segments of 8 x 16 give 128 cells and 1024 vertices.
    for (int i : {0, 1, 1, 3, 3, 2, 2, 0}) p->add(point(sphere._matrix, c[i]), color);
  });
  addPrimitive(p, params);
}

void kwDebugGeometryManager::addSolidSphere(const kwDebugSphere& sphere, const kwDebugGeometryParams* params) {
  const int cells = cellCount(sphere);
  // The budget is tested before take, so a huge request allocates nothing; addPrimitive tests
  // again with what is already queued. Two triangles per cell need 6 vertices.
  if (cells < 0 || static_cast<int64_t>(cells) * 6 > _maximumVertexCount) return;
  kwDebugPrimitive* p = take(Gfx::KW_GFX_DRAW_TRIANGLES, cells * 6);
  if (p == nullptr) return;
  const uint32_t color = pack(sphere._color);
  forEachCell(sphere, [&](const Math::kwVec3f* c) {
    // Both triangles use the diagonal 1-2 and wind the same way, counter-clockwise seen from
    // outside before the sphere's matrix is applied.
    for (int i : {0, 1, 2, 1, 3, 2}) p->add(point(sphere._matrix, c[i]), color);
  });
  addPrimitive(p, params);
}

void kwDebugGeometryManager::addTriangle(const kwDebugTriangle& triangle, const kwDebugGeometryParams* params) {
  kwDebugPrimitive* p = take(Gfx::KW_GFX_DRAW_TRIANGLES, 3);
  if (p == nullptr) return;
  p->add(triangle._v0, pack(triangle._color0));
  p->add(triangle._v1, pack(triangle._color1));
  p->add(triangle._v2, pack(triangle._color2));
  addPrimitive(p, params);
}

namespace {

// The frame of a cylinder: its end points, the unit perpendicular and the
// rotation of segment j's two edges.
struct CylinderFrame {
  // b and t are the centres of the two ends, axis is the unit direction from b to t, and p is a
  // unit vector across it. Angles are in radians, and n is at least 1, so the divisions by it are
  // defined.
  Math::kwVec3f b, t, p, axis;
  float start = 0.0f;
  float span = 0.0f;
  int n = 1;
  // Turns p about the axis to give the unit radius direction at an angle; callers multiply it by
  // the radius of either end, so a cone needs no separate case.
  Math::kwVec3f edge(float angle) const {
    Math::kwMatrix44f r;
    r.makeRotation(angle, axis);
    return direction(r, p);
  }
};

CylinderFrame frameOf(const kwDebugCylinder& c) {
  CylinderFrame f;
  f.b = c._v0;
  f.t = c._v1;
  const Math::kwVec3f d = f.t - f.b;
  // Picks the coordinate axis along which d is smallest, which cannot be parallel to a non-zero d,
  // so the cross product does not vanish. For d = (0, 0, 5), X is picked and p becomes (0, -1, 0).
  int pick = std::fabs(d.y) < std::fabs(d.x) ? 1 : 0;
  const float picked = pick == 0 ? std::fabs(d.x) : std::fabs(d.y);
  if (std::fabs(d.z) < picked) pick = 2;
  const Math::kwVec3f unit(pick == 0 ? 1.0f : 0.0f, pick == 1 ? 1.0f : 0.0f, pick == 2 ? 1.0f : 0.0f);
  f.p = normalised(crossOf(unit, d));
  f.axis = normalised(d);
  f.start = c._rangeDegrees.x * Math::kwRadiansPerDegree;
  f.span = (c._rangeDegrees.y - c._rangeDegrees.x) * Math::kwRadiansPerDegree;
  f.n = c._segments < 1 ? 1 : c._segments;
  return f;
}

}  // namespace

void kwDebugGeometryManager::addCylinder(const kwDebugCylinder& c, const kwDebugGeometryParams* params) {
  const CylinderFrame f = frameOf(c);
  // Five lines per segment and three closing lines: 8 segments need 8 x 10 + 6 = 86 vertices. The
  // product is 64-bit, so a huge segment count is refused before it can overflow.
  if (static_cast<int64_t>(f.n) * 10 + 6 > _maximumVertexCount) return;
  kwDebugPrimitive* p = take(Gfx::KW_GFX_DRAW_LINES, f.n * 10 + 6);
  if (p == nullptr) return;
  const uint32_t color = pack(c._color);
  auto line = [&](const Math::kwVec3f& a, const Math::kwVec3f& b) {
    p->add(point(c._matrix, a), color);
    p->add(point(c._matrix, b), color);
  };
  // Kept outside the loop because the closing lines need the last segment's far edge.
  Math::kwVec3f r1(0.0f, 0.0f, 0.0f);
  for (int j = 0; j < f.n; ++j) {
    // Computed from j instead of being summed up, so rounding does not build up. A range of 0 to
    // 180 degrees in 4 segments starts them at 0, 45, 90 and 135.
    const float angle0 = f.start + f.span * static_cast<float>(j) / static_cast<float>(f.n);
    const Math::kwVec3f r0 = f.edge(angle0);
    r1 = f.edge(angle0 + f.span / static_cast<float>(f.n));
    const Math::kwVec3f b0 = f.b + r0 * c._radius0;
    const Math::kwVec3f t0 = f.t + r0 * c._radius1;
    line(f.b, b0);
    line(b0, f.b + r1 * c._radius0);
    line(b0, t0);
    line(t0, f.t);
    line(t0, f.t + r1 * c._radius1);
  }
  // The loop draws spokes and side only at the near edge of a segment, so the far edge of the last
  // one is added here. For a full turn it falls on the first edge again.
  line(f.b, f.b + r1 * c._radius0);
  line(f.t, f.t + r1 * c._radius1);
  line(f.b + r1 * c._radius0, f.t + r1 * c._radius1);
  addPrimitive(p, params);
}

void kwDebugGeometryManager::addSolidCylinder(const kwDebugCylinder& c, const kwDebugGeometryParams* params) {
  const CylinderFrame f = frameOf(c);
  // A partial turn leaves the solid open along its two cut planes, so it gets two walls of two
  // triangles each, the extra 12 vertices. The tolerance is about one float step near 2 pi, which
  // absorbs rounding in the degree conversion.
  const bool ends = std::fabs(f.span - 6.2831855f) > kTolerance;
  const int64_t count = static_cast<int64_t>(f.n) * 12 + (ends ? 12 : 0);
  if (count > _maximumVertexCount) return;
  kwDebugPrimitive* p = take(Gfx::KW_GFX_DRAW_TRIANGLES, static_cast<int>(count));
  if (p == nullptr) return;
  const uint32_t color = pack(c._color);
  auto triangle = [&](const Math::kwVec3f& a, const Math::kwVec3f& b, const Math::kwVec3f& d) {
    p->add(point(c._matrix, a), color);
    p->add(point(c._matrix, b), color);
    p->add(point(c._matrix, d), color);
  };
  for (int j = 0; j < f.n; ++j) {
    const float angle0 = f.start + f.span * static_cast<float>(j) / static_cast<float>(f.n);
    const Math::kwVec3f r0 = f.edge(angle0);
    const Math::kwVec3f r1 = f.edge(angle0 + f.span / static_cast<float>(f.n));
    const Math::kwVec3f b0 = f.b + r0 * c._radius0;
    const Math::kwVec3f b1 = f.b + r1 * c._radius0;
    const Math::kwVec3f t0 = f.t + r0 * c._radius1;
    const Math::kwVec3f t1 = f.t + r1 * c._radius1;
    // The wall at the start angle spans axis and near edge; its counterpart at the end angle is
    // added with the last segment. With a single segment both are emitted in the same pass.
    if (ends && j == 0) {
      triangle(f.b, t0, f.t);
      triangle(f.b, b0, t0);
    }
    // Bottom cap, two side triangles and top cap: 12 vertices per segment, all wound in the same
    // sense. A zero radius at one end only makes some of them degenerate; the count stays the
    // same.
    triangle(f.b, b1, b0);
    triangle(b0, b1, t0);
    triangle(b1, t1, t0);
    triangle(f.t, t0, t1);
    if (ends && j == f.n - 1) {
      triangle(f.b, f.t, t1);
      triangle(f.b, t1, b1);
    }
  }
  addPrimitive(p, params);
}

namespace {

void boxCorners(const kwDebugAABox& box, Math::kwVec3f (&corners)[8]) {
  // Only the minimum corner is transformed as a point. The edges go through direction, so the
  // translation enters once, and the corners come back already transformed.
  const Math::kwVec3f c0 = point(box._transform, box._min);
  const Math::kwVec3f ex = direction(box._transform, Math::kwVec3f(box._max.x - box._min.x, 0.0f, 0.0f));
  const Math::kwVec3f ey = direction(box._transform, Math::kwVec3f(0.0f, box._max.y - box._min.y, 0.0f));
  const Math::kwVec3f ez = direction(box._transform, Math::kwVec3f(0.0f, 0.0f, box._max.z - box._min.z));
  for (int k = 0; k < 8; ++k) {
    // The index is read as bits: 4 for maximum x, 2 for maximum y, 1 for maximum z. Corner 6 thus
    // has maximum x and y but minimum z. The index lists of both box methods depend on this.
    corners[k] = c0 + ex * static_cast<float>((k >> 2) & 1) + ey * static_cast<float>((k >> 1) & 1) +
                 ez * static_cast<float>(k & 1);
  }
}

}  // namespace

void kwDebugGeometryManager::addAABox(const kwDebugAABox& box, const kwDebugGeometryParams* params) {
  kwDebugPrimitive* p = take(Gfx::KW_GFX_DRAW_LINES, 24);
  if (p == nullptr) return;
  Math::kwVec3f corners[8];
  boxCorners(box, corners);
  const uint32_t color = pack(box._color);
  // Four edges at minimum z, four at maximum z, then the four joining them, whose indices differ
  // only in bit 0.
  for (int i : {0, 2, 2, 6, 6, 4, 4, 0, 1, 3, 3, 7, 7, 5, 5, 1, 0, 1, 2, 3, 4, 5, 6, 7}) p->add(corners[i], color);
  addPrimitive(p, params);
}

void kwDebugGeometryManager::addSolidAABox(const kwDebugAABox& box, const kwDebugGeometryParams* params) {
  kwDebugPrimitive* p = take(Gfx::KW_GFX_DRAW_TRIANGLES, 36);
  if (p == nullptr) return;
  Math::kwVec3f corners[8];
  boxCorners(box, corners);
  const uint32_t color = pack(box._color);
  // Two triangles per face in the order maximum z, minimum z, minimum x, maximum x, maximum y,
  // minimum y. In box space, with min below max, they wind counter-clockwise seen from outside; a
  // new order of indices must keep that.
  for (int i : {1, 5, 3, 7, 3, 5, 0, 2, 4, 6, 4, 2, 0, 1, 2, 3, 2, 1, 4, 6, 5, 7, 5, 6, 2, 3, 6, 7, 6, 3, 0, 4, 1, 5, 1, 4}) {
    p->add(corners[i], color);
  }
  addPrimitive(p, params);
}

void kwDebugGeometryManager::addFrustum(const kwDebugFrustum& frustum, const kwDebugGeometryParams* params) {
  kwDebugPrimitive* p = take(Gfx::KW_GFX_DRAW_LINES, 32);
  if (p == nullptr) return;
  Math::kwMatrix44f m;
  // View first, then projection; the inverse takes device coordinates back to the space the view
  // starts from.
  m.multiply(frustum._view, frustum._proj);
  Math::kwMatrix44f inverse;
  inverse.makeIdentity();
  inverse.invert(m);
  // Device depth runs from 0 at the near plane to 1 at the far plane. Corners 0 to 3 go round the
  // near plane, and adding 4 gives the matching far corner.
  const Math::kwVec3f device[8] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0},
                                   {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
  Math::kwVec3f corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = point(inverse, device[i]);
  Math::kwVec3f apex;
  // A non-zero entry here makes w depend on depth, as in a perspective projection, so the side
  // lines meet at the eye, the translation of the inverted view. Otherwise there is no such point
  // and the centre of the near plane is used.
  if (std::fabs(frustum._proj.m[2][3]) > kTolerance) {
    Math::kwMatrix44f eye;
    eye.makeIdentity();
    eye.invert(frustum._view);
    apex = eye.getTranslationVector();
  } else {
    apex = point(inverse, Math::kwVec3f(0.0f, 0.0f, 0.0f));
  }
  const uint32_t full = pack(frustum._color);
  // Half brightness sets the lines from the apex to the near corners apart from the volume itself;
  // alpha is kept. These 4 lines and the 12 edges make the 32 vertices.
  const uint32_t half = pack(Math::kwVec4f(frustum._color.x * 0.5f, frustum._color.y * 0.5f, frustum._color.z * 0.5f,
                                           frustum._color.w));
  for (int i = 0; i < 4; ++i) {
    p->add(apex, half);
    p->add(corners[i], half);
  }
  for (int i : {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7}) p->add(corners[i], full);
  addPrimitive(p, params);
}

void kwDebugGeometryManager::addStar(const kwDebugStar& star, const kwDebugGeometryParams* params) {
  kwDebugPrimitive* p = take(Gfx::KW_GFX_DRAW_LINES, 6);
  if (p == nullptr) return;
  const uint32_t color = pack(star._color);
  const Math::kwVec3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Math::kwVec3f& axis : axes) {
    p->add(star._center + axis * star._radius, color);
    p->add(star._center - axis * star._radius, color);
  }
  addPrimitive(p, params);
}

void kwDebugGeometryManager::addOrientation(const kwDebugOrientation& o, const kwDebugGeometryParams* params) {
  kwDebugPrimitive* p = take(Gfx::KW_GFX_DRAW_LINES, 6);
  if (p == nullptr) return;
  const Math::kwVec4f colors[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (int k = 0; k < 3; ++k) {
    // Rows of the transform are its axes: row 0 is drawn red, row 1 green, row 2 blue. They are
    // not normalised, so scale shows in the line length, and the origin is _v0, not the
    // transform's translation.
    const Math::kwVec4f row = o._transform.getRow(k);
    p->add(o._v0, pack(colors[k]));
    p->add(o._v0 + Math::kwVec3f(row.x, row.y, row.z) * o._length, pack(colors[k]));
  }
  addPrimitive(p, params);
}

// ---- Life cycle ----

void kwDebugGeometryManager::activate(kwRenderer* renderer, kwRenderContext* context) {
  // A second call returns here; running on would append the shader attributes and add the models
  // to the context again.
  if (_active) return;
  _renderer = renderer;
  Attrs::kwDepthStateAttr* depth[2] = {kwRenderMakeObject<Attrs::kwDepthStateAttr>(), kwRenderMakeObject<Attrs::kwDepthStateAttr>()};
  if (depth[0] != nullptr) depth[0]->_enabled = false;
  if (depth[1] != nullptr) depth[1]->_enabled = true;
  Gfx::kwBaseVisualContext* vc = Gfx::kwBaseVisualContext::getCurrent();
  // Without a current context that supports shaders the list stays as it is, and the models are
  // built with whatever it holds.
  if (vc != nullptr && vc->hasProgrammableSupport() && _shader != nullptr) {
    auto* vertex = kwRenderMakeObject<Attrs::kwVertexShaderAttr>();
    auto* pixel = kwRenderMakeObject<Attrs::kwPixelShaderAttr>();
    auto* vertexBind = kwRenderMakeObject<Attrs::kwVertexShaderBindAttr>();
    auto* pixelBind = kwRenderMakeObject<Attrs::kwPixelShaderBindAttr>();
    if (vertex != nullptr && pixel != nullptr && vertexBind != nullptr && pixelBind != nullptr) {
      vertex->_glslTextDefinition = Core::kwStringRef(kVertexShader);
      // The one uniform: the model-view-projection matrix.
      auto* constants = kwRenderMakeObject<Gfx::kwGfxShaderConstantList>();
      auto* mvp = kwRenderMakeObject<Gfx::kwGfxShaderConstant>();
      if (constants != nullptr && mvp != nullptr) {
        mvp->setName("kw_matrix_mvp");
        mvp->_parameterName = Core::kwStringRef("kw_matrix_mvp");
        constants->append(mvp);
        // The call needs the old pointer still in the field: with the assignment first, both
        // arguments would be the same object.
        Core::kwObjectReplaceRef(vertex->_stateList, constants);
        vertex->_stateList = constants;
      }
      // Gives up the references from creation. It runs whether or not the constants were linked,
      // so a partly failed setup releases what it did make.
      Core::kwObjectRelease(mvp);
      Core::kwObjectRelease(constants);
      pixel->_glslTextDefinition = Core::kwStringRef(kPixelShader);
      Core::kwObjectReplaceRef(vertexBind->_vertexShader, vertex);
      vertexBind->_vertexShader = vertex;
      Core::kwObjectReplaceRef(pixelBind->_pixelShader, pixel);
      pixelBind->_pixelShader = pixel;
      _shader->append(vertexBind);
      _shader->append(pixelBind);
    }
    Core::kwObjectRelease(vertex);
    Core::kwObjectRelease(pixel);
    Core::kwObjectRelease(vertexBind);
    Core::kwObjectRelease(pixelBind);
  }
  if (_pgbTris != nullptr) _pgbTris->configure(Gfx::KW_GFX_DRAW_TRIANGLES, 17, 8);
  if (_pgbLines != nullptr) _pgbLines->configure(Gfx::KW_GFX_DRAW_LINES, 17, 8);
  for (int i = 0; i < 2; ++i) {
    if (_primLists[i] != nullptr) _primLists[i]->setCapacity(128, _primLists[i]->getElementSize());
    auto* set = kwRenderMakeObject<Sg::kwAttrSet>();
    if (set == nullptr || _model[i] == nullptr) {
      Core::kwObjectRelease(set);
      continue;
    }
    if (depth[i] != nullptr) set->_attributes->append(depth[i]);
    // Both models share the same shader attributes and differ only in the depth state and the
    // geometry.
    for (int s = 0; _shader != nullptr && s < _shader->getCount(); ++s) set->_attributes->append(_shader->getAt(s));
    if (_geometry[i] != nullptr) set->appendChild(_geometry[i]);
    _model[i]->setNode(set);
    _model[i]->_class = Core::kwStringRef("debug");
    _model[i]->_flags = 1;
    set->release();
    // _context is remembered only when a model was really added, so userRelease does not try to
    // remove models from a context that never got them.
    if (context != nullptr && renderer != nullptr && renderer->_active) {
      context->addModel(_model[i]);
      _context = context;
    }
  }
  Core::kwObjectRelease(depth[0]);
  Core::kwObjectRelease(depth[1]);
  if (_runtimeAllocationPool == nullptr) _runtimeAllocationPool = Core::kwGetMemoryPool(Core::kwPoolIdGeometry);
  _primPool = kwRenderMakeObject<kwDebugPrimitivePool>(getMemoryPool());
  if (_primPool != nullptr) _primPool->setCapacity(static_cast<int>(_initialPrimitivePoolSize), _runtimeAllocationPool);
  _active = true;
}

void kwDebugGeometryManager::update() {
  for (int a = 0; a < 2; ++a) {
    Sg::kwGeometry* geometry = _geometry[a];
    kwDebugPrimitiveList* list = _primLists[a];
    // Last update's attributes go before the empty-list test; otherwise shapes that have expired
    // would stay on screen.
    if (geometry != nullptr) geometry->_attributes->removeAll();
    if (list == nullptr || list->getCount() == 0) continue;
    int triangles = 0;
    int lines = 0;
    for (int i = 0; i < list->getCount(); ++i) {
      kwDebugPrimitive* p = list->getAt(i);
      // Ages each primitive exactly once per update, and before drawing. The same pass sums the
      // vertices by type, because beginGeometry needs the totals in advance.
      --p->_framesRemaining;
      (p->_primType == Gfx::KW_GFX_DRAW_TRIANGLES ? triangles : lines) += p->_positions.getCount();
    }
    Attrs::kwGeometryAttr* triangleAttr = nullptr;
    Attrs::kwGeometryAttr* lineAttr = nullptr;
    Sg::kwProcGeometryHelper triangleHelper;
    Sg::kwProcGeometryHelper lineHelper;
    bool ready = true;
    if (triangles > 0) ready = _pgbTris != nullptr && _pgbTris->beginGeometry(triangles, &triangleAttr, &triangleHelper) == 0;
    if (ready && lines > 0) {
      ready = _pgbLines != nullptr && _pgbLines->beginGeometry(lines, &lineAttr, &lineHelper) == 0;
      // The triangle geometry has already been begun, so it must be ended even though nothing will
      // be written to it. Drawing is skipped this time, but ageing and expiry go on.
      if (!ready && triangleAttr != nullptr) _pgbTris->endGeometry(triangleAttr, &triangleHelper);
    }
    if (ready) {
      if (geometry != nullptr) {
        if (triangleAttr != nullptr) geometry->_attributes->append(triangleAttr);
        if (lineAttr != nullptr) geometry->_attributes->append(lineAttr);
      }
      if (triangleAttr != nullptr) triangleHelper.begin();
      if (lineAttr != nullptr) lineHelper.begin();
      for (int i = 0; i < list->getCount(); ++i) {
        kwDebugPrimitive* p = list->getAt(i);
        const bool isTriangles = p->_primType == Gfx::KW_GFX_DRAW_TRIANGLES;
        Sg::kwProcGeometryHelper& helper = isTriangles ? triangleHelper : lineHelper;
        // A type with no vertices at all was never begun. This passes over empty primitives, such
        // as a sphere with zero segments.
        if ((isTriangles ? triangleAttr : lineAttr) == nullptr) continue;
        helper.restartStrip();
        for (int v = 0; v < p->_positions.getCount(); ++v) {
          Sg::kwProcGeometryVertex vertex;
          const Math::kwVec3f& at = p->_positions[v];
          vertex._position[0] = at.x;
          vertex._position[1] = at.y;
          vertex._position[2] = at.z;
          vertex._position[3] = 1.0f;
          vertex._color = p->_colors[v];
          helper.addVertex(vertex);
        }
        helper.endPrimitive();
      }
      if (triangleAttr != nullptr) {
        triangleHelper.end();
        _pgbTris->endGeometry(triangleAttr, &triangleHelper);
      }
      if (lineAttr != nullptr) {
        lineHelper.end();
        _pgbLines->endGeometry(lineAttr, &lineHelper);
      }
    }
    // Expiry: the last element takes the place of each one removed.
    for (int i = list->getCount() - 1; i >= 0; --i) {
      kwDebugPrimitive* p = list->getAt(i);
      // A count of 3 becomes 2, 1 and 0 over three updates, so the shape is drawn three times; 1
      // and 0 both give one.
      if (p->_framesRemaining >= 1) continue;
      // Has to come before drop, which clears the count being subtracted.
      _vertexCount -= p->_positions.getCount();
      const int last = list->getCount() - 1;
      // Keeps the primitive alive between leaving the list and being returned to the pool by drop.
      Core::kwObjectAddRefNonNull(p);
      if (i != last) {
        kwDebugPrimitive* moved = list->getAt(last);
        Core::kwObjectAddRefNonNull(moved);
        // The last element goes first so that index i stays valid. Walking backwards, the moved
        // element was already examined: removing B from A B C D leaves A D C, and the loop goes on
        // with A.
        list->remove(last);
        list->remove(i);
        list->insert(i, moved);
        Core::kwObjectReleaseNonNull(moved);
      } else {
        list->remove(i);
      }
      drop(p);
      Core::kwObjectReleaseNonNull(p);
    }
  }
}

// Models leave the context before their geometry is emptied. Primitives are taken from the end of
// each list and held by an extra reference until drop has passed them to the pool.
void kwDebugGeometryManager::userRelease() {
  for (int i = 0; i < 2; ++i) {
    if (_context != nullptr && _model[i] != nullptr) _context->removeModel(_model[i]);
    if (_geometry[i] != nullptr) _geometry[i]->_attributes->removeAll();
    if (_primLists[i] != nullptr) {
      while (_primLists[i]->getCount() > 0) {
        kwDebugPrimitive* p = _primLists[i]->getAt(_primLists[i]->getCount() - 1);
        Core::kwObjectAddRefNonNull(p);
        _primLists[i]->remove(_primLists[i]->getCount() - 1);
        drop(p);
        Core::kwObjectReleaseNonNull(p);
      }
    }
  }
  // The dropped primitives leave the budget (else later shapes would be
  // refused against vertices no longer queued).
  _vertexCount = 0;
  _context = nullptr;
  Core::kwObject::userRelease();
}

}  // namespace Render
