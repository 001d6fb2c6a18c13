/*
 * Checks how the numeric classes and Boolean turn values into text and text into values, mostly by
 * calling their natives by class and function name through callNative and callText. The class
 * named in a row decides how the argument is read, so an Int16 given 70000 prints 4464. The
 * bounded number reader, the digit writers and singleToString are called directly, the writers
 * with snprintf as the reference. The last tests cover the classification and ordering of singles
 * and the static fields of Single.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "script/system/number_text.h"
#include "script/system/system_classes.h"
#include "tests/script/system/system_support.h"

namespace kwtest {
namespace {

using DotNet::DotNetData;

// Numbers under format specifiers: the letters, the precision, zero padding
// without counting the sign, and the 31-character cut.
TEST(SystemNumbers, FormatSpecifiersOfIntegersAndFloats) {
  struct Case {
    const char* className;
    DotNetData value;
    const char* specifier;
    std::string expected;
  };
  // The precision of D is a minimum number of digits, so -42 under D5 has six characters. F
  // without a number gives two decimals. F40 on 7 keeps "7." and 29 zeros, and D20000 keeps only
  // padding, so the 7 itself is cut off. Letters other than D and F, a missing specifier and D on
  // a Single give an empty string. Int16 reads the low 16 bits: 70000 - 65536 = 4464.
  const Case cases[] = {
      {"Int32", i4(42), "D5", "00042"},
      {"Int32", i4(-42), "D5", "-00042"},
      {"Int32", i4(-42), "D4", "-0042"},
      {"Int32", i4(-42), "D", "-42"},
      {"Int32", i4(7), "d3", "007"},
      {"Int32", i4(5), "F", "5.00"},
      {"Int32", i4(5), "F3", "5.000"},
      {"Int32", i4(5), "F0", "5"},
      {"Int32", i4(-5), "f1", "-5.0"},
      {"Int32", i4(7), "F40", "7." + std::string(29, '0')},
      {"Int32", i4(7), "D20000", std::string(31, '0')},
      {"Int32", i4(7), "X", ""},
      {"Int32", i4(7), "x2", ""},
      {"Int32", i4(7), "N2", ""},
      {"Int32", i4(7), "G", ""},
      {"Int32", i4(7), "C", ""},
      {"Int32", i4(7), "E", ""},
      {"Int32", i4(7), "P", ""},
      {"Int32", i4(7), "R", ""},
      {"Int32", i4(7), "Q", ""},
      {"Int32", i4(7), "Dx", ""},
      {"Int32", i4(7), "", ""},
      {"Int32", i4(7), nullptr, ""},
      {"Int32", i4(7), "D2junk", "07"},
      {"Int16", i4(70000), "D", "4464"},
      {"Int16", i4(-2), "D3", "-002"},
      {"UInt32", u4(42), "D5", "00042"},
      {"UInt32", u4(4000000000u), "D", "4000000000"},
      {"UInt32", u4(3), "F1", "3.0"},
      {"UInt16", i4(-1), "D", "65535"},
      {"Single", r4(3.14159f), "F", "3.14"},
      {"Single", r4(2.5f), "F1", "2.5"},
      {"Single", r4(0.125f), "F2", "0.12"},  // from the exact binary value
      {"Single", r4(7.0f), "F0", "7"},
      {"Single", r4(1.0f), "F40", "1." + std::string(29, '0')},
      {"Single", r4(1.5f), "D2", ""},
      {"Single", r4(1.5f), "X", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.className) + " " + (c.specifier != nullptr ? c.specifier : "(none)"));
    EXPECT_EQ(callText(c.className, "ToString1_Internal", {c.value, str(c.specifier)}), c.expected);
  }
}

// A further digit is taken only while the value so far is below 2000. In D19999 the value 1999
// still admits a digit and gives 19999, the largest possible result; in D20000 the value 2000
// stops the reading with one digit left. So the number cannot overflow however long the digits
// run.
TEST(SystemNumbers, PrecisionTakesDigitsWhileBelowTwoThousand) {
  struct Case {
    const char* text;
    int value;
    int end;
  };
  const Case cases[] = {{"D12345", 12345, 6}, {"D19999", 19999, 6}, {"D20000", 2000, 5}, {"D200000", 2000, 5},
                        {"D0", 0, 2},         {"D2x", 2, 2}};
  for (const Case& c : cases) {
    // Starts past the letter at index 0; the reader moves it to just after the last digit taken.
    int position = 1;
    EXPECT_EQ(DotNet::readBoundedNumber(c.text, &position), c.value) << c.text;
    EXPECT_EQ(position, c.end) << c.text;
  }
}

// The cut does not round: 1000000000.0f has the full text 1000000000.000000, 17 characters, and
// loses its last two zeros, while 12345678.000000 just fits.
TEST(SystemNumbers, DefaultTextsAreCutAtFifteenCharacters) {
  struct Case {
    const char* className;
    DotNetData value;
    const char* expected;
  };
  const Case cases[] = {
      {"Int32", i4(-2147483647 - 1), "-2147483648"},
      {"UInt32", u4(4294967295u), "4294967295"},
      {"Int16", i4(70000), "4464"},
      {"Int16", i4(0xFFFF), "-1"},
      {"UInt16", i4(-1), "65535"},
      {"Single", r4(1.5f), "1.500000"},
      {"Single", r4(12345678.0f), "12345678.000000"},
      {"Single", r4(1000000000.0f), "1000000000.0000"},
      {"Single", r4(-10000000.0f), "-10000000.00000"},
      {"Single", r4(-0.0f), "-0.000000"},
      {"Boolean", boolean(true), "true"},
      {"Boolean", boolean(false), "false"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(callText(c.className, "ToString_Internal", {c.value}), c.expected) << c.className;
  }
  // The value has 39 digits before the point, so the cut falls inside the integer part: the text
  // is its first 15 digits and no longer shows the magnitude.
  EXPECT_EQ(DotNet::singleToString(3.0e38f).get(), std::string("300000000549775"));
}

// The digit writer gives printf's texts ("%d", "%u", "%0*d"), cut like
// snprintf at every buffer size.
TEST(SystemNumbers, DecimalTextsAreThoseOfPrintfAtEverySize) {
  // Covers the steps between digit counts and both ends of the range, where the smallest value has
  // no positive counterpart in int32_t.
  const int32_t values[] = {0, 1, -1, 7, -7, 9, 10, -10, 99, 100, 123456789, -123456789, 999999999, 1000000000,
                            2147483647, -2147483647, -2147483647 - 1};
  const int widths[] = {0, 1, 3, 10, 11, 12};
  for (const int32_t value : values) {
    // Size 1 leaves room for the terminator only, so the text is empty. Size 14 holds the longest
    // text uncut: a sign, 12 digits and the terminator.
    for (int size = 1; size <= 14; ++size) {
      SCOPED_TRACE(std::to_string(value) + " in " + std::to_string(size) + " bytes");
      char ours[16];
      char theirs[16];
      // The writer returns the length after the cut. snprintf returns the length it would have
      // needed, so the reference length is taken with strlen instead.
      int length = DotNet::writeInteger(ours, size, value);
      std::snprintf(theirs, static_cast<size_t>(size), "%d", value);
      EXPECT_EQ(std::string(ours), theirs);
      EXPECT_EQ(length, static_cast<int>(std::strlen(theirs)));
      length = DotNet::writeUnsigned(ours, size, static_cast<uint32_t>(value));
      std::snprintf(theirs, static_cast<size_t>(size), "%u", static_cast<uint32_t>(value));
      EXPECT_EQ(std::string(ours), theirs);
      EXPECT_EQ(length, static_cast<int>(std::strlen(theirs)));
      for (const int width : widths) {
        // The magnitude is taken in unsigned arithmetic because negating the smallest int would
        // overflow; 0u minus its bits gives 2147483648.
        DotNet::writeDecimal(ours, size, value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value),
                             value < 0, width);
        // printf counts the sign in the width and writeDecimal does not, so negatives get one
        // more: -7 with 3 digits is "-007", four characters.
        std::snprintf(theirs, static_cast<size_t>(size), "%0*d", value < 0 ? width + 1 : width, value);
        EXPECT_EQ(std::string(ours), theirs) << "minimum digits " << width;
      }
    }
  }
}

// The parses read like " %d ": white space, a sign, digits, whatever
// follows ignored; beyond the range they are pinned.
TEST(SystemNumbers, ParsesAndTheirResultTypes) {
  struct Case {
    const char* className;
    const char* text;
    uint32_t expected;
    uint32_t elementType;
  };
  using DotNet::kElementTypeI4;
  using DotNet::kElementTypeU4;
  // The 16-bit types are pinned as 32-bit values first and cut afterwards: 99999999999 becomes
  // 2147483647, whose low half 0xFFFF is -1 for Int16. Their results still carry the I4 type. For
  // UInt32, -1 wraps to 0xFFFFFFFF while -3000000000 stops at 0x80000000. A sign must touch its
  // digits: "- 8" gives 0.
  const Case cases[] = {
      {"Int32", "  42xyz", 42, kElementTypeI4},
      {"Int32", "x42", 0, kElementTypeI4},
      {"Int32", "12abc", 12, kElementTypeI4},
      {"Int32", " -7 ", static_cast<uint32_t>(-7), kElementTypeI4},
      {"Int32", "\t+8", 8, kElementTypeI4},
      {"Int32", "- 8", 0, kElementTypeI4},
      {"Int32", "", 0, kElementTypeI4},
      {"Int32", nullptr, 0, kElementTypeI4},
      {"Int32", "99999999999", 0x7FFFFFFFu, kElementTypeI4},
      {"Int32", "-99999999999", 0x80000000u, kElementTypeI4},
      {"Int32", "99999999999999999999999", 0x7FFFFFFFu, kElementTypeI4},
      {"Int16", "70000", 4464, kElementTypeI4},
      {"Int16", "40000", static_cast<uint32_t>(-25536), kElementTypeI4},
      {"Int16", "-1", static_cast<uint32_t>(-1), kElementTypeI4},
      {"Int16", "99999999999", static_cast<uint32_t>(-1), kElementTypeI4},
      {"Int16", nullptr, 0, kElementTypeI4},
      {"UInt16", "-1", 65535, kElementTypeI4},
      {"UInt16", "70000", 4464, kElementTypeI4},
      {"UInt16", nullptr, 0, kElementTypeI4},
      {"UInt32", "4000000000", 4000000000u, kElementTypeU4},
      {"UInt32", "-1", 0xFFFFFFFFu, kElementTypeU4},
      {"UInt32", "-2147483648", 0x80000000u, kElementTypeU4},
      {"UInt32", "-3000000000", 0x80000000u, kElementTypeU4},
      {"UInt32", "5000000000", 0xFFFFFFFFu, kElementTypeU4},
      {"UInt32", "x", 0, kElementTypeU4},
      {"UInt32", nullptr, 0, kElementTypeU4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.className) + " '" + (c.text != nullptr ? c.text : "(none)") + "'");
    const DotNetData result = callNative(c.className, "Parse_Internal", {str(c.text)});
    EXPECT_EQ(result.getWord(), c.expected);
    EXPECT_EQ(result.getType()._flags, c.elementType | DotNet::kIsSimple);
  }
  // An exponent is read too, so 2.5e1 is 25, and the x after it is ignored. Text that starts with
  // no number gives 0, not NaN.
  EXPECT_EQ(callNative("Single", "Parse_Internal", {str(" 2.5e1x")}).getFloat(), 25.0f);
  EXPECT_EQ(callNative("Single", "Parse_Internal", {str("abc")}).getFloat(), 0.0f);
  EXPECT_EQ(callNative("Single", "Parse_Internal", {str(nullptr)}).getFloat(), 0.0f);
  EXPECT_EQ(callNative("Single", "Parse_Internal", {str("1")}).getType()._flags,
            DotNet::kElementTypeR4 | DotNet::kIsSimple);
  // A value that is not a string reads as no text.
  EXPECT_EQ(callNative("Int32", "Parse_Internal", {i4(5)}).getInt(), 0);
}

// Only the exact lower-case text counts. Unlike the integer parses nothing is trimmed, and a text
// that does not match gives false, still typed as Boolean.
TEST(SystemNumbers, BooleanParseTakesExactlyTrue) {
  const char* falseTexts[] = {"True", "TRUE", " true", "1", "", "true ", nullptr};
  EXPECT_TRUE(callNative("Boolean", "Parse_Internal", {str("true")}).getBool());
  for (const char* text : falseTexts) {
    const DotNetData result = callNative("Boolean", "Parse_Internal", {str(text)});
    EXPECT_FALSE(result.getBool()) << (text != nullptr ? text : "(none)");
    EXPECT_EQ(result.getType()._flags, DotNet::kElementTypeBoolean | DotNet::kIsSimple);
  }
}

TEST(SystemNumbers, SingleTestsAndOrderedComparisons) {
  struct Case {
    uint32_t bits;
    bool nan, infinity, negative, positive;
  };
  // With all exponent bits set, a zero fraction means infinity and a nonzero one NaN: 0x7F800000
  // is infinity, 0x7F800001 already NaN, and 0x7F7FFFFF the largest finite value.
  const Case cases[] = {
      {0x7FC00000u, true, false, false, false}, {0xFFC00000u, true, false, false, false},
      {0x7F800001u, true, false, false, false}, {0xFFFFFFFFu, true, false, false, false},
      {0x7F800000u, false, true, false, true},  {0xFF800000u, false, true, true, false},
      {0x3F800000u, false, false, false, false}, {0x00000000u, false, false, false, false},
      {0x7F7FFFFFu, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(callNative("Single", "IsNaN_Internal", {r4Bits(c.bits)}).getBool(), c.nan);
    EXPECT_EQ(callNative("Single", "IsInfinity_Internal", {r4Bits(c.bits)}).getBool(), c.infinity);
    EXPECT_EQ(callNative("Single", "IsNegativeInfinity_Internal", {r4Bits(c.bits)}).getBool(), c.negative);
    EXPECT_EQ(callNative("Single", "IsPositiveInfinity_Internal", {r4Bits(c.bits)}).getBool(), c.positive);
  }
  const uint32_t nan = 0x7FC00000u;
  struct Order {
    DotNetData a, b;
    bool less, greater;
  };
  // NaN on either side is neither less nor greater, and the two zeros are equal, so one comparison
  // cannot be derived by negating the other.
  const Order orders[] = {
      {r4(1.0f), r4(2.0f), true, false}, {r4(2.0f), r4(1.0f), false, true}, {r4(1.0f), r4(1.0f), false, false},
      {r4Bits(nan), r4(1.0f), false, false}, {r4(1.0f), r4Bits(nan), false, false},
      {r4(-0.0f), r4(0.0f), false, false},
  };
  for (const Order& o : orders) {
    EXPECT_EQ(callNative("Single", "op_LessThan_Internal", {o.a, o.b}).getBool(), o.less);
    EXPECT_EQ(callNative("Single", "op_GreaterThan_Internal", {o.a, o.b}).getBool(), o.greater);
  }
}

// The statics of Single: NaN and the infinities carry the values of their
// bit patterns; MinValue is the smallest normal value and Epsilon 5e-7.
TEST(SystemNumbers, SingleStaticFieldsInOrderWithTheirValues) {
  Core::kwMetaObject* meta = DotNet::Single::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  std::vector<std::string> statics;
  // Only static fields are collected, in the order of the class's field list, so instance fields
  // do not disturb the comparison.
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    if (meta->getMetaField(i)->getStatic()) statics.push_back(meta->getMetaField(i)->_fieldName.c_str());
  }
  const std::vector<std::string> expected = {"_r4NaN",   "_r4NegInf", "_r4PosInf",        "Epsilon",         "MaxValue",
                                             "MinValue", "NaN",       "NegativeInfinity", "PositiveInfinity"};
  EXPECT_EQ(statics, expected);
  // These three hold the bit patterns as integers and must match the float fields NaN,
  // NegativeInfinity and PositiveInfinity checked below.
  EXPECT_EQ(static_cast<uint32_t>(DotNet::Single::_r4NaN), 0xFFC00000u);
  EXPECT_EQ(static_cast<uint32_t>(DotNet::Single::_r4NegInf), 0xFF800000u);
  EXPECT_EQ(static_cast<uint32_t>(DotNet::Single::_r4PosInf), 0x7F800000u);
  // Compared by bits, since NaN is not equal even to itself.
  EXPECT_EQ(bitsOf(DotNet::Single::NaN), 0xFFC00000u);
  EXPECT_EQ(bitsOf(DotNet::Single::NegativeInfinity), 0xFF800000u);
  EXPECT_EQ(bitsOf(DotNet::Single::PositiveInfinity), 0x7F800000u);
  EXPECT_EQ(bitsOf(DotNet::Single::MaxValue), 0x7F7FFFFFu);
  EXPECT_EQ(bitsOf(DotNet::Single::MinValue), 0x00800000u);
  EXPECT_EQ(DotNet::Single::Epsilon, 5e-7f);
}

}  // namespace
}  // namespace kwtest
