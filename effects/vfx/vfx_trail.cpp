/*
 * Builds a ribbon behind each moving instance and writes it as a triangle strip. updateInstance
 * first has advancePoints age the ring and put the head at the instance matrix; if the trail is to
 * be drawn, sampleTrail then turns the points into positions evenly spaced in age, which are
 * widened into vertex pairs. The steps share the ring in the instance record, where index 0
 * through ring() is the newest point and age grows with the index. initInstance must empty the
 * ring before the first update.
 */
#include <cmath>
#include <cstdint>

#include "core/runtime/text/report.h"
#include "effects/vfx/vfx_animated_frame.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_placed_steps.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "math/colour_format.h"
#include "render/scene/procedural_classes.h"

// Trails: the ring of recorded points in the instance record, the ribbon
// through them as cubic Bezier segments, 61 samples on the stack and two
// vertices each.
//
// A trail needs a positive, finite length (and a tension that leaves its
// Bezier handles finite): an instance drawing another length records its
// points but draws nothing, and the data is reported once when its first
// such instance is born.

namespace Vfx {

using namespace Placed;

namespace {

constexpr int kPoints = kwVfxTrailInstance::kPoints;
constexpr int kSteps = kwVfxTrail::kSamples - 1;
// One over kSteps, as a literal: it has to change with kSamples, or the width and colour curves
// would no longer be read up to 1.
constexpr float kStep = 0.016666668f;

const kwVfxTrailData* trailData(const kwVfxPrimitive* primitive) {
  const kwVfxPrimitiveData* data = primitive != nullptr ? primitive->_source : nullptr;
  return data != nullptr && data->isOfType(kwVfxTrailData::getClassMetaSafe()) ? static_cast<const kwVfxTrailData*>(data)
                                                                              : nullptr;
}

// Maps an index counted from the newest point to its slot: head 8 and i = 3 give 11 % 10 = 1.
int ring(const kwVfxTrailInstance* instance, int i) { return (instance->_headIndex + i) % kPoints; }

// Whether the instance's trail can be drawn: the first Bezier weight and
// the texture step divide by its length.
bool drawable(const kwVfxTrailInstance* instance, const kwVfxTrailData* data) {
  const float length = instance->_length;
  const float w0 = 1.0f / (3.0f * instance->_segmentAge * data->_tension);
  return length > 0.0f && std::isfinite(length) && std::isfinite(w0);
}

// A new newest point (the ring moves back by one). Never past ten points:
// advancePoints does not record into a full ring.
void recordPoint(kwVfxTrailInstance* instance) {
  if (instance->_pointCount >= kPoints) {
    Core::kwReportError("Trying to push into a full trail instance");
    return;
  }
  // The head steps backwards, so older points keep their slots. The new slot has only its age set
  // here; setHeadPoint must follow to give it a position.
  instance->_headIndex = instance->_headIndex == 0 ? kPoints - 1 : instance->_headIndex - 1;
  ++instance->_pointCount;
  instance->_pointAges[instance->_headIndex] = 0.0f;
}

}  // namespace

bool kwVfxTrail::sortsBefore(const kwVfxPrimitive* other) const {
  return dataSortsBefore(this, trailData(this), other, trailData(other));
}

Core::kwHandle kwVfxTrail::getMaterial() {
  const kwVfxTrailData* data = trailData(this);
  return data != nullptr ? data->_material : Core::kwHandle();
}

bool kwVfxTrail::useSamePgh(const kwVfxPrimitive* previous) const {
  return dataSharesGeometry(trailData(this), trailData(previous));
}

void kwVfxTrail::initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* record, float fraction) {
  kwVfxPlacedPrimitive::initInstance(manager, t, record, fraction);
  const kwVfxTrailData* data = trailData(this);
  if (data == nullptr) return;
  auto* instance = static_cast<kwVfxTrailInstance*>(record);
  const float u = kwVfxFullDraw(instance->_rng);
  // A low of 0.6, a range of 0.4 and u = 0.5 give a length of 0.8, hence a segment age of 0.1.
  instance->_length = data->_trailLength._low + u * data->_trailLength._range;
  instance->_segmentAge = instance->_length * 0.125f;
  instance->_pointCount = 0;
  instance->_headIndex = 0;
  instance->_tangent = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  instance->_isFirstTangent = true;
  if (!drawable(instance, data)) {
    manager->reportBadData(data, "its trail length (or tension) leaves no trail to draw; such trails draw nothing");
  }
}

// ---- The points ----

