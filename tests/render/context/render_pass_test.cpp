/*
 * Checks the render pass tree on a fake GL device whose calls are recorded, so results are read
 * from object fields, an event log and the list of GL names. Most tests build passes and targets
 * with the fixture's helpers, hand the root to the renderer and draw a frame, since the rebuild
 * that sizes targets, makes surfaces and finalises passes runs inside that frame. Trace classes
 * append to one shared log, which the fixture empties before each test and tests empty again
 * before the step they measure. Error paths are counted through a report capture, and the last
 * tests send pass trees through both file kinds.
 */
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/io/file_context.h"
#include "core/io/file.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_enum.h"
#include "gfx/device/gl/gl_api.h"
#include "gfx/device/surface.h"
#include "gfx/image/image2.h"
#include "gfx/image/meta_image.h"
#include "render/attrs/state_attrs.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/passes/render_pass.h"
#include "render/passes/render_target.h"
#include "render/model/model.h"
#include "render/traversal/sorter.h"
#include "core/object/containers/string_ref_list.h"
#include "tests/gfx/device/vertex_test_helpers.h"
#include "tests/render/context/render_context_fixture.h"
#include "tests/support/report_capture.h"

// The pass tree's walks over passes and render targets, the render targets
// themselves and the scene pass's submissions, on the recording device.

