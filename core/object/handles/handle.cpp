/*
 * Implements counted handles that share one record per object name. Lookups by name or by object
 * go to the object handle manager, which supplies the record; copies and ordinary drops then touch
 * only the record's count word, and a drop that reaches the retiring level is handed to the
 * manager. getName, getKey, toString and their like first go through getInternalData, which
 * re-points a handle on a collapsing redirect at its target, so reading a handle can change it.
 * setObjectInternal binds and unbinds the object, and releaseRecord takes a retired record apart.
 */
#include "core/object/handles/handle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/object/handles/handle_redirect.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/text/string_buf.h"

namespace Core {

namespace {

// A drop that leaves this word retires the record.
bool isRetiringWord(uint32_t word) {
  // Takes the word as it will be after the drop. 2 falls to 1 and retires; 0x1000003 falls to
  // 0x1000002 and retires although its count is still 2. A plain bound record that falls from 3 to
  // 2 stays.
  return (word & kwHandleCountMask) == 1 || word == kwHandleCollapsingIdleWord;
}

// Reads one part of the text form: "0x..." is a bare hash, anything else an
// interned, case-insensitively hashed text. n characters of text.
kwName parsePart(const char* text, size_t n) {
  kwName name;
  if (n == 0) return name;
  if (n > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // The digits are copied out so that strtoul stops at the end of the part: "0x1f" copies "1f"
    // and gives hash 0x1f. At most 15 are taken, which leaves the closing zero in place.
    char digits[16] = {};
    const size_t count = n - 2 < sizeof(digits) - 1 ? n - 2 : sizeof(digits) - 1;
    std::memcpy(digits, text + 2, count);
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits, &end, 16);
    if (end != digits) {
      name.setHash(static_cast<uint32_t>(value));
      return name;
    }
  }
  // The copy ends the text after n characters; a namespace part runs on into the dot and the name.
  kwStackStringBuf<kwHandleNamespaceLimit + 1> part;
  part.appendBytes(text, static_cast<int>(n));
  return kwName(part.c_str());
}

}  // namespace

kwHandle::kwHandle(const kwHandleName& name) { initFromName(name); }

kwHandle::kwHandle(const kwHandle& other) : _data(other._data) {
  if (_data != nullptr) _data->addRef();
}

// The new reference is added before the old one is dropped, so self-assignment takes a count of 3
// to 4 and back. other is not read after the drop, which may destroy the redirect object that
// contains it.
kwHandle& kwHandle::operator=(const kwHandle& other) {
  if (other._data != nullptr) other._data->addRef();
  Data* old = _data;
  _data = other._data;
  adopt(old).release();
  return *this;
}

kwHandle& kwHandle::operator=(kwHandle&& other) noexcept {
  // Without this test a self-move would null the handle and drop its reference.
  if (this == &other) return *this;
  Data* old = _data;
  _data = other._data;
  other._data = nullptr;
  adopt(old).release();
  return *this;
}

void kwHandle::initFromName(const kwHandleName& name) {
  release();
  if (!name.isValid()) return;
  if (kwObjectHandleManager* manager = kwObjectHandleManager::getInstance()) manager->getHandleForName(*this, name);
}

void kwHandle::assignObject(kwObject* obj) {
  if (obj == nullptr) {
    release();
    return;
  }
  if (kwObjectHandleManager* manager = kwObjectHandleManager::getInstance()) manager->assignObjectHandle(*this, obj);
}

void kwHandle::release() {
  Data* record = _data;
  if (record == nullptr) return;
  _data = nullptr;
  uint32_t word = record->_countWord.load(std::memory_order_relaxed);
  for (;;) {
    // A failed exchange reloads word, so this test runs again on the fresh count. If two handles
    // drop at 3, one stores 2; the other then sees 2 and leaves the loop for the locked path.
    if (isRetiringWord(word - 1)) break;
    if (record->_countWord.compare_exchange_weak(word, word - 1, std::memory_order_acq_rel)) return;
  }
  // This drop may retire the record: it is made under the manager's lock so
  // that no lookup takes a reference from the table in between.
  kwObjectHandleManager* manager = kwObjectHandleManager::findInstance();
  if (manager == nullptr) {
    record->_countWord.fetch_sub(1, std::memory_order_acq_rel);
    return;
  }
  manager->dropRecordReference(record);
}

void kwHandle::releaseRecord(kwHandle& handle) {
  Data* record = handle._data;
  if (record == nullptr) return;
  kwObjectHandleManager* manager = kwObjectHandleManager::findInstance();
  if (manager != nullptr) {
    if (record->isCollapsing()) {
      // With the bit cleared, 0x1000002 becomes 2, and dropping the self reference gives 1. A
      // further pass through this method then takes the freeHandleInternal path instead of freeing
      // the redirect again.
      record->_countWord.fetch_and(~kwHandleCollapsingBit, std::memory_order_acq_rel);
      // Nulled without a drop, so the caller's handle does not give up a reference a second time
      // when it is destroyed.
      handle._data = nullptr;
      // Unbinding the redirect object drops the record's self reference,
      // which retires the record through the release rule.
      manager->freeRedirect(static_cast<kwHandleRedirect*>(record->_object));
      return;
    }
    manager->freeHandleInternal(handle);
  }
  if (handle._data != nullptr) {
    handle._data->_name.clear();
    handle._data->_namespace.clear();
  }
  handle._data = nullptr;
}

