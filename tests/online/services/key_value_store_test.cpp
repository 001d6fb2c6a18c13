/*
 * Runs the key/value store on real SQLite files in a scratch documents folder and checks what it
 * leaves there. The tests write through the store and then look at the same files through a second
 * RawDatabase connection, with oracleDes turning blobs into plain text and back, so a matching
 * error in the store's own read and write paths cannot hide. Reads through the store may be
 * answered by its cache, so several tests change rows behind its back to show which side answered.
 * As the tests expect them, result 0 is success, 5 a buffer too small, 6 a missing or refused
 * item, and 3 a bad manifest argument.
 */
#include <openssl/sha.h>
#include <sys/stat.h>

#include <dirent.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "online/services/front/log_subscriber.h"
#include "online/services/platform/lf_text.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

// Copies the text into a std::string before the local nhString goes away. The code is dropped
// unless the caller passes a result pointer, so a test that must tell an empty value from a failed
// read has to ask for it.
std::string get(lfKeyValueStore* store, const char* key, int32_t storageClass, int32_t* result = nullptr) {
  nhString out;
  int32_t r = store->getStringValue(key, out, storageClass);
  if (result) *result = r;
  return out.getBuffer();
}

// Binary mode keeps each byte as it is stored. A file that cannot be opened reads as an empty
// string, so callers that search the content must first check that there is some.
std::string readAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Replaces the whole file. The stream closes on return, so the bytes are in place before a store
// is opened on them.
void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

// The names in a folder that begin with the prefix.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix) {
  // Names come in directory order, unsorted, and a folder that cannot be opened gives an empty
  // list.
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      // With start position 0, rfind can match only at the front, so this is a plain "begins with"
      // test.
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  return names;
}

// Gives the permission bits alone, without the file type. A missing file gives 0, which can never
// pass for 0600.
unsigned modeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 0777) : 0u;
}

// The sink is a plain function with no user data, so the target vector has to be global. It is one
// slot: when two CapturedLines are alive, the newer one gets the lines.
std::vector<std::string>* gStoreLines = nullptr;
void captureStoreLine(const char* line) {
  if (gStoreLines) gStoreLines->push_back(line);
}

// The layer's log lines while it lives.
class CapturedLines {
 public:
  // The target is set before the sink is installed, so the first line that arrives already has
  // somewhere to go.
  CapturedLines() {
    lfLogSubscriber::instance();
    gStoreLines = &lines;
    lfLogSubscriber::setStandardOutputSink(&captureStoreLine);
  }
  // Undone in the opposite order: the sink goes first, then the pointer to the vector that is
  // about to die.
  ~CapturedLines() {
    lfLogSubscriber::setStandardOutputSink(nullptr);
    gStoreLines = nullptr;
  }
  // Both texts must stand in the same line. An empty b is found in every line, so leaving it out
  // tests a alone.
  bool has(const std::string& a, const std::string& b = "") const {
    for (const std::string& line : lines) {
      if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

}  // namespace

// Writes one value per storage class through the store and looks at the raw rows: which database
// they are in, whether they are encrypted, and how they are padded.
TEST_F(StoreTest, BlobsReadBackWithAnOwnCipherAndSqlite) {
  lfKeyValueStore* store = open();
  ASSERT_TRUE(store->isMainDatabaseOpen());
  ASSERT_EQ(store->setString("k", "abc", LF_STORAGE_CONFIG), 0);
  ASSERT_EQ(store->setString("p", "abc", LF_STORAGE_PERSISTENT), 0);
  ASSERT_EQ(store->setString("seven", "1234567", LF_STORAGE_COOKIES), 0);
  ASSERT_EQ(store->setString("eight", "12345678", LF_STORAGE_ANALYTICS), 0);
  ASSERT_EQ(store->setString("u", "user text", LF_STORAGE_USER), 0);

  RawDatabase raw(mainPath());
  std::vector<uint8_t> blob = raw.blob("CONFIG", "k");
  // "abc" and its terminating zero make 4 bytes, filled up to one 8-byte cipher block.
  ASSERT_EQ(blob.size(), 8u);
  EXPECT_EQ(oracleDes(false, blob), padded("abc"));
  // The persistent class is stored as plain text, but with the same zero padding to 8 bytes.
  EXPECT_EQ(raw.blob("PERSISTENT", "p"), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0, 0}));
  // The terminator decides the size at the edge: 7 characters and a zero fill one block exactly.
  EXPECT_EQ(raw.blob("COOKIES", "seven").size(), 8u);
  std::vector<uint8_t> eight = raw.blob("ANALYTICS", "eight");
  // 8 characters and a zero make 9 bytes, so a second block is needed.
  ASSERT_EQ(eight.size(), 16u);
  EXPECT_EQ(oracleDes(false, eight), padded("12345678"));
  // The user class lives in a database file of its own, here that of user 0.
  RawDatabase user(userPath(0));
  EXPECT_EQ(oracleDes(false, user.blob("USER", "u")), padded("user text"));
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");

