#include "tests/framework/level/game_tree_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using Log = std::vector<std::string>;

class SubLevelTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    level = game->createLevel("hub");
    sub = level->getDefaultSubLevel();
    GameSystem::_trace = nullptr;  // components only
  }
  // One frame of the level; the component calls it made.
  Log frame(ELiveEditState state = LES_Run, float step = 0.5f) {
    treeLog().clear();
    level->onUpdate(step, state);
    return takeLog();
  }

  Level* level = nullptr;
  SubLevel* sub = nullptr;
};

TEST_F(SubLevelTest, TheFrameWalkFollowsTheEntityAndComponentRules) {
  FrameComponent* c = nullptr;
  Entity* e = live(sub, "e", &c);
  EXPECT_EQ(frame(LES_Edit), (Log{"e.system 0.5"}));  // flushed first, then updated
  EXPECT_EQ(frame(), (Log{"e.start", "e.update 0.5"}));
  EXPECT_EQ(frame(), (Log{"e.update 0.5"}));
  EXPECT_EQ(frame(static_cast<ELiveEditState>(7)), Log{});

  // Off screen: the entity exits once and then only updates off screen when
  // its component asks; coming back it enters before its update.
  level->_updateOffScreenEntities = false;
  EXPECT_EQ(frame(), (Log{"e.exit"}));
  EXPECT_EQ(frame(), Log{});
  c->offScreen = true;
  EXPECT_EQ(frame(), (Log{"e.update 0.5"}));
  c->offScreen = false;
  e->setRuntimeFlag(kEntityIsOnScreenThisFrame, true);
  EXPECT_EQ(frame(), (Log{"e.enter", "e.update 0.5"}));
  EXPECT_FALSE(e->getRuntimeFlag(kEntityIsOnScreenThisFrame));
  // In edit mode the flags still change but nothing but the system update runs.
  EXPECT_EQ(frame(LES_Edit), (Log{"e.system 0.5"}));
  EXPECT_FALSE(e->getRuntimeFlag(kEntityIsOnScreen));
  for (bool subLevelSwitch : {true, false}) {
    sub->_updateOffScreen = subLevelSwitch;
    e->setFlag(kEntityUpdateOffScreen, !subLevelSwitch);
    EXPECT_EQ(frame(), (Log{"e.enter", "e.update 0.5"}));
    e->setRuntimeFlag(kEntityIsOnScreen, false);
  }
  sub->_updateOffScreen = false;
  e->setFlag(kEntityUpdateOffScreen, false);
  level->_updateOffScreenEntities = true;
  frame();

  // Static: once each time _canUpdate is set.
  e->setFlag(kEntityStatic, true);
  EXPECT_EQ(frame(), (Log{"e.update 0.5"}));
  EXPECT_EQ(frame(), Log{});
  e->setRuntimeFlag(kEntityCanUpdate, true);
  EXPECT_EQ(frame(), (Log{"e.update 0.5"}));
  e->setFlag(kEntityStatic, false);

  // Pending, disabled component, disabled entity: nothing.
  c->setFlag(kComponentPending, true);
  EXPECT_EQ(frame(), Log{});
  c->setFlag(kComponentPending, false);
  c->_enabled = false;
  EXPECT_EQ(frame(), Log{});
  c->_enabled = true;
  e->setFlag(kEntityEnabled, false);
  EXPECT_EQ(frame(), Log{});
  e->setFlag(kEntityEnabled, true);

  // The balancer: a mask of 1 with phase 1 updates on odd frames only.
  c->_balancerData._frequencyMask = 1;
  c->_balancerData._schedule = 1;
  ComponentUpdateBalancer* balancer = ComponentUpdateBalancer::getInstance();
  // Off until the debug settings switch it on: due in every frame.
  ASSERT_FALSE(balancer->_enabled);
  for (int i = 0; i < 2; ++i) {
    balancer->update();
    EXPECT_EQ(frame().size(), 1u);
  }
  balancer->_enabled = true;
  Log seen;
  for (int i = 0; i < 4; ++i) {
    balancer->update();
    seen.push_back(std::to_string(balancer->_frameCounter % 2) + ":" + std::to_string(frame().size()));
  }
  EXPECT_EQ(seen, (Log{"1:1", "0:0", "1:1", "0:0"}));
  balancer->_enabled = false;
}

