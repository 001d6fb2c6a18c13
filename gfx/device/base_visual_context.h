#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/object/containers/memory_block.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/vector.h"
#include "core/object/meta/context.h"
#include "core/runtime/result.h"
#include "core/runtime/text/string_ref.h"
#include "core/runtime/threads/spin_lock.h"
#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/shader_constant_helper.h"
#include "gfx/device/state_constants.h"
#include "gfx/device/video_format.h"
#include "gfx/device/vertex_array.h"
#include "math/matrix44.h"
#include "math/meta/math_containers.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "math/vec4i.h"

// The platform-independent render device: the render-state cache (one
// shader constant per piece of state, compared before it is stored and
// queued when it changed), the matrices, viewport and scissor, statistics,
// the frame bookkeeping with its release lists and the pools of device
// objects.
//
// There is one current visual context (set when one is instantiated,
// cleared when it is released). The device belongs to the thread that has
// made it current: everything but the device pools (guarded by
// `_poolLock`) runs on that thread only.

namespace Core {
class kwTimer;
class kwStackMemoryPool;
}  // namespace Core

namespace Gfx {

class kwSurface;
class kwTexture;
class kwTexturePool;
class kwVertexArray;
class kwVertexArrayPool;
class kwIndexArray2;
class kwIndexArrayPool;
class kwShaderPool;
class kwShader;
class kwShaderBuffer;
class kwGfxShaderDefineList;
class kwTextureSamplerSourceList;
class kwShaderVariant;
class kwVertexFormat;
class kwVertexDataList;
class kwMorphTargetList;
class kwImage2;
class kwMetaImage;
class kwOglVisualContext;

// A swap callback: called as function(user) at every advanceFrame.
struct kwSwapBufferStruct {
  void (*function)(void* user) = nullptr;
  void* user = nullptr;
};
KW_GFX_DATA_LIST(kwSwapBufferStructList, kwSwapBufferStruct)

// The fog of setFog: colour, mode (0 linear, 1 exponential, 2 squared
// exponential), start, end and density.
struct kwFogSettings {
  Math::kwVec4f color;
  int mode = 0;
  float start = 0.0f;
  float end = 0.0f;
  float density = 0.0f;
};

// The argument of copyRenderDestination.
struct kwCopyRenderDestinationParams {
  int unused = 0;
  int textureHandle = -1;  // -1: copy into the image
  kwImage2* image = nullptr;
  int sourceX = 0;
  int sourceY = 0;
  int width = 0;
  int height = 0;
  int destinationX = 0;
  int destinationY = 0;
};

// Number of matrix kinds (0 projection, 1 model-view, 2-17 texture units
// 0-15, 19 view).
constexpr int kwMatrixKindCount = 20;

#define KW_STATE_CONSTANT_FIELDS(F, id, text)                                                  \
  F(_##id##Name, kwStaticMetaField, KW_GFX_STATIC(kwBaseVisualContext, _##id##Name, kwStringMetaField)) \
  F(_##id##Constant, kwRawRefMetaField, kwNotPersistent())

#define KW_FIELDS_kwBaseVisualContext(F)                                                                       \
  F(_timer, kwObjectRefMetaField, kwRefersTo<Core::kwTimer>())                                                 \
  F(_showFrameRate, kwBoolMetaField)                                                                           \
  F(_commandLineFrameRate, kwBoolMetaField)                                                                    \
  F(_drawCallCount, kwIntMetaField)                                                                            \
  F(_vertexCount, kwIntMetaField)                                                                              \
  F(_textureCount, kwIntMetaField)                                                                             \
  F(_textureSize, kwIntMetaField)                                                                              \
  F(_vertexSize, kwIntMetaField)                                                                               \
  F(_indexSize, kwIntMetaField)                                                                                \
  F(_primitiveCount, kwIntMetaField)                                                                           \
  F(_drawStartTicks, kwFloatMetaField)                                                                         \
  F(_gpuTicks, kwLongMetaField)                                                                                \
  F(_frameRateStat, kwStatHandleMetaField, KW_GFX_STAT("FrameRate"))                                          \
  F(_drawTimeStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/DrawTime"))                                        \
  F(_frameTimeStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/FrameTime"))                                      \
  F(_drawCallCountStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/DrawCallCount"))                              \
  F(_vertexCountStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/VertexCount"))                                  \
  F(_textureCountStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/TextureCount"))                                \
  F(_textureSizeStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/TextureSize"))                                  \
  F(_primitiveCountStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/PrimitiveCount"))                            \
  F(_vertexSizeStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/VertexSize"))                                    \
  F(_indexSizeStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/IndexSize"))                                      \
  F(_gpuTicksStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/GpuTicks"))                                        \
  F(_blendVectorsTransposeStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/BlendVectorsTranpose"))               \
  F(_blendVectorsPreviousStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/BlendVectorsPrevious"))                \
  F(_deviceOwner, kwIntMetaField)                                                                              \
  F(_deviceAcquisitionCount, kwIntMetaField)                                                                   \
  F(_isThreaded, kwBoolMetaField)                                                                              \
  F(_contextOpen, kwBoolMetaField)                                                                             \
  F(_scissorType, kwEnumMetaField, kwEnumOf{&KW_GFX_SCISSOR_TYPE_getMetaEnum})                                 \
  F(_scissorX, kwIntMetaField)                                                                                 \
  F(_scissorY, kwIntMetaField)                                                                                 \
  F(_scissorW, kwIntMetaField)                                                                                 \
  F(_scissorH, kwIntMetaField)                                                                                 \
  F(_softwareBlending, kwBoolMetaField, kwDefault(true))                                                       \
  F(_blendMatrices, kwRawRefMetaField, kwNotPersistent())                                                      \
  F(_blendMatricesCount, kwIntMetaField)                                                                       \
  F(_blendVectors, kwVectorMetaField, kwVectorOf<Math::kwVec4fMetaField>())                                    \
  F(_previousBlendVectors, kwVectorMetaField, kwVectorOf<Math::kwVec4fMetaField>())                            \
  F(_blendMatricesTag, kwUnsignedLongMetaField)                                                                \
  F(_usePreviousBlendMatrices, kwBoolMetaField)                                                                \
  F(_previousMVMTable, kwObjectRefArrayMetaField, kwNum(2), kwRefersTo<Math::kwUnsignedIntMatrix44fHashTable>(), kwNotPersistent()) \
  F(_previousMorphWeightsTable, kwObjectRefArrayMetaField, kwNum(2), kwRefersTo<Math::kwUnsignedIntVec4fHashTable>(), kwNotPersistent()) \
  F(_blendVectorTable, kwObjectRefArrayMetaField, kwNum(2), kwRefersTo<Math::kwUnsignedIntVec4fListHashTable>(), kwNotPersistent()) \
  F(_blendVectorsPool, kwObjectRefArrayMetaField, kwNum(2), kwRefersTo<Core::kwStackMemoryPool>(), kwNotPersistent()) \
  F(_cachedBlendedVertexArrays, kwObjectRefMetaField, kwRefersTo<kwCachedBlendedVertexArrayList>(), kwConstruct(), kwReconstruct(), kwNotPersistent()) \
  F(_inverseTranspose, kwMemoryRefMetaField, kwElementsOf<Math::kwMatrix44fMetaField>(), kwDestruct())          \
  F(_inverseTransposeCount, kwUnsignedIntMetaField)                                                            \
  F(_inverseTransposeState, kwBoolMetaField, kwDefault(true))                                                  \
  F(_drawMemoryLabel, kwIntMetaField)                                                                          \
  F(_drawMemoryLabel2, kwIntMetaField)                                                                         \
  F(_poolLock, kwSpinLockMetaField, kwNotPersistent())                                                         \
  F(_drawSequenceId, kwUnsignedIntMetaField)                                                                   \
  F(_vertexArray, kwObjectRefMetaField, kwRefersTo<kwVertexArray>(), kwNotCounted())                          \
  F(_vertexArrays, kwObjectRefMetaField, kwRefersTo<kwVertexArrayPool>(), kwConstruct(), kwReconstruct())     \
  F(_dynamicVertexBufferOffset, kwUnsignedIntMetaField)                                                        \
  F(_dynamicVertexBuffer, kwMemoryRefArrayMetaField, kwNum(3), kwElementsOf<Core::kwUnsignedCharMetaField>(), kwDestruct(), kwNotPersistent()) \
  F(_dynamicVertexCount, kwIntMetaField)                                                                       \
  F(_dynamicVertexUsageStat, kwStatHandleMetaField, KW_GFX_STAT("Gfx/DynamicVertexUsage"))                    \
  F(_outOfDynamicVertsLastFrame, kwBoolMetaField)                                                              \
  F(_outOfDynamicVerts, kwBoolMetaField)                                                                       \
  F(_dynamicVertexArrays, kwObjectRefArrayMetaField, kwNum(3), kwRefersTo<Core::kwNonRefCountedObjectList>(), kwConstruct(), kwReconstruct(), kwNotPersistent()) \
  F(_dynamicVRAMHighWater, kwUnsignedIntMetaField)                                                             \
  F(_dynamicVramShortfall, kwIntMetaField)                                                                     \
  F(_lastDynamicVramShortfall, kwIntMetaField)                                                                 \
  F(_tripleBuffer, kwBoolMetaField)                                                                            \
  F(_indexArray2, kwObjectRefMetaField, kwRefersTo<kwIndexArray2>(), kwNotCounted())                          \
  F(_indexArrays, kwObjectRefMetaField, kwRefersTo<kwIndexArrayPool>(), kwConstruct(), kwReconstruct())       \
  F(_swapCallbacks, kwObjectRefMetaField, kwRefersTo<kwSwapBufferStructList>(), kwConstruct(), kwReconstruct()) \
  F(_currentQuery, kwRawRefMetaField, kwNotPersistent())                                                       \
  F(_viewportX, kwIntMetaField)                                                                                \
  F(_viewportY, kwIntMetaField)                                                                                \
  F(_viewportWidth, kwIntMetaField, kwDefault(640))                                                            \
  F(_viewportHeight, kwIntMetaField, kwDefault(480))                                                           \
  F(_viewportNear, kwFloatMetaField)                                                                           \
  F(_viewportFar, kwFloatMetaField, kwDefault(1.0f))                                                           \
  F(_vertexPipelineMode, kwEnumMetaField, kwEnumOf{&KW_GFX_VERTEX_PIPELINE_MODE_getMetaEnum})                  \
  F(_pixelPipelineMode, kwEnumMetaField, kwEnumOf{&KW_GFX_PIXEL_PIPELINE_MODE_getMetaEnum})                    \
  F(_textures, kwObjectRefMetaField, kwRefersTo<kwTexturePool>(), kwConstruct(), kwReconstruct())             \
  F(_matrices, Math::kwMatrix44fArrayMetaField, kwNum(kwMatrixKindCount))      \
  F(_stereoPatchMatrixLeft, Math::kwMatrix44fMetaField, kwDefault(kwIdentityMatrix()))                        \
  F(_stereoPatchMatrixRight, Math::kwMatrix44fMetaField, kwDefault(kwIdentityMatrix()))                       \
  F(_stereo3dMode, kwEnumMetaField, kwEnumOf{&KW_GFX_STEREO3D_MODE_getMetaEnum})                               \
  F(_hardwareStereo3dEnabled, kwBoolMetaField)                                                                 \
  F(_stereoDrawLeftEye, kwBoolMetaField, kwDefault(true))                                                      \
  F(_stereoDrawRightEye, kwBoolMetaField, kwDefault(true))                                                     \
  F(_shaders, kwObjectRefMetaField, kwRefersTo<kwShaderPool>(), kwConstruct(), kwReconstruct())               \
  F(_defaultVertexShaderHandle, kwIntMetaField, kwDefault(-1))                                                 \
  F(_defaultVertexShaderState, kwObjectRefMetaField, kwRefersTo<kwGfxShaderConstantList>(), kwConstruct(), kwReconstruct()) \
  F(_defaultVertexShaderInputList, kwObjectRefMetaField, kwRefersTo<kwVertexDataList>(), kwConstruct(), kwReconstruct()) \
  F(_defaultPixelShaderHandle, kwIntMetaField, kwDefault(-1))                                                  \
  F(_defaultPixelShaderState, kwObjectRefMetaField, kwRefersTo<kwGfxShaderConstantList>(), kwConstruct(), kwReconstruct()) \
  F(_shaderConstantHelper, kwObjectRefMetaField, kwRefersTo<kwShaderConstantHelper>(), kwConstruct(), kwReconstruct()) \
  F(_computeInverseTranspose, kwBoolMetaField, kwDefault(true))                                                \
  F(_vertexShaderVariant, kwObjectRefMetaField, kwRefersTo<kwShaderVariant>())                                 \
  F(_pixelShaderVariant, kwObjectRefMetaField, kwRefersTo<kwShaderVariant>())                                  \
  F(_vertexShaderVariantOverride, kwObjectRefMetaField, kwRefersTo<kwShaderVariant>())                         \
  F(_pixelShaderVariantOverride, kwObjectRefMetaField, kwRefersTo<kwShaderVariant>())                          \
  F(_vertexShaderVariantMaskBaseMask, kwUnsignedIntMetaField)                                                  \
  F(_vertexShaderVariantMaskIgnoreMask, kwUnsignedIntMetaField)                                                \
  F(_pixelShaderVariantMaskBaseMask, kwUnsignedIntMetaField)                                                   \
  F(_pixelShaderVariantMaskIgnoreMask, kwUnsignedIntMetaField)                                                 \
  F(_colorMask, kwVectorMetaField, kwVectorOf<kwUnsignedIntMetaField>())                                       \
  F(_textureEnable, kwVectorMetaField, kwVectorOf<kwIntMetaField>())                                           \
  F(_textureDimensions, kwVectorMetaField, kwVectorOf<Math::kwVec4fMetaField>())                               \
  F(_textureWrapFilter, kwVectorMetaField, kwVectorOf<Math::kwVec4iMetaField>())                               \
  F(_textureFunction, kwVectorMetaField, kwVectorOf<kwIntMetaField>())                                         \
  F(_textureFunctionAlpha, kwVectorMetaField, kwVectorOf<kwIntMetaField>())                                    \
  F(_textureFunctionColor, kwVectorMetaField, kwVectorOf<kwIntMetaField>())                                    \
  F(_textureMatrixEnable, kwVectorMetaField, kwVectorOf<kwIntMetaField>())                                     \
  F(_textureBorderColor, kwVectorMetaField, kwVectorOf<Math::kwVec4fMetaField>())                              \
  F(_textureLodBias, kwVectorMetaField, kwVectorOf<kwFloatMetaField>())                                        \
  F(_textureMinLod, kwVectorMetaField, kwVectorOf<kwIntMetaField>())                                           \
  F(_textureMaxLod, kwVectorMetaField, kwVectorOf<kwIntMetaField>())                                           \
  F(_textureAniso, kwVectorMetaField, kwVectorOf<kwIntMetaField>())                                            \
  F(_textureSamplerMap, kwVectorMetaField, kwVectorOf<kwUnsignedIntMetaField>())                               \
  F(_textureSamplerMapDirtyBits, kwUnsignedIntMetaField)                                                       \
  F(_morphTargetWeights, kwFloatArrayMetaField, kwNum(32), kwAlignment{16})                                    \
  F(_morphTargetCount, kwIntMetaField)                                                                         \
  F(_morphTargets, kwObjectRefMetaField, kwRefersTo<kwMorphTargetList>())                                      \
  F(_morphMode, kwEnumMetaField, kwEnumOf{&KW_GFX_MORPH_MODE_getMetaEnum})                                     \
  F(_morphDeltasDestination, kwObjectRefMetaField, kwRefersTo<kwVertexArray>(), kwNotCounted())               \
  F(_morphVertexFormat, kwObjectRefMetaField, kwRefersTo<kwVertexFormat>(), kwNotCounted())                   \
  F(_tempMorphDeltas, kwVectorMetaField, kwVectorOf<Math::kwVec3fMetaField>())                                 \
  KW_STATE_CONSTANTS(KW_STATE_CONSTANT_FIELDS, F)

