#include "core/io/text_split.h"

#include <cstdlib>
#include <cstring>

#include "core/object/containers/string_ref_list.h"
#include "core/runtime/memory/memory_pool.h"

namespace Core {

int kwSplitString(const char* text, const char* delimiters, kwStringRefList* list, bool skipEmpty) {
  if (list == nullptr) return 1;
  list->removeAll();
  if (text == nullptr) return 0;
  const char* set = delimiters != nullptr ? delimiters : "";
  const size_t n = std::strlen(text);
  // The working copy, from the list's pool (the system heap for a list in
  // none): 256 bytes, or for a longer text its length plus 256 with the low
  // eight bits cleared.
  const size_t capacity = n > 255 ? (n + 256) & ~static_cast<size_t>(0xFF) : 256;
  kwMemoryPool* pool = list->isNotPooled() ? nullptr : list->getMemoryPool();
  char* buffer = static_cast<char*>(pool != nullptr ? pool->allocate(capacity) : std::malloc(capacity));
  if (buffer == nullptr) return 1;
  std::memcpy(buffer, text, n + 1);

  int pieces = n > 0 ? 1 : 0;
  for (size_t i = 0; i < n; ++i) {
    if (set[0] != '\0' && std::strchr(set, buffer[i]) != nullptr) {
      buffer[i] = '\0';
      ++pieces;
    }
  }
  int result = 0;
  for (size_t position = 0; position < n;) {
    const char* piece = buffer + position;
    const size_t length = std::strlen(piece);
    if (length > 0 || !skipEmpty) {
      if (list->append(piece) != 0) result = 1;
    }
    position += length + 1;
    --pieces;
  }
  if (pieces > 0 && !skipEmpty) {
    if (list->append("") != 0) result = 1;
  }
  if (pool != nullptr) {
    pool->free(buffer);
  } else {
    std::free(buffer);
  }
  return result;
}

}  // namespace Core
