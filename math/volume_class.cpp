#include "math/volume_class.h"

#include <cstddef>
#include <vector>

namespace Math {

namespace {

// Every registered class in registration order, and the callbacks that see
// each of them. Written only during start-up on the main thread.
std::vector<kwVolumeClass*>& registeredClasses() {
  static std::vector<kwVolumeClass*> classes;
  return classes;
}

std::vector<kwVolumeClassCallback>& classCallbacks() {
  static std::vector<kwVolumeClassCallback> callbacks;
  return callbacks;
}

}  // namespace

bool kwVolumeClass::isOfType(const kwVolumeClass* type) const {
  for (const kwVolumeClass* c = this; c != nullptr; c = c->_parent) {
    if (c == type) return true;
  }
  return false;
}

void kwRegisterVolumeClass(kwVolumeClass* cls) {
  if (cls == nullptr || cls->_registered) return;
  if (cls->_parent != nullptr) kwRegisterVolumeClass(cls->_parent);
  // The parent's post-registration step may have registered this class.
  if (cls->_registered) return;
  cls->_registered = true;

  if (kwVolumeClass* parent = cls->_parent) {
    kwVolumeClass** link = &parent->_firstChild;
    while (*link != nullptr) link = &(*link)->_nextSibling;
    *link = cls;
  }
  registeredClasses().push_back(cls);

  // Index loop: a callback may register further classes, which appends.
  const std::vector<kwVolumeClassCallback>& callbacks = classCallbacks();
  for (std::size_t i = 0; i < callbacks.size(); ++i) callbacks[i](cls);

  if (cls->_postRegister != nullptr) cls->_postRegister();
}

void kwAddVolumeClassCallback(kwVolumeClassCallback callback) {
  classCallbacks().push_back(callback);
  const std::vector<kwVolumeClass*>& classes = registeredClasses();
  for (std::size_t i = 0; i < classes.size(); ++i) callback(classes[i]);
}

}  // namespace Math
