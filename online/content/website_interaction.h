#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/network_service.h"

namespace loamfast {

// Kind 6: the website interaction service (account web pages and their
// cookies), created by the registry's factory with no arguments.
//
// First form: there is no web view yet. The service keeps its cookies in
// its own map, answers from it, and records every cookie call in order
// ("set YrToken", "clear", "save", "loginFailure", "loginFromCookies") so
// that callers can be checked; the web pages, the cookie store and the
// registered login through the player monitor complete it.
class lfServiceWebsiteInteraction : public lfNetworkService {
 public:
  lfServiceWebsiteInteraction() : lfNetworkService(LF_SERVICE_WEBSITE_INTERACTION) {}

  // Stores the value under the cookie kind ("YrUserID", "YrToken",
  // "CorvaneID", "CorvaneToken", "LsgUserID", "LoginPath",
  // "PreviouslyLoggedIn", ...).
  void setCookie(const char* kind, const char* value, const char* expiry, const char* domain, bool persist);
  // The stored value, empty when none.
  nhString getCookie(const char* kind) const;
  // Removes the login cookies and the Facebook token text.
  void clearLoginCookies();
  // True when the stored login cookies are complete (a registered login
  // would start from them).
  bool registeredLoginFromCookies();
  // Sends "LoginEvent" = "failed" to an open account page (none here).
  void reportLoginFailure();
  void saveCookies();

  // Whether an account page is shown (the web view sets it).
  bool isAccountPageOpen() const { return _accountPageOpen; }
  void setAccountPageOpen(bool open) { _accountPageOpen = open; }

  const nhArray<nhString>& getCalls() const { return _calls; }

  // Set by the layer's initialisation.
  uint32_t _layerVersion = 0;
  nhString _titleName;
  bool _facebookConfigured = false;
  void* _lobbyManager = nullptr;

 private:
  struct Cookie {
    nhString kind;
    nhString value;
  };
  void removeCookie(const char* kind);

  nhArray<Cookie> _cookies;
  nhArray<nhString> _calls;
  bool _accountPageOpen = false;
};

}  // namespace loamfast
