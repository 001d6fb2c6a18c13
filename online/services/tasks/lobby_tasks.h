#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhLobby/nhContentStreaming/nh_content_streaming.h"
#include "online/sdk/nhLobby/nhDML/nh_dml.h"
#include "online/sdk/nhLobby/nhFriends/nh_friends.h"
#include "online/sdk/nhLobby/nhKeyArchive/nh_key_archive.h"
#include "online/sdk/nhLobby/nhMessaging/nh_messaging.h"
#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task.h"
#include "online/sdk/nhLobby/nhTitleUtilities/nh_title_utilities.h"
#include "online/sdk/nhLobbyCommon/nh_task_result.h"
#include "online/services/tasks/network_task_manager.h"

class nhLobbyService;

namespace loamfast {

class lfNetworkLSGConnection;

// A task that runs one remote task of a lobby service over one user's
// lobby connection.
class lfNetworkTaskNetherhall : public lfNetworkTask {
 public:
  lfNetworkTaskNetherhall() {
    _label = "Netherhall";
    _abortable = true;
  }
  ~lfNetworkTaskNetherhall() override = default;

  // True only with a connection whose lobby service is connected.
  int32_t start() override;
  int32_t update() override;
  bool getCompletedSuccessfully() const override;
  void abort() override;
  virtual void setLsgConnection(lfNetworkLSGConnection* connection) { _lsgConnection = connection; }

  nhLobbyService* getLobbyService() const;
  const nhReference<nhRemoteTask>& getRemoteTask() const { return _remoteTask; }
  uint32_t getResultCount() const { return _remoteTask ? _remoteTask->getNumResults() : 0; }

  lfNetworkLSGConnection* _lsgConnection = nullptr;  // not counted

 protected:
  // Keeps the remote task; 1 when it exists and is pending.
  int32_t startedWhenPending(const nhReference<nhRemoteTask>& task);
  nhReference<nhRemoteTask> _remoteTask;
};

// Lobby tasks chained on one connection through an embedded manager.
class lfNetworkTaskNetherhallSequence : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskNetherhallSequence() {
    _label = "NetherhallSequence";
    _kind = 2;
  }
  int32_t update() override { return _manager.update() ? 0 : 1; }
  bool getCompletedSuccessfully() const override {
    return lfNetworkTask::getCompletedSuccessfully() && _manager.allQueuedSucceeded();
  }
  void abort() override {
    lfNetworkTaskNetherhall::abort();
    _manager.cancelAllTasks();
  }
  void setLsgConnection(lfNetworkLSGConnection* connection) override;
  // Queues a step on the embedded manager, bound to the connection.
  void addTask(lfNetworkTaskNetherhall* task);
  lfNetworkTaskManager& getTaskManager() { return _manager; }

 protected:
  // Cancels the steps and finishes them (their callbacks run), so that a
  // sequence destroyed early frees what its steps hold. Subclasses whose
  // callbacks read their own fields call it first in their destructors.
  void drainSteps();
  lfNetworkTaskManager _manager;
};

// Base of the content-streaming tasks: pumps the service's HTTP transfer
// while the remote task runs.
class lfNetworkTaskContentServer : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskContentServer() { _label = "ContentServer"; }
  int32_t update() override;
};

// ---- Storage (service 10) ----------------------------------------------------

class lfNetworkTaskListAllStoragePublisherFiles : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskListAllStoragePublisherFiles(const nhString& filter, nhFileInfo* results, uint16_t maximum,
                                            lfTaskCallback callback, void* userData);
  int32_t start() override;

  nhString _filter;
  nhFileInfo* _results;
  uint32_t _time = 0;
  uint16_t _maximum;
  uint16_t _offset = 0;
};

// The publisher file's bytes into a buffer of the task's own of capacity
// bytes and one more, so that a text is always terminated; it lives as
// long as the task (the SDK's request writes into it).
class lfNetworkTaskGetStoragePublisherFile : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskGetStoragePublisherFile(const nhString& fileName, uint32_t capacity, lfTaskCallback callback,
                                       void* userData);
  ~lfNetworkTaskGetStoragePublisherFile() override;
  int32_t start() override;
  bool getCompletedSuccessfully() const override;
  void finish() override;
  // The bytes received (at most the capacity), terminated.
  const char* getBytes() const { return _buffer; }
  uint32_t getReceivedLength() const { return _received; }

  nhString _fileName;
  char* _buffer = nullptr;
  uint32_t _capacity;
  nhFileData _result;
  uint32_t _received = 0;
};

