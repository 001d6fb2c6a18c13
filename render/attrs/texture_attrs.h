#pragma once

#include <cstdint>

#include "core/object/fields/handle_kind.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/gfx_statics.h"
#include "render/attrs/attr.h"

// Textures as attributes. A kwTextureAttr2 describes a texture: the image
// it shows (or a device handle set from outside), its sampling state and
// where its pixels come from. The device texture is made on first use and
// its handle kept in the image, so that every texture attribute on one
// image shares one device texture. kwTextureBindAttr2 binds a texture
// attribute to a unit; three per-unit attributes carry the fixed-function
// texture stage.

namespace Gfx {
class kwImage2;
}

namespace Attrs {

using Core::kwEnumMetaField;
using Core::kwHandleMetaField;
using Core::kwRawRefMetaField;
using Core::kwUnsignedCharMetaField;

#define KW_FIELDS_kwTextureAttr2(F)                                                                          \
  F(_magFilter, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_FILTER_getMetaEnum})                          \
  F(_minFilter, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_FILTER_getMetaEnum})                          \
  F(_wrapS, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum}, kwDefault(1))                  \
  F(_wrapT, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum}, kwDefault(1))                  \
  F(_msaaType, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_MULTISAMPLE_TYPE_getMetaEnum})                         \
  F(_source, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_SOURCE_getMetaEnum})                             \
  F(_image, kwObjectRefMetaField, kwRefersTo<::Gfx::kwImage2>())                                               \
  F(_formatHint, kwUnsignedIntMetaField)                                                                       \
  F(_videoBuffer, kwRawRefMetaField, kwNotPersistent())                                                        \
  F(_texHandle, kwIntMetaField, kwDefault(-1), kwNotPersistent())                                              \
  F(_imageHandle, kwHandleMetaField, kwRefersTo<::Gfx::kwImage2>())                                            \
  F(_preloadTexture, kwStaticMetaField, KW_GFX_STATIC(kwTextureAttr2, _preloadTexture, kwBoolMetaField))       \
  F(_loadInVramForCtr, kwBoolMetaField)                                                                        \
  F(_wrapR, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum}, kwDefault(1))

class kwTextureAttr2 : public kwVisualAttribute {
  KW_CLASS(kwTextureAttr2, kwVisualAttribute, KW_FIELDS_kwTextureAttr2)
  kwTextureAttr2() = default;

  // Both make sure the device texture exists; neither binds it.
  void apply(Gfx::kwVisualContext* vc) override;
  void setup(Gfx::kwVisualContext* vc) override;
  // Forgets the handle set from outside. Device textures made from an
  // image belong to the image.
  void reset() override;
  void userRelease() override;
  // With preloading on and a visual context current, sets up at once.
  void onFileLoaded() override;

  // The device texture: made from the image on first use (-1 when there
  // is none and cannot be made); without an image, `_texHandle`. A video
  // source is re-pointed at `_videoBuffer` each time.
  int getTextureHandle(Gfx::kwVisualContext* vc);
  // Makes the device texture of an image that has none.
  void createTexture(Gfx::kwVisualContext* vc, Gfx::kwImage2* image);
  // Stores the image; a non-null image also drops `_imageHandle`.
  void setImage(Gfx::kwImage2* image);
  // A new reference to the image shown (the handle's first).
  Gfx::kwImage2* getImage();
  int getTexHandle();
  // Into the image (when there is one) and `_texHandle`.
  void setTexHandle(int handle);

  // Reads "Sg/@preloadTextures" (registration of the class does it).
  static void readPreloadSetting();

  int _magFilter = Gfx::KW_GFX_TEXTURE_FILTER_NEAREST;
  int _minFilter = Gfx::KW_GFX_TEXTURE_FILTER_NEAREST;
  int _wrapS = Gfx::KW_GFX_TEXTURE_WRAP_REPEAT;
  int _wrapT = Gfx::KW_GFX_TEXTURE_WRAP_REPEAT;
  int _msaaType = Gfx::KW_GFX_MULTISAMPLE_NONE;
  int _source = Gfx::KW_GFX_TEXTURE_SOURCE_IMAGE;
  Gfx::kwImage2* _image = nullptr;  // counted
  uint32_t _formatHint = 0;
  void* _videoBuffer = nullptr;     // the current video frame of a _VIDEO source
  int _texHandle = -1;
  Core::kwHandle _imageHandle;
  inline static bool _preloadTexture = false;
  bool _loadInVramForCtr = false;
  int _wrapR = Gfx::KW_GFX_TEXTURE_WRAP_REPEAT;
  // Not reflected: the picture area of a _VIDEO source's block (width x
  // height texels from the top left; 0 x 0: the whole block), the only part
  // sent again for each frame.
  int _videoPictureWidth = 0;
  int _videoPictureHeight = 0;
};

