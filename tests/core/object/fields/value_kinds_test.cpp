/*
 * Exercises the single-value field kinds through the shared kwMetaField interface: text, defaults,
 * sizes, alignment, byte swaps and raw records. The text tests go through two helpers, one that
 * prints a value and one that runs a table of inputs and checks both the consumed length and the
 * value left behind. Tests that only read or convert use the shared generic field of a kind. Tests
 * that set a default, an array length, an alignment or an enum function take a field of their own
 * from the test pool and release it at the end, so the generic ones stay unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

using namespace Core;

namespace {

// Copies the result into a std::string before the kwStringRef goes out of scope. A null string
// becomes "<null>", so a failure message tells it from an empty one. The value may be null, which
// tests what a kind prints without a value.
std::string text(kwMetaField* field, const void* value) {
  kwStringRef out;
  field->valueToString(out, value, nullptr);
  return out.c_str() != nullptr ? out.c_str() : "<null>";
}

template <class T>
struct ParseCase {
  const char* text;
  // Preset to something other than the expected result where it matters, so that a parse that
  // stores zero can be told from one that stores nothing.
  T before;
  // Characters taken from the start of the text, leading blanks included; 0 means nothing was
  // recognised.
  int consumed;
  T after;
};

template <class T>
void expectParses(kwMetaField* field, std::initializer_list<ParseCase<T>> cases) {
  for (const auto& c : cases) {
    T value = c.before;
    EXPECT_EQ(field->parseValue(&value, c.text, nullptr), c.consumed) << '\'' << c.text << '\'';
    EXPECT_EQ(value, c.after) << '\'' << c.text << '\'';
  }
}

TEST(ValueKindText, BoolParsesNumbersAndNamePrefixes) {
  kwMetaField* field = kwBoolMetaField::getGenericMetaFieldSafe();
  // "Yesterday" takes 3 characters because "yes" matches as a prefix in any case, and "  no" takes
  // 4 because its two blanks count. The last two rows both consume nothing but differ: unknown
  // text keeps the old value, while empty text stores false.
  expectParses<bool>(field, {{"1", false, 1, true},
                             {" 0", true, 2, false},
                             {"7", false, 1, true},
                             {"yes", false, 3, true},
                             {"  no", true, 4, false},
                             {"Yesterday", false, 3, true},
                             {"T", false, 0, false},  // "True" needs the whole name
                             {"maybe", true, 0, true},
                             {"", true, 0, false}});
  const uint8_t two = 2;
  EXPECT_EQ(text(field, &two), "false");  // only bit 0 counts
  EXPECT_EQ(text(field, nullptr), "false");
}

TEST(ValueKindText, IntegersFollowTheDecimalScanRules) {
  kwMetaField* charField = kwCharMetaField::getGenericMetaFieldSafe();
  // 300 does not fit in 8 bits and keeps its low byte, 300 - 256 = 44, with all three digits
  // consumed. Text without a number still overwrites the 9 with 0, unlike the int and long kinds
  // below, which keep the old value.
  expectParses<int8_t>(charField, {{"-5", 0, 2, -5}, {"300", 0, 3, 44}, {"abc", 9, 0, 0}});
  const int8_t minus = -128;
  EXPECT_EQ(text(charField, &minus), "-128");

  kwMetaField* intField = kwIntMetaField::getGenericMetaFieldSafe();
  // Two blanks and two digits make 4 consumed characters in "  42x"; the scan stops at the x
  // without failing.
  expectParses<int32_t>(intField, {{"  42x", 0, 4, 42}, {"x", 9, 0, 9}, {"+17", 0, 3, 17}, {"\t-8", 0, 3, -8}});
  // The lowest int has no positive counterpart, so printing it by negating first would overflow.
  const int32_t low = INT32_MIN;
  EXPECT_EQ(text(intField, &low), "-2147483648");
  EXPECT_EQ(text(intField, nullptr), "0");

  kwMetaField* longField = kwLongMetaField::getGenericMetaFieldSafe();
  // A lone sign is no number: nothing is consumed and the 5 stays.
  expectParses<int64_t>(longField, {{"-9876543210123", 0, 14, -9876543210123LL}, {"-", 5, 0, 5}});
  const int64_t big = 12345678901234LL;
  EXPECT_EQ(text(longField, &big), "12345678901234");

  // The pointer-sized integer reads as a 32-bit int into the host's wider value.
  kwMetaField* pointerField = kwIntPtrMetaField::getGenericMetaFieldSafe();
  // 4294967297 is 2^32 + 1, so the ten digits are consumed but only the low 32 bits, 1, are kept.
  // The -3 must be sign-extended to fill the wider host value.
  expectParses<intptr_t>(pointerField, {{"-3", 0, 2, -3}, {"4294967297", 0, 10, 1}});
}

TEST(ValueKindText, FloatPrintsEightDecimals) {
  kwMetaField* field = kwFloatMetaField::getGenericMetaFieldSafe();
  // In " -2.5e1 " the leading blank and six number characters give 7; the trailing blank is left
  // unread.
  expectParses<float>(field, {{"0.1", 0.0f, 3, 0.1f}, {" -2.5e1 ", 0.0f, 7, -25.0f}, {"x", 4.0f, 0, 4.0f}});
  const struct {
    float value;
    const char* text;
  } prints[] = {{1.5f, "1.50000000"}, {0.1f, "0.10000000"}, {3.0f, "3.00000000"}, {-0.0f, "-0.00000000"}};
  for (const auto& p : prints) EXPECT_EQ(text(field, &p.value), p.text);
  // A missing value prints a bare "0", not the eight decimals of a real zero.
  EXPECT_EQ(text(field, nullptr), "0");
  float infinite = 0.0f;
  EXPECT_EQ(field->parseValue(&infinite, "-inf", nullptr), 4);
  EXPECT_TRUE(std::isinf(infinite) && infinite < 0);
}

// The function-local static registers the enum on the first call only; later calls return the same
// one, so a field may call this as often as it likes.
kwMetaEnum* letters() {
  static const char* const names[] = {"A", "B"};
  static const int32_t values[] = {0, 1};
  static kwMetaEnum* e = kwMetaEnum::registerEnum("TestLetters", names, values, 2, false, nullptr);
  return e;
}
kwMetaEnum* flags() {
  static const char* const names[] = {"F1", "F2"};
  static const int32_t values[] = {1, 2};
  // The fifth argument is true here and false for the letters: it makes the values combine as
  // bits, so that "F1 F2" means 1 | 2.
  static kwMetaEnum* e = kwMetaEnum::registerEnum("TestFlags", names, values, 2, true, nullptr);
  return e;
}

TEST(ValueKindText, EnumsParseWholeTextThenFirstWord) {
  kwEnumMetaField* field = kwEnumMetaField::instantiateFromPool(ObjectSystemEnvironment::pool);
  // The field finds its enum through this function, so it must be set before the field parses or
  // prints.
  field->_getMetaEnumFunction = &letters;
  // "2" names no member and is taken as a number. "B C" fails as a whole, so the first word alone
  // is tried and only its one character is consumed.
  expectParses<int32_t>(field, {{"B", 0, 1, 1}, {"2", 0, 1, 2}, {"B C", 0, 1, 1}, {"X", 5, 0, 5}});
  const int32_t one = 1, seven = 7;
  EXPECT_EQ(text(field, &one), "B");
  EXPECT_EQ(text(field, &seven), "7");
  EXPECT_EQ(text(field, nullptr), "A");

  field->_getMetaEnumFunction = &flags;
  // One blank between names parses as a whole to 1 | 2 = 3. With two blanks the whole text fails
  // and only the first word F1 is taken.
  expectParses<int32_t>(field, {{"F1 F2", 0, 5, 3}, {"F1  F2", 0, 2, 1}});
  const int32_t three = 3;
  EXPECT_EQ(text(field, &three), "F1 F2");
  // 7 is 1 | 2 | 4, and 4 has no name. The names come first and something follows them; rfind with
  // position 0 tests just that prefix.
  EXPECT_EQ(text(field, &seven).rfind("F1 F2 ", 0), 0u);
  field->release();
}

// ---- Defaults ----

template <class K>
K* makeField() {
  // The caller owns the new field and must release it.
  return K::instantiateFromPool(ObjectSystemEnvironment::pool);
}

TEST(ValueKindDefaults, ZeroRuleStoresNothingUntilADefaultExists) {
  auto* intField = makeField<kwIntMetaField>();
  intField->setDefault(0);
  EXPECT_EQ(intField->getDefault(), nullptr);
  intField->setDefault(5);
  // Once a default exists, a zero has to overwrite it; skipping it here as on the first call would
  // leave the 5 in place.
  intField->setDefault(0);
  ASSERT_NE(intField->getDefault(), nullptr);
  EXPECT_EQ(*static_cast<const int32_t*>(intField->getDefault()), 0);

  auto* floatField = makeField<kwFloatMetaField>();
  floatField->setDefault(0.0f);
  EXPECT_EQ(floatField->getDefault(), nullptr);
  floatField->setDefault(-0.0f);  // its sign bit is set: not zero
  ASSERT_NE(floatField->getDefault(), nullptr);
  EXPECT_TRUE(std::signbit(*static_cast<const float*>(floatField->getDefault())));

  // Always-setters keep a zero default.
  auto* shortField = makeField<kwShortMetaField>();
  shortField->setDefault(static_cast<short>(0));
  EXPECT_NE(shortField->getDefault(), nullptr);
  auto* array = makeField<kwIntArrayMetaField>();
  // The length must be set before the default, because the stored block covers the whole array: 3
  // ints of 4 bytes make the 12 checked below.
  array->_num = 3;
  array->setDefault(0);
  ASSERT_NE(array->getDefault(), nullptr);
  EXPECT_EQ(array->_size, 12);
  const auto* values = static_cast<const int32_t*>(array->getDefault());
  EXPECT_EQ(values[0] | values[1] | values[2], 0);
  for (kwObject* f : std::initializer_list<kwObject*>{intField, floatField, shortField, array}) f->release();
}

// ---- Arrays, swaps and alignment ----

TEST(ArrayKinds, SizesAndSwapsCoverEveryElement) {
  auto* array = makeField<kwIntArrayMetaField>();
  array->_num = 3;
  EXPECT_EQ(array->getTypeSize(), 12);
  EXPECT_EQ(array->getElementSize(), 4);
  EXPECT_EQ(array->getPlatformElementSize(kwPlatformQuern), 4);
  EXPECT_EQ(array->getAlignment(), 4);
  // Two consecutive values of a three-int array. The count given to swapEndian is in field values,
  // not ints, so 2 must reverse six words.
  uint32_t values[6] = {0x01020304u, 0x05060708u, 1, 2, 3, 0xAABBCCDDu};
  array->swapEndian(values, 2);
  const uint32_t swapped[6] = {0x04030201u, 0x08070605u, 0x01000000u, 0x02000000u, 0x03000000u, 0xDDCCBBAAu};
  EXPECT_EQ(std::memcmp(values, swapped, sizeof(values)), 0);
  EXPECT_EQ(array->getGenericMetaField(), kwIntArrayMetaField::getGenericMetaFieldSafe());
  EXPECT_NE(array->getGenericMetaField(), kwIntMetaField::getGenericMetaFieldSafe());
  array->release();
}

// The first getAlignment() call fills in the natural alignment and marks it as defaulted, and a
// second call gives the same answer. An alignment set beforehand wins and is not marked. The
// struct kind has no natural alignment of its own and reports 0.
TEST(ValueKindAlignment, NaturalAlignmentIsSetLazilyAndExplicitOnesKept) {
  auto* flag = makeField<kwBoolMetaField>();
  EXPECT_EQ(flag->getAlignment(), 1);
  EXPECT_TRUE(flag->isAlignmentDefaulted());
  EXPECT_EQ(flag->getAlignment(), 1);
  auto* wide = makeField<kwBoolMetaField>();
  wide->setAlignmentByte(8);
  EXPECT_EQ(wide->getAlignment(), 8);
  EXPECT_FALSE(wide->isAlignmentDefaulted());
  auto* structure = makeField<kwStructMetaField>();
  EXPECT_EQ(structure->getAlignment(), 0);
  // The long kind aligns to 8 in memory and to 4 in platform files.
  auto* number = makeField<kwLongMetaField>();
  EXPECT_EQ(number->getAlignment(), static_cast<int>(alignof(int64_t)));
  EXPECT_EQ(number->getPlatformAlignment(kwPlatformQuern), 4);
  EXPECT_EQ(number->getPlatformAlignment(3), 4);
  for (kwObject* f : std::initializer_list<kwObject*>{flag, wide, structure, number}) f->release();
}

TEST(ValueKindGeneric, GenericFieldIsCreatedOnceAtItsPrototypePosition) {
  kwMetaField* first = kwCharArrayMetaField::getGenericMetaFieldSafe();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(kwCharArrayMetaField::getGenericMetaFieldSafe(), first);
  auto& prototypes = kwMetaField::getRegisteredMetaFields();
  // Stops the test before the index is used on the list below.
  ASSERT_LT(first->_internalIndex, prototypes.getCount());
  EXPECT_EQ(prototypes[first->_internalIndex], first);
  EXPECT_EQ(first->getTypeIndex(), first->_internalIndex);
  // Abstract kinds have none.
  EXPECT_EQ(kwCustomKWZSaverMetaField::getGenericMetaFieldSafe(), nullptr);
}

// ---- Raw forms ----

TEST(ValueKindRaw, PointerSizedIntegerIsFourBytesInRecordsAndRangeChecked) {
  kwMetaField* field = kwIntPtrMetaField::getGenericMetaFieldSafe();
  EXPECT_EQ(field->getTypeSize(), static_cast<int>(sizeof(intptr_t)));
  EXPECT_EQ(field->getPlatformTypeSize(kwPlatformQuern), 4);
  EXPECT_EQ(field->getPlatformTypeSize(3), 8);
  EXPECT_EQ(field->getRawSize(), 4);
  uint8_t raw[4];
  const intptr_t value = -2;
  // The last argument asks for swapped bytes: -2 is 0xFFFFFFFE, stored with its high byte first.
  // Reading back must extend the sign, or the wide value would be 4294967294.
  EXPECT_EQ(field->writeRawFieldMem(&value, raw, nullptr, 1), 4);
  const uint8_t bigEndian[4] = {0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(std::memcmp(raw, bigEndian, 4), 0);
  intptr_t back = 0;
  EXPECT_EQ(field->readRawFieldMem(&back, raw, nullptr, 1), 4);
  EXPECT_EQ(back, -2);

  kwReportCapture capture;
  // 2^40 does not fit the four-byte record, so the write reports once and stores the largest int
  // instead of the low bits, which would be 0.
  const intptr_t tooBig = intptr_t{1} << 40;
  field->writeRawFieldMem(&tooBig, raw, nullptr, 0);
  EXPECT_EQ(capture.count(1), 1);
  int32_t written;
  std::memcpy(&written, raw, 4);
  EXPECT_EQ(written, INT32_MAX);
}

}  // namespace
