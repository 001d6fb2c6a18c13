/*
 * Moves two points, each in the space of its own bolt, and draws a flat, possibly tapered ribbon
 * between them. activate takes two spawn locations from the manager, setBolts stores a bolt in
 * each, initInstance gives an instance its points and velocities, and updateInstance steps them
 * and adds two quads to the geometry helper. The points are kept relative to the bolts and pass
 * through the bolts' matrices at drawing time, so the ribbon follows moving bolts. sortsBefore
 * puts lines of one material side by side, and useSamePgh then tells which neighbours may share
 * geometry.
 */
#include <cmath>

#include "effects/vfx/vfx_counted_fields.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_primitive_geometry.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "math/aa_box.h"
#include "math/quaternion.h"
#include "render/debug/debug_records.h"

// The line family's shared operations (activation with the two spawn
// locations, bolts, sorting, material, bounds) and the line's own instance
// life: its two points' birth and motion, and the ribbon drawn between
// them.

namespace Vfx {

namespace {

using Counted::hold;
using Counted::takeOut;

// Gives null both for a primitive without data and for data of another class, so callers need a
// single test before they read line fields.
const kwVfxLineData* lineData(const kwVfxPrimitive* primitive) {
  const kwVfxPrimitiveData* data = primitive->_source;
  return data != nullptr && data->isOfType(kwVfxLineData::getClassMetaSafe()) ? static_cast<const kwVfxLineData*>(data)
                                                                              : nullptr;
}

// Missing data reads as every flag off. With _lineFlags at 0x22, bits 1 and 5 are set, so
// kStartAccelerationAbsolute and kIsBillboard hold and the others do not.
bool lineFlag(const kwVfxLineData* data, unsigned bit) { return data != nullptr && ((data->_lineFlags >> bit) & 1u) != 0; }

// Bit positions for lineFlag to shift by, not masks. They have to agree with the layout of the
// data's _lineFlags, in which bit 2 has no name in this list.
constexpr unsigned kStartVelocityAbsolute = 0;
constexpr unsigned kStartAccelerationAbsolute = 1;
constexpr unsigned kEndVelocityAbsolute = 3;
constexpr unsigned kEndAccelerationAbsolute = 4;
constexpr unsigned kIsBillboard = 5;
constexpr unsigned kUseUniqueGeometry = 6;
constexpr unsigned kSpawnByDistance = 7;

// The orthogonal inverse of m, or the identity when there is none.
Math::kwMatrix44f orthogonalInverse(const Math::kwMatrix44f& m) {
  Math::kwMatrix44f inverse;
  inverse.makeIdentity();
  inverse.invertOrthogonal(m);
  return inverse;
}

Math::kwVec3f directionThrough(const Math::kwMatrix44f& m, const Math::kwVec3f& v) {
  Math::kwVec3f out;
  m.transformVector(v, out);
  return out;
}

// The key the material sorts by, and whether two materials are one
// (their records after redirects, or both empty).
unsigned long long materialKey(const Core::kwHandle& handle) {
  Core::kwHandle copy(handle);
  return copy.getKey();
}

}  // namespace

// ---- Shared by the family ----

bool kwVfxSameMaterial(const Core::kwHandle& a, const Core::kwHandle& b) {
  // The records behind the handles are compared, not the handles, so two separate handles that
  // lead to one record count as the same material.
  Core::kwHandle first(a);
  Core::kwHandle second(b);
  return first.getInternalData() == second.getInternalData();
}

unsigned long long kwVfxMaterialKey(const Core::kwHandle& handle) { return materialKey(handle); }

// Null means either no spawn location (before activate or after deactivate) or a location that has
// no bolt yet. A bolt that is not null therefore also proves that its location exists.
kwVfxBolt* kwVfxLine::startBolt() const { return _startSpawnLocation != nullptr ? _startSpawnLocation->_bolt : nullptr; }
kwVfxBolt* kwVfxLine::endBolt() const { return _endSpawnLocation != nullptr ? _endSpawnLocation->_bolt : nullptr; }

// Orders by material key, highest first (90 comes before 40), then puts lines with unique geometry
// ahead of the others of that material, and lastly compares addresses. The address step keeps two
// different lines of equal rank from tying, which gives the manager's binary search one definite
// place for each. The material and the unique flag must not change while the line is in a sorted
// list.
bool kwVfxLine::sortsBefore(const kwVfxPrimitive* other) const {
  const kwVfxLineData* mine = lineData(this);
  const kwVfxLineData* theirs = other != nullptr ? lineData(other) : nullptr;
  if (mine == nullptr || theirs == nullptr) return this < other;
  if (!kwVfxSameMaterial(mine->_material, theirs->_material)) {
    return materialKey(mine->_material) > materialKey(theirs->_material);
  }
  const bool myUnique = lineFlag(mine, kUseUniqueGeometry);
  const bool theirUnique = lineFlag(theirs, kUseUniqueGeometry);
  if (myUnique != theirUnique) return myUnique;
  return this < other;
}

// Meant for neighbours in sortsBefore order. If U is a line with unique geometry and A and B are
// plain lines of the same material, the order is U, A, B: A may not share with U, but B may share
// with A. Data missing on either side also refuses.
bool kwVfxLine::useSamePgh(const kwVfxPrimitive* previous) const {
  const kwVfxLineData* mine = lineData(this);
  const kwVfxLineData* theirs = previous != nullptr ? lineData(previous) : nullptr;
  if (mine == nullptr || theirs == nullptr) return false;
  return kwVfxSameMaterial(mine->_material, theirs->_material) && !lineFlag(mine, kUseUniqueGeometry) &&
         !lineFlag(theirs, kUseUniqueGeometry);
}

// Returns 0 on success. A failure of the base class is passed on unchanged. If the second location
// cannot be made, the first stays in its field; the manager's createPrimitive then releases the
// primitive, and deactivate hands that location back.
int kwVfxLine::activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data) {
  const int result = kwVfxPrimitive::activate(manager, info, data);
  if (data == nullptr || !data->isOfType(kwVfxLineData::getClassMetaSafe()) || result != 0) return result;
  auto* line = static_cast<kwVfxLineData*>(data);
  // Both points need their spawn locations: data without either cannot
  // play (the manager reports it once and releases the primitive).
  if (line->_startSpawnLocation == nullptr || line->_endSpawnLocation == nullptr) return 1;
  kwVfxSpawnLocation* start = manager->createSpawnLocation(line->_startSpawnLocation);
  if (start == nullptr) return 1;
  hold(_startSpawnLocation, start);
  kwVfxSpawnLocation* end = manager->createSpawnLocation(line->_endSpawnLocation);
  if (end == nullptr) return 1;
  hold(_endSpawnLocation, end);
  return 0;
}

