// Content deployment's two heavy steps beside their peers, on the same
// files and rows in a temporary documents folder:
//   Verify: the store's SHA-1 check of a cache file named by its digest
//     (1 MiB and 64 MiB, read in 64 KiB blocks)
//     against OpenSSL's EVP SHA-1 of the same file read in 64 KiB blocks;
//     the floor row is LibTomCrypt's C SHA-1 of the same bytes already in
//     memory, the "sha1" row the same through the registry's "sha1"
//     descriptor that the store uses (the processor's SHA instructions where
//     it has them); after the rows, ours and the peer again by turns in this
//     process, each side's quickest of nine runs (goal: at most 1.3x);
//   Parse: a manifest of 10,000 files read into the content table against
//     the same rows inserted with plain sqlite3 prepared statements in one
//     transaction, on the same schema and journal settings (WAL,
//     synchronous NORMAL).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <tomcrypt.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/best_of_turns.h"
#include "online/content/content_manifest.h"
#include "online/sdk/nhCore/nh_core.h"
#include "online/sdk/nhCrypto/nh_sha1.h"
#include "online/services/platform/lf_files.h"
#include "online/services/store/key_value_store.h"
#include "platform/directories/directories.h"
#include "platform/keychain/secret_store.h"

using namespace loamfast;

namespace {

// Times a file check and a manifest load against reference versions doing the same work, all
// drawing on one lazily built fixture. The fixture writes the hashed files, composes the manifest
// text and opens a second database, so every row gets identical input and setup stays out of the
// timed loops. The verify rows take an index into the fixture's file list, and each compares a
// digest with the last 40 characters of the file's path. The parse rows rewrite the same set of
// keys on every pass. After the registered rows, main runs the alternating comparison on the same
// fixture.
constexpr int kFiles = 10000;

// Both the manifest text and the peer's inserts take their names from here, so the two sides store
// equal strings. Names differ only in i; the longest, for 9999, is 54 characters and fits the
// buffer.
std::string remoteOf(int i) {
  char name[96];
  std::snprintf(name, sizeof(name), "content/f%d_0123456789ABCDEF0123456789ABCDEF01234567", i);
  return name;
}

// High nibble first and in upper case: byte 0xAF becomes "AF". The benchmarks compare this text
// exactly with the end of a file name, so the case matters.
std::string hexOf(const unsigned char* digest, unsigned size) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// The digest buffer must hold 20 bytes. If the file can't be opened the result is false and the
// buffer stays unwritten, so callers test the result before reading it.
bool peerSha1(const std::string& path, unsigned char* digest) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
  std::vector<unsigned char> block(64 << 10);
  size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) EVP_DigestUpdate(ctx, block.data(), n);
  unsigned size = 0;
  EVP_DigestFinal_ex(ctx, digest, &size);
  EVP_MD_CTX_free(ctx);
  std::fclose(f);
  return size == 20;
}

