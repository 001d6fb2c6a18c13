// A registered player's friends through the layer's front on loopback: the
// account scripts log the player on, the lobby stand-in answers the friends
// service for this player and for another player's side (bob, who sent and
// receives invitations there), the account services answer the display
// names.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "online/content/friends.h"
#include "online/content/social.h"
#include "online/services/config/online_config.h"
#include "online/services/front/flat_interface.h"
#include "online/services/front/front.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/network/network_context.h"
#include "online/testing/account_scripts.h"
#include "online/testing/analytics_service.h"
#include "online/testing/lobby_services.h"
#include "online/testing/test_https_server.h"
#include "online/testing/test_lobby_server.h"
#include "platform/directories/directories.h"
#include "platform/keychain/secret_store.h"
#include "platform/shell/device_identifiers.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;

TEST(OnlineFriends, ARegisteredPlayersFriendsOnLoopback) {
  nhCore::init(true);
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  PlatformKeychain::SecretStore::setFolderOverride((scratch.path() + "/keychain").c_str());
  static constexpr uint8_t kId[16] = {3, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  PlatformShell::DeviceIdentifiers::setOverride(PlatformShell::DeviceIdentifiers::VENDOR, 0, kId);
  {
    constexpr uint64_t kBob = 1002;
    lobbytest::TestServer lobbyServer(lobbytest::TestServer::Mode::Lobby);
    // Needs the lobby server's port, so the lobby server is built first. The number is the
    // loopback address that authHosts names below.
    lobbytest::TestServer authServer(lobbytest::TestServer::Mode::Auth, 0x7F000002u, lobbyServer.port());
    ASSERT_TRUE(authServer.listening());
    lobbytest::LobbyServices services;
    services.attach(lobbyServer);
    services.publisherFiles["sample.xml"] = "<config version=\"1\" loamfastId=\"12\"/>";
    // The id comes from the authentication reply, so the friend lists and archive keys below are
    // filed under the same id that lfGetUserId reports after the log-on.
    const uint64_t user = authServer.authReply.userId;
    services.perUserFriends = true;
    services.users[&lobbyServer] = user;
    services.userNames = {{user, "anna"}, {kBob, "bob"}};
    httptest::TestHttpsServer https;
    httptest::AccountScripts scripts;
    scripts.attach(https, authServer);
    httptest::AccountServices accounts;
    accounts.attach(https);
    setCaBundlePath(https.authorityPath().c_str());
    lfServerSettings settings;
    settings.domains[0] = "127.0.0.1:" + std::to_string(https.port());
    setServerSettings(settings);
    lfPrimaryLobbySettings lobby;
    lobby.authHosts[0] = "127.0.0.2";
    lobby.lobbyHosts[0] = "127.0.0.1";
    lobby.port = lobbyServer.port();
    setPrimaryLobbySettings(lobby);

    lfInitParameters parameters;
    lfGetDefaultInitParameters(&parameters);
    std::strcpy(parameters.titleName, "sample");
    std::strcpy(parameters.appVersion, "1.0");
    parameters.friendPollOptions = 0xFFFFFFFFu;
    ASSERT_EQ(lfInitialize(&parameters), 0);
    auto pump = [&] {
      lfUpdate();
      lobbyServer.pump();
      authServer.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // The condition is tested before the clock and once more after the loop, so one that comes
    // true in the last round still counts.
    auto pumpUntil = [&](const std::function<bool()>& done) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!done() && std::chrono::steady_clock::now() < deadline) pump();
      return done();
    };
    ASSERT_TRUE(pumpUntil([] { return lfGetUserConnectionStatus() == LF_LOGGED_IN_ANONYMOUSLY_ONLINE; }));
    EXPECT_EQ(lfUpdateFriendCache(), 4) << "anonymous";
    lfFriendsManager* friends = lfFriendsManager::getInstance();
    ASSERT_NE(friends, nullptr);
    EXPECT_EQ(friends->_cache._owner, 0u) << "an anonymous log-on owns nothing";

    ASSERT_EQ(lfLogOn("anna", "secret-password"), 0);
    ASSERT_TRUE(pumpUntil([] { return lfGetUserConnectionStatus() == LF_LOGGED_IN_REGISTERED_ONLINE; }));
    ASSERT_EQ(lfGetUserId(), user);
    // The log-on named the groups and refreshed the (empty) cache.
    ASSERT_TRUE(pumpUntil([&] { return services.groupNames[user].size() == 3 && friends->_cache._valid; }));
    EXPECT_EQ(friends->_cache._owner, user);
    EXPECT_EQ(services.groupNames[user][2], "DIRECT");
    EXPECT_TRUE(accounts.received(httptest::AccountServices::GET_DISPLAY_NAMES).empty())
        << "a refresh without friends asks for no names";

    // Friends with metadata and display names.
    services.friendLists[user] = {{kBob, "bob", true, 2}, {77, "cy", false, 1}};
    // Key 1000 holds a player's last login, which is how 1234 comes back as bob's lastOnlineTime.
    services.keyArchive[{kBob, 1000}] = 1234;
    // The answer names bob, leaves out 77 and adds an id 5 that is no friend; the friend count
    // below must still be 2.
    accounts.setAnswer(httptest::AccountServices::GET_DISPLAY_NAMES, 200, R"({"1002":"Bob Builder","5":"x"})");
    auto lists = [&] {
      size_t n = 0;
      for (const auto& r : services.handled) n += r.service == 9 && r.task == 5;
      return n;
    };
    // Taken before the refresh, because the log-on already listed friends once and left _valid
    // true. Without this count the wait below could be met by the old cache.
    const size_t listed = lists();
    ASSERT_EQ(lfUpdateFriendCache(), 0);
    // The call above returning 0 does not yet show a running refresh, so the test waits for
    // _updating before it expects the refusal 7.
    ASSERT_TRUE(pumpUntil([&] { return friends->_cache._updating; }));
    EXPECT_EQ(lfUpdateFriendCache(), 7) << "a refresh is running";
    ASSERT_TRUE(pumpUntil([&] { return lists() > listed && friends->_cache._valid && !friends->_cache._updating; }));
    lfFriendInfo info[4] = {};
    uint32_t count = 0;
    ASSERT_EQ(friends->getFriends(0, 4, info, &count), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(info[0].displayName, "Bob Builder");
    EXPECT_EQ(info[0].lastOnlineTime, 1234u);
    const auto bodies = accounts.received(httptest::AccountServices::GET_DISPLAY_NAMES);
    ASSERT_FALSE(bodies.empty());
    // The ids travel as JSON strings in friend list order, and back() picks the latest request.
    EXPECT_EQ(bodies.back(), R"(["1002","77"])");
    lfFriendRecord records[4] = {};
    ASSERT_EQ(lfGetFriends(0, 4, records, &count), 0);
    EXPECT_STREQ(records[1].name, "cy");

    // A negative handle or a refused start returns at once as an invalid handle. The handle stays
    // with the caller, who still has to pass it to lfEndTask.
    auto runHandle = [&](int16_t handle) {
      if (handle < 0 || lfStartTask(handle) != 0) return LF_TASK_INVALID_HANDLE;
      pumpUntil([&] { return lfIsTaskComplete(handle); });
      lfTaskStatus status = LF_TASK_NOT_IN_USE;
      lfGetTaskStatus(handle, &status);
      return status;
    };
    // Removing the FACEBOOK friend excludes them and drops the record.
    int16_t removal = lfBeginRemoveFriend(77, true);
    EXPECT_EQ(runHandle(removal), LF_TASK_SUCCESS);
    EXPECT_EQ(lfEndTask(&removal), 0);
    EXPECT_EQ(friends->_cache._count, 1u);
    // Key 60000 holds the number of excluded ids and the ids follow from 60001: here one entry,
    // 77.
    EXPECT_EQ((services.keyArchive[{user, 60000}]), 1);
    EXPECT_EQ((services.keyArchive[{user, 60001}]), 77);
    // An invitation to bob, as bob's side reads it.
    int16_t invite = lfBeginSendFriendInvite("hello bob", kBob);
    EXPECT_EQ(runHandle(invite), LF_TASK_SUCCESS);
    EXPECT_EQ(lfEndTask(&invite), 0);
    ASSERT_EQ(services.invitations.size(), 1u);
    const std::string& data = services.invitations[0].data;
    // An invitation is a block of 1024 bytes whatever the text's length: the text from offset 0,
    // the group marker from 144 and a further string from 168, each ended by a zero byte.
    ASSERT_EQ(data.size(), 1024u);
    EXPECT_EQ(services.invitations[0].to, kBob);
    EXPECT_STREQ(data.c_str(), "hello bob");
    EXPECT_STREQ(data.c_str() + 144, "DIRECT");
    EXPECT_STREQ(data.c_str() + 168, "3");
    // Bob's invitations to anna: one automatic, one of 100 bytes.
    std::string automatic(1024, '\0');
    // Eight zero bytes give way to eight letters, so the block keeps its 1024 bytes and the zero
    // after the marker ends it.
    automatic.replace(144, 8, "FACEBOOK");
    // Replaces the invitation sent above. The second one has 100 bytes and so does not reach the
    // marker at offset 144; it counts as not automatic.
    services.invitations = {{kBob, user, automatic}, {88, user, std::string(100, 'q')}};
    char unused[8];
    int16_t incoming = lfBeginGetIncomingFriendInvites(unused, 0, 100);
    EXPECT_EQ(runHandle(incoming), LF_TASK_SUCCESS);
    uint32_t received = 0;
    EXPECT_EQ(lfGetNumIncomingFriendInvites(incoming, 0, &received), 0);
    EXPECT_EQ(received, 1u) << "only the invitation that is not automatic counts";
    EXPECT_EQ(lfEndTask(&incoming), 0);
    EXPECT_EQ(lfShutdown(), 0);
    // These settings belong to the process, so a later test would otherwise inherit ports of
    // servers that are gone.
    setPrimaryLobbySettings(lfPrimaryLobbySettings{});
    setServerSettings(lfServerSettings{});
    setCaBundlePath("/etc/ssl/certs/ca-certificates.crt");
  }
  PlatformShell::DeviceIdentifiers::clearOverrides();
  PlatformKeychain::SecretStore::setFolderOverride(nullptr);
  PlatformDirectories::Directories::setBaseOverride(nullptr);
  nhCore::init(true);
  nhCore::quit();
  EXPECT_EQ(nhMallocMemory::getTotalBytes(), 0u) << "blocks left after the friends run";
}
