/*
 * Keeps key/value texts, a content manifest and a cloud copy of the player's data in two SQLite
 * databases, one shared and one per player. A read tries the memory cache, then a prepared
 * statement and the cipher; a write reaches the database before the cache. open() has to run
 * first: it makes the caches, and it opens the shared database before the player's, because the
 * player id is stored there. Code that changes the player or replaces the player's file closes
 * that database, clears its cache and opens it again, while cloud transfers run as tasks that
 * later calls check for completion.
 */
#include "online/services/store/key_value_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "online/content/cloud_storage_manager.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_cypher_des.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_files.h"
#include "online/services/platform/lf_text.h"

namespace loamfast {

namespace {

// The one store the static calls work on. gStoreOwned tells whether create() made it, and so
// whether destroy() has to give back a reference.
lfKeyValueStore* gStore = nullptr;
bool gStoreOwned = false;
// Shared by all store objects. cipher() compares the key with the one its own cypher object was
// set up with, so a later change takes effect at the next value.
lfStoreCipherSettings gCipher;

constexpr const char* kMainDatabaseName = "amp.bin";
constexpr const char* kDownloadCacheName = "DownloadCache";

// Table names by storage class (null: no such class).
constexpr const char* kTableNames[8] = {"CONFIG", "REMOTE_VARIABLE", "USER", "PERSISTENT",
                                        "ANALYTICS", nullptr, "COOKIES", "REMOTE_VARIABLE_BACKUP"};
// The classes with a table in the shared database. 2 (USER) is left out because its table is in
// the player's database, and 5 because it has no table.
constexpr int32_t kMainClasses[] = {0, 1, 3, 4, 6, 7};

// Null for a class outside 0 to 7 and for the gap at 5. Callers test for it before they index the
// statement slots by class.
const char* tableOf(int32_t storageClass) {
  if (storageClass < 0 || storageClass >= 8) return nullptr;
  return kTableNames[storageClass];
}

// Indexed by Operation, so the order has to match that enum. %s takes a table name, which SQL
// cannot bind as a parameter; it comes from kTableNames, while keys and values are bound.
constexpr const char* kOperationSql[] = {
    "SELECT VALNAME FROM %s WHERE KEYNAME = ?1",
    "INSERT OR REPLACE INTO %s (KEYNAME, VALNAME) VALUES (?1, ?2)",
    "DELETE FROM %s WHERE KEYNAME = ?1",
    "SELECT 1 FROM %s WHERE KEYNAME = ?1",
    "DELETE FROM %s",
    "SELECT KEYNAME FROM %s LIMIT ?1 OFFSET ?2",
};

// The key is the triple of file, manifest and group, so a file listed by two manifests has two
// rows, which can share one CacheFileName.
constexpr const char* kManifestTable =
    "CREATE TABLE IF NOT EXISTS ContentManifest (FileID text, ManifestName text, ContentGroup text, "
    "RemoteFileName text, CacheFileName text, DownloadPolicy tinyint, DownloadStatus tinyint, FileSize integer, "
    "FileDownloadPriority tinyint, GroupDownloadPriority tinyint, PRIMARY KEY (FileID, ManifestName, ContentGroup))";
constexpr const char* kManifestIndexes[] = {
    "CREATE INDEX IF NOT EXISTS DownloadIndex ON ContentManifest (DownloadPolicy, DownloadStatus)",
    "CREATE INDEX IF NOT EXISTS CacheFileIndex ON ContentManifest (CacheFileName)",
    "CREATE INDEX IF NOT EXISTS FileDownloadPriorityIndex ON ContentManifest (FileDownloadPriority)",
    "CREATE INDEX IF NOT EXISTS ContentGroupDownloadPriorityIndex ON ContentManifest (GroupDownloadPriority)",
};
// In WAL mode recent commits can sit in the "-wal" file, which is why the code checkpoints before
// it reads or replaces a database file as a whole.
constexpr const char* kJournalPragmas = "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL";

enum ManifestStatement { kPutEntry, kSetStatus, kManifestStatementCount };
// Indexed by ManifestStatement. Putting an entry writes NULL as its DownloadStatus, so an entry
// put again loses the status setDownloadStatus() gave it.
constexpr const char* kManifestSql[] = {
    "INSERT OR REPLACE INTO ContentManifest (FileID, ManifestName, ContentGroup, RemoteFileName, CacheFileName, "
    "DownloadPolicy, DownloadStatus, FileSize, FileDownloadPriority, GroupDownloadPriority) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7, ?8, ?9)",
    "UPDATE ContentManifest SET DownloadStatus = ?2 WHERE CacheFileName = ?1",
};

// The name is joined without a separator, so the directory text has to bring its own trailing
// slash.
std::string documentsPath(const char* name) { return std::string(getDocumentsDirectory()) + name; }

// SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may go before the
// statement runs.
void bindText(sqlite3_stmt* statement, int index, const char* text) {
  sqlite3_bind_text(statement, index, text, -1, SQLITE_TRANSIENT);
}

// Whether a path (made of the folder and a part) stays inside the folder
// once symbolic links and dots are resolved.
bool staysInside(const std::string& folder, const std::string& path) {
  // weakly_canonical resolves the part of a path that exists and tidies the rest, so a file not
  // yet made can be tested too. An error counts as outside.
  std::error_code error;
  std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  std::string b = base.string();
  std::string f = full.string();
  while (b.size() > 1 && b.back() == '/') b.pop_back();
  // The slash test keeps out siblings with the same beginning: with /a/doc as the folder, /a/doc/x
  // passes and /a/doc2/x does not. The folder itself fails as well, since the path has to be
  // longer.
  return f.size() > b.size() + 1 && f.compare(0, b.size(), b) == 0 && f[b.size()] == '/';
}

// A relative part that names something below its folder: not empty, not
// absolute, no "..".
bool isPlainRelative(std::string_view part) {
  if (part.empty() || part[0] == '/') return false;
  size_t start = 0;
  // Goes segment by segment, so "a/../b" is refused while "a..b" passes. The last segment ends at
  // the size of the part, and the next start, one past it, ends the loop.
  while (start <= part.size()) {
    size_t slash = part.find('/', start);
    if (slash == std::string_view::npos) slash = part.size();
    if (part.compare(start, slash - start, "..") == 0 && slash - start == 2) return false;
    start = slash + 1;
  }
  return true;
}

// Database files are readable by their owner only: a copy is made 0600.
bool writeWholeFile(const std::string& path, const uint8_t* data, uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given to open() counts only when the file is created; this brings an existing file to
  // 0600 as well.
  fchmod(fd, 0600);
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    return false;
  }
  // Each later step runs even when an earlier one failed, so the file is closed in every case.
  // fsync comes after fflush because it reaches only what has left the stdio buffer.
  // adoptAnonymousUserData() renames the file into place on the strength of this result.
  bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  ok = std::fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  out->clear();
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    // Tested before the chunk is added, so the vector does not grow past the limit. A larger file
    // is refused, not cut short, though out then holds the chunks read so far.
    if (out->size() + n > lfKeyValueStore::kMaxCloudCopyBytes) {
      std::fclose(file);
      return false;
    }
    out->insert(out->end(), chunk, chunk + n);
  }
  std::fclose(file);
  return true;
}

// The journals go with the database, because one left behind could be applied to a new database of
// the same name.
void removeDatabaseFiles(const std::string& path) {
  unlink(path.c_str());
  unlink((path + "-wal").c_str());
  unlink((path + "-shm").c_str());
}

constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

// A database and its journals are readable by their owner only. The file
// is made (empty, 0600) before SQLite opens it, and an existing one and its
// journals are tightened to 0600; SQLite gives the journals it makes the
// database file's mode. False when the file cannot be made.
bool makePrivateDatabaseFile(const std::string& path) {
  // Without O_TRUNC an existing database keeps its contents, and SQLite takes an empty file as a
  // new database.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  fchmod(fd, 0600);
  ::close(fd);
  // Journals that do not exist make chmod fail, which is expected and not reported.
  for (const char* suffix : kJournalSuffixes) chmod((path + suffix).c_str(), 0600);
  return true;
}

// SQLite's answers for a file that is there but is no sound database.
bool isDamage(int code) {
  // Extended codes carry the basic one in their low byte: 267 (SQLITE_CORRUPT_VTAB) is 0x10B,
  // which leaves 11, SQLITE_CORRUPT.
  code &= 0xFF;
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// Moves a damaged database and its journals aside under a name of their
// own ("<name>.damaged-<time>", with a number when that is taken), so that
// a new one can be made without losing what the old one held. The kept
// name, or "" when it could not be moved.
std::string moveDamagedDatabaseAside(const std::string& path) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
  std::string kept = path + ".damaged-" + stamp;
  struct stat info {};
  // A second database damaged within the same second gets "-2", the next "-3"; the search gives up
  // at 1000.
  for (int n = 2; ::lstat(kept.c_str(), &info) == 0 && n < 1000; ++n) {
    kept = path + ".damaged-" + stamp + "-" + std::to_string(n);
  }
  if (std::rename(path.c_str(), kept.c_str()) != 0) return "";
  // The journals take the kept name plus their own suffix, so SQLite finds them when the kept copy
  // is opened, and none stays to be applied to the new database.
  for (const char* suffix : kJournalSuffixes) {
    const std::string journal = path + suffix;
    if (::lstat(journal.c_str(), &info) == 0) std::rename(journal.c_str(), (kept + suffix).c_str());
  }
  return kept;
}

