// The frame loop's CPU cost per frame in virtual time (every frame one
// fixed step of 1/30 s on a clock only the benchmark moves): the whole
// frame with an empty level, and with a level of 1,000 or 10,000 entities in
// run mode, each carrying its transform and one native component, where the
// level's walk calls the update of every table component that takes part.
// The peer makes the same virtual calls on the same components (the table
// components) from a plain std::vector, after the same frame with the
// entities' level switched off and the empty level on. The per-entity
// figures (the frame with the entities less the frame with the empty level,
// against the vector walk alone) are printed at the end, with the figure
// against the frame with no level on (which counts the level's own work of
// the frame, its systems, as the entities'), and the sub-level's walk alone
// (SubLevelWalk: no frame around it).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <ctime>
#include <list>
#include <string>
#include <vector>

#include "bench/best_of_turns.h"
#include "components/component/component.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/system_time.h"
#include "devtools/debug/debug_tools.h"
#include "framework/app/build_data.h"
#include "framework/app/framework.h"
#include "framework/registration/framework_classes.h"
#include "framework/entity/entity.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "framework/systems/kilnworks_systems.h"
#include "ui/functional/trellis_domain.h"

// One component whose update adds the step.
class CountingComponent : public Component {
  KW_CLASS(CountingComponent, Component, KW_NO_FIELDS)
 public:
  explicit CountingComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onUpdate(float step) override { total += step; }
  float total = 0.0f;
};
KW_REGISTER_CLASS(CountingComponent, KW_NO_FIELDS)

namespace {

constexpr uint64_t kFrameMicroseconds = 33333;

struct ManualTicks : Core::kwTickSource {
  uint64_t now = 1;
  uint64_t readTicks() override { return now; }
  uint64_t getTicksPerSecond() override { return 1000000; }
};

std::list<std::string> gTexts;

void writeDataFile(const std::string& path, const std::string& objects) {
  gTexts.push_back("<kwx>\n" + objects + "</kwx>\n");
  const std::string source = "ram:/source" + std::to_string(gTexts.size()) + ".kwx";
  std::string& data = gTexts.back();
  Core::kwFileContext::getInstance()->addMemoryFile(source.c_str(), data.data(), static_cast<uint32_t>(data.size()),
                                                    true);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  directory->load(source.c_str(), Core::kBlocking, nullptr);
  Core::kwObjectSaver::findSaverByExtension("kwz")->write(directory, path.c_str(), nullptr);
  Core::kwObjectRelease(directory);
}

// The data start-up needs, written once the framework's classes exist.
void onStep(const char* step, void*) {
  if (std::string(step) != "createFrameworkMetaObjects") return;
  createFrameworkMetaObjects();
  writeDataFile("ram:/data/system/build.kwz", "<object refname=\"info\" type=\"BuildData\" root=\"true\"/>\n");
  writeDataFile("ram:/data/system/DeviceArchives.kwz",
                "<object refname=\"archives\" type=\"DeviceArchivesInfo\" root=\"true\"/>\n");
  writeDataFile("ram:/data/project/pyrewell-shared/pyrewell_device_settings.kwz",
                "<object refname=\"settings\" type=\"DeviceSettings\" root=\"true\"/>\n");
  writeDataFile("ram:/data/project/ProjectData.kwz", "<object refname=\"project\" type=\"ProjectData\" root=\"true\"/>\n");
  writeDataFile("ram:/data/ui/trellisroot.kwz", "<object refname=\"root\" type=\"TrellisRoot\" root=\"true\"/>\n");
  writeDataFile("ram:/data/levels/pyrewell-shared/pyrewell_global/pyrewell_global.kwz",
                "<object refname=\"global\" type=\"PyrewellSettings\" root=\"true\"/>\n");
}

// One level of entities, each with a placed transform and a counting
// component, and the peer's list of the components its walk updates.
struct Scene {
  Level* level = nullptr;
  std::vector<Entity*> entities;       // held by the level
  std::vector<Component*> components;  // what the walk updates, in its order
  int count = 0;
};

struct Setup {
  Setup() {
    char program[] = "pyrewell";
    char* argv[] = {program, nullptr};
    KilnworksSystems::setLocalDataRoot("ram:/data/");
    Core::kwSystemTime::initialize(&ticks);
    Framework::setStepListener(&onStep, nullptr);
    Game::setLoadingAllowed(true);
    Framework::startup(1, argv);
    Framework::initialize();
    Game::setLoadingAllowed(false);
    Framework::setStepListener(nullptr, nullptr);
    CountingComponent::getClassMetaSafe();
    LiveEditStateManager::getInstance()->setState(LES_Run);
    for (int count : {1000, 10000}) scenes.push_back(makeScene(count));
    for (Scene& scene : scenes) scene.level->_enabled = false;
    // A level like the others with no entities.
    emptyLevel = Game::getInstance()->createLevel("bench0");
    frame();
    emptyLevel->_enabled = false;
  }
  Scene makeScene(int count) {
    Scene scene;
    scene.count = count;
    scene.level = Game::getInstance()->createLevel(("bench" + std::to_string(count)).c_str());
    SubLevel* sub = scene.level->getDefaultSubLevel();
    for (int i = 0; i < count; ++i) {
      Entity* entity = Entity::instantiateFromPool(nullptr);
      auto* component = CountingComponent::instantiateFromPool(nullptr);
      entity->addComponent(component);
      entity->setPosition(Math::kwVec3f(static_cast<float>(i % 100), static_cast<float>(i / 100), 0.0f), TES_PARENT);
      sub->addEntity(entity);
      scene.entities.push_back(entity);
      Core::kwObjectRelease(component);
      Core::kwObjectRelease(entity);
    }
    frame();  // the entities flush and start
    for (Entity* entity : scene.entities) {
      ComponentHashTable* table = entity->_components;
      for (int slot = 0; slot < table->getCapacity(); ++slot) {
        Component* component = table->componentAt(slot);
        if (takesPart(component)) scene.components.push_back(component);
      }
    }
    return scene;
  }
  static bool takesPart(const Component* c) {
    return c != nullptr && c->_enabled && c->isCreatedAndInitialized() && (c->_flags & kComponentPending) == 0;
  }
  ~Setup() {
    Game::setLoadingAllowed(true);
    Framework::shutdown();
    Game::setLoadingAllowed(false);
  }
  void frame() {
    ticks.now += kFrameMicroseconds;
    Framework::update();
  }
  static void walk(const Scene& scene) {
    const float step = static_cast<float>(kFrameMicroseconds) * 1e-6f;
    for (Component* component : scene.components) component->onUpdate(step);
  }
  Scene& scene(int count) { return scenes[count == 1000 ? 0 : 1]; }

