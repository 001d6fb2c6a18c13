#pragma once

#include <cstdint>

#include "core/io/objects/info.h"
#include "core/object/containers/hash_tables.h"
#include "core/runtime/text/string_ref.h"
#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"

// The pixel-format registry: one meta image per pixel format, made once
// when the class registers (65 canonical formats, 46 platform formats), all
// in the info object's list and name table and bound to the handle names
// ("metaimages", name). Names list the channels from the least significant
// bit upwards ("r5g6b5": red in bits 0-4); a suffix names the platform.
//
// Every property is looked up in constant tables by the format's canonical
// name, except the name lists of the size rules, the size limits of the
// compressed table and the tile sizes, which use the format's own name.
// Read-only after start-up except the conversion lists (_formats,
// _functions), which the first image conversion fills.

namespace Gfx {

class kwImage2;
struct kwImageLevel;

// A conversion between two level descriptors, destination first; 0 on
// success. Flag bit 0: converts the whole image in one call.
struct kwImage2ConvertFunction {
  int (*function)(kwImageLevel* destination, const kwImageLevel* source) = nullptr;
  uint8_t flags = 0;
};

class kwMetaImage;
KW_GFX_NON_COUNTED_OBJECT_LIST(kwNonRefCountedMetaImageList, kwMetaImage)

#define KW_FIELDS_kwMetaImage(F)                                                                                 \
  F(_name, kwStringMetaField)                                                                                    \
  F(_canonical, kwObjectRefMetaField, kwRefersTo<kwMetaImage>(), kwNotCounted(), kwConstructKindIs{2}, kwDeepCopy{1}) \
  F(_bitsPerPixel, kwUnsignedCharMetaField)                                                                      \
  F(_properties, kwUnsignedCharMetaField)                                                                        \
  F(_formats, kwObjectRefMetaField, kwRefersTo<kwNonRefCountedMetaImageList>(), kwConstruct(), kwReconstruct(), kwDeepCopy{1}) \
  F(_functions, kwObjectRefMetaField, kwRefersTo<kwImage2ConvertFunctionList>(), kwConstruct(), kwReconstruct(), kwDeepCopy{1}) \
  F(_isTile, kwBitFieldMetaField)                     \
  F(_isCanonical, kwBitFieldMetaField)                \
  F(_isCompressed, kwBitFieldMetaField)               \
  F(_hasPalette, kwBitFieldMetaField)                 \
  F(_isSrgb, kwBitFieldMetaField)                     \
  F(_isFloatingPoint, kwBitFieldMetaField)

// Flag bits of `_properties`.
enum : uint8_t {
  kwMetaImageTile = 1u << 0,
  kwMetaImageCanonical = 1u << 1,
  kwMetaImageCompressed = 1u << 2,
  kwMetaImagePalette = 1u << 3,
  kwMetaImageSrgb = 1u << 4,
  kwMetaImageFloatingPoint = 1u << 5,
};

class kwMetaImage : public Core::kwObject {
 public:
  // The conversion functions of a format (8-byte elements in the host's
  // record form: a function pointer and its flags).
  KW_GFX_DATA_LIST(kwImage2ConvertFunctionList, kwImage2ConvertFunction)

 private:
  KW_CLASS(kwMetaImage, Core::kwObject, KW_FIELDS_kwMetaImage)
  kwMetaImage() = default;

  // ---- The three operations meta images add, in slot order ----
  virtual int getPitch(int width) const = 0;
  virtual int getImageOffset(int width, int height, int depth, int levelCount, int imageCount, int level, int image) const = 0;
  virtual kwMetaImage* getBestPlatformFormat(KW_GFX_PLATFORM platform, int width, int height) = 0;

  // ---- Properties ----
  const Core::kwStringRef& getName() const { return _name; }
  kwMetaImage* getCanonical() const { return _canonical; }
  int getBitsPerPixel() const { return _bitsPerPixel; }
  bool isTile() const { return (_properties & kwMetaImageTile) != 0; }
  bool isCanonical() const { return (_properties & kwMetaImageCanonical) != 0; }
  bool isCompressed() const { return (_properties & kwMetaImageCompressed) != 0; }
  bool hasPalette() const { return (_properties & kwMetaImagePalette) != 0; }
  bool isSrgb() const { return (_properties & kwMetaImageSrgb) != 0; }
  bool isFloatingPoint() const { return (_properties & kwMetaImageFloatingPoint) != 0; }
  int getBlockWidth() const;
  int getBlockHeight() const;
  int getCompressedBitsPerPixel() const;
  int getPaletteIndexBits() const;
  int getPaletteSize() const;
  int getRedBits() const;
  int getGreenBits() const;
  int getBlueBits() const;
  int getAlphaBits() const;
  int getLuminanceBits() const;
  int getDepthBits() const;
  int getStencilBits() const;
  int getFillerBits() const;
  int getTileWidth() const;
  int getTileHeight() const;
  virtual KW_GFX_PLATFORM getPlatform() const { return KW_GFX_PLATFORM_DEFAULT; }
  bool isBigEndian() const;

  // ---- Sizes ----
  int getImageSize(int width, int height, int depth, int levelCount, int imageCount) const {
    return getImageOffset(width, height, depth, levelCount, imageCount, -1, -1);
  }
  virtual int getMemoryAlignment() const { return 1; }
  virtual int getPitchAlignment(int alignedWidth) const;
  // 1 when a level of the size fits the format, else 0.
  int isSizeSupported(int width, int height, int level, bool checkBlocks) const;

