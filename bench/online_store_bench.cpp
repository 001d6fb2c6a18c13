// The key-value store against plain sqlite3 prepared statements on the same
// schema (a table of KEYNAME TEXT PRIMARY KEY, VALNAME BLOB), the same keys
// and the same journal settings (WAL, synchronous NORMAL), in a temporary
// documents folder:
//   Hit: getString of a key the store read before (its value cache) against
//     the peer's SELECT of that key with the blob copied out;
//   Miss: getString of 64 keys with the value caches emptied first (one
//     SELECT and one DES decipher each) against the peer's 64 SELECTs;
//   Write: setString of a changing 16-character value (DES encipher, one
//     INSERT OR REPLACE) against the peer's INSERT OR REPLACE of a 24-byte
//     blob.
// Both sides end each statement (reset) when its lookup or write is done,
// so neither keeps a read transaction open between calls.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "online/sdk/nhCore/nh_core.h"
#include "online/services/platform/lf_files.h"
#include "online/services/store/key_value_store.h"
#include "platform/directories/directories.h"
#include "platform/keychain/secret_store.h"

using namespace loamfast;

namespace {

constexpr int kKeys = 1024;
constexpr int kMissBatch = 64;

std::string keyOf(int i) { return "key_number_" + std::to_string(i); }

struct Fixture {
  Fixture() {
    nhCore::init(true);
    base = (std::filesystem::temp_directory_path() / ("online_store_bench_" + std::to_string(getpid()))).string();
    PlatformDirectories::Directories::setBaseOverride(base.c_str());
    PlatformKeychain::SecretStore::setFolderOverride((base + "/keychain").c_str());
    setUpDirectories();
    lfKeyValueStore::create();
    store = lfKeyValueStore::getInstance();
    for (int i = 0; i < kKeys; ++i) store->setString(keyOf(i).c_str(), "a value of 16 ch", LF_STORAGE_CONFIG);

    std::string peerPath = base + "/peer.db";
    sqlite3_open(peerPath.c_str(), &peer);
    sqlite3_exec(peer, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(peer, "CREATE TABLE IF NOT EXISTS CONFIG (KEYNAME TEXT PRIMARY KEY, VALNAME BLOB)", nullptr, nullptr,
                 nullptr);
    sqlite3_prepare_v3(peer, "SELECT VALNAME FROM CONFIG WHERE KEYNAME = ?1", -1, SQLITE_PREPARE_PERSISTENT, &select,
                       nullptr);
    sqlite3_prepare_v3(peer, "INSERT OR REPLACE INTO CONFIG (KEYNAME, VALNAME) VALUES (?1, ?2)", -1,
                       SQLITE_PREPARE_PERSISTENT, &replace, nullptr);
    uint8_t blob[24] = "a value of 16 ch";
    for (int i = 0; i < kKeys; ++i) peerWrite(keyOf(i), blob);
  }
  ~Fixture() {
    sqlite3_finalize(select);
    sqlite3_finalize(replace);
    sqlite3_close(peer);
    lfKeyValueStore::destroy();
    releaseDirectories();
    nhCore::quit();
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  void peerWrite(const std::string& key, const uint8_t* blob) {
    sqlite3_reset(replace);
    sqlite3_bind_text(replace, 1, key.c_str(), int(key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(replace, 2, blob, 24, SQLITE_STATIC);
    sqlite3_step(replace);
  }
  size_t peerRead(const std::string& key, char* out) {
    sqlite3_reset(select);
    sqlite3_bind_text(select, 1, key.c_str(), int(key.size()), SQLITE_STATIC);
    size_t n = 0;
    if (sqlite3_step(select) == SQLITE_ROW) {
      n = size_t(sqlite3_column_bytes(select, 0));
      std::memcpy(out, sqlite3_column_blob(select, 0), n);
    }
    // Each lookup is a whole read, as the store's: the statement is reset
    // so that it holds no read transaction between lookups.
    sqlite3_reset(select);
    return n;
  }

  std::string base;
  lfKeyValueStore* store = nullptr;
  sqlite3* peer = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* replace = nullptr;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

std::vector<std::string>& keys() {
  static std::vector<std::string> k = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kKeys; ++i) out.push_back(keyOf(i));
    return out;
  }();
  return k;
}

void BM_StoreHitOurs(benchmark::State& state) {
  Fixture& f = fixture();
  char buffer[64];
  uint32_t size = sizeof(buffer);
  f.store->getString("key_number_7", buffer, &size, LF_STORAGE_CONFIG);
  for (auto _ : state) {
    size = sizeof(buffer);
    benchmark::DoNotOptimize(f.store->getString("key_number_7", buffer, &size, LF_STORAGE_CONFIG));
  }
}

void BM_StoreHitPeer(benchmark::State& state) {
  Fixture& f = fixture();
  char buffer[64];
  for (auto _ : state) benchmark::DoNotOptimize(f.peerRead("key_number_7", buffer));
}

void BM_StoreMissOurs(benchmark::State& state) {
  Fixture& f = fixture();
  char buffer[64];
  int next = 0;
  for (auto _ : state) {
    f.store->clearValueCaches();
    for (int i = 0; i < kMissBatch; ++i) {
      uint32_t size = sizeof(buffer);
      benchmark::DoNotOptimize(f.store->getString(keys()[size_t(next)].c_str(), buffer, &size, LF_STORAGE_CONFIG));
      next = (next + 1) % kKeys;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMissBatch);
}

void BM_StoreMissPeer(benchmark::State& state) {
  Fixture& f = fixture();
  char buffer[64];
  int next = 0;
  for (auto _ : state) {
    for (int i = 0; i < kMissBatch; ++i) {
      benchmark::DoNotOptimize(f.peerRead(keys()[size_t(next)], buffer));
      next = (next + 1) % kKeys;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMissBatch);
}

void BM_StoreWriteOurs(benchmark::State& state) {
  Fixture& f = fixture();
  char value[17] = "a value of 16 ch";
  int next = 0;
  uint32_t pass = 0;
  for (auto _ : state) {
    // A value the key has not held yet, so that every call writes.
    if (next == 0) ++pass;
    std::snprintf(value, sizeof(value), "%08x val %03u", pass, unsigned(next) % 1000u);
    benchmark::DoNotOptimize(f.store->setString(keys()[size_t(next)].c_str(), value, LF_STORAGE_CONFIG));
    next = (next + 1) % kKeys;
  }
}

void BM_StoreWritePeer(benchmark::State& state) {
  Fixture& f = fixture();
  uint8_t blob[24] = "a value of 16 ch";
  int next = 0;
  uint32_t pass = 0;
  for (auto _ : state) {
    if (next == 0) ++pass;
    std::snprintf(reinterpret_cast<char*>(blob), 17, "%08x val %03u", pass, unsigned(next) % 1000u);
    f.peerWrite(keys()[size_t(next)], blob);
    next = (next + 1) % kKeys;
  }
}

}  // namespace

BENCHMARK(BM_StoreHitOurs);
BENCHMARK(BM_StoreHitPeer);
BENCHMARK(BM_StoreMissOurs);
BENCHMARK(BM_StoreMissPeer);
BENCHMARK(BM_StoreWriteOurs);
BENCHMARK(BM_StoreWritePeer);

BENCHMARK_MAIN();
