#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/vector.h"
#include "gfx/device/base_visual_context.h"
#include "gfx/device/gl/gl_dispatch.h"
#include "gfx/device/light.h"
#include "gfx/device/shader.h"
#include "gfx/device/surface.h"
#include "gfx/device/texture.h"
#include "gfx/device/vertex_array.h"

// The OpenGL ES 2.0 layer of the device: every render-state operation keeps
// the cache as the base does and then sets OpenGL ES state at once when it
// changed (texture wrap and filter follow at the next bind of the unit);
// the fixed-function calls of OpenGL ES 1.1 only while the device reports
// fixed-function support. Surfaces, framebuffers and the framebuffer cache,
// fixed-function lights, occlusion queries and the texture environment live
// here too. All calls go through `kwGl` (gl_dispatch.h).
//
// The mapping tables are read only within range: a value outside its
// enumeration is cached and makes no call.

namespace Gfx {

#define KW_FIELDS_kwOglVisualContext(F)                                                                              \
  F(_maxLights, kwIntMetaField)                                                                                      \
  F(_lightPool, kwObjectRefMetaField, kwRefersTo<kwOglInternalLightPool>(), kwConstruct(), kwReconstruct())         \
  F(_currentLights, kwMemoryRefMetaField, kwElementsOf<kwIntMetaField>(), kwDestruct())                              \
  F(_blendMatricesDirty, kwBoolMetaField)                                                                            \
  F(_activeTexture, kwIntMetaField, kwDefault(-1))                                                                   \
  F(_matrixMode, kwIntMetaField, kwDefault(-1))                                                                      \
  F(_vertexUnpackMatrices, Math::kwMatrix44fArrayMetaField, kwNum(kwMatrixKindCount)) \
  F(_shaderCache, kwObjectRefMetaField, kwRefersTo<kwOglShaderCache>(), kwConstruct(), kwReconstruct())             \
  F(_shaderCacheTick, kwIntMetaField)                                                                                \
  F(_shaderCacheTickUsageSafe, kwIntMetaField)                                                                       \
  F(_textureBindStagesName, kwStaticMetaField, KW_GFX_STATIC(kwOglVisualContext, _textureBindStagesName, kwStringMetaField)) \
  F(_textureBindStagesConstant, kwRawRefMetaField, kwNotPersistent())                                                \
  F(_fixedFunctionShaders, kwObjectRefMetaField, kwRefersTo<Core::kwStringObjectHashTable>(), kwConstruct(), kwReconstruct()) \
  F(_defaultColorRenderbuffer, kwUnsignedIntMetaField, kwNotPersistent())                                            \
  F(_defaultDepthRenderbuffer, kwUnsignedIntMetaField, kwNotPersistent())                                            \
  F(_currentColorSurface, kwObjectRefMetaField, kwRefersTo<kwSurface>())                                             \
  F(_currentDepthSurface, kwObjectRefMetaField, kwRefersTo<kwSurface>())                                             \
  F(_framebufferCache, kwObjectRefMetaField, kwRefersTo<kwOglFramebufferCache>(), kwConstruct(), kwReconstruct())   \
  F(_framebufferCacheTick, kwIntMetaField)                                                                           \
  F(_framebufferCacheTickUsageSafe, kwIntMetaField)                                                                  \
  F(_currentFramebuffer, kwObjectRefMetaField, kwRefersTo<kwOglFramebuffer>())                                       \
  F(_backFramebuffer, kwObjectRefMetaField, kwRefersTo<kwOglFramebuffer>())                                          \
  F(_backBufferColorSurface, kwObjectRefMetaField, kwRefersTo<kwSurface>())                                          \
  F(_backBufferDepthSurface, kwObjectRefMetaField, kwRefersTo<kwSurface>())                                          \
  F(_maxActiveAttributes, kwIntMetaField)                                                                            \
  F(_maxTextureUnits, kwIntMetaField)                                                                                \
  F(_currentTexture, kwMemoryRefMetaField, kwElementsOf<kwIntMetaField>(), kwDestruct())                             \
  F(_textureBindStages, kwVectorMetaField, kwVectorOf<kwIntMetaField>())                                             \
  F(_dirtySamplers, kwIntMetaField)                                                                                  \
  F(_discardOriginalTextureImages, kwBoolMetaField)                                                                  \
  F(_vertexArrayObjectSupport, kwBoolMetaField)                                                                      \
  F(_glDynamicVbo, kwObjectRefMetaField, kwRefersTo<kwVboWrapper>(), kwConstruct(), kwReconstruct())                \
  F(_glDynamicVboNames, kwUnsignedIntArrayMetaField, kwNum(3), kwNotPersistent())                                    \
  F(_glDynamicVboNameCount, kwIntMetaField, kwNotPersistent())                                                       \
  F(_glDynamicVboTurn, kwIntMetaField, kwNotPersistent())                                                            \
  F(_glDynamicVboList, kwObjectRefMetaField, kwRefersTo<kwVboWrapperList>(), kwConstruct(), kwReconstruct())        \
  F(_glDynamicVboFreeList, kwVectorMetaField, kwVectorOf<kwUnsignedIntMetaField>())                                  \
  F(_dynamicVboLock, kwSpinLockMetaField, kwNotPersistent())                                                         \
  F(_currentPixelShaderHandle, kwIntMetaField, kwDefault(-1))                                                        \
  F(_currentVertexShaderHandle, kwIntMetaField, kwDefault(-1))                                                       \
  F(_pixelShaderIsDefault, kwBoolMetaField)                                                                          \
  F(_vertexShaderIsDefault, kwBoolMetaField)                                                                         \
  F(_defaultVertexShaderHandles, kwIntArrayMetaField, kwNum(4))                                                      \
  F(_defaultPixelShaderHandles, kwIntArrayMetaField, kwNum(4))

class kwOglVisualContext : public kwBaseVisualContext {
  KW_CLASS(kwOglVisualContext, kwBaseVisualContext, KW_FIELDS_kwOglVisualContext)
  kwOglVisualContext() = default;
  // The unpack matrices start as identities.
  void onConstructed(bool constructing) override;
  void userRelease() override;