void kwHandle::setObjectInternal(kwHandle& handle, kwObject* obj) {
  Data* record = handle._data;
  if (record == nullptr) return;
  kwObject* previous = record->_object;
  if (obj != nullptr) {
    // The self reference belongs to the binding, not to the object: replacing one object by
    // another keeps the one already held.
    if (previous == nullptr) record->addRef();
    // Added before the previous object is released, so binding the same object again cannot
    // destroy it.
    kwObjectAddRef(obj);
    record->_object = obj;
    kwObjectRelease(previous);
    return;
  }
  record->_object = nullptr;
  if (previous == nullptr) return;
  // Drop the self reference first (it may retire the record), then the
  // reference on the object (which may destroy it).
  adopt(record).release();
  kwObjectRelease(previous);
}

kwObject* kwHandle::getObject() {
  Data* record = _data;
  if (record == nullptr) return nullptr;
  const uint32_t flags = record->getFlags();
  if ((flags & kwHandleCollapsingBit) != 0) {
    Data* target = getInternalData();
    if (target == nullptr) return nullptr;
    // Collapsing stops at a record without bit 24, which may still be an alias made on request;
    // that one is read through and the handle stays on it.
    if (target->isRedirect() && target->_object != nullptr) {
      return static_cast<kwHandleRedirect*>(target->_object)->_target.getObject();
    }
    return target->_object;
  }
  if ((flags & kwHandleRedirectBit) != 0) {
    kwObject* redirect = record->_object;
    if (redirect == nullptr) return nullptr;
    return static_cast<kwHandleRedirect*>(redirect)->_target.getObject();
  }
  return record->_object;
}

kwHandle::Data* kwHandle::getInternalData() {
  Data* record = _data;
  if (record == nullptr || !record->isCollapsing()) return record;
  kwObject* redirect = record->_object;
  if (redirect == nullptr) return record;
  // The recursion collapses a chain from its far end: with A to B to C, B's own target handle is
  // re-pointed at C before this handle is.
  Data* target = static_cast<kwHandleRedirect*>(redirect)->_target.getInternalData();
  // The target must be held before the old record is dropped, since that drop may free the
  // redirect whose handle keeps the target alive.
  if (target != nullptr) target->addRef();
  _data = target;
  adopt(record).release();
  return target;
}

// For a non-null handle the result refers into the shared record, so it must not be kept beyond
// the record's life.
const kwName& kwHandle::getNamespace() {
  Data* record = getInternalData();
  return record != nullptr ? record->_namespace : kwName::empty();
}

const kwName& kwHandle::getName() {
  Data* record = getInternalData();
  return record != nullptr ? record->_name : kwName::empty();
}

unsigned long long kwHandle::getKey() {
  Data* record = getInternalData();
  return record != nullptr ? record->getKey() : 0;
}

// Follows one step only, for either kind of redirect, and leaves an unbound record as it is.
void kwHandle::resolveRedirect() {
  Data* record = _data;
  if (record == nullptr || record->_object == nullptr) return;
  if (!record->isCollapsing() && !record->isRedirect()) return;
  *this = static_cast<kwHandleRedirect*>(record->_object)->_target;
}

kwStringRef kwHandle::toString() {
  // A collapsed handle prints its target's name, while an alias with bit 25 prints its own.
  Data* record = getInternalData();
  kwStackStringBuf<256> text;
  if (record == nullptr) {
    text.set("0x0.0x0");
  } else {
    const char* ns = record->_namespace.getText();
    const char* name = record->_name.getText();
    if (ns != nullptr && name != nullptr) {
      text.format("%s.%s", ns, name);
    } else if (name != nullptr) {
      text.format("0x%x.%s", record->_namespace.getHash(), name);
    } else if (ns != nullptr) {
      text.format("%s.0x%x", ns, record->_name.getHash());
    } else {
      text.format("0x%x.0x%x", record->_namespace.getHash(), record->_name.getHash());
    }
  }
  return kwStringRef(text.c_str());
}

int kwHandle::fromString(const char* text) {
  if (text == nullptr) {
    release();
    return 0;
  }
  const int length = static_cast<int>(std::strlen(text));
  const char* dot = std::strchr(text, '.');
  if (length == 0 || std::strcmp(text, "0") == 0 || std::strcmp(text, "(null)") == 0 || dot == nullptr) {
    release();
    return length;
  }
  // Only the first dot splits the text: "a.b.c" gives namespace "a" and name "b.c".
  kwHandleName name(parsePart(text, static_cast<size_t>(dot - text)), parsePart(dot + 1, std::strlen(dot + 1)));
  // Stays null for an invalid name, so the move below then releases whatever this handle held.
  kwHandle found;
  if (name.isValid()) {
    if (kwObjectHandleManager* manager = kwObjectHandleManager::getInstance()) manager->getHandleForName(found, name);
  }
  *this = static_cast<kwHandle&&>(found);
  return length;
}

}  // namespace Core
