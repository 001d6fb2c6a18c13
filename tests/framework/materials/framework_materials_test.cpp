/*
 * Checks the framework's material classes through the engine's reflection: the shader file names
 * and field defaults they start with, the attributes they build, and how they load from object
 * files. Materials are made from their meta objects, changed directly or through a field's
 * invalidation function, then rebuilt with updateInstanceAttrs, after which the tests look at the
 * render state. A second fixture serves a real effect file and a checker texture from memory, so
 * that materials read from text can build the attribute lists a draw reads. The order of loading
 * matters there: a material finds its effect while it is read if the effect is already loaded,
 * otherwise at a later rebuild. The last test drives the wipe attribute against a device without a
 * material.
 */
#include "framework/materials/framework_materials.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/settings/registry.h"
#include "gfx/image/image2.h"
#include "render/attrs/shader_param_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/cube_scene.h"
#include "tests/gfx/gfx_fixture.h"

namespace {

// Holds the objects a test makes and gives up their references when the test ends, so a failed
// ASSERT, which leaves the test body early, does not leak them.
class FrameworkMaterials : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    // The graphics fixture comes up first and the material classes are registered on top of it.
    // Derived fixtures call this SetUp before they load anything, since files name these classes
    // as types.
    Gfx::GfxTest::SetUp();
    kwRegisterFrameworkMaterials();
  }
  void TearDown() override {
    // Objects go before the base fixture is torn down, so their destructors still run with the
    // graphics set-up they were made under.
    for (Core::kwObject* o : owned) o->release();
    Gfx::GfxTest::TearDown();
  }
  template <class T>
  T* make() {
    // Goes through the reflected class and not through a constructor, the same route a file load
    // takes to a class. The cast is unchecked, so T has to be a class whose meta really makes a T.
    auto* o = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
    // The list takes over the reference createInstance gave. A test must not release the returned
    // pointer itself.
    owned.push_back(o);
    return o;
  }
  template <class A>
  static A* instanceAttr(Sg::kwFxMaterial* m) {
    // Finds the first attribute whose class is exactly A; an attribute of a class derived from A
    // does not match. A material with no render state yet gives null, as does one without such an
    // attribute. The result is borrowed from the material and may go away at the next
    // updateInstanceAttrs.
    for (int i = 0; m->_renderState != nullptr && i < m->_renderState->getCount(); ++i) {
      Attrs::kwAttr* a = m->_renderState->getAt(i);
      if (a != nullptr && a->getMeta() == A::getClassMetaSafe()) return static_cast<A*>(a);
    }
    return nullptr;
  }
  // One reference for each entry. Objects obtained by other means than make, such as the result of
  // copyMaterial, are pushed here by hand.
  std::vector<Core::kwObject*> owned;
};

TEST_F(FrameworkMaterials, EachClassHasItsOwnShaderAndItsParentKeepsIts) {
  struct Case {
    Core::kwMetaObject* meta;
    const char* shader;
  };
  const Case cases[] = {
      {StandardMaterial::getClassMetaSafe(), ""},
      {StandardDiffuseMaterial::getClassMetaSafe(), "shaders-shared:/StandardDiffuse.fx"},
      {StandardSpecularNormalAOMaterial::getClassMetaSafe(), "shaders-shared:/StandardSpecularNormalAO.fx"},
      {StandardSpecularNormalMaterial::getClassMetaSafe(), "shaders-shared:/StandardSpecularNormal.fx"},
      {BlendSpecularMaterial::getClassMetaSafe(), "shaders-shared:/BlendSpecular.fx"},
      {ReflectiveUnlitMaterial::getClassMetaSafe(), "shaders-shared:/ReflectiveUnlit.fx"},
      {EggsMaterial::getClassMetaSafe(), "shaders-shared:/Eggs.fx"},
      {SystemGBufferMaterial::getClassMetaSafe(), "shaders-shared:/gbuffer.fx"},
      {BilateralBlurMaterial::getClassMetaSafe(), "shaders-shared:/7x7BilateralBlur.fx"},
      {PyrewellBaseMaterial::getClassMetaSafe(), ""},
  };
  for (const Case& c : cases) {
    auto* m = static_cast<Sg::kwFxMaterial*>(c.meta->createInstance(nullptr));
    ASSERT_NE(m, nullptr);
    // EXPECT_STREQ does not take a null pointer and an empty string as equal, so a null name is
    // replaced before the comparison. The class name is printed on failure because the loop shares
    // one line for all cases.
    EXPECT_STREQ(m->_fxFilename.c_str() != nullptr ? m->_fxFilename.c_str() : "", c.shader) << c.meta->getName().c_str();
    m->release();
  }
  // Compares the field descriptors, not their values. With a descriptor of its own, a class can
  // give the shader name another default without changing what its parent starts with.
  EXPECT_NE(StandardDiffuseMaterial::getClassMetaSafe()->getMetaFieldByName("_fxFilename"),
            StandardMaterial::getClassMetaSafe()->getMetaFieldByName("_fxFilename"))
      << "the class has its own copy of the field";
}

