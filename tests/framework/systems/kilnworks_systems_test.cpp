/*
 * Drives KilnworksSystems through mounting, bring-up, frames, smoke tests and shutdown, and checks
 * both its state and the order in which it calls the engine. The SystemsTest fixture puts
 * RecordingServices in the engine's place, so a test compares the recorded calls with an expected
 * list. Data comes from object files written under "ram:/data/" and read back through mounts such
 * as "levels:", which exist only after setFileRoots. Failures are looked for in a kwReportCapture,
 * declared just before the step it is to observe. In the return values tested here, 0 is success
 * and 1 is failure or, for finishInitialization, not yet done.
 */
#include <gtest/gtest.h>
#include <algorithm>

#include <string>
#include <vector>

#include "core/io/storage_device.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/utils/net/socket_storage_device.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/render_layer.h"
#include "tests/framework/systems/systems_fixture.h"
#include "tests/support/report_capture.h"

using namespace Core;

// The type names in the object texts below refer to these two classes. The field list must be the
// one given to KW_CLASS in the fixture header.
KW_REGISTER_CLASS(TestBuildInfo, KW_FIELDS_TestBuildInfo)
KW_REGISTER_CLASS(TestSmokeTest, KW_NO_FIELDS)

namespace {

// Looks for a part of the text, so a test need not know what else a report says around it.
bool anyReportContains(const kwReportCapture& capture, const std::string& text) {
  for (const auto& report : capture.reports()) {
    if (report.text.find(text) != std::string::npos) return true;
  }
  return false;
}

int logLinesContaining(const kwReportCapture& capture, const std::string& text) {
  int n = 0;
  // The comparison gives 0 or 1, so a line counts once however often it holds the text.
  for (const std::string& line : capture.logLines()) n += line.find(text) != std::string::npos;
  return n;
}

// Takes the bare mount name and adds the colon that findDevice is given. A missing device gives
// "(none)", which fails a comparison readably where a null pointer could not be made into a
// string.
std::string nativePathOf(kwFileContext* files, const std::string& mount) {
  kwStorageDevice* device = files->findDevice((mount + ":").c_str(), true);
  return device != nullptr ? device->getNativePath() : "(none)";
}

// openInfoDirectories looks for the object by its name "info"; with the switch on, it mounts the
// game archive.
const char kBuildInfo[] =
    "<object refname=\"info\" type=\"TestBuildInfo\" root=\"true\"><var name=\"_gameArchive\" value=\"true\"/>"
    "</object>\n";

TEST_F(SystemsTest, TheFiftyDataFoldersMountUnderTheLocalRoot) {
  ASSERT_EQ(systems->setFileRoots(), 0);
  ASSERT_EQ(kFileRootCount, 50);
  for (int i = 0; i < kFileRootCount; ++i) {
    const FileRoot& root = getFileRoot(i);
    // Names the mount in a failure message, since the loop checks 50 of them with the same line.
    SCOPED_TRACE(root.mountName);
    EXPECT_EQ(nativePathOf(files, root.mountName), std::string("ram:/data/") + root.folder + "/");
  }
  EXPECT_STREQ(getFileRoot(0).mountName, "animations");
  // Folder and mount name are separate columns: this folder, below "levels", gets a mount of its
  // own, "levels-shared".
  EXPECT_STREQ(getFileRoot(15).folder, "levels/pyrewell-shared");
  EXPECT_STREQ(getFileRoot(15).mountName, "levels-shared");
  EXPECT_STREQ(getFileRoot(49).mountName, "ui-shared");

  // A file under a mount loads through it.
  addObjectFile("ram:/data/levels/pyrewell-shared/pyrewell_global/pyrewell_global.kwz",
                "<object refname=\"global\" type=\"TestSmokeTest\" root=\"true\"/>\n");
  kwObjectDirectory* directory =
      loadObjectDirectory("levels-shared:/pyrewell_global/pyrewell_global.kwz", nullptr, true);
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(directory->getObjectCount(), 1);
  unloadObjectDirectory("levels-shared:/pyrewell_global/pyrewell_global.kwz");
}

TEST_F(SystemsTest, MountPathsOverTwoHundredFiftyFiveCharactersFailWithAReport) {
  // The root alone has 5 + 260 + 1 = 266 characters, so the limit is passed whatever folder is
  // added to it.
  const std::string longRoot = "ram:/" + std::string(260, 'd') + "/";
  KilnworksSystems::setLocalDataRoot(longRoot.c_str());
  kwReportCapture capture;
  EXPECT_EQ(systems->setFileRoots(), 1);
  // One error for each mount: a path that fails does not stop the loop over the others, though the
  // result is a single 1.
  EXPECT_EQ(capture.count(kError), kFileRootCount);
  EXPECT_TRUE(anyReportContains(capture, "longer than 255 characters"));
  // A path that is too long is not cut short and mounted; the device is simply absent.
  EXPECT_EQ(files->findDevice("levels:", true), nullptr);
}

TEST_F(SystemsTest, TheDevelopmentHostServesDataOnlyWhenEnabledAndOverLoopback) {
  ASSERT_EQ(systems->setFileRoots(), 0);
  Utils::kwSocketStorageDevice* host = Utils::kwSocketStorageDevice::instantiateFromPool(nullptr);
  ASSERT_NE(host, nullptr);
  {
    kwReportCapture capture;
    // The bind address is still untouched here, so the refusal comes from the switch alone. The
    // next block turns the switch on and leaves only the address as a reason.
    EXPECT_EQ(systems->setSocketStorageDevice(host), 1);
    EXPECT_TRUE(anyReportContains(capture, "host data is not enabled"));
  }
  KilnworksSystems::setHostDataEnabled(true);
  // This address means all network interfaces, not just the machine itself.
  host->setBindAddress("0.0.0.0");
  {
    kwReportCapture capture;
    EXPECT_EQ(systems->setSocketStorageDevice(host), 1);
    EXPECT_TRUE(anyReportContains(capture, "not on loopback"));
  }
  // Neither refusal may leave a trace: no device is kept and the mounts still lead to the local
  // root.
  EXPECT_EQ(systems->_socketStorageDevice, nullptr);
  EXPECT_EQ(nativePathOf(files, "levels"), "ram:/data/levels/");

  host->setBindAddress("127.0.0.1");
  ASSERT_EQ(systems->setSocketStorageDevice(host), 0);
  EXPECT_EQ(systems->_socketStorageDevice, host);
  // The exact host path is left open; it must name the folder and must differ from the local one.
  EXPECT_NE(nativePathOf(files, "levels").find("levels"), std::string::npos);
  EXPECT_NE(nativePathOf(files, "levels"), "ram:/data/levels/");
  // Gives up the test's own reference. From here on the device is reached only through systems,
  // and host is not used again.
  host->release();

  // The host is not connected: the next frame goes back to the local root
  // and says so once.
  kwReportCapture capture;
  // Two frames, so that the count of 1 below proves the message is not repeated once the device
  // has been dropped.
  systems->update(0.0f);
  systems->update(0.0f);
  EXPECT_EQ(systems->_socketStorageDevice, nullptr);
  EXPECT_EQ(nativePathOf(files, "levels"), "ram:/data/levels/");
  // The last entry of the mount table, checked along with "levels" to show that the way back does
  // not stop at the first mounts.
  EXPECT_EQ(nativePathOf(files, "ui-shared"), "ram:/data/ui/pyrewell-shared/");
  EXPECT_EQ(logLinesContaining(capture, "kwSocketStorageDevice is removed.  Loads will now come from local filesystem."),
            1);
}

TEST_F(SystemsTest, LoadsAndUnloadsAreTrackedPerFile) {
  ASSERT_EQ(systems->setFileRoots(), 0);
  addObjectFile("ram:/data/levels/a.kwz", "<object refname=\"a\" type=\"TestSmokeTest\" root=\"true\"/>\n");
  MemorySystem* memory = MemorySystem::findInstance();
  kwObjectDirectory* first = loadObjectDirectory("levels:/a.kwz", nullptr, true);
  ASSERT_NE(first, nullptr);
  // A second load of the same path gives back the same directory and only raises the count, so two
  // unloads are needed.
  EXPECT_EQ(loadObjectDirectory("levels:/a.kwz", nullptr, true), first);
  EXPECT_EQ(findObjectDirectory("levels:/a.kwz"), first);
  ASSERT_NE(memory->findFileRecord("levels:/a.kwz"), nullptr);
  EXPECT_EQ(memory->findFileRecord("levels:/a.kwz")->_loadCount, 2);
  unloadObjectDirectory("levels:/a.kwz");
  // One load is still open, so the directory must survive the first unload.
  EXPECT_EQ(findObjectDirectory("levels:/a.kwz"), first);
  EXPECT_EQ(memory->findFileRecord("levels:/a.kwz")->_loadCount, 1);
  unloadObjectDirectory("levels:/a.kwz");
  EXPECT_EQ(findObjectDirectory("levels:/a.kwz"), nullptr);
  // At a count of 0 the record itself goes, so findFileRecord gives null and not a record with 0.
  EXPECT_EQ(memory->findFileRecord("levels:/a.kwz"), nullptr);
  // Unloading what is not loaded does nothing.
  unloadObjectDirectory("levels:/a.kwz");

  // Reports raised while a file loads name it.
  kwReportCapture capture;
  EXPECT_EQ(loadObjectDirectory("levels:/missing.kwz", nullptr, true), nullptr);
  ASSERT_FALSE(capture.reports().empty());
  // The load adds the file's name to reports raised beneath it, so an error deep in the reader can
  // still be traced to its file.
  EXPECT_TRUE(anyReportContains(capture, "Loading file 'levels:/missing.kwz'."));
}

TEST_F(SystemsTest, AcquisitionNestsAndOnlyTheOutermostPairTakesTheContext) {
  acquireRenderContext();
  acquireRenderContext();
  releaseRenderContext();
  // Two acquisitions and one release so far, but the services have seen a single "acquire": the
  // inner pair only moves the count from 1 to 2 and back.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"acquire"}));
  EXPECT_TRUE(KilnworksSystems::_didAcquireDevice);
  EXPECT_EQ(KilnworksSystems::_graphicsDeviceAcquireCount, 1);
  releaseRenderContext();
  EXPECT_EQ(services.calls, (std::vector<std::string>{"acquire", "release"}));
  EXPECT_FALSE(KilnworksSystems::_didAcquireDevice);

  // An unmatched release is refused and leaves the next acquisition whole.
  {
    kwReportCapture capture;
    releaseRenderContext();
    EXPECT_EQ(capture.count(kError), 1);
  }
  // The refused release must not take the count to -1, or the next acquisition would no longer
  // start from 0 and the pairing would be off by one.
  EXPECT_EQ(KilnworksSystems::_graphicsDeviceAcquireCount, 0);
  systems->finishGraphics();
  // The list still begins with the pair from above. The refused release added nothing, and
  // finishGraphics took and gave back the context by itself.
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"acquire", "release", "acquire", "finishGraphics", "release"}));
}

