#pragma once

#include <atomic>
#include <cstdint>

#include "core/object/handles/handle_name.h"

// kwHandle: a counted pointer to a shared handle record, the name pair of an
// object and, while one is bound, the object itself. All handles for one
// name share one record, kept by the object handle manager.
//
// Record references: the manager's handle table holds one while the record
// is in the table; every kwHandle on the record holds one; a record with a
// bound object holds one on itself. When a drop leaves only the table's
// reference (or, on a collapsing redirect, the table's and the binding's:
// word 0x1000002) the record is retired.
//
// Redirects: a record bound to a kwHandleRedirect object is an alias.
//   bit 24, collapsing redirect (an object moved to another name): a handle
//           that reads it is re-pointed at the target record for good;
//   bit 25, redirect (an alias made on request): reads follow it every time.
//
// Threads: counts change only atomically, so handles are copied and dropped
// on any thread. A drop that may retire the record (its count falls to the
// table's or the binding's) is made under the manager's lock, as are all
// lookups that take a reference from the table, so a record is never found
// and retired at once. A kwHandle object itself is not shared between
// threads while one of them reads it (reading may collapse it in place).

namespace Core {

class kwObject;
class kwObjectHandleManager;

constexpr uint32_t kwHandleCountMask = 0xFFFFFFu;          // bits 0-23
constexpr uint32_t kwHandleCollapsingBit = 0x1000000u;     // bit 24
constexpr uint32_t kwHandleRedirectBit = 0x2000000u;       // bit 25
// A collapsing redirect held by the table and its binding only.
constexpr uint32_t kwHandleCollapsingIdleWord = kwHandleCollapsingBit | 2u;

class kwHandle {
 public:
  // The handle record. Counts and flags:
  //   [31..26 zero | 25 redirect | 24 collapsing redirect | 23..0 count]
  // The name comes first here (the handle name keeps the namespace first).
  struct Data {
    std::atomic<uint32_t> _countWord{0};
    kwName _name;
    kwName _namespace;
    kwObject* _object = nullptr;  // one reference held; a kwHandleRedirect for aliases

    uint32_t getCount() const { return _countWord.load(std::memory_order_acquire) & kwHandleCountMask; }
    uint32_t getFlags() const { return _countWord.load(std::memory_order_acquire) & ~kwHandleCountMask; }
    bool isCollapsing() const { return (_countWord.load(std::memory_order_acquire) & kwHandleCollapsingBit) != 0; }
    bool isRedirect() const { return (_countWord.load(std::memory_order_acquire) & kwHandleRedirectBit) != 0; }
    void addRef() { _countWord.fetch_add(1, std::memory_order_relaxed); }
    unsigned long long getKey() const {
      return static_cast<unsigned long long>(_name.getHash()) |
             (static_cast<unsigned long long>(_namespace.getHash()) << 32);
    }
  };

  kwHandle() = default;
  // The manager's record for the name, created when there is none; null for
  // an invalid name.
  explicit kwHandle(const kwHandleName& name);
  // Takes over a reference the caller already holds on the record.
  static kwHandle adopt(Data* record) {
    kwHandle handle;
    handle._data = record;
    return handle;
  }
  kwHandle(const kwHandle& other);
  kwHandle(kwHandle&& other) noexcept : _data(other._data) { other._data = nullptr; }
  kwHandle& operator=(const kwHandle& other);
  kwHandle& operator=(kwHandle&& other) noexcept;
  ~kwHandle() { release(); }

  // initFromName on a handle that holds nothing: the kwHandle(name) rule.
  void initFromName(const kwHandleName& name);
  // Refers to obj's record: null releases the handle; an object without a
  // handle gets a runtime handle (and its has-handle bit).
  void assignObject(kwObject* obj);
  // Drops the reference by the release rule; the handle is null afterwards.
  void release();

  bool isNull() const { return _data == nullptr; }
  explicit operator bool() const { return _data != nullptr; }
  // The bound object, following redirects (collapsing ones in place).
  kwObject* getObject();
  kwObject* getObject() const { return const_cast<kwHandle*>(this)->getObject(); }
  // The record after collapsing.
  Data* getInternalData();
  // The record as held, without collapsing.
  Data* getRawData() const { return _data; }
  const kwName& getNamespace();
  const kwName& getName();
  // Name hash low, namespace hash high, after collapsing; 0 for null.
  unsigned long long getKey();
  // Replaces the record by its redirect target's record.
  void resolveRedirect();

  // Text forms: "0x0.0x0" for null, "ns.name", with "0x%x" for each part
  // that has a hash but no text. fromString parses that form (null text,
  // "", "0", "(null)" and text without a dot give a null handle) and returns
  // the number of characters read.
  kwStringRef toString();
  int fromString(const char* text);

  bool operator==(const kwHandle& other) const { return _data == other._data; }
  bool operator!=(const kwHandle& other) const { return _data != other._data; }

  // The release of a record whose count fell to the retiring level.
  static void releaseRecord(kwHandle& handle);
  // Binds (obj non-null) or unbinds (null) a record; the manager's lock is
  // held by the caller.
  static void setObjectInternal(kwHandle& handle, kwObject* obj);

 private:
  friend class kwObjectHandleManager;
  Data* _data = nullptr;
};

// The equality kwAppendUnique uses for handles: both records after
// collapsing redirects, so a handle that still holds a collapsing redirect
// finds the element that holds its target. The stored handle (and a
// caller's handle that is not const) is collapsed in place.
inline bool kwSameElement(kwHandle& stored, kwHandle& value) {
  return stored.getInternalData() == value.getInternalData();
}
inline bool kwSameElement(kwHandle& stored, const kwHandle& value) {
  kwHandle resolved(value);
  return stored.getInternalData() == resolved.getInternalData();
}

// A handle whose object is read as a T.
template <class T>
class kwSmartHandle : public kwHandle {
 public:
  kwSmartHandle() = default;
  explicit kwSmartHandle(const kwHandleName& name) : kwHandle(name) {}
  kwSmartHandle(const kwHandle& other) : kwHandle(other) {}  // NOLINT: same record
  T* get() { return static_cast<T*>(getObject()); }
  T* operator->() { return get(); }
};

}  // namespace Core
