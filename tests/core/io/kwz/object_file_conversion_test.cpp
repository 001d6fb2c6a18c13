/*
 * Writes object directories as text (kwx), binary (kwb) and platform (kwz) files, loads each file
 * back and checks that the objects came through. The files live in the map behind
 * kwRecordingDevice::files(), which tests fill with hand-written text, search for names and
 * overwrite with damaged bytes. Conversion tests hand a start file, a list of extensions and a
 * check to convertThrough, which saves, releases and reloads at each step. Damage tests save one
 * good file, change a word or a bit at a time, and accept either a failed load or a directory that
 * holds up in kwtestUseLoaded. The fixture must install the services and register the loaders
 * before a file is touched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/archive/archive_block_cache.h"
#include "core/io/archive/archive_block_tasks.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_file_services.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/core/io/loaded_use.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

using namespace Core;

// A portable class and the platform class it is made as; the platform
// object is written to files as the portable class, and reading that back
// makes the platform class again.
class SavedAsPlatform;
// This list goes to both KW_CLASS and KW_REGISTER_CLASS, so a field added here reaches the
// declaration and the registration together.
#define KW_FIELDS_SavedAsPortable(F) F(_value, kwIntMetaField)
class SavedAsPortable : public kwObject {
  KW_CLASS(SavedAsPortable, kwObject, KW_FIELDS_SavedAsPortable)
  SavedAsPortable() = default;
  int _value = 0;
};
#define KW_FIELDS_SavedAsPlatform(F) F(_platformState, kwIntMetaField)
class SavedAsPlatform : public SavedAsPortable {
  KW_CLASS(SavedAsPlatform, SavedAsPortable, KW_FIELDS_SavedAsPlatform)
  SavedAsPlatform() = default;
  // Belongs to the platform class alone, so a file written as the portable class does not carry
  // it; a reloaded object has the 0 given here.
  int _platformState = 0;
};
// The two registrations mirror each other: creating through SavedAsPortable gives a
// SavedAsPlatform, and saving a SavedAsPlatform writes SavedAsPortable. With only one of them a
// round trip would not come back to the class it started from.
KW_REGISTER_CLASS(SavedAsPortable, KW_FIELDS_SavedAsPortable, kwInstantiateAs<SavedAsPlatform>{})
KW_REGISTER_CLASS(SavedAsPlatform, KW_FIELDS_SavedAsPlatform, kwSaveAs<SavedAsPortable>{})

namespace {

// Object files converted among the three forms (text, binary, platform),
// each step loaded back and used.
class ObjectFileConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default media and both factories are set before getInstance is called, so the context
    // finds them in place when it starts.
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    kwFilePath::setFactory(&kwMakeBasePath);
    kwFileContext::setPhysicalDeviceFactory(&kwRecordingDevice::instantiate);
    // The file map is static and outlives a test; clearing it keeps one test from reading files
    // that another wrote.
    kwRecordingDevice::files().clear();
    ASSERT_NE(kwFileContext::getInstance(), nullptr);
    kwInstallObjectFileDirectoryServices();
    kwRegisterKWBClasses();
    kwRegisterKWXClasses();
    kwRegisterKWZClasses();
    // The texts below name these two classes only by their type strings, so their class metas are
    // fetched before a load has to look them up.
    kwArchiveBlock::getClassMetaSafe();
    kwArchiveBlockTask::getClassMetaSafe();
  }
  void TearDown() override {
    // The context is released first, while the factories it worked with are still set.
    kwFileContext::releaseInstance();
    kwFilePath::setFactory(nullptr);
    kwFileContext::setPhysicalDeviceFactory(nullptr);
  }
  static void put(const char* path, const char* text) {
    // strlen leaves out the ending zero, so the file is exactly as long as the text. An earlier
    // file at the same path is replaced.
    kwRecordingDevice::files()[path] = std::vector<uint8_t>(text, text + std::strlen(text));
  }
  static std::string text(const char* path) {
    const std::vector<uint8_t>& bytes = kwRecordingDevice::files()[path];
    // Built from the byte range and not as a C string, so zero bytes in binary and platform files
    // do not cut the result short and a search covers the whole file.
    return std::string(bytes.begin(), bytes.end());
  }
  static kwObjectDirectory* newDirectory() { return kwObjectDirectory::instantiateFromPool(ObjectSystemEnvironment::pool); }
  // Gives a directory the caller must release, or null when the load fails; the half-loaded
  // directory is released here in that case.
  static kwObjectDirectory* load(const std::string& path) {
    kwObjectDirectory* d = newDirectory();
    if (d->load(path.c_str(), kBlocking, nullptr) != 0) {
      kwObjectRelease(d);
      return nullptr;
    }
    return d;
  }
  static int save(kwObjectDirectory* d, const std::string& path) {
    // The path must contain a dot, as the extension is what follows the last one:
    // "host:/step1.kwb" gives "kwb".
    const char* extension = std::strrchr(path.c_str(), '.') + 1;
    kwObjectSaver* saver = kwObjectSaver::findSaverByExtension(extension);
    // An extension without a saver gives 1, the same as a failed write, so a caller comparing with
    // 0 catches both.
    return saver != nullptr ? saver->write(d, path.c_str(), nullptr) : 1;
  }
  // Loads `first`, then writes and reloads it through each form of `steps`
  // in turn; `check` sees every loaded directory.
  template <class Check>
  static void convertThrough(const std::string& first, const std::vector<const char*>& steps, Check check) {
    kwObjectDirectory* d = load(first);
    ASSERT_NE(d, nullptr) << first;
    // An ASSERT inside `check` leaves only the check, not this function, so the later steps still
    // run after a failed one.
    check(d, first);
    int n = 0;
    for (const char* extension : steps) {
      // Names count from 1 over the whole route: {"kwx", "kwb"} writes host:/step1.kwx and
      // host:/step2.kwb. Tests that open a step's file afterwards depend on this numbering.
      const std::string path = "host:/step" + std::to_string(++n) + "." + extension;
      ASSERT_EQ(save(d, path), 0) << path;
      // The old directory goes before the new load, so each step starts from what the file holds
      // and not from objects still kept by the previous directory.
      kwObjectRelease(d);
      d = load(path);
      ASSERT_NE(d, nullptr) << path;
      check(d, path);
    }
    // Only the last directory is put to use. This also writes it as host:/used in each form that
    // has a saver, and 0 means that none of those writes failed.
    EXPECT_EQ(kwtestUseLoaded(d), 0);
    kwObjectRelease(d);
  }
};

// A block held by a memory field without an element kind: six bytes.
const char* const kUntypedBlock =
    "<kwx>\n"
    "<object refname=\"root\" type=\"kwArchiveBlock\" root=\"true\">\n"
    "<var name=\"_age\" value=\"3\"/>\n"
    "<var name=\"_data\" binary=\"this.binary1\"/>\n"
    "</object>\n"
    "<binary refname=\"binary1\" count=\"6\"><part value=\"AQIDBAUG\"/></binary>\n"
    "</kwx>\n";

TEST_F(ObjectFileConversion, AnUntypedBlockKeepsItsBytesThroughEveryForm) {
  put("host:/block.kwx", kUntypedBlock);
  // Together the routes take all six changes of form, counting the text file they start from: text
  // to binary and to platform, binary to text and to platform, platform to text and to binary.
  const std::vector<std::vector<const char*>> routes = {
      {"kwb", "kwx"}, {"kwz", "kwb", "kwx"}, {"kwb", "kwz", "kwb"}, {"kwz", "kwx", "kwz"}};
  for (const auto& route : routes) {
    convertThrough("host:/block.kwx", route, [](kwObjectDirectory* d, const std::string& step) {
      ASSERT_EQ(d->getObjectCount(), 1) << step;
      // The type is settled before the cast below, which checks nothing itself.
      ASSERT_TRUE(d->getObject(0)->isOfType(kwArchiveBlock::getClassMetaSafe())) << step;
      auto* block = static_cast<kwArchiveBlock*>(d->getObject(0));
      EXPECT_EQ(block->_age, 3) << step;
      // Must stop the check on a wrong size, because the memcmp below reads six bytes.
      ASSERT_EQ(block->_data.getSize(), 6u) << step;
      const uint8_t expected[] = {1, 2, 3, 4, 5, 6};
      EXPECT_EQ(std::memcmp(block->_data.getData(), expected, 6), 0) << step;
    });
  }
}

TEST_F(ObjectFileConversion, StringKeyedTablesKeepTheirEmptySlots) {
  kwObjectDirectory* start = newDirectory();
  auto* table = static_cast<kwStringIntHashTable*>(
      kwStringIntHashTable::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  // Room for four with two items inserted leaves slots empty, and these are what the conversions
  // must not turn into items.
  table->activate(4);
  // The caller supplies the hash, taken from the key type's kwHashTraits; the lookups after
  // loading pass the key alone.
  table->insert(kwStringRef("a"), 1, kwHashTraits<kwStringRef>::hash(kwStringRef("a")));
  table->insert(kwStringRef("b"), 2, kwHashTraits<kwStringRef>::hash(kwStringRef("b")));
  ASSERT_EQ(table->_hashItemCount, 2);
  start->addObject(table, nullptr, "table");
  // The directory holds the table from here on, so the creation reference can go before the save.
  kwObjectRelease(table);
  ASSERT_EQ(save(start, "host:/table.kwb"), 0);
  kwObjectRelease(start);

  convertThrough("host:/table.kwb", {"kwx", "kwb", "kwz", "kwb"}, [](kwObjectDirectory* d, const std::string& step) {
    ASSERT_EQ(d->getObjectCount(), 1) << step;
    auto* t = static_cast<kwStringIntHashTable*>(d->getObject(0));
    ASSERT_TRUE(t->isOfType(kwStringIntHashTable::getClassMetaSafe())) << step;
    EXPECT_EQ(t->_hashItemCount, 2) << step;
    // Live slots are counted one by one and compared with _hashItemCount, so a stored count that
    // disagrees with the slots shows up.
    int live = 0;
    for (int i = 0; i < t->getCapacity(); ++i) {
      if (!t->isValid(i)) continue;
      ++live;
      EXPECT_NE(t->getKeys()[i].c_str(), nullptr) << step;
      EXPECT_NE(std::strlen(t->getKeys()[i].c_str()), 0u) << step;
    }
    EXPECT_EQ(live, 2) << step;
    // Starts at a value the table does not hold for "b", so a lookup that reports success without
    // writing its result is noticed.
    int value = 0;
    EXPECT_TRUE(t->lookup(kwStringRef("b"), value)) << step;
    EXPECT_EQ(value, 2) << step;
  });
  // step1.kwx is the text made from the first binary file. An empty slot written as an item would
  // appear in it with an empty key.
  EXPECT_EQ(text("host:/step1.kwx").find("key=\"\""), std::string::npos);
}

// An empty text is no key: the text reader skips it with a report, so the
// written forms count only the live slots. A binary file that counts such a
// slot (written before) loads with its count put right, reported, and the
// other keys kept.
TEST_F(ObjectFileConversion, AnEmptyKeyIsSkippedWithAReportAndTheOtherKeysKept) {
  // SetUp does not fetch this class meta, and the text below names the class only by its type
  // string.
  kwStringIntHashTable::getClassMetaSafe();
  // The count says two, but one of the two items has an empty key, so a good load ends with a
  // count of one.
  put("host:/empty.kwx",
      "<kwx><object refname=\"table\" type=\"kwStringIntHashTable\" root=\"true\" count=\"2\">"
      "<dictitem key=\"\" value=\"1\"/><dictitem key=\"Sample\" value=\"2\"/></object></kwx>");
  auto holdsSampleAlone = [](kwObjectDirectory* d, const std::string& step) {
    ASSERT_EQ(d->getObjectCount(), 1) << step;
    auto* t = static_cast<kwStringIntHashTable*>(d->getObject(0));
    EXPECT_EQ(t->_hashItemCount, 1) << step;
    int value = 0;
    EXPECT_TRUE(t->lookup(kwStringRef("Sample"), value)) << step;
    EXPECT_EQ(value, 2) << step;
  };
  {
    // The capture spans the whole route, yet one report is expected: it comes from reading the
    // start text. The files written after that count one item and hold one, so reloading them has
    // nothing to report.
    kwReportCapture capture;
    convertThrough("host:/empty.kwx", {"kwz", "kwb", "kwx"}, holdsSampleAlone);
    const std::vector<kwReportCapture::Report> reports = capture.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].severity, kWarning);
    EXPECT_NE(reports[0].text.find("HashTable: an item of a kwStringIntHashTable has an empty key; it is skipped."),
              std::string::npos);
  }

  for (const char* extension : {"kwz", "kwb"}) {
    kwObjectDirectory* start = newDirectory();
    auto* table = static_cast<kwStringIntHashTable*>(
        kwStringIntHashTable::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
    table->activate(4);
    table->insert(kwStringRef("Sample"), 2, kwHashTraits<kwStringRef>::hash(kwStringRef("Sample")));
    // The table now claims two items with one live slot, so the saved file carries a count that is
    // one too high.
    table->_hashItemCount = 2;  // as a writer that counted the empty key did
    start->addObject(table, nullptr, "table");
    kwObjectRelease(table);
    const std::string path = std::string("host:/counted.") + extension;
    ASSERT_EQ(save(start, path), 0);
    kwObjectRelease(start);
    // Made after the save, so only reports from loading and using the file are counted.
    kwReportCapture capture;
    // With no steps the file is loaded once, checked and used, without being converted first.
    convertThrough(path, {}, holdsSampleAlone);
    EXPECT_EQ(capture.count(kWarning), 1) << extension;
    EXPECT_EQ(capture.count(kError), 0) << extension;
  }
}

TEST_F(ObjectFileConversion, AnObjectIsWrittenAsItsSaveClassInEveryForm) {
  kwObjectDirectory* start = newDirectory();
  // Created through the portable class, yet kwInstantiateAs makes it a SavedAsPlatform. The cast
  // relies on that, and the assertion on getMeta confirms it before a field is set.
  auto* object = static_cast<SavedAsPlatform*>(SavedAsPortable::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->getMeta(), SavedAsPlatform::getClassMetaSafe());
  object->_value = 42;
  // A value other than the default, so its loss in the file can be told from a field that was
  // never set.
  object->_platformState = 7;
  // Unnamed: its refname in a text file is the class it is saved as.
  start->addObject(object, nullptr, nullptr);
  kwObjectRelease(object);
  ASSERT_EQ(save(start, "host:/saved.kwx"), 0);
  kwObjectRelease(start);

  const std::string written = text("host:/saved.kwx");
  EXPECT_NE(written.find("type=\"SavedAsPortable\""), std::string::npos) << written;
  EXPECT_NE(written.find("refname=\"SavedAsPortable\""), std::string::npos) << written;
  // Neither the platform class nor its own field may appear anywhere in the text, as a program
  // without that class could not place them.
  EXPECT_EQ(written.find("SavedAsPlatform"), std::string::npos) << written;
  EXPECT_EQ(written.find("_platformState"), std::string::npos) << written;

  // The route writes step1.kwb, step2.kwz, step3.kwx, step4.kwz, step5.kwb and step6.kwx, and so
  // takes each of the six changes of form once.
  convertThrough("host:/saved.kwx", {"kwb", "kwz", "kwx", "kwz", "kwb", "kwx"},
                 [](kwObjectDirectory* d, const std::string& step) {
                   ASSERT_EQ(d->getObjectCount(), 1) << step;
                   kwObject* loaded = d->getObject(0);
                   ASSERT_EQ(loaded->getMeta(), SavedAsPlatform::getClassMetaSafe()) << step;
                   EXPECT_EQ(static_cast<SavedAsPlatform*>(loaded)->_value, 42) << step;
                   // The 7 set before the save is gone: the file has no such field, so the new
                   // object keeps its initial 0.
                   EXPECT_EQ(static_cast<SavedAsPlatform*>(loaded)->_platformState, 0) << step;
                 });
  // Steps 3 and 6 are the text files of the route, one written from a platform load and one from a
  // binary load.
  for (const char* path : {"host:/step3.kwx", "host:/step6.kwx"}) {
    EXPECT_NE(text(path).find("type=\"SavedAsPortable\""), std::string::npos) << path;
    EXPECT_EQ(text(path).find("SavedAsPlatform"), std::string::npos) << path;
  }
  // Class names stand as plain characters in these two forms as well, so a byte search finds them.
  for (const char* path : {"host:/step1.kwb", "host:/step2.kwz"}) {
    const std::string bytes = text(path);
    EXPECT_NE(bytes.find("SavedAsPortable"), std::string::npos) << path;
    EXPECT_EQ(bytes.find("SavedAsPlatform"), std::string::npos) << path;
  }
}

// A kept object names, through an uncounted reference, an object that only
// an object outside the directory holds.
const char* const kUncountedToUnlisted =
    "<kwx>\n"
    "<object refname=\"task\" type=\"kwArchiveBlockTask\" root=\"true\">\n"
    "<var name=\"_compressedBlock\" ref=\"this.blk\"/>\n"
    "</object>\n"
    "<object refname=\"blk\" type=\"kwArchiveBlock\"><var name=\"_age\" value=\"9\"/></object>\n"
    "<object refname=\"holder\" type=\"kwObjectList\" count=\"1\"><listitem ref=\"this.blk\"/></object>\n"
    "</kwx>\n";

// The task points at the block without counting it, and the holder that does count it is not
// marked as a root. The load itself must therefore keep the block alive after the holder has no
// owner in the directory.
TEST_F(ObjectFileConversion, ObjectsReachedByUncountedReferencesStayAlive) {
  put("host:/task.kwx", kUncountedToUnlisted);
  // Text, then binary (whose root info lists the task alone), then platform.
  convertThrough("host:/task.kwx", {"kwb", "kwx", "kwz"}, [](kwObjectDirectory* d, const std::string& step) {
    // Only the task has root="true", so it alone is listed; the block and the holder are not.
    ASSERT_EQ(d->getObjectCount(), 1) << step;
    auto* task = static_cast<kwArchiveBlockTask*>(d->getObject(0));
    ASSERT_TRUE(task->isOfType(kwArchiveBlockTask::getClassMetaSafe())) << step;
    ASSERT_NE(task->_compressedBlock, nullptr) << step;
    // Read through the uncounted pointer, so the value 9 is to be had only while the block is
    // still alive.
    EXPECT_EQ(task->_compressedBlock->_age, 9) << step;
  });
}

}  // namespace

namespace {

// The damages of a file come in shards that run as cases of their own
// (word or byte positions at % shards == shard), so that no case runs long.
class DamagedPlatformFile : public ObjectFileConversion, public ::testing::WithParamInterface<int> {};

// A platform file of nine listed objects, damaged word by word and bit by
// bit: it either fails or lists its nine objects, and what loads is used.
constexpr int kNineShards = 6;
TEST_P(DamagedPlatformFile, ADamagedPlatformFileFailsOrKeepsItsObjects) {
  const size_t shard = static_cast<size_t>(GetParam());
  kwObjectDirectory* start = newDirectory();
  for (int i = 0; i < 9; ++i) {
    auto* block = static_cast<kwArchiveBlock*>(kwArchiveBlock::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
    block->_age = 100 + i;
    const std::string name = "block" + std::to_string(i);
    start->addObject(block, nullptr, name.c_str());
    kwObjectRelease(block);
  }
  ASSERT_EQ(save(start, "host:/nine.kwz"), 0);
  kwObjectRelease(start);
  // A copy, so every damage below starts from the undamaged bytes.
  const std::vector<uint8_t> good = kwRecordingDevice::files()["host:/nine.kwz"];
  kwReportCapture capture;
  auto check = [&](const std::vector<uint8_t>& bytes, size_t at) {
    kwRecordingDevice::files()["host:/bad.kwz"] = bytes;
    kwObjectDirectory* in = load("host:/bad.kwz");
    // A load that fails is an accepted outcome; a directory that does come back must list all nine
    // blocks and be usable.
    if (in != nullptr) {
      EXPECT_EQ(in->getObjectCount(), 9) << at;
      EXPECT_EQ(kwtestUseLoaded(in), 0) << at;
    }
    kwObjectRelease(in);
  };
  // Each shard takes every sixth word: shard 2 zeroes the words at bytes 8, 32, 56 and so on. The
  // bound keeps the four bytes inside the file, and a shorter tail is left to the bit loop.
  for (size_t at = 4 * shard; at + 4 <= good.size(); at += 4 * kNineShards) {
    std::vector<uint8_t> zeroed = good;
    std::memset(zeroed.data() + at, 0, 4);
    check(zeroed, at);
  }
  for (size_t at = shard; at < good.size(); at += kNineShards) {
    std::vector<uint8_t> flipped = good;
    // Flips one bit per byte, chosen by position: shard 2 visits bytes 2, 8 and 14 and flips bits
    // 2, 0 and 6.
    flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
    check(flipped, at);
  }
}

// Range leaves out its end, giving shards 0 to 5. The loops step by the same constant, so changing
// it keeps every position covered once.
INSTANTIATE_TEST_SUITE_P(Shard, DamagedPlatformFile, ::testing::Range(0, kNineShards));

}  // namespace

namespace {

// Hash tables in a platform file, damaged word by word: a table that loads
// is sound (its blocks, count and home runs agree) and usable.
class DamagedPlatformTables : public ObjectFileConversion, public ::testing::WithParamInterface<int> {};
constexpr int kTableShards = 3;
TEST_P(DamagedPlatformTables, DamagedTablesOfAPlatformFileFailOrLoadSound) {
  const size_t shard = static_cast<size_t>(GetParam());
  kwObjectDirectory* start = newDirectory();
  auto* names = static_cast<kwStringIntHashTable*>(
      kwStringIntHashTable::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  names->activate(8);
  for (const char* key : {"one", "two", "three"}) {
    const kwStringRef k(key);
    // The value is the key's length: "one" and "two" give 3, "three" gives 5.
    names->insert(k, static_cast<int>(std::strlen(key)), kwHashTraits<kwStringRef>::hash(k));
  }
  auto* numbers = static_cast<kwIntIntHashTable*>(
      kwIntIntHashTable::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  numbers->activate(4);
  for (int k : {7, 11}) numbers->insert(k, k * 2, kwHashTraits<int>::hash(k));
  start->addObject(names, nullptr, "names");
  start->addObject(numbers, nullptr, "numbers");
  kwObjectRelease(names);
  kwObjectRelease(numbers);
  ASSERT_EQ(save(start, "host:/tables.kwz"), 0);
  kwObjectRelease(start);
  const std::vector<uint8_t> good = kwRecordingDevice::files()["host:/tables.kwz"];
  kwReportCapture capture;
  // Counts the damaged files that still load, so a shard in which every load failed, and no table
  // was ever checked, does not pass.
  int loaded = 0;
  for (size_t at = 4 * shard; at + 4 <= good.size(); at += 4 * kTableShards) {
    // Each word is tried as zero and as the largest signed 32-bit number, which stays positive and
    // so gets past a test for negative counts or positions.
    for (uint32_t value : {0u, 0x7FFFFFFFu}) {
      std::vector<uint8_t> bytes = good;
      std::memcpy(bytes.data() + at, &value, 4);
      kwRecordingDevice::files()["host:/bad.kwz"] = bytes;
      kwObjectDirectory* in = load("host:/bad.kwz");
      if (in == nullptr) continue;
      ++loaded;
      for (int i = 0; i < in->getObjectCount(); ++i) {
        kwObject* object = in->getObject(i);
        // Entries may be null in a damaged file. kwHashTable is the common base, so both kinds of
        // table are checked.
        if (object != nullptr && object->isOfType(kwHashTable::getClassMetaSafe())) {
          const char* fault = static_cast<kwHashTable*>(object)->checkLoaded();
          // checkLoaded gives null for a sound table and a text otherwise. The message is built
          // only when the comparison fails, so a null `fault` is never streamed.
          EXPECT_EQ(fault, nullptr) << at << ": " << fault;
        }
      }
      // Comes after the soundness check, because the walk goes through the slots that check has
      // vouched for.
      EXPECT_EQ(kwtestUseLoaded(in), 0) << at;
      kwObjectRelease(in);
    }
  }
  EXPECT_GT(loaded, 0);
}

INSTANTIATE_TEST_SUITE_P(Shard, DamagedPlatformTables, ::testing::Range(0, kTableShards));

}  // namespace
