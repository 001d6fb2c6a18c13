// The lobby manager: tiers from the title configuration, the out-of-date
// refusal, full-connection tracking and the housekeeping timers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/services/front/log_subscriber.h"
#include "online/services/network/event_proxy.h"
#include "online/services/network/network_error.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/tasks/http_tasks.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

// Keeps only events of type LF_EVENT_LOAMFAST, each as "code:userId", so a test can compare a
// whole dispatch with one list of strings. "1:5" is event code 1 for user 5; "25:0" is code 25
// carrying user id 0.
class Recorder : public lfNetworkEventHandler {
 public:
  void handleEvent(lfNetworkEvent* event) override {
    if (event->_type != LF_EVENT_LOAMFAST) return;
    auto* e = static_cast<lfLoamfastEvent*>(event);
    seen.push_back(std::to_string(e->_code) + ":" + std::to_string(e->_userId));
  }
  std::vector<std::string> seen;
};

class LSGManagerTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store = open();
    lfNetworkContext* context = lfNetworkContext::get();
    context->getRegistry().addService(LF_SERVICE_LSG);
    context->getRegistry().startServices(lfLSGSettings{});
    _recorder = nhNew<Recorder>();
    context->getDispatcher().addHandler(_recorder.get());
    _primary = nhNew<lfNetworkLSGData>();
    _primary->_titleId = 100;
    lfLSGManager::create();
    lfInitParameters parameters;
    std::strcpy(parameters.titleName, "sample");
    manager()->configure(parameters, _primary.get());
    signIn(false);
    monitor()->_userId = 5;
    context->getDispatcher().flush();  // the platform is ready
  }
  void TearDown() override {
    // The manager and the dispatcher were handed raw pointers to _primary and _recorder, so both
    // references are released only after the manager is destroyed and the handler has been
    // removed.
    lfLSGManager::destroy();
    lfNetworkContext::get()->shutdownServices();
    lfNetworkContext::get()->getDispatcher().removeHandler(_recorder.get());
    lfNetworkContext::get()->getDispatcher().flush();
    _recorder.release();
    _primary.release();
    StoreTest::TearDown();
  }
  lfLSGManager* manager() { return lfLSGManager::getInstance(); }
  void post(lfNetworkEvent* event) { postNetworkEvent(event, nullptr); }
  // Delivers what is posted, and what that posts in turn.
  std::vector<std::string> dispatch() {
    lfNetworkContext::get()->getDispatcher().flush();
    std::vector<std::string> seen = std::move(_recorder->seen);
    // A moved-from vector has an unspecified content; clearing it makes sure the next dispatch()
    // starts from an empty list.
    _recorder->seen.clear();
    return seen;
  }
  // Queues the generic event with code 2, on which the manager checks the title configuration.
  // Nothing changes until the test calls dispatch().
  void titleConfigFinished() {
    auto* event = nhNew<lfNetworkEventGeneric>();
    event->_code = 2;
    post(event);
  }
  void lobbyStatus(int32_t status, uint64_t userId, uint32_t titleId) {
    auto* event = nhNew<lfNetworkEventLSGStatusUpdate>();
    event->_status = status;
    event->_userId = userId;
    event->_titleId = titleId;
    post(event);
  }
  int32_t storedOutOfDate() {
    // -1 is neither of the values the tests expect (0 or 1), so a read that writes nothing cannot
    // pass for a stored answer.
    int32_t value = -1;
    store->getInt("LoamfastOutOfDate", &value, LF_STORAGE_ANALYTICS);
    return value;
  }
  lfKeyValueStore* store = nullptr;
  nhReference<Recorder> _recorder;
  nhReference<lfNetworkLSGData> _primary;
};

}  // namespace

TEST_F(LSGManagerTest, WithoutTiersTheSignedInPlayerIsConnectedToAllAtOnce) {
  EXPECT_EQ(manager()->getTitleName(), std::string("sample"));
  EXPECT_EQ(manager()->getTierIndex(100), 0u);
  // 3 is the answer for a title id that belongs to no tier; only the primary's id, 100, is known
  // here and gives 0.
  EXPECT_EQ(manager()->getTierIndex(7), 3u);
  // While it exists the manager names the tiers of lobby notifications and
  // holds the certificates HTTP tasks trust.
  ASSERT_NE(lfEventProxy::getLobbyKindResolver(), nullptr);
  EXPECT_EQ(lfEventProxy::getLobbyKindResolver()(100), 0);
  EXPECT_EQ(lfEventProxy::getLobbyKindResolver()(7), 3);
  EXPECT_NE(lfNetworkTaskHttp::getCertificateOverride(), nullptr);
  EXPECT_EQ(manager()->getTierTitleId(1), 0u);
  EXPECT_FALSE(manager()->isConfigured());
  titleConfigFinished();
  // Connected to all: the client parameters are asked for, and without a
  // title lobby that ends at once with event 4.
  EXPECT_EQ(dispatch(), (std::vector<std::string>{"1:5", "4:5"}));
  EXPECT_TRUE(manager()->isConfigured());
  // An accepted configuration writes 0 explicitly; the key is not just left unset.
  EXPECT_EQ(storedOutOfDate(), 0);
  EXPECT_FALSE(manager()->isOutOfDate(true));
  EXPECT_FALSE(manager()->isUserConnectedToAllLsgs(0));
}

