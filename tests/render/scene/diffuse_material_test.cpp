/*
 * Checks how materials turn their fields into render attributes and into the names of generated
 * textures. The first fixture changes a material's fields, calls updateInstanceAttrs and searches
 * the render state for the attribute it expects. The second sets up a material, an effect and
 * samplers whose names say which textures to combine; a callback set on the class records each
 * request in a static list instead of making an image. That list and the callback outlive a test,
 * so they are reset around each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/text/hash.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/diffuse_material.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {

// A material with texture fields for the pieces diffuse and detail (and a
// long one), the detail one without mip-maps.
#define KW_FIELDS_kwTwoTextureMaterial(F)                                    \
  F(_textureName_diffuse, Core::kwStringMetaField)                              \
  F(_textureName_detail, Core::kwStringMetaField)                              \
  F(_textureName_long, Core::kwStringMetaField)                              \
  F(_textureMips_detail, Core::kwBoolMetaField)

// The field names are part of the lookup: the piece detail in a sampler's name leads to
// _textureName_detail, and a piece with no such field cannot be bound.
class kwTwoTextureMaterial : public kwFxMaterial {
  KW_CLASS(kwTwoTextureMaterial, kwFxMaterial, KW_FIELDS_kwTwoTextureMaterial)
  kwTwoTextureMaterial() = default;
  Core::kwStringRef _textureName_diffuse;
  Core::kwStringRef _textureName_detail;
  Core::kwStringRef _textureName_long;
  bool _textureMips_detail = true;
};
KW_REGISTER_CLASS(kwTwoTextureMaterial, KW_FIELDS_kwTwoTextureMaterial)

namespace {

class DiffuseMaterial : public Gfx::GfxTest {
 protected:
  kwDiffuseMaterial* make() {
    material = static_cast<kwDiffuseMaterial*>(kwDiffuseMaterial::getClassMetaSafe()->createInstance(nullptr));
    return material;
  }
  void TearDown() override {
    // The material goes first, while the graphics set-up of the base fixture is still there.
    Core::kwObjectRelease(material);
    Gfx::GfxTest::TearDown();
  }
  // Finds the first attribute whose class is exactly A, or null when there is no render state or
  // no match. The pointer is borrowed from the list and an update may take the attribute away, so
  // tests ask again after each update.
  template <class A>
  A* attr() {
    Attrs::kwAttrList* state = material->_renderState;
    for (int i = 0; state != nullptr && i < state->getCount(); ++i)
      if (state->getAt(i) != nullptr && state->getAt(i)->getMeta() == A::getClassMetaSafe())
        return static_cast<A*>(state->getAt(i));
    return nullptr;
  }
  // Gives the image handle as namespace.name. A missing attribute or texture, a null handle and an
  // unknown name give different texts, so a failed check tells how far the set-up got.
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
  // The first 37 characters, an underscore and the hash leave ten digits within the limit of 48.
  // The hash is taken over the whole name, so names that differ only past the cut, like this one
  // in its b, still come out different unless their hashes collide.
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
  // With this off, the name is built from the class and the bare file name, so rock.kwz in the
  // folder rocks gives rock in the middle; the file itself need not exist.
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
  // Both values differ from white and the identity, by about 1e-7 and 4e-7, but stay under the
  // limit of 5e-7. The 0.001 and 0.25 further down lie far beyond it.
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
  // The attribute of the update before is still in the state here, so this update has to remove it
  // and not just skip adding one.
  material->_color = Math::kwVec4f(1, 1, 1, 1);
  material->updateInstanceAttrs();
  EXPECT_EQ(attr<Attrs::kwColorAttr>(), nullptr) << "white again takes it away";
}

TEST_F(DiffuseMaterial, TextureNameIsThePropertyOverTheDiffuseNameAndTheMatrixAndColourAnimate) {
  make();
  Core::kwMetaObject* meta = kwDiffuseMaterial::getClassMetaSafe();
  Core::kwMetaField* property = meta->getMetaFieldByName("_textureName");
  ASSERT_NE(property, nullptr);
  // Field numbers start with the inherited ones, so the parent's count is the number of the first
  // field the class adds: with 10 inherited, the property is 10 and the diffuse name 11.
  const int at = meta->getParent()->getMetaFieldCount();
  EXPECT_EQ(meta->getMetaField(at), property) << "the first field of the class";
  EXPECT_EQ(meta->getMetaField(at + 1)->_fieldName, Core::kwStringRef("_textureName_diffuse"));
  material->_dirty = 0;
  property->setFieldFromString(material, "textures:/rocks/rock.kwz", nullptr);
  EXPECT_STREQ(material->_textureName_diffuse.c_str(), "textures:/rocks/rock.kwz");
  EXPECT_EQ(material->_dirty, 1);
  Core::kwStringRef text;
  property->getFieldString(text, material, nullptr);
  EXPECT_NE(std::string(text.c_str()).find("textures:/rocks/rock.kwz"), std::string::npos);
  // Assigned to itself: nothing stored, the material dirty all the same.
  const char* kept = material->_textureName_diffuse.c_str();
  material->_dirty = 0;
  property->setFieldFromString(material, "textures:/rocks/rock.kwz", nullptr);
  // This compares the addresses, not the characters: an equal address shows that the string was
  // kept.
  EXPECT_EQ(material->_textureName_diffuse.c_str(), kept);
  EXPECT_EQ(material->_dirty, 1);

  struct Animated {
    const char* field;
    int target;
  };
  for (Animated a : {Animated{"_textureTransform", kAnimationTargetTextureMatrix},
                     Animated{"_color", kAnimationTargetColor}}) {
    auto* attribute = static_cast<kwAnimatableAttribute*>(
        meta->getMetaFieldByName(a.field)->getAttribute(kwAnimatableAttribute::getClassMetaSafe()));
    ASSERT_NE(attribute, nullptr) << a.field;
    EXPECT_EQ(attribute->_value, a.target) << a.field;
  }
}

class ProceduralSampler : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    Gfx::GfxTest::SetUp();
    material = static_cast<kwTwoTextureMaterial*>(kwTwoTextureMaterial::getClassMetaSafe()->createInstance(nullptr));
    material->_fxFilename = Core::kwStringRef("shaders-shared:/effects/skin.kwx");
    material->_textureName_diffuse = Core::kwStringRef("textures:/skins/face.kwz");
    material->_textureName_detail = Core::kwStringRef("textures:/pores.kwz");
    list = static_cast<Attrs::kwAttrList*>(Attrs::kwAttrList::getClassMetaSafe()->createInstance(nullptr));
    calls.clear();
    // The lambda captures nothing, so it reaches calls only because that is static. It leaves the
    // image argument alone, so no image is made, and the strings are copied since the pointers
    // belong to the caller.
    kwFxMaterial::_proceduralSamplerCallback = [](Gfx::kwImage2**, const char* texture, const char* script,
                                                  const char* const* sources, int count, bool compression,
                                                  bool mipMaps) {
      Call c{texture, script, {}, compression, mipMaps};
      for (int i = 0; i < count; ++i) c.sources.emplace_back(sources[i]);
      calls.push_back(c);
    };
  }
  void TearDown() override {
    kwFxMaterial::_proceduralSamplerCallback = nullptr;
    Core::kwObjectRelease(list);
    Core::kwObjectRelease(effect);
    for (Core::kwObject* o : samplers) o->release();
    Core::kwObjectRelease(material);
    Gfx::GfxTest::TearDown();
  }
  kwTechniqueSampler* sampler(const char* name) {
    auto* s = static_cast<kwTechniqueSampler*>(kwTechniqueSampler::getClassMetaSafe()->createInstance(nullptr));
    s->setName(name);
    samplers.push_back(s);
    return s;
  }
  // An effect whose annotation table lists the samplers, each with one
  // "OptScript" annotation (objects beyond the annotation list have none).
  void annotate(std::initializer_list<std::pair<kwTechniqueSampler*, const char*>> entries, int annotated) {
    effect = static_cast<kwEffect*>(kwEffect::getClassMetaSafe()->createInstance(nullptr));
    effect->_annotations =
        static_cast<kwObjectAnnotationTable*>(kwObjectAnnotationTable::getClassMetaSafe()->createInstance(nullptr));
    int i = 0;
    for (auto [s, value] : entries) {
      effect->_annotations->_objects->append(s);
      // The objects and the annotations are two lists matched by position. With two samplers and
      // annotated = 1, both go into the first list but just the one at 0 gets an entry in the
      // second.
      if (i++ >= annotated) continue;
      auto* annotations =
          static_cast<kwEffectAnnotationList*>(kwEffectAnnotationList::getClassMetaSafe()->createInstance(nullptr));
      auto* a = static_cast<kwEffectAnnotation*>(kwEffectAnnotation::getClassMetaSafe()->createInstance(nullptr));
      a->_name = Core::kwStringRef("optscript");
      a->_value = Core::kwStringRef(value);
      annotations->append(a);
      a->release();
      effect->_annotations->_annotations->append(annotations);
      annotations->release();
    }
    material->_effectHandle.assignObject(effect);
  }
  struct Call {
    std::string texture;
    std::string script;
    std::vector<std::string> sources;
    bool compression;
    bool mipMaps;
  };
  static inline std::vector<Call> calls;
  kwTwoTextureMaterial* material = nullptr;
  kwEffect* effect = nullptr;
  Attrs::kwAttrList* list = nullptr;
  std::vector<Core::kwObject*> samplers;
};

TEST_F(ProceduralSampler, TheSourcesNameTheTextureAndTheirFlagsEndIt) {
  // The name splits at the underscores: SKIN matches the effect file's name, skin, whatever the
  // case, diffuse leads to face and detail to pores. These make up the texture's name, while the
  // script's name keeps the sampler's own spelling.
  EXPECT_EQ(material->addProceduralSampler(sampler("SKIN_diffuse_detail"), list), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].texture, "textures:/skin_face_pores_10") << "no compression fields: 1; detail without mip-maps: 0";
  EXPECT_EQ(calls[0].sources, (std::vector<std::string>{"textures:/skins/face.kwz", "textures:/pores.kwz"}));
  EXPECT_EQ(calls[0].script, "shaders-shared:/effects/SKIN_diffuse_detail.xml");
  ASSERT_EQ(list->getCount(), 1) << "bound with the unresolved generated name";

  material->_textureMips_detail = true;
  EXPECT_EQ(material->addProceduralSampler(sampler("skin__diffuse__"), list), 0) << "empty pieces are dropped";
  EXPECT_EQ(calls.back().texture, "textures:/skin_face_11");

  // Another prefix, or a piece without a texture name, binds nothing.
  calls.clear();
  // These fail for different reasons: the prefix is not the effect's name, the piece normal leads
  // to no texture name, and the name for long is still empty. None of them may reach the callback.
  EXPECT_EQ(material->addProceduralSampler(sampler("detailSampler"), list), 1);
  EXPECT_EQ(material->addProceduralSampler(sampler("skin_diffuse_normal"), list), 1);
  EXPECT_EQ(material->addProceduralSampler(sampler("skin_long"), list), 1) << "an empty name";
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(list->getCount(), 2);

  // A name past 46 characters is shortened by the hash rule.
  material->_textureName_long = Core::kwStringRef("textures:/a_rather_long_texture_file_name.kwz");
  EXPECT_EQ(material->addProceduralSampler(sampler("skin_long_diffuse"), list), 0);
  // The full name has 54 characters, 8 past the limit. The underscores inside the file's name do
  // not split it.
  const std::string full = "textures:/skin_a_rather_long_texture_file_name_face_11";
  EXPECT_EQ(calls.back().texture, kwShortenTextureName(full));
  EXPECT_EQ(calls.back().texture.size(), 37u + 1u + std::to_string(Core::kwHashMemory(full.data(), full.size())).size());
}

TEST_F(ProceduralSampler, AnOptScriptAnnotationReplacesThePrefixWherebothListsHoldIt) {
  kwTechniqueSampler* blended = sampler("SKIN_diffuse_detail");
  kwTechniqueSampler* beyond = sampler("skin_diffuse");
  annotate({{blended, "blend"}, {beyond, "never"}}, 1);  // two objects, one annotation list
  EXPECT_EQ(material->addProceduralSampler(blended, list), 0);
  EXPECT_EQ(material->addProceduralSampler(beyond, list), 0);
  ASSERT_EQ(calls.size(), 2u);
  // The annotation's value takes the place of the prefix in both the texture's and the script's
  // name; the pieces for the sources stay.
  EXPECT_EQ(calls[0].texture, "textures:/blend_face_pores_10");
  EXPECT_EQ(calls[0].script, "shaders-shared:/effects/blend.xml");
  EXPECT_EQ(calls[1].texture, "textures:/skin_face_11") << "the object past the annotations has none";
}

}  // namespace
}  // namespace Sg
