// The script Duration and Time: the natives on the wrap-around clock (the
// default period P = 16384 s, H = 8192 s), their text and copies, and what
// a null or foreign operand gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "script/values/dotnet_pools.h"
#include "script/values/time_values.h"
#include "tests/framework/bindings/native_call.h"

namespace {

using DotNet::TimeValueMath;

// Brings the core up for one test and takes it down after. Values made with duration() and time()
// are recorded in made and released in TearDown, so a test must not release them itself. Objects
// that a native returns are not recorded there.
class TimeValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The storage services go in before kwCoreInit, and the pools are asked for only once the core
    // runs. A failed ASSERT here makes gtest skip the test body, so the tests use pools without a
    // null check; TearDown still runs.
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    pools = DotNetPools::getInstance();
    ASSERT_NE(pools, nullptr);
  }
  void TearDown() override {
    // The values are released while the core is still up, so this loop has to stay ahead of
    // kwCoreShutdown.
    for (Core::kwObject* o : made) Core::kwObjectRelease(o);
    Core::kwCoreShutdown();
  }
  Duration* duration(float s) {
    Duration* d = pools->allocateDuration(s);
    made.push_back(d);
    return d;
  }
  Time* time(float s) {
    Time* t = pools->allocateTime(s);
    made.push_back(t);
    return t;
  }
  // dynamic_cast gives null both for a null object and for another class, so either case reaches
  // the failure. The NAN returned then equals nothing, so a comparison with an expected number
  // fails as well.
  static float secondsOf(const NativeAnswer& a) {
    Core::kwObject* o = a.object();
    if (auto* d = dynamic_cast<Duration*>(o)) return d->_storage;
    if (auto* t = dynamic_cast<Time*>(o)) return t->_storage;
    ADD_FAILURE() << "no value";
    return NAN;
  }
  DotNetPools* pools = nullptr;
  std::vector<Core::kwObject*> made;
};

TEST_F(TimeValuesTest, BothClassesRegisterTheSameNativesInOrder) {
  // Whole lists are compared, so a native that is missing, added or moved fails the test.
  const std::vector<std::string> expected = {
      "constructor_Internal", "copyConstructor_Internal", "set_Internal", "get_Internal", "op_Addition_Internal",
      "op_Multiply_Internal", "op_Equality_Internal", "op_Inequality_Internal", "op_LessThan_Internal",
      "op_LessThanOrEqual_Internal", "op_GreaterThan_Internal", "op_GreaterThanOrEqual_Internal",
      "ToString_Internal", "copy_Internal"};
  EXPECT_EQ(nativeNames(Duration::getClassMetaSafe()), expected);
  EXPECT_EQ(nativeNames(Time::getClassMetaSafe()), expected);
}

