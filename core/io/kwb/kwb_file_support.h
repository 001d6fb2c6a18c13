#pragma once

#include <cstring>

#include "core/runtime/memory/pool_ids.h"

// Small helpers the KWB reader and writer share.

namespace Core {

// The pool of the reader's and writer's scratch buffers.
inline kwMemoryPool* kwKWBTemporaryPool() { return kwGetMemoryPool(kwPoolIdTemporary); }

// The text after the last '/' or '\\' of a path (the whole path when it has
// neither): the file name the reports give.
inline const char* kwKWBLastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* back = std::strrchr(path, '\\');
  const char* cut = slash > back ? slash : back;
  return cut != nullptr ? cut + 1 : path;
}

}  // namespace Core
