/*
 * Holds an image as one memory block, the palette first and then the pixels of its levels and
 * images. allocate fixes sizes and format and returns the byte count that allocateData needs,
 * while attachData takes outside memory for fields already set. Pixels are reached between lock
 * and unlock, which nest and fill level descriptors whose index walks the levels of one image
 * before the next. A loaded file is checked against its own block and may be shrunk. resize picks
 * the nearest pixel and goes through r8g8b8a8 for formats it cannot step by whole bytes.
 */
#include "gfx/image/image2.h"

#include <cmath>
#include <cstring>

#include "core/object/containers/memory_block.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "gfx/device/base_visual_context.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/image/meta_image.h"

namespace Gfx {

namespace {

constexpr int kMaxSide = 65535;

bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Levels a chain of these sizes has down to 1 x 1 x 1.
int chainLength(int width, int height, int depth) {
  // Only the largest side decides: 256 x 64 x 1 gives 9 levels, 256 down to 1.
  int largest = width > height ? width : height;
  if (depth > largest) largest = depth;
  int levels = 1;
  while (largest > 1) {
    largest >>= 1;
    ++levels;
  }
  return levels;
}

// An upper bound of one level's bytes as the format lays it out.
int64_t levelBound(const kwMetaImage* format, int width, int height, int depth) {
  const int bh = format->getBlockHeight() > 0 ? format->getBlockHeight() : 1;
  const int64_t rows = (static_cast<int64_t>(height) + bh - 1) / bh;
  int64_t bytes = static_cast<int64_t>(format->getPitch(width)) * (rows > 0 ? rows : 1) * depth;
  bytes += format->getMemoryAlignment();
  // The 64-bit casts matter: at 65535 x 65535 this term alone is 64 * 65536 * 65536, far beyond an
  // int.
  if (format->isTile()) bytes += 64 * (static_cast<int64_t>(width) + 1) * (height + 1) * depth;
  return bytes;
}

}  // namespace

// ---- Level descriptors ----

int kwImageLevel::paletteSize() const { return format != nullptr ? format->getPaletteSize() : 0; }
int kwImageLevel::bitsPerPixel() const { return format != nullptr ? format->getBitsPerPixel() : 0; }
int kwImageLevel::pitch() const { return format != nullptr ? format->getPitch(levelWidth()) : 0; }
// The padding after a row's packed bytes: 5 pixels of 4 bits fill (20 + 7) >> 3 = 3 bytes, so a
// pitch of 8 leaves 5 to skip.
int kwImageLevel::rowSkip() const { return pitch() - ((bitsPerPixel() * levelWidth() + 7) >> 3); }

uint8_t* kwImageLevel::firstByte() const {
  if (format == nullptr || data == nullptr) return data;
  return data + format->getPaletteSize() +
         format->getImageOffset(width, height, depth, levelCount, imageCount, level(), image());
}

uint8_t* kwImageLevel::nextFirstByte() const {
  if (format == nullptr || data == nullptr) return data;
  const int next = index + 1;
  const int l = levelCount > 0 ? next % levelCount : 0;
  const int i = levelCount > 0 ? next / levelCount : 0;
  return data + format->getPaletteSize() + format->getImageOffset(width, height, depth, levelCount, imageCount, l, i);
}

// The end position: the level's rows times their pitch past the first byte, which is where
// operator++ arrives after the last pixel. The bool only selects this constructor.
kwImageLevel::iterator::iterator(const kwImageLevel& level, bool) {
  *this = level.begin();
  _pointer += static_cast<size_t>(level.pitch()) * _height * _depth;
}

kwImageLevel::iterator kwImageLevel::begin() const {
  iterator it;
  it._pointer = firstByte();
  it._width = static_cast<uint16_t>(levelWidth());
  it._height = static_cast<uint16_t>(levelHeight());
  it._depth = static_cast<uint16_t>(levelDepth());
  it._rowSkip = static_cast<uint16_t>(rowSkip());
  it._bitsPerPixel = static_cast<uint8_t>(bitsPerPixel());
  return it;
}

kwImageLevel::iterator& kwImageLevel::iterator::operator++() {
  ++_x;
  // Two pixels share a byte: the first step adds 0 and sets the offset to 1, the second adds 1 and
  // sets it back to 0.
  if (_bitsPerPixel == 4) {
    _pointer += _bitOffset;
    _bitOffset ^= 1;
  } else {
    _pointer += _bitsPerPixel / 8;
  }
  if (_x >= _width) {
    _x = 0;
    // A row of an odd count of 4-bit pixels ends in the low half of its
    // last byte: the next row starts on the following byte.
    if (_bitOffset != 0) {
      // For 5 pixels the steps have moved the pointer by 2 with the offset at 1; this makes it 3,
      // the row's packed size, so _rowSkip lands on the next row.
      ++_pointer;
      _bitOffset = 0;
    }
    // Formats of fewer than 8 bits other than 4 (2-bit and the compressed
    // ones) do not move within a row: the row's bytes are stepped over at
    // its end, so the walk still meets the level's end.
    if (_bitsPerPixel != 4 && _bitsPerPixel % 8 != 0) _pointer += (_bitsPerPixel * _width + 7) >> 3;
    _pointer += _rowSkip;
    if (++_y >= _height) {
      _y = 0;
      ++_z;
    }
  }
  return *this;
}

// ---- Validity and sizes ----

bool kwImage2::isValidWithoutData() const {
  return static_cast<int>(_width) * _height * _depth != 0 && _format != nullptr && _levelCount != 0 &&
         _imageCount != 0;
}

int kwImage2::computeDataSize(const kwMetaImage* format, int width, int height, int depth, int levelCount,
                              int imageCount) {
  if (format == nullptr) return 0;
  for (int v : {width, height, depth, levelCount, imageCount}) {
    if (v < 1 || v > kMaxSide) return 0;
  }
  // Bound the chain first: the levels shrink to 1 x 1 x 1, after which
  // every further level has the same bound.
  int64_t perImage = 0;
  int w = width, h = height, d = depth;
  for (int level = 0; level < levelCount; ++level) {
    const int64_t bytes = levelBound(format, w, h, d);
    // At 1 x 1 x 1 the remaining levels are added in one go: 4 x 4 x 1 with 5 levels adds levels 0
    // and 1 singly and level 2 times 3. A huge level count costs no long loop.
    if (w == 1 && h == 1 && d == 1) {
      perImage += bytes * (levelCount - level);
      break;
    }
    perImage += bytes;
    w = w > 1 ? (w + 1) >> 1 : 1;
    h = h > 1 ? (h + 1) >> 1 : 1;
    d = d > 1 ? (d + 1) >> 1 : 1;
  }
  const int64_t bound = perImage * imageCount + format->getPaletteSize();
  // getImageSize answers in an int, so the 64-bit bound has to pass before it is called.
  if (bound > static_cast<int64_t>(Core::kwMemoryMaxSize)) return 0;
  const int size = format->getImageSize(width, height, depth, levelCount, imageCount);
  if (size <= 0) return 0;
  return size + format->getPaletteSize();
}

int kwImage2::getDataSize() const {
  if (!isValidWithoutData()) return 0;
  return computeDataSize(_format, _width, _height, _depth, _levelCount, _imageCount);
}

// ---- Set-up ----

int kwImage2::allocate(int width, int height, int depth, int levelCount, int imageCount, kwMetaImage* format) {
  // Sets up the fields and drops the old block; the pixels come from allocateData with the size
  // returned here. Every refusal happens before the first change, so a failed call leaves the
  // image as it was.
  if (width <= 0 || height <= 0 || depth <= 0 || levelCount <= 0 || imageCount <= 0 || format == nullptr) return 0;
  if (levelCount != 1 && !(isPowerOfTwo(width) && isPowerOfTwo(height) && isPowerOfTwo(depth))) return 0;
  const int size = computeDataSize(format, width, height, depth, levelCount, imageCount);
  if (size == 0) return 0;
  _data.release();
  _width = static_cast<uint16_t>(width);
  _height = static_cast<uint16_t>(height);
  _depth = static_cast<uint16_t>(depth);
  _levelCount = static_cast<uint16_t>(levelCount);
  _imageCount = static_cast<uint16_t>(imageCount);
  if (format != _format) {
    Core::kwObjectAddRef(format);
    kwMetaImage* old = _format;
    _format = format;
    Core::kwObjectRelease(old);
  }
  return size;
}

int kwImage2::allocateData(int size) {
  // An existing block is refused, not replaced, so allocate or detachData has to drop it first.
  // Unlike allocate, this returns 0 for success.
  if (!_data.isNull() || size <= 0 || !isValidWithoutData()) return 1;
  Core::kwMemory block;
  if (block.allocateArrayAligned(static_cast<size_t>(size), 1, static_cast<size_t>(_format->getMemoryAlignment()),
                                 Core::kwGetMemoryPool(Core::kwPoolIdImage)) != 0 ||
      !block.hasData()) {
    return 1;
  }
  _data.assign(block, true);
  return 0;
}

// The fields must be set first, because the block's size is worked out from them and not given by
// the caller. The memory must hold at least getDataSize() bytes at the format's alignment. Null
// memory assigns an empty block.
int kwImage2::attachData(void* memory, bool owns) {
  if (!isValidWithoutData()) return 1;
  Core::kwMemory block;
  if (memory != nullptr) {
    const int size = getDataSize();
    const uint32_t code = Core::kwMemoryAlignmentCode(static_cast<size_t>(_format->getMemoryAlignment()));
    block.setRaw((static_cast<uint32_t>(size) & Core::kwMemorySizeMask) | (code << Core::kwMemoryAlignmentShift),
                 memory);
  }
  _data.assign(block, owns);
  return 0;
}

void kwImage2::detachData(Core::kwMemoryHandle* out) {
  // The handle is copied before the release, and a null out simply drops the block. Sizes and
  // format stay, so allocateData can follow.
  if (out != nullptr) *out = _data;
  _data.release();
}

// ---- Locks ----

int kwImage2::lock(kwImageLevel* begin, kwImageLevel* end, bool wait) {
  if (!isValid()) return 1;
  // Only the first of nested locks reaches the memory handle; later ones reuse _lockedMemory. Each
  // failure below takes its count back, or the next lock would skip locking.
  if (_lockCount++ == 0) {
    Core::kwMemory block;
    if (_data.lock(&block, wait) != Keel::kSuccess) {
      --_lockCount;
      return 1;
    }
    if (!block.hasData()) {
      _data.unlock();
      --_lockCount;
      return 1;
    }
    _lockedMemory = block.getData();
  }
  for (kwImageLevel* level : {begin, end}) {
    if (level == nullptr) continue;
    // The end descriptor sits one past the last level: 6 images of 4 levels give index 24.
    level->index = level == end ? _imageCount * _levelCount : 0;
    level->data = static_cast<uint8_t*>(_lockedMemory);
    level->format = _format;
    level->width = _width;
    level->height = _height;
    level->depth = _depth;
    level->levelCount = _levelCount;
    level->imageCount = _imageCount;
  }
  return 0;
}

void kwImage2::unlock() {
  if (_lockCount <= 0) return;
  // Compares the count before the decrement, so the block is let go when it falls from 1 to 0.
  // Data pointers in descriptors must not be used after that.
  if (_lockCount-- == 1) {
    _lockedMemory = nullptr;
    _data.unlock();
  }
}

// ---- Object operations ----

void kwImage2::userRelease() {
  if (kwBaseVisualContext* vc = kwBaseVisualContext::getCurrent()) {
    if (_texHandle != -1) {
      const int handle = _texHandle;
      _texHandle = -1;
      vc->deleteTexture(handle);
    }
  }
  kwParent::userRelease();
}

void kwImage2::userShallowCopy(Core::kwObject* source) {
  kwParent::userShallowCopy(source);
  // The locks belong to the source. With a copied count above 0, lock on the copy would skip
  // locking and use the source's pointer.
  _lockCount = 0;
  _lockedMemory = nullptr;
}

void kwImage2::userDeepCopy(Core::kwObject* source) {
  kwParent::userDeepCopy(source);
  _lockCount = 0;
  _lockedMemory = nullptr;
}

void kwImage2::onFileLoaded() {
  kwParent::onFileLoaded();
  _lockCount = 0;
  _lockedMemory = nullptr;
  // A file's image is checked before anything reads its block: every
  // field set-up must describe the block it comes with.
  const bool empty = _width == 0 && _height == 0 && _depth == 0 && _levelCount == 0 && _imageCount == 0 &&
                     _format == nullptr && _data.isNull();
  // An image with nothing set passes unchecked. For the others the order matters: the level and
  // size tests rely on the sizes and the format tested first.
  if (!empty) {
    const char* fault = nullptr;
    if (!isValidWithoutData()) {
      fault = "sizes, counts or format missing";
    } else if (_imageCount != 1 && _imageCount != 6) {
      fault = "image count not 1 or 6";
    } else if (_levelCount > chainLength(_width, _height, _depth)) {
      fault = "more levels than the sizes allow";
    } else if (_levelCount > 1 && !(isPowerOfTwo(_width) && isPowerOfTwo(_height) && isPowerOfTwo(_depth))) {
      fault = "several levels of a size that is not a power of two";
    } else if (getDataSize() == 0) {
      fault = "pixel memory too large";
    } else if (_data.isNull() || static_cast<int>(_data.getSize()) < getDataSize()) {
      fault = "pixel block smaller than its sizes need";
    }
    if (fault != nullptr) {
      Core::kwReportError("Gfx: image '%s' (%u x %u x %u, %u levels, %u images) is refused: %s.", _name.c_str(),
                          _width, _height, _depth, _levelCount, _imageCount, fault);
      _data.release();
      return;
    }
  }
  // Has to come before resize, which looks up r8g8b8a8 by name.
  kwMetaImageInfo::buildNameTable();
  int limit = 0;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) {
    if (registry->getInt("Gfx/@maxImageSize", limit, 0) != 0) limit = 0;
  }
  if (limit > 0 && (limit < _width || limit < _height)) {
    // Each side is clamped by itself: with a limit of 1024, 2048 x 512 becomes 1024 x 512. An
    // image of several levels needs a limit that is a power of two, otherwise allocate refuses and
    // the image keeps its size.
    resize(this, _width < limit ? _width : limit, _height < limit ? _height : limit, _depth);
  }
}

