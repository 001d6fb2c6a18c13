#include <cstring>
#include <algorithm>
#include <fstream>

#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_text.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

// A cloud task that finishes when told to, copying its bytes into the
// pull buffers as it does.
class FakeCloudTask : public lfNetworkTask {
 public:
  int32_t update() override {
    if (!_done) return 0;
    if (_target && !_bytes.empty()) std::memcpy(_target, _bytes.data(), std::min<size_t>(_bytes.size(), _targetSize));
    if (_metadataTarget && _metadataTargetSize) lfStrCpy(_metadata.c_str(), _metadataTarget, _metadataTargetSize);
    if (!_succeed) _errorCode = 1;
    return 1;
  }
  bool _done = false;
  bool _succeed = true;
  uint8_t* _target = nullptr;
  uint32_t _targetSize = 0;
  char* _metadataTarget = nullptr;
  uint32_t _metadataTargetSize = 0;
  std::vector<uint8_t> _bytes;
  std::string _metadata;
};

class FakeCloud : public lfCloudStorageManager {
 public:
  int32_t getConnectionStatus() override { return _status; }
  int32_t getFileInfo(const char* name, lfCloudFileInfo* info) override {
    _askedNames.push_back(name);
    if (_infoResult == 0) {
      info->fileSize = _remote.size();
      info->metadataSize = uint32_t(_remoteMetadata.size() + 1);
      info->conflictStatus = _conflict;
      lfStrCpy("device", info->deviceName, sizeof(info->deviceName));
      lfStrCpy(_remoteMetadata.c_str(), info->metadata, sizeof(info->metadata));
    }
    return _infoResult;
  }
  int16_t push(const char* name, const uint8_t* data, uint32_t size, const char* metadata, uint32_t, uint32_t) override {
    _pushedName = name;
    _pushed.assign(data, data + size);
    _pushedMetadata = metadata;
    return addTask();
  }
  int16_t pull(const char* name, uint8_t* buffer, uint32_t size, char* metadataBuffer, uint32_t metadataSize,
               uint32_t) override {
    _pulledName = name;
    int16_t handle = addTask();
    _task->_target = buffer;
    _task->_targetSize = size;
    _task->_metadataTarget = metadataBuffer;
    _task->_metadataTargetSize = metadataSize;
    _task->_bytes = _remote;
    _task->_metadata = _remoteMetadata;
    return handle;
  }
  int16_t addTask() {
    lfNetworkContext* context = lfNetworkContext::get();
    _task = nhNew<FakeCloudTask>();
    return context->getTaskHandleTable().addTask(_task, &context->getDefaultTaskManager(), nullptr);
  }

  int32_t _status = 0;
  int32_t _infoResult = 3;
  int32_t _conflict = 0;
  std::vector<uint8_t> _remote;
  std::string _remoteMetadata;
  std::vector<std::string> _askedNames;
  std::string _pushedName, _pulledName, _pushedMetadata;
  std::vector<uint8_t> _pushed;
  FakeCloudTask* _task = nullptr;  // held by the handle table
};

class CloudTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    _cloud = nhNew<FakeCloud>();
    lfCloudStorageManager::create(_cloud);
    _store = open();
    lfKeyValueStore::registerWithDispatcher();
    _registration = lfNetworkContext::get()->getDispatcher().addCallback(
        [](lfNetworkEvent* event, void* data) {
          if (event->_type == LF_EVENT_LOAMFAST) static_cast<std::vector<int>*>(data)->push_back(static_cast<lfLoamfastEvent*>(event)->_code);
        },
        &_codes);
  }
  void TearDown() override {
    lfNetworkContext::get()->getDispatcher().removeCallback(_registration);
    lfKeyValueStore::unregisterFromDispatcher();
    StoreTest::TearDown();
  }
  void step() {
    lfNetworkContext::get()->update();
    lfNetworkContext::get()->update();
  }
  // Posts a cloud storage event and runs it through.
  void cloudEvent(int32_t code) {
    postLoamfastEvent(code, nullptr, 0);
    step();
  }
  std::vector<uint8_t> userDatabaseWith(const std::string& key, const std::string& value, const std::string& extraSql = "") {
    std::string path = _scratch.path() + "/made_" + std::to_string(++_made) + ".bin";
    {
      RawDatabase raw(path);
      raw.exec("CREATE TABLE USER (KEYNAME TEXT PRIMARY KEY, VALNAME BLOB)");
      raw.putBlob("USER", key, oracleDes(true, padded(value)));
      if (!extraSql.empty()) raw.exec(extraSql);
    }
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
  }
  std::string userValue(const char* key) {
    nhString out;
    _store->getStringValue(key, out, LF_STORAGE_USER);
    return out.getBuffer();
  }

  FakeCloud* _cloud = nullptr;
  lfKeyValueStore* _store = nullptr;
  lfEventCallbackRegistration* _registration = nullptr;
  std::vector<int> _codes;
  int _made = 0;
};

}  // namespace