TEST_F(FrameworkMaterials, TextureTriplesAndFieldsComeInOrderAndMarkTheMaterialDirty) {
  Core::kwMetaObject* meta = StandardSpecularMaterial::getClassMetaSafe();
  const std::vector<std::string> own = {"_textureName_specular", "_textureCompression_specular",
                                        "_textureMips_specular", "_shininess"};
  // Inherited fields come first, so the parent's count is also the index of the first field the
  // class adds. The four names above must then sit at first to first + 3.
  const int first = meta->getParent()->getMetaFieldCount();
  // Has to be fatal: the loop below indexes up to the last of these fields.
  ASSERT_EQ(meta->getMetaFieldCount(), first + static_cast<int>(own.size()));
  for (size_t i = 0; i < own.size(); ++i) {
    EXPECT_STREQ(meta->getMetaField(first + static_cast<int>(i))->_fieldName.c_str(), own[i].c_str());
  }
  auto* m = make<StandardSpecularMaterial>();
  EXPECT_EQ(m->_shininess, 30.0f);
  EXPECT_TRUE(m->_textureCompression_specular && m->_textureMips_specular && m->_textureMips_diffuse);
  EXPECT_EQ(m->_color.w, 1.0f);
  auto* bilateral = make<BilateralBlurMaterial>();
  EXPECT_EQ(bilateral->_blurScale, 1.0f);
  EXPECT_EQ(bilateral->_blurDepthFalloff, 100.0f);
  EXPECT_STREQ(make<SSAOMaterial>()->_randTexture.c_str(), "loosetextures-shared:/rand.dds");
  // Mixes fields the class adds with inherited ones, such as _color, all looked up through the
  // derived class.
  for (const char* name : {"_shininess", "_textureName_specular", "_textureMips_diffuse", "_color", "_textureTransform"}) {
    Core::kwMetaField* field = meta->getMetaFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    ASSERT_NE(field->getInvFunction(), nullptr) << name;
    // Cleared on each pass, so that the mark left by the field before cannot make this one pass.
    // The function is called directly, without changing the field's value.
    m->_dirty = 0;
    field->getInvFunction()(m);
    EXPECT_EQ(m->_dirty, 1) << name;
  }
  // Reaches the attribute through class, then field. Its value tells an animation that this field
  // is driven as a texture matrix.
  auto* animated = static_cast<Sg::kwAnimatableAttribute*>(EggsMaterial::getClassMetaSafe()
                                                               ->getMetaFieldByName("_textureTransform")
                                                               ->getAttribute(Sg::kwAnimatableAttribute::getClassMetaSafe()));
  ASSERT_NE(animated, nullptr);
  EXPECT_EQ(animated->_value, Sg::kAnimationTargetTextureMatrix);
}

TEST_F(FrameworkMaterials, EggsCarryASortDepthOffsetOnlyWhenItIsNotZero) {
  auto* eggs = make<EggsMaterial>();
  // The three rebuilds run on one material on purpose: from no attribute, to one, to none again.
  // The last step therefore tests removal and not just absence.
  eggs->updateInstanceAttrs();
  EXPECT_EQ(instanceAttr<Attrs::kwSortDepthOffsetAttr>(eggs), nullptr);
  eggs->_sortDepthOffset = 0.5f;
  eggs->updateInstanceAttrs();
  ASSERT_NE(instanceAttr<Attrs::kwSortDepthOffsetAttr>(eggs), nullptr);
  EXPECT_EQ(instanceAttr<Attrs::kwSortDepthOffsetAttr>(eggs)->_sortDepthOffset, 0.5f);
  // 0.0000004 is not exactly zero, yet the attribute made for 0.5 has to disappear: offsets this
  // close to zero count as none. An exact comparison with 0 in the rebuild would fail here.
  eggs->_sortDepthOffset = 4e-7f;
  eggs->updateInstanceAttrs();
  EXPECT_EQ(instanceAttr<Attrs::kwSortDepthOffsetAttr>(eggs), nullptr);
}

TEST_F(FrameworkMaterials, AnEngineDiffuseMaterialIsMadeAndLoadedAsTheFrameworksAndSavedAsItself) {
  // Asking the engine's class for an instance yields the framework's class, so code that knows
  // just the engine's type still gets the framework's material.
  Core::kwObject* made = Sg::kwDiffuseMaterial::getClassMetaSafe()->createInstance(nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getMeta(), DiffuseMaterial::getClassMetaSafe());
  made->release();
  // The way back: the save function of the framework's class answers with the engine's class, the
  // type name that the file text below uses.
  Core::kwMetaGetFunction save = DiffuseMaterial::getClassMetaSafe()->getSaveMetaFunction();
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save(), Sg::kwDiffuseMaterial::getClassMetaSafe());

  static const char kFile[] =
      "<kwx><object refname=\"m\" type=\"kwDiffuseMaterial\" root=\"true\">"
      "<var name=\"_textureName_diffuse\" value=\"textures:/rock.kwz\"/></object></kwx>";
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  // sizeof counts the closing zero byte, so one is taken off to register the text alone. The array
  // is static and so stays in place until the path is removed at the end.
  ASSERT_EQ(files->addMemoryFile("ram:/diffuse.kwx", const_cast<char*>(kFile), sizeof kFile - 1, true), 0);
  auto* directory =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(directory->load("ram:/diffuse.kwx", Core::kBlocking, nullptr), 0);
  // The search asks for the engine's type and still finds the framework's object, so a lookup by
  // type also accepts derived classes.
  Core::kwObject* loaded = directory->getObjectByType(Sg::kwDiffuseMaterial::getClassMetaSafe(), 0);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->getMeta(), DiffuseMaterial::getClassMetaSafe());
  EXPECT_STREQ(static_cast<DiffuseMaterial*>(loaded)->_textureName_diffuse.c_str(), "textures:/rock.kwz");
  // The test holds a reference to the directory and none to the loaded material, so loaded must
  // not be used after this line.
  directory->release();
  files->removeMemoryFile("ram:/diffuse.kwx");
}