  bool hasFixedFunctionSupport() override { return true; }
  bool hasProgrammableSupport() override { return true; }

  // ---- Surfaces ----
  kwSurface* getBackBufferColorSurface() override { return _backBufferColorSurface; }
  kwSurface* getBackBufferDepthSurface() override { return _backBufferDepthSurface; }
  kwSurface* getCurrentColorSurface(KW_GFX_RENDER_TARGET_INDEX index) override {
    return index == 0 ? _currentColorSurface : nullptr;
  }
  kwSurface* getCurrentDepthSurface() override { return _currentDepthSurface; }
  Keel::kwResult setSurfaces(kwSurface* color, kwSurface* depth) override;
  Keel::kwResult setSurfaces(kwSurface** colors, int count, kwSurface* depth) override;
  void clearRenderDestination(unsigned int flags) override;
  void setViewport(int x, int y, int width, int height, float nearValue, float farValue) override;
  void setScissorType(KW_GFX_SCISSOR_TYPE type) override;
  void setScissor(int x, int y, int width, int height) override;
  void endScene() override;
  // Empties every cache item that holds the surface.
  void forgetSurface(kwSurface* surface);
  virtual kwSurface* createBackBufferSurface(const kwVideoFormat* format, const char* defaultFormat, bool isColor);
  virtual Keel::kwResult createBackBuffer(const kwVideoFormat* format, const char* defaultColor, const char* defaultDepth);

  bool copyRenderDestination(const kwCopyRenderDestinationParams& params) override;
  // Reads the drawn pixels into the image (set up at the copy's size).
  bool readPixelsInto(kwImage2* image, const kwCopyRenderDestinationParams& params);

