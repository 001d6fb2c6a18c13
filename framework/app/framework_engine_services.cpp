/*
 * Forwards the engine's service calls to the singletons and the render layer that do the work,
 * keeping only the view's layer, its size, a few flags and the touch hook here. The frame and
 * shut-down calls for scripts, sound, UI and console look their singleton up with findInstance and
 * do nothing when there is none. The smoke test calls share one manager held by KilnworksSystems,
 * so they have an effect only between its creation and shutdownSmokeTests. The long routine is
 * initializeUI, which links a camera, a model and a root visual so that what the UI draws reaches
 * the renderer.
 */
#include "framework/app/framework_engine_services.h"

#include <algorithm>

#include "audio/framework/sound_system.h"
#include "core/runtime/text/report.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "devtools/smoke/smoke_tests.h"
#include "effects/framework/vfx_auditioner.h"
#include "framework/app/build_data.h"
#include "framework/app/device_system.h"
#include "framework/app/project.h"
#include "framework/game/game.h"
#include "framework/localization/localization.h"
#include "framework/report/debug_console.h"
#include "framework/systems/kilnworks_systems.h"
#include "framework/systems/render_layer.h"
#include "platform/eagl/eagl.h"
#include "script/debugger/debugger/script_debugger.h"
#include "scripting/manager/script_services.h"
#include "framework/memory/memory_system.h"
#include "render/camera/render_camera.h"
#include "render/model/model.h"
#include "render/scene/scene_nodes.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_kw_visual.h"
#include "ui/visual/trellis_loader.h"

// The object is built on the first call and stays the same one for the rest of the run, so flags
// set through it early are still there when the engine asks later.
FrameworkEngineServices& FrameworkEngineServices::shared() {
  static FrameworkEngineServices services;
  return services;
}

// Only the pointer is kept and no reference is taken, so the layer has to outlive its use here.
void FrameworkEngineServices::setDrawable(Eagl::EAGLLayer* layer, int width, int height) {
  _layer = layer;
  _width = width;
  _height = height;
}

void FrameworkEngineServices::createScriptManager() {
  if (DotNetManager* manager = DotNetManager::getInstance()) manager->loadScripts();
}

void FrameworkEngineServices::updateScripts() {
  if (DotNetManager* manager = DotNetManager::findInstance()) manager->update();
}

void FrameworkEngineServices::shutdownScripts() {
  if (DotNetManager* manager = DotNetManager::findInstance()) manager->shutdown();
}

bool FrameworkEngineServices::hasFrameworkScripts() {
  const DotNetManager* manager = DotNetManager::findInstance();
  return manager != nullptr && manager->hasFrameworkScripts();
}

bool FrameworkEngineServices::hasDebugLinkCommunicator() { return DotNet::gMirabelCommunicator != nullptr; }

// Returns 0 on success and 1 on failure. A missing game and a level that did not load both give 1,
// so the caller cannot tell them apart.
int FrameworkEngineServices::loadLevel(const char* path, const char* name) {
  Game* game = Game::getInstance();
  return game != nullptr && game->loadLevel(path, name, true) != nullptr ? 0 : 1;
}

void* FrameworkEngineServices::getDrawableLayer() {
  // The no-render flag wins over a layer that has been set: callers see null, just as if no layer
  // had been given.
  if (_noRender) return nullptr;
  // The capture flag reaches the layer only in headless mode and only at this call. Outside it the
  // layer keeps its own setting, whatever setCapturesFrames was given.
  if (_layer != nullptr && _headless) _layer->setCapturesFrames(_captures);
  return _layer;
}

void FrameworkEngineServices::updateInputContext() {
  // Calling an empty std::function throws, so the hook is tested first.
  if (_touchesRead) _touchesRead();
}

// The block is looked up on each call, and the result is null until the engine holder exists.
float* FrameworkEngineServices::touchSignals() {
  const KilnworksSystems* systems = KilnworksSystems::findInstance();
  return systems != nullptr ? getRenderLayer().touchHardwareSignals(systems->_inputContext) : nullptr;
}

bool FrameworkEngineServices::hasRenderContext() { return getRenderLayer().hasRenderContext(); }

void FrameworkEngineServices::acquireVisualContext() { getRenderLayer().takeVisualContext(); }

void FrameworkEngineServices::releaseVisualContext() { getRenderLayer().releaseVisualContext(); }

void FrameworkEngineServices::finishGraphics() { getRenderLayer().finish(); }

// The frame time is ignored: the render layer takes no time argument.
void FrameworkEngineServices::renderFrame(float) { getRenderLayer().renderFrame(); }

void FrameworkEngineServices::shutdownRenderer() { getRenderLayer().shutdownRenderContext(); }

