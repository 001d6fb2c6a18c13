// The element converters of every vertex type, the half-float tables and
// the type table built from the enumeration's names.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/fields/value_kinds.h"
#include "gfx/device/vertex_format.h"
#include "gfx/device/vertex_types.h"

namespace Gfx {

using Math::kwVec4f;

namespace {

// ---- Conversions to integers (round or truncate first, then saturate) ----

float rounded(float f) { return f + (f < 0.0f ? -0.5f : 0.5f); }

// Toward zero into a signed 32-bit integer; saturates, NaN gives 0.
int32_t toInt(float f) {
  // Only NaN compares unequal to itself. It must be caught here because NaN fails both range tests
  // below, and casting it to an integer is undefined.
  if (!(f == f)) return 0;
  // The bound is 2^31, which a float holds exactly, while INT32_MAX has no float of its own. The
  // largest float below it is 2147483520, so whatever passes this test fits the cast.
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}
// Toward zero into an unsigned 32-bit integer; negatives and NaN give 0.
uint32_t toUint(float f) {
  // Written as a negated comparison so that NaN, which fails every comparison, leaves here
  // together with zero and the negatives.
  if (!(f > 0.0f)) return 0;
  if (f >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(f);
}
// The low bits of an integer as an unsigned word.
uint32_t bitsOf(int32_t i) { return static_cast<uint32_t>(i); }

// A signed byte field: the sign bit on top, the integer's low bits below.
uint32_t signField(int32_t i, int bits) {
  // In range this equals two's complement: -127 in 8 bits has low bits 0x01, and with the sign bit
  // gives 0x81. Out of range the sign survives and only the magnitude bits wrap: 200 becomes 72,
  // where a plain mask to 8 bits would read back as -56.
  const uint32_t low = bitsOf(i) & ((1u << (bits - 1)) - 1u);
  return (i < 0 ? 1u << (bits - 1) : 0u) | low;
}
// A two's-complement field of `bits` bits as an integer.
int32_t fromField(uint32_t word, int shift, int bits) {
  // Flipping the sign bit and then subtracting its weight extends the sign without a branch. For
  // 10 bits, 0x3FF ^ 0x200 = 511, and 511 - 512 = -1; 0x001 gives 513 - 512 = 1. The field must be
  // narrower than 32 bits for the shifts to be defined.
  const uint32_t field = (word >> shift) & ((1u << bits) - 1u);
  const uint32_t sign = 1u << (bits - 1);
  return static_cast<int32_t>(field ^ sign) - static_cast<int32_t>(sign);
}

// ---- Loads and stores (the bytes may be unaligned) ----

template <class T>
T load(const void* p, int i = 0) {
  // The index i counts elements of T, not bytes. Copying through a local also keeps clear of the
  // aliasing rules, and the value is taken in the machine's own byte order.
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + i * sizeof(T), sizeof(T));
  return v;
}
template <class T>
void store(void* p, T v, int i = 0) {
  std::memcpy(static_cast<uint8_t*>(p) + i * sizeof(T), &v, sizeof(T));
}

// An index other than 0, 1 or 2 yields w, so loops over lanes must stay within 0 to 3.
float laneOf(const kwVec4f& v, int i) {
  switch (i) {
    case 0: return v.x;
    case 1: return v.y;
    case 2: return v.z;
    default: return v.w;
  }
}
// Writes the four lanes with one 16-byte store: the conversion loop reads
// the value back as one vector, and a load that spans several smaller
// stores would wait for them to retire.
using Lanes = float __attribute__((vector_size(16)));
// Copies 16 bytes over v, which relies on kwVec4f holding x, y, z, w as four adjacent floats from
// its start.
void setLanes(kwVec4f& v, float x, float y, float z, float w) {
  const Lanes lanes = {x, y, z, w};
  std::memcpy(&v, &lanes, sizeof lanes);
}
// Lanes the type does not store: 0 for y and z, 1 for w.
void fromLanes(kwVec4f& v, const float* lanes, int n) {
  // The callers fill only the first n entries of their array, so the tests on n also keep
  // uninitialised entries from being read. Two stored lanes (a, b) come out as (a, b, 0, 1).
  setLanes(v, lanes[0], n > 1 ? lanes[1] : 0.0f, n > 2 ? lanes[2] : 0.0f, n > 3 ? lanes[3] : 1.0f);
}

// ---- Types of n components of one kind ----

template <int N>
void unpackFloat(kwVec4f& v, const void* s) {
  float lanes[4];
  for (int i = 0; i < N; ++i) lanes[i] = load<float>(s, i);
  fromLanes(v, lanes, N);
}
// Lanes past N are dropped, and exactly N * 4 bytes are written, so whatever follows the element
// in an interleaved vertex stays untouched.
template <int N>
void packFloat(const kwVec4f& v, void* d) {
  // The first N lanes (x, y, z, w lie side by side).
  std::memcpy(d, &v, N * sizeof(float));
}

// Signed and unsigned 32-bit integers, plain or normalised (scale).
template <int N, class T>
void unpackInt32(kwVec4f& v, const void* s, float scale) {
  // The conversion to float comes first and keeps 24 significant bits, so 16777217 unpacks as
  // 16777216. The scales in use are 1 or a power of two and add no further rounding in the
  // normalised case.
  float lanes[4];
  for (int i = 0; i < N; ++i) lanes[i] = static_cast<float>(load<T>(s, i)) * scale;
  fromLanes(v, lanes, N);
}
template <int N, class T>
void packInt32(const kwVec4f& v, void* d, float scale) {
  for (int i = 0; i < N; ++i) {
    // Saturation matters for the normalised types: 1.0 * 2^31 is one past INT32_MAX and is stored
    // as INT32_MAX, while -1.0 lands exactly on INT32_MIN. In the unsigned case 1.0 * 2^32 becomes
    // UINT32_MAX and negatives become 0.
    const float r = rounded(laneOf(v, i) * scale);
    if constexpr (std::is_signed_v<T>) store<int32_t>(d, toInt(r), i);
    else store<uint32_t>(d, toUint(r), i);
  }
}

// 16-bit integers: unpack divides (1 for plain), pack rounds and keeps the
// low 16 bits.
template <int N, class T>
void unpack16(kwVec4f& v, const void* s, float divisor) {
  // T decides how the 16 bits are read, and the quotient is not clamped: with divisor 32767, a
  // stored -32768 comes out slightly below -1.
  float lanes[4];
  for (int i = 0; i < N; ++i) lanes[i] = static_cast<float>(load<T>(s, i)) / divisor;
  fromLanes(v, lanes, N);
}
template <int N>
void pack16(const kwVec4f& v, void* d, float scale) {
  // One packer serves signed and unsigned types because the low 16 bits are the same for both: -1
  // gives 0xFFFF. toInt saturates at 32 bits only, so a lane outside the 16-bit range wraps: 40000
  // is stored as 0x9C40, which a signed type reads back as -25536.
  for (int i = 0; i < N; ++i) store<uint16_t>(d, static_cast<uint16_t>(bitsOf(toInt(rounded(laneOf(v, i) * scale)))), i);
}

// Signed bytes: unpack divides, pack rounds or truncates and stores the
// sign in bit 7 and the integer's low 7 bits below.
template <int N>
void unpackSigned8(kwVec4f& v, const void* s, float divisor) {
  float lanes[4];
  for (int i = 0; i < N; ++i) lanes[i] = static_cast<float>(load<int8_t>(s, i)) / divisor;
  fromLanes(v, lanes, N);
}
// kRound selects between nearest and toward zero: 1.6 is stored as 2 when it is set and as 1 when
// it is not. Each type below fixes its own choice, and changing it changes the stored bytes.
template <int N, bool kRound>
void packSigned8(const kwVec4f& v, void* d, float scale) {
  for (int i = 0; i < N; ++i) {
    const float f = laneOf(v, i) * scale;
    store<uint8_t>(d, static_cast<uint8_t>(signField(toInt(kRound ? rounded(f) : f), 8)), i);
  }
}

// Four bytes of a 32-bit word at the given bit positions of x, y, z, w.
struct ByteOrder {
  // Entry i is the bit position of lane i within the word, so the position in memory depends on
  // the machine's byte order. On a little-endian machine a shift of 0 is the first byte.
  int shift[4];
};
constexpr ByteOrder kXyzw{{0, 8, 16, 24}};
constexpr ByteOrder kWzyx{{24, 16, 8, 0}};
// Here x sits at bits 16 to 23, y at 8, z at 0 and w on top. With scale 255, the lanes (1, 0, 0,
// 1) pack to 0xFFFF0000.
constexpr ByteOrder kArgb{{16, 8, 0, 24}};

void unpackWord(kwVec4f& v, const void* s, const ByteOrder& o, float divisor) {
  const uint32_t w = load<uint32_t>(s);
  float lanes[4];
  for (int i = 0; i < 4; ++i) lanes[i] = static_cast<float>((w >> o.shift[i]) & 0xFFu) / divisor;
  fromLanes(v, lanes, 4);
}
// Rounded, each lane's whole integer ORed in at its position (no masking).
void packWordRounded(const kwVec4f& v, void* d, const ByteOrder& o, float scale) {
  uint32_t w = 0;
  // Each scaled lane has to lie within 0 to 255 to stay in its own byte. An integer of 256 in x
  // would set bit 8, which belongs to y in the x, y, z, w order.
  for (int i = 0; i < 4; ++i) w |= bitsOf(toInt(rounded(laneOf(v, i) * scale))) << o.shift[i];
  store<uint32_t>(d, w);
}
// Truncated to unsigned, each lane's low 8 bits at its position.
void packWordColor(const kwVec4f& v, void* d, const ByteOrder& o, float scale) {
  uint32_t w = 0;
  // Truncation makes this differ from packWordRounded: 0.5 * 255 = 127.5 gives 127 here and 128
  // there. The mask confines each lane to its byte, so 256 wraps to 0, and negatives are already 0
  // from toUint.
  for (int i = 0; i < 4; ++i) w |= (toUint(laneOf(v, i) * scale) & 0xFFu) << o.shift[i];
  store<uint32_t>(d, w);
}

// 16-bit colours: fields of (shift, bits) for x, y, z.
struct Fields3 {
  // Lane i occupies bits[i] bits starting at shift[i]. The two layouts below differ only in
  // whether x or z takes the lowest five bits.
  int shift[3];
  int bits[3];
};
constexpr Fields3 k5650{{0, 5, 11}, {5, 6, 5}};
constexpr Fields3 k5650Rgb{{11, 5, 0}, {5, 6, 5}};

// Dividing by the field's largest value maps a full field to exactly 1: a 5-bit 31 gives 31 / 31,
// a 6-bit 63 gives 63 / 63.
float fieldValue(uint32_t word, int shift, int bits) {
  const uint32_t max = (1u << bits) - 1u;
  return static_cast<float>((word >> shift) & max) / static_cast<float>(max);
}
// The mask comes before the shift, so an oversized or negative integer wraps inside its own field
// and cannot disturb its neighbours.
uint32_t fieldBits(int32_t i, int shift, int bits) { return (bitsOf(i) & ((1u << bits) - 1u)) << shift; }

void unpack565(kwVec4f& v, const void* s, const Fields3& f) {
  const uint32_t w = load<uint16_t>(s);
  setLanes(v, fieldValue(w, f.shift[0], f.bits[0]), fieldValue(w, f.shift[1], f.bits[1]),
              fieldValue(w, f.shift[2], f.bits[2]), 1.0f);
}
void pack565(const kwVec4f& v, void* d, const Fields3& f) {
  uint32_t w = 0;
  for (int i = 0; i < 3; ++i) {
    const float max = static_cast<float>((1u << f.bits[i]) - 1u);
    // Adding 0.5 before the truncation rounds lanes of 0 and above to nearest: 0.5 in a 5-bit
    // field gives 15.5 + 0.5 = 16. At 1.0 the sum is 31.5, which still truncates to 31. Lane w is
    // not stored, and unpack565 returns 1 for it.
    w |= fieldBits(toInt(laneOf(v, i) * max + 0.5f), f.shift[i], f.bits[i]);
  }
  store<uint16_t>(d, static_cast<uint16_t>(w));
}

// 10-bit decimals at three positions.
struct Shifts3 {
  // Three 10-bit fields take 30 bits. kDec leaves the top two bits of the word free and kDecOes
  // the bottom two; the packers write those as 0 and the unpackers ignore them.
  int shift[3];
};
constexpr Shifts3 kDec{{0, 10, 20}};
constexpr Shifts3 kDecOes{{22, 12, 2}};

void unpackUdec(kwVec4f& v, const void* s, const Shifts3& p) {
  const uint32_t w = load<uint32_t>(s);
  setLanes(v, static_cast<float>((w >> p.shift[0]) & 0x3FFu), static_cast<float>((w >> p.shift[1]) & 0x3FFu),
              static_cast<float>((w >> p.shift[2]) & 0x3FFu), 1.0f);
}
void packUdec(const kwVec4f& v, void* d, const Shifts3& p) {
  uint32_t w = 0;
  // These fields hold plain integers, not fractions of 1: 5.9 is stored as 5 and unpacks as 5.
  // Values from 1024 up wrap, so 1024 becomes 0.
  for (int i = 0; i < 3; ++i) w |= (toUint(laneOf(v, i)) & 0x3FFu) << p.shift[i];
  store<uint32_t>(d, w);
}
void unpackDec(kwVec4f& v, const void* s, const Shifts3& p) {
  const uint32_t w = load<uint32_t>(s);
  setLanes(v, static_cast<float>(fromField(w, p.shift[0], 10)) / 511.0f,
              static_cast<float>(fromField(w, p.shift[1], 10)) / 511.0f,
              static_cast<float>(fromField(w, p.shift[2], 10)) / 511.0f, 1.0f);
}
void packDec(const kwVec4f& v, void* d, const Shifts3& p) {
  uint32_t w = 0;
  // Truncates toward zero, so 0.5 * 511 = 255.5 gives 255. For -1 the integer is -511, the field
  // becomes 0x201, and fromField turns it back: 0x201 ^ 0x200 = 1, and 1 - 512 = -511.
  for (int i = 0; i < 3; ++i) w |= signField(toInt(laneOf(v, i) * 511.0f), 10) << p.shift[i];
  store<uint32_t>(d, w);
}

// ---- Half floats ----

// The pack tables over the float's top nine bits (sign and exponent).
struct HalfTables {
  // Indexed by the float's bits shifted right by 23: entries 0 to 255 are the positive exponents,
  // 256 to 511 the same ones with the sign set. The half is the base plus the 23-bit mantissa
  // shifted right by the entry's amount.
  uint16_t base[512];
  uint8_t shift[512];
};

constexpr HalfTables makeHalfTables() {
  HalfTables t{};
  for (int i = 0; i < 256; ++i) {
    const int e = i - 127;
    uint16_t base = 0;
    uint8_t shift = 24;
    // Below 2^-24, the smallest subnormal half, the result is a zero that keeps its sign. A shift
    // of 24 pushes out the whole 23-bit mantissa.
    if (e < -24) {
      base = 0x0000;
      shift = 24;
    } else if (e < -14) {
      // Subnormal halves have no implied leading one, so the base supplies that bit at its shifted
      // place. For 2^-15 (e = -15) the base is 0x0400 >> 1 = 0x0200 and the shift 14; 0x0200 is
      // 512 units of 2^-24, which is 2^-15.
      base = static_cast<uint16_t>(0x0400 >> (-e - 14));
      shift = static_cast<uint8_t>(-e - 1);
    } else if (e <= 15) {
      // The exponent is re-biased from 127 to 15 and the top ten mantissa bits are kept. For 1.5,
      // e = 0 gives base 0x3C00, the mantissa 0x400000 >> 13 = 0x200 is added, and the half is
      // 0x3E00.
      base = static_cast<uint16_t>((e + 15) << 10);
      shift = 13;
    } else if (e < 128) {
      // From 65536 up the value is too large for a half and becomes infinity. The shift of 24
      // matters here too: any mantissa bit left in would turn the infinity into a NaN.
      base = 0x7C00;
      shift = 24;
    } else {
      // Exponent 255 is infinity or NaN. The shift of 13 keeps the upper mantissa bits, so the
      // usual quiet NaN 0x7FC00000 becomes 0x7E00 and infinity stays 0x7C00.
      base = 0x7C00;
      shift = 13;
    }
    t.base[i] = base;
    t.base[i | 0x100] = static_cast<uint16_t>(base | 0x8000);
    t.shift[i] = shift;
    t.shift[i | 0x100] = shift;
  }
  return t;
}
// Computed at compile time, so kwFloatToHalf also works when called from another file's static
// initialisers.
constexpr HalfTables kHalf = makeHalfTables();

template <int N>
void unpackHalf(kwVec4f& v, const void* s) {
  float lanes[4];
  for (int i = 0; i < N; ++i) lanes[i] = kwHalfToFloat(load<uint16_t>(s, i));
  fromLanes(v, lanes, N);
}
template <int N>
void packHalf(const kwVec4f& v, void* d) {
  for (int i = 0; i < N; ++i) store<uint16_t>(d, kwFloatToHalf(laneOf(v, i)), i);
}

}  // namespace

float kwHalfToFloat(uint16_t half) {
  // Moves the sign from bit 15 to bit 31.
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 0x1Fu;
  const uint32_t mantissa = half & 0x3FFu;
  uint32_t bits = 0;
  // Exponent 0 has no implied leading one, so shifting bits into place would give the wrong value.
  // Converting the mantissa as a number lets the float normalise itself.
  if (exponent == 0) {
    // Zero or subnormal: mantissa x 2^-24 is exact in a float.
    float f = static_cast<float>(mantissa) * (1.0f / 16777216.0f);
    std::memcpy(&bits, &f, 4);
    // The sign is added to the bits rather than by arithmetic on the value, so 0x8000 becomes
    // negative zero.
    bits |= sign;
  } else if (exponent == 31) {
    bits = sign | 0x7F800000u | (mantissa << 13);
  } else {
    // 112 is the difference of the two exponent biases, 127 - 15. For 0x3C00 the exponent 15
    // becomes 127, which is 1.0f.
    bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
  }
  float out;
  std::memcpy(&out, &bits, 4);
  return out;
}

uint16_t kwFloatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t e = bits >> 23;  // sign and exponent
  // The shift drops low mantissa bits without rounding, so results lean toward zero: 65535 becomes
  // 0x7BFF, which is 65504, and not infinity. For -2 the index is 0x180, whose base 0xC000 is
  // already the answer because the mantissa is 0.
  return static_cast<uint16_t>(kHalf.base[e] + ((bits & 0x007FFFFFu) >> kHalf.shift[e]));
}

