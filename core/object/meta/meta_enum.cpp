/*
 * Converts the values of an enumeration to text and back, for plain enums and bit-flag enums.
 * registerEnum copies the caller's tables into a name list and a value list, hands both to the new
 * enum and adds it to the registry. Lookups pair the two lists by index and scan them in table
 * order, so an earlier enumerator wins over a later one with the same value. The text conversions
 * branch on `_flags`.
 */
#include "core/object/meta/meta_enum.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

KW_REGISTER_CLASS(kwMetaEnum, KW_FIELDS_kwMetaEnum, kwOverride<kwStringMetaField>("_name"))

namespace {
// Enumerator tokens of a flags text are at most this long.
constexpr int kMaxToken = 255;
// Value texts are built in a fixed buffer of this size (cut at size - 1).
constexpr int kNameBufferSize = 1024;

// The list growth rule: 4, then powers of two up to 1024, then multiples
// of 1024.
int listCapacityFor(int count) {
  // For example, 5 values give a capacity of 8, 1025 give 2048 and 2049 give 3072.
  if (count <= 0) return 0;
  int c = 4;
  while (c < count && c < 1024) c *= 2;
  while (c < count) c += 1024;
  return c;
}

// Advances `length`, so successive calls append to one text; the last byte of the buffer stays
// reserved for the terminator.
void appendText(char* buffer, int& length, const char* text) {
  while (*text != '\0' && length < kNameBufferSize - 1) buffer[length++] = *text++;
  buffer[length] = '\0';
}
}  // namespace

kwMetaEnum* kwMetaEnum::registerEnum(const char* name, const char* const* names, const int32_t* values, int count,
                                     bool flags, kwStringPool* stringPool) {
  // Null tables are accepted with a count of 0 only.
  if (count < 0 || (count > 0 && (names == nullptr || values == nullptr))) return nullptr;
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData);
  kwMetaEnum* metaEnum = instantiateFromPool(pool);
  if (metaEnum == nullptr) return nullptr;
  metaEnum->_flags = flags;
  metaEnum->_name = kwStringRef(name, stringPool);
  kwStringRefList* nameList = kwStringRefList::instantiateFromPool(pool);
  kwIntList* valueList = kwIntList::instantiateFromPool(pool);
  // Both capacities are reserved before anything is appended. If a list or its capacity can't be
  // had, the enum is still registered, but without enumerators.
  if (nameList != nullptr && valueList != nullptr && nameList->setCapacity(count) == 0 &&
      valueList->setCapacity(listCapacityFor(count)) == 0) {
    for (int i = 0; i < count; ++i) {
      nameList->append(kwStringRef(names[i], stringPool));
      valueList->append(values[i]);
    }
  }
  metaEnum->setLists(nameList, valueList);
  // setLists took references of its own, so the creation references are dropped here.
  kwObjectRelease(nameList);
  kwObjectRelease(valueList);
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (registry != nullptr) registry->addMetaEnum(metaEnum);
  metaEnum->release();  // the registry keeps it
  return metaEnum;
}

void kwMetaEnum::setLists(kwStringRefList* names, kwIntList* values) {
  kwObjectReplaceRef(_names, names);
  _names = names;
  kwObjectReplaceRef(_values, values);
  _values = values;
}

void kwMetaEnum::userRelease() {
  if (!kwIsObjectSystemActive()) {
    // The members are cleared before the releases, so code run by a release finds no pointer to a
    // list already given back.
    kwObject* names = _names;
    kwObject* values = _values;
    kwObject* attributes = _attributes;
    _names = nullptr;
    _values = nullptr;
    _attributes = nullptr;
    kwObjectRelease(names);
    kwObjectRelease(values);
    kwObjectRelease(attributes);
  }
  kwBaseMeta::userRelease();
}

int kwMetaEnum::getCount() const { return _names != nullptr ? _names->getCount() : 0; }

// The shorter list sets the bound and a missing list gives 0. Indexes below this count are
// therefore valid for nameAt and valueAt, which check nothing themselves.
int kwMetaEnum::getPairCount() const { return std::min(getCount(), _values != nullptr ? _values->getCount() : 0); }
const char* kwMetaEnum::nameAt(int i) const { return (*_names)[i].c_str(); }
int32_t kwMetaEnum::valueAt(int i) const { return (*_values)[i]; }

