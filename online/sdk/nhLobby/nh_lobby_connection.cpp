#include "online/sdk/nhLobby/nh_lobby_connection.h"

#include <cstring>

#include "online/sdk/nhCrypto/nh_crypto_utility.h"
#include "online/sdk/nhCrypto/nh_hashes.h"
#include "online/sdk/nhCrypto/nh_hmac_sha1.h"
#include "online/sdk/nhLobbyCommon/nh_auth_info.h"
#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {

constexpr char kLobbyConnectionChannel[] = "nhLobby/nhLobbyConnection";
constexpr uint32_t kCheckFieldSize = 4;
constexpr uint32_t kCounterSize = 4;

void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t getU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// More than the given seconds between two SDK clock stamps (none when the
// clock stands before the start), compared in whole microseconds.
constexpr bool passed(uint64_t start, uint64_t now, float seconds) {
  return now > start && now - start > uint64_t(double(seconds) * 1e6);
}

}  // namespace

nhLobbyConnection::nhLobbyConnection(nhLobbyConnectionListener* listener, const nhAddr& serverAddress)
    : nhLobbyConnection(listener, serverAddress, nhLobbyProtocol::kDefaultMaxMessageSize,
                        nhLobbyProtocol::kDefaultMaxMessageSize) {}

nhLobbyConnection::nhLobbyConnection(nhLobbyConnectionListener* listener, const nhAddr& serverAddress,
                                     uint32_t maxSendMessageSize, uint32_t maxRecvMessageSize)
    : _serverAddress(serverAddress),
      _maxSendMessageSize(maxSendMessageSize),
      _maxRecvMessageSize(maxRecvMessageSize),
      _listener(listener) {
  // Frames go out whole as soon as they are queued; gathering small writes
  // would only hold a task request back until the previous one is acked.
  if (!_socket.create(false)) NH_LOG_ERROR(kLobbyConnectionChannel, "Could not create the connection's socket.");
  else _socket.setNoDelay(true);
}

nhLobbyConnection::~nhLobbyConnection() {
  _socket.close();
  clearQueue();
  _receiveRecord.release();
  _receiveBuffer.release();
  _handedBuffer.release();
  std::memset(_sessionKey, 0, sizeof(_sessionKey));
}

nhReference<nhLobbyConnection> nhLobbyConnection::self() {
  return getReferenceCount() > 0 ? nhReference<nhLobbyConnection>(this) : nhReference<nhLobbyConnection>();
}

void nhLobbyConnection::setSessionKey(const uint8_t key[nhLobbyProtocol::kSessionKeySize]) {
  std::memcpy(_sessionKey, key, sizeof(_sessionKey));
  _cipher.init(_sessionKey, sizeof(_sessionKey));
  _signer.setKey(_sessionKey, sizeof(_sessionKey));
}

bool nhLobbyConnection::connect(const nhAuthInfo& authInfo) {
  if (_status != NOT_CONNECTED) {
    NH_LOG_ERROR(kLobbyConnectionChannel, "connect called on a connection that was already used (status %u).", _status);
    return false;
  }
  nhReference<nhLobbyConnection> keep = self();
  _status = CONNECTING;
  setSessionKey(authInfo.sessionKey);
  int32_t result = socketConnect(_serverAddress);
  if (result == NH_NET_WOULD_BLOCK) {
    _connectStopwatch.start();
    return true;
  }
  if (result != NH_NET_SUCCESS) {
    close();
    return false;
  }
  established();
  return true;
}

void nhLobbyConnection::established() {
  _status = CONNECTED;
  _pumpTime = nhPlatformTiming::getCoarseTimeStamp();
  _lastSendTime = _pumpTime;
  _lastReceiveTime = _pumpTime;
  if (_listener) _listener->onConnect(self());
}

bool nhLobbyConnection::pump() {
  nhReference<nhLobbyConnection> keep = self();
  return pumpHeld();
}

