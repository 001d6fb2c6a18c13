/*
 * Runs two download passes as task sequences whose completion callbacks drive the next step. The
 * manifest pass fetches the manifest unless its cached copy verifies, has it parsed, then walks
 * the content table page by page, queuing files whose cached copies do not verify; the last file
 * of a page to finish starts the next page. The user resources pass fetches one JSON file,
 * compares its hash with the active one and hands it to a parse step. Both end early by cancelling
 * the sequence's remaining tasks.
 */
#include "online/content/content_download_sequence.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "online/content/analytics.h"
#include "online/content/user_resources.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_text.h"
#include "online/services/platform/lf_files.h"
#include "online/services/store/key_value_store.h"
#include "online/services/tasks/http_tasks.h"

namespace loamfast {
namespace {

lfDownloadManifestFilesSequence::FreeSpaceSource gFreeSpace = &lfGetFreeDiskSpace;

bool isUrl(const char* name) { return strncasecmp(name, "http:", 5) == 0 || strncasecmp(name, "https:", 6) == 0; }

// A publisher file's download by name that keeps its download step, whose
// remote error tells a file the lobby reports missing.
class PublisherFileDownload : public lfNetworkTaskGetContentPublisherFileByName {
 public:
  using lfNetworkTaskGetContentPublisherFileByName::lfNetworkTaskGetContentPublisherFileByName;
  int32_t start() override {
    const int32_t started = lfNetworkTaskGetContentPublisherFileByName::start();
    // Read after the base start has run. Holding a reference keeps the step's error code readable
    // when the completion asks for it; without a step reportedMissing is false.
    _step = _download;
    return started;
  }
  bool reportedMissing() const {
    return _step && _step->_errorCode == lfDownloadManifestFilesSequence::kMissingPublisherFile;
  }

