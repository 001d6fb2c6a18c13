/*
 * Checks the network task queue, task sequences and the handle table by running scripted tasks
 * that log the calls made on them, then comparing the log with the expected order. Tests queue
 * tasks and drive the manager by calling update themselves, so one call stands for one turn of the
 * program's loop. The tasks made by the fixture are held by it as well as by the queue, which lets
 * a test read a task's flags after the manager has let it go. The completion callbacks write to
 * the same log through a global pointer that has to be set before a task finishes. Time comes from
 * manual clocks, so time-outs are reached by advancing or swapping a clock, not by waiting.
 */
#include <vector>

#include "online/sdk/nhMemory/nh_memory.h"
#include "online/services/tasks/network_task_manager.h"
#include "online/services/tasks/task_handle_table.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;

namespace {

// A task with a scripted start and update, recording its calls.
class ScriptedTask : public lfNetworkTask {
 public:
  // Only a start result of 1 counts as started; the tests use 0, 2 and -1 as failures. With
  // updatesUntilDone at n, the task answers 0 n times and then 1, so 0 finishes at the first
  // update and 1 at the second. A negative value never finishes.
  ScriptedTask(std::vector<std::string>* log, std::string name, int32_t startResult = 1, int updatesUntilDone = 0)
      : _log(log), _name(std::move(name)), _startResult(startResult), _updatesLeft(updatesUntilDone) {}
  int32_t start() override {
    _log->push_back(_name + ".start");
    return _startResult;
  }
  int32_t update() override {
    _log->push_back(_name + ".update");
    // Tested before the countdown so that a negative count stays as it is. A test can later set
    // the field to 0 to let such a task finish at its next update.
    if (_updatesLeft < 0) return 0;  // never done
    if (_updatesLeft == 0) return 1;
    --_updatesLeft;
    return 0;
  }
  void finish() override { _log->push_back(_name + ".finish"); }
  void abort() override { _log->push_back(_name + ".abort"); }

  // Not owned: points at the log of the fixture, which must outlive the task.
  std::vector<std::string>* _log;
  std::string _name;
  int32_t _startResult;
  // Updates still to be answered with 0; negative means endless.
  int _updatesLeft;
};

// recordCallback is a free function and cannot see the fixture, so it finds the current test's log
// here. SetUp points it there before a task can finish.
std::vector<std::string>* gCallbackLog = nullptr;
void recordCallback(lfNetworkTask* task) {
  gCallbackLog->push_back(std::string(task->_label.getBuffer()) + ".callback");
}

class NetworkTaskTest : public OnlineTest {
 protected:
  // The reference kept in _held is what makes the returned raw pointer usable for the whole test,
  // even once the manager has dropped its own. The label has to be set here because recordCallback
  // builds its log entry from it, while the other entries use _name.
  ScriptedTask* make(const std::string& name, int32_t startResult = 1, int updates = 0) {
    ScriptedTask* task = nhNew<ScriptedTask>(&_log, name, startResult, updates);
    task->_label = name.c_str();
    task->_completionCallback = recordCallback;
    _held.push_back(nhReference<lfNetworkTask>(task));
    return task;
  }
  void SetUp() override {
    OnlineTest::SetUp();
    gCallbackLog = &_log;
  }
  void TearDown() override {
    // Drops the fixture's references before the base class undoes its own set-up, so tasks held
    // only here are destroyed while that set-up still stands.
    _held.clear();
    OnlineTest::TearDown();
  }
  // Declared before _held, so it is destroyed after it and the tasks' log pointers do not outlast
  // the log while the members go.
  std::vector<std::string> _log;
  std::vector<nhReference<lfNetworkTask>> _held;
};

}  // namespace

TEST_F(NetworkTaskTest, IdleEmptyManagerAnswersFalseAndCallsNothing) {
  lfNetworkTaskManager manager;
  // The answer tells whether there was anything to do; loops further down stop on the first false.
  EXPECT_FALSE(manager.update());
  EXPECT_TRUE(_log.empty());
}