TEST_F(SystemsTest, EngineTimeWrapsAtTheCoreTimePeriod) {
  struct Case {
    float start, dt, expected;
  };
  // With a resolution of 1 the period is 16384: 16383.5 + 1 is 16384.5 and wraps to 0.5, and a sum
  // of exactly 16384 gives 0. A step of 0 leaves the time alone.
  const Case cases[] = {{0.0f, 0.25f, 0.25f}, {16383.5f, 1.0f, 0.5f}, {16383.0f, 1.0f, 0.0f}, {100.0f, 0.0f, 100.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    systems->_time = c.start;
    systems->update(c.dt);
    EXPECT_NEAR(systems->_time, c.expected, 1e-3);
  }
  // Half the resolution halves the period to 8192, so 8191.75 + 0.5 = 8192.25 wraps to 0.25. The
  // setting is global and is put back at the end.
  kwTimeArithmetic::setTimerResolution(0.5f);
  systems->_time = 8191.75f;
  systems->update(0.5f);
  EXPECT_NEAR(systems->_time, 0.25f, 1e-3);
  kwTimeArithmetic::setTimerResolution(1.0f);
}

TEST_F(SystemsTest, AZeroStreamBudgetStreamsNothing) {
  ASSERT_EQ(systems->setFileRoots(), 0);
  addObjectFile("ram:/data/levels/b.kwz", "<object refname=\"b\" type=\"TestSmokeTest\" root=\"true\"/>\n");
  kwObjectStreamManager* manager = kwObjectStreamManager::getInstance();
  // With false as the last argument the load is left to the stream manager, whose pending count is
  // noted before any frame has run.
  loadObjectDirectory("levels:/b.kwz", nullptr, false);
  const int pending = manager->getPendingCount();
  services.streamBudget = 0.0f;
  for (int i = 0; i < 3; ++i) systems->update(0.033f);
  EXPECT_EQ(manager->getPendingCount(), pending);
  services.streamBudget = 1.0f;
  // Stops as soon as nothing is pending, and after three frames at the latest, so a stalled stream
  // fails the check below and does not hang the test.
  for (int i = 0; i < 3 && manager->getPendingCount() > 0; ++i) systems->update(0.033f);
  EXPECT_EQ(manager->getPendingCount(), 0);
  unloadObjectDirectory("levels:/b.kwz");
}

TEST_F(SystemsTest, TheFrameUpdateRunsItsStepsInOrder) {
  systems->update(0.016f);
  EXPECT_EQ(services.calls, (std::vector<std::string>{"updateInput", "updateScripts", "updateSound", "updateConsole"}));
  EXPECT_EQ(services.statuses,
            (std::vector<std::string>{"Pyrewell/Status/Host FS: Disconnected", "Pyrewell/Status/Mirabel: Disconnected"}));
  // Cleared so that the list below holds the calls of render alone.
  services.calls.clear();
  systems->render(0.016f);
  EXPECT_EQ(services.calls, (std::vector<std::string>{"renderSmokeTests", "renderFrame"}));
  // The statistic has a handle other than 0 after the first render, and a search by its path must
  // lead to the same handle.
  EXPECT_NE(systems->_renderUpdateStat, 0);
  EXPECT_EQ(kwStatisticContext::getInstance()->findHandle("Pyrewell/KilnworksSystems/RenderUpdate"),
            systems->_renderUpdateStat);
}

TEST_F(SystemsTest, BringUpLoadsTheGlobalLevelAndFailsWithAReportWithoutIt) {
  ASSERT_EQ(systems->setFileRoots(), 0);
  {
    kwReportCapture capture;
    EXPECT_EQ(systems->initialize(), 1);
    EXPECT_TRUE(anyReportContains(capture, "levels-shared:/pyrewell_global/pyrewell_global.kwz"));
    // The missing level ends bring-up before the renderer is started.
    EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), "renderer"), 0);
  }
  services.calls.clear();
  addObjectFile("ram:/data/levels/pyrewell-shared/pyrewell_global/pyrewell_global.kwz",
                "<object refname=\"global\" type=\"TestSmokeTest\" root=\"true\"/>\n");
  // The same object is initialized a second time: a failed bring-up can be repeated once the file
  // is there.
  ASSERT_EQ(systems->initialize(), 0);
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"scripts",
                                      "loadLevel Global levels-shared:/pyrewell_global/pyrewell_global.kwz",
                                      "renderer", "openInput"}));
  // The recording loadLevel loads nothing, so the directory found here was loaded by initialize
  // itself.
  EXPECT_NE(findObjectDirectory("levels-shared:/pyrewell_global/pyrewell_global.kwz"), nullptr);
  systems->shutdown();
  EXPECT_EQ(findObjectDirectory("levels-shared:/pyrewell_global/pyrewell_global.kwz"), nullptr);
}

