/*
 * Maps engine priorities to pthread scheduling and wraps thread creation, naming, sleeping and
 * monotonic timing. kwOsSchedulingForPriority feeds both kwOsCreateThread and kwOsApplyPriority,
 * and each makes a second attempt without real-time scheduling when the first is refused.
 * Deadlines from kwOsMonotonicDeadline are absolute times, meant for condition variables set up by
 * kwOsInitMonotonicCondition, since both use the same clock. No state is kept between calls.
 */
#include "core/runtime/platform/os/os_thread.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

namespace Core {

kwOsScheduling kwOsSchedulingForPriority(int enginePriority) {
  const int p = std::clamp(enginePriority, 0, kwOsMaximumPriority);
  const int policy = p >= kwOsRealTimePriority ? SCHED_FIFO : SCHED_OTHER;
  const int lo = sched_get_priority_min(policy);
  const int hi = sched_get_priority_max(policy);
  // Integer division rounds down. With a SCHED_FIFO range of 1 to 99, engine priority 200 gives 1
  // + 200 * 98 / 255 = 77, and 255 gives 99.
  return {policy, lo + p * (hi - lo) / kwOsMaximumPriority};
}

size_t kwOsClampStackSize(size_t requested) {
  size_t floor = kwOsStackFloor;
  const long minimum = sysconf(_SC_THREAD_STACK_MIN);
  // sysconf returns -1 when it has no value, so the sign is checked before the cast to an unsigned
  // type.
  if (minimum > 0 && static_cast<size_t>(minimum) > floor) floor = static_cast<size_t>(minimum);
  return requested < floor ? floor : requested;
}

namespace {

// Returns the pthread error code rather than 0 or 1, because kwOsCreateThread decides by the code
// whether to try again. Null scheduling leaves the scheduling attributes at their defaults.
int createWith(pthread_t* thread, size_t stackSize, const kwOsScheduling* scheduling, void* (*entry)(void*),
               void* argument) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return EAGAIN;
  pthread_attr_setstacksize(&attributes, kwOsClampStackSize(stackSize));
  if (scheduling != nullptr) {
    sched_param param{};
    param.sched_priority = scheduling->priority;
    // By default a new thread inherits its creator's scheduling, and the policy and priority set
    // below would be ignored.
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, scheduling->policy);
    pthread_attr_setschedparam(&attributes, &param);
  }
  const int error = pthread_create(thread, &attributes, entry, argument);
  pthread_attr_destroy(&attributes);
  return error;
}

}  // namespace

int kwOsCreateThread(pthread_t* thread, size_t stackSize, int enginePriority, void* (*entry)(void*), void* argument,
                     bool* fellBack) {
  if (fellBack != nullptr) *fellBack = false;
  const kwOsScheduling scheduling = kwOsSchedulingForPriority(enginePriority);
  int error = createWith(thread, stackSize, &scheduling, entry, argument);
  if (error == EPERM || error == EINVAL) {
    // Real-time scheduling needs a privilege; run at normal scheduling
    // rather than not at all.
    if (fellBack != nullptr) *fellBack = true;
    // fellBack is already true here, so it can be true even when this second attempt fails and the
    // function returns 1.
    error = createWith(thread, stackSize, nullptr, entry, argument);
  }
  return error == 0 ? 0 : 1;
}

int kwOsApplyPriority(pthread_t thread, int enginePriority) {
  const kwOsScheduling scheduling = kwOsSchedulingForPriority(enginePriority);
  sched_param param{};
  param.sched_priority = scheduling.priority;
  if (pthread_setschedparam(thread, scheduling.policy, &param) == 0) return 0;
  // Normal scheduling was what failed, so there is nothing lower to fall back to.
  if (scheduling.policy == SCHED_OTHER) return 1;
  param.sched_priority = sched_get_priority_min(SCHED_OTHER);
  return pthread_setschedparam(thread, SCHED_OTHER, &param) == 0 ? 0 : 1;
}

void kwOsFitThreadName(const char* name, char* out) {
  if (name == nullptr) name = "";
  const size_t n = std::min(std::strlen(name), kwOsThreadNameLength);
  std::memcpy(out, name, n);
  out[n] = '\0';
}

void kwOsSetCurrentThreadName(const char* name) {
  char fitted[kwOsThreadNameLength + 1];
  kwOsFitThreadName(name, fitted);
  // The name must be cut first: pthread_setname_np rejects a longer one outright instead of
  // shortening it.
  pthread_setname_np(pthread_self(), fitted);
}

int kwOsGetProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n >= 1 && n <= INT_MAX ? static_cast<int>(n) : 1;
}

void kwOsSleep(double seconds) {
  // Written as a negated comparison so that NaN also lands here and only yields the processor.
  if (!(seconds > 0.0)) {
    sched_yield();
    return;
  }
  timespec span;
  span.tv_sec = static_cast<time_t>(seconds);
  span.tv_nsec = static_cast<long>((seconds - static_cast<double>(span.tv_sec)) * 1e9);
  if (span.tv_nsec >= 1000000000L) span.tv_nsec = 999999999L;
  // When a signal interrupts the sleep, nanosleep writes the remaining time back into span, so the
  // loop sleeps only the rest.
  while (nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

uint64_t kwOsMonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

timespec kwOsMonotonicDeadline(double seconds) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  if (!(seconds > 0.0)) return deadline;
  // Spans beyond a day are cut to a day: they are "forever" to a waiter and
  // must not overflow the seconds field.
  if (seconds > 86400.0) seconds = 86400.0;
  const auto whole = static_cast<time_t>(seconds);
  long nanos = static_cast<long>((seconds - static_cast<double>(whole)) * 1e9);
  deadline.tv_sec += whole;
  deadline.tv_nsec += nanos;
  // Both parts are below one second, so at most one carry is needed: 10.5 s plus 1.75 s gives 11 s
  // and 1250000000 ns, which becomes 12 s and 250000000 ns.
  while (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    deadline.tv_sec += 1;
  }
  return deadline;
}

int kwOsInitMonotonicCondition(pthread_cond_t* condition) {
  pthread_condattr_t attributes;
  if (pthread_condattr_init(&attributes) != 0) return 1;
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  const int error = pthread_cond_init(condition, &attributes);
  pthread_condattr_destroy(&attributes);
  return error == 0 ? 0 : 1;
}

}  // namespace Core
