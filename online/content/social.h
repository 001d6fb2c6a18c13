#pragma once

#include <cstdint>

#include "online/content/challenges.h"
#include "online/content/friends.h"
#include "online/content/mail.h"
#include "online/content/rewards_make_good.h"
#include "online/content/module_instance.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/network_event.h"

namespace loamfast {

// The social modules: challenges (challenges.h), Facebook, friends
// (friends.h), the Game Center link, the key archive, mail (mail.h) and
// make-good rewards (rewards_make_good.h).
//
// First form: Facebook and the Game Center link are made, started and
// stopped as the layer's front expects and answer their operations as
// "nothing there": task operations give -1 (no task), queries 6 (no data),
// switches are kept. The Facebook and Game Center parts complete them.

struct lfFacebookPost {
  const char* message;
  const char* link;
};
struct lfFacebookAction {
  const char* action;
  const char* object;
};

class lfFacebookManager {
 public:
  // Makes the module once for the application id.
  static lfFacebookManager* create(const char* applicationId);
  static lfFacebookManager* getInstance();
  static void destroy();

  int32_t setEnabled(bool enabled) {
    _enabled = enabled;
    return 0;
  }
  int32_t postToWall(const lfFacebookPost* post) { return post ? 6 : 3; }
  int32_t postAction(const lfFacebookAction* action) { return action ? 6 : 3; }
  int32_t onApplicationBecameActive() { return 0; }
  // Closes the session, clears its token and opens a new one.
  void resetSession() { _accessToken = ""; }
  void clearAccessToken() { _accessToken = ""; }

  nhString _applicationId;
  nhString _requestTitle;
  nhString _requestMessage;
  nhString _accessToken;
  bool _enabled = false;
};

struct lfFriendRecord {
  uint64_t userId;
  char name[64];
};

class lfGameCenterLink : public lfModuleInstance<lfGameCenterLink> {
 public:
  bool _enabled = false;  // from gameCenterLinkEnabled
};

// The key archive module: handles no event of its own; it is registered
// with the dispatcher while the layer runs. The key archive is read and
// written through the lobby tasks (lobby_tasks.h).
class lfKeyArchiveManager : public lfNetworkEventHandler, public lfModuleInstance<lfKeyArchiveManager> {
 public:
  void start();
  void stop();
  bool _started = false;
};

// The cross-promotion URL of an application (the analytics module fills
// in its template): 5 with the needed size when the buffer is too small
// (the URL is then cut), 1 before the layer's store exists.
int32_t lfGetCrossPromotionUrl(char* buffer, uint32_t* size, int32_t application, int32_t number);

}  // namespace loamfast
