/*
 * Records timestamped events from many threads into caller-supplied memory and keeps a lookup from
 * thread id to name. Both halves hand out slots through an atomic counter, so no lock is taken.
 * jqProfileSetRing must come before recording, since events are dropped while no ring is set.
 */
#include "core/runtime/threads/job_queue_profile.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/platform/os/os_thread.h"

namespace Core {

namespace {

jqProfileEvent* gRing = nullptr;
size_t gRingBytes = 0;
std::atomic<size_t> gRingCursor{0};

jqThreadName gThreadNames[kJqThreadNameCount];
std::atomic<int> gThreadNameCount{0};

jqThreadName* findOrClaim(uint64_t id) {
  int count = gThreadNameCount.load(std::memory_order_acquire);
  for (;;) {
    for (int i = 0; i < count; ++i) {
      if (gThreadNames[i].threadId.load(std::memory_order_acquire) == id) return &gThreadNames[i];
    }
    if (count >= kJqThreadNameCount) return nullptr;
    // A failed exchange reloads count, so the scan repeats with the new value. On success count
    // keeps the old value: raising 5 to 6 claims entry 5.
    if (gThreadNameCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) break;
  }
  jqThreadName& entry = gThreadNames[count];
  std::memset(entry.words, 0, sizeof entry.words);
  std::snprintf(entry.name, sizeof entry.name, "Thread 0x%llx", static_cast<unsigned long long>(id));
  // Until this store the entry holds id 0; the release makes the default name visible to a thread
  // that matches the id.
  entry.threadId.store(id, std::memory_order_release);
  return &entry;
}

}  // namespace

void jqProfileSetRing(jqProfileEvent* events, int count) {
  gRing = count > 0 ? events : nullptr;
  gRingBytes = gRing != nullptr ? static_cast<size_t>(count) * sizeof(jqProfileEvent) : 0;
  gRingCursor.store(0);
}

void jqProfileEventRecord(const char* name) {
  if (gRing == nullptr) return;
  const size_t end = gRingCursor.fetch_add(sizeof(jqProfileEvent)) + sizeof(jqProfileEvent);
  if (end > gRingBytes) {
    gRingCursor.store(gRingBytes);
    return;
  }
  // end is the offset just past the claimed event: with 120-byte events, the first claim gives 120
  // / 120 - 1 = 0.
  jqProfileEvent& e = gRing[end / sizeof(jqProfileEvent) - 1];
  e.threadId = kwOsCurrentThreadId();
  e.time = kwOsMonotonicNanoseconds();
  e.zero = 0;
  std::snprintf(e.name, sizeof e.name, "%s", name != nullptr ? name : "");
}

const jqProfileEvent* jqProfileGetEvents(int* recorded) {
  size_t used = gRingCursor.load();
  // The cursor can stand past the end briefly, between a failed claim's add and its store.
  if (used > gRingBytes) used = gRingBytes;
  if (recorded != nullptr) *recorded = static_cast<int>(used / sizeof(jqProfileEvent));
  return gRing;
}

void jqSetThreadName(const char* name) {
  jqThreadName* entry = findOrClaim(kwOsCurrentThreadId());
  if (entry != nullptr) std::snprintf(entry->name, sizeof entry->name, "%s", name != nullptr ? name : "");
}

const char* jqGetThreadName(uint64_t threadId) {
  const int count = gThreadNameCount.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    if (gThreadNames[i].threadId.load(std::memory_order_acquire) == threadId) return gThreadNames[i].name;
  }
  return nullptr;
}

int jqGetThreadNameCount() { return gThreadNameCount.load(); }

void jqResetThreadNames() {
  // Clearing the ids keeps a reclaimed entry from matching its former thread before the new id is
  // stored.
  for (jqThreadName& entry : gThreadNames) entry.threadId.store(0);
  gThreadNameCount.store(0);
}

}  // namespace Core
