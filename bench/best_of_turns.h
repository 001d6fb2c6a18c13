// Side-by-side timing for benchmarks that print ours beside the peer: the
// best of several runs of each side, the runs of the two sides taking turns,
// so that a change of the machine's load meets both alike.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

namespace KwBench {

// The calling thread's processor time, in seconds.
inline double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The machine a figure was measured on: the processor's model as the
// system names it and the processors there are ("AMD EPYC, 15
// processors"), so that a line read on one machine is not taken for
// another's.
inline const std::string& machine() {
  static const std::string text = [] {
    std::string model = "unknown processor";
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("model name", 0) != 0 || line.find(':') == std::string::npos) continue;
      model = line.substr(line.find(':') + 1);
      model.erase(0, model.find_first_not_of(" \t"));
      break;
    }
    return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " processors";
  }();
  return text;
}

// The header of every benchmark run names the machine too (a "processor"
// line of Google Benchmark's context), above the rows it measured.
inline const bool kMachineInContext = (benchmark::AddCustomContext("processor", machine()), true);

// printf of a by-turns line, with the machine at its end ("... [on AMD
// EPYC, 15 processors]"), before its newline when it has one.
[[gnu::format(printf, 1, 2)]] inline void printTurns(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::string text = line;
  const bool newline = !text.empty() && text.back() == '\n';
  if (newline) text.pop_back();
  std::printf("%s [on %s]%s", text.c_str(), machine().c_str(), newline ? "\n" : "");
}

// The best of nine runs of each side, taking turns, where each side times
// itself and returns its seconds (a side that leaves its set-up out of the
// figure, say).
template <class F, class G>
void bestOfTimedTurns(F ours, G peer, double& oursBest, double& peerBest) {
  oursBest = 1e30;
  peerBest = 1e30;
  for (int run = 0; run < 9; ++run) {
    double took = ours();
    if (took < oursBest) oursBest = took;
    took = peer();
    if (took < peerBest) peerBest = took;
  }
}

// The same, each run timed in the calling thread's processor time.
template <class F, class G>
void bestOfTurns(F ours, G peer, double& oursBest, double& peerBest) {
  auto timed = [](auto& run) {
    const double start = threadSeconds();
    run();
    return threadSeconds() - start;
  };
  bestOfTimedTurns([&] { return timed(ours); }, [&] { return timed(peer); }, oursBest, peerBest);
}

}  // namespace KwBench