// Opens (creating when missing) a database and checks it whole: the
// journal pragmas, a quick check and the statements of its schema. The
// SQLite result; the connection is closed on failure.
int openCheckedDatabase(const std::string& path, sqlite3** connection, const std::vector<std::string>& schema,
                        std::string* why) {
  *connection = nullptr;
  struct stat info {};
  // Looked up before makePrivateDatabaseFile() creates the file, so that fail() deletes only a
  // database made by this call.
  const bool existed = ::lstat(path.c_str(), &info) == 0;
  if (!makePrivateDatabaseFile(path)) {
    *why = std::strerror(errno);
    return SQLITE_CANTOPEN;
  }
  int code = sqlite3_open_v2(path.c_str(), connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // A database made here that could not be set up (a full disk) goes
  // again with its journals rather than stay behind empty.
  auto fail = [&](int result) {
    *why = *connection ? sqlite3_errmsg(*connection) : sqlite3_errstr(result);
    // The message has to be copied before this, because sqlite3_errmsg points into the connection.
    // SQLite usually hands back a connection even when opening fails, so it is closed on that path
    // too.
    sqlite3_close_v2(*connection);
    *connection = nullptr;
    if (!existed) removeDatabaseFiles(path);
    return result;
  };
  if (code != SQLITE_OK) return fail(code);
  // Opening does not yet read the file, so a file that is no database is noticed only from this
  // first statement on, as SQLITE_NOTADB.
  if ((code = sqlite3_exec(*connection, kJournalPragmas, nullptr, nullptr, nullptr)) != SQLITE_OK) return fail(code);
  // A file whose pages are damaged opens, and fails only where a read
  // touches them: the whole file is checked once here.
  sqlite3_stmt* check = nullptr;
  code = sqlite3_prepare_v2(*connection, "PRAGMA quick_check", -1, &check, nullptr);
  if (code == SQLITE_OK) {
    const int step = sqlite3_step(check);
    if (step != SQLITE_ROW) {
      // A check that runs to its end gives at least one row, so no row means that the check itself
      // failed.
      code = sqlite3_errcode(*connection);
    } else if (const unsigned char* text = sqlite3_column_text(check, 0);
               !text || std::strcmp(reinterpret_cast<const char*>(text), "ok") != 0) {
      *why = text ? reinterpret_cast<const char*>(text) : "the check gives no answer";
      code = SQLITE_CORRUPT;
    }
  }
  sqlite3_finalize(check);
  // Here *why already holds the findings of the check, which fail() would overwrite with the
  // connection's message. The files stay in place, so the caller can move them aside.
  if (code == SQLITE_CORRUPT && !why->empty()) {
    sqlite3_close_v2(*connection);
    *connection = nullptr;
    return code;
  }
  if (code != SQLITE_OK) return fail(code);
  // The statements passed in use IF NOT EXISTS, so on a database that is already set up they
  // change nothing.
  for (const std::string& statement : schema) {
    if ((code = sqlite3_exec(*connection, statement.c_str(), nullptr, nullptr, nullptr)) != SQLITE_OK) {
      return fail(code);
    }
  }
  return SQLITE_OK;
}

// Opens a database of the store: a damaged one is reported, moved aside
// and made anew; one that cannot be opened is reported. The connection,
// or null.
sqlite3* openStoreDatabase(const std::string& path, const std::vector<std::string>& schema) {
  sqlite3* connection = nullptr;
  std::string why;
  int code = openCheckedDatabase(path, &connection, schema, &why);
  // Only damage leads to a new database. After other failures, such as missing rights, the file
  // stays where it is, so a passing problem does not cost the stored values.
  if (isDamage(code)) {
    const std::string kept = moveDamagedDatabaseAside(path);
    if (kept.empty()) {
      NH_LOG_ERROR("loamfast", "The online database %s is damaged (%s) and cannot be moved aside: %s", path.c_str(),
                   why.c_str(), std::strerror(errno));
      return nullptr;
    }
    NH_LOG_ERROR("loamfast", "The online database %s is damaged (%s); it is kept as %s and a new one is made.",
                 path.c_str(), why.c_str(), kept.c_str());
    // Has to be empty again, because openCheckedDatabase() takes a text in it as the sign of a
    // failed check.
    why.clear();
    code = openCheckedDatabase(path, &connection, schema, &why);
  }
  if (code != SQLITE_OK) {
    NH_LOG_ERROR("loamfast", "The online database %s cannot be opened (%s); its values are not kept.", path.c_str(),
                 why.c_str());
    return nullptr;
  }
  return connection;
}

// Skips leading blanks and one plus sign, which from_chars would refuse, and ignores what follows
// the number: " +12ab" gives 12. A text without digits fails, and so does a number too large for
// the type.
bool parseNumberText(const char* text, int32_t* out) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (*text == '+') ++text;
  auto result = std::from_chars(text, text + std::strlen(text), *out);
  return result.ec == std::errc() && result.ptr != text;
}
// from_chars accepts no minus sign for unsigned types, so "-1" fails here instead of wrapping
// round to a large number as with strtoul.
bool parseNumberText(const char* text, uint32_t* out) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (*text == '+') ++text;
  auto result = std::from_chars(text, text + std::strlen(text), *out);
  return result.ec == std::errc() && result.ptr != text;
}
bool parseNumberText(const char* text, uint64_t* out) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (*text == '+') ++text;
  auto result = std::from_chars(text, text + std::strlen(text), *out);
  return result.ec == std::errc() && result.ptr != text;
}
// Reads fixed and exponent forms with a dot as the decimal sign in any locale, which matches what
// setFloat() writes.
bool parseNumberText(const char* text, float* out) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (*text == '+') ++text;
  auto result = std::from_chars(text, text + std::strlen(text), *out);
  return result.ec == std::errc() && result.ptr != text;
}

// The typed getters share this. Any failure becomes 6, a text too long for the buffer included,
// and *out changes only after a successful parse, so a default the caller put there survives.
// bufferSize must not exceed the 32 bytes of buffer.
template <class T>
int32_t getNumber(lfKeyValueStore* store, const char* key, T* out, int32_t storageClass, uint32_t bufferSize) {
  if (!key || !out) return 6;
  char buffer[32];
  uint32_t size = bufferSize;
  if (store->getString(key, buffer, &size, storageClass) != 0) return 6;
  T value;
  if (!parseNumberText(buffer, &value)) return 6;
  *out = value;
  return 0;
}

}  // namespace

// The class is part of the key because all classes of the shared database use one cache: "Name"
// becomes "Name-0" in CONFIG and "Name-3" in PERSISTENT. A null key counts as empty.
nhString lfSimpleCache::cacheKey(const char* key, int32_t storageClass) {
  // "-%i" of the class, without a trip through the formatter.
  char suffix[16] = "-";
  *std::to_chars(suffix + 1, suffix + sizeof(suffix) - 1, int(storageClass)).ptr = '\0';
  nhString text(key ? key : "");
  text += suffix;
  return text;
}

lfKeyValueStore* lfKeyValueStore::getInstance() { return gStore; }

// With a store present a later call does nothing, not even with its argument. A store passed in
// gets no reference here, so its owner has to keep it alive until destroy(); one made here gets a
// reference that destroy() returns.
void lfKeyValueStore::create(lfKeyValueStore* store) {
  if (gStore) return;
  gStoreOwned = store == nullptr;
  gStore = store ? store : nhNew<lfIOSKeyValueStore>();
  if (!gStore) return;
  if (gStoreOwned) gStore->addReference();
  gStore->open();
}

// close() runs while gStore is still set, and the release comes after the pointer is cleared,
// because it may delete the object.
void lfKeyValueStore::destroy() {
  lfKeyValueStore* store = gStore;
  if (!store) return;
  store->close();
  gStore = nullptr;
  if (gStoreOwned) store->releaseReference();
  gStoreOwned = false;
}

// Does nothing unless both the store and the network context exist, so it has to follow create().
// unregisterFromDispatcher() finds the handler through gStore and therefore has to run before
// destroy().
void lfKeyValueStore::registerWithDispatcher() {
  lfNetworkContext* context = lfNetworkContext::get();
  if (gStore && context) context->getDispatcher().addHandler(gStore);
}

void lfKeyValueStore::unregisterFromDispatcher() {
  lfNetworkContext* context = lfNetworkContext::get();
  if (gStore && context) context->getDispatcher().removeHandler(gStore);
}

void lfKeyValueStore::setCipherSettings(const lfStoreCipherSettings& settings) { gCipher = settings; }
const lfStoreCipherSettings& lfKeyValueStore::getCipherSettings() { return gCipher; }

lfKeyValueStore::lfKeyValueStore() = default;

// Covers a store that goes without close(). After close() the connections and the members it
// released are already null, so nothing is released twice.
lfKeyValueStore::~lfKeyValueStore() {
  forgetVerifiedCacheDirectory();
  closeDatabase(_main);
  closeDatabase(_user);
  nhDelete(_main.cache);
  nhDelete(_user.cache);
  freeCloudBuffers();
  nhDelete(_keychain);
  nhDelete(_des);
}

// Sets up the cypher object on first use and again when the key differs from the copy in _desKey;
// the vector needs no copy, as it is passed with each call. Lengths are multiples of 8:
// setString() pads to that and the readers refuse other lengths. in and out may be the same
// buffer, as they are in setString().
bool lfKeyValueStore::cipher(bool encrypt, const uint8_t* in, uint8_t* out, uint32_t length) {
  if (!_des || std::memcmp(_desKey, gCipher.key, sizeof(_desKey)) != 0) {
    if (!_des) _des = nhNew<lfCypherDes>();
    if (!_des || !_des->init(gCipher.key, lfCypherDes::kKeyLength)) return false;
    // Updated only after init() succeeded, so after a failed change of key the next call sees a
    // difference and tries again.
    std::memcpy(_desKey, gCipher.key, sizeof(_desKey));
  }
  return encrypt ? _des->encrypt(gCipher.iv, in, out, length) : _des->decrypt(gCipher.iv, in, out, length);
}

// ---- Databases --------------------------------------------------------------

lfKeyValueStore::Database* lfKeyValueStore::databaseOf(int32_t storageClass) {
  // USER has one database per player; the other classes that have a table are in the shared one.
  if (!tableOf(storageClass)) return nullptr;
  return storageClass == LF_STORAGE_USER ? &_user : &_main;
}

