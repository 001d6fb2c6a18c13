/*
 * Checks the renderer's debug display and renderer selection through static hooks, which the tests
 * replace with recording functions. A frame() call lets the renderer ask the menu hook for its
 * toggles and queue the grid and the origin gizmo with the debug geometry manager; the tests then
 * count the queued primitives and end the frame with debug->update(). Further tests cover the grid
 * builder, the reflected fields, the choice of a renderer by device or project name, the renderer
 * menu and the environment map. The hooks outlast a renderer, so they are set back to null after
 * use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/device_kind.h"
#include "math/colour_format.h"
#include "core/io/objects/object_directory.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "gfx/image/image2.h"
#include "render/camera/render_picker.h"
#include "render/context/render_context.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/scene/procedural_classes.h"
#include "tests/render/attrs/attr_fixture.h"

// The framework renderer's debug grid and origin gizmo, queued with the
// debug geometry manager from the debug menu's toggles.

namespace Render {
namespace {

class FrameworkDebugDisplay : public Attrs::AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    Gfx::kwRegisterStartupGraphicsClasses();
    Sg::kwVCProcGeometryBuilder::getClassMetaSafe();
    device->_isThreaded = true;
    device->_dynamicVertexBuffer[0].allocate(1 << 20, Core::kwGetMemoryPool(Core::kwPoolIdVertex));
    device->_dynamicVertexBufferOffset = 0;
    debug = Attrs::make<kwDebugGeometryManager>();
    ASSERT_NE(debug, nullptr);
    debug->activate(nullptr, nullptr);
    renderer = static_cast<Renderer*>(Renderer::getClassMetaSafe()->createInstance(nullptr));
    // The two containers are static, so entries of the previous test would still be there.
    clicks.clear();
    shown.clear();
    // Acts as the menu: it notes the offered path and reports a click once, since erase() takes
    // the path out of clicks and returns 0 the next time. The lambda captures nothing, so what it
    // touches has to be static.
    Renderer::sMenuOption = [](const char* path) {
      shown.push_back(path);
      return clicks.erase(path) != 0;
    };
  }
  void TearDown() override {
    Renderer::sMenuOption = nullptr;
    Core::kwObjectRelease(renderer);
    Core::kwObjectRelease(debug);
    AttrTest::TearDown();
  }
  // Depth-tested primitives queued this frame.
  int queued() const { return debug->getPrimitiveList(1)->getCount(); }
  // One frame: the toggles, then the manager's frame end.
  void frame(Math::kwVec3f eye = {0, 0, 0}) {
    // Makes shown list only what this call offers. Queued primitives are not cleared here; they
    // stay until the test calls debug->update().
    shown.clear();
    renderer->updateDebugDisplay(debug, eye);
  }
  static inline std::set<std::string> clicks;
  static inline std::vector<std::string> shown;
  kwDebugGeometryManager* debug = nullptr;
  Renderer* renderer = nullptr;
};

TEST_F(FrameworkDebugDisplay, GridLinesFollowTheCellCountSpacingAndIncrements) {
  // From two cells on, the points are 2 * (2 + 4 * (cells / 2 - 1)) with integer division: 3 cells
  // give 3 / 2 = 1 and so only the two axes, 4 points; 4 cells add four lines, 12 points. Below
  // two cells there are none, but the primitive is still made.
  struct Case {
    int cells;
    int points;
  } cases[] = {{1, 0}, {0, 0}, {-4, 0}, {2, 4}, {3, 4}, {4, 12}, {100, 2 * (2 + 4 * 49)}};
  for (const Case& c : cases) {
    DebugGrid grid = kwDefaultDebugGrid();
    grid._gridCells = c.cells;
    kwDebugPrimitive* p = buildDebugGridLines(grid);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->_positions.getCount(), c.points) << c.cells;
    EXPECT_EQ(p->_primType, Gfx::KW_GFX_DRAW_LINES);
    p->release();
  }
  // The defaults: the axes first, lines from -5000 to 5000, the outermost
  // at +-4900, every tenth 50 % grey and the rest 25 % grey.
  kwDebugPrimitive* p = buildDebugGridLines(kwDefaultDebugGrid());
  ASSERT_EQ(p->_positions.getCount(), 396);
  EXPECT_EQ(p->_positions[0], Math::kwVec3f(0, -5000, 0));
  EXPECT_EQ(p->_positions[1], Math::kwVec3f(0, 5000, 0));
  EXPECT_EQ(p->_positions[2], Math::kwVec3f(-5000, 0, 0));
  Math::kwVec4f axis;
  // The axis colour is 0xFFB0F0FF with red in the low byte: green is 0xF0 / 255 = 0.941 and blue
  // 0xB0 / 255 = 0.690.
  axis.unpackColor(Math::KW_MATH_COLORSPACE_FORMAT_RGBA, p->_colors[0]);
  EXPECT_NEAR(axis.x, 1.0f, 1e-6f);
  EXPECT_NEAR(axis.y, 0.941f, 1e-3f);
  EXPECT_NEAR(axis.z, 0.690f, 1e-3f);
  EXPECT_NEAR(axis.w, 1.0f, 1e-6f);
  float outer = 0.0f;
  for (int i = 1; i < 50; ++i) {
    // Points k..k+7: x = is, y = is, x = -is, y = -is.
    const int k = 4 + (i - 1) * 8;
    // Each i has four lines of two points, after the 4 points of the axes: i = 1 starts at 4 and i
    // = 49 at 388, so the last point is 395.
    EXPECT_EQ(p->_positions[k], Math::kwVec3f(100.0f * i, -5000, 0)) << i;
    EXPECT_EQ(p->_positions[k + 7], Math::kwVec3f(5000, -100.0f * i, 0)) << i;
    outer = std::max(outer, p->_positions[k].x);
    Math::kwVec4f c;
    c.unpackColor(Math::KW_MATH_COLORSPACE_FORMAT_RGBA, p->_colors[k]);
    EXPECT_NEAR(c.x, i % 10 == 0 ? 128.0f / 255.0f : 64.0f / 255.0f, 1e-6f) << i;
  }
  EXPECT_EQ(outer, 4900.0f);
  p->release();
  // Increments below 1 match no line (no division by zero): the lines keep
  // the colour before them.
  DebugGrid odd = kwDefaultDebugGrid();
  odd._gridCells = 6;
  odd._majorIncrement = 0;
  odd._minorIncrement = 2;
  p = buildDebugGridLines(odd);
  ASSERT_EQ(p->_positions.getCount(), 2 * (2 + 4 * 2));
  // With 6 cells there are 6 / 2 - 1 = 2 steps, starting at points 4 and 12. Step 1 is no multiple
  // of 2 and the major increment is 0, so no new colour is chosen for it.
  EXPECT_EQ(p->_colors[4], 0xFFB0F0FFu) << "line 1 keeps the axis colour";
  EXPECT_EQ(p->_colors[12], 0xFF404040u) << "line 2 is minor";
  p->release();
}

TEST_F(FrameworkDebugDisplay, TheRendererReflectsItsFieldsInOrderWithTheirFlags) {
  Core::kwMetaObject* meta = Renderer::getClassMetaSafe();
  struct Field {
    const char* name;
    bool persistent;
  };
  const Field fields[] = {{"_renderer", true},          {"_rendererInfos", false},
                          {"_debugGridEnabled", true},   {"_debugOrientationEnabled", true},
                          {"_debugGrid", true},          {"_environmentMap", false},
                          {"_environmentMapFilename", false}, {"_dummyTexture", false},
                          {"_overrides", false},         {"_prevOverrides", false},
                          {"_picker", true}};
  // The renderer's own fields come after those of its parent, so the parent's count is the index
  // of _renderer. More fields may follow the listed ones, but the listed order has to hold.
  const int first = meta->getParent()->getMetaFieldCount();
  ASSERT_GE(meta->getMetaFieldCount(), first + static_cast<int>(std::size(fields)));
  for (size_t i = 0; i < std::size(fields); ++i) {
    Core::kwMetaField* field = meta->getMetaField(first + static_cast<int>(i));
    EXPECT_STREQ(field->_fieldName.c_str(), fields[i].name);
    EXPECT_EQ(field->isPersistent(), fields[i].persistent) << fields[i].name;
  }
  auto* list = dynamic_cast<Core::kwObjectRefMetaField*>(meta->getMetaFieldByName("_rendererInfos"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->_construct && list->_reconstruct) << "created with the renderer";
  ASSERT_NE(renderer->_rendererInfos, nullptr);
  EXPECT_EQ(renderer->_rendererInfos->getCount(), 0);
  // A new renderer's grid has the defaults before initialize sets them again.
  EXPECT_EQ(renderer->_debugGrid._gridCells, 100);
  EXPECT_EQ(renderer->_debugGrid._gridSpacing, 100.0f);
  EXPECT_EQ(renderer->_debugGrid._minorIncrement, 1);
  EXPECT_EQ(renderer->_debugGrid._majorIncrement, 10);
  EXPECT_STREQ(renderer->_environmentMapFilename.c_str(), "loosetextures-shared:/skyboxes/rays.kwz");
  EXPECT_FALSE(renderer->_overrides._disableBlendState);
  EXPECT_FALSE(renderer->_prevOverrides._forceSmallTexture);
  // The picking object: null until set, a counted reference to a picker.
  EXPECT_EQ(renderer->_picker, nullptr);
  auto* picker = dynamic_cast<Core::kwObjectRefMetaField*>(meta->getMetaFieldByName("_picker"));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->_metaObject, Render::kwRenderPicker::getClassMetaSafe());
  auto* grid = dynamic_cast<Core::kwCompoundMetaField*>(meta->getMetaFieldByName("_debugGrid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->getTypeSize(), static_cast<int>(sizeof(DebugGrid)));
}

TEST_F(FrameworkDebugDisplay, ShowAndHideGridActInTheClickingFrame) {
  frame();
  // The label tells what a click would do, so with both displays off the two Show entries are
  // offered.
  EXPECT_EQ(shown, (std::vector<std::string>{"Pyrewell/Rendering/Show Grid", "Pyrewell/Rendering/Show Origin"}));
  EXPECT_EQ(queued(), 0);
  clicks = {"Pyrewell/Rendering/Show Grid"};
  frame();
  EXPECT_TRUE(renderer->_debugGridEnabled);
  // The 396 grid points arrive as 198 primitives, one for each pair of points.
  EXPECT_EQ(queued(), 198) << "the grid's lines, this frame";
  debug->update();
  EXPECT_EQ(queued(), 0) << "one frame of life";
  frame();
  EXPECT_EQ(shown.front(), "Pyrewell/Rendering/Hide Grid");
  EXPECT_EQ(queued(), 198);
  debug->update();
  debug->update();
  clicks = {"Pyrewell/Rendering/Hide Grid"};
  frame();
  EXPECT_FALSE(renderer->_debugGridEnabled);
  EXPECT_EQ(queued(), 0) << "no grid in the hiding frame";
}

TEST_F(FrameworkDebugDisplay, TheOriginGizmoIsAnEighthOfTheCameraDistance) {
  clicks = {"Pyrewell/Rendering/Show Origin"};
  // Finds the largest absolute coordinate among the points of the depth-tested primitives; for a
  // gizmo standing at the origin this is its length.
  auto longest = [this] {
    float m = 0.0f;
    kwDebugPrimitiveList* list = debug->getPrimitiveList(1);
    for (int i = 0; i < list->getCount(); ++i)
      for (const Math::kwVec3f& v : list->getAt(i)->_positions)
        m = std::max({m, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    return m;
  };
  frame({0, 0, 0});
  EXPECT_TRUE(renderer->_debugOrientationEnabled);
  ASSERT_GT(queued(), 0);
  // The value fits FLT_MIN being added to the squared distance before the root: sqrt(1.18e-38) =
  // 1.08e-19, and an eighth of that is 1.36e-20. The length thus stays above 0 with the eye at the
  // origin.
  EXPECT_NEAR(longest(), 1.36e-20f, 0.01e-20f) << "the FLT_MIN term at the origin";
  debug->update();
  debug->update();
  frame({0, 30, 40});
  // The eye is sqrt(30 * 30 + 40 * 40) = 50 away, so the length is 6.25. The click was used up in
  // the first frame; the gizmo shows because it is still enabled.
  EXPECT_NEAR(longest(), 50.0f * 0.125f, 1e-4f);
  debug->update();
  debug->update();
  clicks = {"Pyrewell/Rendering/Hide Origin"};
  frame({0, 30, 40});
  EXPECT_EQ(queued(), 0);
}

}  // namespace
}  // namespace Render

namespace Render {
namespace {

TEST_F(FrameworkDebugDisplay, TheRendererFollowsTheDeviceUnlessTheProjectNamesOne) {
  std::vector<kwRendererInfo*> infos;
  for (const char* name : {"mobile", "highfidelity", "Mobile", "custom", ""}) {
    auto* info = static_cast<kwRendererInfo*>(kwRendererInfo::getClassMetaSafe()->createInstance(nullptr));
    info->setName(name);
    infos.push_back(info);
  }
  const int n = static_cast<int>(infos.size());
  // Names are matched exactly, so Mobile at index 2 is a separate info from mobile at index 0.
  // Desktop picks highfidelity.
  EXPECT_EQ(Renderer::chooseRendererInfo(infos.data(), n, Core::KW_CORE_DEVICE_DESKTOP, nullptr), infos[1]);
  for (int device : {0, 2, 7, 40})
    EXPECT_EQ(Renderer::chooseRendererInfo(infos.data(), n, device, ""), infos[0]) << device;
  // A project name that matches an info wins over the device, on desktop and elsewhere alike.
  EXPECT_EQ(Renderer::chooseRendererInfo(infos.data(), n, Core::KW_CORE_DEVICE_DESKTOP, "custom"), infos[3]);
  EXPECT_EQ(Renderer::chooseRendererInfo(infos.data(), n, 7, "custom"), infos[3]);
  // A project name that names no info leaves the device's; case counts.
  EXPECT_EQ(Renderer::chooseRendererInfo(infos.data(), n, 7, "absent"), infos[0]);
  EXPECT_EQ(Renderer::chooseRendererInfo(infos.data(), n, 7, "MOBILE"), infos[0]);
  // Without a matching info nothing is chosen.
  EXPECT_EQ(Renderer::chooseRendererInfo(infos.data() + 2, 3, 7, nullptr), nullptr);
  EXPECT_EQ(Renderer::chooseRendererInfo(nullptr, 0, Core::KW_CORE_DEVICE_DESKTOP, "custom"), nullptr);
  for (kwRendererInfo* info : infos) info->release();
}

}  // namespace
}  // namespace Render

namespace Render {
namespace {

TEST_F(FrameworkDebugDisplay, TheRendererMenuSetsTheClickedRendererEvenWhenItIsCurrent) {
  std::vector<kwRendererInfo*> infos;
  for (const char* name : {"mobile", "highfidelity"}) {
    auto* info = static_cast<kwRendererInfo*>(kwRendererInfo::getClassMetaSafe()->createInstance(nullptr));
    info->setName(name);
    infos.push_back(info);
  }
  // Static because the hook below captures nothing. Unlike an entry in clicks, click is not used
  // up and keeps answering until it is changed.
  static std::vector<std::pair<std::string, bool>> radios;
  static std::string click;
  radios.clear();
  Renderer::sMenuRadio = [](const char* path, bool selected) {
    radios.emplace_back(path, selected);
    return click == path;
  };
  ASSERT_NE(renderer->_rendererInfos, nullptr) << "made with the renderer";
  for (kwRendererInfo* info : infos) renderer->_rendererInfos->append(info);
  renderer->setRenderer(infos[0]);
  renderer->updateRendererMenu();
  EXPECT_EQ(radios, (std::vector<std::pair<std::string, bool>>{{"Pyrewell/Rendering/Set Renderer/mobile", true},
                                                               {"Pyrewell/Rendering/Set Renderer/highfidelity", false}}));
  click = "Pyrewell/Rendering/Set Renderer/highfidelity";
  renderer->updateRendererMenu();
  EXPECT_EQ(renderer->_renderer, infos[1]);
  // Choosing the current one sets it again.
  radios.clear();
  renderer->updateRendererMenu();
  EXPECT_EQ(renderer->_renderer, infos[1]);
  // Entry 1 is highfidelity, which the menu now passes as selected.
  EXPECT_TRUE(radios[1].second);
  // TearDown() resets only sMenuOption, so this hook is cleared here.
  Renderer::sMenuRadio = nullptr;
  // The list is emptied and _renderer cleared before the infos are released, so the renderer keeps
  // no pointer to them when it is torn down.
  renderer->_rendererInfos->removeAll();
  renderer->_renderer = nullptr;
  for (kwRendererInfo* info : infos) info->release();
}

}  // namespace
}  // namespace Render

namespace Render {
namespace {

// The environment map's file, loaded and given back through the hooks.
struct MapFiles {
  // What the next load() hands out; null plays a file that does not load.
  static inline Core::kwObjectDirectory* directory = nullptr;
  static inline std::vector<std::string> log;
  static Core::kwObjectDirectory* load(const char* path) {
    log.push_back(std::string("load ") + path);
    return directory;
  }
  static void unload(const char* path) { log.push_back(std::string("unload ") + path); }
};

TEST_F(FrameworkDebugDisplay, TheEnvironmentMapIsLoadedExactlyWhileHighFidelityIsCurrent) {
  std::vector<kwRendererInfo*> infos;
  for (const char* name : {"mobile", "highfidelity"}) {
    auto* info = static_cast<kwRendererInfo*>(kwRendererInfo::getClassMetaSafe()->createInstance(nullptr));
    info->setName(name);
    infos.push_back(info);
  }
  MapFiles::directory =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  auto* image = Attrs::make<Gfx::kwImage2>();
  MapFiles::directory->addObject(image, "image", "sky");
  image->release();
  MapFiles::log.clear();
  Renderer::sLoadDirectory = &MapFiles::load;
  Renderer::sUnloadRendererFile = &MapFiles::unload;
  // The handle has a fixed name that does not depend on the image's own name, sky.
  const Core::kwHandleName name("images.environmentmap");
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  ASSERT_NE(handles, nullptr);

  renderer->setRenderer(infos[0]);
  EXPECT_EQ(renderer->_environmentMap, nullptr);
  EXPECT_TRUE(MapFiles::log.empty());
  renderer->setRenderer(infos[1]);
  EXPECT_EQ(renderer->_environmentMap, MapFiles::directory);
  EXPECT_EQ(handles->find(name), image);
  // Set again: given back and loaded again.
  renderer->setRenderer(infos[1]);
  // The handle must point at the image again after the map has been unloaded and reloaded for the
  // same info.
  EXPECT_EQ(handles->find(name), image);
  renderer->setRenderer(infos[0]);
  EXPECT_EQ(renderer->_environmentMap, nullptr);
  EXPECT_EQ(handles->find(name), nullptr);
  const std::string file = "loosetextures-shared:/skyboxes/rays.kwz";
  // Three switches produce the four entries: to highfidelity a load, to it again an unload and a
  // load, to mobile an unload. The first switch to mobile left the log empty.
  EXPECT_EQ(MapFiles::log, (std::vector<std::string>{"load " + file, "unload " + file, "load " + file, "unload " + file}));
  // A file that does not load: no map, no handle, the switch stands.
  Core::kwObjectDirectory* held = MapFiles::directory;
  // From here load() returns null; held keeps the directory so that it can still be released at
  // the end.
  MapFiles::directory = nullptr;
  renderer->setRenderer(infos[1]);
  EXPECT_EQ(renderer->_renderer, infos[1]);
  EXPECT_EQ(renderer->_environmentMap, nullptr);
  EXPECT_EQ(handles->find(name), nullptr);

  Renderer::sLoadDirectory = nullptr;
  Renderer::sUnloadRendererFile = nullptr;
  renderer->_renderer = nullptr;
  held->release();
  for (kwRendererInfo* info : infos) info->release();
}

}  // namespace
}  // namespace Render
