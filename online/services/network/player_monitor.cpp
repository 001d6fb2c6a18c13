/*
 * Carries player 0's login from cookies, a password or ready credentials through to the lobby
 * service. A new login first clears the old one, then usually queues a task and keeps it as
 * pending; an answer counts only if it comes from that pending task. Accepted lobby credentials go
 * to the lobby service, and reportStatus then posts a change of sign-in state or asks for a lobby
 * connection. Losing the network changes what is reported but keeps the credentials, so
 * resumeLogin can continue from them when the network returns.
 */
#include "online/services/network/player_monitor.h"

#include <cstring>
#include <ctime>

#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/sdk/nhUtilities/nh_platform_timing.h"
#include "online/services/config/online_config.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/network_context.h"
#include "online/services/network/network_error.h"
#include "online/services/store/key_value_store.h"
#include "online/services/tasks/http_tasks.h"

namespace loamfast {

namespace {

constexpr int32_t kStoreClass = LF_STORAGE_ANALYTICS;
// The same value as LF_ERROR_LOBBY_DROPPED, which handleEvent answers by dropping the lobby
// credentials.
constexpr int32_t kStaleCredentialsError = 11507;
// 365 days of 86400 seconds.
constexpr int64_t kCookieLifetimeSeconds = 31536000;

// False when either side is missing, so two absent names do not match; two empty names do.
bool sameName(const lfNetworkUserCredentials* credentials, const char* name) {
  return credentials && name && std::strcmp(credentials->_name.getBuffer(), name) == 0;
}

void postLoamfast(int32_t code, uint64_t userId, const char* text) {
  auto* event = nhNew<lfLoamfastEvent>();
  if (!event) return;
  event->_code = code;
  event->_userId = userId;
  event->_text = text ? text : "";
  postNetworkEvent(event, nullptr);
}

// The URL of a server path, empty before the paths are built.
nhString serverUrl(int32_t entry) { return nhString(getServerPathText(entry)); }

}  // namespace

lfNetworkServicePlayerMonitor::~lfNetworkServicePlayerMonitor() {
  // The role is given up only if this monitor still holds it, so another receiver set in the
  // meantime keeps its place. The check is repeated from stop for a monitor destroyed without
  // being stopped.
  if (lfCredentialsReceiver::get() == this) lfCredentialsReceiver::set(nullptr);
}

void lfNetworkServicePlayerMonitor::start() {
  setStarted(true);
  lfNetworkService::start();
  lfCredentialsReceiver::set(this);
}

void lfNetworkServicePlayerMonitor::stop() {
  if (lfCredentialsReceiver::get() == this) lfCredentialsReceiver::set(nullptr);
  lfNetworkService::stop();
}

// ---- Queries ---------------------------------------------------------------------------

bool lfNetworkServicePlayerMonitor::isSignedIn(int32_t index, bool networkNotRequired) const {
  if (index == -1 || !_signedIn) return false;
  // The flag alone is not enough, because beginLogin sets it before anything is held. Credentials,
  // a pending password login or one of the two anonymous states must back it up; a pending request
  // for lobby credentials alone does not count.
  const bool holdsSomething = _lsgCredentials || _pendingLoginTask || _accountCredentials ||
                              _status == LF_LOGGING_IN_ANONYMOUSLY || _status == LF_LOGGED_IN_ANONYMOUSLY_OFFLINE;
  if (!holdsSomething) return false;
  // Callers that ask who the player is pass true and get an answer offline too. With false, the
  // same player reads as signed out until the platform is ready and the network reachable.
  return networkNotRequired || (_platformReady && isNetworkReachable());
}

bool lfNetworkServicePlayerMonitor::isAnonymous(int32_t index) const {
  // Anonymous is what remains of signed in once account credentials and a password login under way
  // are ruled out.
  return isSignedIn(index, true) && !_accountCredentials && !_pendingLoginTask;
}

bool lfNetworkServicePlayerMonitor::isLoggedOn(int32_t index) const {
  // Account credentials count as logged on only with a login path. logOnWithToken turns a null
  // path into an empty one, which therefore gives false here.
  return isSignedIn(index, true) && _accountCredentials && _accountCredentials->_loginPath.getLength() != 0;
}

bool lfNetworkServicePlayerMonitor::isSignedInAs(const char* name, bool networkNotRequired) const {
  return name && sameName(_lsgCredentials.get(), name) && isSignedIn(0, networkNotRequired);
}

lfYrTokenCredentials* lfNetworkServicePlayerMonitor::getTokenCredentials(int32_t index) const {
  return isSignedIn(index, true) ? _accountCredentials.get() : nullptr;
}

uint64_t lfNetworkServicePlayerMonitor::getUserId(int32_t index) const {
  if (!isSignedIn(index, true)) return 0;
  // One player: its lobby credentials are player 0's (when it has any).
  if (_lsgCredentials && !sameName(getLsgCredentials(0), _lsgCredentials->_name.getBuffer())) return 0;
  return _userId;
}

const char* lfNetworkServicePlayerMonitor::getUserName(int32_t index, bool suppress) {
  if (suppress || !isSignedIn(index, true)) return nullptr;
  // The stored name wins over the cached one and refreshes it; the name in the lobby credentials
  // is the last resort. The returned pointer belongs to the cache or the credentials, so it must
  // not be kept across a name change or a logOff.
  if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) {
    nhString stored;
    if (store->getStringValue(kUserNameKey, stored, kStoreClass) == 0) _userNameCache = stored;
  }
  if (_userNameCache.getLength()) return _userNameCache.getBuffer();
  return _lsgCredentials ? _lsgCredentials->_name.getBuffer() : nullptr;
}

