/*
 * Runs cloud save requests from call to finished files: a push or pull returns a task handle, or
 * -1 when it is turned down at once, and the handle's task does the work once it is started and
 * the network context is updated. A listener gathers the codes of the events posted on the way in
 * a list that tests clear before the steps they measure. Results are checked in three places: the
 * returned codes, the slot records in memory, and the slot files under the documents directory.
 * Later steps in a test often build on files and records left by earlier ones, so their order
 * matters.
 */
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "online/content/cloud/cloud_requests.h"
#include "online/content/cloud/cloud_tasks.h"
#include "online/services/network/network_context.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

// True for a folder as well as a file, since stat succeeds on both. The path is appended without
// adding a separator.
bool present(const std::string& relative) {
  struct stat info {};
  return stat((std::string(getDocumentsDirectory()) + relative).c_str(), &info) == 0;
}

class CloudRequestsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The lambda captures nothing, so it gets the event list through the data pointer. Events of
    // other types are skipped before the cast to lfLoamfastEvent.
    _registration = lfNetworkContext::get()->getDispatcher().addCallback(
        [](lfNetworkEvent* event, void* data) {
          if (event->_type == LF_EVENT_LOAMFAST)
            static_cast<std::vector<int>*>(data)->push_back(static_cast<lfLoamfastEvent*>(event)->_code);
        },
        &_events);
  }
  void TearDown() override {
    // The callback holds a raw pointer to _events, so it must be gone before the fixture is
    // destroyed.
    lfNetworkContext::get()->getDispatcher().removeCallback(_registration);
    StoreTest::TearDown();
  }
  lfTaskHandleTable& table() { return lfNetworkContext::get()->getTaskHandleTable(); }
  // Starts the handle's task, runs the layer until it finished and the
  // events are out; its error code.
  int32_t run(int16_t handle, lfTaskStatus* status = nullptr) {
    EXPECT_GE(handle, 0);
    // EXPECT_GE does not stop the function, so this return keeps a refused request's -1 away from
    // the task table. In that case status is not written.
    if (handle < 0) return -1;
    EXPECT_EQ(table().startTask(handle), 0);
    // The limit of 20 updates keeps a task that never completes from hanging the test.
    for (int i = 0; i < 20 && !table().isTaskComplete(handle); ++i) lfNetworkContext::get()->update();
    // If the task is already complete after startTask, the loop body never runs and this is the
    // sole update.
    lfNetworkContext::get()->update();
    int32_t code = -1;
    table().getTaskErrorCode(handle, &code);
    lfTaskStatus finished = LF_TASK_INVALID_HANDLE;
    table().getTaskStatus(handle, &finished);
    if (status) *status = finished;
    // Error code and status are read first, because the handle is given up here.
    table().endTask(handle);
    return code;
  }
  // Sets up three slots for user 42. A failed ASSERT leaves this helper but not the test that
  // called it.
  void offline(uint32_t flags = 0, bool anonymous = false) {
    ASSERT_TRUE(_requests.slots().configure(3, flags));
    ASSERT_EQ(_requests.useUser(42, anonymous, LF_CLOUDSTORAGE_CONNECTION_OFFLINE), 0);
  }
  lfCloudStorageRequests _requests;
  lfEventCallbackRegistration* _registration = nullptr;
  std::vector<int> _events;
};

const std::string kSave = "level 3, 120 coins";
const std::string kGame = "game metadata";

}  // namespace

