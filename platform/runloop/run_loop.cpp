/*
 * Runs posted events, one-shot timers and repeating display links in turn on one clock in
 * microseconds. That clock either follows the monotonic host clock or is virtual and jumps
 * straight to the next due time. Each runOnce drains the waiting events, waits, fires the due
 * timers and then ticks the due links; run repeats it until a stop is requested or no work is
 * left. Callbacks may add or remove work, so they are taken out of the containers before being
 * called.
 */
#include "platform/runloop/run_loop.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace PlatformRunLoop {

// Makes the loop's clock start near zero instead of at the host's own count.
RunLoop::RunLoop() { _hostOrigin.store(hostMicroseconds(), std::memory_order_relaxed); }

RunLoop& RunLoop::main() {
  static RunLoop loop;
  return loop;
}

uint64_t RunLoop::hostMicroseconds() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000ull + static_cast<uint64_t>(ts.tv_nsec) / 1000ull;
}

uint64_t RunLoop::nowMicroseconds() {
  if (_virtual.load(std::memory_order_relaxed)) return _virtualNow.load(std::memory_order_relaxed);
  return hostMicroseconds() - _hostOrigin.load(std::memory_order_relaxed);
}

void RunLoop::setRealTime() {
  // Moves the origin so that time continues from the virtual value: at virtual 5 s and host 100 s
  // the origin becomes 95 s, and now still reads 5 s.
  _hostOrigin.store(hostMicroseconds() - _virtualNow.load(std::memory_order_relaxed), std::memory_order_relaxed);
  _virtual.store(false, std::memory_order_relaxed);
  rebaseLinks();
}

void RunLoop::setVirtualTime(double fixedStepSeconds) {
  // The current time must be read before the flag changes, or the clock would return the old
  // virtual value.
  _virtualNow.store(nowMicroseconds(), std::memory_order_relaxed);
  _virtual.store(true, std::memory_order_relaxed);
  _fixedStep = fixedStepSeconds;
  rebaseLinks();
}

void RunLoop::rebaseLinks() {
  // The next tick keeps its due time; those after it follow the new period.
  for (Link& link : _links) {
    // Changing the period alone would shift past ticks as well, since due times are counted from
    // the origin.
    link.origin = link.due;
    link.count = 0;
  }
}

void RunLoop::post(std::function<void()> event) { _events.push_back(std::move(event)); }

int RunLoop::pump(int most) {
  int ran = 0;
  while (_next < _events.size() && ran < most) {
    // The event is moved out first because it may post another, which can reallocate the vector.
    std::function<void()> event = std::move(_events[_next++]);
    ++ran;
    event();
  }
  // Consumed slots are kept until the queue runs dry, which avoids shifting the vector for each
  // event.
  if (_next == _events.size()) {
    _events.clear();
    _next = 0;
  }
  return ran;
}

int RunLoop::addTimer(double seconds, std::function<void()> fire) {
  const int id = _nextId++;
  // A negative delay counts as zero, so the timer is due at once.
  const double micro = std::max(0.0, seconds) * 1e6;
  _timers.push_back(Timer{id, nowMicroseconds() + static_cast<uint64_t>(std::llround(micro)), std::move(fire)});
  return id;
}

void RunLoop::cancelTimer(int id) {
  std::erase_if(_timers, [id](const Timer& timer) { return timer.id == id; });
}

double RunLoop::periodOf(const Link& link) const {
  double seconds = link.interval / kDisplayRefreshHz;
  // In virtual time a fixed step overrides the interval of every link: a step of 0.02 makes each
  // one tick every 20000 microseconds.
  if (isVirtualTime() && _fixedStep > 0.0) seconds = _fixedStep;
  return seconds * 1e6;
}

uint64_t RunLoop::dueOf(const Link& link, uint64_t count) const {
  // At least a microsecond a tick, so that every tick moves the clock.
  const double period = std::max(1.0, periodOf(link));
  // Multiplying from the origin keeps rounding from adding up: a period of 16666.67 gives 16667,
  // 33333 and 50000.
  return link.origin + static_cast<uint64_t>(std::llround(static_cast<double>(count) * period));
}

int RunLoop::addDisplayLink(int frameInterval, std::function<void()> tick) {
  const int id = _nextId++;
  Link link{id, std::max(1, frameInterval), nowMicroseconds(), 1, 0, std::move(tick)};
  link.due = dueOf(link, link.count);
  _links.push_back(std::move(link));
  return id;
}

void RunLoop::removeDisplayLink(int id) {
  std::erase_if(_links, [id](const Link& link) { return link.id == id; });
}

uint64_t RunLoop::nextDue() const {
  // The maximum stands for nothing scheduled; runOnce returns before waiting in that case.
  uint64_t due = UINT64_MAX;
  for (const Timer& timer : _timers) due = std::min(due, timer.due);
  for (const Link& link : _links) due = std::min(due, link.due);
  return due;
}

void RunLoop::waitUntil(uint64_t due) {
  if (_virtual.load(std::memory_order_relaxed)) {
    // Virtual time does not go back when the due time has already passed.
    _virtualNow.store(std::max(_virtualNow.load(std::memory_order_relaxed), due), std::memory_order_relaxed);
    return;
  }
  const uint64_t now = nowMicroseconds();
  if (due <= now) return;
  const uint64_t wait = due - now;
  timespec ts{static_cast<time_t>(wait / 1000000ull), static_cast<long>((wait % 1000000ull) * 1000ull)};
  // A signal can end the sleep early; runOnce then finds nothing due and the next turn waits
  // again.
  nanosleep(&ts, nullptr);
}

bool RunLoop::runOnce() {
  // Events posted before this turn.
  const size_t queued = pending();
  // The limit is the count taken beforehand, so an event that keeps posting itself cannot hold up
  // timers and links.
  if (queued > 0) pump(static_cast<int>(queued));
  // False means that nothing ran and nothing is left, which ends run().
  if (_timers.empty() && _links.empty()) return pending() > 0 || queued > 0;
  // With no event waiting, sleep (or jump) to the next due time.
  if (pending() == 0) waitUntil(nextDue());
  const uint64_t now = nowMicroseconds();
  // Due timers, earliest first; each fires once and is gone before it runs.
  for (;;) {
    // The search starts afresh after every callback, as it may have added or cancelled timers.
    // Equal due times fire in the order they were added.
    auto due = std::min_element(_timers.begin(), _timers.end(),
                                [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (due == _timers.end() || due->due > now) break;
    std::function<void()> fire = std::move(due->fire);
    _timers.erase(due);
    fire();
  }
  // Due display links; a link removed by an earlier tick does not fire.
  std::vector<int> dueLinks;
  // Ids are collected first because a tick may change _links and invalidate its iterators.
  for (const Link& link : _links) {
    if (link.due <= now) dueLinks.push_back(link.id);
  }
  for (int id : dueLinks) {
    auto link = std::find_if(_links.begin(), _links.end(), [id](const Link& l) { return l.id == id; });
    if (link == _links.end()) continue;
    // Ticks missed in real time are dropped, as a display does.
    while (link->due <= now) link->due = dueOf(*link, ++link->count);
    // The due time has already moved on: with a period of 10000, due at 10000 and now 35000, it
    // becomes 40000 and one tick runs. The function is copied because the tick may remove its own
    // link.
    std::function<void()> tick = link->tick;
    tick();
  }
  return true;
}

void RunLoop::run() {
  // Cleared on entry, so only a stop requested during this run ends it.
  _stopRequested = 0;
  while (_stopRequested == 0) {
    if (!runOnce()) break;
  }
}

}  // namespace PlatformRunLoop
