#pragma once

#include <vector>

#include "core/object/containers/singleton.h"
#include "core/object/fields/static_kind.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "devtools/smoke/smoke_tests.h"
#include "framework/registration/later_class_ref.h"
#include "gfx/display/input_context.h"
#include "scripting/manager/script_services.h"
#include "ui/instance/trellis_instance.h"

namespace Core {
class kwObjectList;
class kwStringRefList;
class kwTimer;
}  // namespace Core
namespace Utils {
class kwSocketStorageDevice;
}

// The framework's holder of the engine: engine time, the smoke tests, the
// mounted archives, the development host's storage device, the quit request
// and the exit code. It brings the engine systems up in the order start-up
// needs, updates them at the start of every frame, renders the frame and
// takes them down again.
//
// `_inputContext` is the engine input context: made at bring-up in
// "PyrewellPersistent" on the render context's window, its touch device 0
// takes the view's touches, and it updates every frame.
//
// `_dotNetManager` and `_trellisInstance` hold the script manager and the
// UI instance (each its subsystem's singleton, counted here) once bring-up
// made them; shut-down lets them go.
//
// `_smokeTestManager` runs the selected smoke tests; it is made with the
// holder and released at shut-down (the services drive it).
//
// Main thread only.

#define KW_SYSTEMS_STATIC(F, name, kind)                                                                   \
  F(name, kwStaticMetaField,                                                                               \
    kwFieldStep<kwStaticMetaField>{&kwStaticStorage<&KilnworksSystems::name, &KilnworksSystems::_classMeta, kind>})

#define KW_FIELDS_KilnworksSystems(F)                                                                 \
  F(_time, kwFloatMetaField)                                                                          \
  F(_inputContext, kwObjectRefMetaField, RefersToLater<Display::kwInputContext>(), kwNotPersistent())   \
  F(_dotNetManager, kwObjectRefMetaField, kwRefersTo<DotNetManager>(), kwNotPersistent())             \
  F(_requestQuit, kwBoolMetaField)                                                                    \
  F(_smokeTestList, kwObjectRefMetaField, kwRefersTo<kwStringRefList>())                              \
  F(_smokeTestNames, kwObjectRefMetaField, kwRefersTo<kwStringRefList>())                             \
  F(_smokeTestManager, kwObjectRefMetaField, kwRefersTo<SmokeTestManager>(), kwConstruct(), kwNotPersistent()) \
  KW_SYSTEMS_STATIC(F, _isSuspended, kwBoolMetaField)                                                 \
  F(_archives, kwObjectRefMetaField, kwRefersTo<kwObjectList>(), kwConstruct())                       \
  F(_socketStorageDevice, kwObjectRefMetaField, kwRefersTo<Utils::kwSocketStorageDevice>())           \
  F(_trellisInstance, kwObjectRefMetaField, kwRefersTo<TrellisInstance>(), kwNotPersistent())         \
  KW_SYSTEMS_STATIC(F, _graphicsDeviceAcquireCount, kwIntMetaField)                                   \
  KW_SYSTEMS_STATIC(F, _didAcquireDevice, kwBoolMetaField)                                            \
  F(_renderUpdateStat, kwStatHandleMetaField)                                                         \
  KW_SYSTEMS_STATIC(F, _exitCode, kwIntMetaField)                                                     \
  F(_streamTimer, kwObjectRefMetaField, kwRefersTo<kwTimer>(), kwConstruct())                         \
  F(_finishedInitialization, kwBoolMetaField)

class KilnworksSystems : public Core::kwTSingleton<KilnworksSystems> {
  KW_CLASS_VIA(KilnworksSystems, Core::kwSingleton, Core::kwTSingleton<KilnworksSystems>,
               KW_FIELDS_KilnworksSystems)
  KilnworksSystems() = default;

  // Publishes the singleton and names its render-update statistic.
  void userInstantiate(bool fromFile) override;

