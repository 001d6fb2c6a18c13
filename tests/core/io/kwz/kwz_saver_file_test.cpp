#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstring>

#include "core/io/kwz/kwz_decoder.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/kwz/kwz_saver.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

using namespace Core;

namespace {

TEST(KwzSaverFile, IsRegisteredWithItsFieldsInOrder) {
  kwMetaObject* meta = kwKWZSaverFile::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"_buffer", "kwMemoryRefMetaField"},  {"_capacity", "kwSizeTypeMetaField"},
      {"_size", "kwSizeTypeMetaField"},     {"_maxAlignment", "kwUnsignedIntMetaField"},
      {"_index", "kwIntMetaField"},         {"_filePool", "kwObjectRefMetaField"},
      {"_filePoolName", "kwStringMetaField"}};
  std::vector<std::pair<std::string, std::string>> fields;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    if (field->getParentMetaObject() != meta) continue;
    fields.emplace_back(field->_fieldName.c_str(), field->getTypeName());
  }
  EXPECT_EQ(fields, expected);
}

std::vector<std::string> ownFieldNames(kwMetaObject* meta) {
  std::vector<std::string> names;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    if (field->getParentMetaObject() == meta) names.emplace_back(field->_fieldName.c_str());
  }
  return names;
}

TEST(KwzSaverFile, LoaderRegistersItsOwnStateInOrder) {
  kwMetaObject* meta = kwKWZLoader::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  const std::vector<std::string> expected = {"_fileName",      "_rootAllObjects",        "_header",
                                             "_state",         "_file",                  "_fileWorkItem",
                                             "_output",        "_loadingPool",           "_memPoolSuffix",
                                             "_assertObjectLifetimes", "_dependenciesLoaded", "_discardObjectNames"};
  EXPECT_EQ(ownFieldNames(meta), expected);
  auto* loader = static_cast<kwKWZLoader*>(meta->createInstance(ObjectSystemEnvironment::pool));
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->getState(), kwKWZLoader::kStateIdle);
  kwMetaField* assertField = nullptr;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    if (std::string(meta->getMetaField(i)->_fieldName.c_str()) == "_assertObjectLifetimes") assertField = meta->getMetaField(i);
  }
  ASSERT_NE(assertField, nullptr);
  EXPECT_FALSE(assertField->isPersistent());
  loader->release();
}

TEST(KwzSaverFile, GrowsInStepsWithZeroFill) {
  auto* file = static_cast<kwKWZSaverFile*>(kwKWZSaverFile::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  ASSERT_EQ(file->grow(10), 0);
  EXPECT_EQ(file->_capacity, kwKWZSaverGrowStep);
  file->data()[5] = 7;
  ASSERT_EQ(file->grow(kwKWZSaverGrowStep + 1), 0);
  EXPECT_EQ(file->_capacity, 2 * kwKWZSaverGrowStep);
  EXPECT_EQ(file->data()[5], 7);
  EXPECT_EQ(file->data()[2 * kwKWZSaverGrowStep - 1], 0);
  EXPECT_EQ(file->grow(size_t{kwKWZOffsetMask} + 2), 1);  // past the 27-bit offsets
  EXPECT_EQ(file->_capacity, 2 * kwKWZSaverGrowStep);
  file->release();  // the buffer goes with it (destruct)
}

}  // namespace

// A custom saver kind: a 4-byte value that the file stores negated.
namespace {
class KwzNegatedKind : public Core::kwCustomKWZSaverMetaField {
  KW_FIELD_KIND(KwzNegatedKind, Core::kwCustomKWZSaverMetaField, KW_NO_FIELDS)
  KwzNegatedKind() = default;
  int getTypeSize() const override { return 4; }
  int getPlatformTypeSize(int) const override { return 4; }
  int getElementSize() const override { return 4; }
  int getPlatformElementSize(int) const override { return 4; }
  int saveKWZValue(Core::kwObject* object, void* copy, Core::kwKWZSaver* writer, Core::kwKWZSaverFile* section,
                   int position, Core::kwMetaField*, int, int platform) override {
    seen = object != nullptr && writer != nullptr && section != nullptr && position >= 8 && platform == 4;
    int32_t value = 0;
    std::memcpy(&value, copy, 4);
    value = -value;
    std::memcpy(copy, &value, 4);
    return value == -13 ? 1 : 0;  // 13 cannot be written
  }
  static inline bool seen = false;
};
class KwzCustomHolder;
#define KW_FIELDS_KwzCustomHolder(F) F(_value, KwzNegatedKind)
class KwzCustomHolder : public Core::kwObject {
  KW_CLASS(KwzCustomHolder, Core::kwObject, KW_FIELDS_KwzCustomHolder)
  int32_t _value;
};
}  // namespace
KW_REGISTER_CLASS(KwzNegatedKind, KW_NO_FIELDS)
KW_REGISTER_CLASS(KwzCustomHolder, KW_FIELDS_KwzCustomHolder)

namespace {

TEST(KwzSaverFile, CustomKindsConvertTheirOwnValues) {
  auto* holder = static_cast<KwzCustomHolder*>(KwzCustomHolder::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  holder->_value = 21;
  std::vector<uint8_t> file;
  {
    kwKWZSaver saver;
    ASSERT_EQ(saver.addRoot(holder, nullptr, nullptr), 0);
    ASSERT_EQ(saver.write(&file), 0);
  }
  EXPECT_TRUE(KwzNegatedKind::seen);
  kwKWZLoadResult result;
  ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, &result), 0);
  auto* loaded = static_cast<KwzCustomHolder*>(result.roots->getAt(0));
  EXPECT_EQ(loaded->_value, -21);  // the platform bytes as the kind left them
  holder->_value = 13;
  {
    kwReportCapture capture;
    kwKWZSaver saver;
    ASSERT_EQ(saver.addRoot(holder, nullptr, nullptr), 0);
    EXPECT_EQ(saver.write(&file), 1);  // the kind's failure fails the write
    EXPECT_TRUE(file.empty());
  }
  holder->release();
}

}  // namespace