void kwVfxLine::deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info) {
  // Empty fields are skipped, so this also works for a line whose activate stopped halfway. The
  // locations go back before the base class is deactivated.
  for (kwVfxSpawnLocation** field : {&_startSpawnLocation, &_endSpawnLocation}) {
    if (kwVfxSpawnLocation* location = takeOut(*field)) {
      if (manager != nullptr) manager->releaseSpawnLocation(location);
    }
  }
  kwVfxPrimitive::deactivate(manager, info);
}

// The bolts live in the spawn locations, so this has to follow a successful activate; earlier
// there is nowhere to keep them and the call has no effect.
void kwVfxLine::setBolts(kwVfxBolt* bolt1, kwVfxBolt* bolt2) {
  if (_startSpawnLocation != nullptr) _startSpawnLocation->_bolt = bolt1;
  if (_endSpawnLocation != nullptr) _endSpawnLocation->_bolt = bolt2;
}

// Only the start bolt decides this. updateInstance and extendPghBounds test both bolts for
// themselves.
bool kwVfxLine::isCulled() const {
  const kwVfxBolt* bolt = startBolt();
  return bolt != nullptr && bolt->_isCulled;
}

Core::kwHandle kwVfxLine::getMaterial() {
  const kwVfxLineData* data = lineData(this);
  return data != nullptr ? data->_material : Core::kwHandle();
}

void kwVfxLine::extendBounds(Math::kwAABox* bounds, kwVfxPrimitiveInstance* instance) {
  if (bounds == nullptr || instance == nullptr) return;
  // The cast is unchecked: the instance must be one of the line's own.
  auto* line = static_cast<kwVfxLineInstance*>(instance);
  bounds->extendBy(line->_startPosition);
  bounds->extendBy(line->_endPosition);
}

void kwVfxLine::extendPghBounds(Sg::kwProcGeometryHelper* helper) {
  const kwVfxBolt* start = startBolt();
  const kwVfxBolt* end = endBolt();
  // Both ends count or neither does: one missing or culled bolt leaves the bounds as they were, in
  // step with updateInstance, which draws nothing in that case.
  if (helper == nullptr || start == nullptr || end == nullptr || start->_isCulled || end->_isCulled) return;
  for (const kwVfxBolt* bolt : {start, end}) {
    const float point[4] = {bolt->_matrix.m[3][0], bolt->_matrix.m[3][1], bolt->_matrix.m[3][2], bolt->_matrix.m[3][3]};
    helper->extendBounds(point);
  }
}