// Null when the database is closed, the class has no table or the SQL does not compile; callers
// treat all three as a failed operation.
sqlite3_stmt* lfKeyValueStore::statement(Database& database, Operation operation, int32_t storageClass) {
  if (!database.connection || !tableOf(storageClass)) return nullptr;
  // One slot per operation and class, filled on first use. A statement belongs to its connection,
  // so closeDatabase() empties the slots before it closes that connection.
  sqlite3_stmt*& slot = database.statements[operation][storageClass];
  if (!slot) {
    char sql[160];
    std::snprintf(sql, sizeof(sql), kOperationSql[operation], tableOf(storageClass));
    if (sqlite3_prepare_v3(database.connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
      slot = nullptr;
      return nullptr;
    }
  }
  // The statement may still hold the position and values of its last use. Both go here, so no call
  // sees what an earlier one bound.
  sqlite3_reset(slot);
  sqlite3_clear_bindings(slot);
  return slot;
}

void lfKeyValueStore::finalizeStatements(Database& database) {
  for (auto& row : database.statements) {
    for (sqlite3_stmt*& s : row) {
      // Finalizing null does nothing in SQLite, so slots that were not used need no test.
      sqlite3_finalize(s);
      s = nullptr;
    }
  }
  for (sqlite3_stmt*& s : database.manifest) {
    sqlite3_finalize(s);
    s = nullptr;
  }
}

// Statements go first: with one left, sqlite3_close_v2 would keep the connection and its files
// open until that statement is finalized. The null pointer makes later statements fail and a
// second close harmless.
void lfKeyValueStore::closeDatabase(Database& database) {
  finalizeStatements(database);
  if (database.connection) sqlite3_close_v2(database.connection);
  database.connection = nullptr;
}

int32_t lfKeyValueStore::runSimple(Database& database, const char* sql) {
  if (!database.connection) return 6;
  return sqlite3_exec(database.connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 6;
}

// Id 0 is the anonymous player, with userdb_0.bin. The longest name takes 7 + 20 + 4 characters
// and a terminator, 32 of the 64 bytes.
nhString lfKeyValueStore::getUserDatabasePath(uint64_t userId) {
  char name[64];
  std::snprintf(name, sizeof(name), "userdb_%llu.bin", static_cast<unsigned long long>(userId));
  return nhString(documentsPath(name).c_str());
}

// The status is asked as well as the flag, so a login still under way and one made offline count
// too. Without a monitor the answer is false.
bool lfKeyValueStore::isAnonymousPlayer() const {
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (!monitor) return false;
  if (monitor->isAnonymous(0)) return true;
  lfUserConnectionStatus status = monitor->getStatus(0);
  return status == LF_LOGGING_IN_ANONYMOUSLY || status == LF_LOGGED_IN_ANONYMOUSLY_ONLINE ||
         status == LF_LOGGED_IN_ANONYMOUSLY_OFFLINE;
}

// 0 means that no id is stored or readable, so callers test the id they compare for 0 before they
// look for a match.
uint64_t lfKeyValueStore::storedAnonymousId() {
  uint64_t id = 0;
  if (getUInt64("AnonOnlineIdCache", &id, LF_STORAGE_ANALYTICS) != 0) return 0;
  return id;
}

// The order is fixed: caches first, as getString() fails without one; then the shared database;
// then the search for an old USER table in it and the most recent id from ANALYTICS; last the
// player's database, which depends on both.
void lfKeyValueStore::open() {
  if (!_main.cache) _main.cache = nhNew<lfSimpleCache>();
  if (!_user.cache) _user.cache = nhNew<lfSimpleCache>();
  lfCreateDirectory(kDownloadCacheName, false);

  _hadOldUserTable = false;
  std::vector<std::string> schema;
  for (int32_t storageClass : kMainClasses) {
    schema.push_back(std::string("CREATE TABLE IF NOT EXISTS ") + tableOf(storageClass) +
                     " (KEYNAME TEXT PRIMARY KEY, VALNAME BLOB)");
  }
  schema.push_back(kManifestTable);
  // Without the main database the per-user one still opens (of the
  // anonymous player: the most recent user is not known).
  _main.connection = openStoreDatabase(documentsPath(kMainDatabaseName), schema);
  if (_main.connection) {
    for (const char* index : kManifestIndexes) runSimple(_main, index);
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(_main.connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'USER'",
                           -1, &check, nullptr) == SQLITE_OK) {
      // The schema above makes no USER table in the shared database, so one found here still holds
      // player values that have to be moved.
      _hadOldUserTable = sqlite3_step(check) == SQLITE_ROW;
    }
    sqlite3_finalize(check);
  }

  uint64_t recent = 0;
  if (getUInt64("MostRecentOnlineId", &recent, LF_STORAGE_ANALYTICS) != 0) recent = 0;
  _currentUserId = recent;
  // An id equal to the stored anonymous one also maps to 0, so that player is sent to userdb_0.bin
  // and not to a file under the id.
  if (recent != 0 && recent == storedAnonymousId()) _currentUserId = 0;
  openUserDatabase(_currentUserId, _hadOldUserTable);
}

// Closes the player database that is open, if any, before it opens another. The cache is not
// touched here: a caller that changes the player or the file has to clear it, or reads would
// return values of the previous one. A monitor that reports an anonymous player overrides userId
// with 0.
bool lfKeyValueStore::openUserDatabase(uint64_t userId, bool migrate) {
  closeDatabase(_user);
  nhString path = getUserDatabasePath(isAnonymousPlayer() ? 0 : userId);
  _user.connection =
      openStoreDatabase(path.getBuffer(), {"CREATE TABLE IF NOT EXISTS USER (KEYNAME TEXT PRIMARY KEY, VALNAME BLOB)"});
  if (!_user.connection) return false;
  // The old rows were copied but the old table could not go: the per-user
  // database is not used this run.
  if (migrate && !migrateOldUserTable()) closeDatabase(_user);
  return true;
}

// Copies the rows of the shared USER table into the open player database, decrypting each one and
// storing it again through setString(). True means the player database can be used, even when the
// old table had to stay; false means that all rows were copied but the table could not be removed.
bool lfKeyValueStore::migrateOldUserTable() {
  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(_main.connection, "SELECT KEYNAME, VALNAME FROM USER", -1, &rows, nullptr) != SQLITE_OK) {
    return true;  // nothing readable: the old table stays
  }
  bool allCopied = true;
  std::vector<uint8_t> work(2048);
  int step;
  while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
    const char* key = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
    const void* blob = sqlite3_column_blob(rows, 1);
    uint32_t length = uint32_t(sqlite3_column_bytes(rows, 1));
    // setString() stores whole blocks of 8 bytes, so another length is no value of this store.
    // Such a row is passed over, and the old table is then kept.
    if (!key || length % 8 != 0 || length > kMaxValueBytes) {
      allCopied = false;
      continue;
    }
    // One byte more than the value, for a terminator in case the decrypted text fills its last
    // block.
    if (work.size() < length + 1) work.resize(length + 1);
    if (length && !cipher(false, static_cast<const uint8_t*>(blob), work.data(), length)) {
      allCopied = false;
      continue;
    }
    work[length] = 0;
    if (setString(key, reinterpret_cast<const char*>(work.data()), LF_STORAGE_USER) != 0) allCopied = false;
  }
  // The reading statement has to be gone before DROP TABLE, which SQLite refuses while a read of
  // the table is active.
  sqlite3_finalize(rows);
  // The loop also ends on a read error; only SQLITE_DONE shows that every row was seen.
  if (step != SQLITE_DONE) allCopied = false;
  if (!allCopied) return true;  // the old table remains for the next run
  _hadOldUserTable = false;
  if (runSimple(_main, "DELETE FROM USER") != 0 || runSimple(_main, "DROP TABLE USER") != 0) return false;
  return true;
}