class kwBaseVisualContext : public Core::kwContext {
  KW_CLASS(kwBaseVisualContext, Core::kwContext, KW_FIELDS_kwBaseVisualContext)
  // Instances start as zeroed memory (every reference null, every vector
  // empty, `_poolLock` free) and take their field defaults (the 22
  // matrices identities); userAllocateFields aligns the four-float vectors
  // to 16 bytes.
  kwBaseVisualContext() = default;

  // ---- The current visual context ----
  static kwBaseVisualContext* getCurrent() { return sCurrent; }
  // The current one when it is an OpenGL ES device, else null.
  static kwOglVisualContext* getCurrentOgl();

  // ---- Object operations ----
  void userAllocateFields(bool constructing) override;
  void onConstructed(bool constructing) override;
  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // ---- Opening and the context ----
  virtual Keel::kwResult open(const kwVideoFormat*) { return Keel::kFailure; }
  virtual bool hasFixedFunctionSupport() { return false; }
  virtual bool hasProgrammableSupport() { return false; }
  virtual bool setVideoMode(const kwVideoFormat*) { return true; }
  virtual void getVideoMode(kwVideoFormat*) {}
  virtual int getCapability(KW_GFX_CAPABILITY) { return 0; }
  virtual void setNativeWindowHandle(void*) {}
  virtual void* getNativeWindowHandle() { return nullptr; }
  virtual void setNativeDeviceHandle(void*) {}
  virtual void* getNativeDeviceHandle() { return nullptr; }
  virtual void setStereo3dMode(KW_GFX_STEREO3D_MODE mode);
  virtual void makeCurrent() {}
  virtual void releaseCurrent() {}
  virtual kwSurface* getBackBufferColorSurface() { return nullptr; }
  virtual kwSurface* getBackBufferDepthSurface() { return nullptr; }
  virtual kwSurface* getCurrentColorSurface(KW_GFX_RENDER_TARGET_INDEX) { return nullptr; }
  virtual kwSurface* getCurrentDepthSurface() { return nullptr; }
  virtual Keel::kwResult setSurfaces(kwSurface*, kwSurface*) { return Keel::kFailure; }
  virtual Keel::kwResult setSurfaces(kwSurface**, int, kwSurface*) { return Keel::kFailure; }
  virtual Keel::kwResult resizeBackBuffer(int, int) { return Keel::kFailure; }
  // Named events mark sections of a frame (a render pass brackets what it
  // submits with an event of its name and one without a name): the draw
  // calls made after an event with a name count for that name until the
  // next event. No device marker is set on this platform.
  virtual void setNamedEvent(const char* name);
  // The draw calls of the named sections of the last frame ended (endScene),
  // by name in the order first seen; any thread.
  std::vector<std::pair<std::string, int>> getLastFrameSectionDrawCalls();
  virtual void draw(KW_GFX_DRAW, int, int) {}

