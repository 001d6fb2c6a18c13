#pragma once

#include <cstdint>
#include <vector>

#include "online/content/cloud/cloud_slots.h"
#include "online/sdk/nhLobby/nhContentStreaming/nh_content_streaming.h"
#include "online/services/tasks/lobby_tasks.h"
#include "online/services/tasks/network_task.h"

namespace loamfast {

// 0 when the data fits the record: 2205 when the record's size differs
// from size, 2204 when the checksum of the size bytes differs.
int32_t lfCloudStorageValidate(const lfCloudStorageMetadata& record, const void* data, uint32_t size);

// Posts the cloud storage event (12, 13 or 14), without user id or text.
void lfCloudStoragePostEvent(int32_t code);

// Writes a slot's files (temporary names, then renamed into place). Its
// start succeeds at once, with or without a lobby connection.
class lfCloudStorageTaskPushLocalFile : public lfNetworkTaskNetherhall {
 public:
  explicit lfCloudStorageTaskPushLocalFile(bool postEvent) : _postEvent(postEvent) {
    _label = "CloudStorageTaskPushLocalFile";
  }
  int32_t start() override { return 1; }
  int32_t update() override;
  bool getCompletedSuccessfully() const override { return _succeeded; }

  lfCloudStorageLocalFile _file;
  lfCloudStorageMetadata _record;  // what the write applies, read by the completion
  uint32_t _slot = 0;
  bool _newSlot = false;
  bool _succeeded = false;
  bool _postEvent;
};

// Reads a slot's data file into the caller's buffer and, unless turned
// off, checks it against the slot's record.
class lfCloudStorageTaskPullLocalFile : public lfNetworkTaskNetherhall {
 public:
  explicit lfCloudStorageTaskPullLocalFile(bool postEvent) : _postEvent(postEvent) {
    _label = "CloudStorageTaskPullLocalFile";
  }
  int32_t start() override { return 1; }
  int32_t update() override;
  void finish() override;
  bool getCompletedSuccessfully() const override { return _readOk && _errorCode == 0; }

  lfCloudStorageLocalFile _file;
  lfCloudStorageMetadata _record;  // the validation record
  uint32_t _slot = 0;
  bool _readOk = false;
  bool _postEvent;
  bool _validate = true;
};

// Moves the anonymous user's slot files into another user folder; all
// its work is done by its start.
class lfCloudStorageSequenceCopyAnonymous : public lfNetworkTask {
 public:
  lfCloudStorageSequenceCopyAnonymous(const char* source, const char* destination);
  int32_t start() override;

  char _source[240] = {};
  char _destination[240] = {};
};

// Checks data against a record as one step of a sequence: a mismatch
// gives the owning sequence the error (2205 or 2204) and cancels it.
class lfCloudStorageTaskValidateMetadata : public lfNetworkTaskNetherhall {
 public:
  lfCloudStorageTaskValidateMetadata(lfNetworkTask* sequence, const lfCloudStorageMetadata* record,
                                     const void* data, uint32_t size, const char* stepName);
  int32_t update() override;
  bool getCompletedSuccessfully() const override { return _valid; }

  const lfCloudStorageMetadata* _record;
  const void* _data;
  uint32_t _size;
  nhString _stepName;
  bool _valid = false;

 private:
  static void onDone(lfNetworkTask* task);
};

// A push of a slot to the cloud: validated, written locally, validated,
// uploaded as a new file of the slot's category with the record as its
// metadata, validated again. On success the record carries the new file
// id and this push's checksum.
class lfCloudStorageSequencePushFile : public lfNetworkTaskNetherhallSequence {
 public:
  lfCloudStorageSequencePushFile();
  ~lfCloudStorageSequencePushFile() override;
  int32_t start() override;

  nhString _fileName;
  char _dataPath[kLfPathCapacity] = {};
  char _metadataPath[kLfPathCapacity] = {};
  lfCloudStorageMetadata _record;
  const uint8_t* _data = nullptr;  // the caller's, alive until the completion
  uint64_t _userId = 0;
  uint32_t _dataSize = 0;
  uint16_t _slot = 0;
  bool _internal = false;
  uint8_t _recordBytes[kCloudRecordSize] = {};  // the upload's metadata
  nhFileIDResult _newFile;

