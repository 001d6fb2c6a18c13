/*
 * Hands out small integer handles from a free chain threaded through a 16-bit list, so taking and
 * giving back are constant-time and the last handle returned is the first reused. An entry equal
 * to its own index marks a handle in use; taking writes that mark and giving overwrites it with
 * the old chain head. Growth puts new handles at the front of the chain, and a pool loaded from a
 * file has its chain verified before use.
 */
#include "core/object/containers/handle_pool.h"

#include <cstring>

#include "core/runtime/memory/pool_object.h"
#include "core/runtime/result.h"
#include "core/runtime/text/report.h"

namespace Core {

kwHandlePool::kwHandlePool(kwMemoryPool* pool) : kwDataList(pool) {}

// After the field passes the list is already released and null.
kwHandlePool::~kwHandlePool() { kwObjectReleaseAndClear(_handleList); }

int kwHandlePool::setCapacity(int capacity, int elementSize) {
  const int old = _capacity;
  if (capacity < old || capacity > kwHandlePoolEnd) {
    KW_REPORT_BREAK(kwReportError("HandlePool: capacity %d refused (present %d, at most %d).", capacity, old,
                                  kwHandlePoolEnd));
    return Keel::kFailure;
  }
  if (_handleList == nullptr) {
    _handleList = kwCreateInPool<kwUnsignedShortList>(getListPool(), getListPool());
    if (_handleList == nullptr) return Keel::kFailure;
  }
  // The link list grows before the value block, so if the block fails the list is merely longer
  // than needed and a retry skips this step.
  if (_handleList->getCount() < capacity && _handleList->setCount(capacity) != 0) return Keel::kFailure;
  if (kwDataList::setCapacity(capacity, elementSize) != 0) return Keel::kFailure;
  // Without growth there is nothing to link; going on would overwrite the last handle's entry, or
  // index -1 at capacity 0.
  if (capacity == old) return Keel::kSuccess;
  auto* values = static_cast<unsigned char*>(_data.getData());
  std::memset(values + static_cast<size_t>(old) * elementSize, 0, static_cast<size_t>(capacity - old) * elementSize);
  kwUnsignedShortList& links = *_handleList;
  // From 2 to 5 handles with none free: entry 2 holds 3, 3 holds 4, 4 holds 0xFFFF, and the chain
  // starts at 2.
  for (int i = old; i < capacity - 1; ++i) links[i] = static_cast<unsigned short>(i + 1);
  // The handles that were free stay free behind the new ones.
  links[capacity - 1] = static_cast<unsigned short>(_freeHandle);
  _freeHandle = old;
  return Keel::kSuccess;
}

int kwHandlePool::takeHandle() {
  if (_freeHandle == kwHandlePoolEnd || _handleList == nullptr) return -1;
  const int handle = _freeHandle;
  _freeHandle = (*_handleList)[handle];
  (*_handleList)[handle] = static_cast<unsigned short>(handle);
  return handle;
}

bool kwHandlePool::isInUse(int handle) const {
  return _handleList != nullptr && handle >= 0 && handle < _capacity && (*_handleList)[handle] == handle;
}

void kwHandlePool::giveHandle(int handle) {
  // Giving a handle twice is harmless: after the first time its entry no longer equals its index.
  if (!isInUse(handle)) return;
  (*_handleList)[handle] = static_cast<unsigned short>(_freeHandle);
  _freeHandle = handle;
}

void kwHandlePool::userInstantiate(bool fromFile) {
  kwDataList::userInstantiate(fromFile);
  if (fromFile) checkLoadedHandles();
}

int kwHandlePool::checkLoadedHandles() {
  const int elementSize = getElementSize();
  const bool capacityFits =
      _capacity >= 0 && _capacity <= kwHandlePoolEnd &&
      (elementSize <= 0 || _data.getSize() >= static_cast<size_t>(_capacity) * static_cast<size_t>(elementSize)) &&
      (_capacity == 0 || (_handleList != nullptr && _handleList->getCount() >= _capacity));
  if (!capacityFits) {
    KW_REPORT_BREAK(kwReportError("HandlePool: %s read from a file with capacity %d beyond its blocks; it starts empty.",
                                  getTypeName(), _capacity));
    if (_data.hasData()) _data.release();
    _capacity = 0;
    _count = 0;
    if (_handleList != nullptr) _handleList->setCount(0);
    _freeHandle = kwHandlePoolEnd;
    return Keel::kFailure;
  }
  // `_handleList` may still be null here, so an empty pool must return before the list is
  // dereferenced.
  if (_capacity == 0) {
    if (_freeHandle == kwHandlePoolEnd) return Keel::kSuccess;
    KW_REPORT_BREAK(kwReportError("HandlePool: %s read from a file names free handle %d without handles.",
                                  getTypeName(), _freeHandle));
    _freeHandle = kwHandlePoolEnd;
    return Keel::kFailure;
  }
  kwUnsignedShortList& links = *_handleList;
  int free = 0;
  for (int h = 0; h < _capacity; ++h) {
    if (links[h] != h) ++free;
  }
  // A sound chain runs through every free handle once and ends: more steps
  // than free handles means a loop.
  int steps = 0;
  int at = _freeHandle;
  bool sound = true;
  while (at != kwHandlePoolEnd) {
    // The range test comes before the lookup, as `at` is unverified. With 2 free handles linked 0
    // to 1 to 0, the third visit finds steps == 2 and stops.
    if (at < 0 || at >= _capacity || links[at] == at || steps == free) {
      sound = false;
      break;
    }
    ++steps;
    at = links[at];
  }
  // A chain that ends early leaves steps below free, so some free handles were unreachable.
  if (sound && steps == free) return Keel::kSuccess;
  KW_REPORT_BREAK(kwReportError("HandlePool: %s read from a file has a broken free chain; its %d free handles are linked again.",
                                getTypeName(), free));
  int next = kwHandlePoolEnd;
  // Walking downwards gives an increasing chain: with 1 and 3 free of 4, entry 3 gets 0xFFFF,
  // entry 1 gets 3, and the head becomes 1.
  for (int h = _capacity - 1; h >= 0; --h) {
    if (links[h] == h) continue;
    links[h] = static_cast<unsigned short>(next);
    next = h;
  }
  _freeHandle = next;
  return Keel::kFailure;
}

}  // namespace Core
