#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/credentials.h"
#include "online/services/network/network_service.h"
#include "online/services/tasks/network_task.h"
#include "online/services/tasks/credentials_receiver.h"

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

// Kind 2: the login of the primary player (index 0, the only player this
// system handles), depending on the link. A player logs on anonymously with
// the lobby credentials the web services hand out for the device, or as a
// registered user whose account credentials are exchanged for lobby
// credentials. With lobby credentials held, the platform ready and the
// network reachable, the player is announced signed in (a player status
// event) and the lobby service connects it. Every login call acts on player
// 0 whatever index is passed. Main thread only.
//
// The monitor receives the answers of the credential requests; each answer
// is taken only from the request that is still pending.
class lfNetworkServicePlayerMonitor : public lfNetworkService, public lfCredentialsReceiver {
 public:
  // Keys of the store (storage class 4).
  static constexpr const char* kOnlineIdKey = "MostRecentOnlineId";
  static constexpr const char* kUserNameKey = "MostRecentUsername";
  // Lobby credentials older than this are stale (SDK clock microseconds).
  static constexpr uint64_t kStaleMicroseconds = 3600ull * 1000000ull;

  lfNetworkServicePlayerMonitor() : lfNetworkService(LF_SERVICE_PLAYER_MONITOR) {
    _dependencies.pushBack(LF_SERVICE_LINK);
  }
  ~lfNetworkServicePlayerMonitor() override;

  void start() override;
  void stop() override;
  void handleEvent(lfNetworkEvent* event) override;

  virtual bool isGuest(int32_t) const { return false; }
  virtual bool isOnlinePlayRestricted(int32_t) const { return false; }
  virtual bool canViewUserCreatedContent(int32_t) const { return true; }
  // A login was begun and not logged off, and something of it is held
  // (lobby credentials, account credentials, a pending login, or status 1
  // or 5); with the network required, also only after the platform-ready
  // event and while the link reports the network reachable.
  virtual bool isSignedIn(int32_t index, bool networkNotRequired) const;
  virtual uint64_t getUserId(int32_t index) const;
  // The stored user name before the credentials' name; null when suppressed
  // or not signed in.
  virtual const char* getUserName(int32_t index, bool suppress);
  virtual int32_t getPlayerIndexByUserId(uint64_t userId) const;
  virtual int32_t getPlayerIndexByName(const char* name) const;
  virtual void logOnWithLsgCredentials(lfNetworkUserCredentials* credentials, int32_t index);
  virtual void logOff(int32_t index);

  static bool isNetworkReachable();
  bool isAnonymous(int32_t index) const;
  bool isLoggedOn(int32_t index) const;
  bool isSignedInAs(const char* name, bool networkNotRequired) const;
  lfYrTokenCredentials* getTokenCredentials(int32_t index) const;
  bool areLsgCredentialsStale() const;

  // Logins.
  void logOn(int32_t index, bool registeredAllowed, bool anonymousAllowed);
  void beginLogin(int32_t index);
  void requestAnonymousLsgCredentials();
  void logOnRegistered(const char* userName, const char* password);
  void logOnWithToken(const char* token, const char* userId, const char* corvaneToken, const char* corvaneId,
                      const char* loginPath);
  void requestRegisteredLsgCredentials(int32_t index);
  void endRegisteredLogin(int32_t index);
  void resumeLogin(int32_t index);

  // Answers of the credential requests.
  void onLsgCredentialsReceived(lfNetworkTask* task, lfNetworkUserCredentials* credentials);
  void onLsgCredentialsTaskEnded(lfNetworkTask* task);
  void onRegisteredLsgCredentialsRefused(lfNetworkTask* task);
  void onRegisteredCredentialsReceived(lfNetworkTask* task, lfNetworkYrLoginCredentials* credentials);
  void onRegisteredCredentialsFailed(lfNetworkTask* task);

  // Status and names.
  lfUserConnectionStatus getStatus(int32_t index) const { return index == 0 ? _status : LF_LOGGED_OUT; }
  // Posts Loamfast event 22 on a change.
  void setStatus(int32_t index, lfUserConnectionStatus status);
  // Stores the name; posts Loamfast event 23 when it differs from the last.
  void setUserName(const char* name);
  void storeOnlineId(uint64_t userId);
  void reportStatus(int32_t index);

  // Player 0's lobby credentials and when they arrived (SDK clock
  // microseconds, 64-bit so that it never wraps).
  lfNetworkUserCredentials* getLsgCredentials(int32_t index) const { return index == 0 ? _lsgCredentials.get() : nullptr; }
  void setLsgCredentials(lfNetworkUserCredentials* credentials);

  // Player 0's state.
  nhReference<lfNetworkUserCredentials> _lsgCredentials;
  nhReference<lfYrTokenCredentials> _accountCredentials;
  nhReference<lfNetworkTask> _pendingLsgTask;
  nhReference<lfNetworkTask> _pendingLoginTask;
  uint64_t _credentialsTime = 0;
  nhString _userNameCache;
  uint64_t _userId = 0;
  bool _lastReported = false;
  bool _signedIn = false;
  lfUserConnectionStatus _status = LF_LOGGED_OUT;
  bool _platformReady = false;
  bool _registeredLogonAllowed = true;
  bool _anonymousLogonAllowed = true;

 private:
  // lfCredentialsReceiver
  void onLsgCredentials(lfNetworkTask* task, lfNetworkUserCredentials* credentials) override;
  void onAccountCredentials(lfNetworkTask* task, lfNetworkYrLoginCredentials* credentials) override;
  void onRequestDropped(lfNetworkTask* task) override;
  void onRegisteredLoginFailed(lfNetworkTask* task) override;
  void onTokenRejected(lfNetworkTask* task) override;

  uint64_t storedOnlineId() const;
  void queue(lfNetworkTask* task);
};

}  // namespace loamfast
