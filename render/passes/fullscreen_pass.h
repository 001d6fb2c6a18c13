#pragma once

#include <vector>

#include "core/object/containers/object_list.h"
#include "gfx/device/gfx_statics.h"
#include "math/meta/math_containers.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/shader_attrs.h"
#include "render/passes/render_pass.h"

// Full-screen passes: a scene pass whose scene is its own grid of
// screen-covering quads, seen through its own orthographic camera (named
// after the pass), drawn with its own shaders and shader parameters and
// reading earlier passes' render targets as textures. The seven-tap blur
// and the ambient-occlusion pass derive from it.

namespace Render {

// Adds a pixel (or vertex) shader made from source text to a list: the
// bytes are copied into a new byte list, the shader takes the
// comma-separated constant names of `states`, and a bind of the shader is
// appended after it. Nothing for null text or a non-positive length.
void kwAddPixelShaderFromSource(Core::kwObject* owner, Attrs::kwAttrList* list, const char* source, int length,
                                const char* states);
void kwAddVertexShaderFromSource(Core::kwObject* owner, Attrs::kwAttrList* list, const char* source, int length,
                                 const char* states);
// Appends one shader constant per non-empty comma-separated name of
// `states` to `list` (name and parameter name both the piece), made in the
// owner's pool.
void appendShaderStateConstants(Core::kwObject* owner, Core::kwObjectListBase<true>* list, const char* states);

// Resolves the constant indices of the class of an attribute a pass submits
// or keeps in its state (its synchronizeDefault on the render context's
// visual context): the indices are class statics that only a default made
// on a visual context sets, and the walks' defaults are not. Nothing
// without a render context or visual context.
void kwSynchronizePassAttr(Attrs::kwAttr* attr);

// One vertex of the grid: the position in pixels (z 0) and (u, v).
struct kwFullScreenVertex {
  float x, y, z;
  float u, v;
};
// The grid of a w x h output in tiles (the last column and row take the
// remainders): six vertices per quad, columns inside rows. v runs from 1
// at the top unless `flipUVs`; the texel offset is in texels. Empty for a
// non-positive size or tile.
std::vector<kwFullScreenVertex> kwBuildFullScreenGrid(int width, int height, int tileWidth, int tileHeight,
                                                      bool flipUVs, const Math::kwVec2f& texelOffset);

using kwSizeChangeCallback = void (*)(int width, int height, void* argument);

#define KW_FIELDS_kwFullScreenRenderPass(F)                                                                         \
  F(_tileWidth, kwIntMetaField, kwDefault(2147483647))                                                              \
  F(_tileHeight, kwIntMetaField, kwDefault(2147483647))                                                             \
  F(_enableDepthTest, kwBoolMetaField)                                                                              \
  F(_enableDepthWrite, kwBoolMetaField, kwDefault(true))                                                            \
  F(_texCoordCountOverride, kwIntMetaField, kwDefault(-1))                                                          \
  F(_flipUVs, kwBoolMetaField)                                                                                      \
  F(_texelOffset, Math::kwVec2fMetaField)                                                                           \
  F(_pixelShaderBinary, kwRawRefMetaField, kwNotPersistent(), kwNotCompared)                                        \
  F(_pixelShaderBinarySize, kwIntMetaField, kwNotPersistent())                                                      \
  F(_pixelShaderStates, kwStringMetaField, kwNotPersistent())                                                       \
  F(_pixelShaderNull, kwBoolMetaField, kwNotPersistent())                                                           \
  F(_vertexShaderBinary, kwRawRefMetaField, kwNotPersistent(), kwNotCompared)                                       \
  F(_vertexShaderBinarySize, kwIntMetaField, kwNotPersistent())                                                     \
  F(_vertexShaderStates, kwStringMetaField, kwNotPersistent())                                                      \
  F(_shaderParams, kwObjectRefMetaField, kwRefersTo<Attrs::kwShaderParametersAttr>(), kwConstruct(), kwReconstruct(), \
    kwNotPersistent())                                                                                               \
  F(_shaderParamsUnitID, kwStaticMetaField, KW_GFX_STATIC(kwFullScreenRenderPass, _shaderParamsUnitID, kwShortMetaField), \
    kwNotPersistent())                                                                                               \
  F(_geometry, kwObjectRefMetaField, kwRefersTo<Sg::kwGeometry>(), kwConstruct(), kwReconstruct(), kwNotPersistent()) \
  F(_sizeChangeCallback, kwRawRefMetaField, kwNotPersistent(), kwNotCompared)                                       \
  F(_sizeChangeCallbackArg, kwRawRefMetaField, kwNotPersistent(), kwNotCompared)

// The class describes six inherited fields with descriptors of its own
// (`_traversalType`, `_cameraName`, `_updateProjectionOnSizeChange`,
// `_updateViewportOnSizeChange`, `_modelClasses`, `_modelFlags`: the scene
// pass's kinds and defaults, so files read the same). The pass draws its
// own geometry, so addModel and removeModel do nothing.
class kwFullScreenRenderPass : public kwSceneRenderPass {
  KW_CLASS(kwFullScreenRenderPass, kwSceneRenderPass, KW_FIELDS_kwFullScreenRenderPass)
  kwFullScreenRenderPass() = default;
  void activate() override;
  void onSizeChange() override;
  void addModel(kwModel*) override {}
  void removeModel(kwModel*) override {}