int32_t lfNetworkServicePlayerMonitor::getPlayerIndexByUserId(uint64_t userId) const {
  // Id 0 stands for no user, and without lobby credentials no id matches, not even the one read
  // from the store.
  return userId != 0 && _lsgCredentials && userId == _userId ? 0 : -1;
}

int32_t lfNetworkServicePlayerMonitor::getPlayerIndexByName(const char* name) const {
  return sameName(_lsgCredentials.get(), name) ? 0 : -1;
}

bool lfNetworkServicePlayerMonitor::areLsgCredentialsStale() const {
  const uint64_t now = nhPlatformTiming::getHiResTimeStamp();
  // The first test protects the unsigned subtraction: with now at 5 and a credentials time of 8,
  // the difference would wrap to a huge number and look stale.
  return now > _credentialsTime && now - _credentialsTime > kStaleMicroseconds;
}

void lfNetworkServicePlayerMonitor::setLsgCredentials(lfNetworkUserCredentials* credentials) {
  // Only stores the credentials and restarts their age. Unlike onLsgCredentialsReceived, it
  // neither tells the lobby service nor reports a status.
  _lsgCredentials = credentials;
  _credentialsTime = nhPlatformTiming::getHiResTimeStamp();
}

uint64_t lfNetworkServicePlayerMonitor::storedOnlineId() const {
  uint64_t id = 0;
  if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) {
    if (store->getUInt64(kOnlineIdKey, &id, kStoreClass) != 0) id = 0;
  }
  return id;
}

void lfNetworkServicePlayerMonitor::queue(lfNetworkTask* task) {
  lfNetworkContext* context = lfNetworkContext::get();
  if (context) context->getDefaultTaskManager().addTask(task);
}

// ---- Logins ----------------------------------------------------------------------------