TEST_F(SubLevelTest, EntitiesRemovedDuringTheWalkGoAtItsEnd) {
  FrameComponent* a = nullptr;
  FrameComponent* b = nullptr;
  live(sub, "a", &a);
  Entity* eb = live(sub, "b", &b);
  frame();
  static SubLevel* target;
  static Entity* victim;
  target = sub;
  victim = eb;
  a->onUpdateAction = [](FrameComponent*) {
    target->removeEntity(victim);
    EXPECT_EQ(target->findEntityWithName("b"), nullptr);  // gone for readers
    EXPECT_EQ(target->_entities->getCount(), 2);          // still walked
  };
  EXPECT_EQ(frame(), (Log{"a.update 0.5", "b.update 0.5", "b.deinit"}));
  EXPECT_EQ(sub->_entities->getCount(), 1);
  EXPECT_EQ(sub->_entitiesToDeinitialize->getCount(), 0);
  a->onUpdateAction = nullptr;

  // Added during the walk: found at once, updated from the next frame.
  a->onUpdateAction = [](FrameComponent*) {
    Entity* added = Entity::instantiateFromPool(nullptr);
    added->_name = Core::kwStringRef("late");
    target->addEntity(added);
    Core::kwObjectRelease(added);
    EXPECT_NE(target->findEntityWithName("late"), nullptr);
  };
  frame();
  a->onUpdateAction = nullptr;
  EXPECT_EQ(sub->_entities->getCount(), 2);
  EXPECT_STREQ(sub->_entities->getAt(1)->_name.c_str(), "late");
}

// Removing, resetting or unloading a sub-level from inside its own walk
// waits for the walk's end instead of looping for ever.
TEST_F(SubLevelTest, RemoveAllDuringTheWalkRunsWhenTheWalkEnds) {
  FrameComponent* a = nullptr;
  live(sub, "a", &a);
  live(sub, "b");
  frame();
  static Level* owner;
  owner = level;
  a->onUpdateAction = [](FrameComponent*) {
    owner->removeAllEntities();
    treeLog().push_back("returned");
  };
  EXPECT_EQ(frame(), (Log{"a.update 0.5", "returned", "b.update 0.5", "b.deinit", "a.deinit"}));
  EXPECT_EQ(sub->_entities->getCount(), 0);
  EXPECT_EQ(frame(), Log{});
}

TEST_F(SubLevelTest, RemoveAllKeepsGoingWhileRemovalSpawns) {
  static int spawnsLeft;
  static SubLevel* target;
  spawnsLeft = 3;
  target = sub;
  auto respawn = [](FrameComponent*) {
    if (spawnsLeft-- <= 0) return;
    Entity* next = Entity::instantiateFromPool(nullptr);
    FrameComponent* c = FrameComponent::instantiateFromPool(nullptr);
    c->name = "spawned";
    next->addComponent(c);
    Core::kwObjectRelease(c);
    target->addEntity(next);
    Core::kwObjectRelease(next);
  };
  FrameComponent* c = nullptr;
  live(sub, "first", &c);
  frame();  // initialised
  c->onDeinitAction = respawn;
  level->removeAllEntities();
  EXPECT_EQ(sub->_entities->getCount(), 0);
  EXPECT_EQ(spawnsLeft, 2);  // one spawn, which the next pass removed
}

// A whole sub-level leaves in one pass, in the order one removal at a time
// gives: the last entity first, each after its children (the children
// here after their parent in the list, and before it); nothing is left in
// the lists that had the entities.
TEST_F(SubLevelTest, RemovingEverythingGoesLastFirstAndChildrenBeforeTheirParent) {
  live(sub, "a");
  Entity* p = live(sub, "p");
  Entity* c1 = live(sub, "c1");
  Entity* c2 = live(sub, "c2");
  live(sub, "z");
  Entity* d1 = live(sub, "d1");
  Entity* d2 = live(sub, "d2");
  Entity* q = live(sub, "q");
  c1->setParent(p, false);
  c2->setParent(p, false);
  d1->setParent(q, false);
  d2->setParent(q, false);
  frame();
  treeLog().clear();
  level->removeAllEntities();
  EXPECT_EQ(takeLog(), (Log{"d2.deinit", "d1.deinit", "q.deinit", "z.deinit", "c2.deinit", "c1.deinit", "p.deinit",
                            "a.deinit"}));
  EXPECT_EQ(sub->_entities->getCount(), 0);
  EXPECT_EQ(sub->_entitiesToDeinitialize->getCount(), 0);
  EXPECT_EQ(sub->_entitiesToReenable->getCount(), 0);
}

