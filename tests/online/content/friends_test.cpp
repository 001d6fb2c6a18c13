// The friends module and the key archive tasks against two players on the
// same lobby services (each on a lobby and authentication stand-in of its
// own, on loopback): each side reads what the other wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "online/content/friends.h"
#include "online/content/friends_tasks.h"
#include "online/sdk/nhUtilities/nh_base64.h"
#include "online/services/network/credentials.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/testing/lobby_services.h"
#include "online/testing/test_lobby_server.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;
using lobbytest::TestServer;

namespace {

// Ids of the two connected players. Other ids in the tests, such as 77, belong to users who exist
// only in the lobby services' data.
constexpr uint64_t kAnn = 1001;
constexpr uint64_t kBob = 1002;

// One player's servers and connection. The lobby has to be declared before the authentication
// server, because members are built in that order and the second takes its port from the first.
struct Player {
  explicit Player(uint64_t id) { auth.authReply.userId = id; }
  TestServer lobby{TestServer::Mode::Lobby};
  // 0x7F000002 is 127.0.0.2. The connection data has a single port for both hosts, so the two
  // servers share a port number and differ in their loopback address.
  TestServer auth{TestServer::Mode::Auth, 0x7F000002u, lobby.port()};
  nhReference<lfNetworkLSGData> data;
  nhReference<lfNetworkUserCredentials> credentials;
  nhReference<lfNetworkLSGConnection> connection;
};

// Returns the whole fixed-size block as a string with an explicit length, since the zeros between
// the fields would otherwise end it early.
std::string inviteData(const char* message, const char* marker, uint8_t group) {
  uint8_t data[lfInviteData::kSize];
  lfInviteData::build(data, message, marker, group);
  return std::string(reinterpret_cast<const char*>(data), sizeof(data));
}

// Everything runs on one thread: clients and servers move only when a test calls round, directly
// or through runUntil and run. Tests that only work on the cache skip SetUpPlayers and never
// connect.
class FriendsTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    lfNetworkContext::create(lfInitParameters{});
    context = lfNetworkContext::get();
    context->getRegistry().addService(LF_SERVICE_LSG);
    context->getRegistry().setEnvironment(0);
    // Collects the codes of posted events for the whole test. The registration is removed again
    // before the context, and the dispatcher with it, is destroyed.
    registration = context->getDispatcher().addCallback(&record, this);
    manager = lfFriendsManager::create();
    manager->start(0);
    services.perUserFriends = true;
    for (Player* p : {&ann, &bob}) {
      services.attach(p->lobby);
      // Ties each lobby to its player's id, so a request arriving there counts as that player's
      // and an invitation sent by bob carries his id as the sender.
      services.users[&p->lobby] = p->auth.authReply.userId;
      p->data = nhNew<lfNetworkLSGData>();
      p->data->_titleId = 18459;
      p->data->_port = p->lobby.port();
      p->data->setLobbyHost("127.0.0.1", 0);
      p->data->setAuthHost("127.0.0.2", 0);
      char key[64];
      // The 24 key bytes become 32 characters of base64, which fit the buffer together with a
      // terminator.
      nhBase64::encode(p->auth.authReply.clientKey, key, 24, sizeof(key));
      p->credentials = nhNew<lfNetworkUserCredentialsYRTicket>("player", "ticket-text", key);
    }
    services.userNames = {{kAnn, "ann"}, {kBob, "bob"}};
  }
  // Takes things down in reverse order: tasks first, then each connection before the credentials
  // and data it was made from, then the manager, and the context last because the callback
  // registration still needs its dispatcher.
  void TearDown() override {
    kept.clear();
    for (Player* p : {&ann, &bob}) {
      p->connection = nullptr;
      p->credentials = nullptr;
      p->data = nullptr;
    }
    manager->stop();
    lfFriendsManager::destroy();
    context->getDispatcher().removeCallback(registration);
    lfNetworkContext::destroy();
    OnlineTest::TearDown();
  }
  static void record(lfNetworkEvent* event, void* self) {
    // The type has to be checked before the cast, since the dispatcher can deliver events of other
    // classes.
    if (event->_type == LF_EVENT_LOAMFAST) {
      static_cast<FriendsTest*>(self)->loamfastEvents.push_back(static_cast<lfLoamfastEvent*>(event)->_code);
    }
  }
  // One step of the whole system: the client side sends, the servers answer, and the test clock
  // advances by 100 microseconds. An answer is therefore seen by the client in a later round at
  // the earliest.
  void round() {
    context->update();
    for (Player* p : {&ann, &bob}) {
      if (p->connection) p->connection->update();
      p->lobby.pump();
      p->auth.pump();
    }
    _clock.advanceMicroseconds(100);
  }
  // The condition is tested before each step, so one that already holds costs no round. The
  // deadline uses real time, because the test clock moves only by what round adds.
  bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0;; ++i) {
      if (done()) return true;
      // The first 500 rounds run without a pause, which is enough for quick exchanges; after that,
      // short sleeps give the loopback sockets time, until 20 real seconds have passed.
      if (i > 500 && std::chrono::steady_clock::now() > deadline) return false;
      round();
      if (i > 500) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  // Gives the player a new connection and steps the system until it is connected; false means that
  // the time ran out.
  bool connect(Player& p) {
    p.connection = nhNew<lfNetworkLSGConnection>(p.data.get());
    lfLSGSettings settings;
    p.connection->applySettings(settings, 0);
    p.connection->startConnecting(p.credentials.get(), 0);
    return runUntil([&] { return p.connection->_state == lfNetworkLSGConnection::CONNECTED; });
  }
  void SetUpPlayers() {
    ASSERT_TRUE(connect(ann));
    ASSERT_TRUE(connect(bob));
  }
  // A task calls this when it ends, whether it succeeded or not. The task's word points to the
  // flag in the run call that is waiting for it.
  static void done(lfNetworkTask* task) { *static_cast<bool*>(task->_creatorWord) = true; }
  // Runs the task on the player's connection until its callback.
  bool run(Player& p, lfNetworkTask* task) {
    // The reference keeps the task alive after it has finished, so a test can still read its
    // result. Tasks go away in TearDown, or earlier when a test clears the list.
    kept.push_back(nhReference<lfNetworkTask>(task));
    bool finished = false;
    task->_creatorWord = &finished;
    task->_completionCallback = &done;
    p.connection->addTask(task);
    // The result says only that the callback ran. A task that failed also gives true, so tests ask
    // the task itself about success.
    const bool ok = runUntil([&] { return finished; });
    // The flag is a local of this function, so the task, which lives on in the list, must not keep
    // its address.
    task->_creatorWord = nullptr;
    return ok;
  }
  // Counts what the lobbies actually received, which is how tests prove that a call was or wasn't
  // made. Service 15 is the key archive, with task 1 writing, 2 reading and 5 reading for several
  // users; service 9 is friends.
  size_t requests(uint8_t service, uint8_t task) const {
    size_t n = 0;
    for (const auto& r : services.handled) n += r.service == service && r.task == task;
    return n;
  }
  // Returns the newest match, or null if there was none. The pointer refers to an element of the
  // request log, so it should be used before further tasks add to that log.
  const lobbytest::Request* lastRequest(uint8_t service, uint8_t task) const {
    const lobbytest::Request* found = nullptr;
    for (const auto& r : services.handled) {
      if (r.service == service && r.task == task) found = &r;
    }
    return found;
  }
  // A valid cache of ann's friends (the layer is not started: its user is 0).
  void cacheFriends(std::initializer_list<std::pair<uint64_t, uint8_t>> friends) {
    // Fills the cache directly instead of through a refresh. The owner isn't touched: it stays 0
    // and so equals the current user, which the cache queries insist on.
    manager->_cache.clearFriends();
    for (const auto& [id, group] : friends) {
      lfFriendInfo& f = manager->_cache._friends[manager->_cache._count++];
      f.userId = id;
      f.groupId = group;
      std::snprintf(f.userName, sizeof(f.userName), "friend%llu", static_cast<unsigned long long>(id));
    }
    // Both flags are needed, because queries refuse a cache that is being refreshed.
    manager->_cache._valid = true;
    manager->_cache._updating = false;
  }
  // The list is stored as a count at key 60000 and the ids after it, oldest first. {30, 1001, 31}
  // becomes 3 at 60000, 30 at 60001, 1001 at 60002 and 31 at 60003.
  void exclusionList(uint64_t user, const std::vector<uint64_t>& ids) {
    services.keyArchive[{user, kExclusionCountKey}] = int64_t(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) services.keyArchive[{user, uint16_t(kExclusionCountKey + 1 + i)}] = int64_t(ids[i]);
  }

  Player ann{kAnn};
  Player bob{kBob};
  lobbytest::LobbyServices services;
  lfNetworkContext* context = nullptr;
  lfEventCallbackRegistration* registration = nullptr;
  lfFriendsManager* manager = nullptr;
  // Holds every task that run has started. Clearing it drops the test's references, which one test
  // uses to see what a task frees.
  std::vector<nhReference<lfNetworkTask>> kept;
  std::vector<int32_t> loamfastEvents;
};