  // Appends a constant to the shader parameters (once).
  void addShaderParameter(Attrs::kwShaderConstantData* constant);
  // The number of texture-coordinate sets the grid gets.
  int getTexCoordCount() const;
  // Rebuilds the grid for a w x h output (what onSizeChange does after the
  // callback).
  void rebuildGeometry(int width, int height);
  // The grid's geometry attribute, or null.
  Attrs::kwGeometryAttr* getGridAttr() const;
  // The most quads a grid has: smaller or empty tiles (from a file) are
  // reported and the pass draws one quad.
  static constexpr int kMaxGridQuads = 65536;
  void setSizeChangeCallback(kwSizeChangeCallback callback, void* argument) {
    _sizeChangeCallback = reinterpret_cast<void*>(callback);
    _sizeChangeCallbackArg = argument;
  }
  // The built-in shaders (used when the pass has no material).
  void setShaders(const char* pixel, const char* pixelStates, const char* vertex, const char* vertexStates);

  int _tileWidth = 2147483647;
  int _tileHeight = 2147483647;
  bool _enableDepthTest = false;
  bool _enableDepthWrite = true;
  int _texCoordCountOverride = -1;
  bool _flipUVs = false;
  Math::kwVec2f _texelOffset{0.0f, 0.0f};
  void* _pixelShaderBinary = nullptr;  // source text, not owned
  int _pixelShaderBinarySize = 0;
  Core::kwStringRef _pixelShaderStates;
  bool _pixelShaderNull = false;
  void* _vertexShaderBinary = nullptr;  // source text, not owned
  int _vertexShaderBinarySize = 0;
  Core::kwStringRef _vertexShaderStates;
  Attrs::kwShaderParametersAttr* _shaderParams = nullptr;  // created with the pass
  inline static int16_t _shaderParamsUnitID = -1;
  Sg::kwGeometry* _geometry = nullptr;  // created with the pass
  void* _sizeChangeCallback = nullptr;  // a kwSizeChangeCallback
  void* _sizeChangeCallbackArg = nullptr;

 private:
  void addBuiltInShaders(Attrs::kwAttrList* defaults);
};

#define KW_FIELDS_kwBlur7RenderPass(F) \
  F(_textureMatrices, kwObjectRefMetaField, kwRefersTo<Attrs::kwAttrList>(), kwConstruct(), kwReconstruct(), kwNotPersistent())

// A seven-tap blur of the input render target on unit 0. A pass without
// that input is reported when it is activated and draws nothing.
class kwBlur7RenderPass : public kwFullScreenRenderPass {
  KW_CLASS(kwBlur7RenderPass, kwFullScreenRenderPass, KW_FIELDS_kwBlur7RenderPass)
  kwBlur7RenderPass() = default;
  void activate() override;
  void beginTraverse(kwRenderContext* context) override;
  void endTraverse(kwRenderContext* context) override;
  // The three offset vectors of a w x h output.
  static void setOffsets(Math::kwVec4fList* list, int width, int height);

