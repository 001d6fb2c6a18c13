/*
 * Passes text arguments to a VfxAuditioner and checks what reaches the level's effect system. The
 * fixture registers a one-sprite effect under the name audition.glow, since the auditioner is
 * given names and not pointers. What it spawns gathers in a list of handles that works as a stack:
 * a single removal takes the last entry, the other removal empties the list. Debug settings go
 * straight to the manager of the level's world system, where the second test reads them back.
 */
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_function.h"
#include "effects/framework/vfx_auditioner.h"
#include "effects/framework/vfx_system.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "framework/entity/tags/entity_tag.h"
#include "tests/framework/level/game_tree_fixture.h"

// The effect auditioner over the game's levels.

namespace {

class VfxAuditionerTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    GameSystem::_trace = nullptr;
    level = game->createLevel("hub");
    sub = level->getDefaultSubLevel();
    effect = Vfx::kwVfxEffect::instantiateFromPool(nullptr);
    Vfx::kwVfxSpriteData* sprite = Vfx::kwVfxSpriteData::instantiateFromPool(nullptr);
    sprite->_spawnLocation = Vfx::kwVfxSpawnLocationData::instantiateFromPool(nullptr);
    effect->append(sprite);
    Core::kwObjectRelease(sprite);
    // The handle manager ties the effect to this pair of names, which spawnEffect and selectEffect
    // later receive as the one text "audition.glow". The effect has to be registered before either
    // is called.
    Core::kwObjectHandleManager::getInstance()->add(
        effectHandle, effect, Core::kwHandleName(Core::kwName("audition"), Core::kwName("glow")), false);
    auditioner = VfxAuditioner::instantiateFromPool(nullptr);
    ASSERT_NE(auditioner->_spawnedEffects, nullptr);
  }
  void TearDown() override {
    // The auditioner goes first because its list holds handles to spawned effects. The fixture's
    // own references to the tag and the effect follow, and the game tree goes last.
    auditioner->release();
    if (tag != nullptr) tag->release();
    effectHandle.release();
    Core::kwObjectRelease(effect);
    GameTreeTest::TearDown();
  }
  void player(const Math::kwVec3f& at) {
    // One tag object is shared by the players of a test, so it is made on the first call and
    // released once in TearDown.
    if (tag == nullptr) {
      tag = EntityTag::instantiateFromPool(nullptr);
      tag->_stringVal = Core::kwStringRef("Player");
    }
    Entity* e = entity("player");
    Core::kwHandle handle;
    handle.assignObject(tag);
    e->_propertiesComponent->_entityTag = handle;
    e->setPosition(at, TES_WORLD);
    EXPECT_EQ(sub->addEntity(e), 0);
    Core::kwObjectRelease(e);
  }
  // Gives null for an empty handle, which is how a failed spawn shows in the list. The index must
  // lie below the list's count.
  Vfx::kwVfxSpawnedEffect* spawnedAt(int i) const {
    return static_cast<Vfx::kwVfxSpawnedEffect*>(auditioner->_spawnedEffects->getData()[i].getObject());
  }
  Level* level = nullptr;
  SubLevel* sub = nullptr;
  Vfx::kwVfxEffect* effect = nullptr;
  Core::kwHandle effectHandle;
  VfxAuditioner* auditioner = nullptr;
  EntityTag* tag = nullptr;
};

