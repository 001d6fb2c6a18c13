/*
 * Builds a strip of 18 vertex pairs for each instance, between the matrices of its start and end
 * bolts. Birth draws the two handles once and stores them on the instance, so the curve keeps its
 * shape while the bolts move it. Each update evaluates widths, alpha and colour at the instance's
 * life fraction, computes all the sides, and then sends the vertices to the geometry helper. The
 * debug drawing has no instance to work from and shows the middle of the data's handle ranges
 * instead.
 */
#include <cmath>

#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_primitive_geometry.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "render/debug/debug_records.h"

// The Bezier primitive: a camera-facing ribbon along the cubic curve from
// the start point through the two handles to the end point.

namespace Vfx {

namespace {

// 18 samples make 17 segments, so the first sample lies at u = 0 and the last at u = 1.
// kSampleStep and the 17 dividing the sample index in updateInstance must change together with
// this count.
constexpr int kSamples = 18;
constexpr float kSampleStep = 0.0588235296f;  // 1 / 17
constexpr Math::kwVec4f kHandleColour{1.0f, 0.0f, 1.0f, 1.0f};
constexpr float kHandleBoxHalfSize = 3.0f;

// The type is checked before the cast; data of another class comes back as null, which the callers
// treat like having no data.
const kwVfxBezierData* bezierData(const kwVfxPrimitive* primitive) {
  const kwVfxPrimitiveData* data = primitive->_source;
  return data != nullptr && data->isOfType(kwVfxBezierData::getClassMetaSafe())
             ? static_cast<const kwVfxBezierData*>(data)
             : nullptr;
}

bool scalesHandles(const kwVfxBezierData* data) { return (data->_bezierFlags & 1u) != 0; }

}  // namespace

// The line part is set up first and the handles are drawn after it from the instance's own
// generator, start before end. The instance passed in has to be a kwVfxBezierInstance, since the
// cast is unchecked.
void kwVfxBezier::initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction) {
  kwVfxLine::initInstance(manager, t, instance, fraction);
  auto* bezier = static_cast<kwVfxBezierInstance*>(instance);
  const kwVfxBezierData* data = bezierData(this);
  if (data == nullptr) {
    bezier->_startHandle = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    bezier->_endHandle = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    return;
  }
  bezier->_startHandle = kwVfxDrawRanged(data->_startHandle, instance->_rng);
  bezier->_endHandle = kwVfxDrawRanged(data->_endHandle, instance->_rng);
}

void kwVfxBezier::updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                                 kwVfxPrimitiveInstance* instance) {
  // Calls the kwVfxPrimitive step by name, not through kwVfxLine, and ahead of the tests, so it
  // also runs for an instance that then draws nothing.
  kwVfxPrimitive::updateInstance(manager, helper, instance);
  const kwVfxBezierData* data = bezierData(this);
  const kwVfxBolt* b1 = startBolt();
  const kwVfxBolt* b2 = endBolt();
  if (helper == nullptr || data == nullptr || b1 == nullptr || b2 == nullptr || b1->_isCulled || b2->_isCulled) return;
  auto* bezier = static_cast<kwVfxBezierInstance*>(instance);
  Utils::kwRandomState& random = instance->_rng;
  const float t = kwVfxLifeFraction(instance);

  // Alpha is evaluated before the visibility tests because it takes part in them. A return below
  // skips the later evaluations, so the draws taken in an update can differ between a visible and
  // a hidden ribbon.
  const float alpha = kwVfxEvaluate(data->_alpha, t, random);
  const Math::kwVec3f s = kwVfxPointThrough(b1->_matrix, bezier->_startPosition);
  const Math::kwVec3f e = kwVfxPointThrough(b2->_matrix, bezier->_endPosition);
  if (!kwVfxFinite(s) || !kwVfxFinite(e)) return;
  const float length = kwVfxLength(kwVfxSub(e, s));
  if (!data->isVisible() || kwVfxNearlyZero(alpha) || kwVfxNearlyZero(length)) return;
  const float w1 = kwVfxEvaluate(data->_startWidth, t, random);
  const float w2 = kwVfxEvaluate(data->_endWidth, t, random);
  if (!std::isfinite(w1) || !std::isfinite(w2)) return;
  const Math::kwVec3f centre = kwVfxScale(kwVfxAdd(s, e), 0.5f);
  // The sphere sits midway between the end points, with half the length plus half the wider width
  // as radius: length 10 with widths 2 and 4 gives 7.
  if (!manager->isVisible(centre, (length + (w1 > w2 ? w1 : w2)) * 0.5f)) return;

  Math::kwVec3f h1 = bezier->_startHandle;
  Math::kwVec3f h2 = bezier->_endHandle;
  // With the flag set, handles are fractions of the distance between the ends: 0.5 at length 20
  // becomes 10. The scaling comes before the bolt matrix, as it applies to the offset and not to
  // the transformed point.
  if (scalesHandles(data)) {
    h1 = kwVfxScale(h1, length);
    h2 = kwVfxScale(h2, length);
  }
  h1 = kwVfxPointThrough(b1->_matrix, h1);
  // Each handle is a point in its own bolt's frame, measured from the bolt and not from the
  // instance's start or end position.
  h2 = kwVfxPointThrough(b2->_matrix, h2);
  if (!kwVfxFinite(h1) || !kwVfxFinite(h2)) return;

  Math::kwVec2f main[4];
  Math::kwVec2f mask[4];
  kwVfxTextureCorners(data->_animatedFrame, instance->_animatedFrame, random, main);
  kwVfxTextureCorners(data->_animatedFrameMask, instance->_animatedFrameMask, random, mask);
  const uint32_t colour = kwVfxPackColour(kwVfxEvaluateColorRgb(data->_red, data->_green, data->_blue, t, random, alpha));

  // Every sample first: a curve that leaves the finite numbers writes
  // nothing.
  Math::kwVec3f sideA[kSamples];
  Math::kwVec3f sideB[kSamples];
  const Math::kwVec3f& view = manager->_viewDirection;
  for (int i = 0; i < kSamples; ++i) {
    const float u = static_cast<float>(i) / 17.0f;
    Math::kwVec3f p;
    p.bezierInterpolate(u, s, h1, h2, e);
    Math::kwVec3f tangent;
    tangent.bezierDerivativeInterpolate(u, s, h1, h2, e);
    // The cross product is perpendicular to both the view direction and the curve, which turns the
    // ribbon's flat side to the camera at each sample.
    const Math::kwVec3f side = kwVfxNormalised(kwVfxCrossed(view, tangent));
    // Half the width, blended along the ribbon: widths 2 and 6 give 2 at the middle, for a full
    // width of 4.
    const float h = (w1 + (w2 - w1) * u) * 0.5f;
    sideA[i] = kwVfxAdd(p, kwVfxScale(side, h));
    sideB[i] = kwVfxSub(p, kwVfxScale(side, h));
    if (!kwVfxFinite(sideA[i]) || !kwVfxFinite(sideB[i])) return;
  }

  // Corners 0 and 1 are the two edges at the start, and corner 2 is the far end of edge 0. One
  // step serves both edges, which relies on corner 3 lying as far from 1 as 2 does from 0; after
  // 17 steps the last pair reaches the far corners.
  const Math::kwVec2f mainStep = (main[2] - main[0]) * kSampleStep;
  const Math::kwVec2f maskStep = (mask[2] - mask[0]) * kSampleStep;
  Math::kwVec2f mainA = main[0];
  Math::kwVec2f mainB = main[1];
  Math::kwVec2f maskA = mask[0];
  Math::kwVec2f maskB = mask[1];
  helper->restartStrip();
  for (int i = 0; i < kSamples; ++i) {
    helper->addVertex(kwVfxVertex(sideA[i], 0.0f, mainA, maskA, colour));
    helper->addVertex(kwVfxVertex(sideB[i], 0.0f, mainB, maskB, colour));
    mainA = mainA + mainStep;
    mainB = mainB + mainStep;
    maskA = maskA + maskStep;
    maskB = maskB + maskStep;
  }
  helper->endPrimitive();
}