// ---- Platform and canonical forms ----

int kwImage2::makeAbstract() {
  if (!_makeAbstract || !isValid() || _format->isCanonical()) return 0;
  return convert(_format->getCanonical());
}

int kwImage2::makeConcrete() {
  if (!_makeConcrete || !isValid()) return 0;
  const KW_GFX_PLATFORM platform = kwGetGfxPlatform();
  if (_format->isCanonical()) {
    kwMetaImage* target = _format->getBestPlatformFormat(platform, _width, _height);
    // The palette upload forms hold power-of-two sizes only: an image of
    // another size goes up as full colour instead.
    if (target != nullptr && target->hasPalette() && target->isSizeSupported(_width, _height, 1, false) == 0) {
      kwMetaImage* colour = kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8"));
      target = colour != nullptr ? colour->getBestPlatformFormat(platform, _width, _height) : nullptr;
    }
    return target != nullptr ? convert(target) : 0;
  }
  if (_format->getPlatform() == platform) return 0;
  // A format of another platform is taken to its canonical form first. The second call then enters
  // the canonical branch above, so it goes one call deep. With _makeAbstract off the format stays
  // as it is and 0 is returned.
  const int result = makeAbstract();
  if (result == 0 && _format->isCanonical()) return makeConcrete();
  return result;
}

