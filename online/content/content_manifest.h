#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/tasks/lobby_tasks.h"

namespace loamfast {

class lfKeyValueStore;

// How a manifest's file is downloaded.
enum lfContentDownloadPolicy : uint32_t {
  LF_CONTENT_POLICY_NOT_SPECIFIED = 0,
  LF_CONTENT_POLICY_REQUIRED = 1,  // before the update becomes pending
  LF_CONTENT_POLICY_LAZY = 2,      // afterwards, in the background
  LF_CONTENT_POLICY_ON_DEMAND = 3,  // only when the game asks for it
};

// Settings of the manifest reader.
struct lfContentManifestSettings {
  // A manifest file larger than this is refused unread: the server names
  // every size, so the reader never allocates what it is told to.
  uint64_t maxManifestBytes = 16u << 20;
  // Elements nested deeper than this refuse the manifest (the XML reader
  // descends recursively).
  uint32_t maxNesting = 64;
};

// Reads the manifest file's bytes into the store's content table: one row
// per listed file under the manifest name. The report of a damaged
// manifest goes to the log; the rows written before a damaged file entry
// stay. The number of rows written comes back in rowsAdded when given.
// False when the file could not be read (missing, empty, too large) or
// its text is no XML document (cut short, nested too deeply): then no row
// is written. A document that lists nothing for this device is read.
bool lfParseContentManifest(lfKeyValueStore& store, const char* manifestName, const char* path,
                            uint32_t* rowsAdded = nullptr);
// The same from bytes in memory.
bool lfParseContentManifestBytes(lfKeyValueStore& store, const char* manifestName, const char* bytes, uint64_t length,
                                 uint32_t* rowsAdded = nullptr);

void lfSetContentManifestSettings(const lfContentManifestSettings& settings);
const lfContentManifestSettings& lfGetContentManifestSettings();

// Parses a downloaded manifest into the content table. The owner sets the
// manifest name and the cached manifest's absolute path before queuing it.
// It starts at once and is done after one update; it succeeds when the
// file could be read, also when it listed no file.
class lfContentDeploymentTaskParseManifest : public lfNetworkTaskNetherhall {
 public:
  lfContentDeploymentTaskParseManifest() { _label = "ContentDeploymentTaskParseManifest"; }
  int32_t start() override { return 1; }
  int32_t update() override;
  bool getCompletedSuccessfully() const override { return _completed; }

  nhString _manifestName;
  nhString _manifestPath;
  bool _completed = false;
};

}  // namespace loamfast