 private:
  nhReference<lfNetworkTask> _step;
};

}  // namespace

// What one queued transfer needs at its completion, passed through the task's _creatorWord. The
// record stays in the owner's _live list until release, and it owns the sink that the task writes
// to through a raw pointer.
struct lfDownloadManifestFilesSequence::Download {
  lfDownloadManifestFilesSequence* owner;
  nhString remoteName;
  nhString cachePath;
  uint64_t rowSize;
  bool isManifest;
  bool isPublisher;
  lfNetworkDownloadFileInterceptor* sink;
};

void lfDownloadManifestFilesSequence::setFreeSpaceSource(FreeSpaceSource source) {
  gFreeSpace = source ? source : &lfGetFreeDiskSpace;
}

lfDownloadManifestFilesSequence::~lfDownloadManifestFilesSequence() {
  // Steps point at the records and sinks without owning them, so they are drained before either is
  // deleted; a completion that runs meanwhile takes its own record out of _live.
  drainSteps();
  for (Download* download : _live) {
    delete download->sink;
    delete download;
  }
}

// The record is gone afterwards, so the completions first copy the owner, path, size and flags
// they still need.
void lfDownloadManifestFilesSequence::release(Download* download) {
  delete download->sink;
  download->sink = nullptr;
  _live.erase(std::remove(_live.begin(), _live.end(), download), _live.end());
  delete download;
}

int32_t lfDownloadManifestFilesSequence::start() {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  if (!store || _manifestName.getLength() == 0) return 0;
  store->getDownloadCachePath(_manifestCachePath, _manifestName.getBuffer());
  if (_manifestCachePath.getLength() == 0) {
    NH_LOG_WARNING("loamfast", "The manifest %s has no cache path; it is not downloaded.", _manifestName.getBuffer());
    return 0;
  }
  // A cached copy that verifies is used as it is, and the parse step alone is queued. One that
  // does not is deleted, since a manifest is fetched from byte 0 and the sink would append to the
  // old bytes.
  if (!store->verifyFileHash(_manifestCachePath.getBuffer())) {
    std::remove(_manifestCachePath.getBuffer());
    if (!queueDownload(_manifestName.getBuffer(), _manifestCachePath.getBuffer(), 0, 0, true)) return 0;
  }
  _parseTask = nhNew<lfContentDeploymentTaskParseManifest>();
  _parseTask->_manifestName = _manifestName;
  _parseTask->_manifestPath = _manifestCachePath;
  _parseTask->_creatorWord = this;
  _parseTask->_completionCallback = &onParsed;
  addTask(_parseTask.get());
  return 1;
}

int32_t lfDownloadManifestFilesSequence::update() {
  // The HTTP time-outs grow while bytes arrive.
  for (Download* download : _live) {
    if (download->sink) download->sink->applyTimeout();
  }
  return lfNetworkTaskNetherhallSequence::update();
}

bool lfDownloadManifestFilesSequence::queueDownload(const char* remoteName, const char* cachePath, uint64_t start,
                                                    uint64_t rowSize, bool isManifest) {
  // The transfer's ranges are 32-bit: a resume past them starts over.
  if (start > UINT32_MAX || (rowSize && rowSize - 1 > UINT32_MAX)) {
    // The file goes too, because the sink appends: bytes fetched from 0 would land after the old
    // ones.
    if (start) std::remove(cachePath);
    start = 0;
  }
  uint32_t rangeStart = uint32_t(start);
  // The end is inclusive and is named just for a resume: 400 bytes held of a 1000-byte row ask for
  // 400 to 999. A fresh download passes 0 for both.
  uint32_t rangeEnd = rowSize && rowSize - 1 <= UINT32_MAX && start ? uint32_t(rowSize - 1) : 0;
  // A manifest's size is not named: the manifest reader's cap bounds it.
  uint64_t limit = isManifest ? lfGetContentManifestSettings().maxManifestBytes : rowSize;
  auto* download = new Download{this, nhString(remoteName), nhString(cachePath), rowSize, isManifest, false, nullptr};
  lfNetworkTaskNetherhall* task = nullptr;
  if (isUrl(remoteName)) {
    auto* http = nhNew<lfNetworkTaskHttp>(remoteName, nullptr, 0);
    download->sink = new lfNetworkDownloadFileInterceptor(cachePath, http, limit);
    http->_downloadTarget = download->sink;
    http->_rangeStart = rangeStart;
    http->_rangeEnd = rangeEnd;
    task = http;
  } else {
    download->isPublisher = true;
    download->sink = new lfNetworkDownloadFileInterceptor(cachePath, limit);
    task = nhNew<PublisherFileDownload>(remoteName, nullptr, 0, download->sink, nullptr, rangeStart, rangeEnd);
  }
  _live.push_back(download);
  task->_creatorWord = download;
  task->_completionCallback = isManifest ? &onManifestDownloaded : &onFileDownloaded;
  // The manifest is not counted: this count reaching 0 is what moves a page on, and the first page
  // is started by onParsed instead.
  if (!isManifest) ++_pendingDownloads;
  addTask(task);
  return true;
}

void lfDownloadManifestFilesSequence::onManifestDownloaded(lfNetworkTask* task) {
  auto* download = static_cast<Download*>(task->_creatorWord);
  lfDownloadManifestFilesSequence* self = download->owner;
  bool overran = download->sink && download->sink->overran();
  nhString path = download->cachePath;
  // Deleting the sink closes the cache file, which has to happen before verifyFileHash reads it
  // below.
  self->release(download);
  if (task->_cancelled) return;
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  if (!task->getCompletedSuccessfully()) {
    NH_LOG_WARNING("loamfast", "The manifest %s could not be downloaded.", self->_manifestName.getBuffer());
    // This takes the queued parse step with it, so a manifest that was not fetched is not parsed.
    self->_manager.cancelAllTasks();
    return;
  }
  if (overran || !store || !store->verifyFileHash(path.getBuffer())) {
    NH_LOG_WARNING("loamfast", "The downloaded manifest %s does not match its name's SHA-1; the pass ends.",
                   self->_manifestName.getBuffer());
    self->_manager.cancelAllTasks();
  }
}

void lfDownloadManifestFilesSequence::onParsed(lfNetworkTask* task) {
  if (task->_cancelled) return;
  auto* self = static_cast<lfDownloadManifestFilesSequence*>(task->_creatorWord);
  if (!task->getCompletedSuccessfully()) {
    // A manifest that cannot be read names no files: it is refused, so
    // that it never becomes pending (the content in use stays), and its
    // cached copy goes so that the next check fetches it again.
    NH_LOG_WARNING("loamfast", "The manifest %s (%s) cannot be read; it is refused and the pass ends.",
                   self->_manifestName.getBuffer(), self->_manifestCachePath.getBuffer());
    std::remove(self->_manifestCachePath.getBuffer());
    self->_manager.cancelAllTasks();
    return;
  }
  self->pageStep();
}

// Leaves in one of three ways: with downloads queued, the last of which calls it again; with the
// pass completed; or with the pass cancelled. A full page with nothing to fetch goes straight on
// to the next. With 4 rows to a page and 6 in the table, the second page's 2 rows complete the
// pass if none is queued; otherwise a third, empty page does.
void lfDownloadManifestFilesSequence::pageStep() {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  for (;;) {
    lfManifestEntry rows[kPageRows];
    uint32_t count = 0;
    if (!store || store->queryManifestEntries(_manifestName.getBuffer(), nullptr, nullptr, _downloadPolicy, 0, rows,
                                              kPageRows, &count, _rowOffset) != 0) {
      NH_LOG_WARNING("loamfast", "The content table could not be read; the pass over %s ends.",
                     _manifestName.getBuffer());
      _manager.cancelAllTasks();
      return;
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
      // The sum sticks at the largest value instead of wrapping to a small one that would pass the
      // space test. Rows already cached are counted in full as well.
      total = rows[i].fileSize > UINT64_MAX - total ? UINT64_MAX : total + rows[i].fileSize;
    }
    if (gFreeSpace() < total) {
      NH_LOG_WARNING("loamfast", "Too little free space for the content of %s; the pass ends.",
                     _manifestName.getBuffer());
      _manager.cancelAllTasks();
      return;
    }
    bool queued = false;
    for (uint32_t i = 0; i < count; ++i) {
      const lfManifestEntry& row = rows[i];
      bool valid = row.cacheFileName[0] && store->verifyFileHash(row.cacheFileName);
      uint64_t from = lfContentDownloadStart(row.cacheFileName, row.fileSize, valid);
      if (from == kNoDownload) continue;
      // The |= evaluates its right side whatever queued already holds, so each row that needs a
      // download gets one; a short-circuiting || would stop at the first.
      queued |= queueDownload(row.remoteFileName, row.cacheFileName, from, row.fileSize, false);
    }
    // Advanced before returning, since the next call comes from a completion and must start at the
    // following page.
    _rowOffset += count;
    if (queued) return;
    if (count < kPageRows) {
      _completed = true;
      return;
    }
  }
}

void lfDownloadManifestFilesSequence::onFileDownloaded(lfNetworkTask* task) {
  auto* download = static_cast<Download*>(task->_creatorWord);
  lfDownloadManifestFilesSequence* self = download->owner;
  nhString remote = download->remoteName;
  nhString path = download->cachePath;
  uint64_t rowSize = download->rowSize;
  bool publisher = download->isPublisher;
  bool overran = download->sink && download->sink->overran();
  self->release(download);
  // Counted down even for a cancelled task. A retry below is counted up again by queueDownload, so
  // the page stays open until the replacement ends.
  if (self->_pendingDownloads) --self->_pendingDownloads;
  if (task->_cancelled) return;
  // The publisher flag, copied from the record, is what makes this cast valid: URL rows are plain
  // lfNetworkTaskHttp tasks. A missing file ends the pass without using a retry.
  if (publisher && static_cast<PublisherFileDownload*>(task)->reportedMissing()) {
    NH_LOG_WARNING("loamfast", "The publisher file %s is missing; the pass ends.", remote.getBuffer());
    self->_manager.cancelAllTasks();
    return;
  }
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  bool valid = task->getCompletedSuccessfully() && !overran && store && store->verifyFileHash(path.getBuffer());
  if (!valid) {
    // The retries are one budget for the sequence, not one per file: with 2 left, two failures of
    // one file use them up and the next failure of any file ends the pass.
    if (self->_retriesLeft == 0) {
      NH_LOG_WARNING("loamfast", "Too many failed downloads; the pass over %s ends.", self->_manifestName.getBuffer());
      self->_manager.cancelAllTasks();
      return;
    }
    --self->_retriesLeft;
    // A file that came out whole but wrong, or overran, starts over.
    uint64_t from = lfContentDownloadStart(path.getBuffer(), rowSize, false);
    if (from != kNoDownload) {
      self->queueDownload(remote.getBuffer(), path.getBuffer(), from, rowSize, false);
      return;
    }
  }
  if (self->_pendingDownloads == 0) self->pageStep();
}

// ---- User resources ----------------------------------------------------------

namespace {

uint64_t gUserResourcesMaxBytes = lfUserResourcesDownloadSequence::kDefaultMaxBytes;

bool readKey(lfKeyValueStore* store, const char* key, nhString& out) {
  return store && store->getStringValue(key, out, LF_STORAGE_PERSISTENT) == 0;
}

// "urdat_%Y_%m_%d_%H_%M_%S.json" of the UTC wall clock.
nhString userResourcesName() {
  const std::time_t seconds = std::time_t(lfGetTimeMilliseconds() / 1000);
  std::tm utc{};
  // Used as it stands when gmtime_r fails. The name changes once a second, so two sequences made
  // within the same second share a path.
  char stamp[32] = "0000_00_00_00_00_00";
  if (gmtime_r(&seconds, &utc)) std::strftime(stamp, sizeof(stamp), "%Y_%m_%d_%H_%M_%S", &utc);
  char name[64];
  std::snprintf(name, sizeof(name), "urdat_%s.json", stamp);
  return nhString(name);
}

}  // namespace

void lfUserResourcesDownloadSequence::setMaxBytes(uint64_t bytes) {
  gUserResourcesMaxBytes = bytes ? bytes : kDefaultMaxBytes;
}
uint64_t lfUserResourcesDownloadSequence::getMaxBytes() { return gUserResourcesMaxBytes; }

lfUserResourcesDownloadSequence::lfUserResourcesDownloadSequence(uint64_t userId) : _userId(userId) {
  _label = "UserResourcesDownloadSequence";
  if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) {
    store->getDownloadCachePath(_filePath, userResourcesName().getBuffer());
  }
}