namespace Render {
namespace {

using Strings = std::vector<std::string>;

// One log for the whole binary, made on first call and handed out by reference. Passes and
// policies write to the same list, which is what lets a test compare their relative order; it
// outlives each test, so SetUp has to clear it.
std::vector<std::string>& events() {
  static std::vector<std::string> log;
  return log;
}

}  // namespace

// A scene pass that logs the manager's calls on it.
class kwTracePass : public kwSceneRenderPass {
  KW_CLASS(kwTracePass, kwSceneRenderPass, KW_NO_FIELDS)
  kwTracePass() = default;
  // Logs before calling the base, so an entry marks the moment the manager reaches the pass. The
  // base call must stay, because it builds the traversal and merges the render state.
  void activate() override {
    events().push_back("activate " + std::string(_name.c_str()));
    kwSceneRenderPass::activate();
  }
  // Only logs and leaves out the base call, so none of the base class's own deactivation runs for
  // a trace pass.
  void deactivate() override { events().push_back("deactivate " + std::string(_name.c_str())); }
  void onSizeChange() override {
    events().push_back("size " + std::string(_name.c_str()));
    kwSceneRenderPass::onSizeChange();
  }
  // Replaces the base finalisation with a log entry; a test that needs the real one has to use a
  // plain scene pass.
  void finalize() override { events().push_back("finalize " + std::string(_name.c_str())); }
};

// A memory policy that logs its calls and what it saw.
class kwTracePolicy : public kwRenderTargetMemPolicy {
  KW_CLASS(kwTracePolicy, kwRenderTargetMemPolicy, KW_NO_FIELDS)
  kwTracePolicy() = default;
  // Records the total size as it stands at the moment of the call, which shows whether the target
  // walks have finished by then. The returned 1234 is a marker that the rebuild test finds again
  // in the manager's allocated memory.
  int allocate(kwRenderPassManager* manager) override {
    events().push_back("allocate " + std::to_string(manager->_renderTargetTotalSize));
    return 1234;
  }
  void release() override { events().push_back("release"); }
};

KW_REGISTER_CLASS(kwTracePass, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwTracePolicy, KW_NO_FIELDS)

namespace {

// Fixture with known back buffers of 1024 x 768 and short builders for passes and targets.
// Ownership differs between the builders: what target() and scenePass() return belongs to the
// caller, adopt() gives a child away, and writes() and reads() leave the caller's reference alone.
class RenderPassTest : public RenderContextTest {
 protected:
  // The base SetUp must come first, as it makes the device and the context used here. Targets
  // without a size of their own take theirs from these surfaces, so the expected widths in the
  // tests derive from 1024.
  void SetUp() override {
    RenderContextTest::SetUp();
    events().clear();
    color = backBuffer("r8g8b8a8", 1024, 768, true);
    depth = backBuffer("d24s8", 1024, 768, false);
    // The reference swap and the assignment below it belong together: the first settles the counts
    // of the old and new surface, the second stores the pointer.
    Core::kwObjectReplaceRef(device->_backBufferColorSurface, color);
    device->_backBufferColorSurface = color;
    Core::kwObjectReplaceRef(device->_backBufferDepthSurface, depth);
    device->_backBufferDepthSurface = depth;
    // Gives up the creating references, which leaves the device holding the surfaces. The color
    // and depth members are plain pointers from here on and last only as long as the device keeps
    // them.
    color->release();
    depth->release();
    // Sets the limit that target sizes are checked against. A width of 5000 fails it directly, and
    // the back buffer's 1024 scaled by 8 gives 8192 and fails as well.
    gl.integers[GL_MAX_TEXTURE_SIZE] = 4096;
  }
  // Builds a surface without going through the device. The caller receives the creating reference
  // and has to release it.
  Gfx::kwSurface* backBuffer(const char* format, int width, int height, bool isColor) {
    auto* surface = make<Gfx::kwSurface>();
    Gfx::kwSurfaceParams params;
    params.format = Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef(format));
    params.width = width;
    params.height = height;
    params.isColor = isColor;
    surface->initialize(params);
    surface->_renderbuffer = isColor ? 1 : 2;  // made already, as a window's are
    // The depth format carries stencil too, so both attachments name the same renderbuffer.
    if (!isColor) surface->_stencilRenderbuffer = 2;
    return surface;
  }
  // Uses width for the height as well, so sized targets are square. With -1 each side follows the
  // parent target or, without one, the back buffer, and the scale is applied after that. The
  // caller owns the returned reference.
  kwRenderTarget* target(int width = -1, float scale = 1.0f, bool isColor = true) {
    auto* t = make<kwRenderTarget>();
    t->_width = width;
    t->_height = width;
    t->_widthScale = scale;
    t->_heightScale = scale;
    t->_isColorSurface = isColor;
    return t;
  }
  kwTracePass* scenePass(const char* name) {
    auto* p = make<kwTracePass>();
    p->setName(name);
    return p;
  }
  // Adds an input that names the target through a handle. The handle does not keep the target
  // alive, so a test must hold the target itself for as long as the pass should be able to read
  // it.
  static void reads(kwSceneRenderPass* pass, kwRenderTarget* t, int unit = 0) {
    auto* input = make<kwRenderTargetInputData>();
    input->_renderTarget.assignObject(t);
    input->_unitID = unit;
    pass->_inputRenderTargetData->append(input);
    // The pass's list holds the input now; the creating reference is no longer needed.
    input->release();
  }
  // Makes the output data on first use and leaves its creating reference with the pass. Later
  // calls return the same object, so a test can set colour and depth in separate steps.
  static kwRenderTargetOutputData* output(kwSceneRenderPass* pass) {
    if (pass->_outputRenderTargetData == nullptr) {
      pass->_outputRenderTargetData = make<kwRenderTargetOutputData>();
    }
    return pass->_outputRenderTargetData;
  }
  // The list takes a reference of its own, so the caller still has to release the one it got from
  // target().
  static void writes(kwSceneRenderPass* pass, kwRenderTarget* t) { output(pass)->_colorTargets->append(t); }
  // Hands the child over: after the release only the parent keeps it alive. Tests go on using the
  // child pointer, which is valid while the tree exists.
  static void adopt(kwRenderPass* parent, kwRenderPass* child) {
    parent->_children->append(child);
    child->release();
  }
  kwRenderPassManager* manager() { return context->getRenderer()->_passManager; }
  Gfx::kwSurface* color = nullptr;
  Gfx::kwSurface* depth = nullptr;
};

// A refused root leaves the manager's pass list empty and reports one error, both for a cycle and
// for a tree that is too deep. Without the check the recursive walks over a cycle would not end.
TEST_F(RenderPassTest, ATreeThatHoldsItselfOrNestsTooDeepIsRefused) {
  context->setup();
  Core::kwReportCapture capture;
  kwRenderPass* a = pass("a");
  kwRenderPass* b = pass("b");
  a->_children->append(b);
  b->_children->append(a);  // a cycle
  context->getRenderer()->setRootPass(a);
  EXPECT_EQ(manager()->_passes->_children->getCount(), 0);
  EXPECT_EQ(capture.count(Core::kError), 1);
  // Drawing with the refused tree must still work and visit no pass.
  EXPECT_TRUE(frame().empty());
  // The two passes hold references to each other, so releasing them alone would never bring either
  // count to zero. Emptying one list breaks the ring first.
  b->_children->removeAll();
  a->release();
  b->release();

  kwRenderPass* top = pass("deep");
  kwRenderPass* at = top;
  // Adds kMaxDepth levels below the top pass, so the chain is kMaxDepth + 1 passes long.
  for (int i = 0; i < kwRenderPassManager::kMaxDepth; ++i) {
    kwRenderPass* child = pass("x");
    at->_children->append(child);
    // The parent's list keeps the child alive, so the raw pointer can serve as the next parent.
    child->release();
    at = child;
  }
  // Drops the cycle's error so that the count below is for the deep tree alone.
  capture.clear();
  context->getRenderer()->setRootPass(top);
  EXPECT_EQ(manager()->_passes->_children->getCount(), 0);
  EXPECT_EQ(capture.count(Core::kError), 1);
  top->release();
}

TEST_F(RenderPassTest, DeactivationReachesActivePassesOnlyAndReleasesTargets) {
  kwTracePass* top = scenePass("top");
  kwTracePass* child = scenePass("child");
  adopt(top, child);
  context->setup();
  context->getRenderer()->setRootPass(top);
  EXPECT_EQ(events(), (Strings{"activate top", "activate child"})) << "pre-order";
  // Clears the flag by hand to make the child look inactive while it is still in the tree; the
  // deactivation walk must then pass it over.
  child->_active = false;
  events().clear();
  // Goes straight to the renderer without drawing, so the log holds nothing but the walk's own
  // calls.
  context->getRenderer()->deactivate();
  EXPECT_EQ(events(), (Strings{"deactivate top"}));
  EXPECT_TRUE(top->_active) << "the base deactivation leaves the flag";
  top->release();
}

// Targets used by scene passes at post-order positions 0, 2 and 5; one read
// before any write is global; a shared one is counted once.
TEST_F(RenderPassTest, TargetLifetimesFollowThePostOrderOfTheScenePasses) {
  kwRenderTarget* shared = target(64);
  kwRenderTarget* readOnly = target(16);
  kwRenderTarget* written = target(32);
  kwTracePass* p[6];
  // Each name carries the pass's place in the post-order walk, so p[4] is the pass at position 4
  // and the expected numbers below can be read as indices.
  for (int i = 0; i < 6; ++i) p[i] = scenePass(("p" + std::to_string(i)).c_str());
  // Post-order: p0, p1 (child of p2), p2, p3, p4 (child of p5), p5.
  kwRenderPass* root = pass("root");  // not a scene pass: not counted
  // Children come before their parent in post-order, so p1 hangs below p2 and p4 below p5. The
  // adoptions into the root must stay in this order, because sibling order decides the positions.
  adopt(p[2], p[1]);
  adopt(p[5], p[4]);
  adopt(root, p[0]);
  adopt(root, p[2]);
  adopt(root, p[3]);
  adopt(root, p[5]);
  // The shared target is written at 0 and 4 and read at 2 and 5. That gives first use 0, last use
  // 5, first write 0, last write 4, first read 2 and last read 5.
  writes(p[0], shared);
  reads(p[2], shared);
  reads(p[5], shared);
  reads(p[1], readOnly);
  writes(p[3], written);
  reads(p[4], written);
  writes(p[4], shared);  // p4 writes the shared target again
  kwRenderTarget* unresolved = target(8);
  reads(p[3], unresolved);
  unresolved->release();  // the handle no longer resolves: skipped
  context->setup();
  context->getRenderer()->setRootPass(root);
  // The manager holds the root by now; releasing here lets setRootPass(nullptr) below bring the
  // whole tree down.
  root->release();
  // Lifetimes, sizes and surfaces come from the rebuild inside this frame; before it the targets
  // still have their defaults.
  context->renderFrame();

  EXPECT_EQ(shared->_firstUse, 0);
  EXPECT_EQ(shared->_lastUse, 5);
  EXPECT_EQ(shared->_firstWrite, 0);
  EXPECT_EQ(shared->_lastWrite, 4);
  EXPECT_EQ(shared->_firstRead, 2);
  EXPECT_EQ(shared->_lastRead, 5);
  EXPECT_FALSE(shared->_global);
  // Its one use is the read at position 1, with no write before it, so its contents must come from
  // outside the frame's passes.
  EXPECT_TRUE(readOnly->_global) << "read before any pass wrote it";
  EXPECT_EQ(readOnly->_firstRead, 1);
  // Written at position 3 and read at 4, so the value is produced and consumed within one walk.
  EXPECT_FALSE(written->_global) << "written by an earlier pass";
  // 64 x 64 + 16 x 16 + 32 x 32 four-byte pixels; the shared target once.
  EXPECT_EQ(manager()->_renderTargetTotalSize, (64 * 64 + 16 * 16 + 32 * 32) * 4);
  EXPECT_TRUE(shared->_active);
  ASSERT_NE(shared->_surface, nullptr);
  ASSERT_NE(p[0]->_outputRenderTargetData->_surfaceBind, nullptr);
  // The pass binds the target's own surface, not a copy, so drawing in p0 lands in what p2 and p5
  // read.
  EXPECT_EQ(p[0]->_outputRenderTargetData->_surfaceBind->_colorSurfaces[0], shared->_surface);
  // The texture of the reading input points at the target's.
  kwRenderTargetInputData* input = p[2]->findInputRenderTargetData(0);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(shared->_surfaceTexture, nullptr);
  // The input keeps a texture object of its own that borrows the target's GL name, so both must
  // report the same handle.
  EXPECT_EQ(input->_texture->_source, Gfx::KW_GFX_TEXTURE_SOURCE_BUFFER);
  EXPECT_EQ(input->_texture->getTexHandle(), shared->_surfaceTexture->getTexHandle());

  // Releasing the tree resets the targets and drops the bindings.
  context->getRenderer()->setRootPass(nullptr);
  // The test still holds its own reference to the target, which is why the fields can be read
  // after the tree is gone.
  EXPECT_FALSE(shared->_active);
  EXPECT_EQ(shared->_surface, nullptr);
  // -1 stands for "not used"; 0 would be a valid position, the first pass.
  EXPECT_EQ(shared->_firstUse, -1);
  EXPECT_EQ(shared->getSurfaceSize(), 0) << "inactive: 0 bytes";
  shared->release();
  readOnly->release();
  written->release();
}

// Covers the ways to write depth: a depth target alone, the back buffer's depth, and depth
// together with colour. The first two get a colour target added by the manager, the last keeps
// exactly the one it has.
TEST_F(RenderPassTest, APassWritingOnlyDepthGetsAPlaceholderColourTarget) {
  kwTracePass* depthOnly = scenePass("depthOnly");
  kwTracePass* backDepth = scenePass("backDepth");
  kwTracePass* withColor = scenePass("withColor");
  kwRenderTarget* depthTarget = target(128, 1.0f, false);
  output(depthOnly)->_depthTarget = depthTarget;  // the data takes the reference
  output(backDepth)->_outputToBackbufferDepthSurface = true;
  kwRenderTarget* colorTarget = target(32);
  writes(withColor, colorTarget);
  // The pass's data owns this target directly, so there is no release for it at the end of the
  // test.
  output(withColor)->_depthTarget = target(32, 1.0f, false);
  kwRenderPass* root = pass("root");
  adopt(root, depthOnly);
  adopt(root, backDepth);
  adopt(root, withColor);
  context->setup();
  context->getRenderer()->setRootPass(root);
  root->release();
  context->renderFrame();

  kwRenderTarget* placeholder = depthOnly->_outputRenderTargetData->getColorTarget(0);
  ASSERT_NE(placeholder, nullptr);
  // Nothing reads the placeholder, so it needs a surface to complete the binding but no texture.
  EXPECT_FALSE(placeholder->_createTexture);
  // The parent link gives the placeholder its size: its own width is unset, so it takes 128 from
  // the depth target and both attachments match.
  EXPECT_EQ(placeholder->getParent(), depthTarget);
  EXPECT_EQ(placeholder->_computedWidth, 128) << "the depth target's size";
  EXPECT_EQ(placeholder->_surfaceTexture, nullptr);
  EXPECT_STREQ(placeholder->_computedFormatName.c_str(), "r8g8b8a8")
      << "a colour child of a depth parent takes the back buffer's colour format";
  EXPECT_STREQ(depthTarget->_computedFormatName.c_str(), "d24s8");
  ASSERT_NE(backDepth->_outputRenderTargetData->getColorTarget(0), nullptr);
  // The binding holds the fixture's back-buffer depth surface itself.
  EXPECT_EQ(backDepth->_outputRenderTargetData->_surfaceBind->_depthSurface, depth);
  EXPECT_EQ(withColor->_outputRenderTargetData->_colorTargets->getCount(), 1);
  EXPECT_EQ(withColor->_outputRenderTargetData->getColorTarget(0), colorTarget) << "has one: no placeholder";
  colorTarget->release();
}

// The rebuild's order: release (policies last), the target walks, the
// policies' allocation with the total known, then size changes and
// finalisation, post-order.
TEST_F(RenderPassTest, RebuildRunsItsStepsInOrderWithTheMemoryPolicies) {
  kwTracePass* top = scenePass("top");
  kwTracePass* child = scenePass("child");
  kwRenderTarget* t = target(8);
  writes(child, t);
  adopt(top, child);
  // The manager takes over the creating references, so the policies are not released here.
  manager()->_renderTargetTexturePolicy = make<kwTracePolicy>();
  manager()->_renderTargetSurfacePolicy = make<kwTracePolicy>();
  context->setup();
  context->getRenderer()->setRootPass(top);
  top->release();
  // Setting the root has already logged the activations; they are cleared so that the log starts
  // with the rebuild.
  events().clear();
  context->renderFrame();
  // The target is 8 x 8 with four bytes a pixel, so both policies see a total of 256. The total
  // would be wrong if allocation ran before the target walks.
  EXPECT_EQ(events(), (Strings{"release", "release", "allocate 256", "allocate 256", "size child", "size top",
                               "finalize child", "finalize top"}));
  // Both policies return 1234 and the field holds 1234, so the two results are not added together.
  EXPECT_EQ(manager()->_renderTargetMemoryAllocated, 1234);
  events().clear();
  context->renderFrame();
  EXPECT_TRUE(events().empty()) << "nothing changed: no rebuild";
  // A new size takes two steps here: the context is told, and the stand-alone back-buffer surface
  // is changed by hand below, since nothing resizes it for the test.
  context->resize(640, 480);
  color->_width = 640;
  events().clear();
  context->renderFrame();
  // The same steps as before: two releases, two allocations, two size changes and two
  // finalisations.
  EXPECT_EQ(events().size(), 8u) << "a new back-buffer size rebuilds";
  t->release();
}

// The rebuild comes in a frame whose dynamic geometry the systems have
// made already (effects, texts): that geometry stays for the frame to draw,
// so the device advances once, at the frame's end, and the array is still
// held; a later rebuild (a new size) keeps its frame's array too.
TEST_F(RenderPassTest, ARebuildKeepsTheDynamicGeometryOfTheFrameBeingRecorded) {
  kwTracePass* top = scenePass("top");
  kwRenderTarget* t = target(8);
  writes(top, t);
  context->setup();
  context->getRenderer()->setRootPass(top);
  top->release();
  // The format is made once and shared by the arrays of both frames; the test releases it at the
  // end.
  Gfx::kwVertexFormat* positions = Gfx::Vx::makeFormat({{Gfx::KW_VERTEX_TYPE_FLOAT3, Gfx::KW_VERTEX_USAGE_POSITION}});
  ASSERT_NE(positions, nullptr);
  // The first round rebuilds because the root is new, the second because the size changes.
  for (int frame = 0; frame < 2; ++frame) {
    if (frame == 1) {
      context->resize(640, 480);
      color->_width = 640;
    }
    // Made before renderFrame(), as a system that stages geometry for the coming frame would do.
    // The last argument asks for a dynamic array, the kind that an advance of the device takes
    // back.
    Gfx::kwVertexArray* array = device->createVertexArray(3, positions, Gfx::KW_GFX_DRAW_TRIANGLES, true);
    ASSERT_NE(array, nullptr);
    // Read after the array is made and before the frame, so the difference below counts only the
    // advances of this frame. A second advance during the rebuild would show as sequence + 2.
    const uint32_t sequence = device->_drawSequenceId;
    events().clear();
    context->renderFrame();
    // Proves that a rebuild really ran; without one the checks below would pass for the wrong
    // reason.
    EXPECT_FALSE(events().empty()) << "frame " << frame << " rebuilt the targets";
    EXPECT_EQ(device->_drawSequenceId, sequence + 1) << "frame " << frame;
    // This frame's array alone: the last frame's went with this frame's advance.
    EXPECT_EQ(device->_vertexArrays->getAllocatedCount(), 1u) << "frame " << frame << ": the array is still held";
    // An array that had been taken back would have lost its format.
    EXPECT_NE(array->_format, nullptr) << "frame " << frame;
  }
  positions->release();
  t->release();
}

TEST_F(RenderPassTest, TargetSizesFollowTheBackBufferParentAndScale) {
  struct Case {
    int width;
    float scale;
    int expected;
  };
  // Size times scale, never below one pixel: 1024 x 0.5 gives 512 and 100 x 0.25 gives 25, while
  // 1024 x 0 and 3 x 0.1 both end at 1. A scale of zero is therefore accepted.
  for (const Case& c : {Case{-1, 0.5f, 512}, Case{-1, 0.0f, 1}, Case{-1, 1.0f, 1024}, Case{100, 0.25f, 25},
                        Case{3, 0.1f, 1}}) {
    kwRenderTarget* t = target(c.width, c.scale);
    // Activation alone computes size and format; no surface is made here and no pass tree is
    // needed.
    t->activate(device);
    EXPECT_TRUE(t->_active);
    EXPECT_EQ(t->_computedWidth, c.expected) << c.width << " x " << c.scale;
    EXPECT_STREQ(t->_computedTextureFormatName.c_str(), "r8g8b8a8");
    t->release();
  }
  kwRenderTarget* parent = target(200);
  // A 16-bit format unlike the back buffer's, so the child's format shows whether it came from the
  // parent.
  parent->_formatName = Core::kwStringRef("r5g6b5");
  kwRenderTarget* child = target(-1, 0.5f);
  child->_parentTarget.assignObject(parent);
  // Activates only the child. The parent has to be computed first because the child's 100 is half
  // of the parent's 200.
  child->activate(device);
  EXPECT_TRUE(parent->_active) << "the parent first";
  EXPECT_EQ(child->_computedWidth, 100);
  EXPECT_STREQ(child->_computedFormatName.c_str(), "r5g6b5");
  // 100 x 100 pixels of two bytes make 20000 bytes.
  EXPECT_EQ(child->getSurfaceSize(), 100 * 100 * 2);
  // The size is worked out on each call, so the new sample count applies without activating again:
  // four samples a pixel make 80000 bytes.
  child->_msaaType = Gfx::KW_GFX_MULTISAMPLE_4X;
  EXPECT_EQ(child->getSurfaceSize(), 100 * 100 * 2 * 4);
  child->release();
  parent->release();
}

// Each bad width, scale or format gives one error and leaves the target inactive, which later
// steps take as zero bytes and no surface.
TEST_F(RenderPassTest, BadTargetsAreReportedAndStayInactive) {
  // NaN compares false with every number, so a plain test against the largest size would let it
  // through; it has to be caught separately.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int width;
    float scale;
    const char* format;
  };
  // The first two rows are too large, 5000 and 1024 x 8 = 8192 against 4096; the next three have
  // scales that give no usable size, and the last names an unknown format.
  for (const Case& c : {Case{5000, 1.0f, ""}, Case{-1, 8.0f, ""}, Case{-1, nan, ""}, Case{-1, inf, ""},
                        Case{-1, -1.0f, ""}, Case{64, 1.0f, "no_such_format"}}) {
    Core::kwReportCapture capture;
    kwRenderTarget* t = target(c.width, c.scale);
    t->_formatName = Core::kwStringRef(c.format);
    t->activate(device);
    EXPECT_FALSE(t->_active) << c.width << " " << c.scale << " " << c.format;
    EXPECT_EQ(capture.count(Core::kError), 1);
    EXPECT_EQ(t->getSurfaceSize(), 0);
    // Creating a surface on an inactive target must do nothing, as the manager may still reach it
    // on its walk.
    t->createSurface(device);
    EXPECT_EQ(t->_surface, nullptr);
    t->release();
  }
  {
    // Without a visual context a target whose format follows the back buffer
    // has no format to take: it stays inactive, and that is not reported.
    Core::kwReportCapture quiet;
    kwRenderTarget* t = target(64);
    t->activate(nullptr);
    EXPECT_FALSE(t->_active);
    EXPECT_EQ(quiet.count(Core::kError), 0);
    t->release();
  }
  // A parent chain that loops is cut.
  Core::kwReportCapture capture;
  // Both targets have no size of their own, so each must ask its parent and the lookup would go
  // round for ever.
  kwRenderTarget* a = target(-1);
  kwRenderTarget* b = target(-1);
  a->_parentTarget.assignObject(b);
  b->_parentTarget.assignObject(a);
  a->activate(device);
  EXPECT_GE(capture.count(Core::kError), 1);
  // The handles still name the other target, so both are let go before the targets are destroyed.
  a->_parentTarget.release();
  b->_parentTarget.release();
  a->release();
  b->release();
}

