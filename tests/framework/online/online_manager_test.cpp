/*
 * Drives LoamfastManager from its settings through its tasks, events and messages to its
 * shut-down, against the recording layer of OnlineFixture. The tests set the answers the layer
 * gives, call the manager, and compare the layer's call list or the manager's own fields with what
 * they expect. Where an event should reach the project, loadProject installs a callback object
 * that writes short notes to a static list, and the tests compare that list. Device kind, the
 * settings edit and the notes outlive a single test, so tests that touch them reset them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/meta/field_change.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "framework/app/device_system.h"
#include "framework/systems/data_loading.h"
#include "scripting/manager/script_services.h"
#include "platform/shell/application.h"
#include "tests/framework/online/online_fixture.h"

namespace {

// Notes every callback it receives.
class kwtestOnlineCallbacks : public LoamfastCallbacks {
  KW_CLASS_MEMBERS(kwtestOnlineCallbacks, LoamfastCallbacks, LoamfastCallbacks, KW_NO_FIELDS)
 public:
  // The list is static because the instance is created through the class meta and then held by the
  // callback manager; a test can read the notes without a pointer to it. It also outlives each
  // test, so loadProject clears it.
  static std::vector<std::string>& notes() {
    static std::vector<std::string> list;
    return list;
  }
  void connectionStatusChanged() override { notes().push_back("changed"); }
  // The flag becomes part of the note, so a test that expects "on true" fails both when the call
  // is missing and when it comes with false.
  void userLoggedOn(bool flag) override { notes().push_back(flag ? "on true" : "on false"); }
  void userLoggedOff() override { notes().push_back("off"); }
  void backgroundContentDownloadComplete() override { notes().push_back("downloaded"); }
  void backgroundContentDownloadFailed() override { notes().push_back("download failed"); }
  void facebookAuthorizationSucceeded() override { notes().push_back("fb ok"); }
  void facebookAuthorizationFailed() override { notes().push_back("fb failed"); }
  void facebookNeedsAuthorization() override { notes().push_back("fb needs"); }
  void usernameChanged() override { notes().push_back("username"); }
  void sharedCredentialsAccepted() override { notes().push_back("shared ok"); }
  void sharedCredentialsDenied() override { notes().push_back("shared denied"); }
  void makeGoodRewardReadyToClaim() override { notes().push_back("reward"); }
  void emergencyMessageAvailable() override { notes().push_back("emergency"); }
  void emergencyMessageInvalid() override { notes().push_back("emergency invalid"); }
};

// Counts the payloads it receives.
class kwtestOnlineProcessor : public NotificationProcessor {
  KW_CLASS(kwtestOnlineProcessor, NotificationProcessor, KW_NO_FIELDS)
 public:
  void processUserInfo(KeyValuePairList* payload) override {
    ++count;
    // Only the address is kept, with no reference taken, so last is good for comparing while the
    // test still holds the payload.
    last = payload;
  }
  int count = 0;
  KeyValuePairList* last = nullptr;
};

}  // namespace

// The registrations stand at global scope, between the two halves of the unnamed namespace. The
// tests create both classes through getClassMetaSafe()->createInstance.
KW_REGISTER_CLASS(kwtestOnlineCallbacks, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwtestOnlineProcessor, KW_NO_FIELDS)

namespace {

class OnlineManagerTest : public OnlineFixture {
 protected:
  // The project is deinitialized while its data still exists, and only then is the test's
  // reference to the data released. Tests that never called loadProject have a null data and skip
  // both steps. The fixture's own tear-down comes last.
  void TearDown() override {
    if (data != nullptr) {
      Project::getInstance()->deinitialize();
      data->release();
    }
    OnlineFixture::TearDown();
  }
  // A loaded project whose callback manager holds the noting callbacks.
  void loadProject() {
    kwtestOnlineCallbacks::notes().clear();
    data = static_cast<ProjectData*>(ProjectData::getClassMetaSafe()->createInstance(nullptr));
    Project::getInstance()->setProjectData(data);
    auto* manager = static_cast<CallbackManager*>(CallbackManager::getClassMetaSafe()->createInstance(nullptr));
    // The callback manager and the callbacks are stored straight into the fields with the
    // reference they were created with, and TearDown releases only data.
    data->_callbackManager = manager;
    manager->_loamfastCallbacks =
        static_cast<LoamfastCallbacks*>(kwtestOnlineCallbacks::getClassMetaSafe()->createInstance(nullptr));
  }
  std::vector<std::string>& notes() { return kwtestOnlineCallbacks::notes(); }

  ProjectData* data = nullptr;
};

// Checks the values a new settings object has before anything is applied. It starts dirty, which
// is what lets the first applySettings fill the record, and the record already exists at an
// address aligned for its type.
TEST_F(OnlineManagerTest, DefaultSettingsAndTheirRecord) {
  LoamfastSettings* settings = LoamfastSettings::instantiateFromPool(nullptr);
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(settings->_enableLoamfast);
  EXPECT_TRUE(settings->_dirty);
  EXPECT_FLOAT_EQ(settings->_updateInterval, 0.01f);
  EXPECT_EQ(settings->_maxCloudFileCount, 1);
  EXPECT_EQ(settings->_minimumSecondsBetweenNetworkPush, 60);
  EXPECT_EQ(settings->_logLevel, 2);
  EXPECT_STREQ(settings->_titleName.c_str(), "pyrewellexample");
  EXPECT_STREQ(settings->_appVersion.c_str(), "1.0");
  EXPECT_TRUE(settings->_pollFriendGamesOwned);
  EXPECT_TRUE(settings->_anonymousLogonEnabled);
  // No analytics key is built in.
  EXPECT_TRUE(settings->_devSwrveKey.c_str() == nullptr || settings->_devSwrveKey.c_str()[0] == '\0');
  EXPECT_TRUE(settings->_productionSwrveKey.c_str() == nullptr || settings->_productionSwrveKey.c_str()[0] == '\0');
  ASSERT_NE(settings->_initSettings, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(settings->_initSettings) % alignof(loamfast::lfInitParameters), 0u);
  settings->release();
}

// Which fields make the settings dirty when set through reflection.
TEST_F(OnlineManagerTest, TheDirtyHookSitsOnItsFieldsOnly) {
  // Each case names a field, a text to set it to, and whether that must raise _dirty. The cases
  // with false are fields whose change through reflection leaves the flag alone.
  struct Case {
    const char* field;
    const char* text;
    bool dirty;
  } cases[] = {
      {"_titleName", "other", true},           {"_updateInterval", "0.5", true},
      {"_enableLoamfast", "1", true},          {"_useProductionServers", "1", true},
      {"_logLevel", "1", true},                {"_enableRemotePushNotifications", "0", true},
      {"_preloadOnLoginEnabled", "0", false},  {"_maxCloudFileCount", "4", false},
      {"_pollFriendLastOnlineTime", "1", false}, {"_pollFriendLastGamePlayed", "1", false},
      {"_pollFriendGamesOwned", "0", false},   {"_facebookAppId", "x", false},
      {"_allowAnonymousCloudUsage", "1", false},
  };
  LoamfastSettings* settings = LoamfastSettings::instantiateFromPool(nullptr);
  ASSERT_NE(settings, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Cleared before each case, since a flag left over from an earlier field would make the next
    // one look dirty.
    settings->_dirty = false;
    Core::kwMetaField* field = settings->getMeta()->getMetaFieldByName(c.field);
    ASSERT_NE(field, nullptr);
    // The value goes in as text through the meta field. A plain assignment in C++ does not pass
    // through this path, which a later test uses to change a title without raising _dirty.
    Core::kwSetFieldFromText(settings, field, c.text, nullptr);
    EXPECT_EQ(settings->_dirty, c.dirty);
  }
  settings->release();
}

// The record the settings fill, case by case.
TEST_F(OnlineManagerTest, ApplySettingsFillsTheRecord) {
  // The poll column is a sum of bits: 2 for games owned, 4 for last online time, 8 for last game
  // played. The first case has only games owned and gives 2, the second has the other two and
  // gives 4 + 8 = 12, the third gives 2 + 4 = 6. Push notifications switched on give the pair 1
  // and 4, switched off 0 and 0.
  struct Case {
    const char* name;
    bool production, debugApi, push, lastOnline, lastGame, gamesOwned, lowMemory;
    const char* swrveKey;
    const char* url;
    uint32_t environment, poll;
    int32_t pushOn;
    uint32_t pushTypes;
    int32_t inApp;
  } cases[] = {
      {"development", false, false, true, false, false, true, false, "devkey", "events", 0, 2, 1, 4, 1},
      {"debug api", false, true, false, true, true, false, false, "devkey", "debug", 0, 12, 0, 0, 1},
      {"production ignores debug", true, true, true, true, false, true, true, "prodkey", "events", 2, 6, 1, 4, 0},
  };
  LoamfastManager* manager = LoamfastManager::getInstance();
  // The device kind is global state that the cases change, so it is remembered here and set again,
  // as a number in text form, after the loop.
  const int device = DeviceSystem::getDeviceKind();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoamfastSettings* s = LoamfastSettings::instantiateFromPool(nullptr);
    ASSERT_NE(s, nullptr);
    s->_useProductionServers = c.production;
    s->_useDebugSwrveAPI = c.debugApi;
    s->_enableRemotePushNotifications = c.push;
    s->_pollFriendLastOnlineTime = c.lastOnline;
    s->_pollFriendLastGamePlayed = c.lastGame;
    s->_pollFriendGamesOwned = c.gamesOwned;
    s->_devSwrveId = Core::kwStringRef("11");
    s->_devSwrveKey = Core::kwStringRef("devkey");
    s->_productionSwrveId = Core::kwStringRef("22");
    s->_productionSwrveKey = Core::kwStringRef("prodkey");
    s->_swrveAnalyticsUrl = Core::kwStringRef("events");
    s->_swrveDebugAnalyticsUrl = Core::kwStringRef("debug");
    s->_titleName = Core::kwStringRef(std::string(100, 't').c_str());  // cut to the field
    // The device is chosen before applySettings because the record is filled from the state at
    // that moment; a later change would not reach a record that is already clean.
    DeviceSystem::detectDevice(c.lowMemory ? "KW_CORE_DEVICE_IPHONE3GS" : "KW_CORE_DEVICE_IPAD2");
    manager->applySettings(s);
    // This is a reference into the settings, not a copy, so the check after the second
    // applySettings sees whatever that call did to the record.
    const loamfast::lfInitParameters& r = *s->_initSettings;
    EXPECT_FALSE(s->_dirty);
    EXPECT_STREQ(r.swrveKey, c.swrveKey);
    // Development and production ids differ, 11 and 22, so a mix-up of the two sets shows here.
    // The third case also has the debug API on and still expects the normal events address.
    EXPECT_STREQ(r.swrveId, c.production ? "22" : "11");
    EXPECT_STREQ(r.swrveAnalyticsUrl, c.url);
    EXPECT_EQ(r.environment, c.environment);
    EXPECT_EQ(r.friendPollOptions, c.poll);
    EXPECT_EQ(r.remoteNotificationsEnabled, c.pushOn);
    EXPECT_EQ(r.remoteNotificationTypes, c.pushTypes);
    EXPECT_EQ(r.inAppMessagingAllowed, c.inApp);
    // 100 characters go in and 63 come out, which leaves the last byte of a 64-byte field for the
    // terminator.
    EXPECT_EQ(std::string(r.titleName), std::string(63, 't'));
    ASSERT_NE(r.allocateFunction, nullptr);
    void* block = r.allocateFunction(24);
    ASSERT_NE(block, nullptr);
    // Byte 23 is the last of the 24 requested, so this looks at the far end of the zeroed block.
    EXPECT_EQ(static_cast<unsigned char*>(block)[23], 0);
    r.deallocateFunction(block);
    // Passing null to the release hook has to be harmless, as it is with free.
    r.deallocateFunction(nullptr);
    // A clean record is not filled again.
    s->_titleName = Core::kwStringRef("again");
    // The title was assigned directly, so _dirty is still false from the first call and this call
    // must leave the 63 letters in place.
    manager->applySettings(s);
    EXPECT_EQ(std::string(r.titleName), std::string(63, 't'));
    s->release();
  }
  DeviceSystem::detectDevice(std::to_string(device).c_str());
}

// The sum of frame times has to exceed the interval and restarts at 0.
TEST_F(OnlineManagerTest, UpdatePacing) {
  // With an interval of 0.01 each frame of 1/60 second is already longer, so 60 frames give 60
  // updates. With 0.05 and frames of 0.02 the sum runs 0.02, 0.04, 0.06 and passes the interval at
  // every third frame, so 30 frames give 10. Carrying the surplus over instead of restarting at 0
  // would give about 12.
  struct Case {
    float interval, frame;
    int frames, updates;
  } cases[] = {{0.01f, 1.0f / 60.0f, 60, 60}, {0.05f, 0.02f, 30, 10}};
  for (const Case& c : cases) {
    LoamfastManager* manager = startManager(true);
    manager->_loamfastSettings->_updateInterval = c.interval;
    // Reset after the start, so that only updates from the loop below are counted.
    layer.updates = 0;
    for (int i = 0; i < c.frames; ++i) manager->update(c.frame);
    EXPECT_EQ(layer.updates, c.updates) << c.interval;
    manager->deinitialize();
  }
  // Off: nothing.
  LoamfastManager* manager = startManager(false);
  layer.updates = 0;
  manager->update(1.0f);
  EXPECT_EQ(layer.updates, 0);
  manager->deinitialize();
}

// Two tasks go into the list: one as created, without a handle, and one with handle 9. The first
// poll drops the former and keeps the latter with status 1, because the layer has not yet reported
// 9 as complete.
TEST_F(OnlineManagerTest, ATaskWithoutHandleCompletesAtTheNextPoll) {
  LoamfastManager* manager = startManager(true);
  auto* task = static_cast<LoamfastTask*>(LoamfastTask::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(task, nullptr);
  manager->addTask(task);
  auto* waiting = static_cast<LoamfastTask*>(LoamfastTask::getClassMetaSafe()->createInstance(nullptr));
  waiting->_taskHandle = 9;
  manager->addTask(waiting);
  ASSERT_EQ(manager->_taskManager->_taskList->_count, 2);
  manager->pollTasks();
  ASSERT_EQ(manager->_taskManager->_taskList->_count, 1);
  EXPECT_EQ(manager->_taskManager->_taskList->getAt(0), waiting);
  EXPECT_EQ(waiting->_taskStatus, 1);
  // Once the layer reports handle 9 complete, the next poll removes the task and sets its handle
  // back to -1.
  layer.complete[9] = true;
  manager->pollTasks();
  EXPECT_EQ(manager->_taskManager->_taskList->_count, 0);
  // The task has left the list by now but can still be read, because the reference from
  // createInstance belongs to the test until the release below.
  EXPECT_EQ(waiting->_taskHandle, -1);
  task->release();
  waiting->release();
  manager->deinitialize();
}

// Runs two full cycles on the same manager. With default settings, initialize creates the
// settings, the task manager and the mail buffers but makes no call to the layer. With the edit
// installed, the layer is started and later shut down.
TEST_F(OnlineManagerTest, InitializationStartsTheLayerOnlyWhenEnabled) {
  LoamfastManager* manager = LoamfastManager::getInstance();
  manager->initialize();
  EXPECT_TRUE(layer.calls.empty());
  ASSERT_NE(manager->_loamfastSettings, nullptr);
  ASSERT_NE(manager->_taskManager, nullptr);
  // The mail buffers are set up even though the layer stays off; deinitialize then frees them and
  // clears their pointers, as the check on the first one shows.
  for (const OnlineMailRecord& mail : manager->_mails) {
    EXPECT_NE(mail.data, nullptr);
    EXPECT_EQ(mail.capacity, 256u);
  }
  manager->deinitialize();
  EXPECT_EQ(manager->_loamfastSettings, nullptr);
  EXPECT_EQ(manager->_mails[0].data, nullptr);
  EXPECT_TRUE(layer.calls.empty());  // no shut-down of a layer never started

  // A program's edit switches it on: the layer starts with the settings.
  LoamfastManager::setSettingsEdit([](LoamfastSettings* s) {
    s->_enableLoamfast = true;
    s->_maxCloudFileCount = 3;
    s->_allowAnonymousCloudUsage = true;
  });
  manager->initialize();
  // The edit is static and would be applied by later initializations in the same process, so it is
  // removed as soon as this one has run.
  LoamfastManager::setSettingsEdit(nullptr);
  // The order counts: the layer is initialized first, then given the event callback, then the
  // cloud settings. The 3 is the file count from the edit, which shows that the edit runs before
  // the layer gets its values.
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"initialize", "setEventCallback", "cloud 3 4"}));
  manager->deinitialize();
  EXPECT_EQ(layer.calls.back(), "shutdown");
}

TEST_F(OnlineManagerTest, EventsStartTasksAndReachTheCallbacks) {
  LoamfastManager* manager = startManager(true);
  // Before a project: the forwarding kinds do nothing.
  manager->handleOnlineEvent(5);
  loadProject();
  layer.serverTimeAnswer = 1234;
  // Starting from 0 makes the 4 expected after event 0 a real change and not a leftover from an
  // earlier registration.
  PlatformShell::Application::shared().registerForRemoteNotificationTypes(0);
  manager->handleOnlineEvent(0);
  EXPECT_EQ(PlatformShell::Application::shared().remoteNotificationTypes(), 4);
  EXPECT_EQ(manager->_serverTime, 1234u);
  // Event 0 also asks for the server time: the layer's answer of 1234 is stored at once, and the
  // task that was started has a handle other than -1.
  EXPECT_NE(manager->_serverTimeTask, -1);
  manager->handleOnlineEvent(1);
  // Event 1 drops the stored time, so 0 stands for no known server time.
  EXPECT_EQ(manager->_serverTime, 0u);

  // Kind 3: a download when the remote version equals the app version, none
  // when it is greater.
  manager->_loamfastSettings->_appVersion = Core::kwStringRef("1.5");
  layer.remote["Loamfast.latestResourceVersion"] = "1.5";
  // Emptied so that the comparison below sees only what this one event causes.
  layer.calls.clear();
  manager->handleOnlineEvent(3);
  EXPECT_EQ(layer.calls, std::vector<std::string>{"download"});
  layer.remote["Loamfast.latestResourceVersion"] = "1.6";
  layer.calls.clear();
  manager->handleOnlineEvent(3);
  EXPECT_TRUE(layer.calls.empty());

  // Pairs an event number with the single note it must produce. The whole list is compared, so a
  // second callback for the same event would fail as well.
  const struct {
    uint32_t kind;
    const char* note;
  } forwards[] = {{5, "downloaded"},   {6, "download failed"}, {14, "fb ok"},    {15, "fb failed"},
                  {16, "fb needs"},    {20, "username"},       {24, "shared ok"}, {25, "shared denied"},
                  {28, "reward"},      {31, "emergency"},      {32, "emergency invalid"}};
  for (const auto& f : forwards) {
    notes().clear();
    manager->handleOnlineEvent(f.kind);
    EXPECT_EQ(notes(), std::vector<std::string>{f.note}) << f.kind;
  }
  notes().clear();
  // Neither of these two numbers leads to a callback, and an unknown one such as 99 must be
  // ignored without harm.
  manager->handleOnlineEvent(7);
  manager->handleOnlineEvent(99);
  EXPECT_TRUE(notes().empty());
  manager->deinitialize();
}

// The steps form one sequence: what a status change calls depends on the status before it, so they
// cannot be reordered. Going from 3 to 4 stays online and calls the log-on again, while leaving 3
// or 4 for a login in progress calls the log-off.
TEST_F(OnlineManagerTest, ConnectionChangesCallTheirCallbacks) {
  LoamfastManager* manager = startManager(true);
  loadProject();
  struct Step {
    int32_t status;
    std::vector<std::string> expected;
  } steps[] = {
      {3, {"changed", "on true"}},
      {3, {}},  // no change
      {4, {"changed", "on true"}},  // anonymous to registered: no log-off
      {1, {"changed", "off"}},      // registered starts an anonymous login
      {3, {"changed", "on true"}},
      {2, {"changed", "off"}},      // anonymous starts a registered login
  };
  layer.rewardFlag = true;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.status);
    notes().clear();
    // The layer's answer is set first; event 19 then makes the manager read it and compare it with
    // the status it had stored.
    layer.connectionStatus = step.status;
    manager->handleOnlineEvent(19);
    EXPECT_EQ(notes(), step.expected);
    EXPECT_EQ(manager->getUserConnectionStatus(), step.status);
  }
  // Registered online preloads the account screen 2.
  layer.calls.clear();
  // The last step left the status at 2, so 4 is a change again. The list was cleared above because
  // the steps already passed through status 4 once.
  layer.connectionStatus = 4;
  manager->refreshConnectionStatus();
  EXPECT_EQ(layer.calls, std::vector<std::string>{"preload 2"});
  manager->deinitialize();
}

// The send buffer holds 256 bytes: longer data is refused, nothing sent.
TEST_F(OnlineManagerTest, SendMessageRefusesDataBeyondItsBuffer) {
  LoamfastManager* manager = startManager(true);
  const uint64_t recipient = 5;
  std::vector<uint8_t> data(257, 0xAB);
  // 257 bytes is one more than fits, so the call answers -1 and the layer's sent length stays 0.
  // The next call sends 256, the largest size that is accepted.
  EXPECT_EQ(manager->sendMessage(&recipient, data.data(), 257), -1);
  EXPECT_EQ(layer.sentLength, 0u);
  EXPECT_NE(manager->sendMessage(&recipient, data.data(), 256), -1);
  EXPECT_EQ(layer.sentLength, 256u);
  manager->deinitialize();
}

TEST_F(OnlineManagerTest, NotificationsGoToTheProcessorWhenThereIsOne) {
  // The layer is left off here, so notifications have to reach the processor without a running
  // layer.
  LoamfastManager* manager = startManager(false);
  auto* payload = static_cast<KeyValuePairList*>(KeyValuePairList::getClassMetaSafe()->createInstance(nullptr));
  manager->handleNotification(payload);  // no processor: nothing
  auto* processor =
      static_cast<kwtestOnlineProcessor*>(kwtestOnlineProcessor::getClassMetaSafe()->createInstance(nullptr));
  // The processor is not released by the test: the reference from createInstance passes to the
  // manager with the assignment below.
  ASSERT_NE(processor, nullptr);
  manager->_notificationProcessor = processor;  // the manager's reference
  manager->handleNotification(payload);
  EXPECT_EQ(processor->count, 1);
  // The same object must arrive, not a copy. The comparison happens before the payload is
  // released.
  EXPECT_EQ(processor->last, payload);
  payload->release();
  manager->deinitialize();
}

// The settings come from the project's settings file when it holds them.
TEST_F(OnlineManagerTest, SettingsComeFromTheProjectFile) {
  // Called for its effect, with the result ignored: the text below names the type
  // LoamfastSettings, so the class should be known before it is read.
  LoamfastSettings::getClassMetaSafe();
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  ASSERT_EQ(files->addVirtualDevice("ram:/project/", "project"), 0);
  // Static storage keeps the bytes valid after the test body returns, whether or not the memory
  // file makes its own copy. The text is assigned separately, so a repeated run sets it again.
  static std::string text;
  text =
      "<kwx>\n<object refname=\"online\" type=\"LoamfastSettings\" root=\"true\">\n"
      "<var name=\"_enableLoamfast\" value=\"true\"/>\n<var name=\"_titleName\" value=\"from the file\"/>\n"
      "<var name=\"_updateInterval\" value=\"0.25\"/>\n</object>\n</kwx>\n";
  ASSERT_EQ(files->addMemoryFile("ram:/source.kwx", text.data(), static_cast<uint32_t>(text.size()), true), 0);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  ASSERT_EQ(directory->load("ram:/source.kwx", Core::kBlocking, nullptr), 0);
  // The settings are written as text for the test but read by the manager as kwz, so the loaded
  // directory is saved once in that format under the project path.
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
  ASSERT_NE(saver, nullptr);
  ASSERT_EQ(saver->write(directory, "ram:/project/game_loamfast_settings.kwz", nullptr), 0);
  // The source directory is dropped before the manager starts, so what the manager finds comes
  // from the file just written.
  Core::kwObjectRelease(directory);

  LoamfastManager* manager = LoamfastManager::getInstance();
  manager->initialize();
  ASSERT_NE(manager->_loamfastSettings, nullptr);
  // 0.25 differs from the default of 0.01, so it can only have come from the file. The title in
  // the record shows further that the loaded settings were also applied.
  EXPECT_FLOAT_EQ(manager->_loamfastSettings->_updateInterval, 0.25f);
  EXPECT_STREQ(manager->_loamfastSettings->_initSettings->titleName, "from the file");
  ASSERT_FALSE(layer.calls.empty());
  EXPECT_EQ(layer.calls.front(), "initialize");
  manager->deinitialize();
  EXPECT_EQ(findObjectDirectory(LoamfastManager::kSettingsPath), nullptr);  // unloaded
}

// A damaged settings file leaves the defaults (reported, the layer off).
TEST_F(OnlineManagerTest, ADamagedSettingsFileLeavesTheDefaults) {
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  // The text begins with the letters of the format but goes on with something that is no valid
  // content. Its size includes the terminating zero.
  static char damaged[] = "KWZ but not really";
  ASSERT_EQ(files->addMemoryFile("ram:/project/game_loamfast_settings.kwz", damaged, sizeof damaged, true), 0);
  ASSERT_EQ(files->addVirtualDevice("ram:/project/", "project"), 0);
  LoamfastManager* manager = LoamfastManager::getInstance();
  manager->initialize();
  // A failed read must still leave a settings object, since other code reads it through the
  // manager. With its default of not enabled, the layer receives no call.
  ASSERT_NE(manager->_loamfastSettings, nullptr);
  EXPECT_FALSE(manager->_loamfastSettings->_enableLoamfast);
  EXPECT_TRUE(layer.calls.empty());
  manager->deinitialize();
}

}  // namespace
