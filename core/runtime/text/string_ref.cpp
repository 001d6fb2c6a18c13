/*
 * Turns text into counted pool references and keeps the count right through copying, assignment
 * and release. Constructors and assign take their pointer from internIn, which delivers it with
 * one reference already added, so it is stored without a further increment. A reference is given
 * up through drop, which hands the entry to the pool that owns its block.
 */
#include "core/runtime/text/string_ref.h"

#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"

namespace Core {

const char* kwStringRef::internIn(const char* text, kwStringPool* pool) {
  if (text == nullptr) return nullptr;
  if (pool == nullptr) pool = kwStringPool::getDefaultPool();
  if (pool == nullptr) {
    KW_REPORT_BREAK(kwReportError("String pool: no default pool; \"%.64s\" was not interned.", text));
    return nullptr;
  }
  return pool->findOrAdd(text);
}

kwStringRef::kwStringRef(const char* text) : _data(internIn(text, nullptr)) {}

kwStringRef::kwStringRef(const char* text, kwStringPool* pool) : _data(internIn(text, pool)) {}

kwStringRef::kwStringRef(const kwStringBuf& buffer) : _data(internIn(buffer.c_str(), nullptr)) {}

kwStringRef::kwStringRef(const kwStringRef& other) : _data(other._data) {
  // Relaxed order is enough, since other's own reference keeps the entry alive during the
  // increment.
  if (_data != nullptr) kwStringPool::entryOf(_data)->count.fetch_add(1, std::memory_order_relaxed);
}

kwStringRef& kwStringRef::operator=(const kwStringRef& other) {
  // Add first, then drop: self-assignment keeps the entry alive.
  const char* data = other._data;
  if (data != nullptr) kwStringPool::entryOf(data)->count.fetch_add(1, std::memory_order_relaxed);
  drop();
  _data = data;
  return *this;
}

kwStringRef& kwStringRef::operator=(kwStringRef&& other) noexcept {
  // The count moves over unchanged; on self-assignment, drop would clear the very pointer about to
  // be taken.
  if (this != &other) {
    drop();
    _data = other._data;
    other._data = nullptr;
  }
  return *this;
}

void kwStringRef::assign(const char* text) { assign(text, nullptr); }

void kwStringRef::assign(const char* text, kwStringPool* pool) {
  const char* fresh = internIn(text, pool);
  drop();
  _data = fresh;
}

void kwStringRef::assignBuffer(const kwStringBuf& buffer) { assign(buffer.c_str(), nullptr); }

void kwStringRef::releaseData(kwStringPoolBlock* block, kwStringPoolEntry* entry) {
  block->owner->release(entry, block);
}

void kwStringRef::drop() {
  if (_data == nullptr) return;
  kwStringPoolEntry* entry = kwStringPool::entryOf(_data);
  // Cleared before the release, which may free the text it points at.
  _data = nullptr;
  releaseData(entry->block, entry);
}

}  // namespace Core
