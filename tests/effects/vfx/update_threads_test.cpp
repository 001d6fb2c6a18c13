/*
 * Runs managers with heavy particle loads and checks what their update batches leave behind. Each
 * frame is an update, which may queue batches, then a finishUpdate, which waits for them; vertices
 * and instance records are read after such a wait. Managers on the job queue share one static
 * batch counter unless given another, so one manager's wait can cover a second manager's work.
 */
#include <string>
#include <vector>

#include "core/runtime/threads/job_queue.h"
#include "tests/effects/vfx/vfx_manager_fixture.h"
#include "tests/effects/vfx/vfx_test_kinds_impl.h"

// The update batches on the job queue's workers: the same vertices as on
// the owner thread, and one manager's wait covering another's batches.

namespace {

using namespace Vfx;
using VfxTest::TestBudget;
using VfxTest::TestInstance;

class UpdateThreads : public VfxTest::ManagerFixture {
 protected:
  void SetUp() override {
    ManagerFixture::SetUp();
    // Worker 1 is the second one; without a thread behind it, batches would not run alongside the
    // owner, so the test body is skipped.
    const Core::jqWorker* second = Core::jqGetWorker(1);
    if (second == nullptr || !second->hasThread) GTEST_SKIP() << "the job queue runs on one thread here";
  }
  // A manager playing six primitives of 400 instances (each several helpers
  // and jobs), with or without the job queue.
  kwVfxManager* playing(bool useJobQueue) {
    auto* budget = made<TestBudget>();
    // Six primitives of 400 need 2400 instances, more than the default budget of 512.
    budget->_TestPrimitiveInstanceCount = 4096;
    budget->_pghPoolSize = 64;
    budget->_geoAndMaterialPoolSize = 64;
    kwVfxManager* m = VfxTest::makeManager(budget, false, useJobQueue);
    kwVfxEffect* effect = effectOf({});
    for (int p = 0; p < 6; ++p) effect->append(testData(400.0f, 100.0f, 10.0f));
    Core::kwHandle handle;
    m->spawnEffect(handle, effect, nullptr, nullptr, 0xFFFF);
    return m;
  }
  static std::string frameBytes(kwVfxManager* m) {
    auto* recorder = static_cast<VfxTest::RecordingBuilder*>(m->_pgb);
    std::string bytes = recorder->writtenBytes();
    // Clearing here keeps each comparison to one frame's vertices.
    recorder->clear();
    return bytes;
  }
};

TEST_F(UpdateThreads, BatchesOnTheWorkersWriteTheSameVerticesAsInline) {
  kwVfxManager* queued = keep(playing(true));
  kwVfxManager* inline_ = keep(playing(false));
  for (int frame = 0; frame < 5; ++frame) {
    for (kwVfxManager* m : {queued, inline_}) {
      m->update(0.05f);
      m->finishUpdate();
    }
    const std::string a = frameBytes(queued);
    const std::string b = frameBytes(inline_);
    // Two empty frames would compare equal and prove nothing.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.size(), b.size()) << frame;
    EXPECT_TRUE(a == b) << "frame " << frame << ": the vertices differ";
  }
  EXPECT_EQ(Core::jqReadCounter(&kwVfxPrimitive::_updateBatchCounter), 0);
}

TEST_F(UpdateThreads, EitherManagersFinishWaitsForEveryBatch) {
  kwVfxManager* a = keep(playing(true));
  kwVfxManager* b = keep(playing(true));
  ASSERT_EQ(a->_batchCounter, b->_batchCounter) << "one counter for both";
  for (int frame = 0; frame < 3; ++frame) {
    a->update(0.05f);
    b->update(0.05f);
    a->finishUpdate();
    EXPECT_EQ(Core::jqReadCounter(b->_batchCounter), 0) << "b's batches are done too";
    kwVfxPrimitiveList* list = b->_primitiveInfoTable->findPrimitive(VfxTest::TestPrimitiveData::getClassMetaSafe())
                                   ->_primitiveList;
    for (int p = 0; p < list->getCount(); ++p) {
      for (int i = 0; i < list->getAt(p)->_instances->getCount(); ++i) {
        // Instances are all born in the first step and outlive the loop, so after frame 2 each has
        // 3 updates.
        ASSERT_EQ(static_cast<TestInstance*>((*list->getAt(p)->_instances)[i])->_updates, frame + 1);
      }
    }
    b->finishUpdate();
  }
  // A fresh counter keeps a manager's batches to itself.
  int32_t own = 0;
  // Swapped between frames, when b has no batches outstanding.
  b->_batchCounter = &own;
  a->update(0.05f);
  b->update(0.05f);
  b->finishUpdate();
  EXPECT_EQ(Core::jqReadCounter(&own), 0);
  a->finishUpdate();
}

}  // namespace
