/*
 * Turns shader attributes into device program handles and binds them. setup does the costly work
 * when no handle or variant is held yet, and apply calls setup before it binds, so a caller may
 * apply without a separate setup. Text programs go through compileProgram, platform programs share
 * a handle through their shader buffer, and buildVariant gathers constant indices and program
 * handles into one device object. The bind attributes sit on top and forward to a variant, to a
 * program or to the device default. A handle of -1 stands for no program throughout.
 */
#include "render/attrs/shader_attrs.h"

#include <string>

#include "core/object/meta/meta_enum.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/text/report.h"
#include "gfx/device/shader_constant_helper.h"
#include "gfx/device/visual_context.h"
#include "render/attrs/attr_support.h"

using namespace Core;

namespace Attrs {

KW_REGISTER_CLASS(kwShaderAttr, KW_NO_FIELDS, kwAbstract{})
KW_REGISTER_CLASS(kwShaderAttrList, KW_NO_FIELDS, Core::kwHolds<kwShaderAttr>{})
KW_REGISTER_CLASS(kwVertexShaderAttr, KW_FIELDS_kwVertexShaderAttr)
KW_REGISTER_CLASS(kwPixelShaderAttr, KW_FIELDS_kwPixelShaderAttr)
KW_REGISTER_CLASS(kwPlatformShaderAttr, KW_FIELDS_kwPlatformShaderAttr, kwAbstract{})
KW_REGISTER_CLASS(kwPlatformPixelShaderAttr, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwPlatformVertexShaderAttr, KW_FIELDS_kwPlatformVertexShaderAttr)
KW_REGISTER_CLASS(kwVertexShaderVariantAttr, KW_FIELDS_kwVertexShaderVariantAttr)
KW_REGISTER_CLASS(kwPixelShaderVariantAttr, KW_FIELDS_kwPixelShaderVariantAttr)
KW_REGISTER_CLASS(kwVertexShaderBindAttr, KW_FIELDS_kwVertexShaderBindAttr)
KW_REGISTER_CLASS(kwPixelShaderBindAttr, KW_FIELDS_kwPixelShaderBindAttr)
KW_REGISTER_CLASS(kwVertexPipelineModeAttr, KW_FIELDS_kwVertexPipelineModeAttr)
KW_REGISTER_CLASS(kwPixelPipelineModeAttr, KW_FIELDS_kwPixelPipelineModeAttr)

namespace {

// A terminated copy of an extended text (which need not end in 0).
const char* extendedText(const Core::kwVector<char>& text, std::string& storage) {
  // Copies by count and then cuts at the first 0, so the characters "ab", 0, "cd" give "ab". The
  // returned pointer is good only while storage lives unchanged.
  storage.assign(text.getData(), static_cast<size_t>(text.getCount()));
  const size_t end = storage.find('\0');
  if (end != std::string::npos) storage.resize(end);
  return storage.c_str();
}

const char* pickText(const Core::kwVector<char>* extended, const Core::kwStringRef* text, std::string& storage) {
  // The extended form is chosen by its count alone. The short form is returned as a pointer into
  // the attribute's own string and leaves storage untouched.
  if (extended != nullptr && extended->getCount() > 0) return extendedText(*extended, storage);
  if (text != nullptr && !text->isEmpty()) return text->c_str();
  return nullptr;
}

// The program of a text attribute from its bytes or its text; -1 when it
// has neither (or the device refuses it).
template <class A, class MakeFromBytes, class MakeFromText>
int compileProgram(A* attr, MakeFromBytes fromBytes, MakeFromText fromText) {
  // Bytes win over text: when there are any, the text definitions are not looked at, even if the
  // device refuses the bytes.
  if (attr->_binaryDefinition != nullptr && attr->_binaryDefinition->getCount() > 0) {
    return fromBytes(attr->_binaryDefinition->getData(), static_cast<unsigned>(attr->_binaryDefinition->getCount()));
  }
  // Declared in this scope because text may point into it until fromText returns.
  std::string storage;
  const char* text = kwChooseProgramText(
      kwShaderTexts{&attr->_hlslExtendedTextDefinition, &attr->_glslExtendedTextDefinition, &attr->_hlslTextDefinition,
                    &attr->_glslTextDefinition},
      storage);
  if (text == nullptr) return -1;
  return fromText(text);
}

void deleteProgram(int* handle) {
  // Deletion needs a current context, but the handle becomes -1 in either case, which lets the
  // next setup build the program again.
  if (*handle >= 0) {
    if (Gfx::kwBaseVisualContext* current = Gfx::kwBaseVisualContext::getCurrent()) current->deleteShader(*handle);
  }
  *handle = -1;
}

// The handle a program attribute has after setup (-1 for none).
int programHandle(kwShaderAttr* shader, Gfx::kwVisualContext* vc) {
  // A null entry still yields a value, so the handles in a variant keep the positions of the
  // shader list.
  if (shader == nullptr) return -1;
  shader->setup(vc);
  return shader->getProgramHandle();
}

// Serves both variant classes, which share the names _variant, _shaderConstants and
// _elementIndices. The shader list comes as a parameter because its member is named differently in
// each.
template <class V>
void buildVariant(V* attr, kwShaderAttrList* shaders, Gfx::kwVisualContext* vc) {
  // An existing variant is kept, so edits to the name, index or shader lists have no effect while
  // _variant is set. With no constant names nothing is built, even if there are programs, and
  // _variant stays null.
  if (attr->_variant != nullptr || vc == nullptr || attr->_shaderConstants == nullptr ||
      attr->_shaderConstants->getCount() == 0) {
    return;
  }
  auto* variant =
      static_cast<Gfx::kwShaderVariant*>(Gfx::kwShaderVariant::getClassMetaSafe()->createInstance(attr->getMemoryPool()));
  if (variant == nullptr) return;
  const int names = attr->_shaderConstants->getCount();
  const int elements = attr->_elementIndices != nullptr ? attr->_elementIndices->getCount() : 0;
  // Any difference is reported, but the build goes on with the names in charge. With 3 names and 1
  // element index, the second and third names get element 0; with 1 name and 3 indices, the last
  // two indices are unused.
  if (elements != names) {
    Core::kwReportError("%s: %d constant names but %d element indices; the missing indices are 0.",
                        attr->getMeta()->getName().c_str(), names, elements);
  }
  Gfx::kwShaderConstantHelper* helper = vc->_shaderConstantHelper;
  for (int i = 0; i < names; ++i) {
    // Without a helper the index is -1. It is appended all the same, so that entry i of both index
    // lists belongs to name i.
    const int index = helper != nullptr ? helper->getConstantIndex((*attr->_shaderConstants)[i]) : -1;
    variant->_shaderConstantIndices->append(index);
    variant->_elementIndices->append(i < elements ? (*attr->_elementIndices)[i] : 0);
  }
  const int count = shaders != nullptr ? shaders->getCount() : 0;
  // Sets up each program first and records the handle it has at this moment, which may be -1.
  for (int i = 0; i < count; ++i) variant->_shaderHandles->append(programHandle((*shaders)[i], vc));
  // Assigned last, so the guard at the top sees a variant only once its lists are filled.
  attr->_variant = variant;
}

}  // namespace

// On a device that does not take HLSL, a short GLSL text beats an extended HLSL text, since the
// language is settled before the form. On a device that takes HLSL, an attribute with GLSL text
// alone yields null.
const char* kwChooseProgramText(const kwShaderTexts& texts, std::string& storage) {
  const bool deviceTakesHlsl = Gfx::kwChooseShaderText(Gfx::kwGetGfxPlatform()) == 2;
  // Both picks share storage. The second may overwrite an extended GLSL text, which is fine
  // because glsl is no longer used by then.
  const char* glsl = pickText(texts.glslExtended, texts.glsl, storage);
  if (glsl != nullptr && !deviceTakesHlsl) return glsl;
  return pickText(texts.hlslExtended, texts.hlsl, storage);
}

// ---- Text programs ----

void kwVertexShaderAttr::setup(Gfx::kwVisualContext* vc) {
  // The value -1 means not built yet. A failed attempt also leaves -1, so the next setup tries
  // again.
  if (_vertexShaderHandle != -1 || vc == nullptr) return;
  // Entry point, profile and defines go along with text only; bytes are passed with just the state
  // and input lists.
  _vertexShaderHandle = compileProgram(
      this,
      [&](const void* data, unsigned size) { return vc->createVertexShader(data, size, _stateList, _inputList); },
      [&](const char* text) {
        return vc->createVertexShader(text, _stateList, _entryPoint.c_str(), _profile.c_str(), _defineList, _inputList);
      });
}
void kwVertexShaderAttr::apply(Gfx::kwVisualContext* vc) {
  setup(vc);
  // Binds whatever setup left, including -1 when there is no program.
  vc->setVertexShader(_vertexShaderHandle);
}
void kwVertexShaderAttr::reset() {
  deleteProgram(&_vertexShaderHandle);
  // The list object stays and only its entries go, so a later setup passes an empty list until it
  // is filled again.
  if (_inputList != nullptr) _inputList->setCount(0);
}
// Stage and role have neighbouring handles: pixel program 16, pixel bind 17, vertex program 18,
// vertex bind 19.
bool kwVertexShaderAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 18, 19); }
void kwVertexShaderAttr::onConstructed(bool constructing) {
  _vertexShaderHandle = -1;
  kwShaderAttr::onConstructed(constructing);
}
void kwVertexShaderAttr::onFileLoaded() {
  kwShaderAttr::onFileLoaded();
  _vertexShaderHandle = -1;  // a handle of another run means nothing here
  kwKeepTypedRef(_inputList, "kwVertexShaderAttr", "_inputList");
  kwKeepTypedRef(_stateList, "kwVertexShaderAttr", "_stateList");
  kwKeepTypedRef(_defineList, "kwVertexShaderAttr", "_defineList");
  kwKeepTypedRef(_binaryDefinition, "kwVertexShaderAttr", "_binaryDefinition");
}
void kwVertexShaderAttr::userRelease() {
  // Runs before the base release because reset still needs the handle and the input list.
  reset();
  kwShaderAttr::userRelease();
}

