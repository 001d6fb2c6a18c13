/*
 * Drives shaders from source text to a linked program against a fake driver, then reads the
 * recorded calls and the device's own tables. A shader gets a handle when it is created,
 * setVertexShader and setPixelShader choose the current pair, and bindShaderProgram links or
 * reuses that pair through an item of the shader cache. A test that binds therefore fills the
 * cache first, with cache(n) or through initializeShaders. The driver's answers (compileStatus,
 * uniforms, linkStatus) have to be set before the call that asks for them.
 */
#include <cstring>
#include <string>

#include "core/runtime/settings/registry.h"
#include "gfx/device/shader.h"
#include "tests/gfx/gfx_fixture.h"

// Shaders, the compiler and the program cache on the recording fake.

namespace Gfx {
namespace {

class ShaderTest : public DeviceTest {
 protected:
  // Each name is stored twice, as the object's name and as _parameterName. The items are released
  // after append, which leaves the list holding them; the list itself belongs to the caller, who
  // must release it.
  kwGfxShaderConstantList* list(std::initializer_list<const char*> names) {
    auto* l = static_cast<kwGfxShaderConstantList*>(kwGfxShaderConstantList::getClassMetaSafe()->createInstance(nullptr));
    for (const char* n : names) {
      auto* u = static_cast<kwGfxShaderConstant*>(kwGfxShaderConstant::getClassMetaSafe()->createInstance(nullptr));
      u->setName(n);
      u->_parameterName = Core::kwStringRef(n);
      l->append(u);
      u->release();
    }
    return l;
  }
  // strlen leaves out the terminating zero, so the last byte handed over is the newline. The data
  // path drops that last byte, and the driver sees "void main() {}".
  int pixel(const char* text = "void main() {}\n") {
    return device->createPixelShader(static_cast<const void*>(text), static_cast<unsigned>(std::strlen(text)), nullptr,
                                     nullptr);
  }
  int vertex(const char* text = "void main() {}\n") {
    return device->createVertexShader(static_cast<const void*>(text), static_cast<unsigned>(std::strlen(text)), nullptr,
                                      nullptr);
  }
  // Swaps the device's cache items for n blank ones, which sets how many linked pairs fit before
  // one has to be replaced.
  void cache(int n) {
    device->_shaderCache->removeAll();
    for (int i = 0; i < n; ++i) {
      auto* item = static_cast<kwOglShaderCacheItem*>(kwOglShaderCacheItem::getClassMetaSafe()->createInstance(nullptr));
      device->_shaderCache->append(item);
      item->release();
    }
  }
  // The size the compiler reports counts the terminating zero, hence size - 1 for the check and
  // for the copy. The text is copied into a string before freeCompiledShader gives the compiler's
  // buffer back.
  std::string compiled(const char* source, const char* entry, kwGfxShaderDefineList* defines, bool vertexStage) {
    kwOglShaderCompiler compiler;
    const int built = vertexStage ? compiler.compileVertexShader(source, entry, "", defines, 3)
                                  : compiler.compilePixelShader(source, entry, "", defines, 3);
    EXPECT_EQ(built, 0);
    const auto* data = static_cast<const char*>(compiler.getCompiledShaderData());
    const int size = compiler.getCompiledShaderSize();
    EXPECT_EQ(data[size - 1], '\0');
    std::string text(data, static_cast<size_t>(size - 1));
    compiler.freeCompiledShader();
    return text;
  }
};

TEST_F(ShaderTest, TheCompilerWritesTheHeaderLinesAndTheSource) {
  // The entry names "main" and null are both written as "default", while "shade" keeps its name.
  // The stage decides between the PIXEL_SHADER and VERTEX_SHADER lines.
  EXPECT_EQ(compiled("S", "main", nullptr, false), "//EntryPoint default\n#define KILNWORKS 1\n#define PIXEL_SHADER 1\nS");
  EXPECT_EQ(compiled("S", "", nullptr, true), "//EntryPoint default\n#define KILNWORKS 1\n#define VERTEX_SHADER 1\nS");
  // 21 and 19 are the lengths of the first line with its newline, so these two checks compare the
  // entry point line alone.
  EXPECT_EQ(compiled("S", nullptr, nullptr, true).substr(0, 21), "//EntryPoint default\n");
  EXPECT_EQ(compiled("S", "shade", nullptr, true).substr(0, 19), "//EntryPoint shade\n");
  // Three defines: the first and third enabled, the second (value 2) disabled. The expected text
  // has lines for the values 1 and 3 in list order and nothing for 2.
  auto* defines = static_cast<kwGfxShaderDefineList*>(kwGfxShaderDefineList::getClassMetaSafe()->createInstance(nullptr));
  for (int i = 0; i < 3; ++i) {
    auto* d = static_cast<kwGfxShaderDefine*>(kwGfxShaderDefine::getClassMetaSafe()->createInstance(nullptr));
    if (i != 1) d->setName(i == 0 ? "A" : "");
    d->_value = Core::kwStringRef(i == 0 ? "1" : (i == 1 ? "2" : "3"));
    d->_enabledState = i != 1 || false;
    defines->append(d);
    d->release();
  }
  defines->getAt(1)->_enabledState = false;
  EXPECT_EQ(compiled("S", "main", defines, false),
            "//EntryPoint default\n#define KILNWORKS 1\n#define PIXEL_SHADER 1\n#define A 1\n#define  3\nS");
  // A "#version" line stays first.
  EXPECT_EQ(compiled("#version 100\nS", "main", nullptr, false),
            "#version 100\n//EntryPoint default\n#define KILNWORKS 1\n#define PIXEL_SHADER 1\nS");
  defines->release();
}

TEST_F(ShaderTest, TextShadersPassTheirDataWithoutTheZeroByte) {
  // This overload goes through the compiler, so the driver gets the header lines in front of the
  // given text.
  const int handle = device->createPixelShader("void main() {}", nullptr, nullptr, "main", "", nullptr);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(gl.sources.size(), 1u);
  EXPECT_EQ(gl.sources[0], "//EntryPoint default\n#define KILNWORKS 1\n#define PIXEL_SHADER 1\nvoid main() {}");
  EXPECT_EQ(gl.named("glCreateShader")[0].args[0], GL_FRAGMENT_SHADER);
  // The hash covers the terminating zero although the driver never gets it, so one zero byte is
  // added to the recorded source to rebuild the hashed data.
  EXPECT_EQ(device->getShader(handle)->_buffer->_hash,
            Core::kwHashMemory((gl.sources[0] + '\0').data(), gl.sources[0].size() + 1));
  // Data: the last byte is not passed; empty data is refused.
  gl.sources.clear();
  ASSERT_GE(vertex("void main() {}\n"), 0);
  EXPECT_EQ(gl.sources.back(), "void main() {}");
  EXPECT_EQ(device->createPixelShader(static_cast<const void*>(""), 0u, nullptr, nullptr), -1);
}

TEST_F(ShaderTest, AFailingCompileGivesMinusOneAndReportsTheLog) {
  Core::kwReportCapture capture;
  gl.compileStatus = GL_FALSE;
  gl.infoLog = "0:1: syntax error";
  EXPECT_EQ(pixel(), -1);
  ASSERT_EQ(capture.reports().size(), 1u);
  EXPECT_NE(capture.reports()[0].text.find("0:1: syntax error"), std::string::npos);
  // The driver's shader object is deleted and no slot stays allocated, so after -1 the caller has
  // nothing to delete.
  EXPECT_EQ(gl.count("glDeleteShader"), 1);
  EXPECT_EQ(device->_shaders->getAllocatedCount(), 0u);
}

TEST_F(ShaderTest, TheCacheReplacesTheLeastRecentlyUsedPairAndSkipsARepeatedUse) {
  cache(3);
  const int v = vertex();
  int p[4];
  for (int& h : p) h = pixel();
  // Three items for four pixel shaders: binding p0, p1 and p2 with the one vertex shader fills
  // items 0, 1 and 2 in that order.
  device->setVertexShader(v);
  for (int i = 0; i < 3; ++i) {
    device->setPixelShader(p[i]);
    device->bindShaderProgram();
  }
  device->setPixelShader(p[0]);
  device->bindShaderProgram();  // p0 is used again: p1 is now the oldest
  // Cleared so that the counts below cover the fourth pair alone. It links once and lands in item
  // 1, where p1 was.
  gl.clear();
  device->setPixelShader(p[3]);
  device->bindShaderProgram();
  EXPECT_EQ(gl.count("glLinkProgram"), 1);
  EXPECT_EQ(device->_shaderCache->getAt(1)->_pixelShader, p[3]);
  EXPECT_EQ(gl.count("glUseProgram"), 1);
  gl.clear();
  // The pair has not changed since the last bind, so the program is neither linked nor made
  // current again.
  device->bindShaderProgram();
  EXPECT_EQ(gl.count("glUseProgram"), 0);
  EXPECT_EQ(gl.count("glLinkProgram"), 0);
}

TEST_F(ShaderTest, LinkingMatchesUniformsByNameAndStoresTheirTypes) {
  cache(1);
  // Five constants meet five uniforms, but only three entries result. kw_missing has no uniform,
  // gl_DepthRange.near has no constant, and kw_volume gets no entry with the type it reports here.
  // kw_array does match, although the driver names an array by its first element, "kw_array[0]".
  kwGfxShaderConstantList* pixelList = list({"kw_tex", "kw_m3", "kw_array", "kw_volume", "kw_missing"});
  const char* text = "x\n";
  const int p = device->createPixelShader(static_cast<const void*>(text), 2u, pixelList, nullptr);
  const int v = vertex();
  gl.uniforms = {{"gl_DepthRange.near", 1, GL_FLOAT, 9}, {"kw_tex", 1, GL_SAMPLER_2D, 3},
                 {"kw_m3", 1, GL_FLOAT_MAT3, 4}, {"kw_array[0]", 5, GL_FLOAT_VEC4, 5}, {"kw_volume", 1, 0x8B5F, 6}};
  gl.attributes = {{"kw_vertex_position", 1, GL_FLOAT_VEC3, 0}, {"kw_vertex_index", 1, GL_INT, 7}, {"other", 1, GL_FLOAT, 2}};
  device->setVertexShader(v);
  device->setPixelShader(p);
  device->bindShaderProgram();
  kwOglShaderProgram* program = device->_shaderCache->getAt(0)->_shaderProgram;
  ASSERT_EQ(program->_stateList->getCount(), 3);
  const kwGfxShaderConstant* tex = program->_stateList->getAt(0);
  EXPECT_EQ(std::string(tex->_parameterName.c_str()), "kw_tex");
  // A sampler is stored as a plain GL_INT of one element, because OpenGL ES sets a sampler uniform
  // with the integer number of its texture unit.
  EXPECT_EQ(tex->_reserved, static_cast<uint32_t>(GL_INT));
  EXPECT_EQ(tex->_elementSize, 1u);
  EXPECT_EQ(tex->_baseRegister, 3u);
  // A 3x3 matrix counts its single floats: 3 * 3 = 9.
  EXPECT_EQ(program->_stateList->getAt(1)->_elementSize, 9u);
  EXPECT_EQ(program->_stateList->getAt(1)->_reserved, static_cast<uint32_t>(GL_FLOAT_MAT3));
  // The element count is the array size the driver reports, and the base register is the uniform's
  // location.
  EXPECT_EQ(program->_stateList->getAt(2)->_elementCount, 5u);
  EXPECT_EQ(program->_stateList->getAt(2)->_baseRegister, 5u);
  // The input list keeps one place for each active attribute, in the driver's order. Attributes
  // that get no input leave a null in their place, so a walk over the list has to expect nulls.
  ASSERT_EQ(program->_inputList->getCount(), 3);
  ASSERT_NE(program->_inputList->getAt(0), nullptr);
  EXPECT_EQ(program->_inputList->getAt(0)->_componentSize, 3);
  EXPECT_EQ(program->_inputList->getAt(1), nullptr);  // an integer attribute
  EXPECT_EQ(program->_inputList->getAt(2), nullptr);  // not in the table
  // Sixteen names are bound although the program reports three active attributes. OpenGL ES
  // applies these bindings at the next link, so they must come before it.
  EXPECT_EQ(gl.count("glBindAttribLocation"), 16);
  pixelList->release();
}

TEST_F(ShaderTest, ALinkFailureLeavesNoProgramAndIsReported) {
  Core::kwReportCapture capture;
  cache(1);
  const int v = vertex();
  const int p = pixel();
  // Set after both shaders have compiled, so that only the link is refused. The cache item then
  // still has a program object, but its driver name is 0 and it is not made current.
  gl.linkStatus = GL_FALSE;
  device->setVertexShader(v);
  device->setPixelShader(p);
  device->bindShaderProgram();
  EXPECT_EQ(device->_shaderCache->getAt(0)->_shaderProgram->_glProgram, 0u);
  EXPECT_EQ(gl.count("glUseProgram"), 0);
  EXPECT_EQ(capture.reports().size(), 1u);
}

TEST_F(ShaderTest, DeletingShadersFallsBackToTheDefaults) {
  device->initializeShaders();
  const int defaultPixel = device->_defaultPixelShaderHandle;
  ASSERT_GE(defaultPixel, 0);
  EXPECT_EQ(device->_currentPixelShaderHandle, defaultPixel);
  EXPECT_TRUE(device->_pixelShaderIsDefault);
  const int p = pixel();
  device->setPixelShader(p);
  EXPECT_FALSE(device->_pixelShaderIsDefault);
  device->bindShaderProgram();
  // The deleted shader is both current and part of a linked pair. The device returns to its
  // default, and no cache item may go on naming the old handle.
  device->deleteShader(p);
  EXPECT_EQ(device->_currentPixelShaderHandle, defaultPixel);
  for (int i = 0; i < device->_shaderCache->getCount(); ++i) EXPECT_NE(device->_shaderCache->getAt(i)->_pixelShader, p);
  // With the default itself gone there is nothing to fall back on: both handles become -1, and
  // setting -1 afterwards leaves it so.
  device->deleteShader(defaultPixel);
  EXPECT_EQ(device->_defaultPixelShaderHandle, -1);
  EXPECT_EQ(device->_currentPixelShaderHandle, -1);
  device->setPixelShader(-1);
  EXPECT_EQ(device->_currentPixelShaderHandle, -1);
}

TEST_F(ShaderTest, TheDefaultShadersFollowVertexColourAndTexture) {
  device->initializeShaders();
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(device->_defaultPixelShaderHandles[i], 0);
    EXPECT_GE(device->_defaultVertexShaderHandles[i], 0);
  }
  EXPECT_EQ(device->getDefaultPixelShaderHandle(), device->_defaultPixelShaderHandles[device->getDefaultShaderIndex()]);
  device->setTextureStageState(0, true);
  // An enabled stage 0 sets the bit of value 2, so the index is now 2 or 3 within the tables of
  // four. selectShaderVariants then makes the default at that index current.
  EXPECT_EQ(device->getDefaultShaderIndex() & 2, 2);
  device->selectShaderVariants();
  EXPECT_EQ(device->_currentPixelShaderHandle, device->_defaultPixelShaderHandles[device->getDefaultShaderIndex()]);
  EXPECT_EQ(device->_shaderCache->getCount(), 32);
}

TEST_F(ShaderTest, ChoosingTheShaderText) {
  EXPECT_EQ(kwChooseShaderText(KW_GFX_PLATFORM_DX11), 2);
  EXPECT_EQ(kwChooseShaderText(KW_GFX_PLATFORM_QUERN), 0);
  // A platform number outside the known ones gets the same answer as DX11.
  EXPECT_EQ(kwChooseShaderText(99), 2);
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  ASSERT_NE(registry, nullptr);
  bool on = true;
  // More than a read: with on passed in as true, this call is the only step between the two
  // answers for DX11, 2 before it and 1 after.
  registry->getBool("Sg/@effectUseGlslEs", on, 1);
  EXPECT_EQ(kwChooseShaderText(KW_GFX_PLATFORM_DX11), 1);
}

TEST_F(ShaderTest, ShaderBuffersRefuseUnknownPlatformsAndTypes) {
  auto* buffer = static_cast<kwShaderBuffer*>(kwShaderBuffer::getClassMetaSafe()->createInstance(nullptr));
  const char data[] = "abc";
  // setData returns 1 when it refuses and 0 when it accepts. The first two calls vary the
  // platform, the third the shader type.
  EXPECT_EQ(buffer->setData(KW_GFX_PIXEL_SHADER, KW_GFX_PLATFORM_NULL, data, 3), 1);
  EXPECT_EQ(buffer->setData(KW_GFX_PIXEL_SHADER, 14, data, 3), 1);
  EXPECT_EQ(buffer->setData(7, KW_GFX_PLATFORM_QUERN, data, 3), 1);
  // All three calls were refused, so the buffer has no data to create a shader from.
  EXPECT_EQ(device->createShader(buffer, nullptr, nullptr, nullptr, false), -1);
  EXPECT_EQ(buffer->setData(KW_GFX_PIXEL_SHADER, KW_GFX_PLATFORM_QUERN, data, 3), 0);
  // The length 3 leaves out the array's terminating zero, and the hash covers just those three
  // bytes.
  EXPECT_EQ(buffer->_hash, Core::kwHashMemory(data, 3));
  buffer->release();
}

}  // namespace
}  // namespace Gfx
