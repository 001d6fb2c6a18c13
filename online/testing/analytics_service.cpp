#include "online/testing/analytics_service.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <cstdlib>

namespace httptest {

namespace {

std::string targetPath(const std::string& target) {
  std::string path = target;
  if (const size_t scheme = path.find("://"); scheme != std::string::npos) {
    const size_t slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  return path;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string jsonText(const cJSON* item) {
  return cJSON_IsString(item) && item->valuestring ? std::string(item->valuestring) : std::string();
}

// The route table: the script path below the service root, the method and
// the default answer of each account service.
struct RouteInfo {
  const char* path;
  const char* method;
  int status;
  const char* body;
};
constexpr RouteInfo kRoutes[AccountServices::ROUTE_COUNT] = {
    {"/php/utils/getDisplayNames.php", "POST", 200, "{}"},
    {"/php/utils/facebookAccount.php", "POST", 200, R"({"accountID":"0","apiToken":""})"},
    {"/php/utils/facebookUserDetails.php", "POST", 200, "[]"},
    {"/php/utils/lookupYrToNhIdMap.php", "POST", 200, R"({"data":[]})"},
    {"/php/utils/getGameCenterFriends.php", "POST", 200, R"({"userIDs":[]})"},
    {"/php/utils/linkGameCenter.php", "POST", 200, R"({"userID":"0"})"},
    {"/php/utils/getProfileInfo.php", "POST", 200, R"({"age":0,"gender":"","country":""})"},
    {nullptr, "GET", 404, "no message"},
    {"/php/utils/getURLWhitelist.php", "GET", 200, "{}"},
    {"/php/utils/serverCache.php", "GET", 200, "<html></html>"},
};

}  // namespace

// ---- Analytics service ------------------------------------------------------------

std::string AnalyticsService::Post::field(const std::string& name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return "";
}

std::string AnalyticsService::formDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out.push_back(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else if (text[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void AnalyticsService::attach(TestHttpsServer& server) {
  server.addHandler([this](const RecordedRequest& request) { return respond(request); });
}

void AnalyticsService::setUserResources(int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(_mutex);
  _resourcesStatus = status;
  _resources = body;
}

Response AnalyticsService::respond(const RecordedRequest& request) {
  Response response;
  response.status = 0;
  const std::string full = targetPath(request.target);
  const size_t question = full.find('?');
  const std::string path = full.substr(0, question);
  const std::string query = question == std::string::npos ? "" : full.substr(question + 1);
  std::lock_guard<std::mutex> lock(_mutex);
  if (request.method == "GET" && path == _abPath + "user_resources") {
    _queries.push_back(query);
    response.status = _resourcesStatus;
    response.headers.push_back({"Content-Type", "application/json"});
    response.body = _resources;
    return response;
  }
  if (request.method != "POST" || !startsWith(path, _analyticsPath) || path.size() == _analyticsPath.size()) {
    return response;
  }
  Post post;
  post.kind = path.substr(_analyticsPath.size());
  post.contentType = request.header("Content-Type");
  post.body = request.body;
  if (post.kind == "batch") {
    if (cJSON* root = cJSON_ParseWithLength(request.body.data(), request.body.size())) {
      const cJSON* data = cJSON_GetObjectItemCaseSensitive(root, "data");
      const cJSON* entry = nullptr;
      cJSON_ArrayForEach(entry, data) {
        BatchEntry out;
        out.type = jsonText(cJSON_GetObjectItemCaseSensitive(entry, "type"));
        out.name = jsonText(cJSON_GetObjectItemCaseSensitive(entry, "name"));
        if (char* printed = cJSON_PrintUnformatted(entry)) {
          out.json = printed;
          cJSON_free(printed);
        }
        _entries.push_back(out);
      }
      cJSON_Delete(root);
    }
  } else {
    size_t start = 0;
    const std::string& body = request.body;
    while (start <= body.size() && !body.empty()) {
      size_t end = body.find('&', start);
      if (end == std::string::npos) end = body.size();
      const std::string piece = body.substr(start, end - start);
      const size_t equals = piece.find('=');
      post.fields.push_back({formDecode(piece.substr(0, equals)),
                             equals == std::string::npos ? "" : formDecode(piece.substr(equals + 1))});
      start = end + 1;
    }
  }
  _posts.push_back(std::move(post));
  response.status = 200;
  response.body = "{}";
  return response;
}

std::vector<AnalyticsService::Post> AnalyticsService::posts() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _posts;
}

std::vector<AnalyticsService::BatchEntry> AnalyticsService::batchEntries() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _entries;
}

std::vector<std::string> AnalyticsService::resourceQueries() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _queries;
}

std::vector<std::string> AnalyticsService::eventNames() {
  std::lock_guard<std::mutex> lock(_mutex);
  std::vector<std::string> names;
  for (const Post& post : _posts) {
    if (post.kind == "event") names.push_back(post.field("name"));
  }
  for (const BatchEntry& entry : _entries) {
    if (entry.type == "event") names.push_back(entry.name);
  }
  return names;
}

void AnalyticsService::clear() {
  std::lock_guard<std::mutex> lock(_mutex);
  _posts.clear();
  _entries.clear();
  _queries.clear();
}

// ---- Account web services ------------------------------------------------------------

AccountServices::AccountServices() {
  for (int i = 0; i < ROUTE_COUNT; ++i) _answers[i] = {kRoutes[i].status, kRoutes[i].body};
}

const char* AccountServices::path(Route route) {
  return route >= 0 && route < ROUTE_COUNT ? kRoutes[route].path : nullptr;
}

void AccountServices::attach(TestHttpsServer& server) {
  server.addHandler([this](const RecordedRequest& request) { return respond(request); });
}

void AccountServices::setEmergencyMessagePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  _emergencyPath = path;
}

void AccountServices::setAnswer(Route route, int status, const std::string& body) {
  if (route < 0 || route >= ROUTE_COUNT) return;
  std::lock_guard<std::mutex> lock(_mutex);
  _answers[route] = {status, body};
}

std::vector<std::string> AccountServices::received(Route route) {
  if (route < 0 || route >= ROUTE_COUNT) return {};
  std::lock_guard<std::mutex> lock(_mutex);
  return _received[route];
}

Response AccountServices::respond(const RecordedRequest& request) {
  std::string path = targetPath(request.target);
  path = path.substr(0, path.find('?'));
  std::lock_guard<std::mutex> lock(_mutex);
  for (int i = 0; i < ROUTE_COUNT; ++i) {
    const std::string routePath = kRoutes[i].path ? kRoutes[i].path : _emergencyPath;
    if (path != routePath || request.method != kRoutes[i].method) continue;
    _received[i].push_back(request.body);
    Response response;
    response.status = _answers[i].first;
    response.headers.push_back({"Content-Type", i == GET_SERVER_CACHE ? "text/html" : "application/json"});
    response.body = _answers[i].second;
    return response;
  }
  Response none;
  none.status = 0;
  return none;
}

}  // namespace httptest
