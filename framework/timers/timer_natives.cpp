/*
 * Binds script calls on timers and dates to their C++ objects. An instance method takes its object
 * from argument 0 and its parameters from argument 1 on, forwards the call, and hands any result
 * back through a return helper. With a null object, void calls do nothing and the others answer
 * false, zero or a null pointer. The tables pair these functions with script names and parameter
 * lists, and the last four lines publish one table per class. No state is kept here between calls.
 */
#include "framework/timers/timer_natives.h"

#include "framework/timers/script_args.h"
#include "framework/timers/script_timers.h"
#include "script/values/dotnet_pools.h"

using namespace DotNet;
using FrameworkNatives::kVoid;
using FrameworkNatives::objectOf;

namespace {

// ---- TimerBase and the two timers (each call reaches the class's override) ----

template <class T>
int setTimer(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (T* timer = objectOf<T>(call, 0)) timer->setTimer(argument(call, 1).getFloat());
  return kVoid;
}

// Serves the Duration overload of setTimer. Only the timer is checked for null; the Duration
// pointer goes on as it is.
template <class T>
int setTimer1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (T* timer = objectOf<T>(call, 0)) timer->setTimer(objectOf<Duration>(call, 1));
  return kVoid;
}

// Not a template, unlike its neighbours: only the TimerBase table lists it, so TimerEntries has no
// row for it.
int reset(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TimerBase* timer = objectOf<TimerBase>(call, 0)) timer->reset();
  return kVoid;
}

template <class T>
int zero(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (T* timer = objectOf<T>(call, 0)) timer->zero();
  return kVoid;
}

// The null test comes first in the && chain, so a missing timer gives false without being
// dereferenced.
template <class T>
int advance(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  T* timer = objectOf<T>(call, 0);
  return returnBool(result, timer != nullptr && timer->advance(objectOf<Duration>(call, 1)));
}

template <class T>
int update(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  T* timer = objectOf<T>(call, 0);
  return returnBool(result, timer != nullptr && timer->update(objectOf<Duration>(call, 1)));
}

template <class T>
int isDone(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  T* timer = objectOf<T>(call, 0);
  return returnBool(result, timer != nullptr && timer->isDone());
}

int getTimeElapsed(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TimerBase* timer = objectOf<TimerBase>(call, 0);
  return FrameworkNatives::returnNewObject(result, timer != nullptr ? timer->getTimeElapsed() : nullptr);
}

// The timer reports the remaining time as a number of seconds, so the Duration for the script is
// allocated here from the pools. getTimeElapsed differs: there the timer itself supplies the
// object. A null timer or a missing pool instance leaves the result null.
template <class T>
int getTimeRemaining(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  T* timer = objectOf<T>(call, 0);
  Duration* remaining = nullptr;
  if (timer != nullptr) {
    DotNetPools* pools = DotNetPools::getInstance();
    remaining = pools != nullptr ? pools->allocateDuration(timer->getTimeRemainingSeconds()) : nullptr;
  }
  return FrameworkNatives::returnNewObject(result, remaining);
}

// A null timer gives 0 here and in getNormalizedRemaining alike, so in that case the two do not
// add up to 1.
int getNormalizedElapsed(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TimerBase* timer = objectOf<TimerBase>(call, 0);
  return returnFloat(result, timer != nullptr ? timer->getNormalizedElapsed() : 0.0f);
}

int getNormalizedRemaining(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TimerBase* timer = objectOf<TimerBase>(call, 0);
  return returnFloat(result, timer != nullptr ? timer->getNormalizedRemaining() : 0.0f);
}

// The script object already exists as argument 0 when this runs, so the constructor only copies
// state into it. Both arguments are read as the same T, and a null source leaves the new timer as
// it was.
template <class T>
int copyConstructor(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  T* timer = objectOf<T>(call, 0);
  T* other = objectOf<T>(call, 1);
  if (timer != nullptr && other != nullptr) timer->copyAllFrom(other);
  return kVoid;
}

// In each row the last string lists the parameter types, empty for none. It is what tells the two
// setTimer rows apart, since they share a script name.
constexpr NativeEntry kTimerBaseEntries[] = {
    {"setTimer_Internal", &setTimer<TimerBase>, "setTimer", "float"},
    {"setTimer1_Internal", &setTimer1<TimerBase>, "setTimer", "Duration"},
    {"reset_Internal", &reset, "reset", ""},
    {"zero_Internal", &zero<TimerBase>, "zero", ""},
    {"advance_Internal", &advance<TimerBase>, "advance", "Duration"},
    {"update_Internal", &update<TimerBase>, "update", "Duration"},
    {"isDone_Internal", &isDone<TimerBase>, "isDone", ""},
    {"getTimeElapsed_Internal", &getTimeElapsed, "getTimeElapsed", ""},
    {"getTimeRemaining_Internal", &getTimeRemaining<TimerBase>, "getTimeRemaining", ""},
    {"getNormalizedElapsed_Internal", &getNormalizedElapsed, "getNormalizedElapsed", ""},
    {"getNormalizedRemaining_Internal", &getNormalizedRemaining, "getNormalizedRemaining", ""},
};

