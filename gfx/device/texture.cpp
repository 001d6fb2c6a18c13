/*
 * Moves pixels from image levels or raw memory into GL textures, and keeps the device's record of
 * which texture each unit should use. Textures live in a pool and are named by their index there,
 * the handle that callers pass around. Both ways of setting a source end in one upload routine,
 * which specifies the storage the first time and later replaces plain texels in place. Choosing a
 * texture for a unit only notes the handle and marks the unit dirty; the GL binding happens when
 * the dirty units are applied. An upload that disturbs a unit's binding uses the same dirty bits
 * to have it repaired.
 */
#include "gfx/device/texture.h"

#include <cstring>
#include <vector>

#include "core/runtime/text/report.h"
#include "core/runtime/threads/spin_lock.h"
#include "gfx/device/ogl_visual_context.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_level.h"
#include "gfx/image/meta_image.h"

namespace Gfx {

// Marks a texture without a GL name. deleteTexture tests for it and writes it back, so a name is
// given to the driver for deletion once.
constexpr uint32_t kwNoTextureName = 0x7FFFFFFFu;

// ---- The upload ----

// GL_UNPACK_ROW_LENGTH (OpenGL ES 3, or GL_EXT_unpack_subimage).
constexpr GLenum kGlUnpackRowLength = 0x0CF2;

namespace {

// Errors left by earlier calls are not the upload's: they are taken off
// the driver's queue before it starts (bounded: a lost context may answer
// with errors for ever).
void drainGlErrors() {
  // The loop condition does the work: each test takes one error off the queue, and it stops at the
  // first GL_NO_ERROR or after 32 calls.
  for (int i = 0; i < 32 && kwGl->glGetError() != GL_NO_ERROR; ++i) {
  }
}

// 16-bit pixels of a format whose upload value reads its channels in
// reverse order, rewritten in its twin's order (see isUploadReversed).
void reverseChannels(const kwMetaImage* format, const uint8_t* from, size_t bytes, std::vector<uint8_t>& out) {
  // The vector is the caller's and is reused from level to level, so its memory is kept when a
  // smaller level follows a larger one.
  out.resize(bytes);
  const int red = format->getRedBits();
  const int alpha = format->getAlphaBits();
  // Works on whole 16-bit pixels; the test on i + 1 keeps an odd last byte from being read as half
  // a pixel. The memcpy calls avoid any demand on the alignment of the source.
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    uint16_t v = 0;
    std::memcpy(&v, from + i, 2);
    uint16_t w = 0;
    if (alpha == 0) {  // r5g6b5 -> b5g6r5
      // Green stays in the middle and the outer fields swap: 0xF800, red at full, becomes 0x001F.
      w = static_cast<uint16_t>(((v & 0x1Fu) << 11) | (v & 0x7E0u) | (v >> 11));
    } else if (red == 4) {  // r4g4b4a4 -> a4b4g4r4
      // The four nibbles are mirrored: 0x1234 becomes 0x4321.
      w = static_cast<uint16_t>(((v & 0xFu) << 12) | ((v & 0xF0u) << 4) | ((v >> 4) & 0xF0u) | (v >> 12));
    } else {  // r5g5b5a1 -> a1b5g5r5
      // The single top bit moves to the bottom and the three 5-bit fields follow in reverse:
      // 0x8000 becomes 0x0001, and 0x7C00 becomes 0x003E.
      w = static_cast<uint16_t>(((v & 0x1Fu) << 11) | (((v >> 5) & 0x1Fu) << 6) | (((v >> 10) & 0x1Fu) << 1) | (v >> 15));
    }
    std::memcpy(out.data() + i, &w, 2);
  }
}

}  // namespace

