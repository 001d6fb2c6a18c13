/*
 * Loads pages over HTTPS, each on its own thread, and hands the results back on the main thread.
 * load asks the delegate, cancels an earlier load and starts a thread that fills a Pending record,
 * whose done flag says when it may be read. deliverFinishedLoads or waitForLoad picks up the
 * finished record, and finish stores cookies, cache entry and page text before the delegate hears
 * of it. Cancelled records wait in a shared list until their threads end, so that cancelling does
 * not block.
 */
#include "platform/web/web_view.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>

#include "platform/shell/user_defaults.h"
#include "platform/web/cookie_storage.h"
#include "platform/web/url_cache.h"

namespace PlatformWeb {

// A page's bytes and headers as the transfer hands them over (a named
// type: a load's record holds one).
struct WebPageReceived {
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool tooLarge = false;
};

namespace {

using Received = WebPageReceived;

std::string gAuthority = "/etc/ssl/certs/ca-certificates.crt";
constexpr size_t kMaxPageBytes = 8u << 20;

// Returning less than it was handed makes libcurl abort with a write error, which finish reports
// as -1005. A body of exactly kMaxPageBytes still passes.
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

// Splits each header line at its first colon, so "Location: a:b" gives the value a:b. The blank
// line that ends the headers has no colon and adds nothing.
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
  // Without "://" there is no host: about:blank gives the scheme about, an empty host and the path
  // blank.
  if (url.compare(colon, 3, "://") != 0) {
    host->clear();
    *path = url.substr(colon + 1);
    return true;
  }
  const size_t hostStart = colon + 3;
  size_t hostEnd = url.find_first_of("/?#", hostStart);
  std::string authority = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  // The user part ends at the last '@' and the port starts at the last ':', so me@host:8443 leaves
  // host.
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  const size_t port = authority.rfind(':');
  *host = port == std::string::npos ? authority : authority.substr(0, port);
  std::string rest = hostEnd == std::string::npos ? std::string() : url.substr(hostEnd);
  // The path serves the cookie lookup only, so query and fragment are cut off; an empty path
  // becomes "/".
  const size_t query = rest.find_first_of("?#");
  if (query != std::string::npos) rest.resize(query);
  if (rest.empty()) rest.push_back('/');
  path->swap(rest);
  return true;
}

}  // namespace

// One load's state, shared by two threads. The main thread fills in url, host, now and curl before
// the thread starts; the thread then writes received, code and status, which may be read only once
// done is true. cancelled goes the other way, from the main thread to the transfer.
struct WebView::Pending {
  std::string url;
  std::string host;
  std::time_t now = 0;
  CURL* curl = nullptr;
  WebPageReceived received;
  CURLcode code = CURLE_OK;
  long status = 0;
  std::atomic<bool> done{false};
  std::atomic<bool> cancelled{false};
  std::thread thread;

  ~Pending() {
    cancelled.store(true);
    // The thread uses curl and received until it ends, so the join must come before the handle is
    // freed.
    if (thread.joinable()) thread.join();
    if (curl) curl_easy_cleanup(curl);
  }
};

namespace {

// The views whose load runs (main thread only).
std::vector<WebView*>& loadingViews() {
  static std::vector<WebView*> views;
  return views;
}

// Cancelled loads whose threads have not ended yet; joined when they have,
// or at exit.
std::vector<std::unique_ptr<WebView::Pending>>& cancelledLoads() {
  static std::vector<std::unique_ptr<WebView::Pending>> loads;
  return loads;
}

// A non-zero result makes libcurl abort the transfer; this is how cancelled reaches a running
// load.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<WebView::Pending*>(user)->cancelled.load() ? 1 : 0;
}

void runLoad(WebView::Pending* pending) {
  pending->code = curl_easy_perform(pending->curl);
  curl_easy_getinfo(pending->curl, CURLINFO_RESPONSE_CODE, &pending->status);
  // Written last and with release order: a reader that sees true with acquire order also sees
  // code, status and the received bytes.
  pending->done.store(true, std::memory_order_release);
}

}  // namespace

WebView::WebView() = default;

WebView::~WebView() {
  std::vector<WebView*>& views = loadingViews();
  // Leaving the list first keeps deliverFinishedLoads from finding a dead view. The delegate is
  // not told about this cancellation.
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
  _pending.reset();  // cancels and joins
}

void WebView::deliverFinishedLoads() {
  std::vector<std::unique_ptr<Pending>>& cancelled = cancelledLoads();
  // Erasing a record joins its thread, which has only its return left once done is set.
  cancelled.erase(std::remove_if(cancelled.begin(), cancelled.end(),
                                 [](const std::unique_ptr<Pending>& p) { return p->done.load(std::memory_order_acquire); }),
                  cancelled.end());
  // A delegate may start or cancel loads, or end views, while it hears one.
  const std::vector<WebView*> views = loadingViews();
  for (WebView* view : views) {
    const std::vector<WebView*>& now = loadingViews();
    // Looked up again in the live list because the pointer in the copy may belong to a view
    // destroyed by an earlier delegate call.
    if (std::find(now.begin(), now.end(), view) != now.end()) view->deliver();
  }
}

