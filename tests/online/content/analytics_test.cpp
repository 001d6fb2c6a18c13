// The analytics clients, their encodings, queue files and batches, the
// user resources, install attribution, in-app messages and the analytics
// manager, against the analytics service stand-in on loopback and a fake
// wall clock.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "online/content/analytics.h"
#include "online/content/friends.h"
#include "online/content/in_app_messages.h"
#include "online/content/social.h"
#include "online/content/user_resources.h"
#include "online/sdk/nhUtilities/nh_random.h"
#include "online/services/front/init_parameters.h"
#include "online/services/network/platform_services.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/platform/lf_text.h"
#include "online/services/tasks/http_tasks.h"
#include "online/services/tasks/network_task_manager.h"
#include "online/testing/analytics_service.h"
#include "online/testing/test_https_server.h"
#include "platform/analytics/analytics_kit.h"
#include "platform/shell/device_facts.h"
#include "platform/shell/device_identifiers.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

// The same 16 bytes as the text in kUser, which groups them 4-2-2-2-6 in upper-case hex. Change
// both together, since the user name is expected to be this identifier.
constexpr uint8_t kVendor[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
constexpr const char* kUser = "00112233-4455-6677-8899-AABBCCDDEEFF";
// The odd 123 milliseconds show that tokens use whole seconds: divided by 1000 this gives
// 1700000000.
constexpr uint64_t kStart = 1700000000123ull;  // milliseconds

// Time stands still until a test moves now, so expected texts can contain exact timestamps and
// elapsed times.
class AnalyticsWallClock : public lfWallClock {
 public:
  uint64_t getMilliseconds() override { return now; }
  uint64_t now = kStart;
};

std::string md5Hex(const std::string& text) {
  unsigned char digest[16];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  char hex[33];
  // Each round writes two digits and a terminator, and the next round overwrites that terminator.
  // 16 rounds fill 32 characters, and the last terminator takes the 33rd.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

class AnalyticsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open();
    // The clock, the identifiers and the system version are replaced before a test initializes a
    // client, because initialize() already depends on them.
    lfWallClock::set(&clock);
    collector.attach(server);
    setCaBundlePath(server.authorityPath().c_str());
    PlatformShell::DeviceIdentifiers::setOverride(PlatformShell::DeviceIdentifiers::VENDOR, 0, kVendor);
    PlatformShell::DeviceFacts::setSystemVersionOverride("7.1.2");
    lfNetworkContext::get()->getRegistry().addService(LF_SERVICE_LINK);
    getLinkService()->setReachable(true);
    // The id and key set here are also the defaults of token() below, so the two places have to
    // agree.
    lfStrCpy("42", parameters.swrveId, sizeof parameters.swrveId);
    lfStrCpy("key42", parameters.swrveKey, sizeof parameters.swrveKey);
    lfStrCpy(collector.analyticsUrl(server).c_str(), parameters.swrveAnalyticsUrl, 255);
    lfStrCpy(collector.abUrl(server).c_str(), parameters.swrveABUrl, 255);
    lfStrCpy("1.00", parameters.appVersion, sizeof parameters.appVersion);
    lfStrCpy("pyrewell", parameters.titleName, sizeof parameters.titleName);
  }
  void TearDown() override {
    // The managers go first, while the clock, the server and the overrides they may still use are
    // in place. The clock must then be unset because it is a member of this fixture and dies with
    // it.
    lfAnalyticsManager::destroyInstance();
    lfInAppMessageHolder::destroyInstance();
    PlatformAnalytics::MessagingKit::reset();
    PlatformAnalytics::AttributionTracker::reset();
    PlatformShell::DeviceIdentifiers::clearOverrides();
    PlatformShell::DeviceFacts::setSystemVersionOverride(nullptr);
    lfWallClock::set(nullptr);
    StoreTest::TearDown();
  }
  lfKeyValueStore* kv() { return lfKeyValueStore::getInstance(); }
  // Builds the stored key from the feature's name: ANALYTICS_SWRVE becomes
  // ANALYTICS_SWRVE_ENABLED.
  void setSwitch(const char* feature, int32_t value) {
    kv()->setInt((std::string(feature) + "_ENABLED").c_str(), value, LF_STORAGE_REMOTE_VARIABLE);
  }
  void signInAs(uint64_t id) {
    signIn(false);
    // Written after signIn so that the wanted id replaces whatever id that call left.
    monitor()->_userId = id;
  }
  // Runs the managers until the collector has seen `posts` requests (or
  // a few seconds went by).
  void runUntil(lfAnalyticsClient& client, size_t posts) {
    // Running out of time is not reported here, so callers check the number of posts themselves.
    // The count runs from the last collector.clear(), not from this call. With posts = 0 the
    // function just waits for the client to go idle, which suits resource requests, as they are
    // not recorded as posts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      client.getTaskManager()->update();
      lfNetworkContext::get()->getDefaultTaskManager().update();
      if (collector.posts().size() >= posts && client.getTaskManager()->isIdle() &&
          client.getTaskManager()->getQueuedCount() == 0) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // A missing file reads as an empty string, so a check that some text is absent also passes when
  // there is no queue at all. queueExists tells the two apart.
  std::string queueFile(const char* name = "sc.bin") {
    std::ifstream in(documents() + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool queueExists(const char* name = "sc.bin") { return std::ifstream(documents() + name).good(); }
  // The expected token is worked out here independently of the client: id=user=seconds=digest. For
  // "player" that is 42=player=1700000000= followed by the MD5 of "player1700000000key42".
  std::string token(const std::string& user, uint64_t seconds, const char* id = "42", const char* key = "key42") {
    const std::string time = std::to_string(seconds);
    return std::string(id) + "=" + user + "=" + time + "=" + md5Hex(user + time + key);
  }

  AnalyticsWallClock clock;
  httptest::TestHttpsServer server;
  httptest::AnalyticsService collector;
  lfInitParameters parameters;
};

// ---- Client settings ----------------------------------------------------------------------------------

TEST_F(AnalyticsTest, ThrottleDecidesOnceForTheDevice) {
  struct Case {
    const char* name;
    bool set;
    float throttle;
    bool enabled;
  };
  // The row without a stored value has to come first, because the later rows leave theirs in the
  // store.
  const Case cases[] = {{"missing", false, 0, true}, {"zero", true, 0.0f, false}, {"one", true, 1.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.set) kv()->setFloat("SwrveThrottle", c.throttle, LF_STORAGE_REMOTE_VARIABLE);
    lfAnalyticsClient client;
    client.initialize(parameters, false);
    EXPECT_EQ(client._enabled, c.enabled);
  }
  // 0.5: the device's own draw, the same on every start.
  kv()->setFloat("SwrveThrottle", 0.5f, LF_STORAGE_REMOTE_VARIABLE);
  // Repeats the client's draw from the same seed, the hashed device id reduced modulo 2147483647.
  // The client is on when the draw, read as a signed number, is at most 0.5 * 2^31 = 1073741824.
  nhRandom random{uint32_t(getHashedDeviceId(false) % 2147483647ull)};
  const bool expected = float(int32_t(random.nextUInt())) <= 0.5f * 2147483648.0f;
  for (int start = 0; start < 3; ++start) {
    lfAnalyticsClient client;
    // The third start initializes the platform client instead; it has to arrive at the same
    // decision.
    client.initialize(parameters, start == 2);
    EXPECT_EQ(client._enabled, expected) << "start " << start;
  }
  // A switch that is off wins over the throttle.
  setSwitch("ANALYTICS_SWRVE", 0);
  lfAnalyticsClient off;
  off.initialize(parameters, false);
  EXPECT_FALSE(off._enabled);
}

TEST_F(AnalyticsTest, SessionTokenIsSignedWithTheKeyAndTheUnixTime) {
  lfAnalyticsClient client;
  client.initialize(parameters, false);
  char out[100];
  client.makeSessionToken("player", "42", "key42", out);
  EXPECT_EQ(std::string(out), token("player", kStart / 1000));
  // Takes id and key from the client's own parameters instead of arguments, with the same result
  // format.
  EXPECT_EQ(std::string(client.getSessionToken(kUser)), token(kUser, kStart / 1000));
}

TEST_F(AnalyticsTest, UserNamesAndPlatformDefaults) {
  lfAnalyticsClient primary;
  primary.initialize(parameters, false);
  // The name is the vendor identifier, not the number passed in.
  EXPECT_STREQ(primary.getUserName(7).getBuffer(), kUser);
  lfStrCpy("override", parameters.swrveOverrideUsername, sizeof parameters.swrveOverrideUsername);
  // A new client is made after the override is set, leaving the first one as it was initialized.
  lfAnalyticsClient overridden;
  overridden.initialize(parameters, false);
  EXPECT_STREQ(overridden.getUserName(7).getBuffer(), "override");
  // The platform app: its id per environment, its key a setting.
  lfAnalyticsClient platform;
  parameters.environment = 2;
  platform.initialize(parameters, true);
  EXPECT_STREQ(platform._appId, "540");
  EXPECT_STREQ(platform._apiKey, getAnalyticsSettings().platformKeyProduction);
  // The platform client queues in a file of its own, so its events do not mix with those in
  // sc.bin.
  EXPECT_STREQ(platform.queueFileName(), "sca.bin");
}

TEST_F(AnalyticsTest, SessionsOpenOncePerUserAndEndOnlyWhenOpen) {
  // Without batching a report becomes a request of its own, so the posts can be counted one by
  // one.
  setSwitch("ANALYTICS_SWRVE_BATCHING", 0);
  lfAnalyticsClient client;
  client.initialize(parameters, false);
  // Ending a session that was never opened answers 6, and so does ending it a second time below.
  EXPECT_EQ(client.endSession("a"), 6);
  EXPECT_EQ(client.startSession("a"), 0);
  runUntil(client, 1);
  nhString stored;
  ASSERT_EQ(kv()->getStringValue("SwrveLastSessionTokenKey", stored, LF_STORAGE_ANALYTICS), 0);
  EXPECT_STREQ(stored.getBuffer(), token("a", kStart / 1000).c_str());
  // Overwrites the stored token so that another write would show. The repeated start returns 0 but
  // neither stores a token nor sends a post.
  kv()->setString("SwrveLastSessionTokenKey", "marker", LF_STORAGE_ANALYTICS);
  EXPECT_EQ(client.startSession("a"), 0);
  EXPECT_EQ(client.endSession("a"), 0);
  EXPECT_EQ(client.endSession("a"), 6);
  runUntil(client, 2);
  const auto posts = collector.posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].kind, "session_start");
  EXPECT_EQ(posts[0].field("swrve_payload"), "{name:sessionStart}");
  EXPECT_EQ(posts[1].kind, "session_end");
  ASSERT_EQ(kv()->getStringValue("SwrveLastSessionTokenKey", stored, LF_STORAGE_ANALYTICS), 0);
  EXPECT_STREQ(stored.getBuffer(), "marker") << "the second start stored nothing";
}

TEST_F(AnalyticsTest, FirstFlushUsesThePreviousRunsTokenLaterOnesTheCurrent) {
  // Plays the part of a token left behind by an earlier run.
  kv()->setString("SwrveLastSessionTokenKey", "earlier-token", LF_STORAGE_ANALYTICS);
  lfAnalyticsClient client;
  client.initialize(parameters, false);
  ASSERT_TRUE(client._batching);
  ASSERT_EQ(client.logEvent("Earlier", nullptr, 0, false), 0);
  // The event stays in the queue file: with nobody signed in, a flush sends nothing and loses
  // nothing.
  client.flushIfDue();
  EXPECT_EQ(collector.posts().size(), 0u) << "nobody signed in";
  signInAs(77);
  // No session has been started in this run, so the batch goes out under the stored token.
  client.flushIfDue();
  runUntil(client, 1);
  EXPECT_FALSE(queueExists()) << "the queue file goes once the batch is queued";
  // Opening the session replaces the stored token and puts a session_start entry ahead of the next
  // event.
  client.startSession(kUser);
  client.logEvent("Current", nullptr, 0, false);
  client.flushIfDue();  // not due yet
  // A minute later the next flush is due. The token still carries the time of the session's start,
  // not the time of sending.
  clock.now += 60 * 1000;
  client.flushIfDue();
  runUntil(client, 2);
  const auto posts = collector.posts();
  ASSERT_EQ(posts.size(), 2u);
  // 17 is the length of the searched text, from the quote before session_token to the quote that
  // opens its value. The token then runs to the next quote.
  auto sessionToken = [](const std::string& body) {
    const size_t at = body.find("\"session_token\":\"") + 17;
    return body.substr(at, body.find('"', at) - at);
  };
  EXPECT_EQ(sessionToken(posts[0].body), "earlier-token");
  EXPECT_EQ(sessionToken(posts[1].body), token(kUser, kStart / 1000));
  const auto entries = collector.batchEntries();
  // Three entries over two batches: the first holds the early event, the second the session start
  // and the later event.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "Earlier");
  EXPECT_EQ(entries[1].type, "session_start");
  EXPECT_EQ(entries[2].name, "Current");
}

TEST_F(AnalyticsTest, VendorIdentifierIsPostedOnceOnSixOnly) {
  lfStrCpy("7", parameters.legacySwrveId, sizeof parameters.legacySwrveId);
  lfStrCpy("legacy", parameters.legacySwrveKey, sizeof parameters.legacySwrveKey);
  // The stored key is a request to post once. On system version 7.1.2 it is left in place and
  // nothing is sent.
  kv()->setInt("post_vendor_id_to_swrve", 1, LF_STORAGE_ANALYTICS);
  {
    lfAnalyticsClient seven;
    seven.initialize(parameters, false);
    EXPECT_TRUE(kv()->exists("post_vendor_id_to_swrve", LF_STORAGE_ANALYTICS));
  }
  PlatformShell::DeviceFacts::setSystemVersionOverride("6.1");
  // The first start posts and removes the key; the second finds it gone. The collector then still
  // has its one post, so runUntil returns at once on the second pass as soon as the client is
  // idle.
  for (int start = 0; start < 2; ++start) {
    lfAnalyticsClient six;
    six.initialize(parameters, false);
    runUntil(six, 1);
  }
  EXPECT_FALSE(kv()->exists("post_vendor_id_to_swrve", LF_STORAGE_ANALYTICS));
  const auto posts = collector.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].kind, "user");
  EXPECT_EQ(posts[0].field("IdentifierForVendor"), kUser);
  // The token begins with the legacy id 7, not with 42: this post is signed for the legacy app.
  EXPECT_EQ(posts[0].field("session_token").substr(0, 2), "7=");
}