// The ring tables: order, equality, sums and products.
TEST_F(TimeValuesTest, OrderAndEqualityFollowTheRing) {
  struct Case {
    float a, b;
    bool less, greater, lessOrEqual, equal;
  };
  // Equality has a small tolerance while less and greater are strict, so a pair can be both less
  // and equal. 1.0000004f lies three float steps above 1 (about 3.6e-7) and still counts as equal;
  // 1.000001f lies eight steps above (about 9.5e-7) and does not. In the second row the distance,
  // 15900, is more than H = 8192, so 16000 is read as the earlier value.
  const Case cases[] = {
      {100, 200, true, false, true, false},
      {100, 16000, false, true, false, false},  // the larger is taken to have wrapped
      {16000, 100, true, false, true, false},
      {5, 5, false, false, true, true},
      {1.0f, 1.0000004f, true, false, true, true},
      {1.0f, 1.000001f, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(TimeValueMath::lessThan(c.a, c.b), c.less);
    EXPECT_EQ(TimeValueMath::greaterThan(c.a, c.b), c.greater);
    EXPECT_EQ(TimeValueMath::equal(c.a, c.b), c.equal);
    for (Core::kwMetaObject* meta : {Duration::getClassMetaSafe(), Time::getClassMetaSafe()}) {
      // The left operand has the class whose natives are asked, the right is a Duration in both
      // rounds, so the Time natives also run with an operand of the other class.
      Core::kwObject* left = meta == Duration::getClassMetaSafe() ? static_cast<Core::kwObject*>(duration(c.a))
                                                                  : static_cast<Core::kwObject*>(time(c.a));
      const auto ask = [&](const char* name) {
        return callNative(meta, name, {objectSlot(left), objectSlot(duration(c.b))}).result.getBool();
      };
      EXPECT_EQ(ask("op_LessThan_Internal"), c.less);
      EXPECT_EQ(ask("op_GreaterThan_Internal"), c.greater);
      EXPECT_EQ(ask("op_LessThanOrEqual_Internal"), c.lessOrEqual);
      EXPECT_EQ(ask("op_Equality_Internal"), c.equal);
      EXPECT_EQ(ask("op_Inequality_Internal"), !c.equal);
      EXPECT_EQ(ask("op_GreaterThanOrEqual_Internal"), c.equal || c.greater);
    }
  }
}

TEST_F(TimeValuesTest, SumsAndProductsWrap) {
  struct Case {
    bool isTime;
    float a;
    float b;
    bool multiply;
    float expected;
  };
  // Both classes wrap a sum: 100 - 200 = -100 becomes 16284. Only a Time wraps a product, by
  // taking whole steps off the factor until the rest fits. For 1000 x 20 the rest is 16, so four
  // steps came off and the result is 4 x 1000 = 4000. A factor below 1 has no step to take off, so
  // 20000 x 0.9 gives 0.
  const Case cases[] = {
      {false, 10000, 10000, false, 3616},  // 20000 - 16384
      {false, 3, 4, false, 7},
      {true, 16000, 1000, false, 616},
      {true, 100, -200, false, 16284},
      {false, 20000, 2, true, 40000},  // a duration does not wrap
      {true, 1000, 20, true, 4000},    // 16 steps left: 16000 < 16384
      {true, 1000, 5, true, 5000},
      {true, 1000, 16.5f, true, 1000},  // 15.5 steps left fit
      {true, 20000, 0.9f, true, 0},     // below one step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << (c.multiply ? " x " : " + ") << c.b << (c.isTime ? " time" : ""));
    Core::kwMetaObject* meta = c.isTime ? Time::getClassMetaSafe() : Duration::getClassMetaSafe();
    Core::kwObject* left =
        c.isTime ? static_cast<Core::kwObject*>(time(c.a)) : static_cast<Core::kwObject*>(duration(c.a));
    NativeAnswer answer = c.multiply ? callNative(meta, "op_Multiply_Internal", {objectSlot(left), floatSlot(c.b)})
                                     : callNative(meta, "op_Addition_Internal", {objectSlot(left), objectSlot(time(c.b))});
    ASSERT_EQ(answer.code, 2);
    EXPECT_EQ(answer.object()->getMeta(), meta);  // a fresh value of the left's class
    EXPECT_NE(answer.object(), left);
    EXPECT_FLOAT_EQ(secondsOf(answer), c.expected);
  }
}

// The product computes its steps directly: the answer a loop counting down
// one step at a time would give, and an answer (not a hang) where such a
// loop would never end.
TEST_F(TimeValuesTest, TheTimeProductMatchesTheCountingLoopAndEndsForHugeFactors) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  // The product as a plain countdown: take 1 off the factor until a times the rest is below the
  // period or the rest is below 1, then multiply what was taken off by a. The factors tried with
  // it are under 2^24, where each subtraction is exact, so no rounding builds up and the results
  // can be compared for strict equality.
  auto loop = [period](float a, float x) {
    const float c = a * x;
    if (c < period) return c;
    float d = x;
    if (x >= 1.0f) {
      do {
        d = d - 1.0f;
      } while (!(d * a < period || d < 1.0f));
    }
    return (x - d) * a;
  };
  for (float a : {1000.0f, 3.5f, 0.125f, 7777.0f, 16383.0f}) {
    for (float x : {1.0f, 2.0f, 5.0f, 20.0f, 33.3f, 1000.0f, 4681.0f, 65535.5f}) {
      EXPECT_EQ(TimeValueMath::multiplyTime(a, x), loop(a, x)) << a << " x " << x;
    }
  }
  // Near 1e9 neighbouring floats are 64 apart, so d - 1.0f rounds back to d and the countdown
  // would stand still. The loop is therefore not called here; what counts is that multiplyTime
  // returns, and a NaN is accepted.
  for (float x : {1e9f, 3e38f, INFINITY}) {
    const float r = TimeValueMath::multiplyTime(1e-3f, x);
    EXPECT_TRUE(std::isnan(r) || r >= 0.0f) << x;
  }
  EXPECT_GT(TimeValueMath::multiplyTime(1e-3f, 1e9f), 0.0f);
}

