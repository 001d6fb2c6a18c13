/*
 * Checks the truth value of variants along two routes: the converter found for a source kind and
 * the bool kind, and text parsed by valueFromString. Both tests walk a table and compare the
 * stored byte, not a C++ bool, so a byte other than 0 or 1 shows up as a failure. Refusals are
 * folded into the same int as the results, so one table can hold good and refused inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/object/meta/meta_field.h"
#include "core/runtime/text/string_ref.h"
#include "core/utils/data_transform.h"
#include "core/utils/variant.h"
#include "tests/support/object_system_environment.h"

// What a variant of each kind gives when it is read as a bool: through the
// type converter (what bindings use to reach a bool field) and through the
// variant's text form. Every non-zero number is true, whatever its kind.

namespace {

using Utils::kwVariant;
using Utils::kwVariantMetaField;

// Converts the variant to a bool; -1 when the conversion fails.
int asBool(const kwVariant& input) {
  Core::kwMetaField* boolKind = Utils::kwGenericField("kwBoolMetaField");
  Utils::kwDataTransform* converter = Utils::kwDataTransform::findConverter(input.getType(), boolKind);
  if (converter == nullptr) {
    // The same kind: the value as it stands.
    return *static_cast<const uint8_t*>(input.storage());
  }
  kwVariant output;
  if (converter->apply(input, output) != 0) return -1;
  // No row expects -2 or -3, so a result of the wrong kind, or a bool byte such as 2, fails the
  // comparison and the number tells which check broke.
  if (output.getType() == nullptr || std::strcmp(output.getType()->getTypeName(), "kwBoolMetaField") != 0) return -2;
  const uint8_t byte = *static_cast<const uint8_t*>(output.storage());
  return byte <= 1 ? byte : -3;  // a bool holds 0 or 1
}

// T must have the memory layout of the named kind, because the variant gets only an address and a
// field. The address is that of the by-value parameter, which is gone after the return, so the
// variant must have its own copy by then.
template <class T>
kwVariant variantOf(const char* kind, T value) {
  return kwVariant(&value, Utils::kwGenericField(kind));
}

// The local string reference ends with this function, so the variant returned has to hold the text
// by itself.
kwVariant textVariant(const char* text) {
  const Core::kwStringRef value(text);
  return kwVariant(&value, Utils::kwGenericField("kwStringMetaField"));
}

TEST(VariantAsBool, EveryKindReadsAsItsTruth) {
  // Stops before the table is built when conversion is not set up, so that a setup problem is not
  // taken for a wrong truth value.
  ASSERT_NE(Utils::kwDataTransformTypeConversion::getClassMetaSafe(), nullptr);
  ASSERT_NE(Utils::kwDataTransform::_defaultConverter, nullptr);
  // Several rows catch shortcuts: 256 and 2^32 have a zero low byte, 0.5 and -0.25 become 0 when
  // cut to an int, and -0 has a non-zero bit pattern yet equals 0. NaN is true because it compares
  // unequal to 0.
  const struct Case {
    const char* what;
    kwVariant value;
    int expected;
  } cases[] = {
      {"bool true", variantOf<uint8_t>("kwBoolMetaField", 1), 1},
      {"bool false", variantOf<uint8_t>("kwBoolMetaField", 0), 0},
      {"int 0", variantOf<int32_t>("kwIntMetaField", 0), 0},
      {"int 2", variantOf<int32_t>("kwIntMetaField", 2), 1},
      {"int -1", variantOf<int32_t>("kwIntMetaField", -1), 1},
      {"int 256", variantOf<int32_t>("kwIntMetaField", 256), 1},
      {"unsigned int 2^31", variantOf<uint32_t>("kwUnsignedIntMetaField", 0x80000000u), 1},
      {"unsigned char 255", variantOf<uint8_t>("kwUnsignedCharMetaField", 255), 1},
      {"long 2^32", variantOf<int64_t>("kwLongMetaField", int64_t{1} << 32), 1},
      {"float 0", variantOf<float>("kwFloatMetaField", 0.0f), 0},
      {"float -0", variantOf<float>("kwFloatMetaField", -0.0f), 0},
      {"float 0.5", variantOf<float>("kwFloatMetaField", 0.5f), 1},
      {"float -0.25", variantOf<float>("kwFloatMetaField", -0.25f), 1},
      {"float 3", variantOf<float>("kwFloatMetaField", 3.0f), 1},
      {"float NaN", variantOf<float>("kwFloatMetaField", std::nanf("")), 1},
      {"float inf", variantOf<float>("kwFloatMetaField", INFINITY), 1},
      {"string true", textVariant("true"),
       1},
      {"string No", textVariant("No"),
       0},
      {"string 0.5", textVariant("0.5"),
       1},
      {"string 7", textVariant("7"),
       1},
      {"string maybe", textVariant("maybe"),
       -1},
      {"string empty", textVariant(""), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.value.getType(), nullptr);
    EXPECT_EQ(asBool(c.value), c.expected);
  }
}

TEST(VariantAsBool, TheTextFormReadsNumbersOfEveryKind) {
  const struct {
    const char* text;
    int expected;  // -1: the text does not parse
  } cases[] = {
      {"kwBool:true", 1},        {"kwBool:No", 0},          {"kwBool:0", 0},           {"kwBool:2", 1},
      {"kwBool:0.50000000", 1},  {"kwBool:-0.25", 1},       {"kwBool:0.00000000", 0},  {"kwBool:-0.0", 0},
      {"kwBool:nan", 1},         {"kwBool:-inf", 1},        {"kwBool:1e-3", 1},        {"kwBool:what", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts without a type, so the bool kind seen below can only come from the parsed prefix.
    kwVariant v(nullptr, nullptr);
    // Here 0 means failure, the opposite of the converter's apply, where 0 means success.
    const int parsed = kwVariantMetaField::valueFromString(&v, c.text);
    if (c.expected < 0) {
      EXPECT_EQ(parsed, 0);
      continue;
    }
    ASSERT_NE(parsed, 0);
    ASSERT_NE(v.getType(), nullptr);
    EXPECT_STREQ(v.getType()->getTypeName(), "kwBoolMetaField");
    EXPECT_EQ(*static_cast<const uint8_t*>(v.storage()), c.expected);
  }
}

}  // namespace
