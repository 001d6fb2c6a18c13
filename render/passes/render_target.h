#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"

// Render targets: off-screen surfaces that scene passes draw into and later
// read as textures, sized absolutely or relative to the back buffer or a
// parent target. The pass manager activates them (sizes and format names),
// sums their memory and creates their surfaces and textures whenever it
// rebuilds; it also numbers the passes that use each one.
//
// The input and output data say which targets a scene pass reads (as
// textures on units) and where it draws.

namespace Gfx {
class kwSurface;
class kwVisualContext;
class kwImage2;
}  // namespace Gfx

namespace Render {

Core::kwMetaEnum* kwPs3LocationGetMetaEnum();
enum kwPs3Location : int { kPs3LocationLocal = 0, kPs3LocationMain = 1 };

// Comparing two objects field by field ignores the field.
inline constexpr Core::kwSetProperties kwNotCompared{(3u << Core::kwFieldCompare1Shift) |
                                                     (3u << Core::kwFieldCompare2Shift) |
                                                     (3u << Core::kwFieldCompare3Shift)};

class kwRenderTarget;

#define KW_FIELDS_kwRenderTarget(F)                                                                                 \
  F(_parentTarget, kwHandleMetaField, kwRefersTo<kwRenderTarget>(), kwNotCompared)                                  \
  F(_renderToParentTexture, kwBoolMetaField)                                                                        \
  F(_renderToParentTextureLevel, kwIntMetaField)                                                                    \
  F(_formatName, kwStringMetaField, kwNotCompared)                                                                  \
  F(_createTexture, kwBoolMetaField, kwDefault(true))                                                               \
  F(_isColorSurface, kwBoolMetaField, kwDefault(true))                                                              \
  F(_textureFormatName, kwStringMetaField, kwNotCompared)                                                           \
  F(_width, kwIntMetaField, kwDefault(-1), kwNotCompared)                                                           \
  F(_height, kwIntMetaField, kwDefault(-1), kwNotCompared)                                                          \
  F(_widthScale, kwFloatMetaField, kwDefault(1.0f), kwNotCompared)                                                  \
  F(_heightScale, kwFloatMetaField, kwDefault(1.0f), kwNotCompared)                                                 \
  F(_msaaType, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_MULTISAMPLE_TYPE_getMetaEnum})                              \
  F(_levelCount, kwIntMetaField, kwDefault(1))                                                                      \
  F(_ps3Location, kwEnumMetaField, kwEnumOf{&::Render::kwPs3LocationGetMetaEnum})                                   \
  F(_ps3OffsetX, kwIntMetaField)                                                                                    \
  F(_ps3OffsetY, kwIntMetaField)                                                                                    \
  F(_ps3UseCompression, kwBoolMetaField)                                                                            \
  F(_ps3UseTileRegion, kwBoolMetaField, kwDefault(true))                                                            \
  F(_ps3ShareTileRegion, kwBoolMetaField, kwDefault(true))                                                          \
  F(_ps3UseTopDownPool, kwBoolMetaField)                                                                            \
  F(_wiiClearOnResolve, kwUnsignedIntMetaField)                                                                     \
  F(_wiiDownsample2x2, kwBoolMetaField)                                                                             \
  F(_xenonClearOnResolve, kwUnsignedIntMetaField)                                                                   \
  F(_xenonUseTopDownPool, kwBoolMetaField)                                                                          \
  F(_active, kwBoolMetaField, kwNotPersistent())                                                                    \
  F(_computedWidth, kwIntMetaField, kwNotPersistent())                                                              \
  F(_computedHeight, kwIntMetaField, kwNotPersistent())                                                             \
  F(_computedFormatName, kwStringMetaField, kwNotPersistent())                                                      \
  F(_computedTextureFormatName, kwStringMetaField, kwNotPersistent())                                               \
  F(_firstWrite, kwIntMetaField, kwDefault(-1), kwNotPersistent(), kwNotCompared)                                   \
  F(_lastWrite, kwIntMetaField, kwDefault(-1), kwNotPersistent(), kwNotCompared)                                    \
  F(_firstRead, kwIntMetaField, kwDefault(-1), kwNotPersistent(), kwNotCompared)                                    \
  F(_lastRead, kwIntMetaField, kwDefault(-1), kwNotPersistent(), kwNotCompared)                                     \
  F(_firstUse, kwIntMetaField, kwDefault(-1), kwNotPersistent(), kwNotCompared)                                     \
  F(_lastUse, kwIntMetaField, kwDefault(-1), kwNotPersistent(), kwNotCompared)                                      \
  F(_global, kwBoolMetaField, kwNotPersistent())                                                                    \
  F(_textureBuffer, kwRawRefMetaField, kwNotPersistent(), kwNotCompared)                                            \
  F(_ps3TileRegionIndex, kwIntMetaField, kwDefault(-1), kwNotPersistent(), kwNotCompared)                           \
  F(_surfaceBuffer, kwRawRefMetaField, kwNotPersistent(), kwNotCompared)                                            \
  F(_hiZBuffer, kwRawRefMetaField, kwNotPersistent(), kwNotCompared)                                                \
  F(_wiiEfbX, kwIntMetaField, kwNotPersistent(), kwNotCompared)                                                     \
  F(_wiiEfbY, kwIntMetaField, kwNotPersistent(), kwNotCompared)                                                     \
  F(_surface, kwObjectRefMetaField, kwRefersTo<::Gfx::kwSurface>(), kwNotPersistent(), kwNotCompared)               \
  F(_surfaceTexture, kwObjectRefMetaField, kwRefersTo<::Attrs::kwTextureAttr2>(), kwNotPersistent(), kwNotCompared)

