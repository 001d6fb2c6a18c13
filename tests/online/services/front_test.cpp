// The online layer's front: start, update and shut-down, and its log lines.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "online/content/cloud_storage_manager.h"
#include "online/content/deployment.h"
#include "online/content/social.h"
#include "online/content/web.h"
#include "online/services/front/flat_interface.h"
#include "online/services/front/front.h"
#include "online/services/front/log_subscriber.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/store/key_value_store.h"
#include "online/services/tasks/lobby_tasks.h"
#include "online/services/tasks/network_task_manager.h"
#include "online/services/tasks/task_handle_table.h"
#include "online/services/platform/lf_files.h"
#include "platform/directories/directories.h"
#include "platform/keychain/secret_store.h"
#include "platform/shell/application.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;

namespace {

// The sink is a plain function pointer without a user argument, so the current test's line list is
// reached through this global. It is null between tests, and captureFrontLine then drops the line.
std::vector<std::string>* gFrontLines = nullptr;
void captureFrontLine(const char* line) {
  if (gFrontLines) gFrontLines->push_back(line);
}

// SetUp prepares a parameter record that lfInitialize accepts but does not start the layer. Each
// test starts it itself, so a test can change one field first or look at the calls before a start.
class FrontTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // The directories and the keychain are redirected before any test can call lfInitialize, so
    // that a started layer works in the scratch folder and finds nothing left by an earlier test.
    PlatformDirectories::Directories::setBaseOverride(_scratch.path().c_str());
    PlatformKeychain::SecretStore::setFolderOverride((_scratch.path() + "/keychain").c_str());
    // The defaults are filled in before the two texts, so that filling them cannot wipe the names.
    // The title name has to be set because an empty one is refused with 3.
    lfGetDefaultInitParameters(&parameters);
    std::strcpy(parameters.titleName, "sample");
    std::strcpy(parameters.appVersion, "1.0");
    gFrontLines = &lines;
    lfLogSubscriber::setStandardOutputSink(&captureFrontLine);
  }
  void TearDown() override {
    // Some tests end with the layer stopped or never start it, and lfShutdown would then return 1.
    // It runs while the sink and the overrides are still in place, so lines logged while stopping
    // still have a live list to go to.
    if (lfIsStarted()) lfShutdown();
    // The sink goes first and the pointer second. The list is a member of the fixture, so the
    // global must not outlive the test.
    lfLogSubscriber::setStandardOutputSink(nullptr);
    gFrontLines = nullptr;
    nhCore::init(true);
    PlatformKeychain::SecretStore::setFolderOverride(nullptr);
    PlatformDirectories::Directories::setBaseOverride(nullptr);
    OnlineTest::TearDown();
  }
  lfInitParameters parameters;
  // Holds what the standard output sink received since SetUp, in order and with the line ends.
  std::vector<std::string> lines;
  ScratchDirectory _scratch;
};

}  // namespace

// Two results are told apart here: 3 for a bad argument or record, and 1 for a call that needs a
// started layer.
TEST_F(FrontTest, BadRecordsAreRefusedAndNothingRunsBeforeTheStart) {
  EXPECT_EQ(lfInitialize(nullptr), 3);
  lfInitParameters bad = parameters;
  bad.environment = 3;
  EXPECT_EQ(lfInitialize(&bad), 3);
  // The record is copied afresh from the accepted one, so the empty title name is the only reason
  // for this refusal and the environment of 3 does not carry over.
  bad = parameters;
  bad.titleName[0] = '\0';
  EXPECT_EQ(lfInitialize(&bad), 3);
  EXPECT_FALSE(lfIsStarted());
  EXPECT_EQ(lfUpdate(), 1);
  EXPECT_EQ(lfShutdown(), 1);
  // The return value is the detail level in force, as the next test shows with 4 and 2. A null
  // record gives 0 instead.
  EXPECT_EQ(lfGetDefaultInitParameters(nullptr), 0);
}

