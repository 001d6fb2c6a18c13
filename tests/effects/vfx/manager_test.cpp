/*
 * Starts the effect manager with a chosen budget, asks it for objects directly or through spawned
 * effects, then compares the pools' taken counts with what should still be alive. Budgets are
 * filled in before start(), because that call sizes the pools, and start() runs again where a test
 * needs other sizes. Spawning yields a handle; primitives follow with the next frame, and a kill
 * through the handle sets a flag that a later frame acts on. Since objects come from pools, a leak
 * shows as a count that does not fall back, so order matters: kill or release first, run a frame
 * where needed, then count.
 */
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <limits>
#include <string>

#include "core/io/objects/object_directory.h"
#include "effects/vfx/vfx_type_registry.h"
#include "math/aa_box_pool.h"
#include "render/scene/procedural_classes.h"
#include "tests/effects/vfx/vfx_manager_fixture.h"

// The manager: budgets, pools and their failures, list capacities,
// spawning and killing through handles, and damaged effect data.

namespace {

// Spawn-rate data of a class no runtime object is made from.
class UnpairedRateData : public Vfx::kwVfxSpawnRateData {
  KW_CLASS(UnpairedRateData, Vfx::kwVfxSpawnRateData, KW_NO_FIELDS)
 public:
  explicit UnpairedRateData(Core::kwMemoryPool* pool = nullptr) : Vfx::kwVfxSpawnRateData(pool) {}
};

}  // namespace

// The registration stands at file scope, so the unnamed namespace is closed before it and reopened
// after it. The class name still resolves here, because members of an unnamed namespace are
// visible in the rest of the file.
KW_REGISTER_CLASS(UnpairedRateData, KW_NO_FIELDS)

