#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "script/debugger/debugger/script_debugger.h"
#include "components/input/input_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/object/containers/string_ref_list.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/platform/system_time.h"
#include "core/utils/frame_time.h"
#include "devtools/debug/debug_tools.h"
#include "devtools/framework/debug_performance.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "devtools/tests/level_test_actions.h"
#include "framework/app/build_data.h"
#include "framework/app/device_system.h"
#include "framework/app/frame_statistics.h"
#include "framework/app/framework.h"
#include "framework/app/framework_engine_services.h"
#include "framework/app/late_services.h"
#include "framework/app/project.h"
#include "framework/game/game.h"
#include "framework/report/report_handlers.h"
#include "framework/systems/kilnworks_systems.h"
#include "game/render_layer/graphics_render_layer.h"
#include "platform/shell/device_facts.h"
#include "render/context/render_context.h"
#include "tests/support/report_capture.h"

// A game that records the levels it is asked to load.
class RecordingGame : public Game {
  KW_CLASS(RecordingGame, Game, KW_NO_FIELDS)
 public:
  explicit RecordingGame(Core::kwMemoryPool* pool = nullptr) : Game(pool) {}
  Level* loadLevel(const char* fileName, const char* levelName, const char* subLevelName, bool load) override {
    // Noted before the base class runs, so a request counts even when the load itself fails. The
    // name must not be null, since a std::string is built from it.
    requests.emplace_back(fileName);
    return Game::loadLevel(fileName, levelName, subLevelName, load);
  }
  void update(float step, int state) override {
    // The work is added inside update(), so it falls within whatever statistic the framework
    // measures around the game's update.
    if (work != nullptr) *work += updateWork;
    Game::update(step, state);
  }
  std::vector<std::string> requests;
  // Work each update does on a test's work clock (none without a clock).
  int32_t* work = nullptr;
  int32_t updateWork = 0;
};
KW_REGISTER_CLASS(RecordingGame, KW_NO_FIELDS)

// A project whose data the test gives (no project file is loaded here).
class GivenProject : public Project {
  KW_CLASS(GivenProject, Project, KW_NO_FIELDS)
 public:
  explicit GivenProject(Core::kwMemoryPool* pool = nullptr) : Project(pool) {}
  // The base initialize() is not called. Success depends only on setProjectData() having been
  // given an object beforehand.
  bool initialize() override { return _projectData != nullptr; }
};
KW_REGISTER_CLASS(GivenProject, KW_NO_FIELDS)