void lfNetworkServicePlayerMonitor::logOn(int32_t, bool registeredAllowed, bool anonymousAllowed) {
  // Both permissions are remembered even if a login is already under way, since endRegisteredLogin
  // later consults the anonymous one.
  _registeredLogonAllowed = registeredAllowed;
  _anonymousLogonAllowed = anonymousAllowed;
  if (_status != LF_LOGGED_OUT) return;
  if (isFeatureEnabled(LF_FEATURE_LOGON_REGISTERED, registeredAllowed)) {
    lfServiceWebsiteInteraction* web = getWebsiteInteractionService();
    if (web && web->registeredLoginFromCookies()) {
      const nhString loginPath = web->getCookie("LoginPath");
      logOnWithToken(web->getCookie("YrToken").getBuffer(), web->getCookie("YrUserID").getBuffer(),
                     web->getCookie("CorvaneToken").getBuffer(), web->getCookie("CorvaneID").getBuffer(),
                     loginPath.getBuffer());
      // No anonymous attempt follows here. If the token is refused later, endRegisteredLogin makes
      // that attempt.
      return;
    }
  }
  if (!isFeatureEnabled(LF_FEATURE_LOGON_ANONYMOUS, anonymousAllowed)) return;
  beginLogin(0);
  requestAnonymousLsgCredentials();
}

void lfNetworkServicePlayerMonitor::beginLogin(int32_t) {
  // logOff must come first, because it clears the flag and id set below. It also removes the
  // stored id: with 42 in the store, a login with nobody signed in starts with 42, while one that
  // replaces a signed-in player starts with 0.
  logOff(0);
  _signedIn = true;
  _userId = storedOnlineId();
}

void lfNetworkServicePlayerMonitor::requestAnonymousLsgCredentials() {
  const nhString url = serverUrl(LF_SERVER_PATH_ANONYMOUS_LOGON);
  auto* task = nhNew<lfTaskGetAnonymousYrLsgCredentials>(url.getBuffer());
  if (!task) return;
  // Set before queueing, so that an answer finds its task pending however early it comes.
  _pendingLsgTask = task;
  queue(task);
}

void lfNetworkServicePlayerMonitor::logOnRegistered(const char* userName, const char* password) {
  beginLogin(0);
  const nhString url = serverUrl(LF_SERVER_PATH_REGISTERED_LOGON);
  auto* task = nhNew<lfTaskGetRegisteredYrCredentials>(url.getBuffer(), userName, password);
  if (!task) return;
  // From here on the player counts as signed in, though not as anonymous, before any credentials
  // have arrived.
  _pendingLoginTask = task;
  queue(task);
}

void lfNetworkServicePlayerMonitor::logOnWithToken(const char* token, const char* userId, const char* corvaneToken,
                                                   const char* corvaneId, const char* loginPath) {
  // This can release the current account credentials, so the texts passed in must not belong to
  // them.
  beginLogin(0);
  auto* credentials = nhNew<lfYrTokenCredentials>();
  if (!credentials) return;
  credentials->_token = token ? token : "";
  credentials->_userId = userId ? userId : "";
  credentials->_corvaneToken = corvaneToken ? corvaneToken : "";
  credentials->_corvaneId = corvaneId ? corvaneId : "";
  credentials->_loginPath = loginPath ? loginPath : "";
  _accountCredentials = credentials;
  // Comes after the assignment above, because the request hands _accountCredentials to its task.
  requestRegisteredLsgCredentials(0);
}

void lfNetworkServicePlayerMonitor::requestRegisteredLsgCredentials(int32_t) {
  const nhString url = serverUrl(LF_SERVER_PATH_GET_LSG_CREDENTIALS);
  auto* task = nhNew<lfTaskGetRegisteredYrLsgCredentials>(url.getBuffer(), _accountCredentials.get());
  if (!task) return;
  // Replacing the pending reference also makes a late answer to an earlier request fail the
  // identity check.
  _pendingLsgTask = task;
  queue(task);
}

void lfNetworkServicePlayerMonitor::logOnWithLsgCredentials(lfNetworkUserCredentials* credentials, int32_t index) {
  logOff(0);
  _signedIn = true;
  _lsgCredentials = credentials;
  _userId = index == 0 ? storedOnlineId() : 0;
  if (_platformReady && isNetworkReachable()) reportStatus(0);
}