TEST_F(NetworkTaskTest, ThreeFailingStartsAreFinishedInOneUpdate) {
  lfNetworkTaskManager manager;
  // Three different values that are not 1, showing that a positive 2 fails just as 0 and -1 do.
  ScriptedTask* a = make("a", 0);
  ScriptedTask* b = make("b", 2);
  ScriptedTask* c = make("c", -1);
  manager.addTask(a);
  manager.addTask(b);
  manager.addTask(c);
  EXPECT_TRUE(manager.update());
  EXPECT_EQ(manager.getQueuedCount(), 0u);
  EXPECT_TRUE(manager.isIdle());
  for (ScriptedTask* t : {a, b, c}) {
    // A failed start leaves the largest int32_t as the error code. The task is still finished and
    // its callback still runs, but its update is never called, as the log below shows.
    EXPECT_EQ(t->_errorCode, 2147483647);
    EXPECT_FALSE(t->getCompletedSuccessfully());
    EXPECT_FALSE(t->_running);
  }
  EXPECT_EQ(_log, (std::vector<std::string>{"a.start", "a.finish", "a.callback", "b.start", "b.finish",
                                            "b.callback", "c.start", "c.finish", "c.callback"}));
}

TEST_F(NetworkTaskTest, StartedTaskIsUpdatedAtOnceAndTheNextStartsInTheSameCall) {
  lfNetworkTaskManager manager;
  // a answers 1 at its first update, so the same call goes on to start b, which answers 0 once and
  // stays current. The second call therefore begins with b.update and has no second b.start.
  manager.addTask(make("a", 1, 0));
  manager.addTask(make("b", 1, 1));
  EXPECT_TRUE(manager.update());
  EXPECT_EQ(_log, (std::vector<std::string>{"a.start", "a.update", "a.finish", "a.callback", "b.start",
                                            "b.update"}));
  _log.clear();
  EXPECT_TRUE(manager.update());
  EXPECT_EQ(_log, (std::vector<std::string>{"b.update", "b.finish", "b.callback"}));
  EXPECT_FALSE(manager.update());
}

// The default time-out is 10 seconds and the comparison is strict: at exactly 10.0 the task stays
// current, at 10.5 it is timed out.
TEST_F(NetworkTaskTest, TimeOutGivesOneMoreUpdateAndTimeOutZeroNever) {
  lfNetworkTaskManager manager;
  ScriptedTask* slow = make("slow", 1, -1);
  manager.addTask(slow);
  manager.update();
  _clock.advanceSeconds(10.0);  // not more than 10 seconds
  manager.update();
  EXPECT_FALSE(slow->_timedOut);
  EXPECT_EQ(manager.getCurrentTask(), slow);
  _clock.advanceSeconds(0.5);
  _log.clear();
  // The task answers 0 here too, yet it is finished after this one last update because its time
  // has run out.
  manager.update();
  EXPECT_TRUE(slow->_timedOut);
  EXPECT_EQ(_log, (std::vector<std::string>{"slow.update", "slow.finish", "slow.callback"}));
  EXPECT_FALSE(slow->getCompletedSuccessfully());
  // A time-out sets no error code, so a code of 0 alone does not mean success;
  // getCompletedSuccessfully has to be asked.
  EXPECT_EQ(slow->_errorCode, 0);

  ScriptedTask* patient = make("patient", 1, -1);
  // Zero switches the time-out off, so even 100000 seconds leave the task current.
  patient->_timeout = 0.0f;
  manager.addTask(patient);
  manager.update();
  _clock.advanceSeconds(100000.0);
  manager.update();
  EXPECT_FALSE(patient->_timedOut);
  EXPECT_EQ(manager.getCurrentTask(), patient);
}

TEST_F(NetworkTaskTest, ClockBehindTheStartCountsAsNoTimeElapsed) {
  // The task starts at 500000000 and is next updated at 1. Taken as an unsigned difference that
  // would wrap to a huge elapsed time and time the task out; it has to read as zero instead.
  nhManualClock late(500000000);
  nhPlatformTiming::setClock(&late);
  lfNetworkTaskManager manager;
  ScriptedTask* task = make("t", 1, -1);
  manager.addTask(task);
  manager.update();
  nhManualClock early(1);  // the clock jumps back
  nhPlatformTiming::setClock(&early);
  manager.update();
  EXPECT_FALSE(task->_timedOut);
  // Both clocks are locals of this test, so the fixture's clock goes back in before they leave
  // scope.
  nhPlatformTiming::setClock(&_clock);
}

