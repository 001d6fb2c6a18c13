/*
 * Pins down the String natives: lengths and positions counted in characters, searches,
 * comparisons, padding, editing, joining and composite formats. Three short wrappers call a native
 * through the shared support code and unwrap its result as text, number or flag; larger groups of
 * cases are tables run in a loop. The text "<null>" in an expected result means a string value
 * that has no text, which is kept apart from the empty text throughout. The last test reaches
 * three of the natives from a loaded script program instead.
 */
#include <string>
#include <vector>

#include "script/system/string_text.h"
#include "script/vm/dotnet_array.h"
#include "tests/script/system/system_support.h"

namespace kwtest {
namespace {

using DotNet::DotNetData;
using Hgl::Op;
using Hgl::Writer;

// The hex escape ends at the l because l is no hex digit. A letter from a to f in that place would
// be swallowed by the escape and would need the literal to be split.
const char* const kHello = "h\xC3\xA9llo";  // h, a two-byte character, l, l, o

// callText also checks that the result is tagged as a string, so even a "<null>" result has to be
// a string value.
std::string s(const char* className, const char* name, std::vector<DotNetData> arguments) {
  return callText(className, name, std::move(arguments));
}
// Like b below, this reads the result without checking its type tag, so a wrong tag with the right
// payload would go unnoticed.
int32_t n(const char* name, std::vector<DotNetData> arguments) {
  return callNative("String", name, std::move(arguments)).getInt();
}
bool b(const char* name, std::vector<DotNetData> arguments) {
  return callNative("String", name, std::move(arguments)).getBool();
}

TEST(SystemStrings, CharacterCountsSubstringsAndSearches) {
  // The text has six bytes, so a native that counted bytes would give 6.
  EXPECT_EQ(n("get_Length_Internal", {str(kHello)}), 5);
  EXPECT_EQ(n("get_Length_Internal", {str(nullptr)}), 0);
  EXPECT_EQ(n("get_Length_Internal", {str("\x80\x80")}), 2);  // stray continuation bytes count one each
  struct Sub {
    // -2 can mark the one-argument form because no row needs it as a real length; -1 is itself a
    // case under test.
    int start, length;  // length -2: the one-argument form
    const char* expected;
  };
  // Start 5 is the end of the text and gives the empty text; start 6 lies past it and gives no
  // text at all. The form with a length is milder: start 9 still gives the empty text, and a
  // length of 9 from start 2 is cut to the three characters left. A negative start or length gives
  // no text.
  const Sub subs[] = {
      {1, -2, "\xC3\xA9llo"}, {5, -2, ""}, {6, -2, "<null>"}, {-1, -2, "<null>"},
      {1, 2, "\xC3\xA9l"},    {0, 0, ""},  {2, 9, "llo"},     {9, 1, ""},
      {-1, 1, "<null>"},      {1, -1, "<null>"},
  };
  for (const Sub& c : subs) {
    SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.length));
    if (c.length == -2) {
      EXPECT_EQ(s("String", "Substring_Internal", {str(kHello), i4(c.start)}), c.expected);
    } else {
      EXPECT_EQ(s("String", "Substring1_Internal", {str(kHello), i4(c.start), i4(c.length)}), c.expected);
    }
  }
  EXPECT_EQ(s("String", "Substring_Internal", {str(nullptr), i4(0)}), "<null>");
  // The end of the text and no text differ under op_Equality.
  EXPECT_FALSE(b("op_Equality_Internal", {callNative("String", "Substring_Internal", {str(kHello), i4(5)}),
                                          callNative("String", "Substring_Internal", {str(kHello), i4(6)})}));

