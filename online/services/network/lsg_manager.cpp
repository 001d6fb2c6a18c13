/*
 * Turns network events into the extra lobbies of player 0 and into one question: is the tracked
 * user connected to every tier? configure comes first, setting tier 0 and joining the dispatcher.
 * A generic event with code 2 then applies the title configuration, which fills tiers 1 and 2 and
 * hands their lobbies to the LSG service. Lobby status events pick the user to track and post
 * event 1 or 3 when the answer changes, while update adds two timed chores. The tier table links
 * these paths, since tiers and title ids are translated through it.
 */
#include "online/services/network/lsg_manager.h"

#include <cstring>

#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/sdk/nhUtilities/nh_platform_timing.h"
#include "online/content/friends_tasks.h"
#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/services/config/online_config.h"
#include "online/services/network/credentials.h"
#include "online/services/network/event_proxy.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/network_error.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/store/key_value_store.h"
#include "online/services/tasks/http_tasks.h"
#include "online/services/tasks/lobby_tasks.h"

namespace loamfast {

lfLSGManager* lfLSGManager::sInstance = nullptr;

namespace {

const char* tierName(uint32_t tier) { return tier == 1 ? "franchise" : "title"; }

// An empty or null name does not match, so a status that carries no name cannot be taken for
// player 0's, even while the credentials' own name is still empty.
bool isPlayer0Name(const char* name) {
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  lfNetworkUserCredentials* credentials = monitor ? monitor->getLsgCredentials(0) : nullptr;
  return credentials && name && name[0] && std::strcmp(credentials->_name.getBuffer(), name) == 0;
}

// A lobby notification's kind is the tier of its title (3: none).
int32_t lobbyKindOfTitle(uint32_t titleId) {
  lfLSGManager* manager = lfLSGManager::getInstance();
  return int32_t(manager ? manager->getTierIndex(titleId) : lfLSGManager::kNoTier);
}

}  // namespace

// A repeated call makes no second manager but still adds a reference. If the allocation fails,
// neither hook is installed, as both depend on the instance.
void lfLSGManager::create() {
  if (!sInstance) {
    sInstance = nhNew<lfLSGManager>();
    if (!sInstance) return;
    // HTTP tasks trust the certificates this manager's override holds, and
    // lobby notifications name the tier of their title.
    lfNetworkTaskHttp::setCertificateOverride(&sInstance->_certificateOverride);
    lfEventProxy::setLobbyKindResolver(&lobbyKindOfTitle);
  }
  sInstance->addReference();
}

lfLSGManager* lfLSGManager::getInstance() { return sInstance; }

// The pointer and both hooks go before the reference is released, because the certificate override
// is a member of the manager and would otherwise stay reachable after its end.
void lfLSGManager::destroy() {
  lfLSGManager* manager = sInstance;
  if (!manager) return;
  sInstance = nullptr;
  lfNetworkTaskHttp::setCertificateOverride(nullptr);
  lfEventProxy::setLobbyKindResolver(nullptr);
  manager->unconfigure();
  manager->releaseReference();
}

lfLSGManager::~lfLSGManager() {
  // Destroying some other instance must not clear the pointer to the current one.
  if (sInstance == this) sInstance = nullptr;
}

// Sets tier 0 only; tiers 1 and 2 wait for applyTitleConfig. The tier table holds no reference, so
// the primary lobby has to live until unconfigure. A null lobby counts as title id 0.
void lfLSGManager::configure(const lfInitParameters& parameters, lfNetworkLSGData* primaryLobby) {
  _tiers[0] = primaryLobby;
  const uint32_t titleId = primaryLobby ? primaryLobby->_titleId : 0;
  _titleConfig.configure(titleId, parameters.titleName);
  _certificateOverride.configure(titleId);
  _clientParameters.setTitleLobby(0);
  if (lfNetworkContext* context = lfNetworkContext::get()) {
    // Keeps a second configure from adding the handlers twice. Without a context the flag stays
    // false, so a later configure can still register them.
    if (!_registered) {
      context->getDispatcher().addHandler(&_clientParameters);
      context->getDispatcher().addHandler(this);
      _registered = true;
    }
  }
}

void lfLSGManager::unconfigure() {
  if (_registered) {
    if (lfNetworkContext* context = lfNetworkContext::get()) {
      context->getDispatcher().removeHandler(this);
      context->getDispatcher().removeHandler(&_clientParameters);
    }
    _registered = false;
  }
  _certificateOverride.reset();
  _titleConfig.reset();
  _configured = false;
  // Tiers 1 and 2 came from the title configuration reset above, so the pointers are cleared to
  // keep later lookups from reading them. The loop variable must be a reference, or only a copy
  // would be nulled.
  for (lfNetworkLSGData*& tier : _tiers) tier = nullptr;
  _clientParameters.setTitleLobby(0);
  _userId = 0;
  _connectedToAll = false;
}

uint32_t lfLSGManager::getTierTitleId(uint32_t tier) const {
  return tier < kTierCount && _tiers[tier] ? _tiers[tier]->_titleId : 0;
}

// The first match wins: a title id shared by tiers 0 and 2 is reported as 0. A tier whose lobby
// has title id 0 matches a search for 0, which is why callers that care test for 0 themselves.
uint32_t lfLSGManager::getTierIndex(uint32_t titleId) const {
  for (uint32_t tier = 0; tier < kTierCount; ++tier) {
    if (_tiers[tier] && _tiers[tier]->_titleId == titleId) return tier;
  }
  return kNoTier;
}

lfNetworkLSGConnection* lfLSGManager::getUserLsgConnection(uint64_t userId, uint32_t tier) const {
  lfNetworkServiceLSG* service = getLSGService();
  return service ? service->getUserLsgConnection(userId, getTierTitleId(tier), true) : nullptr;
}

// Tiers without a title id are skipped. With title ids in tiers 0 and 2 only, two connections are
// enough, and one missing or dropped connection makes the answer false. Before the title
// configuration is accepted the answer is false as well.
bool lfLSGManager::isUserConnectedToAllLsgs(uint64_t userId) const {
  if (userId == 0 || !_configured) return false;
  lfNetworkServiceLSG* service = getLSGService();
  if (!service) return false;
  for (uint32_t tier = 0; tier < kTierCount; ++tier) {
    const uint32_t titleId = getTierTitleId(tier);
    if (titleId == 0) continue;
    lfNetworkLSGConnection* connection = service->getUserLsgConnection(userId, titleId, true);
    // The connection's recorded status must be 2 too, the number isLobbyConnected compares the
    // live status with.
    if (!connection || connection->_lastLobbyStatus != 2) return false;
  }
  return true;
}

// A minimum of 0 demands nothing, and a layer equal to the minimum passes. The stored flag is
// asked only when the configuration raises no objection; a missing store or a failed read counts
// as up to date.
bool lfLSGManager::isOutOfDate(bool useStoredFlag) const {
  const int32_t minimum = _titleConfig._minimumVersion;
  if (minimum != 0 && uint32_t(minimum) > kLoamfastVersion) return true;
  if (!useStoredFlag) return false;
  int32_t stored = 0;
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  return store && store->getInt("LoamfastOutOfDate", &stored, LF_STORAGE_ANALYTICS) == 0 && stored != 0;
}

// Lets the player's tier connections retry without sitting out the current wait: the delay returns
// to its configured start, and a timer start of 0 makes the wait look long over. No connection is
// opened here.
void lfLSGManager::resetBackoff(int32_t playerIndex) {
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  lfNetworkServiceLSG* service = getLSGService();
  lfNetworkContext* context = lfNetworkContext::get();
  const uint64_t userId = monitor ? monitor->getUserId(playerIndex) : 0;
  if (userId == 0 || !service || !context) return;
  lfNetworkPlayerLSGConnections* player = service->getPlayerConnections(playerIndex);
  if (!player) return;
  const float delay = context->getRegistry().getLSGSettings().retryDelay;
  for (uint32_t i = 0; i < player->_connections.getCount(); ++i) {
    lfNetworkLSGConnection* connection = player->_connections[i].get();
    if (!connection || connection->_userId != userId || !connection->_lobby) continue;
    // The separate test for 0 is needed because getTierIndex can find a tier whose lobby has no
    // title id.
    if (getTierIndex(connection->_lobby->_titleId) == kNoTier || connection->_lobby->_titleId == 0) continue;
    connection->_retryDelay = delay;
    connection->_retryCount = 0;
    connection->_retryTimerStart = 0;
  }
}

void lfLSGManager::postLoamfastEvent(int32_t code, uint64_t userId, const char* userName) {
  auto* event = nhNew<lfLoamfastEvent>();
  if (!event) return;
  event->_code = code;
  event->_userId = userId;
  event->_text = userName ? userName : "";
  postNetworkEvent(event, nullptr);
}

// The tier must be below kTierCount, which is not checked here. The table entry is written even
// when the result is false; a lobby with title id 0 may stay in it, and isUserConnectedToAllLsgs
// skips it.
bool lfLSGManager::addTier(uint32_t tier, const char* name) {
  _tiers[tier] = _titleConfig.getLsgByTier(name);
  if (!_tiers[tier] || _tiers[tier]->_titleId == 0) return false;
  lfNetworkServiceLSG* service = getLSGService();
  if (!service) return false;
  service->setAccountStepFlag(1, 0);
  service->addLsgData(_tiers[tier]);
  return true;
}

// Ends in one of three ways: refused, out of date or accepted. Only the last sets _configured, and
// without that no lobby status can post event 1 or 3.
void lfLSGManager::applyTitleConfig() {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  if (_titleConfig._refused) {
    // Without its configuration the title's lobbies are unknown: the
    // log-on ends (offline) rather than wait for lobbies never named.
    NH_LOG_ERROR("loamfast", "The title configuration %s.xml was refused; the log-on ends.",
                 _titleConfig._titleName.getBuffer());
    if (lfNetworkServiceLSG* service = getLSGService()) service->disconnectPlayer(0);
    return;
  }
  // The stored flag is left out on purpose: it holds an earlier verdict, and a leftover 1 would
  // end the log-on here before the code below could set it back to 0.
  if (isOutOfDate(false)) {
    NH_LOG_WARNING("loamfast", "The title configuration asks for a newer online layer.");
    if (store) store->setInt("LoamfastOutOfDate", 1, LF_STORAGE_ANALYTICS);
    postLoamfastEvent(25, 0, nullptr);
    if (lfNetworkServiceLSG* service = getLSGService()) service->disconnectPlayer(0);
    return;
  }
  if (store) store->setInt("LoamfastOutOfDate", 0, LF_STORAGE_ANALYTICS);
  // Both calls are made before their results are combined, so a missing franchise lobby does not
  // keep the title lobby from being added.
  const bool franchise = addTier(1, tierName(1));
  const bool title = addTier(2, tierName(2));
  _clientParameters.setTitleLobby(getTierTitleId(2));
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  // With no extra lobby to wait for, no further connection would report a status and complete the
  // set. The primary lobby's earlier status was not evaluated because _configured was still false,
  // so event 1 is posted here.
  if (!franchise && !title && monitor && monitor->isSignedIn(0, false)) {
    const uint64_t userId = monitor->getUserId(0);
    // Recorded for the tracked user so that a later drop is seen as a change and posts event 3.
    if (_userId != 0 && _userId == userId) _connectedToAll = true;
    lfNetworkUserCredentials* credentials = monitor->getLsgCredentials(0);
    postLoamfastEvent(1, userId, credentials ? credentials->_name.getBuffer() : monitor->_userNameCache.getBuffer());
  }
  _configured = true;
}

// A status without a title id passes the filter; one naming a lobby outside the tiers is ignored.
// Status 6 only stores the online id, and 1 and 7 lead to a new check of all tiers.
void lfLSGManager::onLobbyStatus(lfNetworkEventLSGStatusUpdate* event) {
  if (event->_titleId != 0 && getTierIndex(event->_titleId) == kNoTier) return;
  if (event->_status == 6) {
    if (isPlayer0Name(event->_userName.getBuffer())) {
      if (lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService()) monitor->storeOnlineId(event->_userId);
    }
    return;
  }
  if (event->_status != 1 && event->_status != 7) return;
  bool held = _userId != 0 && _userId == event->_userId;
  // Only status 7 can claim a free record, and it does so even before the configuration is
  // accepted, so applyTitleConfig finds the user. For example, user 42 is adopted at the first 7;
  // event 1 follows at the status that finds every tier connected.
  if (!held && event->_status == 7 && _userId == 0 && event->_userId != 0) {
    _userId = event->_userId;
    _connectedToAll = false;
    held = true;
  }
  if (!_configured || !held) return;
  const bool all = isUserConnectedToAllLsgs(event->_userId);
  // Only a change is posted: a second status 7 while all tiers are up stays silent, and a status 1
  // after a drop posts event 3 once.
  if (all == _connectedToAll) return;
  _connectedToAll = all;
  postLoamfastEvent(all ? 1 : 3, event->_userId, event->_userName.getBuffer());
}

void lfLSGManager::onUserOnline(uint64_t userId) {
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (!monitor || userId == 0 || monitor->getUserId(0) != userId || monitor->isAnonymous(0)) return;
  // Everything below goes through the primary lobby, so without that connection nothing is
  // written.
  lfNetworkLSGConnection* connection = getUserLsgConnection(userId, 0);
  if (!connection) return;
  if (auto* login = nhNew<lfNetworkTaskUpdateLastLoginSequence>(userId)) connection->addTask(login);
  const int32_t id = getLoamfastId();
  _archivePairs[0] = nhKeyValuePair(1001, id, 0);
  // The second pair carries the id as a single bit: id 5 gives 32. An id outside 0 to 63 has no
  // bit in 64, and shifting by it would be undefined, so only the first pair is written.
  const uint32_t count = id >= 0 && id <= 63 ? 2 : 1;
  if (count == 2) _archivePairs[1] = nhKeyValuePair(1002, int64_t(uint64_t(1) << id), 5);
  for (uint32_t i = 0; i < count; ++i) {
    auto* write = nhNew<lfNetworkTaskWriteKeyArchive>();
    if (!write) return;
    write->_entityId = userId;
    // The task keeps a pointer, so the pairs are members rather than locals: they must still exist
    // when the task runs after this method has returned.
    write->_pairs = &_archivePairs[i];
    write->_count = 1;
    connection->addTask(write);
  }
}

void lfLSGManager::handleEvent(lfNetworkEvent* event) {
  if (!event) return;
  switch (event->_type) {
    case LF_EVENT_GENERIC:
      if (static_cast<lfNetworkEventGeneric*>(event)->_code == 2) applyTitleConfig();
      break;
    case LF_EVENT_LSG_STATUS:
      onLobbyStatus(static_cast<lfNetworkEventLSGStatusUpdate*>(event));
      break;
    case LF_EVENT_PLAYER_STATUS: {
      auto* status = static_cast<lfNetworkEventPlayerStatusUpdate*>(event);
      // Status 1 for the tracked user frees the record for the next one. Event 3 has to be posted
      // first, since it needs the id that is cleared below.
      if (status->_status != 1 || _userId == 0 || _userId != status->_userId) break;
      if (_connectedToAll) {
        postLoamfastEvent(3, _userId, status->_credentials ? status->_credentials->_name.getBuffer() : "");
      }
      _userId = 0;
      _connectedToAll = false;
      break;
    }
    case LF_EVENT_ERROR:
      onError(static_cast<lfNetworkEventError*>(event)->_error);
      break;
    case LF_EVENT_LOAMFAST: {
      auto* loamfastEvent = static_cast<lfLoamfastEvent*>(event);
      if (loamfastEvent->_code == 2) onUserOnline(loamfastEvent->_userId);
      break;
    }
    default:
      break;
  }
}

void lfLSGManager::onError(const lfNetworkError* error) {
  if (!error || error->_kind != lfNetworkError::kPlayerSpecific) return;
  // The range test relies on the numeric order of the error codes; a dropped lobby is excluded by
  // name.
  if (error->_code < LF_ERROR_AUTH_HOST_LOOKUP || error->_code > LF_ERROR_CONNECT ||
      error->_code == LF_ERROR_LOBBY_DROPPED) {
    return;
  }
  lfServiceWebsiteInteraction* web = getWebsiteInteractionService();
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (!web || !monitor || !web->isAccountPageOpen()) return;
  // The error's player; an error raised before the player had an id is
  // player 0's, the only one logging in.
  const auto* player = static_cast<const lfPlayerSpecificNetworkError*>(error);
  // The cast above is valid because of the _kind test at the top. An id that belongs to no player
  // gives a negative index and ends here.
  const int32_t index = player->_userId != 0 ? monitor->getPlayerIndexByUserId(player->_userId) : 0;
  if (index < 0 || monitor->isAnonymous(index)) return;
  // Not every player-specific error names a lobby. One that does must belong to a tier, while one
  // without a title id is still reported.
  if (const auto* lobby = dynamic_cast<const lfNetherhallLSGNetworkError*>(error)) {
    if (lobby->_titleId != 0 && getTierIndex(lobby->_titleId) == kNoTier) return;
  }
  web->reportLoginFailure();
}

void lfLSGManager::update() {
  const uint64_t now = nhPlatformTiming::getHiResTimeStamp();
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  // Both timers start at 0, so both checks run at the first update.
  if (_lastLoginTimer == 0 || (now > _lastLoginTimer && now - _lastLoginTimer > kHousekeepingMicroseconds)) {
    // A clock reading of 0 is stored as 1, because 0 means the check has not run yet. The timer is
    // set before the sign-in test, so a player who is offline now waits for the next round.
    _lastLoginTimer = now ? now : 1;
    if (monitor && monitor->isSignedIn(0, false) && !monitor->isAnonymous(0)) {
      const uint64_t userId = monitor->getUserId(0);
      if (isUserConnectedToAllLsgs(userId)) {
        if (lfNetworkLSGConnection* connection = getUserLsgConnection(userId, 0)) {
          if (auto* login = nhNew<lfNetworkTaskUpdateLastLoginSequence>(userId)) connection->addTask(login);
        }
      }
    }
  }
  if (_autoInviteTimer == 0 || (now > _autoInviteTimer && now - _autoInviteTimer > kHousekeepingMicroseconds)) {
    _autoInviteTimer = now ? now : 1;
    // This needs a registered player but not every tier: the primary connection alone is enough.
    if (monitor && monitor->getStatus(0) == LF_LOGGED_IN_REGISTERED_ONLINE) {
      ++_autoInviteChecks;
      const uint64_t userId = monitor->getUserId(0);
      if (lfNetworkLSGConnection* connection = getUserLsgConnection(userId, 0)) {
        // Its outcome is not looked at.
        if (auto* accept = nhNew<lfNetworkTaskAcceptAllIncomingAutoInvites>(userId)) connection->addTask(accept);
      }
    }
  }
}

}  // namespace loamfast