TEST_F(LSGManagerTest, ANewerMinimumVersionRefusesAndIsRemembered) {
  // The limit is compared with the layer's own version: 0x2000A is refused here and 0x20009 is
  // accepted further down, so the two values sit on either side of the boundary.
  manager()->getTitleConfig()._minimumVersion = 0x2000A;
  titleConfigFinished();
  // The refusal takes the place of the "1:5", "4:5" pair of an accepted configuration, and it
  // carries no user.
  EXPECT_EQ(dispatch(), (std::vector<std::string>{"25:0"}));
  EXPECT_FALSE(manager()->isConfigured());
  EXPECT_EQ(storedOutOfDate(), 1);
  EXPECT_TRUE(manager()->isOutOfDate(false));
  EXPECT_FALSE(manager()->isUserConnectedToAllLsgs(5));
  // A later run that has not read a configuration yet still remembers.
  manager()->getTitleConfig()._minimumVersion = 0;
  // With the minimum back at 0 the comparison alone finds nothing wrong. Passing true also
  // consults the stored flag, which is still 1 from the refusal above.
  EXPECT_FALSE(manager()->isOutOfDate(false));
  EXPECT_TRUE(manager()->isOutOfDate(true));
  // The layer's own version is new enough.
  manager()->getTitleConfig()._minimumVersion = 0x20009;
  titleConfigFinished();
  EXPECT_EQ(dispatch(), (std::vector<std::string>{"1:5", "4:5"}));
  // An accepted configuration overwrites the remembered 1, so a refusal does not outlast the
  // update that cures it.
  EXPECT_EQ(storedOutOfDate(), 0);
  EXPECT_FALSE(manager()->isOutOfDate(true));
}

// A refused title configuration ends the log-on with its error: the player
// is not reported connected to all lobbies (the primary's connection goes
// offline) and the reason is logged.
TEST_F(LSGManagerTest, ARefusedTitleConfigurationEndsTheLogOn) {
  // Static because the sink is a plain function pointer: a lambda converts to one only without
  // captures, so it cannot reach a local vector. It outlives the test body, hence the clear()
  // before use.
  static std::vector<std::string> lines;
  lines.clear();
  lfLogSubscriber::instance();
  lfLogSubscriber::setStandardOutputSink([](const char* line) { lines.push_back(line); });
  // 29 is the exact length of the text without its terminator. The text stops inside the platform
  // tag, so it cannot parse.
  ASSERT_FALSE(manager()->getTitleConfig().readDocument("<config version=\"1\"><platform", 29));
  manager()->getTitleConfig()._refused = true;
  titleConfigFinished();
  EXPECT_TRUE(dispatch().empty());
  lfLogSubscriber::setStandardOutputSink(nullptr);
  EXPECT_FALSE(manager()->isConfigured());
  bool reported = false;
  // One matching line is enough, and other log lines may surround it. "sample" is the titleName
  // given in SetUp.
  for (const std::string& line : lines) reported |= line.find("sample.xml was refused") != std::string::npos;
  EXPECT_TRUE(reported);
}

// The record holds one user at a time. It is taken by the first status update that names a known
// tier, kept while other users report, and set back to 0 when its own user signs out.
TEST_F(LSGManagerTest, TheRecordFollowsTheFirstConnectedUserUntilSignOut) {
  titleConfigFinished();
  dispatch();
  lobbyStatus(7, 9, 555);  // a lobby of no tier: ignored
  dispatch();
  EXPECT_EQ(manager()->getTrackedUserId(), 0u);
  lobbyStatus(7, 5, 100);
  dispatch();
  EXPECT_EQ(manager()->getTrackedUserId(), 5u);
  lobbyStatus(7, 6, 100);  // a second user: ignored
  EXPECT_TRUE(dispatch().empty());
  EXPECT_EQ(manager()->getTrackedUserId(), 5u);

  // Signing out frees the record.
  auto* signedOut = nhNew<lfNetworkEventPlayerStatusUpdate>();
  signedOut->_status = 1;
  signedOut->_userId = 5;
  post(signedOut);
  dispatch();
  EXPECT_EQ(manager()->getTrackedUserId(), 0u);
}

