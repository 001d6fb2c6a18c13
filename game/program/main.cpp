// The game program on this host: the application shell's launch and frame
// loop, run on the main run loop in virtual time (every frame lasts the
// fixed step, and the engine's clocks read the loop's clock), with the
// host's options read first. It prints what it loaded in its first frame
// and one summary line when it ends; the exit code is the program's.
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/light/game_components.h"
#include "components/light/light_components.h"
#include "components/model/model_component.h"
#include "components/physics/world/physics_world.h"
#include "core/io/darwin/platform_paths.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/platform/system_time.h"
#include "devtools/smoke/smoke_tests.h"
#include "framework/app/build_data.h"
#include "framework/app/device_system.h"
#include "framework/app/framework.h"
#include "framework/app/framework_engine_services.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/pyrewell_app_delegate.h"
#include "framework/app/pyrewell_view_controller.h"
#include "game/module/save_data.h"
#include "game/module/wyl3_module.h"
#include "game/program/input_sequence.h"
#include "game/program/keyboard_feed.h"
#include "components/input/input_services.h"
#include "game/program/online_run.h"
#include "game/program/online_settings.h"
#include "game/program/movie_layer.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/registration/framework_classes.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/kilnworks_systems.h"
#include "framework/systems_level/level_systems.h"
#include "game/program/frame_capture.h"
#include "game/program/hud_layer.h"
#include "game/program/host_options.h"
#include "game/program/sound_layer.h"
#include "game/render_layer/graphics_render_layer.h"
#include "online/framework/loamfast_online_layer.h"
#include "online/services/loamfast/loamfast_interface.h"
#include "platform/runloop/run_loop.h"
#include "plinth/script/plinth_controller.h"
#include "plinth/sim/toy_script.h"
#include "devtools/gui/gui_context.h"
#include "game/program/menu_driver.h"
#include "framework/systems_level/light_mapped_model.h"
#include "gfx/image/image2.h"
#include "core/object/handles/handle_name.h"
#include "render/context/render_context.h"
#include "render/context/screenshot.h"
#include "platform/shell/application.h"
#include "platform/shell/device_facts.h"
#include "script/debugger/debugger/dotnet_communicator.h"
#include "scripting/component/dotnet_component.h"

namespace {

// The engine's ticks: the run loop's clock in microseconds.
class LoopTicks final : public Core::kwTickSource {
 public:
  explicit LoopTicks(PlatformRunLoop::RunLoop& loop) : _loop(loop) {}
  uint64_t readTicks() override { return _loop.nowMicroseconds(); }
  uint64_t getTicksPerSecond() override { return 1000000; }

 private:
  PlatformRunLoop::RunLoop& _loop;
};

// The watchdog: when the time limit passes, the next frame ends the run,
// which shuts down and prints its summary with exit code 124; a run that
// does not come to its next frame within kWatchdogGraceSeconds more is
// ended at once.
constexpr int kWatchdogGraceSeconds = 10;
volatile sig_atomic_t gTimeLimitPassed = 0;

void onWatchdog(int) {
  if (gTimeLimitPassed) {
    static const char kMessage[] = "pyrewell: the run did not stop in time; the program ends.\n";
    ssize_t written = write(STDERR_FILENO, kMessage, sizeof(kMessage) - 1);
    (void)written;
    _exit(124);
  }
  gTimeLimitPassed = 1;
  static const char kMessage[] = "pyrewell: the time limit has passed; the program stops.\n";
  ssize_t written = write(STDERR_FILENO, kMessage, sizeof(kMessage) - 1);
  (void)written;
  alarm(kWatchdogGraceSeconds);
}

void startWatchdog(double seconds) {
  struct sigaction action {};
  action.sa_handler = &onWatchdog;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(seconds);
  timer.it_value.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(timer.it_value.tv_sec)) * 1e6);
  if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) timer.it_value.tv_usec = 1;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

// What a second SIGINT or SIGTERM needs to print the summary line from its
// handler: the frames run so far, the CPU time when the first began and
// the length of a frame. The handler may not read the engine (the frame it
// interrupted may be anywhere): its line has the counts of the frames
// alone.
std::atomic<long long> gFramesRun{0};
std::atomic<double> gFirstFrameCpu{0.0};
double gFrameStep = 1.0 / 30.0;

