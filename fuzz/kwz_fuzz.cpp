// libFuzzer target: any bytes as a KWZ object file, loaded with every
// combination of the loader's parameters and then used as the tool uses a
// loaded file (object_file_fuzz.h).

#include "fuzz/object_file_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kwfuzz::loadObjectFile("kwz", data, size);
}
