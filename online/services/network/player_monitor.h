#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/credentials.h"
#include "online/services/network/network_service.h"
#include "online/sdk/nhUtilities/nh_platform_timing.h"

namespace loamfast {

enum lfUserConnectionStatus : int32_t {
  LF_LOGGED_OUT = 0,
  LF_LOGGING_IN_ANONYMOUSLY = 1,
  LF_LOGGING_IN_REGISTERED = 2,
  LF_LOGGED_IN_ANONYMOUSLY_ONLINE = 3,
  LF_LOGGED_IN_REGISTERED_ONLINE = 4,
  LF_LOGGED_IN_ANONYMOUSLY_OFFLINE = 5,
  LF_LOGGED_IN_REGISTERED_OFFLINE = 6,
};

// Kind 2: the login of the primary player (index 0), depending on the link.
//
// First form: keeps player 0's status, user id, signed-in flag and whether
// account credentials are held, with the queries the store and the content
// modules ask, and the platform-ready flag; the login completes it
// (credentials, login requests, status events, log-off, resumed logins and
// the answers to cable status events).
class lfNetworkServicePlayerMonitor : public lfNetworkService {
 public:
  lfNetworkServicePlayerMonitor() : lfNetworkService(LF_SERVICE_PLAYER_MONITOR) {
    _dependencies.pushBack(LF_SERVICE_LINK);
  }

  void start() override {
    setStarted(true);
    lfNetworkService::start();
  }

  virtual bool isGuest(int32_t) const { return false; }
  virtual bool isOnlinePlayRestricted(int32_t) const { return false; }
  virtual bool canViewUserCreatedContent(int32_t) const { return true; }
  // With the network required, also only after the platform-ready event
  // and while the link reports the network reachable.
  virtual bool isSignedIn(int32_t index, bool networkNotRequired) const {
    if (index == -1 || !_signedIn) return false;
    return networkNotRequired || (_platformReady && isNetworkReachable());
  }
  // Takes the platform-ready event (generic, code 1).
  void handleEvent(lfNetworkEvent* event) override {
    if (event && event->_type == LF_EVENT_GENERIC && static_cast<lfNetworkEventGeneric*>(event)->_code == 1) {
      _platformReady = true;
    }
  }
  static bool isNetworkReachable();
  virtual uint64_t getUserId(int32_t index) const { return isSignedIn(index, true) ? _userId : 0; }
  bool isAnonymous(int32_t index) const { return isSignedIn(index, true) && !_hasAccountCredentials; }

  lfUserConnectionStatus getStatus(int32_t index) const { return index == 0 ? _status : LF_LOGGED_OUT; }
  void setStatus(int32_t index, lfUserConnectionStatus status) {
    if (index == 0) _status = status;
  }

  // Player 0's lobby credentials and when they arrived (SDK clock
  // microseconds, 64-bit so that it never wraps).
  lfNetworkUserCredentials* getLsgCredentials(int32_t index) const { return index == 0 ? _lsgCredentials.get() : nullptr; }
  void setLsgCredentials(lfNetworkUserCredentials* credentials) {
    _lsgCredentials = credentials;
    _credentialsTime = nhPlatformTiming::getHiResTimeStamp();
  }
  // More than an hour since the lobby credentials arrived (never when the
  // clock is behind).
  bool areLsgCredentialsStale() const {
    const uint64_t now = nhPlatformTiming::getHiResTimeStamp();
    return now > _credentialsTime && now - _credentialsTime > 3600ull * 1000000ull;
  }

  // Player 0's state (set by the login, and directly by tests).
  nhReference<lfNetworkUserCredentials> _lsgCredentials;
  uint64_t _credentialsTime = 0;
  bool _signedIn = false;
  bool _hasAccountCredentials = false;
  uint64_t _userId = 0;
  uint64_t _mostRecentOnlineId = 0;  // the user id player 0's lobby credentials were last accepted for
  nhString _userNameCache;
  lfUserConnectionStatus _status = LF_LOGGED_OUT;
  bool _platformReady = false;
  bool _registeredLogonAllowed = true;
  bool _anonymousLogonAllowed = true;
};

}  // namespace loamfast
