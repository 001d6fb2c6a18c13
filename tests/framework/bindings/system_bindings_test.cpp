/*
 * Runs the natives of the camera, physics, query and UI systems against the systems of the
 * fixture's level, and compares the answers with the fields and objects behind them. Arguments are
 * built as slots, with the system itself in slot 0 except for class-level members. Many checks
 * count references, because a native has to hand its result over without keeping or losing one.
 * Some flags are class-wide and outlive a test, so the tests that set them also set them back.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/bindings/system_bindings.h"
#include "components/physics/physics_system.h"
#include "core/object/containers/string_ref_list.h"
#include "framework/systems_level/camera_system.h"
#include "framework/systems_level/query_system.h"
#include "framework/app/project.h"
#include "math/ray.h"
#include "render/camera/render_camera.h"
#include "script/vm/script_meta_object.h"
#include "ui/instance/trellis_instance.h"
#include "ui/framework/ui_system.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/framework/bindings/bindings_fixture.h"

namespace {

using DotNet::DotNetData;

// Expected names in registration order. They are compared as whole vectors, so a missing, extra or
// swapped entry fails. Further overloads carry a number before the suffix, as in
// setActiveCameraWrapped1_Internal.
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

class SystemBindingsTest : public BindingsTest {
 protected:
  // The vector comes from the pool with one reference, the slot adds its own, and the release
  // leaves the slot as the only owner. The vector then lives exactly as long as the slot or a copy
  // of it.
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

};

TEST_F(SystemBindingsTest, NamesInOrderAndBoundToTheirSystems) {
  EXPECT_EQ(nativeNames(CameraSystemBindings::getClassMetaSafe()), kCameraSystemBindingsNames);
  EXPECT_EQ(nativeNames(PhysicsSystemBindings::getClassMetaSafe()), kPhysicsSystemBindingsNames);
  EXPECT_EQ(nativeNames(QuerySystemBindings::getClassMetaSafe()), kQuerySystemBindingsNames);
  EXPECT_EQ(nativeNames(UISystemBindings::getClassMetaSafe()), kUISystemBindingsNames);
  // Each system class has to lead to its own bindings class. Two swapped links would leave all the
  // name lists above correct and show up only here.
  EXPECT_EQ(DotNet::getScriptMeta(CameraSystem::getClassMetaSafe()), CameraSystemBindings::getClassMetaSafe());
  EXPECT_EQ(DotNet::getScriptMeta(QuerySystem::getClassMetaSafe()), QuerySystemBindings::getClassMetaSafe());
  EXPECT_EQ(DotNet::getScriptMeta(PhysicsSystem::getClassMetaSafe()), PhysicsSystemBindings::getClassMetaSafe());
  EXPECT_EQ(DotNet::getScriptMeta(UISystem::getClassMetaSafe()), UISystemBindings::getClassMetaSafe());
}

// A slot 0 that holds no system of the class (none, a number, another
// system) gives a neutral answer.
TEST_F(SystemBindingsTest, BadThisGivesNeutralResults) {
  // Both systems serve below as a `this` of the wrong class. If one were null, its slot would only
  // repeat the empty case.
  ASSERT_NE(level->_uI, nullptr);
  ASSERT_NE(level->_physics, nullptr);
  // The class-level members do not read slot 0.
  const std::set<std::string> statics = {"get_SyncCameraWithMirabel_Internal", "set_SyncCameraWithMirabel_Internal",
                                         "get_LastRecentlyUsedCameraSystem_Internal", "get_ShowWireframes_Internal",
                                         "set_ShowWireframes_Internal"};
  // Nothing at all, a plain number, and an object that is not one of these systems.
  const std::vector<DotNetData> bad = {DotNetData(), intSlot(3), objectSlot(level)};
  for (Core::kwMetaObject* meta : {CameraSystemBindings::getClassMetaSafe(), PhysicsSystemBindings::getClassMetaSafe(),
                                   QuerySystemBindings::getClassMetaSafe(), UISystemBindings::getClassMetaSafe()}) {
    // A system of another class, too.
    DotNetData other = objectSlot(meta == PhysicsSystemBindings::getClassMetaSafe()
                                      ? static_cast<Core::kwObject*>(level->_uI)
                                      : static_cast<Core::kwObject*>(level->_physics));
    // Every native gets the same two vectors and a float, whether or not they fit its parameters:
    // with a bad slot 0 the answer must be neutral whatever follows.
    for (const std::string& name : nativeNames(meta)) {
      // Class-level members would answer normally here, and their setters would change state that
      // is shared between tests.
      if (statics.count(name) != 0) continue;
      for (const DotNetData& slot : {bad[0], bad[1], bad[2], other}) {
        expectNeutral(callNative(meta, name.c_str(), {slot, vector(1, 2, 3), vector(4, 5, 6), floatSlot(2.0f)}),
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
  // The answer stays in a local so that `g` remains valid. It also keeps the first vector in use,
  // so the later call for gravity cannot receive the same object from the pool.
  NativeAnswer gravity = callNative(meta, "get_Gravity_Internal", {objectSlot(p)});
  auto* g = dynamic_cast<Vector3Const*>(gravity.object());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->_storage.z, -5.0f);
  EXPECT_NE(callNative(meta, "get_Gravity_Internal", {objectSlot(p)}).object(), g);  // fresh each call
  // A number where a vector belongs is ignored, so z is still the -5 set above.
  callNative(meta, "set_Gravity_Internal", {objectSlot(p), intSlot(1)});  // no vector: kept
  EXPECT_EQ(p->_gravity.z, -5.0f);

  callNative(meta, "set_MaxSubSteps_Internal", {objectSlot(p), intSlot(4)});
  NativeAnswer steps = callNative(meta, "get_MaxSubSteps_Internal", {objectSlot(p)});
  EXPECT_EQ(steps.typeWord(), kIntWord);
  EXPECT_EQ(steps.result.getInt(), 4);
  // 0.5 has an exact binary form, so the plain equality below is sound.
  callNative(meta, "set_FixedTimeStep_Internal", {objectSlot(p), floatSlot(0.5f)});
  NativeAnswer step = callNative(meta, "get_FixedTimeStep_Internal", {objectSlot(p)});
  EXPECT_EQ(step.typeWord(), kFloatWord);
  EXPECT_EQ(step.result.getFloat(), 0.5f);
  // Read back from the field itself, so this setter is checked without relying on its getter.
  callNative(meta, "set_WorldAabbMax_Internal", {objectSlot(p), vector(7, 8, 9)});
  EXPECT_EQ(p->_worldAabbMax.y, 8.0f);
  callNative(meta, "set_DebugDrawEnabled_Internal", {objectSlot(p), boolSlot(true)});
  NativeAnswer draw = callNative(meta, "get_DebugDrawEnabled_Internal", {objectSlot(p)});
  EXPECT_EQ(draw.typeWord(), kBoolWord);
  EXPECT_TRUE(draw.result.getBool());
}

// Without a physics world every probe answers a result without a hit,
// held by the result slot alone; a null ray gives an empty list.
TEST_F(SystemBindingsTest, PhysicsProbesHandOverTheirResults) {
  Core::kwMetaObject* meta = PhysicsSystemBindings::getClassMetaSafe();
  PhysicsSystem* p = level->_physics;
  Math::kwRay* ray = Math::kwRay::instantiateFromPool(nullptr);
  {
    // The inner scope ends the answers, and with them the probe results, before the ray is
    // released.
    NativeAnswer closest = callNative(meta, "probeClosestWrapped_Internal", {objectSlot(p), objectSlot(ray)});
    auto* hit = dynamic_cast<ProbeResult*>(closest.object());
    ASSERT_NE(hit, nullptr);
    EXPECT_FALSE(hit->_hasHit);
    // One reference means the result slot is the sole owner. A count of 2 would mean that the
    // native kept its creation reference and the object would never return to the pool.
    EXPECT_EQ(hit->getRefCount(), 1u);
    NativeAnswer list = callNative(meta, "probeWrapped_Internal", {objectSlot(p), DotNetData()});
    auto* results = dynamic_cast<ProbeResultList*>(list.object());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->getCount(), 0);
    EXPECT_EQ(results->getRefCount(), 1u);
    EXPECT_NE(dynamic_cast<ProbeResultList*>(
                  callNative(meta, "probeWrapped1_Internal", {objectSlot(p), vector(0, 0, 0), vector(0, 0, 5)}).object()),
              nullptr);
  }
  // The single-hit form answers a null ray with a null object, unlike the list form above, which
  // still gives a list. Callers have to handle both.
  EXPECT_EQ(callNative(meta, "probeClosestWrapped_Internal", {objectSlot(p), DotNetData()}).object(), nullptr);
  // The same holds for a sweep whose shape is missing, even with valid start and end points.
  EXPECT_EQ(callNative(meta, "closestConvexSweepTestWrapped_Internal",
                       {objectSlot(p), DotNetData(), vector(0, 0, 0), vector(1, 0, 0)})
                .object(),
            nullptr);
  Core::kwObjectRelease(ray);
}

// Without a UI instance the static natives do nothing (the UI tests show
// them with one).
TEST_F(SystemBindingsTest, UiNotificationsAndDomainsWithoutAUiInstance) {
  Core::kwMetaObject* meta = UISystemBindings::getClassMetaSafe();
  // The neutral answers below rest on this condition, so the test stops if a UI instance is
  // present.
  ASSERT_EQ(TrellisInstance::findInstance(), nullptr);
  // No `this` here: the text is already in slot 0 and the duration follows in slot 1.
  expectNeutral(callNative(meta, "createNotificationWrapped_Internal", {textSlot("saved"), floatSlot(2.0f)}), "notify");
  Core::kwStringRefList* names = Core::kwStringRefList::instantiateFromPool(nullptr);
  names->append(Core::kwStringRef("shop"));
  names->append(Core::kwStringRef("map"));
  expectNeutral(callNative(meta, "openDomainsWrapped_Internal", {objectSlot(names)}), "open");
  expectNeutral(callNative(meta, "closeDomainsWrapped_Internal", {objectSlot(names)}), "close");
  expectNeutral(callNative(meta, "openDomainsWrapped_Internal", {intSlot(1)}), "not a list");
  // The natives only read the caller's list: both names are still in it after the open and the
  // close.
  EXPECT_EQ(names->getCount(), 2);
  Core::kwObjectRelease(names);
}

// Cameras go in and out through the natives with their counts kept; the
// last of two same-named cameras wins; removing the active camera clears it.
TEST_F(SystemBindingsTest, CamerasThroughTheNatives) {
  Core::kwMetaObject* meta = CameraSystemBindings::getClassMetaSafe();
  CameraSystem* system = level->_cameraSystem;
  // Both references belong to the test and are released at its end, so the cameras stay valid
  // after they leave the system.
  Render::kwRenderCamera* first = Render::kwRenderCamera::instantiateFromPool(nullptr);
  Render::kwRenderCamera* second = Render::kwRenderCamera::instantiateFromPool(nullptr);
  first->_name = Core::kwStringRef("Side");
  second->_name = Core::kwStringRef("Side");
  callNative(meta, "addCameraWrapped_Internal", {objectSlot(system), objectSlot(first)});
  callNative(meta, "addCameraWrapped_Internal", {objectSlot(system), objectSlot(second)});
  callNative(meta, "addCameraWrapped_Internal", {objectSlot(system), intSlot(9)});  // not a camera: nothing
  ASSERT_EQ(system->_renderCameraList->getCount(), 2);

  // Taken after the cameras were added, so whatever the system holds is already part of the count.
  const uint32_t before = first->getRefCount();
  {
    // Looking up by name returns the first camera called "Side", while activating by the same name
    // below picks the second. Code that mixes the two calls can end up with different cameras.
    NativeAnswer found = callNative(meta, "getCameraWrapped_Internal", {objectSlot(system), textSlot("Side")});
    EXPECT_EQ(found.object(), first);
    EXPECT_EQ(first->getRefCount(), before + 1);  // the result's reference only
    // Camera names are case-sensitive, unlike the input names and resolver names.
    EXPECT_EQ(callNative(meta, "getCameraWrapped_Internal", {objectSlot(system), textSlot("side")}).object(), nullptr);
  }
  // The answer has gone out of scope and taken its reference along. A count still one higher would
  // mean that the native leaked one.
  EXPECT_EQ(first->getRefCount(), before);

  callNative(meta, "setActiveCameraWrapped_Internal", {objectSlot(system), textSlot("Side")});
  EXPECT_EQ(callNative(meta, "get_ActiveCamera_Internal", {objectSlot(system)}).object(), second);
  // No arguments at all: this member is class-level and finds the system by itself.
  EXPECT_EQ(callNative(meta, "get_LastRecentlyUsedCameraSystem_Internal", {}).object(), system);
  callNative(meta, "removeCameraWrapped_Internal", {objectSlot(system), objectSlot(second)});
  // Null although the first camera is still in the list: the system does not fall back to another
  // camera when the active one is removed.
  EXPECT_EQ(callNative(meta, "get_ActiveCamera_Internal", {objectSlot(system)}).object(), nullptr);
  EXPECT_EQ(system->_renderCameraList->getCount(), 1);

  CameraStyle* style = CameraStyle::instantiateFromPool(nullptr);
  const uint32_t styleCount = style->getRefCount();
  callNative(meta, "set_ActiveStyle_Internal", {objectSlot(system), objectSlot(style)});
  EXPECT_EQ(style->getRefCount(), styleCount + 1);  // the system holds it
  EXPECT_EQ(callNative(meta, "get_ActiveStyle_Internal", {objectSlot(system)}).object(), style);
  // An empty slot is a valid value here and clears the style, so the system gives its reference
  // back and the count returns to where it began. The gravity setter, by contrast, ignores a slot
  // without a vector.
  callNative(meta, "set_ActiveStyle_Internal", {objectSlot(system), DotNetData()});
  EXPECT_EQ(style->getRefCount(), styleCount);
  // These three releases give back the test's own references from instantiateFromPool.
  Core::kwObjectRelease(style);
  Core::kwObjectRelease(first);
  Core::kwObjectRelease(second);
}

// The class-level members act for every system; conversions answer fresh
// read-only vectors.
TEST_F(SystemBindingsTest, CameraAndQueryClassMembers) {
  Core::kwMetaObject* cameraMeta = CameraSystemBindings::getClassMetaSafe();
  NativeAnswer none = callNative(cameraMeta, "get_LastRecentlyUsedCameraSystem_Internal", {});
  // Status 2 with a null object: having no system is still an answer, not a call without a result.
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.object(), nullptr);
  // The value goes into slot 1 even though the member is class-level; slot 0 stays empty because
  // the setter does not read it.
  callNative(cameraMeta, "set_SyncCameraWithMirabel_Internal", {DotNetData(), boolSlot(true)});
  EXPECT_TRUE(CameraSystem::_syncCameraWithMirabel);
  EXPECT_TRUE(callNative(cameraMeta, "get_SyncCameraWithMirabel_Internal", {}).result.getBool());
  // The flag is static and would otherwise stay on for later tests.
  CameraSystem::_syncCameraWithMirabel = false;

  CameraSystem* camera = level->_cameraSystem;
  ASSERT_NE(camera, nullptr);
  // Equal inputs, and both answers kept alive, so differing pointers prove that each call takes a
  // vector of its own and does not share one.
  NativeAnswer a = callNative(cameraMeta, "worldToScreenWrapped_Internal", {objectSlot(camera), vector(1, 2, 3)});
  NativeAnswer b = callNative(cameraMeta, "worldToScreenWrapped_Internal", {objectSlot(camera), vector(1, 2, 3)});
  EXPECT_NE(dynamic_cast<Vector2Const*>(a.object()), nullptr);
  EXPECT_NE(a.object(), b.object());
  NativeAnswer world = callNative(cameraMeta, "screenToWorldWrapped_Internal", {objectSlot(camera), vector(1, 2, 0)});
  EXPECT_NE(dynamic_cast<Vector3Const*>(world.object()), nullptr);
  // Without a vector to convert, the native answers null and not a vector of zeros.
  EXPECT_EQ(callNative(cameraMeta, "worldToScreenWrapped_Internal", {objectSlot(camera), intSlot(1)}).object(), nullptr);

  Core::kwMetaObject* queryMeta = QuerySystemBindings::getClassMetaSafe();
  // A second system, used only to show that the flag is shared: it is set through one system and
  // read through the other, then cleared through the second, which also restores it for later
  // tests.
  QuerySystem* other = QuerySystem::instantiateFromPool(nullptr);
  callNative(queryMeta, "set_ShowWireframes_Internal", {objectSlot(level->_query), boolSlot(true)});
  EXPECT_TRUE(callNative(queryMeta, "get_ShowWireframes_Internal", {objectSlot(other)}).result.getBool());
  callNative(queryMeta, "set_ShowWireframes_Internal", {objectSlot(other), boolSlot(false)});
  EXPECT_FALSE(QuerySystem::getShowWireframes());
  Core::kwObjectRelease(other);

  // The entity form of the radius query stores null for a null entity,
  // the point form a new list (empty: the system is not active).
  NativeAnswer radius = callNative(queryMeta, "byRadiusWrapped_Internal", {objectSlot(level->_query), DotNetData(),
                                                                           floatSlot(5.0f)});
  // The null entity still counts as an answered call: the status is 2 and the stored object is
  // null, so a script has to test the object itself.
  EXPECT_EQ(radius.code, 2);
  EXPECT_EQ(radius.object(), nullptr);
  NativeAnswer around = callNative(queryMeta, "byRadiusWrapped1_Internal",
                                   {objectSlot(level->_query), vector(0, 0, 0), floatSlot(5.0f)});
  auto* found = dynamic_cast<EntityList*>(around.object());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->getCount(), 0);
  // As with the probes, the new list belongs to the result slot alone and goes away with the
  // answer.
  EXPECT_EQ(found->getRefCount(), 1u);
}

}  // namespace
