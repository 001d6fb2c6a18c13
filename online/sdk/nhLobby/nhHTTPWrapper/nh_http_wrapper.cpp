/*
 * Performs one HTTP request at a time on a worker thread through libcurl. A perform method builds
 * the easy handle and its header list on the caller's thread, dispatch hands them over by
 * releasing a semaphore, and run wakes to drive them in performTransfer. From then on the handle
 * belongs to the worker until it publishes a final status, from which the caller learns the
 * outcome. The callbacks move body bytes between libcurl and the caller's buffers or interceptors,
 * so those must stay alive until the request ends.
 */
#include "online/sdk/nhLobby/nhHTTPWrapper/nh_http_wrapper.h"

#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "online/sdk/nhMemory/nh_memory.h"
#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {

constexpr char kHttpWrapperChannel[] = "http";
constexpr int kPollMilliseconds = 30;
constexpr uint32_t kHeaderTextSize = 1024;

// The transfer library allocates through the SDK hooks. The hooks take
// 32-bit sizes: a larger request gets null.
void* curlMalloc(size_t size) { return size > UINT32_MAX ? nullptr : nhMemory::allocate(size); }
void curlFree(void* pointer) { nhMemory::deallocate(pointer); }
void* curlRealloc(void* pointer, size_t size) { return size > UINT32_MAX ? nullptr : nhMemory::reallocate(pointer, size); }
char* curlStrdup(const char* text) { return nhStrdup(text); }
void* curlCalloc(size_t count, size_t size) { return nhCallocate(count, size); }

// A text for a URL or a header line: no control characters, which could
// end a header line early or smuggle another one in.
bool isCleanText(const char* text) {
  if (!text) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x20 || *p == 0x7F) return false;
  }
  return true;
}

// The prefix must be given in lower case, since only text is folded. A text shorter than the
// prefix fails at its terminator, so nothing is read past its end.
bool startsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text >= 'A' && *text <= 'Z' ? char(*text + 32) : *text;
    if (a != *prefix) return false;
  }
  return true;
}

bool isHttpUrl(const char* url) {
  return url && (startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://")) && isCleanText(url);
}

// The explicit port of a URL: a number from 1 to 65535 after the colon that
// follows "://" (and comes before the path); 0 without one.
int32_t explicitPort(const char* url) {
  const char* scheme = url ? std::strstr(url, "://") : nullptr;
  if (!scheme) return 0;
  const char* host = scheme + 3;
  const char* slash = std::strchr(host, '/');
  const char* colon = std::strchr(host, ':');
  // A colon after the first slash belongs to the path and is no port.
  if (!colon || (slash && colon > slash)) return 0;
  int32_t port = 0;
  const char* p = colon + 1;
  if (*p < '0' || *p > '9') return 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    port = port * 10 + (*p - '0');
    // Checking after each digit keeps the sum small: it reaches at most 655359 before the return,
    // so a long run of digits cannot overflow.
    if (port > 65535) return 0;
  }
  return port;
}

}  // namespace

// ---- nhHTTPWrapperBase ----------------------------------------------------

nhHTTPWrapperBase::nhHTTPWrapperBase() : _semaphore(0, 1) {
  // libcurl counts its global initialisations, so the cleanup in the destructor must stay paired
  // with this call.
  curl_global_init_mem(CURL_GLOBAL_SSL, curlMalloc, curlFree, curlRealloc, curlStrdup, curlCalloc);
}

nhHTTPWrapperBase::~nhHTTPWrapperBase() {
  nhMemory::deallocate(_certificatePath);
  nhMemory::deallocate(_userAgent);
  _certificatePath = _userAgent = nullptr;
  // nhHTTPWrapper's destructor has already stopped the worker, so for that class the stop below
  // finds no thread and returns at once.
  _aborted.store(true);
  stopAsyncThread();
  curl_global_cleanup();
}

void nhHTTPWrapperBase::setCertificatePath(const char* path) {
  nhMemory::deallocate(_certificatePath);
  _certificatePath = nhStrdup(path);
}

