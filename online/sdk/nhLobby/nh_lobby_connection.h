#pragma once

#include <cstdint>

#include "online/sdk/nhCore/nh_bit_buffer.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhCore/nh_task_byte_buffer.h"
#include "online/sdk/nhCrypto/nh_cypher_3des.h"
#include "online/sdk/nhCrypto/nh_hmac_sha1.h"
#include "online/sdk/nhLobbyCommon/nh_lobby_protocol.h"
#include "online/sdk/nhPlatformSocket/nh_socket.h"
#include "online/sdk/nhSocket/nh_addr.h"
#include "online/sdk/nhUtilities/nh_platform_timing.h"

class nhLobbyConnection;
struct nhAuthInfo;

// The owner of a lobby connection hears of its state changes here. The
// connection calls these from inside its own operations, on the thread that
// pumps it.
class nhLobbyConnectionListener {
 public:
  virtual ~nhLobbyConnectionListener() = default;
  virtual void onConnect(const nhReference<nhLobbyConnection>& connection) { (void)connection; }
  virtual void onConnectFailed(const nhReference<nhLobbyConnection>& connection) { (void)connection; }
  virtual void onDisconnect(const nhReference<nhLobbyConnection>& connection) { (void)connection; }
};

// One TCP stream to a lobby or authentication server carrying length-framed
// messages, plain or enciphered (the layouts are in nh_lobby_protocol.h).
// It connects without blocking, queues outgoing frames and writes them as
// the socket takes them, reassembles incoming frames, deciphers and checks
// them, and hands each whole message to its owner. It keeps the link alive
// with empty frames and drops it when the peer stays silent. Nothing happens
// unless the owner pumps it; one thread does everything and nothing locks.
//
// Outgoing enciphered frames carry the first 4 bytes of an HMAC-SHA1 (keyed
// with the session key) over the payload after its type byte and the
// padding; incoming ones only carry the protocol's frame check value. That
// asymmetry is the peer's protocol and is kept.
//
// A connection is always made with nhNew and held through nhReference: it
// hands references to itself to its listener. A closed connection is never
// reopened; the owner makes a new one.
class nhLobbyConnection : public nhRefCounted {
 public:
  enum Status : uint32_t {
    NOT_CONNECTED = 0,
    CONNECTING = 1,
    CONNECTED = 2,
    DISCONNECTING = 3,
    DISCONNECTED = 4,
  };

  // Seconds of the connection's timers.
  static constexpr float kConnectTimeout = 30.0f;
  static constexpr float kKeepAliveInterval = 10.0f;
  static constexpr float kSilenceTimeout = 30.0f;
  // What one read pass (one getMessageToDispatch) takes from the socket at
  // most: bytes (a setting, this the default) and socket reads (fixed, so
  // that a stream of empty frames also ends the pass). What is left waits
  // in the socket for the next pass, in order.
  static constexpr uint32_t kDefaultReceiveBudget = 256 * 1024;
  static constexpr uint32_t kMaxReadsPerPass = 64;
  // A frame's receive buffer starts at this many payload bytes (or the
  // frame's size when smaller) and doubles as the body arrives, up to the
  // size the frame announced: a length field alone costs no more.
  static constexpr uint32_t kInitialReceiveCapacity = 4096;
  // Small reads (a length field, a flag, a short body) are served from one
  // socket read of up to this many bytes, so that a short frame costs one
  // system call, not three.
  static constexpr uint32_t kReadAheadSize = 512;
  // Written send records kept for reuse.
  static constexpr uint32_t kSpareRecords = 4;

  nhLobbyConnection(nhLobbyConnectionListener* listener, const nhAddr& serverAddress);
  nhLobbyConnection(nhLobbyConnectionListener* listener, const nhAddr& serverAddress, uint32_t maxSendMessageSize,
                    uint32_t maxRecvMessageSize);
  ~nhLobbyConnection() override;
  nhLobbyConnection(const nhLobbyConnection&) = delete;
  nhLobbyConnection& operator=(const nhLobbyConnection&) = delete;

