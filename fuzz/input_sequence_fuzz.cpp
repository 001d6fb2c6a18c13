// libFuzzer target: the program's touch sequence reader. Input: the text of
// a sequence file. What it accepts is delivered frame by frame to a view
// responder that tracks which touches are down: a touch must begin before
// it moves or ends and no more than 11 may be down at once, and every point
// lies inside the 1024x768 window.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "game/program/input_sequence.h"

namespace {

class Checker : public PlatformView::TouchResponder {
 public:
  void touchesBegan(const std::vector<PlatformView::Touch>& touches) override {
    for (const PlatformView::Touch& t : touches) {
      check(t);
      if (!down.insert(t.id).second || down.size() > 11) std::abort();
    }
  }
  void touchesMoved(const std::vector<PlatformView::Touch>& touches) override {
    for (const PlatformView::Touch& t : touches) {
      check(t);
      if (down.count(t.id) == 0) std::abort();
    }
  }
  void touchesEnded(const std::vector<PlatformView::Touch>& touches) override {
    for (const PlatformView::Touch& t : touches) {
      check(t);
      if (down.erase(t.id) == 0) std::abort();
    }
  }
  void touchesCancelled(const std::vector<PlatformView::Touch>&) override { std::abort(); }
  void clearAllTouches() override { down.clear(); }
  void sourceGone(PlatformView::TouchEventSource*) override {}

  static void check(const PlatformView::Touch& t) {
    if (!std::isfinite(t.x) || !std::isfinite(t.y) || t.x < 0.0f || t.y < 0.0f || t.x > 1024.0f || t.y > 768.0f)
      std::abort();
  }
  std::set<uintptr_t> down;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  InputSequence sequence;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!sequence.parse(text, 1024.0f, 768.0f, error)) {
    if (error.rfind("line ", 0) != 0 || !sequence.events().empty()) std::abort();
    return 0;
  }
  if (sequence.events().empty()) return 0;
  PlatformView::ScriptedTouchSource source;
  Checker checker;
  source.setResponder(&checker);
  const long long last = sequence.events().back().frame;
  // Deliver every frame that holds events (frames between are skipped).
  long long previous = 0;
  for (const InputSequenceEvent& event : sequence.events()) {
    if (event.frame == previous) continue;
    previous = event.frame;
    sequence.deliver(event.frame, source);
  }
  sequence.deliver(last + 1, source);
  source.setResponder(nullptr);
  return 0;
}
