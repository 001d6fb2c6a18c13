/*
 * Gives online tests a started Core and an online layer that runs without a network. The framework
 * calls the fake through the OnlineLayer interface; the fake notes many of those calls as text and
 * answers from public fields that a test sets beforehand or changes midway. Asynchronous requests
 * write their results at once and hand out a handle, which stays pending until the test marks it
 * complete. The fixture installs the layer after the Core starts and removes it before the Core
 * shuts down.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "framework/app/project.h"
#include "framework/memory/memory_system.h"
#include "online/services/front/init_parameters.h"
#include "online/services/loamfast/loamfast_callbacks.h"
#include "online/services/loamfast/loamfast_interface.h"
#include "online/services/loamfast/loamfast_manager.h"
#include "online/services/loamfast/online_layer.h"

// A scripted online layer: it records what the framework asks of it and
// answers from its fields.
class FakeOnlineLayer : public OnlineLayer {
 public:
  // Calls in the order they arrive, as a name followed by chosen arguments, such as "preload 3".
  // Not every method adds an entry; update, for one, has its own counter.
  std::vector<std::string> calls;
  // Many methods return 1 while this is false. Elsewhere 0 is success, 3 an invalid or unfinished
  // task handle, 5 a buffer that is too small and 6 an unknown key.
  bool started = false;
  int updates = 0;
  int32_t connectionStatus = 0;
  bool rewardFlag = false;
  std::map<std::string, std::string> remote;  // remote variables
  std::map<std::string, std::string> cache;   // user-cache variables
  // The first task gets handle 7, the next 8 and so on; -1 stands for no task.
  int16_t nextHandle = 7;
  // Read with operator[], so a handle that was never entered is added as false. A test finishes
  // the first task with complete[7] = true.
  std::map<int16_t, bool> complete;  // handle -> complete
  uint32_t serverTimeAnswer = 0;
  // Not 0 by default, so getFriends fails with an empty count until a test sets this to 0.
  int32_t friendsStatus = 1;
  std::vector<OnlineFriendRecord> friends;
  std::vector<std::vector<uint8_t>> mails;  // payloads handed out by the mail request
  uint32_t sentLength = 0;
  std::string emergency;
  uint32_t lastPairCount = 0;
  OnlineMakeGoodReward reward;
  int32_t rewardStatus = 1;
  OnlineUserInterfaceParameters shownParameters;

  int32_t getDefaultInitParameters(loamfast::lfInitParameters* parameters) override {
    *parameters = loamfast::lfInitParameters();
    return 0;
  }
  int32_t initialize(const loamfast::lfInitParameters*) override {
    calls.push_back("initialize");
    started = true;
    return 0;
  }
  // Counts calls made before the start as well, although they return 1.
  int32_t update() override {
    ++updates;
    return started ? 0 : 1;
  }
  int32_t shutdown() override {
    calls.push_back("shutdown");
    started = false;
    return 0;
  }
  bool isStarted() override { return started; }
  // The callback is not kept, so this layer raises no events.
  int32_t setEventCallback(OnlineEventCallback, void*) override {
    calls.push_back("setEventCallback");
    return 0;
  }
  int32_t setCloudStorageSettings(int32_t count, uint32_t, uint32_t flags) override {
    calls.push_back("cloud " + std::to_string(count) + " " + std::to_string(flags));
    return 0;
  }
  int32_t getUserConnectionStatus() override { return connectionStatus; }
  int32_t getLogonRewardFlag(bool* flag) override {
    *flag = rewardFlag;
    return 0;
  }
  int32_t preloadUserInterface(int32_t screen) override {
    calls.push_back("preload " + std::to_string(screen));
    return 0;
  }
  // Copies the parameters even when the layer is not started, so the pointer must not be null.
  int32_t displayUserInterface(int32_t screen, const OnlineUserInterfaceParameters* parameters) override {
    calls.push_back("display " + std::to_string(screen));
    shownParameters = *parameters;
    return started ? 0 : 1;
  }
  int32_t startTask(int16_t handle) override {
    calls.push_back("start " + std::to_string(handle));
    return 0;
  }
  // Ending a finished task resets the caller's handle to -1, so ending it twice gives 3 the second
  // time. An unfinished task also gives 3, but keeps its handle.
  int32_t endTask(int16_t* handle) override {
    if (*handle == -1 || !complete[*handle]) return 3;
    *handle = -1;
    return 0;
  }
  // The return value and the status are separate numbers: a complete task returns 0 with a status
  // of 3, while handle -1 returns 3 and leaves the status unwritten.
  int32_t getTaskStatus(int16_t handle, int32_t* status) override {
    if (handle == -1) return 3;
    *status = complete[handle] ? 3 : 1;
    return 0;
  }
  int32_t getTaskErrorCode(int16_t handle, int32_t* code) override {
    if (handle == -1) return 3;
    *code = 0;
    return 0;
  }
  bool isTaskComplete(int16_t handle) override { return handle != -1 && complete[handle]; }
  // The answer is written at once, before the task is marked complete. When the layer is not
  // started, the output stays untouched and -1 is returned.
  int16_t beginGetServerTime(int32_t lobby, uint32_t* out) override {
    calls.push_back("serverTime " + std::to_string(lobby));
    if (!started) return -1;
    *out = serverTimeAnswer;
    return nextHandle++;
  }
  int16_t beginGetMails(int32_t, OnlineMailRecord* records, uint32_t maximum, uint32_t* count, uint32_t,
                        uint32_t) override {
    if (!started) return -1;
    uint32_t n = 0;
    for (const std::vector<uint8_t>& mail : mails) {
      if (n == maximum) break;
      // A payload longer than the record's capacity is cut, and length reports what was copied: 10
      // bytes into a capacity of 8 gives 8. Sender ids run from 100 upwards, and mails beyond the
      // maximum are left out.
      const uint32_t length = static_cast<uint32_t>(std::min<size_t>(mail.size(), records[n].capacity));
      std::memcpy(records[n].data, mail.data(), length);
      records[n].length = length;
      records[n].senderId = 100 + n;
      ++n;
    }
    *count = n;
    return nextHandle++;
  }
  int16_t beginSendMail(int32_t, const uint64_t*, const OnlineMailRecord* mail) override {
    if (!started) return -1;
    sentLength = mail->length;
    return nextHandle++;
  }
  // Hands out a handle even when the layer is not started, unlike the server time and mail
  // requests.
  int16_t startBackgroundDownload() override {
    calls.push_back("download");
    return nextHandle++;
  }
  int32_t getFriends(OnlineFriendRecord* records, uint32_t maximum, uint32_t* count, bool) override {
    *count = 0;
    if (friendsStatus != 0) return friendsStatus;
    for (const OnlineFriendRecord& f : friends) {
      if (*count == maximum) break;
      records[(*count)++] = f;
    }
    return 0;
  }
  // The size includes the terminator. For the value "abc", a size of 3 is raised to 4 and 5 is
  // returned with the buffer untouched; a retry with 4 copies the text and returns 0.
  static int32_t readString(const std::map<std::string, std::string>& from, const char* key, char* buffer,
                            uint32_t* size) {
    auto it = from.find(key);
    if (it == from.end()) return 6;
    const uint32_t needed = static_cast<uint32_t>(it->second.size() + 1);
    if (*size < needed) {
      *size = needed;
      return 5;
    }
    std::memcpy(buffer, it->second.c_str(), needed);
    return 0;
  }
  int32_t getRemoteVariableAsInt(const char* key, int32_t* value) override {
    auto it = remote.find(key);
    // A layer that is not started wins over a missing key: 1 comes before 6. A stored text that is
    // not a number makes std::stoi throw.
    if (!started || it == remote.end()) return started ? 6 : 1;
    *value = std::stoi(it->second);
    return 0;
  }
  int32_t getRemoteVariableAsFloat(const char* key, float* value) override {
    auto it = remote.find(key);
    if (!started || it == remote.end()) return started ? 6 : 1;
    *value = std::stof(it->second);
    return 0;
  }
  int32_t getRemoteVariableAsString(const char* key, char* buffer, uint32_t* size) override {
    // The offered size is logged, so a test can see a first attempt and a retry with a larger
    // buffer.
    calls.push_back("remoteString " + std::to_string(*size));
    return started ? readString(remote, key, buffer, size) : 1;
  }
  int32_t getUserCacheVariableAsInt(const char* key, int32_t* value) override {
    auto it = cache.find(key);
    if (!started || it == cache.end()) return started ? 6 : 1;
    *value = std::stoi(it->second);
    return 0;
  }
  int32_t getUserCacheVariableAsString(const char* key, char* buffer, uint32_t* size) override {
    return started ? readString(cache, key, buffer, size) : 1;
  }
  int32_t setUserCacheVariableAsInt(const char* key, int32_t value) override {
    if (!started) return 1;
    // Numbers are kept as text, so a value set as an int can also be read back as a string.
    cache[key] = std::to_string(value);
    return 0;
  }
  int32_t setUserCacheVariableAsString(const char* key, const char* value) override {
    if (!started) return 1;
    cache[key] = value;
    return 0;
  }
  OnlineCloudFileInfo cloudFile;
  int32_t getCloudStorageFileInfo(const char* name, OnlineCloudFileInfo* info) override {
    if (!started || std::strcmp(name, "save") != 0) return started ? 6 : 1;
    *info = cloudFile;
    return 0;
  }
  int32_t getMakeGoodReward(OnlineMakeGoodReward* out) override {
    *out = reward;
    // The reward is written whatever status is returned, so a caller has to go by the status.
    return rewardStatus;
  }
  int32_t getEmergencyMessage(const char*, char* buffer, uint32_t size) override {
    if (!started) return 1;
    // Unlike readString, a long message is cut and still copied: "hello" into 4 bytes gives "hel"
    // and returns 5. The size must be at least 1, to leave room for the terminator.
    const size_t n = std::min<size_t>(emergency.size(), size - 1);
    std::memcpy(buffer, emergency.data(), n);
    buffer[n] = '\0';
    return emergency.size() + 1 > size ? 5 : 0;
  }
  int32_t analyticsLogEvent(const char* name, const OnlineTextPair*, uint32_t count, int32_t) override {
    calls.push_back(std::string("event ") + name);
    lastPairCount = count;
    return 0;
  }
  int32_t analyticsLogEmberlinEvent(const char* name, const OnlineTextPair*, uint32_t count) override {
    calls.push_back(std::string("emberlin ") + name);
    lastPairCount = count;
    return 0;
  }
};

// The Core with the framework's pools and the fake layer installed; the
// manager is made on demand.
class OnlineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    MemorySystem::computeBudgetsFor(0, nullptr);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    setOnlineLayer(&layer);
  }
  void TearDown() override {
    // The layer is a member of the fixture, so it still exists here; it is unhooked first so that
    // the shutdown cannot reach it.
    setOnlineLayer(nullptr);
    Core::kwCoreShutdown();
  }

  // The manager with settings enabled or not (default settings otherwise),
  // initialised.
  LoamfastManager* startManager(bool enabled) {
    LoamfastManager* manager = LoamfastManager::getInstance();
    // Comes before the settings are changed, as the flag below is set on the manager's own
    // settings object.
    manager->initialize();
    if (enabled) {
      manager->_loamfastSettings->_enableLoamfast = true;
      // Set directly, so the fake counts as started without an "initialize" entry from this line
      // in calls.
      layer.started = true;
    }
    return manager;
  }

  FakeOnlineLayer layer;
};
