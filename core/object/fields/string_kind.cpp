/*
 * Handles fields that hold pooled strings, one pointer per array element, from default and
 * construction to comparison and the raw and text forms of object files. `_refCounted` splits most
 * operations: a counted slot is a live kwStringRef that owns a reference, an uncounted slot is a
 * bare pointer that destructField leaves alone. Raw writing enters each string in the directory's
 * table and stores its 4-byte number. Raw reading turns the number back into a string, or takes
 * inline text in compatibility mode, and storeString then applies the counting rule to the slot.
 */
#include "core/object/fields/string_kind.h"

#include <cstring>
#include <new>

#include "core/object/fields/directory_services.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/raw_swap.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"
#include "core/object/registration/inherited_field_replacement.h"

namespace Core {

namespace {

// Replaces the inherited `_destruct` by a copy whose default is true.
void destructByDefault(kwMetaObject* meta) {
  kwReplaceInheritedField<kwBoolMetaField>(meta, "_destruct", &kwStringMetaField::_destructMetaField,
                                           [](kwBoolMetaField* field) { field->setDefault(true); });
}

constexpr size_t kStringRefSize = sizeof(void*);
// The helpers below view the same slot both as a kwStringRef and as a plain character pointer,
// which works only while the two have one size.
static_assert(sizeof(kwStringRef) == kStringRefSize, "a string reference is one pointer");

// Assigning or clearing through this reference releases the old string, so the slot must hold null
// or a counted pointer. textAt and putText leave counts alone. With 8-byte pointers, element 2
// starts at byte 16.
kwStringRef& refAt(void* values, int i) { return *reinterpret_cast<kwStringRef*>(static_cast<uint8_t*>(values) + i * kStringRefSize); }
const char* textAt(const void* values, int i) {
  const char* text;
  std::memcpy(&text, static_cast<const uint8_t*>(values) + i * kStringRefSize, sizeof(text));
  return text;
}
void putText(void* values, int i, const char* text) {
  std::memcpy(static_cast<uint8_t*>(values) + i * kStringRefSize, &text, sizeof(text));
}

// Copies the bytes because the source may be unaligned, as after an unpadded inline string. With
// swap 1 the order is reversed: a word loaded as 0x05000000 becomes 5.
int32_t loadInt(const void* source, int swap) {
  uint32_t word;
  std::memcpy(&word, source, 4);
  if (swap == 1) word = kwRawSwap32(word);
  return static_cast<int32_t>(word);
}

// One more reference on the string a slot already holds (the slot keeps
// its pointer).
void addReferenceInPlace(void* values, int i) {
  if (textAt(values, i) == nullptr) return;
  // Raw bytes instead of a local kwStringRef, whose destructor would take the new reference away
  // again.
  alignas(kwStringRef) unsigned char extra[sizeof(kwStringRef)];
  new (extra) kwStringRef(refAt(values, i));  // never destroyed: the count stays with the slot
}

// The slot takes a reference on s without releasing what it held.
void holdCopy(void* values, int i, const kwStringRef& s) {
  // For slots whose old bytes may be no counted reference at all; a plain assignment would try to
  // release them.
  putText(values, i, nullptr);
  new (&refAt(values, i)) kwStringRef(s);
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

KW_REGISTER_CLASS(kwStringMetaField, KW_NO_FIELDS, kwBootstrapClass{}, kwClassStep{&destructByDefault})
KW_REGISTER_CLASS(kwStringArrayMetaField, KW_FIELDS_kwArrayKind)

kwStringMetaField::kwStringMetaField() {
  // Agrees with the default that destructByDefault gives the field; with false, destructField
  // would leave the strings of counted slots held.
  _destruct = true;
  setShallowCopyKind(kwCopyClone);
}

void kwStringMetaField::onConstructed(bool constructing) {
  kwMetaField::onConstructed(constructing);
  setShallowCopyKind(kwCopyClone);
}

// The base copy duplicates only the pointers. Without a reference of its own for each, the
// userRelease of copy and source would give back the same reference twice.
void kwStringMetaField::userDeepCopy(kwObject* source) {
  kwMetaField::userDeepCopy(source);
  // The copied default words share the source's strings: take references.
  void* storage = getDefault();
  if (storage == nullptr) return;
  for (int i = 0; i < getArrayCount(); ++i) addReferenceInPlace(storage, i);
}

void kwStringMetaField::userRelease() {
  // Default slots hold references whatever `_refCounted` says, because setDefault assigns them as
  // kwStringRef. They are cleared before the base step, while the storage can still be reached.
  void* storage = getDefault();
  if (storage != nullptr) {
    for (int i = 0; i < getArrayCount(); ++i) refAt(storage, i).clear();
  }
  kwMetaField::userRelease();
}

// releaseOld matters for counted fields only: true replaces a valid old string, false is for fresh
// storage whose bytes must not be released.
void kwStringMetaField::storeString(void* values, int i, const kwStringRef& text, bool releaseOld) const {
  if (!_refCounted) {
    // A text read from a file has no other owner once the file's string
    // table goes: the slot keeps one reference, never released, so that
    // its pointer stays valid for the life of the pool.
    holdCopy(values, i, text);
    return;
  }
  if (releaseOld) refAt(values, i) = text;
  else holdCopy(values, i, text);
}

void kwStringMetaField::setValue(kwObject* obj, const void* value) {
  for (int i = 0; i < getArrayCount(); ++i) {
    const char* text = textAt(value, i);
    if (_refCounted) {
      refAt(valueIn(obj), i) = *reinterpret_cast<const kwStringRef*>(static_cast<const uint8_t*>(value) + i * kStringRefSize);
    } else {
      // Interned in the default pool; kept alive by whoever supplied it.
      const kwStringRef interned(text);
      putText(valueIn(obj), i, interned.get());
    }
  }
}

void kwStringMetaField::copyText(kwObject* destination, const kwObject* source) {
  for (int i = 0; i < getArrayCount(); ++i) {
    const kwStringRef interned(textAt(valueIn(source), i));
    if (_refCounted) refAt(valueIn(destination), i) = interned;
    else putText(valueIn(destination), i, interned.get());
  }
}

// Counted slots are assigned or cleared here, not built from nothing, so they must already hold
// null or a valid reference when this runs.
void kwStringMetaField::constructField(kwObject* obj) {
  void* storage = getDefault();
  if (storage != nullptr) {
    setValue(obj, storage);
    return;
  }
  for (int i = 0; i < getArrayCount(); ++i) {
    if (_refCounted) refAt(valueIn(obj), i).clear();
    else putText(valueIn(obj), i, nullptr);
  }
}

void kwStringMetaField::destructField(kwObject* obj) {
  if (!_destruct || !_refCounted) return;
  for (int i = 0; i < getArrayCount(); ++i) refAt(valueIn(obj), i).clear();
}

void kwStringMetaField::setDefault(const void* value) {
  // The value is the address of a kwStringRef (or null for an empty one).
  if (getDefault() == nullptr) allocateDefault();
  void* storage = getDefault();
  if (storage == nullptr) return;
  // Sets element 0 only; the text overload of the array kind fills every element instead. A null
  // value empties the element but keeps the default storage.
  refAt(storage, 0) = value != nullptr ? *static_cast<const kwStringRef*>(value) : kwStringRef();
}

void kwStringMetaField::setDefault(const kwStringRef& text) {
  // An empty text needs no storage, as constructField empties the slots without a default. Once a
  // default exists, the empty text has to replace it.
  if (text.isEmpty() && getDefault() == nullptr) return;
  setDefault(static_cast<const void*>(&text));
}

void kwStringMetaField::setDefault(const char* text) { setDefault(kwStringRef(text)); }

void kwStringArrayMetaField::setDefault(const kwStringRef& text) {
  if (text.isEmpty() && getDefault() == nullptr) return;
  if (getDefault() == nullptr) allocateDefault();
  void* storage = getDefault();
  if (storage == nullptr) return;
  for (int i = 0; i < getArrayCount(); ++i) refAt(storage, i) = text;
}

// ---- Blocks of strings ----

void kwStringMetaField::addMemoryRefs(void* values, int bytes) {
  if (!_refCounted || values == nullptr) return;
  // Only whole slots count: 20 bytes with 8-byte pointers are 2 strings, and the last 4 bytes are
  // ignored.
  for (int i = 0; i < bytes / static_cast<int>(kStringRefSize); ++i) addReferenceInPlace(values, i);
}

void kwStringMetaField::removeMemoryRefs(kwObject*, void* values, int bytes) {
  if (!_refCounted || values == nullptr) return;
  for (int i = 0; i < bytes / static_cast<int>(kStringRefSize); ++i) refAt(values, i).clear();
}

// Copies no bytes itself: the destination must already hold the copied pointers, and each of them
// gets the reference it still lacks.
void kwStringMetaField::copyMemoryValues(kwMemoryPool*, int bytes, const void*, void* destination) {
  addMemoryRefs(destination, bytes);
}

int kwStringMetaField::addMemoryToDirectory(kwDirectory* directory, kwMetaField* owner, void*, kwMemory* block,
                                            int alignment, bool) {
  if (block != nullptr && block->getData() != nullptr) {
    const int count = static_cast<int>(block->getSize()) / getElementSize();
    for (int i = 0; i < count; ++i) {
      const kwStringRef interned(textAt(block->getData(), i));
      kwDirectoryAddToStringTable(directory, interned);
    }
  }
  // The block gets its entry even when it is null or has no data; only the pass over its strings
  // is skipped.
  return kwDirectoryAddMemoryEntry(directory, owner, block, this, alignment, nullptr, true);
}

// ---- Directory, comparison, raw forms ----

namespace {
// The slot's text as a reference of the default pool: a counted slot of that
// pool already is one; any other text is interned there.
template <class Use>
int withDefaultPoolText(bool refCounted, const void* values, int i, Use use) {
  if (refCounted) {
    const kwStringRef& held = refAt(const_cast<void*>(values), i);
    // A null slot is handed on as it is, while a counted string of another pool goes on to be
    // interned below.
    if (held.get() == nullptr || held.getPool() == kwStringPool::getExistingDefaultPool()) return use(held);
  }
  const kwStringRef interned(textAt(values, i));
  return use(interned);
}
}  // namespace

int kwStringMetaField::addValueToDirectory(void* value, kwDirectory* directory) {
  if (value == nullptr) return 0;
  for (int i = 0; i < getArrayCount(); ++i) {
    withDefaultPoolText(_refCounted, value, i,
                        [&](const kwStringRef& text) { return kwDirectoryAddToStringTable(directory, text); });
  }
  return 0;
}

// The first differing element decides, and the result is always -1, 0 or 1. For {"a", "c"} against
// {"a", "b"}, element 0 gives 0 and element 1 gives 1.
int kwStringMetaField::compare(const kwObject* a, const kwObject* b) {
  for (int i = 0; i < getArrayCount(); ++i) {
    const int c = sign(kwStrcmp(textAt(valueIn(a), i), textAt(valueIn(b), i)));
    if (c != 0) return c;
  }
  return 0;
}

bool kwStringMetaField::isEqual1(const kwObject* a, const kwObject* b) {
  for (int i = 0; i < getArrayCount(); ++i) {
    const char* x = textAt(valueIn(a), i);
    const char* y = textAt(valueIn(b), i);
    // Equal pointers cover shared pooled strings and two nulls without reading text. Null against
    // an empty string still counts as different.
    if (x == y) continue;
    if (x == nullptr || y == nullptr || std::strcmp(x, y) != 0) return false;
  }
  return true;
}

// The raw form takes 4 bytes per element whatever the pointer size, so 3 elements write and return
// 12. The swap comes last, on the finished table number.
int kwStringMetaField::writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) {
  auto* out = static_cast<uint8_t*>(destination);
  for (int i = 0; i < getArrayCount(); ++i) {
    uint32_t word = static_cast<uint32_t>(withDefaultPoolText(
        _refCounted, value, i, [&](const kwStringRef& text) { return kwDirectoryAddToStringTable(directory, text); }));
    if (swap == 1) word = kwRawSwap32(word);
    std::memcpy(out + 4 * i, &word, 4);
  }
  return 4 * getArrayCount();
}

int kwStringMetaField::readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) {
  const auto* in = static_cast<const uint8_t*>(source);
  if (kwDirectoryIsStringRefCompatibilityMode(directory)) {
    // Inline strings, one after the other without padding.
    int consumed = 0;
    for (int i = 0; i < getArrayCount(); ++i) {
      const int n = readRawFieldMemInline(static_cast<uint8_t*>(value) + i * kStringRefSize, in + consumed, directory, swap);
      // Inline strings differ in size, so each one tells where the next starts: lengths 4 and 0
      // consume 8 and then 4 bytes, 12 in all. A failure returns 0 for the whole value, though
      // earlier elements stay stored.
      if (n == 0) return 0;
      consumed += n;
    }
    return consumed;
  }
  int tableCount = 0;
  const kwStringRef* table = kwDirectoryGetStringTable(directory, &tableCount);
  return readRawFieldMemFromTable(value, source, directory, swap, table, tableCount);
}

void kwStringMetaField::readRawFieldMemBlock(void* value, int valueStride, const void* source, int sourceStride,
                                             int count, kwDirectory* directory, int swap) {
  if (kwDirectoryIsStringRefCompatibilityMode(directory)) {
    kwRefMetaField::readRawFieldMemBlock(value, valueStride, source, sourceStride, count, directory, swap);
    return;
  }
  // Fetched once for the whole block, which spares every value its own call to the directory.
  int tableCount = 0;
  const kwStringRef* table = kwDirectoryGetStringTable(directory, &tableCount);
  auto* out = static_cast<uint8_t*>(value);
  const auto* in = static_cast<const uint8_t*>(source);
  for (int i = 0; i < count; ++i) {
    readRawFieldMemFromTable(out + static_cast<size_t>(i) * static_cast<size_t>(valueStride),
                             in + static_cast<size_t>(i) * static_cast<size_t>(sourceStride), directory, swap, table,
                             tableCount);
  }
}

// With a table of 10 strings, number 9 is read directly, while 10 and -1 go to
// kwDirectoryGetString. The size returned is the same either way, so an odd number does not shift
// the fields after it.
int kwStringMetaField::readRawFieldMemFromTable(void* value, const void* source, kwDirectory* directory, int swap,
                                                const kwStringRef* table, int tableCount) {
  const auto* in = static_cast<const uint8_t*>(source);
  // Numbers inside the table are read from it directly; the others (the
  // null string, refusals) through the directory's services.
  for (int i = 0; i < getArrayCount(); ++i) {
    const int32_t index = loadInt(in + 4 * i, swap);
    // The storage being filled is fresh: its old content is not released.
    if (table != nullptr && index >= 0 && index < tableCount) {
      storeString(value, i, table[index], false);
      continue;
    }
    kwStringRef text;
    kwDirectoryGetString(text, directory, index);
    storeString(value, i, text, false);
  }
  return 4 * getArrayCount();
}

// Shortcut for fields of one element. The fallback reads the number again and covers
// getArrayCount() elements, so it consumes 4 bytes too only when that count is 1.
int kwStringMetaField::readOneFromTable(void* value, const void* source, kwDirectory* directory, int swap,
                                        const kwStringRef* table, int tableCount) {
  const int32_t index = loadInt(source, swap);
  if (table != nullptr && index >= 0 && index < tableCount) {
    storeString(value, 0, table[index], false);
    return 4;
  }
  return readRawFieldMemFromTable(value, source, directory, swap, table, tableCount);
}

int kwStringMetaField::readRawFieldMemInline(void* value, const void* source, kwDirectory* directory, int swap) {
  return readInlineString(value, source, kwDirectoryGetBytesAvailable(directory, source), swap);
}

int kwStringMetaField::readInlineString(void* value, const void* source, int available, int swap) {
  if (available < 4) {
    KW_REPORT_BREAK(kwReportError("%s: inline string of field %s: %s.", getTypeName(), _fieldName.c_str(),
                                  available < 0 ? "the record's size is not known" : "the record ends before its length"));
    storeString(value, 0, kwStringRef(), true);
    return 0;
  }
  const int32_t length = loadInt(source, swap);
  // A length of zero or less is a valid empty string that consumes its 4 length bytes, unlike the
  // failures, which return 0.
  if (length < 1) {
    storeString(value, 0, kwStringRef(), true);
    return 4;
  }
  // Subtracting from available cannot overflow here, since it is at least 4, whereas adding 4 to a
  // huge length could. With 10 bytes available, length 6 passes and 7 is refused.
  if (length > available - 4) {
    KW_REPORT_BREAK(kwReportError("%s: inline string of field %s has length %d, but the record has %d bytes left.",
                                  getTypeName(), _fieldName.c_str(), length, available - 4));
    storeString(value, 0, kwStringRef(), true);
    return 0;
  }
  const char* characters = static_cast<const char*>(source) + 4;
  kwStringRef text;
  // The text may be used in place only when a terminator lies within its length; otherwise assign
  // would read on into the following bytes, so a terminated copy is made first.
  if (std::memchr(characters, '\0', static_cast<size_t>(length)) != nullptr) {
    text.assign(characters);
  } else {
    kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdTemporary);
    if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
    char* buffer = pool != nullptr ? static_cast<char*>(pool->allocate(static_cast<size_t>(length) + 1)) : nullptr;
    if (buffer == nullptr) {
      KW_REPORT_BREAK(kwReportError("%s: no memory for an inline string of %d characters.", getTypeName(), length));
      storeString(value, 0, kwStringRef(), true);
      return 0;
    }
    std::memcpy(buffer, characters, static_cast<size_t>(length));
    buffer[length] = '\0';
    text.assign(buffer);
    pool->free(buffer);
  }
  storeString(value, 0, text, true);
  // Counts the stated length even if the text ended earlier: length 6 with "ab", a terminator and
  // "xyz" stores "ab" and consumes 10 bytes, which keeps the next string aligned with its start.
  return length + 4;
}

