/*
 * Joins names onto a folder path and lists what the folder holds. Both public listings share one
 * helper, differing only in the kind they ask the file context for, and the caller owns the
 * returned list.
 */
#include "core/io/folder.h"

#include <cstring>

#include "core/io/file_context.h"
#include "core/object/containers/string_ref_list.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_buf.h"

namespace Core {

kwStringRef kwFolder::makePath(const char* name) const {
  const char* folder = _folderName.c_str();
  const size_t n = std::strlen(folder);
  // The length test keeps an empty folder name from being read before its start. "data" and
  // "data/" both give "data/a" for the name "a".
  const bool endsWithSeparator = n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\');
  kwStackStringBuf<1024> text;
  text.format(endsWithSeparator ? "%s%s" : "%s/%s", folder, name != nullptr ? name : "");
  return kwStringRef(text);
}

kwStringRefList* kwFolder::list(bool recursive, const char* pattern, int kinds) const {
  if (_folderName.isEmpty()) return nullptr;
  // The list lives in the Static pool, the pool a running Core always makes
  // thread-safe: a network device appends the names on its own thread.
  kwStringRefList* names = kwNewStorageObject<kwStringRefList>(kwGetMemoryPool(kwPoolIdStatic));
  if (names == nullptr) return nullptr;
  kwFileContext* context = kwFileContext::getInstance();
  if (context == nullptr) return names;
  kwFileWorkItem* item = context->getFileList(_folderName.c_str(), pattern, recursive, kinds, names, true);
  // Names appended before a failure are dropped, so the caller gets an empty list, not a partial
  // one.
  if (item == nullptr || !item->succeeded()) names->removeAll();
  kwObjectRelease(item);
  return names;
}

kwStringRefList* kwFolder::getFileList(bool recursive, const char* pattern) const { return list(recursive, pattern, 1); }

kwStringRefList* kwFolder::getDirectoryList(bool recursive, const char* pattern) const {
  return list(recursive, pattern, 2);
}

}  // namespace Core