// ---- Encodings ------------------------------------------------------------------------------------------

// Every kind in both encodings, read back at the collector; the texts hold
// quotes, backslashes, ampersands and equals signs.
TEST_F(AnalyticsTest, EncodingsOfEveryKindArriveIntact) {
  const char* const pairs[][2] = {{"k\"1", "a&b=c"}, {"k2", "back\\slash"}};
  // The printed JSON of the two pairs, with a newline and tab before each name and a tab after
  // each colon. Quote and backslash are escaped once for JSON; the form encoding on top of that is
  // undone by the collector.
  const std::string payload = "{\n\t\"k\\\"1\":\t\"a&b=c\",\n\t\"k2\":\t\"back\\\\slash\"\n}";
  const std::string time = std::to_string(kStart);
  // One report in both expected shapes: json is the text in the queue file including its trailing
  // comma, form is the decoded field list in order. buy_in appears twice because the float variant
  // prints its cost with six decimals, 0.99 as 0.990000.
  struct Case {
    const char* kind;
    std::function<int32_t(lfAnalyticsClient&)> report;
    std::string json;
    std::vector<std::pair<std::string, std::string>> form;  // after the session token
  };
  const std::vector<Case> cases = {
      {"event", [&](lfAnalyticsClient& c) { return c.logEvent("Sho\"p&=", pairs, 2, false); },
       R"({"type":"event","time":)" + time + R"(,"name":"Sho\"p&=","payload":)" + payload + "},",
       {{"name", "Sho\"p&="}, {"app_version", "1.00"}, {"swrve_payload", payload}}},
      {"user", [&](lfAnalyticsClient& c) { return c.setUserAttributes(pairs, 2); },
       R"({"type":"user","time":)" + time + R"(,"attributes":)" + payload + "},",
       {{"app_version", "1.00"}, {"k\"1", "a&b=c"}, {"k2", "back\\slash"}, {"swrve_payload", payload}}},
      {"purchase", [&](lfAnalyticsClient& c) { return c.logPurchase("sword\"", 30, 2, "gold&", pairs, 2); },
       R"({"type":"purchase","time":)" + time +
           R"(,"item":"sword\"","currency":"gold&","cost":"30","quantity":"2","payload":)" + payload + "},",
       {{"item", "sword\""}, {"cost", "30"}, {"quantity", "2"}, {"currency", "gold&"}, {"app_version", "1.00"},
        {"swrve_payload", payload}}},
      {"buy_in", [&](lfAnalyticsClient& c) { return c.logBuyIn(99, "USD", "store=1", 500, "gems", nullptr, 0); },
       R"({"type":"buy_in","time":)" + time +
           R"(,"reward_amount":"500","reward_currency":"gems","local_cost":"99","local_currency":"USD","payment_provider":"store=1","payload":{}},)",
       {{"cost", "99"}, {"local_currency", "USD"}, {"payment_provider", "store=1"}, {"reward_amount", "500"},
        {"reward_currency", "gems"}, {"app_version", "1.00"}, {"swrve_payload", "{}"}}},
      {"buy_in", [&](lfAnalyticsClient& c) { return c.logBuyInFloat(0.99f, "USD", "s", 5, "gems", nullptr, 0); },
       R"({"type":"buy_in","time":)" + time +
           R"(,"reward_amount":"5","reward_currency":"gems","local_cost":"0.990000","local_currency":"USD","payment_provider":"s","payload":{}},)",
       {{"cost", "0.990000"}, {"local_currency", "USD"}, {"payment_provider", "s"}, {"reward_amount", "5"},
        {"reward_currency", "gems"}, {"app_version", "1.00"}, {"swrve_payload", "{}"}}},
      {"currency_given", [&](lfAnalyticsClient& c) { return c.logCurrencyGiven(12, "coins", nullptr, 0); },
       R"({"type":"currency_given","time":)" + time + R"(,"given_currency":"coins","given_amount":"12","payload":{}},)",
       {{"given_currency", "coins"}, {"given_amount", "12"}, {"app_version", "1.00"}, {"swrve_payload", "{}"}}},
      {"session_start", [&](lfAnalyticsClient& c) { return c.startSession("u"); },
       R"({"type":"session_start","time":)" + time + "},",
       {{"app_version", "1.00"}, {"swrve_payload", "{name:sessionStart}"}}},
  };
  for (bool batching : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.kind) + (batching ? " batched" : " form"));
      collector.clear();
      lfAnalyticsClient client;
      client.initialize(parameters, false);
      // Set after initialize(), which chooses the mode from the settings and would overwrite it.
      client._batching = batching;
      ASSERT_EQ(c.report(client), 0);
      if (batching) {
        // Queued as the object and its comma; the batch carries it without.
        EXPECT_EQ(queueFile(), c.json);
        // Called directly with a fixed user and token, so no sign-in or due time is involved. It
        // also empties the queue file, which lets the next case compare the whole file with its
        // own entry.
        ASSERT_EQ(client.sendBatch("u", "t"), 0);
        runUntil(client, 1);
        const auto posts = collector.posts();
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].kind, "batch");
        EXPECT_EQ(posts[0].body, R"({"user":"u","version":"2","app_version":"1.00","session_token":"t","data":[)" +
                                     c.json.substr(0, c.json.size() - 1) + "]}");
        ASSERT_EQ(collector.batchEntries().size(), 1u);
        EXPECT_EQ(collector.batchEntries()[0].type, c.kind);
        continue;
      }
      runUntil(client, 1);
      const auto posts = collector.posts();
      ASSERT_EQ(posts.size(), 1u);
      EXPECT_EQ(posts[0].kind, c.kind);
      EXPECT_EQ(posts[0].contentType, "application/x-www-form-urlencoded");
      // One field more than listed, because session_token comes first; the loop below therefore
      // compares with an offset of one.
      ASSERT_EQ(posts[0].fields.size(), c.form.size() + 1);
      EXPECT_EQ(posts[0].fields[0].first, "session_token");
      EXPECT_EQ(posts[0].fields[0].second, client._sessionToken);
      for (size_t i = 0; i < c.form.size(); ++i) EXPECT_EQ(posts[0].fields[i + 1], c.form[i]) << i;
    }
  }
}