  // ---- Textures (texture.cpp) ----
  int createTexture2D(int width, int height, kwMetaImage* format, KW_GFX_TEXTURE_SOURCE source,
                      KW_GFX_MULTISAMPLE_TYPE msaa, int levelCount, int imageCount) override;
  // A texture of the pool with its GL name; -1 when the pool is empty or
  // the set-up is refused (no format, a size or level count below 1, an
  // image count other than 1 and 6, a total beyond a memory block).
  int createTexture(int width, int height, int depth, kwMetaImage* format, KW_GFX_TEXTURE_SOURCE source,
                    KW_GFX_MULTISAMPLE_TYPE msaa, int levelCount, int imageCount) override;
  // Records the handle for the unit (bound at the next draw); 0 when the
  // unit is out of range.
  int setTexture(int handle, int unit) override;
  int loadTexture(int) override { return 1; }
  void unloadTexture(int handle) override;
  void deleteTexture(int handle) override;
  // Uploads every level of every image; 1, or 0 when the image cannot be
  // locked, its format has no OpenGL ES upload or the driver refuses it.
  int setTextureSource(int handle, kwImage2* image, bool own) override;
  int setTextureSource(int, int) override { return 0; }
  int setTextureSource(int handle, const void* pixels) override;
  int setTextureSource(int handle, const void* pixels, int pictureWidth, int pictureHeight) override;
  // Whether the context knows the active unit, and the mark that makes the
  // next draw bind that unit's own texture again after an upload bound
  // another one.
  bool knowsActiveUnit() const;
  void forgetActiveUnitBinding();
  int setTextureSourceWithFilters(int handle, kwImage2* image, bool own, KW_GFX_TEXTURE_FILTER minification,
                                  KW_GFX_TEXTURE_FILTER magnification);
  // Binds the dirty units and brings each bound texture's wrap and filter
  // up to date (before every programmable draw).
  void applyTextureBindings();

  // ---- Drawing (draw.cpp) ----
  void draw(KW_GFX_DRAW type, int count, int start) override;
  void drawProgrammable(KW_GFX_DRAW type, int count, int start);
  void drawPrimitives(KW_GFX_DRAW type, int count, int start);
  // The array to draw for a skinned array: its blended copy (cached per
  // frame by blend tag), or the source when no copy can be made.
  kwVertexArray* getBlendedVertexArray(kwVertexArray* source, kwVertexArray* destination, bool* dirty);
  void setBlendMatrices(int count, const Math::kwMatrix44f* matrices) override;
  void setMorphTargetWeights(const float* weights, int count);
  void setPreviousMorphTargetWeights(const float* weights, uint32_t objectId);
  // The inverse transposes of the blend matrices (normals).
  void computeInverseTransposes();

  // ---- Dynamic geometry (visual_context_geometry.cpp) ----
  int allocateDynamicVertexArray(kwVertexArray* array) override;
  bool stagesDynamicArrays() const override;
  void commitDynamicGeometry() override;
  // A pooled dynamic buffer object of at least `size` bytes, free again at
  // the next commit; off the device thread while threaded, the shared
  // dynamic buffer object (no OpenGL ES object is made there).
  kwVboWrapper* acquireDynamicVbo(uint32_t size);
  // The shared dynamic buffer object (one dynamic block) and the empty
  // vertex array object bound after draws.
  void createDynamicVertexBuffer();
  // Deletes the shared dynamic buffer object's names but the one its
  // wrapper holds (the wrapper deletes that one).
  void releaseDynamicVboNames();
  using kwBaseVisualContext::createDynamicVertexBuffer;
  // Resets the samplers, makes the shader cache ("Gfx/@shaderCacheSize"
  // items), the default shaders and the dynamic buffer object.
  void initializeShaders() override;

  // ---- Shaders (shader.cpp) ----
  // Empties the cache items of the handle, drops it as a default and as
  // the current shader, then releases the element.
  void deleteShader(int handle) override;
  void setVertexShader(int handle) override;
  void setPixelShader(int handle) override;
  kwShader* getShader(int handle) const;
  // The default shader of the current state (bit 0 vertex colour, bit 1
  // texture unit 0 enabled).
  int getDefaultPixelShaderHandle() const;
  int getDefaultVertexShaderHandle() const;
  int getDefaultShaderIndex() const;
  // The program of the current pair from the cache (linked on a miss,
  // replacing the least recently used item), made current, with its
  // uniforms brought up to date.
  void bindShaderProgram();
  // The variant and default choice that precedes a programmable draw.
  void selectShaderVariants();
  void registerFixedFunctionShader(kwOglShader* shader, const char* name);
  void createDefaultShaders();
  // Uploads one uniform by its GL type.
  virtual void uploadUniform(unsigned int glType, int location, int count, const void* data);

