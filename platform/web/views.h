#pragma once

#include <string>
#include <vector>

#include "platform/shell/text_field.h"

// The view records of the web pages' panel, standing in for the platform's
// views: a view keeps its frame, bounds, rotation transform, alpha, the
// interaction switch and its place in a tree (superview, subviews in
// order, front last); windows are views with a level. Animations are not
// played: each animation block is recorded with its duration and its
// changes are applied at once. The device's idiom and the main screen's
// application frame are set by whoever drives the program (tests).
// Main thread only.

namespace PlatformWeb {

using PlatformShell::Rect;

class View {
 public:
  View() = default;
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  void addSubview(View* view);
  void removeFromSuperview();
  void bringSubviewToFront(View* view);
  void sendSubviewToBack(View* view);
  View* superview() const { return _superview; }
  const std::vector<View*>& subviews() const { return _subviews; }
  // The window holding the view, or null.
  class Window* window();

  Rect frame;
  Rect bounds;
  float rotation = 0.0f;  // radians of the transform (identity 0)
  float alpha = 1.0f;
  bool userInteractionEnabled = true;
  bool exclusiveTouch = false;
  bool hidden = false;
  std::string name;  // for the records

 private:
  View* _superview = nullptr;
  std::vector<View*> _subviews;
};

class Window : public View {
 public:
  static constexpr float kLevelNormal = 0.0f;
  static constexpr float kLevelAlert = 2000.0f;
  float level = kLevelNormal;
  bool key = false;
};

// The application's windows (in order) and the device.
class Display {
 public:
  static Display& shared();
  void addWindow(Window* window) { _windows.push_back(window); }
  void removeWindow(Window* window);
  const std::vector<Window*>& windows() const { return _windows; }
  Window* keyWindow() const;

  // 1 phone, any other value a pad.
  enum Idiom { PHONE = 1, PAD = 2 };
  Idiom idiom = PAD;
  bool hasScreen = true;
  Rect applicationFrame{0.0f, 0.0f, 768.0f, 1024.0f};  // portrait points

  // Animation blocks as they were asked for, and the ones not animated.
  std::vector<double> animationDurations;
  void animate(double duration) { animationDurations.push_back(duration); }

  void reset() { *this = Display(); }

 private:
  std::vector<Window*> _windows;
};

}  // namespace PlatformWeb
