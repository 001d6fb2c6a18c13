#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/kwz/kwz_loader.h"
#include "core/io/kwz/kwz_saver.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "tests/support/object_system_environment.h"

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