void kwPixelShaderAttr::setup(Gfx::kwVisualContext* vc) {
  // Follows the same once-built rule as the vertex program, with a sampler list in place of the
  // input list.
  if (_pixelShaderHandle != -1 || vc == nullptr) return;
  _pixelShaderHandle = compileProgram(
      this, [&](const void* data, unsigned size) { return vc->createPixelShader(data, size, _stateList, _samplerList); },
      [&](const char* text) {
        return vc->createPixelShader(text, _stateList, _samplerList, _entryPoint.c_str(), _profile.c_str(), _defineList);
      });
}
void kwPixelShaderAttr::apply(Gfx::kwVisualContext* vc) {
  setup(vc);
  vc->setPixelShader(_pixelShaderHandle);
}
// Unlike the vertex version, this leaves the attribute's lists as they are.
void kwPixelShaderAttr::reset() { deleteProgram(&_pixelShaderHandle); }
bool kwPixelShaderAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 16, 17); }
void kwPixelShaderAttr::onConstructed(bool constructing) {
  _pixelShaderHandle = -1;
  kwShaderAttr::onConstructed(constructing);
}
void kwPixelShaderAttr::onFileLoaded() {
  kwShaderAttr::onFileLoaded();
  _pixelShaderHandle = -1;
  kwKeepTypedRef(_samplerList, "kwPixelShaderAttr", "_samplerList");
  kwKeepTypedRef(_stateList, "kwPixelShaderAttr", "_stateList");
  kwKeepTypedRef(_defineList, "kwPixelShaderAttr", "_defineList");
  kwKeepTypedRef(_binaryDefinition, "kwPixelShaderAttr", "_binaryDefinition");
}
void kwPixelShaderAttr::userRelease() {
  reset();
  kwShaderAttr::userRelease();
}