namespace {

// A clock the test moves by hand.
struct ManualTicks : Core::kwTickSource {
  uint64_t now = 0;
  uint64_t readTicks() override { return now; }
  uint64_t getTicksPerSecond() override { return 1000000; }
  // One tick is a microsecond and the fraction is cut off: advance(1.0 / 30.0) adds 33333 ticks,
  // about 0.3 microseconds short of the true value, which is why the tests compare such steps with
  // a tolerance.
  void advance(double seconds) { now += static_cast<uint64_t>(seconds * 1e6); }
};

class SpineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, so that static state left by an earlier test in the same process is gone before
    // this test sets its own listener and overrides.
    Framework::resetState();
    installGraphicsRenderLayer();
    // The listener is a plain function pointer, so the fixture travels as the user pointer and
    // record() casts it back.
    Framework::setStepListener(&SpineTest::record, this);
    // As under a debugger: the report handlers keep the test's report
    // callback, so the tests see every report.
    ReportHandlers::setDebuggerQuery([] { return true; });
    // One processor is the default for every test here; OneProcessorNeverDrawsOnAThread relies on
    // it and raises the count itself.
    PlatformShell::DeviceFacts::setProcessorCountOverride(1);
    Input::releaseAll();
  }
  void TearDown() override {
    // Takes out the work clock that the timing test installs; tests that never set one are not
    // affected.
    Core::kwStatisticContext::setClock(nullptr);
    // The listener holds this fixture's address, and gtest makes a new fixture for each test, so
    // it must be cleared before the object goes.
    Framework::setStepListener(nullptr, nullptr);
    PlatformShell::DeviceFacts::setProcessorCountOverride(0);
    Input::releaseAll();
  }

  static void record(const char* step, void* user) { static_cast<SpineTest*>(user)->steps.emplace_back(step); }

  // Start-up with the arguments over data in memory, with the build data
  // and the level "Global" that initialisation needs unless left out (the
  // game recording its loads).
  void start(std::vector<const char*> arguments = {}, bool withBuild = true, bool withGlobal = true) {
    // The program name takes the place of argv[0], so the arguments a test passes begin at index
    // 1.
    arguments.insert(arguments.begin(), "pyrewell");
    // Kept in a member because startup() receives pointers into this vector. Only the pointers are
    // copied: a test that builds an argument at run time must keep its string alive, as the
    // overlong-argument test does with longValue.
    argv.assign(arguments.begin(), arguments.end());
    // Set before startup and initialize(), because setting the file roots is one of the bring-up
    // steps.
    KilnworksSystems::setLocalDataRoot("ram:/data/");
    Framework::startup(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
    // From here system time moves only when a test calls ticks.advance().
    Core::kwSystemTime::initialize(&ticks);
    // Creating the game makes it the Game singleton, which the next line checks. It has to exist
    // before Framework::initialize(), so that the bring-up's own level requests go through the
    // recording class.
    game = static_cast<RecordingGame*>(RecordingGame::getClassMetaSafe()->createInstance(nullptr));
    // A failed ASSERT leaves only this helper, not the test that called it. The same holds for
    // writeDataFile() and choose().
    ASSERT_EQ(Game::getInstance(), game);
    // The results of these two calls are dropped: they are made for their effect, before any
    // object text naming the two types is loaded.
    BuildData::getClassMetaSafe();
    PyrewellSettings::getClassMetaSafe();
    // The framework names this file system:/build.kwz, as the missing-build test shows, while it
    // is stored below the local data root set above.
    if (withBuild) writeDataFile("ram:/data/system/build.kwz", "<object refname=\"info\" type=\"BuildData\" root=\"true\"/>\n");
    if (withGlobal) {
      writeDataFile("ram:/data/levels/pyrewell-shared/pyrewell_global/pyrewell_global.kwz",
                    "<object refname=\"global\" type=\"PyrewellSettings\" root=\"true\"/>\n");
    }
  }
  // An object file in the platform form, made from object-file text.
  void writeDataFile(const std::string& path, const std::string& objects) {
    // The text is loaded as a source object file and then saved again through the kwz saver, so
    // the framework reads files in the same form as real data.
    texts.push_back("<kwx>\n" + objects + "</kwx>\n");
    // The count after the push makes each name unique: the first file of a test is
    // ram:/source1.kwx, the second ram:/source2.kwx.
    const std::string source = "ram:/source" + std::to_string(texts.size()) + ".kwx";
    // The memory file is given this string's own buffer, so the string must stay unchanged and in
    // place afterwards.
    std::string& data = texts.back();
    ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile(source.c_str(), data.data(),
                                                                 static_cast<uint32_t>(data.size()), true),
              0);
    Core::kwObjectDirectory* directory =
        Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
    ASSERT_EQ(directory->load(source.c_str(), Core::kBlocking, nullptr), 0);
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
    ASSERT_NE(saver, nullptr);
    // The path is printed on failure, since several files may pass through this helper in one
    // test.
    ASSERT_EQ(saver->write(directory, path.c_str(), nullptr), 0) << path;
    // Gives back the reference from instantiateFromPool(); the saved file no longer needs the
    // directory.
    Core::kwObjectRelease(directory);
  }
  BuildData* buildData() const { return BuildData::getInstance(); }
  int startAndInitialize(std::vector<const char*> arguments = {}) {
    start(std::move(arguments));
    return Framework::initialize();
  }
  void finish() { Framework::shutdown(); }
  // The steps since the last call.
  std::vector<std::string> take() {
    // The swap hands over the gathered steps and leaves the member empty, so the next call sees
    // only what ran in between.
    std::vector<std::string> taken;
    taken.swap(steps);
    return taken;
  }
  bool loaded(const char* path) const {
    return std::find(game->requests.begin(), game->requests.end(), path) != game->requests.end();
  }
  bool took(const std::vector<std::string>& frame, const char* step) const {
    return std::find(frame.begin(), frame.end(), step) != frame.end();
  }
  size_t at(const std::vector<std::string>& frame, const char* step) const {
    // A step that did not run gives frame.size(), which is later than every real position. A
    // comparison such as at(a) < at(b) therefore fails when a is missing, but b needs its own
    // took() check.
    return static_cast<size_t>(std::find(frame.begin(), frame.end(), step) - frame.begin());
  }

  std::vector<std::string> steps;
  std::vector<const char*> argv;
  ManualTicks ticks;
  RecordingGame* game = nullptr;
  // A list rather than a vector: adding another text never moves the earlier strings, whose
  // buffers are in use as memory files.
  std::list<std::string> texts;
};

TEST_F(SpineTest, StartupInitializationFrameAndShutdownRunInOrder) {
  ASSERT_EQ(startAndInitialize(), 0);
  // Holds the steps of startup() as well as initialize(), since nothing has emptied the list since
  // SetUp().
  const std::vector<std::string> bringUp = take();
  const std::vector<std::string> expectedBringUp = {
      "Framework::startup",
      "DeviceSystem::detectDevice",
      "MemorySystem::computeBudgets",
      "Core::kwCoreInit",
      "MemorySystem",
      "LocalizedObjectStreamManager",
      "Framework::registerModules",
      "KilnworksSystems::setFileRoots",
      "KilnworksSystems::setSmokeTestList",
      "createFrameworkMetaObjects",
      "installReportHandlers",
      "KilnworksSystems::openInfoDirectories",
      "DeviceSystem::initializeLanguage",
      "LoamfastManager::initialize",
      "DeviceSystem::mountDownloadedArchives",
      "Game::initialize",
      "KilnworksSystems::initialize",
      "KilnworksSystems::finishInitialization",
      "Project::initialize",
      "Renderer::initialize",
      "InputManager::initialize",
      "Gui::kwGuiContext::init",
      "ArchetypeManager::initialize",
      "DebugMenu::initialize",
      "CameraSystem::addDefaultCameras",
      "Framework::setMultithreadedRendering",
  };
  // Compared as whole lists, so an added, dropped or moved step fails the test and the expected
  // list must change with the framework.
  EXPECT_EQ(bringUp, expectedBringUp);
  EXPECT_TRUE(Framework::postInitializeDone);
  CameraSystem* globalCameras = game->getLevel("Global")->_cameraSystem;
  ASSERT_NE(globalCameras->getActiveCamera(), nullptr);
  EXPECT_STREQ(globalCameras->getActiveCamera()->getName().c_str(), "Default");

  ASSERT_EQ(Framework::update(), 1);
  const std::vector<std::string> frame = take();
  const std::vector<std::string> expectedFrame = {
      "Utils::kwFrameTime::update", "LiveEditStateManager::update", "KilnworksSystems::update",
      "InputManager::update",       "DebugMemoryReport::update",    "DebugMenu::update",
      "ComponentUpdateBalancer::update", "Game::update",            "TrellisInstance::update",
      "Gui::kwGuiContext::update",  "Renderer::update",             "KilnworksSystems::render",
      "MemorySystem::update",       "LoamfastManager::update",      "Statistics::update",
  };
  EXPECT_EQ(frame, expectedFrame);

  EXPECT_EQ(Framework::shutdown(), 0);
  const std::vector<std::string> takeDown = take();
  const std::vector<std::string> expectedTakeDown = {
      "KilnworksSystems::finishGraphics", "Game::deinitialize",   "DebugMenu::deinitialize",
      "InputManager::deinitialize",       "Renderer::deinitialize", "Gui::kwGuiContext::deinit",
      "Project::deinitialize",            "DeviceSystem::shutdown", "LoamfastManager::deinitialize",
      "KilnworksSystems::shutdown",       "Core::kwCoreShutdown", "MemorySystem::shutdown",
  };
  EXPECT_EQ(takeDown, expectedTakeDown);
  EXPECT_EQ(Framework::frameTime, nullptr);
}

