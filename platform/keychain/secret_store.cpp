/*
 * Keeps each secret in its own file, encrypted with AES-256-GCM under a key stored in the same
 * folder. Writing packs account and value into one buffer, encrypts it and replaces the file by a
 * rename; reading reverses this and hands out data only after the tag has been verified. An item
 * file holds a 12-byte nonce, the ciphertext and a 16-byte tag, in that order. File name and
 * authenticated data both come from identifier and group, so a read must pass the same pair as the
 * write.
 */
#include "platform/keychain/secret_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace PlatformKeychain {

namespace {

constexpr size_t kKeyLength = 32;
constexpr size_t kNonceLength = 12;
constexpr size_t kTagLength = 16;
constexpr size_t kMaxItemFile = 1 << 20;  // items are small; larger files are not ours

std::string gFolderOverride;

bool ensureFolder(const std::string& folder) {
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) {
    std::filesystem::create_directories(folder, ignored);
  }
  // Checked again because creation errors were dropped above.
  if (!std::filesystem::is_directory(folder, ignored)) return false;
  // Applies to an existing folder too, so wider access is narrowed at each call, and a mode that
  // cannot be set fails the call.
  return chmod(folder.c_str(), 0700) == 0;
}

bool readWhole(const std::string& path, std::vector<uint8_t>* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  // Anything but a regular file of at most 1 MiB is refused before the buffer is sized from it.
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) <= kMaxItemFile;
  if (ok) {
    out->resize(size_t(info.st_size));
    size_t done = 0;
    while (done < out->size()) {
      ssize_t n = ::read(fd, out->data() + done, out->size() - done);
      // A file that shrank after fstat reaches its end here, and the length comparison below turns
      // the short read into a failure.
      if (n <= 0) break;
      done += size_t(n);
    }
    ok = done == out->size();
  }
  close(fd);
  return ok;
}

// Writes a file of mode 0600 through a temporary file and a rename.
bool writeWhole(const std::string& path, const uint8_t* data, size_t length) {
  // Placed beside the target, because a rename works only within one file system. The process id
  // keeps two processes from writing the same temporary file.
  std::string temporary = path + ".tmp" + std::to_string(getpid());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd, data + done, length - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  // The data is flushed before the rename, so that after a crash the final name does not stand for
  // contents that were never written.
  bool ok = done == length && fsync(fd) == 0;
  // close stands first in the expression so that the descriptor is released even when writing
  // failed.
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

// The per-install key, made on first use.
bool installKey(uint8_t key[kKeyLength]) {
  std::string folder = SecretStore::folder();
  if (!ensureFolder(folder)) return false;
  std::string path = folder + "/install.key";
  std::vector<uint8_t> bytes;
  if (readWhole(path, &bytes)) {
    // A key file of another length is an error and is not replaced, since items encrypted under
    // the old key could not be read with a new one.
    if (bytes.size() != kKeyLength) return false;
    std::memcpy(key, bytes.data(), kKeyLength);
    return true;
  }
  if (RAND_bytes(key, int(kKeyLength)) != 1) return false;
  // Success depends on the key being stored; otherwise an item could be encrypted under a key that
  // no later call can load.
  return writeWhole(path, key, kKeyLength);
}

// Writes two digits per byte, so a/b becomes 612f62 and no identifier can bring a slash or dot
// into a file name.
std::string hexOf(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The zero byte marks the end of the group: group ab with identifier c and group a with identifier
// bc give different data, as long as the group holds no zero byte itself.
std::string additionalData(const std::string& identifier, const std::string& group) {
  return group + std::string(1, '\0') + identifier;
}

}  // namespace

void SecretStore::setFolderOverride(const char* folder) { gFolderOverride = folder ? folder : ""; }

std::string SecretStore::folder() {
  if (!gFolderOverride.empty()) return gFolderOverride;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/kilnworks/keychain";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : "/tmp") + "/.local/share/kilnworks/keychain";
}

std::string SecretStore::itemPath(const std::string& identifier, const std::string& group) {
  // The dash is not a hex digit, so the boundary between group and identifier stays unambiguous.
  return folder() + "/" + hexOf(group) + "-" + hexOf(identifier) + ".item";
}

bool SecretStore::read(const std::string& identifier, const std::string& group, std::string* account,
                       std::string* value) {
  uint8_t key[kKeyLength];
  std::vector<uint8_t> file;
  if (!readWhole(itemPath(identifier, group), &file)) return false;
  // The shortest item has an empty account and value: 12 + 16 + 4 = 32 bytes. This also keeps the
  // subtraction below from wrapping round and guarantees the four length bytes.
  if (file.size() < kNonceLength + kTagLength + 4) return false;
  if (!installKey(key)) return false;
  size_t cipherLength = file.size() - kNonceLength - kTagLength;
  std::vector<uint8_t> plain(cipherLength);
  std::string aad = additionalData(identifier, group);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  // The nonce is read from the start of the file. The update with a null output feeds in the
  // additional data, which GCM needs before the ciphertext.
  bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, file.data()) == 1 &&
            EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const uint8_t*>(aad.data()), int(aad.size())) == 1 &&
            EVP_DecryptUpdate(ctx, plain.data(), &n, file.data() + kNonceLength, int(cipherLength)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(kTagLength), file.data() + kNonceLength + cipherLength) == 1;
  int tail = 0;
  // The tag is compared here. An altered file, a different key or an item file renamed to another
  // identifier fails at this step, before the decrypted bytes are used.
  ok = ok && EVP_DecryptFinal_ex(ctx, plain.data() + n, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  OPENSSL_cleanse(key, sizeof(key));
  if (!ok) return false;
  uint32_t accountLength = uint32_t(plain[0]) | uint32_t(plain[1]) << 8 | uint32_t(plain[2]) << 16 | uint32_t(plain[3]) << 24;
  // Comparing against the size less 4 avoids adding 4 to a length near the 32-bit limit, which
  // would wrap round.
  if (accountLength > plain.size() - 4) return false;
  if (account) account->assign(reinterpret_cast<const char*>(plain.data() + 4), accountLength);
  if (value) value->assign(reinterpret_cast<const char*>(plain.data() + 4 + accountLength), plain.size() - 4 - accountLength);
  OPENSSL_cleanse(plain.data(), plain.size());
  return true;
}

