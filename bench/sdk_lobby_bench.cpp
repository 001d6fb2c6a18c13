// The lobby protocol's hot paths against plain peers doing the same work.
//
//   Frame (64 B to 64 KiB payloads): ours builds an outgoing frame with
//     nhLobbyConnection::sendTask (padding, HMAC-SHA1 check field, Tiger IV,
//     Triple-DES-CBC in place, the frame written to an in-memory socket) and
//     reads an incoming frame of the same size through getMessageToDispatch
//     (framing, Tiger IV, deciphering, check value). The peer makes and
//     reads the same frames with OpenSSL EVP (Triple DES, HMAC-SHA1) and the
//     same Tiger code, with the same copies and allocations.
//   RoundTrip: remote tasks through nhRemoteTaskManager over a loopback TCP
//     connection, enciphered, the client and a minimal server pumped in one
//     thread; the peer is a bare non-blocking socket ping-pong of the same
//     request and reply bytes. After the rows the two run again side by
//     side, by turns.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/socket.h>
#include <tomcrypt.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/best_of_turns.h"
#include "online/sdk/nhCore/nh_core.h"
#include "online/sdk/nhCore/nh_task_byte_buffer.h"
#include "online/sdk/nhCrypto/nh_crypto_utility.h"
#include "online/sdk/nhCrypto/nh_cypher_3des.h"
#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_manager.h"
#include "online/sdk/nhLobby/nh_lobby_connection.h"
#include "online/sdk/nhLobbyCommon/nh_auth_info.h"
#include "online/sdk/nhLobbyCommon/nh_lobby_protocol.h"

namespace {

const uint8_t kKey[24] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4, 6, 2, 6, 4};

void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t getU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void tigerIV(uint32_t counter, uint8_t iv[24]) {
  uint8_t in[4];
  putU32(in, counter);
  hash_state state;
  tiger_init(&state);
  tiger_process(&state, in, 4);
  tiger_done(&state, iv);
}

// An enciphered frame as a server sends it: check value, type, payload,
// padding.
std::vector<uint8_t> serverFrame(size_t payload, uint32_t counter) {
  std::vector<uint8_t> body(4 + 1 + payload);
  putU32(body.data(), nhLobbyProtocol::getFrameCheckValue());
  body[4] = 1;
  for (size_t i = 0; i < payload; ++i) body[5 + i] = uint8_t(i * 13);
  while (body.size() % 8) body.push_back(0);
  uint8_t iv[24];
  tigerIV(counter, iv);
  nhCypher3Des cipher;
  cipher.init(kKey, 24);
  cipher.encrypt(iv, body.data(), body.data(), uint32_t(body.size()));
  std::vector<uint8_t> frame(9 + body.size());
  putU32(frame.data(), uint32_t(body.size() + 5));
  frame[4] = 1;
  putU32(frame.data() + 5, counter);
  std::memcpy(frame.data() + 9, body.data(), body.size());
  return frame;
}

// A connection over memory: writes land in `sent`, reads come from `feed`.
class MemoryConnection : public nhLobbyConnection {
 public:
  MemoryConnection() : nhLobbyConnection(nullptr, nhAddr(0x0100007F, 1), 1u << 20, 1u << 20) {}
  std::vector<uint8_t> sent;
  size_t sentBytes = 0;
  const std::vector<uint8_t>* feed = nullptr;
  size_t feedAt = 0;

 protected:
  int32_t socketConnect(const nhAddr&) override { return NH_NET_SUCCESS; }
  bool socketIsWritable(int32_t* status) override {
    *status = NH_NET_SUCCESS;
    return true;
  }
  int32_t socketSend(const void* bytes, uint32_t length) override {
    if (sent.size() < length) sent.resize(length);
    std::memcpy(sent.data(), bytes, length);
    sentBytes += length;
    return int32_t(length);
  }
  int32_t socketReceive(void* buffer, uint32_t size) override {
    if (!feed || feedAt >= feed->size()) return NH_NET_WOULD_BLOCK;
    size_t n = feed->size() - feedAt < size ? feed->size() - feedAt : size;
    std::memcpy(buffer, feed->data() + feedAt, n);
    feedAt += n;
    return int32_t(n);
  }
};

void BM_FrameOurs(benchmark::State& state) {
  state.SetLabel("peer: BM_FramePeer");
  size_t size = size_t(state.range(0));
  nhReference<MemoryConnection> c = nhNew<MemoryConnection>();
  nhAuthInfo info;
  std::memcpy(info.sessionKey, kKey, 24);
  c->connect(info);
  std::vector<uint8_t> payload(size, 0x42);
  std::vector<uint8_t> incoming = serverFrame(size, 7);
  for (auto _ : state) {
    nhReference<nhTaskByteBuffer> b = nhNew<nhTaskByteBuffer>(uint32_t(size), false);
    b->writeBuffer(payload.data(), uint32_t(size));
    c->sendTask(b, uint32_t(size), true);
    c->feed = &incoming;
    c->feedAt = 0;
    uint8_t type = 0;
    nhReference<nhByteBuffer> message;
    if (!c->getMessageToDispatch(&type, &message)) state.SkipWithError("no message");
    benchmark::DoNotOptimize(message->getData());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size) * 2);
}