  // Engine bring-up during framework initialisation: scripts, the level
  // "Global" (kept loaded until shut-down), the renderer, the input context.
  // 1 when the level "Global" does not load (reported).
  int initialize();
  void initializeRenderer();
  // The post-initialisation step: 0 when done, 1 while the sound system is
  // not ready yet (try again next frame).
  int finishInitialization();
  void initializeUI();
  // The smoke tests to run: the text split at ',' (empty pieces dropped);
  // null changes nothing.
  void setSmokeTestList(const char* names);
  void initializeSmokeTests();
  // The frame's engine update and render.
  void update(float dt);
  void render(float dt);
  // Waits until the GPU finished all submitted work.
  void finishGraphics();
  // Finishes all drawing before the caller takes something away from the
  // renderer: when a render context exists, takes the visual context on the
  // calling thread (waiting for the draw thread's frame in flight), waits
  // for the GPU and gives the context back. Re-entrant: nested calls do
  // nothing more.
  static void finishRendering();
  inline static int _finishRenderingCount = 0;  // nesting of finishRendering
  void requestQuit() { _requestQuit = true; }
  // Mounts the 50 data folders under "host:" while a development host is
  // connected, else under the local root ("data/" unless set otherwise).
  // 1 when a mount fails (reported).
  int setFileRoots();
  // The build data, archive settings, game archive, device archives and the
  // project data. 1 when the build data does not load (reported).
  int openInfoDirectories();
  void shutdown();

  // Adopts a connected development host's storage device (null: none). The
  // host serves data only when host data is enabled (setHostDataEnabled)
  // and the device's peer is on the loopback interface; otherwise it is
  // refused with a report and the local root stays.
  int setSocketStorageDevice(Utils::kwSocketStorageDevice* device);
  static void setHostDataEnabled(bool enabled);
  // The local data root ("data/" by default).
  static void setLocalDataRoot(const char* root);
  static const char* getLocalDataRoot();

  float _time = 0.0f;                                           // engine time, wrapping at the Core time period
  Display::kwInputContext* _inputContext = nullptr;             // counted; the engine input context
  DotNetManager* _dotNetManager = nullptr;                      // counted; set by initialize
  bool _requestQuit = false;                                    // ends the frame loop
  Core::kwStringRefList* _smokeTestList = nullptr;              // counted; the tests to run, when requested
  Core::kwStringRefList* _smokeTestNames = nullptr;             // counted; every test found in the smoke files
  SmokeTestManager* _smokeTestManager = nullptr;                // counted; made with the holder
  inline static bool _isSuspended = false;                      // the application is inactive
  Core::kwObjectList* _archives = nullptr;                      // counted; the mounted archives, in mounting order
  Utils::kwSocketStorageDevice* _socketStorageDevice = nullptr;  // counted; the development host's device
  TrellisInstance* _trellisInstance = nullptr;                  // counted; set by initializeUI
  inline static int _graphicsDeviceAcquireCount = 0;            // nesting of acquireRenderContext
  inline static bool _didAcquireDevice = false;                 // the outermost acquisition took the context
  int _renderUpdateStat = 0;                                    // statistic handle
  inline static int _exitCode = 0;                              // the program's exit code
  Core::kwTimer* _streamTimer = nullptr;                        // counted; the frame's streaming time
  bool _finishedInitialization = false;                         // post-initialisation completed

 private:
  void removeFileRoots();
  void updateHostStorage();
  void collectSmokeTests(const char* path, bool queue, std::vector<bool>* matched = nullptr);
};

// Object files that shut-down unloads (filled through reflection only).
#define KW_FIELDS_KilnworksDataLoader(F)                                                                   \
  F(_files, kwStaticMetaField,                                                                             \
    kwFieldStep<kwStaticMetaField>{                                                                        \
        &kwStaticStorage<&KilnworksDataLoader::_files, &KilnworksDataLoader::_classMeta, kwObjectRefMetaField>})

class KilnworksDataLoader : public Core::kwObject {
  KW_CLASS(KilnworksDataLoader, Core::kwObject, KW_FIELDS_KilnworksDataLoader)
  KilnworksDataLoader() = default;

  // Unloads every path of _files, each inside a file-unload tracker.
  static void unloadAll();

  inline static Core::kwStringRefList* _files = nullptr;  // the paths (not counted by the class)
};

// The 50 data-folder mounts: 25 folders, each under its own name and, from
// its subfolder "pyrewell-shared", under its name followed by "-shared".
constexpr int kDataFolderCount = 25;
constexpr int kFileRootCount = 2 * kDataFolderCount;
struct FileRoot {
  const char* folder;     // relative to the root
  const char* mountName;  // the media name
};
const FileRoot& getFileRoot(int index);