// The truncating checkpoint moves the WAL's contents into the main file, so that this one file
// holds the whole database when it is read or replaced. False when no player database was open.
bool lfKeyValueStore::checkpointAndCloseUser() {
  if (!_user.connection) return false;
  sqlite3_wal_checkpoint_v2(_user.connection, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  closeDatabase(_user);
  return true;
}

// The caches go along with the connections, so until open() runs again reads and writes of values
// return 6.
void lfKeyValueStore::close() {
  if (_main.connection) sqlite3_wal_checkpoint_v2(_main.connection, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  closeDatabase(_main);
  checkpointAndCloseUser();
  nhDelete(_main.cache);
  nhDelete(_user.cache);
  _main.cache = nullptr;
  _user.cache = nullptr;
  nhDelete(_keychain);
  _keychain = nullptr;
}

// ---- Values -----------------------------------------------------------------

int32_t lfKeyValueStore::readStored(Database& database, const char* key, const nhString& cacheKey,
                                    int32_t storageClass, char* buffer, uint32_t* size) {
  // Handles a cache miss. The stored blob ends in zero bytes, so the text stops at the first of
  // them: "abc" is stored as 8 bytes and needs a buffer of 4.
  sqlite3_stmt* query = statement(database, kSelect, storageClass);
  if (!query) return 6;
  bindText(query, 1, key);
  if (sqlite3_step(query) != SQLITE_ROW) {
    sqlite3_reset(query);
    return 6;
  }
  // The pointer is valid only until the statement is stepped or reset, so the value is copied or
  // decrypted into work before sqlite3_reset().
  const uint8_t* blob = static_cast<const uint8_t*>(sqlite3_column_blob(query, 0));
  uint32_t length = uint32_t(sqlite3_column_bytes(query, 0));
  // An empty blob passes, since 0 % 8 is 0, and reads as an empty text.
  if (length % 8 != 0 || length > kMaxValueBytes) {
    sqlite3_reset(query);
    return 6;
  }
  // Enough for a padded value of 256 bytes, a text of at most 255 characters, without a heap
  // allocation.
  uint8_t stackArea[256];
  std::vector<uint8_t> heapArea;
  uint8_t* work = stackArea;
  if (length > sizeof(stackArea)) {
    heapArea.resize(length);
    work = heapArea.data();
  }
  bool ok = true;
  if (length) {
    // PERSISTENT values are stored without encryption, in setString() as well; both sides have to
    // agree on this.
    if (storageClass == LF_STORAGE_PERSISTENT) {
      std::memcpy(work, blob, length);
    } else {
      ok = cipher(false, blob, work, length);
    }
  }
  sqlite3_reset(query);
  if (!ok) return 6;
  uint32_t textLength = uint32_t(strnlen(reinterpret_cast<const char*>(work), length));
  uint32_t needed = textLength + 1;
  uint32_t given = *size;
  *size = needed;
  // *size already holds the needed length with its terminator, so after 5 a caller can return with
  // a buffer that fits. In that case buffer is untouched and nothing is cached.
  if (given < needed) return 5;
  std::memcpy(buffer, work, textLength);
  buffer[textLength] = '\0';
  database.cache->setCacheValue(cacheKey, nhString(buffer));
  return 0;
}

// size is the capacity on entry and the bytes needed, terminator included, on return. 5 means that
// the buffer is too small; 6 covers bad arguments, an unknown class, a closed store and a missing
// key alike, and leaves size unchanged.
int32_t lfKeyValueStore::getString(const char* key, char* buffer, uint32_t* size, int32_t storageClass) {
  if (!key || !buffer || !size) return 6;
  Database* database = databaseOf(storageClass);
  if (!database || !database->cache) return 6;
  nhString cached;
  const nhString cacheKey = lfSimpleCache::cacheKey(key, storageClass);
  // A hit does not look at the database, so code that changes rows by other means than setString()
  // has to clear or update the cache itself.
  if (database->cache->getCacheValue(cacheKey, cached)) {
    uint32_t needed = cached.getLength() + 1;
    uint32_t given = *size;
    *size = needed;
    if (given < needed) return 5;
    std::memcpy(buffer, cached.getBuffer(), needed);
    return 0;
  }
  return readStored(*database, key, cacheKey, storageClass, buffer, size);
}

// Most of the work is left to getString(): 255 bytes on the stack come first, and a text of 300
// characters makes it answer 5 with size 301, which the second call then offers. On failure out is
// empty.
int32_t lfKeyValueStore::getStringValue(const char* key, nhString& out, int32_t storageClass) {
  char small[255];
  uint32_t size = sizeof(small);
  int32_t result = getString(key, small, &size, storageClass);
  if (result == 5) {
    std::vector<char> large(size);
    result = getString(key, large.data(), &size, storageClass);
    out = result == 0 ? large.data() : "";
    return result;
  }
  out = result == 0 ? small : "";
  return result;
}

// 16 bytes hold any 32-bit number: "-2147483648" takes 12 with its terminator. A text of 16
// characters or more fails, even if it begins with a number.
int32_t lfKeyValueStore::getInt(const char* key, int32_t* out, int32_t storageClass) {
  return getNumber(this, key, out, storageClass, 16);
}
int32_t lfKeyValueStore::getUInt(const char* key, uint32_t* out, int32_t storageClass) {
  return getNumber(this, key, out, storageClass, 16);
}
// The largest value has 20 digits and needs 21 bytes, so 16 would not do.
int32_t lfKeyValueStore::getUInt64(const char* key, uint64_t* out, int32_t storageClass) {
  return getNumber(this, key, out, storageClass, 32);
}
int32_t lfKeyValueStore::getFloat(const char* key, float* out, int32_t storageClass) {
  return getNumber(this, key, out, storageClass, 32);
}

// Pads the text with at least one zero to a multiple of 8, encrypts it in place unless the class
// is PERSISTENT, stores it and then updates the cache.
int32_t lfKeyValueStore::setString(const char* key, const char* text, int32_t storageClass) {
  if (!key || !text) return 6;
  Database* database = databaseOf(storageClass);
  if (!database || !database->cache) return 6;
  nhString cacheKey = lfSimpleCache::cacheKey(key, storageClass);
  nhString cached;
  // An unchanged value costs no write. This relies on the cache holding what the database holds,
  // so a stale entry would make a needed write go missing.
  if (database->cache->getCacheValue(cacheKey, cached) && cached == text) return 0;
  sqlite3_stmt* replace = statement(*database, kReplace, storageClass);
  if (!replace) return 6;
  size_t textLength = std::strlen(text);
  // Tested on the full size_t length, before the cast in the next step narrows it to 32 bits.
  if (textLength + 1 > kMaxValueBytes) return 6;
  // Rounds the text and its terminator up to 8: 3 or 7 characters give 8 bytes, 8 characters give
  // 16.
  uint32_t padded = uint32_t((textLength + 1 + 7) & ~size_t(7));
  uint8_t stackArea[256];
  std::vector<uint8_t> heapArea;
  uint8_t* blob = stackArea;
  if (padded > sizeof(stackArea)) {
    heapArea.resize(padded);
    blob = heapArea.data();
  }
  // Clears the whole area first, so the bytes after the text are zero and readStored() finds its
  // end.
  std::memset(blob, 0, padded);
  std::memcpy(blob, text, textLength);
  if (storageClass != LF_STORAGE_PERSISTENT && !cipher(true, blob, blob, padded)) return 6;
  bindText(replace, 1, key);
  sqlite3_bind_blob(replace, 2, blob, int(padded), SQLITE_TRANSIENT);
  int step = sqlite3_step(replace);
  sqlite3_reset(replace);
  if (step != SQLITE_DONE) return 6;
  // Only a write that succeeded reaches the cache; otherwise a value would be visible now and gone
  // after a restart.
  database->cache->setCacheValue(cacheKey, nhString(text));
  return 0;
}

int32_t lfKeyValueStore::setInt(const char* key, int32_t value, int32_t storageClass) {
  if (!key) return 6;
  char text[16];
  std::snprintf(text, sizeof(text), "%i", int(value));
  return setString(key, text, storageClass);
}
int32_t lfKeyValueStore::setUInt(const char* key, uint32_t value, int32_t storageClass) {
  if (!key) return 6;
  char text[16];
  std::snprintf(text, sizeof(text), "%u", unsigned(value));
  return setString(key, text, storageClass);
}
int32_t lfKeyValueStore::setUInt64(const char* key, uint64_t value, int32_t storageClass) {
  if (!key) return 6;
  char text[32];
  std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
  return setString(key, text, storageClass);
}
int32_t lfKeyValueStore::setFloat(const char* key, float value, int32_t storageClass) {
  if (!key) return 6;
  // "%f" in the C locale, whatever locale the program set.
  char text[64];
  // Writes six decimals: 1.5 becomes "1.500000" and 0.0000001 becomes zero. The largest float
  // takes a sign, 39 digits, a dot and 6 decimals, 47 characters, which fits the 63 offered here.
  auto result = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) return 6;
  *result.ptr = '\0';
  return setString(key, text, storageClass);
}

int32_t lfKeyValueStore::listKeys(char (*keys)[128], uint32_t maximum, uint32_t* count, uint32_t offset,
                                  int32_t storageClass) {
  if (!keys || maximum == 0) return 6;
  // Set before the checks that follow, so that a call failing in them reports no keys.
  if (count) *count = 0;
  Database* database = databaseOf(storageClass);
  sqlite3_stmt* list = database ? statement(*database, kList, storageClass) : nullptr;
  if (!list) return 6;
  // The two numbers let a caller read page by page: maximum 10 with offset 20 gives the 21st to
  // 30th key, and a count below 10 marks the last page.
  sqlite3_bind_int64(list, 1, maximum);
  sqlite3_bind_int64(list, 2, offset);
  uint32_t written = 0;
  while (written < maximum && sqlite3_step(list) == SQLITE_ROW) {
    const char* key = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
    lfStrCpy(key ? key : "", keys[written], 128);
    ++written;
  }
  // The loop can stop at maximum before SQLITE_DONE; the reset then ends the read that is still
  // open.
  sqlite3_reset(list);
  if (count) *count = written;
  return 0;
}

int32_t lfKeyValueStore::deleteAll(int32_t storageClass) {
  Database* database = databaseOf(storageClass);
  sqlite3_stmt* erase = database ? statement(*database, kDeleteAll, storageClass) : nullptr;
  if (!erase) return 6;
  int step = sqlite3_step(erase);
  sqlite3_reset(erase);
  if (step != SQLITE_DONE) {
    // A failed delete closes the whole database, so later statements for its other classes fail
    // too until it is opened again.
    closeDatabase(*database);
    return 6;
  }
  // The cache has no list per class, so the entries of other classes in this database go too and
  // are read again from their tables.
  database->cache->clear();
  return 0;
}

// Looks only for the row, not at its value, so a key whose value getString() would refuse still
// exists.
bool lfKeyValueStore::exists(const char* key, int32_t storageClass) {
  if (!key) return false;
  Database* database = databaseOf(storageClass);
  if (!database || !database->cache) return false;
  if (database->cache->contains(lfSimpleCache::cacheKey(key, storageClass))) return true;
  sqlite3_stmt* query = statement(*database, kExists, storageClass);
  if (!query) return false;
  bindText(query, 1, key);
  bool found = sqlite3_step(query) == SQLITE_ROW;
  // A SELECT left without a reset would keep its read transaction open and hold back WAL
  // checkpoints.
  sqlite3_reset(query);
  return found;
}

// Removing a key that has no row also succeeds, since the DELETE still ends with SQLITE_DONE. The
// cache entry goes only after the row is gone.
int32_t lfKeyValueStore::removeKey(const char* key, int32_t storageClass) {
  if (!key) return 6;
  Database* database = databaseOf(storageClass);
  sqlite3_stmt* erase = database ? statement(*database, kDelete, storageClass) : nullptr;
  if (!erase) return 6;
  bindText(erase, 1, key);
  int step = sqlite3_step(erase);
  sqlite3_reset(erase);
  if (step != SQLITE_DONE) return 6;
  database->cache->remove(lfSimpleCache::cacheKey(key, storageClass));
  return 0;
}

namespace {

// The names are pasted into the SQL, so they have to be fixed table names. Values are copied as
// stored, still encrypted, which works because the cipher does not depend on the class.
int32_t copyTable(sqlite3* connection, const char* from, const char* to) {
  char sql[160];
  std::snprintf(sql, sizeof(sql), "DELETE FROM %s", to);
  if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return 6;
  std::snprintf(sql, sizeof(sql), "INSERT INTO %s (KEYNAME, VALNAME) SELECT KEYNAME, VALNAME FROM %s", to, from);
  return sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 6;
}

}  // namespace

int32_t lfKeyValueStore::clearRemoteVariableBackup() { return runSimple(_main, "DELETE FROM REMOTE_VARIABLE_BACKUP"); }

int32_t lfKeyValueStore::backupRemoteVariables() {
  if (!_main.connection) return 6;
  return copyTable(_main.connection, "REMOTE_VARIABLE", "REMOTE_VARIABLE_BACKUP");
}

int32_t lfKeyValueStore::restoreRemoteVariables() {
  if (!_main.connection) return 6;
  // The cached values are those of before the restore.
  if (_main.cache) _main.cache->clear();
  return copyTable(_main.connection, "REMOTE_VARIABLE_BACKUP", "REMOTE_VARIABLE");
}

void lfKeyValueStore::resetRemoteVariablesOnVersionChange(uint32_t previousVersion, uint32_t currentVersion) {
  // deleteAll() removes the cached values along with the rows. The backup table is left alone, and
  // equal versions change nothing.
  if (gStore && previousVersion != currentVersion) gStore->deleteAll(LF_STORAGE_REMOTE_VARIABLE);
}

// ---- Keychain ---------------------------------------------------------------

lfKeychainItem* lfKeyValueStore::keychainItem() {
  // Made on first use. close() deletes it and clears the pointer, so a call after that builds a
  // new one.
  if (!_keychain) _keychain = nhNew<lfKeychainItem>("YRMCache", "");
  return _keychain;
}

namespace {
// The buffer comes without a size and has to hold 64 bytes: 63 characters are the longest text
// that fits, and a longer one gives 5. An empty text counts as missing.
int32_t copyKeychainText(bool found, const nhString& text, char* buffer) {
  if (!buffer || !found || text.getLength() == 0) return 6;
  if (text.getLength() + 1 > 64) return 5;
  std::memcpy(buffer, text.getBuffer(), text.getLength() + 1);
  return 0;
}
}  // namespace

int32_t lfKeyValueStore::getCachedPassword(char* buffer) {
  lfKeychainItem* item = keychainItem();
  nhString text;
  return copyKeychainText(item && item->getValueData(text), text, buffer);
}

int32_t lfKeyValueStore::getCachedAccount(char* buffer) {
  lfKeychainItem* item = keychainItem();
  nhString text;
  return copyKeychainText(item && item->getAccount(text), text, buffer);
}

int32_t lfKeyValueStore::setCachedPassword(const char* text) {
  lfKeychainItem* item = keychainItem();
  return item && text && item->setValueData(text) ? 0 : 6;
}

int32_t lfKeyValueStore::setCachedAccount(const char* text) {
  lfKeychainItem* item = keychainItem();
  return item && text && item->setAccount(text) ? 0 : 6;
}

// ---- Users ------------------------------------------------------------------

int32_t lfKeyValueStore::adoptAnonymousUserData(uint64_t userId) {
  // The anonymous file is read as plain bytes below, so what its WAL holds has to be folded in and
  // the connection closed first.
  checkpointAndCloseUser();
  std::string anonymous = getUserDatabasePath(0).getBuffer();
  std::vector<uint8_t> bytes;
  // A file that is missing, empty or larger than kMaxCloudCopyBytes ends the adoption here, before
  // the target is touched.
  if (!readWholeFile(anonymous, &bytes) || bytes.empty()) return 6;
  // The user's database is replaced only once the copy is whole on disk.
  std::string target = getUserDatabasePath(userId).getBuffer();
  std::string temporary = target + ".adopt";
  if (!writeWholeFile(temporary, bytes.data(), bytes.size())) {
    unlink(temporary.c_str());
    return 6;
  }
  // The target's journals go before the rename, because SQLite finds a WAL by its name and would
  // connect the old one with the new file.
  unlink((target + "-wal").c_str());
  unlink((target + "-shm").c_str());
  // Both names are in one folder, so the rename replaces the target in a single step.
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return 6;
  }
  // The anonymous original goes only now that its copy is in place; until here a failure leaves it
  // as it was.
  removeDatabaseFiles(anonymous);
  if (_user.cache) _user.cache->clear();
  _currentUserId = userId;
  openUserDatabase(userId, false);
  return 0;
}

