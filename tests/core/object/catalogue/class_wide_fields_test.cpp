#include <gtest/gtest.h>

#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/threads/thread.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

TEST(ClassWideFields, ThreadStaticsAreBoundToTheirVariablesInRegistrationOrder) {
  kwMetaObject* meta = kwThread::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  const int slots = meta->getFieldIndex(meta->getMetaFieldByName("_threadLocalObjects"));
  ASSERT_GE(slots, 0);
  struct Case {
    const char* name;
    void* variable;
    kwMetaObject* storageKind;
  };
  const Case cases[] = {
      {"_masterThread", &kwThread::_masterThread, kwObjectRefMetaField::getClassMetaSafe()},
      {"_threadCount", &kwThread::_threadCount, kwIntMetaField::getClassMetaSafe()},
  };
  for (int i = 0; i < 2; ++i) {
    const Case& c = cases[i];
    kwMetaField* found = meta->getMetaField(slots + 1 + i);
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_STREQ(found->_fieldName.c_str(), c.name);
    ASSERT_TRUE(found->getStatic()) << c.name;
    auto* field = static_cast<kwStaticMetaField*>(found);
    EXPECT_EQ(field->_staticPointer, c.variable) << c.name;
    EXPECT_EQ(field->_owner, meta) << c.name;
    ASSERT_NE(field->_storageMetaField, nullptr) << c.name;
    EXPECT_EQ(field->_storageMetaField->getMeta(), c.storageKind) << c.name;
    EXPECT_EQ(field->_storageMetaField->getConstructKind(), static_cast<uint32_t>(kwConstructKindNone)) << c.name;
  }
  EXPECT_STREQ(meta->getMetaField(slots + 3)->_fieldName.c_str(), "_hardwareThread");
  auto* master = static_cast<kwObjectRefMetaField*>(
      static_cast<kwStaticMetaField*>(meta->getMetaFieldByName("_masterThread"))->_storageMetaField);
  EXPECT_FALSE(master->_refCounted);  // start-up and shut-down hold the reference

  // Threads made after registration still count (the field does not reset
  // the counter it describes).
  const int before = kwThread::getThreadCount();
  kwThread* thread = kwThread::create(nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(kwThread::getThreadCount(), before + 1);
  kwObjectRelease(thread);
  EXPECT_EQ(kwThread::getThreadCount(), before);
}

TEST(ClassWideFields, StringPoolLockWordIsASpinLockField) {
  kwMetaObject* meta = kwStringPool::getClassMetaSafe();
  kwMetaField* lock = meta->getMetaFieldByName("_lock");
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->getMeta(), kwSpinLockMetaField::getClassMetaSafe());
  EXPECT_EQ(lock->getTypeSize(), static_cast<int>(sizeof(uint32_t)));
  EXPECT_EQ(meta->getFieldIndex(lock) + 1, meta->getFieldIndex(meta->getMetaFieldByName("_lockEnabled")));

  auto* pool = static_cast<kwStringPool*>(meta->createInstance(nullptr));
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->_lock._value.load(), 0);
  EXPECT_FALSE(pool->getLockMode());
  pool->release();
}

}  // namespace
