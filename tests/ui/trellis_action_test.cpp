/*
 * Checks the ui's time arithmetic, its action sequences and the actions and events that drive
 * them. A fixture builds sequences and action lists from recording steps, which log their tag and
 * call, so a test proves what ran and in what order by comparing one string list. Sequences are
 * advanced either directly, with a chosen delta, or through the ui's event queue by running
 * frames. The log, the input state and the queue last for a whole test, so a later part of a test
 * clears or resets what an earlier part left, or builds on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/runtime/settings/registry.h"
#include "tests/support/report_capture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/action/trellis_actions.h"
#include "ui/action/trellis_animation.h"
#include "ui/action/trellis_time.h"
#include "ui/functional/trellis_list.h"
#include "ui/visual/trellis_kw_visual.h"

namespace {

using Strings = std::vector<std::string>;

// The period is 16384: 16383.5 + 1 is 16384.5, which wraps to 0.5, and 1 - 2 is -1, which wraps to
// 16383.
TEST(UITime, TimesAddAndCompareOnTheWrappingCircle) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FLOAT_EQ(Trellis::wrappedAdd(1.0f, 2.5f), 3.5f);
  EXPECT_FLOAT_EQ(Trellis::wrappedAdd(16383.5f, 1.0f), 0.5f);   // past the period
  EXPECT_FLOAT_EQ(Trellis::wrappedAdd(1.0f, -2.0f), 16383.0f);  // below 0
  struct Row {
    float a;
    float b;
    bool after;
    bool reaches;
  };
  // after is strict, while reaches also takes equal times. It allows a tiny shortfall as well:
  // 1.0f + 1e-7f is the next float above 1, yet 1.0f reaches it. In the last two rows 0.5 lies one
  // second past 16383.5 across the wrap, so the numerically smaller time is the later one.
  for (const Row& row : {Row{2.0f, 1.0f, true, true}, Row{1.0f, 2.0f, false, false}, Row{1.0f, 1.0f, false, true},
                         Row{1.0f, 1.0f + 1e-7f, false, true}, Row{0.5f, 16383.5f, true, true},
                         Row{16383.5f, 0.5f, false, false}}) {
    EXPECT_EQ(Trellis::after(row.a, row.b), row.after) << row.a << " vs " << row.b;
    EXPECT_EQ(Trellis::reaches(row.a, row.b), row.reaches) << row.a << " vs " << row.b;
  }
  // Frames: seconds x 30 + 0.5 toward zero, saturated; not a number reads 0.
  struct Frames {
    float seconds;
    int frames;
  };
  // The rounding flips between 0.016 and 0.017: 0.016 x 30 + 0.5 is 0.98 and gives 0, 0.017 x 30 +
  // 0.5 is 1.01 and gives 1. For -1 the sum is -29.5, which cuts to -29 and not -30, so negative
  // times do not mirror positive ones.
  for (const Frames& row : {Frames{1.0f, 30}, Frames{0.016f, 0}, Frames{0.017f, 1}, Frames{-1.0f, -29},
                            Frames{std::nanf(""), 0}, Frames{1e30f, std::numeric_limits<int>::max()},
                            Frames{-inf, std::numeric_limits<int>::min()}}) {
    EXPECT_EQ(Trellis::secondsToFrames(row.seconds), row.frames) << row.seconds;
  }
  EXPECT_FLOAT_EQ(Trellis::framesToSeconds(45), 1.5f);
  EXPECT_EQ(Trellis::finiteOrZero(inf), 0.0f);
}

// Owns the objects a test makes through keep and offers builders for steps, lists and sequences.
// The ui is initialized in SetUp, so a test can trigger events at once.
class Actions : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    ui->initialize(nullptr);
  }
  void TearDown() override {
    // Runs before the base teardown, so the kept objects give up their references while the base
    // fixture is still set up.
    for (Core::kwObject* object : made) object->release();
    UITest::TearDown();
  }
  // Takes over the reference that make returned and hands the pointer back for use in an
  // expression. A kept object must not be released again by the test, since TearDown does it once
  // for each entry.
  template <class T>
  T* keep(T* object) {
    made.push_back(object);
    return object;
  }
  // A visual step logs two lines when its entry runs, "tag prepare" and then "tag act".
  RecordingVisualAction* step(const char* tag) {
    auto* action = keep(make<RecordingVisualAction>());
    action->tag = tag;
    return action;
  }
  // A functional action logs a single line, "tag act". Passing valid as false gives one that sends
  // its event down the failure path.
  RecordingAction* action(const char* tag, bool valid = true) {
    auto* a = keep(make<RecordingAction>());
    a->tag = tag;
    a->valid = valid;
    return a;
  }
  // Builds a kept sequence from (time, action) pairs, in the order given. waitForDuration goes to
  // each entry alike, so a test that needs a mix has to set the entries itself.
  TrellisActionSequence* sequence(std::initializer_list<std::pair<float, TrellisVisualAction*>> entries,
                                  bool waitForDuration = true) {
    auto* s = keep(make<TrellisActionSequence>());
    // The new list's own reference passes to the sequence by plain assignment, so no release
    // follows here.
    s->_actionEntryList = make<TrellisActionSequenceEntryList>();
    for (const auto& [time, visualAction] : entries) {
      auto* entry = make<TrellisActionSequenceEntry>();
      entry->_time = time;
      entry->_waitForDuration = waitForDuration;
      // replaceRef takes a reference of its own, so the action stays owned by the fixture as well
      // and both sides release independently.
      Trellis::replaceRef(entry->_action, visualAction);
      s->_actionEntryList->append(entry);
      // The list holds its own reference after append; this drops the one from make.
      entry->release();
    }
    return s;
  }
  // The list comes back with one reference that the caller must place: either assign it to a field
  // that owns it, or release it after use.
  static TrellisFunctionalActionList* listOf(std::initializer_list<TrellisFunctionalAction*> actions) {
    auto* list = make<TrellisFunctionalActionList>();
    for (TrellisFunctionalAction* a : actions) list->append(a);
    return list;
  }
  // Runs the sequence with the frame delta until it finishes (at most 20
  // frames); the times it held after each update.
  std::vector<float> run(TrellisActionSequence* s, float delta) {
    std::vector<float> times;
    // The cap turns a sequence that never finishes into a failed comparison with 20 times instead
    // of a hanging test.
    for (int i = 0; i < 20; ++i) {
      const bool finished = s->advance(delta);
      // Recorded before the break, so the time of the finishing update is included.
      times.push_back(s->_time);
      if (finished) break;
    }
    return times;
  }
  std::vector<Core::kwObject*> made;
};

TEST_F(Actions, EntriesRunInTheFramesWhoseIntervalsHoldTheirTimesBothEndsIncluded) {
  // Entries at 0 and at the duration: the first in the first update, the
  // last in the one that finishes, before the event actions.
  TrellisActionSequence* s = sequence({{0.0f, step("start")}, {0.3f, step("end")}});
  TrellisFunctionalActionList* after = listOf({action("after")});
  s->start(after);
  // Released while the sequence is still running: its action is logged three updates later, so
  // start must have taken a reference.
  after->release();
  EXPECT_FLOAT_EQ(s->_duration, 0.3f);
  EXPECT_EQ(run(s, 0.1f).size(), 3u);
  EXPECT_EQ(uiLog(), (Strings{"start prepare", "start act", "end prepare", "end act", "after act"}));
  // With a delta of 0.1 and entries at 0.1 and 0.25: the first runs in the
  // first update and again in the second ([0.1, 0.2]); the third runs the
  // second.
  uiLog().clear();
  TrellisActionSequence* t = sequence({{0.1f, step("a")}, {0.25f, step("b")}});
  t->start(nullptr);
  // The last update would go from 0.2 to 0.3 but stops at the duration, 0.25, and that is still
  // enough to run the entry there.
  EXPECT_EQ(run(t, 0.1f), (std::vector<float>{0.1f, 0.2f, 0.25f}));
  EXPECT_EQ(uiLog(), (Strings{"a prepare", "a act", "a prepare", "a act", "b prepare", "b act"}));
  // The time never passes the duration.
  TrellisActionSequence* u = sequence({{0.3f, step("c")}});
  u->start(nullptr);
  EXPECT_EQ(run(u, 0.25f), (std::vector<float>{0.25f, 0.3f}));
  // No entries: finished in the first update.
  TrellisActionSequence* empty = keep(make<TrellisActionSequence>());
  empty->start(nullptr);
  EXPECT_TRUE(empty->advance(0.0f));
}

TEST_F(Actions, AnAnimationStepThatWaitsExtendsTheDurationByItsLengthOverItsTimeScale) {
  auto* scene = keep(make<TrellisScene>());
  auto* animation = keep(make<TrellisAnimation>());
  animation->_lengthFloat = 2.0f;
  struct Row {
    bool wait;
    float timeScale;
    float duration;
  };
  // A waiting step adds length / time scale to its entry time: 1 + 2 / 0.5 is 5, and 1 + 2 / 2 is
  // 2. Without waiting the entry time alone counts, 1. A time scale of 0 has no usable quotient
  // and adds nothing, so that row is 1 too.
  for (const Row& row : {Row{true, 0.5f, 5.0f}, Row{false, 0.5f, 1.0f}, Row{true, 0.0f, 1.0f}, Row{true, 2.0f, 2.0f}}) {
    auto* play = keep(make<TrellisActionPlayAnimation>());
    play->_scene.assignObject(scene);
    play->_anim.assignObject(animation);
    play->_timeScale = row.timeScale;
    TrellisActionSequence* s = sequence({{1.0f, play}}, row.wait);
    s->start(nullptr);
    EXPECT_FLOAT_EQ(s->_duration, row.duration) << row.wait << " " << row.timeScale;
  }
  // Frame properties of the step: the end frame's negative count means
  // "to the end".
  auto* play = keep(make<TrellisActionPlayAnimation>());
  // The value is written through the meta field because that path takes a frame count and stores
  // seconds: 60 frames become 2.0 in _endTimeFloat, while -5 becomes exactly -1 and not -5 / 30.
  Core::kwMetaField* endFrame = TrellisActionPlayAnimation::getClassMetaSafe()->getMetaFieldByName("_endFrame");
  ASSERT_NE(endFrame, nullptr);
  const int minusFive = -5;
  endFrame->setValue(play, &minusFive);
  EXPECT_FLOAT_EQ(play->_endTimeFloat, -1.0f);
  const int sixty = 60;
  endFrame->setValue(play, &sixty);
  EXPECT_FLOAT_EQ(play->_endTimeFloat, 2.0f);
}

TEST_F(Actions, TimesThatAreNotFiniteReadAsZeroSoTheSequenceEnds) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  TrellisActionSequence* s = sequence({{nan, step("nan")}, {inf, step("inf")}});
  s->start(nullptr);
  // Both times read as 0, so the duration is 0 and one update runs both entries, in list order.
  EXPECT_EQ(s->_duration, 0.0f);
  EXPECT_TRUE(s->advance(0.1f));
  EXPECT_EQ(uiLog(), (Strings{"nan prepare", "nan act", "inf prepare", "inf act"}));
  auto* scene = keep(make<TrellisScene>());
  auto* endless = keep(make<TrellisAnimation>());
  endless->_lengthFloat = inf;
  auto* play = keep(make<TrellisActionPlayAnimation>());
  play->_scene.assignObject(scene);
  play->_anim.assignObject(endless);
  TrellisActionSequence* t = sequence({{0.5f, play}});
  t->start(nullptr);
  // The infinite length adds nothing to the entry time, although the step waits; otherwise the
  // sequence could never end.
  EXPECT_FLOAT_EQ(t->_duration, 0.5f);
  // A frame step that is not a number counts as none.
  ui->update(nan);
  EXPECT_EQ(ui->_frameDelta, 0.0f);
  // Across the wrap of the timer circle the last entry still runs and the
  // sequence ends.
  uiLog().clear();
  TrellisActionSequence* late = sequence({{16383.95f, step("late")}});
  late->start(nullptr);
  // Placed by hand just short of the last entry. Adding 0.1 brings the time to about 16384, which
  // wraps to about 0 and is numerically below 16383.95, so a plain comparison would miss the
  // entry.
  late->_time = 16383.9f;
  EXPECT_TRUE(late->advance(0.1f));
  EXPECT_EQ(uiLog(), (Strings{"late prepare", "late act"}));
}

TEST_F(Actions, InputActionsSwitchTheWholeInputOrOnePlayerAndSetThePrimary) {
  TrellisInput* input = ui->_input;
  ASSERT_NE(input, nullptr);
  auto* whole = keep(make<TrellisActionEnableInput>());
  EXPECT_TRUE(whole->validate());
  whole->act();  // _enabled false, kNone: the whole input off
  EXPECT_FALSE(input->_enabled);
  for (bool on : input->_playerEnabled) EXPECT_TRUE(on);
  auto* third = keep(make<TrellisActionEnableInput>());
  third->_playerType = Trellis::kP3;
  third->act();
  // The player array is indexed from 0, so kP3 is slot 2. The other slots must stay as they were.
  EXPECT_FALSE(input->_playerEnabled[2]);
  EXPECT_TRUE(input->_playerEnabled[0]);
  EXPECT_TRUE(input->_playerEnabled[1]);
  // With a sender: the sender's player (kPrimary through the input).
  auto* sender = keep(make<TrellisFunctional>());
  sender->_playerInputType = Trellis::kPrimary;
  input->_primary = Trellis::kP2;
  auto* bySender = keep(make<TrellisActionEnableInput>());
  bySender->_playerType = Trellis::kP4;
  bySender->_sender.assignObject(sender);
  // The sender takes precedence over _playerType: its kPrimary resolves through the input to kP2,
  // so slot 1 goes off, and slot 3, which kP4 names, stays on.
  bySender->act();
  EXPECT_FALSE(input->_playerEnabled[1]);
  EXPECT_TRUE(input->_playerEnabled[3]);
  // The primary: kPrimary without a sender does not validate; a sender of
  // player 2 does, and sets it.
  input->_primary = Trellis::kP1;
  auto* primary = keep(make<TrellisActionSetPrimary>());
  primary->_player = Trellis::kPrimary;
  EXPECT_FALSE(primary->validate());
  sender->_playerInputType = Trellis::kP2;
  primary->_sender.assignObject(sender);
  EXPECT_TRUE(primary->validate());
  primary->act();
  EXPECT_EQ(input->_primary, Trellis::kP2);
  // The activator goes.
  input->_activator = Trellis::kP3;
  keep(make<TrellisActionClearActivator>())->act();
  EXPECT_EQ(input->_activator, Trellis::kNone);
}

TEST_F(Actions, SceneListFocusAndHidingActionsActOnTheirTargets) {
  auto* scene = keep(make<TrellisScene>());
  auto* activate = keep(make<TrellisActionActivateScene>());
  EXPECT_FALSE(activate->validate());
  activate->_scene.assignObject(scene);
  EXPECT_TRUE(activate->validate());
  activate->act();
  // find returns a position, so 0 means the scene is the first entry, not that it is absent.
  EXPECT_EQ(ui->_activeSceneList->find(scene), 0);
  auto* deactivate = keep(make<TrellisActionDeactivateScene>());
  deactivate->_scene.assignObject(scene);
  deactivate->act();
  EXPECT_EQ(ui->_eventQueue->getCount(), 1);  // the scene's visual Deactivate
  auto* remove = keep(make<TrellisActionRemoveActiveScene>());
  remove->_scene = scene;
  remove->act();
  // This frame also drains the Deactivate event queued above. The camera check further down
  // expects exactly three events and relies on that.
  frame();
  EXPECT_EQ(ui->_activeSceneList->getCount(), 0);
  // Selection: the index must lie below the item count.
  auto* list = keep(make<TrellisList>());
  for (int i = 0; i < 3; ++i) {
    auto* item = make<TrellisFunctional>();
    list->_children->append(item);
    item->release();
  }
  auto* select = keep(make<TrellisActionSetSelectedIndex>());
  select->_list.assignObject(list);
  // With three items the valid indices are 0 to 2, so 3 is the first one refused.
  select->_index = 3;
  EXPECT_FALSE(select->validate());
  select->_index = 2;
  EXPECT_TRUE(select->validate());
  select->act();
  EXPECT_EQ(list->_selectedIndex, 2);
  auto* next = keep(make<TrellisActionCycleNext>());
  next->_list.assignObject(list);
  EXPECT_FALSE(next->validate());  // at the end, no wrap
  list->_wrap = true;
  EXPECT_TRUE(next->validate());
  next->act();
  EXPECT_EQ(list->_selectedIndex, 0);
  // Hiding marks the visual dirty.
  auto* visual = keep(make<TrellisVisual>());
  // Cleared first, so that the dirty bit seen below can only come from the action.
  visual->setBit(Trellis::kDirtyBit, false);
  auto* hide = keep(make<TrellisActionSetHidden>());
  hide->_object.assignObject(visual);
  hide->_hidden = true;
  hide->act();
  EXPECT_TRUE(visual->_hidden);
  EXPECT_TRUE(visual->isDirty());
  // The camera: Deactivate on the previous, Activate on the new.
  auto* first = keep(make<TrellisCamera>());
  auto* second = keep(make<TrellisCamera>());
  EXPECT_STREQ(first->_name.c_str(), "TrellisCamera");
  auto* camera = keep(make<TrellisActionSetActiveCamera>());
  camera->_camera.assignObject(first);
  camera->act();
  camera->_camera.assignObject(second);
  camera->act();
  EXPECT_EQ(ui->_activeCamera, second);
  // The first switch has no previous camera and queues one event; the second queues two,
  // Deactivate before Activate.
  ASSERT_EQ(ui->_eventQueue->getCount(), 3);
  EXPECT_EQ(ui->_eventQueue->getAt(0)->getMeta(), TrellisEventActivateCamera::getClassMetaSafe());
  EXPECT_EQ(ui->_eventQueue->getAt(1)->getMeta(), TrellisEventDeactivateCamera::getClassMetaSafe());
  EXPECT_EQ(ui->_eventQueue->getAt(2)->getMeta(), TrellisEventActivateCamera::getClassMetaSafe());
  // The focus goes to the object cached once resolved.
  auto* menu = keep(make<RecordingMenu>());
  menu->tag = "menu";
  auto* held = keep(make<TrellisFunctional>());
  auto* other = keep(make<TrellisFunctional>());
  menu->_children->append(held);
  menu->_children->append(other);
  menu->adoptChildren();
  Trellis::replaceRef(ui->_standardActiveMenu, static_cast<TrellisMenu*>(menu));
  auto* focus = keep(make<TrellisActionGiveFocus>());
  EXPECT_FALSE(focus->validate());
  focus->_focusObject.assignObject(held);
  focus->act();
  // Pointing the action at another object after its first act has no effect: the menu's list still
  // holds one entry, the first object.
  focus->_focusObject.assignObject(other);
  focus->act();
  ASSERT_EQ(menu->_activeMenuObjectList->getCount(), 1);
  EXPECT_EQ(menu->_activeMenuObjectList->getAt(0), held);
}

TEST_F(Actions, AnEventWhoseSuccessActionsDoNotValidateRunsItsFailureSequence) {
  auto* owner = keep(make<RecordingFunctional>());
  owner->tag = "owner";
  auto* event = keep(make<TrellisFunctionalEventOpen>());
  event->_successActions = listOf({keep(make<TrellisActionCloseMenu>())});  // its menu handle unset
  event->_failureActions = listOf({action("failure")});
  TrellisActionSequence* failure = sequence({{0.0f, step("failure step")}});
  event->_failureActionSequence.assignObject(failure);
  owner->_events->append(event);
  owner->fireEvent(TrellisFunctionalEventOpen::getClassMetaSafe());
  // The failure sequence is chosen when the event fires, before any frame has run.
  EXPECT_EQ(event->_cachedActionSequence, failure);
  frame();
  // The order is fixed: the sequence's steps, then the failure actions, then the owner's notice
  // that the event is done.
  EXPECT_EQ(uiLog(), (Strings{"failure step prepare", "failure step act", "failure act",
                              "owner done TrellisFunctionalEventOpen"}));
  // The actions that never validate send an event down its failure path.
  uiLog().clear();
  for (TrellisFunctionalAction* never :
       {static_cast<TrellisFunctionalAction*>(action("invalid", false))}) {
    // One action that does not validate is enough. The one tagged "valid" comes first in the list
    // and still leaves no line in the log, so validation covers the list before any action runs.
    Trellis::replaceRef(event->_successActions, listOf({action("valid"), never}));
    // replaceRef added a reference to the one listOf returned; this drops the surplus and leaves
    // the event's own.
    event->_successActions->release();
    event->trigger();
    frame();
    EXPECT_EQ(uiLog(), (Strings{"failure step prepare", "failure step act", "failure act",
                                "owner done TrellisFunctionalEventOpen"}));
  }
  for (Core::kwMetaObject* data : {TrellisActionComment::getClassMetaSafe(), TrellisActionPlaySound::getClassMetaSafe(),
                                   TrellisOpenProjectAction::getClassMetaSafe(), TrellisSetFocusAction::getClassMetaSafe()}) {
    auto* a = static_cast<TrellisAction*>(data->createInstance(nullptr));
    EXPECT_FALSE(a->validate()) << data->getName().c_str();
    a->release();
  }
}

TEST_F(Actions, AKeyEventRemembersItsActivatorAndLocksItsPlayerForItsSequence) {
  auto* owner = keep(make<TrellisFunctional>());
  auto* key = keep(make<TrellisKeyEvent>());
  key->Key = Trellis::kKeyA;
  key->PlayerInputType = Trellis::kActivator;
  key->_disableInput = true;
  key->_enableInput = true;
  key->_successActions = listOf({action("pressed")});
  key->_successActionSequence.assignObject(sequence({{0.5f, step("hold")}}));
  owner->_events->append(key);
  // The test input reports player 3 as the activator and as holding key A. The event stores that
  // resolved player, which is how the lock finds slot 2 although the event itself names only
  // kActivator.
  TestInput::activator() = Trellis::kP3;
  TestInput::buttons().insert({Trellis::kKeyA, Trellis::kP3});
  EXPECT_TRUE(owner->handleEvents(true));
  EXPECT_EQ(ui->_input->_activator, Trellis::kP3);
  EXPECT_EQ(key->tempPlayerInputType, Trellis::kP3);
  EXPECT_FALSE(ui->_input->_playerEnabled[2]);  // locked while the sequence runs
  frame(0.25f);
  EXPECT_FALSE(ui->_input->_playerEnabled[2]);
  // The second quarter second brings the sequence to its end at 0.5, and the player's input comes
  // back with it.
  frame(0.25f);
  EXPECT_TRUE(ui->_input->_playerEnabled[2]);
  // With _disableInput alone the input stays off.
  key->_enableInput = false;
  // The cached sequence carries a flag of its own beside the event's, so both are cleared before
  // the key fires again.
  key->_cachedActionSequence->_enableInput = false;
  EXPECT_TRUE(owner->handleEvents(true));
  frame(1.0f);
  EXPECT_FALSE(ui->_input->_playerEnabled[2]);
}

TEST_F(Actions, AnEventTriggeredAgainRestartsItsSequenceAndEachQueueEntryCompletes) {
  auto* owner = keep(make<RecordingFunctional>());
  owner->tag = "owner";
  auto* event = keep(make<TrellisVisualEventOpen>());
  TrellisActionSequence* s = sequence({{0.5f, step("mid")}});
  event->_actionSequence.assignObject(s);
  event->_functionalActions = listOf({action("then")});
  event->_sender.assignObject(owner);
  event->trigger();
  frame(0.25f);
  EXPECT_FLOAT_EQ(s->_time, 0.25f);
  event->trigger();  // restarted from 0, queued a second time
  EXPECT_FLOAT_EQ(s->_time, 0.0f);
  EXPECT_EQ(ui->_eventQueue->getCount(), 2);
  frame(0.25f);
  // Two queue entries now share one sequence. Had each of them advanced it, this frame would have
  // moved it by 2 x 0.25 to 0.5 and run the step; an empty log shows that it moves once per frame.
  EXPECT_TRUE(uiLog().empty());
  frame(0.25f);
  // The shared step runs once, but each queue entry runs the functional actions and notifies the
  // owner.
  EXPECT_EQ(uiLog(), (Strings{"mid prepare", "mid act", "then act", "owner done TrellisVisualEventOpen", "then act",
                              "owner done TrellisVisualEventOpen"}));
  EXPECT_EQ(ui->_eventQueue->getCount(), 0);
}

TEST_F(Actions, TheEventsOfASenderEndInOneCallWhateverTheStep) {
  auto* owner = keep(make<RecordingFunctional>());
  owner->tag = "owner";
  auto* other = keep(make<RecordingFunctional>());
  other->tag = "other";
  // The other sender's event is queued first, so the call below has to pass over it to reach the
  // owner's two.
  for (RecordingFunctional* sender : {other, owner, owner}) {
    auto* event = keep(make<TrellisFunctionalEvent>());
    event->_successActionSequence.assignObject(sequence({{1.0f, step(sender->tag.c_str())}}));
    event->_sender.assignObject(sender);
    event->trigger();
  }
  // A step of 0 leaves every sequence short of its entry at 1 second, so all three events are
  // still waiting.
  ui->update(0.0f);
  EXPECT_TRUE(uiLog().empty());
  ui->runEventsOfSender(owner);  // a step of 0 never ends them one frame at a time
  EXPECT_EQ(uiLog(), (Strings{"owner prepare", "owner act", "owner done TrellisFunctionalEvent", "owner prepare",
                              "owner act", "owner done TrellisFunctionalEvent"}));
  ASSERT_EQ(ui->_eventQueue->getCount(), 1);
  EXPECT_EQ(ui->_eventQueue->getAt(0)->getSender(), other);
}

TEST_F(Actions, EventsThatKeepFiringEachOtherStopAtTheBudgetOfAnUpdate) {
  // The limit is set before a second initialize, because SetUp already ran the first one without
  // it.
  Core::kwRegistry::getCurrent()->setInt("Trellis/@maxEventsPerUpdate", 50);
  ui->initialize(nullptr);
  // A menu whose Open event opens it again.
  auto* menu = keep(make<TrellisMenu>());
  auto* open = keep(make<TrellisFunctionalEventOpen>());
  auto* reopen = keep(make<TrellisActionOpenMenu>());
  reopen->_menu.assignObject(menu);
  open->_successActions = listOf({reopen});
  menu->_events->append(open);
  // Created before the menu opens, so that reports from the very first event are counted.
  Core::kwReportCapture capture;
  ui->openMenu(menu, Core::kwHandle(), nullptr);
  frame();
  EXPECT_GT(ui->_eventQueue->getCount(), 0);  // the rest wait
  frame();
  // Two updates ran, yet the warning is reported once.
  EXPECT_EQ(capture.count(Core::kWarning), 1);
  // The bound leaves room for 50 openings in each of the two updates plus 2 more, 102 in all;
  // without the budget the menu would reopen itself without end.
  EXPECT_LE(ui->_standardMenuList->getCount(), 2 + 2 * 50);
}

}  // namespace
