/*
 * Reads a JSON array of user resources and stores its items as remote variables in the key-value
 * store. loadUserResourcesFile brings a file into memory and hands it to parseUserResources, where
 * three flags choose which kinds of item are applied. Key-value items are stored decoded, other
 * items as their whole JSON text, and manifest names go through manifestStep, which may also
 * delete a cached file. The results go through storeVariable, which refuses reserved keys.
 */
#include "online/content/user_resources.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <string>

#include "online/sdk/nhMemory/nh_memory.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/config/online_config.h"
#include "online/services/platform/lf_files.h"
#include "online/services/platform/lf_text.h"
#include "online/services/store/key_value_store.h"

namespace loamfast {

namespace {

// A user-resources file larger than this is not read.
constexpr uint32_t kMaxFileBytes = 16u * 1024u * 1024u;
constexpr const char* kReservedPrefix = "LOAMFAST_SERVER_PATH_";

// Null when the member is missing or is not a string. The text belongs to the JSON tree and is
// gone after lfJsonDelete.
const char* stringOf(const cJSON* object, const char* member) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, member);
  return cJSON_IsString(item) ? item->valuestring : nullptr;
}

// A value that is a URL as a whole is unescaped entirely; in other text just the quoted URLs are,
// which undoes the escaping done before the parse.
nhString decodedValue(const char* value) {
  if (lfIsUrl(value, false)) return lfUrlUnescape(value);
  return lfUnescapeQuotedUrls(value);
}

// A remote variable from the analytics service, unless its key is
// reserved for the layer's own settings.
void storeVariable(lfKeyValueStore* store, const char* key, const char* value) {
  if (lfStrStartsWith(key, kReservedPrefix)) {
    NH_LOG_WARNING("loamfast", "A user resource may not set the server path \"%s\": it was skipped.", key);
    return;
  }
  store->setString(key, value, LF_STORAGE_REMOTE_VARIABLE);
}

bool readText(lfKeyValueStore* store, const char* key, int32_t storageClass, nhString& out) {
  return store->getStringValue(key, out, storageClass) == 0;
}

// Stores a new manifest name and deletes the cached file of the one it replaces, unless that one
// is still pending or active. With "a" stored, "b" active and "c" arriving, the file of "a" is
// deleted; if "a" were active it would stay.
void manifestStep(lfKeyValueStore* store, const char* uid, const char* value) {
  nhString version;
  getStoredAppVersion(version);
  const std::string versionedKey = std::string("ContentManifestName-") + version.getBuffer();
  nhString current;
  // The name for this app version wins: for version 1.2 the key "ContentManifestName-1.2" is tried
  // first and the plain key after it.
  const bool found = readText(store, versionedKey.c_str(), LF_STORAGE_REMOTE_VARIABLE, current) ||
                     readText(store, "ContentManifestName", LF_STORAGE_REMOTE_VARIABLE, current);
  bool changed = false;
  if (found) {
    changed = true;
    nhString pending, active;
    if (readText(store, "PendingManifestName", LF_STORAGE_PERSISTENT, pending)) changed = !(current == pending);
    if (readText(store, "ActiveContentManifestName", LF_STORAGE_PERSISTENT, active) && current == active) {
      changed = false;
    }
  }
  const nhString decoded = decodedValue(value);
  // The old name was read above, before this call, since uid may be the very key it came from;
  // read afterwards, it would equal the new name and no file would be deleted.
  storeVariable(store, uid, decoded.getBuffer());
  if (changed && !(current == decoded)) {
    nhString path;
    store->getDownloadCachePath(path, current.getBuffer());
    if (path.getLength() != 0) store->deleteFileAtPath(path.getBuffer());
  }
}

}  // namespace

// The answer is 0 for empty input or a missing store as well as after a pass over the array, and 6
// when the text is not a JSON array. Unusable items are skipped one by one without changing the
// answer.
int32_t parseUserResources(const char* text, uint32_t length, bool applyManifest, bool applyKeyValues,
                           bool applyItems) {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  if (!text || length == 0 || !store) return 0;
  // Over the bytes given only: a zero byte ends the text there.
  const std::string given(text, strnlen(text, length));
  const nhString escaped = lfEscapeQuotedUrls(given.c_str());
  cJSON* root = lfJsonParse(escaped.getBuffer(), escaped.getLength());
  if (!root) {
    NH_LOG_WARNING("loamfast", "The user resources do not parse: nothing was applied.");
    return 6;
  }
  if (!cJSON_IsArray(root)) {
    NH_LOG_WARNING("loamfast", "The user resources are not an array: nothing was applied.");
    lfJsonDelete(root);
    return 6;
  }
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, root) {
    if (!cJSON_IsObject(element)) continue;
    const char* itemClass = stringOf(element, "item_class");
    if (!itemClass) {
      if (applyManifest) NH_LOG_WARNING("loamfast", "An item of the user resources has no item_class; it is skipped.");
      continue;
    }
    const char* uid = stringOf(element, "uid");
    // Compares the first nine characters, so a class such as "key_value_x" counts too.
    if (std::strncmp(itemClass, "key_value", 9) == 0) {
      const char* value = stringOf(element, "value");
      if (!uid || !value) continue;
      // Without applyManifest a manifest name falls to the next branch and is stored like any
      // other variable, with no file deleted.
      if (applyManifest && lfStrStartsWith(uid, "ContentManifestName")) {
        manifestStep(store, uid, value);
      } else if (applyKeyValues) {
        storeVariable(store, uid, decodedValue(value).getBuffer());
      }
      continue;
    }
    if (!applyItems || !uid) continue;
    // cJSON allocates the printed text, so it is given back with cJSON_free once the unescaped
    // copy exists.
    char* printed = cJSON_Print(element);
    if (!printed) continue;
    const nhString itemText = lfUnescapeQuotedUrls(printed);
    cJSON_free(printed);
    storeVariable(store, uid, itemText.getBuffer());
  }
  lfJsonDelete(root);
  return 0;
}

int32_t loadUserResourcesFile(const char* path, bool applyManifest, bool applyKeyValues, bool applyItems) {
  if (!path) return 6;
  const uint32_t size = lfFileGetSizeByName(path, true);
  if (size == 0) return 6;
  if (size > kMaxFileBytes) {
    NH_LOG_WARNING("loamfast", "A user-resources file of %u bytes is too large to be read.", size);
    return 6;
  }
  // One byte more than the file for the closing zero; the size limit above keeps the sum from
  // wrapping.
  char* buffer = static_cast<char*>(nhMemory::allocate(size + 1));
  if (!buffer) return 6;
  uint64_t read = 0;
  const bool ok = lfFileReadAll(path, buffer, size, &read, true);
  int32_t result = 6;
  if (ok && read > 0) {
    buffer[read] = '\0';
    // The parser works on its own copy of the text, so the buffer can be freed right after.
    result = parseUserResources(buffer, uint32_t(read), applyManifest, applyKeyValues, applyItems);
  }
  nhMemory::deallocate(buffer);
  return result;
}

int32_t applyContentManifestResources(const char* path) { return loadUserResourcesFile(path, true, false, false); }

int32_t applyUserResourcesFile(const char* path) { return loadUserResourcesFile(path, false, true, true); }

}  // namespace loamfast
