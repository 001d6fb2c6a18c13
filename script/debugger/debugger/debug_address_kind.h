#pragma once

#include "core/object/fields/ref_kinds.h"

// A raw address that travels as text: "0x" and 16 hexadecimal digits, and
// "-1" for the all-ones address (the debugger's "every frame"). Parsing
// takes either form (and decimal); the value is only compared, never
// followed, so any 64-bit value round-trips.

namespace DotNet {

class kwDebugAddressMetaField : public Core::kwRawRefMetaField {
  KW_FIELD_KIND(kwDebugAddressMetaField, Core::kwRawRefMetaField, KW_NO_FIELDS)
  kwDebugAddressMetaField() = default;
  int parseValue(void* value, const char* text, Core::kwDirectory* context) override;
  void valueToString(Core::kwStringRef& out, const void* value, Core::kwDirectory* context) override;
  int setFieldFromString(Core::kwObject* obj, const char* text, Core::kwDirectory* context) override;
  void getFieldString(Core::kwStringRef& out, const Core::kwObject* obj, Core::kwDirectory* context) override;

  // The text of an address, and the address of a text (false: not one).
  static void formatAddress(char (&buffer)[24], const void* address);
  static bool parseAddress(const char* text, void** out);
};

}  // namespace DotNet
