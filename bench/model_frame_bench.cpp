// The program's frame over a level of 1,000 model entities (the sample
// cube, 100 to a row on the ground under a camera and a sun), brought up in
// this process as the program brings it up (the application, its delegate,
// the graphics render layer on the headless device) and run in run mode on
// virtual time, against the plain walk of bench/plain_walk.h over the same
// scene-graph nodes: a copy of the tree under every scene pass's model
// node, made once the level's models are in. The two run by turns, a frame
// of one then a frame of the other, inside the frame loop: ours is the
// time from one frame's start to the next (the whole Framework::update,
// the traversal, its draw calls and the present), the walk's turn stands
// outside it. The level is generated here, packed by the object saver
// into a scratch data root that links the sample data's folders.
//
// Under valgrind --tool=callgrind --collect-atstart=no only the turns on
// the null table are counted.
//
// Rows: "frame_us" ours (the best of the turns), "update_us" the same
// frame up to its render step (the framework's update alone, no drawing),
// "render_us" the render step (traversal, draw calls, present), "plain_us"
// the plain walk, "ratio" frame over plain (goal: at most 2), "nodes" the
// walk's node count, "packages" the render packages of the frame.
// After the turns, levels of 1,000 and 10,000 cubes are loaded beside the
// running one and unloaded, by rounds: "load_unload_us_per_model_N" the
// best round's processor time per model, "load_unload_growth" the cost per
// model at 10,000 over the one at 1,000 (goal: at most 1.5).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/best_of_turns.h"
#include "bench/plain_walk.h"
#include "components/light/game_components.h"
#include "components/media/media_components.h"
#include "components/model/model_component.h"
#include "components/physics/world/physics_world.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/file_context.h"
#include "core/io/kwz/kwz_saver.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/settings/registry.h"
#include "framework/app/framework.h"
#include "framework/app/framework_engine_services.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/pyrewell_app_delegate.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/registration/framework_classes.h"
#include "framework/systems/kilnworks_systems.h"
#include "game/module/wyl3_module.h"
#include "gfx/device/gl/gl_dispatch.h"
#include "game/render_layer/graphics_render_layer.h"
#include "math/aa_box.h"
#include "movie/player/movie_registration.h"
#include "plinth/script/plinth_controller.h"
#include "platform/runloop/run_loop.h"
#include "platform/shell/application.h"
#include "render/context/render_context.h"
#include "render/passes/render_pass.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KW_BENCH_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define KW_BENCH_TOGGLE_COLLECT() ((void)0)
#endif

namespace {

constexpr int kModels = 1000;
constexpr int kWarmFrames = 10;  // the level's models stream in meanwhile
constexpr int kTurns = 40;
// Levels of model entities loaded and unloaded beside the frame's level:
// the cost per model must stay flat ("load_unload_growth", the largest
// against the smallest, goal: at most 1.5).
constexpr int kLoadSizes[] = {1000, 10000};
constexpr int kLoadRounds = 3;

class LoopTicks final : public Core::kwTickSource {
 public:
  explicit LoopTicks(PlatformRunLoop::RunLoop& loop) : _loop(loop) {}
  uint64_t readTicks() override { return _loop.nowMicroseconds(); }
  uint64_t getTicksPerSecond() override { return 1000000; }

