/*
 * Answers questions about the device from the kernel's uname data and the locale environment, with
 * overrides taking precedence. The overrides are process-wide and stay until they are reset. An
 * unset optional means the kernel's value, so an empty string is an override like any other.
 * Nothing is cached: each query reads its source again.
 */
#include "platform/shell/device_facts.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace PlatformShell {

namespace {

std::optional<std::string> gModelOverride;
std::optional<std::string> gVersionOverride;
int gProcessorOverride = 0;

}  // namespace

std::string DeviceFacts::hardwareModel() {
  if (gModelOverride) return *gModelOverride;
  utsname name{};
  if (uname(&name) != 0) return "";
  return name.machine;
}

void DeviceFacts::setHardwareModelOverride(const char* model) {
  if (model == nullptr) {
    gModelOverride.reset();
  } else {
    gModelOverride = model;
  }
}

void DeviceFacts::setSystemVersionOverride(const char* version) {
  if (version == nullptr) {
    gVersionOverride.reset();
  } else {
    gVersionOverride = version;
  }
}

std::string DeviceFacts::systemVersion() {
  if (gVersionOverride) return *gVersionOverride;
  utsname name{};
  if (uname(&name) != 0) return "";
  return name.release;
}

std::string DeviceFacts::languageOfLocale(const char* value) {
  if (value == nullptr) return "";
  const size_t length = std::strlen(value);
  // A lone "C" ends here, being shorter than two characters.
  if (length < 2 || length > kMaxLocaleLength) return "";
  if (std::strcmp(value, "POSIX") == 0) return "";
  const unsigned char a = static_cast<unsigned char>(value[0]);
  const unsigned char b = static_cast<unsigned char>(value[1]);
  // "de_DE.UTF-8" passes with 'd' and 'e', while "C.UTF-8" stops at its '.'. The casts to unsigned
  // char matter because isalpha is undefined for negative values.
  if (!std::isalpha(a) || !std::isalpha(b)) return "";
  // "C.UTF-8" and the like name no language.
  if (length > 2 && std::isalpha(static_cast<unsigned char>(value[2]))) return "";
  return {static_cast<char>(std::tolower(a)), static_cast<char>(std::tolower(b))};
}

std::string DeviceFacts::preferredLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') continue;
    // The first variable that is set decides, as for the C library.
    std::string language = languageOfLocale(value);
    // No later variable is tried: with LC_ALL=C and LANG=de_DE the answer is "en", not "de".
    return language.empty() ? "en" : language;
  }
  return "en";
}

int DeviceFacts::processorCountOverride() { return gProcessorOverride; }

// Negative counts are stored as 0, which stands for no override.
void DeviceFacts::setProcessorCountOverride(int count) { gProcessorOverride = count > 0 ? count : 0; }

}  // namespace PlatformShell
