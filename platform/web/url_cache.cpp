#include "platform/web/url_cache.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/directories/directories.h"

namespace PlatformWeb {

URLCache* URLCache::sShared = nullptr;

namespace {
std::string gCachesFolder;
}

std::optional<std::string> URLResponse::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return std::nullopt;
}

URLCache::URLCache(size_t memoryCapacity, size_t diskCapacity, std::string diskPath)
    : _memoryCapacity(memoryCapacity), _diskCapacity(diskCapacity), _diskPath(std::move(diskPath)) {}

URLCache::~URLCache() {
  if (sShared == this) sShared = nullptr;
}

void URLCache::setCachesFolder(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  gCachesFolder = std::move(folder);
}

std::string URLCache::cachesFolder() {
  return gCachesFolder.empty() ? PlatformDirectories::Directories::caches() + "/" : gCachesFolder;
}

std::string URLCache::diskFile() const {
  if (_diskPath.empty()) return "";
  return cachesFolder() + bundleIdentifier() + "/" + _diskPath;
}

void URLCache::storeCachedResponse(const CachedURLResponse& response, const URLRequest& request) {
  if (response.policy == CacheStoragePolicy::NOT_ALLOWED || _memoryCapacity + _diskCapacity == 0) return;
  Entry entry{response, response.policy == CacheStoragePolicy::ALLOWED && _diskCapacity > 0 && !_diskPath.empty()};
  _entries[key(request)] = std::move(entry);
  writeDisk();
}

std::optional<CachedURLResponse> URLCache::cachedResponseForRequest(const URLRequest& request) const {
  auto at = _entries.find(key(request));
  if (at == _entries.end()) return std::nullopt;
  return at->second.response;
}

void URLCache::removeAllCachedResponses() {
  _entries.clear();
  writeDisk();
}

void URLCache::writeDisk() const {
  const std::string path = diskFile();
  if (path.empty()) return;
  bool any = false;
  for (const auto& [name, entry] : _entries) any = any || entry.onDisk;
  if (!any) return;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  // The cached responses are the user's: readable by the owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  fchmod(fd, 0600);
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    return;
  }
  for (const auto& [name, entry] : _entries) {
    if (!entry.onDisk) continue;
    std::fprintf(file, "%s %zu\n", name.c_str(), entry.response.data.size());
    std::fwrite(entry.response.data.data(), 1, entry.response.data.size(), file);
    std::fputc('\n', file);
  }
  std::fclose(file);
}

}  // namespace PlatformWeb
