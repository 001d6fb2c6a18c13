#pragma once

#include <cstdint>

// One (level, image) position of a locked image, and the walk over the
// pixels of that level.
//
// A descriptor names the whole image (its pixel memory from the palette on,
// its format, level-0 size and counts) plus a position index =
// image x levelCount + level; the descriptors of an image step from 0 to
// imageCount x levelCount. The level's own geometry follows from the
// format's size rules:
//   size       max(1, width >> level) x max(1, height >> level) x max(1, depth >> level)
//   first byte data + paletteSize + imageOffset(level, image)
//   pitch      format pitch of the level width
//   row skip   pitch - ((bitsPerPixel x level width + 7) >> 3)

namespace Gfx {

class kwMetaImage;

struct kwImageLevel {
  int index = 0;                       // image x levelCount + level
  uint8_t* data = nullptr;             // the image's pixel memory (palette first)
  kwMetaImage* format = nullptr;       // the image's format (not counted)
  int width = 0, height = 0, depth = 0;  // level-0 size
  int levelCount = 0, imageCount = 0;

  int level() const { return levelCount > 0 ? index % levelCount : 0; }
  int image() const { return levelCount > 0 ? index / levelCount : 0; }
  int levelWidth() const { return dimension(width); }
  int levelHeight() const { return dimension(height); }
  int levelDepth() const { return dimension(depth); }
  // The level's first byte (past the palette).
  uint8_t* firstByte() const;
  // The first byte of the next position (the end of this level's span).
  uint8_t* nextFirstByte() const;
  int pitch() const;
  int rowSkip() const;
  int bitsPerPixel() const;
  int paletteSize() const;

  // The pixel walk: x fastest, then y, then z. Rows start on whole bytes;
  // within a row 4-bit pixels take the low nibble first.
  class iterator {
   public:
    iterator() = default;
    // The end position of the level: its first byte plus pitch x level
    // height x level depth. (The flag is not consulted.)
    iterator(const kwImageLevel& level, bool);

    uint8_t* pointer() const { return _pointer; }
    int bitOffset() const { return _bitOffset; }
    int x() const { return _x; }
    int y() const { return _y; }
    int z() const { return _z; }
    int width() const { return _width; }
    int height() const { return _height; }
    int depth() const { return _depth; }
    int rowSkip() const { return _rowSkip; }
    int bitsPerPixel() const { return _bitsPerPixel; }

    // One pixel on; past the last pixel of a row the row skip (and a half
    // byte left over by an odd count of 4-bit pixels) is stepped over.
    iterator& operator++();
    bool operator==(const iterator& other) const {
      return _pointer == other._pointer && _bitOffset == other._bitOffset;
    }
    bool operator!=(const iterator& other) const { return !(*this == other); }

   private:
    friend struct kwImageLevel;
    uint8_t* _pointer = nullptr;
    int _bitOffset = 0;  // 0, or 1 for the high nibble of a 4-bit pair
    uint16_t _width = 1, _height = 1, _depth = 1;
    uint16_t _x = 0, _y = 0, _z = 0;
    uint16_t _rowSkip = 0;
    uint8_t _bitsPerPixel = 0;
  };

  iterator begin() const;
  iterator end() const { return iterator(*this, true); }

 private:
  int dimension(int size) const {
    const int l = level();
    const int v = l < 31 ? size >> l : 0;
    return v > 0 ? v : 1;
  }
};

}  // namespace Gfx