struct Fixture {
  Fixture() {
    nhCore::init(true);
    // The process id keeps two simultaneous runs in separate folders. Both overrides below are set
    // before the directories are set up and the store is created.
    base = (std::filesystem::temp_directory_path() / ("online_content_bench_" + std::to_string(getpid()))).string();
    PlatformDirectories::Directories::setBaseOverride(base.c_str());
    PlatformKeychain::SecretStore::setFolderOverride((base + "/keychain").c_str());
    setUpDirectories();
    lfKeyValueStore::create();
    store = lfKeyValueStore::getInstance();
    for (size_t mib : {size_t(1), size_t(64)}) {
      std::string bytes(mib << 20, '\0');
      // The product is 64 bits wide where size_t is, and the cast keeps bits 24 to 31 of it: i = 1
      // gives 0x9E, and i = 2 gives 0x13C, cut to 0x3C.
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 2654435761u >> 24);
      std::string scratch = base + "/scratch.bin";
      // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
      // and closed before it is hashed below.
      std::ofstream(scratch, std::ios::binary) << bytes;
      unsigned char digest[20];
      peerSha1(scratch, digest);
      // The name can only be formed once the content is hashed, hence the scratch file and the
      // rename. The digest comes from OpenSSL, so the store's check has to agree with a separate
      // implementation.
      std::string named = base + "/file_" + hexOf(digest, 20);
      std::filesystem::rename(scratch, named);
      files.push_back(named);
    }
    manifest = "<manifest formatVersion=\"1\"><platform ios=\"true\"><content_group download_policy=\"lazy\" name=\"g\">";
    for (int i = 0; i < kFiles; ++i) {
      char line[256];
      // Sizes and priorities follow from i, and the peer's binds repeat the same formulas: file 9
      // has priority 2 and size 1009.
      std::snprintf(line, sizeof(line), "<file name=\"f%d\" priority=\"%d\" size=\"%d\">%s</file>", i, i % 7,
                    1000 + i, remoteOf(i).c_str());
      manifest += line;
    }
    manifest += "</content_group></platform></manifest>";
    // The peer: the same table, the rows the parse writes.
    sqlite3_open((base + "/peer.db").c_str(), &peer);
    // Run before any transaction is open, because SQLite can't switch into or out of WAL inside
    // one.
    sqlite3_exec(peer, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(peer,
                 "CREATE TABLE IF NOT EXISTS ContentManifest (FileID text, ManifestName text, ContentGroup text, "
                 "RemoteFileName text, CacheFileName text, DownloadPolicy tinyint, DownloadStatus tinyint, FileSize "
                 "integer, FileDownloadPriority tinyint, GroupDownloadPriority tinyint, PRIMARY KEY (FileID, "
                 "ManifestName, ContentGroup))",
                 nullptr, nullptr, nullptr);
    // The store's indexes of the table, kept up by every insert.
    sqlite3_exec(peer,
                 "CREATE INDEX IF NOT EXISTS DownloadIndex ON ContentManifest (DownloadPolicy, DownloadStatus);"
                 "CREATE INDEX IF NOT EXISTS CacheFileIndex ON ContentManifest (CacheFileName);"
                 "CREATE INDEX IF NOT EXISTS FileDownloadPriorityIndex ON ContentManifest (FileDownloadPriority);"
                 "CREATE INDEX IF NOT EXISTS ContentGroupDownloadPriorityIndex ON ContentManifest "
                 "(GroupDownloadPriority);",
                 nullptr, nullptr, nullptr);
    // Prepared after the table exists, since preparing resolves its columns. OR REPLACE lets each
    // later pass overwrite the same 10,000 keys instead of failing on the primary key.
    sqlite3_prepare_v3(peer,
                       "INSERT OR REPLACE INTO ContentManifest (FileID, ManifestName, ContentGroup, RemoteFileName, "
                       "CacheFileName, DownloadPolicy, DownloadStatus, FileSize, FileDownloadPriority, "
                       "GroupDownloadPriority) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7, ?8, ?9)",
                       -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr);
  }
  ~Fixture() {
    // The statement goes before its connection: sqlite3_close refuses to close while a prepared
    // statement remains.
    sqlite3_finalize(insert);
    sqlite3_close(peer);
    lfKeyValueStore::destroy();
    releaseDirectories();
    std::error_code ignored;
    // The folder is removed last, once both databases are closed. The error_code overload reports
    // a failed removal there rather than throwing from the destructor.
    std::filesystem::remove_all(base, ignored);
  }
  std::string base;
  // Borrowed from the singleton; the destructor releases it through destroy(), not delete.
  lfKeyValueStore* store = nullptr;
  // Index 0 is the 1 MiB file and index 1 the 64 MiB one; the benchmark arguments rely on this
  // order.
  std::vector<std::string> files;
  std::string manifest;
  sqlite3* peer = nullptr;
  sqlite3_stmt* insert = nullptr;
};

Fixture& fixture() {
  // Built on the first call and destroyed after main returns. Callers fetch it before their timed
  // loop, so the cost of building it is not measured.
  static Fixture f;
  return f;
}