TEST_F(NetworkTaskTest, CancelledQueuedTaskIsNeverStarted) {
  lfNetworkTaskManager manager;
  ScriptedTask* task = make("q");
  manager.addTask(task);
  task->cancel();
  task->cancel();  // once only
  manager.update();
  // A task cancelled before its turn still gets finish and its callback, once despite the two
  // cancels, so finish must not rely on start having run. There is no abort entry, because the
  // task was not running.
  EXPECT_EQ(_log, (std::vector<std::string>{"q.finish", "q.callback"}));
  EXPECT_FALSE(task->getCompletedSuccessfully());
}

TEST_F(NetworkTaskTest, CancellingAbortableRunningTaskFinishesItWithoutUpdate) {
  lfNetworkTaskManager manager;
  ScriptedTask* plain = make("plain", 1, -1);
  manager.addTask(plain);
  manager.update();
  // For a running task that is not abortable this only marks it: the manager keeps updating it
  // until it answers 1 by itself.
  manager.cancelAllTasks();
  _log.clear();
  manager.update();  // not abortable: still updated until it is done
  EXPECT_EQ(_log, (std::vector<std::string>{"plain.update"}));
  plain->_updatesLeft = 0;
  manager.update();
  // The task ended by its own answer, but having been cancelled it does not count as successful.
  EXPECT_FALSE(plain->getCompletedSuccessfully());

  ScriptedTask* abortable = make("abortable", 1, -1);
  abortable->_abortable = true;
  manager.addTask(abortable);
  manager.update();
  _log.clear();
  // The log was emptied just before, so the list below covers both the cancel and the update after
  // it: abort, finish and callback, with no further update.
  abortable->cancel();
  manager.update();
  EXPECT_EQ(_log, (std::vector<std::string>{"abortable.abort", "abortable.finish", "abortable.callback"}));
}

TEST_F(NetworkTaskTest, SequenceWithNothingQueuedIsDoneAtItsFirstUpdate) {
  lfNetworkTaskManager manager;
  lfNetworkTaskSequence* sequence = nhNew<lfNetworkTaskSequence>();
  // Keeps the sequence alive after the outer manager lets it go, so its result can be read below.
  nhReference<lfNetworkTask> held(sequence);
  EXPECT_EQ(sequence->_label, "TaskSequence");
  manager.addTask(sequence);
  manager.update();
  EXPECT_TRUE(manager.isIdle());
  EXPECT_TRUE(sequence->getCompletedSuccessfully());
}

TEST_F(NetworkTaskTest, SequenceRunsItsSubTasksAndAbortCancelsThem) {
  lfNetworkTaskManager manager;
  lfNetworkTaskSequence* sequence = nhNew<lfNetworkTaskSequence>();
  nhReference<lfNetworkTask> held(sequence);
  // An endless first sub-task keeps the sequence current and leaves the second one waiting, so the
  // cancel meets one running and one queued sub-task.
  ScriptedTask* first = make("first", 1, -1);
  ScriptedTask* second = make("second", 1, 0);
  sequence->getTaskManager().addTask(first);
  sequence->getTaskManager().addTask(second);
  manager.addTask(sequence);
  manager.update();
  EXPECT_EQ(manager.getCurrentTask(), sequence);
  // Reaches the sub-tasks at once, before the outer manager is updated again, including the one
  // that has not started.
  sequence->cancel();
  EXPECT_TRUE(first->_cancelled);
  EXPECT_TRUE(second->_cancelled);
  manager.update();  // abortable and cancelled: finished
  EXPECT_TRUE(manager.isIdle());
  EXPECT_FALSE(sequence->getCompletedSuccessfully());
}

namespace {

// Lets recordStatus reach the table of the running test, since a callback gets only the task.
lfTaskHandleTable* gTable = nullptr;
std::vector<lfTaskStatus> gSeenStatus;
void recordStatus(lfNetworkTask* task) {
  (void)task;
  lfTaskStatus status;
  // Reads slot 0 whatever the task, so the test has to have its task in the first slot; it asserts
  // that handle before going on.
  gTable->getTaskStatus(0, &status);
  gSeenStatus.push_back(status);
}

}  // namespace