// ---- key archive ----

TEST_F(FriendsTest, KeyArchiveReadsAndWritesAsTheLobbyDecodesThem) {
  SetUpPlayers();
  // Entity 0, no array or count 0: the start fails, the callback still runs.
  nhKeyValuePair pair(60000, 0);
  struct Case {
    uint64_t entity;
    nhKeyValuePair* pairs;
    uint32_t count;
  };
  // One case for each missing argument. run still has to return true for them, since a task whose
  // start fails must not leave its creator waiting for a callback.
  for (const Case& c : {Case{0, &pair, 1}, Case{kAnn, nullptr, 1}, Case{kAnn, &pair, 0}}) {
    auto* read = nhNew<lfNetworkTaskReadKeyArchive>();
    read->_entityId = c.entity;
    read->_pairs = c.pairs;
    read->_count = c.count;
    ASSERT_TRUE(run(ann, read));
    EXPECT_FALSE(read->getCompletedSuccessfully());
  }
  EXPECT_EQ(requests(15, 2), 0u);

  // A write of {mode 1, key k, value 0} sends no entry; mode 0 sends it.
  nhKeyValuePair writes[2] = {nhKeyValuePair(1234, 0, 1), nhKeyValuePair(1235, 0, 0)};
  auto* write = nhNew<lfNetworkTaskWriteKeyArchive>();
  write->_entityId = kAnn;
  write->_pairs = writes;
  write->_count = 2;
  ASSERT_TRUE(run(ann, write));
  EXPECT_TRUE(write->getCompletedSuccessfully());
  // Decodes the request as it went over the wire, field by field, because the stored result alone
  // wouldn't show whether an entry had been left out or sent as 0.
  const lobbytest::Request* sent = lastRequest(15, 1);
  ASSERT_NE(sent, nullptr);
  wire::ByteReader in = sent->reader();
  uint64_t entity = 0;
  // The starting values differ from the expected ones where 0 is expected, so a field that was
  // never read can't pass by accident.
  uint16_t category = 9, key = 0;
  int64_t value = 7;
  uint8_t mode = 9;
  ASSERT_TRUE(in.u64(&entity) && in.u16(&category));
  EXPECT_EQ(entity, kAnn);
  EXPECT_EQ(category, 0u);
  ASSERT_TRUE(in.u16(&key) && in.i64(&value) && in.u8(&mode));
  EXPECT_EQ(key, 1235u);
  EXPECT_EQ(mode, 0u);
  // Only one entry was sent, so the reader has nothing left for another key.
  EXPECT_FALSE(in.u16(&key)) << "the entry of mode 1 and value 0 was sent";
  EXPECT_EQ(services.keyArchive.count({kAnn, 1234}), 0u);
}

