/*
 * Runs the link, player monitor, platform-ready and matchmaking services on a network context
 * whose reachability the tests set by hand. A test sets the flags, starts the services through the
 * registry and calls step(), which updates the context, dispatches, and returns what EventLog
 * wrote down. In those strings "1:1" is the platform-ready event, "2:1" the link coming up and
 * "2:2" the link going down. Flags have to be set before the services start if they are to count
 * as the first state.
 */
#include <string>
#include <vector>

#include "online/services/network/network_context.h"
#include "online/services/network/platform_services.h"
#include "online/services/network/player_monitor.h"
#include "platform/reachability/reachability.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;
namespace reach = PlatformReachability;

namespace {

// Records every delivered event as "type:code" (generic) or "type:status"
// (cable status).
class EventLog : public lfNetworkEventHandler {
 public:
  // The type decides which cast is valid, so it is tested first. Other types are still recorded,
  // with value 0, so an unexpected event makes a comparison fail instead of going unseen.
  void handleEvent(lfNetworkEvent* event) override {
    int32_t value = 0;
    if (event->_type == LF_EVENT_GENERIC) value = static_cast<lfNetworkEventGeneric*>(event)->_code;
    if (event->_type == LF_EVENT_CABLE_STATUS) value = static_cast<lfNetworkEventCableStatusUpdate*>(event)->_status;
    seen.push_back(std::to_string(event->_type) + ":" + std::to_string(value));
  }
  std::vector<std::string> seen;
};

class LinkServicesTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    reach::reset();
    lfNetworkContext::create(lfInitParameters{});
    _log = nhNew<EventLog>();
    // The dispatcher can be reached only once the context exists, and it is given a bare pointer
    // while _log holds the reference.
    lfNetworkContext::get()->getDispatcher().addHandler(_log.get());
  }
  void TearDown() override {
    lfNetworkContext* context = lfNetworkContext::get();
    // The handler is taken out before the reference is released, so that events sent during
    // shutdown cannot reach a freed log.
    context->getDispatcher().removeHandler(_log.get());
    _log.release();
    context->shutdownServices();
    lfNetworkContext::destroy();
    reach::reset();
    nhCore::init(true);
    OnlineTest::TearDown();
  }
  lfNetworkServiceRegistry& registry() { return lfNetworkContext::get()->getRegistry(); }
  // One online update, then a dispatch so that what it posted arrives.
  std::vector<std::string> step() {
    lfNetworkContext* context = lfNetworkContext::get();
    context->update();
    context->getDispatcher().dispatchEvents();
    std::vector<std::string> seen = std::move(_log->seen);
    // A vector that was moved from is valid but its content is unspecified, so it is emptied
    // explicitly for the next step.
    _log->seen.clear();
    return seen;
  }
  nhReference<EventLog> _log;
};

}  // namespace

TEST_F(LinkServicesTest, StartingPostsPlatformReadyOnceAndTakesTheFirstStateSilently) {
  // The link is reachable only with the reachable flag set and no connection required. Flags that
  // cannot be read count as not reachable, whatever they hold.
  struct Case {
    uint32_t flags;
    bool unreadable;
    bool reachable;
    bool cellular;
  } cases[] = {
      {reach::kFlagReachable, false, true, false},
      {reach::kFlagReachable | reach::kFlagIsCellular, false, true, true},
      {reach::kFlagReachable | reach::kFlagConnectionRequired, false, false, false},
      {0, false, false, false},
      {reach::kFlagReachable, true, false, false},
  };
  for (const Case& c : cases) {
    // The first and last cases have the same flags, so 1000 is added to tell them apart in the
    // trace.
    SCOPED_TRACE(c.flags + (c.unreadable ? 1000u : 0u));
    reach::setFlags(c.flags);
    reach::setUnreadable(c.unreadable);
    ASSERT_TRUE(registry().addService(LF_SERVICE_LINK));
    registry().startServices(lfLSGSettings{});
    auto* link = getLinkService();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isInitialised());
    EXPECT_EQ(link->isNetworkReachable(), c.reachable);
    // The first state is already taken as reported, even when the link is down, which is why no
    // cable status follows.
    EXPECT_EQ(link->getLastReported(), c.reachable);
    EXPECT_EQ(link->isOnCellular(), c.cellular);
    EXPECT_EQ(step(), (std::vector<std::string>{"1:1"})) << "one platform-ready event, no cable status";
    EXPECT_TRUE(step().empty());
    // Fresh registry for the next case.
    TearDown();
    // Rebuilds the whole fixture, so link from this round is no longer valid. The framework's own
    // TearDown pairs with the last SetUp.
    SetUp();
  }
}