// The sample's StandardDiffuse effect file (as the project ships it) and the
// checker texture in a "textures:" folder; materials read from files name
// the effect "StandardDiffuse.effect".
class SampleEffectMaterials : public FrameworkMaterials {
 protected:
  void SetUp() override {
    // Makes the effect and the texture available but loads no effect; each test calls loadEffect
    // at the point it wants, before or after reading its material.
    FrameworkMaterials::SetUp();
    std::ifstream in(std::string(KW_TEST_SOURCE_DIR) + "/../../../data/sample/shaders/pyrewell-shared/standarddiffuse.kwx",
                     std::ios::binary);
    ASSERT_TRUE(in.good());
    // The text is kept in a member so that its buffer stays in place for as long as the path is
    // registered, until TearDown. Binary mode keeps the bytes, and so the size, as they are on
    // disk.
    effectText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    files = Core::kwFileContext::getInstance();
    ASSERT_EQ(files->addMemoryFile(kEffectPath, effectText.data(), static_cast<uint32_t>(effectText.size()), true), 0);
    ASSERT_EQ(Sg::kwWriteCheckerTexture("ram:/tex/checker.kwz"), 0);
    // Maps the folder name used in material files to memory: "textures:/checker.kwz" is found at
    // "ram:/tex/checker.kwz", the file written just above.
    ASSERT_EQ(files->addVirtualDevice("ram:/tex/", "textures"), 0);
  }
  void TearDown() override {
    // Undone from the users down: the directories with their materials go first, then the effect
    // they refer to, then the file it was read from, and the graphics fixture last.
    for (Core::kwObject* d : directories) d->release();
    // The flag stays false when a test never loaded the effect or the load failed, so nothing is
    // unloaded that was not loaded.
    if (effectLoaded) Core::kwObjectStreamManager::getInstance()->unloadByPath(kEffectPath);
    files->removeMemoryFile(kEffectPath);
    FrameworkMaterials::TearDown();
  }
  void loadEffect() {
    // A fatal failure in here returns from this helper alone and the calling test goes on, which
    // is why tests still check the pointers they get afterwards.
    Core::kwObjectDirectory* effects = Core::kwObjectStreamManager::getInstance()->load(kEffectPath, Core::kBlocking, nullptr);
    ASSERT_NE(effects, nullptr);
    // Gives up just this caller's reference. The stream manager keeps the effect available to
    // materials until unloadByPath in TearDown.
    effects->release();
    effectLoaded = true;
  }
  // The first material of a file holding the object-file text.
  Sg::kwFxMaterial* loadMaterial(const char* path, const char* text) {
    // The text is copied because the memory file wants a writable buffer. The reference below is
    // good for this call only: a later emplace_back may move the strings, which does no harm since
    // the path is removed again before the function returns.
    materialTexts.emplace_back(text);
    std::string& kept = materialTexts.back();
    if (files->addMemoryFile(path, kept.data(), static_cast<uint32_t>(kept.size()), true) != 0) return nullptr;
    auto* directory =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    // Stored before the load, so TearDown releases the directory even when loading fails. The
    // material returned below is borrowed from it and lives until then.
    directories.push_back(directory);
    const int loaded = directory->load(path, Core::kBlocking, nullptr);
    // Removed whether or not the load worked. The load is blocking, so the text is no longer
    // needed, and the same path can be registered again.
    files->removeMemoryFile(path);
    if (loaded != 0) return nullptr;
    // Asks for the base effect material, so one helper serves the diffuse, wipe and plain
    // materials. Callers check for null, which also stands for a failed load.
    return static_cast<Sg::kwFxMaterial*>(directory->getObjectByType(Sg::kwFxMaterial::getClassMetaSafe(), 0));
  }
  // List 0 of the material: the checker bound on unit 0 (nearest, clamped,
  // as the effect's sampler says), the colour and texture transform as
  // constants, then the material's render state.
  void expectSampleList(Sg::kwFxMaterial* material, const Math::kwVec4f& colour) {
    ASSERT_NE(material->_instanceAttrs, nullptr);
    ASSERT_EQ(material->_instanceAttrs->getCount(), 1);
    Attrs::kwAttrList* list = material->getInstanceAttrList(0);
    ASSERT_NE(list, nullptr);
    // One entry for the texture, one for the constants, and the rest from the render state: with 8
    // render-state attributes the list must hold 10. The fixed indices used below depend on this,
    // so the check is fatal.
    ASSERT_EQ(list->getCount(), 2 + material->_renderState->getCount());
    ASSERT_EQ(list->getAt(0)->getMeta(), Attrs::kwTextureBindAttr2::getClassMetaSafe());
    auto* bind = static_cast<Attrs::kwTextureBindAttr2*>(list->getAt(0));
    EXPECT_EQ(bind->_cachedUnitID, 0);
    ASSERT_NE(bind->_texture, nullptr);
    EXPECT_EQ(bind->_texture->_minFilter, Gfx::KW_GFX_TEXTURE_FILTER_NEAREST);
    EXPECT_EQ(bind->_texture->_wrapS, Gfx::KW_GFX_TEXTURE_WRAP_CLAMP);
    Gfx::kwImage2* image = bind->_texture->getImage();  // a new reference
    ASSERT_NE(image, nullptr) << "the checker texture's image";
    EXPECT_EQ(image->_width, Sg::kCheckerTexels);
    image->release();
    ASSERT_EQ(list->getAt(1)->getMeta(), Attrs::kwShaderParametersAttr::getClassMetaSafe());
    Attrs::kwShaderConstantDataList* constants = static_cast<Attrs::kwShaderParametersAttr*>(list->getAt(1))->_dataList;
    // Colour at 0 and transform at 1; a change in the order would make the casts below give null.
    // Only the first three colour components are compared.
    ASSERT_EQ(constants->getCount(), 2);
    auto* color = dynamic_cast<Attrs::kwShaderConstantVector*>(constants->getAt(0));
    ASSERT_NE(color, nullptr);
    EXPECT_STREQ(color->getName().c_str(), "u_color");
    EXPECT_EQ(color->_data.x, colour.x);
    EXPECT_EQ(color->_data.y, colour.y);
    EXPECT_EQ(color->_data.z, colour.z);
    auto* transform = dynamic_cast<Attrs::kwShaderConstantMatrix*>(constants->getAt(1));
    ASSERT_NE(transform, nullptr);
    EXPECT_STREQ(transform->getName().c_str(), "u_textureTransform");
    // Row 3, column 0 is number 3 * 4 + 0 = 12 counted from zero in the file's sixteen values, the
    // 0.25 in kMaterial. The other off-diagonal values are 0, so a transposed matrix would show.
    EXPECT_EQ(transform->_data.m[3][0], 0.25f);
    // Compares pointers: entry 2 of the list must be the very object at index 0 of the render
    // state, and so on. Because they are shared, a change made in place to such an attribute
    // reaches the draw without rebuilding the list.
    for (int i = 0; i < material->_renderState->getCount(); ++i) {
      EXPECT_EQ(list->getAt(2 + i), material->_renderState->getAt(i)) << "render-state attribute " << i << " shared";
    }
    // An exact comparison, so a vertex input too many fails as well as a missing one.
    EXPECT_EQ(material->_procVertexFormat, Sg::kProcVertexPosition | Sg::kProcVertexNormal | Sg::kProcVertexTexCoord0);
  }
  // Used to register, load, unload and remove the effect, so these steps cannot drift apart.
  static constexpr const char* kEffectPath = "ram:/fx/StandardDiffuse.kwx";
  // The colour's first three values differ from one another, so components that are swapped on the
  // way to the constants are noticed.
  static constexpr const char kMaterial[] =
      "<kwx><object refname=\"cubeMaterial\" type=\"StandardDiffuseMaterial\" root=\"true\">"
      "<var name=\"_effectHandle\" ref=\"StandardDiffuse.effect\"/>"
      "<var name=\"_textureName_diffuse\" value=\"textures:/checker.kwz\"/>"
      "<var name=\"_textureTransform\" value=\"1,0,0,0, 0,1,0,0, 0,0,1,0, 0.25,0,0,1\"/>"
      "<var name=\"_color\" value=\"0.5,0.25,1,1\"/></object></kwx>";
  Core::kwFileContext* files = nullptr;
  std::string effectText;
  // Copies of the object texts given to loadMaterial.
  std::vector<std::string> materialTexts;
  // Keeps the loaded materials alive; one reference each, released in TearDown.
  std::vector<Core::kwObject*> directories;
  bool effectLoaded = false;
};

