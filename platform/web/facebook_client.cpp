#include "platform/web/facebook_client.h"

#include <curl/curl.h>

#include <ctime>
#include <utility>

namespace PlatformWeb {

namespace {

constexpr size_t kMaxAnswerBytes = 1u << 20;

size_t onAnswerBody(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<std::string*>(user);
  const size_t bytes = size * count;
  if (answer->size() + bytes > kMaxAnswerBytes) return 0;
  answer->append(data, bytes);
  return bytes;
}

}  // namespace

FacebookSession::FacebookSession(std::string appId, std::optional<std::vector<std::string>> permissions,
                                 DefaultAudience, std::string, std::unique_ptr<TokenCachingStrategy> tokenCache)
    : _appId(std::move(appId)), _requested(std::move(permissions)), _cache(std::move(tokenCache)) {
  if (_cache) {
    const TokenInformation information = _cache->fetchTokenInformation();
    if (information.token && !information.token->empty()) {
      _state = SessionState::CREATED_TOKEN_LOADED;
      _token = *information.token;
      _expiration = information.expirationDate.value_or(0.0);
      if (information.permissions) _permissions = *information.permissions;
    }
  }
  if (_requested && _permissions.empty()) _permissions = *_requested;
}

void FacebookSession::open(LoginBehavior behavior, StateHandler handler) {
  if (_state != SessionState::CREATED && _state != SessionState::CREATED_TOKEN_LOADED) return;
  _state = SessionState::OPENING;
  _behavior = behavior;
  _openHandler = std::move(handler);
}

void FacebookSession::finishOpening(SessionState state, std::string token, std::vector<std::string> permissions) {
  if (_state != SessionState::OPENING) return;
  _state = state;
  if (isOpen()) {
    _token = std::move(token);
    _expiration = static_cast<double>(std::time(nullptr)) + 60.0 * 86400.0;
    if (!permissions.empty()) _permissions = std::move(permissions);
    if (_cache) {
      TokenInformation information;
      information.token = _token;
      information.expirationDate = _expiration;
      information.refreshDate = static_cast<double>(std::time(nullptr));
      information.isFacebookLogin = 1;
      information.loginType = _behavior == LoginBehavior::USE_SYSTEM_ACCOUNT_IF_PRESENT ? 2 : 1;
      information.permissions = _permissions;
      _cache->cacheTokenInformation(information);
    }
  }
  StateHandler handler = _openHandler;  // stays set: the platform reports later state changes too
  if (handler) handler(*this, state, state == SessionState::CLOSED_LOGIN_FAILED
                                         ? std::optional<FacebookError>(FacebookError{2, "login failed"})
                                         : std::nullopt);
}

void FacebookSession::close() {
  _state = SessionState::CLOSED;
  _openHandler = nullptr;
}

void FacebookSession::closeAndClearTokenInformation() {
  close();
  _token.clear();
  if (_cache) _cache->clearToken();
}

void FacebookSession::requestNewPublishPermissions(std::vector<std::string> permissions, DefaultAudience,
                                                   PermissionHandler handler) {
  for (std::string& permission : permissions) _publishRequests.push_back(permission);
  _permissionHandler = std::move(handler);
}

void FacebookSession::finishPermissionRequest(bool granted) {
  PermissionHandler handler = std::move(_permissionHandler);
  _permissionHandler = nullptr;
  if (granted) {
    for (const std::string& permission : _publishRequests) _permissions.push_back(permission);
  }
  if (handler) handler(*this, granted ? std::nullopt : std::optional<FacebookError>(FacebookError{3, "refused"}));
}

FacebookClient& FacebookClient::shared() {
  static FacebookClient client;
  return client;
}

void FacebookClient::setActiveSession(std::unique_ptr<FacebookSession> session) {
  _active = session.get();
  if (session) _sessions.push_back(std::move(session));
}

void FacebookClient::reset() {
  _active = nullptr;
  _sessions.clear();
  _requests.clear();
  _dialogs.clear();
  _graphBase = "https://graph.facebook.com/";
  _authority = "/etc/ssl/certs/ca-certificates.crt";
  systemAccountAvailable = false;
}

void FacebookClient::startGraphRequest(FacebookSession* session, const std::string& path,
                                       const std::map<std::string, std::string>& parameters,
                                       const std::string& method, GraphCompletion completion) {
  GraphRequestRecord record{path, method, parameters, session ? session->accessToken() : std::string()};
  _requests.push_back(record);
  std::string answer;
  std::optional<FacebookError> error;
  CURL* curl = curl_easy_init();
  if (!curl || !session || !session->isOpen()) {
    error = FacebookError{5, !curl ? "no client" : "session not open"};
  } else {
    std::string form;
    auto add = [&](const std::string& key, const std::string& value) {
      char* k = curl_easy_escape(curl, key.c_str(), static_cast<int>(key.size()));
      char* v = curl_easy_escape(curl, value.c_str(), static_cast<int>(value.size()));
      if (!form.empty()) form += '&';
      form += std::string(k ? k : "") + "=" + (v ? v : "");
      curl_free(k);
      curl_free(v);
    };
    for (const auto& [key, value] : parameters) add(key, value);
    add("access_token", session->accessToken());
    std::string url = _graphBase + path;
    if (method != "POST") url += "?" + form;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CAINFO, _authority.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    if (method == "POST") curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, form.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onAnswerBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
      error = FacebookError{static_cast<int>(code), curl_easy_strerror(code)};
    } else if (status < 200 || status > 299) {
      error = FacebookError{static_cast<int>(status), "Graph error"};
    }
  }
  if (curl) curl_easy_cleanup(curl);
  if (completion) completion(error, answer);
}

}  // namespace PlatformWeb
