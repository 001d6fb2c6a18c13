#include "render/attrs/state_attrs.h"

#include <cstring>

#include "core/object/meta/meta_enum.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/text/report.h"
#include "gfx/device/surface.h"
#include "gfx/device/visual_context.h"
#include "render/attrs/attr_support.h"

using namespace Core;

namespace Attrs {

KW_REGISTER_CLASS(kwAlphaStateAttr, KW_FIELDS_kwStateSwitch_false)
KW_REGISTER_CLASS(kwAlphaFunctionAttr, KW_FIELDS_kwAlphaFunctionAttr)
KW_REGISTER_CLASS(kwBlendStateAttr, KW_FIELDS_kwBlendStateAttr)
KW_REGISTER_CLASS(kwBlendFunctionAttr, KW_FIELDS_kwBlendFunctionAttr)
KW_REGISTER_CLASS(kwDepthStateAttr, KW_FIELDS_kwStateSwitch_true)
KW_REGISTER_CLASS(kwDepthFunctionAttr, KW_FIELDS_kwDepthFunctionAttr)
KW_REGISTER_CLASS(kwDepthWriteStateAttr, KW_FIELDS_kwStateSwitch_true)
KW_REGISTER_CLASS(kwStencilStateAttr, KW_FIELDS_kwStateSwitch_false)
KW_REGISTER_CLASS(kwStencilFunctionAttr, KW_FIELDS_kwStencilFunctionAttr)
KW_REGISTER_CLASS(kwColorMaskAttr, KW_FIELDS_kwColorMaskAttr)
KW_REGISTER_CLASS(kwColorAttr, KW_FIELDS_kwColorAttr)
KW_REGISTER_CLASS(kwDecalAttr, KW_FIELDS_kwDecalAttr)
KW_REGISTER_CLASS(kwSortDepthOffsetAttr, KW_FIELDS_kwSortDepthOffsetAttr)
KW_REGISTER_CLASS(kwHiZStencilFlushAttr, KW_FIELDS_kwHiZStencilFlushAttr)
KW_REGISTER_CLASS(kwClearAttr, KW_FIELDS_kwClearAttr)
KW_REGISTER_CLASS(kwCullFaceAttr, KW_FIELDS_kwCullFaceAttr)
KW_REGISTER_CLASS(kwClippingStateAttr, KW_FIELDS_kwStateSwitch_true)
KW_REGISTER_CLASS(kwScissorAttr, KW_FIELDS_kwScissorAttr)
KW_REGISTER_CLASS(kwScissorTypeAttr, KW_FIELDS_kwScissorTypeAttr)
KW_REGISTER_CLASS(kwViewportAttr, KW_FIELDS_kwViewportAttr)
KW_REGISTER_CLASS(kwSurfaceBindAttr, KW_FIELDS_kwSurfaceBindAttr)
KW_REGISTER_CLASS(kwLightingStateAttr, KW_FIELDS_kwStateSwitch_false)
KW_REGISTER_CLASS(kwMaterialAttr, KW_FIELDS_kwMaterialAttr)
KW_REGISTER_CLASS(kwMaterialModeAttr, KW_FIELDS_kwMaterialModeAttr)
KW_REGISTER_CLASS(kwVertexBlendStateAttr, KW_FIELDS_kwStateSwitch_false)

namespace {

// The cached words of a state constant; false (and `out` untouched) before
// the constant has a value or when it holds fewer words.
bool readWords(const Gfx::kwVCConstant* record, void* out, int words) {
  if (record == nullptr || record->_value == nullptr) return false;
  const int bytes = Gfx::kwConstantElementBytes(record->_type);
  if (bytes != 0 && bytes < words * 4) return false;
  std::memcpy(out, record->_value, static_cast<size_t>(words) * 4);
  return true;
}
void readBool(const Gfx::kwVCConstant* record, bool* out) {
  uint32_t w;
  if (readWords(record, &w, 1)) *out = w != 0;
}
void readInt(const Gfx::kwVCConstant* record, int* out) {
  uint32_t w;
  if (readWords(record, &w, 1)) *out = static_cast<int>(w);
}
void readUnsigned(const Gfx::kwVCConstant* record, uint32_t* out) { readWords(record, out, 1); }
void readFloat(const Gfx::kwVCConstant* record, float* out) { readWords(record, out, 1); }
void readVec4(const Gfx::kwVCConstant* record, Math::kwVec4f* out) {
  float v[4];
  if (readWords(record, v, 4)) *out = Math::kwVec4f(v[0], v[1], v[2], v[3]);
}

// A loaded enumerated field outside its enumeration is reported and set
// back to the default.
void checkEnum(const kwAttr* owner, const char* field, int* value, Core::kwMetaEnum* (*metaEnum)(), int fallback) {
  kwCheckEnumField(owner->getMeta() != nullptr ? owner->getMeta()->getName().c_str() : "attribute", field, value,
                   metaEnum, fallback);
}

}  // namespace

// ---- Switches ----

void kwAlphaStateAttr::apply(Gfx::kwVisualContext* vc) { vc->setAlphaTestState(_enabled); }
void kwAlphaStateAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { readBool(vc->_alphaTestEnableConstant, &_enabled); }
bool kwAlphaStateAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 7, 8); }

