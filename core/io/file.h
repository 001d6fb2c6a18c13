#pragma once

#include <cstdint>

#include "core/io/storage_object.h"
#include "core/object/registration/class_registration_macros.h"

// A file as a blocking stream over the file context: open a path with a
// mode, read, write, seek, close. Every operation is one blocking work item.
//
// States: closed (no descriptor, _offset -1) -> open (descriptor, _offset
// from 0) -> closed; a file object can be opened again. Destroying an open
// file closes it.
//
// Registration of the reflected class joins it with the meta registry.

namespace Core {

class kwFileDescriptor;

#define KW_FIELDS_kwFile(F) \
  F(_file, kwObjectRefMetaField, kwRefersTo<kwFileDescriptor>(), kwNotPersistent()) \
  F(_mode, kwEnumMetaField, kwEnumOf{&getFileModeMetaEnum}) \
  F(_offset, kwLongMetaField)

class kwFile : public kwStorageObject {
  KW_CLASS_VIA(kwFile, kwObject, kwStorageObject, KW_FIELDS_kwFile)
 public:
  // The low two bits are the access bits handed to the device; the text bit
  // stays here.
  enum Mode : int {
    kModeRead = 1,
    kModeWrite = 2,
    kModeReadWrite = 3,
    kModeText = 4,
    kModeReadText = 5,
    kModeWriteText = 6,
    kModeReadWriteText = 7,
  };

  kwFile() = default;
  ~kwFile() override;

  // Virtual operations, in slot order after the kwObject operations.
  // 0 when the open finished with status 2; otherwise the file stays closed
  // and 1 is returned.
  virtual int open(const char* path, int mode);
  // 1 unless the close finished with status 2 (also without a descriptor).
  virtual int close();
  // Bytes moved; fewer than asked at the end of the file or on a device
  // error, 0 without a descriptor.
  virtual uint64_t read(void* buffer, uint64_t size);
  virtual uint64_t write(const void* buffer, uint64_t size);
  // origin 0: start, 1: current offset, 2: end. 1 (and no change) for
  // another origin, no descriptor or a negative result.
  virtual int seek(int64_t offset, int origin);
  virtual int64_t tell() const { return _offset; }
  virtual uint64_t getSize() const;
  virtual const char* getPath() const;

  bool isOpen() const { return _file != nullptr; }
  kwFileDescriptor* getDescriptor() const { return _file; }
  // Opens on a descriptor the caller made (takes a reference to it).
  void attachDescriptor(kwFileDescriptor* file, int mode);
  // The status of the last failed or finished work item (0 before any).
  int getLastStatus() const { return _lastStatus; }

  // Registered fields, in order.
  kwFileDescriptor* _file = nullptr;  // counted; none while closed
  int _mode = 0;                      // Mode
  int64_t _offset = -1;               // position of the next read or write

 protected:
  // One blocking read or write of up to size bytes at _offset (split into
  // work items of at most 2^31 bytes); advances _offset.
  uint64_t transfer(void* buffer, uint64_t size, bool writing);

  // Destroying a file closes it, before the registered fields let go of the
  // descriptor.
  void userRelease() override;

  int _lastStatus = 0;  // not registered
};

}  // namespace Core
