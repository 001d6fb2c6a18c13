#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/threads/thread.h"
#include "core/io/file_scheduler.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/kwz/kwz_saver.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_file_services.h"
#include "core/io/objects/object_saver.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/object/containers/object_list.h"
#include "core/object/handles/name.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "tests/support/report_capture.h"
#include "tests/support/tracking_test_pool.h"
#include "tests/core/io/kwz/kwz_test_classes.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// A medium that gets time only when the test gives it: a non-blocking pump
// with work to do does nothing until `credits` allows one update; blocking
// waits always run.
class SlowDevice : public kwRecordingDevice {
 public:
  static kwStorageDevice* instantiate(kwMemoryPool* pool) { return kwNewStorageObject<SlowDevice>(pool); }
  int update(bool blocking) override {
    const bool idle = getPendingCount() == 0 && (_scheduler == nullptr || _scheduler->getCount() == 0);
    if (slow && !blocking && !idle) {
      if (credits == 0) return 0;
      --credits;
    }
    return kwRecordingDevice::update(blocking);
  }
  static inline bool slow = false;
  static inline int credits = 0;
};

// The storage fixture's pieces without its string pool of its own: the loader
// table keeps its names in the object system's pool for the whole program.
class KwzLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    kwFilePath::setFactory(&kwMakeBasePath);
    kwFileContext::setPhysicalDeviceFactory(&SlowDevice::instantiate);
    kwRecordingDevice::files().clear();
    SlowDevice::slow = false;
    SlowDevice::credits = 0;
    context = kwFileContext::getInstance();
    ASSERT_NE(context, nullptr);
    kwRegisterKWZClasses();
    kwRecordingDevice::files()["host:/g.kwz"] = graphFile();
    directory = kwObjectDirectory::instantiateFromPool(ObjectSystemEnvironment::pool);
    ASSERT_NE(directory, nullptr);
  }
  void TearDown() override {
    kwObjectRelease(directory);
    kwFileContext::releaseInstance();
    kwFilePath::setFactory(nullptr);
    kwFileContext::setPhysicalDeviceFactory(nullptr);
  }

  // A root sample named "root" whose _next is a second sample.
  static std::vector<uint8_t> graphFile() {
    kwMemoryPool* pool = ObjectSystemEnvironment::pool;
    auto* a = static_cast<KwzSample*>(KwzSample::getClassMetaSafe()->createInstance(pool));
    auto* b = static_cast<KwzSample*>(KwzSample::getClassMetaSafe()->createInstance(pool));
    a->_count = 11;
    b->_count = 22;
    a->_next = b;  // takes the creation reference
    b->_peer = a;
    kwKWZSaver saver;
    saver.addRoot(a, "root", nullptr);
    std::vector<uint8_t> file;
    EXPECT_EQ(saver.write(&file), 0);
    a->release();
    return file;
  }

  // Runs non-blocking updates until the load ends; the number of updates.
  int finish(int limit = 100) {
    int updates = 0;
    while (directory->isLoading() && updates < limit) {
      directory->updateRead(kNonBlocking);
      ++updates;
    }
    return updates;
  }

  void expectGraph() {
    ASSERT_EQ(directory->getObjectCount(), 1);
    EXPECT_STREQ(directory->getObjectName(0).getText(), "root");
    auto* a = static_cast<KwzSample*>(directory->getObject(0));
    ASSERT_TRUE(a->isOfType(KwzSample::_classMeta));
    EXPECT_EQ(a->_count, 11);
    ASSERT_NE(a->_next, nullptr);
    EXPECT_EQ(a->_next->_count, 22);
    EXPECT_EQ(a->_next->_peer, a);
    EXPECT_EQ(directory->_sourceFileType, kKWZ);
  }

  kwFileContext* context = nullptr;
  kwObjectDirectory* directory = nullptr;
};

TEST_F(KwzLoaderTest, BlockingLoadFinishesInTheFirstCall) {
  EXPECT_EQ(directory->load("host:/g.kwz", kBlocking, nullptr), 0);
  EXPECT_FALSE(directory->isLoading());
  expectGraph();
}

TEST_F(KwzLoaderTest, NonBlockingLoadOverAFastDeviceEndsAfterFewUpdates) {
  EXPECT_EQ(directory->load("host:/g.kwz", kNonBlocking, nullptr), 0);
  EXPECT_LE(finish(), 8);
  EXPECT_FALSE(directory->isLoading());
  expectGraph();
}