  // ---- Lights, texture stages, queries (render-state operations) ----
  virtual int createLight(KW_GFX_LIGHT_TYPE) { return -1; }
  virtual void deleteLight(int) {}
  virtual bool setLightState(int, bool) { return false; }
  virtual void setLightDiffuse(int, const Math::kwVec4f&) {}
  virtual void setLightAmbient(int, const Math::kwVec4f&) {}
  virtual void setLightSpecular(int, const Math::kwVec4f&) {}
  virtual void setLightPosition(int, const Math::kwVec3f&) {}
  virtual void setLightDirection(int, const Math::kwVec3f&) {}
  virtual void setLightCutoffAngle(int, float) {}
  virtual void setLightFalloffRate(int, float) {}
  virtual void setLightAttenuation(int, const Math::kwVec3f&) {}
  virtual void setTextureStageState(int unit, bool on);

  // ---- Textures ----
  virtual int createTexture2D(int, int, kwMetaImage*, KW_GFX_TEXTURE_SOURCE, KW_GFX_MULTISAMPLE_TYPE, int, int) {
    return -1;
  }
  virtual int createTexture(int, int, int, kwMetaImage*, KW_GFX_TEXTURE_SOURCE, KW_GFX_MULTISAMPLE_TYPE, int, int) {
    return -1;
  }
  virtual int setTexture(int, int) { return 0; }
  virtual int loadTexture(int) { return 0; }
  virtual void unloadTexture(int) {}
  virtual void deleteTexture(int) {}
  virtual int setTextureSource(int, kwImage2*, bool) { return 0; }
  virtual int setTextureSource(int, int) { return 0; }
  virtual int setTextureSource(int, const void*) { return 0; }
  // The same, sending only the picture area (width x height texels from the
  // top left; 0, 0: everything) after the first upload (kwTexture::upload).
  virtual int setTextureSource(int handle, const void* pixels, int, int) { return setTextureSource(handle, pixels); }
  virtual kwImage2* getTextureSource(int) { return nullptr; }
  virtual void setTextureWrap3D(KW_GFX_TEXTURE_WRAP s, KW_GFX_TEXTURE_WRAP t, KW_GFX_TEXTURE_WRAP r, int unit);
  virtual void setTextureStageCoordSource(int, KW_GFX_TEXTURE_COORD_SOURCE, int) {}
  virtual void setTextureStageType(int, KW_GFX_TEXTURE_FUNCTION_TYPE, KW_GFX_TEXTURE_STAGE_TYPE) {}
  virtual void setTextureStageArgument(int, KW_GFX_TEXTURE_FUNCTION_TYPE, int, KW_GFX_TEXTURE_ARGUMENT) {}
  // Copies drawn pixels into a texture or an image (the OpenGL ES layer;
  // false here).
  virtual bool copyRenderDestination(const kwCopyRenderDestinationParams&) { return false; }
  virtual void setPixelPipelineMode(KW_GFX_PIXEL_PIPELINE_MODE mode);

