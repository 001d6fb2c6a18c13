/*
 * Maps touches from an event source to numbered slots and writes each slot's state into a block of
 * floats that is fetched anew for each write. The slot arrays change together: a used slot carries
 * the touch's id, an unread mark means its begin has not been read yet, and a held end keeps the
 * slot taken until signalsRead releases it.
 */
#include "platform/eagl/eagl_input_view.h"

namespace PlatformView {

EaglInputView::EaglInputView(int supportedTouches, float contentScaleFactor)
    : _supported(supportedTouches < 1 ? 1 : supportedTouches > kMaxTouches ? kMaxTouches : supportedTouches),
      _scale(contentScaleFactor) {}

EaglInputView::~EaglInputView() { attach(nullptr); }

void EaglInputView::attach(TouchEventSource* source) {
  // The old source is cleared only while this view is still its responder, so another view that
  // has taken it over keeps its touches.
  if (_source != nullptr && _source->responder() == this) _source->setResponder(nullptr);
  _source = source;
  if (_source != nullptr) _source->setResponder(this);
}

int EaglInputView::slotOf(uintptr_t id) const {
  for (int t = 0; t < _supported; ++t) {
    // A slot whose end is held no longer matches, so the same id beginning again takes another
    // slot and does not revive the ended touch.
    if (_used[t] && !_endHeld[t] && _slots[t] == id) return t;
  }
  return -1;
}

void EaglInputView::write(int slot, float down, const Touch& touch) {
  float* block = _signals ? _signals() : nullptr;
  if (block == nullptr) return;
  block[slot] = down;
  // Down flags fill 0 to 10 and the x, y pairs follow: slot 2 uses 2, 15 and 16, and slot 10 ends
  // the block at 32.
  block[11 + 2 * slot] = touch.x * _scale;
  block[12 + 2 * slot] = touch.y * _scale;
}

void EaglInputView::touchesBegan(const std::vector<Touch>& touches) {
  for (const Touch& touch : touches) {
    if (slotOf(touch.id) >= 0) continue;
    for (int t = 0; t < _supported; ++t) {
      if (_used[t]) continue;
      _used[t] = true;
      _unread[t] = true;
      _slots[t] = touch.id;
      write(t, 1.0f, touch);
      break;
    }
  }
}

void EaglInputView::touchesMoved(const std::vector<Touch>& touches) {
  for (const Touch& touch : touches) {
    const int t = slotOf(touch.id);
    if (t >= 0) write(t, 1.0f, touch);
  }
}

void EaglInputView::touchesEnded(const std::vector<Touch>& touches) {
  for (const Touch& touch : touches) {
    const int t = slotOf(touch.id);
    if (t < 0) continue;
    if (_holdUnreadEnds && _unread[t]) {
      // Seen down first: the end waits for the engine's read.
      _endHeld[t] = true;
      _heldEnd[t] = touch;
      write(t, 1.0f, touch);
      continue;
    }
    _used[t] = false;
    _slots[t] = 0;
    write(t, 0.0f, touch);
  }
}

void EaglInputView::signalsRead() {
  for (int t = 0; t < kMaxTouches; ++t) {
    _unread[t] = false;
    if (!_endHeld[t]) continue;
    _endHeld[t] = false;
    _used[t] = false;
    _slots[t] = 0;
    write(t, 0.0f, _heldEnd[t]);
  }
}

void EaglInputView::clearAllTouches() {
  for (int t = 0; t < kMaxTouches; ++t) {
    _used[t] = false;
    _unread[t] = false;
    _endHeld[t] = false;
    _slots[t] = 0;
  }
  float* block = _signals ? _signals() : nullptr;
  if (block == nullptr) return;
  // Only the down flags are reset; the positions keep their last values.
  for (int t = 0; t < kMaxTouches; ++t) block[t] = 0.0f;
}

}  // namespace PlatformView