// A material read from a file once its effect is loaded (the sample loads
// the effect with the project data, before any model) has its instance
// list at once, without a draw.
TEST_F(SampleEffectMaterials, AMaterialReadAfterItsEffectBuildsItsInstanceListsFromIt) {
  loadEffect();
  Sg::kwFxMaterial* material = loadMaterial("ram:/cube.kwx", kMaterial);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->getMeta(), StandardDiffuseMaterial::getClassMetaSafe());
  // The handle was resolved while the file was read; no rebuild has been asked for yet.
  ASSERT_NE(material->_effectHandle.getObject(), nullptr);
  expectSampleList(material, Math::kwVec4f(0.5f, 0.25f, 1.0f, 1.0f));
  ASSERT_NE(material->_filesLoaded, nullptr) << "the checker texture was loaded for it";
  // Only the texture counts here. The effect came through the stream manager and adds nothing to
  // the material's own files.
  EXPECT_EQ(material->_filesLoaded->getCount(), 1);
  // So does the engine's own effect material.
  Sg::kwFxMaterial* plain = loadMaterial(
      "ram:/plain.kwx",
      "<kwx><object refname=\"m\" type=\"kwFxMaterial\" root=\"true\">"
      "<var name=\"_effectHandle\" ref=\"StandardDiffuse.effect\"/></object></kwx>");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getMeta(), Sg::kwFxMaterial::getClassMetaSafe());
  ASSERT_NE(plain->getInstanceAttrList(0), nullptr);
  // No field the effect names: nothing bound; the list holds the render
  // state the material's bits give, as the draw reads it.
  EXPECT_EQ(plain->getInstanceAttrList(0)->getCount(), plain->_renderState->getCount());
  EXPECT_EQ(plain->_renderState->getCount(), 8);
}

