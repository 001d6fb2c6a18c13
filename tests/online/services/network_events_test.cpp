/*
 * Checks how network events are queued and delivered, how the proxy turns them into callback
 * kinds, and how the network context starts and stops its services. Posting an event and adding or
 * removing a handler only queue the change; dispatchEvents() makes it take effect, which is why
 * most tests dispatch before they look at a count. Recording handlers write to one shared list, so
 * the order between handlers can be compared as well. The dispatcher tests use a local dispatcher,
 * while the context tests work on the global context, whose destruction also quits the core.
 */
#include <string>
#include <vector>

#include "online/services/network/event_dispatcher.h"
#include "online/services/network/event_proxy.h"
#include "online/services/network/network_context.h"
#include "online/services/network/network_error.h"
#include "online/services/network/player_monitor.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;

namespace {

// Shared by all recording handlers, so it shows how their deliveries interleave. An entry is
// "name:type" with the event's type, not its code: generic events with codes 1, 2 and 3 all appear
// as "a:1".
std::vector<std::string> gDelivered;

// A handler that records each delivery and may act inside it.
class RecordingHandler : public lfNetworkEventHandler {
 public:
  explicit RecordingHandler(std::string name) : _name(std::move(name)) {}
  void handleEvent(lfNetworkEvent* event) override {
    gDelivered.push_back(_name + ":" + std::to_string(event->_type));
    // The delivery is recorded before the hook runs, so it is in the list whatever the hook
    // removes, releases or posts.
    if (_onEvent) _onEvent(this, event);
  }
  std::string _name;
  std::function<void(RecordingHandler*, lfNetworkEvent*)> _onEvent;
};

// The returned event has no reference yet. The caller hands it straight to postEvent(), and the
// dispatcher lets go of it after delivery.
lfNetworkEvent* genericEvent(int32_t code) {
  auto* event = nhNew<lfNetworkEventGeneric>();
  event->_code = code;
  return event;
}

class DispatcherTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    gDelivered.clear();
  }
};

}  // namespace

TEST_F(DispatcherTest, EventsAreDeliveredInPostingOrderToHandlersInRegistrationOrder) {
  lfNetworkEventDispatcher dispatcher;
  nhReference<RecordingHandler> a(nhNew<RecordingHandler>("a"));
  nhReference<RecordingHandler> b(nhNew<RecordingHandler>("b"));
  dispatcher.addHandler(a.get());
  dispatcher.addHandler(b.get());
  int marker = 0;
  dispatcher.postEvent(genericEvent(1), &marker);
  dispatcher.postEvent(nhNew<lfNetworkEventCableStatusUpdate>(), nullptr);
  // A null event is dropped: the four expected entries are two events for two handlers, with
  // nothing for this call.
  dispatcher.postEvent(nullptr, nullptr);
  EXPECT_TRUE(gDelivered.empty()) << "posting never calls a handler";
  dispatcher.dispatchEvents();
  EXPECT_EQ(gDelivered, (std::vector<std::string>{"a:1", "b:1", "a:2", "b:2"}));
}

TEST_F(DispatcherTest, PostInsideAHandlerIsDeliveredByTheNextDispatch) {
  lfNetworkEventDispatcher dispatcher;
  nhReference<RecordingHandler> a(nhNew<RecordingHandler>("a"));
  a->_onEvent = [&](RecordingHandler*, lfNetworkEvent* event) {
    // Only type 1 posts a follow-up. Without this test the type 2 event would post another one at
    // each dispatch.
    if (event->_type == 1) dispatcher.postEvent(nhNew<lfNetworkEventCableStatusUpdate>(), nullptr);
  };
  dispatcher.addHandler(a.get());
  dispatcher.postEvent(genericEvent(1), nullptr);
  dispatcher.dispatchEvents();
  EXPECT_EQ(gDelivered, std::vector<std::string>{"a:1"});
  dispatcher.dispatchEvents();
  EXPECT_EQ(gDelivered, (std::vector<std::string>{"a:1", "a:2"}));
}