// A sound system whose data is ready only at the third attempt.
struct SlowSound : FrameworkEngineServices {
  int attempts = 0;
  // With this counter, attempt 1 falls in initialize(), attempt 2 in the first update() and
  // attempt 3 in the second.
  bool initializeSound() override { return ++attempts >= 3; }
};

// The engine systems name the script manager and the UI instance once the
// bring-up made them (here sound is ready at once, so post-initialisation
// ran too), and forget both at shut-down.
TEST_F(SpineTest, TheEngineSystemsNameTheScriptManagerAndTheUi) {
  ASSERT_EQ(startAndInitialize(), 0);
  KilnworksSystems* systems = KilnworksSystems::findInstance();
  ASSERT_NE(systems, nullptr);
  EXPECT_NE(systems->_dotNetManager, nullptr);
  EXPECT_EQ(systems->_dotNetManager, DotNetManager::findInstance());
  EXPECT_NE(systems->_trellisInstance, nullptr);
  EXPECT_EQ(systems->_trellisInstance, TrellisInstance::findInstance());
  // Both counted, as the engine input context made on the render
  // context's window (no drawable here: the window stays closed).
  EXPECT_GE(systems->_dotNetManager->getRefCount(), 2u);
  EXPECT_GE(systems->_trellisInstance->getRefCount(), 2u);
  ASSERT_NE(systems->_inputContext, nullptr);
  const Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  ASSERT_NE(context, nullptr);
  EXPECT_NE(context->getWindow(), nullptr);
  EXPECT_EQ(systems->_inputContext->_window, context->getWindow());
  EXPECT_EQ(systems->_inputContext->getDeviceCount(), 1);
  EXPECT_TRUE(context->_userTimeState);
  // The reflected fields in their order.
  const char* const order[] = {"_time", "_inputContext", "_dotNetManager", "_requestQuit", "_smokeTestList",
                               "_smokeTestNames", "_smokeTestManager", "_isSuspended", "_archives",
                               "_socketStorageDevice", "_trellisInstance", "_graphicsDeviceAcquireCount",
                               "_didAcquireDevice", "_renderUpdateStat", "_exitCode", "_streamTimer",
                               "_finishedInitialization"};
  Core::kwMetaObject* meta = KilnworksSystems::getClassMetaSafe();
  int at = 0;
  for (int i = 0; i < meta->getMetaFieldCount() && at < 17; ++i) {
    // Fields inherited from a base class are skipped. The index at counts only the class's own
    // fields, so a field inserted among them shifts the rest and fails, while the bound of 17
    // keeps the index inside order.
    if (meta->getMetaField(i)->getParentMetaObject() != meta) continue;
    EXPECT_STREQ(meta->getMetaField(i)->_fieldName.c_str(), order[at]) << i;
    ++at;
  }
  EXPECT_EQ(at, 17);
  // Called directly here, and again by finish(), as KilnworksSystems::shutdown is one of the
  // framework's take-down steps. It must therefore cope with running after it has already let
  // everything go.
  systems->shutdown();
  EXPECT_EQ(systems->_dotNetManager, nullptr);
  EXPECT_EQ(systems->_trellisInstance, nullptr);
  EXPECT_EQ(systems->_inputContext, nullptr);
  finish();
}

