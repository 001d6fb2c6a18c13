/*
 * Calls the natives of VfxSystem by name with slots of script values, then checks both the answer
 * and the effects left in the level. The first slot is the system itself. A spawn answers with a
 * VfxSpawnedEffectDotNetHandle object, and the kill and alive natives take that object back in a
 * slot. These objects come from a limited set of kScriptHandles, so how long a caller holds an
 * answer decides whether a later spawn can succeed.
 */
#include <string>
#include <vector>

#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/text/report.h"
#include "effects/framework/vfx_bindings.h"
#include "effects/framework/vfx_system.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "script/values/script_values.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/framework/level/game_tree_fixture.h"

// The effect system's natives, called as the interpreter calls them.

namespace {

class VfxBindingsTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    GameSystem::_trace = nullptr;
    level = game->createLevel("hub");
    sub = level->getDefaultSubLevel();
    vfx = level->_vfxWorld;
    ASSERT_NE(vfx, nullptr);
    effect = Vfx::kwVfxEffect::instantiateFromPool(nullptr);
    Vfx::kwVfxSpriteData* sprite = Vfx::kwVfxSpriteData::instantiateFromPool(nullptr);
    sprite->_spawnLocation = Vfx::kwVfxSpawnLocationData::instantiateFromPool(nullptr);
    effect->append(sprite);
    Core::kwObjectRelease(sprite);
    Core::kwObjectHandleManager::getInstance()->add(
        effectHandle, effect, Core::kwHandleName(Core::kwName("sparks"), Core::kwName("effect")), false);
    holder = live(sub, "holder");
  }
  void TearDown() override {
    // The vectors and matrices made for arguments are kept until here, because a slot built from
    // one is used after the helper that made it has returned.
    for (Core::kwObject* o : values) Core::kwObjectRelease(o);
    effectHandle.release();
    Core::kwObjectRelease(effect);
    GameTreeTest::TearDown();
  }
  Core::kwMetaObject* meta() const { return VfxSystem::getClassMetaSafe(); }
  NativeAnswer call(const char* name, std::vector<DotNet::DotNetData> slots) {
    return callNative(meta(), name, std::move(slots));
  }
  DotNet::DotNetData vector(float x, float y, float z) {
    auto* v = Vector3::instantiateFromPool(nullptr);
    v->_storage = Math::kwVec3f(x, y, z);
    values.push_back(v);
    return objectSlot(v);
  }
  DotNet::DotNetData matrix(float tx) {
    auto* m = Matrix44::instantiateFromPool(nullptr);
    // Row 3 holds the translation, so tx moves the matrix along x alone.
    m->_storage.makeIdentity();
    m->_storage.m[3][0] = tx;
    values.push_back(m);
    return objectSlot(m);
  }
  // The dynamic cast gives null for a null answer and for an object of another class, so one check
  // covers both a refusal and a wrong type.
  static VfxSpawnedEffectDotNetHandle* handleOf(const NativeAnswer& a) {
    return dynamic_cast<VfxSpawnedEffectDotNetHandle*>(a.object());
  }
  // Asks through the native, as a script would. VfxSystem::isLive is the direct test on the handle
  // inside the object.
  bool alive(const DotNet::DotNetData& handle) {
    return call("isAlive_Internal", {objectSlot(vfx), handle}).result.getBool();
  }
  Level* level = nullptr;
  SubLevel* sub = nullptr;
  VfxSystem* vfx = nullptr;
  Vfx::kwVfxEffect* effect = nullptr;
  Core::kwHandle effectHandle;
  Entity* holder = nullptr;
  std::vector<Core::kwObject*> values;
};

TEST_F(VfxBindingsTest, TheNativesAreRegisteredInOrder) {
  // The whole list is compared, so a native that is added, dropped or moved fails the test.
  const std::vector<std::string> expected = {
      "reportPoolSizes_Internal", "spawn_Internal",  "spawn1_Internal", "spawn2_Internal",
      "spawn3_Internal",          "spawn4_Internal", "spawn5_Internal", "spawn6_Internal",
      "spawn7_Internal",          "kill_Internal",   "hardKill_Internal", "isAlive_Internal"};
  EXPECT_EQ(nativeNames(meta()), expected);
}

