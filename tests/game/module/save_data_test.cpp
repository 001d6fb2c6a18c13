/*
 * Drives SaveData through real files in the fixture's folder and judges it by what is on disk
 * afterwards and by what a fresh object loads. A write goes to a temporary file, then the save
 * becomes the backup and the temporary file becomes the save; initialize reads the save or falls
 * back on the backup. Tests that need a failure at a chosen step install a SaveFileLayer subclass
 * with SaveFileLayer::set and take it out before the local object dies. The counts of files read
 * and written are class-wide, so the exact numbers expected rely on a test starting from zero.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/runtime/text/report.h"
#include "game/module/save_data.h"
#include "game/module/small_components.h"
#include "tests/game/module/game_module_fixture.h"
#include "tests/support/report_capture.h"

// Save data on a folder of the test's own: the paths, the first run, the
// rotation, the backup recovery, damaged and foreign saves, and the
// rotation stopped after each of its steps.

namespace {

namespace fs = std::filesystem;

constexpr const char* kSave = "mem:/save/progress.kwx";

class SaveDataTest : public GameModuleTest {
 protected:
  void TearDown() override {
    // Goes first: a test that left early through an ASSERT may still have a layer from its own
    // stack frame installed, and that object is gone by now.
    SaveFileLayer::set(nullptr);
    for (SaveData* save : saves) {
      // deinitialize comes before the reference is dropped, and both before the base TearDown,
      // which shuts down the Core and deletes the folder the paths point into.
      save->deinitialize();
      Core::kwObjectRelease(save);
    }
    saves.clear();
    GameModuleTest::TearDown();
  }

  // The fixture owns the object: saves holds the reference until TearDown, so tests may call
  // deinitialize but must not release it.
  SaveData* make() {
    SaveData* save = SaveData::instantiateFromPool(nullptr);
    saves.push_back(save);
    return save;
  }
  // A save written holding one object named "progress" whose text is value.
  void writeProgress(SaveData* save, const char* value) {
    ShaderDependencyObject* object = ShaderDependencyObject::instantiateFromPool(nullptr);
    object->_path = Core::kwStringRef(value);
    save->addObject(object, "progress");
    Core::kwObjectRelease(object);
    save->writeSaveDataToKwx();
  }
  // What a fresh object loads from the save ("" for no save, "(none)" for a
  // save without the object).
  std::string loadProgress(const char* path = kSave) {
    // A fresh object for each call, so the text can come only from disk. Loading has side effects:
    // initialize may move a damaged save aside and put the backup in its place, so a second call
    // can find other files than the first.
    SaveData* save = make();
    if (!save->initialize(path)) return "";
    auto* object = dynamic_cast<ShaderDependencyObject*>(save->getObjectByName("progress"));
    std::string value = object != nullptr ? object->_path.c_str() : "(none)";
    save->deinitialize();
    return value;
  }
  // A missing or unreadable file gives an empty string, the same as an empty file, so tests that
  // care about the difference ask exists as well.
  std::string contents(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool exists(const std::string& relative) const { return fs::exists(host(relative)); }

  std::vector<SaveData*> saves;
};

TEST_F(SaveDataTest, AnotherMediaIsSavedUnderMem) {
  SaveData* save = make();
  // false here means that no save was loaded, not that the path was refused; the next line shows
  // it accepted, with "app:" turned into "mem:".
  EXPECT_FALSE(save->initialize("app:/save/progress.kwx"));
  EXPECT_EQ(save->getSavePath(), kSave);
  writeProgress(save, "one");
  EXPECT_TRUE(exists("save/progress.kwx"));
  EXPECT_EQ(loadProgress("save/progress.kwx"), "one");  // no media at all: "mem:" too
}

TEST_F(SaveDataTest, TheFirstRunMakesTheFolderAndAWriteMakesTheSaveWithoutABackup) {
  SaveData* save = make();
  EXPECT_FALSE(save->isInitialized());
  EXPECT_FALSE(save->initialize("mem:/first/run/progress.kwx"));
  EXPECT_TRUE(fs::is_directory(host("first/run")));
  EXPECT_TRUE(save->isInitialized());
  EXPECT_FALSE(save->doesSaveExist());
  EXPECT_EQ(save->getObjectByName("progress"), nullptr);
  EXPECT_EQ(SaveData::getFilesRead(), 0);
  writeProgress(save, "one");
  EXPECT_TRUE(exists("first/run/progress.kwx"));
  EXPECT_FALSE(exists("first/run/progress-backup.kwx"));
  EXPECT_FALSE(exists("first/run/progress-temp.kwx"));
  EXPECT_EQ(SaveData::getFilesWritten(), 1);
  EXPECT_EQ(loadProgress("mem:/first/run/progress.kwx"), "one");
  EXPECT_EQ(SaveData::getFilesRead(), 1);
}

TEST_F(SaveDataTest, EachWriteTurnsTheSaveIntoTheBackup) {
  SaveData* save = make();
  save->initialize(kSave);
  writeProgress(save, "one");
  writeProgress(save, "two");
  EXPECT_EQ(loadProgress(), "two");
  EXPECT_EQ(loadProgress("mem:/save/progress-backup.kwx"), "one");
  writeProgress(save, "three");
  EXPECT_EQ(loadProgress(), "three");
  EXPECT_EQ(loadProgress("mem:/save/progress-backup.kwx"), "two");
  // Without addObject in between, the next write holds nothing.
  save->writeSaveDataToKwx();
  // "(none)" and not "": the file exists and loads, but holds no such object.
  EXPECT_EQ(loadProgress(), "(none)");
  EXPECT_EQ(loadProgress("mem:/save/progress-backup.kwx"), "three");
}

TEST_F(SaveDataTest, ASaveThatDoesNotLoadIsKeptAsideAndItsBackupTakesItsPlace) {
  SaveData* save = make();
  save->initialize(kSave);
  writeProgress(save, "one");
  writeProgress(save, "two");
  const std::string backup = contents("save/progress-backup.kwx");
  const std::string good = contents("save/progress.kwx");
  struct Case {
    const char* what;
    void (*damage)(const std::string& path);
    const char* reported;
  };
  const Case cases[] = {
      {"missing", [](const std::string& p) { fs::remove(p); }, "is missing"},
      {"truncated", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) / 2); }, "does not load"},
      {"foreign", [](const std::string& p) { std::ofstream(p, std::ios::trunc) << "\x89PNG not a save"; }, "does not load"},
      {"empty", [](const std::string& p) { std::ofstream(p, std::ios::trunc); }, "does not load"},
      // Valid KWX whose object is of a class this program does not know:
      // the loader drops it, so the file is not the save it claims to be.
      {"unknown class",
       [](const std::string& p) {
         std::ifstream in(p, std::ios::binary);
         std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         in.close();
         const size_t at = text.find("ShaderDependencyObject");
         ASSERT_NE(at, std::string::npos);
         // Both names are 22 characters long, so the replacement leaves the file's length and all
         // later offsets as they were, and the class name is the one thing wrong.
         text.replace(at, 22, "NoSuchClassAtAllHereXX");
         std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
       },
       "could not be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Save "two" damaged, backup "one".
    std::ofstream(host("save/progress.kwx"), std::ios::binary | std::ios::trunc) << good;
    std::ofstream(host("save/progress-backup.kwx"), std::ios::binary | std::ios::trunc) << backup;
    c.damage(host("save/progress.kwx"));
    // Taken before the load, which renames the file. Of the five cases only "missing" gives false,
    // and then no damaged file may appear.
    const bool wasThere = exists("save/progress.kwx");
    const std::string damaged = contents("save/progress.kwx");
    Core::kwReportCapture capture;
    EXPECT_EQ(loadProgress(), "one");
    bool reported = false;
    for (const auto& report : capture.reports()) reported |= report.text.find(c.reported) != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_FALSE(exists("save/progress-backup.kwx"));  // it became the save
    EXPECT_EQ(contents("save/progress.kwx"), backup);
    // What did not load keeps its bytes under a name of its own.
    EXPECT_EQ(exists("save/progress-damaged-1.kwx"), wasThere);
    if (wasThere) {
      EXPECT_EQ(contents("save/progress-damaged-1.kwx"), damaged);
    }
    // Frees the name so that the next case finds -1 unused again. For "missing" there is nothing
    // to remove, which fs::remove tells by its result and not as an error.
    fs::remove(host("save/progress-damaged-1.kwx"));
  }
  // Neither save nor backup loads: both stay, the save aside under the
  // next free name, and nothing is loaded.
  fs::resize_file(host("save/progress.kwx"), 10);
  std::ofstream(host("save/progress-backup.kwx"), std::ios::trunc) << "not a save either";
  // Takes the name -1, so the cut save has to go to -2 and this file must keep its text.
  std::ofstream(host("save/progress-damaged-1.kwx")) << "an earlier one";
  const std::string cut = contents("save/progress.kwx");
  EXPECT_EQ(loadProgress(), "");
  EXPECT_FALSE(exists("save/progress.kwx"));
  EXPECT_EQ(contents("save/progress-damaged-1.kwx"), "an earlier one");
  EXPECT_EQ(contents("save/progress-damaged-2.kwx"), cut);
  EXPECT_EQ(contents("save/progress-backup.kwx"), "not a save either");
}

TEST_F(SaveDataTest, AnUnreadableSaveKeepsItsBytesAndTheBackupIsRead) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads through the file's mode";
  SaveData* save = make();
  save->initialize(kSave);
  writeProgress(save, "one");
  writeProgress(save, "two");
  const std::string saved = contents("save/progress.kwx");
  // Mode 0 stops reading, but renaming needs rights on the folder and not on the file, so the save
  // can still be set aside. The mode travels with it, which is why it is restored under the new
  // name below.
  ASSERT_EQ(chmod(host("save/progress.kwx").c_str(), 0), 0);
  EXPECT_EQ(loadProgress(), "one");
  ASSERT_EQ(chmod(host("save/progress-damaged-1.kwx").c_str(), 0644), 0);
  EXPECT_EQ(contents("save/progress-damaged-1.kwx"), saved);
}

TEST_F(SaveDataTest, AnOnlyTemporaryFileIsNeverRead) {
  SaveData* save = make();
  save->initialize(kSave);
  writeProgress(save, "one");
  // The bytes under the temporary name are a complete save, so the empty result comes from the
  // name and not from the content.
  fs::rename(host("save/progress.kwx"), host("save/progress-temp.kwx"));
  EXPECT_EQ(loadProgress(), "");
  EXPECT_TRUE(exists("save/progress-temp.kwx"));
}

TEST_F(SaveDataTest, DeleteSaveKeepsTheTemporaryFileAndTheLoadedSave) {
  SaveData* save = make();
  save->initialize(kSave);
  writeProgress(save, "one");
  writeProgress(save, "two");
  std::ofstream(host("save/progress-temp.kwx")) << "left over";
  SaveData* loaded = make();
  ASSERT_TRUE(loaded->initialize(kSave));
  loaded->deleteSave();
  EXPECT_FALSE(exists("save/progress.kwx"));
  EXPECT_FALSE(exists("save/progress-backup.kwx"));
  EXPECT_TRUE(exists("save/progress-temp.kwx"));
  // After the deletion this still answers for the data loaded into memory, not for the disk.
  EXPECT_TRUE(loaded->doesSaveExist());
  EXPECT_NE(loaded->getObjectByName("progress"), nullptr);
}

TEST_F(SaveDataTest, PathsThatCannotBeUsedAreRefusedWithAReport) {
  // The companions' paths, also on the platform ("<documents>/" + name +
  // "-backup.kwx"), must fit the engine's paths (256 characters).
  const std::string longName = std::string(245, 'n');
  // With 245 letters "mem:/" + name + ".kwx" has 254 characters and would fit by itself, but
  // "-backup" brings it to 261. With 200 letters the backup's platform path, made of the 26
  // characters of the test's folder, a slash, the name and "-backup.kwx", has 238.
  const std::string fits = std::string(200, 'n');
  struct Case {
    std::string path;
    bool refused;
  };
  const Case cases[] = {
      {"mem:/" + longName + ".kwx", true},
      {"mem:/" + fits + ".kwx", false},
      {"mem:/save/" + std::string(300, 'n') + ".kwx", true},
      {"mem:/../outside/progress.kwx", true},
      {"mem:/save/../../progress.kwx", true},
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SaveData* save = make();
    Core::kwReportCapture capture;
    // false for every case, since even the accepted path has no save yet; isInitialized and the
    // report tell the two apart.
    EXPECT_FALSE(save->initialize(c.path.c_str()));
    EXPECT_EQ(save->isInitialized(), !c.refused);
    EXPECT_EQ(capture.reports().empty(), !c.refused);
    save->writeSaveDataToKwx();  // nothing for a refused path
  }
  EXPECT_FALSE(fs::exists(documents + "/../outside"));
  EXPECT_EQ(SaveData::getFilesWritten(), 1);
  // A null text (a script's null string).
  EXPECT_FALSE(make()->initialize(nullptr));
}

TEST_F(SaveDataTest, AFolderInTheSavesPlaceIsNoSaveAndIsNeverReplaced) {
  fs::create_directories(host("save/progress.kwx/inside"));
  SaveData* save = make();
  Core::kwReportCapture capture;
  EXPECT_FALSE(save->initialize(kSave));
  EXPECT_TRUE(save->isInitialized());
  writeProgress(save, "one");
  EXPECT_GE(capture.reports().size(), 2u);  // not a file; not written
  EXPECT_TRUE(fs::is_directory(host("save/progress.kwx/inside")));
  EXPECT_EQ(SaveData::getFilesWritten(), 0);
  // With a backup beside it, the backup is read where it is.
  fs::create_directories(host("other"));
  SaveData* writer = make();
  writer->initialize("mem:/other/progress.kwx");
  writeProgress(writer, "kept");
  fs::rename(host("other/progress.kwx"), host("save/progress-backup.kwx"));
  EXPECT_EQ(loadProgress(), "kept");
  // In the damaged cases the backup moves up to become the save; here the folder occupies that
  // name, so it stays.
  EXPECT_TRUE(exists("save/progress-backup.kwx"));
}

TEST_F(SaveDataTest, WritesBeforeInitializeAndAfterDeinitializeDoNothing) {
  SaveData* save = make();
  writeProgress(save, "never");
  save->deleteSave();
  EXPECT_FALSE(exists("save"));
  save->initialize(kSave);
  writeProgress(save, "one");
  save->deinitialize();
  EXPECT_TRUE(save->isInitialized());  // the assembled directory stays
  EXPECT_EQ(save->getSavePath(), "");
  writeProgress(save, "two");
  EXPECT_EQ(SaveData::getFilesWritten(), 1);
  // A second initialize makes fresh paths.
  EXPECT_TRUE(save->initialize(kSave));
  EXPECT_EQ(save->getSavePath(), kSave);
  writeProgress(save, "three");
  save->deinitialize();  // the loaded "one" goes
  EXPECT_EQ(loadProgress(), "three");
}

// The rotation's file layer stopping for good after `steps` operations, as
// a power cut does: every later operation fails and does nothing.
class CutLayer : public SaveFileLayer {
 public:
  explicit CutLayer(int steps) : _left(steps) {}
  bool writeDocument(const char* path, Core::kwObjectDirectory* directory) override {
    // step() stands on the left of &&, so once the budget is spent the real operation is not
    // reached. The other overrides follow the same pattern.
    return step() && SaveFileLayer::writeDocument(path, directory);
  }
  bool syncFile(const std::string& path) override { return step() && SaveFileLayer::syncFile(path); }
  bool rename(const std::string& from, const std::string& to) override {
    return step() && SaveFileLayer::rename(from, to);
  }
  bool syncFolder(const std::string& folder) override { return step() && SaveFileLayer::syncFolder(folder); }
  bool remove(const std::string& path) override { return step() && SaveFileLayer::remove(path); }
  int used() const { return _used; }

 private:
  // Spends one unit for each operation let through. At zero it stays at zero, which makes the stop
  // final; refused calls do not add to _used.
  bool step() {
    if (_left <= 0) return false;
    --_left;
    ++_used;
    return true;
  }
  int _left;
  int _used = 0;
};

TEST_F(SaveDataTest, APowerCutAtAnyStepLeavesTheOldOrTheNewSave) {
  SaveData* save = make();
  save->initialize(kSave);
  writeProgress(save, "older");
  writeProgress(save, "old");
  const std::string older = contents("save/progress-backup.kwx");
  const std::string old = contents("save/progress.kwx");
  // 100 is far more than one write takes, so nothing is cut and used() gives the real number of
  // steps to cut at below.
  CutLayer whole(100);
  SaveFileLayer::set(&whole);
  writeProgress(save, "probe");
  SaveFileLayer::set(nullptr);
  const int steps = whole.used();
  EXPECT_EQ(steps, 6);  // write, sync, save to backup, sync, temporary to save, sync
  for (int cut = 0; cut <= steps; ++cut) {
    SCOPED_TRACE(cut);
    // Back to save "old" and backup "older".
    std::ofstream(host("save/progress.kwx"), std::ios::binary | std::ios::trunc) << old;
    std::ofstream(host("save/progress-backup.kwx"), std::ios::binary | std::ios::trunc) << older;
    // A cut after the write leaves the temporary file behind, and it must not carry over into the
    // next round.
    fs::remove(host("save/progress-temp.kwx"));
    CutLayer layer(cut);
    SaveFileLayer::set(&layer);
    writeProgress(save, "new");
    SaveFileLayer::set(nullptr);
    const std::string loaded = loadProgress();
    // At 0 to 2 the save "old" has not moved. At 3 and 4 it has become the backup and no save
    // exists, so the load recovers "old" from there. From 5 on the temporary file has been renamed
    // to the save; at 5 just the last folder sync is missing.
    if (cut < 5) {
      EXPECT_EQ(loaded, "old");
    } else {
      EXPECT_EQ(loaded, "new");
    }
  }
}

// A disk that fills while the temporary file is written, or that cannot
// force it down: the part-written file goes, save and backup stay.
class FailingTemporaryLayer : public SaveFileLayer {
 public:
  explicit FailingTemporaryLayer(bool failSync) : _failSync(failSync) {}
  bool writeDocument(const char* path, Core::kwObjectDirectory* directory) override {
    // The base runs first, so the file is really on disk when failure is reported. With failSync
    // false the result is turned into false; with true it stands, and syncFile is what fails.
    return SaveFileLayer::writeDocument(path, directory) && _failSync;
  }
  bool syncFile(const std::string& path) override { return !_failSync && SaveFileLayer::syncFile(path); }

 private:
  bool _failSync;
};

TEST_F(SaveDataTest, AFailedTemporaryWriteLeavesNoTemporaryFile) {
  // In the second round the folder still holds the first round's files, but the two writes turn
  // them over, giving again save "two" and backup "one".
  for (const bool failSync : {false, true}) {
    SCOPED_TRACE(failSync ? "sync fails" : "write fails");
    SaveData* save = make();
    save->initialize(kSave);
    writeProgress(save, "one");
    writeProgress(save, "two");
    const std::string saved = contents("save/progress.kwx");
    const std::string backup = contents("save/progress-backup.kwx");
    FailingTemporaryLayer failing(failSync);
    SaveFileLayer::set(&failing);
    {
      Core::kwReportCapture capture;
      writeProgress(save, "three");
      ASSERT_EQ(capture.reports().size(), 1u);
      EXPECT_NE(capture.reports()[0].text.find("the temporary file could not"), std::string::npos);
    }
    SaveFileLayer::set(nullptr);
    EXPECT_FALSE(exists("save/progress-temp.kwx"));
    EXPECT_EQ(contents("save/progress.kwx"), saved);
    EXPECT_EQ(contents("save/progress-backup.kwx"), backup);
    save->deinitialize();
    EXPECT_EQ(loadProgress(), "two");
  }
}

// A folder that refuses writes: nothing of the rotation runs.
class ReadOnlyLayer : public SaveFileLayer {
 public:
  bool writeDocument(const char*, Core::kwObjectDirectory*) override { return false; }
  bool rename(const std::string&, const std::string&) override { return false; }
  bool remove(const std::string&) override { return false; }
};

TEST_F(SaveDataTest, AReadOnlyFolderLeavesSaveAndBackupWithAReport) {
  SaveData* save = make();
  save->initialize(kSave);
  writeProgress(save, "one");
  writeProgress(save, "two");
  const std::string saved = contents("save/progress.kwx");
  const std::string backup = contents("save/progress-backup.kwx");
  ReadOnlyLayer refusing;
  const bool asRoot = geteuid() == 0;  // root writes through the folder's mode
  if (asRoot) SaveFileLayer::set(&refusing);
  // 0555 takes away the right to create, rename or remove entries in the folder, while the files
  // in it stay readable. For root, the layer set above refuses in its place.
  ASSERT_EQ(chmod(host("save").c_str(), 0555), 0);
  {
    Core::kwReportCapture capture;
    writeProgress(save, "three");
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_NE(capture.reports()[0].text.find("was not written"), std::string::npos);
  }
  // Write access returns before the load and before TearDown, whose remove_all could not empty the
  // folder otherwise.
  chmod(host("save").c_str(), 0755);
  SaveFileLayer::set(nullptr);
  EXPECT_EQ(contents("save/progress.kwx"), saved);
  EXPECT_EQ(contents("save/progress-backup.kwx"), backup);
  // These are the writes of "one" and "two"; the refused third is not counted.
  EXPECT_EQ(SaveData::getFilesWritten(), 2);
  EXPECT_EQ(loadProgress(), "two");
}

}  // namespace
