#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_file_services.h"
#include "core/object/containers/object_list.h"
#include "core/object/handles/name.h"
#include "tests/core/io/kwz/kwz_test_classes.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// KWB -> KWX -> KWZ -> KWB through the loaders and savers of the tables.
class KwzCrossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    kwFilePath::setFactory(&kwMakeBasePath);
    kwFileContext::setPhysicalDeviceFactory(&kwRecordingDevice::instantiate);
    kwRecordingDevice::files().clear();
    ASSERT_NE(kwFileContext::getInstance(), nullptr);
    KwzGolden::getClassMetaSafe();
    kwInstallObjectFileDirectoryServices();
    kwRegisterKWBClasses();
    kwRegisterKWXClasses();
    kwRegisterKWZClasses();
  }
  void TearDown() override {
    kwFileContext::releaseInstance();
    kwFilePath::setFactory(nullptr);
    kwFileContext::setPhysicalDeviceFactory(nullptr);
  }
  static kwObjectDirectory* newDirectory() { return kwObjectDirectory::instantiateFromPool(ObjectSystemEnvironment::pool); }
  static KwzGolden* golden(int value, const char* name) {
    auto* g = static_cast<KwzGolden*>(KwzGolden::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
    g->_value = value;
    g->_name = kwStringRef(name);
    return g;
  }
  static int save(kwObjectDirectory* d, const char* path, const char* extension) {
    kwObjectSaver* saver = kwObjectSaver::findSaverByExtension(extension);
    return saver != nullptr ? saver->write(d, path, nullptr) : 1;
  }
  // A directory loaded from path, or null.
  static kwObjectDirectory* load(const char* path) {
    kwObjectDirectory* d = newDirectory();
    if (d->load(path, kBlocking, nullptr) != 0) {
      kwObjectRelease(d);
      return nullptr;
    }
    return d;
  }
  static void expectGraph(kwObjectDirectory* d, const char* step, const char* name) {
    ASSERT_NE(d, nullptr) << step;
    ASSERT_EQ(d->getObjectCount(), 1) << step;
    EXPECT_STREQ(d->getObjectName(0).getText(), name) << step;
    auto* a = static_cast<KwzGolden*>(d->getObject(0));
    ASSERT_TRUE(a->isOfType(KwzGolden::_classMeta)) << step;
    EXPECT_EQ(a->_value, 1) << step;
    EXPECT_STREQ(a->_name.c_str(), "one") << step;
    ASSERT_NE(a->_next, nullptr) << step;
    EXPECT_EQ(a->_next->_value, 2) << step;
    EXPECT_STREQ(a->_next->_name.c_str(), "two") << step;
    EXPECT_EQ(a->_next->_next, nullptr) << step;
  }
};

TEST_F(KwzCrossTest, KwbToKwxToKwzToKwbKeepsTheGraph) {
  kwObjectDirectory* start = newDirectory();
  KwzGolden* a = golden(1, "one");
  a->_next = golden(2, "two");  // a holds the creation reference
  start->insertObject(0, a, "", "first");
  a->release();
  ASSERT_EQ(save(start, "host:/x.kwb", "kwb"), 0);
  kwObjectRelease(start);

  // The name the binary file gives the root is carried by every later step
  // (the graph is compared field by field: the binary writer orders shared
  // entry records by address, see TwoBinaryFilesOfOneGraphReadBackTheSame).
  kwObjectDirectory* fromKwb = load("host:/x.kwb");
  ASSERT_NE(fromKwb, nullptr);
  ASSERT_EQ(fromKwb->getObjectCount(), 1);
  const std::string name = fromKwb->getObjectName(0).getText() != nullptr ? fromKwb->getObjectName(0).getText() : "";
  expectGraph(fromKwb, "kwb", name.c_str());
  ASSERT_EQ(save(fromKwb, "host:/x.kwx", "kwx"), 0);
  kwObjectDirectory* fromKwx = load("host:/x.kwx");
  expectGraph(fromKwx, "kwx", name.c_str());
  ASSERT_EQ(save(fromKwx, "host:/x.kwz", "kwz"), 0);
  kwObjectDirectory* fromKwz = load("host:/x.kwz");
  expectGraph(fromKwz, "kwz", name.c_str());
  ASSERT_EQ(save(fromKwz, "host:/y.kwb", "kwb"), 0);
  kwObjectDirectory* back = load("host:/y.kwb");
  expectGraph(back, "kwb again", name.c_str());
  for (kwObjectDirectory* d : {fromKwb, fromKwx, fromKwz, back}) kwObjectRelease(d);
}

}  // namespace
namespace {

// Two binary files of one graph, written from two directories (the first
// built by hand, the second loaded from the first file), have the same size
// and read back to the same graph, but their bytes may differ: with shared
// entries the binary writer keeps its unique entry records in ascending
// address order of the entry objects (the entry index is searched by
// address), so the order of those records, and the index shorts that name
// them, follow where the two directories' entries happen to lie in memory.
// The reader resolves every position through the index, so this is no
// fault; equal graphs are compared field by field instead.
TEST_F(KwzCrossTest, TwoBinaryFilesOfOneGraphReadBackTheSame) {
  kwObjectDirectory* start = newDirectory();
  KwzGolden* a = golden(1, "one");
  a->_next = golden(2, "two");  // a holds the creation reference
  start->insertObject(0, a, "", "first");
  a->release();
  ASSERT_EQ(save(start, "host:/p.kwb", "kwb"), 0);
  kwObjectRelease(start);
  kwObjectDirectory* first = load("host:/p.kwb");
  ASSERT_NE(first, nullptr);
  const std::string name = first->getObjectName(0).getText() != nullptr ? first->getObjectName(0).getText() : "";
  ASSERT_EQ(save(first, "host:/q.kwb", "kwb"), 0);
  kwObjectDirectory* second = load("host:/q.kwb");
  expectGraph(second, "second binary file", name.c_str());
  EXPECT_EQ(kwRecordingDevice::files()["host:/p.kwb"].size(), kwRecordingDevice::files()["host:/q.kwb"].size());
  kwObjectRelease(first);
  kwObjectRelease(second);
}

}  // namespace