bool SecretStore::write(const std::string& identifier, const std::string& group, const std::string& account,
                        const std::string& value) {
  uint8_t key[kKeyLength];
  if (!installKey(key)) return false;
  std::vector<uint8_t> plain(4 + account.size() + value.size());
  uint32_t accountLength = uint32_t(account.size());
  // Stored least significant byte first, as read expects: an account of 300 bytes gives 44, 1, 0,
  // 0. The length marks where the value starts, so both texts may contain any bytes.
  for (int i = 0; i < 4; ++i) plain[size_t(i)] = uint8_t(accountLength >> (8 * i));
  std::memcpy(plain.data() + 4, account.data(), account.size());
  std::memcpy(plain.data() + 4 + account.size(), value.data(), value.size());
  std::vector<uint8_t> file(kNonceLength + plain.size() + kTagLength);
  std::string aad = additionalData(identifier, group);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  int tail = 0;
  // Each write draws a new nonce, even for an unchanged item, because GCM loses its protection
  // when one key encrypts two messages with the same nonce.
  bool ok = ctx && RAND_bytes(file.data(), int(kNonceLength)) == 1 &&
            EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, file.data()) == 1 &&
            EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const uint8_t*>(aad.data()), int(aad.size())) == 1 &&
            EVP_EncryptUpdate(ctx, file.data() + kNonceLength, &n, plain.data(), int(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx, file.data() + kNonceLength + n, &tail) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(kTagLength), file.data() + kNonceLength + plain.size()) == 1;
  EVP_CIPHER_CTX_free(ctx);
  OPENSSL_cleanse(key, sizeof(key));
  OPENSSL_cleanse(plain.data(), plain.size());
  return ok && writeWhole(itemPath(identifier, group), file.data(), file.size());
}

bool SecretStore::remove(const std::string& identifier, const std::string& group) {
  std::string path = itemPath(identifier, group);
  // An item that was already absent counts as removed; false means the unlink failed and the file
  // can still be found.
  return unlink(path.c_str()) == 0 || access(path.c_str(), F_OK) != 0;
}

}  // namespace PlatformKeychain
