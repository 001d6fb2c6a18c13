#include "framework/app/framework_engine_services.h"

#include <algorithm>

#include "audio/framework/sound_system.h"
#include "core/runtime/text/report.h"
#include "devtools/debug/debug_tools.h"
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
#include "ui/trellis/trellis_instance.h"

FrameworkEngineServices& FrameworkEngineServices::shared() {
  static FrameworkEngineServices services;
  return services;
}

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

int FrameworkEngineServices::loadLevel(const char* path, const char* name) {
  Game* game = Game::getInstance();
  return game != nullptr && game->loadLevel(path, name, true) != nullptr ? 0 : 1;
}

void* FrameworkEngineServices::getDrawableLayer() {
  if (_noRender) return nullptr;
  if (_layer != nullptr && _headless) _layer->setCapturesFrames(_captures);
  return _layer;
}

float* FrameworkEngineServices::touchSignals() {
  const KilnworksSystems* systems = KilnworksSystems::findInstance();
  return systems != nullptr ? getRenderLayer().touchHardwareSignals(systems->_inputContext) : nullptr;
}

bool FrameworkEngineServices::hasRenderContext() { return getRenderLayer().hasRenderContext(); }

void FrameworkEngineServices::acquireVisualContext() { getRenderLayer().takeVisualContext(); }

void FrameworkEngineServices::releaseVisualContext() { getRenderLayer().releaseVisualContext(); }

void FrameworkEngineServices::finishGraphics() { getRenderLayer().finish(); }

void FrameworkEngineServices::renderFrame(float) { getRenderLayer().renderFrame(); }

void FrameworkEngineServices::shutdownRenderer() { getRenderLayer().shutdownRenderContext(); }

void FrameworkEngineServices::initializeUI() {
  if (TrellisInstance* ui = TrellisInstance::getInstance()) ui->initialize(kUiRootPath);
}

void FrameworkEngineServices::shutdownUI() {
  if (TrellisInstance* ui = TrellisInstance::findInstance()) {
    ui->closeDomains();
    ui->update(0.0f);
    ui->cleanup();
  }
}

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
  if (DeviceSystem::mountArchive(path) != 0) Core::kwReportWarning("Pyrewell: the archive '%s' did not mount.", path);
}

bool FrameworkEngineServices::debugMenuOption(const char* path) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  Gui::kwGuiMenuOptionWidget* option = gui != nullptr ? gui->menu(path) : nullptr;
  return option != nullptr && option->get_Clicked();
}

float FrameworkEngineServices::getStreamBudget() { return getActivePyrewellSettings().streamBudget; }

bool FrameworkEngineServices::isSmokeTest(Core::kwObject* object) {
  return object != nullptr && object->isOfType(SmokeTest::getClassMetaSafe());
}

SmokeTestManager* FrameworkEngineServices::smokeTestManager() {
  const KilnworksSystems* systems = KilnworksSystems::findInstance();
  return systems != nullptr ? systems->_smokeTestManager : nullptr;
}

void FrameworkEngineServices::resetSmokeTests() {
  if (SmokeTestManager* manager = smokeTestManager()) manager->initialize();
}

void FrameworkEngineServices::queueSmokeTest(Core::kwObject* smokeTest) {
  SmokeTestManager* manager = smokeTestManager();
  if (manager != nullptr && isSmokeTest(smokeTest)) manager->addTest(static_cast<SmokeTest*>(smokeTest));
}

void FrameworkEngineServices::renderSmokeTests() {
  if (SmokeTestManager* manager = smokeTestManager()) manager->render();
}

bool FrameworkEngineServices::updateSmokeTests() {
  SmokeTestManager* manager = smokeTestManager();
  if (manager == nullptr) return false;
  manager->update();
  return manager->isRunning();
}

int FrameworkEngineServices::getSmokeTestResult() {
  const SmokeTestManager* manager = smokeTestManager();
  if (manager == nullptr) return 0;
  manager->reportUnfinished();
  return manager->getExitCode();
}

void FrameworkEngineServices::shutdownSmokeTests() {
  KilnworksSystems* systems = KilnworksSystems::findInstance();
  if (systems == nullptr || systems->_smokeTestManager == nullptr) return;
  systems->_smokeTestManager->deinitialize();
  Core::kwObjectReleaseAndClear(systems->_smokeTestManager);
}