// ---- Text ----

int kwStringMetaField::parseValue(void* value, const char* text, kwDirectory*) {
  if (_refCounted) {
    refAt(value, 0).assign(text);
  } else {
    // The text being parsed goes with its document: keep an interned copy,
    // as storeString does.
    holdCopy(value, 0, kwStringRef(text));
  }
  // The whole text is taken as element 0, so all of its characters count as consumed; a null text
  // consumes none.
  return text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
}

void kwStringMetaField::valueToString(kwStringRef& out, const void* value, kwDirectory*) {
  if (value == nullptr) {
    out = kwStringRef();
    return;
  }
  // An uncounted field may hold a text that is not pooled: intern it.
  if (_refCounted) out = refAt(const_cast<void*>(value), 0);
  else out.assign(textAt(value, 0));
}

namespace {
// Gives -1 when there is no directory, as there is then no table to number the string in.
int stringIndexAt(const void* values, int i, kwDirectory* context) {
  if (context == nullptr) return -1;
  const kwStringRef interned(textAt(values, i));
  return kwDirectoryAddToStringTable(context, interned);
}
}  // namespace

void kwStringMetaField::arrayToString(kwStringRef& out, const void* values, int count, kwDirectory* context,
                                      const char* label, int labelWidth) {
  kwPrintReferenceLines(out, values, count, context, label, labelWidth, &stringIndexAt);
}