TEST_F(CloudTest, CloudStateTable) {
  struct Case {
    int32_t startState;  // reached through the steps before
    int32_t status;
    int32_t infoResult;
    int32_t conflict;
    int32_t endState;
    bool postsNine;
  };
  const Case cases[] = {
      {0, 0, 3, 0, 0, false}, {0, 2, 3, 0, 0, false}, {0, 1, 3, 0, 1, false}, {0, 3, 3, 0, 1, false},
      {0, 3, 0, 1, 2, true},  {0, 3, 0, 0, 1, false}, {0, 3, 6, 0, 0, false}, {0, 4, 3, 0, 0, false},
      {1, 0, 3, 0, 0, false}, {2, 3, 0, 0, 2, false},
  };
  for (const Case& c : cases) {
    // Bring the store to the start state.
    _cloud->_status = 3;
    _cloud->_infoResult = c.startState == 2 ? 0 : 3;
    _cloud->_conflict = c.startState == 2 ? 1 : 0;
    if (c.startState == 0) _cloud->_status = 0;
    cloudEvent(12);
    ASSERT_EQ(_store->getCloudState(), c.startState);
    _codes.clear();
    _cloud->_status = c.status;
    _cloud->_infoResult = c.infoResult;
    _cloud->_conflict = c.conflict;
    cloudEvent(13);
    EXPECT_EQ(_store->getCloudState(), c.endState) << c.startState << " status " << c.status << " info " << c.infoResult;
    bool nine = std::find(_codes.begin(), _codes.end(), 9) != _codes.end();
    EXPECT_EQ(nine, c.postsNine) << c.startState << " status " << c.status;
  }
  EXPECT_EQ(_cloud->_askedNames.back(), "ucdb_0");
}

TEST_F(CloudTest, PushSendsTheWholeDatabaseAndWaitsForItsTask) {
  _store->setString("CloudMetadata", "slot meta", LF_STORAGE_USER);
  _store->setString("save", "progress", LF_STORAGE_USER);
  EXPECT_EQ(_store->syncCloudCache(0), 6) << "not connected";
  _cloud->_status = 1;
  ASSERT_EQ(_store->syncCloudCache(0), 0);
  EXPECT_EQ(_store->getCloudState(), lfKeyValueStore::kCloudPushing);
  EXPECT_EQ(_cloud->_pushedName, "ucdb_0");
  EXPECT_EQ(_cloud->_pushedMetadata, "slot meta");
  EXPECT_TRUE(_store->isUserDatabaseOpen());
  // The pushed bytes are a whole database: checkpointed before being read.
  std::string copy = _scratch.path() + "/pushed.bin";
  std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(_cloud->_pushed.data()), std::streamsize(_cloud->_pushed.size()));
  ASSERT_TRUE(lfKeyValueStore::checkUserDatabaseFile(copy.c_str()));
  RawDatabase raw(copy);
  EXPECT_EQ(oracleDes(false, raw.blob("USER", "save")), padded("progress"));

  cloudEvent(13);
  EXPECT_EQ(_store->getCloudState(), lfKeyValueStore::kCloudPushing) << "the task is still running";
  _cloud->_task->_done = true;
  step();  // the task finishes; the module then tells of its new state
  cloudEvent(13);
  EXPECT_EQ(_store->getCloudState(), lfKeyValueStore::kCloudReady);
}

