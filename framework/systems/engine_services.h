#pragma once

// What the engine systems call of subsystems built after the framework
// core: the script manager, the game's level loading, the device's screen,
// the render context, the input context, the UI, the sound system, the
// smoke tests and the debug GUI's menus.
//
// KilnworksSystems and MemorySystem reach them only through this interface,
// so the framework core builds and runs on its own; the owners of those
// subsystems install an implementation that forwards to them
// (setEngineServices). Without one, every operation does nothing and reports
// success or "absent": no scripts, no window, sound ready at once, no menu
// option clicked.
//
// The framework's own parts (the script manager, the game's level loading,
// the smoke tests, the device archives, the late singletons and the
// console) are implemented by FrameworkEngineServices, which framework
// start-up installs.

namespace Core {
class kwObject;
}

struct EngineServices {
  virtual ~EngineServices() = default;

  // Script manager: a new manager in "PyrewellDotNet" that loads the script
  // libraries (any previous one released); its per-frame update; its
  // shut-down; whether the framework scripts library is loaded.
  virtual void createScriptManager() {}
  virtual void updateScripts() {}
  virtual void shutdownScripts() {}
  virtual bool hasFrameworkScripts() { return false; }

  // The game loads a level file under a name (load flag true); 0 on
  // success.
  virtual int loadLevel(const char* /*path*/, const char* /*name*/) { return 0; }

  // Window and render context: the renderer with its window, visual
  // context and cameras; the input context (created, tied to the window,
  // opened; its per-frame update; closed); the frame's render at a time;
  // flushing pending frames before an unload; taking and giving up the
  // visual context on the calling thread; waiting for the GPU; shut-down.
  virtual void initializeRenderer() {}
  // The drawable layer the engine's window opens on (null: none, frames
  // are not drawn).
  virtual void* getDrawableLayer() { return nullptr; }
  virtual void openInputContext() {}
  virtual void updateInputContext() {}
  virtual void closeInputContext() {}
  virtual bool hasRenderContext() { return false; }
  virtual void flushRenderFrames() {}
  virtual void acquireVisualContext() {}
  virtual void releaseVisualContext() {}
  virtual void finishGraphics() {}
  virtual void renderFrame(float /*userTime*/) {}
  virtual void shutdownRenderer() {}

  // UI: the instance initialised from "ui:/trellisroot.kwz" with its camera
  // "trellis", its model "hud" and its scene root; its shut-down (menu
  // instances closed, one zero update, the instance's shut-down).
  virtual void initializeUI() {}
  virtual void shutdownUI() {}

  // Sound: whether the sound layer is initialised (while it is not, the
  // sound data are loaded again first: SoundSystem::loadSoundData); the
  // per-frame update with the frame step; shut-down.
  virtual bool initializeSound() { return true; }
  virtual void updateSound(float /*dt*/) {}
  virtual void shutdownSound() {}

  // The singletons post-initialisation creates (live update, effect
  // auditioner), the console's frame, the archetype files' unload and the
  // device archives' mount.
  virtual void createLateSingletons() {}
  virtual void updateConsole(float /*dt*/) {}
  virtual void unloadArchetypeFiles() {}
  virtual void mountDeviceArchives() {}
  // Mounts an archive ("archives:/Game.kwa" when the build data asks for
  // the game archive) and appends it to the list of mounted archives.
  virtual void mountArchive(const char* /*path*/) {}
  // Whether the live-edit tools' debug link exists (it must not in a
  // finished build).
  virtual bool hasDebugLinkCommunicator() { return false; }

  // Smoke tests: whether an object is a smoke test; the manager's reset,
  // queueing, per-frame render hook and update (true while a test is
  // running), result code and shut-down.
  virtual bool isSmokeTest(Core::kwObject* /*object*/) { return false; }
  virtual void resetSmokeTests() {}
  virtual void queueSmokeTest(Core::kwObject* /*smokeTest*/) {}
  virtual void renderSmokeTests() {}
  virtual bool updateSmokeTests() { return false; }
  virtual int getSmokeTestResult() { return 0; }
  virtual void shutdownSmokeTests() {}

  // The debug GUI's menus (FrameworkEngineServices asks the GUI): the entry
  // at a path, true once after the GUI's update chose it (reading it closes
  // the menus it was chosen from); a status line, an entry shown at its
  // path.
  virtual bool debugMenuOption(const char* /*path*/) { return false; }
  virtual void debugMenuStatus(const char* /*path*/) {}

  // The project settings' object-streaming budget per frame, in seconds.
  virtual float getStreamBudget() { return 0.05f; }
};

// The installed services (a do-nothing set until one is installed). The
// caller keeps ownership; null restores the do-nothing set.
EngineServices& getEngineServices();
void setEngineServices(EngineServices* services);