  Attrs::kwAttrList* _textureMatrices = nullptr;  // created with the pass
  Attrs::kwShaderConstantVectorList* _offsets = nullptr;  // counted; "blur7_texcoord_offset"
};

#define KW_FIELDS_kwAmbientOcclusionRenderData(F)                   \
  F(_radiusInner, kwFloatMetaField, kwDefault(5.0f))                \
  F(_radiusOuter, kwFloatMetaField, kwDefault(10.0f))               \
  F(_maxObscuranceDistanceInner, kwFloatMetaField, kwDefault(25.0f)) \
  F(_maxObscuranceDistanceOuter, kwFloatMetaField, kwDefault(50.0f)) \
  F(_scale, kwFloatMetaField, kwDefault(1.0f))                      \
  F(_cutoff, kwFloatMetaField)

class kwAmbientOcclusionRenderData : public Core::kwObject {
  KW_CLASS(kwAmbientOcclusionRenderData, Core::kwObject, KW_FIELDS_kwAmbientOcclusionRenderData)
  kwAmbientOcclusionRenderData() = default;
  float _radiusInner = 5.0f;
  float _radiusOuter = 10.0f;
  float _maxObscuranceDistanceInner = 25.0f;
  float _maxObscuranceDistanceOuter = 50.0f;
  float _scale = 1.0f;
  float _cutoff = 0.0f;
};

#define KW_FIELDS_kwAmbientOcclusionRenderPass(F)                                                                   \
  F(_shaderParameters, kwObjectRefMetaField, kwRefersTo<kwAmbientOcclusionShaderParametersAttr>(), kwConstruct(),   \
    kwReconstruct(), kwNotPersistent())                                                                              \
  F(_depthEncodingAttr, kwObjectRefMetaField, kwRefersTo<kwDepthEncodingAttr>(), kwConstruct(), kwReconstruct(),    \
    kwNotPersistent())                                                                                               \
  F(_parameters, kwHandleMetaField, kwRefersTo<kwAmbientOcclusionRenderData>())                                     \
  F(_rotationTexture, kwObjectRefMetaField, kwRefersTo<Gfx::kwImage2>(), kwNotPersistent())

// Screen-space ambient occlusion from a depth target on unit 0 (view depth
// over the far plane in red and green). Its activation still reports that
// the device's own ambient occlusion is not there; the pass draws with its
// material, or without one with its built-in shaders (the tuning
// constants from `_parameters`, the depth encoding from the scene camera).
class kwAmbientOcclusionRenderPass : public kwFullScreenRenderPass {
  KW_CLASS(kwAmbientOcclusionRenderPass, kwFullScreenRenderPass, KW_FIELDS_kwAmbientOcclusionRenderPass)
  kwAmbientOcclusionRenderPass();
  void activate() override;
  void beginTraverse(kwRenderContext* context) override;
  void endTraverse(kwRenderContext* context) override;
  void userRelease() override;
  // The shader parameters from tuning data (the cutoff below 0.5).
  static void fillParameters(kwAmbientOcclusionShaderParametersAttr* attr, const kwAmbientOcclusionRenderData& data);

  kwAmbientOcclusionShaderParametersAttr* _shaderParameters = nullptr;  // created with the pass
  kwDepthEncodingAttr* _depthEncodingAttr = nullptr;                    // created with the pass
  Core::kwHandle _parameters;
  Gfx::kwImage2* _rotationTexture = nullptr;  // counted; optional
};

// Registers the passes' classes (the renderer files name them).
void kwRegisterDerivedPassClasses();

}  // namespace Render
