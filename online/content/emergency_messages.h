#pragma once

// The emergency message: a short notice the operators publish as a JSON
// document on their web server, in several languages, for a time window
// and for platforms. The manager fetches it when the game connects, when
// connections fail and regularly while a message is shown, announces when
// a message becomes active (Loamfast event 33) or inactive (34) and hands
// out its text in the player's language. Main thread only.

#include <cstdint>

#include "online/content/module_instance.h"
#include "online/sdk/nhContainers/nh_hash_map.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/network_event.h"

namespace loamfast {

class lfNetworkTask;

class lfEmergencyMessageManager : public lfNetworkEventHandler, public lfModuleInstance<lfEmergencyMessageManager> {
 public:
  static constexpr uint32_t kMinimumGap = 300;        // seconds between fetches
  static constexpr uint32_t kRefreshInterval = 600;   // seconds while a message is active
  static constexpr uint32_t kResponseBytes = 3072;
  static constexpr uint32_t kUrlBytes = 1024;
  static constexpr int32_t kBecameActive = 33;
  static constexpr int32_t kBecameInactive = 34;

  lfEmergencyMessageManager();
  ~lfEmergencyMessageManager() override;

  // Reads the "EMERGENCY_MESSAGE" switch and registers with the
  // dispatcher; deinitialize unregisters.
  void initialize();
  void deinitialize();
  void handleEvent(lfNetworkEvent* event) override;
  // Every online update: starts the planned check once it is due.
  void update();
  // 0 with the text of the language or else of "en"; 5 with the needed
  // size written back when the buffer is too small (the text cut into
  // it, terminated); 6 when no message is active or there is no text.
  int32_t getMessage(const char* language, char* buffer, uint32_t* size) const;
  // A message with an "en" text whose window holds now.
  bool isActive() const;

  // Asks for a fetch now (or plans it once the minimum gap has passed).
  void requestFetch();
  // Reads a document (the bytes received): a document that does not apply
  // here leaves no message.
  void parseDocument(const char* bytes, uint32_t length);
  // The fetch's end: the task's result, its status and the bytes.
  void onFetched(bool succeeded, int32_t httpStatus, const char* bytes, uint32_t length);

  uint32_t _startTime = 0;
  uint32_t _endTime = 0;
  nhHashMap<nhString, nhString> _messages{4, 0.75f};
  uint32_t _nextCheck = 0;
  uint32_t _refreshInterval = kRefreshInterval;
  uint32_t _lastFetch = 0;
  bool _fetchPending = false;
  bool _active = false;
  bool _enabled = true;

 private:
  static void onFetchDone(lfNetworkTask* task);
  void clearMessage();
  lfNetworkTask* _fetch = nullptr;  // the running fetch (the task manager's)
};

// Now on the online wall clock, in whole seconds since 1970.
uint32_t lfWallSeconds();

}  // namespace loamfast