TEST_F(RenderPassTest, OnlyANamedTargetPublishesItsImage) {
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  ASSERT_NE(handles, nullptr);
  kwRenderTarget* named = target(16);
  Core::kwHandle handle;
  // Gives the target a handle name. The image is later published under the same name, glow, but in
  // the render targets' own image namespace rather than in "targets".
  handles->add(handle, named, Core::kwHandleName(Core::kwName("targets"), Core::kwName("glow")), false);
  kwRenderTarget* unnamed = target(16);
  for (kwRenderTarget* t : {named, unnamed}) {
    t->activate(device);
    // The texture and its image come with the surface, so this is the step that publishes.
    t->createSurface(device);
    ASSERT_NE(t->_surfaceTexture, nullptr);
  }
  const Core::kwHandleName published(Core::kwName(kwRenderTarget::kImageNamespace), Core::kwName("glow"));
  // Looks the image up by name, as a material would, and expects the very object the surface
  // texture holds.
  Core::kwObject* image = handles->find(published);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image, named->_surfaceTexture->_image);
  EXPECT_STREQ(named->_surfaceTexture->_image->getName().c_str(), "glow");
  // Without a name on the target there is nothing to publish under, so the image stays out of the
  // handle manager.
  EXPECT_FALSE(unnamed->_surfaceTexture->_image->hasHandle());
  // Resetting drops the surface. The published entry must go with it, or the name would lead to an
  // image that no longer exists.
  named->reset();
  EXPECT_EQ(handles->find(published), nullptr) << "withdrawn with the surface";
  handle.release();
  named->release();
  unnamed->release();
}