TEST_F(KwzLoaderTest, SlowDeviceKeepsTheLoadPendingUntilItGetsTime) {
  SlowDevice::slow = true;
  EXPECT_EQ(directory->load("host:/g.kwz", kNonBlocking, nullptr), 0);
  ASSERT_TRUE(directory->isLoading());
  auto* loader = static_cast<kwKWZLoader*>(directory->_loaderData);
  EXPECT_EQ(loader->getState(), kwKWZLoader::kStateOpening);
  // Without device time nothing moves.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(directory->updateRead(kNonBlocking), 0);
  EXPECT_EQ(loader->getState(), kwKWZLoader::kStateOpening);
  // One device update completes the open; the loader issues the header read.
  SlowDevice::credits = 1;
  EXPECT_EQ(directory->updateRead(kNonBlocking), 0);
  EXPECT_EQ(loader->getState(), kwKWZLoader::kStateReadingHeader);
  // A blocking update waits for the outstanding read once and returns.
  EXPECT_EQ(directory->updateRead(kBlocking), 0);
  EXPECT_TRUE(directory->isLoading());
  EXPECT_EQ(loader->getState(), kwKWZLoader::kStateReadingHeader);
  EXPECT_EQ(directory->updateRead(kNonBlocking), 0);
  EXPECT_EQ(loader->getState(), kwKWZLoader::kStateReadingSections);
  SlowDevice::credits = 100;
  finish();
  EXPECT_FALSE(directory->isLoading());
  expectGraph();
}

TEST_F(KwzLoaderTest, DependencyStillLoadingHoldsTheFixups) {
  kwObjectDirectory* dependency = kwObjectDirectory::instantiateFromPool(ObjectSystemEnvironment::pool);
  kwObjectLoader* busy = kwObjectLoader::getLoaderOfClass(kwKWZObjectLoader::_classMeta);
  ASSERT_NE(busy, nullptr);
  kwObjectAddRef(busy);
  dependency->_loader = busy;  // loading
  SlowDevice::slow = true;
  EXPECT_EQ(directory->load("host:/g.kwz", kNonBlocking, nullptr), 0);
  directory->addDependency(dependency);  // the load's reset dropped the earlier ones
  SlowDevice::credits = 100;
  finish(20);
  ASSERT_TRUE(directory->isLoading());
  EXPECT_EQ(static_cast<kwKWZLoader*>(directory->_loaderData)->getState(), kwKWZLoader::kStateReadSections);
  EXPECT_EQ(directory->getObjectCount(), 0);
  dependency->_loader = nullptr;  // finished
  kwObjectRelease(busy);
  finish();
  EXPECT_FALSE(directory->isLoading());
  expectGraph();
  kwObjectRelease(dependency);
}

TEST_F(KwzLoaderTest, BadFilesFailWithoutObjects) {
  // An engine thread, as the program's main thread is: its reports carry
  // the reader's context line.
  kwThread thread;
  kwThread::setCurrent(&thread);
  const std::vector<uint8_t> good = graphFile();
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    size_t truncate;
  } cases[] = {{"version 6", 4, 6, 0}, {"version 8", 4, 8, 0}, {"platform 3", 12, 3, 0},
               {"layout hash", 8, 0xDEADBEEF, 0}, {"section past the end", 36 + 8, 0x7FFFFFF, 0},
               {"section name outside the names", 36, 0xFE000000u, 0},
               {"truncated sections", 0, 0, good.size() - 8}, {"no header", 0, 0, 100}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.truncate != 0) bad.resize(c.truncate);
    else kwKWZStore32(bad.data() + c.at, c.value);
    kwRecordingDevice::files()["host:/bad.kwz"] = bad;
    kwReportCapture capture;
    int result = directory->load("host:/bad.kwz", kNonBlocking, nullptr);
    for (int i = 0; i < 20 && directory->isLoading(); ++i) result = directory->updateRead(kNonBlocking);
    EXPECT_EQ(result, 1) << c.what;
    EXPECT_FALSE(directory->isLoading()) << c.what;
    EXPECT_EQ(directory->getObjectCount(), 0) << c.what;
    EXPECT_FALSE(capture.reports().empty()) << c.what;
    // Every report of the reader names the file.
    for (const auto& report : capture.reports()) {
      EXPECT_NE(report.text.find("host:/bad.kwz"), std::string::npos) << c.what << ": " << report.text;
    }
  }
  kwThread::setCurrent(nullptr);
}

TEST_F(KwzLoaderTest, RootAllObjectsAndDiscardedNames) {
  kwObjectLoadParameters parameters;
  parameters._rootAllObjects = true;
  parameters._discardObjectNames = true;
  EXPECT_EQ(directory->load("host:/g.kwz", kBlocking, &parameters), 0);
  // Both samples (the root list is not an object of the file's graph).
  ASSERT_EQ(directory->getObjectCount(), 2);
  EXPECT_TRUE(directory->getObjectName(0).isEmpty());
}

}  // namespace

