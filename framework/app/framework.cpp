/*
 * Runs the program's life around the Core: start-up, module registration, initialisation, one call
 * per frame, and shutdown. In startup the order of calls matters, since the command line, program
 * folder and start-up budgets feed the pool sizes and configuration that the Core start takes.
 * initialize brings up the systems and ends in postInitialize, which may have to wait; update then
 * tries it again at each frame until it succeeds. From there update carries one time step through
 * scripts, input, game, GUI and rendering, and returns 1 to go on or 0 to end. Quit requests from
 * signals, menus, failed starts and refused levels meet in update's return value, while shutdown
 * works out the exit status.
 */
#include "framework/app/framework.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/framework/sound_system.h"
#include "components/input/input_manager_file.h"
#include "components/input/input_services.h"
#include "core/io/core_storage_services.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/media.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/handle_name.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/command_line.h"
#include "core/runtime/platform/device_kind.h"
#include "core/runtime/platform/program_paths.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/thread.h"
#include "core/utils/frame_time.h"
#include "core/utils/utils_registration.h"
#include "devtools/debug/debug_tools.h"
#include "devtools/geometry/draw/debug_geometry.h"
#include "devtools/gui/gui_bindings.h"
#include "devtools/framework/gui_console_canvas.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "effects/framework/vfx_auditioner.h"
#include "effects/vfx/vfx_registration.h"
#include "framework/app/build_data.h"
#include "framework/app/device_system.h"
#include "framework/app/frame_statistics.h"
#include "framework/app/framework_engine_services.h"
#include "framework/app/late_services.h"
#include "framework/app/project.h"
#include "framework/app/project_budgets.h"
#include "framework/entity_list/entity_list.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "framework/memory/memory_system.h"
#include "framework/registration/framework_classes.h"
#include "framework/registration/framework_enums.h"
#include "framework/systems/kilnworks_systems.h"
#include "framework/report/debug_console.h"
#include "framework/systems/render_layer.h"
#include "math/meta/math_module.h"
#include "online/services/loamfast/loamfast_manager.h"
#include "platform/shell/device_facts.h"
#include "render/scene/font_classes.h"
#include "script/debugger/debugger/dotnet_communicator.h"
#include "scripting/manager/script_services.h"
#include "ui/instance/trellis_instance.h"
#include "ui/instance/trellis_module.h"

