#pragma once

#include <cstdint>

#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"

// A texture of the device (named by its index in the texture pool).
//
// First form: registered with every field; the texture step adds the
// upload and the binding.

namespace Gfx {

class kwMetaImage;
class kwImage2;

#define KW_FIELDS_kwTexture(F)                                                                           \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwMetaImage>(), kwNotCounted(), kwNotPersistent())         \
  F(_width, kwIntMetaField)                                                                              \
  F(_height, kwIntMetaField)                                                                             \
  F(_levelCount, kwIntMetaField)                                                                         \
  F(_imageCount, kwIntMetaField)                                                                         \
  F(_image, kwObjectRefMetaField, kwRefersTo<kwImage2>(), kwNotCounted(), kwNotPersistent())             \
  F(_ownsImage, kwBoolMetaField, kwNotPersistent())                                                      \
  F(_size, kwIntMetaField, kwNotPersistent())                                                            \
  F(_glName, kwUnsignedIntMetaField, kwDefault(0x7FFFFFFFu))                                             \
  F(_glTextureTarget, kwUnsignedIntMetaField)                                                            \
  F(_glTextureImage, kwUnsignedIntMetaField)                                                             \
  F(_glTextureBinding, kwUnsignedIntMetaField)                                                           \
  F(_minFilter, kwUnsignedIntMetaField)                                                                  \
  F(_magFilter, kwUnsignedIntMetaField)                                                                  \
  F(_wrapU, kwUnsignedIntMetaField)                                                                      \
  F(_wrapV, kwUnsignedIntMetaField)                                                                      \
  F(_source, kwEnumMetaField, kwEnumOf{&KW_GFX_TEXTURE_SOURCE_getMetaEnum}, kwNotPersistent())

class kwTexture : public Core::kwObject {
  KW_CLASS(kwTexture, Core::kwObject, KW_FIELDS_kwTexture)
  kwTexture() = default;
  kwMetaImage* _format = nullptr;  // not counted, not saved
  int _width = 0;                  // level 0
  int _height = 0;
  int _levelCount = 0;
  int _imageCount = 0;             // 1, or 6 for a cube map
  kwImage2* _image = nullptr;      // counted only with _ownsImage; not saved
  bool _ownsImage = false;
  int _size = 0;                   // bytes of all levels of all images
  uint32_t _glName = 0x7FFFFFFFu;  // GL texture name; 0x7FFFFFFF: none
  uint32_t _glTextureTarget = 0;   // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP
  uint32_t _glTextureImage = 0;    // image target of the first image
  uint32_t _glTextureBinding = 0;  // the binding query of the target
  uint32_t _minFilter = 0;         // OpenGL ES values last set (0: never)
  uint32_t _magFilter = 0;
  uint32_t _wrapU = 0;
  uint32_t _wrapV = 0;
  int _source = 0;                 // KW_GFX_TEXTURE_SOURCE
};
KW_GFX_OBJECT_POOL(kwTexturePool, kwTexture)

}  // namespace Gfx
