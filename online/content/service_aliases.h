/*
 * Gives methods of the player monitor, the device identity and the key-value store a second name.
 * The table pairs each alias with its target as text, and the inline functions below do the same
 * in code by forwarding their arguments. They keep no state and take the service by reference, so
 * the caller has to have an instance first. A few adapt the call as well: a fixed buffer size, a
 * changed argument order or a string returned by value. A new alias needs both a table row and a
 * function to keep the two in step.
 */
#pragma once

#include <cstdint>

#include "online/content/alias_table.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/store/key_value_store.h"

namespace loamfast {

// The names of the player monitor, the device identity and the key-value
// store (lfServiceAlias).
inline constexpr lfServiceAlias kServiceAliases[] = {
    {"lfNetworkServicePlayerMonitor::setUserStatus", "lfNetworkServicePlayerMonitor::setStatus"},
    {"lfNetworkServicePlayerMonitor::getPlayerIndexForUserId", "lfNetworkServicePlayerMonitor::getPlayerIndexByUserId"},
    {"lfNetworkServicePlayerMonitor::logOut", "lfNetworkServicePlayerMonitor::logOff"},
    {"lfNetworkServicePlayerMonitor::logOnWithYrToken", "lfNetworkServicePlayerMonitor::logOnWithToken"},
    {"loamfast::getDeviceId64", "loamfast::getHashedDeviceId"},
    {"loamfast::makeDeviceUserName", "loamfast::getHashedHardwareAddress"},
    {"loamfast::getDeviceUserName", "loamfast::getAnonymousUserName"},
    {"lfKeyValueStore::addManifestFile", "lfKeyValueStore::putManifestEntry"},
    {"lfKeyValueStore::getCachePath", "lfKeyValueStore::getDownloadCachePath"},
    {"lfKeyValueStore::deleteContentNotInManifests", "lfKeyValueStore::deleteUnusedCacheFiles"},
    {"lfKeyValueStore::isCachedFileValid", "lfKeyValueStore::verifyFileHash"},
    {"lfKeyValueStore::resetContentCache", "lfKeyValueStore::resetContentManifest"},
    {"lfKeyValueStore::hasKey", "lfKeyValueStore::exists"},
    {"lfKeyValueStore::deleteKey", "lfKeyValueStore::removeKey"},
    {"lfKeyValueStore::clearStorageClass", "lfKeyValueStore::deleteAll"},
    {"lfKeyValueStore::getKeys", "lfKeyValueStore::listKeys"},
};

// ---- Player monitor ----

inline void setUserStatus(lfNetworkServicePlayerMonitor& monitor, int32_t index, lfUserConnectionStatus status) {
  // The player is given by index, not by user id, in spite of the alias's name.
  monitor.setStatus(index, status);
}
// Turns a user id into the index that setUserStatus and logOut take, so a caller holding just an
// id comes through here first.
inline int32_t getPlayerIndexForUserId(const lfNetworkServicePlayerMonitor& monitor, uint64_t userId) {
  return monitor.getPlayerIndexByUserId(userId);
}
inline void logOut(lfNetworkServicePlayerMonitor& monitor, int32_t index) { monitor.logOff(index); }
inline void logOnWithYrToken(lfNetworkServicePlayerMonitor& monitor, const char* token, const char* userId,
                             const char* corvaneToken, const char* corvaneId, const char* loginPath) {
  // The five texts keep their order. They share one type, so two swapped arguments would compile
  // without a word.
  monitor.logOnWithToken(token, userId, corvaneToken, corvaneId, loginPath);
}

// ---- Device identity ----

inline uint64_t getDeviceId64(bool useAdvertisingIdentifier) { return getHashedDeviceId(useAdvertisingIdentifier); }
// The buffer holds at least 20 bytes (an empty text below that).
inline void makeDeviceUserName(char* buffer, uint32_t size) { getHashedHardwareAddress(buffer, size); }
// The buffer holds 64 bytes.
inline void getDeviceUserName(char* buffer) { getAnonymousUserName(buffer, 64); }

// ---- Key-value store ----

// The group priority comes before the file priority here.
inline int32_t addManifestFile(lfKeyValueStore& store, const char* manifestName, const char* fileId,
                               const char* contentGroup, const char* remoteFileName, uint32_t downloadPolicy,
                               uint64_t fileSize, int32_t groupPriority, int32_t filePriority) {
  // The last two arguments change places: a call ending in group 2, file 7 is passed on ending in
  // 7, 2. Both are int32_t, so the compiler would not notice if the swap were lost.
  return store.putManifestEntry(manifestName, fileId, contentGroup, remoteFileName, downloadPolicy, fileSize,
                                filePriority, groupPriority);
}
// The store fills an output string; this form returns it by value, so the caller owns the text.
// Test its length before using it as a path, as manifestStep in user_resources.cpp does.
inline nhString getCachePath(lfKeyValueStore& store, const char* remoteFileName) {
  nhString path;
  store.getDownloadCachePath(path, remoteFileName);
  return path;
}
// The count travels beside the array because its length cannot be learned from the pointer; it
// must not exceed the number of names there.
inline int32_t deleteContentNotInManifests(lfKeyValueStore& store, const char* const* manifestNames,
                                           uint32_t count) {
  return store.deleteUnusedCacheFiles(manifestNames, count);
}
inline bool isCachedFileValid(lfKeyValueStore& store, const char* absolutePath) {
  return store.verifyFileHash(absolutePath);
}
inline int32_t resetContentCache(lfKeyValueStore& store) { return store.resetContentManifest(); }
// The storage class is part of the lookup: user_resources.cpp, for one, reads some names as remote
// variables and others as persistent values.
inline bool hasKey(lfKeyValueStore& store, const char* key, int32_t storageClass) {
  return store.exists(key, storageClass);
}
inline int32_t deleteKey(lfKeyValueStore& store, const char* key, int32_t storageClass) {
  return store.removeKey(key, storageClass);
}
// Takes no key, so unlike deleteKey it is not limited to one entry.
inline int32_t clearStorageClass(lfKeyValueStore& store, int32_t storageClass) {
  return store.deleteAll(storageClass);
}
// The output is an array of 128-byte rows, not an array of pointers: room for 10 keys is
// char[10][128], 1280 bytes.
inline int32_t getKeys(lfKeyValueStore& store, char (*keys)[128], uint32_t wanted, uint32_t* count,
                       uint32_t offset, int32_t storageClass) {
  return store.listKeys(keys, wanted, count, offset, storageClass);
}

}  // namespace loamfast
