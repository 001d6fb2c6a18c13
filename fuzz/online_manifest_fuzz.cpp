// A content manifest of arbitrary bytes read into a scratch store's content
// table, then the table read back page by page. Whatever the bytes: no
// crash, no unbounded allocation, and every cache path is empty or inside
// the download cache.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "online/content/content_manifest.h"
#include "online/sdk/nhCore/nh_core.h"
#include "online/services/platform/lf_files.h"
#include "online/services/store/key_value_store.h"
#include "platform/directories/directories.h"
#include "platform/keychain/secret_store.h"

using namespace loamfast;

namespace {

lfKeyValueStore* startStore() {
  nhCore::init(true);
  std::string base = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  base += "/online_manifest_fuzz_" + std::to_string(getpid());
  PlatformDirectories::Directories::setBaseOverride(base.c_str());
  PlatformKeychain::SecretStore::setFolderOverride((base + "/keychain").c_str());
  setUpDirectories();
  lfKeyValueStore::create();
  return lfKeyValueStore::getInstance();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lfKeyValueStore* store = startStore();
  if (!store || size > (1u << 20)) return 0;
  store->resetContentManifest();
  uint32_t added = 0;
  lfParseContentManifestBytes(*store, "fuzz", reinterpret_cast<const char*>(data), size, &added);
  const std::string cache = std::string(getDocumentsDirectory()) + "DownloadCache/";
  lfManifestEntry page[30];
  uint32_t offset = 0;
  uint32_t seen = 0;
  for (;;) {
    uint32_t count = 0;
    if (store->queryManifestEntries("fuzz", nullptr, nullptr, 0, 0, page, 30, &count, offset) != 0) break;
    if (count > 30) std::abort();
    for (uint32_t i = 0; i < count; ++i) {
      const lfManifestEntry& entry = page[i];
      if (!memchr(entry.cacheFileName, 0, sizeof(entry.cacheFileName))) std::abort();
      if (entry.cacheFileName[0] && std::strncmp(entry.cacheFileName, cache.c_str(), cache.size()) != 0) std::abort();
      if (std::strstr(entry.cacheFileName, "/../")) std::abort();
      nhString path;
      store->getDownloadCachePath(path, entry.remoteFileName);
    }
    seen += count;
    offset += count;
    if (count < 30) break;
  }
  if (seen > added) std::abort();  // rows replaced by a later one of the same id are counted once
  return 0;
}