lfUserResourcesDownloadSequence::~lfUserResourcesDownloadSequence() {
  // The HTTP step writes through _interceptor, so it is drained before the delete; once the
  // download's completion has run, the pointer is already null.
  drainSteps();
  delete _interceptor;
}

int32_t lfUserResourcesDownloadSequence::start() {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  if (!store || _filePath.getLength() == 0) return 0;
  nhString latest;
  if (readKey(store, "LatestUserResourceFilename", latest) && latest.getLength()) {
    store->deleteFileAtPath(latest.getBuffer());
  }
  lfAnalyticsManager* analytics = lfAnalyticsManager::getInstance();
  nhString url = analytics ? analytics->getUserResourcesUrl(_userId) : nhString("");
  if (url.getLength() == 0) {
    NH_LOG_WARNING("loamfast", "The user resources have no URL; they are not downloaded.");
    return 0;
  }
  std::remove(_filePath.getBuffer());  // a file of the same second starts over
  auto* http = nhNew<lfNetworkTaskHttp>(url.getBuffer(), nullptr, 0);
  _interceptor = new lfNetworkDownloadFileInterceptor(_filePath.getBuffer(), http, gUserResourcesMaxBytes);
  http->_downloadTarget = _interceptor;
  http->_creatorWord = this;
  http->_completionCallback = &onUserResourcesDownloaded;
  addTask(http);
  // Both steps are queued at once; the download's completion cancels this one when the file failed
  // or matches the active one.
  addTask(nhNew<lfContentDeploymentTaskParseSwrveDataForManifest>(_filePath.getBuffer()));
  return 1;
}

