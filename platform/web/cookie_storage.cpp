#include "platform/web/cookie_storage.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace PlatformWeb {

namespace {

std::string trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool acceptable(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == ';' || c == ',') return false;
  }
  return true;
}

bool sameKey(const HTTPCookie& a, const HTTPCookie& b) {
  return a.name == b.name && lower(a.domain) == lower(b.domain) && a.path == b.path;
}

}  // namespace

namespace {
std::time_t (*gClock)() = nullptr;
}

void HTTPCookieStorage::setClock(std::time_t (*now)()) { gClock = now; }

std::time_t HTTPCookieStorage::now() { return gClock ? gClock() : std::time(nullptr); }

HTTPCookieStorage& HTTPCookieStorage::shared() {
  static HTTPCookieStorage storage;
  return storage;
}

bool HTTPCookieStorage::setCookie(const HTTPCookie& cookie) {
  if (cookie.name.empty() || !acceptable(cookie.name) || !acceptable(cookie.value) || !acceptable(cookie.domain) ||
      cookie.name.find('=') != std::string::npos) {
    return false;
  }
  for (HTTPCookie& stored : _cookies) {
    if (sameKey(stored, cookie)) {
      stored = cookie;
      return true;
    }
  }
  _cookies.push_back(cookie);
  return true;
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
  _cookies.erase(std::remove_if(_cookies.begin(), _cookies.end(),
                                [&](const HTTPCookie& stored) { return sameKey(stored, cookie); }),
                 _cookies.end());
}

bool HTTPCookieStorage::domainCovers(const std::string& cookieDomain, const std::string& host) {
  if (cookieDomain.empty() || host.empty()) return false;
  const std::string domain = lower(cookieDomain[0] == '.' ? cookieDomain.substr(1) : cookieDomain);
  const std::string name = lower(host);
  if (domain.empty()) return false;
  if (name == domain) return true;
  return name.size() > domain.size() + 1 && name.compare(name.size() - domain.size(), domain.size(), domain) == 0 &&
         name[name.size() - domain.size() - 1] == '.';
}

std::optional<std::time_t> HTTPCookieStorage::parseHttpDate(const std::string& text) {
  // strptime reads month and day names of the C locale, whatever the
  // process's locale is.
  static const char* const kFormats[] = {"%a, %d %b %Y %H:%M:%S", "%a %b %d %H:%M:%S %Y", "%A, %d-%b-%y %H:%M:%S"};
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
  std::optional<std::time_t> result;
  for (const char* format : kFormats) {
    std::tm fields{};
    const char* end = strptime(text.c_str(), format, &fields);
    if (!end) continue;
    while (*end == ' ') ++end;
    if (*end && strncasecmp(end, "GMT", 3) != 0 && strncasecmp(end, "UTC", 3) != 0) continue;
    result = timegm(&fields);
    break;
  }
  if (c) {
    uselocale(previous);
    freelocale(c);
  }
  return result;
}

bool HTTPCookieStorage::setCookieFromHeader(const std::string& header, const std::string& host, std::time_t now) {
  size_t semicolon = header.find(';');
  const std::string pair = header.substr(0, semicolon);
  const size_t equals = pair.find('=');
  if (equals == std::string::npos) return false;
  HTTPCookie cookie;
  cookie.name = trim(pair.substr(0, equals));
  cookie.value = trim(pair.substr(equals + 1));
  cookie.domain = lower(host);
  bool expired = false;
  std::optional<long long> maxAge;
  while (semicolon != std::string::npos) {
    const size_t next = header.find(';', semicolon + 1);
    const std::string attribute = trim(header.substr(semicolon + 1, next == std::string::npos ? std::string::npos
                                                                                               : next - semicolon - 1));
    semicolon = next;
    const size_t eq = attribute.find('=');
    const std::string key = lower(trim(attribute.substr(0, eq)));
    const std::string value = eq == std::string::npos ? "" : trim(attribute.substr(eq + 1));
    if (key == "domain" && !value.empty()) {
      if (!domainCovers(value, host)) return false;
      cookie.domain = lower(value[0] == '.' ? value : "." + value);
    } else if (key == "path" && !value.empty() && value[0] == '/') {
      cookie.path = value;
    } else if (key == "secure") {
      cookie.secure = true;
    } else if (key == "expires") {
      if (std::optional<std::time_t> date = parseHttpDate(value)) cookie.expires = *date;
    } else if (key == "max-age") {
      char* end = nullptr;
      const long long seconds = std::strtoll(value.c_str(), &end, 10);
      if (end && *end == '\0' && !value.empty()) maxAge = seconds;
    }
  }
  if (maxAge) cookie.expires = *maxAge <= 0 ? now - 1 : now + static_cast<std::time_t>(std::min(*maxAge, 1LL << 40));
  expired = cookie.expires && *cookie.expires <= now;
  if (expired) {
    deleteCookie(cookie);
    return true;
  }
  return setCookie(cookie);
}

std::string HTTPCookieStorage::cookieHeaderFor(const std::string& host, const std::string& path, bool https,
                                               std::time_t now) const {
  std::string header;
  for (const HTTPCookie& cookie : _cookies) {
    if (cookie.secure && !https) continue;
    if (cookie.expires && *cookie.expires <= now) continue;
    if (!cookie.domain.empty() && !domainCovers(cookie.domain, host)) continue;
    if (path.compare(0, cookie.path.size(), cookie.path) != 0) continue;
    if (!header.empty()) header += "; ";
    header += cookie.name + "=" + cookie.value;
  }
  return header;
}

}  // namespace PlatformWeb
