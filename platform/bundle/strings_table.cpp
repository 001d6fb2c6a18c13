/*
 * Finds text by key in the "key = value" lines of a bundle's .strings file, and gives the main
 * bundle's directory: the override if set, else the executable's own.
 */
#include "platform/bundle/strings_table.h"

#include <fstream>
#include <unistd.h>

namespace PlatformBundle {

namespace {

std::string gMainBundleOverride;

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string StringsTable::mainBundlePath() {
  if (!gMainBundleOverride.empty()) return gMainBundleOverride;
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  // readlink writes no terminating zero, so the length must come from n.
  std::string exe(path, size_t(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// Null or an empty path drops the override.
void StringsTable::setMainBundleOverride(const char* path) { gMainBundleOverride = path ? path : ""; }

// Rereads the file on each call; the first matching line wins, and a miss leaves value untouched.
bool StringsTable::lookup(const std::string& bundlePath, const char* table, const char* key, std::string* value) {
  if (!table || !key) return false;
  std::ifstream file(bundlePath + "/" + table + ".strings");
  if (!file) return false;
  std::string line;
  while (std::getline(file, line)) {
    std::string text = trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    // Splits at the first '=': "a = b=c" gives key "a", value "b=c".
    size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    if (trimmed(text.substr(0, equals)) != key) continue;
    if (value) *value = trimmed(text.substr(equals + 1));
    return true;
  }
  return false;
}

}  // namespace PlatformBundle
