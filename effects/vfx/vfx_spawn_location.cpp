/*
 * Turns spawn-location data into the transform and point a new instance starts from, and draws the
 * same data for debugging. activate keeps the data in _source, where later calls read it until
 * deactivate lets it go. getSpawnTransform applies the random offsets first; a volumetric kind
 * then adds a point and normal from samplePoint, while a composite hands the result on to one
 * child. drawDebugGeometry walks the offset ranges and calls drawShape at each step. Random draws
 * are taken in a fixed order from the caller's state, so adding, dropping or moving one changes
 * the results after it.
 */
#include <cmath>
#include <cstdint>

#include "effects/vfx/vfx_draws.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "render/debug/debug_records.h"
#include "render/scene/geometry_buffers.h"

// Spawn locations: where a new instance is born relative to its bolt, and
// how a location shows itself in the debug view.

namespace Vfx {

namespace {

constexpr float kZeroLength = 5e-7f;
// Added to a squared length before the root, this keeps the divisor above zero: a zero vector
// normalises to zero instead of NaN, while ordinary lengths are too large to be changed by it.
constexpr float kTinyLength = 1.1754944e-38f;
// The debug view's marker length and colours.
constexpr float kMarkerLength = 12.0f;
constexpr Math::kwVec4f kYellow{1.0f, 1.0f, 0.0f, 1.0f};
constexpr Math::kwVec4f kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr Math::kwVec4f kGreen{0.0f, 1.0f, 0.0f, 1.0f};
// Orientation steps drawn per axis at most (a range beyond 720 degrees is
// drawn in coarser steps).
constexpr int kMostSteps = 16;

Math::kwVec3f add(const Math::kwVec3f& a, const Math::kwVec3f& b) { return Math::kwVec3f(a.x + b.x, a.y + b.y, a.z + b.z); }
Math::kwVec3f scaled(const Math::kwVec3f& a, float s) { return Math::kwVec3f(a.x * s, a.y * s, a.z * s); }
Math::kwVec3f normalisedByDivision(const Math::kwVec3f& v) {
  const float length = std::sqrt(v.lengthSquared() + kTinyLength);
  return Math::kwVec3f(v.x / length, v.y / length, v.z / length);
}
Math::kwVec3f crossed(const Math::kwVec3f& a, const Math::kwVec3f& b) {
  return Math::kwVec3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// A NaN fails the comparison and so counts as not zero.
bool isZeroLength(float v) { return std::fabs(v) <= kZeroLength; }
bool isZeroLength(const Math::kwVec3f& v) { return isZeroLength(v.x) && isZeroLength(v.y) && isZeroLength(v.z); }

// g with g^2 uniform between low^2 and (low + range)^2, from one full
// draw.
float radialScale(const kwRangedFloat& scalar, Utils::kwRandomState& random) {
  // Drawing the square uniformly spreads points evenly over a disc's area instead of crowding them
  // at the centre. With {0, 1} a draw of 0.25 gives 0.5: a quarter of the points fall inside half
  // the radius, which is a quarter of the area. The default {1, 0} gives 1, though the draw is
  // still used up.
  const float low = scalar._low;
  const float high = scalar._low + scalar._range;
  const float r = kwVfxFullDraw(random);
  return std::sqrt(low * low + r * (high * high - low * low));
}

// The type test is what makes the static_cast valid. Callers get null both for absent data and for
// data of another class, so one check covers the two cases.
template <class D>
const D* dataAs(const kwVfxSpawnLocationData* data) {
  return data != nullptr && data->isOfType(D::getClassMetaSafe()) ? static_cast<const D*>(data) : nullptr;
}

Render::kwDebugOrientation orientationAt(const Math::kwMatrix44f& matrix) {
  Render::kwDebugOrientation o;
  o._transform = matrix;
  o._length = kMarkerLength;
  return o;
}

// Steps over one axis of the orientation range: n steps of at most 45
// degrees (0 for no range).
void orientationSteps(float range, int& n, float& step) {
  // A range of 100 gives ceil(2.22) = 3 steps of 33.3 degrees; 1000 would need 23, is held to 16
  // and steps by 62.5. A negative range takes one step that spans it whole.
  n = 0;
  step = 0.0f;
  if (isZeroLength(range) || !std::isfinite(range)) return;
  const float count = std::ceil(range / 45.0f);
  // The limits are applied while the count is still a float, so a huge range cannot overflow the
  // conversion to int.
  n = count < 1.0f ? 1 : (count > kMostSteps ? kMostSteps : static_cast<int>(count));
  step = range / static_cast<float>(n);
}

}  // namespace

// ---- Every kind ----

void kwVfxSpawnLocation::activate(kwVfxManager* /*manager*/, kwVfxSpawnLocationData* data) {
  // The reference exchange needs the old pointer, so _source is overwritten after it.
  Core::kwObjectReplaceRef(_source, data);
  _source = data;
}

void kwVfxSpawnLocation::deactivate(kwVfxManager* /*manager*/) {
  // _bolt is cleared with no release here, whereas _source gives back the reference held since
  // activate.
  _bolt = nullptr;
  Core::kwObjectReleaseAndClear(_source);
}

void kwVfxSpawnLocation::applyOffsets(Utils::kwRandomState& random, Math::kwMatrix44f& matrix,
                                      Math::kwVec3f& point) const {
  // Without data a default range stands in, and the six draws below still happen, so the random
  // sequence does not depend on whether there is a source.
  static const kwRangedVector kNone;
  const kwRangedVector& p = _source != nullptr ? _source->_offsetPos : kNone;
  const kwRangedVector& q = _source != nullptr ? _source->_offsetRot : kNone;
  // The point moves by the middle of the position range, not by the random offset that goes into
  // the matrix: low 0 and range 10 on x shift it by 5 whatever is drawn.
  point = add(point, add(p._low, scaled(p._range, 0.5f)));
  float r[6];
  // The first three draws place the offset, the last three turn it. All are taken even for axes
  // with no range.
  for (float& draw : r) draw = kwVfxFullDraw(random);
  const Math::kwVec3f offset(p._low.x + p._range.x * r[0], p._low.y + p._range.y * r[1], p._low.z + p._range.z * r[2]);
  Math::kwMatrix44f local;
  local.makeRotation((q._low.x + q._range.x * r[3]) * kwVfxRadiansPerDegree, (q._low.y + q._range.y * r[4]) * kwVfxRadiansPerDegree,
                     (q._low.z + q._range.z * r[5]) * kwVfxRadiansPerDegree);
  // Row 3 holds the translation. Pre-multiplying makes the offset and turn act in the frame of the
  // incoming matrix, so the position offset follows the bolt's axes.
  local.m[3][0] = offset.x;
  local.m[3][1] = offset.y;
  local.m[3][2] = offset.z;
  matrix.preMultiply(local);
}

void kwVfxSpawnLocation::getSpawnTransform(kwVfxManager* /*manager*/, Utils::kwRandomState& random, float /*t*/,
                                           Math::kwMatrix44f& matrix, Math::kwVec3f& point) {
  applyOffsets(random, matrix, point);
}

void kwVfxSpawnLocation::drawDebugGeometry(kwVfxManager* manager, const Math::kwMatrix44f& matrix) {
  if (manager == nullptr || _source == nullptr) return;
  kwVfxDebugDrawer* drawer = manager->getDebugDrawer();
  if (drawer == nullptr) return;
  const kwRangedVector& p = _source->_offsetPos;
  const kwRangedVector& q = _source->_offsetRot;
  Math::kwVec3f origin;
  Math::kwVec3f centre;
  matrix.transformPoint(Math::kwVec3f(0.0f, 0.0f, 0.0f), origin);
  matrix.transformPoint(add(p._low, scaled(p._range, 0.5f)), centre);
  // Compared after the transform, so this asks whether the middle of the position range lands on
  // the bolt in world space.
  const bool same = isZeroLength(origin.x - centre.x) && isZeroLength(origin.y - centre.y) && isZeroLength(origin.z - centre.z);
  // The bolt's own marker is drawn if the offsets set the spawn frame apart from it; the line is
  // added only when there is a distance to show.
  if (!(same && isZeroLength(q._low))) {
    if (!same) {
      Math::kwMatrix44f identity;
      identity.makeIdentity();
      if (!manager->isDebugBoxCulled(origin, centre, identity)) {
        Render::kwDebugLine line;
        line._v0 = origin;
        line._v1 = centre;
        line._color0 = kYellow;
        line._color1 = kYellow;
        drawer->addLine(line);
      }
    }
    if (!manager->isDebugSphereCulled(origin, kMarkerLength)) drawer->addOrientation(orientationAt(matrix));
  }
  int n[3];
  float step[3];
  if (isZeroLength(q._range)) {
    n[0] = n[1] = n[2] = 0;
    step[0] = step[1] = step[2] = 0.0f;
  } else {
    orientationSteps(q._range.x, n[0], step[0]);
    orientationSteps(q._range.y, n[1], step[1]);
    orientationSteps(q._range.z, n[2], step[2]);
  }
  // The bounds are inclusive so that both ends of a range are drawn. An axis without range has n =
  // 0 and runs once at its low angle; a range of 90 on one axis alone gives three orientations, at
  // 0, 45 and 90 past the low one.
  for (int i = 0; i <= n[0]; ++i) {
    for (int j = 0; j <= n[1]; ++j) {
      for (int k = 0; k <= n[2]; ++k) {
        Math::kwMatrix44f local;
        local.makeRotation((q._low.x + static_cast<float>(i) * step[0]) * kwVfxRadiansPerDegree,
                           (q._low.y + static_cast<float>(j) * step[1]) * kwVfxRadiansPerDegree,
                           (q._low.z + static_cast<float>(k) * step[2]) * kwVfxRadiansPerDegree);
        local.m[3][0] = p._low.x;
        local.m[3][1] = p._low.y;
        local.m[3][2] = p._low.z;
        Math::kwMatrix44f world;
        world.multiply(local, matrix);
        // With a fixed position one marker and one yellow shape are enough. Otherwise the box
        // shows the whole position range, with the shape in red at its low corner and in green
        // after a shift by the full range.
        if (isZeroLength(p._range)) {
          if (!manager->isDebugSphereCulled(world.getTranslationVector(), kMarkerLength)) {
            drawer->addOrientation(orientationAt(world));
          }
          drawShape(manager, world, kYellow);
        } else {
          if (!manager->isDebugBoxCulled(p._low, add(p._low, p._range), matrix)) {
            // The box starts at zero because the world matrix already contains the low offset.
            drawer->addAABox(Render::kwDebugAABox(Math::kwVec3f(0.0f, 0.0f, 0.0f), p._range, world, kYellow));
          }
          drawShape(manager, world, kRed);
          Math::kwMatrix44f far = world;
          far.postTranslation(p._range);
          drawShape(manager, far, kGreen);
        }
      }
    }
  }
}

// ---- Volumetric kinds ----

const kwVfxVolumetricSpawnLocationData* kwVfxVolumetricSpawnLocation::volumetricData() const {
  return dataAs<kwVfxVolumetricSpawnLocationData>(_source);
}

void kwVfxVolumetricSpawnLocation::samplePoint(kwVfxManager* /*manager*/, Utils::kwRandomState& /*random*/,
                                               float /*t*/, Math::kwVec3f& point, Math::kwVec3f& normal) {
  // The fallback for a volume without its own sampling: the centre, no direction, and no random
  // draw used.
  point = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  normal = Math::kwVec3f(0.0f, 0.0f, 0.0f);
}

void kwVfxVolumetricSpawnLocation::getSpawnTransform(kwVfxManager* manager, Utils::kwRandomState& random, float t,
                                                     Math::kwMatrix44f& matrix, Math::kwVec3f& point) {
  // Offsets come first, so the sampled point below is laid out in the already moved and turned
  // frame, and the offset draws precede the shape's draws.
  applyOffsets(random, matrix, point);
  Math::kwVec3f p(0.0f, 0.0f, 0.0f);
  Math::kwVec3f n(0.0f, 0.0f, 0.0f);
  samplePoint(manager, random, t, p, n);
  const kwVfxVolumetricSpawnLocationData* data = volumetricData();
  if (data == nullptr || !data->applyNormal()) {
    // Without normal alignment the sampled point is carried through the matrix axes and added to
    // the translation, leaving the rotation as it was. Row 3 is not read on the right for the
    // other rows, so updating in place is fine.
    for (int c = 0; c < 4; ++c) matrix.m[3][c] += p.x * matrix.m[0][c] + p.y * matrix.m[1][c] + p.z * matrix.m[2][c];
    return;
  }
  const Math::kwVec3f up = manager != nullptr ? manager->_worldUp : Math::kwVec3f(0.0f, 0.0f, 1.0f);
  Math::kwVec3f x;
  // When the normal runs along the world up, either way, their cross product vanishes and gives no
  // x axis. A shuffled copy of the normal, with its part along the normal removed, serves instead:
  // n = (0, 0, 1) gives w = (1, 0, 0), so x = (1, 0, 0) and y = (0, 1, 0).
  if (std::fabs(std::fabs(n.dot(up)) - 1.0f) <= kZeroLength) {
    const Math::kwVec3f w(n.z, -n.x, n.y);
    x = normalisedByDivision(add(w, scaled(n, -n.dot(w))));
  } else {
    x = normalisedByDivision(crossed(up, n));
  }
  const Math::kwVec3f y = crossed(n, x);
  Math::kwMatrix44f frame;
  frame.makeIdentity();
  // The normal becomes the local z axis and the sampled point the translation, so one pre-multiply
  // both moves and aligns the instance.
  const Math::kwVec3f rows[4] = {x, y, n, p};
  for (int r = 0; r < 4; ++r) {
    frame.m[r][0] = rows[r].x;
    frame.m[r][1] = rows[r].y;
    frame.m[r][2] = rows[r].z;
  }
  matrix.preMultiply(frame);
}

void kwVfxBoxSpawnLocation::samplePoint(kwVfxManager* /*manager*/, Utils::kwRandomState& random, float /*t*/,
                                        Math::kwVec3f& point, Math::kwVec3f& normal) {
  const auto* data = dataAs<kwVfxBoxSpawnLocationData>(_source);
  const Math::kwVec3f d = data != nullptr ? data->_dimensions : Math::kwVec3f(0.0f, 0.0f, 0.0f);
  // This bit picks which of the two opposite faces is used; the axis is chosen separately below.
  const float s = kwVfxBit12(kwVfxBitDraw(random)) ? 1.0f : -1.0f;
  // Each axis is weighted by the area of its face, so points are spread evenly over the surface.
  // Opposite faces are equal, which lets the factor of two drop out.
  const float ax = d.y * d.z;
  const float ay = d.x * d.z;
  const float az = d.x * d.y;
  const float total = ax + ay + az;
  int k;
  // No area is left when at most one dimension is nonzero. Dimensions (50, 0, 0) pick axis 0, so
  // points sit at x = -25 or 25 before scaling; with no positive extent the axis is picked at
  // random.
  if (total == 0.0f) {
    if (d.x > 0.0f) {
      k = 0;
    } else if (d.y > 0.0f) {
      k = 1;
    } else if (d.z > 0.0f) {
      k = 2;
    } else {
      (void)kwVfxBitDraw(random);
      // The draw's return value is dropped; the index comes from the rotated state after it, so
      // the order of the two calls matters.
      k = static_cast<int>(Utils::kwRandomRotated(random) % 3u);
    }
  } else {
    // Dimensions (10, 20, 30) weigh 600, 300 and 200, in total 1100. A draw of 0.5 gives 550 and
    // axis 0, 0.7 gives 770 and axis 1, 0.9 gives 990 and axis 2.
    const float x = total * kwVfxFullDraw(random);
    k = x <= ax ? 0 : (x <= ax + ay ? 1 : 2);
  }
  // Centred on zero, since the box extends half its dimensions to either side of the origin.
  const float u = kwVfxFullDraw(random) - 0.5f;
  const float v = kwVfxFullDraw(random) - 0.5f;
  switch (k) {
    case 0:
      point = Math::kwVec3f(s * d.x * 0.5f, u * d.y, v * d.z);
      normal = Math::kwVec3f(s, 0.0f, 0.0f);
      break;
    case 1:
      point = Math::kwVec3f(u * d.x, s * d.y * 0.5f, v * d.z);
      normal = Math::kwVec3f(0.0f, s, 0.0f);
      break;
    default:
      point = Math::kwVec3f(u * d.x, v * d.y, s * d.z * 0.5f);
      normal = Math::kwVec3f(0.0f, 0.0f, s);
      break;
  }
  const kwRangedFloat scalar = data != nullptr ? data->_volumeScalar : kwRangedFloat{1.0f, 0.0f};
  // The box scales linearly, unlike the round kinds with radialScale. A scalar of {1, 0} keeps
  // points on the surface; a lower one pulls them towards the centre.
  point = scaled(point, scalar._low + scalar._range * kwVfxFullDraw(random));
}

void kwVfxCylindricalSpawnLocation::samplePoint(kwVfxManager* manager, Utils::kwRandomState& random, float /*t*/,
                                                Math::kwVec3f& point, Math::kwVec3f& normal) {
  const auto* data = dataAs<kwVfxCylindricalSpawnLocationData>(_source);
  // The axes come from the manager, so without one there is nothing to build a direction from; no
  // draws are taken on this path.
  if (data == nullptr || manager == nullptr) {
    point = normal = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    return;
  }
  Math::kwVec3f forward, right, up;
  manager->getWorldAxes(forward, right, up);
  const float h = data->_height;
  const float rb = data->_bottomRadius;
  const float rt = data->_topRadius;
  // Height fraction, then angle, then radial scale: f = 0 is the bottom and 1 the top, measured up
  // from the origin, not around it.
  const float f = kwVfxFullDraw(random);
  const float theta = data->_theta._low + data->_theta._range * kwVfxFullDraw(random);
  const Math::kwVec3f direction = add(scaled(forward, std::cos(theta)), scaled(right, std::sin(theta)));
  // On a cone the side leans, so the normal tilts against the change in radius. With height 50 and
  // radii 25 and 75 it is direction * 50 - up * 50 before normalising, at right angles to the
  // side. Equal radii need no tilt, even at height zero.
  normal = std::fabs(rt - rb) <= kZeroLength ? direction : normalisedByDivision(add(scaled(direction, h), scaled(up, -(rt - rb))));
  const float g = radialScale(data->_volumeScalar, random);
  // Only the radius is scaled, so a smaller scalar narrows the shape and keeps its height. The
  // radius at f runs linearly from bottom to top.
  point = add(scaled(up, h * f), scaled(direction, g * (rb + (rt - rb) * f)));
}

void kwVfxSphericalSpawnLocation::samplePoint(kwVfxManager* manager, Utils::kwRandomState& random, float /*t*/,
                                              Math::kwVec3f& point, Math::kwVec3f& normal) {
  const auto* data = dataAs<kwVfxSphericalSpawnLocationData>(_source);
  if (data == nullptr || manager == nullptr) {
    point = normal = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    return;
  }
  Math::kwVec3f forward, right, up;
  manager->getWorldAxes(forward, right, up);
  // A uniform sine of the elevation gives equal shares to equal areas of the sphere; a uniform
  // angle would crowd points at the poles.
  const float z = data->_cosPhi._low + data->_cosPhi._range * kwVfxFullDraw(random);
  const float theta = data->_theta._low + data->_theta._range * kwVfxFullDraw(random);
  const float across = 1.0f - z * z;
  const float w = across > 0.0f ? std::sqrt(across) : 0.0f;  // a sine outside [-1, 1] stands at a pole
  // w is the cosine belonging to the sine z, so the normal has unit length for z within [-1, 1]
  // and can be scaled straight to the point.
  normal = add(add(scaled(forward, w * std::cos(theta)), scaled(right, w * std::sin(theta))), scaled(up, z));
  const float g = radialScale(data->_volumeScalar, random);
  point = scaled(normal, data->_radius * g);
}

void kwVfxBoxSpawnLocation::drawShape(kwVfxManager* manager, const Math::kwMatrix44f& matrix,
                                      const Math::kwVec4f& colour) {
  const auto* data = dataAs<kwVfxBoxSpawnLocationData>(_source);
  if (data == nullptr || manager == nullptr || manager->getDebugDrawer() == nullptr) return;
  // The debug shapes use the low end of the volume scalar alone; its range is not drawn.
  const Math::kwVec3f half = scaled(data->_dimensions, data->_volumeScalar._low * 0.5f);
  if (manager->isDebugBoxCulled(Math::kwVec3f(0.0f, 0.0f, 0.0f), data->_dimensions, matrix)) return;
  manager->getDebugDrawer()->addAABox(Render::kwDebugAABox(scaled(half, -1.0f), half, matrix, colour));
}

void kwVfxCylindricalSpawnLocation::drawShape(kwVfxManager* manager, const Math::kwMatrix44f& matrix,
                                              const Math::kwVec4f& colour) {
  const auto* data = dataAs<kwVfxCylindricalSpawnLocationData>(_source);
  if (data == nullptr || manager == nullptr || manager->getDebugDrawer() == nullptr) return;
  const float g = data->_volumeScalar._low;
  const float r0 = g * data->_bottomRadius;
  const float r1 = g * data->_topRadius;
  const float h = data->_height;
  // The bounding sphere sits at the bottom centre, so it must reach the farther of the two rims.
  // Height 50 and radii 25 give sqrt(2500 + 625), about 55.9, for the top rim against 25 for the
  // bottom.
  const float slant = std::sqrt(h * h + r1 * r1);
  const float bound = slant > r0 ? slant : r0;
  if (manager->isDebugSphereCulled(matrix.getTranslationVector(), bound)) return;
  const float low = data->_theta._low * kwVfxDegreesPerRadian;
  // The drawn sweep is turned 90 degrees from the stored angle: the default runs from 90 to about
  // 450.
  const float a0 = low + 90.0f;
  const float a1 = a0 + ((data->_theta._low + data->_theta._range) * kwVfxDegreesPerRadian - low);
  manager->getDebugDrawer()->addCylinder(Render::kwDebugCylinder::make(
      Math::kwVec3f(0.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 0.0f, h > 0.001f ? h : 0.001f), r0, r1, matrix,
      Math::kwVec2f(a0, a1), 45.0f, colour));
}

void kwVfxSphericalSpawnLocation::drawShape(kwVfxManager* manager, const Math::kwMatrix44f& matrix,
                                            const Math::kwVec4f& colour) {
  const auto* data = dataAs<kwVfxSphericalSpawnLocationData>(_source);
  if (data == nullptr || manager == nullptr || manager->getDebugDrawer() == nullptr) return;
  const float radius = data->_volumeScalar._low * data->_radius;
  if (manager->isDebugSphereCulled(matrix.getTranslationVector(), radius)) return;
  auto elevation = [](float sine) {
    // A NaN passes both comparisons unchanged, hence the separate test that reads it as -1, in
    // line with the degree view in the tools.
    const float s = sine < -1.0f ? -1.0f : (sine > 1.0f ? 1.0f : sine);
    return std::asin(std::isnan(s) ? -1.0f : s);
  };
  const float e0 = elevation(data->_cosPhi._low) * kwVfxDegreesPerRadian;
  const float e1 = e0 + (elevation(data->_cosPhi._low + data->_cosPhi._range) - elevation(data->_cosPhi._low)) * kwVfxDegreesPerRadian;
  const float z0 = data->_theta._low * kwVfxDegreesPerRadian;
  const float z1 = z0 + ((data->_theta._low + data->_theta._range) * kwVfxDegreesPerRadian - z0);
  manager->getDebugDrawer()->addSphere(Render::kwDebugSphere::make(Math::kwVec3f(0.0f, 0.0f, 0.0f), radius,
                                                                   Math::kwVec2f(e0, e1), Math::kwVec2f(z0, z1), 45.0f,
                                                                   matrix, colour));
}

// ---- The composite ----

void kwVfxCompositeSpawnLocation::activate(kwVfxManager* manager, kwVfxSpawnLocationData* data) {
  // The base stores the data first, so _source is set even when the checks below leave the
  // composite without children.
  kwVfxSpawnLocation::activate(manager, data);
  const auto* composite = dataAs<kwVfxCompositeSpawnLocationData>(data);
  if (manager == nullptr || composite == nullptr || composite->_children == nullptr || _children == nullptr) return;
  // This composite stands on the chain while its children are made.
  if (manager->_compositeDepth >= kMaxDepth) return;
  // The chain works as a stack of the composites now being activated. No path between this push
  // and the decrement at the end may return, or the entry would stay behind and distort later
  // checks.
  manager->_compositeChain[manager->_compositeDepth++] = data;
  for (int i = 0; i < composite->_children->getCount(); ++i) {
    kwVfxSpawnLocationData* child = composite->_children->getAt(i);
    if (child == nullptr) continue;
    // Only composites can lead back to themselves. If A holds B and B holds A, the chain reads A,
    // B when B looks at its child A, which is then reported and left out. The same child listed
    // twice side by side is accepted, as it is off the chain again by then.
    if (child->isOfType(kwVfxCompositeSpawnLocationData::getClassMetaSafe())) {
      bool onChain = false;
      for (int c = 0; c < manager->_compositeDepth; ++c) onChain = onChain || manager->_compositeChain[c] == child;
      if (onChain) {
        manager->reportBadData(child, "it is among its own children");
        continue;
      }
      // Tested before creation so that the depth limit is reported; a composite activated on a
      // full chain returns without children and without a word.
      if (manager->_compositeDepth >= kMaxDepth) {
        manager->reportBadData(child, "its composites are nested too deeply");
        continue;
      }
    }
    if (kwVfxSpawnLocation* made = manager->createSpawnLocation(child)) _children->append(made);
  }
  --manager->_compositeDepth;
}

void kwVfxCompositeSpawnLocation::deactivate(kwVfxManager* manager) {
  if (_children != nullptr) {
    // Taking the last child each time shortens the list by one per pass, so the loop ends and no
    // index shifts.
    while (_children->getCount() > 0) {
      const int last = _children->getCount() - 1;
      kwVfxSpawnLocation* child = _children->getAt(last);
      // The extra reference keeps the child alive after it leaves the list, so the manager still
      // receives a valid object; it is dropped once that is done.
      Core::kwObjectAddRef(child);
      _children->remove(last);
      if (manager != nullptr) manager->releaseSpawnLocation(child);
      Core::kwObjectRelease(child);
    }
  }
  // The composite's own source is let go last, after its children.
  kwVfxSpawnLocation::deactivate(manager);
}

void kwVfxCompositeSpawnLocation::getSpawnTransform(kwVfxManager* manager, Utils::kwRandomState& random, float t,
                                                    Math::kwMatrix44f& matrix, Math::kwVec3f& point) {
  applyOffsets(random, matrix, point);
  const int n = _children != nullptr ? _children->getCount() : 0;
  // With no children the composite acts as a plain location with its own offsets.
  if (n == 0) return;
  int index = 0;
  if (n >= 2) {
    (void)kwVfxBitDraw(random);
    // One child is picked per call, each index by remainder: a rotated value of 7 with 3 children
    // gives 1. A single child skips the draw.
    index = static_cast<int>(Utils::kwRandomRotated(random) % static_cast<uint32_t>(n));
  }
  // The child continues from the matrix and point already offset here, so offsets of nested
  // composites add up.
  if (kwVfxSpawnLocation* child = _children->getAt(index)) child->getSpawnTransform(manager, random, t, matrix, point);
}

void kwVfxCompositeSpawnLocation::drawShape(kwVfxManager* manager, const Math::kwMatrix44f& matrix,
                                            const Math::kwVec4f& colour) {
  if (manager == nullptr) return;
  // The composite's own marker box goes to the triangle buffer and is left out when there is none;
  // the children are drawn either way.
  if (!manager->isDebugSphereCulled(matrix.getTranslationVector(), 3.0f) && manager->_debugTriBuffer != nullptr) {
    const float rgba[4] = {colour.x, colour.y, colour.z, colour.w};
    manager->_debugTriBuffer->addBox(Math::kwVec3f(0.0f, 0.0f, 0.0f), 2.0f, matrix, rgba);
  }
  for (int i = 0; _children != nullptr && i < _children->getCount(); ++i) {
    // Every child is shown here, though a spawn uses just one, and each receives the composite's
    // matrix without its own offsets added.
    if (kwVfxSpawnLocation* child = _children->getAt(i)) child->drawShape(manager, matrix, colour);
  }
}

}  // namespace Vfx