// Writes a URL for the log without its user information, query or fragment: with "user:pw@" before
// the host and "?sig=1" after the path, both are dropped. The result is cut to fit size and
// terminated; a null URL gives an empty text.
void nhHTTPWrapperBase::formatURLForLog(const char* url, char* out, uint32_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (!url) return;
  const char* scheme = std::strstr(url, "://");
  const char* authority = scheme ? scheme + 3 : url;
  size_t end = std::strcspn(authority, "/?#");  // the authority ends here
  // The search stops at the end of the authority, so an '@' inside the path is not taken for user
  // information.
  const char* at = static_cast<const char*>(std::memchr(authority, '@', end));
  const char* host = at ? at + 1 : authority;
  const char* path = authority + end;
  size_t pathLength = std::strcspn(path, "?#");
  uint32_t n = 0;
  auto append = [&](const char* text, size_t length) {
    // The n + 1 keeps one byte free for the terminator written after the loop.
    for (size_t i = 0; i < length && n + 1 < size; ++i) out[n++] = text[i];
    out[n] = '\0';
  };
  if (scheme) append(url, size_t(authority - url));
  append(host, size_t(path - host));
  append(path, pathLength);
}

// Stores the complete header line, because addHeader takes whole lines. A null agent removes the
// stored one, and performPut and performPost then add no such line.
void nhHTTPWrapperBase::setUserAgent(const char* agent) {
  nhMemory::deallocate(_userAgent);
  _userAgent = nullptr;
  if (!agent) return;
  _userAgent = static_cast<char*>(nhMemory::allocate(kUserAgentSize));
  if (!_userAgent) return;
  std::memset(_userAgent, 0, kUserAgentSize);
  nhSnprintf(_userAgent, kUserAgentSize, "User-Agent: %s", agent);
}

// Splits a URL into host, path and port. outHost must hold kMaxServerHostSize bytes, and outPath
// points into url itself, so it is valid only as long as url is. The outputs are written only on
// success.
bool nhHTTPWrapperBase::parseURL(const char* url, char* outHost, const char** outPath, int32_t* outPort) {
  // The reports show the URL without its query.
  char shown[kMaxServerHostSize + 256];
  formatURLForLog(url, shown, sizeof(shown));
  if (!url || std::strncmp(url, "http", 4) != 0) {
    NH_LOG_ERROR(kHttpWrapperChannel, "URL was not of expected form. expected: http(s)://serverName:port/resource\nactual: %s",
                 shown);
    return false;
  }
  auto formError = [&shown]() {
    NH_LOG_ERROR(kHttpWrapperChannel, "URL was not of expected form. expected: proto://serverName:port/resource\nactual: %s",
                 shown);
    return false;
  };
  const char* colon = std::strchr(url, ':');
  if (!colon || std::strncmp(colon, "://", 3) != 0) return formError();
  const char* host = colon + 3;
  const char* path = std::strchr(host, '/');
  // A slash after the host is required; a URL that ends with the host name is refused.
  if (!path) return formError();
  const char* portColon = std::strchr(host, ':');
  // The scheme gives the default port, which an explicit one replaces below.
  int32_t port = std::strncmp(url, "https://", 8) == 0 ? 443 : 80;
  const char* hostEnd = path;
  if (portColon) {
    if (portColon > path) return formError();  // the colon lies inside the path
    port = std::atoi(portColon + 1);
    if (port <= 0 || port > 65535) return formError();
    hostEnd = portColon;
  }
  size_t hostLength = size_t(hostEnd - host);
  // The comparison includes equality because the terminator needs the last byte.
  if (hostLength >= kMaxServerHostSize) {
    NH_LOG_ERROR(kHttpWrapperChannel, "URL host greater than NH_MAX_SERVER_HOST_SIZE. ('%s')", shown);
    return false;
  }
  std::memcpy(outHost, host, hostLength);
  outHost[hostLength] = '\0';
  *outPath = path;
  *outPort = port;
  return true;
}

// Builds the Host line of a copy from the source's host. The port is added when the source's is
// neither 80 nor 443, or when the destination names one: a source on 8443 gives "Host: name:8443",
// and a source on the default 443 gives "Host: name:443" if the destination spells out a port.
bool nhHTTPWrapperBase::formatCopyHost(const char* sourceUrl, const char* destinationUrl, char* out, uint32_t size) {
  char host[kMaxServerHostSize];
  const char* path = nullptr;
  int32_t port = 0;
  if (!parseURL(sourceUrl, host, &path, &port)) return false;
  bool withPort = (port != 80 && port != 443) || explicitPort(destinationUrl) != 0;
  int n = withPort ? nhSnprintf(out, size, "Host: %s:%d", host, int(port)) : nhSnprintf(out, size, "Host: %s", host);
  // A line that was cut to fit counts as a failure.
  return n > 0 && uint32_t(n) < size;
}

