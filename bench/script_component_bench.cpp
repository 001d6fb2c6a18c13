// The frame loop's CPU cost per frame in virtual time with a script
// component on each of 1,000 or 10,000 entities in run mode: one whose
// script class overrides onUpdate with an empty method, and one whose class
// overrides nothing. The peer makes the same virtual calls on the same
// components from a plain std::vector, after the same frame with the level
// switched off. The per-entity figures (the frame with the entities less
// the empty frame, against the vector walk alone) and the heap allocations
// of one override call are printed at the end.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <algorithm>
#include <ctime>
#include <list>
#include <string>
#include <vector>

#include "bench/best_of_turns.h"
#include "components/component/component.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/load_resolver.h"
#include "script/vm/runtime.h"
#include "scripting/component/dotnet_component.h"
#include "scripting/manager/script_services.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"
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

// Heap allocations, counted while gCounting is set.
std::atomic<bool> gCounting{false};
// Calls to the replaced operator new made while gCounting is set, from whichever thread; direct
// malloc calls do not show up here.
std::atomic<long> gAllocations{0};

// Replaces the global allocator for the whole program. The default array and nothrow forms forward
// here and are counted too, while over-aligned allocations go elsewhere. A zero size becomes 1
// because malloc(0) may return null, which would be taken for exhaustion.
void* operator new(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both deletes must use free, since the memory comes from malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Virtual time per frame: 33,333 microseconds, about 30 frames a second.
constexpr uint64_t kFrameMicroseconds = 33333;

// A clock that stands still between frames. At 1,000,000 ticks per second one tick is a
// microsecond, so kFrameMicroseconds can be added to now without conversion.
struct ManualTicks : Core::kwTickSource {
  uint64_t now = 1;
  uint64_t readTicks() override { return now; }
  uint64_t getTicksPerSecond() override { return 1000000; }
};

// Texts behind the memory files. A list keeps its elements in place as it grows, so the data
// pointers handed to addMemoryFile are not moved by later additions.
std::list<std::string> gTexts;

// Turns object markup into a data file: the text is wrapped as a kwx document, registered as a
// memory file, loaded into a directory and written to path by the kwz saver. The list size numbers
// the sources, so the first is ram:/source1.kwx and no two share a name.
void writeDataFile(const std::string& path, const std::string& objects) {
  gTexts.push_back("<kwx>\n" + objects + "</kwx>\n");
  const std::string source = "ram:/source" + std::to_string(gTexts.size()) + ".kwx";
  std::string& data = gTexts.back();
  Core::kwFileContext::getInstance()->addMemoryFile(source.c_str(), data.data(), static_cast<uint32_t>(data.size()),
                                                    true);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  // The load has to block, because the directory is written out on the next line.
  directory->load(source.c_str(), Core::kBlocking, nullptr);
  Core::kwObjectSaver::findSaverByExtension("kwz")->write(directory, path.c_str(), nullptr);
  Core::kwObjectRelease(directory);
}

// The data start-up needs, written once the framework's classes exist.
void onStep(const char* step, void*) {
  // The listener is told of other steps as well; the files are written at this one alone.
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

// One level of entities, each with a placed transform and a script
// component, and the peer's list of the components its walk updates.
struct Scene {
  Level* level = nullptr;
  std::vector<Entity*> entities;       // held by the level
  std::vector<Component*> components;  // what the walk updates, in its order
  int count = 0;
  bool overrides = false;
};

// The script classes: Sc.Empty overrides onUpdate with an empty method,
// Sc.None overrides nothing.
Core::kwSmartPointer<DotNet::DotNetLibrary> loadScriptClasses(DotNet::DotNetRuntime* runtime) {
  // Assembles a small script library in memory and loads it into the runtime. The native types are
  // declared first, then the two script classes deriving from DotNetComponent. The caller tests
  // the returned pointer, which is empty when nothing was loaded.
  Hgl::Writer w;
  auto type = [&w](const char* name, const char* base, bool native) {
    Hgl::Type t;
    t.name = name;
    t.base = w.classType(base);
    t.native = native;
    w.addType(t);
  };
  type("System.Object", "System.Object", true);
  type("DotNetComponent", "System.Object", true);
  type("Duration", "System.Object", true);
  type("Sc.Empty", "DotNetComponent", false);
  type("Sc.None", "DotNetComponent", false);
  // The overridable onUpdate of the native base: it has no script body and is bound by index.
  Hgl::Method base;
  base.declaringType = "DotNetComponent";
  base.name = "onUpdate";
  base.parameters = {w.classType("DotNetComponent"), w.classType("Duration")};
  base.returnType = Hgl::Writer::simple(Hgl::kVoid);
  base.flags = Hgl::kBindByIndex;
  base.methodIndex = 12;
  w.addMethod(base);
  // Starting from a copy keeps the name and return type equal to the base method's. The declaring
  // type, the first parameter, the binding and the body are what differ.
  Hgl::Method empty = base;
  empty.declaringType = "Sc.Empty";
  empty.parameters = {w.classType("Sc.Empty"), w.classType("Duration")};
  empty.flags = 0;
  empty.methodIndex = -1;
  Hgl::IlBuilder body;
  body.ret();
  empty.body = body.bytes();
  empty.maxStack = static_cast<uint32_t>(body.maxStack());
  w.addMethod(empty);
  const Hgl::Image image = w.build();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), "Bench.hgl", runtime, nullptr,
                                nullptr);
  return library;
}

