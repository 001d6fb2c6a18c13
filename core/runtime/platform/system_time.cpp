#include "core/runtime/platform/system_time.h"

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
    if (gState.source == nullptr) kwSystemTime::initialize(nullptr);
  });
}

}  // namespace

kwTickSource* kwGetMonotonicTickSource() { return &gMonotonicSource; }

void kwSystemTime::initialize(kwTickSource* source) {
  if (source == nullptr) source = &gMonotonicSource;
  uint64_t rate = source->getTicksPerSecond();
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
