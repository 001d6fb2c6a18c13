/*
 * Plays the server end of the lobby and authentication protocols over one non-blocking TCP stream,
 * moved on by each pump(): accept, read, write. Bytes read gather in _in, parse() cuts them into
 * frames, and handleFrame() passes each to the authentication, login or request handler by mode.
 * The send functions only append to _out; writeClient() is what puts bytes on the stream. A frame
 * that fails its checks has its fault noted and is still recorded and dispatched. PendingListener
 * stands apart and holds a port whose accept queue stays full.
 */
#include "online/testing/test_lobby_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "online/sdk/nhLobbyCommon/nh_lobby_protocol.h"

namespace lobbytest {

namespace {

void makeNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The port goes in and out: 0 asks the system for a free one, and the port really bound is written
// back. If the bind fails, the port becomes 0 and the result is -1, which listening() reports as
// false.
int listenOnLoopback(uint16_t* port, int backlog, uint32_t hostOrderAddress = INADDR_LOOPBACK) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(hostOrderAddress);
  a.sin_port = htons(*port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd);
    *port = 0;
    return -1;
  }
  ::listen(fd, backlog);
  socklen_t n = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  *port = ntohs(a.sin_port);
  // The server is pumped in the test's own thread, so accept must return at once when no client is
  // waiting.
  makeNonBlocking(fd);
  return fd;
}

// Walks one typed value of a request (the code already taken). False when
// the bytes do not hold it.
bool skipValue(uint8_t code, const uint8_t*& p, const uint8_t* end) {
  // Compares with the bytes left before moving, so an oversized length from the client cannot
  // carry p past the end.
  auto need = [&](size_t n) {
    if (size_t(end - p) < n) return false;
    p += n;
    return true;
  };
  switch (code) {
    case wire::kBool:
    case wire::kUInt8:
      return need(1);
    case wire::kUInt16:
      return need(2);
    case wire::kUInt32:
    case wire::kFloat32:
      return need(4);
    case wire::kInt64:
    case wire::kUInt64:
      return need(8);
    case wire::kString: {
      const void* zero = std::memchr(p, 0, size_t(end - p));
      if (!zero) return false;
      p = static_cast<const uint8_t*>(zero) + 1;
      return true;
    }
    // The length is itself a typed UInt32: one code byte and four length bytes, hence 5, then the
    // bytes themselves.
    case wire::kBlob: {
      if (size_t(end - p) < 5 || p[0] != wire::kUInt32) return false;
      uint32_t n = uint32_t(wire::getLE(p + 1, 4));
      p += 5;
      return need(n);
    }
    case wire::kAbsent:
      return true;
    default:
      // After the array's code come a UInt32 code, the total size in bytes and the element count,
      // 9 bytes together. Two UInt64 values have a total of 16, so 25 bytes are skipped.
      if (code > wire::kArrayBase) {
        if (size_t(end - p) < 9 || p[0] != wire::kUInt32) return false;
        uint32_t total = uint32_t(wire::getLE(p + 1, 4));
        p += 9;
        return need(total);
      }
      // The size of an unknown type cannot be told, so the walk has to stop here.
      return false;
  }
}

}  // namespace

// Bytes a new stream carries before its first length field; parse() takes them off before it looks
// for frames.
size_t TestServer::prefixFor(Mode mode) { return mode == Mode::Auth ? 4 : mode == Mode::Lobby ? 8 : 0; }

TestServer::TestServer(Mode mode, uint32_t hostOrderAddress, uint16_t port) : _mode(mode), _host(hostOrderAddress) {
  _port = port;
  _listener = listenOnLoopback(&_port, 8, hostOrderAddress);
  _prefixLeft = prefixFor(mode);
  frameCheckValue = nhLobbyProtocol::getFrameCheckValue();
  authReply.ticketCheckValue = nhLobbyProtocol::getTicketCheckValue();
  for (int i = 0; i < 24; ++i) {
    // The same key goes into both places: authReply hands it to the client inside the ticket, and
    // sessionKey works the lobby's frames. A test that changes one must change the other, or the
    // client's frames will not decipher.
    sessionKey[i] = uint8_t(0x31 + 7 * i);
    authReply.sessionKey[i] = sessionKey[i];
    authReply.clientKey[i] = uint8_t(0xC0 ^ (i * 11));
  }
  for (int i = 0; i < 128; ++i) authReply.lobbyTicket[i] = uint8_t(i * 3 + 1);
}

