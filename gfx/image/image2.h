#pragma once

#include <cstdint>

#include "core/object/handles/memory_handle.h"
#include "core/object/meta/named_object.h"
#include "gfx/device/gfx_statics.h"
#include "math/vec4.h"
#include "math/meta/math_meta_fields.h"

// An image: pixel data of one pixel format in levels and images (rows
// bottom first).
//
// First form: registered with every field; the image step adds
// allocation, locking and the pixel iterator.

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