bool nhHTTPWrapperBase::hasWorker() {
  nhScopedLock lock(_mutex);
  return _thread != nullptr;
}

// Wakes the worker for a request that is already built, creating the thread on first use and
// keeping it for later requests. It refuses while a stop is in progress.
bool nhHTTPWrapperBase::startAsyncOperation(uint32_t kind) {
  nhScopedLock lock(_mutex);
  bool started = !_stopping;
  if (started && !_thread) {
    _thread = nhNew<nhThread>(this, 0, kWorkerStackSize);
    if (_thread && !_thread->start(nullptr, 0)) {
      nhDelete(_thread);
      _thread = nullptr;
    }
    started = _thread != nullptr;
  }
  if (!started) {
    NH_LOG_ERROR(kHttpWrapperChannel, "Unable to start thread for HTTP operations");
    // The kind is cleared before the failure shows in the status, the same order performTransfer
    // uses.
    _kind.store(KIND_NONE);
    _status.store(HTTP_FAILED);
    return false;
  }
  // Both values must be set before the semaphore is released. Otherwise a fast transfer could
  // store its final status first, and this store would turn it back to running for good.
  _status.store(HTTP_RUNNING);
  _kind.store(kind);
  _semaphore.release();
  return true;
}

// Ends the worker and waits for it. It does not abort a transfer itself: unless the caller has set
// _aborted, the join lasts until the running request finishes. A second call during the stop
// returns without waiting.
void nhHTTPWrapperBase::stopAsyncThread() {
  nhThread* thread = nullptr;
  {
    nhScopedLock lock(_mutex);
    if (!_thread || _stopping) return;
    _stopping = true;
    thread = _thread;
  }
  // One wake-up is enough even if a request is still pending, because run looks at _stopping after
  // each transfer.
  _semaphore.release();
  // The join happens without the mutex, since run takes that mutex before it can exit; holding it
  // here would deadlock.
  thread->join();
  nhScopedLock lock(_mutex);
  nhDelete(thread);
  _thread = nullptr;
  _stopping = false;
}

// Bytes per second since the stopwatch started: 500000 bytes after 2 seconds give 250000. Below
// 0.1 seconds it reports 0 rather than a wild figure. Once the request has ended it returns the
// last rate computed by a call made during the transfer.
float nhHTTPWrapperBase::getTransferRate() {
  if (_status.load() == HTTP_RUNNING) {
    float seconds = _stopwatch.getElapsedTimeInSeconds();
    _transferRate = seconds < 0.1f ? 0.0f : float(_bytesTransferred.load()) / seconds;
  }
  return _transferRate;
}

int32_t nhHTTPWrapperBase::getHTTPResponseCode() const {
  return _status.load() == HTTP_RUNNING ? 0 : _responseCode.load();
}

// ---- nhHTTPWrapper --------------------------------------------------------

nhHTTPWrapper::~nhHTTPWrapper() {
  // The worker runs this class's run: it stops before this part goes.
  _aborted.store(true);
  stopAsyncThread();
  freeRequest();
}

// Can be called repeatedly, since both pointers are cleared. While a transfer runs only the worker
// may call it, because libcurl is using the handle and the list.
void nhHTTPWrapper::freeRequest() {
  if (_headerList) curl_slist_free_all(static_cast<curl_slist*>(_headerList));
  if (_easy) curl_easy_cleanup(static_cast<CURL*>(_easy));
  _headerList = nullptr;
  _easy = nullptr;
}

// Common exit for a request that could not be built: it releases the partial handle and headers,
// and the worker is not woken.
uint32_t nhHTTPWrapper::refuse() {
  freeRequest();
  _status.store(HTTP_NOT_STARTED);
  return HTTP_NOT_STARTED;
}

bool nhHTTPWrapper::addHeader(const char* text) {
  if (!isCleanText(text)) return false;
  // On failure curl_slist_append returns null and leaves the old list intact, so the result is
  // checked before it replaces _headerList. The text is copied, which lets callers pass local
  // buffers.
  curl_slist* list = curl_slist_append(static_cast<curl_slist*>(_headerList), text);
  if (!list) return false;
  _headerList = list;
  return true;
}