bool nhLobbyConnection::pumpHeld() {
  if (_status == CONNECTING) {
    int32_t status = NH_NET_SUCCESS;
    bool writable = socketIsWritable(&status);
    if (status != NH_NET_SUCCESS) {
      NH_LOG_WARNING(kLobbyConnectionChannel, "Failed to establish connection due to socket error %d", int(status));
      close();
      return false;
    }
    if (!writable) {
      if (_connectStopwatch.getElapsedTimeInSeconds() > kConnectTimeout) {
        NH_LOG_WARNING(kLobbyConnectionChannel, "Failed to establish connection due to timeout");
        close();
        return false;
      }
      return true;
    }
    established();
  }
  if (_status != CONNECTED) return true;

  // One clock reading serves the pass: the timers below, the stamps of what
  // is written now and of what the read pass that follows brings. The
  // timers count seconds: the coarse reading (a tick behind at most) does.
  _pumpTime = nhPlatformTiming::getCoarseTimeStamp();
  // The keep-alive is an empty frame queued like any other, and only when
  // nothing else waits: written straight to the socket it could land inside
  // a half-written frame, or be cut short itself.
  if (_sendCount == 0 && passed(_lastSendTime, _pumpTime, kKeepAliveInterval)) {
    static const uint8_t kEmptyFrame[4] = {0, 0, 0, 0};
    nhReference<nhByteBuffer> keepAlive = nhNew<nhByteBuffer>(kEmptyFrame, 4u, false);
    if (keepAlive) enqueue(keepAlive, keepAlive->getData(), 4);
    _lastSendTime = _pumpTime;
  }
  if (!writeQueue()) return _status == CONNECTED;

  if (_status == CONNECTED && passed(_lastReceiveTime, _pumpTime, kSilenceTimeout)) {
    NH_LOG_WARNING(kLobbyConnectionChannel, "Connection timed out\n");
    close();
  }
  return true;
}

bool nhLobbyConnection::writeQueue() {
  while (_status == CONNECTED && _sendHead) {
    QueueRecord* record = _sendHead;
    int32_t sent = socketSend(record->next, record->remaining);
    if (sent > 0) {
      _lastSendTime = _pumpTime;
      uint32_t n = uint32_t(sent) < record->remaining ? uint32_t(sent) : record->remaining;
      record->next += n;
      record->remaining -= n;
      if (record->remaining == 0) popHead();
      continue;
    }
    switch (sent) {
      case NH_NET_WOULD_BLOCK:
      case NH_NET_ADDRESS_IN_USE:
        return true;  // the socket is full: go on at the next pump
      case NH_NET_CONNECTION_LOST:
      case NH_NET_MESSAGE_TOO_BIG:
        break;
      case NH_NET_SEND_INVALID:
        NH_LOG_INFO(kLobbyConnectionChannel, "Invalid address. Closing connection.");
        break;
      case NH_NET_NOT_CONNECTED:
        NH_LOG_WARNING(kLobbyConnectionChannel, "not connected to host!");
        break;
      case NH_NET_NOT_CREATED:
        NH_LOG_WARNING(kLobbyConnectionChannel, "invalid handle.");
        break;
      case -3:
        NH_LOG_WARNING(kLobbyConnectionChannel, "net subsystem error!");
        break;
      default:
        NH_LOG_WARNING(kLobbyConnectionChannel, "unknown error.");
        break;
    }
    close();
    return false;
  }
  return true;
}

bool nhLobbyConnection::enqueue(const nhReference<nhByteBuffer>& buffer, uint8_t* start, uint32_t length) {
  if (length == 0) return true;
  QueueRecord* record = _spareRecords;
  if (record) {
    _spareRecords = record->nextRecord;
    --_spareCount;
    record->nextRecord = nullptr;
  } else {
    record = nhNew<QueueRecord>();
    if (!record) return false;
    record->addReference();  // the queue's count
  }
  record->buffer = buffer;
  record->next = start;
  record->remaining = length;
  record->previousRecord = _sendTail;
  if (_sendTail) _sendTail->nextRecord = record;
  else _sendHead = record;
  _sendTail = record;
  ++_sendCount;
  return true;
}