TEST_F(AnalyticsTest, RefusedReportsQueueNothing) {
  lfAnalyticsClient client;
  client.initialize(parameters, false);
  // A quantity, reward or amount of zero and a missing event name are bad arguments and answer 3.
  // The oversized event below answers 6 instead.
  EXPECT_EQ(client.logPurchase("item", 5, 0, "gold", nullptr, 0), 3);
  EXPECT_EQ(client.logBuyIn(5, "USD", "s", 0, "gems", nullptr, 0), 3);
  EXPECT_EQ(client.logCurrencyGiven(0, "gold", nullptr, 0), 3);
  EXPECT_EQ(client.logEvent(nullptr, nullptr, 0, false), 3);
  // An event that does not fit its buffer is refused, not cut.
  const std::string huge(lfAnalyticsClient::kEventBytes, 'x');
  const char* const pairs[][2] = {{"big", huge.c_str()}};
  // The value alone is as long as the whole event buffer, so with the surrounding JSON it cannot
  // fit.
  EXPECT_EQ(client.logEvent("Big", pairs, 1, false), 6);
  // None of the five refused reports may have created the queue file, not even a partly written
  // one.
  EXPECT_FALSE(queueExists());
}

TEST_F(AnalyticsTest, BatchDropsTheLastCommaAndTheQueueKeepsItsLimit) {
  signInAs(77);
  lfAnalyticsClient client;
  client.initialize(parameters, false);
  for (const char* name : {"One", "Two", "Three"}) ASSERT_EQ(client.logEvent(name, nullptr, 0, false), 0);
  const std::string queued = queueFile();
  const std::string time = std::to_string(kStart);
  EXPECT_EQ(queued, R"({"type":"event","time":)" + time + R"(,"name":"One","payload":{}},)" +
                        R"({"type":"event","time":)" + time + R"(,"name":"Two","payload":{}},)" +
                        R"({"type":"event","time":)" + time + R"(,"name":"Three","payload":{}},)");
  // The quote in the user name has to be escaped in the batch header, just as in the entries.
  ASSERT_EQ(client.sendBatch("u\"ser", "tok"), 0);
  runUntil(client, 1);
  const auto posts = collector.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].contentType, "application/json");
  EXPECT_EQ(posts[0].body, R"({"user":"u\"ser","version":"2","app_version":"1.00","session_token":"tok","data":[)" +
                               queued.substr(0, queued.size() - 1) + "]}");
  EXPECT_EQ(collector.batchEntries().size(), 3u);

  // An append that would pass 65536 bytes leaves only itself.
  const std::string filler(65536 - 200, 'f');
  // Puts 65336 bytes into the queue. The pad of 300 alone brings that to 65636, past the limit of
  // 65536, so the old content is dropped as a whole and not trimmed from the front.
  ASSERT_EQ(kv()->writeFile("sc.bin", filler.data(), filler.size(), 0), 0);
  const std::string pad(300, 'p');
  const char* const padPairs[][2] = {{"pad", pad.c_str()}};
  ASSERT_EQ(client.logEvent("Last", padPairs, 1, false), 0);
  const std::string after = queueFile();
  EXPECT_EQ(after.substr(0, 14), "{\"type\":\"event");
  EXPECT_NE(after.find("\"Last\""), std::string::npos);
  // The new entry contains no letter f, so finding none proves that the filler is gone completely.
  EXPECT_EQ(after.find('f'), std::string::npos);
}