bool nhHTTPWrapper::addHeaderf(const char* format, ...) {
  char text[kHeaderTextSize];
  va_list arguments;
  va_start(arguments, format);
  int n = std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  // A line that does not fit is refused instead of being sent cut short; the longest accepted is
  // 1023 characters.
  if (n < 0 || size_t(n) >= sizeof(text)) return false;
  return addHeader(text);
}

// Clears what the previous request left behind, including its abort flag, which would otherwise
// end the new transfer at once. It must not run while the worker is transferring, because it frees
// the handle.
void nhHTTPWrapper::resetRequest() {
  _bytesTransferred.store(0);
  _transferRate = 0.0f;
  _responseCode.store(0);
  _downloadInterceptor = nullptr;
  _downloadBuffer = nullptr;
  _downloadBufferSize = 0;
  _uploadInterceptor = nullptr;
  _uploadSource = nullptr;
  _uploadLength = 0;
  _aborted.store(false);
  _status.store(HTTP_NOT_STARTED);
  freeRequest();
  _errorText[0] = '\0';
}

// Creates the easy handle with the options all methods share; the callers add their own
// afterwards. On false a handle may already exist, so the caller must go through refuse.
bool nhHTTPWrapper::beginRequest(const char* method, const char* url) {
  resetRequest();
  // Only the pointer is kept, and the worker logs it later, so method must outlive the request;
  // the callers pass literals.
  _method = method;
  // A copy, so that the warning about redirects names the limit this request was given even if the
  // settings change meanwhile.
  _requestMaxRedirects = _settings.maxRedirects;
  formatURLForLog(url, _logUrl, sizeof(_logUrl));
  if (!isHttpUrl(url)) {
    NH_LOG_ERROR(kHttpWrapperChannel, "Refusing a URL that is not a plain http or https address.");
    return false;
  }
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  _easy = easy;
  // One failed option fails the request. With FAILONERROR off, an error response such as 404
  // completes normally and its code can be read. NOSIGNAL keeps time-outs from using signals,
  // which do not suit a worker thread. The first URL may be http or https, but redirects are
  // followed only to https. The discard callback is the default because libcurl would otherwise
  // write bodies to standard output.
  bool ok = curl_easy_setopt(easy, CURLOPT_VERBOSE, long(_verbose)) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_FAILONERROR, 0L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, long(!_progress)) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_URL, url) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_SSLCERTTYPE, "PEM") == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &nhHTTPWrapper::discardCallback) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(_settings.maxRedirects)) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(_settings.connectTimeoutMs)) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, long(_settings.lowSpeedBytesPerSecond)) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(_settings.lowSpeedSeconds)) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(_settings.totalTimeoutMs)) == CURLE_OK;
  // Without a path of its own the handle keeps libcurl's default certificate store.
  if (ok && _certificatePath) ok = curl_easy_setopt(easy, CURLOPT_CAINFO, _certificatePath) == CURLE_OK;
  return ok;
}

// Last step on the caller's thread: after a successful start the caller must not touch the handle
// or the header list again.
uint32_t nhHTTPWrapper::dispatch(uint32_t kind, bool restartStopwatch) {
  CURL* easy = static_cast<CURL*>(_easy);
  // libcurl keeps the list pointer without copying it, so the list is attached once complete and
  // freed only in freeRequest.
  if (curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(_headerList)) != CURLE_OK) return refuse();
  if (restartStopwatch) _stopwatch.start();
  if (!startAsyncOperation(kind)) {
    freeRequest();
    return HTTP_FAILED;
  }
  return HTTP_RUNNING;
}

// Starts a download into the interceptor if there is one, otherwise into buffer. The running check
// comes before beginRequest, which would free the handle the worker is using; a refused second
// call thus leaves the first request untouched.
uint32_t nhHTTPWrapper::performGet(const char* url, void* buffer, uint32_t bufferSize,
                                   nhDownloadInterceptor* interceptor, uint64_t transactionId, uint32_t rangeStart,
                                   uint32_t rangeEnd) {
  if (_status.load() == HTTP_RUNNING) return HTTP_NOT_STARTED;  // one request at a time
  if (!beginRequest("GET", url)) return refuse();
  CURL* easy = static_cast<CURL*>(_easy);
  _downloadInterceptor = interceptor;
  _downloadBuffer = static_cast<uint8_t*>(buffer);
  _downloadBufferSize = buffer ? bufferSize : 0;
  bool ok = addHeaderf("X-TransactionID: %llu", static_cast<unsigned long long>(transactionId));
  // Both ends are inclusive, and an end of 0 means no end: 0 and 99 ask for the first 100 bytes,
  // 100 and 0 for everything from byte 100, and 0 and 0 add no Range header.
  if (ok && rangeEnd != 0) {
    ok = addHeaderf("Range: bytes=%lu-%lu", static_cast<unsigned long>(rangeStart), static_cast<unsigned long>(rangeEnd));
  } else if (ok && rangeStart != 0) {
    ok = addHeaderf("Range: bytes=%lu-", static_cast<unsigned long>(rangeStart));
  }
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &nhHTTPWrapper::downloadCallback) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, _errorText) == CURLE_OK;
  if (!ok) return refuse();
  return dispatch(KIND_GET, true);
}

