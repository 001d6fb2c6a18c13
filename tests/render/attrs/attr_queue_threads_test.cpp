#include <atomic>
#include <chrono>
#include <thread>

#include "core/object/registration/class_registration.h"
#include "core/runtime/threads/semaphore.h"
#include "render/attrs/attr_queue.h"
#include "tests/render/attrs/attr_fixture.h"

// The queue with a real draw thread on the recording fake: the hand-over
// of frames through frame-start and frame-done.

namespace Attrs {

void kwProbeAttr::apply(Gfx::kwVisualContext*) { probeLog().push_back(_value); }
KW_REGISTER_CLASS(kwProbeAttr, KW_FIELDS_kwProbeAttr)

namespace {

class AttrQueueThreadsTest : public AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    queue = kwAttrQueue::getInstance();
    ASSERT_NE(queue, nullptr);
    queue->setVisualContext(device);
    queue->init();
    queue->setThreaded(1);
  }
  void startDrawThread() {
    drawing = true;
    drawThread = std::thread([this] {
      while (drawing.load()) {
        queue->drawFrame();
        framesDrawn.fetch_add(1);
        // Holds the draw thread inside its frame while a test asks it to.
        while (holdDraw.load()) std::this_thread::yield();
      }
    });
  }
  void stopDrawThread() {
    queue->flush();
    drawing = false;
    queue->submit();  // wakes the draw thread, which sees the flag
    drawThread.join();
  }
  void TearDown() override {
    if (drawThread.joinable()) stopDrawThread();
    queue->setThreaded(0);
    queue->shutdown();
    queue->setVisualContext(nullptr);
    for (Core::kwObject* o : owned) o->release();
    AttrTest::TearDown();
  }
  kwProbeAttr* keep(kwProbeAttr* attr) {
    owned.push_back(attr);
    return attr;
  }

  kwAttrQueue* queue = nullptr;
  std::thread drawThread;
  std::atomic<bool> drawing{false};
  std::atomic<bool> holdDraw{false};
  std::atomic<int> framesDrawn{0};
  std::vector<Core::kwObject*> owned;
};

TEST_F(AttrQueueThreadsTest, FramesAreDrawnOneBehindInOrderWithTheirOwnCopies) {
  startDrawThread();
  kwProbeAttr* changing = keep(probe(0, true));
  for (int frame = 1; frame <= 20; ++frame) {
    changing->_value = frame * 10;
    queue->appendToList(queue->_attrList, changing);
    queue->appendToList(queue->_attrList, keep(probe(frame)));
    changing->_value = -1;  // changed after recording: never drawn
    queue->submit();
  }
  stopDrawThread();
  std::vector<int> expected;
  for (int frame = 1; frame <= 20; ++frame) {
    expected.push_back(frame * 10);
    expected.push_back(frame);
  }
  // The flush dropped at most the last frame, which may not have been drawn.
  std::vector<int> got = probeLog();
  ASSERT_GE(got.size(), expected.size() - 2);
  expected.resize(got.size());
  EXPECT_EQ(got, expected);
}

TEST_F(AttrQueueThreadsTest, TheFirstSubmitPassesAndTheSecondWaitsForTheDraw) {
  // No draw thread yet: the first submit after switching on passes at once
  // (frame-done starts with its one permit).
  queue->appendToList(queue->_attrList, keep(probe(1)));
  queue->submit();
  EXPECT_EQ(queue->_frameDone->getCount(), 0);
  // The second blocks until the draw thread has finished the first frame.
  std::atomic<bool> secondDone{false};
  std::thread second([&] {
    queue->appendToList(queue->_attrList, keep(probe(2)));
    queue->submit();
    secondDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(secondDone.load()) << "the second submit waits for the first frame's draw";
  holdDraw = true;
  startDrawThread();
  while (framesDrawn.load() < 1) std::this_thread::yield();
  second.join();
  EXPECT_TRUE(secondDone.load());
  holdDraw = false;
}

}  // namespace
}  // namespace Attrs