void nhLobbyConnection::popHead() {
  QueueRecord* record = _sendHead;
  if (!record) return;
  _sendHead = record->nextRecord;
  if (_sendHead) _sendHead->previousRecord = nullptr;
  else _sendTail = nullptr;
  --_sendCount;
  // A few written records are kept, with their count, for the next frames.
  record->buffer.release();
  if (_spareCount < kSpareRecords) {
    record->next = nullptr;
    record->remaining = 0;
    record->previousRecord = nullptr;
    record->nextRecord = _spareRecords;
    _spareRecords = record;
    ++_spareCount;
    return;
  }
  record->releaseReference();
}

void nhLobbyConnection::clearQueue() {
  while (_sendHead) popHead();
  while (_spareRecords) {
    QueueRecord* record = _spareRecords;
    _spareRecords = record->nextRecord;
    record->releaseReference();
  }
  _spareCount = 0;
}

uint32_t nhLobbyConnection::getQueuedBytes() const {
  uint32_t total = 0;
  for (const QueueRecord* r = _sendHead; r; r = r->nextRecord) total += r->remaining;
  return total;
}

bool nhLobbyConnection::sendTask(const nhReference<nhTaskByteBuffer>& buffer, uint32_t payloadLength,
                                 bool enciphered) {
  nhReference<nhLobbyConnection> keep = self();
  if (payloadLength > _maxSendMessageSize) {
    NH_LOG_ERROR(kLobbyConnectionChannel, "Message too big for outgoing buffer");
    pumpHeld();
    return false;
  }
  if (_status != CONNECTING && _status != CONNECTED) {
    pumpHeld();
    return false;
  }
  // A frame carries at least its type byte, inside the buffer's data area.
  nhTaskByteBuffer* b = buffer.get();
  if (!b || !b->getData() || payloadLength == 0 || payloadLength > b->getSize()) {
    NH_LOG_ERROR(kLobbyConnectionChannel, "The buffer cannot hold a frame of %u payload bytes.", payloadLength);
    return false;
  }
  uint8_t* data = b->getData();
  if (enciphered) {
    b->setHeaderSize(nhLobbyProtocol::kCipheredHeaderSize);
    uint8_t* header = b->getHeaderStart();
    uint32_t cipheredLength = uint32_t(nhTaskByteBuffer::getCipheredLength(payloadLength));
    uint32_t padding = cipheredLength - payloadLength - kCheckFieldSize;
    uint32_t counter = _sendCounter++;  // used up whether or not the enciphering works
    putU32(header, cipheredLength + 5);
    header[4] = nhLobbyProtocol::kFlagCiphered;
    putU32(header + 5, counter);
    uint8_t* check = header + 9;
    std::memset(check, 0, kCheckFieldSize);
    std::memset(data + payloadLength, uint8_t(counter), padding);

    uint32_t checkLength = kCheckFieldSize;
    bool ok = _signer.sign(data + 1, payloadLength - 1 + padding, check, &checkLength) &&
              checkLength == kCheckFieldSize;
    uint8_t iv[nhHashTiger192::kDigestLength] = {};
    ok = ok && nhCrypto::deriveIV(counter, iv) && encipherFrame(iv, check, cipheredLength);
    if (!ok) {
      NH_LOG_ERROR(kLobbyConnectionChannel, "Failed to encipher a message (counter %u).", counter);
      pumpHeld();
      return false;
    }
    enqueue(buffer, header, cipheredLength + 9);
  } else {
    b->setHeaderSize(nhLobbyProtocol::kPlainHeaderSize);
    uint8_t* header = b->getHeaderStart();
    putU32(header, payloadLength + 1);
    header[4] = nhLobbyProtocol::kFlagPlain;
    enqueue(buffer, header, payloadLength + nhLobbyProtocol::kPlainHeaderSize);
  }
  pumpHeld();
  return true;
}

