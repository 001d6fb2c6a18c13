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
// First form: the one instance is created on first use and released by
// kwLogHandler::releaseInstance (the singleton list takes this over), and the
// channel table is a small fixed-capacity table of interned names with their
// FNV-1a hashes and mute status, in place of the string-int hash table.

namespace Core {

class kwSemaphore;

class kwLogHandler : public kwObject {
  KW_CLASS_VIA(kwLogHandler, kwSingleton, kwObject, KW_NO_FIELDS)
  kwLogHandler() = default;
 public:
  using OutputFunction = void (*)(const char* channel, const char* text);
  // Most channels the first-form table can hold (_maxChannels is clamped).
  static constexpr unsigned kChannelTableCapacity = 256;

  static kwLogHandler* getInstance();
  static void releaseInstance();

  // True for a null or empty name and for a muted channel. A name met for
  // the first time is stored with _defaultMuteStatus; when the table already
  // holds _maxChannels names it is not stored and answers true.
  bool isChannelMuted(const char* name);
  // Null or empty names are ignored; a new name is dropped when the table is
  // full.
  void setChannelMuted(const char* name, bool muted);
  int getChannelCount() const { return static_cast<int>(_channelCount); }

  // kwOutput with "[%s]: %s\n".
  static void defaultOutput(const char* channel, const char* text);
  // Prints through `output` unless the channel is muted or output is null.
  void print(const char* channel, const char* text);

  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // Fields, in registration order (none persistent).
  OutputFunction output = nullptr;
  kwSemaphore* _mutex = nullptr;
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
  Channel* find(const char* name, uint32_t hash);
  unsigned capacity() const { return _maxChannels < kChannelTableCapacity ? _maxChannels : kChannelTableCapacity; }

  Channel _channels[kChannelTableCapacity];
  unsigned _channelCount = 0;
};

}  // namespace Core