int32_t lfUserResourcesDownloadSequence::update() {
  if (_interceptor) _interceptor->applyTimeout();
  return lfNetworkTaskNetherhallSequence::update();
}

void lfUserResourcesDownloadSequence::onUserResourcesDownloaded(lfNetworkTask* task) {
  auto* self = static_cast<lfUserResourcesDownloadSequence*>(task->_creatorWord);
  const bool overran = self->_interceptor && self->_interceptor->overran();
  // Closes the file so that the hash below reads its finished contents; the null keeps update and
  // the destructor off the freed sink.
  delete self->_interceptor;
  self->_interceptor = nullptr;
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  if (!store) return;
  if (!task->getCompletedSuccessfully() || overran) {
    if (overran) {
      NH_LOG_WARNING("loamfast", "The user resources are larger than %llu bytes; they are not used.",
                     static_cast<unsigned long long>(gUserResourcesMaxBytes));
    }
    std::remove(self->_filePath.getBuffer());
    if (!task->_cancelled) self->_manager.cancelAllTasks();
    return;
  }
  uint8_t digest[20];
  uint32_t size = sizeof(digest);
  char hex[41] = "";
  if (hashFile("sha1", self->_filePath.getBuffer(), digest, &size) == 0 && size == 20 &&
      lfHexEncode(digest, 20, hex, sizeof(hex)) == 0) {
    nhString active;
    // The content is already in use, so the new file is dropped and the parse step cancelled.
    // _newFile tells this outcome from a failure, which cancels too. The comparison ignores the
    // case of the hex digits.
    if (readKey(store, "ActiveUserResourceFileHash", active) && strcasecmp(active.getBuffer(), hex) == 0) {
      std::remove(self->_filePath.getBuffer());
      self->_manager.cancelAllTasks();
      self->_newFile = false;
      return;
    }
    store->setString("LatestUserResourceFileHash", hex, LF_STORAGE_PERSISTENT);
  }
  // Stored before the parse step runs: that step compares this name with its own path and takes
  // both keys back when the file cannot be parsed.
  store->setString("LatestUserResourceFilename", self->_filePath.getBuffer(), LF_STORAGE_PERSISTENT);
}

