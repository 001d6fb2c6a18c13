/*
 * Runs the framework's UI start-up and shutdown against a render layer that records what it is
 * given, then checks the results. The fixture sets the file roots, registers the UI classes and
 * installs the layer, so that start-up finds all three. The test stores a root file and two
 * settings, calls initializeUI, and reads the outcome from the UI instance and from the layer's
 * lists. After one update it shuts the UI down and checks that the root, its directory and the
 * scene root are gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/objects/object_stream_manager.h"
#include "framework/app/framework_engine_services.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/render_layer.h"
#include "render/camera/render_camera.h"
#include "render/model/model.h"
#include "core/runtime/settings/registry.h"
#include "render/scene/scene_nodes.h"
#include "tests/framework/systems/systems_fixture.h"
#include "ui/functional/trellis_domain.h"
#include "ui/instance/trellis_instance.h"
#include "ui/instance/trellis_module.h"
#include "ui/framework/ui_input.h"
#include "ui/visual/trellis_kw_visual.h"
#include "ui/visual/trellis_loader.h"

using namespace Core;
KW_REGISTER_CLASS(TestBuildInfo, KW_FIELDS_TestBuildInfo)
KW_REGISTER_CLASS(TestSmokeTest, KW_NO_FIELDS)

namespace {

// A render layer that keeps what the UI's start-up registers with it.
struct RecordingRenderLayer : RenderLayer {
  // Creates the camera through its class meta in the caller's pool. The layer takes its own
  // reference in addCamera, not here.
  Render::kwRenderCamera* createCamera(Core::kwMemoryPool* pool) override {
    return static_cast<Render::kwRenderCamera*>(Render::kwRenderCamera::getClassMetaSafe()->createInstance(pool));
  }
  // The added reference keeps the camera readable after the UI shuts down; clear() gives it back.
  void addCamera(Render::kwRenderCamera* camera, const char* name) override {
    Core::kwObjectAddRef(camera);
    cameras.emplace_back(name, camera);
  }
  void addModel(Render::kwModel* model) override {
    Core::kwObjectAddRef(model);
    models.push_back(model);
  }
  void setModelNode(Render::kwModel* model, Sg::kwNode* scene) override { model->setNode(scene); }
  // A fixed 960 x 640, which the camera's viewport and the projected corners are checked against.
  void getRenderSize(int* width, int* height) const override {
    *width = 960;
    *height = 640;
  }
  // Before the Core stops.
  void clear() {
    // One release for each reference taken in addCamera and addModel. Emptying the lists
    // afterwards makes a second call harmless.
    for (auto& [name, camera] : cameras) camera->release();
    for (Render::kwModel* model : models) model->release();
    cameras.clear();
    models.clear();
  }
  std::vector<std::pair<std::string, Render::kwRenderCamera*>> cameras;
  std::vector<Render::kwModel*> models;
};

// Where a point of the UI's screen space lands in normalised device
// coordinates through the camera.
Math::kwVec4f project(const Render::kwRenderCamera* camera, float x, float y) {
  Math::kwMatrix44f both;
  // View first, then projection. The result is not divided by w, so callers divide x and y
  // themselves.
  both.multiply(camera->_viewMatrix, camera->_projectionMatrix);
  Math::kwVec4f out;
  both.transformPoint(Math::kwVec4f(x, y, 0.0f, 1.0f), out);
  return out;
}

class UIStartup : public SystemsTest {
 protected:
  void SetUp() override {
    SystemsTest::SetUp();
    // A failure here ends SetUp before the layer is installed; TearDown still runs and then finds
    // empty lists.
    ASSERT_EQ(systems->setFileRoots(), 0);
    TrellisModule::registerClasses();
    UIInput::getClassMetaSafe();
    setRenderLayer(&layer);
  }
  // The layer is a member of the fixture, so the global pointer to it is cleared before the
  // fixture goes away. The recorded objects are released before the base class tears its systems
  // down.
  void TearDown() override {
    setRenderLayer(nullptr);
    layer.clear();
    SystemsTest::TearDown();
  }
  RecordingRenderLayer layer;
};

TEST_F(UIStartup, TheFrameworkStartsTheUIWithItsCameraModelAndSceneRootAndShutsItDown) {
  // The smallest usable root, with no domains. Start-up opens this same file as
  // "ui:/trellisroot.kwz", so the two paths have to keep matching.
  addObjectFile("ram:/data/ui/trellisroot.kwz",
                "<object refname=\"root\" type=\"TrellisRoot\" root=\"true\"/>\n");
  // Settings the start-up overrides.
  ASSERT_EQ(Core::kwRegistry::getCurrent()->setFloat("Trellis/@expectedResolutionX", 2048.0f), 0);
  // Differs on purpose from the 1.5 expected below, as 2048 does from 1024: if the settings won,
  // those checks would fail.
  ASSERT_EQ(Core::kwRegistry::getCurrent()->setFloat("Trellis/@maxAutoscaleAspectRatio", 2.0f), 0);
  FrameworkEngineServices::shared().initializeUI();
  TrellisInstance* ui = TrellisInstance::findInstance();
  ASSERT_NE(ui, nullptr);
  EXPECT_TRUE(ui->_initialized);
  EXPECT_EQ(ui->getMemoryPool(), Core::kwGetMemoryPool(kPoolIdPyrewellPersistent));
  ASSERT_NE(ui->_rootDir, nullptr);
  EXPECT_STREQ(ui->_rootDir->getPath(), "ui:/trellisroot.kwz");
  // The root in use is the very object loaded from the file, not a separately made one.
  EXPECT_EQ(static_cast<Core::kwObject*>(ui->_root), ui->_rootDir->getObjectByName("root"));
  EXPECT_STREQ(ui->_loader->_fileExtension.c_str(), ".kwz");
  EXPECT_EQ(ui->_input->getMeta(), UIInput::getClassMetaSafe());
  // The orthographic camera "trellis" at (0, 0, -5): screen pixels from the
  // lower-left corner, y upwards.
  ASSERT_EQ(layer.cameras.size(), 1u);
  EXPECT_EQ(layer.cameras[0].first, "trellis");
  const Render::kwRenderCamera* camera = layer.cameras[0].second;
  EXPECT_EQ(camera->_mode, Render::kRenderCameraOrthographic);
  EXPECT_FLOAT_EQ(camera->_pos.z, -5.0f);
  EXPECT_EQ(camera->_viewportWidth, 960);
  EXPECT_EQ(camera->_viewportHeight, 640);
  // Opposite corners of the 960 x 640 screen have to land on (-1, -1) and (1, 1), which fixes
  // scale, origin and the direction of y together.
  const Math::kwVec4f lowerLeft = project(camera, 0.0f, 0.0f);
  const Math::kwVec4f upperRight = project(camera, 960.0f, 640.0f);
  EXPECT_NEAR(lowerLeft.x / lowerLeft.w, -1.0f, 1e-5f);
  EXPECT_NEAR(lowerLeft.y / lowerLeft.w, -1.0f, 1e-5f);
  EXPECT_NEAR(upperRight.x / upperRight.w, 1.0f, 1e-5f);
  EXPECT_NEAR(upperRight.y / upperRight.w, 1.0f, 1e-5f);
  // The model "hud", of the class only the "trellis" pass draws, whose node
  // the scene root draws into.
  ASSERT_EQ(layer.models.size(), 1u);
  const Render::kwModel* model = layer.models[0];
  EXPECT_STREQ(model->getName().c_str(), "hud");
  EXPECT_STREQ(model->_class.c_str(), "trellis");
  ASSERT_NE(ui->_sceneRoot, nullptr);
  ASSERT_EQ(ui->_sceneRoot->getMeta(), TrellisKwVisual::getClassMetaSafe());
  // Pointer identity matters here: what the scene root draws reaches the renderer only if the
  // model holds that same node.
  EXPECT_EQ(static_cast<Sg::kwNode*>(static_cast<TrellisKwVisual*>(ui->_sceneRoot)->_drawable), model->getNode());
  // What follows initialize overrides the settings.
  EXPECT_FLOAT_EQ(ui->_up.y, 1.0f);
  EXPECT_FLOAT_EQ(ui->_up.z, 0.0f);
  EXPECT_FLOAT_EQ(ui->_expectedResolutionX, 1024.0f);
  EXPECT_FLOAT_EQ(ui->_expectedResolutionY, 768.0f);
  EXPECT_FLOAT_EQ(TrellisVisual::_minAutoscaleAspectRatio, 1.333333f);
  EXPECT_FLOAT_EQ(TrellisVisual::_maxAutoscaleAspectRatio, 1.5f);
  ui->update(1.0f / 30.0f);
  FrameworkEngineServices::shared().shutdownUI();
  // These checks still read through ui, so they rely on the instance outliving shutdownUI.
  EXPECT_FALSE(ui->_initialized);
  EXPECT_EQ(ui->_root, nullptr);
  EXPECT_EQ(ui->_rootDir, nullptr);
  EXPECT_EQ(ui->_sceneRoot, nullptr);
  // Looks the file up by path to show that shutdown unloaded it. If it is still loaded, the check
  // fails without ending the test, and the release below gives the found directory back.
  Core::kwObjectDirectory* still = Core::kwObjectStreamManager::getInstance()->findByPath("ui:/trellisroot.kwz");
  EXPECT_EQ(still, nullptr);
  Core::kwObjectRelease(still);
}

}  // namespace
