#include "online/content/friend_reconciliation.h"

#include <cjson/cJSON.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "online/content/friends.h"
#include "online/content/gamecenter.h"
#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/sdk/nhUtilities/nh_base64.h"
#include "online/services/config/online_config.h"
#include "online/services/front/flat_interface.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_text.h"
#include "online/services/tasks/http_tasks.h"
#include "platform/gamekit/game_kit.h"

namespace loamfast {

namespace {

lfReconciliationState gState;
std::string gGraphBase = "https://graph.social.loamfast.invalid/";

constexpr int32_t kFacebookAuthorizationLost = 19;
constexpr uint32_t kMaxListed = lfReconciliationState::kMaxReconciled;
constexpr uint32_t kInvitesPerBatch = 32;

lfNetworkLSGConnection* connectionOf(uint64_t userId) {
  lfLSGManager* lobbies = lfLSGManager::getInstance();
  return lobbies && userId ? lobbies->getUserLsgConnection(userId, lfFriendsManager::getLsgIndex()) : nullptr;
}

// The host[:port] of an address, "" when it has none.
std::string hostOf(const std::string& address) {
  const size_t scheme = address.find("://");
  if (scheme == std::string::npos) return "";
  const size_t start = scheme + 3;
  const size_t end = address.find_first_of("/?#", start);
  return address.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void freeExclusionList(lfFriendsManager* manager) {
  if (!manager->_exclusionList) return;
  for (uint32_t i = 0; i < kMaxExcluded; ++i) manager->_exclusionList[i].~nhKeyValuePair();
  nhMemory::deallocate(manager->_exclusionList);
  manager->_exclusionList = nullptr;
  manager->_exclusionCount = 0;
}

bool contains(const uint64_t* ids, uint32_t count, uint64_t id) {
  for (uint32_t i = 0; i < count; ++i) {
    if (ids[i] == id) return true;
  }
  return false;
}

void setGameCenterBridge(bool success) {
  // The account pages read the outcome from the service's cookie.
  if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) web->writeGameCenterFriendResult(success);
}

// The manager's steps between the start and the lookups.
void onAutoInvitesAccepted(lfNetworkTask* task);
void fetchOutgoingInvites(lfFriendsManager* manager);
void onOutgoingInvitesFetched(lfNetworkTask* task);
void onReconcileTaskDone(lfNetworkTask* task);
void completeReconciliation(lfFriendsManager* manager);

void endBeforeLookups(lfFriendsManager* manager) {
  // Lookups still out from an overlapping start keep the lists for their
  // completion.
  if (!gState.reconcileRunning && !gState.gameCenterPending) {
    manager->_outgoingCount = 0;
    freeExclusionList(manager);
  }
  gState.accountUserId.clear();
  gState.accountToken.clear();
}

void onAutoInvitesAccepted(lfNetworkTask* task) {
  lfFriendsManager* manager = lfFriendsManager::getInstance();
  if (!manager) return;
  if (task->getCompletedSuccessfully()) {
    fetchOutgoingInvites(manager);
  } else {
    NH_LOG_WARNING("loamfast", "Friend reconciliation: the received invitations could not be accepted.");
    endBeforeLookups(manager);
  }
}

void fetchOutgoingInvites(lfFriendsManager* manager) {
  lfNetworkLSGConnection* connection = connectionOf(lfGetUserId());
  auto* task = connection ? nhNew<lfNetworkTaskGetOutgoingFriendInvites>(manager->_outgoing, &manager->_outgoingCount,
                                                                          lfFriendsManager::kMaxInvites)
                          : nullptr;
  if (!task) {
    endBeforeLookups(manager);
    return;
  }
  task->_completionCallback = &onOutgoingInvitesFetched;
  connection->addTask(task);
}

void onOutgoingInvitesFetched(lfNetworkTask* task) {
  lfFriendsManager* manager = lfFriendsManager::getInstance();
  if (!manager) return;
  const uint64_t userId = lfGetUserId();
  lfNetworkLSGConnection* connection = task->getCompletedSuccessfully() ? connectionOf(userId) : nullptr;
  if (!connection) {
    NH_LOG_WARNING("loamfast", "Friend reconciliation: the sent invitations could not be read.");
    endBeforeLookups(manager);
    return;
  }
  // Every start stores texts that are not empty, so empty ones here mean
  // that a start overlapping this one (the log-on's and a page's, say) has
  // already taken the newest texts to its lookups: this one asks for
  // nothing, else it would run a lookup without an account.
  if (gState.accountUserId.empty() || gState.accountToken.empty()) {
    endBeforeLookups(manager);
    return;
  }
  const std::string accountUserId = gState.accountUserId;
  const std::string accountToken = gState.accountToken;
  if (!gState.reconcileRunning) {
    auto* reconcile = nhNew<lfNetworkTaskReconcileFriends>(accountUserId.c_str(), accountToken.c_str());
    if (reconcile) {
      reconcile->_completionCallback = &onReconcileTaskDone;
      gState.reconcileRunning = true;
      connection->addTask(reconcile);
    } else {
      gState.facebookFailed = true;
    }
  }
  if (!gState.gameCenterPending) {
    gState.gameCenterPending = lfLoadGameCenterFriends(userId, accountUserId.c_str(), accountToken.c_str());
    if (!gState.gameCenterPending) gState.gameCenterFailed = true;
  }
  gState.accountUserId.clear();
  gState.accountToken.clear();
  // Neither lookup is out (both could not be asked for): complete now.
  if (!gState.reconcileRunning && !gState.gameCenterPending) completeReconciliation(manager);
}

void onReconcileTaskDone(lfNetworkTask*) {
  gState.reconcileRunning = false;
  lfFriendsManager* manager = lfFriendsManager::getInstance();
  if (manager && !gState.gameCenterPending) completeReconciliation(manager);
}

// Splits the reconciled players of one source, in reconciled order.
uint32_t listOf(uint8_t source, uint64_t* out) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < gState.reconciledCount && n < kMaxListed; ++i) {
    if (gState.reconciled[i].source == source) out[n++] = gState.reconciled[i].userId;
  }
  return n;
}

