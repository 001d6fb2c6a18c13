// Local slot files and cloud listings of any content through loading,
// repair, pairing, the conflict statuses and the file information. Whatever
// the bytes, the slots answer 0 or 6: no crash, no read out of bounds, and
// every length handed to the game stays within its field.
//
// Input: a control byte (bit 0 makes the second slot's meta file a
// temporary one), then pieces of a 16-bit little-endian length and that
// many bytes: per slot its meta file and its data file, then per slot a
// cloud file's metadata and name.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "online/content/cloud/cloud_slots.h"
#include "online/sdk/nhCore/nh_core.h"
#include "online/sdk/nhLobby/nhContentStreaming/nh_content_streaming.h"
#include "online/services/platform/lf_files.h"
#include "platform/directories/directories.h"

using namespace loamfast;

namespace {

constexpr uint32_t kSlots = 3;

bool startFolders() {
  nhCore::init(true);
  std::string base = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  base += "/online_cloud_records_fuzz_" + std::to_string(getpid());
  PlatformDirectories::Directories::setBaseOverride(base.c_str());
  setUpDirectories();
  return true;
}

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  // The next piece; empty once the input ends.
  std::string piece() {
    if (at + 2 > size) return {};
    size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
    at += 2;
    if (length > size - at) length = size - at;
    std::string out(reinterpret_cast<const char*>(data + at), length);
    at += length;
    return out;
  }
};

void writeFile(const lfCloudStorageSlots& slots, uint32_t slot, const char* suffix, const std::string& bytes) {
  char path[256];
  slots.slotPath(slot, suffix, path, sizeof(path));
  std::ofstream out(std::string(getDocumentsDirectory()) + path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

void clearFolder(const lfCloudStorageSlots& slots) {
  static const char* const suffixes[] = {kCloudDataSuffix, kCloudMetaSuffix, kCloudDataTempSuffix,
                                         kCloudMetaTempSuffix};
  for (uint32_t slot = 0; slot < kSlots; ++slot)
    for (const char* suffix : suffixes) {
      char path[256];
      slots.slotPath(slot, suffix, path, sizeof(path));
      lfFileDelete(path, false);
    }
}

void check(const lfCloudStorageSlots& slots) {
  const lfCloudStorageFileInfo* info = slots.fileInfo();
  for (uint32_t i = 0; i < kSlots; ++i) {
    if (info[i].cloudMetadataSize > kCloudGameMetadataSize || info[i].localMetadataSize > kCloudGameMetadataSize)
      std::abort();
    if (info[i].fileConflictStatus < 0 || info[i].fileConflictStatus > 8) std::abort();
    if (strnlen(info[i].lastPushedDeviceName, kCloudDeviceNameSize) >= kCloudDeviceNameSize) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = startFolders();
  if (!started || size == 0 || size > (1u << 16)) return 0;
  lfCloudStorageSlots slots;
  slots.configure(kSlots, LF_CLOUDSTORAGE_AUTO_PUSH);
  if (slots.selectUser(7, false) != 0) return 0;
  clearFolder(slots);
  Reader in{data, size};
  const uint8_t control = data[in.at++];
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    std::string meta = in.piece();
    std::string bytes = in.piece();
    const bool temporary = slot == 1 && (control & 1);
    if (!meta.empty()) writeFile(slots, slot, temporary ? kCloudMetaTempSuffix : kCloudMetaSuffix, meta);
    if (!bytes.empty()) writeFile(slots, slot, temporary ? kCloudDataTempSuffix : kCloudDataSuffix, bytes);
  }
  const int32_t loaded = slots.loadLocalSlots();
  if (loaded != 0 && loaded != 6) std::abort();
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    nhFileMetaData file;
    std::string meta = in.piece();
    std::string name = in.piece();
    file.metaDataSize = uint32_t(meta.size());
    std::memcpy(file.metaData, meta.data(), meta.size() < sizeof(file.metaData) ? meta.size() : sizeof(file.metaData));
    std::memcpy(file.fileName, name.data(), name.size() < sizeof(file.fileName) ? name.size() : sizeof(file.fileName));
    file.fileName[sizeof(file.fileName) - 1] = 0;
    file.fileId = slot + 1;
    file.fileSize = uint32_t(meta.size());
    slots.setCloudMetadata(slot, file);
  }
  slots._cloudMetadataReceived = control & 2;
  slots.reconcileSlots();
  check(slots);
  slots.findFreeSlot();
  slots.findLocalSlot(slots.localRecords()[0].fileName);
  clearFolder(slots);
  return 0;
}
