/*
 * Turns shader text or data into shader handles, pairs of handles into linked GL programs, and
 * drawing state into a choice of program. Text passes through a compiler that adds a header and
 * defines, is stored in a shader buffer and becomes a pooled shader whose handle is its pool
 * index. An entry point name in the text can select a registered fixed-function object instead of
 * a GL shader. selectShaderVariants settles the two current handles, and bindShaderProgram then
 * finds or links their program in a cache. Deleting a shader also clears it from that cache and
 * from the default and current handles.
 */
#include "gfx/device/shader.h"

#include <cstring>
#include <string>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/spin_lock.h"
#include "gfx/device/ogl_visual_context.h"
#include "core/object/fields/value_kinds.h"
#include "math/meta/math_meta_fields.h"

namespace Gfx {

// ---- Fixed-function shader objects ----

void kwOglDefaultShader::apply(kwOglVisualContext* context) {
  if (context != nullptr) context->setTextureEnv(0, Es1::TEXTURE_ENV_MODE, static_cast<int>(Es1::MODULATE));
}

// Unit 0 computes the DOT3 product of the constant color and the texture, and unit 1 multiplies
// its own texture by the result. GL centers each channel on 0.5 and scales the sum by 4, so a
// texel and a constant of (0.5, 0.5, 1.0) give 4 * 0.5 * 0.5 = 1, full brightness. The constant
// color is not set here.
void kwOglBumpShader::apply(kwOglVisualContext* context) {
  if (context == nullptr) return;
  context->setTextureEnv(0, Es1::TEXTURE_ENV_MODE, static_cast<int>(Es1::COMBINE));
  context->setTextureEnv(0, Es1::COMBINE_RGB, static_cast<int>(Es1::DOT3_RGB));
  context->setTextureEnv(0, Es1::SRC0_RGB, static_cast<int>(Es1::CONSTANT));
  context->setTextureEnv(0, Es1::OPERAND0_RGB, static_cast<int>(GL_SRC_COLOR));
  context->setTextureEnv(0, Es1::SRC1_RGB, static_cast<int>(GL_TEXTURE));
  context->setTextureEnv(0, Es1::OPERAND1_RGB, static_cast<int>(GL_SRC_COLOR));
  context->setTextureEnv(1, Es1::TEXTURE_ENV_MODE, static_cast<int>(Es1::MODULATE));
}

// ---- Default shader texts ----

namespace {

// The index is a set of bits, 1 for vertex color and 2 for texture, as getDefaultShaderIndex
// builds it, so entry 3 has both. The pixel table uses the same order, and the varyings of equal
// entries must agree in name and type. createDefaultShaders lists the uniforms under the same
// names, so renaming one here means renaming it there.
const char* const kDefaultVertexTexts[4] = {
    "#extension GL_OES_standard_derivatives : enable\n"
    "uniform mediump mat4 kw_matrix_mvp;\n"
    "attribute vec4 kw_vertex_position;\n"
    "void main() {\n"
    "  gl_Position = kw_matrix_mvp * kw_vertex_position;\n"
    "}\n",
    "#extension GL_OES_standard_derivatives : enable\n"
    "uniform mediump mat4 kw_matrix_mvp;\n"
    "attribute vec4 kw_vertex_position;\n"
    "attribute vec4 kw_vertex_color0;\n"
    "varying mediump vec4 xlv_COLOR;\n"
    "void main() {\n"
    "  gl_Position = kw_matrix_mvp * kw_vertex_position;\n"
    "  xlv_COLOR = kw_vertex_color0;\n"
    "}\n",
    "#extension GL_OES_standard_derivatives : enable\n"
    "uniform mediump mat4 kw_matrix_mvp;\n"
    "uniform mediump mat4 kw_matrix_texture;\n"
    "attribute vec4 kw_vertex_position;\n"
    "attribute vec2 kw_vertex_texcoord0;\n"
    "varying mediump vec2 xlv_TEXCOORD;\n"
    "void main() {\n"
    "  gl_Position = kw_matrix_mvp * kw_vertex_position;\n"
    "  xlv_TEXCOORD = (kw_matrix_texture * vec4(kw_vertex_texcoord0, 0.0, 1.0)).xy;\n"
    "}\n",
    "#extension GL_OES_standard_derivatives : enable\n"
    "uniform mediump mat4 kw_matrix_mvp;\n"
    "uniform mediump mat4 kw_matrix_texture;\n"
    "attribute vec4 kw_vertex_position;\n"
    "attribute vec4 kw_vertex_color0;\n"
    "attribute vec2 kw_vertex_texcoord0;\n"
    "varying mediump vec4 xlv_COLOR;\n"
    "varying mediump vec2 xlv_TEXCOORD;\n"
    "void main() {\n"
    "  gl_Position = kw_matrix_mvp * kw_vertex_position;\n"
    "  xlv_COLOR = kw_vertex_color0;\n"
    "  xlv_TEXCOORD = (kw_matrix_texture * vec4(kw_vertex_texcoord0, 0.0, 1.0)).xy;\n"
    "}\n",
};

// Entries 0 and 2, without vertex color, take the color from kw_color_value; entries 1 and 3 use
// xlv_COLOR. Each text ends in a line feed that kwShader::compile leaves off, so the last
// character has to be one the shader can do without.
const char* const kDefaultPixelTexts[4] = {
    "#extension GL_OES_standard_derivatives : enable\n"
    "uniform mediump vec4 kw_color_value;\n"
    "void main() {\n"
    "  gl_FragData[0] = kw_color_value;\n"
    "}\n",
    "#extension GL_OES_standard_derivatives : enable\n"
    "varying mediump vec4 xlv_COLOR;\n"
    "void main() {\n"
    "  gl_FragData[0] = xlv_COLOR;\n"
    "}\n",
    "#extension GL_OES_standard_derivatives : enable\n"
    "uniform sampler2D kw_texture_bind;\n"
    "uniform mediump vec4 kw_color_value;\n"
    "varying mediump vec2 xlv_TEXCOORD;\n"
    "void main() {\n"
    "  lowp vec4 texel = texture2D(kw_texture_bind, xlv_TEXCOORD);\n"
    "  gl_FragData[0] = texel * kw_color_value;\n"
    "}\n",
    "#extension GL_OES_standard_derivatives : enable\n"
    "uniform sampler2D kw_texture_bind;\n"
    "varying mediump vec4 xlv_COLOR;\n"
    "varying mediump vec2 xlv_TEXCOORD;\n"
    "void main() {\n"
    "  lowp vec4 texel = texture2D(kw_texture_bind, xlv_TEXCOORD);\n"
    "  gl_FragData[0] = texel * xlv_COLOR;\n"
    "}\n",
};

// The range test makes KW_GFX_PLATFORM_MARMALADE the highest platform number accepted; setData and
// isUsable refuse a platform numbered above it until this is widened.
bool platformHasShaderData(int platform) {
  return platform >= 0 && platform <= KW_GFX_PLATFORM_MARMALADE && platform != KW_GFX_PLATFORM_DEFAULT &&
         platform != KW_GFX_PLATFORM_WII && platform != KW_GFX_PLATFORM_DEPRECATED && platform != KW_GFX_PLATFORM_NULL;
}

bool platformKeepsNoData(int platform) {
  return platform == KW_GFX_PLATFORM_XENON || platform == KW_GFX_PLATFORM_PS3 || platform == KW_GFX_PLATFORM_CAFE;
}

template <class T>
T* createObject(Core::kwMemoryPool* pool) {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(pool));
}

}  // namespace

