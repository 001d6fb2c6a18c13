/*
 * Checks game materials by setting fields, rebuilding with updateInstanceAttrs and then reading
 * the computed fields, the attributes in the render state and the constants in the instance lists.
 * The order matters: a field that is written shows up in those only once a rebuild has run. The
 * last tests drive shader-parameter attributes directly, where synchronizeDefault looks a constant
 * up and sets it, and apply sets it again through an index shared by the whole class. Objects are
 * made through their meta objects and released by hand at the end of each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <tuple>

#include "core/object/meta/meta_object.h"
#include "game/module/wyl3_module.h"
#include "game/render/game_materials.h"
#include "render/attrs/shader_param_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/material_classes.h"
#include "script/values/register_all_types.h"
#include "tests/gfx/gfx_fixture.h"

// The game's materials (blur weights, blend bits, colour masks, sort
// offsets, wibble, effect-file defaults) and its shader-parameter
// attributes on the recording visual context.

namespace {

// An instance from make carries one reference, which the test drops with kwObjectRelease. Pointers
// from instanceAttr are borrowed: a rebuild may take the attribute out of the list, so look it up
// again afterwards or add a reference first.
class GameMaterialTest : public Gfx::DeviceTest {
 protected:
  // Statics outlive a single test, and the look-up test further down needs a constant index that
  // is still -1 when it starts, so the module's statics are reset for every test. Registration
  // comes last because make and the meta look-ups work on registered classes.
  void SetUp() override {
    Gfx::DeviceTest::SetUp();
    resetGameModuleStatics();
    DotNet::registerAllTypes();
    registerGameModule();
  }
  // Creation goes through the class's meta object, so the instance starts with the defaults
  // registered for its fields, which some tests check, such as the effect file names. The downcast
  // is sound because the meta object asked is that of T itself.
  template <class T>
  T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  // The first instance attribute of the class in the material's render
  // state, or null.
  static Attrs::kwAttr* instanceAttr(Sg::kwCustomMaterial* material, Core::kwMetaObject* meta) {
    Attrs::kwAttrList* list = material->_renderState;
    for (int i = 0; list != nullptr && i < list->getCount(); ++i) {
      Attrs::kwAttr* a = (*list)[i];
      // Meta objects are compared by identity, so an attribute of a derived class does not count
      // as a match.
      if (a != nullptr && a->getMeta() == meta) return a;
    }
    return nullptr;
  }
  // Changes one bit of the packed field and leaves the others alone. It does not rebuild, so the
  // colour mask follows only after the next updateInstanceAttrs.
  static void setBlending(Sg::kwCustomMaterial* material, bool on) {
    const uint32_t bit = 1u << Sg::kwMaterialBitSlots::_blendingState.shift;
    material->_customMaterialBitfield = on ? (material->_customMaterialBitfield | bit)
                                           : (material->_customMaterialBitfield & ~bit);
  }
};

TEST_F(GameMaterialTest, GaussianWeightsFoldFiveTapsIntoThree) {
  auto* blur = make<GaussianBlur5Material>();
  // With a deviation of zero the Gaussian formula would divide by zero. The rebuild must then give
  // all the weight to the centre tap and still leave a finite offset, because the shader reads the
  // offset whatever the weights are.
  blur->_standardDeviation = 0.0f;
  blur->updateInstanceAttrs();
  EXPECT_EQ(blur->_centerWeight, 1.0f);
  EXPECT_EQ(blur->_outerWeight, 0.0f);
  EXPECT_TRUE(std::isfinite(blur->_offset));

  blur->_standardDeviation = 2.0f;
  blur->updateInstanceAttrs();
  // The outer weight counts twice, once for each side, so centre plus two outer taps must keep the
  // picture's brightness.
  EXPECT_NEAR(blur->_centerWeight + 2.0f * blur->_outerWeight, 1.0f, 1e-6f);
  // The deviation squared. The expected values are worked out here apart from the material: a tap
  // at distance d weighs g * exp(-d * d / s), with d = 0, 1 and 2.
  const float s = 4.0f;
  const float g = 1.0f / std::sqrt(6.2831855f * s);
  const float w1 = g * std::exp(-1.0f / s), w2 = g * std::exp(-4.0f / s);
  const float total = g + 2.0f * (w1 + w2);
  // Relative to the centre, the taps weigh 1, 0.7788 and 0.3679, which sum to 3.2934 over all
  // five. The centre is therefore about 0.3036 and each folded outer tap (0.7788 + 0.3679) /
  // 3.2934, about 0.3482.
  EXPECT_FLOAT_EQ(blur->_centerWeight, g / total);
  // One outer fetch stands for the taps at 1 and 2, so it sits at the mean of these distances
  // weighted by w1 and w2: (0.7788 + 2 * 0.3679) / 1.1467, about 1.32.
  EXPECT_FLOAT_EQ(blur->_offset, (w1 / total + 2.0f * w2 / total) / (w1 / total + w2 / total));
  // A deviation that is no number falls back to the default.
  blur->_standardDeviation = std::numeric_limits<float>::infinity();
  blur->updateInstanceAttrs();
  // The rebuild writes the default back into the field itself, not only into the weights computed
  // from it.
  EXPECT_EQ(blur->_standardDeviation, 2.0f);
  EXPECT_TRUE(std::isfinite(blur->_centerWeight));
  Core::kwObjectRelease(blur);
}

// An effect of one technique whose parameters name the material's fields
// (field, constant, type), for the materials whose rebuild computes fields
// the effect reads.
Sg::kwEffect* effectReading(std::initializer_list<std::tuple<const char*, const char*, int>> parameters) {
  // The caller owns the returned effect and must release it. The parameters and the technique are
  // released here as soon as they are appended, because from then on the lists keep them alive.
  auto* effect = static_cast<Sg::kwEffect*>(Sg::kwEffect::getClassMetaSafe()->createInstance(nullptr));
  auto* technique = static_cast<Sg::kwTechnique*>(Sg::kwTechnique::getClassMetaSafe()->createInstance(nullptr));
  for (const auto& [field, constant, type] : parameters) {
    auto* parameter =
        static_cast<Sg::kwTechniqueParameter*>(Sg::kwTechniqueParameter::getClassMetaSafe()->createInstance(nullptr));
    // Mind which name goes where: the material's field is stored as _shaderName and the constant
    // it feeds as _engineName. Swapped, the constant would not be found under its u_ name.
    parameter->_shaderName = Core::kwStringRef(field);
    parameter->_engineName = Core::kwStringRef(constant);
    parameter->_type = type;
    technique->_parameterList->append(parameter);
    Core::kwObjectRelease(parameter);
  }
  effect->_techniqueList->append(technique);
  Core::kwObjectRelease(technique);
  return effect;
}

// The constant of that name in the material's first instance list, or null.
template <class Constant>
Constant* constantOf(Sg::kwFxMaterial* material, const char* name) {
  Attrs::kwAttrList* list = material->getInstanceAttrList(0);
  for (int i = 0; list != nullptr && i < list->getCount(); ++i) {
    // Both casts filter by type: attributes that hold no shader parameters are passed over, and so
    // is a constant of the right name but another type. A field exported with the wrong parameter
    // type therefore shows up as null.
    auto* parameters = dynamic_cast<Attrs::kwShaderParametersAttr*>((*list)[i]);
    for (int k = 0; parameters != nullptr && k < parameters->_dataList->getCount(); ++k) {
      auto* constant = dynamic_cast<Constant*>(parameters->_dataList->getAt(k));
      if (constant != nullptr && std::string(constant->_name.c_str()) == name) return constant;
    }
  }
  return nullptr;
}

// The effects read fields the rebuild computes through constants the
// instance lists copy: those hold the computed values from the lists made
// on loading on, and again after the field they come from changes.
TEST_F(GameMaterialTest, ComputedFieldsReachTheEffectsConstants) {
  Sg::kwEffect* blurEffect = effectReading({{"_centerWeight", "u_centerWeight", Sg::PARAMETER_TYPE_FLOAT}});
  auto* blur = make<GaussianBlur5Material>();
  // The effect has to be assigned before onFileLoaded, since its parameter list decides which
  // constants the instance lists receive.
  blur->_effectHandle.assignObject(blurEffect);
  blur->onFileLoaded();
  auto* centre = constantOf<Attrs::kwShaderConstantFloat>(blur, "u_centerWeight");
  ASSERT_NE(centre, nullptr);
  // Rules out that the equality below holds merely because both sides are still zero.
  EXPECT_GT(blur->_centerWeight, 0.0f);
  EXPECT_EQ(centre->_data, blur->_centerWeight);
  blur->_standardDeviation = 0.0f;
  blur->updateInstanceAttrs();
  // Looked up again instead of reusing the old pointer, so the test does not depend on the
  // constant object surviving the rebuild.
  centre = constantOf<Attrs::kwShaderConstantFloat>(blur, "u_centerWeight");
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->_data, 1.0f);

  Sg::kwEffect* dualEffect = effectReading({{"_blendBit_0", "u_blendBit0", Sg::PARAMETER_TYPE_BOOL},
                                            {"_blendBit_1", "u_blendBit1", Sg::PARAMETER_TYPE_BOOL}});
  auto* dual = make<Wyl3DualScrollingMaterial>();
  dual->_effectHandle.assignObject(dualEffect);
  dual->_topBlendMode = TBM_Multiply;
  dual->onFileLoaded();
  // Writes both bits as text with bit 0 first, so one comparison covers the pair: multiply reads
  // "10" and alpha mask "11". A missing constant gives "none", which matches neither.
  auto bits = [dual]() {
    auto* b0 = constantOf<Attrs::kwShaderConstantBool>(dual, "u_blendBit0");
    auto* b1 = constantOf<Attrs::kwShaderConstantBool>(dual, "u_blendBit1");
    return b0 != nullptr && b1 != nullptr ? std::to_string(b0->_data) + std::to_string(b1->_data) : "none";
  };
  EXPECT_EQ(bits(), "10");
  dual->_topBlendMode = TBM_AlphaMask;
  dual->updateInstanceAttrs();
  EXPECT_EQ(bits(), "11");
  for (Core::kwObject* object : std::initializer_list<Core::kwObject*>{blur, blurEffect, dual, dualEffect}) {
    Core::kwObjectRelease(object);
  }
}

TEST_F(GameMaterialTest, SortOffsetAppearsAboveTheThresholdOnly) {
  auto* m = make<Wyl3Material>();
  Core::kwMetaObject* sort = Attrs::kwSortDepthOffsetAttr::getClassMetaSafe();
  // The two small values bracket the threshold: 6e-7 must produce the attribute and 4e-7 must not.
  // The same material is used throughout, so the second rebuild has to take out what the first one
  // added.
  m->_sortDepthOffset = 6e-7f;
  m->updateInstanceAttrs();
  auto* attr = static_cast<Attrs::kwSortDepthOffsetAttr*>(instanceAttr(m, sort));
  ASSERT_NE(attr, nullptr);
  EXPECT_EQ(attr->_sortDepthOffset, 6e-7f);
  m->_sortDepthOffset = 4e-7f;
  m->updateInstanceAttrs();
  EXPECT_EQ(instanceAttr(m, sort), nullptr);
  // The threshold applies to the magnitude. A plain "greater than" comparison would drop this
  // negative offset.
  m->_sortDepthOffset = -3.0f;
  m->updateInstanceAttrs();
  ASSERT_NE(instanceAttr(m, sort), nullptr);
  EXPECT_EQ(static_cast<Attrs::kwSortDepthOffsetAttr*>(instanceAttr(m, sort))->_sortDepthOffset, -3.0f);
  Core::kwObjectRelease(m);
}

TEST_F(GameMaterialTest, TopBlendModesGiveTheirBitPairs) {
  // The top blend mode reaches the shader as two booleans, so the four modes use up all four
  // pairs.
  struct Case {
    int mode;
    bool bit0, bit1;
  } cases[] = {{TBM_Add, false, false}, {TBM_Multiply, true, false}, {TBM_AlphaBlended, false, true},
               {TBM_AlphaMask, true, true}};
  auto* m = make<Wyl3EggsDualScrollingMaterial>();
  // One material runs through all the modes, so bits must be cleared as well as set: going from
  // multiply (1, 0) to alpha blended (0, 1) changes both.
  for (const Case& c : cases) {
    m->_topBlendMode = c.mode;
    m->updateInstanceAttrs();
    EXPECT_EQ(m->_blendBit_0, c.bit0) << c.mode;
    EXPECT_EQ(m->_blendBit_1, c.bit1) << c.mode;
  }
  Core::kwObjectRelease(m);
}

TEST_F(GameMaterialTest, ColourMaskFollowsBlendingAndBloom) {
  Core::kwMetaObject* mask = Attrs::kwColorMaskAttr::getClassMetaSafe();
  auto* scrolling = make<Wyl3DualScrollingMaterial>();
  scrolling->updateInstanceAttrs();
  EXPECT_EQ(instanceAttr(scrolling, mask), nullptr) << "blending off";
  // With blending on and bloom off, the material may write colour but must leave the target's
  // alpha alone, hence a mask with only alpha disabled.
  setBlending(scrolling, true);
  scrolling->updateInstanceAttrs();
  auto* attr = static_cast<Attrs::kwColorMaskAttr*>(instanceAttr(scrolling, mask));
  ASSERT_NE(attr, nullptr);
  EXPECT_TRUE(attr->_red && attr->_green && attr->_blue);
  EXPECT_FALSE(attr->_alpha);
  scrolling->_enableBloom = true;
  scrolling->updateInstanceAttrs();
  EXPECT_EQ(instanceAttr(scrolling, mask), nullptr) << "bloom writes alpha";

  // The same rule on a class whose switch is named _bloom instead of _enableBloom. Here bloom
  // starts on, so the mask must appear when it is switched off.
  auto* unlit = make<Wyl3EggsMaterial>();
  setBlending(unlit, true);
  unlit->_bloom = true;
  unlit->updateInstanceAttrs();
  EXPECT_EQ(instanceAttr(unlit, mask), nullptr);
  unlit->_bloom = false;
  unlit->updateInstanceAttrs();
  EXPECT_NE(instanceAttr(unlit, mask), nullptr);

  // Lit and water materials have no bloom switch.
  auto* lit = make<Wyl3Material>();
  auto* water = make<Wyl3WaterMaterial>();
  setBlending(lit, true);
  setBlending(water, true);
  lit->updateInstanceAttrs();
  water->updateInstanceAttrs();
  EXPECT_NE(instanceAttr(lit, mask), nullptr);
  EXPECT_NE(instanceAttr(water, mask), nullptr);
  // Water keeps its own default sort offset.
  auto* sort = static_cast<Attrs::kwSortDepthOffsetAttr*>(
      instanceAttr(water, Attrs::kwSortDepthOffsetAttr::getClassMetaSafe()));
  ASSERT_NE(sort, nullptr);
  // No test code sets this offset. It comes from the class's default and is far above the
  // threshold, so a new water material has the sort attribute after its first rebuild.
  EXPECT_EQ(sort->_sortDepthOffset, 5000.0f);
  // The casts give the braced list a single element type, without which the loop would not
  // compile.
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(scrolling), static_cast<Core::kwObject*>(unlit),
                            static_cast<Core::kwObject*>(lit), static_cast<Core::kwObject*>(water)}) {
    Core::kwObjectRelease(o);
  }
}

TEST_F(GameMaterialTest, TextureFlagsAreSetByNamesAndNeverClearedByThem) {
  auto* m = make<Wyl3Material>();
  m->_textureName_normal = Core::kwStringRef("textures:/n.png");
  m->_textureName_diffuse2 = Core::kwStringRef("textures:/d2.png");
  m->_textureName_specular = Core::kwStringRef("textures:/s.png");
  m->_textureName_emissive = Core::kwStringRef("");
  m->updateInstanceAttrs();
  EXPECT_TRUE(m->_hasNormalMap);
  EXPECT_TRUE(m->_hasDiffuse2);
  EXPECT_TRUE(m->_specularLighting);
  EXPECT_TRUE(m->_textureName_emissive.isEmpty());
  // Rebuilding with the name removed keeps the flag: a name can switch a feature on, but its
  // absence does not switch it off.
  m->_textureName_normal = Core::kwStringRef();
  m->updateInstanceAttrs();
  EXPECT_TRUE(m->_hasNormalMap) << "cleared only directly";
  // Written directly, the flag stays false through the rebuild because there is no longer a name
  // to set it again. With the name still present it would come back.
  m->_hasNormalMap = false;
  m->updateInstanceAttrs();
  EXPECT_FALSE(m->_hasNormalMap);
  Core::kwObjectRelease(m);
}

TEST_F(GameMaterialTest, WibbleAttributeCarriesTwoPiFactorsAndThePhaseSign) {
  auto* m = make<Wyl3Material>();
  Core::kwMetaObject* wibble = WibbleParametersAttr::getClassMetaSafe();
  m->_vertexWibble = true;
  m->_wibbleAmplitude = Math::kwVec3f(1, 2, 3);
  m->_wibbleFrequency = Math::kwVec3f(0.5f, 1, 2);
  m->_wibblePhase = Math::kwVec3f(0.25f, 0, 1);
  m->updateInstanceAttrs();
  auto* attr = static_cast<WibbleParametersAttr*>(instanceAttr(m, wibble));
  ASSERT_NE(attr, nullptr);
  // Built from the same float constant so that the exact comparisons below can hold; a more
  // precise pi could differ in the last bit.
  const float tau = 2.0f * 3.1415927f;
  EXPECT_EQ(attr->_amplitude.x, 1.0f);
  EXPECT_EQ(attr->_amplitude.z, 3.0f);
  EXPECT_EQ(attr->_amplitude.w, 0.0f);
  // Frequency and phase are converted from turns to radians, while the amplitude is passed on as
  // it is. A frequency of 0.5 becomes about 3.1416, and a phase of 0.25 about 1.5708.
  EXPECT_EQ(attr->_frequency.x, tau * 0.5f);
  EXPECT_EQ(attr->_frequency.z, tau * 2.0f);
  EXPECT_EQ(attr->_frequency.w, 0.0f);
  EXPECT_EQ(attr->_phase.x, tau * 0.25f);
  // The fourth phase component holds no phase of an axis but a factor of plus or minus two pi,
  // whose sign follows _flipWibblePhase.
  EXPECT_EQ(attr->_phase.w, tau);
  m->_flipWibblePhase = true;
  m->updateInstanceAttrs();
  EXPECT_EQ(static_cast<WibbleParametersAttr*>(instanceAttr(m, wibble))->_phase.w, -tau);
  m->_vertexWibble = false;
  m->updateInstanceAttrs();
  EXPECT_EQ(instanceAttr(m, wibble), nullptr);
  Core::kwObjectRelease(m);
}

// A material read from a file makes its instance lists (what is drawn)
// from its render state when it loads, before its first rebuild: the
// attributes its rebuilds add or remove later reach those lists too.
TEST_F(GameMaterialTest, AttributesARebuildAddsOrRemovesReachTheListsMadeAtLoad) {
  auto* m = make<Wyl3Material>();
  auto* effect = make<Sg::kwEffect>();
  auto* technique = make<Sg::kwTechnique>();
  ASSERT_NE(effect->_techniqueList, nullptr);
  effect->_techniqueList->append(technique);
  m->_effectHandle.assignObject(effect);
  // Builds the lists before any rebuild, as loading does. The pointer fetched next is kept for the
  // whole test, so later changes must be made in this very list; a replacement list would go
  // unnoticed by whoever holds the first one.
  m->createInstanceAttrs();
  Attrs::kwAttrList* drawn = m->getInstanceAttrList(0);
  ASSERT_NE(drawn, nullptr);
  m->_vertexWibble = true;
  m->_sortDepthOffset = 2.0f;
  m->updateInstanceAttrs();
  Core::kwMetaObject* wibble = WibbleParametersAttr::getClassMetaSafe();
  Core::kwMetaObject* sort = Attrs::kwSortDepthOffsetAttr::getClassMetaSafe();
  for (Core::kwMetaObject* meta : {wibble, sort}) {
    ASSERT_NE(instanceAttr(m, meta), nullptr) << meta->getName().c_str();
    // Searches for the attribute object itself, so the drawn list must share it with the render
    // state; an equal copy would not be found.
    EXPECT_GE(drawn->find(instanceAttr(m, meta)), 0) << meta->getName().c_str();
  }
  Attrs::kwAttr* swaying = instanceAttr(m, wibble);
  // The rebuild below takes this attribute out of the lists, which could free it. The extra
  // reference keeps the pointer valid for the search and prevents its address from being reused by
  // a new attribute.
  Core::kwObjectAddRef(swaying);
  m->_vertexWibble = false;
  m->updateInstanceAttrs();
  EXPECT_LT(drawn->find(swaying), 0);
  EXPECT_GE(drawn->find(instanceAttr(m, sort)), 0);
  // Every render-state attribute is in the list once; a rebuild that
  // changes nothing adds nothing.
  const int count = drawn->getCount();
  // The count was taken after the wibble attribute left, so a rebuild that appends blindly would
  // show up here as a longer list.
  m->updateInstanceAttrs();
  EXPECT_EQ(drawn->getCount(), count);
  for (int i = 0; i < m->_renderState->getCount(); ++i) {
    int times = 0;
    for (int j = 0; j < drawn->getCount(); ++j) times += (*drawn)[j] == (*m->_renderState)[i] ? 1 : 0;
    EXPECT_EQ(times, 1) << i;
  }
  Core::kwObjectRelease(swaying);
  Core::kwObjectRelease(technique);
  Core::kwObjectRelease(effect);
  Core::kwObjectRelease(m);
}

TEST_F(GameMaterialTest, EachMaterialNamesItsOwnEffectFile) {
  // dirtyHook marks the classes whose fields must trigger a rebuild when changed. For the others
  // the hook is left unchecked, which does not say they lack one.
  struct Case {
    Core::kwMetaObject* meta;
    const char* file;
    bool dirtyHook;
  } cases[] = {
      {GaussianBlur5Material::getClassMetaSafe(), "shaders:/GaussianBlur5.fx", true},
      {ComposeSceneMaterial::getClassMetaSafe(), "shaders:/ComposeScene.fx", false},
      {ColorLUTBlendMaterial::getClassMetaSafe(), "shaders:/ColorLUTBlend.fx", false},
      {BloomPremultiplyMaterial::getClassMetaSafe(), "shaders:/BloomPremultiply.fx", false},
      {Wyl3DualScrollingMaterial::getClassMetaSafe(), "shaders:/Wyl3DualScrolling.fx", true},
      {Wyl3EggsDualScrollingMaterial::getClassMetaSafe(), "shaders:/Wyl3EggsDualScrolling.fx", true},
      {Wyl3Material::getClassMetaSafe(), "shaders:/Wyl3.fx", true},
      {Wyl3UnlitMaterial::getClassMetaSafe(), "shaders:/Wyl3Unlit.fx", true},
      {Wyl3EggsMaterial::getClassMetaSafe(), "shaders:/Wyl3Eggs.fx", true},
      {Wyl3WaterMaterial::getClassMetaSafe(), "shaders:/Wyl3Water.fx", true},
      {SkyboxMaterial::getClassMetaSafe(), "shaders:/Skybox.fx", true},
  };
  Core::kwMetaObject* fx = Sg::kwFxMaterial::getClassMetaSafe();
  Core::kwMetaField* base = fx->getMetaFieldByName("_fxFilename");
  ASSERT_NE(base, nullptr);
  for (const Case& c : cases) {
    Core::kwMetaField* field = c.meta->getMetaFieldByName("_fxFilename");
    ASSERT_NE(field, nullptr) << c.file;
    // A class that changes an inherited default needs its own field object, or the change would
    // reach every other material. Keeping the inherited index lets code that addresses fields by
    // index work on base and derived classes alike.
    EXPECT_NE(field, base) << c.file << ": a copy of its own";
    EXPECT_EQ(c.meta->getFieldIndex(field), fx->getFieldIndex(base)) << c.file << ": at the inherited index";
    auto* object = static_cast<Sg::kwFxMaterial*>(c.meta->createInstance(nullptr));
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->_fxFilename.c_str(), c.file);
    if (c.dirtyHook) {
      // The rebuild hook: running the field's invalidate function marks
      // the material dirty.
      ASSERT_NE(field->getInvFunction(), nullptr) << c.file;
      // Cleared first, because a new object may already be dirty and the check after the hook
      // would then prove nothing.
      object->setDirty(false);
      field->getInvFunction()(object);
      EXPECT_TRUE(object->isDirty()) << c.file;
    }
    Core::kwObjectRelease(object);
  }
}

// ---- Attributes ----

TEST_F(GameMaterialTest, AttributesLookTheirConstantsUpOncePerClassAndSetThem) {
  auto* first = make<AmbientLightParametersAttr>();
  auto* second = make<AmbientLightParametersAttr>();
  // -1 means not looked up yet. The index belongs to the class, so one instance's
  // synchronizeDefault serves them all.
  EXPECT_EQ(AmbientLightParametersAttr::_ambient_light_colorHandle, -1);
  first->_color = Math::kwVec4f(0.1f, 0.2f, 0.3f, 1.0f);
  first->synchronizeDefault(device);
  const int index = AmbientLightParametersAttr::_ambient_light_colorHandle;
  ASSERT_GE(index, 0);
  Gfx::kwVCConstant* record = helper->findConstant(Core::kwStringRef("ambient_light_color"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(helper->getConstant(index), record);
  EXPECT_EQ(value<Math::kwVec4f>(record).y, 0.2f);
  // The second instance shares the class's index.
  second->_color = Math::kwVec4f(1, 1, 0, 1);
  // This instance never called synchronizeDefault. Its apply still reaches the constant, turning z
  // from 0.3 to 0, because the first instance already filled in the class's index.
  second->apply(device);
  EXPECT_EQ(value<Math::kwVec4f>(record).z, 0.0f);
  EXPECT_EQ(AmbientLightParametersAttr::_ambient_light_colorHandle, index);

  // Composite constants keep their leading underscore.
  auto* composite = make<CompositeSceneSettingsAttr>();
  composite->_vignetteScale = 0.8f;
  composite->synchronizeDefault(device);
  Gfx::kwVCConstant* vignette = helper->findConstant(Core::kwStringRef("_vignetteScale"));
  ASSERT_NE(vignette, nullptr);
  EXPECT_EQ(value<float>(vignette), 0.8f);
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(first), static_cast<Core::kwObject*>(second),
                            static_cast<Core::kwObject*>(composite)}) {
    Core::kwObjectRelease(o);
  }
}

TEST_F(GameMaterialTest, ArraysAreSkippedUntilLookedUpThenCarryEveryEntry) {
  auto* lights = make<PointLightParametersAttr>();
  for (int i = 0; i < 4; ++i) lights->_positions[i] = Math::kwVec4f(float(i), 0, 0, 1);
  // With the index still at -1, applying an array must not create the constant as a side effect.
  lights->apply(device);
  EXPECT_EQ(helper->findConstant(Core::kwStringRef("point_light_positions")), nullptr) << "index -1: skipped";

  // Other constants are handed over even before their look-up (index -1
  // is ignored by the helper), and set afterwards.
  auto* time = make<WibbleTimeParametersAttr>();
  time->_time = 2.5f;
  time->apply(device);
  time->synchronizeDefault(device);
  Gfx::kwVCConstant* t = helper->findConstant(Core::kwStringRef("wibble_time"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(value<float>(t), 2.5f);

  // The look-up creates the constant with the full array length and hands over the current values,
  // so the positions written before the skipped apply are not lost.
  lights->synchronizeDefault(device);
  Gfx::kwVCConstant* positions = helper->findConstant(Core::kwStringRef("point_light_positions"));
  ASSERT_NE(positions, nullptr);
  EXPECT_EQ(positions->elementCount(), 4u);
  EXPECT_EQ(value<Math::kwVec4f>(positions, 3).x, 3.0f);
  // A later apply changes the values the constant reads.
  drain();
  lights->_positions[2] = Math::kwVec4f(9, 9, 9, 1);
  lights->apply(device);
  // Read through the record fetched earlier: apply updates the existing constant in place. The
  // queue was drained just before, so the queued mark must come from this apply.
  EXPECT_EQ(value<Math::kwVec4f>(positions, 2).x, 9.0f);
  EXPECT_TRUE(helper->isQueued(positions));
  // An unchanged apply queues nothing.
  drain();
  lights->apply(device);
  EXPECT_FALSE(helper->isQueued(positions));

  auto* directional = make<DirectionalLightParametersAttr>();
  directional->_colors[1] = Math::kwVec4f(0.5f, 0.5f, 0.5f, 1);
  directional->synchronizeDefault(device);
  Gfx::kwVCConstant* colors = helper->findConstant(Core::kwStringRef("directional_light_colors"));
  ASSERT_NE(colors, nullptr);
  // Directional lights have three slots where point lights have four. Only entry 1 was written, so
  // reading it back also checks the spacing of the elements.
  EXPECT_EQ(colors->elementCount(), 3u);
  EXPECT_EQ(value<Math::kwVec4f>(colors, 1).x, 0.5f);
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(lights), static_cast<Core::kwObject*>(time),
                            static_cast<Core::kwObject*>(directional)}) {
    Core::kwObjectRelease(o);
  }
}

}  // namespace