KW_GFX_OBJECT_LIST(kwTextureAttr2List, kwTextureAttr2)

#define KW_FIELDS_kwTextureBindAttr2(F)                                                          \
  F(_texture, kwObjectRefMetaField, kwRefersTo<kwTextureAttr2>())                               \
  F(_unitID, kwIntMetaField, kwDefault(-1))                                                      \
  F(_placeholderTextureId, kwStaticMetaField,                                                    \
    KW_GFX_STATIC(kwTextureBindAttr2, _placeholderTextureId, kwIntMetaField))

// Binds `_texture` to unit `_cachedUnitID` with its sampling state; no
// texture unbinds the unit. A texture without a device texture binds the
// placeholder (when the program set one) or leaves the unit as it is.
class kwTextureBindAttr2 : public kwVisualAttribute {
  KW_CLASS(kwTextureBindAttr2, kwVisualAttribute, KW_FIELDS_kwTextureBindAttr2)
  kwTextureBindAttr2() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void setup(Gfx::kwVisualContext* vc) override;
  void reset() override;
  int getUnitCount(Gfx::kwCapabilityManager* capabilities) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  void onFileLoaded() override;
  kwTextureAttr2* _texture = nullptr;  // counted
  int _unitID = -1;
  inline static int _placeholderTextureId = -1;
};

#define KW_FIELDS_kwTextureStateAttr(F) \
  F(_enabled, kwBoolMetaField)          \
  F(_unitID, kwIntMetaField, kwDefault(-1))

// Carries a unit's texture switch; sets nothing on this device.
class kwTextureStateAttr : public kwVisualAttribute {
  KW_CLASS(kwTextureStateAttr, kwVisualAttribute, KW_FIELDS_kwTextureStateAttr)
  kwTextureStateAttr() = default;
  int getUnitCount(Gfx::kwCapabilityManager* capabilities) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  void onFileLoaded() override;
  bool _enabled = false;
  int _unitID = -1;
};

#define KW_FIELDS_kwTextureCoordSourceAttr(F)                                                   \
  F(_mode, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_COORD_SOURCE_getMetaEnum})           \
  F(_texCoordIndex, kwIntMetaField)                                                             \
  F(_unitID, kwIntMetaField, kwDefault(-1))

class kwTextureCoordSourceAttr : public kwVisualAttribute {
  KW_CLASS(kwTextureCoordSourceAttr, kwVisualAttribute, KW_FIELDS_kwTextureCoordSourceAttr)
  kwTextureCoordSourceAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  int getUnitCount(Gfx::kwCapabilityManager* capabilities) override;
  void onFileLoaded() override;
  int _mode = Gfx::KW_GFX_TEXTURE_COORD_SOURCE_VERTEX;
  int _texCoordIndex = 0;
  int _unitID = -1;
};

#define KW_FIELDS_kwTextureFunctionAttr(F)                                                                  \
  F(_mode, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_FUNCTION_getMetaEnum}, kwDefault(1))             \
  F(_unitID, kwIntMetaField, kwDefault(-1))                                                                 \
  F(_arg0, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_ARGUMENT_getMetaEnum}, kwDefault(3))             \
  F(_arg1, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_ARGUMENT_getMetaEnum})                          \
  F(_type, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_STAGE_TYPE_getMetaEnum}, kwDefault(2))          \
  F(_unused, kwUnsignedCharMetaField)                                                                       \
  F(_functionType, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_FUNCTION_TYPE_getMetaEnum}, kwDefault(2))

// The stage function of a unit; the arguments and types are carried but
// not applied on this device.
class kwTextureFunctionAttr : public kwVisualAttribute {
  KW_CLASS(kwTextureFunctionAttr, kwVisualAttribute, KW_FIELDS_kwTextureFunctionAttr)
  kwTextureFunctionAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  int getUnitCount(Gfx::kwCapabilityManager* capabilities) override;
  void onFileLoaded() override;
  int _mode = Gfx::KW_GFX_TEXTURE_FUNCTION_MODULATE;
  int _unitID = -1;
  int _arg0 = Gfx::KW_GFX_TEXTURE_ARGUMENT_TEXTURE;
  int _arg1 = Gfx::KW_GFX_TEXTURE_ARGUMENT_PREV_STAGE_OUTPUT;
  int _type = Gfx::KW_GFX_TEXTURE_STAGE_TYPE_COMBINE2;
  uint8_t _unused = 0;
  int _functionType = Gfx::KW_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA;
};

}  // namespace Attrs
