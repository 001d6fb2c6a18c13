/*
 * Drives the Core through whole start and stop cycles and checks what exists before, between and
 * after. A case first sets its start-up values and, where it needs file access, installs the
 * storage services. Then kwCoreInit builds the memory context, registry, handle manager and string
 * pool, and the last matching kwCoreShutdown takes them down. Report captures stand in for what
 * the Core would tell the user. The globals for shut-down callbacks rely on each case having its
 * own process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/core_storage_services.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/storage_catalogue.h"
#include "core/io/storage_object.h"
#include "core/object/handles/memory_handle_context.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/linker_map.h"
#include "core/object/containers/string_ref_list.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/text/string_ref.h"
#include "tests/support/report_capture.h"
#include "tests/support/cases_apart.h"

// Core start-up scenarios. Every case runs in a process of its own (the Core
// starts once per process), also when the program runs whole.

namespace {

using namespace Core;

// Both settings differ from what a start without configuration gives: the notify level is then
// kNotice, and the buffer size is not found at all. A test can thus tell whether this text was
// read.
constexpr const char kConfiguration[] =
    "<kilnworks><Core notifyReportLevel=\"kWarning\" stringPoolStatisticsLevel=\"2\"/>"
    "<Gfx dynamicVertexBufferSize=\"65536\"/></kilnworks>";

// Counts reports, not occurrences: a report holding the text twice adds 1.
int countReportsContaining(const kwReportCapture& capture, const char* text) {
  int n = 0;
  for (const auto& r : capture.reports()) n += r.text.find(text) != std::string::npos;
  return n;
}

TEST(CoreStartup, StartBuildsTheCoreAndTheLastStopTearsItDown) {
  // The services and the start-up values come before kwCoreInit, which reads the configuration
  // while it runs.
  kwInstallCoreStorageServices();
  kwGetCoreStartupValues().builtInConfiguration = kConfiguration;
  kwCoreInit(kwCoreHeaderVersion);
  ASSERT_EQ(kwGetCoreStartCount(), 1);
  EXPECT_TRUE(kwIsObjectSystemActive());
  ASSERT_NE(kwMemoryContext::get(), nullptr);
  EXPECT_TRUE(kwMemoryContext::get()->isActive());
  kwMemoryPool* defaultPool = kwGetMemoryPool(kwPoolIdDefault);
  ASSERT_NE(defaultPool, nullptr);
  EXPECT_STREQ(defaultPool->getName(), "Default");

  // The built-in text went through "ram:/kilnworks.xml" into the registry.
  kwRegistry* registry = kwGetCoreRegistry();
  ASSERT_NE(registry, nullptr);
  int size = 0;
  EXPECT_EQ(registry->getInt("Gfx/@dynamicVertexBufferSize", size), 0);
  EXPECT_EQ(size, 65536);
  EXPECT_EQ(kwGetNotifyReportLevel(), kWarning);
  // The memory file is gone again.
  kwFile* file = kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary));
  ASSERT_NE(file, nullptr);
  // A nonzero result from open means failure, which is the wanted outcome here.
  EXPECT_NE(file->open("ram:/kilnworks.xml", kwFile::kModeRead), 0);
  kwObjectRelease(file);

  {
    // Equal text shares one pooled string, so the two pointers match. The inner scope ends both
    // references before kwCoreShutdown runs.
    kwStringRef a("Core::kwObject");
    kwStringRef b("Core::kwObject");
    EXPECT_EQ(a.get(), b.get());
  }

  kwCoreShutdown();
  // The single start is matched, so the count goes from 1 to 0 and the accessors return null
  // instead of a stale object.
  EXPECT_EQ(kwGetCoreStartCount(), 0);
  EXPECT_FALSE(kwIsObjectSystemActive());
  EXPECT_EQ(kwMemoryContext::get(), nullptr);
  EXPECT_EQ(kwGetCoreRegistry(), nullptr);
}

// The first step registers the Core's first classes before the settings,
// the handle manager and the rest of the second step exist: each is listed
// before the singleton base, which the second step registers.
TEST(CoreStartup, TheFirstStepRegistersTheFirstCoreClasses) {
  kwInstallCoreStorageServices();
  kwCoreInit(kwCoreHeaderVersion);
  kwMetaRegistry* registry = kwMetaRegistry::get();
  ASSERT_NE(registry, nullptr);
  // The position of kwSingleton marks the border between the two steps. It must be a real index,
  // or the comparisons in the loop would prove nothing.
  const int singleton = registry->indexOfMetaObject(kwFindMetaObject("kwSingleton"));
  ASSERT_GE(singleton, 0);
  const char* const first[] = {
      "kwMetaEnum",         "kwCharList",       "kwIntList",           "kwUnsignedIntList",
      "kwSystemTime",       "kwFloatMetaField", "kwLongMetaField",     "kwUnsignedCharMetaField",
      "kwShortMetaField",   "kwPropertyFieldMetaField", "kwVectorArrayMetaField", "kwStaticMetaField",
      "kwCompoundMetaField", "kwStringObjectHashTable", "kwMemoryContext", "kwMemoStack",
  };
  for (const char* name : first) {
    kwMetaObject* meta = kwFindMetaObject(name);
    ASSERT_NE(meta, nullptr) << name;
    // A lower index means an earlier registration.
    EXPECT_LT(registry->indexOfMetaObject(meta), singleton) << name;
  }
  kwCoreShutdown();
}

// The name tables have twice the capacity of their lists (1024 metas and
// 128 enums) and find every meta registered by start-up by its name.
TEST(CoreStartup, TheNameTablesHaveTwiceTheListsCapacity) {
  kwInstallCoreStorageServices();
  kwCoreInit(kwCoreHeaderVersion);
  kwMetaRegistry* registry = kwMetaRegistry::get();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->getMetaNameTableCapacity(), 2048);
  EXPECT_EQ(registry->getEnumNameTableCapacity(), 256);
  for (int i = 0; i < registry->getMetaObjectCount(); ++i) {
    kwMetaObject* meta = registry->getMetaObject(i);
    // A meta without a name cannot be looked up by name.
    if (meta->_name.isEmpty()) continue;
    kwMetaObject* found = kwFindMetaObject(meta->_name.c_str());
    ASSERT_NE(found, nullptr) << meta->_name.c_str();
    // Compares names rather than pointers, so another meta with the same name would also pass.
    EXPECT_STREQ(found->_name.c_str(), meta->_name.c_str());
  }
  kwCoreShutdown();
}

TEST(CoreStartup, AStopAfterEveryCatalogueClassRegisteredLeavesNoBlockBehind) {
  // Metas whose fields own element kinds or member lists, classes that hold
  // their own meta in a field, and the registration side tables all go with
  // the last stop: the initial pools report nothing still allocated.
  kwInstallCoreStorageServices();
  kwCoreInit(kwCoreHeaderVersion);
  // Adds the storage classes to those the start registered, so the stop has more metas to free.
  kwRegisterStorageCatalogue();
  // The capture must exist before the stop, because leftover blocks are reported while the pools
  // go down.
  kwReportCapture capture;
  kwCoreShutdown();
  EXPECT_EQ(countReportsContaining(capture, "still allocated"), 0);
}

TEST(CoreStartup, AStopReleasesTheFileContextWithItsListsAndPools) {
  // The built-in configuration is read through the file context, whose
  // lists and pools live in the memory context's pools.
  kwInstallCoreStorageServices();
  kwGetCoreStartupValues().builtInConfiguration = kConfiguration;
  kwCoreInit(kwCoreHeaderVersion);
  kwRegisterStorageCatalogue();
  // Asks for the context without making one, so the same call can show after the stop that it is
  // gone.
  kwFileContext* context = kwFileContext::getExistingInstance();
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context->getWorkItemPool(), nullptr);
  EXPECT_GE(context->getWorkItemPool()->getPoolIndexValue(), 0);
  kwReportCapture capture;
  kwCoreShutdown();
  EXPECT_EQ(kwFileContext::getExistingInstance(), nullptr);
  EXPECT_EQ(countReportsContaining(capture, "still allocated"), 0);
}

// Callbacks passed as lambdas without captures cannot reach a test's locals, so they count here.
// Two cases use the counter and both expect it to start at 0.
int gShutdownCalls = 0;

TEST(CoreStartup, TheCoreHoldsTheHandleManagerFromStartUpToTheLastStop) {
  // These values only take effect if set before kwCoreInit. The table size comes back below as the
  // capacity 1024, and the lockable flag as isLockable() being false.
  kwGetCoreStartupValues().handleTableSize = 1024;
  kwGetCoreStartupValues().memoryHandleCapacity = 64;
  kwGetCoreStartupValues().lockableMemoryHandles = false;
  kwCoreInit(kwCoreHeaderVersion);
  kwObjectHandleManager* manager = kwGetCoreHandleManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager, kwObjectHandleManager::findInstance());
  // The singleton's creation reference and the Core's.
  EXPECT_EQ(manager->getRefCount(), 2u);
  ASSERT_NE(manager->_handleTable, nullptr);
  EXPECT_EQ(manager->_handleTable->getCapacity(), 1024);
  kwMemoryHandleContext* memoryHandles = kwMemoryHandleContext::getInstance();
  ASSERT_NE(memoryHandles, nullptr);
  EXPECT_FALSE(memoryHandles->isLockable());

  // Handles still work in the shut-down callbacks.
  kwAddShutdownCallback([] {
    kwHandle handle(kwHandleName("test.late"));
    gShutdownCalls += handle.isNull() ? 0 : 1;
  });
  kwCoreShutdown();
  EXPECT_EQ(gShutdownCalls, 1);
  EXPECT_EQ(kwGetCoreHandleManager(), nullptr);
  EXPECT_EQ(kwObjectHandleManager::findInstance(), nullptr);
}

TEST(CoreStartup, VersionMismatchIsReportedOnEveryCallAndStillCounts) {
  kwReportCapture capture;
  kwCoreInit(kwCoreHeaderVersion);
  EXPECT_EQ(countReportsContaining(capture, "do not match"), 0);
  // 0x70600 is 460288, the caller's number in the message; the Core's own 460544 is 0x70700. The
  // Core is already running, so this call only raises the count to 2 and reports.
  kwCoreInit(0x70600);
  EXPECT_EQ(kwGetCoreStartCount(), 2);
  // Fatal on purpose: back() below needs at least one report in the list.
  ASSERT_EQ(countReportsContaining(capture, "do not match"), 1);
  EXPECT_NE(capture.reports().back().text.find("(version 460544) do not match the currently registering dll or "
                                               "application (version 460288)"),
            std::string::npos);
  // Two starts need two stops. This one lowers the count from 2 to 1 and leaves the Core running.
  kwCoreShutdown();
  EXPECT_TRUE(kwIsObjectSystemActive());  // only the count moved
  kwCoreShutdown();
}

TEST(CoreStartup, MismatchIsSilentWhenTheSettingSaysSo) {
  // The setting is read during the same kwCoreInit call that compares versions, so it has to be in
  // place beforehand.
  kwGetCoreStartupValues().builtInConfiguration = "<kilnworks><Core failOnDllVersionMismatch=\"false\"/></kilnworks>";
  kwReportCapture capture;
  kwCoreInit(0x10000);
  EXPECT_EQ(countReportsContaining(capture, "do not match"), 0);
  kwCoreShutdown();
}

TEST(CoreStartup, WithoutConfigurationEverySettingTakesItsDefault) {
  kwInstallCoreStorageServices();
  kwGetCoreStartupValues().builtInConfiguration = kConfiguration;
  // Switches off the built-in text too, although it is set just above.
  kwGetCoreStartupValues().readConfiguration = false;
  kwCoreInit(kwCoreHeaderVersion);
  // 7 is a marker: a setting that is not found must leave the caller's variable untouched.
  int size = 7;
  EXPECT_NE(kwGetCoreRegistry()->getInt("Gfx/@dynamicVertexBufferSize", size), 0);
  EXPECT_EQ(size, 7);
  EXPECT_EQ(kwGetNotifyReportLevel(), kNotice);
  kwCoreShutdown();
}

// Each callback appends its letter, so the string records the order of the calls. "a" is added
// first and "b" second, which gives "ba" when the newest runs first.
std::string gShutdownOrder;

TEST(CoreStartup, NestedStartsOnlyCountAndCallbacksRunOnceNewestFirst) {
  kwCoreInit(kwCoreHeaderVersion);
  kwCoreInit(kwCoreHeaderVersion);
  kwAddShutdownCallback([] {
    ++gShutdownCalls;
    gShutdownOrder += "a";
  });
  kwAddShutdownCallback([] {
    ++gShutdownCalls;
    gShutdownOrder += "b";
  });
  // Lowers the count from 2 to 1, so no callback may run yet.
  kwCoreShutdown();
  EXPECT_EQ(gShutdownCalls, 0);
  EXPECT_TRUE(kwIsObjectSystemActive());
  kwCoreShutdown();
  EXPECT_EQ(gShutdownCalls, 2);
  EXPECT_EQ(gShutdownOrder, "ba");
}

// A stop with no start must not push the count to -1, nor use up the one start a process has. That
// is why the kwCoreInit that follows still works.
TEST(CoreStartup, UnmatchedShutdownIsRefusedAndReported) {
  kwReportCapture capture;
  kwCoreShutdown();
  EXPECT_EQ(kwGetCoreStartCount(), 0);
  EXPECT_EQ(countReportsContaining(capture, "without a matching kwCoreInit"), 1);
  // The next start still starts.
  kwCoreInit(kwCoreHeaderVersion);
  EXPECT_TRUE(kwIsObjectSystemActive());
  kwCoreShutdown();
}

TEST(CoreStartupDeathTest, AStartAfterTheLastStopStopsTheProcessWithAReport) {
  // The "threadsafe" style runs the program anew for the child process, so the child begins with a
  // Core that was never started.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        kwCoreInit(kwCoreHeaderVersion);
        kwCoreShutdown();
        kwCoreInit(kwCoreHeaderVersion);
      },
      "starts once per process and cannot start again");
}

// A memory context made before the Core (as a test's pools make one) would
// be stopped under its owner by the Core's shut-down, its pools' objects
// freed into the Core's Bootstrap heap: the start is refused instead.
TEST(CoreStartupDeathTest, AStartOverAMemoryContextMadeBeforeItStopsTheProcessWithAReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child must end inside kwCoreInit with this message; ending for another reason fails the
  // test, since the text is matched against its error output.
  EXPECT_DEATH(
      {
        kwMemoryContext* context = kwMemoryContext::create();
        if (context != nullptr) context->createInitialPools();
        kwCoreInit(kwCoreHeaderVersion);
      },
      "memory context or object system made outside the Core is running");
}

// mkdtemp writes the final name over the X characters, so the pattern is a writable array. An
// empty result means failure, which callers check before building paths from it.
std::string makeTempFolder() {
  char pattern[] = "/tmp/kwstartupXXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir != nullptr ? dir : "";
}

// Returns void because ASSERT_NE needs it. A failure leaves only this helper, and the calling test
// goes on.
void writeText(const std::string& path, const char* text) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text, f);
  std::fclose(f);
}

TEST(CoreStartup, ConfigurationFilesMergeInOrderAndEmptyPiecesAreDropped) {
  const std::string dir = makeTempFolder();
  ASSERT_FALSE(dir.empty());
  writeText(dir + "/one.xml", "<kilnworks><Gfx a=\"1\" b=\"1\"/></kilnworks>");
  writeText(dir + "/two.xml", "<kilnworks><Gfx b=\"2\"/></kilnworks>");
  // "host:" is the program's folder.
  ASSERT_EQ(kwSetProgramFolder(dir.c_str()), 0);
  // Splits at ";" into one.xml, an empty piece, missing.xml, two.xml and a last empty piece.
  // Neither the empty pieces nor the missing file may stop two.xml from being read.
  const std::string files = "host:/one.xml;;host:/missing.xml;host:/two.xml;";
  kwInstallCoreStorageServices();
  // The pointer stays valid through the start because files is a named local that outlives
  // kwCoreInit.
  kwGetCoreStartupValues().configurationFiles = files.c_str();
  kwCoreInit(kwCoreHeaderVersion);
  int a = 0, b = 0;
  EXPECT_EQ(kwGetCoreRegistry()->getInt("Gfx/@a", a), 0);
  EXPECT_EQ(kwGetCoreRegistry()->getInt("Gfx/@b", b), 0);
  // Only one.xml sets a, so it stays 1; b is 1 at first and then 2, as the later file wins.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  kwCoreShutdown();
}

TEST(CoreStartup, VirtualDevicesNameNewMedia) {
  const std::string dir = makeTempFolder();
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(mkdir((dir + "/data").c_str(), 0700), 0);
  writeText(dir + "/data/hello.txt", "hello");
  ASSERT_EQ(kwSetProgramFolder(dir.c_str()), 0);
  // The attribute name becomes the medium and its value the folder: "levels:/hello.txt" opens
  // "host:/data/hello.txt".
  const std::string configuration = "<kilnworks><Core><VirtualDevices levels=\"host:/data\"/></Core></kilnworks>";
  kwInstallCoreStorageServices();
  kwGetCoreStartupValues().builtInConfiguration = configuration.c_str();
  kwCoreInit(kwCoreHeaderVersion);
  kwFile* file = kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->open("levels:/hello.txt", kwFile::kModeRead), 0);
  // The array is zeroed and only 5 of its 8 bytes are read into, so the text stays terminated for
  // the comparison.
  char text[8] = {};
  EXPECT_EQ(file->read(text, 5), 5u);
  EXPECT_STREQ(text, "hello");
  file->close();
  kwObjectRelease(file);
  kwCoreShutdown();
}

// The linker map is read through the engine's file object: a storage path
// such as "host:/..." opens once the storage services are installed.
TEST(CoreStartup, TheLinkerMapIsReadThroughTheFileContext) {
  const std::string dir = makeTempFolder();
  ASSERT_FALSE(dir.empty());
  writeText(dir + "/app.map",
            "# Path: app\n# Address\tSize\tFile\tName\n"
            "0x00001000\t0x00000010\t[  1] _start\n0x00001010\t0x00000020\t[  1] _main\n");
  ASSERT_EQ(kwSetProgramFolder(dir.c_str()), 0);
  kwInstallCoreStorageServices();
  kwCoreInit(kwCoreHeaderVersion);
  {
    kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdDefault);
    // The lists take their memory from a Core pool, so the enclosing scope must end before
    // kwCoreShutdown.
    kwTDataList<uintptr_t> addresses(pool), sizes(pool);
    kwStringRefList names(pool);
    ASSERT_EQ(kwParseLinkerMap("host:/app.map", &addresses, &names, &sizes), 0);
    // The lines starting with "#" give no entries, which leaves _start at index 0 and _main at
    // index 1.
    ASSERT_EQ(names.getCount(), 2);
    EXPECT_STREQ(names[1].c_str(), "_main");
    EXPECT_EQ(addresses[1], uintptr_t{0x1010});
    EXPECT_EQ(sizes[1], uintptr_t{0x20});
    kwReportCapture capture;
    EXPECT_EQ(kwParseLinkerMap("host:/missing.map", &addresses, &names, &sizes), 1);
    EXPECT_EQ(capture.count(kWarning), 1);
  }
  kwCoreShutdown();
}

// The default string pool takes the start-up sizes.
TEST(CoreStartup, TheDefaultStringPoolTakesTheStartupSizes) {
  kwGetCoreStartupValues().stringBlockSize = 8192;
  kwGetCoreStartupValues().stringBucketCount = 64;
  kwCoreInit(kwCoreHeaderVersion);
  kwStringPool* strings = kwStringPool::getExistingDefaultPool();
  ASSERT_NE(strings, nullptr);
  // 64 buckets, doubled as the start-up's names outnumbered them.
  const unsigned buckets = strings->getBucketCount();
  // Accepts 64 times a power of two: 64, 128 and 256 pass, while 192 fails because 192 / 64 = 3
  // and 3 & 2 is not 0.
  EXPECT_TRUE(buckets >= 64u && buckets % 64u == 0 && ((buckets / 64u) & (buckets / 64u - 1)) == 0) << buckets;
  // The table grows before it holds more than two strings per bucket on average, for example 128
  // strings in 64 buckets.
  EXPECT_LE(strings->getCount(), 2 * buckets);
  EXPECT_EQ(strings->getBlockSize(), 8192u);
  EXPECT_EQ(strings->getMemoryPool(), kwGetMemoryPool(kwPoolIdString));
  kwCoreShutdown();
}

}  // namespace
