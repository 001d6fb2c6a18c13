#include <algorithm>
#include <vector>

#include "online/content/cloud_storage_manager.h"
#include "online/content/deployment.h"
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

TEST_F(ContentTest, VendorIdentifierIsStablePerInstall) {
  uint8_t first[16];
  uint8_t second[16];
  ASSERT_EQ(getVendorIdentifier(first), 0);
  ASSERT_EQ(getVendorIdentifier(second), 0);
  EXPECT_EQ(std::memcmp(first, second, 16), 0);
  nhString text;
  ASSERT_EQ(getAdvertisingIdentifierText(text), 0);
  EXPECT_EQ(text.getLength(), 36u);
}