TEST_F(RenderPassTest, TargetsThatDifferInRunTimeFieldsCompareEqual) {
  kwRenderTarget* a = target(16);
  kwRenderTarget* b = target(16);
  // Lifetimes are filled in by each rebuild, so two equal descriptions may differ here at any
  // time.
  b->_firstUse = 3;
  b->_lastWrite = 2;
  b->_width = 99;  // not compared either
  EXPECT_TRUE(a->equals1(b));
  // The level count is part of what is compared, so this one change makes the targets differ.
  b->_levelCount = 2;
  EXPECT_FALSE(a->equals1(b));
  a->release();
  b->release();
}

// The addModel filter as one table: flags, the class list (an empty list
// accepts nothing; names compare exactly), the technique rule.
TEST_F(RenderPassTest, ScenePassesFilterModelsByFlagsClassAndTechnique) {
  // One list with the single technique "shadow", shared by the rows that have techniques; the test
  // keeps its reference until the end.
  auto* techniques = make<Core::kwStringRefList>();
  techniques->append(Core::kwStringRef("shadow"));
  struct Case {
    const char* what;
    uint32_t modelFlags;
    const char* modelClass;
    bool withTechniques;
    bool nonMaterialGeometry;
    uint32_t passFlags;
    std::vector<const char*> classes;
    bool useDefaultTechnique;
    const char* preferred;
    bool accepted;
  };
  // Flags match when any bit is shared: 0xA & 1 is 0 and misses, 0xA & 0xB is 0xA and passes. The
  // preferred technique matters only if the model has a technique list, has no non-material
  // geometry and the pass does not use the default technique. The last row adds bit 0x20 to the
  // default flags.
  const Case cases[] = {
      {"defaults", 0xB, "main", false, false, 1, {"main"}, true, "", true},
      {"flags missed", 0xA, "main", false, false, 1, {"main"}, true, "", false},
      {"flags met by another bit", 0xA, "main", false, false, 0xB, {"main"}, true, "", true},
      {"empty class list", 0xB, "main", false, false, 1, {}, true, "", false},
      {"class not listed", 0xB, "hud", false, false, 1, {"main", "debug"}, true, "", false},
      {"class case differs", 0xB, "Main", false, false, 1, {"main"}, true, "", false},
      {"preferred technique present", 0xB, "main", true, false, 1, {"main"}, false, "shadow", true},
      {"preferred technique missing", 0xB, "main", true, false, 1, {"main"}, false, "glow", false},
      {"no technique list", 0xB, "main", false, false, 1, {"main"}, false, "glow", true},
      {"non-material geometry", 0xB, "main", true, true, 1, {"main"}, false, "glow", true},
      {"default technique", 0xB, "main", true, false, 1, {"main"}, true, "glow", true},
      {"static model", 0x2B, "main", false, false, 1, {"main"}, true, "", true},
  };
  // Every row gets a new pass and a new model, and checks their defaults before changing them.
  for (const Case& c : cases) {
    auto* scene = make<kwSceneRenderPass>();
    EXPECT_EQ(scene->_modelFlags, 1u);
    EXPECT_EQ(scene->_modelClasses->getCount(), 0);
    scene->_modelFlags = c.passFlags;
    for (const char* name : c.classes) scene->_modelClasses->append(Core::kwStringRef(name));
    scene->_useDefaultMaterialTechnique = c.useDefaultTechnique;
    scene->_preferredMaterialTechniqueName = Core::kwStringRef(c.preferred);
    auto* model = make<kwModel>();
    EXPECT_EQ(model->_flags, 0xBu);
    EXPECT_STREQ(model->_class.c_str(), "main");
    model->_flags = c.modelFlags;
    model->_class = Core::kwStringRef(c.modelClass);
    model->_hasNonMaterialGeometry = c.nonMaterialGeometry;
    // A model without the list and one whose list misses the name are different cases: the first
    // is accepted, the second refused.
    if (c.withTechniques) {
      Core::kwObjectReplaceRef(model->_techniques, static_cast<Core::kwObject*>(techniques));
      model->_techniques = techniques;
    }
    // Tells which of the two groups an accepted model must land in.
    const bool isStatic = (c.modelFlags & kwSceneRenderPass::kStaticModelFlag) != 0;
    // Makes the static tree valid first, so that a cleared flag afterwards can only come from
    // addModel().
    scene->_staticScenes->rebuild();
    scene->addModel(model);
    EXPECT_EQ(scene->_scenes->getChildCount(), c.accepted && !isStatic ? 1 : 0) << c.what;
    EXPECT_EQ(scene->_staticScenes->getChildCount(), c.accepted && isStatic ? 1 : 0) << c.what;
    EXPECT_EQ(scene->_staticScenes->_validTree, !(c.accepted && isStatic)) << c.what << ": a static model invalidates";
    // Also runs for models that were refused, where removal must find nothing and leave both
    // groups empty.
    scene->removeModel(model);
    EXPECT_EQ(scene->_scenes->getChildCount(), 0) << c.what;
    EXPECT_EQ(scene->_staticScenes->getChildCount(), 0) << c.what;
    model->release();
    scene->release();
  }
  techniques->release();
}

