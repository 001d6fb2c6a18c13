#pragma once

#include "gfx/image/image_level.h"

// The conversion functions between the pixels of one (level, image)
// position of two images of equal size, destination first; each returns 0,
// or 1 on failure. The image conversion calls them once per position.
// Besides the template instances of kwImagePlugin::convert:
//
// - copyConvert: two formats of the same pixel layout (a canonical format
//   and its platform twin, sRGB and linear twins): the palette at position
//   0, then a row copy, a tile or untile, and a byte swap when the byte
//   orders differ;
// - the 16-bit-channel converters (flat loops over packed pixels, no row
//   skip, byte swap or tiling);
// - the palette expanders (a palette entry per pixel into "r8g8b8a8");
// - convertUnsupported, which always fails and touches nothing.
//
// They keep no state and take no lock. Some write to the source level for
// a while (byte swaps, the in-place passes of a tiled destination), so no
// other thread may use either image during a conversion.

namespace Gfx {

int copyConvert(kwImageLevel* dst, const kwImageLevel* src);
int convertUnsupported(kwImageLevel* dst, const kwImageLevel* src);

int convertRgba8ToRg16(kwImageLevel* dst, const kwImageLevel* src);
int convertRg16ToRgba8(kwImageLevel* dst, const kwImageLevel* src);
int convertRgba8ToRg16Signed(kwImageLevel* dst, const kwImageLevel* src);
int convertRg16SignedToRgba8(kwImageLevel* dst, const kwImageLevel* src);
int convertRgba8ToRgba16(kwImageLevel* dst, const kwImageLevel* src);
int convertRgba16ToRgba8(kwImageLevel* dst, const kwImageLevel* src);
int convertRgba16ToRgb16(kwImageLevel* dst, const kwImageLevel* src);
int convertRgb16ToRgba16(kwImageLevel* dst, const kwImageLevel* src);

// "p4_r8g8b8a8" and "p8_r8g8b8a8" into "r8g8b8a8": the 4-byte entries of
// the palette at the start of the source memory, looked up per pixel
// (4-bit indices: the first pixel of a byte in the low nibble).
int convertPalette4ToRgba8(kwImageLevel* dst, const kwImageLevel* src);
int convertPalette8ToRgba8(kwImageLevel* dst, const kwImageLevel* src);

// Shared routines (not registered).
// Row copy of one level: min of the two pitches per row, block rows for a
// compressed destination.
int copyLevelRows(const kwImageLevel* dst, const kwImageLevel* src);
// Reverses the bytes of every 32-bit word (4-byte pixels) or 16-bit word
// (2-byte pixels) of the level's span; other sizes are left alone.
int swapLevelBytes(const kwImageLevel* level);
// Exchanges the two bytes of every 16-bit word of the level's span.
void swapLevelWords16(const kwImageLevel* level);

}  // namespace Gfx