bool removeStale(lfFriendsManager* manager, lfNetworkLSGConnection* connection, uint64_t userId, uint32_t group,
                 const uint64_t* listed, uint32_t listedCount) {
  lfFriendInfo cached[lfFriendCache::kMaxFriends];
  uint32_t cachedCount = 0;
  if (!manager->getFriendsInGroup(cached, &cachedCount, group)) return false;
  uint64_t stale[lfFriendCache::kMaxFriends];
  uint32_t staleCount = 0;
  for (uint32_t i = 0; i < cachedCount; ++i) {
    if (!contains(listed, listedCount, cached[i].userId)) stale[staleCount++] = cached[i].userId;
  }
  if (staleCount == 0) return false;
  auto* task = nhNew<lfNetworkTaskRemoveFriendBatchSequence>(userId, stale, staleCount);
  if (!task) return false;
  connection->addTask(task);
  return true;
}

bool isExcluded(const lfFriendsManager* manager, uint64_t id) {
  if (!manager->_exclusionList) return false;
  for (uint32_t i = 0; i < manager->_exclusionCount && i < kMaxExcluded; ++i) {
    if (uint64_t(manager->_exclusionList[i].value) == id) return true;
  }
  return false;
}

bool hasOutgoingInvite(const lfFriendsManager* manager, uint64_t id) {
  for (uint32_t i = 0; i < manager->_outgoingCount && i < lfFriendsManager::kMaxInvites; ++i) {
    if (manager->_outgoing[i].userId == id) return true;
  }
  return false;
}

