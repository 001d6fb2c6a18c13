/*
 * Creates threading, memory, text and platform classes through their meta objects and checks that
 * the instances carry the registered defaults and then work. Objects that need activation or
 * initialization are first inspected in their fresh state, then started, used and released.
 * Metadata checks sit beside them and cover parent classes, element kinds and field counts, so a
 * change to a class's registration shows up here even where the class still behaves.
 */
#include <gtest/gtest.h>

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/runtime/memory/block_memory_descriptor_lists.h"
#include "core/runtime/memory/bin_memory_pool.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/stack_memory_pool.h"
#include "core/object/containers/container.h"
#include "core/object/containers/data_list.h"
#include "core/object/containers/hash_tables.h"
#include "core/runtime/platform/bit_mask.h"
#include "core/runtime/platform/sample_profiler.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/platform/osx_mutex.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/text/string_ref.h"
#include "core/runtime/platform/osx_semaphore.h"
#include "core/runtime/platform/osx_signal.h"
#include "core/runtime/threads/read_write_lock.h"
#include "core/runtime/threads/thread.h"
#include "core/runtime/threads/thread_list.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// The abstract lock classes create their platform class through the meta
// object, the platform class is saved as the portable one, and the name
// inherited from kwNamedObject defaults to the portable class's name.
TEST(ThreadClasses, LocksAreCreatedAsTheirPlatformClass) {
  struct Case {
    kwMetaObject* portable;
    kwMetaObject* platform;
    const char* name;
  };
  const Case cases[] = {
      {kwMutex::getClassMetaSafe(), kwOsxMutex::getClassMetaSafe(), "kwMutex"},
      {kwSemaphore::getClassMetaSafe(), kwOsxSemaphore::getClassMetaSafe(), "kwSemaphore"},
      {kwSignal::getClassMetaSafe(), kwOsxSignal::getClassMetaSafe(), "kwSignal"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.portable, nullptr);
    EXPECT_TRUE(c.portable->isAbstract()) << c.name;
    // The class asked for is abstract, so success depends on the meta handing creation to the
    // platform class; the instance's own meta reveals which class was built.
    kwObject* object = c.portable->createInstance(nullptr);
    ASSERT_NE(object, nullptr) << c.name;
    EXPECT_EQ(object->getMeta(), c.platform) << c.name;
    ASSERT_NE(c.platform->getSaveMetaFunction(), nullptr) << c.name;
    // The first call fetches a function and the second pair of parentheses runs it, giving the
    // meta under which the object is saved.
    EXPECT_EQ(c.platform->getSaveMetaFunction()(), c.portable) << c.name;
    EXPECT_STREQ(static_cast<kwNamedObject*>(object)->_name.c_str(), c.name);
    kwObjectRelease(object);
  }
}