  // Takes the session key (the last 24 bytes of the authentication
  // information) and connects. False (after onConnectFailed) when the
  // connect failed at once; true when it is under way or done.
  bool connect(const nhAuthInfo& authInfo);
  // Loads a session key into the cipher and the signer of later frames.
  void setSessionKey(const uint8_t key[nhLobbyProtocol::kSessionKeySize]);

  // Frames the first payloadLength bytes of the buffer's data area in place
  // (header room in front, padding behind) and queues it, then pumps. False
  // for a payload above the maximum outgoing size, while neither connecting
  // nor connected, for a buffer without room or an empty payload, or when
  // enciphering failed (the send counter is used up all the same).
  virtual bool sendTask(const nhReference<nhTaskByteBuffer>& buffer, uint32_t payloadLength, bool enciphered);
  // Copies the bytes into a new task buffer and sends that.
  virtual bool send(const void* bytes, uint32_t length, bool enciphered);
  // Queues raw bytes without a frame, then pumps.
  bool sendUnframed(const void* bytes, uint32_t length);
  bool sendUnframed(const nhReference<nhByteBuffer>& buffer, uint32_t length);

  // Drives connecting, writing, keep-alive and the time-outs. False when the
  // connect failed or timed out, or a write failure left it not connected.
  bool pump();

  // Pumps and reads; when a whole frame has arrived and checks out, yields
  // its type byte and a typed buffer whose read position stands at the first
  // payload byte after the type byte. A frame failing its check value is
  // dropped ("Decryption failed.") and the connection stays up.
  bool getMessageToDispatch(uint8_t* outType, nhReference<nhByteBuffer>* outBuffer);
  // The same, yielding a bit buffer over the payload bytes after the type
  // byte (the authentication exchange).
  bool getMessageToDispatch(uint8_t* outType, nhReference<nhBitBuffer>* outBuffer);

  uint32_t getStatus() const { return _status; }
  uint32_t getMaxSendMessageSize() const { return _maxSendMessageSize; }
  uint32_t getMaxRecvMessageSize() const { return _maxRecvMessageSize; }
  uint32_t getSendCounter() const { return _sendCounter; }
  // Bytes one read pass takes at most (at least 1).
  void setReceiveBudget(uint32_t bytes) { _receiveBudget = bytes ? bytes : 1; }
  uint32_t getReceiveBudget() const { return _receiveBudget; }
  // Every byte read from the socket so far.
  uint64_t getBytesReceived() const { return _bytesReceived; }
  // The payload capacity of the frame being received (0 between frames).
  uint32_t getReceiveCapacity() const { return _receiveBuffer ? _receiveBuffer->getSize() : 0; }
  const nhAddr& getServerAddress() const { return _serverAddress; }
  // Bytes queued and not yet written (header and padding included).
  uint32_t getQueuedBytes() const;

  // Tells the listener (onConnectFailed while connecting, else
  // onDisconnect), then status 4 and the socket closed. Nothing once closed.
  void close();

 protected:
  // The socket's transfers and the frame cipher; a test or a benchmark may
  // put a stand-in behind them. Same results as nhStreamSocket::send and
  // receive.
  virtual int32_t socketConnect(const nhAddr& address) { return _socket.connect(address); }
  virtual bool socketIsWritable(int32_t* status) { return _socket.isWritable(status); }
  virtual int32_t socketSend(const void* bytes, uint32_t length) { return _socket.send(bytes, length); }
  virtual int32_t socketReceive(void* buffer, uint32_t size) { return _socket.receive(buffer, size); }
  // Enciphers a frame's E bytes in place with the session key.
  virtual bool encipherFrame(const uint8_t* iv, uint8_t* bytes, uint32_t length) {
    return _cipher.encrypt(iv, bytes, bytes, length);
  }

