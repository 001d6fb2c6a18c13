/*
 * Resolves the documents, caches and temporary folders from process-wide overrides or the
 * environment, and passes each result through one helper that strips trailing slashes and creates
 * the folder. The overrides are plain globals read at each request, so a change takes effect at
 * the next one, and folders made earlier stay on disk.
 */
#include "platform/directories/directories.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace PlatformDirectories {

namespace {

std::string gDocumentsOverride;
std::string gBaseOverride;

std::string fromEnvironment(const char* variable, const char* homeRelative) {
  const char* value = std::getenv(variable);
  // Only an absolute value counts; a relative one falls through to the home folder, and with HOME
  // unset or empty the data folder becomes /tmp/.local/share.
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : "/tmp") + "/" + homeRelative;
}

std::string ensured(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::error_code ignored;
  if (!std::filesystem::is_directory(path, ignored)) {
    std::filesystem::create_directories(path, ignored);
    // Applies only to a folder that was not there before, so an existing one keeps its mode.
    // Errors are dropped, and the path is returned even if creation failed.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ignored);
  }
  return path;
}

}  // namespace

std::string Directories::documents() {
  if (!gDocumentsOverride.empty()) return ensured(gDocumentsOverride);
  if (!gBaseOverride.empty()) return ensured(gBaseOverride + "/Documents");
  return ensured(fromEnvironment("XDG_DATA_HOME", ".local/share") + "/kilnworks/Documents");
}

std::string Directories::caches() {
  if (!gBaseOverride.empty()) return ensured(gBaseOverride + "/Caches");
  return ensured(fromEnvironment("XDG_CACHE_HOME", ".cache") + "/kilnworks");
}

std::string Directories::temporary() {
  if (!gBaseOverride.empty()) return ensured(gBaseOverride + "/tmp");
  const char* tmp = std::getenv("TMPDIR");
  return ensured(tmp && tmp[0] == '/' ? tmp : "/tmp");
}

void Directories::setDocumentsOverride(const char* path) { gDocumentsOverride = path ? path : ""; }
void Directories::setBaseOverride(const char* path) { gBaseOverride = path ? path : ""; }

}  // namespace PlatformDirectories
