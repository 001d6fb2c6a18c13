#pragma once

#include <cstdint>

#include "gfx/device/gfx_enums.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec4.h"
#include "render/attrs/attr.h"

// The fixed render-state attributes: the per-pixel state after the pixel
// shader (alpha test, blending, depth, stencil, colour mask, constant
// colour, polygon offset, clearing), where geometry lands (viewport,
// scissor, culling, clipping, bound surfaces) and the fixed-function
// lighting model. Each apply forwards its fields to the matching setter of
// the visual context, which filters redundant changes itself; each
// synchronizeDefault reads the context's cached state back.
//
// Enumerated fields loaded from files are checked against their
// enumeration: a value outside it is reported and the field keeps its
// default.

namespace Gfx {
class kwSurface;
}

namespace Attrs {

using Core::kwEnumMetaField;
using Core::kwFloatMetaField;
using Core::kwUnsignedCharMetaField;

// ---- One switch ----

#define KW_FIELDS_kwStateSwitch_false(F) F(_enabled, kwBoolMetaField)
#define KW_FIELDS_kwStateSwitch_true(F) F(_enabled, kwBoolMetaField, kwDefault(true))

#define KW_STATE_SWITCH_ATTR(NAME, DEFAULT)                                    \
  class NAME : public kwVisualAttribute {                                      \
    KW_CLASS(NAME, kwVisualAttribute, KW_FIELDS_kwStateSwitch_##DEFAULT)       \
    NAME() = default;                                                          \
    void apply(Gfx::kwVisualContext* vc) override;                             \
    void synchronizeDefault(Gfx::kwVisualContext* vc) override;                \
    bool getStaticHandleParameters(int* first, int* end) const override;       \
    bool _enabled = DEFAULT;                                                   \
  };

// setAlphaTestState
KW_STATE_SWITCH_ATTR(kwAlphaStateAttr, false)
// setDepthTestState
KW_STATE_SWITCH_ATTR(kwDepthStateAttr, true)
// setDepthWriteState
KW_STATE_SWITCH_ATTR(kwDepthWriteStateAttr, true)
// setStencilState
KW_STATE_SWITCH_ATTR(kwStencilStateAttr, false)
// setViewportClippingState
KW_STATE_SWITCH_ATTR(kwClippingStateAttr, true)
// setLightingState
KW_STATE_SWITCH_ATTR(kwLightingStateAttr, false)
// setVertexBlendingState
KW_STATE_SWITCH_ATTR(kwVertexBlendStateAttr, false)

#undef KW_STATE_SWITCH_ATTR

// ---- Alpha test and blending ----

#define KW_FIELDS_kwAlphaFunctionAttr(F)                                                          \
  F(_func, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_ALPHA_FUNCTION_getMetaEnum},                  \
    kwDefault(int{::Gfx::KW_GFX_ALPHA_FUNCTION_GEQUAL}))                                          \
  F(_refValue, kwFloatMetaField)

class kwAlphaFunctionAttr : public kwVisualAttribute {
  KW_CLASS(kwAlphaFunctionAttr, kwVisualAttribute, KW_FIELDS_kwAlphaFunctionAttr)
  kwAlphaFunctionAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  void onFileLoaded() override;
  int _func = Gfx::KW_GFX_ALPHA_FUNCTION_GEQUAL;
  float _refValue = 0.0f;
};

#define KW_FIELDS_kwBlendStateAttr(F) \
  F(_enabled, kwBoolMetaField)        \
  F(_alphaToCoverageEnabled, kwBoolMetaField)

// Switches blending; `_alphaToCoverageEnabled` is kept but not applied.
class kwBlendStateAttr : public kwVisualAttribute {
  KW_CLASS(kwBlendStateAttr, kwVisualAttribute, KW_FIELDS_kwBlendStateAttr)
  kwBlendStateAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  bool _enabled = false;
  bool _alphaToCoverageEnabled = false;
};

#define KW_FIELDS_kwBlendFunctionAttr(F)                                                          \
  F(_src, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_BLENDING_FUNCTION_getMetaEnum},                \
    kwDefault(int{::Gfx::KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA}))                                 \
  F(_dst, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_BLENDING_FUNCTION_getMetaEnum},                \
    kwDefault(int{::Gfx::KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA}))                       \
  F(_eq, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_BLENDING_EQUATION_getMetaEnum})                 \
  F(_unused, kwUnsignedIntMetaField)                                                              \
  F(_blendConstant, kwUnsignedCharMetaField)                                                      \
  F(_blendStage, kwShortMetaField)                                                                \
  F(_blendA, kwUnsignedIntMetaField)                                                              \
  F(_blendB, kwUnsignedIntMetaField)                                                              \
  F(_blendC, kwUnsignedIntMetaField)                                                              \
  F(_blendD, kwUnsignedIntMetaField)