void lfKeyValueStore::changeUser(uint64_t userId) {
  if (isAnonymousPlayer()) {
    // Stored before the early return below, so a new anonymous id is recorded even when the player
    // stays at 0. getCloudCopyName() and open() compare against it.
    setUInt64("AnonOnlineIdCache", userId, LF_STORAGE_ANALYTICS);
    userId = 0;
  }
  if (userId == _currentUserId) return;
  checkpointAndCloseUser();
  if (_user.cache) _user.cache->clear();
  _currentUserId = userId;
  openUserDatabase(userId, false);
  // Posted after the new database is open, so that a handler reading values gets those of the new
  // player.
  postLoamfastEvent(11, this, 0);
}

void lfKeyValueStore::handleEvent(lfNetworkEvent* event) {
  // The cast below is valid only for this event type, so the type is tested first.
  if (!event || event->_type != LF_EVENT_LOAMFAST) return;
  auto* loamfast = static_cast<lfLoamfastEvent*>(event);
  switch (loamfast->_code) {
    case 1:
      changeUser(loamfast->_userId);
      break;
    // Changes the player only while the monitor reports an anonymous login made offline; otherwise
    // the current player stays.
    case 22: {
      lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
      if (monitor && monitor->getStatus(0) == LF_LOGGED_IN_ANONYMOUSLY_OFFLINE) changeUser(loamfast->_userId);
      break;
    }
    case 3:
      _cloudState = kCloudReady;
      cloudTaskCheck(false);
      break;
    // These three all lead to a fresh look at the cloud's status, which also completes a transfer
    // that has finished.
    case 12:
    case 13:
    case 14:
      cloudStateCheck();
      break;
    default:
      break;
  }
}

// ---- Files ------------------------------------------------------------------

bool lfKeyValueStore::relativeFilePath(const char* path, char* out, uint32_t size) const {
  // Two different tests: this one refuses ".." in the text, and staysInside() later catches links
  // that lead out of the documents folder. out may be used only when the result is true.
  if (!path || !isPlainRelative(path)) return false;
  if (!lfBuildPath(path, false, out, size)) return false;
  return staysInside(getDocumentsDirectory(), out);
}

int32_t lfKeyValueStore::deleteFileAtPath(const char* absolutePath) {
  // The path is absolute here, so isPlainRelative() cannot be applied and staysInside() alone sets
  // the limit. Cache names from the manifest and names from file listings arrive in this form.
  if (!absolutePath || !staysInside(getDocumentsDirectory(), absolutePath)) return 6;
  return lfFileDelete(absolutePath, true) ? 0 : 6;
}

int32_t lfKeyValueStore::readFile(const char* path, void* buffer, uint64_t size, uint64_t* bytesRead) {
  if (!path || !buffer || size == 0) return 6;
  if (bytesRead) *bytesRead = 0;
  char full[kLfPathCapacity];
  if (!relativeFilePath(path, full, sizeof(full))) return 6;
  lfFileReadAll(full, buffer, size, bytesRead, true);
  return 0;
}

int32_t lfKeyValueStore::getFileSize(const char* path, uint64_t* size) {
  if (size) *size = 0;
  char full[kLfPathCapacity];
  if (path && size && relativeFilePath(path, full, sizeof(full))) *size = lfFileGetSizeByName(full, true);
  return 0;
}

int32_t lfKeyValueStore::deleteFile(const char* path) {
  char full[kLfPathCapacity];
  if (!relativeFilePath(path, full, sizeof(full))) return 6;
  return lfFileDelete(full, true) ? 0 : 6;
}

int32_t lfKeyValueStore::writeFile(const char* path, const void* data, uint64_t length, uint64_t limit) {
  if (!path || !data || length == 0) return 6;
  char full[kLfPathCapacity];
  if (!relativeFilePath(path, full, sizeof(full))) return 6;
  if (lfFileAppend(full, data, length, limit, true)) return 0;
  NH_LOG_WARNING("loamfast", "The file %s cannot be written (%s).", full, std::strerror(errno));
  return 6;
}

bool lfKeyValueStore::verifyFileHash(const char* path) {
  if (!path) return false;
  size_t length = std::strlen(path);
  // The expected SHA-1 is the end of the path itself: 40 hex digits make 20 bytes. A path that
  // does not end in such digits fails without the file being hashed.
  if (length < 40) return false;
  const char* digits = path + length - 40;
  uint8_t named[20];
  if (lfHexDecode(digits, 40, named, sizeof(named)) != 0) return false;
  uint8_t digest[20];
  uint32_t size = sizeof(digest);
  if (hashFile("sha1", path, digest, &size) != 0 || size != 20) return false;
  return std::memcmp(digest, named, 20) == 0;
}

// ---- Content manifest -------------------------------------------------------

int32_t lfKeyValueStore::getCurrentManifestStatus() {
  char name[128];
  uint32_t size = sizeof(name);
  int32_t result = getString("CurrentManifestName", name, &size, LF_STORAGE_PERSISTENT);
  // 4 stands for a stored manifest name, which is read only to see that it is there. Otherwise the
  // code of getString() is passed on: 6 for none, 5 for a name of 128 characters or more.
  return result == 0 ? 4 : result;
}

// Maps a remote name or URL to a file below the download cache and makes the folder for it. A
// refusal at any step returns with out empty, so callers have to test for that.
void lfKeyValueStore::getDownloadCachePath(nhString& out, const char* remoteFileName) {
  out = "";
  if (!remoteFileName) return;
  const char* start = remoteFileName;
  if (lfIsHttpUrl(remoteFileName)) {
    const char* slash = std::strlen(remoteFileName) < 10 ? nullptr : std::strchr(remoteFileName + 9, '/');
    if (!slash) return;
    start = slash + 1;
  }
  const size_t partLength = std::strlen(start);
  if (partLength + 1 >= kLfPathCapacity) return;
  // The path is made in place: the cache folder, "/" and the part with its
  // back slashes turned.
  const char* documents = getDocumentsDirectory();
  const size_t documentsLength = std::strlen(documents);
  const size_t folderLength = documentsLength + std::strlen(kDownloadCacheName);
  // Counts the folder, the slash, the part and the terminator, so the copies below fit into full
  // without further tests.
  if (folderLength + 1 + partLength + 1 >= kLfPathCapacity) return;
  char full[kLfPathCapacity];
  std::memcpy(full, documents, documentsLength);
  std::memcpy(full + documentsLength, kDownloadCacheName, folderLength - documentsLength);
  full[folderLength] = '/';
  char* part = full + folderLength + 1;
  // Back slashes are turned before the test for "..", so a part written as "a\..\b" is seen as
  // "a/../b" and refused.
  for (size_t i = 0; i < partLength; ++i) part[i] = start[i] == '\\' ? '/' : start[i];
  part[partLength] = '\0';
  // A remote name must not lead out of the download cache.
  if (!isPlainRelative(std::string_view(part, partLength)) || part[partLength - 1] == '/') return;
  // What lies before the last slash is the folder to make and to remember. There is such a slash
  // in any case, the one after the cache folder.
  const size_t split = size_t(std::strrchr(full, '/') - full);
  // The cache holds no links: one in a file's place (even one leading
  // nowhere yet) would let a download write elsewhere.
  auto isLink = [](int at, const char* name) {
    struct stat info;
    // A name that does not exist is no link, so a file still to be downloaded passes.
    return fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
  };
  // A folder this batch already found inside the cache is not resolved
  // again: its file is looked up from the folder's handle.
  if (_manifestBatch && _verifiedCacheFolder >= 0 && _verifiedCacheDirectory.getLength() == split &&
      std::memcmp(full, _verifiedCacheDirectory.getBuffer(), split) == 0) {
    if (isLink(_verifiedCacheFolder, full + split + 1)) return;
    out = full;
    return;
  }
  if (isLink(AT_FDCWD, full)) return;
  const std::string folder(full, folderLength);
  const std::string directory(full, split);
  // Runs before anything is made, so no folder is created outside the cache; the same test
  // afterwards sees the folders as they then are.
  if (!staysInside(folder, full)) return;
  if (!lfCreateDirectory(directory.c_str(), true)) return;
  if (!staysInside(folder, full)) return;  // a link made the folder lead elsewhere
  out = full;
  if (_manifestBatch) {
    forgetVerifiedCacheDirectory();
    // O_PATH gives a handle that only names the folder, which is enough for fstatat(). If it
    // cannot be had, the next file's folder is resolved in full again.
    _verifiedCacheFolder = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (_verifiedCacheFolder >= 0) _verifiedCacheDirectory = directory.c_str();
  }
}