// begin is taken by value because it serves as the cursor: its index advances by one per level,
// and the sizes and addresses of the current level are asked from it. The checks come before any
// GL call, so a rejected source leaves bindings and texture state untouched.
int kwTexture::upload(kwImageLevel begin, const kwImageLevel& end, bool restoreBinding, int pictureWidth,
                      int pictureHeight, bool rowLength) {
  if (_format == nullptr || begin.data == nullptr || begin.levelCount <= 0) return 0;
  // The driver is told the texture's format and sizes and reads the
  // source's bytes: the two must describe the same pixels.
  if (begin.format != _format || begin.width != _width || begin.height != _height ||
      begin.levelCount != _levelCount || begin.imageCount != _imageCount) {
    Core::kwReportError("Gfx: a source of format '%s' (%d x %d, %d levels, %d images) does not fit a texture of '%s' "
                        "(%d x %d, %d levels, %d images).",
                        begin.format != nullptr ? begin.format->getName().c_str() : "", begin.width, begin.height,
                        begin.levelCount, begin.imageCount, _format->getName().c_str(), _width, _height, _levelCount,
                        _imageCount);
    return 0;
  }
  // One number carries two kinds of format. For plain texels the upper 16 bits are the GL format
  // and the lower 16 the type, so 0x19081401 would split into GL_RGBA and GL_UNSIGNED_BYTE. With
  // the upper half 0 the whole number is a compressed internal format.
  const unsigned g = _format->getOglFormat();
  if (g == 0) {
    Core::kwReportError("Gfx: texture format '%s' has no OpenGL ES upload.", _format->getName().c_str());
    return 0;
  }
  const bool plain = (g >> 16) != 0;
  const bool reversed = plain && _format->isUploadReversed();
  // Plain texels of a texture the driver holds in full replace its
  // contents in place: the storage is not specified again.
  const bool replace = plain && _specified;
  // Worked out before the loop because begin.index moves in it. A cube map with 2 levels needs an
  // end index of at least 12; a shorter range never marks the texture as fully specified.
  const bool whole = begin.index == 0 && end.index >= _levelCount * _imageCount;
  drainGlErrors();
  GLint previous = 0;
  if (restoreBinding) kwGl->glGetIntegerv(_glTextureBinding, &previous);
  kwGl->glBindTexture(_glTextureTarget, _glName);
  // Filters go out with the first specification or when new ones were requested. A value of 0
  // means none was chosen yet and leaves the driver's own setting alone.
  if (_minFilter != 0 && _magFilter != 0 && (_filtersPending || !_specified)) {
    kwGl->glTexParameteri(_glTextureTarget, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(_minFilter));
    kwGl->glTexParameteri(_glTextureTarget, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(_magFilter));
  }
  _filtersPending = false;
  const int palette = begin.paletteSize();
  std::vector<uint8_t> twin;
  // Positions run through all levels of one image before the next image starts. The break leaves
  // only the inner loop, but the same test stops every later image at once.
  for (int k = 0; k < _imageCount; ++k) {
    for (int j = 0; j < _levelCount; ++j) {
      if (begin.index >= end.index) break;
      const GLsizei w = begin.levelWidth();
      const GLsizei h = begin.levelHeight();
      // The six cube faces have consecutive GL values from GL_TEXTURE_CUBE_MAP_POSITIVE_X on, so
      // adding the image number selects the face; a 2D texture has only k = 0.
      const GLenum target = _glTextureImage + static_cast<GLenum>(k);
      if (plain) {
        const void* pixels = begin.firstByte();
        if (reversed) {
          reverseChannels(_format, begin.firstByte(), static_cast<size_t>(begin.nextFirstByte() - begin.firstByte()), twin);
          pixels = twin.data();
        }
        // The area shortcut needs storage that already exists and texels usable as they lie in
        // memory. A picture larger than the level fails the size tests and falls back to replacing
        // the whole level.
        const bool picture = replace && !reversed && j == 0 && _levelCount == 1 && _imageCount == 1 &&
                             pictureWidth > 0 && pictureHeight > 0 && pictureWidth <= w && pictureHeight <= h;
        // For a 1024 texel wide texture and a 1000 x 600 picture, this sends 1000 x 600 texels and
        // skips 24 at the end of each row. Without row length support the next branch sends 1024 x
        // 600.
        if (picture && rowLength && pictureWidth < w) {
          // The area itself: rows of the block's pitch, the picture's width.
          kwGl->glPixelStorei(kGlUnpackRowLength, w);
          kwGl->glTexSubImage2D(target, j, 0, 0, pictureWidth, pictureHeight, g >> 16, g & 0xFFFFu, pixels);
          // The row length is context state, not texture state: left set, it would skew the rows
          // of later uploads of other widths.
          kwGl->glPixelStorei(kGlUnpackRowLength, 0);
        } else if (picture) {
          // The area's rows, whole: the pitch equals the texture's width.
          kwGl->glTexSubImage2D(target, j, 0, 0, w, pictureHeight, g >> 16, g & 0xFFFFu, pixels);
        } else if (replace) {
          kwGl->glTexSubImage2D(target, j, 0, 0, w, h, g >> 16, g & 0xFFFFu, pixels);
        } else {
          // OpenGL ES 2 wants the internal format to equal the pixel format, hence the same upper
          // half in both places.
          kwGl->glTexImage2D(target, j, static_cast<GLint>(g >> 16), w, h, 0, g >> 16, g & 0xFFFFu, pixels);
        }
      } else {
        const uint8_t* data = begin.firstByte();
        GLsizei size = static_cast<GLsizei>(begin.nextFirstByte() - data);
        // The palette lies in front of the texels at the start of the data, so the first position
        // is sent from begin.data and its size grows by the palette's bytes.
        if (begin.index == 0) {
          data = begin.data;
          size += palette;
        }
        kwGl->glCompressedTexImage2D(target, j, g, w, h, 0, size, data);
      }
      begin.index += 1;
    }
  }
  if (restoreBinding) kwGl->glBindTexture(_glTextureTarget, static_cast<GLuint>(previous));
  // Since the queue was emptied before the upload, an error found here belongs to the calls above.
  const GLenum error = kwGl->glGetError();
  if (error != GL_NO_ERROR) {
    drainGlErrors();
    // A refused specification may leave the storage incomplete, so the next upload must specify it
    // again. A refused replacement leaves the earlier storage in place and the flag stays.
    if (!replace) _specified = false;
    Core::kwReportError("Gfx: the driver refuses a texture of format '%s' (%d x %d, error 0x%X).",
                        _format->getName().c_str(), _width, _height, error);
    return 0;
  }
  if (whole) _specified = true;
  return 1;
}

