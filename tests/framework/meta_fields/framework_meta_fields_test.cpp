/*
 * Checks that the framework's meta fields describe their C++ structures correctly: member names,
 * order, offsets, alignment and total size. The fixture starts a fresh Core for each test and
 * shuts it down afterwards. A test first asks a kind for its class meta or its generic field, then
 * walks the members of that shared prototype and compares them with offsetof and sizeof. Many
 * members are reached by index and cast to the expected kind, so reordering a description means
 * changing the indices here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/io/core_storage_services.h"
#include <iterator>

#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/bit_field_kind.h"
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
    // The budgets are computed before the Core starts because doing so replaces the Core's startup
    // pool sizes, which are of use only if they are in place by then.
    MemorySystem::computeBudgetsFor(0, nullptr);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
  }
  void TearDown() override { Core::kwCoreShutdown(); }

  // Finds a field by pointer identity, not by name, so a second instance of the same kind does not
  // match. Gives -1 when the field is not registered.
  static int registeredIndex(const Core::kwMetaField* field) {
    auto& fields = Core::kwMetaField::getRegisteredMetaFields();
    for (int i = 0; i < fields.getCount(); ++i) {
      if (fields[i] == field) return i;
    }
    return -1;
  }
};

TEST_F(FrameworkMetaFieldsTest, ArrayKindsRegisterAfterTheirElementKind) {
  // Asked for before the prototypes are read, since this runs the registration that creates them,
  // the element's included.
  ASSERT_NE(SplineSegmentArrayMetaField::getClassMetaSafe(), nullptr);
  Core::kwMetaField* element = SplineSegmentMetaField::_genericMetaField;
  Core::kwMetaField* array = SplineSegmentArrayMetaField::_genericMetaField;
  ASSERT_NE(element, nullptr);
  ASSERT_NE(array, nullptr);
  // The array kind carries the element's members as well, so the two must be shown to have
  // separate prototypes; otherwise the order check below would compare an index with itself.
  ASSERT_NE(element, array);
  const int elementIndex = registeredIndex(element);
  const int arrayIndex = registeredIndex(array);
  // Checking the element alone against -1 is enough: an array index greater than a valid one is
  // valid too.
  ASSERT_GE(elementIndex, 0);
  EXPECT_GT(arrayIndex, elementIndex);
  // A kind's type index is its position in the registered list, so the order of registration
  // decides it.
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
  // An assertion rather than an expectation, because the loop below would otherwise ask for
  // members that do not exist.
  ASSERT_EQ(compound->getMemberCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(compound->getMember(i)->_fieldName.c_str(), names[i]);
    EXPECT_EQ(compound->getMember(i)->_offset, offsets[i]) << names[i];
  }
  auto* segments = static_cast<SplineSegmentArrayMetaField*>(array);
  EXPECT_EQ(segments->_num, 0);
  EXPECT_EQ(segments->getTypeSize(), 0);
  // A separate instance is made so that the shared prototype keeps its count of 0. The test owns
  // it and releases it at the end.
  auto* three = static_cast<SplineSegmentArrayMetaField*>(
      SplineSegmentArrayMetaField::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdMetaData)));
  ASSERT_NE(three, nullptr);
  EXPECT_TRUE(three->setCount(3));
  EXPECT_EQ(three->getTypeSize(), 3 * int(sizeof(SplineSegment)));
  EXPECT_EQ(three->getMemberCount(), 7);  // every instance carries the members

  // More than 65535 bytes is refused and the count stays.
  Core::kwReportCapture capture;
  // The integer division gives the largest count that fits, and one more is the first to be
  // refused. With a segment of 100 bytes, 655 would fit at 65500 bytes and 656 would need 65600.
  EXPECT_FALSE(three->setCount(int(65535 / sizeof(SplineSegment)) + 1));
  EXPECT_EQ(three->_num, 3);
  EXPECT_TRUE(three->setCount(int(65535 / sizeof(SplineSegment))));
  EXPECT_FALSE(three->setCount(-1));
  // One report for each refused count, the oversized one and -1; the accepted maximum adds none.
  EXPECT_EQ(capture.reports().size(), 2u);
  three->release();
}

TEST_F(FrameworkMetaFieldsTest, EmptyStructuresAndMemberSettings) {
  ASSERT_NE(ModelArrayMetaField::getClassMetaSafe(), nullptr);
  auto* model = static_cast<ModelMetaField*>(ModelMetaField::_genericMetaField);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->getMemberCount(), 0);
  // An empty C++ structure still has size 1, so a description without members must not report 0.
  EXPECT_EQ(model->getTypeSize(), 1);

  ASSERT_NE(kwCollaborativeDiffusionMapParamsMetaField::getClassMetaSafe(), nullptr);
  auto* params = static_cast<kwCollaborativeDiffusionMapParamsMetaField*>(
      kwCollaborativeDiffusionMapParamsMetaField::_genericMetaField);
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->getMemberCount(), 7);
  auto* pool = static_cast<Core::kwObjectRefMetaField*>(params->getMember(6));
  // The pool is pointed to without being counted, so this field must not add or release a
  // reference when the structure is copied or destroyed.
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
  // Members aligned to 16 can leave gaps before them and at the end, so the size has to match the
  // compiler's sizeof, not the sum of the members.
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

namespace {

// Both effect instance kinds describe the common head of an effect
// instance: its members in order at their places in the record, the
// compound members' own members moved there, the life span's default and
// the flag bit over the flags byte.
TEST_F(FrameworkMetaFieldsTest, EffectInstanceKindsDescribeTheCommonInstanceHead) {
  using Head = Vfx::kwVfxPrimitiveInstance;
  // Both casts go to the base type because a braced list needs a single element type; the same
  // checks then run on each effect kind.
  for (Core::kwMetaField* prototype : {static_cast<Core::kwMetaField*>(VfxSoundInstanceMetaField::getGenericMetaFieldSafe()),
                                       static_cast<Core::kwMetaField*>(VfxCameraShakeInstanceMetaField::getGenericMetaFieldSafe())}) {
    ASSERT_NE(prototype, nullptr);
    SCOPED_TRACE(prototype->getMeta()->getName().c_str());
    EXPECT_EQ(prototype->getTypeSize(), static_cast<int>(sizeof(Head)));
    Core::kwMetaFieldList* members = static_cast<Core::kwCompoundMetaField*>(prototype)->_fieldList;
    ASSERT_NE(members, nullptr);
    struct Member {
      const char* name;
      size_t offset;
    };
    // The last entry is a bit field, so it has the offset of the flags byte it reads rather than a
    // place of its own.
    const Member expected[] = {
        {"_life", offsetof(Head, _life)},
        {"_lifeSpan", offsetof(Head, _lifeSpan)},
        {"_rng", offsetof(Head, _rng)},
        {"_primitiveFlags", offsetof(Head, _primitiveFlags)},
        {"_animatedFrame", offsetof(Head, _animatedFrame)},
        {"_animatedFrameMask", offsetof(Head, _animatedFrameMask)},
        {"_advancePgh", offsetof(Head, _primitiveFlags)},
    };
    // Has to stop the test on a mismatch, since the loop indexes expected with the members' count.
    ASSERT_EQ(members->getCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < members->getCount(); ++i) {
      Core::kwMetaField* member = members->getAt(i);
      EXPECT_STREQ(member->_fieldName.c_str(), expected[i].name);
      EXPECT_EQ(member->_offset, expected[i].offset) << expected[i].name;
    }
    EXPECT_EQ(*static_cast<const float*>(members->getAt(1)->getDefault()), 1.0f);
    // The random state's members lie inside the head.
    auto* rng = static_cast<Core::kwCompoundMetaField*>(members->getAt(2));
    ASSERT_EQ(rng->_fieldList->getCount(), 2);
    // Nested offsets count from the start of the head, not of the random state. If the state lay
    // at 8 and a member at 4 inside it, the member would have to report 12.
    EXPECT_EQ(rng->_fieldList->getAt(0)->_offset, offsetof(Head, _rng) + offsetof(Utils::kwRandomState, _seed));
    EXPECT_EQ(rng->_fieldList->getAt(1)->_offset, offsetof(Head, _rng) + offsetof(Utils::kwRandomState, _cachedFloat));
    // The mask's frame state: the frame, the flags and four bit fields over them.
    auto* mask = static_cast<Core::kwCompoundMetaField*>(members->getAt(5));
    ASSERT_EQ(mask->_fieldList->getCount(), 6);
    const size_t flags = offsetof(Head, _animatedFrameMask) + offsetof(Vfx::kwVfxAnimatedFrameInstance, _flags);
    EXPECT_EQ(mask->_fieldList->getAt(0)->_offset, offsetof(Head, _animatedFrameMask));
    for (int i = 1; i < 6; ++i) EXPECT_EQ(mask->_fieldList->getAt(i)->_offset, flags) << i;
    // A dynamic cast, so a member of another kind gives null and fails the next line instead of
    // being read as a bit field.
    auto* rotation = dynamic_cast<Core::kwBitFieldMetaField*>(mask->_fieldList->getAt(5));
    ASSERT_NE(rotation, nullptr);
    EXPECT_STREQ(rotation->_fieldName.c_str(), "_rotation");
    // A shift of 3 and a width of 2 select bits 3 and 4, the mask 0x18. A flags value of 0x10
    // therefore holds rotation 2.
    EXPECT_EQ(rotation->_shift, 3u);
    EXPECT_EQ(rotation->_bits, 2u);
    auto* advance = dynamic_cast<Core::kwBitFieldMetaField*>(members->getAt(6));
    ASSERT_NE(advance, nullptr);
    // The storage is the very member object at index 3, not a copy of it, so both describe the
    // same byte.
    EXPECT_EQ(advance->_storageMetaField, members->getAt(3));
    EXPECT_EQ(advance->_shift, 0u);
    EXPECT_EQ(advance->_bits, 1u);
  }
}

}  // namespace
