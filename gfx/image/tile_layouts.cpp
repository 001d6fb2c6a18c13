/*
 * Moves texture levels between linear order and the Wii and PS3 layouts. Each public routine
 * forwards to a shared mover that takes the tiled or swizzled level first, plus a flag for the
 * direction, so both directions use the same address arithmetic and differ only in which side
 * memcpy writes. The Wii entry points first choose between the 32-bit split tiles and the general
 * block tiles. The movers keep no state and allocate nothing: both levels must already have
 * storage of the right size.
 */
#include "gfx/image/tile_layouts.h"

#include <cstring>

#include "gfx/image/meta_image.h"

namespace Gfx {

namespace {

// Rounds up to a multiple of step: 5 with step 4 gives 8. A step of 1 or less returns the value as
// it is, which also avoids dividing by zero.
int64_t roundUpTo(int64_t value, int64_t step) { return step > 1 ? (value + step - 1) / step * step : value; }

// The 32-bit Wii tiling both ways: tiled is the tiled level, linear the
// packed one; `toTiles` says which way the bytes move.
int moveWii32(const kwImageLevel* tiled, const kwImageLevel* linear, bool toTiles) {
  const int width = tiled->levelWidth();
  const int height = tiled->levelHeight();
  // Partly covered tiles count as whole ones: a width of 6 needs 2 tiles.
  const int tilesAcross = (width + 3) / 4;
  uint8_t* tiles = tiled->firstByte();
  uint8_t* rows = linear->firstByte();
  for (int ty = 0; ty * 4 < height; ++ty) {
    for (int tx = 0; tx < tilesAcross; ++tx) {
      uint8_t* tile = tiles + (static_cast<size_t>(ty) * tilesAcross + tx) * 64;
      // The low two bits of k are the column in the tile and the next two the row: k = 6 is column
      // 2, row 1. Its halves lie at bytes 12 and 44 of the tile.
      for (int k = 0; k < 16; ++k) {
        const int x = tx * 4 + (k & 3);
        const int y = ty * 4 + (k >> 2);
        // Edge tiles reach past the level. Those positions have no linear pixel, so they are
        // skipped, and when tiling their bytes in the tile keep their old contents.
        if (x >= width || y >= height) continue;
        uint8_t* pixel = rows + (static_cast<size_t>(y) * width + x) * 4;
        if (toTiles) {
          std::memcpy(tile + 2 * k, pixel, 2);
          std::memcpy(tile + 32 + 2 * k, pixel + 2, 2);
        } else {
          std::memcpy(pixel, tile + 2 * k, 2);
          std::memcpy(pixel + 2, tile + 32 + 2 * k, 2);
        }
      }
    }
  }
  return 0;
}

// Masking the low three bits accepts 32 to 39 bits per pixel.
bool isWii32(const kwImageLevel* level) { return (level->bitsPerPixel() & ~7) == 32; }

// The general Wii tiling both ways. `blocks` is the format the block size
// comes from (the tiled one when tiling, the linear one when untiling).
int moveWiiBlocks(const kwImageLevel* tiled, const kwImageLevel* linear, const kwImageLevel* source,
                  const kwMetaImage* blocks, bool toTiles) {
  if (source->depth != 1) return 1;
  const kwMetaImage* tiledFormat = tiled->format;
  // A format that reports no block size is handled as one-pixel blocks, which keeps the divisions
  // below valid.
  const int bw = blocks->getBlockWidth() > 0 ? blocks->getBlockWidth() : 1;
  const int bh = blocks->getBlockHeight() > 0 ? blocks->getBlockHeight() : 1;
  // Counted in bits so that blocks smaller than a byte work: 4 bits per pixel in 4 x 4 blocks make
  // 64 bits, while 4-bit single pixels stay at 4.
  const int64_t blockBits = static_cast<int64_t>(source->bitsPerPixel()) * bw * bh;
  const int width = tiled->levelWidth();
  const int height = tiled->levelHeight();
  const int blocksAcross = static_cast<int>((width + bw - 1) / bw);
  const int blockRows = static_cast<int>((height + bh - 1) / bh);
  // The tile size is converted from pixels to blocks: an 8 x 8 tile of 4 x 4 blocks is 2 x 2. A
  // tile smaller than a block would give 0, so it is raised to one block.
  int tw = tiledFormat->getTileWidth() / bw;
  int th = tiledFormat->getTileHeight() / bh;
  if (tw < 1) tw = 1;
  if (th < 1) th = 1;
  const int tilesAcross = static_cast<int>(roundUpTo(blocksAcross, tw) / tw);
  const int tileRows = static_cast<int>(roundUpTo(blockRows, th) / th);
  // Bytes of one block row inside a tile. Tiles are stored whole, so each one occupies th *
  // tileRow bytes even at the right and bottom edges.
  const int64_t tileRow = tiledFormat->getPitch(bw * tw);
  const int64_t linearPitch = (blocksAcross * blockBits + 7) / 8;
  uint8_t* tiles = tiled->firstByte();
  uint8_t* rows = linear->firstByte();
  for (int tr = 0; tr < tileRows; ++tr) {
    for (int tc = 0; tc < tilesAcross; ++tc) {
      uint8_t* tile = tiles + (static_cast<int64_t>(tr) * tilesAcross + tc) * th * tileRow;
      // Clips edge tiles to the blocks that exist. With 5 blocks across and tw = 2 there are 3
      // tile columns, and the last one copies a single block per row.
      const int rowCount = blockRows - tr * th < th ? blockRows - tr * th : th;
      const int columnCount = blocksAcross - tc * tw < tw ? blocksAcross - tc * tw : tw;
      const int64_t bytes = (columnCount * blockBits + 7) / 8;
      for (int i = 0; i < rowCount; ++i) {
        uint8_t* inTile = tile + i * tileRow;
        uint8_t* inRows = rows + (static_cast<int64_t>(tr) * th + i) * linearPitch + (tc * tw * blockBits) / 8;
        if (toTiles) {
          std::memcpy(inTile, inRows, static_cast<size_t>(bytes));
        } else {
          std::memcpy(inRows, inTile, static_cast<size_t>(bytes));
        }
      }
    }
  }
  return 0;
}

// The PS3 layouts both ways (swizzled is the swizzled level).
int movePs3(const kwImageLevel* swizzled, const kwImageLevel* linear, bool toSwizzled) {
  const kwMetaImage* format = swizzled->format;
  const int width = swizzled->levelWidth();
  const int height = swizzled->levelHeight();
  const int depth = swizzled->levelDepth();
  uint8_t* out = swizzled->firstByte();
  uint8_t* rows = linear->firstByte();
  // Tests the depth of the base image, not of this level, so a small level of a volume whose own
  // depth is down to 1 still uses the block layout.
  if (format->isCompressed() && swizzled->depth > 1) {
    // Volume blocks: groups of up to four slices, block by block.
    const int bw = format->getBlockWidth() > 0 ? format->getBlockWidth() : 1;
    const int bh = format->getBlockHeight() > 0 ? format->getBlockHeight() : 1;
    // A block of 4 x 4 pixels has 16 * bpp / 8 = 2 * bpp bytes: 8 at 4 bits per pixel, 16 at 8.
    const size_t blockBytes = static_cast<size_t>(2 * format->getBitsPerPixel());
    const int blocksAcross = (width + bw - 1) / bw;
    const int blockRows = (height + bh - 1) / bh;
    const kwImageLevel& l = *linear;
    const int level = l.level();
    const int image = l.image();
    const int next = l.index + 1;
    // The distance between linear slices is measured as the gap between this surface and the next,
    // both asked for with depth 1. The next one may belong to the following image: with 4 levels,
    // index 3 is followed by level 0 of image 1.
    const int64_t here = l.format->getImageOffset(l.width, l.height, 1, l.levelCount, l.imageCount, level, image);
    const int64_t there = l.format->getImageOffset(l.width, l.height, 1, l.levelCount, l.imageCount,
                                                   next % l.levelCount, next / l.levelCount);
    const int64_t sliceSize = there - here;
    const int groups = (depth + 3) / 4;
    const int perGroup = depth % 4 == 0 ? 4 : depth % 4;
    // The swizzled side is walked by one running offset, so the nesting of the loops is the layout
    // itself. At depth 4 with 8-byte blocks, the first block of slices 0 to 3 fills bytes 0 to 31
    // and the second column starts at 32.
    size_t at = 0;
    for (int g = 0; g < groups; ++g) {
      for (int row = 0; row < blockRows; ++row) {
        for (int column = 0; column < blocksAcross; ++column) {
          for (int s = 0; s < perGroup; ++s) {
            const int slice = g * 4 + s;
            if (slice >= depth) continue;
            uint8_t* block = rows + slice * sliceSize + (static_cast<int64_t>(row) * blocksAcross + column) * blockBytes;
            if (toSwizzled) {
              std::memcpy(out + at, block, blockBytes);
            } else {
              std::memcpy(block, out + at, blockBytes);
            }
            at += blockBytes;
          }
        }
      }
    }
    return 0;
  }
  int element = format->getBitsPerPixel() / 8;
  int across = width;
  // Elements of 8 and 16 bytes are swizzled as runs of 4-byte ones on a wider level: 8 pixels of
  // 16 bytes become 32 elements across. The index must then be computed with across, not width.
  if (element == 8 || element == 16) {
    across = width * (element / 4);
    element = 4;
  }
  // Formats below 8 bits per pixel come out as 0 here; nothing is moved and the result is still 0.
  if (element <= 0) return 0;
  for (int z = 0; z < depth; ++z) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < across; ++x) {
        const uint32_t m = ps3SwizzleIndex(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z),
                                           static_cast<uint32_t>(across), static_cast<uint32_t>(height),
                                           static_cast<uint32_t>(depth));
        uint8_t* swizzledElement = out + static_cast<size_t>(m) * element;
        uint8_t* linearElement = rows + ((static_cast<size_t>(z) * height + y) * across + x) * element;
        if (toSwizzled) {
          std::memcpy(swizzledElement, linearElement, static_cast<size_t>(element));
        } else {
          std::memcpy(linearElement, swizzledElement, static_cast<size_t>(element));
        }
      }
    }
  }
  return 0;
}

}  // namespace