TEST_F(SubLevelTest, DisablingParksExactlyTheEnabledEntities) {
  Entity* on = live(sub, "on");
  Entity* off = live(sub, "off");
  off->setFlag(kEntityEnabled, false);
  SubLevel* second = level->createSubLevel("second");
  Entity* other = live(second, "other");
  level->setEnabled(false);
  EXPECT_FALSE(on->isEnabled());
  EXPECT_FALSE(other->isEnabled());
  // Added while disabled: parked too.
  Entity* late = live(sub, "late");
  EXPECT_FALSE(late->isEnabled());
  level->setEnabled(true);
  EXPECT_TRUE(on->isEnabled());
  EXPECT_TRUE(other->isEnabled());
  EXPECT_TRUE(late->isEnabled());
  EXPECT_FALSE(off->isEnabled());
  EXPECT_EQ(sub->_entitiesToReenable->getCount(), 0);
}

TEST_F(SubLevelTest, AnEntityMovesOnlyFromAPendingRemoval) {
  SubLevel* second = level->createSubLevel("second");
  Entity* e = live(sub, "e");
  EXPECT_EQ(second->addEntity(e), 1);  // lives in another sub-level
  EXPECT_EQ(sub->addEntity(e), 1);     // already here
  EXPECT_EQ(sub->addEntity(nullptr), 1);
  sub->removeEntity(e);
  EXPECT_EQ(second->addEntity(e), 0);  // taken over at once
  EXPECT_EQ(e->_subLevel, second);
  EXPECT_EQ(sub->_entitiesToDeinitialize->getCount(), 0);
  EXPECT_EQ(sub->_entities->getCount(), 0);
}

TEST_F(SubLevelTest, BroadcastsSkipPendingComponentsAndStaticEntities) {
  FrameComponent* a = nullptr;
  FrameComponent* s = nullptr;
  FrameComponent* p = nullptr;
  live(sub, "a", &a);
  Entity* st = live(sub, "s", &s);
  live(sub, "p", &p);
  frame(LES_Edit);
  st->setFlag(kEntityStatic, true);
  st->setRuntimeFlag(kEntityCanUpdate, false);
  p->setFlag(kComponentPending, true);
  treeLog().clear();
  game->onRun();
  EXPECT_EQ(takeLog(), (Log{"a.run"}));
  game->notifyPreAssetUpdate("levels:/hub/hub.kwz");  // statics included
  EXPECT_EQ(takeLog(), (Log{"a.pre", "s.pre"}));
}

// An object file under an archetype mount registers a namespace and spawns
// nothing; the same file elsewhere spawns its masters.
TEST_F(SubLevelTest, ArchetypeFilesRegisterANamespaceAndSpawnNothing) {
  struct Case {
    const char* path;
    bool archetype;
  };
  for (const Case& c : {Case{"ARCHETYPES-shared:/enemies/Goblin.kwz", true}, Case{"Archetypes:/a/orc.kwz", true},
                        Case{"levels:/enemies/troll.kwz", false}}) {
    SCOPED_TRACE(c.path);
    SubLevel* target = level->createSubLevel(c.path);
    Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
    directory->_path = Core::kwStringRef(c.path);
    Entity* master = entity("master");
    directory->addObject(master);
    Core::kwObjectRelease(master);
    target->load(directory);
    Core::kwObjectRelease(directory);
    EXPECT_EQ(target->_entities->getCount(), c.archetype ? 0 : 1);
    EXPECT_EQ(target->_masterEntities->getCount(), c.archetype ? 0 : 1);
    EXPECT_EQ(ArchetypeManager::getInstance()->hasNamespace(Game::getCleanName(c.path).c_str()), c.archetype);
    target->_objectDirectoryList->removeAll();  // not the stream manager's
  }
  EXPECT_TRUE(ArchetypeManager::getInstance()->hasNamespace("goblin"));
}

