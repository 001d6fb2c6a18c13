// Friend reconciliation with the account system's and Game Center's
// friends.
//
// First form: the two entry points do nothing yet; the
// reconciliation completes them.

#include "online/content/friends.h"

namespace loamfast {

void lfFriendsManager::reconcileFriends(const char* accountUserId, const char* accountToken) {
  (void)accountUserId;
  (void)accountToken;
}

void lfFriendsManager::onGameCenterFriendsLoaded(bool success) { (void)success; }

}  // namespace loamfast
