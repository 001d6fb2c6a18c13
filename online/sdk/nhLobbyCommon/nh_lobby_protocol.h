#pragma once

#include <cstdint>

// Values of the lobby protocol that both ends must share.
//
// Two 32-bit check values are constants of the protocol: the server puts the
// frame check value at the head of the deciphered part of every enciphered
// frame it sends, and the authentication server puts the ticket check value
// at the head of the deciphered user ticket. They are settings: the
// defaults below are ours, and an embedding that speaks to a server with
// other values sets them before connecting. Our own test servers include
// this header, so both ends read the same values.
class nhLobbyProtocol {
 public:
  static constexpr uint32_t kDefaultFrameCheckValue = 0x4C424E48u;   // "HNBL" in wire order
  static constexpr uint32_t kDefaultTicketCheckValue = 0x544B4E48u;  // "HNKT" in wire order

  static void setFrameCheckValue(uint32_t value);
  static uint32_t getFrameCheckValue();
  static void setTicketCheckValue(uint32_t value);
  static uint32_t getTicketCheckValue();
  // Both back to the defaults.
  static void resetCheckValues();

  // Frame layout (little-endian): [L, 4 | flag, 1 | ...]; L counts the bytes
  // after itself. Plain: [flag 0 | type | payload], L = payload + 2 with the
  // type byte. Enciphered: [flag 1 | counter, 4 | Triple-DES-CBC of (check
  // field, 4 | type | payload | padding)], L = 5 + a multiple of 8.
  static constexpr uint32_t kLengthFieldSize = 4;
  static constexpr uint32_t kPlainHeaderSize = 5;       // length and flag
  static constexpr uint32_t kCipheredHeaderSize = 13;   // length, flag, counter and check field
  static constexpr uint32_t kMinCipheredLength = 13;    // flag, counter and one cipher block
  static constexpr uint8_t kFlagPlain = 0;
  static constexpr uint8_t kFlagCiphered = 1;
  static constexpr uint32_t kDefaultMaxMessageSize = 0xFFFF;
  static constexpr uint32_t kSessionKeySize = 24;
};

// The first byte of every message from a lobby server.
enum nhLobbyMessageType : uint8_t {
  NH_LOBBY_SERVICE_TASK_REPLY = 1,
  NH_LOBBY_SERVICE_PUSH_MESSAGE = 2,
  NH_LOBBY_SERVICE_LSG_ERROR = 3,
  NH_LOBBY_SERVICE_LSG_CONNECTION_ID = 4,
  NH_LSG_SERVICE_TASK_REPLY = 5,
};
