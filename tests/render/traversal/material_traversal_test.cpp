#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "render/scene/material_classes.h"
#include "render/transform/transform_source3.h"
#include "tests/render/traversal/traversal_fixture.h"

// Material nodes in the common traversal: the rebuild of dirty materials,
// the technique chosen by the walk's preferred global index, the sort key,
// and the colour and texture matrices that material animations push.

namespace Sg {

#define KW_FIELDS_kwGlowMaterial(F)                                                                              \
  F(_glow, Core::kwFloatMetaField,                                                                                     \
    Core::kwFieldAttribute<::Sg::kwAnimatableAttribute>{[](::Sg::kwAnimatableAttribute* a) { a->_value = 1; }})  \
  F(_scroll, Core::kwFloatMetaField, Core::kwFieldAttribute<::Sg::kwAnimatableAttribute>{[](::Sg::kwAnimatableAttribute* a) { \
      a->_value = 0;                                                                                             \
      a->_unitID = 1;                                                                                            \
    }})

// A material whose fields carry animation targets: `_glow` the colour,
// `_scroll` texture matrix 1.
class kwGlowMaterial : public kwFxMaterial {
  KW_CLASS(kwGlowMaterial, kwFxMaterial, KW_FIELDS_kwGlowMaterial)
  kwGlowMaterial() = default;
  float _glow = 0.0f;
  float _scroll = 0.0f;
};
KW_REGISTER_CLASS(kwGlowMaterial, KW_FIELDS_kwGlowMaterial)

// A walk whose instances run as jobs.
class kwJobTraversal : public kwCommonTraversal {
  KW_CLASS(kwJobTraversal, kwCommonTraversal, KW_NO_FIELDS)
  kwJobTraversal() = default;
  void beginInstance(kwTraversalInstance* instance, kwNode* root) override {
    kwCommonTraversal::beginInstance(instance, root);
    instance->_isJob = true;
  }
};
KW_REGISTER_CLASS(kwJobTraversal, KW_NO_FIELDS)

// A walk whose instance redirects the materials its owner lists.
class kwRedirectTraversal : public kwCommonTraversal {
  KW_CLASS(kwRedirectTraversal, kwCommonTraversal, KW_NO_FIELDS)
  kwRedirectTraversal() = default;
  void beginInstance(kwTraversalInstance* instance, kwNode* root) override {
    kwCommonTraversal::beginInstance(instance, root);
    auto* common = static_cast<kwCommonTraversalInstance*>(instance);
    common->_materialRedirectSources = sources;
    common->_materialRedirectTargets = targets;
  }
  std::vector<Core::kwHandle> sources;
  std::vector<Core::kwHandle> targets;
};
KW_REGISTER_CLASS(kwRedirectTraversal, KW_NO_FIELDS)

namespace {

class MaterialTraversal : public TraversalTest {
 protected:
  // An effect of techniques named as given; technique i carries a decal
  // attribute with offset i + 1 that marks which technique drew.
  kwEffect* effect(std::vector<const char*> techniques) {
    auto* e = make<kwEffect>("effect");
    for (size_t i = 0; i < techniques.size(); ++i) {
      auto* t = static_cast<kwTechnique*>(kwTechnique::getClassMetaSafe()->createInstance(nullptr));
      t->setName(techniques[i]);
      auto* marker = static_cast<Attrs::kwDecalAttr*>(Attrs::kwDecalAttr::getClassMetaSafe()->createInstance(nullptr));
      marker->_decalOffset = static_cast<float>(i + 1);
      t->_attrs->append(marker);
      marker->release();
      e->_techniqueList->append(t);
      t->release();
    }
    e->userInstantiate(false);
    return e;
  }
  kwGlowMaterial* material(kwEffect* e) {
    auto* m = make<kwGlowMaterial>("material");
    m->_customMaterialBitfield |= 1u << 23;  // no decal of its own: the technique's marker shows
    if (e != nullptr) m->_effectHandle.assignObject(e);
    m->updateInstanceAttrs();
    m->createInstanceAttrs();
    return m;
  }
  kwFxMaterialNode* materialNode(kwGroup* parent, kwFxMaterial* m) {
    auto* node = child<kwFxMaterialNode>(parent, "materialNode");
    node->_materialInstance.assignObject(m);
    return node;
  }
  void TearDown() override {
    for (Core::kwObject* o : owned) {
      if (o->isOfType(kwFxMaterialNode::getClassMetaSafe())) static_cast<kwFxMaterialNode*>(o)->_materialInstance.release();
      if (o->isOfType(kwFxMaterial::getClassMetaSafe())) static_cast<kwFxMaterial*>(o)->_effectHandle.release();
    }
    TraversalTest::TearDown();
  }

