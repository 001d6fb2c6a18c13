#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// Pixel layouts described at compile time, and the conversion of one pixel
// between two of them.
//
// A layout has five channel slots, listed from the least significant bit of
// the pixel value upwards; channel i starts at the sum of the bit counts
// before it. The pixel value is the little-endian unsigned integer of the
// pixel's size (1, 2, 3 or 4 bytes; three bytes are read byte 0 lowest).
// Tags: R, G, B, A (alpha), X (bits that carry nothing) and L (luminance,
// which feeds all three colours of a layout without L).
//
// The channel rule (one rule for every pair of channel widths): a channel
// of the same tag and width is copied; of another width b_s -> b_d it is
// trunc((v x m_d) / m_s + 0.5) in single precision (m = 2^b - 1, the
// product first, then the division, the addition, the truncation), which
// for the widths that occur is the nearest integer to v x m_d / m_s; a tag
// the source lacks gives 0 for X and all bits set otherwise. X never feeds
// alpha and alpha never feeds X.
//
// The converters rescale with the integer form of the rule,
// (2 v m_d + m_s) / (2 m_s), on constant widths, which the compiler turns
// into multiplications and shifts over whole vectors of pixels; every
// width pair a converter instantiates is checked at compile time to give
// the single-precision result for every source value.

namespace Gfx::ImageTraits {

struct R {};
struct G {};
struct B {};
struct A {};
struct X {};
struct L {};

template <class Tag, int Bits, class Same>
struct kwChannelTraits {
  static_assert(std::is_same_v<Tag, Same>, "a channel names its tag twice");
  using tag = Tag;
  static constexpr int bits = Bits;
};

// Placeholders of empty trailing slots, named after the slot they fill.
struct NilTraits {
  using tag = void;
  static constexpr int bits = 0;
};
struct NilTraits1 : NilTraits {};
struct NilTraits2 : NilTraits {};
struct NilTraits3 : NilTraits {};
struct NilTraits4 : NilTraits {};

template <class C0, class C1 = NilTraits1, class C2 = NilTraits2, class C3 = NilTraits3, class C4 = NilTraits4>
struct kwPixelTraits {
  static constexpr int count = 5;
  static constexpr int bitsOf[5] = {C0::bits, C1::bits, C2::bits, C3::bits, C4::bits};
  static constexpr int shiftOf[5] = {0, C0::bits, C0::bits + C1::bits, C0::bits + C1::bits + C2::bits,
                                     C0::bits + C1::bits + C2::bits + C3::bits};
  static constexpr int bits = C0::bits + C1::bits + C2::bits + C3::bits + C4::bits;
  static constexpr int bytes = bits / 8;
  static_assert(bits % 8 == 0 && bits >= 8 && bits <= 32, "pixels of 1 to 4 whole bytes");
  using Storage = std::conditional_t<(bits <= 8), uint8_t, std::conditional_t<(bits <= 16), uint16_t, uint32_t>>;

  template <class Tag>
  static constexpr int slotOf() {
    if constexpr (std::is_same_v<typename C0::tag, Tag>) return 0;
    else if constexpr (std::is_same_v<typename C1::tag, Tag>) return 1;
    else if constexpr (std::is_same_v<typename C2::tag, Tag>) return 2;
    else if constexpr (std::is_same_v<typename C3::tag, Tag>) return 3;
    else if constexpr (std::is_same_v<typename C4::tag, Tag>) return 4;
    else return -1;
  }
  template <int I>
  using tagOf = std::conditional_t<
      I == 0, typename C0::tag,
      std::conditional_t<I == 1, typename C1::tag,
                         std::conditional_t<I == 2, typename C2::tag,
                                            std::conditional_t<I == 3, typename C3::tag, typename C4::tag>>>>;

