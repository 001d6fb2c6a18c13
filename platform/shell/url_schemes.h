#pragma once

#include <string>

// The probe for installed applications: whether the system could open a
// URL of a scheme. The stand-in knows only the schemes registered with it
// (none at start; tests register those of the applications they pretend
// are installed). Schemes compare without case. Main thread only.

namespace PlatformShell {

class UrlSchemes {
 public:
  // A scheme such as "myapp" or "myapp://".
  static void registerScheme(const char* scheme);
  static void clear();
  // True when the URL's scheme (before ':') is registered.
  static bool canOpenUrl(const char* url);
};

}  // namespace PlatformShell