TEST_F(VfxBindingsTest, EverySpawnFormSpawnsAndUnknownEffectsFollowTheirRule) {
  const DotNet::DotNetData self = objectSlot(vfx);
  const DotNet::DotNetData name = textSlot("sparks.effect");
  const DotNet::DotNetData e = objectSlot(holder);
  // The entity forms take entities, with an offset matrix and a flag in spawn1 and spawn3. The
  // placed forms take a position and angles, followed by a scale in spawn5 and spawn7. The answers
  // stay in the vector so that their handle objects are still held when they are checked.
  std::vector<NativeAnswer> answers = {
      call("spawn_Internal", {self, name, e}),
      call("spawn1_Internal", {self, name, e, matrix(2.0f), boolSlot(true)}),
      call("spawn1_Internal", {self, name, e, DotNet::DotNetData(), boolSlot(false)}),  // null offset: identity
      call("spawn2_Internal", {self, name, e, e}),
      call("spawn3_Internal", {self, name, e, matrix(1.0f), boolSlot(false), e, matrix(3.0f), boolSlot(true)}),
      call("spawn4_Internal", {self, name, vector(1, 2, 3), vector(0, 0, 0)}),
      call("spawn5_Internal", {self, name, vector(1, 2, 3), vector(0, 0, 0), floatSlot(2.0f)}),
      call("spawn6_Internal", {self, name, vector(1, 2, 3), vector(0, 0, 0), vector(4, 5, 6), vector(0, 0, 0)}),
      call("spawn7_Internal", {self, name, vector(1, 2, 3), vector(0, 0, 0), floatSlot(1.0f), vector(4, 5, 6),
                               vector(0, 0, 0), floatSlot(3.0f)}),
  };
  for (size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].code, 2) << i;
    ASSERT_NE(handleOf(answers[i]), nullptr) << i;
    EXPECT_TRUE(VfxSystem::isLive(handleOf(answers[i])->_handle)) << i;
  }
  EXPECT_EQ(vfx->getSpawnedCount(), 9);
  // Answer 1 had the offset matrix(2), so its first bolt lies at x = 2, while answer 2 had no
  // matrix and stays at 0. Answer 6 is the spawn5 call with the scale 2.
  auto* offset = static_cast<Vfx::kwVfxSpawnedEffect*>(handleOf(answers[1])->_handle.getObject());
  EXPECT_FLOAT_EQ(offset->_bolt1->_matrix.m[3][0], 2.0f);
  auto* plain = static_cast<Vfx::kwVfxSpawnedEffect*>(handleOf(answers[2])->_handle.getObject());
  EXPECT_FLOAT_EQ(plain->_bolt1->_matrix.m[3][0], 0.0f);
  auto* scaled = static_cast<Vfx::kwVfxSpawnedEffect*>(handleOf(answers[6])->_handle.getObject());
  EXPECT_NEAR(scaled->_bolt1->_scale, 2.0f, 1e-4f);
  // An unknown effect: null for the forms that need it, a dead handle for
  // the two-entity forms.
  const DotNet::DotNetData unknown = textSlot("sparks.none");
  expectNeutral(call("spawn_Internal", {self, unknown, e}), "spawn");
  expectNeutral(call("spawn5_Internal", {self, unknown, vector(0, 0, 0), vector(0, 0, 0), floatSlot(1.0f)}), "spawn5");
  // This form answers with a handle object even for an unknown effect, so a caller can't rely on a
  // null answer and has to ask isAlive_Internal.
  NativeAnswer dead = call("spawn2_Internal", {self, unknown, e, e});
  ASSERT_NE(handleOf(dead), nullptr);
  EXPECT_FALSE(alive(dead.result));
  // Missing arguments and a missing or wrong system.
  expectNeutral(call("spawn_Internal", {self, name, DotNet::DotNetData()}), "no entity");
  expectNeutral(call("spawn2_Internal", {self, name, e, DotNet::DotNetData()}), "no second entity");
  // A missing offset is refused here, unlike in spawn1, where it stands for the identity.
  expectNeutral(call("spawn3_Internal", {self, name, e, DotNet::DotNetData(), boolSlot(false), e, matrix(0), boolSlot(false)}),
                "no offset");
  expectNeutral(call("spawn4_Internal", {self, name, vector(0, 0, 0), DotNet::DotNetData()}), "no angles");
  expectNeutral(call("spawn_Internal", {DotNet::DotNetData(), name, e}), "no system");
  expectNeutral(call("spawn_Internal", {objectSlot(holder), name, e}), "an entity as the system");
  // Still the nine of the first batch: neither the null answers nor the dead handle left an effect
  // behind.
  EXPECT_EQ(vfx->getSpawnedCount(), 9);
}

