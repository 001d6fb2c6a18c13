#include <algorithm>
#include <vector>

#include "online/content/cloud_storage_manager.h"
#include "online/content/deployment.h"
#include "online/content/rewards.h"
#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/services/platform/lf_device.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

class ContentTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    _registration = lfNetworkContext::get()->getDispatcher().addCallback(
        [](lfNetworkEvent* event, void* data) {
          if (event->_type == LF_EVENT_LOAMFAST) {
            auto* e = static_cast<lfLoamfastEvent*>(event);
            static_cast<std::vector<std::pair<int, uint64_t>>*>(data)->push_back({e->_code, e->_userId});
          }
        },
        &_events);
  }
  void TearDown() override {
    lfNetworkContext::get()->getDispatcher().removeCallback(_registration);
    StoreTest::TearDown();
  }
  lfEventCallbackRegistration* _registration = nullptr;
  std::vector<std::pair<int, uint64_t>> _events;
};

}  // namespace

TEST_F(ContentTest, RewardsAnnounceTheConnectedPlayer) {
  lfRewards* rewards = lfRewards::create();
  rewards->start();
  lfNetworkContext* context = lfNetworkContext::get();
  context->update();
  struct Case {
    bool registered;
    lfUserConnectionStatus status;
  };
  for (Case c : {Case{false, LF_LOGGED_IN_ANONYMOUSLY_ONLINE}, Case{true, LF_LOGGED_IN_REGISTERED_ONLINE}}) {
    signIn(c.registered);
    _events.clear();
    postLoamfastEvent(1, nullptr, 31);
    context->update();
    context->update();
    EXPECT_EQ(monitor()->getStatus(0), c.status);
    // Connected (1), the reward module's event 2, then the status change (22).
    ASSERT_EQ(_events.size(), 3u);
    EXPECT_EQ(_events[1], std::make_pair(2, uint64_t(31)));
    EXPECT_EQ(_events[2].first, 22);
  }
  bool flag = false;
  EXPECT_EQ(rewards->getLogonReward(31, &flag), 2);
  rewards->setStoredReward(31, 0);
  EXPECT_EQ(rewards->getLogonReward(31, &flag), 0);
  EXPECT_TRUE(flag);
  rewards->setStoredReward(31, 5);
  rewards->getLogonReward(31, &flag);
  EXPECT_FALSE(flag);
  EXPECT_EQ(rewards->getLogonReward(31, nullptr), 3);
  EXPECT_EQ(rewards->setRewardUrl(std::string(256, 'u').c_str()), 3);
  EXPECT_EQ(rewards->setRewardUrl("https://rewards"), 0);
  rewards->stop();
  lfRewards::destroy();
}

TEST_F(ContentTest, WebsiteInteractionReadsTheLoginCookies) {
  lfNetworkContext::get()->getRegistry().addService(LF_SERVICE_WEBSITE_INTERACTION);
  lfServiceWebsiteInteraction* web = getWebsiteInteractionService();
  ASSERT_NE(web, nullptr);
  EXPECT_FALSE(web->registeredLoginFromCookies());
  web->setCookie("YrToken", "t", "2030-01-01", nullptr, true);
  web->setCookie("YrUserID", "u", "2030-01-01", nullptr, true);
  web->setCookie("LoginPath", "Corvane", "2030-01-01", nullptr, true);
  EXPECT_FALSE(web->registeredLoginFromCookies()) << "the Corvane path needs its own cookies";
  web->setCookie("CorvaneToken", "ct", "2030-01-01", nullptr, true);
  web->setCookie("CorvaneID", "ci", "2030-01-01", nullptr, false);
  EXPECT_FALSE(web->registeredLoginFromCookies()) << "a login value from a cookie that is not secure";
  web->setCookie("CorvaneID", "ci", "2030-01-01", nullptr, true);
  EXPECT_TRUE(web->registeredLoginFromCookies());
  web->clearLoginCookies();
  EXPECT_EQ(web->getCookie("YrToken"), "");
  closeWebViewController();
  const nhArray<nhString>& calls = web->getCalls();
  ASSERT_GE(calls.getCount(), 2u);
  EXPECT_EQ(calls[calls.getCount() - 2], "clear");
  EXPECT_EQ(calls[calls.getCount() - 1], "save");
}

TEST_F(ContentTest, CloudStorageFirstFormIsDisconnected) {
  lfCloudStorageManager* cloud = lfCloudStorageManager::create();
  EXPECT_EQ(cloud->getConnectionStatus(), 0);
  lfCloudFileInfo info;
  EXPECT_EQ(cloud->getFileInfo("ucdb_0", &info), 6);
  EXPECT_EQ(cloud->push("ucdb_0", nullptr, 0, "", 1, 0), -1);
  EXPECT_EQ(cloud->setUp(lfCloudStorageSettings{}), 0);
  EXPECT_EQ(cloud->setUp(lfCloudStorageSettings{}), 6);
  lfKeyValueStore* store = open();
  EXPECT_EQ(store->syncCloudCache(0), 6);
  EXPECT_EQ(store->getCloudState(), 0);
}

TEST_F(ContentTest, EmergencyMessagesFallBackToEnglish) {
  lfEmergencyMessageManager* messages = lfEmergencyMessageManager::create();
  char buffer[8];
  uint32_t size = sizeof(buffer);
  EXPECT_EQ(messages->getMessage("fr", buffer, &size), 6);
  messages->setMessage("en", "Servers down");
  EXPECT_EQ(messages->getMessage("fr", buffer, &size), 5);
  EXPECT_EQ(size, 13u);
  EXPECT_STREQ(buffer, "Servers") << "cut into the buffer";
  messages->setMessage("fr", "Panne");
  size = sizeof(buffer);
  EXPECT_EQ(messages->getMessage("fr", buffer, &size), 0);
  EXPECT_STREQ(buffer, "Panne");
  lfEmergencyMessageManager::destroy();
}

TEST_F(ContentTest, VendorIdentifierIsStablePerInstall) {
  uint8_t first[16];
  uint8_t second[16];
  ASSERT_EQ(getVendorIdentifier(first), 0);
  ASSERT_EQ(getVendorIdentifier(second), 0);
  EXPECT_EQ(std::memcmp(first, second, 16), 0);
  nhString text;
  ASSERT_EQ(getAdvertisingIdentifierText(text), 0);
  EXPECT_EQ(text.getLength(), 36u);
  lfNotifications notifications;
  lfLocalNotificationSettings record;
  notifications.fillDefaultLocalNotification(&record);
  EXPECT_EQ(notifications.scheduleLocalNotification(nullptr, nullptr, 0), 1);
  notifications._localEnabled = false;
  EXPECT_EQ(notifications.scheduleLocalNotification(&record, nullptr, 0), 0);
  EXPECT_EQ(notifications._scheduled, 0u);
}