namespace Framework {

// Null until postInitialize makes it as its last object. update may use it unchecked, because it
// gets that far only when postInitialize returned 0 and startupFailed was not set. shutdown
// releases it.
Utils::kwFrameTime* frameTime = nullptr;
Core::kwStringRef commandLineLevel;
bool runModeRequested = false;
bool noLevelRequested = false;
// Set at the very end of postInitialize, so a call that returned early starts again from its first
// step, and a call after success does nothing.
bool postInitializeDone = false;
bool screenshotRequested = false;
bool debugMenuEnabled = true;
// Once set, update returns 0 before it touches anything a broken start may have left unmade,
// postInitialize does no more work, and shutdown turns an exit status of 0 into 1.
bool startupFailed = false;

namespace {

// The timer reading when the frame loop started (startFrameClock).
bool gFrameClockStarted = false;
float gFrameClockStart = 0.0f;

constexpr const char* kGlobalLevelName = "Global";
constexpr const char* kGlobalLevelPath = "levels-shared:/pyrewell_global/pyrewell_global.kwz";
constexpr float kMaximumFrameStep = 0.2f;
constexpr const char* kProjectSettingsFile = "system/kilnworks.xml";
// The pools that become thread-safe while the draw thread runs.
constexpr int kDrawThreadPools[] = {44, 46, 47, 51};

// The built-in configuration: the program's fixed settings and the
// defaults of the project's budgets that later subsystems read (the table
// of project_budgets.h; a script run, a thread's resume or a call from
// native code, ends with a report after "DotNet/@stepLimit" steps: a loop
// that never ends stops its thread, and the game goes on).
const std::string& builtInConfiguration() {
  using ProjectBudgets::builtInAttributes;
  // Composed at the first call and kept until the program ends, so the character pointer from
  // getBuiltInConfiguration stays valid after it is stored in the Core's start-up values.
  static const std::string text =
      "<Kilnworks>\n"
      "  <Anim enbayaPoolAutoExpand=\"true\"" + builtInAttributes("Anim") + "/>\n"
      "  <Core" + builtInAttributes("Core") + "/>\n"
      "  <DotNet" + builtInAttributes("DotNet") + "/>\n"
      "  <Gfx" + builtInAttributes("Gfx") + "/>\n"
      "  <Physics" + builtInAttributes("Physics") + "/>\n"
      "  <Pyrewell isRunning=\"true\"/>\n"
      "  <Sg" + builtInAttributes("Sg") + "/>\n"
      "  <Vfx" + builtInAttributes("Vfx") + "/>\n"
      "  <Utils>\n"
      "    <FaultHandler applicationName=\"Pyrewell\" reportLevel=\"kWarning\""
      " messageFilter=\"#nab,Null object field lookup\" recipients=\"crash-reports@localhost\""
      " domain=\"localhost\" server=\"localhost\" serverPort=\"347\" sendCrashReports=\"false\"/>\n"
      "  </Utils>\n"
      "</Kilnworks>\n";
  return text;
}

// The option table: the records carry their values once the arguments are
// read.
Core::kwCommandLineOption gOptions[] = {
    {"-d", "--device", "Optional", "Force KW_CORE_DEVICE setting", Core::kwCommandLineTakesValue, nullptr, {}},
    {"-st", "--smokeTest", "Optional", "Smoke test to run", Core::kwCommandLineTakesValue, nullptr, {}},
    {"-l", "--level", "Optional", "Level to load", Core::kwCommandLineTakesValue, nullptr, {}},
    {"-r", "--run", "Optional", "Start in run mode", Core::kwCommandLineSwitch, nullptr, {}},
    {"-nl", "--no-level", "Optional", "Don't load a level even if PyrewellSettings specify one.",
     Core::kwCommandLineSwitch, nullptr, {}},
};
// Counted from the table, so a new record reaches the parser by itself; takesValue and readOptions
// walk the same table.
constexpr int kOptionCount = static_cast<int>(sizeof(gOptions) / sizeof(gOptions[0]));

// True when the arguments give the option (short or long name) an empty
// value, which the parser cannot tell from no value at all.
bool givenEmpty(int argc, char** argv, const char* shortName, const char* longName) {
  // Two spellings count as empty: for the device option, the single argument "--device=", and "-d"
  // or "--device" followed by a separate argument of length zero. An option that comes last with
  // nothing after it does not count.
  const std::string inlineForm = std::string(longName) + "=";
  for (int i = 1; argv != nullptr && i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string argument = argv[i];
    if (argument == inlineForm) return true;
    if ((argument == shortName || argument == longName) && i + 1 < argc && argv[i + 1] != nullptr &&
        argv[i + 1][0] == '\0') {
      return true;
    }
  }
  return false;
}

// A null entry means the module has nothing to register; registerModules passes over it.
ModuleRegistration gModules[kModuleCount] = {};
StepListener gListener = nullptr;
void* gListenerUser = nullptr;
// The first signal received, or 0. update reads it at each call and turns it into a quit request,
// so the handler itself does not touch the engine for a first signal.
volatile sig_atomic_t gQuitSignal = 0;

// Called ahead of the stage it names, so the last name a listener heard is the stage now running,
// or the one that did not return.
void step(const char* name) {
  if (gListener != nullptr) gListener(name, gListenerUser);
}

volatile sig_atomic_t gQuitSignals = 0;
SecondSignalHook gSecondSignalHook = nullptr;

// For example, a first SIGINT (2) stores 2, raises the count from 0 to 1 and returns. A second
// finds the count at 1, calls the hook if there is one and leaves with status 130, that is 128 +
// 2; SIGTERM (15) gives 143. _exit skips static destructors and exit handlers, so nothing of
// shutdown happens on this path.
void onQuitSignal(int signal) {
  if (gQuitSignal == 0) gQuitSignal = signal;
  // The first asks the frame loop to quit; one that follows, while the
  // program has not ended yet (a frame that does not return, say), ends
  // it at once.
  const int seen = gQuitSignals;
  gQuitSignals = seen + 1;
  if (seen == 0) return;
  if (gSecondSignalHook != nullptr) gSecondSignalHook(signal);
  _exit(128 + signal);
}

void installQuitSignals() {
  // The empty braces zero sa_flags too. Without SA_RESTART, a blocking system call can come back
  // with EINTR when the signal arrives, rather than being resumed.
  struct sigaction action {};
  action.sa_handler = &onQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Matches whole names only, so an inline form such as "--level=x" is not taken for an option that
// waits for the next argument.
bool takesValue(const char* argument) {
  for (const Core::kwCommandLineOption& option : gOptions) {
    if (option._valueKind != Core::kwCommandLineTakesValue) continue;
    if (std::strcmp(argument, option._shortName) == 0 || std::strcmp(argument, option._longName) == 0) return true;
  }
  return false;
}

// The arguments without the values that are too long (and the options
// they belong to), each refused with a report.
std::vector<const char*> acceptedArguments(int argc, char** argv) {
  // The entries point into argv (or at an empty literal for a null argument), so argv has to
  // outlive the parse.
  std::vector<const char*> accepted;
  for (int i = 0; i < argc; ++i) {
    const char* argument = argv[i] != nullptr ? argv[i] : "";
    // The limit leaves room for the terminating zero: a text of capacity - 1 characters passes,
    // one of capacity characters is refused. Argument 0, the program's own path, is exempt.
    if (i > 0 && std::strlen(argument) >= Core::kwCommandLineValueCapacity) {
      Core::kwReportError("Pyrewell: argument %d is longer than %zu characters; refused.", i,
                          Core::kwCommandLineValueCapacity - 1);
      // With "-l", a too long path and "-r", the path is dropped and "-l" is taken back as well;
      // left in place, it would have "-r" behind it where its value belongs. The size test keeps
      // the program's name from being removed. A refused argument that itself starts with '-'
      // takes nothing else with it.
      if (argument[0] != '-' && accepted.size() > 1 && takesValue(accepted.back())) accepted.pop_back();
      continue;
    }
    accepted.push_back(argument);
  }
  return accepted;
}

void readOptions(Core::kwCommandLine& parser, int argc, char** argv) {
  // The table is static and outlives a run, so values from an earlier startup are wiped first;
  // without arguments every option then reads as not given.
  for (Core::kwCommandLineOption& option : gOptions) option._value[0] = '\0';
  if (argc <= 0 || argv == nullptr) return;
  std::vector<const char*> accepted = acceptedArguments(argc, argv);
  // A parse error is only reported; startup carries on with whatever the option records hold.
  if (parser.parse(static_cast<int>(accepted.size()), accepted.data()) != 0) {
    Core::kwReportError("Pyrewell: %s", parser._messageBuffer);
  }
}

// May be null, so callers test the result before they use it.
KilnworksSystems* systems() { return KilnworksSystems::findInstance(); }

// The list is filled from the "-st" option in startup. While it holds a test, postInitialize loads
// no level and does not switch to run mode.
bool smokeTestsRequested() {
  const KilnworksSystems* ks = systems();
  return ks != nullptr && ks->_smokeTestList != nullptr && ks->_smokeTestList->getCount() > 0;
}

// Stops nothing by itself: the caller still has to return its error. The flag makes the next
// update return 0 and the final status non-zero.
void fail(const char* what, const char* path) {
  Core::kwReportError("Pyrewell: %s \"%s\" is missing; the program stops.", what, path);
  startupFailed = true;
  if (KilnworksSystems* ks = systems()) ks->requestQuit();
}

char gMessages[1024];

// Watches the level given on the command line: an allocation that fails
// while it runs (a pool at its budget) leaves it without entities,
// components or tables it asked for, so it is reported once, unloaded and
// the run ends with status 1.
class LevelFit {
 public:
  void watch(Level* level, const char* path) {
    // The level is remembered by name and not by pointer, since the game may unload it between two
    // checks; check looks it up again and does without it if it is gone.
    _levelName = level->_name;
    _watching = true;
    _path = Core::kwStringRef(path);
    _mark = PoolFailureMark();
  }
  void check() {
    if (!_watching) return;
    size_t failed = 0;
    // Null means no allocation has failed since the mark, which is the usual result of a frame.
    // Otherwise it is the pool to name in the report, and the count goes into the message.
    Core::kwMemoryPool* full = _mark.worstSince(&failed);
    if (full == nullptr) return;
    const char* setting = full->getBudgetSetting();
    // The last three arguments are empty strings when the pool has no budget setting, so the
    // sentence then ends after the number of failures, without advice on what to raise.
    Core::kwReportError("Pyrewell: the level '%.300s' does not fit the memory pool \"%s\" (%zu allocations failed)%s%s%s; "
                        "it is unloaded.",
                        _path.c_str(), full->getName(), failed, setting != nullptr ? ": raise the setting \"" : "",
                        setting != nullptr ? setting : "", setting != nullptr ? "\" in the project settings" : "");
    // Watching ends before the level is unloaded and the quit requested, so the frames that may
    // still run do not report the same level again.
    _watching = false;
    if (Game* game = Game::findInstance()) {
      if (Level* level = game->getLevel(_levelName.c_str())) game->unloadLevel(level);
    }
    _mark.rearmReports();
    KilnworksSystems::_exitCode = 1;
    if (KilnworksSystems* ks = systems()) ks->requestQuit();
  }
  // Used by shutdown and resetState, so that a watch does not carry over from one run to the next.
  void reset() {
    _watching = false;
    _levelName = Core::kwStringRef();
    _path = Core::kwStringRef();
  }

 private:
  bool _watching = false;
  Core::kwStringRef _levelName;
  Core::kwStringRef _path;
  PoolFailureMark _mark;
};
LevelFit gLevelFit;
bool gLinkRefusalHandled = false;

// The start-up budgets of the settings file at the data-root path (a
// relative one lies below the program's folder, as the file context has
// it); nothing changes without the file.
void readStartUpBudgets(const std::string& path) {
  // A path that starts with '/' or contains ':' is used as it stands; any other gets the program's
  // folder in front. That folder must therefore be known, which is why startup sets the program
  // paths before it calls this.
  std::string host = path;
  if (!host.empty() && host[0] != '/' && host.find(':') == std::string::npos) {
    host = std::string(Core::kwGetProgramFolder()) + "/" + host;
  }
  std::ifstream in(host, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  ProjectBudgets::readStartUpSettings(text.str());
}

// The longest level path that loads.
constexpr size_t kLongestLevelPath = 252;

// Whether a loaded level holds an entity (spawned, or a master of its files).
bool holdsEntities(const Level* level) {
  // Used to tell a level from some other file that happened to load: no sub-level list, or only
  // sub-levels that are finished and empty, means no. Null sub-levels are passed over.
  if (level == nullptr || level->_subLevelList == nullptr) return false;
  for (int i = 0; i < level->_subLevelList->getCount(); ++i) {
    const SubLevel* sub = level->_subLevelList->getAt(i);
    if (sub == nullptr) continue;
    if ((sub->_entities != nullptr && sub->_entities->getCount() > 0) ||
        (sub->_masterEntities != nullptr && sub->_masterEntities->getCount() > 0)) {
      return true;
    }
    // A file still streaming may hold entities yet.
    if (sub->isLoading()) return true;
  }
  return false;
}

}  // namespace

const char* getBuiltInConfiguration() { return builtInConfiguration().c_str(); }

// An override above zero wins over the real count. An override of 1 thereby keeps
// setMultithreadedRendering from turning the draw thread on, whatever the machine has.
int getProcessorCount() {
  const int forced = PlatformShell::DeviceFacts::processorCountOverride();
  return forced > 0 ? forced : Core::kwGetProcessorCount();
}

void setModuleRegistration(Module module, ModuleRegistration registration) {
  // A module number outside the table is ignored without a report. Registrations have to be set
  // before startup, which calls registerModules.
  if (module >= 0 && module < kModuleCount) gModules[module] = registration;
}

void setSecondSignalHook(SecondSignalHook hook) { gSecondSignalHook = hook; }

// Zero while no signal has come; later signals do not replace the first one.
int getQuitSignal() { return gQuitSignal; }

void setStepListener(StepListener listener, void* user) {
  gListener = listener;
  gListenerUser = user;
}

// Prepares the globals for another run in the same process. The frame clock's pointer is only
// cleared, not released, so shutdown, which releases it, belongs before this. Module
// registrations, the step listener and the second-signal hook stay as they were set.
void resetState() {
  frameTime = nullptr;
  commandLineLevel = Core::kwStringRef();
  runModeRequested = false;
  noLevelRequested = false;
  postInitializeDone = false;
  screenshotRequested = false;
  debugMenuEnabled = true;
  startupFailed = false;
  gQuitSignal = 0;
  gLevelFit.reset();
  gLinkRefusalHandled = false;
  gQuitSignals = 0;
  gFrameClockStarted = false;
  gFrameClockStart = 0.0f;
  Core::kwResetBudgetsExceeded();
}

void startFrameClock() {
  // May be called before or after postInitialize makes the clock. If the clock exists it takes the
  // reading at once; if not, the reading is kept and postInitialize hands it over, so either order
  // gives the same starting time.
  gFrameClockStarted = true;
  gFrameClockStart = Core::kwTimer::getCurrentTime();
  if (frameTime != nullptr) frameTime->_lastUpdateTime = gFrameClockStart;
}

void setBuiltInConfiguration() { Core::kwGetCoreStartupValues().builtInConfiguration = getBuiltInConfiguration(); }

void startup(int argc, char** argv) {
  step("Framework::startup");
  gMessages[0] = '\0';
  Core::kwCommandLine parser("Pyrewell", "Kilnworks based game prototyping environment", "", "1.00", gOptions,
                             kOptionCount, gMessages, sizeof(gMessages));
  readOptions(parser, argc, argv);
  char programPath[Core::kwProgramDirectoryCapacity];
  // Zero means the path was read from the system; otherwise the path the program was called with
  // has to do. Both come before the settings file is looked up, since a relative data root is
  // resolved against the program's folder.
  if (Core::kwReadProgramPath(programPath, sizeof(programPath)) == 0) {
    Core::kwSetProgramPaths(programPath);
  } else if (argc > 0 && argv != nullptr) {
    Core::kwSetProgramPaths(argv[0]);
  }
  // The project's settings file: its start-up budgets now (the Core makes
  // its first pools before it reads settings), the rest when the Core
  // starts, over the built-in configuration.
  static std::string settingsFile;
  // The string is static because its character pointer is stored below in the Core's start-up
  // values, which outlive this function.
  settingsFile = std::string(KilnworksSystems::getLocalDataRoot()) + kProjectSettingsFile;
  readStartUpBudgets(settingsFile);
  // Has to follow readStartUpBudgets, so that a value from the project's settings file is the one
  // taken over.
  Core::kwGetStorageStartParameters().fileWorkItems =
      static_cast<int>(ProjectBudgets::value(ProjectBudgets::kFileWorkItems));
  step("DeviceSystem::detectDevice");
  const char* forcedDevice = parser.getOption("-d");
  // A bad name is only reported here; the text still goes to detectDevice. The second branch
  // exists because an empty value looks like a missing one to the parser, so the raw arguments are
  // searched again.
  if (forcedDevice != nullptr && forcedDevice[0] != '\0' && DeviceSystem::parseDeviceKind(forcedDevice) < 0) {
    Core::kwReportError("Pyrewell: -d \"%s\" names no device kind; the detected kind is used.", forcedDevice);
  } else if ((forcedDevice == nullptr || forcedDevice[0] == '\0') && givenEmpty(argc, argv, "-d", "--device")) {
    Core::kwReportError("Pyrewell: -d \"\" names no device kind; the detected kind is used.");
  }
  DeviceSystem::detectDevice(forcedDevice);
  runModeRequested = parser.getOptionBool("-r");
  step("MemorySystem::computeBudgets");
  // The budgets follow the device kind the device system settled on, so a
  // kind forced with -d sizes the pools too.
  MemorySystem::computeBudgetsFor(DeviceSystem::getDeviceKind(), Core::kwGetCoreStartupValues().configurationProfile);
  // The built-in text and the settings file must both be in the start-up values before kwCoreInit
  // is called below.
  setBuiltInConfiguration();
  Core::kwGetCoreStartupValues().configurationFiles = settingsFile.c_str();
  step("Core::kwCoreInit");
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  setEngineServices(&FrameworkEngineServices::shared());
  step("MemorySystem");
  MemorySystem::getInstance();
  DotNetPools::getInstance();
  step("LocalizedObjectStreamManager");
  // Made only when none exists yet, so a manager that is already in place is kept.
  if (Core::kwObjectStreamManager::findInstance() == nullptr) {
    Core::kwObject* manager = LocalizedObjectStreamManager::getClassMetaSafe()->createInstance(
        Core::kwGetMemoryPool(Core::kwPoolIdDefault));
    (void)manager;  // the singleton list holds it
  }
  step("Framework::registerModules");
  registerModules();
  step("KilnworksSystems::setFileRoots");
  KilnworksSystems* ks = KilnworksSystems::getInstance();
  if (ks != nullptr) {
    ks->setFileRoots();
    step("KilnworksSystems::setSmokeTestList");
    ks->setSmokeTestList(parser.getOption("-st"));
  }
  const char* level = parser.getOption("-l");
  // An empty value counts as no level, so postInitialize falls through to the build's or the
  // project's own choice.
  commandLineLevel = Core::kwStringRef(level != nullptr && level[0] != '\0' ? level : nullptr);
  noLevelRequested = parser.getOptionBool("-nl");
  // Comes last: until here SIGINT and SIGTERM keep the disposition the process already had, so a
  // signal during startup is not turned into a quit request by this code.
  installQuitSignals();
}

void registerModules() {
  // Runs the registration set for a module, or nothing when there is none.
  auto module = [](Module m) {
    if (gModules[m] != nullptr) gModules[m]();
  };
  // Core: its classes registered with its start-up.
  module(kModuleRender);
  getRenderLayer().registerRenderClasses();
  module(kModuleSg);
  module(kModuleAttrs);
  module(kModuleGfx);
  // The graphics device and display: the classes start-up asks for, the
  // visual context, the window and the input context.
  getRenderLayer().registerGraphicsClasses();
  module(kModuleGui);
  Gui::kwRegisterGuiClasses();
  kwRegisterDebugGeometryClasses();
  Math::kwRegisterMathModule();
  module(kModuleMovie);
  Utils::kwRegisterUtilsClasses();
  module(kModuleAnim);
  module(kModuleVfx);
  Vfx::kwRegisterVfxClasses();
  // Called for its effect alone; the returned meta object is not needed here. The same goes for
  // the sound system further down.
  VfxAuditioner::getClassMetaSafe();
  module(kModuleUI);
  TrellisModule::registerClasses();
  registerFrameworkEnums();
  module(kModuleSound);
  SoundSystem::getClassMetaSafe();
  DotNet::registerAllTypes();
}

// Returns 0 when everything is up. A 1 can mean a failed start, with startupFailed set, or that
// postInitialize is still waiting; in the second case update carries on with it.
int initialize() {
  step("createFrameworkMetaObjects");
  createFrameworkMetaObjects();
  step("installReportHandlers");
  installReportHandlers();
  KilnworksSystems* ks = KilnworksSystems::getInstance();
  step("KilnworksSystems::openInfoDirectories");
  const int infoResult = ks != nullptr ? ks->openInfoDirectories() : 1;
  // The directories are opened first, and only then is the build data asked for. Without it there
  // is no point in going on, so none of the later systems are initialised.
  if (infoResult != 0 || BuildData::getInstance() == nullptr) {
    fail("the build data", BuildData::kBuildDataPath);
    return 1;
  }
  step("DeviceSystem::initializeLanguage");
  if (DeviceSystem* device = DeviceSystem::getInstance()) device->initializeLanguage();
  step("LoamfastManager::initialize");
  if (LoamfastManager* online = LoamfastManager::getInstance()) online->initialize();
  step("DeviceSystem::mountDownloadedArchives");
  if (DeviceSystem* device = DeviceSystem::getInstance()) device->mountDownloadedArchives();
  step("Game::initialize");
  Game* game = Game::getInstance();
  if (game != nullptr) game->initialize();
  step("KilnworksSystems::initialize");
  const int systemsResult = ks != nullptr ? ks->initialize() : 1;
  // A zero result from the systems is not enough: the level "Global" must also be found in the
  // game, since postInitialize adds the default cameras to it.
  if (systemsResult != 0 || game == nullptr || game->getLevel(kGlobalLevelName) == nullptr) {
    fail("the level", kGlobalLevelPath);
    return 1;
  }
  return postInitialize();
}

int postInitialize() {
  // A failed start also returns 0, so callers that need to tell it from success look at
  // startupFailed; update does so before it calls.
  if (postInitializeDone || startupFailed) return 0;
  step("KilnworksSystems::finishInitialization");
  KilnworksSystems* ks = systems();
  // Not ready yet. Nothing below has run at this point, so the next call can safely repeat the
  // sequence from the top.
  if (ks != nullptr && ks->finishInitialization() != 0) return 1;
  step("Project::initialize");
  Project::getInstance()->initialize();
  step("Renderer::initialize");
  getRenderLayer().initializeRenderer();
  step("InputManager::initialize");
  loadInputManagerFile();
  InputManager::getInstance()->initialize();
  step("Gui::kwGuiContext::init");
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  if (gui == nullptr) {
    gui = static_cast<Gui::kwGuiContext*>(
        Gui::kwGuiContext::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(kPoolIdPyrewellPersistent)));
  }
  if (gui != nullptr && DeviceSystem::getDeviceKind() == Core::KW_CORE_DEVICE_IPAD3) {
    // The font of that name, or the default one while it is not loaded.
    Core::kwHandle handle(Core::kwHandleName("heiti22.heiti22"));
    Core::kwObject* object = handle.getObject();
    // The type is tested before the cast, since a handle finds an object by name and the object
    // need not be a font. Null is a valid outcome.
    auto* font = object != nullptr && object->isOfType(Sg::kwFont::getClassMetaSafe()) ? static_cast<Sg::kwFont*>(object)
                                                                                       : nullptr;
    Core::kwObjectReplaceRef(gui->_font, font);
    gui->_font = font;
  }
  if (gui != nullptr) {
    gui->_modelClass = Core::kwStringRef("debugUI");
    KilnworksSystems* systemsNow = systems();
    gui->init(systemsNow != nullptr ? systemsNow->_inputContext : nullptr);
    // The on-screen console draws with the GUI's font.
    DebugConsole::setCanvas(Gui::getGuiConsoleCanvas());
  }
  step("ArchetypeManager::initialize");
  ArchetypeManager::getInstance()->initialize();
  CameraMetaFunctionProvider::getInstance()->initialize();
  step("DebugMenu::initialize");
  DebugMenu::getInstance()->initialize();
  Game* game = Game::getInstance();
  if (Level* global = game->getLevel(kGlobalLevelName); global != nullptr && global->_cameraSystem != nullptr) {
    step("CameraSystem::addDefaultCameras");
    global->_cameraSystem->addDefaultCameras();
  }
  const BuildData* build = BuildData::getInstance();
  const ActivePyrewellSettings settings = getActivePyrewellSettings();
  // Smoke tests and "-nl" skip the whole block, the switch to run mode at its end included.
  // Otherwise the first source that has a path wins: command line, then build data, then project
  // settings.
  if (!smokeTestsRequested() && !noLevelRequested) {
    const char* path = nullptr;
    if (!commandLineLevel.isEmpty()) {
      path = commandLineLevel.c_str();
    } else if (build != nullptr && !build->_autoLoadLevel.isEmpty()) {
      path = build->_autoLoadLevel.c_str();
    } else if (settings.autoLoadLevel && !settings.levelFile.isEmpty()) {
      path = settings.levelFile.c_str();
    }
    if (path != nullptr) {
      step("Game::loadLevel");
      Level* loaded = game->loadLevel(path, true);
      // A level asked for on the command line that does not load, or is no
      // level, ends the run with status 1 (other sources only report).
      const bool fromCommandLine = path == commandLineLevel.c_str();
      if (loaded == nullptr) {
        Core::kwReportError("Pyrewell: the level '%.300s' did not load%s.", path,
                            std::strlen(path) >= kLongestLevelPath + 1
                                ? " (a level path has at most 252 characters)"
                                : "");
      } else if (!holdsEntities(loaded)) {
        Core::kwReportError("Pyrewell: '%.300s' holds no entities: it is not a level.", path);
        game->unloadLevel(loaded);
        loaded = nullptr;
      }
      // The exit status is set here and the quit only requested, so the rest of postInitialize
      // still runs and update ends the loop in the ordinary way.
      if (loaded == nullptr && fromCommandLine) {
        KilnworksSystems::_exitCode = 1;
        if (KilnworksSystems* ks = systems()) ks->requestQuit();
      }
      // What the level makes in its first frames (files it streams, its
      // components' models) must fit as well.
      if (loaded != nullptr && fromCommandLine) gLevelFit.watch(loaded, path);
    }
    if (runModeRequested || (build != nullptr && build->_autoRun) || settings.startInRunMode) {
      step("LiveEditStateManager::setState");
      LiveEditStateManager::getInstance()->setState(1);
    }
  }
  // Missing build data counts as permission, but the project's setting can still turn the debug
  // GUI off. Replaces whatever value the flag had before.
  debugMenuEnabled = (build == nullptr || build->_debugMenuEnabled) && settings.drawDebugGui;
  step("Framework::setMultithreadedRendering");
  setMultithreadedRendering(true);
  // Lets go of a clock left from before, so that making the new one does not leak it.
  Core::kwObjectRelease(frameTime);
  frameTime = static_cast<Utils::kwFrameTime*>(
      Utils::kwFrameTime::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(kPoolIdPyrewellPersistent)));
  if (frameTime == nullptr) {
    // Nothing runs a frame without its clock.
    Core::kwReportError("Pyrewell: the frame clock could not be made; the program stops.");
    // Also keeps a later call from running all the steps above a second time, as
    // postInitializeDone is not set on this path.
    startupFailed = true;
    if (KilnworksSystems* ks = systems()) ks->requestQuit();
    return 1;
  }
  frameTime->_maximumStep = kMaximumFrameStep;
  if (gFrameClockStarted) frameTime->_lastUpdateTime = gFrameClockStart;
  Core::kwTimeArithmetic::setTimerResolution(settings.timerResolution);
  postInitializeDone = true;
  return 0;
}

void setMultithreadedRendering(bool on) {
  RenderLayer& render = getRenderLayer();
  // The order differs between the two directions: the pools become thread-safe before the draw
  // thread may use them, and lose that only after it has been turned off. Swapped, two threads
  // could allocate from an unguarded pool. With fewer than two processors a request to turn it on
  // changes nothing.
  if (on) {
    if (getProcessorCount() < 2) return;
    for (int id : kDrawThreadPools) {
      if (Core::kwMemoryPool* pool = Core::kwGetMemoryPool(id)) pool->setThreadSafe(true);
    }
    render.setMultithreaded(true);
    return;
  }
  render.setMultithreaded(false);
  for (int id : kDrawThreadPools) {
    if (Core::kwMemoryPool* pool = Core::kwGetMemoryPool(id)) pool->setThreadSafe(false);
  }
}

// Runs one frame; 1 asks the caller for another, 0 ends the loop. The early returns all come
// before the frame statistic is started, so none of them leaves it running.
int update() {
  KilnworksSystems* ks = systems();
  // Done ahead of the other tests, so a signal also ends a run that is suspended or still waiting
  // for postInitialize.
  if (gQuitSignal != 0 && ks != nullptr) ks->requestQuit();
  if (startupFailed) return 0;
  if (KilnworksSystems::_isSuspended) return ks != nullptr && ks->_requestQuit ? 0 : 1;
  // Still waiting for post-initialisation (the sound layer): a quit asked
  // meanwhile, by a signal too, still ends the run.
  if (postInitialize() != 0) return ks != nullptr && ks->_requestQuit ? 0 : 1;
  // The frame's real time (the frame clock's may be virtual), up to the
  // statistics step that ends the statistics' frame.
  Core::kwStatisticContext* statistics = Core::kwStatisticContext::findInstance();
  const int frameStat = statistics != nullptr ? statistics->getHandle(FrameStatistics::kFrame, true) : 0;
  if (statistics != nullptr) statistics->start(frameStat);
  step("Utils::kwFrameTime::update");
  frameTime->update();
  const float dt = frameTime->_secondsDelta;
  step("LiveEditStateManager::update");
  LiveEditStateManager* liveEdit = LiveEditStateManager::getInstance();
  liveEdit->update();
  // Read once after the update, so the game gets the state that this frame's switch between
  // editing and running has settled on.
  const int state = liveEdit->getState();
  step("KilnworksSystems::update");
  if (ks != nullptr) ks->update(dt);
  step("InputManager::update");
  {
    Core::kwScopedStatisticTimer timed(FrameStatistics::kInput);
    InputManager::getInstance()->update(dt);
  }
  // Kept for the quit decision further down, so the frame in which Escape is pressed is still
  // updated and drawn to its end.
  const bool escape = Input::getInputDown(Input::kKeyboardEscape, -1);
  if (Input::getInputDown("Print Screen", -1)) screenshotRequested = true;
  if (debugMenuEnabled) {
    step("DebugMemoryReport::update");
    DebugMemoryReport::getInstance()->update();
    step("DebugMenu::update");
    DebugMenu::getInstance()->update();
  }
  step("ComponentUpdateBalancer::update");
  ComponentUpdateBalancer::getInstance()->update();
  step("Game::update");
  {
    Core::kwScopedStatisticTimer timed(FrameStatistics::kCode);
    Game::getInstance()->update(dt, state);
  }
  // Placed right after the game's update, so a level that ran out of memory is unloaded before the
  // GUI and the renderer run, and the quit it requests is seen in this same frame.
  gLevelFit.check();
  // The refusal may stay true from frame to frame; the flag limits the report to one until
  // resetState clears it.
  if (DotNet::debuggerLinkRefused() && !gLinkRefusalHandled) {
    // The debug link the program was asked for cannot be had.
    gLinkRefusalHandled = true;
    Core::kwReportError("Pyrewell: the debug link asked for cannot listen; the program stops.");
    KilnworksSystems::_exitCode = 1;
    if (ks != nullptr) ks->requestQuit();
  }
  step("TrellisInstance::update");
  if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->update(dt);
  step("Gui::kwGuiContext::update");
  Gui::kwGuiContext* gui = Gui::kwGuiContext::getInstance();
  // A pending screenshot hides the GUI for this frame. Print Screen was read earlier in the same
  // call, so the picture is taken without the menus and the flag is cleared after it.
  gui->_guiDisplayMode = !screenshotRequested && debugMenuEnabled ? Gui::kGuiFull : Gui::kGuiNothing;
  gui->update(frameTime);
  Gui::kwGuiMenuOptionWidget* close = gui->menu("Pyrewell/Quit/Close Application", "\\/");
  bool quit = close != nullptr && close->get_Clicked(true);
  // Quit requests made up to here end the loop with this frame. One made later, during rendering
  // for instance, is only noticed by the next update.
  if (!quit) quit = (ks != nullptr && ks->_requestQuit) || escape;
  Gui::kwGuiMenuOptionWidget* hide = gui->menu("Pyrewell/Quit/Close Debug Menu", "\\/");
  if (hide != nullptr && hide->get_Clicked(true)) debugMenuEnabled = false;
  step("Renderer::update");
  RenderLayer& renderer = getRenderLayer();
  renderer.updateRenderer(dt);
  step("KilnworksSystems::render");
  if (ks != nullptr) ks->render(dt);
  // Has to come after the render call, which draws the frame to be captured. Clearing the flag
  // brings the GUI back in the next frame if the debug menu is enabled.
  if (screenshotRequested) {
    step("Renderer::takeScreenshot");
    renderer.takeScreenshot();
    screenshotRequested = false;
  }
  step("MemorySystem::update");
  if (MemorySystem* memory = MemorySystem::findInstance()) memory->update();
  step("LoamfastManager::update");
  LoamfastManager::getInstance()->update(dt);
  // The context is looked up again because something in the frame may have replaced or removed it;
  // the handle belongs to the one it was started on and means nothing to another.
  if (statistics != nullptr && statistics == Core::kwStatisticContext::findInstance()) statistics->stop(frameStat);
  step("Statistics::update");
  Statistics::getInstance()->update(dt);
  return quit ? 0 : 1;
}

int shutdown() {
  // Fetched once and used down to the systems' own shutdown. From here on most services are looked
  // up with findInstance and tested, so this also works after a start that ended early.
  KilnworksSystems* ks = systems();
  step("KilnworksSystems::finishGraphics");
  if (ks != nullptr) ks->finishGraphics();
  Core::kwObjectRelease(frameTime);
  frameTime = nullptr;
  // The global string and the level watch's strings are emptied while the Core is still up, ahead
  // of kwCoreShutdown.
  commandLineLevel = Core::kwStringRef();
  gLevelFit.reset();
  step("Game::deinitialize");
  if (Game* game = Game::findInstance()) game->deinitialize();
  step("DebugMenu::deinitialize");
  if (DebugMenu* menu = DebugMenu::findInstance()) menu->deinitialize();
  step("InputManager::deinitialize");
  if (InputManager* input = InputManager::findInstance()) input->deinitialize();
  unloadInputManagerFile();
  step("Renderer::deinitialize");
  getRenderLayer().deinitializeRenderer();
  step("Gui::kwGuiContext::deinit");
  // The console is taken off the GUI's canvas before the GUI context closes, so that it does not
  // draw on something already gone.
  DebugConsole::setCanvas(nullptr);
  if (Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance()) gui->deinit();
  step("Project::deinitialize");
  if (Project* project = Project::findInstance()) project->deinitialize();
  step("DeviceSystem::shutdown");
  if (DeviceSystem* device = DeviceSystem::findInstance()) device->shutdown();
  step("LoamfastManager::deinitialize");
  if (LoamfastManager* online = LoamfastManager::findInstance()) online->deinitialize();
  step("KilnworksSystems::shutdown");
  if (ks != nullptr) ks->shutdown();
  // A status that is already set is kept. For example, a run with status 0 and a failed start ends
  // with 1, as does one with status 0 and an exceeded budget. The count is read here, before the
  // Core shuts down.
  int exitCode = KilnworksSystems::_exitCode;
  if (startupFailed && exitCode == 0) exitCode = 1;
  // A budget outgrown lost work the level asked for (reported when it was).
  if (exitCode == 0 && Core::kwGetBudgetsExceeded() > 0) exitCode = 1;
  step("Core::kwCoreShutdown");
  // Detached before the Core stops, mirroring startup, where the services are attached after the
  // Core has started.
  setEngineServices(nullptr);
  Core::kwCoreShutdown();
  step("MemorySystem::shutdown");
  // Comes after the Core's shutdown, as the budgets it worked out were needed before the Core's
  // start.
  MemorySystem::shutdown();
  return exitCode;
}

}  // namespace Framework
