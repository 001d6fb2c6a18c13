#pragma once

// The analytics service and the account web services on the HTTPS
// stand-in, one route per request the online layer sends them, answering
// from state the tests set. Every request stays recorded by the server;
// the analytics collector also keeps what it read from each request
// (form fields decoded, batch entries parsed). Routes are asked from the
// server's thread: the state is guarded.

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "online/testing/test_https_server.h"

namespace httptest {

// The collector: POST <analytics path><kind> (a form), POST <analytics
// path>batch (JSON) and GET <A/B path>user_resources (the array the tests
// set).
class AnalyticsService {
 public:
  struct Post {
    std::string kind;  // "event", "user", "session_start", ... or "batch"
    std::string contentType;
    std::string body;
    // Form posts: the fields in order, percent-decoded.
    std::vector<std::pair<std::string, std::string>> fields;
    std::string field(const std::string& name) const;
  };
  // One event of a batch body: its members printed back (unformatted).
  struct BatchEntry {
    std::string type;
    std::string name;  // "name" of "event" entries
    std::string json;
  };

  // Paths of the two bases on the server ("/1/" and "/api/1/" by default).
  explicit AnalyticsService(std::string analyticsPath = "/1/", std::string abPath = "/api/1/")
      : _analyticsPath(std::move(analyticsPath)), _abPath(std::move(abPath)) {}
  void attach(TestHttpsServer& server);

  std::string analyticsUrl(const TestHttpsServer& server) const { return server.url(_analyticsPath); }
  std::string abUrl(const TestHttpsServer& server) const { return server.url(_abPath); }

  // The user-resources answer.
  void setUserResources(int status, const std::string& body);

  std::vector<Post> posts();
  std::vector<BatchEntry> batchEntries();
  // The queries of the user-resources requests, in order.
  std::vector<std::string> resourceQueries();
  // The names of the named events received: "event" posts and batch
  // entries of type "event".
  std::vector<std::string> eventNames();
  void clear();

  static std::string formDecode(const std::string& text);

 private:
  Response respond(const RecordedRequest& request);
  std::string _analyticsPath;
  std::string _abPath;
  std::mutex _mutex;
  int _resourcesStatus = 200;
  std::string _resources = "[]";
  std::vector<Post> _posts;
  std::vector<BatchEntry> _entries;
  std::vector<std::string> _queries;
};

// The account web services below "/php/": each route answers its status
// and body (defaults: an empty answer of the route's kind; the emergency
// message 404).
class AccountServices {
 public:
  enum Route {
    GET_DISPLAY_NAMES,
    FACEBOOK_ACCOUNT,
    FACEBOOK_DETAILS,
    GET_YRID_TO_NHID_MAP,
    GET_GAME_CENTER_FRIENDS,
    LINK_GAME_CENTER,
    GET_YR_ACCOUNT_PROFILE_INFO,
    EMERGENCY_MESSAGE,
    GET_URL_WHITELIST,
    GET_SERVER_CACHE,
    ROUTE_COUNT
  };
  AccountServices();
  void attach(TestHttpsServer& server);
  // The route's script path ("/php/utils/getDisplayNames.php"); the
  // emergency message's is a setting of the deployment and is set here.
  static const char* path(Route route);
  void setEmergencyMessagePath(const std::string& path);
  void setAnswer(Route route, int status, const std::string& body);
  // Bodies of the requests a route received, in order.
  std::vector<std::string> received(Route route);

 private:
  Response respond(const RecordedRequest& request);
  std::mutex _mutex;
  std::string _emergencyPath = "/php/utils/emergencyMessage.php";
  std::pair<int, std::string> _answers[ROUTE_COUNT];
  std::vector<std::string> _received[ROUTE_COUNT];
};

}  // namespace httptest