  // The state in effect at each stand-in draw of a display list.
  struct StateDraw {
    std::string name;
    float decal = 0.0f;  // 0: no decal attribute met
    Math::kwVec4f color{1, 1, 1, 1};
    Math::kwMatrix44f textureMatrix1 = Attrs::kwAttrIdentity;
  };
  std::vector<StateDraw> stateFrame(kwNode* root, kwCommonTraversal* t = nullptr) {
    if (t == nullptr) t = traversal;
    t->recycleInstances();
    t->traverse(root);
    Attrs::kwDisplayListAttr* list = t->finishTraversal();
    std::vector<StateDraw> out;
    StateDraw now;
    for (int i = 0; list != nullptr && i < list->_contents->getCount(); ++i) {
      Attrs::kwAttr* a = list->_contents->getAt(i);
      if (a == nullptr) {
        // A stack back to its default (none in this walk's stack manager):
        // the only stacks that change here are the colour's and the texture
        // matrices'.
        now.color = Math::kwVec4f(1, 1, 1, 1);
        now.textureMatrix1 = Attrs::kwAttrIdentity;
        continue;
      }
      if (auto* decal = dynamic_cast<Attrs::kwDecalAttr*>(a)) now.decal = decal->_decalOffset;
      if (auto* colour = dynamic_cast<Attrs::kwColorAttr*>(a)) now.color = colour->_color;
      if (auto* tm = dynamic_cast<Attrs::kwTextureMatrixAttr*>(a); tm != nullptr && tm->_cachedUnitID == 1) {
        now.textureMatrix1 = tm->_m;
      }
      if (a->getMeta() == Attrs::kwTextureMatrixStateAttr::getClassMetaSafe()) {
        now.name = itemNames.count(a) ? itemNames[a] : "?";
        out.push_back(now);
      }
    }
    return out;
  }
};

TEST_F(MaterialTraversal, ThePreferredTechniqueOrTheFallbackDrawsTheSubtree) {
  kwEffect* e = effect({"base", "glow", "unlisted"});
  kwGlowMaterial* m = material(e);
  m->_instanceAttrs->remove(2);  // no list for "unlisted"
  auto* root = make<kwGroup>("root");
  geometry(materialNode(root, m), "g");
  struct Case {
    const char* preferred;
    bool useDefault;
    float want;  // decal marker: technique index + 1; 0 when nothing is drawn
  } cases[] = {
      {"", true, 1.0f},           {"glow", true, 2.0f},     {"glow", false, 2.0f}, {"not-an-effect's", true, 1.0f},
      {"not-an-effect's", false, 0.0f}, {"", false, 0.0f}, {"unlisted", true, 1.0f}, {"unlisted", false, 0.0f},
  };
  for (const Case& c : cases) {
    traversal->_preferredMaterialTechniqueName = Core::kwStringRef(c.preferred);
    traversal->_useDefaultMaterialTechnique = c.useDefault;
    const auto draws = stateFrame(root);
    if (c.want == 0.0f) {
      EXPECT_TRUE(draws.empty()) << c.preferred << " " << c.useDefault;
    } else {
      ASSERT_EQ(draws.size(), 1u) << c.preferred << " " << c.useDefault;
      EXPECT_EQ(draws[0].decal, c.want) << c.preferred << " " << c.useDefault;
    }
  }
  EXPECT_EQ(traversal->_preferredMaterialTechniqueGlobalIndex, kwEffect::getGlobalTechniqueIndex("unlisted"));
}

// A pass's override render state reaches the walk as its model node's
// override attributes (accumulating pushes): they beat what a model's own
// material pushes below them (the technique's attributes, replacing pushes;
// so a shadow pass's depth shaders draw every caster), while the node's
// plain attributes (the pass's default state) give way to the material.
TEST_F(MaterialTraversal, APassesOverrideStateBeatsTheMaterialsTechniqueAndItsDefaultStateDoesNot) {
  kwGlowMaterial* m = material(effect({"base"}));
  auto* root = make<kwGroup>("root");
  auto* model = child<kwModelNode>(root, "passModel");
  geometry(materialNode(model, m), "caster");
  geometry(model, "plain");
  auto decal = [](float offset) {
    auto* a = static_cast<Attrs::kwDecalAttr*>(Attrs::kwDecalAttr::getClassMetaSafe()->createInstance(nullptr));
    a->_decalOffset = offset;
    return a;
  };
  Attrs::kwDecalAttr* byDefault = decal(8.0f);
  model->_attributes->append(byDefault);
  byDefault->release();
  auto draws = stateFrame(root);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].name, "caster");
  EXPECT_EQ(draws[0].decal, 1.0f) << "the material's technique replaces the pass's default";
  EXPECT_EQ(draws[1].decal, 8.0f) << "outside the material the default holds";