TEST_F(SubLevelTest, SpawnedEntitiesFollowTheirMastersAndResetRestoresThem) {
  Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  directory->_path = Core::kwStringRef("levels:/hub/hub.kwz");
  Entity* parent = entity("parent");
  Entity* child = entity("child");
  parent->addChild(child, false);
  parent->_transformComponent->setPosition(Math::kwVec3f(1, 2, 3), TES_PARENT);
  directory->addObject(parent);
  directory->addObject(child);
  sub->load(directory);
  ASSERT_EQ(sub->_entities->getCount(), 2);  // the child spawns with its parent only
  Entity* p = sub->_entities->getAt(0);  // the parent's clone comes first
  EXPECT_NE(p, parent);
  EXPECT_EQ(p->getMaster().getObject(), parent);
  ASSERT_EQ(p->getNumChildren(), 1);
  EXPECT_EQ(p->getChild(0), sub->_entities->getAt(1));
  EXPECT_EQ(p->getChild(0)->getMaster().getObject(), child);
  EXPECT_EQ(p->getChild(0)->getParent(), p);
  EXPECT_FLOAT_EQ(p->_transformComponent->getPosition(TES_PARENT).y, 2.0f);

  sub->spawn(parent, Math::kwVec3f(5, 0, 0));
  EXPECT_EQ(sub->_entities->getCount(), 4);
  sub->resetAllEntities();
  EXPECT_EQ(sub->_entities->getCount(), 2);
  EXPECT_EQ(sub->spawn(nullptr), nullptr);
  EXPECT_EQ(level->spawnArchetype("nowhere.nothing"), nullptr);
  Core::kwObjectRelease(parent);
  Core::kwObjectRelease(child);
  sub->_objectDirectoryList->removeAll();
  Core::kwObjectRelease(directory);
}

TEST_F(SubLevelTest, QueriesSeeTheListAsItWillBe) {
  Entity* a = live(sub, "a");
  SubLevel* second = level->createSubLevel("second");
  live(second, "b");
  frame();  // components initialised: found by type
  EntityList* all = level->getAllEntities();
  EXPECT_EQ(all->getCount(), 2);
  Core::kwObjectRelease(all);
  EntityList* with = level->findEntitiesWithComponent(FrameComponent::getClassMetaSafe());
  EXPECT_EQ(with->getCount(), 2);
  Core::kwObjectRelease(with);
  EXPECT_EQ(level->findEntityWithName("b")->_subLevel, second);
  EXPECT_EQ(level->findEntityWithName("A"), nullptr);  // case-sensitive
  sub->removeEntity(a);
  EXPECT_EQ(level->findEntityWithName("a"), nullptr);
}

}  // namespace

