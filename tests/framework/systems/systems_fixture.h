/*
 * Provides the ground on which the engine systems are tested without an engine: two small object
 * classes, a set of services that records calls and gives prepared answers, and a fixture that
 * starts the core around them. A test sets the answers it wants in services, writes its data with
 * addObjectFile, calls systems and then reads the recorded lists. Object files are written as
 * text, loaded and saved again in the binary form, so the systems read them through their normal
 * loading path. The services are installed before KilnworksSystems is created and taken out again
 * in TearDown.
 */
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/engine_services.h"
#include "framework/systems/kilnworks_systems.h"

// Test objects of the data files: build data with its game-archive switch,
// and smoke tests.
#define KW_FIELDS_TestBuildInfo(F) F(_gameArchive, kwBoolMetaField)

class TestBuildInfo : public Core::kwNamedObject {
  KW_CLASS(TestBuildInfo, Core::kwNamedObject, KW_FIELDS_TestBuildInfo)
  TestBuildInfo() = default;
  // Off unless the object text sets it, so build data without this variable asks for no game
  // archive.
  bool _gameArchive = false;
};

// Adds no fields; what counts is its class, by which isSmokeTest tells it from other objects.
class TestSmokeTest : public Core::kwNamedObject {
  KW_CLASS(TestSmokeTest, Core::kwNamedObject, KW_NO_FIELDS)
  TestSmokeTest() = default;
};

// Services that record what the engine systems ask of them.
struct RecordingServices : EngineServices {
  // One list for many kinds of call, so that comparing it checks their order as well. Plain
  // queries such as updateSmokeTests or getStreamBudget are not recorded and do not disturb it.
  std::vector<std::string> calls;
  // Paths, queued tests and menu lines have lists of their own, so a test can check them apart
  // from the order of calls.
  std::vector<std::string> mounted;
  std::vector<std::string> queued;
  std::vector<std::string> statuses;
  std::vector<std::string> clickable;  // options reported as clicked
  int soundReadyAfter = 0;             // initializeSound answers false this many times
  int levelResult = 0;
  bool frameworkScripts = true;
  bool smokeRunning = false;
  float streamBudget = 0.05f;
  int smokeResult = 0;

  void createScriptManager() override { calls.push_back("scripts"); }
  void updateScripts() override { calls.push_back("updateScripts"); }
  void shutdownScripts() override { calls.push_back("shutdownScripts"); }
  bool hasFrameworkScripts() override { return frameworkScripts; }
  // The entry has the name before the path, the reverse of the parameters: "loadLevel Global
  // levels-shared:/...".
  int loadLevel(const char* path, const char* name) override {
    calls.push_back(std::string("loadLevel ") + name + " " + path);
    return levelResult;
  }
  void initializeRenderer() override { calls.push_back("renderer"); }
  void openInputContext() override { calls.push_back("openInput"); }
  void updateInputContext() override { calls.push_back("updateInput"); }
  void closeInputContext() override { calls.push_back("closeInput"); }
  void acquireVisualContext() override { calls.push_back("acquire"); }
  void releaseVisualContext() override { calls.push_back("release"); }
  void finishGraphics() override { calls.push_back("finishGraphics"); }
  void renderFrame(float) override { calls.push_back("renderFrame"); }
  void shutdownRenderer() override { calls.push_back("shutdownRenderer"); }
  void initializeUI() override { calls.push_back("ui"); }
  void shutdownUI() override { calls.push_back("shutdownUI"); }
  bool initializeSound() override {
    calls.push_back("sound");
    // The old value is compared and then lowered: starting from 2, the calls see 2, 1 and 0 and
    // answer false, false, true. Later calls see negative values and stay true.
    return soundReadyAfter-- <= 0;
  }
  void updateSound(float) override { calls.push_back("updateSound"); }
  void shutdownSound() override { calls.push_back("shutdownSound"); }
  void createLateSingletons() override { calls.push_back("lateSingletons"); }
  void updateConsole(float) override { calls.push_back("updateConsole"); }
  void unloadArchetypeFiles() override { calls.push_back("unloadArchetypes"); }
  void mountDeviceArchives() override { calls.push_back("deviceArchives"); }
  void mountArchive(const char* path) override { mounted.push_back(path); }
  // Compares the exact class, so an object of a derived class would not count as a smoke test.
  bool isSmokeTest(Core::kwObject* object) override {
    return object->getMeta() == TestSmokeTest::getClassMetaBase();
  }
  void resetSmokeTests() override { calls.push_back("resetSmokeTests"); }
  // The cast is unchecked and holds only for objects that isSmokeTest has accepted.
  void queueSmokeTest(Core::kwObject* test) override {
    queued.push_back(static_cast<TestSmokeTest*>(test)->getName().c_str());
  }
  void renderSmokeTests() override { calls.push_back("renderSmokeTests"); }
  bool updateSmokeTests() override { return smokeRunning; }
  int getSmokeTestResult() override { return smokeResult; }
  void shutdownSmokeTests() override { calls.push_back("shutdownSmokeTests"); }
  // A listed path counts as clicked on each call, not just once, until the test takes it off the
  // list.
  bool debugMenuOption(const char* path) override {
    for (const std::string& c : clickable) {
      if (c == path) return true;
    }
    return false;
  }
  void debugMenuStatus(const char* path) override { statuses.push_back(path); }
  float getStreamBudget() override { return streamBudget; }
};

