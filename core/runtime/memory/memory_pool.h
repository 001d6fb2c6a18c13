#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// Base class of every engine allocator.
//
// Callers allocate, reallocate and free through the non-virtual operations
// below; all of them run allocateCommon, which does what every kind shares
// (lock, integrity check, hooks, guard word, fill patterns, failure report,
// ordinal) and hands the work to the kind's virtual operations.
//
// Naming: the kind operations that share a name and arguments with a caller
// operation (allocate, reallocate, free, allocateSized, freeSized) carry the
// suffix "Block" here, so that the caller's non-virtual form and the kind's
// virtual form can live side by side in one class.
//
// Host note: word-sized overheads and the minimum alignment follow the host
// word (kwPoolWordSize); the guard word stays 32 bits.

namespace Core {

class kwSemaphore;
class kwThread;

// Host machine word used for pool bookkeeping.
constexpr unsigned kwPoolWordSize = sizeof(void*);
// The smallest alignment any pool hands out on this host (a pointer's), where
// the 32-bit platform had 4.
constexpr unsigned kwPoolMinimumAlignment = alignof(void*);
// The guard word written after each block when sentinels are on.
constexpr uint32_t kwSentinelXor = 0x7E7E7E7Eu;
constexpr unsigned kwSentinelSize = 4;
constexpr uint8_t kwFillNew = 0xCD;
constexpr uint8_t kwFillFreed = 0xFD;

// Event kinds of allocation hooks and the failure callback.
enum kwAllocationEventKind : uint32_t {
  kwAllocationEventFailed = 1,
  kwAllocationEventAllocated = 14,
  kwAllocationEventFreed = 16,
};

// Passed to hooks and to the failure callback.
struct kwAllocationEvent {
  kwMemoryPool* pool;
  void* address;
  size_t size;
  int32_t ordinal;
  uint32_t kind;   // kwAllocationEventKind
  int32_t reserved[4];  // always -1
};

using kwAllocationHookCallback = int (*)(const kwAllocationEvent* event);
using kwAllocationFailureCallbackType = int (*)(const kwAllocationEvent* event);

// Settings of one allocation hook, in the order the hook table keeps them.
struct kwAllocationHookSettings {
  uint32_t ownerWord;      // kept for the hook's owner (0)
  void* addressFilter;     // null = any
  uint32_t sizeFilter;     // 0 = any
  int32_t ordinalFilter;   // -1 = any
  uint32_t eventMask;      // bit set of event kinds (all ones by default)
  uint32_t poolMask[4];    // bit (n mod 32) of word (n / 32) stands for pool index n
};

constexpr int kwAllocationHookSlots = 4;

// Process-wide failure callback; default kwMemoryPool::logAllocationFailure.
// Callers may clear it around an allocation whose failure they handle.
extern kwAllocationFailureCallbackType kwAllocationFailureCallback;

// Callback of walk: (address, size, used, user data).
using kwMemoryWalkCallback = void (*)(void* address, size_t size, bool used, void* user);

// Registered fields, in memory order (also their registration order).
#define KW_FIELDS_kwMemoryPool(F)                                               \
  F(_active, kwBoolMetaField)                                                   \
  F(_poolIndex, kwIntMetaField, kwDefault(-1))                                  \
  F(_address, kwRawRefMetaField)                                                \
  F(_size, kwSizeTypeMetaField)                                                 \
  F(_alignment, kwUnsignedIntMetaField)                                         \
  F(_lock, kwObjectRefMetaField, kwRefersTo<kwSemaphore>())                     \
  F(_owner, kwObjectRefMetaField, kwRefersTo<kwThread>(), kwNotCounted())       \
  F(_reportThreadSafety, kwBoolMetaField, kwDefault(true))                      \
  F(_kilnworksMemory, kwBoolMetaField, kwDefault(true))                         \
  F(_reportOnFailure, kwBoolMetaField, kwDefault(true))                         \
  F(_useSentinels, kwBoolMetaField)                                             \
  F(_fillMemory, kwBoolMetaField)                                               \
  F(_checkIntegrity, kwBoolMetaField)                                           \
  F(_blocksAllocated, kwSizeTypeMetaField)                                      \
  F(_peakBlocksAllocated, kwSizeTypeMetaField)                                  \
  F(_userAllocated, kwSizeTypeMetaField)                                        \
  F(_peakUserAllocated, kwSizeTypeMetaField)                                    \
  F(_totalAllocated, kwSizeTypeMetaField)                                       \
  F(_peakTotalAllocated, kwSizeTypeMetaField)                                   \
  F(_ordinal, kwIntMetaField)                                                   \
  F(_name, kwStringMetaField)

class kwMemoryPool : public kwObject {
  KW_CLASS(kwMemoryPool, kwObject, KW_FIELDS_kwMemoryPool)
 public:
  // Plain constructor for pools built without their meta object: pool index
  // -1, _kilnworksMemory and _reportOnFailure true, other flags false, all
  // counters 0.
  kwMemoryPool();
  ~kwMemoryPool() override;

