#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/eagl/eagl.h"

// The application shell's OpenGL ES view, standing in for the platform's:
// it carries the drawable layer (the window's native handle) and turns the
// touches an event source delivers into the raw signals of the engine's
// touch device.
//
// Touch slots: up to `supportedTouches` (at most 11). A touch that begins
// takes the first free slot t and writes signal t := 1.0, signal 11 + 2t :=
// x x contentScale and 12 + 2t := y x contentScale (its location in the
// view); a move of a touch in a slot writes the same three; an end (or a
// cancel) frees the slot and writes signal t := 0.0 with the last position;
// clearing all touches frees every slot and writes every down signal 0.0.
// Touches beyond the free slots are not tracked.
//
// A tap that begins and ends before the engine reads the signals once would
// never be seen down: the end of a touch whose begin has not been read yet
// is held (the slot stays down and taken) until signalsRead says the engine
// has read the block, and is written then. Only a view whose reader calls
// signalsRead holds ends (holdUnreadEnds).
//
// The signals go into the block the signal source gives at the moment of
// the write (the hardware block of the input context's device 0; null: the
// write is dropped, the slots are still kept). Main thread only.

namespace PlatformView {

// One touch of an event: an identity stable from begin to end, and its
// location in the view's points.
struct Touch {
  uintptr_t id = 0;
  float x = 0.0f;
  float y = 0.0f;
};

class TouchEventSource;

class TouchResponder {
 public:
  virtual ~TouchResponder() = default;
  virtual void touchesBegan(const std::vector<Touch>& touches) = 0;
  virtual void touchesMoved(const std::vector<Touch>& touches) = 0;
  virtual void touchesEnded(const std::vector<Touch>& touches) = 0;
  virtual void touchesCancelled(const std::vector<Touch>& touches) = 0;
  virtual void clearAllTouches() = 0;
  // The source this responder listens to is going away.
  virtual void sourceGone(TouchEventSource* source) = 0;
};

// Where touch events come from; one responder at a time. Either side may
// go first: a source that goes tells its responder.
class TouchEventSource {
 public:
  TouchEventSource() = default;
  TouchEventSource(const TouchEventSource&) = delete;
  TouchEventSource& operator=(const TouchEventSource&) = delete;
  virtual ~TouchEventSource() {
    if (_responder != nullptr) _responder->sourceGone(this);
  }
  void setResponder(TouchResponder* responder) { _responder = responder; }
  TouchResponder* responder() const { return _responder; }

 private:
  TouchResponder* _responder = nullptr;
};

// An event source the caller drives (tests, tools, a simulated device).
class ScriptedTouchSource : public TouchEventSource {
 public:
  void began(std::vector<Touch> touches) {
    if (responder() != nullptr) responder()->touchesBegan(touches);
  }
  void moved(std::vector<Touch> touches) {
    if (responder() != nullptr) responder()->touchesMoved(touches);
  }
  void ended(std::vector<Touch> touches) {
    if (responder() != nullptr) responder()->touchesEnded(touches);
  }
  void cancelled(std::vector<Touch> touches) {
    if (responder() != nullptr) responder()->touchesCancelled(touches);
  }
  void clearAll() {
    if (responder() != nullptr) responder()->clearAllTouches();
  }
};

class EaglInputView : public TouchResponder {
 public:
  static constexpr int kMaxTouches = 11;

  // supportedTouches is clamped to 1 .. 11.
  explicit EaglInputView(int supportedTouches = kMaxTouches, float contentScaleFactor = 1.0f);
  ~EaglInputView() override;
  EaglInputView(const EaglInputView&) = delete;
  EaglInputView& operator=(const EaglInputView&) = delete;

  // The drawable layer: its size is the view's in pixels.
  Eagl::EAGLLayer* layer() { return &_layer; }
  float contentScaleFactor() const { return _scale; }
  int supportedTouches() const { return _supported; }

  // Receives the source's touches (the previous source lets go; the
  // view lets go of its source when either is destroyed).
  void attach(TouchEventSource* source);
  // The block the touch signals go into (33 floats).
  void setSignalSource(std::function<float*()> source) { _signals = std::move(source); }

  // The touch in slot t (0 when free).
  uintptr_t slot(int t) const { return t >= 0 && t < kMaxTouches ? _slots[t] : 0; }

  void touchesBegan(const std::vector<Touch>& touches) override;
  void touchesMoved(const std::vector<Touch>& touches) override;
  void touchesEnded(const std::vector<Touch>& touches) override;
  void touchesCancelled(const std::vector<Touch>& touches) override { touchesEnded(touches); }
  void clearAllTouches() override;
  // Whether ends of unread touches are held; off at first. The reader that
  // turns it on calls signalsRead after each read.
  void holdUnreadEnds(bool hold) { _holdUnreadEnds = hold; }
  // The engine has read the signals of this frame: the held ends are
  // written and their slots freed.
  void signalsRead();
  void sourceGone(TouchEventSource* source) override {
    if (_source == source) _source = nullptr;
  }

 private:
  int slotOf(uintptr_t id) const;
  void write(int slot, float down, const Touch& touch);

  Eagl::EAGLLayer _layer;
  int _supported;
  float _scale;
  uintptr_t _slots[kMaxTouches] = {};
  bool _used[kMaxTouches] = {};
  bool _holdUnreadEnds = false;
  bool _unread[kMaxTouches] = {};  // began since the engine last read the signals
  bool _endHeld[kMaxTouches] = {};  // ended while unread: written at signalsRead
  Touch _heldEnd[kMaxTouches] = {};
  TouchEventSource* _source = nullptr;
  std::function<float*()> _signals;
};

}  // namespace PlatformView