// With kSpawnByDistance the rate is scaled by the start bolt's speed: a velocity of (3, 0, 4)
// gives 5 and a resting bolt gives 0. Otherwise the factor is a neutral 1.
float kwVfxLine::getSpawnRateScale() const {
  const kwVfxLineData* data = lineData(this);
  const kwVfxBolt* bolt = startBolt();
  if (!lineFlag(data, kSpawnByDistance) || bolt == nullptr) return 1.0f;
  return kwVfxLength(bolt->_velocity);
}

void kwVfxLine::drawDebugGeometry(kwVfxManager* manager) const {
  const kwVfxBolt* start = startBolt();
  const kwVfxBolt* end = endBolt();
  if (start != nullptr) {
    // A copy is passed on, so the debug drawing cannot alter the bolt's own matrix. The location
    // needs no test, because the bolt was read through it.
    Math::kwMatrix44f at = start->_matrix;
    _startSpawnLocation->drawDebugGeometry(manager, at);
  }
  if (end != nullptr) {
    Math::kwMatrix44f at = end->_matrix;
    _endSpawnLocation->drawDebugGeometry(manager, at);
  }
}

// ---- The line's instances ----

void kwVfxLine::initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction) {
  kwVfxPrimitive::initInstance(manager, t, instance, fraction);
  auto* line = static_cast<kwVfxLineInstance*>(instance);
  const kwVfxLineData* data = lineData(this);
  // Both matrices start as the identity, so a missing location leaves its point at the origin of
  // the bolt's space.
  Math::kwMatrix44f m1;
  m1.makeIdentity();
  Math::kwMatrix44f m2;
  m2.makeIdentity();
  Math::kwVec3f scratch(0.0f, 0.0f, 0.0f);
  if (_startSpawnLocation != nullptr) _startSpawnLocation->getSpawnTransform(manager, instance->_rng, t, m1, scratch);
  // Cleared again so that what the start location wrote does not carry over into the end
  // location's call.
  scratch = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  if (_endSpawnLocation != nullptr) _endSpawnLocation->getSpawnTransform(manager, instance->_rng, t, m2, scratch);
  line->_startPosition = m1.getTranslationVector();
  line->_endPosition = m2.getTranslationVector();
  if (data == nullptr) {
    line->_startVelocity = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    line->_endVelocity = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    return;
  }
  // Both velocities draw from the instance's own generator after the two locations have used it.
  // Changing the order of these calls can change the values each of them gets.
  line->_startVelocity = kwVfxDrawRanged(data->_startVelocity, instance->_rng);
  line->_endVelocity = kwVfxDrawRanged(data->_endVelocity, instance->_rng);
  if (lineFlag(data, kStartVelocityAbsolute)) {
    line->_startVelocity = directionThrough(orthogonalInverse(m1), line->_startVelocity);
  }
  if (lineFlag(data, kEndVelocityAbsolute)) {
    line->_endVelocity = directionThrough(orthogonalInverse(m2), line->_endVelocity);
  }
}

// Builds a frame whose Y axis runs along d and whose origin is s. Rows 0 to 2 hold the axes and
// row 3 the origin, the layout kwVfxFramePoint expects. d must be of unit length, because it is
// used as an axis without being normalised.
Math::kwMatrix44f kwVfxSegmentFrame(const kwVfxManager* manager, const Math::kwVec3f& s, const Math::kwVec3f& d,
                                    bool billboard) {
  Math::kwMatrix44f frame;
  frame.makeIdentity();
  if (billboard) {
    const Math::kwVec3f& v = manager->_viewDirection;
    // X is made perpendicular to both the line and the view direction, which turns the ribbon's
    // flat side to the viewer. When the line runs along the view direction the cross product
    // shrinks towards zero and cannot be normalised, so any direction orthogonal to the view
    // stands in.
    const Math::kwVec3f x = std::fabs(std::fabs(d.dot(v)) - 1.0f) > kVfxNearZero ? kwVfxNormalised(kwVfxCrossed(d, v))
                                                                                 : kwVfxOrthogonal(v);
    const Math::kwVec3f z = kwVfxCrossed(x, d);
    frame.setRow(0, Math::kwVec4f(x.x, x.y, x.z, 0.0f));
    frame.setRow(1, Math::kwVec4f(d.x, d.y, d.z, 0.0f));
    frame.setRow(2, Math::kwVec4f(z.x, z.y, z.z, 0.0f));
  } else {
    Math::kwQuaternionf q;
    q.setRotation(Math::kwVec3f(0.0f, 1.0f, 0.0f), d);
    frame.setQuaternion(q);
  }
  frame.setRow(3, Math::kwVec4f(s.x, s.y, s.z, 1.0f));
  return frame;
}

