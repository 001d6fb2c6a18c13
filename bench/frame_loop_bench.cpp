// The frame loop's CPU cost per frame in virtual time (every frame one
// fixed step of 1/30 s on a clock only the benchmark moves): the whole
// frame with an empty level, and with a level of 1,000 entities of one
// component each in run mode, where the level's walk calls the update of
// every component that takes part (the entity's own, and its transform and
// properties components when they do). The peer makes the same virtual
// calls on the same components from a plain std::vector, after the same
// frame with the level switched off. The per-entity figures (the frame with the entities less
// the empty frame, against the vector walk alone) are printed at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <ctime>
#include <list>
#include <string>
#include <vector>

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
#include "ui/trellis/trellis_root.h"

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

constexpr int kEntities = 1000;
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
    level = Game::getInstance()->createLevel("bench");
    SubLevel* sub = level->getDefaultSubLevel();
    for (int i = 0; i < kEntities; ++i) {
      Entity* entity = Entity::instantiateFromPool(nullptr);
      auto* component = CountingComponent::instantiateFromPool(nullptr);
      entity->addComponent(component);
      sub->addEntity(entity);
      entities.push_back(entity);
      counting.push_back(component);
      Core::kwObjectRelease(component);
      Core::kwObjectRelease(entity);
    }
    LiveEditStateManager::getInstance()->setState(LES_Run);
    frame();  // the entities flush and start
    // The peer's list: every component the level's walk updates, in its
    // order (the entity's transform and properties, then its table).
    for (size_t i = 0; i < entities.size(); ++i) {
      for (Component* component : {static_cast<Component*>(entities[i]->_transformComponent),
                                   static_cast<Component*>(entities[i]->_propertiesComponent)}) {
        if (takesPart(component)) components.push_back(component);
      }
      components.push_back(counting[i]);
    }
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
  void walk() {
    const float step = static_cast<float>(kFrameMicroseconds) * 1e-6f;
    for (Component* component : components) component->onUpdate(step);
  }

  ManualTicks ticks;
  Level* level = nullptr;
  std::vector<Entity*> entities;       // held by the level
  std::vector<Component*> counting;    // each entity's own component
  std::vector<Component*> components;  // what the walk updates
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void FrameLoopEmptyLevel(benchmark::State& state) {
  Setup& s = setup();
  s.level->_enabled = false;
  for (auto _ : state) s.frame();
  s.level->_enabled = true;
}

void FrameLoop1000Entities(benchmark::State& state) {
  state.SetLabel("peer: FrameLoopEmptyLevelAndVectorWalk");
  Setup& s = setup();
  for (auto _ : state) s.frame();
  state.SetItemsProcessed(state.iterations() * kEntities);
}

void FrameLoopEmptyLevelAndVectorWalk(benchmark::State& state) {
  Setup& s = setup();
  s.level->_enabled = false;
  for (auto _ : state) {
    s.frame();
    s.walk();
  }
  s.level->_enabled = true;
  state.SetItemsProcessed(state.iterations() * kEntities);
}

void VectorWalk1000(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    s.walk();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

BENCHMARK(FrameLoopEmptyLevel);
BENCHMARK(FrameLoop1000Entities);
BENCHMARK(FrameLoopEmptyLevelAndVectorWalk);
BENCHMARK(VectorWalk1000);

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds per call of f, the best of five runs of n calls.
template <class F>
double perCall(int n, F f) {
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    const double start = threadSeconds();
    for (int i = 0; i < n; ++i) f();
    best = std::min(best, (threadSeconds() - start) / n);
  }
  return best;
}

void printPerEntity() {
  Setup& s = setup();
  constexpr int kFrames = 2000;
  s.level->_enabled = false;
  const double empty = perCall(kFrames, [&] { s.frame(); });
  s.level->_enabled = true;
  const double full = perCall(kFrames, [&] { s.frame(); });
  const double walk = perCall(kFrames, [&] { s.walk(); });
  const double ours = (full - empty) / kEntities * 1e9;
  const double peer = walk / kEntities * 1e9;
  std::printf("\nper frame: empty level %.2f us, %d entities %.2f us; %zu component updates per frame\n", empty * 1e6,
              kEntities, full * 1e6, s.components.size());
  std::printf("per entity: frame loop %.2f ns, std::vector walk %.2f ns, ratio %.2f (goal: at most 1.25)\n", ours,
              peer, peer > 0.0 ? ours / peer : 0.0);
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
