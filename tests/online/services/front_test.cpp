// The online layer's front: start, update and shut-down, and its log lines.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "online/content/deployment.h"
#include "online/services/front/flat_interface.h"
#include "online/services/front/front.h"
#include "online/services/front/log_subscriber.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/store/key_value_store.h"
#include "online/services/tasks/network_task_manager.h"
#include "online/services/tasks/task_handle_table.h"
#include "online/services/platform/lf_files.h"
#include "platform/directories/directories.h"
#include "platform/keychain/secret_store.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;

namespace {

std::vector<std::string>* gLines = nullptr;
void captureLine(const char* line) {
  if (gLines) gLines->push_back(line);
}

class FrontTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    PlatformDirectories::Directories::setBaseOverride(_scratch.path().c_str());
    PlatformKeychain::SecretStore::setFolderOverride((_scratch.path() + "/keychain").c_str());
    lfGetDefaultInitParameters(&parameters);
    std::strcpy(parameters.titleName, "sample");
    std::strcpy(parameters.appVersion, "1.0");
    gLines = &lines;
    lfLogSubscriber::setStandardOutputSink(&captureLine);
  }
  void TearDown() override {
    if (lfIsStarted()) lfShutdown();
    lfLogSubscriber::setStandardOutputSink(nullptr);
    gLines = nullptr;
    nhCore::init(true);
    PlatformKeychain::SecretStore::setFolderOverride(nullptr);
    PlatformDirectories::Directories::setBaseOverride(nullptr);
    OnlineTest::TearDown();
  }
  lfInitParameters parameters;
  std::vector<std::string> lines;
  ScratchDirectory _scratch;
};

}  // namespace

TEST_F(FrontTest, BadRecordsAreRefusedAndNothingRunsBeforeTheStart) {
  EXPECT_EQ(lfInitialize(nullptr), 3);
  lfInitParameters bad = parameters;
  bad.environment = 3;
  EXPECT_EQ(lfInitialize(&bad), 3);
  bad = parameters;
  bad.titleName[0] = '\0';
  EXPECT_EQ(lfInitialize(&bad), 3);
  EXPECT_FALSE(lfIsStarted());
  EXPECT_EQ(lfUpdate(), 1);
  EXPECT_EQ(lfShutdown(), 1);
  EXPECT_EQ(lfGetDefaultInitParameters(nullptr), 0);
}

TEST_F(FrontTest, StartTwiceUpdateShutDownAndStartAgain) {
  parameters.logDetailLevel = 4;
  ASSERT_EQ(lfInitialize(&parameters), 0);
  ASSERT_TRUE(lfIsStarted());
  lfNetworkContext* context = lfNetworkContext::get();
  lfContentDeploymentManager* deployment = lfContentDeploymentManager::getInstance();
  ASSERT_NE(deployment, nullptr);
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  ASSERT_NE(monitor, nullptr);
  EXPECT_TRUE(monitor->_signedIn) << "the login of player 0 began";
  nhReference<lfNetworkTask> login = monitor->_pendingLsgTask;
  EXPECT_TRUE(login);

  // A second start changes nothing.
  EXPECT_EQ(lfInitialize(&parameters), 0);
  EXPECT_EQ(lfNetworkContext::get(), context);
  EXPECT_EQ(lfContentDeploymentManager::getInstance(), deployment);
  EXPECT_EQ(monitor->_pendingLsgTask.get(), login.get());
  login = nullptr;

  lfInitParameters defaults;
  EXPECT_EQ(lfGetDefaultInitParameters(&defaults), 4) << "the detail level holds until the shut-down";
  EXPECT_EQ(lfUpdate(), 0);
  EXPECT_EQ(lfShutdown(), 0);
  EXPECT_FALSE(lfIsStarted());
  EXPECT_EQ(lfContentDeploymentManager::getInstance(), nullptr);
  EXPECT_EQ(lfGetDefaultInitParameters(&defaults), 2);
  EXPECT_EQ(lfShutdown(), 1);

  // Started again after the shut-down.
  nhCore::init(true);
  ASSERT_EQ(lfInitialize(&parameters), 0);
  EXPECT_NE(lfContentDeploymentManager::getInstance(), nullptr);
  EXPECT_EQ(lfShutdown(), 0);
}

