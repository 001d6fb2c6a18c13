/*
 * Calls the script-facing native functions of CameraStyle and CameraShakeMessage without a script
 * runtime. A test builds argument slots, callNative finds the function by its registered name in
 * the class metadata, runs it and hands back the result slot with the exit code. Results are then
 * compared with the fields of the C++ object, in both directions for the shake message. The object
 * a native works on is passed as the first slot, and both tests also pass a null one.
 */
#include <cstring>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "framework/systems_level/camera_system.h"
#include "script/values/dotnet_pools.h"
#include "tests/framework/systems/systems_fixture.h"

namespace {

using DotNet::DotNetData;

// Names are listed in index order and compared as a whole, so a native that is added, dropped,
// renamed or moved makes the test fail.
std::vector<std::string> nativeNames(Core::kwMetaObject* meta) {
  std::vector<std::string> names;
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) names.emplace_back(meta->getMetaFunctionByIndex(i)->_functionName.c_str());
  return names;
}

// Calls a native of the class by name with the slots; the exit code in *code.
DotNetData callNative(Core::kwMetaObject* meta, const char* name, std::vector<DotNetData> arguments, int* code) {
  // A linear search in which the first function of that name is used. The arguments are this
  // function's own copy, so the slots behind _parameters stay valid for the whole call.
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    Core::kwMetaFunction* function = meta->getMetaFunctionByIndex(i);
    if (std::strcmp(function->_functionName.c_str(), name) != 0) continue;
    DotNetData result;
    // The empty braces zero the members of the call that are not set here.
    DotNet::DotNetMethodCall call{};
    call._parameters = arguments.data();
    auto native = reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0]);
    *code = native(&call, nullptr, &result);
    return result;
  }
  // Not finding the name records a failure without ending the test; *code then keeps its earlier
  // value and the caller gets a default slot.
  ADD_FAILURE() << "no native " << name;
  return DotNetData();
}

DotNetData objectSlot(Core::kwObject* object) {
  DotNetData slot;
  slot.setObject(object, false);
  return slot;
}

DotNetData floatSlot(float value) {
  DotNetData slot;
  slot.setFloat(value);
  return slot;
}

using CameraNativesTest = SystemsTest;

TEST_F(CameraNativesTest, CameraStyleGettersAnswerTheStyleOrTheDefaults) {
  Core::kwMetaObject* meta = CameraStyle::getClassMetaSafe();
  EXPECT_EQ(nativeNames(meta),
            (std::vector<std::string>{"get_HorizontalFov_Internal", "get_Pitch_Internal", "get_Yaw_Internal",
                                      "get_Roll_Internal", "get_ScreenBorderX_Internal", "get_ScreenBorderY_Internal",
                                      "get_NearPlane_Internal", "get_FarPlane_Internal", "get_HeightRange_Internal",
                                      "get_MinPitchAngle_Internal", "get_MaxPitchAngle_Internal",
                                      "get_CanZoom_Internal", "get_Orthographic_Internal",
                                      "get_OrthographicWidth_Internal"}));
  auto* style = static_cast<CameraStyle*>(meta->createInstance(nullptr));
  style->_yaw = 12.5f;
  style->_orthographic = true;
  style->_heightRange = Math::kwVec2f(3.0f, 4.0f);
  int code = 0;
  DotNetData yaw = callNative(meta, "get_Yaw_Internal", {objectSlot(style)}, &code);
  // Getters are expected to exit with 2, the setters in the next test with 3.
  EXPECT_EQ(code, 2);
  EXPECT_FLOAT_EQ(yaw.getFloat(), 12.5f);
  DotNetData ortho = callNative(meta, "get_Orthographic_Internal", {objectSlot(style)}, &code);
  EXPECT_EQ(ortho.getType()._flags, 0x40000002u);
  EXPECT_TRUE(ortho.getBool());
  // Taken before the call so that a getter which leaves an extra reference on the style is noticed
  // at the end of the block.
  const uint32_t styleCount = style->getRefCount();
  {
    DotNetData range = callNative(meta, "get_HeightRange_Internal", {objectSlot(style)}, &code);
    // The vector comes back as an object whose address is the slot's payload. This pointer holds
    // no reference of its own, so it is not read again once the slot has been emptied.
    auto* value = reinterpret_cast<Vector2Const*>(static_cast<uintptr_t>(range.getPayload()));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getMeta(), Vector2Const::getClassMetaSafe());
    EXPECT_EQ(value->_storage, Math::kwVec2f(3.0f, 4.0f));
    EXPECT_EQ(value->getRefCount(), 2u);  // the pool and the result slot
    range.setVoid();
  }
  EXPECT_EQ(style->getRefCount(), styleCount);
  // A null or wrong-class slot answers the default style.
  CameraShakeMessage* stranger = CameraShakeMessage::instantiateFromPool(nullptr);
  for (DotNetData self : {DotNetData(), objectSlot(stranger)}) {
    // -40 is the pitch a new CameraStyle starts with, and both unusable slots must lead to it.
    EXPECT_FLOAT_EQ(callNative(meta, "get_Pitch_Internal", {self}, &code).getFloat(), -40.0f);
  }
  Core::kwObjectRelease(stranger);
  Core::kwObjectRelease(style);
}

