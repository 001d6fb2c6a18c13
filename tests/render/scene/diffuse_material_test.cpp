#include <gtest/gtest.h>

#include <string>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/text/hash.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/diffuse_material.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {
namespace {

class DiffuseMaterial : public Gfx::GfxTest {
 protected:
  kwDiffuseMaterial* make() {
    material = static_cast<kwDiffuseMaterial*>(kwDiffuseMaterial::getClassMetaSafe()->createInstance(nullptr));
    return material;
  }
  void TearDown() override {
    Core::kwObjectRelease(material);
    Gfx::GfxTest::TearDown();
  }
  template <class A>
  A* attr() {
    Attrs::kwAttrList* state = material->_renderState;
    for (int i = 0; state != nullptr && i < state->getCount(); ++i)
      if (state->getAt(i) != nullptr && state->getAt(i)->getMeta() == A::getClassMetaSafe())
        return static_cast<A*>(state->getAt(i));
    return nullptr;
  }
  std::string imageNamespace() {
    auto* bind = attr<Attrs::kwTextureBindAttr2>();
    if (bind == nullptr || bind->_texture == nullptr) return "<none>";
    Core::kwHandle& h = bind->_texture->_imageHandle;
    if (h.isNull()) return "<null>";
    const char* ns = h.getNamespace().getText();
    const char* name = h.getName().getText();
    return std::string(ns != nullptr ? ns : "?") + "." + (name != nullptr ? name : "?");
  }
  kwDiffuseMaterial* material = nullptr;
};

TEST_F(DiffuseMaterial, GeneratedNamesAreShortenedPast46Characters) {
  const std::string rock = "textures:/kwDiffuseMaterial_rock_10";
  EXPECT_EQ(rock.size(), 35u);
  EXPECT_EQ(kwShortenTextureName(rock), rock);
  const std::string n46 = "textures:/" + std::string(36, 'a');
  EXPECT_EQ(kwShortenTextureName(n46), n46);
  const std::string n47 = n46 + "b";
  const std::string want = n47.substr(0, 37) + "_" + std::to_string(Core::kwHashMemory(n47.data(), n47.size()));
  EXPECT_EQ(kwShortenTextureName(n47), want);
  EXPECT_LE(want.size(), 48u);
  EXPECT_EQ(kwTextureFileName("textures:/rocks/rock.kwz"), "rock");
  EXPECT_EQ(kwTextureFileName("rock"), "rock");
}

TEST_F(DiffuseMaterial, TheTextureIsTheGeneratedNameTheDefaultOrTheMissingImage) {
  make();
  material->updateInstanceAttrs();
  EXPECT_EQ(imageNamespace(), "default.image");
  material->_textureName_diffuse = Core::kwStringRef("textures:/rocks/rock.kwz");
  material->_useOriginalTextureName = false;
  material->updateInstanceAttrs();
  EXPECT_EQ(imageNamespace(), "kwDiffuseMaterial_rock_10.image");
  material->_useOriginalTextureName = true;  // a file that is not there
  material->updateInstanceAttrs();
  EXPECT_EQ(imageNamespace(), "missing.image");
}

TEST_F(DiffuseMaterial, WhiteAndTheIdentityWithin5e7AddNoAttributes) {
  make();
  material->updateInstanceAttrs();
  EXPECT_EQ(attr<Attrs::kwColorAttr>(), nullptr);
  EXPECT_EQ(attr<Attrs::kwTextureMatrixAttr>(), nullptr);
  material->_color = Math::kwVec4f(1, 1, 1, 0.9999999f);
  material->_textureTransform.m[3][0] = 4e-7f;
  material->updateInstanceAttrs();
  EXPECT_EQ(attr<Attrs::kwColorAttr>(), nullptr);
  EXPECT_EQ(attr<Attrs::kwTextureMatrixAttr>(), nullptr);
  material->_color = Math::kwVec4f(1, 1, 1, 0.999f);
  material->_textureTransform.m[3][0] = 0.25f;
  material->updateInstanceAttrs();
  ASSERT_NE(attr<Attrs::kwColorAttr>(), nullptr);
  EXPECT_EQ(attr<Attrs::kwColorAttr>()->_color.w, 0.999f);
  ASSERT_NE(attr<Attrs::kwTextureMatrixAttr>(), nullptr);
  EXPECT_EQ(attr<Attrs::kwTextureMatrixAttr>()->_m.m[3][0], 0.25f);
  material->_color = Math::kwVec4f(1, 1, 1, 1);
  material->updateInstanceAttrs();
  EXPECT_EQ(attr<Attrs::kwColorAttr>(), nullptr) << "white again takes it away";
}

}  // namespace
}  // namespace Sg