// Activating (the traversal's creation) hands the pass's switches over once.
// The pass's own graph: the model node over the dynamic and static scene
// groups; activation names them, makes one traversal and merges the files'
// render state into the model node once however often it runs.
TEST_F(RenderPassTest, ActivatingTwiceMakesOneTraversalAndMergesTheRenderStateOnce) {
  auto* scene = make<kwSceneRenderPass>();
  scene->setName("Main");
  // The graph exists as soon as the pass is made, before any activation.
  ASSERT_NE(scene->_modelNode, nullptr);
  ASSERT_EQ(scene->_modelNode->getChildCount(), 2);
  EXPECT_EQ(scene->_modelNode->getChild(0), scene->_scenes);
  EXPECT_EQ(scene->_modelNode->getChild(1), scene->_staticScenes);
  EXPECT_EQ(scene->_staticSceneRebuildTimeout, 5.0f);
  auto* cull = make<Attrs::kwCullFaceAttr>();
  auto* depth = make<Attrs::kwDepthStateAttr>();
  // The default list is merged into the model node's attributes, while the override list stays a
  // list of its own and is applied separately.
  scene->_defaultRenderState->append(cull);
  scene->_overrideRenderState->append(depth);
  auto* image = make<kwImageInputData>();
  image->_unitID = 3;
  image->_wrapR = Gfx::KW_GFX_TEXTURE_WRAP_REPEAT;
  scene->_inputImageData->append(image);
  image->release();
  scene->activate();
  kwRenderTraversal* traversal = scene->_traversal;
  ASSERT_NE(traversal, nullptr);
  // Clears the flag so that the second activation cannot stop at an already active pass and has to
  // find the earlier work by itself.
  scene->_active = false;
  scene->activate();
  EXPECT_EQ(scene->_traversal, traversal) << "one traversal";
  // This flag is what keeps a second activation from appending the same attributes again.
  EXPECT_TRUE(scene->_defaultRenderStateApplied);
  Attrs::kwAttrList* attrs = scene->getDefaultRenderStateList();
  // The default state list is the model node's own attribute list, so what is added through one is
  // seen through the other.
  ASSERT_EQ(attrs, scene->_modelNode->_attributes);
  ASSERT_EQ(attrs->getCount(), 2) << "the default state once and the image binding once";
  EXPECT_EQ(attrs->getAt(0), cull);
  EXPECT_EQ(attrs->getAt(1), image->_textureBind);
  EXPECT_EQ(image->_textureBind->_texture, image->_texture);
  // The input's unit and wrap mode are copied to its texture during activation.
  EXPECT_EQ(image->_texture->_cachedUnitID, 3);
  EXPECT_EQ(image->_texture->_wrapR, Gfx::KW_GFX_TEXTURE_WRAP_REPEAT);
  ASSERT_EQ(scene->getOverrideRenderStateList()->getCount(), 1);
  EXPECT_EQ(scene->getOverrideRenderStateList()->getAt(0), depth);
  EXPECT_EQ(scene->getOverrideAttr<Attrs::kwDepthStateAttr>(0), depth) << "the override list's own";
  // Finds the merged attribute at unit 0 instead of making a new one.
  EXPECT_EQ(scene->getAttr<Attrs::kwCullFaceAttr>(0), cull);
  EXPECT_STREQ(scene->_modelNode->getName().c_str(), "Main");
  // The suffix is joined with two spaces; lookups by name need the exact text.
  EXPECT_STREQ(scene->_scenes->getName().c_str(), "Main  Scenes");
  EXPECT_STREQ(scene->_staticScenes->getName().c_str(), "Main  Static Scenes");
  cull->release();
  depth->release();
  scene->release();
}

// getExtraNode finds its exact class on the first-child chain, else wraps
// the model node's children in a new node; a pass material takes one.
TEST_F(RenderPassTest, GetExtraNodeReusesItsNodeAndThePassMaterialUsesIt) {
  auto* scene = make<kwSceneRenderPass>();
  // The first request puts the new node between the model node and its two scene groups.
  auto* material = scene->getExtraNode<Sg::kwFxMaterialNode>();
  ASSERT_NE(material, nullptr);
  // A second request must not wrap again, or each activation would add a level to the graph.
  EXPECT_EQ(scene->getExtraNode<Sg::kwFxMaterialNode>(), material);
  ASSERT_EQ(scene->_modelNode->getChildCount(), 1);
  EXPECT_EQ(scene->_modelNode->getChild(0), material);
  ASSERT_EQ(material->getChildCount(), 2);
  EXPECT_EQ(material->getChild(0), scene->_scenes);
  EXPECT_EQ(material->getChild(1), scene->_staticScenes);
  auto* overriding = scene->getExtraNode<Sg::kwOverrideFxMaterialNode>();
  ASSERT_NE(overriding, nullptr);
  EXPECT_NE(static_cast<Sg::kwFxMaterialNode*>(overriding), material) << "the exact class";
  // The newest node goes on top, so the chain is now model node, override node, material node,
  // scene groups.
  EXPECT_EQ(scene->_modelNode->getChild(0), overriding);
  EXPECT_EQ(overriding->getChild(0), material);
  // The override node comes first and also derives from kwFxMaterialNode, as the cast above shows.
  // A test for "is a kind of" would stop there; comparing exact classes goes on to the node below.
  EXPECT_EQ(scene->getExtraNode<Sg::kwFxMaterialNode>(), material) << "found further down the chain";
  scene->release();

  auto* pass = make<kwSceneRenderPass>();
  pass->setName("Glow");
  auto* fx = make<Sg::kwFxMaterial>();
  // The pass refers to the material through a handle, so the test keeps its own reference until
  // the pass is gone.
  pass->_material.assignObject(fx);
  pass->activate();
  ASSERT_EQ(pass->_modelNode->getChildCount(), 1);
  Sg::kwNode* node = pass->_modelNode->getChild(0);
  // The pass material uses the overriding node class, not the plain one.
  ASSERT_EQ(node->getMeta(), Sg::kwOverrideFxMaterialNode::getClassMetaSafe());
  EXPECT_STREQ(node->getName().c_str(), "Glow Material");
  EXPECT_EQ(static_cast<Sg::kwFxMaterialNode*>(node)->_materialInstance.getObject(), fx);
  pass->release();
  fx->release();
}

TEST_F(RenderPassTest, TheTraversalTakesThePassesSwitchesOnce) {
  auto* scene = make<kwSceneRenderPass>();
  // The switches have to be set before the first getTraversal(), which copies them when it creates
  // the traversal.
  scene->_renderAlphaTest = false;
  scene->_useZSort = true;
  scene->_enableVelocity = true;
  kwRenderTraversal* traversal = scene->getTraversal();
  ASSERT_NE(traversal, nullptr);
  EXPECT_EQ(scene->getTraversal(), traversal) << "made once";
  // Switching off alpha-tested geometry clears entry 1 alone; entry 0 keeps its default.
  EXPECT_FALSE(traversal->_renderTypeEnabled[1]);
  EXPECT_TRUE(traversal->_renderTypeEnabled[0]);
  EXPECT_TRUE(traversal->_enablePreviousAttr);
  ASSERT_NE(traversal->_sorter, nullptr);
  EXPECT_EQ(traversal->_sorter->_mode, 0x248);
  EXPECT_TRUE(traversal->_sorter->_useZSort);
  EXPECT_FALSE(traversal->_sorter->_addClearAttr);
  scene->release();
}

TEST_F(RenderPassTest, GetAttrReusesItsAttributesByClassAndUnit) {
  auto* scene = make<kwSceneRenderPass>();
  auto* first = scene->getAttr<Attrs::kwCullFaceAttr>(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(scene->getAttr<Attrs::kwCullFaceAttr>(0), first);
  auto* second = scene->getAttr<Attrs::kwCullFaceAttr>(1);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->_cachedUnitID, 1);
  // 65536 is 0x10000, whose low 16 bits are 0, so it finds the attribute of unit 0. Units that
  // differ by a multiple of 65536 are therefore the same unit.
  EXPECT_EQ(scene->getAttr<Attrs::kwCullFaceAttr>(65536), first) << "units compare as 16-bit values";
  // Four requests left two attributes, one for unit 0 and one for unit 1.
  EXPECT_EQ(scene->getDefaultRenderStateList()->getCount(), 2);
  scene->release();
}