// -1 stands for no folder. The old handle is closed before another is taken, so a store holds one
// at most, and a call without any does no harm.
void lfKeyValueStore::forgetVerifiedCacheDirectory() {
  if (_verifiedCacheFolder >= 0) ::close(_verifiedCacheFolder);
  _verifiedCacheFolder = -1;
  _verifiedCacheDirectory = "";
}

// Up to endManifestBatch() the entries share one transaction; outside a batch SQLite commits each
// by itself. The remembered folder is dropped at both ends, because folders and links can change
// between batches.
int32_t lfKeyValueStore::beginManifestBatch() {
  _manifestBatch = true;
  forgetVerifiedCacheDirectory();
  return runSimple(_main, "BEGIN");
}

int32_t lfKeyValueStore::endManifestBatch() {
  _manifestBatch = false;
  forgetVerifiedCacheDirectory();
  if (runSimple(_main, "COMMIT") == 0) return 0;
  // A failed COMMIT can leave the transaction open, and the next BEGIN would fail inside it.
  // Rolling back gives up the entries of the whole batch.
  runSimple(_main, "ROLLBACK");
  return 6;
}

int32_t lfKeyValueStore::putManifestEntry(const char* manifestName, const char* fileId, const char* contentGroup,
                                          const char* remoteFileName, uint32_t downloadPolicy, uint64_t fileSize,
                                          int32_t fileDownloadPriority, int32_t groupDownloadPriority) {
  if (!manifestName || !fileId || !contentGroup || !remoteFileName) return 3;
  if (!_main.connection) return 6;
  // A reference into the slot, so the compiled statement stays for the next entry until
  // closeDatabase() or resetContentManifest() finalizes it.
  sqlite3_stmt*& put = _main.manifest[kPutEntry];
  if (!put && sqlite3_prepare_v3(_main.connection, kManifestSql[kPutEntry], -1, SQLITE_PREPARE_PERSISTENT, &put,
                                 nullptr) != SQLITE_OK) {
    put = nullptr;
    return 6;
  }
  sqlite3_reset(put);
  nhString cachePath;
  // A remote name that is refused gives an empty path. The entry is written all the same, with an
  // empty CacheFileName.
  getDownloadCachePath(cachePath, remoteFileName);
  // The texts outlive the step, so they are bound in place, not copied;
  // the bindings are cleared before the texts go.
  sqlite3_bind_text(put, 1, fileId, -1, SQLITE_STATIC);
  sqlite3_bind_text(put, 2, manifestName, -1, SQLITE_STATIC);
  sqlite3_bind_text(put, 3, contentGroup, -1, SQLITE_STATIC);
  sqlite3_bind_text(put, 4, remoteFileName, -1, SQLITE_STATIC);
  sqlite3_bind_text(put, 5, cachePath.getBuffer(), -1, SQLITE_STATIC);
  sqlite3_bind_int64(put, 6, downloadPolicy);
  sqlite3_bind_int64(put, 7, int64_t(fileSize));
  sqlite3_bind_int(put, 8, fileDownloadPriority);
  sqlite3_bind_int(put, 9, groupDownloadPriority);
  int step = sqlite3_step(put);
  sqlite3_reset(put);
  sqlite3_clear_bindings(put);
  return step == SQLITE_DONE ? 0 : 6;
}

int32_t lfKeyValueStore::setDownloadStatus(const char* cacheFileName, uint32_t status) {
  // 0 is refused because queryManifestEntries() takes a status of 0 as "any". The update goes to
  // all rows with this cache file, whichever manifest lists it, and succeeds even if there are
  // none.
  if (!cacheFileName || status == 0) return 3;
  if (!_main.connection) return 6;
  sqlite3_stmt*& update = _main.manifest[kSetStatus];
  if (!update && sqlite3_prepare_v3(_main.connection, kManifestSql[kSetStatus], -1, SQLITE_PREPARE_PERSISTENT,
                                    &update, nullptr) != SQLITE_OK) {
    update = nullptr;
    return 6;
  }
  sqlite3_reset(update);
  bindText(update, 1, cacheFileName);
  sqlite3_bind_int64(update, 2, status);
  int step = sqlite3_step(update);
  sqlite3_reset(update);
  return step == SQLITE_DONE ? 0 : 6;
}

bool lfKeyValueStore::namesFit(const char* const* names, uint32_t count) const {
  // The names as one quoted, comma-separated list must stay under 2048
  // characters (the limit callers know); they reach SQL as parameters.
  if (!names || count == 0) return false;
  size_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!names[i]) return false;
    // Two quotes for each name and a comma before all but the first: "abc" and "de" count 5 + 5 =
    // 10.
    total += std::strlen(names[i]) + 2 + (i ? 1 : 0);
    if (total >= 2048) return false;
  }
  return true;
}

sqlite3_stmt* lfKeyValueStore::prepareUnusedQuery(const char* head, const char* const* names, uint32_t count,
                                                  bool paged) {
  std::string sql = head;
  // A file is unused when none of the named manifests lists it. The test goes by CacheFileName and
  // not by row, so a row of another manifest stays as long as a named one shares its file.
  sql += " WHERE CacheFileName NOT IN (SELECT CacheFileName FROM ContentManifest WHERE ManifestName IN (";
  for (uint32_t i = 0; i < count; ++i) sql += i ? ",?" : "?";
  sql += "))";
  if (paged) sql += " LIMIT ? OFFSET ?";
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(_main.connection, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) return nullptr;
  // The names take parameters 1 to count. With paging the caller binds LIMIT at count + 1 and
  // OFFSET at count + 2, so 3 and 4 for two names. The caller also has to finalize the statement.
  for (uint32_t i = 0; i < count; ++i) bindText(query, int(i) + 1, names[i]);
  return query;
}

int32_t lfKeyValueStore::listUnusedCacheFiles(const char* const* manifestNames, uint32_t count, char (*outputs)[kLfPathCapacity],
                                              uint32_t maximum, uint32_t* countOut, uint32_t offset) {
  if (countOut) *countOut = 0;
  if (!outputs || !namesFit(manifestNames, count)) return 3;
  if (!_main.connection) return 6;
  // DISTINCT, because several rows can name the same cache file, which should fill one output
  // only.
  sqlite3_stmt* query = prepareUnusedQuery("SELECT DISTINCT CacheFileName FROM ContentManifest", manifestNames, count, true);
  if (!query) return 6;
  sqlite3_bind_int64(query, int(count) + 1, maximum);
  sqlite3_bind_int64(query, int(count) + 2, offset);
  uint32_t written = 0;
  while (written < maximum && sqlite3_step(query) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    lfStrCpy(name ? name : "", outputs[written], kLfPathCapacity);
    ++written;
  }
  sqlite3_finalize(query);
  if (countOut) *countOut = written;
  return 0;
}

int32_t lfKeyValueStore::deleteUnusedManifestEntries(const char* const* manifestNames, uint32_t count) {
  if (!namesFit(manifestNames, count)) return 3;
  if (!_main.connection) return 6;
  sqlite3_stmt* erase = prepareUnusedQuery("DELETE FROM ContentManifest", manifestNames, count, false);
  if (!erase) return 6;
  int step = sqlite3_step(erase);
  sqlite3_finalize(erase);
  return step == SQLITE_DONE ? 0 : 6;
}

int32_t lfKeyValueStore::deleteUnusedCacheFiles(const char* const* manifestNames, uint32_t count) {
  // Files go first and rows last, since the names of the files are read from the rows. The rows
  // stay during the loop, so each page starts after the ones handled: 0, 10, 20. Names that do not
  // fit end the loop at once, and the last call then returns 3.
  char names[10][kLfPathCapacity];
  uint32_t handled = 0;
  for (;;) {
    uint32_t got = 0;
    if (listUnusedCacheFiles(manifestNames, count, names, 10, &got, handled) != 0) break;
    for (uint32_t i = 0; i < got; ++i) {
      // An empty name belongs to an entry that got no cache path. A file that cannot be deleted,
      // perhaps because it was not downloaded, does not stop the loop.
      if (names[i][0]) deleteFileAtPath(names[i]);
    }
    handled += got;
    if (got < 10) break;
  }
  return deleteUnusedManifestEntries(manifestNames, count);
}

int32_t lfKeyValueStore::queryManifestEntries(const char* manifestName, const char* contentGroup, const char* fileId,
                                              uint32_t downloadPolicy, uint32_t downloadStatus,
                                              lfManifestEntry* entries, uint32_t maximum, uint32_t* count,
                                              uint32_t offset) {
  if (count) *count = 0;
  if (!entries || maximum == 0) return 3;
  if (!_main.connection) return 6;
  std::string sql = "SELECT FileID, ContentGroup, CacheFileName, RemoteFileName, FileSize FROM ContentManifest";
  std::vector<const char*> texts;
  std::vector<int64_t> numbers;
  std::string where;
  // A null text or a 0 leaves its filter out. A manifest name and a status alone give " WHERE
  // ManifestName = ? AND DownloadStatus = ?". Only fixed clauses enter the SQL; the values are
  // bound.
  auto add = [&](const char* clause) { where += where.empty() ? " WHERE " : " AND "; where += clause; };
  if (manifestName) { add("ManifestName = ?"); texts.push_back(manifestName); }
  if (contentGroup) { add("ContentGroup = ?"); texts.push_back(contentGroup); }
  if (fileId) { add("FileID = ?"); texts.push_back(fileId); }
  if (downloadPolicy) { add("DownloadPolicy = ?"); numbers.push_back(downloadPolicy); }
  if (downloadStatus) { add("DownloadStatus = ?"); numbers.push_back(downloadStatus); }
  // Lower priority numbers come first, by group and then by file within the group.
  sql += where + " ORDER BY GroupDownloadPriority, FileDownloadPriority LIMIT ? OFFSET ?";
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(_main.connection, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) return 6;
  int index = 1;
  // Texts are bound before numbers because the clauses were added in that order. A new text filter
  // has to be added above the numeric ones, or values would land on the wrong question marks.
  for (const char* text : texts) bindText(query, index++, text);
  for (int64_t number : numbers) sqlite3_bind_int64(query, index++, number);
  sqlite3_bind_int64(query, index++, maximum);
  sqlite3_bind_int64(query, index++, offset);
  uint32_t written = 0;
  int step;
  while (written < maximum && (step = sqlite3_step(query)) == SQLITE_ROW) {
    lfManifestEntry& entry = entries[written++];
    // Turns NULL into an empty text. The pointer is good only until the next step, so each field
    // is copied at once.
    auto column = [&](int i) {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(query, i));
      return text ? text : "";
    };
    lfStrCpy(column(0), entry.fileId, sizeof(entry.fileId));
    lfStrCpy(column(1), entry.contentGroup, sizeof(entry.contentGroup));
    lfStrCpy(column(2), entry.cacheFileName, sizeof(entry.cacheFileName));
    lfStrCpy(column(3), entry.remoteFileName, sizeof(entry.remoteFileName));
    entry.fileSize = uint64_t(sqlite3_column_int64(query, 4));
  }
  sqlite3_finalize(query);
  if (count) *count = written;
  return 0;
}