// Read before its effect, a material has no instance list; its first
// rebuild once the effect is there builds it, and later rebuilds keep it.
TEST_F(SampleEffectMaterials, AMaterialReadBeforeItsEffectBuildsItsListsAtItsFirstRebuild) {
  Sg::kwFxMaterial* material = loadMaterial("ram:/cube.kwx", kMaterial);
  ASSERT_NE(material, nullptr);
  // The container itself already exists and is just empty, so it can be asked for its count
  // without an effect.
  EXPECT_EQ(material->_instanceAttrs->getCount(), 0);
  material->updateInstanceAttrs();
  EXPECT_EQ(material->_instanceAttrs->getCount(), 0) << "no effect yet";
  loadEffect();
  // Loading the effect does not by itself give the material its lists; the rebuild looks the
  // handle's reference up again and now finds it.
  material->updateInstanceAttrs();
  expectSampleList(material, Math::kwVec4f(0.5f, 0.25f, 1.0f, 1.0f));
  Attrs::kwAttrList* built = material->getInstanceAttrList(0);
  material->updateInstanceAttrs();
  // The same pointer, not merely an equal list: a rebuild with the effect unchanged must leave the
  // built list in place.
  EXPECT_EQ(material->getInstanceAttrList(0), built);
}

// A wipe material read after its effect hands its wipe to the draw: the
// wipe attribute is in the instance list, at the file's progress.
TEST_F(SampleEffectMaterials, AWipeMaterialReadFromAFileDrawsItsWipe) {
  loadEffect();
  Sg::kwFxMaterial* material = loadMaterial(
      "ram:/wipe.kwx",
      "<kwx><object refname=\"m\" type=\"TrellisWipeMaterial\" root=\"true\">"
      "<var name=\"_effectHandle\" ref=\"StandardDiffuse.effect\"/>"
      "<var name=\"_wipeProgress\" value=\"0\"/></object></kwx>");
  ASSERT_NE(material, nullptr);
  Attrs::kwAttrList* list = material->getInstanceAttrList(0);
  ASSERT_NE(list, nullptr);
  TrellisWipeParametersAttr* wipe = nullptr;
  // Walks the list the draw reads and not the render state, which would show just that the
  // attribute exists. The effect is the diffuse one, so the wipe has to come from the material
  // itself.
  for (int i = 0; i < list->getCount(); ++i) {
    if (list->getAt(i)->getMeta() == TrellisWipeParametersAttr::getClassMetaSafe()) {
      wipe = static_cast<TrellisWipeParametersAttr*>(list->getAt(i));
    }
  }
  ASSERT_NE(wipe, nullptr);
  // Progress 0 from the file is the lower end of the range, minus pi.
  EXPECT_FLOAT_EQ(wipe->_wipeProgress, -3.1415927f);
  // A new progress reaches the same attribute at once.
  static_cast<TrellisWipeMaterial*>(material)->_wipeProgress = 1.0f;
  // Writing the field directly runs no invalidation function, so the update is called by hand. The
  // pointer found before is read again below, which shows that the attribute was changed in place
  // and not replaced.
  static_cast<TrellisWipeMaterial*>(material)->updateWipeProgress();
  EXPECT_FLOAT_EQ(wipe->_wipeProgress, 3.1415927f);
}