  static uint32_t load(const uint8_t* p) {
    if constexpr (bytes == 3) {
      return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    } else {
      Storage v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
  static void store(uint8_t* p, uint32_t value) {
    if constexpr (bytes == 3) {
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value >> 16);
    } else {
      const Storage v = static_cast<Storage>(value);
      std::memcpy(p, &v, sizeof v);
    }
  }
};

// The channel rule for one value, in single precision as written.
constexpr uint32_t rescaleChannel(uint32_t value, int fromBits, int toBits) {
  const float ms = static_cast<float>((1u << fromBits) - 1u);
  const float md = static_cast<float>((1u << toBits) - 1u);
  const float product = static_cast<float>(value) * md;
  const float quotient = product / ms;
  return static_cast<uint32_t>(quotient + 0.5f);
}

// The integer form of the rule, for widths 1 to 8: (2 v m_d + m_s) /
// (2 m_s), written with the odd m_s as (v m_d + (m_s - 1) / 2) / m_s.
constexpr uint32_t rescaleNearest(uint32_t value, int fromBits, int toBits) {
  const uint32_t ms = (1u << fromBits) - 1u;
  const uint32_t md = (1u << toBits) - 1u;
  return (value * md + (ms >> 1)) / ms;
}

// True when the integer form gives the single-precision rule's result for
// every source value of the pair (evaluated at compile time, where the
// arithmetic is IEEE single precision rounded to nearest, as at run time).
constexpr bool rescaleFormsAgree(int fromBits, int toBits) {
  for (uint32_t v = 0; v < (1u << fromBits); ++v) {
    if (rescaleChannel(v, fromBits, toBits) != rescaleNearest(v, fromBits, toBits)) return false;
  }
  return true;
}

// One channel value from FromBits to ToBits.
template <int FromBits, int ToBits>
inline uint32_t rescale(uint32_t value) {
  static_assert(FromBits >= 1 && FromBits <= 8 && ToBits >= 1 && ToBits <= 8, "channels of 1 to 8 bits");
  static_assert(rescaleFormsAgree(FromBits, ToBits), "the integer form departs from the rule");
  return rescaleNearest(value, FromBits, ToBits);
}

// The layouts of the engine's converters.
using R8G8B8A8 = kwPixelTraits<kwChannelTraits<R, 8, R>, kwChannelTraits<G, 8, G>, kwChannelTraits<B, 8, B>,
                               kwChannelTraits<A, 8, A>, NilTraits4>;
using R8G8B8X8 = kwPixelTraits<kwChannelTraits<R, 8, R>, kwChannelTraits<G, 8, G>, kwChannelTraits<B, 8, B>,
                               kwChannelTraits<X, 8, X>, NilTraits4>;
using B8G8R8A8 = kwPixelTraits<kwChannelTraits<B, 8, B>, kwChannelTraits<G, 8, G>, kwChannelTraits<R, 8, R>,
                               kwChannelTraits<A, 8, A>, NilTraits4>;
using B8G8R8X8 = kwPixelTraits<kwChannelTraits<B, 8, B>, kwChannelTraits<G, 8, G>, kwChannelTraits<R, 8, R>,
                               kwChannelTraits<X, 8, X>, NilTraits4>;
using R8G8B8 = kwPixelTraits<kwChannelTraits<R, 8, R>, kwChannelTraits<G, 8, G>, kwChannelTraits<B, 8, B>, NilTraits3,
                             NilTraits4>;
using B8G8R8 = kwPixelTraits<kwChannelTraits<B, 8, B>, kwChannelTraits<G, 8, G>, kwChannelTraits<R, 8, R>, NilTraits3,
                             NilTraits4>;
using R8G8 = kwPixelTraits<kwChannelTraits<R, 8, R>, kwChannelTraits<G, 8, G>, NilTraits2, NilTraits3, NilTraits4>;
using R5G6B5 = kwPixelTraits<kwChannelTraits<R, 5, R>, kwChannelTraits<G, 6, G>, kwChannelTraits<B, 5, B>, NilTraits3,
                             NilTraits4>;
using B5G6R5 = kwPixelTraits<kwChannelTraits<B, 5, B>, kwChannelTraits<G, 6, G>, kwChannelTraits<R, 5, R>, NilTraits3,
                             NilTraits4>;
using R5G5B5A1 = kwPixelTraits<kwChannelTraits<R, 5, R>, kwChannelTraits<G, 5, G>, kwChannelTraits<B, 5, B>,
                               kwChannelTraits<A, 1, A>, NilTraits4>;
using B5G5R5A1 = kwPixelTraits<kwChannelTraits<B, 5, B>, kwChannelTraits<G, 5, G>, kwChannelTraits<R, 5, R>,
                               kwChannelTraits<A, 1, A>, NilTraits4>;
using A1B5G5R5 = kwPixelTraits<kwChannelTraits<A, 1, A>, kwChannelTraits<B, 5, B>, kwChannelTraits<G, 5, G>,
                               kwChannelTraits<R, 5, R>, NilTraits4>;
using R4G4B4A4 = kwPixelTraits<kwChannelTraits<R, 4, R>, kwChannelTraits<G, 4, G>, kwChannelTraits<B, 4, B>,
                               kwChannelTraits<A, 4, A>, NilTraits4>;
using B4G4R4A4 = kwPixelTraits<kwChannelTraits<B, 4, B>, kwChannelTraits<G, 4, G>, kwChannelTraits<R, 4, R>,
                               kwChannelTraits<A, 4, A>, NilTraits4>;
using A4B4G4R4 = kwPixelTraits<kwChannelTraits<A, 4, A>, kwChannelTraits<B, 4, B>, kwChannelTraits<G, 4, G>,
                               kwChannelTraits<R, 4, R>, NilTraits4>;
using R4G4B4A3X1 = kwPixelTraits<kwChannelTraits<R, 4, R>, kwChannelTraits<G, 4, G>, kwChannelTraits<B, 4, B>,
                                 kwChannelTraits<A, 3, A>, kwChannelTraits<X, 1, X>>;
using B4G4R4A3X1 = kwPixelTraits<kwChannelTraits<B, 4, B>, kwChannelTraits<G, 4, G>, kwChannelTraits<R, 4, R>,
                                 kwChannelTraits<A, 3, A>, kwChannelTraits<X, 1, X>>;
// Gray layouts (luminance from bit 0, alpha above it).
using L8 = kwPixelTraits<kwChannelTraits<L, 8, L>, NilTraits1, NilTraits2, NilTraits3, NilTraits4>;
using L8A8 = kwPixelTraits<kwChannelTraits<L, 8, L>, kwChannelTraits<A, 8, A>, NilTraits2, NilTraits3, NilTraits4>;
using L4A4 = kwPixelTraits<kwChannelTraits<L, 4, L>, kwChannelTraits<A, 4, A>, NilTraits2, NilTraits3, NilTraits4>;

// ---- The channel rule over whole pixels ----

// The source slot that feeds a destination tag: the same tag, else, for a
// colour, the luminance.
template <class S, class Tag>
constexpr int feedingSlot() {
  constexpr int same = S::template slotOf<Tag>();
  if constexpr (same >= 0) {
    return same;
  } else if constexpr (std::is_same_v<Tag, R> || std::is_same_v<Tag, G> || std::is_same_v<Tag, B>) {
    return S::template slotOf<L>();
  } else {
    return -1;
  }
}

template <class D, class S>
struct GenericConversion {
  // A source channel of a whole byte is read as that byte of the pixel
  // (byte k holds bits 8k to 8k + 7), which lets the compiler gather the
  // channels of many pixels at once; others come from the pixel value.
  template <int I>
  static uint32_t channel(const uint8_t* p, uint32_t in) {
    using Tag = typename D::template tagOf<I>;
    if constexpr (std::is_void_v<Tag>) {
      return 0;
    } else {
      constexpr int db = D::bitsOf[I];
      constexpr uint32_t dmask = (1u << db) - 1u;
      constexpr int s = feedingSlot<S, Tag>();
      uint32_t v;
      if constexpr (s < 0) {
        v = std::is_same_v<Tag, X> ? 0u : dmask;
      } else {
        constexpr int sb = S::bitsOf[s];
        uint32_t sv;
        if constexpr (sb == 8 && S::shiftOf[s] % 8 == 0) {
          sv = p[S::shiftOf[s] / 8];
        } else {
          sv = (in >> S::shiftOf[s]) & ((1u << sb) - 1u);
        }
        if constexpr (sb == db) {
          v = sv;
        } else {
          v = rescale<sb, db>(sv);
        }
      }
      return v << D::shiftOf[I];
    }
  }
  // The D value of the S pixel at p.
  static uint32_t at(const uint8_t* p) {
    const uint32_t in = S::load(p);
    return channel<0>(p, in) | channel<1>(p, in) | channel<2>(p, in) | channel<3>(p, in) | channel<4>(p, in);
  }
};

// A rule written on pixel values, read from the S pixel at p.
template <class S, class Rule>
struct OnPixelValue {
  static uint32_t at(const uint8_t* p) { return Rule::apply(S::load(p)); }
};

// One pixel D <- S. The generic form is the channel rule; the pairs with
// the dual-mode layout specialise it below.
template <class D, class S>
struct Conversion : GenericConversion<D, S> {};

// Dual mode ("r4g4b4a3x1", "b4g4r4a3x1"): bit 15 set is an opaque pixel
// with 5-bit colours in bits 0-4, 5-9, 10-14; clear, a translucent one with
// 4-bit colours in bits 0-3, 4-7, 8-11 and a 3-bit alpha in bits 12-14.
template <>
struct Conversion<R4G4B4A3X1, R8G8B8A8> : OnPixelValue<R8G8B8A8, Conversion<R4G4B4A3X1, R8G8B8A8>> {
  static uint32_t apply(uint32_t in) {
    const uint32_t r = in & 0xFFu, g = (in >> 8) & 0xFFu, b = (in >> 16) & 0xFFu, a = in >> 24;
    if (a == 255) return 0x8000u | rescale<8, 5>(r) | (rescale<8, 5>(g) << 5) | (rescale<8, 5>(b) << 10);
    return rescale<8, 4>(r) | (rescale<8, 4>(g) << 4) | (rescale<8, 4>(b) << 8) | (rescale<7, 3>(a & 0x7Fu) << 12);
  }
};

template <>
struct Conversion<R8G8B8A8, R4G4B4A3X1> : OnPixelValue<R4G4B4A3X1, Conversion<R8G8B8A8, R4G4B4A3X1>> {
  static uint32_t apply(uint32_t in) {
    if ((in & 0x8000u) != 0) {
      return rescale<5, 8>(in & 0x1Fu) | (rescale<5, 8>((in >> 5) & 0x1Fu) << 8) |
             (rescale<5, 8>((in >> 10) & 0x1Fu) << 16) | 0xFF000000u;
    }
    return rescale<4, 8>(in & 0xFu) | (rescale<4, 8>((in >> 4) & 0xFu) << 8) | (rescale<4, 8>((in >> 8) & 0xFu) << 16) |
           (rescale<3, 7>((in >> 12) & 0x7u) << 24);
  }
};

// The exchange between the two dual-mode layouts (both directions alike).
inline uint32_t exchangeDualMode(uint32_t in) {
  if ((in & 0x8000u) != 0) return (in & 0x83E0u) | ((in & 0x1Fu) << 10) | ((in >> 10) & 0x1Fu);
  return (in & 0xF0F0u) | ((in & 0xFu) << 8) | ((in >> 8) & 0xFu);
}
template <>
struct Conversion<B4G4R4A3X1, R4G4B4A3X1> : OnPixelValue<R4G4B4A3X1, Conversion<B4G4R4A3X1, R4G4B4A3X1>> {
  static uint32_t apply(uint32_t in) { return exchangeDualMode(in); }
};
template <>
struct Conversion<R4G4B4A3X1, B4G4R4A3X1> : OnPixelValue<B4G4R4A3X1, Conversion<R4G4B4A3X1, B4G4R4A3X1>> {
  static uint32_t apply(uint32_t in) { return exchangeDualMode(in); }
};

// The in-place passes of a tiled conversion use the channel rule, except
// between the two dual-mode layouts, which always exchange.
template <class D, class S>
struct InPlaceConversion : GenericConversion<D, S> {};
template <>
struct InPlaceConversion<B4G4R4A3X1, R4G4B4A3X1> : Conversion<B4G4R4A3X1, R4G4B4A3X1> {};
template <>
struct InPlaceConversion<R4G4B4A3X1, B4G4R4A3X1> : Conversion<R4G4B4A3X1, B4G4R4A3X1> {};

}  // namespace Gfx::ImageTraits