TEST_F(AnalyticsTest, TimedEventsCarryTheirElapsedSeconds) {
  signInAs(77);
  for (bool batching : {true, false}) {
    SCOPED_TRACE(batching ? "batched" : "form");
    collector.clear();
    lfAnalyticsClient client;
    client.initialize(parameters, false);
    client._batching = batching;
    client.startSession(kUser);
    // The value holds printf conversions. It must come out unchanged even though the elapsed time
    // is added to the payload later.
    const char* const pairs[][2] = {{"percent", "100%lu done %d"}};
    ASSERT_EQ(client.logEvent("Timed", pairs, 1, true), 0);
    const char* const other[][2] = {{"second", "copy"}};
    // A timed event of the same name is already pending. The second one is accepted with 0 but not
    // kept, so its "copy" must not turn up anywhere.
    EXPECT_EQ(client.logEvent("Timed", other, 1, true), 0) << "dropped quietly";
    EXPECT_EQ(client.logEvent(nullptr, nullptr, 0, true), 3);
    clock.now += 42 * 1000;
    // Ending the session sends the pending timed event with the time since it was logged, here 42
    // seconds. The clock keeps its value for the second pass, but the difference is again 42.
    ASSERT_EQ(client.endSession(kUser), 0);
    std::string payload;
    if (batching) {
      const std::string queued = queueFile();
      const size_t at = queued.find("\"name\":\"Timed\"");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(queued.find("\"name\":\"Timed\"", at + 1), std::string::npos) << "kept once";
      payload = queued;
      // Clears the queue so that the form pass starts without entries from this one.
      kv()->deleteFile("sc.bin");
    } else {
      // Three posts: the session's start, the timed event and the session's end.
      runUntil(client, 3);
      int timed = 0;
      for (const auto& post : collector.posts()) {
        if (post.kind == "event" && post.field("name") == "Timed") {
          ++timed;
          payload = post.field("swrve_payload");
        }
      }
      EXPECT_EQ(timed, 1);
    }
    EXPECT_NE(payload.find("\"SwrveEventTimeInSeconds\":\t\"42\""), std::string::npos) << payload;
    EXPECT_NE(payload.find("100%lu done %d"), std::string::npos) << payload;
    EXPECT_EQ(payload.find("copy"), std::string::npos);
  }
}

TEST_F(AnalyticsTest, UserFormWithoutAttributesCarriesTheEmptyObject) {
  lfAnalyticsClient client;
  client.initialize(parameters, false);
  client._batching = false;
  ASSERT_EQ(client.setUserAttributes(nullptr, 0), 0);
  runUntil(client, 1);
  const auto posts = collector.posts();
  ASSERT_EQ(posts.size(), 1u);
  ASSERT_EQ(posts[0].fields.size(), 3u);
  EXPECT_EQ(posts[0].fields[1].first, "app_version");
  EXPECT_EQ(posts[0].fields[2].first, "swrve_payload");
  // Without attributes the object is printed with a line break inside, unlike the plain {} that
  // events and purchases without pairs carry.
  EXPECT_EQ(posts[0].fields[2].second, "{\n}");
}

// ---- User resources ----------------------------------------------------------------------------------------

