#pragma once

// A lobby or authentication server for the tests, on 127.0.0.1 and a port
// of the system's choosing. It is pumped in the test's own thread between
// the client's pumps, reads what the client sends with its own codecs
// (wire_codec.h), checks every frame (HMAC, counter, padding, lengths) and
// answers. Tests script replies and pushes and can make it misbehave.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "online/sdk/nhSocket/nh_addr.h"
#include "online/testing/wire_codec.h"

namespace lobbytest {

// A frame the client sent, as the server read it.
struct ReceivedFrame {
  uint32_t length = 0;           // L
  uint8_t flag = 0;
  uint32_t counter = 0;          // enciphered frames
  bool checksOut = false;        // enciphered: HMAC, padding and length agree
  std::string fault;             // what did not check out
  wire::Bytes payload;           // type byte first; enciphered: without the padding
  wire::Bytes wire;              // the frame's bytes as they came
};

// A remote-task request: [service | 03 task | arguments | 00].
struct Request {
  ReceivedFrame frame;
  uint8_t service = 0;
  uint8_t task = 0;
  wire::Bytes arguments;  // the typed bytes between the task id and the final NoType
  wire::ByteReader reader() const { return wire::ByteReader(arguments); }
};

// The login: the 8 unframed bytes, then the kind-7 bit stream.
struct Login {
  uint32_t magic = 0;
  uint32_t maxIncoming = 0;
  bool parsed = false;
  uint32_t ticketValue = 0;
  uint32_t seed = 0;
  uint8_t lobbyTicket[128] = {};
};

// The authentication request (kind 34).
struct AuthRequest {
  bool headerBit = false;
  uint32_t random = 0;
  uint32_t titleId = 0;
  uint32_t length = 0;
  std::string ticket;
};

// What the authentication server answers.
struct AuthReply {
  uint8_t kind = 35;
  uint32_t errorCode = 700;
  uint32_t seed = 0x01020304;
  uint8_t clientKey[24] = {};
  uint32_t ticketCheckValue = 0;  // set to the protocol's value by the server's constructor
  uint8_t ticketKind = 2;
  uint32_t ticketValue = 0x11223344;
  uint64_t userId = 0x0102030405060708ull;
  std::string name = "player";
  uint8_t sessionKey[24] = {};
  uint8_t lobbyTicket[128] = {};
  size_t truncateAtBits = 0;  // cut the reply's stream (0: whole)
};

class TestServer {
 public:
  // Auth and Lobby answer as those servers do; Raw only records frames.
  enum class Mode { Auth, Lobby, Raw };

  // Listens on the address (host order; 127.0.0.1 by default) and port
  // (0: one of the system's choosing). A port that cannot be had leaves
  // the server without a listener: listening() is false.
  explicit TestServer(Mode mode, uint32_t hostOrderAddress = 0x7F000001u, uint16_t port = 0);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  nhAddr address() const;
  uint16_t port() const { return _port; }
  bool listening() const { return _listener >= 0; }

  // Accepts, reads what came and answers it, writes what is queued.
  void pump();
  bool hasClient() const { return _client >= 0; }
  // Closes the client's stream.
  void closeClient();

  // ---- sending ----
  void sendRaw(const wire::Bytes& bytes);
  void sendFrame(uint8_t type, const wire::Bytes& payload, bool enciphered);
  // An enciphered frame whose check value or ciphertext is spoiled.
  void sendSpoiledFrame(uint8_t type, const wire::Bytes& payload, bool wrongCheckValue, bool flipCiphertext);
  // Type 1: UInt64 id, UInt32 code; when 0: UInt8, then the result block.
  void replyTask(uint64_t transactionId, uint32_t code, const wire::Bytes& results = resultBlock(0, 0, {}));
  // Type 2 push 20: UInt64 id, UInt32 code, when 0 the result block.
  void pushAsyncResult(uint64_t transactionId, uint32_t code, const wire::Bytes& resultBlock);
  // Type 2: UInt32 push type, then the payload.
  void push(uint32_t pushType, const wire::Bytes& payload);
  void sendConnectionId(uint64_t id);
  void sendLSGError(uint32_t code);
  // Type 5: 8 bytes of transaction id, then the rest.
  void replyLSGTask(uint64_t transactionId, const wire::Bytes& rest);
  // UInt32 count, UInt32 total when count is not 0, the results.
  static wire::Bytes resultBlock(uint32_t count, uint32_t total, const wire::Bytes& results);

  // ---- behaviour ----
  bool oneByteWrites = false;   // write one byte per pump
  bool oneByteReads = false;    // read one byte per pump
  bool encipherReplies = true;  // lobby messages go enciphered
  bool autoConnectionId = true; // send type 4 after the login
  uint64_t connectionId = 77;
  // Closes the stream once this many more bytes have been written (0: never).
  size_t closeAfterBytes = 0;
  // A request handler; without one each request gets a reply with code 0
  // and no results, under transaction ids counted from 1000.
  std::function<void(TestServer&, const Request&)> onRequest;
  uint64_t nextTransactionId = 1000;
  AuthReply authReply;
  bool answerAuth = true;       // the authentication server replies
  uint8_t sessionKey[24] = {};  // the lobby's frames' key
  uint32_t frameCheckValue = 0; // set to the protocol's value by the constructor

  // ---- what came ----
  std::vector<ReceivedFrame> frames;  // every frame, keep-alives included
  std::vector<Request> requests;
  Login login;              // of the current client
  size_t clientsAccepted = 0;
  AuthRequest authRequest;
  bool authRequestSeen = false;
  wire::Bytes received;    // every byte from the client, in order
  size_t emptyFrames = 0;  // keep-alives
  std::vector<std::string> faults;  // frames that did not check out

 private:
  static size_t prefixFor(Mode mode);
  void acceptClient();
  void readClient();
  void writeClient();
  void parse();
  void handleFrame(ReceivedFrame frame);
  void handleAuth(const ReceivedFrame& frame);
  void handleLogin(const ReceivedFrame& frame);
  void handleRequest(const ReceivedFrame& frame);
  bool decipher(ReceivedFrame& frame, const wire::Bytes& body);

  Mode _mode;
  uint32_t _host = 0x7F000001u;
  int _listener = -1;
  int _client = -1;
  uint16_t _port = 0;
  wire::Bytes _in;     // bytes not yet parsed
  wire::Bytes _out;    // bytes not yet written
  size_t _prefixLeft = 0;  // unframed bytes still expected
  bool _haveCounter = false;
  uint32_t _lastCounter = 0;
  uint32_t _serverCounter = 500;
};

// An address whose connect never completes: a listener whose backlog is
// full and never accepted.
class PendingListener {
 public:
  PendingListener();
  ~PendingListener();
  nhAddr address() const;

 private:
  int _listener = -1;
  std::vector<int> _fillers;
  uint16_t _port = 0;
};

}  // namespace lobbytest
