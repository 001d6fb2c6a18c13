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

}  // namespace loamfast
