/*
 * Checks how a material turns its bit fields, its plain values and its effect's techniques into
 * attributes. updateInstanceAttrs fills the material's render state list; createInstanceAttrs then
 * builds a list for the technique, with the bound parameters first and the same render state
 * objects after them. For a material read from a file, onFileLoaded alone has to leave both done.
 * The vertex requirements are worked out separately from the technique's components. Each test
 * starts with a new material and changes only what it checks.
 */
#include <string>
#include <vector>

#include "render/attrs/shader_param_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/material_classes.h"
#include "tests/render/attrs/attr_fixture.h"

// The fixed render state a material builds from its two bit-field words.

namespace Attrs {
namespace {

class MaterialStateTest : public AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    material = make<Sg::kwFxMaterial>();
  }
  void TearDown() override {
    Core::kwObjectRelease(material);
    AttrTest::TearDown();
  }
  std::vector<std::string> classes() const {
    std::vector<std::string> out;
    // Names are gathered in list order, so comparing the result checks the order as well as the
    // content.
    for (int i = 0; i < material->_renderState->getCount(); ++i) {
      out.push_back(material->_renderState->getAt(i)->getMeta()->getName().c_str());
    }
    return out;
  }
  template <class T>
  T* find() const {
    for (int i = 0; i < material->_renderState->getCount(); ++i) {
      kwAttr* a = material->_renderState->getAt(i);
      // Matches the exact class, not classes derived from it. Null means that the render state has
      // no such attribute, which some tests expect.
      if (a->getMeta() == T::getClassMetaSafe()) return static_cast<T*>(a);
    }
    return nullptr;
  }
  Sg::kwFxMaterial* material = nullptr;
};

TEST_F(MaterialStateTest, TheEightAttributesInTableOrderWithTheMaterialsValues) {
  // Three different values, so that one copied into the wrong attribute would show.
  material->_alphaRefValue = 0.25f;
  material->_depthBias = 1.0f;
  material->_slopeScaleDepthBias = 2.0f;
  material->updateInstanceAttrs();
  EXPECT_EQ(classes(), (std::vector<std::string>{"kwAlphaFunctionAttr", "kwAlphaStateAttr", "kwBlendFunctionAttr",
                                                 "kwBlendStateAttr", "kwCullFaceAttr", "kwDecalAttr", "kwDepthStateAttr",
                                                 "kwDepthWriteStateAttr"}));
  EXPECT_EQ(find<kwAlphaFunctionAttr>()->_func, Gfx::KW_GFX_ALPHA_FUNCTION_GEQUAL);
  EXPECT_EQ(find<kwAlphaFunctionAttr>()->_refValue, 0.25f);
  EXPECT_EQ(find<kwBlendFunctionAttr>()->_src, Gfx::KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA);
  EXPECT_EQ(find<kwBlendFunctionAttr>()->_dst, Gfx::KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
  EXPECT_FALSE(find<kwBlendStateAttr>()->_enabled);
  EXPECT_TRUE(find<kwCullFaceAttr>()->_enabled);
  EXPECT_EQ(find<kwDecalAttr>()->_decalOffset, 1.0f);
  EXPECT_EQ(find<kwDecalAttr>()->_decalSlope, 2.0f);
  EXPECT_TRUE(find<kwDepthWriteStateAttr>()->_enabled);

  // A rebuild reuses the attributes; a use-default bit removes its one.
  kwAttr* first = material->_renderState->getAt(0);
  // Setting the bit takes the blend state out of the list, and 8 - 1 = 7 attributes remain.
  material->_customMaterialBitfield |= 1u << 18;  // _useDefaultBlendStateAttr
  material->_customMaterialBitfield |= 1u << 19;  // _blendingState (ignored now)
  material->updateInstanceAttrs();
  // Comparing pointers tells a reused attribute from a new one with equal values.
  EXPECT_EQ(material->_renderState->getAt(0), first);
  EXPECT_EQ(find<kwBlendStateAttr>(), nullptr);
  EXPECT_EQ(material->_renderState->getCount(), 7);
}

TEST_F(MaterialStateTest, NothingWhenPreparingDoesNotAffectTheRenderState) {
  // A new material has this bit set, as the full list in the test above shows; with it cleared the
  // list stays empty.
  material->_customMaterialBitfield &= ~(1u << 28);  // _prepareAffectsRenderState
  material->updateInstanceAttrs();
  EXPECT_EQ(material->_renderState->getCount(), 0);
}

TEST_F(MaterialStateTest, ABlendFactorOutsideItsEnumerationIsReported) {
  Core::kwReportCapture capture;
  // Sets all four bits from 7 to 10, which gives 15 whatever the field held before. The attribute
  // then gets source alpha, the same factor as a new material, instead of a number outside the
  // enumeration.
  material->_customMaterialBitfield |= 0xFu << 7;  // _blendingSource 15
  material->updateInstanceAttrs();
  EXPECT_EQ(find<kwBlendFunctionAttr>()->_src, Gfx::KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA);
  EXPECT_EQ(capture.count(Core::kError), 1);
}

}  // namespace
}  // namespace Attrs