TestServer::~TestServer() {
  if (_client >= 0) ::close(_client);
  if (_listener >= 0) ::close(_listener);
}

nhAddr TestServer::address() const { return nhAddr(htonl(_host), _port); }

// Replies still queued are dropped. What was recorded stays, and the parsing state is reset only
// when the next client is accepted.
void TestServer::closeClient() {
  if (_client >= 0) ::close(_client);
  _client = -1;
  _out.clear();
}

// Reading comes before writing so that answers to requests read in this pump can leave in the same
// pump.
void TestServer::pump() {
  acceptClient();
  readClient();
  writeClient();
}

void TestServer::acceptClient() {
  int fd = ::accept(_listener, nullptr, nullptr);
  if (fd < 0) return;
  // A new client replaces the current one. The stream's state starts afresh below, while
  // _serverCounter and the recorded frames and requests run on.
  if (_client >= 0) ::close(_client);
  makeNonBlocking(fd);
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  _client = fd;
  _in.clear();
  _out.clear();
  _prefixLeft = prefixFor(_mode);
  // The first counter of a new stream is accepted whatever its value; later ones must follow it.
  _haveCounter = false;
  // A new client logs in again.
  login = Login{};
  ++clientsAccepted;
}

void TestServer::readClient() {
  if (_client < 0) return;
  uint8_t buffer[4096];
  for (;;) {
    ssize_t n = ::recv(_client, buffer, oneByteReads ? 1 : sizeof(buffer), 0);
    if (n > 0) {
      _in.insert(_in.end(), buffer, buffer + n);
      received.insert(received.end(), buffer, buffer + n);
      parse();
      if (oneByteReads) break;
      continue;
    }
    // Zero means the client closed its end. A negative result, which includes nothing to read yet,
    // leaves the client in place.
    if (n == 0) closeClient();
    break;
  }
}

void TestServer::writeClient() {
  if (_client < 0 || _out.empty()) return;
  size_t n = oneByteWrites ? 1 : _out.size();
  // With closeAfterBytes at 10 and 25 bytes queued, 10 are sent at most; once all 10 are out the
  // stream is closed and the other 15 are dropped.
  if (closeAfterBytes && n > closeAfterBytes) n = closeAfterBytes;
  // MSG_NOSIGNAL makes a write to a vanished client fail with an error instead of ending the
  // process with SIGPIPE.
  ssize_t sent = ::send(_client, _out.data(), n, MSG_NOSIGNAL);
  if (sent <= 0) return;
  _out.erase(_out.begin(), _out.begin() + sent);
  if (closeAfterBytes) {
    closeAfterBytes -= size_t(sent);
    if (closeAfterBytes == 0) closeClient();
  }
}

// Each pass takes some of the prefix, a keep-alive or one whole frame. When too few bytes are
// there it returns and leaves them in _in, so a frame may arrive split at any byte.
void TestServer::parse() {
  for (;;) {
    if (_prefixLeft) {
      size_t n = _in.size() < _prefixLeft ? _in.size() : _prefixLeft;
      if (n == 0) return;
      if (_mode == Mode::Lobby) {
        // The prefix may come in pieces. If 3 bytes came earlier, _prefixLeft is 5 and at is 3, so
        // the next byte becomes the top byte of magic.
        size_t at = 8 - _prefixLeft;
        for (size_t i = 0; i < n; ++i) {
          size_t k = at + i;
          if (k < 4) login.magic |= uint32_t(_in[i]) << (8 * k);
          else login.maxIncoming |= uint32_t(_in[i]) << (8 * (k - 4));
        }
      }
      _in.erase(_in.begin(), _in.begin() + n);
      _prefixLeft -= n;
      continue;
    }
    if (_in.size() < 4) return;
    uint32_t length = uint32_t(wire::getLE(_in.data(), 4));
    // A keep-alive is the bare length field with no flag byte. It is recorded here without
    // handleFrame(), so its checksOut stays false although it is no fault.
    if (length == 0) {
      ++emptyFrames;
      ReceivedFrame keepAlive;
      keepAlive.wire.assign(_in.begin(), _in.begin() + 4);
      frames.push_back(keepAlive);
      _in.erase(_in.begin(), _in.begin() + 4);
      continue;
    }
    // The length counts the flag byte and all that follows, but not its own four bytes.
    if (_in.size() < 4 + size_t(length)) return;
    ReceivedFrame frame;
    frame.length = length;
    frame.wire.assign(_in.begin(), _in.begin() + 4 + length);
    frame.flag = _in[4];
    wire::Bytes body(_in.begin() + 5, _in.begin() + 4 + length);
    _in.erase(_in.begin(), _in.begin() + 4 + length);
    if (frame.flag == 1) {
      frame.checksOut = decipher(frame, body);
    } else {
      frame.payload = body;
      frame.checksOut = !body.empty();
      if (body.empty()) frame.fault = "plain frame without a type byte";
    }
    if (!frame.checksOut) faults.push_back(frame.fault);
    handleFrame(frame);
  }
}