void kwVfxTrail::advancePoints(const Math::kwMatrix44f& m, kwVfxTrailInstance* instance, const kwVfxTrailData* data,
                               float dt) {
  for (int i = 0; i < instance->_pointCount; ++i) instance->_pointAges[ring(instance, i)] += dt;
  // The first update puts two points at one place, since a segment needs two ends: the older stays
  // there, the newer becomes the moving head.
  if (instance->_pointCount == 0) {
    recordPoint(instance);
    setHeadPoint(m, dt, instance, data);
    recordPoint(instance);
  } else if (instance->_pointCount > 2) {
    // The oldest point goes only when its newer neighbour has passed the length too, so the
    // segment that crosses the length stays. With length 0.8, points aged 0.75 and 0.85 are both
    // kept.
    if (instance->_pointAges[ring(instance, instance->_pointCount - 2)] > instance->_length) --instance->_pointCount;
    if (instance->_pointCount >= kPoints) {
      setHeadPoint(m, dt, instance, data);
      return;
    }
  }
  // Once the head's neighbour is older than a segment age, the head is left behind as a fixed
  // point and a new head takes over.
  if (instance->_pointCount > 1 && instance->_pointAges[ring(instance, 1)] > instance->_segmentAge) {
    recordPoint(instance);
  }
  setHeadPoint(m, dt, instance, data);
}

void kwVfxTrail::setHeadPoint(const Math::kwMatrix44f& m, float dt, kwVfxTrailInstance* instance,
                              const kwVfxTrailData* data) {
  const Math::kwVec3f p = m.getTranslationVector();
  const int head = instance->_headIndex;
  if (instance->_pointCount > 1) {
    // A step of no time keeps the tangent it had.
    if (dt != 0.0f) {
      // Rescales the step to the distance covered in one segment age: 1 unit in a dt of 0.02, with
      // a segment age of 0.1, gives 5.
      const Math::kwVec3f target = (p - instance->_lastPosition) * (instance->_segmentAge / dt);
      // Damping 0 gives k = 1 and takes the target at once; damping 10 gives about 0.6 and blends
      // it with the old tangent.
      const float k = std::pow(0.95f, data->_damping);
      instance->_tangent = instance->_tangent + (target - instance->_tangent) * k;
    }
    const float most = data->_maxHandleLength;
    if (most > 0.0f && instance->_tangent.lengthSquared() > most * most) {
      instance->_tangent = instance->_tangent * (most / length(instance->_tangent));
    }
    instance->_pointTangents[head] = instance->_tangent;
    // The first point was set while it was alone and so got no tangent; it takes the head's.
    if (instance->_isFirstTangent) {
      instance->_pointTangents[ring(instance, 1)] = instance->_tangent;
      instance->_isFirstTangent = false;
    }
  }
  // Must come after the tangent, which is measured from the previous position.
  instance->_lastPosition = p;
  instance->_pointPositions[head] = p;
  instance->_pointAges[head] = 0.0f;
  // Sides are stored only for trails that are not billboards; updateInstance asks sampleTrail for
  // directions under the same test.
  if (!data->isBillboard()) {
    Math::kwVec3f side;
    m.transformVector(data->_orientationInfo, side);
    instance->_pointSides[head] = normalised(side);
  }
}

void kwVfxTrail::sampleTrail(Math::kwVec3f positions[kSamples], Math::kwVec3f* directions, float& textureStep,
                             const kwVfxTrailInstance* instance, const kwVfxTrailData* data) {
  // Needs at least two points, which updateInstance checks: each segment reads index j + 1.
  const int n = instance->_pointCount;
  const float oldest = instance->_pointAges[ring(instance, n - 1)];
  const float c = oldest < instance->_length ? oldest : instance->_length;
  const float a = c / static_cast<float>(kSteps);
  // Stretched, the texture spans whatever trail there is. Otherwise an oldest age of 0.4 in a
  // length of 0.8 covers half of it: 60 steps of 0.4 / 48.
  textureStep = data->stretchIn() ? kStep : c / (instance->_length * static_cast<float>(kSteps));
  const float w0 = 1.0f / (3.0f * instance->_segmentAge * data->_tension);
  int j = 0;
  int prepared = -1;
  Math::kwVec3f p0, p1, p2, p3;
  float an = 0.0f, ao = 0.0f;
  for (int i = 0; i <= kSteps; ++i) {
    const float s = static_cast<float>(i) * a;
    while (j < n - 2 && instance->_pointAges[ring(instance, j + 1)] < s) ++j;
    if (j != prepared) {
      prepared = j;
      const int newer = ring(instance, j);
      const int older = ring(instance, j + 1);
      an = instance->_pointAges[newer];
      ao = instance->_pointAges[older];
      // Tangents are per segment age, so the handle follows the segment's real duration: one full
      // segment age at tension 1 gives a third of the tangent, as in turning a Hermite curve into
      // a Bezier.
      const float h = (ao - an) * w0;
      p0 = instance->_pointPositions[older];
      p1 = p0 + instance->_pointTangents[older] * h;
      p3 = instance->_pointPositions[newer];
      p2 = p3 - instance->_pointTangents[newer] * h;
    }
    // Two points of one age (a trail's first update) make a segment of no
    // length: parameter 0.
    const float u = ao != an ? (ao - s) / (ao - an) : 0.0f;
    // The control points run from older to newer, so u falls from 1 to 0 as s goes from an to ao.
    positions[i].bezierInterpolate(u, p0, p1, p2, p3);
    if (directions != nullptr) {
      const Math::kwVec3f& older = instance->_pointSides[ring(instance, j + 1)];
      const Math::kwVec3f& newer = instance->_pointSides[ring(instance, j)];
      directions[i] = older + (newer - older) * u;
    }
  }
}

