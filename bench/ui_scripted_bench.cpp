// The scripted widgets against plain loops doing the same work, by turns in
// one process (the best of nine runs of each, in thread processor time).
//
// Buttons: 500 scripted buttons of a class that overrides nothing; a frame
// calls each one's update, press, release and click hooks, so each call is
// the dispatch's probe for an override and then the empty default. The
// peer makes the same four virtual calls on 500 plain objects whose
// methods do nothing but what the defaults do (the click counter).
// The compiler sees every class of that peer and makes its calls direct and
// inline, so ScriptedButtonsByTurns weighs the hooks against four stores;
// ScriptedButtonsVirtualPeerByTurns weighs them against the same calls made
// through the virtual table (a second class of button that the compiler
// cannot rule out keeps them virtual).
// Goal: at most twice the peer ("ratio" of ScriptedButtonsVirtualPeerByTurns).
//
// List: a vertical list over 1,000 data items (one column, 4 rows, pixel
// scrolling) flung down and up by turns; each frame is the list's update:
// the momentum step, the bounds and their spring, the whole-line steps that
// move the data window, and placing the 5 item scenes. The peer runs the
// same float maths on a plain struct: the same bounds and spring, the
// window moved by a counter, the item positions written into an array.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/best_of_turns.h"
#include "bench/virtual_hook_peer.h"
#include "core/io/core_storage_services.h"
#include "core/object/containers/object_list.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/core_startup.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_list_scene.h"
#include "ui/instance/trellis_instance.h"
#include "ui/instance/trellis_module.h"
#include "ui/scripted/trellis_scripted_button.h"
#include "ui/scripted/trellis_scripted_list.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual_system.h"

namespace {

constexpr int kButtons = 500;
constexpr int kListItems = 1000;
constexpr int kRows = 4;
constexpr int kSpacing = 108;  // a template 100 high, gap 8
constexpr float kFling = 60.0f;
constexpr int kFlingFrames = 120;

template <class T>
T* create() {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
}

struct UISide {
  UISide() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    TrellisModule::registerClasses();
    ui = create<TrellisInstance>();
    ui->initialize(nullptr);
    ui->_visualSystem->_screenWidthMain = 1024.0f;
    ui->_visualSystem->_screenHeightMain = 768.0f;
    ui->setExpectedResolution(1024.0f, 768.0f);
    for (int i = 0; i < kButtons; ++i) buttons.push_back(create<TrellisScriptedButton>());
    makeList();
  }
  void makeList() {
    list = create<TrellisScriptedList>();
    container = create<TrellisVisual>();
    auto* frame = create<TrellisVisual>();
    auto* item = create<TrellisScene>();
    item->_x = 20.0f;
    item->_y = 50.0f;
    item->_width = 200.0f;
    item->_height = 100.0f;
    frame->_children->append(item);
    container->_children->append(frame);
    frame->linkChildren();
    container->linkChildren();
    frame->release();
    Core::kwObjectReplaceRef(list->_templateScene, item);
    list->_templateScene = item;
    item->release();
    data = create<Core::kwObjectList>();
    for (int i = 0; i < kListItems; ++i) {
      auto* v = create<TrellisVisual>();
      data->append(v);
      v->release();
    }
    list->activate();
    list->setListContents(data);
    list->createLayout(Trellis::kVertical, 0, kSpacing - 100, 1, kRows);
    list->_activated = true;
  }
  // One frame of the four hooks of every button.
  void buttonFrame() {
    for (TrellisScriptedButton* b : buttons) {
      b->onUpdate();
      b->onPress(true);
      b->onRelease(true);
      b->onClick();
    }
  }
  // A fling down then one up, each run to rest.
  void listFlings() {
    for (float speed : {kFling, -kFling}) {
      list->setScrollSpeed(speed);
      for (int f = 0; f < kFlingFrames; ++f) list->update();
      if (speed > 0.0f) linesDown = list->_timesCycled;
    }
  }
  TrellisInstance* ui = nullptr;
  std::vector<TrellisScriptedButton*> buttons;
  TrellisScriptedList* list = nullptr;
  TrellisVisual* container = nullptr;
  Core::kwObjectList* data = nullptr;
  int linesDown = 0;  // the lines stepped by the fling down
};

