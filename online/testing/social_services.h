#pragma once

// The account system's social web services and the Graph friend pages on
// the HTTPS stand-in: the Facebook account of an account-system user, the
// accounts behind Facebook friends, the online ids of accounts, the online
// ids of Game Center friends, the emergency message document (404 when
// there is none) and a Graph route that serves the Facebook friends in
// pages of 50 with "paging". Every request stays recorded by the server;
// the state is read on the server's thread under a lock (set it before the
// requests it answers).

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "online/testing/test_https_server.h"

namespace httptest {

class SocialServices {
 public:
  // Answers on the server from now on (added after its other handlers).
  void attach(TestHttpsServer& server);
  // The Graph base the client is to use ("https://127.0.0.1:<port>/graph/").
  std::string graphBase() const;
  // The emergency message address.
  std::string emergencyAddress() const;

  std::mutex mutex;
  // FACEBOOK_ACCOUNT: the status and answer.
  int accountStatus = 200;
  std::string accountAnswer = R"({"accountID":"777","apiToken":"graph-token"})";
  // The Graph: the Facebook friends' ids, in pages of 50; each page names
  // the following one in "paging" "next" (also the last). A page answer
  // set here replaces them (with its status).
  std::vector<std::string> facebookFriends;
  int graphStatus = 200;
  std::string graphAnswer;
  std::string nextOverride;  // not empty: the first page's "next"
  // FACEBOOK_DETAILS: Facebook id -> account id.
  std::map<std::string, std::string> accountOfFacebook;
  std::string detailsAnswer;  // not empty: answered instead
  // GET_YRID_TO_NHID_MAP: account id -> online id.
  std::map<std::string, uint64_t> onlineIdOfAccount;
  std::string idMapAnswer;  // not empty: answered instead
  // GET_GAME_CENTER_FRIENDS: Game Center player id -> online id.
  std::map<std::string, uint64_t> onlineIdOfGameCenter;
  int gameCenterStatus = 200;
  // EMERGENCY_MESSAGE: the document, or 404 while it is empty.
  std::string emergencyDocument;
  int emergencyStatus = 200;

 private:
  Response respond(const RecordedRequest& request);
  std::string graphPage(size_t offset);
  TestHttpsServer* _server = nullptr;
};

}  // namespace httptest