// The render context and the input context are reached through the
// installed render layer; without one, bring-up runs with neither.
struct RecordingRenderLayer : RenderLayer {
  bool setupRenderContext(const RenderWindowSettings& given) override {
    settings = given;
    calls.push_back("setup");
    return true;
  }
  // Answers with no context and no devices, and notes in the call's text whether a pool was
  // passed, so the list comparison checks that too.
  Display::kwInputContext* createInputContext(Core::kwMemoryPool* pool, bool* hasDevices) override {
    calls.push_back(pool != nullptr ? "createInput" : "createInput without a pool");
    *hasDevices = false;
    return nullptr;
  }
  void updateInputContext(Display::kwInputContext*) override { calls.push_back("updateInput"); }
  void setUserTime(float given) override {
    calls.push_back("userTime");
    time = given;
  }
  std::vector<std::string> calls;
  RenderWindowSettings settings;
  // Starts at a value that the tested frame never passes, so a call that did not happen shows up.
  float time = -1.0f;
};

TEST_F(SystemsTest, BringUpFrameAndRenderReachTheRenderContextThroughTheRenderLayer) {
  ASSERT_EQ(systems->setFileRoots(), 0);
  addObjectFile("ram:/data/levels/pyrewell-shared/pyrewell_global/pyrewell_global.kwz",
                "<object refname=\"global\" type=\"TestSmokeTest\" root=\"true\"/>\n");
  RecordingRenderLayer layer;
  // Must be in place before initialize, which sets up the render context and asks for the input
  // context.
  setRenderLayer(&layer);
  EXPECT_EQ(&getRenderLayer(), &layer);
  ASSERT_EQ(systems->initialize(), 0);
  systems->update(0.5f);
  systems->render(0.016f);
  systems->shutdown();
  // The layer is a local, so it is taken out before it goes out of scope; null brings back the
  // empty layer.
  setRenderLayer(nullptr);
  // The frame still calls updateInputContext although createInputContext gave back null, so a
  // layer has to cope with having no context.
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"setup", "createInput", "updateInput", "userTime"}));
  EXPECT_STREQ(layer.settings.name, "Pyrewell");
  EXPECT_NE(layer.settings.pool, nullptr);
  EXPECT_EQ(layer.time, 0.5f);
  // The renderer's engine step still runs once the context is set up.
  EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), "renderer"), 1);
  // The empty layer is back: no context, no input, no touch block.
  EXPECT_NE(&getRenderLayer(), &layer);
  EXPECT_FALSE(getRenderLayer().hasRenderContext());
  // Starts as true so that the check below proves the empty layer wrote false.
  bool hasDevices = true;
  EXPECT_EQ(getRenderLayer().createInputContext(nullptr, &hasDevices), nullptr);
  EXPECT_FALSE(hasDevices);
  EXPECT_EQ(getRenderLayer().touchHardwareSignals(nullptr), nullptr);
  EXPECT_EQ(systems->_inputContext, nullptr);
}

