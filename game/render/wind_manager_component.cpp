/*
 * Builds one wind vector per update from a base speed, a direction and random gusts, and passes it
 * to the level's effect systems. onInitialize replaces stored values that are not finite; onUpdate
 * then alternates between gust and calm. Both states share `_gustTimer` and `_gustDuration`, and
 * `_inGust` tells which of the two they describe. The draws come from one static generator, so a
 * draw by one component changes what the next component gets.
 */
#include "game/render/wind_manager_component.h"

#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/text/report.h"
#include "framework/level/level.h"
#include "framework/systems_level/level_systems.h"
#include "game/render/render_tolerances.h"

namespace {

bool finite3(const Math::kwVec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite2(const Math::kwVec2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A step added to a running time: the sum drops by one period when it
// reaches it (the timers' period, read at each addition).
float addWrapped(float time, float step) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  float sum = time + step;
  if (sum >= period) sum -= period;
  return sum;
}

// A field that does not hold a finite value takes its default, reported.
void refuseFloat(const char* name, float& value, float fallback) {
  if (std::isfinite(value)) return;
  Core::kwReportWarning("WindManagerComponent: %s is not a finite number; %g is used.", name,
                        static_cast<double>(fallback));
  value = fallback;
}
void refuseRange(const char* name, Math::kwVec2f& value, const Math::kwVec2f& fallback) {
  if (finite2(value)) return;
  Core::kwReportWarning("WindManagerComponent: %s is not finite; (%g, %g) is used.", name,
                        static_cast<double>(fallback.x), static_cast<double>(fallback.y));
  value = fallback;
}

}  // namespace

void windDirectionGet(const Core::kwObject* owner, void* value) {
  *static_cast<Math::kwVec3f*>(value) = static_cast<const WindManagerComponent*>(owner)->getDirection();
}

// Goes through setDirection, so a value written by the property system is normalised, or refused
// when not finite.
void windDirectionSet(Core::kwObject* owner, const void* value) {
  static_cast<WindManagerComponent*>(owner)->setDirection(*static_cast<const Math::kwVec3f*>(value));
}

float WindManagerComponent::draw() {
  // The cached float is in [1, 2), so taking off 1 gives [0, 1). It is read before the step: the
  // first draw after resetRandom is 1 - 1 = 0.
  const float value = _rng._cachedFloat - 1.0f;
  Utils::kwRandomStep(_rng);
  return value;
}

// NaN fails the comparison and infinity the second test, which keeps both, and 0, out of the
// division by the length in onUpdate.
bool WindManagerComponent::isRunnable(float length) { return length > 0.0f && std::isfinite(length); }

void WindManagerComponent::setDirection(const Math::kwVec3f& direction) {
  if (!finite3(direction)) {
    Core::kwReportWarning("WindManagerComponent: the direction (%g, %g, %g) is not finite; it stays (%g, %g, %g).",
                          static_cast<double>(direction.x), static_cast<double>(direction.y),
                          static_cast<double>(direction.z), static_cast<double>(_directionInternal.x),
                          static_cast<double>(_directionInternal.y), static_cast<double>(_directionInternal.z));
    return;
  }
  const float length =
      std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z + kSmallestNormal);
  _directionInternal = Math::kwVec3f(direction.x / length, direction.y / length, direction.z / length);
}

void WindManagerComponent::onInitialize() {
  refuseFloat("_minimumSpeed", _minimumSpeed, 0.0f);
  refuseFloat("_gustFrequency", _gustFrequency, 1.0f);
  refuseRange("_gustSpeedRange", _gustSpeedRange, Math::kwVec2f(0.0f, 2000.0f));
  refuseRange("_gustDurationRange", _gustDurationRange, Math::kwVec2f(2.0f, 10.0f));
  // `_directionInternal` is persistent itself, so a loaded value gets here without passing through
  // setDirection.
  if (!finite3(_directionInternal)) {
    Core::kwReportWarning("WindManagerComponent: the direction is not finite; the wind has none.");
    _directionInternal = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  }
  Component::onInitialize();
}

void WindManagerComponent::startGust() {
  if (_inGust) return;
  _inGust = true;
  // The peak is drawn first, then the length; swapping them changes the gusts a seed gives. With
  // the default ranges, draws of 0.5 and 0.25 give a peak of 1000 and a length of 4.
  const float r1 = draw();
  const float r2 = draw();
  _gustMaxSpeed = _gustSpeedRange.x + r1 * (_gustSpeedRange.y - _gustSpeedRange.x);
  _gustDuration = _gustDurationRange.x + r2 * (_gustDurationRange.y - _gustDurationRange.x);
}

void WindManagerComponent::onUpdate(float seconds) {
  _speed = _minimumSpeed;
  if (_enableGusts || _inGust) {
    // `_gustDuration` starts at 0, which cannot run, so with gusts enabled the first update starts
    // a gust.
    _gustTimer = addWrapped(_gustTimer, seconds);
    // A length that cannot run ends now.
    if (!isRunnable(_gustDuration) || _gustTimer >= _gustDuration) {
      _gustTimer = 0.0f;
      if (_inGust) {
        _inGust = false;
        // A range of (2, 10) with a frequency of 2 gives a calm between 1 and 5.
        const float x = _gustDurationRange.x / _gustFrequency;
        const float y = _gustDurationRange.y / _gustFrequency;
        _gustDuration = x + draw() * (y - x);
      } else if (_enableGusts) {
        startGust();
      }
    }
    if (_inGust && isRunnable(_gustDuration)) {
      // t goes from -1 to 1 over the gust: at time 1 of 4 it is -0.5, which adds 0.75 of the peak.
      const float t = 2.0f * _gustTimer / _gustDuration - 1.0f;
      _speed = _speed + _gustMaxSpeed * (1.0f - t * t);
    }
  }
  // The fields are public and can change after onInitialize, so the sum is checked again before
  // the effect systems get it.
  if (!std::isfinite(_speed)) _speed = std::isfinite(_minimumSpeed) ? _minimumSpeed : 0.0f;
  _wind = Math::kwVec3f(_speed * _directionInternal.x, _speed * _directionInternal.y, _speed * _directionInternal.z);
  if (Level* level = getLevel()) {
    if (level->_vfxWorld != nullptr) level->_vfxWorld->setWind(_wind);
    if (level->_vfxScreen != nullptr) level->_vfxScreen->setWind(_wind);
  }
}

KW_REGISTER_CLASS(WindManagerComponent, KW_FIELDS_WindManagerComponent)