// A removal requested during a batch waits until the batch is over, so both events already posted
// still reach the handler. The third event, posted afterwards, finds no handler.
TEST_F(DispatcherTest, SelfRemovalStillServesTheBatch) {
  lfNetworkEventDispatcher dispatcher;
  nhReference<RecordingHandler> a(nhNew<RecordingHandler>("a"));
  a->_onEvent = [&](RecordingHandler* self, lfNetworkEvent*) { dispatcher.removeHandler(self); };
  dispatcher.addHandler(a.get());
  dispatcher.postEvent(genericEvent(1), nullptr);
  dispatcher.postEvent(genericEvent(2), nullptr);
  dispatcher.dispatchEvents();
  EXPECT_EQ(gDelivered, (std::vector<std::string>{"a:1", "a:1"}));
  dispatcher.postEvent(genericEvent(3), nullptr);
  dispatcher.dispatchEvents();
  EXPECT_EQ(gDelivered.size(), 2u);
  EXPECT_EQ(dispatcher.getHandlerCount(), 0u);
}

TEST_F(DispatcherTest, HandlerDestroyedMidBatchIsNeverCalledAgain) {
  lfNetworkEventDispatcher dispatcher;
  nhReference<RecordingHandler> killer(nhNew<RecordingHandler>("killer"));
  RecordingHandler* victim = nhNew<RecordingHandler>("victim");
  // This is the victim's only count, so releasing it from the killer's hook destroys the victim
  // between two deliveries. On the second event the reference is already empty and the release
  // does nothing.
  nhReference<RecordingHandler> victimHold(victim);
  nhReference<RecordingHandler> last(nhNew<RecordingHandler>("last"));
  killer->_onEvent = [&](RecordingHandler*, lfNetworkEvent*) { victimHold.release(); };
  dispatcher.addHandler(killer.get());
  dispatcher.addHandler(victim);
  dispatcher.addHandler(last.get());
  dispatcher.postEvent(genericEvent(1), nullptr);
  dispatcher.postEvent(genericEvent(1), nullptr);
  dispatcher.dispatchEvents();  // ASan reports a call into the freed victim
  // Unlike removeHandler(), destruction takes effect at once: the victim misses even the event
  // being delivered, and the handler after it is not skipped.
  EXPECT_EQ(gDelivered, (std::vector<std::string>{"killer:1", "last:1", "killer:1", "last:1"}));
  EXPECT_EQ(dispatcher.getHandlerCount(), 2u);
}

// An event whose teardown drops the last count of a handler.
class HandlerHoldingEvent : public lfNetworkEventGeneric {
 public:
  // The destructor body runs before the members are destroyed, so "event gone" is recorded first
  // and only then does _held drop the handler.
  ~HandlerHoldingEvent() override { gDelivered.push_back("event gone"); }
  nhReference<RecordingHandler> _held;
};

TEST_F(DispatcherTest, EventOnlyTheBatchHoldsGoesAfterItsDeliveryAndMayTakeAHandlerDown) {
  lfNetworkEventDispatcher dispatcher;
  nhReference<RecordingHandler> first(nhNew<RecordingHandler>("first"));
  RecordingHandler* victim = nhNew<RecordingHandler>("victim");
  // The dispatcher takes no count on a handler, so it must cope with one that is destroyed while
  // registered.
  dispatcher.addHandler(first.get());
  dispatcher.addHandler(victim);
  HandlerHoldingEvent* holder = nhNew<HandlerHoldingEvent>();
  holder->_held = victim;  // the event holds the victim's only count
  dispatcher.postEvent(holder, nullptr);
  dispatcher.postEvent(genericEvent(1), nullptr);
  dispatcher.dispatchEvents();  // ASan reports a call into the freed victim
  // The holder event reaches both handlers and is then freed, taking the victim with it. The
  // second event of the same batch therefore goes to "first" alone.
  EXPECT_EQ(gDelivered, (std::vector<std::string>{"first:1", "victim:1", "event gone", "first:1"}));
  EXPECT_EQ(dispatcher.getHandlerCount(), 1u);
  EXPECT_EQ(dispatcher.getPostedCount(), 0u);
}

// The duplicate check looks only at handlers already active. Two adds queued before the first
// dispatch both get in (count 2), while a third add after it is ignored. One removal takes out one
// entry, leaving 1.
TEST_F(DispatcherTest, DoubleAddBeforeDispatchRegistersTwiceAndActiveAddDoesNothing) {
  lfNetworkEventDispatcher dispatcher;
  nhReference<RecordingHandler> a(nhNew<RecordingHandler>("a"));
  dispatcher.addHandler(a.get());
  dispatcher.addHandler(a.get());
  dispatcher.dispatchEvents();
  EXPECT_EQ(dispatcher.getHandlerCount(), 2u);
  dispatcher.addHandler(a.get());
  dispatcher.dispatchEvents();
  EXPECT_EQ(dispatcher.getHandlerCount(), 2u);
  dispatcher.removeHandler(a.get());
  dispatcher.dispatchEvents();
  EXPECT_EQ(dispatcher.getHandlerCount(), 1u);
}