void BM_VerifyOurs(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string& path = f.files[size_t(state.range(0))];
  for (auto _ : state) {
    bool valid = f.store->verifyFileHash(path.c_str());
    if (!valid) state.SkipWithError("the file did not verify");
    benchmark::DoNotOptimize(valid);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

void BM_VerifyPeer(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string& path = f.files[size_t(state.range(0))];
  for (auto _ : state) {
    unsigned char digest[20];
    // The && order matters: the digest is read only after peerSha1 has filled it.
    bool valid = peerSha1(path, digest) && path.substr(path.size() - 40) == hexOf(digest, 20);
    if (!valid) state.SkipWithError("the file did not verify");
    benchmark::DoNotOptimize(valid);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

void BM_VerifyFloor(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string& path = f.files[size_t(state.range(0))];
  std::string bytes(size_t(std::filesystem::file_size(path)), '\0');
  // Read once before the loop, so the timed part has no file access.
  std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
  for (auto _ : state) {
    hash_state hash;
    unsigned char digest[20];
    // The state is started afresh on each pass, because sha1_done ends the hash.
    sha1_init(&hash);
    sha1_process(&hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    sha1_done(&hash, digest);
    bool valid = path.substr(path.size() - 40) == hexOf(digest, 20);
    if (!valid) state.SkipWithError("the bytes did not verify");
    benchmark::DoNotOptimize(valid);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_VerifyFloorSha1(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string& path = f.files[size_t(state.range(0))];
  std::string bytes(size_t(std::filesystem::file_size(path)), '\0');
  std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
  const int index = nhRegisterSha1();
  for (auto _ : state) {
    unsigned char digest[20];
    // Holds the buffer's capacity on entry and the digest's length on return, so it is set again
    // for each call.
    unsigned long size = sizeof(digest);
    hash_memory(index, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest, &size);
    bool valid = path.substr(path.size() - 40) == hexOf(digest, 20);
    if (!valid) state.SkipWithError("the bytes did not verify");
    benchmark::DoNotOptimize(valid);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ParseOurs(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // Reset on every pass, so a parse that reports no rows can't pass on the previous count.
    uint32_t rows = 0;
    lfParseContentManifestBytes(*f.store, "bench", f.manifest.data(), f.manifest.size(), &rows);
    if (rows != kFiles) state.SkipWithError("rows missing");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}

void BM_ParsePeer(benchmark::State& state) {
  Fixture& f = fixture();
  std::string cacheBase = std::string(getDocumentsDirectory()) + "DownloadCache/";
  for (auto _ : state) {
    // One transaction spans all the rows; without it SQLite would commit each insert separately.
    sqlite3_exec(f.peer, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kFiles; ++i) {
      char id[16];
      std::snprintf(id, sizeof(id), "f%d", i);
      std::string remote = remoteOf(i);
      std::string cache = cacheBase;
      cache += remote;
      // A stepped statement must be reset before it accepts new bindings.
      sqlite3_reset(f.insert);
      // TRANSIENT makes SQLite copy the text, as id, remote and cache last only for this turn of
      // the loop; the literals below outlive the statement and can be STATIC.
      sqlite3_bind_text(f.insert, 1, id, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(f.insert, 2, "bench", -1, SQLITE_STATIC);
      sqlite3_bind_text(f.insert, 3, "g", -1, SQLITE_STATIC);
      sqlite3_bind_text(f.insert, 4, remote.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(f.insert, 5, cache.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(f.insert, 6, 2);
      // Parameter numbers run one behind the columns from here on, because DownloadStatus is a
      // literal NULL in the SQL: ?7 is the eighth column, FileSize.
      sqlite3_bind_int64(f.insert, 7, 1000 + i);
      sqlite3_bind_int(f.insert, 8, i % 7);
      sqlite3_bind_int(f.insert, 9, 0);
      sqlite3_step(f.insert);
    }
    sqlite3_reset(f.insert);
    sqlite3_exec(f.peer, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}

}  // namespace

// The arguments are positions in the fixture's file list, not sizes.
BENCHMARK(BM_VerifyOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyFloorSha1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePeer)->Unit(benchmark::kMillisecond);

namespace {

// The verification of each file by turns, ours then the peer's, each side's
// quickest run (processor time of this thread).
void printSideBySide() {
  Fixture& f = fixture();
  std::printf("\nSHA-1 through the processor's instructions: %s\n", nhSha1UsesCpuInstructions() ? "yes" : "no");
  for (const std::string& path : f.files) {
    bool valid = true;
    double ours = 0.0, peer = 0.0;
    // valid stands last in the && so that the check still runs after an earlier failure; placed
    // first, it would skip the hashing and make the remaining turns look fast. The peer's side
    // does the same.
    KwBench::bestOfTurns([&] { valid = f.store->verifyFileHash(path.c_str()) && valid; },
                         [&] {
                           unsigned char digest[20];
                           valid = peerSha1(path, digest) && path.substr(path.size() - 40) == hexOf(digest, 20) && valid;
                         },
                         ours, peer);
    // The times are in seconds and printed in milliseconds: 0.0013 against 0.0010 shows 1.300 ms,
    // 1.000 ms and a ratio of 1.30. A peer time of zero prints a ratio of 0 instead of dividing.
    KwBench::printTurns("SHA-1 check of %ju MiB by turns: ours %.3f ms, OpenSSL %.3f ms, ratio %.2f (goal: at most 1.3)%s\n",
                std::uintmax_t(std::filesystem::file_size(path) >> 20), ours * 1e3, peer * 1e3,
                peer > 0.0 ? ours / peer : 0.0, valid ? "" : " (a check failed)");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken out the flags it knows, so anything left is a mistake and ends
  // the run before the fixture is built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printSideBySide();
  benchmark::Shutdown();
  return 0;
}
