// Lobby connections, their retries and the lobby login sequence, against
// the lobby and authentication stand-ins on loopback (the lobby on
// 127.0.0.1:P, its authentication server on 127.0.0.2:P).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "online/content/cloud/cloud_requests.h"
#include "online/content/cloud/cloud_tasks.h"
#include "online/content/cloud_storage_manager.h"
#include "online/content/content_download_sequence.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/platform/lf_device.h"
#include "online/services/store/key_value_store.h"
#include "platform/keychain/secret_store.h"
#include "online/sdk/nhPlatformSocket/nh_host_resolver.h"
#include "online/services/platform/lf_files.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/platform/lf_text.h"
#include "platform/directories/directories.h"
#include "platform/shell/user_defaults.h"
#include "online/sdk/nhUtilities/nh_base64.h"
#include "online/services/network/login_sequence.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/network_context.h"
#include "online/services/network/network_error.h"
#include "online/services/network/player_monitor.h"
#include "online/testing/test_https_server.h"
#include "online/testing/test_lobby_server.h"
#include "tests/online/sdk/fake_resolver.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;
using lobbytest::TestServer;

namespace {

// Plain copies of what record() reads from an event. Tests keep these instead of event pointers,
// so the events vector does not depend on how long an event object lives. Fields that do not apply
// to the event's type stay 0, so look at type first.
struct Seen {
  int32_t type;
  int32_t value;  // status, code
  // Filled for lfNetherhallLSGNetworkError and left 0 for every other error class, so sawError()
  // with a nonzero step cannot match an error from elsewhere.
  int32_t step;
  // Both ids are filled just for the event types from LF_EVENT_RICH_PRESENCE to
  // LF_EVENT_CHAT_CHANNEL_MESSAGE.
  uint64_t firstId = 0;
  uint64_t secondId = 0;
};

// Drives client and servers by hand from the test's thread: a test starts or posts something, then
// calls runUntil() or round() to make it progress. Connections a test makes itself sit in the
// connection member and are updated by round(). Connections owned by the LSG service are not held
// there and move with context->update().
class LobbyFixture : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    lfNetworkContext::create(lfInitParameters{});
    context = lfNetworkContext::get();
    // The service is added here but not started. Tests that need it call startServices()
    // themselves; the others use a bare connection and leave the service out.
    context->getRegistry().addService(LF_SERVICE_LSG);
    // Environment 0 selects the host entries that the two calls with a last argument of 0 fill
    // below.
    context->getRegistry().setEnvironment(0);
    registration = context->getDispatcher().addCallback(&record, this);
    monitor = getPlayerMonitorService();
    lobby = nhNew<lfNetworkLSGData>();
    lobby->_titleId = 18459;
    lobby->_port = lobbyServer.port();
    lobby->setLobbyHost("127.0.0.1", 0);
    lobby->setAuthHost("127.0.0.2", 0);
    char key[64];
    // The credentials must carry the same client key as the authentication server's reply, because
    // the login works with that key at both ends. The 24 key bytes become 32 base64 characters,
    // which fits the 64-byte buffer.
    nhBase64::encode(authServer.authReply.clientKey, key, 24, sizeof(key));
    credentials = nhNew<lfNetworkUserCredentialsYRTicket>("player", "ticket-text", key);
    // Written straight into the monitor, without a sign-in event, so a bare connection finds a
    // signed-in player with matching credentials. Tests that sign the player in through the
    // service post a status event as well.
    monitor->_signedIn = true;  // anonymous, with these lobby credentials
    monitor->_lsgCredentials = credentials;
  }
  // The references go before the context that their objects were used with. The callback is
  // removed before destroy() because the dispatcher holds this fixture as a raw pointer and must
  // not call record() on it later.
  void TearDown() override {
    connection = nullptr;
    credentials = nullptr;
    lobby = nullptr;
    context->getDispatcher().removeCallback(registration);
    lfNetworkContext::destroy();
    OnlineTest::TearDown();
  }
  // Static, since the dispatcher takes a plain function and one user word; that word is the
  // fixture. It copies the few values the tests compare and keeps no pointer to the event.
  static void record(lfNetworkEvent* event, void* self) {
    auto* test = static_cast<LobbyFixture*>(self);
    Seen seen{event->_type, 0, 0};
    if (event->_type == LF_EVENT_ERROR) {
      auto* error = static_cast<lfNetworkEventError*>(event)->_error;
      seen.value = error->_code;
      // Not every error has a step. The cast gives null for other classes and the step stays 0.
      if (auto* lobbyError = dynamic_cast<lfNetherhallLSGNetworkError*>(error)) seen.step = lobbyError->_step;
    } else if (event->_type == LF_EVENT_LSG_STATUS) {
      seen.value = static_cast<lfNetworkEventLSGStatusUpdate*>(event)->_status;
    } else if (event->_type == LF_EVENT_GENERIC) {
      seen.value = static_cast<lfNetworkEventGeneric*>(event)->_code;
    } else if (event->_type >= LF_EVENT_RICH_PRESENCE && event->_type <= LF_EVENT_CHAT_CHANNEL_MESSAGE) {
      // The cast rests on the numeric order of the event types: everything between the two bounds
      // is treated as lfNetworkEventLSGForUser. A new type numbered inside that range must derive
      // from it, or this would read the wrong fields.
      auto* forUser = static_cast<lfNetworkEventLSGForUser*>(event);
      seen.firstId = forUser->_firstId;
      seen.secondId = forUser->_secondId;
    }
    test->events.push_back(seen);
  }
  // Replaces the connection held so far and returns a borrowed pointer; the fixture's reference is
  // the owner. The connection is idle until startConnecting().
  lfNetworkLSGConnection* makeConnection() {
    connection = nhNew<lfNetworkLSGConnection>(lobby.get());
    lfLSGSettings settings;
    connection->applySettings(settings, 0);
    return connection.get();
  }
  // One round: the layer, the connection and both stand-ins; the clock
  // moves 100 microseconds.
  void round() {
    // The client side goes first and the servers after it, so a request sent in this round can be
    // decoded in the same round, while its answer reaches the client in the next one at the
    // earliest.
    context->update();
    if (connection) connection->update();
    lobbyServer.pump();
    authServer.pump();
    // At 100 microseconds a round, one second of the test clock takes 10,000 rounds. Tests that
    // need a timer to run out advance the clock themselves instead of looping.
    _clock.advanceMicroseconds(100);
  }
  // Returns true as soon as done() holds and false on a timeout. The condition is tested before
  // the first round, so one that already holds returns without moving the clock. The limit of 20
  // seconds is real time from steady_clock, not the test clock that round() moves.
  bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0;; ++i) {
      if (done()) return true;
      // The deadline is not looked at in the first 501 passes (i from 0 to 500), so a stalled
      // machine still gets that many rounds before the test gives up.
      if (i > 500 && std::chrono::steady_clock::now() > deadline) return false;
      round();
      // Quick exchanges finish in the first rounds at full speed. After those, a short real sleep
      // gives the sockets and worker threads time to make progress.
      if (i > 500) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  // Searches everything recorded since the last events.clear(). Code and step must match in the
  // same event, so an error with the right code from another login step does not count.
  bool sawError(int32_t code, int32_t step) const {
    for (const Seen& s : events) {
      if (s.type == LF_EVENT_ERROR && s.value == code && s.step == step) return true;
    }
    return false;
  }
  // Tells whether the status was ever reported since the last events.clear(), not whether it is
  // the current one. A test that waits for the same status twice has to clear the list in between.
  bool sawStatus(int32_t status) const {
    for (const Seen& s : events) {
      if (s.type == LF_EVENT_LSG_STATUS && s.value == status) return true;
    }
    return false;
  }
  // Makes a new connection on every call and waits for two things: the state, which is read
  // directly, and status 7, which comes through the dispatcher and may arrive a little later.
  bool connect() {
    makeConnection()->startConnecting(credentials.get(), 0);
    return runUntil([&] { return connection->_state == lfNetworkLSGConnection::CONNECTED && sawStatus(7); });
  }

  TestServer lobbyServer{TestServer::Mode::Lobby};
  TestServer authServer{TestServer::Mode::Auth, 0x7F000002u, lobbyServer.port()};
  lfNetworkContext* context = nullptr;
  lfNetworkServicePlayerMonitor* monitor = nullptr;
  lfEventCallbackRegistration* registration = nullptr;
  nhReference<lfNetworkLSGData> lobby;
  nhReference<lfNetworkUserCredentials> credentials;
  nhReference<lfNetworkLSGConnection> connection;
  std::vector<Seen> events;
};

TEST_F(LobbyFixture, LoginSequenceConnectsOnLoopback) {
  // Checked first, because with no listener connect() would use up its whole 20 seconds before
  // failing.
  ASSERT_TRUE(authServer.listening());
  ASSERT_TRUE(connect());
  // Together with the 7 that connect() waited for, these are the statuses reported on the way. The
  // test asks that they occur and does not check their order.
  EXPECT_TRUE(sawStatus(2));
  EXPECT_TRUE(sawStatus(3));
  EXPECT_TRUE(sawStatus(6));
  EXPECT_TRUE(authServer.authRequestSeen);
  EXPECT_EQ(authServer.authRequest.ticket, "ticket-text");
  EXPECT_EQ(authServer.authRequest.titleId, 18459u);
  EXPECT_TRUE(lobbyServer.login.parsed);
  EXPECT_EQ(connection->_userId, authServer.authReply.userId);  // from the deciphered ticket
  // A connected lobby does not by itself move the monitor on: the player is still shown as logging
  // in.
  EXPECT_EQ(monitor->getStatus(0), LF_LOGGING_IN_ANONYMOUSLY);
}

TEST_F(LobbyFixture, LostLobbyRetriesAndAReconnectResetsTheBackOff) {
  ASSERT_TRUE(connect());
  // Drops the statuses of the first login. Otherwise the wait for status 7 after the reconnect
  // would be met at once by the old event.
  events.clear();
  lobbyServer.closeClient();
  ASSERT_TRUE(runUntil([&] { return connection->_state == lfNetworkLSGConnection::WAITING_TO_RETRY && sawStatus(1); }));
  EXPECT_EQ(monitor->getStatus(0), LF_LOGGING_IN_ANONYMOUSLY);
  // Just past the first retry wait of 2 seconds. Waiting for it through round() would take about
  // 20,000 rounds.
  _clock.advanceSeconds(2.1);
  ASSERT_TRUE(runUntil([&] { return connection->_state == lfNetworkLSGConnection::CONNECTED && sawStatus(7); }));
  // Back to the starting delay. Without the reset the doubled delay would carry over to the next
  // lost connection.
  EXPECT_FLOAT_EQ(connection->_retryDelay, 2.0f);
  EXPECT_EQ(connection->_retryCount, 0u);
  EXPECT_EQ(connection->_retryTimerStart, 0u);
}

// Two cases in which a dropped lobby is final: credentials that have grown old, and a lobby error
// 110 received before the drop. Both must end with LF_ERROR_LOBBY_DROPPED at step 7, an idle
// connection and an offline player, where an ordinary drop would lead to a retry.
TEST_F(LobbyFixture, StaleCredentialsOrError110EndTheConnection) {
  for (int stale = 0; stale < 2; ++stale) {
    SCOPED_TRACE(stale ? "stale credentials" : "lobby error 110");
    // The second pass must not find the login statuses or the drop error of the first.
    events.clear();
    ASSERT_TRUE(connect());
    if (stale) {
      monitor->setLsgCredentials(credentials.get());
      // One second more than an hour after the credentials were set. The drop that follows is not
      // retried, unlike one soon after the login.
      _clock.advanceSeconds(3601);
    } else {
      lobbyServer.sendLSGError(110);
      // Lets the connection read the error before the socket closes. If the close were noticed
      // first, it would look like an ordinary drop.
      for (int i = 0; i < 20; ++i) round();
    }
    lobbyServer.closeClient();
    ASSERT_TRUE(runUntil([&] { return sawError(LF_ERROR_LOBBY_DROPPED, 7); }));
    EXPECT_EQ(connection->_state, lfNetworkLSGConnection::IDLE);
    EXPECT_EQ(monitor->getStatus(0), LF_LOGGED_IN_ANONYMOUSLY_OFFLINE);
    // Longer than the first retry wait of 2 seconds, so a retry that was wrongly planned would
    // start within the 50 rounds below.
    _clock.advanceSeconds(3);
    for (int i = 0; i < 50; ++i) round();
    EXPECT_EQ(connection->_state, lfNetworkLSGConnection::IDLE);  // no retry
    monitor->_credentialsTime = 0;
  }
}

