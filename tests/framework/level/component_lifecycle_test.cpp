// The component lifecycle as a live sub-level drives it: construction while
// the game runs or not, attach, flush, updates, screen changes, removal,
// leaving and re-entering the sub-level, release; the guarded table walks,
// enable timing, bounds priority, clones and the update balancer.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devtools/debug/debug_tools.h"
#include "framework/entity/entity_walk.h"
#include "tests/framework/level/game_tree_fixture.h"

namespace {

using Log = std::vector<std::string>;

Log& lifeLog() {
  static Log log;
  return log;
}

}  // namespace

// Logs every call of the base's virtual operations as "<name>.<call>".
class LifeComponent : public Component {
  KW_CLASS(LifeComponent, Component, KW_NO_FIELDS)
 public:
  explicit LifeComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  std::string name = "?";
  int boundsPriority = 0;
  float boundsSize = 0.0f;
  void (*updateAction)(LifeComponent* self) = nullptr;

  [[gnu::noinline]] void log(const std::string& what) { lifeLog().push_back(name + "." + what); }
  static std::string nameOf(Component* c) {
    if (auto* life = dynamic_cast<LifeComponent*>(c)) return life->name;
    if (dynamic_cast<TransformComponent*>(c) != nullptr) return "transform";
    if (dynamic_cast<PropertiesComponent*>(c) != nullptr) return "properties";
    return "other";
  }
  void onCreate() override { lifeLog().push_back("?.create"); }
  void onInitialize() override { log("init"); }
  void onPostInitialize() override { log("post"); }
  void onRun() override { log("run"); }
  void onEdit() override { log("edit"); }
  void onStart() override { log("start"); }
  void onDeinitialize() override { log("deinit"); }
  void onDestroy() override { log("destroy"); }
  void onEnabled() override { log("enabled"); }
  void onDisabled() override { log("disabled"); }
  void onUpdate(float) override {
    log("update");
    if (updateAction != nullptr) updateAction(this);
  }
  void onSystemUpdate(float) override { log("system"); }
  void onComponentAdded(Component* c) override { log("added:" + nameOf(c)); }
  void onComponentRemoved(Component* c) override { log("removed:" + nameOf(c)); }
  void onScreenEnter() override { log("enter"); }
  void onScreenExit() override { log("exit"); }
  void onComputeBounds(Math::kwVec3f& min, Math::kwVec3f& max, ComputeBoundPriorities& priority) override {
    log("bounds");
    if (priority >= boundsPriority) return;
    min = Math::kwVec3f(-boundsSize, -boundsSize, -boundsSize);
    max = Math::kwVec3f(boundsSize, boundsSize, boundsSize);
    priority = static_cast<ComputeBoundPriorities>(boundsPriority);
  }
};
KW_REGISTER_CLASS(LifeComponent, KW_NO_FIELDS)

namespace {

class ComponentLifecycleTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    LifeComponent::getClassMetaSafe();
    level = game->createLevel("life");
    sub = level->getDefaultSubLevel();
    GameSystem::_trace = nullptr;
    lifeLog().clear();
  }
  void TearDown() override {
    ComponentUpdateBalancer::getInstance()->_enabled = false;
    GameTreeTest::TearDown();
  }
  void setRunning(bool running) { Core::kwRegistry::getCurrent()->setBool("Pyrewell/@isRunning", running); }
  // A new component (one reference for the caller).
  LifeComponent* make(const char* name) {
    LifeComponent* c = LifeComponent::instantiateFromPool(nullptr);
    c->name = name;
    return c;
  }
  // An entity of the sub-level (which holds it) with components named in
  // the order of the table's walk (out in that order too).
  Entity* liveWith(std::initializer_list<const char*> names, std::vector<LifeComponent*>* out = nullptr) {
    Entity* e = Entity::instantiateFromPool(nullptr);
    e->_name = Core::kwStringRef("e");
    for (size_t i = 0; i < names.size(); ++i) {
      LifeComponent* c = make("?");
      e->addComponent(c);
      Core::kwObjectRelease(c);
    }
    const char* const* name = names.begin();
    for (int slot = 0; slot < e->_components->getCapacity(); ++slot) {
      auto* c = static_cast<LifeComponent*>(e->_components->componentAt(slot));
      if (c == nullptr) continue;
      c->name = *name++;
      if (out != nullptr) out->push_back(c);
    }
    EXPECT_EQ(sub->addEntity(e), 0);
    Core::kwObjectRelease(e);
    return e;
  }
  Log frame(ELiveEditState state = LES_Run) {
    lifeLog().clear();
    level->onUpdate(0.5f, state);
    return take();
  }
  Log take() {
    Log out;
    out.swap(lifeLog());
    return out;
  }

 public:
  Level* level = nullptr;
  SubLevel* sub = nullptr;
};

