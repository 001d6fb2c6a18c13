#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The root of every reflected engine object.
//
// An object is a virtual table pointer followed by one 32-bit count word:
//   [31..22 pool index | 21 has handle | 20 - | 19 not pooled | 18..0 reference count]
// The count changes only by atomic addition; bits 19 and 21 change with atomic
// bit operations (fetch_or / fetch_and) so that a concurrent add-ref or
// release is never lost. On this host the header is 16 bytes (8-byte table
// pointer, the 4-byte word, padding that a subclass may use); offsets of
// subclass members always come from offsetof, never from an assumed layout.
//
// Construction. Objects are built by their meta object: it allocates a zeroed
// block and runs the class's generated construct function, which places the
// object with its no-init constructor (`new (memory) X(kwNoInit{})`). That
// constructor acquires nothing, so the object equals the zeroed block plus
// its virtual table; the meta fields then give every field its default. Only
// the memory pools' own objects and the bootstrap classes (built before the
// object system is active) use plain constructors.

namespace Core {

class kwMetaObject;
class kwMetaField;
class kwMetaObjectList;
class kwDirectory;
struct kwTraversalChain;
class kwMemoryPool;
class kwStringRef;
class kwObject;
template <class T>
class kwSmartPointer;
struct kwCallbackList;

constexpr uint32_t kwObjectCountMask = 0x7FFFFu;      // bits 0-18
constexpr uint32_t kwObjectNotPooledBit = 0x80000u;   // bit 19
constexpr uint32_t kwObjectHasHandleBit = 0x200000u;  // bit 21
constexpr uint32_t kwObjectPoolIndexShift = 22;       // bits 22-31
constexpr uint32_t kwObjectPoolIndexLimit = 1024;     // indices that fit 10 bits

// Tag of the constructor that meta objects use: every reflected class has an
// `explicit X(kwNoInit)` that forwards to its parent's and acquires nothing.
struct kwNoInit {};

// Places an object of a class into zeroed memory; the class's identity in its
// meta object (its `_vTablePointer`). Null for abstract classes.
using kwConstructFunction = kwObject* (*)(void* memory);

class kwObject {
 public:
  // Plain constructor used by the memory pools for their own objects: count 1
  // with the pool's index in bits 22-31 (0 when no pool is given).
  explicit kwObject(kwMemoryPool* pool = nullptr);
  // Used by meta objects: the count word stays 0 until the instantiation
  // writes it (count 1 and the pool index).
  explicit kwObject(kwNoInit) : _countWord(0) {}
  kwObject(const kwObject&) = delete;
  kwObject& operator=(const kwObject&) = delete;
  virtual ~kwObject() = default;

  // The sixteen operations every reflected class has, in slot order.
  virtual kwMetaObject* getMeta() const;                        // 0
  virtual void userAllocateFields(bool /*constructing*/) {}     // 1
  virtual void userDeallocateFields() {}                        // 2
  virtual void userDeepCopy(kwObject* /*source*/) {}            // 3
  virtual void userShallowCopy(kwObject* /*source*/) {}         // 4
  virtual void userInstantiate(bool /*fromFile*/) {}            // 5
  virtual void userRelease() {}                                 // 6
  virtual void onConstructed(bool /*constructing*/) {}          // 7
  virtual void preWrite();                                      // 8: every field's preWrite
  virtual void postWrite() {}                                   // 9
  virtual void preparePlatformWrite() {}                        // 10
  virtual void finishPlatformWrite() {}                         // 11
  virtual void postRead() {}                                    // 12
  virtual void onFileLoaded() {}                                // 13
  virtual void clean();                                         // 14: every field's clean
  virtual bool rootAllInstances() const { return false; }       // 15

