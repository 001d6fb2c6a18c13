#pragma once

#include "core/io/file_path.h"
#include "core/object/registration/class_registration_macros.h"

// Path hooks of the Darwin platform: bundle media ("host:", "disc:") stand
// for the program folder, "mem:" for the Documents folder, "ram:" for the
// memory device; no relative paths, '/' separators, case-sensitive names.
//
//   media      native prefix     internal prefix   device class
//   0 host:    program folder    program folder    Darwin device
//   1 disc:    program folder    program folder    Darwin device
//   2 hdd:     ""                "hdd:"            Darwin device (none at start-up)
//   3 mem:     Documents         "mem:"            Darwin device
//   4 ram:     "ram:"            "ram:"            memory device
//   5          program folder    program folder    none

namespace Core {

class kwOsxFilePath : public kwFilePath {
  KW_CLASS(kwOsxFilePath, kwFilePath, KW_NO_FIELDS)
 public:
  kwOsxFilePath() = default;

  const char* getNativePrefix(int media) const override;
  const char* getNativeInternalPrefix(int media) const override;
  kwStorageDeviceFactory getNativeStorageDeviceType(int media) const override;
  bool getNativeAllowRelativePaths(const char*) const override { return false; }
  const char* getNativeSeparator(const char*) const override { return "/"; }
  const char* getNativeActivePrefix() const override { return getNativePrefix(KW_MEDIA_DISC); }
  bool getNativeCaseSensitive() const override { return true; }
};

}  // namespace Core