uint32_t nhHTTPWrapper::performPut(const char* url, const void* source, nhUploadInterceptor* interceptor,
                                   uint32_t length, uint64_t transactionId, const char* checksum) {
  if (_status.load() == HTTP_RUNNING) return HTTP_NOT_STARTED;
  if (!beginRequest("PUT", url)) return refuse();
  CURL* easy = static_cast<CURL*>(_easy);
  _uploadInterceptor = interceptor;
  _uploadSource = static_cast<const uint8_t*>(source);
  _uploadLength = length;
  // An interceptor with length 0 means the size is unknown beforehand, so the body goes out in
  // chunks until the interceptor returns 0.
  bool chunked = interceptor && length == 0;
  // The empty Expect line stops libcurl from sending "Expect: 100-continue" and waiting for the
  // server's go-ahead before the body.
  bool ok = (!chunked || addHeader("Transfer-Encoding: chunked")) &&
            addHeaderf("X-TransactionID: %llu", static_cast<unsigned long long>(transactionId)) &&
            (!_userAgent || addHeader(_userAgent)) && (!checksum || addHeaderf("X-Checksum: %s", checksum)) &&
            addHeader("Expect:");
  ok = ok && curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_READFUNCTION, &nhHTTPWrapper::uploadCallback) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_READDATA, this) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, -1L) == CURLE_OK;
  if (ok && !chunked) ok = curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(length)) == CURLE_OK;
  if (!ok) return refuse();
  return dispatch(KIND_UPLOAD, true);
}

// Sends a body from source or from the uploader, and takes the response into the downloader or
// buffer when one is given.
uint32_t nhHTTPWrapper::performPost(const char* url, const char* contentType, const void* source,
                                    nhUploadInterceptor* uploader, uint32_t length, void* buffer, uint32_t bufferSize,
                                    nhDownloadInterceptor* downloader, uint64_t transactionId, const char* checksum) {
  if (_status.load() == HTTP_RUNNING) return HTTP_NOT_STARTED;
  if (!beginRequest("POST", url)) return refuse();
  CURL* easy = static_cast<CURL*>(_easy);
  _uploadInterceptor = uploader;
  _uploadSource = static_cast<const uint8_t*>(source);
  _uploadLength = length;
  _downloadInterceptor = downloader;
  _downloadBuffer = static_cast<uint8_t*>(buffer);
  _downloadBufferSize = buffer ? bufferSize : 0;
  bool chunked = uploader && length == 0;
  bool ok = (!chunked || addHeader("Transfer-Encoding: chunked")) &&
            addHeaderf("X-TransactionID: %llu", static_cast<unsigned long long>(transactionId)) &&
            (!_userAgent || addHeader(_userAgent)) && (!contentType || addHeaderf("Content-Type: %s", contentType)) &&
            (!checksum || addHeaderf("X-Checksum: %s", checksum));
  ok = ok && curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
       curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 3600L) == CURLE_OK;
  // libcurl does not copy POSTFIELDS, so source must stay unchanged until the request ends. This
  // path bypasses uploadCallback and leaves the byte count at 0 for the response.
  if (ok && source) {
    ok = curl_easy_setopt(easy, CURLOPT_POSTFIELDS, source) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(length)) == CURLE_OK;
  } else if (ok) {
    // The interceptor feeds the body.
    ok = curl_easy_setopt(easy, CURLOPT_READFUNCTION, &nhHTTPWrapper::uploadCallback) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_READDATA, this) == CURLE_OK &&
         (chunked || curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(length)) == CURLE_OK);
  }
  // With nowhere to put the response, the discard callback from beginRequest stays in place.
  if (ok && (downloader || _downloadBufferSize != 0)) {
    ok = curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &nhHTTPWrapper::downloadCallback) == CURLE_OK;
  }
  if (!ok) return refuse();
  return dispatch(KIND_UPLOAD, true);
}

