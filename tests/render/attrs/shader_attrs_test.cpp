/*
 * Checks which source text the shader program attributes hand to the compiler, which handles they
 * keep and which program the device ends up with. A test fills an attribute's text fields or gives
 * it a shader buffer, calls setup or apply, then compares the attribute's handle with the device's
 * current one and with the recorded sources and compile calls. A handle of -1 means that the
 * attribute holds no program. The objects a test creates are mostly handed to the fixture, which
 * releases them while the device still exists; lists and added references stored straight into
 * fields belong to the object holding them.
 */
#include <string>
#include <vector>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/device/shader.h"
#include "render/attrs/shader_attrs.h"
#include "tests/render/attrs/attr_fixture.h"

// Program attributes on the recording fake of OpenGL ES: which text is
// compiled, one program per shader buffer, copies compiling their own,
// variants over programs, the default program for none.

namespace Attrs {
namespace {

class ShaderAttrTest : public AttrTest {
 protected:
  // Clearing after initializeShaders drops whatever that call recorded, so compile counts taken in
  // a test come from the attributes alone.
  void SetUp() override {
    AttrTest::SetUp();
    device->initializeShaders();
    gl.clear();
  }
  void TearDown() override {
    // Release runs newest first, so a bind or variant goes before an object made earlier that it
    // may refer to, and all of it happens before the base class takes the device down.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
    AttrTest::TearDown();
  }
  // Takes over the one reference the caller got on creation. A pointer stored in another object's
  // field as well needs a reference of its own, otherwise the same one would be released twice.
  template <class T>
  T* keep(T* object) {
    owned.push_back(object);
    return object;
  }
  // Whether a compiled source holds the text.
  bool compiledText(const char* text) const {
    // Searches everything compiled since the sources were last cleared, so a test that looks for a
    // second text clears gl.sources first.
    for (const std::string& s : gl.sources) {
      if (s.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<Core::kwObject*> owned;
};

// The trailing comments are markers: compiledText looks for "// glsl" or "// hlsl" to tell which
// of the two texts reached the compiler.
const char* const kGlsl = "void main() { gl_FragColor = vec4(1.0); } // glsl\n";
const char* const kHlsl = "float4 main() : COLOR { return 1; } // hlsl\n";

TEST_F(ShaderAttrTest, GlslTextIsChosenWhenThereIsAny) {
  auto* both = keep(make<kwPixelShaderAttr>());
  both->_glslTextDefinition = Core::kwStringRef(kGlsl);
  both->_hlslTextDefinition = Core::kwStringRef(kHlsl);
  // There is no setup call before this; apply has to compile the program itself and then make it
  // current.
  both->apply(device);
  ASSERT_GE(both->_pixelShaderHandle, 0);
  EXPECT_TRUE(compiledText("// glsl"));
  EXPECT_FALSE(compiledText("// hlsl"));
  EXPECT_EQ(device->_currentPixelShaderHandle, both->_pixelShaderHandle);

  gl.sources.clear();
  auto* hlsl = keep(make<kwPixelShaderAttr>());
  hlsl->_hlslTextDefinition = Core::kwStringRef(kHlsl);
  hlsl->setup(device);
  EXPECT_TRUE(compiledText("// hlsl")) << "without GLSL text the HLSL text";

  // The extended text wins over the short one (and need not end in 0).
  gl.sources.clear();
  auto* extended = keep(make<kwVertexShaderAttr>());
  extended->_glslTextDefinition = Core::kwStringRef("void main() {} // short\n");
  const std::string longText = "void main() { gl_Position = vec4(0.0); } // extended\n";
  // The two pointers are a begin and an end, so exactly size() characters are added and the
  // terminating zero stays out of the list.
  extended->_glslExtendedTextDefinition.append(longText.data(), longText.data() + longText.size());
  extended->setup(device);
  EXPECT_TRUE(compiledText("// extended"));
  EXPECT_FALSE(compiledText("// short"));

  // setup compiles once.
  const int handle = both->_pixelShaderHandle;
  // The attribute already holds a handle from the first apply. Resetting the log here means that a
  // count of 0 below covers both the repeated setup and the repeated apply.
  gl.clear();
  both->setup(device);
  both->apply(device);
  EXPECT_EQ(both->_pixelShaderHandle, handle);
  EXPECT_EQ(gl.count("glCompileShader"), 0);
}

TEST_F(ShaderAttrTest, AProgramWithoutTextBindsTheDefault) {
  auto* text = keep(make<kwPixelShaderAttr>());
  text->_glslTextDefinition = Core::kwStringRef(kGlsl);
  text->apply(device);
  // Proves that a program other than the default is current, otherwise the check after the empty
  // attribute's apply would pass without anything being bound.
  ASSERT_NE(device->_currentPixelShaderHandle, device->_defaultPixelShaderHandle);
  auto* empty = keep(make<kwPixelShaderAttr>());
  empty->apply(device);
  // The attribute does not take the default's handle as its own; its field stays -1 while the
  // device's current handle changes.
  EXPECT_EQ(empty->_pixelShaderHandle, -1);
  EXPECT_EQ(device->_currentPixelShaderHandle, device->_defaultPixelShaderHandle);

  // A bind without a program binds the default too; reset frees the program.
  text->apply(device);
  auto* bind = keep(make<kwPixelShaderBindAttr>());
  bind->apply(device);
  EXPECT_EQ(device->_currentPixelShaderHandle, device->_defaultPixelShaderHandle);
  // Saved before reset, which sets the field to -1; the old number is needed to ask the device
  // whether the element is gone.
  const int handle = text->_pixelShaderHandle;
  Gfx::kwBaseVisualContext* before = Gfx::kwBaseVisualContext::sCurrent;
  // reset takes no device argument, so the current context is pointed at the test's device for the
  // call and put back directly afterwards.
  Gfx::kwBaseVisualContext::sCurrent = device;
  text->reset();
  Gfx::kwBaseVisualContext::sCurrent = before;
  EXPECT_EQ(text->_pixelShaderHandle, -1);
  EXPECT_EQ(device->getShaderElement(handle), nullptr) << "freed on the device";
}

TEST_F(ShaderAttrTest, ACopyCompilesItsOwnProgram) {
  auto* original = keep(make<kwVertexShaderAttr>());
  original->_glslTextDefinition = Core::kwStringRef("void main() { gl_Position = vec4(1.0); }\n");
  original->setup(device);
  ASSERT_GE(original->_vertexShaderHandle, 0);
  // The copy comes with its own reference, so it is kept and released separately from the
  // original.
  auto* copy = keep(static_cast<kwVertexShaderAttr*>(original->createCopy(nullptr, 0)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->_vertexShaderHandle, -1) << "the handle is not copied";
  EXPECT_EQ(copy->_glslTextDefinition, original->_glslTextDefinition);
  copy->setup(device);
  EXPECT_GE(copy->_vertexShaderHandle, 0);
  // Equal text does not lead to a shared program here: two attributes with the same source hold
  // two handles. Sharing goes through a shader buffer, as the next test shows.
  EXPECT_NE(copy->_vertexShaderHandle, original->_vertexShaderHandle);
}

TEST_F(ShaderAttrTest, OneProgramPerShaderBuffer) {
  auto* buffer = keep(static_cast<Gfx::kwShaderBuffer*>(Gfx::kwShaderBuffer::getClassMetaSafe()->createInstance(nullptr)));
  const char text[] = "void main() { gl_FragColor = vec4(0.5); }\n";
  // sizeof counts the terminating zero of the array, so one is taken off to pass the text alone. A
  // result of 0 is success.
  ASSERT_EQ(buffer->setData(Gfx::KW_GFX_PIXEL_SHADER, Gfx::KW_GFX_PLATFORM_QUERN, text, sizeof(text) - 1), 0);
  auto* a = keep(make<kwPlatformPixelShaderAttr>());
  auto* b = keep(make<kwPlatformPixelShaderAttr>());
  for (kwPlatformPixelShaderAttr* attr : {a, b}) {
    // The field is a plain pointer and assigning it counts nothing, so a reference is added by
    // hand for each of the two attributes.
    Core::kwObjectAddRef(buffer);
    attr->_shaderBuffer = buffer;
  }
  a->apply(device);
  ASSERT_GE(a->_shaderHandle, 0);
  // The first apply stores the handle in the buffer as well. The second attribute finds it there
  // and takes it without compiling.
  EXPECT_EQ(buffer->_shaderHandle, a->_shaderHandle);
  const int compiles = gl.count("glCompileShader");
  b->apply(device);
  EXPECT_EQ(b->_shaderHandle, a->_shaderHandle);
  EXPECT_EQ(gl.count("glCompileShader"), compiles) << "one device program";
  // Reset clears the handle of this attribute alone; the program stays with the buffer, so the
  // other attribute's handle remains usable.
  b->reset();
  EXPECT_EQ(b->_shaderHandle, -1);
  EXPECT_EQ(buffer->_shaderHandle, a->_shaderHandle) << "the buffer keeps its program";
  EXPECT_EQ(a->getUnitCount(nullptr), 1);
  EXPECT_EQ(a->getInputList(), nullptr);
  EXPECT_NE(keep(make<kwPlatformVertexShaderAttr>())->getInputList(), nullptr);
}

TEST_F(ShaderAttrTest, AVariantWinsOverTheProgram) {
  auto* program = keep(make<kwVertexShaderAttr>());
  program->_glslTextDefinition = Core::kwStringRef("void main() { gl_Position = vec4(2.0); }\n");
  auto* variant = keep(make<kwVertexShaderVariantAttr>());
  // The reference from make passes straight to the variant's field, which is why these lists are
  // not given to keep.
  variant->_shaderConstants = make<Core::kwStringRefList>();
  variant->_shaderConstants->append("kw_matrix_mvp");
  variant->_shaderConstants->append("myTint");
  variant->_elementIndices = make<Core::kwIntList>();
  variant->_elementIndices->append(0);
  variant->_elementIndices->append(2);
  variant->_vertexShaders = make<kwShaderAttrList>();
  variant->_vertexShaders->append(program);
  // A null entry is allowed and keeps its place: two entries give two handles, the second being
  // -1, so positions in the built list still match this one.
  variant->_vertexShaders->append(nullptr);

  auto* other = keep(make<kwVertexShaderAttr>());
  other->_glslTextDefinition = Core::kwStringRef("void main() { gl_Position = vec4(3.0); }\n");
  auto* bind = keep(make<kwVertexShaderBindAttr>());
  Core::kwObjectAddRef(other);
  // Both a program and a variant are set on the bind, so that the apply has to choose between
  // them.
  bind->_vertexShader = other;
  Core::kwObjectAddRef(variant);
  bind->_shaderVariant = variant;
  bind->apply(device);
  EXPECT_EQ(other->_vertexShaderHandle, -1) << "the program reference is ignored";
  ASSERT_NE(variant->_variant, nullptr);
  EXPECT_EQ(device->_vertexShaderVariant, variant->_variant);
  Gfx::kwShaderVariant* built = variant->_variant;
  // Names become indices in the same order: entry 0 must be the helper's own index for
  // kw_matrix_mvp, while for myTint any index from 0 up will do. The element indices 0 and 2 are
  // carried over as they are.
  ASSERT_EQ(built->_shaderConstantIndices->getCount(), 2);
  EXPECT_EQ((*built->_shaderConstantIndices)[0], device->_shaderConstantHelper->getConstantIndex(Core::kwStringRef("kw_matrix_mvp")));
  EXPECT_GE((*built->_shaderConstantIndices)[1], 0);
  EXPECT_EQ((*built->_elementIndices)[1], 2);
  ASSERT_EQ(built->_shaderHandles->getCount(), 2);
  EXPECT_EQ((*built->_shaderHandles)[0], program->_vertexShaderHandle);
  EXPECT_EQ((*built->_shaderHandles)[1], -1);
  bind->apply(device);
  EXPECT_EQ(variant->_variant, built) << "built once";

  // Without the variant the program binds and the device's variant clears.
  Core::kwObjectReleaseAndClear(bind->_shaderVariant);
  // The variant object itself lives on through the fixture's reference; just the bind's field is
  // now null, and the program compiles for the first time.
  bind->apply(device);
  EXPECT_EQ(device->_vertexShaderVariant, nullptr);
  EXPECT_GE(other->_vertexShaderHandle, 0);
}

TEST_F(ShaderAttrTest, ABufferFoundByHandleGetsItsOwnCopiesOfTheLists) {
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdAttribute);
  const char text[] = "void main() { gl_FragColor = vec4(0.5); }\n";
  for (bool byHandle : {false, true}) {
    SCOPED_TRACE(byHandle ? "by handle" : "held");
    // A new buffer is made for each pass. A buffer that already had a handle would hand it out
    // again, and the second pass would see the first pass's program and lists.
    auto* buffer = keep(static_cast<Gfx::kwShaderBuffer*>(Gfx::kwShaderBuffer::getClassMetaSafe()->createInstance(pool)));
    ASSERT_EQ(buffer->setData(Gfx::KW_GFX_PIXEL_SHADER, Gfx::KW_GFX_PLATFORM_QUERN, text, sizeof(text) - 1), 0);
    auto* attr = keep(make<kwPlatformPixelShaderAttr>());
    ASSERT_NE(attr->_stateList, nullptr);
    ASSERT_NE(attr->_samplerList, nullptr);
    if (byHandle) {
      // The handle names the buffer without filling _shaderBuffer, which selects the path where
      // the program gets copies, placed in the buffer's memory pool.
      attr->_shaderBufferHandle.assignObject(buffer);
    } else {
      Core::kwObjectAddRef(buffer);
      attr->_shaderBuffer = buffer;
    }
    attr->apply(device);
    ASSERT_GE(attr->_shaderHandle, 0);
    Gfx::kwShader* program = device->getShaderElement(attr->_shaderHandle);
    ASSERT_NE(program, nullptr);
    if (byHandle) {
      EXPECT_NE(program->_stateList, attr->_stateList);
      EXPECT_NE(program->_samplerList, attr->_samplerList);
      ASSERT_NE(program->_stateList, nullptr);
      EXPECT_EQ(program->_stateList->getMemoryPool(), buffer->getMemoryPool());
      EXPECT_EQ(program->_samplerList->getMemoryPool(), buffer->getMemoryPool());
      // The handle is let go at the end of the pass, while the buffer it names is still owned by
      // the fixture.
      attr->_shaderBufferHandle.release();
    } else {
      EXPECT_EQ(program->_stateList, attr->_stateList) << "the attribute's own lists";
      EXPECT_EQ(program->_samplerList, attr->_samplerList);
    }
  }
}

TEST_F(ShaderAttrTest, PipelineModesAndStaticHandles) {
  auto* mode = keep(make<kwPixelPipelineModeAttr>());
  mode->_pipelineMode = Gfx::KW_GFX_PIXEL_PIPELINE_MODE_SHADER;
  mode->apply(device);
  auto* read = keep(make<kwPixelPipelineModeAttr>());
  read->synchronizeDefault(device);
  EXPECT_EQ(read->_pipelineMode, Gfx::KW_GFX_PIXEL_PIPELINE_MODE_SHADER);
  // The capture has to exist before onFileLoaded runs in order to count the error reported there.
  Core::kwReportCapture capture;
  read->_pipelineMode = 1;  // not a pixel pipeline mode
  read->onFileLoaded();
  EXPECT_EQ(read->_pipelineMode, Gfx::KW_GFX_PIXEL_PIPELINE_MODE_DEFAULT);
  EXPECT_EQ(capture.count(Core::kError), 1);

  struct Case {
    Core::kwMetaObject* meta;
    int first;
  };
  for (const Case& c : {Case{kwPixelShaderAttr::getClassMetaSafe(), 16}, Case{kwPixelShaderBindAttr::getClassMetaSafe(), 17},
                        Case{kwVertexShaderAttr::getClassMetaSafe(), 18}, Case{kwVertexShaderBindAttr::getClassMetaSafe(), 19}}) {
    auto* attr = keep(static_cast<kwAttr*>(c.meta->createInstance(nullptr)));
    int first = 0;
    int end = 0;
    EXPECT_TRUE(attr->getStaticHandleParameters(&first, &end));
    EXPECT_EQ(first, c.first);
    // The range is half open: a first of 16 with an end of 17 is the single slot 16.
    EXPECT_EQ(end, c.first + 1);
  }
}

}  // namespace
}  // namespace Attrs