// Samples the retry counter on a simulated time line. Retries are expected 2, 6, 14, 30 and 62
// seconds after the start, which are the waits 2, 4, 8, 16 and 32 added up. After the fifth failed
// retry the connection goes idle and reports that it gave up.
TEST_F(LobbyFixture, RetriesDoubleTheirWaitThenGiveUp) {
  lobby->setAuthHost("", 0);  // every attempt fails at once
  makeConnection()->startConnecting(credentials.get(), 0);
  std::vector<double> retries;
  double now = 0;
  uint32_t count = 0;
  // 400 steps of a quarter second cover 100 seconds, enough for the 62 seconds of waiting; the
  // loop normally ends earlier, when the connection goes idle.
  for (int step = 0; step < 400 && connection->_state != lfNetworkLSGConnection::IDLE; ++step) {
    for (int i = 0; i < 4; ++i) round();
    // The counter is watched instead of the state, because an attempt that fails at once may have
    // started and ended between two samples.
    if (connection->_retryCount != count) {
      count = connection->_retryCount;
      retries.push_back(now);
    }
    _clock.advanceSeconds(0.25);
    // Leaves out the 0.4 milliseconds that the four rounds add to the clock in each step. Over the
    // longest wait, 128 steps, that is about 0.05 seconds.
    now += 0.25;
  }
  ASSERT_EQ(retries.size(), 5u);
  const double waits[5] = {2, 4, 8, 16, 32};
  // The first wait is counted from the start of the connection. The tolerance of 0.3 covers one
  // sampling step of 0.25 seconds and the small drift of the rounds.
  double previous = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(retries[i] - previous, waits[i], 0.3) << "retry " << i + 1;
    previous = retries[i];
  }
  EXPECT_EQ(connection->_state, lfNetworkLSGConnection::IDLE);
  // Delivers what is still queued, so that the event posted on giving up is in the list before it
  // is searched.
  context->getDispatcher().flush();
  bool gaveUp = false;
  for (const Seen& s : events) gaveUp = gaveUp || (s.type == LF_EVENT_GENERIC && s.value == 5);
  EXPECT_TRUE(gaveUp);
  EXPECT_EQ(monitor->getStatus(0), LF_LOGGED_IN_ANONYMOUSLY_OFFLINE);
  EXPECT_EQ(connection->_lastLobbyStatus, 4);
}

// Makes the login fail at one step after another and checks the error code, the step it names and
// that nothing later ran. Each row changes a host, the reply code of the authentication server or
// the account flag.
TEST_F(LobbyFixture, LoginSequenceErrorsByStep) {
  struct Case {
    const char* name;
    const char* authHost;
    const char* lobbyHost;
    uint32_t authCode;
    // Passed to startConnecting(). It changes where a 704 ends: with 0 it is an authentication
    // error at step 6, with 1 the login fails in the account step, step 5.
    int32_t accountFlag;
    int32_t code;
    int32_t step;
    // False for both host failures. The lobby's host is looked up at step 3, before the
    // authentication server is contacted, so a bad lobby host also means that no ticket is sent.
    bool authReached;
  };
  const Case cases[] = {
      {"auth host", "", "127.0.0.1", 700, 0, LF_ERROR_AUTH_HOST_LOOKUP, 2, false},
      {"lobby host", "127.0.0.2", "", 700, 0, LF_ERROR_LOBBY_HOST_LOOKUP, 3, false},
      {"704", "127.0.0.2", "127.0.0.1", 704, 0, LF_ERROR_LOBBY_AUTH_704, 6, true},
      {"704 with the account step", "127.0.0.2", "127.0.0.1", 704, 1, LF_ERROR_ACCOUNT_STEP, 5, true},
      {"716", "127.0.0.2", "127.0.0.1", 716, 0, LF_ERROR_LOBBY_AUTH_716, 6, true},
      {"701", "127.0.0.2", "127.0.0.1", 701, 0, LF_ERROR_LOBBY_AUTH, 6, true},
      {"0 has no authentication to connect with", "127.0.0.2", "127.0.0.1", 0, 0, LF_ERROR_CONNECT, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    // The server sets this flag on a request and it would still be set from the previous row.
    authServer.authRequestSeen = false;
    authServer.authReply.errorCode = c.authCode;
    lobby->setAuthHost(c.authHost, 0);
    lobby->setLobbyHost(c.lobbyHost, 0);
    makeConnection()->startConnecting(credentials.get(), c.accountFlag);
    ASSERT_TRUE(runUntil([&] { return sawError(c.code, c.step); }));
    EXPECT_EQ(authServer.authRequestSeen, c.authReached);
    EXPECT_FALSE(lobbyServer.login.parsed);  // no later step ran
    // Status 6 marks an accepted authentication reply. Of these rows just the one with code 0 gets
    // that far; it then fails at step 7.
    EXPECT_EQ(sawStatus(6), c.authCode == 0);
    // Released so that round() no longer updates it. A retry of this connection would otherwise
    // put its errors into the next row's list.
    connection = nullptr;
  }
}

// Calls the connection's event handler directly, without a server, and checks which event and
// which id order each notification turns into.
TEST_F(LobbyFixture, NotificationsBecomeEvents) {
  makeConnection();
  const uint8_t bytes[3] = {1, 2, 3};
  connection->getEventHandler().onUserDataNotification(0xA, 0xB, "chat", 0, bytes, 3);
  connection->getEventHandler().onRichPresenceUpdate(0xA, "presence", bytes, 3, 0xB);
  connection->getEventHandler().onNotificationType29(0);
  // The handlers queue their events; flush() delivers them to record() without a round.
  context->getDispatcher().flush();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].type, LF_EVENT_CHAT_CHANNEL_MESSAGE);
  // Called with 0xA and then 0xB, the chat notification gives 0xB as the first id. The presence
  // update below was also called with 0xA first and keeps that order.
  EXPECT_EQ(events[0].firstId, 0xBu);  // the ids arrive the other way round
  EXPECT_EQ(events[0].secondId, 0xAu);
  EXPECT_EQ(events[1].type, LF_EVENT_RICH_PRESENCE);
  EXPECT_EQ(events[1].firstId, 0xAu);
  EXPECT_EQ(events[1].secondId, 0xBu);
  EXPECT_EQ(events[2].type, LF_EVENT_LSG_GENERIC);
}

// Hosts are held for environments 0 to 2. Number 3 is out of range: setting it does nothing and
// reading it gives null. The fallback from 1 to 0 is decided when the host is read, so a
// certification host set later takes over.
TEST_F(LobbyFixture, HostsByEnvironment) {
  lfNetworkLSGData data;
  data.setAuthHost("dev-auth", 0);
  data.setAuthHost("live-auth", 2);
  data.setAuthHost("ignored", 3);
  EXPECT_STREQ(data.getAuthHost(1), "dev-auth");  // certification without hosts uses development's
  EXPECT_EQ(data.getAuthHost(3), nullptr);
  data.setAuthHost("cert-auth", 1);
  EXPECT_STREQ(data.getAuthHost(1), "cert-auth");
}

// Follows one player through the service: a lobby added before the sign-in, the connection made by
// it, a second lobby added while signed in, and the sign-out. The fixture's own connection member
// stays null here.
TEST_F(LobbyFixture, ServiceConnectsThePlayerAndRegistersTheConsoleLobby) {
  context->getRegistry().startServices(lfLSGSettings{});
  lfNetworkServiceLSG* service = getLSGService();
  ASSERT_NE(service, nullptr);
  lfNetworkPlayerLSGConnections* player = service->getPlayerConnections(0);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->_connections.getCount(), 0u);
  service->addLsgData(lobby.get());
  // Adding lobby data gives the existing player an entry for it at once, not connected until
  // somebody signs in.
  ASSERT_EQ(player->_connections.getCount(), 1u);
  // Made different from the credentials in the sign-in event below. This difference is what keeps
  // the console lobby idle when it is added later.
  monitor->_lsgCredentials = nhNew<lfNetworkUserCredentialsYRTicket>("someone else", "t", "k");
  // The player signs in: every connection starts.
  auto* signedIn = nhNew<lfNetworkEventPlayerStatusUpdate>();
  signedIn->_status = 0;
  signedIn->_playerIndex = 0;
  // A provisional id. The lobby's answer replaces it with authReply.userId, which is why the
  // lookup with 77 finds nothing afterwards.
  signedIn->_userId = 77;
  signedIn->_credentials = credentials.get();
  context->getDispatcher().postEvent(signedIn, nullptr);
  // Once authenticated, the player's id is the lobby's.
  const uint64_t lobbyUser = authServer.authReply.userId;
  ASSERT_TRUE(runUntil([&] { return service->getUserLsgConnection(lobbyUser, 18459, true) != nullptr; }));
  EXPECT_EQ(service->getUserLsgConnection(77, 18459, false), nullptr);
  // The console lobby joins the list (not connected: the player's lobby
  // credentials are not the monitor's).
  lfLSGDataRegistration registration;
  // A null record stands for the built-in console lobby. ExtraLobbyFromARecord covers the other
  // case, a lobby described by the caller.
  registration.registerLobby(nullptr);
  ASSERT_TRUE(registration._registered);
  EXPECT_EQ(registration._lobby->_titleId, 5434u);
  EXPECT_EQ(registration._lobby->_port, 3074u);
  EXPECT_STREQ(registration._lobby->getLobbyHost(2), lfLSGDataRegistration::getConsoleHosts().lobby[2]);
  registration.registerLobby(nullptr);  // a second time changes nothing
  EXPECT_EQ(player->_connections.getCount(), 2u);
  EXPECT_EQ(player->_connections[1]->_state, lfNetworkLSGConnection::IDLE);
  // Signed out: every connection is disconnected and the player unbound.
  auto* signedOut = nhNew<lfNetworkEventPlayerStatusUpdate>();
  signedOut->_status = 1;
  // The player is named by the lobby's id, since 77 no longer belongs to anybody after the login.
  signedOut->_userId = lobbyUser;
  context->getDispatcher().postEvent(signedOut, nullptr);
  // An index of -1 means that no player is bound to this set of connections any more.
  ASSERT_TRUE(runUntil([&] { return player->_userIndex == -1; }));
  EXPECT_EQ(player->_connections[0]->_state, lfNetworkLSGConnection::IDLE);
  // Taken out while the service it was added to is still running.
  registration.unregister();
  context->shutdownServices();
}

TEST_F(LobbyFixture, ExtraLobbyFromARecord) {
  context->getRegistry().startServices(lfLSGSettings{});
  // Zeroed, so hosts that are not set below are empty strings.
  lfLSGDataRegistration::Record record{};
  record.titleId = 900;
  record.port = 4000;
  // Fills the whole field without leaving a terminator. The copy has to stop by itself: it comes
  // back as 254 characters and does not run on into the next host.
  std::memset(record.lobbyHosts[2], 'a', sizeof(record.lobbyHosts[2]));  // not terminated
  std::strcpy(record.authHosts[0], "auth.example");
  lfLSGDataRegistration registration;
  registration.registerLobby(&record);
  ASSERT_TRUE(registration._registered);
  EXPECT_EQ(registration._lobby->_titleId, 900u);
  EXPECT_EQ(std::strlen(registration._lobby->getLobbyHost(2)), 254u);
  // Just environment 0 has an authentication host in the record, so environment 1 gets it through
  // the same fallback that HostsByEnvironment checks.
  EXPECT_STREQ(registration._lobby->getAuthHost(1), "auth.example");
  EXPECT_EQ(getLSGService()->getPlayerConnections(0)->_connections.getCount(), 1u);
  registration.unregister();
  EXPECT_FALSE(registration._registered);
  context->shutdownServices();
}

// A lookup thread that is stuck in the resolver cannot be stopped. When its task goes away the
// thread is parked, and a later update frees it once it has returned. The fake resolver keeps the
// thread inside the call for as long as the test needs.
TEST_F(LobbyFixture, BlockedLookupIsParkedAndFreedLater) {
  nhReference<sdktest::FakeResolver> resolver(nhNew<sdktest::FakeResolver>());
  resolver->holdResolves();
  nhPlatformSocket::setHostResolver(resolver.get());
  {
    // The inner scope ends the task's life while its thread is still held. That is the moment at
    // which the lookup has to be parked.
    nhReference<lfNetworkTaskDataUrl> url(nhNew<lfNetworkTaskDataUrl>());
    url->_hostName = "held.example";
    nhReference<lfNetworkTaskResolveDNS> lookup(nhNew<lfNetworkTaskResolveDNS>(url.get()));
    // A start() of 1 means running, and an update() of 0 below means not finished yet.
    ASSERT_EQ(lookup->start(), 1);
    // Makes sure the thread has really entered the resolver. Without this the task could go before
    // the lookup had begun, and the parked count would depend on timing.
    resolver->waitForResolve();
    EXPECT_EQ(lookup->update(), 0);
  }
  EXPECT_EQ(lfNetworkTaskResolveDNS::getParkedCount(), 1u);
  // An update clears away parked lookups whose thread has ended. This one is still held, so it
  // must stay.
  context->update();
  EXPECT_EQ(lfNetworkTaskResolveDNS::getParkedCount(), 1u);  // its thread still runs
  resolver->release();
  ASSERT_TRUE(runUntil([&] { return lfNetworkTaskResolveDNS::getParkedCount() == 0; }));
  // The resolver is a process-wide setting and this one is about to be released, so it must not
  // stay installed for later tests.
  nhPlatformSocket::setHostResolver(nullptr);
}

}  // namespace

// ---- Lobby tasks against the lobby's services ----