const char* kwDefaultVertexShaderText(int index) { return index >= 0 && index < 4 ? kDefaultVertexTexts[index] : nullptr; }
const char* kwDefaultPixelShaderText(int index) { return index >= 0 && index < 4 ? kDefaultPixelTexts[index] : nullptr; }

// The registry flag wins over the platform and gives 1. Otherwise the listed platforms give 0 and
// the rest 2, so a newly added platform gets 2 unless it is put in the list.
int kwChooseShaderText(int platform) {
  bool glsl = false;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getBool("Sg/@effectUseGlslEs", glsl, 0);
  if (glsl) return 1;
  switch (platform) {
    case KW_GFX_PLATFORM_QUERN:
    case KW_GFX_PLATFORM_OSX:
    case KW_GFX_PLATFORM_CAFE:
    case KW_GFX_PLATFORM_RASPI:
    case KW_GFX_PLATFORM_ANDROID:
    case KW_GFX_PLATFORM_MARMALADE:
      return 0;
    default:
      return 2;
  }
}

// ---- Shader buffers ----

int kwShaderBuffer::setData(int shaderType, int platform, const void* data, unsigned size) {
  // 0 means success and 1 failure. The checks and the allocation come before any member is
  // written, so a refused call leaves the earlier contents as they were.
  if (!platformHasShaderData(platform)) return 1;
  if (shaderType != KW_GFX_PIXEL_SHADER && shaderType != KW_GFX_VERTEX_SHADER) return 1;
  if (platformKeepsNoData(platform)) {
    _platform = platform;
    _shaderType = shaderType;
    return 0;
  }
  if (data == nullptr || size == 0) return 1;
  Core::kwMemory block;
  if (block.allocateAligned(size, 4, Core::kwGetMemoryPool(Core::kwPoolIdShaderBinary)) != 0) return 1;
  std::memcpy(block.getData(), data, size);
  _platform = platform;
  _shaderType = shaderType;
  _shaderData.assign(block, true);
  _hash = Core::kwHashMemory(data, size);
  return 0;
}

int kwShaderBuffer::lockData(const uint8_t** data, unsigned* size) {
  // The outputs are cleared first, so a caller sees null and 0 after a failure. A successful lock
  // needs a matching unlockData once the pointer is no longer used.
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  if (_shaderData.isNull()) return 1;
  Core::kwMemory block;
  if (_shaderData.lockShared(&block) != 0) return 1;
  if (data != nullptr) *data = static_cast<const uint8_t*>(block.getData());
  if (size != nullptr) *size = static_cast<unsigned>(block.getSize());
  return 0;
}

void kwShaderBuffer::unlockData() {
  if (!_shaderData.isNull()) _shaderData.unlockShared();
}

bool kwShaderBuffer::isUsable() const {
  if (_shaderType != KW_GFX_PIXEL_SHADER && _shaderType != KW_GFX_VERTEX_SHADER) return false;
  if (!platformHasShaderData(_platform)) return false;
  return platformKeepsNoData(_platform) || (!_shaderData.isNull() && _shaderData.getSize() > 0);
}

void kwShaderBuffer::userRelease() {
  if (_shaderHandle != -1) {
    // The shader goes together with its buffer. The handle then becomes -1, so that a second
    // release cannot delete a slot that another shader has taken since.
    if (kwBaseVisualContext* context = kwBaseVisualContext::getCurrent()) context->deleteShader(_shaderHandle);
    _shaderHandle = -1;
  }
  kwParent::userRelease();
}

// ---- The compiler ----

void kwShaderCompiler::userRelease() {
  freeCompiledShader();
  kwParent::userRelease();
}

// The base compiler fails for any input, and compileText turns that into handle -1. A class has to
// override these to yield shader data.
int kwShaderCompiler::compilePixelShader(const char*, const char*, const char*, kwGfxShaderDefineList*, int) { return 1; }
int kwShaderCompiler::compileVertexShader(const char*, const char*, const char*, kwGfxShaderDefineList*, int) { return 1; }

int kwOglShaderCompiler::compilePixelShader(const char* source, const char* entryPoint, const char*,
                                            kwGfxShaderDefineList* defines, int) {
  return build(source, entryPoint, defines, false);
}

int kwOglShaderCompiler::compileVertexShader(const char* source, const char* entryPoint, const char*,
                                             kwGfxShaderDefineList* defines, int) {
  return build(source, entryPoint, defines, true);
}

