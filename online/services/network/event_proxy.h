#pragma once

#include <cstdint>

#include "online/services/network/network_event.h"

namespace loamfast {

// The application callback: an event kind, a detail value or null (valid
// for the call only) and the user data.
using lfApplicationEventCallback = void (*)(uint32_t kind, const int32_t* detail, void* userData);

// Turns selected network events into calls of the application callback.
// One static instance (getInstance), registered by the layer's
// initialisation; it is never freed by reference counting.
class lfEventProxy : public lfNetworkEventHandler {
 public:
  static lfEventProxy& getInstance();

  void handleEvent(lfNetworkEvent* event) override;
  void setCallback(lfApplicationEventCallback callback, void* userData) {
    _callback = callback;
    _userData = userData;
  }

  // The application kind of a Loamfast code; -1 when the code passes
  // nothing on.
  static int32_t kindOfLoamfastCode(int32_t code);
  // The detail of an error code for kind 2; -1 when it passes nothing on.
  static int32_t detailOfErrorCode(int32_t code);

  // Which of the lobby manager's lobbies a title id is: 0 primary,
  // 1 franchise, 2 title, 3 none of them.
  //
  // The lobby manager installs its resolver while it exists; 3 without one.
  using LobbyKindResolver = int32_t (*)(uint32_t titleId);
  static void setLobbyKindResolver(LobbyKindResolver resolver) { sLobbyKindResolver = resolver; }
  static LobbyKindResolver getLobbyKindResolver() { return sLobbyKindResolver; }

 protected:
  void destroySelf() override {}  // the static instance is not freed

 private:
  void* _userData = nullptr;
  lfApplicationEventCallback _callback = nullptr;
  static LobbyKindResolver sLobbyKindResolver;
};

}  // namespace loamfast
