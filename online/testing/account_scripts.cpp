#include "online/testing/account_scripts.h"

#include <openssl/evp.h>

namespace httptest {

void AccountScripts::attach(TestHttpsServer& server, const lobbytest::TestServer& authentication) {
  unsigned char encoded[64] = {};
  EVP_EncodeBlock(encoded, authentication.authReply.clientKey, 24);
  _clientKey = reinterpret_cast<const char*>(encoded);
  server.setHandler([this](const RecordedRequest& request) {
    Response response;
    response.status = status;
    response.headers.push_back({"Content-Type", "application/json"});
    const std::string& path = request.target;
    if (path.find("/php/utils/getLsgTicket.php") != std::string::npos ||
        path.find("/php/utils/anonymousLogin.php") != std::string::npos) {
      response.body = "{\"ciphertextTicket\":\"" + ticket + "\",\"username\":\"" + userName + "\",\"clientKey\":\"" +
                      _clientKey + "\"}";
    } else if (path.find("/php/utils/registeredLogin.php") != std::string::npos) {
      response.body = registeredAnswer;
    } else if (path.find("/php/utils/getProfileInfo.php") != std::string::npos) {
      response.body = profileAnswer;
    } else {
      response.status = 0;  // the server's own handling
    }
    return response;
  });
}

}  // namespace httptest
