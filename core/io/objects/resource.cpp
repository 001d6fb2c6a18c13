/*
 * Keeps a list of directories, finds them by name and drops their load references. The list is
 * made by the first addDirectory, so the other methods take a null list as an empty one.
 * readDirectoryFile fills a directory the caller passes in and does not list it.
 */
#include "core/io/objects/resource.h"

#include "core/runtime/text/string_buf.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

namespace {

bool hasText(const kwStringRef& s) { return s.get() != nullptr && s.get()[0] != '\0'; }

}  // namespace

int kwResource::getDirectoryCount() const { return _directoryList != nullptr ? _directoryList->_count : 0; }

// A directory without a name is compared as the empty text. A null name matches nothing here, and
// the global resource answers null for it too.
kwDirectory* kwResource::findDirectory(const char* name) const {
  if (name != nullptr && _directoryList != nullptr) {
    for (int i = 0; i < _directoryList->_count; ++i) {
      kwDirectory* directory = _directoryList->getAt(i);
      if (directory != nullptr && kwStrcmp(directory->_name.get() != nullptr ? directory->_name.get() : "", name) == 0) {
        return directory;
      }
    }
  }
  // The test against this ends the search after one step: the global resource does not ask itself.
  if (_global != nullptr && _global != this) return _global->findDirectory(name);
  return nullptr;
}

void kwResource::addDirectory(kwDirectory* directory) {
  if (directory == nullptr) return;
  if (_directoryList == nullptr) {
    _directoryList = kwDirectoryList::instantiateFromPool(getMemoryPool());
    if (_directoryList == nullptr) return;
  }
  if (_directoryList->find(directory) < 0) _directoryList->append(directory);
}

void kwResource::removeDirectory(kwDirectory* directory) {
  if (_directoryList == nullptr || directory == nullptr) return;
  const int at = _directoryList->find(directory);
  if (at >= 0) _directoryList->remove(at);
}

// A read that succeeds without entries counts as a miss, and the next path is tried. With relative
// path "a", no absolute path and the name "b", the order is "a/b", then "b".
kwDirectory* kwResource::readDirectoryFile(kwDirectory* directory) {
  if (directory == nullptr || directory->_name.get() == nullptr) return nullptr;
  const char* name = directory->_name.get();
  const kwStringRef* bases[2] = {&_relativeFilePath, &_absoluteFilePath};
  for (const kwStringRef* base : bases) {
    if (!hasText(*base)) continue;
    kwStackStringBuf<2048> path("%s/%s", base->get(), name);
    if (directory->readFile(path.c_str()) == 0 && directory->getEntryCount() > 0) return directory;
  }
  if (directory->readFile(name) == 0 && directory->getEntryCount() > 0) return directory;
  return nullptr;
}

void kwResource::releaseDirectoryByName(const char* name) {
  kwDirectory* directory = findDirectory(name);
  if (directory == nullptr) return;
  if (directory->_managingResource == nullptr) directory->_managingResource = this;
  directory->releaseLoadRef();
}

void kwResource::releaseAll() {
  if (_directoryList == nullptr || _directoryList->_count == 0) return;
  kwDirectoryList* copy = kwDirectoryList::instantiateFromPool(getMemoryPool());
  if (copy == nullptr) return;
  // A release may take a directory out of _directoryList and shift the entries under a loop over
  // it; the copy keeps its positions until it is released.
  for (int i = 0; i < _directoryList->_count; ++i) copy->append(_directoryList->getAt(i));
  for (int i = 0; i < copy->_count; ++i) {
    kwDirectory* directory = copy->getAt(i);
    if (directory == nullptr) continue;
    if (directory->_managingResource == nullptr) directory->_managingResource = this;
    directory->releaseLoadRef();
  }
  copy->release();
}

void kwResource::removeAll() {
  if (_directoryList != nullptr) _directoryList->removeAll();
}

}  // namespace Core
