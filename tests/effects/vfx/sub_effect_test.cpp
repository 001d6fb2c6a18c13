/*
 * Runs a parent effect whose instances each spawn a child effect through a handle, and checks
 * which bolts join the two, what ends the child and what remains possible when a pool is empty.
 * chain() prepares the manager, the child effect and the parent's data; a test then adjusts that
 * data before spawnOn() starts it, and frame() moves time on. Instance records are read back
 * through the primitive of the spawned effect, and the children through the handle in each record.
 * Tests that check for leaks end the running effects first and then expect leftInPools() to return
 * null.
 */
#include <string>
#include <vector>

#include "tests/effects/vfx/vfx_placed_fixture.h"
#include "tests/support/report_capture.h"

// Sub-effects: the bolts of chained children, what an instance's death
// does to its child, the child bolts placed after the batches, and an
// effect that spawns itself.

namespace {

using namespace Vfx;
using VfxTest::TestPrimitiveData;

class SubEffect : public VfxTest::PlacedFixture {
 protected:
  // One instance a step (10 a second at 0.1 s), moving along x, each
  // spawning the child effect (a long-lived test primitive).
  kwVfxSubEffectData* chain() {
    // Table tests call chain() once per row, so each row begins with a new start() and a child
    // effect of its own.
    start();
    child = effectOf({testData(1.0f, 100.0f, 100.0f)});
    auto* data = placed<kwVfxSubEffectData>(0.0f);
    rate(data, 10.0f);
    data->_effect = handleOf(child);
    data->_secondBolt = kSpawnPosition;
    data->_velocity = kwRangedVector{Math::kwVec3f(1.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f)};
    // The space is a two-bit field at bits 13 and 14. Both bits are cleared first, since or-ing
    // alone would mix the new value with the one already there.
    data->_placedPrimitiveFlags = (data->_placedPrimitiveFlags & ~(3u << 13)) | (kWorldSpace << 13);
    return data;
  }
  static kwVfxSubEffectInstance* instance(kwVfxPrimitive* p, int i) {
    return instanceOf<kwVfxSubEffectInstance>(p, i);
  }
  // Null when the instance spawned no child or when its child has ended, because the handle then
  // resolves to nothing.
  static kwVfxSpawnedEffect* childOf(kwVfxSubEffectInstance* r) {
    return static_cast<kwVfxSpawnedEffect*>(r->_childEffect.getObject());
  }
  kwVfxEffect* child = nullptr;
};

TEST_F(SubEffect, ChainsHandTheirChildrenTheseBolts) {
  struct Row {
    const char* what;
    SubEffectChainMode chain;
    float length;
    bool floating;
    SubEffectChainOrientationMode orientation;
    SubEffectSecondBolt second;
    // Each instance's child, as born and after the last instance: its two
    // bolts (bK instance K's own, sK the second bolt its child was born
    // with), "-" when the instance spawned none.
    std::vector<std::string> born;
    // Differs from born in the tail rows, where the birth of instance K+1 moves the second end of
    // child K from sK to bK+1.
    std::vector<std::string> last;
  };
  // Tail, length 3: child 1 is born as b1 s1 and becomes b1 b2 when instance 2 arrives. Instance 4
  // closes child 3 as b3 b4 and spawns nothing itself, and instance 5 opens the next run with s5.
  // A head run looks back instead: child 2 is born as b2 b1 and stays so, and after three children
  // instance 4 starts again with s4. The orientation only decides which of the two ends is written
  // first.
  const Row rows[] = {
      {"independent", kChainNone, 3, true, kChainOrientationForward, kSpawnPosition,
       {"b1 s1", "b2 s2", "b3 s3", "b4 s4"}, {"b1 s1", "b2 s2", "b3 s3", "b4 s4"}},
      {"on one bolt", kChainNone, 0, true, kChainOrientationForward, kBoltNone, {"b1 b1", "b2 b2"}, {"b1 b1", "b2 b2"}},
      {"head, 3, not floating", kChainHead, 3, false, kChainOrientationForward, kSpawnPosition,
       {"b1 s1", "b2 b1", "b3 b2", "b4 s4", "b5 b4"}, {"b1 s1", "b2 b1", "b3 b2", "b4 s4", "b5 b4"}},
      {"tail, 3, floating", kChainTail, 3, true, kChainOrientationForward, kSpawnPosition,
       {"b1 s1", "b2 s2", "b3 s3", "-", "b5 s5"}, {"b1 b2", "b2 b3", "b3 b4", "-", "b5 s5"}},
      {"tail, reversed", kChainTail, 3, true, kChainOrientationReverse, kSpawnPosition,
       {"s1 b1", "s2 b2", "s3 b3", "-", "s5 b5"}, {"b2 b1", "b3 b2", "b4 b3", "-", "s5 b5"}},
      {"tail, alternating", kChainTail, 3, true, kChainOrientationAlternate, kSpawnPosition,
       {"b1 s1", "s2 b2", "b3 s3", "-", "b5 s5"}, {"b1 b2", "b3 b2", "b3 b4", "-", "b5 s5"}},
      {"tail, 0: a run that never ends", kChainTail, 0, true, kChainOrientationForward, kSpawnPosition,
       {"b1 s1", "b2 s2", "b3 s3", "b4 s4", "b5 s5"}, {"b1 b2", "b2 b3", "b3 b4", "b4 b5", "b5 s5"}},
      {"tail, 2^31-1: one unbroken run", kChainTail, 2147483647.0f, true, kChainOrientationForward, kSpawnPosition,
       {"b1 s1", "b2 s2", "b3 s3", "b4 s4", "b5 s5"}, {"b1 b2", "b2 b3", "b3 b4", "b4 b5", "b5 s5"}},
  };
  for (const Row& row : rows) {
    kwVfxSubEffectData* data = chain();
    data->_chain = row.chain;
    // The float nearest to 2147483647 is 2147483648, one more than a 32-bit int holds, so the last
    // row also covers a length that cannot be converted to such an int directly.
    data->_chainLength = kwRangedFloat{row.length, 0.0f};
    data->_floatingChain = row.floating;
    data->_chainOrientation = row.orientation;
    data->_secondBolt = row.second;
    Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    const size_t n = row.born.size();
    std::vector<kwVfxBolt*> own;
    std::vector<kwVfxBolt*> second;
    std::vector<std::string> born;
    // An instance's own bolts are searched first, so a bolt that also serves as another child's
    // second end reads as b: child 2 of the head row gives "b2 b1", not "b2 s2".
    auto name = [&](kwVfxBolt* bolt) {
      for (size_t k = 0; k < own.size(); ++k) {
        if (bolt == own[k]) return "b" + std::to_string(k + 1);
      }
      // Newest first: if the address of a released second bolt comes back for a later child, it
      // gets the later number.
      for (size_t k = second.size(); k-- > 0;) {
        if (bolt == second[k]) return "s" + std::to_string(k + 1);
      }
      return std::string("?");
    };
    auto pair = [&](kwVfxSpawnedEffect* c) { return c == nullptr ? std::string("-") : name(c->_bolt1) + " " + name(c->_bolt2); };
    for (size_t k = 0; k < n; ++k) {
      frame(0.1f);
      kwVfxPrimitive* p = primitiveOf(handle);
      ASSERT_EQ(p->_instances->getCount(), static_cast<int>(k + 1)) << row.what;
      kwVfxSubEffectInstance* r = instance(p, static_cast<int>(k));
      // Both lists must have grown before pair() names this child, because name() only finds bolts
      // that are already listed.
      own.push_back(r->_childBolt);
      kwVfxSpawnedEffect* c = childOf(r);
      // A reversed child carries its instance's bolt as _bolt2, so the second bolt is whichever
      // end is not the instance's. An instance without a child adds a null, which keeps the
      // numbering in step: the child of instance 5 still reads as s5.
      second.push_back(c == nullptr ? nullptr : (c->_bolt1 == r->_childBolt ? c->_bolt2 : c->_bolt1));
      born.push_back(pair(c));
    }
    EXPECT_EQ(born, row.born) << row.what;
    std::vector<std::string> last;
    for (size_t k = 0; k < n; ++k) last.push_back(pair(childOf(instance(primitiveOf(handle), static_cast<int>(k)))));
    EXPECT_EQ(last, row.last) << row.what;
    manager->killSpawnedEffect(handle, 1);
    // The children's primitives have lives of 100 s and would outlast the parent, so every effect
    // still listed gets the hard-kill flag, and the next frame returns them to the pools.
    for (int i = 0; i < manager->_effects->getCount(); ++i) manager->_effects->getAt(i)->_flagStorage |= kVfxHardKilled;
    frame(0.1f);
    EXPECT_EQ(VfxTest::leftInPools(manager), nullptr) << row.what;
  }
}

TEST_F(SubEffect, AChildsBoltFollowsItsInstanceAndASpawnPositionBoltStays) {
  kwVfxSubEffectData* data = chain();
  // The data holds a reference to its spawn rate: the old one is released before the pointer is
  // replaced, and the new one gets a reference on the data's behalf.
  Core::kwObjectRelease(data->_spawnRate);
  Vfx::kwVfxSpawnRateData* once = countOf(1.0f);
  Core::kwObjectAddRef(once);
  data->_spawnRate = once;
  Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  frame(0.1f);
  kwVfxPlacedPrimitive* p = primitiveOf(handle);
  kwVfxSubEffectInstance* r = instance(p, 0);
  kwVfxSpawnedEffect* c = childOf(r);
  ASSERT_NE(c, nullptr);
  kwVfxBolt* stays = c->_bolt2;
  const float born = stays->_matrix.m[3][0];
  for (int i = 0; i < 4; ++i) {
    frame(0.1f);
    // Placed after the batches from where this frame's update found the
    // instance.
    Math::kwMatrix44f m;
    Math::kwVec3f v;
    p->getInstanceTransform(manager, r, m, v);
    EXPECT_FLOAT_EQ(r->_childBolt->_matrix.m[3][0], m.m[3][0]) << i;
    EXPECT_EQ(stays->_matrix.m[3][0], born) << i;
  }
  // Four frames at 1 unit a second add about 0.4. The bound of 0.3 allows for the bolt being
  // placed one frame behind.
  EXPECT_GT(r->_childBolt->_matrix.m[3][0], born + 0.3f);
}

TEST_F(SubEffect, AnInstancesDeathLeavesSoftKillsOrHardKillsItsChild) {
  struct Row {
    SubEffectChildKill kill;
    bool softKilled;
    bool gone;  // right after the frame of the death
  };
  const Row rows[] = {{SubEffectChildKill::kDontKill, false, false},
                      {SubEffectChildKill::kSoftKill, true, false},
                      {SubEffectChildKill::kHardKill, false, true}};
  for (const Row& row : rows) {
    kwVfxSubEffectData* data = chain();
    Core::kwObjectRelease(data->_spawnRate);
    Vfx::kwVfxSpawnRateData* once = countOf(1.0f);
    Core::kwObjectAddRef(once);
    data->_spawnRate = once;
    // Long enough to outlive the first frame, in which the child is spawned, and far shorter than
    // the child's own 100 s, so only the kill mode can end the child here.
    data->_instanceLifeSpan = kwRangedFloat{0.25f, 0.0f};
    data->_childKill = row.kill;
    Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    frame(0.1f);
    // Taken while the instance exists. Once it has died and left the list, this handle is the
    // test's way to reach the child.
    Core::kwHandle kid = instance(primitiveOf(handle), 0)->_childEffect;
    ASSERT_NE(kid.getObject(), nullptr);
    while (primitiveOf(handle)->_instances->getCount() > 0) frame(0.1f);
    auto* c = static_cast<kwVfxSpawnedEffect*>(kid.getObject());
    // A hard-killed child is released within the frame of the death, so the handle resolves to
    // null. In the other two modes it still resolves, and only the soft-kill flag tells them
    // apart.
    EXPECT_EQ(c == nullptr, row.gone) << static_cast<int>(row.kill);
    if (c != nullptr) {
      EXPECT_EQ(c->isSoftKilled(), row.softKilled) << static_cast<int>(row.kill);
      EXPECT_FALSE(c->isHardKilled());
      frame(0.1f);
      EXPECT_NE(kid.getObject(), nullptr) << "a soft kill lets the child play out";
    }
    kid.release();
  }
}

TEST_F(SubEffect, AnEffectEndedOutsideTheUpdateTakesItsHardKilledChildrenAlong) {
  // As a level's unload ends its effects: the parent is released between
  // frames, its instances hard-kill their children, and they end at once
  // (the files they come from go next), not at the next update.
  kwVfxSubEffectData* data = chain();
  data->_childKill = SubEffectChildKill::kHardKill;
  Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  for (int i = 0; i < 3; ++i) frame(0.1f);
  ASSERT_GT(manager->_effects->getCount(), 1) << "children running";
  // A soft-killed effect is left to play out.
  Core::kwHandle other = spawn(effectOf({testData(1.0f, 100.0f, 100.0f)}));
  frame(0.1f);
  manager->killSpawnedEffect(other, 0);
  auto* parent = spawned(handle);
  // The parent leaves the list before it is released, so the sweep below no longer meets it. The
  // release hard-kills the children, and releaseHardKilledEffects() then ends them without a frame
  // in between.
  manager->_effects->remove(manager->_effects->find(parent));
  manager->releaseSpawnedEffect(parent);
  manager->releaseHardKilledEffects();
  // The one survivor shows that the sweep passes over effects that are only soft-killed.
  ASSERT_EQ(manager->_effects->getCount(), 1);
  EXPECT_EQ(manager->_effects->getAt(0), spawned(other));
  manager->killSpawnedEffect(other, 1);
  manager->releaseHardKilledEffects();
  EXPECT_EQ(VfxTest::leftInPools(manager), nullptr);
}

TEST_F(SubEffect, AnEndedChildNoLongerMovesItsBolt) {
  kwVfxSubEffectData* data = chain();
  Core::kwObjectRelease(data->_spawnRate);
  Vfx::kwVfxSpawnRateData* once = countOf(1.0f);
  Core::kwObjectAddRef(once);
  data->_spawnRate = once;
  // A child that ends after a few frames.
  child->getAt(0)->_lifeSpan = 0.1f;
  static_cast<TestPrimitiveData*>(child->getAt(0))->_instanceLifeSpan = kwRangedFloat{0.15f, 0.0f};
  Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  frame(0.1f);
  kwVfxSubEffectInstance* r = instance(primitiveOf(handle), 0);
  kwVfxBolt* bolt = r->_childBolt;
  int frames = 0;
  // The limit of 20 frames turns a child that never ends into a failed assertion instead of an
  // endless loop.
  while (r->_childEffect.getObject() != nullptr && frames < 20) {
    frame(0.1f);
    ++frames;
  }
  ASSERT_EQ(r->_childEffect.getObject(), nullptr) << "the child ended";
  const float x = bolt->_matrix.m[3][0];
  for (int i = 0; i < 3; ++i) frame(0.1f);
  EXPECT_EQ(bolt->_matrix.m[3][0], x);
  // Three frames of 0.1 s at 1 unit a second add 0.3, so 0.25 leaves some slack.
  EXPECT_GT(r->_position.x, x + 0.25f) << "while the instance moved on";
}

TEST_F(SubEffect, AnEffectThatSpawnsItselfStopsAtTheBudget) {
  for (bool fixed : {false, true}) {
    auto* budget = made<VfxTest::TestBudget>();
    // The effect pool is the limit that has to be hit first: 24 effects of two instances need 48
    // sub-effect instances, well below the 256 allowed.
    budget->_spawnedEffectPoolCapacity = 24;
    budget->_kwVfxSubEffectInstanceCount = 256;
    budget->_instanceCapacity = 4096;
    budget->_emitterCapacity = 1024;
    start(budget, fixed);
    auto* data = placed<kwVfxSubEffectData>(2.0f);
    kwVfxEffect* effect = effectOf({data});
    // The handle leads back to the effect that contains this data. Two instances per copy double
    // each generation: 1, 2, 4 and 8 make 15 effects, and the next 16 no longer fit into 24.
    data->_effect = handleOf(effect);
    Core::kwHandle handle = spawnOn(effect, boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    frame(0.1f);
    EXPECT_TRUE(manager->_outOfMemory) << fixed;
    // Reached after a single frame, so copies spawned during the update are themselves updated in
    // it. The limit holds whether or not the pools are fixed.
    EXPECT_EQ(manager->_effects->getCount(), 24) << fixed;
    frame(0.1f);
    EXPECT_LE(manager->_effects->getCount(), 24) << fixed;
    for (int i = 0; i < manager->_effects->getCount(); ++i) manager->_effects->getAt(i)->_flagStorage |= kVfxHardKilled;
    frame(0.1f);
    EXPECT_EQ(VfxTest::leftInPools(manager), nullptr) << fixed;
    (void)handle;
  }
}

TEST_F(SubEffect, WithoutABoltOrAnEffectAnInstanceLivesOnAlone) {
  auto* budget = made<VfxTest::TestBudget>();
  budget->_kwVfxBoltCount = 1;
  start(budget, /*fixed=*/true);
  child = effectOf({testData(1.0f, 100.0f, 100.0f)});
  auto* data = placed<kwVfxSubEffectData>(2.0f);
  data->_effect = handleOf(child);
  // The effect's own bolt takes the only one.
  Core::kwHandle handle;
  Math::kwMatrix44f at;
  at.makeIdentity();
  manager->spawnEffectAt(handle, effectOf({data}), at, 0xFFFF);
  frame(0.1f);
  kwVfxPrimitive* p = primitiveOf(handle);
  ASSERT_NE(p, nullptr);
  // A failed bolt costs an instance its child but not its own life, so both are still born and
  // counted.
  ASSERT_EQ(p->_instances->getCount(), 2);
  EXPECT_EQ(childOf(instance(p, 0)), nullptr);
  EXPECT_TRUE(manager->_outOfMemory);
  // No effect to spawn: nothing, and no report.
  start();
  Core::kwReportCapture capture;
  auto* none = placed<kwVfxSubEffectData>(2.0f);
  Core::kwHandle other = spawnOn(effectOf({none}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  frame(0.1f);
  EXPECT_EQ(primitiveOf(other)->_instances->getCount(), 2);
  EXPECT_EQ(manager->_effects->getCount(), 1);
  EXPECT_EQ(capture.count(Core::kError), 0);
}

}  // namespace
