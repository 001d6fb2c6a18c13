// The framework's online manager on the real online layer, against the
// loopback lobby, authentication and account stand-ins: the manager starts
// the layer from its settings, its paced update logs the player on, and the
// scripts' user-cache natives reach the layer's store.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_function.h"
#include "core/runtime/memory/core_startup.h"
#include "framework/app/device_system.h"
#include "framework/memory/memory_system.h"
#include "online/framework/loamfast_online_layer.h"
#include "online/sdk/nhCore/nh_core.h"
#include "online/services/config/online_config.h"
#include "online/services/platform/lf_files.h"
#include "online/services/store/key_value_store.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/front/front.h"
#include "online/services/front/init_parameters.h"
#include "online/services/loamfast/loamfast_interface.h"
#include "online/services/loamfast/loamfast_manager.h"
#include "online/testing/account_scripts.h"
#include "online/testing/lobby_services.h"
#include "online/testing/test_https_server.h"
#include "online/testing/test_lobby_server.h"
#include "platform/directories/directories.h"
#include "platform/keychain/secret_store.h"
#include "platform/shell/device_identifiers.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "tests/online/services/online_test_support.h"

namespace {

using DotNet::DotNetData;

// Runs an interface native by name with the given argument slots (slot 0
// empty).
DotNetData callNative(const char* name, std::vector<DotNetData> arguments) {
  // Slot 0 is filled even when the caller gives nothing, so a call with {} still passes a frame of
  // one slot. With "level" and 3 the frame holds three slots: empty, "level", 3.
  arguments.insert(arguments.begin(), DotNetData());
  Core::kwMetaFunction* function = LoamfastInterfaceBindings::getClassMetaSafe()->getMetaFunction(name);
  DotNetData result;
  // EXPECT_NE records the failure but lets the function go on, so the null check after it is what
  // prevents the dereference. ASSERT_NE can't stand here because it needs a function that returns
  // void.
  EXPECT_NE(function, nullptr) << name;
  if (function == nullptr) return result;
  DotNet::DotNetMethodCall call{};
  call._parameters = arguments.data();
  // The first word of the stored function pointer holds the native's address. The native writes
  // its answer through the last argument, so result stays a default value if nothing is written.
  reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0])(&call, nullptr, &result);
  return result;
}
DotNetData text(const char* t) { return DotNetData(Core::kwStringRef(t)); }
DotNetData integer(int32_t i) {
  DotNetData d;
  d.setInt(i);
  return d;
}