TEST_F(SystemsTest, PostInitialisationWaitsForSoundThenRunsOnce) {
  // Sound answers false twice and true on the third call, which gives the results 1, 1, 0.
  services.soundReadyAfter = 2;
  services.frameworkScripts = false;
  EXPECT_EQ(systems->finishInitialization(), 1);
  EXPECT_EQ(systems->finishInitialization(), 1);
  EXPECT_EQ(systems->finishInitialization(), 0);
  // Already finished: the result stays 0, and the call list below shows no fourth "sound" and no
  // second "ui".
  EXPECT_EQ(systems->finishInitialization(), 0);
  EXPECT_EQ(services.calls, (std::vector<std::string>{"sound", "sound", "sound", "ui", "lateSingletons"}));
  EXPECT_TRUE(systems->_finishedInitialization);
}

TEST_F(SystemsTest, InfoDirectoriesNeedTheBuildDataAndKeepTheProjectDataToShutdown) {
  ASSERT_EQ(systems->setFileRoots(), 0);
  {
    kwReportCapture capture;
    EXPECT_EQ(systems->openInfoDirectories(), 1);
    EXPECT_TRUE(anyReportContains(capture, "system:/build.kwz"));
  }
  addObjectFile("ram:/data/system/build.kwz", kBuildInfo);
  addObjectFile("ram:/data/project/ProjectData.kwz",
                "<object refname=\"project\" type=\"TestSmokeTest\" root=\"true\"/>\n");
  ASSERT_EQ(systems->openInfoDirectories(), 0);
  // Mounted because _gameArchive is true in kBuildInfo.
  EXPECT_EQ(services.mounted, (std::vector<std::string>{"archives:/Game.kwa"}));
  EXPECT_EQ(services.calls, (std::vector<std::string>{"deviceArchives"}));
  EXPECT_EQ(files->_archiveSearchPolicy, kwFileContext::kSearchArchivesFirst);
  EXPECT_NE(findObjectDirectory("project:/ProjectData.kwz"), nullptr);
  // What the data loader lists is unloaded at shut-down too.
  addObjectFile("ram:/data/levels/extra.kwz", "<object refname=\"extra\" type=\"TestSmokeTest\" root=\"true\"/>\n");
  ASSERT_NE(loadObjectDirectory("levels:/extra.kwz", nullptr, true), nullptr);
  kwStringRefList* extra = kwStringRefList::instantiateFromPool(nullptr);
  extra->append("levels:/extra.kwz");
  // The loader's static pointer now leads to a list owned by the test. It is set back to null
  // before the release, so it never points at a released list.
  KilnworksDataLoader::_files = extra;

  services.calls.clear();
  systems->shutdown();
  EXPECT_EQ(findObjectDirectory("levels:/extra.kwz"), nullptr);
  KilnworksDataLoader::_files = nullptr;
  extra->release();
  EXPECT_EQ(findObjectDirectory("project:/ProjectData.kwz"), nullptr);
  EXPECT_EQ(findObjectDirectory("system:/build.kwz"), nullptr);
  // Input closes first and scripts last. These calls are made although initialize never ran in
  // this test, so shutdown does not depend on it.
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"closeInput", "shutdownRenderer", "shutdownUI", "unloadArchetypes",
                                      "shutdownSound", "shutdownScripts"}));
}