// The new reference is taken before the old one is dropped, so setting an owned image again cannot
// destroy it in between. A null image clears the source and returns 0, although nothing failed.
// The texels already in the driver are not touched.
template <>
int kwTextureSetSource<kwTexture>(kwTexture* texture, kwImage2* image, bool own) {
  if (texture == nullptr) return 0;
  if (image != nullptr && own) Core::kwObjectAddRef(image);
  if (texture->_ownsImage && texture->_image != nullptr) texture->_image->release();
  texture->_image = image;
  texture->_ownsImage = own;
  if (image == nullptr) return 0;
  kwImageLevel begin;
  kwImageLevel end;
  if (image->lock(&begin, &end, true) != 0) {
    Core::kwReportError("Gfx: image '%s' cannot be locked for its texture.", image->_name.c_str());
    return 0;
  }
  // The levels point into the locked image, so the unlock has to wait until the driver has read
  // them.
  const int result = texture->upload(begin, end);
  image->unlock();
  return result;
}

// ---- The context's texture operations ----

int kwOglVisualContext::createTexture2D(int width, int height, kwMetaImage* format, KW_GFX_TEXTURE_SOURCE source,
                                        KW_GFX_MULTISAMPLE_TYPE msaa, int levelCount, int imageCount) {
  return createTexture(width, height, 1, format, source, msaa, levelCount, imageCount);
}

// Returns the pool index as the handle, or -1. Sizes and format are checked before a slot is
// taken, so a refusal costs nothing; the multisample argument is not used. The storage itself is
// left to the first upload.
int kwOglVisualContext::createTexture(int width, int height, int depth, kwMetaImage* format,
                                      KW_GFX_TEXTURE_SOURCE source, KW_GFX_MULTISAMPLE_TYPE, int levelCount,
                                      int imageCount) {
  if (_textures == nullptr || format == nullptr || (imageCount != 1 && imageCount != 6)) return -1;
  if (kwImage2::computeDataSize(format, width, height, depth, levelCount, imageCount) == 0) return -1;
  // The lock covers only the pool's own bookkeeping; the slot is filled in after it is released.
  Core::kwSpinLock::lock(&_poolLock, true);
  kwTexture* texture = _textures->allocate();
  Core::kwSpinLock::unlock(&_poolLock);
  if (texture == nullptr) return -1;
  texture->_source = source;
  texture->_format = format;
  texture->_width = width;
  texture->_height = height;
  texture->_levelCount = levelCount;
  texture->_imageCount = imageCount;
  texture->_size = format->getImageSize(width, height, depth, levelCount, imageCount);
  // Zero matches no GL filter or wrap value, so the first binding with sampler state sends them
  // all.
  texture->_minFilter = 0;
  texture->_magFilter = 0;
  texture->_wrapU = 0;
  texture->_wrapV = 0;
  texture->_specified = false;
  texture->_filtersPending = false;
  if (imageCount == 6) {
    texture->_glTextureTarget = GL_TEXTURE_CUBE_MAP;
    texture->_glTextureImage = GL_TEXTURE_CUBE_MAP_POSITIVE_X;
    texture->_glTextureBinding = GL_TEXTURE_BINDING_CUBE_MAP;
  } else {
    texture->_glTextureTarget = GL_TEXTURE_2D;
    texture->_glTextureImage = GL_TEXTURE_2D;
    texture->_glTextureBinding = GL_TEXTURE_BINDING_2D;
  }
  kwGl->glGenTextures(1, &texture->_glName);
  return _textures->indexOf(texture);
}

