#pragma once

#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/vector.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/vector_kind.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/shader.h"
#include "gfx/device/shader_constant.h"
#include "gfx/device/vertex_data.h"
#include "render/attrs/attr.h"

// Shader programs as attributes. A text program (GLSL or HLSL with its
// entry point, profile, defines, state constants and sampler or input
// lists) is compiled by the visual context on first use and its handle
// kept in the attribute; a platform program is made from a precompiled
// shader buffer and its handle kept in the buffer, shared by every
// attribute on it. Bind attributes choose a program, a variant or the
// device's default; variant attributes tell the device which constants
// and programs belong together; pipeline-mode attributes switch between
// the fixed-function and the programmable path.

namespace Attrs {

using Core::kwCharMetaField;
using Core::kwEnumMetaField;
using Core::kwHandleMetaField;
using Core::kwVectorMetaField;

// Base of every program attribute.
class kwShaderAttr : public kwVisualAttribute {
  KW_CLASS(kwShaderAttr, kwVisualAttribute, KW_NO_FIELDS)
  kwShaderAttr() = default;
  // The device handle of the program (-1 for none).
  virtual int getProgramHandle() const { return -1; }
};

KW_GFX_OBJECT_LIST(kwShaderAttrList, kwShaderAttr)

#define KW_FIELDS_kwTextShaderAttr(F, HANDLE, LIST, LISTCLASS)                                                  \
  F(HANDLE, kwIntMetaField, kwDefault(-1), kwShallowCopy{4}, kwDeepCopy{4})                                     \
  F(_hlslExtendedTextDefinition, kwVectorMetaField, kwVectorOf<kwCharMetaField>())                              \
  F(_glslExtendedTextDefinition, kwVectorMetaField, kwVectorOf<kwCharMetaField>())                              \
  F(_hlslTextDefinition, kwStringMetaField)                                                                     \
  F(_glslTextDefinition, kwStringMetaField)                                                                     \
  F(_entryPoint, kwStringMetaField, kwDefault("main"))                                     \
  F(_profile, kwStringMetaField)                                                                                \
  F(LIST, kwObjectRefMetaField, kwRefersTo<::Gfx::LISTCLASS>())                                                 \
  F(_stateList, kwObjectRefMetaField, kwRefersTo<::Gfx::kwGfxShaderConstantList>())                             \
  F(_defineList, kwObjectRefMetaField, kwRefersTo<::Gfx::kwGfxShaderDefineList>())                              \
  F(_binaryDefinition, kwObjectRefMetaField, kwRefersTo<::Core::kwUnsignedCharList>())                          \
  F(_name, kwStringMetaField)

#define KW_FIELDS_kwVertexShaderAttr(F) KW_FIELDS_kwTextShaderAttr(F, _vertexShaderHandle, _inputList, kwVertexDataList)
#define KW_FIELDS_kwPixelShaderAttr(F) \
  KW_FIELDS_kwTextShaderAttr(F, _pixelShaderHandle, _samplerList, kwTextureSamplerSourceList)

// The text shared by both stages: the chosen program text, or null.
struct kwShaderTexts {
  const Core::kwVector<char>* hlslExtended;
  const Core::kwVector<char>* glslExtended;
  const Core::kwStringRef* hlsl;
  const Core::kwStringRef* glsl;
};
// GLSL text when there is any (unless the device takes HLSL effect text),
// else HLSL text; the extended form before the short one. Null when the
// attribute has no text. `storage` holds a terminated copy of an extended
// text.
const char* kwChooseProgramText(const kwShaderTexts& texts, std::string& storage);

class kwVertexShaderAttr : public kwShaderAttr {
  KW_CLASS(kwVertexShaderAttr, kwShaderAttr, KW_FIELDS_kwVertexShaderAttr)
  kwVertexShaderAttr() = default;
  // Compiles the program once (from bytes when there are any, else from
  // the chosen text).
  void setup(Gfx::kwVisualContext* vc) override;
  void apply(Gfx::kwVisualContext* vc) override;
  // Frees the program (on the current visual context) and empties the
  // input list.
  void reset() override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  void onConstructed(bool constructing) override;
  void onFileLoaded() override;
  void userRelease() override;
  int getProgramHandle() const override { return _vertexShaderHandle; }

