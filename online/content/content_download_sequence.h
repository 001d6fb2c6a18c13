#pragma once

#include <cstdint>
#include <vector>

#include "online/content/content_download.h"
#include "online/content/content_manifest.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/tasks/lobby_tasks.h"

namespace loamfast {

// One pass over a manifest: fetches the manifest into the download cache
// when its cached copy is not valid, reads it into the content table, then
// fetches every file of one download policy, 30 rows a page. Every cached
// file carries the SHA-1 of its content as the last 40 characters of its
// path. Three failed or invalid downloads in a pass abort it, as do a
// missing publisher file, a manifest that does not match its name, a
// failed table query and too little free space. Partial files stay for a
// later pass, which resumes them with ranged requests.
class lfDownloadManifestFilesSequence : public lfNetworkTaskNetherhallSequence {
 public:
  static constexpr uint32_t kPageRows = 30;
  static constexpr int32_t kMissingPublisherFile = 2006;
  using FreeSpaceSource = uint64_t (*)();

  lfDownloadManifestFilesSequence() { _label = "DownloadManifestFilesSequence"; }
  ~lfDownloadManifestFilesSequence() override;

  int32_t start() override;
  int32_t update() override;
  bool getCompletedSuccessfully() const override { return _completed; }

  // The free space of the documents folder's file system (tests fake it).
  static void setFreeSpaceSource(FreeSpaceSource source);

  nhString _manifestName;
  nhString _manifestCachePath;
  nhReference<lfContentDeploymentTaskParseManifest> _parseTask;
  uint32_t _rowOffset = 0;
  uint32_t _downloadPolicy = LF_CONTENT_POLICY_REQUIRED;
  bool _completed = false;
  uint32_t _pendingDownloads = 0;
  uint32_t _retriesLeft = 3;

 private:
  struct Download;
  static void onManifestDownloaded(lfNetworkTask* task);
  static void onParsed(lfNetworkTask* task);
  static void onFileDownloaded(lfNetworkTask* task);
  void pageStep();
  // Queues the download of the cache file from start; false when none
  // could be made.
  bool queueDownload(const char* remoteName, const char* cachePath, uint64_t start, uint64_t rowSize, bool isManifest);
  void release(Download* download);

  std::vector<Download*> _live;
};

// Fetches the analytics service's user resources into the download cache
// ("urdat_<UTC time>.json") and takes the manifest names out of them. The
// previous download that was never promoted is deleted first. A file equal
// to the active user resources is deleted again and clears newFile; a
// failed download deletes the partial file and leaves the keys unchanged.
// The file is read only up to a size cap (a setting).
class lfUserResourcesDownloadSequence : public lfNetworkTaskNetherhallSequence {
 public:
  static constexpr uint64_t kDefaultMaxBytes = 4u << 20;
  explicit lfUserResourcesDownloadSequence(uint64_t userId);
  ~lfUserResourcesDownloadSequence() override;

  int32_t start() override;
  int32_t update() override;

  // The largest user-resources file accepted (the server names none).
  static void setMaxBytes(uint64_t bytes);
  static uint64_t getMaxBytes();

  nhString _filePath;
  uint64_t _userId = 0;
  bool _newFile = true;
  lfNetworkDownloadFileInterceptor* _interceptor = nullptr;

 private:
  static void onUserResourcesDownloaded(lfNetworkTask* task);
};

// Hands a downloaded user-resources file to the content manifest step of
// the user resources (the names beginning with "ContentManifestName").
class lfContentDeploymentTaskParseSwrveDataForManifest : public lfNetworkTaskNetherhall {
 public:
  explicit lfContentDeploymentTaskParseSwrveDataForManifest(const char* filePath);
  int32_t update() override;
  bool getCompletedSuccessfully() const override { return _parsed; }

  nhString _filePath;
  bool _parsed = false;
};

}  // namespace loamfast
