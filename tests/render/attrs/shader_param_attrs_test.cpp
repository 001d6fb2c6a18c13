/*
 * Drives shader constants through the attributes that write them and reads the results back from
 * the device's constant table by name. An attribute turns a name into an index, keeps the index
 * and writes its values through it on later applies. Parameter attributes keep that index in each
 * constant, while the pass attributes keep it in static fields shared by their class. Vector lists
 * are stored by address rather than copied, so their lifetime matters. Default parameters and unit
 * counts are static too, and the test that sets them has to shut them down.
 */
#include <vector>

#include "core/runtime/settings/registry.h"
#include "gfx/device/shader_constant_helper.h"
#include "render/attrs/shader_param_attrs.h"
#include "tests/render/attrs/attr_fixture.h"

// Shader constants by name, parameter units and sampler lists on the
// visual context's constant table.

namespace Attrs {
namespace {

class ShaderParamTest : public AttrTest {
 protected:
  // The constants and attributes are released before the base class takes down the device whose
  // table they wrote to.
  void TearDown() override {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
    AttrTest::TearDown();
  }
  template <class T>
  T* keep(T* object) {
    owned.push_back(object);
    return object;
  }
  // The result carries one reference that nobody has taken yet. The caller passes it to a list and
  // releases it, or releases it directly; handing it to keep as well would release it twice.
  template <class T>
  T* constant(const char* name) {
    auto* c = make<T>();
    c->setName(name);
    return c;
  }
  // Looks a name up without creating it: the result is null as long as nothing has asked for an
  // index under that name.
  Gfx::kwVCConstant* record(const char* name) const { return helper->findConstant(Core::kwStringRef(name)); }
  std::vector<Core::kwObject*> owned;
};

TEST_F(ShaderParamTest, ConstantsFindTheirIndexOnceAndSetTheirValues) {
  auto* params = keep(make<kwShaderParametersAttr>());
  auto* tint = constant<kwShaderConstantVector>("tint");
  tint->_data = Math::kwVec4f(0.5f, 0.25f, 1.0f, 1.0f);
  auto* gain = constant<kwShaderConstantFloat>("gain");
  gain->_data = 2.0f;
  auto* flag = constant<kwShaderConstantBool>("useFog");
  flag->_data = 5;
  auto* list = constant<kwShaderConstantVectorList>("lights");
  list->_data->append(Math::kwVec4f(1, 2, 3, 4));
  list->_data->append(Math::kwVec4f(5, 6, 7, 8));
  for (kwShaderConstantData* c : std::vector<kwShaderConstantData*>{tint, gain, flag, list}) {
    params->_dataList->append(c);
    // The list took its own reference on append, so the creating one is dropped here. The local
    // pointers stay valid for as long as the list holds the constants.
    c->release();
  }
  params->apply(device);
  EXPECT_GE(tint->_handle, 0);
  // The second argument counts floats from the start of the value, so 1 is the y component, 0.25.
  EXPECT_EQ(value<float>(record("tint"), 1), 0.25f);
  EXPECT_EQ(value<float>(record("gain")), 2.0f);
  EXPECT_EQ(value<uint32_t>(record("useFog")), 1u) << "a bool: not 0";
  Gfx::kwVCConstant* lights = record("lights");
  ASSERT_NE(lights, nullptr);
  // The record points at the list's own storage, which ties it to the life of the list; the next
  // test covers the list going away.
  EXPECT_EQ(lights->_value, list->_data->getData()) << "by reference, no copy";
  EXPECT_TRUE(lights->isBound());
  EXPECT_EQ(lights->elementCount(), 2u);
  const int handle = tint->_handle;
  params->apply(device);
  EXPECT_EQ(tint->_handle, handle);
}

TEST_F(ShaderParamTest, AVectorListLeavingClearsTheConstantThatReadsIt) {
  Gfx::kwBaseVisualContext* before = Gfx::kwBaseVisualContext::sCurrent;
  // release takes no device, so the list's destruction has to find the constant table through the
  // current context.
  Gfx::kwBaseVisualContext::sCurrent = device;
  auto* list = constant<kwShaderConstantVectorList>("bones");
  list->_data->append(Math::kwVec4f(1, 2, 3, 4));
  list->apply(device);
  Gfx::kwVCConstant* bones = record("bones");
  ASSERT_NE(bones, nullptr);
  ASSERT_NE(bones->_value, nullptr);
  // This is the last reference, dropped by the test itself, which is why the list was not given to
  // keep. The record stays in the table and loses just its value pointer.
  list->release();
  EXPECT_EQ(bones->_value, nullptr) << "no pointer into freed vectors";
  Gfx::kwBaseVisualContext::sCurrent = before;
}

TEST_F(ShaderParamTest, AnUnchangedIntegerIsNotMarked) {
  const int index = helper->getConstantIndex(Core::kwStringRef("unit"));
  helper->setConstant(index, 3);
  // Setting 3 for the first time marks the constant. Draining empties the queue, so isQueued below
  // reports on the second set alone.
  drain();
  const uint32_t before = counter();
  helper->setConstant(index, 3);
  EXPECT_EQ(counter(), before);
  EXPECT_FALSE(helper->isQueued(helper->getConstant(index)));
  // A different value must move the counter, which shows that the equal value before it was
  // skipped by comparison and not because the index was ignored.
  helper->setConstant(index, 4);
  EXPECT_GT(counter(), before);
  helper->setConstant(-1, 4);  // ignored
}

TEST_F(ShaderParamTest, SamplerListAppliesOnlyTheEntriesBothListsHold) {
  Core::kwReportCapture capture;
  auto* samplers = keep(make<kwOglShaderSamplerListAttr>());
  samplers->_nameList->append("baseSAMPLER");
  samplers->_nameList->append("detailSAMPLER");
  samplers->_nameList->append("extraSAMPLER");
  // Three names against two values: the shorter list decides, so indices 0 and 1 are applied and
  // the third name never gets a constant.
  samplers->_valueList->append(0);
  samplers->_valueList->append(1);
  samplers->apply(device);
  EXPECT_EQ(value<int>(record("baseSAMPLER")), 0);
  EXPECT_EQ(value<int>(record("detailSAMPLER")), 1);
  EXPECT_EQ(record("extraSAMPLER"), nullptr) << "no value: not set, not read past the list";
  EXPECT_EQ(capture.count(Core::kError), 1);
  samplers->apply(device);
  EXPECT_EQ(capture.count(Core::kError), 1) << "reported once";
  samplers->synchronizeDefault(device);
  EXPECT_EQ(samplers->_nameList->getCount(), 0);
  EXPECT_EQ(samplers->_handleList->getCount(), 0);
}

TEST_F(ShaderParamTest, UnitCountsAndDefaults) {
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  ASSERT_NE(registry, nullptr);
  auto* params = keep(make<kwShaderParametersAttr>());
  EXPECT_EQ(params->getUnitCount(nullptr), 32);
  int written = 0;
  // Asking for the count stores the value used in the registry, so the entry can now be read; a
  // result of 0 is success.
  EXPECT_EQ(registry->getInt("Sg/@maxShaderParametersAttrs", written), 0) << "written back";
  EXPECT_EQ(written, 32);
  auto* samplers = keep(make<kwOglShaderSamplerListAttr>());
  EXPECT_EQ(samplers->getUnitCount(nullptr), 4);

  // A unit without defaults keeps its list; one with defaults takes them.
  auto* own = constant<kwShaderConstantFloat>("own");
  params->_dataList->append(own);
  own->release();
  // The unit is set by hand, because it selects the entry of the static defaults that
  // synchronizeDefault uses.
  params->_cachedUnitID = 1;
  params->synchronizeDefault(device);
  EXPECT_EQ(params->_dataList->getCount(), 1);
  kwShaderParametersAttr::_defaultParameters = make<kwShaderConstantDataListList>();
  // The outer list is indexed by unit: entry 0 is null and entry 1 holds the defaults for unit 1.
  kwShaderParametersAttr::_defaultParameters->append(nullptr);
  auto* unitDefaults = make<kwShaderConstantDataList>();
  auto* fallback = constant<kwShaderConstantFloat>("fallback");
  fallback->_data = 0.75f;
  unitDefaults->append(fallback);
  fallback->release();
  kwShaderParametersAttr::_defaultParameters->append(unitDefaults);
  unitDefaults->release();
  params->_cachedUnitID = 0;
  params->synchronizeDefault(device);
  EXPECT_EQ(params->_dataList->getCount(), 1) << "unit 0 has a null entry";
  params->_cachedUnitID = 1;
  params->synchronizeDefault(device);
  ASSERT_EQ(params->_dataList->getCount(), 1);
  // The attribute refers to the same constant object as the defaults, not to a copy. Its own
  // former constant has been replaced, so the count is 1 again.
  EXPECT_EQ((*params->_dataList)[0], fallback);
  EXPECT_EQ(value<float>(record("fallback")), 0.75f);
  // The defaults and the cached unit count are static and would otherwise reach later tests. After
  // this the count is -1, meaning not yet determined.
  kwShaderParametersAttr::shutDown();
  EXPECT_EQ(kwShaderParametersAttr::_defaultParameters, nullptr);
  EXPECT_EQ(kwShaderParametersAttr::_maxUnitID, -1);
}

// The passes' parameter attributes: nothing is written before the first
// synchronizeDefault of the class; after it every instance writes through
// the shared indices.
TEST_F(ShaderParamTest, PassParametersWriteThroughIndicesSharedByTheirClass) {
  auto* first = keep(make<Render::kwTransmissionParametersAttr>());
  auto* second = keep(make<Render::kwTransmissionParametersAttr>());
  // The index is a static of the class, so this holds as long as nothing earlier in the process
  // has left it set.
  EXPECT_EQ(Render::kwTransmissionParametersAttr::_kw_transmission_parametersHandle, -1);
  first->apply(device);
  EXPECT_EQ(record("kw_transmission_parameters"), nullptr) << "index -1: nothing written";
  // The first synchronisation finds the index and also writes the attribute's data, so the record
  // exists with its defaults without another apply.
  first->synchronizeDefault(device);
  Gfx::kwVCConstant* data = record("kw_transmission_parameters");
  ASSERT_NE(data, nullptr);
  EXPECT_GE(Render::kwTransmissionParametersAttr::_kw_transmission_parametersHandle, 0);
  const float defaults[] = {0.2f, 2.0f, 4.0f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(value<float>(data, i), defaults[i]) << "the default when never set";
  second->_data = Math::kwVec4f(1.0f, 3.0f, 5.0f, 7.0f);
  second->apply(device);
  EXPECT_EQ(value<float>(data, 3), 7.0f) << "the second instance uses the class's index";
  // Both instances write to one record and the last apply wins: the fourth float goes from 7 back
  // to the first instance's 0.
  first->apply(device);
  EXPECT_EQ(value<float>(data, 3), 0.0f);
}

TEST_F(ShaderParamTest, PassParametersPackTheirFieldsByName) {
  auto* ao = keep(make<Render::kwAmbientOcclusionShaderParametersAttr>());
  auto* haze = keep(make<Render::kwAtmosphericsParametersAttr>());
  auto* csm = keep(make<Render::kwCascadeShadowParametersAttr>());
  auto* depth = keep(make<Render::kwDepthEncodingAttr>());
  auto* outdoor = keep(make<Render::kwOutdoorLightParametersAttr>());
  auto* view = keep(make<Render::kwViewPositionReconstructionAttr>());
  haze->_cloudCoverScale = 0.75f;
  csm->_fade = Math::kwVec4f(9.0f, 8.0f, 7.0f, 6.0f);
  view->_reconstructionConstants = Math::kwVec4f(1.0f, -1.0f, 0.5f, -0.5f);
  // The fields are changed before this loop, since synchronizeDefault writes the values the
  // attributes hold at that moment.
  for (kwVisualAttribute* attr : std::vector<kwVisualAttribute*>{ao, haze, csm, depth, outdoor, view}) {
    attr->synchronizeDefault(device);
  }
  struct Case {
    const char* name;
    int index;
    float expected;
  };
  // Each row gives a constant, a float offset and the value expected there. With fade set to 9, 8,
  // 7, 6, offset 1 is 8. In a 4x4 matrix offset 5 lies on the diagonal and offset 1 beside it, so
  // an identity gives 1 and 0.
  for (const Case& c : {Case{"kw_ao_parameters", 2, 25.0f}, Case{"kw_ao_tuning_data", 0, 2.0f},
                        Case{"kw_ao_tuning_data", 2, 0.0f}, Case{"kw_haze_props", 3, 0.8f},
                        Case{"kw_haze_clip_props", 1, 1.05263f}, Case{"kw_haze_clip_props", 3, 0.0f},
                        Case{"kw_cloud_cover_params", 0, 0.75f}, Case{"kw_csm_fade", 1, 8.0f},
                        Case{"kw_csm_matrix_world_to_light", 5, 1.0f}, Case{"kw_csm_matrix_view_to_light", 1, 0.0f},
                        Case{"kw_depth_encoding_params", 1, 39.215836f}, Case{"outdoor_ambient_scale", 2, 1.0f},
                        Case{"outdoor_color", 0, 0.0f}, Case{"kw_view_position_reconstruction_constants", 3, -0.5f}}) {
    Gfx::kwVCConstant* r = record(c.name);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(value<float>(r, c.index), c.expected) << c.name << "[" << c.index << "]";
  }
  EXPECT_STREQ(Render::kwOutdoorLightParametersAttr::_outdoor_colorName.c_str(), "outdoor_color")
      << "no engine prefix";
  // The shared index is also reachable by name through the class's meta object, so renaming the
  // static breaks this lookup.
  EXPECT_NE(Render::kwCascadeShadowParametersAttr::getClassMetaSafe()->getMetaFieldByName("_kw_csm_blendHandle"),
            nullptr);
}

}  // namespace
}  // namespace Attrs
