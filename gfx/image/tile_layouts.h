#pragma once

#include "gfx/image/image_level.h"

// The tiled texture layouts of two console platforms, between a tiled and
// a linear level of the same pixel layout (destination first). The linear
// side is packed from its level's first byte: elements in a row, then rows,
// then slices, with no row skip. Each untile routine is the exact inverse
// of its tile routine.
//
// Wii: 32-bit pixels in 4 x 4 tiles of 64 bytes (pixel k of a tile has its
// first two bytes at 2k and its last two at 32 + 2k); other sizes in tiles
// of the format's own tile size, block rows of T = the tiled pitch of one
// tile width. PS3: elements in bit-interleaved (Morton) order, compressed
// volumes as slice groups of blocks.

namespace Gfx {

int tileWii(const kwImageLevel* dst, const kwImageLevel* src);
int untileWii(const kwImageLevel* dst, const kwImageLevel* src);
// 1, copying nothing, when the source's depth is not 1.
int tileWiiBlocks(const kwImageLevel* dst, const kwImageLevel* src);
int untileWiiBlocks(const kwImageLevel* dst, const kwImageLevel* src);
int swizzlePs3(const kwImageLevel* dst, const kwImageLevel* src);
int unswizzlePs3(const kwImageLevel* dst, const kwImageLevel* src);

// The swizzled element index of (x, y, z) in a level of W' x H x D
// elements: bit level k gives x, then y, then z a bit of m while the size
// on that axis reaches 2^(k+1).
uint32_t ps3SwizzleIndex(uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height, uint32_t depth);

}  // namespace Gfx
