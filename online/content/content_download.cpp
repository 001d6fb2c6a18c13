/*
 * Appends a download's bytes to its cache file under a byte limit, and decides from what is
 * already on disk where a download begins. The two meet when a transfer resumes:
 * lfContentDownloadStart gives the offset to request, and the interceptor opened on the same path
 * writes on from there. A mutex guards the size, the overrun flag and the stopwatch, which the
 * writing thread shares with the updating one.
 */
#include "online/content/content_download.h"

#include <sys/stat.h>

#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/platform/lf_files.h"
#include "online/services/tasks/http_tasks.h"

namespace loamfast {

lfNetworkDownloadFileInterceptor::lfNetworkDownloadFileInterceptor(const char* filePath, uint64_t limit)
    : _filePath(filePath ? filePath : ""), _limit(limit) {
  openFile();
}

lfNetworkDownloadFileInterceptor::lfNetworkDownloadFileInterceptor(const char* filePath, lfNetworkTaskHttp* httpTask,
                                                                   uint64_t limit)
    : _filePath(filePath ? filePath : ""), _httpTask(httpTask), _limit(limit) {
  if (_httpTask) _httpTask->_timeout = kTimeoutSeconds;
  openFile();
}

lfNetworkDownloadFileInterceptor::~lfNetworkDownloadFileInterceptor() {
  if (_file) std::fclose(_file);
}

void lfNetworkDownloadFileInterceptor::openFile() {
  if (_filePath.getLength() == 0) {
    NH_LOG_WARNING("loamfast", "A download has no cache file to write to; its bytes are refused.");
    return;
  }
  _file = lfOpenPrivateFile(_filePath.getBuffer(), true);
  if (!_file) {
    NH_LOG_WARNING("loamfast", "The cache file %s could not be opened; the download's bytes are refused.",
                   _filePath.getBuffer());
    return;
  }
  // Bytes left by an earlier attempt count towards the limit: 400 already there under a limit of
  // 1000 leave room for 600.
  if (fseeko(_file, 0, SEEK_END) == 0) {
    off_t at = ftello(_file);
    _size = at > 0 ? uint64_t(at) : 0;
  }
}

uint32_t lfNetworkDownloadFileInterceptor::writeData(const void* data, uint32_t length) {
  {
    std::lock_guard<std::mutex> hold(_lock);
    if (!_file || (length && !data)) return 0;
    // Testing _size > _limit first keeps the subtraction from wrapping. With limit 1000 and size
    // 900, a chunk of 200 exceeds the 100 left and is refused whole, and so are later chunks.
    if (_overran || _size > _limit || length > _limit - _size) {
      if (!_overran) {
        NH_LOG_WARNING("loamfast", "The download into %s brings more than its %llu bytes; the rest is refused.",
                       _filePath.getBuffer(), static_cast<unsigned long long>(_limit));
      }
      _overran = true;
      return 0;
    }
    if (length && std::fwrite(data, 1, length, _file) != length) return 0;
    std::fflush(_file);
    _size += length;
    if (_httpTask && !_stopwatch.isStarted()) _stopwatch.start();
  }
  // Called after the lock is released, so the callback may ask for overran or getFileSize; the
  // mutex is not recursive.
  if (_callback) _callback(data, length);
  return length;
}

void lfNetworkDownloadFileInterceptor::applyTimeout() {
  if (!_httpTask) return;
  float elapsed;
  {
    std::lock_guard<std::mutex> hold(_lock);
    elapsed = _stopwatch.getElapsedTimeInSeconds();
  }
  _httpTask->_timeout = kTimeoutSeconds + elapsed;
}

bool lfNetworkDownloadFileInterceptor::overran() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _overran;
}

uint64_t lfNetworkDownloadFileInterceptor::getFileSize() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _size;
}

uint64_t lfContentDownloadStart(const char* cachePath, uint64_t rowSize, bool cachedFileValid) {
  if (!cachePath || !*cachePath) {
    NH_LOG_WARNING("loamfast", "A content file has no cache path (its remote name was refused); it is skipped.");
    return kNoDownload;
  }
  if (cachedFileValid) return kNoDownload;
  struct stat info {};
  if (::stat(cachePath, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  uint64_t partial = uint64_t(info.st_size);
  // The caller has found the file invalid, so one of full length has wrong content and nothing
  // left to resume.
  if (partial < rowSize) return partial;
  std::remove(cachePath);
  return 0;
}

}  // namespace loamfast