// Records the choice without binding anything. The early return for an unchanged handle spares the
// unit a rebind, which makes the stored handles the authority on what a unit holds. A handle
// without a texture empties the unit.
int kwOglVisualContext::setTexture(int handle, int unit) {
  if (unit < 0 || unit >= _maxTextureUnits || !_currentTexture.hasData()) return 0;
  int* units = static_cast<int*>(_currentTexture.getData());
  if (units[unit] == handle) return 1;
  _dirtySamplers |= 1 << unit;
  setTextureStageState(unit, handle >= 0);
  kwTexture* texture = getTexture(handle);
  if (texture == nullptr) {
    units[unit] = -1;
  } else {
    units[unit] = handle;
    setTextureDimensions(static_cast<float>(texture->_width), static_cast<float>(texture->_height), unit);
  }
  return 1;
}

void kwOglVisualContext::unloadTexture(int handle) {
  if (!_currentTexture.hasData() || handle < 0) return;
  const int* units = static_cast<const int*>(_currentTexture.getData());
  for (int unit = 0; unit < _maxTextureUnits; ++unit) {
    if (units[unit] == handle) setTexture(-1, unit);
  }
}

void kwOglVisualContext::deleteTexture(int handle) {
  kwTexture* texture = getTexture(handle);
  if (texture == nullptr) return;
  // Must come before the slot goes back to the pool. A unit still holding this handle would take a
  // later texture with the same index for the one already set, and setTexture would return without
  // marking it dirty.
  unloadTexture(handle);
  if (texture->_glName != kwNoTextureName) {
    kwGl->glDeleteTextures(1, &texture->_glName);
    texture->_glName = kwNoTextureName;
  }
  if (texture->_ownsImage && texture->_image != nullptr) texture->_image->release();
  // createTexture does not reset these two fields, so they are cleared before the slot can be used
  // again.
  texture->_image = nullptr;
  texture->_ownsImage = false;
  Core::kwSpinLock::lock(&_poolLock, true);
  _textures->deallocate(texture);
  Core::kwSpinLock::unlock(&_poolLock);
}

int kwOglVisualContext::setTextureSource(int handle, kwImage2* image, bool own) {
  kwTexture* texture = getTexture(handle);
  if (texture == nullptr || image == nullptr) return 0;
  const int result = kwTextureSetSource<kwTexture>(texture, image, own);
  // Both the device and the image must agree before the pixels are given up. This comes after the
  // upload, which reads them.
  if (_discardOriginalTextureImages && image->_oglDiscardOriginalImage) {
    Core::kwMemoryHandle pixels;
    image->detachData(&pixels);
    pixels.release();
  }
  return result;
}

// The filters are only recorded here; the pending flag makes the upload send them even when the
// driver already holds the texture in full.
int kwOglVisualContext::setTextureSourceWithFilters(int handle, kwImage2* image, bool own,
                                                    KW_GFX_TEXTURE_FILTER minification,
                                                    KW_GFX_TEXTURE_FILTER magnification) {
  kwTexture* texture = getTexture(handle);
  if (texture == nullptr) return 0;
  texture->_minFilter = minificationFilter(minification);
  texture->_magFilter = magnificationFilter(magnification);
  texture->_filtersPending = true;
  return setTextureSource(handle, image, own);
}

int kwOglVisualContext::setTextureSource(int handle, const void* pixels) { return setTextureSource(handle, pixels, 0, 0); }

