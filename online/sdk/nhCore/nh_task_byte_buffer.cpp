/*
 * Manages the raw area behind a framed message. The constructors, allocateBuffer and reset obtain
 * it through allocateFor, which picks inline or heap memory and points the base class's data, read
 * and write pointers into it; growPayload moves everything to a larger heap area. _rawAllocation
 * stays null while there is no area, and isInline decides whether the area has to be given back to
 * nhMemory.
 */
#include "online/sdk/nhCore/nh_task_byte_buffer.h"

#include <cstring>

#include "online/sdk/nhPlatformLog/nh_log.h"

nhTaskByteBuffer::nhTaskByteBuffer(uint32_t payloadCapacity, bool typeChecked) : nhByteBuffer(0u, typeChecked) {
  _size = payloadCapacity;
  if (payloadCapacity) allocateFor(payloadCapacity);
}

nhTaskByteBuffer::nhTaskByteBuffer(uint32_t payloadCapacity, bool typeChecked, bool allocateEmpty)
    : nhByteBuffer(0u, typeChecked) {
  _size = payloadCapacity;
  if (payloadCapacity || allocateEmpty) allocateFor(payloadCapacity);
}

nhTaskByteBuffer::nhTaskByteBuffer(const void* bytes, uint32_t count, bool typeChecked)
    : nhByteBuffer(0u, typeChecked) {
  _size = bytes ? count : 0;
  if (_size && allocateFor(_size)) std::memcpy(_dataStart, bytes, count);
}

nhTaskByteBuffer::~nhTaskByteBuffer() {
  if (!isInline()) nhMemory::deallocate(_rawAllocation);
}

bool nhTaskByteBuffer::allocateBuffer() {
  if (_rawAllocation) {
    NH_LOG_WARNING("core/taskbytebuffer", "Buffer already allocated.");
    return false;
  }
  // A size of 0 means counting mode here, so there is nothing to allocate.
  if (_size == 0) return false;
  return allocateFor(_size);
}

bool nhTaskByteBuffer::allocateFor(uint32_t n) {
  uint64_t ciphered = getCipheredLength(n);
  // The 10 is the 14 bytes of header room less the 4 that L already counts for the check field.
  // For n = 21, L is 32, raw is 42 and the padding is 7; 14 + 21 + 7 gives 42 again.
  uint64_t raw = ciphered + 10;
  if (raw > UINT32_MAX) return false;
  // L is a multiple of 8, so the largest inline area is 90 bytes (L = 80), which holds a payload
  // of up to 76 bytes.
  _rawAllocation = raw <= kInlineRoom ? _inline : static_cast<uint8_t*>(nhMemory::allocate(raw));
  if (!_rawAllocation) return false;
  std::memset(_rawAllocation, 0, size_t(raw));
  _rawAllocationSize = uint32_t(raw);
  _paddingLength = uint32_t(ciphered - n - 4);
  _dataStart = _rawAllocation + kHeaderRoom;
  _readPosition = _writePosition = _dataStart;
  _ownsData = false;  // the raw allocation is freed by this class
  _size = n;
  _dataEnd = _dataStart + n;
  return true;
}

bool nhTaskByteBuffer::reset(uint32_t payloadCapacity, bool typeChecked) {
  if (_rawAllocation && !isInline()) nhMemory::deallocate(_rawAllocation);
  _rawAllocation = nullptr;
  _rawAllocationSize = 0;
  _paddingLength = 0;
  _headerSize = 0;
  _dataStart = _dataEnd = _readPosition = _writePosition = nullptr;
  _typeChecked = typeChecked;
  _savedTypeChecked = false;
  _ownsData = false;
  _size = payloadCapacity;
  return allocateFor(payloadCapacity);
}

bool nhTaskByteBuffer::growPayload(uint32_t n) {
  if (!_rawAllocation) return false;
  if (n <= _size) return true;
  uint64_t raw = getCipheredLength(n) + 10;
  if (raw > UINT32_MAX) return false;
  // Grown areas come from the heap even when n would still fit inline.
  uint8_t* grown = static_cast<uint8_t*>(nhMemory::allocate(raw));
  if (!grown) return false;
  std::memcpy(grown, _rawAllocation, _rawAllocationSize);
  std::memset(grown + _rawAllocationSize, 0, size_t(raw - _rawAllocationSize));
  // Taken while _dataStart still points into the old area; the positions are rebuilt from these
  // offsets.
  uint32_t readOffset = uint32_t(_readPosition - _dataStart);
  uint32_t writeOffset = uint32_t(_writePosition - _dataStart);
  if (!isInline()) nhMemory::deallocate(_rawAllocation);
  _rawAllocation = grown;
  _rawAllocationSize = uint32_t(raw);
  _paddingLength = uint32_t(getCipheredLength(n) - n - 4);
  _dataStart = grown + kHeaderRoom;
  _readPosition = _dataStart + readOffset;
  _writePosition = _dataStart + writeOffset;
  _size = n;
  _dataEnd = _dataStart + n;
  return true;
}
