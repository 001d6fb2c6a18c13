/*
 * Drives the script-facing natives of the timers and DateTime through the frame layout the
 * interpreter uses, then checks results and native fields. The fixture replaces the wall clock
 * with its own clock field, so time stands at kNoon until a test moves it. call() looks a native
 * up by class and name, and the small slot helpers wrap arguments and unwrap results. Countdown
 * timers advance by the steps they are given, while AbsoluteTimer compares an end time with the
 * wall clock. The last test pins the names and order of the native tables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "framework/timers/script_timers.h"
#include "framework/timers/wall_clock.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/values/dotnet_pools.h"
#include "tests/framework/memory/memory_fixture.h"

namespace {

using namespace DotNet;

// 2026-12-19 12:00:00 UTC.
constexpr time_t kNoon = 1797681600;

// Objects from make() carry a creation reference that the test releases itself. Slots from obj()
// hold their object independently of that reference.
class ScriptTimersTest : public MemorySystemTest {
 protected:
  // The time zone is set to UTC so that the hours and dates the tests expect do not depend on the
  // machine. The clock source captures this and reads the field at the time of the call, so
  // changing clock in a test takes effect at once.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    WallClock::setSource([this] { return clock; });
    startCore();
    for (Core::kwMetaObject* meta : {TimerBase::getClassMetaSafe(), Timer::getClassMetaSafe(),
                                     AbsoluteTimer::getClassMetaSafe(), DateTime::getClassMetaSafe()}) {
      ASSERT_NE(meta, nullptr);
    }
  }
  // The source is cleared before the base teardown because the lambda points into this fixture,
  // which is destroyed after the test.
  void TearDown() override {
    WallClock::setSource(nullptr);
    MemorySystemTest::TearDown();
  }

  // Goes through the class meta, as a script runtime would, and casts without a check, so T must
  // be a class whose meta can create instances. TimerBase does not qualify, since its meta answers
  // null.
  template <class T>
  T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }

  // Resolves the native by its class and registered name, points a frame at the argument slots and
  // lets the native write into result. Slot 0 is this for instance methods. An unknown class or
  // name records a failure and returns an untouched result, so the test goes on instead of calling
  // through null.
  DotNetData call(const char* className, const char* name, std::vector<DotNetData> arguments) {
    Core::kwMetaObject* meta = Core::kwFindMetaObject(className);
    EXPECT_NE(meta, nullptr) << className;
    Core::kwMetaFunction* function = meta != nullptr ? meta->getMetaFunction(name) : nullptr;
    EXPECT_NE(function, nullptr) << name;
    DotNetData result;
    if (function == nullptr) return result;
    auto native = reinterpret_cast<DotNetNativeFunction>(function->_functionPointer.words[0]);
    DotNetMethodCall frame{};
    // A static native such as now_Internal has no arguments. One blank slot is added so that the
    // frame still points at a real slot, as data() of an empty vector may be null.
    if (arguments.empty()) arguments.emplace_back();
    frame._parameters = arguments.data();
    native(&frame, nullptr, &result);
    return result;
  }

  static DotNetData obj(Core::kwObject* object) {
    DotNetData value;
    value.setObject(object, true);
    return value;
  }
  static DotNetData f4(float value) {
    DotNetData v;
    v.setFloat(value);
    return v;
  }
  static DotNetData i4(int value) {
    DotNetData v;
    v.setInt(value);
    return v;
  }
  // The allocation's reference is dropped once the slot holds the object, which leaves the slot as
  // its holder for the length of the call.
  DotNetData duration(float seconds) {
    Duration* d = DotNetPools::getInstance()->allocateDuration(seconds);
    DotNetData value = obj(d);
    Core::kwObjectRelease(d);
    return value;
  }
  // A missing Duration reads as -1, which none of the expected times equals, so a null result
  // fails the comparison instead of crashing the test.
  static float secondsOf(const DotNetData& value) {
    auto* d = static_cast<Duration*>(value.getObject());
    return d != nullptr ? d->_storage : -1.0f;
  }

  time_t clock = kNoon;
};

// Starting from 2.0, three steps of 0.5 leave 0.5 and the fourth reaches 0. The fifth shows that a
// finished timer stays at 0 and still reports done. Halves are exact in binary, so the remaining
// time can be compared without a tolerance.
TEST_F(ScriptTimersTest, TimerCountsDownToExactlyZero) {
  Timer* timer = make<Timer>();
  EXPECT_TRUE(call("Timer", "isDone_Internal", {obj(timer)}).getBool()) << "a new timer is done";
  call("Timer", "setTimer_Internal", {obj(timer), f4(2.0f)});
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(call("Timer", "update_Internal", {obj(timer), duration(0.5f)}).getBool()) << i;
  EXPECT_FLOAT_EQ(secondsOf(call("Timer", "getTimeRemaining_Internal", {obj(timer)})), 0.5f);
  EXPECT_TRUE(call("Timer", "update_Internal", {obj(timer), duration(0.5f)}).getBool());
  EXPECT_TRUE(call("Timer", "update_Internal", {obj(timer), duration(0.5f)}).getBool());
  EXPECT_EQ(timer->_timeRemaining, 0.0f);

  // A step past the end stops at exactly 0; the elapsed time is the duration.
  call("TimerBase", "setTimer_Internal", {obj(timer), f4(1.0f)});
  // 1.0 - 7.25 is -6.25, which is stored as 0. Elapsed is therefore 1.0 and not 7.25.
  EXPECT_TRUE(call("TimerBase", "advance_Internal", {obj(timer), duration(7.25f)}).getBool());
  EXPECT_EQ(timer->_timeRemaining, 0.0f);
  EXPECT_FLOAT_EQ(secondsOf(call("TimerBase", "getTimeElapsed_Internal", {obj(timer)})), 1.0f);

  // setTimer1 is the overload taking a Duration object instead of a float. Of 4 seconds, 3 are
  // used up, giving 3/4 elapsed and 1/4 remaining. The reset below brings back the full 4 from the
  // stored duration.
  call("TimerBase", "setTimer1_Internal", {obj(timer), duration(4.0f)});
  timer->updateBy(3.0f);
  EXPECT_FLOAT_EQ(call("TimerBase", "getNormalizedElapsed_Internal", {obj(timer)}).getFloat(), 0.75f);
  EXPECT_FLOAT_EQ(call("TimerBase", "getNormalizedRemaining_Internal", {obj(timer)}).getFloat(), 0.25f);
  call("TimerBase", "reset_Internal", {obj(timer)});
  EXPECT_EQ(timer->_timeRemaining, 4.0f);

  // A step more than half the wrap period past the end wraps round.
  timer->setTimer(1.0f);
  // 1 - 9000 is -8999, which lies below -8192, half of the 16384 period, so one period is added
  // and 7385 seconds remain. The overshoot of -6.25 above was small enough to be stopped at 0
  // instead.
  timer->updateBy(9000.0f);
  EXPECT_FLOAT_EQ(timer->_timeRemaining, 1.0f - 9000.0f + 16384.0f);

  Timer* copy = make<Timer>();
  // The copy takes the duration and the current remaining time, so it continues from where the
  // source stands instead of starting afresh.
  call("Timer", "copyConstructor_Internal", {obj(copy), obj(timer)});
  EXPECT_EQ(copy->_duration, 1.0f);
  EXPECT_EQ(copy->_timeRemaining, timer->_timeRemaining);
  Core::kwObjectRelease(copy);
  Core::kwObjectRelease(timer);
}

TEST_F(ScriptTimersTest, AbsoluteTimerEndsAtWholeSecondsOfTheWallClock) {
  AbsoluteTimer* timer = make<AbsoluteTimer>();
  EXPECT_TRUE(call("AbsoluteTimer", "isDone_Internal", {obj(timer)}).getBool()) << "all-zero end time";
  // Fractions of a second are dropped: 2.9 set at 12:00:00 ends at 12:00:02, and 2.0 seconds
  // remain.
  call("AbsoluteTimer", "setTimer_Internal", {obj(timer), f4(2.9f)});
  EXPECT_EQ(timer->_endTime.second, 2);
  EXPECT_EQ(timer->_endTime.hour, 12);
  EXPECT_FLOAT_EQ(secondsOf(call("AbsoluteTimer", "getTimeRemaining_Internal", {obj(timer)})), 2.0f);
  EXPECT_FALSE(call("AbsoluteTimer", "update_Internal", {obj(timer), duration(100.0f)}).getBool()) << "steps ignored";
  // Moving the clock is what finishes this timer. Reaching the end second itself already counts as
  // done.
  clock += 2;
  EXPECT_TRUE(call("AbsoluteTimer", "isDone_Internal", {obj(timer)}).getBool());
  EXPECT_FLOAT_EQ(secondsOf(call("AbsoluteTimer", "getTimeRemaining_Internal", {obj(timer)})), 0.0f);

  timer->setTimer(5.0f);
  // The clock now reads 12:00:02, so 5 seconds put the end at 12:00:07. Unlike update, advance
  // does shift the end: 10 seconds earlier is 11:59:57, which has passed.
  EXPECT_TRUE(call("AbsoluteTimer", "advance_Internal", {obj(timer), duration(10.0f)}).getBool());
  timer->setTimer(-3.0f);
  EXPECT_TRUE(timer->isDone()) << "negative counts as 0";

  // An invalid end time is not moved.
  timer->_endTime = Core::kwTimeOfDay(2001, 2, 29, 0, 0, 0);
  timer->advanceBy(10.0f);
  EXPECT_EQ(timer->_endTime.day, 29);
  Core::kwObjectRelease(timer);
}

TEST_F(ScriptTimersTest, DateTimeCompactTimesAndOperators) {
  struct Case {
    int year, month, day;
    uint32_t compact;
  };
  // Compact times are seconds counted from 2000-01-01 00:00:00. 1 March 2000 is 31 + 29 = 60 days
  // on, because 2000 is a leap year, and 2001 starts after 366 days. The loop converts in both
  // directions, with constructor4 as the inverse of toCompactTime.
  const Case cases[] = {{2000, 1, 1, 0u}, {2000, 1, 2, 86400u}, {2000, 3, 1, 60u * 86400u}, {2001, 1, 1, 366u * 86400u}};
  DateTime* a = make<DateTime>();
  DateTime* b = make<DateTime>();
  for (const Case& c : cases) {
    call("DateTime", "constructor_Internal", {obj(a), i4(c.year), i4(c.month), i4(c.day)});
    EXPECT_EQ(call("DateTime", "toCompactTime_Internal", {obj(a)}).getUInt(), c.compact) << c.year << "-" << c.month;
    DotNetData compact;
    compact.setUInt(c.compact);
    call("DateTime", "constructor4_Internal", {obj(b), compact});
    EXPECT_TRUE(b->isSameDate(a)) << c.compact;
  }
  call("DateTime", "constructor3_Internal", {obj(a), i4(2010), i4(5), i4(6), i4(7), i4(8), i4(9)});
  EXPECT_EQ(call("DateTime", "get_Second_Internal", {obj(a)}).getInt(), 9);
  EXPECT_EQ(call("DateTime", "get_Month_Internal", {obj(nullptr)}).getInt(), 0) << "null this";
  call("DateTime", "copyConstructor_Internal", {obj(b), obj(a)});
  EXPECT_TRUE(call("DateTime", "op_Equality_Internal", {obj(a), obj(b)}).getBool()) << "distinct, equal fields";
  // Two nulls are equal, and a null never equals an object. The ordering operators answer false
  // when one side is null, so neither less nor greater holds there.
  EXPECT_TRUE(call("DateTime", "op_Equality_Internal", {obj(nullptr), obj(nullptr)}).getBool());
  EXPECT_FALSE(call("DateTime", "op_Equality_Internal", {obj(a), obj(nullptr)}).getBool());
  EXPECT_FALSE(call("DateTime", "op_GreaterThan_Internal", {obj(a), obj(nullptr)}).getBool());
  EXPECT_FALSE(call("DateTime", "op_LessThan_Internal", {obj(nullptr), obj(a)}).getBool());
  b->set(2010, 5, 6, 7, 8, 10);
  EXPECT_TRUE(call("DateTime", "op_LessThan_Internal", {obj(a), obj(b)}).getBool());
  EXPECT_TRUE(call("DateTime", "op_GreaterThan_Internal", {obj(b), obj(a)}).getBool());
  EXPECT_TRUE(call("DateTime", "isSameDate_Internal", {obj(a), obj(b)}).getBool());
  EXPECT_FALSE(call("DateTime", "isSameDate_Internal", {obj(a), obj(nullptr)}).getBool());
  // The difference is unsigned and has no direction: 07:08:09 and 07:08:10 are 1 second apart
  // whichever comes first. A null on the other side gives 0.
  EXPECT_EQ(call("DateTime", "getDeltaSeconds_Internal", {obj(a), obj(b)}).getUInt(), 1u);
  EXPECT_EQ(call("DateTime", "getDeltaSeconds_Internal", {obj(b), obj(a)}).getUInt(), 1u);
  EXPECT_EQ(call("DateTime", "getDeltaSeconds_Internal", {obj(a), obj(nullptr)}).getUInt(), 0u);
  // copyConstructor from null leaves the fields.
  call("DateTime", "copyConstructor_Internal", {obj(b), obj(nullptr)});
  EXPECT_EQ(b->_timeOfDay.second, 10);

  DotNetData now = call("DateTime", "now_Internal", {});
  // The slot in now keeps this object alive, so it is not released by hand as a and b are.
  auto* today = static_cast<DateTime*>(now.getObject());
  ASSERT_NE(today, nullptr);
  EXPECT_EQ(today->_timeOfDay.year, 2026);
  EXPECT_EQ(today->_timeOfDay.month, 12);
  EXPECT_EQ(today->_timeOfDay.day, 19);
  EXPECT_EQ(today->getRefCount(), 1u) << "the result holds the only reference";
  Core::kwObjectRelease(a);
  Core::kwObjectRelease(b);
}

// The native order is what script libraries bind by.
TEST_F(ScriptTimersTest, NativeNameTables) {
  // Overloads are told apart by a number before the suffix, as in setTimer and setTimer1. Timer
  // and AbsoluteTimer are checked against this same list.
  const char* const timer[] = {"copyConstructor_Internal", "setTimer_Internal", "setTimer1_Internal",
                               "zero_Internal", "advance_Internal", "update_Internal", "isDone_Internal",
                               "getTimeRemaining_Internal"};
  const char* const base[] = {"setTimer_Internal", "setTimer1_Internal", "reset_Internal", "zero_Internal",
                              "advance_Internal", "update_Internal", "isDone_Internal", "getTimeElapsed_Internal",
                              "getTimeRemaining_Internal", "getNormalizedElapsed_Internal",
                              "getNormalizedRemaining_Internal"};
  const char* const date[] = {"constructor_Internal", "constructor1_Internal", "constructor2_Internal",
                              "constructor3_Internal", "constructor4_Internal", "copyConstructor_Internal",
                              "get_Month_Internal", "get_Day_Internal", "get_Year_Internal", "get_Hour_Internal",
                              "get_Minute_Internal", "get_Second_Internal", "toCompactTime_Internal",
                              "isSameDate_Internal", "getDeltaSeconds_Internal", "now_Internal",
                              "op_Equality_Internal", "op_GreaterThan_Internal", "op_LessThan_Internal"};
  struct Case {
    Core::kwMetaObject* meta;
    const char* const* names;
    int count;
  };
  // The counts are written by hand and must follow the arrays above. Timer has 8 entries although
  // its parent has 11, so a class's table holds its own natives without the inherited ones.
  const Case cases[] = {{TimerBase::getClassMetaSafe(), base, 11},
                        {Timer::getClassMetaSafe(), timer, 8},
                        {AbsoluteTimer::getClassMetaSafe(), timer, 8},
                        {DateTime::getClassMetaSafe(), date, 19}};
  for (const Case& c : cases) {
    ASSERT_NE(c.meta, nullptr);
    // This has to stop the test on a mismatch, because the loop below indexes both the meta and
    // the name array up to count.
    ASSERT_EQ(c.meta->getMetaFunctionCount(), c.count) << c.meta->getName().c_str();
    for (int i = 0; i < c.count; ++i) {
      EXPECT_STREQ(c.meta->getMetaFunctionByIndex(i)->_functionName.c_str(), c.names[i]) << c.meta->getName().c_str() << i;
    }
  }
  EXPECT_EQ(TimerBase::getClassMetaSafe()->createInstance(nullptr), nullptr) << "abstract";
  EXPECT_EQ(Timer::getClassMetaSafe()->getParent(), TimerBase::getClassMetaSafe());
}

}  // namespace