namespace Attrs {
namespace {

// Vertex components of the techniques: a second coordinate set gives 0x80
// and two coordinates.
TEST_F(MaterialStateTest, VertexRequirementsFromTheTechniques) {
  auto* effect = make<Sg::kwEffect>();
  auto* technique = make<Sg::kwTechnique>();
  // The coordinate count is the highest index plus one, here 1 + 1 = 2. The index of -4 must
  // neither lower it nor set a bit.
  for (auto [type, index] : {std::pair{int{Gfx::KW_VERTEX_USAGE_POSITION}, 0}, std::pair{int{Gfx::KW_VERTEX_USAGE_TEXCOORD}, 1},
                             std::pair{int{Gfx::KW_VERTEX_USAGE_BLENDWEIGHTS}, 0},
                             std::pair{int{Gfx::KW_VERTEX_USAGE_TEXCOORD}, -4}}) {
    auto* component = make<Sg::kwTechniqueVertexComponent>();
    component->_type = type;
    component->_index = index;
    technique->_vertexComponents->append(component);
    // The list holds its own reference, so the local one can go.
    component->release();
  }
  effect->_techniqueList->append(technique);
  technique->release();
  material->updateVertexRequirements(-1);
  EXPECT_EQ(material->_procVertexFormat, 0u) << "no effect";
  EXPECT_EQ(material->_textureCoordCount, 0);
  material->_effectHandle.assignObject(effect);
  material->updateVertexRequirements(-1);
  EXPECT_EQ(material->_procVertexFormat, 0x81u);
  EXPECT_EQ(material->_textureCoordCount, 2);
  // The effect has one technique, so index 3 names none. The format found before is cleared and
  // does not linger.
  material->updateVertexRequirements(3);
  EXPECT_EQ(material->_procVertexFormat, 0u) << "no such technique";
  material->_effectHandle.release();
  effect->release();
}

}  // namespace
}  // namespace Attrs

