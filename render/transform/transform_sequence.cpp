/*
 * Samples keyframed translations and rotations at integer millisecond times and adds new keys to
 * the same tracks. A query first turns its time into two key indices and a fraction through
 * locate, which applies the offset and play mode, and the AtKeys methods then blend the list
 * entries. findKeys does a similar search for callers that want an adjacent key pair. The channel
 * lists run parallel to the time list by index, and a shorter one repeats its last entry. The
 * caller's cache index carries the last position between queries, so steadily advancing times need
 * only a short scan.
 */
#include "render/transform/transform_sequence.h"

#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"

namespace Sg {

KW_REGISTER_CLASS(kwTransformSource2, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwTransformSource2Keyframed, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwTransformSequence2, KW_FIELDS_kwTransformSequence2)
KW_REGISTER_CLASS(kwTransformSource2List, KW_NO_FIELDS, Core::kwHolds<kwTransformSource2>{})

namespace {

constexpr uint8_t kDefaultInterpolation[5] = {1, 3, 1, 1, 1};

// A null list counts as empty, so the getters need one test for both cases.
template <typename List>
int countOf(const List* list) {
  return list != nullptr ? list->getCount() : 0;
}

}  // namespace

void kwTransformSequence2::onConstructed(bool constructing) {
  kwTransformSource2Keyframed::onConstructed(constructing);
  for (int i = 0; i < 5; ++i) _interpolation[i] = kDefaultInterpolation[i];
}

// The codes are set after the base call, so whatever values the file held for them are dropped.
void kwTransformSequence2::onFileLoaded() {
  kwTransformSource2Keyframed::onFileLoaded();
  for (int i = 0; i < 5; ++i) _interpolation[i] = kDefaultInterpolation[i];
  const int n = getKeyCount();
  const struct {
    uint32_t bit;
    int count;
    const char* name;
  } lists[] = {{kSource2Translation, countOf(_translationList), "translations"},
               {kSource2Quaternion, countOf(_quaternionList), "rotations"},
               {kSource2Scale, countOf(_scaleList), "scales"},
               {kSource2Shear, countOf(_shearList), "shears"}};
  for (const auto& list : lists) {
    // An empty list gives no warning because the getters treat it as a missing channel, not a
    // short one.
    if ((_supportedTransforms & list.bit) != 0 && list.count != 0 && list.count < n)
      Core::kwReportWarning("kwTransformSequence2 '%s': %d key times but %d %s; the keys past them hold the last one.",
                      getName().c_str(), n, list.count, list.name);
  }
  for (int i = 1; i < n; ++i) {
    if ((*_timeList)[i] < (*_timeList)[i - 1]) {
      Core::kwReportWarning("kwTransformSequence2 '%s': key times do not increase at key %d.", getName().c_str(), i);
      break;
    }
  }
}

// The pointers are cleared as well as released, so a later query finds zero keys instead of a
// dangling list. The base class goes last.
void kwTransformSequence2::userRelease() {
  Core::kwObjectReleaseAndClear(_timeList);
  Core::kwObjectReleaseAndClear(_translationList);
  Core::kwObjectReleaseAndClear(_quaternionList);
  Core::kwObjectReleaseAndClear(_scaleList);
  Core::kwObjectReleaseAndClear(_shearList);
  kwTransformSource2Keyframed::userRelease();
}

// This is the stored key time; neither _timeOffset nor _duration is applied to it.
int kwTransformSequence2::getEndTime() const {
  const int n = getKeyCount();
  return n > 0 ? (*_timeList)[n - 1] : 0;
}

int kwTransformSequence2::getKeyTime(int index) const {
  return index >= 0 && index < getKeyCount() ? (*_timeList)[index] : 0;
}

// Expects a single channel bit: a combined mask such as 3 matches no case and gives 0.
int kwTransformSequence2::getInterpolation(uint32_t bit) const {
  if (bit == kSource2Translation) return _interpolation[0];
  if (bit == kSource2Quaternion || bit == kSource2Euler) return _interpolation[1];
  if (bit == kSource2Scale) return _interpolation[2];
  return 0;
}

// Nothing is added unless both lists exist, which keeps time and value at the same index. The
// order of times is not checked here, though the searches depend on it, and _duration stays as it
// was.
void kwTransformSequence2::appendKey(int32_t milliseconds, const Math::kwVec3f& translation) {
  if (_timeList == nullptr || _translationList == nullptr) return;
  _timeList->append(milliseconds);
  _translationList->append(translation);
  _supportedTransforms |= kSource2Translation;
}

bool kwTransformSequence2::locate(int32_t time, int& cache, int& key0, int& key1, float& f) const {
  const int n = getKeyCount();
  f = 0.0f;
  key0 = key1 = 0;
  if (n == 0) return false;
  const Core::kwIntList& times = *_timeList;
  // Widened to 64 bits before the subtraction, so a large offset cannot overflow.
  const int64_t t = static_cast<int64_t>(time) - _timeOffset;
  const int64_t first = times[0], last = times[n - 1];
  const int64_t end = first + _duration;
  // The default of -1 becomes 4294967295 here, while end becomes first - 1. Times from the first
  // key on therefore enter the switch, but the modulo leaves d unchanged, so repeat runs through
  // the keys once and then holds the last one.
  const uint32_t duration = static_cast<uint32_t>(_duration);
  int64_t u = t;
  if (t > end) {
    const uint32_t d = static_cast<uint32_t>(t - first);
    switch (_playMode) {
      case Utils::KW_UTILS_PLAY_MODE_BOUNCEONCE:
      case Utils::KW_UTILS_PLAY_MODE_MANUAL:
        return true;
      case Utils::KW_UTILS_PLAY_MODE_CLAMP:
        key0 = key1 = n - 1;
        return true;
      case Utils::KW_UTILS_PLAY_MODE_BOUNCE:
        if (duration == 0) {
          u = first;
        } else {
          // Odd cycles run backwards from the end. With first 0, duration 200 and t 250, k is 1
          // and r is 50, so u is 150.
          const uint32_t k = d / duration, r = d - k * duration;
          u = (k & 1u) != 0 ? end - r : first + r;
        }
        break;
      default:  // repeat and loop
        u = duration == 0 ? first : first + d % duration;
        // After a wrap the cached key lies beyond u, so the scan restarts at the front instead of
        // stepping back through the keys.
        if (cache != 1 && cache >= 1 && cache < n && u < times[cache - 1]) cache = 1;
        break;
    }
  } else if (t < first) {
    return true;
  }
  if (n == 1) return true;
  // The duration may reach past the last key. Only loop blends across that gap: with the last key
  // at 200 and end at 300, u = 250 gives the last key, key 0 and f = 0.5.
  if (u > last) {
    if (_playMode != Utils::KW_UTILS_PLAY_MODE_LOOP) {
      key0 = key1 = n - 1;
      return true;
    }
    key0 = n - 1;
    key1 = 0;
    const double span = static_cast<double>(end - last);
    // A zero or negative span, as with a duration of -1, gives 0 and so stays on the last key.
    f = span < 1e-6 ? 0.0f : static_cast<float>(static_cast<double>(u - last) / span);
    return true;
  }
  // An unusable cache restarts at 1. The walk then goes forward or back until the pair encloses u:
  // keys 0, 100, 200 with u = 150 end at cache 2, key0 1 and f = 0.5.
  if (cache < 1 || cache > n - 1) cache = 1;
  while (cache < n - 1 && times[cache] < u) ++cache;
  while (cache > 1 && times[cache - 1] > u) --cache;
  key0 = cache - 1;
  key1 = cache;
  const double span = static_cast<double>(times[key1]) - times[key0];
  f = span < 1e-6 ? 0.0f : static_cast<float>(static_cast<double>(u - times[key0]) / span);
  return true;
}

// With no translations, or a code other than 0 or 1, t keeps the caller's value. The result is the
// rotation's alone.
int kwTransformSequence2::getTranslationAndRotationAtKeys(Math::kwQuaternionf& q, Math::kwVec3f& t, int key0,
                                                          int key1, float f) const {
  const int n = countOf(_translationList);
  if (n > 0) {
    const Math::kwVec3f& a = (*_translationList)[key0 < n ? key0 : n - 1];
    const Math::kwVec3f& b = (*_translationList)[key1 < n ? key1 : n - 1];
    if (_interpolation[0] == 1)
      t = Math::kwVec3f(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z));
    else if (_interpolation[0] == 0)
      t = a;
  }
  return getRotationAtKeys(q, key0, key1, f);
}

