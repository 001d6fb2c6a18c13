#pragma once

#include <cstring>

namespace DotNet {

// A value of type T read from or written to field storage that need not be
// aligned for T.
template <class T>
T loadUnaligned(const void* storage) {
  T value;
  std::memcpy(&value, storage, sizeof(T));
  return value;
}

template <class T>
void storeUnaligned(void* storage, T value) {
  std::memcpy(storage, &value, sizeof(T));
}

}  // namespace DotNet
