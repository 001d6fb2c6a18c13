#pragma once

#include <cstdint>
#include <vector>

#include "online/services/platform/lf_files.h"

class nhFileMetaData;

namespace loamfast {

// Save slots of one online user, kept twice: as local files under
// "CloudStorage" in the documents folder and as files of the user's
// content storage on the server. This part holds the slot records, the
// slot files, their loading and repair, the pairing of local and cloud
// slots and the conflict status of each slot. Main thread only.

constexpr uint32_t kCloudRecordSize = 248;      // the record in a ".metad" file and as cloud metadata
constexpr uint32_t kCloudMetaFileSize = 1024;   // a ".metad" file: the record, then zeros
constexpr uint32_t kCloudFileNameSize = 32;
constexpr uint32_t kCloudDeviceNameSize = 64;
constexpr uint32_t kCloudGameMetadataSize = 120;

// Error codes of the cloud storage tasks.
enum : int32_t {
  LF_CLOUDSTORAGE_ERROR_NOT_FOUND = 2200,      // the other user has no file of that name
  LF_CLOUDSTORAGE_ERROR_FAILED = 2201,
  LF_CLOUDSTORAGE_ERROR_CHECKSUM = 2204,
  LF_CLOUDSTORAGE_ERROR_SIZE = 2205,
  LF_CLOUDSTORAGE_ERROR_LOCAL_FILE = 2206,
};

enum lfCloudStorageConnectionStatus : int32_t {
  LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED = 0,
  LF_CLOUDSTORAGE_CONNECTION_OFFLINE = 1,
  LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING = 2,
  LF_CLOUDSTORAGE_CONNECTION_ONLINE = 3,
};

enum lfCloudStorageFileConflictStatus : int32_t {
  LF_CLOUDSTORAGE_FILECONFLICT_NONE = 0,
  LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_CLOUD = 1,
  LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_LOCAL = 2,
  LF_CLOUDSTORAGE_FILECONFLICT_CLOUD_IS_NEWER_SAME_DEVICE = 3,
  LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_SAME_DEVICE = 4,
  LF_CLOUDSTORAGE_FILECONFLICT_CLOUD_IS_NEWER_DIFFERENT_DEVICE = 5,
  LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_DIFFERENT_DEVICE = 6,
  LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_CLOUD_DIFFERENT_FILES = 7,
  LF_CLOUDSTORAGE_FILECONFLICT_NO_FILE = 8,
};

enum lfCloudStorageSlotReconcile : int32_t {
  SLOTRECONCILE_UNUSED_BOTH = 0,
  SLOTRECONCILE_FILENAME_MATCH = 1,
  SLOTRECONCILE_FILENAME_MISMATCH = 2,
  SLOTRECONCILE_LOCAL_ONLY = 3,
  SLOTRECONCILE_CLOUD_ONLY = 4,
};

// Configuration flags.
enum : uint32_t {
  LF_CLOUDSTORAGE_STRICT_CONFLICTS = 1,  // a newer local copy of this device is always a conflict
  LF_CLOUDSTORAGE_AUTO_PUSH = 2,         // such copies are pushed automatically instead
  LF_CLOUDSTORAGE_ALLOW_ANONYMOUS = 4,   // anonymous users use the cloud too
};

// One slot's record. In memory the two names always carry a terminator
// (one byte beyond their field); in files and on the wire the record is
// the 248-byte little-endian layout written by encode.
struct lfCloudStorageMetadata {
  uint64_t fileId = 0;
  uint32_t dataSize = 0;
  uint32_t timestamp = 0;       // whole seconds since 1970
  uint32_t metadataSize = 0;    // as stored; copies use gameMetadataLength()
  uint32_t checksum = 0;
  uint32_t pushedChecksum = 0;
  char fileName[kCloudFileNameSize + 1] = {};
  char deviceName[kCloudDeviceNameSize + 1] = {};
  uint8_t metadata[kCloudGameMetadataSize] = {};

