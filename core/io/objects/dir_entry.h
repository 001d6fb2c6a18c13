#pragma once

#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"

// Directory entries: one per thing an object file stores or refers to.
// `_ref` is the object or memory block the entry stands for, `_index` its
// position in the in-file directory (kwDirectory). The base entry stands for
// a raw reference (an object reached through a field that does not own it):
// it holds `_ref` without a reference. The object entry and the object
// kinds of external entries count `_ref` (their registered `_ref` is an
// object reference in place of the inherited raw one).
//
// The entry operations take the in-file directory that drives them (the
// KWB file when reading or writing one); everything of the file format they
// need they reach through kwDirectory's file operations.

namespace Core {

class kwDirectory;
class kwMetaObject;

#define KW_FIELDS_kwDirEntry(F)                                 \
  F(_index, kwIntMetaField, kwDefault(-1), kwNotPersistent())   \
  F(_ref, kwRawRefMetaField, kwNotPersistent())

class kwDirEntry : public kwNamedObject {
  KW_CLASS(kwDirEntry, kwNamedObject, KW_FIELDS_kwDirEntry)
  kwDirEntry() = default;
  // Clears the reference (setRef null) before the object release.
  void userRelease() override;

  // The operations entries add after those of kwObject, in slot order.
  virtual void setRef(void* object) { _ref = object; }                       // 1
  virtual void retainRef(void* /*object*/) {}                                // 2
  virtual void releaseRef(void* /*object*/) {}                               // 3
  virtual kwDirEntry* getSharedEntry(kwDirectory* /*file*/) { return this; } // 4
  virtual void retainSharedRef(void* /*object*/) {}                          // 5
  virtual void releaseSharedRef(void* /*object*/) {}                         // 6
  virtual void setMemoryPoolHandle(int /*id*/) {}                            // 7
  virtual int getMemoryPoolHandle() const { return -1; }                     // 8
  // 9: creates or finds what the entry stands for; 0 or 1.
  virtual int instantiate(kwDirectory* /*file*/) { return 0; }
  virtual void resolve(kwDirectory* /*file*/) {}                             // 10
  virtual int readData(kwDirectory* /*file*/) { return 0; }                  // 11
  virtual int readMemory(kwDirectory* /*file*/) { return 0; }                // 12
  virtual void finishLoad() {}                                               // 13
  void onFileLoaded() override {}                                            // 14
  virtual void prepareWrite() {}                                             // 15
  virtual void registerForWrite(kwDirectory* /*file*/) {}                    // 16
  virtual int writeData(kwDirectory* /*file*/) { return 0; }                 // 17
  virtual int writeMemory(kwDirectory* /*file*/) { return 0; }               // 18
  virtual int getSize() const { return 0; }                                  // 19
  virtual void clearRef() { setRef(nullptr); }                               // 20
  virtual void dump();                                                       // 21

  void* getRef() const { return _ref; }
  kwObject* getObject() const { return static_cast<kwObject*>(_ref); }
  int getIndex() const { return _index; }
  void setIndex(int index) { _index = index; }

  int _index = -1;
  void* _ref = nullptr;
};

#define KW_FIELDS_kwObjectDirEntry(F)                                                                   \
  F(_typeMeta, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotCounted(), kwNotPersistent())     \
  F(_typeMetaIndex, kwIntMetaField, kwDefault(-1))                                                      \
  F(_memoryPoolHandle, kwIntMetaField, kwDefault(-1))

// The entry of an object stored in the file.
class kwObjectDirEntry : public kwDirEntry {
  KW_CLASS(kwObjectDirEntry, kwDirEntry, KW_FIELDS_kwObjectDirEntry)
  kwObjectDirEntry() = default;

  void setRef(void* object) override;
  void retainRef(void* object) override;
  void releaseRef(void* object) override;
  // With sharing: an equal entry of the file's entry pool (same class,
  // name and pool, not excluded from sharing), else this entry, entered in
  // the pool.
  kwDirEntry* getSharedEntry(kwDirectory* file) override;
  void retainSharedRef(void* object) override;
  void releaseSharedRef(void* object) override;
  void setMemoryPoolHandle(int id) override { _memoryPoolHandle = id; }
  int getMemoryPoolHandle() const override { return _memoryPoolHandle; }
  // Creates the object of the file's class `_typeMetaIndex` for loading in
  // the pool of `_memoryPoolHandle` (-1, 7 and 8: Default). An unknown class
  // gives a null object and 0.
  int instantiate(kwDirectory* file) override;
  int readData(kwDirectory* file) override;
  void finishLoad() override;
  void onFileLoaded() override;
  // The class's save meta, when it has one, replaces `_typeMeta`.
  void prepareWrite() override;
  void registerForWrite(kwDirectory* file) override;
  int writeData(kwDirectory* file) override;
  int getSize() const override;
  void dump() override;

  kwMetaObject* _typeMeta = nullptr;
  int _typeMetaIndex = -1;
  int _memoryPoolHandle = -1;
};

// The count an entry carries in its count bits to be excluded from sharing
// (the low 19 bits all ones).
constexpr uint32_t kwDirEntryUnsharedCount = 0x7FFFFu;

// The pool for a recorded pool id: -1, 7 (Default) and 8 (Current) and ids
// bound to no pool give the Default pool.
class kwMemoryPool;
kwMemoryPool* kwDirEntryPoolForHandle(int id);

}  // namespace Core
