/*
 * Exercises the natives of SubLevel, Level and Game, and a few of the query system, against the
 * game, level and sub-level that the base fixture supplies. Calls go through the metas of the
 * binding classes, with the engine object in slot 0 for instance natives, and the results are
 * checked against the engine tree itself. Much of the checking concerns ownership: an answer holds
 * one reference while it lives, new lists belong to the answer alone, and a sub-level's own lists
 * have to come out with their count unchanged. The loading count and the running flag are static
 * to Game, so tests that touch them step them back.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/bindings/game_bindings.h"
#include "framework/bindings/system_bindings.h"
#include "framework/entity/tags/entity_tag.h"
#include "framework/systems_level/query_system.h"
#include "script/vm/script_meta_object.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/framework/bindings/bindings_fixture.h"

namespace {
using Core::kwBoolMetaField;
}
// The entity binding tests use FrameComponent as well but do not register it themselves.
KW_REGISTER_CLASS(TestBuildInfo, KW_FIELDS_TestBuildInfo)
KW_REGISTER_CLASS(TestSmokeTest, KW_NO_FIELDS)
KW_REGISTER_CLASS(FrameComponent, KW_NO_FIELDS)

namespace {

using DotNet::DotNetData;

// Registration order, as for the entity natives. The plain and numbered forms differ in their
// arguments: findEntitiesWithComponentWrapped, for one, fills a list that the caller passes in.
const std::vector<std::string> kSubLevelNames = {
    "addEntity_Internal", "load_Internal", "onRunWrapped_Internal", "onEditWrapped_Internal",
    "onPreAssetUpdateWrapped_Internal", "onPostAssetUpdateWrapped_Internal", "setEnabledWrapped_Internal",
    "resetAllEntitiesWrapped_Internal", "onUpdateWrapped_Internal", "updateLoadingWrapped_Internal",
    "removeEntityWrapped_Internal", "removeAllEntitiesWrapped_Internal", "getAllEntitiesWrapped_Internal",
    "printEntitiesWrapped_Internal", "printEntitiesWrapped1_Internal", "findEntitiesWithComponentWrapped_Internal",
    "findEntitiesWithComponentWrapped1_Internal", "findEntitiesWithComponentsWrapped_Internal",
    "findEntitiesWithComponentsWrapped1_Internal", "findEntitiesWithTagWrapped_Internal",
    "findEntitiesWithTagWrapped1_Internal", "findEntityWithTagWrapped_Internal",
    "findEntityWithNameWrapped_Internal", "spawnWrapped_Internal", "spawnWrapped1_Internal",
    "spawnWrapped2_Internal", "spawnWrapped3_Internal", "spawnArchetypeWrapped_Internal",
    "spawnArchetypeWrapped1_Internal", "spawnArchetypeWrapped2_Internal", "spawnArchetypeWrapped3_Internal",
    "loadWrapped_Internal", "unloadWrapped_Internal", "isLoadingWrapped_Internal",
    "killContainedEffectsWrapped_Internal", "get_Enabled_Internal", "get_UpdateOffScreen_Internal",
    "set_UpdateOffScreen_Internal", "get_MasterEntities_Internal", "get_ComponentsToRemove_Internal",
    "get_EntitiesToFlush_Internal", "get_EntitiesMoved_Internal", "get_Level_Internal",
    "get_ObjectDirectoryList_Internal", "get_PendingObjectDirectoryList_Internal",
};
// Some names, such as addEntity_Internal and spawnWrapped_Internal, also occur among the
// sub-level's natives, so a native is identified only by its class and name together.
const std::vector<std::string> kLevelNames = {
    "unloadSubLevel_Internal", "unloadSubLevel1_Internal", "addEntity_Internal", "getName_Internal",
    "hasGlobal_Internal", "getGlobal_Internal", "onCreateWrapped_Internal", "onDestroyWrapped_Internal",
    "loadSubLevelWrapped_Internal", "loadSubLevelWrapped1_Internal", "loadSubLevelWrapped2_Internal",
    "loadSubLevelWrapped3_Internal", "getSubLevelWrapped_Internal", "getDefaultSubLevelWrapped_Internal",
    "removeEntityWrapped_Internal", "getAllEntitiesWrapped_Internal", "removeAllEntitiesWrapped_Internal",
    "onUpdateWrapped_Internal", "updateLoadingWrapped_Internal", "printEntitiesWrapped_Internal",
    "printEntitiesWrapped1_Internal", "onRunWrapped_Internal", "onEditWrapped_Internal",
    "onPreAssetUpdateWrapped_Internal", "onPostAssetUpdateWrapped_Internal", "resetAllEntitiesWrapped_Internal",
    "findEntitiesWithComponentWrapped_Internal", "findEntitiesWithComponentsWrapped_Internal",
    "findEntitiesWithTagWrapped_Internal", "findEntityWithTagWrapped_Internal",
    "findEntityWithNameWrapped_Internal", "spawnWrapped_Internal", "spawnWrapped1_Internal",
    "spawnWrapped2_Internal", "spawnWrapped3_Internal", "spawnArchetypeWrapped_Internal",
    "spawnArchetypeWrapped1_Internal", "spawnArchetypeWrapped2_Internal", "spawnArchetypeWrapped3_Internal",
    "createSubLevelWrapped_Internal", "isLoadingWrapped_Internal", "get_Enabled_Internal", "set_Enabled_Internal",
    "get_Paused_Internal", "set_Paused_Internal", "get_TimeScale_Internal", "set_TimeScale_Internal",
    "get_Physics_Internal", "get_CameraSystem_Internal", "get_UI_Internal", "get_VfxWorld_Internal",
    "get_VfxScreen_Internal", "get_AI_Internal", "get_Query_Internal", "get_LightMappedModelSystem_Internal",
    "get_UpdateOffScreenEntities_Internal", "set_UpdateOffScreenEntities_Internal",
};
// Static and instance natives stand side by side here. A static one added to this list has to be
// entered in the `statics` set of BadThisGivesNeutralResults as well, or that test will call it as
// if it needed an object.
const std::vector<std::string> kGameNames = {
    "unloadLevel_Internal", "unloadLevel1_Internal", "get_Instance_Internal", "isRunningWrapped_Internal",
    "initializeWrapped_Internal", "deinitializeWrapped_Internal", "updateWrapped_Internal", "resetWrapped_Internal",
    "createLevelWrapped_Internal", "createLevelWrapped1_Internal", "getLevelWrapped_Internal",
    "loadLevelWrapped_Internal", "loadLevelWrapped1_Internal", "loadLevelWrapped2_Internal",
    "loadLevelWrapped3_Internal", "loadLevelWrapped4_Internal", "loadLevelWrapped5_Internal",
    "isLoadingAllowedWrapped_Internal", "setLoadingAllowedWrapped_Internal", "onRunWrapped_Internal",
    "onEditWrapped_Internal", "notifyPreAssetUpdateWrapped_Internal", "notifyPostAssetUpdateWrapped_Internal",
    "getCleanNameWrapped_Internal", "getNormalizedFileNameWrapped_Internal", "isLoadingWrapped_Internal",
    "quitGameWrapped_Internal", "set_IsRunning_Internal", "get_Levels_Internal",
};

// Gives the tests the metas of the binding classes, which carry the natives, in place of those of
// the engine classes.
class GameBindingsTest : public BindingsTest {
 protected:
  static Core::kwMetaObject* subMeta() { return SubLevelBindings::getClassMetaSafe(); }
  static Core::kwMetaObject* levelMeta() { return LevelBindings::getClassMetaSafe(); }
  static Core::kwMetaObject* gameMeta() { return GameBindings::getClassMetaSafe(); }

  static DotNetData duration(float seconds) {
    Duration* d = DotNetPools::getInstance()->allocateDuration(seconds);
    DotNetData slot = objectSlot(d);
    // The slot keeps the duration alive; the reference from the allocation is no longer needed.
    Core::kwObjectRelease(d);
    return slot;
  }

};

TEST_F(GameBindingsTest, NamesInOrderAndBoundToTheirClasses) {
  EXPECT_EQ(nativeNames(subMeta()), kSubLevelNames);
  EXPECT_EQ(nativeNames(levelMeta()), kLevelNames);
  EXPECT_EQ(nativeNames(gameMeta()), kGameNames);
  // From here on the link from engine class to binding class is checked.
  // GlobalsComeFromTheGenericArgument covers the opposite way, from the level's binding class to
  // Level.
  EXPECT_EQ(DotNet::getScriptMeta(SubLevel::getClassMetaSafe()), subMeta());
  EXPECT_EQ(DotNet::getScriptMeta(Level::getClassMetaSafe()), levelMeta());
  EXPECT_EQ(DotNet::getScriptMeta(Game::getClassMetaSafe()), gameMeta());
}

// Every instance native with no `this`, a number or an object of another
// class in slot 0 (and void arguments) answers a neutral value and leaves
// the tree alone.
TEST_F(GameBindingsTest, BadThisGivesNeutralResults) {
  // These do not take an object in slot 0, so a bad one does not stop them: get_Instance would
  // still answer the game, and the setters would change static state.
  const std::set<std::string> statics = {"get_Instance_Internal",        "isRunningWrapped_Internal",
                                         "isLoadingAllowedWrapped_Internal", "setLoadingAllowedWrapped_Internal",
                                         "getCleanNameWrapped_Internal", "getNormalizedFileNameWrapped_Internal",
                                         "isLoadingWrapped_Internal",    "set_IsRunning_Internal"};
  Entity* stranger = entity("stranger");
  const std::vector<DotNetData> bad = {DotNetData(), intSlot(7), objectSlot(stranger), objectSlot(level)};
  // Taken after `bad` is filled, so the reference held by its slot is part of the count on both
  // sides of the loop.
  const uint32_t strangerCount = stranger->getRefCount();
  for (Core::kwMetaObject* meta : {subMeta(), levelMeta(), gameMeta()}) {
    for (const std::string& name : nativeNames(meta)) {
      if (meta == gameMeta() && statics.count(name) != 0) continue;
      for (size_t b = 0; b < bad.size(); ++b) {
        // Index 3 is the level slot. For the level's own natives it is a valid `this`, and the
        // calls would really act on the tree.
        if (meta == levelMeta() && b == 3) continue;  // the level is its own class
        // The label joins class and native, since the loop covers three classes that share some
        // names.
        expectNeutral(callNative(meta, name.c_str(), {bad[b]}), meta->getName().c_str() + std::string(".") + name);
      }
    }
  }
  EXPECT_EQ(stranger->getRefCount(), strangerCount);
  // The tree is unchanged: the level is still found by name and no entity has slipped into the
  // sub-level.
  EXPECT_EQ(game->getLevel("hub"), level);
  EntityList* all = sub->getAllEntities();  // a new list, one reference ours
  EXPECT_EQ(all->getCount(), 0);
  Core::kwObjectRelease(all);
  Core::kwObjectRelease(stranger);
}

TEST_F(GameBindingsTest, EntitiesAndListsCarryTheirReferences) {
  // A null entity is refused without reaching the sub-level.
  NativeAnswer refused = callNative(subMeta(), "addEntity_Internal", {objectSlot(sub), DotNetData()});
  EXPECT_EQ(refused.typeWord(), kIntWord);
  EXPECT_EQ(refused.result.getInt(), 1);
  Entity* e = entity("walker");
  e->_name = Core::kwStringRef("walker");
  // Added through the level, yet found through `sub` below: the level puts the entity into its
  // default sub-level.
  EXPECT_EQ(callNative(levelMeta(), "addEntity_Internal", {objectSlot(level), objectSlot(e)}).result.getInt(), 0);
  // Counts the test's own reference and what the tree took when the entity was added.
  const uint32_t held = e->getRefCount();
  {
    NativeAnswer found = callNative(subMeta(), "findEntityWithNameWrapped_Internal", {objectSlot(sub), textSlot("walker")});
    EXPECT_EQ(found.code, 2);
    EXPECT_EQ(found.object(), e);
    EXPECT_EQ(e->getRefCount(), held + 1);  // the result's own reference
    NativeAnswer none = callNative(levelMeta(), "findEntityWithNameWrapped_Internal", {objectSlot(level), textSlot("x")});
    // Finding nothing is still a returned value, a null object under the same code 2, and not a
    // void exit.
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.object(), nullptr);
  }
  EXPECT_EQ(e->getRefCount(), held);

  // A new list is held by the result alone; the sub-level's own tag list
  // keeps its count once the result lets go.
  {
    NativeAnswer all = callNative(levelMeta(), "getAllEntitiesWrapped_Internal", {objectSlot(level)});
    auto* list = dynamic_cast<EntityList*>(all.object());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getCount(), 1);
    // One reference means that the answer is the list's sole owner; a forgotten release in the
    // native would show as 2.
    EXPECT_EQ(list->getRefCount(), 1u);
  }
  {
    NativeAnswer empty = callNative(subMeta(), "findEntitiesWithTagWrapped1_Internal", {objectSlot(sub), textSlot("none")});
    auto* list = dynamic_cast<EntityList*>(empty.object());
    ASSERT_NE(list, nullptr);
    // An unknown tag gives an empty list rather than null, so a script can loop over it without a
    // check.
    EXPECT_EQ(list->getCount(), 0);
    EXPECT_EQ(list->getRefCount(), 1u);
  }
  // Into a given list, once the components joined.
  level->onUpdate(0.0f, LES_Edit);
  // The caller owns this list; the native only fills it, and the test releases it afterwards.
  EntityList* out = EntityList::create(nullptr);
  callNative(subMeta(), "findEntitiesWithComponentWrapped_Internal",
             {objectSlot(sub), objectSlot(FrameComponent::getClassMetaSafe()), objectSlot(out)});
  EXPECT_EQ(out->getCount(), 1);
  Core::kwObjectRelease(out);

  NativeAnswer created = callNative(gameMeta(), "createLevelWrapped1_Internal", {objectSlot(game), textSlot("second")});
  Level* second = dynamic_cast<Level*>(created.object());
  ASSERT_NE(second, nullptr);
  // Read while `created` still holds its reference, which is why the count has to fall by one
  // after the release. The pointer stays usable because the game keeps the level too.
  const uint32_t secondHeld = second->getRefCount();
  created.result.release();
  EXPECT_EQ(second->getRefCount(), secondHeld - 1);
  // An empty slot is refused with 1, then unloading by name succeeds with 0 and the level is gone
  // from the game.
  EXPECT_EQ(callNative(gameMeta(), "unloadLevel1_Internal", {objectSlot(game), DotNetData()}).result.getInt(), 1);
  EXPECT_EQ(callNative(gameMeta(), "unloadLevel_Internal", {objectSlot(game), textSlot("second")}).result.getInt(), 0);
  EXPECT_EQ(game->getLevel("second"), nullptr);
  Core::kwObjectRelease(e);
}

// The generic type of hasGlobal and getGlobal comes from the call's first
// generic argument: a class meta, or the engine class of a bound script
// class; a simple value or none finds nothing.
TEST_F(GameBindingsTest, GlobalsComeFromTheGenericArgument) {
  FrameComponent* component = nullptr;
  // The third argument receives the component of the new entity, to be compared with the native's
  // answer.
  live(sub, "globals", &component);
  level->onUpdate(0.0f, LES_Edit);  // the components join
  DotNet::DotNetType frameType{FrameComponent::getClassMetaSafe(), DotNet::kElementTypeClass};
  DotNet::DotNetType levelType{levelMeta(), DotNet::kElementTypeClass};  // bound to Level: no entity carries it
  DotNet::DotNetType simple{nullptr, DotNet::kElementTypeI4 | DotNet::kIsSimple};

  // The level goes in as `this`, the wanted class only as the generic type; no argument slot names
  // it.
  NativeAnswer has = callNative(levelMeta(), "hasGlobal_Internal", {objectSlot(level)}, &frameType);
  EXPECT_EQ(has.typeWord(), kBoolWord);
  EXPECT_TRUE(has.result.getBool());
  const uint32_t before = component->getRefCount();
  {
    NativeAnswer got = callNative(levelMeta(), "getGlobal_Internal", {objectSlot(level)}, &frameType);
    EXPECT_EQ(got.object(), component);
    EXPECT_EQ(component->getRefCount(), before + 1);  // counted while the value lives
  }
  EXPECT_EQ(component->getRefCount(), before);

  // The cast gives the null pointer the type of its neighbours, without which the list's type
  // could not be deduced.
  for (DotNet::DotNetType* type : {&levelType, &simple, static_cast<DotNet::DotNetType*>(nullptr)}) {
    EXPECT_FALSE(callNative(levelMeta(), "hasGlobal_Internal", {objectSlot(level)}, type).result.getBool());
    NativeAnswer got = callNative(levelMeta(), "getGlobal_Internal", {objectSlot(level)}, type);
    // Nothing found, for whichever reason, has one form: a returned value holding a null object.
    EXPECT_EQ(got.code, 2);
    EXPECT_EQ(got.object(), nullptr);
  }
}

TEST_F(GameBindingsTest, LevelStateNatives) {
  // A level without a name answers the empty string, not null.
  Level* unnamed = Level::instantiateFromPool(nullptr);
  NativeAnswer name = callNative(levelMeta(), "getName_Internal", {objectSlot(unnamed)});
  EXPECT_EQ(name.typeWord(), DotNet::kStringTypeWord);
  // The null check comes first because the rule here is an empty text and not null.
  ASSERT_NE(name.result.getString(), nullptr);
  EXPECT_STREQ(name.result.getString(), "");
  EXPECT_STREQ(callNative(levelMeta(), "getName_Internal", {objectSlot(level)}).result.getString(), "hub");
  Core::kwObjectRelease(unnamed);

  // Enabling reaches the sub-levels at once; pausing only stores.
  callNative(levelMeta(), "set_Enabled_Internal", {objectSlot(level), boolSlot(false)});
  EXPECT_FALSE(level->_enabled);
  // Read straight after the call with no update in between, so the level has to pass the change on
  // within the call.
  EXPECT_FALSE(sub->_enabled);
  EXPECT_FALSE(callNative(subMeta(), "get_Enabled_Internal", {objectSlot(sub)}).result.getBool());
  callNative(levelMeta(), "set_Enabled_Internal", {objectSlot(level), intSlot(5)});  // any non-zero is true
  EXPECT_TRUE(sub->_enabled);
  callNative(levelMeta(), "set_Paused_Internal", {objectSlot(level), boolSlot(true)});
  EXPECT_TRUE(level->_paused);
  callNative(subMeta(), "set_UpdateOffScreen_Internal", {objectSlot(sub), boolSlot(true)});
  EXPECT_TRUE(sub->_updateOffScreen);
  callNative(levelMeta(), "set_TimeScale_Internal", {objectSlot(level), floatSlot(0.25f)});
  NativeAnswer scale = callNative(levelMeta(), "get_TimeScale_Internal", {objectSlot(level)});
  EXPECT_EQ(scale.typeWord(), kFloatWord);
  // 0.25 is exact in binary, so an exact comparison holds for the float on its way through the
  // slot.
  EXPECT_EQ(scale.result.getFloat(), 0.25f);

  // The systems are handed out counted.
  ASSERT_NE(level->_query, nullptr);
  const uint32_t queryCount = level->_query->getRefCount();
  {
    NativeAnswer query = callNative(levelMeta(), "get_Query_Internal", {objectSlot(level)});
    EXPECT_EQ(query.object(), level->_query);
    // Checked inside the block, while the answer is alive; it accounts for exactly one reference.
    EXPECT_EQ(level->_query->getRefCount(), queryCount + 1);
  }
  // The two getters lead back to each other: sub-level to level, and level to its default
  // sub-level.
  EXPECT_EQ(callNative(subMeta(), "get_Level_Internal", {objectSlot(sub)}).object(), level);
  EXPECT_EQ(callNative(levelMeta(), "getDefaultSubLevelWrapped_Internal", {objectSlot(level)}).object(), sub);
}

// The update natives pass the duration's seconds and the state.
TEST_F(GameBindingsTest, UpdatesReadTheDuration) {
  live(sub, "mover");
  // Drops whatever building the entity has logged, so the first comparison sees the update alone.
  treeLog().clear();
  callNative(levelMeta(), "onUpdateWrapped_Internal", {objectSlot(level), duration(0.5f), intSlot(LES_Edit)});
  // In the edit state only the system's step is logged; the entity is neither started nor updated.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"mover.system 0.5"}));
  callNative(gameMeta(), "updateWrapped_Internal", {objectSlot(game), duration(0.25f), intSlot(LES_Run)});
  // The first update in the run state starts the entity before it updates it, with the 0.25
  // seconds of the duration.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"mover.start", "mover.update 0.25"}));
  // No duration: a zero step.
  callNative(subMeta(), "onUpdateWrapped_Internal", {objectSlot(sub), DotNetData(), intSlot(LES_Run)});
  // No second start appears, as the entity is already running, and the missing duration arrives as
  // 0.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"mover.update 0"}));
}

// A tag list that is the sub-level's own is stored counted and keeps its
// count once the results let go, whichever native handed it out.
TEST_F(GameBindingsTest, OwnTagListsKeepTheirCount) {
  Entity* e = entity("tagged");
  EntityTag* tag = EntityTag::instantiateFromPool(nullptr);
  tag->_stringVal = Core::kwStringRef("Enemy");
  Core::kwHandle handle;
  handle.assignObject(tag);
  // Set before the entity is added, so that it already carries its tag when the sub-level takes it
  // in.
  e->_propertiesComponent->_entityTag = handle;
  ASSERT_EQ(sub->addEntity(e), 0);
  // Borrowed, not owned: this list belongs to the sub-level and the test does not release it,
  // unlike the list from getAllEntities in BadThisGivesNeutralResults.
  EntityList* own = level->findEntitiesWithTag("Enemy");
  ASSERT_TRUE(sub->isOwnTagList(own));
  const uint32_t before = own->getRefCount();
  {
    // Three answers are held at once, so a native that gave its reference back once too often
    // would leave the final count too low, and one that kept an extra reference would leave it too
    // high.
    NativeAnswer fromSub = callNative(subMeta(), "findEntitiesWithTagWrapped1_Internal", {objectSlot(sub), textSlot("Enemy")});
    NativeAnswer fromLevel = callNative(levelMeta(), "findEntitiesWithTagWrapped_Internal", {objectSlot(level), textSlot("Enemy")});
    NativeAnswer fromQuery = callNative(QuerySystemBindings::getClassMetaSafe(), "byTagWrapped_Internal",
                                        {objectSlot(level->_query), textSlot("Enemy")});
    EXPECT_EQ(fromSub.object(), own);
    EXPECT_EQ(fromLevel.object(), own);
    // For the query only the content is checked, not the identity of the list, so it may answer
    // with a list of its own.
    auto* queried = dynamic_cast<EntityList*>(fromQuery.object());
    ASSERT_NE(queried, nullptr);
    EXPECT_EQ(queried->getCount(), 1);
    EXPECT_EQ(callNative(QuerySystemBindings::getClassMetaSafe(), "firstByTagWrapped_Internal",
                         {objectSlot(level->_query), textSlot("Enemy")})
                  .object(),
              e);
  }
  // All three answers have ended with the block, so the sub-level's list is back at its starting
  // count.
  EXPECT_EQ(own->getRefCount(), before);
  Core::kwObjectRelease(tag);
  Core::kwObjectRelease(e);
}

// The short load forms load at once (their load flag is true).
TEST_F(GameBindingsTest, LoadNativesLoadTheirFiles) {
  // The file holds a single root object, which is why a count of 1 below proves that it was read.
  addObjectFile("ram:/data/cave.kwz", "<object refname=\"settings\" type=\"PyrewellSettings\" root=\"true\"/>\n");
  // The path comes without its extension, and the level and its sub-level both take the name
  // "cave" from it.
  NativeAnswer loaded = callNative(gameMeta(), "loadLevelWrapped4_Internal", {objectSlot(game), textSlot("ram:/data/cave")});
  auto* cave = dynamic_cast<Level*>(loaded.object());
  ASSERT_NE(cave, nullptr);
  ASSERT_NE(cave->getSubLevel("cave"), nullptr);
  EXPECT_EQ(cave->getSubLevel("cave")->_objectDirectoryList->getCount(), 1);

  // The same file goes into an existing level, with the third slot naming the new sub-level.
  NativeAnswer extra = callNative(levelMeta(), "loadSubLevelWrapped2_Internal",
                                  {objectSlot(level), textSlot("ram:/data/cave"), textSlot("extra")});
  auto* added = dynamic_cast<SubLevel*>(extra.object());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added, level->getSubLevel("extra"));
  EXPECT_EQ(added->_objectDirectoryList->getCount(), 1);
  // The answer's own slot serves as the argument. `extra` still holds a reference, so the
  // sub-level object outlives its removal from the level.
  EXPECT_EQ(callNative(levelMeta(), "unloadSubLevel1_Internal", {objectSlot(level), extra.result}).result.getInt(), 0);
  EXPECT_EQ(level->getSubLevel("extra"), nullptr);

  // A file that is not there: null, and nothing left open.
  NativeAnswer missing =
      callNative(gameMeta(), "loadLevelWrapped2_Internal", {objectSlot(game), textSlot("ram:/data/none"), textSlot("x")});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.object(), nullptr);
  // The load that failed has closed what it opened; a count left above 0 would make the game look
  // as if it were still loading.
  EXPECT_EQ(Game::getLoadingCount(), 0);
  // The answer lets go first; the game still holds the level, so `cave` stays valid for the unload
  // call.
  loaded.result.release();
  EXPECT_EQ(callNative(gameMeta(), "unloadLevel1_Internal", {objectSlot(game), objectSlot(cave)}).result.getInt(), 0);
}

TEST_F(GameBindingsTest, StaticGameNatives) {
  NativeAnswer instance = callNative(gameMeta(), "get_Instance_Internal", {});
  EXPECT_EQ(instance.object(), game);
  // This setter reads its flag from slot 1 and leaves slot 0 unread, while setLoadingAllowed below
  // takes its flag from slot 0.
  callNative(gameMeta(), "set_IsRunning_Internal", {DotNetData(), boolSlot(false)});
  EXPECT_FALSE(callNative(gameMeta(), "isRunningWrapped_Internal", {objectSlot(game)}).result.getBool());
  callNative(gameMeta(), "set_IsRunning_Internal", {DotNetData(), boolSlot(true)});
  EXPECT_TRUE(Game::_isRunning);

  // A script's leave without an enter is ignored; enter and leave pair.
  callNative(gameMeta(), "setLoadingAllowedWrapped_Internal", {boolSlot(false)});
  EXPECT_EQ(Game::getLoadingCount(), 0);
  callNative(gameMeta(), "setLoadingAllowedWrapped_Internal", {boolSlot(true)});
  EXPECT_EQ(Game::getLoadingCount(), 1);
  EXPECT_TRUE(callNative(gameMeta(), "isLoadingAllowedWrapped_Internal", {}).result.getBool());
  callNative(gameMeta(), "setLoadingAllowedWrapped_Internal", {boolSlot(false)});
  EXPECT_EQ(Game::getLoadingCount(), 0);

  NativeAnswer clean = callNative(gameMeta(), "getCleanNameWrapped_Internal", {textSlot("data:/levels/Hub.kwx")});
  EXPECT_EQ(clean.typeWord(), DotNet::kStringTypeWord);
  // Compared with the engine's own function rather than a fixed text, so this checks that the
  // native passes the name through and does not pin down the cleaning rules.
  EXPECT_STREQ(clean.result.getString(), Game::getCleanName("data:/levels/Hub.kwx").c_str());
  expectNeutral(callNative(gameMeta(), "getCleanNameWrapped_Internal", {DotNetData()}), "clean name of no text");
}

}  // namespace
