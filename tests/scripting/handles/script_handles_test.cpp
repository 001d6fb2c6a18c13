/*
 * Checks the static generator behind Random and the lookups of ObjectHandleManager, first through
 * direct C++ calls and then through the native functions that their meta objects list for scripts.
 * The generator tests run without the Core and start from a fresh state, so exact numbers can be
 * expected. The lookup tests start the Core, bind two objects to names and compare the manager's
 * record count before and after failed lookups.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/memory/core_startup.h"
#include "framework/entity/entity.h"
#include "scripting/handles/script_handles.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"

// The scripts' shared generator and handle lookups.

namespace {

class RandomTest : public ::testing::Test {
 protected:
  // _random is static and outlives a test, so without this reset the expected numbers would depend
  // on which tests ran before.
  void SetUp() override { Random::_random = Utils::kwRandomState(); }
};

TEST_F(RandomTest, FromProgramStartTheDrawsFollowTheGenerator) {
  // An integer draw steps the seed first: 1 * 16807 = 0x41A7, whose low 12 bits move to the top,
  // giving 0x1A700004.
  EXPECT_EQ(Random::getInt(), 443547652) << "16807 rotated right by 12";
  Random::_random = Utils::kwRandomState();
  EXPECT_FALSE(Random::getBool());
  Random::_random = Utils::kwRandomState();
  EXPECT_EQ(Random::getFloat(), 0.0f) << "the first float comes from the start value";
  Random::_random = Utils::kwRandomState();
  // The rotated seed is taken modulo the range size, 10 here: 443547652 % 10 = 2. The next seed,
  // 282475249, rotates to 2937130339, which gives 9 only as an unsigned value.
  EXPECT_EQ(Random::getInt(0, 9), 2);
  EXPECT_EQ(Random::getInt(0, 9), 9);
}

TEST_F(RandomTest, EmptyAndReversedRangesGiveMinWithoutAStep) {
  EXPECT_EQ(Random::getInt(5, 5), 5);
  EXPECT_EQ(Random::getInt(5, 4), 5);
  EXPECT_EQ(Random::getSeed(), 1u) << "no step";
}

TEST_F(RandomTest, RangesWiderThanHalfTheIntegersDraw) {
  // The range is taken in 64 bits: a full-range draw steps and gives the
  // rotated seed itself, shifted by min.
  const int32_t full = Random::getInt(INT_MIN, INT_MAX);
  EXPECT_EQ(Random::getSeed(), 16807u);
  // The range size is 2^32, which would wrap to 0 in 32 bits. The expected result is -2147483648 +
  // 443547652 = -1703935996.
  EXPECT_EQ(full, static_cast<int32_t>(static_cast<int64_t>(INT_MIN) + 443547652));
  const int32_t wide = Random::getInt(-2000000000, 2000000000);
  EXPECT_GE(wide, -2000000000);
  EXPECT_LE(wide, 2000000000);
  EXPECT_EQ(Random::getSeed(), 16807u * 16807u);
}

TEST_F(RandomTest, SeedsAreStoredTimesTheMultiplierAndZeroActsAsOne) {
  Random::setSeed(1);
  EXPECT_EQ(Random::getSeed(), 16807u);
  // The expected value matches 16807 / 2^23, so this float comes from the stored seed without a
  // further step.
  EXPECT_NEAR(Random::getFloat(), 0.0020036f, 1e-6f);
  Random::setSeed(0);
  EXPECT_EQ(Random::getSeed(), 16807u) << "a zero seed would stay zero";
  EXPECT_NE(Random::getInt(), 0);
}

TEST_F(RandomTest, FloatRangesScaleThePreparedValue) {
  Random::setSeed(1);
  // The cached float carries an offset of 1, hence the subtraction below: about 1.0020036 becomes
  // 10.020036 in the range 10 to 20. It must be read before the draw, which replaces it.
  const float next = Random::_random._cachedFloat;
  EXPECT_FLOAT_EQ(Random::getFloat(10.0f, 20.0f), 10.0f + (next - 1.0f) * 10.0f);
  // min > max draws from (max, min].
  const float reversed = Random::getFloat(20.0f, 10.0f);
  EXPECT_GT(reversed, 10.0f);
  EXPECT_LE(reversed, 20.0f);
}

class HandleLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { Core::kwCoreInit(Core::kwCoreHeaderVersion); }
  void TearDown() override { Core::kwCoreShutdown(); }
};

TEST_F(HandleLookupTest, LookupsFindBoundObjectsAndNeverGrowTheTable) {
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::getInstance();
  ASSERT_NE(manager, nullptr);
  Entity* entity = Entity::instantiateFromPool(nullptr);
  // The manager class is itself an object type, so an instance of it can stand for a non-entity.
  Core::kwObject* plain = ObjectHandleManager::instantiateFromPool(nullptr);  // any object that is no entity
  Core::kwHandle a, b;
  manager->add(a, entity, Core::kwHandleName("actors.hero"), false);
  manager->add(b, plain, Core::kwHandleName("misc.thing"), false);
  // Counted after both binds, so any later growth can come only from the lookups.
  const unsigned records = manager->getRecordCount();

  EXPECT_EQ(ObjectHandleManager::getObjectByHandle("actors.hero"), entity);
  EXPECT_EQ(ObjectHandleManager::getEntity("actors.hero"), entity);
  EXPECT_EQ(ObjectHandleManager::getObjectByHandle("misc.thing"), plain);
  EXPECT_EQ(ObjectHandleManager::getEntity("misc.thing"), nullptr) << "not an entity";
  // The texts cover an empty name, unknown names with a dot, a name without one, and names with
  // nothing on one or both sides of it.
  for (const char* text : {"", "nobody.here", "bare", ".", "a.", "qr.payload-1", "qr.payload-2"}) {
    EXPECT_EQ(ObjectHandleManager::getObjectByHandle(text), nullptr) << text;
    EXPECT_EQ(ObjectHandleManager::getEntity(text), nullptr) << text;
  }
  EXPECT_EQ(ObjectHandleManager::getObjectByHandle(nullptr), nullptr);
  EXPECT_EQ(manager->getRecordCount(), records) << "unknown names leave no record behind";
  // The handles let go first, then the manager drops its bindings, and the objects are released
  // last so that their pointers are still valid for removeObject.
  a.release();
  b.release();
  manager->removeObject(entity);
  manager->removeObject(plain);
  Core::kwObjectRelease(entity);
  Core::kwObjectRelease(plain);
}

// Calls the named native of the class with the arguments.
int callNative(Core::kwMetaObject* meta, const char* name, DotNet::DotNetData* arguments, DotNet::DotNetData& result) {
  Core::kwMetaFunction* function = meta->getMetaFunction(name);
  // An unknown name gives -1 and leaves result untouched.
  if (function == nullptr) return -1;
  // The first word of the stored function pointer holds the native's address; the cast must match
  // its real signature.
  auto native = reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0]);
  DotNet::DotNetMethodCall call{};
  call._parameters = arguments;
  return native(&call, nullptr, &result);
}

TEST_F(HandleLookupTest, TheScriptClassesCarryTheirNativesInOrder) {
  Core::kwMetaObject* random = Random::getClassMetaSafe();
  Core::kwMetaObject* handles = ObjectHandleManager::getClassMetaSafe();
  ASSERT_NE(DotNet::asScriptMeta(random), nullptr);
  const char* const randomNames[] = {"getInt_Internal",    "getInt1_Internal",  "getFloat_Internal", "getFloat1_Internal",
                                     "getBool_Internal",   "get_Seed_Internal", "set_Seed_Internal"};
  // A fatal check, because the loop below indexes the functions up to 6.
  ASSERT_EQ(random->getMetaFunctionCount(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(random->getMetaFunctionByIndex(i)->_functionName.c_str(), randomNames[i]);
  ASSERT_EQ(handles->getMetaFunctionCount(), 2);
  EXPECT_STREQ(handles->getMetaFunctionByIndex(0)->_functionName.c_str(), "getObjectByHandle_Internal");
  EXPECT_STREQ(handles->getMetaFunctionByIndex(1)->_functionName.c_str(), "getEntity_Internal");
  EXPECT_NE(random->getMetaFieldByName("_random"), nullptr);

  Random::_random = Utils::kwRandomState();
  DotNet::DotNetData arguments[2];
  DotNet::DotNetData result;
  arguments[0].setInt(0);
  arguments[1].setInt(9);
  EXPECT_EQ(callNative(random, "getInt_Internal", arguments, result), DotNet::kDotNetExitReturnValue);
  EXPECT_EQ(result.getInt(), 2);
  // Seed 0 is stored as 16807 here too, so the native setter follows the same rule as setSeed.
  arguments[0].setUInt(0);
  EXPECT_EQ(callNative(random, "set_Seed_Internal", arguments, result), DotNet::kDotNetExitReturnVoid);
  EXPECT_EQ(callNative(random, "get_Seed_Internal", arguments, result), DotNet::kDotNetExitReturnValue);
  EXPECT_EQ(result.getUInt(), 16807u);
}

}  // namespace
