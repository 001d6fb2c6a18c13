/*
 * Orders two script values and turns a single one into a 32-bit integer or a float. The comparison
 * picks its rule from the left value's element type and reads the right value's payload by that
 * same rule, so both sides should hold the same kind of value. The three conversions share one
 * grouping of element types and differ only in how they treat each group.
 */
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/runtime/text/string_utils.h"
#include "script/vm/dotnet_data.h"

// Comparison and the numeric conversions of the conversion opcodes.
//
// Float-to-integer conversions saturate and give 0 for NaN through explicit
// compares (the plain cast is undefined for such values).

namespace DotNet {

namespace {

template <class T>
int threeWay(T a, T b) {
  return a < b ? -1 : (a == b ? 0 : 1);
}

float floatOf(uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

enum class NumberClass { kUnsigned, kSigned, kFloat, kNone };

// Strings, objects and system types count as unsigned, so converting them gives the word of their
// payload. Types without a case, such as I8 or Void, become kNone and convert to zero.
NumberClass classify(uint32_t element) {
  switch (element) {
    case kElementTypeBoolean:
    case kElementTypeU1:
    case kElementTypeU2:
    case kElementTypeU4:
    case kElementTypeString:
    case kElementTypeValueType:
    case kElementTypeObject:
    case kElementTypeSystemType:
      return NumberClass::kUnsigned;
    case kElementTypeI1:
    case kElementTypeI2:
    case kElementTypeI4:
      return NumberClass::kSigned;
    case kElementTypeR4:
      return NumberClass::kFloat;
    default:
      return NumberClass::kNone;
  }
}

int32_t saturateToInt32(float value) {
  if (std::isnan(value)) return 0;
  // INT32_MAX has no exact float; the nearest one is 2147483648.0f, which is already out of range.
  // Testing with >= leaves 2147483520 as the largest float that reaches the cast.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

uint32_t saturateToUInt32(float value) {
  // Negatives and fractions below one both end here, so -3 and 0.75 give 0.
  if (std::isnan(value) || value < 1.0f) return 0;
  if (value >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

}  // namespace

// Zero, not one, means equal; a caller that tests the result as a truth value gets the inverse.
int DotNetData::equals(const DotNetData& other, bool unsignedCompare) const {
  switch (getElementType()) {
    case kElementTypeVoid:
      return other.getElementType() == kElementTypeVoid ? 0 : 1;
    case kElementTypeBoolean:
    case kElementTypeU1:
    case kElementTypeU2:
    case kElementTypeU4:
    case kElementTypeValueType:
      return threeWay(getWord(), other.getWord());
    case kElementTypeU:
    case kElementTypeObject:
    case kElementTypeSystemType:
      // Pointers: every bit of the payload.
      return threeWay(_data, other._data);
    case kElementTypeI1:
    case kElementTypeI2:
    case kElementTypeI4:
    case kElementTypeI:
      // With -1 and 1 the signed compare gives -1, but the unsigned one sees 0xFFFFFFFF against 1
      // and gives 1.
      if (unsignedCompare) return threeWay(getWord(), other.getWord());
      return threeWay(static_cast<int32_t>(getWord()), static_cast<int32_t>(other.getWord()));
    case kElementTypeR4: {
      const float a = floatOf(getWord());
      const float b = floatOf(other.getWord());
      // NaN is unequal to everything, itself included, and gives 1 on whichever side it stands.
      if (std::isnan(a) || std::isnan(b)) return 1;
      return threeWay(a, b);
    }
    case kElementTypeString:
      if (other.getElementType() == kElementTypeString) return Core::kwStrcmp(getString(), other.getString());
      // A null string equals any other value whose payload is zero; every other mixed pair is
      // unequal.
      return _data == 0 && other._data == 0 ? 0 : -1;
    default:
      return 0;
  }
}

int32_t DotNetData::toInt32() const {
  switch (classify(getElementType())) {
    case NumberClass::kUnsigned:
    case NumberClass::kSigned:
      return static_cast<int32_t>(getWord());
    case NumberClass::kFloat:
      return saturateToInt32(floatOf(getWord()));
    default:
      return 0;
  }
}

uint32_t DotNetData::toUInt32() const {
  switch (classify(getElementType())) {
    case NumberClass::kUnsigned:
    case NumberClass::kSigned:
      return getWord();
    case NumberClass::kFloat:
      return saturateToUInt32(floatOf(getWord()));
    default:
      return 0;
  }
}

float DotNetData::toSingle() const {
  switch (classify(getElementType())) {
    case NumberClass::kUnsigned:
      return static_cast<float>(getWord());
    case NumberClass::kSigned:
      // The signed step decides the result: the word 0xFFFFFFFE becomes -2.0 here, but about
      // 4294967296.0 in the unsigned case.
      return static_cast<float>(static_cast<int32_t>(getWord()));
    case NumberClass::kFloat:
      return floatOf(getWord());
    default:
      return 0.0f;
  }
}

}  // namespace DotNet