// An empty list leaves out untouched yet still returns 0; getRotation tests for that case
// beforehand and returns 1.
int kwTransformSequence2::getRotationAtKeys(Math::kwQuaternionf& out, int key0, int key1, float f) const {
  const int n = countOf(_quaternionList);
  if (n == 0) return 0;
  const Math::kwQuaternionf& a = (*_quaternionList)[key0 < n ? key0 : n - 1];
  const Math::kwQuaternionf& b = (*_quaternionList)[key1 < n ? key1 : n - 1];
  if (_interpolation[1] == 0)
    out = a;
  else if (_interpolation[1] == 3)
    out.slerp(f, a, b);
  else
    out.lerp(f, a, b);
  return 0;
}

int kwTransformSequence2::getTranslation(Math::kwVec3f& out, int32_t time, int& cache) const {
  if (countOf(_translationList) == 0) return 1;
  int k0, k1;
  float f;
  if (!locate(time, cache, k0, k1, f)) return 1;
  const int n = countOf(_translationList);
  // Indices are clamped for short lists: key 5 in a list of three reads entry 2.
  const Math::kwVec3f& a = (*_translationList)[k0 < n ? k0 : n - 1];
  const Math::kwVec3f& b = (*_translationList)[k1 < n ? k1 : n - 1];
  if (_interpolation[0] == 1)
    out = Math::kwVec3f(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z));
  else if (_interpolation[0] == 0)
    out = a;
  return 0;
}

