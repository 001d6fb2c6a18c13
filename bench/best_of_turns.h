// Side-by-side timing for benchmarks that print ours beside the peer: the
// best of several runs of each side, the runs of the two sides taking turns,
// so that a change of the machine's load meets both alike.
#pragma once

#include <ctime>

namespace KwBench {

// The calling thread's processor time, in seconds.
inline double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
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
