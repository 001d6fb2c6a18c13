#include "components/physics/world/collision_message.h"

#include "framework/entity/entity.h"

KW_REGISTER_CLASS(CollisionMessage, KW_FIELDS_CollisionMessage)

void CollisionMessage::setOtherEntity(Entity* entity) {
  if (entity != nullptr) Core::kwObjectAddRef(entity);
  Core::kwObjectRelease(_otherEntity);
  _otherEntity = entity;
}

void CollisionMessage::userRelease() {
  Core::kwObjectReleaseAndClear(_otherEntity);
  Core::kwObjectReleaseAndClear(_normal);
  Core::kwObjectReleaseAndClear(_worldPos);
  _otherBody = nullptr;
  Message::userRelease();
}