  // Values written by another writer (the old files) read back.
  raw.putBlob("CONFIG", "outside", oracleDes(true, padded("from outside")));
  // The store has never seen this key, so the cache cannot answer and the row itself must be
  // decrypted.
  EXPECT_EQ(get(store, "outside", LF_STORAGE_CONFIG), "from outside");
}

TEST_F(StoreTest, SizesNumbersAndTheCache) {
  lfKeyValueStore* store = open();
  store->setString("four", "abcd", LF_STORAGE_CONFIG);
  char buffer[8];
  // The size goes in as the buffer's capacity and comes out as the bytes needed: "abcd" with its
  // terminator needs 5, so 4 is refused with result 5.
  uint32_t size = 4;
  EXPECT_EQ(store->getString("four", buffer, &size, LF_STORAGE_CONFIG), 5);
  EXPECT_EQ(size, 5u);
  size = 5;
  EXPECT_EQ(store->getString("four", buffer, &size, LF_STORAGE_CONFIG), 0);
  EXPECT_STREQ(buffer, "abcd");
  // Set again before the call because the earlier calls wrote to it.
  size = 8;
  EXPECT_EQ(store->getString(nullptr, buffer, &size, LF_STORAGE_CONFIG), 6);
  EXPECT_EQ(store->getString("four", buffer, &size, 5), 6) << "no class 5";

  struct Case {
    const char* text;
    int32_t result;
    int32_t value;
  };
  // Leading blanks and a sign are accepted and text after the digits is ignored, so "12abc" gives
  // 12. Without any digits the call answers 6 and leaves the caller's 99 untouched.
  for (Case c : {Case{"12abc", 0, 12}, Case{"  -7", 0, -7}, Case{"letters", 6, 99}, Case{"", 6, 99}}) {
    store->setString("n", c.text, LF_STORAGE_CONFIG);
    int32_t value = 99;
    EXPECT_EQ(store->getInt("n", &value, LF_STORAGE_CONFIG), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  store->setFloat("f", 1.5f, LF_STORAGE_CONFIG);
  // Floats are stored as text with six decimals. 1.5 has an exact binary form, so the exact
  // comparison below holds.
  EXPECT_EQ(get(store, "f", LF_STORAGE_CONFIG), "1.500000");
  float f = 0;
  EXPECT_EQ(store->getFloat("f", &f, LF_STORAGE_CONFIG), 0);
  EXPECT_EQ(f, 1.5f);
  // The largest value shows that the number does not pass through a signed 64-bit type on its way
  // to text and back.
  store->setUInt64("big", UINT64_MAX, LF_STORAGE_ANALYTICS);
  uint64_t big = 0;
  EXPECT_EQ(store->getUInt64("big", &big, LF_STORAGE_ANALYTICS), 0);
  EXPECT_EQ(big, UINT64_MAX);

  // Exists is answered from the cache, then from the table; removeKey ends it.
  store->setString("e", "x", LF_STORAGE_REMOTE_VARIABLE);
  RawDatabase raw(mainPath());
  // Removes the row without the store knowing, so the next answer of true can only come from the
  // cache.
  raw.exec("DELETE FROM REMOTE_VARIABLE");
  EXPECT_TRUE(store->exists("e", LF_STORAGE_REMOTE_VARIABLE));
  EXPECT_EQ(store->removeKey("e", LF_STORAGE_REMOTE_VARIABLE), 0);
  EXPECT_FALSE(store->exists("e", LF_STORAGE_REMOTE_VARIABLE));
  // Removing a key that is already gone still counts as success.
  EXPECT_EQ(store->removeKey("e", LF_STORAGE_REMOTE_VARIABLE), 0);
  EXPECT_FALSE(store->exists(nullptr, LF_STORAGE_REMOTE_VARIABLE));
}

// The cache is shared by all storage classes, so deleting one class also drops the cached values
// of the others. The next read of those goes to the table.
TEST_F(StoreTest, DeleteAllEmptiesTheSharedCache) {
  lfKeyValueStore* store = open();
  store->setString("c", "config", LF_STORAGE_CONFIG);
  store->setString("r", "cached", LF_STORAGE_REMOTE_VARIABLE);
  RawDatabase raw(mainPath());
  // From here the cache says "cached" and the table says "on disk", so the text returned tells
  // which one answered.
  raw.putBlob("REMOTE_VARIABLE", "r", oracleDes(true, padded("on disk")));
  EXPECT_EQ(get(store, "r", LF_STORAGE_REMOTE_VARIABLE), "cached");
  // Only CONFIG rows are deleted, yet the remote variable is read from disk afterwards.
  EXPECT_EQ(store->deleteAll(LF_STORAGE_CONFIG), 0);
  EXPECT_EQ(get(store, "r", LF_STORAGE_REMOTE_VARIABLE), "on disk");
  int32_t result = 0;
  get(store, "c", LF_STORAGE_CONFIG, &result);
  EXPECT_EQ(result, 6);
  store->setString("same", "v", LF_STORAGE_CONFIG);
  // The cache still holds "v" for this key. Setting the same value succeeds without touching the
  // table, so a row removed by another connection does not come back.
  raw.exec("DELETE FROM CONFIG");
  EXPECT_EQ(store->setString("same", "v", LF_STORAGE_CONFIG), 0);
  // Starts as true so that the false below must come from the lookup itself.
  bool found = true;
  raw.blob("CONFIG", "same", &found);
  EXPECT_FALSE(found) << "an unchanged value is not written again";
}

// Rows are put in directly, in shapes the store's own writes do not produce, to pin down how
// reading copes with them.
TEST_F(StoreTest, StoredBlobsOfAnyLengthAndListKeys) {
  {
    lfKeyValueStore* store = open();
    RawDatabase raw(mainPath());
    // 13 bytes are not a whole number of 8-byte blocks, so the value cannot be decrypted and the
    // read fails with 6.
    raw.putBlob("CONFIG", "odd", std::vector<uint8_t>(13, 7));
    // An empty blob is a valid empty value: the text is "" as for the odd one, but the result is
    // 0.
    raw.putBlob("CONFIG", "empty", {});
    // Two full blocks with no terminating zero. The read has to end the text at the blob's length
    // rather than look for a zero.
    raw.putBlob("CONFIG", "unterminated", oracleDes(true, std::vector<uint8_t>(16, 'z')));
    raw.putBlob("PERSISTENT", "plain", std::vector<uint8_t>(24, 'q'));
    // SQLite keeps the type of each value, so this one is text in a BLOB column, and the store
    // refuses it.
    raw.exec("INSERT INTO CONFIG (KEYNAME, VALNAME) VALUES ('texty', 'not a blob')");
    int32_t result = 0;
    EXPECT_EQ(get(store, "odd", LF_STORAGE_CONFIG, &result), "");
    EXPECT_EQ(result, 6);
    EXPECT_EQ(get(store, "empty", LF_STORAGE_CONFIG, &result), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(get(store, "unterminated", LF_STORAGE_CONFIG), std::string(16, 'z'));
    EXPECT_EQ(get(store, "plain", LF_STORAGE_PERSISTENT), std::string(24, 'q'));
    get(store, "texty", LF_STORAGE_CONFIG, &result);
    EXPECT_EQ(result, 6);

    char keys[3][128];
    uint32_t count = 0;
    // Offset 1 skips the table's first row, and of the four rows put in above three are left to
    // fill the three slots.
    EXPECT_EQ(store->listKeys(keys, 3, &count, 1, LF_STORAGE_CONFIG), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(keys[0]), raw.text("SELECT KEYNAME FROM CONFIG LIMIT 1 OFFSET 1")) << "the table's own order";
    EXPECT_EQ(store->listKeys(nullptr, 3, &count, 0, LF_STORAGE_CONFIG), 6);
  }
}

// Builds a main database in the old layout, with the USER table inside it, and expects opening the
// store to move those rows to the database of the user named by MostRecentOnlineId.
TEST_F(StoreTest, OldUserTableIsMigratedIntoTheMostRecentUsersDatabase) {
  lfNetworkContext::get();
  std::string path = documents() + "amp.bin";
  {
    // The inner scope closes this connection before the store opens the same file.
    RawDatabase raw(path);
    raw.exec("CREATE TABLE USER (KEYNAME TEXT PRIMARY KEY, VALNAME BLOB)");
    raw.exec("CREATE TABLE ANALYTICS (KEYNAME TEXT PRIMARY KEY, VALNAME BLOB)");
    raw.putBlob("USER", "a", oracleDes(true, padded("first")));
    // A value of many blocks: 3000 characters and a terminator, padded to 3008 bytes.
    raw.putBlob("USER", "b", oracleDes(true, padded(std::string(3000, 'w'))));
    raw.putBlob("ANALYTICS", "MostRecentOnlineId", oracleDes(true, padded("4242")));
  }
  lfKeyValueStore* store = open();
  EXPECT_EQ(store->getCurrentUserId(), 4242u);
  EXPECT_EQ(get(store, "a", LF_STORAGE_USER), "first");
  EXPECT_EQ(get(store, "b", LF_STORAGE_USER), std::string(3000, 'w'));
  RawDatabase raw(path);
  // After the move the old table is dropped, so a later start finds nothing left to migrate.
  EXPECT_EQ(raw.text("SELECT count(*) FROM sqlite_master WHERE name = 'USER'"), "0");
  RawDatabase user(userPath(4242));
  // The rows arrive still encrypted under the same cipher.
  EXPECT_EQ(oracleDes(false, user.blob("USER", "a")), padded("first"));
}

TEST_F(StoreTest, UserChangePostsEventElevenOnce) {
  lfKeyValueStore* store = open();
  lfKeyValueStore::registerWithDispatcher();
  lfNetworkContext* context = lfNetworkContext::get();
  // The callback captures nothing and reaches this counter through its data pointer, so it must be
  // removed before the counter goes out of scope.
  int elevens = 0;
  lfEventCallbackRegistration* registration = context->getDispatcher().addCallback(
      [](lfNetworkEvent* event, void* data) {
        // The type is tested before the cast, since the dispatcher hands over other kinds of event
        // too.
        if (event->_type == LF_EVENT_LOAMFAST && static_cast<lfLoamfastEvent*>(event)->_code == 11) ++*static_cast<int*>(data);
      },
      &elevens);
  signIn(true);  // a registered player
  store->setString("anon", "value", LF_STORAGE_USER);

  // Plays the event that reports a connected user. Two updates are run so that an event posted
  // while the first one delivers can arrive in the second.
  auto connected = [&](uint64_t user) {
    auto* event = nhNew<lfLoamfastEvent>();
    event->_code = 1;
    event->_userId = user;
    postNetworkEvent(event, nullptr);
    context->update();
    context->update();
  };
  connected(0);
  EXPECT_EQ(elevens, 0) << "the same user changes nothing";
  // A new id switches to that user's database, making the file if needed, and event 11 follows.
  connected(77);
  EXPECT_EQ(elevens, 1);
  EXPECT_EQ(store->getCurrentUserId(), 77u);
  EXPECT_TRUE(lfFileExists(userPath(77).c_str()));
  int32_t result = 0;
  get(store, "anon", LF_STORAGE_USER, &result);
  EXPECT_EQ(result, 6) << "another user's database";

  // An anonymous player keeps database 0 and remembers the online id.
  signIn(false);
  // The switch goes from 77 back to 0 and not to 88, which is still a change of database and so
  // counts as the second event 11.
  connected(88);
  EXPECT_EQ(store->getCurrentUserId(), 0u);
  EXPECT_EQ(get(store, "anon", LF_STORAGE_USER), "value");
  uint64_t anonymousId = 0;
  store->getUInt64("AnonOnlineIdCache", &anonymousId, LF_STORAGE_ANALYTICS);
  EXPECT_EQ(anonymousId, 88u);
  EXPECT_EQ(elevens, 2);
  context->getDispatcher().removeCallback(registration);
  lfKeyValueStore::unregisterFromDispatcher();
}

// Adoption turns user 0's database into that of the given user and makes that user current.
TEST_F(StoreTest, AdoptingAnonymousDataReplacesTheUsersDatabaseWhole) {
  lfKeyValueStore* store = open();
  store->setString("progress", "anonymous progress", LF_STORAGE_USER);
  ASSERT_EQ(store->adoptAnonymousUserData(5), 0);
  EXPECT_EQ(store->getCurrentUserId(), 5u);
  EXPECT_EQ(get(store, "progress", LF_STORAGE_USER), "anonymous progress");
  // The old file must be gone, or the same anonymous data could be adopted again by the next user.
  EXPECT_FALSE(lfFileExists(userPath(0).c_str()));
  // The name with ".adopt" is used only on the way and must not outlast a successful call.
  EXPECT_FALSE(lfFileExists((userPath(5) + ".adopt").c_str()));
  EXPECT_EQ(store->adoptAnonymousUserData(6), 6) << "no anonymous data left";
  // After the failed call no user database is open, not even that of user 5.
  EXPECT_FALSE(store->isUserDatabaseOpen());
}

// A damaged database (a file that is no database, or one whose pages are
// damaged) is reported by name, moved aside whole under a name of its own,
// and made anew, so that the store works; nothing is deleted.
TEST_F(StoreTest, DamagedDatabasesAreReportedKeptAsideAndMadeAnew) {
  struct Case {
    const char* what;
    bool mainDatabase;
    bool pageDamage;  // else the whole file is no database
  };
  const Case cases[] = {
      {"amp.bin no database", true, false},
      {"amp.bin with damaged pages", true, true},
      {"userdb_0.bin no database", false, false},
      {"userdb_0.bin with damaged pages", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.mainDatabase ? mainPath() : userPath(0);
    const std::string name = c.mainDatabase ? "amp.bin" : "userdb_0.bin";
    std::string damaged;
    if (c.pageDamage) {
      {
        // The connection must be closed before the bytes are read below, so that everything
        // written is in the file.
        RawDatabase raw(path);
        raw.exec(c.mainDatabase ? "CREATE TABLE CONFIG (KEYNAME TEXT PRIMARY KEY, VALNAME BLOB)"
                                : "CREATE TABLE USER (KEYNAME TEXT PRIMARY KEY, VALNAME BLOB)");
        for (int i = 0; i < 400; ++i) {
          raw.putBlob(c.mainDatabase ? "CONFIG" : "USER", "key" + std::to_string(i), std::vector<uint8_t>(64, 7));
        }
      }
      damaged = readAll(path);
      // 400 rows of 64 bytes are over 25600 bytes of data, enough that a second page of 4096 bytes
      // surely exists.
      ASSERT_GT(damaged.size(), 8192u);
      // Overwrites bytes 4104 to 4295. The first page, with the file header and the schema, stays
      // whole, so the file still looks like a database and the damage shows only when its pages
      // are read.
      for (size_t i = 4096 + 8; i < 4096 + 200; ++i) damaged[i] = char(0xA5);  // the second page's cells
    } else {
      // Lacks SQLite's file header, so it is refused as no database at all.
      damaged = std::string(3000, 'x');
    }
    writeAll(path, damaged);
    // Capturing starts before the store is opened, because opening is what finds and reports the
    // damage.
    CapturedLines lines;
    lfKeyValueStore* store = open();
    EXPECT_TRUE(lines.has(path, "is damaged")) << (lines.lines.empty() ? "" : lines.lines[0]);
    const std::vector<std::string> kept = namesStartingWith(documents(), name + ".damaged-");
    // Exactly one, which holds in later rounds only because each round removes its kept file at
    // the end.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(lines.has(kept[0]));
    // Compared with == inside EXPECT_TRUE so that a failure does not print thousands of raw bytes.
    EXPECT_TRUE(readAll(documents() + kept[0]) == damaged) << "kept whole";
    EXPECT_TRUE(store->isMainDatabaseOpen());
    EXPECT_TRUE(store->isUserDatabaseOpen());
    // Picks a class that is stored in the file that was damaged: ANALYTICS is in the main
    // database, USER in the user's.
    const int32_t storageClass = c.mainDatabase ? LF_STORAGE_ANALYTICS : LF_STORAGE_USER;
    EXPECT_EQ(store->setString("after", "made anew", storageClass), 0);
    EXPECT_EQ(get(store, "after", storageClass), "made anew");
    EXPECT_EQ(modeOf(path), 0600u);
    // Dropping the store also drops its cache, so the value read after the next open must come
    // from the new file.
    lfKeyValueStore::destroy();
    // The next start opens the new database without a word.
    CapturedLines again;
    store = open();
    EXPECT_EQ(get(store, "after", storageClass), "made anew");
    EXPECT_FALSE(again.has("damaged"));
    lfKeyValueStore::destroy();
    // Keeps the count of kept files right for the next case, which may use the same name.
    unlink((documents() + kept[0]).c_str());
  }
}

// Where no database can be made (the documents folder is taken by a file),
// the failure is reported and every call answers its error at once.
TEST_F(StoreTest, ADatabaseThatCannotBeMadeIsReportedAndCallsFail) {
  const std::string folder = documents();
  // documents() ends in a slash, which is cut off so that touch makes a plain file where the
  // folder was. No path below it can then be opened, whatever the permissions.
  ASSERT_EQ(std::system(("rm -rf '" + folder + "' && touch '" + folder.substr(0, folder.size() - 1) + "'").c_str()), 0);
  CapturedLines lines;
  lfKeyValueStore* store = open();
  EXPECT_TRUE(lines.has("amp.bin", "cannot be opened"));
  EXPECT_FALSE(store->isMainDatabaseOpen());
  EXPECT_EQ(store->setString("k", "v", LF_STORAGE_ANALYTICS), 6);
  int32_t result = 0;
  get(store, "k", LF_STORAGE_ANALYTICS, &result);
  EXPECT_EQ(result, 6);
}

// Every database and journal is made 0600 whatever the process's mask, and
// one found wider is tightened when it is opened.
TEST_F(StoreTest, DatabasesAndJournalsAreReadableByTheirOwnerOnly) {
  // With this mask new files would normally come out as 0644, so 0600 can only be the store's
  // doing.
  const mode_t mask = umask(022);
  lfKeyValueStore* store = open();
  ASSERT_EQ(store->setString("a", "1", LF_STORAGE_ANALYTICS), 0);
  ASSERT_EQ(store->setString("b", "2", LF_STORAGE_USER), 0);
  // Both databases have been written in WAL mode and are still open, so each has its journal and
  // shared-memory file beside it.
  const std::vector<std::string> files = {mainPath(), mainPath() + "-wal", mainPath() + "-shm",
                                          userPath(0), userPath(0) + "-wal", userPath(0) + "-shm"};
  for (const std::string& file : files) EXPECT_EQ(modeOf(file), 0600u) << file;
  lfKeyValueStore::destroy();
  // Closing the last connection normally removes the -wal and -shm files, so chmod may find
  // nothing there and its result is not checked.
  for (const std::string& file : files) chmod(file.c_str(), 0644);
  store = open();
  EXPECT_EQ(get(store, "a", LF_STORAGE_ANALYTICS), "1");
  for (const std::string& file : files) {
    // The side files exist only if the reopened database has made them again, so missing ones are
    // passed over.
    if (lfFileExists(file.c_str())) {
      EXPECT_EQ(modeOf(file), 0600u) << file;
    }
  }
  // Checked without the condition above, so that the test cannot pass just because no file was
  // found.
  EXPECT_EQ(modeOf(mainPath()), 0600u);
  // The mask belongs to the whole process and would otherwise carry over to later tests.
  umask(mask);
}

TEST_F(StoreTest, ManifestNamesWithQuotesAndSqlAreOnlyData) {
  lfKeyValueStore* store = open();
  // Pasted into a statement, this would close the quoted text, match every row and drop CONFIG.
  // Bound as a value, it is just an odd name.
  const char* evil = "x') OR 1=1; DROP TABLE CONFIG; --";
  // The last two numbers are the file priority and then the group priority; the one before them is
  // the file size.
  ASSERT_EQ(store->putManifestEntry("keep", "f1", "g", "a/one.bin", 1, 10, 2, 1), 0);
  ASSERT_EQ(store->putManifestEntry("it's", "f2", "g", "a/two.bin", 1, 20, 1, 1), 0);
  ASSERT_EQ(store->putManifestEntry(evil, "f3", "g", "a/three.bin", 1, 30, 0, 2), 0);
  ASSERT_EQ(store->putManifestEntry("old", "f4", "g", "a/four.bin", 1, 40, 0, 0), 0);
  store->setString("c", "still here", LF_STORAGE_CONFIG);

  const char* names[] = {"keep", "it's", evil};
  char outputs[10][kLfPathCapacity];
  uint32_t count = 0;
  // Only "old" is absent from the names in use, so only its file is listed. The path is worked out
  // from the manifest row; the file itself has not been made yet.
  ASSERT_EQ(store->listUnusedCacheFiles(names, 3, outputs, 10, &count, 0), 0);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::string(outputs[0]), documents() + "DownloadCache/a/four.bin");

  lfManifestEntry entries[4];
  ASSERT_EQ(store->queryManifestEntries(nullptr, "g", nullptr, 0, 0, entries, 4, &count, 0), 0);
  ASSERT_EQ(count, 4u);
  // By group priority f4 has 0, f2 and f1 have 1, and f3 has 2. File priority 1 puts f2 before f1,
  // so the order is f4, f2, f1, f3.
  EXPECT_STREQ(entries[0].fileId, "f4") << "ordered by group, then file priority";
  EXPECT_STREQ(entries[1].fileId, "f2");
  EXPECT_EQ(entries[3].fileSize, 30u);
  // One row and not four: the OR inside the name has no effect as a condition.
  ASSERT_EQ(store->queryManifestEntries(evil, nullptr, nullptr, 0, 0, entries, 4, &count, 0), 0);
  EXPECT_EQ(count, 1u);
  // The query just above refilled the array, so entries[0] is now f3.
  ASSERT_EQ(store->setDownloadStatus(entries[0].cacheFileName, 2), 0);
  // The fifth argument picks rows by download status. Passing 0 there, as the other queries do,
  // does not filter.
  ASSERT_EQ(store->queryManifestEntries(nullptr, nullptr, nullptr, 0, 2, entries, 4, &count, 0), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(store->setDownloadStatus("x", 0), 3);

  std::ofstream(documents() + "DownloadCache/a/four.bin") << "old content";
  // Removes both the file on disk and its manifest row, so four rows become three.
  EXPECT_EQ(store->deleteUnusedCacheFiles(names, 3), 0);
  EXPECT_FALSE(lfFileExists((documents() + "DownloadCache/a/four.bin").c_str()));
  ASSERT_EQ(store->queryManifestEntries(nullptr, nullptr, nullptr, 0, 0, entries, 4, &count, 0), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(get(store, "c", LF_STORAGE_CONFIG), "still here");

  std::vector<std::string> many(200, std::string(10, 'm'));
  // These point into the strings held by many, which must stay unchanged while the list is in use.
  std::vector<const char*> pointers;
  for (auto& m : many) pointers.push_back(m.c_str());
  // The names alone are 200 times 10, or 2000 characters, so it is what gets added around each
  // name that takes the list over the limit.
  EXPECT_EQ(store->listUnusedCacheFiles(pointers.data(), 200, outputs, 10, &count, 0), 3) << "over 2048 characters";
  EXPECT_EQ(store->deleteUnusedManifestEntries(nullptr, 1), 3);
  EXPECT_EQ(store->putManifestEntry(nullptr, "f", "g", "r", 1, 1, 1, 1), 3);

  std::ofstream(documents() + "DownloadCache/a/one.bin") << "1";
  // A reset also deletes the cached files that the rows name, not just the rows.
  EXPECT_EQ(store->resetContentManifest(), 0);
  EXPECT_FALSE(lfFileExists((documents() + "DownloadCache/a/one.bin").c_str()));
  ASSERT_EQ(store->queryManifestEntries(nullptr, nullptr, nullptr, 0, 0, entries, 4, &count, 0), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(StoreTest, DownloadCachePathsStayInTheCache) {
  lfKeyValueStore* store = open();
  std::string cache = documents() + "DownloadCache/";
  // The text of a path through this link looks harmless, so the store has to resolve the path on
  // disk to see that it leaves the cache.
  ASSERT_EQ(symlink("/tmp", (cache + "link").c_str()), 0);
  ASSERT_TRUE(lfCreateDirectory((cache + "plain").c_str(), true));
  ASSERT_EQ(symlink("/tmp/escape", (cache + "plain/filelink").c_str()), 0);
  struct Case {
    const char* remote;
    std::string expected;  // empty: refused
  };
  Case cases[] = {
      {"plain/file.bin", cache + "plain/file.bin"},
      {"https://cdn.example/x/y.bin", cache + "x/y.bin"},
      {"HTTP://h/path/z", cache + "z"},  // the first "/" from the tenth character on
      {"win\\dir\\f.bin", cache + "win/dir/f.bin"},
      {"http://a", ""},
      {"http://host.without.path", ""},
      {"../outside", ""},
      {"a/../../outside", ""},
      {"a\\..\\..\\outside", ""},
      {"/etc/passwd", ""},
      {"https://h/../../amp.bin", ""},
      {"link/escape", ""},
      {"plain/filelink", ""},  // after its folder was found inside
      {"dir/", ""},
      {"", ""},
  };
  // Alone, and within a manifest batch (which checks a folder once).
  for (bool batch : {false, true}) {
    // In a batch "plain" has already been accepted through the first case, so "plain/filelink"
    // shows that the file itself is still checked.
    if (batch) {
      ASSERT_EQ(store->beginManifestBatch(), 0);
    }
    for (const Case& c : cases) {
      nhString out;
      store->getDownloadCachePath(out, c.remote);
      // A refused path comes back as an empty string, so callers must test for that before using
      // it.
      EXPECT_EQ(std::string(out.getBuffer()), c.expected) << c.remote << (batch ? " in a batch" : "");
    }
    if (batch) {
      EXPECT_EQ(store->endManifestBatch(), 0);
    }
  }
  nhString out;
  store->getDownloadCachePath(out, std::string(300, 'a').c_str());
  EXPECT_EQ(out, "");
  EXPECT_FALSE(lfFileExists("/tmp/escape"));
}

TEST_F(StoreTest, FileOperationsRefusePathsLeavingTheirFolder) {
  lfKeyValueStore* store = open();
  // A real file outside the folder, so that its content can show afterwards that nothing was
  // written or deleted.
  std::string outside = _scratch.path() + "/outside.txt";
  std::ofstream(outside) << "keep me";
  for (const char* path : {"../outside.txt", "/etc/passwd", "a/../../outside.txt"}) {
    char buffer[16];
    uint64_t got = 0;
    // A path that leaves the folder is an error, unlike a file that is merely missing, which
    // further down reads as 0 bytes with result 0.
    EXPECT_EQ(store->readFile(path, buffer, sizeof(buffer), &got), 6) << path;
    EXPECT_EQ(store->deleteFile(path), 6) << path;
    EXPECT_EQ(store->writeFile(path, "x", 1, 0), 6) << path;
  }
  EXPECT_EQ(store->deleteFileAtPath(outside.c_str()), 6);
  EXPECT_EQ(readAll(outside), "keep me");

  std::string ninety(90, 'n');
  ASSERT_EQ(store->writeFile("log.txt", ninety.data(), 90, 0), 0);
  // The 90 bytes already there and these 20 would make 110, over the limit of 100, so the file
  // ends up with the new 20 alone.
  ASSERT_EQ(store->writeFile("log.txt", std::string(20, 't').data(), 20, 100), 0);
  uint64_t size = 0;
  EXPECT_EQ(store->getFileSize("log.txt", &size), 0);
  EXPECT_EQ(size, 20u);
  char buffer[64];
  uint64_t got = 0;
  EXPECT_EQ(store->readFile("log.txt", buffer, sizeof(buffer), &got), 0);
  EXPECT_EQ(got, 20u);
  EXPECT_EQ(store->readFile("none.txt", buffer, sizeof(buffer), &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(store->deleteFile("log.txt"), 0);
  // Deleting, unlike reading, reports a missing file as 6.
  EXPECT_EQ(store->deleteFile("log.txt"), 6);
}

// A cached file is named after the SHA-1 of its content, and the check compares the two.
TEST_F(StoreTest, VerifyFileHash) {
  lfKeyValueStore* store = open();
  uint8_t digest[20];
  SHA1(reinterpret_cast<const uint8_t*>("content"), 7, digest);
  // 20 digest bytes become 40 hex digits and a terminator.
  char hex[41];
  lfHexEncode(digest, 20, hex, sizeof(hex));
  std::string path = documents() + "DownloadCache/" + hex;
  std::ofstream(path) << "content";
  EXPECT_TRUE(store->verifyFileHash(path.c_str()));
  std::string lowerHex = hex;
  // tolower is undefined for negative values other than EOF, hence the cast.
  for (char& c : lowerHex) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::string lower = documents() + "DownloadCache/" + lowerHex;
  std::ofstream(lower) << "content";
  EXPECT_TRUE(store->verifyFileHash(lower.c_str()));
  // The content changes but the name keeps the old digest, so the two no longer agree.
  std::ofstream(path) << "changed";
  EXPECT_FALSE(store->verifyFileHash(path.c_str()));
  EXPECT_FALSE(store->verifyFileHash("short"));
  EXPECT_FALSE(store->verifyFileHash(nullptr));
}

TEST_F(StoreTest, CachedAccountLivesInTheSecretStore) {
  lfKeyValueStore* store = open();
  char buffer[64];
  EXPECT_EQ(store->getCachedPassword(buffer), 6);
  ASSERT_EQ(store->setCachedPassword("hunter2"), 0);
  ASSERT_EQ(store->setCachedAccount("player"), 0);
  EXPECT_EQ(store->getCachedPassword(buffer), 0);
  EXPECT_STREQ(buffer, "hunter2");
  EXPECT_EQ(store->getCachedAccount(buffer), 0);
  EXPECT_STREQ(buffer, "player");
  // 64 characters and a terminator need 65 bytes, one more than the buffer holds. Storing works,
  // but reading answers 5 rather than cutting the text.
  ASSERT_EQ(store->setCachedPassword(std::string(64, 'p').c_str()), 0);
  EXPECT_EQ(store->getCachedPassword(buffer), 5);
  std::string item = readAll(PlatformKeychain::SecretStore::itemPath("YRMCache", ""));
  // A missing item would also read as empty and let the search below pass, so this must be checked
  // first.
  EXPECT_FALSE(item.empty());
  EXPECT_EQ(item.find("player"), std::string::npos);
}

TEST_F(StoreTest, RemoteVariableBackupAndStoredDefaults) {
  lfKeyValueStore* store = open();
  store->setString("rv", "one", LF_STORAGE_REMOTE_VARIABLE);
  EXPECT_EQ(store->backupRemoteVariables(), 0);
  store->setString("rv", "two", LF_STORAGE_REMOTE_VARIABLE);
  EXPECT_EQ(store->restoreRemoteVariables(), 0);
  RawDatabase raw(mainPath());
  // Read from the table itself, since the cache could hold either value.
  EXPECT_EQ(oracleDes(false, raw.blob("REMOTE_VARIABLE", "rv")), padded("one"));
  EXPECT_EQ(store->clearRemoteVariableBackup(), 0);
  EXPECT_EQ(raw.text("SELECT count(*) FROM REMOTE_VARIABLE_BACKUP"), "0");
  // Equal version numbers leave the table alone; the step from 3 to 4 below empties it.
  lfKeyValueStore::resetRemoteVariablesOnVersionChange(3, 3);
  EXPECT_EQ(raw.text("SELECT count(*) FROM REMOTE_VARIABLE"), "1");
  lfKeyValueStore::resetRemoteVariablesOnVersionChange(3, 4);
  EXPECT_EQ(raw.text("SELECT count(*) FROM REMOTE_VARIABLE"), "0");

  // Room for five characters and the terminator, so "fallback" is cut to "fallb" and still ended
  // properly.
  char buffer[6];
  getStoredValueOrDefault("none", "fallback", buffer, sizeof(buffer), LF_STORAGE_CONFIG);
  EXPECT_STREQ(buffer, "fallb");
  store->setString("some", "v", LF_STORAGE_CONFIG);
  getStoredValueOrDefault("some", "fallback", buffer, sizeof(buffer), LF_STORAGE_CONFIG);
  EXPECT_STREQ(buffer, "v");
  EXPECT_EQ(store->getCurrentManifestStatus(), 6);
  store->setString("CurrentManifestName", "m1", LF_STORAGE_PERSISTENT);
  // A manifest is now named, but no entry was ever put for "m1", which gives 4 instead of the 6
  // for having no name at all.
  EXPECT_EQ(store->getCurrentManifestStatus(), 4);
}
