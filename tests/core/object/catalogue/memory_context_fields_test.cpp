/*
 * Compares registered fields with the members they describe, then exercises the objects built from
 * them. A table of expected fields comes first, followed by instances made through their metas,
 * the reference and block counts of frames, the context's lock, and the thread's local slots.
 * Several tests work on shared state such as the static pool and the running memory context, so
 * they take a baseline first and expect to be back at it when they finish.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/memory/memory_pool_handle_pool.h"
#include "core/runtime/memory/memory_pool_lists.h"
#include "core/runtime/platform/osx_system_memory_pool.h"
#include "core/runtime/threads/read_write_lock.h"
#include "core/runtime/threads/thread.h"
#include "tests/support/object_system_environment.h"

// The registered fields of the memory context, the pool frames and the
// frame manager, the context's lock, and the thread's local slots.

using namespace Core;

namespace {

// One expected field. The members refersTo, counted and constructed are read only for object
// references, so integer and bool rows fill them with null and false.
struct FieldCase {
  kwMetaObject* owner;
  const char* name;
  kwMetaObject* kind;
  kwMetaObject* refersTo;  // object references only
  bool counted;
  bool constructed;  // made with the owner and again when stored null
};

TEST(MemoryContextFields, ContextFramesAndManagerRegisterTheirFieldsInMemoryOrder) {
  kwMetaObject* context = kwMemoryContext::getClassMetaSafe();
  kwMetaObject* frame = kwMemoryPoolFrame::getClassMetaSafe();
  kwMetaObject* manager = kwMemoryPoolFrameManager::getClassMetaSafe();
  kwMetaObject* ref = kwObjectRefMetaField::getClassMetaSafe();
  kwMetaObject* integer = kwIntMetaField::getClassMetaSafe();
  kwMetaObject* pool = kwMemoryPool::getClassMetaSafe();
  kwMetaObject* poolList = kwNonRefCountedMemoryPoolList::getClassMetaSafe();
  const FieldCase cases[] = {
      {context, "_initialSystemPool", ref, kwSystemMemoryPool::getClassMetaSafe(), false, false},
      {context, "_bootstrapPool", ref, pool, false, false},
      {context, "_staticPool", ref, pool, false, false},
      {context, "_stringPool", ref, pool, false, false},
      {context, "_defaultFrameManager", ref, manager, true, false},
      {context, "_memoryPoolList", ref, kwMemoryPoolHandlePool::getClassMetaSafe(), true, false},
      {context, "_orderedMemoryPoolList", ref, poolList, true, false},
      {context, "_aliasMemoryPoolList", ref, poolList, true, false},
      {context, "_maxPoolHandleValue", integer, nullptr, false, false},
      {context, "_lock", ref, kwReadWriteLock::getClassMetaSafe(), true, false},
      {context, "_active", kwBoolMetaField::getClassMetaSafe(), nullptr, false, false},
      {frame, "_handleTable", ref, kwPoolHandleTable::getClassMetaSafe(), true, true},
      {frame, "_aliasTable", ref, kwStringRefList::getClassMetaSafe(), true, true},
      {manager, "_frames", ref, kwMemoryPoolFrameList::getClassMetaSafe(), true, true},
      {manager, "_activeFrame", integer, nullptr, false, false},
      {manager, "_maxFrames", integer, nullptr, false, false},
  };
  // Offsets are compared only between neighbouring rows of one owner, so rows must stay grouped by
  // owner and in memory order. The first frame row follows a context row, the owner differs, and
  // no comparison is made.
  const kwMetaObject* previousOwner = nullptr;
  int previousOffset = -1;
  for (const FieldCase& c : cases) {
    ASSERT_NE(c.owner, nullptr) << c.name;
    kwMetaField* field = c.owner->getMetaFieldByName(c.name);
    ASSERT_NE(field, nullptr) << c.name;
    EXPECT_EQ(field->getMeta(), c.kind) << c.name;
    if (c.owner == previousOwner) {
      EXPECT_GT(static_cast<int>(field->_offset), previousOffset) << c.name;
    }
    previousOwner = c.owner;
    previousOffset = field->_offset;
    // The skip comes after the offset is stored, so integer and bool fields still take part in the
    // order check. Past this point the cast to kwObjectRefMetaField is valid.
    if (c.kind != ref) continue;
    auto* reference = static_cast<kwObjectRefMetaField*>(field);
    EXPECT_EQ(reference->_metaObject, c.refersTo) << c.name;
    EXPECT_EQ(reference->_refCounted, c.counted) << c.name;
    // Both flags are held to the one expected value, so a field constructed with its owner but not
    // remade when stored null would fail here.
    EXPECT_EQ(reference->_construct, c.constructed) << c.name;
    EXPECT_EQ(reference->_reconstruct, c.constructed) << c.name;
  }
  // The pool table is one reference wide: the field describes the member.
  EXPECT_EQ(context->getMetaFieldByName("_memoryPoolList")->_offset, offsetof(kwMemoryContext, _memoryPoolList));
  EXPECT_EQ(sizeof(kwPoolIndexTable), sizeof(kwMemoryPoolHandlePool*));
}

// Instances made through the metas get the registered defaults and the
// constructed lists.
TEST(MemoryContextFields, MetaMadeInstancesTakeTheDefaultsAndConstructTheirLists) {
  auto* manager = static_cast<kwMemoryPoolFrameManager*>(
      kwMemoryPoolFrameManager::getClassMetaSafe()->createInstance(kwGetMemoryPool(kwPoolIdStatic)));
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->_maxFrames, 16);
  // An index of -1 means that no frame is active, and resolveFrame answers it with null.
  EXPECT_EQ(manager->_activeFrame, -1);
  ASSERT_NE(manager->_frames, nullptr);
  EXPECT_EQ(manager->_frames->getMeta(), kwMemoryPoolFrameList::getClassMetaSafe());
  EXPECT_EQ(manager->getFrameCount(), 0);
  EXPECT_EQ(manager->resolveFrame(-1), nullptr);
  // With no frame pushed there is nothing to pop, which is reported as 1.
  EXPECT_EQ(manager->pop(), 1);

  auto* frame = static_cast<kwMemoryPoolFrame*>(
      kwMemoryPoolFrame::getClassMetaSafe()->createInstance(kwGetMemoryPool(kwPoolIdStatic)));
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->_handleTable, nullptr);
  ASSERT_NE(frame->_aliasTable, nullptr);
  EXPECT_EQ(frame->_handleTable->getMeta(), kwPoolHandleTable::getClassMetaSafe());
  EXPECT_EQ(frame->_aliasTable->getMeta(), kwStringRefList::getClassMetaSafe());
  EXPECT_EQ(frame->getIdCount(), 0);
  EXPECT_EQ(frame->bind(0, nullptr, "None"), 1);  // no id fits an empty frame
  // The first frame pushed takes index 0, so _activeFrame moves from -1 to 0.
  EXPECT_EQ(manager->push(frame), 0);
  EXPECT_EQ(manager->_activeFrame, 0);
  kwObjectRelease(frame);
  kwObjectRelease(manager);

  // A second context, apart from the running one, lets the defaults be read undisturbed. Its lock
  // and pool table are absent because the table above registers both references as not
  // constructed.
  auto* context = static_cast<kwMemoryContext*>(kwMemoryContext::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->_maxPoolHandleValue, 128);
  EXPECT_EQ(context->_lock, nullptr);
  EXPECT_FALSE(context->getPoolTable().exists());
  kwObjectRelease(context);
}

// A frame made while the object system runs is made through its meta (and
// counted there); released, it gives back its pool references, its names,
// its blocks and its count. Frames made before the object system runs are
// plain-built (the memory tests cover those).
TEST(MemoryContextFields, FramesReleaseTheirPoolsNamesBlocksAndInstanceCounts) {
  kwMemoryPool* staticPool = kwGetMemoryPool(kwPoolIdStatic);
  // The static pool and both metas are shared with the rest of the process, so the test compares
  // against these starting counts and not against fixed numbers.
  const size_t blocksBefore = staticPool->_blocksAllocated;
  kwMetaObject* frames = kwMemoryPoolFrame::getClassMetaSafe();
  kwMetaObject* tables = kwPoolHandleTable::getClassMetaSafe();
  const int framesBefore = frames->getInstanceCount();
  const int tablesBefore = tables->getInstanceCount();
  // Lives on the stack and serves only as something to reference, so every reference to it must be
  // gone before the test returns.
  kwOsxSystemMemoryPool bound;
  const uint32_t referencesBefore = bound.getRefCount();
  kwMemoryPoolFrame* frame = kwMemoryPoolFrame::create(staticPool, 8);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->getMeta(), frames);
  EXPECT_EQ(frames->getInstanceCount(), framesBefore + 1);
  EXPECT_EQ(tables->getInstanceCount(), tablesBefore + 1);
  EXPECT_EQ(frame->getIdCount(), 8);
  // Eight ids means 0 to 7. Id 3 is accepted with 0, while id 8 is refused with 1, reads back an
  // empty name and adds no reference, so the count rises by one and not two.
  ASSERT_EQ(frame->bind(3, &bound, "Named"), 0);
  EXPECT_EQ(frame->bind(8, &bound, "Outside"), 1);
  EXPECT_EQ(frame->getPool(3), &bound);
  EXPECT_STREQ(frame->getName(3), "Named");
  EXPECT_STREQ(frame->getName(8), "");
  EXPECT_EQ(bound.getRefCount(), referencesBefore + 1);

  // The copy takes its own reference to each bound pool, so one binding held by two frames counts
  // as two.
  kwMemoryPoolFrame* copy = frame->copyInto(staticPool);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getPool(3), &bound);
  EXPECT_STREQ(copy->getName(3), "Named");
  EXPECT_EQ(bound.getRefCount(), referencesBefore + 2);
  // Binding null clears the entry: the name reads as an empty string, not null, and the copy's
  // reference goes. The original frame still holds its own, which leaves the count one above the
  // start.
  ASSERT_EQ(copy->bind(3, nullptr, nullptr), 0);
  EXPECT_STREQ(copy->getName(3), "");
  EXPECT_EQ(bound.getRefCount(), referencesBefore + 1);

  kwObjectRelease(copy);
  kwObjectRelease(frame);
  EXPECT_EQ(bound.getRefCount(), referencesBefore);
  // Equal block counts show that the frames, their tables and their names all went back to the
  // pool.
  EXPECT_EQ(staticPool->_blocksAllocated, blocksBefore);
  EXPECT_EQ(frames->getInstanceCount(), framesBefore);
  EXPECT_EQ(tables->getInstanceCount(), tablesBefore);
}

// With the lock on, registration still grows the pool lists: growing a
// block asks for the pool of its address, which takes the lock shared on
// the thread that holds it exclusively.
TEST(MemoryContextFields, ThreadSafeContextMakesAReadWriteLockAndKeepsRegistering) {
  kwMemoryContext* context = kwMemoryContext::get();
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(context->isActive());
  // Three becomes the lock's reader limit. This changes the running context, so the test switches
  // the lock off again at its end.
  ASSERT_EQ(context->setThreadSafe(3), 0);
  kwReadWriteLock* lock = context->getLock();
  ASSERT_NE(lock, nullptr);
  // The class registers on first use: before the lock's meta is read.
  kwMetaObject* lockMeta = kwReadWriteLock::getClassMetaSafe();
  EXPECT_EQ(lock->getMeta(), lockMeta);
  EXPECT_EQ(lock->_maxReaders, 3);
  EXPECT_EQ(lock->getMemoryPool(), kwGetMemoryPool(kwPoolIdStatic));
  // Once a lock exists, a further non-zero value is accepted but changes nothing: the same lock
  // stays, still with three readers.
  EXPECT_EQ(context->setThreadSafe(5), 0);
  EXPECT_EQ(context->setThreadSafe(-1), 0);
  EXPECT_EQ(context->getLock(), lock);
  EXPECT_EQ(lock->_maxReaders, 3);

  const int listed = context->getOrderedPools()->getCount();
  const int capacity = context->getOrderedPools()->getCapacity();
  // Holding the pools by pointer keeps each one at a fixed address while the vector grows.
  std::vector<std::unique_ptr<kwOsxSystemMemoryPool>> pools;
  // The bound is inclusive so that one pool more than fits is activated. With 5 listed and room
  // for 8, i runs from 5 to 8, which adds four pools and makes nine, so the list has to grow.
  for (int i = listed; i <= capacity; ++i) {
    pools.push_back(std::make_unique<kwOsxSystemMemoryPool>());
    ASSERT_EQ(pools.back()->activate(), 0) << i;
  }
  EXPECT_GT(context->getOrderedPools()->getCapacity(), capacity);
  // The newest pool was listed after the old capacity ran out, so finding it by a block's address
  // shows that the lookup works on the grown list.
  void* block = pools.back()->allocate(64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(kwFindPoolForAddress(block), pools.back().get());
  pools.back()->free(block);
  // Each pool leaves the context's list before the vector destroys it, which brings the count back
  // to its start.
  for (auto& pool : pools) pool->deactivate();
  EXPECT_EQ(context->getOrderedPools()->getCount(), listed);

  // Zero takes the lock away, so the lock pointer read earlier must not be used past this call.
  EXPECT_EQ(context->setThreadSafe(0), 0);
  EXPECT_EQ(context->getLock(), nullptr);
}

// The four local slots: a vector of counted references whatever way the
// thread was made; slots outside it read null and are not stored.
TEST(ThreadLocalSlots, FourCountedSlotsInAVectorOfReferences) {
  kwMetaField* slots = kwThread::getClassMetaSafe()->getMetaFieldByName("_threadLocalObjects");
  // A checked cast gives null for any other field kind, so the assertion below also proves that
  // the slots are a vector field.
  auto* field = dynamic_cast<kwVectorMetaField*>(slots);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->_refCounted);
  EXPECT_TRUE(field->hasObjectElements());

  kwThread* plain = kwThread::create(nullptr);
  kwThread* made = kwThread::instantiateFromPool(kwGetMemoryPool(kwPoolIdStatic));
  // Both ways of making a thread must give the same slots, so each thread goes through the same
  // checks.
  for (kwThread* thread : {plain, made}) {
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->_threadLocalObjects.getCount(), kwThread::kThreadLocalSlots);
    kwOsxSystemMemoryPool held;
    const uint32_t before = held.getRefCount();
    thread->setThreadLocalObject(kwThread::kSlotReportContext, &held);
    // This index is one past the last slot and -1 is one before the first. Neither store takes a
    // reference, so three calls raise the count by one.
    thread->setThreadLocalObject(kwThread::kThreadLocalSlots, &held);
    thread->setThreadLocalObject(-1, &held);
    EXPECT_EQ(held.getRefCount(), before + 1);
    EXPECT_EQ(thread->getThreadLocalObject(kwThread::kSlotReportContext), &held);
    EXPECT_EQ(thread->getThreadLocalObject(kwThread::kThreadLocalSlots), nullptr);
    EXPECT_EQ(thread->getThreadLocalObject(-1), nullptr);
    // Releasing empties the slots but keeps the vector's length, so the store further down still
    // finds its slot.
    thread->releaseThreadLocalObjects();
    EXPECT_EQ(held.getRefCount(), before);
    EXPECT_EQ(thread->_threadLocalObjects.getCount(), kwThread::kThreadLocalSlots);
    // The field pass drops what the slots still hold when the thread goes.
    thread->setThreadLocalObject(kwThread::kSlotFrameManager, &held);
    // The pool in held is destroyed at the end of this pass of the loop, so the thread has to go
    // first and drop its reference.
    kwObjectRelease(thread);
    EXPECT_EQ(held.getRefCount(), before);
  }
}

}  // namespace
