/*
 * Tests sliders that carry a value from S to E over T seconds, first directly in C++, then through
 * their natives and small script programs. The motion tests set fields with makeSlider, let start
 * derive velocity and accelerations, then place the slider in time with setElapsedTime and read
 * its value and state. Callbacks report into two static lists, calls() for C++ callbacks and
 * notes() for script overrides, so a test has to clear the list before the step it measures.
 * Writing a field does not recompute the motion; that takes a start or the field's invalidation
 * function.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "script/bindings/binding_registration.h"
#include "script/bindings/slider_bindings.h"
#include "script/system/native_tables.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_meta_object.h"
#include "tests/script/bindings/bindings_support.h"
#include "tests/script/bindings/binding_checks.h"

namespace kwtest {
namespace {

using DotNet::DotNetData;
using DotNet::kwSlider;

// Script methods report here through the static native kwtestSliderNotes.Note(int).
class kwtestSliderNotes : public DotNet::Object {
  KW_CLASS_MEMBERS(kwtestSliderNotes, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

// The list is a function-local static, built on first use and shared by the whole test binary, so
// entries stay until a test clears them.
std::vector<int>& notes() {
  static std::vector<int> list;
  return list;
}

// Note is static, so parameter 0 is the reported int itself; in the instance natives used below,
// parameter 0 is the slider.
int nativeNote(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  notes().push_back(call->_parameters[0].getInt());
  return DotNet::kDotNetExitReturnVoid;
}

void addNoteNative(Core::kwMetaObject* meta) {
  // Row i of records belongs to names[i]. The single row fills its first slot with the function
  // pointer, and aggregate initialization sets the other three to 0. The name list ends with
  // nullptr. Both arrays are static, so their addresses stay valid after this function returns.
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&nativeNote)}};
  static const char* const names[] = {"Note_Internal", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

// The class step hands addNoteNative to the registration, which is how the class gets its native
// table; without it the script reference to Note would have nothing to bind to.
KW_REGISTER_CLASS(kwtestSliderNotes, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&addNoteNative})

namespace {

// A slider of class T, held by the test.
template <class T>
Core::kwSmartPointer<T> makeSlider(float s, float e, float total, float easeIn, float easeOut,
                                   int32_t mode = DotNet::kSliderModePlayOnce) {
  // The new object comes with a reference that this function has to give back. The smart pointer
  // takes its own before made is released; releasing first would destroy the object while it is
  // still needed.
  Core::kwObject* made = T::getClassMetaSafe()->createInstance(nullptr);
  Core::kwSmartPointer<T> slider(dynamic_cast<T*>(made));
  Core::kwObjectRelease(made);
  // A fatal ASSERT cannot be used here, because GoogleTest's ASSERT macros return void and this
  // function returns a pointer. The check therefore records the failure and the next line leaves
  // before the fields of a null slider are written.
  EXPECT_TRUE(slider);
  if (!slider) return slider;
  // These are plain field writes. Peak velocity, accelerations and state are not brought up to
  // date until the test calls start.
  slider->_startingValue = s;
  slider->_endingValue = e;
  slider->_totalDuration = total;
  slider->_easeInDuration = easeIn;
  slider->_easeOutDuration = easeOut;
  slider->_mode = mode;
  return slider;
}

Core::kwSmartPointer<DotNet::kwSliderUpdater> makeUpdater() {
  Core::kwObject* made = DotNet::kwSliderUpdater::getClassMetaSafe()->createInstance(nullptr);
  Core::kwSmartPointer<DotNet::kwSliderUpdater> updater(dynamic_cast<DotNet::kwSliderUpdater*>(made));
  Core::kwObjectRelease(made);
  return updater;
}

// What the callbacks of a kwCallbackSlider saw, in order: "u<value>" and
// "c".
std::vector<std::string>& calls() {
  static std::vector<std::string> list;
  return list;
}
// std::to_string prints six decimals, so 7.0f is noted as "u7.000000". Expected strings have to be
// built with the same call to compare equal.
void noteUpdate(float value, Core::kwObject*) { calls().push_back("u" + std::to_string(value)); }
void noteCompletion(Core::kwObject*) { calls().push_back("c"); }

// Builds a slider whose callbacks write to calls(). The list is cleared last, so what it holds
// afterwards comes from the caller's own steps; building a second recorded slider also drops the
// entries of the first. The callbacks need a non-null owner to run.
Core::kwSmartPointer<DotNet::kwCallbackSlider> makeRecorded(float s, float e, float total, float easeIn, float easeOut,
                                                            int32_t mode, Core::kwObject* owner) {
  auto slider = makeSlider<DotNet::kwCallbackSlider>(s, e, total, easeIn, easeOut, mode);
  slider->_callbackOwner.assignObject(owner);
  slider->_onUpdate = &noteUpdate;
  slider->_onCompletion = &noteCompletion;
  calls().clear();
  return slider;
}

// S 0, E 10, T 2, ease phases of 0.5 s: the trapezoid's numbers.
TEST(BindingsSlider, MotionOfTheTrapezoid) {
  auto slider = makeSlider<kwSlider>(0.0f, 10.0f, 2.0f, 0.5f, 0.5f);
  // With no updater the slider is in no list, so the test alone moves its time.
  slider->start(nullptr);
  // The area under the trapezoid has to equal E - S, so the peak is (E - S) / (T - Ti/2 - To/2) =
  // 10 / (2 - 0.25 - 0.25) = 6.6667.
  EXPECT_NEAR(slider->_peakVelocity, 6.6667f, 1e-4f);
  // The peak is reached within the ease phase: 6.6667 / 0.5 = 13.3333. Ease-out loses the same
  // speed in the same time, hence the negative twin.
  EXPECT_NEAR(slider->_easeInAcceleration, 13.3333f, 1e-4f);
  EXPECT_NEAR(slider->_easeOutAcceleration, -13.3333f, 1e-4f);
  EXPECT_EQ(slider->_currentState, DotNet::kSliderStateEaseIn);
  EXPECT_FLOAT_EQ(slider->_value, 0.0f);
  struct Row {
    float t;
    float value;
    int32_t state;
  };
  // At 0.25 the value is half of 13.3333 * 0.25 squared = 0.41667, and at 0.5 it is 1.66667.
  // Sustain then adds 6.6667 per second, giving 5 at 1.0. The second half mirrors the first, so
  // 1.75 gives 10 - 0.41667. The states pin the borders: 0.5 already counts as sustain, 1.5 still
  // does, and the slider is not done before exactly 2.0.
  const Row rows[] = {
      {0.25f, 0.41667f, DotNet::kSliderStateEaseIn},  {0.5f, 1.66667f, DotNet::kSliderStateSustain},
      {1.0f, 5.0f, DotNet::kSliderStateSustain},      {1.5f, 8.33333f, DotNet::kSliderStateSustain},
      {1.75f, 9.58333f, DotNet::kSliderStateEaseOut}, {1.999f, 9.99999f, DotNet::kSliderStateEaseOut},
      {2.0f, 10.0f, DotNet::kSliderStateDone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.t);
    slider->setElapsedTime(row.t);
    EXPECT_NEAR(slider->_value, row.value, 1e-4f);
    EXPECT_EQ(slider->_currentState, row.state);
  }
  EXPECT_FLOAT_EQ(slider->_timeElapsed, 2.0f);

  // Without ease phases the value grows linearly from the start.
  auto linear = makeSlider<kwSlider>(0.0f, 10.0f, 2.0f, 0.0f, 0.0f);
  // With both phases at 0 the peak is just 10 / 2 = 5. The accelerations must come out as 0 and
  // not as a division by a zero phase length, and the slider begins directly in sustain.
  linear->start(nullptr);
  EXPECT_FLOAT_EQ(linear->_peakVelocity, 5.0f);
  EXPECT_EQ(linear->_easeInAcceleration, 0.0f);
  EXPECT_EQ(linear->_easeOutAcceleration, 0.0f);
  EXPECT_EQ(linear->_currentState, DotNet::kSliderStateSustain);
  linear->setElapsedTime(0.5f);
  EXPECT_FLOAT_EQ(linear->_value, 2.5f);
}

// A play-once slider with T 0 arrives inside start: one update, then one
// completion; a reversed one still reports E.
TEST(BindingsSlider, ZeroDurationCompletesInsideStart) {
  // A bare kwObject is enough as owner, since the callbacks ignore it and its presence is what
  // lets them run.
  Core::kwObject* owner = Core::kwObject::getClassMetaSafe()->createInstance(nullptr);
  auto slider = makeRecorded(3.0f, 7.0f, 0.0f, 0.0f, 0.0f, DotNet::kSliderModePlayOnce, owner);
  slider->start(nullptr);
  // The comparison covers count, order and value at once: a second update, or a completion ahead
  // of the update, would fail here.
  EXPECT_EQ(calls(), (std::vector<std::string>{"u" + std::to_string(7.0f), "c"}));
  EXPECT_EQ(slider->_currentState, DotNet::kSliderStateDone);
  EXPECT_FLOAT_EQ(slider->_value, 7.0f);

  // Without an owner object nothing is called.
  calls().clear();
  // Both callback pointers stay set, so the empty list below shows that the missing owner alone
  // keeps them from being called. It also shows that a finished slider can be started again.
  slider->_callbackOwner.assignObject(nullptr);
  slider->start(nullptr);
  EXPECT_TRUE(calls().empty());
  slider->_callbackOwner.assignObject(owner);
  Core::kwObjectRelease(owner);
}

// Loop and ping-pong at 2.5 T: the loop runs at 0.5 T forward, ping-pong
// has turned twice (forward again); at 1.5 T ping-pong runs reversed.
TEST(BindingsSlider, LoopAndPingPongWrap) {
  auto forward = makeSlider<kwSlider>(0.0f, 10.0f, 2.0f, 0.5f, 0.5f);
  forward->start(nullptr);
  forward->setElapsedTime(1.0f);
  // Halfway through a symmetric motion the value is 5 in either direction, so matching atHalf
  // cannot reveal a wrong direction. That is why the checks below also ask isReversed.
  const float atHalf = forward->_value;

  auto loop = makeSlider<kwSlider>(0.0f, 10.0f, 2.0f, 0.5f, 0.5f, DotNet::kSliderModeLoop);
  loop->start(nullptr);
  // 5.0 holds two whole rounds of 2 s, which leaves 5 - 4 = 1 s in the current round.
  loop->setElapsedTime(5.0f);
  EXPECT_FLOAT_EQ(loop->_timeElapsed, 1.0f);
  EXPECT_FLOAT_EQ(loop->_value, atHalf);
  EXPECT_FALSE(loop->isReversed());
  // The argument is a time from the start, not a step from the current 1.0: 4.25 - 4 = 0.25, which
  // lies in the ease-in again.
  loop->setElapsedTime(4.25f);
  EXPECT_NEAR(loop->_value, 0.41667f, 1e-4f);
  EXPECT_EQ(loop->_currentState, DotNet::kSliderStateEaseIn);

  auto pingPong = makeSlider<kwSlider>(0.0f, 10.0f, 2.0f, 0.5f, 0.5f, DotNet::kSliderModePingPong);
  pingPong->start(nullptr);
  pingPong->setElapsedTime(5.0f);
  EXPECT_FALSE(pingPong->isReversed());
  EXPECT_FLOAT_EQ(pingPong->_value, atHalf);
  // 0.25 is below T, so no turn is taken and the slider stays on the forward way.
  pingPong->setElapsedTime(0.25f);
  EXPECT_NEAR(pingPong->_value, 0.41667f, 1e-4f);

  auto turned = makeSlider<kwSlider>(0.0f, 10.0f, 2.0f, 0.5f, 0.5f, DotNet::kSliderModePingPong);
  turned->start(nullptr);
  turned->setElapsedTime(2.25f);  // 1.125 T: reversed, 0.25 s into the way back
  EXPECT_TRUE(turned->isReversed());
  EXPECT_EQ(turned->_currentState, DotNet::kSliderStateEaseIn);
  // The way back eases in as well, so 0.25 s after the turn it has left E by the same 0.41667 that
  // the forward way gains from S.
  EXPECT_NEAR(turned->_value, 10.0f - 0.41667f, 1e-4f);
}

// Reversal keeps the value and continues from it toward the other end.
TEST(BindingsSlider, ReversalSeeksTheCurrentValue) {
  auto slider = makeSlider<kwSlider>(0.0f, 10.0f, 2.0f, 0.5f, 0.5f);
  slider->start(nullptr);
  struct Row {
    float t;
    int32_t state;
  };
  // Mid-sustain with Ti = To the time becomes T minus the old time; the ease
  // phases mirror the same way.
  const Row rows[] = {{0.8f, DotNet::kSliderStateSustain},
                      {1.3f, DotNet::kSliderStateSustain},
                      {0.25f, DotNet::kSliderStateEaseOut},
                      {1.75f, DotNet::kSliderStateEaseIn}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.t);
    // The previous row left the slider reversed. The direction has to be restored before the time
    // is set, or the row would be measured on the way back.
    slider->setReversed(false);
    slider->setElapsedTime(row.t);
    const float value = slider->_value;
    slider->setReversed(true);
    EXPECT_TRUE(slider->isReversed());
    EXPECT_FLOAT_EQ(slider->_value, value);
    // For 0.8 the forward value is 1.66667 + 0.3 * 6.6667 = 3.66667. The way back reaches that
    // value at 1.2, because 10 - (1.66667 + 0.7 * 6.6667) gives the same number.
    EXPECT_NEAR(slider->_timeElapsed, 2.0f - row.t, 1e-4f);
    EXPECT_EQ(slider->_currentState, row.state);
    // The next step goes on toward S.
    slider->setElapsedTime(slider->_timeElapsed + 0.01f);
    // Time still grows after the turn while the value falls, so a slider that had kept its old
    // direction would fail here.
    EXPECT_LT(slider->_value, value);
  }

  // With S = E there is no direction to turn.
  auto flat = makeSlider<kwSlider>(4.0f, 4.0f, 2.0f, 0.5f, 0.5f);
  flat->start(nullptr);
  // The request is refused and the flag stays false. Finding the time for a value would divide by
  // a peak velocity of 0, which is what the NaN check below guards.
  flat->setReversed(true);
  EXPECT_FALSE(flat->isReversed());
  EXPECT_FLOAT_EQ(flat->_value, 4.0f);
  EXPECT_FALSE(std::isnan(flat->_timeElapsed));
}

// A slider lives in the list of the updater it was last started with.
TEST(BindingsSlider, StartMovesTheSliderBetweenUpdaters) {
  auto a = makeUpdater();
  auto b = makeUpdater();
  auto slider = makeSlider<kwSlider>(0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  auto other = makeSlider<kwSlider>(0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  // other goes in first and so sits at index 0 with slider behind it. When slider moves to b, the
  // entry left in a must be other, which shows that the right one was removed.
  other->start(a.get());
  slider->start(a.get());
  EXPECT_EQ(a->getSliderCount(), 2);
  EXPECT_EQ(slider->_currentUpdater.getObject(), a.get());
  slider->start(a.get());
  EXPECT_EQ(a->getSliderCount(), 2) << "starting again with the same updater lists it once";
  slider->start(b.get());
  EXPECT_EQ(a->getSliderCount(), 1);
  EXPECT_EQ((*a->_sliders)[0].getObject(), other.get());
  ASSERT_EQ(b->getSliderCount(), 1);
  EXPECT_EQ((*b->_sliders)[0].getObject(), slider.get());
  // Starting without an updater still takes the slider out of its former list and clears its link
  // to that updater.
  slider->start(nullptr);
  EXPECT_EQ(b->getSliderCount(), 0);
  EXPECT_TRUE(slider->_currentUpdater.isNull());
}

// Field values the formulas cannot follow get a defined answer: no hang,
// no division by zero.
TEST(BindingsSlider, UnfitFieldsGiveDefinedAnswers) {
  Core::kwObject* owner = Core::kwObject::getClassMetaSafe()->createInstance(nullptr);
  // Loop or ping-pong without a positive duration, and an unknown mode,
  // complete as play-once.
  for (int32_t mode : {int32_t{DotNet::kSliderModeLoop}, int32_t{DotNet::kSliderModePingPong}}) {
    // Neither total gives a period to wrap by. Two recorded calls mean one update and one
    // completion, so the slider went through no further rounds.
    for (float total : {0.0f, -1.0f}) {
      auto slider = makeRecorded(0.0f, 5.0f, total, 0.0f, 0.0f, mode, owner);
      slider->start(nullptr);
      EXPECT_EQ(slider->_currentState, DotNet::kSliderStateDone);
      EXPECT_EQ(calls().size(), 2u);
    }
  }
  auto unknown = makeRecorded(0.0f, 5.0f, 1.0f, 0.0f, 0.0f, 7, owner);
  // T is 1 here, so start does not finish the slider. The jump to 3.0 passes the end, and the
  // value has to stop at E instead of running on to 15.
  unknown->start(nullptr);
  unknown->setElapsedTime(3.0f);
  EXPECT_EQ(unknown->_currentState, DotNet::kSliderStateDone);
  EXPECT_FLOAT_EQ(unknown->_value, 5.0f);
  EXPECT_EQ(calls().back(), "c");

  // Times far ahead wrap in one step.
  auto loop = makeSlider<kwSlider>(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, DotNet::kSliderModeLoop);
  loop->start(nullptr);
  // Neighbouring floats near 1e30 lie far more than 1 apart, so taking T off again and again would
  // not change the number and such a loop would not end. The checks ask for the range from 0 up to
  // but not including T, not for an exact remainder.
  loop->setElapsedTime(1e30f);
  EXPECT_GE(loop->_timeElapsed, 0.0f);
  EXPECT_LT(loop->_timeElapsed, 1.0f);
  // 1000.25 is exact as a float and leaves 0.25 after 1000 rounds, so the position itself can be
  // tested here.
  loop->setElapsedTime(1000.25f);
  EXPECT_NEAR(loop->_value, 0.25f, 1e-3f);
  auto pingPong = makeSlider<kwSlider>(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, DotNet::kSliderModePingPong);
  pingPong->start(nullptr);
  pingPong->setElapsedTime(1001.25f);  // an odd number of turns
  EXPECT_TRUE(pingPong->isReversed());
  // After 1001 turns the slider is on its way back from 1, and 0.25 s into it the value is 1 -
  // 0.25 = 0.75.
  EXPECT_NEAR(pingPong->_value, 0.75f, 1e-3f);

  // Ease phases longer than T are dropped before the motion is computed, so
  // the value still reaches E at T.
  auto squeezed = makeSlider<kwSlider>(0.0f, 10.0f, 1.0f, 1.0f, 1.0f);
  // The phases add up to 2 s in a motion of 1 s. Kept as they are, the divisor T - Ti/2 - To/2
  // would be 1 - 0.5 - 0.5 = 0. start writes the dropped phase back to the field, so the ease-in
  // reads 0 afterwards and the peak is 10 / 1.
  squeezed->start(nullptr);
  EXPECT_EQ(squeezed->_easeInDuration, 0.0f);
  EXPECT_FLOAT_EQ(squeezed->_peakVelocity, 10.0f);
  squeezed->setElapsedTime(0.999f);
  EXPECT_NEAR(squeezed->_value, 9.99f, 1e-3f);

  // Seeking the far end of a slider without ease-out, or any value of a
  // slider without motion, gives a boundary time.
  auto noEaseOut = makeSlider<kwSlider>(0.0f, 10.0f, 2.0f, 0.5f, 0.0f);
  noEaseOut->start(nullptr);
  // E belongs to the ease-out even though that phase has no length here, so the seek lands on T in
  // that state.
  noEaseOut->seekToValue(10.0f);
  EXPECT_EQ(noEaseOut->_currentState, DotNet::kSliderStateEaseOut);
  EXPECT_FLOAT_EQ(noEaseOut->_timeElapsed, 2.0f);
  // A value before S is limited to S, which lies at time 0.
  noEaseOut->seekToValue(-3.0f);
  EXPECT_FLOAT_EQ(noEaseOut->_value, 0.0f);
  EXPECT_FLOAT_EQ(noEaseOut->_timeElapsed, 0.0f);
  auto still = makeSlider<kwSlider>(2.0f, 2.0f, 2.0f, 0.0f, 0.0f);
  still->start(nullptr);
  // S equals E, so distance and velocity are both 0 and a plain division would give 0 / 0, a NaN
  // time.
  still->seekToValue(2.0f);
  EXPECT_FALSE(std::isnan(still->_timeElapsed));
  Core::kwObjectRelease(owner);
}

// The natives: a null slider gives 0, 0.0 or false and takes nothing; the
// setters store only (the motion waits for the next start).
TEST(BindingsSlider, NativesReadAndStoreFields) {
  const DotNetData none = object(nullptr);
  for (const char* getter :
       {"get_IsPaused_Internal", "get_IsDone_Internal", "get_IsActive_Internal", "get_IsReversed_Internal"}) {
    // getWord compares the raw bits, so one check serves for false, integer 0 and 0.0 alike.
    EXPECT_EQ(callNative("kwSlider", getter, {none}).getWord(), 0u) << getter;
  }
  EXPECT_EQ(callNative("kwSlider", "get_Value_Internal", {none}).getWord(), 0u);
  EXPECT_EQ(callNative("kwSlider", "get_Mode_Internal", {none}).getWord(), 0u);
  callNative("kwSlider", "set_TotalDuration_Internal", {none, r4(1.0f)});
  // Both the slider and the updater are null here; the call only has to return.
  callNative("kwSlider", "start_Internal", {none, none});

  auto slider = makeSlider<kwSlider>(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  const DotNetData self = object(slider.get());
  callNative("kwSlider", "set_StartingValue_Internal", {self, r4(1.0f)});
  callNative("kwSlider", "set_EndingValue_Internal", {self, r4(3.0f)});
  callNative("kwSlider", "set_TotalDuration_Internal", {self, r4(4.0f)});
  callNative("kwSlider", "set_EaseInDuration_Internal", {self, r4(1.0f)});
  callNative("kwSlider", "set_EaseOutDuration_Internal", {self, r4(1.0f)});
  callNative("kwSlider", "set_Mode_Internal", {self, i4(DotNet::kSliderModeLoop)});
  // The slider has not been started, so its peak is still 0 although S, E and T have changed by
  // now.
  EXPECT_EQ(slider->_peakVelocity, 0.0f) << "setters store only";
  EXPECT_EQ(callNative("kwSlider", "get_EndingValue_Internal", {self}).getFloat(), 3.0f);
  EXPECT_EQ(callNative("kwSlider", "get_EaseOutDuration_Internal", {self}).getFloat(), 1.0f);
  EXPECT_EQ(callNative("kwSlider", "get_Mode_Internal", {self}).getInt(), DotNet::kSliderModeLoop);

  auto updater = makeUpdater();
  callNative("kwSlider", "start_Internal", {self, object(updater.get())});
  EXPECT_EQ(updater->getSliderCount(), 1);
  // start now works with the stored fields: (3 - 1) / (4 - 0.5 - 0.5) = 2 / 3.
  EXPECT_FLOAT_EQ(slider->_peakVelocity, 2.0f / 3.0f);
  EXPECT_TRUE(callNative("kwSlider", "get_IsActive_Internal", {self}).getBool());
  callNative("kwSlider", "set_IsPaused_Internal", {self, boolean(true)});
  EXPECT_TRUE(callNative("kwSlider", "get_IsPaused_Internal", {self}).getBool());
  // Pausing makes a started slider inactive, so a false IsActive does not mean that it has
  // finished.
  EXPECT_FALSE(callNative("kwSlider", "get_IsActive_Internal", {self}).getBool());
  callNative("kwSlider", "set_IsPaused_Internal", {self, boolean(false)});
  callNative("kwSlider", "set_IsReversed_Internal", {self, boolean(true)});
  EXPECT_TRUE(callNative("kwSlider", "get_IsReversed_Internal", {self}).getBool());
  // No time has passed since start, so the value is still S = 1, and reversing must not move it.
  EXPECT_FLOAT_EQ(callNative("kwSlider", "get_Value_Internal", {self}).getFloat(), 1.0f);

  // stop: done and inactive, without a completion call.
  Core::kwObject* owner = Core::kwObject::getClassMetaSafe()->createInstance(nullptr);
  auto recorded = makeRecorded(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, DotNet::kSliderModePlayOnce, owner);
  recorded->start(nullptr);
  // Clearing after start leaves the list to show what stop alone calls.
  calls().clear();
  const DotNetData recordedSelf = object(recorded.get());
  callNative("kwSlider", "stop_Internal", {recordedSelf});
  EXPECT_TRUE(callNative("kwSlider", "get_IsDone_Internal", {recordedSelf}).getBool());
  EXPECT_FALSE(callNative("kwSlider", "get_IsActive_Internal", {recordedSelf}).getBool());
  EXPECT_TRUE(calls().empty());
  Core::kwObjectRelease(owner);
}

// Script sliders: a class that overrides onUpdate and onCompleted gets the
// calls; one that keeps the empty natives gets none.
TEST(BindingsSlider, ScriptSubclassesReceiveTheirOverridesOnly) {
  kwtestSliderNotes::getClassMetaSafe();
  Program p("kwtestSliders");
  p.addNative("kwtestSliderNotes");
  p.addNative("kwSlider");
  p.addNative("kwDotNetSlider", "kwSlider");
  const Hgl::TypeTriple sliderType = p.w.classType("kwDotNetSlider");
  const Hgl::TypeTriple baseType = p.w.classType("kwSlider");
  // The updater parameter is typed System.Object, as this program does not add kwSliderUpdater;
  // the script passes null for it. The 0 is the place of start_Internal in the native table.
  const int start =
      p.addNativeMethod("kwSlider", "start", {baseType, p.w.classType("System.Object")}, t(Hgl::kVoid), 0, false);
  // The numbers 0 and 1 are places in the native table of kwDotNetSlider, whose order
  // NativeNamesInTheirOrder checks. Noting overrides both methods below, while Silent inherits
  // them as they are.
  p.addNativeMethod("kwDotNetSlider", "onUpdate", {sliderType}, t(Hgl::kVoid), 0, false);
  p.addNativeMethod("kwDotNetSlider", "onCompleted", {sliderType}, t(Hgl::kVoid), 1, false);
  const std::string noting = p.addClass("Noting", "kwDotNetSlider");
  p.addClass("Silent", "kwDotNetSlider");
  const int note = p.addRef("kwtestSliderNotes", "Note", {t(Hgl::kI4)}, t(Hgl::kVoid));
  // Builds both overrides with the same body: onUpdate notes 1 and onCompleted notes 2, so the
  // list shows which ran and in what order.
  for (int index = 0; index < 2; ++index) {
    Hgl::Method m;
    m.declaringType = noting;
    m.name = index == 0 ? "onUpdate" : "onCompleted";
    m.parameters = {p.w.classType(noting)};
    m.returnType = t(Hgl::kVoid);
    Hgl::IlBuilder body;
    body.ldcI4(index == 0 ? 1 : 2).call(Hgl::Op::Call, Hgl::Writer::refToken(note), 1, false).ret();
    p.addMethod(m, body);
  }
  // A script that starts a slider: the callbacks run nested in its call.
  Hgl::IlBuilder starting;
  // Pushes the slider and a null updater, which are the two arguments counted in the call. The
  // note of 3 follows in the same body, so it can appear only after start has returned.
  starting.op(Hgl::Op::Ldarg0).op(Hgl::Op::Ldnull).call(Hgl::Op::Callvirt, Hgl::Writer::defToken(start), 2, false);
  starting.ldcI4(3).call(Hgl::Op::Call, Hgl::Writer::refToken(note), 1, false).ret();
  const int startIt = p.addStatic("StartIt", {baseType}, t(Hgl::kVoid), starting);
  ASSERT_NE(p.load(), nullptr);

  for (const char* name : {"Noting", "Silent"}) {
    SCOPED_TRACE(name);
    DotNetData value;
    // value holds the instance and slider merely points into it, so the pointer is good until the
    // end of this round.
    auto* slider = dynamic_cast<DotNet::kwDotNetSlider*>(value.createInstance(p.classMeta(name)));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getMeta(), p.classMeta(name));
    notes().clear();
    slider->_endingValue = 1.0f;
    slider->start(nullptr);  // T 0: one update, one completion
    const bool overrides = std::string(name) == "Noting";
    // The script overrides run although start is called from C++ here and no script method is on
    // the way.
    EXPECT_EQ(notes(), overrides ? (std::vector<int>{1, 2}) : std::vector<int>{});
    notes().clear();
    p.run(startIt, {value});
    // The slider is done from the first start and runs again in full. With 3 last, the callbacks
    // are shown to have finished inside the script's call to start.
    EXPECT_EQ(notes(), overrides ? (std::vector<int>{1, 2, 3}) : std::vector<int>{3});
  }
}

TEST(BindingsSlider, NativeNamesInTheirOrder) {
  // Scripts can bind natives by their place in this list, so the order is part of the contract.
  // Adding a name in the middle would shift the later ones; set_EndingValue_Internal, for example,
  // has index 11 and is bound by that number in NativesRunFromScript.
  expectNatives("kwSlider",
                "start_Internal stop_Internal get_IsPaused_Internal set_IsPaused_Internal get_IsDone_Internal "
                "get_IsActive_Internal get_IsReversed_Internal set_IsReversed_Internal "
                "get_StartingValue_Internal set_StartingValue_Internal get_EndingValue_Internal "
                "set_EndingValue_Internal get_TotalDuration_Internal set_TotalDuration_Internal "
                "get_EaseInDuration_Internal set_EaseInDuration_Internal get_EaseOutDuration_Internal "
                "set_EaseOutDuration_Internal get_Mode_Internal set_Mode_Internal get_Value_Internal");
  expectNatives("kwDotNetSlider", "onUpdate_Internal onCompleted_Internal");
  EXPECT_EQ(Core::kwFindMetaObject("kwCallbackSlider")->getMetaFunctionCount(), 0);
}

// From script: natives bound by index and a reference bound by name.
TEST(BindingsSlider, NativesRunFromScript) {
  Program p("kwtestSliderCalls");
  p.addNative("kwSlider");
  p.addNative("kwSliderUpdater");
  const Hgl::TypeTriple sliderType = p.w.classType("kwSlider");
  const Hgl::TypeTriple updaterType = p.w.classType("kwSliderUpdater");
  // The 11 is the place of set_EndingValue_Internal, counted from 0, in the list that
  // NativeNamesInTheirOrder checks. get_Value below carries no index and is found by its name.
  const int setEnding =
      p.addNativeMethod("kwSlider", "set_EndingValue", {sliderType, t(Hgl::kR4)}, t(Hgl::kVoid), 11, false);
  const int start = p.addNativeMethod("kwSlider", "start", {sliderType, updaterType}, t(Hgl::kVoid), 0, false);
  const int getValue = p.addRef("kwSlider", "get_Value", {sliderType}, t(Hgl::kR4), false);
  Hgl::IlBuilder body(true);
  body.op(Hgl::Op::Ldarg0)
      .opFloat(Hgl::Op::LdcR4, 4.0f)
      .call(Hgl::Op::Callvirt, Hgl::Writer::defToken(setEnding), 2, false);
  // The ending value has to be stored before this call: T is 0, so start finishes the slider at
  // once with whatever E holds.
  body.op(Hgl::Op::Ldarg0).op(Hgl::Op::Ldnull).call(Hgl::Op::Callvirt, Hgl::Writer::defToken(start), 2, false);
  body.op(Hgl::Op::Ldarg0).call(Hgl::Op::Callvirt, Hgl::Writer::refToken(getValue), 1, true).ret();
  const int run = p.addStatic("Run", {sliderType}, t(Hgl::kR4), body);
  ASSERT_NE(p.load(), nullptr);
  auto slider = makeSlider<kwSlider>(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(p.run(run, {object(slider.get())}).getFloat(), 4.0f) << "T 0: the value is E at once";
  EXPECT_EQ(slider->_currentState, DotNet::kSliderStateDone);
}

// A motion field changed from outside (live edit, data bindings) recomputes
// the motion through its invalidation function; run-time fields have none.
TEST(BindingsSlider, MotionFieldsRecomputeWhenChangedFromOutside) {
  // The slider is not started in this test, so the peak velocity read at the end can only come
  // from the invalidation function.
  auto slider = makeSlider<kwSlider>(0.0f, 10.0f, 2.0f, 0.0f, 0.0f);
  Core::kwMetaObject* meta = kwSlider::getClassMetaSafe();
  for (const char* name : {"_startingValue", "_endingValue", "_totalDuration", "_easeInDuration", "_easeOutDuration"}) {
    Core::kwMetaField* field = meta->getMetaFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    EXPECT_TRUE(field->isPersistent()) << name;
    ASSERT_NE(field->getInvFunction(), nullptr) << name;
  }
  for (const char* name : {"_mode", "_currentState", "_value", "_peakVelocity"}) {
    EXPECT_EQ(meta->getMetaFieldByName(name)->getInvFunction(), nullptr) << name;
  }
  EXPECT_FALSE(meta->getMetaFieldByName("_value")->isPersistent());
  slider->_endingValue = 20.0f;
  // Calls the function by hand, as an outside change would. With E at 20 and no ease phases, the
  // new peak is 20 / 2 = 10.
  meta->getMetaFieldByName("_endingValue")->getInvFunction()(slider.get());
  EXPECT_FLOAT_EQ(slider->_peakVelocity, 10.0f);
}

}  // namespace
}  // namespace kwtest
