/*
 * Checks how a Game makes, finds, loads, updates and unloads its levels and sub-levels. The first
 * test starts the Core by itself to check name handling; the others run on the GameTreeTest
 * fixture. Much of the evidence is a shared log: systems and callbacks write lines to it, and a
 * test takes the log after a step and compares it with the calls it expects. Entries left from
 * setup therefore have to be taken or cleared before the step under test. Render context calls are
 * counted separately, through services.calls.
 */
#include "tests/framework/level/game_tree_fixture.h"

#include "framework/app/project.h"
#include "framework/localization/localization.h"

namespace {
using Core::kwBoolMetaField;
}
KW_REGISTER_CLASS(TestBuildInfo, KW_FIELDS_TestBuildInfo)
KW_REGISTER_CLASS(TestSmokeTest, KW_NO_FIELDS)
KW_REGISTER_CLASS(FrameComponent, KW_NO_FIELDS)

// Level callbacks that log the on-screen event.
class LoggingLevelCallbacks : public LevelCallbacks {
  KW_CLASS(LoggingLevelCallbacks, LevelCallbacks, KW_NO_FIELDS)
 public:
  void setOnScreenEntities(Level* level) override {
    // The suffix shows whether a level came with the event, so a call with null reads "none" and
    // fails the exact match in the on-screen test.
    treeLog().push_back(std::string("LevelCallbacks.setOnScreenEntities ") + (level != nullptr ? "level" : "none"));
  }
};
KW_REGISTER_CLASS(LoggingLevelCallbacks, KW_NO_FIELDS)