void lfNetworkServicePlayerMonitor::logOff(int32_t) {
  if (!isSignedIn(0, true)) return;
  // Cleared before reportStatus, which then sees a signed-out player. The lobby credentials and
  // the id are dropped only after that call, because its signed-out branch takes the name and id
  // from them.
  _signedIn = false;
  if (lfNetworkServiceLSG* lobbies = getLSGService()) lobbies->resetPlayer(0);
  reportStatus(0);
  _lsgCredentials.release();
  _userId = 0;
  // The id is already 0, so the event this posts carries id 0 together with the old name; the name
  // cache is emptied last.
  setStatus(0, LF_LOGGED_OUT);
  _accountCredentials.release();
  // Cancelled and then released: an answer that still arrives no longer matches a pending task and
  // is ignored.
  if (_pendingLsgTask) _pendingLsgTask->cancel();
  _pendingLsgTask.release();
  if (_pendingLoginTask) _pendingLoginTask->cancel();
  _pendingLoginTask.release();
  if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) {
    store->removeKey(kOnlineIdKey, kStoreClass);
    store->removeKey(kUserNameKey, kStoreClass);
  }
  _userNameCache = "";
}

void lfNetworkServicePlayerMonitor::endRegisteredLogin(int32_t) {
  // An anonymous player has no registered login to end. A player who is not signed in passes this
  // test: logOff then returns at once, but the login cookies are still cleared.
  if (isSignedIn(0, true) && !_accountCredentials && !_pendingLoginTask) return;
  logOff(0);
  if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) web->clearLoginCookies();
  resetFacebookSession();
  // Falls back to an anonymous login if the last logOn allowed it.
  if (isFeatureEnabled(LF_FEATURE_LOGON_ANONYMOUS, _anonymousLogonAllowed)) {
    beginLogin(0);
    requestAnonymousLsgCredentials();
  }
}

void lfNetworkServicePlayerMonitor::resumeLogin(int32_t) {
  lfLSGManager* manager = lfLSGManager::getInstance();
  if (manager && manager->isOutOfDate(false)) return;
  switch (_status) {
    case LF_LOGGING_IN_ANONYMOUSLY:
    case LF_LOGGING_IN_REGISTERED:
      // A login under way is not started again; only the manager's backoff is reset.
      if (manager) manager->resetBackoff(0);
      return;
    case LF_LOGGED_IN_ANONYMOUSLY_OFFLINE:
    case LF_LOGGED_IN_REGISTERED_OFFLINE:
      // Continues from the furthest point reached: lobby credentials only need a report, account
      // credentials are used to request new lobby credentials, and with neither the anonymous
      // request is made.
      if (_lsgCredentials) {
        reportStatus(0);
      } else if (_accountCredentials) {
        requestRegisteredLsgCredentials(0);
      } else {
        requestAnonymousLsgCredentials();
      }
      return;
    default:
      return;
  }
}

// ---- Answers of the credential requests -------------------------------------------------

void lfNetworkServicePlayerMonitor::onLsgCredentialsReceived(lfNetworkTask* task, lfNetworkUserCredentials* credentials) {
  // An answer from a replaced or cancelled request stops here and changes nothing.
  if (!task || task != _pendingLsgTask.get() || !credentials) return;
  credentials->print("received lsg credentials");
  nhReference<lfNetworkUserCredentials> held(credentials);  // the task may go with the pending reference
  _lsgCredentials = credentials;
  _pendingLsgTask.release();
  // The lobby service and the name come before the report, because reportStatus gives up without a
  // name and may go straight to connectPlayer.
  if (lfNetworkServiceLSG* lobbies = getLSGService()) lobbies->setPlayerCredentials(0, credentials);
  _credentialsTime = nhPlatformTiming::getHiResTimeStamp();
  setUserName(credentials->_name.getBuffer());
  if (_platformReady && isNetworkReachable()) reportStatus(0);
}

void lfNetworkServicePlayerMonitor::onLsgCredentialsTaskEnded(lfNetworkTask* task) {
  // Unlike a refusal, a request that merely ended leaves the login as it is; only the pending slot
  // is emptied.
  if (task && task == _pendingLsgTask.get()) _pendingLsgTask.release();
}

void lfNetworkServicePlayerMonitor::onRegisteredLsgCredentialsRefused(lfNetworkTask* task) {
  if (!task || task != _pendingLsgTask.get()) return;
  endRegisteredLogin(0);
}

