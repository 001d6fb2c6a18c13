#pragma once

#include <string>

// Localized string tables of a bundle, standing in for the platform's: the
// table NAME of a bundle folder is the text file "<folder>/NAME.strings" of
// lines "key = value" (white space around both trimmed; empty lines and
// lines starting with '#' skipped; a line without '=' ignored; the first
// line of a key wins). The main bundle is the program's folder unless
// overridden. Files are read on each lookup (tables are small and looked
// up rarely). Main thread only.

namespace PlatformBundle {

class StringsTable {
 public:
  static std::string mainBundlePath();
  // Empty or null restores the program's folder.
  static void setMainBundleOverride(const char* path);

  // False when the file or the key is missing.
  static bool lookup(const std::string& bundlePath, const char* table, const char* key, std::string* value);
};

}  // namespace PlatformBundle