TEST_F(FrameworkMaterials, ACopySharesNothingMutableWithItsSource) {
  auto* source = make<StandardDiffuseMaterial>();
  source->_color = Math::kwVec4f(0.5f, 0.25f, 1.0f, 1.0f);
  // Rebuilt before copying, so that the source has attributes of its own that a careless copy
  // could share.
  source->updateInstanceAttrs();
  Sg::kwFxMaterial* copy = copyMaterial(source);
  ASSERT_NE(copy, nullptr);
  // The copy comes with a reference for the caller, handed to the fixture here.
  owned.push_back(copy);
  EXPECT_EQ(copy->getMeta(), StandardDiffuseMaterial::getClassMetaSafe());
  EXPECT_EQ(static_cast<StandardDiffuseMaterial*>(copy)->_color.y, 0.25f);
  ASSERT_NE(copy->_renderState, nullptr);
  // Separate lists are not enough, since two lists could still hold the same attribute objects,
  // and a change to one material would then show in the other.
  EXPECT_NE(copy->_renderState, source->_renderState);
  EXPECT_NE(copy->_instanceAttrs, source->_instanceAttrs);
  for (int i = 0; i < copy->_renderState->getCount(); ++i) {
    // Every attribute of the copy is compared with every one of the source, as a shared object
    // could sit at a different index in the two lists.
    for (int j = 0; source->_renderState != nullptr && j < source->_renderState->getCount(); ++j) {
      EXPECT_NE(copy->_renderState->getAt(i), source->_renderState->getAt(j)) << "attribute " << i << " shared";
    }
  }
  EXPECT_EQ(copyMaterial(nullptr), nullptr);
}

TEST_F(FrameworkMaterials, SystemMaterialsLookTheirEffectUpOnlyWhileTheToolsRun) {
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  ASSERT_NE(registry, nullptr);
  // The registry is shared state, so both flags are set to a known value first and are off again
  // at the end.
  registry->setBool("Pyrewell/@isRunning", false);
  registry->setBool("Saffrel/@isRunning", false);
  auto* effect = make<Sg::kwEffect>();
  auto* light = make<DeferredLightMaterial>();
  EXPECT_EQ(light->getBitField("_prepareAffectsRenderState"), 0) << "cleared when made";
  light->_effectHandle.assignObject(effect);
  // With both tools off the reload is a no-op for the handle, which keeps what was assigned.
  light->reloadEffect();
  EXPECT_EQ(light->_effectHandle.getObject(), effect) << "the handle stays as loaded";
  registry->setBool("Pyrewell/@isRunning", true);
  // With a tool running, the effect is looked up by its path. Nothing is loaded there, so the
  // handle ends up empty, and that is how the test sees that the lookup took place.
  light->reloadEffect();
  EXPECT_EQ(light->_effectHandle.getObject(), nullptr) << "\"shaders-shared:/light.kwz\" is not loaded";
  // The effect is put back and the first flag cleared, so the second flag has to trigger the
  // lookup alone.
  light->_effectHandle.assignObject(effect);
  registry->setBool("Pyrewell/@isRunning", false);
  registry->setBool("Saffrel/@isRunning", true);
  light->reloadEffect();
  EXPECT_EQ(light->_effectHandle.getObject(), nullptr);
  registry->setBool("Saffrel/@isRunning", false);
}

}  // namespace