  Attrs::kwDecalAttr* overriding = decal(9.0f);
  model->_overrideAttributes->append(overriding);
  overriding->release();
  draws = stateFrame(root);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].decal, 9.0f) << "the override beats the material's technique";
  EXPECT_EQ(draws[1].decal, 9.0f);
}

TEST_F(MaterialTraversal, ARedirectedMaterialDrawsWithItsTarget) {
  kwGlowMaterial* withEffect = material(effect({"base"}));
  kwGlowMaterial* plain = material(nullptr);
  auto* root = make<kwGroup>("root");
  kwFxMaterialNode* node = materialNode(root, withEffect);
  geometry(node, "g");
  auto* t = static_cast<kwRedirectTraversal*>(makeTraversal(kwRedirectTraversal::getClassMetaSafe()));
  auto draws = stateFrame(root, t);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].decal, 1.0f) << "its own material's technique";
  Core::kwHandle target;
  target.assignObject(plain);
  t->sources = {node->_materialInstance};
  t->targets = {target};
  draws = stateFrame(root, t);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].decal, 0.0f) << "the target has no effect: its render state alone";
  t->targets.clear();  // a source without a target redirects nothing
  draws = stateFrame(root, t);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].decal, 1.0f);
  auto* instance = static_cast<kwCommonTraversalInstance*>(t->_instances[0]);
  instance->reset();
  EXPECT_TRUE(instance->_materialRedirectSources.empty() && instance->_materialRedirectTargets.empty());
  t->sources.clear();
  target.release();
}

TEST_F(MaterialTraversal, TheMaterialsSortKeyKeysItsSubtreeOnly) {
  kwGlowMaterial* m = material(effect({"base"}));
  m->_customMaterialBitfield2 = (m->_customMaterialBitfield2 & ~(0xFu << 14)) | (3u << 14);
  auto* root = make<kwGroup>("root");
  geometry(materialNode(root, m), "inside");
  geometry(root, "outside");
  traversal->recycleInstances();
  traversal->traverse(root);
  const auto packages = packagesOf(static_cast<kwCommonTraversalInstance*>(traversal->_instances.back()));
  traversal->finishTraversal();
  ASSERT_EQ(packages.size(), 2u);
  EXPECT_EQ(packages[0].key >> 28, 3u);
  EXPECT_EQ(packages[1].key >> 28, 8u);
}

TEST_F(MaterialTraversal, WithoutAnEffectTheRenderStateAloneIsPushedAndNoMaterialDrawsPlainly) {
  kwGlowMaterial* m = material(nullptr);
  m->_customMaterialBitfield &= ~(1u << 23);  // its own decal
  m->_depthBias = 7.0f;
  m->setDirty();
  auto* root = make<kwGroup>("root");
  geometry(materialNode(root, m), "with");
  geometry(child<kwFxMaterialNode>(root, "unresolved"), "without");
  const auto draws = stateFrame(root);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].name, "with");
  EXPECT_EQ(draws[0].decal, 7.0f);
  EXPECT_EQ(draws[1].name, "without");
}

