#pragma once

#include <cstdint>

#include "core/object/containers/memory_block.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/handles/memory_handle.h"
#include "core/object/meta/named_object.h"
#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/shader_constant.h"
#include "gfx/device/vertex_format.h"

// Shaders, their data, programs, the program cache, defines, sampler
// sources, variants, the shader compiler and the fixed-function shader
// objects.
//
// A shader is made from shader text (the compiler prepends its header
// lines) or from data (for this device: GLSL ES text), compiled when it is
// created and named by its index in the visual context's shader pool.
// Programs of shader pairs are linked on demand and kept in the context's
// shader cache (ogl_visual_context.h).

namespace Core {
class kwMemoryPool;
}

namespace Gfx {

class kwOglVisualContext;
class kwVisualContext;

#define KW_FIELDS_kwShaderBuffer(F)                                                                     \
  F(_platform, kwEnumMetaField, kwEnumOf{&KW_GFX_PLATFORM_getMetaEnum})                                 \
  F(_shaderType, kwEnumMetaField, kwEnumOf{&KW_GFX_SHADER_TYPE_getMetaEnum})                            \
  F(_header, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedCharMetaField>(), kwDestruct(),         \
    kwSetProperties{3u << 11})                                                                          \
  F(_shaderData, kwMemoryRefHandleMetaField, kwSetProperties{3u << 11})                                 \
  F(_hash, kwUnsignedIntMetaField)                                                                      \
  F(_shaderHandle, kwIntMetaField, kwDefault(-1), kwNotPersistent(), kwShallowCopy{4}, kwDeepCopy{4},   \
    kwSetProperties{3u << 13})

class kwShaderBuffer : public Core::kwObject {
  KW_CLASS(kwShaderBuffer, Core::kwObject, KW_FIELDS_kwShaderBuffer)
  kwShaderBuffer() = default;
  // Deletes the shader of `_shaderHandle` on the current visual context.
  void userRelease() override;
  // Takes a copy of the data for a platform; 1 (nothing changed) for a
  // platform that has no shader data, a type other than pixel or vertex,
  // or no data. The consoles' platforms keep no data.
  int setData(int shaderType, int platform, const void* data, unsigned size);
  // The data bytes (0 and null when none); 0, or 1 when nothing to lock.
  int lockData(const uint8_t** data, unsigned* size);
  void unlockData();
  // Whether the buffer can make a shader: a known type and platform and
  // data bytes (buffers read from files are checked with this).
  bool isUsable() const;
  int _platform = 0;          // KW_GFX_PLATFORM the data is for
  int _shaderType = 0;        // KW_GFX_SHADER_TYPE
  Core::kwMemory _header;     // owned
  Core::kwMemoryHandle _shaderData;  // the data bytes
  uint32_t _hash = 0;         // FNV-1a over the data
  int _shaderHandle = -1;     // runtime handle owned by the buffer
};

// The fixed-function shader objects: configure, apply and isDirty follow
// the object operations.
#define KW_FIELDS_kwOglShader(F) F(_dirty, kwBoolMetaField, kwDefault(true))

class kwOglShader : public Core::kwObject {
  KW_CLASS(kwOglShader, Core::kwObject, KW_FIELDS_kwOglShader)
  kwOglShader() = default;
  virtual void configure(kwOglVisualContext*) {}
  virtual void apply(kwOglVisualContext*) {}
  virtual bool isDirty(kwOglVisualContext*) { return _dirty; }
  bool _dirty = true;
};

// Unit 0 modulates.
class kwOglDefaultShader : public kwOglShader {
  KW_CLASS(kwOglDefaultShader, kwOglShader, KW_NO_FIELDS)
  kwOglDefaultShader() = default;
  void apply(kwOglVisualContext* context) override;
};

// Unit 0 a dot-3 combine of the constant colour and the texture, unit 1
// modulates.
class kwOglBumpShader : public kwOglShader {
  KW_CLASS(kwOglBumpShader, kwOglShader, KW_NO_FIELDS)
  kwOglBumpShader() = default;
  void apply(kwOglVisualContext* context) override;
};

#define KW_FIELDS_kwTextureSamplerSource(F) \
  F(_textureUnit, kwUnsignedIntMetaField) F(_samplerNumber, kwUnsignedIntMetaField) F(_reserved, kwUnsignedIntMetaField)

class kwTextureSamplerSource : public Core::kwNamedObject {
  KW_CLASS(kwTextureSamplerSource, Core::kwNamedObject, KW_FIELDS_kwTextureSamplerSource)
  kwTextureSamplerSource() = default;
  uint32_t _textureUnit = 0;
  uint32_t _samplerNumber = 0;
  uint32_t _reserved = 0;
};
KW_GFX_OBJECT_LIST(kwTextureSamplerSourceList, kwTextureSamplerSource)

#define KW_FIELDS_kwGfxShaderDefine(F) F(_value, kwStringMetaField) F(_enabledState, kwBoolMetaField, kwDefault(true))

class kwGfxShaderDefine : public Core::kwNamedObject {
  KW_CLASS(kwGfxShaderDefine, Core::kwNamedObject, KW_FIELDS_kwGfxShaderDefine)
  kwGfxShaderDefine() = default;
  Core::kwStringRef _value;
  bool _enabledState = true;
};
KW_GFX_OBJECT_LIST(kwGfxShaderDefineList, kwGfxShaderDefine)

#define KW_FIELDS_kwBaseShader(F)                                                          \
  F(_buffer, kwObjectRefMetaField, kwRefersTo<kwShaderBuffer>(), kwNotCounted())           \
  F(_type, kwEnumMetaField, kwEnumOf{&KW_GFX_SHADER_TYPE_getMetaEnum})                     \
  F(_stateList, kwObjectRefMetaField, kwRefersTo<kwGfxShaderConstantList>())               \
  F(_samplerList, kwObjectRefMetaField, kwRefersTo<kwTextureSamplerSourceList>())          \
  F(_inputList, kwObjectRefMetaField, kwRefersTo<kwVertexDataList>())                      \
  F(_ownsBuffer, kwBoolMetaField)

class kwBaseShader : public Core::kwObject {
  KW_CLASS(kwBaseShader, Core::kwObject, KW_FIELDS_kwBaseShader)
  kwBaseShader() = default;
  kwShaderBuffer* _buffer = nullptr;  // counted only with _ownsBuffer
  int _type = 0;                      // KW_GFX_SHADER_TYPE
  kwGfxShaderConstantList* _stateList = nullptr;
  kwTextureSamplerSourceList* _samplerList = nullptr;
  kwVertexDataList* _inputList = nullptr;
  bool _ownsBuffer = false;
};

#define KW_FIELDS_kwShader(F) \
  F(_glShader, kwUnsignedIntMetaField) F(_fixedFunctionShader, kwObjectRefMetaField, kwRefersTo<kwOglShader>())

class kwShader : public kwBaseShader {
  KW_CLASS(kwShader, kwBaseShader, KW_FIELDS_kwShader)
  kwShader() = default;
  // Takes the buffer (a reference when it owns it) and the lists.
  void initialize(kwShaderBuffer* buffer, kwGfxShaderConstantList* stateList, kwTextureSamplerSourceList* samplerList,
                  kwVertexDataList* inputList, bool ownsBuffer);
  // Binds the shader to the fixed-function object its entry-point line
  // names, or compiles it as GLSL ES on a programmable device; 0, or 1 on
  // failure (a compile failure is reported with the driver's log).
  int compile();
  // Drops the buffer, the lists, the GL shader and the fixed-function
  // object (the pool element stays).
  void releaseResources();
  uint32_t _glShader = 0;                    // GL shader name, 0 when none
  kwOglShader* _fixedFunctionShader = nullptr;  // counted; the fixed-function object bound, or null
};
KW_GFX_OBJECT_POOL(kwShaderPool, kwShader)

#define KW_FIELDS_kwOglShaderProgram(F)                                                                   \
  F(_glProgram, kwUnsignedIntMetaField)                                                                   \
  F(_stateList, kwObjectRefMetaField, kwRefersTo<kwGfxShaderConstantList>(), kwConstruct(), kwReconstruct()) \
  F(_inputList, kwObjectRefMetaField, kwRefersTo<kwVertexDataList>(), kwConstruct(), kwReconstruct())

class kwOglShaderProgram : public Core::kwObject {
  KW_CLASS(kwOglShaderProgram, Core::kwObject, KW_FIELDS_kwOglShaderProgram)
  kwOglShaderProgram() = default;
  // Links the pair: attribute locations from the vertex attribute table,
  // then the active attributes and the uniforms that both shaders' state
  // lists name. 0, or 1 when the link fails (reported with the log).
  int link(kwShader* vertex, kwShader* pixel);
  // Empties both lists and deletes the GL program.
  void deleteProgram();
  uint32_t _glProgram = 0;
  kwGfxShaderConstantList* _stateList = nullptr;  // created
  kwVertexDataList* _inputList = nullptr;         // created
};

#define KW_FIELDS_kwOglShaderCacheItem(F)                                                                    \
  F(_pixelShader, kwIntMetaField, kwDefault(-1))                                                             \
  F(_vertexShader, kwIntMetaField, kwDefault(-1))                                                            \
  F(_shaderProgram, kwObjectRefMetaField, kwRefersTo<kwOglShaderProgram>(), kwConstruct(), kwReconstruct()) \
  F(_lastUsed, kwIntMetaField, kwDefault(-1))

class kwOglShaderCacheItem : public Core::kwObject {
  KW_CLASS(kwOglShaderCacheItem, Core::kwObject, KW_FIELDS_kwOglShaderCacheItem)
  kwOglShaderCacheItem() = default;
  int _pixelShader = -1;
  int _vertexShader = -1;
  kwOglShaderProgram* _shaderProgram = nullptr;  // created
  int _lastUsed = -1;
};
KW_GFX_OBJECT_LIST(kwOglShaderCache, kwOglShaderCacheItem)

#define KW_FIELDS_kwShaderVariant(F)                                                                                 \
  F(_shaderConstantIndices, kwObjectRefMetaField, kwRefersTo<Core::kwIntList>(), kwConstruct(), kwReconstruct(),    \
    kwNotPersistent())                                                                                               \
  F(_elementIndices, kwObjectRefMetaField, kwRefersTo<Core::kwIntList>(), kwConstruct(), kwReconstruct(),           \
    kwNotPersistent())                                                                                               \
  F(_shaderHandles, kwObjectRefMetaField, kwRefersTo<Core::kwIntList>(), kwConstruct(), kwReconstruct(), kwNotPersistent())

class kwShaderVariant : public Core::kwObject {
  KW_CLASS(kwShaderVariant, Core::kwObject, KW_FIELDS_kwShaderVariant)
  kwShaderVariant() = default;
  Core::kwIntList* _shaderConstantIndices = nullptr;
  Core::kwIntList* _elementIndices = nullptr;
  Core::kwIntList* _shaderHandles = nullptr;
};

class kwShaderCompiler : public Core::kwObject {
  KW_CLASS(kwShaderCompiler, Core::kwObject, KW_NO_FIELDS)
  kwShaderCompiler() = default;
  void userRelease() override;
  // Build the data of a shader from its text; 0 on success. This class
  // compiles nothing (1).
  virtual int compilePixelShader(const char* source, const char* entryPoint, const char* profile,
                                 kwGfxShaderDefineList* defines, int flags);
  virtual int compileVertexShader(const char* source, const char* entryPoint, const char* profile,
                                  kwGfxShaderDefineList* defines, int flags);
  virtual void* getCompiledShaderData() { return nullptr; }
  virtual int getCompiledShaderSize() { return 0; }
  virtual void freeCompiledShader() {}
};

#define KW_FIELDS_kwOglShaderCompiler(F) \
  F(_binaryProgram, kwRawRefMetaField) F(_binaryProgramSize, kwIntMetaField)

// The OpenGL ES compiler: the data is the header lines ("//EntryPoint",
// the engine's and the stage's defines, the caller's enabled defines),
// the source and one zero byte. A source that opens with a "#version"
// line keeps that line first, ahead of the header.
class kwOglShaderCompiler : public kwShaderCompiler {
  KW_CLASS(kwOglShaderCompiler, kwShaderCompiler, KW_FIELDS_kwOglShaderCompiler)
  kwOglShaderCompiler() = default;
  int compilePixelShader(const char* source, const char* entryPoint, const char* profile,
                         kwGfxShaderDefineList* defines, int flags) override;
  int compileVertexShader(const char* source, const char* entryPoint, const char* profile,
                          kwGfxShaderDefineList* defines, int flags) override;
  void* getCompiledShaderData() override { return _binaryProgram; }
  int getCompiledShaderSize() override { return _binaryProgramSize; }
  void freeCompiledShader() override;
  int build(const char* source, const char* entryPoint, kwGfxShaderDefineList* defines, bool vertex);
  void* _binaryProgram = nullptr;
  int _binaryProgramSize = 0;
  Core::kwMemoryPool* _binaryPool = nullptr;  // the pool of _binaryProgram
};

// 1 when "Sg/@effectUseGlslEs" is set; else 0 (GLSL text) for the OpenGL
// platforms and 2 (HLSL text) for every other.
int kwChooseShaderText(int platform);

// The built-in texts of the four default shader pairs (index: bit 0 vertex
// colour, bit 1 texture), each ending with a line feed.
const char* kwDefaultVertexShaderText(int index);
const char* kwDefaultPixelShaderText(int index);

}  // namespace Gfx