// The result is one zero-terminated text: an optional #version line, an EntryPoint comment, the
// defines, then the source. With a first line of "#version 100" the first 13 characters, line feed
// included, go in front and the rest follows the defines. The EntryPoint comment has a function:
// kwShader::compile reads the name back from it to look for a fixed-function shader. The previous
// result is freed first, so pointers to it do not survive another build.
int kwOglShaderCompiler::build(const char* source, const char* entryPoint, kwGfxShaderDefineList* defines, bool vertex) {
  freeCompiledShader();
  if (source == nullptr) source = "";
  std::string text;
  // The driver takes "#version" only as the first line of a shader.
  if (std::strncmp(source, "#version", 8) == 0) {
    const char* end = std::strchr(source, '\n');
    const size_t length = end != nullptr ? static_cast<size_t>(end - source) + 1 : std::strlen(source);
    text.append(source, length);
    if (end == nullptr) text += '\n';
    source += length;
  }
  // A missing, empty or "main" entry point is written as "default", so such a text picks the
  // fixed-function shader registered under that name, if there is one.
  if (entryPoint != nullptr && entryPoint[0] != '\0' && std::strcmp(entryPoint, "main") != 0) {
    text += "//EntryPoint ";
    text += entryPoint;
    text += "\n";
  } else {
    text += "//EntryPoint default\n";
  }
  text += "#define KILNWORKS 1\n";
  text += vertex ? "#define VERTEX_SHADER 1\n" : "#define PIXEL_SHADER 1\n";
  if (defines != nullptr) {
    for (int i = 0; i < defines->getCount(); ++i) {
      const kwGfxShaderDefine* define = defines->getAt(i);
      if (define == nullptr || !define->_enabledState) continue;
      text += "#define ";
      text += define->_name.c_str();
      text += " ";
      text += define->_value.c_str();
      text += "\n";
    }
  }
  text += source;
  const size_t size = text.size() + 1;
  kwBaseVisualContext* context = kwBaseVisualContext::getCurrent();
  Core::kwMemoryPool* pool = context != nullptr ? context->getMemoryPool() : nullptr;
  if (pool == nullptr) pool = Core::kwGetMemoryPool(Core::kwPoolIdTemporary);
  auto* bytes = static_cast<char*>(pool != nullptr ? pool->allocate(size) : nullptr);
  if (bytes == nullptr) return 1;
  std::memcpy(bytes, text.c_str(), size);
  _binaryProgram = bytes;
  _binaryProgramSize = static_cast<int>(size);
  // The pool is remembered because the block must go back to where it came from, and another
  // context may be current by the time it is freed.
  _binaryPool = pool;
  return 0;
}

void kwOglShaderCompiler::freeCompiledShader() {
  if (_binaryProgram != nullptr && _binaryPool != nullptr) _binaryPool->free(_binaryProgram);
  _binaryProgram = nullptr;
  _binaryProgramSize = 0;
  _binaryPool = nullptr;
}

// ---- Shaders ----

void kwShader::initialize(kwShaderBuffer* buffer, kwGfxShaderConstantList* stateList,
                          kwTextureSamplerSourceList* samplerList, kwVertexDataList* inputList, bool ownsBuffer) {
  // The lists get references of their own, but the buffer gets one only when ownsBuffer is set;
  // otherwise the caller must keep it alive as long as the shader uses it. releaseResources
  // follows the same flag.
  _buffer = buffer;
  _type = buffer != nullptr ? buffer->_shaderType : 0;
  Core::kwObjectReplaceRef(_stateList, stateList);
  _stateList = stateList;
  Core::kwObjectReplaceRef(_samplerList, samplerList);
  _samplerList = samplerList;
  Core::kwObjectReplaceRef(_inputList, inputList);
  _inputList = inputList;
  _ownsBuffer = ownsBuffer;
  if (ownsBuffer && buffer != nullptr) Core::kwObjectAddRef(buffer);
}

namespace {

// The fixed-function kind of a uniform named after a field of the object.
void bindFixedFunctionUniform(kwOglShader* object, kwGfxShaderConstant* uniform) {
  // The six fixed names get kinds 0 to 5 by their place in this table, so its order matters. Any
  // other name is looked up among the object's meta fields: _reserved takes the field index and
  // the kind follows the field type, from 7 for bool to 12 for a matrix. So "rgbscale1" becomes
  // kind 3, and a float field at index 4 gives kind 9 with _reserved 4. Kind 6 remains for a name
  // without a field or a field of another type.
  static const char* const kNames[6] = {"vector0", "vector1", "rgbscale0", "rgbscale1", "alphascale0", "alphascale1"};
  const char* name = uniform->_parameterName.c_str();
  for (uint32_t kind = 0; kind < 6; ++kind) {
    if (std::strcmp(name, kNames[kind]) == 0) {
      uniform->_baseRegister = kind;
      uniform->_reserved = 0;
      return;
    }
  }
  uniform->_baseRegister = 6;
  uniform->_reserved = 0;
  Core::kwMetaObject* meta = object->getMeta();
  if (meta == nullptr) return;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    if (field == nullptr || std::strcmp(field->_fieldName.c_str(), name) != 0) continue;
    uniform->_reserved = static_cast<uint32_t>(i);
    if (dynamic_cast<Core::kwBoolMetaField*>(field) != nullptr) {
      uniform->_baseRegister = 7;
    } else if (dynamic_cast<Core::kwIntMetaField*>(field) != nullptr) {
      uniform->_baseRegister = 8;
    } else if (dynamic_cast<Core::kwFloatMetaField*>(field) != nullptr) {
      uniform->_baseRegister = 9;
    } else if (dynamic_cast<Math::kwVec4fArrayMetaField*>(field) != nullptr) {
      uniform->_baseRegister = 11;
    } else if (dynamic_cast<Math::kwVec4fMetaField*>(field) != nullptr) {
      uniform->_baseRegister = 10;
    } else if (dynamic_cast<Math::kwMatrix44fMetaField*>(field) != nullptr) {
      uniform->_baseRegister = 12;
    }
    return;
  }
}

// The name after "EntryPoint " in the data (up to a line feed, at most 32
// characters); empty when the data has none.
std::string entryPointName(const uint8_t* data, unsigned size) {
  // This finds the line that kwOglShaderCompiler::build writes. The first occurrence counts, and
  // data without one, such as the default shader texts, gives an empty name and is left to GL.
  static constexpr char kKey[] = "EntryPoint ";
  constexpr unsigned kKeyLength = sizeof(kKey) - 1;
  if (data == nullptr || size < kKeyLength) return std::string();
  // The bound keeps memcmp inside the data, which need not end in a zero.
  for (unsigned i = 0; i + kKeyLength <= size; ++i) {
    if (std::memcmp(data + i, kKey, kKeyLength) != 0) continue;
    std::string name;
    for (unsigned j = i + kKeyLength; j < size && name.size() < 32 && data[j] != '\n' && data[j] != 0; ++j) {
      name += static_cast<char>(data[j]);
    }
    return name;
  }
  return std::string();
}

std::string shaderLog(GLuint shader, bool program) {
  char log[256] = {};
  GLsizei length = 0;
  if (program) {
    kwGl->glGetProgramInfoLog(shader, static_cast<GLsizei>(sizeof(log)), &length, log);
  } else {
    kwGl->glGetShaderInfoLog(shader, static_cast<GLsizei>(sizeof(log)), &length, log);
  }
  if (length < 0) length = 0;
  if (length >= static_cast<GLsizei>(sizeof(log))) length = static_cast<GLsizei>(sizeof(log)) - 1;
  log[length] = 0;
  return std::string(log);
}

}  // namespace