TEST_F(SystemsTest, BuildDataWithoutInfoIsRefusedAndNoGameArchiveWithoutTheSwitch) {
  ASSERT_EQ(systems->setFileRoots(), 0);
  // The type is right and only the name differs, which shows that the object is looked up by name
  // and not by class.
  addObjectFile("ram:/data/system/build.kwz", "<object refname=\"other\" type=\"TestBuildInfo\" root=\"true\"/>\n");
  kwReportCapture capture;
  EXPECT_EQ(systems->openInfoDirectories(), 1);
  EXPECT_TRUE(anyReportContains(capture, "no object \"info\""));
  EXPECT_TRUE(services.mounted.empty());
  systems->shutdown();
}

// Three objects, of which the middle one has another class: isSmokeTest turns it down, so it must
// appear neither among the names nor in the queue.
const char kSmokeTests[] =
    "<object refname=\"boot\" type=\"TestSmokeTest\" root=\"true\"><var name=\"_name\" value=\"boot\"/></object>\n"
    "<object refname=\"notATest\" type=\"TestBuildInfo\" root=\"true\"/>\n"
    "<object refname=\"subLevels\" type=\"TestSmokeTest\" root=\"true\"><var name=\"_name\" value=\"subLevels\"/></object>\n";

TEST_F(SystemsTest, SmokeTestsAreFoundQueuedByNameAndEndTheProgramWhenDone) {
  ASSERT_EQ(systems->setFileRoots(), 0);
  addObjectFile("ram:/data/smoke/smoke.kwz", kSmokeTests);
  addObjectFile("ram:/data/smoke/pyrewell-shared/pyrewell_smoke.kwz",
                "<object refname=\"frameworkTest\" type=\"TestSmokeTest\" root=\"true\"><var name=\"_name\" value=\"frameworkTest\"/></object>\n");
  // An empty piece between two commas names nothing.
  systems->setSmokeTestList("SUBLEVELS,,boot,frameworkTest,subLevels");
  ASSERT_NE(systems->_smokeTestList, nullptr);
  EXPECT_EQ(systems->_smokeTestList->getCount(), 4);
  systems->initializeSmokeTests();
  ASSERT_NE(systems->_smokeTestNames, nullptr);
  ASSERT_EQ(systems->_smokeTestNames->getCount(), 3);
  EXPECT_STREQ((*systems->_smokeTestNames)[0].c_str(), "boot");
  // The shared file is read after the project's own, so its test is the last of the three names.
  EXPECT_STREQ((*systems->_smokeTestNames)[2].c_str(), "frameworkTest");
  // File order, once per matching entry of the list.
  EXPECT_EQ(services.queued, (std::vector<std::string>{"boot", "subLevels", "subLevels", "frameworkTest"}));
  // The directory stays loaded because the queued tests are objects inside it.
  EXPECT_NE(findObjectDirectory("smoke:/smoke.kwz"), nullptr);

  // Quitting waits for updateSmokeTests to answer false; while a test runs, frames go on as usual.
  services.smokeRunning = true;
  systems->update(0.016f);
  EXPECT_FALSE(systems->_requestQuit);
  services.smokeRunning = false;
  systems->update(0.016f);
  EXPECT_TRUE(systems->_requestQuit);

  // Shutdown hands the result of the smoke tests on as the exit code of the program.
  services.smokeResult = 3;
  systems->shutdown();
  EXPECT_EQ(KilnworksSystems::_exitCode, 3);
  EXPECT_EQ(findObjectDirectory("smoke:/smoke.kwz"), nullptr);
  EXPECT_EQ(findObjectDirectory("smoke-shared:/pyrewell_smoke.kwz"), nullptr);
}

