// The authentication client against the test authentication server.

#include <gtest/gtest.h>

#include <cstring>

#include "lobby_test_support.h"
#include "online/sdk/nhLobby/nh_auth_service.h"
#include "online/sdk/nhLobbyCommon/nh_lobby_protocol.h"
#include "online/sdk/nhUtilities/nh_base64.h"

using namespace lobbytest;
using sdktest::LogCapture;

namespace {

class AuthService : public LobbyTest {
 protected:
  void SetUp() override {
    LobbyTest::SetUp();
    char text[64];
    nhBase64::encode(server.authReply.clientKey, text, 24, sizeof(text));
    keyText = text;
  }
  // Starts an exchange and pumps until the service is idle; answers the
  // result.
  uint32_t exchange(nhAuthService& auth, const char* ticket = "abc") {
    EXPECT_TRUE(auth.start(ticket, keyText.c_str()));
    EXPECT_TRUE(pumpUntil([&] { auth.pump(); }, server, [&] { return auth.getExchangeStatus() == 0; }));
    return auth.getStatus();
  }

  TestServer server{TestServer::Mode::Auth};
  std::string keyText;
};

TEST_F(AuthService, SuccessYieldsTheSessionKeyFromOffset97) {
  LogCapture log;
  nhAuthService auth(4321, server.address());
  EXPECT_EQ(exchange(auth), 700u);
  EXPECT_TRUE(log.has("Task completed successfully\n"));
  // The request as the server read it: kind 34, the header bit, a random
  // value, the title id, the ticket's length with its terminator and the
  // ticket, after 4 zero bytes.
  ASSERT_TRUE(server.authRequestSeen);
  EXPECT_TRUE(server.authRequest.headerBit);
  EXPECT_EQ(server.authRequest.titleId, 4321u);
  EXPECT_EQ(server.authRequest.length, 4u);
  EXPECT_EQ(server.authRequest.ticket, "abc");
  ASSERT_GE(server.received.size(), 10u);
  EXPECT_EQ(sdktest::hex(server.received.data(), 4), "00 00 00 00");
  EXPECT_EQ(server.received[8], 0);   // the plain flag after the length field
  EXPECT_EQ(server.received[9], 34);

  const nhAuthInfo& info = auth.getAuthInfo();
  EXPECT_EQ(std::memcmp(info.sessionKey, server.authReply.sessionKey, 24), 0);
  EXPECT_EQ(info.ticketValue, server.authReply.ticketValue);
  EXPECT_EQ(info.seed, server.authReply.seed);
  EXPECT_EQ(std::memcmp(info.lobbyTicket, server.authReply.lobbyTicket, 128), 0);
  const nhAuthTicket& ticket = auth.getTicket();
  EXPECT_EQ(ticket.checkValue, nhLobbyProtocol::getTicketCheckValue());
  EXPECT_EQ(ticket.kind, 2);
  EXPECT_EQ(ticket.value4, server.authReply.userId);
  EXPECT_STREQ(reinterpret_cast<const char*>(ticket.name), "player");
  EXPECT_EQ(ticket.trailer[0], 9);
  EXPECT_EQ(ticket.value5, 0xBBBB0001u);
}

TEST_F(AuthService, ServerErrorsAndUnusableReplies) {
  struct Case {
    const char* name;
    std::function<void(AuthReply&)> change;
    uint32_t result;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"the server's own code", [](AuthReply& r) { r.errorCode = 701; }, 701, "Task returned with error code 701\n"},
      {"a wrong ticket check value", [](AuthReply& r) { r.ticketCheckValue ^= 1; }, 715, ""},
      {"another reply kind", [](AuthReply& r) { r.kind = 36; }, 715, "Failed to handle reply from Auth Server"},
      {"no readable error code", [](AuthReply& r) { r.truncateAtBits = 8 + 1 + 20; }, 0,
       "Could not read error code from authentication server response."},
      {"cut inside the user ticket", [](AuthReply& r) { r.truncateAtBits = 8 + 1 + 74 + 500; }, 715, ""},
      {"cut inside the lobby ticket", [](AuthReply& r) { r.truncateAtBits = 8 + 1 + 74 + 1024 + 300; }, 715, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LogCapture log;
    TestServer s(TestServer::Mode::Auth);
    k.change(s.authReply);
    nhAuthService auth(1, s.address());
    ASSERT_TRUE(auth.start("ticket", keyText.c_str()));
    ASSERT_TRUE(pumpUntil([&] { auth.pump(); }, s, [&] { return auth.getExchangeStatus() == 0; }));
    EXPECT_EQ(auth.getStatus(), k.result);
    if (*k.message) {
      EXPECT_TRUE(log.has(k.message));
    }
    // A failed exchange leaves no session key, ticket value or seed.
    uint8_t zeros[24] = {};
    EXPECT_EQ(std::memcmp(auth.getAuthInfo().sessionKey, zeros, 24), 0);
    EXPECT_EQ(auth.getAuthInfo().ticketValue, 0u);
    EXPECT_EQ(auth.getAuthInfo().seed, 0u);
    EXPECT_EQ(auth.getTicket().checkValue, 0u);
  }
}

TEST_F(AuthService, AWrongCheckValueStillOverwritesTheLobbyTicket) {
  server.authReply.ticketCheckValue ^= 0x80;
  nhAuthService auth(1, server.address());
  EXPECT_EQ(exchange(auth), 715u);
  EXPECT_EQ(std::memcmp(auth.getAuthInfo().lobbyTicket, server.authReply.lobbyTicket, 128), 0);
}

TEST_F(AuthService, TheConnectionClosingBeforeTheReplyGives109) {
  LogCapture log;
  server.answerAuth = false;
  nhAuthService auth(1, server.address());
  ASSERT_TRUE(auth.start("abc", keyText.c_str()));
  ASSERT_TRUE(pumpUntil([&] { auth.pump(); }, server, [&] { return server.authRequestSeen; }));
  server.closeClient();
  ASSERT_TRUE(pumpUntil([&] { auth.pump(); }, server, [&] { return auth.getExchangeStatus() == 0; }));
  EXPECT_EQ(auth.getStatus(), 109u);
  EXPECT_TRUE(log.has("Received onDisconnect callback  for connection"));
}

TEST_F(AuthService, AConnectThatNeverCompletesGives109) {
  LogCapture log;
  PendingListener pending;
  nhAuthService auth(1, pending.address());
  ASSERT_TRUE(auth.start("abc", keyText.c_str()));
  EXPECT_EQ(auth.pump(), 1u);
  clock.advanceSeconds(31);
  EXPECT_EQ(auth.pump(), 0u);
  EXPECT_EQ(auth.getStatus(), 109u);
  EXPECT_TRUE(log.has("Received onConnectFailed callback for connection"));
}

TEST_F(AuthService, StartRefusals) {
  LogCapture log;
  nhAuthService auth(1, server.address());
  // A key that does not decode to exactly 24 bytes fails at once.
  for (const char* bad : {"", "c2hvcnQ=", "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB"}) {
    EXPECT_FALSE(auth.start("abc", bad)) << bad;
    EXPECT_EQ(auth.getStatus(), 5u);
  }
  EXPECT_TRUE(log.has("The client key does not decode to 24 bytes."));
  // While an exchange runs, start is refused and builds nothing new; the
  // key has been replaced all the same.
  ASSERT_TRUE(auth.start("first", keyText.c_str()));
  EXPECT_FALSE(auth.start("second", "QkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJC"));
  ASSERT_TRUE(pumpUntil([&] { auth.pump(); }, server, [&] { return auth.getExchangeStatus() == 0; }));
  EXPECT_EQ(server.authRequest.ticket, "first");
  EXPECT_EQ(auth.getStatus(), 715u);  // the reply no longer deciphers under the replaced key
  // A connection callback that comes without a connection.
  nhAuthService idle(1, server.address());
  idle.onConnect(nhReference<nhLobbyConnection>());
  EXPECT_EQ(idle.getStatus(), 5u);
  EXPECT_TRUE(log.has("Received onConnect callback for NULL connection"));
}

TEST_F(AuthService, ATicketWithoutATerminatorGoesAsItsFirst1024Bytes) {
  std::string ticket(1500, 't');
  nhAuthService auth(1, server.address());
  EXPECT_EQ(exchange(auth, ticket.c_str()), 700u);
  EXPECT_EQ(server.authRequest.length, 1025u);
  EXPECT_EQ(server.authRequest.ticket, std::string(1024, 't'));
}

}  // namespace