namespace {

// Child links read from a damaged file may form a loop: spawning, printing
// and removal stop at the repeat.
TEST_F(SubLevelTest, ChildLinksThatFormALoopEndAtTheRepeat) {
  Entity* a = entity("a");
  Entity* b = entity("b");
  a->_children->append(b->getHandle());
  b->_children->append(a->getHandle());
  Entity* clone = sub->spawn(a);
  ASSERT_NE(clone, nullptr);
  EXPECT_LE(sub->_entities->getCount(), 3);
  sub->printEntities(true);
  Entity* loose = entity("loose");
  loose->_children->append(loose->getHandle());
  EXPECT_EQ(sub->addEntity(loose), 0);
  sub->removeEntity(loose);
  level->removeAllEntities();
  EXPECT_EQ(sub->_entities->getCount(), 0);
  for (Entity* e : {a, b, loose}) {
    e->_children->setCount(0);
    Core::kwObjectRelease(e);
  }
}

// The level's print reaches the engine's plain output: every entity without
// a parent with its children below it, and, verbose, each one's components.
TEST_F(SubLevelTest, PrintingTheEntitiesNamesThemAndVerboseTheirComponents) {
  live(sub, "crate");
  Entity* lamp = live(sub, "lamp");
  Entity* bulb = live(sub, "bulb");
  lamp->addChild(bulb, false);
  frame();
  const std::vector<std::pair<bool, std::vector<std::string>>> cases = {
      {false, {"crate\n", "lamp\n", "  bulb\n"}},
      {true,
       {"crate\n", "    FrameComponent\n", "lamp\n", "    FrameComponent\n", "  bulb\n", "      FrameComponent\n"}},
  };
  for (const auto& [verbose, lines] : cases) {
    Core::kwReportCapture capture;
    level->printEntities(verbose);
    EXPECT_EQ(capture.logLines(), lines) << verbose;
  }
}

TEST_F(SubLevelTest, EntitiesAreIndexedByTheirTag) {
  Entity* e = entity("tagged");
  EntityTag* tag = EntityTag::instantiateFromPool(nullptr);
  tag->_stringVal = Core::kwStringRef("Enemy");
  Core::kwHandle handle;
  handle.assignObject(tag);
  e->_propertiesComponent->_entityTag = handle;
  const Core::kwStringRef key("Enemy");
  EXPECT_EQ(level->findEntityWithTag("enemy"), nullptr);
  EXPECT_EQ(sub->addEntity(e), 0);
  EXPECT_EQ(level->findEntityWithTag(key.c_str()), e);
  EXPECT_EQ(level->findEntityWithTag("enemy"), nullptr);  // tags compare with case
  EntityList* own = level->findEntitiesWithTag(key.c_str());
  EXPECT_TRUE(sub->isOwnTagList(own));
  EXPECT_EQ(own->getCount(), 1);
  EntityList* none = level->findEntitiesWithTag("no.such");
  EXPECT_FALSE(sub->isOwnTagList(none));
  EXPECT_EQ(none->getCount(), 0);
  Core::kwObjectRelease(none);
  sub->removeEntity(e);
  level->onUpdate(0.1f, LES_Run);
  EXPECT_EQ(own->getCount(), 0);
  EXPECT_EQ(level->findEntityWithTag(key.c_str()), nullptr);
  Core::kwObjectRelease(e);
  Core::kwObjectRelease(tag);
}

}  // namespace

namespace {

// A script unloading its own level from a component update: the frame's
// walks finish on the level, which goes when the game's snapshot is cleared.
TEST_F(SubLevelTest, ALevelUnloadedDuringItsFrameFinishesTheFrame) {
  FrameComponent* a = nullptr;
  live(sub, "a", &a);
  live(sub, "b");
  game->update(0.1f, LES_Run);
  a->onUpdateAction = [](FrameComponent*) {
    EXPECT_EQ(Game::getInstance()->unloadLevel("hub"), 0);
    treeLog().push_back("unloaded");
  };
  GameSystem::_trace = &traceSystem;
  treeLog().clear();
  game->update(0.1f, LES_Run);
  const Log log = takeLog();
  auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  ASSERT_LT(at("unloaded"), static_cast<long>(log.size()));
  EXPECT_LT(at("unloaded"), at("b.update 0.1"));       // the walk went on
  EXPECT_LT(at("b.update 0.1"), at("a.deinit"));       // removal at its end
  EXPECT_LT(at("CameraSystem.update 0.1"), at("CameraSystem.deinitialize"));  // the frame finished first
  EXPECT_EQ(game->getLevel("hub"), nullptr);
  EXPECT_EQ(game->_levelsToUpdate->getCount(), 0);
}

}  // namespace

namespace {

// A broadcast started from inside the frame walks its own snapshot: the
// frame still reaches every level.
TEST_F(SubLevelTest, ABroadcastDuringTheFrameLeavesTheFramesWalkWhole) {
  FrameComponent* a = nullptr;
  live(sub, "a", &a);
  Level* second = game->createLevel("second");
  live(second->getDefaultSubLevel(), "b");
  game->update(0.1f, LES_Run);
  a->onUpdateAction = [](FrameComponent*) { Game::getInstance()->onRun(); };
  treeLog().clear();
  game->update(0.1f, LES_Run);
  EXPECT_EQ(takeLog(), (Log{"a.update 0.1", "a.run", "b.run", "b.update 0.1"}));
  EXPECT_EQ(game->_levelsToUpdate->getCount(), 0);
}

}  // namespace

