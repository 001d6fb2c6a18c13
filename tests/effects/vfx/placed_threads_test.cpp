/*
 * Plays one effect holding every placed kind on a manager that uses the job queue and on one that
 * works inline, and compares what each frame leaves byte for byte. everyKind() builds the shared
 * data, playing() gives it a manager of its own, and step() runs a frame, waits for it and gathers
 * the results. A later queued run is held against the recorded frames of the first. The comparison
 * is exact, so random numbers, instance order and output order must not depend on which thread did
 * the work.
 */
#include <string>
#include <vector>

#include "core/runtime/threads/job_queue.h"
#include "render/scene/scene_nodes.h"
#include "tests/effects/vfx/vfx_placed_fixture.h"

// Every placed kind on the job queue's workers: the same vertices, model
// matrices and child bolts as on the owner thread and from one run to the
// next, with the children's bolts placed after the manager's wait.

namespace {

using namespace Vfx;

class PlacedThreads : public VfxTest::PlacedFixture {
 protected:
  void SetUp() override {
    PlacedFixture::SetUp();
    // Worker 1 is the second one. Without a thread of its own both managers would work on one
    // thread and the comparison would show nothing. A skip in SetUp() also keeps the test body
    // from running.
    const Core::jqWorker* second = Core::jqGetWorker(1);
    if (second == nullptr || !second->hasThread) GTEST_SKIP() << "the job queue runs on one thread here";
  }

  // What one frame left: the vertex bytes, the model copies' matrices and
  // the sub-effects' child bolts.
  struct Frame {
    // Strings serve as byte buffers here: they keep their length, so zero bytes inside are stored
    // and compared like any other.
    std::string vertices;
    std::string models;
    std::string bolts;
    bool operator==(const Frame& o) const { return vertices == o.vertices && models == o.models && bolts == o.bolts; }
  };

  // Copies the value's raw bytes, so it suits plain values such as matrices; a pointer inside
  // would be compared by address. Floats have to match to the last bit.
  template <class T>
  static void append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
  }

  // An effect of every kind: fountains of sprites, trails, models and
  // plain placed instances, and a tail chain of sub-effects whose children
  // draw a sprite and a trail on their bolts.
  kwVfxEffect* everyKind() {
    auto* info = made<Sg::kwSceneInfo>();
    Sg::kwGroup* scene = make<Sg::kwGroup>();
    info->setSceneGraph(scene);
    // The scene info keeps its own reference to the group, so the one from make() is given up
    // here.
    scene->release();
    const Core::kwHandle sceneHandle = handleOf(info);
    // 300 a second at 1/30 s makes ten births a frame. The second value of each range is a spread:
    // lives run from 0.5 to 1 s, so births and deaths overlap within the 30 frames, and the random
    // spreads show any thread that draws numbers in another order.
    auto fountain = [this](kwVfxPlacedPrimitiveData* data) {
      rate(data, 300.0f);
      data->_instanceLifeSpan = kwRangedFloat{0.5f, 0.5f};
      data->_velocity = kwRangedVector{Math::kwVec3f(-5.0f, -5.0f, 10.0f), Math::kwVec3f(10.0f, 10.0f, 10.0f)};
      data->_accelerationZ = kwVfxRangedCurve::constant(-9.8f);
      data->_drag = kwRangedFloat{0.0f, 0.5f};
      data->_placedPrimitiveFlags |= 1u << 1;  // _isBillboard
      return data;
    };
    auto* sprites = static_cast<kwVfxSpriteData*>(fountain(placed<kwVfxSpriteData>(0.0f)));
    sprites->_width = kwVfxRangedCurve::constant(2.0f);
    sprites->_animatedFrame = make<kwVfxAnimatedFrame>();
    sprites->_animatedFrame->_rows = 4;
    sprites->_animatedFrame->_columns = 4;
    sprites->_animatedFrame->_framesPerSecond = kwVfxRangedCurve::constant(12.0f);
    auto* trails = static_cast<kwVfxTrailData*>(fountain(placed<kwVfxTrailData>(0.0f)));
    trails->_width = kwVfxRangedCurve::constant(0.5f);
    auto* models = static_cast<kwVfxModelData*>(fountain(placed<kwVfxModelData>(0.0f)));
    models->_sceneHandle = sceneHandle;
    models->_rotationAxisInternal = Math::kwVec3f(0.0f, 0.0f, 1.0f);
    models->_rotationAngle.setRange(0.0f, 360.0f);
    models->_placedPrimitiveFlags |= 1u << 8;  // _isRotated
    auto* plain = fountain(placed<kwVfxPlacedPrimitiveData>(0.0f));

    // These live for 100 s, far longer than the run, so a child ends through its chain and not by
    // its own age.
    auto* drop = placed<kwVfxSpriteData>(1.0f, 100.0f);
    drop->_placedPrimitiveFlags |= (1u << 17) | (1u << 1);  // locked to the bolt, billboard
    auto* tail = placed<kwVfxTrailData>(1.0f, 100.0f);
    tail->_placedPrimitiveFlags |= (1u << 17) | (1u << 1);
    kwVfxEffect* child = effectOf({drop, tail});
    auto* chain = placed<kwVfxSubEffectData>(0.0f);
    rate(chain, 20.0f);
    // Lives of 0.4 to 0.6 s mean that the first chain instances die from about frame 12 on, so the
    // kill of their children is part of what is compared.
    chain->_instanceLifeSpan = kwRangedFloat{0.4f, 0.2f};
    chain->_velocity = kwRangedVector{Math::kwVec3f(-3.0f, -3.0f, 2.0f), Math::kwVec3f(6.0f, 6.0f, 4.0f)};
    chain->_effect = handleOf(child);
    chain->_chain = kChainTail;
    chain->_chainLength = kwRangedFloat{3.0f, 0.0f};
    chain->_childKill = SubEffectChildKill::kHardKill;
    return effectOf({sprites, trails, models, plain, chain});
  }

