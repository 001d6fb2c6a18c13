// Script vector kernels on the script interpreter against mono's
// interpreter on the same C# source (bench/cs/VectorKernels.cs): a million
// Vector2 additions and normalisations, and a million Vector3 point
// transforms, cross products and swizzles. Ours: the kernels compiled
// against the game's pyrewell library, imported and run on the engine's
// natives (the value pools and native frames included). The peer: the
// same source compiled with bench/cs/ReferenceVectors.cs (the classes in
// plain C#) and timed by bench/cs/MonoTimer.cs under `mono --interpreter`
// (and under `mono`, its JIT, the ceiling).
//
// Each row prints ns per kernel call for ours (ours_ns), mono_interp_ns,
// mono_jit_ns and the ratio ours/mono-interpreter (goal: at most 1.0). A
// kernel whose checksum differs from mono's is reported as an error rather
// than timed. After the rows, the kernels again with mono's interpreter
// inside this process by turns with ours (bench/mono_turns.h), five rounds
// of each, each side's turn 0.2 s of calls.

#include <benchmark/benchmark.h>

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
#include "script/values/register_all_types.h"
#include "script/values/script_values.h"
#include "tools/cilimport/cil_import.h"

namespace {

struct Kernel {
  const char* name;
  int size;
};

constexpr Kernel kKernels[] = {{"Vector2Kernel", 1000000}, {"Vector3Kernel", 1000000}};

// A peer's figures: ns per call and checksum, by kernel.
struct PeerRun {
  std::map<std::string, double> ns;
  std::map<std::string, int> checksum;
  std::string error;
};

PeerRun runMono(const char* mode) {
  PeerRun run;
  std::string command = std::string(KW_MONO_PATH) + " " + mode + " " KW_BENCH_ASSEMBLY_DIR "/MonoTimer.exe " +
                        KW_BENCH_VECTOR_DIR "/mono/VectorKernels.dll";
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

struct Setup {
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  Core::kwSmartPointer<DotNet::DotNetLibrary> pyrewell;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  std::map<std::string, DotNet::DotNetMethodDefinition*> kernels;
  std::string error;
  PeerRun interpreter;
  PeerRun jit;

  Setup() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNet::registerAllTypes();
    Vector2::getClassMetaSafe();
    Vector2Const::getClassMetaSafe();
    Vector3::getClassMetaSafe();
    Vector3Const::getClassMetaSafe();
    Matrix44::getClassMetaSafe();
    runtime = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    std::ifstream values(KW_BENCH_SCRIPTS_DIR "/pyrewell.hgl", std::ios::binary);
    const std::vector<uint8_t> hgl((std::istreambuf_iterator<char>(values)), std::istreambuf_iterator<char>());
    DotNet::loadLibraryFromMemory(pyrewell, hgl.data(), hgl.size(), "pyrewell.hgl", runtime.get(), nullptr, nullptr);
    if (!pyrewell) {
      error = "the game's pyrewell library did not load";
      return;
    }
    std::ifstream in(KW_BENCH_VECTOR_DIR "/ours/VectorKernels.dll", std::ios::binary);
    const std::vector<uint8_t> assembly((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Hgl::Image image;
    if (assembly.empty() || !Cil::importAssembly(assembly.data(), assembly.size(), &image, &error)) {
      if (error.empty()) error = "VectorKernels.dll was not built (mcs missing)";
      return;
    }
    DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), "VectorKernels.hgl", runtime.get(),
                                  nullptr, nullptr);
    auto* meta = library ? dynamic_cast<DotNet::kwDotNetMetaObject*>(Core::kwFindMetaObject("Bench.Kernels")) : nullptr;
    if (meta == nullptr) {
      error = "the imported kernels did not load";
      return;
    }
    for (const Kernel& k : kKernels) kernels[k.name] = DotNet::findMethod(meta, k.name, nullptr);
    interpreter = runMono("--interpreter");
    jit = runMono("");
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

// One kernel call on a temporary script thread; its I4 result, or false.
bool callKernel(DotNet::DotNetMethodDefinition* method, int size, int32_t* checksum) {
  DotNet::DotNetThread thread;
  alignas(16) uint8_t buffer[DotNet::kDotNetThreadBufferSize];
  thread._runtime = setup().runtime.get();
  thread._stackBuffer = buffer;
  thread._stackSize = sizeof(buffer);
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
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    callKernel(method, kernel.size, &checksum);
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
      KwBench::runMonoInterpreterTurns(KW_BENCH_ASSEMBLY_DIR "/MonoTimer.exe",
                                        KW_BENCH_VECTOR_DIR "/mono/VectorKernels.dll", kernels, 5, oursTurn);
  KwBench::printMonoTurns(names, turns, jit, checksums, "goal: at most 0.7");
}

}  // namespace

int main(int argc, char** argv) {
  for (const Kernel& k : kKernels) {
    benchmark::RegisterBenchmark((std::string("VectorKernel/") + k.name).c_str(), BM_Kernel, k)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printTurns();
  benchmark::Shutdown();
  return 0;
}