uint32_t nhHTTPWrapper::performDelete(const char* url, uint64_t transactionId) {
  if (_status.load() == HTTP_RUNNING) return HTTP_NOT_STARTED;
  if (!beginRequest("DELETE", url)) return refuse();
  CURL* easy = static_cast<CURL*>(_easy);
  // CUSTOMREQUEST replaces the HEAD that NOBODY would send, while NOBODY still keeps libcurl from
  // waiting for a body.
  bool ok = addHeaderf("X-TransactionID: %llu", static_cast<unsigned long long>(transactionId)) &&
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE") == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_HEADER, 0L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, _errorText) == CURLE_OK;
  if (!ok) return refuse();
  // The stopwatch is not restarted: no body bytes are counted here, so the transfer rate is 0
  // whatever time it shows.
  return dispatch(KIND_DELETE, false);
}

uint32_t nhHTTPWrapper::performCopy(const char* sourceUrl, const char* destinationUrl, uint64_t transactionId) {
  if (_status.load() == HTTP_RUNNING) return HTTP_NOT_STARTED;
  // The 16 extra bytes cover "Host: " and the longest port, ":65535", which take 12 together.
  char hostLine[kMaxServerHostSize + 16];
  if (!destinationUrl || !formatCopyHost(sourceUrl, destinationUrl, hostLine, sizeof(hostLine)) ||
      !isHttpUrl(destinationUrl)) {
    // beginRequest has not run yet, so the reset clears the previous request's response code and
    // byte count before the refusal.
    resetRequest();
    return refuse();
  }
  if (!beginRequest("COPY", sourceUrl)) return refuse();
  CURL* easy = static_cast<CURL*>(_easy);
  bool ok = addHeaderf("Destination: %s", destinationUrl) && addHeader(hostLine) &&
            addHeaderf("X-TransactionID: %llu", static_cast<unsigned long long>(transactionId)) &&
            addHeader("Overwrite: T") && curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "COPY") == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, _errorText) == CURLE_OK;
  if (!ok) return refuse();
  return dispatch(KIND_COPY, true);
}

// The worker's loop: each semaphore release is either a request or a stop. A plain stop finds no
// handle and skips the transfer.
void nhHTTPWrapper::run(void*) {
  for (;;) {
    _semaphore.wait();
    if (_easy) performTransfer();
    bool stopping;
    {
      nhScopedLock lock(_mutex);
      stopping = _stopping;
    }
    if (stopping) return;
  }
}

// Drives one request to its end on the worker thread. The multi interface is used so that the loop
// regains control between steps and can notice an abort.
void nhHTTPWrapper::performTransfer() {
  CURL* easy = static_cast<CURL*>(_easy);
  // Starts as an error, so a path that never receives a completion message ends as a failure.
  CURLcode result = CURLE_FAILED_INIT;
  CURLM* multi = curl_multi_init();
  bool aborted = false, multiFailed = !multi;
  if (multi && curl_multi_add_handle(multi, easy) != CURLM_OK) multiFailed = true;
  if (!multiFailed) {
    for (;;) {
      uint32_t before = _bytesTransferred.load();
      int running = 0;
      CURLMcode code = curl_multi_perform(multi, &running);
      // Checked after each step, so an abort takes effect without waiting for the server. It ends
      // as HTTP_FAILED with response code 0 and no warning in the log.
      if (_aborted.load()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        aborted = true;
        break;
      }
      if (code != CURLM_OK && code != CURLM_CALL_MULTI_PERFORM) {
        multiFailed = true;
        break;
      }
      if (running == 0) break;
      // Nothing moved: wait for the sockets, at most 30 ms.
      if (code == CURLM_OK && _bytesTransferred.load() == before) curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
    if (!aborted && !multiFailed) {
      int left = 0;
      // curl_multi_perform reports only the state of the multi handle; the result of the transfer
      // itself arrives in this message.
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
      }
    }
    // libcurl wants the easy handle detached before the multi handle is cleaned up.
    curl_multi_remove_handle(multi, easy);
  }
  if (multi) curl_multi_cleanup(multi);

  uint32_t status = HTTP_FAILED;
  if (result == CURLE_OK) {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    _responseCode.store(int32_t(code));
    // Any 2xx counts as success, including the 206 of a range request. A 404 fails, but its code
    // remains available from getHTTPResponseCode.
    if (code >= 200 && code <= 299) status = HTTP_SUCCEEDED;
    else _errorText[0] = '\0';
  } else if (!aborted) {
    // performPut and performPost set no error buffer, so their warnings use libcurl's general text
    // for the code.
    const char* reason = _errorText[0] ? _errorText : curl_easy_strerror(result);
    if (result == CURLE_TOO_MANY_REDIRECTS) {
      NH_LOG_WARNING(kHttpWrapperChannel, "HTTP %s %s stopped after %u redirects: %s", _method, _logUrl,
                     unsigned(_requestMaxRedirects), reason);
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
      NH_LOG_WARNING(kHttpWrapperChannel, "HTTP %s %s timed out: %s", _method, _logUrl, reason);
    } else {
      NH_LOG_WARNING(kHttpWrapperChannel, "HTTP %s %s failed: %s", _method, _logUrl, reason);
    }
  }
  // The handle is released before the status is published: a caller who sees the request ended may
  // start another at once, and its reset works on the same fields.
  freeRequest();
  // The kind goes back first, so that a caller who sees the final status
  // finds the client idle.
  _kind.store(KIND_NONE);
  _status.store(status);
}