  // Virtual operations, in slot order after the kwObject operations.
  virtual int activate();                                                 // 1
  virtual int deactivate();                                               // 2
  virtual int setMemory(void* address, size_t size);                      // 3
  virtual int createMemory(kwMemoryPool* parent, size_t size, unsigned alignment);  // 4
  virtual unsigned getMinimumAlignment() const;                           // 5
  virtual int setThreadSafe(bool on);                                     // 6
  virtual bool isRangeBased() const = 0;                                  // 7
  virtual bool supportsSentinels() const { return true; }                 // 8
  virtual void reportLeaks() {}                                           // 9
  virtual size_t getAllocationSize(const void* /*block*/) const { return 0; }  // 10
  virtual bool contains(const void* address) const;                       // 11
  virtual void* allocateBlock(size_t size, unsigned alignment) = 0;       // 12
  virtual void* reallocateBlock(void* block, size_t size, unsigned alignment) = 0;  // 13
  virtual int freeBlock(void* block) = 0;                                 // 14
  virtual void* allocateSizedBlock(size_t size, unsigned alignment) { return allocateBlock(size, alignment); }  // 15
  virtual int freeSizedBlock(void* block, size_t /*size*/) { return freeBlock(block); }  // 16
  virtual int walk(kwMemoryWalkCallback /*callback*/, void* /*user*/) { return 0; }  // 17
  virtual int checkIntegrity() { return 0; }                              // 18
  // Kinds that can share their block with a partner override this (19).
  virtual int pairWith(kwMemoryPool* /*other*/) { return 1; }
  // True for alias pools (they register in the alias list).
  virtual bool isAliasPool() const { return false; }
  // Pool indices this kind can carry: every object header holds 10 bits; a
  // kind whose block tags hold fewer says so, and the memory context never
  // gives it an index at or above the limit.
  virtual unsigned getPoolIndexLimit() const { return kwObjectPoolIndexLimit; }

  // Caller operations; all run allocateCommon. The two busiest are inline.
  void* allocate(size_t size) { return allocateEntry(size); }
  void* allocateAligned(size_t size, unsigned alignment);
  void* callocate(size_t count, size_t size);
  void* callocateAligned(size_t count, size_t size, unsigned alignment);
  void* reallocate(void* block, size_t size);
  void* reallocateAligned(void* block, size_t size, unsigned alignment);
  void free(void* block) {
    if (block != nullptr) freeEntry(block);
  }
  char* duplicateString(const char* text);
  void* allocateSized(size_t size, unsigned alignment);
  void* callocateSized(size_t count, size_t size, unsigned alignment);
  void freeSized(void* block, size_t size);
  size_t getAvailableBytes() const;

  void* allocateCommon(void* oldBlock, size_t size, unsigned alignment, bool recordsSize, size_t freeSize);
  // allocateCommon for allocate and free, with the arguments those give it;
  // the plain case goes straight to the kind.
  void* allocateEntry(size_t size);
  void freeEntry(void* block);

  // Hooks (process-wide; change them while no other thread allocates).
  static void addAllocationHook(kwAllocationHookCallback callback, const kwAllocationHookSettings* settings);
  static void removeAllocationHook(kwAllocationHookCallback callback);
  static void initAllocationHookSettings(kwAllocationHookSettings* settings);
  static void clearAllocationHookPoolMask(kwAllocationHookSettings* settings);
  static void setAllocationHookPoolBit(kwAllocationHookSettings* settings, unsigned poolIndex);
  static int getAllocationHookCount();

  // Default failure callback: reports the failed allocation as an error.
  static int logAllocationFailure(const kwAllocationEvent* event);

  // Formats a byte count with a comma before every group of three digits
  // from the right (1048576 -> "1,048,576"); returns buffer.
  static const char* formatGroupedSize(size_t value, char* buffer, size_t capacity);

