#pragma once

#include <cstdint>

#include "online/sdk/nhCore/nh_bit_buffer.h"
#include "online/sdk/nhLobby/nh_lobby_connection.h"
#include "online/sdk/nhLobbyCommon/nh_auth_info.h"

// The client of the authentication server. Given a ticket text from the
// account system and a 24-byte client key (Base64), it connects, sends one
// request and reads one reply: a user ticket enciphered with the client key
// and an opaque lobby ticket. Deciphering the user ticket proves that the
// server knows the client key and yields the session key; the lobby
// ticket, the session key, the ticket value and the seed become the
// authentication information with which the lobby service logs in.
//
// The exchange runs in plain frames, as the authentication server speaks
// it; both messages are bit-buffer streams after their kind byte.
//   request (kind 34): [34 | 1 bit | UInt32 random | UInt32 title id |
//     UInt32 ticket length with its terminator | String ticket]
//   reply (kind 35): [35 | 1 bit | UInt32 error code (700: success) |
//     UInt32 seed | 1024 bits user ticket, Triple-DES-CBC under the client
//     key with the IV derived from the seed | 1024 bits lobby ticket]
//
// One exchange at a time, pumped on the thread that runs the online layer.
class nhAuthService : public nhLobbyConnectionListener {
 public:
  // Results of an exchange.
  enum Result : uint32_t {
    AUTH_UNREADABLE = 0,       // the reply's error code could not be read
    AUTH_NOT_STARTED = 5,      // no connection could be started, or one came without a request
    AUTH_CONNECTION_LOST = 109,
    AUTH_SUCCESS = 700,
    AUTH_BAD_REPLY = 715,      // the reply could not be used
  };
  enum Status : uint32_t { IDLE = 0, CONNECTING = 1, REQUEST_SENT = 2 };
  static constexpr uint8_t kRequestKind = 34;
  static constexpr uint8_t kReplyKind = 35;
  static constexpr uint32_t kClientKeySize = 24;
  static constexpr uint32_t kMaxTicketText = 1024;

  nhAuthService(uint32_t titleId, const nhAddr& serverAddress);
  ~nhAuthService() override;
  nhAuthService(const nhAuthService&) = delete;
  nhAuthService& operator=(const nhAuthService&) = delete;

  // Starts an exchange. The client key text must decode to exactly 24
  // bytes. False while an exchange runs (the key has been replaced all the
  // same), for a bad key (result 5), or when no connection could be
  // started (result 5).
  bool start(const char* ticketText, const char* clientKeyText);
  // Non-zero while the exchange runs.
  uint32_t pump();

  uint32_t getStatus() const { return _result; }
  const nhAuthInfo& getAuthInfo() const { return _authInfo; }
  const nhAuthTicket& getTicket() const { return _ticket; }
  uint32_t getExchangeStatus() const { return _status; }

  void onConnect(const nhReference<nhLobbyConnection>& connection) override;
  void onConnectFailed(const nhReference<nhLobbyConnection>& connection) override;
  void onDisconnect(const nhReference<nhLobbyConnection>& connection) override;

  // Reads a reply of the given kind; answers the result.
  uint32_t handleReply(uint8_t kind, const nhReference<nhBitBuffer>& buffer);

 private:
  bool buildRequest(const char* ticketText);
  bool exchangeTicket(const nhReference<nhBitBuffer>& buffer);

  nhReference<nhLobbyConnection> _connection;
  uint32_t _titleId;
  nhAddr _serverAddress;
  uint32_t _status = IDLE;
  nhReference<nhBitBuffer> _request;
  nhAuthInfo _authInfo;
  nhAuthTicket _ticket;
  uint8_t _clientKey[kClientKeySize] = {};
  uint32_t _result = 0;
};
