/*
 * Turns one cylinder instance into a triangle strip for the current moment of its life.
 * updateInstance places the two end points through their bolts, evaluates widths, offsets, arc
 * angles and alpha from the instance's random state, then builds two rings of points and stitches
 * them together. Exits before the visibility test passes add no vertices here, while later ones
 * write a degenerate strip with as many vertices as a drawn one.
 */
#include <cmath>

#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_primitive_geometry.h"
#include "effects/vfx/vfx_runtime_objects.h"

// The cylinder primitive: an open tube, or an arc of one, between the two
// points.

namespace Vfx {

namespace {

// 24 points make 23 steps. kRingStep and the 23.0f that divides the arc in updateInstance both
// depend on this count, so the three must change together.
constexpr int kRingPoints = 24;
constexpr float kRingStep = 0.0434782617f;  // 1 / 23

const kwVfxCylinderData* cylinderData(const kwVfxPrimitive* primitive) {
  const kwVfxPrimitiveData* data = primitive->_source;
  return data != nullptr && data->isOfType(kwVfxCylinderData::getClassMetaSafe())
             ? static_cast<const kwVfxCylinderData*>(data)
             : nullptr;
}

// Every ring pair degenerate at the origin with colour 0: the vertex
// count of an instance that is invisible or too thin stays 50.
void writePlaceholder(Sg::kwProcGeometryHelper* helper) {
  const Math::kwVec2f none(0.0f, 0.0f);
  const Sg::kwProcGeometryVertex origin = kwVfxVertex(Math::kwVec3f(0.0f, 0.0f, 0.0f), 0.0f, none, none, 0u);
  helper->restartStrip();
  for (int i = 0; i < 2 * kRingPoints; ++i) helper->addVertex(origin);
  helper->endPrimitive();
}

}  // namespace

// One draw u serves all three coefficients, so they move through their ranges together. With a =
// 4, b = 2, c = 1, no ranges and t = 0.5 the value is 1 + 1 + 1 = 3, and a _max of 2 cuts it to 2.
// A NaN fails both comparisons and comes back as _max.
float kwVfxEvaluateQuadratic(const kwRangedQuadratic& q, float t, Utils::kwRandomState& random) {
  const float u = kwVfxFullDraw(random);
  const float value = (q._a + u * q._aRange) * t * t + (q._b + u * q._bRange) * t + (q._c + u * q._cRange);
  if (value < q._min) return q._min;
  return value < q._max ? value : q._max;
}

void kwVfxCylinder::updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                                   kwVfxPrimitiveInstance* instance) {
  kwVfxPrimitive::updateInstance(manager, helper, instance);
  const kwVfxCylinderData* data = cylinderData(this);
  const kwVfxBolt* b1 = startBolt();
  const kwVfxBolt* b2 = endBolt();
  if (helper == nullptr || data == nullptr || b1 == nullptr || b2 == nullptr || b1->_isCulled || b2->_isCulled) return;
  auto* line = static_cast<kwVfxLineInstance*>(instance);
  // The evaluations below share this state by reference, so reordering them can change which
  // random number each parameter gets.
  Utils::kwRandomState& random = instance->_rng;
  const float t = kwVfxLifeFraction(instance);

  const Math::kwVec3f s = kwVfxPointThrough(b1->_matrix, line->_startPosition);
  const Math::kwVec3f e = kwVfxPointThrough(b2->_matrix, line->_endPosition);
  // A point that is not finite (damaged data) is not drawn this frame.
  if (!kwVfxFinite(s) || !kwVfxFinite(e)) return;
  const Math::kwVec3f se = kwVfxSub(e, s);
  const float length = kwVfxLength(se);
  // Widths are diameters: each is halved to a radius and scaled by the bolt at its own end.
  const float r1 = kwVfxEvaluate(data->_startWidth, t, random) * 0.5f * b1->_scale;
  const float r2 = kwVfxEvaluate(data->_endWidth, t, random) * 0.5f * b2->_scale;
  const float o1 = kwVfxEvaluate(data->_startOffset, t, random);
  const float o2 = kwVfxEvaluate(data->_endOffset, t, random);
  const Math::kwVec3f centre = kwVfxAdd(s, kwVfxScale(se, (o1 + o2) * 0.5f));
  if (!manager->isVisible(centre, length * 0.5f + (r1 > r2 ? r1 : r2))) return;
  const float alpha = kwVfxEvaluate(data->_alpha, t, random);
  const float startArc = kwVfxEvaluateQuadratic(data->_startArcAngle, t, random);
  const float endArc = kwVfxEvaluateQuadratic(data->_endArcAngle, t, random);
  const float roll = kwVfxEvaluate(data->_orientationAngle, t, random);
  const float theta0 = (startArc + roll) * kVfxRadians;
  // The arc is split into 23 equal steps: from 0 to 230 each step is 10 before the conversion, and
  // the last point lands on 230 plus the roll.
  const float sigma = (endArc - startArc) * kVfxRadians / 23.0f;
  const float from = o1 * length;
  const float to = o2 * length;
  // One radius may be zero, which gives a cone; only two zero radii count as too thin. Leaving
  // here on a near-zero length also protects the division by length below.
  if (!data->isVisible() || kwVfxNearlyZero(alpha) || kwVfxNearlyZero(length) || kwVfxNearlyZero(from - to) ||
      (kwVfxNearlyZero(r1) && kwVfxNearlyZero(r2)) || !std::isfinite(r1) || !std::isfinite(r2) ||
      !std::isfinite(theta0) || !std::isfinite(sigma)) {
    writePlaceholder(helper);
    return;
  }

  const bool billboard = ((data->_lineFlags >> 5) & 1u) != 0;
  const Math::kwMatrix44f frame = kwVfxSegmentFrame(manager, s, kwVfxScale(se, 1.0f / length), billboard);
  const uint32_t colour = kwVfxPackColour(kwVfxEvaluateColorRgb(data->_red, data->_green, data->_blue, t, random, alpha));
  Math::kwVec2f main[4];
  Math::kwVec2f mask[4];
  kwVfxTextureCorners(data->_animatedFrame, instance->_animatedFrame, random, main);
  kwVfxTextureCorners(data->_animatedFrameMask, instance->_animatedFrameMask, random, mask);

  // The ring turned step by step from the angle before the first: four
  // trigonometric calls in all.
  Math::kwVec3f endRing[kRingPoints];
  Math::kwVec3f startRing[kRingPoints];
  float c = std::cos(theta0 - sigma);
  float sn = std::sin(theta0 - sigma);
  const float cs = std::cos(sigma);
  const float ss = std::sin(sigma);
  for (int i = 0; i < kRingPoints; ++i) {
    // The angle-sum formulas need the old cosine and sine, so both results are computed before
    // either is overwritten.
    const float nc = c * cs - sn * ss;
    const float ns = sn * cs + c * ss;
    c = nc;
    sn = ns;
    endRing[i] = kwVfxFramePoint(frame, r2 * sn, to, r2 * c);
    startRing[i] = kwVfxFramePoint(frame, r1 * sn, from, r1 * c);
    // No vertex has been added yet, so the placeholder can still replace the whole strip.
    if (!kwVfxFinite(endRing[i]) || !kwVfxFinite(startRing[i])) {
      writePlaceholder(helper);
      return;
    }
  }
  // Corners 0 and 1 belong to the first end and start points, and corner 2 lies across the arc
  // from corner 0. Both edges advance by the same step, and 23 steps bring the end edge to corner
  // 2.
  const Math::kwVec2f mainStep = (main[2] - main[0]) * kRingStep;
  const Math::kwVec2f maskStep = (mask[2] - mask[0]) * kRingStep;
  Math::kwVec2f mainEnd = main[0];
  Math::kwVec2f mainStart = main[1];
  Math::kwVec2f maskEnd = mask[0];
  Math::kwVec2f maskStart = mask[1];
  helper->restartStrip();
  for (int i = 0; i < kRingPoints; ++i) {
    helper->addVertex(kwVfxVertex(endRing[i], 1.0f, mainEnd, maskEnd, colour));
    helper->addVertex(kwVfxVertex(startRing[i], 1.0f, mainStart, maskStart, colour));
    mainEnd = mainEnd + mainStep;
    mainStart = mainStart + mainStep;
    maskEnd = maskEnd + maskStep;
    maskStart = maskStart + maskStep;
  }
  helper->endPrimitive();
}

}  // namespace Vfx