// Invites the source's players who are no friends yet and groups those
// who are friends without a group; true when a grouping was queued.
bool inviteAndGroup(lfFriendsManager* manager, lfNetworkLSGConnection* connection, uint32_t source,
                    const uint64_t* listed, uint32_t listedCount) {
  const uint8_t group = uint8_t(lfFriendsManager::getAutoInviteGroup(source));
  uint64_t invite[lfFriendsManager::kMaxInvites];
  uint32_t inviteCount = 0;
  uint64_t grouping[kMaxListed];
  uint32_t groupingCount = 0;
  for (uint32_t i = 0; i < listedCount; ++i) {
    const uint64_t id = listed[i];
    lfFriendInfo info{};
    if (manager->_cache.findFriend(id, &info)) {
      if (info.groupId == LF_FRIEND_GROUP_INVALID && !contains(grouping, groupingCount, id)) grouping[groupingCount++] = id;
      continue;
    }
    if (inviteCount >= lfFriendsManager::kMaxInvites || contains(invite, inviteCount, id)) continue;
    if (hasOutgoingInvite(manager, id) || isExcluded(manager, id)) continue;
    invite[inviteCount++] = id;
  }
  if (inviteCount > 0) {
    const nhString message = getLocalizedString("loc_LetsBeFriends");
    char encoded[lfInviteData::kMessageSize * 2] = {};
    nhBase64::encode(message.getBuffer(), encoded, message.getLength(), sizeof(encoded));
    uint8_t data[lfInviteData::kSize];
    lfInviteData::build(data, encoded, lfFriendGroupName(group), group);
    // One lobby message holds at most 64 KB: 100 invitations of 1 KB each go
    // in several batches.
    for (uint32_t first = 0; first < inviteCount; first += kInvitesPerBatch) {
      const uint32_t n = inviteCount - first < kInvitesPerBatch ? inviteCount - first : kInvitesPerBatch;
      if (auto* task = nhNew<lfNetworkTaskSendFriendInviteBatch>(data, invite + first, n)) connection->addTask(task);
    }
  }
  if (groupingCount == 0) return false;
  auto* task = nhNew<lfNetworkTaskSendFriendGroupBatch>(grouping, groupingCount, group);
  if (!task) return false;
  connection->addTask(task);
  return true;
}

bool groupDirectFriends(lfFriendsManager* manager, lfNetworkLSGConnection* connection, const uint64_t* facebook,
                        uint32_t facebookCount, const uint64_t* gameCenter, uint32_t gameCenterCount) {
  lfFriendInfo cached[lfFriendCache::kMaxFriends];
  uint32_t cachedCount = 0;
  if (!manager->getFriendsInGroup(cached, &cachedCount, LF_FRIEND_GROUP_INVALID)) return false;
  uint64_t direct[lfFriendCache::kMaxFriends];
  uint32_t directCount = 0;
  for (uint32_t i = 0; i < cachedCount; ++i) {
    const uint64_t id = cached[i].userId;
    if (!contains(facebook, facebookCount, id) && !contains(gameCenter, gameCenterCount, id)) direct[directCount++] = id;
  }
  if (directCount == 0) return false;
  auto* task = nhNew<lfNetworkTaskSendFriendGroupBatch>(direct, directCount, uint8_t(LF_FRIEND_GROUP_DIRECT));
  if (!task) return false;
  connection->addTask(task);
  return true;
}