 private:
  static void onLocalPush(lfNetworkTask* task);
  static void onUpload(lfNetworkTask* task);
};

// A pull of a slot from the cloud: the user's file of the slot's category
// downloaded into the caller's buffer (checked against its record unless
// validation is off), then written over the slot's local files with the
// cloud record unchanged. On success the local record is the cloud one.
class lfCloudStorageSequencePullFile : public lfNetworkTaskNetherhallSequence {
 public:
  lfCloudStorageSequencePullFile();
  ~lfCloudStorageSequencePullFile() override;
  int32_t start() override;

  char _dataPath[kLfPathCapacity] = {};
  char _metadataPath[kLfPathCapacity] = {};
  lfCloudStorageMetadata* _localRecord = nullptr;  // the slot's, not owned
  lfCloudStorageMetadata* _cloudRecord = nullptr;
  uint8_t* _buffer = nullptr;  // the caller's
  uint64_t _userId = 0;
  nhFileMetaData _info;
  uint32_t _bufferSize = 0;
  uint16_t _slot = 0;
  bool _validate = true;

 private:
  static void onDownload(lfNetworkTask* task);
  static void onWrite(lfNetworkTask* task);
  lfCloudStorageTaskPushLocalFile* _write = nullptr;  // queued on the sequence
};

// The game metadata of another user's cloud file, found by name, into the
// caller's buffer.
class lfCloudStorageSequenceGetMetadataOtherUserFileByName : public lfNetworkTaskNetherhallSequence {
 public:
  lfCloudStorageSequenceGetMetadataOtherUserFileByName(const char* fileName, void* buffer, uint32_t bufferSize,
                                                       uint64_t otherUserId, uint32_t slotCount);
  ~lfCloudStorageSequenceGetMetadataOtherUserFileByName() override;
  int32_t start() override;

  nhString _fileName;
  uint8_t* _buffer;  // the caller's
  uint32_t _bufferSize;
  uint64_t _otherUserId;
  std::vector<nhFileMetaData> _results;

 private:
  static void onList(lfNetworkTask* task);
};

// Another user's cloud file, found by name, copied into one of this user's
// slots under a name of its own.
class lfCloudStorageSequenceCopyOtherUserFileByName : public lfNetworkTaskNetherhallSequence {
 public:
  lfCloudStorageSequenceCopyOtherUserFileByName(const char* otherFileName, const char* ownFileName,
                                                const lfCloudStorageMetadata& record, uint64_t otherUserId,
                                                uint16_t slot, uint32_t slotCount);
  ~lfCloudStorageSequenceCopyOtherUserFileByName() override;
  int32_t start() override;

  nhString _otherFileName;
  nhString _ownFileName;
  lfCloudStorageMetadata _record;  // the copy's record, the destination's cloud record on success
  uint8_t _recordBytes[kCloudRecordSize] = {};
  uint64_t _otherUserId;
  std::vector<nhFileMetaData> _results;
  lfNetworkTaskCopyContentFile* _copy = nullptr;  // queued on the sequence
  uint16_t _slot;

 private:
  static void onList(lfNetworkTask* task);
  static void onCopy(lfNetworkTask* task);
};

// The metadata of the user's cloud files: the quota reply sizes a listing
// of the user's files, whose records go into the slots of their categories.
class lfCloudStorageSequenceGetMetadata : public lfNetworkTaskNetherhallSequence {
 public:
  // The most file descriptions one listing allocates room for.
  static constexpr uint32_t kMaxListedFiles = 256;
  lfCloudStorageSequenceGetMetadata(lfCloudStorageSlots* slots, uint64_t userId);
  ~lfCloudStorageSequenceGetMetadata() override;
  int32_t start() override;

  lfCloudStorageSlots* _slots;  // not owned; outlives the sequence
  uint64_t _userId;
  nhContentQuota _quota;
  std::vector<nhFileMetaData> _results;  // sized by the quota reply
  lfNetworkTaskListAllContentFiles* _list = nullptr;  // queued on the sequence

 private:
  static void onQuota(lfNetworkTask* task);
  static void onList(lfNetworkTask* task);
  void freeResults();
};

}  // namespace loamfast