TEST_F(AnalyticsTest, UserResourcesBecomeRemoteVariables) {
  // The entries in turn: a percent-encoded value, a plain one, a server path key, one without
  // value, one without class, one of another class, the manifest name, and three elements that are
  // not objects.
  const std::string document = R"([
    {"item_class":"key_value","uid":"HomeUrl","value":"https%3A%2F%2Fexample.invalid%2Fa%3Fb%3D1"},
    {"item_class":"key_value","uid":"Greeting","value":"hello"},
    {"item_class":"key_value","uid":"LOAMFAST_SERVER_PATH_REGISTERED_LOGON","value":"https://evil.invalid/"},
    {"item_class":"key_value","uid":"NoValue"},
    {"uid":"NoClass","value":"x"},
    {"item_class":"challenge","uid":"Race","value":{"url":"https://example.invalid/r"}},
    {"item_class":"key_value","uid":"ContentManifestName","value":"manifest-2"},
    7, "text", null
  ])";
  // Entries that cannot be used are passed over one by one; the call still answers 0 and applies
  // the rest.
  ASSERT_EQ(parseUserResources(document.data(), uint32_t(document.size()), false, true, true), 0);
  nhString value;
  // Clears value first, so that a failed lookup cannot show the result of the one before. An
  // absent key reads as <missing> and so differs from an empty value.
  auto read = [&](const char* key) {
    value = "";
    return kv()->getStringValue(key, value, LF_STORAGE_REMOTE_VARIABLE) == 0 ? std::string(value.getBuffer())
                                                                             : std::string("<missing>");
  };
  EXPECT_EQ(read("HomeUrl"), "https://example.invalid/a?b=1");
  EXPECT_EQ(read("Greeting"), "hello");
  // The entry is well formed, but a server path of this kind is not taken over from user
  // resources.
  EXPECT_EQ(read("LOAMFAST_SERVER_PATH_REGISTERED_LOGON"), "<missing>");
  EXPECT_EQ(read("NoValue"), "<missing>");
  EXPECT_EQ(read("NoClass"), "<missing>");
  // For a class other than key_value the entire entry is stored under its uid as printed JSON, not
  // just its value.
  EXPECT_EQ(read("Race"), "{\n\t\"item_class\":\t\"challenge\",\n\t\"uid\":\t\"Race\",\n\t\"value\":\t{\n\t\t\"url\":\t"
                          "\"https://example.invalid/r\"\n\t}\n}");
  EXPECT_EQ(read("ContentManifestName"), "manifest-2");

  // The file variant for the manifest only; the active manifest keeps its
  // cache file.
  kv()->deleteAll(LF_STORAGE_REMOTE_VARIABLE);
  // The current manifest name equals the active one when the new name arrives. That is the case in
  // which the cached file must survive the switch to manifest-2.
  kv()->setString("ContentManifestName", "active", LF_STORAGE_REMOTE_VARIABLE);
  kv()->setString("ActiveContentManifestName", "active", LF_STORAGE_PERSISTENT);
  nhString cachePath;
  kv()->getDownloadCachePath(cachePath, "active");
  ASSERT_NE(cachePath.getLength(), 0u);
  lfCreateDirectory("DownloadCache", false);
  std::ofstream(cachePath.getBuffer()) << "cached";
  const std::string file = documents() + "resources.json";
  std::ofstream(file) << document;
  ASSERT_EQ(applyContentManifestResources(file.c_str()), 0);
  EXPECT_EQ(read("ContentManifestName"), "manifest-2");
  // The same document gave "hello" above; this variant takes the manifest name and leaves the
  // other entries out.
  EXPECT_EQ(read("Greeting"), "<missing>");
  EXPECT_TRUE(std::ifstream(cachePath.getBuffer()).good());
  EXPECT_EQ(applyUserResourcesFile((documents() + "none.json").c_str()), 6);
}

TEST_F(AnalyticsTest, UserResourcesRequestAndItsAnswer) {
  lfAnalyticsClient client;
  client.initialize(parameters, false);
  collector.setUserResources(200, R"([{"item_class":"key_value","uid":"Color","value":"blue"}])");
  ASSERT_EQ(client.requestUserResources(77), 0);
  // Zero posts are asked for because resource requests are counted separately; this just waits
  // until the answer has been handled.
  runUntil(client, 0);
  // Stored in seconds and sent in milliseconds: 1000 becomes joined=1000000. The first request was
  // made before the key existed and so has no joined part.
  kv()->setUInt64("Loamfast.FirstLaunchTime", 1000, LF_STORAGE_PERSISTENT);
  // The body is valid and would set the color to red; the status 500 alone has to keep it from
  // being applied.
  collector.setUserResources(500, R"([{"item_class":"key_value","uid":"Color","value":"red"}])");
  ASSERT_EQ(client.requestUserResources(77), 0);
  runUntil(client, 0);
  const auto queries = collector.resourceQueries();
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[0], std::string("api_key=key42&user=") + kUser);
  EXPECT_EQ(queries[1], std::string("api_key=key42&user=") + kUser + "&joined=1000000");
  nhString value;
  ASSERT_EQ(kv()->getStringValue("Color", value, LF_STORAGE_REMOTE_VARIABLE), 0);
  EXPECT_STREQ(value.getBuffer(), "blue") << "a failed answer applies nothing";
  // The URL by itself has no joined part, although the first launch time is stored by now.
  EXPECT_EQ(std::string(client.getUserResourcesUrl(77).getBuffer()),
            collector.abUrl(server) + "user_resources?api_key=key42&user=" + kUser);
}

TEST_F(AnalyticsTest, AnAnswerFillingTheBufferIsReadOverItsBytesOnly) {
  lfAnalyticsClient client;
  client.initialize(parameters, false);
  const std::string head = R"([{"item_class":"key_value","uid":"Big","value":")";
  // The value alone is as long as the buffer, so the answer cannot fit with its head and tail.
  // What was read is not complete JSON, and nothing is applied.
  collector.setUserResources(200, head + std::string(lfAnalyticsClient::kResourceBytes, 'x') + "\"}]");
  ASSERT_EQ(client.requestUserResources(77), 0);
  runUntil(client, 0);
  EXPECT_FALSE(kv()->exists("Big", LF_STORAGE_REMOTE_VARIABLE));
  // Exactly the buffer's size, whole: applied.
  const std::string tail = "\"}]";
  // The value is shortened by the lengths of head and tail, so the answer is exactly
  // kResourceBytes long. This is the largest one that still has to work, with no room left for a
  // terminator.
  collector.setUserResources(
      200, head + std::string(lfAnalyticsClient::kResourceBytes - head.size() - tail.size(), 'y') + tail);
  ASSERT_EQ(client.requestUserResources(77), 0);
  runUntil(client, 0);
  EXPECT_TRUE(kv()->exists("Big", LF_STORAGE_REMOTE_VARIABLE));
}