// Text put together in a fixed buffer with only what a signal handler may
// use.
class SignalText {
 public:
  void put(const char* text) {
    while (*text != '\0' && _length < sizeof(_data)) _data[_length++] = *text++;
  }
  void put(long long value) {
    char digits[24];
    int count = 0;
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0 && count < 24);
    if (value < 0) put("-");
    while (count > 0 && _length < sizeof(_data)) _data[_length++] = digits[--count];
  }
  // Three digits after the point.
  void putFixed(double value) {
    if (!(value > -9e15 && value < 9e15)) value = 0.0;
    const long long thousandths = static_cast<long long>(value * 1000.0 + (value < 0 ? -0.5 : 0.5));
    if (thousandths < 0) put("-");
    const long long magnitude = thousandths < 0 ? -thousandths : thousandths;
    put(magnitude / 1000);
    put(".");
    const long long rest = magnitude % 1000;
    if (rest < 100) put("0");
    if (rest < 10) put("0");
    put(rest);
  }
  void write(int fd) const {
    size_t done = 0;
    while (done < _length) {
      const ssize_t n = ::write(fd, _data + done, _length - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  char _data[512];
  size_t _length = 0;
};

double processSeconds();

// The second signal: the summary line of the frames run, then the framework
// exits with 128 + the signal.
void onSecondSignal(int signal) {
  const long long frames = gFramesRun.load();
  const double cpu = frames > 0 ? (processSeconds() - gFirstFrameCpu.load()) / static_cast<double>(frames) : 0.0;
  SignalText line;
  line.put("\npyrewell: ");
  line.put(frames);
  line.put(" frames, ");
  line.putFixed(static_cast<double>(frames) * gFrameStep);
  line.put(" s of virtual time, ");
  line.putFixed(cpu * 1000.0);
  line.put(" ms of CPU per frame, ended at once by a second ");
  line.put(signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "signal");
  line.put(", exit code ");
  line.put(static_cast<long long>(128 + signal));
  line.put("\n");
  line.write(STDOUT_FILENO);
}

// The engine's file names are relative to the program's folder: a data
// root given on the command line (absolute, or relative to the working
// folder) is turned into one relative to the program's folder.
std::filesystem::path programFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return std::filesystem::weakly_canonical(program.parent_path(), error);
}

std::string engineDataRoot(const std::string& root) {
  std::error_code error;
  const std::filesystem::path folder = programFolder();
  if (folder.empty()) return root;
  const std::filesystem::path target = std::filesystem::weakly_canonical(std::filesystem::absolute(root, error), error);
  if (error) return root;
  std::string relative = target.lexically_relative(folder).generic_string();
  if (relative.empty() || relative == ".") return "./";
  return relative.back() == '/' ? relative : relative + "/";
}

// The online run's files: "online/" in the data root (a given root is
// taken from the working folder, the default one from the program's).
std::string onlineFolder(const GameProgram::HostOptions& options) {
  if (options.dataRootGiven) return options.dataRoot + "online/";
  const std::filesystem::path folder = programFolder();
  return (folder.empty() ? std::filesystem::path(options.dataRoot) : folder / options.dataRoot).string() + "online/";
}

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Run {
  PlatformRunLoop::RunLoop* loop = nullptr;
  long long frameLimit = 0;
  long long printScreenFrame = 0;  // the frame "Print Screen" is pressed in (0: none)
  const std::vector<GameProgram::HostOptions::KeyPress>* keys = nullptr;  // --key
  GameProgram::KeyboardFeed keyboard;                                     // plays them
  GameProgram::MenuDriver* menus = nullptr;  // --menu-open and --menu-click
  // The touch sequence, played into the view before each frame's engine
  // systems copy the touches into the input context.
  InputSequence* touches = nullptr;
  PlatformView::ScriptedTouchSource* touchSource = nullptr;
  PyrewellAppDelegate* delegate = nullptr;
  bool touchSourceAttached = false;
  long long frames = 0;
  double firstFrameCpu = 0.0;
  double lastFrameCpu = 0.0;
  std::string levels;
  // Entities of every level when shut-down begins.
  int entities = 0;
  std::string sound = "off";
  GameProgram::FrameCapture* capture = nullptr;
  bool hud = false;
  int framesDrawn = 0;
  int drawCalls = 0;
  std::vector<std::pair<std::string, int>> passDrawCalls;  // of the last frame drawn, by pass
  // Effects the levels' effect systems spawned, read as shut-down begins
  // (for the summary line).
  long long effectsSpawned = 0;
  int effectsAlive = 0;  // in every level's world and screen systems then
  // With --online: the stand-ins' step each frame, and the end once player 0
  // is logged on anonymously and the scripts had their frames.
  GameProgram::OnlineRun* online = nullptr;
  int renderPackages = 0;
  PhysicsBodyCounts bodies;  // of every level when shut-down begins
  // With --bodies-out: the file the rigid bodies' places go to then.
  std::FILE* bodiesOut = nullptr;
  // With --toys: the simulated reader, stepped around each frame.
  ToyScriptFeed* toys = nullptr;
  double fixedStep = 1.0 / 30.0;
  std::string lights;  // the named lights published as shut-down begins
  std::string classesFile;  // with --classes: where the registered classes go
  bool classesWritten = true;
  // The UI's menus opened and button clicks handled, as shut-down begins.
  int uiMenus = 0;
  int uiClicks = 0;
};

// Every registered class as "Name Parent", one a line, sorted by name (the
// form of "kwtool classes"); false when the file cannot be written.
bool writeRegisteredClasses(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> rows;
  if (Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get()) {
    for (int i = 0; i < registry->getMetaObjectCount(); ++i) {
      Core::kwMetaObject* meta = registry->getMetaObject(i);
      if (meta == nullptr) continue;
      Core::kwMetaObject* parent = meta->getParent();
      rows.emplace_back(meta->_name.c_str(), parent != nullptr ? parent->_name.c_str() : "-");
    }
  }
  std::sort(rows.begin(), rows.end());
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  for (const auto& [name, parent] : rows) std::fprintf(file, "%s %s\n", name.c_str(), parent.c_str());
  return std::fclose(file) == 0;
}

// ", lights \"ns.name\" ..." of the named lights published now (none: nothing).
std::string lightSummary() {
  std::string text;
  for (int i = 0; i < NamedDirectionalLightComponent::getPublishedCount(); ++i) {
    text += (i == 0 ? ", lights \"" : " \"") + std::string(NamedDirectionalLightComponent::getPublishedName(i)) + "\"";
  }
  return text;
}

// What the render context drew, read as shut-down begins.
void noteDrawing(Run& run) {
  if (const Render::kwRenderContext* context = Render::kwRenderContext::findInstance()) {
    run.framesDrawn = context->getFramesDrawn();
    run.drawCalls = context->getLastDrawCalls();
    run.renderPackages = context->getLastRenderPackages();
    run.passDrawCalls = context->getLastPassDrawCalls();
  }
  run.effectsSpawned = VfxSystem::getEffectsSpawned();
  run.effectsAlive = 0;
  const Game* game = Game::findInstance();
  for (int i = 0; game != nullptr && game->_levels != nullptr && i < game->_levels->getCount(); ++i) {
    const Level* level = game->_levels->getAt(i);
    if (level == nullptr) continue;
    if (level->_vfxWorld != nullptr) run.effectsAlive += level->_vfxWorld->getSpawnedCount();
    if (level->_vfxScreen != nullptr) run.effectsAlive += level->_vfxScreen->getSpawnedCount();
  }
}

int entityCount(const Level* level) {
  EntityList* entities = level != nullptr ? level->getAllEntities() : nullptr;
  const int count = entities != nullptr ? entities->getCount() : 0;
  Core::kwObjectRelease(entities);
  return count;
}

std::string levelSummary() {
  std::string text;
  const Game* game = Game::findInstance();
  if (game == nullptr || game->_levels == nullptr) return text;
  for (int i = 0; i < game->_levels->getCount(); ++i) {
    const Level* level = game->_levels->getAt(i);
    if (level == nullptr) continue;
    char line[320];
    std::snprintf(line, sizeof(line), "%s\"%.256s\" (%d entities)", text.empty() ? "" : ", ", level->_name.isEmpty() ? "" : level->_name.c_str(),
                  entityCount(level));
    text.append(line);
  }
  return text.empty() ? "none" : text;
}

PhysicsBodyCounts bodiesAlive() {
  PhysicsBodyCounts total;
  const Game* game = Game::findInstance();
  if (game == nullptr || game->_levels == nullptr) return total;
  for (int i = 0; i < game->_levels->getCount(); ++i) {
    const Level* level = game->_levels->getAt(i);
    if (level == nullptr || level->_physics == nullptr) continue;
    const PhysicsBodyCounts counts = countRigidBodies(*level->_physics);
    total.resting += counts.resting;
    total.bodies += counts.bodies;
  }
  return total;
}

const char* collisionTypeName(CollisionType type) {
  switch (type) {
    case eCT_Static:
      return "static";
    case eCT_Kinematic:
      return "kinematic";
    default:
      return "dynamic";
  }
}

// "ENTITY X Y Z asleep|awake TYPE" for every rigid body of every level.
void writeBodies(std::FILE* out) {
  const Game* game = Game::findInstance();
  if (game == nullptr || game->_levels == nullptr) return;
  for (int i = 0; i < game->_levels->getCount(); ++i) {
    const Level* level = game->_levels->getAt(i);
    if (level == nullptr || level->_physics == nullptr) continue;
    for (const PhysicsBodyPlace& place : listRigidBodies(*level->_physics)) {
      const char* name = place.entity != nullptr && !place.entity->_name.isEmpty() ? place.entity->_name.c_str() : "-";
      std::fprintf(out, "%s %.9f %.9f %.9f %s %s\n", name, static_cast<double>(place.position.x),
                   static_cast<double>(place.position.y), static_cast<double>(place.position.z),
                   place.asleep ? "asleep" : "awake", collisionTypeName(place.type));
    }
  }
}

int entitiesAlive() {
  int count = 0;
  const Game* game = Game::findInstance();
  if (game == nullptr || game->_levels == nullptr) return count;
  for (int i = 0; i < game->_levels->getCount(); ++i) count += entityCount(game->_levels->getAt(i));
  return count;
}

// What start-up loaded, printed in the first frame.
void printLoaded() {
  const BuildData* build = BuildData::getInstance();
  std::printf("pyrewell: build \"%s\", device kind %d\n", build != nullptr ? build->_version.c_str() : "",
              DeviceSystem::getDeviceKind());
  std::printf("pyrewell: levels: %s\n", levelSummary().c_str());
  // The root file only when it was loaded: without it the UI runs on an
  // empty root.
  const TrellisInstance* ui = TrellisInstance::findInstance();
  if (ui != nullptr && ui->_rootDir != nullptr) {
    std::printf("pyrewell: UI root %s\n", ui->_rootDir->getPath());
  } else {
    std::printf("pyrewell: UI root none (an empty root)\n");
  }
  // The renderer the framework renderer chose for the device and project.
  const Renderer* renderer = Renderer::findInstance();
  const Render::kwRendererInfo* info = renderer != nullptr ? renderer->_renderer : nullptr;
  const char* rendererName = info != nullptr ? info->getName().c_str() : nullptr;
  std::printf("pyrewell: renderer \"%s\"\n", info == nullptr ? "none" : rendererName != nullptr ? rendererName : "");
  // The images diffuse materials fall back on, when the data has them.
  const auto loadedImage = [](const char* handle) {
    Core::kwObject* object = Core::kwHandle(Core::kwHandleName(handle)).getObject();
    return object != nullptr && object->isOfType(Gfx::kwImage2::getClassMetaSafe());
  };
  std::printf("pyrewell: fallback images \"default.image\" %s, \"missing.image\" %s\n",
              loadedImage("default.image") ? "loaded" : "absent", loadedImage("missing.image") ? "loaded" : "absent");
  const KilnworksSystems* systems = KilnworksSystems::findInstance();
  if (const SmokeTestManager* smoke = FrameworkEngineServices::smokeTestManager();
      systems != nullptr && systems->_smokeTestList != nullptr && smoke != nullptr && smoke->_tests != nullptr) {
    std::string names;
    for (int i = 0; i < smoke->_tests->getCount(); ++i) {
      if (!names.empty()) names += ", ";
      names += smoke->_tests->getAt(i)->_testName.c_str();
    }
    std::printf("pyrewell: smoke tests: %s\n", names.empty() ? "none" : names.c_str());
  }
  std::fflush(stdout);
}

const std::vector<GameProgram::HostOptions::KeyPress> kNoKeys;

void onStep(const char* step, void* user) {
  Run& run = *static_cast<Run*>(user);
  if (std::strcmp(step, "Utils::kwFrameTime::update") == 0) {
    ++run.frames;
    gFramesRun.store(run.frames);
    if (run.frames == 1) {
      printLoaded();
      run.firstFrameCpu = processSeconds();
      gFirstFrameCpu.store(run.firstFrameCpu);
      if (run.capture != nullptr && !run.capture->attach(FrameworkEngineServices::shared().getLayer())) {
        if (KilnworksSystems* systems = KilnworksSystems::findInstance()) systems->requestQuit();
      }
    }
    if (run.touches != nullptr && run.touchSource != nullptr) {
      if (!run.touchSourceAttached && run.delegate != nullptr && run.delegate->viewController() != nullptr) {
        if (PlatformView::EaglInputView* view = run.delegate->viewController()->eaglInputView()) {
          view->attach(run.touchSource);
          run.touchSourceAttached = true;
        }
      }
      if (run.touchSourceAttached) run.touches->deliver(run.frames, *run.touchSource);
    }
    if (run.hud) GameProgram::hudFrame();
    if (run.printScreenFrame > 0 && run.frames == run.printScreenFrame) Input::press("Print Screen");
    if (run.printScreenFrame > 0 && run.frames == run.printScreenFrame + 1) Input::releaseAll();
    // Keys held for their frame, as the keyboard device's signals: let go
    // at the start of the next.
    std::vector<int> keysNow;
    for (const GameProgram::HostOptions::KeyPress& press : run.keys != nullptr ? *run.keys : kNoKeys) {
      if (run.frames == press.frame) keysNow.insert(keysNow.end(), press.inputs.begin(), press.inputs.end());
    }
    run.keyboard.frame(keysNow);
    if (run.toys != nullptr) run.toys->beforeUpdate(static_cast<float>(run.fixedStep));
    if (run.online != nullptr) {
      run.online->frame();
      if (run.online->finished()) {
        if (KilnworksSystems* systems = KilnworksSystems::findInstance()) systems->requestQuit();
      }
    }
    if ((run.frameLimit > 0 && run.frames >= run.frameLimit) || gTimeLimitPassed) {
      if (KilnworksSystems* systems = KilnworksSystems::findInstance()) systems->requestQuit();
    }
  } else if (std::strcmp(step, "Gui::kwGuiContext::update") == 0) {
    if (run.menus != nullptr) run.menus->beforeUpdate(Gui::kwGuiContext::findInstance(), run.frames);
  } else if (std::strcmp(step, "Renderer::update") == 0) {
    // The step after the GUI's update.
    if (run.menus != nullptr) run.menus->afterUpdate(Gui::kwGuiContext::findInstance());
  } else if (std::strcmp(step, "Statistics::update") == 0) {
    run.lastFrameCpu = processSeconds();
    if (run.toys != nullptr) run.toys->afterUpdate();
    if (run.capture != nullptr) run.capture->writePending();
  } else if (std::strcmp(step, "KilnworksSystems::finishGraphics") == 0) {
    // The first step of shut-down: the levels as the last frame left them.
    run.levels = levelSummary();
    run.entities = entitiesAlive();
    run.bodies = bodiesAlive();
    if (run.bodiesOut != nullptr) writeBodies(run.bodiesOut);
    run.sound = GameProgram::soundSummary();
    run.lights = lightSummary();
    if (const TrellisInstance* ui = TrellisInstance::findInstance()) {
      run.uiMenus = ui->getMenusOpened();
      run.uiClicks = ui->getClicksHandled();
    }
    noteDrawing(run);
    if (!run.classesFile.empty()) run.classesWritten = writeRegisteredClasses(run.classesFile);
    if (run.hud) GameProgram::hudRelease();
    // The engine is still up: the last kept frames are handed over, and
    // every frame is written before the summary counts them.
    if (run.capture != nullptr) run.capture->finish();
  }
}

}  // namespace