// A dirty material is rebuilt before it draws, and only then; a job
// records the rebuild for the main thread (command 5, replayed when the
// walk finishes).
TEST_F(MaterialTraversal, DirtyMaterialsAreRebuiltOnceAndJobsDeferTheRebuild) {
  kwGlowMaterial* m = material(effect({"base"}));
  m->setDirty(false);
  auto* alphaFunction = static_cast<Attrs::kwAlphaFunctionAttr*>(m->_renderState->getAt(0));
  ASSERT_EQ(alphaFunction->_refValue, 0.5f);
  auto* root = make<kwGroup>("root");
  geometry(materialNode(root, m), "g");
  m->_alphaRefValue = 0.75f;  // a plain write: not dirty
  stateFrame(root);
  EXPECT_EQ(alphaFunction->_refValue, 0.5f) << "a clean material is not rebuilt";
  Core::kwMetaField* field = m->getMeta()->getMetaFieldByName("_alphaRefValue");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->getInvFunction(), nullptr);
  field->getInvFunction()(m);
  EXPECT_TRUE(m->isDirty());
  stateFrame(root);
  EXPECT_EQ(alphaFunction->_refValue, 0.75f);
  EXPECT_FALSE(m->isDirty());

  auto* jobs = static_cast<kwCommonTraversal*>(makeTraversal(kwJobTraversal::getClassMetaSafe()));
  m->_alphaRefValue = 0.25f;
  m->setDirty();
  jobs->recycleInstances();
  jobs->traverse(root);
  EXPECT_TRUE(m->isDirty()) << "the job only records the rebuild";
  EXPECT_EQ(alphaFunction->_refValue, 0.75f);
  jobs->finishTraversal();
  EXPECT_FALSE(m->isDirty());
  EXPECT_EQ(alphaFunction->_refValue, 0.25f);
}

// Technique names get one global index for every effect; an effect without
// the name maps it to -1.
TEST_F(MaterialTraversal, GlobalTechniqueIndicesAreSharedAcrossEffects) {
  kwEffect* first = effect({"opaque", "shadow"});
  kwEffect* second = effect({"shadow", "outline", "opaque"});
  kwEffect* third = effect({"outline"});
  const int opaque = kwEffect::getGlobalTechniqueIndex("opaque");
  const int shadow = kwEffect::getGlobalTechniqueIndex("shadow");
  const int outline = kwEffect::getGlobalTechniqueIndex("outline");
  EXPECT_NE(opaque, shadow);
  EXPECT_NE(shadow, outline);
  EXPECT_EQ(kwEffect::getGlobalTechniqueIndex("Opaque"), kwEffect::getGlobalTechniqueIndex("Opaque"));
  EXPECT_NE(kwEffect::getGlobalTechniqueIndex("Opaque"), opaque) << "names are case-sensitive";
  EXPECT_EQ(kwEffect::getGlobalTechniqueIndex(nullptr), -1);
  EXPECT_EQ(first->getLocalTechniqueIndex(opaque), 0);
  EXPECT_EQ(first->getLocalTechniqueIndex(shadow), 1);
  EXPECT_EQ(first->getLocalTechniqueIndex(outline), -1);
  EXPECT_EQ(second->getLocalTechniqueIndex(opaque), 2);
  EXPECT_EQ(second->getLocalTechniqueIndex(shadow), 0);
  EXPECT_EQ(second->getLocalTechniqueIndex(outline), 1);
  EXPECT_EQ(third->getLocalTechniqueIndex(opaque), -1);
  EXPECT_EQ(third->getLocalTechniqueIndex(outline), 0);
  EXPECT_EQ(third->getLocalTechniqueIndex(-1), -1);
  EXPECT_EQ(third->getLocalTechniqueIndex(1 << 20), -1);
}

kwTransformSource3* translatingSource(float x, float y, float z) {
  auto* source = static_cast<kwTransformSource3*>(kwTransformSource3::getClassMetaSafe()->createInstance(nullptr));
  source->_componentChannels = kSource3Translation;
  source->_dataStride = 3;
  for (float v : {x, y, z}) source->_data->append(v);
  source->_times->append(0.0f);
  return source;
}

kwCustomMaterialAnimation* animate(kwFxMaterial* m, const char* field, kwTransformSource3* source) {
  if (m->_transforms == nullptr) {
    m->_transforms = static_cast<kwCustomMaterialAnimationList*>(
        kwCustomMaterialAnimationList::getClassMetaSafe()->createInstance(nullptr));
  }
  auto* a = static_cast<kwCustomMaterialAnimation*>(kwCustomMaterialAnimation::getClassMetaSafe()->createInstance(nullptr));
  a->_fieldName = Core::kwStringRef(field);
  a->_transform = source;
  m->_transforms->append(a);
  a->release();
  return a;
}

