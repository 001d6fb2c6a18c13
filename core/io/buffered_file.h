#pragma once

#include "core/io/file.h"
#include "core/object/containers/memory_block.h"
#include "core/object/registration/class_registration_macros.h"

// A file with a 4096-byte read buffer for readers that take many small
// pieces: a read that the buffer cannot serve refills it with one device
// read at the current offset; a read of more than the buffer goes straight
// to the device. A write empties the buffer, so that no stale bytes are read
// back.
//
// The buffer is a memory block (_buffer, untyped bytes) taken at the first
// open from the file's own pool (kwStorageFallbackPool for a file that is in
// none) and
// given back at close and when the file goes; the field does not free it.
//
// Registration of the reflected class joins it with the meta registry.

namespace Core {

#define KW_FIELDS_kwBufferedFile(F)  \
  F(_buffer, kwMemoryRefMetaField) \
  F(_bufferPos, kwLongMetaField)   \
  F(_bufferLen, kwLongMetaField)

class kwBufferedFile : public kwFile {
  KW_CLASS(kwBufferedFile, kwFile, KW_FIELDS_kwBufferedFile)
 public:
  static constexpr uint64_t kBufferSize = 4096;
  static constexpr unsigned kBufferAlignment = 128;

  kwBufferedFile() = default;
  ~kwBufferedFile() override;
  // Closes an open file and gives the buffer back.
  void userRelease() override;

  int open(const char* path, int mode) override;
  int close() override;
  uint64_t read(void* buffer, uint64_t size) override;
  uint64_t write(const void* buffer, uint64_t size) override;

  // Registered fields after kwFile's, in order.
  kwMemory _buffer;         // kBufferSize bytes, from the first open to close
  int64_t _bufferPos = -1;  // file position of the buffer's first byte; -1 when empty
  int64_t _bufferLen = 0;   // valid bytes in the buffer

 private:
  void freeBuffer();
  char* bufferData() const { return static_cast<char*>(_buffer.getData()); }
};

}  // namespace Core
