#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The job queue's profiling ring and its table of named threads.
//
// Ring: a fixed array of events claimed by an atomic add of one event's size
// to a byte cursor. It does not wrap: once the cursor passes the end it is
// set back to the end and later events are dropped.
//
// Thread table: 128 entries; a thread finds its own entry among the claimed
// ones or claims the next by raising the count (the entry's index is the
// count before the raise). When all are taken the thread stays unnamed.

namespace Core {

struct jqProfileEvent {
  uint64_t threadId;  // the calling thread's handle
  uint64_t time;      // monotonic clock, nanoseconds
  uint32_t zero;      // always 0
  char name[96];      // zero-terminated, cut to 95 characters
};

constexpr int kJqThreadNameCount = 128;
constexpr size_t kJqThreadNameLength = 120;

struct jqThreadName {
  std::atomic<uint64_t> threadId{0};  // written last when claimed
  char name[kJqThreadNameLength];
  uint32_t words[32];  // cleared when claimed, otherwise unused
};

// Sets the ring over `count` events of caller memory (null or 0: no ring).
void jqProfileSetRing(jqProfileEvent* events, int count);
// Records an event named `name` for the calling thread (nothing without a
// ring).
void jqProfileEventRecord(const char* name);
// The ring and the number of events recorded in it (read when quiet).
const jqProfileEvent* jqProfileGetEvents(int* recorded);

// Names the calling thread in the table (claims an entry when needed).
void jqSetThreadName(const char* name);
// The table's name of a thread id, or null when it has no entry.
const char* jqGetThreadName(uint64_t threadId);
int jqGetThreadNameCount();
// Forgets every entry (the queue's shut-down).
void jqResetThreadNames();

}  // namespace Core
