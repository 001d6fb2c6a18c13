/*
 * Pairs a lobby server with an authentication server on the same port number but another loopback
 * address, and pumps both together.
 */
#include "online/testing/tier_lobby.h"

namespace lobbytest {

// The lobby is declared first, so its port is already known when authentication binds to it.
TierLobby::TierLobby(const TestServer& primaryAuthentication)
    : authentication(TestServer::Mode::Auth, 0x7F000002u, lobby.port()) {
  authentication.authReply = primaryAuthentication.authReply;
  services.attach(lobby);
}

void TierLobby::pump() {
  lobby.pump();
  authentication.pump();
}

std::string TierLobby::lsgElement(uint32_t titleId, const char* key) const {
  return "<lsg id=\"" + std::to_string(titleId) + "\" port=\"" + std::to_string(port()) + "\" key=\"" +
         std::string(key ? key : "") +
         "\"><url environment=\"dev\" type=\"auth\">127.0.0.2</url>"
         "<url environment=\"dev\" type=\"lsg\">127.0.0.1</url></lsg>";
}

}  // namespace lobbytest