void WebView::endCancelledLoads() { cancelledLoads().clear(); }

bool WebView::deliver() {
  if (!_pending || !_pending->done.load(std::memory_order_acquire)) return false;
  std::vector<WebView*>& views = loadingViews();
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
  // The move empties _pending before the delegate is called, so isLoading is false there and a new
  // load can be started.
  finish(std::move(_pending));
  return true;
}

bool WebView::waitForLoad(double seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (_pending && !deliver()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A load that has finished but was not delivered yet is dropped here too, and its delegate hears
// -999.
void WebView::cancelPending() {
  if (!_pending) return;
  std::vector<WebView*>& views = loadingViews();
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
  _pending->cancelled.store(true);
  // The record must outlive this call, as its thread still writes into it.
  cancelledLoads().push_back(std::move(_pending));
  if (_delegate) _delegate->didFailLoad(*this, WebError{kErrorDomain, -999, "cancelled"});
}

void WebView::setCertificateAuthority(std::string path) { gAuthority = std::move(path); }

void WebView::loadRequest(const std::string& url, double timeoutSeconds) { load(url, NAVIGATION_OTHER, timeoutSeconds); }

bool WebView::followLink(const std::string& url) {
  const int before = _loads;
  load(url, NAVIGATION_LINK_CLICKED, 30.0);
  // The count rises once the delegate allows the navigation, so an unchanged count means it was
  // refused.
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
  // A refused navigation is recorded but leaves the load under way and the content alone.
  if (!allowed) return;
  cancelPending();
  ++_loads;
  if (_delegate) _delegate->didStartLoad(*this);
  if (_scriptedFailure) {
    // Taken out before the delegate hears it, so a load started from didFailLoad does not fail by
    // the same script.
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
  auto pending = std::make_unique<Pending>();
  pending->curl = curl_easy_init();
  if (!pending->curl) {
    if (_delegate) _delegate->didFailLoad(*this, WebError{kErrorDomain, -1, "no client"});
    return;
  }
  CURL* curl = pending->curl;
  pending->url = url;
  pending->host = host;
  pending->now = HTTPCookieStorage::now();
  const std::string cookies = HTTPCookieStorage::shared().cookieHeaderFor(host, path, true, pending->now);
  std::optional<std::string> agent = PlatformShell::UserDefaults::standard().getString("UserAgent");
  // libcurl copies the option strings.
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Redirects are not followed: a 302 answer ends the load and its own body becomes the content.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_CAINFO, gAuthority.c_str());
  // libcurl may otherwise use signals for time-outs, which does not suit a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // 2.5 seconds become 2500 ms; zero or less falls back to 30 seconds.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds > 0 ? timeoutSeconds * 1000.0 : 30000.0));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent ? agent->c_str() : kStandInAgent);
  if (!cookies.empty()) curl_easy_setopt(curl, CURLOPT_COOKIE, cookies.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &pending->received);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &pending->received);
  // libcurl calls onProgress only with this option off; otherwise a cancelled load would run to
  // its end.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, pending.get());
  // Thread and callbacks hold the record's own address, which stays the same when the unique_ptr
  // moves to _pending.
  pending->thread = std::thread(&runLoad, pending.get());
  _pending = std::move(pending);
  loadingViews().push_back(this);
}

void WebView::finish(std::unique_ptr<Pending> pending) {
  if (pending->thread.joinable()) pending->thread.join();
  const CURLcode code = pending->code;
  // Codes without a case of their own, such as the write error of an oversized page, become -1005.
  // The view keeps its old URL and content.
  if (code != CURLE_OK) {
    const int errorCode = code == CURLE_OPERATION_TIMEDOUT          ? -1001
                          : code == CURLE_PEER_FAILED_VERIFICATION ? -1202
                          : code == CURLE_SSL_CACERT_BADFILE     ? -1202
                          : code == CURLE_COULDNT_CONNECT          ? -1004
                                                                   : -1005;
    if (_delegate) _delegate->didFailLoad(*this, WebError{kErrorDomain, errorCode, curl_easy_strerror(code)});
    return;
  }
  // Any HTTP status gets this far, so a 404 page is also handed to the cache, kept as content and
  // reported as finished.
  Received& received = pending->received;
  for (const auto& [name, value] : received.headers) {
    if (strcasecmp(name.c_str(), "Set-Cookie") == 0) {
      HTTPCookieStorage::shared().setCookieFromHeader(value, pending->host, pending->now);
    }
  }
  if (URLCache* cache = URLCache::shared()) {
    CachedURLResponse cached;
    cached.response.url = pending->url;
    cached.response.status = static_cast<int>(pending->status);
    cached.response.headers = received.headers;
    // A copy, because the body itself is moved into _content below.
    cached.data = received.body;
    cache->storeCachedResponse(cached, URLRequest{pending->url, "GET"});
  }
  _url = pending->url;
  _content = std::move(received.body);
  if (_delegate) _delegate->didFinishLoad(*this);
}

}  // namespace PlatformWeb
