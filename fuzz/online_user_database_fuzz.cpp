// A pulled per-user database through the store's check and adopt path,
// then every row of class USER read back, key by key and page by page.
// Whatever the bytes, the store answers result codes: no crash, no read
// out of bounds, no unbounded allocation; a refused pull keeps the old
// database working.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "online/sdk/nhCore/nh_core.h"
#include "online/services/platform/lf_files.h"
#include "online/services/store/key_value_store.h"
#include "platform/directories/directories.h"
#include "platform/keychain/secret_store.h"

using namespace loamfast;

namespace {

lfKeyValueStore* startStore() {
  nhCore::init(true);
  // Scratch folders on a memory file system where there is one.
  std::string base = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  base += "/online_user_database_fuzz_" + std::to_string(getpid());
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
  store->setString("sentinel", "kept", LF_STORAGE_USER);
  bool adopted = store->adoptPulledDatabase(data, uint32_t(size), "fuzz metadata");
  char keys[16][128];
  uint32_t offset = 0;
  for (int page = 0; page < 64; ++page) {
    uint32_t count = 0;
    if (store->listKeys(keys, 16, &count, offset, LF_STORAGE_USER) != 0 || count == 0) break;
    if (count > 16) std::abort();
    for (uint32_t i = 0; i < count; ++i) {
      nhString value;
      int32_t result = store->getStringValue(keys[i], value, LF_STORAGE_USER);
      if (result != 0 && result != 6) std::abort();
      char small[4];
      uint32_t smallSize = sizeof(small);
      result = store->getString(keys[i], small, &smallSize, LF_STORAGE_USER);
      if (result == 0 && smallSize > sizeof(small)) std::abort();
      int32_t number;
      store->getInt(keys[i], &number, LF_STORAGE_USER);
    }
    offset += count;
  }
  // An adopted database takes writes like the store's own.
  if (adopted && store->setString("written", "after adoption", LF_STORAGE_USER) != 0) std::abort();
  if (!adopted) {
    // The old database stays in use.
    nhString kept;
    if (store->getStringValue("sentinel", kept, LF_STORAGE_USER) != 0 || kept != "kept") std::abort();
  }
  return 0;
}
