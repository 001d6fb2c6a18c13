/*
 * Keeps three folder texts and a lower-case switch as process-wide state. Setting the program
 * folder rewrites all three texts, so a separately chosen Documents folder lasts only until the
 * next successful call of that kind. The getters return pointers into the static buffers, so a
 * later set changes what they show.
 */
#include "core/io/darwin/platform_paths.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace Core {

namespace {
char gProgramFolder[kwPlatformPathCapacity] = ".";
char gDocumentsFolder[kwPlatformPathCapacity] = "./../Documents";
char gWritePathBase[kwPlatformPathCapacity] = ".";
std::atomic<bool> gLowerCase{false};
}  // namespace

int kwSetProgramFolder(const char* folder) {
  const char* text = folder != nullptr && folder[0] != '\0' ? folder : ".";
  const size_t n = std::strlen(text);
  // sizeof counts the terminator, so the suffix takes 14 bytes and the longest accepted folder has
  // 1010 characters. Checking before the first copy leaves all three texts unchanged on refusal.
  if (n + sizeof("/../Documents") > kwPlatformPathCapacity) return 1;
  std::memcpy(gProgramFolder, text, n + 1);
  std::snprintf(gDocumentsFolder, sizeof gDocumentsFolder, "%s/../Documents", text);
  std::memcpy(gWritePathBase, text, n + 1);
  return 0;
}

void kwSetProgramPath(const char* programPath) {
  const char* text = programPath != nullptr ? programPath : "";
  const char* slash = std::strrchr(text, '/');
  if (slash == nullptr) {
    kwSetProgramFolder(".");
    return;
  }
  char folder[kwPlatformPathCapacity];
  size_t n = static_cast<size_t>(slash - text);
  if (n >= sizeof folder) return;
  // "/a/b/prog" gives n = 4 and the folder "/a/b".
  std::memcpy(folder, text, n);
  folder[n] = '\0';
  kwSetProgramFolder(folder);
}

const char* kwGetProgramFolder() { return gProgramFolder; }

int kwSetDocumentsFolder(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return 1;
  const size_t n = std::strlen(folder);
  if (n >= kwPlatformPathCapacity) return 1;
  std::memcpy(gDocumentsFolder, folder, n + 1);
  return 0;
}
const char* kwGetDocumentsFolder() { return gDocumentsFolder; }
const char* kwGetWritePathBase() { return gWritePathBase; }

void kwSetLowerCaseNativeNames(bool on) { gLowerCase.store(on, std::memory_order_relaxed); }
bool kwGetLowerCaseNativeNames() { return gLowerCase.load(std::memory_order_relaxed); }

}  // namespace Core