namespace {

using Log = std::vector<std::string>;

// Runs without the fixture, so it brings the Core up and down itself. The returned strings are
// temporaries that end within their own expectation, before kwCoreShutdown().
TEST(GameNames, CleanAndNormalizedNames) {
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  struct Case {
    const char* text;
    const char* clean;
    const char* normalized;
  };
  // The clean name drops the directories and the extension; the normalized name keeps the path but
  // ends in .kwz, whether the extension was missing or different: "levels:/a/b.kwx" gives "b" and
  // "levels:/a/b.kwz". A null in the last column skips the normalized check for that row.
  const Case cases[] = {
      {"levels:/hub/hub.kwz", "hub", "levels:/hub/hub.kwz"},
      {"levels:/hub/hub", "hub", "levels:/hub/hub.kwz"},
      {"levels:/a/b.kwx", "b", "levels:/a/b.kwz"},
      {"a/b/c.d", "c", nullptr},
      {"Global", "Global", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(Game::getCleanName(c.text).c_str(), c.clean);
    if (c.normalized != nullptr) {
      EXPECT_STREQ(Game::getNormalizedFileName(c.text).c_str(), c.normalized);
    }
  }
  EXPECT_TRUE(Game::getCleanName(nullptr).isEmpty());
  EXPECT_TRUE(Game::getNormalizedFileName(nullptr).isEmpty());
  Core::kwCoreShutdown();
}

TEST_F(GameTreeTest, LevelsAreFoundByCleanNameAndATakenNameIsRefused) {
  Level* hub = game->createLevel("hub");
  ASSERT_NE(hub, nullptr);
  // The lookup goes by clean name and ignores case: the path reduces to "HUB", which matches
  // "hub".
  EXPECT_EQ(game->getLevel("levels:/Hub/HUB.kwz"), hub);
  EXPECT_EQ(game->getLevel(nullptr), nullptr);
  EXPECT_EQ(game->getLevel("cave"), nullptr);
  ASSERT_NE(hub->getDefaultSubLevel(), nullptr);
  // With no sub-level name given, the default sub-level takes the level's own name.
  EXPECT_STREQ(hub->getDefaultSubLevel()->_name.c_str(), "hub");

  EXPECT_EQ(game->createLevel("HUB"), nullptr);
  EXPECT_EQ(game->loadLevel("levels:/other/hub.kwz", true), nullptr);  // another file, the same name
  EXPECT_EQ(game->_levels->getCount(), 1);
  EXPECT_EQ(hub->_subLevelList->getCount(), 1);
  // unloadLevel() returns 1 when there is nothing to unload and 0 on success. The casts below
  // choose between the pointer and the name overload, which a bare nullptr would leave ambiguous.
  EXPECT_EQ(game->unloadLevel("nowhere"), 1);
  EXPECT_EQ(game->unloadLevel(static_cast<Level*>(nullptr)), 1);
  EXPECT_EQ(game->unloadLevel(static_cast<const char*>(nullptr)), 1);
  EXPECT_EQ(game->_levels->getCount(), 1);
  EXPECT_EQ(game->unloadLevel("Hub"), 0);
  EXPECT_EQ(game->_levels->getCount(), 0);
}

TEST_F(GameTreeTest, AFailedLoadLeavesTheLevelsAsTheyWereAndItsScopeClosed) {
  Level* hub = game->createLevel("hub");
  // Forgets the calls made so far, so that the acquire and release counts below belong to the
  // failed load alone.
  services.calls.clear();
  EXPECT_EQ(game->loadLevel("levels:/cave/cave.kwz", true), nullptr);
  ASSERT_EQ(game->_levels->getCount(), 1);
  EXPECT_EQ(game->_levels->getAt(0), hub);
  EXPECT_EQ(game->getLevel("cave"), nullptr);
  EXPECT_EQ(Game::getLoadingCount(), 0);
  EXPECT_EQ(count("acquire"), count("release"));
}

TEST_F(GameTreeTest, ALevelLoadsFromItsObjectFile) {
  addObjectFile("ram:/data/cave.kwz", "<object refname=\"settings\" type=\"PyrewellSettings\" root=\"true\"/>\n");
  // The path is given without its extension and still finds the file registered as cave.kwz.
  Level* cave = game->loadLevel("ram:/data/cave", true);
  ASSERT_NE(cave, nullptr);
  EXPECT_TRUE(cave->_initialized);  // the file had no level parameters: the defaults
  EXPECT_NE(cave->_cameraSystem, nullptr);
  ASSERT_NE(cave->getSubLevel("cave"), nullptr);
  EXPECT_EQ(cave->getSubLevel("cave")->_objectDirectoryList->getCount(), 1);
  EXPECT_EQ(game->unloadLevel(cave), 0);
  EXPECT_EQ(findObjectDirectory("ram:/data/cave.kwz"), nullptr);  // unloaded with its sub-level
}

TEST_F(GameTreeTest, NestedLoadingScopesAcquireTheRenderContextOnce) {
  services.calls.clear();
  Game::setLoadingAllowed(true);
  Game::setLoadingAllowed(true);
  // The count goes 0, 1, 2 on entering and 1, 0 on leaving; just the steps from 0 to 1 and from 1
  // to 0 touch the render context.
  EXPECT_EQ(count("acquire"), 1);
  Game::setLoadingAllowed(false);
  EXPECT_EQ(count("release"), 0);
  Game::setLoadingAllowed(false);
  EXPECT_EQ(count("release"), 1);
  EXPECT_EQ(Game::getLoadingCount(), 0);

  // A leave without its enter is a fault: it asserts in debug builds and
  // never takes the count below 0.
  EXPECT_DEBUG_DEATH(Game::setLoadingAllowed(false), "without a matching enter");
  // In debug builds the death test runs its statement in a child process, so this count was not
  // touched here. In release builds the statement runs in this process, and this line shows that
  // the count did not fall to -1.
  EXPECT_EQ(Game::getLoadingCount(), 0);
  Game::setLoadingAllowed(true);
  // A count left at -1 would reach only 0 on this enter, so the second acquire also proves that
  // the unmatched leave did no lasting harm.
  EXPECT_EQ(count("acquire"), 2);
  Game::setLoadingAllowed(false);
}

TEST_F(GameTreeTest, LoadingIsAllowedOnlyInsideAScopeWhileTheGameRuns) {
  Core::kwRegistry::getCurrent()->setBool("Pyrewell/@isRunning", false);
  // While the game is not running, loading needs no scope.
  EXPECT_TRUE(Game::isLoadingAllowed());
  Core::kwRegistry::getCurrent()->setBool("Pyrewell/@isRunning", true);
  EXPECT_FALSE(Game::isLoadingAllowed());
  {
    // The scope closes at the end of this block, which is what makes the next check false again.
    LoadingScope scope;
    EXPECT_TRUE(Game::isLoadingAllowed());
  }
  EXPECT_FALSE(Game::isLoadingAllowed());
}

TEST_F(GameTreeTest, SystemsAreMadeUpdatedAndTornDownInTheLevelsOrder) {
  Level* hub = game->createLevel("hub");
  EXPECT_EQ(takeLog(), (Log{"PhysicsSystem.initialize", "CameraSystem.initialize", "UISystem.initialize",
                            "VfxSystem.initialize(vfx)", "VfxSystem.initialize(hud)", "AISystem.initialize",
                            "LightMappedModelSystem.initialize", "QuerySystem.initialize"}));
  EXPECT_FALSE(hub->_query->isActive());  // no voxel space by default
  EXPECT_EQ(hub->_physics->_level, hub);

  // The frame order differs from the order of initialisation: both vfx systems come last, and each
  // one finishes its update before the next begins.
  const Log frame = {"PhysicsSystem.update 0.1", "CameraSystem.update 0.1", "UISystem.update 0.1",
                     "AISystem.update 0.1", "LightMappedModelSystem.update 0.1", "QuerySystem.update 0.1",
                     "VfxSystem.update 0.1(vfx)", "VfxSystem.finishUpdate(vfx)", "VfxSystem.update 0.1(hud)",
                     "VfxSystem.finishUpdate(hud)"};
  game->update(0.1f, LES_Run);
  EXPECT_EQ(takeLog(), frame);

  // Pause and time scale reach every system; a paused level still makes
  // every call, with a zero step.
  struct Case {
    bool paused;
    float scale;
    const char* step;
  };
  // The third row shows that pause wins over the time scale: the step is 0, not 0.05.
  for (const Case& c : {Case{true, 1.0f, "0"}, Case{false, 0.5f, "0.05"}, Case{true, 0.5f, "0"}}) {
    hub->_paused = c.paused;
    hub->_timeScale = c.scale;
    game->update(0.1f, LES_Run);
    Log expected = frame;
    for (std::string& line : expected) {
      // Replaces four characters, the space included, so "AISystem.update 0.1" becomes
      // "AISystem.update 0.05". The finishUpdate lines carry no step and stay as they are.
      const size_t at = line.find(" 0.1");
      if (at != std::string::npos) line.replace(at, 4, std::string(" ") + c.step);
    }
    EXPECT_EQ(takeLog(), expected) << c.paused << " " << c.scale;
  }

  // Disabled: no frame, and the systems that follow the switch are told.
  hub->setEnabled(false);
  EXPECT_EQ(takeLog(), (Log{"LightMappedModelSystem.disable", "VfxSystem.disable(hud)", "VfxSystem.disable(vfx)"}));
  game->update(0.1f, LES_Run);
  EXPECT_TRUE(takeLog().empty());

  // Teardown runs in the order of initialisation, not in reverse, and also reaches the systems of
  // a disabled level.
  EXPECT_EQ(game->unloadLevel(hub), 0);
  EXPECT_EQ(takeLog(), (Log{"PhysicsSystem.deinitialize", "CameraSystem.deinitialize", "UISystem.deinitialize",
                            "VfxSystem.deinitialize(vfx)", "VfxSystem.deinitialize(hud)", "AISystem.deinitialize",
                            "LightMappedModelSystem.deinitialize", "QuerySystem.deinitialize"}));
}

// The project's level callbacks hear of every update of a level that does
// not update its off-screen entities, right after its physics.
TEST_F(GameTreeTest, TheOnScreenEventReachesTheProjectsLevelCallbacks) {
  Level* hub = game->createLevel("hub");
  game->update(0.1f, LES_Run);  // no project: nothing to tell
  Project* project = Project::getInstance();
  auto* data = static_cast<ProjectData*>(ProjectData::getClassMetaSafe()->createInstance(nullptr));
  project->setProjectData(data);
  auto* manager = static_cast<CallbackManager*>(CallbackManager::getClassMetaSafe()->createInstance(nullptr));
  data->_callbackManager = manager;
  manager->_levelCallbacks =
      static_cast<LevelCallbacks*>(LoggingLevelCallbacks::getClassMetaSafe()->createInstance(nullptr));
  // The event is sent only with this switch off; the end of the test turns it on again and expects
  // no callback line.
  hub->_updateOffScreenEntities = false;
  takeLog();
  game->update(0.1f, LES_Run);
  const Log frame = takeLog();
  // Stops the test before the two index accesses below if the log is too short.
  ASSERT_GE(frame.size(), 2u);
  EXPECT_EQ(frame[0], "PhysicsSystem.update 0.1");
  EXPECT_EQ(frame[1], "LevelCallbacks.setOnScreenEntities level");
  hub->_updateOffScreenEntities = true;
  game->update(0.1f, LES_Run);
  for (const std::string& line : takeLog()) EXPECT_EQ(line.find("LevelCallbacks"), std::string::npos) << line;
  // Project is reached through getInstance() and so outlives this test's local variables; it is
  // deinitialised here so that the callbacks do not stay attached. The test gives up its own
  // reference to the data only afterwards.
  project->deinitialize();
  data->release();
  EXPECT_EQ(game->unloadLevel(hub), 0);
}

// A live update tells the game tree before and after the reload, also for
// a file that is not loaded (which is left alone).
TEST_F(GameTreeTest, ALiveUpdateNoticesTheGameTreeBeforeAndAfterTheReload) {
  Level* hub = game->createLevel("hub");
  takeLog();
  LiveUpdateManager::getInstance()->signalAssetUpdate("levels:/hub/not_loaded.kwz");
  const Log log = takeLog();
  // firstPost starts at log.size() to mean "none found yet". For the log pre, pre, post, post the
  // loop ends with lastPre 1 and firstPost 2.
  size_t lastPre = 0, firstPost = log.size(), pre = 0, post = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].find("onPreAssetUpdate") != std::string::npos) {
      ++pre;
      lastPre = i;
    }
    if (log[i].find("onPostAssetUpdate") != std::string::npos) {
      ++post;
      if (firstPost == log.size()) firstPost = i;
    }
  }
  // Without these two counts the order check could pass on a log that has no notices, or only
  // notices from before the reload.
  EXPECT_GT(pre, 0u);
  EXPECT_EQ(post, pre);
  // If the last pre notice comes before the first post notice, the two groups do not overlap at
  // all.
  EXPECT_LT(lastPre, firstPost);
  EXPECT_EQ(game->unloadLevel(hub), 0);
}