namespace Attrs {
namespace {

// A technique's parameters bound to the material's fields: a FLOAT bound,
// an INTEGER (no constant class), an engine parameter, a missing field and
// a kind mismatch dropped; the render state follows in the list.
TEST_F(MaterialStateTest, TechniqueListsBindParametersToTheMaterialsFields) {
  auto* effect = make<Sg::kwEffect>();
  auto* technique = make<Sg::kwTechnique>();
  struct Param {
    int type;
    const char* field;
    const char* constant;
    bool engine;
  };
  // Of these six only the first and the last end up as constants.
  for (const Param& p : {Param{Sg::PARAMETER_TYPE_FLOAT, "_alphaRefValue", "alphaRef", false},
                         Param{Sg::PARAMETER_TYPE_INTEGER, "_dirty", "dirtyInt", false},
                         Param{Sg::PARAMETER_TYPE_FLOAT, "_depthBias", "engineBias", true},
                         Param{Sg::PARAMETER_TYPE_FLOAT, "_noSuchField", "missing", false},
                         Param{Sg::PARAMETER_TYPE_VECTOR, "_depthBias", "mismatch", false},
                         Param{Sg::PARAMETER_TYPE_BOOL, "_cullFaceState", "culling", false}}) {
    auto* parameter = make<Sg::kwTechniqueParameter>();
    parameter->_type = p.type;
    // The field's name goes into _shaderName and the constant's into _engineName. The checks below
    // confirm it: the constant is called alphaRef and holds the value of _alphaRefValue.
    parameter->_shaderName = Core::kwStringRef(p.field);
    parameter->_engineName = Core::kwStringRef(p.constant);
    parameter->_isEngine = p.engine;
    technique->_parameterList->append(parameter);
    parameter->release();
  }
  effect->_techniqueList->append(technique);
  technique->release();
  material->_effectHandle.assignObject(effect);
  material->_alphaRefValue = 0.375f;
  // This has to run before createInstanceAttrs, which puts the finished render state into the
  // technique's list.
  material->updateInstanceAttrs();
  material->createInstanceAttrs();
  kwAttrList* list = material->getInstanceAttrList(0);
  ASSERT_NE(list, nullptr);
  // All the bound constants sit in one attribute, so the sum is 1 + 8.
  ASSERT_EQ(list->getCount(), 9) << "parameters, then the eight render-state attributes";
  auto* parameters = dynamic_cast<kwShaderParametersAttr*>(list->getAt(0));
  ASSERT_NE(parameters, nullptr);
  ASSERT_EQ(parameters->_dataList->getCount(), 2);
  auto* ref = dynamic_cast<kwShaderConstantFloat*>((*parameters->_dataList)[0]);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(std::string(ref->getName().c_str()), "alphaRef");
  // 0.375 has an exact float form, so it can be compared for equality here and after apply.
  EXPECT_EQ(ref->_data, 0.375f);
  auto* culling = dynamic_cast<kwShaderConstantBool*>((*parameters->_dataList)[1]);
  ASSERT_NE(culling, nullptr);
  EXPECT_EQ(culling->_data, 1) << "from the bit field";
  // The list holds the very same objects, so a later update that reuses them reaches the list too.
  EXPECT_EQ(list->getAt(1), material->_renderState->getAt(0)) << "shared with the render state";
  parameters->apply(device);
  EXPECT_EQ(value<float>(helper->findConstant(Core::kwStringRef("alphaRef"))), 0.375f);
  material->_effectHandle.release();
  effect->release();
}

TEST_F(MaterialStateTest, AMaterialReadFromAFileDrawsWithTheStateItsBitsGive) {
  auto* effect = make<Sg::kwEffect>();
  auto* technique = make<Sg::kwTechnique>();
  // The technique has no parameters, so its list needs nothing but the render state.
  effect->_techniqueList->append(technique);
  technique->release();
  material->_effectHandle.assignObject(effect);
  material->_customMaterialBitfield &= ~(1u << 22);  // _cullFaceState off
  material->_customMaterialBitfield &= ~(1u << 25);  // _depthTestState off
  // The test calls neither updateInstanceAttrs nor createInstanceAttrs, so this call has to do the
  // work of both.
  material->onFileLoaded();
  // The draw reads the technique's list, so the file's state is in it.
  kwAttrList* list = material->getInstanceAttrList(0);
  ASSERT_NE(list, nullptr);
  for (kwAttr* state : {static_cast<kwAttr*>(find<kwCullFaceAttr>()), static_cast<kwAttr*>(find<kwDepthStateAttr>())}) {
    ASSERT_NE(state, nullptr);
    // find gives the position in the list, and a negative number when the attribute is not there.
    EXPECT_GE(list->find(state), 0) << state->getMeta()->getName().c_str();
  }
  EXPECT_FALSE(find<kwCullFaceAttr>()->_enabled);
  EXPECT_FALSE(find<kwDepthStateAttr>()->_enabled);
  material->_effectHandle.release();
  effect->release();
}

}  // namespace
}  // namespace Attrs