  // ---- Render state (OpenGL ES overrides) ----
  void setDefaultState() override;
  void createShaderStateConstants() override;
  int createLight(KW_GFX_LIGHT_TYPE type) override;
  void deleteLight(int light) override;
  bool setLightState(int light, bool on) override;
  void setLightDiffuse(int light, const Math::kwVec4f& c) override;
  void setLightAmbient(int light, const Math::kwVec4f& c) override;
  void setLightSpecular(int light, const Math::kwVec4f& c) override;
  void setLightPosition(int light, const Math::kwVec3f& p) override;
  void setLightDirection(int light, const Math::kwVec3f& d) override;
  void setLightCutoffAngle(int light, float a) override;
  void setLightFalloffRate(int light, float r) override;
  void setLightAttenuation(int light, const Math::kwVec3f& a) override;
  void setTextureStageState(int unit, bool on) override;
  void setTextureWrap3D(KW_GFX_TEXTURE_WRAP s, KW_GFX_TEXTURE_WRAP t, KW_GFX_TEXTURE_WRAP r, int unit) override;
  void* createQuery() override;
  void deleteQuery(void* query) override;
  void beginQuery(void* query) override;
  void endQuery(void* query) override;
  Keel::kwResult getQueryResult(void* query, int* result) override;
  void setAlphaTestState(bool on) override;
  void setAlphaFunc(KW_GFX_ALPHA_FUNCTION f) override;
  void setAlphaRefValue(float v) override;
  // The setters a draw calls most are defined here: through a
  // kwVisualContext (final) they are inlined into the caller. Their
  // constants keep their values in this context's own words (`_hotState`,
  // bound when the constants are made), so the compare that decides a call
  // reads one word at a fixed place (a function given all ones also reads
  // the word's bit of `_hotState.moved`); a constant bound elsewhere since
  // (or without a cell) has its bit set and its word filled with ones by the
  // helper, and takes the out-of-line path (ogl_visual_context_state.cpp).
  // Each change is still stored, marked and sent to the driver at once.
  //
  // The unchanged call is the one that falls through ([[likely]]): a draw's
  // redundant setters run as straight code with no taken jump, and each
  // change jumps out to its store and call. Where a draw's state changes at
  // random, the time goes to the change branches the predictor misses, and
  // the fewer instructions and taken jumps lie between two of them, the
  // sooner the next one is reached.
  void setBlendingState(bool on) override {
    switchState<GL_BLEND, offsetof(HotState, blend)>(_blendingEnableConstant, _hotState.blend, on);
  }
  void setBlendingMode(KW_GFX_BLENDING_FUNCTION source, KW_GFX_BLENDING_FUNCTION destination) override {
    uint64_t now[2];
    std::memcpy(now, _hotState.blendMode, 16);
    const uint64_t pair = static_cast<uint32_t>(source) | static_cast<uint64_t>(static_cast<uint32_t>(destination)) << 32;
    if (((now[0] ^ pair) | now[1]) == 0) [[likely]] return;
    if (moved<offsetof(HotState, blendMode)>()) [[unlikely]] {
      const int32_t words[4] = {source, destination, 0, 0};
      if (differs16(_blendingModeConstant, words)) changeBlendingMode(words);
      return;
    }
    // The pair and the zero half as two stores of the words compared above:
    // a copy of the four words built on the stack would be read back as one
    // load that spans two stores, which cannot be forwarded and waits until
    // both reach the cache.
    const uint64_t none = 0;
    std::memcpy(_hotState.blendMode, &pair, 8);
    std::memcpy(_hotState.blendMode + 2, &none, 8);
    markHot(_blendingModeConstant);
    const GLenum s = blendSource(source);
    const GLenum d = blendDestination(destination);
    if (s != kNone && d != kNone) kwGl->glBlendFunc(s, d);
  }
  void setBlendingEquation(KW_GFX_BLENDING_EQUATION e) override;
  void setCullFaceState(bool on) override {
    switchState<GL_CULL_FACE, offsetof(HotState, cull)>(_cullFaceEnableConstant, _hotState.cull, on);
  }
  void setCullFaceMode(KW_GFX_CULL_FACE_MODE m) override {
    const uint32_t value = static_cast<uint32_t>(m);
    if (unchanged<offsetof(HotState, cullMode)>(_hotState.cullMode, value)) [[likely]] return;
    if (moved<offsetof(HotState, cullMode)>()) [[unlikely]] {
      if (!holds(_cullFaceModeConstant, value)) changeCullFaceMode(m);
      return;
    }
    storeHot(_cullFaceModeConstant, _hotState.cullMode, value);
    const GLenum gl = cullFace(m);
    if (gl != kNone) kwGl->glCullFace(gl);
  }
  void setDepthTestState(bool on) override {
    switchState<GL_DEPTH_TEST, offsetof(HotState, depthTest)>(_depthTestEnableConstant, _hotState.depthTest, on);
  }
  void setDepthTestFunction(KW_GFX_DEPTH_TEST_FUNCTION f) override {
    const uint32_t value = static_cast<uint32_t>(f);
    if (unchanged<offsetof(HotState, depthFunction)>(_hotState.depthFunction, value)) [[likely]] return;
    if (moved<offsetof(HotState, depthFunction)>()) [[unlikely]] {
      if (!holds(_depthTestFunctionConstant, value)) changeDepthTestFunction(f);
      return;
    }
    storeHot(_depthTestFunctionConstant, _hotState.depthFunction, value);
    if (value < 8u) kwGl->glDepthFunc(kCompareFunctions[value]);
  }
  void setDepthWriteState(bool on) override {
    const uint32_t value = on ? 1u : 0u;
    const uint32_t old = _hotState.depthWrite;
    if (old == value) [[likely]] return;
    if (moved<offsetof(HotState, depthWrite)>()) [[unlikely]] {
      if (!holds(_depthWriteEnableConstant, value)) changeDepthWrite(on);
      return;
    }
    storeHot(_depthWriteEnableConstant, _hotState.depthWrite, value);
    if ((old != 0) == on) [[unlikely]] return;  // a cached 2 followed by true
    kwGl->glDepthMask(on ? GL_TRUE : GL_FALSE);
  }
  void setStencilState(bool on) override {
    switchState<GL_STENCIL_TEST, offsetof(HotState, stencil)>(_stencilEnableConstant, _hotState.stencil, on);
  }
  void setStencilFunc(KW_GFX_STENCIL_FUNCTION f) override {
    const uint32_t value = static_cast<uint32_t>(f);
    if (unchanged<offsetof(HotState, stencilFunction)>(_hotState.stencilFunction, value)) [[likely]] return;
    if (moved<offsetof(HotState, stencilFunction)>()) [[unlikely]] {
      if (!holds(_stencilFunctionConstant, value)) changeStencilFunction(_stencilFunctionConstant, value);
      return;
    }
    storeHot(_stencilFunctionConstant, _hotState.stencilFunction, value);
    if (value < 8u) {
      kwGl->glStencilFunc(kCompareFunctions[value], static_cast<GLint>(word(_stencilRefValueConstant)),
                          word(_stencilReadMaskConstant));
    }
  }
  void setStencilRefVal(unsigned int v) override;
  void setStencilReadMask(unsigned int m) override;
  void setStencilOps(KW_GFX_STENCIL_OPERATION fail, KW_GFX_STENCIL_OPERATION passDepthPass,
                     KW_GFX_STENCIL_OPERATION passDepthFail) override;
  void setStencilWriteMask(unsigned int m) override;
  void setClearColor(const Math::kwVec4f& c) override;
  void setClearDepth(float d) override;
  void setClearStencil(unsigned int s) override;
  void setDitherState(bool on) override;
  void setNormalizeNormalsState(bool on) override;
  void setColorMask(bool red, bool green, bool blue, bool alpha, KW_GFX_RENDER_TARGET_INDEX target) override;
  void setFogState(bool on) override;
  void setFog(const kwFogSettings& fog) override;
  void setSceneAmbient(const Math::kwVec4f& c) override;
  void setMaterial(const Math::kwVec4f& ambient, const Math::kwVec4f& diffuse, const Math::kwVec4f& specular,
                   const Math::kwVec4f& emission, float shininess) override;
  void setLightingState(bool on) override;
  void setColor(const Math::kwVec4f& c) override;
  void setShadingMode(KW_GFX_SHADING_MODE m) override;
  void setMaterialSpecularState(bool on) override;
  void setDepthOffset(float slope, float offset) override;
  void setMaterialMode(KW_GFX_MATERIAL_COMPONENT m) override;
  void setTextureWrap(KW_GFX_TEXTURE_WRAP s, KW_GFX_TEXTURE_WRAP t, int unit) override;
  void setTextureFilter(KW_GFX_TEXTURE_FILTER minification, KW_GFX_TEXTURE_FILTER magnification, int unit) override;
  void setTextureStageFunction(int unit, KW_GFX_TEXTURE_FUNCTION f) override;
  void setTextureStageFunction(int unit, KW_GFX_TEXTURE_FUNCTION_TYPE type, KW_GFX_TEXTURE_FUNCTION f) override;
  void setTextureBorderColor(const Math::kwVec4f& c, int unit) override;
  void setTextureMinLod(int value, int unit) override;
  void setTextureMaxLod(int value, int unit) override;
  void setTextureLodBias(float value, int unit) override;
  void setTextureAniso(int value, int unit) override;
  void setTextureMatrixState(int unit, bool on) override;
  void setTextureDimensions(float width, float height, int unit) override;
  virtual void setTextureEnv(int unit, unsigned int name, int value);
  virtual void setTextureEnv(int unit, unsigned int name, float value);
  virtual void setTextureEnv(int unit, unsigned int name, const float* value);