TEST_F(FriendsTest, MultipleUserReadFreesOnlyWhatItsFlagsOwn) {
  SetUpPlayers();
  services.keyArchive[{kAnn, 1000}] = 77;
  services.keyArchive[{kBob, 1001}] = 5;
  services.keyArchive[{kBob, 1002}] = -1;
  // Owned: the task frees the three arrays (ASan's leak check sees them).
  auto* ids = static_cast<uint64_t*>(nhMemory::allocate(2 * sizeof(uint64_t)));
  auto* keys = static_cast<uint16_t*>(nhMemory::allocate(3 * sizeof(uint16_t)));
  auto* sets = static_cast<nhEntityIDKeyArchiveMap*>(nhMemory::allocate(2 * sizeof(nhEntityIDKeyArchiveMap)));
  ids[0] = kAnn;
  ids[1] = kBob;
  keys[0] = 1000;
  keys[1] = 1001;
  keys[2] = 1002;
  // The allocation is raw memory, so the maps have to be constructed in place before the task
  // fills them.
  new (&sets[0]) nhEntityIDKeyArchiveMap();
  new (&sets[1]) nhEntityIDKeyArchiveMap();
  auto* owned = nhNew<lfNetworkTaskReadMultipleUserKeyArchiveSets>(ids, 2, keys, 3, sets);
  // Ownership is given per array, and the task frees exactly those whose flag is set.
  owned->_ownsKeys = owned->_ownsUserIds = owned->_ownsResults = true;
  ASSERT_TRUE(run(ann, owned));
  ASSERT_TRUE(owned->getCompletedSuccessfully());
  EXPECT_EQ(owned->getResultCount(), 2u);
  EXPECT_EQ(sets[0].entityId, kAnn);
  // Only keys with a stored value come back: ann has one of the three, bob has two. A result has
  // to be looked up by its key, not by the position of the key in the request.
  ASSERT_EQ(sets[0].pairs.getCount(), 1u);
  EXPECT_EQ(sets[0].pairs[0].value, 77);
  ASSERT_EQ(sets[1].pairs.getCount(), 2u);
  EXPECT_EQ(sets[1].pairs[1].key, 1002u);
  EXPECT_EQ(sets[1].pairs[1].value, -1);
  kept.clear();  // destroyed here: frees what it owns

  // Not owned: the caller's arrays outlive the task.
  uint64_t myIds[1] = {kBob};
  uint16_t myKeys[1] = {1001};
  nhEntityIDKeyArchiveMap mySets[1];
  auto* borrowed = nhNew<lfNetworkTaskReadMultipleUserKeyArchiveSets>(myIds, 1, myKeys, 1, mySets);
  ASSERT_TRUE(run(ann, borrowed));
  kept.clear();
  // The task is already destroyed here, and its ownership flags were never set, so the ids and
  // results are still the caller's to read.
  EXPECT_EQ(myIds[0], kBob);
  ASSERT_EQ(mySets[0].pairs.getCount(), 1u);
  EXPECT_EQ(mySets[0].pairs[0].value, 5);
  // A missing array or count fails at start, without a request.
  const size_t before = requests(15, 5);
  // A user count of 0 is refused before anything is sent, so the number of requests stays the
  // same.
  auto* none = nhNew<lfNetworkTaskReadMultipleUserKeyArchiveSets>(myIds, 0, myKeys, 1, mySets);
  ASSERT_TRUE(run(ann, none));
  EXPECT_FALSE(none->getCompletedSuccessfully());
  EXPECT_EQ(requests(15, 5), before);
}

// ---- single friends calls ----

TEST_F(FriendsTest, BatchesOfNoIdsFailWithoutACall) {
  SetUpPlayers();
  const size_t before = services.handled.size();
  // Covers both ways of having no ids, a null array and a count of 0, including a null array with
  // a count of 3 and a valid pointer with count 0. For the single calls, user 0 plays the same
  // part.
  std::vector<lfNetworkTask*> tasks = {
      nhNew<lfNetworkTaskAcceptFriendInviteBatch>(nullptr, 3), nhNew<lfNetworkTaskDeclineFriendInviteBatch>(&kBob, 0),
      nhNew<lfNetworkTaskCancelFriendInviteBatch>(nullptr, 0), nhNew<lfNetworkTaskRemoveFriendBatch>(nullptr, 0),
      nhNew<lfNetworkTaskRemoveFriend>(0), nhNew<lfNetworkTaskSendFriendInvite>(0, nullptr)};
  for (lfNetworkTask* task : tasks) {
    ASSERT_TRUE(run(ann, task));
    EXPECT_FALSE(task->getCompletedSuccessfully()) << task->_label.getBuffer();
  }
  EXPECT_EQ(services.handled.size(), before);
}

TEST_F(FriendsTest, AShortFriendsReplyFillsOnlyWhatCame) {
  SetUpPlayers();
  services.friendLists[kAnn] = {{kBob, "bob", true, 2}, {77, std::string(90, 'n'), false, 1}};
  lfFriendInfo records[5];
  // A fill pattern that no answer would produce, so that untouched records can be recognised
  // afterwards.
  std::memset(records, 0xAB, sizeof(records));
  uint32_t count = 99;
  auto* task = nhNew<lfNetworkTaskGetFriendsList>(5, records, &count);
  ASSERT_TRUE(run(ann, task));
  ASSERT_TRUE(task->getCompletedSuccessfully());
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(records[0].userId, kBob);
  EXPECT_STREQ(records[0].userName, "bob");
  EXPECT_EQ(records[0].isOnline, 1);
  EXPECT_EQ(records[0].groupId, 2);
  // The server's name has 90 letters; 63 of them and the terminator fill the 64-byte field.
  EXPECT_EQ(std::strlen(records[1].userName), 63u) << "cut to its field, terminated";
  EXPECT_EQ(records[2].userId, 0xABABABABABABABABull) << "records after the reply are untouched";
  // A failed read writes nothing.
  services.failFriendsTask[5] = 9;
  // A value that the failed call must leave alone: the count is written only when the list has
  // arrived.
  count = 42;
  auto* failed = nhNew<lfNetworkTaskGetFriendsList>(5, records, &count);
  ASSERT_TRUE(run(ann, failed));
  EXPECT_FALSE(failed->getCompletedSuccessfully());
  EXPECT_EQ(count, 42u);
}