// With reconstruction constants the pass takes one reconstruction attribute
// however often it is activated, and fills it from the scene camera.
TEST_F(RenderPassTest, ReconstructionConstantsFollowTheSceneCamera) {
  auto* scene = make<kwSceneRenderPass>();
  scene->_enableReconstructionConstants = true;
  scene->_reconstructionCameraScale = 0.5f;
  context->setup();
  context->getRenderer()->setRootPass(scene);
  // Setting the root activates the pass, which makes the attribute; its values come only with a
  // frame.
  kwViewPositionReconstructionAttr* attr = scene->_viewPositionReconstructionAttr;
  ASSERT_NE(attr, nullptr);
  EXPECT_TRUE(attr->_readOnlyCopy);
  scene->_active = false;
  scene->activate();
  EXPECT_EQ(scene->_viewPositionReconstructionAttr, attr);
  // The second activation reuses the attribute and does not append it to the list again.
  EXPECT_EQ(scene->getDefaultRenderStateList()->getCount(), 1);
  // Fills the constants from the camera after the frame has sized it, so the expected value is
  // computed afterwards too.
  context->renderFrame();
  const Math::kwVec4f expected =
      kwSceneRenderPass::calculateViewspaceReconstructionConstant(context->getCamera("main"), 0.5f);
  EXPECT_EQ(attr->_reconstructionConstants.x, expected.x);
  EXPECT_EQ(attr->_reconstructionConstants.w, expected.w);
  // Guards the comparison above: with a zero constant, an attribute that was never filled would
  // match as well.
  EXPECT_NE(expected.x, 0.0f);
  scene->release();
}

TEST_F(RenderPassTest, TheTraversalTypeMustBeATraversalClass) {
  auto* shadowPass = make<kwSceneRenderPass>();
  shadowPass->_traversalType = kwRenderShadowTraversal::getClassMetaSafe();
  ASSERT_NE(shadowPass->getTraversal(), nullptr);
  EXPECT_TRUE(shadowPass->getTraversal()->isOfType(kwRenderShadowTraversal::getClassMetaSafe()));
  shadowPass->release();

  Core::kwReportCapture capture;
  auto* odd = make<kwSceneRenderPass>();
  // An attribute class, which exists and can be created but is no traversal.
  odd->_traversalType = Attrs::kwClearAttr::getClassMetaSafe();
  odd->_clearMode = 1;
  odd->_modelClasses->append(Core::kwStringRef("main"));
  EXPECT_EQ(odd->getTraversal(), nullptr);
  // The second call also returns null but stays silent, so a pass drawn every frame does not
  // repeat its error.
  EXPECT_EQ(odd->getTraversal(), nullptr);
  EXPECT_EQ(capture.count(Core::kError), 1) << "reported once";
  context->setup();
  context->getRenderer()->setRootPass(odd);
  auto* model = make<kwModel>();
  // The model gets a node and a listed class so that the pass accepts it; a package count of zero
  // then comes from the missing traversal and not from an empty scene.
  auto* root = make<Sg::kwGroup>();
  model->setNode(root);
  root->release();
  context->addModel(model);
  // Drops the GL calls of the setup, so the count covers one frame.
  gl.clear();
  context->renderFrame();
  EXPECT_EQ(gl.count("glClear"), 1) << "the pass still clears";
  EXPECT_EQ(odd->_packageCount, 0);
  context->removeModel(model);
  model->release();
  odd->release();
}

// endTraverse: surface bind, viewport, clear, display list (between the
// render states), flush; no clear for mode 0.
TEST_F(RenderPassTest, EndTraverseSubmitsInOrder) {
  auto* scene = make<kwSceneRenderPass>();
  EXPECT_STREQ(scene->_cameraName.c_str(), "main");
  EXPECT_EQ(scene->_clearMode, 0u);
  // The attribute's mode and the pass's own _clearMode are separate fields; a pass with mode 0
  // skips the clear whatever the attribute holds.
  EXPECT_EQ(scene->_clear->_clearMode, 3u) << "set when the pass is made";
  context->setup();
  context->getRenderer()->setRootPass(scene);
  gl.clear();
  context->renderFrame();
  EXPECT_EQ(gl.count("glClear"), 0) << "clear mode 0: no clear";
  scene->_clearMode = 1;  // colour
  scene->_clearColor = Math::kwVec4f(0.25f, 0.5f, 0.75f, 1.0f);
  scene->_flushHiZStencil = true;
  gl.clear();
  context->renderFrame();
  EXPECT_EQ(gl.count("glClear"), 1);
  // The clear attribute receives the pass's colour during the frame, so changes to _clearColor
  // take effect without activating again.
  EXPECT_EQ(scene->_clear->_color.x, 0.25f);
  EXPECT_EQ(scene->_viewport->_w, 1024) << "the camera sized to the back buffer";
  // Keeps viewport and clear calls and folds direct repeats: viewport, viewport, clear becomes two
  // entries. A viewport set again after the clear would stay as a third entry and fail the
  // comparison.
  auto order = [&]() {
    const auto calls = gl.names();
    std::vector<std::string> wanted;
    for (const std::string& call : calls) {
      if ((call == "glViewport" || call == "glClear") &&
          (wanted.empty() || wanted.back() != call)) {
        wanted.push_back(call);
      }
    }
    return wanted;
  };
  // The viewport, then the clear (the surface binding before them binds
  // nothing on the recording device).
  EXPECT_EQ(order(), (Strings{"glViewport", "glClear"}));
  // With output data: the pass's own binding holds the target's surface.
  writes(scene, target(64));
  scene->_outputRenderTargetData->getColorTarget(0)->release();
  // Requests the rebuild directly, so that the target added after the first frames is activated
  // and gets its surface.
  manager()->_rebuildNeeded = true;
  context->renderFrame();
  ASSERT_NE(scene->_outputRenderTargetData->_surfaceBind->_colorSurfaces[0], nullptr);
  // The frame with the rebuild is not the one measured; the next one shows the plain submission
  // order.
  gl.clear();
  context->renderFrame();
  EXPECT_EQ(order(), (Strings{"glViewport", "glClear"}));
  EXPECT_EQ(scene->_viewport->_w, 64) << "the camera sized to the output";
  scene->release();
}

TEST_F(RenderPassTest, TheReconstructionConstantMatchesItsClosedForms) {
  auto* camera = make<kwRenderCamera>();
  camera->_viewportWidth = 640;
  camera->_viewportHeight = 480;
  camera->_projectionMatrix.makePerspectiveProjection(-0.017453292f, 0.7853982f, 640.0f / 480.0f, 0.1f, 100.0f);
  Math::kwMatrix44f inverse;
  inverse.invert(camera->_projectionMatrix);
  // Runs at full and half scale, because only the first two components depend on it.
  for (float s : {1.0f, 0.5f}) {
    const Math::kwVec4f k = kwSceneRenderPass::calculateViewspaceReconstructionConstant(camera, s);
    const float w = 640.0f;
    const float h = 480.0f;
    // One pixel covers 2 / (s * w) of the clip range from -1 to 1: 2 / 640 = 0.003125 at full
    // scale and 2 / 320 = 0.00625 at half. The inverse projection turns that step into view space.
    EXPECT_NEAR(k.x, inverse.m[0][0] * 2.0f / (s * w), 1e-6f);
    // Negative because rows count downwards while view space points up.
    EXPECT_NEAR(k.y, inverse.m[1][1] * -2.0f / (s * h), 1e-6f);
    // The half-pixel-centred offsets 1/W - 1 and 1 - 1/H.
    EXPECT_NEAR(k.z, inverse.m[0][0] * (1.0f / w - 1.0f), 1e-5f);
    // The centre of the first row lies half a pixel below the top edge: 1 - 1/480 is about 0.9979.
    // The scale does not enter here.
    EXPECT_NEAR(k.w, inverse.m[1][1] * (1.0f - 1.0f / h), 1e-5f);
  }
  Core::kwReportCapture capture;
  // A null camera gives zeros and one report that names the function, so a caller can go on
  // without testing first.
  const Math::kwVec4f zero = kwSceneRenderPass::calculateViewspaceReconstructionConstant(nullptr, 1.0f);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.w, 0.0f);
  ASSERT_EQ(capture.count(Core::kError), 1);
  EXPECT_NE(capture.reports()[0].text.find("Render::kwSceneRenderPass::calculateViewspaceReconstructionConstant"),
            std::string::npos);
  EXPECT_NE(capture.reports()[0].text.find("Null camera!"), std::string::npos);
  camera->release();
}