// Two ways lead to success. If the data names a registered fixed-function object, the shader
// refers to that object, its uniforms are tied to the object's fields, and no GL shader is made.
// Otherwise GL compiles the text, provided the context has programmable support. The result is 0
// on success and 1 on failure, upon which createShader gives the pool slot back.
int kwShader::compile() {
  if (_buffer == nullptr) return 1;
  const uint8_t* data = nullptr;
  unsigned size = 0;
  if (_buffer->lockData(&data, &size) != 0 || size == 0) {
    _buffer->unlockData();
    return 1;
  }
  int result = 1;
  kwOglVisualContext* context = kwBaseVisualContext::getCurrentOgl();
  const std::string name = entryPointName(data, size);
  if (!name.empty() && context != nullptr && context->_fixedFunctionShaders != nullptr) {
    Core::kwSmartPointer<Core::kwObject> found;
    if (context->_fixedFunctionShaders->lookup(Core::kwStringRef(name.c_str()), found) && found.get() != nullptr) {
      auto* object = static_cast<kwOglShader*>(found.get());
      Core::kwObjectReplaceRef(_fixedFunctionShader, object);
      _fixedFunctionShader = object;
      if (_stateList != nullptr) {
        for (int i = 0; i < _stateList->getCount(); ++i) {
          if (kwGfxShaderConstant* uniform = _stateList->getAt(i)) bindFixedFunctionUniform(object, uniform);
        }
      }
      result = 0;
    }
  }
  kwBaseVisualContext* current = kwBaseVisualContext::getCurrent();
  if (result == 1 && current != nullptr && current->hasProgrammableSupport()) {
    _glShader = kwGl->glCreateShader(_type == KW_GFX_VERTEX_SHADER ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const GLchar* text = reinterpret_cast<const GLchar*>(data);
    // The last byte is not passed on. For text from the compiler it is the terminating zero, so
    // 101 stored bytes give a length of 100; for the default texts, stored without a zero, it is
    // the final line feed.
    const GLint length = static_cast<GLint>(size - 1);
    kwGl->glShaderSource(_glShader, 1, &text, &length);
    kwGl->glCompileShader(_glShader);
    GLint status = GL_FALSE;
    kwGl->glGetShaderiv(_glShader, GL_COMPILE_STATUS, &status);
    if (status != GL_FALSE) {
      result = 0;
    } else {
      Core::kwReportError("Gfx: the %s shader does not compile: %s",
                          _type == KW_GFX_VERTEX_SHADER ? "vertex" : "pixel", shaderLog(_glShader, false).c_str());
      kwGl->glDeleteShader(_glShader);
      _glShader = 0;
    }
  }
  _buffer->unlockData();
  return result;
}

void kwShader::releaseResources() {
  if (_ownsBuffer && _buffer != nullptr) _buffer->release();
  _buffer = nullptr;
  _ownsBuffer = false;
  Core::kwObjectReleaseAndClear(_stateList);
  Core::kwObjectReleaseAndClear(_samplerList);
  Core::kwObjectReleaseAndClear(_inputList);
  if (_glShader != 0) kwGl->glDeleteShader(_glShader);
  _glShader = 0;
  Core::kwObjectReleaseAndClear(_fixedFunctionShader);
}

// ---- Programs ----

void kwOglShaderProgram::deleteProgram() {
  // The lists describe the linked program's active attributes and uniforms, so they are emptied
  // with it, while the list objects themselves stay for the next link.
  if (_inputList != nullptr) _inputList->removeAll();
  if (_stateList != nullptr) _stateList->removeAll();
  if (_glProgram != 0) kwGl->glDeleteProgram(_glProgram);
  _glProgram = 0;
}

namespace {

// Words per element and the stored type of a uniform's GL type; 0 words
// for a type that is not handled.
uint32_t uniformWords(GLenum type, GLenum* stored) {
  *stored = type;
  switch (type) {
    case GL_FLOAT:
    case GL_INT:
    case GL_BOOL:
      return 1;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
      return 2;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
      return 3;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
    case GL_FLOAT_MAT2:
      return 4;
    case GL_FLOAT_MAT3:
      return 9;
    case GL_FLOAT_MAT4:
      return 16;
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
      *stored = GL_INT;
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// Links two shaders and fills the input and state lists with what the linked program really uses.
// An earlier program is dropped first, even when an argument is null, so after a failure
// _glProgram is 0. The state list ends up holding just the entries that match an active uniform,
// with its location in _baseRegister, its words per element in _elementSize and its GL type in
// _reserved.
int kwOglShaderProgram::link(kwShader* vertex, kwShader* pixel) {
  if (_glProgram != 0) deleteProgram();
  if (vertex == nullptr || pixel == nullptr) return 1;
  _glProgram = kwGl->glCreateProgram();
  kwGl->glAttachShader(_glProgram, vertex->_glShader);
  kwGl->glAttachShader(_glProgram, pixel->_glShader);
  GLint n = 16;
  kwGl->glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &n);
  if (n <= 0) n = 16;
  // Rows of the attribute table serve as attribute locations. A driver reporting 8 attributes gets
  // rows 0 to 7 and one reporting 32 gets 16 rows; zero or less counts as 16.
  const int rows = n < 16 ? n : 16;
  // Bound locations take effect at the next link, so this must come before glLinkProgram.
  for (int i = 0; i < rows; ++i) kwGl->glBindAttribLocation(_glProgram, static_cast<GLuint>(i), kwVertexAttributeTable[i].name);
  kwGl->glLinkProgram(_glProgram);
  GLint status = GL_FALSE;
  kwGl->glGetProgramiv(_glProgram, GL_LINK_STATUS, &status);
  if (status == GL_FALSE) {
    Core::kwReportError("Gfx: the shader program does not link: %s", shaderLog(_glProgram, true).c_str());
    kwGl->glDeleteProgram(_glProgram);
    _glProgram = 0;
    return 1;
  }
  // Attributes.
  GLint attributes = 0;
  kwGl->glGetProgramiv(_glProgram, GL_ACTIVE_ATTRIBUTES, &attributes);
  if (attributes < 0) attributes = 0;
  if (_inputList != nullptr) {
    _inputList->removeAll();
    // The list gets one slot per active attribute. An attribute outside the table, or one that is
    // not a float or float vector, is skipped, which leaves its slot unfilled, so readers must
    // expect slots without data.
    _inputList->setCount(attributes);
    for (int d = 0; d < attributes; ++d) {
      char name[256] = {};
      GLsizei length = 0;
      GLint count = 0;
      GLenum type = 0;
      kwGl->glGetActiveAttrib(_glProgram, static_cast<GLuint>(d), static_cast<GLsizei>(sizeof(name)), &length, &count,
                              &type, name);
      name[sizeof(name) - 1] = 0;
      int row = -1;
      for (int i = 0; i < rows && row < 0; ++i) {
        if (std::strcmp(kwVertexAttributeTable[i].name, name) == 0) row = i;
      }
      int components = 0;
      if (type == GL_FLOAT) components = 1;
      if (type == GL_FLOAT_VEC2) components = 2;
      if (type == GL_FLOAT_VEC3) components = 3;
      if (type == GL_FLOAT_VEC4) components = 4;
      if (row < 0 || components == 0) continue;
      kwVertexData* data = createObject<kwVertexData>(getMemoryPool());
      if (data == nullptr) continue;
      data->_componentType = kwVertexAttributeTable[row].classCode;
      data->_componentIndex = row;
      data->_componentSize = components;
      data->_userID = kwGl->glGetAttribLocation(_glProgram, name);
      _inputList->setAt(d, data);
      data->release();
    }
  }
  // Uniforms: copies of both shaders' entries, kept where an active uniform
  // matches them.
  if (_stateList == nullptr) return 0;
  _stateList->removeAll();
  // Pixel entries go in before vertex entries. A uniform listed by both shaders appears twice, and
  // since the search below stops at the first copy it fills, the pixel copy is kept and the vertex
  // copy is removed at the end.
  for (kwGfxShaderConstantList* list : {pixel->_stateList, vertex->_stateList}) {
    if (list == nullptr) continue;
    for (int i = 0; i < list->getCount(); ++i) {
      kwGfxShaderConstant* source = list->getAt(i);
      if (source == nullptr) continue;
      kwGfxShaderConstant* copy = createObject<kwGfxShaderConstant>(getMemoryPool());
      if (copy == nullptr) continue;
      copy->_name = source->_name;
      copy->_parameterName = source->_parameterName;
      copy->_elementSize = source->_elementSize;
      copy->_vectorWidth = source->_vectorWidth;
      copy->_elementIndex = source->_elementIndex;
      copy->_elementCount = source->_elementCount;
      Core::kwObjectReplaceRef(copy->_modifiers, source->_modifiers);
      copy->_modifiers = source->_modifiers;
      // Zero marks a copy as not matched yet; a matched copy holds a GL type here, and the types
      // stored are all nonzero.
      copy->_reserved = 0;
      copy->_baseRegister = 0;
      copy->_stateFieldHandle = source->_stateFieldHandle;
      _stateList->append(copy);
      copy->release();
    }
  }
  GLint uniforms = 0;
  kwGl->glGetProgramiv(_glProgram, GL_ACTIVE_UNIFORMS, &uniforms);
  for (int u = 0; u < uniforms; ++u) {
    char name[256] = {};
    GLsizei length = 0;
    GLint count = 0;
    GLenum type = 0;
    kwGl->glGetActiveUniform(_glProgram, static_cast<GLuint>(u), static_cast<GLsizei>(sizeof(name)), &length, &count,
                             &type, name);
    name[sizeof(name) - 1] = 0;
    if (std::strncmp(name, "gl_", 3) == 0) continue;
    // GL reports an array uniform as "lights[0]", so the text is cut to "lights" before it is
    // compared with _parameterName. The location of the bare name is that of element 0.
    if (char* bracket = std::strchr(name, '['); bracket != nullptr && bracket != name) *bracket = 0;
    GLenum stored = 0;
    const uint32_t words = uniformWords(type, &stored);
    for (int i = 0; i < _stateList->getCount(); ++i) {
      kwGfxShaderConstant* copy = _stateList->getAt(i);
      if (std::strcmp(copy->_parameterName.c_str(), name) != 0) continue;
      copy->_elementCount = static_cast<uint32_t>(count);
      if (words == 0) continue;
      copy->_reserved = stored;
      copy->_elementSize = words;
      copy->_baseRegister = static_cast<uint32_t>(kwGl->glGetUniformLocation(_glProgram, name));
      break;
    }
  }
  // Going from the end keeps the indices still to be visited valid while entries are removed.
  for (int i = _stateList->getCount() - 1; i >= 0; --i) {
    if (_stateList->getAt(i)->_reserved == 0) _stateList->remove(i);
  }
  return 0;
}

// ---- Creating and deleting shaders (the base context) ----

void kwBaseVisualContext::initializeShaders() { resetTextureSamplers(); }

// Handles are indices into the shader pool. A negative handle, or one whose slot is not allocated,
// gives null, so callers may pass -1.
kwShader* kwBaseVisualContext::getShaderElement(int handle) const {
  if (_shaders == nullptr || handle < 0 || !_shaders->isElementAllocated(handle)) return nullptr;
  return _shaders->get(handle);
}

void kwBaseVisualContext::setVertexShaderVariant(kwShaderVariant* variant) {
  Core::kwObjectReplaceRef(_vertexShaderVariant, variant);
  _vertexShaderVariant = variant;
}

void kwBaseVisualContext::setPixelShaderVariant(kwShaderVariant* variant) {
  Core::kwObjectReplaceRef(_pixelShaderVariant, variant);
  _pixelShaderVariant = variant;
}

namespace {

// The compiler object owns the generated text, so it is released only after the context has copied
// that text into a shader buffer. Failure at any step gives -1.
int compileText(kwBaseVisualContext* context, bool vertex, const char* text, kwGfxShaderConstantList* stateList,
                kwTextureSamplerSourceList* samplerList, const char* entryPoint, const char* profile,
                kwGfxShaderDefineList* defineList, kwVertexDataList* inputList) {
  auto* compiler = createObject<kwShaderCompiler>(Core::kwGetMemoryPool(Core::kwPoolIdTemporary));
  if (compiler == nullptr) return -1;
  int handle = -1;
  const int built = vertex ? compiler->compileVertexShader(text, entryPoint, profile, defineList, 3)
                           : compiler->compilePixelShader(text, entryPoint, profile, defineList, 3);
  if (built == 0) {
    const void* data = compiler->getCompiledShaderData();
    const auto size = static_cast<unsigned>(compiler->getCompiledShaderSize());
    handle = vertex ? context->createVertexShader(data, size, stateList, inputList)
                    : context->createPixelShader(data, size, stateList, samplerList);
  }
  compiler->release();
  return handle;
}

}  // namespace

int kwBaseVisualContext::createPixelShader(const char* text, kwGfxShaderConstantList* stateList,
                                           kwTextureSamplerSourceList* samplerList, const char* entryPoint,
                                           const char* profile, kwGfxShaderDefineList* defineList) {
  return compileText(this, false, text, stateList, samplerList, entryPoint, profile, defineList, nullptr);
}

int kwBaseVisualContext::createVertexShader(const char* text, kwGfxShaderConstantList* stateList, const char* entryPoint,
                                            const char* profile, kwGfxShaderDefineList* defineList,
                                            kwVertexDataList* inputList) {
  return compileText(this, true, text, stateList, nullptr, entryPoint, profile, defineList, inputList);
}

// The data is copied into a new buffer. The final true makes the shader take its own reference, so
// the release below leaves the buffer alive when creation worked and lets it go when it failed.
int kwBaseVisualContext::createPixelShader(const void* data, unsigned int size, kwGfxShaderConstantList* stateList,
                                           kwTextureSamplerSourceList* samplerList) {
  auto* buffer = createObject<kwShaderBuffer>(getMemoryPool());
  if (buffer == nullptr) return -1;
  int handle = -1;
  if (buffer->setData(KW_GFX_PIXEL_SHADER, KW_GFX_PLATFORM_QUERN, data, size) == 0) {
    handle = createShader(buffer, stateList, nullptr, samplerList, true);
  }
  buffer->release();
  return handle;
}

int kwBaseVisualContext::createVertexShader(const void* data, unsigned int size, kwGfxShaderConstantList* stateList,
                                            kwVertexDataList* inputList) {
  auto* buffer = createObject<kwShaderBuffer>(getMemoryPool());
  if (buffer == nullptr) return -1;
  int handle = -1;
  if (buffer->setData(KW_GFX_VERTEX_SHADER, KW_GFX_PLATFORM_QUERN, data, size) == 0) {
    handle = createShader(buffer, stateList, inputList, nullptr, true);
  }
  buffer->release();
  return handle;
}

int kwBaseVisualContext::createShader(kwShaderBuffer* buffer, kwGfxShaderConstantList* stateList,
                                      kwVertexDataList* inputList, kwTextureSamplerSourceList* samplerList,
                                      bool ownsBuffer) {
  if (_shaders == nullptr || buffer == nullptr) return -1;
  if (!buffer->isUsable()) {
    Core::kwReportError("Gfx: a shader buffer (type %d, platform %d, %u bytes) is refused.", buffer->_shaderType,
                        buffer->_platform, buffer->_shaderData.isNull() ? 0u : buffer->_shaderData.getSize());
    return -1;
  }
  // The lock covers the pool's bookkeeping only; compiling runs outside it, so another thread can
  // allocate in the meantime.
  Core::kwSpinLock::lock(&_poolLock, true);
  kwShader* shader = _shaders->allocate();
  Core::kwSpinLock::unlock(&_poolLock);
  if (shader == nullptr) return -1;
  shader->initialize(buffer, stateList, samplerList, inputList, ownsBuffer);
  if (shader->compile() != 0) {
    shader->releaseResources();
    Core::kwSpinLock::lock(&_poolLock, true);
    _shaders->deallocate(shader);
    Core::kwSpinLock::unlock(&_poolLock);
    return -1;
  }
  return _shaders->indexOf(shader);
}

void kwBaseVisualContext::deleteShader(int handle) {
  kwShader* shader = getShaderElement(handle);
  if (shader == nullptr) return;
  shader->releaseResources();
  Core::kwSpinLock::lock(&_poolLock, true);
  _shaders->deallocate(shader);
  Core::kwSpinLock::unlock(&_poolLock);
}

void kwBaseVisualContext::releaseShaders() {
  if (_shaders != nullptr) {
    for (unsigned i = 0; i < _shaders->_capacity; ++i) {
      if (_shaders->isElementAllocated(static_cast<int>(i))) deleteShader(static_cast<int>(i));
    }
  }
  if (_shaderConstantHelper != nullptr) _shaderConstantHelper->clear();
}

// ---- The OpenGL ES context ----

int kwOglVisualContext::getDefaultShaderIndex() const {
  // Bit 0 is vertex color and bit 1 is texture: a textured draw gives 2 without vertex color and 3
  // with it. The result stays within 0 to 3, so it can index the default handle arrays directly.
  int index = 0;
  if (word(_hasVertexColorConstant) != 0) index |= 1;
  if (word(_textureEnableConstant) != 0) index |= 2;
  return index;
}

int kwOglVisualContext::getDefaultPixelShaderHandle() const { return _defaultPixelShaderHandles[getDefaultShaderIndex()]; }
int kwOglVisualContext::getDefaultVertexShaderHandle() const { return _defaultVertexShaderHandles[getDefaultShaderIndex()]; }

// The handle is cleared from the cache and the members before the base class frees its slot.
// Handles are pool indices, so a later shader can get the same number, and a cache item still
// naming the old one would match it and use the wrong program. A cached program is dropped when
// either of its shaders is.
void kwOglVisualContext::deleteShader(int handle) {
  if (handle < 0) return;
  if (_shaderCache != nullptr) {
    for (int i = 0; i < _shaderCache->getCount(); ++i) {
      kwOglShaderCacheItem* item = _shaderCache->getAt(i);
      if (item == nullptr || (item->_pixelShader != handle && item->_vertexShader != handle)) continue;
      if (_shaderConstantHelper != nullptr) {
        Core::kwObjectReleaseAndClear(_shaderConstantHelper->_vertexShaderInputList);
        _shaderConstantHelper->setVertexShaderStateList(nullptr);
        _shaderConstantHelper->setPixelShaderStateList(nullptr);
      }
      item->_pixelShader = -1;
      item->_vertexShader = -1;
      if (item->_shaderProgram != nullptr && item->_shaderProgram->_glProgram != 0) item->_shaderProgram->deleteProgram();
    }
  }
  // The defaults are cleared before the current handles are looked at, because the calls below
  // pass on the default and must not be given the deleted handle.
  if (_defaultPixelShaderHandle == handle) {
    _defaultPixelShaderHandle = -1;
  } else if (_defaultVertexShaderHandle == handle) {
    _defaultVertexShaderHandle = -1;
  }
  if (_currentPixelShaderHandle == handle) {
    // Clearing this first matters when no default is left: setPixelShader(-1) then returns at
    // once, and the current handle stays -1 rather than the deleted number.
    _currentPixelShaderHandle = -1;
    setPixelShader(_defaultPixelShaderHandle);
  } else if (_currentVertexShaderHandle == handle) {
    _currentVertexShaderHandle = -1;
    setVertexShader(_defaultVertexShaderHandle);
  }
  kwBaseVisualContext::deleteShader(handle);
}

// Handle -1 asks for the default shader; if that is -1 too, nothing changes, which also keeps the
// recursion from going on. For a fixed-function shader the helper gets its state list right here
// and the object is marked dirty, whereas a GL shader's uniforms reach the helper through
// bindShaderProgram.
void kwOglVisualContext::setVertexShader(int handle) {
  if (handle == _currentVertexShaderHandle) return;
  if (handle == -1) {
    if (_defaultVertexShaderHandle != -1) setVertexShader(_defaultVertexShaderHandle);
    return;
  }
  kwShader* shader = getShader(handle);
  if (shader != nullptr && shader->_fixedFunctionShader != nullptr && _shaderConstantHelper != nullptr) {
    _shaderConstantHelper->setVertexShaderStateList(shader->_stateList);
    shader->_fixedFunctionShader->_dirty = true;
  }
  _currentVertexShaderHandle = handle;
  // selectShaderVariants reads this flag: while a default handle is in use, it may swap in another
  // default that fits the vertex color and texture state.
  _vertexShaderIsDefault = false;
  for (int h : _defaultVertexShaderHandles) _vertexShaderIsDefault = _vertexShaderIsDefault || h == handle;
}

void kwOglVisualContext::setPixelShader(int handle) {
  if (handle == _currentPixelShaderHandle) return;
  if (handle == -1) {
    if (_defaultPixelShaderHandle != -1) setPixelShader(_defaultPixelShaderHandle);
    return;
  }
  kwShader* shader = getShader(handle);
  if (shader != nullptr && shader->_fixedFunctionShader != nullptr && _shaderConstantHelper != nullptr) {
    _shaderConstantHelper->setPixelShaderStateList(shader->_stateList);
    shader->_fixedFunctionShader->_dirty = true;
  }
  _currentPixelShaderHandle = handle;
  _pixelShaderIsDefault = false;
  for (int h : _defaultPixelShaderHandles) _pixelShaderIsDefault = _pixelShaderIsDefault || h == handle;
}

namespace {

// The variant index of a variant from its constants.
int variantIndex(kwShaderConstantHelper* helper, kwShaderVariant* variant, uint32_t base, uint32_t ignore) {
  // Constant i adds its integer value shifted left by i on top of base. With base 0 and constants
  // of 1, 0 and 1 the index is 1 | 0 | 4 = 5. This scheme expects values of 0 or 1, since a larger
  // one reaches into the bits of later constants. Constants beyond the first 32 have no bit and
  // are not read.
  uint32_t index = base;
  const int count = variant->_shaderConstantIndices != nullptr ? variant->_shaderConstantIndices->getCount() : 0;
  for (int i = 0; i < count && i < 32; ++i) {
    if ((ignore & (1u << i)) != 0) continue;
    const kwVCConstant* record =
        helper != nullptr ? helper->getConstant(variant->_shaderConstantIndices->getData()[i]) : nullptr;
    const int element = variant->_elementIndices != nullptr && i < variant->_elementIndices->getCount()
                            ? variant->_elementIndices->getData()[i]
                            : 0;
    if (record == nullptr || record->_value == nullptr || element < 0) continue;
    // Only elements that lie inside the constant's storage are read: element 2 needs (2 + 1) * 4 =
    // 12 bytes, so it is skipped in a constant of 8 bytes. An unbound constant counts as a single
    // element of its type.
    const int bytes = kwConstantElementBytes(record->_type) * static_cast<int>(record->isBound() ? record->elementCount() : 1u);
    if ((element + 1) * 4 > bytes) continue;
    index |= static_cast<uint32_t>(static_cast<const int32_t*>(record->_value)[element]) << i;
  }
  return static_cast<int>(index);
}

int variantHandle(kwShaderVariant* variant, int index) {
  // The -1 for an index without a handle makes setVertexShader or setPixelShader fall back to the
  // default shader.
  if (variant->_shaderHandles == nullptr || index < 0 || index >= variant->_shaderHandles->getCount()) return -1;
  return variant->_shaderHandles->getData()[index];
}

}  // namespace

// An override variant wins over the ordinary one. The default checks come last because a variant
// may just have fallen back to a default handle, and that default still has to fit the vertex
// color and texture state. This has to run before bindShaderProgram, which works from the current
// handles.
void kwOglVisualContext::selectShaderVariants() {
  if (kwShaderVariant* v = _vertexShaderVariantOverride != nullptr ? _vertexShaderVariantOverride : _vertexShaderVariant) {
    setVertexShader(variantHandle(v, variantIndex(_shaderConstantHelper, v, _vertexShaderVariantMaskBaseMask,
                                                  _vertexShaderVariantMaskIgnoreMask)));
  }
  if (kwShaderVariant* v = _pixelShaderVariantOverride != nullptr ? _pixelShaderVariantOverride : _pixelShaderVariant) {
    setPixelShader(variantHandle(v, variantIndex(_shaderConstantHelper, v, _pixelShaderVariantMaskBaseMask,
                                                 _pixelShaderVariantMaskIgnoreMask)));
  }
  if (_vertexShaderIsDefault) setVertexShader(getDefaultVertexShaderHandle());
  if (_pixelShaderIsDefault) setPixelShader(getDefaultPixelShaderHandle());
}

// Finds the program for the current pair of handles, linking it on a miss, puts it in use and has
// the helper update the constants. A miss takes the first free item, or else the one with the
// smallest _lastUsed. A pair whose link failed keeps its item with _glProgram 0, so it is not
// linked again on each call.
void kwOglVisualContext::bindShaderProgram() {
  if (_shaderCache == nullptr || _shaderCache->getCount() == 0) return;
  kwOglShaderCacheItem* hit = nullptr;
  kwOglShaderCacheItem* free = nullptr;
  for (int i = 0; i < _shaderCache->getCount() && hit == nullptr; ++i) {
    kwOglShaderCacheItem* item = _shaderCache->getAt(i);
    if (item->_pixelShader == _currentPixelShaderHandle && item->_vertexShader == _currentVertexShaderHandle) {
      hit = item;
    } else if (free == nullptr && item->_pixelShader == -1) {
      free = item;
    }
  }
  kwOglShaderCacheItem* item = hit;
  if (item == nullptr) {
    item = free;
    if (item == nullptr) {
      item = _shaderCache->getAt(0);
      for (int i = 1; i < _shaderCache->getCount(); ++i) {
        if (_shaderCache->getAt(i)->_lastUsed < item->_lastUsed) item = _shaderCache->getAt(i);
      }
    }
    item->_pixelShader = _currentPixelShaderHandle;
    item->_vertexShader = _currentVertexShaderHandle;
    // The reused item may be the very one the last call used, as in a cache of one item. Storing
    // the current tick keeps the test below from skipping glUseProgram for the new program.
    item->_lastUsed = _shaderCacheTick;
    if (item->_shaderProgram != nullptr) {
      item->_shaderProgram->link(getShader(_currentVertexShaderHandle), getShader(_currentPixelShaderHandle));
    }
  }
  kwOglShaderProgram* program = item->_shaderProgram;
  // A _lastUsed of tick - 1 means the previous call used this same item, so its program is still
  // in use. If a call at tick 7 stores 7 and moves the tick to 8, the next hit on that item finds
  // 7 == 8 - 1 and skips glUseProgram. A glUseProgram call made elsewhere would break this
  // reasoning.
  if (item->_lastUsed != _shaderCacheTick - 1 && program != nullptr && program->_glProgram != 0) {
    kwGl->glUseProgram(program->_glProgram);
  }
  item->_lastUsed = _shaderCacheTick;
  _shaderCacheTick += 1;
  if (_shaderConstantHelper == nullptr || program == nullptr) return;
  _shaderConstantHelper->setPixelShaderStateList(program->_stateList);
  Core::kwObjectReplaceRef(_shaderConstantHelper->_vertexShaderInputList, program->_inputList);
  _shaderConstantHelper->_vertexShaderInputList = program->_inputList;
  _shaderConstantHelper->updateShaderConstants();
}

void kwOglVisualContext::registerFixedFunctionShader(kwOglShader* shader, const char* name) {
  if (shader == nullptr || name == nullptr || _fixedFunctionShaders == nullptr) return;
  shader->configure(this);
  const Core::kwStringRef key(name);
  // The name is what the EntryPoint line of a shader text must carry to select this object.
  // entryPointName stops at 32 characters, so a longer name would not be found.
  _fixedFunctionShaders->insert(key, Core::kwSmartPointer<Core::kwObject>(shader), Core::kwHashTraits<Core::kwStringRef>::hash(key));
}

void kwOglVisualContext::initializeShaders() {
  resetTextureSamplers();
  int size = 32;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getInt("Gfx/@shaderCacheSize", size, 0);
  if (_shaderCache != nullptr) {
    for (int i = 0; i < size; ++i) {
      auto* item = createObject<kwOglShaderCacheItem>(_shaderCache->getMemoryPool());
      if (item == nullptr) break;
      _shaderCache->append(item);
      item->release();
    }
  }
  createDefaultShaders();
  createDynamicVertexBuffer();
}

void kwOglVisualContext::createDefaultShaders() {
  if (_fixedFunctionShaders != nullptr) _fixedFunctionShaders->activate(10);
  if (hasFixedFunctionSupport()) {
    if (auto* object = createObject<kwOglDefaultShader>(getMemoryPool())) {
      // The name has to be registered before the pixel shader below is created, since compiling
      // that shader looks it up.
      registerFixedFunctionShader(object, "default");
      object->release();
    }
    _defaultPixelShaderHandle = createPixelShader("", _defaultPixelShaderState, nullptr, "default", "", nullptr);
    if (auto* object = createObject<kwOglBumpShader>(getMemoryPool())) {
      registerFixedFunctionShader(object, "bump");
      object->release();
    }
  }
  if (hasProgrammableSupport()) {
    int units = getCapability(KW_GFX_CAPABILITY_SAMPLER_UNITS);
    if (units < 0) units = 0;
    _textureBindStages.setCount(0);
    // The array holds 0, 1, 2 and so on, so element i of kw_texture_bind refers to texture unit i.
    // It is filled before bindStorage, because growing an array may move the memory whose address
    // is passed.
    for (int i = 0; i < units; ++i) _textureBindStages.append(i);
    if (_shaderConstantHelper != nullptr && units > 0) {
      kwVCConstant* record =
          _shaderConstantHelper->getConstant(_shaderConstantHelper->getConstantIndex(Core::kwStringRef("kw_texture_bind")));
      if (record != nullptr) {
        _shaderConstantHelper->bindStorage(record, _textureBindStages.getData(), kwConstantTypeInt,
                                           static_cast<uint32_t>(units));
      }
      _textureBindStagesConstant = record;
    }
    for (int index : {1, 2, 3, 0}) {
      auto* vertexList = createObject<kwGfxShaderConstantList>(getMemoryPool());
      auto* pixelList = createObject<kwGfxShaderConstantList>(getMemoryPool());
      auto* inputs = createObject<kwVertexDataList>(getMemoryPool());
      auto add = [this](kwGfxShaderConstantList* list, const char* name) {
        if (list == nullptr) return;
        auto* uniform = createObject<kwGfxShaderConstant>(getMemoryPool());
        if (uniform == nullptr) return;
        uniform->setName(name);
        uniform->_parameterName = Core::kwStringRef(name);
        list->append(uniform);
        uniform->release();
      };
      // These names must match the uniforms in the texts: link keeps an entry only if an active
      // uniform has its name, and takes the type and location from GL.
      add(vertexList, "kw_matrix_mvp");
      if ((index & 2) != 0) {
        add(vertexList, "kw_matrix_texture");
        add(pixelList, "kw_texture_bind");
      }
      if ((index & 1) == 0) add(pixelList, "kw_color_value");
      const char* pixelText = kDefaultPixelTexts[index];
      const char* vertexText = kDefaultVertexTexts[index];
      // Passing the text as data skips the compiler, so no EntryPoint line is added and the shader
      // goes to GL even where a fixed-function "default" is registered.
      _defaultPixelShaderHandles[index] =
          createPixelShader(static_cast<const void*>(pixelText), static_cast<unsigned>(std::strlen(pixelText)), pixelList, nullptr);
      _defaultVertexShaderHandles[index] = createVertexShader(
          static_cast<const void*>(vertexText), static_cast<unsigned>(std::strlen(vertexText)), vertexList, inputs);
      Core::kwObjectRelease(vertexList);
      Core::kwObjectRelease(pixelList);
      Core::kwObjectRelease(inputs);
      // Index 1, vertex color without texture, supplies the default handles and replaces the
      // fixed-function pixel handle that may have been set above.
      if (index == 1) {
        _defaultPixelShaderHandle = _defaultPixelShaderHandles[1];
        _defaultVertexShaderHandle = _defaultVertexShaderHandles[1];
      }
    }
  }
  // This comes last because both setters compare the handle with the default arrays to set the
  // is-default flags.
  setVertexShader(_defaultVertexShaderHandle);
  setPixelShader(_defaultPixelShaderHandle);
}

}  // namespace Gfx
