#pragma once

#include <atomic>
#include <cstdint>

#include "online/sdk/nhUtilities/nh_mutex.h"
#include "online/sdk/nhUtilities/nh_platform_timing.h"
#include "online/sdk/nhUtilities/nh_semaphore.h"
#include "online/sdk/nhUtilities/nh_thread.h"

// Takes downloaded bytes in place of a buffer; answers how many it took
// (fewer than given fails the transfer). Runs on the HTTP worker thread.
class nhDownloadInterceptor {
 public:
  virtual ~nhDownloadInterceptor() = default;
  virtual uint32_t handleDownload(const void* data, uint32_t length) = 0;
};

// Gives the bytes of an upload in place of a buffer: writes at most capacity
// bytes into buffer and answers how many (0 at the end). Runs on the HTTP
// worker thread.
class nhUploadInterceptor {
 public:
  virtual ~nhUploadInterceptor() = default;
  virtual uint32_t handleUpload(void* buffer, uint32_t capacity, uint32_t bytesSentSoFar) = 0;
};

// Limits of every request of a client. A request over a limit ends with
// the failure status (3) and a report on channel "http".
struct nhHTTPSettings {
  uint32_t maxRedirects = 10;              // redirects followed at most (GET, DELETE, COPY)
  uint32_t connectTimeoutMs = 60000;       // to a connected server, TLS handshake included
  uint32_t lowSpeedBytesPerSecond = 1;     // a transfer slower than this ...
  uint32_t lowSpeedSeconds = 60;           // ... for this many seconds ends (0: never)
  uint32_t totalTimeoutMs = 600000;        // the whole request (0: no limit)
};

// An HTTP client that runs one request at a time on a worker thread of its
// own through the transfer library's multi interface, so that the caller
// only starts a request and polls its status. Every request carries the
// caller's 64-bit transaction id in an "X-TransactionID" header.
//
// Requests go only to http and https URLs, follow redirects only to https,
// speak TLS 1.2 or later and always verify the peer and its host name
// (against the certificate file when one is set, else the platform's trust
// store). URLs and header texts holding control characters are refused.
//
// Threads: the caller writes a request's fields and then releases the work
// semaphore; from then on the worker owns them until it stores the final
// status. The caller reads the status, byte count and response code (all
// atomics) without a lock. The mutex guards only the worker's creation, its
// shutdown and the stopping flag.
class nhHTTPWrapperBase : public nhRunnable {
 public:
  enum Status : uint32_t {
    HTTP_NONE = 0,
    HTTP_RUNNING = 1,
    HTTP_SUCCEEDED = 2,  // a response code from 200 to 299
    HTTP_FAILED = 3,     // transport error, other response code, abort, or no worker
    HTTP_NOT_STARTED = 5,
  };
  enum Kind : uint32_t { KIND_NONE = 0, KIND_UPLOAD = 1, KIND_GET = 2, KIND_DELETE = 3, KIND_COPY = 4 };
  static constexpr uint32_t kMaxServerHostSize = 384;  // with its terminator
  static constexpr uint32_t kErrorTextSize = 1024;
  static constexpr uint32_t kUserAgentSize = 269;
  static constexpr uint32_t kWorkerStackSize = 32768;

  nhHTTPWrapperBase();
  ~nhHTTPWrapperBase() override;
  nhHTTPWrapperBase(const nhHTTPWrapperBase&) = delete;
  nhHTTPWrapperBase& operator=(const nhHTTPWrapperBase&) = delete;

  // The CA file that verifies servers (null: the platform's trust store).
  void setCertificatePath(const char* path);
  // Stores "User-Agent: <agent>" (null clears it).
  void setUserAgent(const char* agent);
  // The limits of the requests started from now on.
  void setSettings(const nhHTTPSettings& settings) { _settings = settings; }
  const nhHTTPSettings& getSettings() const { return _settings; }

  // A URL as it may be logged: scheme, host (with its port) and path, with
  // no user information, query or fragment (queries carry signatures and
  // ids). Cut to the buffer; "" for null.
  static void formatURLForLog(const char* url, char* out, uint32_t size);

  // Splits "http(s)://host[:port]/path": the host is copied (at most 383
  // characters and a terminator) into a buffer of kMaxServerHostSize bytes,
  // the path points into the URL. Errors on channel "http".
  static bool parseURL(const char* url, char* outHost, const char** outPath, int32_t* outPort);
  // The Host header of a COPY: "Host: host:port" with the source's port when
  // it is neither 80 nor 443, or when the destination names a port of its
  // own; else "Host: host". False when the source URL does not parse.
  static bool formatCopyHost(const char* sourceUrl, const char* destinationUrl, char* out, uint32_t size);

