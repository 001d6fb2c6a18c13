#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

// The SDK log: typed messages on named channels, handed to every linked
// subscriber. A message is formatted only when at least one subscriber is
// linked. The channel a subscriber sees is the type prefix joined with the
// reporter's channel: a warning on "core" arrives as "warn/core".
//
// The subscriber list takes no lock: subscribers are linked and unlinked on
// the thread that pumps the SDK while no other SDK thread runs. Worker
// threads may log, so a subscriber's logMessage must tolerate being called
// from them.

enum nhLogType : uint32_t { NH_LOG_TYPE_INFO = 0, NH_LOG_TYPE_WARNING = 1, NH_LOG_TYPE_ERROR = 2 };

void nhLogMessage(uint32_t type, const char* typePrefix, const char* channel, const char* file,
                  const char* function, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 7, 8)));
void nhLogMessageV(uint32_t type, const char* typePrefix, const char* channel, const char* file,
                   const char* function, uint32_t line, const char* format, va_list arguments)
    __attribute__((format(printf, 7, 0)));

#define NH_LOG_INFO(channel, ...) \
  nhLogMessage(NH_LOG_TYPE_INFO, "info/", channel, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define NH_LOG_WARNING(channel, ...) \
  nhLogMessage(NH_LOG_TYPE_WARNING, "warn/", channel, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define NH_LOG_ERROR(channel, ...) \
  nhLogMessage(NH_LOG_TYPE_ERROR, "err/", channel, __FILE__, __func__, __LINE__, __VA_ARGS__)

int nhSnprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int nhFprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A receiver of log messages, linked into the one process-wide list (the most
// recently linked first). Its destructor unlinks it.
class nhLogSubscriber {
 public:
  nhLogSubscriber() = default;
  nhLogSubscriber(const nhLogSubscriber&) = delete;
  nhLogSubscriber& operator=(const nhLogSubscriber&) = delete;
  virtual ~nhLogSubscriber();

  virtual void logMessage(uint32_t type, const char* channel, const char* file, const char* function,
                          uint32_t line, const char* message) = 0;

  // Offered every message; decides whether (and how often) logMessage runs.
  virtual void filterMessage(uint32_t type, const char* channel, const char* file, const char* function,
                             uint32_t line, const char* message) = 0;

  bool isLinked() const { return _head != nullptr; }

 protected:
  void linkSubscriber();
  void unlinkSubscriber();

 private:
  friend void nhLogMessageV(uint32_t, const char*, const char*, const char*, const char*, uint32_t,
                            const char*, va_list);
  nhLogSubscriber* _previous = nullptr;
  nhLogSubscriber* _next = nullptr;
  std::atomic<nhLogSubscriber*>* _head = nullptr;  // the list it is linked into; null when unlinked
};

// A subscriber with five channel filters. A filter matches a channel name
// when each of its segments (split at '/' and '\\') equals, ignoring case,
// the name's segment at the same place; the name may have more segments, so
// "warn" receives every warning. A message that matches two filters is
// delivered twice. The filter texts are not copied: the caller keeps them.
class nhChannelLogSubscriber : public nhLogSubscriber {
 public:
  static constexpr int kChannelSlots = 5;

  // Stores the filter in the first empty slot and links the subscriber;
  // false (nothing changed) with all five slots taken.
  bool addChannel(const char* filter);
  // Empties every slot and unlinks the subscriber.
  void removeAllChannels();

  // The platform sink: one line on standard error,
  // "nhLog: <file>(<line>):<prefix><message>\n".
  void logMessage(uint32_t type, const char* channel, const char* file, const char* function, uint32_t line,
                  const char* message) override;

  void filterMessage(uint32_t type, const char* channel, const char* file, const char* function, uint32_t line,
                     const char* message) final;

  static bool channelMatches(const char* filter, const char* channel);

 private:
  const char* _channels[kChannelSlots] = {};
};