#include "online/services/config/client_parameters.h"
#include "online/services/config/title_config.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/store/key_value_store.h"
#include "platform/keychain/secret_store.h"
#include "online/services/platform/lf_files.h"
#include "online/services/platform/lf_text.h"
#include "platform/directories/directories.h"
#include "online/services/tasks/lobby_tasks.h"
#include "online/content/friends_tasks.h"
#include "online/testing/lobby_services.h"

namespace {

// Adds the lobby's services behind the lobby server and a way to run a single task to its end. The
// services record every request they decode, so a test can compare both a task's result and
// exactly what was sent for it.
class LobbyTaskTest : public LobbyFixture {
 protected:
  void SetUp() override {
    LobbyFixture::SetUp();
    services.attach(lobbyServer);
  }
  // The default completion callback. The creator word has to point to a bool that is still alive
  // when the task completes.
  static void done(lfNetworkTask* task) { *static_cast<bool*>(task->_creatorWord) = true; }
  // Queues the task on the connected connection and runs until its
  // completion callback.
  void TearDown() override {
    // The tasks are released while the connection and the context still exist; the base class
    // takes those down afterwards.
    kept.clear();
    setCaBundlePath(_caBundle.c_str());
    LobbyFixture::TearDown();
  }
  // The layer trusts the HTTPS stand-in's authority, as a deployment's CA
  // bundle setting makes it (and the client does without a documents
  // folder to copy the bundle into).
  void trust(httptest::TestHttpsServer& web) {
    setCaBundlePath(web.authorityPath().c_str());
    connection->getLobbyService().getContentStreaming()->getHTTPClient().setCertificatePath(web.authorityPath().c_str());
  }
  // Read when the fixture is constructed, before any test can change the path, so TearDown() can
  // put it back.
  std::string _caBundle = getCaBundlePath();
  // The task lives until the test ends.
  bool run(lfNetworkTask* task) {
    kept.push_back(nhReference<lfNetworkTask>(task));
    bool finished = false;
    task->_creatorWord = &finished;
    // A callback set by the task or its creator is kept. Such a callback has to set the bool
    // behind the creator word itself, or this waits until the timeout.
    if (!task->_completionCallback) task->_completionCallback = &done;
    connection->addTask(task);
    return runUntil([&] { return finished; });
  }
  // The requests of one service and task the stand-in decoded.
  std::vector<lobbytest::Request> requests(uint8_t service, uint8_t task) const {
    std::vector<lobbytest::Request> out;
    for (const auto& r : services.handled) {
      if (r.service == service && r.task == task) out.push_back(r);
    }
    return out;
  }
  lobbytest::LobbyServices services;
  std::vector<nhReference<lfNetworkTask>> kept;
};

TEST_F(LobbyTaskTest, ExclusionListSizeIsCappedAt500) {
  ASSERT_TRUE(connect());
  // Negative values must become 0 before the number is cut to 32 bits. If -3 were cut first, it
  // would turn into 4294967293 and end up as 500 instead of 0.
  for (const auto& [stored, expected] : {std::pair<int64_t, uint32_t>{1000, 500}, {500, 500}, {7, 7}, {-3, 0}, {INT64_MIN, 0}}) {
    services.keyArchive[{42, 60000}] = stored;
    uint32_t size = 0;
    auto* task = nhNew<lfNetworkTaskGetAutoInviteExclusionListSize>(42, &size);
    ASSERT_TRUE(run(task));
    EXPECT_TRUE(task->getCompletedSuccessfully());
    EXPECT_EQ(size, expected) << stored;
  }
  // The read as the lobby decoded it: entity 42, category 0, no flag, key 60000.
  auto reads = requests(15, 2);
  ASSERT_FALSE(reads.empty());
  wire::ByteReader in = reads.back().reader();
  uint64_t entity = 0;
  // The variables start with values other than the expected ones, so a field that was not read
  // cannot pass the checks below.
  uint16_t category = 9, key = 0;
  bool flag = true;
  ASSERT_TRUE(in.u64(&entity) && in.u16(&category) && in.boolean(&flag) && in.u16(&key));
  EXPECT_EQ(entity, 42u);
  EXPECT_EQ(category, 0u);
  EXPECT_FALSE(flag);
  EXPECT_EQ(key, 60000u);
  // A user id of 0 fails to start.
  uint32_t size = 0;
  auto* none = nhNew<lfNetworkTaskGetAutoInviteExclusionListSize>(0, &size);
  // run() is still true here: the failed start is reported through the completion callback.
  ASSERT_TRUE(run(none));
  EXPECT_FALSE(none->getCompletedSuccessfully());
}

// The sequence asks the lobby for its time and stores that value under key 1000 of the user, so
// the stored login time does not depend on the device's clock.
TEST_F(LobbyTaskTest, LastLoginWritesTheServerTime) {
  ASSERT_TRUE(connect());
  services.serverTime = 1234567;
  auto* task = nhNew<lfNetworkTaskUpdateLastLoginSequence>(42);
  ASSERT_TRUE(run(task));
  EXPECT_TRUE(task->getCompletedSuccessfully());
  EXPECT_EQ((services.keyArchive[{42, 1000}]), 1234567);
  EXPECT_EQ(requests(12, 6).size(), 1u);
  // For user 0 nothing is sent.
  const size_t before = services.handled.size();
  // With user 0 the sequence completes without asking for the time or writing the key.
  ASSERT_TRUE(run(nhNew<lfNetworkTaskUpdateLastLoginSequence>(0)));
  EXPECT_EQ(services.handled.size(), before);
}

// The download is the second step after a listing by name. An empty listing cancels that step, and
// the sequence as a whole still counts as successful, so a caller cannot tell a missing file from
// success alone.
TEST_F(LobbyTaskTest, MissingPublisherFileCancelsTheDownload) {
  ASSERT_TRUE(connect());
  char buffer[64];
  auto* task = nhNew<lfNetworkTaskGetContentPublisherFileByName>("absent.bin", buffer, sizeof(buffer), nullptr, nullptr,
                                                                 0, 0);
  ASSERT_TRUE(run(task));
  EXPECT_TRUE(task->getCompletedSuccessfully());
  EXPECT_EQ(requests(50, 3).size(), 1u);   // the listing
  EXPECT_EQ(requests(50, 10).size(), 0u);  // no download was asked for
  // The listing as decoded: first value, capacity 1, offset 0, category 0, the name.
  const auto listings = requests(50, 3);
  wire::ByteReader in = listings[0].reader();
  uint32_t first = 9;
  uint16_t capacity = 0, offset = 9, category = 9;
  std::string filter;
  ASSERT_TRUE(in.u32(&first) && in.u16(&capacity) && in.u16(&offset) && in.u16(&category) && in.str(&filter));
  EXPECT_EQ(capacity, 1u);
  EXPECT_EQ(filter, "absent.bin");
}

// The auto-invite task the lobby manager queues reads the exclusion list
// and the incoming proposals and accepts the automatic ones only; with
// none pending it asks nothing more.
TEST_F(LobbyTaskTest, AutomaticInvitesAreListedThenAccepted) {
  ASSERT_TRUE(connect());
  auto* none = nhNew<lfNetworkTaskAcceptAllIncomingAutoInvites>(5);
  // With no proposals there is a listing (9, 14) and no accept request (9, 19).
  ASSERT_TRUE(run(none));
  EXPECT_TRUE(none->getCompletedSuccessfully());
  EXPECT_EQ(requests(9, 14).size(), 1u);
  EXPECT_EQ(requests(9, 19).size(), 0u);

  // An automatic invitation is told from a personal one by its attachment: 1024 bytes with a
  // provider name at byte 144. The short text of the second proposal does not have that and must
  // stay pending.
  std::string automatic(1024, '\0');
  automatic.replace(144, 8, "FACEBOOK");
  automatic[180] = 1;
  services.incomingProposals = {{31, "ann", automatic}, {32, "bob", "play?"}};
  auto* task = nhNew<lfNetworkTaskAcceptAllIncomingAutoInvites>(5);
  ASSERT_TRUE(run(task));
  EXPECT_EQ(services.friends, (std::vector<uint64_t>{31}));
  ASSERT_EQ(services.incomingProposals.size(), 1u);
  EXPECT_EQ(services.incomingProposals[0].userId, 32u);
  const std::vector<lobbytest::Request> listings = requests(9, 14);
  // One listing from the run without proposals and one from this run; index 1 is the one to
  // decode.
  ASSERT_EQ(listings.size(), 2u);
  uint32_t maximum = 0;
  wire::ByteReader in = listings[1].reader();
  ASSERT_TRUE(in.u32(&maximum));
  EXPECT_EQ(maximum, 100u);

  // User 0 does not start.
  auto* nobody = nhNew<lfNetworkTaskAcceptAllIncomingAutoInvites>(0);
  ASSERT_TRUE(run(nobody));
  EXPECT_FALSE(nobody->getCompletedSuccessfully());
}

// The sequence first asks for the headers (6, 1) and then for the mails they name (6, 9). Without
// headers the second request is left out. The count starts at 99 to show that 0 is written, not
// just left there.
TEST_F(LobbyTaskTest, MailsWithoutHeadersSendNoMailRequest) {
  ASSERT_TRUE(connect());
  lfMailRecord records[4] = {};
  uint32_t count = 99;
  auto* task = nhNew<lfNetworkTaskGetMailsSequence>(records, &count, 4, 0, 1);
  ASSERT_TRUE(run(task));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(requests(6, 1).size(), 1u);
  EXPECT_EQ(requests(6, 9).size(), 0u);
}

TEST_F(LobbyTaskTest, MailsSequenceFillsTheCallerRecords) {
  ASSERT_TRUE(connect());
  services.mails = {{11, "ann", 501, "hello", 3}, {12, "bob", 502, "second mail", 4}};
  // The mail text goes into buffers the caller owns. Each record has to say where its buffer is
  // and how large it is before the sequence runs; here two of the four records get one.
  char data[2][32] = {};
  lfMailRecord records[4] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].data = data[i];
    records[i].dataCapacity = sizeof(data[i]);
  }
  uint32_t count = 0;
  auto* task = nhNew<lfNetworkTaskGetMailsSequence>(records, &count, 4, 0, 7);
  ASSERT_TRUE(run(task));
  EXPECT_TRUE(task->getCompletedSuccessfully());
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(records[0].name, "ann");
  EXPECT_EQ(records[0].mailId, 501u);
  EXPECT_EQ(records[0].firstId, 11u);
  EXPECT_EQ(records[1].mailSize, 11u);
  EXPECT_EQ(records[1].lastValue, 4u);
  // The last constructor argument comes back in every filled record: this test passes 7.
  EXPECT_EQ(records[1].flag, 7);
  // Compared with an explicit length of 11, so the check does not depend on a terminator after the
  // text.
  EXPECT_EQ(std::string(data[1], 11), "second mail");
  // The mails request as decoded: the flag, then the two ids.
  const auto asked = requests(6, 9);
  ASSERT_EQ(asked.size(), 1u);
  wire::ByteReader in = asked[0].reader();
  bool flag = false;
  uint64_t first = 0, second = 0;
  ASSERT_TRUE(in.boolean(&flag) && in.u64(&first) && in.u64(&second));
  EXPECT_TRUE(flag);
  EXPECT_EQ(first, 501u);
  EXPECT_EQ(second, 502u);
}

TEST_F(LobbyTaskTest, ContentStreamingTasks) {
  ASSERT_TRUE(connect());
  nhFileMetaData files[2];
  auto* list = nhNew<lfNetworkTaskListAllContentFiles>(42, false, 3, files, 2, "save", nullptr, nullptr);
  ASSERT_TRUE(run(list));
  EXPECT_TRUE(list->getCompletedSuccessfully());
  const auto listings = requests(50, 2);
  ASSERT_EQ(listings.size(), 1u);
  wire::ByteReader in = listings[0].reader();
  uint64_t owner = 0;
  uint32_t first = 9;
  uint16_t capacity = 0, offset = 9, category = 0;
  std::string filter;
  // Fields are read in the order in which they were sent. The && chain stops at the first short
  // read, so a missing field fails here and not in the comparisons below.
  ASSERT_TRUE(in.u64(&owner) && in.u32(&first) && in.u16(&capacity) && in.u16(&offset) && in.u16(&category) &&
              in.str(&filter));
  EXPECT_EQ(owner, 42u);
  EXPECT_EQ(capacity, 2u);
  EXPECT_EQ(category, 3u);
  EXPECT_EQ(filter, "save");
  nhContentQuota quota;
  auto* quotaTask = nhNew<lfNetworkTaskGetUserQuota>(&quota, nullptr, nullptr);
  ASSERT_TRUE(run(quotaTask));
  EXPECT_TRUE(quotaTask->getCompletedSuccessfully());
  EXPECT_EQ(requests(50, 11).size(), 1u);
  // Inputs that are missing fail the start; nothing is sent.
  const size_t before = services.handled.size();
  nhFileIDResult id;
  const char data[4] = {1, 2, 3, 4};
  // Each of these lacks something it cannot do without, such as an id, a name, data, room for a
  // file or a buffer. They have to be turned down when they start; the unchanged request count
  // below proves that nothing reached the lobby.
  lfNetworkTask* refused[] = {
      nhNew<lfNetworkTaskCopyContentFile>(0, 1, "copy", nullptr, 0, nullptr, nullptr),
      nhNew<lfNetworkTaskPutContentFile>("", &id, data, 4, nullptr, 0, 0, 1, nullptr, nullptr),
      nhNew<lfNetworkTaskPutContentFile>("name", &id, nullptr, 0, nullptr, 0, 0, 1, nullptr, nullptr),
      nhNew<lfNetworkTaskListAllContentFiles>(42, true, 0, files, 0, "", nullptr, nullptr),
      nhNew<lfNetworkTaskGetContentFile>(1, 2, nullptr, 0, nullptr, files, 0, 0, 0, 0),
  };
  for (lfNetworkTask* task : refused) {
    ASSERT_TRUE(run(task)) << task->_label.getBuffer();
    EXPECT_FALSE(task->getCompletedSuccessfully()) << task->_label.getBuffer();
  }
  EXPECT_EQ(services.handled.size(), before);
}

