/*
 * Drives the SDK's allocation hooks, its default counting allocator, core start and stop,
 * singletons and reference counts. Hooks, allocator totals and singletons are process-wide, so a
 * test has to return its blocks and stop the core before the next one starts. Tests on the
 * NhMemory fixture use the default allocator directly, while the plain ones that need a running
 * core call init and quit themselves.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "online/sdk/nhCore/nh_core.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhCore/nh_singleton.h"
#include "online/sdk/nhMemory/nh_malloc_memory.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "sdk_test_support.h"

using sdktest::LogCapture;
using sdktest::SdkTest;

namespace {

using NhMemory = SdkTest;

// Depends on the core being stopped, which is asserted first: with hooks installed these calls
// would return real blocks.
TEST(NhMemoryHooks, EntryPointsAnswerNullWithoutHooks) {
  ASSERT_FALSE(nhCore::isInitialized());
  EXPECT_EQ(nhMemory::allocate(16), nullptr);
  EXPECT_EQ(nhMemory::reallocate(nullptr, 16), nullptr);
  nhMemory::deallocate(nullptr);  // nothing happens
  EXPECT_EQ(nhMemory::getAllocateFunction(), nullptr);
}

TEST_F(NhMemory, SizesBeyond32BitsAreRefusedBeforeTheHook) {
  // Hooks take a 32-bit size. Narrowing 2^32 would turn it into 0 and hand out a tiny block, so
  // the size is refused while it still has 64 bits.
  EXPECT_EQ(nhMemory::allocate(uint64_t(UINT32_MAX) + 1), nullptr);
  EXPECT_EQ(nhMemory::allocateZeroed(0x10000, 0x10000), nullptr);  // 2^32 computed in 64 bits
  void* p = nhMemory::allocate(8);
  ASSERT_NE(p, nullptr);
  // As with realloc, a refused resize leaves the old block with the caller, who still has to free
  // it.
  EXPECT_EQ(nhMemory::reallocate(p, uint64_t(1) << 33), nullptr);
  nhMemory::deallocate(p);  // the old block stayed valid
}

TEST_F(NhMemory, DefaultAllocatorAlignsAndCountsEveryBlock) {
  void* a = nhMemory::allocate(3);
  void* b = nhMemory::getAlignedAllocateFunction()(40, 64);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
  // Totals count the bytes asked for, without header or padding: 3 + 40 = 43.
  EXPECT_EQ(nhMallocMemory::getTotalBytes(), 43u);
  EXPECT_EQ(nhMallocMemory::getBlockCount(), 2u);
  EXPECT_EQ(nhMemory::getAlignedAllocateFunction()(8, 24), nullptr);  // not a power of two
  std::memcpy(a, "abc", 3);
  void* grown = nhMemory::reallocate(a, 1000);
  EXPECT_EQ(std::memcmp(grown, "abc", 3), 0);
  // The grown block replaces its old size in the total: 43 - 3 + 1000 = 1040.
  EXPECT_EQ(nhMallocMemory::getTotalBytes(), 1040u);
  // Reallocation may also raise the alignment, here from 64 to 128, even though the size shrinks.
  void* shrunk = nhMemory::getAlignedReallocateFunction()(b, 4, 128);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(shrunk) % 128, 0u);
  nhMemory::deallocate(grown);
  nhMemory::getAlignedDeallocateFunction()(shrunk);
  EXPECT_EQ(nhMallocMemory::getTotalBytes(), 0u);
  EXPECT_EQ(nhMallocMemory::getBlockCount(), 0u);
}

TEST(NhMemoryLeaks, QuitReportsTheBlocksStillLive) {
  nhCore::init(true);
  void* a = nhMemory::allocate(10);
  void* b = nhMemory::allocate(20);
  void* c = nhMemory::allocate(30);
  // Only the freed block leaves the report: 10 + 30 = 40 bytes in 2 allocations.
  nhMemory::deallocate(b);
  testing::internal::CaptureStderr();
  nhCore::quit();
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("*      NIGHTFEN MEMORY LEAKS DETECTED      *\n"), std::string::npos);
  EXPECT_NE(printed.find("40 Bytes leaked in 2 allocation(s)\n"), std::string::npos);
  // The leaked blocks are still live and can be returned.
  nhMallocMemory::deallocate(a);
  // Goes straight to the allocator because quit has taken the hooks away. Without these two calls
  // the next quit would report the blocks again.
  nhMallocMemory::deallocate(c);
  testing::internal::CaptureStderr();
  nhCore::init(true);
  nhCore::quit();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(NhMemory, ABlockWithABadGuardIsReportedAndLeftAlone) {
  LogCapture log;
  void* a = nhMemory::allocate(8);
  void* b = nhMemory::allocate(8);
  // The header lies directly in front of the pointer handed to the caller, so stepping back by its
  // size reaches the guard value.
  auto* header = reinterpret_cast<nhMallocMemory::Header*>(static_cast<char*>(b) - sizeof(nhMallocMemory::Header));
  header->magic = 0x1234;
  nhMemory::deallocate(b);
  EXPECT_EQ(log.count(" NH_MEMORY_MAGIC is incorrect."), 1);
  EXPECT_EQ(log.channelOf("NH_MEMORY_MAGIC"), "err/mallocmemory");
  EXPECT_EQ(nhMallocMemory::getBlockCount(), 2u);  // neither unlinked nor freed
  // Restoring the guard makes the block acceptable again, so both blocks can be returned before
  // the fixture stops the core.
  header->magic = nhMallocMemory::kMagic;
  nhMemory::deallocate(b);
  nhMemory::deallocate(a);
}

void* failingAllocate(uint32_t) { return nullptr; }

TEST(NhMemoryDeathTest, AnInstalledHookAnsweringNullIsFatal) {
  // The statement runs in a child process, so the failing hook does not stay installed for later
  // tests.
  EXPECT_DEATH(
      {
        nhMemory::setAllocateFunction(&failingAllocate);
        nhMemory::allocate(4);
      },
      "");
}

int g_customAllocations = 0;
void* countingAllocate(uint32_t size) {
  ++g_customAllocations;
  return std::malloc(size);
}
void countingDeallocate(void* p) { std::free(p); }

TEST(NhCore, InitAndQuitWarnWhenCalledTwice) {
  LogCapture log;
  nhCore::quit();
  EXPECT_EQ(log.count("quit() has been called twice without an intermediate init()"), 1);
  EXPECT_EQ(log.channelOf("quit()"), "warn/core");

  // Hooks must be in place before init(false), which installs none of its own.
  nhMemory::setAllocateFunction(&countingAllocate);
  nhMemory::setDeallocateFunction(&countingDeallocate);
  nhCore::init(false);  // keeps the caller's hooks
  EXPECT_EQ(nhMemory::getAllocateFunction(), &countingAllocate);
  // The second init only warns. Although it asks for the default allocator, the caller's hooks
  // stay.
  nhCore::init(true);
  EXPECT_EQ(log.count("init() has been called twice without an intermediate quit()"), 1);
  EXPECT_EQ(nhMemory::getAllocateFunction(), &countingAllocate);
  void* p = nhMemory::allocate(5);
  EXPECT_EQ(g_customAllocations, 1);
  nhMemory::deallocate(p);
  nhCore::quit();
  // Quit clears the hooks even when the caller installed them, so a later allocation answers null.
  EXPECT_EQ(nhMemory::getAllocateFunction(), nullptr);
  EXPECT_EQ(nhMemory::getDeallocateFunction(), nullptr);
  EXPECT_EQ(nhMemory::allocate(5), nullptr);
}

// Singletons record the order in which they go.
std::string g_destroyed;
struct ThirdSingleton {
  int value = 3;
};
struct FirstSingleton {
  virtual ~FirstSingleton() { g_destroyed += "first "; }
};
struct SecondSingleton {
  virtual ~SecondSingleton() {
    g_destroyed += "second ";
    // A singleton that does not exist any more is not made again during quit;
    // one that still exists is returned.
    lateFirst = nhSingleton<FirstSingleton>::getInstance();
    lateThird = nhSingleton<ThirdSingleton>::getInstance();
  }
  static inline FirstSingleton* lateFirst = nullptr;
  // Starts as a non-null dummy so that the null seen after quit must come from getInstance. It is
  // never dereferenced.
  static inline ThirdSingleton* lateThird = reinterpret_cast<ThirdSingleton*>(1);
};
TEST(NhSingleton, DestroyedInReverseAtQuitAndNeverRemadeDuringIt) {
  nhCore::init(true);
  FirstSingleton* first = nhSingleton<FirstSingleton>::getInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(nhSingleton<FirstSingleton>::getInstance(), first);
  ASSERT_NE(nhSingleton<SecondSingleton>::getInstance(), nullptr);
  nhCore::quit();
  // Second was made after First and goes before it, so First still exists while Second's
  // destructor asks for it. Third was not made before quit, so that request gets null.
  EXPECT_EQ(g_destroyed, "second first ");
  EXPECT_EQ(SecondSingleton::lateFirst, first);
  EXPECT_EQ(SecondSingleton::lateThird, nullptr);
  EXPECT_EQ(nhSingleton<FirstSingleton>::peekInstance(), nullptr);
  // The registry is a singleton too and goes with the others.
  EXPECT_EQ(nhSingleton<nhSingletonRegistryImpl>::peekInstance(), nullptr);

  // After quit a new registry starts with the next singleton.
  nhCore::init(true);
  EXPECT_NE(nhSingleton<ThirdSingleton>::getInstance(), nullptr);
  EXPECT_NE(nhSingleton<nhSingletonRegistryImpl>::peekInstance(), nullptr);
  nhCore::quit();
  EXPECT_EQ(nhMallocMemory::getTotalBytes(), 0u);
}

struct Counted : nhRefCounted {
  explicit Counted(int* destroyed) : destroyed(destroyed) {}
  ~Counted() override { ++*destroyed; }
  // Points at a counter outside the object, so the count can be read after the object is gone.
  int* destroyed;
};

TEST_F(NhMemory, ReferencesCountAndDestroyOnTheLastRelease) {
  int destroyed = 0;
  Counted* object = nhNew<Counted>(&destroyed);
  // A new object starts at zero; the first nhReference raises the count to one.
  EXPECT_EQ(object->getReferenceCount(), 0);
  {
    nhReference<Counted> a(object);
    nhReference<Counted> b = a;
    EXPECT_EQ(object->getReferenceCount(), 2);
    a = b;  // the same object: nothing changes
    // The alias turns the next line into a self-assignment, which must leave the count at 2.
    auto& same = a;
    a = same;
    EXPECT_EQ(object->getReferenceCount(), 2);
    b.release();
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(destroyed, 0);
    nhReference<Counted> other(nhNew<Counted>(&destroyed));
    // After b let go, a is the sole holder of the first object, so this assignment takes its count
    // to zero.
    a = other;  // drops the old object, which goes
    EXPECT_EQ(destroyed, 1);
  }
  // At the end of the block a and other both held the second object, yet it is destroyed once: 1 +
  // 1 = 2.
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