  int _vertexShaderHandle = -1;
  Core::kwVector<char> _hlslExtendedTextDefinition;
  Core::kwVector<char> _glslExtendedTextDefinition;
  Core::kwStringRef _hlslTextDefinition;
  Core::kwStringRef _glslTextDefinition;
  Core::kwStringRef _entryPoint{"main"};
  Core::kwStringRef _profile;
  Gfx::kwVertexDataList* _inputList = nullptr;             // counted
  Gfx::kwGfxShaderConstantList* _stateList = nullptr;      // counted
  Gfx::kwGfxShaderDefineList* _defineList = nullptr;       // counted
  Core::kwUnsignedCharList* _binaryDefinition = nullptr;   // counted
  Core::kwStringRef _name;
};

class kwPixelShaderAttr : public kwShaderAttr {
  KW_CLASS(kwPixelShaderAttr, kwShaderAttr, KW_FIELDS_kwPixelShaderAttr)
  kwPixelShaderAttr() = default;
  void setup(Gfx::kwVisualContext* vc) override;
  void apply(Gfx::kwVisualContext* vc) override;
  void reset() override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  void onConstructed(bool constructing) override;
  void onFileLoaded() override;
  void userRelease() override;
  int getProgramHandle() const override { return _pixelShaderHandle; }

  int _pixelShaderHandle = -1;
  Core::kwVector<char> _hlslExtendedTextDefinition;
  Core::kwVector<char> _glslExtendedTextDefinition;
  Core::kwStringRef _hlslTextDefinition;
  Core::kwStringRef _glslTextDefinition;
  Core::kwStringRef _entryPoint{"main"};
  Core::kwStringRef _profile;
  Gfx::kwTextureSamplerSourceList* _samplerList = nullptr;  // counted
  Gfx::kwGfxShaderConstantList* _stateList = nullptr;
  Gfx::kwGfxShaderDefineList* _defineList = nullptr;
  Core::kwUnsignedCharList* _binaryDefinition = nullptr;
  Core::kwStringRef _name;
};

#define KW_FIELDS_kwPlatformShaderAttr(F)                                                                         \
  F(_stateList, kwObjectRefMetaField, kwRefersTo<::Gfx::kwGfxShaderConstantList>(), kwConstruct(), kwReconstruct()) \
  F(_samplerList, kwObjectRefMetaField, kwRefersTo<::Gfx::kwTextureSamplerSourceList>(), kwConstruct(),             \
    kwReconstruct())                                                                                              \
  F(_shaderBuffer, kwObjectRefMetaField, kwRefersTo<::Gfx::kwShaderBuffer>())                                     \
  F(_shaderBufferHandle, kwHandleMetaField, kwRefersTo<::Gfx::kwShaderBuffer>())                                  \
  F(_shaderHandle, kwIntMetaField, kwDefault(-1), kwShallowCopy{4}, kwDeepCopy{4})

// A program made from a precompiled shader buffer; the buffer owns it.
class kwPlatformShaderAttr : public kwShaderAttr {
  KW_CLASS(kwPlatformShaderAttr, kwShaderAttr, KW_FIELDS_kwPlatformShaderAttr)
  kwPlatformShaderAttr() = default;
  void setup(Gfx::kwVisualContext* vc) override;
  // Forgets the handle (the buffer keeps its program).
  void reset() override { _shaderHandle = -1; }
  int getUnitCount(Gfx::kwCapabilityManager*) override { return 1; }
  void onFileLoaded() override;
  int getProgramHandle() const override { return _shaderHandle; }
  virtual Gfx::kwVertexDataList* getInputList() { return nullptr; }
  virtual const Gfx::kwVertexDataList* getInputList() const { return nullptr; }

