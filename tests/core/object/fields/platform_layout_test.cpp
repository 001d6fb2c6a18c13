#include <gtest/gtest.h>

#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// One field of every fixed kind, in host memory order. The host layout
// differs (8-byte pointers and pointer-sized integers, 8-aligned long); the
// platform sizes come from the 32-bit tables only.
#define KW_FIELDS_LayoutSample(F)                                \
  F(_flag, kwBoolMetaField)                                      \
  F(_small, kwCharMetaField)                                     \
  F(_count, kwIntMetaField, kwDefault(-1))                       \
  F(_handle, kwIntPtrMetaField)                                  \
  F(_big, kwLongMetaField)                                       \
  F(_ratio, kwFloatMetaField, kwDefault(0.5f))                   \
  F(_three, kwIntArrayMetaField, kwNum{3}, kwDefault(7))         \
  F(_target, kwObjectRefMetaField, kwRefersTo<kwObject>())       \
  F(_raw, kwRawRefMetaField)
class LayoutSample : public kwObject {
  KW_CLASS(LayoutSample, kwObject, KW_FIELDS_LayoutSample)
  bool _flag;
  int8_t _small;
  int32_t _count;
  intptr_t _handle;
  int64_t _big;
  float _ratio;
  int32_t _three[3];
  kwObject* _target;
  void* _raw;
};
KW_REGISTER_CLASS(LayoutSample, KW_FIELDS_LayoutSample)

TEST(PlatformLayout, SizesComeFromTheThirtyTwoBitTables) {
  kwMetaObject* meta = LayoutSample::getClassMetaSafe();
  // Platform 4 (4-byte pointers, no base padding): header 8, bool 8, char 9,
  // int 12, pointer-sized int 16, long 20 (aligned to 4), float 28, int[3]
  // 32, two references 44 and 48: 52.
  EXPECT_EQ(meta->getPlatformSize(kwPlatformQuern), 52);
  // Platform 3 (8-byte pointers, base padding): header 12, first field at the
  // base alignment 16, char 17, int 20, pointer-sized int 24 (8 bytes, aligned
  // to 8), long 32 (aligned to 4), float 40, int[3] 44, references 56 and 64:
  // 72, a multiple of 8.
  EXPECT_EQ(meta->getPlatformSize(3), 72);
  EXPECT_EQ(meta->getPlatformAlignment(kwPlatformQuern), 4);
  EXPECT_EQ(meta->getPlatformAlignment(3), 8);
  // Host view: its own sizes and offsets.
  EXPECT_EQ(meta->getInstanceSize(), static_cast<int>(sizeof(LayoutSample)));
  EXPECT_EQ(LayoutSample::_handleMetaField->_size, sizeof(intptr_t));
  EXPECT_EQ(LayoutSample::_threeMetaField->_size, 12);
  EXPECT_EQ(LayoutSample::_targetMetaField->_offset, offsetof(LayoutSample, _target));
}

TEST(PlatformLayout, DefaultsConstructEveryArrayElement) {
  LayoutSample* sample = LayoutSample::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->_count, -1);
  EXPECT_EQ(sample->_ratio, 0.5f);
  EXPECT_EQ(sample->_three[0], 7);
  EXPECT_EQ(sample->_three[1], 7);
  EXPECT_EQ(sample->_three[2], 7);
  sample->release();
}

// Frozen from the first correct implementation: these pin the platform-4
// (and platform-3) layout of the sample class. A change here means files
// written for those platforms no longer match this class.
TEST(PlatformLayout, LayoutHashesAreFrozen) {
  kwMetaObject* meta = LayoutSample::getClassMetaSafe();
  const uint32_t platform4 = meta->getPlatformLayoutHash(0x811c9dc5u, kwPlatformQuern);
  const uint32_t platform3 = meta->getPlatformLayoutHash(0x811c9dc5u, 3);
  EXPECT_EQ(platform4, 0x51313eb4u);
  EXPECT_EQ(platform3, 0xecb3e948u);
}

}  // namespace