// Owns the running framework and the four scenes for all benchmarks. The data root, the clock and
// the step listener are put in place before startup, since the listener supplies the files that
// start-up reads. Loading is allowed only around startup and initialize here, and around shutdown
// in the destructor.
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
    DotNetManager* manager = DotNetManager::findInstance();
    runtime = manager != nullptr ? manager->_dotnetRuntime : nullptr;
    if (runtime != nullptr) library = loadScriptClasses(runtime);
    if (!library) std::fprintf(stderr, "script_component_bench: the script classes did not load\n");
    // Run mode is set before the scenes are made, so their entities start in it.
    LiveEditStateManager::getInstance()->setState(LES_Run);
    // This order fixes the indices scene() computes: 0 and 1 are the overriding scenes with 1,000
    // and 10,000 entities, 2 and 3 the others.
    for (bool overrides : {true, false}) {
      for (int count : {1000, 10000}) scenes.push_back(makeScene(count, overrides));
    }
    // At rest every level is off; a benchmark switches on the one it needs through Live.
    for (Scene& scene : scenes) scene.level->_enabled = false;
  }
  // Returns null if the class is not found; otherwise the caller holds a reference to release.
  Component* makeComponent(bool overrides) {
    Core::kwMetaObject* meta = DotNet::findScriptMetaObject(overrides ? "Sc.Empty" : "Sc.None", runtime);
    return meta != nullptr ? static_cast<Component*>(meta->createInstance(nullptr)) : nullptr;
  }
  // Fills a level's default sublevel with count entities, runs one frame, then collects the
  // components for the peer's walk.
  Scene makeScene(int count, bool overrides) {
    Scene scene;
    scene.count = count;
    scene.overrides = overrides;
    scene.level = Game::getInstance()->createLevel(
        ("bench" + std::to_string(count) + (overrides ? "empty" : "none")).c_str());
    SubLevel* sub = scene.level->getDefaultSubLevel();
    for (int i = 0; i < count; ++i) {
      Entity* entity = Entity::instantiateFromPool(nullptr);
      Component* component = makeComponent(overrides);
      if (component != nullptr) entity->addComponent(component);
      // Lays the entities out in rows of 100: entity 1234 goes to (34, 12, 0).
      entity->setPosition(Math::kwVec3f(static_cast<float>(i % 100), static_cast<float>(i / 100), 0.0f), TES_PARENT);
      sub->addEntity(entity);
      scene.entities.push_back(entity);
      // Drops the creating references; from here the entity holds its component and the level
      // holds the entity.
      Core::kwObjectRelease(component);
      Core::kwObjectRelease(entity);
    }
    frame();  // the entities flush and start
    // Must follow the frame above, since takesPart rejects components not yet initialized or still
    // pending. It collects whatever component qualifies, not just the script ones, in table slot
    // order.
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
    // The script components and their classes go before the framework.
    for (Scene& scene : scenes) Game::getInstance()->unloadLevel(scene.level);
    frame();
    frame();
    // Released by hand because a member would otherwise be destroyed after this body, and so after
    // Framework::shutdown.
    library = nullptr;
    Game::setLoadingAllowed(true);
    Framework::shutdown();
    Game::setLoadingAllowed(false);
  }
  // The clock moves before the update, so each frame sees exactly one step of elapsed time.
  void frame() {
    ticks.now += kFrameMicroseconds;
    Framework::update();
  }
  // The peer's work: a direct onUpdate on each collected component with the frame's step, 33333 *
  // 1e-6 = 0.033333 seconds. It does not depend on the level being enabled.
  static void walk(const Scene& scene) {
    const float step = static_cast<float>(kFrameMicroseconds) * 1e-6f;
    for (Component* component : scene.components) component->onUpdate(step);
  }
  // Relies on the build order in the constructor: (10000, false) gives 2 + 1 = 3. Any count other
  // than 1000 selects the 10,000 scene.
  Scene& scene(int count, bool overrides) { return scenes[(overrides ? 0 : 2) + (count == 1000 ? 0 : 1)]; }

  // The system time is given this object's address, so it has to outlive the framework; as a
  // member it is still there when the destructor shuts the framework down.
  ManualTicks ticks;
  DotNet::DotNetRuntime* runtime = nullptr;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  std::vector<Scene> scenes;
};