// Before the layer starts every forwarded call answers "not started" (1) or
// its failure value, and leaves what it was handed as it was.
TEST(OnlineLayerLoopback, TheAdapterForwardsBeforeTheStart) {
  OnlineLayer& layer = LoamfastOnline::getLayer();
  // The expectations that follow hold only while the layer is stopped, so a layer left running by
  // another test in the same process ends this one at once.
  ASSERT_FALSE(loamfast::lfIsStarted());
  // These start values are marks: a getter that wrote to its output despite failing would change
  // 7, 2.5 or "kept" and be caught after the loop.
  int32_t value = 7;
  float number = 2.5f;
  char buffer[16] = "kept";
  uint32_t size = sizeof buffer;
  // The calls run in the order listed while the array is being built. The loop then compares the
  // collected codes, so one wrong answer doesn't hide the others and its name is printed.
  const std::pair<const char*, int32_t> statuses[] = {
      {"setCloudStorageSettings", layer.setCloudStorageSettings(1, 0, 4)},
      {"setFacebookAppRequest", layer.setFacebookAppRequest("t", "m")},
      {"registerAdditionalLobby", layer.registerAdditionalLobby()},
      {"checkSharedCredentials", layer.checkSharedCredentials()},
      {"getUserCacheVariableAsInt", layer.getUserCacheVariableAsInt("level", &value)},
      {"getRemoteVariableAsFloat", layer.getRemoteVariableAsFloat("rate", &number)},
      {"getRemoteVariableAsString", layer.getRemoteVariableAsString("motd", buffer, &size)},
      {"setUserCacheVariableAsString", layer.setUserCacheVariableAsString("hero", "x")},
      {"contentClearFailedManifestName", layer.contentClearFailedManifestName()},
      {"retryFailedContent", layer.retryFailedContent()},
      {"enableFacebook", layer.enableFacebook(true)},
      {"clearMakeGoodReward", layer.clearMakeGoodReward()},
      {"preloadUserInterface", layer.preloadUserInterface(1)},
  };
  for (const auto& [name, status] : statuses) EXPECT_EQ(status, 1) << name;
  EXPECT_EQ(value, 7);
  EXPECT_EQ(number, 2.5f);
  EXPECT_STREQ(buffer, "kept");

  const uint64_t recipient = 5;
  OnlineMailRecord mails[2] = {};
  uint32_t count = 9;
  // The calls that begin an operation answer -1 instead of a status code, since their normal
  // result is a handle-like number and 1 could not be told apart from one.
  EXPECT_EQ(layer.beginGetMails(2, mails, 2, &count, 0, 1), -1);
  EXPECT_EQ(layer.beginSendMail(2, &recipient, &mails[0]), -1);
  EXPECT_EQ(layer.beginGetServerTime(2, nullptr), -1);
  EXPECT_EQ(layer.beginGetServerTime(-1, nullptr), -1);
  EXPECT_EQ(layer.beginTransitionAnonymousCloudStorage(), -1);
  OnlineFriendRecord friends[3];
  EXPECT_EQ(layer.getFriends(friends, 3, &count, true), 1);
  // The count went in as 9 and must come back as 0, so that a caller who loops over it without
  // looking at the status reads no records.
  EXPECT_EQ(count, 0u);
  // A null buffer gives 3 although the layer is stopped, so the argument check comes before the
  // "not started" answer of 1. The file info call with a null record follows the same order.
  EXPECT_EQ(layer.getFriends(nullptr, 3, &count, false), 3);
  OnlineCloudFileInfo info;
  EXPECT_NE(layer.getCloudStorageFileInfo("slot0", &info), 0);
  EXPECT_EQ(layer.getCloudStorageFileInfo("slot0", nullptr), 3);
  EXPECT_EQ(layer.getCloudStorageConnectionStatus(), 0);
  OnlineMakeGoodReward reward;
  EXPECT_EQ(layer.getMakeGoodReward(&reward), 1);
  EXPECT_EQ(reward.timestamp, 0u);
  char message[8] = "old";
  EXPECT_NE(layer.getEmergencyMessage("en", message, sizeof message), 0);
  // Unlike the remote string getter, which left "kept" alone, this call empties its buffer on
  // failure, and "old" must not survive.
  EXPECT_EQ(message[0], '\0');
  // Analytics is not started: 1, with or without pairs.
  const OnlineTextPair pairs[] = {{"level", "3"}, {nullptr, nullptr}};
  // The count of 2 includes the pair of null pointers, and the next call has a null array with a
  // count of 5. Neither may change the answer.
  EXPECT_EQ(layer.analyticsLogEvent("start", pairs, 2, 0), 1);
  EXPECT_EQ(layer.analyticsLogEvent("start", nullptr, 5, 0), 1);
  EXPECT_EQ(layer.analyticsLogEmberlinEvent("start", pairs, 2), 1);
}