// One render target: its description (read from renderer files) and the
// state the pass manager's rebuild gives it.
class kwRenderTarget : public Core::kwObject {
  KW_CLASS(kwRenderTarget, Core::kwObject, KW_FIELDS_kwRenderTarget)
  kwRenderTarget() = default;
  void userRelease() override;

  // Computes the size and the format names (the parent first) and marks
  // the target active; nothing when it is active already. A size beyond
  // the device's largest texture, a scale that is not finite or a format
  // the pixel-format registry does not know is reported and leaves the
  // target inactive. Parent chains that loop are cut (reported).
  void activate(Gfx::kwVisualContext* vc);
  // Bytes of the surface (0 when inactive): width x height x levels in the
  // surface format, x 2 for 2x multisampling, x 4 for the 4x kinds.
  int getSurfaceSize() const;
  // Bytes of the texture (0 when inactive or without one).
  int getTextureSize() const;
  // The device surface and its texture, for an active target without a
  // surface.
  void createSurface(Gfx::kwVisualContext* vc);
  // Back to the description alone: use indices -1, no buffers, surface
  // and texture released, inactive.
  void reset();
  // The name the target is known by (its handle's), empty without one.
  Core::kwStringRef getTargetName();
  kwRenderTarget* getParent() const;

  // The largest texture side the device takes (4096 when it cannot say).
  static int getLargestTextureSize();
  // The namespace under which named targets publish their images.
  static constexpr const char* kImageNamespace = "rendertarget_image";