bool nhLobbyConnection::send(const void* bytes, uint32_t length, bool enciphered) {
  nhReference<nhTaskByteBuffer> buffer = nhNew<nhTaskByteBuffer>(bytes, length, false);
  if (!buffer) return false;
  return sendTask(buffer, length, enciphered);
}

bool nhLobbyConnection::sendUnframed(const void* bytes, uint32_t length) {
  nhReference<nhByteBuffer> buffer = nhNew<nhByteBuffer>(bytes, length, false);
  if (!buffer) return false;
  return sendUnframed(buffer, length);
}

bool nhLobbyConnection::sendUnframed(const nhReference<nhByteBuffer>& buffer, uint32_t length) {
  nhReference<nhLobbyConnection> keep = self();
  if (length && (!buffer || !buffer->getData() || length > buffer->getSize())) return false;
  bool queued = enqueue(buffer, length ? buffer->getData() : nullptr, length);
  pumpHeld();
  return queued;
}

uint32_t nhLobbyConnection::readSome(uint8_t* into, uint32_t size) {
  if (_aheadStart < _aheadEnd) {
    // Bytes an earlier socket read brought (counted then).
    uint32_t n = _aheadEnd - _aheadStart < size ? _aheadEnd - _aheadStart : size;
    std::memcpy(into, _readAhead + _aheadStart, n);
    _aheadStart += n;
    if (_aheadStart == _aheadEnd) _aheadStart = _aheadEnd = 0;
    return n;
  }
  ++_passReads;
  // A small read goes through the read-ahead buffer, as far as the pass's
  // budget allows; a large one straight into its place.
  uint32_t left = _receiveBudget > _passBytes ? _receiveBudget - _passBytes : 0;
  uint32_t ahead = left < kReadAheadSize ? left : kReadAheadSize;
  bool viaAhead = size < ahead;
  int32_t n = viaAhead ? socketReceive(_readAhead, ahead) : socketReceive(into, size);
  if (n > 0) {
    _lastReceiveTime = _pumpTime;
    uint32_t cap = viaAhead ? ahead : size;
    uint32_t got = uint32_t(n) < cap ? uint32_t(n) : cap;
    _bytesReceived += got;
    _passBytes += got;
    if (!viaAhead) return got;
    _aheadEnd = got;
    return readSome(into, size);
  }
  switch (n) {
    case 0:  // the peer closed the stream
      _status = DISCONNECTING;
      if (_listener) _listener->onDisconnect(self());
      _status = DISCONNECTED;
      _socket.close();
      break;
    case NH_NET_NOT_CONNECTED:
    case NH_NET_RECEIVE_INVALID:
    case NH_NET_INTERRUPTED:
    case NH_NET_WOULD_BLOCK:
      break;  // nothing yet: try again at the next pump
    case NH_NET_MESSAGE_TOO_BIG:
      NH_LOG_WARNING(kLobbyConnectionChannel, "Couldn't receive message. Buffer too small?");
      break;
    case NH_NET_CONNECTION_LOST:
      NH_LOG_INFO(kLobbyConnectionChannel, "Received 'connection reset'. Closing connection.");
      close();
      break;
    default:
      NH_LOG_WARNING(kLobbyConnectionChannel, "net error. status : %i", int(n));
      break;
  }
  return 0;
}

void nhLobbyConnection::resetReceive() {
  _lengthBytesReceived = 0;
  _framePayloadSize = 0;
  _frameFlag = 0;
  _frameLength = 0;
  _receiveBuffer.release();
  // The record stays for the next frame (it holds no buffer: the
  // connection's _receiveBuffer does).
}