TEST_F(SpineTest, PostInitializationIsRetriedEachFrameUntilSoundIsReady) {
  start();
  SlowSound sound;
  // Set before initialize(), which makes the first sound attempt. The object is local to the test,
  // so the shared services have to be put back before it goes out of scope.
  setEngineServices(&sound);
  Framework::initialize();
  EXPECT_FALSE(Framework::postInitializeDone);
  // Drops the bring-up steps, so that the next list holds only the waiting frame.
  take();
  EXPECT_EQ(Framework::update(), 1);  // second attempt: still waiting, nothing else runs
  EXPECT_EQ(take(), std::vector<std::string>{"KilnworksSystems::finishInitialization"});
  EXPECT_EQ(Framework::update(), 1);  // third: done, and the frame goes on at once
  const std::vector<std::string> frame = take();
  EXPECT_TRUE(Framework::postInitializeDone);
  EXPECT_TRUE(took(frame, "Project::initialize"));
  EXPECT_TRUE(took(frame, "KilnworksSystems::render"));
  EXPECT_EQ(sound.attempts, 3);
  EXPECT_EQ(Framework::update(), 1);
  // Once post-initialisation has succeeded, later frames do not try it again.
  EXPECT_FALSE(took(take(), "KilnworksSystems::finishInitialization"));
  setEngineServices(&FrameworkEngineServices::shared());
  finish();
}

// The work clock of the timing test: it moves only by the work the frame's
// parts do (in 2^-18 s), never with the frame clock.
int32_t gWorkNow = 0;
int32_t workNow() { return gWorkNow; }

// Engine services whose scripts, sound and drawing each take known time.
struct TimedServices : FrameworkEngineServices {
  static constexpr int32_t kScripts = 4096;  // 15.625 ms
  static constexpr int32_t kSound = 2048;    // 7.8125 ms
  static constexpr int32_t kDraw = 1024;     // 3.90625 ms
  void updateScripts() override {
    // The clock moves before the base call, inside the service call itself, so the time lands in
    // the statistic wrapped around this service.
    gWorkNow += kScripts;
    FrameworkEngineServices::updateScripts();
  }
  void updateSound(float dt) override {
    gWorkNow += kSound;
    FrameworkEngineServices::updateSound(dt);
  }
  void renderFrame(float userTime) override {
    gWorkNow += kDraw;
    FrameworkEngineServices::renderFrame(userTime);
  }
};

// A frame of 1/30 s on the (virtual) frame clock whose parts do 58.59375 ms
// of work: each labelled statistic holds its part's real time, which the
// frame-time bar's segments and the profile lines show.
TEST_F(SpineTest, TheFramesStatisticsMeasureWorkNotTheFrameClock) {
  // A global is needed because the statistics clock is a plain function without a user pointer. It
  // is reset here so that the test starts from zero.
  gWorkNow = 0;
  Core::kwStatisticContext::setClock(&workNow);
  start();
  TimedServices services;
  setEngineServices(&services);
  ASSERT_EQ(Framework::initialize(), 0);
  // Attached only after initialize(), so the game's work is counted from the measured frame on.
  game->work = &gWorkNow;
  game->updateWork = 8192;  // 31.25 ms
  // The frame clock moves 33.3 ms while the parts do 4096 + 2048 + 1024 + 8192 = 15360 units of
  // work. At 2^18 units a second that is 58.59375 ms, so the two clocks cannot be mistaken for
  // each other in the results.
  ticks.advance(1.0 / 30.0);
  ASSERT_EQ(Framework::update(), 1);

  // Made after the frame, so that the captured log lines are only those of printTimings().
  Core::kwReportCapture capture;
  SmokeTestProfileAction::printTimings("T");
  // Draw and render time are equal because renderFrame() is the only work in either. Physics shows
  // zero because nothing moves the work clock there.
  const std::vector<std::string> expected = {
      "DrawTime_T=3.906250\n",       "FrameTime_T=58.593750\n",       "RenderTime_T=3.906250\n",
      "CodeUpdateTime_T=31.250000\n", "DotNetUpdateTime_T=15.625000\n", "PhysicsTime_T=0.000000\n",
      "SoundTime_T=7.812500\n"};
  EXPECT_EQ(capture.logLines(), expected);

  DebugGraphSegment* scripts = DebugGraphSegment::instantiateFromPool(nullptr);
  // The segment finds its statistic by this name. Its time is in seconds, so 4096 units give
  // 0.015625, where the profile line shows 15.625 ms.
  scripts->_name = Core::kwStringRef(FrameStatistics::kDotNet);
  EXPECT_FLOAT_EQ(DebugPerformance::getInstance()->getSegmentTime(nullptr, scripts), 0.015625f);
  Core::kwObjectRelease(scripts);

  // A frame without work measures none, however long its step.
  game->updateWork = 0;
  // The shared services do not touch the work clock, so with the game's work at 0 as well the
  // whole frame adds nothing, although its step is 0.2 s.
  setEngineServices(&FrameworkEngineServices::shared());
  ticks.advance(0.2);
  ASSERT_EQ(Framework::update(), 1);
  {
    Core::kwStatistic frame;
    Core::kwStatisticContext* statistics = Core::kwStatisticContext::findInstance();
    ASSERT_EQ(statistics->read(statistics->findHandle(FrameStatistics::kFrame), frame), 0);
    EXPECT_EQ(frame._last, 0);
  }
  finish();
}

