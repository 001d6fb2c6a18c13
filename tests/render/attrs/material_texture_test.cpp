/*
 * Checks the way from a technique's sampler to a bound texture: the sampler's name becomes a field
 * name, the field's text a path, the path is checked, and the file is loaded or found through its
 * handle. The first two tests check the name and path rules alone. The others run a whole material
 * over a file in memory that is reached through a virtual device. They also follow who loaded a
 * file, since a material unloads what it loaded when it is released.
 */
#include <string>
#include <vector>

#include "core/io/file_context.h"
#include "core/object/handles/handle_name.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "gfx/image/image2.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/material_classes.h"
#include "tests/render/attrs/attr_fixture.h"
#include "tests/support/report_capture.h"

// Technique samplers bind textures named by the material's string fields;
// texture files load from the data folders only.

#define KW_FIELDS_kwTexturedMaterial(F)     \
  F(baseTexture, Core::kwStringMetaField)   \
  F(diffuseTexture, Core::kwStringMetaField) \
  F(numberTexture, Core::kwFloatMetaField)

// Its fields carry the names that samplers are turned into, so "baseSampler" finds baseTexture.
// numberTexture has a fitting name but is a float, which shows that the kind of the field is
// checked as well.
class kwTexturedMaterial : public Sg::kwFxMaterial {
  KW_CLASS(kwTexturedMaterial, Sg::kwFxMaterial, KW_FIELDS_kwTexturedMaterial)
  kwTexturedMaterial() = default;
  Core::kwStringRef baseTexture;
  Core::kwStringRef diffuseTexture;
  float numberTexture = 0.0f;
};
KW_REGISTER_CLASS(kwTexturedMaterial, KW_FIELDS_kwTexturedMaterial)

namespace Attrs {
namespace {

bool reported(const Core::kwReportCapture& capture, const char* text) {
  for (const auto& r : capture.reports()) {
    // Looks for a part of the text, so the tests depend on a few telling words and not on the
    // whole message.
    if (r.text.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(MaterialSamplerNames, EverySamplerBecomesTextureInAnyCaseWithinTheBuffer) {
  // "Sampler" and "Texture" have seven letters each, so the length does not change: 248 + 7 = 255
  // characters still fit, and 256 do not. A name that does not fit leaves an empty string, not a
  // shortened one that could match another field.
  struct Case {
    std::string name;
    bool fits;
    std::string want;
  } cases[] = {
      {"diffuseSampler", true, "diffuseTexture"},
      {"baseSAMPLER", true, "baseTexture"},
      {"samplerOneSampLER", true, "TextureOneTexture"},
      {"sample", true, "sample"},
      {"", true, ""},
      {std::string(248, 'a') + "Sampler", true, std::string(248, 'a') + "Texture"},
      {std::string(249, 'a') + "Sampler", false, ""},
  };
  for (const Case& c : cases) {
    // Left unset on purpose: the function has to write a closing zero even when it refuses the
    // name.
    char out[Sg::kSamplerFieldNameSize];
    EXPECT_EQ(Sg::kwSamplerFieldName(c.name.c_str(), out), c.fits) << c.name.size();
    EXPECT_EQ(std::string(out), c.want) << c.name.size();
  }
}

TEST(MaterialPaths, OnlyDataFoldersAndPathsThatStayInsideThemLoad) {
  // Two dots count only as a whole step of the path, so "..checker" and "a..b" pass. Backslashes
  // separate steps too. "/a/../../b.kwz" goes one folder down and two up, which ends above the
  // root. The last column is a part of the expected report, or null where the path is accepted.
  struct Case {
    const char* path;
    bool data;
    const char* why;
  } cases[] = {
      {"textures:/checker.kwz", true, nullptr},
      {"textures-shared:/sub/dir/checker.kwz", true, nullptr},
      {"textures:/..checker/a..b.kwz", true, nullptr},
      {"host:/etc/checker.kwz", false, "storage medium"},
      {"ram:/checker.kwz", false, "storage medium"},
      {"cwd:/checker.kwz", false, "program folder"},
      {"app:/checker.kwz", false, "program folder"},
      {"textures:/../levels/x.kwz", false, "leaves"},
      {"textures:/a/../../b.kwz", false, "leaves"},
      {"textures:\\..\\b.kwz", false, "leaves"},
      {"checker.kwz", false, "names no data folder"},
      {"/abs/checker.kwz", false, "names no data folder"},
      {":/checker.kwz", false, "names no data folder"},
      {"te xt:/checker.kwz", false, "names no data folder"},
  };
  for (const Case& c : cases) {
    Core::kwReportCapture capture;
    EXPECT_EQ(Sg::kwIsDataMediaPath(c.path, "Texture"), c.data) << c.path;
    if (c.why != nullptr) {
      EXPECT_TRUE(reported(capture, c.why)) << c.path;
    }
  }
}

// "textures:" over "ram:/tex/" holding checker.kwx: an object file of one
// image named "image".
class MaterialTextureTest : public AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    Gfx::kwImage2::getClassMetaSafe();
    kwTexturedMaterial::getClassMetaSafe();
    ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/tex/checker.kwx", file.data(),
                                                                 static_cast<uint32_t>(file.size()), true),
              0);
    // From here on "textures:/checker.kwx" reads the memory file "ram:/tex/checker.kwx".
    ASSERT_EQ(Core::kwFileContext::getInstance()->addVirtualDevice("ram:/tex/", "textures"), 0);
    material = make<kwTexturedMaterial>();
    material->setName("textured");
    effect = make<Sg::kwEffect>();
    technique = make<Sg::kwTechnique>();
    effect->_techniqueList->append(technique);
    material->_effectHandle.assignObject(effect);
    dependencies().clear();
    // The callback is a plain function pointer, so the lambda can capture nothing. That is why the
    // paths are kept in a static list, which outlives the test and has to be cleared before each
    // one.
    Sg::kwFxMaterial::_addFileDependencyCallback = [](const char* path) { dependencies().push_back(path); };
  }
  void TearDown() override {
    // The callback belongs to the class and not to one material, so it would otherwise stay set
    // for later tests.
    Sg::kwFxMaterial::_addFileDependencyCallback = nullptr;
    // The material is null here when the test has already released it.
    Core::kwObjectRelease(material);
    Core::kwObjectRelease(technique);
    Core::kwObjectRelease(effect);
    AttrTest::TearDown();
  }
  static std::vector<std::string>& dependencies() {
    static std::vector<std::string> paths;
    return paths;
  }
  Sg::kwTechniqueSampler* sampler(const std::string& name, int unit) {
    auto* s = make<Sg::kwTechniqueSampler>();
    s->setName(name.c_str());
    s->_unitID = unit;
    technique->_samplerList->append(s);
    s->release();
    // Still valid after the release, because the technique's list holds a reference.
    return s;
  }
  static Core::kwObject* checkerImage() {
    // Names the image by its file's name, without folder or ending, and loads nothing: the result
    // is null while the file is not loaded.
    Core::kwHandle h(Core::kwHandleName(Core::kwName("checker"), Core::kwName("image")));
    return h.getObject();
  }

