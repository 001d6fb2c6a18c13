/*
 * Implements the script's durations and clock times, two classes over one float of seconds, with a
 * single set of function templates. A native checks its slots, hands the numbers to TimeValueMath
 * and returns a primitive, a text or a fresh pooled object; only the constructors and set change
 * an existing object. The clock wraps around after a period, so sums, products of times and order
 * need the special arithmetic at the end of the file. Operands may mix the two classes in sums and
 * comparisons, and the left one decides the class of a sum.
 */
#include "script/values/time_values.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/text/string_buf.h"
#include "script/bindings/binding_support.h"
#include "script/vm/dotnet_data.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"

namespace DotNet {

namespace TimeNatives {

namespace {

// Half a unit of the sixth decimal, the last one toString prints. From 8 seconds upwards
// neighbouring floats lie further apart than this, so there the tolerance amounts to exact
// equality.
constexpr float kEqualSeconds = 5e-7f;

// The object in a slot that holds one (following by-reference values), or
// null: a script slot is outside input and may hold anything.
Core::kwObject* objectIn(DotNetMethodCall* call, int i) {
  if (call == nullptr || call->_parameters == nullptr) return nullptr;
  const DotNetData& slot = call->_parameters[i];
  if (slot.isSimple() || slot.getElementType() != kElementTypeObject) return nullptr;
  return slot.getObject();
}

// Null for a missing call, an empty slot or an object of another class, so one test of the result
// covers every bad input.
template <class T>
T* valueIn(DotNetMethodCall* call, int i) {
  Core::kwObject* object = objectIn(call, i);
  return object != nullptr ? dynamic_cast<T*>(object) : nullptr;
}

// The seconds of a Duration or a Time in the slot; false for anything else.
bool secondsIn(DotNetMethodCall* call, int i, float& out) {
  Core::kwObject* object = objectIn(call, i);
  if (object == nullptr) return false;
  if (auto* duration = dynamic_cast<Duration*>(object)) {
    out = duration->_storage;
    return true;
  }
  if (auto* time = dynamic_cast<Time*>(object)) {
    out = time->_storage;
    return true;
  }
  return false;
}

// Checks nothing itself: call it only after valueIn has succeeded on the same call, which proves
// that the call and its parameters exist.
float floatIn(DotNetMethodCall* call, int i) { return call->_parameters[i].getFloat(); }

// The pointer argument is never read; its type picks the overload, and with it the pool, for a
// template's T. Without pools the answer is null.
Duration* freshValue(Duration*, float seconds) {
  DotNetPools* pools = DotNetPools::getInstance();
  return pools != nullptr ? pools->allocateDuration(seconds) : nullptr;
}
Time* freshValue(Time*, float seconds) {
  DotNetPools* pools = DotNetPools::getInstance();
  return pools != nullptr ? pools->allocateTime(seconds) : nullptr;
}

// A new value of the class from its pool, stored in the result slot.
template <class T>
int returnFresh(DotNetData* result, float seconds) {
  T* value = freshValue(static_cast<T*>(nullptr), seconds);
  const int code = returnObject(result, value);
  // Gives up the reference that came with the allocation. It has to follow returnObject, so that
  // the value is still alive while the result slot takes it.
  Core::kwObjectRelease(value);
  return code;
}

int returnNothing() { return kDotNetExitReturnVoid; }

// Serves both the constructor and set, since each just overwrites the seconds. The number is
// stored as given, without wrapping.
template <class T>
int construct(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (T* self = valueIn<T>(call, 0)) self->_storage = floatIn(call, 1);
  return returnNothing();
}

// Both objects must be of the same class: a Duration passed to the constructor of a Time leaves
// the Time unchanged.
template <class T>
int copyConstruct(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  T* self = valueIn<T>(call, 0);
  T* other = valueIn<T>(call, 1);
  if (self != nullptr && other != nullptr) self->_storage = other->_storage;
  return returnNothing();
}

template <class T>
int get(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  T* self = valueIn<T>(call, 0);
  return returnFloat(result, self != nullptr ? self->_storage : 0.0f);
}

template <class T>
constexpr bool kIsTime = std::is_same_v<T, Time>;

// The right operand may be of either class, so a Time plus a Duration is a Time and a Duration
// plus a Time is a Duration. A bad operand gives a null object.
template <class T>
int add(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  T* left = valueIn<T>(call, 0);
  float right = 0.0f;
  if (left == nullptr || !secondsIn(call, 1, right)) return returnObject(result, nullptr);
  return returnFresh<T>(result, TimeValueMath::add(left->_storage, right, kIsTime<T>));
}

template <class T>
int multiply(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  T* left = valueIn<T>(call, 0);
  if (left == nullptr) return returnObject(result, nullptr);
  const float x = floatIn(call, 1);
  // Only a Time lives on the wrapping clock; a Duration is multiplied plainly and may exceed the
  // period.
  const float value = kIsTime<T> ? TimeValueMath::multiplyTime(left->_storage, x) : left->_storage * x;
  return returnFresh<T>(result, value);
}

enum Order { kEqual, kNotEqual, kLess, kLessOrEqual, kGreater, kGreaterOrEqual };

// A missing or foreign operand answers false whatever the order asked for, so == and != can both
// be false for the same pair.
template <class T, Order O>
int compare(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  T* left = valueIn<T>(call, 0);
  float b = 0.0f;
  if (left == nullptr || !secondsIn(call, 1, b)) return returnBool(result, false);
  const float a = left->_storage;
  bool answer = false;
  switch (O) {
    case kEqual: answer = TimeValueMath::equal(a, b); break;
    case kNotEqual: answer = !TimeValueMath::equal(a, b); break;
    case kLess: answer = TimeValueMath::lessThan(a, b); break;
    // Equality has a tolerance and order has none, so values 1e-7 apart can be both equal and
    // less.
    case kLessOrEqual: answer = TimeValueMath::equal(a, b) || TimeValueMath::lessThan(a, b); break;
    case kGreater: answer = TimeValueMath::greaterThan(a, b); break;
    case kGreaterOrEqual: answer = TimeValueMath::equal(a, b) || TimeValueMath::greaterThan(a, b); break;
  }
  return returnBool(result, answer);
}

template <class T>
int toString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  T* self = valueIn<T>(call, 0);
  if (self == nullptr) return returnText(result, nullptr);
  // Six decimals are printed, as in "1.500000 seconds". The longest finite float takes 55
  // characters with its sign, which fits with the terminator.
  char storage[64];
  Core::kwStringBuf text(storage, static_cast<int>(sizeof storage));
  text.format("%f seconds", static_cast<double>(self->_storage));
  return returnText(result, text.c_str());
}

// Returns a separate object, so a later set on the copy leaves the source alone.
template <class T>
int copy(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  T* self = valueIn<T>(call, 0);
  if (self == nullptr) return returnObject(result, nullptr);
  return returnFresh<T>(result, self->_storage);
}

// One table for both classes, filled with the instantiations for T. `.ctor` appears twice and is
// told apart by its parameter type.
template <class T>
struct Entries {
  static constexpr NativeEntry entries[] = {
      {"constructor_Internal", &construct<T>, ".ctor", "float"},
      {"copyConstructor_Internal", &copyConstruct<T>, ".ctor", "object"},
      {"set_Internal", &construct<T>, "set", "float"},
      {"get_Internal", &get<T>, "get", ""},
      {"op_Addition_Internal", &add<T>, "op_Addition", "object,object"},
      {"op_Multiply_Internal", &multiply<T>, "op_Multiply", "object,float"},
      {"op_Equality_Internal", &compare<T, kEqual>, "op_Equality", "object,object"},
      {"op_Inequality_Internal", &compare<T, kNotEqual>, "op_Inequality", "object,object"},
      {"op_LessThan_Internal", &compare<T, kLess>, "op_LessThan", "object,object"},
      {"op_LessThanOrEqual_Internal", &compare<T, kLessOrEqual>, "op_LessThanOrEqual", "object,object"},
      {"op_GreaterThan_Internal", &compare<T, kGreater>, "op_GreaterThan", "object,object"},
      {"op_GreaterThanOrEqual_Internal", &compare<T, kGreaterOrEqual>, "op_GreaterThanOrEqual", "object,object"},
      {"ToString_Internal", &toString<T>, "ToString", ""},
      {"copy_Internal", &copy<T>, "copy", ""},
  };
};

}  // namespace

}  // namespace TimeNatives

