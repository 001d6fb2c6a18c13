#pragma once

#include <cstdint>

#include "online/sdk/nhCore/nh_byte_buffer.h"

// A byte buffer whose allocation keeps room for the lobby connection's frame
// header in front of the payload and for cipher padding behind it, so that a
// message is framed, signed and enciphered in place. For a payload capacity
// of n bytes (n > 0):
//   L = n + 4 rounded up to a multiple of 8 (check field, payload, padding)
//   padding length = L - n - 4 (0 to 7)
//   raw allocation = L + 10 bytes, data start = raw + 14, size = n
//   [14 bytes header room | n bytes payload | padding]
// The header size says how many of the 14 bytes before the data start a
// frame uses. With n = 0 nothing is allocated (counting mode). A raw area of
// up to kInlineRoom bytes (most requests and replies) lies inside the buffer
// object itself, so that a small message costs one allocation, not two.
class nhTaskByteBuffer : public nhByteBuffer {
 public:
  static constexpr uint32_t kHeaderRoom = 14;
  static constexpr uint32_t kInlineRoom = 96;

  nhTaskByteBuffer(uint32_t payloadCapacity, bool typeChecked);
  // With allocateEmpty, a capacity of 0 still gets its header room and an
  // empty data area (a received message that is only its type byte).
  nhTaskByteBuffer(uint32_t payloadCapacity, bool typeChecked, bool allocateEmpty);
  // A copy of bytes at the data start; read and write position stay there.
  nhTaskByteBuffer(const void* bytes, uint32_t count, bool typeChecked);
  ~nhTaskByteBuffer() override;
  nhTaskByteBuffer(const nhTaskByteBuffer&) = delete;
  nhTaskByteBuffer& operator=(const nhTaskByteBuffer&) = delete;

  bool allocateBuffer() override;
  // Grows the payload capacity to n bytes (never shrinks), keeping the
  // header room, the bytes so far and the read and write positions. The
  // data pointers change: pointers into the old allocation are stale
  // afterwards. False (nothing changed) without an allocation or when the
  // memory is not there.
  bool growPayload(uint32_t n);
  // Starts over as a buffer made with (payloadCapacity, typeChecked,
  // allocateEmpty = true): a grown allocation is given back, positions,
  // header size and flags are as new. Only for a buffer no one else holds.
  // False (and an empty buffer) when the memory is not there.
  bool reset(uint32_t payloadCapacity, bool typeChecked);

  void setHeaderSize(uint32_t n) { _headerSize = n < kHeaderRoom ? n : kHeaderRoom; }
  uint32_t getHeaderSize() const { return _headerSize; }
  // Data start - header size; null without an allocation.
  uint8_t* getHeaderStart() const { return _rawAllocation ? _dataStart - _headerSize : nullptr; }
  uint32_t getPaddingLength() const { return _paddingLength; }
  uint32_t getRawAllocationSize() const { return _rawAllocationSize; }

  // The enciphered length L for a payload of n bytes.
  static uint64_t getCipheredLength(uint32_t n) { return (uint64_t(n) + 4 + 7) / 8 * 8; }

 private:
  bool allocateFor(uint32_t n);
  bool isInline() const { return _rawAllocation == _inline; }

  uint8_t* _rawAllocation = nullptr;
  uint32_t _rawAllocationSize = 0;
  uint32_t _headerSize = 0;  // at most kHeaderRoom
  uint32_t _paddingLength = 0;
  alignas(16) uint8_t _inline[kInlineRoom];  // the raw area of a small message
};