void completeReconciliation(lfFriendsManager* manager) {
  const uint64_t userId = lfGetUserId();
  if (lfNetworkLSGConnection* connection = connectionOf(userId)) {
    static uint64_t facebook[kMaxListed];
    static uint64_t gameCenter[kMaxListed];
    const uint32_t facebookCount = listOf(LF_FRIEND_GROUP_FACEBOOK, facebook);
    const uint32_t gameCenterCount = listOf(LF_FRIEND_GROUP_GAMECENTER, gameCenter);
    bool changed = false;
    if (!gState.facebookFailed) {
      changed |= removeStale(manager, connection, userId, LF_FRIEND_GROUP_FACEBOOK, facebook, facebookCount);
    }
    if (!gState.gameCenterFailed) {
      changed |= removeStale(manager, connection, userId, LF_FRIEND_GROUP_GAMECENTER, gameCenter, gameCenterCount);
    }
    changed |= inviteAndGroup(manager, connection, 0, facebook, facebookCount);
    changed |= inviteAndGroup(manager, connection, 1, gameCenter, gameCenterCount);
    changed |= groupDirectFriends(manager, connection, facebook, facebookCount, gameCenter, gameCenterCount);
    if (changed && manager->_cache._owner == userId && !manager->_cache._updating) {
      if (auto* update = nhNew<lfNetworkTaskUpdateFriendCache>(userId, manager->_metadataFlags, &manager->_cache)) {
        connection->addTask(update);
      }
    }
  }
  gState.reconciledCount = 0;
  manager->_outgoingCount = 0;
  freeExclusionList(manager);
}

// The member's text, or null.
const char* textOf(const cJSON* object, const char* name) {
  const cJSON* item = cJSON_IsObject(object) ? cJSON_GetObjectItemCaseSensitive(object, name) : nullptr;
  return cJSON_IsString(item) ? item->valuestring : nullptr;
}

}  // namespace

// ---- state and settings ----------------------------------------------------------------

bool lfReconciliationState::add(uint64_t userId, uint8_t source) {
  if (userId == 0 || reconciledCount >= kMaxReconciled) return false;
  reconciled[reconciledCount++] = lfReconciledPlayer{userId, source};
  return true;
}

lfReconciliationState& lfGetReconciliationState() { return gState; }

void lfSetGraphApiBase(const char* base) {
  gGraphBase = base ? base : "";
  if (!gGraphBase.empty() && gGraphBase.back() != '/') gGraphBase += '/';
}

const char* lfGetGraphApiBase() { return gGraphBase.c_str(); }

uint64_t lfReconcileId(const cJSON* item) {
  if (cJSON_IsString(item) && item->valuestring) {
    const char* text = item->valuestring;
    if (*text < '0' || *text > '9') return 0;
    bool ok = false;
    const uint64_t value = lfStrToUInt64(text, 0, &ok);
    return ok ? value : 0;
  }
  if (cJSON_IsNumber(item)) {
    const double value = item->valuedouble;
    if (!std::isfinite(value) || value < 1.0 || value > 9007199254740992.0) return 0;
    return uint64_t(value);
  }
  return 0;
}

// ---- the manager's entry points -----------------------------------------------------

int32_t lfFriendsManager::reconcileFriends(const char* accountUserId, const char* accountToken) {
  const uint64_t userId = lfGetUserId();
  lfNetworkLSGConnection* connection = connectionOf(userId);
  // Without the account's id and token (the account pages gave none) there
  // is nothing to reconcile with: the first request would name no account.
  if (!connection || !accountUserId || !accountToken || !*accountUserId || !*accountToken) return 6;
  if (gState.owner != this) {
    gState = lfReconciliationState{};
    gState.owner = this;
  }
  gState.accountUserId = accountUserId;
  gState.accountToken = accountToken;
  gState.facebookFailed = false;
  gState.gameCenterFailed = false;
  auto* task = nhNew<lfNetworkTaskAcceptAllIncomingAutoInvites>(userId, &_exclusionList, &_exclusionCount);
  if (!task) return 6;
  task->_completionCallback = &onAutoInvitesAccepted;
  connection->addTask(task);
  return 0;
}

void lfFriendsManager::onGameCenterFriendsLoaded(bool success) {
  gState.gameCenterPending = false;
  gState.gameCenterFailed = !success;
  if (!gState.reconcileRunning) completeReconciliation(this);
  setGameCenterBridge(success);
}

// ---- the Facebook lookup --------------------------------------------------------------

lfNetworkTaskReconcileFriends::lfNetworkTaskReconcileFriends(const char* accountUserId, const char* accountToken)
    : _accountUserId(accountUserId ? accountUserId : ""), _accountToken(accountToken ? accountToken : "") {
  _label = "ReconcileFriendsTask";
}

