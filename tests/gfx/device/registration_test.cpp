/*
 * Checks how the graphics classes register, which class an instance gets when created through a
 * given meta object, and what new objects and copies contain. The first test installs a callback
 * that writes the names of finished classes to a shared list and then triggers registration of the
 * device class, so the order of those two steps matters. The later tests work on registered
 * classes: they create objects, compare their classes, defaults and copies, and read persistence
 * flags. The last one asks for a long list of classes and requires each to be complete.
 */
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_registry.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "tests/gfx/gfx_fixture.h"

namespace Gfx {
namespace {

// Shared by the callback and the first test. It sits at namespace scope because the callback is a
// plain function that receives only the meta object. Names are appended and nothing here clears
// the list.
std::vector<std::string> finishOrder;
// Runs for every class that finishes registration once it is installed, and keeps only the watched
// names, so unrelated classes cannot shift the positions the test reads.
void recordFinish(Core::kwMetaObject* meta) {
  static const char* watched[] = {"kwBaseVisualContext", "kwOglVisualContext", "kwPlatformVisualContext",
                                  "kwVisualContext", "kwQuernCapabilityManager", "kwOglDefaultShader"};
  for (const char* w : watched) {
    // The watched names are all different, so one call appends at most one entry.
    if (meta->getName() == Core::kwStringRef(w)) finishOrder.push_back(w);
  }
}

TEST_F(GfxTest, TheVisualContextChainRegistersParentsFirstAndListsAfter) {
  // Reads the meta object without registering the class. It must still be null, because for a
  // class that is already registered the callback would not see the chain finish.
  ASSERT_EQ(kwVisualContext::getClassMetaBase(), nullptr);
  // Has to come before the next line, which performs the registration and with it the calls that
  // fill the list.
  Core::kwAddMetaObjectCallback(&recordFinish);
  Core::kwMetaObject* meta = kwVisualContext::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  // The chain completes before the classes its lists name.
  ASSERT_GE(finishOrder.size(), 5u);
  // These positions can be read because the size was asserted first. Each class stands after its
  // parent, from the base down to the class that was asked for.
  EXPECT_EQ(finishOrder[0], "kwBaseVisualContext");
  EXPECT_EQ(finishOrder[1], "kwOglVisualContext");
  EXPECT_EQ(finishOrder[2], "kwPlatformVisualContext");
  EXPECT_EQ(finishOrder[3], "kwVisualContext");
  // Only presence is checked for the last two names, not their order. As the first four positions
  // are taken by the chain, a name found here stands at position 4 or later.
  EXPECT_NE(std::find(finishOrder.begin(), finishOrder.end(), "kwQuernCapabilityManager"), finishOrder.end());
  EXPECT_NE(std::find(finishOrder.begin(), finishOrder.end(), "kwOglDefaultShader"), finishOrder.end());
  // An abstract class still has a meta object; the flag concerns instances only.
  EXPECT_TRUE(kwBaseVisualContext::getClassMetaSafe()->isAbstract());
  EXPECT_TRUE(kwOglVisualContext::getClassMetaSafe()->isAbstract());
  EXPECT_EQ(meta->getParent(), kwPlatformVisualContext::getClassMetaSafe());
}

// Creation and saving go in opposite directions. Asking an ancestor for an instance gives the most
// derived device class, while each device class names the base as the class to save under, so a
// file does not depend on the platform class that wrote it.
TEST_F(GfxTest, DevicesAreMadeAsTheDeviceAndSavedAsTheBase) {
  Core::kwObject* made = kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr);
  ASSERT_NE(made, nullptr);
  // The object was requested from kwPlatformVisualContext, yet its class is the derived
  // kwVisualContext.
  EXPECT_EQ(made->getMeta(), kwVisualContext::getClassMetaSafe());
  for (Core::kwMetaObject* meta : {kwVisualContext::getClassMetaSafe(), kwPlatformVisualContext::getClassMetaSafe(),
                                   kwOglVisualContext::getClassMetaSafe()}) {
    // This is a getter function, not a meta object, which is why it is checked for null first and
    // then called to learn the class.
    Core::kwMetaGetFunction save = meta->getSaveMetaFunction();
    ASSERT_NE(save, nullptr) << meta->getName().c_str();
    EXPECT_EQ(save(), kwBaseVisualContext::getClassMetaSafe());
  }
  // The base asks for the platform device too.
  Core::kwObject* fromBase = kwBaseVisualContext::getClassMetaSafe()->createInstance(nullptr);
  // Being abstract does not by itself mean a null result. The base reports itself as abstract, but
  // creation through it is answered with a device object, unlike the classes in the loop at the
  // end of this test.
  ASSERT_NE(fromBase, nullptr);
  EXPECT_EQ(fromBase->getMeta(), kwVisualContext::getClassMetaSafe());
  Core::kwObjectRelease(fromBase);
  Core::kwObjectRelease(made);
  // The shader compiler and the constant helper are made as their OpenGL ES classes.
  Core::kwObject* compiler = kwShaderCompiler::getClassMetaSafe()->createInstance(nullptr);
  // Same substitution as for the device: the general class is asked, and the object that comes
  // back belongs to the OpenGL class.
  EXPECT_EQ(compiler->getMeta(), kwOglShaderCompiler::getClassMetaSafe());
  Core::kwObjectRelease(compiler);
  Core::kwObject* helper = kwShaderConstantHelper::getClassMetaSafe()->createInstance(nullptr);
  EXPECT_EQ(helper->getMeta(), kwOglShaderConstantHelper::getClassMetaSafe());
  Core::kwObjectRelease(helper);
  // Abstract classes are refused.
  for (Core::kwMetaObject* meta : {kwBaseSurface::getClassMetaSafe(), kwMetaImage::getClassMetaSafe(),
                                   kwImagePlugin::getClassMetaSafe(), kwVertexBlender::getClassMetaSafe(),
                                   kwVertexFormatPlatform::getClassMetaSafe(), kwImageLoader::getClassMetaSafe()}) {
    // The refusal is a null return, so code that creates objects from a class chosen at run time
    // has to check the result.
    EXPECT_EQ(meta->createInstance(nullptr), nullptr) << meta->getName().c_str();
  }
}

// The field's persistent bit, by name (null: no such field).
const Core::kwMetaField* field(Core::kwMetaObject* meta, const char* name) { return meta->getMetaFieldByName(name); }

// These fields hold state of the running program, such as handles, cached pointers and links. If
// one became persistent, its value would be written to object files and read back where it has no
// meaning.
TEST_F(GfxTest, RuntimeFieldsAreNotPersistent) {
  struct Row {
    Core::kwMetaObject* meta;
    const char* name;
  };
  // The rows hold meta objects, not getters, so filling this table already registers the classes
  // it names.
  const Row runtime[] = {{kwImage2::getClassMetaSafe(), "_texHandle"},
                         {kwImage2::getClassMetaSafe(), "_lockedMemory"},
                         {kwImage2::getClassMetaSafe(), "_oglDiscardOriginalImage"},
                         {kwShaderBuffer::getClassMetaSafe(), "_shaderHandle"},
                         {kwTexture::getClassMetaSafe(), "_format"},
                         {kwTexture::getClassMetaSafe(), "_image"},
                         {kwTexture::getClassMetaSafe(), "_ownsImage"},
                         {kwTexture::getClassMetaSafe(), "_size"},
                         {kwTexture::getClassMetaSafe(), "_source"},
                         {kwGfxShaderConstant::getClassMetaSafe(), "_next"},
                         {kwGfxShaderConstant::getClassMetaSafe(), "_cachedConstant"},
                         {kwGfxShaderConstant::getClassMetaSafe(), "_seqId"},
                         {kwSurface::getClassMetaSafe(), "_renderbuffer"},
                         {kwBaseVisualContext::getClassMetaSafe(), "_blendingEnableName"},
                         {kwBaseVisualContext::getClassMetaSafe(), "_blendingEnableConstant"},
                         {kwOglVisualContext::getClassMetaSafe(), "_textureBindStagesName"}};
  for (const Row& r : runtime) {
    const Core::kwMetaField* f = field(r.meta, r.name);
    // A misspelled or removed field gives null and ends the test, instead of passing unnoticed as
    // not persistent.
    ASSERT_NE(f, nullptr) << r.name;
    EXPECT_FALSE(f->isPersistent()) << r.name;
  }
  // Two counterexamples from the same classes. They show that the flag is set field by field,
  // since _parameterName and _glName are persistent while their neighbours in the table are not.
  EXPECT_TRUE(field(kwGfxShaderConstant::getClassMetaSafe(), "_parameterName")->isPersistent());
  EXPECT_TRUE(field(kwTexture::getClassMetaSafe(), "_glName")->isPersistent());
}

// Creates one object of each class through its meta object and reads the members before any setter
// runs. Code that relies on these start values, for example on -1 for a handle, depends on what is
// fixed here.
TEST_F(GfxTest, FieldDefaultsOfNewObjects) {
  auto* light = static_cast<kwOglInternalLight*>(kwOglInternalLight::getClassMetaSafe()->createInstance(nullptr));
  EXPECT_EQ(light->_cutoffAngle, 45.0f);
  EXPECT_EQ(light->_direction.z, -1.0f);
  EXPECT_EQ(light->_attenuation.x, 1.0f);
  EXPECT_EQ(light->_diffuse.w, 1.0f);
  EXPECT_EQ(light->_glIndex, -1);
  auto* constant = static_cast<kwGfxShaderConstant*>(kwGfxShaderConstant::getClassMetaSafe()->createInstance(nullptr));
  EXPECT_EQ(constant->_elementSize, 1u);
  EXPECT_EQ(constant->_vectorWidth, 4u);
  EXPECT_EQ(constant->_elementCount, 1u);
  EXPECT_EQ(constant->_stateFieldHandle, -1);
  auto* texture = static_cast<kwTexture*>(kwTexture::getClassMetaSafe()->createInstance(nullptr));
  EXPECT_EQ(texture->_glName, 0x7FFFFFFFu);
  auto* surface = static_cast<kwSurface*>(kwSurface::getClassMetaSafe()->createInstance(nullptr));
  EXPECT_EQ(surface->_texHandle, -1);
  EXPECT_TRUE(surface->_isColorSurface);
  // The cast to the derived class is valid because creation through the platform class yields a
  // kwVisualContext.
  auto* device = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
  EXPECT_EQ(device->_viewportWidth, 640);
  EXPECT_EQ(device->_viewportFar, 1.0f);
  EXPECT_EQ(device->_defaultVertexShaderHandle, -1);
  EXPECT_EQ(device->_activeTexture, -1);
  EXPECT_TRUE(device->_forceSoftwareBlending);
  EXPECT_TRUE(device->_softwareBlending);
  // A new device comes with these helper objects already made, so they can be used without a
  // separate setup call.
  EXPECT_NE(device->_capabilityManager, nullptr);
  EXPECT_NE(device->_framebufferCache, nullptr);
  // Samples one diagonal and one off-diagonal element; 1 and 0 are what an identity matrix holds
  // there.
  EXPECT_EQ(device->_matrices[5].m[2][2], 1.0f);
  EXPECT_EQ(device->_matrices[5].m[2][1], 0.0f);
  // Index 19 requires at least 20 unpack matrices, and the last diagonal element shows that this
  // one was initialised too.
  EXPECT_EQ(device->_vertexUnpackMatrices[19].m[3][3], 1.0f);
  // These names are static members, shared by all devices, and not part of the object created
  // above.
  EXPECT_STREQ(kwBaseVisualContext::_depthTestEnableName.c_str(), "kw_depthtest_enable");
  EXPECT_STREQ(kwOglVisualContext::_textureBindStagesName.c_str(), "kw_texture_bind");
  EXPECT_EQ(device->_morphTargetCountConstant, nullptr);
  // The casts again give the loop a single element type. The device goes first, before the smaller
  // objects.
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(device), static_cast<Core::kwObject*>(surface),
                            static_cast<Core::kwObject*>(texture), static_cast<Core::kwObject*>(constant),
                            static_cast<Core::kwObject*>(light)}) {
    Core::kwObjectRelease(o);
  }
}