TEST_F(FriendsTest, ShortInvitationDataIsCopiedAsZerosAndNeverAutomatic) {
  SetUpPlayers();
  services.invitations = {{kBob, kAnn, std::string(100, 'x')},
                          {77, kAnn, inviteData("hi", "facebook", 1)},
                          {78, kAnn, inviteData("hi", "DIRECT", 0)}};
  lfFriendInvite invites[4] = {};
  uint32_t count = 0;
  // The server's data for bob is 100 bytes and thus shorter than an invitation. The task doesn't
  // copy such data in part, since fields past the end would be missing; it leaves the block
  // zeroed, which then has no automatic marker.
  auto* read = nhNew<lfNetworkTaskGetIncomingFriendInvites>(invites, &count, 4);
  ASSERT_TRUE(run(ann, read));
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(invites[0].userId, kBob);
  EXPECT_STREQ(invites[0].userName, "bob");
  for (uint8_t b : invites[0].data) ASSERT_EQ(b, 0);
  EXPECT_FALSE(lfIsAutoInvite(invites[0].data, lfInviteData::kSize));
  // The stored marker is in lower case, and it still has to count as automatic.
  EXPECT_TRUE(lfIsAutoInvite(invites[1].data, lfInviteData::kSize)) << "markers compare without regard to case";

  // Kept results (no buffer): only the two that are not automatic count,
  // added to what the count held.
  auto* kept = nhNew<lfNetworkTaskGetIncomingFriendInvites>(nullptr, nullptr, 100);
  ASSERT_TRUE(run(ann, kept));
  uint32_t notAutomatic = 10;
  EXPECT_EQ(kept->getNumInvites(true, &notAutomatic), 0);
  // The call adds to its output rather than setting it: 10 plus bob's and the DIRECT invitation
  // makes 12. Callers have to start from 0 if they want a plain count, as the next call does.
  EXPECT_EQ(notAutomatic, 12u);
  uint32_t all = 0;
  EXPECT_EQ(kept->getNumInvites(false, &all), 0);
  EXPECT_EQ(all, 3u);
  // Without an output the return value is the count itself, whereas with one it is a status, so 0
  // above means success and not "no invitations".
  EXPECT_EQ(kept->getNumInvites(false, nullptr), 3);
  // A failed read answers 6 and leaves the count.
  services.failFriendsTask[14] = 3;
  auto* failed = nhNew<lfNetworkTaskGetIncomingFriendInvites>(nullptr, nullptr, 100);
  ASSERT_TRUE(run(ann, failed));
  uint32_t left = 5;
  // With an output given, 6 reports the failed read and can't be confused with six invitations,
  // because the count goes elsewhere.
  EXPECT_EQ(failed->getNumInvites(true, &left), 6);
  EXPECT_EQ(left, 5u);
}

TEST_F(FriendsTest, TheOtherPlayerReadsTheInvitationLayout) {
  SetUpPlayers();
  uint8_t data[lfInviteData::kSize];
  // The message field takes 144 bytes, so of the 300 letters 143 are kept and byte 143 is the
  // terminator.
  lfInviteData::build(data, std::string(300, 'm').c_str(), "GAMECENTER", 3);
  ASSERT_TRUE(run(bob, nhNew<lfNetworkTaskSendFriendInvite>(kAnn, data)));
  lfFriendInvite invites[2] = {};
  uint32_t count = 0;
  ASSERT_TRUE(run(ann, nhNew<lfNetworkTaskGetIncomingFriendInvites>(invites, &count, 2)));
  ASSERT_EQ(count, 1u);
  const uint8_t* got = invites[0].data;
  EXPECT_EQ(invites[0].userId, kBob);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got)), std::string(143, 'm')) << "message cut, terminated";
  EXPECT_EQ(got[143], 0);
  // The marker has the 24 bytes from 144 to 167, the text "3" starts at 168, and the group is a
  // single number at byte 180. The text isn't the group: the batch test builds its data with group
  // 1 and finds "3" there too.
  EXPECT_STREQ(reinterpret_cast<const char*>(got + 144), "GAMECENTER");
  EXPECT_STREQ(reinterpret_cast<const char*>(got + 168), "3");
  EXPECT_EQ(got[180], 3);
  for (uint32_t i = 181; i < lfInviteData::kSize; ++i) ASSERT_EQ(got[i], 0) << i;
  EXPECT_TRUE(lfIsAutoInvite(got, lfInviteData::kSize));
  // A marker without a terminator is compared within its 24 bytes only.
  std::memset(data + 144, 'F', 24);
  // Puts a valid marker word directly behind the unterminated field. A comparison that ran over
  // the end of the field would read on into it.
  std::memcpy(data + 168, "FACEBOOK", 9);
  EXPECT_FALSE(lfIsAutoInvite(data, lfInviteData::kSize));
}

TEST_F(FriendsTest, ABatchInvitationCarriesTheDataToEveryRecipient) {
  SetUpPlayers();
  uint8_t data[lfInviteData::kSize];
  lfInviteData::build(data, "join us", "FACEBOOK", 1);
  const uint64_t to[2] = {kAnn, 77};
  // One data block serves both recipients. The server then holds an invitation for each of them,
  // although a single request was sent.
  auto* batch = nhNew<lfNetworkTaskSendFriendInviteBatch>(data, to, 2);
  ASSERT_TRUE(run(bob, batch));
  EXPECT_TRUE(batch->getCompletedSuccessfully());
  EXPECT_EQ(requests(9, 18), 1u) << "one request without a group";
  ASSERT_EQ(services.invitations.size(), 2u);
  for (const auto& invitation : services.invitations) {
    EXPECT_EQ(invitation.from, kBob);
    ASSERT_EQ(invitation.data.size(), lfInviteData::kSize);
    // Reads the text by its offset inside the stored block; the earlier fields have zeros in them,
    // so the string can't be searched from its start as plain text.
    EXPECT_STREQ(invitation.data.c_str() + 168, "3");
    EXPECT_TRUE(lfIsAutoInvite(reinterpret_cast<const uint8_t*>(invitation.data.data()), lfInviteData::kSize));
  }
  EXPECT_EQ(services.invitations[1].to, 77u);
}