  // ---- Platform variants ----
  kwMetaImage* getPlatformMetaImage(KW_GFX_PLATFORM platform) const;
  kwMetaImage* getTileMetaImage(KW_GFX_PLATFORM platform) const;

  // ---- OpenGL ES ----
  // The upload value: (format << 16) | type for glTexImage2D, or a
  // compressed internal format (upper half 0); 0 for none.
  unsigned getOglFormat() const;
  // The renderbuffer format (of the reversed twin when the format has no
  // row of its own), else the upload value, else 0.
  unsigned getOglRenderbufferFormat() const;
  // The format holding the same 16-bit channels in reverse order
  // ("r5g6b5_quern" and "b5g6r5_quern", ...), or null.
  kwMetaImage* getReversedTwin() const;
  // Whether the upload value reads the pixels with their channels
  // reversed: such formats are uploaded through their twin.
  bool isUploadReversed() const;
  // The format of the first upload-table row with that value, or null.
  static kwMetaImage* getMetaImageFromOglFormat(unsigned value);

  // ---- Conversion graph ----
  int addConvertFunction(kwMetaImage* to, const kwImage2ConvertFunction& function);
  bool canConvertTo(kwMetaImage* to) const;
  int getConvertFunction(kwMetaImage* to, kwImage2ConvertFunction* out) const;

  // Creates every format (once; the class's finish hook).
  static void registerAllMetaImages();

  kwMetaImage* _canonical = nullptr;  // not counted; a canonical format points to itself
  uint8_t _properties = 0;            // the six flags above
  Core::kwStringRef _name;
  uint8_t _bitsPerPixel = 0;
  kwNonRefCountedMetaImageList* _formats = nullptr;   // formats converted to directly
  kwImage2ConvertFunctionList* _functions = nullptr;  // one per entry of _formats
  // The six one-bit fields over `_properties` (bits 0 to 5, read and
  // written as booleans) have no storage of their own.
  static constexpr uint8_t _isTile = 0;
  static constexpr uint8_t _isCanonical = 0;
  static constexpr uint8_t _isCompressed = 0;
  static constexpr uint8_t _hasPalette = 0;
  static constexpr uint8_t _isSrgb = 0;
  static constexpr uint8_t _isFloatingPoint = 0;

 protected:
  // The canonical's name (the key of the property tables).
  const char* canonicalName() const;
  int blockWidth() const { return getBlockWidth(); }
};

class kwCanonicalMetaImage : public kwMetaImage {
  KW_CLASS(kwCanonicalMetaImage, kwMetaImage, KW_NO_FIELDS)
  kwCanonicalMetaImage() = default;
  int getPitch(int width) const override;
  int getImageOffset(int width, int height, int depth, int levelCount, int imageCount, int level, int image) const override;
  kwMetaImage* getBestPlatformFormat(KW_GFX_PLATFORM platform, int width, int height) override;
};

#define KW_FIELDS_kwPlatformMetaImage(F) F(_platform, kwEnumMetaField, kwEnumOf{&KW_GFX_PLATFORM_getMetaEnum})

class kwPlatformMetaImage : public kwMetaImage {
  KW_CLASS(kwPlatformMetaImage, kwMetaImage, KW_FIELDS_kwPlatformMetaImage)
  kwPlatformMetaImage() = default;
  int getPitch(int width) const override;
  int getImageOffset(int width, int height, int depth, int levelCount, int imageCount, int level, int image) const override;
  // The format itself, whatever the platform and size.
  kwMetaImage* getBestPlatformFormat(KW_GFX_PLATFORM, int, int) override { return this; }
  KW_GFX_PLATFORM getPlatform() const override { return static_cast<KW_GFX_PLATFORM>(_platform); }
  int getMemoryAlignment() const override;
  int getPitchAlignment(int alignedWidth) const override;
  // Bytes of one slice of one level.
  static int getLevelSize(KW_GFX_PLATFORM platform, const kwMetaImage* format, int width, int height);

  int _platform = KW_GFX_PLATFORM_DEFAULT;
};

KW_GFX_OBJECT_LIST(kwMetaImageList, kwMetaImage)

#define KW_FIELDS_kwMetaImageInfo(F)                                                                     \
  F(_metaImages, kwObjectRefMetaField, kwRefersTo<kwMetaImageList>(), kwConstruct(), kwReconstruct())    \
  F(_metaImagesTable, kwObjectRefMetaField, kwRefersTo<Core::kwStringIntHashTable>())

// The registry itself: the list of every format (counted, registration
// order) and the name table. One exists while the engine runs.
class kwMetaImageInfo : public Core::kwInfo {
  KW_CLASS(kwMetaImageInfo, Core::kwInfo, KW_FIELDS_kwMetaImageInfo)
  kwMetaImageInfo() = default;

  // The format of a name (case-sensitive), or null.
  static kwMetaImage* getMetaImage(const Core::kwStringRef& name);
  static kwMetaImageList* getMetaImages();
  static void buildNameTable();
  static void startUp();
  static void shutDown();
  static kwMetaImageInfo* getCurrent() { return sCurrent; }

  kwMetaImageList* _metaImages = nullptr;              // created
  Core::kwStringIntHashTable* _metaImagesTable = nullptr;  // null until built

  static inline kwMetaImageInfo* sCurrent = nullptr;
};

}  // namespace Gfx