// Receives a piece of the response body. Returning a number other than length makes libcurl fail
// the transfer. Bodies of error responses arrive here too, because the response code is judged
// only after the transfer.
size_t nhHTTPWrapper::downloadCallback(char* data, size_t size, size_t count, void* self) {
  auto* w = static_cast<nhHTTPWrapper*>(self);
  if (count && size > SIZE_MAX / count) return 0;
  size_t length = size * count;
  if (length > UINT32_MAX || w->_aborted.load()) return 0;
  if (w->_downloadInterceptor) {
    uint32_t taken = w->_downloadInterceptor->handleDownload(data, uint32_t(length));
    w->_bytesTransferred.fetch_add(uint32_t(length));
    return taken;
  }
  uint32_t sofar = w->_bytesTransferred.load();
  // The sum is made in 64 bits so that it cannot wrap. With a buffer of 1000 and 900 bytes held,
  // 100 more fit exactly, while 101 end the transfer.
  if (w->_downloadBuffer && uint64_t(sofar) + length <= w->_downloadBufferSize) {
    std::memcpy(w->_downloadBuffer + sofar, data, length);
    w->_bytesTransferred.store(sofar + uint32_t(length));
    return length;
  }
  NH_LOG_WARNING(kHttpWrapperChannel, "Not enough space in user supplied userBuffer to copy incoming data");
  return 0;
}

// Fills libcurl's buffer with the next part of the body; returning 0 marks its end. The byte count
// doubles as the read offset, for the interceptor as well as for the source.
size_t nhHTTPWrapper::uploadCallback(char* buffer, size_t size, size_t count, void* self) {
  auto* w = static_cast<nhHTTPWrapper*>(self);
  if (count && size > SIZE_MAX / count) return CURL_READFUNC_ABORT;
  size_t capacity = size * count;
  uint32_t room = capacity > UINT32_MAX ? UINT32_MAX : uint32_t(capacity);
  if (w->_aborted.load()) return 0;
  uint32_t sofar = w->_bytesTransferred.load();
  if (w->_uploadInterceptor) {
    uint32_t written = w->_uploadInterceptor->handleUpload(buffer, room, sofar);
    if (written > room) return CURL_READFUNC_ABORT;  // it claims more than it was given room for
    w->_bytesTransferred.store(sofar + written);
    return written;
  }
  if (!w->_uploadSource || sofar >= w->_uploadLength) return 0;
  // The smaller of what is left and what fits: with 100000 bytes to send, 98304 sent and room for
  // 65536, the last piece is 1696.
  uint32_t n = w->_uploadLength - sofar < room ? w->_uploadLength - sofar : room;
  std::memcpy(buffer, w->_uploadSource + sofar, n);
  w->_bytesTransferred.store(sofar + n);
  return n;
}

// Returning the full size tells libcurl the data was taken. The byte count is left alone, so after
// a PUT it still holds the bytes sent.
size_t nhHTTPWrapper::discardCallback(char*, size_t size, size_t count, void*) {
  // A response body nobody asked for is read and dropped.
  return size * count;
}