// Builds the same rows for each concrete timer class, with every function instantiated for T so
// that argument 0 is read as that class. Methods found only in the TimerBase table, such as
// getTimeElapsed, are not repeated.
template <class T>
struct TimerEntries {
  static constexpr NativeEntry entries[] = {
      {"copyConstructor_Internal", &copyConstructor<T>, ".ctor", "object"},
      {"setTimer_Internal", &setTimer<T>, "setTimer", "float"},
      {"setTimer1_Internal", &setTimer1<T>, "setTimer", "Duration"},
      {"zero_Internal", &zero<T>, "zero", ""},
      {"advance_Internal", &advance<T>, "advance", "Duration"},
      {"update_Internal", &update<T>, "update", "Duration"},
      {"isDone_Internal", &isDone<T>, "isDone", ""},
      {"getTimeRemaining_Internal", &getTimeRemaining<T>, "getTimeRemaining", ""},
  };
};

// ---- DateTime ----

DateTime* thisDate(DotNetMethodCall* call) { return objectOf<DateTime>(call, 0); }

// One body for the constructors taking three to six ints. Parts not passed stay 0: construct<4>
// with 1, 2, 3, 4 calls set(1, 2, 3, 4, 0, 0). Count must not exceed 6, the size of f.
template <int Count>
int construct(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (DateTime* date = thisDate(call)) {
    int f[6] = {0, 0, 0, 0, 0, 0};
    // The 1 skips the date object in argument 0.
    for (int i = 0; i < Count; ++i) f[i] = argument(call, 1 + i).getInt();
    date->set(f[0], f[1], f[2], f[3], f[4], f[5]);
  }
  return kVoid;
}

// Reads the packed value as unsigned, matching what toCompactTime returns.
int constructCompact(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (DateTime* date = thisDate(call)) date->setCompact(argument(call, 1).getUInt());
  return kVoid;
}

int copyDate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (DateTime* date = thisDate(call)) date->copyFrom(objectOf<DateTime>(call, 1));
  return kVoid;
}

// The member pointer is a template argument, so each calendar field gets its own plain function
// for the table without a separate body.
template <int Core::kwTimeOfDay::*Field>
int getField(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  DateTime* date = thisDate(call);
  return returnInt(result, date != nullptr ? date->_timeOfDay.*Field : 0);
}

int toCompactTime(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  DateTime* date = thisDate(call);
  return returnUInt(result, date != nullptr ? date->toCompactTime() : 0u);
}

int isSameDate(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  DateTime* date = thisDate(call);
  return returnBool(result, date != nullptr && date->isSameDate(objectOf<DateTime>(call, 1)));
}

// The result is unsigned, so a script never receives a negative difference.
int getDeltaSeconds(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  DateTime* date = thisDate(call);
  return returnUInt(result, date != nullptr ? date->getDeltaSeconds(objectOf<DateTime>(call, 1)) : 0u);
}

int now(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return FrameworkNatives::returnNewObject(result, DateTime::now());
}

// Operators have no receiver: arguments 0 and 1 are the two operands. Neither is checked here, so
// the Compare function receives nulls too and decides their outcome.
template <bool (*Compare)(const DateTime*, const DateTime*)>
int compareDates(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, Compare(objectOf<DateTime>(call, 0), objectOf<DateTime>(call, 1)));
}

// The constructor rows share the name .ctor and differ by parameter list, so the number of ints
// listed must equal the Count given to construct.
constexpr NativeEntry kDateTimeEntries[] = {
    {"constructor_Internal", &construct<3>, ".ctor", "int,int,int"},
    {"constructor1_Internal", &construct<4>, ".ctor", "int,int,int,int"},
    {"constructor2_Internal", &construct<5>, ".ctor", "int,int,int,int,int"},
    {"constructor3_Internal", &construct<6>, ".ctor", "int,int,int,int,int,int"},
    {"constructor4_Internal", &constructCompact, ".ctor", "uint"},
    {"copyConstructor_Internal", &copyDate, ".ctor", "DateTime"},
    {"get_Month_Internal", &getField<&Core::kwTimeOfDay::month>, "get_Month", ""},
    {"get_Day_Internal", &getField<&Core::kwTimeOfDay::day>, "get_Day", ""},
    {"get_Year_Internal", &getField<&Core::kwTimeOfDay::year>, "get_Year", ""},
    {"get_Hour_Internal", &getField<&Core::kwTimeOfDay::hour>, "get_Hour", ""},
    {"get_Minute_Internal", &getField<&Core::kwTimeOfDay::minute>, "get_Minute", ""},
    {"get_Second_Internal", &getField<&Core::kwTimeOfDay::second>, "get_Second", ""},
    {"toCompactTime_Internal", &toCompactTime, "toCompactTime", ""},
    {"isSameDate_Internal", &isSameDate, "isSameDate", "DateTime"},
    {"getDeltaSeconds_Internal", &getDeltaSeconds, "getDeltaSeconds", "DateTime"},
    {"now_Internal", &now, "now", ""},
    {"op_Equality_Internal", &compareDates<&DateTime::equal>, "op_Equality", "DateTime,DateTime"},
    {"op_GreaterThan_Internal", &compareDates<&DateTime::greater>, "op_GreaterThan", "DateTime,DateTime"},
    {"op_LessThan_Internal", &compareDates<&DateTime::less>, "op_LessThan", "DateTime,DateTime"},
};

}  // namespace

// These stand outside the unnamed namespace because the header declares them extern for other code
// to use.
KW_NATIVE_TABLE(kTimerBaseNatives, "TimerBase", kTimerBaseEntries);
KW_NATIVE_TABLE(kTimerNatives, "Timer", TimerEntries<Timer>::entries);
KW_NATIVE_TABLE(kAbsoluteTimerNatives, "AbsoluteTimer", TimerEntries<AbsoluteTimer>::entries);
KW_NATIVE_TABLE(kDateTimeNatives, "DateTime", kDateTimeEntries);
