#pragma once

// Friend reconciliation: keeps the player's friends on the online service in
// line with the player's Facebook friends and Game Center friends. The
// account system's web services translate both kinds of outside friends
// into online user ids (the reconciled players); the friends manager then
// invites those who are not friends yet, sorts friends into the FACEBOOK,
// GAMECENTER and DIRECT groups and removes FACEBOOK and GAMECENTER friends
// their source no longer lists. Main thread only.

#include <cstdint>
#include <string>

#include "online/content/friends_tasks.h"
#include "online/sdk/nhContainers/nh_string.h"

struct cJSON;

namespace loamfast {

// One reconciled player and the group of its source (1 FACEBOOK, 3
// GAMECENTER).
struct lfReconciledPlayer {
  uint64_t userId;
  uint8_t source;
};

// The friends manager's reconciliation state.
struct lfReconciliationState {
  static constexpr uint32_t kMaxReconciled = 400;
  std::string accountUserId;
  std::string accountToken;
  lfReconciledPlayer reconciled[kMaxReconciled] = {};
  uint32_t reconciledCount = 0;
  bool reconcileRunning = false;
  bool gameCenterPending = false;
  bool facebookFailed = false;
  bool gameCenterFailed = false;
  // The manager the state is kept for: a new one (the layer started again)
  // starts from a clear state.
  const void* owner = nullptr;
  // Appends while there is room; false when full or for id 0.
  bool add(uint64_t userId, uint8_t source);
};
lfReconciliationState& lfGetReconciliationState();

// The Graph API's base address (https, ending in "/"): a setting of this
// module. A "paging" "next" page is followed only when it is an https
// address on the same host.
void lfSetGraphApiBase(const char* base);
const char* lfGetGraphApiBase();

// The Facebook lookup: the account system's Facebook account, the Graph
// friend pages, the account-system accounts behind them and their online
// user ids.
class lfNetworkTaskReconcileFriends : public lfFriendsSequence {
 public:
  static constexpr uint32_t kResponseBytes = 20250;
  static constexpr uint32_t kPageSize = 50;
  static constexpr uint32_t kUrlBytes = 512;
  lfNetworkTaskReconcileFriends(const char* accountUserId, const char* accountToken);
  ~lfNetworkTaskReconcileFriends() override;
  int32_t start() override;

  // The answers, each read over the bytes received; a failure sets the
  // Facebook-failed mark (public for the fuzz target).
  // The Facebook account: false when the lookup ends here (no Facebook
  // link, or an answer that is not JSON).
  bool readAccount(const char* bytes, uint32_t length);
  // A Graph page: true when it is to go to the details service; the next
  // page's address is kept when the page is full and "next" is an https
  // address on the Graph host.
  bool readPage(const char* bytes, uint32_t length);
  // The details: the id map's request body (cJSON), empty when no account
  // id came out.
  nhString readDetails(const char* bytes, uint32_t length);
  // The id map: appends the FACEBOOK reconciled players.
  void readIdMap(const char* bytes, uint32_t length);

  nhString _accountUserId;
  nhString _accountToken;
  uint64_t _facebookId = 0;
  nhString _accessToken;
  nhString _nextUrl;
  char* _response = nullptr;  // kResponseBytes, from the first request on (nhMemory)

 private:
  bool post(int32_t path, const char* body, lfTaskCallback callback);
  bool get(const char* url, lfTaskCallback callback);
  bool fetchPage(const char* url);
  // The next page when there is one, else the end.
  void nextPageOrEnd();
  void fail();
  static lfNetworkTaskReconcileFriends* self(lfNetworkTask* task);
  static void onAccount(lfNetworkTask* task);
  static void onPage(lfNetworkTask* task);
  static void onDetails(lfNetworkTask* task);
  static void onIdMap(lfNetworkTask* task);
};

// The Game Center lookup: the online user ids of the local player's Game
// Center friends.
class lfNetworkTaskGetGameCenterFriends : public lfFriendsSequence {
 public:
  static constexpr uint32_t kResponseBytes = 1024;
  lfNetworkTaskGetGameCenterFriends(const char* accountUserId, const char* accountToken);
  ~lfNetworkTaskGetGameCenterFriends() override { drainSteps(); }
  int32_t start() override;
  bool getCompletedSuccessfully() const override { return _errorCode == 0 && lfFriendsSequence::getCompletedSuccessfully(); }
  // The request object (printed by the caller).
  static cJSON* buildRequest(const char* accountUserId, const char* accountToken);
  // Reads "userIDs": false when it is missing or empty.
  static bool readAnswer(const char* bytes, uint32_t length);

  nhString _accountUserId;
  nhString _accountToken;

 private:
  static void onAnswer(lfNetworkTask* task);
};

// The Game Center link's one operation for the friends manager: false at
// once when the local player is not authenticated; else the link asks the
// platform for the friend list, hands it to the Game Center lookup task and
// answers true. The lookup then ends in
// lfFriendsManager::onGameCenterFriendsLoaded.
bool lfLoadGameCenterFriends(uint64_t userId, const char* accountUserId, const char* accountToken);

// The texts of the account service's decimal ids: 0 for anything that is
// not a decimal text (numbers of JSON also read).
uint64_t lfReconcileId(const cJSON* item);

}  // namespace loamfast