  // Accessors used across the memory code.
  int getPoolIndexValue() const { return _poolIndex; }
  void setPoolIndexValue(int index) { _poolIndex = index; }
  bool isActive() const { return _active; }
  // The name as text ("" when unnamed).
  const char* getName() const { return _name.c_str(); }
  const kwStringRef& getNameRef() const { return _name; }
  // Interned in the default string pool; null or "" clears it.
  void setName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
      _name.clear();
    } else {
      _name.assign(name);
    }
  }
  void setName(const kwStringRef& name) { _name = name; }

  // Registered fields, in memory order.
  bool _active = false;
  int _poolIndex = -1;
  void* _address = nullptr;
  size_t _size = 0;
  unsigned _alignment = 0;
  kwSemaphore* _lock = nullptr;
  kwThread* _owner = nullptr;           // not counted
  bool _reportThreadSafety = true;
  bool _kilnworksMemory = true;
  bool _reportOnFailure = true;
  bool _useSentinels = false;
  bool _fillMemory = false;
  bool _checkIntegrity = false;
  size_t _blocksAllocated = 0;
  size_t _peakBlocksAllocated = 0;
  size_t _userAllocated = 0;
  size_t _peakUserAllocated = 0;
  size_t _totalAllocated = 0;
  size_t _peakTotalAllocated = 0;
  int _ordinal = 0;
  kwStringRef _name;

  // Not registered: the pool that createMemory took the block from, used to
  // give an owned block back when no memory context can find its pool.
  kwMemoryPool* _parentPool = nullptr;

  // A budgeted pool: the setting that sizes it (a settings path kept by the
  // caller, such as "Memory/@persistentPoolMiB"). Such a pool reports its
  // first failed allocation naming the setting and its budget, and counts
  // the later ones without a report until resetFailureReport.
  void setBudgetSetting(const char* setting) { _budgetSetting = setting; }
  const char* getBudgetSetting() const { return _budgetSetting; }
  // The bytes the pool may hold at most: its size, or the limit it grows to.
  virtual size_t getBudgetBytes() const { return _size; }
  // Failed allocations since the pool was made (reported or not).
  size_t getFailedAllocationCount() const { return _failedAllocations; }
  void resetFailureReport() { _budgetReported = false; }

 protected:
  // Concrete kinds call deactivate() from their destructor when still active
  // (the base destructor cannot reach the kind's deactivate).
  void userRelease() override;

  // Gives an owned block (_kilnworksMemory) back to the pool that holds it
  // and forgets it; used by the kinds' deactivate.
  void freeOwnedBlock();
  // Makes the whole block usable again for the sanitizer (pool_poisoning.h):
  // a kind's deactivation calls it before the block goes back to its owner.
  void unpoisonBlock();
  // Releases the lock (if any) and clears it.
  void dropLock();
  // Used by a kind whose own activation checks fail after the common part:
  // leaves the context's tables again and stays inactive.
  void undoActivation();
  // The name used in reports: _name, else the class name, else "Memory Pool".
  const char* getReportName() const;

  // The shared statistics rule: new user size n, old user size o, new total
  // t, old total t0.
  void updateStatistics(size_t n, size_t o, size_t t, size_t t0);
  void raisePeaks();

  // The plain case of allocate (size not 0) and free (block not null) on a
  // pool with a lock: take the lock, then what allocateCommon does with
  // nothing switched on (the ordinal, the alignment rule, the kind's
  // operation, the failure report), then give the lock back. A kind may
  // override them with the same steps and its own operation inline.
  virtual void* lockedAllocate(size_t size);
  virtual void lockedFree(void* block);
  // The failure report of an allocation of `size` bytes.
  __attribute__((noinline)) void reportFailure(size_t size);

 private:
  const char* _budgetSetting = nullptr;
  size_t _failedAllocations = 0;
  bool _budgetReported = false;

  // allocateCommon's two paths (memory_pool.cpp): the plain one, and the
  // one with checks, hooks and byte work; and the failure report of both.
  void* plainOperation(void* oldBlock, size_t size, unsigned alignment, bool recordsSize, size_t freeSize);
  __attribute__((noinline)) void* lockedPlainOperation(void* oldBlock, size_t size, unsigned alignment,
                                                       bool recordsSize, size_t freeSize);
  __attribute__((noinline)) void* checkedOperation(void* oldBlock, size_t size, unsigned alignment, bool recordsSize,
                                                   size_t freeSize);
  // The plain case of allocate and free (memory_pool.cpp).
  bool isPlain() const;
  void* plainAllocate(size_t size);
};

// Holds a pool's lock for a scope and marks it as held by the calling
// thread. allocateCommon takes a pool's lock this way; the address search of
// a paired pool, which may run inside such a hold (a descriptor list that
// grows frees its old block, and freeing asks every pool whether it holds
// the address), then finds the lock its own thread holds and does not wait
// for it. A null lock does nothing.
class kwPoolLockGuard {
 public:
  enum Mode { kWait, kSkipWhenHeld };
  // Inline so that a pool without a lock pays one test.
  explicit kwPoolLockGuard(kwSemaphore* lock, Mode mode = kWait) {
    if (lock != nullptr) take(lock, mode);
  }
  ~kwPoolLockGuard() {
    if (_lock != nullptr) drop();
  }
  kwPoolLockGuard(const kwPoolLockGuard&) = delete;
  kwPoolLockGuard& operator=(const kwPoolLockGuard&) = delete;

  // True when the calling thread holds `lock` through a guard.
  static bool isHeldByCurrentThread(const kwSemaphore* lock);

 private:
  void take(kwSemaphore* lock, Mode mode);
  void drop();
  kwSemaphore* _lock = nullptr;  // null: nothing taken
  bool _recorded = false;
};

}  // namespace Core