bool nhLobbyConnection::startFrameBody() {
  uint32_t length = _frameLength;
  bool ciphered = _frameFlag == nhLobbyProtocol::kFlagCiphered;
  // The length must hold what the flag says follows: a counter and whole
  // cipher blocks with the check field and the type byte, or a type byte.
  if (ciphered && (length < nhLobbyProtocol::kMinCipheredLength || (length - 5) % 8 != 0)) {
    NH_LOG_WARNING(kLobbyConnectionChannel, "Received an enciphered frame of length %u, which is not a counter and whole cipher "
                   "blocks. Closing connection.", length);
    close();
    return false;
  }
  // The buffer grows with the bytes that arrive (readFrameBody): a peer
  // that announces a large frame and sends nothing costs little.
  _framePayloadSize = ciphered ? length - 10 : length - 2;
  uint32_t capacity = _framePayloadSize < kInitialReceiveCapacity ? _framePayloadSize : kInitialReceiveCapacity;
  // Held by the connection alone, the last frame's buffer has no reader
  // left and starts over as this frame's.
  if (_handedBuffer && _handedBuffer->getReferenceCount() == 1 && _handedBuffer->reset(capacity, true)) {
    _receiveBuffer = static_cast<nhReference<nhTaskByteBuffer>&&>(_handedBuffer);
  } else {
    _handedBuffer.release();
    _receiveBuffer = nhNew<nhTaskByteBuffer>(capacity, true, true);
  }
  nhTaskByteBuffer* buffer = _receiveBuffer.get();
  if (!_receiveRecord) _receiveRecord = nhNew<QueueRecord>();
  QueueRecord* record = _receiveRecord.get();
  if (!buffer || !buffer->getData() || !record) {
    NH_LOG_ERROR(kLobbyConnectionChannel, "Could not allocate a receive buffer of %u bytes. Closing connection.", capacity);
    close();
    return false;
  }
  buffer->setHeaderSize(ciphered ? kCounterSize + kCheckFieldSize + 1 : 1);
  record->next = buffer->getHeaderStart();
  record->remaining = length - 1;
  return true;
}

bool nhLobbyConnection::readFrameBody(uint32_t budget) {
  QueueRecord* record = _receiveRecord.get();
  nhTaskByteBuffer* buffer = _receiveBuffer.get();
  // The frame's bytes fill the header room in use and then the data area.
  uint8_t* end = buffer->getData() + buffer->getSize();
  if (record->next == end) {
    uint32_t size = buffer->getSize();
    uint32_t grown = size > _framePayloadSize / 2 ? _framePayloadSize : size * 2;
    uint32_t offset = uint32_t(record->next - buffer->getHeaderStart());
    if (!buffer->growPayload(grown)) {
      NH_LOG_ERROR(kLobbyConnectionChannel, "Could not grow a receive buffer to %u bytes. Closing connection.", grown);
      close();
      return false;
    }
    record->next = buffer->getHeaderStart() + offset;
    end = buffer->getData() + buffer->getSize();
  }
  uint32_t room = uint32_t(end - record->next);
  uint32_t want = record->remaining < room ? record->remaining : room;
  if (want > budget) want = budget;
  uint32_t n = readSome(record->next, want);
  if (n == 0) return false;
  record->next += n;
  record->remaining -= n;
  return true;
}

