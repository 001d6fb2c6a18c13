#include "core/object/containers/handle_pool.h"

#include <cstring>

#include "core/runtime/memory/pool_object.h"
#include "core/runtime/result.h"
#include "core/runtime/text/report.h"

namespace Core {

kwHandlePool::kwHandlePool(kwMemoryPool* pool) : kwDataList(pool) {}

kwHandlePool::~kwHandlePool() {
  kwUnsignedShortList* list = _handleList;
  _handleList = nullptr;
  kwObjectRelease(list);
}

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
  if (_handleList->getCount() < capacity && _handleList->setCount(capacity) != 0) return Keel::kFailure;
  if (kwDataList::setCapacity(capacity, elementSize) != 0) return Keel::kFailure;
  if (capacity == old) return Keel::kSuccess;
  auto* values = static_cast<unsigned char*>(_data.getData());
  std::memset(values + static_cast<size_t>(old) * elementSize, 0, static_cast<size_t>(capacity - old) * elementSize);
  kwUnsignedShortList& links = *_handleList;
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
  if (!isInUse(handle)) return;
  (*_handleList)[handle] = static_cast<unsigned short>(_freeHandle);
  _freeHandle = handle;
}

}  // namespace Core