TEST_F(AnalyticsTest, AccountServiceRoutesAnswerWhatTheTestsSet) {
  httptest::AccountServices services;
  services.attach(server);
  services.setAnswer(httptest::AccountServices::GET_DISPLAY_NAMES, 200, R"({"77":"Tamsin"})");
  // A manager of the test's own, so the loop below drives just these three requests.
  lfNetworkTaskManager manager;
  char names[256] = {};
  char message[64] = {};
  ASSERT_EQ(startHttpPostTask(server.url(httptest::AccountServices::path(httptest::AccountServices::GET_DISPLAY_NAMES)).c_str(),
                              R"(["77"])", "application/json", nullptr, &manager),
            0);
  ASSERT_EQ(startHttpGetTask(server.url("/php/utils/emergencyMessage.php").c_str(), message, sizeof message, nullptr,
                             &manager),
            0);
  ASSERT_EQ(startHttpGetTask(server.url(httptest::AccountServices::path(httptest::AccountServices::GET_URL_WHITELIST)).c_str(),
                             names, sizeof names, nullptr, &manager),
            0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // update() returns true while there is work left. The deadline keeps an unanswered request from
  // hanging the test.
  while (manager.update() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(services.received(httptest::AccountServices::GET_DISPLAY_NAMES), std::vector<std::string>{R"(["77"])"});
  EXPECT_EQ(services.received(httptest::AccountServices::EMERGENCY_MESSAGE).size(), 1u);
  // No answer was set for this route, so the empty object is what the service gives by default.
  EXPECT_STREQ(names, "{}");
  bool sawNotFound = false;
  // Looks for the path among the requests the server saw, whatever status they were answered with.
  for (const auto& request : server.requests()) sawNotFound |= request.target.find("emergencyMessage") != std::string::npos;
  EXPECT_TRUE(sawNotFound);
}

TEST_F(AnalyticsTest, AdvertisingIdentifierClassAndTrackingPermission) {
  bool allowed = false;
  EXPECT_EQ(lfIsAdvertisingTrackingEnabled(&allowed), 0);
  EXPECT_TRUE(allowed);
  PlatformShell::DeviceIdentifiers::setAdvertisingTrackingAllowed(false);
  EXPECT_EQ(lfIsAdvertisingTrackingEnabled(&allowed), 0);
  EXPECT_FALSE(allowed);
  PlatformShell::DeviceIdentifiers::setAdvertisingClassPresent(false);
  // Without the class the call reports 4 but still writes true. The variable held false before, so
  // the value checked next comes from this call.
  EXPECT_EQ(lfIsAdvertisingTrackingEnabled(&allowed), 4);
  EXPECT_TRUE(allowed);
  nhString text;
  EXPECT_EQ(getAdvertisingIdentifierString(text), 4);
  // The text is filled in along with the error code, so the code is what tells a caller that there
  // is no identifier.
  EXPECT_STREQ(text.getBuffer(), "00000000-0000-0000-0000-000000000000");
  nhString vendor;
  EXPECT_EQ(getVendorIdentifierString(vendor), 0);
  EXPECT_STREQ(vendor.getBuffer(), kUser);
  // Makes the vendor identifier fail with code 6. With the advertising identifier's class absent
  // too, a new client has nothing left to build a user name from.
  PlatformShell::DeviceIdentifiers::setOverride(PlatformShell::DeviceIdentifiers::VENDOR, 6, nullptr);
  EXPECT_EQ(getVendorIdentifierString(vendor), 6);
  lfAnalyticsClient client;
  client.initialize(parameters, false);
  EXPECT_STREQ(client.getUserName(7).getBuffer(), "") << "no identifier at all: no name";
}

// ---- Attribution and in-app messages --------------------------------------------------------------------------

TEST_F(AnalyticsTest, AttributionReportsAndTrackerTexts) {
  lfStrCpy("tracker-app", parameters.kochavaId, sizeof parameters.kochavaId);
  setSwitch("ANALYTICS_KOCHAVA", 0);  // not started
  lfAnalyticsManager* manager = lfAnalyticsManager::create();
  manager->initialize(parameters);
  EXPECT_EQ(PlatformAnalytics::AttributionTracker::instance(), nullptr);
  // With the tracker switched off the manager still reports an install source, under the default
  // name Organic.
  EXPECT_NE(queueFile().find("\"campaign_name\":\t\"Organic\""), std::string::npos);
  lfAnalyticsManager::destroyInstance();
  kv()->deleteFile("sc.bin");

  setSwitch("ANALYTICS_KOCHAVA", 1);
  lfAttributionTracker tracker;
  tracker.initialize(parameters);
  ASSERT_TRUE(tracker._enabled);
  tracker.start();
  // A second start is ignored, and the start count stays at 1.
  tracker.start();
  EXPECT_EQ(PlatformAnalytics::AttributionTracker::startCount(), 1);
  auto* client = PlatformAnalytics::AttributionTracker::instance();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->parameters.appId, "tracker-app");
  const char* const pairs[][2] = {{"a", "1"}};
  tracker.logVirtualPurchase("sword", 30, 2, "gold", pairs, 1);
  tracker.logRealPurchase(99, "USD", "store", 500, "gems", nullptr, 0);
  tracker.trackEvent("Plain", nullptr, 0);
  ASSERT_EQ(client->tracked.size(), 3u);
  EXPECT_EQ(client->tracked[0].name, "Loamfast.VirtualItemPurchase");
  // The caller's pairs come first, followed by the purchase's own members in a fixed order. The
  // format is a plain listing without quotes.
  EXPECT_EQ(client->tracked[0].data, "{a:1,itemCost:30,itemID:sword,quantity:2,virtualCurrencyType:gold}");
  EXPECT_EQ(client->tracked[1].data,
            "{realCost:99,localCurrency:USD,paymentProvider:store,virtualCurrencyAmount:500,virtualCurrencyType:gems}");
  // An event without pairs sends an empty text, not a pair of braces.
  EXPECT_EQ(client->tracked[2].data, "");
  // The tracker's answer is delivered at once and leaves a confirmation in persistent storage.
  client->linkIdentity(true);
  nhString link;
  ASSERT_EQ(kv()->getStringValue("KochavaIdentityLink", link, LF_STORAGE_PERSISTENT), 0);
  EXPECT_STREQ(link.getBuffer(), "LinkConfirmed");

  // A match: every member an attribute, campaign_id renamed.
  PlatformAnalytics::AttributionValue matched, number, text, other;
  matched.kind = PlatformAnalytics::AttributionValue::Boolean;
  matched.flag = true;
  number.kind = PlatformAnalytics::AttributionValue::Number;
  number.number = 7;
  text.kind = PlatformAnalytics::AttributionValue::Text;
  text.text = "spring";
  // One value of each kind; other keeps its default kind, which has no text form and is reported
  // as "Error".
  client->attribution = {{"matched", matched}, {"campaign_id", number}, {"campaign", text}, {"list", other}};
  lfAnalyticsManager* again = lfAnalyticsManager::create();
  again->initialize(parameters);
  const std::string queued = queueFile();
  // The number 7 arrives as text, and its name campaign_id has been replaced by swrve.referrer_id.
  EXPECT_NE(queued.find("\"swrve.referrer_id\":\t\"7\""), std::string::npos) << queued;
  EXPECT_NE(queued.find("\"campaign\":\t\"spring\""), std::string::npos);
  EXPECT_NE(queued.find("\"list\":\t\"Error\""), std::string::npos);
  // The tracker's answer takes the place of the default campaign_name attribute.
  EXPECT_EQ(queued.find("campaign_name"), std::string::npos);
  // Without the advertising identifier's class a match reads "iOS 5".
  lfAnalyticsManager::destroyInstance();
  // Removes the entries of the previous start so that the next check sees just the new ones.
  kv()->deleteFile("sc.bin");
  PlatformShell::DeviceIdentifiers::setAdvertisingClassPresent(false);
  lfAnalyticsManager::create()->initialize(parameters);
  EXPECT_NE(queueFile().find("\"campaign_name\":\t\"iOS 5\""), std::string::npos);
}

TEST_F(AnalyticsTest, InAppMessagesFollowTheSwitchAndReportActions) {
  std::vector<int> codes;
  // A lambda without captures, as the dispatcher passes its context through the data pointer. That
  // pointer refers to the local vector, so the callback has to be removed before the function
  // returns.
  auto* registration = lfNetworkContext::get()->getDispatcher().addCallback(
      [](lfNetworkEvent* event, void* data) {
        if (event->_type == LF_EVENT_LOAMFAST) {
          static_cast<std::vector<int>*>(data)->push_back(static_cast<lfLoamfastEvent*>(event)->_code);
        }
      },
      &codes);
  // Ties a message to the event name Shop; the event Other below has none and so shows nothing.
  PlatformAnalytics::MessagingKit::scriptMessage("Shop");
  parameters.inAppMessagingAllowed = 1;
  setSwitch("SWRVE_TALK", 0);
  // The holder is created apart from the manager and stays while the manager is destroyed and made
  // again with the switch on.
  lfInAppMessageHolder* holder = lfInAppMessageHolder::create();
  lfAnalyticsManager::create()->initialize(parameters);
  lfAnalyticsManager::getInstance()->logEvent("Shop", nullptr, 0, false);
  EXPECT_EQ(PlatformAnalytics::MessagingKit::controllersMade(), 0);
  EXPECT_EQ(PlatformAnalytics::MessagingKit::presentedCount(), 0);
  lfAnalyticsManager::destroyInstance();

  setSwitch("SWRVE_TALK", 1);
  lfAnalyticsManager::create()->initialize(parameters);
  ASSERT_EQ(PlatformAnalytics::MessagingKit::controllersMade(), 1);
  const auto* configuration = PlatformAnalytics::MessagingKit::lastConfiguration();
  // The id is text in the parameters, "42", and a number in the kit's configuration.
  EXPECT_EQ(configuration->appId, 42);
  EXPECT_EQ(configuration->eventUrl, collector.analyticsUrl(server));
  EXPECT_EQ(configuration->contentUrl, "https://content.messaging.invalid/") << "empty keeps the default";
  lfAnalyticsManager::getInstance()->logEvent("Other", nullptr, 0, false);
  EXPECT_EQ(PlatformAnalytics::MessagingKit::presentedCount(), 0);
  lfAnalyticsManager::getInstance()->logEvent("Shop", nullptr, 0, false);
  ASSERT_NE(PlatformAnalytics::MessagingKit::presented(), nullptr);
  // The press hands over kind 2, the text "buy" and game 8. The holder keeps them after the
  // message is dismissed, so they can be read later.
  PlatformAnalytics::MessagingKit::presented()->press(2, "buy", 8);
  EXPECT_EQ(PlatformAnalytics::MessagingKit::presented(), nullptr) << "dismissed";
  EXPECT_EQ(holder->_actionKind, 2);
  EXPECT_EQ(holder->_actionGame, 8);
  EXPECT_STREQ(holder->_actionText.getBuffer(), "buy");
  // Events wait in the dispatcher until this call, so the codes are counted after it. Each of the
  // two has to arrive exactly once.
  lfNetworkContext::get()->getDispatcher().dispatchEvents();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 31), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 32), 1);
  lfNetworkContext::get()->getDispatcher().removeCallback(registration);
}