void nhLobbyConnection::receiveMessageData() {
  // One pass: at most the byte budget and a fixed number of reads, so that
  // a peer that keeps sending cannot hold the pumping thread; the rest
  // waits in the socket.
  _passBytes = 0;
  _passReads = 0;
  bool progress = true;
  while (_status == CONNECTED && progress && _passBytes < _receiveBudget && _passReads < kMaxReadsPerPass) {
    progress = false;
    switch (_receiveState) {
      case RECEIVE_RESET:
        resetReceive();
        _receiveState = RECEIVE_LENGTH;
        progress = true;
        break;
      case RECEIVE_LENGTH: {
        uint32_t n = readSome(_lengthField + _lengthBytesReceived, 4 - _lengthBytesReceived);
        if (n == 0) break;
        progress = true;
        _lengthBytesReceived += n;
        if (_lengthBytesReceived < 4) break;
        _frameLength = getU32(_lengthField);
        if (_frameLength == 0) {
          _receiveState = RECEIVE_RESET;  // an empty frame: a keep-alive
        } else if (_frameLength > _maxRecvMessageSize) {
          NH_LOG_WARNING(kLobbyConnectionChannel, "Message received is too large to fit in the receive buffer.");
          close();
        } else if (_frameLength == 1) {
          NH_LOG_WARNING(kLobbyConnectionChannel, "Received a frame of length 1, which holds no message type. Closing connection.");
          close();
        } else {
          _receiveState = RECEIVE_FLAG;
        }
        break;
      }
      case RECEIVE_FLAG: {
        uint8_t flag = 0;
        if (readSome(&flag, 1) == 0) break;
        progress = true;
        _frameFlag = flag;
        if (startFrameBody()) _receiveState = RECEIVE_BODY;
        break;
      }
      case RECEIVE_BODY: {
        if (!readFrameBody(_receiveBudget - _passBytes)) break;
        progress = true;
        if (_receiveRecord->remaining == 0) {
          _receiveState = RECEIVE_COMPLETE;
          progress = false;  // the frame waits to be taken
        }
        break;
      }
      default:
        break;
    }
  }
}

bool nhLobbyConnection::decipherFrame() {
  uint8_t* header = _receiveBuffer->getHeaderStart();
  uint32_t counter = getU32(header);
  uint8_t* ciphertext = header + kCounterSize;
  uint8_t iv[nhHashTiger192::kDigestLength] = {};
  if (!nhCrypto::deriveIV(counter, iv)) return false;
  if (!_cipher.decrypt(iv, ciphertext, ciphertext, _frameLength - 5)) return false;
  return getU32(ciphertext) == nhLobbyProtocol::getFrameCheckValue();
}

bool nhLobbyConnection::takeFrame(uint8_t* outType, nhReference<nhByteBuffer>* outBuffer) {
  bool ciphered = _frameFlag == nhLobbyProtocol::kFlagCiphered;
  _receiveState = RECEIVE_RESET;
  if (ciphered && !decipherFrame()) {
    NH_LOG_WARNING(kLobbyConnectionChannel, "Decryption failed.");
    return false;
  }
  *outType = _receiveBuffer->getData()[-1];
  // The frame is handed on; the connection keeps a count for the next frame.
  _handedBuffer = static_cast<nhReference<nhTaskByteBuffer>&&>(_receiveBuffer);
  *outBuffer = _handedBuffer.get();
  return true;
}

bool nhLobbyConnection::getMessageToDispatch(uint8_t* outType, nhReference<nhByteBuffer>* outBuffer) {
  nhReference<nhLobbyConnection> keep = self();
  if (_status == DISCONNECTED) return false;
  pumpHeld();
  if (_status != CONNECTED) return false;
  receiveMessageData();
  if (_status != CONNECTED || _receiveState != RECEIVE_COMPLETE) return false;
  return takeFrame(outType, outBuffer);
}

bool nhLobbyConnection::getMessageToDispatch(uint8_t* outType, nhReference<nhBitBuffer>* outBuffer) {
  nhReference<nhByteBuffer> bytes;
  if (!getMessageToDispatch(outType, &bytes)) return false;
  uint64_t bits = uint64_t(bytes->getSize()) * 8;
  if (bits > UINT32_MAX) return false;
  *outBuffer = nhNew<nhBitBuffer>(bytes->getData(), uint32_t(bits), true);
  return bool(*outBuffer);
}

void nhLobbyConnection::close() {
  if (_status == DISCONNECTED || _status == DISCONNECTING) return;  // closed, or closing now
  nhReference<nhLobbyConnection> keep = self();
  uint32_t was = _status;
  _status = DISCONNECTING;
  if (_listener) {
    if (was == CONNECTING) _listener->onConnectFailed(keep);
    else _listener->onDisconnect(keep);
  }
  _status = DISCONNECTED;
  _socket.close();
}