TEST_F(CloudTest, PulledDatabaseIsCheckedThenAdopted) {
  _store->setString("save", "local", LF_STORAGE_USER);
  _cloud->_status = 1;
  _cloud->_infoResult = 0;
  _cloud->_remote = userDatabaseWith("save", "from the cloud");
  _cloud->_remoteMetadata = "cloud meta";
  ASSERT_EQ(_store->syncCloudCache(1), 0);
  EXPECT_EQ(_store->getCloudState(), lfKeyValueStore::kCloudPulling);
  _codes.clear();
  cloudEvent(13);
  EXPECT_EQ(_store->getCloudState(), lfKeyValueStore::kCloudPulling);
  EXPECT_TRUE(_codes == std::vector<int>{13}) << "nothing posted while the pull runs";
  _cloud->_task->_done = true;
  step();  // the task finishes; the module then tells of its new state
  cloudEvent(13);
  EXPECT_EQ(_store->getCloudState(), lfKeyValueStore::kCloudReady);
  EXPECT_NE(std::find(_codes.begin(), _codes.end(), 10), _codes.end());
  EXPECT_EQ(userValue("save"), "from the cloud");
  EXPECT_EQ(userValue("CloudMetadata"), "cloud meta");
}

TEST_F(CloudTest, DamagedPullKeepsTheOldDatabase) {
  _store->setString("save", "local", LF_STORAGE_USER);
  std::vector<uint8_t> good = userDatabaseWith("save", "remote");
  std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
  std::vector<uint8_t> flipped = good;
  flipped[good.size() - 100] ^= 0xFF;
  const std::vector<std::vector<uint8_t>> bad = {
      std::vector<uint8_t>(4096, 0x41),
      truncated,
      userDatabaseWith("save", "remote", "CREATE TABLE EXTRA (a)"),
      userDatabaseWith("save", "remote", "CREATE TRIGGER t AFTER INSERT ON USER BEGIN DELETE FROM USER; END"),
      userDatabaseWith("save", "remote", "CREATE VIEW v AS SELECT * FROM USER"),
      userDatabaseWith("save", "remote", "ALTER TABLE USER ADD COLUMN third"),
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_FALSE(_store->adoptPulledDatabase(bad[i].data(), uint32_t(bad[i].size()), "m")) << i;
    EXPECT_EQ(userValue("save"), "local") << i;
    EXPECT_FALSE(lfFileExists((userPath(0) + ".pull").c_str())) << i;
  }
  // Through the pull task as well: the event still comes, the data stays.
  _cloud->_status = 1;
  _cloud->_infoResult = 0;
  _cloud->_remote = bad[2];
  ASSERT_EQ(_store->syncCloudCache(1), 0);
  _cloud->_task->_done = true;
  step();  // the task finishes; the module then tells of its new state
  _codes.clear();
  cloudEvent(13);
  EXPECT_NE(std::find(_codes.begin(), _codes.end(), 10), _codes.end());
  EXPECT_EQ(userValue("save"), "local");
  EXPECT_EQ(_store->getCloudState(), lfKeyValueStore::kCloudReady);
  EXPECT_TRUE(_store->adoptPulledDatabase(good.data(), uint32_t(good.size()), "m"));
  EXPECT_EQ(userValue("save"), "remote");
}

TEST_F(CloudTest, DisconnectCancelsThePull) {
  _cloud->_status = 1;
  _cloud->_infoResult = 0;
  _cloud->_remote = userDatabaseWith("k", "v");
  ASSERT_EQ(_store->syncCloudCache(1), 0);
  _codes.clear();
  _cloud->_status = 0;
  cloudEvent(14);
  EXPECT_EQ(_store->getCloudState(), lfKeyValueStore::kCloudUndetermined);
  EXPECT_TRUE(_cloud->_task->_cancelled);
  EXPECT_NE(std::find(_codes.begin(), _codes.end(), 10), _codes.end());
}

