#pragma once

#include <cstdint>

// What the authentication exchange yields and the lobby login sends, kept in
// memory and copied whole by its users. All zero until a successful reply.
struct nhAuthInfo {
  static constexpr uint32_t kLobbyTicketSize = 128;
  static constexpr uint32_t kSessionKeySize = 24;

  uint32_t ticketValue = 0;
  uint32_t seed = 0;
  uint8_t lobbyTicket[kLobbyTicketSize] = {};  // opaque, sent back to the lobby as it came
  uint8_t sessionKey[kSessionKeySize] = {};    // the key of the frames' cipher and signature
};

// The deciphered user ticket of an authentication reply. Its wire form is
// 128 bytes, little-endian (see nhAuthTicket::parse):
//   [0 check value, 4 | 4 kind, 1 | 5 ticket value, 4 | 9 value, 4 |
//    13 value, 4 | 17 value, 8 | 25 value, 8 | 33 name, 64 |
//    97 session key, 24 | 121 three bytes | 124 value, 4]
struct nhAuthTicket {
  static constexpr uint32_t kWireSize = 128;
  static constexpr uint32_t kNameSize = 64;

  nhAuthTicket();
  // Reads the 128 bytes field by field.
  void parse(const uint8_t bytes[kWireSize]);

  uint32_t checkValue;
  uint8_t kind;
  uint32_t ticketValue;
  uint32_t value1;
  uint32_t value2;
  uint64_t value3;
  uint64_t value4;
  uint8_t name[kNameSize];
  uint8_t sessionKey[nhAuthInfo::kSessionKeySize];
  uint8_t trailer[3];  // 85, 51, 34 until a ticket is parsed
  uint32_t value5;
};
