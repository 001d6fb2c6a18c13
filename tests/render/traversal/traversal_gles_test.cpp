#include <cstdlib>

#include "core/object/registration/class_registration.h"
#include "gfx/device/vertex_buffer.h"
#include "platform/eagl/eagl.h"
#include "render/attrs/geometry_attr.h"
#include "render/passes/render_traversal.h"
#include "tests/render/attrs/geometry_helpers.h"
#include "tests/render/traversal/traversal_fixture.h"

// A scene of boxes at known transforms walked by a render traversal and its
// display list drawn on the real OpenGL ES of headless Mesa: the covered
// pixels are computed here from the transforms and the projection.

namespace {
const bool kEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();
}  // namespace

namespace Attrs {

// Clears to blue, no depth test or culling, red drawing.
class kwTraversalFrameStateAttr : public kwVisualAttribute {
  KW_CLASS(kwTraversalFrameStateAttr, kwVisualAttribute, KW_NO_FIELDS)
  kwTraversalFrameStateAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override {
    vc->setViewport(0, 0, 64, 48, 0.0f, 1.0f);
    vc->setClearColor(Math::kwVec4f(0.0f, 0.0f, 1.0f, 1.0f));
    vc->clearRenderDestination(7);
    vc->setDepthTestState(false);
    vc->setCullFaceState(false);
    vc->setColor(Math::kwVec4f(1.0f, 0.0f, 0.0f, 1.0f));
  }
};
KW_REGISTER_CLASS(kwTraversalFrameStateAttr, KW_NO_FIELDS)

}  // namespace Attrs

namespace Sg {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr float kHalf = 0.15f;  // half the box's side

class TraversalGles : public TraversalTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kEnvironment);
    TraversalTest::SetUp();
    Gfx::kwRegisterStartupGraphicsClasses();
    device = static_cast<Gfx::kwVisualContext*>(Gfx::kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(device, nullptr);
    layer.setBounds(kWidth, kHeight);
    device->setNativeWindowHandle(&layer);
    Gfx::kwVideoFormat format;
    format._width = kWidth;
    format._height = kHeight;
    format._colorFormat = "r8g8b8a8";
    format._depthFormat = "d24s8";
    ASSERT_EQ(device->open(&format), Keel::kSuccess);
    vertices = Attrs::Geo::vertices({-kHalf, -kHalf, 0, kHalf, -kHalf, 0, kHalf, kHalf, 0, -kHalf, kHalf, 0});
    box = make<Attrs::kwGeometryAttr>();
    box->setVertexBuffer(vertices);
    box->setIndexBuffer(Attrs::Geo::indices({0, 1, 2, 0, 2, 3}, vertices->_format));
    box->_indexBuffer->release();
    state = make<Attrs::kwTraversalFrameStateAttr>();
  }
  void TearDown() override {
    for (kwCommonTraversal* t : traversals) t->recycleInstances();
    Core::kwObjectRelease(vertices);
    releaseAll();
    Core::kwObjectRelease(device);
    GfxTest::TearDown();
  }
  kwGeometry* boxAt(kwGroup* root, float x, float y, float z) {
    auto* t = child<kwTransform>(root, "t");
    t->_m = translation(x, y, z);
    auto* g = child<kwGeometry>(t, "box");
    g->_attributes->append(box);
    bound(g, {-kHalf, -kHalf, -0.01f}, {kHalf, kHalf, 0.01f});
    return g;
  }
  void draw(Attrs::kwDisplayListAttr* list) {
    device->makeCurrent();
    ASSERT_TRUE(device->beginScene());
    state->apply(device);
    list->apply(device);
    device->endScene();
    device->advanceFrame();
    device->releaseCurrent();
  }
  // 1 inside a box by more than a pixel, 0 outside by more, -1 near an edge;
  // the boxes' centres in normalised device coordinates.
  static int side(int x, int y, const std::vector<Math::kwVec3f>& centres, float half) {
    const float px = (static_cast<float>(x) + 0.5f) / kWidth * 2.0f - 1.0f;
    const float py = (static_cast<float>(y) + 0.5f) / kHeight * 2.0f - 1.0f;
    const float margin = 2.0f * 2.0f / kHeight;
    int result = 0;
    for (const Math::kwVec3f& c : centres) {
      const float d = std::min(half - std::fabs(px - c.x), half - std::fabs(py - c.y));
      if (d > margin) return 1;
      if (d > -margin) result = -1;
    }
    return result;
  }

  Eagl::EAGLLayer layer;
  Gfx::kwVisualContext* device = nullptr;
  Gfx::kwVertexBuffer* vertices = nullptr;
  Attrs::kwGeometryAttr* box = nullptr;
  Attrs::kwAttr* state = nullptr;
};

TEST_F(TraversalGles, BoxesAtKnownTransformsCoverTheProjectedPixels) {
  auto* render = static_cast<kwCommonTraversal*>(makeTraversal(Render::kwRenderTraversal::getClassMetaSafe()));
  render->_frustCullState = true;
  auto* root = make<kwGroup>("root");
  const std::vector<Math::kwVec3f> placed = {{-0.5f, -0.4f, -2.0f}, {0.4f, 0.3f, -2.0f}, {0.0f, 0.0f, -4.0f}};
  for (const Math::kwVec3f& p : placed) boxAt(root, p.x, p.y, p.z);
  boxAt(root, 9.0f, 0.0f, -2.0f);  // outside the view: culled
  // A view that looks down -z from the origin, and an orthographic
  // projection from -1 to 1 on both axes.
  Math::kwMatrix44f projection;
  projection.makeOrthographicProjection(-1.0f, 1.0f, -1.0f, 1.0f, 0.5f, 10.0f);
  render->setViewMatrix(Attrs::kwAttrIdentity);
  render->setProjectionMatrix(projection);
  render->recycleInstances();
  render->traverse(root);
  Attrs::kwDisplayListAttr* list = render->finishTraversal();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(render->_sorter->_lastPackageCount, 3) << "the fourth box is culled";
  draw(list);

  // Where the test expects the boxes: p x projection, divided by w.
  std::vector<Math::kwVec3f> centres;
  for (const Math::kwVec3f& p : placed) {
    Math::kwVec4f clip;
    projection.transformPoint(Math::kwVec4f(p.x, p.y, p.z, 1.0f), clip);
    centres.push_back({clip.x / clip.w, clip.y / clip.w, clip.z / clip.w});
  }
  const std::vector<uint8_t> pixels = layer.frame();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
  int inside = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int s = side(x, y, centres, kHalf);
      if (s < 0) continue;
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
      inside += s;
      ASSERT_EQ(p[0], s == 1 ? 255 : 0) << "pixel " << x << "," << y;
      ASSERT_EQ(p[2], s == 1 ? 0 : 255) << "pixel " << x << "," << y;
    }
  }
  EXPECT_GT(inside, 30);
}

}  // namespace
}  // namespace Sg