TEST_F(CloudRequestsTest, LocalPushAndPullRoundTrip) {
  offline();
  int16_t handle = _requests.pushFile("save1", kSave.data(), uint32_t(kSave.size()), kGame.data(),
                                      uint32_t(kGame.size()), 0);
  lfTaskStatus status;
  EXPECT_EQ(run(handle, &status), 0);
  EXPECT_EQ(status, LF_TASK_SUCCESS);
  EXPECT_FALSE(_requests.isPushInProgress());
  EXPECT_EQ(_events, (std::vector<int>{13, 13}));  // the write task's, then the completion's
  // The folder name carries the user id, and the first name pushed takes slot 0. Data and metadata
  // are separate files.
  EXPECT_TRUE(present("CloudStorage/Reg.42/Slot0.cloudd"));
  EXPECT_TRUE(present("CloudStorage/Reg.42/Slot0.metad"));

  const lfCloudStorageFileInfo* info = nullptr;
  // The file was pushed as "save1", so this lookup also shows that names match regardless of case.
  ASSERT_EQ(_requests.getFileInfo("SAVE1", &info), 0);
  EXPECT_EQ(info->localFileSize, kSave.size());
  EXPECT_EQ(info->fileConflictStatus, LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_LOCAL);
  EXPECT_EQ(_requests.getFileInfo("other", &info), 3);

  std::vector<char> buffer(kSave.size());
  char metadata[kCloudGameMetadataSize] = {};
  _events.clear();
  handle = _requests.pullFile("save1", buffer.data(), uint32_t(buffer.size()), metadata, sizeof(metadata), 0);
  // The metadata is filled in by pullFile itself, before the task is started; the data arrives
  // during run.
  EXPECT_EQ(std::string(metadata, kGame.size()), kGame);  // at once
  EXPECT_EQ(run(handle, &status), 0);
  EXPECT_EQ(status, LF_TASK_SUCCESS);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), kSave);
  EXPECT_EQ(_events, (std::vector<int>{13, 13}));

  // A second push of the same name goes to the same slot.
  handle = _requests.pushFile("save1", "x", 1, nullptr, 0, 0);
  EXPECT_EQ(run(handle), 0);
  EXPECT_EQ(_requests.slots().findLocalSlot("save1"), 0);
  EXPECT_TRUE(_requests.slots().localRecords()[1].isEmpty());
}

TEST_F(CloudRequestsTest, RefusedRequests) {
  // One byte over the limit, so the same buffer serves for a refused push at full length and an
  // accepted one at exactly kCloudGameMetadataSize.
  std::vector<uint8_t> metadata(kCloudGameMetadataSize + 1, 'm');
  // Before any user: refused.
  EXPECT_EQ(_requests.pushFile("save1", "x", 1, nullptr, 0, 0), -1);
  offline();
  EXPECT_EQ(_requests.pushFile("save1", "x", 1, metadata.data(), kCloudGameMetadataSize + 1, 0), -1);
  // A refused push must not leave the flag set, or the next push would be turned down too.
  EXPECT_FALSE(_requests.isPushInProgress());

  // One push at a time; a pull meanwhile is accepted.
  int16_t first = _requests.pushFile("save1", "abc", 3, metadata.data(), kCloudGameMetadataSize, 0);
  ASSERT_GE(first, 0);
  EXPECT_TRUE(_requests.isPushInProgress());
  // The first push has a handle but has not been started; it already blocks others until it
  // completes.
  EXPECT_EQ(_requests.pushFile("save2", "abc", 3, nullptr, 0, 0), -1);
  EXPECT_EQ(run(first), 0);
  char data[3];
  char game[kCloudGameMetadataSize];
  int16_t pull = _requests.pullFile("save1", data, 3, game, sizeof(game), 0);
  ASSERT_GE(pull, 0);
  int16_t second = _requests.pushFile("save2", "def", 3, nullptr, 0, 0);
  EXPECT_GE(second, 0);
  EXPECT_EQ(run(pull), 0);
  EXPECT_EQ(run(second), 0);

  // A metadata buffer smaller than the slot's metadata: refused.
  EXPECT_EQ(_requests.pullFile("save1", data, 3, game, kCloudGameMetadataSize - 1, 0), -1);
  // Unknown names cannot be pulled.
  EXPECT_EQ(_requests.pullFile("nothing", data, 3, game, sizeof(game), 0), -1);

  // All three slots taken: a new name is refused and the push flag is clear.
  EXPECT_EQ(run(_requests.pushFile("save3", "g", 1, nullptr, 0, 0)), 0);
  EXPECT_EQ(_requests.pushFile("save4", "h", 1, nullptr, 0, 0), -1);
  EXPECT_FALSE(_requests.isPushInProgress());

  // Not local-only (online, registered) without a lobby connection.
  lfCloudStorageRequests online;
  ASSERT_TRUE(online.slots().configure(2, 0));
  ASSERT_EQ(online.useUser(43, false, LF_CLOUDSTORAGE_CONNECTION_ONLINE), 0);
  EXPECT_EQ(online.pushFile("save1", "x", 1, nullptr, 0, 0), -1);
  EXPECT_FALSE(online.isPushInProgress());
  // The local-only bit keeps it on the device.
  EXPECT_EQ(run(online.pushFile("save1", "x", 1, nullptr, 0, LF_CLOUDSTORAGE_REQUEST_LOCAL_ONLY)), 0);
}