TEST(ThreadClasses, MetaCreatedLocksWork) {
  auto* semaphore = static_cast<kwSemaphore*>(kwSemaphore::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(semaphore, nullptr);
  EXPECT_EQ(semaphore->getInitCount(), 1u);
  EXPECT_EQ(semaphore->getMaxCount(), 1u);
  // Creation sets only the counts; the semaphore has to be activated before it can be waited on.
  ASSERT_EQ(semaphore->activate(), 0);
  // With an initial count of 1 the first wait takes the permit and returns 0. The second finds
  // none and returns 1 at once instead of blocking, which would hang the test.
  EXPECT_EQ(semaphore->wait(false), 0);
  EXPECT_EQ(semaphore->wait(false), 1);  // one permit
  EXPECT_EQ(semaphore->release(), 0);
  kwObjectRelease(semaphore);

  auto* mutex = static_cast<kwMutex*>(kwMutex::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(mutex, nullptr);
  ASSERT_EQ(mutex->activate(), 0);
  EXPECT_EQ(mutex->lock(), 0);
  EXPECT_EQ(mutex->unlock(), 0);
  kwObjectRelease(mutex);

  // A read-write lock made through its meta gets its semaphores at activation.
  auto* lock = kwReadWriteLock::instantiateFromPool(nullptr);
  ASSERT_NE(lock, nullptr);
  // The reader limit is set before activate, because that is when the semaphores are made.
  lock->_maxReaders = 2;
  ASSERT_EQ(lock->activate(), 0);
  EXPECT_EQ(lock->lockRead(), 0);
  EXPECT_EQ(lock->unlockRead(), 0);
  EXPECT_EQ(lock->lockWrite(), 0);
  EXPECT_EQ(lock->unlockWrite(), 0);
  kwObjectRelease(lock);
}

TEST(ThreadClasses, ThreadRegistersItsDefaultsAndDoneSignal) {
  // Other threads may already exist in the process, so the count is compared with this value
  // instead of with 1.
  const int live = kwThread::getThreadCount();
  kwThread* thread = kwThread::instantiateFromPool(nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(kwThread::getThreadCount(), live + 1);
  EXPECT_STREQ(thread->_name.c_str(), "kwThread");
  EXPECT_EQ(thread->_priority, kwThread::kNormal);
  EXPECT_EQ(thread->_stackSize, 4096u);
  EXPECT_EQ(thread->_hardwareThread, -1);
  ASSERT_NE(thread->_doneSignal, nullptr);  // constructed with the thread
  EXPECT_EQ(thread->_doneSignal->getMeta(), kwOsxSignal::getClassMetaSafe());

  // Static so that the lambda can use it without a capture; a lambda with captures would not
  // convert to a plain function pointer.
  static int ran = 0;
  thread->setFunction([](void*) -> void* {
    ++ran;
    return nullptr;
  });
  ASSERT_EQ(thread->start(), 0);
  // The join must come before ran is read: it guarantees that the thread has finished its
  // increment and that the result is visible here.
  EXPECT_EQ(thread->join(), 0);
  EXPECT_EQ(ran, 1);
  kwObjectRelease(thread);
  // The thread leaves the count when the object is destroyed, not when its function returns.
  EXPECT_EQ(kwThread::getThreadCount(), live);

  // The thread list holds threads: registering it registers kwThread.
  kwMetaObject* list = kwThreadList::getClassMetaSafe();
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->getParent()->_name.c_str(), "kwObjectList");
}

// The block pool's descriptor lists describe their elements as structures
// of the record's size; the parent list keeps its own "_data".
TEST(MemoryClasses, DescriptorListsHoldRecordSizedStructures) {
  auto* list = kwBlockMemoryDescriptorList::instantiateFromPool(nullptr);
  ASSERT_NE(list, nullptr);
  kwBlockMemoryDescriptor record{nullptr, nullptr, 0x80000010u};
  ASSERT_EQ(list->append(record), 0);
  ASSERT_EQ(list->append(record), 0);
  EXPECT_EQ(list->getCount(), 2);
  // The whole 32-bit value must come back unchanged, including its highest bit.
  EXPECT_EQ((*list)[1].sizeAndDirection, 0x80000010u);
  kwObjectRelease(list);

  struct Case {
    kwMetaObject* meta;
    int size;
  };
  const Case cases[] = {
      {kwBlockMemoryDescriptorList::getClassMetaSafe(), static_cast<int>(sizeof(kwBlockMemoryDescriptor))},
      {kwFreeBlockMemoryDescriptorList::getClassMetaSafe(), static_cast<int>(sizeof(kwFreeBlockMemoryDescriptor))},
  };
  for (const Case& c : cases) {
    auto* data = static_cast<kwMemoryRefMetaField*>(c.meta->getMetaFieldByName("_data"));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->_memType, nullptr);
    // The element size is compared with sizeof, so a member added to a record without a matching
    // registration fails here. Lists step through their storage by this size.
    EXPECT_EQ(data->_memType->getTypeSize(), c.size);
    EXPECT_NE(data, kwDataList::getClassMetaSafe()->getMetaFieldByName("_data"));
  }
}

// Pools report their registered defaults through the meta.
TEST(MemoryClasses, PoolKindsRegisterTheirFields) {
  kwMetaObject* base = kwMemoryPool::getClassMetaSafe();
  // With 21 fields the valid indexes run from 0 to 20, so the two checks below pin the first and
  // last registered field. A new field in the base pool means updating both the count and perhaps
  // the last name.
  ASSERT_EQ(base->getMetaFieldCount(), 21);
  EXPECT_STREQ(base->getMetaField(0)->_fieldName.c_str(), "_active");
  EXPECT_STREQ(base->getMetaField(20)->_fieldName.c_str(), "_name");
  auto* owner = static_cast<kwObjectRefMetaField*>(base->getMetaFieldByName("_owner"));
  ASSERT_NE(owner, nullptr);
  // A pool refers to its owner without counting it, so the reference does not keep the owner
  // alive.
  EXPECT_FALSE(owner->_refCounted);
  // The bins are registered as one field with 20 elements rather than as 20 fields.
  EXPECT_EQ(kwBinMemoryPool::getClassMetaSafe()->getMetaFieldByName("_bins")->getArrayCount(), 20);
  kwMetaObject* block = kwBlockMemoryPool::getClassMetaSafe();
  ASSERT_NE(block, nullptr);
  EXPECT_NE(block->getMetaFieldByName("_direction"), nullptr);  // inherited

  // A pool made through its meta gets the registered defaults.
  kwMemoryPool* pool = static_cast<kwMemoryPool*>(kwStackMemoryPool::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->getPoolIndexValue(), -1);
  EXPECT_TRUE(pool->_kilnworksMemory);
  EXPECT_TRUE(pool->_reportOnFailure);
  EXPECT_TRUE(pool->_reportThreadSafety);
  // The defaults are in place although the pool was not activated; creation through the meta does
  // not start it.
  EXPECT_FALSE(pool->isActive());
  kwObjectRelease(pool);
}

// A string pool made through its meta keeps its blocks where it was made.
TEST(TextClasses, StringPoolMadeThroughItsMetaInterns) {
  kwStringPool* pool = kwStringPool::instantiateFromPool(nullptr);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->getBlockSize(), kwStringPool::kDefaultBlockSize);
  EXPECT_EQ(pool->getBucketCount(), kwStringPool::kDefaultBucketCount);
  // The strings' blocks default to the same memory pool that the string pool object came from.
  EXPECT_EQ(pool->getBlockMemoryPool(), pool->getMemoryPool());
  ASSERT_EQ(pool->initialize(), 0);
  {
    // Both references are confined to this scope. Interning makes them share one stored string, so
    // the count is 1 for two references, and it falls to 0 when the scope ends and the last
    // reference goes.
    kwStringRef a("Scene/Root", pool);
    kwStringRef b("Scene/Root", pool);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.getPool(), pool);
    EXPECT_EQ(pool->getCount(), 1u);
  }
  EXPECT_EQ(pool->getCount(), 0u);
  // Run after the string was removed, so it also covers the state that removal leaves behind.
  EXPECT_EQ(pool->checkIntegrity(), 0);
  kwObjectRelease(pool);
}

