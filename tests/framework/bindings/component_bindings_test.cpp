/*
 * Calls the natives that scripts use on components, transforms and properties components, and
 * checks their answers and effects against the engine objects behind them. Most tests go through
 * one helper that puts the component in slot 0, calls a native by name and hands back its answer,
 * which is then compared with what the engine's own methods report. A recording component shows
 * which lifecycle operation a native reached. The last test goes the whole way instead: it writes
 * a small script library in memory, loads it and runs it on a script thread. Name order, default
 * spaces and empty answers are all checked, so a change to them in a binding needs a change here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/component/transform_component.h"
#include "components/physics/physics_filters.h"
#include "framework/bindings/component_bindings.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/runtime.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "tests/framework/bindings/bindings_fixture.h"
#include "tests/framework/bindings/native_call.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"

// A component that records the lifecycle operations reaching it and claims
// the bounds with its own priority.
class kwtestRecordingComponent : public Component {
  // The class declares no fields to the meta system; the list of calls is plain C++ state that
  // exists only for the tests.
  KW_CLASS(kwtestRecordingComponent, Component, KW_NO_FIELDS)
 public:
  // One entry for each operation, in order of arrival, with some arguments written into the text.
  // Creating the component while the game runs already adds entries, so a test clears the list
  // after instantiateFromPool and before the call it wants to examine.
  std::vector<std::string> calls;
  void onCreate() override { calls.push_back("create"); }
  void onInitialize() override { calls.push_back("initialize"); }
  void onPostInitialize() override { calls.push_back("postInitialize"); }
  void onRun() override { calls.push_back("run"); }
  void onEdit() override { calls.push_back("edit"); }
  void onStart() override { calls.push_back("start"); }
  void onDeinitialize() override { calls.push_back("deinitialize"); }
  void onDestroy() override { calls.push_back("destroy"); }
  void onEnabled() override { calls.push_back("enabled"); }
  void onDisabled() override { calls.push_back("disabled"); }
  // std::to_string writes a float with six decimals, so a step of 0.25 is recorded as "update
  // 0.250000". The expected texts in the lifecycle test rely on that form.
  void onUpdate(float step) override { calls.push_back("update " + std::to_string(step)); }
  void onSystemUpdate(float step) override { calls.push_back("system " + std::to_string(step)); }
  void onComponentAdded(Component*) override { calls.push_back("added"); }
  void onComponentRemoved(Component*) override { calls.push_back("removed"); }
  void onPreAssetUpdate(const char* asset) override { calls.push_back(std::string("pre ") + asset); }
  void onPostAssetUpdate(const char* asset) override { calls.push_back(std::string("post ") + asset); }
  // The incoming priority is recorded before it is changed, so a test sees what the native passed
  // in. The box is claimed only from a lower priority: a caller that is already at
  // kColliderComponentPriority or above gets lo, hi and priority back untouched.
  void onComputeBounds(Math::kwVec3f& lo, Math::kwVec3f& hi, ComputeBoundPriorities& priority) override {
    calls.push_back("bounds " + std::to_string(static_cast<int>(priority)));
    if (priority < kColliderComponentPriority) {
      lo = Math::kwVec3f(-1, -2, -3);
      hi = Math::kwVec3f(1, 2, 3);
      priority = kColliderComponentPriority;
    }
  }
  void onScreenEnter() override { calls.push_back("enter"); }
  void onScreenExit() override { calls.push_back("exit"); }
  void print(int indent) override { calls.push_back("print " + std::to_string(indent)); }
};
// Stands at file scope, outside the unnamed namespace that holds the rest of the test code.
KW_REGISTER_CLASS(kwtestRecordingComponent, KW_NO_FIELDS)

namespace {

using DotNet::DotNetData;

// The order counts as much as the spelling: the list is compared whole with the binding's natives,
// and script methods can be bound by index, as the last test does. A native added in the middle of
// the binding shifts the index of those after it and must be added at the same place here.
const std::vector<std::string> kComponentNames = {
    "get_Level_Internal", "get_SubLevel_Internal", "isValidWrapped_Internal", "getEnabledWrapped_Internal",
    "getFlagWrapped_Internal", "setFlagWrapped_Internal", "getMasterWrapped_Internal", "getInstanceWrapped_Internal",
    "getInstancesWrapped_Internal", "getLevelWrapped_Internal", "getSubLevelWrapped_Internal",
    "getComponentWrapped_Internal", "onCreateWrapped_Internal", "onInitializeWrapped_Internal",
    "onPostInitializeWrapped_Internal", "onRunWrapped_Internal", "onEditWrapped_Internal", "onStartWrapped_Internal",
    "onDeinitializeWrapped_Internal", "onDestroyWrapped_Internal", "onEnabledWrapped_Internal",
    "onDisabledWrapped_Internal", "onUpdateWrapped_Internal", "onSystemUpdateWrapped_Internal",
    "onComponentAddedWrapped_Internal", "onComponentRemovedWrapped_Internal", "onPreAssetUpdateWrapped_Internal",
    "onPostAssetUpdateWrapped_Internal", "onComputeBoundsWrapped_Internal", "onScreenEnterWrapped_Internal",
    "onScreenExitWrapped_Internal", "printWrapped_Internal", "sendMessageWrapped_Internal",
    "sendMessageWrapped1_Internal", "sendMessageWrapped2_Internal", "dirtyWrapped_Internal", "cloneWrapped_Internal",
    "setUpdateFrequencyWrapped_Internal", "getUpdateOffScreenWrapped_Internal", "set_Enabled_Internal",
    "get_Entity_Internal", "set_Entity_Internal"};
// A number after "Wrapped" tells apart forms of one operation that take different arguments, since
// a native is found by its name alone. For many of them the plain form uses a default space and
// the form with 1 takes the space as its last argument. The bad-argument test also walks this
// list, so a name added here is called there with objects of the wrong class.
const std::vector<std::string> kTransformNames = {
    "onInitializeWrapped_Internal", "markDirtyWrapped_Internal", "setPositionWrapped_Internal",
    "setPositionWrapped1_Internal", "getPositionWrapped_Internal", "getPositionWrapped1_Internal",
    "setOrientationWrapped_Internal", "setOrientationWrapped1_Internal", "getOrientationWrapped_Internal",
    "getOrientationWrapped1_Internal", "setRotationAnglesWrapped_Internal", "setRotationAnglesWrapped1_Internal",
    "getRotationAnglesWrapped_Internal", "getRotationAnglesWrapped1_Internal", "setScaleWrapped_Internal",
    "setScaleWrapped1_Internal", "getScaleWrapped_Internal", "getScaleWrapped1_Internal", "moveWrapped_Internal",
    "moveWrapped1_Internal", "moveWrapped2_Internal", "moveWrapped3_Internal", "rotateWrapped_Internal",
    "rotateDegreesWrapped_Internal", "rotateDegreesWrapped1_Internal", "rotateRadiansWrapped_Internal",
    "rotateRadiansWrapped1_Internal", "lookAtWrapped_Internal", "lookAtWrapped1_Internal",
    "rotateTowardsWrapped_Internal", "rotateTowardsWrapped1_Internal", "getTransformAxesWrapped_Internal",
    "getTransformAxesWrapped1_Internal", "getAxesWrapped_Internal", "getTransformedUpWrapped_Internal",
    "getTransformedUpWrapped1_Internal", "getTransformedRightWrapped_Internal", "getTransformedRightWrapped1_Internal",
    "getTransformedForwardWrapped_Internal", "getTransformedForwardWrapped1_Internal",
    "getTransformedXWrapped_Internal", "getTransformedXWrapped1_Internal", "getTransformedYWrapped_Internal",
    "getTransformedYWrapped1_Internal", "getTransformedZWrapped_Internal", "getTransformedZWrapped1_Internal",
    "getWorldUpWrapped_Internal", "getWorldRightWrapped_Internal", "getWorldForwardWrapped_Internal",
    "getTransformWrapped_Internal", "getTransformWrapped1_Internal", "setTransformWrapped_Internal",
    "setTransformWrapped1_Internal", "get_ForwardAxis_Internal", "set_ForwardAxis_Internal",
    "get_RightAxis_Internal", "get_UpAxis_Internal", "set_UpAxis_Internal"};
// The properties component has just these two natives, both getters for physics values.
const std::vector<std::string> kPropertiesNames = {"getPhysicsTypeWrapped_Internal", "getPhysicsMaskWrapped_Internal"};

// These three give the meta object that holds a binding's natives, not that of the engine class;
// getNativeMeta leads from the one to the other.
Core::kwMetaObject* componentBindings() { return ComponentBindings::getClassMetaSafe(); }
Core::kwMetaObject* transformBindings() { return TransformComponentBindings::getClassMetaSafe(); }
Core::kwMetaObject* propertiesBindings() { return PropertiesComponentBindings::getClassMetaSafe(); }

// Adds to the bindings set-up a way to call a native on an object and makers for the script values
// that natives take. The makers return slots ready to pass as arguments.
class ComponentBindingsTest : public BindingsTest {
 protected:
  // The arguments are taken by value because the object is inserted in front of them. Natives look
  // for their object in slot 0, so a test lists only what follows: {vector(1, 2, 3)} becomes the
  // object in slot 0 and the vector in slot 1.
  NativeAnswer call(Core::kwMetaObject* meta, Core::kwObject* self, const char* name,
                    std::vector<DotNetData> arguments = {}) {
    arguments.insert(arguments.begin(), objectSlot(self));
    return callNative(meta, name, arguments);
  }
  // Runs one update of the level for a tenth of a second in the running state. Tests call it to
  // let pending work happen, such as the first lifecycle steps of a new component or a change of
  // its enabled state.
  void frame() { level->onUpdate(0.1f, LES_Run); }
  // The pooled vector is released once the slot has been made, so from there on the slot's
  // reference is what keeps it alive. Releasing it before making the slot would give the object
  // back to the pool too early. The two makers below follow the same order.
  static DotNetData vector(float x, float y, float z) {
    Vector3* v = DotNetPools::getInstance()->allocateVector3();
    v->_storage = Math::kwVec3f(x, y, z);
    DotNetData slot = objectSlot(v);
    Core::kwObjectRelease(v);
    return slot;
  }
  // The length is in seconds, so duration(0.5f) is half a second.
  static DotNetData duration(float seconds) {
    Duration* d = DotNetPools::getInstance()->allocateDuration(seconds);
    DotNetData slot = objectSlot(d);
    Core::kwObjectRelease(d);
    return slot;
  }
  static DotNetData quaternion(const Math::kwQuaternionf& q) {
    Quaternion* made = DotNetPools::getInstance()->allocateQuaternion();
    made->_storage = q;
    DotNetData slot = objectSlot(made);
    Core::kwObjectRelease(made);
    return slot;
  }
  // An answer that is no Vector3 fails the test here and yields -999 on each axis. The caller can
  // then go on without a null check, and its own comparison with a real value fails as well and
  // names the case.
  static Math::kwVec3f vectorOf(const NativeAnswer& answer) {
    auto* v = dynamic_cast<Vector3*>(answer.object());
    EXPECT_NE(v, nullptr);
    return v != nullptr ? v->_storage : Math::kwVec3f(-999.0f, -999.0f, -999.0f);
  }
  // A child of a parent moved by (10, 0, 0), turned by (30, 0, 90) degrees
  // and scaled by 2.
  Entity* childOfMovedParent() {
    // The parent is placed before the child is attached, and the child's own values are then
    // written in the parent's space. With a move, a turn and a scale on the parent, position, axes
    // and scale of the child all differ between the two spaces, which DefaultSpaces needs to tell
    // them apart.
    Entity* parent = live(sub, "parent");
    Entity* child = live(sub, "child");
    parent->setPosition(Math::kwVec3f(10, 0, 0), TES_WORLD);
    parent->setRotationAngles(Math::kwVec3f(30, 0, 90), TES_WORLD);
    parent->setScale(Math::kwVec3f(2, 2, 2), TES_WORLD);
    child->setParent(parent, false);
    child->setPosition(Math::kwVec3f(1, 0, 0), TES_PARENT);
    child->setRotationAngles(Math::kwVec3f(0, 0, 10), TES_PARENT);
    return child;
  }
};

// Compares each axis with an absolute tolerance of 0.0001, enough for rounding in the matrix and
// angle steps at the small values used here. The text names the case when one of several calls in
// a test fails.
void expectVector(const Math::kwVec3f& actual, const Math::kwVec3f& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

TEST_F(ComponentBindingsTest, NamesInOrderAndClassesBound) {
  // Whole vectors are compared, so a missing, extra, renamed or moved native fails. The lines
  // after these check that each binding points to the engine class whose objects its natives
  // accept.
  EXPECT_EQ(nativeNames(componentBindings()), kComponentNames);
  EXPECT_EQ(nativeNames(transformBindings()), kTransformNames);
  EXPECT_EQ(nativeNames(propertiesBindings()), kPropertiesNames);
  EXPECT_EQ(DotNet::getNativeMeta(componentBindings()), Component::getClassMetaSafe());
  EXPECT_EQ(DotNet::getNativeMeta(transformBindings()), TransformComponent::getClassMetaSafe());
  EXPECT_EQ(DotNet::getNativeMeta(propertiesBindings()), PropertiesComponent::getClassMetaSafe());
}

// Without a component of the class in slot 0, or with missing or
// wrong-class object arguments, every native does nothing and stores its
// empty value.
TEST_F(ComponentBindingsTest, BadThisOrArgumentsGiveEmptyValues) {
  Entity* e = live(sub, "e");
  // Three kinds of bad slot 0: an empty slot, a number, and a live object of a class that is no
  // component.
  const std::vector<DotNetData> badThis = {DotNetData(), intSlot(7), objectSlot(level)};
  for (Core::kwMetaObject* meta : {componentBindings(), transformBindings(), propertiesBindings()}) {
    for (const std::string& name : nativeNames(meta)) {
      for (const DotNetData& slot : badThis) {
        // The slots after the first hold usable values, a vector, a number and a duration, so that
        // a native which skipped the check of slot 0 would have something to work with and its
        // effect or answer could show.
        expectNeutral(callNative(meta, name.c_str(), {slot, vector(1, 2, 3), intSlot(1), duration(1)}), name);
      }
    }
  }
  // Arguments of the wrong class (a level where a vector, message, entity,
  // duration or matrix belongs) leave the transform where it was.
  TransformComponent* t = e->_transformComponent;
  // The transform starts away from the origin, so a native that put it back to its default state
  // would be noticed as well.
  t->setPosition(Math::kwVec3f(1, 2, 3), TES_WORLD);
  const Math::kwMatrix44f before = t->getTransform(TES_WORLD);
  for (const std::string& name : kTransformNames) {
    // The prefix tests cover both the plain form and the one with 1. Of the move natives only the
    // first two are left out; moveWrapped2 and moveWrapped3 stay in the loop.
    if (name == "onInitializeWrapped_Internal" || name == "markDirtyWrapped_Internal" ||
        name.rfind("rotateDegrees", 0) == 0 || name.rfind("rotateRadians", 0) == 0 ||
        name == "moveWrapped_Internal" || name == "moveWrapped1_Internal") {
      continue;  // no object arguments
    }
    // Four arguments are enough for the longest native called in these tests,
    // rotateTowardsWrapped1, which takes a target, a speed, a duration and a restriction. Shorter
    // natives get more slots than they read.
    call(transformBindings(), t, name.c_str(), {objectSlot(level), objectSlot(level), objectSlot(level), objectSlot(level)});
    // The tolerance is zero: the matrix must be the same as before, not merely close, so even a
    // write of nearly equal values counts as a change. The check sits inside the loop to name the
    // native that caused it.
    EXPECT_TRUE(Math::kwAlmostEqualf(t->getTransform(TES_WORLD), before, 0.0f)) << name;
  }
  // A component of its own, attached to no entity, so nothing but the calls below can add to its
  // record, and its entity stays null unless set_Entity accepts the level.
  kwtestRecordingComponent* r = kwtestRecordingComponent::instantiateFromPool(nullptr);
  r->calls.clear();  // its creation while the game runs
  for (const char* name : {"onUpdateWrapped_Internal", "onSystemUpdateWrapped_Internal", "onComponentAddedWrapped_Internal",
                           "onComponentRemovedWrapped_Internal", "onComputeBoundsWrapped_Internal",
                           "sendMessageWrapped_Internal", "sendMessageWrapped1_Internal", "sendMessageWrapped2_Internal",
                           "set_Entity_Internal"}) {
    call(componentBindings(), r, name, {objectSlot(level), objectSlot(level), intSlot(0)});
  }
  EXPECT_TRUE(r->calls.empty());
  EXPECT_EQ(r->_entity, nullptr);
  Core::kwObjectRelease(r);
}

// Getters answer in world space except the rotation angles; setters write
// the parent's space except the scale. Each plain form equals its spaced
// form in that space.
TEST_F(ComponentBindingsTest, DefaultSpaces) {
  // The child's values differ between the two spaces; on an entity without a parent the test could
  // not see which space a plain form uses.
  Entity* child = childOfMovedParent();
  TransformComponent* t = child->_transformComponent;
  struct Getter {
    const char* plain;
    const char* spaced;
    TransformEvaluationSpace space;
  };
  // The rotation angles are the one row that uses the parent's space. A new pair of getters
  // belongs here with the space of its plain form.
  const Getter getters[] = {
      {"getPositionWrapped_Internal", "getPositionWrapped1_Internal", TES_WORLD},
      {"getRotationAnglesWrapped_Internal", "getRotationAnglesWrapped1_Internal", TES_PARENT},
      {"getScaleWrapped_Internal", "getScaleWrapped1_Internal", TES_WORLD},
      {"getTransformedUpWrapped_Internal", "getTransformedUpWrapped1_Internal", TES_WORLD},
      {"getTransformedRightWrapped_Internal", "getTransformedRightWrapped1_Internal", TES_WORLD},
      {"getTransformedForwardWrapped_Internal", "getTransformedForwardWrapped1_Internal", TES_WORLD},
      {"getTransformedXWrapped_Internal", "getTransformedXWrapped1_Internal", TES_WORLD},
      {"getTransformedYWrapped_Internal", "getTransformedYWrapped1_Internal", TES_WORLD},
      {"getTransformedZWrapped_Internal", "getTransformedZWrapped1_Internal", TES_WORLD},
  };
  for (const Getter& g : getters) {
    const Math::kwVec3f plain = vectorOf(call(transformBindings(), t, g.plain));
    expectVector(plain, vectorOf(call(transformBindings(), t, g.spaced, {intSlot(g.space)})), g.plain);
    // The same getter is asked for the other space and must give something else. Without this the
    // comparison above would also hold for a native that ignores its space, or for a child whose
    // values happen to agree in both.
    const TransformEvaluationSpace other = g.space == TES_WORLD ? TES_PARENT : TES_WORLD;
    const Math::kwVec3f elsewhere = vectorOf(call(transformBindings(), t, g.spaced, {intSlot(other)}));
    EXPECT_GT(std::fabs(plain.x - elsewhere.x) + std::fabs(plain.y - elsewhere.y) + std::fabs(plain.z - elsewhere.z),
              1e-3f)
        << g.plain << " differs from the other space";
  }
  expectVector(vectorOf(call(transformBindings(), t, "getPositionWrapped_Internal")), t->getPosition(TES_WORLD), "world");
  expectVector(vectorOf(call(transformBindings(), t, "getRotationAnglesWrapped_Internal")), Math::kwVec3f(0, 0, 10),
               "angles in the parent's space");
  // Orientation and matrix getters: world.
  auto* q = dynamic_cast<Quaternion*>(call(transformBindings(), t, "getOrientationWrapped_Internal").object());
  ASSERT_NE(q, nullptr);
  // Only z and w are compared with the engine's world orientation, to a millionth.
  const Math::kwQuaternionf world = t->getOrientation(TES_WORLD);
  EXPECT_NEAR(q->_storage.z, world.z, 1e-6f);
  EXPECT_NEAR(q->_storage.w, world.w, 1e-6f);
  auto* m = dynamic_cast<Matrix44*>(call(transformBindings(), t, "getTransformWrapped_Internal").object());
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(Math::kwAlmostEqualf(m->_storage, t->getTransform(TES_WORLD), 1e-5f));

  // Setting the position read back does not restore it: it is written in
  // the parent's space.
  const Math::kwVec3f read = vectorOf(call(transformBindings(), t, "getPositionWrapped_Internal"));
  // The world position goes in as a position relative to the parent, so the parent's move, turn
  // and scale are applied to it once more on the way to the world. That is why the world position
  // ends up more than 1 away from the value that was read.
  call(transformBindings(), t, "setPositionWrapped_Internal", {vector(read.x, read.y, read.z)});
  expectVector(t->getPosition(TES_PARENT), read, "set position: parent space");
  EXPECT_GT(std::fabs(t->getPosition(TES_WORLD).x - read.x) + std::fabs(t->getPosition(TES_WORLD).y - read.y), 1.0f);
  call(transformBindings(), t, "setRotationAnglesWrapped_Internal", {vector(0, 0, 20)});
  expectVector(t->getRotationAngles(TES_PARENT), Math::kwVec3f(0, 0, 20), "set angles: parent space");
  // The parent is scaled by 2, so the space shows: 4 written in the parent's space would come out
  // as 8 in the world, while the native must give 4 there.
  call(transformBindings(), t, "setScaleWrapped_Internal", {vector(4, 4, 4)});
  expectVector(t->getScale(TES_WORLD), Math::kwVec3f(4, 4, 4), "set scale: world");
  // The quaternion (0, 0, 0, 1) is no rotation at all. Written in the parent's space it clears the
  // child's angles of 20 from above, while the child still turns with its parent.
  call(transformBindings(), t, "setOrientationWrapped_Internal", {quaternion(Math::kwQuaternionf(0, 0, 0, 1))});
  expectVector(t->getRotationAngles(TES_PARENT), Math::kwVec3f(0, 0, 0), "set orientation: parent space");
  // The form with a space overrides the default: the same operation that wrote the parent's space
  // above now places the child at (3, 4, 5) in the world. The two checks that follow build on this
  // position.
  call(transformBindings(), t, "setPositionWrapped1_Internal", {vector(3, 4, 5), intSlot(TES_WORLD)});
  expectVector(t->getPosition(TES_WORLD), Math::kwVec3f(3, 4, 5), "set position in the world");
  // A space out of range reads as the world.
  expectVector(vectorOf(call(transformBindings(), t, "getPositionWrapped1_Internal", {intSlot(99)})),
               t->getPosition(TES_WORLD), "space 99");

  // Results are fresh values: changing one leaves the component alone.
  NativeAnswer first = call(transformBindings(), t, "getPositionWrapped_Internal");
  // Both answers are held at the same time so that their objects can be told apart, and the first
  // is then overwritten with 1000 to show that it shares no storage with the transform.
  NativeAnswer second = call(transformBindings(), t, "getPositionWrapped_Internal");
  ASSERT_NE(first.object(), second.object());
  dynamic_cast<Vector3*>(first.object())->_storage.x = 1000;
  expectVector(t->getPosition(TES_WORLD), Math::kwVec3f(3, 4, 5), "result changed");
}

TEST_F(ComponentBindingsTest, LookAtAnswersNothingAndRotateTowardsItsReport) {
  Entity* e = live(sub, "e");
  TransformComponent* t = e->_transformComponent;
  // The entity stands at the origin, so looking at (5, 0, 0) makes its forward axis (1, 0, 0). The
  // code 3 is what natives without an answer give in these tests; those that answer give 2, even
  // when the answer is a null object.
  NativeAnswer look = call(transformBindings(), t, "lookAtWrapped_Internal", {vector(5, 0, 0)});
  EXPECT_EQ(look.code, 3);
  expectVector(t->getWorldForward(), Math::kwVec3f(1, 0, 0), "looks at +x");

  // 90 degrees per second for half a second: half way, then there.
  NativeAnswer halfway = call(transformBindings(), t, "rotateTowardsWrapped_Internal",
                              {vector(0, 5, 0), floatSlot(90), duration(0.5f)});
  // From +x to the target on +y there are 90 degrees to turn. At 90 degrees per second, half a
  // second covers 45, so the native reports false. The second call may cover 90 but needs only the
  // 45 that are left, so it arrives and reports true.
  EXPECT_EQ(halfway.code, 2);
  EXPECT_EQ(halfway.typeWord(), kBoolWord);
  EXPECT_FALSE(halfway.result.getBool());
  NativeAnswer there = call(transformBindings(), t, "rotateTowardsWrapped1_Internal",
                            {vector(0, 5, 0), floatSlot(90), duration(1.0f), intSlot(LAR_NoRestriction)});
  EXPECT_TRUE(there.result.getBool());
  expectVector(t->getWorldForward(), Math::kwVec3f(0, 1, 0), "faces +y");
}

// Each lifecycle native runs the concrete class's operation.
TEST_F(ComponentBindingsTest, LifecycleNativesReachTheConcreteClass) {
  // The second component serves only as the argument of the added and removed natives; its own
  // record is not looked at.
  kwtestRecordingComponent* r = kwtestRecordingComponent::instantiateFromPool(nullptr);
  kwtestRecordingComponent* other = kwtestRecordingComponent::instantiateFromPool(nullptr);
  r->calls.clear();
  struct Case {
    const char* native;
    std::vector<DotNetData> arguments;
    const char* recorded;
  };
  // Each row gives the native, what follows the component in its slots, and the one entry expected
  // in the record. Durations arrive as a number of seconds and text arrives unchanged.
  const Case cases[] = {
      {"onCreateWrapped_Internal", {}, "create"},
      {"onInitializeWrapped_Internal", {}, "initialize"},
      {"onPostInitializeWrapped_Internal", {}, "postInitialize"},
      {"onRunWrapped_Internal", {}, "run"},
      {"onEditWrapped_Internal", {}, "edit"},
      {"onStartWrapped_Internal", {}, "start"},
      {"onDeinitializeWrapped_Internal", {}, "deinitialize"},
      {"onDestroyWrapped_Internal", {}, "destroy"},
      {"onEnabledWrapped_Internal", {}, "enabled"},
      {"onDisabledWrapped_Internal", {}, "disabled"},
      {"onUpdateWrapped_Internal", {duration(0.25f)}, "update 0.250000"},
      {"onSystemUpdateWrapped_Internal", {duration(0.5f)}, "system 0.500000"},
      {"onComponentAddedWrapped_Internal", {objectSlot(other)}, "added"},
      {"onComponentRemovedWrapped_Internal", {objectSlot(other)}, "removed"},
      {"onPreAssetUpdateWrapped_Internal", {textSlot("models:/a.kwz")}, "pre models:/a.kwz"},
      {"onPostAssetUpdateWrapped_Internal", {textSlot("models:/a.kwz")}, "post models:/a.kwz"},
      {"onScreenEnterWrapped_Internal", {}, "enter"},
      {"onScreenExitWrapped_Internal", {}, "exit"},
      {"printWrapped_Internal", {intSlot(3)}, "print 3"},
  };
  for (const Case& c : cases) {
    // The record is cleared for each row and must then hold exactly one entry, so a native that
    // runs a second operation, or the right one twice, fails too.
    r->calls.clear();
    EXPECT_EQ(call(componentBindings(), r, c.native, c.arguments).code, 3) << c.native;
    EXPECT_EQ(r->calls, (std::vector<std::string>{c.recorded})) << c.native;
  }

  // The bounds: the callee changes the script vectors in place and the
  // priority goes back through its reference.
  Vector3* lo = DotNetPools::getInstance()->allocateVector3();
  Vector3* hi = DotNetPools::getInstance()->allocateVector3();
  lo->_storage = Math::kwVec3f(0, 0, 0);
  hi->_storage = Math::kwVec3f(0, 0, 0);
  // The reference slot points at this local, so the local must stay alive through the call. The
  // native reads the default priority from it and writes the new one back to it.
  DotNetData priority;
  priority.setInt(Component::kDefaultPriority);
  DotNetData byReference;
  byReference.setReference(&priority, priority.getType());
  r->calls.clear();
  call(componentBindings(), r, "onComputeBoundsWrapped_Internal", {objectSlot(lo), objectSlot(hi), byReference});
  // The entry shows that the default priority, 0, reached the component. As this is below the
  // collider priority the component claims the bounds, and all three values come back changed.
  EXPECT_EQ(r->calls, (std::vector<std::string>{"bounds 0"}));
  EXPECT_EQ(priority.getInt(), Component::kColliderComponentPriority);
  expectVector(lo->_storage, Math::kwVec3f(-1, -2, -3), "min");
  expectVector(hi->_storage, Math::kwVec3f(1, 2, 3), "max");
  Core::kwObjectRelease(lo);
  Core::kwObjectRelease(hi);
  Core::kwObjectRelease(other);
  Core::kwObjectRelease(r);
}

TEST_F(ComponentBindingsTest, EntityFlagsEnableAndLinks) {
  Entity* e = live(sub, "e");
  FrameComponent* c = nullptr;
  Entity* holder = live(sub, "holder", &c);
  // One update takes the new component through its first steps; the flag check below expects it to
  // be created and initialized by then.
  frame();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(call(componentBindings(), c, "get_Entity_Internal").object(), holder);
  EXPECT_EQ(call(componentBindings(), c, "get_Level_Internal").object(), level);
  EXPECT_EQ(call(componentBindings(), c, "getSubLevelWrapped_Internal").object(), sub);
  EXPECT_TRUE(call(componentBindings(), c, "isValidWrapped_Internal").result.getBool());
  // The class to look for is passed as an object too, namely its meta object, and the answer must
  // be the holder's own transform and not merely one of that class.
  EXPECT_EQ(call(componentBindings(), c, "getComponentWrapped_Internal",
                 {objectSlot(TransformComponent::getClassMetaSafe())}).object(),
            holder->_transformComponent);
  // For this component the three have nothing to give. They still answer, with code 2 and a null
  // object, unlike a native that answers nothing.
  for (const char* name : {"getMasterWrapped_Internal", "getInstanceWrapped_Internal", "getInstancesWrapped_Internal"}) {
    NativeAnswer answer = call(componentBindings(), c, name);
    EXPECT_EQ(answer.code, 2) << name;
    EXPECT_EQ(answer.object(), nullptr) << name;
  }
  NativeAnswer flag =
      call(componentBindings(), c, "getFlagWrapped_Internal", {intSlot(Component::kCreated | Component::kInitialized)});
  EXPECT_EQ(flag.typeWord(), kBoolWord);
  EXPECT_TRUE(flag.result.getBool());
  // With false the native clears the flag and leaves the others to themselves.
  call(componentBindings(), c, "setFlagWrapped_Internal", {intSlot(Component::kStarted), boolSlot(false)});
  EXPECT_FALSE(c->hasFlags(Component::kStarted));

  // Disabling goes through the change callback: the component is disabled
  // at the next flush.
  call(componentBindings(), c, "set_Enabled_Internal", {boolSlot(false)});
  // Two states are involved: the wanted one, _enabled, changes at once, while the kEnabled flag
  // follows during the update. Code that reads the flag right after the call still sees the old
  // state.
  EXPECT_FALSE(c->_enabled);
  frame();
  EXPECT_FALSE(call(componentBindings(), c, "getEnabledWrapped_Internal").result.getBool());
  EXPECT_FALSE(c->hasFlags(Component::kEnabled));

  // set_Entity writes the field only: the other entity's table does not
  // gain the component.
  const int before = e->_components->_hashItemCount;
  call(componentBindings(), c, "set_Entity_Internal", {objectSlot(e)});
  EXPECT_EQ(c->_entity, e);
  EXPECT_EQ(e->_components->_hashItemCount, before);
  for (int slot = 0; slot < e->_components->getCapacity(); ++slot) EXPECT_NE(e->_components->componentAt(slot), c);
  // Puts the link back to the entity that the component was created on, as the table of e never
  // took it in.
  c->_entity = holder;

  // A clone is a new component of the same class that belongs to no entity.
  NativeAnswer clone = call(componentBindings(), c, "cloneWrapped_Internal");
  // The cast checks the class of the clone: a plain Component would give null here.
  auto* copy = dynamic_cast<FrameComponent*>(clone.object());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, c);
  EXPECT_EQ(copy->_entity, nullptr);
}

TEST_F(ComponentBindingsTest, AxesAndPropertiesNatives) {
  Entity* e = live(sub, "e");
  TransformComponent* t = e->_transformComponent;
  // The forward axis is first set to +x, away from the +y it gets further down, so the right axis
  // has to be worked out twice and a value kept from the first time would show.
  call(transformBindings(), t, "set_ForwardAxis_Internal", {vector(1, 0, 0)});
  expectVector(vectorOf(call(transformBindings(), t, "get_ForwardAxis_Internal")), Math::kwVec3f(1, 0, 0), "forward");
  // The right axis follows the forward and up axes.
  expectVector(vectorOf(call(transformBindings(), t, "get_RightAxis_Internal")), t->getRightAxis(), "right");
  expectVector(vectorOf(call(transformBindings(), t, "get_UpAxis_Internal")), Math::kwVec3f(0, 0, 1), "up");
  // With forward (0, 1, 0) and up (0, 0, 1) the right axis is their cross product, forward times
  // up, which is (1, 0, 0).
  call(transformBindings(), t, "set_ForwardAxis_Internal", {vector(0, 1, 0)});
  expectVector(vectorOf(call(transformBindings(), t, "get_RightAxis_Internal")), Math::kwVec3f(1, 0, 0), "right again");

  // The three vectors are filled in place, in the order forward, up, right. They start at zero, so
  // a vector the native left alone cannot pass for an axis.
  DotNetData f = vector(0, 0, 0), u = vector(0, 0, 0), r = vector(0, 0, 0);
  call(transformBindings(), t, "getTransformAxesWrapped_Internal", {f, u, r});
  expectVector(dynamic_cast<Vector3*>(f.getObject())->_storage, Math::kwVec3f(0, 1, 0), "forward out");
  expectVector(dynamic_cast<Vector3*>(u.getObject())->_storage, Math::kwVec3f(0, 0, 1), "up out");
  expectVector(dynamic_cast<Vector3*>(r.getObject())->_storage, Math::kwVec3f(1, 0, 0), "right out");

  PropertiesComponent* p = e->_propertiesComponent;
  ASSERT_NE(p, nullptr);
  // Before a filter is assigned the type is 1 and the mask has all 32 bits set. The mask is an
  // unsigned number for the script, so its type word differs from that of the type and it is read
  // with getUInt.
  NativeAnswer type = call(propertiesBindings(), p, "getPhysicsTypeWrapped_Internal");
  NativeAnswer mask = call(propertiesBindings(), p, "getPhysicsMaskWrapped_Internal");
  EXPECT_EQ(type.typeWord(), kIntWord);
  EXPECT_EQ(type.result.getInt(), 1);
  EXPECT_EQ(mask.typeWord(), DotNet::kElementTypeU4 | DotNet::kIsSimple);
  EXPECT_EQ(mask.result.getUInt(), 0xFFFFFFFFu);
  PhysicsFilter* filter = PhysicsFilter::instantiateFromPool(nullptr);
  filter->typeID = 3;
  filter->_collideMask = 5;
  // With a filter in place both natives answer from it, here 3 and 5. The component's pointer is
  // cleared again before the test gives up its own reference to the filter.
  p->_physicsFilter.assignObject(filter);
  EXPECT_EQ(call(propertiesBindings(), p, "getPhysicsTypeWrapped_Internal").result.getInt(), 3);
  EXPECT_EQ(call(propertiesBindings(), p, "getPhysicsMaskWrapped_Internal").result.getUInt(), 5u);
  p->_physicsFilter.assignObject(nullptr);
  Core::kwObjectRelease(filter);
}

}  // namespace

// ---- Called from script code ----

namespace {

// Turns a native's name into the index that a script method carries. Looking it up keeps the
// script test independent of the order of the list. An unknown name is reported as a failure and
// gives -1, but the test that asked goes on running.
int nativeIndex(Core::kwMetaObject* meta, const char* name) {
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    if (std::strcmp(meta->getMetaFunctionByIndex(i)->_functionName.c_str(), name) == 0) return i;
  }
  ADD_FAILURE() << "no native " << name;
  return -1;
}

// Sc.Mover.Run(TransformComponent t, Vector3 v):
//   t.setPositionWrapped(v); t.moveWrapped(2, 0, 0); t.rotateDegreesWrapped(90, 0, 0);
TEST_F(ComponentBindingsTest, ScriptCodeMovesATransformThroughItsNatives) {
  Entity* e = live(sub, "e");
  TransformComponent* transform = e->_transformComponent;
  auto simple = [](uint32_t type) { return Hgl::Writer::simple(type); };
  Hgl::Writer w;
  // Describes one type to the library writer. The types marked native are those the engine
  // implements; only Sc.Mover brings code of its own.
  auto type = [&w](const char* name, bool native) {
    Hgl::Type ty;
    ty.name = name;
    ty.base = w.classType("System.Object");
    ty.native = native;
    w.addType(ty);
  };
  type("System.Object", true);
  type("TransformComponent", true);
  type("Vector3", true);
  type("Sc.Mover", false);
  const Hgl::TypeTriple component = w.classType("TransformComponent");
  const Hgl::TypeTriple vec = w.classType("Vector3");
  // Declares a method without a body that is carried out by a native of the transform binding, and
  // returns its reference for use in a call. The component is listed as the first parameter
  // because the native expects it in slot 0.
  auto bound = [&](const char* name, std::vector<Hgl::TypeTriple> parameters, const char* native) {
    Hgl::Method m;
    m.declaringType = "TransformComponent";
    m.name = name;
    m.parameters = std::move(parameters);
    m.returnType = simple(Hgl::kVoid);
    m.flags = static_cast<uint16_t>(Hgl::kBindByIndex);
    // The index must come from the same binding that the declaring type is tied to: it counts that
    // binding's natives only, and the wrong one would run a different native.
    m.methodIndex = static_cast<int16_t>(nativeIndex(transformBindings(), native));
    w.addMethod(m);
    return w.addMethodRef(m);
  };
  const int setPosition = bound("setPositionWrapped", {component, vec}, "setPositionWrapped_Internal");
  const int move = bound("moveWrapped", {component, simple(Hgl::kR4), simple(Hgl::kR4), simple(Hgl::kR4)},
                         "moveWrapped_Internal");
  const int rotate = bound("rotateDegreesWrapped", {component, simple(Hgl::kR4), simple(Hgl::kR4), simple(Hgl::kR4)},
                           "rotateDegreesWrapped_Internal");
  auto ref = [](int index) { return Hgl::Writer::refToken(index); };
  Hgl::IlBuilder b;
  // The count given to a call includes the component: 2 for setPosition with its vector, 4 for
  // move and rotate with their three numbers. Each call uses up what was pushed for it and returns
  // nothing, so the stack is empty again before the next one and at the return.
  b.op(Hgl::Op::Ldarg0).op(Hgl::Op::Ldarg1).call(Hgl::Op::Call, ref(setPosition), 2, false);
  b.op(Hgl::Op::Ldarg0).opFloat(Hgl::Op::LdcR4, 2.0f).opFloat(Hgl::Op::LdcR4, 0.0f).opFloat(Hgl::Op::LdcR4, 0.0f);
  b.call(Hgl::Op::Call, ref(move), 4, false);
  b.op(Hgl::Op::Ldarg0).opFloat(Hgl::Op::LdcR4, 90.0f).opFloat(Hgl::Op::LdcR4, 0.0f).opFloat(Hgl::Op::LdcR4, 0.0f);
  b.call(Hgl::Op::Call, ref(rotate), 4, false).ret();
  ASSERT_TRUE(b.error().empty()) << b.error();
  Hgl::Method run;
  run.declaringType = "Sc.Mover";
  run.name = "Run";
  run.parameters = {component, vec};
  run.returnType = simple(Hgl::kVoid);
  run.flags = Hgl::kStatic;
  run.body = b.bytes();
  // The builder kept track of the depth while the code was written. The deepest point is 4, the
  // component and three numbers before move or rotate.
  run.maxStack = static_cast<uint32_t>(b.maxStack());
  w.addMethod(run);
  const Hgl::Image image = w.build();
  ASSERT_TRUE(image.error.empty()) << image.error;

  // The new runtime comes with a reference of its own, and the smart pointer takes another.
  // Releasing the first leaves the smart pointer as the only owner, so that clearing it at the end
  // lets the runtime go.
  DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime(made);
  made->release();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), "Mover.hgl", runtime.get(), nullptr,
                                nullptr);
  ASSERT_TRUE(library);
  auto* meta = DotNet::asScriptMeta(DotNet::findScriptMetaObject("Sc.Mover", runtime.get()));
  ASSERT_NE(meta, nullptr);
  DotNet::DotNetMethodDefinition* method = DotNet::findMethod(meta, "Run", nullptr);
  ASSERT_NE(method, nullptr);
  // If no thread could be made the frame is null as well, so one check covers both steps.
  DotNet::DotNetThread* thread = runtime->createThread(library.get());
  DotNet::DotNetMethodCall* frame = thread != nullptr ? thread->pushCall(method, nullptr, nullptr) : nullptr;
  ASSERT_NE(frame, nullptr);
  Vector3* start = DotNetPools::getInstance()->allocateVector3();
  start->_storage = Math::kwVec3f(1, 2, 3);
  // Run is static, so slot 0 is its first declared parameter, the transform, and slot 1 is the
  // vector. They are filled after the call is pushed, since the slots belong to its frame, and
  // before the threads are updated.
  frame->_parameters[0].setObject(transform, true);
  frame->_parameters[1].setObject(start, true);
  // Nothing has run until here. One update is enough for the whole method, as it never waits, and
  // the results are checked right after it.
  DotNet::updateThreads(runtime.get());
  Core::kwObjectRelease(start);

  // Placed, moved two along its forward axis (+y), then turned a quarter
  // about its up axis: forward becomes -x.
  expectVector(transform->getPosition(TES_WORLD), Math::kwVec3f(1, 4, 3), "moved by script");
  // A positive angle turns counter-clockwise seen from above: 90 degrees about (0, 0, 1) take (0,
  // 1, 0) to (-1, 0, 0).
  expectVector(transform->getWorldForward(), Math::kwVec3f(-1, 0, 0), "turned by script");
  // The library was loaded into the runtime, so it is let go first and the runtime after it.
  library = nullptr;
  runtime = nullptr;
}

}  // namespace