// A task queued on a connection that is not connected still calls its completion callback, with
// kStartFailedError. Callers can therefore wait for the callback in this case too.
TEST_F(LobbyTaskTest, TasksFailToStartWithoutAConnectedLobby) {
  makeConnection();  // never connected
  auto* time = nhNew<lfNetworkTaskGetServerTime>();
  ASSERT_TRUE(run(time));
  EXPECT_FALSE(time->getCompletedSuccessfully());
  EXPECT_EQ(time->_errorCode, lfNetworkTask::kStartFailedError);
  // A token over 255 bytes is refused, not cut.
  auto* token = nhNew<lfNetworkTaskSendDeviceToken>();
  // This task is not given to run(), so the test has to hold the reference itself.
  nhReference<lfNetworkTask> held(token);
  uint8_t bytes[300] = {};
  EXPECT_FALSE(token->setToken(bytes, 256));
  // The refused token leaves the task without one, so it does not start. A token of 255 bytes is
  // the longest accepted.
  EXPECT_EQ(token->start(), 0);
  EXPECT_TRUE(token->setToken(bytes, 255));
}

TEST_F(LobbyTaskTest, DeviceTokenAndDataMiningRequests) {
  ASSERT_TRUE(connect());
  auto* token = nhNew<lfNetworkTaskSendDeviceToken>();
  const uint8_t bytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  ASSERT_TRUE(token->setToken(bytes, 4));
  ASSERT_TRUE(run(token));
  EXPECT_TRUE(token->getCompletedSuccessfully());
  EXPECT_EQ(requests(37, 1).size(), 1u);
  auto* dml = nhNew<lfNetworkTaskDataMiningLiteGetUserData>();
  ASSERT_TRUE(run(dml));
  EXPECT_EQ(requests(27, 2).size(), 1u);
}

// Nobody asks for the configuration here. configure() names the lobby and the title, and the
// download of the title's XML file starts when that lobby connects after the sign-in.
TEST_F(LobbyTaskTest, TitleConfigurationIsFetchedWhenThePrimaryLobbyConnects) {
  services.publisherFiles["Fraymarch.xml"] =
      "<config version=\"1\" loamfastId=\"77\"><platform ios=\"true\"><lsg key=\"franchise\" id=\"5\" port=\"9\">"
      "<url type=\"lsg\" environment=\"dev\">127.0.0.1</url></lsg></platform></config>";
  context->getRegistry().startServices(lfLSGSettings{});
  lfNetworkServiceLSG* service = getLSGService();
  service->addLsgData(lobby.get());
  // Configured before the sign-in event is posted, so it is already waiting when the lobby
  // connects.
  nhReference<lfTitleConfig> config(nhNew<lfTitleConfig>());
  config->configure(18459, "Fraymarch");
  auto* signedIn = nhNew<lfNetworkEventPlayerStatusUpdate>();
  signedIn->_status = 0;
  signedIn->_playerIndex = 0;
  signedIn->_userId = 1;
  signedIn->_credentials = credentials.get();
  context->getDispatcher().postEvent(signedIn, nullptr);
  ASSERT_TRUE(runUntil([&] { return config->_loaded; }));
  EXPECT_EQ(config->_loamfastId, 77);
  ASSERT_NE(config->getLsgByTier("franchise"), nullptr);
  EXPECT_EQ(config->getLsgByTier("franchise")->_titleId, 5u);
  // The generic event with code 2 comes through the dispatcher and may arrive after _loaded is
  // set, so it has its own wait.
  ASSERT_TRUE(runUntil([&] {
    for (const Seen& s : events) {
      if (s.type == LF_EVENT_GENERIC && s.value == 2) return true;
    }
    return false;
  }));
  config->reset();
  context->shutdownServices();
}

// The fetch lists the versioned name, and if that is not there, the name without the version.
// Whatever it finds, and also when it finds nothing, it ends with one kind of event that the game
// can wait for.
TEST_F(LobbyTaskTest, ClientParametersTryTheVersionedThenTheUnversionedFileThenEndWithEvent4) {
  context->getRegistry().startServices(lfLSGSettings{});
  getLSGService()->addLsgData(lobby.get());
  auto* signedIn = nhNew<lfNetworkEventPlayerStatusUpdate>();
  signedIn->_status = 0;
  signedIn->_playerIndex = 0;
  signedIn->_userId = 1;
  signedIn->_credentials = credentials.get();
  context->getDispatcher().postEvent(signedIn, nullptr);
  ASSERT_TRUE(runUntil([&] { return sawStatus(7); }));
  lfNetworkLSGConnection* connected = getLSGService()->getPlayerConnections(0)->findConnection(18459, true);
  ASSERT_NE(connected, nullptr);
  const uint64_t userId = connected->_userId;
  ASSERT_EQ(getLSGService()->getUserLsgConnection(userId, 18459, true), connected);
  auto sawEvent4 = [&] {
    for (const Seen& s : events) {
      if (s.type == LF_EVENT_LOAMFAST) return true;
    }
    return false;
  };
  struct Case {
    bool versioned;
    bool unversioned;
    // With the versioned file present one listing is enough. Without it there are two, whether or
    // not the second name exists. A download follows just when a listing found a file.
    size_t listings;
  } cases[] = {{false, true, 2}, {true, true, 1}, {false, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.versioned) + std::to_string(c.unversioned));
    // Files, recorded requests and events are cleared for every case, so the counts and the end
    // event belong to this fetch alone.
    services.publisherFiles.clear();
    services.handled.clear();
    events.clear();
    if (c.versioned) services.publisherFiles["parameters-1.0.xml"] = "<config version=\"2\"/>";
    if (c.unversioned) services.publisherFiles["parameters.xml"] = "<config version=\"3\"/>";
    lfClientParameters parameters;
    parameters.setTitleLobby(18459);
    parameters.fetch(nhString("parameters-1.0.xml"), userId);
    ASSERT_TRUE(runUntil(sawEvent4));
    EXPECT_EQ(requests(10, 6).size(), c.listings);
    EXPECT_EQ(requests(10, 7).size(), (c.versioned || c.unversioned) ? 1u : 0u) << "one download of the file found";
  }
  context->shutdownServices();
}

// Takes the manager through its whole life over one lobby: configured, connected, retry delay
// reset, and the first housekeeping check with its automatic invitations.
TEST_F(LobbyTaskTest, ManagerSeesThePlayerConnectedToTheOnlyLobby) {
  services.publisherFiles["Fraymarch.xml"] = "<config version=\"1\" loamfastId=\"12\"/>";
  context->getRegistry().startServices(lfLSGSettings{});
  getLSGService()->addLsgData(lobby.get());
  lfLSGManager::create();
  lfInitParameters parameters;
  std::strcpy(parameters.titleName, "Fraymarch");
  lfLSGManager::getInstance()->configure(parameters, lobby.get());
  auto* signedIn = nhNew<lfNetworkEventPlayerStatusUpdate>();
  signedIn->_status = 0;
  signedIn->_playerIndex = 0;
  signedIn->_userId = 1;
  signedIn->_credentials = credentials.get();
  context->getDispatcher().postEvent(signedIn, nullptr);
  lfLSGManager* manager = lfLSGManager::getInstance();
  // Two separate conditions: the configuration has been read and the lobby has reported itself
  // connected. Either can come first.
  ASSERT_TRUE(runUntil([&] { return manager->isConfigured() && sawStatus(7); }));
  lfNetworkLSGConnection* connected = getLSGService()->getPlayerConnections(0)->findConnection(18459, true);
  ASSERT_NE(connected, nullptr);
  for (int i = 0; i < 50; ++i) round();
  EXPECT_EQ(manager->getLoamfastId(), 12);
  EXPECT_EQ(manager->getTrackedUserId(), connected->_userId);
  EXPECT_TRUE(manager->isUserConnectedToAllLsgs(connected->_userId));
  // Index 0 is the primary lobby. No lobby is configured for index 2, so the result is null.
  EXPECT_EQ(manager->getUserLsgConnection(connected->_userId, 0), connected);
  EXPECT_EQ(manager->getUserLsgConnection(connected->_userId, 2), nullptr);
  // Pretends that the connection has already failed three times. resetBackoff() has to clear the
  // count and go back to the delay from the registry's settings, so the check reads that setting
  // instead of repeating a number.
  connected->_retryCount = 3;
  connected->_retryDelay = 64.0f;
  // The reset is asked for by player index, and the monitor is what ties player 0 to the
  // connection's user id.
  monitor->_userId = connected->_userId;
  manager->resetBackoff(0);
  EXPECT_EQ(connected->_retryCount, 0u);
  EXPECT_EQ(connected->_retryDelay, context->getRegistry().getLSGSettings().retryDelay);
  // A registered player online: the first housekeeping check accepts the
  // pending automatic invitations over the primary lobby.
  monitor->setStatus(0, LF_LOGGED_IN_REGISTERED_ONLINE);
  std::string automatic(1024, '\0');
  automatic.replace(144, 10, "GAMECENTER");
  services.incomingProposals = {{44, "dee", automatic}, {45, "eve", "hello"}};
  // Called directly, because round() does not update the manager. One call is enough for the first
  // check.
  manager->update();
  EXPECT_EQ(manager->getAutoInviteChecks(), 1u);
  EXPECT_TRUE(runUntil([&] { return !services.friends.empty(); }));
  EXPECT_EQ(services.friends, (std::vector<uint64_t>{44}));
  // The manager goes before the services whose connections it uses.
  lfLSGManager::destroy();
  context->shutdownServices();
}

// The object that asked for a download is released while the request is on its way. The late
// answer must neither touch it nor start the next step.
TEST_F(LobbyTaskTest, ConfigurationGoneWhileItsDownloadRuns) {
  services.publisherFiles["Fraymarch.xml"] = "<config version=\"1\"/>";
  context->getRegistry().startServices(lfLSGSettings{});
  getLSGService()->addLsgData(lobby.get());
  nhReference<lfTitleConfig> config(nhNew<lfTitleConfig>());
  config->configure(18459, "Fraymarch");
  auto* signedIn = nhNew<lfNetworkEventPlayerStatusUpdate>();
  signedIn->_status = 0;
  signedIn->_playerIndex = 0;
  signedIn->_userId = 1;
  signedIn->_credentials = credentials.get();
  context->getDispatcher().postEvent(signedIn, nullptr);
  // Waits until the lobby has decoded the listing request, so the release below falls between the
  // request and the client's handling of the answer.
  ASSERT_TRUE(runUntil([&] { return !requests(10, 6).empty(); }));
  config = nullptr;  // the listing's answer comes to nobody
  // More than enough rounds for the answer to arrive and for a download request (10, 7) to follow,
  // if one were going to.
  for (int i = 0; i < 300; ++i) round();
  EXPECT_TRUE(requests(10, 7).empty());
  context->shutdownServices();
}