namespace {
// Its address also serves as the user data, so the callback can check that the pointer arrives
// unchanged.
int gCallbackCalls = 0;
void countCallback(lfNetworkEvent*, void* userData) {
  ++gCallbackCalls;
  EXPECT_EQ(userData, &gCallbackCalls);
}
}  // namespace

TEST_F(DispatcherTest, FlushDispatchesOnlyWhileSomethingIsQueued) {
  lfNetworkEventDispatcher dispatcher;
  nhReference<RecordingHandler> a(nhNew<RecordingHandler>("a"));
  dispatcher.addHandler(a.get());
  dispatcher.flush();
  EXPECT_EQ(dispatcher.getHandlerCount(), 0u) << "a queued handler alone does not dispatch";
  gCallbackCalls = 0;
  lfEventCallbackRegistration* registration = dispatcher.addCallback(countCallback, &gCallbackCalls);
  int posts = 0;
  a->_onEvent = [&](RecordingHandler*, lfNetworkEvent*) {
    // The first delivery makes posts 1 and the second makes it 2, each posting another event; the
    // third makes it 3 and posts nothing. One flush thus delivers three events and then ends. A
    // handler that always posted would keep it running.
    if (++posts < 3) dispatcher.postEvent(genericEvent(1), nullptr);
  };
  dispatcher.postEvent(genericEvent(1), nullptr);
  dispatcher.flush();
  EXPECT_EQ(gDelivered.size(), 3u) << "events posted during the flush are delivered too";
  EXPECT_EQ(gCallbackCalls, 3);
  dispatcher.removeCallback(registration);
  dispatcher.flush();
  // The removed callback must miss this event, so its count stays at 3.
  dispatcher.postEvent(genericEvent(1), nullptr);
  dispatcher.flush();
  EXPECT_EQ(gCallbackCalls, 3);
}

// The error is itself a handler, built with code 11501, title id 42 and status 3. Both must match:
// (41, 3) is the wrong lobby and (42, 2) the wrong status, so only (42, 3) sets the code to 0.
TEST_F(DispatcherTest, LobbyStepErrorIsClearedByItsStatusEvent) {
  lfNetworkEventDispatcher dispatcher;
  nhReference<lfNetherhallLSGNetworkError> error(nhNew<lfNetherhallLSGNetworkError>(11501, 42u, 3));
  dispatcher.addHandler(error.get());
  auto post = [&](uint32_t title, int32_t status) {
    auto* event = nhNew<lfNetworkEventLSGStatusUpdate>();
    event->_titleId = title;
    event->_status = status;
    dispatcher.postEvent(event, nullptr);
    dispatcher.dispatchEvents();
  };
  post(41, 3);
  post(42, 2);
  EXPECT_EQ(error->_code, 11501);
  post(42, 3);
  EXPECT_EQ(error->_code, 0);
}

namespace {
std::vector<std::pair<uint32_t, int32_t>> gProxyCalls;
void proxyCallback(uint32_t kind, const int32_t* detail, void*) {
  // -100 marks a null detail pointer, which keeps it apart from a real detail of 0.
  gProxyCalls.push_back({kind, detail ? *detail : -100});
}
}  // namespace

