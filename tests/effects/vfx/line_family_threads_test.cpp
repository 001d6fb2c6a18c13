/*
 * Builds data of one kind, plays four primitives of it for six frames on a new manager, and keeps
 * what the builder received in each frame. The test does this three times per kind, with the job
 * queue, without it and with it again, and compares the runs frame by frame. The data carries
 * ranged values, so a result that depended on the order of the work or on state left by an earlier
 * run could show in the bytes.
 */
#include <string>
#include <vector>

#include "core/runtime/threads/job_queue.h"
#include "tests/effects/vfx/vfx_line_family_fixture.h"

// The line family and the decal updated in batches on the job queue's
// workers write the same vertex bytes as on the owner thread, and the same
// again in a second run.

namespace {

using namespace Vfx;

class LineFamilyThreads : public VfxTest::LineFamilyFixture {
 protected:
  void SetUp() override {
    LineFamilyFixture::SetUp();
    // Worker 1 must have a thread of its own. Otherwise the queued run has no second thread to
    // differ on, and equal bytes would prove nothing. A skip in SetUp also keeps the test body
    // from running.
    const Core::jqWorker* second = Core::jqGetWorker(1);
    if (second == nullptr || !second->hasThread) GTEST_SKIP() << "the job queue runs on one thread here";
  }

  // Data of the kind with ranged widths, colours and velocities, born at
  // 60 a second for long lives.
  kwVfxPrimitiveData* dataOf(int kind) {
    const Math::kwVec3f from(-2.0f, 0.0f, 0.0f);
    const Math::kwVec3f to(2.0f, 1.0f, 0.5f);
    kwVfxPrimitiveData* data = nullptr;
    if (kind == 3) {
      auto* decal = kindData<kwVfxDecalData>(0.0f);
      decal->_radius = kwRangedFloat{0.5f, 1.0f};
      decal->_aspectRatio = kwRangedFloat{1.0f, 0.5f};
      decal->_spawnLocation->_offsetPos._range = Math::kwVec3f(2.0f, 2.0f, 0.5f);
      decal->_red.setRange(0.2f, 0.9f);
      data = decal;
    } else {
      // The kind must be 0 to 3: for another value no branch sets the pointer, and the writes
      // below go through null.
      kwVfxLineData* line = nullptr;
      if (kind == 0) line = segment<kwVfxLineData>(from, to, 0.0f);
      if (kind == 1) line = segment<kwVfxBezierData>(from, to, 0.0f);
      if (kind == 2) line = segment<kwVfxCylinderData>(from, to, 0.0f);
      line->_startWidth.setRange(0.2f, 1.0f);
      line->_red.setRange(0.1f, 0.8f);
      line->_alpha.setRange(0.5f, 1.0f);
      line->_orientationAngle.setRange(-30.0f, 30.0f);
      line->_startVelocity = kwRangedVector{Math::kwVec3f(0, 0, -1), Math::kwVec3f(0, 0, 2)};
      line->_startDrag = kwRangedFloat{0.0f, 2.0f};
      line->_startSpawnLocation->_offsetPos._range = Math::kwVec3f(1.0f, 1.0f, 1.0f);
      data = line;
    }
    // Six frames of 0.25 cover 1.5 seconds, so with lives of at least 5 no instance dies of age
    // within a run. At 60 a second, about 15 are born per primitive in a frame.
    data->_instanceLifeSpan = kwRangedFloat{5.0f, 5.0f};
    data->_lifeSpan = 10.0f;
    auto* rate = made<kwVfxRangedCurveSpawnRateData>();
    rate->_rateCurve = kwVfxRangedCurve::constant(60.0f);
    // The field is assigned directly, so the counts are moved by hand: one reference for the new
    // rate, then the old rate's given up before its pointer is overwritten.
    Core::kwObjectAddRef(rate);
    Core::kwObjectRelease(data->_spawnRate);
    data->_spawnRate = rate;
    return data;
  }

  // The bytes of six frames of four primitives of the kind.
  std::vector<std::string> run(int kind, bool useJobQueue) {
    auto* budget = made<VfxTest::TestBudget>();
    budget->_pghPoolSize = 512;
    budget->_geoAndMaterialPoolSize = 512;
    budget->_instanceCapacity = 8192;
    // The fixture's manager is replaced, so a run does not continue with the effects of the one
    // before.
    Core::kwObjectReleaseAndClear(manager);
    manager = VfxTest::makeManager(budget, false, useJobQueue);
    Math::kwMatrix44f view;
    view.makeLookAtDirection(Math::kwVec3f(0.0f, -10.0f, 0.0f), Math::kwVec3f(0.0f, 1.0f, 0.0f),
                             Math::kwVec3f(0.0f, 0.0f, 1.0f));
    Math::kwMatrix44f projection;
    projection.makePerspectiveProjection(1.5707964f, -1.0f, 1.0f, 0.1f, 1000.0f);
    manager->setCamera(view, projection);
    kwVfxEffect* effect = effectOf({});
    for (int p = 0; p < 4; ++p) effect->append(dataOf(kind));
    Core::kwHandle handle;
    manager->spawnEffect(handle, effect, nullptr, nullptr, 0xFFFF);
    std::vector<std::string> frames;
    for (int f = 0; f < 6; ++f) {
      // Without the clear, an entry would also hold the bytes of earlier frames.
      builder()->clear();
      frame(0.25f);
      frames.push_back(builder()->writtenBytes());
    }
    return frames;
  }
};

TEST_F(LineFamilyThreads, EveryKindWritesTheSameBytesOnTheWorkersInlineAndInASecondRun) {
  const char* const names[4] = {"line", "Bezier", "cylinder", "decal"};
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(names[kind]);
    const std::vector<std::string> queued = run(kind, true);
    const std::vector<std::string> inline_ = run(kind, false);
    const std::vector<std::string> again = run(kind, true);
    ASSERT_EQ(queued.size(), inline_.size());
    for (size_t f = 0; f < queued.size(); ++f) {
      // Guards the comparisons below: two empty buffers would also be equal.
      EXPECT_GT(queued[f].size(), 1000u) << "frame " << f;
      EXPECT_TRUE(queued[f] == inline_[f]) << "frame " << f << ": the workers' vertices differ";
      EXPECT_TRUE(queued[f] == again[f]) << "frame " << f << ": the second run differs";
    }
  }
  // The counter is static and shared by the primitives. Zero after the twelve runs means that no
  // update batch is still outstanding.
  EXPECT_EQ(Core::jqReadCounter(&kwVfxPrimitive::_updateBatchCounter), 0);
}

}  // namespace