TEST_F(SpineTest, LevelAndRunModeComeFromTheFirstSourceThatGivesThem) {
  start();
  // Created and given its data before initialize(), which runs GivenProject::initialize() and
  // needs the data to be there.
  Project* project = static_cast<Project*>(GivenProject::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(Project::getInstance(), project);
  ProjectData* data = static_cast<ProjectData*>(ProjectData::getClassMetaSafe()->createInstance(nullptr));
  project->setProjectData(data);
  ASSERT_EQ(Framework::initialize(), 0);
  // Ends the test's own creation reference; data is not used by the test after this.
  Core::kwObjectRelease(data);
  PyrewellSettings* settings = Project::getInstance()->getPyrewellSettings();
  ASSERT_NE(settings, nullptr);
  KilnworksSystems* systems = KilnworksSystems::getInstance();
  BuildData* build = buildData();
  ASSERT_NE(build, nullptr);
  auto* smokeList = static_cast<Core::kwStringRefList*>(Core::kwStringRefList::getClassMetaSafe()->createInstance(nullptr));
  // The pointer is assigned directly on the next line, so the list it held has to be released by
  // hand first.
  Core::kwObjectRelease(systems->_smokeTestList);
  systems->_smokeTestList = smokeList;  // takes the creation reference
  struct Case {
    const char* commandLine;
    const char* buildLevel;
    bool settingsAuto;
    const char* settingsFile;
    bool noLevel;
    bool smoke;
    bool runOption;
    bool buildRun;
    bool settingsRun;
    const char* loaded;  // null: no level
    bool run;
  };
  // The order is command line, build data, then settings, and settings count only with their auto
  // flag. In the second case an empty command line lets /b win over /c; in the fourth the auto
  // flag is off, so /c is passed over, yet the settings' run flag still switches to run mode.
  // No-level and a filled smoke list each suppress both the level and run mode, even with every
  // source set.
  const Case cases[] = {
      {"levels:/a/a.kwz", "levels:/b/b.kwz", true, "levels:/c/c.kwz", false, false, false, false, false,
       "levels:/a/a.kwz", false},
      {"", "levels:/b/b.kwz", true, "levels:/c/c.kwz", false, false, true, false, false, "levels:/b/b.kwz", true},
      {"", "", true, "levels:/c/c.kwz", false, false, false, true, false, "levels:/c/c.kwz", true},
      {"", "", false, "levels:/c/c.kwz", false, false, false, false, true, nullptr, true},
      {"", "", true, "", false, false, false, false, false, nullptr, false},
      {"levels:/a/a.kwz", "levels:/b/b.kwz", true, "levels:/c/c.kwz", true, false, true, true, true, nullptr, false},
      {"levels:/a/a.kwz", "", false, "", false, true, true, false, false, nullptr, false},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.commandLine) + "|" + c.buildLevel + "|" + c.settingsFile;
    // Each case calls postInitialize() itself, so the state it leaves behind is put back first:
    // this flag, the smoke list, the requests and the edit state.
    Framework::postInitializeDone = false;
    // An empty text in the table becomes a null string reference, which stands for a source that
    // gives no level.
    Framework::commandLineLevel = Core::kwStringRef(c.commandLine[0] != '\0' ? c.commandLine : nullptr);
    Framework::noLevelRequested = c.noLevel;
    Framework::runModeRequested = c.runOption;
    build->_autoLoadLevel = Core::kwStringRef(c.buildLevel[0] != '\0' ? c.buildLevel : nullptr);
    build->_autoRun = c.buildRun;
    build->_debugMenuEnabled = true;
    settings->_autoLoadLevel = c.settingsAuto;
    settings->_levelFile = Core::kwStringRef(c.settingsFile[0] != '\0' ? c.settingsFile : nullptr);
    settings->_startInRunMode = c.settingsRun;
    settings->_drawDebugGui = !c.noLevel;  // the debug flag is computed in every case
    smokeList->removeAll();
    if (c.smoke) smokeList->append("boot");
    game->requests.clear();  // (the bring-up asked for the level "Global")
    LiveEditStateManager::getInstance()->_currentState = LES_Edit;
    ASSERT_EQ(Framework::postInitialize(), 0) << label;
    if (c.loaded != nullptr) {
      // The whole list is compared, so exactly one load may be asked for, not merely the right one
      // among several.
      EXPECT_EQ(game->requests, std::vector<std::string>{c.loaded}) << label;
    } else {
      EXPECT_TRUE(game->requests.empty()) << label;
    }
    EXPECT_EQ(LiveEditStateManager::getInstance()->getState(), c.run ? 1 : 0) << label;
    EXPECT_EQ(Framework::debugMenuEnabled, !c.noLevel) << label;
  }
  finish();
}

// The live-edit tool reaches the state manager through its exposed
// functions, by name, with no object (the singleton) or the manager itself.
TEST_F(SpineTest, TheLiveEditToolSwitchesTheStateByName) {
  ASSERT_EQ(startAndInitialize(), 0);
  LiveEditStateManager* manager = LiveEditStateManager::getInstance();
  using ExposedFunction = void (*)(Core::kwObject*, int, const Core::kwStringRef*);
  auto call = [&](const char* name, Core::kwObject* object) {
    Core::kwMetaFunction* function = LiveEditStateManager::getClassMetaSafe()->getMetaFunction(name);
    ASSERT_NE(function, nullptr) << name;
    // The exposed function is stored untyped, so the cast must match its real signature: object,
    // argument count, arguments. These calls pass no arguments.
    reinterpret_cast<ExposedFunction>(function->_functionPointer.words[0])(object, 0, nullptr);
  };
  call("mirabelSetRunState", nullptr);
  EXPECT_EQ(manager->getState(), 1);
  call("mirabelSetEditState", manager);
  EXPECT_EQ(manager->getState(), 0);
  // Accepted, and nothing happens.
  call("mirabelResetEntities", nullptr);
  call("mirabelGetLiveEditState", nullptr);
  EXPECT_EQ(manager->getState(), 0);
  finish();
}

