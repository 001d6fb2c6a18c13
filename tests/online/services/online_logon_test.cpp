// The whole anonymous log-on on loopback through the layer's front: the
// account script hands out lobby credentials, the authentication stand-in
// accepts them, the lobby stand-in logs the player in, the lobby manager
// sees it connected to every lobby and the logon reward ends at status 3;
// a registered log-on then ends at status 4.
// No log line carries the secrets the stand-ins handed out.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "online/services/config/online_config.h"
#include "online/services/front/flat_interface.h"
#include "online/services/front/front.h"
#include "online/services/front/log_subscriber.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/platform/lf_identity.h"
#include "online/testing/account_scripts.h"
#include "online/testing/lobby_services.h"
#include "online/testing/test_https_server.h"
#include "online/testing/test_lobby_server.h"
#include "online/testing/tier_lobby.h"
#include "online/services/store/key_value_store.h"
#include "platform/directories/directories.h"
#include "platform/keychain/secret_store.h"
#include "platform/shell/device_identifiers.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;

namespace {

std::vector<std::string>* gLines = nullptr;
// The sink is a plain function without a context argument, so it finds its target through gLines.
// A line arriving while gLines is null is dropped; otherwise its text is copied into the vector.
void captureLine(const char* line) {
  if (gLines) gLines->push_back(line);
}

}  // namespace