TEST_F(DispatcherTest, ProxyTable) {
  lfEventProxy& proxy = lfEventProxy::getInstance();
  // The proxy is a single shared instance, so the callback is taken off again at the end;
  // otherwise events of later tests would still reach it.
  proxy.setCallback(proxyCallback, nullptr);
  gProxyCalls.clear();
  struct Case {
    int32_t errorCode;
    int32_t detail;  // -1: nothing passed on
  };
  // The events go straight to the proxy, without a dispatcher. All errors that are passed on share
  // kind 2 and differ only in the detail; 11507 is swallowed.
  for (Case c : {Case{11506, 1}, Case{11507, -1}, Case{11500, 4}, Case{11503, 3}, Case{11504, 2}, Case{11509, 0}}) {
    gProxyCalls.clear();
    nhReference<lfNetworkError> error(nhNew<lfNetherhallLSGNetworkError>(c.errorCode, 1u, 0));
    nhReference<lfNetworkEvent> event(nhNew<lfNetworkEventError>(error.get()));
    proxy.handleEvent(event.get());
    if (c.detail < 0) {
      EXPECT_TRUE(gProxyCalls.empty()) << c.errorCode;
    } else {
      ASSERT_EQ(gProxyCalls.size(), 1u) << c.errorCode;
      EXPECT_EQ(gProxyCalls[0], std::make_pair(2u, c.detail)) << c.errorCode;
    }
  }
  struct LoamfastCase {
    int32_t code;
    int32_t kind;
  };
  // The kinds follow no single offset: 2, 26 and 34 come out two lower, but 12 becomes 23 and 25
  // becomes 22. Codes 1, 13 and 35 are not passed on.
  for (LoamfastCase c : {LoamfastCase{1, -1}, LoamfastCase{13, -1}, LoamfastCase{2, 0}, LoamfastCase{12, 23},
                         LoamfastCase{25, 22}, LoamfastCase{26, 24}, LoamfastCase{34, 32}, LoamfastCase{35, -1}}) {
    gProxyCalls.clear();
    nhReference<lfLoamfastEvent> event(nhNew<lfLoamfastEvent>());
    event->_code = c.code;
    proxy.handleEvent(event.get());
    if (c.kind < 0) {
      EXPECT_TRUE(gProxyCalls.empty()) << c.code;
    } else {
      ASSERT_EQ(gProxyCalls.size(), 1u) << c.code;
      EXPECT_EQ(gProxyCalls[0], std::make_pair(uint32_t(c.kind), -100)) << c.code;
    }
  }
  gProxyCalls.clear();
  nhReference<lfNetworkEventLSGGeneric> lobby(nhNew<lfNetworkEventLSGGeneric>());
  lobby->_code = 4;
  proxy.handleEvent(lobby.get());
  // A lobby event has its own mapping: code 4 gives kind 8, with detail 3.
  EXPECT_EQ(gProxyCalls, (std::vector<std::pair<uint32_t, int32_t>>{{8u, 3}}));
  proxy.setCallback(nullptr, nullptr);
}

namespace {

// Records start and stop order of every service through the dispatcher.
class ContextTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    lfNetworkContext::create(lfInitParameters{});
  }
  void TearDown() override {
    lfNetworkContext::destroy();  // quits the core
    nhCore::init(true);           // so that the fixture's own quit finds it started
    OnlineTest::TearDown();
  }
};

}  // namespace