TEST(OnlineLayerLoopback, TheManagerLogsOnAndTheScriptsKeepValues) {
  MemorySystem::computeBudgetsFor(0, nullptr);
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  MemorySystem::getInstance();
  LoamfastOnline::install();
  // Declared in the outer scope so that the directory outlives the servers, the manager and the
  // overrides that point into it; the overrides are cleared before it is destroyed.
  ScratchDirectory scratch;
  PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
  PlatformKeychain::SecretStore::setFolderOverride((scratch.path() + "/keychain").c_str());
  // A fixed identifier gives the layer the same device identity on every run, whatever machine the
  // test runs on.
  static constexpr uint8_t kId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  PlatformShell::DeviceIdentifiers::setOverride(PlatformShell::DeviceIdentifiers::VENDOR, 0, kId);
  {
    // The inner scope destroys the servers and their scripts before the process-wide overrides are
    // cleared. This server comes first because the next one needs its port.
    lobbytest::TestServer lobbyServer(lobbytest::TestServer::Mode::Lobby);
    // The lobby settings have one port field for both kinds of host, so the two servers share a
    // port number and differ in loopback address. That port was chosen for the other address and
    // may be taken on this one, hence the check that follows.
    lobbytest::TestServer authServer(lobbytest::TestServer::Mode::Auth, 0x7F000002u, lobbyServer.port());
    ASSERT_TRUE(authServer.listening());
    lobbytest::LobbyServices services;
    services.attach(lobbyServer);
    services.publisherFiles["sample.xml"] = "<config version=\"1\" loamfastId=\"12\"/>";
    httptest::TestHttpsServer https;
    httptest::AccountScripts scripts;
    scripts.attach(https, authServer);
    // The test server's certificate comes from its own authority, so the client must be pointed at
    // that authority before the first HTTPS request or the handshake fails.
    loamfast::setCaBundlePath(https.authorityPath().c_str());
    loamfast::lfServerSettings server;
    // The port is known only once the server is up, so the domain string is built at run time.
    server.domains[0] = "127.0.0.1:" + std::to_string(https.port());
    loamfast::setServerSettings(server);
    loamfast::lfPrimaryLobbySettings lobby;
    lobby.authHosts[0] = "127.0.0.2";
    lobby.lobbyHosts[0] = "127.0.0.1";
    lobby.port = lobbyServer.port();
    loamfast::setPrimaryLobbySettings(lobby);

    // Before the start the natives answer their failure values.
    EXPECT_FALSE(callNative("setUserCacheVariableAsIntWrapped_Internal", {text("level"), integer(3)}).getBool());

    LoamfastManager* manager = LoamfastManager::getInstance();
    manager->initialize();  // no settings file: the defaults, the layer stays off
    ASSERT_NE(manager->_loamfastSettings, nullptr);
    EXPECT_FALSE(loamfast::lfIsStarted());
    // Ends the run with default settings, so that the next start begins from a stopped manager.
    manager->deinitialize();

    // Settings that switch the layer on start it.
    LoamfastSettings* settings = LoamfastSettings::instantiateFromPool(nullptr);
    ASSERT_NE(settings, nullptr);
    settings->_enableLoamfast = true;
    settings->_titleName = Core::kwStringRef("sample");
    manager->initializeWith(settings);
    // Drops the test's own reference; the pointer isn't used after this.
    settings->release();
    ASSERT_TRUE(loamfast::lfIsStarted());
    // A steady clock isn't moved by changes to the system time, and the limit turns a stalled
    // logon into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto ready = [&] {
      return callNative("getConnectedWrapped_Internal", {}).getBool() && manager->getUserConnectionStatus() == 3;
    };
    while (!ready() && std::chrono::steady_clock::now() < deadline) {
      // Each pass gives the manager 20 ms of its own time but sleeps for only about 1 ms, so its
      // paced steps can come round up to twenty times faster than real time. Both servers are
      // pumped on this thread between updates, so requests and replies advance together.
      manager->update(0.02f);
      lobbyServer.pump();
      authServer.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop also ends at the deadline, so the connection is checked again before anything
    // relies on it.
    ASSERT_TRUE(callNative("getConnectedWrapped_Internal", {}).getBool());
    EXPECT_EQ(manager->getUserConnectionStatus(), 3);  // anonymous online, through the events
    EXPECT_EQ(callNative("getUserConnectionStatusWrapped_Internal", {}).getInt(), 3);

    // The counts are static, so they are zeroed here to make the totals below cover this block
    // alone: two writes, and two reads for "level" and "hero".
    LoamfastInterface::resetUserCacheCounts();
    EXPECT_TRUE(callNative("setUserCacheVariableAsIntWrapped_Internal", {text("level"), integer(3)}).getBool());
    EXPECT_TRUE(callNative("setUserCacheVariableAsStringWrapped_Internal", {text("hero"), text("Tamsin")}).getBool());
    // The fallback of 0 differs from the stored 3, so falling back would show.
    EXPECT_EQ(callNative("getUserCacheVariableAsIntWrapped_Internal", {text("level"), integer(0)}).getInt(), 3);
    DotNetData hero = callNative("getUserCacheVariableAsStringWrapped_Internal", {text("hero"), text("none")});
    ASSERT_NE(hero.getString(), nullptr);
    EXPECT_STREQ(hero.getString(), "Tamsin");
    EXPECT_EQ(callNative("getUserCacheVariableAsIntWrapped_Internal", {text("absent"), integer(-7)}).getInt(), -7);
    EXPECT_EQ(LoamfastInterface::getUserCacheWrites(), 2);
    EXPECT_EQ(LoamfastInterface::getUserCacheReads(), 2);  // the absent key does not count
    EXPECT_NE(callNative("getUserIdWrapped_Internal", {}).getObject(), nullptr);

    // The adapter's other calls reach the started layer: the values the
    // scripts stored, the layer's own refusals for what is not set up.
    OnlineLayer& layer = LoamfastOnline::getLayer();
    char heroText[8] = {};
    // On input the size is the buffer's capacity. "Tamsin" needs seven bytes with its terminator
    // and fits in eight.
    uint32_t heroSize = sizeof heroText;
    EXPECT_EQ(layer.getUserCacheVariableAsString("hero", heroText, &heroSize), 0);
    EXPECT_STREQ(heroText, "Tamsin");
    EXPECT_EQ(layer.getUserCacheVariableAsString(nullptr, heroText, &heroSize), 3);
    EXPECT_EQ(layer.setUserCacheVariableAsString("hero", nullptr), 3);
    int32_t absent = 11;
    EXPECT_NE(layer.getRemoteVariableAsInt("absent", &absent), 0);
    EXPECT_EQ(absent, 11);
    OnlineFriendRecord friends[2];
    uint32_t friendCount = 5;
    // The count goes in as 5 and must be 0 after the refusal, as it was before the start.
    EXPECT_NE(layer.getFriends(friends, 2, &friendCount, false), 0);  // anonymous: no friends list
    EXPECT_EQ(friendCount, 0u);
    const OnlineTextPair pairs[] = {{"level", "3"}};
    EXPECT_EQ(layer.analyticsLogEvent("level_start", pairs, 1, 0), 0);
    // A null array is accepted with a count of 3 and logged like an event without pairs.
    EXPECT_EQ(layer.analyticsLogEvent("level_start", nullptr, 3, 0), 0);

    // The device system activates the pending content, puts it on trial and
    // mounts the active manifest's archives through the installed source.
    {
      loamfast::lfKeyValueStore* store = loamfast::lfKeyValueStore::getInstance();
      ASSERT_NE(store, nullptr);
      constexpr int32_t kPersistent = loamfast::LF_STORAGE_PERSISTENT;
      nhString resources;
      // The store picks the path inside its download cache. The file written there holds an empty
      // JSON list, and the braces around the stream close it before activation can read it.
      store->getDownloadCachePath(resources, "urdat_loopback.json");
      ASSERT_NE(resources.getLength(), 0u);
      { std::ofstream(resources.getBuffer()) << "[]"; }
      // With this name and the resource path stored, the layer reports a pending update below.
      ASSERT_EQ(store->setString("PendingManifestName", "m.xml", kPersistent), 0);
      ASSERT_EQ(store->setString("PendingUserResourceFilename", resources.getBuffer(), kPersistent), 0);
      // The stored file name differs from the entry's name "pack.kwa", so the mounted path shows
      // which of the two is used.
      const char* const packName = "pack.kwa_0000000000000000000000000000000000000000";
      // Of the three entries only this one may be mounted: notes.txt is no .kwa archive and
      // differs in its seventh argument, and old.kwa belongs to another manifest.
      ASSERT_EQ(store->putManifestEntry("m.xml", "pack.kwa", "base", packName, 1, 4, 0, 0), 0);
      ASSERT_EQ(store->putManifestEntry("m.xml", "notes.txt", "base", "notes.txt", 1, 4, 1, 0), 0);
      ASSERT_EQ(store->putManifestEntry("other.xml", "old.kwa", "base", "old.kwa", 1, 4, 0, 0), 0);
      std::string documents = loamfast::getDocumentsDirectory();
      // Cuts one trailing slash, and tests for an empty string first because back() on one is
      // undefined.
      if (!documents.empty() && documents.back() == '/') documents.pop_back();
      DeviceSystem::setDocumentsDirectory(documents.c_str());
      // Static storage lets the lambda reach the list without a capture. It survives a repeated
      // run of the test, so it is cleared before use.
      static std::vector<std::string> mounted;
      mounted.clear();
      DeviceSystem::setArchiveMounter([](const char* path) {
        mounted.emplace_back(path);
        return 0;
      });
      EXPECT_TRUE(layer.contentIsUpdatePending());
      DeviceSystem device;
      // This one call activates the manifest, marks it as on trial and mounts its archives; the
      // checks after it take these effects in turn.
      device.mountDownloadedArchives();
      nhString active;
      EXPECT_EQ(store->getStringValue("ActiveContentManifestName", active, kPersistent), 0);
      EXPECT_STREQ(active.getBuffer(), "m.xml");
      int32_t onTrial = 0;
      EXPECT_EQ(store->getInt("DeleteActiveManifest", &onTrial, kPersistent), 0);
      EXPECT_EQ(onTrial, 1) << "validation on first load is the settings' default";
      EXPECT_FALSE(layer.contentIsUpdatePending());
      ASSERT_EQ(mounted.size(), 1u);
      // The mounter receives a path relative to the parent of Documents, not the absolute scratch
      // path.
      EXPECT_EQ(mounted[0], std::string("../Documents/DownloadCache/") + packName);
      EXPECT_EQ(layer.contentUnmarkActiveManifestForDeleteOnActivate(), 0);
      // Both hooks are process-wide, so they are taken back while the documents string is still
      // alive.
      DeviceSystem::setArchiveMounter(nullptr);
      DeviceSystem::setDocumentsDirectory(nullptr);
    }

    // Stopping the manager also stops the layer it started, as the next check confirms.
    manager->deinitialize();
    EXPECT_FALSE(loamfast::lfIsStarted());
    // The settings are process-wide too; left in place, they would send a later test to ports
    // whose servers are gone.
    loamfast::setPrimaryLobbySettings(loamfast::lfPrimaryLobbySettings{});
    loamfast::setServerSettings(loamfast::lfServerSettings{});
    loamfast::setCaBundlePath("/etc/ssl/certs/ca-certificates.crt");
  }
  PlatformShell::DeviceIdentifiers::clearOverrides();
  PlatformKeychain::SecretStore::setFolderOverride(nullptr);
  PlatformDirectories::Directories::setBaseOverride(nullptr);
  setOnlineLayer(nullptr);
  Core::kwCoreShutdown();
}

}  // namespace
