#pragma once

#include <cstdint>

#include "core/object/meta/object.h"
#include "core/runtime/text/string_ref.h"
#include "core/object/containers/singleton.h"
#include "core/object/registration/class_registration_macros.h"

// Named log channels. A host mutes or unmutes whole channels by name and
// replaces the function that prints a log line. Every table access is
// serialised by a one-permit semaphore.
//
// Channel store, by phase. While the object system runs, the channels live
// in `_channels`, a kwStringIntHashTable (name -> 1 muted / 0 not) made on
// first use. Before the object system starts (the handler may be asked very
// early) and once the registry has begun to shut down, no object may be
// made or kept in the engine pools, so a small fixed table of interned
// names with their FNV-1a hashes serves instead. Moving between the two
// keeps every entry: the first access while the object system runs moves
// the fixed entries into a new hash table, and the registry's shut-down
// callback moves the hash table's entries back and releases it.
//
// The one instance is created on first use. Made while the singleton list
// exists (the object system runs), it joins that list, and Core shut-down
// releases it with the other singletons; otherwise, and at any time,
// kwLogHandler::releaseInstance releases it. A later first use makes a new
// one.

namespace Core {

class kwSemaphore;
class kwStringIntHashTable;

#define KW_FIELDS_kwLogHandler(F)                                                                              \
  F(_mutex, kwObjectRefMetaField, kwRefersTo<kwSemaphore>(), kwConstruct(), kwReconstruct(), kwNotPersistent()) \
  F(_channels, kwObjectRefMetaField, kwRefersTo<kwStringIntHashTable>(), kwConstruct(), kwReconstruct(),        \
    kwNotPersistent())                                                                                         \
  F(_defaultMuteStatus, kwBoolMetaField, kwNotPersistent())                                                    \
  F(_maxChannels, kwUnsignedIntMetaField, kwDefault(32u), kwNotPersistent())

class kwLogHandler : public kwObject {
  KW_CLASS_VIA(kwLogHandler, kwSingleton, kwObject, KW_FIELDS_kwLogHandler)
  kwLogHandler() = default;
 public:
  using OutputFunction = void (*)(const char* channel, const char* text);
  // Most channels the fixed table can hold (_maxChannels is clamped there).
  static constexpr unsigned kChannelTableCapacity = 256;

  static kwLogHandler* getInstance();
  static void releaseInstance();
  // The registry's shut-down callback: the instance's channels go back to
  // the fixed table.
  static void onRegistryShutdown();

  // True for a null or empty name and for a muted channel. A name met for
  // the first time is stored with _defaultMuteStatus; when the store already
  // holds _maxChannels names it is not stored and answers true.
  bool isChannelMuted(const char* name);
  // Null or empty names are ignored; a new name is dropped when the store is
  // full.
  void setChannelMuted(const char* name, bool muted);
  int getChannelCount() const;

  // kwOutput with "[%s]: %s\n".
  static void defaultOutput(const char* channel, const char* text);
  // Prints through `output` unless the channel is muted or output is null.
  void print(const char* channel, const char* text);

  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // Unreflected: prints one log line.
  OutputFunction output = nullptr;
  // Registered fields, in order (none persistent).
  kwSemaphore* _mutex = nullptr;              // one permit
  kwStringIntHashTable* _channels = nullptr;  // while the object system runs; counted
  bool _defaultMuteStatus = false;
  unsigned _maxChannels = 32;

 protected:
  void destroy() override;

 private:
  struct Channel {
    kwStringRef name;
    uint32_t hash;
    int muted;  // 1 muted, 0 not
  };
  // The mute status of name (-1 when it is not stored); stores it with
  // `muted` when absent and store is set. Under the lock.
  int lookup(const char* name, bool store, int muted, bool replace);
  Channel* findFixed(const char* name, uint32_t hash);
  unsigned fixedCapacity() const { return _maxChannels < kChannelTableCapacity ? _maxChannels : kChannelTableCapacity; }
  // Moves the entries between the stores as the phase asks. Under the lock.
  void choosePhaseStore();
  void moveToFixedTable();

  Channel _fixed[kChannelTableCapacity];
  unsigned _fixedCount = 0;
  bool _madeWithNew = false;
  bool _listed = false;  // in the singleton list
};

}  // namespace Core
