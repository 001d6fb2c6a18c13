/*
 * Runs the attribute queue step by step without a second thread, so the state between recording,
 * hand-over and drawing can be inspected. Recording fills the _attrList0 side of a double-buffered
 * list, submit swaps that to the _attrList1 side and releases frame-start, and drawFrame takes the
 * permit and applies what was handed over. A submit therefore has to come before each drawFrame
 * that is meant to draw. Applied probes leave their values in the shared probe log, which the
 * tests compare with the recorded order.
 */
#include "core/runtime/threads/semaphore.h"
#include "render/attrs/attr_queue.h"
#include "tests/render/attrs/attr_fixture.h"

// The queue driven on one thread: submit, then drawFrame as the draw
// thread would run it.

namespace Attrs {
namespace {

using Core::kError;
using Core::kwReportCapture;

// setThreaded is not called here, so submit returns without waiting for a draw and one thread can
// play both roles.
class AttrQueueTest : public AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    queue = kwAttrQueue::getInstance();
    ASSERT_NE(queue, nullptr);
    queue->setVisualContext(device);
    queue->init();
  }
  void TearDown() override {
    for (Core::kwObject* o : owned) o->release();
    // The queue comes from getInstance and outlasts the test, so what SetUp attached is undone
    // here, the context last.
    queue->shutdown();
    queue->setVisualContext(nullptr);
    AttrTest::TearDown();
  }
  // Leaves the release to TearDown, so a recorded pointer is still valid when its frame is drawn.
  kwProbeAttr* keep(kwProbeAttr* attr) {
    owned.push_back(attr);
    return attr;
  }
  void record(kwAttr* attr) { queue->appendToList(queue->_attrList, attr); }
  // Hands the frame over and draws it; what was applied.
  std::vector<int> drawn() {
    // Cleared first, so that the returned values come from this frame alone.
    probeLog().clear();
    queue->submit();
    // False means a frame was processed; true is the result when the wait for frame-start fails.
    EXPECT_FALSE(queue->drawFrame());
    return probeLog();
  }

  kwAttrQueue* queue = nullptr;
  std::vector<Core::kwObject*> owned;
};

TEST_F(AttrQueueTest, DisplayListsAreRecordedFlatToAnyDepth) {
  kwDisplayListAttr* inner = make<kwDisplayListAttr>();
  kwDisplayListAttr* outer = make<kwDisplayListAttr>();
  owned.push_back(inner);
  owned.push_back(outer);
  // Flattening goes depth first: outer holds 1, inner, 4 and inner holds 2, 3, which gives 1, 2,
  // 3, 4.
  inner->_contents->append(keep(probe(2)));
  inner->_contents->append(keep(probe(3)));
  outer->_contents->append(keep(probe(1)));
  outer->_contents->append(inner);
  outer->_contents->append(keep(probe(4)));
  record(outer);
  ASSERT_EQ(queue->_attrList->_attrList0->getCount(), 4) << "no display list is recorded";
  for (int i = 0; i < 4; ++i) EXPECT_NE(queue->_attrList->_attrList0->getAt(i)->getMeta(), kwDisplayListAttr::getClassMetaSafe());
  EXPECT_EQ(drawn(), (std::vector<int>{1, 2, 3, 4}));
  // A list that holds itself is reported and its loop not followed.
  inner->_contents->append(outer);
  kwReportCapture capture;
  // The submit inside drawn() swapped the buffers, so this recording starts from an empty list and
  // the count of 4 below is its own.
  record(outer);
  EXPECT_EQ(capture.count(kError), 1);
  EXPECT_EQ(queue->_attrList->_attrList0->getCount(), 4) << "the loop is not followed";
  // Cuts outer off the end of inner again, which breaks the loop before the fixture releases both
  // lists.
  inner->_contents->setCount(2);
}

TEST_F(AttrQueueTest, ReadOnlyCopiesAreDistinctAndLaterChangesAreNotDrawn) {
  kwProbeAttr* changing = keep(probe(10, true));
  // With _readOnlyCopy set, recording stores a pooled copy of the current state instead of the
  // pointer, so each record call freezes its own value: 10 here and 11 next.
  record(changing);
  changing->_value = 11;
  record(changing);
  changing->_value = 12;  // after recording: not drawn
  kwNonRefCountedAttrList* recorded = queue->_attrList->_attrList0;
  ASSERT_EQ(recorded->getCount(), 2);
  EXPECT_NE(recorded->getAt(0), recorded->getAt(1));
  EXPECT_NE(recorded->getAt(0), changing);
  // Pools are looked up by attribute class index. The pointer is taken before the submit, because
  // that swaps which pool table is current.
  kwAttrPool* pool = queue->getCurrentPools()->find(changing->_cachedAttrIndex);
  ASSERT_NE(pool, nullptr);
  EXPECT_TRUE(pool->contains(recorded->getAt(0)));
  EXPECT_TRUE(pool->contains(recorded->getAt(1)));
  EXPECT_FALSE(recorded->getAt(0)->_readOnlyCopy);
  EXPECT_EQ(drawn(), (std::vector<int>{10, 11}));
  // The copies live until the submit after the one that drew them.
  EXPECT_EQ(pool->getAllocatedCount(), 2u);
  // The submit in drawn() handed the copies over and this is the next one, so the count drops from
  // 2 to 0.
  queue->submit();
  EXPECT_EQ(pool->getAllocatedCount(), 0u);
}