  // ---- Frame ----
  virtual bool beginScene();
  virtual void endScene();
  virtual void flushDraw() {}
  virtual void clearRenderDestination(unsigned int) {}
  virtual void setViewport(int x, int y, int width, int height, float nearValue, float farValue);
  virtual void setScissorType(KW_GFX_SCISSOR_TYPE type) { _scissorType = type; }
  virtual void* createQuery() { return nullptr; }
  virtual void deleteQuery(void*) {}
  virtual void beginQuery(void*) {}
  virtual void endQuery(void*) {}
  virtual Keel::kwResult getQueryResult(void*, int* result);
  virtual void setMatrix(int kind, const Math::kwMatrix44f& matrix);
  virtual void setDefaultState();
  virtual Core::kwStringRef getVendorString() { return Core::kwStringRef(); }
  virtual void setGammaCorrection(float) {}
  virtual float getGammaCorrection() { return 1.0f; }
  virtual void showFrameRate(float frameSeconds, float drawSeconds);
  virtual void showRenderingStats(float frameSeconds);
  virtual void outputText(int, int, const char*) {}
  virtual void activate() {}
  virtual void deactivate() {}
  virtual void unbindVertexArray() { setVertexArray(nullptr); }
  virtual int queryState() { return 0; }
  virtual void setVertexPipelineMode(KW_GFX_VERTEX_PIPELINE_MODE mode);
  virtual void setBlendMatrices(int count, const Math::kwMatrix44f* matrices);
  // Publishes the frame's staged dynamic vertices and frees the pooled
  // dynamic buffer objects (first thing of every frame advance).
  virtual void commitDynamicGeometry() {}
  // Places a transient array in the dynamic area and records it for
  // release; 0, or 1 when the current block has no room (the missing bytes
  // join the frame's shortfall).
  virtual int allocateDynamicVertexArray(kwVertexArray* array);
  // A transient array made now on this thread is staged in the frame's
  // dynamic block (and takes its bytes).
  virtual bool stagesDynamicArrays() const { return true; }
  // Makes the array current (null: none) and keeps the blend-indices and
  // vertex-colour constants in step with its format.
  virtual void setVertexArray(kwVertexArray* array);
  // Makes the index array current (null: non-indexed drawing).
  virtual void setIndexArray(kwIndexArray2* array);