int main(int argc, char** argv) {
  GameProgram::HostOptions options;
  std::string error;
  if (!GameProgram::parseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "pyrewell: %s\n%s", error.c_str(), GameProgram::usageText(argv[0]).c_str());
    return 2;
  }
  if (options.help) {
    std::printf("Pyrewell - Kilnworks based game prototyping environment, version 1.00\n%s",
                GameProgram::usageText(argv[0]).c_str());
    return 0;
  }
  InputSequence touches;
  if (!options.inputFile.empty() &&
      !touches.load(options.inputFile, static_cast<float>(options.windowWidth),
                    static_cast<float>(options.windowHeight), error)) {
    std::fprintf(stderr, "pyrewell: %s\n", error.c_str());
    return 2;
  }
  GameProgram::OnlineSettings onlineSettings;
  if (!options.onlineSettings.empty() && !GameProgram::readOnlineSettings(options.onlineSettings, onlineSettings, error)) {
    std::fprintf(stderr, "pyrewell: %s\n", error.c_str());
    return 2;
  }
  ToyScript toyScript;
  if (!options.toysFile.empty() && !loadToyScript(options.toysFile, toyScript, error)) {
    std::fprintf(stderr, "pyrewell: %s: %s\n", options.toysFile.c_str(), error.c_str());
    return 255;
  }
  if (options.timeout > 0.0) startWatchdog(options.timeout);

  PlatformRunLoop::RunLoop& loop = PlatformRunLoop::RunLoop::main();
  // The online run talks to servers: its frames run in real time.
  if (options.online) {
    loop.setRealTime();
  } else {
    loop.setVirtualTime(options.fixedStep);
  }
  LoopTicks ticks(loop);
  Core::kwSystemTime::initialize(&ticks);

  PlatformShell::Application& application = PlatformShell::Application::shared();
  application.setRunLoop(loop);
  PlatformShell::Screen screen;
  screen.bounds = PlatformShell::Rect{0.0f, 0.0f, static_cast<float>(options.windowWidth),
                                      static_cast<float>(options.windowHeight)};
  application.setMainScreen(screen);
  application.setOpenUrlAllowed(options.allowOpenUrl);
  LightMappedModel::_verifyLightMapHash = options.verifyLightMaps;
  if (!options.hardwareModel.empty()) PlatformShell::DeviceFacts::setHardwareModelOverride(options.hardwareModel.c_str());
  if (options.processors > 0) PlatformShell::DeviceFacts::setProcessorCountOverride(options.processors);
  if (!options.language.empty()) setenv("LC_ALL", options.language.c_str(), 1);
  if (!options.documents.empty()) DeviceSystem::setDocumentsDirectory(options.documents.c_str());
  FrameworkEngineServices::shared().setHeadless(options.headless);
  FrameworkEngineServices::shared().setNoRender(options.noRender);
  VfxSystem::setInlineBatches(options.vfxInline);
  // Presents keep a copy of the frame (screenshots read it).
  FrameworkEngineServices::shared().setCapturesFrames(!options.noRender);
  Render::kwSetScreenshotFolder(DeviceSystem::getDocumentsDirectory().c_str());
  if (options.debugLinkPort >= 0) DotNet::requestDebuggerLink(options.debugLinkHost.c_str(), options.debugLinkPort);
  // The engine's files are found from the program's folder; the data files
  // carry lower-case names.
  if (const std::filesystem::path folder = programFolder(); !folder.empty()) {
    Core::kwSetProgramFolder(folder.string().c_str());
  }
  // "mem:" (the save data's media) is the program's documents folder, made
  // when it is missing (the save data makes its folders inside it).
  {
    const std::string documents = DeviceSystem::getDocumentsDirectory();
    std::error_code made;
    std::filesystem::create_directories(documents, made);
    Core::kwSetDocumentsFolder(documents.c_str());
  }
  Core::kwSetLowerCaseNativeNames(true);
  KilnworksSystems::setLocalDataRoot(options.dataRootGiven ? engineDataRoot(options.dataRoot).c_str()
                                                           : options.dataRoot.c_str());

  std::vector<char*> arguments;
  for (std::string& argument : options.gameArguments) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  Shell::setArguments(static_cast<int>(arguments.size()) - 1, arguments.data());

  GameProgram::installOnlineNotificationLayer();
  GameProgram::installSoundLayer();
  if (!GameProgram::setSoundOutput(options.audioOut, error)) {
    std::fprintf(stderr, "pyrewell: %s\n", error.c_str());
    return 255;
  }
  GameProgram::installMovieLayer();
  // The physics world on Bullet and the model component.
  installPhysicsModule();
  installModelComponentClasses();
  installGameComponentClasses();
  // The game module's orientations and classes, which the delegate's
  // launch brings in.
  installGameModule();
  installFrameworkClass("PlinthTagList", &PlinthTagList::getClassMetaSafe);
  installFrameworkClass("PlinthTag", &PlinthTag::getClassMetaSafe);
  installFrameworkClass("PlinthController", &PlinthController::getClassMetaSafe);
  installGraphicsRenderLayer();
  // The online manager starts the layer when its settings switch it on.
  LoamfastOnline::install();

  // Opened now, so that a file that cannot be written stops the run before
  // its first frame.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> bodiesOut(nullptr, &std::fclose);
  if (!options.bodiesOut.empty()) {
    bodiesOut.reset(std::fopen(options.bodiesOut.c_str(), "w"));
    if (bodiesOut == nullptr) {
      std::fprintf(stderr, "pyrewell: --bodies-out: cannot write \"%s\": %s\n", options.bodiesOut.c_str(),
                   std::strerror(errno));
      return 255;
    }
  }

  Run run;
  run.loop = &loop;
  run.frameLimit = options.frames;
  run.printScreenFrame = options.printScreenFrame;
  run.keys = &options.keyPresses;
  GameProgram::MenuDriver menus(options.menuOpens, options.menuClicks);
  run.menus = &menus;
  run.bodiesOut = bodiesOut.get();
  // Lives to the end of the process: the layer's present hook refers to it.
  static GameProgram::FrameCapture capture(options.captureFolder, options.captureEvery);
  if (!options.captureFolder.empty() && !options.noRender) run.capture = &capture;
  run.hud = options.hud && !options.noRender;
  run.classesFile = options.classesFile;
  PlatformView::ScriptedTouchSource touchSource;
  if (!options.inputFile.empty()) {
    run.touches = &touches;
    run.touchSource = &touchSource;
  }
  GameProgram::OnlineRun online;
  if (options.online) {
    const bool started = options.onlineSettings.empty() ? online.start(onlineFolder(options), error)
                                                        : online.startWithSettings(onlineSettings, error);
    if (!started) {
      std::fprintf(stderr, "pyrewell: %s\n", error.c_str());
      return 1;
    }
    run.online = &online;
  }
  std::unique_ptr<ToyScriptFeed> toys;
  if (!options.toysFile.empty()) {
    toys = std::make_unique<ToyScriptFeed>(PlatformAccessory::AccessoryManager::shared(), std::move(toyScript));
    run.toys = toys.get();
    run.fixedStep = options.fixedStep;
  }
  Framework::setStepListener(&onStep, &run);
  gFrameStep = options.fixedStep;
  Framework::setSecondSignalHook(&onSecondSignal);
  PyrewellAppDelegate delegate;
  run.delegate = &delegate;
  int code = application.run(delegate);
  // The run ended by the watchdog, or by an online log-on that failed.
  if (gTimeLimitPassed) code = 124;
  // A run a signal ended through its next frame is not a finished one.
  if (code == 0 && Framework::getQuitSignal() != 0) code = 128 + Framework::getQuitSignal();
  if (code == 0 && options.online && online.failed()) code = 1;
  Framework::setStepListener(nullptr, nullptr);
  // A debug menu option whose path was not there did nothing: the run fails
  // as one with a bad option does (unless it failed already).
  for (const std::string& line : menus.unreached()) {
    std::fprintf(stderr, "pyrewell: %s\n", line.c_str());
    if (code == 0) code = 2;
  }
  // A sound file that could not be written whole fails the run.
  if (std::string audioError; !GameProgram::closeSoundOutput(audioError)) {
    std::fprintf(stderr, "pyrewell: %s\n", audioError.c_str());
    if (code == 0) code = 1;
  }
  // Captured frames that could not be written fail the run.
  if (run.capture != nullptr && run.capture->failures() > 0) {
    std::fprintf(stderr, "pyrewell: %lld captured frames could not be written to '%s'\n", run.capture->failures(),
                 options.captureFolder.c_str());
    if (code == 0) code = 1;
  }
  // A save that cannot be kept (its folder's path too long) fails the run.
  if (SaveData::getPathsTooLong() > 0) {
    std::fprintf(stderr, "pyrewell: the game's save could not be kept: its path is too long (see the report above)\n");
    if (code == 0) code = 1;
  }
  if (bodiesOut != nullptr && std::fclose(bodiesOut.release()) != 0) {
    std::fprintf(stderr, "pyrewell: --bodies-out: \"%s\" was not written whole\n", options.bodiesOut.c_str());
    if (code == 0) code = 1;
  }
  const int toysSeen = PlinthController::arrivalsSeen();
  toys.reset();
  online.shutDown();
  const std::string onlineSummary =
      options.online ? ", online status " + std::to_string(online.status()) + " user " + std::to_string(online.userId())
                     : std::string(", online off");
  // The --online run's analytics collector: the named events it received.
  const std::string analyticsSummary = options.online ? online.analyticsSummary() : std::string();
  const std::string contentSummary = options.online ? online.contentSummary() : std::string();

  // The --online run's save slot: the scripts' pushes and pulls that succeeded.
  const std::string cloudSummary = options.online ? ", cloud " + std::to_string(LoamfastInterface::getCloudPushes()) +
                                                        " pushed " + std::to_string(LoamfastInterface::getCloudPulls()) +
                                                        " pulled"
                                                  : std::string();
  const std::string emergencySummary = options.online ? online.emergencySummary() : std::string();

  if (options.passes) {
    std::string line = "pyrewell: draw calls by pass:";
    for (size_t i = 0; i < run.passDrawCalls.size(); ++i) {
      line += (i == 0 ? " \"" : ", \"") + run.passDrawCalls[i].first + "\" " + std::to_string(run.passDrawCalls[i].second);
    }
    if (run.passDrawCalls.empty()) line += " none";
    std::printf("%s\n", line.c_str());
  }
  if (!run.classesWritten) std::fprintf(stderr, "pyrewell: the classes could not be written to %s\n", run.classesFile.c_str());
  const long long frames = run.frames;
  // Every frame lasts the fixed step; the CPU time runs from the start of
  // the first frame to the end of the last.
  const double virtualSeconds = static_cast<double>(frames) * options.fixedStep;
  const double cpuPerFrame = frames > 0 ? (run.lastFrameCpu - run.firstFrameCpu) / static_cast<double>(frames) : 0.0;
  const std::string soundInstances = GameProgram::soundInstanceSummary();
  const std::string captured =
      run.capture != nullptr ? ", " + std::to_string(run.capture->written()) + " frames captured" : std::string();
  const std::string physicsSummary = ", bodies at rest " + std::to_string(run.bodies.resting) + " of " +
                                     std::to_string(run.bodies.bodies) + ", contacts " +
                                     std::to_string(getCollisionMessagesDelivered());
  std::printf("pyrewell: %lld frames, %.3f s of virtual time, %.3f ms of CPU per frame, levels at the end: %s, "
              "%d entities, sound %s, %d frames drawn, %d draw calls per frame, %d render packages per frame%s, "
              "script calls %ld, kv %d set %d read%s%s, toys %d seen"
              "%s%s%s%s%s%s, effects %lld spawned, %d alive"
              ", ui menus %d opened, clicks %d, debug menus %d shown, save %d written %d read, exit code %d\n",
              frames, virtualSeconds, cpuPerFrame * 1000.0, run.levels.empty() ? "none" : run.levels.c_str(),
              run.entities, run.sound.c_str(), run.framesDrawn, run.drawCalls, run.renderPackages, captured.c_str(),
              DotNetComponent::getScriptCallCount(), LoamfastInterface::getUserCacheWrites(),
              LoamfastInterface::getUserCacheReads(), onlineSummary.c_str(), physicsSummary.c_str(), toysSeen,
              analyticsSummary.c_str(), contentSummary.c_str(), cloudSummary.c_str(), emergencySummary.c_str(),
              run.lights.c_str(),
              soundInstances.c_str(), run.effectsSpawned, run.effectsAlive, run.uiMenus, run.uiClicks, menus.shown(), SaveData::getFilesWritten(),
              SaveData::getFilesRead(), code);
  return code;
}