// A tool-side communicator set in this program is a fault: every frame
// reports it while it is set.
TEST_F(SpineTest, AToolSideCommunicatorIsReportedEveryFrame) {
  struct Hook : DotNet::kwMirabelCommunicatorHook {
    void update() override {}
  } hook;
  ASSERT_EQ(startAndInitialize(), 0);
  Core::kwReportCapture capture;
  auto reported = [&] {
    int n = 0;
    // Adds 1 for each report that holds the text, since the comparison converts to 0 or 1.
    for (const auto& report : capture.reports()) n += report.text.find("kwMirabelCommunicator activated in a fin build!") != std::string::npos;
    return n;
  };
  Framework::update();
  EXPECT_EQ(reported(), 0);
  DotNet::gMirabelCommunicator = &hook;
  Framework::update();
  Framework::update();
  // Cleared while hook is still alive. The frame after it must add no report, so the count stays
  // at the 2 frames run with the hook set.
  DotNet::gMirabelCommunicator = nullptr;
  Framework::update();
  EXPECT_EQ(reported(), 2);
  finish();
}

TEST_F(SpineTest, FrameStepIsCappedAtTwoTenths) {
  ASSERT_EQ(startAndInitialize(), 0);
  ASSERT_NE(Framework::frameTime, nullptr);
  EXPECT_FLOAT_EQ(Framework::frameTime->_maximumStep, 0.2f);
  EXPECT_TRUE(Framework::frameTime->_active);
  EXPECT_FLOAT_EQ(Framework::frameTime->_scale, 1.0f);
  // A frame without any advance sets the starting point, so the next delta is exactly the 0.05 s
  // that follow.
  Framework::update();
  ticks.advance(0.05);
  Framework::update();
  EXPECT_NEAR(Framework::frameTime->_secondsDelta, 0.05f, 1e-4f);
  ticks.advance(3.0);  // a long stall
  Framework::update();
  EXPECT_FLOAT_EQ(Framework::frameTime->_secondsDelta, 0.2f);
  finish();
}

// Start-up ran at the timer's origin and the frame loop started a while
// later: the first frame lasts one frame from the loop's start, not the
// time since start-up.
TEST_F(SpineTest, FirstFrameStepRunsFromTheFrameLoopsStart) {
  ASSERT_EQ(startAndInitialize(), 0);
  ASSERT_NE(Framework::frameTime, nullptr);
  // Without the restart in startFrameClock() the first step would be 0.1 + 0.0333 = 0.1333 s. That
  // is below the 0.2 s cap, so the cap could not hide the error.
  ticks.advance(0.1);  // the start timer
  Framework::startFrameClock();
  ticks.advance(1.0 / 30.0);
  Framework::update();
  EXPECT_NEAR(Framework::frameTime->_secondsDelta, 1.0f / 30.0f, 1e-5f);
  ticks.advance(1.0 / 30.0);
  Framework::update();
  EXPECT_NEAR(Framework::frameTime->_secondsDelta, 1.0f / 30.0f, 1e-5f);
  finish();
}

TEST_F(SpineTest, EscapeEndsTheProgramAfterThatFramesRender) {
  ASSERT_EQ(startAndInitialize(), 0);
  EXPECT_EQ(Framework::update(), 1);
  take();
  Input::press(Input::kKeyboardEscape);
  // The return value turns 0 in the very frame that sees the key, but the steps below show that
  // this frame still runs through to its end.
  EXPECT_EQ(Framework::update(), 0);
  const std::vector<std::string> frame = take();
  EXPECT_TRUE(took(frame, "KilnworksSystems::render"));
  EXPECT_TRUE(took(frame, "Statistics::update"));
  finish();
}

TEST_F(SpineTest, TerminationSignalEndsTheProgramThroughTheNextFrame) {
  ASSERT_EQ(startAndInitialize(), 0);
  EXPECT_EQ(Framework::update(), 1);
  EXPECT_EQ(Framework::getQuitSignal(), 0);
  // raise() returns only after the handler has run, so the signal is already noted when the next
  // update() begins. The handler has to be installed by the bring-up, as SIGTERM would otherwise
  // end the test process.
  raise(SIGTERM);
  EXPECT_EQ(Framework::update(), 0);
  EXPECT_EQ(Framework::getQuitSignal(), SIGTERM) << "the first signal is the one the run says it ended by";
  // A run ended by a signal still shuts down with 0; only a failed start gives another code.
  EXPECT_EQ(Framework::shutdown(), 0);
}

// A sound system that is never ready.
struct SilentSound : FrameworkEngineServices {
  bool initializeSound() override { return false; }
};

TEST_F(SpineTest, ATerminationSignalEndsARunStillWaitingForSound) {
  start();
  SilentSound sound;
  setEngineServices(&sound);
  Framework::initialize();
  EXPECT_EQ(Framework::update(), 1);  // waiting
  raise(SIGTERM);
  // Post-initialisation is still undone here, so the waiting path has to look at the quit signal
  // too, not only the full frame.
  EXPECT_EQ(Framework::update(), 0);
  setEngineServices(&FrameworkEngineServices::shared());
  EXPECT_EQ(Framework::shutdown(), 0);
}