// The scenario table: each row is one step and the calls it makes.
TEST_F(ComponentLifecycleTest, ScenarioTable) {
  std::vector<LifeComponent*> c;
  Entity* e = liveWith({"a", "b"}, &c);
  LifeComponent* a = c[0];
  LifeComponent* b = c[1];
  Core::kwSmartPointer<LifeComponent> holdB(b);  // outlives its removal
  EXPECT_EQ(take(), (Log{"?.create", "?.create"}));  // made while running
  EXPECT_TRUE(a->getFlag(Component::kCreated | Component::kPending));

  struct Step {
    const char* what;
    void (*act)(ComponentLifecycleTest* t, Entity* e, LifeComponent* a, LifeComponent* b);
    Log expected;
  };
  const Step steps[] = {
      // Flush: initialise every pending one, then post-initialise each,
      // telling the other valid table components, then the properties and
      // transform components; the first run update starts them.
      {"flush and first update",
       [](ComponentLifecycleTest* t, Entity*, LifeComponent*, LifeComponent*) { t->level->onUpdate(0.5f, LES_Run); },
       {"a.init", "b.init", "b.added:a", "a.post", "a.added:b", "b.post", "a.added:transform", "b.added:transform",
        "a.added:properties", "b.added:properties", "a.start", "a.update", "b.start", "b.update"}},
      {"a plain update", [](ComponentLifecycleTest* t, Entity*, LifeComponent*,
                            LifeComponent*) { t->level->onUpdate(0.5f, LES_Run); },
       {"a.update", "b.update"}},
      {"edit state", [](ComponentLifecycleTest* t, Entity*, LifeComponent*,
                        LifeComponent*) { t->level->onUpdate(0.5f, LES_Edit); },
       {"a.system", "b.system"}},
      {"run and edit switches",
       [](ComponentLifecycleTest* t, Entity*, LifeComponent*, LifeComponent*) {
         t->sub->onRun();
         t->sub->onEdit();
       },
       {"a.run", "b.run", "a.edit", "b.edit"}},
      {"off screen, then back",
       [](ComponentLifecycleTest* t, Entity* e, LifeComponent*, LifeComponent*) {
         t->level->_updateOffScreenEntities = false;
         t->level->onUpdate(0.5f, LES_Run);
         t->level->onUpdate(0.5f, LES_Run);
         e->setRuntimeFlag(kEntityIsOnScreenThisFrame, true);
         t->level->onUpdate(0.5f, LES_Run);
         t->level->_updateOffScreenEntities = true;
       },
       {"a.exit", "b.exit", "a.enter", "a.update", "b.enter", "b.update"}},
      {"removal", [](ComponentLifecycleTest*, Entity* e, LifeComponent*, LifeComponent* b) {
         e->removeComponent(Core::kwSmartPointer<Component>(b));
       },
       {"a.removed:b", "b.deinit"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    lifeLog().clear();
    step.act(this, e, a, b);
    EXPECT_EQ(take(), step.expected);
  }
  EXPECT_EQ(b->_entity, nullptr);
  EXPECT_EQ(e->_components->safeCount(), 1);

  // Leaving the sub-level: deinitialised, mask 22 cleared; coming back
  // initialises again without onCreate, and starts again.
  Core::kwSmartPointer<Entity> hold(e);
  lifeLog().clear();
  sub->removeEntity(e);
  level->onUpdate(0.5f, LES_Run);
  EXPECT_EQ(take(), (Log{"a.deinit"}));
  EXPECT_EQ(a->_flags & 22, 0);
  EXPECT_TRUE(a->getFlag(Component::kCreated));
  ASSERT_EQ(sub->addEntity(e), 0);
  EXPECT_EQ(frame(), (Log{"a.init", "a.post", "a.added:transform", "a.added:properties", "a.start", "a.update"}));
}

TEST_F(ComponentLifecycleTest, UncreatedComponentsAreNotifiedButNeverUpdated) {
  setRunning(false);
  LifeComponent* loose = make("loose");
  EXPECT_EQ(loose->_flags, 0);
  setRunning(true);
  Entity* e = liveWith({"a"});
  e->addComponent(loose);
  Core::kwObjectRelease(loose);
  take();
  // Not valid: initialised and post-initialised, never told of others,
  // never started or updated.
  Log log = frame();
  std::erase(log, "a.init");
  std::erase(log, "a.post");
  EXPECT_EQ(log, (Log{"loose.init", "a.added:loose", "loose.post", "a.added:transform", "a.added:properties",
                      "a.start", "a.update"}));
  EXPECT_FALSE(loose->isValid());
  EXPECT_EQ(frame(), (Log{"a.update"}));
}

TEST_F(ComponentLifecycleTest, DestroyOnlyWhenCreatedAndRunning) {
  struct Case {
    bool createdRunning;
    bool releasedRunning;
    bool destroyed;
  };
  for (const Case& k : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    setRunning(k.createdRunning);
    LifeComponent* c = make("c");
    setRunning(k.releasedRunning);
    lifeLog().clear();
    Core::kwObjectRelease(c);
    const Log log = take();
    EXPECT_EQ(!log.empty() && log.back() == "c.destroy", k.destroyed) << k.createdRunning << k.releasedRunning;
  }
  setRunning(true);
}

// Changes made inside a walk wait for the outermost walk's end.
TEST_F(ComponentLifecycleTest, TheGuardDefersChangesToTheEndOfTheOutermostWalk) {
  Entity* e = liveWith({"a"});
  frame();
  static Entity* target;
  static LifeComponent* late;
  target = e;
  late = make("late");
  std::vector<LifeComponent*> c(1, nullptr);
  ComponentHashTable* table = e->_components;
  for (int slot = 0; slot < table->getCapacity(); ++slot) {
    if (table->componentAt(slot) != nullptr) c[0] = static_cast<LifeComponent*>(table->componentAt(slot));
  }
  c[0]->updateAction = [](LifeComponent* self) {
    target->addComponent(late);
    EXPECT_EQ(target->_components->safeCount(), 2);  // the safe view sees it
    Core::kwObjectRelease(target->_components->safeGet());
    self->updateAction = nullptr;
  };
  EXPECT_EQ(frame(), (Log{"a.update"}));  // not walked in this frame
  Core::kwObjectRelease(late);
  EXPECT_EQ(table->_hashItemCount, 2);
  // Initialised at the next flush, which comes before that frame's walk.
  Log next = frame();
  EXPECT_EQ(next.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(next.begin(), next.begin() + 3), (Log{"late.init", "a.added:late", "late.post"}));
  EXPECT_EQ(std::count(next.begin(), next.end(), "late.update"), 1);
  EXPECT_EQ(std::count(next.begin(), next.end(), "a.update"), 1);

  // Nested walks, and remove then add of one key: the later call wins, the
  // removals apply before the additions when the outer walk ends.
  LifeComponent* other = make("other");
  {
    ComponentWalk outer(table);
    {
      ComponentWalk inner(table);
      table->safeRemove(Core::kwStringRef("0"), Core::kwSmartPointer<Component>(nullptr));
      EXPECT_EQ(table->safeCount(), 1);
      table->safeAdd(Core::kwStringRef("0"), Core::kwSmartPointer<Component>(other));
      EXPECT_EQ(table->safeCount(), 2);
    }
    EXPECT_NE(table->get(Core::kwStringRef("0")), other);  // still deferred
    ComponentHashTable* view = table->safeGet();
    EXPECT_EQ(view->get(Core::kwStringRef("0")), other);
    Core::kwObjectRelease(view);
    table->safeAdd(Core::kwStringRef("9"), Core::kwSmartPointer<Component>(other));
    table->safeRemove(Core::kwStringRef("9"), Core::kwSmartPointer<Component>(other));
    EXPECT_EQ(table->safeCount(), 2);
  }
  EXPECT_EQ(table->get(Core::kwStringRef("0")), other);
  EXPECT_FALSE(table->contains(Core::kwStringRef("9")));
  EXPECT_EQ(table->findIterator(), nullptr);
  Core::kwObjectRelease(other);
}

TEST_F(ComponentLifecycleTest, EnableChangesArriveAtTheNextFlush) {
  std::vector<LifeComponent*> c;
  Entity* e = liveWith({"a"}, &c);
  LifeComponent* a = c[0];
  frame();
  Core::kwMetaField* enabled = a->getMeta()->getMetaFieldByName("_enabled");
  ASSERT_NE(enabled, nullptr);
  ASSERT_NE(enabled->getInvFunction(), nullptr);
  auto write = [&](bool value) {
    a->_enabled = value;
    enabled->getInvFunction()(a);
  };
  write(false);
  EXPECT_TRUE(take().empty());  // not inside the setter
  EXPECT_EQ(frame(), (Log{"a.disabled"}));
  write(true);
  write(false);  // toggled back before the flush: nothing
  EXPECT_EQ(frame(), Log{});
  write(true);
  EXPECT_EQ(frame(), (Log{"a.enabled", "a.update"}));

  // The entity's own switch acts at once on the table components only.
  e->setFlag(kEntityEnabled, false);
  e->onEnabledChanged();
  EXPECT_EQ(take(), (Log{"a.disabled"}));
  e->setFlag(kEntityEnabled, true);
  e->onEnabledChanged();
  EXPECT_EQ(take(), (Log{"a.enabled"}));
  // dirty() queues a flush whatever the state.
  a->dirty();
  EXPECT_TRUE(a->getFlag(Component::kPending));
  EXPECT_EQ(frame(), (Log{"a.update"}));
}

TEST_F(ComponentLifecycleTest, ClonesAndMessagesKeepToTheirOwnLinks) {
  std::vector<LifeComponent*> c;
  Entity* e = liveWith({"a"}, &c);
  LifeComponent* a = c[0];
  a->setFlag(Component::kIsMaster | Component::kMultipleInstances, true);
  EXPECT_EQ(a->getMaster(), nullptr);
  EXPECT_EQ(a->getInstance(), nullptr);
  EXPECT_EQ(a->getInstances(), nullptr);
  EXPECT_EQ(a->getSubLevel(), sub);
  EXPECT_EQ(a->getLevel(), level);
  lifeLog().clear();
  Component* copy = a->clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(take(), (Log{"?.create"}));  // made while running
  EXPECT_EQ(copy->_entity, nullptr);
  EXPECT_EQ(copy->_flags, Component::kCreated);
  Core::kwObjectRelease(copy);
  // Messages need an entity, a message and a target.
  LifeComponent* loose = make("loose");
  Message* message = Message::instantiateFromPool(nullptr);
  loose->sendMessage(message);
  EXPECT_EQ(message->_messageSender, nullptr);
  a->sendMessage(nullptr, e);
  a->sendMessage(message, static_cast<Entity*>(nullptr));
  a->sendMessage(message);
  EXPECT_EQ(message->_messageSender, e);
  Core::kwObjectRelease(message);
  Core::kwObjectRelease(loose);
}

// An entity that goes clears the link of every component it still holds, so
// a component kept elsewhere never reaches the freed entity.
TEST_F(ComponentLifecycleTest, AGoneEntityLeavesNoLinkInItsComponents) {
  Entity* e = Entity::instantiateFromPool(nullptr);
  LifeComponent* kept = make("kept");
  e->addComponent(kept);
  Core::kwSmartPointer<TransformComponent> transform(e->_transformComponent);
  Core::kwSmartPointer<PropertiesComponent> properties(e->_propertiesComponent);
  ASSERT_EQ(kept->_entity, e);
  ASSERT_EQ(transform->_entity, e);
  Core::kwObjectRelease(e);
  EXPECT_EQ(kept->_entity, nullptr);
  EXPECT_EQ(transform->_entity, nullptr);
  EXPECT_EQ(properties->_entity, nullptr);
  EXPECT_FALSE(kept->getEnabled());
  EXPECT_EQ(kept->getLevel(), nullptr);
  kept->sendMessage(nullptr);
  kept->dirty();
  Core::kwObjectRelease(kept);
}

namespace {

int countOf(const Log& log, const std::string& what) { return static_cast<int>(std::count(log.begin(), log.end(), what)); }

}  // namespace

// The frame visits the components from the sub-level's update list: what a
// component changes during the frame (another entity's table, its own table
// past the safe operations, the entities) shows as a walk through the tables
// would show it, and the list follows changes made between frames.
TEST_F(ComponentLifecycleTest, TheUpdateListFollowsChangesMadeDuringAndBetweenFrames) {
  static Entity* first;
  static Entity* second;
  static Entity* third;
  static SubLevel* where;
  std::vector<LifeComponent*> a;
  std::vector<LifeComponent*> b;
  std::vector<LifeComponent*> c;
  first = liveWith({"a1", "a2"}, &a);
  second = liveWith({"b1", "b2"}, &b);
  third = liveWith({"c1"}, &c);
  where = sub;
  frame();
  const Log steady = frame();
  EXPECT_EQ(steady, (Log{"a1.update", "a2.update", "b1.update", "b2.update", "c1.update"}));
  EXPECT_EQ(frame(), steady);

  // A component of a later entity removed during the frame is not updated
  // in it; the rest of the frame still is.
  a[0]->updateAction = [](LifeComponent* self) {
    self->updateAction = nullptr;
    ComponentHashTable* table = second->_components;
    for (int slot = 0; slot < table->getCapacity(); ++slot) {
      auto* component = static_cast<LifeComponent*>(table->componentAt(slot));
      if (component != nullptr && component->name == "b1") {
        second->removeComponent(Core::kwSmartPointer<Component>(component));
        return;
      }
    }
  };
  Log log = frame();
  EXPECT_EQ(countOf(log, "b1.update"), 0);
  EXPECT_EQ(countOf(log, "b1.deinit"), 1);
  for (const char* name : {"a1.update", "a2.update", "b2.update", "c1.update"}) EXPECT_EQ(countOf(log, name), 1) << name;
  EXPECT_EQ(frame(), (Log{"a1.update", "a2.update", "b2.update", "c1.update"}));

  // A component taken out of the walked table past the safe operations
  // (released with it) is not reached.
  a[0]->updateAction = [](LifeComponent* self) {
    self->updateAction = nullptr;
    ComponentHashTable* table = first->_components;
    for (int slot = 0; slot < table->getCapacity(); ++slot) {
      auto* component = static_cast<LifeComponent*>(table->componentAt(slot));
      if (component != nullptr && component->name == "a2") {
        component->_entity = nullptr;
        table->erase(table->keyAt(slot));
        return;
      }
    }
  };
  log = frame();
  EXPECT_EQ(countOf(log, "a2.update"), 0);
  EXPECT_EQ(countOf(log, "a2.destroy"), 1);
  for (const char* name : {"a1.update", "b2.update", "c1.update"}) EXPECT_EQ(countOf(log, name), 1) << name;

  // An entity removed during the frame finishes it; one added during it
  // starts at the next; a component added between frames is updated once
  // flushed.
  a[0]->updateAction = [](LifeComponent* self) {
    self->updateAction = nullptr;
    where->removeEntity(third);
  };
  log = frame();
  EXPECT_EQ(countOf(log, "c1.update"), 1);
  EXPECT_EQ(frame(), (Log{"a1.update", "b2.update"}));
  LifeComponent* late = make("late");
  second->addComponent(late);
  Core::kwObjectRelease(late);
  log = frame();
  EXPECT_EQ(countOf(log, "late.update"), 1);
  EXPECT_EQ(countOf(log, "b2.update"), 1);
  Entity* fourth = liveWith({"d1"});
  (void)fourth;
  log = frame();
  EXPECT_EQ(countOf(log, "d1.update"), 1);
  EXPECT_EQ(countOf(log, "a1.update"), 1);
  EXPECT_EQ(first->_components->findIterator(), nullptr);
  EXPECT_FALSE(first->_components->isWalking());
}

// Periods and phases of the balancer, and its switch through the debug
// settings.
TEST_F(ComponentLifecycleTest, TheBalancerSpreadsPeriodsOverTheirFrames) {
  ComponentUpdateBalancer& balancer = *ComponentUpdateBalancer::getInstance();
  ASSERT_FALSE(balancer._enabled);  // off from its creation
  for (uint32_t& counter : balancer._scheduleCounters) counter = 0;
  ComponentUpdateBalancerData data;
  balancer.setUpdateFrequency(data, 8);
  const ComponentUpdateBalancerData before = data;
  for (unsigned bad : {0u, 3u, 512u, 6u}) {
    balancer.setUpdateFrequency(data, bad);
    EXPECT_EQ(data._frequencyMask, before._frequencyMask) << bad;
    EXPECT_EQ(data._schedule, before._schedule) << bad;
  }
  balancer.setUpdateFrequency(data, 1);
  EXPECT_EQ(data._frequencyMask, 0);
  EXPECT_EQ(data._schedule, 0);

  LifeComponent* parts[5];
  for (int i = 0; i < 5; ++i) {
    parts[i] = make("p");
    balancer.setUpdateFrequency(parts[i]->_balancerData, 4);
  }
  const int phases[5] = {0, 1, 2, 3, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(parts[i]->_balancerData._schedule, phases[i]);
  EXPECT_EQ(balancer._scheduleCounters[1], 5u);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(balancer.shouldUpdate(parts[i])) << "disabled: every frame";
  balancer._enabled = true;
  for (uint32_t frame = 0; frame < 8; ++frame) {
    balancer._frameCounter = frame;
    int due = 0;
    for (int i = 0; i < 4; ++i) due += balancer.shouldUpdate(parts[i]) ? 1 : 0;
    EXPECT_EQ(due, 1) << frame;
    EXPECT_TRUE(balancer.shouldUpdate(parts[frame % 4]));
  }
  // Period 256, phase 255; and the wrap of the counter.
  LifeComponent* slow = make("slow");
  slow->_balancerData._frequencyMask = 255;
  slow->_balancerData._schedule = 255;
  for (uint32_t frame : {255u, 511u, 0xFFFFFFFFu}) {
    balancer._frameCounter = frame;
    EXPECT_TRUE(balancer.shouldUpdate(slow)) << frame;
  }
  for (uint32_t frame : {0u, 256u, 0xFFFFFFFEu}) {
    balancer._frameCounter = frame;
    EXPECT_FALSE(balancer.shouldUpdate(slow)) << frame;
  }
  balancer._frameCounter = 0xFFFFFFFFu;
  balancer.update();
  EXPECT_EQ(balancer._frameCounter, 0u);
  EXPECT_TRUE(balancer.shouldUpdate(parts[0]));
  Core::kwObjectRelease(slow);
  for (LifeComponent* p : parts) Core::kwObjectRelease(p);

  // The singleton stays off until the debug menus apply the settings.
  ComponentUpdateBalancer* shared = &balancer;
  shared->_enabled = false;
  DebugMenu* menu = DebugMenu::getInstance();
  menu->initialize();
  DebugSettings* settings = menu->getSettings();
  ASSERT_NE(settings, nullptr);
  shared->_enabled = false;
  settings->_dirty = true;
  settings->_enableComponentUpdateBalancer = true;
  DebugMenu::getInstance()->update();
  EXPECT_TRUE(shared->_enabled);
  EXPECT_FALSE(settings->_dirty);
  settings->_enableComponentUpdateBalancer = false;
  DebugMenu::getInstance()->update();  // not dirty: nothing
  EXPECT_TRUE(shared->_enabled);
  shared->_enabled = false;
  DebugMenu::getInstance()->initialize();  // initialisation always applies (the defaults: no stored settings)
  EXPECT_TRUE(shared->_enabled);
}

}  // namespace

// Entities whose flags stay as they were have their components called
// straight from the list; a change to an entity's flags, made during a frame
// by another entity's component or between frames (also through the flag
// fields, as the editors write them), has the entity looked at in full
// again, and each component's own state is tested at its call.
TEST_F(ComponentLifecycleTest, SettledEntitiesFollowEveryChangeToTheirFlags) {
  struct Case {
    const char* what;
    void (*change)(Entity* target, LifeComponent* component);
    Log during;  // the frame in which "a1" makes the change
    Log after;   // the frame after it
  };
  const Log all{"a1.update", "b1.update", "c1.update"};
  static Entity* gap;  // the entity without table components, between b and c
  const Case cases[] = {
      {"entity disabled", [](Entity* e, LifeComponent*) { e->setFlag(kEntityEnabled, false); },
       Log{"a1.update", "c1.update"}, Log{"a1.update", "c1.update"}},
      {"entity made static", [](Entity* e, LifeComponent*) { e->setFlag(kEntityStatic, true); }, all,
       Log{"a1.update", "c1.update"}},
      {"component disabled", [](Entity*, LifeComponent* c) { c->_enabled = false; }, Log{"a1.update", "c1.update"},
       Log{"a1.update", "c1.update"}},
      {"component made pending", [](Entity*, LifeComponent* c) { c->setFlag(kComponentPending, true); },
       Log{"a1.update", "c1.update"}, Log{"a1.update", "c1.update"}},
      {"start undone", [](Entity*, LifeComponent* c) { c->setFlag(kComponentStarted, false); },
       Log{"a1.update", "b1.start", "b1.update", "c1.update"}, all},
      {"updated every other frame", [](Entity*, LifeComponent* c) { c->setUpdateFrequency(2); }, all, all},
      {"component removed",
       [](Entity* e, LifeComponent* c) { e->removeComponent(Core::kwSmartPointer<Component>(c)); },
       Log{"a1.update", "b1.deinit", "c1.update"}, Log{"a1.update", "c1.update"}},
      {"a component added",
       [](Entity* e, LifeComponent*) {
         auto* added = LifeComponent::instantiateFromPool(nullptr);
         added->name = "b2";
         e->addComponent(added);
         Core::kwObjectRelease(added);
       },
       // (b2 takes the table's first slot.)
       all, Log{"a1.update", "b2.start", "b2.update", "b1.update", "c1.update"}},
      {"a component given to the entity without any",
       [](Entity*, LifeComponent*) {
         auto* added = LifeComponent::instantiateFromPool(nullptr);
         added->name = "g1";
         gap->addComponent(added);
         Core::kwObjectRelease(added);
       },
       all, Log{"a1.update", "b1.update", "g1.start", "g1.update", "c1.update"}},
      {"static through the flag field",
       [](Entity* e, LifeComponent*) {
         e->_flags = static_cast<uint8_t>(e->_flags | kEntityStatic);
         Entity::getClassMetaSafe()->getMetaFieldByName("_flags")->getInvFunction()(e);
       },
       all, Log{"a1.update", "c1.update"}},
      {"off screen with the level's switch off",
       [](Entity* e, LifeComponent*) {
         e->getLevel()->_updateOffScreenEntities = false;
         e->setRuntimeFlag(kEntityIsOnScreenThisFrame, true);
       },
       all, Log{"a1.exit", "b1.exit", "c1.exit"}},
  };
  static Entity* target;
  static LifeComponent* targetComponent;
  static void (*change)(Entity*, LifeComponent*);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    level->_updateOffScreenEntities = true;
    sub->removeAllEntities();
    frame();
    std::vector<LifeComponent*> a;
    std::vector<LifeComponent*> b;
    liveWith({"a1"}, &a);
    target = liveWith({"b1"}, &b);
    targetComponent = b[0];
    gap = liveWith({});  // no table components: passed over
    liveWith({"c1"});
    frame();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(frame(), all);  // settled
    change = test.change;
    a[0]->updateAction = [](LifeComponent* self) {
      self->updateAction = nullptr;
      change(target, targetComponent);
    };
    // The frame calls only (adding and removing log their own).
    auto frameCalls = [this] {
      Log log = frame();
      log.erase(std::remove_if(log.begin(), log.end(),
                               [](const std::string& call) {
                                 for (const char* kept : {".update", ".start", ".exit", ".enter", ".deinit"}) {
                                   if (call.size() > std::strlen(kept) &&
                                       call.compare(call.size() - std::strlen(kept), std::string::npos, kept) == 0) {
                                     return false;
                                   }
                                 }
                                 return true;
                               }),
                log.end());
      return log;
    };
    EXPECT_EQ(frameCalls(), test.during);
    EXPECT_EQ(frameCalls(), test.after);
  }
  level->_updateOffScreenEntities = true;
}
