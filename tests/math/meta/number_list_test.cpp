/*
 * Drives kwParseNumberList through its grammar, its integer narrowing and its refusals. The
 * function reads the requested count of numbers into elements of the given byte size, as floats
 * when the last argument is 1 and as integers when it is 0. It returns the characters consumed, or
 * 0 on failure. Numbers are stored as they are read, so a failed parse can leave the first ones in
 * the output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "math/meta/number_list.h"

using Math::kwParseNumberList;

namespace {

struct FloatCase {
  const char* text;
  int count;
  int consumed;                // 0: the parse fails
  std::vector<float> stored;   // the values in out afterwards (prefix on failure)
};

TEST(NumberList, FloatGrammar) {
  // The consumed count includes leading blanks and the blanks after an unbracketed list, but
  // nothing behind a closing bracket: "1,2,3  " gives 7 and "(1,2,3 )  " gives 8. A sign or a
  // second point may start the next number without a separator, so "1.5.2" reads 1.5 and then .2.
  const FloatCase cases[] = {
      {"1,2,3", 3, 5, {1, 2, 3}},
      {"(1, 2, 3)", 3, 9, {1, 2, 3}},
      {" { 1.5f ,-2e3, .25 } tail", 3, 20, {1.5f, -2000.0f, 0.25f}},
      {"<1,2,3>", 3, 7, {1, 2, 3}},
      {"[1,2,3]", 3, 7, {1, 2, 3}},
      {"1 2 3", 3, 5, {1, 2, 3}},
      {"1 2,3", 3, 0, {1, 2}},        // blanks first: no comma later
      {"1,2 3", 3, 0, {1, 2}},        // comma first: every one needs it
      {"[1,2,3)", 3, 0, {1, 2, 3}},  // wrong closing bracket
      {"(1,2,3", 3, 0, {1, 2, 3}},   // missing closing bracket
      {"+1,2,3", 3, 0, {}},
      {"- 1,2,3", 3, 0, {}},
      {"1e,2,3", 3, 0, {}},
      {"1.5F,2,3", 3, 0, {1.5f}},
      {"1.,2.E+2,3e-1", 3, 13, {1, 200, 0.3f}},
      {"-.5,1,2", 3, 7, {-0.5f, 1, 2}},
      {"1,2", 3, 0, {1, 2}},
      {"1,2,3  ", 3, 7, {1, 2, 3}},
      {"(1,2,3 )  ", 3, 8, {1, 2, 3}},
      {"1,2,3abc", 3, 5, {1, 2, 3}},
      {"1-2-3", 3, 5, {1, -2, -3}},
      {"1.5.2", 2, 5, {1.5f, 0.2f}},
      {"( 1 , 2 , 3 )", 3, 13, {1, 2, 3}},
      {"7", 1, 1, {7}},
      {"{7}", 1, 3, {7}},
      {"1\t2\n3", 3, 5, {1, 2, 3}},
      {"1\r\n2 \t3", 3, 7, {1, 2, 3}},
      {"1\v2\v3", 3, 0, {1}},
      {"1\f2", 2, 0, {1}},
      {".", 1, 0, {}},
      {"-", 1, 0, {}},
      {"", 1, 0, {}},
      {"1e40", 1, 4, {HUGE_VALF}},
  };
  for (const FloatCase& c : cases) {
    // 99 marks slots that were not written. The largest count is 3, so at least one slot lies past
    // every list.
    float out[4] = {99, 99, 99, 99};
    EXPECT_EQ(kwParseNumberList(c.text, out, c.count, 4, 1), c.consumed) << '\'' << c.text << '\'';
    for (size_t i = 0; i < c.stored.size(); ++i) EXPECT_FLOAT_EQ(out[i], c.stored[i]) << '\'' << c.text << "' #" << i;
    if (c.stored.size() < 4) {
      // The slot behind the last expected value must still hold 99, which catches a write past the
      // count and a number stored from a malformed piece of text.
      EXPECT_EQ(out[c.stored.size()], 99.0f) << '\'' << c.text << "' wrote past its values";
    }
  }
}

TEST(NumberList, IntegersKeepLowBytesOfTheSaturatedValue) {
  int8_t bytes[3] = {};
  EXPECT_EQ(kwParseNumberList("-5,300,70000", bytes, 3, 1, 0), 12);
  EXPECT_EQ(bytes[0], -5);
  // 300 is 256 + 44, and 70000 is 273 x 256 + 112. Only the lowest byte is stored.
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 44);
  EXPECT_EQ(static_cast<uint8_t>(bytes[2]), 112);

  int16_t shorts[3] = {};
  EXPECT_EQ(kwParseNumberList("-5,300,70000", shorts, 3, 2, 0), 12);
  EXPECT_EQ(shorts[0], -5);
  EXPECT_EQ(shorts[1], 300);
  // Two bytes keep 70000 - 65536 = 4464.
  EXPECT_EQ(shorts[2], 4464);

  int32_t ints[2] = {};
  // Both numbers are outside 32 bits and stop at the nearer limit instead of wrapping. Their
  // digits are still consumed: 20 + 1 + 12 = 33.
  EXPECT_EQ(kwParseNumberList("99999999999999999999 -99999999999", ints, 2, 4, 0), 33);
  EXPECT_EQ(ints[0], INT32_MAX);
  EXPECT_EQ(ints[1], INT32_MIN);

  int64_t wide[2] = {};
  EXPECT_EQ(kwParseNumberList("-1 5000000000", wide, 2, 8, 0), 13);
  EXPECT_EQ(wide[0], -1);
  EXPECT_EQ(wide[1], INT32_MAX);  // saturated to 32 bits, then sign-extended

  int32_t two[2] = {9, 9};
  // An integer cannot start with a point. In the next call 1 is read and stored, then ".5" fails
  // in the same way.
  EXPECT_EQ(kwParseNumberList(".5,1", two, 2, 4, 0), 0);
  EXPECT_EQ(kwParseNumberList("1.5,2", two, 2, 4, 0), 0);
  EXPECT_EQ(two[0], 1);  // stored before the failure
  EXPECT_EQ(two[1], 9);
}

TEST(NumberList, RefusesDegenerateArguments) {
  float f[2] = {5, 5};
  double d = 0;
  EXPECT_EQ(kwParseNumberList("1", f, 0, 4, 1), 0);
  EXPECT_EQ(kwParseNumberList("1", f, -1, 4, 1), 0);
  EXPECT_EQ(kwParseNumberList(nullptr, f, 1, 4, 1), 0);
  EXPECT_EQ(kwParseNumberList("1", nullptr, 1, 4, 1), 0);
  EXPECT_EQ(kwParseNumberList("1", f, 1, 0, 1), 0);
  EXPECT_EQ(kwParseNumberList("1", f, 1, 2, 1), 0);  // no 2-byte floats
  EXPECT_EQ(kwParseNumberList("1", f, 1, 3, 0), 0);
  EXPECT_EQ(f[0], 5.0f);
  EXPECT_EQ(kwParseNumberList("0.1", &d, 1, 8, 1), 3);
  // Going through a float would give about 0.1000000015 and fail this exact comparison.
  EXPECT_EQ(d, 0.1);  // converted as a double, not through a float
}

TEST(NumberList, NeverReadsPastTheTerminator) {
  // Each prefix of a valid list lives in a buffer of exactly its size, so
  // ASan catches any read beyond the terminator.
  const char* full = " { 1.5f , -2e+3 , .25 } ";
  // The lengths run from the empty text to the whole list, so the text ends once after every
  // character.
  for (size_t n = 0; n <= std::strlen(full); ++n) {
    std::vector<char> text(full, full + n);
    text.push_back('\0');
    float out[3];
    const int consumed = kwParseNumberList(text.data(), out, 3, 4, 1);
    EXPECT_LE(consumed, static_cast<int>(n));
  }
}

}  // namespace
