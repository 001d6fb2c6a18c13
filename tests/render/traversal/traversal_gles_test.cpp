/*
 * Draws small scenes through a render traversal and compares the pixels read back from a 64 by 48
 * layer with colours worked out on the CPU. The fixture opens one device on that layer for each
 * test and builds a shared quad and a frame state attribute. A test builds its nodes, sets the
 * view and projection, then recycles, traverses and finishes the traversal to get a display list.
 * The draw helper applies the frame state and then that list, after which the layer's frame can be
 * read. One test checks placement and culling with plain red boxes, the other a textured material
 * loaded from an effect file.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fstream>
#include <iterator>
#include <string>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/cube_scene.h"
#include "render/scene/material_classes.h"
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
// Runs during static initialisation, so the variables are in place before a test opens the device.
// The last argument 0 leaves a value already set in the environment as it is.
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
  // The clear colour has to be set before the clear that uses it. With depth test and culling off,
  // neither winding nor depth decides whether a box shows.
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
    // The layer needs its size and the device its window before open; the format repeats the same
    // width and height, so that one layer pixel is one rendered pixel.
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
    // The fixture keeps no pointer of its own to the index buffer, so the creation reference is
    // given back here; that of the vertex buffer stays in vertices until TearDown.
    box->_indexBuffer->release();
    state = make<Attrs::kwTraversalFrameStateAttr>();
  }
  // The traversals let go of their instances before the nodes and attributes are released, and the
  // device goes after the buffers that were drawn with it.
  void TearDown() override {
    for (kwCommonTraversal* t : traversals) t->recycleInstances();
    Core::kwObjectRelease(vertices);
    releaseAll();
    Core::kwObjectRelease(device);
    GfxTest::TearDown();
  }
  // Every box shares the one geometry attribute and differs only in its transform. The bounds are
  // in the box's own space, and get a little depth because the quad itself is flat at z = 0.
  kwGeometry* boxAt(kwGroup* root, float x, float y, float z) {
    auto* t = child<kwTransform>(root, "t");
    t->_m = translation(x, y, z);
    auto* g = child<kwGeometry>(t, "box");
    g->_attributes->append(box);
    bound(g, {-kHalf, -kHalf, -0.01f}, {kHalf, kHalf, 0.01f});
    return g;
  }
  // The frame state comes first because it clears: applied after the list it would wipe the boxes.
  // The context is released at the end, so later work on device objects has to make it current
  // again.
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
    // 4 / 48 = 0.083, where a pixel is 2 / 48 = 0.042 high and 2 / 64 = 0.031 wide. Rasterisation
    // may round an edge either way, so pixels this close to one are not judged.
    const float margin = 2.0f * 2.0f / kHeight;
    int result = 0;
    for (const Math::kwVec3f& c : centres) {
      // The distance to the nearest edge, positive inside the box. At a centre it is 0.15, above
      // the margin, so the result is 1; at 0.1 to the side it is 0.05, which gives -1.
      const float d = std::min(half - std::fabs(px - c.x), half - std::fabs(py - c.y));
      // Being well inside one box settles the pixel, even if it lies near the edge of another; a
      // near edge is only remembered while the remaining boxes are tried.
      if (d > margin) return 1;
      if (d > -margin) result = -1;
    }
    return result;
  }

  // The device is given this layer's address, so the layer must outlive it; as a member it is
  // destroyed after TearDown has released the device.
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
  // The third box is twice as far away, but an orthographic projection keeps its size, which is
  // why one half size serves for all three.
  const std::vector<Math::kwVec3f> placed = {{-0.5f, -0.4f, -2.0f}, {0.4f, 0.3f, -2.0f}, {0.0f, 0.0f, -4.0f}};
  for (const Math::kwVec3f& p : placed) boxAt(root, p.x, p.y, p.z);
  // It spans x from 8.85 to 9.15, while the view ends at 1.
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
  // 64 * 48 * 4 = 12288 bytes; checked before the loop indexes into them.
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
  int inside = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int s = side(x, y, centres, kHalf);
      if (s < 0) continue;
      // Four bytes a pixel, red at 0 and blue at 2. Row 0 is matched with y = -1 in device
      // coordinates, the bottom of the view.
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
      // Only 0 or 1 gets here, so the sum counts the pixels expected to be red.
      inside += s;
      ASSERT_EQ(p[0], s == 1 ? 255 : 0) << "pixel " << x << "," << y;
      ASSERT_EQ(p[2], s == 1 ? 0 : 255) << "pixel " << x << "," << y;
    }
  }
  // Keeps the loop from passing with hardly any red pixel checked: the boxes give 4 x 3, 4 x 3 and
  // 4 x 4 pixels clear of their edges, 40 in all.
  EXPECT_GT(inside, 30);
}

// A quad filling the view, its texture coordinates 0 to 1 across it.
Gfx::kwVertexBuffer* texturedQuad(float z) {
  using namespace Gfx;
  // Six vertices of five floats, x y z u v, forming two triangles that share the diagonal from
  // (-1, -1) to (1, 1).
  const float corners[] = {-1, -1, z, 0, 0, 1, -1, z, 1, 0, 1, 1, z, 1, 1, -1, -1, z, 0, 0, 1, 1, z, 1, 1, -1, 1, z, 0, 1};
  kwVertexFormat* format =
      Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}, {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD}});
  auto* buffer = static_cast<kwVertexBuffer*>(kwVertexBuffer::getClassMetaSafe()->createInstance(nullptr));
  const int size = buffer->configure(6, format, KW_GFX_DRAW_TRIANGLES);
  format->release();
  if (buffer->allocateData(size) != 0) return buffer;
  kwVertexLock lock;
  if (buffer->lock(lock, kwVertexLock::kLockWrite) != 0) return buffer;
  // Elements, streams and addresses are taken from the format the buffer holds, so the copy
  // assumes no layout.
  const kwVertexFormat* f = buffer->_format;
  const kwVertexElement* e = f->getElements();
  for (unsigned v = 0; v < 6; ++v) {
    for (int k = 0; k < f->getElementCount(); ++k) {
      // A position is 12 bytes from float 0 of the vertex, a texture coordinate 8 bytes from float
      // 3. Vertex 1 thus reads its position at corners[5] and its coordinates at corners[8].
      const bool position = e[k]._usage == KW_VERTEX_USAGE_POSITION;
      std::memcpy(f->getElementPointer(&e[k], v, lock._streams[e[k]._stream]), &corners[v * 5 + (position ? 0 : 3)],
                  position ? 12 : 8);
    }
  }
  buffer->unlock(lock);
  return buffer;
}

// The sample's effect file and cube material, and the checker texture
// written to a data folder: the material's field names the texture, the
// effect's sampler binds it and its GLSL ES technique draws it under a
// material node; the centre of every texel shows its colour.
TEST_F(TraversalGles, ATexturedQuadThroughTheSampleCubesMaterial) {
  std::ifstream in(std::string(KW_TEST_SOURCE_DIR) + "/../../../data/sample/effects/cubeeffect.kwx", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::string effectText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/fx/cubeeffect.kwx", effectText.data(),
                                                               static_cast<uint32_t>(effectText.size()), true),
            0);
  Core::kwObjectDirectory* effects =
      Core::kwObjectStreamManager::getInstance()->load("ram:/fx/cubeeffect.kwx", Core::kBlocking, nullptr);
  ASSERT_NE(effects, nullptr);
  effects->release();
  ASSERT_EQ(kwWriteCheckerTexture("ram:/tex/checker.kwz"), 0);
  ASSERT_EQ(Core::kwFileContext::getInstance()->addVirtualDevice("ram:/tex/", "textures"), 0);
  kwCubeMaterial* material = kwMakeCubeMaterial();
  ASSERT_NE(material, nullptr);
  owned.push_back(material);
  material->_customMaterialBitfield &= ~((1u << 22) | (1u << 25));  // no culling, no depth test
  ASSERT_NE(material->_effectHandle.getObject(), nullptr) << "the effect file names its effect \"effect\"";
  kwRebuildMaterial(material);
  ASSERT_NE(material->getInstanceAttrList(0), nullptr) << "the first rebuild makes the technique's list";
  ASSERT_NE(material->_filesLoaded, nullptr);
  // These are the two elements texturedQuad supplies.
  EXPECT_EQ(material->_procVertexFormat, kProcVertexPosition | kProcVertexTexCoord0);

  Gfx::kwVertexBuffer* quad = texturedQuad(-2.0f);
  auto* drawn = make<Attrs::kwGeometryAttr>();
  drawn->setVertexBuffer(quad);
  auto* root = make<kwGroup>("root");
  auto* node = child<kwFxMaterialNode>(root, "material");
  node->_materialInstance.assignObject(material);
  auto* g = child<kwGeometry>(node, "quad");
  g->_attributes->append(drawn);
  auto* render = static_cast<kwCommonTraversal*>(makeTraversal(Render::kwRenderTraversal::getClassMetaSafe()));
  Math::kwMatrix44f projection;
  projection.makeOrthographicProjection(-1.0f, 1.0f, -1.0f, 1.0f, 0.5f, 10.0f);
  render->setViewMatrix(Attrs::kwAttrIdentity);
  render->setProjectionMatrix(projection);
  render->recycleInstances();
  render->traverse(root);
  Attrs::kwDisplayListAttr* list = render->finishTraversal();
  ASSERT_NE(list, nullptr);
  draw(list);
  const std::vector<uint8_t> pixels = layer.frame();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
  for (int y = 0; y < kCheckerTexels; ++y) {
    for (int x = 0; x < kCheckerTexels; ++x) {
      // The middle of the texel's span of pixels, as far as possible from the neighbouring
      // colours. Multiplying before dividing keeps the integer result from losing the half texel.
      const int px = (2 * x + 1) * kWidth / (2 * kCheckerTexels);
      const int py = (2 * y + 1) * kHeight / (2 * kCheckerTexels);
      const uint8_t* p = &pixels[(static_cast<size_t>(py) * kWidth + px) * 4];
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(p[c], kCheckerColours[(x + y) & 1][c]) << "texel " << x << "," << y << " channel " << c;
      }
    }
  }
  // draw released the context, and letting go of device objects needs it current. Whatever refers
  // to the material and the effect is released before the effect file is unloaded.
  device->makeCurrent();
  render->recycleInstances();
  node->_materialInstance.release();
  material->_effectHandle.release();
  quad->release();
  releaseAll();
  Core::kwObjectStreamManager::getInstance()->unloadByPath("ram:/fx/cubeeffect.kwx");
  device->releaseCurrent();
}

}  // namespace
}  // namespace Sg
