#pragma once

#include <cstdint>

#include "core/runtime/result.h"
#include "core/runtime/text/string_ref.h"
#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"

// Render-target surfaces (a colour or depth surface backed by a
// renderbuffer or by a texture level), the framebuffer objects that join a
// pair of them and the device's cache of those.

namespace Gfx {

class kwMetaImage;

#define KW_FIELDS_kwBaseSurface(F)                                                                          \
  F(_name, kwStringMetaField)                                                                               \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwMetaImage>(), kwConstructKindIs{2}, kwDeepCopy{1})          \
  F(_width, kwIntMetaField)                                                                                 \
  F(_height, kwIntMetaField)                                                                                \
  F(_msaaType, kwEnumMetaField, kwEnumOf{&KW_GFX_MULTISAMPLE_TYPE_getMetaEnum})                             \
  F(_isColorSurface, kwBoolMetaField, kwDefault(true))                                                      \
  F(_level, kwIntMetaField)                                                                                 \
  F(_texHandle, kwIntMetaField, kwDefault(-1))

class kwBaseSurface : public Core::kwObject {
  KW_CLASS(kwBaseSurface, Core::kwObject, KW_FIELDS_kwBaseSurface)
  kwBaseSurface() = default;
  Core::kwStringRef _name;         // "Default" and "DefaultDepth" for the back buffer
  kwMetaImage* _format = nullptr;  // counted; the pixel format
  int _width = 0;
  int _height = 0;
  int _msaaType = KW_GFX_MULTISAMPLE_NONE;
  bool _isColorSurface = true;
  int _level = 0;       // texture level drawn into
  int _texHandle = -1;  // texture of a texture-backed surface; -1 for a renderbuffer surface
};

// What a surface is initialised from.
struct kwSurfaceParams {
  kwMetaImage* format = nullptr;
  int width = 0;
  int height = 0;
  KW_GFX_MULTISAMPLE_TYPE msaaType = KW_GFX_MULTISAMPLE_NONE;
  bool isColor = true;
  Core::kwStringRef name;
};

#define KW_FIELDS_kwSurface(F)                                          \
  F(_glFormat, kwUnsignedIntMetaField, kwNotPersistent())                \
  F(_renderbuffer, kwUnsignedIntMetaField, kwNotPersistent())            \
  F(_resolvebuffer, kwUnsignedIntMetaField, kwNotPersistent())           \
  F(_stencilRenderbuffer, kwUnsignedIntMetaField, kwNotPersistent())     \
  F(_texturebuffer, kwUnsignedIntMetaField, kwNotPersistent())

// The OpenGL ES surface. GL names are 0 when none.
class kwSurface : public kwBaseSurface {
  KW_CLASS(kwSurface, kwBaseSurface, KW_FIELDS_kwSurface)
  kwSurface() = default;
  void userRelease() override;

  // Takes the description; kFailure when the format has no renderbuffer
  // format (the other fields are set all the same).
  Keel::kwResult initialize(const kwSurfaceParams& params);
  // Draws into a texture level; kFailure and nothing changed for -1.
  Keel::kwResult setTexture(int handle, int level);
  // Creates the GL objects not made yet (for the current visual context).
  Keel::kwResult createGlObjects();
  // Deletes the renderbuffers, forgets the surface in the device's
  // framebuffer cache and zeroes the names.
  void releaseGlObjects();
  bool isMultisampled() const { return _msaaType != KW_GFX_MULTISAMPLE_NONE; }

  uint32_t _glFormat = 0;             // renderbuffer storage format
  uint32_t _renderbuffer = 0;         // drawn into (the multisample one when multisampled)
  uint32_t _resolvebuffer = 0;        // multisampled colour: the single-sample drawable storage
  uint32_t _stencilRenderbuffer = 0;  // depth-stencil: the same name as _renderbuffer
  uint32_t _texturebuffer = 0;        // texture-backed: the texture's GL name (owned by the texture)
};

#define KW_FIELDS_kwOglFramebuffer(F) \
  F(_glFramebuffer, kwUnsignedIntMetaField, kwNotPersistent()) F(_glResolveFramebuffer, kwUnsignedIntMetaField, kwNotPersistent())

class kwOglFramebuffer : public Core::kwObject {
  KW_CLASS(kwOglFramebuffer, Core::kwObject, KW_FIELDS_kwOglFramebuffer)
  kwOglFramebuffer() = default;
  void userRelease() override { deleteFramebuffers(); }
  // (Re)builds the framebuffer of a surface pair; kFailure (and both
  // framebuffers deleted) when one is incomplete.
  Keel::kwResult build(kwSurface* color, kwSurface* depth);
  void deleteFramebuffers();

  uint32_t _glFramebuffer = 0;         // the framebuffer drawn into
  uint32_t _glResolveFramebuffer = 0;  // of the resolve renderbuffer; 0 when not multisampled
};

#define KW_FIELDS_kwOglFramebufferCacheItem(F)                                                              \
  F(_colorSurface, kwObjectRefMetaField, kwRefersTo<kwSurface>(), kwNotCounted())                           \
  F(_depthSurface, kwObjectRefMetaField, kwRefersTo<kwSurface>(), kwNotCounted())                           \
  F(_framebuffer, kwObjectRefMetaField, kwRefersTo<kwOglFramebuffer>(), kwConstruct(), kwReconstruct())    \
  F(_lastUsed, kwIntMetaField, kwDefault(-1))

class kwOglFramebufferCacheItem : public Core::kwObject {
  KW_CLASS(kwOglFramebufferCacheItem, Core::kwObject, KW_FIELDS_kwOglFramebufferCacheItem)
  kwOglFramebufferCacheItem() = default;
  kwSurface* _colorSurface = nullptr;  // not counted; null: the item is empty
  kwSurface* _depthSurface = nullptr;  // not counted
  kwOglFramebuffer* _framebuffer = nullptr;  // created
  int _lastUsed = -1;
};
KW_GFX_OBJECT_LIST(kwOglFramebufferCache, kwOglFramebufferCacheItem)

}  // namespace Gfx
