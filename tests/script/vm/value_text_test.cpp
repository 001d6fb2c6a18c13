/*
 * Pins how script values compare, convert between number types, and turn into text, type names and
 * variants and back. The tests are mostly tables: a row gives a value and the expected result, and
 * a loop runs the rows with a trace that tells which one failed. Conversions report through an
 * optional failed flag; the tables preset it to -1, so an untouched flag can be told from a
 * written 0 or 1. Named objects go through the handle manager, and those tests take their entries
 * out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_enum.h"
#include "core/runtime/text/string_ref.h"
#include "core/utils/variant.h"
#include "script/system/system_object.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/field_reference.h"
#include "script/vm/script_meta_object.h"
#include "tests/script/vm/field_holder.h"
#include "tests/script/vm/script_test_support.h"

namespace {

using namespace DotNet;
using kwtest::countOf;
using kwtest::intValue;

class ValueText : public kwtest::ScriptTest {
 protected:
  void SetUp() override {
    kwtest::ScriptTest::SetUp();
    ASSERT_NE(Core::kwObjectHandleManager::getInstance(), nullptr);
  }
};

DotNetData typed(uint32_t element, uint64_t payload) {
  DotNetData v;
  v.setValue(DotNetType(nullptr, element | kIsSimple), payload);
  return v;
}

DotNetData floatValue(float f) {
  DotNetData v;
  v.setFloat(f);
  return v;
}

// The function-local static registers the enum on the first call alone; later calls return the
// same pointer. names and values run in parallel, so entry 1 is Green with value 1.
Core::kwMetaEnum* colours() {
  static const char* const names[] = {"Red", "Green", "Blue"};
  static const int32_t values[] = {0, 1, 2};
  static Core::kwMetaEnum* metaEnum = Core::kwMetaEnum::registerEnum("TestColours", names, values, 3, false, nullptr);
  return metaEnum;
}

DotNetData enumValue(int32_t value) {
  DotNetData v;
  // The cast to 32 unsigned bits comes before the widening to the payload, so -1 would be stored
  // as 0xFFFFFFFF and not with the upper half set as well.
  v.setValue(DotNetType(colours(), kObjectTypeWord), static_cast<uint32_t>(value));
  return v;
}

std::string textOf(const DotNetData& value, int* failed = nullptr) {
  Core::kwStringRef out;
  value.toString(out, failed);
  return out.c_str();
}

// equals answers an ordering, not a yes or no: 0 for equal, -1 for smaller, 1 for greater. The
// type of the left value picks the comparison, so swapping the operands may change more than the
// sign.
TEST_F(ValueText, EqualsComparesByThisValuesElementType) {
  DotNetData text;
  text.setString("a");
  DotNetData other;
  other.setString("b");
  DotNetData nullString = typed(kElementTypeString, 0);
  DotNetData nullObject;
  nullObject.setObject(nullptr, true);
  struct Row {
    DotNetData a;
    DotNetData b;
    bool unsignedCompare;
    int expected;
  };
  // The bits of -1 are 0xFFFFFFFF: below 1 when compared signed, above it when the unsigned flag
  // is set or the type is U4. A NaN on either side gives 1. Char and I8 answer 0 even for
  // different payloads, 'a' against 'b' and 1 against 2. Two void values are equal, but void
  // against an int gives 1.
  const Row rows[] = {
      {typed(kElementTypeChar, 'a'), typed(kElementTypeChar, 'b'), false, 0},  // Char is never compared
      {floatValue(std::nanf("")), floatValue(1.0f), false, 1},
      {floatValue(1.0f), floatValue(std::nanf("")), false, 1},
      {floatValue(1.0f), floatValue(2.0f), false, -1},
      {nullString, nullObject, false, 0},
      {text, intValue(0), false, -1},
      {text, other, false, -1},
      {other, text, false, 1},
      {text, text, false, 0},
      {nullString, text, false, -1},
      {intValue(-1), intValue(1), false, -1},
      {intValue(-1), intValue(1), true, 1},
      {typed(kElementTypeU4, 0xFFFFFFFF), typed(kElementTypeU4, 1), false, 1},
      {DotNetData(), DotNetData(), false, 0},
      {DotNetData(), intValue(0), false, 1},
      {typed(kElementTypeI8, 1), typed(kElementTypeI8, 2), false, 0},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(index++);
    EXPECT_EQ(row.a.equals(row.b, row.unsignedCompare), row.expected);
  }
}

TEST_F(ValueText, FloatConversionsSaturateAndMapNaNToZero) {
  struct Row {
    float value;
    int32_t asInt;
    uint32_t asUInt;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Fractions are cut toward zero, so -3.9 gives -3. 3.0e9 is above INT32_MAX (2147483647) but
  // below UINT32_MAX (4294967295), so it clamps as int and passes as unsigned; 5.0e9 clamps in
  // both. A plain C++ cast of the out-of-range rows would be undefined.
  const Row rows[] = {{3.9f, 3, 3},
                      {-3.9f, -3, 0},
                      {3.0e9f, INT32_MAX, 3000000000u},
                      {-3.0e9f, INT32_MIN, 0},
                      {5.0e9f, INT32_MAX, UINT32_MAX},
                      {inf, INT32_MAX, UINT32_MAX},
                      {-inf, INT32_MIN, 0},
                      {std::nanf(""), 0, 0},
                      {-0.5f, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(floatValue(row.value).toInt32(), row.asInt);
    EXPECT_EQ(floatValue(row.value).toUInt32(), row.asUInt);
  }
  EXPECT_EQ(intValue(-2).toSingle(), -2.0f);
  // A float has 24 significant bits, so 4294967295 rounds up to 4294967296.
  EXPECT_EQ(typed(kElementTypeU4, 0xFFFFFFFFu).toSingle(), 4294967296.0f);
  // Between these integer types the bits are kept rather than clamped: 0xFFFFFFFF reads as -1.
  EXPECT_EQ(typed(kElementTypeU4, 0xFFFFFFFFu).toInt32(), -1);
  EXPECT_EQ(floatValue(0.25f).toSingle(), 0.25f);
  // I8 has no conversion here and reads as zero, not as its payload 5.
  EXPECT_EQ(typed(kElementTypeI8, 5).toInt32(), 0);
  EXPECT_EQ(typed(kElementTypeI8, 5).toSingle(), 0.0f);
}

TEST_F(ValueText, ToStringGivesEachTypesText) {
  DotNetData text;
  text.setString("abc");
  struct Row {
    DotNetData value;
    const char* expected;
    int failed;
  };
  // The flag and the text are separate: void and I8 yield a text and still set the flag to 1,
  // while an enum value without a name, 7 here, falls back to its number and counts as a success.
  const Row rows[] = {{DotNetData(), "void", 1},
                      {typed(kElementTypeBoolean, 1), "true", 0},
                      {typed(kElementTypeBoolean, 0), "false", 0},
                      {intValue(-5), "-5", 0},
                      {typed(kElementTypeU4, 0xFFFFFFFFu), "4294967295", 0},
                      {floatValue(0.5f), "0.50000000", 0},
                      {text, "abc", 0},
                      {enumValue(2), "Blue", 0},
                      {enumValue(7), "7", 0},
                      {typed(kElementTypeI8, 1), "???", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    int failed = -1;
    EXPECT_EQ(textOf(row.value, &failed), row.expected);
    EXPECT_EQ(failed, row.failed);
  }
  Core::kwStringRef none("previous");
  int failed = -1;
  typed(kElementTypeString, 0).toString(none, &failed);
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_EQ(failed, 0);

  // Objects: "(null)" leaves the flag as it was; a handle names the object.
  DotNetData null;
  null.setObject(nullptr, true);
  // 7 is neither result, so it shows that the null object path does not write the flag.
  failed = 7;
  EXPECT_EQ(textOf(null, &failed), "(null)");
  EXPECT_EQ(failed, 7);
  kwtest::Counted* object = kwtest::makeCounted();
  DotNetData held;
  held.setObject(object, true);
  EXPECT_EQ(textOf(held, &failed), "???");
  EXPECT_EQ(failed, 1);
  Core::kwHandle handle;
  Core::kwObjectHandleManager::getInstance()->add(handle, object, Core::kwHandleName("Level.Door"), false);
  EXPECT_EQ(textOf(held, &failed), "Level.Door");
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(textOf(held, nullptr), "Level.Door");
  held.setVoid();
  handle.release();
  // The entry goes before the last reference, so the manager is not left with the name of a freed
  // object.
  Core::kwObjectHandleManager::getInstance()->removeObject(object);
  object->release();
}

TEST_F(ValueText, FromStringParsesEveryTypeAndFailsSoftly) {
  struct Row {
    const char* text;
    uint32_t typeWord;
    uint32_t expectedType;
    uint64_t expectedPayload;
    int failed;
  };
  const uint32_t b = kElementTypeBoolean | kIsSimple;
  const uint32_t i4 = kElementTypeI4 | kIsSimple;
  const uint32_t u4 = kElementTypeU4 | kIsSimple;
  const uint32_t r4 = kElementTypeR4 | kIsSimple;
  const std::string nines(10000, '9');
  // An I2 request comes back as I4, with -17 held as 0xFFFFFFEF and the upper payload half zero.
  // For U4, "-1" wraps to 0xFFFFFFFF while "99999999999" clamps to that same value. 0x3FC00000 is
  // the bit pattern of 1.5f. An I8 request gives type word 0 and a failure.
  const Row rows[] = {
      {" t", b, b, 1, 0},
      {"F", b, b, 0, 0},
      {"maybe", b, b, 1, 0},  // any other text reads as true
      {nullptr, b, b, 0, 0},
      {" 42 ", i4, i4, 42, 0},
      {"-17", kElementTypeI2 | kIsSimple, i4, static_cast<uint32_t>(-17), 0},
      {"abc", i4, i4, 0, 1},
      {"", i4, i4, 0, 1},
      {nullptr, i4, i4, 0, 1},
      {"99999999999", i4, i4, INT32_MAX, 0},  // pinned: clamped
      {"-99999999999", i4, i4, static_cast<uint32_t>(INT32_MIN), 0},
      {nines.c_str(), i4, i4, INT32_MAX, 0},
      {"4000000000", u4, u4, 4000000000u, 0},
      {"-1", u4, u4, 0xFFFFFFFFu, 0},
      {"99999999999", u4, u4, 0xFFFFFFFFu, 0},
      {"x", kElementTypeValueType | kIsSimple, u4, 0, 0},  // never fails
      {"1.5", r4, r4, 0x3FC00000u, 0},
      {"junk", r4, r4, 0, 1},
      {"5", kElementTypeI8 | kIsSimple, 0, 0, 1},  // the zero value
  };
  for (const Row& row : rows) {
    // std::string may not be built from a null pointer, and the cut to 20 characters keeps the
    // long run of nines out of the trace.
    SCOPED_TRACE(row.text != nullptr ? std::string(row.text).substr(0, 20) : "(no text)");
    DotNetData out;
    out.setString("owned before");
    int failed = -1;
    DotNetData::fromString(out, row.text, nullptr, row.typeWord, &failed);
    EXPECT_EQ(out.getType()._flags, row.expectedType);
    EXPECT_EQ(out.getPayload(), row.expectedPayload);
    EXPECT_EQ(out.getRepresentation(), Normal);
    EXPECT_EQ(failed, row.failed);
  }
}

TEST_F(ValueText, FromStringOfStringsEnumsAndObjects) {
  DotNetData out;
  int failed = -1;
  DotNetData::fromString(out, "some text", nullptr, kStringTypeWord, &failed);
  EXPECT_STREQ(out.getString(), "some text");
  EXPECT_EQ(out.getRepresentation(), Complex);
  EXPECT_EQ(failed, 0);
  DotNetData::fromString(out, nullptr, nullptr, kStringTypeWord, &failed);
  EXPECT_EQ(out.getString(), nullptr);
  EXPECT_EQ(out.getRepresentation(), Normal);

  // The enum type is used for the lookup alone; the result is a plain I4 holding the number, 1 for
  // Green.
  DotNetData::fromString(out, "Green", colours(), kObjectTypeWord, &failed);
  EXPECT_EQ(out.getType()._flags, kElementTypeI4 | kIsSimple);
  EXPECT_EQ(out.getInt(), 1);
  EXPECT_EQ(failed, 0);
  DotNetData::fromString(out, "Purple", colours(), kObjectTypeWord, &failed);
  EXPECT_EQ(failed, 1);

  // "(null)" is the text toString gives for a null object, so it reads back as a success; an
  // unknown name also gives null but sets the flag.
  DotNetData::fromString(out, "(null)", nullptr, kObjectTypeWord, &failed);
  EXPECT_EQ(out.getObject(), nullptr);
  EXPECT_EQ(out.getType()._meta, Core::kwObject::_classMeta);
  EXPECT_EQ(failed, 0);
  DotNetData::fromString(out, "nothing", nullptr, kObjectTypeWord, &failed);
  EXPECT_EQ(out.getObject(), nullptr);
  EXPECT_EQ(failed, 1);

  kwtest::Counted* object = kwtest::makeCounted();
  Core::kwHandle handle;
  Core::kwObjectHandleManager::getInstance()->add(handle, object, Core::kwHandleName("Level.Door"), false);
  const uint32_t before = countOf(object);
  DotNetData::fromString(out, "Level.Door", nullptr, kObjectTypeWord, &failed);
  EXPECT_EQ(out.getObject(), object);
  EXPECT_EQ(out.getRepresentation(), kCountedObject);
  EXPECT_EQ(countOf(object), before + 1);
  EXPECT_EQ(failed, 0);
  // A failed lookup still replaces the old content of out, so the reference gained by the
  // successful one is dropped and the count returns to before.
  DotNetData::fromString(out, "Level.Missing", nullptr, kObjectTypeWord, &failed);
  EXPECT_EQ(out.getObject(), nullptr);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(countOf(object), before);
  handle.release();
  Core::kwObjectHandleManager::getInstance()->removeObject(object);
  object->release();
}

TEST_F(ValueText, TypeNames) {
  bindNativeMeta(kwtest::Counted::_classMeta, Type::_classMeta);
  struct Row {
    DotNetType type;
    const char* expected;
  };
  // The name comes from the meta when there is one, otherwise from the element type; arrays add
  // "[]", and an element number without a name is given in digits, as with 200.
  const Row rows[] = {{kwtest::kI4, "kElementTypeI4"},
                      {DotNetType(nullptr, kElementTypeObject), "System.Object"},
                      {DotNetType(nullptr, kElementTypeObject | kIsArray), "System.Object[]"},
                      {DotNetType(nullptr, kElementTypeI4 | kIsSimple | kIsArray), "kElementTypeI4[]"},
                      {DotNetType(kwtest::Counted::_classMeta, kObjectTypeWord), "Counted"},
                      {DotNetType(Type::_classMeta, kObjectTypeWord), "Counted"},  // the bound native class
                      {DotNetType(colours(), kObjectTypeWord), "TestColours"},
                      {DotNetType(nullptr, 200 | kIsSimple), "200"}};
  for (const Row& row : rows) {
    Core::kwStringRef out;
    DotNetData::getTypeName(out, row.type);
    EXPECT_STREQ(out.c_str(), row.expected);
  }
}

TEST_F(ValueText, VariantsConvertByTheirKind) {
  const int16_t minusTwo = -2;
  // The variant reads the short through the pointer; its sign has to be carried over for getInt to
  // give -2 and not 65534.
  DotNetData fromShort(Utils::kwVariant(&minusTwo, Core::kwShortMetaField::getGenericMetaFieldSafe()));
  EXPECT_EQ(fromShort.getType()._flags, kElementTypeI2 | kIsSimple);
  EXPECT_EQ(fromShort.getInt(), -2);
  const bool yes = true;
  DotNetData fromBool(Utils::kwVariant(&yes, Core::kwBoolMetaField::getGenericMetaFieldSafe()));
  EXPECT_EQ(fromBool.getType()._flags, kElementTypeBoolean | kIsSimple);
  EXPECT_TRUE(fromBool.getBool());
  const Core::kwStringRef text("variant text");
  const Utils::kwVariant stringVariant(&text, Core::kwStringMetaField::getGenericMetaFieldSafe());
  // stringVariant is a named object because the value borrows its text and must not outlive it.
  DotNetData fromString(stringVariant);
  EXPECT_EQ(fromString.getString(), text.get());
  EXPECT_EQ(fromString.getRepresentation(), Normal);  // borrowed from the variant
  kwtest::Counted* object = kwtest::makeCounted();
  {
    const Utils::kwVariant objectVariant(&object, Core::kwObjectRefMetaField::getGenericMetaFieldSafe());
    DotNetData fromObject(objectVariant);
    EXPECT_EQ(fromObject.getObject(), object);
    EXPECT_EQ(fromObject.getRepresentation(), kCountedObject);
    // makeCounted, the variant and the value account for one reference each; the end of the block
    // drops the last two.
    EXPECT_EQ(countOf(object), 3u);
  }
  EXPECT_EQ(countOf(object), 1u);
  const float vector[4] = {};
  DotNetData fromVector(Utils::kwVariant(vector, Core::kwLongMetaField::getGenericMetaFieldSafe()));
  EXPECT_EQ(fromVector.getType()._flags, kVoidTypeWord);

  auto kindOf = [](const Utils::kwVariant& v) { return std::string(v.getType()->getTypeName()); };
  Utils::kwVariant out;
  typed(kElementTypeBoolean, 0).toVariant(out);
  EXPECT_EQ(kindOf(out), "kwIntMetaField");  // a zero payload is an int 0, whatever its type
  typed(kElementTypeBoolean, 1).toVariant(out);
  EXPECT_EQ(kindOf(out), "kwBoolMetaField");
  intValue(-4).toVariant(out);
  EXPECT_EQ(kindOf(out), "kwIntMetaField");
  EXPECT_EQ(*static_cast<const int32_t*>(out.storage()), -4);
  typed(kElementTypeU2, 9).toVariant(out);
  EXPECT_EQ(kindOf(out), "kwUnsignedIntMetaField");
  floatValue(0.75f).toVariant(out);
  EXPECT_EQ(kindOf(out), "kwFloatMetaField");
  EXPECT_EQ(*static_cast<const float*>(out.storage()), 0.75f);
  DotNetData owned;
  owned.setString("to variant");
  owned.toVariant(out);
  EXPECT_EQ(kindOf(out), "kwStringMetaField");
  EXPECT_EQ(countOf(owned.getString()), 2u);  // the variant holds its own reference
  DotNetData held;
  held.setObject(object, true);
  held.toVariant(out);
  EXPECT_EQ(kindOf(out), "kwObjectRefMetaField");
  EXPECT_EQ(countOf(object), 3u);
  DotNetData reference;
  DotNetData target = intValue(11);
  reference.setReference(&target, target.getType());
  // The reference is followed, so the variant gets the 11 of target and not an address.
  reference.toVariant(out);
  EXPECT_EQ(kindOf(out), "kwIntMetaField");
  EXPECT_EQ(*static_cast<const int32_t*>(out.storage()), 11);
  typed(kElementTypeI8, 3).toVariant(out);
  EXPECT_EQ(*static_cast<const int32_t*>(out.storage()), 0);

  kwtest::FieldHolder* holder = kwtest::makeHolder();
  holder->i = 23;
  DotNetData toField;
  // toField refers to a field inside holder, so the conversion reads the object and the variant
  // gets the 23 set above.
  DotNetFieldReference::create(toField, holder, kwtest::holderFields().i);
  toField.toVariant(out);
  EXPECT_EQ(kindOf(out), "kwIntMetaField");
  EXPECT_EQ(*static_cast<const int32_t*>(out.storage()), 23);
  toField.setVoid();
  holder->release();
  held.setVoid();
  out = Utils::kwVariant();
  object->release();
}

}  // namespace