TEST_F(SystemsTest, AnUnknownSmokeTestNameIsAnError) {
  ASSERT_EQ(systems->setFileRoots(), 0);
  addObjectFile("ram:/data/smoke/smoke.kwz", kSmokeTests);
  // "boot" is the beginning of "bootx", so this also shows that names are compared whole. The
  // unknown name does not keep the known one from being queued.
  systems->setSmokeTestList("boot,bootx");
  kwReportCapture capture;
  systems->initializeSmokeTests();
  EXPECT_TRUE(anyReportContains(capture, "no smoke test is named \"bootx\""));
  EXPECT_EQ(services.queued, (std::vector<std::string>{"boot"}));
  systems->shutdown();
}

TEST_F(SystemsTest, WithoutTheScriptsLibraryRequestedTestsRunAndOnlyUnknownNamesAreErrors) {
  services.frameworkScripts = false;  // no names collected, no menu
  ASSERT_EQ(systems->setFileRoots(), 0);
  addObjectFile("ram:/data/smoke/smoke.kwz", kSmokeTests);
  systems->setSmokeTestList("Boot,bootx");
  kwReportCapture capture;
  systems->initializeSmokeTests();
  // The list of names exists but is empty, so a requested name has to be checked against the tests
  // found in the files and not against this list.
  EXPECT_EQ(systems->_smokeTestNames->getCount(), 0);
  EXPECT_EQ(services.queued, (std::vector<std::string>{"boot"}));
  EXPECT_FALSE(anyReportContains(capture, "named \"Boot\""));
  EXPECT_TRUE(anyReportContains(capture, "no smoke test is named \"bootx\""));
  systems->shutdown();
}

TEST_F(SystemsTest, TheDebugMenuStartsASmokeTestWhenNoneIsRunning) {
  ASSERT_EQ(systems->setFileRoots(), 0);
  addObjectFile("ram:/data/smoke/smoke.kwz", kSmokeTests);
  systems->initializeSmokeTests();
  EXPECT_EQ(systems->_smokeTestList, nullptr);
  // Without a requested list the file is opened to collect names and then unloaded; a click in the
  // menu has to load it again.
  EXPECT_EQ(findObjectDirectory("smoke:/smoke.kwz"), nullptr);  // names only
  services.clickable = {"Pyrewell/Smoke Test/subLevels"};
  services.smokeRunning = true;
  // A single frame sees the click, makes the list with that one name and queues the test.
  systems->update(0.016f);
  ASSERT_NE(systems->_smokeTestList, nullptr);
  EXPECT_EQ(services.queued, (std::vector<std::string>{"subLevels"}));
  systems->shutdown();
}

}  // namespace
