#pragma once

#include <cstdint>

#include "online/sdk/nhCrypto/nh_hashes.h"
#include "online/sdk/nhLobby/nhHTTPWrapper/nh_http_wrapper.h"
#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task.h"
#include "online/sdk/nhLobbyCommon/nh_task_result.h"

class nhRemoteTaskManager;

// Result records of content streaming, read in wire order. A text read with
// capacity n keeps at most n - 1 characters.

// UInt64 file id.
class nhFileIDResult : public nhTaskResult {
 public:
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override { return buffer->readUInt64(&fileId); }
  bool serialize(nhByteBuffer& buffer) const { return buffer.writeUInt64(fileId); }
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint64_t fileId = 0;
};

// Where an upload may go: String (384) URL, UInt16 target id, String (128)
// target text, UInt64 file id.
class nhUploadTarget : public nhTaskResult {
 public:
  static constexpr uint32_t kUrlSize = 384;
  static constexpr uint32_t kTextSize = 128;
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  char url[kUrlSize] = {};
  uint16_t targetId = 0;
  char text[kTextSize] = {};
  uint64_t fileId = 0;
};

// A copy: its source (an upload target's fields, read into the slot the
// record points at), String (384) destination URL, UInt32 value.
class nhCopyTarget : public nhTaskResult {
 public:
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  nhUploadTarget* source = nullptr;
  char destinationUrl[nhUploadTarget::kUrlSize] = {};
  uint32_t value = 0;
};

// UInt64 key, UInt64 value.
class nhFileTag : public nhTaskResult {
 public:
  nhFileTag() = default;
  nhFileTag(uint64_t k, uint64_t v) : key(k), value(v) {}
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  bool serialize(nhByteBuffer& buffer) const { return buffer.writeUInt64(key) && buffer.writeUInt64(value); }
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint64_t key = 0;
  uint64_t value = 0;
};

// Eight UInt32 values the lobby server defines.
class nhContentQuota : public nhTaskResult {
 public:
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint32_t values[8] = {};
};

// A stored file's description: UInt64 file id, UInt32, UInt32, UInt32 file
// size, UInt64 owner id, String (64) owner name, UInt16 file slot, String
// (128) file name, String (384) download URL, UInt16 category, Blob (at
// most 512) metadata, UInt32, the tags as an array of UInt64 (key and value
// of each in turn, at most 60 tags), UInt32, UInt64.
class nhFileMetaData : public nhTaskResult {
 public:
  static constexpr uint32_t kOwnerNameSize = 64;
  static constexpr uint32_t kFileNameSize = 128;
  static constexpr uint32_t kUrlSize = 384;
  static constexpr uint32_t kMetaDataSize = 512;
  static constexpr uint32_t kMaxTags = 60;
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint64_t fileId = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t fileSize = 0;
  uint64_t ownerId = 0;
  char ownerName[kOwnerNameSize] = {};
  uint16_t fileSlot = 0;
  char fileName[kFileNameSize] = {};
  char downloadUrl[kUrlSize] = {};
  uint16_t category = 0;
  uint8_t metaData[kMetaDataSize] = {};
  uint32_t metaDataSize = 0;  // bytes held in metaData
  uint32_t value3 = 0;
  nhFileTag tags[kMaxTags];
  uint32_t tagCount = 0;
  uint32_t value4 = 0;
  uint64_t value5 = 0;
};

// The three-step machine of a content-streaming operation: a remote task
// asks the lobby where a file may be written or read, the bytes travel over
// HTTP through the service's own client, and for uploads and copies a
// second remote task tells the lobby what was stored. One operation at a
// time; the owner pumps the service every frame. The HTTP worker thread is
// stopped whenever an operation ends.
class nhContentStreamingBase {
 public:
  enum State : uint32_t {
    READY = 0,
    PRE_HTTP_OPERATION = 1,
    HTTP_OPERATION = 2,
    POST_HTTP_OPERATION = 3,
    DONE = 4,
    FAILED = 5,
  };
  enum Operation : uint8_t { OPERATION_NONE = 0, OPERATION_UPLOAD = 101, OPERATION_DOWNLOAD = 102, OPERATION_COPY = 104 };
  // Error codes set on the operation task.
  static constexpr uint32_t kHTTPFailed = 2020;
  static constexpr uint32_t kHTTPNotStarted = 2021;
  static constexpr uint32_t kMaxMetaDataSize = 255;
  static constexpr uint32_t kMaxTags = 60;
  static constexpr uint32_t kMaxTargets = 3;
  static constexpr uint32_t kFileNameSize = 129;  // 128 characters and a terminator
  static constexpr uint32_t kClientTextSize = 16;
  static constexpr uint32_t kChecksumSize = 33;
  static constexpr uint32_t kInterceptorMaxSize = 0x40000000;

