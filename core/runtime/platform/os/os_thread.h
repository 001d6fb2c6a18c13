#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

// The small operating-system layer under the thread services: thread
// creation with its scheduling rule, names, the processor count, sleeping and
// monotonic deadlines. The engine's thread and lock classes call only these
// functions (and the plain pthread/semaphore calls they wrap), so that the
// host-specific rules live in one place:
//   - a stack size below the host's floor is raised to it;
//   - a real-time priority the process may not use falls back to normal
//     scheduling instead of failing the thread;
//   - thread names are cut to the 15 characters the kernel keeps;
//   - timed waits run on the monotonic clock, so that a change of the wall
//     clock neither shortens nor stretches them.

namespace Core {

// Engine priorities run 0-255; from this value on a thread asks for
// real-time (first-in first-out) scheduling.
constexpr int kwOsRealTimePriority = 200;
constexpr int kwOsMaximumPriority = 255;
// Longest thread name the kernel keeps (without the terminating zero).
constexpr size_t kwOsThreadNameLength = 15;
// Stacks are never smaller than this (64-bit frames are larger than those
// the engine's stack sizes were chosen for, and sanitizer builds need room).
constexpr size_t kwOsStackFloor = 64 * 1024;

// Scheduling policy and priority for an engine priority (clamped to 0-255):
// SCHED_OTHER below 200, SCHED_FIFO from 200; the priority is
// min + priority x (max - min) / 255 over that policy's range.
struct kwOsScheduling {
  int policy;
  int priority;
};
kwOsScheduling kwOsSchedulingForPriority(int enginePriority);

// The stack size a thread is created with: at least kwOsStackFloor and
// PTHREAD_STACK_MIN.
size_t kwOsClampStackSize(size_t requested);

// Creates a joinable thread. The scheduling rule above is applied; when the
// process may not use a real-time policy the thread is created with normal
// scheduling instead (fellBack, when given, reports that). Returns 0 on
// success, 1 when no thread could be created.
int kwOsCreateThread(pthread_t* thread, size_t stackSize, int enginePriority, void* (*entry)(void*), void* argument,
                     bool* fellBack = nullptr);

// Applies an engine priority to a running thread, with the same fallback.
// Returns 0 when a policy was applied.
int kwOsApplyPriority(pthread_t thread, int enginePriority);

// Names the calling thread (cut to kwOsThreadNameLength characters).
void kwOsSetCurrentThreadName(const char* name);
// Copies name into out (capacity kwOsThreadNameLength + 1), cut to fit.
void kwOsFitThreadName(const char* name, char* out);

// Online processors; 1 when the count cannot be read.
int kwOsGetProcessorCount();

// Sleeps for the given seconds (nothing for 0 or less).
void kwOsSleep(double seconds);

// Monotonic clock in nanoseconds.
uint64_t kwOsMonotonicNanoseconds();

// The monotonic time `seconds` from now, with nanoseconds normalised below
// one second (a negative or NaN span counts as 0).
timespec kwOsMonotonicDeadline(double seconds);

// Initialises a condition variable whose timed waits use the monotonic
// clock. Returns 0 on success.
int kwOsInitMonotonicCondition(pthread_cond_t* condition);

// The calling thread's id as the engine stores it in 64-bit id words.
inline uint64_t kwOsCurrentThreadId() { return static_cast<uint64_t>(pthread_self()); }

}  // namespace Core
