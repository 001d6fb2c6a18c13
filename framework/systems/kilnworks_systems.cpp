/*
 * Brings the engine's systems up, runs them once per frame and takes them down again. The data
 * folders are mounted as named devices, over the local root or a development host, and the files
 * loaded here are addressed through those names, so the mounts must exist first. Start-up is
 * split: initialize() does the scripts, the level "Global" and the renderer, while
 * finishInitialization() is repeated until sound is ready and then adds the UI and the smoke
 * tests. Subsystems are reached through EngineServices and the render layer. Files loaded here are
 * counted loads that shutdown() has to balance.
 */
#include "framework/systems/kilnworks_systems.h"

#include <csignal>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/archive/archive.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/io/text_split.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/debugger_query.h"
#include "core/runtime/platform/device_kind.h"
#include "core/runtime/platform/exception_context.h"
#include "core/runtime/platform/stat_handle_meta_field.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/text/log_handler.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_pool.h"
#include "core/utils/data_binding.h"
#include "core/utils/net/socket_storage_device.h"
#include "framework/app/device_system.h"
#include "framework/app/frame_statistics.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/engine_services.h"
#include "framework/systems/render_layer.h"

using namespace Core;

KW_REGISTER_CLASS(KilnworksSystems, KW_FIELDS_KilnworksSystems)
KW_REGISTER_CLASS(KilnworksDataLoader, KW_FIELDS_KilnworksDataLoader)

namespace {

constexpr const char kGlobalLevelPath[] = "levels-shared:/pyrewell_global/pyrewell_global.kwz";
constexpr const char kGameSmokePath[] = "smoke:/smoke.kwz";
constexpr const char kFrameworkSmokePath[] = "smoke-shared:/pyrewell_smoke.kwz";
constexpr const char kUiRootPath[] = "ui:/trellisroot.kwz";
constexpr const char kBuildDataPath[] = "system:/build.kwz";
constexpr const char kGameArchivePath[] = "archives:/Game.kwa";
constexpr const char kProjectDataPath[] = "project:/ProjectData.kwz";

// The longest mount path the file context takes.
constexpr size_t kMaxMountPath = 255;

// One list for the folder names, so that a folder and its shared twin cannot drift apart. The
// names must stay string literals, since the pair macro joins suffixes to them by literal
// concatenation.
#define KW_DATA_FOLDERS(X)                                                                                      \
  X("animations") X("archetypes") X("archives") X("captures") X("commondata") X("effects") X("fonts")          \
  X("levels") X("loosedata") X("loosetextures") X("materials") X("models") X("movies") X("optscripts")         \
  X("packages") X("project") X("renderers") X("scripts") X("shaders") X("smoke") X("sounds")                   \
  X("sounds-lowmem") X("system") X("textures") X("ui")

// Each folder yields two mounts: "levels" becomes the device "levels" over "levels" and the device
// "levels-shared" over "levels/pyrewell-shared". The 25 folders thus give 50 entries; a new folder
// also needs kFileRootCount raised by two, or the assertion below stops the build.
#define KW_FILE_ROOT_PAIR(folder) {folder, folder}, {folder "/pyrewell-shared", folder "-shared"},
const FileRoot kFileRoots[] = {KW_DATA_FOLDERS(KW_FILE_ROOT_PAIR)};
static_assert(sizeof(kFileRoots) / sizeof(kFileRoots[0]) == kFileRootCount);

// Folder names are appended directly, so the root has to end with its separator. A change reaches
// the mounts only at the next setFileRoots().
std::string gLocalDataRoot = "data/";
bool gHostDataEnabled = false;

// A reflected field of an object as text ("" without the field).
kwStringRef fieldText(kwObject* object, const char* fieldName) {
  kwStringRef text;
  if (object == nullptr) return text;
  kwMetaField* field = object->getMeta()->getMetaFieldByName(fieldName);
  if (field != nullptr) field->getFieldString(text, object, nullptr);
  return text;
}

// A missing field gives an empty text and so counts as not true.
bool isTrueText(const kwStringRef& text) {
  return text == kwStringRef("1") || text == kwStringRef("true") || text == kwStringRef("True");
}

// A counted field takes the object (the old one released).
template <class T>
void hold(T*& field, T* object) {
  // The counts are adjusted while the field still points to the old object; the pointer is
  // overwritten afterwards.
  kwObjectReplaceRef(field, object);
  field = object;
}

bool isLoopbackAddress(const char* address) { return address != nullptr && std::strncmp(address, "127.", 4) == 0; }

}  // namespace