void lfNetworkServicePlayerMonitor::onRegisteredCredentialsReceived(lfNetworkTask* task,
                                                                    lfNetworkYrLoginCredentials* credentials) {
  if (!task || task != _pendingLoginTask.get() || !credentials) return;
  nhReference<lfNetworkYrLoginCredentials> held(credentials);
  // Released before logOnWithToken, whose logOff would otherwise find this finished task pending
  // and cancel it.
  _pendingLoginTask.release();
  if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) {
    // The expiry is written in UTC as a bare date. With a four-digit year it takes ten characters
    // and a terminator, which fit the 16 bytes.
    const std::time_t expires = std::time(nullptr) + kCookieLifetimeSeconds;
    std::tm utc{};
    gmtime_r(&expires, &utc);
    char expiry[16];
    std::strftime(expiry, sizeof(expiry), "%Y-%m-%d", &utc);
    // logOn reads YrUserID, YrToken, CorvaneID, CorvaneToken and LoginPath back under these exact
    // names, so a change here must be made there too.
    const char* const cookies[7][2] = {{"YrUserID", held->_userId.getBuffer()},
                                       {"YrToken", held->_token.getBuffer()},
                                       {"CorvaneID", held->_corvaneId.getBuffer()},
                                       {"CorvaneToken", held->_corvaneToken.getBuffer()},
                                       {"LsgUserID", held->_lsgUserId.getBuffer()},
                                       {"LoginPath", "YRAccounts"},
                                       {"PreviouslyLoggedIn", "true"}};
    for (const auto& cookie : cookies) web->setCookie(cookie[0], cookie[1], expiry, nullptr, true);
    web->saveCookies();
  }
  logOnWithToken(held->_token.getBuffer(), held->_userId.getBuffer(), held->_corvaneToken.getBuffer(),
                 held->_corvaneId.getBuffer(), "YRAccounts");
}

void lfNetworkServicePlayerMonitor::onRegisteredCredentialsFailed(lfNetworkTask* task) {
  if (!task || task != _pendingLoginTask.get()) return;
  endRegisteredLogin(0);
}

// This and the four methods below are the receiver's entry points; each forwards to a handler
// above that compares the task with the pending one.
void lfNetworkServicePlayerMonitor::onLsgCredentials(lfNetworkTask* task, lfNetworkUserCredentials* credentials) {
  onLsgCredentialsReceived(task, credentials);
}
void lfNetworkServicePlayerMonitor::onAccountCredentials(lfNetworkTask* task, lfNetworkYrLoginCredentials* credentials) {
  onRegisteredCredentialsReceived(task, credentials);
}
void lfNetworkServicePlayerMonitor::onRequestDropped(lfNetworkTask* task) { onLsgCredentialsTaskEnded(task); }
void lfNetworkServicePlayerMonitor::onRegisteredLoginFailed(lfNetworkTask* task) { onRegisteredCredentialsFailed(task); }
void lfNetworkServicePlayerMonitor::onTokenRejected(lfNetworkTask* task) { onRegisteredLsgCredentialsRefused(task); }

// ---- Status and names ------------------------------------------------------------------

void lfNetworkServicePlayerMonitor::setStatus(int32_t index, lfUserConnectionStatus status) {
  // A repeated status posts nothing, so code 22 marks real changes only.
  if (index != 0 || status == _status) return;
  _status = status;
  postLoamfast(22, _userId, _userNameCache.getBuffer());
}

void lfNetworkServicePlayerMonitor::setUserName(const char* name) {
  const char* text = name ? name : "";
  if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) store->setString(kUserNameKey, text, kStoreClass);
  // The store is written in any case, but code 23 follows only when the name differs from the
  // cached one.
  if (_userNameCache == text) return;
  _userNameCache = text;
  postLoamfast(23, _userId, text);
}

void lfNetworkServicePlayerMonitor::storeOnlineId(uint64_t userId) {
  if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) store->setUInt64(kOnlineIdKey, userId, kStoreClass);
}