// Gives 2^k * (1 - 2^-18), just under the power of two. The factor is exact in a float, and ldexp
// changes only the exponent, so within the normal range no rounding occurs; k = 0 gives about
// 0.999996.
float kwVertexReciprocal(int k) { return std::ldexp(1.0f - 1.0f / 262144.0f, k); }

// ---- The converters by type name ----

// Each converter is a plain function (its address is a meta function) that
// the runs of vertices below also take inline.
#define KW_CONVERTER [[gnu::always_inline]] inline

namespace Conversion {

// The generated names matter: the converted-types macro pastes them into the run table, and they
// are registered as strings that kwBuildVertexTypeTable looks up. Renaming one breaks that
// pairing.
#define KW_FLOAT_TYPE(N)                                                   \
  KW_CONVERTER void unpack_FLOAT##N(kwVec4f& v, const void* s) { unpackFloat<N>(v, s); } \
  KW_CONVERTER void pack_FLOAT##N(const kwVec4f& v, void* d) { packFloat<N>(v, d); }
KW_FLOAT_TYPE(1)
KW_FLOAT_TYPE(2)
KW_FLOAT_TYPE(3)
KW_FLOAT_TYPE(4)
#undef KW_FLOAT_TYPE

constexpr float k2ToMinus31 = 1.0f / 2147483648.0f;
constexpr float k2ToMinus32 = 1.0f / 4294967296.0f;
// The two scales must be reciprocals, since unpacking multiplies by one and packing by the other.
// Both are exact powers of two, or 1 for the plain types.
#define KW_INT32_TYPE(Name, N, T, unpackScale, packScale)                                           \
  KW_CONVERTER void unpack_##Name(kwVec4f& v, const void* s) { unpackInt32<N, T>(v, s, unpackScale); }          \
  KW_CONVERTER void pack_##Name(const kwVec4f& v, void* d) { packInt32<N, T>(v, d, packScale); }
KW_INT32_TYPE(INT1, 1, int32_t, 1.0f, 1.0f)
KW_INT32_TYPE(INT2, 2, int32_t, 1.0f, 1.0f)
KW_INT32_TYPE(INT4, 4, int32_t, 1.0f, 1.0f)
KW_INT32_TYPE(UINT1, 1, uint32_t, 1.0f, 1.0f)
KW_INT32_TYPE(UINT2, 2, uint32_t, 1.0f, 1.0f)
KW_INT32_TYPE(UINT4, 4, uint32_t, 1.0f, 1.0f)
KW_INT32_TYPE(INT1N, 1, int32_t, k2ToMinus31, 2147483648.0f)
KW_INT32_TYPE(INT2N, 2, int32_t, k2ToMinus31, 2147483648.0f)
KW_INT32_TYPE(INT4N, 4, int32_t, k2ToMinus31, 2147483648.0f)
KW_INT32_TYPE(UINT1N, 1, uint32_t, k2ToMinus32, 4294967296.0f)
KW_INT32_TYPE(UINT2N, 2, uint32_t, k2ToMinus32, 4294967296.0f)
KW_INT32_TYPE(UINT4N, 4, uint32_t, k2ToMinus32, 4294967296.0f)
#undef KW_INT32_TYPE

#define KW_INT16_TYPE(Name, N, T, scale)                                                     \
  KW_CONVERTER void unpack_##Name(kwVec4f& v, const void* s) { unpack16<N, T>(v, s, scale); }            \
  KW_CONVERTER void pack_##Name(const kwVec4f& v, void* d) { pack16<N>(v, d, scale); }
KW_INT16_TYPE(SHORT2, 2, int16_t, 1.0f)
KW_INT16_TYPE(SHORT3, 3, int16_t, 1.0f)
KW_INT16_TYPE(SHORT4, 4, int16_t, 1.0f)
KW_INT16_TYPE(USHORT2, 2, uint16_t, 1.0f)
KW_INT16_TYPE(USHORT3, 3, uint16_t, 1.0f)
KW_INT16_TYPE(USHORT4, 4, uint16_t, 1.0f)
KW_INT16_TYPE(SHORT2N, 2, int16_t, 32767.0f)
KW_INT16_TYPE(SHORT3N, 3, int16_t, 32767.0f)
KW_INT16_TYPE(SHORT4N, 4, int16_t, 32767.0f)
KW_INT16_TYPE(USHORT2N, 2, uint16_t, 65535.0f)
KW_INT16_TYPE(USHORT3N, 3, uint16_t, 65535.0f)
KW_INT16_TYPE(USHORT4N, 4, uint16_t, 65535.0f)
#undef KW_INT16_TYPE

KW_CONVERTER void unpack_BYTE3(kwVec4f& v, const void* s) { unpackSigned8<3>(v, s, 1.0f); }
// This is the one signed byte type whose packer rounds; BYTE4, BYTE3N and BYTE4N truncate toward
// zero.
KW_CONVERTER void pack_BYTE3(const kwVec4f& v, void* d) { packSigned8<3, true>(v, d, 1.0f); }
KW_CONVERTER void unpack_BYTE4(kwVec4f& v, const void* s) { unpackSigned8<4>(v, s, 1.0f); }
KW_CONVERTER void pack_BYTE4(const kwVec4f& v, void* d) { packSigned8<4, false>(v, d, 1.0f); }
KW_CONVERTER void unpack_BYTE3N(kwVec4f& v, const void* s) { unpackSigned8<3>(v, s, 127.0f); }
KW_CONVERTER void pack_BYTE3N(const kwVec4f& v, void* d) { packSigned8<3, false>(v, d, 127.0f); }
KW_CONVERTER void unpack_BYTE4N(kwVec4f& v, const void* s) { unpackSigned8<4>(v, s, 127.0f); }
KW_CONVERTER void pack_BYTE4N(const kwVec4f& v, void* d) { packSigned8<4, false>(v, d, 127.0f); }

KW_CONVERTER void unpack_UBYTE4(kwVec4f& v, const void* s) { unpackWord(v, s, kXyzw, 1.0f); }
KW_CONVERTER void pack_UBYTE4(const kwVec4f& v, void* d) { packWordRounded(v, d, kXyzw, 1.0f); }
KW_CONVERTER void unpack_UBYTE4_ENDIAN(kwVec4f& v, const void* s) { unpackWord(v, s, kWzyx, 1.0f); }
KW_CONVERTER void pack_UBYTE4_ENDIAN(const kwVec4f& v, void* d) { packWordRounded(v, d, kWzyx, 1.0f); }
KW_CONVERTER void unpack_UBYTE4N(kwVec4f& v, const void* s) { unpackWord(v, s, kXyzw, 255.0f); }
KW_CONVERTER void pack_UBYTE4N(const kwVec4f& v, void* d) { packWordRounded(v, d, kXyzw, 255.0f); }

// Stores quarters in unsigned bytes, giving a range of 0 to 63.75 in steps of 0.25.
KW_CONVERTER void unpack_UBYTE4_X4(kwVec4f& v, const void* s) {
  setLanes(v, load<uint8_t>(s, 0) * 0.25f, load<uint8_t>(s, 1) * 0.25f, load<uint8_t>(s, 2) * 0.25f,
              load<uint8_t>(s, 3) * 0.25f);
}
KW_CONVERTER void pack_UBYTE4_X4(const kwVec4f& v, void* d) {
  // Truncates to the quarter toward zero: 10.3 * 4 = 41.2 is stored as 41 and unpacks as 10.25.
  // Only the low 8 bits are kept, so 64 becomes 256 and is stored as 0.
  for (int i = 0; i < 4; ++i) store<uint8_t>(d, static_cast<uint8_t>(bitsOf(toInt(laneOf(v, i) * 4.0f))), i);
}

KW_CONVERTER void unpack_UBYTE4_COLOR(kwVec4f& v, const void* s) { unpackWord(v, s, kXyzw, 1.0f); }
// The colour types unpack exactly like their plain counterparts; only the packing differs,
// truncating and masking where the plain ones round.
KW_CONVERTER void pack_UBYTE4_COLOR(const kwVec4f& v, void* d) { packWordColor(v, d, kXyzw, 1.0f); }
KW_CONVERTER void unpack_UBYTE4N_COLOR(kwVec4f& v, const void* s) { unpackWord(v, s, kXyzw, 255.0f); }
KW_CONVERTER void pack_UBYTE4N_COLOR(const kwVec4f& v, void* d) { packWordColor(v, d, kXyzw, 255.0f); }
KW_CONVERTER void unpack_UBYTE4N_COLOR_ARGB(kwVec4f& v, const void* s) { unpackWord(v, s, kArgb, 255.0f); }
KW_CONVERTER void pack_UBYTE4N_COLOR_ARGB(const kwVec4f& v, void* d) { packWordColor(v, d, kArgb, 255.0f); }
KW_CONVERTER void unpack_UBYTE4N_COLOR_RGBA(kwVec4f& v, const void* s) { unpackWord(v, s, kWzyx, 255.0f); }
KW_CONVERTER void pack_UBYTE4N_COLOR_RGBA(const kwVec4f& v, void* d) { packWordColor(v, d, kWzyx, 255.0f); }

KW_CONVERTER void unpack_UBYTE2N_COLOR_5650(kwVec4f& v, const void* s) { unpack565(v, s, k5650); }
KW_CONVERTER void pack_UBYTE2N_COLOR_5650(const kwVec4f& v, void* d) { pack565(v, d, k5650); }
KW_CONVERTER void unpack_UBYTE2N_COLOR_5650_RGB(kwVec4f& v, const void* s) { unpack565(v, s, k5650Rgb); }
KW_CONVERTER void pack_UBYTE2N_COLOR_5650_RGB(const kwVec4f& v, void* d) { pack565(v, d, k5650Rgb); }

KW_CONVERTER void unpack_UBYTE2N_COLOR_5551(kwVec4f& v, const void* s) {
  const uint32_t w = load<uint16_t>(s);
  // Bit 15 alone carries w, so it unpacks to 0 or 1 with nothing in between.
  setLanes(v, fieldValue(w, 0, 5), fieldValue(w, 5, 5), fieldValue(w, 10, 5), (w & 0x8000u) != 0 ? 1.0f : 0.0f);
}
KW_CONVERTER void pack_UBYTE2N_COLOR_5551(const kwVec4f& v, void* d) {
  // Unlike pack565, no 0.5 is added: 0.5 * 31 = 15.5 is stored as 15 here and as 16 there.
  uint32_t w = fieldBits(toInt(v.x * 31.0f), 0, 5) | fieldBits(toInt(v.y * 31.0f), 5, 5) |
               fieldBits(toInt(v.z * 31.0f), 10, 5);
  // w is thresholded at one half; NaN fails the comparison and leaves the bit clear.
  if (v.w >= 0.5f) w |= 0x8000u;
  store<uint16_t>(d, static_cast<uint16_t>(w));
}
KW_CONVERTER void unpack_UBYTE2N_COLOR_4444(kwVec4f& v, const void* s) {
  const uint32_t w = load<uint16_t>(s);
  setLanes(v, fieldValue(w, 0, 4), fieldValue(w, 4, 4), fieldValue(w, 8, 4), fieldValue(w, 12, 4));
}
KW_CONVERTER void pack_UBYTE2N_COLOR_4444(const kwVec4f& v, void* d) {
  uint32_t w = 0;
  // Lane i takes the four bits from 4 * i, x lowest, and is truncated: 0.5 * 15 = 7.5 gives 7.
  for (int i = 0; i < 4; ++i) w |= fieldBits(toInt(laneOf(v, i) * 15.0f), 4 * i, 4);
  store<uint16_t>(d, static_cast<uint16_t>(w));
}

KW_CONVERTER void unpack_UDEC3(kwVec4f& v, const void* s) { unpackUdec(v, s, kDec); }
KW_CONVERTER void pack_UDEC3(const kwVec4f& v, void* d) { packUdec(v, d, kDec); }
KW_CONVERTER void unpack_UDEC3_OES(kwVec4f& v, const void* s) { unpackUdec(v, s, kDecOes); }
KW_CONVERTER void pack_UDEC3_OES(const kwVec4f& v, void* d) { packUdec(v, d, kDecOes); }
KW_CONVERTER void unpack_DEC3N(kwVec4f& v, const void* s) { unpackDec(v, s, kDec); }
KW_CONVERTER void pack_DEC3N(const kwVec4f& v, void* d) { packDec(v, d, kDec); }
KW_CONVERTER void unpack_DEC3N_OES(kwVec4f& v, const void* s) { unpackDec(v, s, kDecOes); }
KW_CONVERTER void pack_DEC3N_OES(const kwVec4f& v, void* d) { packDec(v, d, kDecOes); }

KW_CONVERTER void unpack_DEC3N_S11_11_10(kwVec4f& v, const void* s) {
  const uint32_t w = load<uint32_t>(s);
  // The x and y fields are 11 bits wide and divide by 1023, the z field is 10 bits wide and
  // divides by 511: in each case the largest positive value of the field.
  setLanes(v, static_cast<float>(fromField(w, 0, 11)) / 1023.0f, static_cast<float>(fromField(w, 11, 11)) / 1023.0f,
              static_cast<float>(fromField(w, 22, 10)) / 511.0f, 1.0f);
}
KW_CONVERTER void pack_DEC3N_S11_11_10(const kwVec4f& v, void* d) {
  // Uses fieldBits, not signField as packDec does. In range both give two's complement: -1 in x is
  // -1023, stored as 0x401. Out of range the sign bit wraps along with the rest instead of being
  // kept.
  const uint32_t w = fieldBits(toInt(v.x * 1023.0f), 0, 11) | fieldBits(toInt(v.y * 1023.0f), 11, 11) |
                     fieldBits(toInt(v.z * 511.0f), 22, 10);
  store<uint32_t>(d, w);
}

KW_CONVERTER void unpack_HALF2(kwVec4f& v, const void* s) { unpackHalf<2>(v, s); }
KW_CONVERTER void pack_HALF2(const kwVec4f& v, void* d) { packHalf<2>(v, d); }
KW_CONVERTER void unpack_HALF4(kwVec4f& v, const void* s) { unpackHalf<4>(v, s); }
KW_CONVERTER void pack_HALF4(const kwVec4f& v, void* d) { packHalf<4>(v, d); }

}  // namespace Conversion

