#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/network_event.h"
#include "platform/shell/alert_view.h"
#include "platform/web/facebook_client.h"

namespace loamfast {

// The flat interface's records; each text may be null.
struct lfFacebookPost {
  const char* message = nullptr;
  const char* pictureURL = nullptr;
  const char* linkURL = nullptr;
  const char* linkName = nullptr;
  const char* linkCaption = nullptr;
  const char* linkDescription = nullptr;
  const char* sourceURL = nullptr;
};
struct lfFacebookAction {
  const char* actionNamespaceAndType = nullptr;
  const char* objectType = nullptr;
  const char* objectURL = nullptr;
  const char* const (*extraParameters)[2] = nullptr;  // {key, value}
  uint32_t extraParameterCount = 0;
};
using lfFacebookPostParameters = lfFacebookPost;
using lfFacebookActionParameters = lfFacebookAction;

// A wall post waiting for the session: message, picture, link, name,
// caption, description, source.
struct lfFacebookPendingPost {
  nhString texts[7];
};
struct lfFacebookPendingAction {
  nhString actionNamespaceAndType;
  nhString objectType;
  nhString objectURL;
  std::vector<std::pair<std::string, std::string>> extraParameters;
};

class lfFacebookManager;

class lfFacebookAlertDelegate : public PlatformShell::AlertViewDelegate {
 public:
  void alertViewClickedButtonAtIndex(int index) override;
};

// The session's token information, kept in the secret store (never in the
// per-user database, which travels to cloud storage).
class lfFacebookTokenCachingStrategy : public PlatformWeb::TokenCachingStrategy {
 public:
  static constexpr const char* kSecretItem = "LoamfastFacebookToken";
  void cacheTokenInformation(const PlatformWeb::TokenInformation& information) override;
  PlatformWeb::TokenInformation fetchTokenInformation() override;
  void clearToken() override;
};

// Posts to the player's wall, publishes Open Graph actions and opens the
// app-request dialog over the Facebook client, keeping the session alive
// and holding one request while the session opens. Main thread only.
class lfFacebookManager : public lfNetworkEventHandler {
 public:
  static lfFacebookManager* create(const char* appId);
  static void destroyInstance();
  static void destroy() { destroyInstance(); }
  static lfFacebookManager* getInstance();

  int32_t setEnabled(bool flag);
  int32_t postToWall(const lfFacebookPostParameters* parameters);
  int32_t postAction(const lfFacebookActionParameters* parameters);
  int32_t showAppRequestDialog();
  int32_t appBecameActive();
  int32_t onApplicationBecameActive() { return appBecameActive(); }
  void resetSession();
  void clearAccessToken() { pageAccessToken = ""; }
  void handleEvent(lfNetworkEvent* event) override;

  // 1 when the request must wait for the session, else 0.
  int32_t openSessionIfNeeded();
  void clearPending();
  void runPendingRequests();

  nhString pageAccessToken;
  nhString appRequestMessage{"UNINITIALIZED"};
  nhString appRequestTitle{"UNINITIALIZED"};
  nhString appId;
  lfFacebookAlertDelegate alertDelegate;
  bool systemAccountAvailable = false;
  lfFacebookPendingAction* pendingAction = nullptr;
  lfFacebookPendingPost* pendingPost = nullptr;
  uint8_t pendingAppRequest = 0;

  // Publish permission wanted at the next activation.
  static inline bool sPublishPermissionWanted = false;

  explicit lfFacebookManager(const char* id);
  ~lfFacebookManager() override;

 private:
  void makeFreshSession();
  void sendGraphRequest(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parameters);
  void onSessionState(PlatformWeb::SessionState state);
};

}  // namespace loamfast
