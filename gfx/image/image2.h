#pragma once

#include <cstdint>

#include "gfx/image/image_level.h"

#include "core/object/handles/memory_handle.h"
#include "core/object/meta/named_object.h"
#include "gfx/device/gfx_statics.h"
#include "math/vec4.h"
#include "math/meta/math_meta_fields.h"

// An image: one or more images of one size (one, or six for a cube map),
// each a mip chain of one or more levels, in one pixel format, in one block
// of pixel memory owned through a memory handle. Rows are stored bottom
// first.
//
// Pixel memory: the format's palette (0 bytes for most formats), then
// image 0 levels 0 .. levelCount - 1, then image 1, and so on; level l of an
// image is max(1, size >> l) on each axis. An image with several levels has
// power-of-two sizes.
//
// An image is valid when width x height x depth is not 0 and it has a
// format, a level count, an image count and a data handle; every operation
// first checks this and fails (or does nothing) otherwise. Sizes are 16-bit
// fields: allocate refuses sides above 65535 and totals that do not fit a
// memory block, and an image read from an object file is checked once the
// file is loaded (a damaged one is reported and left without pixels).
//
// The lock count is a plain integer: an image must not be locked from two
// threads at once.

namespace Core {
class kwMemoryPool;
}

namespace Gfx {

class kwMetaImage;

// Fields in registration order (the members below are in memory order).
#define KW_FIELDS_kwImage2(F)                                                                             \
  F(_width, kwUnsignedShortMetaField)                                                                     \
  F(_height, kwUnsignedShortMetaField)                                                                    \
  F(_depth, kwUnsignedShortMetaField)                                                                     \
  F(_levelCount, kwUnsignedShortMetaField)                                                                \
  F(_imageCount, kwUnsignedShortMetaField)                                                                \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwMetaImage>(), kwConstructKindIs{2}, kwDeepCopy{1})        \
  F(_usageDeprecated, kwIntMetaField)                                                                     \
  F(_paddingDeprecated, kwUnsignedShortMetaField)                                                         \
  F(_data, kwMemoryRefHandleMetaField, kwElementsOf<Core::kwUnsignedCharMetaField>())                     \
  F(_lockCount, kwIntMetaField)                                                                           \
  F(_texHandle, kwIntMetaField, kwDefault(-1), kwNotPersistent(), kwShallowCopy{4}, kwDeepCopy{4},        \
    kwSetProperties{3u << 13})                                                                            \
  F(_lockedMemory, kwRawRefMetaField, kwNotPersistent())                                                  \
  F(_oglDiscardOriginalImage, kwBoolMetaField, kwDefault(true), kwNotPersistent())                        \
  F(_makeAbstract, kwStaticMetaField, KW_GFX_STATIC(kwImage2, _makeAbstract, kwBoolMetaField))            \
  F(_makeConcrete, kwStaticMetaField, KW_GFX_STATIC(kwImage2, _makeConcrete, kwBoolMetaField))            \
  F(_colorScale, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)))                \
  F(_colorBias, Math::kwVec4fMetaField)

class kwImage2 : public Core::kwNamedObject {
  KW_CLASS(kwImage2, Core::kwNamedObject, KW_FIELDS_kwImage2)
  kwImage2() = default;

  // ---- Object operations ----
  // Deletes the texture made from the image (when a visual context exists)
  // before the base release.
  void userRelease() override;
  // A copy is never locked, whatever the source was.
  void userShallowCopy(Core::kwObject* source) override;
  void userDeepCopy(Core::kwObject* source) override;
  // Checks the loaded fields, then scales down to "Gfx/@maxImageSize".
  void onFileLoaded() override;

  // ---- The two operations images add, in slot order ----
  // To the format's canonical when the class switch is on and the format
  // is a platform one; 0 when nothing had to be done.
  virtual int makeAbstract();
  // To the running platform's best format when the class switch is on.
  virtual int makeConcrete();

  // ---- Set-up ----
  // Sets up sizes and format and returns the byte size of the pixel memory
  // (palette included), or 0 when refused (image unchanged): an argument 0
  // or null, several levels of a size that is not a power of two, a side
  // or count above 65535, or a total beyond a memory block. Drops the old
  // pixels once accepted; allocates nothing.
  int allocate(int width, int height, int depth, int levelCount, int imageCount, kwMetaImage* format);
  // Zero-filled pixel memory from the "Image" pool, aligned for the format;
  // 0, or 1 when the image has data already, size is 0, the image is not
  // valid without its data, or the pool gives nothing.
  int allocateData(int size);
  // Binds caller memory (palette plus image size of the current set-up);
  // 0, or 1 when the image is not valid without its data.
  int attachData(void* memory, bool owns);
  // Hands the pixel memory to out (one more reference) and empties _data.
  void detachData(Core::kwMemoryHandle* out);

  // ---- Access ----
  // Nested: only the outermost lock locks the handle (waiting for a
  // contended one when wait is set). begin gets index 0, end imageCount x
  // levelCount. 0, or 1 when invalid or the handle cannot be locked.
  int lock(kwImageLevel* begin, kwImageLevel* end, bool wait);
  void unlock();

  // ---- Changes ----
  // To another pixel format through the conversion graph; new pixel
  // memory from pool (null: "Image"). 0 on success.
  int convert(kwMetaImage* format, Core::kwMemoryPool* pool = nullptr);
  // Makes this image a nearest-neighbour copy of source at the new size
  // (every level and image). 0 on success.
  int resize(kwImage2* source, int width, int height, int depth);

  bool isValid() const { return isValidWithoutData() && !_data.isNull(); }
  bool isValidWithoutData() const;
  kwMetaImage* getFormat() const { return _format; }
  // Palette plus image size of the set-up (0 when not set up).
  int getDataSize() const;
  // Palette plus image size of a set-up, or 0 when an argument is out of
  // range (below 1 or above 65535) or the total does not fit one memory
  // block. The total is bounded in 64 bits before the format's own (int)
  // arithmetic runs.
  static int computeDataSize(const kwMetaImage* format, int width, int height, int depth, int levelCount,
                             int imageCount);

  Math::kwVec4f _colorScale;       // read by no operation here
  Math::kwVec4f _colorBias;
  uint16_t _width = 0;             // level 0
  uint16_t _height = 0;
  uint16_t _depth = 0;             // 1 for 2D images
  uint16_t _levelCount = 0;        // mip levels per image
  uint16_t _imageCount = 0;        // 1, or 6 for a cube map
  kwMetaImage* _format = nullptr;  // counted; the pixel format
  int _usageDeprecated = 0;
  uint16_t _paddingDeprecated = 0;
  Core::kwMemoryHandle _data;      // the pixel memory
  int _lockCount = 0;              // nesting count of lock
  int _texHandle = -1;             // texture made of the image; runtime only
  void* _lockedMemory = nullptr;   // runtime only
  bool _oglDiscardOriginalImage = true;
  inline static bool _makeAbstract = true;
  inline static bool _makeConcrete = true;
};

}  // namespace Gfx