  std::string file = "<kwx>\n<object refname=\"image\" type=\"kwImage2\" root=\"true\"/>\n</kwx>\n";
  kwTexturedMaterial* material = nullptr;
  Sg::kwEffect* effect = nullptr;
  Sg::kwTechnique* technique = nullptr;
};

TEST_F(MaterialTextureTest, SamplersBindTheTexturesTheirFieldsNameInSamplerOrder) {
  Sg::kwTechniqueSampler* base = sampler("baseSAMPLER", 0);
  base->_wrapS = Gfx::KW_GFX_TEXTURE_WRAP_CLAMP;
  base->_wrapT = Gfx::KW_GFX_TEXTURE_WRAP_REPEAT;
  // The two filters differ, so that swapping them would show.
  base->_minFilter = Gfx::KW_GFX_TEXTURE_FILTER_NEAREST;
  base->_magFilter = Gfx::KW_GFX_TEXTURE_FILTER_LINEAR;
  Sg::kwTechniqueSampler* diffuse = sampler("diffuseSampler", 2);
  // This sampler takes its wrap and filters from the material's bit field instead of its own
  // values.
  diffuse->_useDefaultState = true;
  sampler("numberSampler", 3);                       // a float field: not bound
  sampler("missingSampler", 4);                      // no such field
  sampler(std::string(300, 'x') + "Sampler", 5);     // longer than the buffer
  sampler("", 6);
  material->baseTexture = Core::kwStringRef("ram:/tex/checker.kwx");  // a medium, not a data folder
  material->diffuseTexture = Core::kwStringRef("textures:/checker.kwx");
  // Clears the low six bits, then puts 2 into the first three and 0 into the next three: the wrap
  // in S and in T, as the checks below confirm.
  material->_customMaterialBitfield2 = (material->_customMaterialBitfield2 & ~0x3Fu) | 2u | (0u << 3);
  Core::kwReportCapture capture;
  material->updateInstanceAttrs();
  material->createInstanceAttrs();
  EXPECT_TRUE(reported(capture, "storage medium"));
  EXPECT_TRUE(reported(capture, "longer than 255 characters"));
  kwAttrList* list = material->getInstanceAttrList(0);
  ASSERT_NE(list, nullptr);
  // Of the six samplers only the first two bind. The base one does so although its path was
  // refused, because its handle still names an image.
  ASSERT_EQ(list->getCount(), 2 + 8) << "two bindings, then the render state";
  auto* first = dynamic_cast<kwTextureBindAttr2*>(list->getAt(0));
  auto* second = dynamic_cast<kwTextureBindAttr2*>(list->getAt(1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first->_texture, nullptr);
  ASSERT_NE(second->_texture, nullptr);
  EXPECT_EQ(first->_cachedUnitID, 0);
  EXPECT_EQ(first->_texture->_wrapS, int{Gfx::KW_GFX_TEXTURE_WRAP_CLAMP});
  EXPECT_EQ(first->_texture->_magFilter, int{Gfx::KW_GFX_TEXTURE_FILTER_LINEAR});
  EXPECT_EQ(first->_texture->_minFilter, int{Gfx::KW_GFX_TEXTURE_FILTER_NEAREST});
  EXPECT_EQ(second->_cachedUnitID, 2);
  EXPECT_EQ(second->_texture->_wrapS, 2) << "the material's wrap";
  EXPECT_EQ(second->_texture->_wrapT, 0);
  EXPECT_EQ(second->_texture->_minFilter, int{Gfx::KW_GFX_TEXTURE_FILTER_LINEAR});
  // Only the data folder's path loaded the file; the handles name the
  // image by the file's name, so both show it now.
  Core::kwObject* image = checkerImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(second->_texture->_imageHandle.getObject(), image);
  EXPECT_EQ(first->_texture->_imageHandle.getObject(), image);
  ASSERT_NE(material->_filesLoaded, nullptr);
  ASSERT_EQ(material->_filesLoaded->getCount(), 1);
  EXPECT_EQ(std::string((*material->_filesLoaded)[0].c_str()), "textures:/checker.kwx");
  EXPECT_EQ(dependencies(), (std::vector<std::string>{"textures:/checker.kwx"}));
  // The diffuse image is the one of the "Diffuse" sampler's unit.
  Gfx::kwImage2* diffuseImage = material->getDiffuseImage();
  EXPECT_EQ(diffuseImage, image);
  // getDiffuseImage hands out a reference, which must go before the check at the end that the
  // image is gone.
  Core::kwObjectRelease(diffuseImage);
  // Releasing the material unloads what it loaded.
  Core::kwObjectRelease(material);
  // Keeps TearDown from releasing the material a second time.
  material = nullptr;
  EXPECT_EQ(checkerImage(), nullptr);
}

TEST_F(MaterialTextureTest, AMissingFileKeepsAnUnresolvedHandleAndALoadedOneIsNotLoadedAgain) {
  sampler("baseSampler", 1);
  material->baseTexture = Core::kwStringRef("textures:/absent.kwx");
  Core::kwReportCapture capture;
  material->createInstanceAttrs();
  EXPECT_TRUE(reported(capture, "could not be loaded"));
  kwAttrList* list = material->getInstanceAttrList(0);
  ASSERT_NE(list, nullptr);
  auto* bind = dynamic_cast<kwTextureBindAttr2*>(list->getAt(0));
  ASSERT_NE(bind, nullptr);
  EXPECT_FALSE(bind->_texture->_imageHandle.isNull());
  // The handle keeps the name without an object behind it, so it can still resolve if the image is
  // loaded later, as the base sampler's does in the test above.
  EXPECT_EQ(bind->_texture->_imageHandle.getObject(), nullptr);
  // The list of loaded files is made only when a load succeeds, so a failed one leaves it null.
  EXPECT_EQ(material->_filesLoaded, nullptr);
  EXPECT_TRUE(dependencies().empty());
  // The texture draws the placeholder rule: without an image, nothing binds.
  bind->apply(device);

  // A second material naming a loaded file finds it by its handle.
  Core::kwHandle loaded = material->loadTexture("textures:/checker.kwx", "image", false, true);
  ASSERT_NE(loaded.getObject(), nullptr);
  auto* other = make<kwTexturedMaterial>();
  // This call does ask for a dependency, but none is noted because the image is already there and
  // no file is read.
  Core::kwHandle again = other->loadTexture("textures:/checker.kwx", "image", true, true);
  EXPECT_EQ(again.getObject(), loaded.getObject());
  EXPECT_EQ(other->_filesLoaded, nullptr) << "nothing new was loaded";
  EXPECT_TRUE(dependencies().empty()) << "the first load asked for no dependency";
  other->release();
  ASSERT_NE(material->_filesLoaded, nullptr);
  // The other material loaded nothing and so unloads nothing; the file stays with the one that
  // loaded it.
  EXPECT_EQ(material->_filesLoaded->getCount(), 1);
}

}  // namespace
}  // namespace Attrs