namespace {

TEST_F(FrameworkMaterials, InterfaceMaterialsHaveTheirShadersAndDefaults) {
  const std::pair<Core::kwMetaObject*, const char*> cases[] = {
      {TrellisMaterial::getClassMetaSafe(), "shaders-shared:/Trellis.fx"},
      {MonochromeUnlitMaterial::getClassMetaSafe(), "shaders-shared:/MonochromeUnlit.fx"},
      {TrellisWipeMaterial::getClassMetaSafe(), "shaders-shared:/TrellisWipe.fx"},
  };
  for (const auto& [meta, shader] : cases) {
    // Checked before the cast below, which is valid for TrellisMaterial and classes derived from
    // it.
    ASSERT_TRUE(meta->isOfType(TrellisMaterial::getClassMetaSafe()));
    auto* m = static_cast<TrellisMaterial*>(meta->createInstance(nullptr));
    ASSERT_NE(m, nullptr);
    owned.push_back(m);
    EXPECT_STREQ(m->_fxFilename.c_str(), shader);
    EXPECT_EQ(m->_color.x, 1.0f);
    EXPECT_EQ(m->_textureTransform.m[0][0], 1.0f);
    EXPECT_NE(meta->getAttribute(Core::kwDataInheritanceAttribute::getClassMetaSafe(), false), nullptr)
        << meta->getName().c_str();
  }
  EXPECT_EQ(make<MonochromeUnlitMaterial>()->_monochromeScale, 0.9f);
  auto* wipe = make<TrellisWipeMaterial>();
  EXPECT_EQ(wipe->_wipeProgress, 1.0f);
  EXPECT_EQ(wipe->_wipeColor.w, 1.0f);
  EXPECT_NE(TrellisMaterial::getClassMetaSafe()->getMetaFieldByName("_textureName_diffuse")->getAttribute(
                FileDependencyAttribute::getClassMetaSafe()),
            nullptr);
  // The scale and the texture mark the material dirty.
  for (const char* name : {"_monochromeScale", "_textureName_diffuse", "_color"}) {
    // Just the presence of the function is checked here, through the derived class, for its own
    // field and for inherited ones.
    Core::kwMetaField* field = MonochromeUnlitMaterial::getClassMetaSafe()->getMetaFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    ASSERT_NE(field->getInvFunction(), nullptr) << name;
  }
}

// The interface's materials blend, write no depth and clamp their textures
// unless their file says otherwise; the texture options are two bits of
// their own word.
TEST_F(FrameworkMaterials, InterfaceMaterialsBlendWithoutDepthWritesAndKeepTheirTextureBits) {
  for (Core::kwMetaObject* meta : {TrellisMaterial::getClassMetaSafe(), TrellisPremultiplyAlphaMaterial::getClassMetaSafe(),
                                   TrellisWipeMaterial::getClassMetaSafe()}) {
    const char* name = meta->getName().c_str();
    auto* m = static_cast<Sg::kwFxMaterial*>(meta->createInstance(nullptr));
    ASSERT_NE(m, nullptr) << name;
    owned.push_back(m);
    EXPECT_EQ(m->getBitField("_blendingState"), 1) << name;
    EXPECT_EQ(m->getBitField("_depthWriteState"), 0) << name;
    EXPECT_EQ(m->getBitField("_wrapS"), 0) << name;
    EXPECT_EQ(m->getBitField("_wrapT"), 0) << name;
    EXPECT_EQ(m->getBitField("_depthTestState"), 1) << name << ": the rest as any material";
    Core::kwMetaField* compression = meta->getMetaFieldByName("_textureCompression_diffuse");
    Core::kwMetaField* mips = meta->getMetaFieldByName("_textureMips_diffuse");
    ASSERT_NE(compression, nullptr) << name;
    ASSERT_NE(mips, nullptr) << name;
    // Read through the bit-field descriptors: compression starts on and mips start off, so the
    // word starts as 1.
    EXPECT_EQ(static_cast<Core::kwBitFieldMetaField*>(compression)->getValue(m), 1) << name;
    EXPECT_EQ(static_cast<Core::kwBitFieldMetaField*>(mips)->getValue(m), 0) << name;
    EXPECT_NE(mips->getInvFunction(), nullptr) << name;
    EXPECT_NE(meta->getMetaFieldByName("_blendingState")->getInvFunction(), nullptr) << name;
    // The raw storage word is not persistent; the options in it have named fields of their own.
    EXPECT_FALSE(meta->getMetaFieldByName("_bfStorage__0")->isPersistent()) << name;
    // Switching the mips on sets bit 1 of the word.
    static_cast<Core::kwBitFieldMetaField*>(mips)->setValueFromInt(m, 1);
    // Compression is bit 0 and was already on, mips are bit 1, so the word becomes 1 + 2 = 3.
    // Comparing the whole word also shows that the setter left the other bits alone.
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(meta->getMetaFieldByName("_trellisMaterialBitfield")->valueIn(m)), 3u)
        << name;
    // The rebuilt state: blending on, depth writes off.
    m->updateInstanceAttrs();
    // The attributes are looked up after the rebuild, which turns the material's bits into render
    // state.
    auto* blend = instanceAttr<Attrs::kwBlendStateAttr>(m);
    auto* depth = instanceAttr<Attrs::kwDepthWriteStateAttr>(m);
    ASSERT_NE(blend, nullptr) << name;
    ASSERT_NE(depth, nullptr) << name;
    EXPECT_TRUE(blend->_enabled) << name;
    EXPECT_FALSE(depth->_enabled) << name;
  }
  EXPECT_STREQ(make<TrellisPremultiplyAlphaMaterial>()->_fxFilename.c_str(), "shaders-shared:/TrellisPremultiplyAlpha.fx");
  // A direct construction has the same words as a reflected one.
  TrellisMaterial direct;
  // The local object and the reflected one get their defaults by different routes; a default given
  // on just one of them shows up as a difference in these three words. The local object is
  // destroyed with the scope and is not put in owned.
  auto* reflected = make<TrellisMaterial>();
  EXPECT_EQ(direct._customMaterialBitfield, reflected->_customMaterialBitfield);
  EXPECT_EQ(direct._customMaterialBitfield2, reflected->_customMaterialBitfield2);
  EXPECT_EQ(direct._trellisMaterialBitfield, reflected->_trellisMaterialBitfield);
}

