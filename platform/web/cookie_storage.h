#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

// The shared HTTP cookie storage, standing in for the platform's: one jar
// for the whole process that the web view stand-in fills from the pages'
// Set-Cookie headers and sends back in their Cookie headers, and that the
// online layer reads and writes directly. A cookie replaces any cookie of
// the same name, domain and path. Main thread only.

namespace PlatformWeb {

struct HTTPCookie {
  std::string name;
  std::string value;
  std::string domain;  // "" for none; a leading "." covers the subdomains
  std::string path = "/";
  std::optional<std::time_t> expires;  // none: a session cookie
  bool secure = false;
};

class HTTPCookieStorage {
 public:
  static HTTPCookieStorage& shared();

  // False for a cookie without a name or with a name or value holding
  // ';', ',', a line break or a control character (the system refuses it).
  bool setCookie(const HTTPCookie& cookie);
  void deleteCookie(const HTTPCookie& cookie);  // by name, domain and path
  const std::vector<HTTPCookie>& cookies() const { return _cookies; }
  void clear() { _cookies.clear(); }

  // One Set-Cookie header of a response from the host. A Domain attribute
  // must cover the host (else the cookie is refused); without one the
  // cookie belongs to the host alone. Max-Age wins over Expires; an expiry
  // in the past deletes the cookie. False when refused.
  bool setCookieFromHeader(const std::string& header, const std::string& host, std::time_t now);
  // The Cookie header value for a request (secure cookies only over https,
  // expired ones left out), "" when none applies.
  std::string cookieHeaderFor(const std::string& host, const std::string& path, bool https, std::time_t now) const;

  // The time expiries are judged by (the system's clock unless replaced;
  // null restores it).
  static void setClock(std::time_t (*now)());
  static std::time_t now();

  // Whether a cookie domain covers the host: the same host, or a leading-dot
  // (or plain) domain of which the host is a subdomain. Case-insensitive.
  static bool domainCovers(const std::string& cookieDomain, const std::string& host);
  // An HTTP date in any of its three forms (GMT); none when it does not parse.
  static std::optional<std::time_t> parseHttpDate(const std::string& text);

 private:
  std::vector<HTTPCookie> _cookies;
};

}  // namespace PlatformWeb
