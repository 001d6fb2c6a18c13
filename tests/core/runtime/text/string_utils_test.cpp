/*
 * Checks the free functions for comparing, searching, parsing, copying and escaping C strings,
 * largely through tables of inputs with expected results. The tables concentrate on the edges:
 * null pointers, empty texts, offsets and counts beyond the end, and damaged UTF-8. Where a parser
 * returns 0 or false both as a value and on failure, the separate ok flag is checked with it. The
 * tokeniser is the one function here that carries state between calls, in a position pointer owned
 * by the caller.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "core/runtime/text/string_utils.h"

using namespace Core;

namespace {

// A pair of texts with the exact results expected from the case-sensitive and the case-insensitive
// comparison.
struct CompareCase {
  const char* a;
  const char* b;
  int strcmp;
  int stricmp;
};

TEST(StringCompare, NullSortsFirstAndResultsAreSigns) {
  const CompareCase cases[] = {
      {nullptr, nullptr, 0, 0}, {nullptr, "", -1, -1}, {"", nullptr, 1, 1},     {"abc", nullptr, 1, 1},
      {"", "", 0, 0},           {"", "a", -1, -1},     {"abc", "abd", -1, -1},  {"abz", "abc", 1, 1},
      {"ABC", "abc", -1, 0},    {"Zeta", "alpha", -1, 1}, {"\xC3", "a", 1, 1},  // bytes compare unsigned
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)"));
    // EXPECT_EQ asks for exactly -1, 0 or 1, not just any value of the right sign. "Zeta" against
    // "alpha" shows why both columns are needed: 'Z' (0x5A) sorts before 'a' (0x61), but folded
    // 'z' sorts after it.
    EXPECT_EQ(kwStrcmp(c.a, c.b), c.strcmp);
    EXPECT_EQ(kwStricmp(c.a, c.b), c.stricmp);
  }
}

TEST(StringCompare, BoundedAndOffsetForms) {
  EXPECT_EQ(kwStrnicmp("HELLO world", "hello there", 5), 0);
  // The first six characters agree when case is ignored; the seventh compares 'w' with 't' and
  // gives 1.
  EXPECT_EQ(kwStrnicmp("HELLO world", "hello there", 7), 1);
  EXPECT_EQ(kwStrnicmp(nullptr, "x", 3), -1);
  // Offsets: compare "World" against "world" and "Worlds".
  EXPECT_EQ(kwStrncmpAt("Hello World", 6, "a World", 2, 5), 0);
  // The limit of 10 exceeds both texts, so the terminator of "World" meets the 's' of "Worlds" and
  // sorts first.
  EXPECT_EQ(kwStrncmpAt("Hello World", 6, "Worlds", 0, 10), -1);  // the shorter ends first
  EXPECT_EQ(kwStrnicmpAt("Hello WORLD", 6, "world", 0, 100), 0);
  // An offset past the end compares the empty tail, never out of bounds.
  EXPECT_EQ(kwStrncmpAt("ab", 10, "", 0, 4), 0);
}

TEST(StringPredicates, PrefixSuffixEmptyAndWhiteSpace) {
  EXPECT_TRUE(kwStringStartsWith("kwModelNode", "kw"));
  EXPECT_FALSE(kwStringStartsWith("kw", "kwModel"));
  // A null prefix matches only a null text, while an empty prefix matches a text that is not null.
  EXPECT_TRUE(kwStringStartsWith(nullptr, nullptr));
  EXPECT_FALSE(kwStringStartsWith("x", nullptr));
  EXPECT_FALSE(kwStringStartsWith(nullptr, "x"));
  EXPECT_TRUE(kwStringStartsWith("abc", ""));
  EXPECT_TRUE(kwStringStartsWithNoCase("LEVELS:/a", "levels:"));

  EXPECT_TRUE(kwStringEndsWith("global.kwz", ".kwz"));
  // A suffix longer than the text is simply no match; the comparison must not start before the
  // text.
  EXPECT_FALSE(kwStringEndsWith("kwz", "a.kwz"));
  EXPECT_TRUE(kwStringEndsWithNoCase("GLOBAL.KWZ", ".kwz"));
  EXPECT_FALSE(kwStringEndsWith("global.kwz", ".KWZ"));

  EXPECT_TRUE(kwIsEmptyString(nullptr));
  EXPECT_TRUE(kwIsEmptyString(""));
  EXPECT_FALSE(kwIsEmptyString(" "));
  EXPECT_TRUE(kwIsNullOrWhiteSpace(" \t\r\n\v\f"));
  EXPECT_FALSE(kwIsNullOrWhiteSpace("  x "));
  EXPECT_EQ(kwStrlen(nullptr), 0);
  EXPECT_EQ(kwStrlen("four"), 4);
}

// One search over the characters from start up to start + count, where a count of -1 means up to
// the end; first and last are the positions expected from the forward and the backward search, -1
// for none.
struct FindCase {
  const char* text;
  const char* needle;
  int start;
  int count;
  int first;
  int last;
};

TEST(StringFind, RangesAndAbsentNeedles) {
  const FindCase cases[] = {
      {"abcb", "b", 2, -1, 3, 3},     // second and fourth characters equal
      {"abcb", "b", 0, -1, 1, 3},
      {"abcb", "z", 0, -1, -1, -1},
      {"abcb", "z", 2, -1, -1, -1},
      {"abcb", "b", 0, 2, 1, 1},      // range [0, 2)
      {"abcb", "cb", 0, 3, -1, -1},   // needle runs past the range
      {"abcb", "b", 1, 100, 1, 3},    // count beyond the end is cut
      {"abcb", "b", 4, -1, -1, -1},   // empty range
      {"abcb", "b", 9, -1, -1, -1},   // start outside the text
      {"abcb", "", 2, -1, 2, 4},
      {"aaaa", "aa", 0, -1, 0, 2},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.needle << " @" << c.start << "+" << c.count);
    EXPECT_EQ(kwStringFind(c.text, c.needle, c.start, c.count), c.first);
    // The whole needle must lie inside the range: "cb" at 2 ends at 4, so a range of 3 characters
    // misses it. Matches may overlap, so the last "aa" in "aaaa" is at 2, and an empty needle
    // matches at both ends of the range.
    EXPECT_EQ(kwStringFindLast(c.text, c.needle, c.start, c.count), c.last);
  }
  EXPECT_EQ(kwStringFind(nullptr, "a"), -1);
  EXPECT_EQ(kwStringFind("a", nullptr), -1);
  EXPECT_EQ(kwStringFindNoCase("Sg::kwModelNode", "MODEL"), 6);
  // Positions count from the start of the text, not of the range; starting at 7 skips the 'M' at
  // 6.
  EXPECT_EQ(kwStringFindNoCase("Sg::kwModelNode", "MODEL", 7), -1);
}

TEST(StringParse, BoolFloatAndScannedValues) {
  struct BoolCase {
    const char* text;
    int offset;
    bool value;
    bool ok;
  };
  const BoolCase bools[] = {
      {"  t", 0, true, true},   {"1", 0, true, true},      {"True", 0, true, true}, {"\tfalse", 0, false, true},
      {"0", 0, false, true},    {"yes", 0, false, false},  {"", 0, false, false},   {"x=1", 2, true, true},
  };
  for (const BoolCase& c : bools) {
    SCOPED_TRACE(c.text);
    // Starts as the opposite of the expected flag, so a call that fails to write it is noticed.
    bool ok = !c.ok;
    EXPECT_EQ(kwStringToBool(c.text, c.offset, &ok), c.value);
    EXPECT_EQ(ok, c.ok);
  }
  bool ok = false;
  EXPECT_FLOAT_EQ(kwStringToFloat("  -2.5e1 ", 0, &ok), -25.0f);
  EXPECT_TRUE(ok);
  EXPECT_FLOAT_EQ(kwStringToFloat("w=0.125", 2, &ok), 0.125f);
  // A failed parse gives 0, the same as a parsed zero; only the flag tells them apart.
  EXPECT_EQ(kwStringToFloat("abc", 0, &ok), 0.0f);
  EXPECT_FALSE(ok);

  EXPECT_EQ(kwScanValue("%x", "ff", 0, &ok), 0xFFu);
  EXPECT_TRUE(ok);
  // The scanned value comes back unsigned, so a negative number needs the cast to int32_t. Offset
  // 3 skips "id ".
  EXPECT_EQ(static_cast<int32_t>(kwScanValue("%d", "id -42", 3, &ok)), -42);
  EXPECT_TRUE(ok);
  EXPECT_EQ(kwScanValue("%d", "none", 0, &ok), 0u);
  EXPECT_FALSE(ok);
}

TEST(StringCopy, SubstringConcatAndTokens) {
  char out[16];
  // Skips 8 characters, copies 6 and ends the copy with a terminator.
  kwCopySubstring("levels:/Global", out, 8, 6);
  EXPECT_STREQ(out, "Global");

  char dest[8] = "abc";
  // The size is that of the whole destination, not of the room left: 8 bytes less 3 used and 1 for
  // the terminator leave room for "defg".
  kwStrncat("defghijk", dest, sizeof dest);
  EXPECT_STREQ(dest, "abcdefg");  // never past dest[7], which stays 0
  EXPECT_EQ(dest[7], '\0');

  // A writable array, because the tokeniser hands out pointers to terminated pieces of the text
  // itself. Runs of separators, also at either end, give no empty tokens.
  char text[] = ";;alpha, beta;;gamma;";
  char* position = nullptr;
  const char* expected[] = {"alpha", "beta", "gamma"};
  char* token = kwStringTokenize(text, ";, ", &position);
  for (const char* e : expected) {
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(token, e);
    // Null as the text means going on from the saved position.
    token = kwStringTokenize(nullptr, ";, ", &position);
  }
  EXPECT_EQ(token, nullptr);
  EXPECT_EQ(kwStringTokenize(nullptr, ";", &position), nullptr);  // stays exhausted
}

TEST(Utf8, LeadByteRuleAndDecoding) {
  // The characters start at bytes 0, 1, 3, 6 and 10, which are the offsets used below.
  const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a, e-acute, euro, U+1F600, z
  EXPECT_EQ(kwUtf8Length(text), 5);
  EXPECT_EQ(kwUtf8NextCharacter(text, 0), 1);
  EXPECT_EQ(kwUtf8NextCharacter(text, 1), 3);
  EXPECT_EQ(kwUtf8NextCharacter(text, 3), 6);
  EXPECT_EQ(kwUtf8NextCharacter(text, 6), 10);
  EXPECT_EQ(kwUtf8Decode(text, 0), 0x61u);
  // The lead byte 0xC3 gives 3 and the continuation byte 0xA9 gives 0x29, so the result is (3 <<
  // 6) | 0x29 = 0xE9.
  EXPECT_EQ(kwUtf8Decode(text, 1), 0xE9u);
  EXPECT_EQ(kwUtf8Decode(text, 3), 0x20ACu);
  EXPECT_EQ(kwUtf8Decode(text, 6), 0x1F600u);
  EXPECT_EQ(kwUtf8Decode(text, 7), 0u);         // lone continuation byte
  EXPECT_EQ(kwUtf8Decode("\xF8\x80", 0), 0u);   // 11111xxx begins nothing
  // A sequence cut by the terminator neither decodes nor steps past it.
  EXPECT_EQ(kwUtf8Decode("\xE2\x82", 0), 0u);
  EXPECT_EQ(kwUtf8NextCharacter("\xE2\x82", 0), 2);
  EXPECT_EQ(kwUtf8Length("\xF0"), 1);
}

TEST(EscapeNonPrintable, KeepsTextAndWellFormedUtf8AndEscapesEveryOtherByte) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  const Case cases[] = {
      {"LoadLevelSmokeTestAction", "LoadLevelSmokeTestAction"},
      {"LoadLevelSmokeTestActio\x8f", "LoadLevelSmokeTestActio\\x8f"},  // a stray continuation byte
      {"tab\there\n", "tab\\x09here\\x0a"},
      {"del\x7f", "del\\x7f"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // kept as it is
      {"\xC0\xAF", "\\xc0\\xaf"},                                // an overlong '/'
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                      // a surrogate
      {"\xE2\x82", "\\xe2\\x82"},                                // cut by the end
      {nullptr, "(null)"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(kwEscapedText(c.text).c_str(), c.escaped) << (c.text != nullptr ? c.text : "null");
  }
  // A short buffer is cut before a whole escape and stays terminated.
  char small[8];
  // "ab", the four characters of the escape and "c" fill 7 bytes, and the terminator takes the
  // eighth, so "d" is dropped. The literal is split because "\x01cd" would read on as one longer
  // hex escape.
  EXPECT_STREQ(kwEscapeNonPrintable("ab\x01" "cd", small, sizeof small), "ab\\x01c");
  char tiny[4];
  // After "a" only two characters fit before the terminator, so the four-character escape is left
  // out whole.
  EXPECT_STREQ(kwEscapeNonPrintable("a\x01", tiny, sizeof tiny), "a");
}

}  // namespace