// ---- sequences ----

TEST_F(FriendsTest, GroupsAreNamedInTurnAndAFailedNamingEndsTheSequence) {
  SetUpPlayers();
  // The array is indexed by group id, which is why it has four entries for three named groups.
  nhFriendGroupName groups[4];
  auto* named = nhNew<lfNetworkTaskCreateFriendGroupsSequence>(groups);
  ASSERT_TRUE(run(ann, named));
  EXPECT_TRUE(named->getCompletedSuccessfully());
  EXPECT_EQ(services.groupNames[kAnn],
            (std::map<uint8_t, std::string>{{1, "FACEBOOK"}, {2, "DIRECT"}, {3, "GAMECENTER"}}));
  EXPECT_EQ(groups[3].groupId, 3);
  EXPECT_EQ(groups[0].groupId, 0) << "group 0 is never named";

  services.failFriendsTask[8] = 12;
  const size_t before = requests(9, 8);
  auto* failed = nhNew<lfNetworkTaskCreateFriendGroupsSequence>(groups);
  ASSERT_TRUE(run(bob, failed));
  EXPECT_FALSE(failed->getCompletedSuccessfully());
  // The first naming is refused, and exactly one request was made, so the sequence didn't go on to
  // the remaining groups.
  EXPECT_EQ(requests(9, 8), before + 1);
}

TEST_F(FriendsTest, MetadataFlagsChooseTheKeysAndTheValuesAreMerged) {
  SetUpPlayers();
  services.friendLists[kAnn] = {{kBob, "bob", true, 1}, {77, "cy", false, 2}};
  // The archive stores 64-bit values and the record's fields are narrower: 0x100000005 keeps 5,
  // and 0x70001 in the next line keeps 1. The -2 after that fills a 64-bit field and reads back as
  // 0xFFFFFFFFFFFFFFFE.
  services.keyArchive[{kBob, 1000}] = 0x1'0000'0005;  // low 32 bits
  services.keyArchive[{kBob, 1001}] = 0x70001;        // low 16 bits
  services.keyArchive[{kBob, 1002}] = -2;
  lfFriendInfo records[4] = {};
  uint32_t count = 0;
  ASSERT_TRUE(run(ann, nhNew<lfNetworkTaskGetFriendsListWithMetaDataSequence>(4, 0, records, &count)));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(requests(15, 5), 0u) << "flags 0: no key archive read";

  // With all flags set, the sequence reads the friends first and then makes one key archive
  // request that names each friend and all three keys.
  auto* all = nhNew<lfNetworkTaskGetFriendsListWithMetaDataSequence>(4, 0xFFFFFFFFu, records, &count);
  ASSERT_TRUE(run(ann, all));
  EXPECT_TRUE(all->getCompletedSuccessfully());
  const lobbytest::Request* read = lastRequest(15, 5);
  ASSERT_NE(read, nullptr);
  wire::ByteReader in = read->reader();
  uint32_t users = 0, keyCount = 0;
  uint64_t a = 0, b = 0;
  uint16_t category = 9, k1 = 0, k2 = 0, k3 = 0;
  bool flag = true;
  // The request holds the number of users and their ids, a category, a boolean, the number of keys
  // and the keys. The chained && stops at the first field that can't be read, so later values
  // aren't trusted after a short request.
  ASSERT_TRUE(in.u32(&users) && in.u64(&a) && in.u64(&b) && in.u16(&category) && in.boolean(&flag) &&
              in.u32(&keyCount) && in.u16(&k1) && in.u16(&k2) && in.u16(&k3));
  EXPECT_EQ(users, 2u);
  EXPECT_EQ(a, kBob);
  EXPECT_EQ(keyCount, 3u);
  EXPECT_EQ((std::vector<uint16_t>{k1, k2, k3}), (std::vector<uint16_t>{1000, 1001, 1002}));
  EXPECT_EQ(records[0].lastOnlineTime, 5u);
  EXPECT_EQ(records[0].lastGamePlayed, 1u);
  EXPECT_EQ(records[0].gamesOwnedSet0, 0xFFFFFFFFFFFFFFFEull);
  // Friend 77 has nothing stored, and the merge goes by user id, so bob's values don't slip into
  // the next record.
  EXPECT_EQ(records[1].gamesOwnedSet0, 0u) << "a friend with no stored keys keeps zeros";

  // Flag 8 alone asks only for key 1001.
  ASSERT_TRUE(run(ann, nhNew<lfNetworkTaskGetFriendsListWithMetaDataSequence>(4, 8, records, &count)));
  wire::ByteReader one = lastRequest(15, 5)->reader();
  ASSERT_TRUE(one.u32(&users) && one.u64(&a) && one.u64(&b) && one.u16(&category) && one.boolean(&flag) &&
              one.u32(&keyCount) && one.u16(&k1));
  EXPECT_EQ(keyCount, 1u);
  EXPECT_EQ(k1, 1001u);
}

TEST_F(FriendsTest, ARefreshWithoutFriendsOrWithAFailedListStillPostsTheEvent) {
  SetUpPlayers();
  lfFriendCache cache;
  auto* empty = nhNew<lfNetworkTaskUpdateFriendCache>(kAnn, 0xFFFFFFFFu, &cache);
  ASSERT_TRUE(run(ann, empty));
  EXPECT_TRUE(empty->getCompletedSuccessfully());
  // Having no friends is a complete answer: the cache is valid with a count of 0, and no metadata
  // is asked for, since there are no ids to ask about.
  EXPECT_TRUE(cache._valid);
  EXPECT_FALSE(cache._updating);
  EXPECT_EQ(cache._count, 0u);
  auto updates = [&] { return std::count(loamfastEvents.begin(), loamfastEvents.end(), 28); };
  // run returns as soon as the task's callback has run, while the event is delivered when the
  // context is updated, so a few more rounds may be needed.
  runUntil([&] { return updates() == 1; });
  EXPECT_EQ(updates(), 1);
  EXPECT_EQ(requests(15, 5), 0u);

  services.friendLists[kAnn] = {{kBob, "bob", true, 1}};
  services.failFriendsTask[5] = 4;
  // A leftover count from an earlier list. The failed refresh has to clear it and end the updating
  // state, otherwise the cache would show old friends or refuse queries for good.
  cache._count = 3;
  auto* failed = nhNew<lfNetworkTaskUpdateFriendCache>(kAnn, 0, &cache);
  ASSERT_TRUE(run(ann, failed));
  EXPECT_FALSE(failed->getCompletedSuccessfully());
  EXPECT_FALSE(cache._valid);
  EXPECT_FALSE(cache._updating);
  EXPECT_EQ(cache._count, 0u);
  runUntil([&] { return updates() == 2; });
  EXPECT_EQ(updates(), 2);
}