  // ---- Shaders ----
  // Resets the texture samplers (the OpenGL ES layer adds the shader cache,
  // the default shaders and the dynamic buffer object).
  virtual void initializeShaders();
  // Shaders from text (through the shader compiler) or from data; the
  // handle, or -1 when the data is refused or does not compile.
  virtual int createPixelShader(const char* text, kwGfxShaderConstantList* stateList,
                                kwTextureSamplerSourceList* samplerList, const char* entryPoint, const char* profile,
                                kwGfxShaderDefineList* defineList);
  virtual int createPixelShader(const void* data, unsigned int size, kwGfxShaderConstantList* stateList,
                                kwTextureSamplerSourceList* samplerList);
  virtual int createVertexShader(const char* text, kwGfxShaderConstantList* stateList, const char* entryPoint,
                                 const char* profile, kwGfxShaderDefineList* defineList, kwVertexDataList* inputList);
  virtual int createVertexShader(const void* data, unsigned int size, kwGfxShaderConstantList* stateList,
                                 kwVertexDataList* inputList);
  // A pool element initialised from the buffer and compiled; -1 when the
  // pool is empty, the buffer is not usable or the compile fails.
  virtual int createShader(kwShaderBuffer* buffer, kwGfxShaderConstantList* stateList, kwVertexDataList* inputList,
                           kwTextureSamplerSourceList* samplerList, bool ownsBuffer);
  // Releases the element and returns it to the pool.
  virtual void deleteShader(int handle);
  virtual void setVertexShader(int) {}
  virtual void setPixelShader(int) {}
  void setVertexShaderVariant(kwShaderVariant* variant);
  void setPixelShaderVariant(kwShaderVariant* variant);
  // The pool element of a handle (null when none).
  kwShader* getShaderElement(int handle) const;
  virtual void createShaderStateConstants();
  virtual void releaseShaders();
  virtual void loadDefaultShaderConstants();
  virtual void platformInstantiate() {}
  virtual int resetTextureSamplers();
  virtual void platformRelease() {}

  // ---- Render state ----
  virtual void setAlphaTestState(bool on);
  virtual void setAlphaFunc(KW_GFX_ALPHA_FUNCTION f);
  virtual void setAlphaRefValue(float v);
  virtual void setBlendingState(bool on);
  virtual void setBlendingMode(KW_GFX_BLENDING_FUNCTION source, KW_GFX_BLENDING_FUNCTION destination);
  virtual void setBlendingEquation(KW_GFX_BLENDING_EQUATION e);
  virtual void setAlphaBlendingState(bool on);
  virtual void setAlphaBlendingSourceDestination(KW_GFX_BLENDING_FUNCTION source, KW_GFX_BLENDING_FUNCTION destination);
  virtual void setAlphaBlendingEquation(KW_GFX_BLENDING_EQUATION e);
  virtual void setAlphaToCoverageState(bool on);
  virtual void setCullFaceState(bool on);
  virtual void setCullFaceMode(KW_GFX_CULL_FACE_MODE m);
  virtual void setDepthTestState(bool on);
  virtual void setDepthTestFunction(KW_GFX_DEPTH_TEST_FUNCTION f);
  virtual void setDepthWriteState(bool on);
  virtual void setStencilState(bool on);
  virtual void setStencilFunc(KW_GFX_STENCIL_FUNCTION f);
  virtual void setStencilRefVal(unsigned int v);
  virtual void setStencilOps(KW_GFX_STENCIL_OPERATION fail, KW_GFX_STENCIL_OPERATION passDepthPass,
                             KW_GFX_STENCIL_OPERATION passDepthFail);
  virtual void setStencilReadMask(unsigned int m);
  virtual void setStencilWriteMask(unsigned int m);
  virtual void setClearColor(const Math::kwVec4f& c);
  virtual void setClearDepth(float d);
  virtual void setClearStencil(unsigned int s);
  virtual void setDitherState(bool on);
  virtual void setNormalizeNormalsState(bool on);
  virtual void setColorMask(bool red, bool green, bool blue, bool alpha, KW_GFX_RENDER_TARGET_INDEX target);
  virtual void setFogState(bool on);
  virtual void setFog(const kwFogSettings& fog);
  virtual void setSceneAmbient(const Math::kwVec4f& c);
  virtual void setMaterial(const Math::kwVec4f& ambient, const Math::kwVec4f& diffuse, const Math::kwVec4f& specular,
                           const Math::kwVec4f& emission, float shininess);
  virtual void setLightingState(bool on);
  virtual void setGlobalColorState(bool on);
  virtual void setColor(const Math::kwVec4f& c);
  virtual void setVertexBlendingState(bool on);
  virtual void setIntraMeshSortingState(KW_GFX_MESH_SORT_MODE m);
  virtual void setViewportClippingState(bool on);
  virtual void setRenderMode(KW_GFX_RENDER_MODE m);
  virtual void setScissor(int x, int y, int width, int height);
  virtual void setShadingMode(KW_GFX_SHADING_MODE m);
  virtual void setMaterialSpecularState(bool on);
  virtual void setDepthOffset(float slope, float offset);
  virtual void setMaterialMode(KW_GFX_MATERIAL_COMPONENT m);
  virtual void setMultisampleState(bool on);
  virtual void setTextureDimensions(float width, float height, int unit);
  virtual void setTextureWrap(KW_GFX_TEXTURE_WRAP s, KW_GFX_TEXTURE_WRAP t, int unit);
  virtual void setTextureFilter(KW_GFX_TEXTURE_FILTER minification, KW_GFX_TEXTURE_FILTER magnification, int unit);
  virtual void setTextureBorderColor(const Math::kwVec4f& c, int unit);
  virtual void setTextureMinLod(int value, int unit);
  virtual void setTextureMaxLod(int value, int unit);
  virtual void setTextureLodBias(float value, int unit);
  virtual void setTextureAniso(int value, int unit);
  virtual void setTextureStageFunction(int unit, KW_GFX_TEXTURE_FUNCTION f);
  virtual void setTextureStageFunction(int unit, KW_GFX_TEXTURE_FUNCTION_TYPE type, KW_GFX_TEXTURE_FUNCTION f);
  virtual void setTextureMatrixState(int unit, bool on);
  virtual void drawFixedFunction(KW_GFX_DRAW, int, int) {}