// Follows one slot through its states: INIT after adding, PENDING from startTask until the task
// has finished, then FAIL, and free again after endTask. The table's calls answer 0 when accepted
// and 3 when refused.
TEST_F(NetworkTaskTest, HandleTableCases) {
  lfNetworkTaskManager manager;
  lfTaskHandleTable table;
  gTable = &table;
  // The vector is global and would otherwise keep entries if the test ran more than once in a
  // process.
  gSeenStatus.clear();

  // Needs two manager updates, which leaves a moment in between to look at the running state.
  ScriptedTask* task = make("t", 1, 1);
  int16_t handle = table.addTask(task, &manager, recordStatus);
  ASSERT_EQ(handle, 0);
  lfTaskStatus status;
  ASSERT_EQ(table.getTaskStatus(handle, &status), 0);
  EXPECT_EQ(status, LF_TASK_INIT);

  EXPECT_EQ(table.startTask(handle), 0);
  EXPECT_EQ(table.startTask(handle), 3) << "a task is queued once";
  EXPECT_EQ(manager.getQueuedCount(), 1u);
  table.getTaskStatus(handle, &status);
  EXPECT_EQ(status, LF_TASK_PENDING);

  manager.update();  // running
  EXPECT_FALSE(table.isTaskComplete(handle));
  EXPECT_EQ(table.endTask(handle), 3) << "a pending task cannot end";
  // A start value that is not a result, so the 0 below must have been written by the call.
  int32_t code = -5;
  EXPECT_EQ(table.getTaskErrorCode(handle, &code), 0);
  EXPECT_EQ(code, 0);
  // Set while the task runs: the table keeps answering 0 until the task has finished. Then 77
  // appears, and it makes the status FAIL although the task's last update answered 1.
  task->_errorCode = 77;
  EXPECT_EQ(table.getTaskErrorCode(handle, &code), 0);
  EXPECT_EQ(code, 0) << "no code before the task finished";

  manager.update();  // done
  // At the time of the notify callback the slot still reads PENDING, so such a callback cannot
  // learn the outcome from the table's status.
  EXPECT_EQ(gSeenStatus, std::vector<lfTaskStatus>{LF_TASK_PENDING}) << "the notify callback runs first";
  table.getTaskStatus(handle, &status);
  EXPECT_EQ(status, LF_TASK_FAIL);
  EXPECT_EQ(table.getTaskErrorCode(handle, &code), 0);
  EXPECT_EQ(code, 77);
  // A finished task cannot be queued again through its handle; endTask has to free the slot first.
  EXPECT_EQ(table.startTask(handle), 3);
  EXPECT_EQ(table.endTask(handle), 0);
  EXPECT_EQ(table.getTask(handle), nullptr);

  EXPECT_EQ(table.addTask(make("u"), &manager, nullptr), 0) << "the freed slot is reused";
  EXPECT_EQ(table.addTask(make("v"), &manager, nullptr), 1);

  // Slots 0 and 1 are in use, so 2 is the first handle past the end. A handle without a slot
  // counts as complete, which lets a caller waiting for completion stop, while the other calls
  // refuse it with 3 or a null pointer.
  EXPECT_TRUE(table.isTaskComplete(-1));
  EXPECT_TRUE(table.isTaskComplete(2));
  EXPECT_EQ(table.startTask(-1), 3);
  EXPECT_EQ(table.endTask(5), 3);
  EXPECT_EQ(table.getTaskStatus(9, &status), 3);
  EXPECT_EQ(table.getTask(-1), nullptr);
  // A null task takes no slot; -1 is the answer for every refused add in these tests.
  EXPECT_EQ(table.addTask(nullptr, &manager, nullptr), -1);
}

TEST_F(NetworkTaskTest, AutoReleaseFreesTheSlotWhenTheTaskFinishes) {
  lfNetworkTaskManager manager;
  lfTaskHandleTable table;
  int16_t handle = table.addTask(make("t"), &manager, nullptr);
  // With this set the slot is freed as the task finishes, without an endTask, so the status and
  // the task are gone from the table right after the update.
  table.setAutoRelease(handle, true);
  table.startTask(handle);
  manager.update();
  lfTaskStatus status;
  table.getTaskStatus(handle, &status);
  EXPECT_EQ(status, LF_TASK_NOT_IN_USE);
  EXPECT_EQ(table.getTask(handle), nullptr);
}

TEST_F(NetworkTaskTest, TaskOutlivingItsTableReportsToNoSlot) {
  lfNetworkTaskManager manager;
  ScriptedTask* task = make("t", 1, -1);
  {
    lfTaskHandleTable table;
    // The task is still running when the table is destroyed at the end of this block, while the
    // manager, declared outside, goes on holding it.
    table.startTask(table.addTask(task, &manager, nullptr));
    manager.update();
  }
  task->_updatesLeft = 0;
  manager.update();  // finishes without touching the freed slot
  EXPECT_TRUE(manager.isIdle());
}

