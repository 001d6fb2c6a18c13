// The natives of Int16, Int32, UInt16, UInt32, Single and Boolean.

#include <cstring>

#include "script/system/native_tables.h"
#include "script/system/number_text.h"
#include "script/system/system_natives.h"

namespace DotNet {

namespace {

// Copies the bytes, because reading a uint32_t through a float pointer would break the aliasing
// rules. 0x3F800000 becomes 1.0.
float floatOfBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Slot 0 holds `this` as a full int; the cast keeps the low 16 bits, so 40000 reads as -25536.
int16_t thisInt16(DotNetMethodCall* call) { return static_cast<int16_t>(argument(call, 0).getInt()); }
// The same cut without a sign: 65537 reads as 1, and the result stays within 0 to 65535.
uint16_t thisUInt16(DotNetMethodCall* call) { return static_cast<uint16_t>(argument(call, 0).getUInt()); }
// No null test here: the integer and float parsers and the specifier reader each handle a null
// text themselves.
const char* textArgument(DotNetMethodCall* call, int i) { return argument(call, i).getString(); }

int int16ToString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnString(result, integerToString(thisInt16(call)));
}
int int16ToString1(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // An instance call has `this` in slot 0 and the specifier in slot 1: 7 with "D3" gives "007".
  return returnString(result, formatInteger(thisInt16(call), textArgument(call, 1)));
}
int int16Parse(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // A static call has no `this`, so the text is in slot 0. parseInt16 has already cut the value to
  // 16 bits and sign-extended it: "40000" stores -25536.
  return returnInt(result, parseInt16(textArgument(call, 0)));
}

int int32ToString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnString(result, integerToString(argument(call, 0).getInt()));
}
int int32ToString1(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnString(result, formatInteger(argument(call, 0).getInt(), textArgument(call, 1)));
}
int int32Parse(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnInt(result, parseInt32(textArgument(call, 0)));
}

int uint16ToString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnString(result, unsignedToString(thisUInt16(call)));
}
int uint16ToString1(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnString(result, formatUnsigned(thisUInt16(call), textArgument(call, 1)));
}
int uint16Parse(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Stored through returnInt, as 0 to 65535 fits an int: "-1" stores 65535.
  return returnInt(result, parseUInt16(textArgument(call, 0)));
}

int uint32ToString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Read with getUInt so that the top bit counts as value: 0xFFFFFFFF prints as 4294967295, not
  // -1.
  return returnString(result, unsignedToString(argument(call, 0).getUInt()));
}
int uint32ToString1(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnString(result, formatUnsigned(argument(call, 0).getUInt(), textArgument(call, 1)));
}
int uint32Parse(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnUInt(result, parseUInt32(textArgument(call, 0)));
}

int singleToString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The qualifier is needed: plain singleToString would find this native, which hides the text
  // function of the enclosing namespace.
  return returnString(result, DotNet::singleToString(argument(call, 0).getFloat()));
}
int singleToString1(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Only F specifiers give text for a float: 1.5 gives "1.50" with "F" and the empty text with
  // "D".
  return returnString(result, formatSingle(argument(call, 0).getFloat(), textArgument(call, 1)));
}
int singleParse(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFloat(result, parseSingle(textArgument(call, 0)));
}
int singleIsInfinity(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The shift drops the sign bit, so 0x7F800000 and 0xFF800000 both become 0xFF000000 and one test
  // covers both infinities.
  return returnBool(result, (bitsOf(argument(call, 0).getFloat()) << 1) == 0xFF000000u);
}
int singleIsNaN(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // With the sign masked off, infinity is exactly 0x7F800000 and a NaN lies above it, because its
  // fraction is not zero: 0x7FC00000 passes, infinity does not.
  return returnBool(result, (bitsOf(argument(call, 0).getFloat()) & 0x7FFFFFFFu) > 0x7F800000u);
}
int singleIsNegativeInfinity(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, bitsOf(argument(call, 0).getFloat()) == 0xFF800000u);
}
int singleIsPositiveInfinity(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, bitsOf(argument(call, 0).getFloat()) == 0x7F800000u);
}
int singleLessThan(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The right operand is taken as the slot's raw word and turned back into a float by its bits:
  // word 0x3F800000 is 1.0. A NaN on either side gives false.
  return returnBool(result, argument(call, 0).getFloat() < floatOfBits(argument(call, 1).getWord()));
}
int singleGreaterThan(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, argument(call, 0).getFloat() > floatOfBits(argument(call, 1).getWord()));
}

