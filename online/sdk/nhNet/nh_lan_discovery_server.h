#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhNet/nh_game_info.h"
#include "online/sdk/nhPlatformSocket/nh_socket.h"

// Told after each discovery reply the server sent. Not owned by the server.
class nhBitBuffer;

class nhLANDiscoveryListener {
 public:
  virtual ~nhLANDiscoveryListener() = default;
  virtual void onDiscoveryReplySent(const nhAddr& to) = 0;
};

// Answers LAN discovery requests with the announced game's description.
//
// Request datagram (bit buffer, codes present when its header bit is 1):
//   code 3, kind 27 (8 bits) | code 21, request token (64 bits) |
//   code 8, title id (32 bits)
// Reply datagram (untyped bit buffer, header bit 0):
//   kind 28 (8 bits) | the request token (64 bits) | the game info
// Only requests of the announced title get a reply; anything else (short,
// damaged or foreign datagrams) is dropped without a message.
class nhLANDiscoveryServer {
 public:
  static constexpr uint32_t kReceiveBufferSize = 1288;
  static constexpr uint32_t kMinimumRequestSize = 12;
  static constexpr uint8_t kRequestKind = 27;
  static constexpr uint8_t kReplyKind = 28;

  nhLANDiscoveryServer() = default;
  nhLANDiscoveryServer(const nhLANDiscoveryServer&) = delete;
  nhLANDiscoveryServer& operator=(const nhLANDiscoveryServer&) = delete;
  ~nhLANDiscoveryServer();

  // Opens a non-blocking broadcast datagram socket bound to the port (0 for
  // any) and starts announcing the game info.
  bool init(nhGameInfo* gameInfo, uint16_t port);
  // Reads at most one datagram and answers it when it is a request for the
  // announced title.
  void update();

  // The reply to one received datagram, or null when it gets none (not a
  // request of the announced title, or damaged). What update answers with.
  nhReference<nhBitBuffer> buildReply(const uint8_t* datagram, uint32_t length) const;

  bool addListener(nhLANDiscoveryListener* listener);
  void removeListener(nhLANDiscoveryListener* listener);

  bool isInitialized() const { return _status == 1; }
  uint16_t getPort() const { return _socket.getLocalPort(); }

 private:
  nhReference<nhGameInfo> _gameInfo;
  nhSocket _socket;
  nhArray<nhLANDiscoveryListener*> _listeners;
  uint32_t _status = 0;  // 1 when initialised
};
