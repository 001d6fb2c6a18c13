#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/device/gl/gl_api.h"

// Expansion of the compressed and palette texture formats to RGBA8 (four
// bytes a texel: R, G, B, A), for drivers that lack them. The real dispatch
// table's glCompressedTexImage2D sends these formats through the expanders
// and uploads the result with glTexImage2D.
//
// PVRTC: 64-bit words, each a 32-bit modulation word then a 32-bit colour
// word (little-endian), blocks in Morton order (y in the low bit), 4 x 4
// texels at 4 bits a texel, 8 x 4 at 2 bits; a level occupies at least
// 2 x 2 blocks. Colours A and B of the four blocks around a texel are
// interpolated bilinearly (block centres at texel 4bx + 2 or 8bx + 4, and
// 4by + 2; wrapping at the edges), then mixed by the texel's modulation
// value. A 5-bit channel c becomes round(c x 255 / 31) and a 4-bit alpha a
// round(a x 255 / 15), computed once on the mixed value.
//
// Palette: 16 or 256 RGBA8 entries, then the indices, rows from a whole
// byte (padded rows allowed), the first texel of a byte in its low nibble.

namespace Gfx {

// Whether the format is one of the PVRTC or palette formats expanded here.
bool kwIsExpandedTextureFormat(GLenum format);
// Bytes of the palette of a palette format (0 for other formats).
int kwExpandedPaletteSize(GLenum format);
// Least bytes of a PVRTC level of that size.
size_t kwPvrtcLevelSize(int width, int height, bool twoBits);

// Expands a PVRTC level into out (width x height x 4 bytes); false when
// the data is shorter than the level needs or the size is not positive.
bool kwExpandPvrtc(const uint8_t* data, size_t size, int width, int height, bool twoBits, bool alpha, uint8_t* out);
// Expands palette indices (4 or 8 bits) into out; false when the indices
// are fewer than the texels.
bool kwExpandPalette(const uint8_t* palette, int entries, const uint8_t* indices, size_t size, int width, int height,
                     int bits, uint8_t* out);

}  // namespace Gfx
