#pragma once

#include <cstdint>

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/vertex_element.h"

// The element types of vertex data: one record per KW_VERTEX_TYPE value
// (signedness, normalisation, component count and size, the pair of
// converters), built once when the vertex formats register, from the
// enumeration's names and the named converters of kwVertexConversion.
// The values 7, 27, 44 and 54 (and anything outside 0-54) have no record:
// every field zero, no converters.
//
// Conventions of the converters (vertex_conversion.cpp): to round is to
// add 0.5 with the value's sign and convert toward zero; to truncate is to
// convert toward zero; conversions to 32-bit integers saturate (NaN gives
// 0), to unsigned ones negatives give 0; words are built in unsigned 32-bit
// arithmetic and stored in the running platform's byte order.

namespace Gfx {

// The types that have converters, in the order of kwVertexConversion's
// meta functions ("unpack_" + name for each, then "pack_" + name).
#define KW_VERTEX_CONVERTED_TYPES(X)                                                                      \
  X(FLOAT1) X(FLOAT2) X(FLOAT3) X(FLOAT4) X(INT1) X(INT2) X(INT4) X(UINT1) X(UINT2) X(UINT4) X(INT1N)       \
  X(INT2N) X(INT4N) X(UINT1N) X(UINT2N) X(UINT4N) X(SHORT2) X(SHORT3) X(SHORT4) X(USHORT2) X(USHORT3)       \
  X(USHORT4) X(SHORT2N) X(SHORT3N) X(SHORT4N) X(USHORT2N) X(USHORT3N) X(USHORT4N) X(BYTE3) X(BYTE4)         \
  X(UBYTE4) X(UBYTE4_ENDIAN) X(UBYTE4_X4) X(BYTE3N) X(BYTE4N) X(UBYTE4N) X(UBYTE4N_COLOR)                    \
  X(UBYTE4N_COLOR_ARGB) X(UBYTE4N_COLOR_RGBA) X(UBYTE4_COLOR) X(UBYTE2N_COLOR_5650)                         \
  X(UBYTE2N_COLOR_5650_RGB) X(UBYTE2N_COLOR_5551) X(UBYTE2N_COLOR_4444) X(UDEC3) X(UDEC3_OES) X(DEC3N)      \
  X(DEC3N_S11_11_10) X(DEC3N_OES) X(HALF2) X(HALF4)

constexpr int kwVertexTypeCount = 55;  // records 0 to 54

struct kwVertexTypeInfo {
  bool _signed = false;
  bool _normalized = false;
  uint8_t _componentCount = 0;
  uint8_t _componentSize = 0;  // bytes
  kwVertexPackFunction _pack = nullptr;
  kwVertexUnpackFunction _unpack = nullptr;

  unsigned elementSize() const { return static_cast<unsigned>(_componentCount) * _componentSize; }
};

// The record of a type (all zero for types without one). The table is
// built by the vertex formats' registration (asked for here when it has
// not run yet).
const kwVertexTypeInfo& kwGetVertexTypeInfo(int type);
unsigned kwGetVertexComponentCount(int type);
unsigned kwGetVertexComponentSize(int type);
unsigned kwGetVertexTypeSize(int type);
bool kwIsVertexTypeSigned(int type);
bool kwIsVertexTypeNormalized(int type);
kwVertexPackFunction kwGetVertexPackFunction(int type);
kwVertexUnpackFunction kwGetVertexUnpackFunction(int type);
// Whether a value names a type with a record.
bool kwIsVertexTypeValid(int type);

// The converters of a type run over many vertices at once (the same
// per-element rules, called without an indirect call per vertex): out[i]
// from the element at in + i x stride, then lane by lane out[i] x scale +
// bias (the scaled run) or out[i] + bias (the unit run, scale 1); and the
// pack back. Null for types without converters.
using kwVertexUnpackRun = void (*)(Math::kwVec4f* out, const uint8_t* in, size_t stride, size_t count,
                                   const float* scale, const float* bias);
using kwVertexPackRun = void (*)(const Math::kwVec4f* in, uint8_t* out, size_t stride, size_t count);
// Straight into FLOAT1 to FLOAT4 elements (whose pack copies the first
// lanes): unpack, scale and store in one pass.
using kwVertexUnpackToFloatsRun = void (*)(uint8_t* out, size_t outStride, const uint8_t* in, size_t inStride,
                                           size_t count, const float* scale, const float* bias);
struct kwVertexRunFunctions {
  kwVertexUnpackFunction unpack;  // the element converters the runs repeat
  kwVertexPackFunction pack;
  kwVertexUnpackRun unpackRun;
  kwVertexUnpackRun unpackUnitRun;
  kwVertexPackRun packRun;
  kwVertexUnpackToFloatsRun toFloats[4];      // FLOAT1 .. FLOAT4 destinations, scaled
  kwVertexUnpackToFloatsRun toFloatsUnit[4];  // the same with scale 1
};
const kwVertexRunFunctions* kwGetVertexRunFunctions(int type);

// Fills the table from the enumeration's names and the converters named on
// kwVertexConversion's meta object (idempotent; the registration runs it).
void kwBuildVertexTypeTable();

// Half floats: exact unpack, and pack by the table rule (mantissa bits
// beyond ten are dropped, not rounded).
float kwHalfToFloat(uint16_t half);
uint16_t kwFloatToHalf(float value);

// The reciprocal the conversions scale by for a power of two 2^-k: 2^k x
// (1 - 2^-18) exactly (the refined estimate of the data's platform).
float kwVertexReciprocal(int k);

#define KW_FIELDS_kwVertexConversion(F) F(_expose, kwBoolMetaField)

// Carries the element converters as the 102 named meta functions of its
// meta object ("unpack_FLOAT1" ... "pack_HALF4").
class kwVertexConversion : public Core::kwObject {
  KW_CLASS(kwVertexConversion, Core::kwObject, KW_FIELDS_kwVertexConversion)
  kwVertexConversion() = default;
  bool _expose = false;  // not read by the engine
};

// Attaches the converters to kwVertexConversion's meta object (its
// registration runs it).
void kwAttachVertexConverters(Core::kwMetaObject* meta);

}  // namespace Gfx