// The title configuration asks for a certificate override, and the certificates object then
// downloads the file into the slot that is not in use. The current slot stays untouched until the
// new file is complete and takes over.
TEST_F(LobbyTaskTest, CertificateOverrideIsDownloadedIntoTheOtherSlot) {
  ScratchDirectory scratch;
  // The override must be set before setUpDirectories(), which works from it. At the end the two
  // are undone in the opposite order, so later tests do not write into a removed scratch folder.
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  setUpDirectories();
  std::ifstream system("/etc/ssl/certs/ca-certificates.crt");
  const std::string all((std::istreambuf_iterator<char>(system)), std::istreambuf_iterator<char>());
  const size_t begin = all.find("-----BEGIN CERTIFICATE-----");
  const size_t end = all.find("-----END CERTIFICATE-----");
  ASSERT_TRUE(begin != std::string::npos && end != std::string::npos);
  // Takes the first certificate of the system's bundle, so the downloaded file is a real PEM. The
  // end marker is 25 characters long, and find() gives its start, so 25 is added to include it.
  const std::string pem = all.substr(begin, end + 25 - begin) + "\n";
  services.publisherFiles["Fraymarch.xml"] = "<config version=\"1\" sslOverride=\"1\"/>";
  services.publisherFiles["dlcerts.bin"] = pem;
  monitor->_userId = authServer.authReply.userId;  // the event goes to player 0's lobby user
  context->getRegistry().startServices(lfLSGSettings{});
  getLSGService()->addLsgData(lobby.get());
  nhReference<lfTitleConfig> config(nhNew<lfTitleConfig>());
  nhReference<lfCertificateOverride> certificates(nhNew<lfCertificateOverride>());
  config->configure(18459, "Fraymarch");
  certificates->configure(18459);
  EXPECT_FALSE(certificates->_inForce);
  auto* signedIn = nhNew<lfNetworkEventPlayerStatusUpdate>();
  signedIn->_status = 0;
  signedIn->_playerIndex = 0;
  signedIn->_userId = 1;
  signedIn->_credentials = credentials.get();
  context->getDispatcher().postEvent(signedIn, nullptr);
  ASSERT_TRUE(runUntil([&] { return certificates->_inForce; }));
  // The object starts out with slot 0, so the download has to be in slot 1.
  EXPECT_EQ(certificates->_currentSlot, 1u);
  EXPECT_EQ(lfFileGetSizeByName(certificates->_slotFiles[1], true), pem.size());
  config->reset();
  certificates->reset();
  context->shutdownServices();
  releaseDirectories();
  PlatformDirectories::Directories::setBaseOverride(nullptr);
}

}  // namespace

// The sequence asks for the user's quota, then lists that user's files, and puts each record into
// the slot given by the file's category. Records that do not fit are left out without failing the
// sequence.
TEST_F(LobbyTaskTest, CloudMetadataIsListedIntoTheSlotsOfTheirCategories) {
  ASSERT_TRUE(connect());
  auto recordBytes = [](const char* name, uint32_t timestamp) {
    lfCloudStorageMetadata r;
    r.setFileName(name);
    r.setDeviceName("tablet");
    r.timestamp = timestamp;
    uint8_t bytes[kCloudRecordSize];
    r.encode(bytes);
    return std::string(reinterpret_cast<char*>(bytes), kCloudRecordSize);
  };
  // The four files stand for the four outcomes: a good record for slot 0, a record of the wrong
  // size for slot 1, a category without a slot, and a file of another user.
  services.userFiles = {
      {42, 501, 0, "save1", recordBytes("save1", 11), "hello"},
      {42, 502, 1, "save2", std::string(100, 'x'), "abc"},  // metadata of another size
      {42, 503, 9, "save9", recordBytes("save9", 12), "z"},  // no such slot
      {77, 504, 2, "theirs", recordBytes("theirs", 13), "q"},
  };
  struct Case {
    uint32_t quotaFiles;
    uint16_t capacity;
  };
  // A quota of 0 files still lists 10; the server's count is bounded.
  for (Case c : {Case{0, 10}, Case{2, 2}, Case{0xFFFFFFFFu, 256}}) {
    SCOPED_TRACE(c.quotaFiles);
    services.quota[1] = c.quotaFiles;
    services.handled.clear();
    lfCloudStorageSlots slots;
    ASSERT_TRUE(slots.configure(3, 0));
    // An old record in slot 1 has to be gone afterwards, even though nothing valid replaces it.
    slots.cloudRecords()[1].setFileName("stale");
    auto* sequence = nhNew<lfCloudStorageSequenceGetMetadata>(&slots, 42);
    ASSERT_TRUE(run(sequence));
    EXPECT_TRUE(sequence->getCompletedSuccessfully());
    const auto listings = requests(50, 2);
    ASSERT_EQ(listings.size(), 1u);
    wire::ByteReader in = listings[0].reader();
    uint64_t owner = 0;
    uint32_t first = 0;
    uint16_t capacity = 0;
    ASSERT_TRUE(in.u64(&owner) && in.u32(&first) && in.u16(&capacity));
    EXPECT_EQ(owner, 42u);
    EXPECT_EQ(capacity, c.capacity);
    EXPECT_EQ(slots.cloudRecords()[0].fileId, 501u);
    EXPECT_EQ(slots.cloudRecords()[0].timestamp, 11u);
    // The encoded record was made without a data size, so the 5 comes from the listed file,
    // "hello", and not from its metadata.
    EXPECT_EQ(slots.cloudRecords()[0].dataSize, 5u);
    EXPECT_STREQ(slots.cloudRecords()[0].deviceName, "tablet");
    EXPECT_TRUE(slots.cloudRecords()[1].isEmpty());  // listed with metadata of another size: zeroed
    EXPECT_TRUE(slots.cloudRecords()[2].isEmpty());
    // The sequence holds a pointer to the slots, which are local to this pass.
    kept.clear();  // the sequence goes before its slots
  }
  // A failed quota request ends the sequence before anything is listed.
  services.quotaError = 5;
  services.handled.clear();
  lfCloudStorageSlots slots;
  ASSERT_TRUE(slots.configure(3, 0));
  auto* sequence = nhNew<lfCloudStorageSequenceGetMetadata>(&slots, 42);
  ASSERT_TRUE(run(sequence));
  EXPECT_FALSE(sequence->getCompletedSuccessfully());
  EXPECT_TRUE(requests(50, 2).empty());
  EXPECT_TRUE(slots.cloudRecords()[0].isEmpty());
  kept.clear();
}

// A push first compares the data with the record's checksum, then writes the slot's two files,
// then uploads. A bad checksum therefore leaves no files behind, while a failed upload keeps the
// local save and reports the failure.
TEST_F(LobbyTaskTest, CloudPushValidatesBeforeWritingAndFailsWhenTheUploadFails) {
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  setUpDirectories();
  ASSERT_TRUE(lfCreateDirectory("CloudStorage/Reg.42", false));
  ASSERT_TRUE(connect());
  const std::string data = "level 7";
  struct Case {
    const char* what;
    const char* checksummed;  // the bytes the record's checksum was made of
    int32_t error;
    bool written;
    bool uploadAsked;
    bool noTargets;  // the lobby answers the upload with no place to store it
  };
  const Case cases[] = {
      {"checksum of other bytes", "level 8", LF_CLOUDSTORAGE_ERROR_CHECKSUM, false, false, false},
      {"upload refused", "level 7", LF_CLOUDSTORAGE_ERROR_FAILED, true, true, false},
      {"upload stored nowhere", "level 7", LF_CLOUDSTORAGE_ERROR_FAILED, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services.handled.clear();
    services.uploadError = c.noTargets ? 0 : 3;
    services.uploadWithoutTargets = c.noTargets;
    auto* push = nhNew<lfCloudStorageSequencePushFile>();
    push->_fileName = "save1";
    // The paths handed over end in "t"; the finished files that are checked below have a "d" in
    // its place.
    lfStrCpy("CloudStorage/Reg.42/Slot0.cloudt", push->_dataPath, sizeof(push->_dataPath));
    lfStrCpy("CloudStorage/Reg.42/Slot0.metat", push->_metadataPath, sizeof(push->_metadataPath));
    push->_record.setFileName("save1");
    push->_record.dataSize = uint32_t(data.size());
    // "level 8" and "level 7" have the same length, so a comparison of sizes alone would not
    // notice the difference.
    push->_record.checksum = lfCloudStorageChecksum(c.checksummed, uint32_t(std::strlen(c.checksummed)));
    push->_record.fileId = 99;
    push->_data = reinterpret_cast<const uint8_t*>(data.data());
    push->_dataSize = uint32_t(data.size());
    push->_userId = 42;
    EXPECT_FLOAT_EQ(push->_timeout, 20.0f);
    ASSERT_TRUE(run(push));
    EXPECT_FALSE(push->getCompletedSuccessfully());
    EXPECT_EQ(push->_errorCode, c.error);
    EXPECT_EQ(lfFileGetSizeByName("CloudStorage/Reg.42/Slot0.metad", false) == kCloudMetaFileSize, c.written);
    EXPECT_EQ(lfFileGetSizeByName("CloudStorage/Reg.42/Slot0.cloudd", false), c.written ? data.size() : 0u);
    EXPECT_EQ(requests(50, 5).empty(), !c.uploadAsked);
    if (c.uploadAsked) {
      // The id of 99 belonged to an earlier upload. Once an upload has been asked for and failed,
      // the record must not go on naming that file.
      EXPECT_EQ(push->_record.fileId, 0u);
    }
    kept.clear();
  }
  releaseDirectories();
  PlatformDirectories::Directories::setBaseOverride(nullptr);
}

// Follows a successful push from end to end: the bytes on the web server, the metadata that the
// lobby stored, the record file on disk and the record in the sequence all have to agree.
TEST_F(LobbyTaskTest, CloudPushUploadsTheSlotWithItsRecord) {
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  setUpDirectories();
  ASSERT_TRUE(lfCreateDirectory("CloudStorage/Reg.42", false));
  ASSERT_TRUE(connect());
  httptest::TestHttpsServer web;
  trust(web);
  services.uploadUrl = web.url("/store/save1");
  services.uploadOwner = 42;
  // A process-wide default that the HTTP client sends along. It is set before the push and removed
  // afterwards, so other tests do not see it.
  PlatformShell::UserDefaults::standard().setString("UserAgent", "pyrewell-test/2 Loamfast/2");
  const std::string data = "level 7, 300 coins";
  auto* push = nhNew<lfCloudStorageSequencePushFile>();
  push->_fileName = "save1";
  lfStrCpy("CloudStorage/Reg.42/Slot2.cloudt", push->_dataPath, sizeof(push->_dataPath));
  lfStrCpy("CloudStorage/Reg.42/Slot2.metat", push->_metadataPath, sizeof(push->_metadataPath));
  push->_record.setFileName("save1");
  push->_record.setDeviceName("deck");
  push->_record.dataSize = uint32_t(data.size());
  push->_record.checksum = lfCloudStorageChecksum(data.data(), uint32_t(data.size()));
  push->_data = reinterpret_cast<const uint8_t*>(data.data());
  push->_dataSize = uint32_t(data.size());
  push->_userId = 42;
  push->_slot = 2;
  ASSERT_TRUE(run(push));
  EXPECT_TRUE(push->getCompletedSuccessfully()) << push->_errorCode;
  EXPECT_EQ(web.file("/store/save1"), data);
  // The upload goes out with the registered User-Agent line.
  bool put = false;
  for (const httptest::RecordedRequest& request : web.requests()) {
    if (request.method != "PUT") continue;
    put = true;
    EXPECT_EQ(request.header("User-Agent"), "pyrewell-test/2 Loamfast/2");
  }
  EXPECT_TRUE(put);
  PlatformShell::UserDefaults::standard().remove("UserAgent");
  ASSERT_EQ(services.userFiles.size(), 1u);
  const auto& stored = services.userFiles[0];
  // The slot number is sent as the file's category. That is how the metadata listing later finds
  // the right slot again.
  EXPECT_EQ(stored.category, 2u);
  EXPECT_EQ(stored.name, "save1");
  ASSERT_EQ(stored.metadata.size(), kCloudRecordSize);
  lfCloudStorageMetadata cloud;
  ASSERT_TRUE(cloud.decode(reinterpret_cast<const uint8_t*>(stored.metadata.data()), kCloudRecordSize));
  // The uploaded record is the written one: the data file's time, this checksum.
  lfCloudStorageMetadata local;
  std::vector<uint8_t> meta(kCloudMetaFileSize);
  uint64_t read = 0;
  ASSERT_TRUE(lfFileReadAll("CloudStorage/Reg.42/Slot2.metad", meta.data(), meta.size(), &read, false));
  // The record is at the start of the metadata file, so decoding its first kCloudRecordSize bytes
  // is enough.
  ASSERT_TRUE(local.decode(meta.data(), kCloudRecordSize));
  EXPECT_EQ(cloud.timestamp, local.timestamp);
  // The test did not set a timestamp; the push filled it in when it wrote the slot, and the same
  // value went to the cloud.
  EXPECT_NE(cloud.timestamp, 0u);
  EXPECT_EQ(cloud.checksum, push->_record.checksum);
  EXPECT_EQ(push->_record.fileId, stored.fileId);
  // Remembers which content was pushed last. Comparing it with the cloud's checksum later shows
  // whether the cloud copy is still the one from this device.
  EXPECT_EQ(push->_record.pushedChecksum, push->_record.checksum);
  kept.clear();
  releaseDirectories();
  PlatformDirectories::Directories::setBaseOverride(nullptr);
}

// A pull lists the file, downloads it into the caller's buffer, checks the size when asked to, and
// writes the slot's metadata. The cloud's timestamp is kept, where a push uses the time of the
// data file.
TEST_F(LobbyTaskTest, CloudPullWritesTheCloudRecordAndChecksTheBuffer) {
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  setUpDirectories();
  ASSERT_TRUE(lfCreateDirectory("CloudStorage/Reg.42", false));
  ASSERT_TRUE(connect());
  httptest::TestHttpsServer web;
  trust(web);
  services.downloadBase = web.url("/store/");
  const std::string data = "level 9, 999 coins";
  web.setFile("/store/save1", data);
  lfCloudStorageMetadata sent;
  sent.setFileName("save1");
  sent.setDeviceName("tablet");
  sent.timestamp = 1234567;
  sent.dataSize = uint32_t(data.size());
  sent.checksum = lfCloudStorageChecksum(data.data(), uint32_t(data.size()));
  uint8_t bytes[kCloudRecordSize];
  sent.encode(bytes);
  services.userFiles = {{42, 777, 1, "save1", std::string(reinterpret_cast<char*>(bytes), kCloudRecordSize), data}};
  struct Case {
    const char* what;
    uint32_t size;
    bool validate;
    int32_t error;
  };
  const uint32_t n = uint32_t(data.size());
  // The data is 18 bytes long. A buffer of 19 fails with the size error when validation is on and
  // is accepted when it is off.
  const Case cases[] = {
      {"exact size", n, true, 0},
      {"one byte too large", n + 1, true, LF_CLOUDSTORAGE_ERROR_SIZE},
      {"one byte too large, unchecked", n + 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first row writes this file, and the second expects that none is written.
    lfFileDelete("CloudStorage/Reg.42/Slot1.metad", false);
    lfCloudStorageMetadata local, cloud;
    std::vector<uint8_t> buffer(c.size);
    auto* pull = nhNew<lfCloudStorageSequencePullFile>();
    lfStrCpy("CloudStorage/Reg.42/Slot1.cloudt", pull->_dataPath, sizeof(pull->_dataPath));
    lfStrCpy("CloudStorage/Reg.42/Slot1.metat", pull->_metadataPath, sizeof(pull->_metadataPath));
    pull->_localRecord = &local;
    pull->_cloudRecord = &cloud;
    pull->_buffer = buffer.data();
    pull->_bufferSize = c.size;
    pull->_userId = 42;
    pull->_slot = 1;
    pull->_validate = c.validate;
    ASSERT_TRUE(run(pull));
    EXPECT_EQ(pull->_errorCode, c.error);
    EXPECT_EQ(pull->getCompletedSuccessfully(), c.error == 0);
    // The bytes are in the buffer even when the size check fails, because that check comes after
    // the download. A caller has to look at the error code before using them.
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + n), data);
    const bool written = lfFileGetSizeByName("CloudStorage/Reg.42/Slot1.metad", false) == kCloudMetaFileSize;
    EXPECT_EQ(written, c.error == 0);
    if (c.error == 0) {
      // The encoded record had no file id; 777 comes from the lobby's listing.
      EXPECT_EQ(local.fileId, 777u);
      EXPECT_EQ(local.timestamp, 1234567u);  // the cloud record unchanged
      std::vector<uint8_t> meta(kCloudMetaFileSize);
      uint64_t read = 0;
      ASSERT_TRUE(lfFileReadAll("CloudStorage/Reg.42/Slot1.metad", meta.data(), meta.size(), &read, false));
      lfCloudStorageMetadata stored;
      ASSERT_TRUE(stored.decode(meta.data(), kCloudRecordSize));
      EXPECT_EQ(stored.timestamp, 1234567u);
      EXPECT_STREQ(stored.deviceName, "tablet");
    }
    kept.clear();
  }
  releaseDirectories();
  PlatformDirectories::Directories::setBaseOverride(nullptr);
}