// A wrong counter, HMAC or padding does not end the work: the payload is still filled, and the
// first of these faults is the one kept.
bool TestServer::decipher(ReceivedFrame& frame, const wire::Bytes& body) {
  // [counter | E bytes: HMAC(4) | payload | pad], E a multiple of 8.
  if (frame.length < 13 || (frame.length - 5) % 8 != 0) {
    frame.fault = "enciphered length " + std::to_string(frame.length) + " is not a counter and whole blocks";
    return false;
  }
  frame.counter = uint32_t(wire::getLE(body.data(), 4));
  // The new value becomes the base even after a gap, so one skipped number gives one fault and not
  // a fault for each later frame.
  if (_haveCounter && frame.counter != _lastCounter + 1) {
    frame.fault = "counter " + std::to_string(frame.counter) + " after " + std::to_string(_lastCounter);
  }
  _haveCounter = true;
  _lastCounter = frame.counter;
  size_t e = body.size() - 4;
  wire::Bytes plain(e);
  wire::Bytes iv = wire::counterIV(frame.counter);
  if (!wire::des3(false, sessionKey, iv.data(), body.data() + 4, plain.data(), e)) {
    frame.fault = "deciphering failed";
    return false;
  }
  // The signature covers everything after the check field and the first
  // payload byte: the rest of the payload and the padding.
  wire::Bytes mac = wire::hmacSha1(sessionKey, plain.data() + 5, e - 5);
  // Only the first 4 of the HMAC's 20 bytes travel in the frame.
  if (std::memcmp(mac.data(), plain.data(), 4) != 0) {
    if (frame.fault.empty()) frame.fault = "HMAC does not match";
  }
  // The payload ends at the request's closing NoType (or, for other
  // frames, is everything but a run of pad bytes); the pad bytes are the
  // counter's low byte and fill the frame to whole blocks.
  uint8_t padByte = uint8_t(frame.counter);
  // Skips the check field and the payload's first byte, which has no type code before it.
  const uint8_t* p = plain.data() + 5;
  const uint8_t* end = plain.data() + e;
  const uint8_t* stop = nullptr;
  // Walking value by value finds the true end: a zero inside a value is not taken for the closing
  // NoType, and neither is a zero pad byte, as with counter 256, because the walk stops at the
  // first NoType.
  while (p < end) {
    uint8_t code = *p++;
    if (code == wire::kNone) {
      stop = p;
      break;
    }
    if (!skipValue(code, p, end)) break;
  }
  if (!stop) {
    if (frame.fault.empty()) frame.fault = "no closing NoType";
    frame.payload.assign(plain.begin() + 4, plain.end());
    return false;
  }
  size_t n = size_t(stop - (plain.data() + 4));
  size_t pad = e - 4 - n;
  // n counts the first byte through the closing NoType. With n = 6, 6 + 4 rounds up to 16, so e
  // must be 16 and pad is 6; a whole extra block of padding is refused.
  bool padOk = pad < 8 && (n + 4 + 7) / 8 * 8 == e;
  for (const uint8_t* q = stop; q < end; ++q) padOk = padOk && *q == padByte;
  if (!padOk && frame.fault.empty()) frame.fault = "padding does not match";
  frame.payload.assign(plain.begin() + 4, plain.begin() + 4 + long(n));
  return frame.fault.empty();
}