TEST_F(NetworkTaskTest, HandlesStopAtTheSigned16BitLimit) {
  lfTaskHandleTable table;
  lfNetworkTaskManager manager;
  lfNetworkTask* task = nhNew<lfNetworkTask>();
  nhReference<lfNetworkTask> held(task);
  // The same task is added over and over, which the table allows, so one object is enough to fill
  // it. Handles run from 0 to 32766; the next add finds the table full and answers -1.
  for (uint32_t i = 0; i < lfTaskHandleTable::kMaxSlots; ++i) ASSERT_EQ(table.addTask(task, &manager, nullptr), int16_t(i));
  EXPECT_EQ(table.addTask(task, &manager, nullptr), -1);
  EXPECT_EQ(table.getSlotCount(), 32767u);
  // The highest handle works like the others.
  EXPECT_EQ(table.startTask(32766), 0);
}

TEST_F(NetworkTaskTest, TheQueueKeepsItsOrderWhileItWrapsAndGrowsAndDropsItsHoldsWhenDestroyed) {
  std::vector<std::string> expected;
  {
    // The inner block destroys the manager before the reference counts are checked for the last
    // time.
    lfNetworkTaskManager manager;
    // Each task takes two updates, so the queue's front moves one task a step.
    for (int i = 0; i < 12; ++i) manager.addTask(make("t" + std::to_string(i), 1, 1));
    // The first call starts t0; each later one finishes a task and starts the next. After nine
    // calls t0 to t7 are done and t8 is running, which is not counted as queued, so t9, t10 and
    // t11 remain. Adding 28 more gives 31.
    for (int i = 0; i < 9; ++i) manager.update();
    EXPECT_EQ(manager.getQueuedCount(), 3u);
    for (int i = 12; i < 40; ++i) manager.addTask(make("t" + std::to_string(i), 1, 1));
    EXPECT_EQ(manager.getQueuedCount(), 31u);
    // The bound of 100 turns a manager that never becomes idle into a failed check instead of an
    // endless loop; the 32 tasks left need far fewer calls.
    for (int i = 0; i < 100 && manager.update(); ++i) {
    }
    EXPECT_TRUE(manager.isIdle());
    EXPECT_EQ(manager.getQueuedCount(), 0u);
    for (int i = 0; i < 40; ++i) {
      std::string name = "t" + std::to_string(i);
      for (const char* step : {".start", ".update", ".update", ".finish", ".callback"}) expected.push_back(name + step);
    }
    EXPECT_EQ(_log, expected);
    // One is the fixture's own reference, so the manager has dropped each of its own exactly once.
    for (auto& held : _held) EXPECT_EQ(held->getReferenceCount(), 1);

    // Cancelled while queued: finished in order without a start.
    _log.clear();
    for (int i = 0; i < 20; ++i) manager.addTask(make("q" + std::to_string(i), 1, 0));
    manager.cancelAllTasks();
    // Cancelling marks the tasks but leaves them in the queue until the next update.
    EXPECT_EQ(manager.getQueuedCount(), 20u);
    EXPECT_FALSE(manager.allQueuedSucceeded());
    manager.update();
    // Twenty tasks with two entries each, finish and callback.
    EXPECT_EQ(_log.size(), 40u);
    EXPECT_EQ(_log.front(), "q0.finish");
    EXPECT_EQ(_log.back(), "q19.callback");

    // Whatever is still queued when the manager goes is let go.
    for (int i = 0; i < 3; ++i) manager.addTask(make("r" + std::to_string(i), 1, 0));
    // The fixture's reference and the queue's.
    EXPECT_EQ(_held.back()->getReferenceCount(), 2);
  }
  for (auto& held : _held) EXPECT_EQ(held->getReferenceCount(), 1);
}