// ---- Key archive (service 15) ------------------------------------------------

class lfNetworkTaskKeyArchive : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskKeyArchive() { _label = "KeyArchive"; }
  uint64_t _entityId = 0;
  nhKeyValuePair* _pairs = nullptr;  // the creator's
  uint32_t _count = 0;

 protected:
  nhKeyArchive* prepare();
};

class lfNetworkTaskReadKeyArchive : public lfNetworkTaskKeyArchive {
 public:
  lfNetworkTaskReadKeyArchive() { _label = "ReadKeyArchive"; }
  int32_t start() override;
};

class lfNetworkTaskWriteKeyArchive : public lfNetworkTaskKeyArchive {
 public:
  lfNetworkTaskWriteKeyArchive() { _label = "WriteKeyArchive"; }
  int32_t start() override;
};

// Reads the same keys of several users in one request: one result set per
// user. The arrays are the creator's unless an ownership flag hands them to
// the task, which then frees them (and destroys each result set) when it
// is destroyed; owned arrays come from nhMemory::allocate.
class lfNetworkTaskReadMultipleUserKeyArchiveSets : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskReadMultipleUserKeyArchiveSets(uint64_t* userIds, uint32_t userCount, uint16_t* keys, uint32_t keyCount,
                                              nhEntityIDKeyArchiveMap* results)
      : _userIds(userIds), _userCount(userCount), _keys(keys), _keyCount(keyCount), _results(results) {
    _label = "ReadMultipleUserKeyArchiveSets";
  }
  ~lfNetworkTaskReadMultipleUserKeyArchiveSets() override;
  int32_t start() override;

  uint64_t* _userIds;
  uint32_t _userCount;
  uint16_t* _keys;
  uint32_t _keyCount;
  nhEntityIDKeyArchiveMap* _results;  // _userCount sets
  bool _ownsKeys = false;
  bool _ownsUserIds = false;
  bool _ownsResults = false;
};

// ---- Title utilities, data mining, messaging, push -----------------------------

class lfNetworkTaskGetServerTime : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskGetServerTime() { _label = "GetServerTime"; }
  int32_t start() override;
  const nhTimeStamp& getServerTime() const { return _time; }
  nhTimeStamp _time;
};

class lfNetworkTaskDataMiningLiteGetUserData : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskDataMiningLiteGetUserData() { _label = "DataMiningLiteGetUserData"; }
  int32_t start() override;
  nhDMLUserData _data;
};

class lfNetworkTaskGetMailHeaders : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskGetMailHeaders(nhMailHeader* headers, uint32_t capacity, uint32_t startValue)
      : _headers(headers), _capacity(capacity), _startValue(startValue) {
    _label = "GetMailHeaders";
  }
  int32_t start() override;
  nhMailHeader* _headers;
  uint32_t _capacity;
  uint32_t _startValue;
};

class lfNetworkTaskGetMails : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskGetMails(const uint64_t* mailIds, uint32_t count, nhMailData* mails, uint8_t flag)
      : _mailIds(mailIds), _count(count), _mails(mails), _flag(flag) {
    _label = "GetMails";
  }
  int32_t start() override;
  const uint64_t* _mailIds;
  uint32_t _count;
  nhMailData* _mails;
  uint8_t _flag;
};

class lfNetworkTaskSendMail : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskSendMail(const uint64_t* recipients, uint32_t count, const void* message, uint32_t length);
  ~lfNetworkTaskSendMail() override;
  int32_t start() override;
  uint64_t* _recipients = nullptr;  // owned copies
  uint32_t _count = 0;
  uint8_t* _message = nullptr;
  uint32_t _length = 0;
};

