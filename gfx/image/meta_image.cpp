/*
 * Builds the registry of pixel formats from static name tables and answers what callers need to
 * know of them: bit counts, pitches, level offsets, platform twins and conversion functions.
 * Registration creates the canonical formats, then the platform ones, builds the name table, and
 * only then links each platform format to its canonical one and derives bits and flags. Channel,
 * block, palette and depth lookups go by the canonical name, while tile, GL and size-limit lookups
 * use the format's own name. The info object made by startUp is shared by all of this; without it
 * name lookups return null.
 */
#include "gfx/image/meta_image.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/image/meta_image_tables.h"

namespace Gfx {

namespace T = PixelFormatTables;

namespace {

// Two nulls do not match, so a missing name never finds a row.
bool same(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// Linear search in which the first matching row wins. The result points into the table itself, so
// the caller has nothing to free.
template <class Row, size_t N>
const Row* findRow(const Row (&rows)[N], const char* name) {
  for (const Row& row : rows) {
    if (same(row.name, name)) return &row;
  }
  return nullptr;
}

template <size_t N>
bool inList(const char* const (&names)[N], const char* name) {
  for (const char* n : names) {
    if (same(n, name)) return true;
  }
  return false;
}

// Pair tables by platform (0 to 13); only two are filled. The tiled ones
// are all empty.
struct PairTable {
  // Borrowed from the static tables. A platform without pairs has null here and a count of 0, so
  // the search loops never touch the pointer.
  const T::Pair* pairs;
  size_t count;
};
PairTable pairTable(int platform) {
  if (platform == KW_GFX_PLATFORM_QUERN) return {T::kQuernPairs, sizeof T::kQuernPairs / sizeof T::kQuernPairs[0]};
  if (platform == KW_GFX_PLATFORM_DX) return {T::kDxPairs, sizeof T::kDxPairs / sizeof T::kDxPairs[0]};
  return {nullptr, 0};
}
PairTable tilePairTable(int) { return {nullptr, 0}; }

// Searches from platform name to canonical name. If several rows carry the same platform name, the
// first one decides.
const char* canonicalOfPair(PairTable table, const char* platformName) {
  for (size_t i = 0; i < table.count; ++i) {
    if (same(table.pairs[i].platform, platformName)) return table.pairs[i].canonical;
  }
  return nullptr;
}

const char* platformOfPair(PairTable table, const char* canonicalName) {
  for (size_t i = 0; i < table.count; ++i) {
    if (same(table.pairs[i].canonical, canonicalName)) return table.pairs[i].platform;
  }
  return nullptr;
}

// The channel widths of a channel-table row: the numbers after r, g, b
// and a (after a "p4_"/"p8_" prefix, up to the next '_').
T::Channels channelsOf(const char* name) {
  // Widths start at zero, so a null name or one outside the channel rows reports no channels at
  // all.
  T::Channels c{name, 0, 0, 0, 0};
  if (name == nullptr || !inList(T::kChannelRows, name)) return c;
  // An exception row replaces the parse completely and must therefore be looked up before it.
  if (const T::Channels* e = findRow(T::kChannelExceptions, name)) return *e;
  const char* p = name;
  // Without this skip the loop would read the prefix's digit, stop at its underscore and leave
  // every width zero.
  if ((p[0] == 'p') && (p[1] == '4' || p[1] == '8') && p[2] == '_') p += 3;
  // Takes one letter and the number after it per turn: r5g6b5 gives red 5, green 6, blue 5 and
  // leaves alpha at 0. Numbers after other letters are read and dropped.
  while (*p != '\0' && *p != '_') {
    const char letter = *p++;
    // A letter with no digit after it sets nothing. The cast is needed because isdigit is
    // undefined for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(*p))) continue;
    const int value = static_cast<int>(std::strtol(p, nullptr, 10));
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (letter == 'r') c.red = value;
    else if (letter == 'g') c.green = value;
    else if (letter == 'b') c.blue = value;
    else if (letter == 'a') c.alpha = value;
  }
  return c;
}

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
// Zero and negative values are refused first.
bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// The mask works only for powers of two: 70 to 32 is 101 & -32 = 96. Other alignments divide
// instead: 70 to 30 is 99 / 30 * 30 = 90. Alignments of 1 or less change nothing.
int roundUp(int value, int alignment) {
  if (alignment <= 1) return value;
  if (isPowerOfTwo(alignment)) return (value + alignment - 1) & -alignment;
  return (value + alignment - 1) / alignment * alignment;
}

// Platforms whose data is little-endian.
bool isLittleEndianPlatform(int p) {
  switch (p) {
    case KW_GFX_PLATFORM_DEFAULT:
    case KW_GFX_PLATFORM_DX:
    case KW_GFX_PLATFORM_DEPRECATED:
    case KW_GFX_PLATFORM_QUERN:
    case KW_GFX_PLATFORM_OSX:
    case KW_GFX_PLATFORM_DX11:
    case KW_GFX_PLATFORM_RASPI:
    case KW_GFX_PLATFORM_NULL:
    case KW_GFX_PLATFORM_ANDROID:
    case KW_GFX_PLATFORM_MARMALADE:
    case KW_GFX_PLATFORM_MAX:
      return true;
    // A platform not listed above counts as big-endian, so a new little-endian platform has to be
    // added to the list.
    default:
      return false;
  }
}

}  // namespace

// ---- Properties ----

const char* kwMetaImage::canonicalName() const {
  // A canonical format points to itself here. A platform format with no canonical one falls back
  // on its own name, so the table lookups still get a usable string.
  return _canonical != nullptr ? _canonical->_name.c_str() : _name.c_str();
}

// Formats without a row report 1 x 1 blocks, which lets the pitch and row formulas below serve
// uncompressed formats unchanged.
int kwMetaImage::getBlockWidth() const {
  const T::Compressed* row = findRow(T::kCompressed, canonicalName());
  return row != nullptr ? row->blockWidth : 1;
}
int kwMetaImage::getBlockHeight() const {
  const T::Compressed* row = findRow(T::kCompressed, canonicalName());
  return row != nullptr ? row->blockHeight : 1;
}
// Zero means not compressed. Registration relies on that to move on to palette bits and then to
// the channel sum.
int kwMetaImage::getCompressedBitsPerPixel() const {
  const T::Compressed* row = findRow(T::kCompressed, canonicalName());
  return row != nullptr ? row->bits : 0;
}
int kwMetaImage::getPaletteIndexBits() const {
  const T::Palette* row = findRow(T::kPalettes, canonicalName());
  return row != nullptr ? row->indexBits : 0;
}
// Needs the palette flag as well as the table row, so a format reports 0 until registration has
// set its flags.
int kwMetaImage::getPaletteSize() const {
  const T::Palette* row = findRow(T::kPalettes, canonicalName());
  return row != nullptr && hasPalette() ? row->bytes : 0;
}
// The four colour getters parse the name anew on each call; nothing is cached.
int kwMetaImage::getRedBits() const { return channelsOf(canonicalName()).red; }
int kwMetaImage::getGreenBits() const { return channelsOf(canonicalName()).green; }
int kwMetaImage::getBlueBits() const { return channelsOf(canonicalName()).blue; }
int kwMetaImage::getAlphaBits() const { return channelsOf(canonicalName()).alpha; }
int kwMetaImage::getLuminanceBits() const {
  const T::NamedValue* row = findRow(T::kLuminance, canonicalName());
  return row != nullptr ? row->value : 0;
}
int kwMetaImage::getDepthBits() const {
  const T::Depth* row = findRow(T::kDepth, canonicalName());
  return row != nullptr ? row->depth : 0;
}
int kwMetaImage::getStencilBits() const {
  const T::Depth* row = findRow(T::kDepth, canonicalName());
  return row != nullptr ? row->stencil : 0;
}
int kwMetaImage::getFillerBits() const {
  const T::NamedValue* row = findRow(T::kFiller, canonicalName());
  return row != nullptr ? row->value : 0;
}
// Uses the format's own name, since tiling belongs to the platform format and not to its canonical
// one. Without a row a tile is 1 x 1.
int kwMetaImage::getTileWidth() const {
  const T::TileSize* row = findRow(T::kTileSizes, _name.c_str());
  return row != nullptr ? row->width : 1;
}
int kwMetaImage::getTileHeight() const {
  const T::TileSize* row = findRow(T::kTileSizes, _name.c_str());
  return row != nullptr ? row->height : 1;
}

// Canonical formats are never big-endian here, whatever platform the program runs on.
bool kwMetaImage::isBigEndian() const { return !isCanonical() && !isLittleEndianPlatform(getPlatform()); }

int kwMetaImage::getPitchAlignment(int) const { return 1; }

// Gives the byte multiple that a row's pitch is rounded up to. The width argument is the
// block-aligned width in pixels, and only the PS3 case uses it.
int kwPlatformMetaImage::getPitchAlignment(int alignedWidth) const {
  switch (_platform) {
    case KW_GFX_PLATFORM_QUERN:
    case KW_GFX_PLATFORM_OSX:
    case KW_GFX_PLATFORM_RASPI:
    case KW_GFX_PLATFORM_ANDROID:
    case KW_GFX_PLATFORM_MARMALADE:
      // Plain pixel rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and get a pitch
      // of 16. Compressed and palette rows are not padded.
      return isCompressed() || hasPalette() ? 1 : 4;
    case KW_GFX_PLATFORM_WII:
      // For tiled formats getLevelSize uses this same value as the number of bytes in one tile.
      return _bitsPerPixel >= 32 && _bitsPerPixel <= 39 ? 64 : 32;
    case KW_GFX_PLATFORM_PS3:
      return isTile() ? 1 : alignedWidth;
    default:
      return 1;
  }
}

// getLevelSize rounds each level up to this multiple, so it affects the offsets of all later
// levels, not just the first address.
int kwPlatformMetaImage::getMemoryAlignment() const {
  switch (_platform) {
    case KW_GFX_PLATFORM_WII: return 32;
    case KW_GFX_PLATFORM_XENON: return 4096;
    case KW_GFX_PLATFORM_PS3: return 128;
    case KW_GFX_PLATFORM_CAFE: return 8192;
    default: return 1;
  }
}

// ---- Sizes ----

namespace {

// Bytes in one row of blocks. With 4 x 4 blocks at 4 bits per pixel, width 10 aligns to 12, which
// is 3 blocks, 192 bits and 24 bytes. Those bytes cover four pixel rows.
int canonicalPitch(const kwMetaImage& format, int width) {
  const int bw = format.getBlockWidth();
  // The mask rounds correctly only when the block width is a power of two.
  const int aw = (width + bw - 1) & -bw;
  const int bits = format.isCompressed() ? format.getCompressedBitsPerPixel() : format.getBitsPerPixel();
  int blocks = aw / bw;
  // Even a width of zero occupies one block, so the pitch does not fall to zero for lack of width.
  if (blocks < 1) blocks = 1;
  const int bh = format.getBlockHeight();
  // Adding 7 before the shift keeps a partly used last byte: 5 pixels of 4 bits are 20 bits and
  // take 3 bytes.
  const int bytes = (bits * bh * bw * blocks + 7) >> 3;
  return roundUp(bytes, format.getPitchAlignment(aw));
}

}  // namespace

int kwCanonicalMetaImage::getPitch(int width) const { return canonicalPitch(*this, width); }

int kwPlatformMetaImage::getPitch(int width) const {
  // Only this platform pads its rows to whole tiles; the others share the canonical formula and
  // differ just in pitch alignment.
  if (_platform != KW_GFX_PLATFORM_WII) return canonicalPitch(*this, width);
  const int bw = getBlockWidth();
  const int aw = (width + bw - 1) & -bw;
  int blocks = aw / bw;
  if (blocks < 1) blocks = 1;
  int t = getTileWidth();
  // Tile widths are in pixels, while the count being rounded is in blocks four pixels wide.
  if (isCompressed()) t /= 4;
  if (t < 1) t = 1;
  // Rounds the block count up to whole tiles, then turns bits into bytes. With a tile width of 4,
  // 5 pixels of 16 bits become 8 pixels and 16 bytes. A compressed block holds 16 pixels, hence
  // the factor.
  return (((blocks + t - 1) & -t) * (isCompressed() ? 16 * _bitsPerPixel : _bitsPerPixel)) >> 3;
}

// Bytes of one depth slice of a level; getImageOffset multiplies by the depth. A null format gives
// 0.
int kwPlatformMetaImage::getLevelSize(KW_GFX_PLATFORM platform, const kwMetaImage* format, int width, int height) {
  if (format == nullptr) return 0;
  if (format->isTile() && platform == KW_GFX_PLATFORM_WII) {
    const int tw = format->getTileWidth();
    const int th = format->getTileHeight();
    // Bytes per tile times tiles across times tiles down. A 10 x 6 level with 4 x 4 tiles of 32
    // bytes needs 3 x 2 tiles, or 192 bytes.
    return format->getPitchAlignment(width) * (((width + tw - 1) & -tw) / tw) * (((height + th - 1) & -th) / th);
  }
  const int bh = format->getBlockHeight();
  int rows = ((height + bh - 1) & -bh) / bh;
  if (rows < 1) rows = 1;
  return roundUp(format->getPitch(width) * rows, format->getMemoryAlignment());
}

// Adds up the levels stored before the wanted position: images are the outer loop, levels the
// inner one. The palette is not included, so callers add its size themselves.
int kwCanonicalMetaImage::getImageOffset(int w, int h, int d, int levelCount, int imageCount, int level, int image) const {
  if (level == 0 && image == 0) return 0;
  if (h < 1) h = 1;
  if (d < 1) d = 1;
  const int bh = getBlockHeight();
  int total = 0;
  for (int i = 0; i < imageCount; ++i) {
    int wj = w;
    int hj = h;
    int dj = d;
    for (int j = 0; j < levelCount; ++j) {
      // Tested before the level is added, so the total is where the level starts and not where it
      // ends.
      if (i == image && j == level) return total;
      const int ah = (hj + bh - 1) & -bh;
      int rows = ah / bh;
      if (rows < 1) rows = 1;
      total += getPitch(wj) * dj * rows;
      // Halving rounds up, so a width of 5 goes on as 3, 2 and 1.
      wj = (wj + 1) >> 1;
      if (wj < 1) wj = 1;
      // The next height comes from the block-aligned one: with blocks 4 rows high, a height of 10
      // counts as 12 and is followed by 6, not 5.
      hj = (ah + 1) >> 1;
      if (hj < 1) hj = 1;
      dj = (dj + 1) >> 1;
      if (dj < 1) dj = 1;
    }
  }
  // Reached when no position matches, as with image equal to imageCount. The total is then the
  // size of all levels, which serves as the end offset.
  return total;
}

int kwPlatformMetaImage::getImageOffset(int w, int h, int d, int levelCount, int imageCount, int level, int image) const {
  if (level == 0 && image == 0) return 0;
  if (h < 1) h = 1;
  if (d < 1) d = 1;
  int total = 0;
  for (int i = 0; i < imageCount; ++i) {
    int wj = w;
    int hj = h;
    int dj = d;
    for (int j = 0; j < levelCount; ++j) {
      if (i == image && j == level) return total;
      // Each slice already includes the platform's memory alignment, so offsets here can be larger
      // than those of the canonical format for the same image.
      total += getLevelSize(getPlatform(), this, wj, hj) * dj;
      wj = (wj + 1) >> 1;
      if (wj < 1) wj = 1;
      hj = (hj + 1) >> 1;
      if (hj < 1) hj = 1;
      dj = (dj + 1) >> 1;
      if (dj < 1) dj = 1;
    }
  }
  return total;
}

// Returns 1 when the size is allowed, else 0. The power-of-two, square and minimum or maximum
// limits are looked up by the format's own name, while block sizes come from the canonical one.
int kwMetaImage::isSizeSupported(int width, int height, int level, bool checkBlocks) const {
  const char* own = _name.c_str();
  if (inList(T::kPowerOfTwo, own) && !(isPowerOfTwo(width) && isPowerOfTwo(height))) return 0;
  if (inList(T::kSquare, own) && width != height) return 0;
  if (checkBlocks) {
    if (width % getBlockWidth() != 0 || height % getBlockHeight() != 0) return 0;
    if (!isCanonical() && !isTile() && getPlatform() == KW_GFX_PLATFORM_PS3 && getPitch(width) < 16) return 0;
  }
  const T::Compressed* row = findRow(T::kCompressed, own);
  if (row == nullptr || (row->minimum == 0 && row->maximum == 0)) return 1;
  int w = width;
  int h = height;
  // The minimum is checked on a reduced size: width 64 with level 3 is tested as 64 >> 2 = 16. The
  // upper bound keeps the shift count valid; outside the range the full size is tested.
  if (level >= 2 && level < 32) {
    w = width >> (level - 1);
    h = height >> (level - 1);
  }
  if (row->minimum != 0 && (w < h ? w : h) < row->minimum) return 0;
  // The maximum applies to the full size, since the first level is the largest.
  if (row->maximum != 0 && (width > height ? width : height) > row->maximum) return 0;
  return 1;
}

// ---- Platform variants ----

kwMetaImage* kwMetaImage::getPlatformMetaImage(KW_GFX_PLATFORM platform) const {
  const char* name = platformOfPair(pairTable(platform), canonicalName());
  return name != nullptr ? kwMetaImageInfo::getMetaImage(Core::kwStringRef(name)) : nullptr;
}

kwMetaImage* kwMetaImage::getTileMetaImage(KW_GFX_PLATFORM platform) const {
  const char* name = platformOfPair(tilePairTable(platform), canonicalName());
  return name != nullptr ? kwMetaImageInfo::getMetaImage(Core::kwStringRef(name)) : nullptr;
}

// Prefers a tiled format over the plain platform one. On PS3 tiles are considered only when both
// sides are powers of two. A null result means there is no platform format to convert to.
kwMetaImage* kwCanonicalMetaImage::getBestPlatformFormat(KW_GFX_PLATFORM platform, int width, int height) {
  if (platform == KW_GFX_PLATFORM_XENON) return nullptr;
  const bool skipTiles = platform == KW_GFX_PLATFORM_PS3 && !(isPowerOfTwo(width) && isPowerOfTwo(height));
  if (!skipTiles) {
    if (kwMetaImage* tiled = getTileMetaImage(platform)) return tiled;
  }
  return getPlatformMetaImage(platform);
}

// ---- OpenGL ES ----

unsigned kwMetaImage::getOglFormat() const {
  const T::GlValue* row = findRow(T::kUpload, _name.c_str());
  return row != nullptr ? row->value : 0u;
}

// Tries the format's own row, then the row of its reversed twin, and finally falls back on the
// upload format, which may be 0.
unsigned kwMetaImage::getOglRenderbufferFormat() const {
  const T::GlValue* row = findRow(T::kRenderbuffer, _name.c_str());
  if (row == nullptr) {
    // A reversed twin stores the same channels: its row serves both.
    if (const T::Twin* twin = findRow(T::kReversedTwins, _name.c_str())) row = findRow(T::kRenderbuffer, twin->twin);
  }
  return row != nullptr ? row->value : getOglFormat();
}

kwMetaImage* kwMetaImage::getReversedTwin() const {
  const T::Twin* twin = findRow(T::kReversedTwins, _name.c_str());
  return twin != nullptr ? kwMetaImageInfo::getMetaImage(Core::kwStringRef(twin->twin)) : nullptr;
}

bool kwMetaImage::isUploadReversed() const { return inList(T::kReversedUploads, _name.c_str()); }

kwMetaImage* kwMetaImage::getMetaImageFromOglFormat(unsigned value) {
  for (const T::GlValue& row : T::kUpload) {
    if (row.value == value) return kwMetaImageInfo::getMetaImage(Core::kwStringRef(row.name));
  }
  return nullptr;
}

// ---- Conversion graph ----

int kwMetaImage::addConvertFunction(kwMetaImage* to, const kwImage2ConvertFunction& function) {
  if (to == nullptr || function.function == nullptr || _formats == nullptr || _functions == nullptr) return 1;
  // A second edge to the same format is refused with 1, so the first function entered stays in
  // use.
  if (_formats->find(to) >= 0) return 1;
  // The two lists run in parallel: an index found in _formats picks the function in _functions.
  // Both must grow together and in the same order.
  _formats->append(to);
  _functions->append(function);
  return 0;
}

bool kwMetaImage::canConvertTo(kwMetaImage* to) const {
  // Two platform formats are refused even if an edge is listed. Only a direct edge counts; no path
  // through other formats is searched.
  if (to == nullptr || (!isCanonical() && !to->isCanonical()) || _formats == nullptr) return false;
  return _formats->find(to) >= 0;
}

// Returns 0 when an edge exists and 1 otherwise. A null out pointer turns the call into a plain
// test, and on failure out is left untouched.
int kwMetaImage::getConvertFunction(kwMetaImage* to, kwImage2ConvertFunction* out) const {
  if (to == nullptr || _formats == nullptr || _functions == nullptr) return 1;
  const int index = _formats->find(to);
  if (index < 0) return 1;
  if (out != nullptr) *out = (*_functions)[index];
  return 0;
}

// ---- Registration ----

void kwMetaImage::registerAllMetaImages() {
  kwMetaImageInfo::getClassMetaSafe();
  kwMetaImageInfo* info = kwMetaImageInfo::getCurrent();
  // A filled list means the work is done. This check lets both registration hooks call in,
  // whichever class is completed last.
  if (info == nullptr || info->_metaImages == nullptr || info->_metaImages->getCount() != 0) return;
  kwMetaImageList* list = info->_metaImages;
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdStatic);
  for (const char* name : T::kCanonical) {
    auto* format = static_cast<kwMetaImage*>(kwCanonicalMetaImage::getClassMetaSafe()->createInstance(pool));
    if (format == nullptr) continue;
    format->_name.assign(name);
    // Pointing to itself makes canonicalName give the format's own name, so canonical and platform
    // formats share the same lookups.
    format->_canonical = format;
    format->_properties |= kwMetaImageCanonical;
    list->append(format);
    // The list entry keeps the format from here on; only the creation reference is dropped.
    format->release();
  }
  for (const T::PlatformName& entry : T::kPlatformFormats) {
    auto* format = static_cast<kwPlatformMetaImage*>(kwPlatformMetaImage::getClassMetaSafe()->createInstance(pool));
    if (format == nullptr) continue;
    format->_name.assign(entry.name);
    // The second pass tells the two kinds apart by this bit before it casts to
    // kwPlatformMetaImage, so it must be right by then.
    format->_properties &= static_cast<uint8_t>(~kwMetaImageCanonical);
    list->append(format);
    format->release();
  }
  // Has to follow both loops, because the table is built once and stores list positions, and
  // precede the linking, because getMetaImage reads the table.
  kwMetaImageInfo::buildNameTable();
  for (int i = 0; i < list->getCount(); ++i) {
    kwMetaImage* format = list->getAt(i);
    if (!format->isCanonical()) {
      const char* canonical = nullptr;
      // Plain pairs are searched before tiled ones, and the lowest platform number with a match
      // wins.
      for (int p = 0; p < 14 && canonical == nullptr; ++p) canonical = canonicalOfPair(pairTable(p), format->_name.c_str());
      for (int p = 0; p < 14 && canonical == nullptr; ++p) canonical = canonicalOfPair(tilePairTable(p), format->_name.c_str());
      format->_canonical = canonical != nullptr ? kwMetaImageInfo::getMetaImage(Core::kwStringRef(canonical)) : nullptr;
      const T::PlatformName* row = findRow(T::kPlatformFormats, format->_name.c_str());
      static_cast<kwPlatformMetaImage*>(format)->_platform = row != nullptr ? row->platform : 0;
    }
    const char* c = format->canonicalName();
    // The first source that is not zero gives the size: compressed bits, palette index bits, then
    // the sum of all channels. A depth of 24 with a stencil of 8 gives 32. The canonical link must
    // already be set, as these lookups use it.
    int bits = format->getCompressedBitsPerPixel();
    if (bits == 0) bits = format->getPaletteIndexBits();
    if (bits == 0) {
      const T::Channels ch = channelsOf(c);
      bits = ch.red + ch.green + ch.blue + ch.alpha + format->getLuminanceBits() + format->getDepthBits() +
             format->getStencilBits() + format->getFillerBits();
    }
    format->_bitsPerPixel = static_cast<uint8_t>(bits);
    // Only the canonical bit survives; the other flags are worked out afresh from the tables.
    uint8_t flags = format->_properties & kwMetaImageCanonical;
    bool tiled = false;
    for (int p = 0; p < 14 && !tiled; ++p) {
      const PairTable table = tilePairTable(p);
      for (size_t k = 0; k < table.count; ++k) tiled = tiled || same(table.pairs[k].platform, format->_name.c_str());
    }
    if (tiled) flags |= kwMetaImageTile;
    if (format->getCompressedBitsPerPixel() > 0) flags |= kwMetaImageCompressed;
    if (format->getPaletteIndexBits() > 0) flags |= kwMetaImagePalette;
    if (inList(T::kSrgb, c)) flags |= kwMetaImageSrgb;
    if (inList(T::kFloatingPoint, c)) flags |= kwMetaImageFloatingPoint;
    format->_properties = flags;
  }
}

// ---- The info object ----

kwMetaImage* kwMetaImageInfo::getMetaImage(const Core::kwStringRef& name) {
  kwMetaImageInfo* info = sCurrent;
  // Lookups return null until buildNameTable has run, and for empty or unknown names, so callers
  // must be ready for null.
  if (info == nullptr || info->_metaImagesTable == nullptr || info->_metaImages == nullptr || name.isEmpty()) return nullptr;
  int index = -1;
  if (!info->_metaImagesTable->lookupWithHash(name, Core::kwHashTraits<Core::kwStringRef>::hash(name), index)) return nullptr;
  if (index < 0 || index >= info->_metaImages->getCount()) return nullptr;
  return info->_metaImages->getAt(index);
}

kwMetaImageList* kwMetaImageInfo::getMetaImages() { return sCurrent != nullptr ? sCurrent->_metaImages : nullptr; }

void kwMetaImageInfo::buildNameTable() {
  kwMetaImageInfo* info = sCurrent;
  // An existing table is never rebuilt, so formats appended later would not be found by name.
  if (info == nullptr || info->_metaImagesTable != nullptr || info->_metaImages == nullptr) return;
  auto* table = static_cast<Core::kwStringIntHashTable*>(
      Core::kwStringIntHashTable::getClassMetaSafe()->createInstance(info->getMemoryPool()));
  if (table == nullptr) return;
  const int count = info->_metaImages->getCount();
  table->activate(static_cast<unsigned>(count > 0 ? 2 * count : 256));
  info->_metaImagesTable = table;
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  const Core::kwName space("metaimages");
  for (int i = 0; i < count; ++i) {
    kwMetaImage* format = info->_metaImages->getAt(i);
    // The stored value is the position in the list, so reordering or removing entries afterwards
    // would make names lead to the wrong format.
    table->insert(format->_name, i, Core::kwHashTraits<Core::kwStringRef>::hash(format->_name));
    if (handles != nullptr) {
      Core::kwHandle handle;
      handles->add(handle, format, Core::kwHandleName(space, Core::kwName(format->_name.c_str())), false);
      // The format is marked as having a handle only when the manager really produced one.
      if (!handle.isNull()) format->setCountBits(Core::kwObjectHasHandleBit);
    }
  }
}

void kwMetaImageInfo::startUp() {
  // The namespace is added before any format exists, since buildNameTable later enters the format
  // names into it.
  if (Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance()) {
    handles->addSystemNamespace(Core::kwStringRef("metaimages"));
  }
  auto* info = static_cast<kwMetaImageInfo*>(
      kwMetaImageInfo::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdStatic)));
  // The new object is in place before the old one is released, so sCurrent never points to a
  // released object.
  kwMetaImageInfo* previous = sCurrent;
  sCurrent = info;
  Core::kwObjectRelease(previous);
}

void kwMetaImageInfo::shutDown() {
  kwMetaImageInfo* info = sCurrent;
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  // Names are removed while the info object is still held, because they are read from the formats
  // in its list.
  if (info != nullptr && info->_metaImages != nullptr && handles != nullptr) {
    const Core::kwName space("metaimages");
    for (int i = 0; i < info->_metaImages->getCount(); ++i) {
      handles->removeName(Core::kwHandleName(space, Core::kwName(info->_metaImages->getAt(i)->_name.c_str())));
    }
  }
  // Cleared before the release, so a lookup made during teardown gets null and not an object being
  // destroyed.
  sCurrent = nullptr;
  Core::kwObjectRelease(info);
  // Comes after the names in it are removed, and runs even if no info object was there.
  if (handles != nullptr) handles->removeSystemNamespace(Core::kwStringRef("metaimages"));
}

}  // namespace Gfx