int kwTransformSequence2::getRotation(Math::kwQuaternionf& out, int32_t time, int& cache) const {
  if (countOf(_quaternionList) == 0) return 1;
  int k0, k1;
  float f;
  if (!locate(time, cache, k0, k1, f)) return 1;
  return getRotationAtKeys(out, k0, k1, f);
}

int kwTransformSequence2::getTranslationAndRotation(Math::kwQuaternionf& q, Math::kwVec3f& t, int32_t time,
                                                    int& cache) const {
  int k0, k1;
  float f;
  // Without keys this returns 0 with q and t unchanged, so callers should initialise both.
  if (!locate(time, cache, k0, k1, f)) return 0;
  return getTranslationAndRotationAtKeys(q, t, k0, k1, f);
}

// Unlike locate, the pair is always adjacent when there are two or more keys, and times outside
// them are expressed by a fraction of 0 or 1. Loop mode does not blend from the last key to the
// first here.
float kwTransformSequence2::findKeys(int32_t time, int& key0, int& cache) const {
  const int n = getKeyCount();
  key0 = 0;
  if (n < 2) {
    cache = 0;
    return 0.0f;
  }
  const Core::kwIntList& times = *_timeList;
  const int64_t t = static_cast<int64_t>(time) - _timeOffset;
  const int64_t first = times[0], last = times[n - 1];
  const uint32_t duration = static_cast<uint32_t>(_duration);
  int64_t u = t;
  const uint32_t d = static_cast<uint32_t>(t - first);
  if (_playMode == Utils::KW_UTILS_PLAY_MODE_REPEAT || _playMode == Utils::KW_UTILS_PLAY_MODE_LOOP) {
    // The wrap also applies at exactly first + duration, which maps to the first key; locate wraps
    // only times beyond that point.
    u = duration == 0 ? first : first + d % duration;
    if (cache != 1 && cache >= 1 && cache < n && u < times[cache - 1]) cache = 1;
  } else if (_playMode == Utils::KW_UTILS_PLAY_MODE_BOUNCE && t > first + _duration) {
    if (duration == 0) {
      u = first;
    } else {
      const uint32_t k = d / duration, r = d - k * duration;
      u = (k & 1u) != 0 ? first + _duration - r : first + r;
    }
  }
  if (u < first) {
    cache = 1;
    return 0.0f;
  }
  if (u > last) {
    // Past the end the last pair is returned with fraction 1, which selects the last key.
    key0 = n - 2;
    cache = n - 1;
    return 1.0f;
  }
  if (cache < 1 || cache > n - 1) cache = 1;
  while (cache < n - 1 && times[cache] < u) ++cache;
  while (cache > 1 && times[cache - 1] > u) --cache;
  key0 = cache - 1;
  const double span = static_cast<double>(times[cache]) - times[key0];
  return span < 1e-6 ? 0.0f : static_cast<float>(static_cast<double>(u - times[key0]) / span);
}

// A time that already has a key succeeds without changing anything. Sources with Euler keys are
// refused before any list is touched.
int kwTransformSequence2::insertKey(int32_t time) {
  if (_timeList == nullptr) return 1;
  const int n = getKeyCount();
  for (int i = 0; i < n; ++i)
    if ((*_timeList)[i] == time) return 0;
  const uint32_t bits = _supportedTransforms;
  if ((bits & kSource2Euler) != 0) return 1;
  // All channels are sampled before the time is inserted; otherwise the new time would shift the
  // key indices against the value lists. The cache goes back to 1 so that each query starts its
  // own search.
  int cache = 1;
  Math::kwVec3f translation(0.0f, 0.0f, 0.0f);
  if ((bits & kSource2Translation) != 0) getTranslation(translation, time, cache);
  cache = 1;
  Math::kwQuaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
  if ((bits & kSource2Quaternion) != 0) getRotation(rotation, time, cache);
  Math::kwVec3f scale(0.0f, 0.0f, 0.0f), shear(0.0f, 0.0f, 0.0f);
  cache = 1;
  if ((bits & kSource2Scale) != 0 && getScale(scale.x, scale.y, scale.z, time, cache) != 0) scale = {0.0f, 0.0f, 0.0f};
  cache = 1;
  if ((bits & kSource2Shear) != 0 && getShear(shear.x, shear.y, shear.z, time, cache) != 0) shear = {0.0f, 0.0f, 0.0f};
  // The new key goes behind the keys at or before its time: 50 between keys 0 and 100 gets index
  // 1.
  int index = 0;
  while (index < n && (*_timeList)[index] <= time) ++index;
  _timeList->insert(index, time);
  // A list shorter than the keys takes the value at its end.
  auto put = [index](auto* list, const auto& value) {
    if (list == nullptr) return;
    list->insert(index <= list->getCount() ? index : list->getCount(), value);
  };
  if ((bits & kSource2Translation) != 0) put(_translationList, translation);
  if ((bits & kSource2Quaternion) != 0) put(_quaternionList, rotation);
  if ((bits & kSource2Scale) != 0) put(_scaleList, scale);
  if ((bits & kSource2Shear) != 0) put(_shearList, shear);
  return 0;
}

}  // namespace Sg
