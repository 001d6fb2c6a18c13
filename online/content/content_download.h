#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhUtilities/nh_platform_timing.h"
#include "online/services/platform/download_interceptor.h"

namespace loamfast {

class lfNetworkTaskHttp;

// Writes the received bytes of one download at the end of its cache file.
// The file is opened (created when missing) at construction and closed by
// the destructor. A download never grows the file past its byte limit:
// the bytes that would pass it are refused, which ends the transfer, and
// the file is marked overrun (its caller treats it as invalid). An empty
// or unopenable path refuses every byte.
//
// writeData runs on the HTTP worker thread; applyTimeout on the thread
// that updates the task.
class lfNetworkDownloadFileInterceptor : public lfNetworkDownloadInterceptor {
 public:
  static constexpr float kTimeoutSeconds = 10.0f;

  explicit lfNetworkDownloadFileInterceptor(const char* filePath, uint64_t limit = UINT64_MAX);
  // Also sets the task's time-out to 10 seconds; while bytes arrive,
  // applyTimeout extends it by the seconds since the first write.
  lfNetworkDownloadFileInterceptor(const char* filePath, lfNetworkTaskHttp* httpTask, uint64_t limit = UINT64_MAX);
  ~lfNetworkDownloadFileInterceptor() override;
  lfNetworkDownloadFileInterceptor(const lfNetworkDownloadFileInterceptor&) = delete;
  lfNetworkDownloadFileInterceptor& operator=(const lfNetworkDownloadFileInterceptor&) = delete;

  uint32_t handleDownload(const void* data, uint32_t length) override { return writeData(data, length); }
  // Appends the bytes; the length when all were written, else 0.
  uint32_t writeData(const void* data, uint32_t length);
  // Sets the HTTP task's time-out to 10 seconds plus the seconds since the
  // first write (10 before any write).
  void applyTimeout();

  void setProgressCallback(DataCallback callback) { _callback = callback; }
  bool isOpen() const { return _file != nullptr; }
  bool overran() const;
  uint64_t getFileSize() const;
  const nhString& getFilePath() const { return _filePath; }

 private:
  void openFile();

  nhString _filePath;
  std::FILE* _file = nullptr;
  lfNetworkTaskHttp* _httpTask = nullptr;
  nhStopwatch _stopwatch;  // started at the first write
  uint64_t _limit;
  uint64_t _size = 0;
  bool _overran = false;
  mutable std::mutex _lock;
};

// Where the download of a content row's cache file begins: a valid file
// needs none (kNoDownload); a partial file shorter than the row resumes
// from its size; one of the row's size or longer is deleted and fetched
// from byte 0. A row whose cache path is empty (its remote name was
// refused) is never downloaded to or deleted: kNoDownload with a report.
constexpr uint64_t kNoDownload = UINT64_MAX;
uint64_t lfContentDownloadStart(const char* cachePath, uint64_t rowSize, bool cachedFileValid);

}  // namespace loamfast