  uint32_t getStatus() const { return _status.load(); }
  bool isIdle() const { return _kind.load() == KIND_NONE; }
  uint32_t getBytesTransferred() const { return _bytesTransferred.load(); }
  // Bytes per second while running (0 during the first 0.1 s); afterwards
  // the last value computed.
  float getTransferRate();
  // 0 while running.
  int32_t getHTTPResponseCode() const;
  void abortOperation() { _aborted.store(true); }
  bool isAborted() const { return _aborted.load(); }
  // Stops the worker (a transfer still pending is performed first unless
  // aborted) and joins it.
  void stopAsyncThread();
  bool hasWorker();

 protected:
  // Hands the prepared request to the worker, creating it on first use.
  bool startAsyncOperation(uint32_t kind);

  bool _stopping = false;  // under _mutex
  nhMutex _mutex;
  nhSemaphore _semaphore;
  nhThread* _thread = nullptr;  // under _mutex
  std::atomic<uint32_t> _status{HTTP_NONE};
  std::atomic<uint32_t> _kind{KIND_NONE};
  // The request, owned by the worker from startAsyncOperation until the
  // final status is stored.
  void* _easy = nullptr;        // the transfer library's easy handle
  void* _headerList = nullptr;  // its header list
  std::atomic<uint32_t> _bytesTransferred{0};
  nhDownloadInterceptor* _downloadInterceptor = nullptr;
  uint8_t* _downloadBuffer = nullptr;
  uint32_t _downloadBufferSize = 0;
  nhUploadInterceptor* _uploadInterceptor = nullptr;
  const uint8_t* _uploadSource = nullptr;
  uint32_t _uploadLength = 0;
  std::atomic<bool> _aborted{false};
  float _transferRate = 0.0f;
  nhStopwatch _stopwatch;
  char* _certificatePath = nullptr;
  char* _userAgent = nullptr;
  char _errorText[kErrorTextSize] = {};
  std::atomic<int32_t> _responseCode{0};
  bool _verbose = false;
  bool _progress = false;
  nhHTTPSettings _settings;
  // The request's method and loggable URL, for the worker's reports.
  const char* _method = "";
  uint32_t _requestMaxRedirects = 0;
  char _logUrl[kMaxServerHostSize + 256] = {};
};

class nhHTTPWrapper : public nhHTTPWrapperBase {
 public:
  nhHTTPWrapper() = default;
  ~nhHTTPWrapper() override;

  // Each answers the status: 1 when handed to the worker, 5 when the request
  // could not be set up (a URL or header text refused, an option refused,
  // or a request still running), 3 when the worker did not start.

  // Into the interceptor when given, else into the buffer. A range header
  // goes when start or end is not 0 ("bytes=start-end", or "bytes=start-"
  // for end 0).
  uint32_t performGet(const char* url, void* buffer, uint32_t bufferSize, nhDownloadInterceptor* interceptor,
                      uint64_t transactionId, uint32_t rangeStart, uint32_t rangeEnd);
  // From the interceptor when given, else from the buffer; chunked when an
  // interceptor gives the bytes and the length is 0.
  uint32_t performPut(const char* url, const void* source, nhUploadInterceptor* interceptor, uint32_t length,
                      uint64_t transactionId, const char* checksum);
  uint32_t performPost(const char* url, const char* contentType, const void* source, nhUploadInterceptor* uploader,
                       uint32_t length, void* buffer, uint32_t bufferSize, nhDownloadInterceptor* downloader,
                       uint64_t transactionId, const char* checksum);
  uint32_t performDelete(const char* url, uint64_t transactionId);
  uint32_t performCopy(const char* sourceUrl, const char* destinationUrl, uint64_t transactionId);

  void run(void* argument) override;

 private:
  // Clears the request fields and makes a fresh handle with the common
  // options; false (status 5) when anything is refused.
  bool beginRequest(const char* method, const char* url);
  // Clears the request fields of the last request; status 5.
  void resetRequest();
  bool addHeader(const char* text);
  bool addHeaderf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Gives up the request being set up: status 5.
  uint32_t refuse();
  uint32_t dispatch(uint32_t kind, bool restartStopwatch);
  void performTransfer();
  void freeRequest();

  static size_t downloadCallback(char* data, size_t size, size_t count, void* self);
  static size_t uploadCallback(char* buffer, size_t size, size_t count, void* self);
  static size_t discardCallback(char* data, size_t size, size_t count, void* self);
};