  explicit nhContentStreamingBase(nhRemoteTaskManager* manager);
  virtual ~nhContentStreamingBase();
  nhContentStreamingBase(const nhContentStreamingBase&) = delete;
  nhContentStreamingBase& operator=(const nhContentStreamingBase&) = delete;

  // Runs the state machine; called by the owner every frame.
  void pump();

  uint32_t getState() const { return _state; }
  uint8_t getOperation() const { return _operation; }
  bool isBusy() const { return _operation != OPERATION_NONE || !_http.isIdle(); }
  // The HTTP client, for its certificate path, user agent and limits.
  nhHTTPWrapper& getHTTPClient() { return _http; }
  // The redirect limit and time-outs of the service's HTTP steps.
  void setHTTPSettings(const nhHTTPSettings& settings) { _http.setSettings(settings); }
  static const char* getStateName(uint32_t state);

 protected:
  // Records an upload or a copy (data null). False, with an error, for
  // metadata above 255 bytes, more than 60 tags, or while busy.
  bool initUpload(uint16_t fileSlot, const void* data, uint32_t size, nhUploadInterceptor* interceptor,
                  const char* fileName, uint16_t category, const void* metaData, uint32_t metaDataSize,
                  uint16_t tagCount, const nhFileTag* tags, nhFileIDResult* fileIdResult, const char* clientText);
  bool initDownload(nhDownloadInterceptor* interceptor, nhFileMetaData* result, void* buffer, uint32_t bufferSize,
                    uint32_t rangeStart, uint32_t rangeEnd);
  // Takes the pre-HTTP task: when it is pending the operation starts and
  // its operation task comes back; otherwise the failed task comes back.
  nhReference<nhRemoteTask> startOperation(uint8_t operation, const nhReference<nhRemoteTask>& preTask);
  // The post-HTTP tasks, written by the derived class.
  virtual nhReference<nhRemoteTask> startPostUpload() = 0;
  virtual nhReference<nhRemoteTask> startPostCopy() = 0;

  void setState(uint32_t state);
  void finish(uint32_t state, uint32_t errorCode);
  void handlePreHTTPComplete();
  void handleHTTPComplete();
  void handleHTTPFailed();
  // After a PUT: the bytes sent become the size and task 6 goes out.
  void _postUpload(uint32_t bytesSent);
  void abortHTTPOperation();
  uint32_t getTargetCount() const;

  uint8_t _operation = OPERATION_NONE;
  uint32_t _state = READY;
  // The upload's parameters.
  nhUploadInterceptor* _uploadInterceptor = nullptr;
  const void* _data = nullptr;
  uint32_t _dataSize = 0;  // after an upload: the bytes actually sent
  uint16_t _fileSlot = 0;
  char _fileName[kFileNameSize] = {};
  uint16_t _category = 0;
  uint16_t _tagCount = 0;
  nhFileTag _tags[kMaxTags];
  const void* _metaData = nullptr;
  uint32_t _metaDataSize = 0;
  char _clientText[kClientTextSize] = {};
  char _checksum[kChecksumSize] = {};
  bool _hasChecksum = false;
  nhFileIDResult* _fileIdResult = nullptr;
  uint64_t _fileId = 0;
  nhUploadTarget _uploadTargets[kMaxTargets];
  nhCopyTarget _copyTargets[kMaxTargets];
  uint64_t _copySourceFileId = 0;
  bool _copyFlag = false;  // always false
  // The download's parameters.
  nhDownloadInterceptor* _downloadInterceptor = nullptr;
  nhFileMetaData* _metaDataResult = nullptr;
  void* _downloadBuffer = nullptr;
  uint32_t _downloadBufferSize = 0;
  uint32_t _rangeStart = 0;
  uint32_t _rangeEnd = 0;
  uint16_t _serverIndex = 0;
  nhReference<nhRemoteTask> _operationTask;
  nhReference<nhRemoteTask> _currentTask;
  nhHTTPWrapper _http;
  nhHashMD5 _md5;
  bool _stopWorker = true;
  nhRemoteTaskManager* _manager;
};

