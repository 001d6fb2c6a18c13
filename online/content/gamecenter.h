#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/shell/alert_view.h"

namespace loamfast {

class lfNetworkTask;

// The Game Center account link: ties the local Game Center player to the
// player's account (Corvane id and token from the account pages), and loads
// the player's Game Center friends for the friends manager. Main thread only.
struct lfGameCenterLinkState {
  uint8_t promptDisabled = 0;  // 1: never show the Game Center sign-in from here
};

lfGameCenterLinkState* createGameCenterLinkState();
void destroyGameCenterLinkState();
lfGameCenterLinkState* getGameCenterLinkState();

void linkGameCenter(lfGameCenterLinkState* state, const char* corvaneId, const char* corvaneToken, int32_t overrideLink);
void publishGameCenterPlayer();
void sendGameCenterLinkRequest(const char* corvaneId, const char* corvaneToken, int32_t overrideLink);
// The link request's body, built with cJSON (a quote or backslash in a
// value cannot change it); null when it cannot be made.
std::string makeGameCenterLinkBody(const char* gameCenterId, const char* corvaneId, const char* corvaneToken,
                                   int32_t overrideLink);
void onGameCenterLinkResponse(lfNetworkTask* task);
// The link answer over the bytes received (need not be terminated).
void parseGameCenterLinkResponse(const char* bytes, uint32_t length);
// 1 when the load was started, 0 without a signed-in local player.
int32_t loadGameCenterFriends(uint64_t userId, const char* corvaneId, const char* corvaneToken);

// The friend lookup task that the loaded friends go to (the friends
// reconciliation's Game Center task); null when there is none.
//
// The reconciliation registers its Game Center task here when it asks for
// a lookup; without a maker a load with friends ends with the friends
// manager told the step failed.
using lfGameCenterFriendsTaskMaker = lfNetworkTask* (*)(const char* corvaneId, const char* corvaneToken,
                                                       const std::vector<std::string>& friendIds);
void setGameCenterFriendsTaskMaker(lfGameCenterFriendsTaskMaker maker);

class lfLinkConflictAlertDelegate : public PlatformShell::AlertViewDelegate {
 public:
  void alertViewClickedButtonAtIndex(int index) override;
};

}  // namespace loamfast
