/*
 * Checks the budgets, pool bindings, per-file usage records and reporting helpers of MemorySystem.
 * The budget tests call static functions and read static results, so they run without starting the
 * Core. The tests on MemorySystemTest call startCore first, then reach pools by id through
 * kwGetMemoryPool and the running system through the fixture's memory pointer. Ids 44 to 51 name
 * the framework's pools, and many of the Core's own ids resolve to the same eight. Tests that
 * allocate give the blocks back to the pool they came from.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/io/file.h"
#include "core/io/storage_object.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/memory_startup_values.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/device_kind.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/engine_services.h"
#include "tests/framework/memory/memory_fixture.h"

namespace {

using namespace Core;

constexpr size_t kMiB = 0x100000;

// One row of expected sizes in bytes. Rows are filled by position, so the order of the fields is
// part of the table. The network and script budgets have no column because they are the same for
// every row and are checked as constants in the loop.
struct BudgetCase {
  const char* label;
  int device;
  const char* profile;
  size_t persistent, temporary, image, geometry, audio, audioVolatile;
};

TEST(MemoryBudgets, FollowTheDeviceKindAndTheEditorProfile) {
  // The last three rows share one device and differ in the profile: "saffrelClient" lifts the
  // persistent and temporary budgets to 64 MiB, while "saffrel" gives the same figures as no
  // profile, so a matching prefix is not enough.
  const BudgetCase cases[] = {
      {"iPhone 3GS", KW_CORE_DEVICE_IPHONE3GS, nullptr, 28 * kMiB, 1468006, 25 * kMiB, 8 * kMiB, 6 * kMiB, kMiB},
      {"iPad 2", KW_CORE_DEVICE_IPAD2, nullptr, 36 * kMiB, 3250585, 64 * kMiB, 8 * kMiB, 14 * kMiB, kMiB},
      {"iPhone 3G", KW_CORE_DEVICE_IPHONE3G, nullptr, 36 * kMiB, 1468006, 16 * kMiB, 2 * kMiB, 2 * kMiB, kMiB},
      {"first iPad", KW_CORE_DEVICE_IPAD, nullptr, 28 * kMiB, 1468006, 25 * kMiB, 8 * kMiB, 6 * kMiB, kMiB},
      {"unknown", KW_CORE_DEVICE_UNKNOWN, nullptr, 36 * kMiB, 3250585, 64 * kMiB, 8 * kMiB, 14 * kMiB, kMiB},
      {"editor client", KW_CORE_DEVICE_UNKNOWN, "saffrelClient", 64 * kMiB, 64 * kMiB, 64 * kMiB, 8 * kMiB,
       14 * kMiB, kMiB},
      {"other profile", KW_CORE_DEVICE_UNKNOWN, "saffrel", 36 * kMiB, 3250585, 64 * kMiB, 8 * kMiB, 14 * kMiB, kMiB},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each call overwrites the same static budgets, so a row has to be checked before the next one
    // is computed.
    MemorySystem::computeBudgetsFor(c.device, c.profile);
    EXPECT_EQ(MemorySystem::_persistentBudget, c.persistent);
    EXPECT_EQ(MemorySystem::_temporaryBudget, c.temporary);
    EXPECT_EQ(MemorySystem::_imageBudget, c.image);
    EXPECT_EQ(MemorySystem::_geometryBudget, c.geometry);
    EXPECT_EQ(MemorySystem::_audioBudget, c.audio);
    EXPECT_EQ(MemorySystem::_audioVolatileBudget, c.audioVolatile);
    EXPECT_EQ(MemorySystem::_networkBudget, 2 * kMiB);
    EXPECT_EQ(MemorySystem::_dotNetBudget, 4 * kMiB);
  }
}

TEST(MemoryBudgets, ThisMachineCountsAsAnUnknownDeviceAndReplacesTheCoreStartupSizes) {
  // The override is needed just while the budgets are computed. The results are stored in statics,
  // so they can be checked after it has been set back to null, and later tests do not inherit the
  // model.
  kwSetHardwareModelOverride("x86_64");
  MemorySystem::computeBudgets();
  kwSetHardwareModelOverride(nullptr);
  EXPECT_EQ(MemorySystem::_imageBudget, 64 * kMiB);
  EXPECT_EQ(MemorySystem::_temporaryBudget, 3250585u);
  const kwMemoryStartupValues& memory = kwGetMemoryStartupValues();
  EXPECT_EQ(memory.bootstrapPoolSize, 2 * kMiB);
  EXPECT_EQ(memory.staticPoolSize, 6 * kMiB);
  EXPECT_EQ(memory.stringPoolSize, 3 * kMiB);
  EXPECT_STREQ(memory.defaultPoolClassName, "kwSystemMemoryPool");
  EXPECT_EQ(memory.memoryDebugFlags, kwMemoryDebugSentinels);
  EXPECT_EQ(kwGetCoreStartupValues().handleTableSize, 1024u);
}

TEST_F(MemorySystemTest, EightPoolsAreBoundByIdWithTheCoreIdsResolvingToThem) {
  startCore(KW_CORE_DEVICE_IPHONE3GS);
  struct Binding {
    int id;
    const char* pool;
  };
  const Binding bindings[] = {
      {44, "PyrewellPersistent"}, {45, "PyrewellTemporary"}, {46, "PyrewellImage"},
      {47, "PyrewellGeometry"},   {48, "PyrewellAudio"},     {49, "PyrewellAudioVolatile"},
      {50, "PyrewellNetwork"},    {51, "PyrewellDotNet"},    {kwPoolIdDefault, "PyrewellPersistent"},
      {kwPoolIdVisualContext, "PyrewellPersistent"},          {kwPoolIdVertexObject, "PyrewellPersistent"},
      {kwPoolIdImageObject, "PyrewellPersistent"},            {kwPoolIdShader, "PyrewellPersistent"},
      {kwPoolIdShaderBinary, "PyrewellPersistent"},           {kwPoolIdVRAM, "PyrewellPersistent"},
      {kwPoolIdTemporary, "PyrewellTemporary"},               {kwPoolIdImage, "PyrewellImage"},
      {kwPoolIdVertex, "PyrewellGeometry"},                   {kwPoolIdAudio, "PyrewellAudio"},
      {kwPoolIdAudioVolatile, "PyrewellAudioVolatile"},       {kwPoolIdNetwork, "PyrewellNetwork"},
      {kwPoolIdDotNet, "PyrewellDotNet"},
  };
  // Pools are compared by name, which shows several ids leading to one pool: 44, the default id
  // and the shader ids all give "PyrewellPersistent".
  for (const Binding& b : bindings) {
    SCOPED_TRACE(b.id);
    kwMemoryPool* pool = kwGetMemoryPool(b.id);
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->getName(), b.pool);
  }
  // The alias is bound under the Core's name of its id.
  EXPECT_STREQ(kwMemoryContext::get()->getPoolNameOfId(kwPoolIdDotNet, -1), "DotNet");
  // Ids left alone keep the Core's pools.
  EXPECT_STRNE(kwGetMemoryPool(kwPoolIdMetaData)->getName(), "PyrewellPersistent");

  // Sizes are the budgets; the persistent pool holds the script pool.
  EXPECT_EQ(kwGetMemoryPool(44)->_size, 28 * kMiB);
  EXPECT_EQ(kwGetMemoryPool(51)->_size, 4 * kMiB);
  // Locked from the start: 45, 48, 49 and 50; the others once rendering
  // goes multithreaded.
  for (int id = 44; id <= 51; ++id) {
    // A lock is a non-null _lock pointer, and both directions are checked: a missing lock on 45
    // fails, and so does an early one on 44.
    SCOPED_TRACE(id);
    const bool locked = id == 45 || id == 48 || id == 49 || id == 50;
    EXPECT_EQ(kwGetMemoryPool(id)->_lock != nullptr, locked);
  }
}

TEST_F(MemorySystemTest, DefaultAllocationsLandInThePersistentPoolAlignedForThisHost) {
  startCore();
  kwMemoryPool* persistent = kwGetMemoryPool(44);
  // The braces turn the Core's id into an int, since the items of a braced list in a range-for
  // must share one type.
  for (int id : {int{kwPoolIdDefault}, 44, 45, 46, 47, 48, 49, 50, 51}) {
    SCOPED_TRACE(id);
    kwMemoryPool* pool = kwGetMemoryPool(id);
    EXPECT_GE(pool->_alignment, 16u);
    const size_t before = persistent->_userAllocated;
    // Three blocks are held at once because 24 is not a multiple of 16. Packed without rounding,
    // the second block would start 8 bytes off the boundary; a single block could pass by luck.
    void* blocks[3];
    for (void*& block : blocks) {
      block = pool->allocate(24);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    }
    // The script pool, 51, takes its memory from inside the persistent pool, so its blocks raise
    // the persistent count just as direct ones do: by at least 72 bytes for three blocks of 24.
    // Headers and rounding may add more, hence the lower bound.
    if (id == kwPoolIdDefault || id == 44 || id == 51) {
      EXPECT_GE(persistent->_userAllocated, before + 3 * 24);
    }
    for (void* block : blocks) pool->free(block);
  }
}

TEST_F(MemorySystemTest, LoadingAFileTwiceKeepsTheFirstDeltasAndTwoUnloadsDropTheRecord) {
  startCore();
  kwMemoryPool* persistent = kwGetMemoryPool(44);
  kwMemoryPool* dotNet = kwGetMemoryPool(51);
  kwMemoryPool* image = kwGetMemoryPool(46);

  // What is allocated between the begin and the end of a load is charged to that file: 4000, 1000
  // and 3000 bytes here, so the total must reach 8000.
  memory->beginFileLoad("levels:/a.kwz");
  void* p = persistent->allocate(4000);
  void* d = dotNet->allocate(1000);
  void* i = image->allocate(3000);
  memory->endFileLoad("levels:/a.kwz");
  FileMemoryUsageRecord* record = memory->findFileRecord("levels:/a.kwz");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->_loadCount, 1);
  EXPECT_GE(record->_dotNetUsed, 1000u);
  // The script pool's bytes are not counted twice.
  EXPECT_GE(record->_persistentUsed, 4000u);
  // The 1000 script bytes also sit in the persistent pool. Left in, they would push this figure to
  // at least 5000, so staying below that shows they were taken out.
  EXPECT_LT(record->_persistentUsed, 4000u + 1000u);
  EXPECT_GE(record->_imageUsed, 3000u);
  EXPECT_EQ(record->_audioUsed, 0u);
  EXPECT_GE(record->_totalUsed, 8000u);
  // The values are copied because the second load returns the same record object; comparing the
  // record with itself would prove nothing.
  const size_t firstPersistent = record->_persistentUsed;
  const size_t firstTotal = record->_totalUsed;

  memory->beginFileLoad("levels:/a.kwz");
  // A size unlike the first load's 4000, so a record that was replaced or added to would show
  // different figures.
  void* q = persistent->allocate(9000);
  memory->endFileLoad("levels:/a.kwz");
  ASSERT_EQ(memory->findFileRecord("levels:/a.kwz"), record);
  EXPECT_EQ(record->_loadCount, 2);
  EXPECT_EQ(record->_persistentUsed, firstPersistent);
  EXPECT_EQ(record->_totalUsed, firstTotal);

  memory->endFileUnload("levels:/a.kwz");
  ASSERT_EQ(memory->findFileRecord("levels:/a.kwz"), record);
  EXPECT_EQ(record->_loadCount, 1);
  // The count goes from 1 to 0 here and the record disappears, so the record pointer must not be
  // read after this call.
  memory->endFileUnload("levels:/a.kwz");
  EXPECT_EQ(memory->findFileRecord("levels:/a.kwz"), nullptr);

  // Ends without a record are ignored.
  memory->endFileUnload("levels:/a.kwz");
  memory->endFileLoad("levels:/never.kwz");
  EXPECT_EQ(memory->findFileRecord("levels:/never.kwz"), nullptr);
  // Unloading drops the bookkeeping, not the memory, so the blocks are still freed by hand.
  for (void* block : {p, q}) persistent->free(block);
  dotNet->free(d);
  image->free(i);
}

TEST_F(MemorySystemTest, MemorySizesFormatAtTheUnitEdges) {
  struct Case {
    size_t bytes;
    const char* text;
  };
  // The unit is chosen from the byte count before rounding: 1048575 is below 1 MB, so it stays in
  // KB and rounds up to "1024.0 KB". GB is the largest unit, which is why 5 << 40 reads "5120.0
  // GB"; the shift is done in size_t because it would overflow an int.
  const Case cases[] = {
      {0, "0 bytes"},           {1023, "1023 bytes"},         {1024, "1.0 KB"},
      {1536, "1.5 KB"},         {1048575, "1024.0 KB"},       {1048576, "1.0 MB"},
      {1073741823, "1024.0 MB"}, {1073741824, "1.0 GB"},      {1610612736, "1.5 GB"},
      {size_t{5} << 40, "5120.0 GB"},
  };
  startCore();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_STREQ(MemorySystem::formatMemorySize(c.bytes).c_str(), c.text);
  }
}

TEST_F(MemorySystemTest, MemoryUseAnswersForTheFourScriptKindsOnly) {
  startCore();
  EXPECT_EQ(MemorySystem::getMemoryUse(4), -1);
  EXPECT_EQ(MemorySystem::getMemoryUse(-1), -1);
  // The index is the script kind: kind 0 reads pool 45 and kind 3 reads pool 48. Kinds outside 0
  // to 3 give -1, so the result is a signed int.
  const int ids[] = {45, 46, 47, 48};
  for (int kind = 0; kind < 4; ++kind) {
    EXPECT_EQ(MemorySystem::getMemoryUse(kind), static_cast<int>(kwGetMemoryPool(ids[kind])->_totalAllocated));
  }
}

// Clicks every option it is asked about once.
struct ClickingServices : EngineServices {
  // Returning true counts as a click, so one update goes through every entry, and the vector keeps
  // the order of the questions.
  bool debugMenuOption(const char* path) override {
    asked.push_back(path);
    return true;
  }
  std::vector<std::string> asked;
};

TEST_F(MemorySystemTest, TheDebugMenuServesItsFourEntries) {
  startCore();
  ClickingServices services;
  setEngineServices(&services);
  memory->update();
  // The services object is a local, so the global pointer is cleared before it goes out of scope.
  setEngineServices(nullptr);
  EXPECT_EQ(services.asked, (std::vector<std::string>{"Pyrewell/Memory/Dump Memory Pools",
                                                      "Pyrewell/Memory/Dump Texture Usage CSV",
                                                      "Pyrewell/Memory/Print String Statistics",
                                                      "Pyrewell/Memory/Print OHM Statistics"}));
}

TEST_F(MemorySystemTest, TheTextureTableStartsWithItsHeaderAndAnUnopenableFileWritesNothing) {
  startCore();
  MemorySystem::writeTextureUsageCsv("ram:/TextureUsage.csv");
  kwFile* file = kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->open("ram:/TextureUsage.csv", kwFile::kModeRead), 0);
  char text[256] = {};
  // One byte less than the buffer is read, and the string is built from the returned length.
  // Comparing the whole text also shows that no texture rows follow the header.
  const uint64_t length = file->read(text, sizeof(text) - 1);
  kwObjectRelease(file);
  EXPECT_EQ(std::string(text, length), "Texture File,Image File,Size,Compressed,Memory,Memory (bytes)\n");

  // There is nothing to compare here: the test passes if the call returns normally when the folder
  // does not exist.
  MemorySystem::writeTextureUsageCsv("host:/nonexistent-folder/x/TextureUsage.csv");
}

}  // namespace