TEST_F(ContextTest, RegistryOrdersServicesByDependency) {
  lfNetworkContext* context = lfNetworkContext::get();
  ASSERT_NE(context, nullptr);
  lfNetworkServiceRegistry& registry = context->getRegistry();
  EXPECT_EQ(registry.getEnvironment(), 0u);
  // Adding the lobby service brings in the services it depends on, so one call registers four,
  // with kinds 0 to 3 in that order and the lobby last. A second add of the same kind returns
  // false, as do kinds 5 and 99.
  EXPECT_TRUE(registry.addService(LF_SERVICE_LSG));
  EXPECT_FALSE(registry.addService(LF_SERVICE_LSG));
  EXPECT_FALSE(registry.addService(5));
  EXPECT_FALSE(registry.addService(99));
  ASSERT_EQ(registry.getServiceCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(registry.getServiceAt(i)->getKind(), int32_t(i));

  registry.updateServices();  // not started: nothing
  lfLSGSettings settings;
  settings.retryDelay = 4.0f;
  registry.startServices(settings);
  EXPECT_EQ(registry.getLSGSettings().retryDelay, 4.0f);
  lfNetworkEventDispatcher& dispatcher = context->getDispatcher();
  // Starting a service only queues it as a handler, so a dispatch is needed before the handler
  // count means anything.
  dispatcher.dispatchEvents();
  ASSERT_EQ(dispatcher.getHandlerCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(dispatcher.getHandler(i), registry.getServiceAt(i)) << "start order";
  EXPECT_TRUE(getPlayerMonitorService()->isStarted());
  EXPECT_NE(getLinkService(), nullptr);
  EXPECT_NE(getLSGService(), nullptr);

  // Stopping in reverse: the handlers leave one by one, lobby first.
  std::vector<int32_t> stopped;
  // The index is unsigned, so it is tested before it is decremented: the body sees 3, 2, 1, 0 and
  // the loop ends without wrapping inside it. After service i has stopped, exactly i handlers
  // remain.
  for (uint32_t i = 4; i-- > 0;) {
    registry.getServiceAt(i)->stop();
    dispatcher.dispatchEvents();
    stopped.push_back(registry.getServiceAt(i)->getKind());
    EXPECT_EQ(dispatcher.getHandlerCount(), i);
  }
  // The services were stopped one by one, but the registry still counts as started until this
  // call.
  registry.stopServices();
  EXPECT_FALSE(registry.isStarted());
  EXPECT_EQ(stopped, (std::vector<int32_t>{3, 2, 1, 0}));
}

// Neither service brings in others: the count goes from 1 to 2, where the lobby service alone
// makes it 4.
TEST_F(ContextTest, MatchmakingRegistersAlone) {
  lfNetworkServiceRegistry& registry = lfNetworkContext::get()->getRegistry();
  EXPECT_TRUE(registry.addService(LF_SERVICE_MATCHMAKING));
  ASSERT_EQ(registry.getServiceCount(), 1u);
  EXPECT_EQ(registry.getServiceAt(0)->getKind(), 4);
  EXPECT_TRUE(registry.addService(LF_SERVICE_WEBSITE_INTERACTION));
  EXPECT_EQ(registry.getServiceCount(), 2u);
}

TEST_F(ContextTest, SecondCreateChangesNothingAndDestroyDeliversEverything) {
  lfNetworkContext* context = lfNetworkContext::get();
  lfInitParameters other;
  // Differs from the environment 0 of the existing context, so a second create() that replaced or
  // changed it would show.
  other.environment = 2;
  lfNetworkContext::create(other);
  EXPECT_EQ(lfNetworkContext::get(), context);
  EXPECT_EQ(context->getRegistry().getEnvironment(), 0u);

  // This fixture's SetUp does not clear the list, so entries of earlier tests could still be in
  // it.
  gDelivered.clear();
  RecordingHandler* handler = nhNew<RecordingHandler>("h");
  nhReference<RecordingHandler> held(handler);
  context->getDispatcher().addHandler(handler);
  postNetworkEvent(genericEvent(1), nullptr);
  postNetworkEvent(genericEvent(1), nullptr);
  // No dispatch has run yet: the handler and both events are still queued, and destroy() must
  // deliver them before the context goes.
  lfNetworkContext::destroy();
  EXPECT_EQ(gDelivered.size(), 2u);
  EXPECT_EQ(lfNetworkContext::get(), nullptr);
  // destroy() has quit the core, so it is started again before the handler is released. The new
  // context is there for TearDown to destroy.
  nhCore::init(true);
  held.release();
  lfNetworkContext::create(lfInitParameters{});
}

TEST_F(ContextTest, ErrorPostedThroughTheContextListensForOneDispatch) {
  lfNetworkContext* context = lfNetworkContext::get();
  lfNetherhallLSGNetworkError* error = nhNew<lfNetherhallLSGNetworkError>(11500, 7u, 2);
  // Posting an error also makes it listen for events. The test keeps no reference, so the error
  // lives only as long as the event that carries it, and its destruction takes it off the handler
  // list.
  postNetworkError(error);
  context->update();  // delivers the error event; the error goes with it
  EXPECT_EQ(context->getDispatcher().getHandlerCount(), 0u);
}

TEST_F(ContextTest, ShutdownFinishesCancelledTasks) {
  lfNetworkContext* context = lfNetworkContext::get();
  lfNetworkTask* task = nhNew<lfNetworkTask>();
  nhReference<lfNetworkTask> held(task);
  int16_t handle = context->getTaskHandleTable().addTask(task, &context->getDefaultTaskManager(), nullptr);
  // The task is started but the context is never updated, so it cannot finish by itself. Shutdown
  // has to end it as failed, and its handle can still be queried afterwards.
  context->getTaskHandleTable().startTask(handle);
  context->shutdownServices();
  lfTaskStatus status;
  context->getTaskHandleTable().getTaskStatus(handle, &status);
  EXPECT_EQ(status, LF_TASK_FAIL);
}
