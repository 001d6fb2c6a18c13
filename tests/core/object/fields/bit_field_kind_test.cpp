#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/object/fields/bit_field_kind.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// A bit field over a storage value at offset 0 (the generic storage kind's
// offset), so the storage pointer and the "object" are the same address.
kwBitFieldMetaField* makeBits(kwMetaField* storage, kwMetaField* assignment, unsigned shift, unsigned bits) {
  auto* field = static_cast<kwBitFieldMetaField*>(
      kwBitFieldMetaField::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  field->bindStorage(storage);
  field->setAssignmentMetaField(assignment);
  field->_shift = shift;
  field->_bits = bits;
  return field;
}

std::string text(kwBitFieldMetaField* field, const void* storage) {
  kwStringRef out;
  field->valueToString(out, storage, nullptr);
  return out.c_str();
}

TEST(BitFieldKind, BoolFlagInAByte) {
  kwBitFieldMetaField* field =
      makeBits(kwUnsignedCharMetaField::getGenericMetaFieldSafe(), kwBoolMetaField::getGenericMetaFieldSafe(), 2, 1);
  uint8_t storage = 0x00;
  const bool on = true;
  field->setValue(&storage, &on);
  EXPECT_EQ(storage, 0x04);
  EXPECT_EQ(field->getValue(&storage), 1);
  EXPECT_EQ(text(field, &storage), "true");

  storage = 0x0F;
  EXPECT_GT(field->parseValue(&storage, "false", nullptr), 0);
  EXPECT_EQ(storage, 0x0B);  // only bit 2 cleared
  storage = 0x0F;
  EXPECT_EQ(field->parseValue(&storage, "xyz", nullptr), 0);
  EXPECT_EQ(storage, 0x0B);  // a text that does not parse clears the group
  EXPECT_EQ(field->getRawSize(), 0);
  EXPECT_EQ(field->getTypeSize(), 0);
  field->release();
}

TEST(BitFieldKind, UnsignedGroupKeepsTheOtherBits) {
  kwBitFieldMetaField* field = makeBits(kwUnsignedCharMetaField::getGenericMetaFieldSafe(),
                                        kwUnsignedIntMetaField::getGenericMetaFieldSafe(), 4, 3);
  uint8_t storage = 0xFF;
  const uint32_t two = 2;
  field->setValue(&storage, &two);
  EXPECT_EQ(storage, 0xAF);
  EXPECT_EQ(field->getValue(&storage), 2);
  EXPECT_EQ(text(field, &storage), "2");
  // Values wider than the group are masked.
  const uint32_t wide = 0xFFFFFFF9u;
  field->setValue(&storage, &wide);
  EXPECT_EQ(storage, 0x9F);
  field->release();

  // The same group read with a 2-byte assignment gives a 16-bit value.
  kwBitFieldMetaField* narrow = makeBits(kwUnsignedCharMetaField::getGenericMetaFieldSafe(),
                                         kwUnsignedShortMetaField::getGenericMetaFieldSafe(), 4, 3);
  storage = 0xAF;
  uint16_t out = 0xFFFF;
  narrow->getValue64(&storage, &out);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(narrow->getValue(&storage), 2);
  narrow->release();
}

TEST(BitFieldKind, WideStorageAndBadWidths) {
  // 32 bits or more give a mask of all ones; shifts past the width give 0.
  kwBitFieldMetaField* all = makeBits(kwUnsignedIntMetaField::getGenericMetaFieldSafe(),
                                      kwUnsignedIntMetaField::getGenericMetaFieldSafe(), 0, 32);
  uint32_t storage = 0;
  const uint32_t value = 0xDEADBEEFu;
  all->setValue(&storage, &value);
  EXPECT_EQ(storage, 0xDEADBEEFu);
  EXPECT_EQ(static_cast<uint32_t>(all->getValue(&storage)), 0xDEADBEEFu);
  all->_shift = 40;
  all->setValue(&storage, &value);
  EXPECT_EQ(storage, 0xDEADBEEFu);
  EXPECT_EQ(all->getValue(&storage), 0);
  all->release();

  // A storage kind of no valid width reads 0 and writes nothing.
  kwBitFieldMetaField* none = makeBits(nullptr, kwUnsignedIntMetaField::getGenericMetaFieldSafe(), 0, 4);
  uint32_t untouched = 0x12345678u;
  none->setValue(&untouched, &value);
  EXPECT_EQ(untouched, 0x12345678u);
  EXPECT_EQ(none->getValue(&untouched), 0);
  none->release();
}

TEST(BitFieldKind, ConstructWritesTheDefaultsIntoTheirBits) {
  kwMetaField* storageKind = kwUnsignedCharMetaField::getGenericMetaFieldSafe();
  kwBitFieldMetaField* low = makeBits(storageKind, kwBoolMetaField::getGenericMetaFieldSafe(), 0, 1);
  kwBitFieldMetaField* third = makeBits(storageKind, kwBoolMetaField::getGenericMetaFieldSafe(), 2, 1);
  kwBitFieldMetaField* plain = makeBits(storageKind, kwBoolMetaField::getGenericMetaFieldSafe(), 1, 1);
  low->setDefault(1);
  third->setDefault(true);
  uint8_t flags[16] = {0x02};
  auto* object = reinterpret_cast<kwObject*>(flags);  // the storage value at offset 0
  low->constructField(object);
  third->constructField(object);
  plain->constructField(object);  // no default: its bit becomes 0
  EXPECT_EQ(flags[0], 0x05);
  low->release();
  third->release();
  plain->release();
}

}  // namespace
