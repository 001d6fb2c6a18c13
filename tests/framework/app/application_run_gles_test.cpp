#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/settings/registry.h"
#include "framework/app/project.h"
#include "framework/systems/kilnworks_systems.h"
#include "game/module/wyl3_module.h"
#include "game/render_layer/graphics_render_layer.h"

#include "components/input/input_services.h"
#include "components/input/touch_resolvers.h"
#include "framework/app/build_data.h"
#include "framework/app/device_system.h"
#include "framework/app/framework.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/pyrewell_app_delegate.h"
#include "framework/game/game.h"
#include "framework/app/pyrewell_view_controller.h"
#include "gfx/display/input_context.h"
#include "gfx/display/window.h"
#include "render/context/render_context.h"
#include "render/framework/renderer_settings.h"
#include "platform/runloop/run_loop.h"
#include "tests/support/report_capture.h"

namespace {

struct BootRun {
  PlatformRunLoop::RunLoop* loop = nullptr;
  int frames = 0;
  uint64_t firstFrameAt = 0;
  std::list<std::string> texts;
  bool windowNamed = false;
  bool inputOnWindow = false;
  bool axesFromFile = false;
  std::string renderer;  // the framework renderer's choice in the first frame
  // What the Core's shut-down reports (the pools' leak reports among it).
  std::unique_ptr<Core::kwReportCapture> shutdownReports;
};

// An object file in the platform form, made from object-file text.
void writeDataFile(BootRun& run, const std::string& path, const std::string& objects) {
  run.texts.push_back("<kwx>\n" + objects + "</kwx>\n");
  const std::string source = "ram:/source" + std::to_string(run.texts.size()) + ".kwx";
  std::string& data = run.texts.back();
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile(source.c_str(), data.data(),
                                                               static_cast<uint32_t>(data.size()), true),
            0);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  ASSERT_EQ(directory->load(source.c_str(), Core::kBlocking, nullptr), 0);
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
  ASSERT_NE(saver, nullptr);
  ASSERT_EQ(saver->write(directory, path.c_str(), nullptr), 0) << path;
  Core::kwObjectRelease(directory);
}

void onStep(const char* step, void* user) {
  BootRun& run = *static_cast<BootRun*>(user);
  if (std::strcmp(step, "createFrameworkMetaObjects") == 0) {
    // The data a boot needs: the build data and the level "Global".
    BuildData::getClassMetaSafe();
    PyrewellSettings::getClassMetaSafe();
    InputManager::getClassMetaSafe();
    TouchVirtualInputResolver::getClassMetaSafe();
    writeDataFile(run, "ram:/data/system/build.kwz", "<object refname=\"info\" type=\"BuildData\" root=\"true\"/>\n");
    writeDataFile(run, "ram:/data/levels/pyrewell-shared/pyrewell_global/pyrewell_global.kwz",
                  "<object refname=\"global\" type=\"PyrewellSettings\" root=\"true\"/>\n");
    // The renderer: one scene pass on "main" clearing to opaque black,
    // offered by the project's renderer settings (the project data loads
    // the file, so the framework renderer finds it loaded).
    writeDataFile(run, "ram:/data/system/renderer.kwz",
                  "<object refname=\"info\" type=\"kwRendererInfo\" root=\"true\">"
                  "<var name=\"_name\" value=\"boot\"/>"
                  "<var name=\"_rendererDefault\" ref=\"this.mainPass\"/></object>\n"
                  "<object refname=\"mainPass\" type=\"kwSceneRenderPass\"><var name=\"_name\" value=\"main\"/>"
                  "<var name=\"_cameraName\" value=\"main\"/><var name=\"_clearMode\" value=\"7\"/>"
                  "<var name=\"_clearColor\" value=\"0,0,0,1\"/></object>\n");
    ProjectData::getClassMetaSafe();
    RendererSettings::getClassMetaSafe();
    // The data roots are not mounted yet: the dependency is written by its
    // name and path.
    Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
    ASSERT_NE(registry, nullptr);
    registry->setBool("Core/@blindDependencies", true);
    writeDataFile(run, "ram:/data/project/ProjectData.kwz",
                  "<dependency name=\"renderer\" path=\"system:/renderer.kwz\"/>\n"
                  "<object refname=\"project\" type=\"ProjectData\" root=\"true\">"
                  "<var name=\"_rendererSettings\" ref=\"this.settings\"/></object>\n"
                  "<object refname=\"settings\" type=\"RendererSettings\">"
                  "<var name=\"_rendererFileNames\" ref=\"this.files\"/>"
                  "<var name=\"_defaultRendererName\" value=\"boot\"/></object>\n"
                  "<object refname=\"files\" type=\"RendererSettingsFileList\" count=\"1\">"
                  "<listitem ref=\"this.file\"/></object>\n"
                  "<object refname=\"file\" type=\"RendererSettingsFileObject\">"
                  "<var name=\"_path\" value=\"system:/renderer.kwz\"/></object>\n");
    registry->setBool("Core/@blindDependencies", false);
    // The input manager with one axis.
    writeDataFile(run, "ram:/data/system/InputManager.kwz",
                  "<object refname=\"manager\" type=\"InputManager\" root=\"true\">"
                  "<var name=\"_axisList\" ref=\"this.axes\"/><var name=\"_inputResolverList\" ref=\"this.resolvers\"/>"
                  "</object>\n"
                  "<object refname=\"axes\" type=\"InputAxisList\" count=\"1\"><listitem ref=\"this.jump\"/></object>\n"
                  "<object refname=\"jump\" type=\"InputAxis\"><var name=\"_name\" value=\"Jump\"/></object>\n"
                  "<object refname=\"resolvers\" type=\"InputResolverList\" count=\"1\"><listitem ref=\"this.controls\"/>"
                  "</object>\n"
                  "<object refname=\"controls\" type=\"TouchVirtualInputResolver\">"
                  "<var name=\"_resolverName\" value=\"VirtualControls\"/></object>\n");
  } else if (std::strcmp(step, "Core::kwCoreShutdown") == 0) {
    run.shutdownReports = std::make_unique<Core::kwReportCapture>();
  } else if (std::strcmp(step, "Utils::kwFrameTime::update") == 0) {
    if (run.frames == 0) {
      // Bring-up made the window through the display layer, opened its
      // visual context on the view's layer and put the input context on it.
      const Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
      const KilnworksSystems* systems = KilnworksSystems::findInstance();
      run.windowNamed = context != nullptr && context->getWindow() != nullptr &&
                        std::strcmp(context->getWindow()->getTitle().c_str(), "Pyrewell") == 0 &&
                        context->getVisualContext() != nullptr && context->_userTimeState;
      run.inputOnWindow = systems != nullptr && systems->_inputContext != nullptr && context != nullptr &&
                          systems->_inputContext->_window == context->getWindow() &&
                          systems->_inputContext->getDeviceCount() == 1;
      if (const Renderer* renderer = Renderer::findInstance(); renderer != nullptr && renderer->_renderer != nullptr)
        run.renderer = renderer->_renderer->getName().c_str();
      const InputManager* input = InputManager::findInstance();
      run.axesFromFile = input != nullptr && input->_axisList != nullptr && input->_axisList->getCount() == 1 &&
                         input->getInputResolver("VirtualControls") != nullptr;
    }
    if (run.frames++ == 0) run.firstFrameAt = run.loop->nowMicroseconds();
    if (run.frames == 3) Input::press(Input::kKeyboardEscape);
  }
}

