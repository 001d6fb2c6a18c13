#pragma once

#include <cstdint>

#include "online/sdk/nhCore/nh_byte_buffer.h"
#include "online/sdk/nhCore/nh_ref_counted.h"

// The interface of a result record that a remote task's reply fills. A
// record reads its fields from the typed reply buffer in the order of its
// wire layout. getSizeOf is the size of one object of the class, the stride
// of a contiguous array of results.
class nhTaskResult {
 public:
  virtual ~nhTaskResult() = default;
  virtual bool deserialize(const nhReference<nhByteBuffer>& buffer) = 0;
  virtual uint32_t getSizeOf() const = 0;
};

// A session id: a blob of 8 bytes.
class nhSessionID : public nhTaskResult {
 public:
  static constexpr uint32_t kSize = 8;
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  bool serialize(const nhReference<nhByteBuffer>& buffer) const;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint8_t bytes[kSize] = {};
};

// A mail: UInt64 id, then a blob read into the caller's buffer. length is
// the buffer's capacity going in and the blob's size coming out (which may
// be larger than what was stored).
class nhMailData : public nhTaskResult {
 public:
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  void* data = nullptr;
  uint32_t length = 0;
  uint64_t id = 0;
};

// A file's bytes: a blob read into the caller's buffer (length as above).
class nhFileData : public nhTaskResult {
 public:
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  void* data = nullptr;
  uint32_t length = 0;
};

// A stored file's description. Wire order: UInt32 file size, UInt64 file
// id, UInt32 created, UInt32 modified, Bool visibility, UInt64 owner id,
// String (capacity 128) file name.
class nhFileInfo : public nhTaskResult {
 public:
  static constexpr uint32_t kFileNameSize = 128;
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint64_t fileId = 0;
  uint32_t created = 0;
  uint32_t modified = 0;
  int32_t visibility = 2;  // 2 until read; 0 after a failed read that did not reach it
  uint64_t ownerId = 0;
  char fileName[kFileNameSize] = {};
  uint32_t fileSize = 0;
};