// One session is carried from the anonymous to the registered status without a restart, so the
// second log-on starts from a layer that is already online.
TEST(OnlineLogon, AnonymousThenRegisteredLogOnOnLoopback) {
  nhCore::init(true);
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  PlatformKeychain::SecretStore::setFolderOverride((scratch.path() + "/keychain").c_str());
  static constexpr uint8_t kId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  PlatformShell::DeviceIdentifiers::setOverride(PlatformShell::DeviceIdentifiers::VENDOR, 0, kId);
  std::vector<std::string> lines;
  // The pointer is set before the sink is installed and cleared after the sink is removed, so
  // captureLine cannot write to a vector that is gone.
  gLines = &lines;
  lfLogSubscriber::setStandardOutputSink(&captureLine);
  {
    lobbytest::TestServer lobbyServer(lobbytest::TestServer::Mode::Lobby);
    lobbytest::TestServer authServer(lobbytest::TestServer::Mode::Auth, 0x7F000002u, lobbyServer.port());
    ASSERT_TRUE(authServer.listening());
    lobbytest::LobbyServices services;
    services.attach(lobbyServer);
    // The file name follows titleName, and the id 12 returns in the archive checks below: as the
    // value of key 1001 and as bit 12 of key 1002.
    services.publisherFiles["sample.xml"] = "<config version=\"1\" loamfastId=\"12\"/>";
    httptest::TestHttpsServer https;
    httptest::AccountScripts scripts;
    scripts.attach(https, authServer);
    setCaBundlePath(https.authorityPath().c_str());
    lfServerSettings settings;
    settings.domains[0] = "127.0.0.1:" + std::to_string(https.port());
    setServerSettings(settings);
    lfPrimaryLobbySettings lobby;
    lobby.authHosts[0] = "127.0.0.2";
    lobby.lobbyHosts[0] = "127.0.0.1";
    lobby.port = lobbyServer.port();
    // The addresses are in place before lfInitialize, so the first connections already go to
    // loopback.
    setPrimaryLobbySettings(lobby);

    lfInitParameters parameters;
    lfGetDefaultInitParameters(&parameters);
    std::strcpy(parameters.titleName, "sample");
    std::strcpy(parameters.appVersion, "1.0");
    parameters.activationLogEnabled = 1;
    ASSERT_EQ(lfInitialize(&parameters), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lfGetUserConnectionStatus() != LF_LOGGED_IN_ANONYMOUSLY_ONLINE && std::chrono::steady_clock::now() < deadline) {
      lfUpdate();
      lobbyServer.pump();
      authServer.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(lfGetUserConnectionStatus(), LF_LOGGED_IN_ANONYMOUSLY_ONLINE);
    EXPECT_NE(lfGetUserId(), 0u);
    EXPECT_TRUE(lfIsAnonymous());

    // The server's time over the primary lobby, through a task handle.
    services.serverTime = 1712345678;
    // The task writes its answer here, so the variable has to outlive the task.
    uint32_t serverTime = 0;
    int16_t timeTask = lfBeginGetServerTime(0, &serverTime);
    ASSERT_GE(timeTask, 0);
    // Tier 2 is the title tier, which this configuration does not have. The result -1 is no
    // handle, so there is nothing to start or end.
    EXPECT_EQ(lfBeginGetServerTime(2, &serverTime), -1) << "no title tier";
    ASSERT_EQ(lfStartTask(timeTask), 0);
    // Bounded by rounds instead of a clock: 5000 rounds of at least one millisecond give the task
    // five seconds or more. The authentication server is not stepped, as the request goes over the
    // lobby connection that already stands.
    for (int i = 0; i < 5000 && !lfIsTaskComplete(timeTask); ++i) {
      lfUpdate();
      lobbyServer.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Starts at a value other than success, so a status that was never written could not pass the
    // check.
    lfTaskStatus timeStatus = LF_TASK_NOT_IN_USE;
    EXPECT_EQ(lfGetTaskStatus(timeTask, &timeStatus), 0);
    EXPECT_EQ(timeStatus, LF_TASK_SUCCESS);
    EXPECT_EQ(serverTime, 1712345678u);
    EXPECT_EQ(lfEndTask(&timeTask), 0);
    const uint8_t token[3] = {7, 8, 9};
    EXPECT_EQ(lfRegisterDeviceToken(token, sizeof(token)), 6) << "no title lobby";

    // A registered log-on from there: account credentials, then registered
    // lobby credentials, ending at status 4.
    ASSERT_EQ(lfLogOn("anna", "secret-password"), 0);
    // A new deadline, so that time spent on the anonymous log-on is not taken from this one.
    const auto registeredDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lfGetUserConnectionStatus() != LF_LOGGED_IN_REGISTERED_ONLINE &&
           std::chrono::steady_clock::now() < registeredDeadline) {
      lfUpdate();
      lobbyServer.pump();
      authServer.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(lfGetUserConnectionStatus(), LF_LOGGED_IN_REGISTERED_ONLINE);
    EXPECT_FALSE(lfIsAnonymous());
    // The registered player came online: the last login (the server's time)
    // and the title's keys 1001 (its id) and 1002 (its bit) reach the key
    // archive of the stand-in.
    const uint64_t userId = lfGetUserId();
    // Uses count because operator[] would insert a zero for a missing key, and the polling loop
    // would then see the key as stored.
    auto stored = [&](uint16_t key) { return services.keyArchive.count({userId, key}) != 0; };
    // The registered status can show before the three writes have arrived, so the test waits for
    // all of them before it compares values.
    for (int i = 0; i < 5000 && !(stored(1000) && stored(1001) && stored(1002)); ++i) {
      lfUpdate();
      lobbyServer.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto value = [&](uint16_t key) { return services.keyArchive[std::make_pair(userId, key)]; };
    EXPECT_EQ(value(1001), 12);
    // The title's id selects the bit: 1 shifted by 12 is 4096. The shift is done in 64 bits, as
    // the archive's values are.
    EXPECT_EQ(value(1002), int64_t(1) << 12);
    // The last login is the lobby's time, 1712345678 as set above, and not the clock of the
    // machine running the test.
    EXPECT_EQ(value(1000), int64_t(services.serverTime));
    // Shutting down first means that the lines written during the shutdown are searched as well.
    EXPECT_EQ(lfShutdown(), 0);
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find(scripts.ticket), std::string::npos) << line;
      EXPECT_EQ(line.find("secret-password"), std::string::npos) << line;
      // A URL logged together with its query string would contain a question mark, so this catches
      // request parameters other than the two texts searched for above.
      EXPECT_EQ(line.find('?'), std::string::npos) << line;
    }
    setPrimaryLobbySettings(lfPrimaryLobbySettings{});
    setServerSettings(lfServerSettings{});
    setCaBundlePath("/etc/ssl/certs/ca-certificates.crt");
  }
  lfLogSubscriber::setStandardOutputSink(nullptr);
  gLines = nullptr;
  PlatformShell::DeviceIdentifiers::clearOverrides();
  PlatformKeychain::SecretStore::setFolderOverride(nullptr);
  PlatformDirectories::Directories::setBaseOverride(nullptr);
  nhCore::init(true);
  nhCore::quit();
  EXPECT_EQ(nhMallocMemory::getTotalBytes(), 0u) << "blocks left at the end of the log-on";
}

// A title configuration with a title tier: the player logs on to the
// primary lobby and to the title tier's stand-in, the client parameters
// come from the title lobby, and only then is the player online; the title
// tier answers the server time and takes the device token.
TEST(OnlineLogon, TheTitleTierLobbyJoinsTheLogOn) {
  nhCore::init(true);
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  PlatformKeychain::SecretStore::setFolderOverride((scratch.path() + "/keychain").c_str());
  static constexpr uint8_t kId[16] = {9, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  PlatformShell::DeviceIdentifiers::setOverride(PlatformShell::DeviceIdentifiers::VENDOR, 0, kId);
  {
    lobbytest::TestServer lobbyServer(lobbytest::TestServer::Mode::Lobby);
    lobbytest::TestServer authServer(lobbytest::TestServer::Mode::Auth, 0x7F000002u, lobbyServer.port());
    // The tier lobby works with the authentication server, so it is built after it. It must also
    // exist before the configuration is written, because lsgElement supplies the piece that
    // describes it.
    lobbytest::TierLobby title(authServer);
    ASSERT_TRUE(authServer.listening());
    ASSERT_TRUE(title.listening());
    lobbytest::LobbyServices services;
    services.attach(lobbyServer);
    services.publisherFiles["sample.xml"] = "<config version=\"1\" loamfastId=\"12\"><platform ios=\"true\">" +
                                            title.lsgElement(19001, "title") + "</platform></config>";
    title.services.publisherFiles["parameters.xml"] =
        R"(<config version="4"><platform ios="true"><param name="greeting" type="string">hi</param></platform></config>)";
    title.services.serverTime = 1723456789;
    httptest::TestHttpsServer https;
    httptest::AccountScripts scripts;
    scripts.attach(https, authServer);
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
    ASSERT_EQ(lfInitialize(&parameters), 0);
    // Steps the title lobby too; with it left out, the log-on would wait for a lobby that never
    // answers.
    auto pumpAll = [&] {
      lfUpdate();
      lobbyServer.pump();
      authServer.pump();
      title.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lfGetUserConnectionStatus() != LF_LOGGED_IN_ANONYMOUSLY_ONLINE && std::chrono::steady_clock::now() < deadline) {
      pumpAll();
    }
    ASSERT_EQ(lfGetUserConnectionStatus(), LF_LOGGED_IN_ANONYMOUSLY_ONLINE);
    EXPECT_TRUE(lfIsFullyConnected());
    EXPECT_TRUE(title.lobby.hasClient()) << "the title tier was joined";
    ASSERT_NE(lfLSGManager::getInstance(), nullptr);
    // The id 19001 given to lsgElement has travelled through the configuration file into the
    // manager's entry for tier 2.
    EXPECT_EQ(lfLSGManager::getInstance()->getTierTitleId(2), 19001u);
    // The client parameters are read from the title lobby.
    char value[8] = {};
    for (int i = 0; i < 2000; ++i) {
      // Set again on each try, because the call receives the size by pointer and may change it.
      uint32_t size = sizeof(value);
      if (lfGetRemoteVariableAsString("greeting", value, &size) == 0) break;
      pumpAll();
    }
    EXPECT_STREQ(value, "hi");
    uint32_t size = sizeof(value);
    EXPECT_EQ(lfGetRemoteVariableAsString("greeting", value, nullptr), 3);
    EXPECT_NE(lfGetRemoteVariableAsString("absent", value, &size), 0);
    bool listed = false;
    for (const auto& request : title.services.handled) listed |= request.service == 10 && request.task == 6;
    EXPECT_TRUE(listed);

    uint32_t serverTime = 0;
    // The same call for tier 2 gave -1 in the test above; with a title lobby it yields a handle.
    int16_t timeTask = lfBeginGetServerTime(2, &serverTime);
    ASSERT_GE(timeTask, 0);
    ASSERT_EQ(lfStartTask(timeTask), 0);
    for (int i = 0; i < 5000 && !lfIsTaskComplete(timeTask); ++i) pumpAll();
    EXPECT_EQ(serverTime, 1723456789u);
    EXPECT_EQ(lfEndTask(&timeTask), 0);
    const uint8_t token[3] = {7, 8, 9};
    // Accepted with 0 here, where the configuration without a title lobby gave 6.
    EXPECT_EQ(lfRegisterDeviceToken(token, sizeof(token)), 0);
    EXPECT_EQ(lfShutdown(), 0);
    setPrimaryLobbySettings(lfPrimaryLobbySettings{});
    setServerSettings(lfServerSettings{});
    setCaBundlePath("/etc/ssl/certs/ca-certificates.crt");
  }
  PlatformShell::DeviceIdentifiers::clearOverrides();
  PlatformKeychain::SecretStore::setFolderOverride(nullptr);
  PlatformDirectories::Directories::setBaseOverride(nullptr);
  nhCore::init(true);
  nhCore::quit();
  EXPECT_EQ(nhMallocMemory::getTotalBytes(), 0u) << "blocks left at the end of the log-on";
}
