#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/network_event.h"
#include "online/services/platform/lf_files.h"
#include "online/services/platform/lf_keychain_item.h"
#include "online/services/store/simple_cache.h"

struct sqlite3;
struct sqlite3_stmt;

namespace loamfast {

struct lfCloudFileInfo;
class lfCypherDes;

enum lfStorageClass : int32_t {
  LF_STORAGE_CONFIG = 0,
  LF_STORAGE_REMOTE_VARIABLE = 1,
  LF_STORAGE_USER = 2,  // the per-user database
  LF_STORAGE_PERSISTENT = 3,  // stored plain
  LF_STORAGE_ANALYTICS = 4,
  LF_STORAGE_COOKIES = 6,
  LF_STORAGE_REMOTE_VARIABLE_BACKUP = 7,
};

// The value cipher's key and initialisation vector: settings whose
// defaults are the values the store's existing files ("amp.bin" and the
// per-user databases, which also travel as the cloud copy) are enciphered
// with. Every reader of those files uses the same settings.
struct lfStoreCipherSettings {
  uint8_t key[8] = {'^', 'T', 'I', 'N', 'F', 'O', 'I', 'L'};
  uint8_t iv[8] = {'G', 'A', 'R', 'N', 'E', 'T', '\n', 'T'};  // the first 8 bytes of "GARNET\nTRUNDLES"
};

// A content manifest entry as queryManifestEntries fills it.
struct lfManifestEntry {
  char fileId[240];
  char contentGroup[32];
  char cacheFileName[kLfPathCapacity];
  char remoteFileName[255];
  uint64_t fileSize;
};

// The online layer's local persistent memory: text values by key and
// storage class in two SQLite databases of the documents folder, "amp.bin"
// for every class but USER and "userdb_<id>.bin" for the signed-in user's
// class USER, with the content manifest table and the download cache
// folder. Values of every class but PERSISTENT are enciphered with DES-CBC
// (the value format of those files). Every key, value and name reaches SQL
// as a bound parameter; statements are prepared once per database. Both
// databases run in WAL mode with synchronous NORMAL.
//
// Results: 0 success, 3 bad argument, 4 (getCurrentManifestStatus), 5 the
// value does not fit (the needed size written back), 6 not found, null
// argument or database failure. Main thread only.
class lfKeyValueStore : public lfNetworkEventHandler {
 public:
  static constexpr uint32_t kMaxValueBytes = 1u << 20;   // larger stored blobs read as failures
  static constexpr uint32_t kMaxCloudCopyBytes = 64u << 20;  // a larger pull is refused

  static lfKeyValueStore* getInstance();
  // Takes the given store, or makes an lfIOSKeyValueStore; then opens it.
  static void create(lfKeyValueStore* store = nullptr);
  static void destroy();
  static void registerWithDispatcher();
  static void unregisterFromDispatcher();
  static void setCipherSettings(const lfStoreCipherSettings& settings);
  static const lfStoreCipherSettings& getCipherSettings();

  int32_t getStringValue(const char* key, nhString& out, int32_t storageClass);
  int32_t clearRemoteVariableBackup();
  int32_t backupRemoteVariables();
  int32_t restoreRemoteVariables();
  static void resetRemoteVariablesOnVersionChange(uint32_t previousVersion, uint32_t currentVersion);

  lfKeyValueStore();
  ~lfKeyValueStore() override;

