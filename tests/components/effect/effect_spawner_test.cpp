/*
 * Plays effects and spawns entities inside a real level, then checks the state the components
 * report against what the level's effect system holds. The first fixture builds one looping effect
 * in its own object directory and hands that directory to the component items, so no effect file
 * has to be read. Tests then drive the component by direct calls or by messages sent through its
 * entity, and step the level, because killed effects leave only at a later update. The second
 * fixture extends the first with spawner components and the master entities they copy, and counts
 * the sub-level's entities to see what was spawned.
 */
#include <string>

#include "components/effect/effect_component.h"
#include "components/spawner/spawner_component.h"
#include "core/io/objects/object_directory.h"
#include "core/object/handles/object_handle_manager.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "tests/framework/level/game_tree_fixture.h"
#include "tests/support/report_capture.h"

// The effect and spawner components in a level of the game tree, whose
// world effect system plays what they spawn.

namespace {

// Stands for the spawn message of an item. It carries no fields, since the tests only look at
// which class arrives.
class SparkMessage : public Message {
  KW_CLASS(SparkMessage, Message, KW_NO_FIELDS)
 public:
  explicit SparkMessage(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
};
// Derived from the spawn message so that a test can tell an exact class match from an "is a"
// match: an item waiting for SparkMessage must not react to this one.
class LoudSparkMessage : public SparkMessage {
  KW_CLASS(LoudSparkMessage, SparkMessage, KW_NO_FIELDS)
 public:
  explicit LoudSparkMessage(Core::kwMemoryPool* pool = nullptr) : SparkMessage(pool) {}
};
class QuenchMessage : public Message {
  KW_CLASS(QuenchMessage, Message, KW_NO_FIELDS)
 public:
  explicit QuenchMessage(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
};

}  // namespace

// The unnamed namespace is closed around the registrations, which therefore stand at global scope.
// The message classes can still be named here, because an unnamed namespace is visible to the rest
// of its source file.
KW_REGISTER_CLASS(SparkMessage, KW_NO_FIELDS)
KW_REGISTER_CLASS(LoudSparkMessage, KW_NO_FIELDS)
KW_REGISTER_CLASS(QuenchMessage, KW_NO_FIELDS)

namespace {

// Holds the level, its default sub-level and the one effect the tests play. The level and
// sub-level are borrowed from the game; the directory and the effect carry references that
// TearDown gives back.
class EffectTest : public GameTreeTest {
 protected:
  void SetUp() override {
    // The base must run first: it provides the game that creates the level two lines on.
    GameTreeTest::SetUp();
    GameSystem::_trace = nullptr;
    level = game->createLevel("hub");
    sub = level->getDefaultSubLevel();
    ASSERT_NE(level->_vfxWorld, nullptr);
    directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
    // An effect of one primitive without a spawn rate: it plays (looping)
    // until it is killed. Placed data starts only with a spawn location.
    effect = Vfx::kwVfxEffect::instantiateFromPool(nullptr);
    // The local reference to the sprite is dropped after append, so from then on the effect keeps
    // it alive. The effect itself is not released after addObject: the fixture keeps its own
    // reference for the handles some tests make.
    Vfx::kwVfxSpriteData* sprite = Vfx::kwVfxSpriteData::instantiateFromPool(nullptr);
    sprite->_spawnLocation = Vfx::kwVfxSpawnLocationData::instantiateFromPool(nullptr);
    effect->append(sprite);
    Core::kwObjectRelease(sprite);
    directory->addObject(effect);
  }
  // The fixture's references go before the base takes the game down, the reverse of the order in
  // SetUp.
  void TearDown() override {
    Core::kwObjectRelease(effect);
    Core::kwObjectRelease(directory);
    GameTreeTest::TearDown();
  }
  // An entity in the sub-level with an effect component of one item per
  // (spawn, kill) pair; the items see the test's effect directory.
  EffectComponent* effects(std::initializer_list<std::pair<Core::kwMetaObject*, Core::kwMetaObject*>> items) {
    Entity* e = Entity::instantiateFromPool(nullptr);
    auto* c = EffectComponent::instantiateFromPool(nullptr);
    for (const auto& [spawn, kill] : items) {
      auto* item = EffectComponentItem::instantiateFromPool(nullptr);
      item->_effectFileName = Core::kwStringRef("effects:/spark.kwb");
      // Null for both classes makes a plain item that plays from onStart. A spawn class makes the
      // item wait for that message instead, and a kill class names the message that lets it fade.
      item->_spawnMessage = spawn;
      item->_killMessage = kill;
      c->_effects->append(item);
      Core::kwObjectRelease(item);
    }
    e->addComponent(c);
    Core::kwObjectRelease(c);
    // A non-fatal check, because the fatal ASSERT forms return without a value and cannot be used
    // in a function that returns a pointer.
    EXPECT_EQ(sub->addEntity(e), 0);
    Core::kwObjectRelease(e);
    level->onUpdate(0.0f, LES_Run);  // flushed: initialised (no file loaded), started
    for (int i = 0; i < c->_effects->getCount(); ++i) {
      EffectComponentItem* item = c->_effects->getAt(i);
      // The field must still hold its old pointer when the reference call reads it. Assigning
      // first would pass the new directory as both the old and the new object.
      Core::kwObjectReplaceRef(item->_objectDirectory, directory);
      item->_objectDirectory = directory;
    }
    // The entity in the sub-level keeps the component alive, so callers borrow this pointer and
    // must not release it. The items got their directory only after the level's own start, which
    // is why tests call onStart again.
    return c;
  }
  // The message is made from its meta object, so the caller picks the exact class at run time. It
  // goes through the entity, as in play, and is handled before the call returns: the tests check
  // the result straight after.
  void send(EffectComponent* c, Core::kwMetaObject* meta) {
    Core::kwObject* message = meta->createInstance(nullptr);
    c->getEntity()->handleMessage(message);
    Core::kwObjectRelease(message);
  }
  Level* level = nullptr;
  SubLevel* sub = nullptr;
  Core::kwObjectDirectory* directory = nullptr;
  Vfx::kwVfxEffect* effect = nullptr;
};

TEST_F(EffectTest, AnItemWhoseFileIsNotLoadedNeverSpawns) {
  EffectComponent* c = effects({{nullptr, nullptr}});
  // Takes back the directory that effects() put in, which returns the item to the state of one
  // whose file did not load. Starting it must then leave the world's count at 0, and -1 asks about
  // the component as a whole.
  Core::kwObjectReleaseAndClear(c->_effects->getAt(0)->_objectDirectory);
  c->onStart();
  EXPECT_FALSE(c->isSpawned(-1));
  EXPECT_FALSE(c->isActive(-1));
  EXPECT_EQ(level->_vfxWorld->getSpawnedCount(), 0);
}

TEST_F(EffectTest, AnEffectFileThatIsNotLoadedIsWarnedOfOncePerPath) {
  Core::kwReportCapture reports;
  // Four names but two paths: a name without an extension gets ".kwz", so the first, second and
  // fourth all mean "effects:/nowhere.kwz". Three attempts on that path must give one warning, and
  // the third name gives one of its own.
  for (const char* name : {"effects:/nowhere", "effects:/nowhere.kwz", "effects:/elsewhere", "effects:/nowhere"}) {
    auto* item = EffectComponentItem::instantiateFromPool(nullptr);
    item->_effectFileName = Core::kwStringRef(name);
    item->loadEffect();
    EXPECT_EQ(item->_objectDirectory, nullptr) << name;
    Core::kwObjectRelease(item);
  }
  int nowhere = 0;
  int elsewhere = 0;
  for (const Core::kwReportCapture::Report& r : reports.reports()) {
    // find yields npos when the text is absent, so the comparison adds 1 for a matching report and
    // 0 for another.
    nowhere += r.text.find("nowhere.kwz' of an effect component is not loaded") != std::string::npos;
    elsewhere += r.text.find("elsewhere.kwz' of an effect component is not loaded") != std::string::npos;
  }
  EXPECT_EQ(nowhere, 1);
  EXPECT_EQ(elsewhere, 1);
}

TEST_F(EffectTest, PlainItemsPlayFromTheStartAndDisablingKillsAtOnce) {
  EffectComponent* c = effects({{nullptr, nullptr}});
  c->onStart();
  EXPECT_TRUE(c->isSpawned(0));
  EXPECT_TRUE(c->isActive(0));
  EXPECT_FALSE(c->isDone(0));
  EXPECT_EQ(level->_vfxWorld->getSpawnedCount(), 1);
  // Starting again replaces the running instance: the old one is hard
  // killed and goes at the next update.
  c->onEnabled();
  // A step of zero time still removes killed effects. Without it the replaced instance could still
  // be counted beside the new one.
  level->onUpdate(0.0f, LES_Run);
  EXPECT_EQ(level->_vfxWorld->getSpawnedCount(), 1);
  c->onDisabled();
  // The item forgets its effect at once, while isActive turns false only after the update that
  // removes the effect from the world.
  EXPECT_FALSE(c->isSpawned(0));
  level->onUpdate(0.0f, LES_Run);
  EXPECT_FALSE(c->isActive(0)) << "a hard kill ends the effect at the next update";
  EXPECT_EQ(level->_vfxWorld->getSpawnedCount(), 0);
  // Out of range and -1 on an empty list.
  EXPECT_FALSE(c->isActive(5));
  // An index past the list answers false, and so does a negative one other than -1, which is kept
  // for the whole component.
  EXPECT_FALSE(c->isDone(5));
  EXPECT_FALSE(c->isSpawned(-7));
}

TEST_F(EffectTest, MessagesOfExactlyTheSpawnClassRestartAndKillMessagesFade) {
  EffectComponent* c = effects({{SparkMessage::getClassMetaSafe(), QuenchMessage::getClassMetaSafe()}});
  c->onStart();
  EXPECT_FALSE(c->isSpawned(0)) << "a message item does not start by itself";
  send(c, LoudSparkMessage::getClassMetaSafe());
  EXPECT_FALSE(c->isSpawned(0)) << "a derived class is not the spawn class";
  send(c, SparkMessage::getClassMetaSafe());
  EXPECT_TRUE(c->isSpawned(0));
  // Copied before the restart, since the second message overwrites the item's handle. The copy can
  // still be asked about after its effect has gone.
  const Core::kwHandle first = c->_effects->getAt(0)->_spawnedEffect;
  send(c, SparkMessage::getClassMetaSafe());
  level->onUpdate(0.0f, LES_Run);
  EXPECT_EQ(level->_vfxWorld->getSpawnedCount(), 1) << "restarted: the old one was hard killed";
  EXPECT_FALSE(VfxSystem::isLive(first));
  // The kill message lets the effect fade: still active, not done.
  send(c, QuenchMessage::getClassMetaSafe());
  // The answers part here: spawned follows what the item last asked for, active follows the effect
  // still in the world. Done needs an item that is still spawned but no longer active, so a fading
  // effect is not done.
  EXPECT_FALSE(c->isSpawned(0));
  EXPECT_TRUE(c->isActive(0));
  EXPECT_FALSE(c->isDone(0));
  level->onUpdate(0.1f, LES_Run);  // the faded effect ends
  EXPECT_FALSE(c->isActive(0));
}

TEST_F(EffectTest, AnEffectThatEndsByItselfIsDoneAndTheWholeLooksAtTheFirstItem) {
  EffectComponent* c = effects({{nullptr, nullptr}, {SparkMessage::getClassMetaSafe(), nullptr}});
  c->onStart();
  EXPECT_TRUE(c->isSpawned(-1)) << "the first item";
  EXPECT_FALSE(c->isSpawned(1));
  EXPECT_TRUE(c->isActive(-1));
  // Killed through the world and not through the item, so the item is not told and still counts as
  // spawned. To the component this looks like an effect that ran out by itself.
  level->_vfxWorld->killEffect(c->_effects->getAt(0)->_spawnedEffect, true);
  level->onUpdate(0.0f, LES_Run);
  EXPECT_TRUE(c->isDone(0));
  EXPECT_TRUE(c->isDone(-1));
  EXPECT_FALSE(c->isActive(-1));
  send(c, SparkMessage::getClassMetaSafe());
  EXPECT_TRUE(c->isActive(-1)) << "any item counts";
  EXPECT_TRUE(c->isSpawned(-1)) << "the first item's";
  EXPECT_FALSE(c->isDone(-1)) << "the first item is spawned, but an item is active";
  EXPECT_TRUE(c->isDone(0));
}

TEST_F(EffectTest, ReleasingARunningItemKillsItsEffect) {
  EffectComponent* c = effects({{nullptr, nullptr}});
  c->onStart();
  EXPECT_EQ(level->_vfxWorld->getSpawnedCount(), 1);
  // effects() dropped its own references to the items, so emptying the list releases the last one.
  // The item's end has to kill the effect, or a looping one would play on with nobody left to stop
  // it.
  c->_effects->removeAll();
  level->onUpdate(0.0f, LES_Run);
  EXPECT_EQ(level->_vfxWorld->getSpawnedCount(), 0);
}

TEST_F(EffectTest, TheSystemKillsByFlagAndIgnoresEmptyHandles) {
  Entity* e = live(sub, "holder");
  Core::kwHandle effectHandle;
  Core::kwObjectHandleManager::getInstance()->addRuntime(effectHandle, effect);
  Math::kwMatrix44f identity;
  identity.makeIdentity();
  VfxSystem* vfx = level->_vfxWorld;
  // The counter is static and shared by whatever ran before in this process, so the test compares
  // differences and not totals.
  const long long counted = VfxSystem::getEffectsSpawned();
  const Core::kwHandle soft = vfx->spawnAttached(effectHandle, e, identity, true, nullptr, identity, false);
  const Core::kwHandle hard = vfx->spawnAttached(effectHandle, e, identity, true, nullptr, identity, false);
  EXPECT_TRUE(vfx->spawnAttached(Core::kwHandle(), e, identity, true, nullptr, identity, false).isNull());
  EXPECT_TRUE(vfx->spawnAttached(effectHandle, nullptr, identity, true, nullptr, identity, false).isNull());
  ASSERT_EQ(vfx->getSpawnedCount(), 2);
  EXPECT_EQ(VfxSystem::getEffectsSpawned() - counted, 2) << "the refused spawn is not counted";
  level->onUpdate(0.1f, LES_Run);
  EXPECT_EQ(VfxSystem::getEffectsSpawned() - counted, 2) << "a spawn is counted once";
  // The pointer stays usable after the kill because killing only sets a flag; the object is
  // removed in a later update. Comparing the whole storage also shows that no other flag is set.
  auto* softEffect = static_cast<Vfx::kwVfxSpawnedEffect*>(soft.getObject());
  vfx->killEffect(soft, false);
  EXPECT_EQ(softEffect->_flagStorage, Vfx::kVfxSoftKilled);
  vfx->killEffect(hard, true);
  EXPECT_EQ(static_cast<Vfx::kwVfxSpawnedEffect*>(hard.getObject())->_flagStorage, Vfx::kVfxHardKilled);
  level->onUpdate(0.0f, LES_Run);
  EXPECT_FALSE(VfxSystem::isLive(hard)) << "gone at the next update";
  vfx->killEffect(hard, true);  // dead: nothing
  vfx->killEffect(Core::kwHandle(), true);
  // The hard-killed effect has gone and the soft-killed one is left, since no time passed in which
  // it could fade.
  EXPECT_EQ(vfx->getSpawnedCount(), 1);
  // Unloading the effect's file ends what was spawned from it.
  vfx->releaseEffectsOfDirectory(nullptr);
  EXPECT_EQ(vfx->getSpawnedCount(), 1);
  // Ends the effects at once, with no update in between. The null directory before it matched
  // nothing and left the count at 1.
  vfx->releaseEffectsOfDirectory(directory);
  EXPECT_EQ(vfx->getSpawnedCount(), 0);
  EXPECT_FALSE(VfxSystem::isLive(soft));
}

TEST_F(EffectTest, TheSystemDrivesItsManagerAndPlacesBoltsAtTheirEntities) {
  VfxSystem* vfx = level->_vfxWorld;
  Vfx::kwVfxManager* manager = vfx->getManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->_activated);
  ASSERT_NE(level->_vfxScreen, nullptr);
  ASSERT_NE(level->_vfxScreen->getManager(), nullptr) << "a screen manager too";
  Entity* e = live(sub, "holder");
  e->setPosition(Math::kwVec3f(1.0f, 2.0f, 3.0f), TES_WORLD);
  Core::kwHandle effectHandle;
  Core::kwObjectHandleManager::getInstance()->addRuntime(effectHandle, effect);
  Math::kwMatrix44f local;
  local.makeIdentity();
  // Row 3 of the matrix holds the translation, so this is an offset of 10 along z. With the entity
  // at z 3 the bolt must stand at 13.
  local.m[3][2] = 10.0f;
  const Core::kwHandle handle = vfx->spawnAttached(effectHandle, e, local, false, nullptr, local, false);
  ASSERT_TRUE(VfxSystem::isLive(handle));
  auto* spawned = static_cast<Vfx::kwVfxSpawnedEffect*>(handle.getObject());
  EXPECT_FLOAT_EQ(spawned->_bolt1->_matrix.m[3][2], 13.0f) << "the entity times the local matrix";
  // One saved number serves both managers: the screen manager must have counted the same frames as
  // the world manager since the level was made.
  const uint32_t frames = manager->_frameCount;
  level->onUpdate(0.1f, LES_Run);
  EXPECT_EQ(manager->_frameCount, frames + 1) << "updated once a frame";
  EXPECT_EQ(level->_vfxScreen->getManager()->_frameCount, frames + 1);
  EXPECT_EQ(spawned->getCount(), 1) << "its primitive came with the update";
  EXPECT_FALSE(manager->_preUpdateCalled) << "and the frame was finished";
  // The bolt follows the entity from frame to frame.
  e->setPosition(Math::kwVec3f(4.0f, 2.0f, 3.0f), TES_WORLD);
  level->onUpdate(0.1f, LES_Run);
  EXPECT_FLOAT_EQ(spawned->_bolt1->_matrix.m[3][0], 4.0f);
  // Edit mode: the effects stand still.
  const float age = spawned->_age;
  level->onUpdate(0.1f, LES_Edit);
  EXPECT_EQ(spawned->_age, age);
  vfx->killEffect(handle, true);
  level->onUpdate(0.1f, LES_Run);
  EXPECT_EQ(vfx->getSpawnedCount(), 0);
}

class SpawnerTest : public EffectTest {
 protected:
  // A master entity in the sub-level's file that the spawner copies.
  Entity* archetype() {
    // The list keeps the reference for TearDown, so a test may pass the master around without
    // releasing it.
    Entity* master = entity("archetype");
    masters.push_back(master);
    return master;
  }
  SpawnerComponent* spawner(Entity* target, int type = ST_CREATE) {
    Entity* e = Entity::instantiateFromPool(nullptr);
    auto* c = SpawnerComponent::instantiateFromPool(nullptr);
    c->_spawnType = type;
    if (target != nullptr) {
      // The handle is set before the entity enters the sub-level, so it is in place when the
      // component is initialised. A null target leaves it empty.
      Core::kwObjectHandleManager::getInstance()->addRuntime(c->_spawnArchetype, target);
    }
    e->addComponent(c);
    Core::kwObjectRelease(c);
    EXPECT_EQ(sub->addEntity(e), 0);
    Core::kwObjectRelease(e);
    return c;
  }
  // Includes the spawners' own entities, so tests take the count first and compare the growth.
  int entities() const { return sub->_entities->getCount(); }
  void TearDown() override {
    for (Entity* m : masters) Core::kwObjectRelease(m);
    EffectTest::TearDown();
  }
  std::vector<Entity*> masters;
};

TEST_F(SpawnerTest, ACreateSpawnerSpawnsOncePerInitialisationAndOnEveryMessage) {
  SpawnerComponent* c = spawner(archetype());
  const int before = entities();
  level->onUpdate(0.1f, LES_Run);
  level->onUpdate(0.1f, LES_Run);
  level->onUpdate(0.1f, LES_Run);
  EXPECT_EQ(c->_numItemsSpawend, 1);
  EXPECT_EQ(entities(), before + 1);
  Core::kwObject* message = SpawnEntityMessage::instantiateFromPool(nullptr);
  // Spawns inside the call, without waiting for an update, and whatever the spawner has already
  // made.
  c->getEntity()->handleMessage(message);
  Core::kwObjectRelease(message);
  EXPECT_EQ(c->_numItemsSpawend, 2);
  EXPECT_EQ(entities(), before + 2);
  // A new initialisation (leaving and entering again) spawns once more.
  c->onInitialize();
  level->onUpdate(0.1f, LES_Run);
  // Initialising sets the counter back, so it reads 1 again while the sub-level has grown by 3 in
  // total.
  EXPECT_EQ(c->_numItemsSpawend, 1);
  EXPECT_EQ(entities(), before + 3);
}

TEST_F(SpawnerTest, AnUnresolvedArchetypeSpawnsWhenItResolves) {
  SpawnerComponent* c = spawner(nullptr);
  Core::kwHandle pending;
  // A handle can be had for a name that no object carries yet. The two updates below find it
  // unresolved and count no attempt, which leaves the spawner free to try again.
  Core::kwObjectHandleManager::getInstance()->getHandleForName(pending, Core::kwHandleName("archetypes.later"));
  c->_spawnArchetype = pending;
  level->onUpdate(0.1f, LES_Run);
  level->onUpdate(0.1f, LES_Run);
  EXPECT_EQ(c->_numItemsSpawend, 0);
  Entity* master = archetype();
  Core::kwHandle bound;
  Core::kwObjectHandleManager::getInstance()->add(bound, master, Core::kwHandleName("archetypes.later"), false);
  level->onUpdate(0.1f, LES_Run);
  EXPECT_EQ(c->_numItemsSpawend, 1);
  // The name must be unbound before TearDown releases the master, so that the handle manager does
  // not keep an entry for it.
  Core::kwObjectHandleManager::getInstance()->removeObject(master);
}

TEST_F(SpawnerTest, MessageAndManualSpawnersWaitToBeAsked) {
  SpawnerComponent* c = spawner(archetype(), ST_MANUAL);
  level->onUpdate(0.1f, LES_Run);
  EXPECT_EQ(c->_numItemsSpawend, 0);
  c->spawnEntityAt(Math::kwVec3f(1, 2, 3));
  EXPECT_EQ(c->_numItemsSpawend, 1);
  // A new entity is appended, so the last one in the sub-level is the copy just made.
  EXPECT_FLOAT_EQ(sub->_entities->getAt(entities() - 1)->getPosition(TES_WORLD).y, 2.0f);
  // With nowhere to spawn into the attempt still counts, so a create
  // spawner does not try again.
  auto* lone = SpawnerComponent::instantiateFromPool(nullptr);
  lone->_spawnArchetype = c->_spawnArchetype;
  // This spawner belongs to no entity and so to no sub-level. The count stops at 1 after two
  // updates, which shows that the first attempt was counted.
  lone->onUpdate(0.1f);
  lone->onUpdate(0.1f);
  EXPECT_EQ(lone->_numItemsSpawend, 1);
  Core::kwObjectRelease(lone);
}

}  // namespace