  ManualTicks ticks;
  std::vector<Scene> scenes;
  Level* emptyLevel = nullptr;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

// Switches one level on for the lifetime of the object.
struct Live {
  explicit Live(Level* level) : level(level) { level->_enabled = true; }
  explicit Live(Scene& s) : Live(s.level) {}
  ~Live() { level->_enabled = false; }
  Level* level;
};

void FrameLoopEmptyLevel(benchmark::State& state) {
  Setup& s = setup();
  Live live(s.emptyLevel);
  for (auto _ : state) s.frame();
}

void FrameLoopEntities(benchmark::State& state) {
  state.SetLabel("peer: FrameLoopEmptyLevelAndVectorWalk");
  Setup& s = setup();
  Live live(s.scene(static_cast<int>(state.range(0))));
  for (auto _ : state) s.frame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FrameLoopEmptyLevelAndVectorWalk(benchmark::State& state) {
  Setup& s = setup();
  const Scene& scene = s.scene(static_cast<int>(state.range(0)));
  Live live(s.emptyLevel);
  for (auto _ : state) {
    s.frame();
    Setup::walk(scene);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void VectorWalk(benchmark::State& state) {
  Setup& s = setup();
  const Scene& scene = s.scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Setup::walk(scene);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The sub-level's walk alone, as the level calls it.
void SubLevelWalk(benchmark::State& state) {
  Setup& s = setup();
  SubLevel* sub = s.scene(static_cast<int>(state.range(0))).level->getDefaultSubLevel();
  const float step = static_cast<float>(kFrameMicroseconds) * 1e-6f;
  for (auto _ : state) sub->onUpdate(step, LES_Run);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(FrameLoopEmptyLevel);
BENCHMARK(FrameLoopEntities)->Arg(1000)->Arg(10000);
BENCHMARK(FrameLoopEmptyLevelAndVectorWalk)->Arg(1000)->Arg(10000);
BENCHMARK(VectorWalk)->Arg(1000)->Arg(10000);
BENCHMARK(SubLevelWalk)->Arg(1000)->Arg(10000);

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds per call of f over one run of n calls.
template <class F>
double perCall(int n, F f) {
  const double start = threadSeconds();
  for (int i = 0; i < n; ++i) f();
  return (threadSeconds() - start) / n;
}

void printPerEntity() {
  Setup& s = setup();
  for (Scene& scene : s.scenes) {
    const int frames = scene.count >= 10000 ? 200 : 2000;
    SubLevel* sub = scene.level->getDefaultSubLevel();
    const float step = static_cast<float>(kFrameMicroseconds) * 1e-6f;
    // The best of 15 runs of each, the runs of all five taken in turn so
    // that what the machine does meanwhile falls on all alike.
    double noLevel = 1e30;
    double empty = 1e30;
    double full = 1e30;
    double walk = 1e30;
    double subLevel = 1e30;
    for (int run = 0; run < 15; ++run) {
      noLevel = std::min(noLevel, perCall(frames, [&] { s.frame(); }));
      {
        Live live(s.emptyLevel);
        empty = std::min(empty, perCall(frames, [&] { s.frame(); }));
      }
      {
        Live live(scene);
        full = std::min(full, perCall(frames, [&] { s.frame(); }));
      }
      walk = std::min(walk, perCall(frames, [&] { Setup::walk(scene); }));
      // The sub-level's walk alone, called as the level calls it.
      subLevel = std::min(subLevel, perCall(frames, [&] { sub->onUpdate(step, LES_Run); }));
    }
    const double ours = (full - empty) / scene.count * 1e9;
    const double peer = walk / scene.count * 1e9;
    const double oursNoLevel = (full - noLevel) / scene.count * 1e9;
    std::printf("\nper frame: no level %.2f us, empty level %.2f us, %d entities %.2f us; %zu component updates per "
                "frame\n",
                noLevel * 1e6, empty * 1e6, scene.count, full * 1e6, scene.components.size());
    KwBench::printTurns("per entity (%d): frame loop %.2f ns, std::vector walk %.2f ns, ratio %.2f (goal: at most 1.25)\n",
                scene.count, ours, peer, peer > 0.0 ? ours / peer : 0.0);
    KwBench::printTurns("per entity (%d): against the frame with no level %.2f ns, ratio %.2f\n", scene.count, oursNoLevel,
                peer > 0.0 ? oursNoLevel / peer : 0.0);
    KwBench::printTurns("per entity (%d): the sub-level's walk alone %.2f ns, ratio %.2f to the std::vector walk\n",
                scene.count, subLevel / scene.count * 1e9, walk > 0.0 ? subLevel / walk : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printPerEntity();
  benchmark::Shutdown();
  return 0;
}