void kwDepthStateAttr::apply(Gfx::kwVisualContext* vc) { vc->setDepthTestState(_enabled); }
void kwDepthStateAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { readBool(vc->_depthTestEnableConstant, &_enabled); }
bool kwDepthStateAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 12, 13); }

void kwDepthWriteStateAttr::apply(Gfx::kwVisualContext* vc) { vc->setDepthWriteState(_enabled); }
void kwDepthWriteStateAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  readBool(vc->_depthWriteEnableConstant, &_enabled);
}
bool kwDepthWriteStateAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 13, 14); }

void kwStencilStateAttr::apply(Gfx::kwVisualContext* vc) { vc->setStencilState(_enabled); }
void kwStencilStateAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { readBool(vc->_stencilEnableConstant, &_enabled); }
bool kwStencilStateAttr::getStaticHandleParameters(int*, int*) const { return false; }

void kwClippingStateAttr::apply(Gfx::kwVisualContext* vc) { vc->setViewportClippingState(_enabled); }
void kwClippingStateAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  readBool(vc->_viewportClippingEnableConstant, &_enabled);
}
bool kwClippingStateAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 9, 10); }

void kwLightingStateAttr::apply(Gfx::kwVisualContext* vc) { vc->setLightingState(_enabled); }
void kwLightingStateAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { readBool(vc->_lightingEnableConstant, &_enabled); }
bool kwLightingStateAttr::getStaticHandleParameters(int*, int*) const { return false; }

void kwVertexBlendStateAttr::apply(Gfx::kwVisualContext* vc) { vc->setVertexBlendingState(_enabled); }
void kwVertexBlendStateAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  readBool(vc->_vertexBlendingEnableConstant, &_enabled);
}
bool kwVertexBlendStateAttr::getStaticHandleParameters(int*, int*) const { return false; }

// ---- Alpha test and blending ----

void kwAlphaFunctionAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setAlphaFunc(static_cast<Gfx::KW_GFX_ALPHA_FUNCTION>(_func));
  vc->setAlphaRefValue(_refValue);
}
void kwAlphaFunctionAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  readInt(vc->_alphaTestFunctionConstant, &_func);
  readFloat(vc->_alphaTestRefValueConstant, &_refValue);
}
bool kwAlphaFunctionAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 8, 9); }
void kwAlphaFunctionAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  checkEnum(this, "_func", &_func, &Gfx::KW_GFX_ALPHA_FUNCTION_getMetaEnum, Gfx::KW_GFX_ALPHA_FUNCTION_GEQUAL);
}