TEST(PlatformClasses, BitMaskIsAListOfUnsignedInts) {
  kwMetaObject* meta = kwBitMask::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  EXPECT_TRUE(meta->isOfType(kwUnsignedIntList::getClassMetaSafe()));
  EXPECT_TRUE(meta->isOfType(kwDataList::getClassMetaSafe()));
  EXPECT_TRUE(meta->isOfType(kwContainer::getClassMetaSafe()));
  ASSERT_NE(meta->getMetaFieldByName("_bitCount"), nullptr);

  auto* mask = static_cast<kwBitMask*>(meta->createInstance(nullptr));
  ASSERT_NE(mask, nullptr);
  // 40 bits need two 32-bit words, with 8 bits used in the second. The assignment below fills that
  // whole word, including the 24 bits past the end.
  ASSERT_EQ(mask->setBitCount(40), 0);
  (*mask)[1] = 0xFFFFFFFFu;
  ASSERT_EQ(mask->setBitCount(70), 0);
  EXPECT_EQ(mask->getCount(), 3);
  // Growing to 70 bits takes three words. Word 1 keeps its 8 valid bits, 0xFF, while the stray
  // bits 40 to 63 are cleared, so bits that become part of the mask start at 0 and not with
  // leftovers.
  EXPECT_EQ((*mask)[1], 0xFFu);
  EXPECT_EQ((*mask)[2], 0u);
  kwObjectRelease(mask);
}

TEST(PlatformClasses, StatisticsAndTheirPool) {
  auto* statistic = kwStatistic::instantiateFromPool(nullptr);
  ASSERT_NE(statistic, nullptr);
  // The minimum starts at the largest signed 32-bit value, so the first sample is not held back by
  // a starting minimum of 0.
  EXPECT_EQ(statistic->_min, 2147483647);
  EXPECT_EQ(statistic->_total, 0);
  kwObjectRelease(statistic);

  auto* pool = kwStatisticPool::instantiateFromPool(nullptr);
  ASSERT_NE(pool, nullptr);
  kwStatistic* element = pool->allocate();
  ASSERT_NE(element, nullptr);
  // Elements from the pool are full objects with their registered defaults, not raw storage, as
  // the repeated check of _min shows.
  EXPECT_EQ(element->getMeta(), kwStatistic::getClassMetaSafe());
  EXPECT_EQ(element->_min, 2147483647);
  // Elements go back before their pool is released.
  pool->deallocate(element);
  kwObjectRelease(pool);

  auto* nodes = kwSampleProfilerNodePool::instantiateFromPool(nullptr);
  ASSERT_NE(nodes, nullptr);
  kwSampleProfilerNode* node = nodes->allocate();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getMeta(), kwSampleProfilerNode::getClassMetaSafe());
  EXPECT_EQ(node->getChildCount(), 0);
  nodes->deallocate(node);
  kwObjectRelease(nodes);
}

TEST(PlatformClasses, StatisticThreadContextConstructsItsMap) {
  auto* context = kwStatisticThreadContext::instantiateFromPool(nullptr);
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context->_hash, nullptr);
  // The map is built together with the context, so it can be used without a null check after
  // creation; its meta confirms the exact table class.
  EXPECT_EQ(context->_hash->getMeta(), kwIntIntPassThroughHashTable::getClassMetaSafe());
  EXPECT_TRUE(context->_threadName.isEmpty());
  kwObjectRelease(context);
  EXPECT_STREQ(kwStatisticThreadContextList::getClassMetaSafe()->getParent()->_name.c_str(), "kwObjectList");
}

}  // namespace