TEST_F(CloudTest, CloudCacheInfo) {
  int32_t connection = -1, conflict = -1;
  char device[4], metadata[64];
  _cloud->_status = 3;
  _cloud->_infoResult = 0;
  _cloud->_conflict = 5;
  _cloud->_remoteMetadata = "meta";
  EXPECT_EQ(_store->getCloudCacheInfo(&connection, &conflict, device, sizeof(device), metadata, sizeof(metadata)), 0);
  EXPECT_EQ(connection, 3);
  EXPECT_EQ(conflict, 5);
  EXPECT_STREQ(device, "dev");
  EXPECT_STREQ(metadata, "meta");
  _cloud->_infoResult = 6;
  EXPECT_EQ(_store->getCloudCacheInfo(nullptr, &conflict, device, sizeof(device), metadata, sizeof(metadata)), 6);
  EXPECT_EQ(_store->getCloudCacheInfo(&connection, nullptr, nullptr, 0, nullptr, 0), 0);
}

TEST_F(CloudTest, AdoptedDatabaseTakesTheStoresOwnSchema) {
  std::string path = _scratch.path() + "/constrained.bin";
  {
    RawDatabase raw(path);
    raw.exec("CREATE TABLE USER (KEYNAME TEXT CHECK (KEYNAME <> 'written'), VALNAME BLOB)");
    raw.putBlob("USER", "save", oracleDes(true, padded("remote")));
    raw.putBlob("USER", "save", oracleDes(true, padded("second row, same key")));
  }
  ASSERT_TRUE(lfKeyValueStore::checkUserDatabaseFile(path.c_str()));
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  ASSERT_TRUE(_store->adoptPulledDatabase(bytes.data(), uint32_t(bytes.size()), "m"));
  EXPECT_EQ(userValue("save"), "second row, same key");
  EXPECT_EQ(_store->setString("written", "works", LF_STORAGE_USER), 0) << "the sender's constraint is gone";
  EXPECT_EQ(userValue("written"), "works");
}

// The store's cloud copy "ucdb_<id>" through the cloud storage manager
// itself: an anonymous player offline keeps it as a local slot, and the
// pull brings the pushed database back.
using StoreThroughTheCloudManager = StoreTest;

TEST_F(StoreThroughTheCloudManager, CopyIsPushedAndPulledAsASlot) {
  {
    lfCloudStorageManager* cloud = lfCloudStorageManager::create();
    ASSERT_NE(cloud, nullptr);
    cloud->start();
    lfCloudStorageSettings settings;
    settings.fileCount = 2;
    ASSERT_EQ(cloud->setUp(settings), 0);
    lfKeyValueStore* store = open();
    lfKeyValueStore::registerWithDispatcher();
    auto step = [] {
      lfNetworkContext::get()->update();
      lfNetworkContext::get()->update();
    };
    // An anonymous player logged in offline: the anonymous folder, offline.
    monitor()->setStatus(0, LF_LOGGED_IN_ANONYMOUSLY_OFFLINE);
    step();
    EXPECT_EQ(cloud->getConnectionStatus(), LF_CLOUDSTORAGE_CONNECTION_OFFLINE);

    store->setString("CloudMetadata", "slot meta", LF_STORAGE_USER);
    store->setString("save", "progress", LF_STORAGE_USER);
    ASSERT_EQ(store->syncCloudCache(0), 0);
    for (int i = 0; i < 5; ++i) step();
    EXPECT_EQ(store->getCloudState(), lfKeyValueStore::kCloudReady);
    lfCloudFileInfo info;
    ASSERT_EQ(cloud->getFileInfo("ucdb_0", &info), 0);
    EXPECT_GT(info.fileSize, 0u);
    EXPECT_EQ(std::string(info.metadata), "slot meta");
    std::ifstream slot(documents() + "CloudStorage/Anon.0/Slot0.cloudd", std::ios::binary);
    EXPECT_TRUE(slot.good());

    store->setString("save", "changed", LF_STORAGE_USER);
    ASSERT_EQ(store->syncCloudCache(1), 0);
    for (int i = 0; i < 5; ++i) step();
    EXPECT_EQ(store->getCloudState(), lfKeyValueStore::kCloudReady);
    nhString value;
    store->getStringValue("save", value, LF_STORAGE_USER);
    EXPECT_STREQ(value.getBuffer(), "progress");
    lfKeyValueStore::unregisterFromDispatcher();
    cloud->stop();
  }
}
