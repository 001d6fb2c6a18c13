#include <gtest/gtest.h>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/settings/registry.h"
#include "math/meta/math_containers.h"
#include "math/meta/math_enums.h"
#include "math/meta/math_meta_fields.h"
#include "math/meta/math_module.h"
#include "math/ray.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/own_process.h"

using namespace Math;

namespace {

TEST(MathRegistration, EnumsRegisterOnce) {
  Core::kwMetaEnum* sides = kwRegisterMathEnums();
  ASSERT_NE(sides, nullptr);
  const int enums = Core::kwMetaRegistry::get()->getMetaEnumCount();
  EXPECT_EQ(kwRegisterMathEnums(), sides);
  EXPECT_EQ(Core::kwMetaRegistry::get()->getMetaEnumCount(), enums);
  EXPECT_EQ(KW_MATH_SPATIAL_REGION_getMetaEnum(), Core::kwFindMetaEnum("KW_MATH_SPATIAL_REGION"));

  int32_t value = 0;
  EXPECT_EQ(KW_MATH_TRANSFORM_getMetaEnum()->getValueForName(
                "KW_MATH_TRANSFORM_TRANSLATION KW_MATH_TRANSFORM_SCALE", &value), 0);
  EXPECT_EQ(value, 9);  // flags combine
  EXPECT_EQ(KW_MATH_MATRIX_DECOMPOSITION_getMetaEnum()->getCount(), 12);
  EXPECT_EQ(sides->getValueForName("BOTH_SIDES", &value), 0);
  EXPECT_EQ(value, 2);
}

TEST(MathRegistration, KindsHaveOneGenericPrototype) {
  Core::kwMetaField* generic = kwVec4fMetaField::getGenericMetaFieldSafe();
  ASSERT_NE(generic, nullptr);
  const int prototypes = Core::kwMetaField::getRegisteredMetaFields().getCount();
  EXPECT_EQ(kwVec4fMetaField::getClassMetaSafe(), generic->getMeta());
  EXPECT_EQ(kwVec4fMetaField::getGenericMetaFieldSafe(), generic);
  EXPECT_EQ(Core::kwMetaField::getRegisteredMetaFields().getCount(), prototypes);
  EXPECT_EQ(Core::kwMetaField::getRegisteredMetaFields()[generic->_internalIndex], generic);
  // Array kinds have parents of their element kind and prototypes of their own.
  Core::kwMetaObject* array = kwMatrix44fArrayMetaField::getClassMetaSafe();
  EXPECT_TRUE(array->isOfType(kwMatrix44fMetaField::getClassMetaSafe()));
  EXPECT_NE(kwMatrix44fArrayMetaField::getGenericMetaFieldSafe(), kwMatrix44fMetaField::getGenericMetaFieldSafe());
}

// The math library's start-up step registers its containers, pools and
// the ray with the rest of its classes, so that object files and class
// listings find them by name before anything used them. A process of its
// own: other cases of this program register some of them on use.
TEST(MathRegistration, TheModuleStepRegistersEveryMathClass) {
  kwtest::runInOwnProcess([] {
    const char* const names[] = {
        "kwRay",          "kwVec3fList",     "kwVec4fList",
        "kwQuaternionfList", "kwVec4fPool",   "kwMatrix44fPool",
        "kwUnsignedIntVec4fHashTable", "kwUnsignedIntMatrix44fHashTable", "kwUnsignedIntVec4fListHashTable",
        "kwAABoxPool",    "kwVolumeList",    "kwAABox",
    };
    for (const char* name : names) EXPECT_EQ(Core::kwFindMetaObject(name), nullptr) << name << " before the step";
    kwRegisterMathModule();
    for (const char* name : names) EXPECT_NE(Core::kwFindMetaObject(name), nullptr) << name;
  });
}

TEST(MathRegistration, RayFieldsAndDefaults) {
  Core::kwMetaObject* meta = kwRay::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  auto* ray = static_cast<kwRay*>(meta->createInstance(nullptr));
  ASSERT_NE(ray, nullptr);
  EXPECT_EQ(ray->_pos, kwVec3f(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(ray->_dir, kwVec3f(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(ray->_len, 0.0f);
  EXPECT_EQ(meta->getMetaFieldByName("_pos")->getDefault(), nullptr);  // a zero default is not stored
  Core::kwStringRef text;
  meta->getMetaFieldByName("_dir")->getFieldString(text, ray, nullptr);
  EXPECT_STREQ(text.c_str(), "0.00000000,1.00000000,0.00000000");
  ray->release();
}

// The quaternion kind reads the threshold once, when it registers. Other
// cases of this program register it too (any quaternion list does), so the
// check runs in a fresh process of its own, where this case's registration
// is the first.
TEST(MathRegistration, SlerpThresholdComesFromTheSettings) {
  kwtest::runInOwnProcess([] {
    ASSERT_EQ(Core::kwFindMetaObject("kwQuaternionfMetaField"), nullptr);
    kwQuaternionf::setSlerpThreshold(0.08f);
    Core::kwRegistry registry;
    ASSERT_EQ(registry.load("<registry><Math quaternionSlerpThreshold='0.25'/></registry>"), 0);
    Core::kwRegistry::setCurrent(&registry);
    kwQuaternionfMetaField::getClassMetaSafe();
    EXPECT_EQ(kwQuaternionf::getSlerpThreshold(), 0.25f);
    Core::kwRegistry::setCurrent(nullptr);
  });
}

TEST(MathRegistration, SlerpThresholdStaysWithoutASetting) {
  kwQuaternionf::setSlerpThreshold(0.08f);
  Core::kwRegistry registry;
  ASSERT_EQ(registry.load("<registry><Math/></registry>"), 0);
  Core::kwRegistry::setCurrent(&registry);
  kwQuaternionf::readSettings();
  EXPECT_EQ(kwQuaternionf::getSlerpThreshold(), 0.08f);
  Core::kwStringRef unused;
  EXPECT_EQ(registry.getString("Math/@quaternionSlerpThreshold", unused), 1);  // not written back
  Core::kwRegistry::setCurrent(nullptr);
}

}  // namespace
