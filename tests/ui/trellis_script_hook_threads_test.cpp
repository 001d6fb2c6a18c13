/*
 * Eight threads wait on one flag, then prepare two shared hooks together, four threads to each.
 * Every thread records the bit it read. After the joins, the recorded bits must equal their hook's
 * final bit, and the two hooks' bits must differ.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/handles/name.h"
#include "core/runtime/memory/core_startup.h"
#include "ui/scripted/trellis_script_dispatch.h"

// A hook's key and memo slot are made once whichever threads first ask for
// them together.

namespace {

class HookThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
  }
  void TearDown() override { Core::kwCoreShutdown(); }
};

TEST_F(HookThreadsTest, KeysAndSlotsAreMadeOnceAcrossThreads) {
  // constinit rules out run-time construction, so nothing here runs ahead of the threads' prepare
  // calls.
  static constinit const TrellisScript::Hook first("onThreadedHook", nullptr);
  static constinit const TrellisScript::Hook second("onOtherThreadedHook", nullptr, {TrellisScript::Param::kInt});
  constexpr int kThreads = 8;
  std::atomic<bool> go{false};
  // Each thread writes only its own element, so no lock is needed: thread 3 fills seenSecond[3],
  // and seenFirst[3] stays 0.
  std::vector<uint64_t> seenFirst(kThreads, 0), seenSecond(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      const TrellisScript::Hook& hook = i % 2 == 0 ? first : second;
      hook.prepare();
      (i % 2 == 0 ? seenFirst : seenSecond)[static_cast<size_t>(i)] = hook.bit();
    });
  }
  // Without this gate, early threads could finish prepare before later ones exist.
  go.store(true, std::memory_order_release);
  for (std::thread& t : threads) t.join();
  ASSERT_NE(first.bit(), 0u);
  ASSERT_NE(second.bit(), 0u);
  EXPECT_NE(first.bit(), second.bit());
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(i % 2 == 0 ? seenFirst[static_cast<size_t>(i)] : seenSecond[static_cast<size_t>(i)],
              i % 2 == 0 ? first.bit() : second.bit());
  }
  EXPECT_EQ(first._keyHash, Core::kwName("onThreadedHook").getHash());
  // The capitals differ from the hook's spelling, so equality requires hashing that ignores case.
  EXPECT_EQ(second._keyHash, Core::kwName("ONOTHERTHREADEDHOOK").getHash());
  EXPECT_FALSE(first._none);
}

}  // namespace