// ---- The update ----

void kwVfxTrail::updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                                kwVfxPrimitiveInstance* record) {
  kwVfxPlacedPrimitive::updateInstance(manager, helper, record);
  const kwVfxTrailData* data = trailData(this);
  if (data == nullptr) return;
  auto* instance = static_cast<kwVfxTrailInstance*>(record);
  Utils::kwRandomState& random = instance->_rng;
  const float t = lifeFraction(instance);
  Math::kwMatrix44f m;
  computeInstanceMatrix(m, manager, t, instance);
  // Runs ahead of the culling and visibility exits, so an unseen trail keeps its points current
  // and has no gap when it comes into view.
  advancePoints(m, instance, data, manager->_timeInfo->_delta);
  const kwVfxBolt* bolt = spawnBolt();
  if (helper == nullptr || (bolt != nullptr && bolt->_isCulled) || instance->_pointCount < 2 || !data->isVisible() ||
      !drawable(instance, data)) {
    return;
  }
  if (!manager->_doSkipCulling) {
    const float r = 0.707f * curveBound(data->_width);
    bool seen = false;
    for (int i = 0; i < instance->_pointCount && !seen; ++i) {
      seen = manager->isVisible(instance->_pointPositions[ring(instance, i)], r);
    }
    if (!seen) return;
  }
  const bool billboard = data->isBillboard();
  Math::kwVec3f positions[kSamples];
  Math::kwVec3f directions[kSamples];
  float v = 0.0f;
  sampleTrail(positions, billboard ? nullptr : directions, v, instance, data);
  const float alpha = curveAt(data->_lifetimeAlpha, t, random);
  float c[4][2];
  float k[4][2];
  computeFrameCorners(data->_animatedFrame, instance->_animatedFrame, random, c);
  computeFrameCorners(data->_animatedFrameMask, instance->_animatedFrameMask, random, k);

  // Widths and colours first: samples that are not numbers draw nothing.
  float halfWidths[kSamples];
  uint32_t colours[kSamples];
  float along = 0.0f;
  // along goes from 0 at the head to 1 at the oldest sample however short the trail is, so the
  // width and colour curves span what is drawn.
  for (int i = 0; i <= kSteps; ++i, along += kStep) {
    halfWidths[i] = 0.5f * data->_width.evaluate(along, random, false);
    Math::kwVec4f colour = kwVfxEvaluateColor(data->_red, data->_green, data->_blue, data->_alpha, along, random);
    colour.w *= alpha;
    colours[i] = colour.packColor(Math::KW_MATH_COLORSPACE_FORMAT_RGBA);
    if (!std::isfinite(halfWidths[i]) || !isFinite(positions[i])) return;
  }
  helper->restartStrip();
  Sg::kwProcGeometryVertex vertex;
  vertex._normal[0] = 1.0f;
  vertex._tangent[1] = 1.0f;
  vertex._binormal[2] = 1.0f;
  vertex._position[3] = 0.0f;
  // The inner edge starts at corner 1 and reaches corner 0 at s = 1; the outer edge starts at
  // corner 3 and moves by the same difference.
  const float du[2] = {c[0][0] - c[1][0], c[0][1] - c[1][1]};
  const float dk[2] = {k[0][0] - k[1][0], k[0][1] - k[1][1]};
  for (int i = 0; i <= kSteps; ++i) {
    const Math::kwVec3f& p = positions[i];
    Math::kwVec3f d;
    if (billboard) {
      // The first sample has no predecessor. Mirroring the second about it makes p - q equal
      // positions[1] - positions[0], the direction the second sample uses as well.
      const Math::kwVec3f q = i > 0 ? positions[i - 1] : positions[0] * 2.0f - positions[1];
      d = normalised(Math::kwCross(manager->_viewDirection, p - q));
    } else {
      d = directions[i];
    }
    const float g = halfWidths[i];
    const float s = static_cast<float>(i) * v;
    vertex._color = colours[i];
    const Math::kwVec3f outer = p + d * g;
    const Math::kwVec3f inner = p - d * g;
    vertex._position[0] = outer.x;
    vertex._position[1] = outer.y;
    vertex._position[2] = outer.z;
    vertex._uv0[0] = c[3][0] + s * du[0];
    vertex._uv0[1] = c[3][1] + s * du[1];
    vertex._uv1[0] = k[3][0] + s * dk[0];
    vertex._uv1[1] = k[3][1] + s * dk[1];
    helper->addVertex(vertex);
    vertex._position[0] = inner.x;
    vertex._position[1] = inner.y;
    vertex._position[2] = inner.z;
    vertex._uv0[0] = c[1][0] + s * du[0];
    vertex._uv0[1] = c[1][1] + s * du[1];
    vertex._uv1[0] = k[1][0] + s * dk[0];
    vertex._uv1[1] = k[1][1] + s * dk[1];
    helper->addVertex(vertex);
  }
  helper->endPrimitive();
}

}  // namespace Vfx
