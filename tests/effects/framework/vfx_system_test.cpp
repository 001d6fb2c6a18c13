/*
 * Checks a level's VfxSystem from its budget to the bolts of spawned effects. The budget sets how
 * large the manager's pools are, a spawn turns an effect handle into a spawned effect with one or
 * two bolts, and the updates move those bolts or report a pool that has run out. The fixture's
 * effect has no spawn rate, so it stays alive while a test looks at it over several updates. Two
 * further parts work on the same manager: a spawn rate driven by the wind, and a camera shake that
 * passes random draws to the camera. Expected draws come from a copy of the generator.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/objects/object_directory.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/platform/device_kind.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "components/camera/camera_component.h"
#include "effects/framework/vfx_budget.h"
#include "effects/framework/vfx_camera_shake.h"
#include "effects/framework/vfx_entity_bolt.h"
#include "effects/framework/vfx_system.h"
#include "effects/framework/vfx_wind_speed_spawn_rate.h"
#include "effects/vfx/vfx_draws.h"
#include "effects/vfx/vfx_effect.h"
#include "framework/app/device_system.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "tests/framework/level/game_tree_fixture.h"

// The framework's effect system of a level in the game tree: its budget,
// its spawns at entities, places and matrices, and the entity bolt.

namespace {

// The report listeners are lambdas without captures, so they need a list they can reach from
// anywhere. It is shared between tests, and a test clears it before listening.
std::vector<std::string>& reports() {
  static std::vector<std::string> r;
  return r;
}

class VfxSystemTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    GameSystem::_trace = nullptr;
    level = game->createLevel("hub");
    sub = level->getDefaultSubLevel();
    ASSERT_NE(level->_vfxWorld, nullptr);
    vfx = level->_vfxWorld;
    // One sprite without a spawn rate: it plays until it is killed.
    effect = Vfx::kwVfxEffect::instantiateFromPool(nullptr);
    Vfx::kwVfxSpriteData* sprite = Vfx::kwVfxSpriteData::instantiateFromPool(nullptr);
    sprite->_spawnLocation = Vfx::kwVfxSpawnLocationData::instantiateFromPool(nullptr);
    effect->append(sprite);
    Core::kwObjectRelease(sprite);
    // Registers the effect without a name. These tests pass the handle itself, and the lookup by
    // name has a test of its own with other effects.
    Core::kwObjectHandleManager::getInstance()->addRuntime(effectHandle, effect);
    identity.makeIdentity();
  }
  void TearDown() override {
    // The handle is let go before the effect's last reference here, and both before the game tree
    // that holds the handle's users.
    effectHandle.release();
    Core::kwObjectRelease(effect);
    GameTreeTest::TearDown();
  }
  // The cast is not checked and an empty handle gives null, so callers test isLive first.
  static Vfx::kwVfxSpawnedEffect* spawnedOf(const Core::kwHandle& h) {
    return static_cast<Vfx::kwVfxSpawnedEffect*>(h.getObject());
  }
  Level* level = nullptr;
  SubLevel* sub = nullptr;
  VfxSystem* vfx = nullptr;
  Vfx::kwVfxEffect* effect = nullptr;
  Core::kwHandle effectHandle;
  Math::kwMatrix44f identity;
};

TEST_F(VfxSystemTest, BudgetDefaultsAreTheFrameworksAndLevelCountsAreClampedWithAReport) {
  VfxBudget* b = VfxBudget::instantiateFromPool(nullptr);
  ASSERT_NE(b, nullptr);
  // The same class name can have two counts. With instances set the row asks for the instance
  // count, otherwise for the count of runtime objects: kwVfxSprite has 64 runtime objects but 512
  // instances.
  struct Row {
    const char* name;
    bool instances;
    uint32_t count;
  };
  const Row rows[] = {
      {"VfxWindSpeedSpawnRate", false, 128}, {"VfxEntityBolt", false, 128}, {"VfxCameraShake", false, 16},
      {"VfxCameraShake", true, 16},          {"VfxSound", false, 32},       {"VfxSound", true, 64},
      {"kwVfxRangedCurveSpawnCount", false, 128}, {"kwVfxRangedCurveSpawnRate", false, 128},
      {"kwVfxBolt", false, 128},             {"kwVfxBoxSpawnLocation", false, 128},
      {"kwVfxCylindricalSpawnLocation", false, 128}, {"kwVfxSpawnLocation", false, 128},
      {"kwVfxSphericalSpawnLocation", false, 128}, {"kwVfxCompositeSpawnLocation", false, 128},
      {"kwVfxBezier", false, 16},            {"kwVfxBezier", true, 64},     {"kwVfxCylinder", false, 16},
      {"kwVfxCylinder", true, 64},           {"kwVfxDecal", false, 0},      {"kwVfxDecal", true, 0},
      {"kwVfxLine", false, 16},              {"kwVfxLine", true, 64},       {"kwVfxModel", false, 64},
      {"kwVfxModel", true, 128},             {"kwVfxPlacedPrimitive", false, 0}, {"kwVfxPlacedPrimitive", true, 0},
      {"kwVfxSprite", false, 64},            {"kwVfxSprite", true, 512},    {"kwVfxSubEffect", false, 16},
      {"kwVfxSubEffect", true, 64},          {"kwVfxTrail", false, 16},     {"kwVfxTrail", true, 32},
  };
  for (const Row& r : rows) EXPECT_EQ(b->countFor(r.name, r.instances), r.count) << r.name << " " << r.instances;
  EXPECT_EQ(b->_pghPoolSize, 64u);
  EXPECT_EQ(b->_geoAndMaterialPoolSize, 64u);
  EXPECT_EQ(b->_spawnedEffectPoolCapacity, 128u);
  EXPECT_EQ(b->_emitterCapacity, 512u);
  EXPECT_EQ(b->_instanceCapacity, 512u);
  // A damaged level's counts: lowered to the setting, each reported.
  EXPECT_EQ(VfxBudget::getMostPerClass(), 65536u);
  // The defaults all lie within the limit, so nothing is lowered and the answer is false.
  EXPECT_FALSE(b->clampCounts());
  // Against the limit of 65536 these are a huge count, one just above it and one exactly at it.
  // The first two are lowered and the third stays, which gives two reports and not three.
  b->_kwVfxSpriteInstanceCount = 0xFFFFFFFFu;
  b->_VfxSoundCount = 65537;
  b->_emitterCapacity = 65536;
  reports().clear();
  Core::kwSetReportListener([](int, const char* text) {
    reports().push_back(text);
    return 0;
  });
  EXPECT_TRUE(b->clampCounts());
  Core::kwSetReportListener(nullptr);
  EXPECT_EQ(b->_kwVfxSpriteInstanceCount, 65536u);
  EXPECT_EQ(b->_VfxSoundCount, 65536u);
  EXPECT_EQ(b->_emitterCapacity, 65536u) << "the setting itself is allowed";
  EXPECT_EQ(reports().size(), 2u);
  for (const std::string& r : reports()) {
    EXPECT_NE(r.find("raise the setting \"Vfx/@mostPerClass\""), std::string::npos) << r;
  }
  // The project setting moves the limit; nonsense (0) still leaves one.
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  ASSERT_NE(registry, nullptr);
  ASSERT_EQ(registry->setInt("Vfx/@mostPerClass", 100), 0);
  EXPECT_EQ(VfxBudget::getMostPerClass(), 100u);
  // With the limit at 100 only the sprite count, still 65536 from the first clamp, is lowered. The
  // sound count of 32 stays.
  b->_VfxSoundCount = 32;
  EXPECT_TRUE(b->clampCounts());
  EXPECT_EQ(b->_kwVfxSpriteInstanceCount, 100u);
  EXPECT_EQ(b->_VfxSoundCount, 32u) << "counts within the setting stay";
  // A limit of 0 would leave no room for anything, so the least that comes back is 1.
  ASSERT_EQ(registry->setInt("Vfx/@mostPerClass", 0), 0);
  EXPECT_EQ(VfxBudget::getMostPerClass(), 1u);
  // Puts back the limit that the first part of the test found.
  ASSERT_EQ(registry->setInt("Vfx/@mostPerClass", 65536), 0);
  b->release();
}

// The function is static and needs no level, so this test runs without the fixture.
TEST(VfxSpawnFlagsTest, TheDeviceGivesTheSpawnMask) {
  // Besides the named devices the table has -3, which is no device kind. It gets the mask 4, the
  // same as an unknown device.
  const std::pair<int, uint16_t> rows[] = {
      {Core::KW_CORE_DEVICE_IPAD2, 2},      {Core::KW_CORE_DEVICE_IPAD, 1},       {Core::KW_CORE_DEVICE_IPAD3, 4},
      {Core::KW_CORE_DEVICE_IPODTOUCH, 1},  {Core::KW_CORE_DEVICE_IPHONE3GS, 1},  {Core::KW_CORE_DEVICE_IPHONE4, 2},
      {Core::KW_CORE_DEVICE_IPHONE4S, 2},   {Core::KW_CORE_DEVICE_IPHONE5, 4},    {Core::KW_CORE_DEVICE_UNKNOWN, 4},
      {Core::KW_CORE_DEVICE_QUERNSIMULATOR, 4}, {Core::KW_CORE_DEVICE_DESKTOP, 4}, {-3, 4},
  };
  for (const auto& [device, mask] : rows) EXPECT_EQ(VfxSystem::spawnFlagsForDevice(device), mask) << device;
}

TEST_F(VfxSystemTest, InitializingMakesADefaultBudgetAFixedManagerAndTheName) {
  Vfx::kwVfxManager* manager = vfx->getManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->_pgbFlags, 177u);
  EXPECT_TRUE(manager->_ownedPoolsFixed);
  EXPECT_TRUE(manager->_activated);
  EXPECT_STREQ(vfx->_name.c_str(), "hub vfx");
  EXPECT_STREQ(level->_vfxScreen->_name.c_str(), "hub hud");
  EXPECT_EQ(vfx->_spawnFlags, VfxSystem::spawnFlagsForDevice(DeviceSystem::getDeviceKind()));
  // A null budget is replaced by the defaults, handed back to the caller.
  VfxSystem* other = VfxSystem::instantiateFromPool(nullptr);
  other->_renderClass = Core::kwStringRef("");
  // The budget is passed by reference: a null pointer comes back pointing to a new budget. The
  // caller then owns it and releases it at the end, after the system.
  VfxBudget* budget = nullptr;
  other->initializeWithBudget(budget);
  ASSERT_NE(budget, nullptr);
  EXPECT_EQ(budget->_kwVfxSpriteInstanceCount, 512u);
  EXPECT_STREQ(other->_name.c_str(), " (null)") << "no level, no render class";
  // Initialising again keeps the caller's budget and makes a new manager;
  // deinitialising releases it.
  VfxBudget* given = budget;
  // The pointer is no longer null, so the same budget is used again. Comparing it with the earlier
  // address shows that no second one was made.
  other->initializeWithBudget(budget);
  EXPECT_EQ(budget, given);
  EXPECT_NE(other->getManager(), nullptr);
  other->deinitialize();
  EXPECT_EQ(other->getManager(), nullptr);
  other->release();
  budget->release();
}

TEST_F(VfxSystemTest, AnExhaustedPoolIsReportedOnceNamingTheSystemAndMarksItsFrame) {
  reports().clear();
  Core::kwSetReportListener([](int, const char* text) {
    reports().push_back(text);
    return 0;
  });
  // The framework's budget gives 64 sprites: the 65th effect's primitive
  // is refused in the frame that starts it, and again in the next.
  std::vector<Core::kwHandle> spawned;
  // With 66 effects on 64 sprites, two are left without a primitive. They try again in the next
  // frame, so both frames have refusals.
  for (int i = 0; i < 66; ++i) {
    spawned.push_back(vfx->spawnAt(effectHandle, Math::kwVec3f(0.0f, 0.0f, 0.0f), Math::kwVec3f(), 1.0f));
  }
  for (int f = 0; f < 2; ++f) {
    // The system is stepped directly instead of through the level. The flag is read only after
    // finishUpdate, so update and finishUpdate have to run as a pair and in this order.
    vfx->update(1.0f / 30.0f, LES_Run);
    vfx->finishUpdate();
    EXPECT_TRUE(vfx->_outOfMemoryLastFrame) << f;
  }
  for (const Core::kwHandle& h : spawned) vfx->killEffect(h, true);
  // After the hard kills no effect asks for a sprite any more. The flag tells about the last frame
  // only, so it goes back to false by itself.
  for (int f = 0; f < 2; ++f) {
    vfx->update(1.0f / 30.0f, LES_Run);
    vfx->finishUpdate();
  }
  EXPECT_FALSE(vfx->_outOfMemoryLastFrame) << "a frame without a refusal";
  Core::kwSetReportListener(nullptr);
  int said = 0;
  for (const std::string& r : reports()) {
    // The condition adds 1 only for a report that names both the system and the count to raise.
    // Other reports may appear without failing the test.
    said += r.find("\"hub vfx\"") != std::string::npos && r.find("raise the count \"_kwVfxSpriteCount\"") != std::string::npos;
  }
  EXPECT_EQ(said, 1) << "once over the frames";
}

TEST_F(VfxSystemTest, PlacedSpawnsTakeAnglesInRadiansAndAScale) {
  const Math::kwVec3f at(1.0f, 2.0f, 3.0f);
  // The angle is a quarter turn, pi / 2, about z. Taken as degrees it would hardly turn the
  // effect, and the comparison below would fail.
  const Math::kwVec3f angles(0.0f, 0.0f, 1.5707964f);
  const Core::kwHandle h = vfx->spawnAt(effectHandle, at, angles, 2.0f);
  ASSERT_TRUE(VfxSystem::isLive(h));
  Math::kwMatrix44f expected;
  expected.makeIdentity();
  expected.makeRotation(0.0f, 0.0f, 1.5707964f);
  const Math::kwMatrix44f& m = spawnedOf(h)->_bolt1->_matrix;
  for (int r = 0; r < 3; ++r) {
    // The scale multiplies the three rotation rows, so an entry of 1 becomes 2. The translation in
    // row 3 is left unscaled at 1 and 3.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], 2.0f * expected.m[r][c], 1e-5f) << r << c;
  }
  EXPECT_FLOAT_EQ(m.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], 3.0f);
  EXPECT_NEAR(spawnedOf(h)->_bolt1->_scale, 2.0f, 1e-4f);
  // Each end has its own scale: 1 at the first bolt and 3 at the second, which is the one checked
  // here.
  const Core::kwHandle between =
      vfx->spawnBetween(effectHandle, at, angles, 1.0f, Math::kwVec3f(5.0f, 6.0f, 7.0f), angles, 3.0f);
  ASSERT_TRUE(VfxSystem::isLive(between));
  ASSERT_NE(spawnedOf(between)->_bolt2, nullptr);
  EXPECT_FLOAT_EQ(spawnedOf(between)->_bolt2->_matrix.m[3][1], 6.0f);
  EXPECT_NEAR(spawnedOf(between)->_bolt2->_scale, 3.0f, 1e-4f);
  // The auditioner's spawn: a second bolt at the debug offset from the first.
  vfx->getManager()->_debugBoltOffset = Math::kwVec3f(0.0f, 0.0f, 4.0f);
  Math::kwMatrix44f place;
  place.makeIdentity();
  place.m[3][0] = 10.0f;
  const Core::kwHandle matrix = vfx->spawnAtMatrix(effectHandle, place, 0xFFFF);
  ASSERT_TRUE(VfxSystem::isLive(matrix));
  EXPECT_FLOAT_EQ(spawnedOf(matrix)->_bolt1->_matrix.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(spawnedOf(matrix)->_bolt2->_matrix.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(spawnedOf(matrix)->_bolt2->_matrix.m[3][2], 4.0f);
  // Without an effect nothing spawns.
  EXPECT_TRUE(vfx->spawnAt(Core::kwHandle(), at, angles, 1.0f).isNull());
  EXPECT_TRUE(vfx->spawnBetween(Core::kwHandle(), at, angles, 1.0f, at, angles, 1.0f).isNull());
  EXPECT_TRUE(vfx->spawnAtMatrix(Core::kwHandle(), place, 1).isNull());
  // The three good spawns, one of each kind. The refused ones added nothing.
  EXPECT_EQ(vfx->getSpawnedCount(), 3);
}

TEST_F(VfxSystemTest, EntityBoltsFollowInTheEntitysFrameWithItsMeanScale) {
  Entity* e = live(sub, "holder");
  e->setPosition(Math::kwVec3f(1.0f, 2.0f, 3.0f), TES_WORLD);
  // The square root of one half is both the sine and the cosine of 45 degrees, and a quaternion
  // holds half the angle, so this is a turn of 90 degrees.
  const float h = std::sqrt(0.5f);
  e->setOrientation(Math::kwQuaternionf(0.0f, 0.0f, h, h), TES_WORLD);  // a quarter turn about z
  e->setScale(Math::kwVec3f(1.0f, 2.0f, 3.0f), TES_WORLD);
  Math::kwMatrix44f offset;
  offset.makeIdentity();
  offset.m[3][0] = 1.0f;
  // The two spawns differ in whether the entity's scale is taken and in whether there is a second
  // entity, so one entity serves for both cases.
  const Core::kwHandle plain = vfx->spawnAttached(effectHandle, e, offset, false, nullptr, identity, false);
  const Core::kwHandle scaled = vfx->spawnAttached(effectHandle, e, offset, true, e, identity, false);
  ASSERT_TRUE(VfxSystem::isLive(plain));
  ASSERT_TRUE(VfxSystem::isLive(scaled));
  Vfx::kwVfxBolt* bolt = spawnedOf(plain)->_bolt1;
  ASSERT_TRUE(bolt->isOfType(VfxEntityBolt::getClassMetaSafe()));
  // The offset turns with the entity: one unit along the entity's x axis.
  Math::kwMatrix44f turn;
  // The turned axis is worked out with the same quaternion instead of being written down, so the
  // test does not depend on the direction of the turn. The unit offset then puts the bolt at (1,
  // 2, 3) plus this axis.
  turn.makeQuaternion(Math::kwQuaternionf(0.0f, 0.0f, h, h));
  Math::kwVec3f axis;
  turn.transformPoint(Math::kwVec3f(1.0f, 0.0f, 0.0f), axis);
  EXPECT_NEAR(std::fabs(axis.y), 1.0f, 1e-5f) << "the quarter turn moves x onto y";
  EXPECT_NEAR(bolt->_matrix.m[3][0], 1.0f + axis.x, 1e-5f);
  EXPECT_NEAR(bolt->_matrix.m[3][1], 2.0f + axis.y, 1e-5f);
  EXPECT_NEAR(bolt->_matrix.m[3][2], 3.0f, 1e-5f);
  EXPECT_NEAR(bolt->_scale, 1.0f, 1e-4f) << "the entity's scale is not taken";
  Vfx::kwVfxBolt* big = spawnedOf(scaled)->_bolt1;
  // The three scales are reduced to one number, (1 + 2 + 3) / 3 = 2, because a bolt has a single
  // scale. The offset of one unit therefore becomes two units long.
  EXPECT_NEAR(big->_scale, 2.0f, 1e-4f) << "the mean of (1, 2, 3)";
  EXPECT_NEAR(big->_matrix.m[3][1], 2.0f + 2.0f * axis.y, 1e-4f) << "the offset is scaled too";
  ASSERT_NE(spawnedOf(scaled)->_bolt2, nullptr) << "the second entity's bolt";
  // The second bolt has the identity as its offset and sits on the entity itself, at x = 1.
  EXPECT_FLOAT_EQ(spawnedOf(scaled)->_bolt2->_matrix.m[3][0], 1.0f);
  // The entity walks: the bolt follows at the next update.
  e->setPosition(Math::kwVec3f(4.0f, 2.0f, 3.0f), TES_WORLD);
  level->onUpdate(0.5f, LES_Run);
  EXPECT_NEAR(bolt->_matrix.m[3][0], 4.0f + axis.x, 1e-5f);
  EXPECT_NEAR(bolt->_velocity.x, 6.0f, 1e-3f) << "three units in half a second";
  // Gone: the last placement stays, invalid and at rest.
  const float x = bolt->_matrix.m[3][0];
  sub->removeEntity(e);
  level->onUpdate(0.5f, LES_Run);
  ASSERT_TRUE(VfxSystem::isLive(plain)) << "an invalid bolt soft-kills: the effect fades";
  EXPECT_FALSE(bolt->_isValid);
  EXPECT_FLOAT_EQ(bolt->_matrix.m[3][0], x);
  EXPECT_FLOAT_EQ(bolt->_velocity.x, 0.0f);
}

TEST_F(VfxSystemTest, AnEntityBoltWithoutItsEntityKeepsItsPlacementAndStandsStill) {
  auto* bolt = VfxEntityBolt::instantiateFromPool(nullptr);
  // The place and the velocity are given values that differ from the defaults. The update must
  // clear the velocity and leave the place, and a fresh bolt would not show either.
  bolt->_matrix.m[3][0] = 7.0f;
  bolt->_hasUpdated = true;
  bolt->_velocity = Math::kwVec3f(1.0f, 1.0f, 1.0f);
  bolt->update(vfx->getManager());
  EXPECT_FALSE(bolt->_isValid);
  EXPECT_FLOAT_EQ(bolt->_matrix.m[3][0], 7.0f);
  EXPECT_FLOAT_EQ(bolt->_velocity.x, 0.0f);
  EXPECT_FLOAT_EQ(bolt->_velocity.z, 0.0f);
  bolt->release();
}

TEST_F(VfxSystemTest, EffectsAreFoundByNamespaceAndName) {
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  Vfx::kwVfxEffect* named = Vfx::kwVfxEffect::instantiateFromPool(nullptr);
  Vfx::kwVfxEffect* bare = Vfx::kwVfxEffect::instantiateFromPool(nullptr);
  Core::kwHandle a, b;
  handles->add(a, named, Core::kwHandleName(Core::kwName("effects"), Core::kwName("sparks")), false);
  handles->add(b, bare, Core::kwHandleName(Core::kwName("glow"), Core::kwName("glow")), false);
  // The lookup hands out a reference along with the pointer, so each effect found is released
  // again. A failed lookup gives null and leaves nothing to release.
  Core::kwObject* found = VfxSystem::findEffectByName("effects.sparks");
  EXPECT_EQ(found, named);
  Core::kwObjectRelease(found);
  found = VfxSystem::findEffectByName("glow");
  EXPECT_EQ(found, bare) << "a bare name is namespace and name";
  Core::kwObjectRelease(found);
  // A bare name is looked up as sparks.sparks, so it does not find effects.sparks.
  EXPECT_EQ(VfxSystem::findEffectByName("sparks"), nullptr);
  EXPECT_EQ(VfxSystem::findEffectByName("effects.none"), nullptr);
  EXPECT_EQ(VfxSystem::findEffectByName(nullptr), nullptr);
  // The handles go before the objects they name.
  a.release();
  b.release();
  Core::kwObjectRelease(named);
  Core::kwObjectRelease(bare);
}

TEST_F(VfxSystemTest, TheWindSpeedRateReadsItsCurveBetweenTheSpeedsTimesTheStep) {
  auto* data = VfxWindSpeedSpawnRateData::instantiateFromPool(nullptr);
  EXPECT_EQ(data->_minCount, 0);
  EXPECT_FLOAT_EQ(data->_maxSpeed, 1000.0f);
  Utils::kwRandomState none;
  EXPECT_FLOAT_EQ(data->_rateCurve.evaluate(0.5f, none, false), 1.0f) << "constant 1";
  data->_minSpeed = 10.0f;
  data->_maxSpeed = 20.0f;
  // A line from 2 at 0 to 6 at 1.
  data->_rateCurve._keyCount = 2;
  // The keys start with the place and the value, so the line is 2 + 4u: 2 at u = 0, 4 at u = 0.5
  // and 6 at u = 1.
  data->_rateCurve._keys[0] = {0.0f, 2.0f, 0.0f, 0.0f, 0.0f, true};
  data->_rateCurve._keys[1] = {1.0f, 6.0f, 0.0f, 0.0f, 0.0f, true};
  auto* rate = VfxWindSpeedSpawnRate::instantiateFromPool(nullptr);
  Vfx::kwVfxManager* manager = vfx->getManager();
  EXPECT_FLOAT_EQ(rate->getRate(manager, 0.0f), 0.0f) << "no data";
  // The source is set by hand, without an activation, so the reference that the rate gives back at
  // its release has to be added here.
  rate->_source = data;
  Core::kwObjectAddRef(data);
  manager->_timeInfo->_delta = 0.5f;
  const Utils::kwRandomState before = rate->_random;
  const struct {
    Math::kwVec3f wind;
    float rate;
  } rows[] = {
      {{0.0f, 9.9f, 0.0f}, 0.0f},              // below the least speed
      {{0.0f, 0.0f, 10.0f}, 2.0f * 0.5f},      // at it: the curve at 0
      {{12.0f, 16.0f, 0.0f}, 6.0f * 0.5f},     // |w| = 20, the greatest: at 1
      {{0.0f, 0.0f, 15.0f}, 4.0f * 0.5f},      // half way
      {{0.0f, 30.0f, 0.0f}, 10.0f * 0.5f},     // beyond: extrapolated to u = 2
  };
  for (const auto& row : rows) {
    vfx->setWind(row.wind);
    EXPECT_NEAR(rate->getRate(manager, 0.7f), row.rate, 1e-4f) << row.wind.x << " " << row.wind.y << " " << row.wind.z;
  }
  // The whole state is compared byte by byte, so a single draw in any of the rows would show.
  EXPECT_EQ(std::memcmp(&before, &rate->_random, sizeof before), 0) << "the rate's generator never advances";
  rate->release();
  data->release();
}

// The active camera entity of the level's camera system, with a camera
// component that keeps the shakes it is sent.
CameraComponent* activeCamera(Level* level, Entity*& holder) {
  holder = Entity::instantiateFromPool(nullptr);
  holder->_name = Core::kwStringRef("viewer");
  auto* component = CameraComponent::instantiateFromPool(nullptr);
  holder->addComponent(component);
  // The entity keeps the component, and further down the sub-level keeps the entity. The
  // references from their making are dropped, and the plain pointers handed back stay usable while
  // the level holds the entity.
  Core::kwObjectRelease(component);
  EXPECT_EQ(level->getDefaultSubLevel()->addEntity(holder), 0);
  Core::kwObjectRelease(holder);
  // A new component is pending until this call. The entity is not made active here, which the test
  // does for each case.
  holder->flushPendingComponents();
  return component;
}

TEST_F(VfxSystemTest, ACameraShakeSendsTheActiveCameraItsDrawsInOrder) {
  Vfx::kwVfxManager* manager = vfx->getManager();
  Vfx::kwVfxPrimitiveInfo* info = manager->_primitiveInfoTable->findPrimitive(VfxCameraShakeData::getClassMetaSafe());
  ASSERT_NE(info, nullptr) << "registered with every manager";
  EXPECT_EQ(info->_runtimeType, VfxCameraShake::getClassMetaSafe());
  EXPECT_EQ(info->_instancePoolType, VfxCameraShakeInstancePool::getClassMetaSafe());
  EXPECT_EQ(info->_runtimePoolSize, 16u) << "sized by the level's budget";
  EXPECT_EQ(info->_instancePoolSize, 16u);
  auto* data = VfxCameraShakeData::instantiateFromPool(nullptr);
  EXPECT_EQ(data->_shakeType, CameraShake_Normal);
  EXPECT_FLOAT_EQ(data->_shakeDirection._low.x, 1.0f);
  data->_shakeType = CameraShake_Directional;
  // Each pair is a low value and a range, and a draw d gives low + d x range. The life span
  // therefore starts at 2 and can grow by up to 0.5.
  data->_instanceLifeSpan = {2.0f, 0.5f};
  data->_shakeAmount = {3.0f, 2.0f};
  data->_shakeSpeed = {5.0f, 4.0f};
  data->_shakeDirection = {Math::kwVec3f(1.0f, 2.0f, 3.0f), Math::kwVec3f(10.0f, 20.0f, 30.0f)};
  auto* shake = VfxCameraShake::instantiateFromPool(nullptr);
  // As there is no activation, the source and its reference are set by hand, and the shake's
  // release gives the reference back.
  shake->_source = data;
  Core::kwObjectAddRef(data);
  manager->_timeInfo->_delta = 0.1f;
  Entity* holder = nullptr;
  CameraComponent* camera = activeCamera(level, holder);
  CameraSystem* cameras = level->_cameraSystem;
  ASSERT_NE(cameras, nullptr);
  // The last used camera system is a static value shared by the whole program, so it is saved here
  // and put back at the end.
  CameraSystem* wasRecent = CameraSystem::_lastRecentlyUsedCameraSystem;
  CameraSystem::_lastRecentlyUsedCameraSystem = cameras;
  cameras->_activeCameraEntity.assignObject(nullptr);
  struct Case {
    const char* name;
    bool target;
    bool visible;
  } cases[] = {{"no active camera", false, true}, {"not visible", true, false}, {"sent", true, true}};
  // The case that sends a shake comes last. The camera would keep that shake, and the cases that
  // expect none would then fail.
  for (const Case& c : cases) {
    cameras->_activeCameraEntity.assignObject(c.target ? holder : nullptr);
    data->_primitiveFlags = c.visible ? 1 : 0;
    // Each case starts from the same seed. The copy is then drawn from in step with the code under
    // test, which gives the expected values and, through the seed, the number of draws.
    manager->_rng = Utils::kwRandomState{77u, 1.0f};
    Utils::kwRandomState expected = manager->_rng;
    // The life span is drawn first in all three cases, also when no shake is sent.
    const float span = 2.0f + Vfx::kwVfxFullDraw(expected) * 0.5f;
    VfxCameraShakeInstance instance;
    shake->initInstance(manager, 0.0f, &instance, 0.0f);
    EXPECT_FLOAT_EQ(instance._lifeSpan, span) << c.name;
    if (!(c.target && c.visible)) {
      EXPECT_EQ(manager->_rng._seed, expected._seed) << c.name << ": nothing drawn past the life span";
      // A camera without a shake and one whose shake has no time left both count as not shaken.
      EXPECT_EQ(camera->_cameraShake != nullptr && camera->_cameraShakeRemaining != 0.0f, false) << c.name;
      continue;
    }
    // One statement for each draw keeps the order fixed: amount, speed, then x, y and z. Another
    // order would give the values to the wrong fields even though the seed at the end would still
    // match.
    const float amount = 3.0f + Vfx::kwVfxFullDraw(expected) * 2.0f;
    const float speed = 5.0f + Vfx::kwVfxFullDraw(expected) * 4.0f;
    const float x = 1.0f + Vfx::kwVfxFullDraw(expected) * 10.0f;
    const float y = 2.0f + Vfx::kwVfxFullDraw(expected) * 20.0f;
    const float z = 3.0f + Vfx::kwVfxFullDraw(expected) * 30.0f;
    EXPECT_EQ(manager->_rng._seed, expected._seed) << "five draws after the life span";
    ASSERT_NE(camera->_cameraShake, nullptr);
    EXPECT_EQ(camera->_cameraShake->_shakeType, CameraShake_Directional);
    EXPECT_FLOAT_EQ(camera->_cameraShakeRemaining, span) << "lasts the instance's life span";
    EXPECT_FLOAT_EQ(camera->_cameraShake->_shakeAmount, amount);
    EXPECT_FLOAT_EQ(camera->_cameraShake->_shakeSpeed, speed);
    EXPECT_FLOAT_EQ(camera->_cameraShake->_shakeDirection.x, x);
    EXPECT_FLOAT_EQ(camera->_cameraShake->_shakeDirection.y, y);
    EXPECT_FLOAT_EQ(camera->_cameraShake->_shakeDirection.z, z);
  }
  // The active entity is cleared and the static value put back before the level goes, so neither
  // leads to an object that no longer exists.
  cameras->_activeCameraEntity.assignObject(nullptr);
  CameraSystem::_lastRecentlyUsedCameraSystem = wasRecent;
  shake->release();
  data->release();
}

}  // namespace
