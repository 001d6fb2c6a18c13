/*
 * Exercises memory handles, which share one counted record per block of memory, and the context
 * that supplies those records and the lock labels. The tests assign a block to a handle, lock and
 * unlock it through one or more handles, and watch the record's counts and the pool to see when
 * the block is freed. The context is a singleton that outlives a single test, so record counts are
 * compared with a value taken beforehand. Tests that need fresh label numbers or records without
 * locks rebuild the context through a scoped guard.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/object/handles/memory_handle.h"
#include "core/object/handles/memory_handle_context.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

kwMemoryHandleContext* context() { return kwMemoryHandleContext::getInstance(); }

// The block has to be freed exactly once, either by a handle that was assigned it as owner or by
// an explicit release. After an owning handle has freed it, the local kwMemory still holds the old
// address, which the tests then only compare.
kwMemory newBlock(size_t size) {
  kwMemory block;
  EXPECT_EQ(block.allocate(size, ObjectSystemEnvironment::pool), 0);
  return block;
}

bool isAllocated(const void* data) { return ObjectSystemEnvironment::pool->contains(data); }

// Builds a fresh context in the given mode for one test; the next test gets
// the default one back.
class ContextMode {
 public:
  explicit ContextMode(bool lockable) { rebuild(lockable); }
  ~ContextMode() { rebuild(true); }

 private:
  // Fatal assertions such as ASSERT_NE need a function that returns void, so the constructor and
  // destructor share this helper.
  static void rebuild(bool lockable) {
    // The old context goes first, the flag is set next, and only then does context() ask for an
    // instance, so the new one is built under the new flag. findInstance avoids creating a context
    // just to release it.
    if (kwMemoryHandleContext* old = kwMemoryHandleContext::findInstance()) old->release();
    kwMemoryHandleContext::_lockableMemoryHandles = lockable;
    ASSERT_NE(context(), nullptr);
  }
};

}  // namespace

TEST(MemoryHandles, ContextExistsFromStartUpWithLockableRecords) {
  kwSingleton::getClassMetaSafe();  // registering singletons creates the auto instances
  ASSERT_NE(kwMemoryHandleContext::findInstance(), nullptr);
  EXPECT_TRUE(context()->isLockable());
  EXPECT_EQ(context()->getLabelCapacity(), 10);
}

TEST(MemoryHandles, OwnedBlockIsFreedWithTheLastHandle) {
  const unsigned before = context()->getRecordPool()->getAllocatedCount();
  kwMemory block = newBlock(64);
  void* data = block.getData();
  kwMemoryHandle first;
  first.assign(block, true);
  EXPECT_TRUE(first.ownsMemory());
  EXPECT_EQ(first.getSize(), 64u);
  {
    // The copy shares the record instead of making a second one, so the count is 2 and releasing
    // the first handle must leave the block allocated.
    kwMemoryHandle second(first);
    EXPECT_EQ(first.getRecord()->getRefCount(), 2u);
    first.release();
    EXPECT_TRUE(isAllocated(data));
  }
  EXPECT_FALSE(isAllocated(data));
  EXPECT_EQ(context()->getRecordPool()->getAllocatedCount(), before);

  kwMemory borrowed = newBlock(32);
  {
    kwMemoryHandle handle;
    handle.assign(borrowed, false);
    EXPECT_FALSE(handle.ownsMemory());
  }
  EXPECT_TRUE(isAllocated(borrowed.getData()));
  borrowed.release();

  kwMemoryHandle empty;
  // Assigning an empty block leaves the handle null, and locking or measuring a null handle
  // reports failure or 0.
  empty.assign(kwMemory(), true);
  EXPECT_TRUE(empty.isNull());
  kwMemory out;
  EXPECT_EQ(empty.lockShared(&out), Keel::kFailure);
  EXPECT_EQ(empty.lock(&out, false), Keel::kFailure);
  EXPECT_EQ(empty.getSize(), 0u);
}

TEST(MemoryHandles, SharedLocksPinOneAddress) {
  kwMemory block = newBlock(16);
  kwMemoryHandle handle;
  handle.assign(block, true);
  kwMemory a;
  kwMemory b;
  ASSERT_EQ(handle.lockShared(&a), Keel::kSuccess);
  // The data moves; holders keep seeing the pinned address.
  kwMemory moved = newBlock(16);
  // Swapping the pointer behind the record's back imitates a move during a shared lock. The second
  // lock must join the first one's pinned address, not pick up the new data.
  void* original = handle.getRecord()->_data.exchange(moved.getData());
  ASSERT_EQ(handle.lockShared(&b), Keel::kSuccess);
  EXPECT_EQ(a.getData(), original);
  EXPECT_EQ(b.getData(), original);
  EXPECT_EQ(b.getSize(), 16u);
  EXPECT_EQ(handle.getRecord()->getLockCount(), 2u);
  handle.unlockShared();
  handle.unlockShared();
  EXPECT_EQ(handle.getRecord()->getLockCount(), 0u);
  // The record now owns the moved block and frees that one, so the original has to be freed by
  // hand, after the last unlock.
  kwFree(original);
}

TEST(MemoryHandles, ExclusiveLockExcludesOtherHolders) {
  kwMemory block = newBlock(8);
  kwMemoryHandle writer;
  writer.assign(block, true);
  kwMemoryHandle reader(writer);
  kwMemory out;

  // A shared holder keeps a try-lock out and leaves no count behind.
  ASSERT_EQ(reader.lockShared(&out), Keel::kSuccess);
  EXPECT_EQ(writer.lock(&out, false), Keel::kFailure);
  EXPECT_EQ(writer.getRecord()->getLockCount(), 1u);
  reader.unlockShared();

  ASSERT_EQ(writer.lock(&out, false), Keel::kSuccess);
  EXPECT_EQ(reader.lock(&out, false), Keel::kFailure);
  EXPECT_EQ(writer.getRecord()->getLockCount(), 1u);

  // Blocking lockers, exclusive and shared, get in once the holder unlocks.
  std::atomic<bool> exclusiveDone{false};
  std::atomic<bool> sharedDone{false};
  std::thread exclusive([&] {
    kwMemoryHandle mine(writer);
    kwMemory seen;
    EXPECT_EQ(mine.lock(&seen, true), Keel::kSuccess);
    exclusiveDone = true;
    mine.unlock();
  });
  // The pause gives the thread time to reach the lock. If it starts late the flag is still false,
  // so a slow machine cannot make the check fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(exclusiveDone.load());
  writer.unlock();
  exclusive.join();
  EXPECT_TRUE(exclusiveDone.load());

  ASSERT_EQ(writer.lock(&out, true), Keel::kSuccess);
  std::thread shared([&] {
    kwMemory seen;
    EXPECT_EQ(reader.lockShared(&seen), Keel::kSuccess);
    sharedDone = true;
    reader.unlockShared();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(sharedDone.load());
  writer.unlock();
  shared.join();
  EXPECT_TRUE(sharedDone.load());
  EXPECT_EQ(writer.getRecord()->getLockCount(), 0u);
}

TEST(MemoryHandles, LabelledLocksCountOnceAndRenewTheLabel) {
  const int label = context()->allocateLabel();
  kwMemory block = newBlock(8);
  kwMemoryHandle handle;
  handle.assign(block, true);
  kwMemory out;
  // The cast holds only for lockable records, the mode of the default context.
  auto* record = static_cast<kwInternalLockableHandleMemory*>(handle.getRecord());
  handle.lockSharedWithLabel(&out, label);
  context()->advanceLabel(label);
  context()->advanceLabel(label);
  handle.lockSharedWithLabel(&out, label);
  EXPECT_EQ(handle.getRecord()->getLockCount(), 1u);
  // The low 16 bits hold the label plus one and the high bits hold its advance count: label 0
  // advanced twice gives 0x00020001. The second lock renews this word without raising the lock
  // count.
  EXPECT_EQ(record->_labelWord.load(), static_cast<uint32_t>(label + 1) | (2u << 16));
  // The labelled count does not hold off a writer.
  EXPECT_EQ(handle.lock(&out, false), Keel::kSuccess);
  handle.unlock();
  context()->freeLabel(label);
}

TEST(MemoryHandles, LabelsAreNumberedAndGrow) {
  ContextMode fresh(true);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(context()->allocateLabel(), i);
  EXPECT_EQ(context()->getLabelCapacity(), 10);
  EXPECT_EQ(context()->allocateLabel(), 10);
  EXPECT_EQ(context()->getLabelCapacity(), 20);
  // A freed number is handed out again before a new one, and the repeated free must not offer 3
  // twice: the next two labels are 3 and 11.
  context()->freeLabel(3);
  context()->freeLabel(3);  // not in use any more: ignored
  context()->freeLabel(99);
  EXPECT_EQ(context()->allocateLabel(), 3);
  EXPECT_EQ(context()->allocateLabel(), 11);
}

TEST(MemoryHandles, PlainRecordsHandOutTheBlockAndCountNothing) {
  // Declared first and so destroyed last: the default context returns after the handle is gone.
  ContextMode plain(false);
  EXPECT_FALSE(context()->isLockable());
  kwMemory block = newBlock(24);
  kwMemoryHandle handle;
  handle.assign(block, true);
  kwMemory out;
  EXPECT_EQ(handle.lockShared(&out), Keel::kSuccess);
  EXPECT_EQ(out.getData(), block.getData());
  EXPECT_EQ(handle.lock(&out, false), Keel::kSuccess);
  EXPECT_EQ(handle.lock(&out, false), Keel::kSuccess);
  EXPECT_EQ(handle.lockSharedWithLabel(&out, 0), Keel::kSuccess);
  EXPECT_EQ(handle.getRecord()->getLockCount(), 0u);
  handle.release();
  EXPECT_FALSE(isAllocated(block.getData()));
}

TEST(MemoryHandles, WaitForAddressChanges) {
  // With no address change under way, the wait succeeds for either value of its flag.
  EXPECT_EQ(context()->waitForAddressChanges(0, false), Keel::kSuccess);
  EXPECT_EQ(context()->waitForAddressChanges(0, true), Keel::kSuccess);
}
