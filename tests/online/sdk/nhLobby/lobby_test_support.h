#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "../sdk_test_support.h"
#include "online/sdk/nhLobby/nh_lobby_connection.h"
#include "online/sdk/nhLobby/nh_lobby_service.h"
#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_manager.h"
#include "online/sdk/nhLobbyCommon/nh_auth_info.h"
#include "online/sdk/nhUtilities/nh_platform_timing.h"
#include "online/testing/test_lobby_server.h"
#include "online/testing/wire_codec.h"

namespace lobbytest {

// The SDK started for each test, with a clock that moves only when told.
class LobbyTest : public sdktest::SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    nhPlatformTiming::setClock(&clock);
  }
  void TearDown() override {
    nhPlatformTiming::setClock(nullptr);
    SdkTest::TearDown();
  }
  nhManualClock clock;
};

// Counts the connection's calls.
struct CountingListener : nhLobbyConnectionListener {
  int connects = 0, failures = 0, disconnects = 0;
  std::function<void(const nhReference<nhLobbyConnection>&)> onConnected;
  void onConnect(const nhReference<nhLobbyConnection>& c) override {
    ++connects;
    if (onConnected) onConnected(c);
  }
  void onConnectFailed(const nhReference<nhLobbyConnection>&) override { ++failures; }
  void onDisconnect(const nhReference<nhLobbyConnection>&) override { ++disconnects; }
};

// A connection whose socket writes and reads can be held to a few bytes, or
// stopped, and whose cipher can be made to fail.
class ThrottledConnection : public nhLobbyConnection {
 public:
  using nhLobbyConnection::nhLobbyConnection;
  uint32_t writeCap = UINT32_MAX;    // bytes per socket write
  uint32_t readCap = UINT32_MAX;     // bytes per socket read
  uint64_t writeBudget = UINT64_MAX; // bytes until writes would block
  int failEncipherings = 0;          // how many encipherings fail

 protected:
  int32_t socketSend(const void* bytes, uint32_t length) override {
    if (writeBudget == 0) return NH_NET_WOULD_BLOCK;
    uint64_t n = length < writeCap ? length : writeCap;
    if (n > writeBudget) n = writeBudget;
    int32_t sent = nhLobbyConnection::socketSend(bytes, uint32_t(n));
    if (sent > 0) writeBudget -= uint64_t(sent);
    return sent;
  }
  int32_t socketReceive(void* buffer, uint32_t size) override {
    return nhLobbyConnection::socketReceive(buffer, size < readCap ? size : readCap);
  }
  bool encipherFrame(const uint8_t* iv, uint8_t* bytes, uint32_t length) override {
    if (failEncipherings > 0) {
      --failEncipherings;
      return false;
    }
    return nhLobbyConnection::encipherFrame(iv, bytes, length);
  }
};

// Authentication information whose session key is the server's.
inline nhAuthInfo authInfoFor(const TestServer& server) {
  nhAuthInfo info;
  std::memcpy(info.sessionKey, server.sessionKey, sizeof(info.sessionKey));
  info.ticketValue = 0x5150;
  info.seed = 0x600D;
  for (int i = 0; i < 128; ++i) info.lobbyTicket[i] = uint8_t(255 - i);
  return info;
}

// Pumps until the condition holds; each round pumps the client and then the
// server. Loopback bytes usually arrive at once, but a loaded machine may
// deliver them later: after the first rounds each round also yields a
// little, and only 10 seconds without the condition fail. (The SDK's own
// timers run on the test's clock, which this does not move.)
inline bool pumpUntil(const std::function<void()>& client, TestServer& server, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int i = 0;; ++i) {
    if (done()) return true;
    if (i > 200 && std::chrono::steady_clock::now() > deadline) return false;
    client();
    server.pump();
    if (i > 200) std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

inline wire::Bytes bytesOf(const nhReference<nhByteBuffer>& b) {
  return wire::Bytes(b->getData(), b->getData() + b->getSize());
}

// A lobby service logged into a lobby-mode test server.
class LoggedInTest : public LobbyTest {
 protected:
  // The service lives between the SDK's start and stop, so that what it
  // allocates is back before the leak check.
  void SetUp() override {
    LobbyTest::SetUp();
    service = new nhLobbyService();
  }
  void TearDown() override {
    delete service;
    service = nullptr;
    LobbyTest::TearDown();
  }
  void login(bool enciphered = true) {
    info = authInfoFor(server);
    ASSERT_TRUE(service->connect(server.address(), &info, 0xFFFF, 0xFFFF, enciphered));
    ASSERT_TRUE(run([&] { return service->getStatus() == 2; }));
  }
  // Pumps the service and the server until the condition holds.
  bool run(const std::function<bool()>& done) {
    return pumpUntil([&] { service->pump(); }, server, done);
  }
  // Until everything the server has sent so far has been dispatched: the
  // server sends a connection id of its own after it, and messages are
  // dispatched in order. Then a few more rounds for what follows from them.
  void settle() {
    if (service->getTaskManager() && server.hasClient()) {
      uint64_t marker = ++_markers + 9000000;
      server.sendConnectionId(marker);
      EXPECT_TRUE(run([&] { return service->getTaskManager() && service->getTaskManager()->getConnectionID() == marker; }));
    }
    for (int i = 0; i < 5; ++i) {
      service->pump();
      server.pump();
    }
  }
  bool waitFor(const nhReference<nhRemoteTask>& task) {
    return run([&] { return task && task->getStatus() != NH_PENDING; });
  }
  // Holds requests for the test to answer.
  void holdRequests() {
    server.onRequest = [](TestServer&, const Request&) {};
  }

  TestServer server{TestServer::Mode::Lobby};
  nhLobbyService* service = nullptr;
  nhAuthInfo info;
  uint64_t _markers = 0;
};

}  // namespace lobbytest