  Core::kwHandle _parentTarget;
  bool _renderToParentTexture = false;
  int _renderToParentTextureLevel = 0;
  Core::kwStringRef _formatName;
  bool _createTexture = true;
  bool _isColorSurface = true;
  Core::kwStringRef _textureFormatName;
  int _width = -1;  // -1: the parent's or the back buffer's
  int _height = -1;
  float _widthScale = 1.0f;
  float _heightScale = 1.0f;
  int _msaaType = Gfx::KW_GFX_MULTISAMPLE_NONE;
  int _levelCount = 1;
  int _ps3Location = kPs3LocationLocal;  // settings of other platforms: kept, not used here
  int _ps3OffsetX = 0;
  int _ps3OffsetY = 0;
  bool _ps3UseCompression = false;
  bool _ps3UseTileRegion = true;
  bool _ps3ShareTileRegion = true;
  bool _ps3UseTopDownPool = false;
  uint32_t _wiiClearOnResolve = 0;
  bool _wiiDownsample2x2 = false;
  uint32_t _xenonClearOnResolve = 0;
  bool _xenonUseTopDownPool = false;
  bool _active = false;
  int _computedWidth = 0;
  int _computedHeight = 0;
  Core::kwStringRef _computedFormatName;
  Core::kwStringRef _computedTextureFormatName;
  int _firstWrite = -1;  // use interval in scene-pass order
  int _lastWrite = -1;
  int _firstRead = -1;
  int _lastRead = -1;
  int _firstUse = -1;
  int _lastUse = -1;
  bool _global = false;  // read before any pass writes it
  void* _textureBuffer = nullptr;  // caller memory for the texture's pixels
  int _ps3TileRegionIndex = -1;
  void* _surfaceBuffer = nullptr;
  void* _hiZBuffer = nullptr;
  int _wiiEfbX = 0;
  int _wiiEfbY = 0;
  Gfx::kwSurface* _surface = nullptr;                 // counted
  Attrs::kwTextureAttr2* _surfaceTexture = nullptr;   // counted

 private:
  void activateFrom(Gfx::kwVisualContext* vc, int depth);
  Core::kwHandle _imageHandle;  // the published image's, while published
};

KW_GFX_OBJECT_LIST(kwRenderTargetList, kwRenderTarget)

#define KW_FIELDS_kwRenderTargetInputData(F)                                                                 \
  F(_renderTarget, kwHandleMetaField, kwRefersTo<kwRenderTarget>())                                          \
  F(_unitID, kwIntMetaField)                                                                                 \
  F(_autoBind, kwBoolMetaField, kwDefault(true))                                                             \
  F(_magFilter, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_FILTER_getMetaEnum})                        \
  F(_minFilter, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_FILTER_getMetaEnum})                        \
  F(_wrapS, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum})                              \
  F(_wrapT, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum})                              \
  F(_msaaType, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_MULTISAMPLE_TYPE_getMetaEnum})                       \
  F(_textureBind, kwObjectRefMetaField, kwRefersTo<::Attrs::kwTextureBindAttr2>(), kwConstruct(),            \
    kwReconstruct(), kwNotPersistent())                                                                      \
  F(_texture, kwObjectRefMetaField, kwRefersTo<::Attrs::kwTextureAttr2>(), kwConstruct(), kwReconstruct(),   \
    kwNotPersistent())

// Makes the values of an object's references that are created with their
// owner and still null: an object read from a file gets no transient values
// with it (nothing for null).
void kwMakeMissingConstructedRefs(Core::kwObject* object);

// A render target a scene pass reads as a texture on a unit.
class kwRenderTargetInputData : public Core::kwObject {
  KW_CLASS(kwRenderTargetInputData, Core::kwObject, KW_FIELDS_kwRenderTargetInputData)
  kwRenderTargetInputData() = default;
  void onFileLoaded() override;
  kwRenderTarget* getTarget() const;

  Core::kwHandle _renderTarget;
  int _unitID = 0;
  bool _autoBind = true;  // the pass binds the texture itself
  int _magFilter = Gfx::KW_GFX_TEXTURE_FILTER_NEAREST;
  int _minFilter = Gfx::KW_GFX_TEXTURE_FILTER_NEAREST;
  int _wrapS = Gfx::KW_GFX_TEXTURE_WRAP_CLAMP;
  int _wrapT = Gfx::KW_GFX_TEXTURE_WRAP_CLAMP;
  int _msaaType = Gfx::KW_GFX_MULTISAMPLE_NONE;
  Attrs::kwTextureBindAttr2* _textureBind = nullptr;  // created with the data
  Attrs::kwTextureAttr2* _texture = nullptr;          // created with the data
};

