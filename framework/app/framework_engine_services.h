#pragma once

#include <functional>

#include "framework/systems/engine_services.h"

namespace Eagl {
class EAGLLayer;
}
class SmokeTestManager;

// The engine services as the framework's least forms give them: the script
// manager, the game's level loading, the render context on the view's
// layer, the touch input, the UI instance, the sound system, the effect
// auditioner and the debug GUI's menu options. Framework start-up installs
// it.
//
// The smoke tests run on the engine holder's SmokeTestManager
// (KilnworksSystems::_smokeTestManager), released at shut-down.
//
// The view's touches go to the engine input context's touch device 0
// (KilnworksSystems::_inputContext), whose update makes them signals.
class FrameworkEngineServices : public EngineServices {
 public:
  static constexpr int kTouchSignalCount = 33;
  static constexpr const char* kUiRootPath = "ui:/trellisroot.kwz";

  static FrameworkEngineServices& shared();

  // The layer the render window opens on, and its size in pixels.
  void setDrawable(Eagl::EAGLLayer* layer, int width, int height);
  // Headless: the window still opens on the view's layer (surfaceless EGL,
  // nothing on screen), and presented frames are not read back.
  void setHeadless(bool headless) { _headless = headless; }
  bool isHeadless() const { return _headless; }
  // No render: no drawable layer is given, so no window opens and no frame
  // is drawn. Capture: presented frames are read back into the layer even
  // when headless.
  void setNoRender(bool noRender) { _noRender = noRender; }
  void setCapturesFrames(bool captures) { _captures = captures; }
  Eagl::EAGLLayer* getLayer() const { return _layer; }
  // The hardware block of the engine input context's touch device (null
  // while there is none).
  float* touchSignals();
  // Called each frame once the input context has read the touch block
  // (the view's signalsRead); empty: nothing.
  void setTouchesReadHook(std::function<void()> hook) { _touchesRead = std::move(hook); }
  void updateInputContext() override;

  void createScriptManager() override;
  void updateScripts() override;
  void shutdownScripts() override;
  bool hasFrameworkScripts() override;
  // The live-edit tool's communicator: set only while its debug link is
  // active (nothing in the program sets it).
  bool hasDebugLinkCommunicator() override;
  int loadLevel(const char* path, const char* name) override;
  void* getDrawableLayer() override;
  bool hasRenderContext() override;
  void acquireVisualContext() override;
  void releaseVisualContext() override;
  void finishGraphics() override;
  void renderFrame(float userTime) override;
  void shutdownRenderer() override;
  void initializeUI() override;
  void shutdownUI() override;
  bool initializeSound() override;
  void updateSound(float dt) override;
  void shutdownSound() override;
  void createLateSingletons() override;
  // The debug console, the archetype files and the archives (device system).
  void updateConsole(float dt) override;
  void unloadArchetypeFiles() override;
  void mountDeviceArchives() override;
  void mountArchive(const char* path) override;
  bool debugMenuOption(const char* path) override;
  void debugMenuStatus(const char* path) override;
  float getStreamBudget() override;
  bool isSmokeTest(Core::kwObject* object) override;
  // Initialises the manager (its report callback installed).
  void resetSmokeTests() override;
  void queueSmokeTest(Core::kwObject* smokeTest) override;
  void renderSmokeTests() override;
  bool updateSmokeTests() override;
  int getSmokeTestResult() override;
  // Deinitialises and releases the manager.
  void shutdownSmokeTests() override;
  // The holder's manager (null before the holder or after shut-down).
  static SmokeTestManager* smokeTestManager();

 private:
  Eagl::EAGLLayer* _layer = nullptr;
  int _width = 1024;
  int _height = 768;
  bool _headless = false;
  std::function<void()> _touchesRead;
  bool _noRender = false;
  bool _captures = false;
};