int kwStringMetaField::parseArray(const char* text, void* values, int count, kwDirectory* context) {
  // The store function has no field: the counting rule travels in a local.
  struct Store {
    static void counted(void* v, int e, int index, bool read, kwDirectory* d) {
      if (!read) {
        putText(v, e, nullptr);
        return;
      }
      kwStringRef s;
      kwDirectoryGetString(s, d, index);
      refAt(v, e) = s;
    }
    static void uncounted(void* v, int e, int index, bool read, kwDirectory* d) {
      kwStringRef s;
      if (read) kwDirectoryGetString(s, d, index);
      holdCopy(v, e, s);  // as storeString: the table goes with the file
    }
  };
  // The choice is made once per call, so both functions must accept the same arguments and leave a
  // defined value in elements that were not read.
  return kwParseReferenceLines(text, values, count, context, _refCounted ? &Store::counted : &Store::uncounted);
}

void kwStringMetaField::retainValue(kwObject* obj) {
  if (!_refCounted) return;
  addMemoryRefs(valueIn(obj), static_cast<int>(kStringRefSize) * getArrayCount());
}

// Counterpart of retainValue. Unlike destructField it does not look at `_destruct`, so it gives
// back what was retained even when that flag is off.
void kwStringMetaField::releaseValue(kwObject* obj) {
  if (!_refCounted) return;
  for (int i = 0; i < getArrayCount(); ++i) refAt(valueIn(obj), i).clear();
}

}  // namespace Core