// Covers both ways of copying, copyFrom into an existing object and clone into a new one. A copy
// that took _next would join the list position of its source, and two constants would lead to the
// same successor.
TEST_F(GfxTest, CopiesNeverTakeTheUniformLink) {
  auto* a = static_cast<kwGfxShaderConstant*>(kwGfxShaderConstant::getClassMetaSafe()->createInstance(nullptr));
  auto* b = static_cast<kwGfxShaderConstant*>(kwGfxShaderConstant::getClassMetaSafe()->createInstance(nullptr));
  auto* other = static_cast<kwGfxShaderConstant*>(kwGfxShaderConstant::getClassMetaSafe()->createInstance(nullptr));
  a->_next = other;
  a->_elementIndex = 3;
  b->copyFrom(a, 0);
  EXPECT_EQ(b->_next, nullptr);
  // Shows that the copy really ran: the index moved over while the link stayed null.
  EXPECT_EQ(b->_elementIndex, 3u);
  Core::kwObject* deep = a->clone(1);
  EXPECT_EQ(static_cast<kwGfxShaderConstant*>(deep)->_next, nullptr);
  // The link was put in by plain assignment and is taken out by hand before the releases. The loop
  // gives up the reference to other itself, so nothing done while a goes away should reach that
  // object.
  a->_next = nullptr;
  for (Core::kwObject* o : {deep, static_cast<Core::kwObject*>(a), static_cast<Core::kwObject*>(b),
                            static_cast<Core::kwObject*>(other)}) {
    Core::kwObjectRelease(o);
  }
}

