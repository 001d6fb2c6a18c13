#include "platform/shell/url_schemes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace PlatformShell {

namespace {

std::set<std::string>& registered() {
  static std::set<std::string> schemes;
  return schemes;
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

}  // namespace

void UrlSchemes::registerScheme(const char* scheme) {
  if (!scheme) return;
  std::string name = scheme;
  size_t colon = name.find(':');
  if (colon != std::string::npos) name.resize(colon);
  if (!name.empty()) registered().insert(lowered(name));
}

void UrlSchemes::clear() { registered().clear(); }

bool UrlSchemes::canOpenUrl(const char* url) {
  if (!url) return false;
  const char* colon = std::strchr(url, ':');
  if (!colon || colon == url) return false;
  return registered().count(lowered(std::string(url, size_t(colon - url)))) != 0;
}

}  // namespace PlatformShell