const FileRoot& getFileRoot(int index) {
  static const FileRoot kNone{"", ""};
  // An index outside the table gives an entry of empty strings, not an error, so the reference is
  // valid for every index.
  return index >= 0 && index < kFileRootCount ? kFileRoots[index] : kNone;
}

void KilnworksSystems::setHostDataEnabled(bool enabled) { gHostDataEnabled = enabled; }

void KilnworksSystems::setLocalDataRoot(const char* root) { gLocalDataRoot = root != nullptr ? root : "data/"; }

const char* KilnworksSystems::getLocalDataRoot() { return gLocalDataRoot.c_str(); }

void KilnworksSystems::userInstantiate(bool fromFile) {
  kwTSingleton<KilnworksSystems>::userInstantiate(fromFile);
  // The handle is looked up once here, and render() uses it every frame for its timer.
  if (kwStatisticContext* statistics = kwStatisticContext::getInstance()) {
    _renderUpdateStat = statistics->getHandle(FrameStatistics::kRenderUpdate, true);
  }
}

int KilnworksSystems::initialize() {
  EngineServices& services = getEngineServices();
  services.createScriptManager();
  // Taken after createScriptManager(), which releases any previous manager, so the reference held
  // is to the new one.
  hold(_dotNetManager, DotNetManager::findInstance());
  // The draw thread and the job-queue workers intern strings too.
  if (kwStringPool* strings = kwStringPool::getDefaultPool()) strings->setLockMode(true);
  // The own load is tried only when the level load returned 0. A failure returns before the
  // renderer and the input context exist, which is why shutdown() checks the input context for
  // null.
  const int levelResult = services.loadLevel(kGlobalLevelPath, "Global");
  // Our own load keeps the level "Global" loaded until shut-down.
  if (levelResult != 0 || loadObjectDirectory(kGlobalLevelPath, nullptr, true) == nullptr) {
    kwReportError("KilnworksSystems: the level \"Global\" ('%s') could not be loaded.", kGlobalLevelPath);
    return 1;
  }
  initializeRenderer();
  // The engine input context on the render context's window; its touch
  // device takes the view's touches.
  kwObjectReleaseAndClear(_inputContext);
  bool hasDevices = false;
  // The returned reference is kept as it is, without another addref; shutdown() gives it up with a
  // single release.
  _inputContext = getRenderLayer().createInputContext(kwGetMemoryPool(kPoolIdPyrewellPersistent), &hasDevices);
  if (_inputContext != nullptr && !hasDevices) {
    kwReportWarning("KilnworksSystems: the input context has no touch device.");
  }
  services.openInputContext();
  return 0;
}

// The render context opens its window, cameras, renderer and attribute
// queue; the framework renderer installs the project's renderer file.
void KilnworksSystems::initializeRenderer() {
  const int device = DeviceSystem::getDeviceKind();
  RenderWindowSettings settings;
  settings.name = "Pyrewell";
  settings.width = DeviceSystem::getScreenWidth(KW_CORE_DEVICE_UNKNOWN);
  settings.height = DeviceSystem::getScreenHeight(KW_CORE_DEVICE_UNKNOWN);
  // Two samples on these two device kinds, 0 on every other.
  settings.multisampleType = device == KW_CORE_DEVICE_QUERNSIMULATOR || device == KW_CORE_DEVICE_IPAD2 ? 2 : 0;
  // The view's drawable layer: surfaceless EGL, on screen or not.
  settings.layer = getEngineServices().getDrawableLayer();
  settings.pool = kwGetMemoryPool(kPoolIdPyrewellPersistent);
  // The render context is set up before the services' renderer, which works on it.
  getRenderLayer().setupRenderContext(settings);
  getEngineServices().initializeRenderer();
}