  // Each call makes its own budget and manager, so the runs share the effect's data but no pools
  // or instances.
  kwVfxManager* playing(bool useJobQueue, kwVfxEffect* effect) {
    auto* budget = made<VfxTest::TestBudget>();
    budget->_pghPoolSize = 64;
    budget->_geoAndMaterialPoolSize = 64;
    budget->_spawnedEffectPoolCapacity = 128;
    kwVfxManager* m = keep(VfxTest::makeManager(budget, false, useJobQueue));
    Math::kwMatrix44f view;
    view.makeLookAtDirection(Math::kwVec3f(0.0f, -40.0f, 5.0f), Math::kwVec3f(0.0f, 1.0f, 0.0f),
                             Math::kwVec3f(0.0f, 0.0f, 1.0f));
    Math::kwMatrix44f projection;
    // The first argument is 60 degrees in radians.
    projection.makePerspectiveProjection(1.0471976f, -1.0f, 1.0f, 0.1f, 1000.0f);
    m->setCamera(view, projection);
    Math::kwMatrix44f at;
    at.makeIdentity();
    Core::kwHandle handle;
    m->spawnEffectAt(handle, effect, at, 0xFFFF);
    return m;
  }

  static Frame step(kwVfxManager* m) {
    m->update(1.0f / 30.0f);
    // The vertices, matrices and bolts may be read only after this wait, because jobs could still
    // be writing them when update() returns.
    m->finishUpdate();
    Frame f;
    auto* recorder = static_cast<VfxTest::RecordingBuilder*>(m->_pgb);
    f.vertices = recorder->writtenBytes();
    // Emptied after copying, so that each frame's bytes stand alone and a difference is reported
    // at the frame where it arose.
    recorder->clear();
    for (Core::kwMetaObject* kind : {kwVfxModelData::getClassMetaSafe(), kwVfxSubEffectData::getClassMetaSafe()}) {
      kwVfxPrimitiveList* list = m->_primitiveInfoTable->findPrimitive(kind)->_primitiveList;
      for (int p = 0; p < list->getCount(); ++p) {
        for (kwVfxPrimitiveInstance* record : *list->getAt(p)->_instances) {
          if (kind == kwVfxModelData::getClassMetaSafe()) {
            append(f.models, static_cast<kwVfxModelInstance*>(record)->_matrix);
          } else if (kwVfxBolt* bolt = static_cast<kwVfxSubEffectInstance*>(record)->_childBolt) {
            // The bolt's matrix is taken only while the child effect's handle still finds its
            // object; the bolt of a child that has gone says nothing about this frame.
            if (static_cast<kwVfxSubEffectInstance*>(record)->_childEffect.getObject() != nullptr) {
              append(f.bolts, bolt->_matrix);
            }
          }
        }
      }
    }
    return f;
  }
};

TEST_F(PlacedThreads, EveryKindWritesTheSameOnTheWorkersInlineAndFromRunToRun) {
  kwVfxEffect* effect = everyKind();
  kwVfxManager* queued = playing(true, effect);
  kwVfxManager* inline_ = playing(false, effect);
  std::vector<Frame> first;
  for (int frame = 0; frame < 30; ++frame) {
    const Frame a = step(queued);
    const Frame b = step(inline_);
    // Two empty frames would compare equal, so there must be output each time. The models and
    // bolts are checked once after the loop for the same reason.
    ASSERT_FALSE(a.vertices.empty()) << frame;
    EXPECT_TRUE(a == b) << "frame " << frame << ": the workers' frame differs";
    first.push_back(a);
  }
  EXPECT_FALSE(first.back().models.empty());
  EXPECT_FALSE(first.back().bolts.empty());
  // A second run of the same effect.
  kwVfxManager* again = playing(true, effect);
  // This manager starts from nothing while the other two have already run 30 frames, so a match
  // shows that the result does not hang on state left behind by them.
  for (int frame = 0; frame < 30; ++frame) {
    EXPECT_TRUE(step(again) == first[static_cast<size_t>(frame)]) << "frame " << frame << " of the second run";
  }
  // The batch counter is static and shared by all the managers, so zero means that no batch of any
  // run is still open.
  EXPECT_EQ(Core::jqReadCounter(&kwVfxPrimitive::_updateBatchCounter), 0);
}

}  // namespace