TEST_F(RenderPassTest, OnSizeChangeSizesTheCameraUnlessItsViewportIsFixed) {
  context->setup();
  kwRenderCamera* camera = context->getCamera("main");
  ASSERT_NE(camera, nullptr);
  auto* scene = make<kwSceneRenderPass>();
  // A deliberately wrong aspect, so that a recomputed one can be told from one left alone.
  camera->_aspect = 1.0f;
  scene->onSizeChange();
  EXPECT_EQ(camera->_viewportWidth, 1024) << "no output data: the back buffer";
  EXPECT_FLOAT_EQ(camera->_aspect, 1024.0f / static_cast<float>(camera->_viewportHeight))
      << "the projection follows the output size";
  // With this off the viewport still follows the output but the projection is left alone.
  scene->_updateProjectionOnSizeChange = false;
  camera->_aspect = 1.0f;
  scene->onSizeChange();
  EXPECT_EQ(camera->_aspect, 1.0f) << "projection kept";
  scene->_updateProjectionOnSizeChange = true;
  writes(scene, target(256));
  scene->_outputRenderTargetData->getColorTarget(0)->release();
  // No frame runs in this test, so the target is activated by hand; before that it has no computed
  // size for the pass to read.
  scene->_outputRenderTargetData->getColorTarget(0)->activate(device);
  scene->onSizeChange();
  EXPECT_EQ(camera->_viewportWidth, 256) << "the output's colour target";
  camera->_fixedViewport = true;
  // An unlikely width that would be overwritten by 256 if the fixed viewport were ignored.
  camera->_viewportWidth = 7;
  scene->onSizeChange();
  EXPECT_EQ(camera->_viewportWidth, 7);
  scene->release();
}

TEST_F(RenderPassTest, TheRenderEnumsAreRegisteredUnderTheirNames) {
  struct Case {
    Core::kwMetaEnum* (*getter)();
    const char* name;
    int count;
  };
  for (const Case& c : {Case{&kwThreadModeGetMetaEnum, "ThreadMode", 4}, Case{&kwColorModeGetMetaEnum, "ColorMode", 2},
                        Case{&kwCameraModeGetMetaEnum, "CameraMode", 2},
                        Case{&kwPs3LocationGetMetaEnum, "Ps3Location", 2}}) {
    Core::kwMetaEnum* metaEnum = c.getter();
    ASSERT_NE(metaEnum, nullptr);
    EXPECT_STREQ(metaEnum->kwBaseMeta::getName().c_str(), c.name);
    EXPECT_EQ(metaEnum->getCount(), c.count);
    // Asking again must return the same object, since other code may compare or keep the pointer.
    EXPECT_EQ(c.getter(), metaEnum) << "registered once";
  }
}

// A pass tree with targets through both file kinds: the description
// survives, the run-time fields are not stored.
TEST_F(RenderPassTest, PassTreesWithTargetsSurviveBothFileKinds) {
  for (const char* extension : {"kwx", "kwb"}) {
    auto* scene = make<kwSceneRenderPass>();
    scene->setName("lit");
    scene->_clearMode = 7;
    scene->_clearColor = Math::kwVec4f(0.1f, 0.2f, 0.3f, 1.0f);
    scene->_nearZ = 0.25f;
    kwRenderTarget* t = target(-1, 0.5f);
    t->_formatName = Core::kwStringRef("r8g8b8a8");
    t->_levelCount = 2;
    t->_ps3UseTileRegion = false;
    // Sets run-time fields to values other than their defaults, so that finding -1 and 0 after
    // loading proves they were not written.
    t->_firstUse = 4;
    t->_computedWidth = 77;
    writes(scene, t);
    t->release();
    output(scene)->_outputToBackbufferDepthSurface = true;
    auto* marker = make<kwFrameMarker>();
    adopt(scene, marker);

    auto* out = make<Core::kwObjectDirectory>();
    // The directory is what gets saved; the pass and everything it owns go into the file with it.
    out->addObject(scene, nullptr, "object");
    // Written to and read back from the in-memory file system, so the test leaves nothing on disk.
    const std::string file = std::string("ram:/render_pass.") + extension;
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    ASSERT_NE(saver, nullptr);
    EXPECT_EQ(saver->write(out, file.c_str(), nullptr), 0);
    out->release();
    scene->release();

    auto* loaded = make<Core::kwObjectDirectory>();
    ASSERT_EQ(loaded->load(file.c_str(), Core::kBlocking, nullptr), 0) << extension;
    auto* back = static_cast<kwSceneRenderPass*>(loaded->getObjectByType(kwSceneRenderPass::getClassMetaSafe(), 0));
    ASSERT_NE(back, nullptr) << extension;
    EXPECT_STREQ(back->getName().c_str(), "lit");
    EXPECT_EQ(back->_clearMode, 7u);
    EXPECT_EQ(back->_clearColor.y, 0.2f);
    EXPECT_EQ(back->_nearZ, 0.25f);
    EXPECT_STREQ(back->_cameraName.c_str(), "main");
    ASSERT_NE(back->_clear, nullptr) << "made again on load";
    // The pass was saved with mode 7, yet the attribute starts at 3 again: it is rebuilt by the
    // pass and not read from the file.
    EXPECT_EQ(back->_clear->_clearMode, 3u);
    EXPECT_NE(back->_viewport, nullptr);
    ASSERT_NE(back->_modelNode, nullptr) << "the pass's own graph is made on load";
    ASSERT_EQ(back->_modelNode->getChildCount(), 2);
    EXPECT_EQ(back->_modelNode->getChild(0), back->_scenes);
    EXPECT_EQ(back->_modelNode->getChild(1), back->_staticScenes);
    ASSERT_NE(back->_children, nullptr);
    ASSERT_EQ(back->_children->getCount(), 1);
    EXPECT_TRUE(back->_children->getAt(0)->isOfType(kwFrameMarker::getClassMetaSafe()));
    ASSERT_NE(back->_outputRenderTargetData, nullptr);
    EXPECT_TRUE(back->_outputRenderTargetData->_outputToBackbufferDepthSurface);
    // The binding object is made on load, but its surfaces wait for the first rebuild.
    ASSERT_NE(back->_outputRenderTargetData->_surfaceBind, nullptr);
    kwRenderTarget* backTarget = back->_outputRenderTargetData->getColorTarget(0);
    ASSERT_NE(backTarget, nullptr);
    EXPECT_EQ(backTarget->_width, -1);
    EXPECT_EQ(backTarget->_widthScale, 0.5f);
    EXPECT_EQ(backTarget->_levelCount, 2);
    EXPECT_FALSE(backTarget->_ps3UseTileRegion);
    EXPECT_STREQ(backTarget->_formatName.c_str(), "r8g8b8a8");
    EXPECT_EQ(backTarget->_firstUse, -1) << "run-time fields are not stored";
    EXPECT_EQ(backTarget->_computedWidth, 0);
    EXPECT_FALSE(backTarget->_active);
    loaded->release();
  }
}

