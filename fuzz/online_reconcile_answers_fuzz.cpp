// Friend reconciliation's answers on arbitrary bytes, read exactly as they
// arrive: the first byte picks the step (the Facebook account, a Graph
// friends page, the account details, the id map, the Game Center answer),
// the rest is the answer. A details answer's request body must be JSON, a
// followed page must be an https page of the Graph host, and the reconciled
// players stay within their 400.

#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/content/friend_reconciliation.h"
#include "online/sdk/nhCore/nh_core.h"

using namespace loamfast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > lfNetworkTaskReconcileFriends::kResponseBytes) return 0;
  static bool started = (nhCore::init(true), lfSetGraphApiBase("https://graph.example.invalid/"), true);
  (void)started;
  // A copy of exactly the bytes, so that a read past them is caught.
  std::vector<char> bytes(data + 1, data + size);
  const char* p = bytes.empty() ? nullptr : bytes.data();
  const uint32_t length = uint32_t(bytes.size());
  lfReconciliationState& state = lfGetReconciliationState();
  if (data[0] & 0x80) {
    // Nearly full: the cap must hold.
    while (state.reconciledCount < lfReconciliationState::kMaxReconciled - 2) {
      state.add(state.reconciledCount + 1, 1);
    }
  }
  {
    lfNetworkTaskReconcileFriends task("account", "token");
    switch (data[0] % 5) {
      case 0:
        task.readAccount(p, length);
        (void)std::strlen(task._accessToken.getBuffer());
        break;
      case 1:
        task.readPage(p, length);
        if (task._nextUrl.getLength() != 0) {
          const char* next = task._nextUrl.getBuffer();
          if (std::strncmp(next, "https://graph.example.invalid", 29) != 0 || std::strchr("/?#", next[29]) == nullptr) {
            std::abort();
          }
        }
        break;
      case 2: {
        const nhString body = task.readDetails(p, length);
        if (body.getLength() != 0) {
          cJSON* parsed = cJSON_Parse(body.getBuffer());
          if (!parsed) std::abort();
          cJSON_Delete(parsed);
        }
        break;
      }
      case 3:
        task.readIdMap(p, length);
        break;
      default:
        lfNetworkTaskGetGameCenterFriends::readAnswer(p, length);
        break;
    }
  }
  if (state.reconciledCount > lfReconciliationState::kMaxReconciled) std::abort();
  for (uint32_t i = 0; i < state.reconciledCount; ++i) {
    if (state.reconciled[i].userId == 0) std::abort();
  }
  state.reconciledCount = 0;
  state.facebookFailed = false;
  return 0;
}
