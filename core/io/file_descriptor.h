#pragma once

#include <cstdint>

#include "core/io/storage_object.h"
#include "core/runtime/text/string_ref.h"
#include "core/object/registration/class_registration_macros.h"

// An open file: what a device learnt at open and the handle it works with.
//
// Host note: `_handle` is pointer-sized (the 32-bit platform kept it in 32
// bits): it holds a native file descriptor, or a device's own record (the
// memory device's entry). -1 means no handle.
//
// Registration of the reflected class joins it with the meta registry.

namespace Core {

class kwStorageDevice;

// No handle: every bit set (the 32-bit platform's 0xFFFFFFFF, widened).
constexpr intptr_t kwFileDescriptorNoHandle = -1;

#define KW_FIELDS_kwFileDescriptor(F) \
  F(_path, kwStringMetaField) \
  F(_id, kwUnsignedIntMetaField, kwDefault(0xFFFFFFFFu)) \
  F(_position, kwUnsignedLongMetaField) \
  F(_size, kwUnsignedLongMetaField) \
  F(_handle, kwRawRefMetaField, kwDefault(reinterpret_cast<void*>(kwFileDescriptorNoHandle))) \
  F(_device, kwObjectRefMetaField, kwRefersTo<kwStorageDevice>(), kwNotCounted())

class kwFileDescriptor : public kwStorageObject {
  KW_CLASS_VIA(kwFileDescriptor, kwObject, kwStorageObject, KW_FIELDS_kwFileDescriptor)
 public:
  static constexpr intptr_t kNoHandle = kwFileDescriptorNoHandle;

  kwFileDescriptor() = default;
  ~kwFileDescriptor() override;

  kwStorageDevice* getDevice() const { return _device; }
  // Stores a counted reference (the old one is dropped).
  void setDevice(kwStorageDevice* device);
  bool hasHandle() const { return _handle != kNoHandle; }

  // Registered fields, in order.
  kwStringRef _path;            // the path as the caller gave it
  int32_t _id = -1;             // archives: the file's path hash
  uint64_t _position = 0;       // offset of the file's first byte in the native file
  uint64_t _size = 0;           // size learnt at open, grown by writes
  intptr_t _handle = kNoHandle; // the device's handle
  kwStorageDevice* _device = nullptr;  // counted here; registered not counted

 protected:
  // Drops the device before the registered fields are cleared.
  void userRelease() override;
};

}  // namespace Core