TEST_F(TimeValuesTest, ConstructorsTextCopiesAndNullOperands) {
  Duration* d = duration(0);
  callNative(Duration::getClassMetaSafe(), "constructor_Internal", {objectSlot(d), floatSlot(1.5f)});
  EXPECT_EQ(callNative(Duration::getClassMetaSafe(), "get_Internal", {objectSlot(d)}).result.getFloat(), 1.5f);
  NativeAnswer text = callNative(Duration::getClassMetaSafe(), "ToString_Internal", {objectSlot(d)});
  EXPECT_STREQ(text.result.getString(), "1.500000 seconds");
  Time* t = time(0);
  callNative(Time::getClassMetaSafe(), "set_Internal", {objectSlot(t), floatSlot(3.25f)});
  Time* u = time(0);
  callNative(Time::getClassMetaSafe(), "copyConstructor_Internal", {objectSlot(u), objectSlot(t)});
  EXPECT_EQ(u->_storage, 3.25f);
  NativeAnswer copy = callNative(Time::getClassMetaSafe(), "copy_Internal", {objectSlot(t)});
  EXPECT_EQ(secondsOf(copy), 3.25f);
  EXPECT_NE(copy.object(), t);
  // The largest float still fits the text buffer.
  Duration* big = duration(3.4028235e38f);
  NativeAnswer bigText = callNative(Duration::getClassMetaSafe(), "ToString_Internal", {objectSlot(big)});
  ASSERT_NE(bigText.result.getString(), nullptr);
  // The largest float prints as 39 digits, a point and six decimals, 46 characters before the
  // unit. Finding the unit shows that the text was not cut.
  EXPECT_NE(std::strstr(bigText.result.getString(), " seconds"), nullptr);

  // A null this, a null or foreign operand: the empty result.
  for (Core::kwMetaObject* meta : {Duration::getClassMetaSafe(), Time::getClassMetaSafe()}) {
    DotNet::DotNetData none = objectSlot(nullptr);
    EXPECT_EQ(callNative(meta, "get_Internal", {none}).result.getFloat(), 0.0f);
    EXPECT_EQ(callNative(meta, "ToString_Internal", {none}).result.getString(), nullptr);
    EXPECT_EQ(callNative(meta, "copy_Internal", {none}).object(), nullptr);
    EXPECT_EQ(callNative(meta, "op_Addition_Internal", {none, objectSlot(d)}).object(), nullptr);
    EXPECT_EQ(callNative(meta, "op_Multiply_Internal", {none, floatSlot(2)}).object(), nullptr);
    EXPECT_FALSE(callNative(meta, "op_LessThan_Internal", {objectSlot(d), none}).result.getBool());
    // Two nulls are not equal here, unlike for Vector2, whose equality natives answer true for two
    // nulls.
    EXPECT_FALSE(callNative(meta, "op_Equality_Internal", {none, none}).result.getBool());
    EXPECT_FALSE(callNative(meta, "op_Equality_Internal", {intSlot(12), floatSlot(1)}).result.getBool());
    // These two calls only have to return: there is no object to write to, and the int slot must
    // not be taken for one.
    callNative(meta, "copyConstructor_Internal", {none, none});
    callNative(meta, "constructor_Internal", {intSlot(7), floatSlot(1)});
  }
  // A null source leaves the target alone, so d keeps the 1.5 that constructor_Internal gave it.
  callNative(Duration::getClassMetaSafe(), "copyConstructor_Internal", {objectSlot(d), objectSlot(nullptr)});
  EXPECT_EQ(d->_storage, 1.5f);
  // A Time is not a Duration's this.
  EXPECT_EQ(callNative(Duration::getClassMetaSafe(), "get_Internal", {objectSlot(t)}).result.getFloat(), 0.0f);
}

}  // namespace
