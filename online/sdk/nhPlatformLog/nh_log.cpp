/*
 * Formats log messages and delivers them to a linked list of subscribers, each of which filters by
 * channel. A message is formatted on the caller's stack before the lock is taken, then offered to
 * the subscribers one after another with the lock held. A subscriber must therefore not wait,
 * while handling a message, for another thread that may itself log. The list holds plain pointers
 * and owns none of its entries.
 */
#include "online/sdk/nhPlatformLog/nh_log.h"

#include <pthread.h>
#include <strings.h>

#include <cstring>

namespace {

std::atomic<nhLogSubscriber*> g_subscribers{nullptr};

// Messages are delivered, and subscribers linked and unlinked, under one
// lock, so an unlinking subscriber waits until no thread is still inside one
// of its calls. Recursive: a subscriber may log while it handles a message.
// Statically initialised and never destroyed: threads may log while static
// destructors run.
pthread_mutex_t g_subscriberLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

struct SubscriberListLock {
  SubscriberListLock() { pthread_mutex_lock(&g_subscriberLock); }
  ~SubscriberListLock() { pthread_mutex_unlock(&g_subscriberLock); }
  SubscriberListLock(const SubscriberListLock&) = delete;
  SubscriberListLock& operator=(const SubscriberListLock&) = delete;
};

constexpr size_t kMessageSize = 1024;
constexpr size_t kChannelSize = 64;
constexpr char kTruncated[] = " [MESSAGE TRUNCATED]";

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The next segment at or after *text: its start and length; false at the end.
bool nextSegment(const char*& text, const char*& start, size_t& length) {
  while (*text && isSeparator(*text)) ++text;
  if (!*text) return false;
  start = text;
  while (*text && !isSeparator(*text)) ++text;
  length = size_t(text - start);
  return true;
}

}  // namespace

nhLogSubscriber::~nhLogSubscriber() { unlinkSubscriber(); }

void nhLogSubscriber::linkSubscriber() {
  SubscriberListLock guard;
  // A set _head means already linked, so addChannel can call this for each filter without entering
  // the subscriber twice.
  if (_head) return;
  _head = &g_subscribers;
  _previous = nullptr;
  _next = g_subscribers.load(std::memory_order_relaxed);
  if (_next) _next->_previous = this;
  g_subscribers.store(this, std::memory_order_release);
}

void nhLogSubscriber::unlinkSubscriber() {
  SubscriberListLock guard;
  if (!_head) return;
  // Without a previous entry this is the first one, so the list head itself has to move on to the
  // next.
  if (_previous) _previous->_next = _next;
  else _head->store(_next, std::memory_order_release);
  if (_next) _next->_previous = _previous;
  _previous = _next = nullptr;
  // Makes a second unlink do nothing, as when the destructor follows removeAllChannels.
  _head = nullptr;
}

void nhLogMessage(uint32_t type, const char* typePrefix, const char* channel, const char* file,
                  const char* function, uint32_t line, const char* format, ...) {
  // With nobody linked, a log call costs one atomic load: no formatting and no lock.
  if (!g_subscribers.load(std::memory_order_acquire)) return;
  va_list arguments;
  va_start(arguments, format);
  nhLogMessageV(type, typePrefix, channel, file, function, line, format, arguments);
  va_end(arguments);
}