// The blend factors and equation. A unit attribute: a loaded `_blendStage`
// of 0 or more becomes its unit. The fields after `_eq` are kept but not
// applied.
class kwBlendFunctionAttr : public kwVisualAttribute {
  KW_CLASS(kwBlendFunctionAttr, kwVisualAttribute, KW_FIELDS_kwBlendFunctionAttr)
  kwBlendFunctionAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  void onFileLoaded() override;
  int _src = Gfx::KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA;
  int _dst = Gfx::KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA;
  int _eq = Gfx::KW_GFX_BLENDING_EQUATION_ADD;
  uint32_t _unused = 0;
  uint8_t _blendConstant = 0;
  int16_t _blendStage = 0;
  uint32_t _blendA = 0;
  uint32_t _blendB = 0;
  uint32_t _blendC = 0;
  uint32_t _blendD = 0;
};

// ---- Depth and stencil ----

#define KW_FIELDS_kwDepthFunctionAttr(F)                                                          \
  F(_func, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_DEPTH_TEST_FUNCTION_getMetaEnum},             \
    kwDefault(int{::Gfx::KW_GFX_DEPTH_TEST_FUNCTION_LEQUAL}))

class kwDepthFunctionAttr : public kwVisualAttribute {
  KW_CLASS(kwDepthFunctionAttr, kwVisualAttribute, KW_FIELDS_kwDepthFunctionAttr)
  kwDepthFunctionAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  void onFileLoaded() override;
  int _func = Gfx::KW_GFX_DEPTH_TEST_FUNCTION_LEQUAL;
};

#define KW_FIELDS_kwStencilFunctionAttr(F)                                                        \
  F(_refVal, kwUnsignedIntMetaField)                                                              \
  F(_func, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_STENCIL_FUNCTION_getMetaEnum},                \
    kwDefault(int{::Gfx::KW_GFX_STENCIL_FUNCTION_ALWAYS}))                                        \
  F(_writeMask, kwUnsignedIntMetaField, kwDefault(0xFFFFFFFFu))                                   \
  F(_readMask, kwUnsignedIntMetaField, kwDefault(0xFFFFFFFFu))                                    \
  F(_stenFailOp, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_STENCIL_OPERATION_getMetaEnum})         \
  F(_stenPassZPassOp, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_STENCIL_OPERATION_getMetaEnum})    \
  F(_stenPassZFailOp, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_STENCIL_OPERATION_getMetaEnum})

class kwStencilFunctionAttr : public kwVisualAttribute {
  KW_CLASS(kwStencilFunctionAttr, kwVisualAttribute, KW_FIELDS_kwStencilFunctionAttr)
  kwStencilFunctionAttr() = default;
  // Operations, reference, function, read mask, write mask, in that order.
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  void onFileLoaded() override;
  uint32_t _refVal = 0;
  int _func = Gfx::KW_GFX_STENCIL_FUNCTION_ALWAYS;
  uint32_t _writeMask = 0xFFFFFFFFu;
  uint32_t _readMask = 0xFFFFFFFFu;
  int _stenFailOp = Gfx::KW_GFX_STENCIL_OPERATION_KEEP;
  int _stenPassZPassOp = Gfx::KW_GFX_STENCIL_OPERATION_KEEP;
  int _stenPassZFailOp = Gfx::KW_GFX_STENCIL_OPERATION_KEEP;
};

// ---- Colour ----

#define KW_FIELDS_kwColorMaskAttr(F)               \
  F(_red, kwBoolMetaField, kwDefault(true))        \
  F(_green, kwBoolMetaField, kwDefault(true))      \
  F(_blue, kwBoolMetaField, kwDefault(true))       \
  F(_alpha, kwBoolMetaField, kwDefault(true))      \
  F(_unused, kwUnsignedIntMetaField)

