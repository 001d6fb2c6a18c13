/*
 * Turns a user, key and type into a file path and leaves the transfer to the engine's file layer.
 * Setters and getters go through the private write and read, which open a kwFile for one whole
 * record, while removals go through the file context. The device in _storage is created and
 * released here but never called directly: requests can reach it only by way of the "netdb:/"
 * prefix. Each public operation checks _active before it builds a path.
 */
#include "core/utils/net/network_database.h"

#include <cstdio>
#include <cstring>

#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/file_path.h"
#include "core/io/file_work_item.h"
#include "core/utils/net/http_rest_storage_device.h"

namespace Utils {

namespace {

constexpr const char kMedia[] = "netdb:/";
constexpr const char kIntType[] = "int";
constexpr const char kStringType[] = "string";

bool isAcceptedName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  // Refuses two dots in a row anywhere, so "a..b" fails as well as "..".
  if (std::strstr(name, "..") != nullptr) return false;
  for (const char* p = name; *p != '\0'; ++p) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the < 0x20 test;
    // unsigned, they pass, so UTF-8 names are accepted.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

KW_REGISTER_CLASS(kwNetworkDatabase, KW_FIELDS_kwNetworkDatabase)

kwNetworkDatabase::kwNetworkDatabase(Core::kwMemoryPool* pool) : Core::kwTSingleton<kwNetworkDatabase>(pool) {
  _storage = static_cast<kwHttpRestStorageDevice*>(kwHttpRestStorageDevice::instantiate(nullptr));
}

kwNetworkDatabase::~kwNetworkDatabase() { Core::kwObjectRelease(_storage); }

void kwNetworkDatabase::userRelease() {
  Core::kwObjectRelease(_storage);
  // Cleared so that the destructor does not release the same reference again.
  _storage = nullptr;
  Core::kwTSingleton<kwNetworkDatabase>::userRelease();
}

int kwNetworkDatabase::buildRecordPath(const char* user, const char* key, const char* type, char* out,
                                       size_t capacity) {
  if (!isAcceptedName(user) || !isAcceptedName(key) || out == nullptr) return 1;
  // The match is exact and case-sensitive, and a user really named "unknown" shares these records.
  const char* folder = std::strcmp(user, "me") == 0 ? "unknown" : user;
  // The extra 1 is the terminator; a larger out still gets no path longer than kwFilePathCapacity.
  const size_t limit = capacity < static_cast<size_t>(Core::kwFilePathCapacity) + 1
                           ? capacity
                           : static_cast<size_t>(Core::kwFilePathCapacity) + 1;
  // "me", "score" and "int" give "netdb:/unknown/score.int". snprintf returns the length it
  // needed, so n >= limit means the text was cut and the path is refused.
  const int n = std::snprintf(out, limit, "%s%s/%s.%s", kMedia, folder, key, type);
  return n > 0 && static_cast<size_t>(n) < limit ? 0 : 1;
}

int kwNetworkDatabase::write(const char* path, const void* data, uint32_t size) {
  Core::kwFile file;
  if (file.open(path, Core::kwFile::kModeWrite) != 0) return 1;
  // An empty record skips the call, so null data with size 0 succeeds once the file opens.
  const uint64_t written = size > 0 ? file.write(data, size) : 0;
  file.close();
  return written == size ? 0 : 1;
}

int kwNetworkDatabase::read(const char* path, void* buffer, uint32_t capacity) {
  Core::kwFile file;
  if (file.open(path, Core::kwFile::kModeRead) != 0) return 1;
  const uint64_t size = file.getSize();
  // A record larger than the buffer is refused rather than cut.
  const bool fits = size <= capacity;
  // got stays 0 for an empty record, which then matches size and counts as success.
  const uint64_t got = fits && size > 0 ? file.read(buffer, size) : 0;
  file.close();
  return fits && got == size ? 0 : 1;
}

int kwNetworkDatabase::remove(const char* path) {
  Core::kwFileContext* context = Core::kwFileContext::getInstance();
  if (context == nullptr) return 1;
  Core::kwFileWorkItem* item = context->remove(path, true);
  // The status is read before the release below, which may destroy the item.
  const bool done = item != nullptr && item->getStatus() == Core::kFileStatusDone;
  Core::kwObjectRelease(item);
  return done ? 0 : 1;
}

int kwNetworkDatabase::setInt(const char* user, const char* key, int32_t value) {
  char path[Core::kwFilePathCapacity + 1];
  if (!_active || buildRecordPath(user, key, kIntType, path, sizeof path) != 0) return 1;
  return write(path, &value, sizeof value);
}

int kwNetworkDatabase::setString(const char* user, const char* key, const char* text) {
  char path[Core::kwFilePathCapacity + 1];
  if (!_active || buildRecordPath(user, key, kStringType, path, sizeof path) != 0) return 1;
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  // Checked before the cast below, which would otherwise drop the high bits of the length.
  if (length > UINT32_MAX) return 1;
  return write(path, text, static_cast<uint32_t>(length));
}

int kwNetworkDatabase::getInt(const char* user, const char* key, int32_t* value) {
  char path[Core::kwFilePathCapacity + 1];
  if (!_active || value == nullptr || buildRecordPath(user, key, kIntType, path, sizeof path) != 0) return 1;
  // Reading into a zeroed local supplies the missing bytes of a short record and keeps a failed
  // read away from *value.
  int32_t record = 0;
  if (read(path, &record, kIntRecordLimit) != 0) return 1;
  *value = record;
  return 0;
}

int kwNetworkDatabase::getString(const char* user, const char* key, Core::kwStringRef* text) {
  char path[Core::kwFilePathCapacity + 1];
  if (!_active || text == nullptr || buildRecordPath(user, key, kStringType, path, sizeof path) != 0) return 1;
  // The zero fill supplies the terminator: at most 4095 of the 4096 bytes are read, so the last
  // stays 0.
  char buffer[kStringBufferBytes] = {};
  if (read(path, buffer, kStringRecordLimit) != 0) return 1;
  text->assign(buffer);
  return 0;
}

// The type is part of the path, so a string stored under the same key is untouched.
int kwNetworkDatabase::removeInt(const char* user, const char* key) {
  char path[Core::kwFilePathCapacity + 1];
  if (!_active || buildRecordPath(user, key, kIntType, path, sizeof path) != 0) return 1;
  return remove(path);
}

int kwNetworkDatabase::removeString(const char* user, const char* key) {
  char path[Core::kwFilePathCapacity + 1];
  if (!_active || buildRecordPath(user, key, kStringType, path, sizeof path) != 0) return 1;
  return remove(path);
}

}  // namespace Utils
