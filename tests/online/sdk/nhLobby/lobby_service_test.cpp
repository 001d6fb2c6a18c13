// The lobby service: the login bytes, the status until the connection id,
// dispatch of lobby messages, the push table, damaged messages, and the
// whole road from authentication to a task and a push.

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "lobby_test_support.h"
#include "online/sdk/nhLobby/nh_auth_service.h"
#include "online/sdk/nhLobby/nhContentStreaming/nh_content_streaming.h"
#include "online/sdk/nhLobby/nhKeyArchive/nh_key_archive.h"
#include "online/sdk/nhLobby/nhMobilePush/nh_mobile_push.h"
#include "online/sdk/nhLobby/nhStorage/nh_storage.h"
#include "online/sdk/nhLobby/nhTitleUtilities/nh_title_utilities.h"
#include "online/sdk/nhUtilities/nh_base64.h"

using namespace lobbytest;
using sdktest::LogCapture;

namespace {

// Records every call as a line of text.
struct RecordingHandler : nhLobbyEventHandler {
  // One line per callback in the order they came, so a test can compare the whole vector and catch
  // a missing, extra or misplaced call at once.
  std::vector<std::string> calls;
  void note(const std::string& s) { calls.push_back(s); }
  // Gives the full length, a colon and at most the first 8 bytes, stopping early at a zero byte.
  // Two bytes "xy" become "2:xy", while 4000 bytes of 'R' would become "4000:RRRRRRRR". A null
  // pointer leaves the text empty but keeps the length, so a length reported without data still
  // shows up in a comparison.
  static std::string data(const void* d, uint32_t n) {
    if (!d) return std::to_string(n) + ":";
    return std::to_string(n) + ":" + std::string(static_cast<const char*>(d), strnlen(static_cast<const char*>(d), n < 8 ? n : 8));
  }
  void onUserNotification(uint64_t id, const char* name, bool on) override {
    note("user " + std::to_string(id) + " " + name + (on ? " on" : " off"));
  }
  void onUserPairNotification(uint64_t a, const char* an, uint64_t b, const char* bn, bool on) override {
    note("pair " + std::to_string(a) + " " + an + " " + std::to_string(b) + " " + bn + (on ? " on" : " off"));
  }
  void onRichPresenceUpdate(uint64_t id, const char* name, const void* d, uint32_t n, uint64_t second) override {
    note("presence " + std::to_string(id) + " " + name + " " + data(d, n) + " " + std::to_string(second));
  }
  // The channel is noted before the user, although the push carries the user first: user 3, "dan",
  // channel 44 is recorded as "membership 44 3 dan joined".
  void onChannelMembership(uint64_t channel, uint64_t user, const char* name, bool joined) override {
    note("membership " + std::to_string(channel) + " " + std::to_string(user) + " " + name + (joined ? " joined" : " left"));
  }
  // The second id of the push comes first here. A push holding 1, "cat", 2, two bytes and 9 is
  // recorded as "userdata 2 1 cat 9 2:xy", so swapping the two ids in the dispatch would fail the
  // table below.
  void onUserDataNotification(uint64_t second, uint64_t first, const char* name, uint32_t v, const void* d,
                              uint32_t n) override {
    note("userdata " + std::to_string(second) + " " + std::to_string(first) + " " + name + " " + std::to_string(v) +
         " " + data(d, n));
  }
  void onChannelUserPromoted(const nhChannelRecord& c, const nhUserRecord& a, const nhUserRecord& b) override {
    note("promoted " + std::to_string(c.channelId) + " " + a.name + " " + b.name);
  }
  void onChannelUserKicked(const nhChannelRecord& c, const nhUserRecord& a, const nhUserRecord& b, uint32_t v,
                           bool f) override {
    note("kicked " + std::to_string(c.channelId) + " " + a.name + " " + b.name + " " + std::to_string(v) + (f ? " y" : " n"));
  }
  void onInstantMessage(uint64_t id, const char* name, const void* d, uint32_t n, uint64_t second) override {
    note("im " + std::to_string(id) + " " + name + " " + data(d, n) + " " + std::to_string(second));
  }
  // Only the last byte of the session id is noted. The table sends the bytes 1 to 8, so an 8 here
  // shows that the id was read to its end.
  void onSessionInvite(const nhSessionInvite& i) override {
    note("invite " + std::to_string(i.senderId) + " " + i.senderName + " " + std::to_string(i.sessionId.bytes[7]) +
         " " + data(i.attachment, i.attachmentLength));
  }
  // Notes the first byte of the id, where the invite above notes the last; the table's id
  // therefore starts with 9 and is zero after that.
  void onSessionIdNotification(uint64_t id, const nhSessionID& s) override {
    note("session " + std::to_string(id) + " " + std::to_string(s.bytes[0]));
  }
  void onNotificationType1() override { note("n1"); }
  void onNotificationType2() override { note("n2"); }
  void onNotificationType3() override { note("n3"); }
  void onNotificationType18() override { note("n18"); }
  void onNotificationType29(uint64_t id) override { note("n29 " + std::to_string(id)); }
  // Each challenge becomes a bracket with its value2 followed by its blobs, so nesting mistakes
  // are visible. Two challenges, one with value 10 and the blob "c1" and one with value 11 and no
  // blobs, read "[10 2:c1] [11]".
  void onChallenges(uint64_t id, const nhReference<nhChallengeList>& list) override {
    std::string s = "challenges " + std::to_string(id) + " " + std::to_string(list->getCount());
    for (uint32_t i = 0; i < list->getCount(); ++i) {
      s += " [";
      s += std::to_string(list->getChallenge(i).value2);
      for (uint32_t k = 0; k < list->getChallenge(i).blobs.getCount(); ++k) {
        s += " ";
        s += data(list->getChallenge(i).blobs[k].data, list->getChallenge(i).blobs[k].length);
      }
      s += "]";
    }
    note(s);
  }
  // The last value is signed: a push that ends before it is expected as -1, not as 0 or as a huge
  // number.
  void onNotificationType30(uint64_t id, uint32_t v, int64_t s) override {
    note("n30 " + std::to_string(id) + " " + std::to_string(v) + " " + std::to_string(s));
  }
  void onNotificationType41(uint64_t id) override { note("n41 " + std::to_string(id)); }
  void onNotificationType38(uint64_t id) override { note("n38 " + std::to_string(id)); }
  void onNotificationType21(uint64_t id, const char* name, const void* d, uint32_t n) override {
    note("n21 " + std::to_string(id) + " " + name + " " + data(d, n));
  }
  void onFeatureBan(const nhFeatureBan& b) override { note("ban " + std::to_string(b.id) + " " + std::to_string(b.value)); }
  void onGroupMessage(uint64_t id, const char* name, const void* d, uint32_t n) override {
    note("group " + std::to_string(id) + " " + name + " " + data(d, n));
  }
  void onGroupMessage2(uint64_t id, const char* name, const void* d, uint32_t n) override {
    note("group2 " + std::to_string(id) + " " + name + " " + data(d, n));
  }
  void onAASRecord(const nhAASRecord& r) override { note("aas " + std::to_string(r.id) + " " + std::to_string(r.value2)); }
  void onYoutubeRegistrationResult(const nhYoutubeRegistrationResult& r) override {
    note("registration " + std::to_string(r.result));
  }
  void onAntibotData(const void* d, uint32_t n, uint32_t v) override { note("antibot " + data(d, n) + " " + std::to_string(v)); }
  void onAntibotPunishInfo(uint32_t a, uint32_t b, const void* d1, uint32_t n1, uint32_t c, const void* d2, uint32_t n2,
                           uint32_t e) override {
    note("punish " + std::to_string(a) + " " + std::to_string(b) + " " + data(d1, n1) + " " + std::to_string(c) + " " +
         data(d2, n2) + " " + std::to_string(e));
  }
  void onAntibotServerReady() override { note("antibot ready"); }
  void onMuteInfo(uint64_t a, uint64_t b) override { note("mute " + std::to_string(a) + " " + std::to_string(b)); }
  void onStabilisation(uint64_t a, uint64_t b) override { note("stable " + std::to_string(a) + " " + std::to_string(b)); }
  void onReward(uint64_t id, uint32_t n1, const void* d1, uint32_t n2, const void* d2) override {
    note("reward " + std::to_string(id) + " " + data(d1, n1) + " " + data(d2, n2));
  }
};

class LobbyService : public LoggedInTest {};

TEST_F(LobbyService, LoginBytesAndStatusOneUntilTheConnectionId) {
  for (bool enciphered : {true, false}) {
    SCOPED_TRACE(enciphered ? "enciphered" : "plain");
    TestServer s(TestServer::Mode::Lobby);
    // The server holds back the connection id until the test sends it, otherwise the state between
    // login and message type 4 could pass unseen inside a pump.
    s.autoConnectionId = false;
    nhLobbyService lobby;
    EXPECT_EQ(lobby.getStatus(), 0u);
    nhAuthInfo auth = authInfoFor(s);
    // The 4000 is the incoming limit, which the client must announce in its login and which is
    // checked below. It differs from the 0xFFFF of the outgoing limit, so mixing up the two would
    // show.
    ASSERT_TRUE(lobby.connect(s.address(), &auth, 0xFFFF, 4000, enciphered));
    ASSERT_TRUE(pumpUntil([&] { lobby.pump(); }, s, [&] { return s.login.parsed; }));
    EXPECT_EQ(s.login.magic, 200u);
    EXPECT_EQ(s.login.maxIncoming, 4000u);
    EXPECT_EQ(s.login.ticketValue, 0x5150u);
    // The seed is only announced for an enciphered session; a plain login carries 0 in its place
    // even though the authentication info is the same.
    EXPECT_EQ(s.login.seed, enciphered ? 0x600Du : 0u);
    EXPECT_EQ(std::memcmp(s.login.lobbyTicket, auth.lobbyTicket, 128), 0);
    // Connected, but not logged in until message type 4.
    EXPECT_EQ(lobby.getConnection()->getStatus(), 2u);
    EXPECT_EQ(lobby.getStatus(), 1u);
    // The service getters depend on the status of the lobby, not on that of the connection, so
    // they still give null at this point.
    EXPECT_EQ(lobby.getKeyArchive(), nullptr);
    s.sendConnectionId(1234);
    ASSERT_TRUE(pumpUntil([&] { lobby.pump(); }, s, [&] { return lobby.getStatus() == 2; }));
    EXPECT_EQ(lobby.getTaskManager()->getConnectionID(), 1234u);
    lobby.disconnect();
  }
  LogCapture log;
  // Without authentication info there is no ticket to log in with, so connect refuses and says so
  // in the log.
  EXPECT_FALSE(service->connect(server.address(), nullptr, 1, 1, true));
  EXPECT_TRUE(log.has("No authentication info specified"));
}

TEST_F(LobbyService, LobbyMessagesOfEveryType) {
  LogCapture log;
  login();
  // The readable error goes first. The empty type 3 frame after it must not overwrite the stored
  // code, which is why 110 is still expected once all four frames are handled.
  server.sendLSGError(110);
  server.sendFrame(3, {}, true);
  // A type 4 frame without an id arrives while already logged in: it is logged and ignored, and
  // the status stays 2.
  server.sendFrame(4, {}, true);
  server.sendFrame(9, {}, true);
  settle();
  EXPECT_EQ(service->getLSGError(), 110u);
  EXPECT_TRUE(log.has("Received LSG error: 110"));
  EXPECT_TRUE(log.has("Received LSG error message, but cannot read out errorCode."));
  EXPECT_TRUE(log.has("Received LSG connection ID header, but couldn't read ID."));
  EXPECT_TRUE(log.has("Received unknown message type: 9."));
  EXPECT_EQ(service->getStatus(), 2u);
}

// A server that keeps pushing cannot hold a pump: each pump dispatches at
// most its message limit and returns; the next pumps take the rest, in
// order, and nothing is dropped.
TEST_F(LobbyService, APumpDispatchesABoundedShareOfAFlood) {
  login();
  // Overrides a single callback and keeps each id, which is the running number of its push. The
  // list thus shows order, loss and duplicates together.
  struct Counter : nhLobbyEventHandler {
    std::vector<uint64_t> ids;
    void onNotificationType29(uint64_t id) override { ids.push_back(id); }
  } handler;
  service->setEventHandler(&handler);
  service->setMaxMessagesPerPump(50);
  constexpr uint64_t kPushes = 10000;
  for (uint64_t i = 0; i < kPushes; ++i) server.push(29, wire::ByteWriter().u64(i).bytes());
  // Let the socket fill before the first pump.
  for (int i = 0; i < 200; ++i) server.pump();
  size_t most = 0;
  int pumps = 0;
  // The pump count is capped so that a lost push ends in a failed check instead of an endless
  // loop. The server is pumped after each round to write what did not fit in the socket before.
  for (; pumps < 100000 && handler.ids.size() < kPushes; ++pumps) {
    const size_t before = handler.ids.size();
    service->pump();
    most = std::max(most, handler.ids.size() - before);
    server.pump();
  }
  EXPECT_EQ(handler.ids.size(), kPushes);
  EXPECT_LE(most, 50u);
  // With the check above, this pins the largest share to exactly 50: the limit is kept, and it was
  // the limit that ended the pump rather than a lack of messages.
  EXPECT_EQ(most, 50u);  // the socket held more than one pump's share
  for (uint64_t i = 0; i < handler.ids.size(); ++i) ASSERT_EQ(handler.ids[i], i);
  // 10000 pushes at no more than 50 a pump need at least 200 pumps.
  EXPECT_GE(pumps, int(kPushes / 50));
  // The handler is local to this test and the service is not, so the service is made to forget it
  // before it goes out of scope.
  service->setEventHandler(nullptr);
}

TEST_F(LobbyService, ServiceObjectsOnlyWhileLoggedIn) {
  LogCapture log;
  EXPECT_EQ(service->getFriends(), nullptr);
  EXPECT_EQ(service->getContentStreaming(), nullptr);
  EXPECT_TRUE(log.has("Not connected."));
  EXPECT_TRUE(log.has("Not connected to LSG. The Content Streaming service is therefore inaccessible."));
  login();
  // A storage object is made per name and handed out again: the same name gives the same pointer,
  // another name gives another object.
  nhStorage* a = service->getStorage("savegames");
  EXPECT_EQ(service->getStorage("savegames"), a);
  nhStorage* b = service->getStorage("a_storage_name_of_20");
  EXPECT_NE(a, b);
  // The name passed in has 20 characters and the object keeps the first 15 of them. Code that
  // compares getName() with the name it asked for must allow for this.
  EXPECT_STREQ(b->getName(), "a_storage_name_");
  EXPECT_EQ(service->getTitleUtilities(), service->getTitleUtilities());
  EXPECT_NE(service->getTitleUtilities()->getEventLog(), nullptr);
  EXPECT_NE(service->getApplePushNotification()->getMobilePush(), nullptr);
  EXPECT_NE(service->getContentStreaming(), nullptr);
  EXPECT_NE(service->getDML(), nullptr);
  EXPECT_NE(service->getMessaging(), nullptr);
  // Logging out takes the service objects away again; the getter returns null just as it did
  // before login.
  service->disconnect();
  EXPECT_EQ(service->getStatus(), 0u);
  EXPECT_EQ(service->getFriends(), nullptr);
}

// One push as the server sends it and the calls it makes.
struct PushCase {
  const char* name;
  uint32_t type;
  // What follows the push type; the type itself is passed to the server separately.
  wire::Bytes payload;
  // Compared whole and in order. An empty list means the handler must not be called at all, which
  // is how a push that does not read is told from one delivered with defaults.
  std::vector<std::string> calls;
  const char* message;  // "" for none
};

TEST_F(LobbyService, PushMessagesAsOneTable) {
  login();
  using W = wire::ByteWriter;
  auto w = [] { return W(); };
  // Far larger than the 512 bytes the client has for one part of a reward.
  wire::Bytes big(4000, 'R');
  std::string b64Text;
  {
    char text[64];
    // The antibot pushes carry their data as base64 text, and the handler must get the 8 original
    // bytes back, hence "8:antibot!" in the expected calls.
    nhBase64::encode("antibot!", text, 8, sizeof(text));
    b64Text = text;
  }
  // Types differ in how they take a cut push. User, presence and type 30 pushes still reach the
  // handler with defaults for what is missing; invites, bans and rewards are logged and not
  // delivered. Bans are read completely before the first is reported, so a bad second one also
  // suppresses the first. A version 2 membership push takes its channel from the later field, 45
  // and not 44. A kick makes two calls: the kick itself, then a membership call saying that the
  // kicked user left.
  const std::vector<PushCase> cases = {
      {"type 1", 1, {}, {"n1"}, ""},
      {"type 18", 18, {}, {"n18"}, ""},
      {"user on", 4, w().u64(5).str("ann").bytes(), {"user 5 ann on"}, ""},
      {"user off, cut after the id", 5, w().u64(5).bytes(), {"user 5  off"}, ""},
      {"a session invite", 6, w().u64(8).str("bob").blob(wire::Bytes{1, 2, 3, 4, 5, 6, 7, 8}).blob(wire::Bytes{'h', 'i'}).bytes(),
       {"invite 8 bob 8 2:hi"}, ""},
      {"a session invite that does not read", 6, w().u64(8).str("bob").bytes(), {}, "Failed to read session invite."},
      {"user data", 7, w().u64(1).str("cat").u64(2).blob(wire::Bytes{'x', 'y'}).u32(9).bytes(),
       {"userdata 2 1 cat 9 2:xy"}, ""},
      {"joined, version 1", 9, w().u64(3).str("dan").u64(44).u8(1).bytes(), {"membership 44 3 dan joined"}, ""},
      {"left, version 2", 10, w().u64(3).str("dan").u64(44).u8(2).u32(6).u64(45).u32(1).u32(2).bytes(),
       {"membership 45 3 dan left"}, ""},
      {"a user pair", 11, w().u64(1).str("a").u64(2).str("b").bytes(), {"pair 1 a 2 b on"}, ""},
      {"presence, its data cut", 13, w().u64(1).str("eve").bytes(), {"presence 1 eve 1024: 0"}, ""},
      {"an instant message", 15, w().u64(1).str("eve").blob(wire::Bytes{'o', 'k'}).bytes(), {"im 1 eve 2:ok 0"}, ""},
      {"an instant message from a second id", 16,
       w().u64(1).str("eve").u64(77).str("unused").blob(wire::Bytes{'o', 'k'}).bytes(), {"im 1 eve 2:ok 77"}, ""},
      {"a session id", 17, w().u64(3).str("fay").blob(wire::Bytes{9, 0, 0, 0, 0, 0, 0, 0}).bytes(), {"session 3 9"}, ""},
      {"no session id", 17, w().u64(3).str("fay").bytes(), {}, "Failed to read sessionID for session invite."},
      {"challenges", 19,
       w().u64(4).str("gil").u16(2).u16(1).u64(10).u16(1).blob(wire::Bytes{'c', '1'}).u16(2).u64(11).u16(0).bytes(),
       {"challenges 4 2 [10 2:c1] [11]"}, ""},
      {"a challenge count the bytes cannot hold", 19, w().u64(4).str("gil").u16(60000).bytes(), {},
       "Failed to read challenges."},
      {"type 21", 21, w().u64(6).str("hal").blob(wire::Bytes{'z'}).bytes(), {"n21 6 hal 1:z"}, ""},
      {"type 30 without its last value", 30, w().u64(6).u32(2).bytes(), {"n30 6 2 -1"}, ""},
      {"promoted, version 2", 31, w().u8(2).u64(50).u32(0).u32(0).u64(1).str("ida").u64(2).str("jo").bytes(),
       {"promoted 50 ida jo"}, ""},
      {"promoted, version 1", 31, w().u8(1).bytes(), {},
       "Received a NH_CHANNEL_USER_PROMOTED message with invalid version field."},
      {"kicked, version 2", 32,
       w().u8(2).u64(50).u32(0).u32(0).u64(1).str("ida").u64(2).str("jo").u32(3).boolean(true).bytes(),
       {"kicked 50 ida jo 3 y", "membership 50 2 jo left"}, ""},
      {"kicked, version 1", 32, w().u8(1).bytes(), {},
       "Recieved a NH_CHANNEL_USER_KICKED message with an invalid version field."},
      {"three feature bans", 33, w().u8(1).u32(3).u64(1).u32(10).u64(2).u32(20).u64(3).u32(30).bytes(),
       {"ban 1 10", "ban 2 20", "ban 3 30"}, ""},
      {"feature bans of another version", 33, w().u8(2).bytes(), {}, "Unsupported feature ban message version."},
      {"a ban count the bytes cannot hold", 33, w().u8(1).u32(1000000).u64(1).u32(10).bytes(), {},
       "Failed to read feature bans."},
      {"the second ban does not read", 33, w().u8(1).u32(2).u64(1).u32(10).u64(2).bytes(), {},
       "Failed to read feature bans."},
      {"a group message", 34, w().u64(7).str("kim").blob(wire::Bytes{'g'}).bytes(), {"group 7 kim 1:g"}, ""},
      {"a group message cut", 35, w().u64(7).bytes(), {}, "Failed to deserialize group messaging message."},
      {"an AAS record", 36, w().u8(1).u64(8).u8(0).u32(1).u32(2).bytes(), {"aas 8 2"}, ""},
      {"an AAS record of version 2", 36, w().u8(2).u64(8).u8(0).u32(1).u32(2).bytes(), {},
       "Failed to deserialize Tencent AAS record message."},
      {"a registration result", 37, w().u32(5).bytes(), {"registration 5"}, ""},
      {"type 38", 38, w().u64(38).bytes(), {"n38 38"}, ""},
      {"mute info cut", 39, w().u64(1).bytes(), {}, "Failed to parse mute info."},
      {"stabilisation", 40, w().u64(1).u64(2).bytes(), {"stable 1 2"}, ""},
      {"type 41", 41, w().u64(41).bytes(), {"n41 41"}, ""},
      {"antibot data", 1001, w().u8(1).str(b64Text).u32(3).bytes(), {"antibot 8:antibot! 3"}, ""},
      {"antibot data of version 2", 1001, w().u8(2).str(b64Text).u32(3).bytes(), {},
       "Failed to read Tencent antibot data or invalid version."},
      {"antibot punish info", 1002, w().u8(1).u32(1).u32(2).str(b64Text).u32(3).str(b64Text).u32(4).bytes(),
       {"punish 1 2 8:antibot! 3 8:antibot! 4"}, ""},
      {"a reward cut to 512 bytes", 1003, w().u64(9).u32(4000).blob(big).u32(2).blob(wire::Bytes{'r', 's'}).bytes(), {},
       "Failed to parse reward message"},
      {"a reward", 1003, w().u64(9).u32(2).blob(wire::Bytes{'a', 'b'}).u32(1).blob(wire::Bytes{'c'}).bytes(),
       {"reward 9 2:ab 1:c"}, ""},
      {"antibot ready", 1004, w().u8(1).bytes(), {"antibot ready"}, ""},
      {"antibot ready of version 0", 1004, w().u8(0).bytes(), {},
       "Failed to process antibot server ready message or invalid version."},
      {"an unknown push", 77, w().u32(1).bytes(), {}, ""},
  };
  RecordingHandler handler;
  service->setEventHandler(&handler);
  for (const PushCase& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh capture for each row, so that a message logged by an earlier row cannot satisfy this
    // one. The connection is shared by all rows, so a row that broke it would also fail those
    // after it.
    LogCapture log;
    handler.calls.clear();
    server.push(k.type, k.payload);
    settle();
    EXPECT_EQ(handler.calls, k.calls);
    // An empty message means that the log is not checked for this row, not that it must be silent.
    if (*k.message) {
      EXPECT_TRUE(log.has(k.message)) << k.message;
    }
  }
  // The reward's 4000-byte part went into its 512 bytes and no further.
  LogCapture log;
  server.push(1003, w().u64(9).u32(4000).blob(big).bytes());
  settle();
  EXPECT_TRUE(log.has("Reading BLOB (4000 bytes) buffer too small (512 bytes)."));
  EXPECT_EQ(service->getStatus(), 2u);
}

TEST_F(LobbyService, PushesWithoutAHandler) {
  LogCapture log;
  login();
  // The first answer only marks the task as asynchronous; its result follows later as a push that
  // names the same 31.
  server.onRequest = [](TestServer& s, const Request&) { s.replyTask(31, 200); };
  nhTimeStamp stamp;
  nhReference<nhRemoteTask> t;
  service->getTitleUtilities()->getServerTime(&t, &stamp);
  // The result push must find the task already listed as asynchronous, so nothing is pushed until
  // the first answer has been handled.
  ASSERT_TRUE(run([&] { return service->getTaskManager()->getNumAsyncTasks() == 1; }));
  wire::ByteWriter channel;
  channel.u64(3).str("dan").u64(44).u8(1);
  server.push(9, channel.bytes());
  wire::ByteWriter result;
  // The last value, 1234, is the time that has to end up in stamp.
  result.u32(1).u32(1).u32(1234);
  server.pushAsyncResult(31, 0, result.bytes());
  ASSERT_TRUE(waitFor(t));
  EXPECT_TRUE(log.has("A push message came in, but the event handler was not registered."));
  EXPECT_EQ(stamp.serverTime, 1234u);  // push 20 completes its task all the same
}

// Replies and pushes recorded from a session, replayed cut at every length
// and with every byte flipped: each ends its own message and the
// connection carries on.
TEST_F(LobbyService, DamagedRepliesAndPushesEndTheirMessageOnly) {
  login();
  server.encipherReplies = false;
  RecordingHandler handler;
  service->setEventHandler(&handler);
  // The listing tasks started below write into this array as replies come in, so it is declared
  // outside the loops and outlives each round.
  nhFileMetaData meta[2];
  wire::ByteWriter file;
  file.u64(1).u32(2).u32(3).u32(10).u64(4).str("own").u16(1).str("f.dat").str("https://h/x").u16(2).blob(
      wire::Bytes{1, 2}).u32(5).u64Array({1, 2, 3, 4}).u32(6).u64(7);
  wire::ByteWriter reply;
  reply.u64(1).u32(0).u8(0).u32(1).u32(1).raw(file.bytes().data(), file.size());
  wire::ByteWriter challenge;
  // These messages go through sendFrame directly, so each push begins with its own type as a
  // 32-bit value. Cuts and flips therefore hit the type as well, and can turn one push into
  // another or into an unknown one.
  challenge.u32(19).u64(4).str("gil").u16(1).u16(1).u64(10).u16(2).blob(wire::Bytes{'c'}).blob(wire::Bytes{'d'});
  wire::ByteWriter invite;
  invite.u32(6).u64(8).str("bob").blob(wire::Bytes(8, 1)).blob(wire::Bytes{'h', 'i'});
  wire::ByteWriter reward;
  reward.u32(1003).u64(9).u32(2).blob(wire::Bytes{'a', 'b'}).u32(1).blob(wire::Bytes{'c'});
  wire::ByteWriter antibot;
  antibot.u32(1002).u8(1).u32(1).u32(2).str("YWJj").u32(3).str("ZGVm").u32(4);
  // The number is the frame type: 1 is a task reply, 2 a push and 4 a connection id.
  const std::vector<std::pair<uint8_t, wire::Bytes>> recorded = {
      {1, reply.bytes()}, {2, challenge.bytes()}, {2, invite.bytes()}, {2, reward.bytes()}, {2, antibot.bytes()},
      {4, wire::ByteWriter().u64(3).bytes()}, {5, wire::Bytes(12, 7)}};
  size_t sent = 0;
  for (const auto& [type, payload] : recorded) {
    // The upper bound is included, so the last cut is the whole, undamaged message. A payload of n
    // bytes gives n + 1 frames here.
    for (size_t cut = 0; cut <= payload.size(); ++cut) {
      server.sendFrame(type, wire::Bytes(payload.begin(), payload.begin() + long(cut)), false);
      ++sent;
    }
    for (size_t at = 0; at < payload.size(); ++at) {
      // Flips the lowest bit, the highest bit and all bits of each byte, which changes counts and
      // lengths by a little and by a lot. That is 3n frames for a payload of n bytes.
      for (uint8_t flip : {0x01, 0x80, 0xFF}) {
        wire::Bytes damaged = payload;
        damaged[at] ^= flip;
        // Sent plain on purpose: an altered enciphered frame would be dropped when its check value
        // fails, and the code that reads the message would never see the damage.
        server.sendFrame(type, damaged, false);
        ++sent;
      }
    }
    // Task replies need a task waiting for them.
    if (type == 1) {
      // One task for each frame sent above: n + 1 cuts and 3n flips make 4n + 1. The replies were
      // sent first, but the service only reads them once it is pumped in settle(), when the tasks
      // are already waiting.
      for (size_t i = 0; i < payload.size() * 4 + 1; ++i) {
        nhReference<nhRemoteTask> t = service->getContentStreaming()->listPublisherFiles(0, 2, 0, 0, nullptr, meta);
      }
    }
    settle();
    EXPECT_EQ(service->getStatus(), 2u);
  }
  // The connection still works.
  size_t before = handler.calls.size();
  server.push(38, wire::ByteWriter().u64(5).bytes());
  ASSERT_TRUE(run([&] { return handler.calls.size() > before; }));
  EXPECT_EQ(handler.calls.back(), "n38 5");
  // Guards against the loops silently doing nothing. The 8-byte connection id alone accounts for
  // 33 frames and the 12 bytes of type 5 for 49.
  EXPECT_GT(sent, 100u);
}

TEST_F(LobbyService, AuthenticateLogInRunATaskAndHearAPush) {
  // Authentication first, on a server of its own.
  TestServer authServer(TestServer::Mode::Auth);
  char key[64];
  // 24 key bytes become 32 characters of base64, which fit the 64 of the buffer. The client gets
  // the text form, while the authentication server keeps the raw bytes.
  nhBase64::encode(authServer.authReply.clientKey, key, 24, sizeof(key));
  // The key handed out by authentication has to be the one the lobby server deciphers with.
  // Without this copy the two servers would disagree and the enciphered requests below would not
  // check out.
  std::memcpy(authServer.authReply.sessionKey, server.sessionKey, 24);
  nhAuthService auth(99, authServer.address());
  ASSERT_TRUE(auth.start("account-ticket", key));
  ASSERT_TRUE(pumpUntil([&] { auth.pump(); }, authServer, [&] { return auth.getExchangeStatus() == 0; }));
  // That the exchange has ended does not say how it ended; the status tells, and 700 is the result
  // expected before its info is used.
  ASSERT_EQ(auth.getStatus(), 700u);

  // Then the lobby with what it yielded.
  nhAuthInfo yielded = auth.getAuthInfo();
  ASSERT_TRUE(service->connect(server.address(), &yielded, 0xFFFF, 0xFFFF, true));
  ASSERT_TRUE(run([&] { return service->getStatus() == 2; }));
  // The ticket, its value and the seed must arrive at the lobby server exactly as the
  // authentication server issued them, which shows that nothing is lost between the two services.
  EXPECT_EQ(server.login.ticketValue, authServer.authReply.ticketValue);
  EXPECT_EQ(server.login.seed, authServer.authReply.seed);
  EXPECT_EQ(std::memcmp(server.login.lobbyTicket, authServer.authReply.lobbyTicket, 128), 0);

  // Answers only a request for service 15, task 2 whose arguments read in the expected order and
  // widths. Anything else gets no reply, so a wrong request shows up as the wait for the task
  // failing.
  server.onRequest = [](TestServer& s, const Request& r) {
    wire::ByteReader in = r.reader();
    uint64_t entity = 0;
    uint16_t value = 0, key1 = 0;
    bool flag = true;
    if (r.service == 15 && r.task == 2 && in.u64(&entity) && in.u16(&value) && in.boolean(&flag) && in.u16(&key1)) {
      wire::ByteWriter pair;
      // Returns the key as it was received and derives the value from the entity: 42 gives 420.
      // The result can only be right if both the request and the reply were read correctly.
      pair.u16(key1).i64(int64_t(entity) * 10);
      s.replyTask(5000, 0, TestServer::resultBlock(1, 1, pair.bytes()));
    }
  };
  // Key 17 with the value still 0. The task fills in the value when its reply is read, so the pair
  // has to stay alive until then.
  nhKeyValuePair pair(17, 0);
  nhReference<nhRemoteTask> t;
  service->getKeyArchive()->read(&t, 42, 0, false, &pair, 1);
  ASSERT_TRUE(waitFor(t));
  EXPECT_EQ(t->getStatus(), NH_TASK_DONE);
  EXPECT_EQ(pair.value, 420);
  // The request passed the server's check under the session key that came from authentication, and
  // the flag checked next confirms that it was really sent enciphered.
  EXPECT_TRUE(server.requests.back().frame.checksOut) << server.requests.back().frame.fault;
  EXPECT_TRUE(server.requests.back().frame.flag == 1);

  RecordingHandler handler;
  service->setEventHandler(&handler);
  server.push(4, wire::ByteWriter().u64(12).str("friend").bytes());
  ASSERT_TRUE(run([&] { return !handler.calls.empty(); }));
  EXPECT_EQ(handler.calls[0], "user 12 friend on");
  // The streamed part is evaluated only when the expectation fails, that is when there is at least
  // one fault, so the index never touches an empty list.
  EXPECT_TRUE(server.faults.empty()) << server.faults[0];
}

}  // namespace