TEST_F(VfxAuditionerTest, SpawnsAtThePlayersAverageOrTheOriginAndRemovesNewestFirst) {
  auditioner->destroySpawnedEffect();  // an empty list: nothing
  EXPECT_EQ(auditioner->_spawnedEffects->getCount(), 0);
  auditioner->spawnEffect("audition.glow", " 1 ");
  ASSERT_EQ(auditioner->_spawnedEffects->getCount(), 1);
  ASSERT_NE(spawnedAt(0), nullptr);
  EXPECT_FLOAT_EQ(spawnedAt(0)->_bolt1->_matrix.m[3][0], 0.0f) << "no player: the identity";
  player(Math::kwVec3f(2.0f, 0.0f, 0.0f));
  player(Math::kwVec3f(4.0f, 6.0f, 0.0f));
  // With players at (2, 0, 0) and (4, 6, 0) the effect lands at ((2 + 4) / 2, (0 + 6) / 2, 0) =
  // (3, 3, 0).
  auditioner->spawnEffect("audition.glow", "1");
  ASSERT_EQ(auditioner->_spawnedEffects->getCount(), 2);
  ASSERT_NE(spawnedAt(1), nullptr);
  EXPECT_FLOAT_EQ(spawnedAt(1)->_bolt1->_matrix.m[3][0], 3.0f) << "the players' average";
  EXPECT_FLOAT_EQ(spawnedAt(1)->_bolt1->_matrix.m[3][1], 3.0f);
  // An unknown name still takes a place in the list (an empty handle).
  auditioner->spawnEffect("audition.none", "1");
  ASSERT_EQ(auditioner->_spawnedEffects->getCount(), 3);
  EXPECT_EQ(spawnedAt(2), nullptr);
  // The newest entry is the empty handle, so this call has no effect to kill but still shortens
  // the list from 3 to 2.
  auditioner->destroySpawnedEffect();
  EXPECT_EQ(auditioner->_spawnedEffects->getCount(), 2);
  // The pointer is taken before the removal, because afterwards the list no longer leads to the
  // effect. A single removal soft-kills, while emptying the list hard-kills, as the oldest effect
  // shows.
  Vfx::kwVfxSpawnedEffect* newest = spawnedAt(1);
  auditioner->destroySpawnedEffect();
  EXPECT_TRUE(newest->isSoftKilled());
  Vfx::kwVfxSpawnedEffect* oldest = spawnedAt(0);
  auditioner->destroyAllSpawnedEffects();
  EXPECT_EQ(auditioner->_spawnedEffects->getCount(), 0);
  EXPECT_TRUE(oldest->isHardKilled());
}

TEST_F(VfxAuditionerTest, DebugSettingsReachEveryWorldSystem) {
  Vfx::kwVfxManager* manager = level->_vfxWorld->getManager();
  const struct {
    const char* text;
    Vfx::DebugVisualizationLevel level;
  } rows[] = {{"all", Vfx::DebugVisualizationLevel::kAll},
              {"Effect", Vfx::DebugVisualizationLevel::kEffect},
              {"p", Vfx::DebugVisualizationLevel::kPrimitive},
              {"x", Vfx::DebugVisualizationLevel::kNone},
              {"", Vfx::DebugVisualizationLevel::kNone}};
  // The rows run in turn on one manager, so "x" shows an unknown text resetting the level from
  // kPrimitive to kNone instead of leaving it as it was.
  for (const auto& row : rows) {
    auditioner->setVisualizeDebugSetting(row.text);
    EXPECT_EQ(manager->_debugVisualizationLevel, row.level) << row.text;
  }
  auditioner->setDebugBoltOffset("{1, 2, 3}");
  EXPECT_EQ(manager->_debugBoltOffset, Math::kwVec3f(1.0f, 2.0f, 3.0f));
  auditioner->setDebugBoltOffset("not a vector");
  EXPECT_EQ(manager->_debugBoltOffset, Math::kwVec3f(1.0f, 2.0f, 3.0f)) << "unchanged";
  auditioner->selectEffect("audition.glow", "");
  EXPECT_EQ(manager->_selectedEffect.getObject(), effect);
  auditioner->selectEffect("", "audition.glow");
  EXPECT_EQ(manager->_selectedEffect.getObject(), nullptr);
  // The six functions are the meta object's, in order.
  Core::kwMetaObject* meta = VfxAuditioner::getClassMetaSafe();
  const char* names[] = {"spawnEffect", "destroySpawnedEffect", "destroyAllSpawnedEffects",
                         "selectEffect", "setVisualizeDebugSetting", "setDebugBoltOffset"};
  ASSERT_GE(meta->getMetaFunctionCount(), 6);
  // The functions are compared by index, so a further one can only be added after these six.
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(meta->getMetaFunctionByIndex(i)->_functionName.c_str(), names[i]);
}

}  // namespace