  Gfx::kwGfxShaderConstantList* _stateList = nullptr;        // created with the attribute
  Gfx::kwTextureSamplerSourceList* _samplerList = nullptr;   // created with the attribute
  Gfx::kwShaderBuffer* _shaderBuffer = nullptr;              // counted
  Core::kwHandle _shaderBufferHandle;
  int _shaderHandle = -1;
};

class kwPlatformPixelShaderAttr : public kwPlatformShaderAttr {
  KW_CLASS(kwPlatformPixelShaderAttr, kwPlatformShaderAttr, KW_NO_FIELDS)
  kwPlatformPixelShaderAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
};

#define KW_FIELDS_kwPlatformVertexShaderAttr(F) \
  F(_inputList, kwObjectRefMetaField, kwRefersTo<::Gfx::kwVertexDataList>(), kwConstruct(), kwReconstruct())

class kwPlatformVertexShaderAttr : public kwPlatformShaderAttr {
  KW_CLASS(kwPlatformVertexShaderAttr, kwPlatformShaderAttr, KW_FIELDS_kwPlatformVertexShaderAttr)
  kwPlatformVertexShaderAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  Gfx::kwVertexDataList* getInputList() override { return _inputList; }
  const Gfx::kwVertexDataList* getInputList() const override { return _inputList; }
  Gfx::kwVertexDataList* _inputList = nullptr;  // created with the attribute
};

// ---- Variants ----

#define KW_FIELDS_kwShaderVariantAttr(F, SHADERS)                                                  \
  F(_shaderConstants, kwObjectRefMetaField, kwRefersTo<::Core::kwStringRefList>())                 \
  F(_elementIndices, kwObjectRefMetaField, kwRefersTo<::Core::kwIntList>())                        \
  F(SHADERS, kwObjectRefMetaField, kwRefersTo<kwShaderAttrList>())                                 \
  F(_variant, kwObjectRefMetaField, kwRefersTo<::Gfx::kwShaderVariant>(), kwNotPersistent())
#define KW_FIELDS_kwVertexShaderVariantAttr(F) KW_FIELDS_kwShaderVariantAttr(F, _vertexShaders)
#define KW_FIELDS_kwPixelShaderVariantAttr(F) KW_FIELDS_kwShaderVariantAttr(F, _pixelShaders)

// Builds the device variant once: the constant index of each name with
// its element index, and the handle of each program.
class kwVertexShaderVariantAttr : public kwVisualAttribute {
  KW_CLASS(kwVertexShaderVariantAttr, kwVisualAttribute, KW_FIELDS_kwVertexShaderVariantAttr)
  kwVertexShaderVariantAttr() = default;
  void setup(Gfx::kwVisualContext* vc) override;
  void apply(Gfx::kwVisualContext* vc) override;
  void onFileLoaded() override;
  Core::kwStringRefList* _shaderConstants = nullptr;
  Core::kwIntList* _elementIndices = nullptr;
  kwShaderAttrList* _vertexShaders = nullptr;
  Gfx::kwShaderVariant* _variant = nullptr;
};

class kwPixelShaderVariantAttr : public kwVisualAttribute {
  KW_CLASS(kwPixelShaderVariantAttr, kwVisualAttribute, KW_FIELDS_kwPixelShaderVariantAttr)
  kwPixelShaderVariantAttr() = default;
  void setup(Gfx::kwVisualContext* vc) override;
  void apply(Gfx::kwVisualContext* vc) override;
  void onFileLoaded() override;
  Core::kwStringRefList* _shaderConstants = nullptr;
  Core::kwIntList* _elementIndices = nullptr;
  kwShaderAttrList* _pixelShaders = nullptr;
  Gfx::kwShaderVariant* _variant = nullptr;
};

// ---- Binds ----

#define KW_FIELDS_kwVertexShaderBindAttr(F)                                   \
  F(_vertexShader, kwObjectRefMetaField, kwRefersTo<kwShaderAttr>())           \
  F(_shaderVariant, kwObjectRefMetaField, kwRefersTo<kwVertexShaderVariantAttr>())

// A variant wins over the program; no program binds the device's default.
class kwVertexShaderBindAttr : public kwVisualAttribute {
  KW_CLASS(kwVertexShaderBindAttr, kwVisualAttribute, KW_FIELDS_kwVertexShaderBindAttr)
  kwVertexShaderBindAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  void onFileLoaded() override;
  kwShaderAttr* _vertexShader = nullptr;
  kwVertexShaderVariantAttr* _shaderVariant = nullptr;
};

#define KW_FIELDS_kwPixelShaderBindAttr(F)                                    \
  F(_pixelShader, kwObjectRefMetaField, kwRefersTo<kwShaderAttr>())            \
  F(_shaderVariant, kwObjectRefMetaField, kwRefersTo<kwPixelShaderVariantAttr>())

class kwPixelShaderBindAttr : public kwVisualAttribute {
  KW_CLASS(kwPixelShaderBindAttr, kwVisualAttribute, KW_FIELDS_kwPixelShaderBindAttr)
  kwPixelShaderBindAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  void onFileLoaded() override;
  kwShaderAttr* _pixelShader = nullptr;
  kwPixelShaderVariantAttr* _shaderVariant = nullptr;
};

// ---- Pipeline modes ----

#define KW_FIELDS_kwVertexPipelineModeAttr(F) \
  F(_mode, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_VERTEX_PIPELINE_MODE_getMetaEnum})

class kwVertexPipelineModeAttr : public kwVisualAttribute {
  KW_CLASS(kwVertexPipelineModeAttr, kwVisualAttribute, KW_FIELDS_kwVertexPipelineModeAttr)
  kwVertexPipelineModeAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  void onFileLoaded() override;
  int _mode = Gfx::KW_GFX_VERTEX_PIPELINE_MODE_DEFAULT;
};

#define KW_FIELDS_kwPixelPipelineModeAttr(F) \
  F(_pipelineMode, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_PIXEL_PIPELINE_MODE_getMetaEnum})

class kwPixelPipelineModeAttr : public kwVisualAttribute {
  KW_CLASS(kwPixelPipelineModeAttr, kwVisualAttribute, KW_FIELDS_kwPixelPipelineModeAttr)
  kwPixelPipelineModeAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  void onFileLoaded() override;
  int _pipelineMode = Gfx::KW_GFX_PIXEL_PIPELINE_MODE_DEFAULT;
};

}  // namespace Attrs
