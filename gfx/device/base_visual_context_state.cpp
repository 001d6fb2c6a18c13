/*
 * Turns render-state calls into writes to the context's constant records. A setter packs its
 * arguments into one of three shapes: a scalar, a 16-byte value, or one entry of a per-unit or
 * per-target array, and hands them to storeScalar, store16 or storeEntry. The setters issue no GL
 * call themselves; marking a record is how a change is passed on. The scissor is the exception, as
 * it is kept in plain fields and marks nothing. The material mode can also be read back, which
 * ties getMaterialMode to the word order that setMaterialMode writes.
 */
#include <cstring>

#include "gfx/device/base_visual_context.h"

// The render-state cache of the base device: each setter stores its value
// in the state constant and marks the constant when the value changed
// (scalars and 16-byte values compared bit for bit); the per-unit setters
// always mark. A unit or target at or beyond a cache array's count is
// ignored (nothing is marked or written).

namespace Gfx {

// Writes bytes at offset inside entry i, where entries are entryBytes apart. Only the index is
// checked, so a caller must keep offset + bytes within entryBytes. There is no comparison with the
// old value: an accepted call marks the record even when it stores the same bytes again.
void kwBaseVisualContext::storeEntry(kwVCConstant* record, int i, int entryBytes, int offset, const void* value, int bytes) {
  // A unit or target beyond the cache array is ignored.
  if (record == nullptr || record->_value == nullptr || i < 0 || static_cast<uint32_t>(i) >= record->elementCount()) return;
  mark(record);
  std::memcpy(static_cast<uint8_t*>(record->_value) + static_cast<size_t>(i) * static_cast<size_t>(entryBytes) + offset,
              value, static_cast<size_t>(bytes));
}

namespace {
// Four 32-bit words make up the 16 bytes that store16 takes, for states made of several enums or
// flags.
struct Words4 {
  int32_t w[4];
};
}  // namespace

void kwBaseVisualContext::setTextureStageState(int unit, bool on) {
  // Widened to a 4-byte int because storeEntry copies 4 bytes from this address, more than a bool
  // is sure to hold.
  const int value = on ? 1 : 0;
  storeEntry(_textureEnableConstant, unit, 4, 0, &value, 4);
}

// The third wrap mode is accepted but has no effect; just s and t are stored, in the same entry
// that setTextureWrap uses.
void kwBaseVisualContext::setTextureWrap3D(KW_GFX_TEXTURE_WRAP s, KW_GFX_TEXTURE_WRAP t, KW_GFX_TEXTURE_WRAP, int unit) {
  setTextureWrap(s, t, unit);
}

void kwBaseVisualContext::setAlphaTestState(bool on) { storeScalar(_alphaTestEnableConstant, on); }
// Enums are cast to int here and in the setters below, so storeScalar receives a plain integer
// rather than an enum type.
void kwBaseVisualContext::setAlphaFunc(KW_GFX_ALPHA_FUNCTION f) { storeScalar(_alphaTestFunctionConstant, static_cast<int>(f)); }
void kwBaseVisualContext::setAlphaRefValue(float v) { storeScalar(_alphaTestRefValueConstant, v); }
void kwBaseVisualContext::setBlendingState(bool on) { storeScalar(_blendingEnableConstant, on); }

void kwBaseVisualContext::setBlendingMode(KW_GFX_BLENDING_FUNCTION source, KW_GFX_BLENDING_FUNCTION destination) {
  // The two unused words are set to zero so that the bitwise comparison of all 16 bytes reacts to
  // the two factors alone.
  const Words4 v{{source, destination, 0, 0}};
  store16(_blendingModeConstant, &v);
}

void kwBaseVisualContext::setBlendingEquation(KW_GFX_BLENDING_EQUATION e) { storeScalar(_blendingEquationConstant, static_cast<int>(e)); }
// The alpha-blending switch, factors and equation have constants of their own. Setting them leaves
// the plain blending constants as they are, and the other way round.
void kwBaseVisualContext::setAlphaBlendingState(bool on) { storeScalar(_alphaBlendingEnableConstant, on); }

void kwBaseVisualContext::setAlphaBlendingSourceDestination(KW_GFX_BLENDING_FUNCTION source,
                                                            KW_GFX_BLENDING_FUNCTION destination) {
  const Words4 v{{source, destination, 0, 0}};
  store16(_alphaBlendingModeConstant, &v);
}

void kwBaseVisualContext::setAlphaBlendingEquation(KW_GFX_BLENDING_EQUATION e) {
  storeScalar(_alphaBlendingEquationConstant, static_cast<int>(e));
}
void kwBaseVisualContext::setAlphaToCoverageState(bool on) { storeScalar(_blendingAlphaToCoverageConstant, on); }
void kwBaseVisualContext::setCullFaceState(bool on) { storeScalar(_cullFaceEnableConstant, on); }
void kwBaseVisualContext::setCullFaceMode(KW_GFX_CULL_FACE_MODE m) { storeScalar(_cullFaceModeConstant, static_cast<int>(m)); }
void kwBaseVisualContext::setDepthTestState(bool on) { storeScalar(_depthTestEnableConstant, on); }
void kwBaseVisualContext::setDepthTestFunction(KW_GFX_DEPTH_TEST_FUNCTION f) {
  storeScalar(_depthTestFunctionConstant, static_cast<int>(f));
}
void kwBaseVisualContext::setDepthWriteState(bool on) { storeScalar(_depthWriteEnableConstant, on); }
void kwBaseVisualContext::setStencilState(bool on) { storeScalar(_stencilEnableConstant, on); }
void kwBaseVisualContext::setStencilFunc(KW_GFX_STENCIL_FUNCTION f) { storeScalar(_stencilFunctionConstant, static_cast<int>(f)); }
void kwBaseVisualContext::setStencilRefVal(unsigned int v) { storeScalar(_stencilRefValueConstant, static_cast<uint32_t>(v)); }

void kwBaseVisualContext::setStencilOps(KW_GFX_STENCIL_OPERATION fail, KW_GFX_STENCIL_OPERATION passDepthPass,
                                        KW_GFX_STENCIL_OPERATION passDepthFail) {
  // Word 0 is the stencil-fail operation, word 1 applies when both tests pass and word 2 when only
  // depth fails. The last two are in the reverse of the order glStencilOp takes, so a reader of
  // this constant must not pass the words straight through.
  const Words4 v{{fail, passDepthPass, passDepthFail, 0}};
  store16(_stencilOpsConstant, &v);
}

void kwBaseVisualContext::setStencilReadMask(unsigned int m) { storeScalar(_stencilReadMaskConstant, static_cast<uint32_t>(m)); }
void kwBaseVisualContext::setStencilWriteMask(unsigned int m) { storeScalar(_stencilWriteMaskConstant, static_cast<uint32_t>(m)); }
// The clear colour, depth and stencil are stored for later use; setting them clears nothing here.
void kwBaseVisualContext::setClearColor(const Math::kwVec4f& c) { store16(_clearColorConstant, &c); }
void kwBaseVisualContext::setClearDepth(float d) { storeScalar(_clearDepthConstant, d); }
void kwBaseVisualContext::setClearStencil(unsigned int s) { storeScalar(_clearStencilConstant, static_cast<uint32_t>(s)); }
void kwBaseVisualContext::setDitherState(bool on) { storeScalar(_ditherEnableConstant, on); }
void kwBaseVisualContext::setNormalizeNormalsState(bool on) { storeScalar(_normalizeNormalsEnableConstant, on); }

void kwBaseVisualContext::setColorMask(bool red, bool green, bool blue, bool alpha, KW_GFX_RENDER_TARGET_INDEX target) {
  // Each channel fills one byte, with red lowest and alpha highest: red and alpha alone give
  // 0xFF0000FF, and all four give 0xFFFFFFFF.
  const uint32_t mask = (red ? 0x000000FFu : 0u) | (green ? 0x0000FF00u : 0u) | (blue ? 0x00FF0000u : 0u) |
                        (alpha ? 0xFF000000u : 0u);
  storeEntry(_colorMaskConstant, static_cast<int>(target), 4, 0, &mask, 4);
}

void kwBaseVisualContext::setFogState(bool on) { storeScalar(_fogEnableConstant, on); }

void kwBaseVisualContext::setFog(const kwFogSettings& fog) {
  // The scale turns a distance into a fog fraction without a division later: start 10 and end 60
  // give 1 / 50 = 0.02. Equal start and end would divide by zero, so the largest finite float is
  // used, which makes the fog a near step at that distance. A start beyond the end gives a
  // negative scale.
  const float scale = fog.start != fog.end ? 1.0f / (fog.end - fog.start) : 3.4028235e38f;
  const Math::kwVec4f params(fog.density, fog.start, fog.end, scale);
  store16(_fogParamsConstant, &params);
  store16(_fogColorConstant, &fog.color);
  storeScalar(_fogModeConstant, fog.mode);
}

void kwBaseVisualContext::setSceneAmbient(const Math::kwVec4f& c) { store16(_sceneAmbientConstant, &c); }

void kwBaseVisualContext::setMaterial(const Math::kwVec4f& ambient, const Math::kwVec4f& diffuse,
                                      const Math::kwVec4f& specular, const Math::kwVec4f& emission, float shininess) {
  // Each part goes to its own constant and is compared alone, so changing just the diffuse colour
  // marks just the diffuse constant.
  store16(_materialAmbientConstant, &ambient);
  store16(_materialDiffuseConstant, &diffuse);
  store16(_materialSpecularConstant, &specular);
  store16(_materialEmissionConstant, &emission);
  // Repeated in all four components to fill a 16-byte constant, so it can be read from any of
  // them.
  const Math::kwVec4f shine(shininess, shininess, shininess, shininess);
  store16(_materialShininessConstant, &shine);
}

void kwBaseVisualContext::setLightingState(bool on) { storeScalar(_lightingEnableConstant, on); }
void kwBaseVisualContext::setGlobalColorState(bool on) { storeScalar(_colorEnableConstant, on); }
void kwBaseVisualContext::setColor(const Math::kwVec4f& c) { store16(_colorConstant, &c); }
void kwBaseVisualContext::setVertexBlendingState(bool on) { storeScalar(_vertexBlendingEnableConstant, on); }
void kwBaseVisualContext::setIntraMeshSortingState(KW_GFX_MESH_SORT_MODE m) { storeScalar(_meshSortingModeConstant, static_cast<int>(m)); }
void kwBaseVisualContext::setViewportClippingState(bool on) { storeScalar(_viewportClippingEnableConstant, on); }
void kwBaseVisualContext::setRenderMode(KW_GFX_RENDER_MODE m) { storeScalar(_renderModeConstant, static_cast<int>(m)); }

void kwBaseVisualContext::setScissor(int x, int y, int width, int height) {
  _scissorX = x;
  _scissorY = y;
  _scissorW = width;
  _scissorH = height;
}

void kwBaseVisualContext::setShadingMode(KW_GFX_SHADING_MODE m) { storeScalar(_shadingModeConstant, static_cast<int>(m)); }
void kwBaseVisualContext::setMaterialSpecularState(bool on) { storeScalar(_materialSpecularStateConstant, on); }

void kwBaseVisualContext::setDepthOffset(float slope, float offset) {
  // The offset and the slope are separate constants, so a change to one does not mark the other.
  storeScalar(_depthOffsetOffsetConstant, offset);
  storeScalar(_depthOffsetSlopeConstant, slope);
}

void kwBaseVisualContext::setMaterialMode(KW_GFX_MATERIAL_COMPONENT m) {
  // This word order must match the indices read in getMaterialMode. Note that emission comes
  // before specular, unlike the parameters of setMaterial.
  Words4 flags{{0, 0, 0, 0}};  // ambient, diffuse, emission, specular
  switch (m) {
    case KW_GFX_MATERIAL_COMPONENT_AMBIENT: flags.w[0] = 1; break;
    case KW_GFX_MATERIAL_COMPONENT_DIFFUSE: flags.w[1] = 1; break;
    case KW_GFX_MATERIAL_COMPONENT_AMBIENT_AND_DIFFUSE: flags.w[0] = flags.w[1] = 1; break;
    case KW_GFX_MATERIAL_COMPONENT_SPECULAR: flags.w[3] = 1; break;
    case KW_GFX_MATERIAL_COMPONENT_EMISSIVE: flags.w[2] = 1; break;
    // Any other mode leaves the four flags at zero, which getMaterialMode reads back as
    // KW_GFX_MATERIAL_COMPONENT_NONE.
    default: break;
  }
  store16(_materialModeConstant, &flags);
}

KW_GFX_MATERIAL_COMPONENT kwBaseVisualContext::getMaterialMode() const {
  const bool a = word(_materialModeConstant, 0) != 0;
  const bool d = word(_materialModeConstant, 1) != 0;
  const bool e = word(_materialModeConstant, 2) != 0;
  const bool s = word(_materialModeConstant, 3) != 0;
  // Ambient is tested first because it is the one flag that can be paired: with diffuse also set
  // the answer is the combined mode. The remaining modes set a single flag each.
  if (a) return d ? KW_GFX_MATERIAL_COMPONENT_AMBIENT_AND_DIFFUSE : KW_GFX_MATERIAL_COMPONENT_AMBIENT;
  if (d) return KW_GFX_MATERIAL_COMPONENT_DIFFUSE;
  if (e) return KW_GFX_MATERIAL_COMPONENT_EMISSIVE;
  if (s) return KW_GFX_MATERIAL_COMPONENT_SPECULAR;
  return KW_GFX_MATERIAL_COMPONENT_NONE;
}

void kwBaseVisualContext::setMultisampleState(bool on) { storeScalar(_multisampleStateConstant, on); }

void kwBaseVisualContext::setTextureDimensions(float width, float height, int unit) {
  // The reciprocals are stored beside the size, giving the step of one texel: 256 x 128 becomes
  // (256, 128, 0.00390625, 0.0078125).
  const Math::kwVec4f value(width, height, 1.0f / width, 1.0f / height);
  storeEntry(_textureDimensionsConstant, unit, 16, 0, &value, 16);
}

void kwBaseVisualContext::setTextureWrap(KW_GFX_TEXTURE_WRAP s, KW_GFX_TEXTURE_WRAP t, int unit) {
  const int32_t v[2] = {s, t};
  // Wrap and filter share one 16-byte entry per unit. The wrap modes take bytes 0 to 7 and leave
  // the filters in place.
  storeEntry(_textureWrapFilterConstant, unit, 16, 0, v, 8);
}

void kwBaseVisualContext::setTextureFilter(KW_GFX_TEXTURE_FILTER minification, KW_GFX_TEXTURE_FILTER magnification, int unit) {
  const int32_t v[2] = {minification, magnification};
  // The filters take bytes 8 to 15 of the shared entry; for unit 3 they start at byte 3 * 16 + 8 =
  // 56.
  storeEntry(_textureWrapFilterConstant, unit, 16, 8, v, 8);
}

void kwBaseVisualContext::setTextureBorderColor(const Math::kwVec4f& c, int unit) {
  storeEntry(_textureBorderColorConstant, unit, 16, 0, &c, 16);
}
// The level limits and the anisotropy are stored as ints but the bias as a float; all four use
// 4-byte entries.
void kwBaseVisualContext::setTextureMinLod(int value, int unit) { storeEntry(_textureMinLodConstant, unit, 4, 0, &value, 4); }
void kwBaseVisualContext::setTextureMaxLod(int value, int unit) { storeEntry(_textureMaxLodConstant, unit, 4, 0, &value, 4); }
void kwBaseVisualContext::setTextureLodBias(float value, int unit) { storeEntry(_textureLodBiasConstant, unit, 4, 0, &value, 4); }
void kwBaseVisualContext::setTextureAniso(int value, int unit) { storeEntry(_textureAnisoConstant, unit, 4, 0, &value, 4); }

// This overload writes the single-function constant, while the one with a type writes the colour
// and alpha constants. Neither updates what the other stored.
void kwBaseVisualContext::setTextureStageFunction(int unit, KW_GFX_TEXTURE_FUNCTION f) {
  const int value = f;
  storeEntry(_textureFunctionConstant, unit, 4, 0, &value, 4);
}

void kwBaseVisualContext::setTextureStageFunction(int unit, KW_GFX_TEXTURE_FUNCTION_TYPE type, KW_GFX_TEXTURE_FUNCTION f) {
  // The unit is held against the context's texture unit count here, and the lambda below also
  // holds it against each array's own entry count before it writes.
  if (unit < 0 || unit >= getTextureUnitCount()) return;
  mark(_textureFunctionColorConstant);
  mark(_textureFunctionAlphaConstant);
  const int value = f;
  auto write = [&](kwVCConstant* record) {
    if (record == nullptr || record->_value == nullptr || unit < 0 || static_cast<uint32_t>(unit) >= record->elementCount()) return;
    std::memcpy(static_cast<uint8_t*>(record->_value) + 4 * unit, &value, 4);
  };
  // The combined type passes both this test and the next, so one call can write the same function
  // to both arrays.
  if (type == KW_GFX_TEXTURE_FUNCTION_TYPE_COLOR || type == KW_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA) {
    write(_textureFunctionColorConstant);
  }
  if (type == KW_GFX_TEXTURE_FUNCTION_TYPE_ALPHA || type == KW_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA) {
    write(_textureFunctionAlphaConstant);
  }
}

void kwBaseVisualContext::setTextureMatrixState(int unit, bool on) {
  const int value = on ? 1 : 0;
  storeEntry(_textureMatrixEnableConstant, unit, 4, 0, &value, 4);
}

}  // namespace Gfx
