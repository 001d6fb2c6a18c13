/*
 * Links the signed-in Game Center player to a Corvane account and passes that player's friends on
 * to the friends manager. A link starts in linkGameCenter, which signs the player in when needed;
 * the player's cookies are then written and a JSON request goes out over HTTP. The answer returns
 * through the task's completion callback and either confirms the link or raises a conflict alert,
 * whose delegate can link again from the cookies. Friend loading is separate and needs a player
 * who is already signed in.
 */
#include "online/content/gamecenter.h"

#include <cjson/cJSON.h>

#include <cstring>

#include <cstdio>

#include "online/content/friends.h"
#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "online/services/config/online_config.h"
#include "online/services/front/front.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/platform/lf_device.h"
#include "online/services/tasks/http_tasks.h"
#include "platform/gamekit/game_kit.h"

namespace loamfast {

namespace {

constexpr uint32_t kAnswerBytes = 512;

lfGameCenterLinkState* gLinkState = nullptr;
// While this is null, loadGameCenterFriends reports a failed load instead of calling it.
lfGameCenterFriendsTaskMaker gFriendsTaskMaker = nullptr;

PlatformGameKit::GameKitService& gameKit() { return PlatformGameKit::GameKitService::shared(); }
bool signedIn() { return gameKit().isAuthenticated() == 1; }

void linkNow(const std::string& corvaneId, const std::string& corvaneToken, int32_t overrideLink) {
  publishGameCenterPlayer();
  sendGameCenterLinkRequest(corvaneId.c_str(), corvaneToken.c_str(), overrideLink);
}

void friendsLoaded(bool success) {
  if (lfFriendsManager* friends = lfFriendsManager::getInstance()) friends->onGameCenterFriendsLoaded(success);
}

void onFriendsTaskDone(lfNetworkTask* task) { friendsLoaded(task && task->getCompletedSuccessfully()); }

}  // namespace

lfGameCenterLinkState* createGameCenterLinkState() {
  if (!gLinkState) gLinkState = nhNew<lfGameCenterLinkState>();
  return gLinkState;
}

void destroyGameCenterLinkState() {
  nhDelete(gLinkState);
  gLinkState = nullptr;
}

lfGameCenterLinkState* getGameCenterLinkState() { return gLinkState; }

void setGameCenterFriendsTaskMaker(lfGameCenterFriendsTaskMaker maker) { gFriendsTaskMaker = maker; }

// With a signed-in player it links at once, even when promptDisabled is set, because that flag
// only guards the sign-in. Otherwise the link waits for the sign-in callback, so the id and token
// are copied into strings that the lambdas hold by value; the caller's pointers may be gone by
// then.
void linkGameCenter(lfGameCenterLinkState* state, const char* corvaneId, const char* corvaneToken,
                    int32_t overrideLink) {
  const std::string id = corvaneId ? corvaneId : "";
  const std::string token = corvaneToken ? corvaneToken : "";
  if (signedIn()) {
    linkNow(id, token, overrideLink);
    return;
  }
  if (state && state->promptDisabled) {
    postLoamfastEvent(29, state, 0);
    return;
  }
  // Versions from 6.0 on install a handler that may be offered a sign-in view; 5.1, for example,
  // goes to the authenticate call below.
  if (getOsVersion() >= 6.0f) {
    gameKit().setAuthenticateHandler([id, token, overrideLink](const std::optional<PlatformGameKit::GKSignInView>& view,
                                                               const std::optional<PlatformGameKit::GKError>&) {
      // The sign-in view is presented on the game's root view; the stand-in
      // service records the offer.
      if (view) return;
      // The error argument is ignored on both paths: signedIn is asked again, and without a player
      // no request is sent.
      if (signedIn()) linkNow(id, token, overrideLink);
    });
    return;
  }
  gameKit().authenticate([id, token, overrideLink](const std::optional<PlatformGameKit::GKError>&) {
    if (signedIn()) linkNow(id, token, overrideLink);
  });
}

void publishGameCenterPlayer() {
  if (!signedIn()) return;
  lfServiceWebsiteInteraction* web = getWebsiteInteractionService();
  if (!web) return;
  const std::string* id = gameKit().playerID();
  const std::string* alias = gameKit().alias();
  web->setCookie(LF_COOKIE_GAME_CENTER_ID, id ? id->c_str() : "", nullptr, nullptr, 1);
  web->setCookie(LF_COOKIE_GAME_CENTER_NICKNAME, alias ? alias->c_str() : "", nullptr, nullptr, 1);
}

// Returns an empty string when cJSON cannot create or print the object, and the sender then gives
// up. The override travels as text: 1 becomes "OverrideLink":"1".
std::string makeGameCenterLinkBody(const char* gameCenterId, const char* corvaneId, const char* corvaneToken,
                                   int32_t overrideLink) {
  cJSON* root = cJSON_CreateObject();
  if (!root) return "";
  char flag[16];
  std::snprintf(flag, sizeof(flag), "%i", overrideLink);
  cJSON_AddStringToObject(root, "GameCenterID", gameCenterId ? gameCenterId : "");
  cJSON_AddStringToObject(root, "CorvaneID", corvaneId ? corvaneId : "");
  cJSON_AddStringToObject(root, "CorvaneToken", corvaneToken ? corvaneToken : "");
  cJSON_AddStringToObject(root, "OverrideLink", flag);
  // The printed text is an allocation of its own, so the tree can be deleted first; it is released
  // with cJSON_free.
  char* text = cJSON_PrintUnformatted(root);
  cJSON_Delete(root);
  std::string body = text ? text : "";
  cJSON_free(text);
  return body;
}

void sendGameCenterLinkRequest(const char* corvaneId, const char* corvaneToken, int32_t overrideLink) {
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context) return;
  char url[1024];
  if (!getServerPath(LF_SERVER_PATH_LINK_GAME_CENTER, url, sizeof(url)) || !url[0]) return;
  const std::string* id = gameKit().playerID();
  const std::string body = makeGameCenterLinkBody(id ? id->c_str() : "", corvaneId, corvaneToken, overrideLink);
  if (body.empty()) return;
  lfNetworkTaskHttp* task = nhNew<lfNetworkTaskHttp>(url, "application/json", body.c_str());
  if (!task) return;
  task->useOwnResponseBuffer(kAnswerBytes);
  task->_completionCallback = &onGameCenterLinkResponse;
  context->getDefaultTaskManager().addTask(task);
}

