#pragma once

// The account web pages on the HTTPS stand-in: scripted pages whose answers
// set the page cookies of the cookie protocol (Set-Cookie headers), the URL
// whitelist, the Game Center link script's answers and a Graph route for
// the Facebook client. The server records every request.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "online/testing/test_https_server.h"

namespace httptest {

class AccountPages {
 public:
  // Answers on the server from now on (added after its other handlers).
  void attach(TestHttpsServer& server);

  // A page: its body and the Set-Cookie header values it answers with
  // ("CloseBrowser=login; Path=/; Secure").
  void setPage(const std::string& path, const std::string& body, std::vector<std::string> cookies = {});
  // The whitelist script's answer (GET_URL_WHITELIST).
  void setWhitelist(const std::string& json);
  // The link script's next answers, in order; the last one repeats.
  void setLinkAnswers(std::vector<std::string> answers);
  // The Graph route's status (200 answers {"id":"1"}).
  void setGraphStatus(int status);

  static constexpr const char* kWhitelistPath = "/php/utils/getURLWhitelist.php";
  static constexpr const char* kLinkPath = "/php/utils/linkGameCenter.php";
  static constexpr const char* kGraphPrefix = "/graph/";

 private:
  Response answer(const RecordedRequest& request);

  struct Page {
    std::string body;
    std::vector<std::string> cookies;
  };
  std::mutex _mutex;
  std::map<std::string, Page> _pages;
  std::string _whitelist = "{}";
  std::vector<std::string> _linkAnswers{R"({"userID":"1"})"};
  size_t _linkCount = 0;
  int _graphStatus = 200;
};

}  // namespace httptest
