#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The root of every reflected engine object.
//
// An object is a virtual table pointer followed by one 32-bit count word:
//   [31..22 pool index | 21 has handle | 20 - | 19 not pooled | 18..0 reference count]
// The count changes only by atomic addition; bits 19 and 21 change with atomic
// bit operations so that a concurrent add-ref or release is never lost.
//
// This is the object's first form: reference counting, the pool index and
// destruction into the pool. The meta-object passes of destruction (instance
// count, field release) join it with the meta registry; until the object
// system is active, destruction calls userRelease and frees the memory only.

namespace Core {

class kwMetaObject;
class kwMemoryPool;

constexpr uint32_t kwObjectCountMask = 0x7FFFFu;      // bits 0-18
constexpr uint32_t kwObjectNotPooledBit = 0x80000u;   // bit 19
constexpr uint32_t kwObjectHasHandleBit = 0x200000u;  // bit 21
constexpr uint32_t kwObjectPoolIndexShift = 22;       // bits 22-31
constexpr uint32_t kwObjectPoolIndexLimit = 1024;     // indices that fit 10 bits

class kwObject {
 public:
  // Plain constructor used by the memory pools for their own objects: count 1
  // with the pool's index in bits 22-31 (0 when no pool is given).
  explicit kwObject(kwMemoryPool* pool = nullptr);
  kwObject(const kwObject&) = delete;
  kwObject& operator=(const kwObject&) = delete;
  virtual ~kwObject() = default;

  // The sixteen operations every reflected class has, in slot order.
  virtual kwMetaObject* getMeta() const { return nullptr; }     // 0
  virtual void userAllocateFields(bool /*constructing*/) {}     // 1
  virtual void userDeallocateFields() {}                        // 2
  virtual void userDeepCopy(kwObject* /*source*/) {}            // 3
  virtual void userShallowCopy(kwObject* /*source*/) {}         // 4
  virtual void userInstantiate(bool /*fromFile*/) {}            // 5
  virtual void userRelease() {}                                 // 6
  virtual void onConstructed(bool /*constructing*/) {}          // 7
  virtual void preWrite() {}                                    // 8
  virtual void postWrite() {}                                   // 9
  virtual void preparePlatformWrite() {}                        // 10
  virtual void finishPlatformWrite() {}                         // 11
  virtual void postRead() {}                                    // 12
  virtual void onFileLoaded() {}                                // 13
  virtual void clean() {}                                       // 14
  virtual bool rootAllInstances() const { return false; }       // 15

  // Drops one reference; destroys the object when it was the last.
  void release();

  uint32_t getCountWord() const { return _countWord.load(std::memory_order_relaxed); }
  uint32_t getRefCount() const { return getCountWord() & kwObjectCountMask; }
  uint32_t getPoolIndex() const { return getCountWord() >> kwObjectPoolIndexShift; }
  bool isNotPooled() const { return (getCountWord() & kwObjectNotPooledBit) != 0; }
  bool hasHandle() const { return (getCountWord() & kwObjectHasHandleBit) != 0; }

  // The pool with the index in bits 22-31 (pool list of the memory context).
  kwMemoryPool* getMemoryPool() const;

  void addRefInternal() { _countWord.fetch_add(1, std::memory_order_relaxed); }
  void setCountBits(uint32_t bits) { _countWord.fetch_or(bits, std::memory_order_relaxed); }
  void clearCountBits(uint32_t bits) { _countWord.fetch_and(~bits, std::memory_order_relaxed); }
  // Replaces bits 22-31 (used when a pool object learns its own index).
  void setPoolIndexBits(uint32_t poolIndex);

 protected:
  // Frees an object whose count reached zero; called only from release.
  virtual void destroy();

 private:
  std::atomic<uint32_t> _countWord;
};

void kwObjectAddRef(kwObject* object);
void kwObjectAddRefNonNull(kwObject* object);
void kwObjectRelease(kwObject* object);
void kwObjectReleaseNonNull(kwObject* object);
// Adds a reference to the new object first, then releases the old one, so
// that assigning an object to itself keeps it alive.
void kwObjectReplaceRef(kwObject* oldObject, kwObject* newObject);

// True once the registration lists exist and the root classes are
// registered; false again after shut-down switches it off. Until then objects
// are destroyed without their field passes.
bool kwIsObjectSystemActive();
void kwSetObjectSystemActive(bool active);

}  // namespace Core
