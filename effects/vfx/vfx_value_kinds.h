#pragma once

#include "core/object/fields/compound_kind.h"
#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration.h"
#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_ranged_values.h"

// The meta-field kinds of the effect values. Each gives its value's size
// and alignment (4), the byte swap for files of the other byte order, and
// its text form:
//
//   kind                         size  text written                           no value
//   kwRangedFloatMetaField          8  "%.8f,%.8f" low, low + range            "0.0,0.0"
//   kwRangedVectorMetaField        24  low x, y, z, then low + range x, y, z   "0.0,0.0,0.0,0.0,0.0,0.0"
//   kwRangedQuadraticMetaField     32  a, b, c, a + aRange, b + bRange,
//                                      c + cRange, min, max                   "0.0,...,-10000.0,10000.0"
//   kwVfxRangedCurveMetaField     164  the curve text (kwVfxRangedCurve)       "0:0.00000000,..."
//
// The three plain kinds read their numbers with the number-list reader
// (commas or blanks, optionally in one pair of brackets), store each high
// value as a range, give 0 for numbers the text lacks and report the count
// of numbers of their form as the text read's result. The curve kind reads
// and writes its binary image field by field (kwVfxRangedCurve::readImage)
// and reports a file whose key count or noise period it had to clamp.
//
// The keyframe kind is a compound of the key's six members (the curve kind
// carries its keys itself; the keyframe kind describes one key to tools).

namespace Vfx {

class kwRangedFloatMetaField : public Core::kwMetaField {
  KW_FIELD_KIND(kwRangedFloatMetaField, Core::kwMetaField, KW_NO_FIELDS)
  kwRangedFloatMetaField() = default;
  const Core::kwKindLayout* getKindLayout() const override;
  void swapEndian(void* values, int count) override;
  using Core::kwMetaField::setDefault;
  void setDefault(const kwRangedFloat& value) { Core::kwMetaField::setDefault(static_cast<const void*>(&value)); }
};

class kwRangedVectorMetaField : public Core::kwMetaField {
  KW_FIELD_KIND(kwRangedVectorMetaField, Core::kwMetaField, KW_NO_FIELDS)
  kwRangedVectorMetaField() = default;
  const Core::kwKindLayout* getKindLayout() const override;
  void swapEndian(void* values, int count) override;
  using Core::kwMetaField::setDefault;
  void setDefault(const kwRangedVector& value) { Core::kwMetaField::setDefault(static_cast<const void*>(&value)); }
};

class kwRangedQuadraticMetaField : public Core::kwMetaField {
  KW_FIELD_KIND(kwRangedQuadraticMetaField, Core::kwMetaField, KW_NO_FIELDS)
  kwRangedQuadraticMetaField() = default;
  const Core::kwKindLayout* getKindLayout() const override;
  void swapEndian(void* values, int count) override;
  using Core::kwMetaField::setDefault;
  void setDefault(const kwRangedQuadratic& value) { Core::kwMetaField::setDefault(static_cast<const void*>(&value)); }
};

class kwVfxRangedCurveMetaField : public Core::kwMetaField {
  KW_FIELD_KIND(kwVfxRangedCurveMetaField, Core::kwMetaField, KW_NO_FIELDS)
  kwVfxRangedCurveMetaField() = default;
  const Core::kwKindLayout* getKindLayout() const override;
  int readRawFieldMem(void* value, const void* source, Core::kwDirectory* directory, int swap) override;
  int writeRawFieldMem(const void* value, void* destination, Core::kwDirectory* directory, int swap) override;
  // The curve's flags as 0 or 1 and its padding 0 (its image is its host
  // layout).
  void normalizeElementBytes(void* element) const override;
  void swapEndian(void* values, int count) override;
  int parseValue(void* value, const char* text, Core::kwDirectory* context) override;
  void valueToString(Core::kwStringRef& out, const void* value, Core::kwDirectory* context) override;
  // Field by field (padding bytes are not compared).
  bool isEqual1(const Core::kwObject* a, const Core::kwObject* b) override;
  bool isEqual2(const Core::kwObject* a, const Core::kwObject* b) override { return isEqual1(a, b); }
  bool isEqual3(const Core::kwObject* a, const Core::kwObject* b) override { return isEqual1(a, b); }
  using Core::kwMetaField::setDefault;
  void setDefault(const kwVfxRangedCurve& value) { Core::kwMetaField::setDefault(static_cast<const void*>(&value)); }
};

class kwVfxCurveKeyframeMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(kwVfxCurveKeyframeMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  kwVfxCurveKeyframeMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(kwVfxCurveKeyframe)); }
  void userInstantiate(bool fromFile) override;
};

// Field settings: the default curve "constant y" and a curve default.
struct kwCurveDefault {
  float y;
  void apply(kwVfxRangedCurveMetaField* field) const { field->setDefault(kwVfxRangedCurve::constant(y)); }
};

}  // namespace Vfx
