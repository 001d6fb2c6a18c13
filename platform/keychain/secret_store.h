#pragma once

#include <string>

// The keychain stand-in: a secret store of items named by an identifier
// and an access group (empty for none). An item holds an account text and
// value data. Each item is one file, mode 0600, in a folder of mode 0700,
// enciphered with AES-256-GCM (OpenSSL) under a random per-install key kept
// in the same folder (created on first use, 0600). An item file is
//   12-byte nonce | ciphertext | 16-byte tag
// over the plain text "u32 LE account length | account | value", with the
// group and identifier as additional data, so an item cannot be passed off
// under another name. Writes go to a temporary file renamed over the item.
// A damaged or foreign item reads as absent. Main thread only.

namespace PlatformKeychain {

class SecretStore {
 public:
  // The folder (default: $XDG_DATA_HOME or ~/.local/share, then
  // "kilnworks/keychain"); empty or null restores it.
  static void setFolderOverride(const char* folder);
  static std::string folder();

  // False when the item is absent or cannot be read.
  static bool read(const std::string& identifier, const std::string& group, std::string* account,
                   std::string* value);
  static bool write(const std::string& identifier, const std::string& group, const std::string& account,
                    const std::string& value);
  // True when the item is gone afterwards.
  static bool remove(const std::string& identifier, const std::string& group);

  // The file an item lives in (for tests).
  static std::string itemPath(const std::string& identifier, const std::string& group);
};

}  // namespace PlatformKeychain
