#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The Facebook login and Graph-request client, standing in for the
// platform's: sessions with their states, permissions and token cache, the
// session openings and publish-permission requests that tests finish with
// the state or answer they script, Graph requests sent over HTTPS (libcurl,
// peer and host verified) to the Graph base (a setting) and the
// app-request dialog recorded. Every session made stays alive until the
// client is reset, so a handler may replace the active session. Main
// thread only.

namespace PlatformWeb {

enum class SessionState { CREATED, CREATED_TOKEN_LOADED, OPENING, OPEN, OPEN_TOKEN_EXTENDED, CLOSED_LOGIN_FAILED, CLOSED };
enum class LoginBehavior { WITH_FALLBACK_TO_WEB_VIEW, USE_SYSTEM_ACCOUNT_IF_PRESENT };
enum class DefaultAudience { NONE, ONLY_ME, FRIENDS, EVERYONE };

struct FacebookError {
  int code = 0;
  std::string message;
};

struct TokenInformation {
  std::optional<std::string> token;
  std::optional<double> expirationDate;  // seconds since 1970
  std::optional<double> refreshDate;
  std::optional<int> isFacebookLogin;
  std::optional<int> loginType;
  std::optional<std::vector<std::string>> permissions;
};

class TokenCachingStrategy {
 public:
  virtual ~TokenCachingStrategy() = default;
  virtual void cacheTokenInformation(const TokenInformation& information) = 0;
  virtual TokenInformation fetchTokenInformation() = 0;
  virtual void clearToken() = 0;
};

class FacebookSession {
 public:
  using StateHandler = std::function<void(FacebookSession&, SessionState, const std::optional<FacebookError>&)>;
  using PermissionHandler = std::function<void(FacebookSession&, const std::optional<FacebookError>&)>;

  // A cached token makes the session "created with a cached token".
  FacebookSession(std::string appId, std::optional<std::vector<std::string>> permissions, DefaultAudience audience,
                  std::string urlSchemeSuffix, std::unique_ptr<TokenCachingStrategy> tokenCache);

  void open(LoginBehavior behavior, StateHandler handler);
  bool isOpen() const { return _state == SessionState::OPEN || _state == SessionState::OPEN_TOKEN_EXTENDED; }
  SessionState state() const { return _state; }
  const std::string& appId() const { return _appId; }
  const std::vector<std::string>& permissions() const { return _permissions; }
  const std::optional<std::vector<std::string>>& requestedPermissions() const { return _requested; }
  const std::string& accessToken() const { return _token; }
  double expirationDate() const { return _expiration; }
  void close();
  void closeAndClearTokenInformation();
  void handleDidBecomeActive() { ++_activations; }
  void requestNewPublishPermissions(std::vector<std::string> permissions, DefaultAudience audience,
                                    PermissionHandler handler);

  int activations() const { return _activations; }
  std::optional<LoginBehavior> openedWith() const { return _behavior; }
  bool hasPendingOpen() const { return static_cast<bool>(_openHandler); }
  bool hasPendingPermissionRequest() const { return static_cast<bool>(_permissionHandler); }
  const std::vector<std::string>& publishRequests() const { return _publishRequests; }
  TokenCachingStrategy* tokenCache() const { return _cache.get(); }

  // The tests' side: the opening ends in the state (an open state takes
  // the token and permissions and stores them in the token cache); the
  // publish request is granted or refused.
  void finishOpening(SessionState state, std::string token = "stand-in-token",
                     std::vector<std::string> permissions = {});
  void finishPermissionRequest(bool granted);

 private:
  std::string _appId;
  std::optional<std::vector<std::string>> _requested;
  std::vector<std::string> _permissions;
  std::unique_ptr<TokenCachingStrategy> _cache;
  SessionState _state = SessionState::CREATED;
  std::string _token;
  double _expiration = 0.0;
  int _activations = 0;
  std::optional<LoginBehavior> _behavior;
  StateHandler _openHandler;
  PermissionHandler _permissionHandler;
  std::vector<std::string> _publishRequests;
};

struct GraphRequestRecord {
  std::string path;
  std::string method;
  std::map<std::string, std::string> parameters;
  std::string accessToken;
};

struct AppRequestDialogRecord {
  std::string appId;
  std::string accessToken;
  double expirationDate = 0.0;
  std::string dialog;
  std::map<std::string, std::string> parameters;
};

class FacebookClient {
 public:
  using GraphCompletion = std::function<void(const std::optional<FacebookError>&, const std::string& answer)>;

  static FacebookClient& shared();
  FacebookSession* activeSession() const { return _active; }
  // The client keeps the session; null makes no session active.
  void setActiveSession(std::unique_ptr<FacebookSession> session);
  void clearActiveSession() { _active = nullptr; }

  // A Graph request: POSTs (or GETs) the parameters, form-encoded, with the
  // session's access token to the Graph base followed by the path; the
  // completion hears an error for a failed transfer or a status outside
  // 200..299.
  void startGraphRequest(FacebookSession* session, const std::string& path,
                         const std::map<std::string, std::string>& parameters, const std::string& method,
                         GraphCompletion completion);
  void showAppRequestDialog(AppRequestDialogRecord record) { _dialogs.push_back(std::move(record)); }

  void setGraphBase(std::string base) { _graphBase = std::move(base); }
  const std::string& graphBase() const { return _graphBase; }
  void setCertificateAuthority(std::string path) { _authority = std::move(path); }
  // The system's account store offers a Facebook account type.
  bool systemAccountAvailable = false;

  const std::vector<GraphRequestRecord>& graphRequests() const { return _requests; }
  const std::vector<AppRequestDialogRecord>& dialogs() const { return _dialogs; }
  const std::vector<std::unique_ptr<FacebookSession>>& sessions() const { return _sessions; }
  void reset();

 private:
  FacebookSession* _active = nullptr;
  std::vector<std::unique_ptr<FacebookSession>> _sessions;
  std::vector<GraphRequestRecord> _requests;
  std::vector<AppRequestDialogRecord> _dialogs;
  std::string _graphBase = "https://graph.facebook.com/";
  std::string _authority = "/etc/ssl/certs/ca-certificates.crt";
};

}  // namespace PlatformWeb