// A slot pushed over the network and pulled back as it went, through the
// requests and the task handle table.
TEST_F(LobbyTaskTest, CloudSlotGoesUpAndComesBack) {
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  setUpDirectories();
  ASSERT_TRUE(connect());
  httptest::TestHttpsServer web;
  trust(web);
  // Uploads go to one fixed address, while downloads are looked up as the base address plus the
  // file's name. The test has to copy the uploaded bytes over by hand before it can pull them.
  services.uploadUrl = web.url("/store/up");
  services.downloadBase = web.url("/store/");
  services.uploadOwner = 42;
  std::vector<int> codes;
  lfEventCallbackRegistration* registration = context->getDispatcher().addCallback(
      [](lfNetworkEvent* event, void* data) {
        if (event->_type == LF_EVENT_LOAMFAST)
          static_cast<std::vector<int>*>(data)->push_back(static_cast<lfLoamfastEvent*>(event)->_code);
      },
      &codes);
  {
    lfCloudStorageRequests requests;
    ASSERT_TRUE(requests.slots().configure(2, 0));
    requests.useConnection(connection.get());
    // The user starts as online but pending, and the metadata request below is what turns that
    // into online.
    ASSERT_EQ(requests.useUser(42, false, LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING), 0);
    requests.requestCloudMetadata();
    ASSERT_TRUE(runUntil([&] { return requests.getConnectionStatus() == LF_CLOUDSTORAGE_CONNECTION_ONLINE; }));
    lfTaskHandleTable& table = context->getTaskHandleTable();
    // Takes a handle through its whole life: start, wait, read the status, end. The status has to
    // be read before endTask(), which gives the handle back.
    auto finish = [&](int16_t handle) {
      EXPECT_GE(handle, 0);
      // A negative handle means that the request was turned down, and the table must not be asked
      // about it.
      if (handle < 0) return LF_TASK_INVALID_HANDLE;
      EXPECT_EQ(table.startTask(handle), 0);
      runUntil([&] { return table.isTaskComplete(handle); });
      // One more round, so that the event posted by the completion has been delivered before the
      // caller looks at codes.
      round();
      lfTaskStatus status = LF_TASK_INVALID_HANDLE;
      table.getTaskStatus(handle, &status);
      table.endTask(handle);
      return status;
    };
    const std::string save = "chapter 2, 41 stars";
    const std::string game = "player one";
    EXPECT_EQ(finish(requests.pushFile("save1", save.data(), uint32_t(save.size()), game.data(),
                                       uint32_t(game.size()), 0)),
              LF_TASK_SUCCESS);
    EXPECT_EQ(web.file("/store/up"), save);
    ASSERT_EQ(services.userFiles.size(), 1u);
    services.userFiles[0].data = save;
    web.setFile("/store/save1", save);
    const lfCloudStorageFileInfo* info = nullptr;
    ASSERT_EQ(requests.getFileInfo("save1", &info), 0);
    // Directly after a push the local and the cloud record describe the same content, so there is
    // no conflict.
    EXPECT_EQ(info->fileConflictStatus, LF_CLOUDSTORAGE_FILECONFLICT_NONE);
    EXPECT_EQ(info->fileId, services.userFiles[0].fileId);
    EXPECT_EQ(info->fileSize, save.size());

    std::vector<char> back(info->fileSize);
    char metadata[kCloudGameMetadataSize] = {};
    EXPECT_EQ(finish(requests.pullFile("save1", back.data(), uint32_t(back.size()), metadata, sizeof(metadata), 0)),
              LF_TASK_SUCCESS);
    EXPECT_EQ(std::string(back.begin(), back.end()), save);
    EXPECT_EQ(std::string(metadata, game.size()), game);
    // Metadata received (12), the push (13), the pull (13).
    EXPECT_EQ(codes, (std::vector<int>{12, 13, 13}));
  }
  context->getDispatcher().removeCallback(registration);
  releaseDirectories();
  PlatformDirectories::Directories::setBaseOverride(nullptr);
}

// Reading the game metadata of somebody else's file. The record comes from another user, so its
// length fields are checked before anything is copied, and in every failing row the caller's
// buffer stays empty.
TEST_F(LobbyTaskTest, CloudFilesOfAnotherUser) {
  ASSERT_TRUE(connect());
  auto recordBytes = [](uint32_t gameLength, const char* game) {
    lfCloudStorageMetadata r;
    r.setFileName("shared");
    r.metadataSize = gameLength;
    // Copies the text without a terminator; the record's metadataSize says how long it is.
    std::memcpy(r.metadata, game, std::strlen(game));
    uint8_t bytes[kCloudRecordSize];
    r.encode(bytes);
    return std::string(reinterpret_cast<char*>(bytes), kCloudRecordSize);
  };
  struct Case {
    const char* what;
    std::string metadata;
    const char* asked;
    uint32_t bufferSize;
    int32_t error;
  };
  // "hello" needs 5 bytes: a buffer of 8 takes it and one of 4 is refused. In the row with length
  // 121 the buffer is 200, so lack of room cannot be the reason; the length has to be compared
  // with the record's own field.
  const Case cases[] = {
      {"game metadata read", recordBytes(5, "hello"), "shared", 8, 0},
      {"a buffer too small", recordBytes(5, "hello"), "shared", 4, LF_CLOUDSTORAGE_ERROR_FAILED},
      {"a length above the field", recordBytes(121, "hello"), "shared", 200, LF_CLOUDSTORAGE_ERROR_FAILED},
      {"a description too short for its length", recordBytes(5, "hello").substr(0, 24), "shared", 8,
       LF_CLOUDSTORAGE_ERROR_FAILED},
      {"metadata longer than a record", recordBytes(5, "hello") + "x", "shared", 8, LF_CLOUDSTORAGE_ERROR_FAILED},
      {"no such file", recordBytes(5, "hello"), "missing", 8, LF_CLOUDSTORAGE_ERROR_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services.userFiles = {{77, 600, 0, "shared", c.metadata, "data"}};
    // Starts zeroed, so the comparison with an empty string shows that a refused read wrote
    // nothing.
    char buffer[200] = {};
    auto* read = nhNew<lfCloudStorageSequenceGetMetadataOtherUserFileByName>(c.asked, buffer, c.bufferSize, 77, 4);
    ASSERT_TRUE(run(read));
    EXPECT_EQ(read->_errorCode, c.error);
    const bool copied = c.error == 0 && c.metadata.size() == kCloudRecordSize;
    EXPECT_STREQ(buffer, copied ? "hello" : "");
    kept.clear();
  }
  // A copy of a file the other user does not have.
  services.userFiles = {{77, 600, 0, "shared", recordBytes(5, "hello"), "data"}};
  lfCloudStorageMetadata record;
  auto* copy = nhNew<lfCloudStorageSequenceCopyOtherUserFileByName>("absent", "mine", record, 77, 1, 4);
  ASSERT_TRUE(run(copy));
  EXPECT_EQ(copy->_errorCode, LF_CLOUDSTORAGE_ERROR_NOT_FOUND);
  // The copy stops after the name was not found; neither of the copy's own requests (50, 15 and
  // 50, 16) goes out.
  EXPECT_TRUE(requests(50, 15).empty() && requests(50, 16).empty());
  kept.clear();
}

// Content files that are publisher files of the lobby's content service: the
// manifest and its files come by name, a partial file resumes with a range,
// and a file the lobby reports missing (2006) ends the pass at once.
TEST_F(LobbyTaskTest, ContentPublisherFilesAreDownloadedResumedAndAMissingOneAbortsThePass) {
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  setUpDirectories();
  lfKeyValueStore::create();
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  ASSERT_TRUE(connect());
  httptest::TestHttpsServer web;
  trust(web);
  services.downloadBase = web.url("/pub/");
  auto sha1 = [](const std::string& bytes) {
    uint8_t digest[20];
    uint32_t size = sizeof digest;
    const std::string path = std::string(getDocumentsDirectory()) + "digest.tmp";
    // hashFile() reads from a path, so the bytes go through a file. The stream is a temporary that
    // ends with this statement, which flushes and closes the file before it is hashed.
    std::ofstream(path, std::ios::binary) << bytes;
    hashFile("sha1", path.c_str(), digest, &size);
    // 20 digest bytes make 40 hex digits, plus the terminator.
    char hex[41];
    lfHexEncode(digest, 20, hex, sizeof hex);
    return std::string(hex);
  };
  auto publish = [&](const std::string& name, const std::string& bytes) {
    // The name ends in the content's SHA-1, so a cached file can be verified from its own name,
    // without a separate list of hashes.
    const std::string full = name + "_" + sha1(bytes);
    services.contentPublisherFiles[full] = bytes;
    web.setFile("/pub/" + full, bytes);
    return full;
  };
  std::string whole(1000, 'a');
  // A pattern that repeats after 23 letters. Byte 600 is a "c" (600 % 23 is 2), so a download
  // resumed at a slightly wrong offset would give visibly different content.
  for (size_t i = 0; i < whole.size(); ++i) whole[i] = char('a' + i % 23);
  const std::string big = publish("big.bin", whole), small = publish("small.bin", "small file"),
                    gone = publish("gone.bin", "never served");
  // Listed like the others, but the lobby reports it missing when the download is asked for.
  services.missingContentPublisherFiles.insert(gone);
  auto manifestOf = [&](const std::string& files) {
    return publish("m.xml", "<manifest formatVersion=\"1\"><platform ios=\"true\"><content_group download_policy="
                            "\"required\" name=\"g\">" + files + "</content_group></platform></manifest>");
  };
  auto file = [](const std::string& id, const std::string& name, size_t size) {
    return "<file name=\"" + id + "\" size=\"" + std::to_string(size) + "\">" + name + "</file>";
  };
  auto cached = [&](const std::string& name) {
    nhString path;
    store->getDownloadCachePath(path, name.c_str());
    return std::string(path.getBuffer());
  };
  // Runs one download pass over a manifest and tells whether it succeeded. The sequence is
  // released on return, so a second pass starts with a new one and shares nothing but the cache on
  // disk.
  auto pass = [&](const std::string& manifest) {
    nhReference<lfDownloadManifestFilesSequence> sequence = nhNew<lfDownloadManifestFilesSequence>();
    sequence->_manifestName = manifest.c_str();
    sequence->_downloadPolicy = LF_CONTENT_POLICY_REQUIRED;
    bool finished = false;
    sequence->_creatorWord = &finished;
    sequence->_completionCallback = &done;
    connection->addTask(sequence.get());
    EXPECT_TRUE(runUntil([&] { return finished; }));
    return sequence->getCompletedSuccessfully();
  };
  auto gets = [&](const std::string& name, std::vector<std::string>* ranges = nullptr) {
    size_t n = 0;
    for (const auto& r : web.requests()) {
      if (r.method != "GET" || r.target != "/pub/" + name) continue;
      ++n;
      if (ranges) ranges->push_back(r.header("Range"));
    }
    return n;
  };

  const std::string manifest = manifestOf(file("big", big, whole.size()) + file("small", small, 10));
  // Puts the first 600 of 1000 bytes into the cache, as an interrupted download would leave them.
  // The pass has to ask for bytes 600 to 999 and append them; the whole file is then compared.
  std::ofstream(cached(big), std::ios::binary) << whole.substr(0, 600);
  EXPECT_TRUE(pass(manifest));
  std::ifstream in(cached(big), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), whole);
  std::vector<std::string> ranges;
  EXPECT_EQ(gets(big, &ranges), 1u);
  EXPECT_EQ(ranges, std::vector<std::string>{"bytes=600-999"});
  EXPECT_EQ(gets(small), 1u);
  EXPECT_TRUE(store->verifyFileHash(cached(small).c_str()));

  // Listed but missing when asked for: no retry, the pass ends.
  const std::string late = publish("late.bin", "late");
  // The missing file and a good one are on the same page. The failure of the first has to cancel
  // the second before it is fetched.
  const std::string broken = manifestOf(file("gone", gone, 12) + file("late", late, 4));
  EXPECT_FALSE(pass(broken));
  EXPECT_EQ(requests(50, 10).size(), 5u) << "the first pass's three, the manifest and the missing file once";
  EXPECT_EQ(gets(late), 0u) << "the page's other download was cancelled";
  EXPECT_FALSE(std::ifstream(cached(gone)).good() && store->verifyFileHash(cached(gone).c_str()));

  // The store keeps its files under the overridden directories, so it goes before they are
  // released.
  lfKeyValueStore::destroy();
  releaseDirectories();
  PlatformDirectories::Directories::setBaseOverride(nullptr);
}
// Queues one of the layer's own events, as if the layer had sent it. Nothing happens until the
// dispatcher delivers it, so callers follow it with round().
void postLoamfast(int32_t code, uint64_t userId, const char*) {
  auto* event = nhNew<lfLoamfastEvent>();
  event->_code = code;
  event->_userId = userId;
  lfNetworkContext::get()->getDispatcher().postEvent(event, nullptr);
}

