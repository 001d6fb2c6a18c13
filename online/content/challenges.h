#pragma once

// Challenge definitions: timed, resettable goals tied to a leaderboard,
// defined on the server as the analytics service's user resources
// "challenge0", "challenge1", ... (each a small JSON object whose members
// are decimal texts). The manager loads the unbroken run of them whenever
// the user resources have been downloaded (Loamfast event 5) and holds them
// until the next download. Main thread only.

#include <cstdint>

#include "online/content/module_instance.h"
#include "online/services/network/network_event.h"

struct cJSON;

namespace loamfast {

struct lfChallengeDefinition {
  uint32_t index = 0;
  int32_t leaderboardId = 0;
  int32_t startDate = 0;
  int32_t activeDuration = 0;
  int32_t inactiveDuration = 0;
  int32_t invalidDuration = 0;
  int32_t numResets = 0;
  cJSON* source = nullptr;  // the parsed resource (owned)
};

class lfChallengeManager : public lfNetworkEventHandler, public lfModuleInstance<lfChallengeManager> {
 public:
  static constexpr uint32_t kMaxDefinitions = 100;
  static constexpr uint32_t kTextBytes = 1024;

  ~lfChallengeManager() override;
  void initialize();
  void deinitialize();
  // Loamfast event 5: reloads the definitions.
  void handleEvent(lfNetworkEvent* event) override;
  void reload();
  // Loads resource "challenge<index>" into the slot: false (the slot's
  // record left as it was) when it is missing, not JSON or lacks one of
  // the six members.
  bool loadDefinition(uint32_t index, lfChallengeDefinition* slot);

  uint32_t getCount() const { return _count; }
  const lfChallengeDefinition* getDefinition(uint32_t index) const {
    return index < _count ? _slots[index] : nullptr;
  }
  bool isLoaded() const { return _loaded; }

  // Reads a resource into the buffer: the analytics module's flat call
  // by default (tests install their own).
  using ResourceReader = int32_t (*)(const char* key, char* buffer, uint32_t* size);
  static void setResourceReader(ResourceReader reader);

  // Kept for the compatibility of the layer's lifecycle calls.
  void start() { initialize(); }
  void stop() { deinitialize(); }

 private:
  void freeSlot(uint32_t index);
  lfChallengeDefinition* _slots[kMaxDefinitions] = {};
  uint32_t _count = 0;
  bool _loaded = false;
  bool _registered = false;
};

// A member's decimal text as sscanf's "%d" reads it: leading digits with an
// optional sign ("12abc" gives 12), 0 when it does not start with a number;
// values beyond 32 bits saturate.
int32_t lfChallengeNumber(const char* text);

}  // namespace loamfast
