// The input manager's look-ups by name against a std::unordered_map keyed
// by the name folded to lower case (the peer folds the asked name, hashes
// it and compares text, as a case-insensitive map of std::string must).
// Both hold the full tables: the 175 inputs of the built-in resolvers and
// 16 axes. Each iteration asks one name of a fixed rotating list:
//   Axis: getAxis("Horizontal", -1) and the other axis names;
//   Key:  getKey by display name ("Space", "Mouse Left", ...).

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/input/input_resolvers.h"
#include "components/input/input_services.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"

namespace {

const char* const kAxisNames[] = {"Horizontal", "Vertical", "Fire1", "Jump", "horizontal", "Mouse ScrollWheel"};
const char* const kKeyNames[] = {"Space", "Mouse Left", "escape", "Left Arrow", "Keypad Enter", "Touch 2X", "F12",
                                 "A Button"};

const char* const kAllAxes[] = {"Horizontal", "Vertical", "Fire1",   "Fire2",   "Fire3",   "Jump",
                                "Mouse X",    "Mouse Y",  "Submit",  "Cancel",  "Look X",  "Look Y",
                                "Mouse ScrollWheel", "Crouch", "Sprint", "Pause"};

InputManager& manager() {
  static InputManager* m = [] {
    // The axes are engine objects: the Core runs for the whole benchmark.
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    auto* created = new InputManager();
    for (const char* name : kAllAxes) {
      InputAxis axis;
      axis._name = Core::kwStringRef(name);
      axis._positiveButton = 75;
      axis._negativeButton = 73;
      created->addAxis(axis);
    }
    created->initialize();
    created->update(0.016f);
    return created;
  }();
  return *m;
}

std::string fold(const char* name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Peer {
  std::unordered_map<std::string, int> names;
  std::unordered_map<std::string, float> axes;
  Peer() {
    for (const InputName& input : kKeyboardInputNames) names[fold(input.name)] = input.id;
    for (const InputName& input : kMouseInputNames) names[fold(input.name)] = input.id;
    for (const InputName& input : kControllerInputNames) names[fold(input.name)] = input.id;
    for (const char* name : kAllAxes) axes[fold(name)] = 0.0f;
  }
};

Peer& peer() {
  static Peer p;
  return p;
}

void BM_Axis_Ours(benchmark::State& state) {
  InputManager& m = manager();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.getAxis(kAxisNames[i % std::size(kAxisNames)], -1));
    ++i;
  }
}
BENCHMARK(BM_Axis_Ours);

void BM_Axis_StdFolded(benchmark::State& state) {
  Peer& p = peer();
  std::size_t i = 0;
  for (auto _ : state) {
    auto it = p.axes.find(fold(kAxisNames[i % std::size(kAxisNames)]));
    benchmark::DoNotOptimize(it != p.axes.end() ? it->second : 0.0f);
    ++i;
  }
}
BENCHMARK(BM_Axis_StdFolded);

void BM_Key_Ours(benchmark::State& state) {
  InputManager& m = manager();
  std::size_t i = 0;
  for (auto _ : state) {
    float value = 0.0f;
    bool changed = false;
    m.getKey(kKeyNames[i % std::size(kKeyNames)], -1, value, changed);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(changed);
    ++i;
  }
}
BENCHMARK(BM_Key_Ours);

void BM_Key_StdFolded(benchmark::State& state) {
  Peer& p = peer();
  std::size_t i = 0;
  for (auto _ : state) {
    auto it = p.names.find(fold(kKeyNames[i % std::size(kKeyNames)]));
    benchmark::DoNotOptimize(it != p.names.end() ? it->second : -1);
    ++i;
  }
}
BENCHMARK(BM_Key_StdFolded);

}  // namespace

BENCHMARK_MAIN();