TEST_F(AttrQueueTest, AReadOnlyCopyIntoAListWithoutAQueueRecordsTheAttributeItself) {
  kwDoubleBufferAttrList* loose = make<kwDoubleBufferAttrList>();
  kwProbeAttr* attr = keep(probe(5, true));
  kwReportCapture capture;
  // The pools for copies belong to a queue. A list without one reports an error and falls back to
  // the original pointer, so the attribute is still recorded.
  queue->appendToList(loose, attr);
  EXPECT_EQ(capture.count(kError), 1);
  ASSERT_EQ(loose->_attrList0->getCount(), 1);
  EXPECT_EQ(loose->_attrList0->getAt(0), attr);
  loose->release();
}

TEST_F(AttrQueueTest, DeferredObjectsLiveThroughTheirFrameAndGoInTheNextSubmit) {
  kwProbeAttr* held = probe(1);
  Core::kwObjectAddRef(held);  // the test's watch reference
  // The queue adds its own reference. The count goes 1 at creation, 2 with the watch reference, 3
  // here, 2 after the caller's release, and 1 once the second submit drops the queue's.
  queue->deferRelease(held);
  held->release();  // the caller lets go; the queue holds it
  EXPECT_EQ(held->getRefCount(), 2u);
  queue->submit();  // frame N handed over
  EXPECT_EQ(held->getRefCount(), 2u) << "still held while frame N is drawn";
  EXPECT_FALSE(queue->drawFrame());
  queue->submit();  // frame N + 1
  EXPECT_EQ(held->getRefCount(), 1u);
  held->release();
}

TEST_F(AttrQueueTest, FlushDrawsNothingAndEmptiesEverything) {
  record(keep(probe(1)));
  record(keep(probe(2, true)));
  queue->appendToList(queue->_postDrawAttrList, keep(probe(3)));
  kwProbeAttr* deferred = probe(9);
  Core::kwObjectAddRef(deferred);
  queue->deferRelease(deferred);
  deferred->release();
  queue->submit();
  // Recorded after the submit, so both buffers hold something when flush runs: probes 1 to 3 on
  // the handed-over side, 4 on the recording side.
  record(keep(probe(4)));
  const uint32_t frames = device->_drawSequenceId;
  queue->flush();
  // The frame number moves by two, one step for each of the two buffers that have to be emptied.
  EXPECT_EQ(device->_drawSequenceId, frames + 2);
  for (kwDoubleBufferAttrList* list : {queue->_attrList, queue->_postDrawAttrList}) {
    EXPECT_EQ(list->_attrList0->getCount(), 0);
    EXPECT_EQ(list->_attrList1->getCount(), 0);
  }
  EXPECT_EQ(queue->_deferredObjects0->getCount(), 0);
  EXPECT_EQ(queue->_deferredObjects1->getCount(), 0);
  EXPECT_EQ(deferred->getRefCount(), 1u);
  deferred->release();
  for (kwIntAttrPoolHashTable* pools : {queue->_attrPools0, queue->_attrPools1}) {
    // find may return null: only probe 2 was copied, and that went into the pool table of a single
    // frame.
    if (kwAttrPool* pool = pools->find(kwProbeAttr::getClassMetaSafe()->_id)) {
      EXPECT_EQ(pool->getAllocatedCount(), 0u);
    }
  }
  // The frame in flight when flushing is never drawn; the next starts empty.
  EXPECT_TRUE(drawn().empty());
  // The queue stays usable after a flush, without another init.
  record(keep(probe(5)));
  EXPECT_EQ(drawn(), (std::vector<int>{5}));
}

TEST_F(AttrQueueTest, SubmitWithoutADrawThreadSwapsFreesAdvancesAndSignalsOnce) {
  record(keep(probe(1)));
  record(keep(probe(2, true)));
  const uint32_t frames = device->_drawSequenceId;
  const int buffer = queue->_curBuffer;
  queue->submit();
  EXPECT_EQ(device->_drawSequenceId, frames + 1);
  EXPECT_NE(queue->_curBuffer, buffer);
  // _attrList0 is the side being recorded and _attrList1 the side being drawn, whichever value
  // _curBuffer has.
  EXPECT_EQ(queue->_attrList->_attrList0->getCount(), 0);
  EXPECT_EQ(queue->_attrList->_attrList1->getCount(), 2);
  EXPECT_EQ(queue->_frameStart->getCount(), 1) << "frame-start released once";
  EXPECT_FALSE(queue->drawFrame());
  EXPECT_EQ(probeLog(), (std::vector<int>{1, 2}));
  EXPECT_EQ(queue->_frameStart->getCount(), 0);
}

TEST_F(AttrQueueTest, PostDrawAttributesFollowThePresent) {
  record(keep(probe(1)));
  // Recorded into a list of its own, which is handed over by the same submit but applied after the
  // main list.
  queue->appendToList(queue->_postDrawAttrList, keep(probe(2)));
  queue->submit();
  gl.clear();
  probeLog().clear();
  EXPECT_FALSE(queue->drawFrame());
  EXPECT_EQ(probeLog(), (std::vector<int>{1, 2}));
}

TEST_F(AttrQueueTest, ShutdownResetsTheListsAndDropsTheSemaphores) {
  record(keep(probe(1)));
  queue->shutdown();
  EXPECT_EQ(queue->_frameStart, nullptr);
  EXPECT_EQ(queue->_frameDone, nullptr);
  EXPECT_EQ(queue->_listsToSwap->getCount(), 0);
  EXPECT_EQ(queue->_attrList->_attrQueue, nullptr);
  EXPECT_EQ(queue->_attrList->_attrList0->getCount(), 0);
  EXPECT_TRUE(queue->drawFrame()) << "no frame-start: the wait fails";
  // TearDown shuts the queue down once more, so it is brought back to the initialised state first.
  queue->init();
}

}  // namespace
}  // namespace Attrs
