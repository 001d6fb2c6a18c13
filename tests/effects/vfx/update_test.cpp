/*
 * Steps the manager through frames and compares what each instance recorded about its updates with
 * the batches the recording builder received and the nodes hung into the scene. Most tests use a
 * test primitive that notes its life, its random draws and whether it had a geometry helper to
 * write to. A frame advances the clock and the effects' ages, spawns instances, cuts them into
 * helpers, updates them in jobs and hangs the result under the type's scene group. Budgets shrink
 * single pools, so that a chosen step of this path fails while the rest carries on.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "effects/vfx/vfx_clock.h"
#include "math/aa_box.h"
#include "math/aa_box_pool.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_nodes.h"
#include "tests/effects/vfx/vfx_manager_fixture.h"
#include "tests/support/report_capture.h"

// The frame: the effect clock and timelines, the spawn step, the cutting of
// a type's instances into geometry batches and jobs, and the frame's scene
// objects.

namespace {

using namespace Vfx;
using VfxTest::TestBudget;
using VfxTest::TestInstance;
using VfxTest::TestPrimitiveData;
using VfxTest::UpdateCall;

class Update : public VfxTest::ManagerFixture {
 protected:
  // Null when the effect has ended or has no primitive i, so a test can ask after a frame that may
  // have retired it.
  kwVfxPrimitive* primitiveOf(const Core::kwHandle& handle, int i = 0) {
    kwVfxSpawnedEffect* s = spawned(handle);
    return s != nullptr && i < s->getCount() ? s->getAt(i) : nullptr;
  }
  static TestInstance* instanceOf(kwVfxPrimitive* primitive, int i) {
    return static_cast<TestInstance*>((*primitive->_instances)[i]);
  }
};

TEST_F(Update, TheViewConeHoldsWhatTheCameraSees) {
  start();
  // A camera at the origin looking along +y, up z, a 60-degree view: the
  // cone around it has a half angle of 45 degrees.
  Math::kwMatrix44f view;
  view.makeLookAtDirection(Math::kwVec3f(0.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 1.0f, 0.0f),
                           Math::kwVec3f(0.0f, 0.0f, 1.0f));
  Math::kwMatrix44f projection;
  projection.makePerspectiveProjection(1.0471976f, -1.0f, 1.0f, 0.1f, 1000.0f);
  manager->setCamera(view, projection);
  EXPECT_FALSE(manager->_doSkipCulling);
  EXPECT_NEAR(manager->_viewDirection.y, -1.0f, 1e-5f) << "the backward axis";
  struct Row {
    Math::kwVec3f centre;
    float radius;
    bool visible;
  };
  // The sphere test measures against the cone's sides, extended behind the camera. The point 10
  // behind lies 10 x sin 45 = 7.07 from them, so radius 5 is hidden and 9 is visible, although the
  // camera itself is 10 away. The point at (30, 10) lies (30 - 10) x 0.707 = 14.1 outside, well
  // within a radius of 40.
  for (const Row& row : {Row{{0, 10, 0}, 0, true}, Row{{0, -10, 0}, 0, false}, Row{{30, 10, 0}, 0, false},
                         Row{{30, 10, 0}, 40, true}, Row{{0, -10, 0}, 5, false}, Row{{0, -10, 0}, 9, true}}) {
    EXPECT_EQ(manager->isVisible(row.centre, row.radius), row.visible)
        << row.centre.x << " " << row.centre.y << " r " << row.radius;
  }
  EXPECT_TRUE(manager->isDebugSphereCulled(Math::kwVec3f(0.0f, 5000.0f, 0.0f), 10.0f)) << "beyond 3000";
  // What counts is the size relative to the distance: 1 / 500 is dropped here, while 5 / 50 is
  // kept below.
  EXPECT_TRUE(manager->isDebugSphereCulled(Math::kwVec3f(0.0f, 500.0f, 0.0f), 1.0f)) << "too small to see";
  EXPECT_FALSE(manager->isDebugSphereCulled(Math::kwVec3f(0.0f, 50.0f, 0.0f), 5.0f));
  // An orthographic projection is never culled.
  Math::kwMatrix44f flat;
  flat.makeOrthographicProjection(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 100.0f);
  manager->setCamera(view, flat);
  EXPECT_TRUE(manager->_doSkipCulling);
  // The same point behind the camera was hidden under the perspective view.
  EXPECT_TRUE(manager->isVisible(Math::kwVec3f(0.0f, -10.0f, 0.0f), 0.0f));
  EXPECT_FALSE(manager->isDebugBoxCulled(Math::kwVec3f(0, -10, 0), Math::kwVec3f(1, -10, 0), view));
}

TEST_F(Update, PlacedInstancesSortByTheirDistance) {
  start();
  manager->_viewPosition = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  kwVfxPlacedPrimitiveInstance records[3];
  const float xs[3] = {5.0f, -9.0f, 1.0f};
  auto* list = made<kwVfxPrimitiveInstanceList>();
  for (int i = 0; i < 3; ++i) {
    records[i]._worldPosition = Math::kwVec3f(xs[i], 0.0f, 0.0f);
    list->append(&records[i]);
  }
  kwVfxSortPlacedInstances(manager, list, kSortBackToFront);
  EXPECT_EQ((*list)[0], &records[1]);
  EXPECT_EQ((*list)[2], &records[2]);
  // The key is the squared distance, (-9) x (-9) = 81, which orders like the distance and needs no
  // square root.
  EXPECT_EQ(records[1]._sortKey, 81.0f);
  kwVfxSortPlacedInstances(manager, list, kSortFrontToBack);
  EXPECT_EQ((*list)[0], &records[2]);
  EXPECT_EQ((*list)[2], &records[1]);
  // Sorting front to back would now move this record to the end, so finding it still in the middle
  // shows that kSortNone moves nothing.
  records[0]._worldPosition = Math::kwVec3f(100.0f, 0.0f, 0.0f);
  kwVfxSortPlacedInstances(manager, list, kSortNone);
  EXPECT_EQ((*list)[1], &records[0]) << "left as it was";
  // The records live on this test's stack, so the list must let go of them before they disappear.
  list->setCount(0);
}

TEST_F(Update, TheClockAndAnEffectsAgeWrapAtThePeriod) {
  start();
  const float w = Core::kwTimeArithmetic::getWrapPeriod();
  // Two frames of 0.1 s carry the clock over the end of the period: w - 0.05 becomes 0.05 and then
  // 0.15. The age is set only before the second frame, so it ends at 0.05.
  manager->_timeInfo->_time = w - 0.05f;
  Core::kwHandle handle = spawn(effectOf({testData(1.0f, 1e6f, 1e6f)}));
  frame(0.1f);
  spawned(handle)->_age = w - 0.05f;
  frame(0.1f);
  EXPECT_GE(manager->_timeInfo->_time, 0.0f);
  EXPECT_LT(manager->_timeInfo->_time, w);
  EXPECT_NEAR(manager->_timeInfo->_time, 0.15f, 1e-2f);
  EXPECT_NEAR(spawned(handle)->_age, 0.05f, 1e-2f);
  // Going the short way round the period, 0.05 comes 0.1 s after w - 0.05, although it is the
  // smaller number.
  EXPECT_TRUE(kwVfxIsLater(0.05f, w - 0.05f));
  EXPECT_NEAR(kwVfxWrappedDifference(0.05f, w - 0.05f), 0.1f, 1e-2f);
}

TEST_F(Update, LoopsWrapBackAndSoftKillsPlayTheOutro) {
  start();
  // _loopEnd 0: no loop; the age just grows.
  Core::kwHandle plain = spawn(effectOf({testData(1.0f, 0.05f, 0.3f)}, 0.0f));
  float last = -1.0f;
  for (int i = 0; i < 3; ++i) {
    frame(0.1f);
    ASSERT_NE(spawned(plain), nullptr);
    EXPECT_GT(spawned(plain)->_age, last);
    last = spawned(plain)->_age;
  }
  frame(0.1f);
  EXPECT_EQ(plain.getObject(), nullptr) << "past its life and without instances";

  // A loop from 0.5 to 1.0 steps back by what the age ran past its end.
  kwVfxEffect* looping = effectOf({testData(1.0f, 0.25f, 5.0f)}, 1.0f);
  looping->_loopStart = 0.5f;
  Core::kwHandle loop = spawn(looping);
  // Ten frames of 0.12 s make 1.2 s, which passes the loop's end at 1.0. An age of 1.08, for
  // example, becomes 0.58.
  for (int i = 0; i < 10; ++i) frame(0.12f);
  EXPECT_GE(spawned(loop)->_age, 0.5f);
  EXPECT_LE(spawned(loop)->_age, 1.2f);

  // Soft-killed: one jump to the loop's end, then the outro. The normal
  // primitive keeps spawning in it; the one of endless instances does not.
  auto* rate = made<kwVfxRangedCurveSpawnRateData>();
  rate->_rateCurve = kwVfxRangedCurve::constant(10.0f);
  rate->_minCount = 0;
  auto* normal = testData(0.0f, 0.25f, 2.0f);
  // Both primitives share this rate, and each holds a reference of its own, hence one
  // kwObjectAddRef() for each.
  Core::kwObjectAddRef(rate);
  normal->_spawnRate = rate;
  auto* endless = testData(0.0f, 0.25f, 2.0f);
  Core::kwObjectAddRef(rate);
  endless->_spawnRate = rate;
  endless->_primitiveFlags |= 2;  // _infiniteInstanceLifeSpan
  kwVfxEffect* outro = effectOf({normal, endless}, 1.0f);
  Core::kwHandle handle = spawn(outro);
  for (int i = 0; i < 3; ++i) frame(0.1f);
  ASSERT_NE(spawned(handle), nullptr);
  // The count just before the soft kill is the upper limit for the endless primitive through the
  // whole outro.
  const int endlessCount = primitiveOf(handle, 1)->_instances->getCount();
  EXPECT_GE(endlessCount, 2);
  manager->killSpawnedEffect(handle, 0);
  frame(0.1f);
  EXPECT_NEAR(spawned(handle)->_age, 1.1f, 1e-5f) << "jumped to the loop's end";
  frame(0.1f);
  frame(0.1f);
  EXPECT_NEAR(spawned(handle)->_age, 1.3f, 1e-4f) << "no second jump, no loop";
  EXPECT_GE(primitiveOf(handle, 0)->_instances->getCount(), 2) << "the outro spawns";
  int frames = 0;
  while (handle.getObject() != nullptr && frames < 40) {
    kwVfxSpawnedEffect* s = spawned(handle);
    for (int i = 0; i < s->getCount(); ++i) {
      // Identified by its source data and not by its index, since the list may shrink as
      // primitives retire.
      if (s->getAt(i)->_source == endless) {
        EXPECT_LE(s->getAt(i)->_instances->getCount(), endlessCount);
      }
    }
    frame(0.1f);
    ++frames;
  }
  EXPECT_EQ(handle.getObject(), nullptr) << "ended once every primitive retired";
  // At age 1.3 the primitives, with a life of 2 s, have about 0.7 s left. An end within three
  // frames would mean that the outro was cut short.
  EXPECT_GT(frames, 3);
}

TEST_F(Update, BirthTimesAndLifeFractions) {
  start();
  // Four born in one step: instance i of n starts i / n of the step old.
  auto* data = testData(4.0f, 10.0f, 2.0f);
  Core::kwHandle handle = spawn(effectOf({data}));
  frame(0.1f);
  kwVfxPrimitive* primitive = primitiveOf(handle);
  ASSERT_EQ(primitive->_instances->getCount(), 4);
  for (int i = 0; i < 4; ++i) {
    // For instance 3 this is 3 / 4 of the 0.1 s step, 0.075.
    EXPECT_FLOAT_EQ(instanceOf(primitive, i)->_life, 0.025f * static_cast<float>(i)) << i;
    // The birth time is a fraction of the primitive's life, here 2 s: instance 3 gives 0.75 x 0.05
    // = 0.0375.
    EXPECT_FLOAT_EQ(instanceOf(primitive, i)->_bornAt, 0.0f + 0.25f * static_cast<float>(i) * (0.1f / 2.0f)) << i;
    EXPECT_EQ(instanceOf(primitive, i)->_lifeSpan, 10.0f);
  }
  // A life span of 0 or below: evaluated at t = 0 every frame.
  auto* rate = made<kwVfxRangedCurveSpawnRateData>();
  rate->_rateCurve = kwVfxRangedCurve::constant(20.0f);
  rate->_minCount = 0;
  for (float span : {0.0f, -1.0f}) {
    auto* still = testData(0.0f, 10.0f, span);
    Core::kwObjectAddRef(rate);
    still->_spawnRate = rate;
    Core::kwHandle h = spawn(effectOf({still}));
    for (int i = 0; i < 3; ++i) frame(0.1f);
    kwVfxPrimitive* p = primitiveOf(h);
    ASSERT_NE(p, nullptr) << span;
    // 20 a second over three frames of 0.1 s gives six instances, so a life span of 0 or below
    // does not stop the spawning.
    ASSERT_EQ(p->_instances->getCount(), 6) << span;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(instanceOf(p, i)->_bornAt, 0.0f) << span;
  }
}

TEST_F(Update, PerInstanceRandomValuesRepeatEveryFrame) {
  start();
  Core::kwHandle handle = spawn(effectOf({testData(3.0f)}));
  frame();
  kwVfxPrimitive* primitive = primitiveOf(handle);
  std::vector<float> first;
  std::vector<uint32_t> seeds;
  for (int i = 0; i < 3; ++i) {
    // The first value an instance draws in an update. It has to repeat, or whatever is derived
    // from it would change from frame to frame.
    first.push_back(instanceOf(primitive, i)->_drawn[0]);
    seeds.push_back(instanceOf(primitive, i)->_rng._seed);
  }
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[1], first[2]);
  // Each instance starts from the generator the one before it left,
  // rotated.
  EXPECT_NE(seeds[0], seeds[1]);
  for (int f = 0; f < 3; ++f) {
    frame();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(instanceOf(primitive, i)->_drawn[0], first[static_cast<size_t>(i)]);
      EXPECT_EQ(instanceOf(primitive, i)->_rng._seed, seeds[static_cast<size_t>(i)]);
      // The first frame was update 1, so f = 0 expects 2. This also shows that the equal values
      // come from new updates and not from records left untouched.
      EXPECT_EQ(instanceOf(primitive, i)->_updates, f + 2);
    }
  }
}

TEST_F(Update, InstancesAreCutIntoBatchesAndJobs) {
  struct Row {
    const char* what;
    int primitives;
    int instances;  // each
    bool share;
    // Each instance takes 10 vertices, and each batch ends up 2 short of that total: 273 x 10 - 2
    // = 2728 and 27 x 10 - 2 = 268. When primitives share, two of 100 fit below the limit of 273
    // and a third does not, so 200 x 10 - 2 = 1998 appears twice.
    std::vector<int> batchVertices;
    // The last number of a call is how many primitives the job covers. Without sharing, 200
    // instances precede the third primitive and 300 the fourth, so only the fourth passes 256 and
    // begins a job. With sharing, the fourth begins in the middle of the second helper, and all
    // four stay in one job.
    std::vector<UpdateCall> jobs;
    // The first helper of a job needs no advance, so in the row without sharing instance 300 is
    // absent: it begins the second job.
    std::vector<int> advances;  // instances (over all primitives) that begin a new helper within a job
  };
  // 10 vertices of 24 bytes: 65536 / 240 = 273 instances per helper.
  const Row rows[] = {
      {"one of 300", 1, 300, false, {2728, 268}, {{0, 0, 1}}, {273}},
      // The fourth primitive begins a new job (more than 256 instances
      // before it), at that job's first helper.
      {"four of 100", 4, 100, false, {998, 998, 998, 998}, {{0, 0, 3}, {3, 3, 1}}, {100, 200}},
      {"four of 100 sharing", 4, 100, true, {1998, 1998}, {{0, 0, 4}}, {200}},
  };
  for (const Row& row : rows) {
    auto* budget = made<TestBudget>();
    budget->_TestPrimitiveInstanceCount = 512;
    start(budget);
    ASSERT_EQ(builder()->stride, 24) << row.what;
    std::vector<kwVfxPrimitiveData*> data;
    kwVfxEffect* effect = effectOf({});
    for (int p = 0; p < row.primitives; ++p) {
      auto* d = testData(static_cast<float>(row.instances));
      d->_shareGeometry = row.share;
      effect->append(d);
    }
    Core::kwHandle handle = spawn(effect);
    // The recorded calls are shared by all rows and would otherwise add up.
    VfxTest::updateCalls().clear();
    frame();
    std::vector<int> vertices;
    for (const VfxTest::RecordingBuilder::Batch& b : builder()->batches) {
      vertices.push_back(b.vertexCount);
      EXPECT_EQ(b.written, b.vertexCount) << row.what << ": the helper was filled";
    }
    EXPECT_EQ(vertices, row.batchVertices) << row.what;
    EXPECT_EQ(VfxTest::updateCalls(), row.jobs) << row.what;
    // The type's primitive list is in address order, the effect's in data
    // order: walk the type's.
    kwVfxPrimitiveList* list = testInfo()->_primitiveList;
    // Counts across all the primitives, to match the numbering of row.advances.
    int n = 0;
    for (int p = 0; p < list->getCount(); ++p) {
      for (int i = 0; i < list->getAt(p)->_instances->getCount(); ++i, ++n) {
        TestInstance* instance = instanceOf(list->getAt(p), i);
        const bool begins = std::find(row.advances.begin(), row.advances.end(), n) != row.advances.end();
        EXPECT_EQ(instance->_sawAdvance, begins) << row.what << " instance " << n;
        EXPECT_TRUE(instance->_hadHelper) << row.what;
        // A flag left set would make the instance move on to another helper at its next update.
        EXPECT_FALSE(instance->advancePgh()) << row.what << ": cleared after use";
      }
    }
    // The frame's geometry hangs under the type's group, with its bounds.
    Sg::kwGroup* root = testInfo()->_sceneRoot;
    // One geometry node for each batch.
    ASSERT_EQ(root->getChildCount(), static_cast<int>(row.batchVertices.size())) << row.what;
    auto* geometry = static_cast<Sg::kwGeometry*>(root->getChild(0));
    ASSERT_NE(geometry->_bound, nullptr) << row.what;
    bool hung = false;
    for (int c = 0; c < manager->_sceneRoot->getChildCount(); ++c) hung = hung || manager->_sceneRoot->getChild(c) == root;
    EXPECT_TRUE(hung) << row.what;
    (void)handle;
  }
}

TEST_F(Update, AUniqueHelperTypeGetsOneHelperPerInstance) {
  start();
  auto* decal = made<kwVfxDecalData>();
  decal->_instanceLifeSpan = kwRangedFloat{10.0f, 0.0f};
  kwVfxSpawnRateData* rate = countOf(3.0f);
  Core::kwObjectAddRef(rate);
  decal->_spawnRate = rate;
  Core::kwHandle handle = spawn(effectOf({decal}));
  frame();
  ASSERT_EQ(builder()->batches.size(), 3u);
  // Three instances would easily fit into one helper, so the three batches come from the type's
  // own rule and not from a size limit.
  for (const VfxTest::RecordingBuilder::Batch& b : builder()->batches) EXPECT_EQ(b.vertexCount, 14);
  kwVfxPrimitive* primitive = primitiveOf(handle);
  ASSERT_EQ(primitive->_instances->getCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE((*primitive->_instances)[i]->advancePgh()) << "updated: flag cleared";
}

TEST_F(Update, AFullHelperListDropsTheFramesGeometryAndGrowsForTheNext) {
  for (bool fixed : {false, true}) {
    auto* budget = made<TestBudget>();
    // One primitive leaves room for a single helper entry, but 300 instances need two, for 273 and
    // 27.
    budget->_TestPrimitiveCount = 1;
    budget->_TestPrimitiveInstanceCount = 300;
    budget->_instanceCapacity = 1024;
    start(budget, fixed);
    Core::kwHandle handle = spawn(effectOf({testData(300.0f)}));
    frame();
    EXPECT_EQ(builder()->batches.size(), 1u) << "one helper list entry";
    EXPECT_TRUE(manager->_outOfMemory);
    EXPECT_NE(std::strstr(manager->_outOfMemoryCallSite.c_str(), "allocatePgh"), nullptr);
    EXPECT_NE(std::strstr(manager->_outOfMemoryCallSite.c_str(), "TestPrimitive"), nullptr);
    kwVfxPrimitive* primitive = primitiveOf(handle);
    // Instance 299 belongs to the 27 that found no helper. Its update still runs, so its life goes
    // on although it is not drawn.
    EXPECT_EQ(instanceOf(primitive, 299)->_updates, 1) << "updated without a helper";
    EXPECT_FALSE(instanceOf(primitive, 299)->_hadHelper);
    // Leaves only the second frame's batches to be counted.
    builder()->clear();
    frame();
    EXPECT_EQ(builder()->batches.size(), fixed ? 1u : 2u) << (fixed ? "fixed lists never grow" : "doubled");
    // The state is set anew each frame: the grown list clears it, while the fixed one runs out
    // again.
    EXPECT_EQ(manager->_outOfMemory, fixed);
  }
}

TEST_F(Update, ExhaustedScenePoolsDropTheirBatchesAndAreReportedOnce) {
  struct Row {
    const char* what;
    uint32_t pgh;
    uint32_t geometry;
    bool refuse;  // the builder has no room for any batch
    int drawn;    // batches hung into the scene
    const char* operation;
    const char* setting;  // named in the one report
  };
  const Row rows[] = {
      {"helpers", 1, 8, false, 1, "allocatePgh", "\"_pghPoolSize\""},
      {"geometry", 8, 1, false, 1, "allocatePgh", "\"_geoAndMaterialPoolSize\""},
      {"dynamic vertices", 8, 8, true, 0, "allocatePgh", "\"Gfx/@dynamicVertexBufferSize\""},
  };
  for (const Row& row : rows) {
    auto* budget = made<TestBudget>();
    budget->_pghPoolSize = row.pgh;
    budget->_geoAndMaterialPoolSize = row.geometry;
    start(budget, /*fixed=*/true);
    // With the pools at 8, this makes the vertex buffer the only thing that can fail in the third
    // row.
    builder()->refuse = row.refuse;
    kwVfxEffect* effect = effectOf({testData(2.0f), testData(2.0f)});
    spawn(effect);
    Core::kwReportCapture reports;
    // The shortage returns in each of the three frames and is flagged each time, whereas the
    // report appears only in the first.
    for (int f = 0; f < 3; ++f) {
      frame();
      EXPECT_TRUE(manager->_outOfMemory) << row.what << " frame " << f;
      EXPECT_NE(std::strstr(manager->_outOfMemoryCallSite.c_str(), row.operation), nullptr) << row.what;
      EXPECT_EQ(testInfo()->_sceneRoot->getChildCount(), row.drawn) << row.what;
    }
    int said = 0;
    for (const Core::kwReportCapture::Report& r : reports.reports()) {
      // A report counts when it both names the setting and says to raise it. The comparison adds 1
      // or 0.
      said += r.text.find(row.setting) != std::string::npos && r.text.find("raise") != std::string::npos;
    }
    EXPECT_EQ(said, 1) << row.what << ": once over three frames";
    EXPECT_EQ(reports.reports().size(), 1u) << row.what;
    for (int p = 0; p < testInfo()->_primitiveList->getCount(); ++p) {
      // One update per frame, also for the primitive whose batch was dropped.
      EXPECT_EQ(instanceOf(testInfo()->_primitiveList->getAt(p), 0)->_updates, 3) << row.what;
    }
  }
  // Bounding boxes run out after the batches were written: that geometry is
  // not hung into the scene.
  auto* budget = made<TestBudget>();
  budget->_pghPoolSize = 1;
  budget->_geoAndMaterialPoolSize = 8;
  start(budget, /*fixed=*/true);
  // The box pool took its capacity of 1 from the budget above. It stays fixed while the helper
  // pool is allowed to grow, so two helpers are filled and only the second box is missing.
  manager->_boundingBoxPool->_fixed = true;
  EXPECT_EQ(manager->_boundingBoxPool->_capacity, 1u);
  // A second type of geometry: one helper each, two helpers in all.
  manager->_pghPool->_fixed = false;
  spawn(effectOf({testData(2.0f), testData(2.0f)}));
  frame();
  EXPECT_EQ(testInfo()->_sceneRoot->getChildCount(), 1);
  // The call site names the later step, the building of the scene, and not allocatePgh as in the
  // rows above.
  EXPECT_NE(std::strstr(manager->_outOfMemoryCallSite.c_str(), "buildPrimitiveSceneGraph"), nullptr);
}

