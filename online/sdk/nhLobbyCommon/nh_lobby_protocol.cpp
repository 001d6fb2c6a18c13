#include "online/sdk/nhLobbyCommon/nh_lobby_protocol.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_frameCheckValue{nhLobbyProtocol::kDefaultFrameCheckValue};
std::atomic<uint32_t> g_ticketCheckValue{nhLobbyProtocol::kDefaultTicketCheckValue};
}  // namespace

void nhLobbyProtocol::setFrameCheckValue(uint32_t value) { g_frameCheckValue.store(value); }
uint32_t nhLobbyProtocol::getFrameCheckValue() { return g_frameCheckValue.load(); }
void nhLobbyProtocol::setTicketCheckValue(uint32_t value) { g_ticketCheckValue.store(value); }
uint32_t nhLobbyProtocol::getTicketCheckValue() { return g_ticketCheckValue.load(); }

void nhLobbyProtocol::resetCheckValues() {
  g_frameCheckValue.store(kDefaultFrameCheckValue);
  g_ticketCheckValue.store(kDefaultTicketCheckValue);
}