// The UI's start-up, in this order: the instance (in the framework's pool
// 44) initialised from the root file, the loader's ".kwz", the orthographic
// camera "trellis" over the viewport at (0, 0, -5), the model "hud" (class
// "trellis", drawn only by the renderer's "trellis" pass) whose node, an
// attribute set, the instance's scene root draws into, the up vector
// (0, 1, 0), the design resolution 1024 x 768 and the aspect range 1.333333
// to 1.5. The last steps override what initialize read from the settings.
void FrameworkEngineServices::initializeUI() {
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(kPoolIdPyrewellPersistent);
  // An instance that already exists is reused, so creation happens only when there is none.
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (ui == nullptr) {
    Core::kwObject* made = TrellisInstance::getClassMetaSafe()->createInstance(pool);
    // createInstance returns the base type. The type check is what makes the static_cast valid,
    // and a failed creation ends in the return below.
    ui = made != nullptr && made->isOfType(TrellisInstance::getClassMetaSafe()) ? static_cast<TrellisInstance*>(made)
                                                                                : nullptr;
    // The creation reference stays with the live singletons (released at
    // Core shut-down); the engine systems hold one of their own.
  }
  if (ui == nullptr) return;
  ui->initialize(kUiRootPath);
  if (ui->_loader != nullptr) ui->_loader->_fileExtension = Core::kwStringRef(".kwz");
  RenderLayer& render = getRenderLayer();
  if (Render::kwRenderCamera* camera = render.createCamera(pool)) {
    // Width and height start at 0 so that they are defined even if getRenderSize leaves them
    // alone.
    int width = 0;
    int height = 0;
    render.getRenderSize(&width, &height);
    camera->setName("trellis");
    camera->_mode = Render::kRenderCameraOrthographic;
    camera->_pos = Math::kwVec3f(0.0f, 0.0f, -5.0f);
    camera->_lookAtPos = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    camera->_up = Math::kwVec3f(0.0f, 1.0f, 0.0f);
    // The view matrix is computed from the values the fields hold now, so position, target and up
    // vector have to be set before this line.
    camera->_viewMatrix.makeLookAt(camera->_pos, camera->_lookAtPos, camera->_up);
    camera->_viewportX = 0;
    camera->_viewportY = 0;
    camera->_viewportWidth = width;
    camera->_viewportHeight = height;
    // Screen pixels with the origin at the lower-left corner, y upwards (the
    // view from -z mirrors x, so the right edge is at -width).
    camera->_left = 0.0f;
    camera->_right = -static_cast<float>(width);
    camera->_bottom = 0.0f;
    camera->_top = static_cast<float>(height);
    // For a render size of 1024 x 768 the bounds are left 0, right -1024, bottom 0 and top 768.
    // Near and far are not set here and keep the values the camera came with.
    camera->_projectionMatrix.makeOrthographicProjection(camera->_left, camera->_right, camera->_bottom, camera->_top,
                                                         camera->_near, camera->_far);
    render.addCamera(camera, "trellis");
    // Drops this function's own reference once the camera has been handed to the render layer.
    Core::kwObjectRelease(camera);
  }
  Sg::kwAttrSet* group = Sg::kwAttrSet::instantiateFromPool(pool);
  Render::kwModel* model = Render::kwModel::instantiateFromPool(pool);
  // The model is set up and added only if both objects were made, since a model without its node
  // would have nothing to draw.
  if (model != nullptr && group != nullptr) {
    model->setName("hud");
    model->_class = Core::kwStringRef("trellis");
    render.setModelNode(model, group);
    render.addModel(model);
  }
  TrellisKwVisual* root = TrellisKwVisual::instantiateFromPool(pool);
  if (root != nullptr) {
    // The counts are changed while the field still holds the old object, and the pointer is stored
    // afterwards. In the other order both arguments would be the same object and the old one would
    // keep its reference.
    Core::kwObjectReplaceRef(root->_drawable, group);
    root->_drawable = group;
    Core::kwObjectReplaceRef(ui->_sceneRoot, root);
    ui->_sceneRoot = root;
    // The instance's scene root now counts the visual, so the creation reference can go.
    root->release();
  }
  // The group is shared by the model and the root visual, so its creation reference is given up
  // only after both have been linked to it.
  Core::kwObjectRelease(model);
  Core::kwObjectRelease(group);
  ui->_up = Math::kwVec3f(0.0f, 1.0f, 0.0f);
  ui->setExpectedResolution(1024.0f, 768.0f);
  // These limits are static, so they apply to all visuals and not just to this instance. The
  // design size 1024 / 768 gives 1.333333, the lower end of the range; 1.5 is a 3:2 screen.
  TrellisVisual::_minAutoscaleAspectRatio = 1.333333f;
  TrellisVisual::_maxAutoscaleAspectRatio = 1.5f;
}