  void encode(uint8_t out[kCloudRecordSize]) const;
  // False (record unchanged) for anything but 248 bytes. Names without a
  // terminator in their field are read up to the field's end.
  bool decode(const uint8_t* bytes, uint32_t size);
  // The game metadata's length clamped to the record's field: a damaged
  // file or another client may store a larger number.
  uint32_t gameMetadataLength() const {
    return metadataSize < kCloudGameMetadataSize ? metadataSize : kCloudGameMetadataSize;
  }
  bool isEmpty() const { return fileName[0] == 0; }
  bool hasName(const char* name) const;
  void setFileName(const char* name);
  void setDeviceName(const char* name);
  void clear() { *this = lfCloudStorageMetadata{}; }

  // The record from a cloud file's description, only when its metadata is
  // exactly 248 bytes (else false, nothing changed): the file's id, and its
  // size and name where they differ.
  bool setFromFileInfo(const nhFileMetaData& file);
};

// How many file descriptions a listing of the user's files gets room for:
// the quota reply's file count (10 when it is 0), capped by the listing's
// 16-bit capacity and by the setting maximum, since the count comes from
// the server.
uint32_t lfCloudStorageListCapacity(uint32_t quotaFileCount, uint32_t maximum);

// Jenkins one-at-a-time hash, unsigned 32-bit, from 0.
uint32_t lfCloudStorageChecksum(const void* data, uint32_t size);
// The same over data in pieces: each piece's update from the hash so far
// (0 at first), then the finish.
uint32_t lfCloudStorageChecksumUpdate(uint32_t hash, const void* data, uint32_t size);
uint32_t lfCloudStorageChecksumFinish(uint32_t hash);

// What the game reads of a slot.
struct lfCloudStorageFileInfo {
  uint64_t fileId = 0;
  uint32_t fileSize = 0;
  uint32_t localFileSize = 0;
  uint32_t cloudMetadataSize = 0;
  uint32_t localMetadataSize = 0;
  uint32_t lastPushedTimestamp = 0;
  uint32_t cloudLastPushedTimestamp = 0;
  int32_t fileConflictStatus = 0;
  char lastPushedDeviceName[kCloudDeviceNameSize] = {};
  uint8_t cloudMetadata[kCloudGameMetadataSize] = {};
  uint8_t localMetadata[kCloudGameMetadataSize] = {};
};

// The files of one slot as the slot-file functions see them.
struct lfCloudStorageLocalFile {
  char dataPath[kLfPathCapacity] = {};
  char metadataPath[kLfPathCapacity] = {};
  lfCloudStorageMetadata* record = nullptr;
  const uint8_t* data = nullptr;
  uint8_t* readBuffer = nullptr;  // readSlotData's target
  uint32_t dataSize = 0;
  bool keepTimestamp = false;

  // Writes data and record under the temporary names, flushes them,
  // renames the data and then the record over their final names and
  // flushes the folder; true when all of it succeeded. A stop at any
  // moment leaves the old pair or the new one whole.
  bool writeSlotFiles();
  // At most dataSize bytes of dataPath into readBuffer; true when any byte
  // was read.
  bool readSlotData(uint32_t* bytesRead = nullptr);
  // Removes both files and their temporary (or final) twins.
  void deleteSlotFiles();
};

// Slot file suffixes.
extern const char* const kCloudDataSuffix;        // ".cloudd"
extern const char* const kCloudMetaSuffix;        // ".metad"
extern const char* const kCloudDataTempSuffix;    // ".cloudt"
extern const char* const kCloudMetaTempSuffix;    // ".metat"

// A user folder found under "CloudStorage": the text before the first "."
// of its name and the decimal id after it ("Reg.42": "Reg", 42).
struct lfCloudStorageUserFolder {
  uint64_t userId = 0;
  char name[64] = {};
};

// The slots of the current user folder.
class lfCloudStorageSlots {
 public:
  lfCloudStorageSlots() = default;
  lfCloudStorageSlots(const lfCloudStorageSlots&) = delete;
  lfCloudStorageSlots& operator=(const lfCloudStorageSlots&) = delete;