// ---- Platform programs ----

void kwPlatformShaderAttr::setup(Gfx::kwVisualContext* vc) {
  if (_shaderHandle != -1 || vc == nullptr) return;
  Gfx::kwShaderBuffer* buffer = _shaderBuffer;
  // A set handle replaces _shaderBuffer outright. If it resolves to nothing or to an object of
  // another type, there is no fallback to _shaderBuffer and no program is made. The type test is
  // what permits the static_cast.
  if (!_shaderBufferHandle.isNull()) {
    Core::kwObject* named = _shaderBufferHandle.getObject();
    buffer = named != nullptr && named->isOfType(Gfx::kwShaderBuffer::getClassMetaSafe())
                 ? static_cast<Gfx::kwShaderBuffer*>(named)
                 : nullptr;
  }
  if (buffer == nullptr) return;
  // Sharing happens here: if the first attribute on a buffer creates program 7, the second finds 7
  // in the buffer and does not call createShader.
  if (buffer->_shaderHandle != -1) {
    _shaderHandle = buffer->_shaderHandle;
    return;
  }
  // The device keeps the lists it is given (counted). A buffer found by its
  // handle may outlive this attribute's file: its program gets copies of
  // the lists made in the buffer's memory pool.
  if (_shaderBuffer != nullptr) {
    const int handle = vc->createShader(buffer, _stateList, getInputList(), _samplerList, false);
    _shaderHandle = handle;
    // Publishes the handle in the buffer for the other attributes that use it.
    buffer->_shaderHandle = handle;
    return;
  }
  Core::kwMemoryPool* pool = buffer->getMemoryPool();
  // Absent lists stay null instead of being copied; getInputList returns null unless a derived
  // class overrides it.
  auto copyOf = [pool](Core::kwObject* list) { return list != nullptr ? list->createCopy(pool, 1) : nullptr; };
  auto* states = static_cast<Gfx::kwGfxShaderConstantList*>(copyOf(_stateList));
  auto* inputs = static_cast<Gfx::kwVertexDataList*>(copyOf(getInputList()));
  auto* samplers = static_cast<Gfx::kwTextureSamplerSourceList*>(copyOf(_samplerList));
  const int handle = vc->createShader(buffer, states, inputs, samplers, false);
  // Gives up this method's own references to the copies. The counts held by the device keep them
  // alive, so this must come after createShader.
  Core::kwObjectRelease(states);
  Core::kwObjectRelease(inputs);
  Core::kwObjectRelease(samplers);
  _shaderHandle = handle;
  buffer->_shaderHandle = handle;
}
void kwPlatformShaderAttr::onFileLoaded() {
  kwShaderAttr::onFileLoaded();
  // Forgets the loaded value, so the next setup asks the buffer again or creates the program.
  _shaderHandle = -1;
  kwKeepTypedRef(_shaderBuffer, "kwPlatformShaderAttr", "_shaderBuffer");
  kwKeepTypedRef(_stateList, "kwPlatformShaderAttr", "_stateList");
  kwKeepTypedRef(_samplerList, "kwPlatformShaderAttr", "_samplerList");
}

