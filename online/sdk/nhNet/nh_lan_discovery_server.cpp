/*
 * Polls a datagram socket for discovery requests and answers those that name the announced title.
 * After init succeeds, each update call takes one datagram through buildReply, sends the result
 * back to its sender and then tells the listeners. A failed init leaves the status at 0, so it can
 * be tried again.
 */
#include "online/sdk/nhNet/nh_lan_discovery_server.h"

#include "online/sdk/nhCore/nh_bit_buffer.h"
#include "online/sdk/nhPlatformLog/nh_log.h"

nhLANDiscoveryServer::~nhLANDiscoveryServer() { _socket.close(); }

bool nhLANDiscoveryServer::init(nhGameInfo* gameInfo, uint16_t port) {
  if (!gameInfo) return false;
  if (_status == 1) return false;
  if (!_socket.create(false, true)) return false;
  if (_socket.bind(port) != NH_NET_SUCCESS) {
    _socket.close();
    return false;
  }
  _gameInfo = gameInfo;
  _status = 1;
  return true;
}

// Duplicates are not checked for, and removeListener takes out one entry per call. The pointers
// are not owned, so a listener has to be removed before it is destroyed.
bool nhLANDiscoveryServer::addListener(nhLANDiscoveryListener* listener) {
  if (!listener) return false;
  return _listeners.pushBack(listener);
}

void nhLANDiscoveryServer::removeListener(nhLANDiscoveryListener* listener) {
  for (uint32_t i = 0; i < _listeners.getCount(); ++i) {
    if (_listeners[i] == listener) {
      _listeners.removeAt(i);
      return;
    }
  }
}

nhReference<nhBitBuffer> nhLANDiscoveryServer::buildReply(const uint8_t* datagram, uint32_t length) const {
  if (!_gameInfo || !datagram || length < kMinimumRequestSize || length > kReceiveBufferSize) return nullptr;
  nhReference<nhBitBuffer> request = nhNew<nhBitBuffer>(datagram, length * 8, true);
  if (!request) return nullptr;
  uint8_t kind = 0;
  uint8_t token[8];
  uint32_t titleID = 0;
  if (!request->readDataType(NH_TYPE_UCHAR8) || !request->readBits(&kind, 8) ||
      !request->readDataType(NH_TYPE_FULL_TYPE) || !request->readBits(token, 64) || !request->readUInt32(&titleID)) {
    return nullptr;
  }
  if (kind != kRequestKind || titleID != _gameInfo->getTitleID()) return nullptr;

  nhReference<nhBitBuffer> reply = nhNew<nhBitBuffer>(uint32_t(kReceiveBufferSize) * 8, false);
  if (!reply) return nullptr;
  uint8_t replyKind = kReplyKind;
  // The token goes back unchanged. With a plain nhGameInfo the fields take 8 + 64 + 520 = 592
  // bits. A game info without a host address fails to serialize, so the request gets no reply.
  if (!reply->writeBits(&replyKind, 8) || !reply->writeBits(token, 64) || !_gameInfo->serialize(reply.get())) {
    return nullptr;
  }
  return reply;
}

void nhLANDiscoveryServer::update() {
  if (_status != 1) {
    NH_LOG_WARNING("nhNet/discovery server", "Not initialized.");
    return;
  }
  uint8_t datagram[kReceiveBufferSize];
  nhAddr from;
  int32_t received = _socket.receiveFrom(&from, datagram, sizeof(datagram));
  // The minimum is cast to signed so that a negative result returns here; compared as unsigned, -1
  // would become 4294967295 and pass.
  if (received < int32_t(kMinimumRequestSize)) return;

  nhReference<nhBitBuffer> reply = buildReply(datagram, uint32_t(received));
  if (!reply) return;
  if (_socket.sendTo(from, reply->getData(), reply->getLength()) <= 0) return;
  char text[nhAddr::kMaxTextSize];
  from.toString(text, sizeof(text));
  NH_LOG_INFO("nhNet/discovery server", "Sent discovery reply to: %s", text);
  for (uint32_t i = 0; i < _listeners.getCount(); ++i) _listeners[i]->onDiscoveryReplySent(from);
}