  void handleEvent(lfNetworkEvent* event) override;
  virtual int32_t getCachedPassword(char* buffer);  // 64 bytes
  virtual int32_t getCachedAccount(char* buffer);   // 64 bytes
  virtual int32_t getString(const char* key, char* buffer, uint32_t* size, int32_t storageClass);
  virtual int32_t getInt(const char* key, int32_t* out, int32_t storageClass);
  virtual int32_t getUInt(const char* key, uint32_t* out, int32_t storageClass);
  virtual int32_t getUInt64(const char* key, uint64_t* out, int32_t storageClass);
  virtual int32_t getFloat(const char* key, float* out, int32_t storageClass);
  virtual int32_t listKeys(char (*keys)[128], uint32_t maximum, uint32_t* count, uint32_t offset,
                           int32_t storageClass);
  virtual int32_t setCachedPassword(const char* text);
  virtual int32_t setCachedAccount(const char* text);
  virtual int32_t setString(const char* key, const char* text, int32_t storageClass);
  virtual int32_t setInt(const char* key, int32_t value, int32_t storageClass);
  virtual int32_t setUInt(const char* key, uint32_t value, int32_t storageClass);
  virtual int32_t setUInt64(const char* key, uint64_t value, int32_t storageClass);
  virtual int32_t setFloat(const char* key, float value, int32_t storageClass);
  virtual int32_t deleteAll(int32_t storageClass);
  virtual bool exists(const char* key, int32_t storageClass);
  virtual int32_t removeKey(const char* key, int32_t storageClass);
  virtual int32_t adoptAnonymousUserData(uint64_t userId);
  virtual int32_t deleteFileAtPath(const char* absolutePath);
  virtual int32_t resetContentManifest();
  virtual bool verifyFileHash(const char* path);
  virtual int32_t getCurrentManifestStatus();
  virtual void getDownloadCachePath(nhString& out, const char* remoteFileName);
  virtual int32_t putManifestEntry(const char* manifestName, const char* fileId, const char* contentGroup,
                                   const char* remoteFileName, uint32_t downloadPolicy, uint64_t fileSize,
                                   int32_t fileDownloadPriority, int32_t groupDownloadPriority);
  virtual int32_t setDownloadStatus(const char* cacheFileName, uint32_t status);
  // Brackets many putManifestEntry calls in one transaction of the main
  // database; the end commits what was written (a failed commit rolls it
  // back and answers 6).
  // Within a batch the cache paths of rows in one folder check the folder
  // once, and look their files up from a handle of that folder.
  int32_t beginManifestBatch();
  int32_t endManifestBatch();
  virtual int32_t deleteUnusedCacheFiles(const char* const* manifestNames, uint32_t count);
  virtual int32_t listUnusedCacheFiles(const char* const* manifestNames, uint32_t count, char (*outputs)[kLfPathCapacity],
                                       uint32_t maximum, uint32_t* countOut, uint32_t offset);
  virtual int32_t deleteUnusedManifestEntries(const char* const* manifestNames, uint32_t count);
  virtual int32_t queryManifestEntries(const char* manifestName, const char* contentGroup, const char* fileId,
                                       uint32_t downloadPolicy, uint32_t downloadStatus, lfManifestEntry* entries,
                                       uint32_t maximum, uint32_t* count, uint32_t offset);
  virtual int32_t getCloudCacheInfo(int32_t* connectionStatus, int32_t* conflictStatus, char* deviceName,
                                    uint32_t deviceNameSize, char* metadata, uint32_t metadataSize);
  virtual int32_t syncCloudCache(int32_t direction);
  virtual int32_t getCloudCacheFileInfo(lfCloudFileInfo* info);
  virtual int32_t readFile(const char* path, void* buffer, uint64_t size, uint64_t* bytesRead);
  virtual int32_t getFileSize(const char* path, uint64_t* size);
  virtual int32_t deleteFile(const char* path);
  virtual int32_t writeFile(const char* path, const void* data, uint64_t length, uint64_t limit);
  virtual void open();
  virtual void close();

  // Checks a pulled per-user database and, when it passes, makes it the
  // current user's database (the old one is kept otherwise). The metadata
  // text is stored as "CloudMetadata". True when adopted.
  bool adoptPulledDatabase(const uint8_t* bytes, uint32_t size, const char* metadata);
  // Whether a database file is a sound per-user database: quick_check
  // passes (opened defensively, schema untrusted) and it holds only the
  // table USER of the columns KEYNAME and VALNAME.
  static bool checkUserDatabaseFile(const char* path);

  // Empties both value caches (later reads go to the databases).
  void clearValueCaches() {
    if (_main.cache) _main.cache->clear();
    if (_user.cache) _user.cache->clear();
  }

