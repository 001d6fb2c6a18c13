#pragma once

#include <cstdint>

#include "online/sdk/nhLobby/nhKeyArchive/nh_key_archive.h"
#include "online/services/config/client_parameters.h"
#include "online/services/config/title_config.h"
#include "online/services/front/init_parameters.h"
#include "online/services/network/lsg_data.h"
#include "online/services/network/network_event.h"

namespace loamfast {

class lfNetworkError;
class lfNetworkLSGConnection;

// Decides which lobbies the primary player joins beyond the primary one
// (the "franchise" and "title" tiers of the title configuration), tracks
// whether the player is connected to all of them (Loamfast events 1 and 3),
// refuses an out-of-date layer (event 25), and keeps the player's last login
// and key archive entries current. One instance; main thread only; only
// player 0 is handled.
// A player-specific lobby login error while an account page is open is
// reported to the page, and a registered player's incoming auto-invites
// are accepted every ten minutes.
class lfLSGManager : public lfNetworkEventHandler {
 public:
  static constexpr uint32_t kTierCount = 3;  // 0 primary, 1 "franchise", 2 "title"
  static constexpr uint32_t kNoTier = 3;
  static constexpr uint64_t kHousekeepingMicroseconds = 600ull * 1000000ull;

  static void create();
  static lfLSGManager* getInstance();
  static void destroy();

  void configure(const lfInitParameters& parameters, lfNetworkLSGData* primaryLobby);
  void unconfigure();
  void update();
  void handleEvent(lfNetworkEvent* event) override;

  bool isUserConnectedToAllLsgs(uint64_t userId) const;
  lfNetworkLSGConnection* getUserLsgConnection(uint64_t userId, uint32_t tier) const;
  bool isOutOfDate(bool useStoredFlag) const;
  uint32_t getTierTitleId(uint32_t tier) const;
  uint32_t getTierIndex(uint32_t titleId) const;
  int32_t getLoamfastId() const { return _titleConfig._loamfastId; }
  const char* getTitleName() const { return _titleConfig._titleName.getBuffer(); }
  void resetBackoff(int32_t playerIndex);

  bool isConfigured() const { return _configured; }
  lfTitleConfig& getTitleConfig() { return _titleConfig; }
  lfClientParameters& getClientParameters() { return _clientParameters; }
  uint64_t getTrackedUserId() const { return _userId; }
  // The auto-invite checks made for a registered player (each queues the
  // accepting task when the player has a primary-lobby connection).
  uint32_t getAutoInviteChecks() const { return _autoInviteChecks; }

  // Made through create.
  lfLSGManager() = default;
  ~lfLSGManager() override;

 private:
  void applyTitleConfig();
  void onLobbyStatus(lfNetworkEventLSGStatusUpdate* event);
  void onUserOnline(uint64_t userId);
  void onError(const lfNetworkError* error);
  bool addTier(uint32_t tier, const char* name);
  static void postLoamfastEvent(int32_t code, uint64_t userId, const char* userName);

  lfTitleConfig _titleConfig;
  lfCertificateOverride _certificateOverride;
  bool _configured = false;
  lfClientParameters _clientParameters;
  lfNetworkLSGData* _tiers[kTierCount] = {};  // not counted
  uint64_t _userId = 0;  // the tracked user; 0: the record is free
  bool _connectedToAll = false;
  uint64_t _lastLoginTimer = 0;  // SDK clock microseconds
  uint64_t _autoInviteTimer = 0;
  uint32_t _autoInviteChecks = 0;
  bool _registered = false;
  nhKeyValuePair _archivePairs[2];  // what the key archive writes read

  static lfLSGManager* sInstance;
};

}  // namespace loamfast
