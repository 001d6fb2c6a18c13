#pragma once

#include <string>

// The application's base folders, standing in for the platform's user
// domain folders: documents, caches and temporary. Each is, in order of
// preference: its own override (the program's --documents option sets the
// documents one), a folder below the base override (a temporary tree per
// test: "<base>/Documents", "<base>/Caches", "<base>/tmp"), or the XDG
// folders ($XDG_DATA_HOME or ~/.local/share, then "kilnworks/Documents";
// $XDG_CACHE_HOME or ~/.cache, then "kilnworks"; $TMPDIR or /tmp). A folder
// is created (mode 0700, with its parents) when it is asked for. Paths come
// without a trailing "/". Main thread only.

namespace PlatformDirectories {

class Directories {
 public:
  static std::string documents();
  static std::string caches();
  static std::string temporary();

  // Empty or null clears an override.
  static void setDocumentsOverride(const char* path);
  static void setBaseOverride(const char* path);
};

}  // namespace PlatformDirectories
