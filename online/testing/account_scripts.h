#pragma once

// The account services' scripts on the HTTPS stand-in: the anonymous and
// ticket logins answer lobby credentials whose ticket and client key are
// the authentication stand-in's, the registered login answers account
// credentials, and the profile script a profile. Every request stays
// recorded by the server.

#include <string>

#include "online/testing/test_https_server.h"
#include "online/testing/test_lobby_server.h"

namespace httptest {

class AccountScripts {
 public:
  // Answers on the server from now on; the client key is the
  // authentication server's (it must outlive the server's use).
  void attach(TestHttpsServer& server, const lobbytest::TestServer& authentication);

  std::string ticket = "stand-in-ticket";
  std::string userName = "anonymous%20player";
  int status = 200;  // of every answer
  std::string registeredAnswer =
      R"({"token":"t","userId":"u","corvaneId":"c","corvaneToken":"ct","lsgUserId":"l"})";
  std::string profileAnswer = R"({"age":30,"gender":"M","country":"GB"})";

 private:
  std::string _clientKey;  // Base64 of the authentication server's key
};

}  // namespace httptest