void lfNetworkServicePlayerMonitor::reportStatus(int32_t) {
  // The network is required here, so losing it reads as signed out although the credentials are
  // kept.
  const bool signedIn = isSignedIn(0, false);
  uint64_t id = 0;
  const char* name = nullptr;
  if (signedIn) {
    id = getUserId(0);
    name = getUserName(0, false);
  } else {
    // The getters return nothing once logOff has cleared the flag, so the fields are read
    // directly.
    id = _userId;
    name = _lsgCredentials ? _lsgCredentials->_name.getBuffer() : nullptr;
  }
  // Without a name nothing is reported and _lastReported stays as it was, so a later call can
  // still announce the change.
  if (!name || !name[0]) return;
  if (!_lsgCredentials) _userId = id;
  // One event per change: the first call with the player online posts status 0, and a second call
  // skips this block and asks for the lobby connection below if the login is unfinished or
  // offline.
  if (signedIn != _lastReported) {
    _lastReported = signedIn;
    _userId = id;
    auto* event = nhNew<lfNetworkEventPlayerStatusUpdate>();
    if (!event) return;
    event->_status = signedIn ? 0 : 1;
    event->_playerIndex = 0;
    event->_userId = id;
    event->_credentials = _lsgCredentials.get();
    postNetworkEvent(event, nullptr);
    return;
  }
  if (signedIn && (_status == LF_LOGGING_IN_ANONYMOUSLY || _status == LF_LOGGING_IN_REGISTERED ||
                   _status == LF_LOGGED_IN_ANONYMOUSLY_OFFLINE || _status == LF_LOGGED_IN_REGISTERED_OFFLINE)) {
    if (lfNetworkServiceLSG* lobbies = getLSGService()) lobbies->connectPlayer(0);
  }
}

// ---- Events -------------------------------------------------------------------------------

void lfNetworkServicePlayerMonitor::handleEvent(lfNetworkEvent* event) {
  if (!event) return;
  switch (event->_type) {
    case LF_EVENT_GENERIC:
      // Until this event arrives, isSignedIn answers false to callers that require the network.
      if (static_cast<lfNetworkEventGeneric*>(event)->_code == 1) _platformReady = true;
      return;
    case LF_EVENT_CABLE_STATUS: {
      const int32_t status = static_cast<lfNetworkEventCableStatusUpdate*>(event)->_status;
      // With the network gone, reportStatus finds the player signed out and announces it; when it
      // returns, resumeLogin picks the login up again.
      if (status == 2) reportStatus(0);
      else if (status == 1) resumeLogin(0);
      return;
    }
    case LF_EVENT_ERROR: {
      lfNetworkError* error = static_cast<lfNetworkEventError*>(event)->_error;
      if (!error || error->_kind != lfNetworkError::kPlayerSpecific || error->_code != kStaleCredentialsError) return;
      lfLSGManager* manager = lfLSGManager::getInstance();
      if (!manager) return;
      auto* lobbyError = dynamic_cast<lfNetherhallLSGNetworkError*>(error);
      // Only an error of this user at the tier 0 title id counts; one from another lobby leaves
      // the credentials alone.
      if (!lobbyError || lobbyError->_userId != getUserId(0) || lobbyError->_titleId != manager->getTierTitleId(0)) return;
      // Released before resumeLogin, which in an offline state then requests new credentials
      // instead of reporting with the old ones.
      _lsgCredentials.release();
      if (lfNetworkServiceLSG* lobbies = getLSGService()) lobbies->disconnectPlayer(0);
      resumeLogin(0);
      return;
    }
    case LF_EVENT_LSG_STATUS: {
      auto* status = static_cast<lfNetworkEventLSGStatusUpdate*>(event);
      // Once the lobby accepts the credentials, its user id replaces the stored or zero one,
      // provided the name is that of the player's own lobby credentials.
      if (status->_status == 6 && getPlayerIndexByName(status->_userName.getBuffer()) == 0) _userId = status->_userId;
      return;
    }
    default:
      return;
  }
}

}  // namespace loamfast