lfNetworkTaskReconcileFriends::~lfNetworkTaskReconcileFriends() {
  drainSteps();
  nhMemory::deallocate(_response);
}

void lfNetworkTaskReconcileFriends::fail() { gState.facebookFailed = true; }

lfNetworkTaskReconcileFriends* lfNetworkTaskReconcileFriends::self(lfNetworkTask* task) {
  return static_cast<lfNetworkTaskReconcileFriends*>(task->_callbackUserData);
}

int32_t lfNetworkTaskReconcileFriends::start() {
  if (_accountUserId.getLength() == 0 || _accountToken.getLength() == 0 || !lfNetworkTaskNetherhall::start()) {
    fail();
    return 0;
  }
  const char* const pairs[2][2] = {{"userId", _accountUserId.getBuffer()}, {"token", _accountToken.getBuffer()}};
  const nhString body = makeJsonBody(pairs, 2);
  if (!post(LF_SERVER_PATH_FACEBOOK_ACCOUNT, body.getBuffer(), &onAccount)) {
    fail();
    return 0;
  }
  return 1;
}

bool lfNetworkTaskReconcileFriends::post(int32_t path, const char* body, lfTaskCallback callback) {
  char url[kUrlBytes] = {};
  if (!getServerPath(path, url, sizeof(url)) || url[0] == '\0') return false;
  if (!_response) _response = static_cast<char*>(nhMemory::allocate(kResponseBytes));
  if (!_response) return false;
  std::memset(_response, 0, kResponseBytes);
  auto* task = nhNew<lfNetworkTaskHttp>(url, "application/json", body);
  if (!task) return false;
  // One byte stays a terminator.
  task->_responseBuffer = _response;
  task->_responseCapacity = kResponseBytes - 1;
  return step(task, callback) != nullptr;
}

bool lfNetworkTaskReconcileFriends::get(const char* url, lfTaskCallback callback) {
  if (!_response) _response = static_cast<char*>(nhMemory::allocate(kResponseBytes));
  if (!_response) return false;
  std::memset(_response, 0, kResponseBytes);
  auto* task = nhNew<lfNetworkTaskHttp>(url, _response, kResponseBytes - 1);
  if (!task) return false;
  return step(task, callback) != nullptr;
}

bool lfNetworkTaskReconcileFriends::fetchPage(const char* url) {
  if (!get(url, &onPage)) {
    fail();
    return false;
  }
  return true;
}

void lfNetworkTaskReconcileFriends::nextPageOrEnd() {
  if (_nextUrl.getLength() == 0) return;
  const nhString next = _nextUrl;
  fetchPage(next.getBuffer());
}

bool lfNetworkTaskReconcileFriends::readAccount(const char* bytes, uint32_t length) {
  cJSON* root = lfJsonParse(bytes, length);
  if (!root) {
    NH_LOG_WARNING("loamfast", "Friend reconciliation: the Facebook account answer is not JSON.");
    fail();
    return false;
  }
  _facebookId = 0;
  _accessToken = "";
  if (cJSON_IsObject(root)) {
    _facebookId = lfReconcileId(cJSON_GetObjectItemCaseSensitive(root, "accountID"));
    if (const char* token = textOf(root, "apiToken")) _accessToken = token;
  }
  lfJsonDelete(root);
  // No Facebook link: no failure, the lookup ends here.
  return _facebookId != 0;
}