int KilnworksSystems::finishInitialization() {
  if (_finishedInitialization) return 0;
  EngineServices& services = getEngineServices();
  // Nothing has been done at this point, so a retry repeats no step. The flag is set only after
  // the last step, and from then on further calls return 0 at once.
  if (!services.initializeSound()) return 1;  // try again next frame
  initializeUI();
  initializeSmokeTests();
  services.createLateSingletons();
  _finishedInitialization = true;
  return 0;
}

void KilnworksSystems::initializeUI() {
  // The UI file is loaded by the services and not by loadObjectDirectory(), so the tracker is
  // opened by hand; shutdown() does the same for the unload.
  FileLoadTracker tracker(kUiRootPath);
  getEngineServices().initializeUI();
  hold(_trellisInstance, TrellisInstance::findInstance());
}

// Null leaves the current list alone; "A,B" replaces it with two entries. The list takes effect in
// initializeSmokeTests(), so it has to be set before finishInitialization() runs that. Once a list
// exists, update() asks to quit as soon as no test is running.
void KilnworksSystems::setSmokeTestList(const char* names) {
  if (names == nullptr) return;
  kwStringRefList* list = kwStringRefList::instantiateFromPool(kwGetMemoryPool(kPoolIdPyrewellPersistent));
  if (list == nullptr) return;
  kwSplitString(names, ",", list, true);
  kwObjectRelease(_smokeTestList);
  _smokeTestList = list;
}

// Collects the names of the smoke tests of a file (queue false: the file is
// unloaded again) or queues those the list asks for (queue true: the file
// stays loaded until shut-down). A requested test is queued once per
// matching entry of the list.
void KilnworksSystems::collectSmokeTests(const char* path, bool queue, std::vector<bool>* matched) {
  // This counted load keeps the directory's objects alive during the loop. A queued test is one of
  // those objects, which is why the queueing pass must not unload the file.
  kwObjectDirectory* directory = loadObjectDirectory(path, nullptr, true);
  if (directory == nullptr) return;
  EngineServices& services = getEngineServices();
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    kwObject* object = directory->getObject(i);
    if (object == nullptr || !services.isSmokeTest(object)) continue;
    // The test's name field, else the object's name in the file, else its
    // own name field.
    kwStringRef name = fieldText(object, "_testName");
    if (name.isEmpty()) name = directory->getObjectName(i).getString();
    if (name.isEmpty()) name = fieldText(object, "_name");
    if (!queue) {
      _smokeTestNames->append(name);
      continue;
    }
    for (int k = 0; k < _smokeTestList->getCount(); ++k) {
      // Case does not matter: "hud" in the list finds a test named "HUD".
      if (kwStricmp((*_smokeTestList)[k].c_str(), name.c_str()) != 0) continue;
      services.queueSmokeTest(object);
      // The index is the position in the requested list, not in the file, so the results of
      // several files add up in one vector.
      if (matched != nullptr && k < static_cast<int>(matched->size())) (*matched)[k] = true;
    }
  }
  if (!queue) unloadObjectDirectory(path);
}

// Works in two passes over both files: the first gathers names for the debug menu, the second
// queues what the list asks for. The names are gathered once; when update() calls this again for a
// menu choice, only the second pass runs.
void KilnworksSystems::initializeSmokeTests() {
  EngineServices& services = getEngineServices();
  if (_smokeTestNames == nullptr) {
    _smokeTestNames = kwStringRefList::instantiateFromPool(kwGetMemoryPool(kPoolIdPyrewellPersistent));
    if (_smokeTestNames != nullptr && services.hasFrameworkScripts()) {
      collectSmokeTests(kGameSmokePath, false);
      collectSmokeTests(kFrameworkSmokePath, false);
    }
  }
  if (_smokeTestList == nullptr) return;
  services.resetSmokeTests();
  // The names that matched a test of the files (also when the names were
  // not collected: without the framework scripts there is no menu).
  std::vector<bool> matched(static_cast<size_t>(_smokeTestList->getCount()), false);
  // Both files mark the same vector, so a match in either is enough. A name present in both files
  // queues both tests.
  collectSmokeTests(kGameSmokePath, true, &matched);
  collectSmokeTests(kFrameworkSmokePath, true, &matched);
  // A requested name that names no test would otherwise pass unnoticed.
  for (int k = 0; k < _smokeTestList->getCount(); ++k) {
    bool found = matched[static_cast<size_t>(k)];
    // A name known from the first pass also counts as found, even when the second pass did not
    // match it.
    for (int n = 0; _smokeTestNames != nullptr && n < _smokeTestNames->getCount() && !found; ++n) {
      found = kwStricmp((*_smokeTestList)[k].c_str(), (*_smokeTestNames)[n].c_str()) == 0;
    }
    if (!found) kwReportError("KilnworksSystems: no smoke test is named \"%s\".", (*_smokeTestList)[k].c_str());
  }
}

