// Remote tasks through a logged-in lobby service: replies in request order,
// asynchronous results before and after their 200 reply, cancelled tasks,
// time-outs, orphans and unreadable replies.

#include <gtest/gtest.h>

#include "lobby_test_support.h"
#include "online/sdk/nhLobby/nhFriends/nh_friends.h"
#include "online/sdk/nhLobby/nhTitleUtilities/nh_title_utilities.h"

using namespace lobbytest;
using sdktest::LogCapture;

namespace {

// Fixture that logs in and then holds all requests, so a reply reaches a task only when the test
// sends it. The usual course is serverTime() to start a task, waitForRequests() until the server
// has read it, a reply or push made by hand, then waitFor() for that task or settle() when no
// task's status will change.
class RemoteTasks : public LoggedInTest {
 protected:
  void SetUp() override {
    LoggedInTest::SetUp();
    login();
    holdRequests();
  }
  // The reply is written into *stamp when it is dispatched, so the stamp has to live until the
  // task is finished.
  nhReference<nhRemoteTask> serverTime(nhTimeStamp* stamp) {
    nhReference<nhRemoteTask> task;
    service->getTitleUtilities()->getServerTime(&task, stamp);
    EXPECT_TRUE(task);
    return task;
  }
  // n counts every request held since login, not just new ones: a test's second request needs 2,
  // or server.requests.size() + 1 taken before the server is pumped again.
  void waitForRequests(size_t n) {
    ASSERT_TRUE(run([&] { return server.requests.size() >= n; }));
  }
  // A block of one result out of a total of one, holding a single 32-bit time.
  static wire::Bytes timeResult(uint32_t t) {
    wire::ByteWriter w;
    w.u32(t);
    return TestServer::resultBlock(1, 1, w.bytes());
  }
};

// Replies are matched to tasks by order, not by id. The first reply goes to a, which takes 111 and
// transaction id 1 from it. The cancelled b keeps its place in the list, so the second reply is
// used up there and 222 is never written.
TEST_F(RemoteTasks, RepliesGoToTheOldestTaskEvenWhenALaterOneWasCancelled) {
  nhTimeStamp first, second;
  nhReference<nhRemoteTask> a = serverTime(&first);
  nhReference<nhRemoteTask> b = serverTime(&second);
  waitForRequests(2);
  EXPECT_EQ(server.requests[0].service, 12);
  EXPECT_EQ(server.requests[0].task, 6);
  b->cancel();
  server.replyTask(1, 0, timeResult(111));
  server.replyTask(2, 0, timeResult(222));
  ASSERT_TRUE(waitFor(a));
  // waitFor(a) may return with the second reply still on its way; settling makes sure it was
  // dispatched before b is checked.
  settle();
  EXPECT_EQ(a->getStatus(), NH_TASK_DONE);
  EXPECT_EQ(a->getTransactionID(), 1u);
  EXPECT_EQ(first.serverTime, 111u);
  EXPECT_EQ(b->getStatus(), NH_TASK_CANCELLED);
  EXPECT_EQ(second.serverTime, 0u);  // the cancelled task's reply is read by nobody
  EXPECT_EQ(service->getTaskManager()->getNumStartedTasks(), 0u);
}

// A reply with code 200 does not finish a task: it gives the task its transaction id and leaves it
// waiting for a push with the same id. Round one replies for 41 and then pushes; round two pushes
// 42 first, which is stored until the reply with id 42 claims it. Both end with 4242 in the stamp
// and nothing left over.
TEST_F(RemoteTasks, AsynchronousResultAfterAndBeforeItsReply) {
  LogCapture log;
  for (bool pushFirst : {false, true}) {
    SCOPED_TRACE(pushFirst ? "push 20 first" : "reply 200 first");
    log.clear();
    nhTimeStamp stamp;
    nhReference<nhRemoteTask> t = serverTime(&stamp);
    waitForRequests(server.requests.size() + 1);
    uint64_t id = pushFirst ? 42 : 41;
    if (pushFirst) server.pushAsyncResult(id, 0, timeResult(4242));
    server.replyTask(id, 200);
    if (!pushFirst) server.pushAsyncResult(id, 0, timeResult(4242));
    ASSERT_TRUE(waitFor(t));
    EXPECT_EQ(t->getStatus(), NH_TASK_DONE);
    EXPECT_EQ(t->getErrorCode(), 0u);
    EXPECT_EQ(stamp.serverTime, 4242u);
    // Only the push that comes before its reply is stored; in the other order it goes straight to
    // the waiting task.
    EXPECT_EQ(log.has("Storing for later"), pushFirst);
    settle();
    EXPECT_EQ(service->getTaskManager()->getNumAsyncTasks(), 0u);
    EXPECT_EQ(service->getTaskManager()->getNumStoredResults(), 0u);
  }
}

TEST_F(RemoteTasks, AsynchronousErrorsAndStrayResults) {
  LogCapture log;
  // An asynchronous result that itself says 200 fails the task with 4.
  nhTimeStamp stamp;
  nhReference<nhRemoteTask> t = serverTime(&stamp);
  waitForRequests(1);
  server.replyTask(7, 200);
  server.pushAsyncResult(7, 200, {});
  ASSERT_TRUE(waitFor(t));
  EXPECT_EQ(t->getStatus(), NH_TASK_FAILED);
  EXPECT_EQ(t->getErrorCode(), 4u);
  EXPECT_TRUE(log.has("This should never happen!"));
  // A server error code in the asynchronous result is the task's.
  nhReference<nhRemoteTask> u = serverTime(&stamp);
  waitForRequests(2);
  server.replyTask(8, 200);
  server.pushAsyncResult(8, 1501, {});
  ASSERT_TRUE(waitFor(u));
  EXPECT_EQ(u->getErrorCode(), 1501u);
  // No task in flight: the result is unknown and dropped.
  server.pushAsyncResult(99, 0, timeResult(1));
  settle();
  EXPECT_TRUE(log.has("Received asynchronous result for unknown task (transactionID: 99)"));
  EXPECT_EQ(service->getTaskManager()->getNumStoredResults(), 0u);
}

// Early results are stored only up to the number of tasks still waiting for a reply, and are
// dropped once no such task could claim them. With one task waiting, 500 is kept and 501 refused;
// the plain reply 3 then ends the wait, so 500 goes too.
TEST_F(RemoteTasks, OrphanedAndSurplusResultsAreDiscarded) {
  LogCapture log;
  nhTimeStamp stamp;
  nhReference<nhRemoteTask> t = serverTime(&stamp);
  waitForRequests(1);
  // One task waits: one early result is kept, a second is not.
  server.pushAsyncResult(500, 0, timeResult(1));
  server.pushAsyncResult(501, 0, timeResult(2));
  // The task stays pending here, so there is no status to wait for; settle() shows that both
  // pushes were handled.
  settle();
  EXPECT_EQ(service->getTaskManager()->getNumStoredResults(), 1u);
  EXPECT_TRUE(log.has("as many are stored as tasks wait"));
  // Its reply is a plain one: nobody will claim the stored result.
  server.replyTask(3, 0, timeResult(33));
  ASSERT_TRUE(waitFor(t));
  settle();
  EXPECT_EQ(stamp.serverTime, 33u);
  EXPECT_TRUE(log.has("Detected orphaned asynchronous result (transaction ID: 500).  Discarding."));
  EXPECT_EQ(service->getTaskManager()->getNumStoredResults(), 0u);
}

// The task reports the server's counts, not what fitted: with room for 3, a block of 5 out of 12
// gives 5 and 12, while only friends[0] to friends[2] are there to be filled.
TEST_F(RemoteTasks, MoreResultsThanRoomAndCountsWithoutTotals) {
  nhFriend friends[3];
  nhReference<nhRemoteTask> t;
  service->getFriends()->getFriends(&t, friends, 3, -1);
  waitForRequests(1);
  wire::ByteWriter results;
  // Fields go in the order they are read: id, name, flag, then a byte. Entry 2 is therefore id 102
  // and "friend2", and entry 1 has its flag set because 1 % 2 is 1.
  for (int i = 0; i < 5; ++i) results.u64(100 + i).str("friend" + std::to_string(i)).boolean(i % 2).u8(uint8_t(i));
  server.replyTask(1, 0, TestServer::resultBlock(5, 12, results.bytes()));
  ASSERT_TRUE(waitFor(t));
  EXPECT_EQ(t->getNumResults(), 5u);
  EXPECT_EQ(t->getTotalNumResults(), 12u);
  EXPECT_EQ(friends[2].userId, 102u);
  EXPECT_STREQ(friends[2].name, "friend2");
  EXPECT_EQ(friends[1].flag, true);

  // Count 0 carries no total: the reply ends there.
  nhReference<nhRemoteTask> empty;
  service->getFriends()->getFriends(&empty, friends, 3, -1);
  waitForRequests(2);
  wire::ByteWriter w;
  // Written by hand so that the payload stops right after the zero count, with no total behind it.
  w.u64(2).u32(0).u8(0).u32(0);
  server.sendFrame(1, w.bytes(), true);
  ASSERT_TRUE(waitFor(empty));
  EXPECT_EQ(empty->getStatus(), NH_TASK_DONE);
  EXPECT_EQ(empty->getNumResults(), 0u);
  EXPECT_EQ(empty->getTotalNumResults(), 0u);
}

// Where reading stops decides the outcome. Without a readable error code the task fails with 4,
// and a server code such as 1002 becomes the task's own. Once code 0 has been read the task is
// done, and trouble in the result block is only logged.
TEST_F(RemoteTasks, UnreadableRepliesAndServerErrors) {
  LogCapture log;
  struct Case {
    const char* name;
    wire::Bytes payload;
    uint32_t status, error;
    const char* message;
  };
  // Each payload starts with its transaction id and most go a field further than the one before.
  // badBlock announces one result of one, then holds a string where a 32-bit time is expected.
  wire::ByteWriter noCode, withCode, noBlock, badBlock;
  noCode.u64(1);
  withCode.u64(2).u32(1002);
  noBlock.u64(3).u32(0).u8(0);
  badBlock.u64(4).u32(0).u8(0).u32(1).u32(1).str("not a time stamp");
  const std::vector<Case> cases = {
      {"no error code", noCode.bytes(), NH_TASK_FAILED, 4, "Failed to deserialize task result!"},
      {"a server error", withCode.bytes(), NH_TASK_FAILED, 1002, ""},
      {"no result block", noBlock.bytes(), NH_TASK_DONE, 0, "Failed to deserialize task results (transaction ID: 3)!"},
      {"a result that does not read", badBlock.bytes(), NH_TASK_DONE, 0, "Expected: UInt32 , read: String"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    log.clear();
    nhTimeStamp stamp;
    nhReference<nhRemoteTask> t = serverTime(&stamp);
    waitForRequests(server.requests.size() + 1);
    server.sendFrame(1, k.payload, true);
    ASSERT_TRUE(waitFor(t));
    EXPECT_EQ(t->getStatus(), k.status);
    EXPECT_EQ(t->getErrorCode(), k.error);
    // An empty message means that the case expects no particular log line.
    if (*k.message) {
      EXPECT_TRUE(log.has(k.message));
    }
  }
}

// The time-out runs on the manual clock: 1.4 s is short of 1.5 s, and 1.6 s is past it. Nothing is
// pumped between moving the clock and reading the status, so the time-out shows without a pump.
// The late reply still takes the task's place off the list but changes neither status nor stamp.
TEST_F(RemoteTasks, ATimedOutTaskLosesItsLateReply) {
  LogCapture log;
  nhTimeStamp stamp;
  nhReference<nhRemoteTask> t = serverTime(&stamp);
  // Starting the task again gives it a time-out; the pumping that follows uses none of it, since
  // the clock stands still.
  t->start(1.5f);
  waitForRequests(1);
  clock.advanceSeconds(1.4);
  EXPECT_EQ(t->getStatus(), NH_PENDING);
  clock.advanceSeconds(0.2);
  EXPECT_EQ(t->getStatus(), NH_TASK_TIMED_OUT);
  EXPECT_TRUE(log.has("Remote task timed out after 1.500s."));
  server.replyTask(1, 0, timeResult(9));
  settle();
  EXPECT_EQ(t->getStatus(), NH_TASK_TIMED_OUT);
  EXPECT_EQ(stamp.serverTime, 0u);
  EXPECT_EQ(service->getTaskManager()->getNumStartedTasks(), 0u);
}

TEST_F(RemoteTasks, AHeldTaskIsNeverMadeOverForTheNextRequest) {
  // A finished task still held keeps its state while later tasks run; one
  // let go of is started over as new (no time-out, no id, no results).
  nhTimeStamp first, second, third;
  nhReference<nhRemoteTask> a = serverTime(&first);
  // A time-out other than zero, so that one carried over to a later task would show.
  a->start(60.0f);
  waitForRequests(1);
  server.replyTask(1, 0, timeResult(111));
  ASSERT_TRUE(waitFor(a));
  nhReference<nhRemoteTask> b = serverTime(&second);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(b->getStatus(), NH_PENDING);
  EXPECT_EQ(b->getTransactionID(), 0u);
  EXPECT_EQ(b->getTimeout(), 0.0f);
  waitForRequests(2);
  server.replyTask(2, 7, {});
  ASSERT_TRUE(waitFor(b));
  EXPECT_EQ(a->getStatus(), NH_TASK_DONE);
  EXPECT_EQ(a->getTransactionID(), 1u);
  EXPECT_EQ(first.serverTime, 111u);
  EXPECT_EQ(b->getStatus(), NH_TASK_FAILED);
  EXPECT_EQ(b->getErrorCode(), 7u);
  // With both references gone, c may reuse either task. Anything left from a (60 s, id 1, one
  // result) or b (id 2, error 7) would show in the checks below.
  a.release();
  b.release();
  nhReference<nhRemoteTask> c = serverTime(&third);
  EXPECT_EQ(c->getStatus(), NH_PENDING);
  EXPECT_EQ(c->getErrorCode(), 0u);
  EXPECT_EQ(c->getTransactionID(), 0u);
  EXPECT_EQ(c->getTimeout(), 0.0f);
  EXPECT_EQ(c->getNumResults(), 0u);
  waitForRequests(3);
  server.replyTask(3, 0, timeResult(333));
  ASSERT_TRUE(waitFor(c));
  EXPECT_EQ(c->getStatus(), NH_TASK_DONE);
  EXPECT_EQ(c->getTransactionID(), 3u);
  EXPECT_EQ(third.serverTime, 333u);
  EXPECT_EQ(second.serverTime, 0u);
  EXPECT_EQ(service->getTaskManager()->getNumStartedTasks(), 0u);
}

// A reply of this kind carries a transaction id and then data the task does not read itself; the
// rest stays in the reply buffer, positioned for the owner to read on.
TEST_F(RemoteTasks, LSGRepliesCarryTheirBufferToTheOwner) {
  LogCapture log;
  nhTimeStamp stamp;
  nhReference<nhRemoteTask> t = serverTime(&stamp);
  nhReference<nhRemoteTask> u = serverTime(&stamp);
  waitForRequests(2);
  wire::ByteWriter rest;
  rest.str("owner's part");
  // Eight different bytes, so a wrong byte order would change the decimal id looked for in the log
  // below.
  server.replyLSGTask(0x0102030405060708ull, rest.bytes());
  server.sendFrame(5, wire::Bytes{1, 2, 3}, true);  // too short for its id
  ASSERT_TRUE(waitFor(t));
  settle();
  EXPECT_EQ(t->getStatus(), NH_TASK_DONE);
  EXPECT_EQ(t->getTransactionID(), 0x0102030405060708ull);
  ASSERT_TRUE(t->getReplyBuffer());
  char text[32];
  EXPECT_TRUE(t->getReplyBuffer()->readString(text, sizeof(text)));
  EXPECT_STREQ(text, "owner's part");
  EXPECT_TRUE(log.has("connection ID : 77\ntransaction ID: 72623859790382856"));
  EXPECT_TRUE(log.has("Failed to retrieve transaction ID"));
  EXPECT_EQ(u->getStatus(), NH_PENDING);  // the short reply still took its place in the list
  // This counts tasks still in line for a reply, so it is 0 although u is pending.
  EXPECT_EQ(service->getTaskManager()->getNumStartedTasks(), 0u);
}

// disconnect() fails the outstanding tasks before it returns, as nothing is pumped afterwards. The
// test's own references keep them readable.
TEST_F(RemoteTasks, DestroyingTheManagerFailsOutstandingTasksWithFive) {
  nhTimeStamp stamp;
  nhReference<nhRemoteTask> a = serverTime(&stamp);
  nhReference<nhRemoteTask> b = serverTime(&stamp);
  service->disconnect();
  for (const auto& t : {a, b}) {
    EXPECT_EQ(t->getStatus(), NH_TASK_FAILED);
    EXPECT_EQ(t->getErrorCode(), 5u);
  }
}

// The failure is there as soon as the call returns, without a pump, and the caller still receives
// a task that carries the error.
TEST_F(RemoteTasks, ARequestThatCannotBeSentFailsWithThree) {
  LogCapture log;
  service->getConnection()->close();
  nhTimeStamp stamp;
  nhReference<nhRemoteTask> t;
  nhTitleUtilities utilities(service->getTaskManager());
  utilities.getServerTime(&t, &stamp);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->getStatus(), NH_TASK_FAILED);
  EXPECT_EQ(t->getErrorCode(), 3u);
  EXPECT_TRUE(log.has("Failed to start task: Error 3"));
}

}  // namespace

namespace {

// Needs no server or connection: the test hands a result block straight to a task.
class RemoteTaskReply : public sdktest::SdkTest {};

// A task given no result objects (a call that answers none) reads a reply
// of no results quietly; results it has no room for are reported.
TEST_F(RemoteTaskReply, ResultsWithNowhereToGoAreReportedAnEmptyBlockIsNot) {
  LogCapture log;
  struct Case {
    uint32_t count;
    bool reported;
  } cases[] = {{0, false}, {2, true}};
  // The log is not cleared between cases, so the quiet one has to come first.
  for (const Case& c : cases) {
    nhReference<nhRemoteTask> task = nhNew<nhRemoteTask>();
    nhReference<nhByteBuffer> block = nhNew<nhByteBuffer>(64u, false);
    block->writeUInt32(c.count);
    // The total follows only a count other than zero. No result data comes after it, yet the block
    // of 2 is accepted and counted.
    if (c.count != 0) block->writeUInt32(c.count);
    EXPECT_TRUE(task->deserializeTaskReply(block));
    EXPECT_EQ(task->getNumResults(), c.count);
    EXPECT_EQ(log.has("nowhere to deserialize to"), c.reported) << c.count;
  }
}

}  // namespace
