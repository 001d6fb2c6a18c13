/*
 * Checks how a DotNetData that refers to storage elsewhere is read and written through its getters
 * and storeIndirect. Three kinds of reference are covered: a raw address with an element type, a
 * pointer to another DotNetData, and a field of a live object. The tests set up a target, point a
 * value at it and compare what the getters bring back. Local targets have to outlive the values
 * that point at them; a field reference holds its object, which the last test proves by counting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/vm/dotnet_data.h"
#include "script/vm/field_reference.h"
#include "tests/script/vm/field_holder.h"
#include "tests/script/vm/script_test_support.h"

namespace {

using namespace DotNet;

class ValueGetters : public kwtest::ScriptTest {};

DotNetType simple(uint32_t element) { return DotNetType(nullptr, element | kIsSimple); }

// The element type picks how many bytes are read. Items of 32 bits are reinterpreted, not
// converted: 0x3FC00000 typed R4 gives that same number from getInt and 1.5 from getFloat. Smaller
// items are converted, so I2 over 0xFFFE gives -2, 65534 and 65534.0.
TEST_F(ValueGetters, RawIndirectReadsByTheElementTypesStorage) {
  struct Row {
    uint32_t element;
    uint32_t storage;  // little-endian bytes of the item
    bool asBool;
    int32_t asInt;
    uint32_t asUInt;
    float asFloat;
  };
  const Row rows[] = {
      {kElementTypeU1, 0xFF, true, -1, 255, 255.0f},        // 8-bit storage sign-extends for getInt
      {kElementTypeI1, 0x80, true, -128, 128, 128.0f},      // floats come from the unsigned byte
      {kElementTypeI2, 0xFFFE, true, -2, 65534, 65534.0f},
      {kElementTypeU2, 0x0100, true, 256, 256, 256.0f},
      {kElementTypeBoolean, 0x02, false, 0, 0, 0.0f},       // bit 0 only
      {kElementTypeBoolean, 0x03, true, 1, 1, 1.0f},
      {kElementTypeI4, 0x00000000, false, 0, 0, 0.0f},
      {kElementTypeU4, 0xFFFFFFFF, true, -1, 0xFFFFFFFF, std::nanf("")},
      {kElementTypeR4, 0x3FC00000, true, 0x3FC00000, 0x3FC00000, 1.5f},
      {kElementTypeChar, 0x00010041, true, 0x10041, 0x10041, 0.0f},  // 32-bit storage; float not checked
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.element);
    // The reference points at this local, which has to stay in scope until the getters have run.
    uint32_t storage = row.storage;
    DotNetData reference;
    reference.setRawReference(&storage, simple(row.element));
    EXPECT_EQ(reference.getBool(), row.asBool);
    EXPECT_EQ(reference.getInt(), row.asInt);
    EXPECT_EQ(reference.getUInt(), row.asUInt);
    if (row.element == kElementTypeChar) continue;
    // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
    if (std::isnan(row.asFloat)) {
      EXPECT_TRUE(std::isnan(reference.getFloat()));
    } else {
      EXPECT_EQ(reference.getFloat(), row.asFloat);
    }
  }
  DotNetData none;
  none.setRawReference(nullptr, simple(kElementTypeI4));
  EXPECT_FALSE(none.getBool());
  EXPECT_EQ(none.getInt(), 0);
  EXPECT_EQ(none.getFloat(), 0.0f);
}

TEST_F(ValueGetters, IndirectLooksOnlyAtTheTargetsFirstPayloadWord) {
  DotNetData zero = kwtest::intValue(0);
  DotNetData five = kwtest::intValue(5);
  DotNetData toZero;
  toZero.setReference(&zero, zero.getType());
  DotNetData toFive;
  toFive.setReference(&five, five.getType());
  DotNetData toReference;  // a slot that itself holds a reference: its payload is a pointer
  // Following the chain to its end would give 0 and so false. getBool takes one step, finds the
  // nonzero pointer stored in toZero, and returns true.
  toReference.setReference(&toZero, toZero.getType());
  EXPECT_FALSE(toZero.getBool());
  EXPECT_TRUE(toFive.getBool());
  EXPECT_EQ(toFive.getInt(), 5);
  EXPECT_TRUE(toReference.getBool());
  DotNetData half;
  half.setFloat(0.5f);
  DotNetData toHalf;
  toHalf.setReference(&half, half.getType());
  EXPECT_EQ(toHalf.getFloat(), 0.5f);
  DotNetData none;
  none.setReference(nullptr, kwtest::kI4);
  EXPECT_FALSE(none.getBool());
  EXPECT_EQ(none.getObject(), nullptr);
  EXPECT_EQ(none.getString(), nullptr);
}

TEST_F(ValueGetters, StringAndObjectGettersFollowReferencesOnly) {
  DotNetData text;
  text.setString("followed");
  DotNetData toText;
  toText.setReference(&text, text.getType());
  DotNetData twice;
  // Two references deep, the text is still found, so getString walks the chain where getBool stops
  // after one step.
  twice.setReference(&toText, text.getType());
  EXPECT_STREQ(toText.getString(), "followed");
  EXPECT_STREQ(twice.getString(), "followed");
  // A number is no string; getObject gives its payload as a pointer word.
  DotNetData number = kwtest::intValue(0x1234);
  EXPECT_EQ(number.getString(), nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(number.getObject()), 0x1234u);

  kwtest::Counted* object = kwtest::makeCounted();
  DotNetData held;
  held.setObject(object, true);
  DotNetData toHeld;
  toHeld.setReference(&held, held.getType());
  EXPECT_EQ(toHeld.getObject(), object);
  held.setVoid();
  object->release();
}

// The width comes from the reference's type, not from the stored value: 0x12345678 through I2
// writes 78 56 and leaves the next bytes alone. Boolean tests the whole integer, so 0x100 stores 1
// although its low byte is 0.
TEST_F(ValueGetters, StoreIndirectWritesTheReferencesWidth) {
  uint8_t bytes[8];
  std::memset(bytes, 0xAA, sizeof(bytes));
  struct Row {
    uint32_t element;
    int32_t value;
    uint8_t expected[4];
  };
  const Row rows[] = {{kElementTypeI2, 0x12345678, {0x78, 0x56, 0xAA, 0xAA}},
                      {kElementTypeU1, 0x1FF, {0xFF, 0xAA, 0xAA, 0xAA}},
                      {kElementTypeBoolean, 0x100, {0x01, 0xAA, 0xAA, 0xAA}},
                      {kElementTypeBoolean, 0, {0x00, 0xAA, 0xAA, 0xAA}},
                      {kElementTypeI4, -2, {0xFE, 0xFF, 0xFF, 0xFF}},
                      {kElementTypeString, 7, {0xAA, 0xAA, 0xAA, 0xAA}}};  // nothing for other types
  for (const Row& row : rows) {
    SCOPED_TRACE(row.element);
    // The 0xAA fill is renewed for each row so that a byte that was not written can be told from
    // one that was, and bytes[4] catches a write past four bytes.
    std::memset(bytes, 0xAA, sizeof(bytes));
    DotNetData reference;
    reference.setRawReference(bytes, simple(row.element));
    reference.storeIndirect(kwtest::intValue(row.value));
    EXPECT_EQ(std::memcmp(bytes, row.expected, 4), 0);
    EXPECT_EQ(bytes[4], 0xAA);
  }
  // Storing through a null address has to return without writing; there is no value to check
  // afterwards.
  DotNetData nowhere;
  nowhere.setRawReference(nullptr, simple(kElementTypeI4));
  nowhere.storeIndirect(kwtest::intValue(1));

  // Indirect: the target is assigned and the reference takes its type.
  DotNetData target = kwtest::intValue(1);
  DotNetData reference;
  reference.setReference(&target, target.getType());
  DotNetData text;
  text.setString("stored");
  reference.storeIndirect(text);
  EXPECT_STREQ(target.getString(), "stored");
  EXPECT_EQ(target.getRepresentation(), Complex);
  EXPECT_EQ(reference.getType()._flags, kStringTypeWord);
  EXPECT_STREQ(reference.getString(), "stored");
}

TEST_F(ValueGetters, FieldReferencesReadAndWriteTheField) {
  const kwtest::HolderFields& f = kwtest::holderFields();
  kwtest::FieldHolder* holder = kwtest::makeHolder();
  holder->i = 41;
  holder->f = 2.5f;
  DotNetData toInt;
  ASSERT_NE(DotNetFieldReference::create(toInt, holder, f.i), nullptr);
  EXPECT_EQ(toInt.getRepresentation(), kFieldReferenceWord);
  EXPECT_EQ(toInt.getType()._meta, DotNetFieldReference::_classMeta);
  EXPECT_EQ(toInt.getInt(), 41);
  EXPECT_TRUE(toInt.getBool());
  // The store goes through to holder->i, and the next read brings back -3, or 0xFFFFFFFD as
  // unsigned.
  toInt.storeIndirect(kwtest::intValue(-3));
  EXPECT_EQ(holder->i, -3);
  EXPECT_EQ(toInt.getInt(), -3);
  EXPECT_EQ(toInt.getUInt(), 0xFFFFFFFDu);

  DotNetData toFloat;
  DotNetFieldReference::create(toFloat, holder, f.f);
  EXPECT_EQ(toFloat.getFloat(), 2.5f);

  holder->counted = Core::kwStringRef("field text");
  DotNetData toText;
  DotNetFieldReference::create(toText, holder, f.counted);
  // The pointers themselves are compared: the getter hands out the field's own text, not a copy.
  EXPECT_EQ(toText.getString(), holder->counted.get());
  EXPECT_EQ(kwtest::countOf(holder->counted.get()), 1u);  // the read let go of its reference

  // An uncounted field's text (here not interned at all) and a property's
  // text that only the read held stay readable after the read lets go.
  static const char kLiteral[] = "a literal of the field's owner";
  holder->uncounted = kLiteral;
  DotNetData toUncounted;
  DotNetFieldReference::create(toUncounted, holder, f.uncounted);
  const char* uncounted = toUncounted.getString();
  ASSERT_NE(uncounted, nullptr);
  EXPECT_STREQ(uncounted, kLiteral);
  EXPECT_GE(kwtest::countOf(uncounted), 1u);
  DotNetData toProperty;
  DotNetFieldReference::create(toProperty, holder, f.propertyComputed);
  const char* property = toProperty.getString();
  ASSERT_NE(property, nullptr);
  EXPECT_STREQ(property, "text made by the getter");
  EXPECT_EQ(kwtest::countOf(property), 1u);  // kept: the getter's text had no other holder
  toUncounted.setVoid();
  toProperty.setVoid();

  kwtest::Counted* object = kwtest::makeCounted();
  // One reference belongs to the field and one to this test, so the count of 2 below shows that
  // the read left none behind.
  Core::kwObjectAddRef(object);
  holder->object = object;
  DotNetData toObject;
  DotNetFieldReference::create(toObject, holder, f.object);
  EXPECT_EQ(toObject.getObject(), object);
  EXPECT_EQ(kwtest::countOf(object), 2u);

  // The reference keeps the holder alive; releasing the values lets it go.
  const uint32_t held = kwtest::countOf(holder);
  // toUncounted and toProperty have already let go, so four of the references in held belong to
  // the values voided here.
  toInt.setVoid();
  toFloat.setVoid();
  toText.setVoid();
  toObject.setVoid();
  EXPECT_EQ(kwtest::countOf(holder), held - 4);
  object->release();
  holder->release();
}

}  // namespace