TEST_F(LinkServicesTest, ChangesAreAnnouncedOncePerUpdateAndBlipsBetweenUpdatesAreNot) {
  ASSERT_TRUE(registry().addService(LF_SERVICE_LINK));
  registry().startServices(lfLSGSettings{});
  auto* link = getLinkService();
  EXPECT_EQ(step(), (std::vector<std::string>{"1:1"}));

  // Down: the update posts status 2, the dispatch after it delivers it.
  reach::setFlags(reach::kFlagReachable | reach::kFlagConnectionRequired);
  // A required connection makes the link unreachable although the reachable flag is still set.
  EXPECT_EQ(step(), (std::vector<std::string>{"2:2"}));
  EXPECT_FALSE(link->getLastReported());
  EXPECT_TRUE(step().empty()) << "no repeat while the state holds";

  // Down and up between two updates: nothing.
  reach::setUnreadable(true);
  reach::setFlags(reach::kFlagReachable);
  reach::setUnreadable(false);
  reach::setFlags(0);
  // The link was down at the last update and is down again now, so the moment of reachability in
  // between leaves no event.
  EXPECT_TRUE(step().empty());

  reach::setFlags(reach::kFlagReachable);
  EXPECT_EQ(step(), (std::vector<std::string>{"2:1"}));
  EXPECT_TRUE(link->isNetworkReachable());

  // Set directly (as a callback would): up, down, up before the update.
  link->setReachable(false);
  link->setReachable(true);
  // The update compares with the last reported state, which is still true, and finds no
  // difference.
  EXPECT_TRUE(step().empty());
}

TEST_F(LinkServicesTest, SignedInWithNetworkOnlyAfterPlatformReadyAndWhileReachable) {
  ASSERT_TRUE(registry().addService(LF_SERVICE_PLAYER_MONITOR));
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  // The signed-in state is set directly, so the checks below depend only on the platform-ready
  // event and the link.
  monitor->_signedIn = true;
  monitor->_lsgCredentials = nhNew<lfNetworkUserCredentialsYRTicket>("player", "t", "k");
  registry().startServices(lfLSGSettings{});
  // With true as second argument the network is left out of the answer; with false the platform
  // must be ready and the link up as well.
  EXPECT_TRUE(monitor->isSignedIn(0, true));
  EXPECT_FALSE(monitor->isSignedIn(0, false)) << "the platform-ready event is not delivered yet";
  step();
  EXPECT_TRUE(monitor->isSignedIn(0, false));
  reach::setFlags(reach::kFlagReachable | reach::kFlagConnectionRequired);
  step();
  EXPECT_FALSE(monitor->isSignedIn(0, false));
  EXPECT_TRUE(monitor->isSignedIn(0, true));
  // A negative player index is never signed in, even when the network is ignored.
  EXPECT_FALSE(monitor->isSignedIn(-1, true));
}

TEST_F(LinkServicesTest, PlatformReadyStopClearsStartedAndPostsNothing) {
  ASSERT_TRUE(registry().addService(LF_SERVICE_PLATFORM_INIT));
  registry().startServices(lfLSGSettings{});
  lfNetworkService* init = registry().getService(LF_SERVICE_PLATFORM_INIT);
  EXPECT_TRUE(init->isStarted());
  EXPECT_EQ(step(), (std::vector<std::string>{"1:1"}));
  registry().stopServices();
  // The service object outlives the stop, so its state can still be read through the same pointer.
  EXPECT_FALSE(init->isStarted());
  EXPECT_TRUE(step().empty());
}

TEST_F(LinkServicesTest, MatchmakingRegistersTheGameInfoCreatorAndNeverPumpsDiscovery) {
  ASSERT_TRUE(registry().addService(LF_SERVICE_MATCHMAKING));
  registry().startServices(lfLSGSettings{});
  auto* matchmaking = static_cast<lfNetworkServiceMatchmaking*>(registry().getService(LF_SERVICE_MATCHMAKING));
  ASSERT_NE(matchmaking, nullptr);
  // Several updates, so that a discovery pump running on any of them would show in the count.
  for (int i = 0; i < 5; ++i) step();
  EXPECT_EQ(matchmaking->getDiscoveryUpdates(), 0u);
  // These calls give no result to check; the test asks only that they return on a started service.
  matchmaking->advertisePublicSession();
  matchmaking->unadvertisePublicSession();
  matchmaking->findPublicSessions();

  EXPECT_TRUE(lfNetworkServiceMatchmaking::isGameInfoClassRegistered());
  EXPECT_EQ(lfGameInfoCreator().getSizeOf(), 40u);
  registry().stopServices();
  EXPECT_FALSE(matchmaking->isStarted());
}