namespace {

// A component table read from a file that holds objects that are not
// components (a tag, the entity itself, the table): each entry is reported
// and dropped, and spawning, the frame and removal then use what is left.
TEST_F(SubLevelTest, AComponentTableFromAFileKeepsOnlyComponents) {
  EntityTag::getClassMetaSafe();
  static std::string text =
      "<kwx>\n"
      "<object refname=\"e\" type=\"Entity\" root=\"true\">\n"
      "<var name=\"_name\" value=\"holder\"/><var name=\"_components\" ref=\"this.table\"/>\n"
      "</object>\n"
      "<object refname=\"table\" type=\"ComponentHashTable\" count=\"4\">\n"
      "<dictitem key=\"0\" ref=\"this.tag\"/><dictitem key=\"1\" ref=\"this.e\"/>\n"
      "<dictitem key=\"2\" ref=\"this.table\"/><dictitem key=\"3\" ref=\"this.params\"/>\n"
      "</object>\n"
      "<object refname=\"tag\" type=\"EntityTag\"/>\n"
      "<object refname=\"params\" type=\"LevelParamsComponent\"/>\n"
      "</kwx>\n";
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/foreign.kwx", text.data(),
                                                               static_cast<uint32_t>(text.size()), true),
            0);
  Core::kwReportCapture capture;
  Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  ASSERT_EQ(directory->load("ram:/foreign.kwx", Core::kBlocking, nullptr), 0);
  EXPECT_EQ(capture.count(Core::kError), 3);
  auto* holder = dynamic_cast<Entity*>(directory->getObjectByName("e"));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->_components->_hashItemCount, 1);
  sub->load(directory);
  ASSERT_EQ(sub->_entities->getCount(), 1);
  Entity* clone = sub->_entities->getAt(0);
  EXPECT_EQ(clone->_components->_hashItemCount, 1);
  frame();
  level->removeAllEntities();
  sub->_objectDirectoryList->removeAll();
  Core::kwObjectRelease(directory);
}

// The same in a binary file, whose table slots are read as they lie: the
// entity drops what is not a component once the file has loaded, before
// anything walks the table.
TEST_F(SubLevelTest, AComponentTableFromABinaryFileKeepsOnlyComponents) {
  Entity* holder = entity("holder");
  EntityTag* tag = EntityTag::instantiateFromPool(nullptr);
  const Core::kwStringRef key("9");
  ASSERT_TRUE(holder->_components->put(key, nullptr));
  for (int slot = 0; slot < holder->_components->getCapacity(); ++slot) {
    if (!holder->_components->isValid(slot) || !(holder->_components->keyAt(slot) == key)) continue;
    Core::kwObject* raw = tag;
    std::memcpy(static_cast<void*>(&holder->_components->getValues()[slot]), static_cast<const void*>(&raw), sizeof raw);
    Core::kwObjectAddRef(tag);
  }
  Core::kwObjectDirectory* source = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  source->addObject(holder);
  source->addObject(tag);
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
  ASSERT_NE(saver, nullptr);
  ASSERT_EQ(saver->write(source, "ram:/foreign.kwz", nullptr), 0);
  {
    Core::kwReportCapture quiet;
    EXPECT_EQ(holder->_components->dropForeignEntries("holder"), 1);
  }
  Core::kwObjectRelease(source);
  Core::kwObjectRelease(holder);
  Core::kwObjectRelease(tag);

  Core::kwReportCapture capture;
  Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  ASSERT_EQ(directory->load("ram:/foreign.kwz", Core::kBlocking, nullptr), 0);
  bool named = false;
  for (const Core::kwReportCapture::Report& report : capture.reports()) {
    named |= report.text.find("the component table entry \"9\" holds a 'EntityTag', not a component") != std::string::npos;
  }
  EXPECT_TRUE(named) << (capture.reports().empty() ? std::string("no report") : capture.reports()[0].text);
  sub->load(directory);
  ASSERT_EQ(sub->_entities->getCount(), 1);
  EXPECT_EQ(sub->_entities->getAt(0)->_components->_hashItemCount, 1);
  frame();
  level->removeAllEntities();
  sub->_objectDirectoryList->removeAll();
  Core::kwObjectRelease(directory);
}

