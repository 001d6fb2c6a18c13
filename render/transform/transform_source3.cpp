/*
 * Evaluates keyframed transforms: a time is folded into one play cycle, bracketed by two keys, and
 * their packed floats are blended into a matrix. `getMatrix` drives this, taking the keys and the
 * fraction from `findKeys` and the floats from `channel`, which checks bounds so that a key the
 * data does not hold is skipped instead of read. Matrices act on row vectors: scale comes first,
 * then rotation about the centre, then translation. `setKeyFromMatrix` rewrites a key in place,
 * while `appendKey` adds one and relies on `_data` holding exactly `_dataStride` floats for each
 * time already in `_times`.
 */
#include "render/transform/transform_source3.h"

#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/text/report.h"
#include "math/quaternion.h"

using namespace Core;

namespace Sg {

namespace {

// The floats of one channel of key `index`, or null when the key does not
// hold them.
const float* channel(const kwTransformSource3& source, int index, int offset, int floats) {
  if (source._data == nullptr || index < 0 || index >= source.getKeyCount() || source._dataStride <= 0) return nullptr;
  // 64-bit arithmetic keeps a large index times stride from overflowing ahead of the bounds test.
  // With stride 7, key 2 and offset 3 the channel starts at float 17, so three floats need a list
  // of at least 20.
  const long long first = static_cast<long long>(index) * source._dataStride + offset;
  // The first test keeps a channel inside its own key; without it a large offset would reach into
  // the next key's floats.
  if (offset + floats > source._dataStride || first + floats > source._data->getCount()) return nullptr;
  return &(*source._data)[static_cast<int>(first)];
}

// Shares the bounds checks of the const overload; the cast only gives back the write access the
// caller already had.
float* channel(kwTransformSource3& source, int index, int offset, int floats) {
  return const_cast<float*>(channel(static_cast<const kwTransformSource3&>(source), index, offset, floats));
}

// v is before t on the timer circle.
bool before(float v, float t, float half) { return (t > v && t - v < half) || (t <= v && v - t > half); }

float signedSeconds(float a, float b) { return kwTimeArithmetic::subtractSeconds(a, b, true); }

// a / b, 0 when b is 0 or the quotient is not a number.
float fraction(float a, float b) {
  if (b == 0.0f) return 0.0f;
  const float f = a / b;
  return std::isfinite(f) ? f : 0.0f;
}

// Rows 0 to 2 of m get the rotation of q (other entries kept).
void setQuaternionRotation(Math::kwMatrix44f& m, float x, float y, float z, float w) {
  // Expects a unit quaternion, as nothing is normalised here. For (0, 0, 0.7071, 0.7071) row 0
  // becomes about (0, -1, 0), the image of the x axis.
  const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                         {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                         {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] = r[i][j];
}

// Translation row = c - c R for the centre c.
void turnAboutCentre(Math::kwMatrix44f& m, const Math::kwVec4f& centre) {
  const float c[3] = {centre.x, centre.y, centre.z};
  // A point p then maps to (p - c) R + c, so the centre stays put. Row 3 is overwritten, so this
  // has to run after the rotation is set and before a translation is added.
  for (int j = 0; j < 3; ++j) m.m[3][j] = c[j] - (c[0] * m.m[0][j] + c[1] * m.m[1][j] + c[2] * m.m[2][j]);
}

// Three floats of a channel by an interpolation code: 0 the earlier key,
// 1 linear; other codes leave `out` as it is and give false.
bool blend3(const float* a, const float* b, int code, float f, float out[3]) {
  if (a == nullptr) return false;
  // Without a later key, linear falls back to the earlier key's values.
  if (code == 0 || b == nullptr) {
    if (code != 0 && code != 1) return false;
    for (int j = 0; j < 3; ++j) out[j] = a[j];
    return true;
  }
  if (code != 1) return false;
  for (int j = 0; j < 3; ++j) out[j] = a[j] + f * (b[j] - a[j]);
  return true;
}

}  // namespace

// Folds the time into the cycle, then searches `_times` by halving, which needs key times in
// ascending order. With no keys both indices come back as 0, and `channel` rejects them.
float kwTransformSource3::findKeys(float t, int& key0, int& key1) const {
  const int n = getKeyCount();
  key0 = 0;
  key1 = n > 1 ? 1 : 0;
  if (n == 0) return 0.0f;
  const float d = _duration;
  const float range = kwTimeArithmetic::getWrapPeriod();
  const float half = kwTimeArithmetic::getHalfWrapPeriod();
  // A cycle of no length (or a time that is not a number) holds the first key.
  if (d == 0.0f || !std::isfinite(d) || !std::isfinite(t)) return 0.0f;
  float u = t;
  if (_playMode == Utils::KW_UTILS_PLAY_MODE_CLAMP) {
    // The same circle test as `before`, applied to t and the end: a small t that has wrapped past
    // a d near the top of the timer still counts as after the end.
    const bool isBefore = (d > t && d - t < half) || (d <= t && t - d > half);
    if (!isBefore) u = d;
  } else if (t >= d) {
    float whole = 0.0f;
    // With d = 4, t = 5 splits into 1 whole cycle and 0.25, so u = 1. That cycle is odd, so bounce
    // mirrors it to 4 - 1 = 3.
    const float part = std::modf(t / d, &whole);
    u = d * part;
    if (u >= range) u = std::fmod(u, range);
    if (_playMode == Utils::KW_UTILS_PLAY_MODE_BOUNCE && std::fmod(std::fabs(whole), 2.0f) == 1.0f) {
      u = signedSeconds(d, u);
      if (u < 0.0f) u += range;
      if (u >= range) u -= range;
    }
  }
  const kwFloatList& times = *_times;
  // The first key whose time is not before u.
  int lo = 0, hi = n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    // A key exactly at u is not before it. With times 0, 1, 3 and u = 1, p is 1, which gives keys
    // 0 and 1 with fraction 1.
    if (before(times[mid], u, half))
      lo = mid + 1;
    else
      hi = mid;
  }
  const int p = lo;
  if (p == 0) return 0.0f;
  if (p == n) {
    // Past the last key, loop mode blends towards the first key over the rest of the cycle: with
    // times 0, 1, 3, d = 4 and u = 3.5 the fraction is 0.5. Other modes hold the last key through
    // fraction 0.
    key0 = n - 1;
    key1 = 0;
    if (_playMode != Utils::KW_UTILS_PLAY_MODE_LOOP) return 0.0f;
    return fraction(signedSeconds(u, times[n - 1]), signedSeconds(d, times[n - 1]));
  }
  key0 = p - 1;
  key1 = p;
  // Equal neighbouring times give the earlier key.
  return fraction(signedSeconds(u, times[p - 1]), signedSeconds(times[p], times[p - 1]));
}

bool kwTransformSource3::getMatrix(Math::kwMatrix44f& out, float seconds) const {
  const float t = kwTimeArithmetic::subtractSeconds(seconds, _keyframeTimeOffset, false);
  int k0 = 0, k1 = 0;
  const float f = findKeys(t, k0, k1);
  out.makeIdentity();
  bool rotated = false;
  const int rotationCode = _interpolationMethod[1];
  if ((_componentChannels & kSource3Quaternion) != 0) {
    const float* a = channel(*this, k0, _channelOffsets[1], 4);
    const float* b = channel(*this, k1, _channelOffsets[1], 4);
    if (a != nullptr) {
      Math::kwQuaternionf q(0.0f, 0.0f, 0.0f, 1.0f);
      const Math::kwQuaternionf qa(a[0], a[1], a[2], a[3]);
      // When the data lacks the later key, the earlier one stands in for it and the rotation
      // holds.
      const Math::kwQuaternionf qb = b != nullptr ? Math::kwQuaternionf(b[0], b[1], b[2], b[3]) : qa;
      if (rotationCode == 0)
        q = qa;
      else if (rotationCode == 3)
        q.slerp(f, qa, qb);
      else if (rotationCode == 1)
        q.lerp(f, qa, qb);
      setQuaternionRotation(out, q.x, q.y, q.z, q.w);
      rotated = true;
    }
  }
  if ((_componentChannels & kSource3Euler) != 0) {
    const float* a = channel(*this, k0, _channelOffsets[1], 3);
    if (a != nullptr) {
      float angles[3] = {0.0f, 0.0f, 0.0f};
      blend3(a, channel(*this, k1, _channelOffsets[1], 3), rotationCode, f, angles);
      out.setRotation(angles[0], angles[1], angles[2]);
      rotated = true;
    }
  }
  if (rotated) turnAboutCentre(out, _centerOfRotation);
  if ((_componentChannels & kSource3Translation) != 0) {
    float v[3];
    if (blend3(channel(*this, k0, _channelOffsets[0], 3), channel(*this, k1, _channelOffsets[0], 3),
               _interpolationMethod[0], f, v)) {
      // Added, not assigned, because row 3 may already hold the offset from turning about the
      // centre.
      for (int j = 0; j < 3; ++j) out.m[3][j] += v[j];
    }
  }
  if ((_componentChannels & kSource3Scale) != 0) {
    const float* a = channel(*this, k0, _channelOffsets[2], 3);
    if (a != nullptr) {
      float s[3] = {0.0f, 0.0f, 0.0f};
      blend3(a, channel(*this, k1, _channelOffsets[2], 3), _interpolationMethod[2], f, s);
      // Scaling rows 0 to 2 applies the scale ahead of the rotation and leaves the translation in
      // row 3 unscaled.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] *= s[i];
    }
  }
  return true;
}

void kwTransformSource3::setKeyFromMatrix(int index, const Math::kwMatrix44f& m) {
  if ((_componentChannels & kSource3Translation) != 0) {
    if (float* t = channel(*this, index, _channelOffsets[0], 3))
      for (int j = 0; j < 3; ++j) t[j] = m.m[3][j];
  }
  float scale[3] = {1.0f, 1.0f, 1.0f};
  if ((_componentChannels & kSource3Scale) != 0) {
    if (float* s = channel(*this, index, _channelOffsets[2], 3)) {
      // A rotation's rows have length 1, so the length of each row is the scale of that axis.
      for (int i = 0; i < 3; ++i) s[i] = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
      // Negating all three scales flips the sign of the determinant, so what remains is a rotation
      // a quaternion can express. For diag(-2, 2, 2) the scales become -2 and the rest diag(1, -1,
      // -1), a half turn about x.
      if (m.determinant() < 0.0f)
        for (int i = 0; i < 3; ++i) s[i] = -s[i];
      for (int i = 0; i < 3; ++i) scale[i] = s[i];
    }
  }
  if ((_componentChannels & kSource3Quaternion) != 0) {
    if (float* q = channel(*this, index, _channelOffsets[1], 4)) {
      // The scale is divided out of a copy before the rotation is read. Without a scale channel
      // the divisors stay 1.
      Math::kwMatrix44f copy = m;
      for (int i = 0; i < 3; ++i) {
        if (scale[i] == 0.0f) continue;  // a flattened axis keeps its row
        for (int j = 0; j < 4; ++j) copy.m[i][j] /= scale[i];
      }
      Math::kwQuaternionf r;
      r.setMatrix(copy);
      q[0] = r.x;
      q[1] = r.y;
      q[2] = r.z;
      q[3] = r.w;
    }
  }
}

bool kwTransformSource3::hasValidKeys() const {
  const int n = getKeyCount();
  if (n == 0) return true;
  if (_dataStride <= 0 || _data == nullptr) return false;
  // Surplus floats are accepted; 3 keys of stride 7 need at least 21.
  if (static_cast<long long>(n) * _dataStride > _data->getCount()) return false;
  const struct {
    uint32_t bit;
    int offset, floats;
  } channels[] = {{kSource3Translation, _channelOffsets[0], 3},
                  {kSource3Quaternion, _channelOffsets[1], 4},
                  {kSource3Euler, _channelOffsets[1], 3},
                  {kSource3Scale, _channelOffsets[2], 3}};
  for (const auto& c : channels)
    if ((_componentChannels & c.bit) != 0 && c.offset + c.floats > _dataStride) return false;
  return true;
}

void kwTransformSource3::onFileLoaded() {
  kwObject::onFileLoaded();
  // Only warns: the keys stay in use, and `channel` skips whatever the lists do not hold.
  if (!hasValidKeys()) {
    kwReportWarning("kwTransformSource3: %d key times but the data holds %d floats of stride %d; missing keys give the identity.",
                    getKeyCount(), _data != nullptr ? _data->getCount() : 0, _dataStride);
  }
}

// Composes in the same order as `getMatrix`, but reads one key directly, with no time or blending.
void kwTransformSource3::getKeyMatrix(int index, Math::kwMatrix44f& out) const {
  out.makeIdentity();
  if ((_componentChannels & kSource3Quaternion) != 0) {
    if (const float* q = channel(*this, index, _channelOffsets[1], 4)) {
      setQuaternionRotation(out, q[0], q[1], q[2], q[3]);
      turnAboutCentre(out, _centerOfRotation);
    }
  }
  if ((_componentChannels & kSource3Translation) != 0) {
    if (const float* t = channel(*this, index, _channelOffsets[0], 3)) {
      for (int j = 0; j < 3; ++j) out.m[3][j] += t[j];
    }
  }
  if ((_componentChannels & kSource3Scale) != 0) {
    if (const float* s = channel(*this, index, _channelOffsets[2], 3)) {
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] *= s[i];
    }
  }
}

bool kwTransformSource3::appendKey(float seconds, std::initializer_list<float> values) {
  // All checks come before the first append, so a refusal leaves both lists unchanged. The order
  // of the times is not checked here, though `findKeys` depends on it.
  if (_data == nullptr || _times == nullptr || _dataStride <= 0 || static_cast<int>(values.size()) != _dataStride) return false;
  for (float f : values) _data->append(f);
  _times->append(seconds);
  return true;
}

KW_REGISTER_CLASS(kwTransformSource3, KW_FIELDS_kwTransformSource3)

}  // namespace Sg
