// The web pages' outside inputs on arbitrary bytes: the first byte picks
// stored cookie keys, whitelist texts (then asked about a host and path),
// Game Center link answers (read over exactly the bytes given), HTTP dates
// and Set-Cookie headers of any value and length (then read back through
// the cookie domain's rules), or mail and text links. What is made is read
// back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "online/content/browser_cookies.h"
#include "online/content/gamecenter.h"
#include "online/content/web_view_controller.h"
#include "online/sdk/nhCore/nh_core.h"
#include "platform/shell/alert_view.h"
#include "platform/web/cookie_storage.h"

using namespace loamfast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 16384) return 0;
  static bool started = [] {
    nhCore::init(true);
    PlatformShell::AlertCenter::shared().setAutomaticPress(false);
    PlatformShell::AlertCenter::shared().setOutput(nullptr);
    return true;
  }();
  (void)started;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 0: {
      lfStoredCookieKey key;
      if (parseStoredCookieKey(text.c_str(), &key) && (key.name.empty() || key.expire.empty())) std::abort();
      break;
    }
    case 1: {
      std::optional<lfUrlWhitelist> list = parseUrlWhitelist(text.c_str());
      if (list) {
        for (const auto& [host, paths] : *list) {
          if (!host.empty() && !lfWebExternalInviteController::isWhitelisted(*list, host, std::nullopt)) std::abort();
          (void)paths;
        }
        lfWebExternalInviteController::isWhitelisted(*list, "accounts.example.com", std::string("/a/b"));
      }
      break;
    }
    case 2: {
      // The answer buffer is not terminated where the bytes end.
      std::vector<char> answer(text.begin(), text.end());
      parseGameCenterLinkResponse(answer.empty() ? nullptr : answer.data(), uint32_t(answer.size()));
      while (PlatformShell::AlertCenter::shared().pressOldest(0)) {
      }
      break;
    }
    case 3: {
      parseHttpDate(text.c_str());
      PlatformWeb::HTTPCookieStorage& jar = PlatformWeb::HTTPCookieStorage::shared();
      jar.clear();
      const size_t cut = text.find('\n');
      jar.setCookieFromHeader(text.substr(0, cut), "127.0.0.1", 1700000000);
      if (cut != std::string::npos) jar.setCookieFromHeader(text.substr(cut + 1), "a.example.com", 1700000000);
      for (const PlatformWeb::HTTPCookie& cookie : jar.cookies()) {
        if (cookie.name.empty()) std::abort();
        char value[4096];
        std::memset(value, 'x', sizeof(value));
        getBrowserCookie(cookie.name.c_str(), value, sizeof(value));
        if (std::memchr(value, 0, sizeof(value)) == nullptr) std::abort();
      }
      jar.cookieHeaderFor("127.0.0.1", "/", true, 1700000000);
      break;
    }
    default: {
      lfWebExternalInviteController links(nullptr);
      links.launchEmail(text);
      links.launchText(text);
      lfWebExternalInviteController::urlDecode(text);
      break;
    }
  }
  return 0;
}
