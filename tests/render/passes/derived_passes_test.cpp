/*
 * Builds each pass with its data objects, runs activate or beginTraverse, and reads back the
 * attributes, constants, cameras and viewports that the pass wrote. Expected numbers are worked
 * out from the inputs, in places by a second calculation through other matrices. Passes find their
 * view by camera name in the shared context, so a test registers its cameras before it traverses.
 * Objects from make carry a reference that the test gives back with release. The last two tests
 * leave drawing aside at first: one compares field descriptors between classes, the other sends
 * passes through a text file and a packed file and then runs one of them.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "gfx/device/shader_constant.h"
#include "gfx/device/vertex_buffer.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/lights/render_lights.h"
#include "render/passes/cascade_shadow_pass.h"
#include "render/passes/deferred_lighting.h"
#include "render/passes/forward_lit_pass.h"
#include "render/passes/fullscreen_pass.h"
#include "render/passes/masked_passes.h"
#include "render/passes/render_target.h"
#include "tests/render/context/render_context_fixture.h"
#include "tests/support/report_capture.h"

// The derived passes on the recording device: the full-screen grid and
// its passes, the cascade shadow pass's splits and fitting, the parallax and
// forward-lit constants, deferred lights and the masked passes.

namespace Render {
namespace {

// Supplies cameras and sized targets for the tests below. Ownership differs between the helpers: a
// camera belongs to the context once it is registered, while a target or output data comes back
// with a reference that the caller must release.
class DerivedPassTest : public RenderContextTest {
 protected:
  void SetUp() override {
    RenderContextTest::SetUp();
    context->setup();
  }
  kwRenderCamera* mainCamera() { return context->getCamera("main"); }
  // A perspective camera at `pos` looking at the origin (z up).
  kwRenderCamera* lookingCamera(const char* name, const Math::kwVec3f& pos, float nearZ, float farZ) {
    // The view and projection matrices are filled in directly, so they must agree with the plain
    // fields beside them. The field of view is stored in degrees, but the projection takes
    // radians: 60 x 0.017453292 is about 1.047.
    auto* camera = make<kwRenderCamera>();
    camera->_pos = pos;
    camera->_near = nearZ;
    camera->_far = farZ;
    camera->_fov = 60.0f;
    camera->_aspect = 1.0f;
    camera->_viewMatrix.makeLookAt(pos, Math::kwVec3f(0, 0, 0), Math::kwVec3f(0, 0, 1));
    camera->_projectionMatrix.makePerspectiveProjection(60.0f * 0.017453292f, 60.0f * 0.017453292f, 1.0f, nearZ, farZ);
    camera->_viewportWidth = 256;
    camera->_viewportHeight = 256;
    context->addCamera(camera, name);
    // The context keeps the camera alive after this release. The returned pointer is therefore
    // borrowed, and a caller must not release it.
    camera->release();
    return camera;
  }
  // Writes the computed size directly because no walk over the targets runs here to derive it. The
  // passes take their split count, grid and camera extents from these two values.
  kwRenderTarget* target(int width, int height) {
    auto* t = make<kwRenderTarget>();
    t->_computedWidth = width;
    t->_computedHeight = height;
    return t;
  }
  // Output data whose first colour target has the size.
  kwRenderTargetOutputData* output(int width, int height) {
    auto* data = make<kwRenderTargetOutputData>();
    kwRenderTarget* t = target(width, height);
    data->_colorTargets->append(t);
    // The list holds its own reference by now, so the target lives as long as the output data.
    t->release();
    return data;
  }
};

// ---- Full-screen ----

TEST_F(DerivedPassTest, TheGridCoversTheOutputInTiles) {
  // The tile size is the largest int. Rounding the tile count up by adding tile - 1 to 100 would
  // overflow, yet the result must still be a single quad.
  const std::vector<kwFullScreenVertex> one =
      kwBuildFullScreenGrid(100, 60, 2147483647, 2147483647, false, Math::kwVec2f(0, 0));
  ASSERT_EQ(one.size(), 6u) << "default tiles: one quad";
  // Vertex 1 is the corner diagonally opposite vertex 0, so these two vertices show the whole
  // extent of the quad and both ends of v.
  EXPECT_EQ(one[1].x, 100.0f);
  EXPECT_EQ(one[1].y, 60.0f);
  EXPECT_EQ(one[0].v, 1.0f) << "top-left v is 1 unless flipped";
  EXPECT_EQ(one[1].v, 0.0f);

  // 100 / 64 rounds up to 2 columns and 60 / 64 to 1 row, which gives 2 x 1 x 6 = 12 vertices. The
  // second quad begins at vertex 6 with x = 64 and u = 64 / 100, and is 100 - 64 = 36 wide.
  const std::vector<kwFullScreenVertex> tiles = kwBuildFullScreenGrid(100, 60, 64, 64, false, Math::kwVec2f(0, 0));
  ASSERT_EQ(tiles.size(), 12u) << "2 x 1 quads";
  EXPECT_EQ(tiles[6].x, 64.0f);
  EXPECT_EQ(tiles[7].x - tiles[6].x, 36.0f) << "the second quad takes the remainder";
  EXPECT_FLOAT_EQ(tiles[6].u, 0.64f);

  // The offset is given in texels and divided by the output size: vertex 0 gets u = 2 / 100 = 0.02
  // and v = 3 / 60 = 0.05.
  const std::vector<kwFullScreenVertex> flipped = kwBuildFullScreenGrid(100, 60, 64, 64, true, Math::kwVec2f(2, 3));
  EXPECT_FLOAT_EQ(flipped[0].v, 3.0f / 60.0f) << "flipped: v = y / h, plus the texel offset";
  EXPECT_FLOAT_EQ(flipped[0].u, 2.0f / 100.0f);
  // A zero output size or a zero tile size gives an empty grid, so no division by the tile size
  // may come before that check.
  EXPECT_TRUE(kwBuildFullScreenGrid(0, 60, 64, 64, false, Math::kwVec2f(0, 0)).empty());
  EXPECT_TRUE(kwBuildFullScreenGrid(10, 10, 0, 64, false, Math::kwVec2f(0, 0)).empty());
}

TEST_F(DerivedPassTest, AFullScreenPassMakesItsCameraAndGrid) {
  auto* pass = make<kwFullScreenRenderPass>();
  pass->setName("post");
  kwRenderTargetOutputData* out = output(128, 64);
  // Name, output and input are set before activate, because activation names the camera after the
  // pass and builds the grid from the size of the output and the number of inputs.
  pass->_outputRenderTargetData = out;
  auto* input = make<kwRenderTargetInputData>();
  pass->_inputRenderTargetData->append(input);
  input->release();
  pass->activate();
  kwRenderCamera* camera = context->getCamera("post");
  ASSERT_NE(camera, nullptr) << "the camera is named after the pass";
  EXPECT_EQ(camera->_mode, kRenderCameraOrthographic);
  EXPECT_STREQ(pass->_cameraName.c_str(), "post");
  EXPECT_EQ(pass->_scenes->getChildCount(), 1);
  auto* depthWrite = pass->getAttr<Attrs::kwDepthWriteStateAttr>(0);
  EXPECT_FALSE(depthWrite->_enabled) << "no depth target: depth off";
  EXPECT_FALSE(pass->getAttr<Attrs::kwCullFaceAttr>(0)->_enabled);
  EXPECT_GE(pass->getDefaultRenderStateList()->find(pass->_shaderParams), 0);

  // The override sets the number of texture coordinate sets in the grid's vertex format. With -1
  // the number follows the inputs, here one; 0 and 2 are taken as they stand.
  struct Case {
    int override;
    int sets;
  };
  for (const Case c : {Case{-1, 1}, Case{0, 0}, Case{2, 2}}) {
    pass->_texCoordCountOverride = c.override;
    pass->onSizeChange();
    // Fetched again after each size change, since onSizeChange replaces the grid and an earlier
    // pointer could be stale.
    Attrs::kwGeometryAttr* grid = pass->getGridAttr();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->_vertexBuffer, nullptr);
    EXPECT_EQ(grid->getVertexCount(), 6u);
    const Gfx::kwVertexFormat* format = grid->_vertexBuffer->_format;
    int sets = 0;
    // The sets are counted from the vertex format itself, because that is what tells whether the
    // override reached the buffer.
    for (int k = 0; k < format->getElementCount(); ++k) {
      if (format->getElements()[k]._usage == Gfx::KW_VERTEX_USAGE_TEXCOORD) ++sets;
    }
    EXPECT_EQ(sets, c.sets) << "override " << c.override;
  }
  EXPECT_EQ(pass->_geometry->_attributes->getCount(), 1) << "the old grid is replaced";
  // A tile of 1 would need 1024 x 768 = 786432 quads, and 0 or -5 cannot divide the output at all.
  // Each case reports one error and falls back to a single quad, so the pass still has something
  // to draw.
  for (const int tile : {1, 0, -5}) {
    Core::kwReportCapture capture;
    pass->_tileWidth = pass->_tileHeight = tile;
    pass->rebuildGeometry(1024, 768);
    EXPECT_EQ(capture.count(Core::kError), 1) << "tile " << tile;
    EXPECT_EQ(pass->getGridAttr()->getVertexCount(), 6u) << "tile " << tile << ": one quad";
  }
  // 128 / 2 = 64 columns and 64 / 2 = 32 rows make 2048 quads, or 12288 vertices, and this many
  // must not trigger the fallback.
  pass->_tileWidth = pass->_tileHeight = 2;
  pass->rebuildGeometry(128, 64);
  EXPECT_EQ(pass->getGridAttr()->getVertexCount(), 64u * 32u * 6u) << "2048 quads are allowed";
  EXPECT_EQ(camera->_right, 128.0f) << "the camera covers the output";
  // The field was set by plain assignment, without taking a reference. It is cleared first so that
  // the pass no longer points at the data when the test gives up its one reference.
  pass->_outputRenderTargetData = nullptr;
  out->release();
  pass->release();
}

TEST_F(DerivedPassTest, BlurOffsetsAndAMissingInput) {
  auto* list = make<Math::kwVec4fList>();
  // Each vector packs two offsets, (x, y) and (z, w). The x and z parts are divided by the width
  // and the y and w parts by the height: 1.5 / 200 = 0.0075 across, 1.5 / 100 = 0.015 down.
  kwBlur7RenderPass::setOffsets(list, 200, 100);
  ASSERT_EQ(list->getCount(), 3);
  EXPECT_FLOAT_EQ((*list)[0].y, 1.5f / 100.0f);
  EXPECT_FLOAT_EQ((*list)[0].w, -1.5f / 100.0f);
  EXPECT_FLOAT_EQ((*list)[1].x, 1.5f / 200.0f);
  EXPECT_FLOAT_EQ((*list)[2].z, -1.5f / 200.0f);
  EXPECT_FLOAT_EQ((*list)[2].w, -0.5f / 100.0f);
  list->release();

  auto* blur = make<kwBlur7RenderPass>();
  blur->setName("blur");
  {
    Core::kwReportCapture capture;
    blur->activate();
    ASSERT_EQ(capture.count(Core::kError), 1);
    EXPECT_NE(capture.reports()[0].text.find("no input render target on unit 0"), std::string::npos);
  }
  // The constant is registered even though activation has just reported an error, so the size
  // change below has a list to fill.
  EXPECT_EQ(blur->_shaderParams->_dataList->getCount(), 1) << "blur7_texcoord_offset";
  blur->onSizeChange();
  EXPECT_EQ(blur->_offsets->_data->getCount(), 3) << "the callback filled the offsets";
  // Drops the calls recorded during activation and the size change; what is checked afterwards
  // comes from the traversal alone.
  gl.clear();
  blur->beginTraverse(context);
  blur->endTraverse(context);
  EXPECT_TRUE(gl.names().empty()) << "a blur without its input draws nothing";
  blur->release();
}

TEST_F(DerivedPassTest, AmbientOcclusionClampsItsCutoff) {
  auto* data = make<kwAmbientOcclusionRenderData>();
  auto* attr = make<kwAmbientOcclusionShaderParametersAttr>();
  // c is the cutoff after clamping, and scale is 1 / (0.5 - c). A cutoff of 0.25 gives scale 4 and
  // bias 0.75 x 4 = 3. At 0.5 the divisor would be zero, so the clamp stops just short of it and
  // the scale stays finite at about two million. NaN fails every ordered comparison, so the clamp
  // has to be written in a way that sends it to the upper bound.
  struct Case {
    float cutoff;
    float c;
  };
  for (const Case k : {Case{0.0f, 0.0f}, Case{0.25f, 0.25f}, Case{0.5f, 0.4999995f}, Case{3.0f, 0.4999995f},
                       Case{std::numeric_limits<float>::quiet_NaN(), 0.4999995f}}) {
    data->_cutoff = k.cutoff;
    kwAmbientOcclusionRenderPass::fillParameters(attr, *data);
    EXPECT_TRUE(std::isfinite(attr->_scale)) << k.cutoff;
    EXPECT_FLOAT_EQ(attr->_scale, 1.0f / (0.5f - k.c)) << k.cutoff;
    EXPECT_FLOAT_EQ(attr->_bias, (k.c + 0.5f) * attr->_scale) << k.cutoff;
  }
  EXPECT_EQ(attr->_radiusOuter, 10.0f);
  auto* pass = make<kwAmbientOcclusionRenderPass>();
  EXPECT_TRUE(pass->_enableReconstructionConstants);
  Core::kwMetaField* field = kwAmbientOcclusionRenderPass::getClassMetaSafe()->getMetaFieldByName("_enableReconstructionConstants");
  ASSERT_NE(field, nullptr);
  // Spoiled first, because the constructor has already set true and a reset that did nothing would
  // go unnoticed.
  pass->_enableReconstructionConstants = false;
  field->resetField(pass);
  EXPECT_TRUE(pass->_enableReconstructionConstants) << "true is the class's default";
  // The far plane of 510 makes the next encoding value a round number: 510 / 255 = 2.
  lookingCamera("main", Math::kwVec3f(0, -10, 0), 2.0f, 510.0f);
  data->_cutoff = 0.0f;
  pass->_parameters.assignObject(data);
  {
    Core::kwReportCapture capture;
    pass->activate();
    EXPECT_EQ(capture.count(Core::kError), 1) << "not supported here";
  }
  // The error on activation does not stop the traversal from refreshing the parameters: with the
  // cutoff now 0 the scale is 1 / 0.5 = 2.
  pass->beginTraverse(context);
  EXPECT_EQ(pass->_depthEncodingAttr->_farPlane, 510.0f);
  EXPECT_FLOAT_EQ(pass->_depthEncodingAttr->_farDiv255, 2.0f);
  EXPECT_EQ(pass->_shaderParameters->_scale, 2.0f);
  pass->endTraverse(context);
  pass->release();
  attr->release();
  data->release();
}

TEST_F(DerivedPassTest, StateNamesBecomeConstants) {
  auto* owner = make<kwFullScreenRenderPass>();
  auto* list = make<Gfx::kwGfxShaderConstantList>();
  // The text has an empty piece in the middle and another after the last comma. The two names that
  // remain each become one constant, with the name used for the object and for the shader
  // parameter alike.
  appendShaderStateConstants(owner, list, "kw_matrix_mvp,,blur7_texcoord_offset,");
  ASSERT_EQ(list->getCount(), 2) << "empty pieces are skipped";
  EXPECT_STREQ(list->getAt(1)->getName().c_str(), "blur7_texcoord_offset");
  EXPECT_STREQ(list->getAt(1)->_parameterName.c_str(), "blur7_texcoord_offset");
  // A null list of names appends nothing and leaves the earlier constants in place.
  appendShaderStateConstants(owner, list, nullptr);
  EXPECT_EQ(list->getCount(), 2);
  list->release();
  owner->release();
}

// ---- Cascade shadow ----

TEST_F(DerivedPassTest, CascadeSplitCountsAndDistributions) {
  // The atlas is a column of square maps, so the count is height / width: 2048 / 512 = 4. A ratio
  // of 5 is capped at 4, and a height that is no multiple of the width gives -1. A width of 0 must
  // be caught before the division.
  struct Case {
    int w, h, splits;
  };
  for (const Case c : {Case{512, 2048, 4}, Case{512, 2560, 4}, Case{512, 1000, -1}, Case{512, 512, 1}, Case{0, 0, -1}}) {
    EXPECT_EQ(kwCascadeShadowRenderPass::splitCountFor(c.w, c.h), c.splits) << c.w << " x " << c.h;
  }
  // Four splits have five borders, the near and far distances included, so the array needs one
  // entry more than the split count.
  float d[5];
  // Weight 0 spaces the borders evenly: (81 - 1) / 4 = 20 gives 1, 21, 41, 61, 81. Weight 1 keeps
  // a constant ratio, 81 to the power 1/4 = 3, and gives 1, 3, 9, 27, 81. Weight 7 has to give the
  // same middle border as weight 1.
  kwCascadeShadowRenderPass::computeSplitDistances(1.0f, 81.0f, 0.0f, 4, d);
  for (int i = 0; i <= 4; ++i) EXPECT_FLOAT_EQ(d[i], 1.0f + 20.0f * static_cast<float>(i)) << "uniform " << i;
  kwCascadeShadowRenderPass::computeSplitDistances(1.0f, 81.0f, 1.0f, 4, d);
  for (int i = 0; i <= 4; ++i) EXPECT_NEAR(d[i], std::pow(3.0f, static_cast<float>(i)), 1e-4f) << "logarithmic " << i;
  kwCascadeShadowRenderPass::computeSplitDistances(1.0f, 81.0f, 7.0f, 4, d);
  EXPECT_NEAR(d[2], 9.0f, 1e-4f) << "lambda clamped to 1";
}

TEST_F(DerivedPassTest, CascadeShadowDefaults) {
  auto* pass = make<kwCascadeShadowRenderPass>();
  Core::kwMetaObject* meta = kwCascadeShadowRenderPass::getClassMetaSafe();
  // Reset from the class's field defaults after spoiling the values.
  pass->_sceneCameraName = Core::kwStringRef("main");
  pass->_updateProjectionOnSizeChange = true;
  pass->_updateViewportOnSizeChange = true;
  pass->_modelFlags = 7;
  pass->_renderTransparent = true;
  pass->_numSplits = 3;
  pass->_shadowMapSize = 3;
  for (const char* name : {"_sceneCameraName", "_updateProjectionOnSizeChange", "_updateViewportOnSizeChange",
                           "_modelFlags", "_renderTransparent", "_numSplits", "_shadowMapSize"}) {
    Core::kwMetaField* field = meta->getMetaFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    // Writes the default held by the field's descriptor. A descriptor that disagreed with the
    // constructor would not show on a newly made pass, which is why the values are changed
    // beforehand.
    field->resetField(pass);
  }
  EXPECT_FALSE(pass->_updateProjectionOnSizeChange);
  EXPECT_FALSE(pass->_updateViewportOnSizeChange);
  // -1 means not worked out yet. The same value marks a pass that decided not to run, as the tests
  // of its traversal show.
  EXPECT_EQ(pass->_numSplits, -1);
  EXPECT_EQ(pass->_shadowMapSize, -1);
  EXPECT_EQ(pass->_modelFlags, 2u);
  EXPECT_FALSE(pass->_renderTransparent);
  EXPECT_TRUE(pass->_sceneCameraName.isEmpty());
  auto* data = make<kwCascadeShadowRenderData>();
  EXPECT_EQ(data->_splitDistribution, 0.5f);
  EXPECT_EQ(data->_scaleQuantizer, 64.0f);
  EXPECT_EQ(data->_smallObjectThreshold.x, -1.0f);
  EXPECT_EQ(data->_cullingMode, Gfx::KW_GFX_CULL_FACE_MODE_BACK);
  data->release();
  pass->release();
}

// Holds a cascade pass that is ready to run: a scene camera, a light that casts shadows,
// parameters and an atlas. Tests change one of these and call beginTraverse again.
class CascadeTest : public DerivedPassTest {
 protected:
  void SetUp() override {
    DerivedPassTest::SetUp();
    lookingCamera("scene", Math::kwVec3f(0, -20, 10), 1.0f, 200.0f);
    pass = make<kwCascadeShadowRenderPass>();
    pass->_sceneCameraName = Core::kwStringRef("scene");
    data = make<kwCascadeShadowRenderData>();
    // Shadows end at 120 although the camera sees to 200, so the split borders must be computed
    // from this value and not from the camera's far plane.
    data->_lastSplit = 120.0f;
    light = make<kwRenderDirectionalLight>();
    // Not of unit length, so the pass cannot rely on being given a normalised direction.
    light->_direction = Math::kwVec4f(0.3f, 0.2f, -1.0f, 0.0f);
    light->setCastsShadows(true);
    pass->_params.assignObject(data);
    pass->_light.assignObject(light);
    // 1024 / 256 = 4 splits, each with a map 256 texels wide.
    out = output(256, 1024);
    pass->_outputRenderTargetData = out;
    pass->activate();
  }
  void TearDown() override {
    // Cleared before the release for the same reason as in the full-screen test: the assignment in
    // SetUp took no reference.
    pass->_outputRenderTargetData = nullptr;
    out->release();
    pass->release();
    light->release();
    data->release();
    DerivedPassTest::TearDown();
  }
  kwCascadeShadowRenderPass* pass = nullptr;
  kwCascadeShadowRenderData* data = nullptr;
  kwRenderDirectionalLight* light = nullptr;
  kwRenderTargetOutputData* out = nullptr;
};

TEST_F(CascadeTest, TheLightAndTargetDecideWhetherThePassRuns) {
  // A good run first, so that the -1 below is known to come from the changed light and not from a
  // setup that failed from the start.
  pass->beginTraverse(context);
  EXPECT_EQ(pass->_numSplits, 4);
  EXPECT_EQ(pass->_shadowMapSize, 256);
  // Each case spoils the light in one way. A length of 1e-4 counts as no direction, since
  // normalising it would magnify noise. NaN makes a test such as length < limit false, so it must
  // be refused explicitly or it would spread into the matrices.
  struct Case {
    const char* what;
    bool shadows;
    Math::kwVec4f direction;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case c : {Case{"no shadow flag", false, Math::kwVec4f(0, 0, -1, 0)},
                       Case{"zero direction", true, Math::kwVec4f(0, 0, 0, 0)},
                       Case{"tiny direction", true, Math::kwVec4f(1e-4f, 0, 0, 0)},
                       Case{"NaN direction", true, Math::kwVec4f(nan, 0, -1, 0)}}) {
    light->setCastsShadows(c.shadows);
    light->_direction = c.direction;
    pass->beginTraverse(context);
    EXPECT_EQ(pass->_numSplits, -1) << c.what;
  }
  light->setCastsShadows(true);
  // A view matrix is built from the cross product of direction and up vector. That product is zero
  // when the two are parallel, so a vertical light needs another up vector to give a usable
  // matrix.
  light->_direction = Math::kwVec4f(0, 0, -1, 0);  // straight down: the other up vector
  pass->beginTraverse(context);
  EXPECT_EQ(pass->_numSplits, 4);
  pass->_params.assignObject(nullptr);
  pass->beginTraverse(context);
  EXPECT_EQ(pass->_numSplits, -1) << "no params";
}

// Each split's projection maps the split's corners into the unit cube, and
// the shadow parameters map them into the split's row of the atlas.
TEST_F(CascadeTest, SplitsAreFittedIntoTheirRowsOfTheAtlas) {
  // The planes and the ray are made with the pass.
  for (const Math::kwPlane* plane : pass->_frustumPlanes) ASSERT_NE(plane, nullptr);
  ASSERT_NE(pass->_ray, nullptr);
  pass->beginTraverse(context);
  ASSERT_EQ(pass->_numSplits, 4);
  kwRenderCamera* camera = context->getCamera("scene");
  // The borders are computed again from the camera's near plane and the data's last split, so the
  // corners below are independent of what the pass stored about its splits.
  float d[5];
  kwCascadeShadowRenderPass::computeSplitDistances(camera->_near, 120.0f, data->_splitDistribution, 4, d);
  Math::kwMatrix44f world;
  // The inverse of the view matrix carries camera space back to world space, where the light's
  // view matrix can take over.
  world.invert(camera->_viewMatrix);
  // Half of the 60 degree field of view, tan(30 degrees), or about 0.577. The aspect is 1, so the
  // same factor serves x and y.
  const float t = std::tan(60.0f * 3.14159265f / 360.0f);
  const kwCascadeShadowParametersAttr* p = pass->_shadowParametersAttr;
  for (int i = 0; i < 4; ++i) {
    // The borders i and i + 1 with both signs of x and y give the eight corners of split i. The
    // camera looks along negative z, hence the minus sign on the depth.
    for (int b = i; b <= i + 1; ++b) {
      for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
          // A corner in view space, then world, light and clip space.
          const Math::kwVec3f view(sx * d[b] * t, sy * d[b] * t, -d[b]);
          Math::kwVec3f w;
          world.transformPoint(view, w);
          Math::kwVec4f l;
          pass->_lightViewMatrix.transformPoint(w, l);
          Math::kwVec4f clip;
          // The corner has to stay inside the cube from -1 to 1 on each axis; otherwise a part of
          // the split would have no place in its shadow map. The small margin allows for rounding.
          pass->_splitProjectionMatrices[i].transformPoint(l, clip);
          EXPECT_LE(std::fabs(clip.x), 1.0001f) << "split " << i;
          EXPECT_LE(std::fabs(clip.y), 1.0001f) << "split " << i;
          EXPECT_LE(std::fabs(clip.z), 1.0001f) << "split " << i;
          // Inside the six culling planes of the box of all splits.
          for (int k = 0; k < 6; ++k) {
            const Math::kwPlane* plane = pass->_frustumPlanes[k];
            // The plane normals point out of the box and the planes are given in the light's
            // space, so a point inside has a distance of zero or less.
            const float side = plane->_norm.x * l.x + plane->_norm.y * l.y + plane->_norm.z * l.z - plane->_offset;
            EXPECT_LE(side, 1e-2f) << "split " << i << " plane " << k;
          }
          // Through the view-to-light matrix and the parameters.
          Math::kwVec4f lv;
          // Starts from the camera-space corner and must arrive at the same light-space point as
          // the longer way through world space above.
          p->_viewToLightMatrix.transformPoint(view, lv);
          EXPECT_NEAR(lv.x, l.x, 1e-2f);
          // Each vector holds one number per split, so taking the address of x and indexing by i
          // reads x for split 0 and w for split 3. The four components must lie next to each other
          // in memory for this.
          const float u = lv.x * (&p->_scaleX.x)[i] + (&p->_shiftX.x)[i];
          const float v = lv.y * (&p->_scaleY.x)[i] + (&p->_shiftY.x)[i];
          const float depth = lv.z * (&p->_scaleZ.x)[i] + (&p->_shiftZ.x)[i];
          EXPECT_NEAR(u, clip.x * 0.5f + 0.5f, 1e-3f);
          // Split 0 sits in row 3 and split 3 in row 0. With clip.y = 0, split 0 lands at v = (3 +
          // 0.5) / 4 = 0.875, in the last quarter of the atlas.
          const float row = static_cast<float>(3 - i);
          EXPECT_NEAR(v, (row + clip.y * 0.5f + 0.5f) / 4.0f, 1e-3f) << "split " << i << " in row " << row;
          // One-sided on purpose: a bias may make the depth smaller than the plain mapping, but
          // must not make it larger.
          EXPECT_LE(depth, clip.z * 0.5f + 0.5f + 1e-3f) << "the bias moves depths towards the light";
        }
      }
    }
    // Extents are whole quantiser steps.
    const float extent = 2.0f / pass->_splitProjectionMatrices[i].m[0][0];
    EXPECT_NEAR(std::fmod(extent, 64.0f), 0.0f, 1e-2f) << "split " << i;
    // The blend value is the far border of the split.
    EXPECT_FLOAT_EQ((&p->_blend.x)[i], d[i + 1]);
  }
  pass->endTraverse(context);
  for (int i = 0; i < 4; ++i) {
    // The viewports must follow the same row order as the v coordinates: split 0 starts at 256 x 3
    // = 768, which is 0.75 of the atlas height.
    EXPECT_EQ(pass->_splitViewports[i]->_y, 256 * (3 - i)) << "split " << i << " by row";
    EXPECT_EQ(pass->_splitViewports[i]->_w, 256);
  }
  EXPECT_EQ(pass->_viewport->_h, 1024) << "the whole atlas first";
}

// ---- Parallax and forward-lit ----

TEST_F(DerivedPassTest, ParallaxScalesOnlyTheViewTranslation) {
  kwRenderCamera* camera = lookingCamera("main", Math::kwVec3f(3, -7, 2), 1.0f, 500.0f);
  const Math::kwMatrix44f view = camera->_viewMatrix;
  // Factor 0 removes the camera's movement from the view, as for a sky that stays at the same
  // distance. The translation is in row 3 of the matrix, so the first three rows must come through
  // bit for bit.
  const Math::kwMatrix44f sky = kwParallaxRenderPass::parallaxView(view, 0.0f);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(sky.m[r][c], view.m[r][c]) << "rotation rows kept";
  }
  EXPECT_EQ(sky.m[3][0], 0.0f);
  EXPECT_EQ(sky.m[3][1], 0.0f);
  EXPECT_EQ(sky.m[3][2], 0.0f);
  EXPECT_EQ(sky.m[3][3], view.m[3][3]);

  auto* pass = make<kwParallaxRenderPass>();
  EXPECT_EQ(pass->getParallax(), 1.0f) << "without data: as a scene pass";
  auto* data = make<kwParallaxRenderData>();
  // The pass reads the factor through this handle. New data has factor 0, whereas no data at all
  // means 1, so attaching default data already changes the view.
  pass->_params.assignObject(data);
  EXPECT_EQ(pass->getParallax(), 0.0f);
  auto* root = make<Sg::kwGroup>();
  pass->addScene(root);
  root->release();
  pass->beginTraverse(context);
  ASSERT_NE(pass->_traversal, nullptr);
  // The scaled matrix goes into the traversal's own copy. Writing it to the camera would move the
  // view of other passes that use the same camera.
  EXPECT_EQ(pass->_traversal->_viewMatrix.m[3][0], 0.0f) << "the walk sees the parallax view";
  EXPECT_EQ(pass->_traversal->_viewMatrix.m[0][0], view.m[0][0]);
  EXPECT_EQ(camera->_viewMatrix.m[3][0], view.m[3][0]) << "the camera keeps its own";
  // Without the data the factor returns to 1, and the next traversal must set the full translation
  // again and not keep the earlier zero.
  pass->_params.assignObject(nullptr);
  pass->beginTraverse(context);
  EXPECT_EQ(pass->_traversal->_viewMatrix.m[3][0], view.m[3][0]);
  pass->endTraverse(context);
  pass->release();
  data->release();
}

TEST_F(DerivedPassTest, ForwardLitConstantsWithAndWithoutData) {
  lookingCamera("main", Math::kwVec3f(0, -10, 0), 1.0f, 400.0f);
  auto* pass = make<kwForwardLitRenderPass>();
  // With a depth prepass the depth buffer is already filled, so activation is expected to turn
  // depth writing off.
  pass->_enablePrepassDepth = true;
  pass->activate();
  EXPECT_TRUE(pass->getAttr<Attrs::kwLightingStateAttr>(0)->_enabled);
  EXPECT_FALSE(pass->getAttr<Attrs::kwDepthWriteStateAttr>(0)->_enabled);
  Attrs::kwAttrList* list = pass->getDefaultRenderStateList();
  // The three parameter attributes are added one after another, so their places are checked
  // relative to the first and not as fixed numbers that would shift with the base pass's own
  // attributes.
  const int outdoor = list->find(pass->_outdoorLightParametersAttr);
  EXPECT_GE(outdoor, 0);
  EXPECT_EQ(list->find(pass->_atmosphericsParametersAttr), outdoor + 1);
  EXPECT_EQ(list->find(pass->_transmissionParametersAttr), outdoor + 2);

  // Called before there is data or a sun. The constants must then be neutral, with divisors of 1
  // and haze 0, while the far distance still comes from the camera.
  pass->updateConstants(context);
  kwAtmosphericsParametersAttr* haze = pass->_atmosphericsParametersAttr;
  EXPECT_EQ(haze->_hazeSaturateDepth, 1.0f) << "no data";
  EXPECT_EQ(haze->_maxHaze, 0.0f);
  EXPECT_EQ(haze->_oneOverOneMinusHazeClipDepth, 1.0f);
  EXPECT_FLOAT_EQ(haze->_oneOverFar, 1.0f / 400.0f);
  EXPECT_EQ(pass->_transmissionParametersAttr->_data.y, 2.0f) << "defaults";
  EXPECT_EQ(pass->_outdoorLightParametersAttr->_direction.z, 0.0f) << "no sun";

  auto* data = make<kwForwardLitRenderPassData>();
  data->_hazeState = true;
  // Length 2 on purpose. The cloud offset expected below is 2 x 10 x t, about 0.2; without
  // normalising it would come out twice as large.
  data->_cloudCoverDirection = Math::kwVec2f(0.0f, 2.0f);
  data->_cloudCoverTileSize = 100.0f;
  data->_cloudCoverSpeed = 10.0f;
  data->_ambientDiffuseScale = 0.5f;
  auto* sun = make<kwRenderDirectionalLight>();
  sun->_direction = Math::kwVec4f(0.0f, 0.6f, -0.8f, 0.0f);
  sun->_color = Math::kwVec4f(1.0f, 0.9f, 0.8f, 1.0f);
  pass->_renderData.assignObject(data);
  pass->_sunLightHandle.assignObject(sun);
  // Fixes the time at 2 seconds in place of a running clock, so that the cloud offset has one
  // exact value.
  context->_userTimeState = true;
  context->_userTime = 2.0f;
  pass->updateConstants(context);
  // The tiling factor is the reciprocal of the tile size plus a small constant: 0.01 + 0.0000005.
  const float t = 1.0f / 100.0f + 5e-7f;
  EXPECT_EQ(haze->_maxHaze, 0.8f);
  EXPECT_FLOAT_EQ(haze->_oneOverOneMinusHazeClipDepth, 1.0f / 0.05f);
  EXPECT_FLOAT_EQ(haze->_cloudCoverOffset.z, t) << "tiling";
  EXPECT_FLOAT_EQ(haze->_cloudCoverOffset.y, 2.0f * 10.0f * t) << "along the normalised direction";
  EXPECT_EQ(haze->_cloudCoverOffset.x, 0.0f);
  EXPECT_EQ(pass->_outdoorLightParametersAttr->_ambientScale.y, 0.5f);
  // The light stores the direction its rays travel; the constant holds the opposite one, pointing
  // towards the sun, so 0.6 becomes -0.6.
  EXPECT_EQ(pass->_outdoorLightParametersAttr->_direction.y, -0.6f) << "the sun's direction negated";
  EXPECT_EQ(pass->_outdoorLightParametersAttr->_color.y, 0.9f);
  // The data stays attached, so the flag alone must bring the haze back to 0.
  data->_hazeState = false;
  pass->updateConstants(context);
  EXPECT_EQ(haze->_maxHaze, 0.0f) << "haze off";
  // Changing the field does not touch the lighting attribute. The visitor carries the value over,
  // and the field's change function does the same below, so both routes are tried, one with false
  // and one with true.
  pass->_lightingEnabled = false;
  kwForwardLitLightingVisitor visitor;
  visitor.visit(pass);
  EXPECT_FALSE(pass->getAttr<Attrs::kwLightingStateAttr>(0)->_enabled);
  Core::kwMetaField* field = kwForwardLitRenderPass::getClassMetaSafe()->getMetaFieldByName("_lightingEnabled");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->getInvFunction(), nullptr) << "the field's change function";
  pass->_lightingEnabled = true;
  field->getInvFunction()(pass);
  EXPECT_TRUE(pass->getAttr<Attrs::kwLightingStateAttr>(0)->_enabled);
  pass->release();
  sun->release();
  data->release();
}

}  // namespace
}  // namespace Render

// ---- Deferred lighting ----

namespace {

using Render::make;

// Adds a way to test a deferred light without a pass: the light is created alone, given a source
// light, and updated for a camera by hand.
class DeferredLightTest : public Render::DerivedPassTest {
 protected:
  kwDeferredLight* lightFor(Render::kwRenderLight* source) {
    kwDeferredLight* deferred = kwDeferredLight::create(nullptr);
    // The counts are moved while the field still holds the old light, and the pointer is stored
    // afterwards. The deferred light then has its own reference, so a test releases both objects.
    Core::kwObjectReplaceRef(deferred->_renderLight, source);
    deferred->_renderLight = source;
    return deferred;
  }
};

TEST_F(DeferredLightTest, APointLightScalesItsSphereAndFades) {
  Render::kwRenderCamera* camera = lookingCamera("main", Math::kwVec3f(0, -500, 0), 1.0f, 1000.0f);
  auto* point = make<Render::kwRenderPointLight>();
  point->_flags = 1;
  point->_position = Math::kwVec3f(10, 20, 30);
  // Start 0 and end 200. The end scales a unit sphere into the lit volume, and the position goes
  // into row 3 of the same matrix.
  point->_attenuation = Math::kwVec2f(0.0f, 200.0f);
  point->_color = Math::kwVec4f(1.0f, 0.5f, 0.25f, 1.0f);
  point->_intensity = 2.0f;
  kwDeferredLight* deferred = lightFor(point);
  deferred->update(camera);
  const Math::kwMatrix44f& m = deferred->getVolumeMatrix();
  EXPECT_EQ(m.m[0][0], 200.0f);
  EXPECT_EQ(m.m[2][2], 200.0f);
  EXPECT_EQ(m.m[3][1], 20.0f);
  kwDeferredLightAttr* a = deferred->_lightAttr;
  EXPECT_TRUE(a->_readOnlyCopy);
  EXPECT_TRUE(a->_pointLight);
  // The fade factor is 1 / (end - start), here 1 / 200. The colour below is multiplied by the
  // intensity: 0.5 x 2 = 1.
  EXPECT_FLOAT_EQ(a->_lightProps.x, 1.0f / 200.0f);
  EXPECT_EQ(a->_lightProps.y, 0.0f);
  EXPECT_EQ(a->_lightColor.y, 1.0f);
  EXPECT_EQ(a->_lightPosition.z, 30.0f);
  // The camera is about 521 units from the light, well beyond the end at 200. The near side of the
  // sphere is in view, so back faces are culled and the depth test can reject hidden pixels.
  EXPECT_TRUE(deferred->_depthStateAttr->_enabled) << "camera outside";
  EXPECT_EQ(deferred->_cullFaceAttr->_mode, Gfx::KW_GFX_CULL_FACE_MODE_BACK);
  EXPECT_FALSE(deferred->_depthWriteStateAttr->_enabled);

  // The shader needs a fade range of at least 1 to keep the division bounded. The end is raised
  // from 0.5 to 1 and the start is lowered from 5 to 1 - 1 = 0, giving 1 / (1 - 0) = 1. The drawn
  // volume is not adjusted this way.
  point->_attenuation = Math::kwVec2f(5.0f, 0.5f);  // end below 1, start beyond end' - 1
  deferred->update(camera);
  EXPECT_EQ(deferred->getVolumeMatrix().m[0][0], 0.5f) << "the sphere keeps the real end";
  EXPECT_FLOAT_EQ(a->_lightProps.x, 1.0f / 1.0f) << "end' 1, start' 0";
  EXPECT_EQ(a->_lightProps.y, 0.0f);

  // The camera exactly on the boundary counts as inside.
  point->_position = Math::kwVec3f(0, 0, 0);
  // The camera is 500 units from the origin and the end is 500. Counting this as inside avoids
  // culling the far side at the very point where the near side may be clipped away.
  point->_attenuation = Math::kwVec2f(0.0f, 500.0f);
  deferred->update(camera);
  EXPECT_FALSE(deferred->_depthStateAttr->_enabled);
  EXPECT_EQ(deferred->_depthFunctionAttr->_func, Gfx::KW_GFX_DEPTH_TEST_FUNCTION_ALWAYS);
  // From inside, the near side lies behind the camera. The far side is drawn instead, with a depth
  // test that passes everywhere, so the light still covers the screen.
  EXPECT_EQ(deferred->_cullFaceAttr->_mode, Gfx::KW_GFX_CULL_FACE_MODE_FRONT);

  point->_flags = 0;
  deferred->update(camera);
  EXPECT_EQ(a->_lightColor.x, 0.0f) << "a disabled light is black";
  EXPECT_TRUE(a->_pointLight) << "kind flags stay";
  deferred->release();
  point->release();
}

TEST_F(DeferredLightTest, DegenerateLightsDrawAsDisabled) {
  Render::kwRenderCamera* camera = lookingCamera("main", Math::kwVec3f(0, -500, 0), 1.0f, 1000.0f);
  auto* spot = make<Render::kwRenderSpotLight>();
  spot->_flags = 1;
  spot->_direction = Math::kwVec4f(0, 0, -1, 0);
  spot->_attenuation = Math::kwVec2f(0.0f, 100.0f);
  // The outer angle of 45 degrees sets the width of the cone: 100 x tan(45) = 100, the same as its
  // length.
  spot->_falloff = Math::kwVec2f(10.0f, 45.0f);
  kwDeferredLight* deferred = lightFor(spot);
  deferred->update(camera);
  EXPECT_NEAR(deferred->getVolumeMatrix().m[0][0], 100.0f, 1e-3f) << "end x tan(45)";
  EXPECT_NEAR(deferred->getVolumeMatrix().m[2][2], 100.0f, 1e-3f);
  EXPECT_NE(deferred->_lightAttr->_lightColor.x, 0.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each case breaks one value and leaves the other valid, so a failure points to a single missing
  // check.
  struct Case {
    const char* what;
    Math::kwVec4f direction;
    float intensity;
  };
  for (const Case c : {Case{"zero direction", Math::kwVec4f(0, 0, 0, 0), 1.0f},
                       Case{"NaN direction", Math::kwVec4f(nan, 0, -1, 0), 1.0f},
                       Case{"NaN intensity", Math::kwVec4f(0, 0, -1, 0), nan}}) {
    spot->_direction = c.direction;
    spot->_intensity = c.intensity;
    deferred->update(camera);
    const kwDeferredLightAttr* a = deferred->_lightAttr;
    // NaN is not equal to 0, so these comparisons also fail if a broken input leaks through. The
    // four vectors cover colour, fade, position and direction.
    for (const Math::kwVec4f& v : {a->_lightColor, a->_lightProps, a->_lightViewPosition, a->_lightDirection}) {
      EXPECT_EQ(v.x, 0.0f) << c.what;
      EXPECT_EQ(v.w, 0.0f) << c.what;
    }
  }
  deferred->update(nullptr);
  EXPECT_EQ(deferred->_lightAttr->_lightColor.x, 0.0f) << "no camera";
  deferred->release();
  spot->release();
}

TEST_F(DeferredLightTest, PassesTakeTheLightsOfTheirKind) {
  auto* shading = make<kwDeferredShadingRenderPass>();
  auto* sphere = make<Sg::kwGroup>();
  // Only the sphere is given. The missing cone decides what happens to the spot light further
  // down.
  shading->setVolumeScenes(sphere, nullptr);
  shading->activate();
  // Source factor one means that a light's result enters the blend at full strength.
  auto* blend = static_cast<Attrs::kwBlendFunctionAttr*>(shading->_overrideRenderState->getAt(1));
  EXPECT_EQ(blend->_src, Gfx::KW_GFX_BLENDING_FUNCTION_ONE);
  auto* sun = make<Render::kwRenderDirectionalLight>();
  auto* point = make<Render::kwRenderPointLight>();
  auto* spot = make<Render::kwRenderSpotLight>();
  shading->addLight(sun);
  EXPECT_EQ(shading->_deferredLights->getCount(), 0) << "directional lights are ignored";
  shading->addLight(point);
  shading->addLight(spot);
  // Two kinds of list are kept: one tracks the lights the pass accepted, the others hold those
  // that can be drawn. Without a cone the spot light is in the first but has no entry among the
  // drawn ones.
  EXPECT_EQ(shading->_deferredLights->getCount(), 2);
  EXPECT_EQ(shading->_pointLights->getCount(), 1);
  EXPECT_EQ(shading->_spotLights->getCount(), 0) << "no cone volume: tracked, not drawn";
  EXPECT_EQ(shading->_deferredLights->getAt(0)->_sceneGraphNode->getChildCount(), 1);
  shading->removeLight(point);
  EXPECT_EQ(shading->_deferredLights->getCount(), 1);
  EXPECT_EQ(shading->_pointLights->getCount(), 0);
  // The spot light is still registered here, so deactivation has to empty the list itself and drop
  // the scene graph as well.
  shading->deactivate();
  EXPECT_EQ(shading->_deferredLights->getCount(), 0);
  EXPECT_EQ(shading->_pointLightSceneGraph, nullptr);

  auto* ambient = make<kwDeferredAmbientRenderPass>();
  ambient->activate();
  auto* other = make<Render::kwRenderDirectionalLight>();
  ambient->addLight(point);
  // This pass has room for a single light and takes directional ones; a point light leaves the
  // place empty.
  EXPECT_EQ(ambient->_deferredLight->_renderLight, nullptr);
  ambient->addLight(sun);
  ambient->addLight(other);
  EXPECT_EQ(ambient->_deferredLight->_renderLight, other) << "the latest directional light";
  // The sun was replaced by the later light, so removing it must not clear the place that the
  // other now holds.
  ambient->removeLight(sun);
  EXPECT_EQ(ambient->_deferredLight->_renderLight, other);
  ambient->removeLight(other);
  EXPECT_EQ(ambient->_deferredLight->_renderLight, nullptr);
  EXPECT_EQ(ambient->_shaderParams->_dataList->getCount(), 2);
  ambient->release();
  other->release();
  shading->release();
  sphere->release();
  sun->release();
  point->release();
  spot->release();
}

// ---- Masked passes ----

TEST_F(DeferredLightTest, MasksAndAmbientOcclusionConstants) {
  auto* masked = make<kwMaskedFullScreenRenderPass>();
  masked->beginTraverse(context);  // before activation: no mask written
  masked->activate();
  Attrs::kwColorMaskAttr* mask = masked->_colorMaskAttr;
  ASSERT_NE(mask, nullptr);
  // Taken after the first activation, to show that the list already has an entry before the pass
  // is activated again.
  const int count = masked->getDefaultRenderStateList()->getCount();
  masked->activate();
  EXPECT_EQ(masked->_colorMaskAttr, mask) << "the same attribute again";
  // The lowest three bits stand for red, green and blue: 5 = 1 + 4 turns on red and blue. In the
  // last case the bits from 16 upwards are ignored and 2 leaves green alone.
  struct Case {
    unsigned bits;
    bool r, g, b, a;
  };
  for (const Case c : {Case{5, true, false, true, false}, Case{0, false, false, false, false},
                       Case{0xF0u | 2u, false, true, false, false}}) {
    masked->_colorMask = c.bits;
    masked->beginTraverse(context);
    EXPECT_EQ(mask->_red, c.r) << c.bits;
    EXPECT_EQ(mask->_green, c.g) << c.bits;
    EXPECT_EQ(mask->_blue, c.b) << c.bits;
    EXPECT_EQ(mask->_alpha, c.a) << c.bits;
  }
  // Counts by type over the whole list, since a second mask attribute from the repeated activation
  // would not show in the pass's own pointer.
  int masks = 0;
  Attrs::kwAttrList* list = masked->getDefaultRenderStateList();
  for (int i = 0; i < list->getCount(); ++i) {
    if (list->getAt(i)->isOfType(Attrs::kwColorMaskAttr::getClassMetaSafe())) ++masks;
  }
  EXPECT_EQ(masks, 1);
  EXPECT_GE(count, 1);
  masked->release();

  lookingCamera("main", Math::kwVec3f(0, -10, 0), 1.0f, 100.0f);
  // Placed at x = 5 while the main camera is at x = 0, so the matrix read later tells which of the
  // two the pass used.
  Render::kwRenderCamera* shadowCamera = lookingCamera("shadowed", Math::kwVec3f(5, -10, 0), 1.0f, 100.0f);
  auto* ao = make<AmbientOcclusionRenderPass>();
  auto* data = make<AmbientOcclusionRenderData>();
  ao->_params.assignObject(data);
  ao->activate();
  ao->activate();
  EXPECT_EQ(ao->_shaderParams->_dataList->getCount(), 3) << "added once";
  ao->beginTraverse(context);
  EXPECT_EQ(ao->_aoTuningData->_data.x, 2.0f);
  EXPECT_EQ(ao->_aoTuningData->_data.y, 10.0f);
  EXPECT_EQ(ao->_aoTuningData->_data.z, 1.5f);
  EXPECT_EQ(ao->_aoTuningData->_data.w, 0.0f);
  EXPECT_EQ(ao->_maxObscuranceDistance->_data.x, 60.0f);
  // The second component is the square of the first: 60 x 60 = 3600.
  EXPECT_EQ(ao->_maxObscuranceDistance->_data.y, 3600.0f);
  EXPECT_STREQ(ao->_sceneCameraName.c_str(), "main");
  EXPECT_NE(ao->_reconstructionConstants->_data.x, 0.0f) << "from the main camera";
  EXPECT_STREQ(ao->_aoTuningData->getName().c_str(), "AO_TuningData");

  auto* shadow = make<kwScreenSpaceCascadeShadowRenderPass>();
  shadow->_sceneCameraName = Core::kwStringRef("shadowed");
  shadow->activate();
  shadow->beginTraverse(context);
  Math::kwMatrix44f inverse;
  inverse.invert(shadowCamera->_viewMatrix);
  // The inverse of a view matrix holds the camera's world position in row 3, so its x must be 5.
  EXPECT_FLOAT_EQ(shadow->_inverseViewShaderConstant->_data.m[3][0], 5.0f) << "the camera's position row";
  EXPECT_EQ(shadow->_inverseViewShaderConstant->_data.m[3][0], inverse.m[3][0]);
  EXPECT_STREQ(shadow->_reconstructionConstant->getName().c_str(), "kw_reconstruction_constants");
  shadow->_sceneCameraName = Core::kwStringRef("none");
  // A marker that no camera here would produce. It survives the traversal only if an unknown
  // camera name leaves the constant untouched.
  shadow->_inverseViewShaderConstant->_data.m[3][0] = 42.0f;
  shadow->beginTraverse(context);
  EXPECT_EQ(shadow->_inverseViewShaderConstant->_data.m[3][0], 42.0f) << "no camera: kept";
  shadow->release();
  ao->release();
  data->release();
}

}  // namespace

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"

namespace Render {
namespace {

// The full-screen pass's own descriptors of six scene-pass fields: other
// objects than the scene pass's, of the same kinds, places and defaults,
// and the ones its derived passes find.
TEST_F(DerivedPassTest, TheFullScreenPassDescribesSixInheritedFieldsItself) {
  Core::kwMetaObject* scene = kwSceneRenderPass::getClassMetaSafe();
  Core::kwMetaObject* full = kwFullScreenRenderPass::getClassMetaSafe();
  for (const char* name : {"_traversalType", "_cameraName", "_updateProjectionOnSizeChange",
                           "_updateViewportOnSizeChange", "_modelClasses", "_modelFlags"}) {
    Core::kwMetaField* inherited = scene->getMetaFieldByName(name);
    Core::kwMetaField* own = full->getMetaFieldByName(name);
    ASSERT_NE(inherited, nullptr) << name;
    ASSERT_NE(own, nullptr) << name;
    // Two separate descriptors share the name, but the equal offset below means that both read and
    // write the same member of a pass.
    EXPECT_NE(own, inherited) << name;
    EXPECT_EQ(own->_offset, inherited->_offset) << name;
    EXPECT_EQ(own->isPersistent(), inherited->isPersistent()) << name;
    EXPECT_STREQ(own->getMeta()->getName().c_str(), inherited->getMeta()->getName().c_str()) << name;
    // A class derived from the full-screen pass must find the nearer descriptor and not the one of
    // the scene pass.
    EXPECT_EQ(kwBlur7RenderPass::getClassMetaSafe()->getMetaFieldByName(name), own) << name;
  }
  auto* pass = make<kwBlur7RenderPass>();
  pass->_cameraName = Core::kwStringRef("other");
  pass->_modelFlags = 7;
  pass->_updateViewportOnSizeChange = false;
  for (const char* name : {"_cameraName", "_modelFlags", "_updateViewportOnSizeChange"}) {
    // Uses the full-screen class's descriptors on a derived object, which works because the member
    // has the same offset there.
    full->getMetaFieldByName(name)->resetField(pass);
  }
  EXPECT_STREQ(pass->_cameraName.c_str(), "main");
  EXPECT_EQ(pass->_modelFlags, 1u);
  EXPECT_TRUE(pass->_updateViewportOnSizeChange);
  EXPECT_NE(pass->_modelClasses, nullptr) << "made with the pass";
  pass->release();
}

// Passes and their target data read from a packed object file: the values
// created with their owner (not stored in the file) are there, and a pass
// so read draws its splits with them.
TEST_F(DerivedPassTest, PassesReadFromAnObjectFileHaveTheValuesMadeWithThem) {
  // Static storage keeps the bytes valid after the test returns, whatever the file context still
  // refers to.
  static char text[] =
      "<kwx>\n"
      " <object refname=\"shadow\" type=\"kwCascadeShadowRenderPass\" root=\"true\">\n"
      "  <var name=\"_outputRenderTargetData\" ref=\"this.output\"/>\n"
      " </object>\n"
      " <object refname=\"output\" type=\"kwRenderTargetOutputData\">\n"
      "  <var name=\"_colorTargets\" ref=\"this.targets\"/>\n"
      " </object>\n"
      " <object refname=\"targets\" type=\"kwRenderTargetList\" count=\"1\">\n"
      "  <listitem ref=\"this.atlas\"/>\n"
      " </object>\n"
      " <object refname=\"atlas\" type=\"kwRenderTarget\">\n"
      "  <var name=\"_width\" value=\"64\"/>\n"
      "  <var name=\"_height\" value=\"128\"/>\n"
      " </object>\n"
      " <object refname=\"lit\" type=\"kwForwardLitRenderPass\" root=\"true\">\n"
      "  <var name=\"_inputRenderTargetData\" ref=\"this.inputs\"/>\n"
      " </object>\n"
      " <object refname=\"inputs\" type=\"kwRenderTargetInputDataList\" count=\"1\">\n"
      "  <listitem ref=\"this.input\"/>\n"
      " </object>\n"
      " <object refname=\"input\" type=\"kwRenderTargetInputData\">\n"
      "  <var name=\"_unitID\" value=\"1\"/>\n"
      " </object>\n"
      " <object refname=\"ao\" type=\"kwAmbientOcclusionRenderPass\" root=\"true\"/>\n"
      " <object refname=\"ambient\" type=\"kwDeferredAmbientRenderPass\" root=\"true\"/>\n"
      "</kwx>\n";
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  ASSERT_EQ(files->addMemoryFile("ram:/passes/passes.kwx", text, static_cast<uint32_t>(sizeof(text) - 1), true), 0);
  Core::kwObjectLoader* kwx = Core::kwObjectLoader::findLoaderByExtension("kwx");
  Core::kwObjectLoader* kwz = Core::kwObjectLoader::findLoaderByExtension("kwz");
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
  ASSERT_TRUE(kwx != nullptr && kwz != nullptr && saver != nullptr);
  auto* source = make<Core::kwObjectDirectory>();
  // The text is read into one directory, written out packed, and read again into a second one. The
  // checks below look at the second, so a value that was lost in writing or reading cannot be
  // hidden by the first.
  ASSERT_EQ(kwx->read(source, "ram:/passes/passes.kwx", Core::kBlocking, nullptr), 0);
  ASSERT_EQ(saver->write(source, "ram:/passes/passes.kwz", nullptr), 0);
  auto* read = make<Core::kwObjectDirectory>();
  ASSERT_EQ(kwz->read(read, "ram:/passes/passes.kwz", Core::kBlocking, nullptr), 0);
  // Each pass class occurs once in the text, so index 0 is enough. The pointers are borrowed from
  // the directory and must not be used after it is released.
  auto find = [&](Core::kwMetaObject* meta) { return read->getObjectByType(meta, 0); };

  auto* shadow = static_cast<kwCascadeShadowRenderPass*>(find(kwCascadeShadowRenderPass::getClassMetaSafe()));
  ASSERT_NE(shadow, nullptr);
  // The text gives this pass nothing but its output, so the attribute must come from the
  // construction of the object.
  EXPECT_NE(shadow->_shadowParametersAttr, nullptr);
  ASSERT_NE(shadow->_outputRenderTargetData, nullptr);
  EXPECT_NE(shadow->_outputRenderTargetData->_surfaceBind, nullptr) << "the pass binds its atlas through it";
  auto* lit = static_cast<kwForwardLitRenderPass*>(find(kwForwardLitRenderPass::getClassMetaSafe()));
  ASSERT_NE(lit, nullptr);
  EXPECT_NE(lit->_outdoorLightParametersAttr, nullptr);
  EXPECT_NE(lit->_atmosphericsParametersAttr, nullptr);
  EXPECT_NE(lit->_transmissionParametersAttr, nullptr);
  ASSERT_EQ(lit->_inputRenderTargetData->getCount(), 1);
  kwRenderTargetInputData* input = lit->_inputRenderTargetData->getAt(0);
  // The unit number was written in the text and the two objects below were not, so one input shows
  // both stored and constructed values.
  EXPECT_EQ(input->_unitID, 1);
  EXPECT_NE(input->_texture, nullptr);
  EXPECT_NE(input->_textureBind, nullptr);
  auto* ao = static_cast<kwAmbientOcclusionRenderPass*>(find(kwAmbientOcclusionRenderPass::getClassMetaSafe()));
  ASSERT_NE(ao, nullptr);
  EXPECT_NE(ao->_shaderParameters, nullptr);
  EXPECT_NE(ao->_depthEncodingAttr, nullptr);
  EXPECT_NE(ao->_geometry, nullptr);
  auto* ambient = static_cast<kwDeferredAmbientRenderPass*>(find(kwDeferredAmbientRenderPass::getClassMetaSafe()));
  ASSERT_NE(ambient, nullptr);
  EXPECT_NE(ambient->_deferredLight, nullptr);
  EXPECT_NE(ambient->_reconstructionConstant, nullptr);

  // The pass read from the file runs: its one split's parameters are set.
  lookingCamera("main", Math::kwVec3f(0, -10, 5), 1.0f, 100.0f);
  auto* light = make<kwRenderDirectionalLight>();
  // Both bits are needed: as seen above, a light without the shadow flag makes the pass set its
  // split count to -1.
  light->_flags = kRenderLightOn | kRenderLightCastsShadows;
  light->_direction = Math::kwVec4f(0.0f, 0.0f, -1.0f, 0.0f);
  auto* params = make<kwCascadeShadowRenderData>();
  shadow->_light.assignObject(light);
  shadow->_params.assignObject(params);
  shadow->_sceneCameraName = Core::kwStringRef("main");
  kwRenderTarget* atlas = shadow->_outputRenderTargetData->getColorTarget(0);
  ASSERT_NE(atlas, nullptr);
  atlas->_computedWidth = atlas->_width;  // as the manager's target walk sizes it
  atlas->_computedHeight = atlas->_height;
  shadow->activate();
  shadow->beginTraverse(context);
  EXPECT_EQ(shadow->_numSplits, 2) << "64 x 128: two splits";
  // The y component belongs to the second split, so a value other than zero shows that the pass
  // went beyond the first.
  EXPECT_NE(shadow->_shadowParametersAttr->_scaleX.y, 0.0f);
  shadow->endTraverse(context);
  // The handles are emptied while their objects still exist; the pass itself lives on until its
  // directory is released below.
  shadow->_light.release();
  shadow->_params.release();
  params->release();
  light->release();
  read->release();
  source->release();
}

}  // namespace
}  // namespace Render