// Starts the framework on the first call, which the benchmarks make before their timed loop, and
// tears it down at program exit.
Setup& setup() {
  static Setup instance;
  return instance;
}

// Switches one scene's level on for the lifetime of the object.
struct Live {
  // Scenes are switched one at a time, and the destructor turns the level off again so that the
  // next measurement starts with all of them disabled.
  explicit Live(Scene& s) : scene(s) { scene.level->_enabled = true; }
  ~Live() { scene.level->_enabled = false; }
  Scene& scene;
};

// The baseline: a frame with all four levels switched off.
void FrameLoopEmptyLevel(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) s.frame();
}

// The first argument is the entity count, the second selects the overriding scene when not 0.
void FrameLoopEntities(benchmark::State& state) {
  state.SetLabel("peer: FrameLoopEmptyLevelAndVectorWalk");
  Setup& s = setup();
  Live live(s.scene(static_cast<int>(state.range(0)), state.range(1) != 0));
  for (auto _ : state) s.frame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The level stays off here; otherwise the components would be updated by the frame and again by
// the walk.
void FrameLoopEmptyLevelAndVectorWalk(benchmark::State& state) {
  Setup& s = setup();
  const Scene& scene = s.scene(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    s.frame();
    Setup::walk(scene);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void VectorWalk(benchmark::State& state) {
  Setup& s = setup();
  const Scene& scene = s.scene(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    Setup::walk(scene);
    // Makes the compiler treat memory as read and changed, so writes made by the walk cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(FrameLoopEmptyLevel);
// Arguments: the entity count, and 1 for the empty override (0: none).
BENCHMARK(FrameLoopEntities)->ArgsProduct({{1000, 10000}, {1, 0}});
// Same argument grid as above, so each row has a counterpart with equal count and override.
BENCHMARK(FrameLoopEmptyLevelAndVectorWalk)->ArgsProduct({{1000, 10000}, {1, 0}});
BENCHMARK(VectorWalk)->ArgsProduct({{1000, 10000}, {1, 0}});

// CPU time of the calling thread only: waiting and work done on other threads are not included.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds per call of f, the best of five runs of n calls.
template <class F>
double perCall(int n, F f) {
  // A start value larger than any real run, so the first run replaces it.
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    const double start = threadSeconds();
    for (int i = 0; i < n; ++i) f();
    // The minimum is kept because interference from the machine only adds time.
    best = std::min(best, (threadSeconds() - start) / n);
  }
  return best;
}

void printPerEntity() {
  Setup& s = setup();
  for (Scene& scene : s.scenes) {
    // Ten times fewer frames for the larger scene, so both sizes cover 2,000,000 entity updates
    // per run.
    const int frames = scene.count >= 10000 ? 200 : 2000;
    // Measured anew for each scene, close in time to the full frame it is subtracted from.
    const double empty = perCall(frames, [&] { s.frame(); });
    double full = 0.0;
    {
      // The inner scope ends Live before the walk is timed.
      Live live(scene);
      full = perCall(frames, [&] { s.frame(); });
    }
    const double walk = perCall(frames, [&] { Setup::walk(scene); });
    // Seconds per frame become nanoseconds per entity: 50 us empty and 1,050 us full with 1,000
    // entities give 1,000 ns. Both figures divide by the entity count, even if the walk holds more
    // components than that.
    const double ours = (full - empty) / scene.count * 1e9;
    const double peer = walk / scene.count * 1e9;
    std::printf("\nper frame: empty level %.2f us, %d entities %.2f us; %zu component updates per frame\n",
                empty * 1e6, scene.count, full * 1e6, scene.components.size());
    KwBench::printTurns("per entity (%d, %s): frame loop %.2f ns, std::vector walk %.2f ns, ratio %.2f (goal: at most 1.25)\n",
                scene.count, scene.overrides ? "empty onUpdate override" : "no override", ours, peer,
                peer > 0.0 ? ours / peer : 0.0);
  }
  // Heap allocations of override calls (the empty override of onUpdate).
  const Scene& scene = s.scene(1000, true);
  // Calls one component directly, outside any frame, so that the frame loop's own allocations stay
  // out of the count. An empty list skips the figure.
  if (!scene.components.empty()) {
    const long calls = 1000;
    // The counter is cleared before counting starts and read after it stops.
    gAllocations.store(0);
    gCounting.store(true);
    for (long i = 0; i < calls; ++i) scene.components[0]->onUpdate(1.0f / 30.0f);
    gCounting.store(false);
    std::printf("heap allocations per override call: %.3f (goal: 0)\n",
                static_cast<double>(gAllocations.load()) / static_cast<double>(calls));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows; whatever is left is reported and ends the program with
  // 1 before the framework is started.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Runs whatever benchmark filter was given, and starts the framework itself if no benchmark has
  // done so.
  printPerEntity();
  benchmark::Shutdown();
  return 0;
}