TEST_F(FrameworkMaterials, TheWipeProgressReachesTheShaderAsAnAngleAtOnceAndTheColourAtTheRebuild) {
  auto* wipe = make<TrellisWipeMaterial>();
  Core::kwMetaField* progress = TrellisWipeMaterial::getClassMetaSafe()->getMetaFieldByName("_wipeProgress");
  Core::kwMetaField* colour = TrellisWipeMaterial::getClassMetaSafe()->getMetaFieldByName("_wipeColor");
  ASSERT_NE(progress, nullptr);
  ASSERT_NE(progress->getInvFunction(), nullptr);
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(colour->getInvFunction(), nullptr);
  // The angle is (2 * progress - 1) * pi, so 0 gives -pi, 0.5 gives 0 and 1 gives pi.
  const std::pair<float, float> angles[] = {{0.0f, -3.1415927f}, {0.5f, 0.0f}, {1.0f, 3.1415927f}};
  for (const auto& [value, angle] : angles) {
    wipe->_wipeProgress = value;
    // Cleared so that the check at the end of the pass can tell whether the function marked the
    // material.
    wipe->_dirty = 0;
    progress->getInvFunction()(wipe);
    // No rebuild has run before the first pass, so the function itself has to create the
    // attribute; later passes reuse it.
    auto* attr = instanceAttr<TrellisWipeParametersAttr>(wipe);
    ASSERT_NE(attr, nullptr) << "made when missing";
    EXPECT_FLOAT_EQ(attr->_wipeProgress, angle) << value;
    EXPECT_EQ(wipe->_dirty, 0) << "no rebuild for the progress";
  }
  // The colour waits for the rebuild.
  wipe->_wipeColor = Math::kwVec4f(0.25f, 0.5f, 0.75f, 1.0f);
  wipe->_dirty = 0;
  colour->getInvFunction()(wipe);
  EXPECT_EQ(wipe->_dirty, 1);
  // The field already holds 0.25, but the attribute still has the default 1 until the rebuild
  // copies the colour over.
  EXPECT_EQ(instanceAttr<TrellisWipeParametersAttr>(wipe)->_wipeColor.x, 1.0f);
  wipe->updateInstanceAttrs();
  auto* attr = instanceAttr<TrellisWipeParametersAttr>(wipe);
  ASSERT_NE(attr, nullptr);
  EXPECT_EQ(attr->_wipeColor.x, 0.25f);
  EXPECT_EQ(attr->_wipeColor.z, 0.75f);
  // The progress left by the last pass above, 1, has to survive the rebuild as pi.
  EXPECT_FLOAT_EQ(attr->_wipeProgress, 3.1415927f);
  // One attribute, however often it is updated.
  int count = 0;
  // Counted by hand because instanceAttr stops at the first match and would hide a duplicate.
  for (int i = 0; i < wipe->_renderState->getCount(); ++i) {
    if (wipe->_renderState->getAt(i)->getMeta() == TrellisWipeParametersAttr::getClassMetaSafe()) ++count;
  }
  EXPECT_EQ(count, 1);
  // A plain interface material has no wipe attribute.
  auto* plain = make<TrellisMaterial>();
  plain->updateInstanceAttrs();
  EXPECT_EQ(instanceAttr<TrellisWipeParametersAttr>(plain), nullptr);
}

// Adds nothing to the device fixture but a suite name; device, helper, counter and value come from
// the base.
class WipeParameters : public Gfx::DeviceTest {};

TEST_F(WipeParameters, TheAttributeWritesItsConstantsOnlyOnceItHasLookedThemUp) {
  auto* attr = static_cast<TrellisWipeParametersAttr*>(
      TrellisWipeParametersAttr::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(attr, nullptr);
  // The indices are static and so shared by all attributes of the class; -1 stands for not looked
  // up yet. They are reset because an earlier use could have left them set.
  TrellisWipeParametersAttr::__wipeColorHandle = -1;
  TrellisWipeParametersAttr::__wipeProgressHandle = -1;
  attr->_wipeColor = Math::kwVec4f(0.5f, 0.25f, 0.125f, 1.0f);
  attr->_wipeProgress = -3.1415927f;
  // Taken just before apply, so that an unchanged value afterwards shows the call did nothing.
  const uint32_t before = counter();
  attr->apply(device);
  EXPECT_EQ(counter(), before) << "no indices yet: nothing written";
  // Looks both indices up and writes the current values in the same call, as the constants read
  // below already hold them.
  attr->synchronizeDefault(device);
  ASSERT_GE(TrellisWipeParametersAttr::__wipeColorHandle, 0);
  ASSERT_GE(TrellisWipeParametersAttr::__wipeProgressHandle, 0);
  EXPECT_NE(TrellisWipeParametersAttr::__wipeColorHandle, TrellisWipeParametersAttr::__wipeProgressHandle);
  // Float 1 of the constant is the colour's y, 0.25, which differs from its neighbours 0.5 and
  // 0.125.
  EXPECT_EQ(value<float>(helper->getConstant(TrellisWipeParametersAttr::__wipeColorHandle), 1), 0.25f);
  EXPECT_EQ(value<float>(helper->getConstant(TrellisWipeParametersAttr::__wipeProgressHandle)), -3.1415927f);
  // The indices are the helper's own for the two names.
  EXPECT_EQ(helper->getConstantIndex(Core::kwStringRef("_wipeProgress")), TrellisWipeParametersAttr::__wipeProgressHandle);
  attr->_wipeProgress = 0.0f;
  // The same call that did nothing before now writes, since the indices are known: 0 replaces
  // minus pi.
  attr->apply(device);
  EXPECT_EQ(value<float>(helper->getConstant(TrellisWipeParametersAttr::__wipeProgressHandle)), 0.0f);
  attr->release();
  // The indices belong to this test's helper, but the statics outlive it, so they go back to not
  // looked up.
  TrellisWipeParametersAttr::__wipeColorHandle = -1;
  TrellisWipeParametersAttr::__wipeProgressHandle = -1;
}

}  // namespace