void lfNetworkTaskReconcileFriends::onAccount(lfNetworkTask* task) {
  lfNetworkTaskReconcileFriends* s = self(task);
  if (!s) return;
  auto* http = static_cast<lfNetworkTaskHttp*>(task);
  const uint32_t length = http->getResponseLength();
  if (!task->getCompletedSuccessfully() || s->_cancelled) {
    if (cJSON* root = lfJsonParse(s->_response, length)) {
      const cJSON* code = cJSON_IsObject(root) ? cJSON_GetObjectItemCaseSensitive(root, "errorCode") : nullptr;
      if (cJSON_IsNumber(code) && code->valuedouble == 2001.0) postLoamfastEvent(kFacebookAuthorizationLost, s, 0);
      lfJsonDelete(root);
    }
    s->fail();
    return;
  }
  if (!s->readAccount(s->_response, length)) return;
  char url[kUrlBytes];
  const int written = std::snprintf(url, sizeof(url), "%s%" PRIu64 "/friends/?access_token=%s&limit=%u",
                                    gGraphBase.c_str(), s->_facebookId, s->_accessToken.getBuffer(), kPageSize);
  if (written < 0 || size_t(written) >= sizeof(url)) {
    NH_LOG_WARNING("loamfast", "Friend reconciliation: the first friends page's address is too long.");
    s->fail();
    return;
  }
  s->fetchPage(url);
}

bool lfNetworkTaskReconcileFriends::readPage(const char* bytes, uint32_t length) {
  _nextUrl = "";
  cJSON* root = lfJsonParse(bytes, length);
  if (!root) {
    NH_LOG_WARNING("loamfast", "Friend reconciliation: a friends page is not JSON.");
    fail();
    return false;
  }
  const cJSON* data = nullptr;
  const cJSON* paging = nullptr;
  bool error = false;
  if (cJSON_IsObject(root)) {
    for (const cJSON* member = root->child; member && !(data && paging); member = member->next) {
      if (!member->string) continue;
      if (!std::strcmp(member->string, "data")) {
        if (!data) data = member;
      } else if (!std::strcmp(member->string, "paging")) {
        if (!paging) paging = member;
      } else if (!std::strcmp(member->string, "error")) {
        error = true;
        break;
      }
    }
  }
  bool ok = !error && cJSON_IsArray(data) && cJSON_GetArraySize(data) > 0;
  if (ok && cJSON_GetArraySize(data) == int(kPageSize)) {
    if (const char* next = textOf(paging, "next")) {
      const std::string host = hostOf(gGraphBase);
      const char* hosts[1] = {host.c_str()};
      if (!host.empty() && isHttpsOnHost(next, hosts, 1)) {
        _nextUrl = next;
      } else {
        NH_LOG_WARNING("loamfast", "Friend reconciliation: a friends page's next page is not on the Graph host.");
      }
    }
  }
  lfJsonDelete(root);
  if (!ok) {
    NH_LOG_WARNING("loamfast", "Friend reconciliation: a friends page has no friends or reports an error.");
    fail();
  }
  return ok;
}

void lfNetworkTaskReconcileFriends::onPage(lfNetworkTask* task) {
  lfNetworkTaskReconcileFriends* s = self(task);
  if (!s) return;
  auto* http = static_cast<lfNetworkTaskHttp*>(task);
  const uint32_t length = http->getResponseLength();
  if (!task->getCompletedSuccessfully() || s->_cancelled) {
    if (http->getResponseCode() == 400) {
      if (cJSON* root = lfJsonParse(s->_response, length)) {
        const cJSON* error = cJSON_IsObject(root) ? cJSON_GetObjectItemCaseSensitive(root, "error") : nullptr;
        const cJSON* code = cJSON_IsObject(error) ? cJSON_GetObjectItemCaseSensitive(error, "code") : nullptr;
        if (cJSON_IsNumber(code) && code->valuedouble == 190.0) postLoamfastEvent(kFacebookAuthorizationLost, task, 0);
        lfJsonDelete(root);
      }
    }
    s->fail();
    return;
  }
  if (!s->readPage(s->_response, length)) return;
  // The page goes on unchanged (the request keeps its own copy).
  const nhString page(s->_response);
  if (!s->post(LF_SERVER_PATH_FACEBOOK_DETAILS, page.getBuffer(), &onDetails)) s->fail();
}

