#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/bindings/system_bindings.h"
#include "script/vm/script_meta_object.h"
#include "scripting/values/dotnet_pools.h"
#include "scripting/values/script_values.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/framework/level/game_tree_fixture.h"

namespace {

using DotNet::DotNetData;

const std::vector<std::string> kCameraSystemBindingsNames = {
    "deinitializeWrapped_Internal", "updateWrapped_Internal", "addCameraWrapped_Internal",
    "removeCameraWrapped_Internal", "getCameraWrapped_Internal", "setActiveCameraWrapped_Internal",
    "setActiveCameraWrapped1_Internal", "addDefaultCamerasWrapped_Internal", "getCameraToWorldRayWrapped_Internal",
    "screenToWorldWrapped_Internal", "worldToScreenWrapped_Internal", "get_SyncCameraWithMirabel_Internal",
    "set_SyncCameraWithMirabel_Internal", "get_ActiveCamera_Internal", "get_ActiveStyle_Internal",
    "set_ActiveStyle_Internal", "get_LastRecentlyUsedCameraSystem_Internal",
};
const std::vector<std::string> kPhysicsSystemBindingsNames = {
    "userInstantiateWrapped_Internal", "userReleaseWrapped_Internal", "updateWrapped_Internal",
    "probeClosestWrapped_Internal", "probeClosestWrapped1_Internal", "probeWrapped_Internal",
    "probeWrapped1_Internal", "closestConvexSweepTestWrapped_Internal", "closestConvexSweepTestWrapped1_Internal",
    "get_Gravity_Internal", "set_Gravity_Internal", "get_MaxSubSteps_Internal", "set_MaxSubSteps_Internal",
    "get_FixedTimeStep_Internal", "set_FixedTimeStep_Internal", "get_WorldAabbMin_Internal",
    "set_WorldAabbMin_Internal", "get_WorldAabbMax_Internal", "set_WorldAabbMax_Internal",
    "get_DebugDrawEnabled_Internal", "set_DebugDrawEnabled_Internal",
};
const std::vector<std::string> kQuerySystemBindingsNames = {
    "initializeWrapped_Internal", "deinitializeWrapped_Internal", "voxelSpaceEnabledWrapped_Internal",
    "clearWrapped_Internal", "updateWrapped_Internal", "removeEntityWrapped_Internal", "byAreaWrapped_Internal",
    "byRadiusWrapped_Internal", "byRadiusWrapped1_Internal", "byRayWrapped_Internal", "byTagWrapped_Internal",
    "byNameWrapped_Internal", "closestByAreaWrapped_Internal", "closestByRadiusWrapped_Internal",
    "closestByRadiusWrapped1_Internal", "closestByRayWrapped_Internal", "firstByTagWrapped_Internal",
    "get_ShowWireframes_Internal", "set_ShowWireframes_Internal",
};
const std::vector<std::string> kUISystemBindingsNames = {
    "initializeWrapped_Internal", "deinitializeWrapped_Internal", "updateWrapped_Internal",
    "createNotificationWrapped_Internal", "openDomainsWrapped_Internal", "closeDomainsWrapped_Internal",
};

class SystemBindingsTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    GameSystem::_trace = nullptr;
    level = game->createLevel("hub");
  }
  static DotNetData vector(float x, float y, float z) {
    Vector3* v = DotNetPools::getInstance()->allocateVector3();
    v->_storage = Math::kwVec3f(x, y, z);
    DotNetData slot = objectSlot(v);
    Core::kwObjectRelease(v);
    return slot;
  }
  static DotNetData duration(float seconds) {
    Duration* d = DotNetPools::getInstance()->allocateDuration(seconds);
    DotNetData slot = objectSlot(d);
    Core::kwObjectRelease(d);
    return slot;
  }

  Level* level = nullptr;
};

TEST_F(SystemBindingsTest, NamesInOrderAndBoundToTheirSystems) {
  EXPECT_EQ(nativeNames(PhysicsSystemBindings::getClassMetaSafe()), kPhysicsSystemBindingsNames);
  EXPECT_EQ(nativeNames(UISystemBindings::getClassMetaSafe()), kUISystemBindingsNames);
  EXPECT_EQ(DotNet::getScriptMeta(PhysicsSystem::getClassMetaSafe()), PhysicsSystemBindings::getClassMetaSafe());
  EXPECT_EQ(DotNet::getScriptMeta(UISystem::getClassMetaSafe()), UISystemBindings::getClassMetaSafe());
}

// A slot 0 that holds no system of the class (none, a number, another
// system) gives a neutral answer.
TEST_F(SystemBindingsTest, BadThisGivesNeutralResults) {
  ASSERT_NE(level->_uI, nullptr);
  const std::vector<DotNetData> bad = {DotNetData(), intSlot(3), objectSlot(level), objectSlot(level->_uI)};
  for (Core::kwMetaObject* meta : {PhysicsSystemBindings::getClassMetaSafe(), UISystemBindings::getClassMetaSafe()}) {
    for (const std::string& name : nativeNames(meta)) {
      for (size_t b = 0; b < bad.size(); ++b) {
        if (meta == UISystemBindings::getClassMetaSafe() && b == 3) continue;
        expectNeutral(callNative(meta, name.c_str(), {bad[b], vector(1, 2, 3), intSlot(1)}),
                      meta->getName().c_str() + std::string(".") + name);
      }
    }
  }
}

TEST_F(SystemBindingsTest, PhysicsFields) {
  Core::kwMetaObject* meta = PhysicsSystemBindings::getClassMetaSafe();
  PhysicsSystem* p = level->_physics;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(callNative(meta, "set_Gravity_Internal", {objectSlot(p), vector(0, 0, -5)}).code, 3);
  NativeAnswer gravity = callNative(meta, "get_Gravity_Internal", {objectSlot(p)});
  auto* g = dynamic_cast<Vector3Const*>(gravity.object());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->_storage.z, -5.0f);
  EXPECT_NE(callNative(meta, "get_Gravity_Internal", {objectSlot(p)}).object(), g);  // fresh each call
  callNative(meta, "set_Gravity_Internal", {objectSlot(p), intSlot(1)});  // no vector: kept
  EXPECT_EQ(p->_gravity.z, -5.0f);

  callNative(meta, "set_MaxSubSteps_Internal", {objectSlot(p), intSlot(4)});
  NativeAnswer steps = callNative(meta, "get_MaxSubSteps_Internal", {objectSlot(p)});
  EXPECT_EQ(steps.typeWord(), kIntWord);
  EXPECT_EQ(steps.result.getInt(), 4);
  callNative(meta, "set_FixedTimeStep_Internal", {objectSlot(p), floatSlot(0.5f)});
  NativeAnswer step = callNative(meta, "get_FixedTimeStep_Internal", {objectSlot(p)});
  EXPECT_EQ(step.typeWord(), kFloatWord);
  EXPECT_EQ(step.result.getFloat(), 0.5f);
  callNative(meta, "set_WorldAabbMax_Internal", {objectSlot(p), vector(7, 8, 9)});
  EXPECT_EQ(p->_worldAabbMax.y, 8.0f);
  callNative(meta, "set_DebugDrawEnabled_Internal", {objectSlot(p), boolSlot(true)});
  NativeAnswer draw = callNative(meta, "get_DebugDrawEnabled_Internal", {objectSlot(p)});
  EXPECT_EQ(draw.typeWord(), kBoolWord);
  EXPECT_TRUE(draw.result.getBool());
}

}  // namespace