void BM_FramePeer(benchmark::State& state) {
  size_t size = size_t(state.range(0));
  std::vector<uint8_t> payload(size, 0x42);
  std::vector<uint8_t> incoming = serverFrame(size, 7);
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(enc, EVP_des_ede3_cbc(), nullptr, kKey, nullptr, 1);
  EVP_CipherInit_ex(dec, EVP_des_ede3_cbc(), nullptr, kKey, nullptr, 0);
  EVP_CIPHER_CTX_set_padding(enc, 0);
  EVP_CIPHER_CTX_set_padding(dec, 0);
  std::vector<uint8_t> sink;
  uint32_t counter = 0;
  for (auto _ : state) {
    // Out: the payload copied into a buffer with header room and padding,
    // signed, the IV derived, enciphered in place, written out.
    size_t e = (size + 4 + 7) / 8 * 8;
    size_t pad = e - size - 4;
    auto* frame = static_cast<uint8_t*>(std::malloc(e + 9 + 8));
    uint8_t* data = frame + 13;
    std::memcpy(data, payload.data(), size);
    putU32(frame, uint32_t(e + 5));
    frame[4] = 1;
    putU32(frame + 5, counter);
    std::memset(data + size, uint8_t(counter), pad);
    uint8_t mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_sha1(), kKey, 24, data + 1, size - 1 + pad, mac, &macLength);
    std::memcpy(frame + 9, mac, 4);
    uint8_t iv[24];
    tigerIV(counter++, iv);
    int n = 0;
    EVP_CipherInit_ex(enc, nullptr, nullptr, nullptr, iv, -1);
    EVP_CipherUpdate(enc, frame + 9, &n, frame + 9, int(e));
    if (sink.size() < e + 9) sink.resize(e + 9);
    std::memcpy(sink.data(), frame, e + 9);
    std::free(frame);
    // In: the frame read into a buffer of its own, the IV derived,
    // deciphered in place, the check value compared.
    size_t length = getU32(incoming.data());
    auto* in = static_cast<uint8_t*>(std::malloc(length + 8));
    std::memcpy(in, incoming.data() + 4, length);
    tigerIV(getU32(in + 1), iv);
    EVP_CipherInit_ex(dec, nullptr, nullptr, nullptr, iv, -1);
    EVP_CipherUpdate(dec, in + 5, &n, in + 5, int(length - 5));
    if (getU32(in + 5) != nhLobbyProtocol::getFrameCheckValue()) state.SkipWithError("bad frame");
    benchmark::DoNotOptimize(in[9]);
    std::free(in);
  }
  EVP_CIPHER_CTX_free(enc);
  EVP_CIPHER_CTX_free(dec);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size) * 2);
}

// ---- round trips ----

int listenLoopback(uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::listen(fd, 4);
  socklen_t n = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  *port = ntohs(a.sin_port);
  return fd;
}

void tune(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what is there; answers the bytes read.
size_t drain(int fd, std::vector<uint8_t>& into) {
  uint8_t buffer[4096];
  size_t total = 0;
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return total;
    into.insert(into.end(), buffer, buffer + n);
    total += size_t(n);
  }
}

void sendAll(int fd, const uint8_t* bytes, size_t n) {
  while (n) {
    ssize_t sent = ::send(fd, bytes, n, MSG_NOSIGNAL);
    if (sent > 0) {
      bytes += sent;
      n -= size_t(sent);
    }
  }
}

// The request a server-time task sends: 12 / 6 and NoType, enciphered.
constexpr size_t kRequestBytes = 9 + 8;
// Its reply: transaction id, code, UInt8, one time stamp.
std::vector<uint8_t> replyFrame(uint32_t counter) {
  // [type 1 | 0A id | 08 code | 03 00 | 08 count | 08 total | 08 time]
  std::vector<uint8_t> body(4);
  putU32(body.data(), nhLobbyProtocol::getFrameCheckValue());
  const uint8_t payload[] = {1,  10, 1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 3, 0, 8, 1, 0,
                             0,  0,  8, 1, 0, 0, 0, 8, 0x40, 0x42, 0x0F, 0};
  body.insert(body.end(), payload, payload + sizeof(payload));
  while (body.size() % 8) body.push_back(0);
  uint8_t iv[24];
  tigerIV(counter, iv);
  nhCypher3Des cipher;
  cipher.init(kKey, 24);
  cipher.encrypt(iv, body.data(), body.data(), uint32_t(body.size()));
  std::vector<uint8_t> frame(9 + body.size());
  putU32(frame.data(), uint32_t(body.size() + 5));
  frame[4] = 1;
  putU32(frame.data() + 5, counter);
  std::memcpy(frame.data() + 9, body.data(), body.size());
  return frame;
}