// The cloud storage manager follows the player and the layer's events: the
// folder of the player's user, the cloud metadata once online, an offline
// spell after the lobbies were lost, and a slot written later on this
// device pushed automatically once the metadata is back.
TEST_F(LobbyTaskTest, CloudManagerFollowsThePlayerAndPushesAutomatically) {
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  setUpDirectories();
  ASSERT_TRUE(connect());
  httptest::TestHttpsServer web;
  trust(web);
  services.uploadUrl = web.url("/store/up");
  services.downloadBase = web.url("/store/");
  services.uploadOwner = 42;
  std::vector<int> codes;
  lfEventCallbackRegistration* registration = context->getDispatcher().addCallback(
      [](lfNetworkEvent* event, void* data) {
        if (event->_type == LF_EVENT_LOAMFAST) {
          const int32_t code = static_cast<lfLoamfastEvent*>(event)->_code;
          // The test posts codes 1 and 3 through the same event type; the filter keeps those out
          // of the list.
          if (code >= 12 && code <= 14) static_cast<std::vector<int>*>(data)->push_back(code);
        }
      },
      &codes);
  lfTaskHandleTable& table = context->getTaskHandleTable();
  auto finish = [&](int16_t handle) {
    EXPECT_GE(handle, 0);
    if (handle < 0) return LF_TASK_INVALID_HANDLE;
    EXPECT_EQ(table.startTask(handle), 0);
    runUntil([&] { return table.isTaskComplete(handle); });
    round();
    lfTaskStatus status = LF_TASK_INVALID_HANDLE;
    table.getTaskStatus(handle, &status);
    table.endTask(handle);
    return status;
  };
  {
    nhReference<lfCloudStorageManager> manager(nhNew<lfCloudStorageManager>());
    // Given directly, because the connection here belongs to the fixture and not to the LSG
    // service.
    manager->requests().useConnection(connection.get());
    manager->start();
    lfCloudStorageSettings settings;
    settings.fileCount = 2;
    settings.flags = LF_CLOUDSTORAGE_AUTO_PUSH;
    ASSERT_EQ(manager->setUp(settings), 0);
    // Setting up a second time is refused with 6 and leaves the first settings in force.
    EXPECT_EQ(manager->setUp(settings), 6);
    // No folder before the player is known.
    EXPECT_EQ(manager->getConnectionStatus(), LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED);
    EXPECT_EQ(manager->push("save1", reinterpret_cast<const uint8_t*>("x"), 1, nullptr, 0, 0), -1);

    // The player online (event 22): the user's folder, then the metadata.
    monitor->_userId = 42;
    monitor->_accountCredentials = nhNew<lfYrTokenCredentials>();  // registered
    monitor->setStatus(0, LF_LOGGED_IN_REGISTERED_ONLINE);
    round();
    EXPECT_STREQ(manager->requests().slots().getUserFolder(), "Reg.42");
    EXPECT_EQ(manager->getConnectionStatus(), LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING);
    ASSERT_TRUE(runUntil([&] { return manager->getConnectionStatus() == LF_CLOUDSTORAGE_CONNECTION_ONLINE; }));
    EXPECT_EQ(manager->getCurrentUserId(), 42u);

    const std::string save = "chapter 2, 41 stars";
    const std::string game = "player one";
    EXPECT_EQ(finish(manager->push("save1", reinterpret_cast<const uint8_t*>(save.data()), uint32_t(save.size()),
                                   game.c_str(), uint32_t(game.size()), 0)),
              LF_TASK_SUCCESS);
    EXPECT_EQ(web.file("/store/up"), save);
    lfCloudFileInfo info;
    // The name was pushed in lower case; the lookup ignores case.
    ASSERT_EQ(manager->getFileInfo("SAVE1", &info), 0);
    EXPECT_EQ(info.fileSize, save.size());
    EXPECT_EQ(info.conflictStatus, 0);
    EXPECT_EQ(info.metadataSize, game.size());
    EXPECT_EQ(std::string(info.metadata), game);
    EXPECT_EQ(manager->getFileInfo("other", &info), 3);
    EXPECT_EQ(codes, (std::vector<int>{12, 13}));

    // The lobbies lost (event 3): offline, and a push stays on the device.
    postLoamfast(3, 42, nullptr);
    round();
    EXPECT_EQ(manager->getConnectionStatus(), LF_CLOUDSTORAGE_CONNECTION_OFFLINE);
    // Every later check on uploads is relative to this number.
    const size_t uploads = requests(50, 5).size();
    codes.clear();
    EXPECT_EQ(finish(manager->push("save2", reinterpret_cast<const uint8_t*>("local"), 5, nullptr, 0, 0)),
              LF_TASK_SUCCESS);
    EXPECT_EQ(requests(50, 5).size(), uploads);
    // The offline push reports event 13 twice, where the online one above reported it once.
    EXPECT_EQ(codes, (std::vector<int>{13, 13}));

    // Meanwhile slot 0 was written again on this device, later than its
    // cloud copy, which still carries this device's last pushed checksum.
    const std::string newer = "chapter 3, 55 stars";
    // A copy, so the manager's own record stays as it was. The newer version exists just on disk
    // until the folder is loaded again. The copy keeps the pushed checksum, which shows that the
    // cloud still has this device's last version and may be replaced.
    lfCloudStorageMetadata record = manager->requests().slots().localRecords()[0];
    record.timestamp += 10;
    record.dataSize = uint32_t(newer.size());
    record.checksum = lfCloudStorageChecksum(newer.data(), uint32_t(newer.size()));
    lfCloudStorageLocalFile file;
    lfStrCpy("CloudStorage/Reg.42/Slot0.cloudt", file.dataPath, sizeof(file.dataPath));
    lfStrCpy("CloudStorage/Reg.42/Slot0.metat", file.metadataPath, sizeof(file.metadataPath));
    file.record = &record;
    file.data = reinterpret_cast<const uint8_t*>(newer.data());
    file.dataSize = uint32_t(newer.size());
    // Without this the 10 seconds added above would not be kept in the written record, and the
    // local file might not count as later.
    file.keepTimestamp = true;
    ASSERT_TRUE(file.writeSlotFiles());

    // Connected again (event 1): the folder reloaded, the metadata asked
    // for again, and slot 0 goes up by itself, one slot at a time.
    codes.clear();
    postLoamfast(1, 42, nullptr);
    round();
    EXPECT_EQ(manager->requests().getConnectionStatus(), LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING);
    // Waits for the push to be over as well as for the request, because the slot's records are
    // updated when it completes.
    ASSERT_TRUE(runUntil([&] { return requests(50, 5).size() == uploads + 1 && !manager->requests().isPushInProgress(); }));
    for (int i = 0; i < 20; ++i) round();
    EXPECT_EQ(web.file("/store/up"), newer);
    // The cursor equals the file count when both slots have been looked at. Slot 1 holds save2,
    // which is on this device alone, and it is not pushed: the upload count below goes up by one.
    EXPECT_EQ(manager->requests().getAutoPushCursor(), 2u);
    EXPECT_EQ(manager->requests().slots().pendingPush()[0], 0);
    EXPECT_EQ(manager->requests().slots().cloudRecords()[0].checksum, record.checksum);
    EXPECT_EQ(manager->requests().slots().localRecords()[0].pushedChecksum, record.checksum);
    EXPECT_EQ(codes, (std::vector<int>{12, 13}));  // the metadata, the automatic push
    EXPECT_EQ(requests(50, 5).size(), uploads + 1);

    // The player logged out: the next request finds the manager offline.
    monitor->setStatus(0, LF_LOGGED_OUT);
    round();
    // The push still gets a handle after the logout and succeeds as a local write; the manager
    // notices the offline state while it takes the request.
    const int16_t local = manager->push("save2", reinterpret_cast<const uint8_t*>("again"), 5, nullptr, 0, 0);
    EXPECT_EQ(manager->getConnectionStatus(), LF_CLOUDSTORAGE_CONNECTION_OFFLINE);
    EXPECT_EQ(finish(local), LF_TASK_SUCCESS);
    EXPECT_EQ(requests(50, 5).size(), uploads + 1);

    // Slot 0 written once more on this device; back online, its automatic
    // push starts. The manager going away while it runs leaves the slot no
    // longer due and no push under way.
    const std::string newest = "chapter 4, 60 stars";
    record = manager->requests().slots().localRecords()[0];
    record.timestamp += 10;
    record.dataSize = uint32_t(newest.size());
    record.checksum = lfCloudStorageChecksum(newest.data(), uint32_t(newest.size()));
    file.data = reinterpret_cast<const uint8_t*>(newest.data());
    file.dataSize = uint32_t(newest.size());
    ASSERT_TRUE(file.writeSlotFiles());
    // Losing the lobbies first and then connecting again is what makes the manager reload the
    // folder and notice the file written above.
    postLoamfast(3, 42, nullptr);
    monitor->setStatus(0, LF_LOGGED_IN_REGISTERED_ONLINE);
    postLoamfast(1, 42, nullptr);
    round();
    ASSERT_TRUE(runUntil([&] { return manager->requests().isPushInProgress(); }));
    EXPECT_EQ(manager->requests().getAutoPushCursor(), 0u);
    EXPECT_EQ(manager->requests().slots().pendingPush()[0], 1);
    // Makes this manager the global instance, so that destroy() can take it down. The local
    // reference keeps the object alive, which lets the checks below read its state afterwards.
    ASSERT_EQ(lfCloudStorageManager::create(manager.get()), manager.get());
    lfCloudStorageManager::destroy();
    EXPECT_EQ(manager->requests().slots().pendingPush()[0], 0);
    EXPECT_EQ(manager->requests().getAutoPushCursor(), 2u);
    EXPECT_FALSE(manager->requests().isPushInProgress());
    // Gives the cancelled upload time to report back. A late completion must not mark the slot as
    // due again.
    for (int i = 0; i < 20; ++i) round();
    EXPECT_EQ(manager->requests().slots().pendingPush()[0], 0);
    manager->stop();
  }
  context->getDispatcher().removeCallback(registration);
  releaseDirectories();
  PlatformDirectories::Directories::setBaseOverride(nullptr);
}

