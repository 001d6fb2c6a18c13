// Emergency message documents on arbitrary bytes, read exactly as they
// arrive: the document is taken as a fetch's answer, then the text is asked
// for in several languages and buffer sizes; a text always comes back
// terminated within its buffer, and a message is only active with an "en"
// text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/content/emergency_messages.h"
#include "online/sdk/nhCore/nh_core.h"
#include "online/services/front/init_parameters.h"
#include "online/services/network/network_context.h"

using namespace loamfast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > lfEmergencyMessageManager::kResponseBytes) return 0;
  static lfEmergencyMessageManager* manager = [] {
    nhCore::init(true);
    lfNetworkContext::create(lfInitParameters{});
    return lfEmergencyMessageManager::create();
  }();
  std::vector<char> bytes(data, data + size);
  manager->_lastFetch = 0;
  manager->onFetched(true, 200, bytes.empty() ? nullptr : bytes.data(), uint32_t(size));
  lfNetworkContext::get()->getDispatcher().flush();
  for (const char* language : {"en", "de", "", "xx"}) {
    for (uint32_t capacity : {1u, 2u, 10u, 4096u}) {
      std::vector<char> buffer(capacity, 'x');
      uint32_t inOut = capacity;
      const int32_t status = manager->getMessage(language, buffer.data(), &inOut);
      if (status == 0 || status == 5) {
        if (std::memchr(buffer.data(), 0, capacity) == nullptr) std::abort();
        if (status == 5 && inOut <= capacity) std::abort();
      } else if (status != 6) {
        std::abort();
      }
    }
  }
  // The fetch just announced the state: the flag and the rule agree.
  if (manager->_active != manager->isActive()) std::abort();
  return 0;
}