void kwBlendStateAttr::apply(Gfx::kwVisualContext* vc) { vc->setBlendingState(_enabled); }
void kwBlendStateAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { readBool(vc->_blendingEnableConstant, &_enabled); }
bool kwBlendStateAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 6, 7); }

void kwBlendFunctionAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setBlendingMode(static_cast<Gfx::KW_GFX_BLENDING_FUNCTION>(_src), static_cast<Gfx::KW_GFX_BLENDING_FUNCTION>(_dst));
  vc->setBlendingEquation(static_cast<Gfx::KW_GFX_BLENDING_EQUATION>(_eq));
}
void kwBlendFunctionAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  int32_t words[4];
  if (readWords(vc->_blendingModeConstant, words, 4)) {
    _src = words[0];
    _dst = words[1];
  }
  readInt(vc->_blendingEquationConstant, &_eq);
}
bool kwBlendFunctionAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 52, 53); }
void kwBlendFunctionAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  checkEnum(this, "_src", &_src, &Gfx::KW_GFX_BLENDING_FUNCTION_getMetaEnum, Gfx::KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA);
  checkEnum(this, "_dst", &_dst, &Gfx::KW_GFX_BLENDING_FUNCTION_getMetaEnum,
            Gfx::KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
  checkEnum(this, "_eq", &_eq, &Gfx::KW_GFX_BLENDING_EQUATION_getMetaEnum, Gfx::KW_GFX_BLENDING_EQUATION_ADD);
  if (_blendStage >= 0) _cachedUnitID = _blendStage;
}

// ---- Depth and stencil ----

void kwDepthFunctionAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setDepthTestFunction(static_cast<Gfx::KW_GFX_DEPTH_TEST_FUNCTION>(_func));
}
void kwDepthFunctionAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { readInt(vc->_depthTestFunctionConstant, &_func); }
bool kwDepthFunctionAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 11, 12); }
void kwDepthFunctionAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  checkEnum(this, "_func", &_func, &Gfx::KW_GFX_DEPTH_TEST_FUNCTION_getMetaEnum, Gfx::KW_GFX_DEPTH_TEST_FUNCTION_LEQUAL);
}

void kwStencilFunctionAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setStencilOps(static_cast<Gfx::KW_GFX_STENCIL_OPERATION>(_stenFailOp),
                    static_cast<Gfx::KW_GFX_STENCIL_OPERATION>(_stenPassZPassOp),
                    static_cast<Gfx::KW_GFX_STENCIL_OPERATION>(_stenPassZFailOp));
  vc->setStencilRefVal(_refVal);
  vc->setStencilFunc(static_cast<Gfx::KW_GFX_STENCIL_FUNCTION>(_func));
  vc->setStencilReadMask(_readMask);
  vc->setStencilWriteMask(_writeMask);
}
void kwStencilFunctionAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  int32_t ops[4];
  if (readWords(vc->_stencilOpsConstant, ops, 4)) {
    _stenFailOp = ops[0];
    _stenPassZPassOp = ops[1];
    _stenPassZFailOp = ops[2];
  }
  readUnsigned(vc->_stencilRefValueConstant, &_refVal);
  readInt(vc->_stencilFunctionConstant, &_func);
  readUnsigned(vc->_stencilReadMaskConstant, &_readMask);
  readUnsigned(vc->_stencilWriteMaskConstant, &_writeMask);
}
void kwStencilFunctionAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  auto* const ops = &Gfx::KW_GFX_STENCIL_OPERATION_getMetaEnum;
  checkEnum(this, "_func", &_func, &Gfx::KW_GFX_STENCIL_FUNCTION_getMetaEnum, Gfx::KW_GFX_STENCIL_FUNCTION_ALWAYS);
  checkEnum(this, "_stenFailOp", &_stenFailOp, ops, Gfx::KW_GFX_STENCIL_OPERATION_KEEP);
  checkEnum(this, "_stenPassZPassOp", &_stenPassZPassOp, ops, Gfx::KW_GFX_STENCIL_OPERATION_KEEP);
  checkEnum(this, "_stenPassZFailOp", &_stenPassZFailOp, ops, Gfx::KW_GFX_STENCIL_OPERATION_KEEP);
}