// The other classes of the pass tree through both file kinds: one field
// set from text survives, a transient one is not stored.
TEST_F(RenderPassTest, EveryPassClassSurvivesBothFileKinds) {
  // One row sets one field through its text form; the optional transient field is also changed
  // before saving and must come back at its default.
  struct Case {
    Core::kwMetaObject* meta;
    const char* field;
    const char* text;
    const char* transient;  // set before saving, back at its default after
  };
  const Case cases[] = {
      {kwRenderTargetInputData::getClassMetaSafe(), "_unitID", "3", nullptr},
      {kwRenderTargetInputData::getClassMetaSafe(), "_autoBind", "false", nullptr},
      {kwImageInputData::getClassMetaSafe(), "_wrapR", "KW_GFX_TEXTURE_WRAP_REPEAT", nullptr},
      {kwRenderTraversalJobWeights::getClassMetaSafe(), "_maxWeight", "321", nullptr},
      {kwRenderShadowTraversal::getClassMetaSafe(), "_smallObjectThreshold", "2.5", nullptr},
      {kwRenderShadowTraversal::getClassMetaSafe(), "_disableShaders", "true", nullptr},
      {kwRenderPassManager::getClassMetaSafe(), "_backBufferWidth", "640", nullptr},
      {kwAmbientOcclusionShaderParametersAttr::getClassMetaSafe(), "_bias", "0.5", nullptr},
      {kwAtmosphericsParametersAttr::getClassMetaSafe(), "_maxHaze", "0.25", nullptr},
      {kwCascadeShadowParametersAttr::getClassMetaSafe(), "_fade", "1,2,3,4", nullptr},
      {kwDepthEncodingAttr::getClassMetaSafe(), "_farPlane", "500", nullptr},
      {kwOutdoorLightParametersAttr::getClassMetaSafe(), "_ambientScale", "0.5,0.5,0.5,1", nullptr},
      {kwTransmissionParametersAttr::getClassMetaSafe(), "_data", "1,2,3,4", nullptr},
      {kwViewPositionReconstructionAttr::getClassMetaSafe(), "_reconstructionConstants", "1,0,0,1", nullptr},
      {kwRenderTarget::getClassMetaSafe(), "_ps3Location", "kPs3LocationMain", "_computedHeight"},
      {kwRendererInfo::getClassMetaSafe(), "_defaultModelClass", "hud", nullptr},
  };
  for (const char* extension : {"kwx", "kwb"}) {
    for (const Case& c : cases) {
      Core::kwObject* object = c.meta->createInstance(nullptr);
      ASSERT_NE(object, nullptr);
      Core::kwMetaField* field = c.meta->getMetaFieldByName(c.field);
      ASSERT_NE(field, nullptr) << c.field;
      Core::kwStringRef initial;
      // Reads the default first, because a text equal to it would prove nothing about saving.
      field->getFieldString(initial, object, nullptr);
      field->setFieldFromString(object, c.text, nullptr);
      Core::kwStringRef before;
      // Compares the field's own text before and after, not the text in the table, as a number may
      // be printed in another form than it was given.
      field->getFieldString(before, object, nullptr);
      EXPECT_STRNE(before.c_str(), initial.c_str()) << c.field << ": the text was taken";
      Core::kwStringRef transientDefault;
      if (c.transient != nullptr) {
        // Takes the default from this same object before changing it, so the table need not repeat
        // it.
        c.meta->getMetaFieldByName(c.transient)->getFieldString(transientDefault, object, nullptr);
        c.meta->getMetaFieldByName(c.transient)->setFieldFromString(object, "77", nullptr);
      }
      auto* out = make<Core::kwObjectDirectory>();
      out->addObject(object, nullptr, "object");
      const std::string file = std::string("ram:/pass_class.") + extension;
      Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
      ASSERT_NE(saver, nullptr);
      EXPECT_EQ(saver->write(out, file.c_str(), nullptr), 0);
      out->release();
      // The saved object is gone before loading, so what is found afterwards can only come from
      // the file.
      object->release();
      auto* loaded = make<Core::kwObjectDirectory>();
      ASSERT_EQ(loaded->load(file.c_str(), Core::kBlocking, nullptr), 0);
      Core::kwObject* back = loaded->getObjectByType(c.meta, 0);
      ASSERT_NE(back, nullptr) << c.field << " " << extension;
      Core::kwStringRef after;
      field->getFieldString(after, back, nullptr);
      EXPECT_STREQ(after.c_str(), before.c_str()) << c.field << " " << extension;
      if (c.transient != nullptr) {
        Core::kwStringRef transientAfter;
        c.meta->getMetaFieldByName(c.transient)->getFieldString(transientAfter, back, nullptr);
        EXPECT_STREQ(transientAfter.c_str(), transientDefault.c_str()) << c.transient << " " << extension;
      }
      loaded->release();
    }
  }
}

// The fuzz corpora's damaged pass tree (a pass holding the root, a target
// far beyond the largest texture with a NaN scale, unknown formats, nine
// colour targets with a null entry, an input that resolves to nothing on
// an impossible unit) from both file kinds: refused while it holds itself,
// then drawn with every bad target reported and left inactive.
TEST_F(RenderPassTest, TheCorporaDamagedPassTreeIsRefusedThenDrawnSafely) {
  context->setup();
  // The KWX seed as it stands; the KWB one is written from it here (the
  // corpus's KWB seed follows the classes' fields of its day).
  const std::string source = std::string(KW_TEST_SOURCE_DIR) + "/../../../fuzz/corpus/kwx_fuzz/render_pass_tree";
  // Read in binary mode, so that line ends and byte count reach the loader unchanged.
  std::ifstream in(source, std::ios::binary);
  ASSERT_TRUE(in.good()) << source;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/render_pass_tree.kwx", bytes.data(),
                                                               static_cast<uint32_t>(bytes.size()), true),
            0);
  {
    // Collects whatever loading the damaged tree reports, keeping it apart from the counts taken
    // later.
    Core::kwReportCapture quiet;
    Core::kwObjectDirectory* text =
        Core::kwObjectStreamManager::getInstance()->load("ram:/render_pass_tree.kwx", Core::kBlocking, nullptr);
    ASSERT_NE(text, nullptr);
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwb");
    ASSERT_NE(saver, nullptr);
    ASSERT_EQ(saver->write(text, "ram:/render_pass_tree.kwb", nullptr), 0);
    // Loaded through the stream manager, so it goes back through unload() and not through a plain
    // release.
    Core::kwObjectStreamManager::getInstance()->unload(text);
  }
  for (const char* extension : {"kwx", "kwb"}) {
    const std::string file = std::string("ram:/render_pass_tree.") + extension;
    Core::kwReportCapture capture;
    Core::kwObjectDirectory* loaded = Core::kwObjectStreamManager::getInstance()->load(file.c_str(), Core::kBlocking, nullptr);
    ASSERT_NE(loaded, nullptr) << extension;
    auto* info = static_cast<kwRendererInfo*>(loaded->getObjectByType(kwRendererInfo::getClassMetaSafe(), 0));
    ASSERT_NE(info, nullptr) << extension;
    kwRenderPass* root = info->_rendererDefault;
    ASSERT_NE(root, nullptr);
    // Child 0 writes a bad depth target, child 2 has the bad colour targets and child 3 is the
    // pass that holds the root.
    ASSERT_EQ(root->_children->getCount(), 4);
    capture.clear();
    context->setRendererInfo(info);
    EXPECT_EQ(manager()->_passes->_children->getCount(), 0) << "a pass holding the root is refused";
    EXPECT_GE(capture.count(Core::kError), 1);
    // A refused tree must leave the context able to draw.
    context->renderFrame();

    // Removing child 3 breaks the cycle, after which the same damaged data is accepted as a tree.
    root->_children->remove(3);
    capture.clear();
    context->setRendererInfo(info);
    ASSERT_EQ(manager()->_passes->_children->getCount(), 1);
    // Several frames, so that the inactive targets are met again after the rebuild has reported
    // them.
    for (int frameIndex = 0; frameIndex < 3; ++frameIndex) context->renderFrame();
    EXPECT_GE(capture.count(Core::kError), 3) << "the bad targets and the bad unit";
    auto* lit = static_cast<kwSceneRenderPass*>(root->_children->getAt(2));
    ASSERT_TRUE(lit->isOfType(kwSceneRenderPass::getClassMetaSafe()));
    kwRenderTarget* color = lit->_outputRenderTargetData->getColorTarget(0);
    ASSERT_NE(color, nullptr);
    EXPECT_FALSE(color->_active);
    EXPECT_EQ(color->_surface, nullptr);
    auto* shadow = static_cast<kwSceneRenderPass*>(root->_children->getAt(0));
    ASSERT_NE(shadow->_outputRenderTargetData, nullptr);
    ASSERT_NE(shadow->_outputRenderTargetData->_depthTarget, nullptr);
    EXPECT_FALSE(shadow->_outputRenderTargetData->_depthTarget->_active);
    // Inactive targets count as zero bytes, so the huge sizes in the file never reach the total.
    EXPECT_EQ(manager()->_renderTargetTotalSize, 0);
    // The context must let go of the info and its tree before the directory that owns them is
    // unloaded, and before the next file kind is tried.
    context->setRendererInfo(nullptr);
    Core::kwObjectStreamManager::getInstance()->unload(loaded);
  }
}

}  // namespace
}  // namespace Render
