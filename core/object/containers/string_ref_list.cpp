#include "core/object/containers/string_ref_list.h"

#include "core/object/containers/sorted_insert.h"

namespace Core {

void kwStringRefList::removeAll() {
  while (_count > 0) {
    --_count;
    if (_count < _capacity) getData()[_count].clear();
  }
}

void kwStringRefList::fill(const kwStringRef& s) {
  const kwStringRef copy(s);  // s may be an element
  for (int i = 0; i < _count; ++i) getData()[i] = copy;
}

int kwStringRefList::concatenate(const kwStringRefList* other) {
  if (other == nullptr || other->_count == 0) return 0;
  return append(other->_count, other->getData());
}

int kwStringRefList::find(const kwStringRef& s) const {
  for (int i = 0; i < _count; ++i) {
    if (getData()[i] == s) return i;
  }
  return -1;
}

bool kwStringRefList::removeSorted(const kwStringRef& s) {
  const int at = kwLowerBound(*this, s);
  if (at >= _count || kwLess(s, getData()[at])) return false;
  remove(at);
  return true;
}

void kwStringRefList::userAllocateFields(bool constructing) {
  if (!constructing) return;
  _count = 0;
  _capacity = 0;
  kwMemory empty(_data.getMemoryPool(), _data.getAlignment());
  _data = empty;
}

void kwStringRefList::onConstructed(bool constructing) {
  if (constructing) setCount(0);
  kwTDataList<kwStringRef>::onConstructed(constructing);
}

}  // namespace Core