  // ---- Plain operations ----
  KW_GFX_MATERIAL_COMPONENT getMaterialMode() const;
  void getViewport(int* x, int* y, int* width, int* height, float* nearValue, float* farValue) const;
  void setBlendMatricesTag(uint32_t low, uint32_t high, bool usePrevious);
  void updateBlendVectorConstants();
  void addSwapCallback(void (*function)(void*), void* user);
  void removeSwapCallback(void (*function)(void*), void* user);
  // End-of-frame bookkeeping (after each drawn frame).
  void advanceFrame();
  kwTexture* getTexture(int handle) const;
  void freeVertexArray(kwVertexArray* array);

  // ---- Geometry (visual_context_geometry.cpp) ----
  // A vertex array from the pool, configured (a platform-independent format
  // is copied and bound to the running platform) and, when transient,
  // placed in this frame's dynamic area; null (and `_outOfDynamicVerts`)
  // when the pool is empty, the format cannot be used or there is no room.
  // The strip counts are the caller's and must outlive the array.
  kwVertexArray* createVertexArray(unsigned* counts, unsigned stripCount, kwVertexFormat* format,
                                   KW_GFX_DRAW primitiveType, bool transient);
  kwVertexArray* createVertexArray(unsigned vertexCount, kwVertexFormat* format, KW_GFX_DRAW primitiveType,
                                   bool transient);
  // Releases an array (and its blended copy when made this frame) and
  // returns it to the pool. A transient array released early leaves its
  // frame's release list.
  void releaseVertexArray(kwVertexArray* array);
  kwIndexArray2* createIndexArray(unsigned* counts, unsigned stripCount, kwIndexFormat* format,
                                  KW_GFX_DRAW primitiveType, kwVertexFormat* vertexFormat);
  void releaseIndexArray(kwIndexArray2* array);
  // A vertex buffer for vertices written this frame (flags bit 0:
  // dynamic; kDynamicLeavesReserve: a bulk client that must leave the
  // reserve): configured for the count, format and primitive type, its
  // storage a transient array in this frame's dynamic area (taken from the
  // pool under `_poolLock`), written once through mapForWrite / unmap.
  // Null when no array is free or the area has no room for the vertices
  // (for a bulk client: none beyond the reserve); the first frame that
  // refuses one reports it, naming the setting to raise.
  static constexpr unsigned kDynamicLeavesReserve = 2;
  kwVertexBuffer* createDynamicVertexBuffer(unsigned vertexCount, kwVertexFormat* format, KW_GFX_DRAW primitiveType,
                                            unsigned flags);
  // Dynamic vertex memory comes in this size of array on average: the
  // pool holds one array for each such part of "Gfx/@dynamicVertexBufferSize"
  // beside the "Gfx/@vertexArrayPoolSize" arrays of loaded geometry.
  static constexpr int kDynamicBytesPerArray = 2048;
  // The arrays of loaded geometry a pool sized from what loads starts with,
  // and the most any array pool holds.
  static constexpr int kDefaultLoadedArrays = 1024;
  static constexpr int kMaxArrayPoolSize = 1 << 16;
  // The identifier of the calling thread (an FNV-1a hash of its id), as
  // `_deviceOwner` holds it.
  static int getCurrentThreadId();

  // ---- Transforms (base_visual_context_matrices.cpp) ----
  // Records an object's model-view matrix for this frame and hands shaders
  // the same object's matrix of the frame before (its own when new).
  void trackModelViewMatrix(const Math::kwMatrix44f& modelView, unsigned objectKey);
  void restoreDefaultVertexShader();
  void restoreDefaultPixelShader();
  // The value cell of a state constant (null before the constants exist).
  template <class T>
  const T* stateValue(const kwVCConstant* record) const {
    return record != nullptr ? static_cast<const T*>(record->_value) : nullptr;
  }
  // Entries of the per-unit and per-target cache arrays.
  int getTextureUnitCount() const { return _textureEnable.getCount(); }
  int getColorTargetCount() const { return _colorMask.getCount(); }
  // Release lists: the transient vertex arrays of a buffered frame (0: the
  // frame being built).
  Core::kwNonRefCountedObjectList* getDynamicVertexArrays(int frame) const {
    return frame >= 0 && frame < 3 ? _dynamicVertexArrays[frame] : nullptr;
  }

  // The frame-rate and rendering-statistics texts last made.
  static const char* getFrameRateText();
  static const char* getRenderingStatsText();
  // Restarts both accumulators (tests).
  static void resetStatisticsTexts();

 protected:
  // The bump allocation of a transient array in the current dynamic block.
  int stageDynamicVertexArray(kwVertexArray* array);
  // An array from the pool (null, reported once, when none is left for
  // its kind), marked transient or loaded.
  kwVertexArray* takeVertexArray(bool transient);
  // Back to the pool (under `_poolLock`).
  void returnVertexArray(kwVertexArray* array);
  // The model-view steps of setMatrix, and the matrix stores.
  void deriveFromModelView();
  void storeMatrix(kwVCConstant* record, const Math::kwMatrix44f& m);
  void setMatrixConstant(kwVCConstant* record, const Math::kwMatrix44f& m);