TEST_F(FriendsTest, DisplayNameAnswersAreReadOverTheBytesReceived) {
  lfFriendCache cache;
  cache._count = 2;
  cache._friends[0].userId = 5;
  // The largest 64-bit id, which a double can't hold exactly, so a parser that went through
  // floating point would miss this friend.
  cache._friends[1].userId = 18446744073709551615ull;
  // Besides two usable names, the answer contains an id that isn't cached, a key that isn't a
  // number and a value that isn't text; the parser has to pass over all of them.
  const std::string answer = R"({"5":"Ann Example","18446744073709551615":")" + std::string(80, 'z') +
                             R"(","999":"nobody","x":"bad","7":3})";
  lfNetworkTaskUpdateFriendCache::parseDisplayNames(answer.data(), uint32_t(answer.size()), &cache);
  EXPECT_STREQ(cache._friends[0].displayName, "Ann Example");
  EXPECT_EQ(std::string(cache._friends[1].displayName), std::string(63, 'z'));
  // A full buffer without a terminator, and text that is not JSON.
  std::vector<char> full(lfNetworkTaskUpdateFriendCache::kResponseBytes, '{');
  // The buffer is filled to the last byte with no terminator, so parsing must stop at the given
  // length. The names read before stay in place when the text can't be used.
  lfNetworkTaskUpdateFriendCache::parseDisplayNames(full.data(), uint32_t(full.size()), &cache);
  lfNetworkTaskUpdateFriendCache::parseDisplayNames("[1,2]", 5, &cache);
  EXPECT_STREQ(cache._friends[0].displayName, "Ann Example");
  // The body: every cached id as a decimal text; none without friends.
  EXPECT_STREQ(cache.buildUserIdListJson().getBuffer(), R"(["5","18446744073709551615"])");
  cache._count = 0;
  EXPECT_EQ(cache.buildUserIdListJson().getLength(), 0u);
}