void kwVfxBezier::drawDebugGeometry(kwVfxManager* manager) const {
  kwVfxLine::drawDebugGeometry(manager);
  const kwVfxBezierData* data = bezierData(this);
  const kwVfxBolt* b1 = startBolt();
  const kwVfxBolt* b2 = endBolt();
  if (data == nullptr || b1 == nullptr || b2 == nullptr || b1->_isCulled || b2->_isCulled) return;
  kwVfxDebugDrawer* drawer = manager->getDebugDrawer();
  if (drawer == nullptr) return;
  // A missing spawn location counts as no offset, so the marker starts at the bolt itself.
  const Math::kwVec3f o1 = data->_startSpawnLocation != nullptr ? data->_startSpawnLocation->_offsetPos._low
                                                                : Math::kwVec3f(0.0f, 0.0f, 0.0f);
  const Math::kwVec3f o2 = data->_endSpawnLocation != nullptr ? data->_endSpawnLocation->_offsetPos._low
                                                              : Math::kwVec3f(0.0f, 0.0f, 0.0f);
  const Math::kwVec3f p1 = kwVfxPointThrough(b1->_matrix, o1);
  const Math::kwVec3f p2 = kwVfxPointThrough(b2->_matrix, o2);
  const float length = kwVfxLength(kwVfxSub(p2, p1));
  if (!data->isVisible() || kwVfxNearlyZero(length)) return;
  if (manager->isDebugSphereCulled(kwVfxScale(kwVfxAdd(p1, p2), 0.5f), length * 0.5f)) return;
  // The middle of the range stands for the drawn handle: a low of 10 with a range of 4 gives 12.
  Math::kwVec3f h1 = kwVfxAdd(data->_startHandle._low, kwVfxScale(data->_startHandle._range, 0.5f));
  Math::kwVec3f h2 = kwVfxAdd(data->_endHandle._low, kwVfxScale(data->_endHandle._range, 0.5f));
  if (scalesHandles(data)) {
    h1 = kwVfxScale(h1, length);
    h2 = kwVfxScale(h2, length);
  }
  const Math::kwVec3f half(kHandleBoxHalfSize, kHandleBoxHalfSize, kHandleBoxHalfSize);
  // The boxes take the handle in bolt space along with the bolt's matrix, whereas the lines below
  // need end points that have already been transformed. That is why h1 and h2 stay untransformed
  // here, unlike in updateInstance.
  drawer->addSolidAABox(Render::kwDebugAABox(kwVfxSub(h1, half), kwVfxAdd(h1, half), b1->_matrix, kHandleColour));
  drawer->addSolidAABox(Render::kwDebugAABox(kwVfxSub(h2, half), kwVfxAdd(h2, half), b2->_matrix, kHandleColour));
  drawer->addLine(Render::kwDebugLine{p1, kwVfxPointThrough(b1->_matrix, h1), kHandleColour, kHandleColour});
  drawer->addLine(Render::kwDebugLine{p2, kwVfxPointThrough(b2->_matrix, h2), kHandleColour, kHandleColour});
}

}  // namespace Vfx