void nhLogMessageV(uint32_t type, const char* typePrefix, const char* channel, const char* file,
                   const char* function, uint32_t line, const char* format, va_list arguments) {
  nhLogSubscriber* first = g_subscribers.load(std::memory_order_acquire);
  if (!first) return;

  char message[kMessageSize] = {};
  int written = format ? std::vsnprintf(message, sizeof(message), format, arguments) : 0;
  // The result is the length the whole text needs without its terminator: 1023 characters just
  // fit, 1024 do not.
  if (written < 0 || size_t(written) >= sizeof(message)) {
    // Keep the first 1003 characters, then the marker and the terminator.
    std::memcpy(message + sizeof(message) - 1 - (sizeof(kTruncated) - 1), kTruncated, sizeof(kTruncated) - 1);
    message[sizeof(message) - 1] = '\0';
  }

  char joined[kChannelSize] = {};
  const char* channelName = typePrefix ? typePrefix : "";
  if (typePrefix && channel) {
    int length = std::snprintf(joined, sizeof(joined), "%s%s", typePrefix, channel);
    if (length >= int(sizeof(joined))) {
      // This nested call ends after one level, because "warn/nhPlatformLog" has 18 characters and
      // fits. It runs before the loop below, so the warning arrives ahead of the message that
      // caused it.
      NH_LOG_WARNING("nhPlatformLog", "Channel name truncated: %s%s", typePrefix, channel);
    }
    channelName = joined;
  }

  SubscriberListLock guard;
  // The head is read again under the lock, since the list may have changed while the message was
  // being formatted.
  for (nhLogSubscriber* s = g_subscribers.load(std::memory_order_acquire); s; s = s->_next) {
    s->filterMessage(type, channelName, file, function, line, message);
  }
}

int nhSnprintf(char* buffer, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = std::vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

int nhFprintf(FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = std::vfprintf(stream, format, arguments);
  va_end(arguments);
  return result;
}

// Compares segment by segment from the front. "warn" and "WARN/core" both match "warn/core/x", but
// "core" does not, and "warn/core" does not match plain "warn". Repeated separators count as one.
// A filter without any segment, such as "/", matches nothing.
bool nhChannelLogSubscriber::channelMatches(const char* filter, const char* channel) {
  if (!filter || !channel) return false;
  const char* f = filter;
  const char* c = channel;
  const char* fs;
  const char* cs;
  size_t fl, cl;
  bool any = false;
  while (nextSegment(f, fs, fl)) {
    any = true;
    if (!nextSegment(c, cs, cl)) return false;  // the filter is longer than the channel
    if (fl != cl || fl > kChannelSize - 1 || strncasecmp(fs, cs, fl) != 0) return false;
  }
  return any;
}

bool nhChannelLogSubscriber::addChannel(const char* filter) {
  // linkSubscriber takes the same lock again, which works only because the lock is recursive.
  SubscriberListLock guard;  // the slots are read by deliveries on other threads
  for (auto& slot : _channels) {
    if (!slot) {
      slot = filter;
      linkSubscriber();
      return true;
    }
  }
  return false;
}

void nhChannelLogSubscriber::removeAllChannels() {
  // Once this returns, no other thread is still delivering to this subscriber, so the caller may
  // then release the filter texts.
  SubscriberListLock guard;
  unlinkSubscriber();
  for (auto& slot : _channels) slot = nullptr;
}

void nhChannelLogSubscriber::filterMessage(uint32_t type, const char* channel, const char* file,
                                           const char* function, uint32_t line, const char* message) {
  // Runs under the list lock taken by nhLogMessageV, so the slots cannot change on another thread
  // during the loop.
  for (const char* filter : _channels) {
    if (filter && channelMatches(filter, channel)) logMessage(type, channel, file, function, line, message);
  }
}

void nhChannelLogSubscriber::logMessage(uint32_t type, const char*, const char* file, const char*, uint32_t line,
                                        const char* message) {
  // Warnings and errors put their text on a second line: an error gives "nhLog: a.cpp(12):", then
  // "ERROR: text", while an info message stays on one line.
  const char* prefix = type == NH_LOG_TYPE_ERROR ? "\nERROR: " : type == NH_LOG_TYPE_WARNING ? "\nWARNING: " : " ";
  const char* name = file ? file : "";
  for (const char* p = name; *p; ++p) {
    // Ends up just past the last separator, so "online/sdk/a.cpp" is printed as "a.cpp".
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  std::fprintf(stderr, "nhLog: %s(%u):%s%s\n", name, line, prefix, message);
}
