// The online layer's front: start, update and shut-down, and its log lines.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "online/content/deployment.h"
#include "online/services/front/front.h"
#include "online/services/front/log_subscriber.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/store/key_value_store.h"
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