  // Drops one reference; destroys the object when it was the last. An object
  // bound to a handle whose count drops from 2 to 1 is unbound (and with that
  // destroyed) through the handle manager.
  //
  // The count step is inline, so that dropping a reference that is not the
  // last costs one atomic subtraction where it is made; destruction and the
  // handle path are out of line (releaseLast). The handle bit and the old
  // count both come from the word the subtraction returns: a word read
  // before it could miss a handle bound meanwhile, and the object would then
  // outlive its last outside reference.
  void release() {
    const uint32_t word = _countWord.fetch_sub(1, std::memory_order_acq_rel);
    const uint32_t oldCount = word & kwObjectCountMask;
    if (oldCount > 2 || (oldCount == 2 && (word & kwObjectHasHandleBit) == 0)) [[likely]] return;
    releaseLast(word, oldCount);
  }

  uint32_t getCountWord() const { return _countWord.load(std::memory_order_relaxed); }
  uint32_t getRefCount() const { return getCountWord() & kwObjectCountMask; }
  uint32_t getPoolIndex() const { return getCountWord() >> kwObjectPoolIndexShift; }
  bool isNotPooled() const { return (getCountWord() & kwObjectNotPooledBit) != 0; }
  bool hasHandle() const { return (getCountWord() & kwObjectHasHandleBit) != 0; }

  // The pool with the index in bits 22-31 (pool list of the memory context).
  kwMemoryPool* getMemoryPool() const;

  // True when the object's meta is the given meta or derives from it.
  bool isOfType(const kwMetaObject* meta) const;
  // The name of the object's meta; "<uninitialized>" when the object system
  // is not active or the object has no meta.
  const char* getTypeName() const;
  // The address of the meta's `_name`; null without a meta.
  const kwStringRef* getTypeNameRef() const;

  // Blocks from the pool that holds the object (sizes in bytes).
  void* allocateInOwnPool(size_t size);
  void* allocateAlignedInOwnPool(size_t size, unsigned alignment);

  // Completes an object that an object-file reader filled (load mode):
  // userAllocateFields(false), onConstructed(false), userInstantiate(true),
  // then the meta's instance count.
  void finishLoad();
  // Runs every field's construct operation again, then onConstructed(true).
  void reconstructFields();
  // The defaults pass of construction: each field's construct operation by
  // its construct kind (fields that own their construction are skipped),
  // then onConstructed(true).
  void applyFieldDefaults(kwMetaObject* meta);

  // Copy, comparison, traversal and dump through the meta fields (each field
  // acts by its kind and its `_properties` policies; object_copy.cpp).
  // Shallow copy: every field's shallow copy kind, then userShallowCopy.
  void copyFieldsFrom(kwObject* source);
  // Deep copy: clean on both, every field's deep copy kind, then
  // userDeepCopy. The two objects are of the same class.
  void copyAllFrom(kwObject* source);
  // Mode 0 shallow, 1 deep, any other nothing.
  void copyFrom(kwObject* source, int mode);
  // A new instance of this object's class (in pool, or the class's pool or
  // Default) copied in the mode; null when the class cannot be instantiated.
  kwObject* createCopy(kwMemoryPool* pool, int mode);
  // createCopy in the pool that holds this object.
  kwObject* clone(int mode);
  // createCopy (in pool) and clone into a smart pointer, which takes the one
  // reference; null when no copy was made.
  void cloneIntoRef(kwSmartPointer<kwObject>& out, kwMemoryPool* pool, int mode);
  void cloneIntoRefSamePool(kwSmartPointer<kwObject>& out, int mode);
  // The three comparisons: false for different classes, else every field's
  // operation selected by the comparison's bits.
  bool equals1(const kwObject* other) const;
  bool equals2(const kwObject* other) const;
  bool equals3(const kwObject* other) const;
  // Visits the object graph from this object; the chain stops cycles.
  void traverseReferences(int (*visitor)(kwObject*, kwMetaField*, void*), void* data, const kwTraversalChain* chain);
  // "%s%p (type %s)"; with depth > 0 the fields, indented by one tab.
  void dump(int depth, const char* indent);