// Registration happens while the array is being filled, and the loop then checks the results. A
// new class of the library gets the same check by adding its getter to the list.
TEST_F(GfxTest, EveryClassOfTheLibraryRegisters) {
  Core::kwMetaObject* metas[] = {
      kwCapabilityManager::getClassMetaSafe(), kwShaderCompiler::getClassMetaSafe(), kwSurface::getClassMetaSafe(),
      kwOglFramebufferCache::getClassMetaSafe(), kwShaderPool::getClassMetaSafe(), kwOglBumpShader::getClassMetaSafe(),
      kwOglShaderCache::getClassMetaSafe(), kwShaderVariant::getClassMetaSafe(), kwGfxShaderDefineList::getClassMetaSafe(),
      kwTextureSamplerSourceList::getClassMetaSafe(), kwGfxShaderConstantList::getClassMetaSafe(),
      kwGfxStateModifierList::getClassMetaSafe(), kwStringVCConstantHashTable::getClassMetaSafe(),
      kwVCConstantHandlePool::getClassMetaSafe(), kwSwapBufferStructList::getClassMetaSafe(),
      kwOglInternalLightPool::getClassMetaSafe(), kwTexturePool::getClassMetaSafe(), kwVertexArrayPool::getClassMetaSafe(),
      kwIndexArrayPool::getClassMetaSafe(), kwVboWrapperList::getClassMetaSafe(), kwVertexBuffer::getClassMetaSafe(),
      kwIndexBuffer::getClassMetaSafe(), kwIndexFormat::getClassMetaSafe(), kwVertexFormat::getClassMetaSafe(),
      kwVertexDataList::getClassMetaSafe(), kwVertexFormatQuern::getClassMetaSafe(), kwVertexConversion::getClassMetaSafe(),
      kwCachedBlendedVertexArrayList::getClassMetaSafe(), kwMorphTargetList::getClassMetaSafe(),
      kwVertexBlenderCustom_P32NBTCompressed::getClassMetaSafe(), kwVertexBlenderList::getClassMetaSafe(),
      kwImage2::getClassMetaSafe(), kwImageTools::getClassMetaSafe(), kwCanonicalColorImagePlugin::getClassMetaSafe(),
      kwPlatformColorImagePlugin::getClassMetaSafe(), kwImagePluginList::getClassMetaSafe(), kwPngLoader::getClassMetaSafe(),
      kwPngSaver::getClassMetaSafe(), kwCanonicalMetaImage::getClassMetaSafe(), kwPlatformMetaImage::getClassMetaSafe(),
      kwMetaImageList::getClassMetaSafe(), kwNonRefCountedMetaImageList::getClassMetaSafe(),
      kwMetaImage::kwImage2ConvertFunctionList::getClassMetaSafe(), kwMetaImageInfo::getClassMetaSafe()};
  for (Core::kwMetaObject* meta : metas) {
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(meta->isComplete()) << meta->getName().c_str();
  }
  // A class nested in another registers under its own short name, without the enclosing class in
  // front, so that name must not clash with other registered classes.
  EXPECT_STREQ(kwMetaImage::kwImage2ConvertFunctionList::getClassMetaSafe()->getName().c_str(),
               "kwImage2ConvertFunctionList");
  EXPECT_TRUE(kwPngLoader::getClassMetaSafe()->isOfType(Core::kwObjectLoader::getClassMetaSafe()));
  // Meta objects have classes as well. The one describing kwVertexFormatQuern is of a special
  // class, which elsewhere in these tests is shown to carry a _format field of its own.
  EXPECT_EQ(kwVertexFormatQuern::getClassMetaSafe()->getMeta(), kwVertexFormatPlatformMetaObject::getClassMetaSafe());
  // Registering the library's classes made the pixel formats.
  EXPECT_EQ(kwMetaImageInfo::getMetaImages()->getCount(), 111);
}

}  // namespace
}  // namespace Gfx