int32_t lfKeyValueStore::resetContentManifest() {
  // Empties the download cache and makes the manifest table anew. A file that cannot be deleted
  // turns the result into 6, but the table is reset all the same.
  int32_t result = 0;
  std::string cache = std::string(getDocumentsDirectory()) + kDownloadCacheName;
  std::string mainPath = documentsPath(kMainDatabaseName);
  char names[10][kLfPathCapacity];
  uint32_t handled = 0;
  for (;;) {
    uint32_t got = 0;
    lfFindFiles(cache.c_str(), nullptr, names, 10, &got, handled,
                LF_FIND_RECURSIVE | LF_FIND_FILES | LF_FIND_ABSOLUTE);
    uint32_t deleted = 0;
    for (uint32_t i = 0; i < got; ++i) {
      // The main database is passed over should the listing reach it. It is not counted as
      // deleted, so the next offset moves past it.
      if (mainPath == names[i]) continue;
      if (deleteFileAtPath(names[i]) != 0) {
        result = 6;
      } else {
        ++deleted;
      }
    }
    // Deleted files leave the listing; the ones kept are skipped next time.
    handled += got - deleted;
    if (got < 10) break;
  }
  runSimple(_main, "DROP TABLE IF EXISTS ContentManifest");
  runSimple(_main, kManifestTable);
  for (const char* index : kManifestIndexes) runSimple(_main, index);
  // These were compiled for the dropped table; with the slots empty they are compiled again at
  // their next use.
  for (sqlite3_stmt*& s : _main.manifest) {
    sqlite3_finalize(s);
    s = nullptr;
  }
  return result;
}

// ---- Cloud copy -------------------------------------------------------------

nhString lfKeyValueStore::getCloudCopyName() const {
  // The anonymous player's copy is "ucdb_0", whether the monitor says so or the id equals the
  // stored anonymous one. Push, pull and the info calls all take the name from here, so they mean
  // the same copy.
  uint64_t id = _currentUserId;
  if (isAnonymousPlayer()) id = 0;
  if (id != 0 && id == const_cast<lfKeyValueStore*>(this)->storedAnonymousId()) id = 0;
  char name[32];
  std::snprintf(name, sizeof(name), "ucdb_%llu", static_cast<unsigned long long>(id));
  return nhString(name);
}

// pull() gives these buffers to its task to fill, and cloudTaskCheck() reads them once it is
// complete. The sizes are cleared with the pointers, so neither outlives the other.
void lfKeyValueStore::freeCloudBuffers() {
  nhMemory::deallocate(_cloudCopy);
  nhMemory::deallocate(_cloudMetadata);
  _cloudCopy = nullptr;
  _cloudMetadata = nullptr;
  _cloudCopySize = 0;
  _cloudMetadataSize = 0;
}

void lfKeyValueStore::cloudStateCheck() {
  lfCloudStorageManager* cloud = lfCloudStorageManager::getInstance();
  // No manager counts as status 0, which like 2 cancels a transfer and makes the state
  // undetermined.
  int32_t status = cloud ? cloud->getConnectionStatus() : 0;
  switch (status) {
    case 1:
      if (_cloudState == kCloudUndetermined) _cloudState = kCloudReady;
      cloudTaskCheck(false);
      return;
    case 3: {
      // Past kCloudReady the file info is not asked for, so the state is not overwritten here and
      // only the task is checked.
      if (_cloudState > kCloudReady) {
        cloudTaskCheck(false);
        return;
      }
      lfCloudFileInfo info;
      int32_t result = cloud->getFileInfo(getCloudCopyName(), &info);
      // 3 makes the state ready, just as a copy without conflict does. Other failures leave the
      // state as it was.
      if (result == 3) {
        _cloudState = kCloudReady;
      } else if (result == 0 && info.conflictStatus != 0) {
        _cloudState = kCloudConflict;
        // The conflict stays until syncCloudCache() is called with a direction.
        postLoamfastEvent(9, this, 0);
      } else if (result == 0) {
        _cloudState = kCloudReady;
      }
      cloudTaskCheck(false);
      return;
    }
    case 0:
    case 2:
      if (_cloudState != kCloudUndetermined) {
        // The cancel has to come before the state changes, because cloudTaskCheck() finds the
        // transfer by _cloudState.
        cloudTaskCheck(true);
        _cloudState = kCloudUndetermined;
      }
      cloudTaskCheck(false);
      return;
    default:
      cloudTaskCheck(false);
      return;
  }
}

// Completes or cancels the transfer that _cloudState names, and does nothing in other states. It
// does not wait: while the task runs it returns at once, so it has to be called again, as
// cloudStateCheck() does each time.
void lfKeyValueStore::cloudTaskCheck(bool cancel) {
  lfNetworkContext* context = lfNetworkContext::get();
  lfTaskHandleTable* handles = context ? &context->getTaskHandleTable() : nullptr;
  if (_cloudState == kCloudPulling) {
    if (cancel) {
      if (handles && handles->getTask(_pullHandle)) handles->getTask(_pullHandle)->cancel();
      freeCloudBuffers();
      postLoamfastEvent(10, this, 0);
      return;
    }
    if (handles && !handles->isTaskComplete(_pullHandle)) return;
    // Starts as a failure, so without a handle table nothing is adopted.
    lfTaskStatus status = LF_TASK_FAIL;
    if (handles) handles->getTaskStatus(_pullHandle, &status);
    if (status == LF_TASK_SUCCESS && _user.connection && _cloudCopy) {
      // The metadata text came from the server: only its terminated part is used.
      if (_cloudMetadata && _cloudMetadataSize) _cloudMetadata[_cloudMetadataSize - 1] = '\0';
      adoptPulledDatabase(_cloudCopy, _cloudCopySize, _cloudMetadata);
    }
    // From here success and failure go the same way, and event 10 follows both. The buffers are
    // freed only after adoptPulledDatabase() has read them.
    _cloudState = kCloudReady;
    if (handles) handles->endTask(_pullHandle);
    _pullHandle = -1;
    freeCloudBuffers();
    postLoamfastEvent(10, this, 0);
    return;
  }
  if (_cloudState == kCloudPushing) {
    if (cancel) {
      if (handles && handles->getTask(_pushHandle)) handles->getTask(_pushHandle)->cancel();
    } else {
      if (handles && !handles->isTaskComplete(_pushHandle)) return;
      _cloudState = kCloudReady;
      if (handles) handles->endTask(_pushHandle);
      _pushHandle = -1;
    }
    freeCloudBuffers();
  }
}

// Decides whether a pulled file may be read as a player database. The tests are joined through ok,
// so the first failure skips the queries that follow, and the counters start at values that fail.
bool lfKeyValueStore::checkUserDatabaseFile(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return false;
  }
  int on = 0;
  // The schema in this file came from elsewhere. Defensive mode and trusted_schema off limit what
  // it can set in motion while it is queried. The call reports the resulting mode in on, and
  // anything but 1 fails.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &on);
  bool ok = on == 1 && sqlite3_exec(db, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr) == SQLITE_OK;
  // Gives the first column of the first row, and true only if there was a row. That is enough for
  // a count, and for quick_check, whose single row is "ok" when it finds nothing wrong.
  auto single = [&](const char* sql, std::string* text, int64_t* number) {
    sqlite3_stmt* s = nullptr;
    bool got = sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW;
    if (got && text) {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      *text = t ? t : "";
    }
    if (got && number) *number = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return got;
  };
  std::string check;
  ok = ok && single("PRAGMA quick_check", &check, nullptr) && check == "ok";
  // Only the table USER (and the index of its key): no other table, view or trigger.
  int64_t others = -1;
  // An index whose sql is NULL was made by SQLite itself, here for the primary key; one made by a
  // CREATE INDEX has a text and is counted.
  ok = ok && single("SELECT count(*) FROM sqlite_schema WHERE NOT (type = 'table' AND name = 'USER') AND NOT "
                    "(type = 'index' AND tbl_name = 'USER' AND sql IS NULL)",
                    nullptr, &others) &&
       others == 0;
  int64_t tables = 0;
  ok = ok && single("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'USER'", nullptr, &tables) &&
       tables == 1;
  int64_t columns = 0;
  // Two columns exactly; the next query also wants their order, so VALNAME first and KEYNAME
  // second would count 0 and fail.
  ok = ok && single("SELECT count(*) FROM pragma_table_info('USER')", nullptr, &columns) && columns == 2;
  int64_t named = 0;
  ok = ok && single("SELECT count(*) FROM pragma_table_info('USER') WHERE (cid = 0 AND name = 'KEYNAME') OR "
                    "(cid = 1 AND name = 'VALNAME')",
                    nullptr, &named) &&
       named == 2;
  sqlite3_close_v2(db);
  return ok;
}