  uint64_t getCurrentUserId() const { return _currentUserId; }
  int32_t getCloudState() const { return _cloudState; }
  bool isMainDatabaseOpen() const { return _main.connection != nullptr; }
  bool isUserDatabaseOpen() const { return _user.connection != nullptr; }
  static nhString getUserDatabasePath(uint64_t userId);
  nhString getCloudCopyName() const;
  // The user change of the event handling (user id of the event).
  void changeUser(uint64_t userId);

  enum CloudState : int32_t {
    kCloudUndetermined = 0,
    kCloudReady = 1,
    kCloudConflict = 2,
    kCloudPushing = 3,
    kCloudPulling = 4,
  };

 protected:
  virtual lfKeychainItem* keychainItem();

 private:
  enum Operation { kSelect, kReplace, kDelete, kExists, kDeleteAll, kList, kOperationCount };
  static constexpr int kClassSlots = 8;

  struct Database {
    sqlite3* connection = nullptr;
    lfSimpleCache* cache = nullptr;
    sqlite3_stmt* statements[kOperationCount][kClassSlots] = {};
    sqlite3_stmt* manifest[8] = {};
  };

  Database* databaseOf(int32_t storageClass);
  sqlite3_stmt* statement(Database& database, Operation operation, int32_t storageClass);
  static void finalizeStatements(Database& database);
  static void closeDatabase(Database& database);
  // Opens the per-user database of the id (of 0 for the anonymous
  // player); a damaged one is reported, kept aside and made anew.
  bool openUserDatabase(uint64_t userId, bool migrate);
  bool migrateOldUserTable();
  bool checkpointAndCloseUser();
  int32_t runSimple(Database& database, const char* sql);
  // A value not in the cache: read, deciphered and cached under cacheKey.
  int32_t readStored(Database& database, const char* key, const nhString& cacheKey, int32_t storageClass,
                     char* buffer, uint32_t* size);
  bool isAnonymousPlayer() const;
  uint64_t storedAnonymousId();
  void cloudStateCheck();
  void cloudTaskCheck(bool cancel);
  void freeCloudBuffers();
  int32_t push();
  int32_t pull();
  bool namesFit(const char* const* names, uint32_t count) const;
  sqlite3_stmt* prepareUnusedQuery(const char* head, const char* const* names, uint32_t count, bool paged);
  // A relative path of a store file operation, refused (false) when it
  // would leave the documents folder.
  bool relativeFilePath(const char* path, char* out, uint32_t size) const;

  uint64_t _currentUserId = 0;
  Database _main;
  Database _user;
  uint8_t* _cloudCopy = nullptr;
  char* _cloudMetadata = nullptr;
  uint32_t _cloudCopySize = 0;
  uint32_t _cloudMetadataSize = 0;
  int32_t _cloudState = kCloudUndetermined;
  int16_t _pullHandle = -1;
  int16_t _pushHandle = -1;
  bool _hadOldUserTable = false;
  bool _manifestBatch = false;
  nhString _verifiedCacheDirectory;  // of the batch: found inside the download cache
  int _verifiedCacheFolder = -1;      // a path handle of that folder while the batch lasts
  void forgetVerifiedCacheDirectory();
  // The value cipher, keyed once (the key schedule is the costly part).
  bool cipher(bool encrypt, const uint8_t* in, uint8_t* out, uint32_t length);
  lfCypherDes* _des = nullptr;
  uint8_t _desKey[8] = {};
  lfKeychainItem* _keychain = nullptr;  // made on first use, released by close
};

// The store made when none is given: keychain-backed account values in its
// own item "YRMCache".
class lfIOSKeyValueStore : public lfKeyValueStore {
 public:
  lfIOSKeyValueStore() : _item("YRMCache", "") {}

 protected:
  lfKeychainItem* keychainItem() override { return &_item; }

 private:
  lfKeychainItem _item;
};

// The store's instance (lfKeyValueStore::getInstance), for the layer's
// many short reads and writes of it.
inline lfKeyValueStore* lfStore() { return lfKeyValueStore::getInstance(); }

// Reads the store text; when that fails and a default is given, copies
// the default (cut to size).
void getStoredValueOrDefault(const char* key, const char* defaultValue, char* buffer, uint32_t size,
                             int32_t storageClass);

}  // namespace loamfast