lfContentDeploymentTaskParseSwrveDataForManifest::lfContentDeploymentTaskParseSwrveDataForManifest(
    const char* filePath)
    : _filePath(filePath ? filePath : "") {
  _label = "ContentDeploymentTaskParseSwrveDataForManifest";
}

int32_t lfContentDeploymentTaskParseSwrveDataForManifest::update() {
  // A result of 0 means the file was applied. update returns 1 either way, so the outcome is kept
  // in _parsed.
  _parsed = applyContentManifestResources(_filePath.getBuffer()) == 0;
  if (!_parsed) {
    // A download that does not parse is refused as a failed one is: it
    // never becomes the pending update, and the check goes on with the
    // manifest name already stored.
    NH_LOG_WARNING("loamfast", "The downloaded user resources %s cannot be read; they are refused.",
                   _filePath.getBuffer());
    if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) {
      nhString latest;
      // The keys are removed just while they still name this file, so another download's entry is
      // kept.
      if (readKey(store, "LatestUserResourceFilename", latest) && latest == _filePath) {
        store->removeKey("LatestUserResourceFilename", LF_STORAGE_PERSISTENT);
        store->removeKey("LatestUserResourceFileHash", LF_STORAGE_PERSISTENT);
      }
    }
    std::remove(_filePath.getBuffer());
  }
  return 1;
}

}  // namespace loamfast