// Entities that a damaged hierarchy keeps from spawning are named: a chain
// deeper than a spawn goes, a parent loop and an entity that is its own
// parent. The rest spawns as before.
TEST_F(SubLevelTest, EntitiesALoadCannotSpawnAreReported) {
  Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  directory->_path = Core::kwStringRef("levels:/damaged/damaged.kwz");
  std::vector<Entity*> chain;
  for (int i = 0; i < EntityPath::kMaxDepth + 4; ++i) {
    chain.push_back(entity("link"));
    if (i > 0) chain[i - 1]->addChild(chain[i], false);
  }
  Entity* a = entity("loopA");
  Entity* b = entity("loopB");
  a->_parent = b->getHandle();
  b->_parent = a->getHandle();
  Entity* self = entity("self");
  self->_parent = self->getHandle();
  for (Entity* e : chain) directory->addObject(e);
  for (Entity* e : {a, b, self}) directory->addObject(e);
  Core::kwReportCapture capture;
  sub->load(directory);
  EXPECT_EQ(sub->_entities->getCount(), EntityPath::kMaxDepth);
  bool namedSelf = false;
  bool namedLoop = false;
  bool namedDepth = false;
  bool counted = false;
  for (const Core::kwReportCapture::Report& report : capture.reports()) {
    namedSelf |= report.text.find("\"self\" of 'levels:/damaged/damaged.kwz' is not spawned: it is its own parent") !=
                 std::string::npos;
    namedLoop |= report.text.find("\"loopA\"") != std::string::npos &&
                 report.text.find("its parent chain loops") != std::string::npos;
    namedDepth |= report.text.find("deeper than 256 levels") != std::string::npos;
    counted |= report.text.find("more entities of 'levels:/damaged/damaged.kwz' are not spawned") != std::string::npos;
  }
  EXPECT_TRUE(namedSelf);
  EXPECT_TRUE(namedLoop);
  EXPECT_TRUE(namedDepth);
  EXPECT_FALSE(counted);  // 4 + 3 entities: each named
  level->removeAllEntities();
  sub->_objectDirectoryList->removeAll();
  a->_parent.release();
  b->_parent.release();
  self->_parent.release();
  for (Entity* e : chain) Core::kwObjectRelease(e);
  for (Entity* e : {a, b, self}) Core::kwObjectRelease(e);
  Core::kwObjectRelease(directory);
}

}  // namespace

namespace {

// Entities added in the frame their sub-level empties are still waiting
// for the next frame's flush: they leave with the rest, so that nothing
// holds them (and the objects of their files) past the removal.
TEST_F(SubLevelTest, AnEntityThatMovesDuringItsOwnRemovalLeavesTheMovedList) {
  FrameComponent* c = nullptr;
  Entity* e = live(sub, "mover", &c);
  frame();
  // Its component moves it as it is deinitialised: the moved list, which
  // does not hold its entities, must not keep it once it is gone.
  c->onDeinitAction = [](FrameComponent* self) {
    if (self->_entity != nullptr) self->_entity->markMoved();
  };
  sub->removeEntity(e);
  frame();
  EXPECT_EQ(sub->_entities->getCount(), 0);
  for (int i = 0; i < sub->_entitiesMoved->getCount(); ++i) EXPECT_EQ(sub->_entitiesMoved->getAt(i), nullptr) << i;
  // The next frames walk the moved list without meeting the freed entity
  // (ASan would report it).
  frame();
  frame();
}

TEST_F(SubLevelTest, EntitiesAddedInTheFrameOfARemovalGoWithIt) {
  Entity* early = live(sub, "early");
  frame();
  Entity* late = live(sub, "late");
  Core::kwObjectAddRef(early);
  Core::kwObjectAddRef(late);
  ASSERT_EQ(late->_flushListedIn, sub);
  level->removeAllEntities();
  EXPECT_EQ(sub->_entitiesToFlush->getCount(), 0);
  EXPECT_EQ(late->_flushListedIn, nullptr);
  // The test's references are the last ones (besides a handle's).
  for (const Entity* e : {early, late}) EXPECT_EQ(e->getRefCount(), e->hasHandle() ? 2u : 1u) << e->_name.c_str();
  Core::kwObjectRelease(early);
  Core::kwObjectRelease(late);
  EXPECT_EQ(frame(), Log{});
}

}  // namespace
