#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/memory/memory_system.h"
#include "tests/framework/memory/memory_fixture.h"

namespace {

using namespace Core;

// Threads created after the memory system resolve the Core's ids through
// the default frames it installed: "Default" is the persistent pool there
// too, and the locked temporary pool serves two threads at once.
TEST_F(MemorySystemTest, ALaterThreadResolvesTheDefaultIdToThePersistentPool) {
  startCore();
  std::string names[2];
  bool allocated[2] = {};
  auto work = [&](int index) {
    names[index] = kwGetMemoryPool(kwPoolIdDefault)->getName();
    kwMemoryPool* temporary = kwGetMemoryPool(kwPoolIdTemporary);
    allocated[index] = true;
    for (int i = 0; i < 200; ++i) {
      void* block = temporary->allocate(64);
      allocated[index] = allocated[index] && block != nullptr;
      temporary->free(block);
    }
  };
  std::thread a(work, 0);
  std::thread b(work, 1);
  a.join();
  b.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(names[i], "PyrewellPersistent");
    EXPECT_TRUE(allocated[i]);
  }
  EXPECT_STREQ(kwGetMemoryPool(kPoolIdPyrewellTemporary)->getName(), "PyrewellTemporary");
}

}  // namespace
