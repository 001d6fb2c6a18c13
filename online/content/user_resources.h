#pragma once

#include <cstdint>

namespace loamfast {

// The analytics service's user resources: a JSON array of items applied
// as remote variables. Keys beginning with "LOAMFAST_SERVER_PATH_" are
// never written (they would redirect the account services): each is
// reported and skipped. Any text is read, over its given length only.

// Applies the document's content-manifest name, its key values and its
// other items as the flags say; 0, or 6 (nothing applied) for a text that
// is no JSON array (cut short, damaged).
int32_t parseUserResources(const char* text, uint32_t length, bool applyManifest, bool applyKeyValues,
                           bool applyItems);
// The file (absolute path) applied: 0, or 6 when it is empty, too large,
// cannot be read or does not parse.
int32_t loadUserResourcesFile(const char* path, bool applyManifest, bool applyKeyValues, bool applyItems);
int32_t applyContentManifestResources(const char* path);
int32_t applyUserResourcesFile(const char* path);

}  // namespace loamfast
