/*
 * Keeps the counted references from work items to descriptors and from descriptors to devices
 * balanced when they are replaced, dropped early or destroyed.
 */
#include "core/io/file_work_item.h"

#include "core/io/file_descriptor.h"
#include "core/io/storage_device.h"

namespace Core {

kwFileDescriptor::~kwFileDescriptor() { kwObjectRelease(_device); }

void kwFileDescriptor::userRelease() {
  kwStorageObject::userRelease();
  kwObjectRelease(_device);
  // The destructor releases _device again, so a stale pointer would drop the reference twice.
  _device = nullptr;
}

void kwFileDescriptor::setDevice(kwStorageDevice* device) {
  kwStorageDevice* old = _device;
  // Counted before the old one is released, so setting the same device again cannot free it in
  // between.
  kwObjectAddRef(device);
  _device = device;
  kwObjectRelease(old);
}

kwFileWorkItem::~kwFileWorkItem() { kwObjectRelease(_file); }

void kwFileWorkItem::setFile(kwFileDescriptor* file) {
  kwFileDescriptor* old = _file;
  kwObjectAddRef(file);
  _file = file;
  kwObjectRelease(old);
}

void kwFileWorkItem::reset() {
  setFile(nullptr);
  _buffer = nullptr;
  _offset = 0;
  _size = 0;
  setBytesProcessed(0);
  _type = 0;
  _priority = 0;
  _flags = 0;
  setStatus(kFileStatusPending);
  _path.clear();
  _id = 0;
}

}  // namespace Core