TEST(ApplicationRun, LaunchesRunsFramesAtIntervalTwoAndReturnsTheExitCode) {
  PlatformRunLoop::RunLoop loop;
  loop.setVirtualTime(1.0 / 30.0);
  PlatformShell::Application application;
  application.setRunLoop(loop);
  application.setApplicationIconBadgeNumber(5);
  char program[] = "pyrewell";
  char* argv[] = {program, nullptr};
  Shell::setArguments(1, argv);
  installGraphicsRenderLayer();
  installGameModule();
  KilnworksSystems::setLocalDataRoot("ram:/data/");
  BootRun run;
  run.loop = &loop;
  Framework::setStepListener(&onStep, &run);
  PyrewellAppDelegate delegate;
  const uint64_t launchedAt = loop.nowMicroseconds();  // virtual: only the loop moves it
  const int code = application.run(delegate);
  Framework::setStepListener(nullptr, nullptr);
  Input::releaseAll();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.windowNamed);
  EXPECT_TRUE(run.inputOnWindow);
  EXPECT_TRUE(run.axesFromFile);
  EXPECT_EQ(run.renderer, "boot") << "the project's renderer settings name it";
  EXPECT_EQ(run.frames, 3);  // Escape in the third frame ends the loop after it
  EXPECT_EQ(delegate.frameCount(), 3);
  EXPECT_EQ(delegate.displayLink(), 0);
  // The start timer's 0.1 s, then one frame per two refreshes.
  EXPECT_EQ(run.firstFrameAt - launchedAt, 100000u + 33333u);
  EXPECT_EQ(application.applicationIconBadgeNumber(), 0);
  EXPECT_EQ(DeviceSystem::getOrientationMask(), 12);
  EXPECT_EQ(Shell::rootViewController(), delegate.viewController());
  EXPECT_FLOAT_EQ(delegate.window().width, 1024.0f);
  EXPECT_EQ(Game::getLoadingCount(), 0);  // every loading scope closed
  // The render context drew on the view's layer: each frame cleared and
  // presented it.
  const Eagl::EAGLLayer* layer = delegate.viewController()->eaglInputView()->layer();
  EXPECT_EQ(layer->presentCount(), 3);
  EXPECT_EQ(layer->frameWidth(), 1024);
  EXPECT_EQ(layer->frameHeight(), 768);
  EXPECT_EQ(layer->pixel(10, 10), 0xFF000000u);
  // Shut-down gave every pool back whole: the project data with its
  // renderer file and the input manager file went with the systems that
  // loaded them.
  ASSERT_NE(run.shutdownReports, nullptr);
  for (const Core::kwReportCapture::Report& report : run.shutdownReports->reports())
    EXPECT_EQ(report.text.find("still allocated"), std::string::npos) << report.text;
  run.shutdownReports.reset();
}

}  // namespace
