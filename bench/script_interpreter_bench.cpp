// The script interpreter against mono on the same compiled code: the C#
// kernels of bench/cs/Kernels.cs (recursive fib(27), a 20-million-iteration
// integer loop, bubble sort of 2,000 ints, a float Mandelbrot over a 64 x 64
// grid, instance field updates and virtual calls through an interface),
// compiled once with mcs at build time. Ours: the assembly imported into a
// script library (tools/cilimport), loaded, and each kernel called through
// callMethod on a temporary script thread. The peers: the same assembly
// timed by bench/cs/MonoTimer.cs under `mono --interpreter` and under `mono`
// (its JIT, the ceiling), run once when the program starts.
// DictionaryLookups is Dictionary<int,int> hits and misses (the script
// System library's dictionary for ours, mono's own for the peer).
//
// After the rows, the same kernels again with mono's interpreter inside this
// process by turns with ours (bench/mono_turns.h), five rounds of each
// kernel, each side's turn 0.2 s of calls: every round's ratio
// ours/mono-interpreter (goal: at most 2 in every round), their median, and
// plain mono's JIT from the run at the start, for the record.
//
// Each row prints ns per kernel call for ours (the benchmark's own time and
// the counter ours_ns), mono_interp_ns and mono_jit_ns, the ratio
// ours/mono-interpreter (goal: parity, at worst 3), and pool_allocs, the
// engine pool allocations per kernel call (goal 0: a script call allocates
// nothing; the kernels make their objects once, in static fields or on
// their first call). A kernel whose checksum differs from mono's is
// reported as an error rather than timed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/mono_turns.h"
#include "core/io/core_storage_services.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/memory_pool.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/method_tables.h"
#include "script/vm/runtime.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"
#include "tools/cilimport/cil_import.h"

namespace {

struct Kernel {
  const char* name;
  int size;
};

constexpr Kernel kKernels[] = {
    {"Fib", 27},          {"Loop", 20000000},    {"Bubble", 2000}, {"Mandelbrot", 64}, {"Fields", 1000000},
    {"Virtual", 1000000}, {"DictionaryLookups", 1000000},
};

// A peer's figures: ns per call and checksum, by kernel.
struct PeerRun {
  std::map<std::string, double> ns;
  std::map<std::string, int> checksum;
  std::string error;
};

PeerRun runMono(const char* mode) {
  PeerRun run;
  std::string command = std::string(KW_MONO_PATH) + " " + mode + " " KW_BENCH_ASSEMBLY_DIR "/MonoTimer.exe " +
                        KW_BENCH_ASSEMBLY_DIR "/Kernels.dll";
  for (const Kernel& k : kKernels) command += std::string(" ") + k.name + " " + std::to_string(k.size);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    run.error = "mono did not start";
    return run;
  }
  char name[64];
  double ns = 0;
  int checksum = 0;
  while (std::fscanf(pipe, "%63s %lf %d", name, &ns, &checksum) == 3) {
    run.ns[name] = ns;
    run.checksum[name] = checksum;
  }
  if (::pclose(pipe) != 0 || run.ns.size() != std::size(kKernels)) run.error = "mono failed: " + command;
  return run;
}

// Pool allocations while counting is on.
bool gCounting = false;
long gAllocations = 0;

int countAllocation(const Core::kwAllocationEvent* event) {
  if (gCounting && event->kind == Core::kwAllocationEventAllocated) ++gAllocations;
  return 0;
}

struct Setup {
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  std::map<std::string, DotNet::DotNetMethodDefinition*> kernels;
  std::string error;
  PeerRun interpreter;
  PeerRun jit;

