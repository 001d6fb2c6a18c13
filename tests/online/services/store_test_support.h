/*
 * Support for tests that compare a key-value store's files with results computed independently of
 * it. Text is brought to whole cipher blocks and run through OpenSSL, while a separate sqlite3
 * connection reads or plants the rows. The fixture points the platform folders at a scratch tree,
 * builds the network context with its player monitor, and undoes this after each test. A test
 * opens the store itself, so it can prepare databases or sign a player in beforehand.
 */
#pragma once

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "online/content/cloud_storage_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_files.h"
#include "online/services/store/key_value_store.h"
#include "platform/directories/directories.h"
#include "platform/keychain/secret_store.h"
#include "tests/online/services/online_test_support.h"

// The tests' own DES-CBC (OpenSSL's legacy provider), no padding, with the
// store's key and IV.
inline std::vector<uint8_t> oracleDes(bool encrypt, const std::vector<uint8_t>& in) {
  // The statics load each provider once per process. Loading one explicitly turns off OpenSSL's
  // automatic fallback to the default provider, so that one is loaded by name too.
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
  (void)legacy;
  (void)base;
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::vector<uint8_t> out(in.size() + 16);
  int n = 0;
  int tail = 0;
  EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const uint8_t*>("^TINFOIL"),
                    reinterpret_cast<const uint8_t*>("GARNET\nT"), encrypt ? 1 : 0);
  // Without padding the input must be a multiple of 8 bytes and the output has the same length;
  // decrypting leaves trailing zeros in place.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, out.data(), &n, in.data(), int(in.size()));
  EVP_CipherFinal_ex(ctx, out.data() + n, &tail);
  out.resize(size_t(n + tail));
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  return out;
}

inline std::vector<uint8_t> padded(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // The terminator is added even when the text already fills its blocks: 7 characters give 8
  // bytes, 8 give 16, and an empty text gives 8 zeros.
  bytes.push_back(0);
  while (bytes.size() % 8) bytes.push_back(0);
  return bytes;
}

// Raw access to a database file with the plain sqlite3 API.
class RawDatabase {
 public:
  explicit RawDatabase(const std::string& path) { sqlite3_open(path.c_str(), &_db); }
  // sqlite3_close refuses a connection that still has open statements, so each method finalizes
  // its own, and users of get() must do the same.
  ~RawDatabase() { sqlite3_close(_db); }
  bool exec(const std::string& sql) { return sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
  bool putBlob(const std::string& table, const std::string& key, const std::vector<uint8_t>& blob) {
    sqlite3_stmt* s = nullptr;
    // A table name cannot be a bound parameter, so it is joined into the SQL; key and blob are
    // bound. If preparing fails, s stays null, the later calls return errors and the result is
    // false.
    sqlite3_prepare_v2(_db, ("INSERT OR REPLACE INTO " + table + " (KEYNAME, VALNAME) VALUES (?, ?)").c_str(), -1, &s,
                       nullptr);
    sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(s, 2, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
    bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
    return ok;
  }
  // The blob of a key; "missing" marks an absent row.
  std::vector<uint8_t> blob(const std::string& table, const std::string& key, bool* found = nullptr) {
    sqlite3_stmt* s = nullptr;
    std::vector<uint8_t> out;
    // Cleared first, so a failed prepare and an absent row both report false, while a row with an
    // empty blob reports true.
    if (found) *found = false;
    if (sqlite3_prepare_v2(_db, ("SELECT VALNAME FROM " + table + " WHERE KEYNAME = ?").c_str(), -1, &s, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW) {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, 0));
        // Copied here because the pointer belongs to the statement and dies with it.
        out.assign(p, p + sqlite3_column_bytes(s, 0));
        if (found) *found = true;
      }
    }
    sqlite3_finalize(s);
    return out;
  }
  std::string text(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(_db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      // SQL NULL gives an empty string, just as an error or no row does.
      out = t ? t : "";
    }
    sqlite3_finalize(s);
    return out;
  }
  sqlite3* get() { return _db; }

 private:
  sqlite3* _db = nullptr;
};

// The layer's context with a player monitor, the folders of a scratch tree
// and the secret store in it; the store itself is created by each test.
class StoreTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // The overrides are set before the directories and the context are created, and cleared last
    // in TearDown.
    PlatformDirectories::Directories::setBaseOverride(_scratch.path().c_str());
    PlatformKeychain::SecretStore::setFolderOverride((_scratch.path() + "/keychain").c_str());
    loamfast::setUpDirectories();
    loamfast::lfNetworkContext::create(loamfast::lfInitParameters{});
    loamfast::lfNetworkContext::get()->getRegistry().addService(loamfast::LF_SERVICE_PLAYER_MONITOR);
  }
  void TearDown() override {
    loamfast::lfKeyValueStore::destroy();
    loamfast::lfCloudStorageManager::destroy();
    loamfast::lfNetworkContext::destroy();
    nhCore::init(true);
    loamfast::releaseDirectories();
    PlatformKeychain::SecretStore::setFolderOverride(nullptr);
    PlatformDirectories::Directories::setBaseOverride(nullptr);
    OnlineTest::TearDown();
  }
  loamfast::lfKeyValueStore* open() {
    loamfast::lfKeyValueStore::create();
    return loamfast::lfKeyValueStore::getInstance();
  }
  loamfast::lfNetworkServicePlayerMonitor* monitor() { return loamfast::getPlayerMonitorService(); }
  // Player 0 signed in with lobby credentials of the name, registered (with
  // account credentials) or anonymous.
  void signIn(bool registered, const char* name = "player") {
    loamfast::lfNetworkServicePlayerMonitor* player = monitor();
    player->_signedIn = true;
    // Created only once: a second call in the same test keeps the first name, while the account
    // credentials below are replaced each time.
    if (!player->_lsgCredentials) player->_lsgCredentials = nhNew<loamfast::lfNetworkUserCredentialsYRTicket>(name, "t", "k");
    player->_accountCredentials = registered ? nhNew<loamfast::lfYrTokenCredentials>() : nullptr;
  }
  std::string documents() const { return loamfast::getDocumentsDirectory(); }
  // The name is appended without a separator, so the directory string must end in one.
  std::string mainPath() const { return documents() + "amp.bin"; }
  std::string userPath(uint64_t id) const { return documents() + "userdb_" + std::to_string(id) + ".bin"; }

  ScratchDirectory _scratch;
};