TEST_F(FrontTest, StartTwiceUpdateShutDownAndStartAgain) {
  // A level other than the default of 2 makes it visible below when the setting is taken up and
  // when it is dropped.
  parameters.logDetailLevel = 4;
  ASSERT_EQ(lfInitialize(&parameters), 0);
  ASSERT_TRUE(lfIsStarted());
  lfNetworkContext* context = lfNetworkContext::get();
  lfContentDeploymentManager* deployment = lfContentDeploymentManager::getInstance();
  ASSERT_NE(deployment, nullptr);
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  ASSERT_NE(monitor, nullptr);
  EXPECT_TRUE(monitor->_signedIn) << "the login of player 0 began";
  // The reference keeps the login task alive across the second start. Without it a new task could
  // be placed at the freed address, and the pointer comparison below would still hold.
  nhReference<lfNetworkTask> login = monitor->_pendingLsgTask;
  EXPECT_TRUE(login);

  // A second start changes nothing.
  EXPECT_EQ(lfInitialize(&parameters), 0);
  EXPECT_EQ(lfNetworkContext::get(), context);
  EXPECT_EQ(lfContentDeploymentManager::getInstance(), deployment);
  EXPECT_EQ(monitor->_pendingLsgTask.get(), login.get());
  // Let go before the shut-down, so that the test does not keep a task beyond the layer it belongs
  // to.
  login = nullptr;

  lfInitParameters defaults;
  EXPECT_EQ(lfGetDefaultInitParameters(&defaults), 4) << "the detail level holds until the shut-down";
  EXPECT_EQ(lfUpdate(), 0);
  EXPECT_EQ(lfShutdown(), 0);
  EXPECT_FALSE(lfIsStarted());
  // The manager exists only between start and shut-down, so a pointer taken from getInstance()
  // must not be kept past lfShutdown.
  EXPECT_EQ(lfContentDeploymentManager::getInstance(), nullptr);
  EXPECT_EQ(lfGetDefaultInitParameters(&defaults), 2);
  EXPECT_EQ(lfShutdown(), 1);

  // Started again after the shut-down.
  nhCore::init(true);
  ASSERT_EQ(lfInitialize(&parameters), 0);
  EXPECT_NE(lfContentDeploymentManager::getInstance(), nullptr);
  EXPECT_EQ(lfShutdown(), 0);
}