UISide& uiSide() {
  static UISide side;
  return side;
}

// ---- The peer ----

// The same hooks as plain virtual methods (bench/virtual_hook_peer.h).
using PlainButton = KwBench::VirtualHooks;

struct PlainList {
  float amount = static_cast<float>(kSpacing) - 0.01f;
  float speed = 0.0f;
  float buffered = 0.0f;
  float damp = 1.0f;
  float edge = 4.0f * kSpacing;
  int window = 0;       // the first data item shown
  int timesCycled = 0;
  bool cycledOffset = false;
  float itemY[kRows + 1] = {};
  bool dirty[kRows + 1] = {};

  float upper() const { return window == 0 ? static_cast<float>(kSpacing) : 0.0f; }
  float lower() const {
    return window >= kListItems - 1 ? edge - static_cast<float>(kSpacing) : 0.0f;
  }
  void place() {
    const float x = cycledOffset ? amount : amount - static_cast<float>(kSpacing);
    for (int i = 0; i <= kRows; ++i) {
      itemY[i] = 50.0f + static_cast<float>(kSpacing) * static_cast<float>(i) + x;
      dirty[i] = true;
    }
  }
  void step(int by, int times) {
    for (int k = 0; k < times; ++k) {
      timesCycled += by;
      window += by;
      if (window < 0) window = 0;
      if (window > kListItems - 1) window = kListItems - 1;
    }
  }
  void update() {
    const float old = amount;
    float next = old + speed;
    if (!std::isfinite(next)) next = old;
    const bool crossedUp = cycledOffset && old < 0.0f && next > 0.0f;
    const bool crossedDown = !cycledOffset && old > 0.0f && next < 0.0f;
    const float bound = next > 0.0f ? upper() : (next < 0.0f ? lower() : 0.0f);
    bool sprung = false;
    if (std::fabs(bound) > 5e-7f && std::fabs(next) > std::fabs(bound) && next * bound >= 0.0f) {
      next = next + (bound - next) / 5.0f;
      if (std::fabs(next - bound) < 0.01f) next = bound;
      speed = buffered = 0.0f;
      sprung = true;
    } else {
      if (crossedUp) step(-1, 1);
      if (crossedDown) step(1, 1);
      const float spacing = static_cast<float>(kSpacing);
      if (next >= spacing && window != 0) {
        const int k = static_cast<int>(next / spacing);
        next -= static_cast<float>(k) * spacing;
        step(-1, k);
      } else if (next <= -spacing && window != kListItems - 1) {
        const int k = static_cast<int>(-next / spacing);
        next += static_cast<float>(k) * spacing;
        step(1, k);
      }
    }
    amount = next;
    if (crossedUp) cycledOffset = false;
    if (crossedDown) cycledOffset = true;
    if (std::fabs(speed) > 5e-7f || sprung) place();
    const float h = damp * (1.0f / 30.0f);
    if (std::fabs(buffered) <= h) {
      buffered = 0.0f;
    } else {
      buffered += buffered > 0.0f ? -h : h;
    }
    speed = buffered;
  }
};

