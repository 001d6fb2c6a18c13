/*
 * Checks the fields registered for the handle manager, the memory handle context and the handle
 * redirect, then the live objects behind them. The first test reads only metas, the second reads
 * the singletons that set-up has filled, and the third follows a static field from its meta to the
 * variable it describes. That last test also runs set-up and tear-down on a second field bound to
 * the same variable, so it has to put the variable's value back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/handles/memory_handle_context.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/semaphore.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

TEST(HandleFields, LocksAndNamesAreRegisteredWithTheirKinds) {
  // A null refersTo marks a row whose field is not an object reference. Those rows skip the cast
  // to kwObjectRefMetaField, which would be wrong for a name or handle field.
  struct Case {
    kwMetaObject* meta;
    const char* field;
    kwMetaObject* kind;
    kwMetaObject* refersTo;  // object references only
  };
  const Case cases[] = {
      {kwObjectHandleManager::getClassMetaSafe(), "_lock", kwObjectRefMetaField::getClassMetaSafe(),
       kwMutex::getClassMetaSafe()},
      {kwObjectHandleManager::getClassMetaSafe(), "_handleLock", kwObjectRefMetaField::getClassMetaSafe(),
       kwSemaphore::getClassMetaSafe()},
      {kwMemoryHandleContext::getClassMetaSafe(), "_addressChangeLock", kwObjectRefMetaField::getClassMetaSafe(),
       kwSemaphore::getClassMetaSafe()},
      {kwObjectHandleManager::getClassMetaSafe(), "_runtimeHandleName", kwNameMetaField::getClassMetaSafe(), nullptr},
      {kwHandleRedirect::getClassMetaSafe(), "_target", kwHandleMetaField::getClassMetaSafe(), nullptr},
  };
  for (const Case& c : cases) {
    kwMetaField* field = c.meta->getMetaFieldByName(c.field);
    ASSERT_NE(field, nullptr) << c.field;
    EXPECT_EQ(field->getMeta(), c.kind) << c.field;
    if (c.refersTo != nullptr) {
      auto* ref = static_cast<kwObjectRefMetaField*>(field);
      EXPECT_EQ(ref->_metaObject, c.refersTo) << c.field;
      EXPECT_TRUE(ref->_refCounted) << c.field;
    }
  }
  // The class keeps a direct pointer to this field, which has to agree with the member's real byte
  // offset.
  kwMetaField* target = kwHandleRedirect::_targetMetaField;
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->_offset, offsetof(kwHandleRedirect, _target));
}

TEST(HandleFields, TheSetUpFillsTheRegisteredLocksActive) {
  kwObjectHandleManager* manager = kwObjectHandleManager::getInstance();
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->_lock, nullptr);
  ASSERT_NE(manager->_handleLock, nullptr);
  EXPECT_TRUE(manager->_lock->isActive());
  EXPECT_TRUE(manager->_handleLock->isActive());
  EXPECT_STREQ(manager->getRuntimeHandleName().getText(), "runtime");

  kwMemoryHandleContext* context = kwMemoryHandleContext::getInstance();
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context->_addressChangeLock, nullptr);
  EXPECT_TRUE(context->_addressChangeLock->isActive());
}

TEST(HandleFields, FixedSizeIsAClassWideFieldThatRegistrationLeavesAlone) {
  kwMetaObject* meta = kwObjectHandleManager::getClassMetaSafe();
  // The static field is registered last: with five fields it would sit at index 4. A field
  // appended after it breaks this check.
  ASSERT_EQ(meta->getMetaField(meta->getMetaFieldCount() - 1), kwObjectHandleManager::_fixedSizeMetaField);
  auto* field = static_cast<kwStaticMetaField*>(kwObjectHandleManager::_fixedSizeMetaField);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->getStatic());
  EXPECT_FALSE(field->isPersistent());
  // The value lives in the class variable, so the field reports no bytes of its own.
  EXPECT_EQ(field->getTypeSize(), 0);
  EXPECT_EQ(field->_staticPointer, &kwObjectHandleManager::_fixedSize);
  EXPECT_EQ(field->_owner, meta);
  ASSERT_NE(field->_storageMetaField, nullptr);
  EXPECT_EQ(field->_storageMetaField->getMeta(), kwBoolMetaField::getClassMetaSafe());
  EXPECT_EQ(field->_storageMetaField->getConstructKind(), static_cast<uint32_t>(kwConstructKindNone));

  // A storage set up by the same step keeps the value start-up gave (a
  // constructed bool field would write false).
  kwStaticMetaField* fresh = kwStaticMetaField::instantiateFromPool(nullptr);
  ASSERT_NE(fresh, nullptr);
  kwObjectHandleManagerFixedSizeStorage(fresh);
  // The variable is shared by the whole process, so its value is kept and restored at the end.
  // Only EXPECT checks stand in between, so a failed one still reaches the restore.
  const bool saved = kwObjectHandleManager::_fixedSize;
  kwObjectHandleManager::_fixedSize = true;
  fresh->setupStaticStorage();
  EXPECT_TRUE(kwObjectHandleManager::_fixedSize);
  // Tear-down must leave the variable alone too, so true is expected again.
  fresh->teardownStaticStorage();
  EXPECT_TRUE(kwObjectHandleManager::_fixedSize);
  fresh->release();
  kwObjectHandleManager::_fixedSize = saved;
}

}  // namespace