// ---- Runs of vertices ----

namespace {

template <kwVertexUnpackFunction Unpack, bool kUnit>
void unpackRun(kwVec4f* out, const uint8_t* in, size_t stride, size_t count, const float* scale, const float* bias) {
  // Held in locals: the output cannot overwrite them.
  const float s0 = scale[0], s1 = scale[1], s2 = scale[2], s3 = scale[3];
  // Scale and bias are read before the loop in both variants, so both pointers need four readable
  // floats even when kUnit ignores the scale or count is 0.
  const float b0 = bias[0], b1 = bias[1], b2 = bias[2], b3 = bias[3];
  for (size_t i = 0; i < count; ++i, in += stride) {
    kwVec4f v;
    Unpack(v, in);
    if constexpr (kUnit) {
      out[i] = kwVec4f(v.x + b0, v.y + b1, v.z + b2, v.w + b3);
    } else {
      // Applies to lanes the type does not store as well: a FLOAT2 element has z = 0 and w = 1, so
      // it yields z = b2 and w = s3 + b3.
      out[i] = kwVec4f(v.x * s0 + b0, v.y * s1 + b1, v.z * s2 + b2, v.w * s3 + b3);
    }
  }
}
// The converters that divide four bytes in x, y, z, w order (0: others).
template <kwVertexUnpackFunction Unpack>
struct ByteLanes {
  // Zero serves as the marker because it can never be a real divisor. unpackToFloatsRun tests it
  // at compile time, and types without a specialisation take the general loop.
  static constexpr float divisor = 0.0f;
};
template <>
struct ByteLanes<&Conversion::unpack_UBYTE4N> {
  static constexpr float divisor = 255.0f;
};
template <>
struct ByteLanes<&Conversion::unpack_UBYTE4N_COLOR> {
  static constexpr float divisor = 255.0f;
};
template <>
struct ByteLanes<&Conversion::unpack_UBYTE4_COLOR> {
  static constexpr float divisor = 1.0f;
};

// Four bytes in x, y, z, w order over a divisor into floats, a vertex per
// step in vector lanes: the same divisions, products and sums, lane by
// lane, as the element's converter and the general run below.
//
// The four bytes are one 32-bit load, widened to 32-bit lanes by two
// unpacks with zero (SSE2, always there on x86-64), where building the
// vector lane by lane takes four byte loads and three shuffles.
using Words = int32_t __attribute__((vector_size(16)));
inline Words widenBytes(const uint8_t* in) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Interleaving with zero bytes makes 16-bit lanes, and interleaving those with zero words makes
  // 32-bit lanes. The bytes 1, 2, 3, 4 end as the integers 1, 2, 3, 4, unsigned because the upper
  // bits are filled with zeros.
  const __m128i word = _mm_cvtsi32_si128(load<int32_t>(in));
  return reinterpret_cast<Words>(_mm_unpacklo_epi16(_mm_unpacklo_epi8(word, zero), zero));
#else
  return Words{in[0], in[1], in[2], in[3]};
#endif
}