void onGameCenterLinkResponse(lfNetworkTask* task) {
  auto* http = static_cast<lfNetworkTaskHttp*>(task);
  if (!http || !http->getCompletedSuccessfully() || !http->_responseBuffer) return;
  uint32_t length = http->getResponseLength();
  // At most 511 bytes are parsed, one below the buffer size: a reported length of 600 becomes 511,
  // and an object cut off there fails to parse and is dropped.
  if (length > kAnswerBytes - 1) length = kAnswerBytes - 1;
  parseGameCenterLinkResponse(static_cast<const char*>(http->_responseBuffer), length);
}

void parseGameCenterLinkResponse(const char* bytes, uint32_t length) {
  if (!bytes) return;
  cJSON* root = cJSON_ParseWithLength(bytes, length);
  // cJSON_IsObject is false for null, so a failed parse leaves by the same exit as an array or a
  // bare value; cJSON_Delete accepts null.
  if (!cJSON_IsObject(root)) {
    cJSON_Delete(root);
    return;
  }
  // Only the member names decide, compared with case; their values are not read. An answer holding
  // both names runs both branches, in the order they appear.
  for (cJSON* member = root->child; member; member = member->next) {
    if (!member->string) continue;
    if (!std::strcmp(member->string, "userID")) {
      if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) {
        web->onRegisteredLogOn();
        web->writeGameCenterFriendResult(true);
      }
    } else if (!std::strcmp(member->string, "linkConflict")) {
      PlatformShell::AlertCenter::shared().show(
          getLocalizedString("loc_GameCenterLinkConflictTitle").getBuffer(),
          getLocalizedString("loc_GameCenterLinkConflictMessage").getBuffer(),
          getLocalizedString("loc_GameCenterLinkConflictCancelButton").getBuffer(),
          {getLocalizedString("loc_GameCenterLinkConflictOkButton").getBuffer()}, new lfLinkConflictAlertDelegate());
    }
  }
  cJSON_Delete(root);
}

// Index 0 ends the attempt: the friends manager hears of a failed load and a false friend result
// is written. Any other index links again from the cookies.
void lfLinkConflictAlertDelegate::alertViewClickedButtonAtIndex(int index) {
  if (index == 0) {
    friendsLoaded(false);
    if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) web->writeGameCenterFriendResult(false);
  } else if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) {
    web->linkGameCenterFromCookies(true);
  }
  // The delegate was made with new for this one alert and frees itself here, so no member may be
  // touched afterwards.
  delete this;
}

// The return value only says whether a load was started; the outcome reaches the friends manager
// later through friendsLoaded. A return of 0 tells the manager nothing.
int32_t loadGameCenterFriends(uint64_t userId, const char* corvaneId, const char* corvaneToken) {
  if (!signedIn()) return 0;
  const std::string id = corvaneId ? corvaneId : "";
  const std::string token = corvaneToken ? corvaneToken : "";
  gameKit().loadFriends([userId, id, token](const std::vector<std::string>& friends,
                                            const std::optional<PlatformGameKit::GKError>& error) {
    if (error) {
      friendsLoaded(false);
      return;
    }
    lfLSGManager* lobbies = lfLSGManager::getInstance();
    lfNetworkLSGConnection* connection = lobbies ? lobbies->getUserLsgConnection(userId, 0) : nullptr;
    // The maker runs only when there is a connection to take its task, so no task is made without
    // a place to go.
    lfNetworkTask* task = connection && gFriendsTaskMaker ? gFriendsTaskMaker(id.c_str(), token.c_str(), friends) : nullptr;
    if (!task) {
      friendsLoaded(false);
      return;
    }
    task->_completionCallback = &onFriendsTaskDone;
    connection->addTask(task);
  });
  return 1;
}

}  // namespace loamfast