  // Allocates the zeroed tables. False when already configured.
  bool configure(uint32_t slotCount, uint32_t flags);
  bool isConfigured() const { return _configured; }
  uint32_t getSlotCount() const { return _slotCount; }
  uint32_t getFlags() const { return _flags; }

  // The user folder "Anon.0" or "Reg.<id>" under "CloudStorage", created
  // when missing; the user folders rescanned; then every local slot is
  // loaded. 0, or 6 on failure (the slots after a failing one stay
  // unloaded).
  int32_t selectUser(uint64_t userId, bool anonymous);
  // Lists the user folders under "CloudStorage" (created when missing),
  // replacing the previous list: 0, or 6 when the folder cannot be made or
  // read. A name without a "." is skipped; the name part is cut at 63
  // characters.
  int32_t scanUserFolders();
  const std::vector<lfCloudStorageUserFolder>& userFolders() const { return _userFolders; }
  const char* getUserFolder() const { return _userFolder; }
  // The path of a slot file of the current user folder ("" when it would
  // not fit).
  void slotPath(uint32_t slot, const char* suffix, char* out, uint32_t size) const;

  // Loads one slot's record from a whole pair of files (the record file of
  // 1024 bytes and a data file of the record's size and checksum): the new
  // pair of an interrupted write when both of its files are whole (the
  // write is then finished), else the old one. 0 (an empty slot, or a
  // first write that never became whole, leaves the record zero), or 6
  // with a report naming the slot when the old pair is damaged.
  int32_t loadLocalSlot(uint32_t slot, lfCloudStorageMetadata* record) const;
  // Zeroes the local records and loads them in order; stops at the first
  // failure with 6.
  int32_t loadLocalSlots();

  // The cloud record of a slot from a listed cloud file; a file whose
  // metadata is not 248 bytes leaves the slot's record zeroed.
  void setCloudMetadata(uint32_t slot, const nhFileMetaData& file);
  // A listing of the user's cloud files: each file whose category is a
  // slot index sets that slot's cloud record. count is what the reply
  // carried, at most capacity entries of results are read.
  void applyCloudListing(const nhFileMetaData* results, uint32_t count, uint32_t capacity);
  // Pairs local and cloud slots by file name and computes every status.
  void reconcileSlots();
  int32_t resolveNameMismatch(uint32_t a, int32_t* classes);
  void swapLocalSlots(uint32_t a, uint32_t b);
  void computeConflictStatus(uint32_t slot, const int32_t* classes);
  void refreshFileInfo(uint32_t slot);
  // Every slot's status 0 (an anonymous user kept local).
  void clearConflictStatuses();

  // The first slot whose local record carries the name, or -1.
  int32_t findLocalSlot(const char* name) const;
  int32_t findCloudSlot(const char* name) const;
  // The first slot free on both sides (the cloud side counts only once its
  // metadata has arrived), or -1.
  int32_t findFreeSlot() const;

  lfCloudStorageMetadata* localRecords() { return _local.data(); }
  lfCloudStorageMetadata* cloudRecords() { return _cloud.data(); }
  lfCloudStorageFileInfo* fileInfo() { return _info.data(); }
  const lfCloudStorageFileInfo* fileInfo() const { return _info.data(); }
  // Null without LF_CLOUDSTORAGE_AUTO_PUSH.
  uint8_t* pendingPush() { return _pending.empty() ? nullptr : _pending.data(); }
  bool _cloudMetadataReceived = false;

 private:
  bool _configured = false;
  uint32_t _slotCount = 0;
  uint32_t _flags = 0;
  char _userFolder[240] = {};
  std::vector<lfCloudStorageMetadata> _local;
  std::vector<lfCloudStorageMetadata> _cloud;
  std::vector<lfCloudStorageFileInfo> _info;
  std::vector<uint8_t> _pending;  // only with LF_CLOUDSTORAGE_AUTO_PUSH
  std::vector<lfCloudStorageUserFolder> _userFolders;
};

}  // namespace loamfast
