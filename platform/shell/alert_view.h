#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/runloop/run_loop.h"

// Alert views, standing in for the platform's. An alert has a title, a
// message and one cancel button; showing it writes the line
// "ALERT title: message [button]" to the alert output (stderr unless
// replaced) and, while automatic presses are on (the default, as in a
// headless run), presses its button (index 0) on the run loop's next turn,
// which tells the alert's delegate. Main thread only.

namespace PlatformShell {

class AlertViewDelegate {
 public:
  AlertViewDelegate() = default;
  AlertViewDelegate(const AlertViewDelegate&) = delete;
  AlertViewDelegate& operator=(const AlertViewDelegate&) = delete;
  // Pending presses for a delegate that goes are dropped.
  virtual ~AlertViewDelegate();
  virtual void alertViewClickedButtonAtIndex(int index) = 0;
};

struct ShownAlert {
  std::string title;
  std::string message;
  std::string button;
  std::vector<std::string> otherButtons;  // indexes 1, 2, ... after the cancel button
};

class AlertCenter {
 public:
  static AlertCenter& shared();

  // Writes the alert line and queues the press (see above). The delegate
  // may be null; the texts may be null (empty).
  void show(const char* title, const char* message, const char* button, AlertViewDelegate* delegate);
  // An alert with more buttons after the cancel button; its serial, by
  // which the program may dismiss it (a press of that index; -1 for a
  // dismissal that presses no button).
  int show(const char* title, const char* message, const char* button, const std::vector<std::string>& otherButtons,
           AlertViewDelegate* delegate);
  void dismiss(int serial, int index);
  bool isOnScreen(int serial) const;

  void setOutput(FILE* output) { _output = output; }
  void setRunLoop(PlatformRunLoop::RunLoop* loop) { _loop = loop; }
  void setAutomaticPress(bool on) { _automatic = on; }
  // Presses the button of the oldest alert still on screen; false when
  // none is.
  bool pressOldest(int index = 0);
  size_t onScreen() const { return _pending.size(); }
  const std::vector<ShownAlert>& shown() const { return _shown; }
  void forget(AlertViewDelegate* delegate);

 private:
  struct Pending {
    int serial;
    AlertViewDelegate* delegate;
  };
  void press(int serial, int index);

  FILE* _output = stderr;
  PlatformRunLoop::RunLoop* _loop = nullptr;  // null: the main loop
  bool _automatic = true;
  int _nextSerial = 1;
  std::vector<Pending> _pending;
  std::vector<ShownAlert> _shown;
};

}  // namespace PlatformShell
