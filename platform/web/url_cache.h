#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The shared URL cache, standing in for the platform's: responses kept in
// memory and, when allowed on disk, in the cache's file below the caches
// folder ("<caches folder><bundle identifier>/<disk path>"). Subclasses
// override the storing rule; the web view stand-in hands every response it
// receives to the shared cache. Main thread only.

namespace PlatformWeb {

enum class CacheStoragePolicy { ALLOWED, ALLOWED_IN_MEMORY_ONLY, NOT_ALLOWED };

struct URLRequest {
  std::string url;
  std::string method = "GET";
};

struct URLResponse {
  std::string url;
  bool http = true;  // an HTTP response (with status and headers)
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  // The first header of the name (ignoring case), or none.
  std::optional<std::string> header(const std::string& name) const;
};

struct CachedURLResponse {
  URLResponse response;
  std::string data;
  std::string userInfo;
  CacheStoragePolicy policy = CacheStoragePolicy::ALLOWED;
};

class URLCache {
 public:
  URLCache(size_t memoryCapacity, size_t diskCapacity, std::string diskPath);
  virtual ~URLCache();
  URLCache(const URLCache&) = delete;
  URLCache& operator=(const URLCache&) = delete;

  virtual void storeCachedResponse(const CachedURLResponse& response, const URLRequest& request);
  virtual std::optional<CachedURLResponse> cachedResponseForRequest(const URLRequest& request) const;
  virtual void removeAllCachedResponses();
  virtual void setMemoryCapacity(size_t capacity) { _memoryCapacity = capacity; }
  virtual void setDiskCapacity(size_t capacity) { _diskCapacity = capacity; }
  size_t memoryCapacity() const { return _memoryCapacity; }
  size_t diskCapacity() const { return _diskCapacity; }
  const std::string& diskPath() const { return _diskPath; }
  // The cache's file ("" without a disk path).
  std::string diskFile() const;
  size_t storedCount() const { return _entries.size(); }

  // The shared cache (not owned; null until set).
  static URLCache* shared() { return sShared; }
  static void setShared(URLCache* cache) { sShared = cache; }
  // The caches folder with its trailing "/" (default: the platform's).
  static void setCachesFolder(std::string folder);
  static std::string cachesFolder();
  static const char* bundleIdentifier() { return "com.kilnworks.game"; }

 private:
  struct Entry {
    CachedURLResponse response;
    bool onDisk = false;
  };
  static std::string key(const URLRequest& request) { return request.method + " " + request.url; }
  void writeDisk() const;

  size_t _memoryCapacity;
  size_t _diskCapacity;
  std::string _diskPath;
  std::map<std::string, Entry> _entries;
  static URLCache* sShared;
};

}  // namespace PlatformWeb
