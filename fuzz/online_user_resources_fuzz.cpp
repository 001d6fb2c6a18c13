// The analytics service's user resources on arbitrary bytes, read over
// exactly the bytes given: applied as the request's answer and as the
// content-manifest file variant would apply them, then every stored
// variable is read back. No reserved server-path key is ever written.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "online/content/user_resources.h"
#include "online/sdk/nhCore/nh_core.h"
#include "online/services/front/init_parameters.h"
#include "online/services/network/network_context.h"
#include "online/services/platform/lf_files.h"
#include "online/services/store/key_value_store.h"
#include "platform/directories/directories.h"
#include "platform/keychain/secret_store.h"

using namespace loamfast;

namespace {

lfKeyValueStore* openStore() {
  nhCore::init(true);
  static std::string folder;
  char pattern[] = "/tmp/online_user_resources_fuzz_XXXXXX";
  if (const char* made = mkdtemp(pattern)) folder = made;
  // The scratch folder goes when the process ends.
  std::atexit([] {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  });
  PlatformDirectories::Directories::setBaseOverride(folder.c_str());
  PlatformKeychain::SecretStore::setFolderOverride((folder + "/keychain").c_str());
  setUpDirectories();
  lfNetworkContext::create(lfInitParameters{});
  lfKeyValueStore::create();
  return lfKeyValueStore::getInstance();
}

void readEverything(lfKeyValueStore* store) {
  static char keys[64][128];
  uint32_t offset = 0;
  while (true) {
    uint32_t count = 0;
    if (store->listKeys(keys, 64, &count, offset, LF_STORAGE_REMOTE_VARIABLE) != 0 || count == 0) return;
    for (uint32_t i = 0; i < count; ++i) {
      if (std::strncmp(keys[i], "LOAMFAST_SERVER_PATH_", 21) == 0) std::abort();
      nhString value;
      if (store->getStringValue(keys[i], value, LF_STORAGE_REMOTE_VARIABLE) == 0) (void)std::strlen(value.getBuffer());
    }
    if (count < 64) return;
    offset += count;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  static lfKeyValueStore* store = openStore();
  if (!store) return 0;
  // A copy of exactly the bytes, so that a read past them is caught.
  std::vector<char> bytes(data, data + size);
  const char* p = bytes.empty() ? nullptr : bytes.data();
  store->deleteAll(LF_STORAGE_REMOTE_VARIABLE);
  // A text that does not parse is refused (6) and applies nothing.
  const int32_t first = parseUserResources(p, uint32_t(size), false, true, true);
  if (first != 0 && first != 6) std::abort();
  readEverything(store);
  store->deleteAll(LF_STORAGE_REMOTE_VARIABLE);
  if (parseUserResources(p, uint32_t(size), true, false, false) != first) std::abort();
  readEverything(store);
  return 0;
}