// The write mask of render target `_cachedUnitID`.
class kwColorMaskAttr : public kwVisualAttribute {
  KW_CLASS(kwColorMaskAttr, kwVisualAttribute, KW_FIELDS_kwColorMaskAttr)
  kwColorMaskAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  // The colour targets whose mask can be set (capability 20).
  int getUnitCount(Gfx::kwCapabilityManager* capabilities) override;
  void setMask(bool red, bool green, bool blue, bool alpha);
  bool _red = true;
  bool _green = true;
  bool _blue = true;
  bool _alpha = true;
  uint32_t _unused = 0;
};

#define KW_FIELDS_kwColorAttr(F) \
  F(_color, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)))

class kwColorAttr : public kwVisualAttribute {
  KW_CLASS(kwColorAttr, kwVisualAttribute, KW_FIELDS_kwColorAttr)
  kwColorAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
};

// ---- Depth offset and markers ----

#define KW_FIELDS_kwDecalAttr(F)    \
  F(_decalOffset, kwFloatMetaField) \
  F(_decalSlope, kwFloatMetaField)

// Polygon offset: off when both values are (nearly) zero.
class kwDecalAttr : public kwVisualAttribute {
  KW_CLASS(kwDecalAttr, kwVisualAttribute, KW_FIELDS_kwDecalAttr)
  kwDecalAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  float _decalOffset = 0.0f;
  float _decalSlope = 0.0f;
};

#define KW_FIELDS_kwSortDepthOffsetAttr(F) F(_sortDepthOffset, kwFloatMetaField)

// A depth bias for draw sorting; sets no device state.
class kwSortDepthOffsetAttr : public kwVisualAttribute {
  KW_CLASS(kwSortDepthOffsetAttr, kwVisualAttribute, KW_FIELDS_kwSortDepthOffsetAttr)
  kwSortDepthOffsetAttr() = default;
  bool getStaticHandleParameters(int* first, int* end) const override;
  float _sortDepthOffset = 0.0f;
};

#define KW_FIELDS_kwHiZStencilFlushAttr(F) F(_asynchronous, kwBoolMetaField, kwDefault(true))

// A flush of the hierarchical depth and stencil buffers; this device has
// none, so applying does nothing.
class kwHiZStencilFlushAttr : public kwVisualAttribute {
  KW_CLASS(kwHiZStencilFlushAttr, kwVisualAttribute, KW_FIELDS_kwHiZStencilFlushAttr)
  kwHiZStencilFlushAttr() = default;
  void setAsynchronous(bool asynchronous);
  bool _asynchronous = true;
};

#define KW_FIELDS_kwClearAttr(F)                                                                  \
  F(_clearMode, kwUnsignedIntMetaField)                                                           \
  F(_color, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f)))             \
  F(_depth, kwFloatMetaField, kwDefault(1.0f))                                                    \
  F(_stencil, kwUnsignedIntMetaField)                                                             \
  F(_hiStencil, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_HISTENCIL_CLEAR_getMetaEnum},            \
    kwDefault(int{::Gfx::KW_GFX_HISTENCIL_CLEAR_PASS}))

// Sets the clear values and clears the buffers of `_clearMode` (bit 0
// colour, bit 1 depth, bit 2 stencil; 0 clears nothing).
class kwClearAttr : public kwVisualAttribute {
  KW_CLASS(kwClearAttr, kwVisualAttribute, KW_FIELDS_kwClearAttr)
  kwClearAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  void onFileLoaded() override;
  uint32_t _clearMode = 0;
  Math::kwVec4f _color{0.0f, 0.0f, 0.0f, 1.0f};
  float _depth = 1.0f;
  uint32_t _stencil = 0;
  int _hiStencil = Gfx::KW_GFX_HISTENCIL_CLEAR_PASS;
};

// ---- Where geometry lands ----

#define KW_FIELDS_kwCullFaceAttr(F)                                                               \
  F(_enabled, kwBoolMetaField, kwDefault(true))                                                   \
  F(_mode, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_CULL_FACE_MODE_getMetaEnum})

class kwCullFaceAttr : public kwVisualAttribute {
  KW_CLASS(kwCullFaceAttr, kwVisualAttribute, KW_FIELDS_kwCullFaceAttr)
  kwCullFaceAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  void onFileLoaded() override;
  bool _enabled = true;
  int _mode = Gfx::KW_GFX_CULL_FACE_MODE_BACK;
};

#define KW_FIELDS_kwScissorAttr(F) \
  F(_enb, kwBoolMetaField)         \
  F(_x, kwIntMetaField)            \
  F(_y, kwIntMetaField)            \
  F(_w, kwIntMetaField)            \
  F(_h, kwIntMetaField)

