#include "core/io/objects/dir_entry.h"
#include "core/io/objects/directory.h"
#include "core/object/containers/typed_data_list.h"

namespace Core {

int kwDirectory::findObjectPosition(const void* address) {
  if (address == nullptr) return -1;
  if (!_sharedWalk && _refList != nullptr && !_sharedWalkIndex.empty()) {
    // The table a shared build left behind, checked against `_refList`
    // as findEntryForObject checks it.
    const int at = findSharedWalkPosition(address);
    if (at >= 0 && at < _refList->_count && (*_refList)[at] == address && getAt(at) != nullptr) return at;
  }
  const kwDirEntry* entry = findEntryForObject(address);
  return entry != nullptr ? entry->_index : -1;
}

}  // namespace Core
