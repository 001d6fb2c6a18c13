/*
 * Runs values through meta fields directly, without a registered class around them. The text and
 * record checks take a kind's generic field and pass it a pointer to a plain local: text goes
 * through parseValue and valueToString, binary through writeRawFieldMem and readRawFieldMem. The
 * array and struct checks build the field on the stack and fill in its sizes first, because
 * getTypeSize works from those members. The tests share no state apart from the counter that the
 * struct constructor raises.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/object/fields/time_of_day_kind.h"
#include "core/object/fields/value_kinds.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

using namespace Core;

namespace {

// The characters are copied into the returned std::string before `out` is destroyed, so callers
// may keep the result.
std::string text(kwMetaField* field, const void* value) {
  kwStringRef out;
  field->valueToString(out, value, nullptr);
  return out.c_str();
}

TEST(PlainKinds, NumbersParseAndPrintByTheirFormats) {
  struct Case {
    kwMetaField* field;
    const char* input;
    uint64_t before;
    // Characters used, leading blanks included: " 4000000000" gives 1 + 10 = 11. Text with no
    // number gives 0.
    int consumed;
    uint64_t after;
  } cases[] = {
      {kwShortMetaField::getGenericMetaFieldSafe(), "12ab", 7, 2, 12},
      {kwUnsignedCharMetaField::getGenericMetaFieldSafe(), "none", 7, 0, 0},  // stores 0
      {kwUnsignedShortMetaField::getGenericMetaFieldSafe(), "none", 7, 0, 7},  // keeps its value
      {kwUnsignedIntMetaField::getGenericMetaFieldSafe(), " 4000000000", 0, 11, 4000000000u},
      {kwUnsignedLongMetaField::getGenericMetaFieldSafe(), "18446744073709551615", 0, 20, UINT64_MAX},
      {kwUnsignedLongMetaField::getGenericMetaFieldSafe(), "99999999999999999999", 0, 20, UINT64_MAX},
      // "%u" reads 32 bits into the pointer-sized values.
      {kwUnsignedIntPtrMetaField::getGenericMetaFieldSafe(), "4294967297", 0, 10, 1},
      {kwSizeTypeMetaField::getGenericMetaFieldSafe(), "123", 0, 3, 123},
  };
  for (const auto& c : cases) {
    uint64_t value = c.before;
    EXPECT_EQ(c.field->parseValue(&value, c.input, nullptr), c.consumed) << c.field->getTypeName() << " " << c.input;
    const int size = c.field->getTypeSize();
    // A narrow kind writes just its own bytes and the rest of the slot still holds `before`, so
    // the check keeps the low bytes; two bytes give (1 << 16) - 1 = 0xFFFF. Eight bytes are
    // handled apart because shifting a 64-bit value by 64 is undefined.
    uint64_t mask = size >= 8 ? UINT64_MAX : ((uint64_t{1} << (8 * size)) - 1);
    EXPECT_EQ(value & mask, c.after) << c.field->getTypeName() << " " << c.input;
  }
  kwMetaField* ulong = kwUnsignedLongMetaField::getGenericMetaFieldSafe();
  const uint64_t largest = UINT64_MAX;
  EXPECT_EQ(text(ulong, &largest), "18446744073709551615");
  EXPECT_EQ(text(ulong, nullptr), "0");
  const int16_t negative = -5;
  EXPECT_EQ(text(kwShortMetaField::getGenericMetaFieldSafe(), &negative), "-5");
}

TEST(PlainKinds, PointerSizedValuesAreFourBytesInRecordsAndRangeChecked) {
  kwReportCapture capture;
  for (kwMetaField* field : {kwUnsignedIntPtrMetaField::getGenericMetaFieldSafe(), kwSizeTypeMetaField::getGenericMetaFieldSafe()}) {
    EXPECT_EQ(field->getTypeSize(), static_cast<int>(sizeof(void*)));
    EXPECT_EQ(field->getPlatformTypeSize(kwPlatformQuern), 4);
    EXPECT_EQ(field->getRawSize(), 4);
    uint8_t record[8] = {};
    const uintptr_t fits = 0xFFFFFFF0u;
    EXPECT_EQ(field->writeRawFieldMem(&fits, record, nullptr, 0), 4);
    uintptr_t back = 0;
    EXPECT_EQ(field->readRawFieldMem(&back, record, nullptr, 0), 4);
    EXPECT_EQ(back, fits);  // zero-extended, not sign-extended
    const uintptr_t swapped = 0x01020304u;
    field->writeRawFieldMem(&swapped, record, nullptr, 1);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[3], 4);
    // 2^40 does not fit in four bytes. Cutting it to its low 32 bits would store 0; the field
    // stores the largest value, 0xFFFFFFFF, and reports an error, so the two kinds give the two
    // errors counted below.
    const uintptr_t wide = uintptr_t{1} << 40;
    EXPECT_EQ(field->writeRawFieldMem(&wide, record, nullptr, 0), 4);
    field->readRawFieldMem(&back, record, nullptr, 0);
    EXPECT_EQ(back, 0xFFFFFFFFu);
  }
  EXPECT_EQ(capture.count(kError), 2);
}

TEST(PlainKinds, ArraySizesAndTheSixteenBitStructSize) {
  kwUnsignedShortArrayMetaField shorts;
  shorts._num = 3;
  EXPECT_EQ(shorts.getTypeSize(), 6);
  EXPECT_EQ(shorts.getElementSize(), 2);
  kwStructArrayMetaField structs;
  structs._typeSize = 1000;
  structs._num = 70;  // 70000 bytes
  // The size is kept to 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(structs.getTypeSize(), 70000 & 0xFFFF);
  EXPECT_EQ(kwUnsignedLongMetaField::getGenericMetaFieldSafe()->getPlatformAlignment(kwPlatformQuern), 4);
}

int gConstructed = 0;
void countConstruction(void* value) {
  ++gConstructed;
  std::memset(value, 0x5A, 4);
}

TEST(PlainKinds, StructWithOnlyAConstructorRunsItOnReset) {
  kwStructMetaField field;
  field._typeSize = 4;
  field._size = 4;
  field._cppConstructor = &countConstruction;
  EXPECT_TRUE(field.ownsConstruction());
  alignas(8) uint8_t object[16] = {};
  // The buffer takes the part of an owner. The field's offset is not set here, and the value is
  // expected at byte 0.
  field.resetField(reinterpret_cast<kwObject*>(object));
  EXPECT_EQ(gConstructed, 1);
  EXPECT_EQ(object[0], 0x5A);
}

TEST(TimeOfDayKind, TextRoundTripsAndPartialTextsKeepFields) {
  kwMetaField* field = kwTimeOfDayMetaField::getGenericMetaFieldSafe();
  EXPECT_EQ(field->getTypeSize(), 24);
  EXPECT_EQ(text(field, nullptr), "--- 00 00:00:00 0000");
  const kwTimeOfDay time(2024, 3, 7, 9, 5, 30);
  const std::string printed = text(field, &time);
  EXPECT_EQ(printed, "Mar 07 09:05:30 2024");

  struct Case {
    const char* input;
    int consumed;
    kwTimeOfDay after;
  } cases[] = {
      {"Mar 07 09:05:30 2024", 20, time},
      {"mar 7 9:5:30 2024", 17, time},
      {" Mar 07 09:05:30 2024", 21, kwTimeOfDay(2024, -1, 7, 9, 5, 30)},
      {"Dec 25", 6, kwTimeOfDay(1999, 12, 25, 1, 2, 3)},
  };
  for (const auto& c : cases) {
    // The starting value shows which fields a text leaves alone: "Dec 25" replaces month and day
    // and keeps 1999 and 01:02:03.
    kwTimeOfDay value(1999, 1, 1, 1, 2, 3);
    EXPECT_EQ(field->parseValue(&value, c.input, nullptr), c.consumed) << c.input;
    EXPECT_EQ(kwTimeOfDay::compare(value, c.after), 0) << c.input;
    EXPECT_EQ(value.month, c.after.month) << c.input;
  }
}

}  // namespace