// A manager gone while its requests run: their tasks are cancelled and
// their completions change nothing (and post nothing).
TEST_F(LobbyTaskTest, CloudManagerGoneWhileItsTasksRun) {
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  setUpDirectories();
  ASSERT_TRUE(connect());
  std::vector<int> codes;
  lfEventCallbackRegistration* registration = context->getDispatcher().addCallback(
      [](lfNetworkEvent* event, void* data) {
        if (event->_type == LF_EVENT_LOAMFAST)
          static_cast<std::vector<int>*>(data)->push_back(static_cast<lfLoamfastEvent*>(event)->_code);
      },
      &codes);
  lfTaskHandleTable& table = context->getTaskHandleTable();
  int16_t pushHandle = -1;
  int16_t unstarted = -1;
  {
    // Held in an inner scope: the closing brace releases the manager while its metadata request
    // and its push are still unfinished.
    nhReference<lfCloudStorageManager> manager(nhNew<lfCloudStorageManager>());
    manager->requests().useConnection(connection.get());
    manager->start();
    lfCloudStorageSettings settings;
    settings.fileCount = 2;
    ASSERT_EQ(manager->setUp(settings), 0);
    monitor->_userId = 42;
    monitor->_accountCredentials = nhNew<lfYrTokenCredentials>();  // registered
    monitor->setStatus(0, LF_LOGGED_IN_REGISTERED_ONLINE);
    round();
    // The metadata request is left running on the connection.
    EXPECT_EQ(manager->getConnectionStatus(), LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING);
    postLoamfast(3, 42, nullptr);
    round();
    pushHandle = manager->push("save1", reinterpret_cast<const uint8_t*>("abc"), 3, nullptr, 0, 0);
    // The first push has a handle but has not been started yet. It already blocks a second one.
    unstarted = manager->push("save1", reinterpret_cast<const uint8_t*>("abc"), 3, nullptr, 0, 0);
    EXPECT_EQ(unstarted, -1);  // one push at a time
    ASSERT_GE(pushHandle, 0);
    EXPECT_EQ(table.startTask(pushHandle), 0);
    manager->stop();
  }
  codes.clear();
  for (int i = 0; i < 50; ++i) round();
  EXPECT_TRUE(table.isTaskComplete(pushHandle));
  lfTaskStatus status = LF_TASK_INVALID_HANDLE;
  // The handle belongs to the table and not to the manager, so it can still be read and ended
  // after the manager has gone.
  table.getTaskStatus(pushHandle, &status);
  EXPECT_NE(status, LF_TASK_SUCCESS);
  table.endTask(pushHandle);
  // No completion of the requests ran: no event 12 and no second 13.
  for (int code : codes) EXPECT_NE(code, 12);
  // One 13 may come from the push's local part; a second would mean that a completion ran for the
  // released manager.
  EXPECT_LE(std::count(codes.begin(), codes.end(), 13), 1);
  context->getDispatcher().removeCallback(registration);
  releaseDirectories();
  PlatformDirectories::Directories::setBaseOverride(nullptr);
}

// Another user's file copied into a slot of the player's user (the copy's
// targets, the HTTP COPY and its report), and the game metadata of another
// user's file read, through the manager.
TEST_F(LobbyTaskTest, CloudManagerCopiesAnotherUsersFileAndReadsItsMetadata) {
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  setUpDirectories();
  ASSERT_TRUE(connect());
  httptest::TestHttpsServer web;
  trust(web);
  services.uploadUrl = web.url("/store/up");
  services.downloadBase = web.url("/store/");
  services.uploadOwner = 42;
  lfCloudStorageMetadata shared;
  shared.setFileName("shared");
  shared.dataSize = 4;
  shared.checksum = lfCloudStorageChecksum("data", 4);
  shared.metadataSize = 5;
  std::memcpy(shared.metadata, "hello", 5);
  uint8_t bytes[kCloudRecordSize];
  shared.encode(bytes);
  services.userFiles = {{77, 600, 3, "shared", std::string(reinterpret_cast<char*>(bytes), kCloudRecordSize), "data"}};
  web.setFile("/store/shared", "data");
  std::vector<int> codes;
  lfEventCallbackRegistration* registration = context->getDispatcher().addCallback(
      [](lfNetworkEvent* event, void* data) {
        if (event->_type == LF_EVENT_LOAMFAST) {
          const int32_t code = static_cast<lfLoamfastEvent*>(event)->_code;
          if (code >= 12 && code <= 14) static_cast<std::vector<int>*>(data)->push_back(code);
        }
      },
      &codes);
  lfTaskHandleTable& table = context->getTaskHandleTable();
  // The same handle sequence as in the tests above. The error code, like the status, has to be
  // fetched before endTask().
  auto finish = [&](int16_t handle, int32_t* error = nullptr) {
    EXPECT_GE(handle, 0);
    if (handle < 0) return LF_TASK_INVALID_HANDLE;
    EXPECT_EQ(table.startTask(handle), 0);
    runUntil([&] { return table.isTaskComplete(handle); });
    round();
    lfTaskStatus status = LF_TASK_INVALID_HANDLE;
    table.getTaskStatus(handle, &status);
    if (error) table.getTaskErrorCode(handle, error);
    table.endTask(handle);
    return status;
  };
  {
    nhReference<lfCloudStorageManager> manager(nhNew<lfCloudStorageManager>());
    manager->requests().useConnection(connection.get());
    manager->start();
    lfCloudStorageSettings settings;
    settings.fileCount = 2;
    ASSERT_EQ(manager->setUp(settings), 0);
    // Before the player is online: 6.
    EXPECT_EQ(manager->copyFromOtherUser(77, "shared", "mine"), 6);
    monitor->_userId = 42;
    monitor->_accountCredentials = nhNew<lfYrTokenCredentials>();
    monitor->setStatus(0, LF_LOGGED_IN_REGISTERED_ONLINE);
    round();
    ASSERT_TRUE(runUntil([&] { return manager->getConnectionStatus() == LF_CLOUDSTORAGE_CONNECTION_ONLINE; }));
    round();  // event 12 out
    codes.clear();

    EXPECT_EQ(finish(manager->copyOtherUserFile(77, 0, "shared", "mine")), LF_TASK_SUCCESS);
    ASSERT_EQ(services.userFiles.size(), 2u);
    const auto& copied = services.userFiles[1];
    EXPECT_EQ(copied.ownerId, 42u);
    EXPECT_EQ(copied.name, "mine");
    // The source file has category 3 at its owner, but the copy goes by the player's own slots,
    // and slot 0 is free.
    EXPECT_EQ(copied.category, 0);  // the first free slot
    EXPECT_EQ(copied.data, "data");
    EXPECT_EQ(web.file("/store/up"), "data");  // the HTTP COPY's destination
    lfCloudStorageMetadata stored;
    ASSERT_TRUE(stored.decode(reinterpret_cast<const uint8_t*>(copied.metadata.data()), uint32_t(copied.metadata.size())));
    EXPECT_STREQ(stored.fileName, "mine");
    // The metadata is uploaded before the lobby has given the new file an id, so the stored record
    // has 0. The manager's own cloud record gets the id from the lobby's answer.
    EXPECT_EQ(stored.fileId, 0u);
    const lfCloudStorageMetadata& cloud = manager->requests().slots().cloudRecords()[0];
    EXPECT_STREQ(cloud.fileName, "mine");
    EXPECT_EQ(cloud.fileId, copied.fileId);
    lfCloudFileInfo info;
    ASSERT_EQ(manager->getFileInfo("mine", &info), 0);
    // The copy was made between server locations and its data did not pass through this device, so
    // there is no local file yet.
    EXPECT_EQ(info.conflictStatus, LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_CLOUD);
    EXPECT_EQ(std::string(info.metadata), "hello");

    // A name the other user does not have: 2200 and event 14.
    int32_t error = 0;
    // The missing name is found out over the network, so a valid handle comes back and the failure
    // shows up on the task. Being offline, further down, is known at once and gives -1.
    EXPECT_EQ(finish(manager->copyFromOtherUser(77, "absent", "other"), &error), LF_TASK_FAIL);
    EXPECT_EQ(error, LF_CLOUDSTORAGE_ERROR_NOT_FOUND);
    EXPECT_EQ(codes, (std::vector<int>{13, 14}));

    // The other user's game metadata, without an event.
    codes.clear();
    char metadata[8] = {};
    EXPECT_EQ(finish(manager->getOtherUserFileMetadata(77, 0, "shared", metadata, sizeof(metadata))), LF_TASK_SUCCESS);
    EXPECT_STREQ(metadata, "hello");
    EXPECT_TRUE(codes.empty());

    // Offline, neither request is made.
    postLoamfast(3, 42, nullptr);
    round();
    EXPECT_EQ(manager->copyFromOtherUser(77, "shared", "mine"), -1);
    EXPECT_EQ(manager->getFriendMetadata(metadata, nullptr, "shared", sizeof(metadata), 77), -1);
    manager->stop();
  }
  context->getDispatcher().removeCallback(registration);
  releaseDirectories();
  PlatformDirectories::Directories::setBaseOverride(nullptr);
}

// The key-value store's cloud copy "ucdb_<id>" pushed over the network
// through the cloud storage manager and pulled back from it.
TEST_F(LobbyTaskTest, StoresCloudCopyGoesUpAndComesBackThroughTheManager) {
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  // Keeps the secrets of the key-value store inside the scratch folder, away from the machine's
  // own.
  PlatformKeychain::SecretStore::setFolderOverride((scratch.path() + "/keychain").c_str());
  setUpDirectories();
  ASSERT_TRUE(connect());
  httptest::TestHttpsServer web;
  trust(web);
  services.uploadUrl = web.url("/store/up");
  services.downloadBase = web.url("/store/");
  services.uploadOwner = 42;
  // Created as the global instance, because the store reaches the manager by itself and is not
  // handed one.
  lfCloudStorageManager* manager = lfCloudStorageManager::create(nhNew<lfCloudStorageManager>());
  manager->requests().useConnection(connection.get());
  manager->start();
  lfCloudStorageSettings settings;
  settings.fileCount = 2;
  // Needed because the fixture's player is anonymous; this setting lets such a player use the
  // cloud.
  settings.flags = LF_CLOUDSTORAGE_ALLOW_ANONYMOUS;
  ASSERT_EQ(manager->setUp(settings), 0);
  lfKeyValueStore::create();
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  ASSERT_NE(store, nullptr);
  lfKeyValueStore::registerWithDispatcher();
  // The fixture's player: anonymous, online.
  monitor->_userId = 42;
  monitor->setStatus(0, LF_LOGGED_IN_ANONYMOUSLY_ONLINE);
  round();
  ASSERT_TRUE(runUntil([&] { return manager->getConnectionStatus() == LF_CLOUDSTORAGE_CONNECTION_ONLINE; }));

  store->setString("CloudMetadata", "store meta", LF_STORAGE_USER);
  store->setString("save", "progress", LF_STORAGE_USER);
  // 0 pushes the store's copy to the cloud, and 1 further down pulls it back. Both calls return at
  // once, and the store goes back to kCloudReady when the transfer is done.
  ASSERT_EQ(store->syncCloudCache(0), 0);
  ASSERT_TRUE(runUntil([&] { return store->getCloudState() == lfKeyValueStore::kCloudReady; }));
  ASSERT_EQ(services.userFiles.size(), 1u);
  EXPECT_EQ(services.userFiles[0].name, "ucdb_0");
  const std::string pushed = web.file("/store/up");
  EXPECT_GT(pushed.size(), 0u);
  // Puts the uploaded bytes where the download by name will look for them, as in
  // CloudSlotGoesUpAndComesBack.
  services.userFiles[0].data = pushed;
  web.setFile("/store/ucdb_0", pushed);
  lfCloudFileInfo info;
  ASSERT_EQ(manager->getFileInfo("ucdb_0", &info), 0);
  EXPECT_EQ(info.conflictStatus, 0);
  EXPECT_EQ(info.fileSize, pushed.size());

  // Changed on the device after the push. The pull has to bring back "progress", which proves that
  // the value came from the cloud copy and not from the local store.
  store->setString("save", "changed", LF_STORAGE_USER);
  ASSERT_EQ(store->syncCloudCache(1), 0);
  ASSERT_TRUE(runUntil([&] { return store->getCloudState() == lfKeyValueStore::kCloudReady; }));
  for (int i = 0; i < 10; ++i) round();
  nhString value;
  store->getStringValue("save", value, LF_STORAGE_USER);
  EXPECT_STREQ(value.getBuffer(), "progress");
  // The store goes first since it uses the manager, then the manager, then the directories that
  // both write to. The overrides are process-wide and are cleared last.
  lfKeyValueStore::unregisterFromDispatcher();
  lfKeyValueStore::destroy();
  manager->stop();
  lfCloudStorageManager::destroy();
  releaseDirectories();
  PlatformKeychain::SecretStore::setFolderOverride(nullptr);
  PlatformDirectories::Directories::setBaseOverride(nullptr);
}
