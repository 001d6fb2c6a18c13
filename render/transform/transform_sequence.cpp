#include "render/transform/transform_sequence.h"

#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace Sg {

KW_REGISTER_CLASS(kwTransformSource2, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwTransformSource2Keyframed, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwTransformSequence2, KW_FIELDS_kwTransformSequence2)
KW_REGISTER_CLASS(kwTransformSource2List, KW_NO_FIELDS, Core::kwHolds<kwTransformSource2>{})

bool kwTransformSource2::getMatrix(Math::kwMatrix44f& out, float) const {
  out.makeIdentity();
  return true;
}

void kwTransformSequence2::userRelease() {
  Core::kwObjectReleaseAndClear(_timeList);
  Core::kwObjectReleaseAndClear(_translationList);
  kwTransformSource2Keyframed::userRelease();
}

int kwTransformSequence2::getEndTime() const {
  return _timeList != nullptr && _timeList->getCount() > 0 ? (*_timeList)[_timeList->getCount() - 1] : 0;
}

void kwTransformSequence2::appendKey(int32_t milliseconds, const Math::kwVec3f& translation) {
  if (_timeList == nullptr || _translationList == nullptr) return;
  _timeList->append(milliseconds);
  _translationList->append(translation);
}

bool kwTransformSequence2::getMatrix(Math::kwMatrix44f& out, float seconds) const {
  out.makeIdentity();
  if (_timeList == nullptr || _translationList == nullptr) return true;
  // Loaded lists of different lengths use the keys both have.
  const int n = _timeList->getCount() < _translationList->getCount() ? _timeList->getCount() : _translationList->getCount();
  if (n == 0) return true;
  const double t = static_cast<double>(seconds) * 1000.0 - _timeOffset;
  const Core::kwIntList& times = *_timeList;
  const Math::kwVec3fList& keys = *_translationList;
  Math::kwVec3f p = keys[0];
  if (std::isnan(t) || t <= times[0]) {
    p = keys[0];
  } else if (t >= times[n - 1]) {
    p = keys[n - 1];
  } else {
    int upper = 1;
    while (upper < n - 1 && times[upper] < t) ++upper;
    const double span = static_cast<double>(times[upper]) - times[upper - 1];
    // Keys at (about) the same time give the lower key.
    const float f = span < 1e-6 ? 0.0f : static_cast<float>((t - times[upper - 1]) / span);
    const Math::kwVec3f& a = keys[upper - 1];
    const Math::kwVec3f& b = keys[upper];
    p = Math::kwVec3f(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z));
  }
  out.m[3][0] = p.x;
  out.m[3][1] = p.y;
  out.m[3][2] = p.z;
  return true;
}

}  // namespace Sg