class lfNetworkTaskSendDeviceToken : public lfNetworkTaskNetherhall {
 public:
  static constexpr uint32_t kMaxTokenBytes = 255;
  lfNetworkTaskSendDeviceToken() { _label = "SendDeviceToken"; }
  // False (and nothing kept) for a token over 255 bytes; such a task fails
  // to start rather than sending a cut token.
  bool setToken(const void* token, uint32_t length);
  int32_t start() override;
  uint8_t _token[kMaxTokenBytes] = {};
  uint32_t _length = 0;
  bool _tokenTooLong = false;
};

// ---- Content streaming (service 50) -----------------------------------------------

class lfNetworkTaskListAllContentPublisherFiles : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskListAllContentPublisherFiles(uint32_t firstValue, uint16_t category, nhFileMetaData* results,
                                            uint16_t capacity, uint16_t offset, const char* filter);
  int32_t start() override;
  uint32_t _firstValue;
  uint16_t _category;
  nhFileMetaData* _results;
  uint16_t _capacity;
  uint16_t _offset;
  nhString _filter;
};

class lfNetworkTaskGetContentPublisherFile : public lfNetworkTaskContentServer {
 public:
  lfNetworkTaskGetContentPublisherFile(uint64_t fileId, void* buffer, uint32_t size, nhDownloadInterceptor* interceptor,
                                       nhFileMetaData* metaData, uint32_t rangeStart, uint32_t rangeEnd);
  ~lfNetworkTaskGetContentPublisherFile() override;
  int32_t start() override;
  void finish() override;
  uint64_t _fileId;
  void* _buffer;
  uint32_t _size;
  nhDownloadInterceptor* _interceptor;
  nhFileMetaData* _metaData;
  bool _ownsMetaData = false;
  uint32_t _rangeStart;
  uint32_t _rangeEnd;
};

class lfNetworkTaskCopyContentFile : public lfNetworkTaskContentServer {
 public:
  lfNetworkTaskCopyContentFile(uint64_t sourceFileId, uint16_t fileSlot, const char* fileName, const void* metaData,
                               uint32_t metaDataSize, lfTaskCallback callback, void* userData);
  int32_t start() override;
  const nhFileIDResult& getNewFileId() const { return _result; }
  uint64_t _sourceFileId;
  uint16_t _fileSlot;
  nhString _fileName;
  const void* _metaData;
  uint32_t _metaDataSize;
  nhFileIDResult _result;
};

class lfNetworkTaskGetContentFile : public lfNetworkTaskContentServer {
 public:
  enum Mode : int32_t { BY_FILE_ID = 0, BY_OWNER_AND_SLOT = 1, PUBLISHER = 2 };
  lfNetworkTaskGetContentFile(uint64_t ownerId, uint64_t fileId, void* buffer, uint32_t size,
                              nhDownloadInterceptor* interceptor, nhFileMetaData* metaData, int32_t mode,
                              uint16_t fileSlot, uint32_t rangeStart, uint32_t rangeEnd);
  int32_t start() override;
  void finish() override;
  uint64_t _ownerId;
  uint64_t _fileId;
  void* _buffer;
  uint32_t _size;
  nhDownloadInterceptor* _interceptor;
  nhFileMetaData* _metaData;
  int32_t _mode;
  uint16_t _fileSlot;
  uint32_t _rangeStart;
  uint32_t _rangeEnd;
};

class lfNetworkTaskGetUserQuota : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskGetUserQuota(nhContentQuota* quota, lfTaskCallback callback, void* userData);
  int32_t start() override;
  nhContentQuota* _quota;
};

class lfNetworkTaskListAllContentFiles : public lfNetworkTaskContentServer {
 public:
  lfNetworkTaskListAllContentFiles(uint64_t ownerId, bool publisher, uint16_t category, nhFileMetaData* results,
                                   uint16_t capacity, const char* filter, lfTaskCallback callback, void* userData);
  int32_t start() override;
  uint64_t _ownerId;
  bool _publisher;
  uint16_t _category;
  nhFileMetaData* _results;
  uint16_t _capacity;
  nhString _filter;
  uint32_t _firstValue = 0;
  uint16_t _offset = 0;
};