// The fixture's clock is moved by hand, so no real time passes. The first update checks at once
// (count 1), 600 seconds later nothing happens, and one more second makes 601, which exceeds the
// limit and gives 2.
TEST_F(LSGManagerTest, BothHousekeepingChecksRunAtTheFirstUpdateThenEveryTenMinutes) {
  monitor()->setStatus(0, LF_LOGGED_IN_REGISTERED_ONLINE);
  manager()->update();
  EXPECT_EQ(manager()->getAutoInviteChecks(), 1u);
  _clock.advanceSeconds(600);
  manager()->update();
  EXPECT_EQ(manager()->getAutoInviteChecks(), 1u) << "exactly 600 seconds is not more than 600";
  _clock.advanceSeconds(1);
  manager()->update();
  EXPECT_EQ(manager()->getAutoInviteChecks(), 2u);
  // Enough time passes again, but the player is now anonymous, so the count stays at 2: elapsed
  // time alone does not trigger the check.
  monitor()->setStatus(0, LF_LOGGED_IN_ANONYMOUSLY_ONLINE);
  _clock.advanceSeconds(601);
  manager()->update();
  EXPECT_EQ(manager()->getAutoInviteChecks(), 2u);
}

// A player-specific login error of codes 11500 to 11508 (not 11507) on an
// unset lobby or a tier is reported to an open account page, for a
// registered player only.
TEST_F(LSGManagerTest, LoginErrorsReachAnOpenAccountPage) {
  lfNetworkContext::get()->getRegistry().addService(LF_SERVICE_WEBSITE_INTERACTION);
  lfServiceWebsiteInteraction* web = getWebsiteInteractionService();
  ASSERT_NE(web, nullptr);
  signIn(true);
  struct Case {
    int32_t code;
    uint32_t titleId;  // 0: a plain player error
    uint64_t userId;
    bool pageOpen;
    bool registered;
    bool reported;
  };
  // The rows that are not reported each break one condition: code 11507, 11509 or 11499, lobby 999
  // of no tier, a closed page, an unregistered player, or user 77 who is not the signed-in user 5.
  // User id 0 in the third row is still accepted.
  const Case cases[] = {
      {11504, 100, 5, true, true, true},   {11500, 0, 5, true, true, true},
      {11508, 0, 0, true, true, true},     {11507, 100, 5, true, true, false},
      {11509, 100, 5, true, true, false},  {11499, 0, 5, true, true, false},
      {11504, 999, 5, true, true, false},  {11504, 100, 5, false, true, false},
      {11504, 100, 5, true, false, false}, {11504, 100, 77, true, true, false},
  };
  for (const Case& c : cases) {
    web->setAccountPageOpen(c.pageOpen);
    // Page state and sign-in are set again for each row, so no row depends on the one before it.
    signIn(c.registered);
    const uint32_t before = web->getCalls().getCount();
    lfPlayerSpecificNetworkError* error = c.titleId != 0 ? nhNew<lfNetherhallLSGNetworkError>(c.code, c.titleId, 0)
                                                         : nhNew<lfPlayerSpecificNetworkError>(c.code);
    error->_userId = c.userId;
    postNetworkError(error);
    dispatch();
    // The call list grows over the rows, so only the entry added since `before` counts. The count
    // is tested first because the element at `before` exists only if a call was added.
    const bool reported = web->getCalls().getCount() == before + 1 &&
                          web->getCalls()[before] == nhString("loginFailure");
    EXPECT_EQ(reported, c.reported) << c.code << " lobby " << c.titleId << " user " << c.userId;
  }
}

// After unconfigure() the primary's id 100 is looked up like an unknown one and gives 3, and the
// tracked user is 0. A later configuration event then has no effect, because the manager has
// stopped handling events.
TEST_F(LSGManagerTest, UnconfigureForgetsTiersAndRecord) {
  titleConfigFinished();
  dispatch();
  lobbyStatus(7, 5, 100);
  dispatch();
  manager()->unconfigure();
  EXPECT_FALSE(manager()->isConfigured());
  EXPECT_EQ(manager()->getTrackedUserId(), 0u);
  EXPECT_EQ(manager()->getTierIndex(100), 3u);
  titleConfigFinished();
  EXPECT_TRUE(dispatch().empty()) << "no longer listening";
}
