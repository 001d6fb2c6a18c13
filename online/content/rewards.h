#pragma once

#include <cstdint>

#include "online/services/network/network_event.h"

class nhKeyValuePair;

namespace loamfast {

class lfNetworkTask;
class lfNetworkTaskKeyArchive;

// The log-on reward module: finishes every log-on of the signed-in player
// (the player monitor's player 0). Once the player is connected to every
// lobby (Loamfast event 1) it reads the flag the player's key archive keeps
// under the title's id, then writes 1 there; when the flag was 0 and the
// write succeeded it grants the first-log-on reward (the reward text as the
// web pages' "FirstLogOnReward" cookie, Loamfast event 24 and, with account
// credentials, the analytics attributes and event "Loamfast.RegisteredLogin").
// Only then does it post Loamfast event 2 and move the player to the online
// status (3 anonymous, 4 registered). Main thread only.
class lfRewards : public lfNetworkEventHandler {
 public:
  static constexpr uint64_t kUnset = ~uint64_t(0);
  static constexpr uint32_t kRewardTextSize = 256;

  // Made through the layer's allocator, kept in the class-wide pointer;
  // destroy deinitialises nothing (the layer calls deinitialize first).
  static lfRewards* create();
  static lfRewards* getInstance();
  static void destroy();

  // No task, the value unset; registers with the dispatcher (in effect at
  // its next dispatch).
  void initialize();
  // Unregisters; no task, the value unset. A task still queued only frees
  // its entry when it completes.
  void deinitialize();
  // At most 255 characters; the rest of the text zeroed. Null: nothing.
  void setRewardText(const char* text);
  // 3 without output; 2 when the user is not player 0 or the flag is not
  // known; else 0 with whether the reward was due at this log-on.
  int32_t getFirstLogOnState(uint64_t userId, bool* out) const;

  void handleEvent(lfNetworkEvent* event) override;

  // Where the reward's analytics calls go (the analytics module's flat
  // calls by default; null brings them back).
  struct Analytics {
    int32_t (*setUserInformation)(const char* const (*pairs)[2], uint32_t count);
    int32_t (*logEvent)(const char* name, const char* const (*pairs)[2], uint32_t count, int32_t timed);
  };
  static void setAnalytics(const Analytics* analytics);

  const char* getRewardText() const { return _rewardText; }
  uint16_t getKeyNumber() const { return _keyNumber; }
  uint64_t getValueRead() const { return _valueRead; }

 private:
  void startRead(uint64_t userId);
  void startWrite(uint64_t userId);
  void finish(uint64_t userId);
  void grantReward();
  static void onRead(lfNetworkTask* task);
  static void onWritten(lfNetworkTask* task);

  lfNetworkTaskKeyArchive* _currentTask = nullptr;  // compared only
  uint64_t _valueRead = kUnset;
  uint16_t _keyNumber = 0;
  char _rewardText[kRewardTextSize] = {};
};

}  // namespace loamfast
