/*
 * Checks what the saver's file buffer and the loader register as fields, which lists a new loader
 * starts with, how the buffer grows, and how a custom field kind rewrites its value during a
 * write. The two registration tests walk a meta object's fields and compare them with literal
 * tables, so adding, removing or reordering a registered field needs the same change here. The
 * custom kind test takes the whole path: an object goes through a saver into bytes, the bytes are
 * decoded into a loader, and the loaded field is compared. That kind tells the test about its call
 * through a static flag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstring>

#include "core/io/kwz/kwz_decoder.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/kwz/kwz_saver.h"
#include "core/io/storage_lists.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/fields/static_kind.h"
#include "core/object/registration/class_registration.h"
#include "tests/core/io/kwz/kwz_test_classes.h"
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
    // Only fields declared by this class count; a field whose parent is another meta object is
    // left out of the comparison.
    if (field->getParentMetaObject() != meta) continue;
    fields.emplace_back(field->_fieldName.c_str(), field->getTypeName());
  }
  // Vector equality covers the length, the order and both strings of each pair, so two swapped
  // fields fail just as a missing one does.
  EXPECT_EQ(fields, expected);
}

// One row per registered field of the loader, in order: the kind, the class
// it refers to (a vector's element class or element kind), and its settings.
struct LoaderFieldRow {
  const char* name;
  const char* kind;
  const char* refersTo;  // "" for none
  // Compared in the object reference rows only; the rows of other kinds say false and the value is
  // not looked at.
  bool construct;        // construct and reconstruct
  bool counted;          // references only
  // Compared in every row. It is false for three fields: _assertObjectLifetimes, _debugObjects and
  // _ignoreMetaObjectVersionMismatch.
  bool persistent;
};

TEST(KwzSaverFile, LoaderRegistersEveryFieldOfItsTableInOrder) {
  const LoaderFieldRow rows[] = {
      {"_fileName", "kwStringMetaField", "", false, false, true},
      {"_rootAllObjects", "kwBoolMetaField", "", false, false, true},
      {"_fixupSections", "kwRawRefMetaField", "", false, false, true},
      {"_header", "kwRawRefMetaField", "", false, false, true},
      {"_vtableList", "kwObjectRefMetaField", "kwRawRefList", true, true, true},
      {"_stringList", "kwObjectRefMetaField", "kwStringRefList", true, true, true},
      {"_externalList", "kwVectorMetaField", "kwHandleMetaField", false, false, true},
      {"_memoryHandleList", "kwObjectRefMetaField", "kwHandleMemoryList", true, true, true},
      {"_namedExternalList", "kwObjectRefMetaField", "kwObjectList", true, true, true},
      {"_loadedData", "kwObjectRefMetaField", "kwMemoryList", true, true, true},
      {"_loadedPointers", "kwObjectRefMetaField", "kwRawRefList", true, true, true},
      {"_loadedPools", "kwObjectRefMetaField", "kwNonRefCountedObjectList", true, true, true},
      {"_root", "kwObjectRefMetaField", "kwObjectList", false, true, true},
      {"_names", "kwObjectRefMetaField", "kwNameList", false, true, true},
      {"_namespaces", "kwObjectRefMetaField", "kwNameList", false, true, true},
      {"_state", "kwEnumMetaField", "", false, false, true},
      {"_file", "kwObjectRefMetaField", "kwFileDescriptor", false, true, true},
      {"_fileWorkItem", "kwObjectRefMetaField", "kwFileWorkItem", false, true, true},
      {"_workItemSections", "kwObjectRefMetaField", "kwFileWorkItemList", true, true, true},
      {"_output", "kwObjectRefMetaField", "kwObjectDirectory", false, true, true},
      {"_loadingPool", "kwObjectRefMetaField", "kwMemoryPool", false, false, true},
      {"_typeNames", "kwRawRefMetaField", "", false, false, true},
      {"_memPoolSuffix", "kwStringMetaField", "", false, false, true},
      {"_assertObjectLifetimes", "kwBoolMetaField", "", false, false, false},
      {"_debugObjects", "kwObjectRefMetaField", "kwObjectList", false, true, false},
      {"_referenceResolverSet", "kwObjectRefMetaField", "kwReferenceResolverSet", false, true, true},
      {"_globalReferenceResolverSet", "kwObjectRefMetaField", "kwReferenceResolverSet", false, true, true},
      {"_resolverContext", "kwObjectRefMetaField", "kwReferenceResolverContext", true, true, true},
      {"_dependencies", "kwVectorMetaField", "kwObjectDirectory", false, false, true},
      {"_objectDirectory", "kwObjectRefMetaField", "kwObjectDirectory", false, true, true},
      {"_dependenciesLoaded", "kwBoolMetaField", "", false, false, true},
      {"_discardObjectNames", "kwBoolMetaField", "", false, false, true},
      {"_ignoreMetaObjectVersionMismatch", "kwStaticMetaField", "kwBoolMetaField", false, false, false},
  };
  kwMetaObject* meta = kwKWZLoader::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  std::vector<kwMetaField*> own;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    if (meta->getMetaField(i)->getParentMetaObject() == meta) own.push_back(meta->getMetaField(i));
  }
  // Must stop the test on a mismatch: the loop below indexes rows by the position in own, and a
  // longer own would read past the table.
  ASSERT_EQ(own.size(), std::size(rows));
  for (size_t i = 0; i < own.size(); ++i) {
    const LoaderFieldRow& row = rows[i];
    kwMetaField* field = own[i];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(field->_fieldName.c_str(), row.name);
    EXPECT_STREQ(field->getMeta()->getName().c_str(), row.kind);
    EXPECT_EQ(field->isPersistent(), row.persistent);
    EXPECT_EQ(field->getStatic(), std::string(row.kind) == "kwStaticMetaField");
    // Stays empty for kinds that refer to nothing, which matches the "" in their rows. A reference
    // without a class also leaves it empty and then fails against the class name in its row.
    std::string refersTo;
    if (field->isOfType(kwObjectRefMetaField::_classMeta)) {
      auto* ref = static_cast<kwObjectRefMetaField*>(field);
      if (ref->_metaObject != nullptr) refersTo = ref->_metaObject->getName().c_str();
      EXPECT_EQ(ref->_construct, row.construct);
      EXPECT_EQ(ref->_reconstruct, row.construct);
      EXPECT_EQ(ref->_refCounted, row.counted);
    } else if (field->isOfType(kwVectorMetaField::_classMeta)) {
      auto* vector = static_cast<kwVectorMetaField*>(field);
      // A vector names either an element class or a field that describes its elements.
      // _dependencies yields its class, kwObjectDirectory; _externalList yields the kind of its
      // element field, kwHandleMetaField.
      if (vector->_elementType != nullptr) {
        refersTo = vector->_elementType->getName().c_str();
      } else if (vector->_memType != nullptr) {
        refersTo = vector->_memType->getMeta()->getName().c_str();
      }
    } else if (field->isOfType(kwStaticMetaField::_classMeta)) {
      auto* stored = static_cast<kwStaticMetaField*>(field);
      ASSERT_NE(stored->_storageMetaField, nullptr);
      refersTo = stored->_storageMetaField->getMeta()->getName().c_str();
      // Comparing addresses proves that the field reaches the class's one static variable and not
      // some other bool.
      EXPECT_EQ(stored->_staticPointer, static_cast<void*>(&kwKWZLoader::_ignoreMetaObjectVersionMismatch));
    }
    EXPECT_EQ(refersTo, row.refersTo);
  }
}

TEST(KwzSaverFile, ANewLoaderMakesItsListsAndReleasesThem) {
  auto* loader = kwKWZLoader::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->getState(), kwKWZLoader::kStateIdle);
  // These nine are the fields whose rows in the table above set construct, so creating the loader
  // has to fill them. A field that gains or loses that setting belongs in both places.
  const kwObject* made[] = {loader->_vtableList,  loader->_stringList,     loader->_memoryHandleList,
                            loader->_namedExternalList, loader->_loadedData, loader->_loadedPointers,
                            loader->_loadedPools, loader->_workItemSections, loader->_resolverContext};
  for (const kwObject* list : made) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getRefCount(), 1);  // the loader's only
  }
  // Fields registered without construct start as null, so readers of a loader that has decoded
  // nothing must check them first, as KwzDecoded::objectCount() does for _debugObjects.
  EXPECT_EQ(loader->_root, nullptr);
  EXPECT_EQ(loader->_debugObjects, nullptr);
  EXPECT_EQ(loader->_fixupSections, nullptr);
  loader->release();
}

TEST(KwzSaverFile, GrowsInStepsWithZeroFill) {
  auto* file = static_cast<kwKWZSaverFile*>(kwKWZSaverFile::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  ASSERT_EQ(file->grow(10), 0);
  // The capacity is rounded up to whole steps: a request for 10 bytes gets one full step.
  EXPECT_EQ(file->_capacity, kwKWZSaverGrowStep);
  // A mark in the first step, to show that the next growth keeps the bytes already there.
  file->data()[5] = 7;
  // One byte more than the first step holds, so a second whole step is added.
  ASSERT_EQ(file->grow(kwKWZSaverGrowStep + 1), 0);
  EXPECT_EQ(file->_capacity, 2 * kwKWZSaverGrowStep);
  EXPECT_EQ(file->data()[5], 7);
  // The last byte of the new capacity lies far beyond the requested size, so the zero fill has to
  // reach the end of the buffer.
  EXPECT_EQ(file->data()[2 * kwKWZSaverGrowStep - 1], 0);
  // Offsets run from 0 to the mask, so mask + 1 bytes can be addressed and mask + 2 is the
  // smallest size with a byte out of reach. The cast makes the sum a size_t whatever type the mask
  // has.
  EXPECT_EQ(file->grow(size_t{kwKWZOffsetMask} + 2), 1);  // past the 27-bit offsets
  // A refused growth leaves the capacity as it was.
  EXPECT_EQ(file->_capacity, 2 * kwKWZSaverGrowStep);
  file->release();  // the buffer goes with it (destruct)
}

}  // namespace

// A custom saver kind: a 4-byte value that the file stores negated.
namespace {
class KwzNegatedKind : public Core::kwCustomKWZSaverMetaField {
  KW_FIELD_KIND(KwzNegatedKind, Core::kwCustomKWZSaverMetaField, KW_NO_FIELDS)
  KwzNegatedKind() = default;
  // All four sizes are 4, matching the int32_t member that the holder declares for this kind; the
  // platform argument makes no difference.
  int getTypeSize() const override { return 4; }
  int getPlatformTypeSize(int) const override { return 4; }
  int getElementSize() const override { return 4; }
  int getPlatformElementSize(int) const override { return 4; }
  // Changes the four bytes at copy in place, and those are the bytes that reach the file. A
  // nonzero result makes the whole write fail.
  int saveKWZValue(Core::kwObject* object, void* copy, Core::kwKWZSaver* writer, Core::kwKWZSaverFile* section,
                   int position, Core::kwMetaField*, int, int platform) override {
    // A platform-4 image starts with a table word and a header word, so no field can lie below
    // position 8. Each call overwrites the flag, which therefore speaks for the latest call.
    seen = object != nullptr && writer != nullptr && section != nullptr && position >= 8 && platform == 4;
    int32_t value = 0;
    // Copying through memcpy asks nothing of the alignment or type behind the void pointer.
    std::memcpy(&value, copy, 4);
    value = -value;
    std::memcpy(copy, &value, 4);
    // The value is already negated here: 21 became -21 and returns 0, while 13 became -13 and
    // returns 1.
    return value == -13 ? 1 : 0;  // 13 cannot be written
  }
  // Static because the test has no pointer to the kind instance that the registration makes for
  // the field.
  static inline bool seen = false;
};
class KwzCustomHolder;
// Used both in the class body and in the registration below, so the two cannot disagree about the
// fields.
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
  KwzDecoded result;
  ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
  auto* loaded = static_cast<KwzCustomHolder*>(result.roots()->getAt(0));
  EXPECT_EQ(loaded->_value, -21);  // the platform bytes as the kind left them
  // The one value the kind refuses.
  holder->_value = 13;
  {
    kwReportCapture capture;
    kwKWZSaver saver;
    ASSERT_EQ(saver.addRoot(holder, nullptr, nullptr), 0);
    EXPECT_EQ(saver.write(&file), 1);  // the kind's failure fails the write
    // The vector still held the bytes of the first write, so a failed write must clear it and not
    // leave an old, valid file behind.
    EXPECT_TRUE(file.empty());
  }
  holder->release();
}

}  // namespace