  // Binary field records (raw_fields.cpp). A record is the class index and
  // the record size (two 32-bit words, header included), then the raw data
  // of every persistent field of the written class in `_metaFields` order,
  // each part a multiple of 4 bytes. `swap` 1 means the file's byte order
  // differs from the host's.
  // 8 + every field's raw size (of the save meta when the class has one).
  int getRawSize();
  // Writes the record into out (getRawSize() bytes) and returns its size;
  // classes, when given, receives the written class and its ancestors.
  int writeRawFields(void* out, kwDirectory* directory, kwMetaObjectList* classes, int swap);
  // Reads a record of at most `available` bytes written for class meta; the
  // directory's stored-field map of the record's class index selects the
  // fields present, the others get their defaults. Returns the record size,
  // or -1 (reported) when the header, the map or a field would reach past
  // the record: the fields not read then also get their defaults. The input
  // is never modified.
  int readRawFields(const void* record, int available, kwDirectory* directory, kwMetaObject* meta, int swap);

  void addRefInternal() { _countWord.fetch_add(1, std::memory_order_relaxed); }
  // addRefInternal for an object that no other thread can reach, such as an
  // element that only its unlocked pool holds: a plain store where
  // addRefInternal makes an atomic addition. The load pairs with the release
  // that dropped the last outside reference, so what that thread did with
  // the object comes before what the new holder does.
  void addRefUnshared() { _countWord.store(_countWord.load(std::memory_order_acquire) + 1, std::memory_order_relaxed); }
  void setCountBits(uint32_t bits) { _countWord.fetch_or(bits, std::memory_order_relaxed); }
  void clearCountBits(uint32_t bits) { _countWord.fetch_and(~bits, std::memory_order_relaxed); }
  // Replaces bits 22-31 (used when a pool object learns its own index).
  void setPoolIndexBits(uint32_t poolIndex);
  // Count 1 with the pool index; used by instantiation before the object is
  // shared.
  void initCountWord(uint32_t poolIndex) {
    _countWord.store(1u | ((poolIndex & 0x3FFu) << kwObjectPoolIndexShift), std::memory_order_relaxed);
  }

  // The meta object of kwObject itself ("kwObject", no fields; its parent is
  // the hidden root "__internalObjectBase").
  static kwMetaObject* _classMeta;
  static kwMetaObject* getClassMetaBase() { return _classMeta; }
  static kwMetaObject* getClassMetaSafe();
  static kwCallbackList* registerClassMeta();
  static void registerClassFields() {}
  static void finishClassMeta();

 protected:
  // Frees an object whose count reached zero; called only from release.
  virtual void destroy();

 private:
  // The rest of release for an old count of 1 (destroy) or 2 with the handle
  // bit set (unbind through the handle manager); nothing for other counts.
  [[gnu::noinline]] void releaseLast(uint32_t word, uint32_t oldCount);

 private:
  std::atomic<uint32_t> _countWord;
};

inline void kwObjectAddRef(kwObject* object) {
  if (object != nullptr) object->addRefInternal();
}
inline void kwObjectAddRefNonNull(kwObject* object) { object->addRefInternal(); }
inline void kwObjectRelease(kwObject* object) {
  if (object != nullptr) object->release();
}
inline void kwObjectReleaseNonNull(kwObject* object) { object->release(); }
// Adds a reference to the new object first, then releases the old one, so
// that assigning an object to itself keeps it alive.
inline void kwObjectReplaceRef(kwObject* oldObject, kwObject* newObject) {
  if (newObject != nullptr) newObject->addRefInternal();
  if (oldObject != nullptr) oldObject->release();
}
// Clears a held counted reference, then drops it.
template <class T>
void kwObjectReleaseAndClear(T*& held) {
  T* object = held;
  held = nullptr;
  kwObjectRelease(object);
}

// True once the registration lists exist and the root classes are
// registered; false again after shut-down switches it off. Until then objects
// are destroyed without their field passes.
bool kwIsObjectSystemActive();
void kwSetObjectSystemActive(bool active);

// The handle path of release: the object handle manager installs a function
// that, under its lock, removes the binding of an object (dropping the
// reference the handle held). Null until the manager exists.
using kwObjectHandleReleaseFunction = void (*)(kwObject* object);
void kwSetObjectHandleReleaseFunction(kwObjectHandleReleaseFunction function);

}  // namespace Core
