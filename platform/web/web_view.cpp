#include "platform/web/web_view.h"

#include <curl/curl.h>
#include <strings.h>

#include <cctype>

#include <cstring>
#include <ctime>
#include <optional>

#include "platform/shell/user_defaults.h"
#include "platform/web/cookie_storage.h"
#include "platform/web/url_cache.h"

namespace PlatformWeb {

namespace {

std::string gAuthority = "/etc/ssl/certs/ca-certificates.crt";
constexpr size_t kMaxPageBytes = 8u << 20;

struct Received {
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const size_t bytes = size * count;
  if (received->body.size() + bytes > kMaxPageBytes) {
    received->tooLarge = true;
    return 0;
  }
  received->body.append(data, bytes);
  return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const size_t bytes = size * count;
  std::string line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) received->headers.clear();  // a new response (after a redirect)
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    size_t start = colon + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    received->headers.emplace_back(line.substr(0, colon), line.substr(start));
  }
  return bytes;
}

// scheme://host[:port]/path -> scheme, host, path.
bool splitUrl(const std::string& url, std::string* scheme, std::string* host, std::string* path) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos) return false;
  *scheme = url.substr(0, colon);
  for (char& c : *scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (url.compare(colon, 3, "://") != 0) {
    host->clear();
    *path = url.substr(colon + 1);
    return true;
  }
  const size_t hostStart = colon + 3;
  size_t hostEnd = url.find_first_of("/?#", hostStart);
  std::string authority = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  const size_t port = authority.rfind(':');
  *host = port == std::string::npos ? authority : authority.substr(0, port);
  std::string rest = hostEnd == std::string::npos ? std::string() : url.substr(hostEnd);
  const size_t query = rest.find_first_of("?#");
  if (query != std::string::npos) rest.resize(query);
  if (rest.empty()) rest.push_back('/');
  path->swap(rest);
  return true;
}

}  // namespace

void WebView::setCertificateAuthority(std::string path) { gAuthority = std::move(path); }

void WebView::loadRequest(const std::string& url, double timeoutSeconds) { load(url, NAVIGATION_OTHER, timeoutSeconds); }

bool WebView::followLink(const std::string& url) {
  const int before = _loads;
  load(url, NAVIGATION_LINK_CLICKED, 30.0);
  return _loads != before;
}

std::string WebView::evaluateJavaScript(const std::string& script) {
  _scripts.push_back(script);
  if (script == "navigator.userAgent") return kStandInAgent;
  if (script.find("document.body.innerHTML") != std::string::npos && script.find('=') != std::string::npos) {
    _content.clear();
  }
  return "";
}

void WebView::load(const std::string& url, int type, double timeoutSeconds) {
  const bool allowed = !_delegate || _delegate->shouldStartLoad(*this, url, type);
  _navigations.push_back(Navigation{url, type, allowed});
  if (!allowed) return;
  ++_loads;
  if (_delegate) _delegate->didStartLoad(*this);
  if (_scriptedFailure) {
    WebError error = std::move(*_scriptedFailure);
    _scriptedFailure.reset();
    if (_delegate) _delegate->didFailLoad(*this, error);
    return;
  }
  std::string scheme, host, path;
  if (!splitUrl(url, &scheme, &host, &path) || (scheme != "about" && scheme != "https")) {
    if (_delegate) _delegate->didFailLoad(*this, WebError{kErrorDomain, -1002, "unsupported URL"});
    return;
  }
  if (scheme == "about") {
    _url = url;
    _content.clear();
    if (_delegate) _delegate->didFinishLoad(*this);
    return;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    if (_delegate) _delegate->didFailLoad(*this, WebError{kErrorDomain, -1, "no client"});
    return;
  }
  Received received;
  const std::time_t now = HTTPCookieStorage::now();
  const std::string cookies = HTTPCookieStorage::shared().cookieHeaderFor(host, path, true, now);
  std::optional<std::string> agent = PlatformShell::UserDefaults::standard().getString("UserAgent");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_CAINFO, gAuthority.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds > 0 ? timeoutSeconds * 1000.0 : 30000.0));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent ? agent->c_str() : kStandInAgent);
  if (!cookies.empty()) curl_easy_setopt(curl, CURLOPT_COOKIE, cookies.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    const int errorCode = code == CURLE_OPERATION_TIMEDOUT          ? -1001
                          : code == CURLE_PEER_FAILED_VERIFICATION ? -1202
                          : code == CURLE_SSL_CACERT_BADFILE     ? -1202
                          : code == CURLE_COULDNT_CONNECT          ? -1004
                                                                   : -1005;
    if (_delegate) _delegate->didFailLoad(*this, WebError{kErrorDomain, errorCode, curl_easy_strerror(code)});
    return;
  }
  for (const auto& [name, value] : received.headers) {
    if (strcasecmp(name.c_str(), "Set-Cookie") == 0) HTTPCookieStorage::shared().setCookieFromHeader(value, host, now);
  }
  if (URLCache* cache = URLCache::shared()) {
    CachedURLResponse cached;
    cached.response.url = url;
    cached.response.status = static_cast<int>(status);
    cached.response.headers = received.headers;
    cached.data = received.body;
    cache->storeCachedResponse(cached, URLRequest{url, "GET"});
  }
  _url = url;
  _content = std::move(received.body);
  if (_delegate) _delegate->didFinishLoad(*this);
}

}  // namespace PlatformWeb
