#include <gtest/gtest.h>

#include <string>

#include "core/io/core_storage_services.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/platform/timer.h"
#include "framework/memory/memory_system.h"
#include "framework/meta_fields/framework_meta_fields.h"
#include "tests/support/report_capture.h"

namespace {

class FrameworkMetaFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemorySystem::computeBudgetsFor(0, nullptr);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
  }
  void TearDown() override { Core::kwCoreShutdown(); }

  static int registeredIndex(const Core::kwMetaField* field) {
    auto& fields = Core::kwMetaField::getRegisteredMetaFields();
    for (int i = 0; i < fields.getCount(); ++i) {
      if (fields[i] == field) return i;
    }
    return -1;
  }
};

TEST_F(FrameworkMetaFieldsTest, ArrayKindsRegisterAfterTheirElementKind) {
  ASSERT_NE(SplineSegmentArrayMetaField::getClassMetaSafe(), nullptr);
  Core::kwMetaField* element = SplineSegmentMetaField::_genericMetaField;
  Core::kwMetaField* array = SplineSegmentArrayMetaField::_genericMetaField;
  ASSERT_NE(element, nullptr);
  ASSERT_NE(array, nullptr);
  ASSERT_NE(element, array);
  const int elementIndex = registeredIndex(element);
  const int arrayIndex = registeredIndex(array);
  ASSERT_GE(elementIndex, 0);
  EXPECT_GT(arrayIndex, elementIndex);
  EXPECT_EQ(element->_typeIndex, elementIndex);
  EXPECT_EQ(array->_typeIndex, arrayIndex);
  // A second registration run creates nothing new.
  EXPECT_STREQ(SplineSegmentArrayMetaField::getClassMetaSafe()->getName().c_str(), "SplineSegmentArrayMetaField");
  EXPECT_EQ(SplineSegmentArrayMetaField::_genericMetaField, array);

  // The element: its members in order, at their offsets; the array: 0, then
  // three segments.
  EXPECT_EQ(element->getTypeSize(), int(sizeof(SplineSegment)));
  auto* compound = static_cast<SplineSegmentMetaField*>(element);
  const char* names[] = {"_length", "_startControlPoint", "_endControlPoint", "_startProgress",
                         "_endProgress", "_startPos", "_endPos"};
  const size_t offsets[] = {offsetof(SplineSegment, _length), offsetof(SplineSegment, _startControlPoint),
                            offsetof(SplineSegment, _endControlPoint), offsetof(SplineSegment, _startProgress),
                            offsetof(SplineSegment, _endProgress), offsetof(SplineSegment, _startPos),
                            offsetof(SplineSegment, _endPos)};
  ASSERT_EQ(compound->getMemberCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(compound->getMember(i)->_fieldName.c_str(), names[i]);
    EXPECT_EQ(compound->getMember(i)->_offset, offsets[i]) << names[i];
  }
  auto* segments = static_cast<SplineSegmentArrayMetaField*>(array);
  EXPECT_EQ(segments->_num, 0);
  EXPECT_EQ(segments->getTypeSize(), 0);
  auto* three = static_cast<SplineSegmentArrayMetaField*>(
      SplineSegmentArrayMetaField::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdMetaData)));
  ASSERT_NE(three, nullptr);
  EXPECT_TRUE(three->setCount(3));
  EXPECT_EQ(three->getTypeSize(), 3 * int(sizeof(SplineSegment)));
  EXPECT_EQ(three->getMemberCount(), 7);  // every instance carries the members

  // More than 65535 bytes is refused and the count stays.
  Core::kwReportCapture capture;
  EXPECT_FALSE(three->setCount(int(65535 / sizeof(SplineSegment)) + 1));
  EXPECT_EQ(three->_num, 3);
  EXPECT_TRUE(three->setCount(int(65535 / sizeof(SplineSegment))));
  EXPECT_FALSE(three->setCount(-1));
  EXPECT_EQ(capture.reports().size(), 2u);
  three->release();
}

TEST_F(FrameworkMetaFieldsTest, EmptyStructuresAndMemberSettings) {
  ASSERT_NE(ModelArrayMetaField::getClassMetaSafe(), nullptr);
  auto* model = static_cast<ModelMetaField*>(ModelMetaField::_genericMetaField);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->getMemberCount(), 0);
  EXPECT_EQ(model->getTypeSize(), 1);

  ASSERT_NE(kwCollaborativeDiffusionMapParamsMetaField::getClassMetaSafe(), nullptr);
  auto* params = static_cast<kwCollaborativeDiffusionMapParamsMetaField*>(
      kwCollaborativeDiffusionMapParamsMetaField::_genericMetaField);
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->getMemberCount(), 7);
  auto* pool = static_cast<Core::kwObjectRefMetaField*>(params->getMember(6));
  EXPECT_FALSE(pool->_refCounted);
  EXPECT_EQ(pool->_metaObject, Core::kwMemoryPool::getClassMetaSafe());

  ASSERT_NE(EntityBenchmarkTimerHelperMetaField::getClassMetaSafe(), nullptr);
  auto* helper = static_cast<EntityBenchmarkTimerHelperMetaField*>(EntityBenchmarkTimerHelperMetaField::_genericMetaField);
  ASSERT_EQ(helper->getMemberCount(), 2);
  EXPECT_EQ(static_cast<Core::kwObjectRefMetaField*>(helper->getMember(1))->_metaObject,
            Core::kwTimer::getClassMetaSafe());

  ASSERT_NE(DebugGridMetaField::getClassMetaSafe(), nullptr);
  auto* grid = static_cast<DebugGridMetaField*>(DebugGridMetaField::_genericMetaField);
  ASSERT_EQ(grid->getMemberCount(), 7);
  for (int i = 4; i < 7; ++i) EXPECT_EQ(grid->getMember(i)->getAlignmentByte(), 16) << i;
  EXPECT_EQ(grid->getTypeSize(), int(sizeof(DebugGrid)));

  // The components' balancer data: two unsigned bytes, mask then schedule.
  ASSERT_NE(ComponentUpdateBalancerDataMetaField::getClassMetaSafe(), nullptr);
  auto* balancer = static_cast<ComponentUpdateBalancerDataMetaField*>(
      ComponentUpdateBalancerDataMetaField::_genericMetaField);
  ASSERT_EQ(balancer->getMemberCount(), 2);
  EXPECT_STREQ(balancer->getMember(0)->_fieldName.c_str(), "_frequencyMask");
  EXPECT_STREQ(balancer->getMember(1)->_fieldName.c_str(), "_schedule");
  EXPECT_EQ(balancer->getMember(1)->_offset, offsetof(ComponentUpdateBalancerData, _schedule));
  EXPECT_EQ(balancer->getTypeSize(), 2);
}

}  // namespace
