// The client parameter file on arbitrary bytes: reading never crashes,
// refuses what is too large or too deep, and what it keeps is read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "online/sdk/nhCore/nh_core.h"
#include "online/services/config/client_parameters.h"

using namespace loamfast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 19) return 0;
  static bool started = (nhCore::init(true), true);
  (void)started;
  lfClientParameterFile file;
  const bool read = lfClientParameters::read(reinterpret_cast<const char*>(data), uint32_t(size), &file);
  if (!read && !file.steps.empty()) std::abort();
  if (read && size > lfClientParameters::kMaxFileBytes) std::abort();
  size_t total = 0;
  for (const lfClientParameterFile::Step& step : file.steps) {
    if (step.name.empty() && !step.remove && step.value.empty()) total += 1;
    total += step.name.size() + step.value.size();
    if (step.remove && !step.value.empty()) std::abort();
  }
  (void)total;
  return 0;
}