nhString lfNetworkTaskReconcileFriends::readDetails(const char* bytes, uint32_t length) {
  cJSON* root = lfJsonParse(bytes, length);
  if (!root) {
    NH_LOG_WARNING("loamfast", "Friend reconciliation: the account details answer is not JSON.");
    fail();
    return nhString();
  }
  cJSON* request = cJSON_CreateObject();
  cJSON* ids = request ? cJSON_AddArrayToObject(request, "YrAccountIDs") : nullptr;
  uint32_t found = 0;
  if (ids && cJSON_IsArray(root)) {
    for (const cJSON* list = root->child; list; list = list->next) {
      if (!cJSON_IsArray(list) && !cJSON_IsObject(list)) continue;
      for (const cJSON* entry = list->child; entry; entry = entry->next) {
        const cJSON* accounts = cJSON_IsObject(entry) ? cJSON_GetObjectItemCaseSensitive(entry, "yraccounts") : nullptr;
        const char* id = textOf(accounts, "accountID");
        if (!id) continue;
        cJSON* element = cJSON_CreateObject();
        if (!element || !cJSON_AddStringToObject(element, "YrId", id)) {
          cJSON_Delete(element);
          continue;
        }
        cJSON_AddItemToArray(ids, element);
        ++found;
      }
    }
  }
  nhString body = found > 0 ? lfJsonPrint(request) : nhString();
  cJSON_Delete(request);
  lfJsonDelete(root);
  return body;
}

void lfNetworkTaskReconcileFriends::onDetails(lfNetworkTask* task) {
  lfNetworkTaskReconcileFriends* s = self(task);
  if (!s) return;
  if (!task->getCompletedSuccessfully() || s->_cancelled) {
    s->fail();
    return;
  }
  const nhString body = s->readDetails(s->_response, static_cast<lfNetworkTaskHttp*>(task)->getResponseLength());
  if (body.getLength() == 0) {
    s->nextPageOrEnd();
    return;
  }
  if (!s->post(LF_SERVER_PATH_GET_YRID_TO_NHID_MAP, body.getBuffer(), &onIdMap)) s->fail();
}

void lfNetworkTaskReconcileFriends::readIdMap(const char* bytes, uint32_t length) {
  cJSON* root = lfJsonParse(bytes, length);
  if (!root) {
    NH_LOG_WARNING("loamfast", "Friend reconciliation: the id map answer is not JSON.");
    fail();
    return;
  }
  const cJSON* data = cJSON_IsObject(root) ? cJSON_GetObjectItemCaseSensitive(root, "data") : nullptr;
  if (cJSON_IsArray(data)) {
    for (const cJSON* element = data->child; element; element = element->next) {
      const cJSON* id = cJSON_IsObject(element) ? cJSON_GetObjectItemCaseSensitive(element, "nhID") : nullptr;
      if (!gState.add(lfReconcileId(id), LF_FRIEND_GROUP_FACEBOOK) &&
          gState.reconciledCount >= lfReconciliationState::kMaxReconciled) {
        break;
      }
    }
  }
  lfJsonDelete(root);
}

void lfNetworkTaskReconcileFriends::onIdMap(lfNetworkTask* task) {
  lfNetworkTaskReconcileFriends* s = self(task);
  if (!s) return;
  if (!task->getCompletedSuccessfully() || s->_cancelled) {
    s->fail();
    return;
  }
  s->readIdMap(s->_response, static_cast<lfNetworkTaskHttp*>(task)->getResponseLength());
  s->nextPageOrEnd();
}

// ---- the Game Center lookup -----------------------------------------------------------

lfNetworkTaskGetGameCenterFriends::lfNetworkTaskGetGameCenterFriends(const char* accountUserId,
                                                                     const char* accountToken)
    : _accountUserId(accountUserId ? accountUserId : ""), _accountToken(accountToken ? accountToken : "") {
  _label = "GameCenterFriends";
}

