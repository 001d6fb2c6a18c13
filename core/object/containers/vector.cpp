#include "core/object/containers/vector.h"

#include <cstring>

#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {
constexpr int kMinimumCapacity = 4;
constexpr int kDoublingLimit = 1024;
}  // namespace

int kwVectorBase::setCapacity(int capacity, int elementSize) {
  if (capacity < 0 || elementSize <= 0) return 1;
  if (capacity == 0) {
    _data.release();
    _count = 0;
    return 0;
  }
  const size_t oldSize = _data.getSize();
  if (static_cast<size_t>(capacity) > kwMemoryMaxSize / static_cast<size_t>(elementSize)) {
    KW_REPORT_BREAK(kwReportError("Vector capacity %d of %d-byte elements refused: beyond the block limit.", capacity,
                                  elementSize));
    return 1;
  }
  const size_t size = static_cast<size_t>(capacity) * static_cast<size_t>(elementSize);
  int result = 0;
  if (size != oldSize) {
    kwMemoryPool* pool = _data.getMemoryPool();
    if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
    result = _data.reallocateAligned(size, _data.getAlignment(), pool);
    if (result == 0 && size > oldSize) {
      std::memset(static_cast<char*>(_data.getData()) + oldSize, 0, size - oldSize);
    }
  }
  const int held = getCapacity(elementSize);
  if (_count > held) _count = held;
  return result;
}

int kwVectorBase::grow(int needed, int elementSize) {
  if (elementSize <= 0 || needed < 0) return 1;
  if (static_cast<size_t>(needed) > kwMemoryMaxSize / static_cast<size_t>(elementSize)) {
    KW_REPORT_BREAK(kwReportError("Vector of %d elements of %d bytes refused: beyond the block limit.", needed,
                                  elementSize));
    return 1;
  }
  long long c = getCapacity(elementSize);
  if (c <= kMinimumCapacity) c = kMinimumCapacity;
  while (c < needed) c = c < kDoublingLimit ? 2 * c : c + kDoublingLimit;
  // The last step may overshoot the block limit although needed fits.
  const long long limit = static_cast<long long>(kwMemoryMaxSize / static_cast<size_t>(elementSize));
  if (c > limit) c = limit;
  return setCapacity(static_cast<int>(c), elementSize);
}

int kwVectorBase::openGap(int index, int n, int elementSize) {
  if (n <= 0) return 0;
  if (static_cast<size_t>(_count + n) * static_cast<size_t>(elementSize) >= _data.getSize()) {
    if (grow(_count + n, elementSize) != 0 || getCapacity(elementSize) < _count + n) return 1;
  }
  char* d = static_cast<char*>(_data.getData());
  std::memmove(d + static_cast<size_t>(index + n) * elementSize, d + static_cast<size_t>(index) * elementSize,
               static_cast<size_t>(_count - index) * elementSize);
  return 0;
}

int kwVectorBase::copyFrom(const kwVectorBase* other) {
  if (other == nullptr || other == this) return 0;
  if (_count == other->_count) {
    const size_t a = _data.getSize();
    const size_t b = other->_data.getSize();
    if (a != 0 && b != 0) std::memcpy(_data.getData(), other->_data.getData(), a < b ? a : b);
    return 0;
  }
  _data.release();
  kwMemoryPool* pool = _data.getMemoryPool();
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
  if (_data.copyFromInPool(&other->_data, pool) != 0 && other->_data.hasData()) {
    // Without a copy the other's count would run past this block.
    _count = 0;
    return 1;
  }
  _count = other->_count;
  return 0;
}

}  // namespace Core