class Timestamp : public nhTaskResult {
 public:
  bool deserialize(const nhReference<nhByteBuffer>& b) override { return b->readUInt32(&value); }
  uint32_t getSizeOf() const override { return sizeof(*this); }
  uint32_t value = 0;
};

// Our side of a round trip: a connected client with its task manager and
// the minimal server's socket.
struct OurTrips {
  OurTrips() {
    listener = listenLoopback(&port);
    connection = nhNew<nhLobbyConnection>(nullptr, nhAddr(htonl(INADDR_LOOPBACK), port));
    nhAuthInfo info;
    std::memcpy(info.sessionKey, kKey, 24);
    connection->connect(info);
    server = ::accept(listener, nullptr, nullptr);
    tune(server);
    while (connection->getStatus() == 1) connection->pump();
    manager = new nhRemoteTaskManager(connection, true);
  }
  ~OurTrips() {
    delete manager;
    connection->close();
    ::close(server);
    ::close(listener);
  }
  void trip() {
    nhReference<nhTaskByteBuffer> b = nhNew<nhTaskByteBuffer>(4u, true);
    uint8_t service = 12;
    b->writeBuffer(&service, 1);
    b->writeUInt8(6);
    nhReference<nhRemoteTask> task;
    manager->startTask(&task, b);
    task->setTaskResult(&stamp, 1);
    // The server reads the request and answers; the client reads the reply.
    request.clear();
    while (drain(server, request), request.size() < kRequestBytes) {
    }
    sendAll(server, reply.data(), reply.size());
    uint8_t type = 0;
    nhReference<nhByteBuffer> message;
    while (task->getStatus() == NH_PENDING) {
      while (connection->getMessageToDispatch(&type, &message)) manager->handleTaskReply(message);
    }
    manager->cleanUpAsyncState();
  }
  uint16_t port = 0;
  int listener = -1;
  int server = -1;
  nhReference<nhLobbyConnection> connection;
  nhRemoteTaskManager* manager = nullptr;
  std::vector<uint8_t> reply = replyFrame(9), request;
  Timestamp stamp;
};

// The peer's side: a bare client and server socket pair.
struct PeerTrips {
  PeerTrips() {
    listener = listenLoopback(&port);
    client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    server = ::accept(listener, nullptr, nullptr);
    tune(client);
    tune(server);
  }
  ~PeerTrips() {
    ::close(client);
    ::close(server);
    ::close(listener);
  }
  void trip() {
    sendAll(client, request.data(), request.size());
    in.clear();
    while (drain(server, in), in.size() < request.size()) {
    }
    sendAll(server, reply.data(), reply.size());
    in.clear();
    while (drain(client, in), in.size() < reply.size()) {
    }
  }
  uint16_t port = 0;
  int listener = -1;
  int client = -1;
  int server = -1;
  std::vector<uint8_t> request = std::vector<uint8_t>(kRequestBytes, 0x11), reply = replyFrame(9), in;
};

void BM_RoundTripOurs(benchmark::State& state) {
  state.SetLabel("peer: BM_RoundTripPeer");
  OurTrips trips;
  for (auto _ : state) trips.trip();
  benchmark::DoNotOptimize(trips.stamp.value);
  state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RoundTripPeer(benchmark::State& state) {
  PeerTrips trips;
  for (auto _ : state) trips.trip();
  state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Both sides again after the rows: runs of 20,000 trips taking turns, the
// best run of each of nine counted, on the monotonic clock (the trips wait
// on the kernel, which the thread's processor time leaves out).
void printRoundTrips() {
  OurTrips ours;
  PeerTrips peer;
  constexpr int kTrips = 20000;
  auto run = [](auto& side) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTrips; ++i) side.trip();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kTrips;
  };
  double oursBest = 1e30;
  double peerBest = 1e30;
  for (int turn = 0; turn < 9; ++turn) {
    double took = run(ours);
    if (took < oursBest) oursBest = took;
    took = run(peer);
    if (took < peerBest) peerBest = took;
  }
  KwBench::printTurns("\nRemote-task round trips: ours %.2f us, bare sockets %.2f us, ours at %.3fx the peer's rate (goal: at "
              "least 0.6)\n",
              oursBest * 1e6, peerBest * 1e6, oursBest > 0.0 ? peerBest / oursBest : 0.0);
}

}  // namespace

BENCHMARK(BM_FrameOurs)->Arg(64)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536);
BENCHMARK(BM_FramePeer)->Arg(64)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536);
BENCHMARK(BM_RoundTripOurs);
BENCHMARK(BM_RoundTripPeer);

int main(int argc, char** argv) {
  nhCore::init(true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printRoundTrips();
  benchmark::Shutdown();
  nhCore::quit();
  return 0;
}