// ---- Resize ----

int kwImage2::resize(kwImage2* source, int width, int height, int depth) {
  if (source == nullptr || !source->isValid() || width <= 0 || height <= 0 || depth <= 0) return 1;
  kwMetaImage* original = source->_format;
  kwMetaImage* working = original;
  kwImage2* copy = nullptr;
  // The loops below copy whole bytes at a plain row and column position, which these formats do
  // not offer, so they are sampled as r8g8b8a8 and converted back at the end.
  const bool expand = original->getBitsPerPixel() < 8 || original->isTile() || original->isCompressed();
  // When the source is this image, allocate below would drop the very pixels being read, so a copy
  // is needed even without expanding.
  if (expand || source == this) {
    copy = static_cast<kwImage2*>(source->clone(1));
    if (copy == nullptr) return 1;
    // The copy's pixels must be its own: a shared block would be converted
    // (or dropped) under the source.
    if (copy->_data.getRecord() == source->_data.getRecord()) {
      copy->_data.release();
      kwImageLevel from;
      if (copy->allocateData(source->getDataSize()) != 0 || source->lock(&from, nullptr, true) != 0) {
        copy->release();
        return 1;
      }
      kwImageLevel to;
      if (copy->lock(&to, nullptr, true) == 0) {
        std::memcpy(to.data, from.data, static_cast<size_t>(source->getDataSize()));
        copy->unlock();
      }
      source->unlock();
    }
    if (expand) {
      working = kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8"));
      if (working == nullptr || copy->convert(working) != 0) {
        copy->release();
        return 1;
      }
    }
  } else {
    copy = source;
    // Balances the release at the end, which both branches share.
    copy->addRefInternal();
  }
  Core::kwObjectAddRef(original);  // this image may hold the last reference
  int result = 1;
  // Once allocate succeeds this image's own block is gone, and a later failure does not bring it
  // back.
  const int size = copy->isValid() ? allocate(width, height, depth, copy->_levelCount, copy->_imageCount, working) : 0;
  kwImageLevel dst;
  kwImageLevel src;
  if (size != 0 && allocateData(size) == 0 && lock(&dst, nullptr, true) == 0) {
    if (copy->lock(&src, nullptr, true) == 0) {
      const int bytes = working->getBitsPerPixel() / 8;
      const int total = size - working->getPaletteSize();
      const float sx = static_cast<float>(copy->_width) / static_cast<float>(width);
      const float sy = static_cast<float>(copy->_height) / static_cast<float>(height);
      const float sz = static_cast<float>(copy->_depth) / static_cast<float>(depth);
      const int positions = _levelCount * _imageCount;
      for (int k = 0; k < positions; ++k) {
        dst.index = k;
        src.index = k;
        if (dst.firstByte() - dst.data - working->getPaletteSize() >= total) break;
        const int dw = dst.levelWidth(), dh = dst.levelHeight(), dd = dst.levelDepth();
        const int sw = src.levelWidth(), sh = src.levelHeight(), sd = src.levelDepth();
        // Rows are stepped by their pitch on both sides: the platform
        // formats pad every row.
        const int64_t dstPitch = dst.pitch();
        const int64_t srcPitch = src.pitch();
        uint8_t* to = dst.firstByte();
        const uint8_t* from = src.firstByte();
        for (int z = 0; z < dd; ++z) {
          int zs = static_cast<int>(sz * static_cast<float>(z) + 0.5f);
          if (zs > sd - 1) zs = sd - 1;
          for (int y = 0; y < dh; ++y) {
            int ys = static_cast<int>(sy * static_cast<float>(y) + 0.5f);
            if (ys > sh - 1) ys = sh - 1;
            for (int x = 0; x < dw; ++x) {
              // Nearest pixel with a clamp: from 2 columns to 4, sx is 0.5 and x = 0, 1, 2, 3
              // gives 0, 1, 1 and 2, the last cut to 1.
              int xs = static_cast<int>(sx * static_cast<float>(x) + 0.5f);
              if (xs > sw - 1) xs = sw - 1;
              const int64_t p = (static_cast<int64_t>(z) * dh + y) * dstPitch + static_cast<int64_t>(x) * bytes;
              const int64_t q = (static_cast<int64_t>(zs) * sh + ys) * srcPitch + static_cast<int64_t>(xs) * bytes;
              std::memcpy(to + p, from + q, static_cast<size_t>(bytes));
            }
          }
        }
      }
      if (working->getPaletteSize() > 0) {
        // The pixels of a palette format are indices, copied unchanged, so the palette moves over
        // as it is.
        std::memcpy(dst.data, src.data, static_cast<size_t>(working->getPaletteSize()));
      }
      copy->unlock();
      unlock();
      result = convert(original);
    } else {
      unlock();
    }
  }
  copy->release();
  Core::kwObjectRelease(original);
  return result;
}

}  // namespace Gfx