TEST_F(FrontTest, ActivationLogNumbersWrapAtTwenty) {
  parameters.activationLogEnabled = 1;
  ASSERT_EQ(lfInitialize(&parameters), 0);
  const std::string documents = getDocumentsDirectory();
  EXPECT_TRUE(std::filesystem::exists(documents + "emberlin-1.log")) << "no stored index: number 1";
  EXPECT_TRUE(lfLogSubscriber::isActivationLogOpen());
  ASSERT_EQ(lfKeyValueStore::getInstance()->setInt("LogFileIndex", 19, LF_STORAGE_ANALYTICS), 0);
  lfShutdown();
  EXPECT_FALSE(lfLogSubscriber::isActivationLogOpen());
  nhCore::init(true);
  ASSERT_EQ(lfInitialize(&parameters), 0);
  EXPECT_TRUE(std::filesystem::exists(documents + "emberlin-0.log"));
  int32_t stored = -1;
  lfKeyValueStore::getInstance()->getInt("LogFileIndex", &stored, LF_STORAGE_ANALYTICS);
  EXPECT_EQ(stored, 0);

  // A line with a URL query reaches the file without the query.
  NH_LOG_WARNING("loamfast/lobby", "fetching https://host.invalid/x.php?ticket=SECRET done");
  lfShutdown();
  std::ifstream in(documents + "emberlin-0.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("WARNING loamfast/lobby"), std::string::npos) << "the file keeps the full channel";
  EXPECT_NE(text.str().find("https://host.invalid/x.php done"), std::string::npos);
  EXPECT_EQ(text.str().find("SECRET"), std::string::npos);
}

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
  lfLogSubscriber::setDetailLevel(0);
  lfLogSubscriber::instance();
  lfLogSubscriber::setThreshold(2);
  NH_LOG_WARNING("loamfast", "dropped");
  NH_LOG_ERROR("loamfast", "passes");
  NH_LOG_WARNING("other", "not ours");
  lfLogSubscriber::setThreshold(0);
  NH_LOG_INFO("loamfast/x", "note");
  lfLogSubscriber::setDetailLevel(2);
  EXPECT_EQ(lines, (std::vector<std::string>{"[ERROR] passes\n", "[NOTICE] note\n"}));
}

TEST_F(FrontTest, QueriesAreCutFromUrlsOnly) {
  EXPECT_EQ(lfLogSubscriber::cutQueries("GET https://a.invalid/p?k=v&t=1 200"), "GET https://a.invalid/p 200");
  EXPECT_EQ(lfLogSubscriber::cutQueries("is it up? yes"), "is it up? yes");
  EXPECT_EQ(lfLogSubscriber::cutQueries("\"http://b/?x\" end"), "\"http://b/\" end");
  EXPECT_EQ(lfLogSubscriber::cutQueries(nullptr), "");
}

TEST_F(FrontTest, FlatCallsBeforeTheStart) {
  uint32_t environment = 0;
  int16_t handle = 0;
  lfTaskStatus status = LF_TASK_NOT_IN_USE;
  int32_t code = 0;
  char name[64];
  EXPECT_EQ(lfGetEnvironment(nullptr), 3) << "the null out is tested first";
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
  EXPECT_TRUE(lfIsTaskComplete(0));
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
  std::memset(name, 'x', sizeof(name));
  EXPECT_EQ(lfGetUsername(name, 63), 5);
  EXPECT_EQ(lfGetUsername(nullptr, 64), 3);
  EXPECT_EQ(lfGetUsername(name, sizeof(name)), 0);
  EXPECT_EQ(name[0], '\0');
  EXPECT_EQ(name[63], '\0');
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  monitor->setUserName(std::string(80, 'n').c_str());
  EXPECT_EQ(lfGetUsername(name, sizeof(name)), 0);
  EXPECT_EQ(std::string(name), std::string(63, 'n')) << "cut to the buffer";
  EXPECT_EQ(lfGetUserConnectionStatus(), LF_LOGGING_IN_ANONYMOUSLY);
  EXPECT_TRUE(lfIsAnonymous());
  EXPECT_EQ(lfLogOff(), 2) << "no user id yet";

  // A task: ended only once finished, then the handle is -1.
  lfNetworkContext* context = lfNetworkContext::get();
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
  int16_t pending = handle;
  EXPECT_EQ(lfEndTask(&pending), 3);
  EXPECT_EQ(pending, handle);
  for (int i = 0; i < 50 && !lfIsTaskComplete(handle); ++i) manager.update();
  ASSERT_TRUE(lfIsTaskComplete(handle));
  EXPECT_EQ(lfEndTask(nullptr), 3);
  EXPECT_EQ(lfEndTask(&handle), 0);
  EXPECT_EQ(handle, -1);
}
