#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/object/registration/class_registration.h"
#include "tests/core/object/handles/handle_test_support.h"

using namespace Core;

KW_REGISTER_CLASS(HandleTestThing, KW_NO_FIELDS)

// Threads drop the last outside references of handle-bound objects and
// take and drop handles on shared names at once; every object is destroyed
// exactly once and no record is left behind.
TEST(HandleThreads, LastReferencesDroppedOnSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kObjects = 200;
  ASSERT_NE(manager(), nullptr);
  const unsigned records = manager()->getRecordCount();
  const int destroyedBefore = HandleTestThing::destroyed;

  std::vector<std::vector<HandleTestThing*>> objects(kThreads);
  for (auto& list : objects) {
    for (int i = 0; i < kObjects; ++i) {
      HandleTestThing* thing = makeThing();
      kwHandle handle;
      handle.assignObject(thing);  // runtime handle, bound until the last release
      list.push_back(thing);
    }
  }
  // The names are interned here: the string pool is used by one thread.
  std::vector<kwHandleName> names;
  for (int i = 0; i < 8; ++i) {
    char text[32];
    std::snprintf(text, sizeof(text), "shared.n%d", i);
    names.emplace_back(text);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kObjects; ++i) {
        kwHandle named{names[i % 8]};
        kwHandle copy(named);
        named.release();
        objects[t][i]->release();
        copy.release();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(HandleTestThing::destroyed, destroyedBefore + kThreads * kObjects);
  EXPECT_EQ(manager()->getRecordCount(), records);
}

// A handle is bound on one thread while another drops its reference: the
// release that leaves only the handle's reference sees the binding and
// unbinds the object (destroying it), however the two interleave. A release
// that took the handle bit from a word read before its subtraction could
// miss a binding made in between and leave the object alive, held by its
// handle alone.
TEST(HandleThreads, AReleaseSeesAHandleBoundWhileItRuns) {
  constexpr int kRounds = 2000;
  ASSERT_NE(manager(), nullptr);
  const unsigned records = manager()->getRecordCount();
  const int destroyedBefore = HandleTestThing::destroyed;
  for (int round = 0; round < kRounds; ++round) {
    HandleTestThing* thing = makeThing();  // this thread's reference
    kwObjectAddRef(thing);                 // the binder's
    std::atomic<bool> go{false};
    std::thread binder([&] {
      while (!go.load()) {
      }
      kwHandle handle;
      handle.assignObject(thing);
      thing->release();
    });
    go.store(true);
    thing->release();
    binder.join();
  }
  EXPECT_EQ(HandleTestThing::destroyed, destroyedBefore + kRounds);
  EXPECT_EQ(manager()->getRecordCount(), records);
}
