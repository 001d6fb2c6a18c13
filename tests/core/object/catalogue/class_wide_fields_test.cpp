/*
 * Checks that fields for static class variables point at the right variable, carry the right
 * storage field, and either make a value at registration or leave the variable alone. Gauge and
 * GaugeReading are a small pair declared here for the first case, and kwThread's statics show the
 * second. The tests take metas from getClassMetaSafe and find fields by name or index; a
 * kwStaticMetaField then leads to both the variable and the field that describes its value. The
 * last test turns to an instance field, the string pool's lock word.
 */
#include <gtest/gtest.h>

#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/threads/thread.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// A class-wide reference whose value is made when the class registers.
class Gauge;
class GaugeReading : public kwObject {
  KW_CLASS(GaugeReading, kwObject, KW_NO_FIELDS)
};
KW_REGISTER_CLASS(GaugeReading, KW_NO_FIELDS)

#define KW_FIELDS_Gauge(F)                                                                              \
  F(_reading, kwStaticMetaField,                                                                        \
    kwFieldStep<kwStaticMetaField>{&kwStaticStorage<&Gauge::_reading, &Gauge::_classMeta, kwObjectRefMetaField, \
                                                    kwRefersTo<GaugeReading>, kwConstruct>})

class Gauge : public kwObject {
  KW_CLASS(Gauge, kwObject, KW_FIELDS_Gauge)
 public:
  // Starts null and no test assigns it, so a non-null value after registration comes from the
  // field's construct step.
  inline static GaugeReading* _reading = nullptr;
};
// KW_CLASS reads the same KW_FIELDS_Gauge list, so a new field is added in that one place.
KW_REGISTER_CLASS(Gauge, KW_FIELDS_Gauge)

// The variable's storage is no object: making its value asks the field's
// own pool, never the storage for one (UBSan reports the wrong reading).
TEST(ClassWideFields, AConstructedReferenceIsMadeInTheMetaDataPool) {
  ASSERT_NE(GaugeReading::getClassMetaSafe(), nullptr);  // complete before the gauge makes one
  ASSERT_NE(Gauge::getClassMetaSafe(), nullptr);
  auto* field = static_cast<kwStaticMetaField*>(Gauge::getClassMetaSafe()->getMetaFieldByName("_reading"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->_owner, Gauge::getClassMetaSafe());
  // Compares with the address of the pointer variable, not with the reading it points to.
  EXPECT_EQ(field->_staticPointer, static_cast<void*>(&Gauge::_reading));
  ASSERT_NE(Gauge::_reading, nullptr);
  EXPECT_EQ(Gauge::_reading->getMeta(), GaugeReading::getClassMetaSafe());
  EXPECT_EQ(Gauge::_reading->getMemoryPool(), kwGetMemoryPool(kwPoolIdMetaData));
}

TEST(ClassWideFields, ThreadStaticsAreBoundToTheirVariablesInRegistrationOrder) {
  kwMetaObject* meta = kwThread::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  // Anchor for the positions below: _masterThread is expected at slots + 1, _threadCount at slots
  // + 2 and _hardwareThread at slots + 3.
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
    // Must hold before the unchecked cast below, which would misread a field of another kind.
    ASSERT_TRUE(found->getStatic()) << c.name;
    auto* field = static_cast<kwStaticMetaField*>(found);
    EXPECT_EQ(field->_staticPointer, c.variable) << c.name;
    EXPECT_EQ(field->_owner, meta) << c.name;
    ASSERT_NE(field->_storageMetaField, nullptr) << c.name;
    // The static field wraps a second field that describes the value, so the kind is read from
    // there and not from found itself.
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
  // An instance made through the meta starts with its lock word at zero and locking switched off.
  EXPECT_EQ(pool->_lock._value.load(), 0);
  EXPECT_FALSE(pool->getLockMode());
  pool->release();
}

}  // namespace
