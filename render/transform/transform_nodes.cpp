#include "render/transform/transform_nodes.h"

#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/time_arithmetic.h"

using namespace Core;

namespace Sg {

int64_t kwTransformTimeNanoseconds(float seconds) {
  const float steps = seconds * 10000.0f;
  if (std::isnan(steps)) return 0;
  constexpr float kLimit = 9.2e13f;  // steps x 100000 stays inside 64 bits
  if (steps >= kLimit) return static_cast<int64_t>(kLimit) * 100000;
  if (steps <= -kLimit) return -static_cast<int64_t>(kLimit) * 100000;
  return static_cast<int64_t>(steps) * 100000;
}

bool kwTransform::isTransformable() const {
  if (getParentCount() > 1) return false;
  if (_transformInput3 != nullptr) {
    const Math::kwVec4f& c = _transformInput3->_centerOfRotation;
    return c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && c.w == 0.0f;
  }
  if (_transformInput != nullptr) return _transformInput->isTransformable();
  return true;
}

void kwTransform::transform(const Math::kwMatrix44f& matrix) {
  if (_transformInput3 != nullptr) {
    // Every key takes the matrix; the keys then turn about the origin.
    kwTransformSource3& source = *_transformInput3;
    for (int i = 0; i < source.getKeyCount(); ++i) {
      Math::kwMatrix44f key;
      source.getKeyMatrix(i, key);
      Math::kwMatrix44f product;
      product.multiply(key, matrix);
      source.setKeyFromMatrix(i, product);
    }
    source._centerOfRotation = Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  if (_transformInput != nullptr) {
    _transformInput->transform(matrix);
    return;
  }
  Math::kwMatrix44f product;
  product.multiply(_m, matrix);
  _m = product;
}

void kwTransform::reset() {
  if (_transformInput3 != nullptr) {
    _m = kSceneIdentity;
    return;
  }
  if (_transformInput == nullptr) return;  // a static matrix survives
  _transformInput->reset();
  _m = kSceneIdentity;
}

void kwTransform::getMatrixAt(float seconds, Math::kwMatrix44f& out) const {
  if (_transformInput3 != nullptr) {
    // The keyframed source at the walk's time in whole 0.1 ms steps.
    const float at = static_cast<float>(kwTransformTimeNanoseconds(seconds)) / 1.0e9f;
    _transformInput3->getMatrix(out, at);
    return;
  }
  if (_transformInput == nullptr) {
    out = _m;
    return;
  }
  out = kSceneIdentity;
  _transformInput->evaluate(out, kwTransformTimeNanoseconds(seconds));
}

float kwTimeTransform::mapTime(float t, float scale, float bias, float range) {
  if (!(range > 0.0f)) return 0.0f;
  float s = t * scale;
  if (s >= range) {
    float f = scale;
    if (scale >= 1.0f) {
      // Whole steps down from the scale until the product fits; a scale too
      // large for steps of one to change it takes the count at once.
      int steps = 0;
      do {
        const float next = f - 1.0f;
        if (next == f || ++steps > 4096) {
          const float k = std::floor(scale - range / t) + 1.0f;
          f = scale - (k > 1.0f ? k : 1.0f);
          break;
        }
        f = next;
      } while (t * f >= range && f >= 1.0f);
    }
    s = t * (scale - f);
  }
  float u = s + bias;
  if (u >= range) u = (s - range * 0.5f) + (bias - range * 0.5f);
  if (u < 0.0f) u += range;
  // Scales and biases far outside the timer's range still give a time in it.
  if (!(u >= 0.0f && u < range)) {
    u = std::isfinite(u) ? std::fmod(u, range) : 0.0f;
    if (u < 0.0f) u += range;
    if (!(u >= 0.0f && u < range)) u = 0.0f;
  }
  return u;
}

void kwTimeTransform::getLocalTime(float& out, float time) const {
  out = mapTime(time, _scale, _bias, Core::kwTimeArithmetic::getWrapPeriod());
}

KW_REGISTER_CLASS(kwTransformSource, KW_FIELDS_kwTransformSource)
KW_REGISTER_CLASS(kwTransform, KW_FIELDS_kwTransform)
KW_REGISTER_CLASS(kwSimpleTransform, KW_FIELDS_kwSimpleTransform)
KW_REGISTER_CLASS(kwTimeTransform, KW_FIELDS_kwTimeTransform)

}  // namespace Sg