  struct Find {
    const char* text;
    const char* needle;
    int index;
    bool contains;
  };
  // Indices count characters: the first l of kHello is at byte 3 but has index 2. An empty needle
  // is found at 0 in a text with content, yet not in an empty text, so Contains is false there
  // although StartsWith and EndsWith accept an empty needle.
  const Find finds[] = {
      {kHello, "l", 2, true}, {kHello, "z", -1, false}, {kHello, "", 0, true}, {"", "", -1, false},
      {nullptr, "a", -1, false}, {"abc", nullptr, -1, false}, {"abcabc", "ca", 2, true},
  };
  for (const Find& c : finds) {
    // Building a std::string from a null pointer is undefined, so rows without a text are traced
    // as "(none)".
    SCOPED_TRACE(std::string(c.text != nullptr ? c.text : "(none)") + "/" + (c.needle != nullptr ? c.needle : "(none)"));
    EXPECT_EQ(n("IndexOf_Internal", {str(c.text), str(c.needle)}), c.index);
    EXPECT_EQ(b("Contains_Internal", {str(c.text), str(c.needle)}), c.contains);
  }
  EXPECT_TRUE(b("StartsWith_Internal", {str("abc"), str("")}));
  EXPECT_TRUE(b("StartsWith_Internal", {str("abc"), str("ab")}));
  // Two null texts count as a match, but a null text starts with nothing else.
  EXPECT_TRUE(b("StartsWith_Internal", {str(nullptr), str(nullptr)}));
  EXPECT_FALSE(b("StartsWith_Internal", {str(nullptr), str("a")}));
  EXPECT_TRUE(b("EndsWith_Internal", {str("abc"), str("")}));
  EXPECT_TRUE(b("EndsWith_Internal", {str("abc"), str("bc")}));
  EXPECT_FALSE(b("EndsWith_Internal", {str(nullptr), str("c")}));
}

TEST(SystemStrings, ComparisonsAndEquality) {
  // A null text sorts before "a", and two nulls are equal. The results are exactly -1, 0 and 1,
  // not just numbers of the right sign.
  EXPECT_EQ(n("Compare_Internal", {str(nullptr), str("a")}), -1);
  EXPECT_EQ(n("Compare_Internal", {str("a"), str(nullptr)}), 1);
  EXPECT_EQ(n("Compare_Internal", {str(nullptr), str(nullptr)}), 0);
  EXPECT_EQ(n("Compare_Internal", {str("b"), str("a")}), 1);
  EXPECT_EQ(n("Compare_Internal", {str("\xC3\xA9"), str("z")}), 1);  // byte order, bytes unsigned
  EXPECT_EQ(n("Compare1_Internal", {str("XYZ"), str("xyz"), boolean(true)}), 0);
  // With case respected, 'X' (0x58) sorts before 'x' (0x78), hence -1.
  EXPECT_EQ(n("Compare1_Internal", {str("XYZ"), str("xyz"), boolean(false)}), -1);
  // The last argument selects the comparison: 0 is exact and 1 ignores case. With 2 the answer is
  // false even for identical texts.
  EXPECT_TRUE(b("Equals_Internal", {str("abc"), str("abc"), i4(0)}));
  EXPECT_TRUE(b("Equals_Internal", {str("ABC"), str("abc"), i4(1)}));
  EXPECT_FALSE(b("Equals_Internal", {str("ABC"), str("abc"), i4(0)}));
  EXPECT_FALSE(b("Equals_Internal", {str("abc"), str("abc"), i4(2)}));
  // Ranges: the longer rest, at most the length; indices clamped to the texts.
  struct Range {
    const char *a;
    int ia;
    const char* b;
    int ib, length;
    int plain, noCase;
  };
  // In the first row "ab" meets "ab" and gives 0; with length 3, "abc" meets "abd" and gives -1.
  // For "abc" and "abcd" with length 9 the longer rest has 4 characters, so the shorter text ends
  // first and sorts lower. Index 99 is clamped to the end of "abc", which leaves an empty rest
  // equal to "". Index -5 becomes 0, so 'c' is compared with 'b' and gives 1.
  const Range ranges[] = {
      {"xabc", 1, "abd", 0, 2, 0, 0},   {"xabc", 1, "abd", 0, 3, -1, -1}, {"ABC", 0, "abc", 0, 3, -1, 0},
      {"abc", 0, "abcd", 0, 9, -1, -1}, {nullptr, 0, "a", 0, 1, -1, -1},  {"a", 0, nullptr, 0, 1, 1, 1},
      {nullptr, 0, nullptr, 0, 1, 0, 0}, {"abc", 99, "", 0, 5, 0, 0},     {"abc", 2, "bc", -5, 1, 1, 1},
  };
  for (const Range& c : ranges) {
    EXPECT_EQ(n("Compare2_Internal", {str(c.a), i4(c.ia), str(c.b), i4(c.ib), i4(c.length)}), c.plain);
    EXPECT_EQ(n("Compare3_Internal", {str(c.a), i4(c.ia), str(c.b), i4(c.ib), i4(c.length), boolean(true)}), c.noCase);
  }
  EXPECT_TRUE(b("op_Equality_Internal", {str("abc"), str("abc")}));
  // Equality keeps null and the empty text apart, while IsNullOrEmpty treats them alike.
  EXPECT_FALSE(b("op_Equality_Internal", {str(nullptr), str("")}));
  EXPECT_TRUE(b("op_Equality_Internal", {str(nullptr), str(nullptr)}));
  EXPECT_TRUE(b("op_Inequality_Internal", {str(nullptr), str("")}));
  EXPECT_TRUE(b("IsNullOrEmpty_Internal", {str("")}));
  EXPECT_TRUE(b("IsNullOrEmpty_Internal", {str(nullptr)}));
  EXPECT_FALSE(b("IsNullOrEmpty_Internal", {str(" ")}));
  EXPECT_TRUE(b("IsNullOrWhiteSpace_Internal", {str("")}));
  EXPECT_TRUE(b("IsNullOrWhiteSpace_Internal", {str(" \t\n")}));
  EXPECT_TRUE(b("IsNullOrWhiteSpace_Internal", {str(nullptr)}));
  // A lone byte 0xA0 does not count as white space.
  EXPECT_FALSE(b("IsNullOrWhiteSpace_Internal", {str(" \xA0")}));
}

