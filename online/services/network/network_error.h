#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/network_event.h"

namespace loamfast {

// Network error codes.
enum lfNetworkErrorCode : int32_t {
  LF_ERROR_AUTH_HOST_LOOKUP = 11500,
  LF_ERROR_LOBBY_HOST_LOOKUP = 11501,
  LF_ERROR_LOBBY_AUTH = 11504,
  LF_ERROR_LOBBY_AUTH_704 = 11505,
  LF_ERROR_LOBBY_AUTH_716 = 11506,
  LF_ERROR_LOBBY_DROPPED = 11507,
  LF_ERROR_CONNECT = 11508,
  LF_ERROR_ACCOUNT_STEP = 11509,
};

// An error of a lobby or login step. It listens to events while it lives.
class lfNetworkError : public lfNetworkEventHandler {
 public:
  static constexpr int32_t kPlayerSpecific = 2;
  lfNetworkError(int32_t code, int32_t kind) : _code(code), _kind(kind) {}
  int32_t _code;
  int32_t _kind;
};

class lfPlayerSpecificNetworkError : public lfNetworkError {
 public:
  explicit lfPlayerSpecificNetworkError(int32_t code) : lfNetworkError(code, kPlayerSpecific) {}
  uint64_t _userId = 0;
  nhString _userName;
};

// An error tied to a lobby (title id, 0 for none) and to the lobby status
// step that failed (0 for none). When that step later succeeds for the same
// lobby, the error's code becomes 0.
class lfNetherhallLSGNetworkError : public lfPlayerSpecificNetworkError {
 public:
  lfNetherhallLSGNetworkError(int32_t code, uint32_t titleId, int32_t step)
      : lfPlayerSpecificNetworkError(code), _titleId(titleId), _step(step) {}
  void handleEvent(lfNetworkEvent* event) override;

  uint32_t _titleId;
  int32_t _step;
};

// Posts an error event around the error (data: the error) and registers
// the error as a handler. Needs a network context.
void postNetworkError(lfNetworkError* error);

}  // namespace loamfast
