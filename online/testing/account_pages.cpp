#include "online/testing/account_pages.h"

#include <algorithm>

namespace httptest {

void AccountPages::attach(TestHttpsServer& server) {
  server.addHandler([this](const RecordedRequest& request) { return answer(request); });
}

void AccountPages::setPage(const std::string& path, const std::string& body, std::vector<std::string> cookies) {
  std::lock_guard<std::mutex> lock(_mutex);
  _pages[path] = Page{body, std::move(cookies)};
}

void AccountPages::setWhitelist(const std::string& json) {
  std::lock_guard<std::mutex> lock(_mutex);
  _whitelist = json;
}

void AccountPages::setLinkAnswers(std::vector<std::string> answers) {
  std::lock_guard<std::mutex> lock(_mutex);
  _linkAnswers = std::move(answers);
  _linkCount = 0;
}

void AccountPages::setGraphStatus(int status) {
  std::lock_guard<std::mutex> lock(_mutex);
  _graphStatus = status;
}

Response AccountPages::answer(const RecordedRequest& request) {
  const std::string path = request.target.substr(0, request.target.find('?'));
  std::lock_guard<std::mutex> lock(_mutex);
  Response response;
  response.headers.emplace_back("Content-Type", "application/json");
  if (path == kWhitelistPath && request.method == "GET") {
    response.body = _whitelist;
    return response;
  }
  if (path == kLinkPath && request.method == "POST") {
    if (_linkAnswers.empty()) {
      response.status = 500;
      return response;
    }
    response.body = _linkAnswers[std::min(_linkCount, _linkAnswers.size() - 1)];
    ++_linkCount;
    return response;
  }
  if (path.rfind(kGraphPrefix, 0) == 0) {
    response.status = _graphStatus;
    response.body = _graphStatus == 200 ? R"({"id":"1"})" : R"({"error":{"message":"refused"}})";
    return response;
  }
  auto page = _pages.find(path);
  if (page == _pages.end()) {
    response.status = 0;  // not ours
    response.headers.clear();
    return response;
  }
  response.headers = {{"Content-Type", "text/html"}};
  for (const std::string& cookie : page->second.cookies) response.headers.emplace_back("Set-Cookie", cookie);
  response.body = page->second.body;
  return response;
}

}  // namespace httptest
