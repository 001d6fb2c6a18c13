/*
 * Checks the meta fields that kwKWXFile and kwXmlDocument register against tables written out by
 * hand. Each test builds an array of expected rows and hands it, with the class's meta object, to
 * expectRows, which walks both in step and compares a static field through its storage field.
 * Details a row has no column for, such as offsets, defaults, vector elements and static pointers,
 * are then checked by looking fields up by name.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "core/io/kwx/kwx_file.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/xml/xml_document.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/threads/mutex.h"
#include "tests/support/object_system_environment.h"

// The registered fields of the text object file and of the XML document:
// order, kinds and settings, and the static fields bound to the class
// statics.

using namespace Core;

namespace {

// Bits are combined per row, and an absent bit is an expectation too: where the settings are
// compared, 0 demands a reference that is neither counted nor constructed, and a field that is
// persistent.
enum Flags : unsigned {
  kCounted = 1u,
  kConstructed = 2u,  // construct and reconstruct
  kNotSaved = 4u,
};

struct FieldRow {
  const char* name;
  // Class of the storage field, so a static bool is listed as kwBoolMetaField and not as
  // kwStaticMetaField.
  kwMetaObject* kind;
  kwMetaObject* refersTo;  // object references only
  unsigned flags;
};

// The field's meta object, for a static field that of its storage field.
kwMetaField* storageOf(kwMetaField* field) {
  auto* staticField = dynamic_cast<kwStaticMetaField*>(field);
  // Can be null when a static field has no storage field; expectRows asserts on that before using
  // the result.
  return staticField != nullptr ? staticField->_storageMetaField : field;
}

// A failed ASSERT returns from this function only, so the calling test still goes on to its own
// checks by name.
void expectRows(kwMetaObject* meta, const FieldRow* rows, size_t count) {
  // Fields of kwObject come first in the numbering, so row i is field inherited + i. With 4 rows
  // the class must report inherited + 4 fields, which also keeps every index in the loop within
  // range.
  const int inherited = kwObject::getClassMetaSafe()->getMetaFieldCount();
  ASSERT_EQ(meta->getMetaFieldCount(), inherited + static_cast<int>(count));
  for (size_t i = 0; i < count; ++i) {
    const FieldRow& row = rows[i];
    kwMetaField* field = meta->getMetaField(inherited + static_cast<int>(i));
    // The checks below don't mention the field, so the trace adds its name to each failure
    // message.
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(field->_fieldName.c_str(), row.name);
    kwMetaField* storage = storageOf(field);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->getMeta(), row.kind);
    // Target class and counting are compared for object references alone; a row of another kind
    // leaves refersTo null.
    if (auto* ref = dynamic_cast<kwObjectRefMetaField*>(storage)) {
      EXPECT_EQ(ref->_metaObject, row.refersTo);
      EXPECT_EQ(ref->_refCounted, (row.flags & kCounted) != 0);
      EXPECT_EQ(ref->_construct, (row.flags & kConstructed) != 0);
      EXPECT_EQ(ref->_reconstruct, (row.flags & kConstructed) != 0);
    }
    // True for ordinary fields only. A static field differs from its storage field, so its
    // persistence isn't compared.
    if (storage == field) {
      EXPECT_EQ(field->isPersistent(), (row.flags & kNotSaved) == 0);
    }
  }
}

class RegisteredFields : public ::testing::Test {
 protected:
  // Runs before each test, so the registration is repeated when both tests run in one process.
  void SetUp() override { kwRegisterKWXClasses(); }
};

TEST_F(RegisteredFields, TheFileRegistersItsTableInOrder) {
  kwMetaObject* ref = kwObjectRefMetaField::getClassMetaSafe();
  kwMetaObject* text = kwStringMetaField::getClassMetaSafe();
  kwMetaObject* flag = kwBoolMetaField::getClassMetaSafe();
  kwMetaObject* list = kwObjectList::getClassMetaSafe();
  kwMetaObject* entries = kwKWXUnresolvedEntryList::getClassMetaSafe();
  kwMetaObject* resolvers = kwReferenceResolverSet::getClassMetaSafe();
  // Row order is part of the expectation: swapping two rows fails even though the set of fields
  // stays the same.
  const FieldRow rows[] = {
      {"_targetMemoryPool", ref, kwMemoryPool::getClassMetaSafe(), kCounted},
      {"_fileName", text, nullptr, 0},
      {"_kwxName", text, nullptr, 0},
      {"_namespace", text, nullptr, 0},
      {"_document", ref, kwXmlDocument::getClassMetaSafe(), kCounted | kConstructed},
      {"_objectList", ref, list, kCounted | kConstructed},
      {"_nameList", ref, kwStringRefList::getClassMetaSafe(), kCounted | kConstructed},
      {"_ownedObjectList", ref, list, kCounted | kConstructed},
      {"_nameIndexHash", ref, kwStringInsensitiveIntHashTable::getClassMetaSafe(), kCounted | kConstructed},
      {"_unresolvedReferences", ref, entries, kCounted | kConstructed},
      {"_unresolvedBinaries", ref, entries, kCounted | kConstructed},
      {"_binaryBlockIndex", kwIntMetaField::getClassMetaSafe(), nullptr, 0},
      {"_deferredBinaries", ref, kwMemoryList::getClassMetaSafe(), kCounted | kConstructed},
      {"_deferredBinaryHandles", ref, kwHandleMemoryList::getClassMetaSafe(), kCounted | kConstructed},
      {"_rootAllObjects", flag, nullptr, 0},
      {"_assertObjectLifetimes", flag, nullptr, kNotSaved},
      {"_referenceResolverSet", ref, resolvers, kCounted},
      {"_globalReferenceResolverSet", ref, resolvers, kCounted},
      {"_resolverContext", ref, kwReferenceResolverContext::getClassMetaSafe(), kCounted | kConstructed},
      {"_useLegacyLoadingMethod", flag, nullptr, 0},
      {"_ignoreUnknownTypes", flag, nullptr, 0},
      {"_dependencies", kwVectorMetaField::getClassMetaSafe(), nullptr, 0},
      {"_discardObjectNames", flag, nullptr, 0},
      {"_writeDefaultValues", flag, nullptr, 0},
      {"_useThumbnails", flag, nullptr, 0},
  };
  kwMetaObject* meta = kwKWXFile::getClassMetaSafe();
  expectRows(meta, rows, std::size(rows));

  EXPECT_EQ(meta->getMetaFieldByName("_nameIndexHash")->_offset, offsetof(kwKWXFile, _nameIndexHash));
  EXPECT_EQ(meta->getMetaFieldByName("_useThumbnails")->_offset, offsetof(kwKWXFile, _useThumbnails));
  const auto* writeDefaults = static_cast<const bool*>(meta->getMetaFieldByName("_writeDefaultValues")->getDefault());
  ASSERT_NE(writeDefaults, nullptr);
  EXPECT_TRUE(*writeDefaults);
  // The lookup by name yields the static field itself, not its storage field, which is why the
  // cast is expected to succeed.
  auto* legacy = dynamic_cast<kwStaticMetaField*>(meta->getMetaFieldByName("_useLegacyLoadingMethod"));
  ASSERT_NE(legacy, nullptr);
  EXPECT_EQ(legacy->_staticPointer, &kwKWXFile::_useLegacyLoadingMethod);
  EXPECT_EQ(legacy->getTypeSize(), 0);  // no bytes in the object
  // The row proves only that this is a vector field; its element class and counting are held by
  // the vector field and need their own checks.
  auto* dependencies = dynamic_cast<kwVectorMetaField*>(meta->getMetaFieldByName("_dependencies"));
  ASSERT_NE(dependencies, nullptr);
  EXPECT_EQ(dependencies->_elementType, kwObjectDirectory::getClassMetaSafe());
  EXPECT_TRUE(dependencies->_refCounted);
}

TEST_F(RegisteredFields, TheDocumentRegistersItsTreeTextAndTheSharedStatics) {
  kwMetaObject* raw = kwRawRefMetaField::getClassMetaSafe();
  kwMetaObject* ref = kwObjectRefMetaField::getClassMetaSafe();
  const FieldRow rows[] = {
      {"_document", raw, nullptr, 0},
      {"_buffer", raw, nullptr, 0},
      {"_documentPool", ref, kwMemoryPool::getClassMetaSafe(), kNotSaved},
      {"_lock", ref, kwMutex::getClassMetaSafe(), kCounted | kNotSaved},
  };
  kwMetaObject* meta = kwXmlDocument::getClassMetaSafe();
  expectRows(meta, rows, std::size(rows));
  // Both raw pointers have the same kind in the table, yet they are constructed in different ways.
  EXPECT_EQ(meta->getMetaFieldByName("_document")->getConstructKind(), kwConstructKindCustom);
  EXPECT_EQ(meta->getMetaFieldByName("_buffer")->getConstructKind(), kwConstructKindField);

  auto* pool = dynamic_cast<kwStaticMetaField*>(meta->getMetaFieldByName("_documentPool"));
  auto* lock = dynamic_cast<kwStaticMetaField*>(meta->getMetaFieldByName("_lock"));
  ASSERT_NE(pool, nullptr);
  ASSERT_NE(lock, nullptr);
  // Compares the address of the class static, not the pointer stored in it, so the result doesn't
  // depend on whether a pool exists yet.
  EXPECT_EQ(pool->_staticPointer, static_cast<void*>(&kwXmlDocument::_documentPool));
  EXPECT_EQ(lock->_staticPointer, static_cast<void*>(&kwXmlDocument::_lock));
  // The lock field reads the lock the registration made; the pool field the
  // pool of the newest tree.
  kwObject* held = *static_cast<kwObject**>(lock->_staticPointer);
  EXPECT_EQ(held, kwXmlDocument::getParseLock());
  kwXmlDocument* document = kwXmlDocument::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(document, nullptr);
  // Dereferenced only after the document is created, and before its release, because the document
  // is asked for its own pool.
  EXPECT_EQ(*static_cast<kwMemoryPool**>(pool->_staticPointer), document->getDocumentPool());
  kwObjectRelease(document);
}

}  // namespace