namespace {

TEST_F(KwzLoaderTest, DependenciesLoadFirstAndNamesOfTheirObjectsResolve) {
  kwInstallObjectFileDirectoryServices();
  kwRegisterKWBClasses();
  kwMemoryPool* pool = ObjectSystemEnvironment::pool;
  // dep.kwz lists "shared"; main.kwz refers to it by name.
  {
    kwObjectDirectory* dep = kwObjectDirectory::instantiateFromPool(pool);
    dep->setName("dep");
    dep->setPath("host:/dep.kwz");
    auto* shared = static_cast<KwzSample*>(KwzSample::getClassMetaSafe()->createInstance(pool));
    shared->_count = 77;
    dep->insertObject(0, shared, "", "shared");
    kwObjectSaver* saver = kwObjectSaver::findSaverByExtension("kwz");
    ASSERT_NE(saver, nullptr);
    ASSERT_EQ(saver->write(dep, "host:/dep.kwz", nullptr), 0);
    kwObjectDirectory* main = kwObjectDirectory::instantiateFromPool(pool);
    main->addDependency(dep);
    auto* a = static_cast<KwzSample*>(KwzSample::getClassMetaSafe()->createInstance(pool));
    a->_count = 1;
    kwObjectAddRef(shared);
    a->_next = shared;
    main->insertObject(0, a, "", "main");
    ASSERT_EQ(saver->write(main, "host:/main.kwz", nullptr), 0);
    a->release();
    shared->release();
    kwObjectRelease(main);
    kwObjectRelease(dep);
  }
  ASSERT_EQ(directory->load("host:/main.kwz", kBlocking, nullptr), 0);
  finish();
  ASSERT_EQ(directory->getObjectCount(), 1);
  ASSERT_EQ(directory->getDependencyCount(), 1);
  auto* a = static_cast<KwzSample*>(directory->getObject(0));
  ASSERT_NE(a->_next, nullptr);
  EXPECT_EQ(a->_next->_count, 77);
  EXPECT_EQ(a->_next, directory->getDependency(0)->getObject(0));
  kwObjectDirectory* dependency = directory->getDependency(0);
  kwObjectAddRef(dependency);
  directory->reset();
  if (kwObjectStreamManager* manager = kwObjectStreamManager::getInstance()) manager->unload(dependency);
  kwObjectRelease(dependency);
}

}  // namespace

namespace {

TEST_F(KwzLoaderTest, StreamManagerFinishesPendingLoadsOnePerFrame) {
  kwInstallObjectFileDirectoryServices();
  kwObjectStreamManager* manager = kwObjectStreamManager::getInstance();
  ASSERT_NE(manager, nullptr);
  kwRecordingDevice::files()["host:/h.kwz"] = kwRecordingDevice::files()["host:/g.kwz"];
  SlowDevice::slow = true;
  kwObjectDirectory* first = manager->load("host:/g.kwz", kNonBlocking, nullptr);
  kwObjectDirectory* second = manager->load("host:/h.kwz", kNonBlocking, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->isLoading());
  EXPECT_TRUE(second->isLoading());
  EXPECT_EQ(manager->getPendingCount(), 2);
  SlowDevice::credits = 1000;
  // Frames: each update finishes at most one directory.
  int frames = 0;
  int previous = manager->getPendingCount();
  while (manager->getPendingCount() > 0 && frames < 50) {
    manager->updatePending(false);
    EXPECT_GE(manager->getPendingCount(), previous - 1);
    previous = manager->getPendingCount();
    ++frames;
  }
  EXPECT_EQ(manager->getPendingCount(), 0);
  EXPECT_GE(frames, 2);
  for (kwObjectDirectory* d : {first, second}) {
    EXPECT_FALSE(d->isLoading());
    ASSERT_EQ(d->getObjectCount(), 1);
    EXPECT_EQ(static_cast<KwzSample*>(d->getObject(0))->_count, 11);
    manager->unload(d);
    kwObjectRelease(d);
  }
}

}  // namespace

