// The small lobby services: every request as the server decodes it, and
// their result records read from replies.

#include <gtest/gtest.h>

#include <cstring>

#include "lobby_test_support.h"
#include "online/sdk/nhLobby/nhDML/nh_dml.h"
#include "online/sdk/nhLobby/nhFriends/nh_friends.h"
#include "online/sdk/nhLobby/nhKeyArchive/nh_key_archive.h"
#include "online/sdk/nhLobby/nhMessaging/nh_messaging.h"
#include "online/sdk/nhLobby/nhMobilePush/nh_mobile_push.h"
#include "online/sdk/nhLobby/nhStorage/nh_storage.h"
#include "online/sdk/nhLobby/nhTitleUtilities/nh_title_utilities.h"

using namespace lobbytest;
using sdktest::LogCapture;

namespace {

// The typed arguments of a request as text: "u32 20, str 'x', blob 2:ab".
std::string describe(const wire::Bytes& arguments) {
  wire::ByteReader in(arguments);
  std::string out;
  auto add = [&](const std::string& s) { out += (out.empty() ? "" : ", ") + s; };
  while (in.left() && !in.failed()) {
    uint8_t code = in.peek();
    switch (code) {
      case wire::kBool: {
        bool v;
        if (in.boolean(&v)) add(std::string("bool ") + (v ? "1" : "0"));
        break;
      }
      case wire::kUInt8: {
        uint8_t v;
        if (in.u8(&v)) add("u8 " + std::to_string(v));
        break;
      }
      case wire::kUInt16: {
        uint16_t v;
        if (in.u16(&v)) add("u16 " + std::to_string(v));
        break;
      }
      case wire::kUInt32: {
        uint32_t v;
        if (in.u32(&v)) add("u32 " + std::to_string(v));
        break;
      }
      case wire::kInt64: {
        int64_t v;
        if (in.i64(&v)) add("i64 " + std::to_string(v));
        break;
      }
      case wire::kUInt64: {
        uint64_t v;
        if (in.u64(&v)) add("u64 " + std::to_string(v));
        break;
      }
      case wire::kString: {
        std::string v;
        if (in.str(&v)) add("str '" + v + "'");
        break;
      }
      case wire::kBlob: {
        wire::Bytes v;
        if (in.blob(&v)) add("blob " + std::to_string(v.size()) + ":" + std::string(v.begin(), v.begin() + long(v.size() < 6 ? v.size() : 6)));
        break;
      }
      case wire::kArrayBase + wire::kUInt64: {
        std::vector<uint64_t> v;
        if (in.u64Array(&v)) {
          std::string s = "array[";
          for (size_t i = 0; i < v.size(); ++i) {
            if (i) s += ",";
            s += std::to_string(v[i]);
          }
          add(s + "]");
        }
        break;
      }
      default:
        add(std::string("?").append(std::to_string(code)));
        return out;
    }
  }
  if (in.failed()) add("<unreadable>");
  return out;
}

class Catalogue : public LoggedInTest {
 protected:
  void SetUp() override {
    LoggedInTest::SetUp();
    login();
    holdRequests();
  }
  const Request& lastRequest(size_t before) {
    EXPECT_TRUE(run([&] { return server.requests.size() > before; }));
    return server.requests.back();
  }
  uint64_t replied = 0;
};

struct Row {
  const char* name;
  std::function<void(nhLobbyService&, nhReference<nhRemoteTask>*)> call;
  int service, task;
  const char* arguments;
};

TEST_F(Catalogue, EveryRequestAsTheServerDecodesIt) {
  LogCapture log;
  static nhFriendshipProposal proposals[2];
  proposals[0].userId = 1;
  proposals[0].data[0] = 'd';
  proposals[0].dataLength = 1;
  proposals[1].userId = 2;
  static nhFriendshipProposal incoming[4];
  static nhFriend friends[4];
  static nhFileInfo files[4];
  static nhFileData file;
  static nhTimeStamp stamp;
  static nhMailHeader headers[4];
  static nhMailData mails[2];
  static nhDMLUserData user;
  static nhKeyValuePair pairs[3] = {nhKeyValuePair(1, 0, 1), nhKeyValuePair(2, 5, 1), nhKeyValuePair(3, 0, 2)};
  static nhEntityIDKeyArchiveMap maps[2];
  static const uint64_t ids[2] = {7, 8};
  static const uint16_t keys[1] = {5};
  static uint8_t mail[1500];
  std::memset(mail, 'm', sizeof(mail));
  nhFriendGroupName group;
  group.groupId = 3;
  std::strcpy(group.name, "mates");
  nhFriendGroupName longGroup;
  std::memset(longGroup.name, 'g', sizeof(longGroup.name));  // no terminator within 33
  const std::vector<Row> rows = {
      {"propose with data", [](nhLobbyService& s, auto* t) { s.getFriends()->proposeFriendship(t, 5, "hi", 2); }, 9, 1,
       "u64 5, blob 2:hi"},
      {"propose without data", [](nhLobbyService& s, auto* t) { s.getFriends()->proposeFriendship(t, 5, nullptr, 0); }, 9,
       1, "u64 5"},
      {"proposals without a group", [](nhLobbyService& s, auto* t) { s.getFriends()->proposeFriendships(t, -1, proposals, 2); },
       9, 18, "u64 1, blob 1:d, u64 2"},
      {"proposals with group 3", [](nhLobbyService& s, auto* t) { s.getFriends()->proposeFriendships(t, 3, proposals, 2); },
       9, 24, "u32 3, u64 1, blob 1:d, u64 2"},
      {"withdraw", [](nhLobbyService& s, auto* t) { s.getFriends()->withdrawProposals(t, ids, 2); }, 9, 22, "u64 7, u64 8"},
      {"outgoing from 5", [](nhLobbyService& s, auto* t) { s.getFriends()->getOutgoingProposals(t, incoming, 4, 5); }, 9,
       12, "u32 4, u32 5"},
      {"incoming, no offset", [](nhLobbyService& s, auto* t) { s.getFriends()->getIncomingProposals(t, incoming, 4, -1); },
       9, 14, "u32 4"},
      {"accept", [](nhLobbyService& s, auto* t) { s.getFriends()->acceptProposals(t, ids, 2); }, 9, 19, "u64 7, u64 8"},
      {"reject", [](nhLobbyService& s, auto* t) { s.getFriends()->rejectProposals(t, ids, 1); }, 9, 20, "u64 7"},
      {"remove one", [](nhLobbyService& s, auto* t) { s.getFriends()->removeFriend(t, 9); }, 9, 4, "u64 9"},
      {"remove some", [](nhLobbyService& s, auto* t) { s.getFriends()->removeFriends(t, ids, 2); }, 9, 21, "u64 7, u64 8"},
      {"friends, maximum 20 and offset -1", [](nhLobbyService& s, auto* t) { s.getFriends()->getFriends(t, friends, 20, -1); },
       9, 5, "u32 20"},
      {"group name", [&](nhLobbyService& s, auto* t) { s.getFriends()->setGroupName(t, group); }, 9, 8, "u8 3, str 'mates'"},
      {"a group name of 33 characters", [&](nhLobbyService& s, auto* t) { s.getFriends()->setGroupName(t, longGroup); }, 9,
       8, "u8 0, str 'gggggggggggggggggggggggggggggggg'"},
      {"friends to a group", [](nhLobbyService& s, auto* t) { s.getFriends()->addFriendsToGroup(t, ids, 2, 2); }, 9, 28,
       "array[7,8], u8 2"},
      {"publisher files with a filter",
       [](nhLobbyService& s, auto* t) { s.getStorage("pub")->listAllPublisherFiles(t, files, 1, 30, 2, "*.xml"); }, 10, 6,
       "u32 1, u16 30, u16 2, str '*.xml'"},
      {"publisher files", [](nhLobbyService& s, auto* t) { s.getStorage("pub")->listAllPublisherFiles(t, files, 1, 4, 0, nullptr); },
       10, 6, "u32 1, u16 4, u16 0"},
      {"a publisher file", [](nhLobbyService& s, auto* t) { s.getStorage("pub")->getPublisherFile(t, "dlcerts.bin", &file); },
       10, 7, "str 'dlcerts.bin'"},
      {"server time", [](nhLobbyService& s, auto* t) { s.getTitleUtilities()->getServerTime(t, &stamp); }, 12, 6, ""},
      {"key archive write", [](nhLobbyService& s, auto* t) { s.getKeyArchive()->write(t, 42, 0, pairs, 3); }, 15, 1,
       "u64 42, u16 0, u16 2, i64 5, u8 1, u16 3, i64 0, u8 2"},
      {"key archive read", [](nhLobbyService& s, auto* t) { s.getKeyArchive()->read(t, 42, 0, false, pairs, 2); }, 15, 2,
       "u64 42, u16 0, bool 0, u16 1, u16 2"},
      {"key archive read of several",
       [](nhLobbyService& s, auto* t) { s.getKeyArchive()->readMultipleEntityIDs(t, ids, 2, 0, false, keys, 1, maps); }, 15,
       5, "u32 2, u64 7, u64 8, u16 0, bool 0, u32 1, u16 5"},
      {"mail headers", [](nhLobbyService& s, auto* t) { s.getMessaging()->getMailHeaders(t, 0, 4, true, headers); }, 6, 1,
       "u32 0, u32 4, bool 1"},
      {"mails", [](nhLobbyService& s, auto* t) { s.getMessaging()->getMails(t, false, ids, 2, mails); }, 6, 9,
       "bool 0, u64 7, u64 8"},
      {"1500 bytes of mail", [](nhLobbyService& s, auto* t) { s.getMessaging()->sendMail(t, mail, 1500, ids, 1); }, 6, 4,
       "blob 1024:mmmmmm, u64 7"},
      {"device token",
       [](nhLobbyService& s, auto* t) { s.getApplePushNotification()->registerDeviceToken(t, "\x01\x02\x03", 3, 0, 0); }, 37,
       1, "str 'AQID', u64 0"},
      {"user data", [](nhLobbyService& s, auto* t) { s.getDML()->getUserData(t, &user); }, 27, 2, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    size_t before = server.requests.size();
    nhReference<nhRemoteTask> task;
    row.call(*service, &task);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getStatus(), NH_PENDING);
    const Request& r = lastRequest(before);
    EXPECT_EQ(int(r.service), row.service);
    EXPECT_EQ(int(r.task), row.task);
    EXPECT_EQ(describe(r.arguments), row.arguments);
    EXPECT_TRUE(r.frame.checksOut) << r.frame.fault;
  }
  EXPECT_TRUE(log.has("Exceeded maximum mail size, data will be truncated."));
  EXPECT_TRUE(log.has("nhMessaging::sendMail is deprecated, use nhMail::sendMail instead."));
  EXPECT_TRUE(log.has("String was not null terminated. Data will be truncated."));
}

TEST_F(Catalogue, AnArgumentThatCannotBeWrittenStartsNoTask) {
  LogCapture log;
  nhReference<nhRemoteTask> task;
  const uint64_t absent[1] = {UINT64_MAX};  // inside an array an absent value cannot be written
  service->getFriends()->addFriendsToGroup(&task, absent, 1, 1);
  EXPECT_FALSE(task);
  EXPECT_TRUE(log.has("Failed to write param into buffer"));
  EXPECT_EQ(log.channelOf("Failed to write param into buffer"), "warn/lobby/friends");
}

TEST_F(Catalogue, ResultRecordsReadFromReplies) {
  using W = wire::ByteWriter;
  auto reply = [&](uint32_t count, const wire::Bytes& results) {
    ASSERT_TRUE(run([&] { return server.requests.size() > replied; }));
    ++replied;
    server.replyTask(replied, 0, TestServer::resultBlock(count, count, results));
  };

  nhFriendshipProposal incoming[2];
  nhReference<nhRemoteTask> t;
  service->getFriends()->getIncomingProposals(&t, incoming, 2, 0);
  reply(1, W().u64(3).str("zoe").blob(wire::Bytes{'h', 'e', 'y'}).bytes());
  ASSERT_TRUE(waitFor(t));
  EXPECT_EQ(incoming[0].userId, 3u);
  EXPECT_STREQ(incoming[0].name, "zoe");
  EXPECT_EQ(incoming[0].dataLength, 3u);

  nhMailHeader headers[1];
  service->getMessaging()->getMailHeaders(&t, 0, 1, false, headers);
  reply(1, W().u64(4).str("sender").u64(99).u32(128).u32(1).bytes());
  ASSERT_TRUE(waitFor(t));
  EXPECT_EQ(headers[0].mailId, 99u);
  EXPECT_EQ(headers[0].mailSize, 128u);
  EXPECT_STREQ(headers[0].senderName, "sender");

  uint8_t mailBytes[4];
  nhMailData mails[1];
  mails[0].data = mailBytes;
  mails[0].length = sizeof(mailBytes);
  const uint64_t one[1] = {99};
  service->getMessaging()->getMails(&t, false, one, 1, mails);
  reply(1, W().u64(99).blob(wire::Bytes{'a', 'b', 'c', 'd', 'e', 'f'}).bytes());
  ASSERT_TRUE(waitFor(t));
  EXPECT_EQ(mails[0].id, 99u);
  EXPECT_EQ(mails[0].length, 6u);  // the blob's size, of which 4 bytes fit
  EXPECT_EQ(std::memcmp(mailBytes, "abcd", 4), 0);

  // Key archive maps: pairs appended; a count the bytes cannot hold fails.
  nhEntityIDKeyArchiveMap maps[2];
  const uint64_t entities[2] = {1, 2};
  const uint16_t keys[2] = {10, 11};
  service->getKeyArchive()->readMultipleEntityIDs(&t, entities, 2, 0, false, keys, 2, maps);
  reply(2, W().u64(1).u16(2).u16(10).i64(-5).u16(11).i64(6).u64(2).u16(9000).u16(10).bytes());
  ASSERT_TRUE(waitFor(t));
  ASSERT_EQ(maps[0].pairs.getCount(), 2u);
  EXPECT_EQ(maps[0].pairs[0].value, -5);
  EXPECT_EQ(maps[0].pairs[1].key, 11);
  EXPECT_EQ(maps[1].entityId, 2u);
  EXPECT_EQ(maps[1].pairs.getCount(), 0u);

  // The data-mining record with and without its optional value.
  for (bool optional : {false, true}) {
    nhDMLUserData user;
    service->getDML()->getUserData(&t, &user);
    W w;
    w.str("en").str("a").str("b").str("c").f32(1.5f).f32(-2.0f);
    if (optional) w.u32(77);
    w.str("tail");
    reply(1, w.bytes());
    ASSERT_TRUE(waitFor(t));
    EXPECT_EQ(user.optionalValue, optional ? 77u : 0u);
    EXPECT_STREQ(user.text5, "tail");
    EXPECT_EQ(user.value2, -2.0f);
  }

  // File descriptions: visibility 2 until read, 0 when the read stopped
  // before it.
  nhFileInfo files[2];
  EXPECT_EQ(files[0].visibility, 2);
  service->getStorage("pub")->listAllPublisherFiles(&t, files, 0, 2, 0, nullptr);
  reply(2, W().u32(10).u64(5).u32(1).u32(2).boolean(true).u64(6).str("a.xml").u32(11).u64(7).bytes());
  ASSERT_TRUE(waitFor(t));
  EXPECT_EQ(files[0].visibility, 1);
  EXPECT_STREQ(files[0].fileName, "a.xml");
  EXPECT_EQ(files[1].fileSize, 11u);
  EXPECT_EQ(files[1].visibility, 0);

  nhFriendGroupName names[1];
  nhReference<nhRemoteTask> g;
  // Group names read with capacity 32: 31 characters are kept.
  nhRemoteTaskManager* manager = service->getTaskManager();
  nhReference<nhTaskByteBuffer> request = nhNew<nhTaskByteBuffer>(8u, true);
  uint8_t serviceId = 9;
  request->writeBuffer(&serviceId, 1);
  request->writeUInt8(99);
  ASSERT_EQ(manager->startTask(&g, request), 0u);
  g->setTaskResult(names, 1);
  reply(1, W().u8(1).str(std::string(40, 'n')).bytes());
  ASSERT_TRUE(waitFor(g));
  EXPECT_EQ(std::strlen(names[0].name), 31u);
}

}  // namespace
