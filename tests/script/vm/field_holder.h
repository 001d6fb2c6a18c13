#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/handles/handle.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "math/vec3.h"

// An engine object with one member of every field kind the conversions
// know, and meta fields made by hand over those members (field_holder in
// field_conversion_test.cpp builds them).

namespace kwtest {

class FieldHolder : public Core::kwObject {
  KW_CLASS(FieldHolder, Core::kwObject, KW_NO_FIELDS)
  FieldHolder() = default;
  void userRelease() override {
    Core::kwObjectReleaseAndClear(object);
    Core::kwObject::userRelease();
  }

  int32_t i = 0;
  int16_t s = 0;
  int8_t c = 0;
  uint32_t u = 0;
  uint16_t us = 0;
  uint8_t uc = 0;
  float f = 0.0f;
  bool b = false;
  Core::kwStringRef counted;
  const char* uncounted = nullptr;
  Core::kwObject* object = nullptr;  // counted
  Core::kwHandle handle;
  uint32_t bits = 0;
  int32_t e = 0;
  Math::kwVec3f v3{};
  int64_t wide = 0;
  int8_t tiny[4] = {};
  bool bools[3] = {};
  int8_t chars[3] = {};
  uint8_t uchars[3] = {};
  int16_t shorts[3] = {};
  uint16_t ushorts[3] = {};
  int32_t ints[3] = {};
  uint32_t uints[3] = {};
  float floats[3] = {};
  int32_t enums[3] = {};
  Core::kwStringRef strings[3];
  // Behind the property fields.
  int16_t propertyShort = 0;
  int32_t propertyInt = 0;
  bool propertyBool = false;
  Core::kwStringRef propertyText;
};

// The hand-made fields, by member.
struct HolderFields {
  Core::kwMetaField* i;
  Core::kwMetaField* s;
  Core::kwMetaField* c;
  Core::kwMetaField* u;
  Core::kwMetaField* us;
  Core::kwMetaField* uc;
  Core::kwMetaField* f;
  Core::kwMetaField* b;
  Core::kwMetaField* counted;
  Core::kwMetaField* uncounted;
  Core::kwMetaField* object;
  Core::kwMetaField* handle;
  Core::kwMetaField* bits;  // 4 bits at shift 8 of `bits`
  Core::kwMetaField* e;
  Core::kwMetaField* v3;
  Core::kwMetaField* wide;     // a kind the conversions do not know
  Core::kwMetaField* tiny;     // a one-byte kind whose class carries no code (0)
  Core::kwMetaField* bools;
  Core::kwMetaField* chars;
  Core::kwMetaField* uchars;
  Core::kwMetaField* shorts;
  Core::kwMetaField* ushorts;
  Core::kwMetaField* ints;
  Core::kwMetaField* uints;
  Core::kwMetaField* floats;
  Core::kwMetaField* enums;
  Core::kwMetaField* strings;
  Core::kwMetaField* propertyShort;
  Core::kwMetaField* propertyInt;
  Core::kwMetaField* propertyBool;
  Core::kwMetaField* propertyText;
  Core::kwMetaField* propertyVector;  // a property over a vector: not converted
  Core::kwMetaField* propertyComputed;  // a string property whose getter makes its text
};

// The fields, made on first use (after the runtime registered).
const HolderFields& holderFields();
FieldHolder* makeHolder();

}  // namespace kwtest
