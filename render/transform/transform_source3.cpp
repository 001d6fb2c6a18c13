#include "render/transform/transform_source3.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

using namespace Core;

namespace Sg {

namespace {

// The floats of one channel of key `index`, or null when the key does not
// hold them.
const float* channel(const kwTransformSource3& source, int index, int offset, int floats) {
  if (source._data == nullptr || index < 0 || index >= source.getKeyCount() || source._dataStride <= 0) return nullptr;
  const long long first = static_cast<long long>(index) * source._dataStride + offset;
  if (offset + floats > source._dataStride || first + floats > source._data->getCount()) return nullptr;
  return &(*source._data)[static_cast<int>(first)];
}

}  // namespace

bool kwTransformSource3::getMatrix(Math::kwMatrix44f& out, float /*seconds*/) const {
  getKeyMatrix(0, out);
  return true;
}

void kwTransformSource3::getKeyMatrix(int index, Math::kwMatrix44f& out) const {
  out.makeIdentity();
  if ((_componentChannels & kSource3Quaternion) != 0) {
    if (const float* q = channel(*this, index, _channelOffsets[1], 4)) {
      const float x = q[0], y = q[1], z = q[2], w = q[3];
      const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = r[i][j];
      // Turned about the centre: c - c R.
      const float c[3] = {_centerOfRotation.x, _centerOfRotation.y, _centerOfRotation.z};
      for (int j = 0; j < 3; ++j) out.m[3][j] = c[j] - (c[0] * r[0][j] + c[1] * r[1][j] + c[2] * r[2][j]);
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

KW_REGISTER_CLASS(kwTransformSource3, KW_FIELDS_kwTransformSource3)

}  // namespace Sg
