#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "online/sdk/nhPlatformLog/nh_log.h"

// The warnings and errors of the online layer and of its SDK, on the
// engine's report channel, from the start of the layer to its end. They
// may come from any thread the SDK logs on (its HTTP workers and host
// lookups), so they are kept under a lock and reported on the main thread
// by report(), at each step of the layer. The layer's own channel arrives
// through its log subscriber (every warning and error, whatever its print
// threshold, with URL queries cut); the SDK's other channels through this
// subscriber. Errors are reported as errors, warnings as warnings, each as
// "Online (CHANNEL): TEXT".
namespace LoamfastOnline {

class EngineReports : public nhChannelLogSubscriber {
 public:
  static EngineReports& instance();
  // Subscribes to the SDK's warnings and errors and takes the layer's
  // (main thread, while no other SDK thread runs).
  void install();
  // The reverse, then what is left is reported.
  void remove();
  // Reports what came since the last call (main thread).
  void report();
  void logMessage(uint32_t type, const char* channel, const char* file, const char* function, uint32_t line,
                  const char* message) override;

  // A flood (a failing transfer retried every frame) keeps its first
  // entries until the next step reports them.
  static constexpr size_t kMaxEntries = 256;

 private:
  struct Entry {
    uint32_t level;
    std::string channel;
    std::string text;
  };
  static void fromTheLayer(uint32_t level, const char* channel, const char* text);
  void add(uint32_t level, const char* channel, const char* text);
  std::mutex _mutex;
  std::vector<Entry> _entries;  // under _mutex
};

}  // namespace LoamfastOnline