int kwRemoveMetaEnum(kwMetaEnum* metaEnum) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  return registry != nullptr ? registry->removeMetaEnum(metaEnum) : 1;
}

kwStringRef kwMetaEnum::getName(int index) const {
  if (_names == nullptr || index < 0 || index >= _names->getCount()) return kwStringRef();
  return (*_names)[index];
}

int32_t kwMetaEnum::getValue(int index) const {
  if (_values == nullptr || index < 0 || index >= _values->getCount()) return 0;
  return (*_values)[index];
}

int kwMetaEnum::getIndexForValue(int32_t value) const {
  const int count = getPairCount();
  for (int i = 0; i < count; ++i) {
    if ((*_values)[i] == value) return i;
  }
  return -1;
}

int kwMetaEnum::getValueForName(const char* text, int32_t* value) const {
  if (text == nullptr || value == nullptr) return 1;
  const int pairs = getPairCount();
  // With A = 1 and B = 4, the text "A B" gives 5. A flags text takes names only, no numbers.
  if (_flags) {
    *value = 0;
    const char* p = text;
    for (;;) {
      const char* end = std::strchr(p, ' ');
      const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
      // An empty token fails, so an empty text, a doubled blank and a trailing blank are all
      // refused.
      if (length == 0 || length > kMaxToken) return 1;
      int found = -1;
      for (int i = 0; i < pairs; ++i) {
        const char* candidate = nameAt(i);
        // The token has no terminator of its own inside the text. Comparing lengths first keeps
        // "Re" from matching the enumerator "Red".
        if (std::strlen(candidate) == length && std::strncmp(candidate, p, length) == 0) {
          found = i;
          break;
        }
      }
      if (found < 0) return 1;
      *value |= valueAt(found);
      if (end == nullptr) return 0;
      p = end + 1;
    }
  }
  for (int i = 0; i < pairs; ++i) {
    if (std::strcmp(nameAt(i), text) == 0) {
      *value = valueAt(i);
      return 0;
    }
  }
  // Decimal digits only (the empty text gives 0); no sign.
  uint32_t number = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 1;
    // Unsigned arithmetic wraps instead of overflowing, so "4294967295" gives -1.
    number = number * 10u + static_cast<uint32_t>(*p - '0');
  }
  *value = static_cast<int32_t>(number);
  return 0;
}

void kwMetaEnum::getNameForValue(kwStringRef& out, int32_t value) const {
  char buffer[kNameBufferSize];
  int length = 0;
  buffer[0] = '\0';
  // A flags value of 0 has no bits to split and takes the plain path below: the first name with
  // value 0, or "0".
  if (_flags && value != 0) {
    uint32_t remaining = static_cast<uint32_t>(value);
    const int pairs = getPairCount();
    for (int i = 0; i < pairs; ++i) {
      const uint32_t bits = static_cast<uint32_t>(valueAt(i));
      // An enumerator of several bits needs all of them still unnamed. With AB = 3 listed before A
      // = 1 and B = 2, the value 3 becomes "AB"; listed after them, it becomes "A B".
      if ((remaining & bits) != bits) continue;
      if (length > 0) appendText(buffer, length, " ");
      appendText(buffer, length, nameAt(i));
      remaining &= ~bits;
    }
    if (remaining != 0) {
      // The whole value in decimal follows the names.
      char number[16];
      // For example, 9 with only A = 1 defined becomes "A 9", not "A 8".
      std::snprintf(number, sizeof(number), "%d", value);
      if (length > 0) appendText(buffer, length, " ");
      appendText(buffer, length, number);
    }
    out = kwStringRef(buffer);
    return;
  }
  const int index = getIndexForValue(value);
  if (index >= 0) {
    out = (*_names)[index];
    return;
  }
  std::snprintf(buffer, sizeof(buffer), "%d", value);
  out = kwStringRef(buffer);
}

}  // namespace Core