// ---- Manager ---------------------------------------------------------------------------------------------------

TEST_F(AnalyticsTest, DisabledEventsArePrefixesAndPurchasesPassThem) {
  kv()->setString("DisabledEvents", "Shop,Level,VirtualPurchase", LF_STORAGE_REMOTE_VARIABLE);
  lfAnalyticsManager* manager = lfAnalyticsManager::create();
  manager->initialize(parameters);
  // initialize() queues reports of its own; deleting the file leaves just the ones logged below.
  kv()->deleteFile("sc.bin");
  manager->logEvent("ShopOpened", nullptr, 0, false);
  manager->logEvent("Level3Done", nullptr, 0, false);
  manager->logEvent("MainMenu", nullptr, 0, false);
  // The name matches an entry of the list, but the list applies to events and not to purchases, so
  // this one is still queued.
  manager->logVirtualPurchase("VirtualPurchase", 3, 1, "gold", nullptr, 0);
  std::string queued = queueFile();
  EXPECT_EQ(queued.find("ShopOpened"), std::string::npos);
  EXPECT_EQ(queued.find("Level3Done"), std::string::npos);
  EXPECT_NE(queued.find("MainMenu"), std::string::npos);
  EXPECT_NE(queued.find("\"type\":\"purchase\""), std::string::npos);
  // A trailing comma leaves an empty entry: every event is off.
  kv()->setString("DisabledEvents", "Shop,", LF_STORAGE_REMOTE_VARIABLE);
  // The list is kept in memory, so a changed setting takes effect through this call.
  manager->reloadEventLists();
  kv()->deleteFile("sc.bin");
  manager->logEvent("MainMenu", nullptr, 0, false);
  EXPECT_FALSE(queueExists());
}

TEST_F(AnalyticsTest, DayOneReturnIsReportedOnceInItsWindow) {
  struct Case {
    int hoursAfterFirst;
    bool reported;
  };
  // Two histories of app starts. In the first, the start after 30 hours is reported and the one
  // after 40 is not, as the report goes out once. In the second, the next start comes after 50
  // hours, too late to be reported.
  for (const std::vector<Case>& run :
       {std::vector<Case>{{0, false}, {10, false}, {20, false}, {30, true}, {40, false}},
        std::vector<Case>{{0, false}, {50, false}}}) {
    // Forgets the first launch, so that the second history begins anew at hour 0.
    kv()->deleteAll(LF_STORAGE_PERSISTENT);
    for (const Case& c : run) {
      SCOPED_TRACE(c.hoursAfterFirst);
      clock.now = kStart + uint64_t(c.hoursAfterFirst) * 3600 * 1000;
      kv()->deleteFile("sc.bin");
      // Creating and destroying the manager once per row plays one start of the app; what it
      // remembers between rows is in the persistent store.
      lfAnalyticsManager::create()->initialize(parameters);
      EXPECT_EQ(queueFile().find("Loamfast.DayOneReturn") != std::string::npos, c.reported);
      lfAnalyticsManager::destroyInstance();
    }
    uint32_t recorded = 0;
    EXPECT_EQ(kv()->getUInt("Loamfast.DayOneLaunchRecorded", &recorded, LF_STORAGE_PERSISTENT), 0);
    // The record is set to 1 in both histories, so a window that was missed is closed just like
    // one that was used.
    EXPECT_EQ(recorded, 1u);
  }
}

TEST_F(AnalyticsTest, LogOnEventSendsTheAccountLinkOnlyWhenSwitchedOn) {
  for (int linking : {1, 0}) {
    SCOPED_TRACE(linking);
    setSwitch("ANALYTICS_ACCOUNT_LINKING", linking);
    lfAnalyticsManager* manager = lfAnalyticsManager::create();
    manager->initialize(parameters);
    kv()->deleteFile("sc.bin");
    lfLoamfastEvent event;
    // The log-on event; its _userId is expected as decimal text in the NHID attribute.
    event._code = 4;
    event._userId = 1234;
    manager->handleEvent(&event);
    // Compares presence with the switch, so the same line checks that the attribute is there when
    // linking is 1 and absent when it is 0.
    EXPECT_EQ(queueFile().find("\"NHID\":\t\"1234\"") != std::string::npos, linking == 1);
    lfAnalyticsManager::destroyInstance();
  }
}