TEST_F(VfxBindingsTest, KillsAndAliveTakeOnlyHandleObjects) {
  const DotNet::DotNetData self = objectSlot(vfx);
  NativeAnswer soft = call("spawn_Internal", {self, textSlot("sparks.effect"), objectSlot(holder)});
  NativeAnswer hard = call("spawn_Internal", {self, textSlot("sparks"), objectSlot(holder)});
  EXPECT_EQ(handleOf(hard), nullptr) << "a bare name is sparks.sparks";
  hard = call("spawn_Internal", {self, textSlot("sparks.effect"), objectSlot(holder)});
  ASSERT_TRUE(alive(soft.result));
  call("kill_Internal", {self, soft.result});
  // Read before any update has run, so the soft kill marks the effect at once.
  auto* softEffect = static_cast<Vfx::kwVfxSpawnedEffect*>(handleOf(soft)->_handle.getObject());
  EXPECT_EQ(softEffect->_flagStorage, Vfx::kVfxSoftKilled);
  call("hardKill_Internal", {self, hard.result});
  // A step of zero seconds is enough for the hard-killed effect to be gone, while the soft-killed
  // one is still alive after it.
  level->onUpdate(0.0f, LES_Run);
  EXPECT_FALSE(alive(hard.result));
  EXPECT_TRUE(alive(soft.result));
  // Null and wrong-class objects: nothing happens, nothing is alive.
  for (const DotNet::DotNetData& bad : {DotNet::DotNetData(), objectSlot(holder), vector(0, 0, 0)}) {
    EXPECT_EQ(call("kill_Internal", {self, bad}).code, 3);
    EXPECT_EQ(call("hardKill_Internal", {self, bad}).code, 3);
    NativeAnswer a = call("isAlive_Internal", {self, bad});
    EXPECT_EQ(a.typeWord(), kBoolWord);
    EXPECT_FALSE(a.result.getBool());
  }
  EXPECT_FALSE(call("isAlive_Internal", {DotNet::DotNetData(), soft.result}).result.getBool());
  // The effect is soft-killed already, so the exact comparison below would show a hard-kill flag
  // added by this call.
  call("hardKill_Internal", {objectSlot(holder), soft.result});
  EXPECT_EQ(softEffect->_flagStorage, Vfx::kVfxSoftKilled) << "a wrong system kills nothing";
  EXPECT_EQ(call("reportPoolSizes_Internal", {self}).code, 3);
}

TEST_F(VfxBindingsTest, SixtyFourHeldHandlesRefuseTheNextSpawnAndAnUnheldOneIsTakenBack) {
  const DotNet::DotNetData self = objectSlot(vfx);
  std::vector<NativeAnswer> held;
  // An answer kept in held keeps its handle object in use, so after this loop none of the 64 is
  // free.
  for (int i = 0; i < VfxSystem::kScriptHandles; ++i) {
    held.push_back(call("spawn4_Internal", {self, textSlot("sparks.effect"), vector(0, 0, 0), vector(0, 0, 0)}));
    ASSERT_NE(handleOf(held.back()), nullptr) << i;
  }
  const int spawned = vfx->getSpawnedCount();
  // The listener lambda captures nothing, so it can reach the list only through static storage.
  // The list outlives one run of the test and is therefore cleared first.
  static std::vector<std::string> warnings;
  warnings.clear();
  Core::kwSetReportListener([](int, const char* text) {
    warnings.push_back(text);
    return 0;
  });
  // Both refusals keep the usual code 2 and show only by the null object. The second one must add
  // no further warning.
  for (int i = 0; i < 2; ++i) {
    NativeAnswer refused =
        call("spawn4_Internal", {self, textSlot("sparks.effect"), vector(0, 0, 0), vector(0, 0, 0)});
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.object(), nullptr);
  }
  // The listener is removed before the assertions, so one that leaves the test early can't leave
  // it installed.
  Core::kwSetReportListener(nullptr);
  EXPECT_EQ(vfx->getSpawnedCount(), spawned) << "nothing spawned";
  ASSERT_EQ(warnings.size(), 1u) << "the refusal is reported once";
  EXPECT_NE(warnings[0].find("hold all 64 effect handles"), std::string::npos) << warnings[0];
  // One script lets its handle go: the next spawn takes it back.
  VfxSpawnedEffectDotNetHandle* dropped = handleOf(held[10]);
  held[10].result = DotNet::DotNetData();
  NativeAnswer again = call("spawn4_Internal", {self, textSlot("sparks.effect"), vector(0, 0, 0), vector(0, 0, 0)});
  EXPECT_EQ(handleOf(again), dropped);
  EXPECT_TRUE(alive(again.result));
  // One more than before, not the same number: letting go of a handle object does not end its
  // effect.
  EXPECT_EQ(vfx->getSpawnedCount(), spawned + 1);
}

}  // namespace