  // The light placement upload.
  void uploadLightPlacement(const kwOglInternalLight* light);
  kwOglInternalLight* getLight(int light) const;
  // Whether a texture unit is below the device's count and the cache's.
  bool isUnitInRange(int unit) const { return unit >= 0 && unit < _maxTextureUnits && unit < getTextureUnitCount(); }

  // The OpenGL ES values of the enumerations (0xFFFFFFFF: none).
  static constexpr GLenum kNone = 0xFFFFFFFFu;
  static constexpr GLenum kCompareFunctions[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                                  GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  static GLenum compareFunction(int value) {
    return static_cast<unsigned>(value) < 8u ? kCompareFunctions[value] : kNone;
  }
  static GLenum blendSource(int value) {
    static constexpr GLenum kTable[] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                        GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR,  GL_ONE_MINUS_DST_COLOR,
                                        GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
    return static_cast<unsigned>(value) < 11u ? kTable[value] : kNone;
  }
  static GLenum blendDestination(int value) {
    static constexpr GLenum kTable[] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                        GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR,  GL_ONE_MINUS_DST_COLOR,
                                        GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, kNone};
    return static_cast<unsigned>(value) < 11u ? kTable[value] : kNone;
  }
  // A table, not a branch on the mode: a draw's mode changes at random.
  static GLenum cullFace(int value) {
    static constexpr GLenum kTable[] = {GL_BACK, GL_FRONT};
    return static_cast<unsigned>(value) < 2u ? kTable[value] : kNone;
  }
  static GLenum stencilOperation(int value);
  static GLenum textureWrap(int value);
  static GLenum minificationFilter(int value);
  static GLenum magnificationFilter(int value);
  // Whether the blend equations MIN and MAX are available (OpenGL ES 3 or
  // EXT_blend_minmax); learnt at open.
  bool _blendMinMax = false;
  bool _unpackRowLength = false;  // the driver takes GL_UNPACK_ROW_LENGTH