// Example for a 4 x 2 x 1 level at x = 2, y = 1: level 0 places x's 0 at bit 0 and y's 1 at bit 1;
// level 1 places x's 1 at bit 2, as y has run out of size. The index is 6. Sizes are expected to
// be powers of two, because coordinate bits beyond an axis's reach are dropped.
uint32_t ps3SwizzleIndex(uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height, uint32_t depth) {
  uint32_t m = 0;
  int bit = 0;
  for (int k = 0; k < 31 && bit < 32; ++k) {
    // With no coordinate bits left, further levels could only add zeros.
    if ((x >> k) == 0 && (y >> k) == 0 && (z >> k) == 0) break;
    const uint64_t reach = uint64_t{1} << (k + 1);
    if (width >= reach) m |= ((x >> k) & 1u) << bit++;
    // An earlier axis may have used up the last bit in this same pass, and shifting a 32-bit value
    // by 32 is undefined, so the limit is tested again.
    if (height >= reach && bit < 32) m |= ((y >> k) & 1u) << bit++;
    if (depth >= reach && bit < 32) m |= ((z >> k) & 1u) << bit++;
  }
  return m;
}

int tileWii(const kwImageLevel* dst, const kwImageLevel* src) {
  if (!isWii32(dst)) return tileWiiBlocks(dst, src);
  return moveWii32(dst, src, true);
}

int untileWii(const kwImageLevel* dst, const kwImageLevel* src) {
  if (!isWii32(dst)) return untileWiiBlocks(dst, src);
  // The mover wants the tiled level first, which is the source in this direction, so the arguments
  // change places.
  return moveWii32(src, dst, false);
}

int tileWiiBlocks(const kwImageLevel* dst, const kwImageLevel* src) { return moveWiiBlocks(dst, src, src, dst->format, true); }

int untileWiiBlocks(const kwImageLevel* dst, const kwImageLevel* src) {
  // The tiled level is the source here, yet the block size still comes from the destination's
  // format, as it does when tiling.
  return moveWiiBlocks(src, dst, src, dst->format, false);
}

int swizzlePs3(const kwImageLevel* dst, const kwImageLevel* src) { return movePs3(dst, src, true); }

int unswizzlePs3(const kwImageLevel* dst, const kwImageLevel* src) { return movePs3(src, dst, false); }

}  // namespace Gfx
