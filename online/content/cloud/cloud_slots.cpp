/*
 * Keeps a user's save slots on disk and in memory and matches them with the cloud's listing.
 * configure sizes the per-slot tables once, selectUser then picks a folder and loads each slot's
 * record, and applyCloudListing fills the cloud records that reconcileSlots pairs with the local
 * ones by file name. A slot on disk is a data file and a record file tied together by size and
 * checksum; writes go through temporary names, and the load finishes or ignores an interrupted
 * write. The slot index is part of the file names, so moving a local slot means renaming its files
 * along with its record in memory. Functions returning int32_t as a result answer 0 for success
 * and 6 for failure.
 */
#include "online/content/cloud/cloud_slots.h"

#include <cstring>
#include <string>
#include <utility>

#include "online/sdk/nhLobby/nhContentStreaming/nh_content_streaming.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/platform/lf_files.h"
#include "online/services/platform/lf_text.h"

namespace loamfast {

// Each temporary suffix differs from its final one only in the last letter, 't' against 'd'.
// finalName relies on this, so a new suffix must keep the pattern.
const char* const kCloudDataSuffix = ".cloudd";
const char* const kCloudMetaSuffix = ".metad";
const char* const kCloudDataTempSuffix = ".cloudt";
const char* const kCloudMetaTempSuffix = ".metat";

namespace {

const char* const kRootFolder = "CloudStorage";

// Lowest byte first whatever the machine's own order, so a record reads the same everywhere:
// 0x01020304 is stored as 04 03 02 01.
void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void putU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t getU32(const uint8_t* p) {
  // Each byte is widened before its shift; a plain uint8_t would become a signed int, and a high
  // byte of 0x80 or more would reach its sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t getU64(const uint8_t* p) { return uint64_t(getU32(p)) | uint64_t(getU32(p + 4)) << 32; }

// Copies a field of n bytes into a buffer of n + 1, stopping at the first
// zero and always terminating.
void readName(const uint8_t* field, uint32_t n, char* out) {
  uint32_t length = 0;
  while (length < n && field[length]) ++length;
  std::memcpy(out, field, length);
  // Clears the terminator and the rest of the buffer, so nothing of a longer earlier name stays
  // behind a shorter one.
  std::memset(out + length, 0, n + 1 - length);
}

// At most kCloudFileNameSize characters count, the length a record can hold, so a longer name
// given by a caller matches the cut one that was stored.
bool namesEqual(const char* a, const char* b) { return lfStrNICmp(a, b, kCloudFileNameSize) == 0; }

// The path with its last letter replaced by 'd' (".cloudt" -> ".cloudd").
void finalName(const char* path, char* out, uint32_t size) {
  // The source comes first and the destination second in lfStrCpy, the reverse of strcpy.
  lfStrCpy(path, out, size);
  uint32_t length = lfStrLen(out);
  if (length) out[length - 1] = 'd';
}

// The same path with one suffix replaced by another, when it ends with it.
bool twinName(const char* path, const char* suffix, const char* twin, char* out, uint32_t size) {
  // The out buffer must have room for the whole path, since it is copied before the suffix is cut.
  // When the path ends otherwise, the answer is false and out is left untouched.
  uint32_t length = lfStrLen(path);
  uint32_t suffixLength = lfStrLen(suffix);
  if (length < suffixLength || std::strcmp(path + length - suffixLength, suffix) != 0) return false;
  lfStrCpy(path, out, size);
  out[length - suffixLength] = 0;
  lfStrCat(out, twin, size);
  return true;
}

// Owns one open file and closes it at the end of its scope. Copying is ruled out because two
// owners would close the same handle twice.
class FileHandle {
 public:
  explicit FileHandle(const char* path, uint32_t mode = LF_FILE_READ) : _handle(lfFileOpen(path, mode)) {}
  ~FileHandle() { close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool isOpen() const { return _handle != kLfNoFileHandle; }
  int32_t get() const { return _handle; }
  void close() {
    if (isOpen()) lfFileClose(_handle);
    // Forgetting the handle makes a second close, such as the destructor's after an explicit one,
    // do nothing.
    _handle = kLfNoFileHandle;
  }
  bool reopen(const char* path) {
    close();
    _handle = lfFileOpen(path, LF_FILE_READ);
    return isOpen();
  }

 private:
  int32_t _handle;
};

bool readRecord(const FileHandle& file, lfCloudStorageMetadata* record) {
  uint8_t bytes[kCloudRecordSize];
  // Only the first kCloudRecordSize bytes of the record file carry the record; a shorter read is
  // refused before anything is decoded.
  if (lfFileRead(file.get(), kCloudRecordSize, bytes) != kCloudRecordSize) return false;
  return record->decode(bytes, kCloudRecordSize);
}

}  // namespace

// ---- Record -----------------------------------------------------------------

void lfCloudStorageMetadata::encode(uint8_t out[kCloudRecordSize]) const {
  // Zeroes the reserved bytes and the tails of the name fields, so that equal records give equal
  // bytes.
  std::memset(out, 0, kCloudRecordSize);
  putU64(out + 0, fileId);
  putU32(out + 8, dataSize);
  // 12..15 reserved, zero.
  putU32(out + 16, timestamp);
  putU32(out + 20, metadataSize);
  putU32(out + 24, checksum);
  putU32(out + 28, pushedChecksum);
  // A name that fills its field is stored without a terminator; readName adds one when decoding.
  std::memcpy(out + 32, fileName, strnlen(fileName, kCloudFileNameSize));
  std::memcpy(out + 64, deviceName, strnlen(deviceName, kCloudDeviceNameSize));
  std::memcpy(out + 128, metadata, kCloudGameMetadataSize);
}

// The counterpart of encode, with the same offsets; a change to one needs the same change in the
// other. A wrong size or null input leaves the record as it was.
bool lfCloudStorageMetadata::decode(const uint8_t* bytes, uint32_t size) {
  if (!bytes || size != kCloudRecordSize) return false;
  fileId = getU64(bytes + 0);
  dataSize = getU32(bytes + 8);
  timestamp = getU32(bytes + 16);
  metadataSize = getU32(bytes + 20);
  checksum = getU32(bytes + 24);
  pushedChecksum = getU32(bytes + 28);
  readName(bytes + 32, kCloudFileNameSize, fileName);
  readName(bytes + 64, kCloudDeviceNameSize, deviceName);
  std::memcpy(metadata, bytes + 128, kCloudGameMetadataSize);
  return true;
}

bool lfCloudStorageMetadata::hasName(const char* name) const {
  // Empty names never match, not even each other, so an unused slot is not found by a search for
  // an empty name.
  return name && name[0] && fileName[0] && namesEqual(fileName, name);
}

void lfCloudStorageMetadata::setFileName(const char* name) {
  // The field is cleared before the copy, so name must not point into this record's own fileName.
  // A null name leaves it empty, a longer one is cut at kCloudFileNameSize.
  std::memset(fileName, 0, sizeof(fileName));
  if (name) std::memcpy(fileName, name, strnlen(name, kCloudFileNameSize));
}

void lfCloudStorageMetadata::setDeviceName(const char* name) {
  std::memset(deviceName, 0, sizeof(deviceName));
  if (name) std::memcpy(deviceName, name, strnlen(name, kCloudDeviceNameSize));
}

// Takes the record that was stored as the cloud file's metadata, then lets the listing's own file
// id, size and name override what the record says. Metadata of another size is refused with the
// record unchanged.
bool lfCloudStorageMetadata::setFromFileInfo(const nhFileMetaData& file) {
  if (file.metaDataSize != kCloudRecordSize) return false;
  decode(file.metaData, kCloudRecordSize);
  fileId = file.fileId;
  if (dataSize != file.fileSize) dataSize = file.fileSize;
  char name[kCloudFileNameSize + 1];
  readName(reinterpret_cast<const uint8_t*>(file.fileName), kCloudFileNameSize, name);
  if (std::strncmp(fileName, name, kCloudFileNameSize) != 0) setFileName(name);
  return true;
}

// The number of entries to make room for in a listing. A quota of 0 counts as 10, and a maximum of
// 0 means no limit besides 65535: (0, 0) gives 10, (70000, 0) gives 65535 and (70000, 200) gives
// 200.
uint32_t lfCloudStorageListCapacity(uint32_t quotaFileCount, uint32_t maximum) {
  uint32_t count = quotaFileCount ? quotaFileCount : 10;
  if (count > 0xFFFF) count = 0xFFFF;
  if (maximum && count > maximum) count = maximum;
  return count;
}

// The per-byte step of Jenkins' one-at-a-time hash. The state can be carried from block to block,
// with the same result as one pass over the whole. From 0, a single byte 1 goes through 1 and 1025
// to 1041. Null data leaves the hash unchanged.
uint32_t lfCloudStorageChecksumUpdate(uint32_t hash, const void* data, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; bytes && i < size; ++i) {
    hash += bytes[i];
    hash += hash << 10;
    hash ^= hash >> 6;
  }
  return hash;
}

// Run once, after the last block; feeding more data into a finished hash would give another value
// than hashing it in one go. A state of 0 stays 0, so empty data has checksum 0.
uint32_t lfCloudStorageChecksumFinish(uint32_t hash) {
  hash += hash << 3;
  hash ^= hash >> 11;
  hash += hash << 15;
  return hash;
}

uint32_t lfCloudStorageChecksum(const void* data, uint32_t size) {
  return lfCloudStorageChecksumFinish(lfCloudStorageChecksumUpdate(0, data, size));
}

// ---- Slot files -------------------------------------------------------------

// A save survives a stop at any moment (a kill, a power cut): the new data
// and record are written whole under the temporary names and flushed, then
// the data and then the record are renamed over the final ones, and the
// folder is flushed. Until the record's rename the old pair stays whole;
// the load takes the new pair only when both of its files are whole.
bool lfCloudStorageLocalFile::writeSlotFiles() {
  if (!record) return false;
  // What an earlier write left, the record first: a stop in between never
  // leaves a record of one write beside the data of another.
  lfFileDelete(metadataPath, false);
  lfFileDelete(dataPath, false);
  uint32_t dataWritten = 0;
  bool synced = true;
  {
    FileHandle file(dataPath, LF_FILE_WRITE | LF_FILE_TRUNCATE);
    if (!file.isOpen()) return false;
    // Empty data is a valid save: nothing is written, and the count of 0 still equals dataSize in
    // the check below.
    if (dataSize) dataWritten = lfFileWrite(file.get(), dataSize, data);
    synced = lfFileSync(file.get());
    // The time comes from the data file just written, so it must be taken before the record is
    // encoded, or the record on disk would carry the old time.
    if (!keepTimestamp) record->timestamp = uint32_t(lfFileGetModificationTime(file.get()));
  }
  uint32_t metaWritten = 0;
  {
    FileHandle file(metadataPath, LF_FILE_WRITE | LF_FILE_TRUNCATE);
    if (!file.isOpen()) return false;
    // The record fills only the start of the file; the rest is zero padding up to the fixed size
    // that readWholePair checks.
    uint8_t bytes[kCloudMetaFileSize] = {};
    record->encode(bytes);
    metaWritten = lfFileWrite(file.get(), kCloudMetaFileSize, bytes);
    // The sync stands first in the condition so that it runs even when the data's sync failed.
    synced = lfFileSync(file.get()) && synced;
  }
  // Any short write or failed flush ends here, before the first rename, so the previous save is
  // still in place under its final names.
  if (dataWritten != dataSize || metaWritten != kCloudMetaFileSize || !synced) return false;
  char finalData[kLfPathCapacity];
  char finalMeta[kLfPathCapacity];
  finalName(dataPath, finalData, sizeof(finalData));
  finalName(metadataPath, finalMeta, sizeof(finalMeta));
  if (!lfFileReplace(dataPath, finalData, false)) return false;
  // If this rename fails, the data is already new while the final record is old. The temporary
  // record is still there, and loadLocalSlot pairs it with the renamed data and completes the
  // step.
  if (!lfFileReplace(metadataPath, finalMeta, false)) return false;
  return lfSyncFolderOf(finalMeta, false);
}

// True as soon as one byte was read, so a short read is told apart only by bytesRead. Empty data,
// a missing buffer or an unopened file give false and a count of 0.
bool lfCloudStorageLocalFile::readSlotData(uint32_t* bytesRead) {
  uint32_t read = 0;
  FileHandle file(dataPath);
  if (file.isOpen() && readBuffer && dataSize) read = lfFileRead(file.get(), dataSize, readBuffer);
  if (bytesRead) *bytesRead = read;
  return read > 0;
}

void lfCloudStorageLocalFile::deleteSlotFiles() {
  lfFileDelete(dataPath, false);
  lfFileDelete(metadataPath, false);
  char twin[kLfPathCapacity];
  // The temporary files have to go as well: a whole pair left under those names would be taken by
  // loadLocalSlot as an unfinished write, and the deleted save would come back.
  if (twinName(dataPath, kCloudDataSuffix, kCloudDataTempSuffix, twin, sizeof(twin))) lfFileDelete(twin, false);
  if (twinName(metadataPath, kCloudMetaSuffix, kCloudMetaTempSuffix, twin, sizeof(twin))) lfFileDelete(twin, false);
}

// ---- Slots --------------------------------------------------------------------

bool lfCloudStorageSlots::configure(uint32_t slotCount, uint32_t flags) {
  if (_configured) return false;
  _configured = true;
  _slotCount = slotCount;
  _flags = flags;
  _local.assign(slotCount, lfCloudStorageMetadata{});
  _cloud.assign(slotCount, lfCloudStorageMetadata{});
  _info.assign(slotCount, lfCloudStorageFileInfo{});
  // Without automatic pushes this table stays empty, and computeConflictStatus uses that emptiness
  // as its test before marking a slot.
  if (flags & LF_CLOUDSTORAGE_AUTO_PUSH) _pending.assign(slotCount, 0);
  return true;
}

// Registered user 42 gets the folder "Reg.42" below the root; the anonymous user gets "Anon.0"
// whatever id is passed.
int32_t lfCloudStorageSlots::selectUser(uint64_t userId, bool anonymous) {
  char folder[240];
  lfSnprintf(folder, sizeof(folder), "%s.%llu", anonymous ? "Anon" : "Reg",
             static_cast<unsigned long long>(anonymous ? 0 : userId));
  char path[kLfPathCapacity];
  lfSnprintf(path, sizeof(path), "%s%c%s", kRootFolder, lfGetPathSeparator(), folder);
  int32_t result = 0;
  if (!lfCreateDirectory(path, false)) {
    result = 6;
  } else if ((result = scanUserFolders()) == 0) {
    // The selection changes only after the folder exists and the scan succeeded; a failure before
    // this point keeps the previous user's folder and records. It must precede the load, since
    // slotPath builds its paths from _userFolder.
    lfStrCpy(folder, _userFolder, sizeof(_userFolder));
    result = loadLocalSlots();
  }
  if (!(_flags & LF_CLOUDSTORAGE_ALLOW_ANONYMOUS) && anonymous) clearConflictStatuses();
  return result;
}

namespace {

// The leading decimal digits of text as a 64-bit number (0 without any;
// the largest value when they go beyond 64 bits).
uint64_t parseUserId(const char* text) {
  uint64_t value = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) {
    const uint64_t digit = uint64_t(*c - '0');
    // Tests before multiplying, so the value cannot wrap. With 1844674407370955161 so far, a digit
    // 5 still fits and gives exactly UINT64_MAX, while a digit 6 is caught here.
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

// Rebuilds the list of user folders from the directory names: "Reg.42" becomes name "Reg" with id
// 42. Names without a dot are skipped, and the text before the first dot is cut to what
// folder.name holds.
int32_t lfCloudStorageSlots::scanUserFolders() {
  _userFolders.clear();
  if (!lfCreateDirectory(kRootFolder, false)) return 6;
  uint32_t count = 0;
  char** names = nullptr;
  if (!lfListDirectory(kRootFolder, &count, &names, true)) return 6;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = names[i];
    const char* dot = name ? std::strchr(name, '.') : nullptr;
    lfCloudStorageUserFolder folder;
    if (!dot) continue;
    folder.userId = parseUserId(dot + 1);
    size_t length = size_t(dot - name);
    if (length > sizeof(folder.name) - 1) length = sizeof(folder.name) - 1;
    std::memcpy(folder.name, name, length);
    _userFolders.push_back(folder);
  }
  // The names belong to the listing and are released only now, after the loop has copied what it
  // needs from them.
  lfFreeDirectoryList(names, count);
  return 0;
}

// Slot 3 of user 42 has its data in "Slot3.cloudd" inside "Reg.42". A path that does not fit
// becomes empty, since a cut one could name a different file.
void lfCloudStorageSlots::slotPath(uint32_t slot, const char* suffix, char* out, uint32_t size) const {
  const char separator = lfGetPathSeparator();
  if (lfSnprintf(out, int32_t(size), "%s%c%s%cSlot%u%s", kRootFolder, separator, _userFolder, separator, slot,
                 suffix) >= int32_t(size))
    out[0] = 0;
}

namespace {

bool fileExists(const char* relative) {
  char full[kLfPathCapacity];
  return lfBuildPath(relative, false, full, sizeof(full)) && lfFileExists(full);
}

// Reads a slot's record and checks its data against it: the record file is
// 1024 bytes, the data file is there with the record's size and the
// record's checksum. False with the reason otherwise.
bool readWholePair(const char* metaPath, const char* dataPath, lfCloudStorageMetadata* out, std::string* why) {
  FileHandle meta(metaPath);
  if (!meta.isOpen()) {
    *why = "its record cannot be read";
    return false;
  }
  // The size is checked before the content, which catches a record file whose write was cut short.
  const uint32_t metaSize = lfFileGetSize(meta.get());
  if (metaSize != kCloudMetaFileSize) {
    *why = "its record file holds " + std::to_string(metaSize) + " bytes, not " + std::to_string(kCloudMetaFileSize);
    return false;
  }
  lfCloudStorageMetadata record;
  if (!readRecord(meta, &record)) {
    *why = "its record cannot be read";
    return false;
  }
  FileHandle data(dataPath);
  if (!data.isOpen()) {
    *why = "its data file is missing";
    return false;
  }
  const uint32_t dataSize = lfFileGetSize(data.get());
  if (dataSize != record.dataSize) {
    *why = "its data file holds " + std::to_string(dataSize) + " bytes where the record says " +
           std::to_string(record.dataSize);
    return false;
  }
  // The data is hashed in blocks so that a save of any size needs only this fixed buffer: 40000
  // bytes are read as 16384, 16384 and 7232. An empty file skips the loop and needs a record
  // checksum of 0.
  uint32_t hash = 0;
  uint8_t block[16384];
  uint32_t left = dataSize;
  while (left) {
    const uint32_t wanted = left < sizeof(block) ? left : uint32_t(sizeof(block));
    if (lfFileRead(data.get(), wanted, block) != wanted) {
      *why = "its data file cannot be read";
      return false;
    }
    hash = lfCloudStorageChecksumUpdate(hash, block, wanted);
    left -= wanted;
  }
  if (lfCloudStorageChecksumFinish(hash) != record.checksum) {
    *why = "its data does not match the record's checksum";
    return false;
  }
  *out = record;
  return true;
}

}  // namespace

// The record is written only when a whole pair was found. An empty slot also answers 0 and leaves
// it alone, so the caller clears it beforehand, as loadLocalSlots does.
int32_t lfCloudStorageSlots::loadLocalSlot(uint32_t slot, lfCloudStorageMetadata* record) const {
  char meta[kLfPathCapacity], metaTemp[kLfPathCapacity], data[kLfPathCapacity], dataTemp[kLfPathCapacity];
  slotPath(slot, kCloudMetaSuffix, meta, sizeof(meta));
  slotPath(slot, kCloudMetaTempSuffix, metaTemp, sizeof(metaTemp));
  slotPath(slot, kCloudDataSuffix, data, sizeof(data));
  slotPath(slot, kCloudDataTempSuffix, dataTemp, sizeof(dataTemp));
  const bool hasMeta = fileExists(meta);
  const bool hasTemp = fileExists(metaTemp);
  if (!hasMeta && !hasTemp) return 0;
  std::string why;
  if (hasTemp) {
    // A write that stopped after both new files were whole: its data is
    // still under the temporary name, or already renamed into place. It
    // is finished as the write would have: data, then record.
    const bool dataStillTemporary = fileExists(dataTemp);
    lfCloudStorageMetadata fresh;
    // If the temporary data is gone, its rename had already happened, and the temporary record is
    // checked against the final data file instead. A pair that fails the check is passed over, and
    // the older final pair is tried below.
    if (readWholePair(metaTemp, dataStillTemporary ? dataTemp : data, &fresh, &why)) {
      if (dataStillTemporary && !lfFileReplace(dataTemp, data, false)) return 6;
      if (!lfFileReplace(metaTemp, meta, false)) return 6;
      lfSyncFolderOf(meta, false);
      *record = fresh;
      return 0;
    }
  }
  // A first write that stopped before its files were whole: the slot is
  // still empty.
  if (!hasMeta) return 0;
  lfCloudStorageMetadata kept;
  if (!readWholePair(meta, data, &kept, &why)) {
    NH_LOG_WARNING("loamfast", "The save slot %s%s is damaged (%s); it is not used.", getDocumentsDirectory(), meta,
                   why.c_str());
    return 6;
  }
  *record = kept;
  return 0;
}

int32_t lfCloudStorageSlots::loadLocalSlots() {
  if (!_userFolder[0]) return 0;
  for (auto& record : _local) record.clear();
  for (uint32_t i = 0; i < _slotCount; ++i) {
    int32_t result = loadLocalSlot(i, &_local[i]);
    // The first slot that fails ends the load: the slots after it stay cleared, and their
    // information is not refreshed.
    if (result != 0) return result;
    refreshFileInfo(i);
  }
  return 0;
}

void lfCloudStorageSlots::setCloudMetadata(uint32_t slot, const nhFileMetaData& file) {
  if (slot >= _slotCount) return;
  // A listing entry whose metadata is no valid record empties the cloud side of the slot instead
  // of leaving an older entry there.
  if (!_cloud[slot].setFromFileInfo(file)) _cloud[slot].clear();
}

// The category of a listed file is its slot number; entries beyond the slot count are skipped, and
// of two with the same category the later one stays. Slots not listed keep their cloud record. The
// count is limited to the capacity of the results array, as it may be larger than what was
// delivered.
void lfCloudStorageSlots::applyCloudListing(const nhFileMetaData* results, uint32_t count, uint32_t capacity) {
  if (!results) return;
  if (count > capacity) count = capacity;
  for (uint32_t i = 0; i < count; ++i)
    if (results[i].category < _slotCount) setCloudMetadata(results[i].category, results[i]);
}

// Classifies each slot by which sides are in use, then moves records until equal names share a
// slot: first the slots whose two names differ, then those with only a local file, then those with
// only a cloud file. The classes steer these passes and are kept in step with each move.
void lfCloudStorageSlots::reconcileSlots() {
  std::vector<int32_t> classes(_slotCount, SLOTRECONCILE_UNUSED_BOTH);
  int32_t matches = 0, mismatches = 0, localOnly = 0;
  for (uint32_t i = 0; i < _slotCount; ++i) {
    const bool local = !_local[i].isEmpty();
    const bool cloud = !_cloud[i].isEmpty();
    if (!local && !cloud) {
      classes[i] = SLOTRECONCILE_UNUSED_BOTH;
    } else if (!local) {
      classes[i] = SLOTRECONCILE_CLOUD_ONLY;
    } else if (!cloud) {
      classes[i] = SLOTRECONCILE_LOCAL_ONLY;
      ++localOnly;
    } else if (namesEqual(_local[i].fileName, _cloud[i].fileName)) {
      classes[i] = SLOTRECONCILE_FILENAME_MATCH;
      ++matches;
    } else {
      classes[i] = SLOTRECONCILE_FILENAME_MISMATCH;
      ++mismatches;
    }
  }
  // Each walk that resolves something at its last slot starts another; the
  // count falls with every resolution, so the walks end.
  while (mismatches > 0) {
    int32_t last = 0;
    for (uint32_t i = 0; i < _slotCount; ++i) {
      // Returns how many mismatches the step settled, 0 to 2. With local names A, B, C against
      // cloud names B, C, A, slot 0 takes B from slot 1 and settles one; slot 1, now holding A,
      // exchanges with slot 2 and settles the other two.
      last = resolveNameMismatch(i, classes.data());
      mismatches -= last;
    }
    if (mismatches <= 0 || last == 0) break;
  }
  if (localOnly) {
    for (uint32_t i = 0; i < _slotCount; ++i) {
      if (classes[i] != SLOTRECONCILE_LOCAL_ONLY) continue;
      // From here on the class only says that the slot has been dealt with. Even if no cloud
      // record is found below, computeConflictStatus sees the empty cloud side and reports a
      // local-only file.
      classes[i] = SLOTRECONCILE_FILENAME_MATCH;
      if (_cloud[i].hasName(_local[i].fileName)) continue;
      for (uint32_t j = 0; j < _slotCount; ++j) {
        if (j != i && _cloud[j].hasName(_local[i].fileName)) {
          // Here the cloud record moves to the local file's slot, in memory alone, so no save file
          // has to be renamed.
          std::swap(_cloud[i], _cloud[j]);
          break;
        }
      }
    }
  }
  if (matches) {
    for (uint32_t i = 0; i < _slotCount; ++i) {
      if (classes[i] != SLOTRECONCILE_CLOUD_ONLY) continue;
      classes[i] = SLOTRECONCILE_FILENAME_MATCH;
      if (_local[i].hasName(_cloud[i].fileName)) continue;
      for (uint32_t j = 0; j < _slotCount; ++j) {
        if (j != i && _local[j].hasName(_cloud[i].fileName)) {
          // The other direction: the local save moves to the slot where the cloud keeps the file,
          // and its files on disk move with it.
          swapLocalSlots(i, j);
          break;
        }
      }
    }
  }
  // Comes last because the moves above change which records face each other, and the status is
  // derived from the final pairs.
  for (uint32_t i = 0; i < _slotCount; ++i) computeConflictStatus(i, classes.data());
}

int32_t lfCloudStorageSlots::resolveNameMismatch(uint32_t a, int32_t* classes) {
  if (a >= _slotCount || classes[a] != SLOTRECONCILE_FILENAME_MISMATCH) return 0;
  for (uint32_t i = 0; i < _slotCount; ++i) {
    if (i == a) continue;
    if (classes[i] == SLOTRECONCILE_CLOUD_ONLY && _cloud[i].hasName(_local[a].fileName)) {
      // Slot i had no local save, so after the exchange slot a has none either and is left with
      // its own cloud record only.
      classes[a] = SLOTRECONCILE_CLOUD_ONLY;
      classes[i] = SLOTRECONCILE_FILENAME_MATCH;
      swapLocalSlots(a, i);
      return 1;
    }
    if (classes[i] != SLOTRECONCILE_FILENAME_MISMATCH) continue;
    const bool c = _cloud[i].hasName(_local[a].fileName);
    const bool d = _cloud[a].hasName(_local[i].fileName);
    if (!c && !d) continue;
    int32_t result = 1;
    // Both saves land beside their own cloud records, so two mismatches end at once. In the
    // one-sided cases below the other slot stays a mismatch and can be resolved by a later step.
    if (c && d) {
      classes[a] = classes[i] = SLOTRECONCILE_FILENAME_MATCH;
      result = 2;
    } else if (c) {
      classes[i] = SLOTRECONCILE_FILENAME_MATCH;
    } else {
      classes[a] = SLOTRECONCILE_FILENAME_MATCH;
    }
    swapLocalSlots(a, i);
    return result;
  }
  return 0;
}

// Exchanges the local saves of two slots, the records and the files together; the cloud records
// stay where they are. The entries of _info are not exchanged, so they have to be computed again
// afterwards.
void lfCloudStorageSlots::swapLocalSlots(uint32_t a, uint32_t b) {
  if (a >= _slotCount || b >= _slotCount || a == b) return;
  std::swap(_local[a], _local[b]);
  struct Pair {
    const char* final;
    const char* scratch;
  };
  for (Pair pair : {Pair{kCloudDataSuffix, kCloudDataTempSuffix}, Pair{kCloudMetaSuffix, kCloudMetaTempSuffix}}) {
    char aFinal[kLfPathCapacity], aScratch[kLfPathCapacity], bFinal[kLfPathCapacity];
    slotPath(a, pair.final, aFinal, sizeof(aFinal));
    slotPath(a, pair.scratch, aScratch, sizeof(aScratch));
    slotPath(b, pair.final, bFinal, sizeof(bFinal));
    // When slot a has no file of this kind, a leftover under the scratch name would otherwise be
    // moved into slot b by the third rename.
    lfFileDelete(aScratch, false);
    lfFileRename(aFinal, aScratch, false);
    lfFileRename(bFinal, aFinal, false);
    lfFileRename(aScratch, bFinal, false);
  }
}

// With null classes the test for different file names is skipped and the two records are compared
// as they stand.
void lfCloudStorageSlots::computeConflictStatus(uint32_t slot, const int32_t* classes) {
  lfCloudStorageFileInfo& info = _info[slot];
  lfCloudStorageMetadata& local = _local[slot];
  const lfCloudStorageMetadata& cloud = _cloud[slot];
  if (classes && classes[slot] == SLOTRECONCILE_FILENAME_MISMATCH) {
    info.fileConflictStatus = LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_CLOUD_DIFFERENT_FILES;
  } else if (local.isEmpty() && cloud.isEmpty()) {
    info.fileConflictStatus = LF_CLOUDSTORAGE_FILECONFLICT_NO_FILE;
  } else {
    local.fileId = cloud.fileId;
    info.fileId = cloud.fileId;
    const bool otherDevice = lfStrNICmp(local.deviceName, cloud.deviceName, kCloudDeviceNameSize) != 0;
    if (local.isEmpty()) {
      info.fileConflictStatus = LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_CLOUD;
      // The cloud's record stands in for the missing local one, so findLocalSlot finds the file by
      // name and findFreeSlot does not give the slot away, although no data is on disk yet.
      local = cloud;
    } else if (cloud.isEmpty()) {
      info.fileConflictStatus = LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_LOCAL;
      return;
    } else if (local.timestamp == cloud.timestamp) {
      info.fileConflictStatus = LF_CLOUDSTORAGE_FILECONFLICT_NONE;
    } else if (local.timestamp < cloud.timestamp) {
      info.fileConflictStatus = otherDevice ? LF_CLOUDSTORAGE_FILECONFLICT_CLOUD_IS_NEWER_DIFFERENT_DEVICE
                                            : LF_CLOUDSTORAGE_FILECONFLICT_CLOUD_IS_NEWER_SAME_DEVICE;
    } else if (otherDevice) {
      info.fileConflictStatus = LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_DIFFERENT_DEVICE;
    } else {
      info.fileConflictStatus = LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_SAME_DEVICE;
      // The cloud still holds what this slot pushed last, so the newer local save merely continues
      // it and is marked for pushing. With cloud time 100, local time 160 and a pushed checksum of
      // 7, a cloud checksum of 7 means no conflict, while 9 keeps the newer-local status. Strict
      // conflicts turn this shortcut off.
      if (cloud.checksum == local.pushedChecksum && !(_flags & LF_CLOUDSTORAGE_STRICT_CONFLICTS)) {
        info.fileConflictStatus = LF_CLOUDSTORAGE_FILECONFLICT_NONE;
        if (!_pending.empty()) _pending[slot] = 1;
      }
    }
  }
  refreshFileInfo(slot);
}

// Copies sizes, times, device name and game metadata from both records; the conflict status and
// file id are left to computeConflictStatus. It has to run again after a record changes, as the
// information is a copy.
void lfCloudStorageSlots::refreshFileInfo(uint32_t slot) {
  if (slot >= _slotCount) return;
  lfCloudStorageFileInfo& info = _info[slot];
  const lfCloudStorageMetadata& local = _local[slot];
  const lfCloudStorageMetadata& cloud = _cloud[slot];
  // The cloud's size counts only once its metadata has arrived and is not 0; otherwise the local
  // size is shown.
  info.fileSize = _cloudMetadataReceived && cloud.dataSize ? cloud.dataSize : local.dataSize;
  info.localFileSize = local.dataSize;
  info.cloudMetadataSize = cloud.gameMetadataLength();
  info.localMetadataSize = local.gameMetadataLength();
  info.lastPushedTimestamp = local.timestamp;
  info.cloudLastPushedTimestamp = cloud.timestamp;
  lfStrCpy(cloud.deviceName[0] ? cloud.deviceName : "NO DEVICE", info.lastPushedDeviceName,
           sizeof(info.lastPushedDeviceName));
  std::memcpy(info.cloudMetadata, cloud.metadata, kCloudGameMetadataSize);
  std::memcpy(info.localMetadata, local.metadata, kCloudGameMetadataSize);
}

void lfCloudStorageSlots::clearConflictStatuses() {
  for (auto& info : _info) info.fileConflictStatus = LF_CLOUDSTORAGE_FILECONFLICT_NONE;
}

int32_t lfCloudStorageSlots::findLocalSlot(const char* name) const {
  for (uint32_t i = 0; i < _slotCount; ++i)
    if (_local[i].hasName(name)) return int32_t(i);
  return -1;
}

// Gives the position in the cloud table, which after reconcileSlots can differ from the category
// the file was listed under.
int32_t lfCloudStorageSlots::findCloudSlot(const char* name) const {
  for (uint32_t i = 0; i < _slotCount; ++i)
    if (_cloud[i].hasName(name)) return int32_t(i);
  return -1;
}

// A slot without a local save is still taken when the cloud has a file there, but this is known
// only after the cloud metadata arrived; before that the local side alone decides. Answers -1 when
// no slot is free.
int32_t lfCloudStorageSlots::findFreeSlot() const {
  for (uint32_t i = 0; i < _slotCount; ++i)
    if (_local[i].isEmpty() && !(_cloudMetadataReceived && !_cloud[i].isEmpty())) return int32_t(i);
  return -1;
}

}  // namespace loamfast