  int _maxLights = 0;
  kwOglInternalLightPool* _lightPool = nullptr;
  Core::kwMemory _currentLights;  // ints: the light holding each slot, -1 when free
  bool _blendMatricesDirty = false;
  int _activeTexture = -1;
  int _matrixMode = -1;
  Math::kwMatrix44f _vertexUnpackMatrices[kwMatrixKindCount];
  kwOglShaderCache* _shaderCache = nullptr;
  int _shaderCacheTick = 0;
  int _shaderCacheTickUsageSafe = 0;
  inline static Core::kwStringRef _textureBindStagesName;  // "kw_texture_bind"
  kwVCConstant* _textureBindStagesConstant = nullptr;
  Core::kwStringObjectHashTable* _fixedFunctionShaders = nullptr;
  uint32_t _defaultColorRenderbuffer = 0;
  uint32_t _defaultDepthRenderbuffer = 0;
  kwSurface* _currentColorSurface = nullptr;
  kwSurface* _currentDepthSurface = nullptr;
  kwOglFramebufferCache* _framebufferCache = nullptr;
  int _framebufferCacheTick = 0;
  int _framebufferCacheTickUsageSafe = 0;
  kwOglFramebuffer* _currentFramebuffer = nullptr;
  kwOglFramebuffer* _backFramebuffer = nullptr;
  kwSurface* _backBufferColorSurface = nullptr;
  kwSurface* _backBufferDepthSurface = nullptr;
  int _maxActiveAttributes = 0;
  int _maxTextureUnits = 0;
  Core::kwMemory _currentTexture;  // ints: texture handle per unit
  Core::kwVector<int> _textureBindStages;
  int _dirtySamplers = 0;  // bit u: unit u's wrap and filter wait for the next bind
  bool _discardOriginalTextureImages = false;
  bool _vertexArrayObjectSupport = false;
  kwVboWrapper* _glDynamicVbo = nullptr;
  // The shared dynamic buffer object's names, one per buffered frame: each
  // commit writes the next in turn into the wrapper, so that a frame never
  // writes a buffer the frames before it may still be drawing from, and the
  // driver need not give it new storage each frame.
  uint32_t _glDynamicVboNames[3] = {0, 0, 0};
  int _glDynamicVboNameCount = 0;
  int _glDynamicVboTurn = 0;
  kwVboWrapperList* _glDynamicVboList = nullptr;
  Core::kwVector<uint32_t> _glDynamicVboFreeList;
  Core::kwSpinLock _dynamicVboLock;
  int _currentPixelShaderHandle = -1;
  int _currentVertexShaderHandle = -1;
  bool _pixelShaderIsDefault = false;
  bool _vertexShaderIsDefault = false;
  int _defaultVertexShaderHandles[4] = {0, 0, 0, 0};
  int _defaultPixelShaderHandles[4] = {0, 0, 0, 0};