 private:
  // A run of bytes still to write, holding its buffer (or to read into, the
  // buffer being the connection's _receiveBuffer).
  struct QueueRecord : nhRefCounted {
    nhReference<nhByteBuffer> buffer;
    uint8_t* next = nullptr;  // the next byte to write or read
    uint32_t remaining = 0;
    QueueRecord* nextRecord = nullptr;
    QueueRecord* previousRecord = nullptr;
  };
  enum ReceiveState : uint32_t {
    RECEIVE_RESET = 0,
    RECEIVE_LENGTH = 1,
    RECEIVE_FLAG = 2,
    RECEIVE_BODY = 3,
    RECEIVE_COMPLETE = 4,
  };

  void established();
  // pump for a caller that already holds a reference to this connection.
  bool pumpHeld();
  bool enqueue(const nhReference<nhByteBuffer>& buffer, uint8_t* start, uint32_t length);
  void popHead();
  void clearQueue();
  // Writes queued records while the socket takes them; false after a write
  // failure that closed the connection.
  bool writeQueue();
  void receiveMessageData();
  // One read into the given bytes; answers the bytes read, 0 when nothing
  // came (or the connection went away).
  uint32_t readSome(uint8_t* into, uint32_t size);
  bool startFrameBody();
  // Reads into the current frame's body, growing its buffer when the bytes
  // so far fill it; false when nothing came (or growing failed and closed).
  bool readFrameBody(uint32_t budget);
  // Deciphers and checks a complete enciphered frame in place.
  bool decipherFrame();
  // The whole frame is in: its type byte and buffer, or false when dropped.
  bool takeFrame(uint8_t* outType, nhReference<nhByteBuffer>* outBuffer);
  void resetReceive();
  // Holds a reference to this connection across listener calls (when it is
  // already held), so that a listener may drop the owner's reference.
  nhReference<nhLobbyConnection> self();

  nhAddr _serverAddress;
  uint32_t _maxSendMessageSize;
  uint32_t _maxRecvMessageSize;
  uint32_t _receiveState = RECEIVE_RESET;
  uint32_t _lengthBytesReceived = 0;
  uint8_t _lengthField[4] = {};
  uint8_t _frameFlag = 0;
  uint32_t _frameLength = 0;
  nhReference<nhTaskByteBuffer> _receiveBuffer;
  // The last frame handed on: made over for the next frame once its taker
  // has let go of it, saving an allocation per frame.
  nhReference<nhTaskByteBuffer> _handedBuffer;
  nhReference<QueueRecord> _receiveRecord;
  uint32_t _framePayloadSize = 0;  // the payload capacity the frame announced
  uint32_t _receiveBudget = kDefaultReceiveBudget;
  uint64_t _bytesReceived = 0;
  uint32_t _passBytes = 0;  // of the read pass under way
  uint32_t _passReads = 0;
  uint8_t _readAhead[kReadAheadSize] = {};  // bytes read from the socket, not yet taken
  uint32_t _aheadStart = 0;
  uint32_t _aheadEnd = 0;
  QueueRecord* _sendHead = nullptr;  // each queued record holds one count of itself
  QueueRecord* _sendTail = nullptr;
  uint32_t _sendCount = 0;
  QueueRecord* _spareRecords = nullptr;  // written records kept for reuse, each with its count
  uint32_t _spareCount = 0;
  nhStreamSocket _socket;
  uint32_t _status = NOT_CONNECTED;
  nhLobbyConnectionListener* _listener;
  nhCypher3Des _cipher;
  uint32_t _sendCounter = 0;
  uint8_t _sessionKey[nhLobbyProtocol::kSessionKeySize] = {};
  nhHMacSHA1Key _signer;  // the session key, ready to sign frames
  uint64_t _pumpTime = 0;         // the SDK clock at the latest pump
  uint64_t _lastSendTime = 0;     // SDK clock microseconds
  uint64_t _lastReceiveTime = 0;
  nhStopwatch _connectStopwatch;
};
