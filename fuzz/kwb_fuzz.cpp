// libFuzzer target: any bytes as a KWB object file, loaded with every
// combination of the loader's parameters and then used as the tool uses a
// loaded file (object_file_fuzz.h). The effect classes are registered, so
// effect files load as effects.

#include "effects/vfx/vfx_registration.h"
#include "fuzz/object_file_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  Vfx::kwRegisterVfxClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kwfuzz::loadObjectFile("kwb", data, size);
}