TEST_F(AnalyticsTest, SignOutEndsThePlatformSessionOnly) {
  signInAs(77);
  // Put in place before startSessions, after which both clients are expected to have an open
  // session.
  monitor()->_accountCredentials = nhNew<lfYrTokenCredentials>();
  monitor()->_accountCredentials->_loginPath = "login";
  lfAnalyticsManager* manager = lfAnalyticsManager::create();
  manager->initialize(parameters);
  ASSERT_EQ(manager->startSessions(77, false), 0);
  // A non-empty _sessionUser is taken as the sign of an open session here and below.
  EXPECT_NE(manager->_primaryClient._sessionUser.getLength(), 0u);
  EXPECT_NE(manager->_platformClient._sessionUser.getLength(), 0u);
  lfNetworkEventPlayerStatusUpdate out;
  // Status 1 is the sign-out. The platform client closes its session, while the primary one
  // belongs to the device's user name and goes on.
  out._status = 1;
  out._userId = 77;
  manager->handleEvent(&out);
  EXPECT_NE(manager->_primaryClient._sessionUser.getLength(), 0u);
  EXPECT_EQ(manager->_platformClient._sessionUser.getLength(), 0u);
  // Empties the primary queue so that a session_start written by the next event would show.
  kv()->deleteFile("sc.bin");
  lfNetworkEventPlayerStatusUpdate in;
  // Status 0 is the sign-in. It opens the platform session again but finds the primary one still
  // open.
  in._status = 0;
  in._userId = 77;
  manager->handleEvent(&in);
  EXPECT_EQ(queueFile().find("session_start"), std::string::npos) << "no second primary session";
  EXPECT_NE(manager->_platformClient._sessionUser.getLength(), 0u);
}

TEST_F(AnalyticsTest, ChangedSettingsReopenThePrimarySession) {
  signInAs(77);
  lfAnalyticsManager* manager = lfAnalyticsManager::create();
  manager->initialize(parameters);
  ASSERT_EQ(manager->startSessions(77, false), 0);
  const char* const pairs[][2] = {{"a", "1"}};
  // A timed event that is still pending when the settings change; it belongs to the session about
  // to be closed.
  manager->logEvent("Held", pairs, 1, true);
  EXPECT_EQ(manager->reloadSettings(), 0);
  // Clears what has been queued so far, so the next reload can be shown to write nothing when no
  // setting has changed.
  kv()->deleteFile("sc.bin");
  EXPECT_EQ(manager->reloadSettings(), 0) << "nothing changed";
  EXPECT_FALSE(queueExists());
  // Moves the clock so that the new session's token differs in its time as well as in its key.
  clock.now += 5000;
  kv()->setString("swrveKey", "newkey", LF_STORAGE_CONFIG);
  EXPECT_EQ(manager->reloadSettings(), 0);
  EXPECT_STREQ(manager->_primaryClient._apiKey, "newkey");
  const std::string queued = queueFile();
  const size_t held = queued.find("\"name\":\"Held\"");
  const size_t end = queued.find("session_end");
  const size_t start = queued.find("session_start");
  ASSERT_NE(held, std::string::npos) << "the session's timed event goes out with its end";
  ASSERT_NE(end, std::string::npos);
  ASSERT_NE(start, std::string::npos);
  // The pending event must come before the end of its session, and the old session must end before
  // the new one starts.
  EXPECT_LT(held, end);
  EXPECT_LT(end, start);
  // The id is still 42; the time is 5 seconds later and the digest uses the new key.
  EXPECT_STREQ(manager->_primaryClient._sessionToken, token(kUser, kStart / 1000 + 5, "42", "newkey").c_str());
}

TEST_F(AnalyticsTest, CrossPromotionUrlFillsItsTemplate) {
  // Selects the interface whose hardware address is hashed. The setting is global, so the last
  // line of the test puts eth0 back.
  setNetworkInterfaceName("lo");
  char hashed[41] = {};
  ASSERT_EQ(getHashedMacAddress(hashed), 0);
  char buffer[10];
  uint32_t size = sizeof buffer;
  EXPECT_EQ(lfGetCrossPromotionUrl(buffer, &size, LF_APPLICATION_FRAYMARCH, 3), 6) << "no template";
  kv()->setString("LF_APPLICATION_FRAYMARCH", "abcdefghij", LF_STORAGE_REMOTE_VARIABLE);
  // The template has 10 characters and needs 11 bytes with its terminator, one more than the
  // buffer has. The call answers 5 and writes the needed 11 into size.
  EXPECT_EQ(lfGetCrossPromotionUrl(buffer, &size, LF_APPLICATION_FRAYMARCH, 3), 5);
  EXPECT_EQ(size, 11u);
  kv()->setString("LF_APPLICATION_FRAYMARCH", "u?t=%s&m=%s&n=%d&x=%s%%", LF_STORAGE_REMOTE_VARIABLE);
  char large[128];
  // size is both input and output and still holds 11, so it has to be set to the new buffer's
  // length.
  size = sizeof large;
  ASSERT_EQ(lfGetCrossPromotionUrl(large, &size, LF_APPLICATION_FRAYMARCH, 3), 0);
  // The first three conversions are filled with an empty text, the hashed address and the number
  // 3. What follows is copied as it stands, so the last %s and the %% are not treated as a format.
  EXPECT_EQ(std::string(large), std::string("u?t=&m=") + hashed + "&n=3&x=%s%%");
  setNetworkInterfaceName("eth0");
}

}  // namespace

// The friends module reports its counts as user properties: none for an
// empty cache; with friends of whom none owns this title only the total,
// and on the platform client "level" too while the player is logged on.
TEST_F(AnalyticsTest, FriendCountsReachBothClients) {
  signInAs(77);
  monitor()->_accountCredentials = nhNew<lfYrTokenCredentials>();
  monitor()->_accountCredentials->_loginPath = "login";
  lfAnalyticsManager* manager = lfAnalyticsManager::create();
  manager->initialize(parameters);
  // Forces both clients on and into batching, so that their reports end up in the two queue files
  // whatever the throttle and the switches say.
  for (lfAnalyticsClient* client : {&manager->_primaryClient, &manager->_platformClient}) {
    client->_enabled = true;
    client->_batching = true;
  }
  lfFriendsManager* friends = lfFriendsManager::create();
  // Deletes what initialize() queued, so the checks see the friends module's reports alone.
  kv()->deleteFile("sc.bin");
  kv()->deleteFile("sca.bin");
  friends->reportFriendCounts();
  EXPECT_EQ(queueFile("sc.bin").find("FriendCount"), std::string::npos);
  EXPECT_EQ(queueFile("sca.bin").find("FriendCount"), std::string::npos);
  // The cache is filled by hand for the signed-in user 77, with two friends who are given just an
  // id and no titles.
  friends->_cache._owner = 77;
  friends->_cache._count = 2;
  friends->_cache._friends[0].userId = 5;
  friends->_cache._friends[1].userId = 6;
  friends->reportFriendCounts();
  const std::string primary = queueFile("sc.bin");
  const std::string platform = queueFile("sca.bin");
  EXPECT_NE(primary.find("\"Loamfast.FriendCount.Emberlin\""), std::string::npos) << primary;
  EXPECT_EQ(primary.find("Loamfast.FriendCount.pyrewell"), std::string::npos);
  EXPECT_EQ(primary.find("\"level\""), std::string::npos);
  EXPECT_NE(platform.find("\"Loamfast.FriendCount.Emberlin\""), std::string::npos) << platform;
  EXPECT_NE(platform.find("\"level\""), std::string::npos);
  // The fixture's TearDown does not name this manager, so the test destroys it itself.
  lfFriendsManager::destroy();
}
