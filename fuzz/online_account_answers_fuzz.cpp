// The account services' answers on arbitrary bytes, read exactly as they
// arrive (no terminator): lobby credentials, registered-login credentials
// and profiles. Whatever is made is then read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/sdk/nhCore/nh_core.h"
#include "online/services/tasks/http_tasks.h"

using namespace loamfast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static bool started = (nhCore::init(true), true);
  (void)started;
  // A copy of exactly the bytes, so that a read past them is caught.
  std::vector<char> bytes(data, data + size);
  const char* p = bytes.empty() ? nullptr : bytes.data();
  {
    nhReference<lfNetworkUserCredentialsYRTicket> lobby(lfTaskGetLsgCredentials::parseLsgCredentials(p, uint32_t(size)));
    if (lobby) {
      if (!lobby->_name.getLength() || !lobby->_ticket.getLength() || !lobby->_clientKey.getLength()) std::abort();
      if (std::strstr(lobby->_name, "%20")) std::abort();
    }
    nhReference<lfNetworkYrLoginCredentials> account(
        lfTaskGetRegisteredYrCredentials::parseAccountCredentials(p, uint32_t(size)));
    if (account && (!account->_token.getLength() || !account->_lsgUserId.getLength())) std::abort();
    nhReference<lfYrTokenCredentials> token(nhNew<lfYrTokenCredentials>());
    nhReference<lfTaskGetYRProfileData> profile(nhNew<lfTaskGetYRProfileData>(token.get(), 1));
    profile->readProfile(p, uint32_t(size));
    if (profile->_gender < 0 || profile->_gender > 3) std::abort();
    if (profile->_country) (void)std::strlen(profile->_country);
  }
  return 0;
}
