// libFuzzer target: any bytes as a linker map, read through the parser's
// read callback in pieces whose sizes come from the input's first byte
// (1 to 256 bytes at a time). Every record's name is then read, and the
// three lists must agree in length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/runtime/platform/linker_map.h"
#include "fuzz/fuzz_engine.h"

namespace {

using namespace Core;

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at;
  size_t piece;
};

size_t readPiece(void* user, void* buffer, size_t size) {
  auto* s = static_cast<Source*>(user);
  size_t n = s->size - s->at;
  if (n > size) n = size;
  if (n > s->piece) n = s->piece;
  std::memcpy(buffer, s->data + s->at, n);
  s->at += n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  Source source{data + 1, size - 1, 0, static_cast<size_t>(data[0]) + 1};
  kwTDataList<uintptr_t> addresses;
  kwStringRefList names;
  kwTDataList<uintptr_t> sizes;
  if (kwParseLinkerMapFrom(&readPiece, &source, &addresses, &names, &sizes) != 0) return 0;
  if (addresses.getCount() != names.getCount() || sizes.getCount() != names.getCount()) std::abort();
  static volatile size_t sink = 0;
  for (int i = 0; i < names.getCount(); ++i) sink = sink + std::strlen(names[i].c_str()) + addresses[i] + sizes[i];
  return 0;
}