// The Core started as framework start-up starts it, the memory system and
// the engine systems made, the data folders mounted over "ram:/data/".
// Each case runs in a process of its own.
class SystemsTest : public ::testing::Test {
 protected:
  // Only the local root is set here; a test that needs the mounts calls setFileRoots itself, which
  // leaves it free to choose another root first.
  void SetUp() override {
    MemorySystem::computeBudgetsFor(0, nullptr);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    MemorySystem::getInstance();
    TestBuildInfo::getClassMetaSafe();
    TestSmokeTest::getClassMetaSafe();
    files = Core::kwFileContext::getInstance();
    setEngineServices(&services);
    systems = KilnworksSystems::getInstance();
    ASSERT_NE(systems, nullptr);
    KilnworksSystems::setLocalDataRoot("ram:/data/");
  }
  // Static settings changed by a test, such as the local root or the host data switch, are not put
  // back here; a new process for each case starts them afresh.
  void TearDown() override {
    setEngineServices(nullptr);
    Core::kwCoreShutdown();
  }

  // A memory file holding the text.
  void addFile(const std::string& path, const std::string& text) {
    // The file is given a pointer into the stored string, so the string must neither move nor
    // change from here on.
    texts.push_back(text);
    std::string& data = texts.back();
    // A failed ASSERT leaves only this helper, not the test that called it; the path in the
    // message tells which file it was.
    ASSERT_EQ(files->addMemoryFile(path.c_str(), data.data(), static_cast<uint32_t>(data.size()), true), 0) << path;
  }
  // An object file in the platform form, made from object-file text.
  void addObjectFile(const std::string& path, const std::string& objects) {
    // The number of stored texts makes the name unique: the first source is "ram:/source0.kwx",
    // the next "ram:/source1.kwx".
    const std::string source = "ram:/source" + std::to_string(texts.size()) + ".kwx";
    addFile(source, "<kwx>\n" + objects + "</kwx>\n");
    Core::kwObjectDirectory* directory =
        Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
    // A blocking load, because the saver needs the complete directory in the next step.
    ASSERT_EQ(directory->load(source.c_str(), Core::kBlocking, nullptr), 0);
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
    ASSERT_NE(saver, nullptr);
    // The path is one under "ram:/", so the file can be written before or after the mounts are
    // made.
    ASSERT_EQ(saver->write(directory, path.c_str(), nullptr), 0) << path;
    Core::kwObjectRelease(directory);
  }

  RecordingServices services;
  Core::kwFileContext* files = nullptr;
  KilnworksSystems* systems = nullptr;
  // A list keeps its elements in place as it grows. In a vector, growth would move the strings,
  // and the characters of short ones lie inside the string object itself.
  std::list<std::string> texts;
};