TEST_F(GameTreeTest, LevelParametersChooseTheSystems) {
  LevelParamsComponent* params = LevelParamsComponent::instantiateFromPool(nullptr);
  params->_enablePhysicsSystem = false;
  params->_enableScreenVfx = false;
  params->_enableVoxelSystem = true;
  params->_voxelLevels = 5;
  Level* hub = game->createLevel("hub", "main", params);
  // The test drops its own reference as soon as the level has been made.
  Core::kwObjectRelease(params);
  EXPECT_EQ(hub->_physics, nullptr);
  EXPECT_EQ(hub->_vfxScreen, nullptr);
  ASSERT_NE(hub->_query, nullptr);
  EXPECT_TRUE(hub->_query->isActive());
  EXPECT_EQ(hub->_query->_params._numLevels, 5u);
  EXPECT_NE(hub->getSubLevel("Main"), nullptr);
  // A second run with null parameters would fall back to the defaults, which include physics;
  // _physics staying null shows that it did nothing.
  hub->onCreate(nullptr);  // once only
  EXPECT_EQ(hub->_physics, nullptr);
}

TEST_F(GameTreeTest, ADisabledLevelStillFinishesItsLoad) {
  // Built by hand instead of through createLevel(), so that the level enters the game
  // uninitialised, with its first file still pending.
  Level* level = Level::instantiateFromPool(nullptr);
  level->_name = Core::kwStringRef("late");
  SubLevel* sub = level->createSubLevel("late");
  game->_levels->append(level);
  Core::kwObjectRelease(level);
  // A directory still streaming: its loader is attached.
  Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  directory->_path = Core::kwStringRef("levels:/late/late.kwz");
  Core::kwObjectLoader* loader = Core::kwObjectLoader::findLoaderByExtension("kwz");
  ASSERT_NE(loader, nullptr);
  // The test's own reference, paired with the release after _loader is cleared.
  Core::kwObjectAddRef(loader);
  directory->_loader = loader;
  sub->_pendingObjectDirectoryList->append(directory);
  Core::kwObjectRelease(directory);
  level->setEnabled(false);

  game->update(0.1f, LES_Run);
  EXPECT_TRUE(game->isLoading());
  EXPECT_FALSE(level->_initialized);  // no systems while the first file loads
  // Clearing the loader marks the directory as loaded. The next update moves it from the pending
  // list to the sub-level's list and initialises the level, although it is disabled.
  directory->_loader = nullptr;
  Core::kwObjectRelease(loader);
  game->update(0.1f, LES_Run);
  EXPECT_FALSE(game->isLoading());
  EXPECT_TRUE(level->_initialized);
  EXPECT_EQ(sub->_objectDirectoryList->getCount(), 1);
  // Drops the lines of the initialisation, so that only calls from the next frame could appear.
  treeLog().clear();
  game->update(0.1f, LES_Run);
  EXPECT_TRUE(treeLog().empty());  // still disabled
}

TEST_F(GameTreeTest, SubLevelsAreFoundByCleanNameAndAnEmptyFileMakesNone) {
  Level* hub = game->createLevel("hub");
  SubLevel* cave = hub->createSubLevel("cave");
  // A taken name returns the existing sub-level here, whereas createLevel() refuses a taken name
  // with null.
  EXPECT_EQ(hub->createSubLevel("maps/Cave.kwz"), cave);
  EXPECT_EQ(hub->loadSubLevel("", "other", true), nullptr);
  EXPECT_EQ(hub->getSubLevel("other"), nullptr);
  // A failed load into an existing sub-level removes it.
  EXPECT_EQ(hub->loadSubLevel("levels:/missing/missing.kwz", "cave", true), nullptr);
  EXPECT_EQ(hub->getSubLevel("cave"), nullptr);
  // The failed load has already removed "cave", so there is nothing left to unload; the one
  // sub-level counted below is the default "hub".
  EXPECT_EQ(hub->unloadSubLevel("cave"), 1);
  EXPECT_EQ(hub->_subLevelList->getCount(), 1);
}

}  // namespace
