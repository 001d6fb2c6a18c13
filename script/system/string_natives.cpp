// The natives of String.

#include <strings.h>

#include <cstring>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/text/string_utils.h"
#include "script/system/native_tables.h"
#include "script/system/object_text.h"
#include "script/system/string_text.h"
#include "script/system/system_natives.h"
#include "script/vm/dotnet_array.h"

namespace DotNet {

namespace {

// Slot 0 is the receiver of an instance method and the first parameter of a static one. The
// pointer can be null, and each native settles for itself what no text means.
const char* text(DotNetMethodCall* call, int i) { return argument(call, i).getString(); }
// The slot's word is read as signed, so 0xFFFFFFFF is -1, which the clamps below turn into 0.
int32_t number(DotNetMethodCall* call, int i) { return static_cast<int32_t>(argument(call, i).getWord()); }

// The result slot may be absent; the call still ends as one that returns a value.
int returnText(DotNetData* result, const char* value) {
  if (result != nullptr) result->setString(value);
  return kDotNetExitReturnValue;
}

// Expects low <= high. Between 0 and 10, -3 gives 0 and 12 gives 10.
int clampTo(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// A work buffer of the fixed size on the stack.
using WorkBuffer = Core::kwStackStringBuf<kStringWorkBuffer>;

int concatVarargs(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnText(result, ""); }

// Serves both the string[] and the object[] form of Concat; the array's own item type, not the
// table row, decides how items are read. A null argument or an object that is no array fails the
// cast and leaves the buffer empty.
int concatStringArray(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  auto* array = dynamic_cast<DotNetArray*>(argument(call, 0).getObject());
  WorkBuffer out;
  if (array != nullptr && array->_data != nullptr) {
    const uint32_t itemWord = array->_type._flags;
    const uint32_t element = itemWord & kTypeMask;
    for (int i = 0; i < array->getCount(); ++i) {
      // The array flag is tested along with the kind bits, because an item type of string[] can
      // carry the String kind as well while its items are not text pointers.
      if ((itemWord & kIsArray) == 0 && element == kElementTypeString) {
        // An item of a string array is a character pointer, so getItem gives the address of that
        // pointer and one more dereference reaches the text.
        out.append(*static_cast<const char* const*>(array->getItem(i)));
      } else if ((itemWord & kIsArray) == 0 && element == kElementTypeObject) {
        // Items of an object array are full value slots. The temporary text lives until the end of
        // this statement, long enough for append to copy it.
        out.append(valueToText(thread, *static_cast<const DotNetData*>(array->getItem(i))).get());
      } else {
        // Added once per item: an int[] of three gives the word three times.
        out.append("(unknown)");
      }
    }
  }
  return returnText(result, out.c_str());
}

// The text of a format argument: a string's own bytes (its slot holds them
// for the call), any other value's text held in *held.
const char* formatTextOf(DotNetThread* thread, const DotNetData& value, Core::kwStringRef* held) {
  // The result may point into *held, so the caller has to keep held alive for as long as it uses
  // the text.
  if (value.getElementType() == kElementTypeString) return value.getString();
  *held = valueToText(thread, value);
  return held->get();
}

// The values to format are handed over as a pointer to slot 1 and a count, relying on the argument
// slots lying side by side. Format2 thus reads slots 1 and 2. The count must match the parameters
// in the table row, or slots that are not part of the call would be read.
int formatWith(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result, int count) {
  Core::kwStringRef held;
  const char* format = formatTextOf(thread, argument(call, 0), &held);
  return returnString(result, expandFormat(thread, format, &argument(call, 1), count));
}
int format1(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  return formatWith(call, thread, result, 1);
}
int format2(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  return formatWith(call, thread, result, 2);
}
int format3(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  return formatWith(call, thread, result, 3);
}

// Without an object array the placeholders output nothing.
int formatArray(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  Core::kwStringRef held;
  const char* format = formatTextOf(thread, argument(call, 0), &held);
  auto* array = dynamic_cast<DotNetArray*>(argument(call, 1).getObject());
  const DotNetData* items = nullptr;
  int count = 0;
  // Only an array whose items are value slots may be viewed as DotNetData. For any other, such as
  // a string[] made of plain pointers, items stays null and count 0, so the cast never
  // reinterprets foreign memory.
  if (array != nullptr && array->_data != nullptr && DotNetArray::holdsValueSlots(array->_type._flags)) {
    items = static_cast<const DotNetData*>(array->_data);
    count = array->getCount();
  }
  return returnString(result, expandFormat(thread, format, items, count));
}

int getLength(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Uses kwUtf8Length, while padding and range comparison measure with kwStrlen; for text beyond
  // ASCII the two lengths need not agree.
  return returnInt(result, Core::kwUtf8Length(text(call, 0)));
}

// Count may be at most 4, the size of the array. Only the first count entries are set, and
// concatTexts is told to read no more.
int concatStrings(DotNetMethodCall* call, DotNetData* result, int count) {
  const char* texts[4];
  for (int i = 0; i < count; ++i) texts[i] = text(call, i);
  return returnString(result, concatTexts(count, texts));
}
int concat2(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { return concatStrings(call, result, 2); }
int concat3(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { return concatStrings(call, result, 3); }
int concat4(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { return concatStrings(call, result, 4); }

int concatValues(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result, int count) {
  // Holds the converted texts until concatTexts has run, since texts[] only points into them. For
  // "a" and the number 5, texts[0] points at the argument's own bytes and texts[1] into parts[1].
  Core::kwStringRef parts[4];
  const char* texts[4];
  for (int i = 0; i < count; ++i) {
    const DotNetData& value = argument(call, i);
    if (value.getElementType() == kElementTypeString) {
      texts[i] = value.getString();
    } else {
      parts[i] = valueToText(thread, value);
      texts[i] = parts[i].get();
    }
  }
  return returnString(result, concatTexts(count, texts));
}
int concatObjects2(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  return concatValues(call, thread, result, 2);
}
int concatObjects3(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  return concatValues(call, thread, result, 3);
}
int concatObjects4(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  return concatValues(call, thread, result, 4);
}

// The start is passed on unclamped, unlike in Remove, so how an index outside the text is treated
// is up to substringFrom; the two-number form leaves it to substringRange.
int substring(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnString(result, substringFrom(text(call, 0), number(call, 1)));
}
int substring1(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnString(result, substringRange(text(call, 0), number(call, 1), number(call, 2)));
}

// Case mapping in a growing buffer of the temporary pool; only the ASCII
// letters change.
int mapCase(DotNetMethodCall* call, DotNetData* result, bool upper) {
  const char* source = text(call, 0);
  // The buffer starts with room for the text and its terminator, so the copy fits without growing.
  Core::kwStringBuf buffer(Core::kwGetMemoryPool(Core::kwPoolIdTemporary), Core::kwStrlen(source) + 1);
  buffer.set(source);
  if (upper) {
    // A start of 0 with the count -1 covers the whole text.
    buffer.toUpper(0, -1);
  } else {
    buffer.toLower(0, -1);
  }
  return returnText(result, buffer.c_str());
}
int toUpper(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { return mapCase(call, result, true); }
int toLower(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { return mapCase(call, result, false); }

int equalsWithKind(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Kind 0 compares exactly and kind 1 ignores case. Every other kind leaves the answer at false,
  // whatever the texts are.
  const uint32_t kind = argument(call, 2).getWord();
  bool equal = false;
  if (kind == 0) equal = Core::kwStrcmp(text(call, 0), text(call, 1)) == 0;
  if (kind == 1) equal = Core::kwStricmp(text(call, 0), text(call, 1)) == 0;
  return returnBool(result, equal);
}

int indexOf(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnInt(result, characterIndexOf(text(call, 0), text(call, 1)));
}

int contains(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* receiver = text(call, 0);
  const char* needle = text(call, 1);
  // The null tests must precede receiver[0]. An empty receiver contains nothing, not even an empty
  // needle, because it is turned away before the search.
  return returnBool(result, receiver != nullptr && needle != nullptr && receiver[0] != 0 &&
                                Core::kwStringFind(receiver, needle) >= 0);
}

int startsWith(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, Core::kwStringStartsWith(text(call, 0), text(call, 1)));
}

int endsWith(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* receiver = text(call, 0);
  const char* suffix = text(call, 1);
  // Both texts are tested for null here, so no text on either side answers false without reaching
  // the helper.
  return returnBool(result, receiver != nullptr && suffix != nullptr && Core::kwStringEndsWith(receiver, suffix));
}

int compare(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnInt(result, Core::kwStrcmp(text(call, 0), text(call, 1)));
}

int compare1(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const bool ignoreCase = argument(call, 2).getWord() != 0;
  return returnInt(result, ignoreCase ? Core::kwStricmp(text(call, 0), text(call, 1))
                                      : Core::kwStrcmp(text(call, 0), text(call, 1)));
}

// Ranges of two texts; the indices are clamped to their texts.
int compareRange(DotNetMethodCall* call, bool ignoreCase) {
  const char* a = text(call, 0);
  const char* b = text(call, 2);
  // Settled before any length is taken: two missing texts are equal, and a missing one sorts ahead
  // of any text, the empty one included.
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  const int lengthA = Core::kwStrlen(a);
  const int lengthB = Core::kwStrlen(b);
  // After the clamp an index lies at most on the terminator, so a start beyond the text compares
  // as an empty rest instead of reading past the end.
  const int indexA = clampTo(number(call, 1), 0, lengthA);
  const int indexB = clampTo(number(call, 3), 0, lengthB);
  const int restA = lengthA - indexA;
  const int restB = lengthB - indexB;
  // The longer rest is taken so that a shorter text can sort first. With "abc" from 1, "xbcd" from
  // 1 and length 10, the rests are 2 and 3, so n is 3 and "bc" sorts before "bcd"; with n = 2 they
  // would look equal. The comparison stops at a terminator, so the larger n never reads beyond
  // either text.
  int n = restA > restB ? restA : restB;
  const int length = number(call, 4);
  if (length < n) n = length;
  // Catches a zero or negative length, and two empty rests. A negative n cast to size_t would turn
  // into a huge count.
  if (n <= 0) return 0;
  const int order = ignoreCase ? strncasecmp(a + indexA, b + indexB, static_cast<size_t>(n))
                               : std::strncmp(a + indexA, b + indexB, static_cast<size_t>(n));
  // The library functions promise only the sign of their answer, so it is reduced to -1, 0 or 1
  // for scripts.
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
int compare2(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnInt(result, compareRange(call, false));
}
int compare3(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The flag sits in slot 5, behind two pairs of text and index and the length in slot 4.
  return returnInt(result, compareRange(call, argument(call, 5).getWord() != 0));
}

// Padding stops at the work buffer's limit.
int padLeftWith(DotNetMethodCall* call, DotNetData* result, char padding) {
  const char* source = text(call, 0);
  const int length = Core::kwStrlen(source);
  // A negative width becomes 0 and so adds no padding; the upper bound keeps one place of the work
  // buffer free.
  const int width = clampTo(number(call, 1), 0, kStringWorkBuffer - 1);
  WorkBuffer out;
  // The padding has to go in first, while the buffer is empty: for "abc" and width 5 it is sized
  // to 2 padding characters, and the text then follows them. A width no greater than the length
  // skips this and gives the text as it is.
  if (width > length) out.resize(width - length, padding);
  out.append(source);
  return returnText(result, out.c_str());
}
int padRightWith(DotNetMethodCall* call, DotNetData* result, char padding) {
  const char* source = text(call, 0);
  const int width = clampTo(number(call, 1), 0, kStringWorkBuffer - 1);
  WorkBuffer out;
  out.append(source);
  // Here the text is already in the buffer, so resize takes the full width, not the difference:
  // "abc" at width 5 grows from 3 to 5, and the two new places are filled.
  if (width > out.length()) out.resize(width, padding);
  return returnText(result, out.c_str());
}
// The buffer is filled with single bytes, so only the low byte of the script character is used:
// 0x0141 pads with 0x41, the letter A.
char paddingCharacter(DotNetMethodCall* call) { return static_cast<char>(argument(call, 2).getWord() & 0xFF); }
int padLeft(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { return padLeftWith(call, result, ' '); }
int padLeft1(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return padLeftWith(call, result, paddingCharacter(call));
}
int padRight(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { return padRightWith(call, result, ' '); }
int padRight1(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return padRightWith(call, result, paddingCharacter(call));
}

int remove(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  WorkBuffer out;
  out.append(text(call, 0));
  // Clamped against the text in the buffer. For "abcdef", start 2 leaves "ab", a negative start
  // removes everything, and a start of 6 or more removes nothing.
  const int start = clampTo(number(call, 1), 0, out.length());
  out.erase(start, -1);
  return returnText(result, out.c_str());
}

int remove1(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  WorkBuffer out;
  out.append(text(call, 0));
  const int start = clampTo(number(call, 1), 0, out.length());
  // Clamping both numbers to the length also keeps start + count from overflowing when a script
  // passes a very large count.
  const int count = clampTo(number(call, 2), 0, out.length());
  // For "abcdef", start 1 and count 2 end at 3, inside the text, and leave "adef". Start 4 and
  // count 10 are clamped to 4 and 6; their sum of 10 reaches past the end, so the tail is cut and
  // "abcd" remains.
  if (start + count < out.length()) {
    out.erase(start, count);
  } else {
    out.erase(start, -1);
  }
  return returnText(result, out.c_str());
}

// Replacing the empty text (which would never end) gives the receiver.
int replace(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* source = text(call, 0);
  const char* from = text(call, 1);
  // A missing receiver or search text takes the same way out, so the buffer only sees real
  // strings.
  if (source == nullptr || from == nullptr || from[0] == 0) return returnText(result, source);
  const char* to = text(call, 2);
  WorkBuffer out;
  out.append(source);
  // A missing replacement deletes the matches: "banana" without "an" becomes "ba".
  out.replace(from, to != nullptr ? to : "");
  return returnText(result, out.c_str());
}

// Interned texts are equal exactly when their strcmp order is; no text
// equals only no text.
bool sameText(DotNetMethodCall* call) { return Core::kwStrcmp(text(call, 0), text(call, 1)) == 0; }
int equality(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { return returnBool(result, sameText(call)); }
int inequality(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, !sameText(call));
}

int isNullOrEmpty(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, Core::kwIsEmptyString(text(call, 0)));
}
int isNullOrWhiteSpace(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, Core::kwIsNullOrWhiteSpace(text(call, 0)));
}

// Overloads share a script name and differ by their parameter types, so each type text has to
// agree with the slots its function reads. Instance methods have the receiver in slot 0, ahead of
// the listed types: Substring's int is slot 1, while the static Compare starts at slot 0. This is
// why equality can serve both op_Equality, with two listed strings, and the instance method
// Equals, with one.
constexpr NativeEntry kStringEntries[] = {
    {"ConcatVarargs", &concatVarargs, "Concat", "object,object,object,object,__arglist"},
    {"ConcatSA", &concatStringArray, "Concat", "string[]"},
    {"Format1", &format1, "Format", "string,object"},
    {"Format2", &format2, "Format", "string,object,object"},
    {"Format3", &format3, "Format", "string,object,object,object"},
    {"FormatVA", &formatArray, "Format", "string,object[]"},
    {"get_Length_Internal", &getLength, "get_Length", ""},
    {"Concat_Internal", &concat2, "Concat", "string,string"},
    {"Concat1_Internal", &concat3, "Concat", "string,string,string"},
    {"Concat2_Internal", &concat4, "Concat", "string,string,string,string"},
    {"Concat3_Internal", &concatObjects2, "Concat", "object,object"},
    {"Concat4_Internal", &concatObjects3, "Concat", "object,object,object"},
    {"Concat5_Internal", &concatObjects4, "Concat", "object,object,object,object"},
    {"Substring_Internal", &substring, "Substring", "int"},
    {"Substring1_Internal", &substring1, "Substring", "int,int"},
    {"ToUpper_Internal", &toUpper, "ToUpper", ""},
    {"ToLower_Internal", &toLower, "ToLower", ""},
    {"Equals_Internal", &equalsWithKind, "Equals", "string,StringComparison"},
    {"IndexOf_Internal", &indexOf, "IndexOf", "string"},
    {"Contains_Internal", &contains, "Contains", "string"},
    {"StartsWith_Internal", &startsWith, "StartsWith", "string"},
    {"EndsWith_Internal", &endsWith, "EndsWith", "string"},
    {"Compare_Internal", &compare, "Compare", "string,string"},
    {"Compare1_Internal", &compare1, "Compare", "string,string,bool"},
    {"Compare2_Internal", &compare2, "Compare", "string,int,string,int,int"},
    {"Compare3_Internal", &compare3, "Compare", "string,int,string,int,int,bool"},
    {"PadLeft_Internal", &padLeft, "PadLeft", "int"},
    {"PadLeft1_Internal", &padLeft1, "PadLeft", "int,char"},
    {"PadRight_Internal", &padRight, "PadRight", "int"},
    {"PadRight1_Internal", &padRight1, "PadRight", "int,char"},
    {"Remove_Internal", &remove, "Remove", "int"},
    {"Remove1_Internal", &remove1, "Remove", "int,int"},
    {"Replace_Internal", &replace, "Replace", "string,string"},
    {"op_Equality_Internal", &equality, "op_Equality", "string,string"},
    {"op_Inequality_Internal", &inequality, "op_Inequality", "string,string"},
    {"IsNullOrEmpty_Internal", &isNullOrEmpty, "IsNullOrEmpty", "string"},
    {"IsNullOrWhiteSpace_Internal", &isNullOrWhiteSpace, "IsNullOrWhiteSpace", "string"},
    {"ConcatOA", &concatStringArray, "Concat", "object[]"},
    {"Equals1_Internal", &equality, "Equals", "string"},
};

}  // namespace

// Ties the rows to the script class name "String"; a new native needs a row in kStringEntries to
// be part of this table.
KW_DOTNET_NATIVE_TABLE(kStringNatives, "String", kStringEntries);

}  // namespace DotNet