// ---- Colour ----

void kwColorMaskAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setColorMask(_red, _green, _blue, _alpha, static_cast<Gfx::KW_GFX_RENDER_TARGET_INDEX>(_cachedUnitID));
}
void kwColorMaskAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  const Gfx::kwVCConstant* record = vc->_colorMaskConstant;
  if (record == nullptr || record->_value == nullptr || _cachedUnitID < 0 ||
      static_cast<uint32_t>(_cachedUnitID) >= record->elementCount()) {
    return;
  }
  const uint32_t mask = static_cast<const uint32_t*>(record->_value)[_cachedUnitID];
  _red = (mask & 0x000000FFu) != 0;
  _green = (mask & 0x0000FF00u) != 0;
  _blue = (mask & 0x00FF0000u) != 0;
  _alpha = (mask & 0xFF000000u) != 0;
}
int kwColorMaskAttr::getUnitCount(Gfx::kwCapabilityManager* capabilities) {
  return capabilities != nullptr ? capabilities->getCapability(Gfx::KW_GFX_CAPABILITY_COLOR_MASK_TARGETS) : 1;
}
void kwColorMaskAttr::setMask(bool red, bool green, bool blue, bool alpha) {
  _red = red;
  _green = green;
  _blue = blue;
  _alpha = alpha;
}

void kwColorAttr::apply(Gfx::kwVisualContext* vc) { vc->setColor(_color); }
void kwColorAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { readVec4(vc->_colorConstant, &_color); }
bool kwColorAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 15, 16); }

// ---- Depth offset and markers ----

void kwDecalAttr::apply(Gfx::kwVisualContext* vc) {
  // The context switches polygon offset off for values within 5e-7 of 0.
  vc->setDepthOffset(_decalSlope, _decalOffset);
}
void kwDecalAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  readFloat(vc->_depthOffsetOffsetConstant, &_decalOffset);
  readFloat(vc->_depthOffsetSlopeConstant, &_decalSlope);
}

bool kwSortDepthOffsetAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 14, 15); }

void kwHiZStencilFlushAttr::setAsynchronous(bool asynchronous) {
  _asynchronous = asynchronous;
  reset();
}

void kwClearAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setClearDepth(_depth);
  vc->setClearColor(_color);
  vc->setClearStencil(_stencil);
  // The hierarchical-stencil clear state is context state without a
  // device call: store it and mark it when it changes.
  Gfx::kwVCConstant* record = vc->_clearHiStencilConstant;
  if (record != nullptr && record->_value != nullptr) {
    uint32_t* cell = static_cast<uint32_t*>(record->_value);
    const uint32_t value = static_cast<uint32_t>(_hiStencil);
    if (*cell != value) {
      *cell = value;
      if (vc->_shaderConstantHelper != nullptr) vc->_shaderConstantHelper->markChanged(record);
    }
  }
  if (_clearMode != 0) vc->clearRenderDestination(_clearMode & 7u);
}
void kwClearAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  readFloat(vc->_clearDepthConstant, &_depth);
  readVec4(vc->_clearColorConstant, &_color);
  readUnsigned(vc->_clearStencilConstant, &_stencil);
  readInt(vc->_clearHiStencilConstant, &_hiStencil);
}
void kwClearAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  checkEnum(this, "_hiStencil", &_hiStencil, &Gfx::KW_GFX_HISTENCIL_CLEAR_getMetaEnum, Gfx::KW_GFX_HISTENCIL_CLEAR_PASS);
  if ((_clearMode & ~7u) != 0) {
    Core::kwReportError("kwClearAttr: clear mode 0x%x has bits past colour, depth and stencil; they are ignored.",
                        _clearMode);
    _clearMode &= 7u;
  }
}

// ---- Where geometry lands ----

void kwCullFaceAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setCullFaceState(_enabled);
  vc->setCullFaceMode(static_cast<Gfx::KW_GFX_CULL_FACE_MODE>(_mode));
}
void kwCullFaceAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  readBool(vc->_cullFaceEnableConstant, &_enabled);
  readInt(vc->_cullFaceModeConstant, &_mode);
}
bool kwCullFaceAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 10, 11); }
void kwCullFaceAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  checkEnum(this, "_mode", &_mode, &Gfx::KW_GFX_CULL_FACE_MODE_getMetaEnum, Gfx::KW_GFX_CULL_FACE_MODE_BACK);
}

void kwScissorAttr::apply(Gfx::kwVisualContext* vc) { vc->setScissor(_x, _y, _w, _h); }
void kwScissorAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  _x = vc->_scissorX;
  _y = vc->_scissorY;
  _w = vc->_scissorW;
  _h = vc->_scissorH;
}
void kwScissorAttr::setRegion(int x, int y, int w, int h) {
  _x = x;
  _y = y;
  _w = w;
  _h = h;
}

void kwScissorTypeAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setScissorType(static_cast<Gfx::KW_GFX_SCISSOR_TYPE>(_type));
}
void kwScissorTypeAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { _type = static_cast<int>(vc->_scissorType); }
void kwScissorTypeAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  checkEnum(this, "_type", &_type, &Gfx::KW_GFX_SCISSOR_TYPE_getMetaEnum, Gfx::KW_GFX_SCISSOR_TYPE_EQUALS_VIEWPORT);
}

void kwViewportAttr::apply(Gfx::kwVisualContext* vc) { vc->setViewport(_x, _y, _w, _h, _nearZ, _farZ); }
void kwViewportAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  vc->getViewport(&_x, &_y, &_w, &_h, &_nearZ, &_farZ);
  if (Gfx::kwSurface* back = vc->getBackBufferColorSurface(); back != nullptr) {
    _w = back->_width;
    _h = back->_height;
  }
}
bool kwViewportAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 5, 6); }

void kwSurfaceBindAttr::apply(Gfx::kwVisualContext* vc) {
  int count = 0;
  while (count < kColorSurfaces && _colorSurfaces[count] != nullptr) ++count;
  vc->setSurfaces(_colorSurfaces, count, _depthSurface);
}
void kwSurfaceBindAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  for (int i = 0; i < kColorSurfaces; ++i) {
    Gfx::kwSurface* current = vc->getCurrentColorSurface(static_cast<Gfx::KW_GFX_RENDER_TARGET_INDEX>(i));
    Core::kwObjectReplaceRef(_colorSurfaces[i], current);
    _colorSurfaces[i] = current;
  }
  Gfx::kwSurface* depth = vc->getCurrentDepthSurface();
  Core::kwObjectReplaceRef(_depthSurface, depth);
  _depthSurface = depth;
}

// ---- Fixed-function lighting ----

void kwMaterialAttr::apply(Gfx::kwVisualContext* vc) { vc->setMaterial(_ambient, _diffuse, _specular, _emission, _shininess); }
void kwMaterialAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  readVec4(vc->_materialAmbientConstant, &_ambient);
  readVec4(vc->_materialDiffuseConstant, &_diffuse);
  readVec4(vc->_materialSpecularConstant, &_specular);
  readVec4(vc->_materialEmissionConstant, &_emission);
  readFloat(vc->_materialShininessConstant, &_shininess);
}

void kwMaterialModeAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setMaterialMode(static_cast<Gfx::KW_GFX_MATERIAL_COMPONENT>(_mode));
}
void kwMaterialModeAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { _mode = static_cast<int>(vc->getMaterialMode()); }
void kwMaterialModeAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  checkEnum(this, "_mode", &_mode, &Gfx::KW_GFX_MATERIAL_COMPONENT_getMetaEnum, Gfx::KW_GFX_MATERIAL_COMPONENT_NONE);
}

}  // namespace Attrs