Math::kwVec3f kwVfxFramePoint(const Math::kwMatrix44f& frame, float x, float y, float z) {
  return Math::kwVec3f(x * frame.m[0][0] + y * frame.m[1][0] + z * frame.m[2][0] + frame.m[3][0],
                       x * frame.m[0][1] + y * frame.m[1][1] + z * frame.m[2][1] + frame.m[3][1],
                       x * frame.m[0][2] + y * frame.m[1][2] + z * frame.m[2][2] + frame.m[3][2]);
}

void kwVfxLine::updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                               kwVfxPrimitiveInstance* instance) {
  kwVfxPrimitive::updateInstance(manager, helper, instance);
  const kwVfxLineData* data = lineData(this);
  const kwVfxBolt* b1 = startBolt();
  const kwVfxBolt* b2 = endBolt();
  // This return comes before the motion, so while either bolt is culled the points stand still.
  // The visibility test further down comes after the motion, so a line that is merely out of view
  // keeps moving.
  if (helper == nullptr || data == nullptr || b1 == nullptr || b2 == nullptr || b1->_isCulled || b2->_isCulled) return;
  auto* line = static_cast<kwVfxLineInstance*>(instance);
  Utils::kwRandomState& random = instance->_rng;
  const float t = kwVfxLifeFraction(instance);
  const float dt = manager->_timeInfo->_delta;

  const float alpha = kwVfxEvaluate(data->_alpha, t, random);
  // The bolts' matrices are copied once, so the accelerations and both points of this step use the
  // same placement.
  const Math::kwMatrix44f m1 = b1->_matrix;
  const Math::kwMatrix44f m2 = b2->_matrix;
  Math::kwVec3f a1;
  a1.x = kwVfxEvaluate(data->_startAccelerationX, t, random);
  a1.y = kwVfxEvaluate(data->_startAccelerationY, t, random);
  a1.z = kwVfxEvaluate(data->_startAccelerationZ, t, random);
  Math::kwVec3f a2;
  a2.x = kwVfxEvaluate(data->_endAccelerationX, t, random);
  a2.y = kwVfxEvaluate(data->_endAccelerationY, t, random);
  a2.z = kwVfxEvaluate(data->_endAccelerationZ, t, random);
  if (lineFlag(data, kStartAccelerationAbsolute)) a1 = directionThrough(orthogonalInverse(m1), a1);
  if (lineFlag(data, kEndAccelerationAbsolute)) a2 = directionThrough(orthogonalInverse(m2), a2);
  // Velocity is stepped first, then drag, and only then position, so the position moves with the
  // new velocity. With a drag of 2 and a dt of 0.1 the velocity is multiplied by 0.8.
  line->_startVelocity = kwVfxAdd(line->_startVelocity, kwVfxScale(a1, dt));
  line->_endVelocity = kwVfxAdd(line->_endVelocity, kwVfxScale(a2, dt));
  // The drag factor is not clamped: a drag past 1 / dt turns the velocity
  // round.
  const float startDrag = kwVfxDrawRanged(data->_startDrag, random);
  line->_startVelocity = kwVfxScale(line->_startVelocity, 1.0f - startDrag * dt);
  const float endDrag = kwVfxDrawRanged(data->_endDrag, random);
  line->_endVelocity = kwVfxScale(line->_endVelocity, 1.0f - endDrag * dt);
  line->_startPosition = kwVfxAdd(line->_startPosition, kwVfxScale(line->_startVelocity, dt));
  line->_endPosition = kwVfxAdd(line->_endPosition, kwVfxScale(line->_endVelocity, dt));

  const Math::kwVec3f s = kwVfxPointThrough(m1, line->_startPosition);
  const Math::kwVec3f e = kwVfxPointThrough(m2, line->_endPosition);
  // A point that is not finite (damaged data) is not drawn this frame.
  if (!kwVfxFinite(s) || !kwVfxFinite(e)) return;
  const Math::kwVec3f se = kwVfxSub(e, s);
  const float length = kwVfxLength(se);
  const float hs = kwVfxEvaluate(data->_startWidth, t, random) * 0.5f;
  const float he = kwVfxEvaluate(data->_endWidth, t, random) * 0.5f;
  const float o1 = kwVfxEvaluate(data->_startOffset, t, random);
  const float o2 = kwVfxEvaluate(data->_endOffset, t, random);

  // With offsets 0 and 1 the centre is the middle of the segment, and half the length plus the
  // larger half width reaches past every corner.
  const Math::kwVec3f centre = kwVfxAdd(s, kwVfxScale(se, (o1 + o2) * 0.5f));
  const float radius = length * 0.5f + (hs > he ? hs : he);
  if (!manager->isVisible(centre, radius)) return;
  // Offsets are fractions of the segment, turned into distances along the frame's Y axis. With a
  // length of 10 and offsets 0.2 and 0.8 the ribbon runs from 2 to 8 and its middle lies at 5.
  const float from = o1 * length;
  const float to = o2 * length;
  // Cases that would leave nothing to see end here. The length test also has to precede the
  // division by length below. One width may be zero, which draws a ribbon that narrows to a point.
  if (!data->isVisible() || kwVfxNearlyZero(alpha) || kwVfxNearlyZero(length) || kwVfxNearlyZero(from - to) ||
      (kwVfxNearlyZero(hs) && kwVfxNearlyZero(he)) || !std::isfinite(hs) || !std::isfinite(he)) {
    return;
  }
  const float theta = kwVfxEvaluate(data->_orientationAngle, t, random) * kVfxRadians;
  const float c = std::cos(theta);
  const float sn = std::sin(theta);

  const Math::kwVec3f d = kwVfxScale(se, 1.0f / length);
  const Math::kwMatrix44f frame = kwVfxSegmentFrame(manager, s, d, lineFlag(data, kIsBillboard));
  // Points 0 and 2 are the two corners at the end, 1 and 3 those at the start, and 4 is the
  // middle. The angle turns the width about the line: at 0 it lies along the frame's X axis, at a
  // quarter turn along Z.
  const Math::kwVec3f p[5] = {kwVfxFramePoint(frame, -he * c, to, -he * sn), kwVfxFramePoint(frame, -hs * c, from, -hs * sn),
                              kwVfxFramePoint(frame, he * c, to, he * sn), kwVfxFramePoint(frame, hs * c, from, hs * sn),
                              kwVfxFramePoint(frame, 0.0f, from + (to - from) * 0.5f, 0.0f)};
  for (const Math::kwVec3f& point : p) {
    if (!kwVfxFinite(point)) return;
  }

  Math::kwVec2f main[4];
  Math::kwVec2f mask[4];
  kwVfxTextureCorners(data->_animatedFrame, instance->_animatedFrame, random, main);
  kwVfxTextureCorners(data->_animatedFrameMask, instance->_animatedFrameMask, random, mask);
  // Corners 0 and 3 lie diagonally opposite, so their average is the texture coordinate for the
  // middle point.
  const Math::kwVec2f mainMiddle = (main[0] + main[3]) * 0.5f;
  const Math::kwVec2f maskMiddle = (mask[0] + mask[3]) * 0.5f;
  const Math::kwVec4f rgb = kwVfxEvaluateColorRgb(data->_red, data->_green, data->_blue, t, random, alpha);
  const uint32_t colour = kwVfxPackColour(rgb);

  // a, b, m and z are indices into p, with m the middle point; ca, cb and cz pick the matching
  // texture corners. Each quad restarts the strip so that it does not join the one before.
  auto quad = [&](int a, int b, int m, int z, int ca, int cb, int cz) {
    const float positions[4][4] = {{p[a].x, p[a].y, p[a].z, 1.0f},
                                   {p[b].x, p[b].y, p[b].z, 1.0f},
                                   {p[m].x, p[m].y, p[m].z, 1.0f},
                                   {p[z].x, p[z].y, p[z].z, 1.0f}};
    const float uvs[4][2] = {{main[ca].x, main[ca].y}, {main[cb].x, main[cb].y}, {mainMiddle.x, mainMiddle.y},
                             {main[cz].x, main[cz].y}};
    const float masks[4][2] = {{mask[ca].x, mask[ca].y}, {mask[cb].x, mask[cb].y}, {maskMiddle.x, maskMiddle.y},
                               {mask[cz].x, mask[cz].y}};
    helper->restartStrip();
    helper->addQuadTwoUv(positions, uvs, masks, colour);
    helper->endPrimitive();
  };
  // Read as strips, the first quad gives triangles 0-1-4 and 1-4-3 and the second 3-2-4 and 2-4-0.
  // These four meet at the middle point and cover the ribbon without overlap.
  quad(0, 1, 4, 3, 0, 1, 3);
  quad(3, 2, 4, 0, 3, 2, 0);
}

}  // namespace Vfx