TEST_F(SpineTest, QuitRequestedWhileSuspendedEndsOnTheNextTick) {
  ASSERT_EQ(startAndInitialize(), 0);
  take();
  // The flag is static and outlives this test's objects, so it is put back before finish().
  KilnworksSystems::_isSuspended = true;
  EXPECT_EQ(Framework::update(), 1);
  EXPECT_TRUE(take().empty());  // an inactive frame does no work
  KilnworksSystems::getInstance()->requestQuit();
  // Unlike Escape, which lets its frame finish, a quit while suspended ends at once without a
  // single step.
  EXPECT_EQ(Framework::update(), 0);
  EXPECT_TRUE(take().empty());
  KilnworksSystems::_isSuspended = false;
  finish();
}

// Chooses the debug menu entry at the path in the coming frame, as the
// accept button released on it does (its columns open, the focus on it).
void choose(Gui::kwGuiContext* gui, const char* path) {
  Gui::kwGuiMenuOptionWidget* entry = gui->menu(path);
  ASSERT_NE(entry, nullptr);
  // Walks up to the root and opens each menu on the way. Ancestors of other widget classes fail
  // the cast and are passed over.
  for (Gui::kwGuiWidget* w = entry->_parent; w != nullptr; w = w->_parent) {
    if (auto* menu = dynamic_cast<Gui::kwGuiMenuWidget*>(w)) menu->_open = true;
  }
  gui->_focusWidget = entry;
  // The bit is added to the input state, so other buttons already set stay as they are. It takes
  // effect in the next Framework::update().
  gui->_input->_currentPressState |= Gui::guiButtonBit(Gui::kGuiAccept);
}

TEST_F(SpineTest, CloseDebugMenuHidesTheGuiFromTheNextFrame) {
  ASSERT_EQ(startAndInitialize(), 0);
  Gui::kwGuiContext* gui = Gui::kwGuiContext::getInstance();
  EXPECT_EQ(Framework::update(), 1);
  EXPECT_EQ(gui->_guiDisplayMode, Gui::kGuiFull);
  EXPECT_EQ(std::string(gui->_modelClass.c_str()), "debugUI");
  EXPECT_EQ(Framework::update(), 1);  // the entries asked for after the first frame's update are in the tree
  choose(gui, "Pyrewell/Quit/Close Debug Menu");
  EXPECT_EQ(Framework::update(), 1);
  // The flag changes in the frame that handles the entry; the display mode follows in the next
  // one, which is why one more update() comes before it is checked.
  EXPECT_FALSE(Framework::debugMenuEnabled);
  take();
  EXPECT_EQ(Framework::update(), 1);
  EXPECT_EQ(gui->_guiDisplayMode, Gui::kGuiNothing);
  const std::vector<std::string> steps = take();
  EXPECT_FALSE(took(steps, "DebugMenu::update"));
  EXPECT_FALSE(took(steps, "DebugMemoryReport::update"));
  // "Close Application" ends the program through the same path (the GUI
  // shown again to choose it).
  Framework::debugMenuEnabled = true;
  EXPECT_EQ(Framework::update(), 1);
  // Written with backslashes where the first path used slashes: without a separator argument,
  // menu() splits at both.
  choose(gui, "Pyrewell\\Quit\\Close Application");
  EXPECT_EQ(Framework::update(), 0);
  finish();
}