TEST_F(Update, ADyingInstanceSpawnsItsDeathEffectOnANewBoltWithEveryLayer) {
  start();
  kwVfxEffect* death = effectOf({testData(1.0f)});
  Core::kwHandle deathHandle;
  Core::kwObjectHandleManager::getInstance()->addRuntime(deathHandle, death);
  // The instance's life is 0 after the first frame, 0.1 after the second and would be 0.2 in the
  // third, past its span of 0.15, so it dies in the third.
  auto* data = testData(1.0f, 0.15f, 1.0f);
  data->_deathFx = deathHandle;
  Core::kwHandle handle = spawn(effectOf({data}), 0x0001);
  frame(0.1f);
  frame(0.1f);
  EXPECT_EQ(manager->_effects->getCount(), 1);
  frame(0.1f);
  ASSERT_EQ(manager->_effects->getCount(), 2) << "the instance died";
  kwVfxSpawnedEffect* child = manager->_effects->getAt(1);
  EXPECT_EQ(child->_source, death);
  // The parent was spawned with layer 0x0001 only, and the death effect does not inherit that
  // mask.
  EXPECT_EQ(child->_spawnLayers, 0xFFFF);
  EXPECT_NE(child->_bolt1, spawned(handle)->_bolt1);
  EXPECT_FLOAT_EQ(child->_bolt1->_matrix.m[3][0], 0.15f) << "at the instance's transform";
  EXPECT_EQ(child->getCount(), 1) << "its primitives came in the same frame";
}

}  // namespace