  Setup() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNet::registerRuntimeTypes();
    DotNet::registerRuntimeEnums();
    runtime = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    std::ifstream in(KW_BENCH_ASSEMBLY_DIR "/Kernels.dll", std::ios::binary);
    const std::vector<uint8_t> assembly((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Hgl::Image image;
    if (assembly.empty() || !Cil::importAssembly(assembly.data(), assembly.size(), &image, &error)) {
      if (error.empty()) error = "Kernels.dll was not built (mcs missing)";
      return;
    }
    DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), "Kernels.hgl", runtime.get(), nullptr,
                                  nullptr);
    auto* meta = library ? dynamic_cast<DotNet::kwDotNetMetaObject*>(Core::kwFindMetaObject("Bench.Kernels")) : nullptr;
    if (meta == nullptr) {
      error = "the imported kernels did not load";
      return;
    }
    for (const Kernel& k : kKernels) kernels[k.name] = DotNet::findMethod(meta, k.name, nullptr);
    interpreter = runMono("--interpreter");
    jit = runMono("");
    Core::kwAllocationHookSettings settings;
    Core::kwMemoryPool::initAllocationHookSettings(&settings);
    Core::kwMemoryPool::addAllocationHook(&countAllocation, &settings);
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

// One kernel call on a temporary script thread; its I4 result, or false.
// The thread's frame buffer starts `offset` bytes into an aligned block.
bool callKernel(DotNet::DotNetMethodDefinition* method, int size, int32_t* checksum, int offset = 0) {
  DotNet::DotNetThread thread;
  alignas(64) uint8_t buffer[DotNet::kDotNetThreadBufferSize + 64];
  thread._runtime = setup().runtime.get();
  thread._stackBuffer = buffer + offset;
  thread._stackSize = DotNet::kDotNetThreadBufferSize;
  DotNet::DotNetData arguments[1];
  arguments[0].setInt(size);
  DotNet::DotNetData result;
  const int code = DotNet::callMethod(&thread, method, arguments, &result);
  *checksum = result.getInt();
  return code == DotNet::kDotNetExitReturnValue;
}

void BM_Kernel(benchmark::State& state, const Kernel& kernel) {
  Setup& s = setup();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  DotNet::DotNetMethodDefinition* method = s.kernels[kernel.name];
  int32_t checksum = 0;
  const bool ran = method != nullptr && callKernel(method, kernel.size, &checksum);  // warm-up: rewrites, first objects
  const auto expected = s.interpreter.checksum.find(kernel.name);
  if (!ran || expected == s.interpreter.checksum.end() || expected->second != checksum) {
    static std::string why;
    why = std::string("the script interpreter does not run ") + kernel.name + " yet (checksum " +
          std::to_string(checksum) + ", mono " +
          (expected != s.interpreter.checksum.end() ? std::to_string(expected->second) : std::string("none")) + ")";
    state.SkipWithError(why.c_str());
    return;
  }
  double ours = 0;
  long calls = 0;
  gAllocations = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    gCounting = true;
    callKernel(method, kernel.size, &checksum);
    gCounting = false;
    ours += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    ++calls;
    benchmark::DoNotOptimize(checksum);
  }
  const double oursNs = ours / static_cast<double>(calls);
  const double monoInterpreter = s.interpreter.ns[kernel.name];
  const double monoJit = s.jit.ns.count(kernel.name) != 0 ? s.jit.ns[kernel.name] : 0.0;
  state.counters["ours_ns"] = oursNs;
  state.counters["mono_interp_ns"] = monoInterpreter;
  state.counters["mono_jit_ns"] = monoJit;
  state.counters["ratio"] = monoInterpreter > 0 ? oursNs / monoInterpreter : 0.0;
  state.counters["pool_allocs"] = static_cast<double>(gAllocations) / static_cast<double>(calls);
}

// One turn of ours: calls until 0.2 s have passed (at least three); ns per
// call.
double oursTurn(int index) {
  Setup& s = setup();
  DotNet::DotNetMethodDefinition* method = s.kernels[kKernels[index].name];
  if (method == nullptr) return 0.0;
  int32_t checksum = 0;
  long calls = 0;
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0.0;
  while (calls < 3 || elapsed < 0.2e9) {
    callKernel(method, kKernels[index].size, &checksum);
    ++calls;
    elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  }
  benchmark::DoNotOptimize(checksum);
  return elapsed / static_cast<double>(calls);
}

void printTurns() {
  Setup& s = setup();
  if (!s.error.empty()) return;
  std::vector<std::pair<std::string, int>> kernels;
  std::vector<std::string> names;
  std::vector<double> jit;
  std::vector<int> checksums;
  for (const Kernel& k : kKernels) {
    kernels.emplace_back(k.name, k.size);
    names.push_back(k.name);
    jit.push_back(s.jit.ns.count(k.name) != 0 ? s.jit.ns.at(k.name) : 0.0);
    int32_t checksum = 0;
    DotNet::DotNetMethodDefinition* method = s.kernels[k.name];
    checksums.push_back(method != nullptr && callKernel(method, k.size, &checksum) ? checksum : -1);
  }
  const KwBench::MonoTurns turns =
      KwBench::runMonoInterpreterTurns(KW_BENCH_ASSEMBLY_DIR "/MonoTimer.exe", KW_BENCH_ASSEMBLY_DIR "/Kernels.dll",
                                        kernels, 5, oursTurn);
  KwBench::printMonoTurns(names, turns, jit, checksums, "goal: at most 2 in every round");
}

// The Loop kernel with its thread's frames where what was loaded before can
// put them (the frame buffer at each 8-byte step of a cache line, as other
// libraries loaded first move it: runtime.hgl alone once made the same
// loop 2.3-2.6x slower), by turns: the slowest layout over the fastest.
void printLayoutTurns() {
  Setup& s = setup();
  DotNet::DotNetMethodDefinition* method = s.kernels.count("Loop") != 0 ? s.kernels["Loop"] : nullptr;
  if (!s.error.empty() || method == nullptr) return;
  constexpr int kOffsets[] = {0, 8, 16, 24, 32, 40, 48, 56};
  double best[std::size(kOffsets)];
  for (double& b : best) b = 1e30;
  int32_t checksum = 0;
  for (int round = 0; round < 5; ++round) {
    for (size_t i = 0; i < std::size(kOffsets); ++i) {
      const double start = KwBench::threadSeconds();
      callKernel(method, 2000000, &checksum, kOffsets[i]);
      best[i] = std::min(best[i], KwBench::threadSeconds() - start);
    }
  }
  benchmark::DoNotOptimize(checksum);
  const double fastest = *std::min_element(std::begin(best), std::end(best));
  const double slowest = *std::max_element(std::begin(best), std::end(best));
  KwBench::printTurns("\nLoop(2,000,000) by turns with the thread's frames at 8 offsets in a cache line: fastest %.1f ms, "
                      "slowest %.1f ms, slowest/fastest %.2f (goal: at most 1.1)\n",
                      fastest * 1e3, slowest * 1e3, fastest > 0.0 ? slowest / fastest : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Kernel& k : kKernels) {
    benchmark::RegisterBenchmark((std::string("ScriptKernel/") + k.name).c_str(), BM_Kernel, k)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printTurns();
  printLayoutTurns();
  benchmark::Shutdown();
  return 0;
}