// A menu path names one widget whatever separators it is written with; the
// typed calls find nothing of their class where another class stands.
TEST_F(SpineTest, MenuPathsNameOneWidgetWhateverTheirSeparators) {
  ASSERT_EQ(startAndInitialize(), 0);
  Gui::kwGuiContext* gui = Gui::kwGuiContext::getInstance();
  struct Case {
    const char* path;
    const char* separators;
    const char* slashed;  // the path written with "/" between its parts
    bool same;            // whether both name one widget
  };
  // The separators are a set of single characters, so ".|" splits Test.Keys|Two into Test, Keys
  // and Two, the same widget as the slashed path. Where the set lacks the character used, or is
  // null or empty, the whole path is one name and the slashed form leads to a different widget.
  const Case cases[] = {
      {"Test/Keys\\Mixed\\Parts", "\\/", "Test/Keys/Mixed/Parts", true},
      {"Test.Keys.Dotted", ".", "Test/Keys/Dotted", true},
      {"Test.Keys|Two", ".|", "Test/Keys/Two", true},
      {"Test\\Keys\\Slash only", "/", "Test/Keys/Slash only", false},
      {"Test\\Keys\\None", nullptr, "Test/Keys/None", false},
      {"Test\\Keys\\Empty", "", "Test/Keys/Empty", false},
      {"Test:Keys;Long", "!#$%&()*+,-.<=>?@[]:;", "Test/Keys/Long", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    Gui::kwGuiMenuOptionWidget* option = gui->menu(test.path, test.separators);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(gui->menu(test.path, test.separators), option) << "asked for again";
    EXPECT_EQ(gui->menu(test.slashed, "/") == option, test.same);
    // The option made above already stands at this path, so asking for a checkbox or radio entry
    // there gives null instead of replacing it.
    EXPECT_EQ(gui->menuCheckbox(test.path, false, test.separators), nullptr);
    EXPECT_EQ(gui->menuRadio(test.path, true, test.separators), nullptr);
  }
  finish();
}

TEST_F(SpineTest, PrintScreenHidesTheGuiAndShootsAfterTheRender) {
  ASSERT_EQ(startAndInitialize(), 0);
  Framework::update();
  take();
  Input::press("Print Screen");
  Framework::update();
  const std::vector<std::string> frame = take();
  EXPECT_EQ(Gui::kwGuiContext::getInstance()->_guiDisplayMode, Gui::kGuiNothing);
  ASSERT_TRUE(took(frame, "Renderer::takeScreenshot"));
  // If the render step were missing, at() would give the frame's size and this check would fail as
  // well.
  EXPECT_LT(at(frame, "KilnworksSystems::render"), at(frame, "Renderer::takeScreenshot"));
  EXPECT_FALSE(Framework::screenshotRequested);
  EXPECT_EQ(Renderer::getInstance()->_screenshotCount, 1);
  Input::releaseAll();
  Framework::update();
  EXPECT_EQ(Gui::kwGuiContext::getInstance()->_guiDisplayMode, Gui::kGuiFull);
  // The count is still 1 after a second frame, so one key press takes one picture.
  EXPECT_EQ(Renderer::getInstance()->_screenshotCount, 1);
  finish();
}

TEST_F(SpineTest, OneProcessorNeverDrawsOnAThread) {
  ASSERT_EQ(startAndInitialize(), 0);
  Render::kwRenderContext* context = Render::kwRenderContext::getInstance();
  // The fixture's single processor overrules the request. With 8 processors the same call is
  // obeyed, and a request for false is obeyed too.
  Framework::setMultithreadedRendering(true);
  EXPECT_FALSE(context->_multithreaded);
  PlatformShell::DeviceFacts::setProcessorCountOverride(8);
  Framework::setMultithreadedRendering(true);
  EXPECT_TRUE(context->_multithreaded);
  Framework::setMultithreadedRendering(false);
  EXPECT_FALSE(context->_multithreaded);
  finish();
}

TEST_F(SpineTest, OptionsComeFromTheArguments) {
  // Made before start-up, so that reports raised while the arguments are read are captured as
  // well.
  Core::kwReportCapture capture;
  ASSERT_EQ(startAndInitialize({"-l", "levels:/a/a.kwz", "-r", "-nl", "-d", "KW_CORE_DEVICE_IPAD2"}), 0);
  EXPECT_STREQ(Framework::commandLineLevel.c_str(), "levels:/a/a.kwz");
  EXPECT_TRUE(Framework::runModeRequested);
  EXPECT_TRUE(Framework::noLevelRequested);
  EXPECT_EQ(DeviceSystem::getDeviceKind(), 15);
  // The level is stored from -l but not loaded, as -nl wins over it.
  EXPECT_FALSE(loaded("levels:/a/a.kwz"));  // -nl
  for (const auto& report : capture.reports()) EXPECT_EQ(report.text.find("Pyrewell:"), std::string::npos) << report.text;
  finish();
}

TEST_F(SpineTest, OverlongArgumentIsRefusedNotCut) {
  // 8 + 600 = 608 characters, above the limit of 511 that the report names.
  const std::string longValue = "levels:/" + std::string(600, 'x');
  Core::kwReportCapture capture;
  ASSERT_EQ(startAndInitialize({"-l", longValue.c_str(), "-r", "--bogus"}), 0);
  EXPECT_TRUE(Framework::commandLineLevel.isEmpty());
  EXPECT_TRUE(Framework::runModeRequested);  // the other options still count
  // Looks for a piece of the value, so a shortened form of the path would be caught too.
  for (const std::string& request : game->requests) EXPECT_EQ(request.find("xxx"), std::string::npos);
  bool refused = false;
  bool unknown = false;
  for (const auto& report : capture.reports()) {
    refused = refused || report.text.find("longer than 511") != std::string::npos;
    unknown = unknown || report.text.find("--bogus") != std::string::npos;
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(unknown);
  finish();
}

TEST_F(SpineTest, MissingBuildDataIsReportedAndEndsWithAFailureCode) {
  Core::kwReportCapture capture;
  // Only the build file is left out; the global level is written, so the failure can come from the
  // build data alone.
  start({}, false);
  EXPECT_EQ(Framework::initialize(), 1);
  EXPECT_TRUE(Framework::startupFailed);
  bool named = false;
  for (const auto& report : capture.reports()) named = named || report.text.find("system:/build.kwz") != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_EQ(Framework::update(), 0);
  // shutdown() is called directly instead of through finish(), because its return value is the
  // program's exit code under test.
  EXPECT_NE(Framework::shutdown(), 0);
}

TEST_F(SpineTest, MissingGlobalLevelIsReportedAndEndsWithAFailureCode) {
  Core::kwReportCapture capture;
  // The reverse of the test above: the build data is there, so initialize() gets past it and fails
  // on the level.
  start({}, true, false);
  EXPECT_EQ(Framework::initialize(), 1);
  bool named = false;
  for (const auto& report : capture.reports()) {
    named = named || report.text.find("levels-shared:/pyrewell_global/pyrewell_global.kwz") != std::string::npos;
  }
  EXPECT_TRUE(named);
  EXPECT_EQ(Framework::update(), 0);
  EXPECT_NE(Framework::shutdown(), 0);
}

}  // namespace
