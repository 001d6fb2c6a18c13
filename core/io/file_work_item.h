#pragma once

#include <atomic>
#include <cstdint>

#include "core/io/storage_object.h"
#include "core/runtime/text/string_ref.h"
#include "core/object/registration/class_registration_macros.h"

// One queued file request: its operation type, its arguments and its state.
//
// Status: 0 pending -> 1 in progress (optional) -> final (2 done, or an error
// code >= 3). A device never changes a final status again. Device threads
// write _status and _bytesProcessed; everybody else reads _status with an
// acquire load.
//
// Registration of the reflected class joins it with the meta registry.

namespace Core {

class kwFileDescriptor;

enum kwFileWorkItemType : uint8_t {
  kFileWorkExists = 1,
  kFileWorkOpen = 2,
  kFileWorkClose = 3,
  kFileWorkRead = 4,
  kFileWorkWrite = 5,
  kFileWorkMakeDirectory = 6,
  kFileWorkRemoveDirectory = 7,
  kFileWorkListFiles = 8,
  kFileWorkListFilesWithSizes = 9,
  kFileWorkRemove = 10,
  kFileWorkType11 = 11,
  kFileWorkType12 = 12,
};

enum kwFileWorkItemStatus : uint8_t {
  kFileStatusPending = 0,
  kFileStatusInProgress = 1,
  kFileStatusDone = 2,
  kFileStatusNoDevice = 3,         // no device, or the device is not active
  kFileStatusNotFound = 4,         // also an invalid path, or not a directory
  kFileStatusTooManyOpenFiles = 5,
  kFileStatusBadHandle = 6,        // also a close without a handle
  kFileStatusOutOfMemory = 7,
  kFileStatusNoSpace = 8,
  kFileStatusAccessDenied = 11,    // write to a read-only entry or location
  kFileStatusAlreadyExists = 13,
  kFileStatusNotSupported = 15,    // not supported by the platform
  kFileStatusFailed = 18,          // failed, or not supported by the device
};

// _flags bits.
enum kwFileWorkItemFlags : uint8_t {
  kFileFlagRead = 0x01,
  kFileFlagWrite = 0x02,
  kFileFlagRecursive = 0x04,
  kFileFlagServedByBuffer = 0x10,
  kFileFlagListFiles = 0x20,
  kFileFlagListDirectories = 0x40,
};

#define KW_FIELDS_kwFileWorkItem(F) \
  F(_file, kwObjectRefMetaField, kwRefersTo<kwFileDescriptor>()) \
  F(_buffer, kwRawRefMetaField) \
  F(_offset, kwUnsignedLongMetaField) \
  F(_size, kwUnsignedIntMetaField) \
  F(_bytesProcessed, kwUnsignedIntMetaField) \
  F(_type, kwUnsignedCharMetaField) \
  F(_priority, kwUnsignedCharMetaField) \
  F(_flags, kwUnsignedCharMetaField) \
  F(_status, kwUnsignedCharMetaField) \
  F(_path, kwStringMetaField) \
  F(_id, kwIntMetaField)

class kwFileWorkItem : public kwStorageObject {
  KW_CLASS_VIA(kwFileWorkItem, kwObject, kwStorageObject, KW_FIELDS_kwFileWorkItem)
 public:
  kwFileWorkItem() = default;
  ~kwFileWorkItem() override;

  // Clears every field for reuse (the descriptor reference is dropped).
  void reset();

  kwFileDescriptor* getFile() const { return _file; }
  // Stores a counted reference (the old one is dropped).
  void setFile(kwFileDescriptor* file);

  uint8_t getStatus() const { return _status.load(std::memory_order_acquire); }
  void setStatus(uint8_t status) { _status.store(status, std::memory_order_release); }
  bool isFinal() const { return getStatus() >= kFileStatusDone; }
  bool isPending() const { return getStatus() == kFileStatusPending; }
  bool isInProgress() const { return getStatus() == kFileStatusInProgress; }
  bool succeeded() const { return getStatus() == kFileStatusDone; }
  // Sets the status and answers 0 for 2, else 1 (the device operations'
  // return value).
  int finish(uint8_t status) {
    setStatus(status);
    return status == kFileStatusDone ? 0 : 1;
  }

  // Registered fields, in order.
  kwFileDescriptor* _file = nullptr;  // counted; none for exists, directory and list operations
  void* _buffer = nullptr;            // caller memory, or the kwStringRefList of a list request
  uint64_t _offset = 0;               // byte offset within the file (relative to the descriptor)
  uint32_t _size = 0;                 // bytes to read or write
  std::atomic<uint32_t> _bytesProcessed{0};
  uint8_t _type = 0;                  // kwFileWorkItemType
  uint8_t _priority = 0;              // copied into auxiliary items made for this item
  uint8_t _flags = 0;                 // kwFileWorkItemFlags
  std::atomic<uint8_t> _status{kFileStatusPending};
  kwStringRef _path;                  // native path of the request
  int32_t _id = 0;

  uint32_t getBytesProcessed() const { return _bytesProcessed.load(std::memory_order_acquire); }
  void setBytesProcessed(uint32_t n) { _bytesProcessed.store(n, std::memory_order_release); }
};

}  // namespace Core