 private:
  PlatformRunLoop::RunLoop& _loop;
};

// The level of `models` cubes; the frame's level has a camera and a sun
// besides, the load-and-unload levels their cubes alone.
std::string levelText(int models, bool cameraAndSun) {
  std::string text = "<kwx>\n<dependency name=\"cube\" path=\"models:/cube/cube.kwz\"/>\n";
  if (cameraAndSun) text +=
      "<object refname=\"camera\" type=\"Entity\" root=\"true\"><var name=\"_transformComponent\" "
      "ref=\"this.cameraTransform\"/><var name=\"_components\" ref=\"this.cameraComponents\"/></object>\n"
      "<object refname=\"cameraComponents\" type=\"ComponentHashTable\" count=\"1\"><dictitem "
      "key=\"CameraComponent\" ref=\"this.cameraCamera\"/></object>\n"
      "<object refname=\"cameraCamera\" type=\"CameraComponent\"><var name=\"_fieldOfView\" value=\"57.8224\"/>"
      "<var name=\"_nearPlane\" value=\"0.1\"/><var name=\"_farPlane\" value=\"10000.0\"/>"
      "<var name=\"_cameraMode\" value=\"CFM_Perspective\"/></object>\n"
      "<object refname=\"cameraTransform\" type=\"TransformComponent\"><var name=\"_position\" value=\"0.0,-12.0,6.0\"/>"
      "<var name=\"_rotationAngles\" value=\"-25.0,0.0,0.0\"/></object>\n"
      "<object refname=\"sun\" type=\"Entity\" root=\"true\"><var name=\"_transformComponent\" "
      "ref=\"this.sunTransform\"/><var name=\"_components\" ref=\"this.sunComponents\"/></object>\n"
      "<object refname=\"sunTransform\" type=\"TransformComponent\"><var name=\"_rotationAngles\" "
      "value=\"-60.0,0.0,200.0\"/></object>\n"
      "<object refname=\"sunComponents\" type=\"ComponentHashTable\" count=\"1\"><dictitem key=\"SunComponent\" "
      "ref=\"this.sunLight\"/></object>\n"
      "<object refname=\"sunLight\" type=\"SunComponent\"><var name=\"_name\" value=\"sun\"/></object>\n";
  char line[768];
  for (int i = 0; i < models; ++i) {
    std::snprintf(line, sizeof line,
                  "<object refname=\"c%d\" type=\"Entity\" root=\"true\"><var name=\"_transformComponent\" "
                  "ref=\"this.c%dt\"/><var name=\"_components\" ref=\"this.c%dc\"/></object>\n"
                  "<object refname=\"c%dt\" type=\"TransformComponent\"><var name=\"_position\" "
                  "value=\"%.1f,%.1f,0.075\"/><var name=\"_scale\" value=\"0.15,0.15,0.15\"/></object>\n"
                  "<object refname=\"c%dc\" type=\"ComponentHashTable\" count=\"1\"><dictitem key=\"ModelComponent\" "
                  "ref=\"this.c%dm\"/></object>\n"
                  "<object refname=\"c%dm\" type=\"ModelComponent\"><var name=\"_modelFilename\" "
                  "value=\"models:/cube/cube.kwz\"/></object>\n",
                  i, i, i, i, -10.0 + (i % 100) * 0.2, -4.0 + (i / 100) * 0.4, i, i, i);
    text += line;
  }
  return text + "</kwx>\n";
}

// The best of a phase's turns, in seconds.
struct Phase {
  double frame = 1e30, update = 1e30, render = 1e30, plain = 1e30;
  int turns = 0;
  int packages = 0;
};

// A level of model entities loaded and unloaded while the program runs.
struct LoadTimes {
  int models = 0;
  std::string file;  // where it is packed
  std::string path;  // its name in the data root
  std::vector<double> best;  // by round: seconds, processor time of this thread
  bool whole = true;
};

struct Run {
  PlatformRunLoop::RunLoop* loop = nullptr;
  std::vector<LoadTimes> loads;
  std::string source;  // the level's text
  std::string levelFile;  // where it is packed
  bool written = false;
  int frames = 0;
  using clock = std::chrono::steady_clock;
  clock::time_point frameStart, renderStart;
  bool timing = false;
  // Phase 0 draws on the device's driver, phase 1 on the null table (the
  // same frame without drawing).
  // Phases by round: the program runs once a process (its Core cannot
  // start again), so each repetition of the row is one round of turns of
  // that one run; round r of phase p is phases[p * rounds + r].
  int rounds = 1;
  int round = 0;
  std::vector<Phase> phases;
  int phase = 0;
  Phase& current() { return phases[static_cast<size_t>(phase * rounds + round)]; }
  // The copy of the scene passes' trees.
  KwBench::PlainNode plainRoot;
  std::vector<std::unique_ptr<KwBench::PlainNode>> plainNodes;
  KwBench::PlainWalk walk;
  int geometries = 0;
  std::string passes;  // what each scene pass's tree gave the copy
};

KwBench::PlainNode* addPlain(Run& run, KwBench::PlainNode* parent, int kind) {
  run.plainNodes.emplace_back(new KwBench::PlainNode);
  run.plainNodes.back()->kind = kind;
  parent->children.push_back(run.plainNodes.back().get());
  return run.plainNodes.back().get();
}

// The plain copy of `node` and its subtree under `parent`.
void mirror(Run& run, KwBench::PlainNode* parent, Sg::kwNode* node) {
  if (node == nullptr) return;
  int kind = 0;
  if (node->isOfType(Sg::kwGeometry::getClassMetaSafe())) {
    kind = 3;
  } else if (node->isOfType(Sg::kwTransform::getClassMetaSafe()) ||
             node->isOfType(Sg::kwModelNode::getClassMetaSafe())) {
    kind = 2;
  } else if (node->isOfType(Sg::kwAttrSet::getClassMetaSafe())) {
    kind = 1;
  }
  KwBench::PlainNode* plain = addPlain(run, parent, kind);
  if (kind == 3) {
    plain->item = node;
    ++run.geometries;
  } else if (kind == 1) {
    plain->state = static_cast<Sg::kwAttrSet*>(node)->_attributes;
  } else if (kind == 2) {
    plain->matrix = node->isOfType(Sg::kwTransform::getClassMetaSafe()) ? static_cast<Sg::kwTransform*>(node)->_m
                                                                          : static_cast<Sg::kwModelNode*>(node)->_matrix;
  }
  if (node->_bound != nullptr && node->_bound->isOfType(Math::kwAABox::getClassMetaSafe())) {
    const auto* box = static_cast<const Math::kwAABox*>(node->_bound);
    plain->bounded = true;
    plain->min = box->_min;
    plain->max = box->_max;
  } else if (kind == 3) {
    // A geometry without a box is keyed at its origin.
    plain->min = plain->max = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  }
  if (!node->isOfType(Sg::kwGroup::getClassMetaSafe())) return;
  auto* group = static_cast<Sg::kwGroup*>(node);
  for (int i = 0; i < group->getChildCount(); ++i) mirror(run, plain, group->getChild(i));
}

struct SceneCopy final : Render::kwRenderPassVisitor {
  explicit SceneCopy(Run& r) : run(r) {}
  void visit(Render::kwRenderPass* pass) override {
    if (pass == nullptr || !pass->isOfType(Render::kwSceneRenderPass::getClassMetaSafe())) return;
    auto* scene = static_cast<Render::kwSceneRenderPass*>(pass);
    if (scene->_modelNode == nullptr) return;
    const size_t nodes = run.plainNodes.size();
    const int geometries = run.geometries;
    mirror(run, &run.plainRoot, scene->_modelNode);
    run.passes += std::string(run.passes.empty() ? "" : ", ") + "\"" + pass->getName().c_str() + "\" " +
                  std::to_string(run.plainNodes.size() - nodes) + " nodes " +
                  std::to_string(run.geometries - geometries) + " geometries";
  }
  Run& run;
};

void copyScene(Run& run) {
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  Render::kwRenderer* renderer = context != nullptr ? context->getRenderer() : nullptr;
  if (renderer == nullptr || renderer->_passManager == nullptr) return;
  SceneCopy copy(run);
  renderer->_passManager->visitRenderPasses(copy);
  if (const Render::kwRenderCamera* camera = context->getCamera("main")) {
    run.walk.projection.multiply(camera->_viewMatrix, camera->_projectionMatrix);
  }
}

// The directory's roots in the packed form, written to the file at `path`
// (a host path: the scratch root is the bench's own folder).
bool packLevel(Core::kwObjectDirectory* directory, const std::string& path) {
  Core::kwKWZSaver saver;
  saver.setDirectory(directory);
  const Core::kwNameList* names = directory->_useNameList ? directory->getNameList() : nullptr;
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    const Core::kwName* name = names != nullptr && i < names->getCount() ? &(*names)[i] : nullptr;
    saver.addRoot(directory->getObject(i), name != nullptr ? name->getText() : nullptr, nullptr);
  }
  std::vector<uint8_t> bytes;
  if (saver.write(&bytes) != 0) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The level's text, packed as the tools pack it (its model by name and
// path) into the file at `path`.
bool packSource(std::string text, const std::string& path) {
  const char* source = "ram:/models_level.kwx";
  Core::kwFileContext::getInstance()->addMemoryFile(source, text.data(), static_cast<uint32_t>(text.size()), true);
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  if (registry != nullptr) registry->setBool("Core/@blindDependencies", true);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  const bool written = directory->load(source, Core::kBlocking, nullptr) == 0 && packLevel(directory, path);
  Core::kwObjectRelease(directory);
  if (registry != nullptr) registry->setBool("Core/@blindDependencies", false);
  Core::kwFileContext::getInstance()->removeMemoryFile(source);
  return written;
}

// One load of a level of model entities beside the running one, and its
// unload; false when not every model reached the renderer.
bool loadAndUnloadModels(const LoadTimes& times) {
  Game* game = Game::getInstance();
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  if (game == nullptr || context == nullptr) return false;
  const int before = context->getModelCount();
  Game::setLoadingAllowed(true);
  Level* level = game->loadLevel(times.path.c_str(), true);
  // Their components start now, as the level's next update would start
  // them: each model goes to the renderer.
  if (EntityList* all = level != nullptr ? level->getAllEntities() : nullptr) {
    for (int i = 0; i < all->getCount(); ++i) all->getAt(i)->flushPendingComponents();
    Core::kwObjectRelease(all);
  }
  // (A level brings a model or two of its own besides.)
  const bool whole = level != nullptr && context->getModelCount() - before >= times.models;
  if (level != nullptr) game->unloadLevel(level);
  Game::setLoadingAllowed(false);
  return whole && context->getModelCount() == before;
}

// The load-and-unload rounds: every size once a round, so that a change of
// the machine's speed meets every size alike; the best round of each.
void timeLoads(Run& run) {
  for (LoadTimes& times : run.loads) times.best.assign(static_cast<size_t>(run.rounds), 1e30);
  for (int round = 0; round < kLoadRounds * run.rounds; ++round) {
    for (LoadTimes& times : run.loads) {
      const double start = KwBench::threadSeconds();
      times.whole = loadAndUnloadModels(times) && times.whole;
      double& best = times.best[static_cast<size_t>(round / kLoadRounds)];
      best = std::min(best, KwBench::threadSeconds() - start);
    }
  }
}

double seconds(Run::clock::time_point from, Run::clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void onStep(const char* step, void* user) {
  Run& run = *static_cast<Run*>(user);
  if (std::strcmp(step, "MemorySystem") == 0) {
    // The level's text is read whole: scratch memory of its size.
    if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->setInt("Memory/@temporaryPoolKiB", 65536);
    return;
  }
  if (std::strcmp(step, "createFrameworkMetaObjects") == 0) {
    createFrameworkMetaObjects();
    run.written = packSource(run.source, run.levelFile);
    for (LoadTimes& times : run.loads) run.written = packSource(levelText(times.models, false), times.file) && run.written;
    return;
  }
  if (std::strcmp(step, "KilnworksSystems::render") == 0) {
    if (run.timing) run.renderStart = Run::clock::now();
    return;
  }
  if (std::strcmp(step, "Utils::kwFrameTime::update") != 0) return;
  const Run::clock::time_point now = Run::clock::now();
  Phase& phase = run.current();
  if (run.timing) {
    phase.frame = std::min(phase.frame, seconds(run.frameStart, now));
    phase.update = std::min(phase.update, seconds(run.frameStart, run.renderStart));
    phase.render = std::min(phase.render, seconds(run.renderStart, now));
    ++phase.turns;
  }
  ++run.frames;
  if (run.frames == kWarmFrames) copyScene(run);
  if (phase.turns >= kTurns && run.round + 1 < run.rounds) {
    ++run.round;
  } else if (phase.turns >= kTurns) {
    // The frame before has drawn whole: the next table can go in.
    KilnworksSystems::finishRendering();
    if (run.phase == 0) {
      run.phase = 1;
      run.round = 0;
      Gfx::kwInstallGlDispatch(nullptr);
      run.timing = false;  // one frame on the null table before the turns
      run.frameStart = Run::clock::now();
      // Under callgrind (--collect-atstart=no) the null table's turns are
      // counted, both sides: Framework::update against PlainWalk::frame.
      KW_BENCH_TOGGLE_COLLECT();
      return;
    }
    KW_BENCH_TOGGLE_COLLECT();
    Gfx::kwInstallGlDispatch(Gfx::kwGetDriverGlDispatch());
    timeLoads(run);
    if (KilnworksSystems* systems = KilnworksSystems::findInstance()) systems->requestQuit();
    run.timing = false;
    return;
  }
  if (run.frames >= kWarmFrames) {
    // The walk's turn, outside our frame.
    const Run::clock::time_point start = Run::clock::now();
    run.walk.frame(&run.plainRoot);
    benchmark::DoNotOptimize(run.walk.list.data());
    phase.plain = std::min(phase.plain, seconds(start, Run::clock::now()));
    if (const Render::kwRenderContext* context = Render::kwRenderContext::findInstance())
      phase.packages = context->getLastRenderPackages();
  }
  run.timing = run.frames >= kWarmFrames;
  run.frameStart = Run::clock::now();
}

// A scratch data root: a link to every folder of the sample data but the
// levels, whose folders are linked one by one beside the generated one.
std::string makeDataRoot() {
  namespace fs = std::filesystem;
  char folder[] = "/tmp/kw_model_frame_XXXXXX";
  if (mkdtemp(folder) == nullptr) return {};
  const fs::path root(folder);
  const fs::path sample(KW_BENCH_SAMPLE_ROOT);
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(sample, error)) {
    if (entry.path().filename() == "levels") continue;
    fs::create_symlink(entry.path(), root / entry.path().filename(), error);
  }
  fs::create_directories(root / "levels" / "models", error);
  for (const fs::directory_entry& entry : fs::directory_iterator(sample / "levels", error))
    fs::create_symlink(entry.path(), root / "levels" / entry.path().filename(), error);
  return root.string();
}

// The repetitions asked for on the command line (Google Benchmark's flag).
int gRepetitions = 1;

// The program's one run in this process, with a round of turns for each
// repetition; the code it ended with.
int runProgram(Run& run) {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  const std::string dataRoot = makeDataRoot();
  if (dataRoot.empty()) return 1;
  run.rounds = std::max(1, gRepetitions);
  run.phases.assign(static_cast<size_t>(2 * run.rounds), Phase{});
  run.source = levelText(kModels, true);
  run.levelFile = dataRoot + "/levels/models/models.kwz";
  for (int models : kLoadSizes) {
    char name[64];
    std::snprintf(name, sizeof name, "m%d/m%d.kwz", models, models);
    LoadTimes times;
    times.models = models;
    times.file = dataRoot;
    times.file.append("/levels/").append(name);
    times.path = std::string("levels:/").append(name);
    std::filesystem::create_directories(std::filesystem::path(times.file).parent_path());
    run.loads.push_back(times);
  }
  int code = 1;
  {
    PlatformRunLoop::RunLoop& loop = PlatformRunLoop::RunLoop::main();
    loop.setVirtualTime(1.0 / 30.0);
    LoopTicks ticks(loop);
    Core::kwSystemTime::initialize(&ticks);
    PlatformShell::Application& application = PlatformShell::Application::shared();
    application.setRunLoop(loop);
    PlatformShell::Screen screen;
    screen.bounds = PlatformShell::Rect{0.0f, 0.0f, 512.0f, 384.0f};
    application.setMainScreen(screen);
    FrameworkEngineServices::shared().setHeadless(true);
    Core::kwSetLowerCaseNativeNames(true);
    // The data root is found from the program's folder.
    Core::kwSetProgramFolder(dataRoot.c_str());
    KilnworksSystems::setLocalDataRoot("./");
    static char program[] = "pyrewell", level[] = "-l", path[] = "levels:/models/models.kwz", runMode[] = "-r";
    static char* argv[] = {program, level, path, runMode, nullptr};
    Shell::setArguments(4, argv);
    installPhysicsModule();
    installModelComponentClasses();
    installGameComponentClasses();
    installGameModule();
    installGraphicsRenderLayer();
    // The classes the program's script libraries bind, as the program has them.
    Framework::setModuleRegistration(Framework::kModuleMovie, &Movie::kwRegisterMovieModule);
    registerMediaComponentClasses();
    installFrameworkClass("PlinthTagList", &PlinthTagList::getClassMetaSafe);
    installFrameworkClass("PlinthTag", &PlinthTag::getClassMetaSafe);
    installFrameworkClass("PlinthController", &PlinthController::getClassMetaSafe);
    run.loop = &loop;
    Framework::setStepListener(&onStep, &run);
    PyrewellAppDelegate delegate;
    code = application.run(delegate);
    Framework::setStepListener(nullptr, nullptr);
  }
  std::filesystem::remove_all(dataRoot);
  return code;
}

void BM_ProgramFrameModelsTurns(benchmark::State& state) {
  static Run run;
  static const int code = runProgram(run);
  static int repetition = 0;
  const int round = std::min(repetition++, run.rounds - 1);
  for (auto _ : state) benchmark::DoNotOptimize(round);
  if (!run.written || code != 0 || run.phases.back().turns < kTurns) {
    state.SkipWithError("the level did not run its frames");
    return;
  }
  const Phase& drawn = run.phases[static_cast<size_t>(round)];
  const Phase& bare = run.phases[static_cast<size_t>(run.rounds + round)];
  state.counters["frame_us"] = bare.frame * 1e6;
  state.counters["update_us"] = bare.update * 1e6;
  state.counters["render_us"] = bare.render * 1e6;
  state.counters["plain_us"] = bare.plain * 1e6;
  state.counters["ratio"] = bare.plain > 0 ? bare.frame / bare.plain : 0;
  state.counters["drawn_frame_us"] = drawn.frame * 1e6;
  state.counters["drawn_render_us"] = drawn.render * 1e6;
  state.counters["drawn_plain_us"] = drawn.plain * 1e6;
  state.counters["drawn_ratio"] = drawn.plain > 0 ? drawn.frame / drawn.plain : 0;
  state.counters["nodes"] = static_cast<double>(run.plainNodes.size());
  state.counters["geometries"] = run.geometries;
  state.counters["packages"] = bare.packages;
  state.counters["drawn_packages"] = drawn.packages;
  state.counters["list"] = static_cast<double>(run.walk.list.size());
  state.SetLabel(run.passes);
  for (const LoadTimes& times : run.loads) {
    if (!times.whole) state.SkipWithError("a level of model entities did not reach the renderer whole");
    state.counters["load_unload_us_per_model_" + std::to_string(times.models)] =
        times.best[static_cast<size_t>(round)] / times.models * 1e6;
  }
  const LoadTimes& first = run.loads.front();
  const LoadTimes& last = run.loads.back();
  state.counters["load_unload_growth"] = (last.best[static_cast<size_t>(round)] / last.models) /
                                         (first.best[static_cast<size_t>(round)] / first.models);
}
BENCHMARK(BM_ProgramFrameModelsTurns)->Unit(benchmark::kMicrosecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Read before Google Benchmark takes its flags out of argv.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0) gRepetitions = std::atoi(argv[i] + 24);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