// The scissor rectangle. `_enb` is kept but not applied: only
// kwScissorTypeAttr switches the test.
class kwScissorAttr : public kwVisualAttribute {
  KW_CLASS(kwScissorAttr, kwVisualAttribute, KW_FIELDS_kwScissorAttr)
  kwScissorAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  // Sets the four rectangle fields.
  virtual void setRegion(int x, int y, int w, int h);
  bool _enb = false;
  int _x = 0;
  int _y = 0;
  int _w = 0;
  int _h = 0;
};

#define KW_FIELDS_kwScissorTypeAttr(F) \
  F(_type, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_SCISSOR_TYPE_getMetaEnum})

class kwScissorTypeAttr : public kwVisualAttribute {
  KW_CLASS(kwScissorTypeAttr, kwVisualAttribute, KW_FIELDS_kwScissorTypeAttr)
  kwScissorTypeAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  void onFileLoaded() override;
  int _type = Gfx::KW_GFX_SCISSOR_TYPE_EQUALS_VIEWPORT;
};

#define KW_FIELDS_kwViewportAttr(F)             \
  F(_x, kwIntMetaField)                         \
  F(_y, kwIntMetaField)                         \
  F(_w, kwIntMetaField)                         \
  F(_h, kwIntMetaField)                         \
  F(_nearZ, kwFloatMetaField)                   \
  F(_farZ, kwFloatMetaField, kwDefault(1.0f))

// The viewport. Synchronising takes the back buffer's size when the
// device has one.
class kwViewportAttr : public kwVisualAttribute {
  KW_CLASS(kwViewportAttr, kwVisualAttribute, KW_FIELDS_kwViewportAttr)
  kwViewportAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  int _x = 0;
  int _y = 0;
  int _w = 0;
  int _h = 0;
  float _nearZ = 0.0f;
  float _farZ = 1.0f;
};

#define KW_FIELDS_kwSurfaceBindAttr(F)                                                                    \
  F(_colorSurfaces, kwObjectRefArrayMetaField, kwNum(8), kwRefersTo<::Gfx::kwSurface>(), kwNotPersistent()) \
  F(_depthSurface, kwObjectRefMetaField, kwRefersTo<::Gfx::kwSurface>(), kwNotPersistent())

// Binds the colour surfaces up to the first empty entry, and the depth
// surface (both counted).
class kwSurfaceBindAttr : public kwVisualAttribute {
  KW_CLASS(kwSurfaceBindAttr, kwVisualAttribute, KW_FIELDS_kwSurfaceBindAttr)
  kwSurfaceBindAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  static constexpr int kColorSurfaces = 8;
  Gfx::kwSurface* _colorSurfaces[kColorSurfaces] = {};
  Gfx::kwSurface* _depthSurface = nullptr;
};

// ---- Fixed-function lighting ----

#define KW_FIELDS_kwMaterialAttr(F)                                                              \
  F(_shininess, kwFloatMetaField)                                                                \
  F(_diffuse, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f)))          \
  F(_ambient, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f)))          \
  F(_emission, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f)))         \
  F(_specular, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f)))         \
  F(_flags, kwUnsignedIntMetaField)

// The fixed-function material colours; `_flags` is kept but not applied.
class kwMaterialAttr : public kwVisualAttribute {
  KW_CLASS(kwMaterialAttr, kwVisualAttribute, KW_FIELDS_kwMaterialAttr)
  kwMaterialAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  float _shininess = 0.0f;
  Math::kwVec4f _diffuse{0.0f, 0.0f, 0.0f, 1.0f};
  Math::kwVec4f _ambient{0.0f, 0.0f, 0.0f, 1.0f};
  Math::kwVec4f _emission{0.0f, 0.0f, 0.0f, 1.0f};
  Math::kwVec4f _specular{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t _flags = 0;
};

#define KW_FIELDS_kwMaterialModeAttr(F) \
  F(_mode, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_MATERIAL_COMPONENT_getMetaEnum})

// Which material colour follows the vertex colour.
class kwMaterialModeAttr : public kwVisualAttribute {
  KW_CLASS(kwMaterialModeAttr, kwVisualAttribute, KW_FIELDS_kwMaterialModeAttr)
  kwMaterialModeAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  void onFileLoaded() override;
  int _mode = Gfx::KW_GFX_MATERIAL_COMPONENT_NONE;
};

}  // namespace Attrs
