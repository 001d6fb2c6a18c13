/*
 * Does arithmetic on a circular timer and converts between seconds and frame counts for reflected
 * properties. The comparisons build on each other: `reaches` adds a tolerance to `after`, and the
 * two length loops use them to decide when to stop. The binding functions record bound fields in
 * one static list, which a shutdown callback walks to give the inner fields back.
 */
#include "ui/action/trellis_time.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/time_arithmetic.h"

namespace Trellis {

// Takes off one period at most, so both operands should already lie on the circle. With P = 16384,
// 16000 + 1000 reaches P and becomes 7808 + (-7192) = 616.
float wrappedAdd(float a, float b) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  float sum = a + b;
  if (sum >= period) sum = (a - half) + (b - half);
  if (sum < 0.0f) sum += period;
  return sum;
}

// With P = 16384, after(10, 16380) is true because the gap of 16370 exceeds 8192. Points exactly
// half a period apart are not after each other in either order.
bool after(float a, float b) {
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  if (a > b) return a - b < half;
  return b - a > half;
}

bool reaches(float a, float b) { return std::fabs(a - b) < kTimeEpsilon || after(a, b); }

float subtractSeconds(float a, float b, bool isSigned) { return Core::kwTimeArithmetic::subtractSeconds(a, b, isSigned); }

float finiteOrZero(float seconds) { return std::isfinite(seconds) ? seconds : 0.0f; }

float ontoCircle(float seconds) {
  if (!std::isfinite(seconds)) return 0.0f;
  const double period = Core::kwTimeArithmetic::getWrapPeriod();
  if (seconds >= 0.0f && seconds < period) return seconds;
  double t = std::fmod(static_cast<double>(seconds), period);
  if (t < 0.0) t += period;
  const auto result = static_cast<float>(t);
  // Narrowing can round up to P itself: with P = 16384, -1e-9 becomes 16383.999999999 as a double
  // but 16384 as a float, so the upper bound is tested again.
  return result < period ? result : 0.0f;
}

namespace {

// The plain steps a length loop takes before it counts the rest at once.
constexpr int kPlainLengthSteps = 64;
// The steps that mend the rounding of a whole count.
constexpr int kRoundingSteps = 4;

}  // namespace

float addLengthsUntilReached(float t, float limit, float length) {
  for (int i = 0; i < kPlainLengthSteps; ++i) {
    if (!after(limit, t)) return t;
    t = wrappedAdd(t, length);
  }
  if (!after(limit, t)) return t;
  const double distance = subtractSeconds(limit, t, true);
  // From t = 0 with limit 100 and length 1, the plain steps end at 64; the distance 36 then gives
  // 36 more lengths and t = 100.
  const double count = std::ceil(distance / static_cast<double>(length));
  t = ontoCircle(static_cast<float>(static_cast<double>(t) + count * static_cast<double>(length)));
  for (int i = 0; i < kRoundingSteps && after(limit, t); ++i) t = wrappedAdd(t, length);
  return t;
}

float subtractLengthsBelow(float t, float length) {
  for (int i = 0; i < kPlainLengthSteps; ++i) {
    if (!reaches(t, length)) return t;
    t = subtractSeconds(t, length);
  }
  if (!reaches(t, length)) return t;
  const double distance = subtractSeconds(t, length, true);
  // The extra one takes t below the length, not just down to it: t = 36.5 with length 1 gives
  // floor(35.5) + 1 = 36 and leaves 0.5.
  const double count = std::floor(distance / static_cast<double>(length)) + 1.0;
  const double rest = static_cast<double>(t) - count * static_cast<double>(length);
  // A rest rounded below zero must not go through `ontoCircle`, which would move it to just under
  // P.
  t = rest > 0.0 ? ontoCircle(static_cast<float>(rest)) : 0.0f;
  for (int i = 0; i < kRoundingSteps && reaches(t, length); ++i) t = subtractSeconds(t, length);
  return t;
}

int secondsToFrames(float seconds) {
  const double frames = static_cast<double>(seconds) * kFramesPerSecond + 0.5;
  // NaN fails both range tests below, and converting it or an out-of-range double to int is
  // undefined, so these cases are settled before the cast.
  if (std::isnan(frames)) return 0;
  if (frames >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (frames <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(frames);  // toward zero
}

float framesToSeconds(int frames) { return static_cast<float>(frames) / kFramesPerSecond; }

namespace {

// The property fields own their inner fields; nothing below them gives
// those back, so they go when the registry shuts down.
std::vector<Core::kwPropertyFieldMetaField*>& ownedProperties() {
  static std::vector<Core::kwPropertyFieldMetaField*> fields;
  return fields;
}

void releaseOwnedProperties() {
  for (Core::kwPropertyFieldMetaField* field : ownedProperties()) {
    Core::kwObjectRelease(field->_innerMetaField);
    field->_innerMetaField = nullptr;
  }
  ownedProperties().clear();
}

}  // namespace

void bindProperty(Core::kwPropertyFieldMetaField* field, Core::kwMetaField* inner, Core::kwPropertyGetFunction get,
                  Core::kwPropertySetFunction set) {
  if (inner == nullptr) return;
  // An empty list means that no callback is pending, so this test has to come before the push.
  // Clearing the list at shutdown lets a later bind register again.
  if (ownedProperties().empty()) Core::kwAddShutdownCallback(&releaseOwnedProperties);
  ownedProperties().push_back(field);
  Core::kwObjectRelease(field->_innerMetaField);
  field->_innerMetaField = inner;  // takes over the creation reference
  field->_getCallbackFunction = get;
  field->_setCallbackFunction = set;
}

void bindFrameProperty(Core::kwPropertyFieldMetaField* field, Core::kwPropertyGetFunction get,
                       Core::kwPropertySetFunction set) {
  bindProperty(field, Core::kwIntMetaField::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdMetaData)), get,
               set);
}

}  // namespace Trellis