// Texts with a percent sign must come through unchanged, which would fail if a native used its
// text as a printf pattern. Replace does not scan its own output: "aaa" with "a" turned into "aa"
// gives six letters and ends. A null replacement deletes the matches, and an empty or null needle
// changes nothing. Case changes touch ASCII letters only, so the two bytes of an accented letter
// stay as they are. Replace on a null text gives no text, whereas ToUpper gives the empty one.
TEST(SystemStrings, PaddingRemovalReplacementAndCase) {
  struct Case {
    const char* name;
    std::vector<DotNetData> arguments;
    // A std::string and not a plain pointer, because the long padding rows build their expected
    // text at run time.
    std::string expected;
  };
  // Only the low byte of the pad character is used: 0x12A becomes 0x2A, the '*'. A width below the
  // length leaves the text alone. A width of 100000 is cut so that the result has 4095 bytes, one
  // letter and 4094 spaces, and the letter survives on either side. Remove from index 3 or later
  // keeps all of "abc", and from -1 it keeps nothing. In Remove1 a count that is too long stops at
  // the end, and a negative one removes nothing.
  const Case cases[] = {
      {"PadLeft_Internal", {str("ab"), i4(5)}, "   ab"},
      {"PadRight_Internal", {str("ab"), i4(5)}, "ab   "},
      {"PadLeft_Internal", {str("ab"), i4(1)}, "ab"},
      {"PadRight_Internal", {str("ab"), i4(-3)}, "ab"},
      {"PadLeft1_Internal", {str("ab"), i4(4), typed(DotNet::kElementTypeChar, 0x12A)}, "**ab"},
      {"PadRight1_Internal", {str("ab"), i4(4), typed(DotNet::kElementTypeChar, '.')}, "ab.."},
      {"PadLeft_Internal", {str(nullptr), i4(3)}, "   "},
      {"PadRight_Internal", {str(nullptr), i4(2)}, "  "},
      {"PadLeft_Internal", {str("%d"), i4(3)}, " %d"},
      {"PadRight_Internal", {str("a"), i4(100000)}, "a" + std::string(4094, ' ')},
      {"PadLeft_Internal", {str("a"), i4(100000)}, std::string(4094, ' ') + "a"},
      {"Remove_Internal", {str("abc"), i4(1)}, "a"},
      {"Remove_Internal", {str("abc"), i4(3)}, "abc"},
      {"Remove_Internal", {str("abc"), i4(9)}, "abc"},
      {"Remove_Internal", {str("abc"), i4(-1)}, ""},
      {"Remove_Internal", {str(nullptr), i4(0)}, ""},
      {"Remove1_Internal", {str("abc"), i4(1), i4(1)}, "ac"},
      {"Remove1_Internal", {str("abc"), i4(1), i4(5)}, "a"},
      {"Remove1_Internal", {str("abc"), i4(1), i4(-4)}, "abc"},
      {"Remove1_Internal", {str("a%dc"), i4(0), i4(1)}, "%dc"},
      {"Replace_Internal", {str("banana"), str("a"), str(nullptr)}, "bnn"},
      {"Replace_Internal", {str("banana"), str("an"), str("AN")}, "bANANa"},
      {"Replace_Internal", {str("aaa"), str("a"), str("aa")}, "aaaaaa"},
      {"Replace_Internal", {str("abc"), str(""), str("x")}, "abc"},
      {"Replace_Internal", {str(nullptr), str("a"), str("b")}, "<null>"},
      {"Replace_Internal", {str("abc"), str(nullptr), str("b")}, "abc"},
      {"Replace_Internal", {str("%d%s"), str("s"), str("x")}, "%d%x"},
      {"ToUpper_Internal", {str("xyz-\xC3\xA9")}, "XYZ-\xC3\xA9"},
      {"ToLower_Internal", {str("ABC-\xC3\x89%d")}, "abc-\xC3\x89%d"},
      {"ToUpper_Internal", {str(nullptr)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s("String", c.name, c.arguments), c.expected);
  }
}

TEST(SystemStrings, Concatenation) {
  // Joining nulls gives the empty text, not a string without text.
  EXPECT_EQ(s("String", "Concat_Internal", {str(nullptr), str(nullptr)}), "");
  EXPECT_EQ(s("String", "Concat_Internal", {str("a"), str("b")}), "ab");
  EXPECT_EQ(s("String", "Concat1_Internal", {str("a"), str(nullptr), str("c")}), "ac");
  EXPECT_EQ(s("String", "Concat2_Internal", {str("a"), str("b"), str("c"), str("d")}), "abcd");
  EXPECT_EQ(s("String", "Concat3_Internal", {i4(5), str("a")}), "5a");
  // Values are joined by their texts: "true", then "65" for the char, then "1.000000".
  EXPECT_EQ(s("String", "Concat4_Internal", {boolean(true), typed(DotNet::kElementTypeChar, 'A'), r4(1.0f)}),
            "true651.000000");
  EXPECT_EQ(s("String", "Concat5_Internal", {object(nullptr), str("x"), u4(7), i4(-1)}), "(null)x7-1");
  const std::string big(3000, 'q');
  // The 6000 bytes are well over the 4095 at which padding and formats are cut; joining has no
  // such limit here.
  EXPECT_EQ(s("String", "Concat_Internal", {str(big.c_str()), str(big.c_str())}), big + big);
  EXPECT_EQ(s("String", "ConcatVarargs", {i4(1), i4(2)}), "");

  DotNetData strings;
  DotNet::DotNetArray* array = DotNet::DotNetArray::create(strings, 3, nullptr, DotNet::kElementTypeString, nullptr);
  ASSERT_NE(array, nullptr);
  const Core::kwStringRef a("a"), bText("b");
  DotNetData item;
  // String items hold counted interned texts.
  for (int i : {0, 2}) {
    const Core::kwStringRef& text = i == 0 ? a : bText;
    // The raw pointer is written straight into the slot, past the string class, so the count the
    // array will hold has to be raised by hand. Relaxed order is enough because a and bText keep
    // both entries alive meanwhile.
    Core::kwStringPool::entryOf(text.get())->count.fetch_add(1, std::memory_order_relaxed);
    *static_cast<const char**>(array->getItem(i)) = text.get();
  }
  // Slot 1 is left as it was created and adds nothing between "a" and "b".
  EXPECT_EQ(s("String", "ConcatSA", {strings}), "ab");
  DotNetData numbers;
  ASSERT_NE(DotNet::DotNetArray::create(numbers, 2, nullptr, DotNet::kElementTypeI4, nullptr), nullptr);
  // Items of a number array are not turned into their numbers; each one adds "(unknown)".
  EXPECT_EQ(s("String", "ConcatSA", {numbers}), "(unknown)(unknown)");
  DotNetData objects;
  // Items of an object array are whole DotNetData values, so a number and a string can sit side by
  // side.
  DotNet::DotNetArray* values = DotNet::DotNetArray::create(objects, 2, nullptr, DotNet::kElementTypeObject, nullptr);
  ASSERT_NE(values, nullptr);
  *static_cast<DotNetData*>(values->getItem(0)) = i4(4);
  *static_cast<DotNetData*>(values->getItem(1)) = str("z");
  EXPECT_EQ(s("String", "ConcatSA", {objects}), "4z");
  EXPECT_EQ(s("String", "ConcatSA", {object(nullptr)}), "");
}

// A placeholder is an index, then an optional width and an optional specifier. One that is
// malformed, has an unsupported specifier or names an argument that isn't there expands to
// nothing, and the text after it goes on: "{x}y" gives "y". If the closing brace is absent, the
// output ends before the placeholder. A doubled brace gives one brace, while a single closing
// brace is dropped.
TEST(SystemStrings, CompositeFormatGrammar) {
  struct Case {
    const char* format;
    std::vector<DotNetData> arguments;
    const char* expected;
  };
  // The specifier applies before the width: 5 under "{0,6:D3}" becomes "005" and is then padded to
  // six characters. A negative width aligns to the left, and a width that is too small never cuts.
  // D prints true as 1, although its plain text is "true", and gives nothing for a string. The
  // smallest int is written as a subtraction because 2147483648 does not fit an int.
  const Case cases[] = {
      {"x={0}", {i4(5)}, "x=5"},
      {"{0}|{1}|{2}|{3}", {i4(-2147483647 - 1), i4(0), i4(-7), u4(4294967295u)}, "-2147483648|0|-7|4294967295"},
      {"{0,4}|", {i4(5)}, "   5|"},
      {"{0,-4}|", {i4(5)}, "5   |"},
      {"{0,2}|", {i4(12345)}, "12345|"},
      {"{0:D3}", {i4(5)}, "005"},
      {"{0,6:D3}|", {i4(5)}, "   005|"},
      {"{0:F1}", {r4(2.5f)}, "2.5"},
      {"{0:D3}", {str("s")}, ""},
      {"{0:D}", {boolean(true)}, "1"},
      {"{0:X}", {i4(255)}, ""},
      {"{0}", {r4(0.25f)}, "0.250000"},
      {"{0}{1}", {str("a"), object(nullptr)}, "a(null)"},
      {"", {i4(1)}, ""},
      {"{{0}}", {i4(1)}, "{0}"},
      {"a}b", {i4(1)}, "ab"},
      {"{1}", {i4(1)}, ""},
      {"{x}y", {i4(1)}, "y"},
      {"{0, 4}", {i4(1)}, ""},
      {"{0,-x}z", {i4(1)}, "z"},
      {"{0 x}", {i4(1)}, "x"},
      {"{0 }", {i4(7)}, "7"},
      {"{0 ,3}", {i4(7)}, "  7"},
      {"ab{0", {i4(1)}, "ab"},
      {"ab{0,", {i4(1)}, "ab"},
      {"ab{0:D2", {i4(1)}, "ab"},
      {"ab{", {i4(1)}, "ab"},
      {"{x", {i4(1)}, ""},
      {"%s%d{0}", {str("%n")}, "%s%d%n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The thread is null because no argument is a scripted object whose ToString would have to
    // run.
    EXPECT_EQ(DotNet::expandFormat(nullptr, c.format, c.arguments.data(), static_cast<int>(c.arguments.size())).c_str(),
              std::string(c.expected));
  }
  EXPECT_EQ(s("String", "Format1", {str("<{0}>"), i4(1)}), "<1>");
  // The index picks the argument, whatever its place in the format.
  EXPECT_EQ(s("String", "Format2", {str("{1}{0}"), i4(1), i4(2)}), "21");
  EXPECT_EQ(s("String", "Format3", {str("{2}{1}{0}"), i4(1), i4(2), i4(3)}), "321");
  // A format that is not a string is formatted from its text.
  EXPECT_EQ(s("String", "Format1", {i4(42), i4(1)}), "42");
  EXPECT_EQ(s("String", "FormatVA", {i4(7), object(nullptr)}), "7");
  // A string without text formats as the empty text.
  DotNetData noText;
  noText.setString(nullptr);
  EXPECT_EQ(s("String", "Format1", {noText, i4(1)}), "");
  // The result is cut at 4095 bytes.
  EXPECT_EQ(s("String", "Format1", {str("{0,9999}"), i4(1)}).size(), 4095u);

  DotNetData objects;
  DotNet::DotNetArray* values = DotNet::DotNetArray::create(objects, 2, nullptr, DotNet::kElementTypeObject, nullptr);
  ASSERT_NE(values, nullptr);
  *static_cast<DotNetData*>(values->getItem(0)) = str("p");
  *static_cast<DotNetData*>(values->getItem(1)) = u4(9);
  // Placeholder 2 is past the end of the two-item array and adds nothing, so only "9" and "p"
  // remain.
  EXPECT_EQ(s("String", "FormatVA", {str("{1}{0}{2}"), objects}), "9p");
  // Without an object array the placeholders give nothing.
  DotNetData numbers;
  ASSERT_NE(DotNet::DotNetArray::create(numbers, 2, nullptr, DotNet::kElementTypeI4, nullptr), nullptr);
  EXPECT_EQ(s("String", "FormatVA", {str("a{0}b"), numbers}), "ab");
  EXPECT_EQ(s("String", "FormatVA", {str("a{0}b"), object(nullptr)}), "ab");
}

// Script code reaches the natives through method references bound by name.
TEST(SystemStrings, ScriptMethodsFormatAndConcatenate) {
  Program p("kwtestStringCalls");
  const Hgl::TypeTriple text = t(Hgl::kString);
  const Hgl::TypeTriple any = t(Hgl::kObject);
  const int format = p.addRef("System.String", "Format1", {text, any}, text);
  const int concat = p.addRef("System.String", "Concat3", {any, any}, text);
  // Scripts use the name get_Length, while the direct calls above use get_Length_Internal; Format1
  // and Concat3 have the same name on both routes.
  const int length = p.addRef("System.String", "get_Length", {text}, t(Hgl::kI4));
  Hgl::IlBuilder il;
  // For 42 the stack goes as follows: the format and the argument are taken by Format1, which
  // leaves "[ 42]"; the argument is pushed again, and Concat3 joins both to "[ 42]42".
  il.op(Op::Ldstr, static_cast<int32_t>(p.w.stringToken("[{0,3}]")))
      .op(Op::Ldarg0)
      .call(Op::Call, Writer::refToken(format), 2, true)
      .op(Op::Ldarg0)
      .call(Op::Call, Writer::refToken(concat), 2, true)
      .ret();
  const int run = p.addStatic("Run", {t(Hgl::kI4)}, text, il);
  Hgl::IlBuilder count;
  // The literal travels through the library's string table, so the count of 5 also shows that its
  // two-byte character survives building and loading.
  count.op(Op::Ldstr, static_cast<int32_t>(p.w.stringToken(kHello))).call(Op::Call, Writer::refToken(length), 1, true).ret();
  const int measure = p.addStatic("Measure", {}, t(Hgl::kI4), count);
  ASSERT_NE(p.load(), nullptr);
  EXPECT_EQ(textOf(p.run(run, {i4(42)})), "[ 42]42");
  EXPECT_EQ(p.run(measure).getInt(), 5);
}

}  // namespace
}  // namespace kwtest