template <int N, bool kUnit>
void bytesToFloatsRun(uint8_t* out, size_t outStride, const uint8_t* in, size_t inStride, size_t count,
                      const float* scale, const float* bias, float divisor) {
  const Lanes s = {scale[0], scale[1], scale[2], scale[3]};
  const Lanes b = {bias[0], bias[1], bias[2], bias[3]};
  const Lanes d = {divisor, divisor, divisor, divisor};
  // Two vertices a step: in a step this short the loop's own counting and
  // pointer updates are a good part of the work.
#pragma GCC unroll 2
  for (size_t i = 0; i < count; ++i, in += inStride, out += outStride) {
    // Divides rather than multiplying by 1 / divisor, since 1 / 255 is not exact in a float and
    // the results could then differ in the last bit from unpackWord.
    Lanes v = __builtin_convertvector(widenBytes(in), Lanes) / d;
    if constexpr (kUnit) {
      v = v + b;
    } else {
      v = v * s + b;
    }
    // Only the first N lanes are written, so data beside them in an interleaved output is
    // preserved. The copy also allows an unaligned output pointer.
    std::memcpy(out, &v, N * sizeof(float));
  }
}

template <kwVertexUnpackFunction Unpack, int N, bool kUnit>
void unpackToFloatsRun(uint8_t* out, size_t outStride, const uint8_t* in, size_t inStride, size_t count,
                       const float* scale, const float* bias) {
  // Chosen per converter at compile time. For the byte types listed above the general loop below
  // is never reached.
  if constexpr (ByteLanes<Unpack>::divisor != 0.0f) {
    bytesToFloatsRun<N, kUnit>(out, outStride, in, inStride, count, scale, bias, ByteLanes<Unpack>::divisor);
    return;
  }
  const float s0 = scale[0], s1 = scale[1], s2 = scale[2], s3 = scale[3];
  const float b0 = bias[0], b1 = bias[1], b2 = bias[2], b3 = bias[3];
  // Two vertices a step, as above.
#pragma GCC unroll 2
  for (size_t i = 0; i < count; ++i, in += inStride, out += outStride) {
    kwVec4f v;
    Unpack(v, in);
    float lanes[4];
    if constexpr (kUnit) {
      lanes[0] = v.x + b0, lanes[1] = v.y + b1, lanes[2] = v.z + b2, lanes[3] = v.w + b3;
    } else {
      lanes[0] = v.x * s0 + b0, lanes[1] = v.y * s1 + b1, lanes[2] = v.z * s2 + b2, lanes[3] = v.w * s3 + b3;
    }
    // As pack_FLOAT<N>, lane by lane: the stores go straight from registers.
    for (int k = 0; k < N; ++k) std::memcpy(out + k * sizeof(float), &lanes[k], sizeof(float));
  }
}

