#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The main thread's run loop, standing in for the platform's: the queue of
// events posted to the main thread, one-shot timers and display links.
//
// One turn of the loop runs, in this order: the events posted before the
// turn began (events posted meanwhile wait for the next turn, so `post`
// is always deferred, also when called from an event), the timers that are
// due, and the display links whose next tick is due.
//
// Time. In real time the loop's clock is the host's monotonic clock and a
// turn with nothing due sleeps until the next timer or tick. In virtual
// time the clock is a tick counter that only the loop moves: a turn with
// nothing due jumps the clock to the next timer or tick at once (no sleep),
// and every display-link tick advances it by the fixed step first, so
// ticks run back to back and each frame sees exactly that step. A link's
// tick n is due n periods after the link was added, rounded once to the
// clock's microsecond (not step by step), so the clock never drifts from
// the frames: with a step of 1/30 s, tick n reads n / 30 s to the
// microsecond however long the run. The same
// clock can be handed to the engine as its tick source, which makes frame
// steps and timers deterministic in headless runs.
//
// Display links fire at a nominal 60 Hz display refresh divided by their
// frame interval (interval 2: 30 ticks a second). Nothing here is safe
// across threads except `stop`.

namespace PlatformRunLoop {

// The clock the loop reads: microseconds, any origin.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t nowMicroseconds() = 0;
};

class RunLoop {
 public:
  static constexpr double kDisplayRefreshHz = 60.0;

  RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The main thread's loop.
  static RunLoop& main();

  // Real time (the default) or virtual time with a fixed step in seconds
  // per display-link tick (a step of 0 or below counts as one refresh
  // period times the link's interval).
  void setRealTime();
  void setVirtualTime(double fixedStepSeconds);
  bool isVirtualTime() const { return _virtual.load(std::memory_order_relaxed); }
  double fixedStep() const { return _fixedStep; }

  // The loop's clock in microseconds since the loop was made (or since the
  // last change of time mode), and as a Clock object that stays valid as
  // long as the loop. Any thread may read the clock (the draw thread times
  // its frames with it); only the loop's own thread moves it.
  uint64_t nowMicroseconds();
  Clock& clock() { return _clockView; }

  // Queues an event for the next turn.
  void post(std::function<void()> event);
  // Runs queued events in order, those posted meanwhile included, at most
  // `most` of them; returns how many ran (between frames, for code that
  // drives the queue itself).
  int pump(int most = 4096);
  size_t pending() const { return _events.size() - _next; }

  // A one-shot timer firing once `seconds` from now; its id (never 0).
  int addTimer(double seconds, std::function<void()> fire);
  void cancelTimer(int id);
  size_t timerCount() const { return _timers.size(); }

  // A display link calling `tick` every `frameInterval` display refreshes
  // (at least 1), first one period from now; its id (never 0).
  int addDisplayLink(int frameInterval, std::function<void()> tick);
  void removeDisplayLink(int id);
  size_t displayLinkCount() const { return _links.size(); }

  // One turn (see above); false when nothing was queued, timed or linked,
  // so that nothing can ever run again.
  bool runOnce();
  // Turns until stop() (or until nothing is left to run).
  void run();
  // Makes run() return after the current turn; safe from any thread and
  // from signal handlers.
  void stop() { _stopRequested = 1; }
  bool stopRequested() const { return _stopRequested != 0; }

 private:
  struct Timer {
    int id;
    uint64_t due;
    std::function<void()> fire;
  };
  struct Link {
    int id;
    int interval;
    uint64_t origin;  // the clock when the link was added
    uint64_t count;   // ticks due so far: the next is due at origin + count periods
    uint64_t due;
    std::function<void()> tick;
  };
  class ClockView : public Clock {
   public:
    explicit ClockView(RunLoop& loop) : _loop(loop) {}
    uint64_t nowMicroseconds() override { return _loop.nowMicroseconds(); }

   private:
    RunLoop& _loop;
  };

  // A link's period in microseconds (not rounded), and the due time of its
  // tick `count`.
  double periodOf(const Link& link) const;
  uint64_t dueOf(const Link& link, uint64_t count) const;
  // After a change of time mode or step.
  void rebaseLinks();
  uint64_t hostMicroseconds() const;
  // The earliest due time of a timer or link, or UINT64_MAX.
  uint64_t nextDue() const;
  void waitUntil(uint64_t due);

  std::vector<std::function<void()>> _events;
  size_t _next = 0;
  std::vector<Timer> _timers;
  std::vector<Link> _links;
  int _nextId = 1;
  std::atomic<bool> _virtual{false};
  double _fixedStep = 0.0;
  std::atomic<uint64_t> _virtualNow{0};
  std::atomic<uint64_t> _hostOrigin{0};
  volatile int _stopRequested = 0;
  ClockView _clockView{*this};
};

}  // namespace PlatformRunLoop
