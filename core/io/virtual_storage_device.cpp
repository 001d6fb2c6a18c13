/*
 * Presents a path as a device of its own while passing the real work to the device that the file
 * context finds for that path. Initialization takes a reference to that device and tells the
 * physical device beneath it about the mounted folder; release withdraws the note. Plain queries
 * fall back to a fixed answer when there is no underlying device. Item operations also require
 * that device to be active, and otherwise finish the item with an error status.
 */
#include "core/io/virtual_storage_device.h"

#include <climits>

#include "core/io/file_context.h"
#include "core/io/file_work_item.h"

namespace Core {

// Forwards to the underlying device, or answers `otherwise` without one.
#define KW_FORWARD(call, otherwise) return _underlyingDevice != nullptr ? _underlyingDevice->call : (otherwise)
// Forwards an item operation; without an underlying device the item fails
// with status 3.
#define KW_FORWARD_ITEM(call)                                                      \
  if (_underlyingDevice == nullptr || !_underlyingDevice->isActive()) {           \
    return item->finish(kFileStatusNoDevice);                                     \
  }                                                                               \
  return _underlyingDevice->call

// The reference is kept until destruction because userRelease still reaches the physical device
// through it. No reference of its own is taken for _mountedOn.
kwVirtualStorageDevice::~kwVirtualStorageDevice() { kwObjectRelease(_underlyingDevice); }

// While the underlying device (and through it the physical one) is still
// held.
void kwVirtualStorageDevice::userRelease() {
  if (_mountedOn != nullptr) _mountedOn->noteMountedFolder(getNativePath(), false);
  _mountedOn = nullptr;
  kwStorageDevice::userRelease();
}

kwStorageDevice* kwVirtualStorageDevice::instantiate(kwMemoryPool* pool) {
  return kwNewStorageObject<kwVirtualStorageDevice>(pool);
}

// An alignment of 1 puts no constraint on the caller when there is no device to ask.
int kwVirtualStorageDevice::getReadMediaAlignment() const { KW_FORWARD(getReadMediaAlignment(), 1); }
int kwVirtualStorageDevice::getWriteMediaAlignment() const { KW_FORWARD(getWriteMediaAlignment(), 1); }
int kwVirtualStorageDevice::getMemoryAlignment() const { KW_FORWARD(getMemoryAlignment(), 1); }
int kwVirtualStorageDevice::getOptimalTransferSize() const { KW_FORWARD(getOptimalTransferSize(), 1); }
bool kwVirtualStorageDevice::getReadOnly() const { KW_FORWARD(getReadOnly(), true); }
bool kwVirtualStorageDevice::getPaused() const { KW_FORWARD(getPaused(), false); }
uint64_t kwVirtualStorageDevice::getMediaPosition() const { KW_FORWARD(getMediaPosition(), 0); }

int kwVirtualStorageDevice::initialize(const char* path, const char* name) {
  if (kwStorageDevice::initialize(path, name) != 0) return 1;
  kwFileContext* context = kwFileContext::getExistingInstance();
  kwStorageDevice* device = context != nullptr ? context->getStorageDevice(path) : nullptr;
  // Leaving here keeps any earlier underlying device and mount note in place, as neither has been
  // touched yet.
  if (device == nullptr) return 1;
  // The exchange needs the old pointer, so it comes before the field is overwritten.
  kwObjectReplaceRef(_underlyingDevice, device);
  _underlyingDevice = device;
  if (_mountedOn != nullptr) _mountedOn->noteMountedFolder(getNativePath(), false);
  // If the device found is itself virtual, this call passes on down the chain, so the note lands
  // on the device at the bottom.
  _mountedOn = device->getPhysicalDevice();
  if (_mountedOn != nullptr) _mountedOn->noteMountedFolder(getNativePath(), true);
  return 0;
}

// The item macro tests the underlying device's state, not this device's own flag. It expands to
// several statements that return and use a parameter named item, so it has to form the whole
// function body.
int kwVirtualStorageDevice::exists(kwFileWorkItem* item) { KW_FORWARD_ITEM(exists(item)); }
int kwVirtualStorageDevice::open(kwFileWorkItem* item) { KW_FORWARD_ITEM(open(item)); }
int kwVirtualStorageDevice::close(kwFileWorkItem* item) { KW_FORWARD_ITEM(close(item)); }
int kwVirtualStorageDevice::read(kwFileWorkItem* item) { KW_FORWARD_ITEM(read(item)); }
int kwVirtualStorageDevice::write(kwFileWorkItem* item) { KW_FORWARD_ITEM(write(item)); }
int kwVirtualStorageDevice::makeDirectory(kwFileWorkItem* item) { KW_FORWARD_ITEM(makeDirectory(item)); }
int kwVirtualStorageDevice::removeDirectory(kwFileWorkItem* item) { KW_FORWARD_ITEM(removeDirectory(item)); }
int kwVirtualStorageDevice::getFileList(kwFileWorkItem* item) { KW_FORWARD_ITEM(getFileList(item)); }
int kwVirtualStorageDevice::remove(kwFileWorkItem* item) { KW_FORWARD_ITEM(remove(item)); }
// Uses the plain forward, without the active check, so an item can still be aborted after the
// underlying device has been deactivated.
int kwVirtualStorageDevice::abortWorkItem(kwFileWorkItem* item) { KW_FORWARD(abortWorkItem(item), 1); }
int kwVirtualStorageDevice::processType12(kwFileWorkItem* item) { KW_FORWARD_ITEM(processType12(item)); }
int kwVirtualStorageDevice::waitForWorkItem(kwFileWorkItem* item, bool blocking) {
  KW_FORWARD(waitForWorkItem(item, blocking), 0);
}
int kwVirtualStorageDevice::update(bool blocking) { KW_FORWARD(update(blocking), 0); }
// Only this device's flag changes. The underlying device is neither started nor stopped, and
// forwarded items depend on its state alone.
int kwVirtualStorageDevice::activate() {
  _activated = true;
  return 0;
}
int kwVirtualStorageDevice::deactivate() {
  _activated = false;
  return 0;
}
// A queued item goes to the underlying device's queue; a device that is
// gone or inactive fails the item at once (it would never be served).
int kwVirtualStorageDevice::queueWorkItem(kwFileWorkItem* item, bool blocking) {
  KW_FORWARD_ITEM(queueWorkItem(item, blocking));
}
// Goes to the same device that queueWorkItem handed the item to, since no queue is kept here. The
// answer is 1 when there is no such device.
int kwVirtualStorageDevice::dequeueWorkItem(kwFileWorkItem* item) { KW_FORWARD(dequeueWorkItem(item), 1); }
int kwVirtualStorageDevice::cancelWorkItems(kwFileDescriptor* file) { KW_FORWARD(cancelWorkItems(file), 1); }
uint64_t kwVirtualStorageDevice::getFreeSpace() const { KW_FORWARD(getFreeSpace(), 0); }
uint64_t kwVirtualStorageDevice::getUsedSpace() const { KW_FORWARD(getUsedSpace(), 0); }
// Without a device the limits are INT_MAX, which restricts nothing.
int kwVirtualStorageDevice::getPrimaryLimit() const { KW_FORWARD(getPrimaryLimit(), INT_MAX); }
int kwVirtualStorageDevice::getSecondaryLimit() const { KW_FORWARD(getSecondaryLimit(), INT_MAX); }
// A virtual device with nothing beneath it answers with itself rather than null.
kwStorageDevice* kwVirtualStorageDevice::getPhysicalDevice() { KW_FORWARD(getPhysicalDevice(), this); }

#undef KW_FORWARD
#undef KW_FORWARD_ITEM

}  // namespace Core