namespace {

// A loader dropped in any state of its load (the directory's reset releases
// it), or after a failure, gives back every block it and its lists took.
TEST_F(KwzLoaderTest, ALoaderReleasedMidLoadOrAfterFailureLeavesNoBlockBehind) {
  TrackingTestPool* pool = ObjectSystemEnvironment::pool;
  // A first load interns the names and makes what later loads reuse.
  ASSERT_EQ(directory->load("host:/g.kwz", kBlocking, nullptr), 0);
  directory->reset();
  const size_t baseline = pool->liveBlocks();
  SlowDevice::slow = true;
  bool finished = false;
  for (int steps = 0; steps < 20 && !finished; ++steps) {
    SlowDevice::credits = 0;
    ASSERT_EQ(directory->load("host:/g.kwz", kNonBlocking, nullptr), 0);
    for (int i = 0; i < steps && directory->isLoading(); ++i) {
      SlowDevice::credits = 1;
      directory->updateRead(kNonBlocking);
    }
    finished = !directory->isLoading();
    directory->reset();
    EXPECT_EQ(pool->liveBlocks(), baseline) << "stopped after " << steps << " updates";
  }
  EXPECT_TRUE(finished);
  // A failure in the fixups (the layout hash) after every section was read.
  std::vector<uint8_t> bad = kwRecordingDevice::files()["host:/g.kwz"];
  kwKWZStore32(bad.data() + 8, 0xDEADBEEF);
  kwRecordingDevice::files()["host:/bad.kwz"] = bad;
  SlowDevice::slow = false;
  kwReportCapture capture;
  ASSERT_EQ(directory->load("host:/bad.kwz", kBlocking, nullptr), 1);
  directory->reset();
  kwRecordingDevice::files().erase("host:/bad.kwz");
  EXPECT_EQ(pool->liveBlocks(), baseline);
}

// The lists of a decode hold what the file gave: the classes in TMET
// order, the strings, the root and name lists, and every decoded object.
TEST_F(KwzLoaderTest, ADecodedFileFillsTheLoadersLists) {
  const std::vector<uint8_t> file = graphFile();
  KwzDecoded decoded;
  ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, decoded.loader), 0);
  kwKWZLoader* loader = decoded.loader;
  // Two samples, the root list and the name list.
  EXPECT_EQ(decoded.objectCount(), 4);
  ASSERT_NE(loader->_root, nullptr);
  ASSERT_EQ(loader->_root->getCount(), 1);
  EXPECT_TRUE(loader->_root->getAt(0)->isOfType(KwzSample::_classMeta));
  EXPECT_NE(loader->_debugObjects->find(loader->_root), -1);
  ASSERT_NE(loader->_names, nullptr);
  EXPECT_STREQ((*loader->_names)[0].getText(), "root");
  EXPECT_EQ(loader->_namespaces, nullptr);
  // One entry per class, each a class of a decoded object; the type names
  // start with the first class's name.
  std::vector<std::string> classes;
  for (int i = 0; i < loader->_vtableList->getCount(); ++i) {
    classes.emplace_back(static_cast<kwMetaObject*>((*loader->_vtableList)[i])->getName().c_str());
  }
  ASSERT_FALSE(classes.empty());
  EXPECT_NE(std::find(classes.begin(), classes.end(), "KwzSample"), classes.end());
  EXPECT_NE(std::find(classes.begin(), classes.end(), "kwObjectList"), classes.end());
  EXPECT_NE(std::find(classes.begin(), classes.end(), "kwNameList"), classes.end());
  ASSERT_NE(loader->_typeNames, nullptr);
  EXPECT_EQ(std::string(loader->_typeNames), classes[0]);
  // The name "root" came through the string list.
  bool rootString = false;
  for (int i = 0; i < loader->_stringList->getCount(); ++i) {
    rootString = rootString || std::string((*loader->_stringList)[i].c_str()) == "root";
  }
  EXPECT_TRUE(rootString);
  // Handles are the decoder's only while it runs.
  EXPECT_EQ(loader->_memoryHandleList->getCount(), 0);
}

}  // namespace

namespace {

// Names no dependency lists go to the resolver sets: "metaobject.KwzSample"
// is the registered class, with one reference for the caller.
TEST_F(KwzLoaderTest, NamedExternalsResolveThroughTheResolverSets) {
  kwMetaObjectReferenceResolver::getClassMetaSafe();
  kwExternalReferenceSystem* system = kwExternalReferenceSystem::findInstance();
  ASSERT_NE(system, nullptr);
  kwKWZLoader* loader = kwKWZLoader::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->findNamedExternal("metaobject", "KwzSample"), nullptr);
  loader->_globalReferenceResolverSet = system->getGlobalReferenceResolverSet();
  kwObjectAddRef(loader->_globalReferenceResolverSet);
  kwMetaObject* meta = KwzSample::getClassMetaSafe();
  const uint32_t before = meta->getRefCount();
  kwObject* found = loader->findNamedExternal("metaobject", "KwzSample");
  EXPECT_EQ(found, meta);
  EXPECT_EQ(meta->getRefCount(), before + 1);
  kwObjectRelease(found);
  EXPECT_EQ(loader->findNamedExternal("metaobject", "NoSuchClass"), nullptr);
  EXPECT_EQ(loader->findNamedExternal("nosuchspace", "KwzSample"), nullptr);
  loader->release();
}

}  // namespace
