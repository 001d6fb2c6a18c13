#pragma once

#include <cstdint>

#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"

// A texture of the device (named by its index in the texture pool), its
// upload from image levels and the setting of its source.

namespace Gfx {

class kwMetaImage;
class kwImage2;
struct kwImageLevel;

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
  // Sends the positions from begin up to end (every level of every
  // image, the palette with level 0 of image 0); 1, or 0 when the format
  // has no OpenGL ES upload or the driver reports an error. A texture the
  // driver already holds in full takes plain pixels as a replacement of
  // its texels (its size and format never change). With restoreBinding the
  // binding of the target is read first and put back; without, the texture
  // stays bound to the active unit and the caller knows what to rebind.
  // A picture area (pictureWidth x pictureHeight texels from the top left
  // of level 0, both above 0) limits a replacement of a one-level texture
  // to that area's rows, and with rowLength (the driver takes
  // GL_UNPACK_ROW_LENGTH) to the area itself; the texels outside it keep
  // what the first upload gave them.
  int upload(kwImageLevel begin, const kwImageLevel& end, bool restoreBinding = true, int pictureWidth = 0,
             int pictureHeight = 0, bool rowLength = false);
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
  // Not reflected: what the driver holds.
  bool _specified = false;         // every level of every image was sent
  bool _filtersPending = false;    // _minFilter/_magFilter wait for the next upload
};
KW_GFX_OBJECT_POOL(kwTexturePool, kwTexture)

// Takes the image as the texture's source (a reference when own is set)
// and uploads it; 1, or 0 when the image cannot be locked or the upload
// fails.
template <class T>
int kwTextureSetSource(T* texture, kwImage2* image, bool own);
template <>
int kwTextureSetSource<kwTexture>(kwTexture* texture, kwImage2* image, bool own);

}  // namespace Gfx