// Every frame given here is recorded, whatever the mode. In Lobby mode a plain frame of type 7 is
// a login only until one has parsed; after that it is handled as a request.
void TestServer::handleFrame(ReceivedFrame frame) {
  frames.push_back(frame);
  if (frame.payload.empty() || _mode == Mode::Raw) return;
  if (_mode == Mode::Auth) {
    handleAuth(frame);
  } else if (frame.flag == 0 && frame.payload[0] == 7 && !login.parsed) {
    handleLogin(frame);
  } else {
    handleRequest(frame);
  }
}

void TestServer::handleAuth(const ReceivedFrame& frame) {
  if (frame.payload[0] != 34) return;
  wire::Bytes stream(frame.payload.begin() + 1, frame.payload.end());
  wire::BitReader in(stream, 0);
  uint64_t header = 0;
  // Reading stops at the first field that fails, and the fields before it keep what was read. The
  // reply below does not depend on the outcome. The limit of 1025 leaves room for 1024 characters
  // and the closing zero.
  authRequestSeen = in.bits(&header, 1) && in.u32(&authRequest.random) && in.u32(&authRequest.titleId) &&
                    in.u32(&authRequest.length) && in.str(&authRequest.ticket, 1025);
  authRequest.headerBit = header == 1;
  if (!answerAuth) return;

  // The reply: kind, header bit, code, seed, the enciphered user ticket and
  // the lobby ticket.
  const AuthReply& r = authReply;
  // The fields are packed without gaps up to byte 128, so resizing one would move all that follow.
  uint8_t ticket[128] = {};
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) ticket[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put32(0, r.ticketCheckValue);
  ticket[4] = r.ticketKind;
  put32(5, r.ticketValue);
  put32(9, 0xAAAA0001u);
  put32(13, 0xAAAA0002u);
  for (int i = 0; i < 8; ++i) ticket[17 + i] = uint8_t(0x50 + i);
  for (int i = 0; i < 8; ++i) ticket[25 + i] = uint8_t(r.userId >> (8 * i));
  // At most 63 bytes are copied into the 64-byte field, so a zero always ends the name.
  std::memcpy(ticket + 33, r.name.data(), r.name.size() < 63 ? r.name.size() : 63);
  std::memcpy(ticket + 97, r.sessionKey, 24);
  ticket[121] = 9;
  ticket[122] = 8;
  ticket[123] = 7;
  put32(124, 0xBBBB0001u);
  uint8_t enciphered[128];
  // The IV comes from the seed, which the reply carries in the clear so that the client can derive
  // the same one.
  wire::Bytes iv = wire::counterIV(r.seed);
  wire::des3(true, r.clientKey, iv.data(), ticket, enciphered, sizeof(ticket));

  wire::BitWriter out;
  // The single header bit after the 8-bit kind puts everything behind it off byte boundaries, so
  // the 128-byte tickets are written as 1024 bits.
  out.bits(r.kind, 8).bits(1, 1).u32(r.errorCode).u32(r.seed).block(enciphered, 1024).block(r.lobbyTicket, 1024);
  wire::Bytes bytes = out.bytes();
  // Rounds up to whole bytes: a cut at 20 bits leaves 3. The frame length is taken afterwards, so
  // the frame stays well formed and only its content ends early.
  if (r.truncateAtBits) bytes.resize((r.truncateAtBits + 7) / 8);
  wire::Bytes f;
  // The 1 is the flag byte. The kind is already in the bit stream, which is why plainFrame() does
  // not fit here.
  wire::putLE(f, bytes.size() + 1, 4);
  f.push_back(0);
  f.insert(f.end(), bytes.begin(), bytes.end());
  sendRaw(f);
}

void TestServer::handleLogin(const ReceivedFrame& frame) {
  wire::Bytes stream(frame.payload.begin() + 1, frame.payload.end());
  wire::BitReader in(stream, 0);
  uint64_t header = 0;
  // If a field fails, parsed stays false and no connection id is sent; a later type 7 frame gets
  // another try.
  login.parsed = in.bits(&header, 1) && header == 1 && in.u32(&login.ticketValue) && in.u32(&login.seed) &&
                 in.block(login.lobbyTicket, 1024);
  if (login.parsed && autoConnectionId) sendConnectionId(connectionId);
}

