/*
 * Provides two clocks that can be replaced separately. kwSystemTime reports ticks of a chosen
 * source since the base taken by initialize, along with a reduced rate and its shift. The work
 * clock is an atomically swapped function that returns 2^-18 s units and uses none of that state.
 */
#include "core/runtime/platform/system_time.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace Core {

namespace {

class kwMonotonicTickSource final : public kwTickSource {
 public:
  uint64_t readTicks() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
  }
  uint64_t getTicksPerSecond() override { return 1000000000ull; }
};

kwMonotonicTickSource gMonotonicSource;

struct kwSystemTimeState {
  kwTickSource* source = nullptr;
  uint64_t tickBase = 0;
  uint64_t tickRate = 0;
  uint32_t shift = 0;
};

kwSystemTimeState gState;
std::once_flag gLazyInit;

void ensureInitialized() {
  // Start-up initialises before any reader exists; this covers code (and
  // tests) that reads a clock without start-up.
  std::call_once(gLazyInit, [] {
    // A source set by start-up is kept, along with its tick base.
    if (gState.source == nullptr) kwSystemTime::initialize(nullptr);
  });
}

int32_t monotonicWorkUnits() {
  // Set once, by the first call, so readings begin near 0.
  static const uint64_t base = gMonotonicSource.readTicks();
  // One second, 1000000000 ticks, becomes 262144 units. The product needs 128 bits: in 64 it would
  // overflow after 2^46 ns, about 19.5 hours.
  const unsigned __int128 ticks = gMonotonicSource.readTicks() - base;
  return static_cast<int32_t>(static_cast<uint32_t>(ticks * 262144u / gMonotonicSource.getTicksPerSecond()));
}

std::atomic<kwWorkClock> gWorkClock{&monotonicWorkUnits};

}  // namespace

kwTickSource* kwGetMonotonicTickSource() { return &gMonotonicSource; }

int32_t kwReadWorkClock() { return gWorkClock.load(std::memory_order_acquire)(); }

void kwSetWorkClock(kwWorkClock clock) {
  gWorkClock.store(clock != nullptr ? clock : &monotonicWorkUnits, std::memory_order_release);
}

void kwSystemTime::initialize(kwTickSource* source) {
  if (source == nullptr) source = &gMonotonicSource;
  uint64_t rate = source->getTicksPerSecond();
  // Keeps the rate usable as a divisor.
  if (rate == 0) rate = 1;
  uint32_t shift = 0;
  while (rate > kwSystemTimeMaximumRate) {
    rate >>= 1;
    ++shift;
  }
  gState.source = source;
  gState.tickRate = rate;
  gState.shift = shift;
  gState.tickBase = source->readTicks();
}

uint64_t kwSystemTime::getTicks() {
  ensureInitialized();
  return gState.source->readTicks() - gState.tickBase;
}

uint64_t kwSystemTime::getTickRate() {
  ensureInitialized();
  return gState.tickRate;
}

uint32_t kwSystemTime::getShift() {
  ensureInitialized();
  return gState.shift;
}

}  // namespace Core