void kwPlatformPixelShaderAttr::apply(Gfx::kwVisualContext* vc) {
  // The shared setup is the same for both stages; the stage is decided by which bind call follows.
  setup(vc);
  vc->setPixelShader(_shaderHandle);
}
void kwPlatformVertexShaderAttr::apply(Gfx::kwVisualContext* vc) {
  setup(vc);
  vc->setVertexShader(_shaderHandle);
}

// ---- Variants ----

void kwVertexShaderVariantAttr::setup(Gfx::kwVisualContext* vc) { buildVariant(this, _vertexShaders, vc); }
void kwVertexShaderVariantAttr::apply(Gfx::kwVisualContext* vc) {
  setup(vc);
  // _variant may still be null here, for instance with no constant names; the call then clears the
  // variant, as the bind attribute does with an explicit null.
  vc->setVertexShaderVariant(_variant);
}
void kwVertexShaderVariantAttr::onFileLoaded() {
  // _variant is declared not persistent, so it is rebuilt by setup from the loaded lists.
  kwVisualAttribute::onFileLoaded();
  kwKeepTypedRef(_shaderConstants, "kwVertexShaderVariantAttr", "_shaderConstants");
  kwKeepTypedRef(_elementIndices, "kwVertexShaderVariantAttr", "_elementIndices");
  kwKeepTypedRef(_vertexShaders, "kwVertexShaderVariantAttr", "_vertexShaders");
}

