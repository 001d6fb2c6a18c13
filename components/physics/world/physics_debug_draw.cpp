/*
 * Passes Bullet's lines on as render debug lines after four tests, the cheapest first: budget,
 * colour, distance, view. beginFrame belongs before the lines of a frame, as it adapts the
 * distance from the previous frame's count, then clears that count and gives the camera to
 * setView. A line counts once it is handed to queueLine, even when no render context is there to
 * take it.
 */
#include "components/physics/world/physics_debug_draw.h"

#include <algorithm>

#include "components/physics/world/physics_interop.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/debug/debug_records.h"

// Until a camera "main" is seen, nothing is culled by view: a zero
// view-projection puts every corner on all six clip planes at once.
PhysicsDebugDraw::PhysicsDebugDraw() {
  for (auto& row : _viewProjection.m) {
    for (float& element : row) element = 0.0f;
  }
}

PhysicsDebugDraw::~PhysicsDebugDraw() = default;

void PhysicsDebugDraw::beginFrame() {
  // Has to read the count before it is reset. From 1000 units a full frame gives 975, and a frame
  // under budget after it about 999.4.
  if (_linesDrawn >= kLineBudget) {
    _drawDistance = std::max(1.0f, _drawDistance * 0.975f);
  } else {
    _drawDistance = std::min(1000000.0f, _drawDistance * 1.025f);
  }
  _linesDrawn = 0;
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  Render::kwRenderCamera* camera = context != nullptr ? context->getCamera("main") : nullptr;
  if (camera == nullptr) return;
  Math::kwMatrix44f viewProjection;
  viewProjection.multiply(camera->_viewMatrix, camera->_projectionMatrix);
  setView(camera->_pos, viewProjection);
}

void PhysicsDebugDraw::setView(const Math::kwVec3f& eye, const Math::kwMatrix44f& viewProjection) {
  _eye = eye;
  _viewProjection = viewProjection;
}

void PhysicsDebugDraw::drawLine(const btVector3& from, const btVector3& to, const btVector3& color) {
  if (_linesDrawn >= kLineBudget) return;
  // Bullet's colour of objects whose simulation is disabled.
  if (color.x() == 1.0f && color.y() == 1.0f && color.z() == 0.0f && color.w() == 0.0f) return;
  const Math::kwVec3f a = PhysicsInteropt::toEngineVector(from);
  const Math::kwVec3f b = PhysicsInteropt::toEngineVector(to);
  const float mx = (a.x + b.x) * 0.5f - _eye.x;
  const float my = (a.y + b.y) * 0.5f - _eye.y;
  const float mz = (a.z + b.z) * 0.5f - _eye.z;
  // Measured from the eye to the line's midpoint, and compared as squares to save the root.
  if (mx * mx + my * my + mz * mz > _drawDistance * _drawDistance) return;
  const Math::kwVec3f lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
  const Math::kwVec3f hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
  if (!isBoxInView(_viewProjection, lo, hi)) return;
  Render::kwDebugLine line;
  line._v0 = a;
  line._v1 = b;
  line._color0 = Math::kwVec4f(color.x(), color.y(), color.z(), color.w());
  line._color1 = line._color0;
  queueLine(line);
  ++_linesDrawn;
}

void PhysicsDebugDraw::queueLine(const Render::kwDebugLine& line) {
  if (Render::kwRenderContext* context = Render::kwRenderContext::findInstance()) {
    if (Render::kwDebugGeometryManager* debug = context->getDebugGeometryManager()) debug->addLine(line);
  }
}

bool isBoxInView(const Math::kwMatrix44f& vp, const Math::kwVec3f& min, const Math::kwVec3f& max) {
  // Outside when all eight corners are beyond the same clip plane.
  unsigned outsideAll = 0x3F;
  // The bits of i choose the corner: 5 is binary 101, so max.x, min.y, max.z.
  for (int i = 0; i < 8; ++i) {
    const float x = (i & 1) ? max.x : min.x;
    const float y = (i & 2) ? max.y : min.y;
    const float z = (i & 4) ? max.z : min.z;
    float clip[4];
    for (int c = 0; c < 4; ++c) clip[c] = x * vp.m[0][c] + y * vp.m[1][c] + z * vp.m[2][c] + vp.m[3][c];
    const float w = clip[3];
    unsigned outside = 0;
    // The comparisons are strict, so a corner on a plane is not outside; with an all-zero matrix
    // no bit is ever set and the box passes.
    if (clip[0] < -w) outside |= 1;
    if (clip[0] > w) outside |= 2;
    if (clip[1] < -w) outside |= 4;
    if (clip[1] > w) outside |= 8;
    if (clip[2] < -w) outside |= 16;
    if (clip[2] > w) outside |= 32;
    // A bit survives only if all eight corners set it. Corners out to the left (1) and others out
    // to the right (2) leave 0, so a box spanning the view is kept.
    outsideAll &= outside;
  }
  return outsideAll == 0;
}