const NativeTable kDurationNatives{"Duration", TimeNatives::Entries<Duration>::entries,
                                   static_cast<int>(sizeof(TimeNatives::Entries<Duration>::entries) / sizeof(NativeEntry))};
const NativeTable kTimeNatives{"Time", TimeNatives::Entries<Time>::entries,
                               static_cast<int>(sizeof(TimeNatives::Entries<Time>::entries) / sizeof(NativeEntry))};

// A sum that reaches the period has half a period taken from each operand, one period in all. With
// a period of 100, 70 + 60 gives 20 + 10 = 30. Only a Time is lifted back above zero: 10 + -30
// becomes 80 for a Time and stays -20 for a Duration.
float TimeValueMath::add(float a, float b, bool isTime) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  const float sum = a + b;
  float result = sum >= period ? (a - half) + (b - half) : sum;
  if (isTime && result < 0.0f) result += period;
  return result;
}

float TimeValueMath::multiplyTime(float a, float x) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  const float product = a * x;
  // Negative products also leave here, unwrapped.
  if (product < period) return product;
  // Below one step nothing is taken: (x - x) a.
  if (!(x >= 1.0f)) return (x - x) * a;
  if (!std::isfinite(x)) return product;
  // The smallest k in [1, last] where the steps left, d = x - k, satisfy
  // d a < P or d < 1; both only become true as k grows, and at last d < 1.
  // Below 2^24 steps, x - k is exact in float, so d is the value counting
  // down one at a time reaches; above, where counting down in float stalls,
  // k is the real number's answer.
  const double steps = static_cast<double>(x);
  double k = 1.0;
  if (steps < 16777216.0) {
    auto done = [&](double candidate) {
      const float d = static_cast<float>(steps - candidate);
      return d * a < period || d < 1.0f;
    };
    // Bisection with every k below low known to fail and high known to succeed. With a period of
    // 100, a = 30 and x = 5, the range 1 to 5 narrows over k = 3 (60 left), 2 (90 left) and 1 (120
    // left, too much) to k = 2. The result is then (5 - 3) * 30 = 60, the steps taken times a.
    double low = 1.0;
    double high = std::floor(steps - 1.0) + 1.0;
    while (low < high) {
      const double middle = std::floor((low + high) * 0.5);
      if (done(middle)) {
        high = middle;
      } else {
        low = middle + 1.0;
      }
    }
    k = low;
  } else if (a > 0.0f) {
    // Solves (x - k) * a < period directly: with a period of 100, a = 30 and x = 20000000 it gives
    // k = 19999997, leaving 3 steps worth 90. The two limits below catch rounding and an infinite
    // a.
    k = std::floor(steps - static_cast<double>(period) / static_cast<double>(a)) + 1.0;
    if (k < 1.0) k = 1.0;
    if (k > steps) k = steps;
  } else {
    // Reached when a is not a number, which fails the comparisons above; the product passes that
    // on.
    return (x - x) * a;
  }
  const float d = static_cast<float>(steps - k);
  return (x - d) * a;
}

// The shorter way round the clock decides. With a period of 100 and a half of 50, 95 is less than
// 5, because 5 lies 10 past the wrap, while 10 is not less than 90. Values exactly half a period
// apart are neither less nor greater.
bool TimeValueMath::lessThan(float a, float b) {
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  return b > a ? (b - a) < half : (a - b) > half;
}

// The mirror of lessThan: greaterThan(a, b) equals lessThan(b, a). Keep the two in step.
bool TimeValueMath::greaterThan(float a, float b) {
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  return a > b ? (a - b) < half : (b - a) > half;
}

// The plain difference, without regard to the wrap: a time just before it and one just after are
// not equal. Not-a-number equals nothing, itself included.
bool TimeValueMath::equal(float a, float b) { return std::fabs(b - a) < TimeNatives::kEqualSeconds; }

}  // namespace DotNet
