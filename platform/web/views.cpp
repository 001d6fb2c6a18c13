/*
 * Keeps the view tree consistent at both ends of a link. The child's _superview and the parent's
 * _subviews are set and cleared together when a view is attached or detached. Views are held by
 * plain pointers that nothing here deletes.
 */
#include "platform/web/views.h"

#include <algorithm>

namespace PlatformWeb {

View::~View() {
  removeFromSuperview();
  // Subviews are not deleted with their parent, only cut loose; window() would otherwise follow a
  // dead pointer.
  for (View* child : _subviews) child->_superview = nullptr;
}

void View::addSubview(View* view) {
  if (!view || view == this) return;
  // Detaching first keeps a view in one list only, so adding a present child again just moves it
  // to the front.
  view->removeFromSuperview();
  _subviews.push_back(view);
  view->_superview = this;
}

void View::removeFromSuperview() {
  if (!_superview) return;
  std::vector<View*>& siblings = _superview->_subviews;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  _superview = nullptr;
}

void View::bringSubviewToFront(View* view) {
  auto at = std::find(_subviews.begin(), _subviews.end(), view);
  if (at == _subviews.end()) return;
  _subviews.erase(at);
  _subviews.push_back(view);
}

void View::sendSubviewToBack(View* view) {
  auto at = std::find(_subviews.begin(), _subviews.end(), view);
  if (at == _subviews.end()) return;
  _subviews.erase(at);
  _subviews.insert(_subviews.begin(), view);
}

Window* View::window() {
  View* top = this;
  while (top->_superview) top = top->_superview;
  for (Window* window : Display::shared().windows()) {
    if (window == top) return window;
  }
  return nullptr;
}

Display& Display::shared() {
  static Display display;
  return display;
}

void Display::removeWindow(Window* window) {
  _windows.erase(std::remove(_windows.begin(), _windows.end(), window), _windows.end());
}

Window* Display::keyWindow() const {
  for (Window* window : _windows) {
    if (window->key) return window;
  }
  return nullptr;
}

}  // namespace PlatformWeb