 protected:
  // The changing halves of the setters that are mostly called with the
  // value they hold (ogl_visual_context_state.cpp).
  void changeSwitch(kwVCConstant* record, bool on, GLenum cap, bool fixedOnly);
  void changeDepthWrite(bool on);
  void changeBlendingMode(const int32_t* words);
  void changeCullFaceMode(KW_GFX_CULL_FACE_MODE m);
  void changeDepthTestFunction(KW_GFX_DEPTH_TEST_FUNCTION f);
  void changeStencilFunction(kwVCConstant* record, uint32_t value);
  // Selects a texture unit for a fixed-function call.
  void selectTextureUnit(int unit);
  // The words of the states a draw sets most: the storage their constants
  // are bound to (createShaderStateConstants).
  //
  // A word whose constant lives elsewhere holds all ones, which no switch
  // (0 or 1) and no blend pair (its last two words 0) is set to: those
  // setters decide with the compare of the word alone. The functions, whose
  // values come from outside, read the word's bit of `moved` when the value
  // is all ones.
  struct HotState {
    alignas(16) int32_t blendMode[4] = {-1, -1, -1, -1};
    uint32_t blend = ~0u;
    uint32_t cull = ~0u;
    uint32_t cullMode = ~0u;
    uint32_t depthTest = ~0u;
    uint32_t depthFunction = ~0u;
    uint32_t depthWrite = ~0u;
    uint32_t stencil = ~0u;
    uint32_t stencilFunction = ~0u;
    // Bit (offset / 4) of a word above: its constant no longer keeps its
    // value there (not bound yet, bound elsewhere, dropped). Set by
    // loseHot, bindHot and the helper's watch; only bindHot clears a bit.
    uint32_t moved = ~0u;
  };
  static_assert(offsetof(HotState, moved) <= 32 * 4, "one bit a word");
  HotState _hotState;
  static constexpr uint32_t hotBit(size_t offset) { return 1u << (offset / 4); }
  // Binds the constant to its word of `_hotState`, keeping its value, and
  // clears the word's bit of `moved` (set, the word all ones, when it
  // cannot be bound).
  void bindHot(kwVCConstant* record, void* word, size_t bytes);
  // Every word loses its constant.
  void loseHot() { _hotState = HotState{}; }
  // Whether the word holds the value and still keeps its constant's value.
  // A moved word holds all ones, so an equal value other than all ones is
  // current without reading `moved`: a compare with the word and one with a
  // constant for the common call. Then `moved` tells a change from a
  // constant that lives elsewhere.
  template <size_t kOffset>
  bool unchanged(uint32_t word, uint32_t value) const {
    if (word != value) [[unlikely]] return false;
    if (value != ~0u) [[likely]] return true;
    return !moved<kOffset>();
  }
  template <size_t kOffset>
  bool moved() const {
    return (_hotState.moved & hotBit(kOffset)) != 0;
  }
  // A bound word's record exists (bindHot binds none without one).
  void markHot(kwVCConstant* record) {
    if (_shaderConstantHelper != nullptr) _shaderConstantHelper->markChanged(record);
  }
  void storeHot(kwVCConstant* record, uint32_t& word, uint32_t value) {
    word = value;
    markHot(record);
  }
  // An enable switch: the word takes the value, and the driver hears of a
  // change of the bool (a cached 2 followed by true makes no call).
  //
  // Enabling and disabling are two branches, neither decided by a branch on
  // the value: with one branch for a change and a choice between enable and
  // disable after it, a switch that changes at random misses the compare of
  // the word and then, half the time, the choice too. The masks keep each
  // change to one missed branch, as a call list that holds enables and
  // disables apart costs.
  template <GLenum kCap, size_t kOffset>
  void switchState(kwVCConstant* record, uint32_t& word, bool on) {
    const uint32_t old = word;
    const uint32_t value = opaque(on ? 1u : 0u);
    const uint32_t differs = old ^ value;
    const uint32_t onMask = 0u - value;  // all ones when on
    if ((differs & onMask) != 0) [[unlikely]] {
      if (moved<kOffset>()) [[unlikely]] {
        if (!holds(record, 1u)) changeSwitch(record, true, kCap, false);
        return;
      }
      storeHot(record, word, 1u);
      if (old == 0u) [[likely]] kwGl->glEnable(kCap);  // above 1, the bool held before was already true
      return;
    }
    if ((differs & ~onMask) != 0) [[unlikely]] {
      if (moved<kOffset>()) [[unlikely]] {
        if (!holds(record, 0u)) changeSwitch(record, false, kCap, false);
        return;
      }
      storeHot(record, word, 0u);
      kwGl->glDisable(kCap);
    }
  }
  // The value, of which the compiler no longer knows the range: a mask made
  // from a bool would otherwise be turned back into a branch on the bool.
  static uint32_t opaque(uint32_t value) {
    asm("" : "+r"(value));
    return value;
  }
  // The bool an enable switch held before the call.
  static bool wasOn(const kwVCConstant* record) { return word(record) != 0; }
};

}  // namespace Gfx
