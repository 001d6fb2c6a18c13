#pragma once

#include "core/object/meta/named_object.h"
#include "gfx/device/gfx_statics.h"
#include "math/vec4.h"
#include "math/meta/math_meta_fields.h"

// An image: pixel data of one pixel format in levels and images (rows
// bottom first).
//
// First form: registered with the fields the class registration names;
// the image step adds the size and level fields, allocation, locking and
// the pixel iterator.

namespace Gfx {

class kwMetaImage;

#define KW_FIELDS_kwImage2(F)                                                                             \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwMetaImage>(), kwConstructKindIs{2}, kwDeepCopy{1})        \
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
  kwMetaImage* _format = nullptr;  // counted; the pixel format
  int _texHandle = -1;             // texture made of the image; runtime only
  void* _lockedMemory = nullptr;   // runtime only
  bool _oglDiscardOriginalImage = true;
  inline static bool _makeAbstract = true;
  inline static bool _makeConcrete = true;
  Math::kwVec4f _colorScale;
  Math::kwVec4f _colorBias;
};

}  // namespace Gfx