// The content-streaming service (lobby service 50): user and publisher
// files uploaded, downloaded, copied and listed. Each operation hands back
// a task to poll (null when refused).
class nhContentStreaming : public nhContentStreamingBase {
 public:
  static constexpr uint8_t kServiceId = 50;
  explicit nhContentStreaming(nhRemoteTaskManager* manager) : nhContentStreamingBase(manager) {}

  // Plain remote tasks: the caller polls them itself.
  nhReference<nhRemoteTask> listFiles(uint64_t ownerId, uint32_t firstValue, uint16_t maxResults, uint16_t offset,
                                      uint16_t category, const char* filter, nhFileMetaData* results);
  nhReference<nhRemoteTask> listPublisherFiles(uint32_t firstValue, uint16_t maxResults, uint16_t offset,
                                               uint16_t category, const char* filter, nhFileMetaData* results);
  nhReference<nhRemoteTask> getQuota(nhContentQuota* result);

  nhReference<nhRemoteTask> uploadFile(uint16_t fileSlot, const void* data, uint32_t size, const char* fileName,
                                       uint16_t category, const void* metaData, uint32_t metaDataSize,
                                       uint16_t tagCount, const nhFileTag* tags, nhFileIDResult* fileIdResult,
                                       const char* clientText);
  nhReference<nhRemoteTask> uploadFile(uint16_t fileSlot, nhUploadInterceptor* interceptor, const char* fileName,
                                       uint16_t category, const void* metaData, uint32_t metaDataSize,
                                       uint16_t tagCount, const nhFileTag* tags, nhFileIDResult* fileIdResult,
                                       const char* clientText);
  nhReference<nhRemoteTask> copyFile(uint64_t sourceFileId, uint16_t fileSlot, const char* fileName,
                                     uint16_t category, const void* metaData, uint32_t metaDataSize,
                                     uint16_t tagCount, const nhFileTag* tags, nhFileIDResult* fileIdResult);

  // The range goes to the HTTP GET as given (0 and 0: the whole file).
  nhReference<nhRemoteTask> downloadFileByOwner(uint64_t ownerId, uint16_t fileSlot, void* buffer, uint32_t bufferSize,
                                                nhFileMetaData* result, uint32_t rangeStart, uint32_t rangeEnd);
  nhReference<nhRemoteTask> downloadFileByOwner(uint64_t ownerId, uint16_t fileSlot, nhDownloadInterceptor* interceptor,
                                                nhFileMetaData* result, uint32_t rangeStart, uint32_t rangeEnd);
  nhReference<nhRemoteTask> downloadFile(uint64_t fileId, void* buffer, uint32_t bufferSize, nhFileMetaData* result,
                                         uint32_t rangeStart, uint32_t rangeEnd);
  nhReference<nhRemoteTask> downloadFile(uint64_t fileId, nhDownloadInterceptor* interceptor, nhFileMetaData* result,
                                         uint32_t rangeStart, uint32_t rangeEnd);
  nhReference<nhRemoteTask> downloadPublisherFile(uint64_t fileId, void* buffer, uint32_t bufferSize,
                                                  nhFileMetaData* result, uint32_t rangeStart, uint32_t rangeEnd);
  nhReference<nhRemoteTask> downloadPublisherFile(uint64_t fileId, nhDownloadInterceptor* interceptor,
                                                  nhFileMetaData* result, uint32_t rangeStart, uint32_t rangeEnd);

 protected:
  nhReference<nhRemoteTask> startPostUpload() override;
  nhReference<nhRemoteTask> startPostCopy() override;

 private:
  // Task 7, 9 or 10 after initDownload.
  nhReference<nhRemoteTask> startDownload(uint8_t taskId, uint64_t id, uint16_t fileSlot, bool withSlot,
                                          uint32_t maxSize);
  bool writeTags(nhByteBuffer& b) const;
};