void KilnworksSystems::update(float dt) {
  EngineServices& services = getEngineServices();

  // Engine time wraps into [0, P).
  const float period = kwTimeArithmetic::getWrapPeriod();
  // fmod keeps the sign of its first operand, so a negative step can leave a negative result,
  // which the next line lifts. With a period of 100, time 99.5 and step 1 give 0.5; time 0.25 and
  // step -1 give -0.75 and then 99.25.
  _time = std::fmod(_time + dt, period);
  if (_time < 0.0f) _time += period;

  // Object streaming within the frame's budget; the check comes before each
  // step, so one step may run past it.
  const float budget = services.getStreamBudget();
  if (_streamTimer != nullptr) _streamTimer->start();
  kwFileContext* files = kwFileContext::getExistingInstance();
  kwObjectStreamManager* manager = kwObjectStreamManager::findInstance();
  // A missing timer or a budget of 0 skips streaming and the pumping of the devices altogether.
  // Without a manager the devices are pumped once and the loop ends; otherwise it ends when
  // updatePending() has no more to do or the time is used up. With a budget of 0.05, a step still
  // starts at 0.049 elapsed.
  while (_streamTimer != nullptr && budget > 0.0f &&
         kwTimeArithmetic::subtractSeconds(budget, _streamTimer->getElapsedTime(), true) > 0.0f) {
    if (files != nullptr) files->pumpDevices();
    if (manager == nullptr || !manager->updatePending(false)) break;
  }
  if (_streamTimer != nullptr) _streamTimer->stop();

  getRenderLayer().updateInputContext(_inputContext);
  services.updateInputContext();
  // Input and data bindings are brought up to date before the scripts, which then see this frame's
  // values.
  Utils::kwUpdateDataBindings(Utils::kwDataBindingManager::findInstance());
  {
    kwScopedStatisticTimer timed(FrameStatistics::kDotNet);
    services.updateScripts();
  }

  if (services.hasDebugLinkCommunicator()) {
    // Breaking without a debugger would end the program.
    if (kwReportError("kwMirabelCommunicator activated in a fin build!") != 0 && kwIsDebuggerAttached()) {
      std::raise(SIGTRAP);
    }
  }

  {
    kwScopedStatisticTimer timed(FrameStatistics::kSound);
    services.updateSound(dt);
  }
  services.updateConsole(dt);
  // Runs before the status line below, so a host lost in this frame is already shown as
  // disconnected.
  updateHostStorage();

  services.debugMenuStatus(_socketStorageDevice != nullptr && _socketStorageDevice->isHostConnected()
                               ? "Pyrewell/Status/Host FS: Connected"
                               : "Pyrewell/Status/Host FS: Disconnected");
  services.debugMenuStatus("Pyrewell/Status/Mirabel: Disconnected");

  // The menu is polled only while no list exists. A choice becomes a list of one name, which stops
  // further polling and leads to the same quit at the end as a requested list.
  if (_smokeTestList == nullptr && _smokeTestNames != nullptr) {
    for (int n = 0; n < _smokeTestNames->getCount(); ++n) {
      char path[64];
      std::snprintf(path, sizeof(path), "Pyrewell/Smoke Test/%s", (*_smokeTestNames)[n].c_str());
      if (!services.debugMenuOption(path)) continue;
      _smokeTestList = kwStringRefList::instantiateFromPool(kwGetMemoryPool(kPoolIdPyrewellPersistent));
      if (_smokeTestList != nullptr) {
        _smokeTestList->append((*_smokeTestNames)[n]);
        initializeSmokeTests();
      }
      // The list is no longer null after a choice, so no second entry may be taken in the same
      // frame.
      break;
    }
  }

  const bool running = services.updateSmokeTests();
  // False also means that no test was ever queued, so the list has to exist before this ends the
  // program.
  if (_smokeTestList != nullptr && !running) _requestQuit = true;
}