namespace {

// Copies the USER rows of a checked pulled database into a new database
// of the store's own schema, so that what is adopted has exactly that
// schema (no constraint, collation or table option of the sender's).
bool rebuildUserDatabase(const std::string& pulledPath, const std::string& newPath) {
  // What an earlier attempt left would make the CREATE TABLE below fail, as it has no IF NOT
  // EXISTS.
  removeDatabaseFiles(newPath);
  sqlite3* from = nullptr;
  sqlite3* to = nullptr;
  bool ok = makePrivateDatabaseFile(newPath) &&
            sqlite3_open_v2(pulledPath.c_str(), &from, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_open_v2(newPath.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  if (ok) {
    int on = 0;
    sqlite3_db_config(from, SQLITE_DBCONFIG_DEFENSIVE, 1, &on);
    ok = on == 1 && sqlite3_exec(from, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // The BEGIN puts all inserts into one transaction, so the rows arrive together or not at all,
  // and without a commit for each.
  ok = ok && sqlite3_exec(to, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                              "CREATE TABLE USER (KEYNAME TEXT PRIMARY KEY, VALNAME BLOB); BEGIN",
                          nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* rows = nullptr;
  sqlite3_stmt* insert = nullptr;
  // The casts bring whatever types the sender stored to text and blob, the forms the store itself
  // writes.
  ok = ok && sqlite3_prepare_v2(from, "SELECT CAST(KEYNAME AS TEXT), CAST(VALNAME AS BLOB) FROM USER", -1, &rows,
                                nullptr) == SQLITE_OK;
  // Keys that differ before the cast, such as the number 1 and the text "1", can be equal after
  // it; the later row then replaces the earlier one.
  ok = ok && sqlite3_prepare_v2(to, "INSERT OR REPLACE INTO USER (KEYNAME, VALNAME) VALUES (?1, ?2)", -1, &insert,
                                nullptr) == SQLITE_OK;
  int step = SQLITE_DONE;
  while (ok && (step = sqlite3_step(rows)) == SQLITE_ROW) {
    const unsigned char* key = sqlite3_column_text(rows, 0);
    if (!key) continue;  // a row without key cannot be read back
    sqlite3_reset(insert);
    // The byte count is asked after the text, so it belongs to the text form of the key.
    sqlite3_bind_text(insert, 1, reinterpret_cast<const char*>(key), sqlite3_column_bytes(rows, 0), SQLITE_TRANSIENT);
    const void* blob = sqlite3_column_blob(rows, 1);
    int length = sqlite3_column_bytes(rows, 1);
    if (blob) {
      sqlite3_bind_blob(insert, 2, blob, length, SQLITE_TRANSIENT);
    } else {
      // SQLite returns null for an empty blob, and binding that would store NULL. An empty blob is
      // stored instead, which readStored() takes as an empty text.
      sqlite3_bind_zeroblob(insert, 2, 0);
    }
    ok = sqlite3_step(insert) == SQLITE_DONE;
  }
  // Tells the end of the rows from a read error, which also ends the loop.
  ok = ok && step == SQLITE_DONE;
  sqlite3_finalize(rows);
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  // Brings all rows into the main file, because adoptPulledDatabase() moves that file alone and
  // deletes its journals.
  if (to) sqlite3_wal_checkpoint_v2(to, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_close_v2(from);
  sqlite3_close_v2(to);
  if (!ok) removeDatabaseFiles(newPath);
  return ok;
}

}  // namespace

bool lfKeyValueStore::adoptPulledDatabase(const uint8_t* bytes, uint32_t size, const char* metadata) {
  if (!bytes || size == 0) return false;
  std::string target = getUserDatabasePath(isAnonymousPlayer() ? 0 : _currentUserId).getBuffer();
  // ".pull" holds the received bytes and ".new" the rebuilt database. Both are beside the target,
  // so ".new" can take its place by a rename.
  std::string temporary = target + ".pull";
  std::string rebuilt = target + ".new";
  removeDatabaseFiles(temporary);
  // The player's database stays open and unchanged until the received bytes have been written,
  // checked and rebuilt.
  bool ok = writeWholeFile(temporary, bytes, size) && checkUserDatabaseFile(temporary.c_str()) &&
            rebuildUserDatabase(temporary, rebuilt);
  removeDatabaseFiles(temporary);
  if (!ok) {
    NH_LOG_WARNING("loamfast", "The pulled user database failed its checks and was not used.");
    return false;
  }
  bool wasOpen = checkpointAndCloseUser();
  unlink((rebuilt + "-wal").c_str());
  unlink((rebuilt + "-shm").c_str());
  unlink((target + "-wal").c_str());
  unlink((target + "-shm").c_str());
  if (std::rename(rebuilt.c_str(), target.c_str()) != 0) {
    removeDatabaseFiles(rebuilt);
    // The old file is still in place after a failed rename, so the player goes on with it.
    if (wasOpen) openUserDatabase(_currentUserId, false);
    return false;
  }
  // Has to happen before setString() below, which skips its write when the cached value is equal,
  // and the cache still describes the replaced file.
  if (_user.cache) _user.cache->clear();
  openUserDatabase(_currentUserId, false);
  setString("CloudMetadata", metadata ? metadata : "", LF_STORAGE_USER);
  return true;
}

int32_t lfKeyValueStore::push() {
  freeCloudBuffers();
  if (!_user.connection) return 6;
  nhString metadata;
  // Read while the player's database is open, since the text is stored there.
  if (getStringValue("CloudMetadata", metadata, LF_STORAGE_USER) != 0) metadata = "unspecified metadata";
  // The upload takes the file's bytes, so the WAL is folded in and the connection closed while
  // they are read. openUserDatabase() at the end opens it again, whether the push started or not.
  checkpointAndCloseUser();
  int32_t result = 6;
  std::vector<uint8_t> bytes;
  lfCloudStorageManager* cloud = lfCloudStorageManager::getInstance();
  lfNetworkContext* context = lfNetworkContext::get();
  std::string path = getUserDatabasePath(isAnonymousPlayer() ? 0 : _currentUserId).getBuffer();
  if (cloud && context && readWholeFile(path, &bytes) && !bytes.empty()) {
    // The upload gets a copy in memory, apart from the file, so the database can be opened and
    // changed again while the task runs.
    _cloudCopy = static_cast<uint8_t*>(nhMemory::allocate(bytes.size()));
    _cloudMetadata = nhStrdup(metadata);
    if (_cloudCopy && _cloudMetadata) {
      std::memcpy(_cloudCopy, bytes.data(), bytes.size());
      _cloudCopySize = uint32_t(bytes.size());
      _cloudMetadataSize = metadata.getLength() + 1;
      int16_t handle = cloud->push(getCloudCopyName(), _cloudCopy, _cloudCopySize, _cloudMetadata,
                                   _cloudMetadataSize, 0);
      // A negative handle means that there is no task. Handle and state are set only after a
      // successful start, so cloudTaskCheck() does not wait for a push that did not begin.
      if (handle >= 0 && context->getTaskHandleTable().startTask(handle) == 0) {
        _pushHandle = handle;
        _cloudState = kCloudPushing;
        result = 0;
      }
    }
  }
  if (result != 0) freeCloudBuffers();
  openUserDatabase(_currentUserId, false);
  return result;
}

int32_t lfKeyValueStore::pull() {
  lfCloudStorageManager* cloud = lfCloudStorageManager::getInstance();
  lfNetworkContext* context = lfNetworkContext::get();
  if (!cloud || !context) return 6;
  lfCloudFileInfo info;
  int32_t result = cloud->getFileInfo(getCloudCopyName(), &info);
  if (result != 0) return result;
  // An empty cloud copy is no error: 0 is returned, but no task starts and so no event 10 follows.
  if (info.fileSize == 0) return 0;
  // These sizes come with the file info and decide the allocations below, so they are limited
  // first.
  if (info.fileSize > kMaxCloudCopyBytes || info.metadataSize > sizeof(info.metadata)) return 6;
  freeCloudBuffers();
  _cloudCopy = static_cast<uint8_t*>(nhMemory::allocate(info.fileSize));
  // At least one byte, so the terminator that cloudTaskCheck() writes at the last position has a
  // place.
  _cloudMetadataSize = info.metadataSize ? info.metadataSize : 1;
  _cloudMetadata = static_cast<char*>(nhMemory::allocateZeroed(1, _cloudMetadataSize));
  if (_cloudCopy && _cloudMetadata) {
    _cloudCopySize = uint32_t(info.fileSize);
    int16_t handle = cloud->pull(getCloudCopyName(), _cloudCopy, _cloudCopySize, _cloudMetadata, _cloudMetadataSize, 0);
    if (handle >= 0 && context->getTaskHandleTable().startTask(handle) == 0) {
      _pullHandle = handle;
      // The 0 returned here means started, not finished: the data is adopted when cloudTaskCheck()
      // finds the task complete.
      _cloudState = kCloudPulling;
      return 0;
    }
  }
  freeCloudBuffers();
  return 6;
}

int32_t lfKeyValueStore::syncCloudCache(int32_t direction) {
  // Brings the state up to date first, so a finished transfer is completed before the test below.
  // One still under way is neither ready nor in conflict and gives 6.
  cloudStateCheck();
  if (_cloudState != kCloudReady && _cloudState != kCloudConflict) return 6;
  // 1 pulls and 0 pushes; other values give 6. Either choice also ends a conflict, as the state
  // becomes ready before the transfer starts.
  if (direction == 1) {
    _cloudState = kCloudReady;
    return pull();
  }
  if (direction == 0) {
    _cloudState = kCloudReady;
    return push();
  }
  return 6;
}

int32_t lfKeyValueStore::getCloudCacheInfo(int32_t* connectionStatus, int32_t* conflictStatus, char* deviceName,
                                           uint32_t deviceNameSize, char* metadata, uint32_t metadataSize) {
  cloudStateCheck();
  lfCloudStorageManager* cloud = lfCloudStorageManager::getInstance();
  if (connectionStatus) *connectionStatus = cloud ? cloud->getConnectionStatus() : 0;
  // The connection status can be asked for alone: a null among these three ends the call with 0
  // once it is set.
  if (!conflictStatus || !deviceName || !metadata) return 0;
  if (!cloud) return 6;
  lfCloudFileInfo info;
  int32_t result = cloud->getFileInfo(getCloudCopyName(), &info);
  if (result != 0) return result;
  // The copies below take these arrays as text, so both get a terminator in their last byte
  // whatever they hold.
  info.deviceName[sizeof(info.deviceName) - 1] = '\0';
  info.metadata[sizeof(info.metadata) - 1] = '\0';
  *conflictStatus = info.conflictStatus;
  lfStrCpy(info.deviceName, deviceName, deviceNameSize);
  lfStrCpy(info.metadata, metadata, metadataSize);
  return 0;
}

int32_t lfKeyValueStore::getCloudCacheFileInfo(lfCloudFileInfo* info) {
  lfCloudStorageManager* cloud = lfCloudStorageManager::getInstance();
  if (!cloud || !info) return 6;
  return cloud->getFileInfo(getCloudCopyName(), info);
}

void getStoredValueOrDefault(const char* key, const char* defaultValue, char* buffer, uint32_t size,
                             int32_t storageClass) {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  // A copy, because getString() overwrites it with the needed length while the default still needs
  // the real capacity. A value too long for the buffer also leads to the default. With a null
  // default the buffer stays as it was, so the caller has to preset it.
  uint32_t given = size;
  if (store && store->getString(key, buffer, &given, storageClass) == 0) return;
  if (defaultValue) lfStrCpy(defaultValue, buffer, size);
}

}  // namespace loamfast
