#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/runtime/threads/thread.h"
#include "memory_context_fixture.h"
#include "tests/support/cases_apart.h"

namespace {

using Core::kwGetMemoryPool;
using Core::kwMemoryPool;

struct MemoryContextThreads : kwtest::MemoryContextFixture {
  void TearDown() override {
    kwtest::MemoryContextFixture::TearDown();
    Core::kwSetObjectSystemActive(false);
  }
};

// Pushes a frame binding `id` to `pool` on the calling thread.
void pushBinding(Core::kwMemoryContext* context, int id, kwMemoryPool* pool) {
  Core::kwMemoryPoolFrame* frame = nullptr;
  ASSERT_EQ(context->createMemoryPoolFrame(&frame, kwGetMemoryPool(Core::kwPoolIdStatic), 0), 0);
  ASSERT_EQ(context->pushMemoryPoolFrame(frame), 0);
  kwObjectRelease(frame);
  ASSERT_EQ(context->bindPoolInCurrentThread(id, pool, nullptr, -1), 0);
}

TEST_F(MemoryContextThreads, NewThreadsStartFromTheDefaultFramesAndKeepTheirOwn) {
  Core::kwSetObjectSystemActive(true);  // the Static pool gets its lock
  activate(true);
  ASSERT_NE(context->_staticPool->_lock, nullptr);
  Core::kwThread master;
  Core::kwThread::setCurrent(&master);
  kwMemoryPool* defaultPool = kwGetMemoryPool(7);
  Core::kwOsxSystemMemoryPool image, threadOwn, otherOwn;
  ASSERT_EQ(image.activate(), 0);
  ASSERT_EQ(threadOwn.activate(), 0);
  ASSERT_EQ(otherOwn.activate(), 0);

  pushBinding(context, Core::kwPoolIdImage, &image);
  ASSERT_EQ(context->setDefaultFramesFromCurrentThread(), 0);
  // Frames pushed afterwards on this thread are not part of the defaults.
  pushBinding(context, Core::kwPoolIdAudio, &image);

  std::promise<void> pushed;
  std::promise<void> checked;
  std::shared_future<void> checkedFuture = checked.get_future().share();
  kwMemoryPool* seenImage = nullptr;
  kwMemoryPool* seenAudio = nullptr;
  kwMemoryPool* seenOwn = nullptr;
  std::thread worker([&] {
    Core::kwThread self;
    Core::kwThread::setCurrent(&self);
    seenImage = kwGetMemoryPool(Core::kwPoolIdImage);
    seenAudio = kwGetMemoryPool(Core::kwPoolIdAudio);
    pushBinding(context, Core::kwPoolIdImage, &threadOwn);
    seenOwn = kwGetMemoryPool(Core::kwPoolIdImage);
    pushed.set_value();
    checkedFuture.wait();
    context->popMemoryPoolFrame();
  });
  pushed.get_future().wait();
  // While the worker's frame is pushed, neither this thread nor a new one
  // sees it; the new one pushes a frame of its own at the same time.
  EXPECT_EQ(kwGetMemoryPool(Core::kwPoolIdImage), &image);
  kwMemoryPool* secondSees = nullptr;
  kwMemoryPool* secondOwn = nullptr;
  std::thread second([&] {
    Core::kwThread self;
    Core::kwThread::setCurrent(&self);
    secondSees = kwGetMemoryPool(Core::kwPoolIdImage);
    pushBinding(context, Core::kwPoolIdImage, &otherOwn);
    secondOwn = kwGetMemoryPool(Core::kwPoolIdImage);
  });
  second.join();
  checked.set_value();
  worker.join();

  EXPECT_EQ(seenImage, &image);
  EXPECT_EQ(seenAudio, defaultPool);
  EXPECT_EQ(seenOwn, &threadOwn);
  EXPECT_EQ(secondSees, &image);
  EXPECT_EQ(secondOwn, &otherOwn);
  EXPECT_EQ(kwGetMemoryPool(Core::kwPoolIdAudio), &image);

  // A thread without an engine thread object runs on the default frames.
  kwMemoryPool* plainSees = nullptr;
  std::thread plain([&] { plainSees = kwGetMemoryPool(Core::kwPoolIdImage); });
  plain.join();
  EXPECT_EQ(plainSees, &image);

  master.setThreadLocalObject(Core::kwThread::kSlotFrameManager, nullptr);
  Core::kwThread::setCurrent(nullptr);
  context->deactivate();
}

// Threads read the default frames (those without an engine thread object
// for every lookup, new engine threads to copy them) while the main thread
// replaces them again and again: a replaced set stays readable.
TEST_F(MemoryContextThreads, DefaultFramesStayReadableWhileTheyAreReplaced) {
  Core::kwSetObjectSystemActive(true);
  activate(true);
  Core::kwThread master;
  Core::kwThread::setCurrent(&master);
  Core::kwOsxSystemMemoryPool image;
  ASSERT_EQ(image.activate(), 0);
  pushBinding(context, Core::kwPoolIdImage, &image);
  ASSERT_EQ(context->setDefaultFramesFromCurrentThread(), 0);

  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread plain([&] {
    while (!stop.load()) {
      if (kwGetMemoryPool(Core::kwPoolIdImage) != &image) wrong.fetch_add(1);
    }
  });
  std::thread spawner([&] {
    while (!stop.load()) {
      std::thread engineThread([&] {
        Core::kwThread self;
        Core::kwThread::setCurrent(&self);
        if (kwGetMemoryPool(Core::kwPoolIdImage) != &image) wrong.fetch_add(1);
        self.setThreadLocalObject(Core::kwThread::kSlotFrameManager, nullptr);
        Core::kwThread::setCurrent(nullptr);
      });
      engineThread.join();
    }
  });
  for (int i = 0; i < 300; ++i) ASSERT_EQ(context->setDefaultFramesFromCurrentThread(), 0);
  stop.store(true);
  plain.join();
  spawner.join();
  EXPECT_EQ(wrong.load(), 0);

  master.setThreadLocalObject(Core::kwThread::kSlotFrameManager, nullptr);
  Core::kwThread::setCurrent(nullptr);
  context->deactivate();
}

}  // namespace