void KilnworksSystems::render(float /*dt*/) {
  kwScopedStatisticTimer timed(_renderUpdateStat);
  EngineServices& services = getEngineServices();
  services.renderSmokeTests();
  getRenderLayer().setUserTime(_time);
  // Both timers run until the function returns, so the draw time is contained in the render-update
  // time as well.
  kwScopedStatisticTimer drawn(FrameStatistics::kDraw);
  services.renderFrame(_time);
}

void KilnworksSystems::finishGraphics() {
  // The counted pair lets this run inside an outer acquisition: the context is then neither taken
  // again nor given up here.
  acquireRenderContext();
  getEngineServices().finishGraphics();
  releaseRenderContext();
}

void KilnworksSystems::finishRendering() {
  // Only the outermost call does the work. A call nested inside it finds 1, raises the count to 2
  // and puts it back to 1, so the context is not taken twice. The decrement stands outside the
  // condition to balance both cases.
  if (_finishRenderingCount++ == 0) {
    RenderLayer& layer = getRenderLayer();
    if (layer.hasRenderContext()) {
      layer.takeVisualContext();
      layer.finish();
      layer.releaseVisualContext();
    }
  }
  --_finishRenderingCount;
}

int KilnworksSystems::setFileRoots() {
  kwFileContext* files = kwFileContext::getInstance();
  if (files == nullptr) return 1;
  // With a host device "levels" is mounted over "host:levels", otherwise over "data/levels" when
  // the root is the default one.
  const std::string prefix = _socketStorageDevice != nullptr ? "host:" : gLocalDataRoot;
  int result = 0;
  for (const FileRoot& root : kFileRoots) {
    const std::string path = prefix + root.folder;
    // The length includes the prefix: 255 characters are mounted, 256 are not. A folder that fails
    // is reported and skipped while the rest are still mounted, and the result stays 1.
    if (path.size() > kMaxMountPath) {
      kwReportError("KilnworksSystems: the data folder path '%.64s...' is longer than %d characters; \"%s:\" is not "
                    "mounted.",
                    path.c_str(), static_cast<int>(kMaxMountPath), root.mountName);
      result = 1;
      continue;
    }
    if (files->addVirtualDevice(path.c_str(), root.mountName) != 0) {
      kwReportError("KilnworksSystems: \"%s:\" could not be mounted over '%s'.", root.mountName, path.c_str());
      result = 1;
    }
  }
  return result;
}

void KilnworksSystems::removeFileRoots() {
  kwFileContext* files = kwFileContext::getExistingInstance();
  if (files == nullptr) return;
  for (const FileRoot& root : kFileRoots) files->removeStorageDevice(root.mountName);
}

int KilnworksSystems::setSocketStorageDevice(Utils::kwSocketStorageDevice* device) {
  // Setting the current device again changes nothing and does not remount.
  if (device == _socketStorageDevice) return 0;
  if (device != nullptr) {
    // Data from a development host is unauthenticated: served only when
    // asked for and only from this machine.
    if (!gHostDataEnabled) {
      kwReportError("KilnworksSystems: host data is not enabled; the development host's storage is not used.");
      return 1;
    }
    if (!isLoopbackAddress(device->getBindAddress())) {
      kwReportError("KilnworksSystems: the development host's storage listens on %s, not on loopback; it is not used.",
                    device->getBindAddress());
      return 1;
    }
  }
  removeFileRoots();
  // The new device gets its reference before the old one loses its own. The field must be set
  // before setFileRoots(), which chooses the prefix by it.
  if (device != nullptr) kwObjectAddRef(device);
  kwObjectRelease(_socketStorageDevice);
  _socketStorageDevice = device;
  return setFileRoots();
}

void KilnworksSystems::updateHostStorage() {
  if (_socketStorageDevice == nullptr || _socketStorageDevice->isHostConnected()) return;
  // The order matters: the folders are mounted over "host:", so they go before the device under
  // them is detached. The field is cleared before the remount, which would otherwise choose
  // "host:" again.
  removeFileRoots();
  if (kwFileContext* files = kwFileContext::getExistingInstance()) files->detachStorageDevice(_socketStorageDevice);
  kwObjectRelease(_socketStorageDevice);
  _socketStorageDevice = nullptr;
  setFileRoots();
  kwOutput("kwSocketStorageDevice is removed.  Loads will now come from local filesystem.\n");
}