#define KW_FIELDS_kwImageInputData(F)                                                                        \
  F(_image, kwHandleMetaField, kwRefersTo<::Gfx::kwImage2>())                                                \
  F(_unitID, kwIntMetaField)                                                                                 \
  F(_magFilter, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_FILTER_getMetaEnum})                        \
  F(_minFilter, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_FILTER_getMetaEnum})                        \
  F(_wrapS, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum})                              \
  F(_wrapT, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum})                              \
  F(_wrapR, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum})                              \
  F(_textureBind, kwObjectRefMetaField, kwRefersTo<::Attrs::kwTextureBindAttr2>(), kwConstruct(),            \
    kwReconstruct(), kwNotPersistent())                                                                      \
  F(_texture, kwObjectRefMetaField, kwRefersTo<::Attrs::kwTextureAttr2>(), kwConstruct(), kwReconstruct(),   \
    kwNotPersistent())

// An image a scene pass reads as a texture on a unit.
class kwImageInputData : public Core::kwObject {
  KW_CLASS(kwImageInputData, Core::kwObject, KW_FIELDS_kwImageInputData)
  kwImageInputData() = default;

  Core::kwHandle _image;
  int _unitID = 0;
  int _magFilter = Gfx::KW_GFX_TEXTURE_FILTER_NEAREST;
  int _minFilter = Gfx::KW_GFX_TEXTURE_FILTER_NEAREST;
  int _wrapS = Gfx::KW_GFX_TEXTURE_WRAP_CLAMP;
  int _wrapT = Gfx::KW_GFX_TEXTURE_WRAP_CLAMP;
  int _wrapR = Gfx::KW_GFX_TEXTURE_WRAP_CLAMP;
  Attrs::kwTextureBindAttr2* _textureBind = nullptr;  // created with the data
  Attrs::kwTextureAttr2* _texture = nullptr;          // created with the data
};

KW_GFX_OBJECT_LIST(kwRenderTargetInputDataList, kwRenderTargetInputData)
KW_GFX_OBJECT_LIST(kwImageInputDataList, kwImageInputData)

#define KW_FIELDS_kwRenderTargetOutputData(F)                                                                       \
  F(_colorTargets, kwObjectRefMetaField, kwRefersTo<kwRenderTargetList>(), kwConstruct(), kwReconstruct())          \
  F(_depthTarget, kwObjectRefMetaField, kwRefersTo<kwRenderTarget>())                                               \
  F(_surfaceBind, kwObjectRefMetaField, kwRefersTo<::Attrs::kwSurfaceBindAttr>(), kwConstruct(), kwReconstruct(),   \
    kwNotPersistent())                                                                                              \
  F(_outputToBackbufferColorSurface, kwBoolMetaField)                                                               \
  F(_outputToBackbufferDepthSurface, kwBoolMetaField)

// Where a scene pass draws: up to eight colour targets and a depth target,
// or the back buffer's surfaces.
class kwRenderTargetOutputData : public Core::kwObject {
  KW_CLASS(kwRenderTargetOutputData, Core::kwObject, KW_FIELDS_kwRenderTargetOutputData)
  kwRenderTargetOutputData() = default;
  void onFileLoaded() override;
  // Colour target k, or null (past the list or a null entry).
  kwRenderTarget* getColorTarget(int k) const;

  kwRenderTargetList* _colorTargets = nullptr;  // created with the data
  kwRenderTarget* _depthTarget = nullptr;       // counted
  Attrs::kwSurfaceBindAttr* _surfaceBind = nullptr;  // created with the data
  bool _outputToBackbufferColorSurface = false;
  bool _outputToBackbufferDepthSurface = false;
};

}  // namespace Render
