/*
 * Draws a skinned, animated model for real and compares the pixels with an outline worked out
 * separately. The fixture opens a 96 by 112 device on an off-screen layer. For each of two times
 * the test updates the combiner, walks the scene into a display list and replays that list through
 * draw(), after the attribute that sets clear colour and drawing state. expectedCorners then
 * computes the triangles in pixels for the same frame, and side() sorts pixels into inside,
 * outside and too close to an edge to tell.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gfx/device/vertex_buffer.h"
#include "platform/eagl/eagl.h"
#include "render/anim/animation.h"
#include "core/runtime/settings/registry.h"
#include "render/anim/animation_combiner.h"
#include "render/anim/enbaya_context_pool.h"
#include "render/anim/skeleton.h"
#include "render/passes/render_traversal.h"
#include "render/transform/transform_nodes.h"
#include "tests/render/traversal/traversal_fixture.h"
#include "tools/animenc/sample_skinned_model.h"

// The sample's skinned model playing its compressed walk, walked by a render
// traversal and drawn on the OpenGL ES of headless Mesa at two times. The
// covered pixels are computed here: the pose from the walk's source keys
// (before encoding), concatenated and skinned by the test's own code.

namespace {
// Initialised before main runs, so the variables are in place before EGL is first used. The 0
// keeps a value that the surrounding environment already set.
const bool kEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();
}  // namespace

namespace Attrs {

// Clears to blue, no depth test or culling, red drawing.
class kwSkinnedFrameStateAttr : public kwVisualAttribute {
  KW_CLASS(kwSkinnedFrameStateAttr, kwVisualAttribute, KW_NO_FIELDS)
  kwSkinnedFrameStateAttr() = default;
  // Defined at the end of the file, as it needs kWidth and kHeight, which are declared further
  // down.
  void apply(Gfx::kwVisualContext* vc) override;
};
KW_REGISTER_CLASS(kwSkinnedFrameStateAttr, KW_NO_FIELDS)

}  // namespace Attrs

namespace Anim {
namespace {

// The view is 2.4 by 2.8 units, so both directions get 40 pixels per unit (96 / 2.4 and 112 / 2.8)
// and the model is not stretched.
constexpr int kWidth = 96;
constexpr int kHeight = 112;
// The view: x from -1.2 to 1.2, y from -0.2 to 2.6, the model 3 units away.
constexpr float kLeft = -1.2f, kRight = 1.2f, kBottom = -0.2f, kTop = 2.6f, kDistance = 3.0f;

using Math::kwMatrix44f;

// a x b, written out (row vectors).
kwMatrix44f times(const kwMatrix44f& a, const kwMatrix44f& b) {
  kwMatrix44f out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[r][k] * b.m[k][c];
      out.m[r][c] = s;
    }
  }
  return out;
}

// The rotation matrix of a unit quaternion (row vectors: v' = v R), with a
// translation row.
kwMatrix44f poseMatrix(const std::array<float, 7>& pose) {
  // A pose holds the quaternion as x, y, z, w and then the translation. For a quarter turn about
  // z, z and w are both 0.7071, and the first row becomes (0, 1, 0): x goes to y.
  const float x = pose[0], y = pose[1], z = pose[2], w = pose[3];
  kwMatrix44f m;
  const float r[4][4] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0},
                         {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0},
                         {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0},
                         {pose[4], pose[5], pose[6], 1}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m.m[i][j] = r[i][j];
  }
  return m;
}

// Sets up the device, the decompression pool and the drawing state, and holds the helpers that
// predict the picture.
class SkinnedModelGles : public Sg::TraversalTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kEnvironment);
    TraversalTest::SetUp();
    kwRegisterAnimClasses();
    Core::kwRegistry::getCurrent()->setBool("Anim/@enbayaPoolAutoExpand", true);
    auto* pool = static_cast<kwEnbayaContextPool*>(kwEnbayaContextPool::getClassMetaSafe()->createInstance(nullptr));
    kwEnbayaContextPool::setInstance(pool);
    // Drops the creating reference; the pool stays alive as the current instance until TearDown
    // clears it.
    pool->release();
    Gfx::kwRegisterStartupGraphicsClasses();
    device = static_cast<Gfx::kwVisualContext*>(Gfx::kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(device, nullptr);
    // The layer needs its size and the device its window before open is called below.
    layer.setBounds(kWidth, kHeight);
    device->setNativeWindowHandle(&layer);
    Gfx::kwVideoFormat format;
    format._width = kWidth;
    format._height = kHeight;
    format._colorFormat = "r8g8b8a8";
    format._depthFormat = "d24s8";
    ASSERT_EQ(device->open(&format), Keel::kSuccess);
    state = make<Attrs::kwSkinnedFrameStateAttr>();
  }
  void TearDown() override {
    // Traversal instances go first, then the test's objects, then the pool, and the device last,
    // since the rest was used with it. The final call goes straight to GfxTest, past the teardown
    // of TraversalTest.
    for (Sg::kwCommonTraversal* t : traversals) t->recycleInstances();
    releaseAll();
    kwEnbayaContextPool::setInstance(nullptr);
    Core::kwObjectRelease(device);
    GfxTest::TearDown();
  }
  void draw(Attrs::kwDisplayListAttr* list) {
    device->makeCurrent();
    ASSERT_TRUE(device->beginScene());
    // Must precede the list: it clears the frame and sets the red that the mesh is drawn in.
    state->apply(device);
    list->apply(device);
    device->endScene();
    device->advanceFrame();
    device->releaseCurrent();
  }

  // The skinned mesh's triangles in pixels at a frame of the walk.
  std::vector<std::array<float, 2>> expectedCorners(kwSkeleton2* skeleton, int frame) {
    const int bones = skeleton->getBoneCount();
    std::vector<kwMatrix44f> model(static_cast<size_t>(bones));
    std::vector<kwMatrix44f> blend(static_cast<size_t>(skeleton->getInverseJointCount()));
    int joint = 0;
    // Bone 0 is skipped, as the combiner does not pose it.
    for (int i = 1; i < bones; ++i) {
      const kwSkeletonBone* b = skeleton->getBone(i);
      const kwMatrix44f local = poseMatrix(AnimTools::kwSampleWalkPose(frame, i));
      // Relies on parents coming before their children, so the parent's model matrix is already
      // filled in. Children of the root take their local matrix as it is.
      model[static_cast<size_t>(i)] = b->_parentIndex <= 0 ? local : times(local, model[static_cast<size_t>(b->_parentIndex)]);
      if (b->_blendMatrixIndex >= 0) {
        // Joints are taken in the order in which blend bones appear, while the result is stored
        // under the blend index, which is what the vertices refer to.
        blend[static_cast<size_t>(b->_blendMatrixIndex)] = times(skeleton->getInverseJoints()[joint++], model[static_cast<size_t>(i)]);
      }
    }
    std::vector<std::array<float, 2>> out;
    for (uint16_t index : AnimTools::kwSampleSkinIndices()) {
      const AnimTools::kwSampleSkinVertex& v = AnimTools::kwSampleSkinVertices()[index];
      float p[2] = {0.0f, 0.0f};
      for (int j = 0; j < 2; ++j) {
        const kwMatrix44f& m = blend[v.bones[j]];
        // Only x and y are needed: the projection is orthographic along z, so depth does not move
        // a point on the screen.
        for (int c = 0; c < 2; ++c) {
          p[c] += v.weights[j] * (v.position[0] * m.m[0][c] + v.position[1] * m.m[1][c] + v.position[2] * m.m[2][c] +
                                  m.m[3][c]);
        }
      }
      // The model's origin lands at pixel (48, 8): 1.2 / 2.4 * 96 and 0.2 / 2.8 * 112. The y axis
      // points up, with row 0 at the bottom.
      out.push_back({(p[0] - kLeft) / (kRight - kLeft) * kWidth, (p[1] - kBottom) / (kTop - kBottom) * kHeight});
    }
    return out;
  }
  // 1 when the pixel's centre lies inside a triangle by more than the
  // margin, 0 when it is outside all of them by more, -1 near an edge.
  static int side(const std::vector<std::array<float, 2>>& corners, float x, float y, float margin) {
    // Being near an edge is remembered, but a later triangle that clearly contains the point still
    // wins. A point on an edge shared by two triangles stays at -1 although it is covered.
    int result = 0;
    for (size_t t = 0; t + 2 < corners.size(); t += 3) {
      const auto& a = corners[t];
      const auto& b = corners[t + 1];
      const auto& c = corners[t + 2];
      // Signed distance in pixels from the line through p and q, positive on the left. From (0, 0)
      // to (4, 0), the point (1, 2) gives 4 * 2 / 4 = 2.
      auto edge = [](const std::array<float, 2>& p, const std::array<float, 2>& q, float x, float y) {
        const float dx = q[0] - p[0], dy = q[1] - p[1];
        return (dx * (y - p[1]) - dy * (x - p[0])) / std::sqrt(dx * dx + dy * dy);
      };
      const float area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
      // Skips triangles without area, whose corners may coincide and make the division by the edge
      // length one by zero.
      if (std::fabs(area) < 1e-6f) continue;
      // Makes the inside positive for either winding, matching the drawing, which culls no faces.
      const float sign = area > 0 ? 1.0f : -1.0f;
      // The smallest of the three decides. Past a sharp corner it can be nearer to zero than the
      // true distance, which only moves points into the undecided group.
      const float d = std::min({sign * edge(a, b, x, y), sign * edge(b, c, x, y), sign * edge(c, a, x, y)});
      if (d > margin) return 1;
      if (d > -margin) result = -1;
    }
    return result;
  }

  Eagl::EAGLLayer layer;
  Gfx::kwVisualContext* device = nullptr;
  Attrs::kwAttr* state = nullptr;
};

TEST_F(SkinnedModelGles, TheWalkPosesTheSilhouetteWhereTheSourceKeysPutIt) {
  kwSkeleton2* skeleton = AnimTools::kwMakeSampleSkeleton();
  ASSERT_NE(skeleton, nullptr);
  owned.push_back(skeleton);
  Sg::kwSceneInfo* scene = AnimTools::kwMakeSampleSkinnedScene(skeleton, nullptr, false);
  ASSERT_NE(scene, nullptr);
  owned.push_back(scene);
  kwAnimation2RotSlpTxLrpRepEn* walk = AnimTools::kwMakeSampleWalk();
  ASSERT_NE(walk, nullptr);
  owned.push_back(walk);
  auto* actor = static_cast<kwActor2*>(static_cast<Sg::kwGroup*>(scene->_sceneGraph)->getChild(0));
  kwAnimationCombiner2* combiner = actor->getCombiner();
  ASSERT_NE(combiner, nullptr);
  combiner->setRestPose(-1);
  combiner->concatenateMatrices();
  // As the animation component plays it.
  kwAnimationRequest request;
  request.animation = walk;
  request.startRatio = 0.0f;
  request.endRatio = 1.0f;
  // Both sampled times, 500 and 1200 ms, lie beyond this blend, so a partly faded-in pose is not
  // what gets compared.
  request.blendDuration = 250;
  ASSERT_EQ(combiner->addAnimation(request, nullptr), 0);
  // Starts the clip at time 0, so later times count from its beginning.
  combiner->update(0);

  auto* root = make<Sg::kwTransform>("place");
  root->_m = Sg::translation(0.0f, 0.0f, -kDistance);
  root->appendChild(scene->_sceneGraph);
  auto* render = static_cast<Sg::kwCommonTraversal*>(makeTraversal(Render::kwRenderTraversal::getClassMetaSafe()));
  Math::kwMatrix44f projection;
  projection.makeOrthographicProjection(kLeft, kRight, kBottom, kTop, 0.5f, 10.0f);
  render->setViewMatrix(Attrs::kwAttrIdentity);
  render->setProjectionMatrix(projection);

  std::vector<uint8_t> frames[2];
  const int walkFrames[2] = {15, 36};  // 0.5 s and 1.2 s
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(walkFrames[n]);
    // The rate is 30 frames a second: frame 15 gives 500 and frame 36 gives 1200, both without a
    // remainder.
    combiner->update(walkFrames[n] * 1000 / AnimTools::kSampleWalkRate);
    render->recycleInstances();
    render->traverse(root);
    Attrs::kwDisplayListAttr* list = render->finishTraversal();
    ASSERT_NE(list, nullptr);
    draw(list);
    frames[n] = layer.frame();
    ASSERT_EQ(frames[n].size(), static_cast<size_t>(kWidth * kHeight * 4));
    const std::vector<std::array<float, 2>> corners = expectedCorners(skeleton, walkFrames[n]);
    int inside = 0, outside = 0, edges = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = &frames[n][(static_cast<size_t>(y) * kWidth + x) * 4];
        // Tests the pixel's centre. The margin of 1.5 pixels, or 0.0375 units, leaves room for
        // rasterisation and for small differences between the encoded walk and its source keys.
        const int s = side(corners, x + 0.5f, y + 0.5f, 1.5f);
        if (s < 0) {
          // At an edge: a mix of the two colours, nothing else.
          EXPECT_NEAR(p[0] + p[2], 255, 2) << "edge pixel " << x << "," << y;
          EXPECT_LE(p[1], 2) << "edge pixel " << x << "," << y;
          ++edges;
          continue;
        }
        (s == 1 ? inside : outside) += 1;
        // Stops at the first wrong pixel instead of reporting thousands.
        ASSERT_EQ(p[0], s == 1 ? 255 : 0) << "pixel " << x << "," << y;
        ASSERT_EQ(p[2], s == 1 ? 0 : 255) << "pixel " << x << "," << y;
      }
    }
    // Guards against a comparison that passes because hardly any pixel was inside or outside.
    EXPECT_GT(inside, 150);
    EXPECT_GT(outside, 1000);
    EXPECT_GT(edges, 0);
  }
  EXPECT_NE(frames[0], frames[1]) << "the legs and arms moved between the two times";
  render->recycleInstances();
  combiner->removeAllAnimationStates();
  // Detaches the scene graph, which the scene also refers to, before the fixture releases both.
  root->removeAllChildren();
}

}  // namespace
}  // namespace Anim

namespace Attrs {
void kwSkinnedFrameStateAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setViewport(0, 0, Anim::kWidth, Anim::kHeight, 0.0f, 1.0f);
  // Blue here and red below keep red plus blue at 255 in any mix: a pixel one fifth red holds 51
  // and 204. The edge check depends on this, and on green being zero in both.
  vc->setClearColor(Math::kwVec4f(0.0f, 0.0f, 1.0f, 1.0f));
  vc->clearRenderDestination(7);
  vc->setDepthTestState(false);
  vc->setCullFaceState(false);
  vc->setColor(Math::kwVec4f(1.0f, 0.0f, 0.0f, 1.0f));
}
}  // namespace Attrs