// Animations resolve their target from the field's animatable attribute
// when the material is rebuilt; the colour one draws its subtree with the
// source's translation as the colour, the texture-matrix one sets unit 1.
TEST_F(MaterialTraversal, MaterialAnimationsPushTheColourAndTextureMatrixOfTheirSubtree) {
  kwGlowMaterial* m = material(effect({"base"}));
  m->_customMaterialBitfield &= ~(1u << 23);
  kwCustomMaterialAnimation* glow = animate(m, "_glow", translatingSource(0.5f, 0.25f, 1.0f));
  kwCustomMaterialAnimation* scroll = animate(m, "_scroll", translatingSource(0.0f, 0.125f, 0.0f));
  animate(m, "_noSuchField", nullptr);
  // A colour attribute of the material's own goes when its animation binds.
  m->getInstanceAttr(Attrs::kwColorAttr::getClassMetaSafe(), 0);
  EXPECT_EQ(glow->_owner, nullptr);
  auto* root = make<kwGroup>("root");
  geometry(materialNode(root, m), "animated");
  geometry(root, "plain");
  const auto first = stateFrame(root);
  EXPECT_EQ(glow->_owner, m) << "an unbound animation marks the material dirty and the walk binds it";
  EXPECT_EQ(glow->_animationTarget, kAnimationTargetColor);
  EXPECT_EQ(scroll->_animationTarget, kAnimationTargetTextureMatrix);
  EXPECT_EQ(scroll->_unitID, 1);
  for (int i = 0; i < m->_renderState->getCount(); ++i) {
    EXPECT_NE(m->_renderState->getAt(i)->getMeta(), Attrs::kwColorAttr::getClassMetaSafe());
  }
  ASSERT_EQ(first.size(), 2u);
  const auto draws = stateFrame(root);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].name, "animated");
  EXPECT_EQ(draws[0].color.x, 0.5f);
  EXPECT_EQ(draws[0].color.y, 0.25f);
  EXPECT_EQ(draws[0].color.z, 1.0f);
  EXPECT_EQ(draws[0].color.w, 1.0f);
  EXPECT_EQ(draws[0].textureMatrix1.m[3][1], 0.125f);
  EXPECT_EQ(draws[1].name, "plain");
  EXPECT_EQ(draws[1].color.x, 1.0f) << "the colour is the subtree's only";
  EXPECT_EQ(draws[1].textureMatrix1.m[3][1], 0.0f);
  Core::kwObjectRelease(glow->_transform);
  Core::kwObjectRelease(scroll->_transform);
  glow->_transform = scroll->_transform = nullptr;
  Core::kwObjectRelease(m->_transforms);
  m->_transforms = nullptr;
}

TEST(TransformSource3, TheKeyMatrixRotatesAboutTheCentreThenTranslatesAndScales) {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  auto* source = static_cast<kwTransformSource3*>(kwTransformSource3::getClassMetaSafe()->createInstance(nullptr));
  source->_componentChannels = kSource3Translation | kSource3Quaternion | kSource3Scale;
  source->_dataStride = 10;
  source->_channelOffsets[0] = 0;
  source->_channelOffsets[1] = 3;
  source->_channelOffsets[2] = 7;
  // A quarter turn about z (x' = -y), translation (1, 2, 3), scale 2.
  const float s = std::sqrt(0.5f);
  for (float v : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, s, s, 2.0f, 2.0f, 2.0f}) source->_data->append(v);
  source->_times->append(0.0f);
  source->_centerOfRotation = Math::kwVec4f(1.0f, 0.0f, 0.0f, 0.0f);
  Math::kwMatrix44f m;
  EXPECT_TRUE(source->getMatrix(m, 12.0f));
  // Row vectors: x turns to -y; the centre (1, 0, 0) stays put under the
  // rotation (translation row c - cR = (1, 1, 0)), then (1, 2, 3) is added;
  // the scale multiplies rows 0 to 2 only.
  const float want[4][4] = {{0, -2, 0, 0}, {2, 0, 0, 0}, {0, 0, 2, 0}, {2, 3, 3, 1}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], want[i][j], 1e-6f) << i << " " << j;
  // A second key that the data does not hold, and a key beyond the times,
  // give the identity.
  source->_times->append(1.0f);
  for (int key : {1, 2, -1}) {
    source->getKeyMatrix(key, m);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f) << key;
  }
  source->release();
  Core::kwCoreShutdown();
}

}  // namespace
}  // namespace Sg