// The UI's shut-down: the menu instances closed, one update without time
// passing (the closed menus' events run as far as they complete at once),
// then the instance's shut-down.
void FrameworkEngineServices::shutdownUI() {
  if (TrellisInstance* ui = TrellisInstance::findInstance()) {
    ui->closeMenuInstances();
    ui->update(0.0f);
    ui->shutdown();
  }
}

// Can be called again: once sound is initialised it returns true without loading anything.
// Otherwise the state is read again after the load, so the result tells whether the load really
// worked.
bool FrameworkEngineServices::initializeSound() {
  if (SoundSystem::isInitialized()) return true;
  SoundSystem* sound = SoundSystem::getInstance();
  if (sound != nullptr) sound->loadSoundData();
  return SoundSystem::isInitialized();
}

void FrameworkEngineServices::updateSound(float dt) {
  if (SoundSystem* sound = SoundSystem::findInstance()) sound->update(dt);
}

void FrameworkEngineServices::shutdownSound() {
  if (SoundSystem* sound = SoundSystem::findInstance()) sound->shutdown();
}

// The returned pointers are dropped because the calls are made only to bring the singletons into
// being.
void FrameworkEngineServices::createLateSingletons() {
  LiveUpdateManager::getInstance();
  VfxAuditioner::getInstance();
}

void FrameworkEngineServices::updateConsole(float dt) {
  if (DebugConsole* console = DebugConsole::findInstance()) console->update(dt);
}

void FrameworkEngineServices::unloadArchetypeFiles() {
  if (ArchetypeManager* archetypes = ArchetypeManager::findInstance()) archetypes->unloadArchetypeFiles();
}

void FrameworkEngineServices::mountDeviceArchives() { DeviceSystem::mountDeviceArchives(); }

void FrameworkEngineServices::mountArchive(const char* path) {
  // A failed mount gives a warning and nothing else; the caller is not told and carries on without
  // the archive.
  if (DeviceSystem::mountArchive(path) != 0) Core::kwReportWarning("Pyrewell: the archive '%s' did not mount.", path);
}

// False when there is no GUI or no such option, so callers need no check of their own.
bool FrameworkEngineServices::debugMenuOption(const char* path) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  Gui::kwGuiMenuOptionWidget* option = gui != nullptr ? gui->menu(path) : nullptr;
  return option != nullptr && option->get_Clicked(true);
}

void FrameworkEngineServices::debugMenuStatus(const char* path) {
  // A status line is an entry that only shows its text.
  if (Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance()) gui->menu(path);
}

float FrameworkEngineServices::getStreamBudget() { return getActivePyrewellSettings().streamBudget; }

bool FrameworkEngineServices::isSmokeTest(Core::kwObject* object) {
  return object != nullptr && object->isOfType(SmokeTest::getClassMetaSafe());
}

// Read from the holder on each call and not cached, because shutdownSmokeTests clears the field.
// The pointer is borrowed: callers must not release it.
SmokeTestManager* FrameworkEngineServices::smokeTestManager() {
  const KilnworksSystems* systems = KilnworksSystems::findInstance();
  return systems != nullptr ? systems->_smokeTestManager : nullptr;
}

void FrameworkEngineServices::resetSmokeTests() {
  if (SmokeTestManager* manager = smokeTestManager()) manager->initialize();
}

void FrameworkEngineServices::queueSmokeTest(Core::kwObject* smokeTest) {
  SmokeTestManager* manager = smokeTestManager();
  // The type check guards the cast; null and objects of other types are dropped without a report.
  if (manager != nullptr && isSmokeTest(smokeTest)) manager->addTest(static_cast<SmokeTest*>(smokeTest));
}

void FrameworkEngineServices::renderSmokeTests() {
  if (SmokeTestManager* manager = smokeTestManager()) manager->render();
}

// Returns whether tests are still running after this update. Without a manager it is false, so a
// caller that waits for the end does not wait forever.
bool FrameworkEngineServices::updateSmokeTests() {
  SmokeTestManager* manager = smokeTestManager();
  if (manager == nullptr) return false;
  manager->update();
  return manager->isRunning();
}

// The exit code is read last, after both reports, so it includes anything they change. This has to
// run before shutdownSmokeTests, since without a manager the result is 0, the same as success.
int FrameworkEngineServices::getSmokeTestResult() {
  const SmokeTestManager* manager = smokeTestManager();
  if (manager == nullptr) return 0;
  manager->reportUnfinished();
  manager->reportFailed();
  return manager->getExitCode();
}

// Goes to the holder instead of smokeTestManager() because the field itself has to be cleared.
// After that a second call returns early and the other smoke test calls find no manager.
void FrameworkEngineServices::shutdownSmokeTests() {
  KilnworksSystems* systems = KilnworksSystems::findInstance();
  if (systems == nullptr || systems->_smokeTestManager == nullptr) return;
  systems->_smokeTestManager->deinitialize();
  Core::kwObjectReleaseAndClear(systems->_smokeTestManager);
}