struct PlainSide {
  PlainSide() {
    int kind = 0;
    benchmark::DoNotOptimize(kind);
    for (int i = 0; i < kButtons; ++i) {
      buttons.push_back(new PlainButton());
      buttons.back()->clicks = &clicks;
      virtualButtons.push_back(KwBench::makeVirtualHooks(kind));
      virtualButtons.back()->clicks = &clicks;
    }
  }
  ~PlainSide() {
    for (PlainButton* b : buttons) delete b;
    for (KwBench::VirtualHooks* b : virtualButtons) delete b;
  }
  void buttonFrame() {
    for (PlainButton* b : buttons) {
      b->onUpdate();
      b->onPress(true);
      b->onRelease(true);
      b->onClick();
    }
    benchmark::DoNotOptimize(clicks);
  }
  void virtualButtonFrame() {
    for (KwBench::VirtualHooks* b : virtualButtons) {
      b->onUpdate();
      b->onPress(true);
      b->onRelease(true);
      b->onClick();
    }
    benchmark::DoNotOptimize(clicks);
  }
  void listFlings() {
    for (float speed : {kFling, -kFling}) {
      list.buffered = -speed;
      for (int f = 0; f < kFlingFrames; ++f) list.update();
    }
    benchmark::DoNotOptimize(list.itemY);
  }
  std::vector<PlainButton*> buttons;
  std::vector<KwBench::VirtualHooks*> virtualButtons;
  int clicks = 0;
  PlainList list;
};

PlainSide& plainSide() {
  static PlainSide side;
  return side;
}

constexpr int kTurnFrames = 50;

void ScriptedButtons(benchmark::State& state) {
  UISide& side = uiSide();
  for (auto _ : state) side.buttonFrame();
}
BENCHMARK(ScriptedButtons)->Unit(benchmark::kMicrosecond);

void PlainButtons(benchmark::State& state) {
  PlainSide& side = plainSide();
  for (auto _ : state) side.buttonFrame();
}
BENCHMARK(PlainButtons)->Unit(benchmark::kMicrosecond);

// The buttons' frames by turns with a peer's (peerFrame runs one frame).
template <class PeerFrame>
void buttonsByTurns(benchmark::State& state, PeerFrame peerFrame) {
  UISide& ours = uiSide();
  double oursBest = 0.0, peerBest = 0.0;
  for (auto _ : state) {
    KwBench::bestOfTurns([&] { for (int f = 0; f < kTurnFrames; ++f) ours.buttonFrame(); },
                         [&] { for (int f = 0; f < kTurnFrames; ++f) peerFrame(); }, oursBest, peerBest);
  }
  state.counters["ours_us"] = oursBest / kTurnFrames * 1e6;
  state.counters["peer_us"] = peerBest / kTurnFrames * 1e6;
  state.counters["ratio"] = peerBest > 0.0 ? oursBest / peerBest : 0.0;
}

void ScriptedButtonsByTurns(benchmark::State& state) {
  PlainSide& plain = plainSide();
  buttonsByTurns(state, [&] { plain.buttonFrame(); });
}
BENCHMARK(ScriptedButtonsByTurns)->Unit(benchmark::kMillisecond)->Iterations(1);

void ScriptedButtonsVirtualPeerByTurns(benchmark::State& state) {
  PlainSide& plain = plainSide();
  buttonsByTurns(state, [&] { plain.virtualButtonFrame(); });
}
BENCHMARK(ScriptedButtonsVirtualPeerByTurns)->Unit(benchmark::kMillisecond)->Iterations(1);

void ScriptedListFlingsByTurns(benchmark::State& state) {
  UISide& ours = uiSide();
  PlainSide& plain = plainSide();
  double oursBest = 0.0, peerBest = 0.0;
  for (auto _ : state) {
    KwBench::bestOfTurns([&] { ours.listFlings(); }, [&] { plain.listFlings(); }, oursBest, peerBest);
  }
  constexpr double kFrames = 2.0 * kFlingFrames;
  state.counters["ours_us"] = oursBest / kFrames * 1e6;
  state.counters["peer_us"] = peerBest / kFrames * 1e6;
  state.counters["ratio"] = peerBest > 0.0 ? oursBest / peerBest : 0.0;
  state.counters["lines_down"] = static_cast<double>(ours.linesDown);
}
BENCHMARK(ScriptedListFlingsByTurns)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
