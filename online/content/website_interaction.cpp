#include "online/content/website_interaction.h"

#include <cstring>

namespace loamfast {

namespace {
constexpr const char* kLoginCookies[] = {"FacebookUserAccessToken", "YrToken", "YrUserID",
                                         "CorvaneID", "CorvaneToken", "LoginPath"};
}

void lfServiceWebsiteInteraction::setCookie(const char* kind, const char* value, const char* expiry,
                                            const char* domain, bool persist) {
  (void)expiry;
  (void)domain;
  (void)persist;
  if (!kind) return;
  _calls.pushBack(nhString("set ") + kind);
  for (uint32_t i = 0; i < _cookies.getCount(); ++i) {
    if (_cookies[i].kind == kind) {
      _cookies[i].value = value ? value : "";
      return;
    }
  }
  _cookies.pushBack(Cookie{nhString(kind), nhString(value ? value : "")});
}

nhString lfServiceWebsiteInteraction::getCookie(const char* kind) const {
  if (!kind) return nhString();
  for (uint32_t i = 0; i < _cookies.getCount(); ++i) {
    if (_cookies[i].kind == kind) return _cookies[i].value;
  }
  return nhString();
}

void lfServiceWebsiteInteraction::removeCookie(const char* kind) {
  for (uint32_t i = 0; i < _cookies.getCount(); ++i) {
    if (_cookies[i].kind == kind) {
      _cookies.removeAt(i);
      return;
    }
  }
}

void lfServiceWebsiteInteraction::clearLoginCookies() {
  _calls.pushBack(nhString("clear"));
  for (const char* kind : kLoginCookies) removeCookie(kind);
}

bool lfServiceWebsiteInteraction::registeredLoginFromCookies() {
  _calls.pushBack(nhString("loginFromCookies"));
  nhString token = getCookie("YrToken");
  nhString userId = getCookie("YrUserID");
  nhString loginPath = getCookie("LoginPath");
  if (token.getLength() == 0 || userId.getLength() == 0 || loginPath.getLength() == 0) return false;
  if (loginPath == "Corvane" && (getCookie("CorvaneToken").getLength() == 0 || getCookie("CorvaneID").getLength() == 0)) {
    return false;
  }
  return true;
}

void lfServiceWebsiteInteraction::reportLoginFailure() { _calls.pushBack(nhString("loginFailure")); }

void lfServiceWebsiteInteraction::saveCookies() { _calls.pushBack(nhString("save")); }

}  // namespace loamfast
