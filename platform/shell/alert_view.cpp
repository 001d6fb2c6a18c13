/*
 * Keeps the alerts still on screen and carries a button press to the alert's delegate. Showing an
 * alert records its texts, writes the output line and adds a pending entry under a new serial.
 * Automatic presses, dismiss and pressOldest all go through press, which removes the entry, so an
 * alert is answered at most once. Entries hold plain delegate pointers, which a delegate's
 * destructor clears through forget.
 */
#include "platform/shell/alert_view.h"

#include <algorithm>

namespace PlatformShell {

AlertViewDelegate::~AlertViewDelegate() { AlertCenter::shared().forget(this); }

AlertCenter& AlertCenter::shared() {
  static AlertCenter center;
  return center;
}

void AlertCenter::show(const char* title, const char* message, const char* button, AlertViewDelegate* delegate) {
  show(title, message, button, {}, delegate);
}

int AlertCenter::show(const char* title, const char* message, const char* button,
                      const std::vector<std::string>& otherButtons, AlertViewDelegate* delegate) {
  ShownAlert alert{title != nullptr ? title : "", message != nullptr ? message : "", button != nullptr ? button : "",
                   otherButtons};
  if (_output != nullptr) {
    std::string others;
    for (const std::string& other : otherButtons) others += " [" + other + "]";
    std::fprintf(_output, "ALERT %s: %s [%s]%s\n", alert.title.c_str(), alert.message.c_str(), alert.button.c_str(),
                 others.c_str());
    std::fflush(_output);
  }
  _shown.push_back(std::move(alert));
  const int serial = _nextSerial++;
  _pending.push_back(Pending{serial, delegate});
  if (_automatic) {
    PlatformRunLoop::RunLoop& loop = _loop != nullptr ? *_loop : PlatformRunLoop::RunLoop::main();
    // The event carries the serial, not the entry: by the next turn the alert may have been
    // dismissed, and press then finds nothing and returns.
    loop.post([this, serial] { press(serial, 0); });
  }
  return serial;
}

void AlertCenter::dismiss(int serial, int index) { press(serial, index); }

bool AlertCenter::isOnScreen(int serial) const {
  return std::any_of(_pending.begin(), _pending.end(), [serial](const Pending& p) { return p.serial == serial; });
}

void AlertCenter::press(int serial, int index) {
  auto it = std::find_if(_pending.begin(), _pending.end(), [serial](const Pending& p) { return p.serial == serial; });
  if (it == _pending.end()) return;
  AlertViewDelegate* delegate = it->delegate;
  // The entry goes before the delegate is told, because the callback may show another alert and so
  // change the vector under the iterator.
  _pending.erase(it);
  if (delegate != nullptr) delegate->alertViewClickedButtonAtIndex(index);
}

bool AlertCenter::pressOldest(int index) {
  if (_pending.empty()) return false;
  press(_pending.front().serial, index);
  return true;
}

void AlertCenter::forget(AlertViewDelegate* delegate) {
  for (Pending& pending : _pending) {
    // The entry itself stays, so the alert is still on screen and its press still removes it, but
    // tells nobody.
    if (pending.delegate == delegate) pending.delegate = nullptr;
  }
}

}  // namespace PlatformShell
