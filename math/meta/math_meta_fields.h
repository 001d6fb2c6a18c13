#pragma once

#include "core/object/fields/value_kinds.h"
#include "math/matrix44.h"
#include "math/quaternion.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "math/vec4i.h"
#include "math/vec4uc.h"

// The meta-field kinds of the math values: a reflected class holds a vector,
// colour, quaternion or matrix as a field through one of these, and the
// array kinds hold `_num` of them side by side.
//
// Each scalar kind is its layout row (kind_layout.h):
//
//   kind          host size/align  platform size/align  raw  text
//   kwMatrix44f   64 / 16          64 / 16 everywhere   64   16 floats
//   kwQuaternionf 16 / 16          16 / 16 everywhere   16   4 floats
//   kwVec2f        8 / 4            8 / 4                8   2 floats
//   kwVec3f       12 / 4           12 / 4               12   3 floats
//   kwVec4f       16 / 16          16 / 16 everywhere   16   4 floats
//   kwVec4i       16 / 4           16 / 4               16   4 ints
//   kwVec4uc       4 / 1            4 / 1                4   4 bytes
//
// The alignment column is the field's alignment byte, set on the first
// query when registration left it 0; the C++ types themselves keep the float
// alignment (only kwMatrix44f is 16-aligned in memory), so the 16 is what
// blocks of such values are allocated with. The kinds marked "everywhere"
// keep 16 in the files of every platform; the others follow the base rule.
//
// Byte order: every 32-bit word of a value swaps on its own (kwVec4uc's
// bytes do not move). Text: kwParseNumberList over the components in memory
// order, printed "%.8f" / "%d" / "%u" comma-separated (the matrix's rows are
// separated by ", "); a missing value prints as zeros.
//
// Array kinds parse and print the one element at the value pointer, like
// the scalar kind.

namespace Math {

extern const Core::kwKindLayout kwMatrix44fLayout;
extern const Core::kwKindLayout kwQuaternionfLayout;
extern const Core::kwKindLayout kwVec2fLayout;
extern const Core::kwKindLayout kwVec3fLayout;
extern const Core::kwKindLayout kwVec4fLayout;
extern const Core::kwKindLayout kwVec4iLayout;
extern const Core::kwKindLayout kwVec4ucLayout;

// Swaps the bytes of each of words 32-bit words at values.
void kwSwapWords(void* values, int words);

// The shared body of the float and int vector kinds: their row, the word
// swap and, where the row says so, 16 on every platform.
#define KW_MATH_KIND_BODY(X, LAYOUT, WORDS, EVERYWHERE16)                                              \
  KW_FIELD_KIND(X, ::Core::kwMetaField, KW_NO_FIELDS)                                                \
  X() = default;                                                                                     \
  const ::Core::kwKindLayout* getKindLayout() const override { return &LAYOUT; }                     \
  void swapEndian(void* values, int count) override { kwSwapWords(values, count * getArrayCount() * (WORDS)); } \
  int getPlatformAlignment(int platform) override {                                                  \
    return (EVERYWHERE16) ? getAlignment() : ::Core::kwMetaField::getPlatformAlignment(platform);    \
  }

class kwMatrix44fMetaField : public Core::kwMetaField {
  KW_MATH_KIND_BODY(kwMatrix44fMetaField, kwMatrix44fLayout, 16, true)
  using Core::kwMetaField::setDefault;
  void setDefault(const kwMatrix44f& value) { Core::kwMetaField::setDefault(static_cast<const void*>(&value)); }
};

class kwQuaternionfMetaField : public Core::kwMetaField {
  KW_MATH_KIND_BODY(kwQuaternionfMetaField, kwQuaternionfLayout, 4, true)
  using Core::kwMetaField::setDefault;
  void setDefault(const kwQuaternionf& value) { Core::kwMetaField::setDefault(static_cast<const void*>(&value)); }
};

class kwVec2fMetaField : public Core::kwMetaField {
  KW_MATH_KIND_BODY(kwVec2fMetaField, kwVec2fLayout, 2, false)
  using Core::kwMetaField::setDefault;
  void setDefault(const kwVec2f& value) { Core::kwMetaField::setDefault(static_cast<const void*>(&value)); }
};

// The three- and four-float kinds skip an all-zero default on a field that
// has none (a float comparison: -0.0 is zero, NaN is not); an existing
// default is replaced by zeros.
class kwVec3fMetaField : public Core::kwMetaField {
  KW_MATH_KIND_BODY(kwVec3fMetaField, kwVec3fLayout, 3, false)
  using Core::kwMetaField::setDefault;
  void setDefault(const kwVec3f& value) {
    if (value.x == 0.0f && value.y == 0.0f && value.z == 0.0f && getDefault() == nullptr) return;
    Core::kwMetaField::setDefault(static_cast<const void*>(&value));
  }
};

class kwVec4fMetaField : public Core::kwMetaField {
  KW_MATH_KIND_BODY(kwVec4fMetaField, kwVec4fLayout, 4, true)
  using Core::kwMetaField::setDefault;
  void setDefault(const kwVec4f& value) {
    if (value.x == 0.0f && value.y == 0.0f && value.z == 0.0f && value.w == 0.0f && getDefault() == nullptr) return;
    Core::kwMetaField::setDefault(static_cast<const void*>(&value));
  }
};

class kwVec4iMetaField : public Core::kwMetaField {
  KW_MATH_KIND_BODY(kwVec4iMetaField, kwVec4iLayout, 4, false)
  using Core::kwMetaField::setDefault;
  void setDefault(const kwVec4i& value) { Core::kwMetaField::setDefault(static_cast<const void*>(&value)); }
};

// Four bytes: nothing to swap.
class kwVec4ucMetaField : public Core::kwMetaField {
  KW_MATH_KIND_BODY(kwVec4ucMetaField, kwVec4ucLayout, 0, false)
  using Core::kwMetaField::setDefault;
  void setDefault(const kwVec4uc& value) { Core::kwMetaField::setDefault(static_cast<const void*>(&value)); }
};

#undef KW_MATH_KIND_BODY

// Array kinds: `_num` elements (default 1); every size is the element's
// times `_num` (at most 65535 bytes in all), an element's text is the
// scalar kind's. A `_num` of 0 or less counts as 1, so the element size
// stays defined.
class kwMatrix44fArrayMetaField : public kwMatrix44fMetaField {
  KW_ARRAY_KIND_BODY(kwMatrix44fArrayMetaField, kwMatrix44fMetaField)
};
class kwVec2fArrayMetaField : public kwVec2fMetaField {
  KW_ARRAY_KIND_BODY(kwVec2fArrayMetaField, kwVec2fMetaField)
};
class kwVec4fArrayMetaField : public kwVec4fMetaField {
  KW_ARRAY_KIND_BODY(kwVec4fArrayMetaField, kwVec4fMetaField)
};
class kwVec4iArrayMetaField : public kwVec4iMetaField {
  KW_ARRAY_KIND_BODY(kwVec4iArrayMetaField, kwVec4iMetaField)
};
class kwVec4ucArrayMetaField : public kwVec4ucMetaField {
  KW_ARRAY_KIND_BODY(kwVec4ucArrayMetaField, kwVec4ucMetaField)
};

}  // namespace Math
