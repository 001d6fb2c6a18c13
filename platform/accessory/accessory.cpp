/*
 * Queues accessory and stream events on a run loop, so delegates and observers hear of a change on
 * a later turn and not inside the call that made it. A stream must be scheduled and open before it
 * can post, and its state is checked again at delivery. The manager changes its list at once and
 * posts the news separately.
 */
#include "platform/accessory/accessory.h"

#include <algorithm>
#include <utility>

namespace PlatformAccessory {

Stream::Stream() : _alive(std::make_shared<Stream*>(this)) {}

Stream::~Stream() { *_alive = nullptr; }

// Events already queued are dropped too, unless the stream is scheduled again before they run.
void Stream::removeFromRunLoop(RunLoop& loop) {
  if (_runLoop == &loop) _runLoop = nullptr;
}

void Stream::open() {
  if (_open) return;
  // Set before posting, since postEvent drops everything while the stream is closed. The
  // completion event is queued ahead of whatever onOpen posts.
  _open = true;
  postEvent(kStreamOpenCompleted);
  onOpen();
}

void Stream::close() { _open = false; }

void Stream::postEvent(StreamEvent event) {
  if (_runLoop == nullptr || !_open) return;
  // The shared cell holds the stream's address until the destructor nulls it, so a queued event
  // never touches a destroyed stream.
  std::weak_ptr<Stream*> alive = _alive;
  _runLoop->post([alive, event] {
    std::shared_ptr<Stream*> stream = alive.lock();
    if (stream == nullptr || *stream == nullptr) return;
    Stream& s = **stream;
    if (s._open && s._runLoop != nullptr && s._delegate != nullptr) s._delegate->handleStreamEvent(s, event);
  });
}

Accessory::Accessory(std::string name, std::vector<std::string> protocolStrings)
    : _name(std::move(name)), _protocolStrings(std::move(protocolStrings)) {}

AccessoryManager::AccessoryManager(RunLoop& loop) : _loop(loop) {}

AccessoryManager& AccessoryManager::shared() {
  static AccessoryManager manager;
  return manager;
}

int AccessoryManager::addObserver(Notification kind, Observer observer) {
  _observers.push_back({_nextId, kind, std::move(observer)});
  return _nextId++;
}

void AccessoryManager::removeObserver(int id) {
  _observers.erase(std::remove_if(_observers.begin(), _observers.end(), [id](const Entry& e) { return e.id == id; }),
                   _observers.end());
}

void AccessoryManager::notify(Notification kind, const std::shared_ptr<Accessory>& accessory) {
  // Checked when posting: changes made before registration are not replayed later, and the
  // accessory's delegate call is skipped as well.
  if (!_notifying) return;
  _loop.post([this, kind, accessory] {
    if (kind == kDidDisconnect && accessory->delegate() != nullptr) accessory->delegate()->accessoryDidDisconnect(*accessory);
    // Observers may add or remove observers: walk a copy.
    const std::vector<Entry> observers = _observers;
    for (const Entry& e : observers) {
      if (e.kind == kind) e.observer(accessory);
    }
  });
}

void AccessoryManager::plugIn(const std::shared_ptr<Accessory>& accessory) {
  // Plugging in twice neither lists the accessory twice nor notifies again.
  if (accessory == nullptr || accessory->_connected) return;
  accessory->_connected = true;
  _connected.push_back(accessory);
  notify(kDidConnect, accessory);
}

void AccessoryManager::pullOut(const std::shared_ptr<Accessory>& accessory) {
  if (accessory == nullptr || !accessory->_connected) return;
  accessory->_connected = false;
  _connected.erase(std::remove(_connected.begin(), _connected.end(), accessory), _connected.end());
  notify(kDidDisconnect, accessory);
}

}  // namespace PlatformAccessory