TEST_F(CloudRequestsTest, PullValidation) {
  offline();
  ASSERT_EQ(run(_requests.pushFile("save1", kSave.data(), uint32_t(kSave.size()), nullptr, 0, 0)), 0);
  struct Case {
    const char* what;
    uint32_t size;
    uint32_t flags;
    int32_t error;
    int event;
  };
  // n is 18 here. Sizes 19 and 17 both end in the size error with event 14, while 19 with the
  // no-validation flag succeeds with 13.
  const uint32_t n = uint32_t(kSave.size());
  const Case cases[] = {
      {"exact size", n, 0, 0, 13},
      {"one byte too large", n + 1, 0, LF_CLOUDSTORAGE_ERROR_SIZE, 14},
      {"one byte too large, unchecked", n + 1, LF_CLOUDSTORAGE_REQUEST_NO_VALIDATION, 0, 13},
      {"one byte short", n - 1, 0, LF_CLOUDSTORAGE_ERROR_SIZE, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> buffer(c.size);
    char game[kCloudGameMetadataSize];
    _events.clear();
    // A wrong size still yields a handle: the mismatch shows up as the task's error code, not as a
    // -1 from pullFile.
    EXPECT_EQ(run(_requests.pullFile("save1", buffer.data(), c.size, game, sizeof(game), c.flags)), c.error);
    EXPECT_EQ(_events, (std::vector<int>{13, c.event}));
  }

  // Data changed behind the record's back, or gone: the slot's files no
  // longer make a whole pair, and the pull is refused (the load reports it).
  {
    // The enclosing block closes the stream, so the changed bytes are on disk before the next
    // pull.
    std::ofstream out(std::string(getDocumentsDirectory()) + "CloudStorage/Reg.42/Slot0.cloudd",
                      std::ios::binary | std::ios::trunc);
    std::string changed = kSave;
    // Changes one letter and keeps the length at 18, so a size comparison alone would not notice.
    changed[0] = 'L';
    out << changed;
  }
  std::vector<char> buffer(n);
  char game[kCloudGameMetadataSize];
  EXPECT_EQ(_requests.pullFile("save1", buffer.data(), n, game, sizeof(game), 0), -1);
  std::remove((std::string(getDocumentsDirectory()) + "CloudStorage/Reg.42/Slot0.cloudd").c_str());
  // Skipping validation does not help when the data file is missing.
  EXPECT_EQ(_requests.pullFile("save1", buffer.data(), n, game, sizeof(game), LF_CLOUDSTORAGE_REQUEST_NO_VALIDATION),
            -1);
}

TEST_F(CloudRequestsTest, AnonymousUserStaysLocalWithoutTheFlag) {
  for (uint32_t flags : {0u, uint32_t(LF_CLOUDSTORAGE_ALLOW_ANONYMOUS)}) {
    SCOPED_TRACE(flags);
    lfCloudStorageRequests requests;
    ASSERT_TRUE(requests.slots().configure(2, flags));
    ASSERT_EQ(requests.useUser(0, true, LF_CLOUDSTORAGE_CONNECTION_ONLINE), 0);
    const int16_t handle = requests.pushFile("save1", "x", 1, nullptr, 0, 0);
    // With the flag the push needs the network, and there is no connection.
    EXPECT_EQ(handle >= 0, flags == 0);
    if (handle >= 0) {
      EXPECT_EQ(run(handle), 0);
      EXPECT_EQ(requests.slots().fileInfo()[0].fileConflictStatus, LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_LOCAL);
    }
  }
}

TEST_F(CloudRequestsTest, AnonymousSlotsMoveToTheRegisteredUser) {
  lfCloudStorageRequests anonymous;
  ASSERT_TRUE(anonymous.slots().configure(3, 0));
  ASSERT_EQ(anonymous.useUser(0, true, LF_CLOUDSTORAGE_CONNECTION_OFFLINE), 0);
  ASSERT_EQ(run(anonymous.pushFile("save1", "progress", 8, nullptr, 0, 0)), 0);
  // Takes slot 1 of the anonymous folder. The checks at the end show that this entry is not
  // carried over, while "save1" is.
  ASSERT_EQ(run(anonymous.pushFile("ucdb_0", "cache", 5, nullptr, 0, 0)), 0);
  // Refused for the anonymous user itself.
  EXPECT_EQ(anonymous.transitionAnonymousToLoggedInUser(), -1);
  EXPECT_TRUE(present("CloudStorage/Anon.0/Slot1.cloudd"));

  offline();
  ASSERT_EQ(run(_requests.pushFile("old", "old", 3, nullptr, 0, 0)), 0);
  // Not online with a connection: refused.
  EXPECT_EQ(_requests.transitionAnonymousToLoggedInUser(), -1);
  // The copy is driven directly, since the transition call has just refused to start it for an
  // offline user.
  lfCloudStorageSequenceCopyAnonymous copy("Anon.0", _requests.slots().getUserFolder());
  EXPECT_EQ(copy.start(), 1);
  // The copy was given just the two folder names, so this call comes before the records in
  // _requests are checked.
  _requests.afterAnonymousCopy();
  // "save1" now sits in slot 0, which "old" held before.
  EXPECT_EQ(_requests.slots().findLocalSlot("save1"), 0);
  EXPECT_EQ(_requests.slots().findLocalSlot("old"), -1);  // the destination was emptied first
  EXPECT_EQ(_requests.slots().findLocalSlot("ucdb_0"), -1);
  EXPECT_TRUE(_requests.slots().cloudRecords()[1].isEmpty());
  EXPECT_FALSE(present("CloudStorage/Reg.42/Slot1.cloudd"));
  EXPECT_FALSE(present("CloudStorage/Reg.42/Slot1.metad"));
  // The source file is gone as well, so this is a move and not a plain copy.
  EXPECT_FALSE(present("CloudStorage/Anon.0/Slot0.cloudd"));
}

// The events each local request posts: the task's own 13 once it ran
// (whatever its outcome), then the completion's 13 or 14; an internal push
// only the task's.
TEST_F(CloudRequestsTest, EventsOfEachRequest) {
  offline();
  const std::string folder = std::string(getDocumentsDirectory()) + "CloudStorage/Reg.42/";
  // For requests that give the caller no handle to pass to run; a fixed five updates let them
  // finish.
  auto settle = [] {
    for (int i = 0; i < 5; ++i) lfNetworkContext::get()->update();
  };
  char game[kCloudGameMetadataSize];
  std::vector<char> buffer(kSave.size());
  struct Case {
    const char* what;
    std::function<void()> request;
    std::vector<int> events;
  };
  // The cases depend on their order: the first creates the user folder and fills slot 0 with
  // "save1", which both pulls read later.
  const Case cases[] = {
      {"push", [&] { run(_requests.pushFile("save1", kSave.data(), uint32_t(kSave.size()), nullptr, 0, 0)); },
       {13, 13}},
      {"push whose write fails",
       [&] {
         // A folder where the data file is written makes the write fail.
         ::mkdir((folder + "Slot1.cloudt").c_str(), 0700);
         // "save1" holds slot 0, so this new name goes to slot 1, where the folder blocks the
         // write. The folder is removed afterwards so that the internal push can use that slot.
         run(_requests.pushFile("save2", "x", 1, nullptr, 0, 0));
         ::rmdir((folder + "Slot1.cloudt").c_str());
       },
       {13, 14}},
      {"internal push",
       [&] {
         // Here -1 does not mean refused: the push is carried out without the caller starting it,
         // as the slot check for "save3" at the end shows.
         EXPECT_EQ(_requests.pushFile("save3", "y", 1, nullptr, 0, LF_CLOUDSTORAGE_REQUEST_INTERNAL), -1);
         settle();
       },
       {13}},
      {"pull", [&] { run(_requests.pullFile("save1", buffer.data(), uint32_t(buffer.size()), game, sizeof(game), 0)); },
       {13, 13}},
      {"pull that fails validation",
       [&] { run(_requests.pullFile("save1", buffer.data(), uint32_t(buffer.size() - 1), game, sizeof(game), 0)); },
       {13, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _events.clear();
    c.request();
    EXPECT_EQ(_events, c.events);
    // This has to hold after the failed write too, or the internal push that follows would be
    // turned down.
    EXPECT_FALSE(_requests.isPushInProgress());
  }
  EXPECT_EQ(_requests.slots().findLocalSlot("save2"), -1);  // the failed write left no record
  EXPECT_EQ(_requests.slots().findLocalSlot("save3"), 1);   // the internal push took the free slot
}
