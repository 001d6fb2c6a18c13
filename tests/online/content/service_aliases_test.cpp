#include <cstring>
#include <set>
#include <string>

#include "online/content/cloud_storage_manager.h"
#include "online/content/service_aliases.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

class ServiceAliasesTest : public StoreTest {};

template <size_t N>
void expectDistinctCallerNames(const lfServiceAlias (&table)[N]) {
  std::set<std::string> seen;
  for (const lfServiceAlias& alias : table) {
    EXPECT_TRUE(seen.insert(alias.callerName).second) << alias.callerName;
    EXPECT_STRNE(alias.callerName, alias.ownName);
    EXPECT_STREQ(lfFindOwnName(table, alias.callerName), alias.ownName);
  }
}

}  // namespace

// Each caller's name has one row; lookups find exactly those rows, the
// whole name and nothing but it.
TEST_F(ServiceAliasesTest, EveryCallerNameHasOneRow) {
  expectDistinctCallerNames(kServiceAliases);
  expectDistinctCallerNames(kCloudStorageAliases);
  const struct {
    const char* caller;
    const char* own;  // null: no row
  } cases[] = {
      {"lfNetworkServicePlayerMonitor::setUserStatus", "lfNetworkServicePlayerMonitor::setStatus"},
      {"lfNetworkServicePlayerMonitor::getPlayerIndexForUserId",
       "lfNetworkServicePlayerMonitor::getPlayerIndexByUserId"},
      {"loamfast::getDeviceId64", "loamfast::getHashedDeviceId"},
      {"loamfast::makeDeviceUserName", "loamfast::getHashedHardwareAddress"},
      {"lfKeyValueStore::addManifestFile", "lfKeyValueStore::putManifestEntry"},
      {"loamfast::getDeviceId6", nullptr},
      {"loamfast::getDeviceId64x", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const char* own = lfFindOwnName(kServiceAliases, c.caller);
    if (c.own) {
      EXPECT_STREQ(own, c.own) << c.caller;
    } else {
      EXPECT_EQ(own, nullptr) << (c.caller ? c.caller : "(null)");
    }
  }
  static_assert(lfFindOwnName(kCloudStorageAliases, "initializeStorage") != nullptr);
  EXPECT_STREQ(lfFindOwnName(kCloudStorageAliases, "initializeStorage"), "setUp");
  EXPECT_EQ(lfFindOwnName(kCloudStorageAliases, "setUserStatus"), nullptr);
}

// The player monitor's and the device identity's forwarders answer what
// the own operations answer.
TEST_F(ServiceAliasesTest, PlayerMonitorAndDeviceNames) {
  signIn(true);
  lfNetworkServicePlayerMonitor& player = *monitor();
  setUserStatus(player, 0, LF_LOGGED_IN_REGISTERED_ONLINE);
  EXPECT_EQ(player.getStatus(0), LF_LOGGED_IN_REGISTERED_ONLINE);
  setUserStatus(player, 1, LF_LOGGED_IN_ANONYMOUSLY_OFFLINE);  // player 0 only
  EXPECT_EQ(player.getStatus(0), LF_LOGGED_IN_REGISTERED_ONLINE);
  const uint64_t id = player.getUserId(0);
  for (uint64_t userId : {id, id + 1, uint64_t(0)}) {
    EXPECT_EQ(getPlayerIndexForUserId(player, userId), player.getPlayerIndexByUserId(userId)) << userId;
  }
  EXPECT_EQ(getPlayerIndexForUserId(player, 0), -1);

  EXPECT_EQ(getDeviceId64(false), getHashedDeviceId(false));
  char alias[64] = {};
  char own[64] = {};
  makeDeviceUserName(alias, sizeof(alias));
  getHashedHardwareAddress(own, sizeof(own));
  EXPECT_STREQ(alias, own);
  char small[19] = {'x'};
  makeDeviceUserName(small, sizeof(small));
  EXPECT_STREQ(small, "");
}

// The store's forwarders, with the manifest row's priorities in the
// caller's order (group, then file).
TEST_F(ServiceAliasesTest, StoreNames) {
  lfKeyValueStore* store = open();
  ASSERT_NE(store, nullptr);
  // a: group 1, file 9; b: group 2, file 0. Rows come by group priority
  // first, so a leads; with the priorities crossed b would.
  ASSERT_EQ(addManifestFile(*store, "m", "b", "g", "files/b", 1, 20, 2, 0), 0);
  ASSERT_EQ(addManifestFile(*store, "m", "a", "g", "files/a", 1, 10, 1, 9), 0);
  lfManifestEntry rows[2] = {};
  uint32_t count = 0;
  ASSERT_EQ(store->queryManifestEntries("m", nullptr, nullptr, 0, 0, rows, 2, &count, 0), 0);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(rows[0].fileId, "a");
  EXPECT_STREQ(rows[1].fileId, "b");
  nhString own;
  store->getDownloadCachePath(own, "files/a");
  EXPECT_STREQ(getCachePath(*store, "files/a").getBuffer(), own.getBuffer());
  EXPECT_STREQ(rows[0].cacheFileName, own.getBuffer());
  EXPECT_FALSE(isCachedFileValid(*store, own.getBuffer()));
  const char* kept[] = {"other"};
  EXPECT_EQ(deleteContentNotInManifests(*store, kept, 1), 0);
  ASSERT_EQ(store->queryManifestEntries("m", nullptr, nullptr, 0, 0, rows, 2, &count, 0), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(resetContentCache(*store), 0);

  ASSERT_EQ(store->setString("alpha", "1", LF_STORAGE_COOKIES), 0);
  ASSERT_EQ(store->setString("beta", "2", LF_STORAGE_COOKIES), 0);
  EXPECT_TRUE(hasKey(*store, "alpha", LF_STORAGE_COOKIES));
  char keys[4][128] = {};
  ASSERT_EQ(getKeys(*store, keys, 4, &count, 0, LF_STORAGE_COOKIES), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(deleteKey(*store, "alpha", LF_STORAGE_COOKIES), 0);
  EXPECT_EQ(deleteKey(*store, "alpha", LF_STORAGE_COOKIES), 0);  // no longer there: still 0
  EXPECT_FALSE(hasKey(*store, "alpha", LF_STORAGE_COOKIES));
  EXPECT_EQ(clearStorageClass(*store, LF_STORAGE_COOKIES), 0);
  EXPECT_FALSE(hasKey(*store, "beta", LF_STORAGE_COOKIES));
}
