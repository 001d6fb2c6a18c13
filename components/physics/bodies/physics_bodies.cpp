/*
 * Backs weak links to body components with a table from address to serial number. A link reads
 * null once its entry is gone or carries another serial.
 */
#include "components/physics/bodies/physics_bodies.h"

#include <unordered_map>

namespace {

// Every body component alive, with its serial number.
std::unordered_map<const Component*, uint64_t>& liveBodies() {
  static std::unordered_map<const Component*, uint64_t> bodies;
  return bodies;
}
// Starts at 1, leaving 0 to mean no body.
uint64_t gNextSerial = 1;

}  // namespace

KW_REGISTER_CLASS(CharacterControllerComponent, KW_FIELDS_CharacterControllerComponent)

uint64_t PhysicsBodyLink::enroll(Component* body) {
  const uint64_t serial = gNextSerial++;
  liveBodies()[body] = serial;
  return serial;
}

void PhysicsBodyLink::leave(Component* body) { liveBodies().erase(body); }

PhysicsBodyLink::PhysicsBodyLink(Component* body) : _body(body) {
  // Only body components leave the table when released.
  if (body == nullptr || !(body->isOfType(RigidBodyComponent::getClassMetaSafe()) ||
                           body->isOfType(CharacterControllerComponent::getClassMetaSafe()))) {
    _body = nullptr;
    return;
  }
  auto found = liveBodies().find(body);
  // Links to one living body share its serial; only the first link enrolls it.
  _serial = found != liveBodies().end() ? found->second : enroll(body);
}

Component* PhysicsBodyLink::get() const {
  if (_body == nullptr) return nullptr;
  auto found = liveBodies().find(_body);
  // If a body with serial 7 is released and a new one at that address gets 8, the old link
  // compares 8 with 7 and reads null.
  return found != liveBodies().end() && found->second == _serial ? _body : nullptr;
}

Component* PhysicsBodyLink::resolve(Component* body, uint64_t serial) {
  auto found = liveBodies().find(body);
  return found != liveBodies().end() && found->second == serial ? body : nullptr;
}

void RigidBodyComponent::userRelease() {
  // Erasing the entry turns every outstanding link to this body null.
  PhysicsBodyLink::leave(this);
  Component::userRelease();
}

void CharacterControllerComponent::userRelease() {
  PhysicsBodyLink::leave(this);
  Component::userRelease();
}
