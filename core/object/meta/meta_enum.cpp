#include "core/object/meta/meta_enum.h"

#include <cstdio>
#include <cstring>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

KW_REGISTER_CLASS(kwMetaEnum, KW_FIELDS_kwMetaEnum)

namespace {
// Enumerator tokens of a flags text are at most this long.
constexpr int kMaxToken = 255;
// Value texts are built in a fixed buffer of this size (cut at size - 1).
constexpr int kNameBufferSize = 1024;

// The list growth rule: 4, then powers of two up to 1024, then multiples
// of 1024.
int listCapacityFor(int count) {
  if (count <= 0) return 0;
  int c = 4;
  while (c < count && c < 1024) c *= 2;
  while (c < count) c += 1024;
  return c;
}

void appendText(char* buffer, int& length, const char* text) {
  while (*text != '\0' && length < kNameBufferSize - 1) buffer[length++] = *text++;
  buffer[length] = '\0';
}
}  // namespace

kwMetaEnum* kwMetaEnum::registerEnum(const char* name, const char* const* names, const int32_t* values, int count,
                                     bool flags, kwStringPool* stringPool) {
  if (count < 0 || (count > 0 && (names == nullptr || values == nullptr))) return nullptr;
  kwMetaEnum* metaEnum = instantiateFromPool(kwGetMemoryPool(kwPoolIdMetaData));
  if (metaEnum == nullptr) return nullptr;
  metaEnum->_flags = flags;
  metaEnum->_name = kwStringRef(name, stringPool);
  kwMemoryPool* pool = metaEnum->getMemoryPool();
  metaEnum->_names.getMemory().setMemoryPool(pool);
  metaEnum->_values.getMemory().setMemoryPool(pool);
  metaEnum->_names.setCapacity(count);
  metaEnum->_values.setCapacity(listCapacityFor(count));
  for (int i = 0; i < count; ++i) {
    metaEnum->_names.append(kwStringRef(names[i], stringPool));
    metaEnum->_values.append(values[i]);
  }
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (registry != nullptr) registry->addMetaEnum(metaEnum);
  metaEnum->release();  // the registry keeps it
  return metaEnum;
}

int kwRemoveMetaEnum(kwMetaEnum* metaEnum) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  return registry != nullptr ? registry->removeMetaEnum(metaEnum) : 1;
}

kwStringRef kwMetaEnum::getName(int index) const {
  if (index < 0 || index >= _names.getCount()) return kwStringRef();
  return _names[index];
}

int32_t kwMetaEnum::getValue(int index) const {
  if (index < 0 || index >= _values.getCount()) return 0;
  return _values[index];
}

int kwMetaEnum::getIndexForValue(int32_t value) const {
  for (int i = 0; i < _names.getCount() && i < _values.getCount(); ++i) {
    if (_values[i] == value) return i;
  }
  return -1;
}

int kwMetaEnum::getValueForName(const char* text, int32_t* value) const {
  if (text == nullptr || value == nullptr) return 1;
  if (_flags) {
    *value = 0;
    const char* p = text;
    for (;;) {
      const char* end = std::strchr(p, ' ');
      const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
      if (length == 0 || length > kMaxToken) return 1;
      int found = -1;
      for (int i = 0; i < getCount(); ++i) {
        const char* candidate = _names[i].c_str();
        if (std::strlen(candidate) == length && std::strncmp(candidate, p, length) == 0) {
          found = i;
          break;
        }
      }
      if (found < 0) return 1;
      *value |= _values[found];
      if (end == nullptr) return 0;
      p = end + 1;
    }
  }
  for (int i = 0; i < getCount(); ++i) {
    if (std::strcmp(_names[i].c_str(), text) == 0) {
      *value = _values[i];
      return 0;
    }
  }
  // Decimal digits only (the empty text gives 0); no sign.
  uint32_t number = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 1;
    number = number * 10u + static_cast<uint32_t>(*p - '0');
  }
  *value = static_cast<int32_t>(number);
  return 0;
}

void kwMetaEnum::getNameForValue(kwStringRef& out, int32_t value) const {
  char buffer[kNameBufferSize];
  int length = 0;
  buffer[0] = '\0';
  if (_flags && value != 0) {
    uint32_t remaining = static_cast<uint32_t>(value);
    for (int i = 0; i < getCount(); ++i) {
      const uint32_t bits = static_cast<uint32_t>(_values[i]);
      if ((remaining & bits) != bits) continue;
      if (length > 0) appendText(buffer, length, " ");
      appendText(buffer, length, _names[i].c_str());
      remaining &= ~bits;
    }
    if (remaining != 0) {
      // The whole value in decimal follows the names.
      char number[16];
      std::snprintf(number, sizeof(number), "%d", value);
      if (length > 0) appendText(buffer, length, " ");
      appendText(buffer, length, number);
    }
    out = kwStringRef(buffer);
    return;
  }
  const int index = getIndexForValue(value);
  if (index >= 0) {
    out = _names[index];
    return;
  }
  std::snprintf(buffer, sizeof(buffer), "%d", value);
  out = kwStringRef(buffer);
}

}  // namespace Core
