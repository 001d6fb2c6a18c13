// The peer of the UI benchmarks' button hooks: the four hooks as plain
// virtual methods, and a second class whose existence keeps the calls
// virtual. Only the first kind is made (the kind comes from a value the
// compiler cannot know).
#pragma once

namespace KwBench {

struct VirtualHooks {
  virtual ~VirtualHooks() = default;
  virtual void onUpdate() {}
  virtual void onPress(bool direct) { pressed = direct; }
  virtual void onRelease(bool released) { pressed = !released && pressed; }
  virtual void onClick() { ++*clicks; }
  int* clicks = nullptr;
  bool pressed = false;
};

struct OtherVirtualHooks : VirtualHooks {
  void onUpdate() override { ++*clicks; }
  void onPress(bool) override { pressed = false; }
  void onRelease(bool) override { pressed = true; }
  void onClick() override {}
};

inline VirtualHooks* makeVirtualHooks(int kind) {
  if (kind != 0) return new OtherVirtualHooks();
  return new VirtualHooks();
}

}  // namespace KwBench
