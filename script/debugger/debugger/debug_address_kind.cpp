/*
 * Turns a raw address into text and back for fields of this kind. The field methods locate the
 * value inside the object and pass it to the value methods, which rely on formatAddress and
 * parseAddress, so both routes share one text form.
 */
#include "script/debugger/debugger/debug_address_kind.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/object/registration/class_registration.h"

namespace DotNet {

void kwDebugAddressMetaField::formatAddress(char (&buffer)[24], const void* address) {
  const auto word = reinterpret_cast<uintptr_t>(address);
  if (word == UINTPTR_MAX) {
    std::snprintf(buffer, sizeof buffer, "-1");
  } else {
    // The prefix and 16 digits make 18 characters, which fits the 24-byte buffer with its
    // terminator.
    std::snprintf(buffer, sizeof buffer, "0x%016" PRIxPTR, word);
  }
}

bool kwDebugAddressMetaField::parseAddress(const char* text, void** out) {
  if (text == nullptr) return false;
  while (*text == ' ') ++text;
  // Empty or all-space text is accepted as the null address.
  if (*text == '\0') {
    *out = nullptr;
    return true;
  }
  char* end = nullptr;
  errno = 0;
  uintptr_t word;
  if (text[0] == '-') {
    const long long value = std::strtoll(text, &end, 10);
    // The cast wraps negative numbers, so "-1" becomes the all-ones address.
    word = static_cast<uintptr_t>(value);
  } else {
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    word = static_cast<uintptr_t>(std::strtoull(hex ? text + 2 : text, &end, hex ? 16 : 10));
  }
  // A space may end the number, and what follows it is ignored. Out-of-range input shows up in
  // errno, which was cleared above for this test.
  if (errno != 0 || end == nullptr || (*end != '\0' && *end != ' ')) return false;
  *out = reinterpret_cast<void*>(word);
  return true;
}

int kwDebugAddressMetaField::parseValue(void* value, const char* text, Core::kwDirectory*) {
  void* address = nullptr;
  // Returns 1 on unreadable text and leaves the stored value as it was.
  if (!parseAddress(text, &address)) return 1;
  std::memcpy(value, &address, sizeof address);
  return 0;
}

void kwDebugAddressMetaField::valueToString(Core::kwStringRef& out, const void* value, Core::kwDirectory*) {
  void* address = nullptr;
  std::memcpy(&address, value, sizeof address);
  char buffer[24];
  formatAddress(buffer, address);
  out = Core::kwStringRef(buffer);
}

int kwDebugAddressMetaField::setFieldFromString(Core::kwObject* obj, const char* text, Core::kwDirectory* context) {
  return parseValue(valueIn(obj), text, context);
}

void kwDebugAddressMetaField::getFieldString(Core::kwStringRef& out, const Core::kwObject* obj,
                                             Core::kwDirectory* context) {
  valueToString(out, valueIn(obj), context);
}

KW_REGISTER_CLASS(kwDebugAddressMetaField, KW_NO_FIELDS)

}  // namespace DotNet