// The memory must hold every level of every image in the texture's own format, with the palette
// first if there is one. It is read during the call only and does not become the texture's image.
int kwOglVisualContext::setTextureSource(int handle, const void* pixels, int pictureWidth, int pictureHeight) {
  kwTexture* texture = getTexture(handle);
  if (texture == nullptr || pixels == nullptr) return 0;
  kwImageLevel begin;
  begin.index = 0;
  begin.data = static_cast<uint8_t*>(const_cast<void*>(pixels));
  begin.format = texture->_format;
  begin.width = texture->_width;
  begin.height = texture->_height;
  begin.depth = 1;
  begin.levelCount = texture->_levelCount;
  begin.imageCount = texture->_imageCount;
  kwImageLevel end = begin;
  end.index = texture->_levelCount * texture->_imageCount;
  // With a known active unit the upload can skip asking the driver for the old binding; the unit's
  // dirty bit has the binding restored later instead.
  const bool known = knowsActiveUnit();
  const int result = texture->upload(begin, end, !known, pictureWidth, pictureHeight, _unpackRowLength);
  if (known) forgetActiveUnitBinding();
  return result;
}

// The 32 units accepted match the 32 bits of _dirtySamplers.
bool kwOglVisualContext::knowsActiveUnit() const {
  return _activeTexture >= static_cast<int>(GL_TEXTURE0) && _activeTexture < static_cast<int>(GL_TEXTURE0) + 32;
}

// Call only while knowsActiveUnit() holds, since the shift count comes from _activeTexture.
void kwOglVisualContext::forgetActiveUnitBinding() {
  // The upload left its texture bound to the active unit: the unit's own
  // texture is bound again before the next draw.
  _dirtySamplers |= static_cast<int>(1u << (_activeTexture - static_cast<int>(GL_TEXTURE0)));
}

void kwOglVisualContext::applyTextureBindings() {
  const int* units = static_cast<const int*>(_currentTexture.getData());
  while (_dirtySamplers != 0) {
    // Takes the lowest dirty unit first: bits 101 give unit 0, then unit 2. The loop condition
    // matters here, as the builtin is undefined for 0.
    const int u = __builtin_ctz(static_cast<unsigned>(_dirtySamplers));
    _dirtySamplers &= ~(1 << u);
    const int unitEnum = static_cast<int>(GL_TEXTURE0) + u;
    // _activeTexture mirrors the driver's active unit to save calls, so code that switches units
    // must keep it in step.
    if (unitEnum != _activeTexture) {
      kwGl->glActiveTexture(static_cast<GLenum>(unitEnum));
      if (hasFixedFunctionSupport()) kwGl->glClientActiveTexture(static_cast<GLenum>(unitEnum));
      _activeTexture = unitEnum;
    }
    kwTexture* texture = units != nullptr && u < _maxTextureUnits ? getTexture(units[u]) : nullptr;
    if (texture == nullptr) {
      kwGl->glBindTexture(GL_TEXTURE_2D, 0);
      continue;
    }
    kwGl->glBindTexture(texture->_glTextureTarget, texture->_glName);
    if (u < _textureWrapFilter.getCount()) {
      const Math::kwVec4i& state = _textureWrapFilter[u];
      const GLenum wrapS = textureWrap(state.x);
      const GLenum wrapT = textureWrap(state.y);
      // Wrap and filter values belong to the texture object rather than to the unit. Each texture
      // remembers what was last sent, and only a difference reaches the driver.
      if (wrapS != texture->_wrapU || wrapT != texture->_wrapV) {
        kwGl->glTexParameteri(texture->_glTextureTarget, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS));
        kwGl->glTexParameteri(texture->_glTextureTarget, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT));
        texture->_wrapU = wrapS;
        texture->_wrapV = wrapT;
      }
      const GLenum minification = minificationFilter(state.z);
      const GLenum magnification = magnificationFilter(state.w);
      if (minification != texture->_minFilter || magnification != texture->_magFilter) {
        kwGl->glTexParameteri(texture->_glTextureTarget, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minification));
        kwGl->glTexParameteri(texture->_glTextureTarget, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magnification));
        texture->_minFilter = minification;
        texture->_magFilter = magnification;
      }
    }
    _textureCount += 1;
  }
}

}  // namespace Gfx
