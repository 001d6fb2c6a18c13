#pragma once

#include <cstdint>

// Type codes of the serialisation buffers: one byte before each value of a
// typed byte buffer, five bits before each value of a typed bit buffer.
// Codes not listed as used by a buffer are reserved.
//
// X(code, enumerator, printed name)
#define NH_DATA_TYPES(X)                        \
  X(0, NH_TYPE_NONE, "NoType")                  \
  X(1, NH_TYPE_BOOL, "Bool")                    \
  X(2, NH_TYPE_CHAR8, "Char8")                  \
  X(3, NH_TYPE_UCHAR8, "UChar8")                \
  X(4, NH_TYPE_WCHAR16, "WChar16")              \
  X(5, NH_TYPE_INT16, "Int16")                  \
  X(6, NH_TYPE_UINT16, "UInt16")                \
  X(7, NH_TYPE_INT32, "Int32")                  \
  X(8, NH_TYPE_UINT32, "UInt32")                \
  X(9, NH_TYPE_INT64, "Int64")                  \
  X(10, NH_TYPE_UINT64, "UInt64")               \
  X(11, NH_TYPE_RANGED_INT32, "RangedInt32")    \
  X(12, NH_TYPE_RANGED_UINT32, "RangeUInt32")   \
  X(13, NH_TYPE_FLOAT32, "Float32")             \
  X(14, NH_TYPE_FLOAT64, "Float64")             \
  X(15, NH_TYPE_RANGED_FLOAT32, "RangeFloat32") \
  X(16, NH_TYPE_STRING, "String")               \
  X(17, NH_TYPE_STRING_WIDE, "String")          \
  X(18, NH_TYPE_MULTIBYTE_STRING, "MultiByteString") \
  X(19, NH_TYPE_BLOB, "Blob")                   \
  X(20, NH_TYPE_NAN, "NaN")                     \
  X(21, NH_TYPE_FULL_TYPE, "FullType")          \
  X(22, NH_TYPE_RESERVED_22, "Unknown Type")

enum nhDataType : uint8_t {
#define NH_DATA_TYPE_ENUM(code, name, text) name = code,
  NH_DATA_TYPES(NH_DATA_TYPE_ENUM)
#undef NH_DATA_TYPE_ENUM
  // An array of elements of code c is announced by c + NH_TYPE_ARRAY_BASE.
  NH_TYPE_ARRAY_BASE = 100,
};

// The printed name of a code; "Unknown Type" outside 0 to 22.
const char* nhGetDataTypeName(uint32_t code);