namespace {

using namespace Vfx;
using VfxTest::TestBudget;
using VfxTest::TestPrimitiveData;

class Manager : public VfxTest::ManagerFixture {};

// Gives every count a different value, so that a pool sized from the wrong field fails the check.
TEST_F(Manager, BudgetCountsComeFromFieldsNamedAfterTheClasses) {
  auto* budget = made<TestBudget>();
  budget->_TestPrimitiveCount = 7;
  budget->_TestPrimitiveInstanceCount = 9;
  budget->_kwVfxBoltCount = 5;
  budget->_pghPoolSize = 40;
  budget->_geoAndMaterialPoolSize = 24;
  budget->_spawnedEffectPoolCapacity = 6;
  // The fields must be set before this call; the pool capacities read below are the result of it.
  start(budget);
  EXPECT_EQ(testInfo()->_runtimePoolSize, 7u);
  EXPECT_EQ(testInfo()->_instancePoolSize, 9u);
  EXPECT_EQ(testInfo()->_runtimePool->_capacity, 7u);
  EXPECT_EQ(testInfo()->_instancePool->_capacity, 9u);
  EXPECT_EQ(manager->_boltInfoTable->find(kwVfxBolt::getClassMetaSafe())->_runtimePool->_capacity, 5u);
  EXPECT_EQ(manager->_boundingBoxPoolSize, 24u) << "the smaller of the two";
  EXPECT_EQ(manager->_boundingBoxPool->_capacity, 24u);
  EXPECT_EQ(manager->_pghPool->_capacity, 40u);
  EXPECT_EQ(manager->_spawnedEffectPool->_capacity, 6u);
  // The list of running effects gets the same capacity as the spawned effect pool, 6 here, so it
  // has room for every effect the pool can supply.
  EXPECT_EQ(manager->_effects->getCapacity(), 6);
  // The placed primitive's counts have no default: 0.
  EXPECT_EQ(infoOf(kwVfxPlacedPrimitiveData::getClassMetaSafe())->_runtimePoolSize, 0u);
  EXPECT_EQ(infoOf(kwVfxPlacedPrimitiveData::getClassMetaSafe())->_instancePoolSize, 0u);
  EXPECT_EQ(builder()->configuredType, 4) << "triangle strips";
  EXPECT_EQ(builder()->configuredFlags, 49u);
  // The builder follows _pghPoolSize, 40, and not the smaller 24 that limits the bounding boxes.
  EXPECT_EQ(builder()->configuredCapacity, 40);

  // A budget without the test primitive's fields gives it 32 of each; the
  // other order of the two pool sizes.
  auto* plain = made<kwVfxBudget>();
  // Here min(16, 20) = 16 comes from _pghPoolSize, while above min(40, 24) = 24 came from the
  // other field. Code that read just one of the two would fail in one of the cases.
  plain->_pghPoolSize = 16;
  plain->_geoAndMaterialPoolSize = 20;
  start(plain);
  EXPECT_EQ(testInfo()->_runtimePoolSize, 32u);
  EXPECT_EQ(testInfo()->_instancePoolSize, 32u);
  EXPECT_EQ(manager->_boundingBoxPoolSize, 16u);
  // One model attribute set per model instance, one decal attribute per
  // decal instance.
  EXPECT_EQ(manager->_transformPool->_capacity, 32u);
  EXPECT_EQ(manager->_decalMatrixAttrPool->_capacity, 32u);
}

// With one slot in each pool, the first request of a row uses it up and the second must come back
// refused, leaving a record of which call ran out and for what class or size.
TEST_F(Manager, EveryExhaustedPoolGivesNullWithItsRecordClearedByTheNextUpdate) {
  auto* budget = made<TestBudget>();
  budget->_TestPrimitiveCount = 1;
  budget->_TestPrimitiveInstanceCount = 1;
  budget->_kwVfxBoltCount = 1;
  budget->_kwVfxBoxSpawnLocationCount = 1;
  budget->_kwVfxRangedCurveSpawnRateCount = 1;
  budget->_spawnedEffectPoolCapacity = 1;
  budget->_emitterCapacity = 4;
  // Fixed pools are essential: if they could grow, the second request of a row might succeed and
  // nothing would be recorded.
  start(budget, /*fixed=*/true);
  auto* data = VfxTest::ManagerFixture::testData(0.0f);
  auto* box = made<kwVfxBoxSpawnLocationData>();
  auto* rate = made<kwVfxRangedCurveSpawnRateData>();
  // Two slots, because the refused request writes at records + 1. That keeps records[0] intact for
  // the release at the end.
  kwVfxPrimitiveInstance* records[2] = {};
  auto* list = made<kwVfxPrimitiveList>();

  // One kind of request. Both functions return true for the expected outcome, so the loop can
  // treat refusals that look different (null, a count of 0, kFailure) in the same way.
  struct Row {
    const char* what;
    std::function<bool()> first;  // true when the first one was made
    std::function<bool()> second;  // true when the second one was refused
    const char* text;
  };
  // The lambdas capture by reference and run in the loop below, not while the table is built. The
  // expected texts hold the full signature of the refusing method, followed where there is one by
  // the class name. The list row ends in a size instead: 5 entries round up to 8, which is more
  // than the emitter capacity of 4, and the list stays at 2.
  const Row rows[] = {
      {"primitive", [&] { return manager->createPrimitive(data) != nullptr; },
       [&] { return manager->createPrimitive(data) == nullptr; },
       "Vfx::kwVfxPrimitive *Vfx::kwVfxManager::createPrimitive(Vfx::kwVfxPrimitiveData *) TestPrimitiveData"},
      {"spawn location", [&] { return manager->createSpawnLocation(box) != nullptr; },
       [&] { return manager->createSpawnLocation(box) == nullptr; },
       "Vfx::kwVfxSpawnLocation *Vfx::kwVfxManager::createSpawnLocation(Vfx::kwVfxSpawnLocationData *) "
       "kwVfxBoxSpawnLocationData"},
      {"spawn rate", [&] { return manager->createSpawnRate(rate) != nullptr; },
       [&] { return manager->createSpawnRate(rate) == nullptr; },
       "Vfx::kwVfxSpawnRate *Vfx::kwVfxManager::createSpawnRate(Vfx::kwVfxSpawnRateData *) "
       "kwVfxRangedCurveSpawnRateData"},
      {"bolt", [&] { return manager->createBolt(nullptr, nullptr) != nullptr; },
       [&] { return manager->createBolt(nullptr, nullptr) == nullptr; },
       "Vfx::kwVfxBolt *Vfx::kwVfxManager::createBolt(Vfx::kwVfxEffect *, Core::kwMetaObject *) kwVfxBolt"},
      {"instances", [&] { return manager->createInstances(TestPrimitiveData::getClassMetaSafe(), 1, records) == 1; },
       [&] { return manager->createInstances(TestPrimitiveData::getClassMetaSafe(), 1, records + 1) == 0; },
       "kwInt Vfx::kwVfxManager::createInstances(Core::kwMetaObject *, kwInt, Vfx::kwVfxPrimitiveInstance **) "
       "TestPrimitiveData"},
      {"spawned effect", [&] { return manager->createSpawnedEffect(1) != nullptr; },
       [&] { return manager->createSpawnedEffect(1) == nullptr; },
       "Vfx::kwVfxSpawnedEffect *Vfx::kwVfxManager::createSpawnedEffect(kwInt)"},
      {"list", [&] { return manager->setListCapacity(list, 2) == Keel::kSuccess; },
       [&] { return manager->setListCapacity(list, 5) == Keel::kFailure && list->getCapacity() == 2; },
       "Keel::kwResult Vfx::kwVfxManager::setListCapacity(Core::kwDataList *, kwInt) allocating 8"},
  };
  for (const Row& row : rows) {
    // A step of zero time is enough to clear the record. Without it the failure of the previous
    // row would still be set and the checks before row.second() would fail.
    manager->update(0.0f);
    manager->finishUpdate();
    EXPECT_FALSE(manager->_outOfMemory) << row.what << ": the update cleared the record";
    EXPECT_TRUE(manager->_outOfMemoryCallSite.isEmpty()) << row.what;
    EXPECT_TRUE(row.first()) << row.what;
    // Checked between the two requests, so that a record set by a successful request is caught as
    // well.
    EXPECT_FALSE(manager->_outOfMemory) << row.what;
    EXPECT_TRUE(row.second()) << row.what;
    EXPECT_TRUE(manager->_outOfMemory) << row.what;
    EXPECT_STREQ(manager->_outOfMemoryCallSite.c_str(), row.text) << row.what;
  }
  // Give back what is not owned by an effect.
  manager->releaseInstance(TestPrimitiveData::getClassMetaSafe(), records[0]);
  manager->setListCapacity(list, 0);
}

// Capacities are rounded up to a power of two before they are charged to a budget that lists of
// the same kind share.
TEST_F(Manager, ListCapacitiesArePowersOfTwoAndFixedPoolsKeepTheirBudget) {
  auto* budget = made<TestBudget>();
  // Eight entries for a and b together, which makes the sums below easy to follow.
  budget->_instanceCapacity = 8;
  start(budget, /*fixed=*/true);
  auto* a = made<kwVfxPrimitiveInstanceList>();
  auto* b = made<kwVfxPrimitiveInstanceList>();
  struct Row {
    int asked;
    int capacity;
  };
  // One list runs through the rows, so it both grows and shrinks: 5 becomes 8, 8 stays, 0 gives
  // everything back, 1 stays 1 and 3 becomes 4.
  for (const Row& row : {Row{5, 8}, Row{8, 8}, Row{0, 0}, Row{1, 1}, Row{3, 4}}) {
    EXPECT_EQ(manager->setListCapacity(a, row.asked), Keel::kSuccess) << row.asked;
    EXPECT_EQ(a->getCapacity(), row.capacity) << row.asked;
  }
  // The list goes from 4 to 8 within a budget of 8. This works only if its present 4 entries are
  // not counted beside the new 8, as 4 + 8 = 12 would be refused.
  EXPECT_EQ(manager->setListCapacity(a, 8), Keel::kSuccess);
  EXPECT_EQ(manager->setListCapacity(b, 1), Keel::kFailure) << "the instance budget is spent";
  EXPECT_EQ(b->getCapacity(), 0) << "a refused list does not grow";
  EXPECT_EQ(manager->setListCapacity(a, 4), Keel::kSuccess);
  EXPECT_EQ(manager->setListCapacity(b, 4), Keel::kSuccess) << "shrinking gave some back";
  // 5 rounds up to 8, and with the 4 entries of list a that makes 12, over the budget of 8. The
  // refusal must leave the 4 entries b already has.
  EXPECT_EQ(manager->setListCapacity(b, 5), Keel::kFailure);
  EXPECT_EQ(b->getCapacity(), 4);
  // The next power of two above 2^30 is 2^31, which a signed 32-bit int cannot hold, so the
  // request has to be refused instead of rounded into a negative size.
  EXPECT_EQ(manager->setListCapacity(b, (1 << 30) + 1), Keel::kFailure);
  // The lists are used again after the next start(), so they give back their entries to the pools
  // they came from first.
  manager->setListCapacity(a, 0);
  manager->setListCapacity(b, 0);
  // Pools that may grow give lists what they ask.
  start(budget, /*fixed=*/false);
  EXPECT_EQ(manager->setListCapacity(a, 100), Keel::kSuccess);
  // 100 rounds up to 128, far beyond the budget of 8 that still stands in the same budget object:
  // the limit binds fixed pools alone.
  EXPECT_EQ(a->getCapacity(), 128);
  manager->setListCapacity(a, 0);
}

TEST_F(Manager, AnEffectOutsideTheLayerMaskSpawnsNothingAndReleasesTheBoltsItWasGiven) {
  start();
  auto* data = testData(1.0f);
  // An effect spawns when its layers and the caller's mask share a bit: 0x0002 & 0x0001 is 0, so
  // nothing comes of it, while 0x0002 & 0x0003 is 0x0002 further down.
  data->_spawnLayers = 0x0002;
  kwVfxEffect* effect = effectOf({data});
  Core::kwHandle handle = spawn(effect, 0x0001);
  EXPECT_TRUE(handle.isNull());
  EXPECT_EQ(takenBolts(), 0u) << "no bolt was made";
  EXPECT_EQ(taken(manager->_spawnedEffectPool), 0u);
  // Bolts handed in go back, unless someone else holds them.
  kwVfxBolt* given = manager->createBolt(nullptr, nullptr);
  kwVfxBolt* held = manager->createBolt(nullptr, nullptr);
  // The extra reference plays the other holder. It is what keeps this bolt taken after the refused
  // spawn, while the one in given returns to the pool.
  Core::kwObjectAddRef(held);
  manager->spawnEffect(handle, effect, given, held, 0x0001);
  EXPECT_TRUE(handle.isNull());
  EXPECT_EQ(takenBolts(), 1u);
  // The reference has to go before releaseBolt(), which leaves a bolt in place while someone else
  // still holds it.
  Core::kwObjectRelease(held);
  manager->releaseBolt(held);
  // An empty effect and no effect spawn nothing either.
  EXPECT_TRUE(spawn(effectOf({})).isNull());
  EXPECT_TRUE(spawn(nullptr).isNull());
  EXPECT_EQ(takenBolts(), 0u);
  // Inside the mask it spawns, on one bolt made for it used twice.
  handle = spawn(effect, 0x0003);
  ASSERT_FALSE(handle.isNull());
  // With no bolts handed in, both ends of the effect point to the same bolt, so the pool is
  // charged for one and not for two.
  EXPECT_EQ(spawned(handle)->_bolt1, spawned(handle)->_bolt2);
  EXPECT_EQ(takenBolts(), 1u);
}

// A spawn needs a spawned effect and a bolt. Each half of the test lets one of the two run out and
// checks that the other is given back.
TEST_F(Manager, AFailedSpawnLeavesNothingBehind) {
  auto* budget = made<TestBudget>();
  budget->_spawnedEffectPoolCapacity = 1;
  // Two bolts, so that the second spawn can get one and fails for want of a spawned effect alone.
  // The count of 1 afterwards belongs to the first effect.
  budget->_kwVfxBoltCount = 2;
  start(budget, /*fixed=*/true);
  kwVfxEffect* effect = effectOf({testData(1.0f)});
  EXPECT_FALSE(spawn(effect).isNull());
  EXPECT_TRUE(spawn(effect).isNull()) << "no spawned effect left";
  EXPECT_EQ(takenBolts(), 1u) << "the second spawn's own bolt went back";
  EXPECT_EQ(taken(manager->_spawnedEffectPool), 1u);
  // No bolt left: the spawned effect goes back.
  start(budget, /*fixed=*/true);
  // Takes both bolts of the budget, so that the spawn below finds none although a spawned effect
  // is available.
  kwVfxBolt* only[2] = {manager->createBolt(nullptr, nullptr), manager->createBolt(nullptr, nullptr)};
  for (kwVfxBolt* b : only) Core::kwObjectAddRef(b);
  EXPECT_TRUE(spawn(effect).isNull());
  EXPECT_EQ(taken(manager->_spawnedEffectPool), 0u);
  // The name of the method is enough to tell which of the two pools ran dry; the full text is
  // checked in the test of the exhausted pools.
  EXPECT_TRUE(std::strstr(manager->_outOfMemoryCallSite.c_str(), "createBolt") != nullptr);
  // Undoes the loop above in the order releaseBolt() needs: first the reference, then the bolt.
  for (kwVfxBolt* b : only) {
    Core::kwObjectRelease(b);
    manager->releaseBolt(b);
  }
}

TEST_F(Manager, EffectsEndThroughTheirHandles) {
  start();
  kwVfxEffect* effect = effectOf({testData(3.0f, 0.25f, 0.2f)});
  // Killed hard before the update: released by it without primitives.
  Core::kwHandle early = spawn(effect);
  ASSERT_FALSE(early.isNull());
  EXPECT_EQ(spawned(early)->getCount(), 0) << "primitives come with the update";
  // The kill comes before any frame, so the effect is still without primitives when the update
  // finds the flag.
  manager->killSpawnedEffect(early, 1);
  frame();
  EXPECT_EQ(early.getObject(), nullptr);
  EXPECT_EQ(taken(testInfo()->_runtimePool), 0u) << "no primitive was ever made";
  EXPECT_EQ(takenBolts(), 0u);

  // A plain effect plays its primitive's life and ends; its handle then
  // resolves to nothing.
  Core::kwHandle handle = spawn(effect);
  frame();
  ASSERT_NE(spawned(handle), nullptr);
  ASSERT_EQ(spawned(handle)->getCount(), 1);
  EXPECT_EQ(spawned(handle)->getAt(0)->_instances->getCount(), 3);
  // Starts at 1 for the frame already run. The limit of 50 just stops the loop if the effect does
  // not end; the real expectation is the check for fewer than 10 below.
  int frames = 1;
  while (handle.getObject() != nullptr && frames < 50) {
    frame();
    ++frames;
  }
  EXPECT_EQ(handle.getObject(), nullptr);
  EXPECT_LT(frames, 10);
  EXPECT_EQ(taken(testInfo()->_instancePool), 0u);
  EXPECT_EQ(taken(testInfo()->_runtimePool), 0u);
  EXPECT_EQ(taken(manager->_spawnedEffectPool), 0u);
  EXPECT_EQ(takenBolts(), 0u);
  // A handle outlives what it named, so killing through a dead or a null one must be harmless to
  // callers.
  manager->killSpawnedEffect(handle, 1);  // dead: nothing
  manager->killSpawnedEffect(Core::kwHandle(), 0);

  // Soft and hard kills set their flags only.
  handle = spawn(effect);
  // No frame runs between the two kills, so the effect is still there to be read. The second flag
  // is added to the first and does not replace it.
  manager->killSpawnedEffect(handle, 0);
  EXPECT_EQ(spawned(handle)->_flagStorage, kVfxSoftKilled);
  manager->killSpawnedEffect(handle, 1);
  EXPECT_EQ(spawned(handle)->_flagStorage, kVfxSoftKilled | kVfxHardKilled);

  // Unloading the effect's directory ends what was spawned from it at once.
  Core::kwHandle other = spawn(effect);
  Core::kwObjectDirectory* directory = keep(newDirectory());
  // The effect joins the directory after both spawns, so the link is looked up at the time of the
  // release and not remembered from the spawn.
  directory->addObject(effect);
  // A null directory matches nothing, not even effects whose data belongs to no directory.
  manager->releaseEffectsOfDirectory(nullptr);
  EXPECT_NE(other.getObject(), nullptr);
  manager->releaseEffectsOfDirectory(directory);
  EXPECT_EQ(other.getObject(), nullptr);
  // This one was marked as hard killed but had not met an update yet. It goes together with the
  // other, without a frame in between.
  EXPECT_EQ(handle.getObject(), nullptr);
  EXPECT_EQ(manager->_effects->getCount(), 0);
}

TEST_F(Manager, ABoltSharedByTwoEffectsStaysUntilTheLastLetsItGo) {
  start();
  kwVfxEffect* effect = effectOf({testData(1.0f)});
  // The test has its own claim on this bolt, besides the references the two effects take when they
  // spawn.
  kwVfxBolt* bolt = manager->createBolt(nullptr, nullptr);
  Core::kwHandle first, second;
  manager->spawnEffect(first, effect, bolt, nullptr, 0xFFFF);
  manager->spawnEffect(second, effect, bolt, nullptr, 0xFFFF);
  // Gives up the test's claim. The bolt stays in use because the effects hold it, and it returns
  // to the pool with the second one's end.
  manager->releaseBolt(bolt);
  EXPECT_EQ(takenBolts(), 1u) << "held by both effects";
  manager->killSpawnedEffect(first, 1);
  frame();
  EXPECT_EQ(first.getObject(), nullptr);
  EXPECT_EQ(takenBolts(), 1u) << "the second effect still rides on it";
  EXPECT_EQ(spawned(second)->_bolt1, bolt);
  manager->killSpawnedEffect(second, 1);
  frame();
  EXPECT_EQ(takenBolts(), 0u);
  // Null is accepted, so callers need not check an optional bolt first.
  manager->releaseBolt(nullptr);
}

// Primitives that sort equal (one material) stand side by side; releasing
// one takes that one out, not the first of its group.
TEST_F(Manager, ReleasingAPrimitiveOfEqualOrderTakesOutThatOne) {
  start();
  kwVfxPrimitive* made[4] = {};
  // Group 0 sorts first, so the list begins with made[1], followed by three primitives of equal
  // order. Releasing made[2] by sort order alone could hit made[0] or made[3] instead.
  const int groups[4] = {1, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    auto* data = testData(0.0f);
    data->_sortGroup = groups[i];
    made[i] = manager->createPrimitive(data);
    ASSERT_NE(made[i], nullptr);
  }
  kwVfxPrimitiveList* list = testInfo()->_primitiveList;
  ASSERT_EQ(list->getCount(), 4);
  EXPECT_EQ(list->getAt(0), made[1]) << "group 0 first";
  manager->releasePrimitive(made[2]);
  ASSERT_EQ(list->getCount(), 3);
  // The count of 3 does not show which one left, so the released pointer is looked for, and then
  // the two others of its group.
  for (int i = 0; i < 3; ++i) EXPECT_NE(list->getAt(i), made[2]);
  EXPECT_NE(list->find(made[0]), -1);
  EXPECT_NE(list->find(made[3]), -1);
  for (kwVfxPrimitive* p : {made[0], made[1], made[3]}) manager->releasePrimitive(p);
  EXPECT_EQ(list->getCount(), 0);
  EXPECT_EQ(taken(testInfo()->_runtimePool), 0u);
}

TEST_F(Manager, SmallOperations) {
  start();
  struct Level {
    const char* text;
    DebugVisualizationLevel level;
  };
  // The rows run on one manager, so "x" after "p" shows that an unknown text switches the level to
  // kNone and does not keep the last one. Empty and null texts do the same.
  for (const Level& row : {Level{"all", DebugVisualizationLevel::kAll}, Level{"Effect", DebugVisualizationLevel::kEffect},
                           Level{"p", DebugVisualizationLevel::kPrimitive}, Level{"x", DebugVisualizationLevel::kNone},
                           Level{"", DebugVisualizationLevel::kNone}, Level{nullptr, DebugVisualizationLevel::kNone}}) {
    manager->setDebugVisualizationLevel(row.text);
    EXPECT_EQ(manager->_debugVisualizationLevel, row.level) << (row.text != nullptr ? row.text : "(null)");
  }
  manager->setDebugBoltOffset("(1, 2, 3)");
  EXPECT_EQ(manager->_debugBoltOffset.z, 3.0f);
  // Unlike the level above, text that cannot be read leaves the earlier offset of (1, 2, 3)
  // standing.
  manager->setDebugBoltOffset("nothing");
  EXPECT_EQ(manager->_debugBoltOffset.y, 2.0f) << "unchanged when the text does not parse";
  Math::kwVec3f f, r, u;
  manager->getWorldAxes(f, r, u);
  EXPECT_EQ(f.x, 1.0f);
  EXPECT_EQ(r.y, 1.0f);
  EXPECT_EQ(u.z, 1.0f);
  // With an empty effect name no primitive is selected either, even though a primitive name is
  // given.
  manager->selectEffect("", "x");
  EXPECT_TRUE(manager->_selectedEffect.isNull());
  EXPECT_TRUE(manager->_selectedPrimitive.isNull());
}

// Effect data reaches the manager when an effect spawns: damaged values
// play clamped, data that cannot start is reported once and left out.
TEST_F(Manager, DamagedEffectDataPlaysClampedOrDoesNotStart) {
  auto* budget = made<TestBudget>();
  budget->_TestPrimitiveInstanceCount = 64;
  // List room for 256 instances, well above the 64 in the pool, so that the flood below meets the
  // limit of the pool and not that of the lists.
  budget->_instanceCapacity = 256;
  start(budget, /*fixed=*/true);
  // Set up before the first spawn, because the checks below count the errors reported from here
  // on.
  Core::kwReportCapture capture;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();

  // A spawn rate of a class no runtime object is made from.
  auto* wrongRate = made<TestPrimitiveData>();
  auto* base = made<UnpairedRateData>();
  // The reference goes with the pointer stored in _spawnRate on the next line. The two rates
  // further down are handled the same way.
  Core::kwObjectAddRef(base);
  wrongRate->_spawnRate = base;
  auto* healthy = testData(2.0f);
  kwVfxEffect* mixed = effectOf({wrongRate, healthy});
  Core::kwHandle one = spawn(mixed);
  frame();
  ASSERT_NE(spawned(one), nullptr);
  EXPECT_EQ(spawned(one)->getCount(), 1) << "the rest of the effect plays";
  EXPECT_EQ(capture.count(Core::kError), 1);
  // The same effect data again, through a new spawn: the faulty primitive is left out once more,
  // but the error count stays at 1.
  Core::kwHandle two = spawn(mixed);
  frame();
  EXPECT_EQ(capture.count(Core::kError), 1) << "reported once";

  // Not-a-number and infinite times and rates, a maximum of 2^31 (which
  // reads as the lowest int) and a huge minimum.
  auto* times = testData(2.0f, nan, nan);
  times->_spawnTime = inf;
  auto* negative = testData(2.0f, -1.0f, -3.0f);
  auto* flood = made<TestPrimitiveData>();
  auto* rate = made<kwVfxRangedCurveSpawnRateData>();
  rate->_rateCurve = kwVfxRangedCurve::constant(inf);
  // Leaves the maximum (-2147483648) below the minimum (2147483647), so the usual limiting of a
  // count between the two has no valid range to work with.
  rate->_maxCount = static_cast<int32_t>(0x80000000u);
  rate->_minCount = 0x7FFFFFFF;
  Core::kwObjectAddRef(rate);
  flood->_spawnRate = rate;
  flood->_instanceLifeSpan = kwRangedFloat{inf, 0.0f};
  auto* sputter = made<TestPrimitiveData>();
  auto* nanRate = made<kwVfxRangedCurveSpawnRateData>();
  nanRate->_rateCurve = kwVfxRangedCurve::constant(nan);
  nanRate->_sputter = true;
  Core::kwObjectAddRef(nanRate);
  sputter->_spawnRate = nanRate;
  kwVfxEffect* damaged = effectOf({times, negative, flood, sputter}, nan);
  damaged->_loopStart = inf;
  Core::kwHandle three = spawn(damaged);
  kwVfxEffect* looping = effectOf({testData(1.0f, 0.05f)}, 0.5f);
  // The effect ends at 0.5 as well, and 0.5 - 0.5 = 0. Going back by the length of the loop would
  // make no progress, so the frames below also prove that the update returns.
  looping->_loopStart = 0.5f;  // a loop without length
  Core::kwHandle four = spawn(looping);
  // Thirty steps of 0.1 cover 3 units of time, past the finite lives and the loop point. The limit
  // is checked after each step, since a later count could hide a brief excess.
  for (int i = 0; i < 30; ++i) {
    frame(0.1f);
    EXPECT_LE(taken(testInfo()->_instancePool), 64u);
  }
  EXPECT_EQ(taken(testInfo()->_instancePool), testInfo()->_instancePool->_capacity)
      << "the flood took what the pool has, no more";
  // Some of these effects may have ended by themselves, which is fine because killing through a
  // dead handle does nothing.
  for (const Core::kwHandle& h : {one, two, three, four}) manager->killSpawnedEffect(h, 1);
  frame();
  EXPECT_EQ(manager->_effects->getCount(), 0);
  EXPECT_EQ(taken(testInfo()->_instancePool), 0u);
}

// Building a runtime location follows the children of its data, so a loop or a very long chain in
// the data must be cut, with one error for each case.
TEST_F(Manager, ACompositeAmongItsOwnChildrenIsLeftOutOnce) {
  start();
  Core::kwReportCapture capture;
  auto* outer = made<kwVfxCompositeSpawnLocationData>();
  auto* inner = made<kwVfxCompositeSpawnLocationData>();
  auto* leaf = made<kwVfxSpawnLocationData>();
  outer->_children->append(inner);
  outer->_children->append(leaf);
  // From outer the way leads to inner and back to outer. The second visit is dropped, which leaves
  // inner with its leaf alone, while outer keeps both children. The leaf under both parents is no
  // loop and stays in both places.
  inner->_children->append(outer);  // the loop
  inner->_children->append(leaf);
  kwVfxSpawnLocation* location = manager->createSpawnLocation(outer);
  ASSERT_NE(location, nullptr);
  auto* composite = static_cast<kwVfxCompositeSpawnLocation*>(location);
  ASSERT_EQ(composite->_children->getCount(), 2);
  auto* child = static_cast<kwVfxCompositeSpawnLocation*>(composite->_children->getAt(0));
  EXPECT_EQ(child->_children->getCount(), 1) << "the inner composite without its parent";
  EXPECT_EQ(capture.count(Core::kError), 1);
  Utils::kwRandomState random;
  Math::kwMatrix44f matrix;
  matrix.makeIdentity();
  Math::kwVec3f point(0.0f, 0.0f, 0.0f);
  // No result is checked: the calls show that picking a transform comes to an end and copes with
  // the child that was left out.
  for (int i = 0; i < 8; ++i) location->getSpawnTransform(manager, random, 0.0f, matrix, point);
  manager->releaseSpawnLocation(location);
  inner->_children->removeAll();  // break the loop so that the data can go
  // A chain deeper than the limit stops there.
  kwVfxCompositeSpawnLocationData* top = nullptr;
  kwVfxCompositeSpawnLocationData* below = nullptr;
  // Builds from the innermost link outwards, each new one taking the last as its child, so top
  // ends up as the outermost of 40.
  for (int i = 0; i < 40; ++i) {
    auto* link = made<kwVfxCompositeSpawnLocationData>();
    if (below != nullptr) link->_children->append(below);
    below = link;
    top = link;
  }
  // Drops the error of the loop above, so that the next count is for the chain alone.
  capture.clear();
  kwVfxSpawnLocation* deep = manager->createSpawnLocation(top);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(capture.count(Core::kError), 1);
  // Each runtime composite takes one record, so the taken count gives the depth that was really
  // built. The earlier location was released before and does not add to it.
  EXPECT_LE(taken(manager->_spawnLocationInfoTable->find(kwVfxCompositeSpawnLocationData::getClassMetaSafe())->_runtimePool),
            static_cast<unsigned>(kwVfxCompositeSpawnLocation::kMaxDepth));
  manager->releaseSpawnLocation(deep);
}

// The sample's effects, from text and from binary, play 30 frames on small
// fixed pools and leave nothing behind once killed.
TEST_F(Manager, TheSampleEffectsPlayAndLeaveNothingBehind) {
  // A failed ASSERT leaves the whole test, so the effects after the first one that does not load
  // are not tried in that run.
  for (const char* name : {"vfx_line", "vfx_bezier", "vfx_cylinder", "vfx_decal", "vfx_model", "vfx_sprite",
                           "vfx_subeffect", "vfx_trail"}) {
    std::ifstream in(std::string(KW_TEST_SOURCE_DIR) + "/../../../data/sample/effects/" + name + ".kwx",
                     std::ios::binary);
    ASSERT_TRUE(in.good()) << name;
    std::stringstream text;
    text << in.rdbuf();
    const std::string path = std::string("ram:/") + name + ".kwx";
    // The copy in ram:/ is what gets loaded, and the binary form is written beside it from the
    // objects of that load.
    writeFile(path, text.str());
    Core::kwObjectDirectory* loaded = keep(load(path));
    ASSERT_NE(loaded, nullptr) << name;
    std::vector<Core::kwObject*> objects;
    for (int i = 0; i < loaded->getObjectCount(); ++i) objects.push_back(loaded->getObject(i));
    const std::string binary = std::string("ram:/") + name + ".kwb";
    save(binary, objects);
    Core::kwObjectDirectory* reloaded = keep(load(binary));
    ASSERT_NE(reloaded, nullptr) << name;
    for (Core::kwObjectDirectory* directory : {loaded, reloaded}) {
      kwVfxBudget* budget = keep(VfxTest::smallBudget());
      // A new start for the text and the binary form alike, so that leftovers of one cannot be
      // mistaken for those of the other.
      start(budget, /*fixed=*/true);
      Core::kwHandle handle;
      int effects = 0;
      for (int i = 0; i < directory->getObjectCount(); ++i) {
        Core::kwObject* object = directory->getObject(i);
        if (object == nullptr || !object->isOfType(kwVfxEffect::getClassMetaSafe())) continue;
        Math::kwMatrix44f at;
        at.makeIdentity();
        // The same handle is used for any effect found, so a second one would overwrite the first
        // and escape the kill below. The check for exactly one effect guards this.
        manager->spawnEffectAt(handle, static_cast<kwVfxEffect*>(object), at, 0xFFFF);
        ++effects;
      }
      ASSERT_EQ(effects, 1) << name;
      ASSERT_FALSE(handle.isNull()) << name;
      // Thirty steps of 1/30 play one full unit of time.
      for (int f = 0; f < 30; ++f) frame(1.0f / 30.0f);
      EXPECT_GE(manager->_effects->getCount(), 1) << name << ": a looping effect still plays";
      manager->killSpawnedEffect(handle, 1);
      frame(1.0f / 30.0f);
      // Gives null when nothing is left and otherwise a text for the message. Effects started by
      // the sample must have ended too, though just the outer one was killed.
      const char* left = VfxTest::leftInPools(manager);
      EXPECT_EQ(left, nullptr) << name << ": " << (left != nullptr ? left : "");
    }
  }
}

}  // namespace