void kwPixelShaderVariantAttr::setup(Gfx::kwVisualContext* vc) { buildVariant(this, _pixelShaders, vc); }
void kwPixelShaderVariantAttr::apply(Gfx::kwVisualContext* vc) {
  setup(vc);
  vc->setPixelShaderVariant(_variant);
}
void kwPixelShaderVariantAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  kwKeepTypedRef(_shaderConstants, "kwPixelShaderVariantAttr", "_shaderConstants");
  kwKeepTypedRef(_elementIndices, "kwPixelShaderVariantAttr", "_elementIndices");
  kwKeepTypedRef(_pixelShaders, "kwPixelShaderVariantAttr", "_pixelShaders");
}

// ---- Binds ----

void kwVertexShaderBindAttr::apply(Gfx::kwVisualContext* vc) {
  // The variant's apply does all the binding, and _vertexShader is not touched even if it is set.
  if (_shaderVariant != nullptr) {
    _shaderVariant->apply(vc);
    return;
  }
  if (_vertexShader == nullptr) {
    vc->restoreDefaultVertexShader();
    return;
  }
  // Clears the variant first, so one bound by an earlier draw does not stay in force beside this
  // program.
  vc->setVertexShaderVariant(nullptr);
  _vertexShader->apply(vc);
}
void kwVertexShaderBindAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  // Forwards to the program alone; a variant plays no part here, although it takes precedence in
  // apply.
  if (_vertexShader != nullptr) _vertexShader->synchronizeDefault(vc);
}
bool kwVertexShaderBindAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 19, 20); }
void kwVertexShaderBindAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  kwKeepTypedRef(_vertexShader, "kwVertexShaderBindAttr", "_vertexShader");
  kwKeepTypedRef(_shaderVariant, "kwVertexShaderBindAttr", "_shaderVariant");
}

void kwPixelShaderBindAttr::apply(Gfx::kwVisualContext* vc) {
  // Same precedence as for the vertex stage: variant, then program, then device default.
  if (_shaderVariant != nullptr) {
    _shaderVariant->apply(vc);
    return;
  }
  if (_pixelShader == nullptr) {
    vc->restoreDefaultPixelShader();
    return;
  }
  vc->setPixelShaderVariant(nullptr);
  _pixelShader->apply(vc);
}
void kwPixelShaderBindAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  if (_pixelShader != nullptr) _pixelShader->synchronizeDefault(vc);
}
bool kwPixelShaderBindAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 17, 18); }
void kwPixelShaderBindAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  kwKeepTypedRef(_pixelShader, "kwPixelShaderBindAttr", "_pixelShader");
  kwKeepTypedRef(_shaderVariant, "kwPixelShaderBindAttr", "_shaderVariant");
}

// ---- Pipeline modes ----

void kwVertexPipelineModeAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setVertexPipelineMode(static_cast<Gfx::KW_GFX_VERTEX_PIPELINE_MODE>(_mode));
}
void kwVertexPipelineModeAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { _mode = static_cast<int>(vc->_vertexPipelineMode); }
void kwVertexPipelineModeAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  // A file can hold any integer, and apply casts _mode to the enum without a test, so the value is
  // checked once at load time with the default mode supplied.
  kwCheckEnumField("kwVertexPipelineModeAttr", "_mode", &_mode, &Gfx::KW_GFX_VERTEX_PIPELINE_MODE_getMetaEnum,
            Gfx::KW_GFX_VERTEX_PIPELINE_MODE_DEFAULT);
}

void kwPixelPipelineModeAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setPixelPipelineMode(static_cast<Gfx::KW_GFX_PIXEL_PIPELINE_MODE>(_pipelineMode));
}
void kwPixelPipelineModeAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  // Stored as int because the reflected field is an int; apply casts it back.
  _pipelineMode = static_cast<int>(vc->_pixelPipelineMode);
}
void kwPixelPipelineModeAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  kwCheckEnumField("kwPixelPipelineModeAttr", "_pipelineMode", &_pipelineMode, &Gfx::KW_GFX_PIXEL_PIPELINE_MODE_getMetaEnum,
            Gfx::KW_GFX_PIXEL_PIPELINE_MODE_DEFAULT);
}

}  // namespace Attrs