namespace {

// A task only its manager holds, counting its destructions.
class LooseTask : public ScriptedTask {
 public:
  // Left with the default of no extra updates, so a started one finishes at its first update.
  LooseTask(std::vector<std::string>* log, std::string name, int32_t startResult, int* destroyed)
      : ScriptedTask(log, std::move(name), startResult), _destroyed(destroyed) {}
  ~LooseTask() override { ++*_destroyed; }
  // Not owned: a counter of the test, shared by its loose tasks.
  int* _destroyed;
};

// What a callback below does besides recording itself.
struct CallbackWork {
  lfNetworkTaskManager* manager;
  // Holds no references. A new task in here belongs to nobody until addTask takes the first one.
  std::vector<lfNetworkTask*> toQueue;  // queued from the callback
  bool updateAgain;                     // runs the manager from the callback
  int* destroyed;
  // Stays at -1 unless the callback ran the manager.
  int destroyedAfterInnerUpdate;
  int32_t errorCode;  // the task's, at its callback
};

void workingCallback(lfNetworkTask* task) {
  recordCallback(task);
  auto* work = static_cast<CallbackWork*>(task->_callbackUserData);
  // Copied now because a loose task may already be destroyed when the test looks.
  work->errorCode = task->_errorCode;
  for (lfNetworkTask* queued : work->toQueue) work->manager->addTask(queued);
  if (work->updateAgain) {
    // Runs the manager from inside its own update, while the finished task that owns this callback
    // is still in use.
    work->manager->update();
    work->destroyedAfterInnerUpdate = *work->destroyed;
  }
}

}  // namespace

TEST_F(NetworkTaskTest, TasksQueuedFromACallbackBesideFinishedOnesRunInOrderAndEachHoldGoesOnce) {
  lfNetworkTaskManager manager;
  int destroyed = 0;
  std::vector<lfNetworkTask*> first;
  for (int i = 0; i < 10; ++i) first.push_back(make("a" + std::to_string(i)));
  // a4's callback queues 25 more while a0 to a4 are finished but still held
  // by the queue, so the queue grows twice; l0 fails to start and its
  // callback runs the manager again, which runs l1 to l4.
  CallbackWork queueMore{&manager, {}, false, &destroyed, -1, -1};
  for (int i = 0; i < 20; ++i) queueMore.toQueue.push_back(make("b" + std::to_string(i)));
  CallbackWork updateAgain{&manager, {}, true, &destroyed, -1, -1};
  for (int i = 0; i < 5; ++i) {
    // l0 gets a start result of 0 and so fails; l1 to l4 start normally. No reference is kept
    // here, so the queue's will be the only one.
    LooseTask* loose = nhNew<LooseTask>(&_log, "l" + std::to_string(i), i == 0 ? 0 : 1, &destroyed);
    loose->_label = ("l" + std::to_string(i)).c_str();
    loose->_completionCallback = recordCallback;
    queueMore.toQueue.push_back(loose);
  }
  first[4]->_completionCallback = workingCallback;
  first[4]->_callbackUserData = &queueMore;
  // Index 20 is l0, because the twenty b tasks were put in first.
  queueMore.toQueue[20]->_completionCallback = workingCallback;
  queueMore.toQueue[20]->_callbackUserData = &updateAgain;
  for (lfNetworkTask* task : first) manager.addTask(task);

  // One outer call gets through all 35 tasks, those queued meanwhile included, since each of them
  // ends in the call that starts it.
  EXPECT_TRUE(manager.update());

  std::vector<std::string> expected;
  auto ran = [&expected](const std::string& name) {
    for (const char* step : {".start", ".update", ".finish", ".callback"}) expected.push_back(name + step);
  };
  for (int i = 0; i < 10; ++i) ran("a" + std::to_string(i));
  for (int i = 0; i < 20; ++i) ran("b" + std::to_string(i));
  // l0 has no update entry because its start failed.
  for (const char* step : {".start", ".finish", ".callback"}) expected.push_back(std::string("l0") + step);
  for (int i = 1; i < 5; ++i) ran("l" + std::to_string(i));
  EXPECT_EQ(_log, expected);
  EXPECT_EQ(updateAgain.errorCode, lfNetworkTask::kStartFailedError);
  // The inner update leaves the letting go to the outer one, so l0 (whose
  // callback is still running) and the tasks it ran outlive it.
  EXPECT_EQ(updateAgain.destroyedAfterInnerUpdate, 0);
  // The five loose tasks are gone once the outer call returns, each destroyed once.
  EXPECT_EQ(destroyed, 5);
  EXPECT_TRUE(manager.isIdle());
  EXPECT_EQ(manager.getQueuedCount(), 0u);
  for (auto& held : _held) EXPECT_EQ(held->getReferenceCount(), 1);
  EXPECT_FALSE(manager.update());
}