// The file number is the stored index plus one, wrapped at twenty, and the new number is stored
// again. With no index the first file is number 1; with 19 stored, 19 + 1 = 20 becomes 0.
TEST_F(FrontTest, ActivationLogNumbersWrapAtTwenty) {
  parameters.activationLogEnabled = 1;
  ASSERT_EQ(lfInitialize(&parameters), 0);
  // The file name is appended directly, so the returned path has to end with a separator.
  const std::string documents = getDocumentsDirectory();
  EXPECT_TRUE(std::filesystem::exists(documents + "emberlin-1.log")) << "no stored index: number 1";
  EXPECT_TRUE(lfLogSubscriber::isActivationLogOpen());
  // The index is written while the layer runs, because the store is reached through the running
  // instance. It outlasts the shut-down, and the second start reads it.
  ASSERT_EQ(lfKeyValueStore::getInstance()->setInt("LogFileIndex", 19, LF_STORAGE_ANALYTICS), 0);
  lfShutdown();
  EXPECT_FALSE(lfLogSubscriber::isActivationLogOpen());
  nhCore::init(true);
  ASSERT_EQ(lfInitialize(&parameters), 0);
  EXPECT_TRUE(std::filesystem::exists(documents + "emberlin-0.log"));
  // Starts at -1 so that a read that fails cannot pass for the expected 0.
  int32_t stored = -1;
  lfKeyValueStore::getInstance()->getInt("LogFileIndex", &stored, LF_STORAGE_ANALYTICS);
  EXPECT_EQ(stored, 0);

  // A line with a URL query reaches the file without the query.
  NH_LOG_WARNING("loamfast/lobby", "fetching https://host.invalid/x.php?ticket=SECRET done");
  // Shutting down closes the log, so the whole text is in the file before it is read back.
  lfShutdown();
  std::ifstream in(documents + "emberlin-0.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("WARNING loamfast/lobby"), std::string::npos) << "the file keeps the full channel";
  EXPECT_NE(text.str().find("https://host.invalid/x.php done"), std::string::npos);
  // The cut runs from the question mark to the next space: "?ticket=SECRET" goes, while the
  // address before it and " done" after it stay.
  EXPECT_EQ(text.str().find("SECRET"), std::string::npos);
}

// Each detail level adds one part to the prefix: 0 the severity, 1 the channel, 2 the "F" text, 3
// the "S" text and 4 the number after a colon. A level outside the range, such as 7, gives the
// severity alone. For standard output "loamfast/" is taken off the channel; the other form keeps
// it.
TEST_F(FrontTest, OriginPrefixesAndThreshold) {
  struct Case {
    int32_t detail;
    bool standardOutput;
    const char* prefix;
  };
  for (Case c : {Case{4, true, "WARNING lobby F S:12"}, Case{4, false, "WARNING loamfast/lobby F S:12"},
                 Case{3, true, "WARNING lobby F S"}, Case{2, true, "WARNING lobby F"}, Case{1, true, "WARNING lobby"},
                 Case{0, true, "WARNING"}, Case{7, true, "WARNING"}}) {
    lfLogSubscriber::setDetailLevel(c.detail);
    EXPECT_EQ(lfLogSubscriber::makePrefix(1, "loamfast/lobby", "F", "S", 12, c.standardOutput), c.prefix)
        << "detail " << c.detail;
  }
  // With level 0 the captured lines carry the severity alone, so the comparison at the end does
  // not depend on source positions.
  lfLogSubscriber::setDetailLevel(0);
  // The layer is not started in this test, so the subscriber is asked for directly before the
  // first line is logged.
  lfLogSubscriber::instance();
  // Severity 1 is a warning, as in the prefixes above, so a threshold of 2 drops it and lets the
  // error through.
  lfLogSubscriber::setThreshold(2);
  NH_LOG_WARNING("loamfast", "dropped");
  NH_LOG_ERROR("loamfast", "passes");
  NH_LOG_WARNING("other", "not ours");
  lfLogSubscriber::setThreshold(0);
  NH_LOG_INFO("loamfast/x", "note");
  // The level and the threshold are static and outlive the fixture. The level goes back to 2, the
  // value in force before a start, so that later tests see the usual prefixes.
  lfLogSubscriber::setDetailLevel(2);
  // The full list is compared, so one extra line from the layer would fail the test as well. An
  // info line is printed as NOTICE.
  EXPECT_EQ(lines, (std::vector<std::string>{"[ERROR] passes\n", "[NOTICE] note\n"}));
}

// A question mark counts only inside a URL, and the cut ends at a space or a closing quote, so the
// text around the URL survives. A null text gives an empty string.
TEST_F(FrontTest, QueriesAreCutFromUrlsOnly) {
  EXPECT_EQ(lfLogSubscriber::cutQueries("GET https://a.invalid/p?k=v&t=1 200"), "GET https://a.invalid/p 200");
  EXPECT_EQ(lfLogSubscriber::cutQueries("is it up? yes"), "is it up? yes");
  EXPECT_EQ(lfLogSubscriber::cutQueries("\"http://b/?x\" end"), "\"http://b/\" end");
  EXPECT_EQ(lfLogSubscriber::cutQueries(nullptr), "");
}

// Before the start the calls that return a status give 1 and leave the work undone.
// lfGetEnvironment looks at its argument first, so a null there gives 3 even now.
TEST_F(FrontTest, FlatCallsBeforeTheStart) {
  uint32_t environment = 0;
  int16_t handle = 0;
  lfTaskStatus status = LF_TASK_NOT_IN_USE;
  int32_t code = 0;
  char name[64];
  EXPECT_EQ(lfGetEnvironment(nullptr), 3) << "the null out is tested first";
  // A braced list is evaluated from left to right, so the results stand in the order of the calls.
  const std::vector<int32_t> results = {lfSetEventCallback(nullptr, nullptr), lfGetEnvironment(&environment),
                                        lfResumeLogin(), lfReconnect(), lfLogOn("a", "b"), lfLogOff(),
                                        lfGetUsername(name, sizeof(name)), lfStartTask(0), lfEndTask(&handle),
                                        lfGetTaskStatus(0, &status), lfGetTaskErrorCode(0, &code)};
  for (int32_t result : results) EXPECT_EQ(result, 1);
  EXPECT_EQ(lfGetUserId(), 0u);
  EXPECT_FALSE(lfIsFullyConnected());
  EXPECT_EQ(lfGetUserConnectionStatus(), LF_LOGGED_OUT);
  EXPECT_EQ(lfGetAnonymousUserId(), 0u);
  EXPECT_FALSE(lfIsAnonymous());
  // Reported as complete although there is no task, so a caller that polls for completion is not
  // left waiting.
  EXPECT_TRUE(lfIsTaskComplete(0));

  // The content and social calls: status 1, value getters 0 or false,
  // task makers -1; the record fillers and the application probe work.
  char text[64];
  uint32_t size = sizeof(text);
  bool flag = true;
  lfCloudStorageSettings cloud;
  lfCloudFileInfo info;
  lfContentQuery query;
  lfContentManifestFile entry;
  lfFriendRecord friendRecord;
  lfMakeGoodReward reward;
  lfFacebookPost post{};
  lfFacebookAction action{};
  const uint8_t token[4] = {1, 2, 3, 4};
  const std::vector<int32_t> content = {
      lfCheckSharedCredentials(), lfRegisterLsgData(nullptr), lfPreloadUserInterface(LF_FRIENDS_UI),
      lfDisplayUserInterface(LF_LOG_ON_UI, nullptr), lfInitializeCloudStorage(&cloud),
      lfGetCloudStorageFileInfo("save", &info), lfStartBackgroundDownload(), lfContentActivatePendingUpdate(),
      lfContentQueryFiles(1, &query, &entry, 1, 0, &size), lfContentMarkActiveManifestForDeleteOnActivate(),
      lfContentUnmarkActiveManifestForDeleteOnActivate(), lfContentGetFailedManifestName(text, &size),
      lfContentClearFailedManifestName(), lfRetryFailedContent(), lfGetEmergencyMessage("en", text, &size),
      lfFacebookPostToWall(&post), lfFacebookPostAction(&action), lfIsFacebookEnabled(&flag),
      lfFacebookAppBecameActive(), lfEnableFacebook(true), lfSetFacebookAppRequestText("t", "m"),
      lfUpdateFriendCache(), lfGetFriends(0, 1, &friendRecord, &size), lfGetNumIncomingFriendInvites(0, 0, &size),
      lfGetFriendsWithCurrentGame(&friendRecord, 1, &size), lfGetMakeGoodReward(&reward), lfClearMakeGoodReward(),
      lfGetLogonReward(&flag), lfRegisterDeviceToken(token, sizeof(token)),
      lfGetRemoteVariableAsString("k", text, &size), lfSetUserCacheVariableAsInt("k", 1)};
  // The index in the message is the position in the list above, counted from 0, which is how a
  // failing call is found.
  for (size_t i = 0; i < content.size(); ++i) EXPECT_EQ(content[i], 1) << "call " << i;
  uint32_t time = 0;
  uint8_t buffer[8];
  const uint64_t recipients[1] = {5};
  lfMailRecord* mails = nullptr;
  // Task makers return a handle, and 0 is a valid one, so failure has to be -1. They give no
  // reason for the failure.
  const std::vector<int16_t> tasks = {
      lfBeginGetServerTime(0, &time), addUserLsgTask(0, 5, nullptr, nullptr),
      lfBeginCloudStoragePush("save", buffer, sizeof(buffer), nullptr, 0, 0),
      lfBeginCloudStoragePull("save", buffer, sizeof(buffer), nullptr, 0, 0),
      lfBeginCopyFromOthersCloudStorage(5, "a", "b"), lfBeginGetFriendMetadata(nullptr, &info, "save", 8, 5),
      lfTransitionAnonymousCloudStorage(), lfBeginRemoveFriend(5, false), lfBeginSendFriendInvite("hi", 5),
      lfBeginGetIncomingFriendInvites(buffer, 0, 1), lfBeginGetMessages(0, mails, &size, 1, 0, 0),
      lfSendMessage(0, recipients, "x", 1)};
  for (size_t i = 0; i < tasks.size(); ++i) EXPECT_EQ(tasks[i], -1) << "task " << i;
  EXPECT_EQ(lfGetCloudStorageConnectionStatus(), 0);
  EXPECT_FALSE(lfContentIsUpdatePending());
  EXPECT_FALSE(lfIsLocalNotificationOn());
  lfLocalNotificationSettings notification;
  // Set to a value other than 0, so that the zeroing can be seen.
  notification.day = 3;
  lfGetDefaultLocalNotification(&notification);
  EXPECT_EQ(notification.day, 0) << "zeroed: no module before the start";
  // Unlike the status calls above, scheduling without a running layer returns 0, even for a null
  // record. Once the layer runs with notifications on, the same call returns 1.
  EXPECT_EQ(lfScheduleLocalNotification(nullptr, nullptr, 0), 0);
  lfUserInterfaceParameters screen;
  // Both fields get values other than the defaults of -1 and 8 first. The call fills the caller's
  // record and returns the same pointer, with no need for a started layer.
  screen.layout[2] = 7;
  screen.orientationFlags = 1;
  EXPECT_EQ(lfGetDefaultUserInterfaceParameters(&screen), &screen);
  EXPECT_EQ(screen.layout[2], -1);
  EXPECT_EQ(screen.orientationFlags, 8);
  query.downloadPolicy = 9;
  lfGetDefaultContentQuery(&query);
  EXPECT_EQ(query.downloadPolicy, 0u);
  EXPECT_FALSE(lfIsApplicationInstalled(-1));
}

// The web screens' login checks, the Facebook switch and the content
// module calls on a started layer.
TEST_F(FrontTest, FlatScreensFacebookAndContentCalls) {
  ASSERT_EQ(lfInitialize(&parameters), 0);
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  // The id is written straight into the monitor because no login completes in this test. The
  // player then has an id but no registered account, which is what the refusals with 2 and the
  // user cache calls further down depend on.
  monitor->_userId = 77;
  EXPECT_TRUE(lfIsAnonymous());
  EXPECT_EQ(lfDisplayUserInterface(LF_FRIENDS_UI, nullptr), 2) << "anonymous";
  EXPECT_EQ(lfDisplayUserInterface(LF_UI_FACEBOOK_REAUTH, nullptr), 2);
  EXPECT_EQ(lfPreloadUserInterface(LF_ADD_FRIENDS_UI), 2);
  // The expected result follows the machine's own link, so the test holds with and without a
  // network: 0 when reachable, 6 otherwise.
  EXPECT_EQ(lfDisplayUserInterface(LF_UI_ADVERTISEMENT, nullptr),
            lfNetworkServicePlayerMonitor::isNetworkReachable() ? 0 : 6)
      << "an advertisement needs a working link";
  EXPECT_EQ(lfDisplayUserInterface(LF_UI_MAX, nullptr), 3);
  // Registration is open to an anonymous player, unlike the friends screens, and a screen that was
  // shown is remembered as the last one.
  EXPECT_EQ(lfDisplayUserInterface(LF_EMBERLIN_REGISTER_UI, nullptr), 0);
  EXPECT_EQ(getLastDisplayedScreen(), LF_EMBERLIN_REGISTER_UI);
  EXPECT_EQ(lfUpdateFriendCache(), 4) << "friends need a registered player";
  EXPECT_EQ(lfBeginRemoveFriend(5, false), -1);

  // Facebook: without the player's switch every post is 4.
  lfFacebookPost post{};
  EXPECT_EQ(lfFacebookPostToWall(&post), 4);
  // The switch is tested before the argument: a null action gives 4 here, while a null post gives
  // 6 once the switch is on.
  EXPECT_EQ(lfFacebookPostAction(nullptr), 4);
  EXPECT_EQ(lfFacebookAppBecameActive(), 4);
  // Starts as true to show that the out value is set to false even though the call reports a
  // failure.
  bool enabled = true;
  EXPECT_NE(lfIsFacebookEnabled(&enabled), 0) << "the switch is absent";
  EXPECT_FALSE(enabled);
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  // Two values decide: the player's switch in user storage, which must be present and on, and the
  // remote variable FACEBOOK_CONNECT_ENABLED. The remote one counts as on while absent, since the
  // post below is taken before it is set, and a 0 there overrides the player's switch.
  ASSERT_EQ(store->setInt("LF_FACEBOOK_ENABLED", 1, LF_STORAGE_USER), 0);
  EXPECT_EQ(lfIsFacebookEnabled(&enabled), 0);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(lfFacebookPostToWall(nullptr), 6);
  EXPECT_EQ(lfFacebookPostToWall(&post), 0) << "held while the session opens";
  ASSERT_EQ(store->setInt("FACEBOOK_CONNECT_ENABLED", 0, LF_STORAGE_REMOTE_VARIABLE), 0);
  EXPECT_EQ(lfFacebookPostToWall(&post), 4) << "the feature switched off";

  // Cloud storage and content deployment switched off: 4, and no task.
  ASSERT_EQ(store->setInt("CLOUD_STORAGE_ENABLED", 0, LF_STORAGE_REMOTE_VARIABLE), 0);
  ASSERT_EQ(store->setInt("CONTENT_DEPLOYMENT_ENABLED", 0, LF_STORAGE_REMOTE_VARIABLE), 0);
  lfCloudStorageSettings cloud;
  EXPECT_EQ(lfInitializeCloudStorage(&cloud), 4);
  EXPECT_EQ(lfTransitionAnonymousCloudStorage(), -1);
  EXPECT_EQ(lfStartBackgroundDownload(), 4);
  EXPECT_EQ(lfContentMarkActiveManifestForDeleteOnActivate(), 4);
  // Both features are switched on again, because the rest of the test needs them. The argument and
  // the repeated set-up are then judged on their own: 3 for null, 0 once, 6 the second time.
  ASSERT_EQ(store->setInt("CLOUD_STORAGE_ENABLED", 1, LF_STORAGE_REMOTE_VARIABLE), 0);
  ASSERT_EQ(store->setInt("CONTENT_DEPLOYMENT_ENABLED", 1, LF_STORAGE_REMOTE_VARIABLE), 0);
  EXPECT_EQ(lfInitializeCloudStorage(nullptr), 3);
  EXPECT_EQ(lfInitializeCloudStorage(&cloud), 0);
  EXPECT_EQ(lfInitializeCloudStorage(&cloud), 6) << "already set up";
  EXPECT_EQ(lfContentMarkActiveManifestForDeleteOnActivate(), 0);
  int32_t marked = 0;
  EXPECT_EQ(store->getInt("DeleteActiveManifest", &marked, LF_STORAGE_PERSISTENT), 0);
  EXPECT_EQ(marked, 1);
  // Unmarking writes 0 and keeps the key, so the read below still succeeds.
  EXPECT_EQ(lfContentUnmarkActiveManifestForDeleteOnActivate(), 0);
  EXPECT_EQ(store->getInt("DeleteActiveManifest", &marked, LF_STORAGE_PERSISTENT), 0);
  EXPECT_EQ(marked, 0);

  // The failed manifest's name: empty without one, then the stored text
  // until cleared; a retry stores its flag.
  char name[32];
  uint32_t size = sizeof(name);
  // Filled with 'x' so that the empty name must have been written by the call and was not there by
  // chance.
  std::memset(name, 'x', sizeof(name));
  EXPECT_EQ(lfContentGetFailedManifestName(name, &size), 0);
  EXPECT_EQ(name[0], '\0');
  ASSERT_EQ(store->setString("LastFailedManifestName", "manifest-7", LF_STORAGE_PERSISTENT), 0);
  // The size goes in as the room in the buffer and may come back changed, so it is set again
  // before each call that relies on it.
  size = sizeof(name);
  EXPECT_EQ(lfContentGetFailedManifestName(name, &size), 0);
  EXPECT_STREQ(name, "manifest-7");
  EXPECT_EQ(lfContentClearFailedManifestName(), 0);
  EXPECT_FALSE(store->exists("LastFailedManifestName", LF_STORAGE_PERSISTENT));
  EXPECT_EQ(lfContentClearFailedManifestName(), 0) << "nothing to clear";
  EXPECT_EQ(lfRetryFailedContent(), 0);
  int32_t ignore = 0;
  EXPECT_EQ(store->getInt("IgnoreFailedManifest", &ignore, LF_STORAGE_PERSISTENT), 0);
  EXPECT_EQ(ignore, 1);

  // The emergency message: 6 without one, the language's text, else "en",
  // cut with 5 and the needed size.
  char message[8];
  size = sizeof(message);
  EXPECT_EQ(lfGetEmergencyMessage("fr", message, &size), 6);
  const char document[] = R"({"localizedMessages":{"en":"closed","de":"geschlossen"}})";
  // The answer is handed to the manager directly, as if fetched with status 200. The length leaves
  // out the literal's terminator, which is not part of the document.
  lfEmergencyMessageManager::getInstance()->onFetched(true, 200, document, sizeof(document) - 1);
  EXPECT_EQ(lfGetEmergencyMessage("fr", message, &size), 0);
  EXPECT_STREQ(message, "closed");
  size = sizeof(message);
  EXPECT_EQ(lfGetEmergencyMessage("de", message, &size), 5);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(lfGetEmergencyMessage(nullptr, message, &size), 3);

  // The user cache through the flat calls (a player with an id has one).
  ASSERT_EQ(lfSetUserCacheVariableAsInt("level", 7), 0);
  int32_t level = 0;
  EXPECT_EQ(lfGetUserCacheVariableAsInt("level", &level), 0);
  EXPECT_EQ(level, 7);
  ASSERT_EQ(lfSetUserCacheVariableAsFloat("ratio", 0.5f), 0);
  float ratio = 0.0f;
  EXPECT_EQ(lfGetUserCacheVariableAsFloat("ratio", &ratio), 0);
  EXPECT_FLOAT_EQ(ratio, 0.5f);
  EXPECT_EQ(lfSetUserCacheVariableAsString(nullptr, "x"), 3);
  EXPECT_EQ(lfGetUserCacheVariableAsInt("level", nullptr), 3);
  ASSERT_EQ(store->setInt("REMOTE_INT", 42, LF_STORAGE_REMOTE_VARIABLE), 0);
  int32_t remote = 0;
  EXPECT_EQ(lfGetRemoteVariableAsInt("REMOTE_INT", &remote), 0);
  EXPECT_EQ(remote, 42);

  // No lobby connection for the device token or a task.
  const uint8_t token[2] = {1, 2};
  EXPECT_EQ(lfRegisterDeviceToken(token, sizeof(token)), 6);
  uint32_t time = 0;
  EXPECT_EQ(lfBeginGetServerTime(0, &time), -1);
  EXPECT_EQ(lfBeginGetServerTime(0, nullptr), -1);
  // With the id gone the result changes from 6 to 2, so the player is checked before the lobby
  // connection.
  monitor->_userId = 0;
  EXPECT_EQ(lfRegisterDeviceToken(token, sizeof(token)), 2);
}

// The notifications module schedules with the application once the layer
// runs with local notifications on; the checks of the record stay.
TEST_F(FrontTest, LocalNotificationsGoToTheModule) {
  // The application object is shared by the whole process, so its list is emptied at the start and
  // at the end. Otherwise the counts below would include notifications of other tests.
  PlatformShell::Application& application = PlatformShell::Application::shared();
  application.cancelAllLocalNotifications();
  parameters.localNotificationsEnabled = 1;
  ASSERT_EQ(lfInitialize(&parameters), 0);
  EXPECT_TRUE(lfIsLocalNotificationOn());
  lfLocalNotificationSettings record;
  lfGetDefaultLocalNotification(&record);
  EXPECT_GE(record.year, 2000) << "the module's default date is now";
  EXPECT_EQ(lfScheduleLocalNotification(nullptr, nullptr, 0), 1);
  // A dropped notification also returns 0, so the result does not tell whether it was scheduled.
  // Each step therefore looks at the application's list.
  EXPECT_EQ(lfScheduleLocalNotification(&record, nullptr, 0), 0);
  EXPECT_TRUE(application.scheduledLocalNotifications().empty()) << "no body: dropped";
  record.alertBody = "come back";
  // Keys and values alternate in one array, and the count passed is that of pairs: 1 for these two
  // strings.
  const char* pairs[] = {"kind", "daily"};
  EXPECT_EQ(lfScheduleLocalNotification(&record, pairs, 1), 0);
  ASSERT_EQ(application.scheduledLocalNotifications().size(), 1u);
  EXPECT_EQ(application.scheduledLocalNotifications()[0].alertBody, "come back");
  record.month = 13;
  EXPECT_EQ(lfScheduleLocalNotification(&record, nullptr, 0), 0);
  EXPECT_EQ(application.scheduledLocalNotifications().size(), 1u) << "a bad date is dropped";
  ASSERT_EQ(lfShutdown(), 0);
  // The record is made valid again, so only the state of the layer can stop it from here on.
  // January has 31 days, so the day taken from the current date fits whatever it is.
  record.month = 1;
  EXPECT_EQ(lfScheduleLocalNotification(&record, nullptr, 0), 0);
  EXPECT_EQ(application.scheduledLocalNotifications().size(), 1u) << "not started";
  // The flag is read at the start, so it is changed while the layer is down.
  parameters.localNotificationsEnabled = 0;
  ASSERT_EQ(lfInitialize(&parameters), 0);
  EXPECT_FALSE(lfIsLocalNotificationOn());
  EXPECT_EQ(lfScheduleLocalNotification(&record, nullptr, 0), 0);
  EXPECT_EQ(application.scheduledLocalNotifications().size(), 1u) << "local notifications off";
  application.cancelAllLocalNotifications();
}

TEST_F(FrontTest, FlatLoginAndTaskCalls) {
  ASSERT_EQ(lfInitialize(&parameters), 0);
  uint32_t environment = 9;
  EXPECT_EQ(lfGetEnvironment(&environment), 0);
  EXPECT_EQ(environment, 0u);
  EXPECT_EQ(lfLogOn(nullptr, "pw"), 3);
  EXPECT_EQ(lfLogOn("anna", nullptr), 3);

  // The user name: 63 bytes are too few; without a name the buffer is zeros.
  char name[64];
  // Filled with 'x' so that the zeros at index 0 and 63 show that the empty name clears the whole
  // buffer, from its first byte to its last.
  std::memset(name, 'x', sizeof(name));
  EXPECT_EQ(lfGetUsername(name, 63), 5);
  EXPECT_EQ(lfGetUsername(nullptr, 64), 3);
  EXPECT_EQ(lfGetUsername(name, sizeof(name)), 0);
  EXPECT_EQ(name[0], '\0');
  EXPECT_EQ(name[63], '\0');
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  // 80 characters are cut to 63, which leaves the last of the 64 bytes for the terminator. An
  // overlong name is no error, in contrast to a buffer that is too small.
  monitor->setUserName(std::string(80, 'n').c_str());
  EXPECT_EQ(lfGetUsername(name, sizeof(name)), 0);
  EXPECT_EQ(std::string(name), std::string(63, 'n')) << "cut to the buffer";
  // The start has begun an anonymous login and nothing has called lfUpdate since, so the player is
  // still logging in.
  EXPECT_EQ(lfGetUserConnectionStatus(), LF_LOGGING_IN_ANONYMOUSLY);
  EXPECT_TRUE(lfIsAnonymous());
  EXPECT_EQ(lfLogOff(), 2) << "no user id yet";

  // A task: ended only once finished, then the handle is -1.
  lfNetworkContext* context = lfNetworkContext::get();
  // The task gets a manager of its own, which only this test updates. It therefore stays pending
  // through the checks below and moves on only in the loop.
  lfNetworkTaskManager manager;
  int16_t handle = context->getTaskHandleTable().addTask(nhNew<lfNetworkTask>(), &manager, nullptr);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(lfStartTask(-1), 3);
  EXPECT_EQ(lfStartTask(handle), 0);
  lfTaskStatus status = LF_TASK_NOT_IN_USE;
  EXPECT_EQ(lfGetTaskStatus(handle, &status), 0);
  EXPECT_EQ(status, LF_TASK_PENDING);
  EXPECT_EQ(lfGetTaskStatus(handle, nullptr), 3);
  int32_t code = 0;
  EXPECT_EQ(lfGetTaskErrorCode(-1, &code), 3);
  // Ending a task overwrites the handle with -1 on success, so a copy is passed. The refusal while
  // the task is pending must leave the copy as it was.
  int16_t pending = handle;
  EXPECT_EQ(lfEndTask(&pending), 3);
  EXPECT_EQ(pending, handle);
  // The number of updates is limited, so a task that does not finish fails the next check and does
  // not hang the test.
  for (int i = 0; i < 50 && !lfIsTaskComplete(handle); ++i) manager.update();
  ASSERT_TRUE(lfIsTaskComplete(handle));
  EXPECT_EQ(lfEndTask(nullptr), 3);
  EXPECT_EQ(lfEndTask(&handle), 0);
  EXPECT_EQ(handle, -1);
}
