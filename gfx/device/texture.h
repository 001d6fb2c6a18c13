#pragma once

#include <cstdint>

#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"

// A texture of the device (named by its index in the texture pool).
//
// First form: registered with the fields the class registration names;
// the texture step adds the upload, binding and the remaining state.

namespace Gfx {

class kwMetaImage;
class kwImage2;

#define KW_FIELDS_kwTexture(F)                                                                           \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwMetaImage>(), kwNotCounted(), kwNotPersistent())         \
  F(_image, kwObjectRefMetaField, kwRefersTo<kwImage2>(), kwNotCounted(), kwNotPersistent())             \
  F(_ownsImage, kwBoolMetaField, kwNotPersistent())                                                      \
  F(_size, kwIntMetaField, kwNotPersistent())                                                            \
  F(_glName, kwUnsignedIntMetaField, kwDefault(0x7FFFFFFFu))                                             \
  F(_source, kwEnumMetaField, kwEnumOf{&KW_GFX_TEXTURE_SOURCE_getMetaEnum}, kwNotPersistent())

class kwTexture : public Core::kwObject {
  KW_CLASS(kwTexture, Core::kwObject, KW_FIELDS_kwTexture)
  kwTexture() = default;
  kwMetaImage* _format = nullptr;  // not counted, not saved
  kwImage2* _image = nullptr;      // not counted, not saved
  bool _ownsImage = false;
  int _size = 0;
  uint32_t _glName = 0x7FFFFFFFu;  // GL texture name
  int _source = 0;                 // KW_GFX_TEXTURE_SOURCE
};
KW_GFX_OBJECT_POOL(kwTexturePool, kwTexture)

}  // namespace Gfx