int KilnworksSystems::openInfoDirectories() {
  kwObjectDirectory* build = loadObjectDirectory(kBuildDataPath, nullptr, true);
  if (build == nullptr) {
    kwReportError("KilnworksSystems: the build data '%s' could not be loaded.", kBuildDataPath);
    return 1;
  }
  // The read limit and the pool are set before the block manager starts, and the manager starts
  // before the first archive is mounted below.
  kwArchive::setMaxConcurrentReads(3);
  kwArchive::setBlockMemoryPool(kwGetMemoryPool(kPoolIdPyrewellPersistent));
  kwArchive::initializeBlockManager();
  if (kwFileContext* files = kwFileContext::getExistingInstance()) {
    files->_archiveSearchPolicy = kwFileContext::kSearchArchivesFirst;
  }
  kwObject* info = build->getObjectByName("info");
  if (info == nullptr) {
    kwReportError("KilnworksSystems: the build data '%s' holds no object \"info\".", kBuildDataPath);
    return 1;
  }
  EngineServices& services = getEngineServices();
  // Archives are mounted before the project data is asked for, so that file can come out of one of
  // them.
  if (isTrueText(fieldText(info, "_gameArchive"))) services.mountArchive(kGameArchivePath);
  services.mountDeviceArchives();
  // Without project data the settings keep their defaults.
  loadOptionalObjectDirectory(kProjectDataPath, nullptr, true);
  return 0;
}

void KilnworksSystems::shutdown() {
  EngineServices& services = getEngineServices();
  if (kwExceptionContext* exceptions = kwExceptionContext::findInstance()) exceptions->deactivate();
  // The listener and the log output go back to their defaults first, so reports raised during the
  // rest of the shut-down do not reach handlers installed by others.
  kwSetReportListener(nullptr);
  if (kwLogHandler* log = kwLogHandler::getInstance()) log->output = &kwLogHandler::defaultOutput;

  if (_smokeTestList != nullptr) {
    // The result has to be read before the tests are shut down. The two unloads balance the loads
    // of the queueing pass; the pass that gathered names has already undone its own.
    _exitCode = services.getSmokeTestResult();
    services.shutdownSmokeTests();
    unloadObjectDirectory(kGameSmokePath);
    unloadObjectDirectory(kFrameworkSmokePath);
  }
  if (_inputContext != nullptr) {
    // The devices are released while the context still exists, and both go before the renderer
    // whose window they were created on.
    getRenderLayer().releaseInputDevices(_inputContext);
    kwObjectReleaseAndClear(_inputContext);
  }
  services.closeInputContext();
  services.shutdownRenderer();
  {
    // The block ends the tracker right after the UI's shut-down, so later reports do not carry the
    // UI file's name.
    FileUnloadTracker tracker(kUiRootPath);
    services.shutdownUI();
  }
  kwObjectReleaseAndClear(_trellisInstance);
  services.unloadArchetypeFiles();
  // Drops the load made in initialize(). The project data below may never have been loaded, in
  // which case its unload does nothing.
  unloadObjectDirectory(kGlobalLevelPath);
  unloadObjectDirectory(kBuildDataPath);
  unloadObjectDirectory(kProjectDataPath);
  KilnworksDataLoader::unloadAll();
  services.shutdownSound();
  services.shutdownScripts();
  kwObjectReleaseAndClear(_dotNetManager);

  // Archives are unmounted after the directories are unloaded and before the block manager stops.
  // An empty slot in the list is skipped.
  if (_archives != nullptr) {
    for (int i = 0; i < _archives->_count; ++i) {
      if (auto* archive = static_cast<kwArchive*>(_archives->getAt(i))) archive->unmount();
    }
    _archives->setCount(0);
  }
  kwArchive::shutdownBlockManager();
}

// Unloads each listed path once per entry, so a path listed twice loses two loads. The list itself
// is not emptied.
void KilnworksDataLoader::unloadAll() {
  if (_files == nullptr) return;
  for (int i = 0; i < _files->getCount(); ++i) unloadObjectDirectory((*_files)[i].c_str());
}