  // The stores of the cache (compare, store, mark). They sit on the path
  // of every render-state call, so they are inline.
  //
  // Scalar store: compares the 32-bit word bit for bit and, when it
  // differs, writes it and marks the constant; returns the old word.
  uint32_t exchangeScalar(kwVCConstant* record, uint32_t value) {
    uint32_t* cell = record != nullptr ? static_cast<uint32_t*>(record->_value) : nullptr;
    if (cell == nullptr) return 0;
    const uint32_t old = *cell;
    if (old != value) {
      *cell = value;
      mark(record);
    }
    return old;
  }
  // Whether a scalar constant already holds the word (a setter then has
  // nothing to do; checked before anything else so that the path of a
  // redundant call stays short).
  static bool holds(const kwVCConstant* record, uint32_t value) {
    const uint32_t* cell = record != nullptr ? static_cast<const uint32_t*>(record->_value) : nullptr;
    return cell != nullptr && *cell == value;
  }
  void storeScalar(kwVCConstant* record, uint32_t value) { exchangeScalar(record, value); }
  void storeScalar(kwVCConstant* record, float value) { exchangeScalar(record, bitsOf(value)); }
  void storeScalar(kwVCConstant* record, bool value) { exchangeScalar(record, value ? 1u : 0u); }
  void storeScalar(kwVCConstant* record, int value) { exchangeScalar(record, static_cast<uint32_t>(value)); }
  // Whether a 16-byte store would change the constant: it has storage of
  // at least 16 bytes an element (types 2 and 3, and 4 for matrices) and
  // its first four words differ from these.
  static bool differs16(const kwVCConstant* record, const void* words) {
    const void* cell = record != nullptr ? record->_value : nullptr;
    if (cell == nullptr || record->_type - 2u > 2u) return false;
    uint64_t now[2];
    uint64_t next[2];
    std::memcpy(now, cell, 16);
    std::memcpy(next, words, 16);
    return ((now[0] ^ next[0]) | (now[1] ^ next[1])) != 0;
  }
  // 16-byte store: compares the four words; true when they changed.
  bool store16(kwVCConstant* record, const void* words) {
    if (!differs16(record, words)) return false;
    change16(record, record->_value, words);
    return true;
  }
  // Per-unit store: marks first, then writes `bytes` at byte `offset` of
  // entry i; a unit or target beyond the array is ignored.
  void storeEntry(kwVCConstant* record, int i, int entryBytes, int offset, const void* value, int bytes);
  // The slow half of the 16-byte store: write and mark. Out of line so that
  // a setter whose value did not change returns without a call.
  [[gnu::noinline]] void change16(kwVCConstant* record, void* cell, const void* words) {
    std::memcpy(cell, words, 16);
    mark(record);
  }
  void mark(kwVCConstant* record) {
    if (record != nullptr && _shaderConstantHelper != nullptr) _shaderConstantHelper->markChanged(record);
  }
  // The 32-bit word of a constant (0 before it has a value).
  static uint32_t word(const kwVCConstant* record, int index = 0) {
    if (record == nullptr || record->_value == nullptr) return 0;
    return static_cast<const uint32_t*>(record->_value)[index];
  }
  static uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
  }

 public:
  static inline kwBaseVisualContext* sCurrent = nullptr;

  Core::kwTimer* _timer = nullptr;
  bool _showFrameRate = false;
  bool _commandLineFrameRate = false;
  int _drawCallCount = 0;
  int _vertexCount = 0;
  int _textureCount = 0;
  int _textureSize = 0;
  int _vertexSize = 0;
  int _indexSize = 0;
  int _primitiveCount = 0;
  float _drawStartTicks = 0.0f;
  int64_t _gpuTicks = 0;
  int _frameRateStat = 0;
  int _drawTimeStat = 0;
  int _frameTimeStat = 0;
  int _drawCallCountStat = 0;
  int _vertexCountStat = 0;
  int _textureCountStat = 0;
  int _textureSizeStat = 0;
  int _primitiveCountStat = 0;
  int _vertexSizeStat = 0;
  int _indexSizeStat = 0;
  int _gpuTicksStat = 0;
  int _blendVectorsTransposeStat = 0;
  int _blendVectorsPreviousStat = 0;
  int _deviceOwner = 0;
  int _deviceAcquisitionCount = 0;
  bool _isThreaded = false;
  bool _contextOpen = false;
  int _scissorType = KW_GFX_SCISSOR_TYPE_EQUALS_VIEWPORT;
  int _scissorX = 0;
  int _scissorY = 0;
  int _scissorW = 0;
  int _scissorH = 0;
  bool _softwareBlending = true;
  const Math::kwMatrix44f* _blendMatrices = nullptr;  // not owned
  int _blendMatricesCount = 0;
  Core::kwVector<Math::kwVec4f> _blendVectors;          // bound to "kw_matrix_blending"
  Core::kwVector<Math::kwVec4f> _previousBlendVectors;  // bound to "kw_matrix_blending_previous"
  uint64_t _blendMatricesTag = 0;
  bool _usePreviousBlendMatrices = false;
  // Per-frame tables: element 0 the frame being built, 1 the frame before.
  Math::kwUnsignedIntMatrix44fHashTable* _previousMVMTable[2] = {nullptr, nullptr};
  Math::kwUnsignedIntVec4fHashTable* _previousMorphWeightsTable[2] = {nullptr, nullptr};
  Math::kwUnsignedIntVec4fListHashTable* _blendVectorTable[2] = {nullptr, nullptr};
  Core::kwStackMemoryPool* _blendVectorsPool[2] = {nullptr, nullptr};
  kwCachedBlendedVertexArrayList* _cachedBlendedVertexArrays = nullptr;
  Core::kwMemory _inverseTranspose;  // matrices, 16-byte aligned
  uint32_t _inverseTransposeCount = 0;
  bool _inverseTransposeState = true;
  int _drawMemoryLabel = 0;
  int _drawMemoryLabel2 = 0;
  Core::kwSpinLock _poolLock;  // guards allocation from and return to the four device pools
  uint32_t _drawSequenceId = 0;  // frame counter
  kwVertexArray* _vertexArray = nullptr;  // not counted
  kwVertexArrayPool* _vertexArrays = nullptr;
  uint32_t _dynamicVertexBufferOffset = 0;
  Core::kwMemory _dynamicVertexBuffer[3];  // 0 the frame being built
  int _dynamicVertexCount = 0;
  int _dynamicVertexUsageStat = 0;
  bool _outOfDynamicVertsLastFrame = false;
  bool _outOfDynamicVerts = false;
  // What the bulk clients (effects) leave of the frame's dynamic geometry
  // to those served after them (the texts, the UI and the debug GUI): a
  // quarter of the transient arrays and of the frame's dynamic block.
  int _reservedVertexArrays = 0;
  // The arrays of loaded geometry in use and the most of them
  // ("Gfx/@vertexArrayPoolSize"; under `_poolLock`).
  int _loadedVertexArrays = 0;
  int _loadedVertexArrayLimit = 0;
  // Whether the arrays of loaded geometry are sized from what loads: with
  // neither "Gfx/@vertexArrayPoolSize" nor "Gfx/@indexArrayPoolSize" in
  // the settings the pools start at kDefaultLoadedArrays and grow as the
  // levels' geometries ask (up to kMaxArrayPoolSize); a setting given holds
  // its pool to it. Tests that hold a pool to a size clear them.
  bool _vertexArraysFitLoaded = false;
  bool _indexArraysFitLoaded = false;
  size_t _reservedDynamicBytes = 0;
  bool _dynamicBufferRefused = false;   // this frame (under `_poolLock`)
  bool _reportedDynamicBuffers = false;  // said once
  Core::kwNonRefCountedObjectList* _dynamicVertexArrays[3] = {nullptr, nullptr, nullptr};
  uint32_t _dynamicVRAMHighWater = 0;
  int _dynamicVramShortfall = 0;
  int _lastDynamicVramShortfall = 0;
  bool _tripleBuffer = false;
  kwIndexArray2* _indexArray2 = nullptr;  // not counted
  kwIndexArrayPool* _indexArrays = nullptr;
  kwSwapBufferStructList* _swapCallbacks = nullptr;
  void* _currentQuery = nullptr;
  int _viewportX = 0;
  int _viewportY = 0;
  int _viewportWidth = 640;
  int _viewportHeight = 480;
  float _viewportNear = 0.0f;
  float _viewportFar = 1.0f;
  int _vertexPipelineMode = KW_GFX_VERTEX_PIPELINE_MODE_DEFAULT;
  int _pixelPipelineMode = KW_GFX_PIXEL_PIPELINE_MODE_DEFAULT;
  kwTexturePool* _textures = nullptr;
  Math::kwMatrix44f _matrices[kwMatrixKindCount];
  Math::kwMatrix44f _stereoPatchMatrixLeft;
  Math::kwMatrix44f _stereoPatchMatrixRight;
  int _stereo3dMode = KW_GFX_STEREO3D_DISABLED;
  bool _hardwareStereo3dEnabled = false;
  bool _stereoDrawLeftEye = true;
  bool _stereoDrawRightEye = true;
  kwShaderPool* _shaders = nullptr;
  int _defaultVertexShaderHandle = -1;
  kwGfxShaderConstantList* _defaultVertexShaderState = nullptr;
  kwVertexDataList* _defaultVertexShaderInputList = nullptr;
  int _defaultPixelShaderHandle = -1;
  kwGfxShaderConstantList* _defaultPixelShaderState = nullptr;
  kwShaderConstantHelper* _shaderConstantHelper = nullptr;  // owns every state constant
  bool _computeInverseTranspose = true;
  kwShaderVariant* _vertexShaderVariant = nullptr;
  kwShaderVariant* _pixelShaderVariant = nullptr;
  kwShaderVariant* _vertexShaderVariantOverride = nullptr;
  kwShaderVariant* _pixelShaderVariantOverride = nullptr;
  uint32_t _vertexShaderVariantMaskBaseMask = 0;
  uint32_t _vertexShaderVariantMaskIgnoreMask = 0;
  uint32_t _pixelShaderVariantMaskBaseMask = 0;
  uint32_t _pixelShaderVariantMaskIgnoreMask = 0;
  Core::kwVector<uint32_t> _colorMask;  // packed mask per colour target: [31..24 a | 23..16 b | 15..8 g | 7..0 r]
  Core::kwVector<int> _textureEnable;
  Core::kwVector<Math::kwVec4f> _textureDimensions;
  Core::kwVector<Math::kwVec4i> _textureWrapFilter;  // wrap s, wrap t, min filter, mag filter
  Core::kwVector<int> _textureFunction;
  Core::kwVector<int> _textureFunctionAlpha;
  Core::kwVector<int> _textureFunctionColor;
  Core::kwVector<int> _textureMatrixEnable;
  Core::kwVector<Math::kwVec4f> _textureBorderColor;
  Core::kwVector<float> _textureLodBias;
  Core::kwVector<int> _textureMinLod;
  Core::kwVector<int> _textureMaxLod;
  Core::kwVector<int> _textureAniso;
  Core::kwVector<uint32_t> _textureSamplerMap;
  uint32_t _textureSamplerMapDirtyBits = 0;
  alignas(16) float _morphTargetWeights[32] = {};
  int _morphTargetCount = 0;
  kwMorphTargetList* _morphTargets = nullptr;
  int _morphMode = KW_GFX_MORPH_MODE_CPU;
  kwVertexArray* _morphDeltasDestination = nullptr;
  kwVertexFormat* _morphVertexFormat = nullptr;
  Core::kwVector<Math::kwVec3f> _tempMorphDeltas;
  // The named sections of the frame being drawn (the draw thread's) and of
  // the last frame ended (under _sectionLock).
  std::string _sectionName;
  int _sectionStart = 0;
  std::vector<std::pair<std::string, int>> _sectionDrawCalls;
  std::vector<std::pair<std::string, int>> _lastSectionDrawCalls;
  Core::kwSpinLock _sectionLock;

#define KW_STATE_CONSTANT_MEMBERS(F, id, text) \
  inline static Core::kwStringRef _##id##Name; \
  kwVCConstant* _##id##Constant = nullptr;
  KW_STATE_CONSTANTS(KW_STATE_CONSTANT_MEMBERS, unused)
#undef KW_STATE_CONSTANT_MEMBERS
};

// The identity matrix (the default of the matrix fields).
Math::kwMatrix44f kwIdentityMatrix();

}  // namespace Gfx

#define KW_GFX_STAT(name) kwFieldStep<Core::kwStatHandleMetaField>{&Core::kwStatHandleMetaField::initDefault}
