// The title configuration document and the downloaded certificate check on
// arbitrary bytes: reading never crashes, refuses what is too large or too
// deep, and every tier lobby it keeps is then read back whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/sdk/nhCore/nh_core.h"
#include "online/services/config/title_config.h"

using namespace loamfast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 18) return 0;
  static bool started = (nhCore::init(true), true);
  (void)started;
  const char* bytes = reinterpret_cast<const char*>(data);
  {
    nhReference<lfTitleConfig> config(nhNew<lfTitleConfig>());
    const bool read = config->readDocument(bytes, uint32_t(size));
    if (!read && config->getTierCount() != 0) std::abort();
    size_t total = 0;
    for (auto it = config->_tierLobbies.begin(); it.isValid(); it.next()) {
      lfNetworkLSGData* lobby = it.getValue().get();
      if (!lobby || lobby->_titleId == 0 || lobby->_port == 0) std::abort();
      for (uint32_t e = 0; e < 3; ++e) {
        total += std::strlen(lobby->getAuthHost(e)) + std::strlen(lobby->getLobbyHost(e));
      }
      if (lobby->getAuthHost(3) != nullptr) std::abort();
    }
    (void)total;
  }
  if (lfCertificateOverride::isPemCertificates(bytes, uint32_t(size))) {
    (void)lfCertificateOverride::parsesAsCertificates(bytes, uint32_t(size));
  }
  (void)measureXmlDepth(bytes, uint32_t(size));
  return 0;
}
