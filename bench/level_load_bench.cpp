// Loading and unloading a level of 1,000, 10,000 and 50,000 entities (each
// an entity and its transform, as the level files of a game hold them):
// Game::loadLevel of a packed level file, then Game::unloadLevel, which
// frees the entities, their components and the file's objects. The time
// per entity must stay flat as the level grows: the figure for 50,000
// entities is at most 1.5 times the one for 1,000. The peer fills and
// empties a std::unordered_map of as many named records (a name, a
// position) by turns with ours, so that what the machine's caches do to
// large sets shows in both alike.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/best_of_turns.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/settings/registry.h"
#include "framework/app/framework.h"
#include "framework/app/project_budgets.h"
#include "framework/entity_list/entity_list.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/registration/framework_classes.h"
#include "framework/systems/kilnworks_systems.h"

namespace {

constexpr int kSizes[] = {1000, 10000, 50000};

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
  Core::kwFileContext::getInstance()->removeMemoryFile(source.c_str());
}

std::string levelText(int count) {
  std::string text;
  text.reserve(static_cast<size_t>(count) * 200);
  char line[256];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line,
                  "<object refname=\"e%d\" type=\"Entity\" root=\"true\"><var name=\"_transformComponent\" "
                  "ref=\"this.t%d\"/></object>\n<object refname=\"t%d\" type=\"TransformComponent\"><var "
                  "name=\"_position\" value=\"%d,%d,0\"/></object>\n",
                  i, i, i, i % 200, i / 200);
    text += line;
  }
  return text;
}

std::string levelPath(int count) {
  return "levels:/bench" + std::to_string(count) + "/bench" + std::to_string(count) + ".kwz";
}

// The data start-up needs and the levels, written once the framework's
// classes exist.
void onStep(const char* step, void*) {
  // The levels' texts are read whole: a scratch pool of their size (the
  // Core's settings exist from here on).
  if (std::string(step) == "MemorySystem") {
    if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->setInt("Memory/@temporaryPoolKiB", 131072);
    return;
  }
  if (std::string(step) != "createFrameworkMetaObjects") return;
  createFrameworkMetaObjects();
  writeDataFile("ram:/data/system/build.kwz", "<object refname=\"info\" type=\"BuildData\" root=\"true\"/>\n");
  writeDataFile("ram:/data/system/DeviceArchives.kwz",
                "<object refname=\"archives\" type=\"DeviceArchivesInfo\" root=\"true\"/>\n");
  writeDataFile("ram:/data/project/pyrewell-shared/pyrewell_device_settings.kwz",
                "<object refname=\"settings\" type=\"DeviceSettings\" root=\"true\"/>\n");
  writeDataFile("ram:/data/project/ProjectData.kwz", "<object refname=\"project\" type=\"ProjectData\" root=\"true\"/>\n");
  writeDataFile("ram:/data/levels/pyrewell-shared/pyrewell_global/pyrewell_global.kwz",
                "<object refname=\"global\" type=\"PyrewellSettings\" root=\"true\"/>\n");
  for (int count : kSizes) {
    const std::string name = "bench" + std::to_string(count);
    writeDataFile("ram:/data/levels/" + name + "/" + name + ".kwz", levelText(count));
  }
}

struct Setup {
  Setup() {
    char program[] = "pyrewell";
    char* argv[] = {program, nullptr};
    // 50,000 entities' names: more than the default String pool holds.
    ProjectBudgets::readStartUpSettings("<Kilnworks><Memory stringPoolMiB=\"32\"/></Kilnworks>");
    KilnworksSystems::setLocalDataRoot("ram:/data/");
    Core::kwSystemTime::initialize(&ticks);
    Framework::setStepListener(&onStep, nullptr);
    Game::setLoadingAllowed(true);
    Framework::startup(1, argv);
    Framework::initialize();
    Framework::setStepListener(nullptr, nullptr);
  }
  ~Setup() {
    Framework::shutdown();
    Game::setLoadingAllowed(false);
  }
  // One load and unload; false when the level did not load whole.
  bool loadAndUnload(int count) {
    Game* game = Game::getInstance();
    Level* level = game->loadLevel(levelPath(count).c_str(), true);
    if (level == nullptr) return false;
    EntityList* all = level->getAllEntities();
    const bool whole = all != nullptr && all->getCount() == count;
    Core::kwObjectRelease(all);
    game->unloadLevel(level);
    return whole;
  }
  ManualTicks ticks;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

struct PeerRecord {
  std::string name;
  float position[3];
};

void peerFillAndEmpty(int count) {
  std::unordered_map<std::string, std::unique_ptr<PeerRecord>> records;
  for (int i = 0; i < count; ++i) {
    auto record = std::make_unique<PeerRecord>();
    char name[16];
    std::snprintf(name, sizeof name, "e%d", i);
    record->name = name;
    record->position[0] = static_cast<float>(i % 200);
    record->position[1] = static_cast<float>(i / 200);
    record->position[2] = 0.0f;
    records.emplace(record->name, std::move(record));
  }
  benchmark::DoNotOptimize(records.size());
}

void LevelLoadAndUnload(benchmark::State& state) {
  state.SetLabel("peer: PeerFillAndEmpty");
  Setup& s = setup();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (!s.loadAndUnload(count)) {
      state.SkipWithError("the level did not load whole");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void PeerFillAndEmpty(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) peerFillAndEmpty(count);
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(LevelLoadAndUnload)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerFillAndEmpty)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The per-entity figures: the best of seven rounds, each round loading and
// unloading every size once and running the peer once at every size, so
// that a change of the machine's speed meets every size alike; then the
// growth from the smallest level to the largest.
void printPerEntity() {
  Setup& s = setup();
  constexpr int kSizeCount = static_cast<int>(sizeof(kSizes) / sizeof(kSizes[0]));
  double ours[kSizeCount];
  double peer[kSizeCount];
  bool whole[kSizeCount];
  for (int i = 0; i < kSizeCount; ++i) {
    ours[i] = peer[i] = 1e30;
    whole[i] = true;
  }
  for (int round = 0; round < 7; ++round) {
    for (int i = 0; i < kSizeCount; ++i) {
      double start = KwBench::threadSeconds();
      whole[i] = s.loadAndUnload(kSizes[i]) && whole[i];
      ours[i] = std::min(ours[i], KwBench::threadSeconds() - start);
      start = KwBench::threadSeconds();
      peerFillAndEmpty(kSizes[i]);
      peer[i] = std::min(peer[i], KwBench::threadSeconds() - start);
    }
  }
  for (int i = 0; i < kSizeCount; ++i) {
    const double oursPerEntity = ours[i] / kSizes[i] * 1e9;
    const double peerPerEntity = peer[i] / kSizes[i] * 1e9;
    KwBench::printTurns("load and unload, %d entities: %.0f ns per entity (%.1f ms), peer %.0f ns per entity, ratio %.2f%s\n",
                kSizes[i], oursPerEntity, ours[i] * 1e3, peerPerEntity,
                peerPerEntity > 0.0 ? oursPerEntity / peerPerEntity : 0.0,
                whole[i] ? "" : " (the level did not load whole)");
  }
  const int last = kSizeCount - 1;
  KwBench::printTurns("per entity, %d against %d entities: %.2fx (goal: at most 1.5x); the peer %.2fx\n", kSizes[last],
              kSizes[0], (ours[last] / kSizes[last]) / (ours[0] / kSizes[0]),
              (peer[last] / kSizes[last]) / (peer[0] / kSizes[0]));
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
