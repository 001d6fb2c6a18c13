#pragma once

// A further lobby for the tests and the program's online run: a lobby
// stand-in on 127.0.0.1 and its authentication stand-in on 127.0.0.2, both
// on the same port of the system's choosing (a lobby description names one
// port for both), with the lobby's services over their own state. Its
// authentication answers as the primary's does, so the same lobby
// credentials log the player in here too.

#include <cstdint>
#include <string>

#include "online/testing/lobby_services.h"
#include "online/testing/test_lobby_server.h"

namespace lobbytest {

class TierLobby {
 public:
  // Answers with the same keys and ticket as `primaryAuthentication`.
  explicit TierLobby(const TestServer& primaryAuthentication);
  TierLobby(const TierLobby&) = delete;
  TierLobby& operator=(const TierLobby&) = delete;

  bool listening() const { return lobby.listening() && authentication.listening(); }
  uint16_t port() const { return lobby.port(); }
  void pump();
  // The title configuration's description of this lobby for the tier key
  // ("franchise" or "title"), development hosts only.
  std::string lsgElement(uint32_t titleId, const char* key) const;

  TestServer lobby{TestServer::Mode::Lobby};
  TestServer authentication;
  LobbyServices services;
};

}  // namespace lobbytest
