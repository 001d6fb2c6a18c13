#pragma once

#include "core/runtime/text/string_pool.h"

// An interned string: one pointer to the text of a string-pool entry, or null
// for the empty reference. Copies share the entry and add one reference;
// destruction and reassignment drop one. Two references of one pool are
// equal exactly when their texts are, so equality is a pointer comparison.
//
// The empty text "" is interned like any other text; it is not the empty
// reference (c_str() of both is "", and isEmpty() is true for both).

namespace Core {

class kwStringBuf;

class kwStringRef {
 public:
  kwStringRef() = default;
  // Interned in the default pool; null gives the empty reference.
  explicit kwStringRef(const char* text);
  // Interned in `pool` (the default pool when null).
  kwStringRef(const char* text, kwStringPool* pool);
  // The buffer's text, interned in the default pool.
  explicit kwStringRef(const kwStringBuf& buffer);
  kwStringRef(const kwStringRef& other);
  kwStringRef(kwStringRef&& other) noexcept : _data(other._data) { other._data = nullptr; }
  ~kwStringRef() { drop(); }

  kwStringRef& operator=(const kwStringRef& other);
  kwStringRef& operator=(kwStringRef&& other) noexcept;

  // The new text is interned before the old reference is dropped, so
  // assigning a reference its own text never frees the entry.
  void assign(const char* text);
  void assign(const char* text, kwStringPool* pool);
  void assignBuffer(const kwStringBuf& buffer);
  // Drops the reference; the empty reference remains.
  void clear() { drop(); }

  bool operator==(const kwStringRef& other) const { return _data == other._data; }
  bool operator!=(const kwStringRef& other) const { return _data != other._data; }

  // The text; "" for the empty reference.
  const char* c_str() const { return _data != nullptr ? _data : ""; }
  // The pooled text, or null for the empty reference.
  const char* get() const { return _data; }
  bool isEmpty() const { return _data == nullptr || _data[0] == '\0'; }
  // The pool holding the text, or null for the empty reference.
  kwStringPool* getPool() const { return _data != nullptr ? kwStringPool::entryOf(_data)->block->owner : nullptr; }

  // Hands the entry to its owner pool's release.
  static void releaseData(kwStringPoolBlock* block, kwStringPoolEntry* entry);

 private:
  static const char* internIn(const char* text, kwStringPool* pool);
  void drop();

  const char* _data = nullptr;
};

}  // namespace Core
