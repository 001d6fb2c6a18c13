/*
 * Passes selected network events on to one application callback as a kind number with an optional
 * detail. handleEvent switches on the event type, then filters by code through two tables or asks
 * the lobby resolver, and a code without a mapping is dropped silently. The callback has to be set
 * first, since events that arrive without one are lost.
 */
#include "online/services/network/event_proxy.h"

#include "online/services/network/network_error.h"

namespace loamfast {

lfEventProxy::LobbyKindResolver lfEventProxy::sLobbyKindResolver = nullptr;

lfEventProxy& lfEventProxy::getInstance() {
  static lfEventProxy proxy;
  return proxy;
}

namespace {

// Loamfast event code -> application event kind.
struct CodeKind {
  int32_t code;
  int32_t kind;
};
// Kinds 2 and 8 are absent from this table, since handleEvent raises them itself for errors and
// lobby notifications.
constexpr CodeKind kLoamfastKinds[] = {
    {2, 0},   {3, 1},   {4, 3},   {5, 4},   {6, 5},   {7, 6},   {9, 9},   {10, 10}, {11, 11}, {12, 23},
    {15, 12}, {16, 13}, {17, 14}, {18, 15}, {19, 16}, {20, 17}, {21, 18}, {22, 19}, {23, 20}, {24, 21},
    {25, 22}, {26, 24}, {27, 25}, {28, 26}, {29, 27}, {30, 28}, {31, 29}, {32, 30}, {33, 31}, {34, 32},
};

// Network error code -> detail of application kind 2.
constexpr CodeKind kErrorDetails[] = {
    {11500, 4}, {11501, 4}, {11508, 4}, {11503, 3}, {11504, 2}, {11505, 0}, {11509, 0}, {11506, 1},
};

constexpr uint32_t kKindNetworkError = 2;
constexpr uint32_t kKindLobbyNotification = 8;

}  // namespace

int32_t lfEventProxy::kindOfLoamfastCode(int32_t code) {
  for (const CodeKind& entry : kLoamfastKinds) {
    if (entry.code == code) return entry.kind;
  }
  return -1;
}

int32_t lfEventProxy::detailOfErrorCode(int32_t code) {
  for (const CodeKind& entry : kErrorDetails) {
    if (entry.code == code) return entry.kind;
  }
  return -1;
}

void lfEventProxy::handleEvent(lfNetworkEvent* event) {
  if (!_callback || !event) return;
  switch (event->_type) {
    case LF_EVENT_ERROR: {
      lfNetworkError* error = static_cast<lfNetworkEventError*>(event)->_error;
      if (!error || error->_kind != lfNetworkError::kPlayerSpecific) return;
      int32_t detail = detailOfErrorCode(error->_code);
      // Detail 0 is a real value, hence the test for a negative one: code 11505 calls back with 0,
      // while 11507 has no entry and is dropped.
      if (detail >= 0) _callback(kKindNetworkError, &detail, _userData);
      return;
    }
    case LF_EVENT_LSG_GENERIC: {
      auto* lobby = static_cast<lfNetworkEventLSGGeneric*>(event);
      if (lobby->_code != 4) return;
      int32_t detail = sLobbyKindResolver ? sLobbyKindResolver(lobby->_titleId) : 3;
      _callback(kKindLobbyNotification, &detail, _userData);
      return;
    }
    case LF_EVENT_LOAMFAST: {
      int32_t kind = kindOfLoamfastCode(static_cast<lfLoamfastEvent*>(event)->_code);
      // Code 12 goes out as kind 23; code 8 has no entry and stops here.
      if (kind >= 0) _callback(uint32_t(kind), nullptr, _userData);
      return;
    }
    default:
      return;
  }
}

}  // namespace loamfast
