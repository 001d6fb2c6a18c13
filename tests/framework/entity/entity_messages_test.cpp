/*
 * Exercises an entity from outside through a small script-component harness: sending messages,
 * click and ray tests, turning, tags and the update balancer. A message test builds a method
 * table, wraps it in a pooled script component, adds that to an entity and then calls
 * handleMessage, which reports through its return value and through what the method bodies
 * recorded. Components hear messages once the entity has been added to the fixture's sub-level and
 * flushed, so most message tests do both before sending. The log of handled messages and the input
 * state outlive a single test, so the fixture resets them around each one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "components/input/input_services.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/attributes.h"
#include "framework/app/build_data.h"
#include "framework/entity/external_entity.h"
#include "framework/entity/tags/entity_tag.h"
#include "framework/localization/localization.h"
#include "scripting/component/dotnet_component.h"
#include "tests/framework/entity/entity_fixture.h"

// Script message classes: a base and one derived from it, with namespaced
// names.
class TestBaseMessage : public DotNet::Object {
  KW_CLASS(TestBaseMessage, DotNet::Object, KW_NO_FIELDS)
};
class TestHitMessage : public TestBaseMessage {
  KW_CLASS(TestHitMessage, TestBaseMessage, KW_NO_FIELDS)
};
// The registered name, not the C++ class name, decides the handler: the last part of
// "Game.Messages.Hit" is "Hit", so the method looked for is "onHit".
KW_REGISTER_CLASS_NAMED(TestBaseMessage, "Game.Messages.Base", KW_NO_FIELDS)
KW_REGISTER_CLASS_NAMED(TestHitMessage, "Game.Messages.Hit", KW_NO_FIELDS)

using Math::kwVec3f;

namespace {

// Kept at namespace scope because a method body is a plain function pointer, so its lambda can
// capture nothing from the test.
std::vector<std::string> handled;

class EntityMessagesTest : public EntityLifeTest {
 protected:
  void SetUp() override {
    EntityLifeTest::SetUp();
    handled.clear();
    // Button state is global to the process, so a button held by an earlier test would otherwise
    // count as pressed here.
    Input::releaseAll();
  }
  void TearDown() override {
    Input::releaseAll();
    Input::setMousePosition(Math::kwVec2f(0, 0));
    EntityLifeTest::TearDown();
  }
  // A script component whose class has the given methods.
  DotNetComponent* script(const DotNetMethodTable* table) {
    // The component is stored in held before the creation reference is released. In the other
    // order the release could destroy it while the test still needs the raw pointer.
    DotNetComponent* c = TestScriptComponent::instantiateFromPool(nullptr);
    c->setMethodTable(table);
    held.emplace_back(c);
    Core::kwObjectRelease(c);
    return c;
  }
  // Describes a handler the way the dispatcher sees it: a name, a parameter count and the class of
  // the message argument. The count defaults to 2, which is what a handler must have to be called;
  // the arity case below passes 3 and is skipped.
  static DotNetMethod method(const char* name, const Core::kwMetaObject* argument,
                             bool (*body)(DotNetComponent*, Core::kwObject*), int parameters = 2) {
    DotNetMethod m;
    m.name = Core::kwName(name);
    m.parameterCount = parameters;
    m.secondClass = argument;
    m.body = body;
    return m;
  }
};

TEST_F(EntityMessagesTest, HandlersAreNamedByTheLastPartOfTheClassAndTakeExactlyIt) {
  const Core::kwMetaObject* hit = TestHitMessage::getClassMetaSafe();
  const Core::kwMetaObject* base = TestBaseMessage::getClassMetaSafe();
  // Being static, the pointer can be named inside the lambdas without a capture, which keeps them
  // convertible to function pointers.
  static std::vector<std::string>* log = &handled;
  DotNetMethodTable exact{{method("onHit", hit, [](DotNetComponent*, Core::kwObject*) {
    log->push_back("exact");
    return true;
  })}};
  // The name fits but the argument is the base class of the message sent. It is not called, so a
  // named handler needs the exact class and not merely a compatible one.
  DotNetMethodTable baseOnly{{method("onHit", base, [](DotNetComponent*, Core::kwObject*) {
    log->push_back("base");
    return true;
  })}};
  DotNetMethodTable wrongArity{{method("onHit", hit, [](DotNetComponent*, Core::kwObject*) {
    log->push_back("arity");
    return true;
  }, 3)}};
  // The catch-all is found by its fixed name and declares the base message class, yet it receives
  // the derived message.
  DotNetMethodTable any{{method("onAnyMessage", base, [](DotNetComponent*, Core::kwObject*) {
    log->push_back("any");
    return true;
  })}};
  Entity* e = fresh();
  // Four components on one entity, each with a single method, so every entry in the log points to
  // one table.
  for (const DotNetMethodTable* t : {&exact, &baseOnly, &wrongArity, &any}) e->addComponent(script(t));
  sub.add(e);
  sub.flush();
  // The smart pointer holds its own reference, so the creation reference can go at once. The
  // message then lives to the end of the test and is sent to both entities.
  Core::kwSmartPointer<Core::kwObject> message(TestHitMessage::instantiateFromPool(nullptr));
  Core::kwObjectRelease(message.get());
  // The result is 0 when a handler dealt with the message and 1 when none did.
  EXPECT_EQ(e->handleMessage(message.get()), 0);
  EXPECT_EQ(handled, (std::vector<std::string>{"exact", "any"}));
  EXPECT_TRUE(e->respondsToMessage(message.get()));

  // Only a catch-all: the entity does not respond, though the handler runs.
  Entity* f = fresh();
  f->addComponent(script(&any));
  sub.add(f);
  sub.flush();
  handled.clear();
  EXPECT_FALSE(f->respondsToMessage(message.get()));
  // The catch-all returns true and still the result is 1, so its success does not count as
  // handling the message.
  EXPECT_EQ(f->handleMessage(message.get()), 1);
  EXPECT_EQ(handled, (std::vector<std::string>{"any"}));
}

TEST_F(EntityMessagesTest, ASuspendedHandlerDoesNotCountAsHandled) {
  // The body returns false, which stands for a handler that has not finished.
  DotNetMethodTable suspends{{method("onHit", TestHitMessage::getClassMetaSafe(),
                                     [](DotNetComponent*, Core::kwObject*) { return false; })}};
  Entity* e = fresh();
  e->addComponent(script(&suspends));
  sub.add(e);
  sub.flush();
  Core::kwObject* message = TestHitMessage::instantiateFromPool(nullptr);
  EXPECT_EQ(e->handleMessage(message), 1);
  // respondsToMessage asks whether a fitting method exists, not how its run ended, so it differs
  // here from the result of handleMessage.
  EXPECT_TRUE(e->respondsToMessage(message));
  Core::kwObjectRelease(message);
}

TEST_F(EntityMessagesTest, OnlyInitialisedEnabledComponentsOfAnEnabledEntityHearMessages) {
  static int calls = 0;
  // A static keeps its value if the test is repeated in one process, so the count is set back by
  // hand.
  calls = 0;
  DotNetMethodTable table{{method("onHit", TestHitMessage::getClassMetaSafe(), [](DotNetComponent*, Core::kwObject*) {
    ++calls;
    return true;
  })}};
  Entity* e = fresh();
  DotNetComponent* c = script(&table);
  e->addComponent(c);
  Core::kwObject* message = TestHitMessage::instantiateFromPool(nullptr);
  EXPECT_EQ(e->handleMessage(message), 1);  // not initialised
  sub.add(e);
  sub.flush();
  // From here one condition is broken at a time and then restored, so each refusal has a single
  // cause.
  c->_enabled = false;
  EXPECT_EQ(e->handleMessage(message), 1);
  c->_enabled = true;
  e->setFlag(kEntityEnabled, false);
  EXPECT_EQ(e->handleMessage(message), 1);
  e->setFlag(kEntityEnabled, true);
  EXPECT_EQ(e->handleMessage(message), 0);
  // One call in total: the three refused sends did not run the body, and the accepted one ran it
  // once.
  EXPECT_EQ(calls, 1);
  Core::kwObjectRelease(message);
}

TEST_F(EntityMessagesTest, AClickCountsWithinTheSquareEdgesIncluded) {
  setRunning(true);
  Entity* e = fresh();
  // With a size of 10 the clickable square reaches from 90 to 110 in x and from 40 to 60 in y.
  e->setPosition(kwVec3f(100, 50, 0), TES_PARENT);
  EXPECT_FALSE(e->isClicked(10));  // no sub-level
  sub.add(e);
  level.hasCamera = true;
  // A corner of the square, so both edges are tested at once when the button goes down.
  Input::setMousePosition(Math::kwVec2f(110, 40));
  EXPECT_FALSE(e->isClicked(10));  // button up
  // The button stays down for the rest of the test, so the later refusals come from the position
  // or the camera.
  Input::press("Mouse Left");
  EXPECT_TRUE(e->isClicked(10));
  // Half a unit past the right edge, with y still on its edge.
  Input::setMousePosition(Math::kwVec2f(110.5f, 40));
  EXPECT_FALSE(e->isClicked(10));
  Input::setMousePosition(Math::kwVec2f(100, 39.5f));
  EXPECT_FALSE(e->isClicked(10));
  // Without a camera even a click on the exact centre is refused.
  level.hasCamera = false;
  Input::setMousePosition(Math::kwVec2f(100, 50));
  EXPECT_FALSE(e->isClicked(10));
}

TEST_F(EntityMessagesTest, RayIntersectionsMeetTheWorldBox) {
  setRunning(true);
  Entity* e = fresh();
  EXPECT_EQ(e->getRayIntersection(kwVec3f(0, 0, -5), kwVec3f(0, 0, 1)).z, 0.0f);  // no bounds
  // The query system is switched on before the entity joins the sub-level, since bounds exist only
  // while it is active.
  level.hasQuery = level.queryActive = true;
  sub.add(e);
  e->setPosition(kwVec3f(0, 0, 0), TES_PARENT);
  ASSERT_NE(e->_bounds, nullptr);
  // The world box is written by hand after the last move, giving a cube from -1 to 1 that does not
  // depend on any component.
  e->_bounds->_worldBounds->_min = kwVec3f(-1, -1, -1);
  e->_bounds->_worldBounds->_max = kwVec3f(1, 1, 1);
  const kwVec3f inside = e->getRayIntersection(kwVec3f(0.5f, 0, 0), kwVec3f(0, 0, 1));
  // A ray that starts inside the box answers with its own origin.
  EXPECT_EQ(inside.x, 0.5f);
  const kwVec3f enter = e->getRayIntersection(kwVec3f(0, 0, -5), kwVec3f(0, 0, 1));
  // Starting at z = -5 and heading up z, the ray first meets the box at its lower face, z = -1.
  EXPECT_EQ(enter.z, -1.0f);
  const kwVec3f miss = e->getRayIntersection(kwVec3f(0, 5, -5), kwVec3f(0, 0, 1));
  // A miss answers with zeros. The ray runs at y = 5, so a y of 0 shows that the origin was not
  // returned.
  EXPECT_EQ(miss.y, 0.0f);
  EXPECT_EQ(miss.z, 0.0f);
}

// Turning towards a point: the forward axis (0, 1, 0) by default ends on the
// point's direction; rotateTowards takes at most its share of the turn.
TEST_F(EntityMessagesTest, TurningTowardsAPoint) {
  auto near = [](const kwVec3f& a, const kwVec3f& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
  };
  auto forwardOf = [](Entity* e) {
    kwVec3f f, u, r;
    e->_transformComponent->getDirectionAxes(f, u, r);
    return f;
  };
  Entity* e = fresh();
  const Math::kwQuaternionf start = e->_transformComponent->_orientation;
  EXPECT_FALSE(e->lookAt(kwVec3f(0, 0, 0), TES_WORLD));  // its own position
  EXPECT_TRUE(e->lookAt(kwVec3f(0, 5, 0), TES_WORLD));   // straight ahead
  // Compared exactly: a target that is already ahead must leave the stored orientation alone, not
  // recompute it with rounding.
  EXPECT_EQ(e->_transformComponent->_orientation.w, start.w);

  EXPECT_TRUE(e->lookAt(kwVec3f(5, 0, 0), TES_WORLD));
  EXPECT_TRUE(near(forwardOf(e), kwVec3f(1, 0, 0)));

  // 90 degrees away at 90 degrees per second: half a second turns half way.
  Entity* turner = fresh();
  // 90 degrees per second for 0.5 seconds allows 45 degrees. The result is false while part of the
  // turn remains; the second, equal call covers the other 45 and returns true.
  EXPECT_FALSE(turner->rotateTowards(kwVec3f(5, 0, 0), 90.0f, 0.5f, TES_WORLD));
  EXPECT_TRUE(near(forwardOf(turner), kwVec3f(0.70710678f, 0.70710678f, 0)));
  EXPECT_TRUE(turner->rotateTowards(kwVec3f(5, 0, 0), 90.0f, 0.5f, TES_WORLD));
  EXPECT_TRUE(near(forwardOf(turner), kwVec3f(1, 0, 0)));

  // Preserving up turns only about it; a point along up cannot be faced.
  Entity* level = fresh();
  // The part of (5, 5, 5) along up is dropped, leaving (5, 5, 0), which has the unit direction
  // (0.7071, 0.7071, 0).
  EXPECT_TRUE(level->_transformComponent->lookAt(kwVec3f(5, 5, 5), LAR_PreserveUp));
  kwVec3f f, u, r;
  level->_transformComponent->getDirectionAxes(f, u, r);
  EXPECT_TRUE(near(f, kwVec3f(0.70710678f, 0.70710678f, 0)));
  EXPECT_TRUE(near(u, kwVec3f(0, 0, 1)));
  // Nothing is left of (0, 0, 5) once its part along up is dropped, so there is no direction to
  // turn to.
  EXPECT_FALSE(level->_transformComponent->lookAt(kwVec3f(0, 0, 5), LAR_PreserveUp));

  // Preventing roll turns the right axis back onto the world's horizontal
  // plane after the turn, by the shortest arc (which moves forward a
  // little off the point).
  Entity* upright = fresh();
  EXPECT_TRUE(upright->_transformComponent->lookAt(kwVec3f(3, 4, 5), LAR_PreventRoll));
  upright->_transformComponent->getDirectionAxes(f, u, r);
  // The target is sqrt(50) long, so the scaling makes this a cosine. Above 0.95 means within about
  // 18 degrees, which leaves room for the roll correction.
  EXPECT_GT(f.dot(kwVec3f(3, 4, 5) * (1.0f / std::sqrt(50.0f))), 0.95f);
  EXPECT_NEAR(r.z, 0.0f, 1e-4f);
  EXPECT_GT(u.z, 0.0f);

  // A point given in the entity's own space.
  Entity* local = fresh();
  local->setPosition(kwVec3f(10, 0, 0), TES_WORLD);
  // The entity stands at x = 10 without rotation, so the local point (0, 0, 3) is (10, 0, 3) in
  // the world and lies straight up. Read as a world point it would give another direction.
  EXPECT_TRUE(local->lookAt(kwVec3f(0, 0, 3), TES_LOCAL));
  EXPECT_TRUE(near(forwardOf(local), kwVec3f(0, 0, 1)));
}

TEST(RayBox, EntryPointsParallelRaysAndBoxesBehind) {
  struct Case {
    const char* name;
    kwVec3f origin, direction;
    bool hit;
    kwVec3f point;
    float distance;
  };
  const kwVec3f lo(-1, -1, -1), hi(1, 1, 1);
  // A y direction of 1e-7 counts as parallel, so the start alone decides: y = 0.5 lies within -1
  // to 1 and y = 2 does not. In the last case the ray is over the box in x from t = 4 to 6, where
  // y runs from 3.4 to 3.6, so it passes by.
  const Case cases[] = {
      {"enters the near face", {-5, 0, 0}, {1, 0, 0}, true, {-1, 0, 0}, 4},
      {"from inside", {0.25f, 0.5f, 0}, {0, 1, 0}, true, {0.25f, 0.5f, 0}, 0},
      {"box behind", {5, 0, 0}, {1, 0, 0}, false, {0, 0, 0}, 0},
      {"parallel within the slab", {-5, 0.5f, 0}, {1, 1e-7f, 0}, true, {-1, 0.5f, 0}, 4},
      {"parallel outside the slab", {-5, 2, 0}, {1, 1e-7f, 0}, false, {0, 0, 0}, 0},
      {"negative direction", {0, 0, 5}, {0, 0, -1}, true, {0, 0, 1}, 4},
      {"passes beside", {-5, 3, 0}, {1, 0.1f, 0}, false, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither 9 nor -1 is an expected answer, so an output left unwritten would show. A miss must
    // still set the point to zero.
    kwVec3f point(9, 9, 9);
    float distance = -1;
    EXPECT_EQ(rayIntersectAABox(c.origin, c.direction, lo, hi, point, distance), c.hit);
    EXPECT_NEAR(point.x, c.point.x, 1e-5f);
    EXPECT_NEAR(point.y, c.point.y, 1e-5f);
    EXPECT_NEAR(point.z, c.point.z, 1e-5f);
    // The distance has no checked value on a miss.
    if (c.hit) {
      EXPECT_NEAR(distance, c.distance, 1e-5f);
    }
  }
}

// Tags and external entity file names are marked as never translated (and
// the file name as no dependency).
TEST_F(EntityMessagesTest, TagsAndExternalFileNamesCarryTheirAttributes) {
  auto* tagLocalize = static_cast<LocalizeAttribute*>(
      Core::kwFindAttributeIn(EntityTag::getClassMetaSafe()->getAttributes(), LocalizeAttribute::getClassMetaSafe()));
  // The attribute lookup can give null, so these asserts must come before the values are read.
  ASSERT_NE(tagLocalize, nullptr);
  EXPECT_FALSE(tagLocalize->_value);
  Core::kwMetaField* fileName = ExternalEntity::getClassMetaSafe()->getMetaFieldByName("_fileName");
  ASSERT_NE(fileName, nullptr);
  auto* localize = static_cast<LocalizeAttribute*>(
      Core::kwFindAttributeIn(fileName->getAttributes(), LocalizeAttribute::getClassMetaSafe()));
  auto* dependency = static_cast<FileDependencyAttribute*>(
      Core::kwFindAttributeIn(fileName->getAttributes(), FileDependencyAttribute::getClassMetaSafe()));
  ASSERT_NE(localize, nullptr);
  ASSERT_NE(dependency, nullptr);
  EXPECT_FALSE(localize->_value);
  EXPECT_FALSE(dependency->_value);
}

TEST_F(EntityMessagesTest, TagsAreUniqueByTextWithCase) {
  EntityTagManager* manager = EntityTagManager::instantiateFromPool(nullptr);
  ASSERT_NE(manager->_tagList, nullptr);
  EXPECT_EQ(manager->getTagByString(Core::kwStringRef("Enemy")), nullptr);
  // Looking a tag up does not create it, so the list is still empty.
  EXPECT_EQ(manager->_tagList->getCount(), 0);
  EntityTag* enemy = manager->createTag(Core::kwStringRef("Enemy"));
  EntityTag* again = manager->createTag(Core::kwStringRef("Enemy"));
  EntityTag* lower = manager->createTag(Core::kwStringRef("enemy"));
  // Creating an existing text gives back the same object, while a different case makes a second
  // tag. Three calls therefore leave two entries.
  EXPECT_EQ(enemy, again);
  EXPECT_NE(enemy, lower);
  EXPECT_EQ(manager->_tagList->getCount(), 2);
  EXPECT_EQ(manager->getTagByString(Core::kwStringRef("enemy")), lower);

  setRunning(true);
  Entity* e = fresh();
  EXPECT_TRUE(e->getEntityTag().isEmpty());
  Core::kwHandle handle;
  // The entity refers to its tag through a handle, so the tag must be registered with the handle
  // manager before its text can be read.
  Core::kwObjectHandleManager::getInstance()->add(
      handle, enemy, Core::kwHandleName(Core::kwName("project:/Tags"), Core::kwName("Enemy")), false);
  e->_propertiesComponent->_entityTag = handle;
  EXPECT_EQ(std::string(e->getEntityTag().c_str()), "Enemy");
  // One release for each createTag call. The shared "Enemy" tag is released twice because it was
  // handed out twice.
  for (EntityTag* t : {enemy, again, lower}) Core::kwObjectRelease(t);
  Core::kwObjectRelease(manager);
  EXPECT_TRUE(e->getEntityTag().isEmpty());  // the handle is dead
}

// The cases agree with one rule: an enabled balancer updates a component when frame & mask equals
// its schedule. For frame 9 and mask 3 that is 1, so schedule 1 runs and schedule 0 waits. Mask 0
// with schedule 0 runs on every frame, and a disabled balancer lets the component run regardless.
TEST(Balancer, ShouldUpdateByMaskAndSchedule) {
  struct Case {
    int frame;
    uint8_t mask, schedule;
    bool enabled, expected;
  };
  const Case cases[] = {
      {7, 0, 0, true, true},  {8, 3, 0, true, true},  {9, 3, 0, true, false},
      {9, 3, 1, true, true},  {9, 3, 2, false, true}, {0, 1, 1, true, false},
  };
  ComponentUpdateBalancer balancer;
  Component component;
  for (const Case& c : cases) {
    balancer._frameCounter = c.frame;
    balancer._enabled = c.enabled;
    component._balancerData._frequencyMask = c.mask;
    component._balancerData._schedule = c.schedule;
    // The unary plus turns the uint8_t into an int, which prints as a number instead of a
    // character.
    EXPECT_EQ(ComponentUpdateBalancer::shouldUpdate(&balancer, &component), c.expected) << c.frame << " " << +c.mask;
  }
}

}  // namespace