TEST_F(FriendsTest, CacheQueriesKeepTheirEdges) {
  cacheFriends({{kBob, 2}, {77, 1}, {78, 1}});
  lfFriendInfo out[4];
  uint32_t count = 9;
  // Starts at index 1 and allows ten, but just two of the three friends follow, so the count drops
  // from the preset 9 to 2.
  EXPECT_EQ(manager->getFriends(1, 10, out, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(out[0].userId, 77u);
  for (uint32_t start : {3u, 50u}) {
    count = 9;
    // A start at the end of the list or far behind it is no error: it gives success and no
    // records, which lets a caller page until the count is 0.
    EXPECT_EQ(manager->getFriends(start, 10, out, &count), 0);
    EXPECT_EQ(count, 0u);
  }
  EXPECT_EQ(manager->getFriends(0, 10, static_cast<lfFriendInfo*>(nullptr), &count), 6);
  // Preset to true, so the test can see that an unknown id changes nothing. Callers have to
  // initialise the output themselves, because the status is 0 in that case too.
  bool inGroup = true;
  EXPECT_EQ(manager->isFriendInGroup(12345, 2, &inGroup), 0);
  EXPECT_TRUE(inGroup) << "an uncached id leaves the output";
  EXPECT_EQ(manager->isFriendInGroup(kBob, 1, &inGroup), 0);
  EXPECT_FALSE(inGroup);
  // Unlike its neighbours, this call returns true for success and not a status code, so 0 and
  // false mean opposite things between them.
  EXPECT_EQ(manager->getFriendsInGroup(out, &count, 1), true);
  EXPECT_EQ(count, 2u);
  manager->_cache._updating = true;
  EXPECT_EQ(manager->getFriends(0, 10, out, &count), 6);
  EXPECT_EQ(manager->isFriendInGroup(kBob, 2, &inGroup), 6);
  EXPECT_FALSE(manager->getFriendsInGroup(out, &count, 1));
  EXPECT_FALSE(manager->_cache.removeFriend(77)) << "a removal while refreshing leaves the cache to the refresh";
  manager->_cache._updating = false;
  EXPECT_TRUE(manager->_cache.removeFriend(77));
  ASSERT_EQ(manager->_cache._count, 2u);
  EXPECT_EQ(manager->_cache._friends[1].userId, 78u) << "later records move down";
  // The slot freed at the end is zeroed, so no copy of the last friend remains behind the count.
  EXPECT_EQ(manager->_cache._friends[2].userId, 0u);
  // A cache owned by another user than the current one refuses.
  manager->_cache._owner = kAnn;
  // The current user is still 0 here while the cache now belongs to ann, so both reading and
  // refreshing are refused with 6.
  EXPECT_EQ(manager->getFriends(0, 10, out, &count), 6);
  EXPECT_EQ(manager->updateFriendCache(), 6);
}

TEST_F(FriendsTest, LogOnEventsOwnTheCacheOnceUntilALogOff) {
  // Hands the event to the manager directly, without the dispatcher, so its effect can be checked
  // at once. Code 1 is a log-on and code 3 a log-off.
  auto post = [&](int32_t code, uint64_t user) {
    lfLoamfastEvent event;
    event._code = code;
    event._userId = user;
    manager->handleEvent(&event);
  };
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  ASSERT_NE(monitor, nullptr);
  // An anonymous player: nothing is owned, the refresh answers 6.
  monitor->_signedIn = true;
  monitor->_lsgCredentials = ann.credentials;
  // Confirms that the monitor's fields above really make the player anonymous; without this the
  // checks below could pass for another reason.
  ASSERT_TRUE(monitor->isAnonymous(0));
  post(1, kAnn);
  EXPECT_EQ(manager->_cache._owner, 0u);
  EXPECT_EQ(manager->_groups._owner, 0u);
  EXPECT_EQ(manager->updateFriendCache(), 6);
  // Registered: the first user owns cache and groups until a log-off.
  monitor->_signedIn = false;
  monitor->_lsgCredentials = nullptr;
  ASSERT_FALSE(monitor->isAnonymous(0));
  post(1, kAnn);
  EXPECT_EQ(manager->_cache._owner, kAnn);
  EXPECT_EQ(manager->_groups._owner, kAnn);
  post(1, kBob);
  EXPECT_EQ(manager->_cache._owner, kAnn) << "a second user is ignored";
  // Ann owns the cache, but no session makes her the current user, so ownership alone isn't enough
  // for a refresh.
  EXPECT_EQ(manager->updateFriendCache(), 6) << "not the current user";
  post(3, kAnn);
  EXPECT_EQ(manager->_cache._owner, 0u);
  EXPECT_EQ(manager->_groups._owner, 0u);
  post(1, kBob);
  // The log-off cleared the owner, so bob's log-on is accepted now although the same event was
  // ignored before.
  EXPECT_EQ(manager->_cache._owner, kBob);
}

TEST_F(FriendsTest, UnlinkingWithoutTheMarkerLeavesTheSentInvitations) {
  SetUpPlayers();
  cacheFriends({{kBob, 1}, {77, 2}});
  services.friendLists[kAnn] = {{kBob, "bob", true, 1}, {77, "cy", true, 2}};
  services.friendLists[kBob] = {{kAnn, "ann", true, 1}};
  services.invitations = {{kAnn, 90, inviteData("hi", "FACEBOOK", 1)}, {91, kAnn, inviteData("x", "DIRECT", 0)}};
  // Unlinking removes the friends of the group and withdraws sent invitations, but the latter only
  // if an invitation with the group's marker has also been received. Here the only received one is
  // DIRECT, so the invitation to 90 stays.
  auto* unlink = nhNew<lfNetworkTaskUnlinkFriendsSequence>(kAnn, LF_FRIEND_GROUP_FACEBOOK);
  ASSERT_TRUE(run(ann, unlink));
  EXPECT_TRUE(unlink->getCompletedSuccessfully());
  EXPECT_EQ(services.friendLists[kAnn].size(), 1u) << "the FACEBOOK friend went";
  // Removing a friend takes effect for both players, so ann is gone from bob's list as well.
  EXPECT_TRUE(services.friendLists[kBob].empty());
  EXPECT_EQ(services.invitations.size(), 2u) << "no received FACEBOOK invitation: the sent one stays";
  EXPECT_EQ(requests(9, 12), 0u);

  // With a received one carrying the marker, both directions go.
  services.invitations.push_back({92, kAnn, inviteData("x", "FACEBOOK", 1)});
  // The cache is emptied, so this pass has no friends to remove and deals with the invitations
  // only.
  cacheFriends({});
  ASSERT_TRUE(run(ann, nhNew<lfNetworkTaskUnlinkFriendsSequence>(kAnn, LF_FRIEND_GROUP_FACEBOOK)));
  ASSERT_EQ(services.invitations.size(), 1u);
  // The invitations to 90 and from 92 are gone; the DIRECT one from 91 belongs to another group
  // and stays.
  EXPECT_EQ(services.invitations[0].from, 91u);

  // Removing a group while the cache updates fails at start.
  manager->_cache._updating = true;
  auto* busy = nhNew<lfNetworkTaskRemoveAllFriendsInGroup>(LF_FRIEND_GROUP_DIRECT);
  ASSERT_TRUE(run(ann, busy));
  EXPECT_FALSE(busy->getCompletedSuccessfully());
  // The DIRECT friend 77 is still there, so the refused task removed nobody.
  EXPECT_EQ(services.friendLists[kAnn].size(), 1u);
}

TEST_F(FriendsTest, RemovingFriendsExcludesOnlyAutomaticOnes) {
  SetUpPlayers();
  cacheFriends({{kBob, 2}, {77, 1}});
  services.friendLists[kAnn] = {{kBob, "bob", true, 2}, {77, "cy", true, 1}};
  // The last argument asks for the friend to be excluded from later automatic invitations, but for
  // a cached friend of the DIRECT group that request is skipped, with neither a read nor a write
  // of the list.
  auto* direct = nhNew<lfNetworkTaskRemoveFriendSequence>(kAnn, kBob, true);
  ASSERT_TRUE(run(ann, direct));
  EXPECT_TRUE(direct->getCompletedSuccessfully());
  EXPECT_EQ(requests(15, 1), 0u) << "a DIRECT friend is not excluded";
  EXPECT_EQ(requests(15, 2), 0u);

  // A FACEBOOK friend with 500 excluded: the oldest goes, the friend lands
  // at key 60500.
  std::vector<uint64_t> full;
  for (uint64_t i = 0; i < 500; ++i) full.push_back(5000 + i);
  // Ids 5000 to 5499 fill keys 60001 to 60500. Adding 77 drops 5000 and moves the others down one
  // key, so 60001 holds 5001, 60499 holds 5499, 60500 holds 77 and the count stays at 500.
  exclusionList(kAnn, full);
  auto* facebook = nhNew<lfNetworkTaskRemoveFriendSequence>(kAnn, 77, true);
  ASSERT_TRUE(run(ann, facebook));
  EXPECT_TRUE(facebook->getCompletedSuccessfully());
  EXPECT_EQ((services.keyArchive[{kAnn, 60000}]), 500);
  EXPECT_EQ((services.keyArchive[{kAnn, 60001}]), 5001);
  EXPECT_EQ((services.keyArchive[{kAnn, 60499}]), 5499);
  EXPECT_EQ((services.keyArchive[{kAnn, 60500}]), 77);
  EXPECT_TRUE(services.friendLists[kAnn].empty());

  // Below 500: two entries are written.
  exclusionList(kBob, {41});
  auto* more = nhNew<lfNetworkTaskRemoveFriendSequence>(kBob, 88, true);  // not cached: excluded
  ASSERT_TRUE(run(bob, more));
  // With room left, nothing has to move: the count becomes 2 and the new id goes to the key behind
  // the 41.
  EXPECT_EQ((services.keyArchive[{kBob, 60000}]), 2);
  EXPECT_EQ((services.keyArchive[{kBob, 60002}]), 88);
  // A failed removal takes its error code and writes nothing.
  services.failFriendsTask[4] = 33;
  auto* failed = nhNew<lfNetworkTaskRemoveFriendSequence>(kBob, 89, true);
  ASSERT_TRUE(run(bob, failed));
  EXPECT_FALSE(failed->getCompletedSuccessfully());
  EXPECT_EQ(failed->_errorCode, 33);
  // The list is extended only after the removal has succeeded, so user 89 was not added.
  EXPECT_EQ((services.keyArchive[{kBob, 60000}]), 2);
}

TEST_F(FriendsTest, InvitingLiftsAnExclusionAndAPendingAutomaticInvitationStopsIt) {
  SetUpPlayers();
  exclusionList(kBob, {30, kAnn, 31});
  uint8_t data[lfInviteData::kSize];
  lfInviteData::build(data, "hello", "DIRECT", 0);
  auto* invite = nhNew<lfNetworkTaskSendFriendInviteSequence>(kBob, kAnn, data);
  ASSERT_TRUE(run(bob, invite));
  EXPECT_TRUE(invite->getCompletedSuccessfully());
  // Ann's id is taken out of the middle: 31 moves from 60003 to 60002 and the count drops from 3
  // to 2.
  EXPECT_EQ((services.keyArchive[{kBob, 60000}]), 2);
  EXPECT_EQ((services.keyArchive[{kBob, 60001}]), 30);
  EXPECT_EQ((services.keyArchive[{kBob, 60002}]), 31);
  EXPECT_EQ((services.keyArchive[{kBob, 60003}]), 0) << "the last id key holds 0";
  // Ann's side reads bob's invitation.
  lfFriendInvite got[2] = {};
  uint32_t count = 0;
  ASSERT_TRUE(run(ann, nhNew<lfNetworkTaskGetIncomingFriendInvites>(got, &count, 2)));
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(got[0].data), "hello");

  // An automatic invitation to ann pending: nothing is sent, with success.
  services.invitations = {{kBob, kAnn, inviteData("auto", "FACEBOOK", 1)}};
  const size_t sends = requests(9, 1);
  auto* again = nhNew<lfNetworkTaskSendFriendInviteSequence>(kBob, kAnn, data);
  ASSERT_TRUE(run(bob, again));
  // Skipping the send is a success, because the recipient already has an invitation from this
  // player; the unchanged request count shows that nothing went out.
  EXPECT_TRUE(again->getCompletedSuccessfully());
  EXPECT_EQ(requests(9, 1), sends);
  // A pending direct one does not stop it.
  services.invitations = {{kBob, kAnn, inviteData("d", "DIRECT", 0)}};
  ASSERT_TRUE(run(bob, nhNew<lfNetworkTaskSendFriendInviteSequence>(kBob, kAnn, data)));
  EXPECT_EQ(requests(9, 1), sends + 1);
}

TEST_F(FriendsTest, AutomaticInvitationsAreAcceptedGroupedOrDeclined) {
  SetUpPlayers();
  // User 66 is on ann's exclusion list, so this automatic invitation is declined, while those from
  // bob and 68 are accepted.
  exclusionList(kAnn, {66});
  services.invitations = {{kBob, kAnn, inviteData("a", "GAMECENTER", 3)},
                          {66, kAnn, inviteData("b", "FACEBOOK", 1)},
                          {67, kAnn, inviteData("c", "DIRECT", 0)},
                          {68, kAnn, inviteData("d", "facebook", 1)}};
  // The task stores an array that it allocates itself in this pointer and its length in the count.
  // The caller owns the array afterwards and frees it with nhMemory::deallocate.
  nhKeyValuePair* slot = nullptr;
  uint32_t slotCount = 0;
  auto* accept = nhNew<lfNetworkTaskAcceptAllIncomingAutoInvites>(kAnn, &slot, &slotCount);
  ASSERT_TRUE(run(ann, accept));
  EXPECT_TRUE(accept->getCompletedSuccessfully());
  ASSERT_EQ(services.invitations.size(), 1u) << "the DIRECT one is neither accepted nor declined";
  EXPECT_EQ(services.invitations[0].from, 67u);
  const auto& friends = services.friendLists[kAnn];
  ASSERT_EQ(friends.size(), 2u);
  EXPECT_EQ(friends[0].userId, kBob);
  // The new friend goes into the group that the invitation's marker stands for: GAMECENTER gives
  // 3, and "facebook", again in lower case, gives 1.
  EXPECT_EQ(friends[0].group, 3);
  EXPECT_EQ(friends[1].userId, 68u);
  EXPECT_EQ(friends[1].group, 1);
  EXPECT_EQ(services.friendLists[kBob].size(), 1u) << "bob sees ann as a friend";
  // The exclusion list went to the slots.
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slotCount, 1u);
  // The archive value is signed and ids are unsigned, so it is converted back before the
  // comparison.
  EXPECT_EQ(uint64_t(slot[0].value), 66u);
  nhMemory::deallocate(slot);
  // Without slots, user 0 fails to start.
  auto* nobody = nhNew<lfNetworkTaskAcceptAllIncomingAutoInvites>(0);
  ASSERT_TRUE(run(ann, nobody));
  EXPECT_FALSE(nobody->getCompletedSuccessfully());
}

}  // namespace