cJSON* lfNetworkTaskGetGameCenterFriends::buildRequest(const char* accountUserId, const char* accountToken) {
  PlatformGameKit::GameKitService& gameKit = PlatformGameKit::GameKitService::shared();
  cJSON* request = cJSON_CreateObject();
  if (!request) return nullptr;
  cJSON* friends = cJSON_AddArrayToObject(request, "GameCenterFriends");
  for (const std::string& id : gameKit.friends()) {
    if (friends) cJSON_AddItemToArray(friends, cJSON_CreateString(id.c_str()));
  }
  cJSON_AddStringToObject(request, "CorvaneID", accountUserId ? accountUserId : "");
  cJSON_AddStringToObject(request, "CorvaneToken", accountToken ? accountToken : "");
  const std::string* player = gameKit.playerID();
  cJSON_AddStringToObject(request, "GameCenterID", player ? player->c_str() : "");
  return request;
}

int32_t lfNetworkTaskGetGameCenterFriends::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  if (PlatformGameKit::GameKitService::shared().friends().empty()) return 0;
  char url[512] = {};
  if (!getServerPath(LF_SERVER_PATH_GET_GAME_CENTER_FRIENDS, url, sizeof(url)) || url[0] == '\0') {
    _errorCode = 1;
    return 0;
  }
  cJSON* request = buildRequest(_accountUserId.getBuffer(), _accountToken.getBuffer());
  const nhString body = request ? lfJsonPrint(request) : nhString();
  cJSON_Delete(request);
  auto* task = body.getLength() ? nhNew<lfNetworkTaskHttp>(url, "application/json", body.getBuffer()) : nullptr;
  if (!task || !task->useOwnResponseBuffer(kResponseBytes)) {
    if (task) nhReference<lfNetworkTask> released(task);
    _errorCode = 1;
    return 0;
  }
  return step(task, &onAnswer) ? 1 : 0;
}

bool lfNetworkTaskGetGameCenterFriends::readAnswer(const char* bytes, uint32_t length) {
  cJSON* root = lfJsonParse(bytes, length);
  const cJSON* ids = cJSON_IsObject(root) ? cJSON_GetObjectItemCaseSensitive(root, "userIDs") : nullptr;
  const bool ok = cJSON_IsArray(ids) && cJSON_GetArraySize(ids) > 0;
  if (ok) {
    for (const cJSON* id = ids->child; id; id = id->next) {
      if (!gState.add(lfReconcileId(id), LF_FRIEND_GROUP_GAMECENTER) &&
          gState.reconciledCount >= lfReconciliationState::kMaxReconciled) {
        break;
      }
    }
  } else {
    NH_LOG_WARNING("loamfast", "Game Center friends: the answer has no \"userIDs\".");
  }
  lfJsonDelete(root);
  return ok;
}

void lfNetworkTaskGetGameCenterFriends::onAnswer(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskGetGameCenterFriends*>(task->_callbackUserData);
  if (!self) return;
  auto* http = static_cast<lfNetworkTaskHttp*>(task);
  const uint32_t length = http->getResponseLength();
  if (!task->getCompletedSuccessfully() || self->_cancelled || length == 0 || !http->_responseBuffer) {
    self->_errorCode = 1;
    return;
  }
  if (!readAnswer(static_cast<const char*>(http->_responseBuffer), length)) self->_errorCode = 1;
}

// ---- the Game Center link's load ----------------------------------------------------

namespace {

// The lookup task the Game Center link hands the loaded friends to (the
// task reads the list the load left with the platform).
lfNetworkTask* makeGameCenterFriendsTask(const char* accountUserId, const char* accountToken,
                                         const std::vector<std::string>&) {
  return nhNew<lfNetworkTaskGetGameCenterFriends>(accountUserId, accountToken);
}

}  // namespace

bool lfLoadGameCenterFriends(uint64_t userId, const char* accountUserId, const char* accountToken) {
  setGameCenterFriendsTaskMaker(&makeGameCenterFriendsTask);
  return loadGameCenterFriends(userId, accountUserId, accountToken) == 1;
}

}  // namespace loamfast