int booleanToString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnString(result, DotNet::booleanToString(argument(call, 0).getBool()));
}
int booleanParse(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, parseBoolean(textArgument(call, 0)));
}

// The position in each of these arrays is the index a method definition binds by, so entries keep
// their place and new ones go last. The two ToString rows serve one member name and are told apart
// by their parameter types.
constexpr NativeEntry kInt16Entries[] = {
    {"ToString_Internal", &int16ToString, "ToString", ""},
    {"ToString1_Internal", &int16ToString1, "ToString", "string"},
    {"Parse_Internal", &int16Parse, "Parse", "string"},
};
constexpr NativeEntry kInt32Entries[] = {
    {"ToString_Internal", &int32ToString, "ToString", ""},
    {"ToString1_Internal", &int32ToString1, "ToString", "string"},
    {"Parse_Internal", &int32Parse, "Parse", "string"},
};
constexpr NativeEntry kUInt16Entries[] = {
    {"ToString_Internal", &uint16ToString, "ToString", ""},
    {"ToString1_Internal", &uint16ToString1, "ToString", "string"},
    {"Parse_Internal", &uint16Parse, "Parse", "string"},
};
constexpr NativeEntry kUInt32Entries[] = {
    {"ToString_Internal", &uint32ToString, "ToString", ""},
    {"ToString1_Internal", &uint32ToString1, "ToString", "string"},
    {"Parse_Internal", &uint32Parse, "Parse", "string"},
};
constexpr NativeEntry kSingleEntries[] = {
    {"ToString_Internal", &singleToString, "ToString", ""},
    {"ToString1_Internal", &singleToString1, "ToString", "string"},
    {"Parse_Internal", &singleParse, "Parse", "string"},
    {"IsInfinity_Internal", &singleIsInfinity, "IsInfinity", "float"},
    {"IsNaN_Internal", &singleIsNaN, "IsNaN", "float"},
    {"IsNegativeInfinity_Internal", &singleIsNegativeInfinity, "IsNegativeInfinity", "float"},
    {"IsPositiveInfinity_Internal", &singleIsPositiveInfinity, "IsPositiveInfinity", "float"},
    {"op_LessThan_Internal", &singleLessThan, "op_LessThan", "float,float"},
    {"op_GreaterThan_Internal", &singleGreaterThan, "op_GreaterThan", "float,float"},
};
constexpr NativeEntry kBooleanEntries[] = {
    {"ToString_Internal", &booleanToString, "ToString", ""},
    {"Parse_Internal", &booleanParse, "Parse", "string"},
};

}  // namespace

// These stand outside the unnamed namespace because native_tables.cpp takes their addresses. The
// class name must equal the registered one, as attachedNativeTable compares the two.
KW_DOTNET_NATIVE_TABLE(kInt16Natives, "Int16", kInt16Entries);
KW_DOTNET_NATIVE_TABLE(kInt32Natives, "Int32", kInt32Entries);
KW_DOTNET_NATIVE_TABLE(kUInt16Natives, "UInt16", kUInt16Entries);
KW_DOTNET_NATIVE_TABLE(kUInt32Natives, "UInt32", kUInt32Entries);
KW_DOTNET_NATIVE_TABLE(kSingleNatives, "Single", kSingleEntries);
KW_DOTNET_NATIVE_TABLE(kBooleanNatives, "Boolean", kBooleanEntries);

}  // namespace DotNet