void TestServer::handleRequest(const ReceivedFrame& frame) {
  Request r;
  r.frame = frame;
  const wire::Bytes& p = frame.payload;
  // [service | 03 task | arguments | 00]
  if (p.size() < 4 || p[1] != wire::kUInt8 || p.back() != wire::kNone) {
    faults.push_back("request is not [service | 03 task | ... | 00]");
    return;
  }
  r.service = p[0];
  r.task = p[2];
  r.arguments.assign(p.begin() + 3, p.end() - 1);
  requests.push_back(r);
  // A set handler must send its own reply, as the default one is then not sent.
  if (onRequest) onRequest(*this, requests.back());
  else replyTask(nextTransactionId++, 0);
}

void TestServer::sendRaw(const wire::Bytes& bytes) { _out.insert(_out.end(), bytes.begin(), bytes.end()); }

void TestServer::sendFrame(uint8_t type, const wire::Bytes& payload, bool enciphered) {
  if (enciphered) sendRaw(wire::cipheredFrame(sessionKey, _serverCounter++, frameCheckValue, type, payload));
  else sendRaw(wire::plainFrame(type, payload));
}

// Uses up a counter value like a good frame, so only the chosen damage is wrong. Byte 9 is the
// first enciphered one, after length 4, flag 1 and counter 4; in CBC a flipped bit there garbles
// the whole first block and one bit of the next.
void TestServer::sendSpoiledFrame(uint8_t type, const wire::Bytes& payload, bool wrongCheckValue, bool flipCiphertext) {
  wire::Bytes f = wire::cipheredFrame(sessionKey, _serverCounter++, wrongCheckValue ? frameCheckValue ^ 0x01000000u : frameCheckValue,
                                      type, payload);
  if (flipCiphertext) f[9] ^= 0x40;  // the first block: the check field
  sendRaw(f);
}

wire::Bytes TestServer::resultBlock(uint32_t count, uint32_t total, const wire::Bytes& results) {
  wire::ByteWriter w;
  w.u32(count);
  // A count of 0 ends the block, so the client must not look for a total then.
  if (count) w.u32(total);
  w.raw(results.data(), results.size());
  return w.bytes();
}

void TestServer::replyTask(uint64_t transactionId, uint32_t code, const wire::Bytes& block) {
  wire::ByteWriter w;
  w.u64(transactionId).u32(code);
  // On an error code the block is left out, even if one was given.
  if (code == 0) w.u8(0).raw(block.data(), block.size());
  sendFrame(1, w.bytes(), encipherReplies);
}

// Unlike replyTask(), no UInt8 stands between the code and the result block.
void TestServer::pushAsyncResult(uint64_t transactionId, uint32_t code, const wire::Bytes& block) {
  wire::ByteWriter w;
  w.u64(transactionId).u32(code);
  if (code == 0) w.raw(block.data(), block.size());
  push(20, w.bytes());
}

void TestServer::push(uint32_t pushType, const wire::Bytes& payload) {
  wire::ByteWriter w;
  w.u32(pushType).raw(payload.data(), payload.size());
  sendFrame(2, w.bytes(), encipherReplies);
}

void TestServer::sendConnectionId(uint64_t id) {
  wire::ByteWriter w;
  w.u64(id);
  sendFrame(4, w.bytes(), encipherReplies);
}

void TestServer::sendLSGError(uint32_t code) {
  wire::ByteWriter w;
  w.u32(code);
  sendFrame(3, w.bytes(), encipherReplies);
}

void TestServer::replyLSGTask(uint64_t transactionId, const wire::Bytes& rest) {
  wire::Bytes payload;
  // The id goes as 8 bare bytes without a type code, unlike the typed id in replyTask().
  wire::putLE(payload, transactionId, 8);
  payload.insert(payload.end(), rest.begin(), rest.end());
  sendFrame(5, payload, encipherReplies);
}

PendingListener::PendingListener() {
  // With a backlog of 0 a few unaccepted connections fill the queue. They must stay open as long
  // as this object, hence _fillers.
  _listener = listenOnLoopback(&_port, 0);
  // Fill the accept queue; later connects wait for a SYN answer that never
  // comes.
  for (int i = 0; i < 3; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Without this, a filler that finds the queue full would block the constructor.
    makeNonBlocking(fd);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(_port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    _fillers.push_back(fd);
  }
  usleep(20000);  // let the handshakes that can complete do so
}

PendingListener::~PendingListener() {
  for (int fd : _fillers) ::close(fd);
  if (_listener >= 0) ::close(_listener);
}

nhAddr PendingListener::address() const { return nhAddr(htonl(INADDR_LOOPBACK), _port); }

}  // namespace lobbytest