template <kwVertexPackFunction Pack>
void packRun(const kwVec4f* in, uint8_t* out, size_t stride, size_t count) {
  // The input is a dense array of vectors, while the output advances by stride bytes and may hold
  // other elements in between.
  for (size_t i = 0; i < count; ++i, out += stride) Pack(in[i], out);
}

struct RunTable {
  kwVertexRunFunctions entries[kwVertexTypeCount];
};

constexpr RunTable makeRunTable() {
  // Zero initialisation leaves null pointers in the slots of types without converters, which is
  // what kwGetVertexRunFunctions tests for.
  RunTable t{};
#define KW_RUN_ENTRY(T)                                                                           \
  t.entries[KW_VERTEX_TYPE_##T] = {                                                                 \
      &Conversion::unpack_##T,                                                                     \
      &Conversion::pack_##T,                                                                       \
      &unpackRun<&Conversion::unpack_##T, false>,                                                  \
      &unpackRun<&Conversion::unpack_##T, true>,                                                   \
      &packRun<&Conversion::pack_##T>,                                                             \
      {&unpackToFloatsRun<&Conversion::unpack_##T, 1, false>, &unpackToFloatsRun<&Conversion::unpack_##T, 2, false>, \
       &unpackToFloatsRun<&Conversion::unpack_##T, 3, false>, &unpackToFloatsRun<&Conversion::unpack_##T, 4, false>}, \
      {&unpackToFloatsRun<&Conversion::unpack_##T, 1, true>, &unpackToFloatsRun<&Conversion::unpack_##T, 2, true>,   \
       &unpackToFloatsRun<&Conversion::unpack_##T, 3, true>, &unpackToFloatsRun<&Conversion::unpack_##T, 4, true>}};
  // Expands one entry per converted type. Slots are chosen by enumeration value, so the order of
  // the list does not matter here. In the two arrays of float runs, index k writes k + 1 floats.
  KW_VERTEX_CONVERTED_TYPES(KW_RUN_ENTRY)
#undef KW_RUN_ENTRY
  return t;
}
constexpr RunTable kRuns = makeRunTable();

}  // namespace

const kwVertexRunFunctions* kwGetVertexRunFunctions(int type) {
  // The range is tested before the table is indexed. Callers must expect null for a type without
  // converters; a non-null result points into a constant table and stays valid for the whole run
  // of the program.
  if (type < 0 || type >= kwVertexTypeCount || kRuns.entries[type].unpack == nullptr) return nullptr;
  return &kRuns.entries[type];
}

// ---- The meta functions ----

void kwAttachVertexConverters(Core::kwMetaObject* meta) {
  // The presence of the first converter's name marks the set as already attached, so a repeated
  // call adds nothing.
  if (meta == nullptr || meta->getMetaFunction("unpack_FLOAT1") != nullptr) return;
#define KW_UNPACK_NAME(T) "unpack_" #T,
#define KW_PACK_NAME(T) "pack_" #T,
  // Names and records are parallel arrays, all unpackers first and then all packers, built from
  // the same list. Changing the order of one without the other would bind names to the wrong
  // functions. The names end with a null pointer.
  static const char* const names[] = {KW_VERTEX_CONVERTED_TYPES(KW_UNPACK_NAME) KW_VERTEX_CONVERTED_TYPES(KW_PACK_NAME)
                                          nullptr};
#undef KW_UNPACK_NAME
#undef KW_PACK_NAME
#define KW_UNPACK_RECORD(T) {reinterpret_cast<uintptr_t>(&Conversion::unpack_##T), 0, 0, 0},
#define KW_PACK_RECORD(T) {reinterpret_cast<uintptr_t>(&Conversion::pack_##T), 0, 0, 0},
  // The function address goes in the first word of each record; findMetaFunction reads it back
  // from words[0].
  static const uintptr_t records[][4] = {KW_VERTEX_CONVERTED_TYPES(KW_UNPACK_RECORD)
                                             KW_VERTEX_CONVERTED_TYPES(KW_PACK_RECORD)};
#undef KW_UNPACK_RECORD
#undef KW_PACK_RECORD
  // Adding or removing a converted type changes this count, so the number has to be updated along
  // with the list.
  static_assert(sizeof(records) / sizeof(records[0]) == 102, "51 types, two converters each");
  meta->addMetaFunctions(records, names);
}


// ---- The type table ----

namespace {

kwVertexTypeInfo sTypes[kwVertexTypeCount];
bool sTypesBuilt = false;
const kwVertexTypeInfo kNoType{};

// A meta function by name on the meta object or its parents.
uintptr_t findMetaFunction(const Core::kwMetaObject* meta, const char* name) {
  // Starts at the given object and moves up, so a function found on a child takes precedence over
  // one of the same name on a parent.
  for (; meta != nullptr; meta = meta->getParent()) {
    if (Core::kwMetaFunction* f = meta->getMetaFunction(name)) return f->_functionPointer.words[0];
  }
  return 0;
}

struct Component {
  const char* name;
  uint8_t size;
  bool isSigned;
};
// No name here is the start of another, so the first prefix match is the only one and the order is
// free. UINT does not match INT because the comparison begins at the first letter.
constexpr Component kComponents[] = {{"INT", 4, true},  {"UINT", 4, false},  {"BYTE", 1, true},  {"UBYTE", 1, false},
                                     {"SHORT", 2, true}, {"USHORT", 2, false}, {"HALF", 2, true}, {"FLOAT", 4, true},
                                     {"DEC", 4, true},   {"UDEC", 4, false}};

}  // namespace

void kwBuildVertexTypeTable() {
  if (sTypesBuilt) return;
  Core::kwMetaObject* conversion = kwVertexConversion::getClassMetaSafe();
  // Returns without setting sTypesBuilt, so a later call tries again once the meta object is
  // available.
  if (conversion == nullptr) return;
#define KW_TYPE_ENTRY(name, value) {#name, value},
  struct Entry {
    const char* name;
    int value;
  };
  static const Entry entries[] = {KW_ENUM_KW_VERTEX_TYPE(KW_TYPE_ENTRY)};
#undef KW_TYPE_ENTRY
  // Must equal the length of the common prefix; the parsing below starts right after it, so
  // KW_VERTEX_TYPE_SHORT2N is read as SHORT2N.
  constexpr size_t kPrefix = 15;  // "KW_VERTEX_TYPE_"
  for (const Entry& e : entries) {
    // Skipped entries leave their table slot in its default state.
    if (e.value > 53 || e.value == KW_VERTEX_TYPE_UNDEFINED_0 || e.value == KW_VERTEX_TYPE_UNDEFINED_1 ||
        e.value == KW_VERTEX_TYPE_UNUSED) {
      continue;
    }
    const char* type = e.name + kPrefix;
    const Component* component = nullptr;
    size_t length = 0;
    for (const Component& c : kComponents) {
      // Kept outside the loop because the matched length is needed afterwards to find the digit
      // that follows the component name.
      length = std::strlen(c.name);
      if (std::strncmp(type, c.name, length) == 0) {
        component = &c;
        break;
      }
    }
    // A known component must be followed by a digit, the number of components. The null test comes
    // first, since length means nothing without a match.
    if (component == nullptr || type[length] < '0' || type[length] > '9') continue;
    const int digits = type[length] - '0';
    const char* after = type + length + 1;
    const bool normalized = after[0] == 'N';
    // Skips one character after the digit, so UBYTE4N_COLOR matches while UBYTE4_COLOR does not
    // and keeps four components of one byte. The test for the terminator stops the comparison from
    // starting beyond the end of the string.
    const bool colour = after[0] != '\0' && std::strncmp(after + 1, "_COLO", 5) == 0;
    kwVertexTypeInfo info;
    info._normalized = normalized;
    if (colour) {
      info._signed = false;
      info._componentCount = 1;
      // A colour counts as a single component holding all its bytes: UBYTE4N_COLOR has size 4 * 1
      // = 4, and UBYTE2N_COLOR_5650 has 2 * 1 = 2.
      info._componentSize = static_cast<uint8_t>(digits * component->size);
    } else {
      info._signed = component->isSigned;
      info._componentCount = static_cast<uint8_t>(digits);
      info._componentSize = component->size;
    }
    // The digit in these names counts fields inside one 32-bit word. Without this override DEC3N
    // would come out as three components of 4 bytes, 12 bytes in all.
    if (std::strcmp(component->name, "DEC") == 0 || std::strcmp(component->name, "UDEC") == 0) {
      info._componentCount = 1;
      info._componentSize = 4;
    }
    char name[64];
    std::snprintf(name, sizeof name, "pack_%s", type);
    // The lookup uses the full type suffix, so DEC3N_OES finds pack_DEC3N_OES. A name with no
    // registered function gives 0 and so a null pointer.
    info._pack = reinterpret_cast<kwVertexPackFunction>(findMetaFunction(conversion, name));
    std::snprintf(name, sizeof name, "unpack_%s", type);
    info._unpack = reinterpret_cast<kwVertexUnpackFunction>(findMetaFunction(conversion, name));
    sTypes[e.value] = info;
  }
  // Set only after the loop has filled the table, so a completed build is not repeated.
  sTypesBuilt = true;
}

const kwVertexTypeInfo& kwGetVertexTypeInfo(int type) {
  // The returned meta object is not used. Until the table has been built, lookups within range
  // return default entries.
  if (!sTypesBuilt) kwVertexFormat::getClassMetaSafe();
  if (type < 0 || type >= kwVertexTypeCount) return kNoType;
  return sTypes[type];
}

// Depends on skipped and out-of-range types having a component count of 0, which the table build
// never stores for a type whose name gives a nonzero digit.
bool kwIsVertexTypeValid(int type) { return kwGetVertexTypeInfo(type)._componentCount != 0; }
unsigned kwGetVertexComponentCount(int type) { return kwGetVertexTypeInfo(type)._componentCount; }
unsigned kwGetVertexComponentSize(int type) { return kwGetVertexTypeInfo(type)._componentSize; }
unsigned kwGetVertexTypeSize(int type) { return kwGetVertexTypeInfo(type).elementSize(); }
bool kwIsVertexTypeSigned(int type) { return kwGetVertexTypeInfo(type)._signed; }
bool kwIsVertexTypeNormalized(int type) { return kwGetVertexTypeInfo(type)._normalized; }
kwVertexPackFunction kwGetVertexPackFunction(int type) { return kwGetVertexTypeInfo(type)._pack; }
kwVertexUnpackFunction kwGetVertexUnpackFunction(int type) { return kwGetVertexTypeInfo(type)._unpack; }

}  // namespace Gfx
