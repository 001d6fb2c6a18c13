/*
 * Drives an InputManager through a resolver that answers from maps, so a test decides what each
 * input reads. The axis tests add axes, let start() hand over the resolver and initialize the
 * manager, set raw values by id, then call update() with a chosen time step and check the outcome.
 * Expected values depend on that step, since an axis moves at a rate per second; where a test
 * leaves the rates alone, its numbers fit 1000 per second. The last test exercises the name table
 * by itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "components/input/input_services.h"
#include "tests/support/object_system_environment.h"

// A resolver whose values the test sets by input id; the changed flag is
// set for one query round after each change.
class FeedResolver : public InputResolver {
  KW_CLASS(FeedResolver, InputResolver, KW_NO_FIELDS)
 public:
  explicit FeedResolver(Core::kwMemoryPool* pool = nullptr) : InputResolver(pool) {}
  ~FeedResolver() override {
    if (gone != nullptr) *gone = true;
  }
  // The caller receives a reference it has to release, which Fixture does in its destructor. The
  // name stored here is the one the manager later finds the resolver under, whatever the case.
  static FeedResolver* make(const char* name) {
    FeedResolver* feed = FeedResolver::instantiateFromPool(nullptr);
    feed->_resolverName = Core::kwStringRef(name);
    return feed;
  }
  void registerInputs(InputManager* manager) override {
    // Both numbers are equal in these calls, so the _userdata0 that getValue reads is also the
    // input id a test passes to set().
    manager->registerInput("Space", 25, 25, this);
    manager->registerInput("Left Arrow", 73, 73, this);
    manager->registerInput("Right Arrow", 75, 75, this);
    manager->registerInput("Mouse Left", 124, 124, this);
    manager->registerInput("Thumb X", 14, 14, this);
    manager->registerInput("A", 47, 47, this);
    manager->registerInput("D", 50, 50, this);
  }
  void getValue(const InputLookupEntry& entry, int player, float& value, bool& changed) override {
    ++queries;
    lastPlayer = player;
    // operator[] inserts 0 and false for an id that was never set, so an untouched input reads as
    // at rest and unchanged.
    value = values[entry._userdata0];
    changed = changedIds[entry._userdata0];
  }
  void update(float) override { ++updates; }
  void postUpdate(float) override { ++postUpdates; }
  Math::kwVec4f getDevicePosition(int index) override { return Math::kwVec4f(10.0f * index, 20.0f, 0.0f, 1.0f); }
  void deinitialize() override { ++deinitializations; }

  // Marks the id as changed even when v equals the stored value; no method here clears the mark.
  void set(int id, float v) {
    values[id] = v;
    changedIds[id] = true;
  }

  std::map<int, float> values;
  std::map<int, bool> changedIds;
  int queries = 0;
  // A player number no test asks for, so a real query is told apart from none.
  int lastPlayer = -9;
  int updates = 0;
  int postUpdates = 0;
  int deinitializations = 0;
  // Written by the destructor, so the bool it points to must outlive the resolver. Null means
  // nobody is watching.
  bool* gone = nullptr;
};
KW_REGISTER_CLASS(FeedResolver, KW_NO_FIELDS)

namespace {

// Holds the test's own reference to the resolver. The destructor body drops it before the manager
// member is destroyed, so the manager may still hold its own reference at that point.
struct Fixture {
  InputManager manager;
  FeedResolver* feed = FeedResolver::make("Feed");
  ~Fixture() { Core::kwObjectRelease(feed); }

  // The local axis is only a template: the returned reference is to the manager's axis, which is
  // why tests can read its state after later updates.
  InputAxis& keyAxis(const char* name) {
    InputAxis axis;
    axis._name = Core::kwStringRef(name);
    axis._negativeButton = 73;
    axis._positiveButton = 75;
    axis._altNegativeButton = 47;
    axis._altPositiveButton = 50;
    return manager.addAxis(axis);
  }
  // The resolver is added before initialize() so that its inputs are registered by the time a test
  // queries them.
  void start() {
    manager.addResolver(feed);
    manager.initialize();
  }
};

TEST(InputManagerAxes, KeyAxisReachesOneAndFallsAtRelease) {
  Fixture f;
  InputAxis& axis = f.keyAxis("Horizontal");
  f.start();
  f.feed->set(75, 1.0f);
  // 0.001 s at 1000 per second moves the axis by 1, so a single update takes it from 0 to full.
  f.manager.update(0.001f);
  EXPECT_FLOAT_EQ(f.manager.getAxis("horizontal", -1), 1.0f);
  EXPECT_EQ(axis._globalState, AS_PRESSED);
  EXPECT_TRUE(f.manager.getButtonDown("Horizontal", -1));
  f.manager.update(0.001f);
  EXPECT_EQ(axis._globalState, AS_DOWN);
  EXPECT_TRUE(f.manager.getButton("Horizontal", -1));
  EXPECT_FALSE(f.manager.getButtonDown("Horizontal", -1));
  f.feed->set(75, 0.0f);
  // Half the step gives half the fall: 1 - 0.0005 x 1000 = 0.5. The state is already released
  // while the value is still falling, so it follows the raw input and not the smoothed value.
  f.manager.update(0.0005f);
  EXPECT_FLOAT_EQ(f.manager.getAxis("Horizontal", -1), 0.5f);
  EXPECT_EQ(axis._globalState, AS_RELEASED);
  EXPECT_TRUE(f.manager.getButtonUp("Horizontal", -1));
  f.manager.update(0.0005f);
  EXPECT_FLOAT_EQ(f.manager.getAxis("Horizontal", -1), 0.0f);
  EXPECT_EQ(axis._globalState, AS_UP);
}

TEST(InputManagerAxes, BothButtonsHeldCancelAndStayDown) {
  Fixture f;
  InputAxis& axis = f.keyAxis("Horizontal");
  f.start();
  f.feed->set(75, 1.0f);
  f.feed->set(50, 1.0f);
  f.feed->set(73, 1.0f);
  f.manager.update(0.001f);
  // The sum is clamped only after all four are read: 1 + 1 - 1 gives 1.
  EXPECT_FLOAT_EQ(axis._globalValueRaw, 1.0f);
  // The fourth button brings the sum to 1 + 1 - 1 - 1 = 0, which counts as a release although all
  // four are held.
  f.feed->set(47, 1.0f);
  f.manager.update(0.001f);
  EXPECT_FLOAT_EQ(axis._globalValueRaw, 0.0f);
  EXPECT_EQ(axis._globalState, AS_RELEASED);
}

TEST(InputManagerAxes, DeadZoneSnapInvertAndDeviceClamp) {
  struct Case {
    const char* what;
    int type;
    bool snap;
    bool invert;
    float dead;
    float start;  // raw for a first long update
    float next;   // raw for a short second update
    float expected;
  };
  // At 1000 per second the 0.0005 s step moves an axis by half its raw input. Without snap, 1 +
  // 0.5 x -0.5 = 0.75; with snap the start is 0, giving -0.25. The device axis would go on to 1 +
  // 0.15, but is held to its raw 0.3.
  const Case cases[] = {
      {"inside the dead zone falls by dt x gravity", AT_KEY_OR_BUTTON, false, false, 0.2f, 1.0f, 0.1f, 0.5f},
      {"no snap: a reversal moves from the old value", AT_KEY_OR_BUTTON, false, false, 0.001f, 1.0f, -0.5f, 0.75f},
      {"snap: a reversal restarts from 0", AT_KEY_OR_BUTTON, true, false, 0.001f, 1.0f, -0.5f, -0.25f},
      {"invert negates the raw input", AT_KEY_OR_BUTTON, false, true, 0.001f, 0.0f, 0.5f, -0.25f},
      {"device axis clamps to the deflection", AT_DEVICE_AXIS, false, false, 0.001f, 1.0f, 0.3f, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    InputAxis axis;
    axis._name = Core::kwStringRef("Test");
    axis._type = c.type;
    axis._snap = c.snap;
    axis._invert = c.invert;
    axis._dead = c.dead;
    // Both fields name the same input, so one loop can feed button and device axes alike.
    axis._positiveButton = 14;
    axis._deviceAxis = 14;
    f.manager.addAxis(axis);
    f.start();
    f.feed->set(14, c.start);
    // A whole second is long enough for the axis to reach its raw start value, so the short update
    // begins from a known place.
    f.manager.update(1.0f);
    f.feed->set(14, c.next);
    f.manager.update(0.0005f);
    EXPECT_NEAR(f.manager.getAxis("Test", -1), c.expected, 1e-5f);
  }
}

TEST(InputManagerAxes, SharedNamesAnswerTheGreatestMagnitudeAndPlayersAreSeparate) {
  Fixture f;
  InputAxis weak;
  weak._name = Core::kwStringRef("Move");
  weak._positiveButton = 75;
  // The lower rate leaves this axis at 100 x 0.001 = 0.1 while the other reaches -1. The lookup
  // compares magnitudes but returns the signed value, hence -1.
  weak._sensitivity = 100.0f;
  f.manager.addAxis(weak);
  InputAxis strong;
  strong._name = Core::kwStringRef("move");
  strong._negativeButton = 73;
  f.manager.addAxis(strong);
  InputAxis perPlayer;
  perPlayer._name = Core::kwStringRef("PlayerMove");
  perPlayer._scope = AS_PLAYER;
  perPlayer._positiveButton = 75;
  f.manager.addAxis(perPlayer);
  f.start();
  f.feed->set(75, 1.0f);
  f.feed->set(73, 1.0f);
  f.manager.update(0.001f);
  EXPECT_FLOAT_EQ(f.manager.getAxis("MOVE", -1), -1.0f);
  EXPECT_FLOAT_EQ(f.manager.getAxis("PlayerMove", 3), 1.0f);
  EXPECT_FLOAT_EQ(f.manager.getAxis("PlayerMove", -1), 0.0f);
  // These lie just outside the accepted range, where -1 asks for the global value and 0 to 3 are
  // players.
  for (int player : {-2, 4}) {
    EXPECT_FLOAT_EQ(f.manager.getAxis("PlayerMove", player), 0.0f);
    EXPECT_FALSE(f.manager.getButton("PlayerMove", player));
    // Starting from 7 and true proves that getKey overwrites both outputs even when it refuses the
    // player.
    float value = 7.0f;
    bool changed = true;
    const int before = f.feed->queries;
    f.manager.getKey("Space", player, value, changed);
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(changed);
    EXPECT_EQ(f.feed->queries, before) << "no resolver is asked for player " << player;
  }
  EXPECT_FLOAT_EQ(f.manager.getAxis("Unknown", -1), 0.0f);
  EXPECT_FLOAT_EQ(f.manager.getAxis(nullptr, -1), 0.0f);
}

TEST(InputManagerAxes, ResetFreezesExactlyOneUpdate) {
  Fixture f;
  // At 1 per second each 0.25 s update adds 0.25: the first gives 0.25, the one after the reset
  // keeps it, and the third gives 0.5.
  f.keyAxis("Horizontal")._sensitivity = 1.0f;
  f.start();
  f.feed->set(75, 1.0f);
  f.manager.update(0.25f);
  f.manager.resetInputAxes();
  f.manager.update(0.25f);
  EXPECT_FLOAT_EQ(f.manager.getAxis("Horizontal", -1), 0.25f);
  EXPECT_EQ(f.feed->updates, 2) << "resolvers still update during a reset";
  EXPECT_EQ(f.feed->postUpdates, 2);
  f.manager.update(0.25f);
  EXPECT_FLOAT_EQ(f.manager.getAxis("Horizontal", -1), 0.5f);
}

TEST(InputManagerKeys, NamesAndIds) {
  Fixture f;
  f.start();
  EXPECT_EQ(f.manager.findInputId("mouse left"), 124);
  f.feed->set(25, 1.0f);
  float value = 0.0f;
  bool changed = false;
  f.manager.getKey("SPACE", 2, value, changed);
  EXPECT_FLOAT_EQ(value, 1.0f);
  EXPECT_TRUE(changed);
  EXPECT_EQ(f.feed->lastPlayer, 2);
  // An unknown name and ids out of range store 0 and false.
  for (int id : {-1, 175, 1000}) {
    value = 5.0f;
    changed = true;
    f.manager.getKey(id, -1, value, changed);
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(changed);
  }
  value = 5.0f;
  changed = true;
  f.manager.getKey("No Such Key", -1, value, changed);
  EXPECT_EQ(value, 0.0f);
  EXPECT_FALSE(changed);
  // The cast selects the overload that takes a name.
  f.manager.getKey(static_cast<const char*>(nullptr), -1, value, changed);
  EXPECT_EQ(value, 0.0f);
  // A name registered again names the new id; several names share an id.
  f.manager.registerInput("Space", 26, 26, f.feed);
  f.manager.registerInput("Jump Key", 26, 26, f.feed);
  EXPECT_EQ(f.manager.findInputId("space"), 26);
  EXPECT_EQ(f.manager.findInputId("jump key"), 26);
  f.manager.registerInput("Out", 175, 0, f.feed);
  EXPECT_EQ(f.manager.findInputId("Out"), -1);
}

TEST(InputManagerResolvers, ReplacingAResolverClearsItsEntries) {
  Fixture f;
  f.start();
  EXPECT_EQ(f.manager.getInputResolver("feed"), f.feed);
  f.feed->set(25, 1.0f);
  FeedResolver* other = FeedResolver::make("Feed");
  bool oldGone = false;
  f.feed->gone = &oldGone;
  // The old resolver has three holders: the name table, the resolver list and the test. This call
  // drops the table's reference, and the next two lines drop the others, so the destructor runs
  // only if the table really let go.
  f.manager.registerInputResolver("FEED", other);
  Core::kwObjectReleaseAndClear(f.feed);
  f.manager._inputResolverList->removeAll();
  EXPECT_TRUE(oldGone) << "the table let go of the replaced resolver";
  EXPECT_EQ(f.manager.getInputResolver("Feed"), other);
  float value = 3.0f;
  bool changed = true;
  f.manager.getKey("Space", -1, value, changed);
  EXPECT_EQ(value, 0.0f);
  EXPECT_FALSE(changed);
  // The position comes from the new resolver: 10 x index 2 = 20.
  const Math::kwVec4f p = f.manager.getDevicePosition("feed", 2);
  EXPECT_FLOAT_EQ(p.x, 20.0f);
  EXPECT_FLOAT_EQ(f.manager.getDevicePosition("none", 2).x, 0.0f);
  EXPECT_FLOAT_EQ(f.manager.getMousePosition().x, 0.0f);
  // The new resolver was never in the list, so this call reaches it through the name table. The
  // test's own reference keeps it alive for reading the counter afterwards.
  f.manager.deinitialize();
  EXPECT_EQ(other->deinitializations, 1);
  EXPECT_EQ(f.manager.getInputResolver("Feed"), nullptr);
  EXPECT_EQ(f.manager.findInputId("Space"), -1);
  Core::kwObjectRelease(other);
}

TEST(InputManagerResolvers, DisabledResolversAreNotUpdatedAndNullEntriesAreSkipped) {
  Fixture f;
  // The nulls go in before start(), so initialization has to pass over them as well as update().
  f.manager.axisList()->append(nullptr);
  f.manager.resolverList()->append(nullptr);
  f.keyAxis("Horizontal");
  f.start();
  f.feed->_enabled = false;
  f.manager.update(0.01f);
  EXPECT_EQ(f.feed->updates, 0);
  EXPECT_EQ(f.feed->postUpdates, 0);
}

TEST(FoldedNameTable, GrowsAndFoldsOnlyAsciiLetters) {
  FoldedNameTable<int> table;
  for (int i = 0; i < 300; ++i) table.put("Name" + std::to_string(i), i);
  EXPECT_EQ(table.size(), 300u);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(*table.find("NAME" + std::to_string(i)), i);
  // Only the middle letter may fold. In these literals t and T are not hex digits, so they end the
  // escape before them; a letter from A to F there would be read as part of it.
  table.put("\xC3\x89t\xC3\xA9", 1);
  EXPECT_EQ(table.find("\xC3\xA9t\xC3\xA9"), nullptr) << "bytes above 127 compare as they stand";
  EXPECT_NE(table.find("\xC3\x89T\xC3\xA9"), nullptr);
}

}  // namespace
