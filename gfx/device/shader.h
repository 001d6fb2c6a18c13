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
// First form: these classes are registered with their fields; compiling,
// linking, binding, the cache and the default shaders come with the shader
// step, which also gives kwShaderCompiler its operations.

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
};

#define KW_FIELDS_kwOglShaderCompiler(F) \
  F(_binaryProgram, kwRawRefMetaField) F(_binaryProgramSize, kwIntMetaField)

class kwOglShaderCompiler : public kwShaderCompiler {
  KW_CLASS(kwOglShaderCompiler, kwShaderCompiler, KW_FIELDS_kwOglShaderCompiler)
  kwOglShaderCompiler() = default;
  void* _binaryProgram = nullptr;
  int _binaryProgramSize = 0;
};

}  // namespace Gfx