TEST_F(CameraNativesTest, CameraShakeAccessorsReadAndWriteTheMessage) {
  Core::kwMetaObject* meta = CameraShakeMessage::getClassMetaSafe();
  EXPECT_EQ(nativeNames(meta),
            (std::vector<std::string>{"get_ShakeType_Internal", "set_ShakeType_Internal", "get_ShakeDuration_Internal",
                                      "set_ShakeDuration_Internal", "get_ShakeAmount_Internal",
                                      "set_ShakeAmount_Internal", "get_ShakeSpeed_Internal", "set_ShakeSpeed_Internal",
                                      "get_ShakeDirection_Internal", "set_ShakeDirection_Internal"}));
  CameraShakeMessage* shake = CameraShakeMessage::instantiateFromPool(nullptr);
  int code = 0;
  DotNetData type;
  type.setInt(CameraShake_Random);
  callNative(meta, "set_ShakeType_Internal", {objectSlot(shake), type}, &code);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(callNative(meta, "get_ShakeType_Internal", {objectSlot(shake)}, &code).getInt(), CameraShake_Random);
  callNative(meta, "set_ShakeSpeed_Internal", {objectSlot(shake), floatSlot(4.0f)}, &code);
  // The field is read directly here, so the setter is checked without relying on the matching
  // getter.
  EXPECT_FLOAT_EQ(shake->_shakeSpeed, 4.0f);
  // The amount was not set in this test, so the getter has to report the starting value.
  EXPECT_FLOAT_EQ(callNative(meta, "get_ShakeAmount_Internal", {objectSlot(shake)}, &code).getFloat(), 1.0f);

  Vector3* direction = DotNetPools::getInstance()->allocateVector3();
  direction->_storage = Math::kwVec3f(0.0f, 0.0f, 1.0f);
  callNative(meta, "set_ShakeDirection_Internal", {objectSlot(shake), objectSlot(direction)}, &code);
  EXPECT_EQ(shake->_shakeDirection, Math::kwVec3f(0.0f, 0.0f, 1.0f));
  // The vector is released before the direction is read back. The getter below must still answer
  // (0, 0, 1), so the message needs the value itself and not the vector object.
  Core::kwObjectRelease(direction);
  {
    DotNetData got = callNative(meta, "get_ShakeDirection_Internal", {objectSlot(shake)}, &code);
    auto* value = reinterpret_cast<Vector3Const*>(static_cast<uintptr_t>(got.getPayload()));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->_storage, Math::kwVec3f(0.0f, 0.0f, 1.0f));
    got.setVoid();
  }
  // A null message: neutral answers, no writes.
  EXPECT_EQ(callNative(meta, "get_ShakeType_Internal", {DotNetData()}, &code).getInt(), CameraShake_None);
  // The exit code is the same as for a real message, so it does not tell whether anything was
  // written. That is why the duration of the existing message is checked to be still 1.
  callNative(meta, "set_ShakeDuration_Internal", {DotNetData(), floatSlot(9.0f)}, &code);
  EXPECT_EQ(code, 3);
  EXPECT_FLOAT_EQ(shake->_shakeDuration, 1.0f);
  Core::kwObjectRelease(shake);
}

}  // namespace
