// Mono's interpreter by turns with ours, inside the benchmark's own process:
// mono's entry point (mono_main, as the `mono` command runs it) runs
// bench/cs/MonoTimer.cs in its turns mode under `--interpreter`, and the
// timer calls back into this program for our side's turn of each round, so
// that both sides meet the same load of the machine, round after round.
//
// Include this header in one source of a program only: it defines the two
// functions the timer calls (exported: the program links with
// ENABLE_EXPORTS, and with libmono where KW_HAVE_MONO_EMBED is set).
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/best_of_turns.h"

namespace KwBench {

// What the rounds gave, per kernel and round: ns per call of each side and
// mono's checksum.
struct MonoTurns {
  std::vector<std::vector<double>> ours;
  std::vector<std::vector<double>> mono;
  std::vector<int> checksum;
  std::string error;  // empty when every round ran
};

struct MonoTurnsRun {
  std::function<double(int kernel)> ours;  // one turn of ours: ns per call
  MonoTurns* out = nullptr;
};
inline MonoTurnsRun gMonoTurnsRun;

}  // namespace KwBench

extern "C" __attribute__((visibility("default"), used)) void KwBenchOursTurn(int kernel, int round) {
  KwBench::MonoTurns* out = KwBench::gMonoTurnsRun.out;
  if (out == nullptr || kernel < 0 || static_cast<size_t>(kernel) >= out->ours.size()) return;
  auto& rounds = out->ours[static_cast<size_t>(kernel)];
  if (rounds.size() <= static_cast<size_t>(round)) rounds.resize(static_cast<size_t>(round) + 1);
  rounds[static_cast<size_t>(round)] = KwBench::gMonoTurnsRun.ours(kernel);
}

extern "C" __attribute__((visibility("default"), used)) void KwBenchMonoTurn(int kernel, int round, double ns,
                                                                             int checksum) {
  KwBench::MonoTurns* out = KwBench::gMonoTurnsRun.out;
  if (out == nullptr || kernel < 0 || static_cast<size_t>(kernel) >= out->mono.size()) return;
  auto& rounds = out->mono[static_cast<size_t>(kernel)];
  if (rounds.size() <= static_cast<size_t>(round)) rounds.resize(static_cast<size_t>(round) + 1);
  rounds[static_cast<size_t>(round)] = ns;
  out->checksum[static_cast<size_t>(kernel)] = checksum;
}

#ifdef KW_HAVE_MONO_EMBED
extern "C" int mono_main(int argc, char* argv[]);
#endif

namespace KwBench {

// Runs `rounds` rounds of each kernel ({name, size}) of the assembly, ours
// (one turn: `ours(kernel index)`, answering ns per call) and mono's
// interpreter by turns. Mono's runtime starts once per process: call this
// once, after the rows.
inline MonoTurns runMonoInterpreterTurns(const char* timer, const char* assembly,
                                         const std::vector<std::pair<std::string, int>>& kernels, int rounds,
                                         std::function<double(int)> ours) {
  MonoTurns turns;
  turns.ours.resize(kernels.size());
  turns.mono.resize(kernels.size());
  turns.checksum.assign(kernels.size(), 0);
#ifdef KW_HAVE_MONO_EMBED
  std::vector<std::string> words = {"mono", "--interpreter", timer, "--turns", std::to_string(rounds), assembly};
  for (const auto& [name, size] : kernels) {
    words.push_back(name);
    words.push_back(std::to_string(size));
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  gMonoTurnsRun = {std::move(ours), &turns};
  const int code = mono_main(static_cast<int>(words.size()), argv.data());
  gMonoTurnsRun = {};
  bool complete = code == 0;
  for (size_t k = 0; k < kernels.size(); ++k) {
    complete = complete && turns.ours[k].size() == static_cast<size_t>(rounds) &&
               turns.mono[k].size() == static_cast<size_t>(rounds);
  }
  if (!complete) turns.error = "mono's turns did not all run (status " + std::to_string(code) + ")";
#else
  (void)timer;
  (void)assembly;
  (void)rounds;
  (void)ours;
  turns.error = "built without mono's embedding library (libmono-2.0-dev)";
#endif
  return turns;
}

// Prints one line per kernel: every round's ratio ours/mono-interpreter,
// their median and largest, each side's median ns per call and plain
// mono's JIT (jitNs, 0 when not run); a kernel whose checksum (ours) differs
// from mono's is marked.
inline void printMonoTurns(const std::vector<std::string>& names, const MonoTurns& turns,
                           const std::vector<double>& jitNs, const std::vector<int>& oursChecksum, const char* goal) {
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const size_t rounds = turns.ours.empty() ? 0 : turns.ours[0].size();
  KwBench::printTurns("\nBy turns in this process with mono --interpreter (%zu rounds; ratio ours/mono-interpreter, %s; "
              "medians of each side):\n",
              rounds, goal);
  if (!turns.error.empty()) {
    std::printf("  not run: %s\n", turns.error.c_str());
    return;
  }
  for (size_t k = 0; k < names.size(); ++k) {
    std::vector<double> ratios;
    for (size_t r = 0; r < turns.ours[k].size(); ++r) ratios.push_back(turns.ours[k][r] / turns.mono[k][r]);
    std::printf("  %-18s rounds", names[k].c_str());
    for (double ratio : ratios) std::printf(" %.2f", ratio);
    KwBench::printTurns("  median %.2f max %.2f  (ours %.3f ms, mono interpreter %.3f ms, mono JIT %.3f ms)%s\n",
                median(ratios), ratios.empty() ? 0.0 : *std::max_element(ratios.begin(), ratios.end()),
                median(turns.ours[k]) * 1e-6, median(turns.mono[k]) * 1e-6, jitNs[k] * 1e-6,
                oursChecksum[k] == turns.checksum[k] ? "" : "  CHECKSUMS DIFFER");
  }
}

}  // namespace KwBench