class lfNetworkTaskPutContentFile : public lfNetworkTaskContentServer {
 public:
  lfNetworkTaskPutContentFile(const char* fileName, nhFileIDResult* result, const void* data, uint32_t size,
                              const void* metaData, uint32_t metaDataSize, uint16_t category, uint16_t fileSlot,
                              lfTaskCallback callback, void* userData);
  int32_t start() override;
  nhString _fileName;
  nhFileIDResult* _result;
  const void* _data;
  uint32_t _size;
  const void* _metaData;
  uint32_t _metaDataSize;
  uint16_t _category;
  uint16_t _fileSlot;
  nhUploadInterceptor* _uploadInterceptor = nullptr;  // may be set after construction
};

// ---- Sequences ------------------------------------------------------------------------

// The size of a user's auto-invite exclusion list (key 60000), capped at 500.
class lfNetworkTaskGetAutoInviteExclusionListSize : public lfNetworkTaskNetherhallSequence {
 public:
  lfNetworkTaskGetAutoInviteExclusionListSize(uint64_t userId, uint32_t* result) : _userId(userId), _result(result) {
    _label = "GetAutoInviteExclusionListSizeSequenceSequence";
  }
  ~lfNetworkTaskGetAutoInviteExclusionListSize() override { drainSteps(); }
  int32_t start() override;
  uint64_t _userId;
  uint32_t* _result;

 private:
  static void onRead(lfNetworkTask* task);
};

// Lists a publisher file by name, then downloads it; a name the listing
// does not find cancels the download and the sequence still succeeds.
class lfNetworkTaskGetContentPublisherFileByName : public lfNetworkTaskNetherhallSequence {
 public:
  lfNetworkTaskGetContentPublisherFileByName(const char* fileName, void* buffer, uint32_t size,
                                             nhDownloadInterceptor* interceptor, nhFileMetaData* metaData,
                                             uint32_t rangeStart, uint32_t rangeEnd);
  ~lfNetworkTaskGetContentPublisherFileByName() override;
  int32_t start() override;
  // A sequence cut short (cancelled, timed out) finishes its steps first:
  // they let go of the interceptor before the owner's completion frees it.
  void finish() override;
  nhString _fileName;
  void* _buffer;
  uint32_t _size;
  nhDownloadInterceptor* _interceptor;
  nhFileMetaData* _metaData;
  bool _ownsMetaData = false;
  uint32_t _rangeStart;
  uint32_t _rangeEnd;
  lfNetworkTaskGetContentPublisherFile* _download = nullptr;  // queued on the manager

 private:
  static void onListed(lfNetworkTask* task);
};

// A mail as the mails sequence fills it.
struct lfMailRecord {
  char name[64];
  uint64_t mailId;
  uint64_t firstId;
  uint32_t mailSize;
  uint32_t dataCapacity;  // set by the caller
  uint32_t lastValue;
  void* data;             // set by the caller
  uint8_t flag;
};

class lfNetworkTaskGetMailsSequence : public lfNetworkTaskNetherhallSequence {
 public:
  lfNetworkTaskGetMailsSequence(lfMailRecord* records, uint32_t* count, uint32_t wanted, uint32_t startValue,
                                uint8_t flag);
  ~lfNetworkTaskGetMailsSequence() override;
  int32_t start() override;
  lfMailRecord* _records;
  uint32_t* _countOut;
  uint32_t _wanted;
  uint32_t _startValue;
  uint8_t _flag;
  nhMailHeader* _headers = nullptr;
  uint64_t* _mailIds = nullptr;
  nhMailData* _mails = nullptr;
  uint32_t _found = 0;

 private:
  static void onHeaders(lfNetworkTask* task);
  static void onMails(lfNetworkTask* task);
};

// Writes the server time as the user's last login (key 1000).
class lfNetworkTaskUpdateLastLoginSequence : public lfNetworkTaskNetherhallSequence {
 public:
  explicit lfNetworkTaskUpdateLastLoginSequence(uint64_t userId) : _userId(userId) {
    _label = "UpdateLastLoginTimeTask";
  }
  ~lfNetworkTaskUpdateLastLoginSequence() override { drainSteps(); }
  int32_t start() override;
  uint64_t _userId;

 private:
  static void onServerTime(lfNetworkTask* task);
  static void onWritten(lfNetworkTask* task);
};

}  // namespace loamfast
