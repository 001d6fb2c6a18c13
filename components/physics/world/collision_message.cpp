/*
 * Holds the reference counting of the collision message and the natives through which scripts read
 * and write it. The entity and the two vectors are counted: a setter takes the new reference
 * before dropping the old, and userRelease gives back whatever is still held. The other body is
 * reached through its own accessors and is not released here.
 */
#include "components/physics/world/collision_message.h"

#include "framework/bindings/native_arguments.h"
#include "framework/entity/entity.h"
#include "script/bindings/binding_support.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

CollisionMessage* message(DotNet::DotNetMethodCall* call) { return thisOf<CollisionMessage>(call); }

// A counted store of a script vector (or null) into a field.
void storeVector(Vector3*& field, Vector3* value) {
  // The new value is counted first because it may be the object already held: with one reference
  // the count goes 1, 2, 1, whereas releasing first would destroy it before it is stored again.
  Core::kwObjectAddRef(value);
  Core::kwObjectRelease(field);
  field = value;
}

// The message's own natives (no binding class): null or 0 for a null
// message, setters doing nothing then.
constexpr NativeEntry kCollisionMessageEntries[] = {
    KW_NATIVE("get_OtherEntity", {
      CollisionMessage* m = message(call);
      return returnObject(result, m != nullptr ? m->_otherEntity : nullptr);
    }),
    KW_NATIVE("set_OtherEntity", {
      if (CollisionMessage* m = message(call)) m->setOtherEntity(objectOf<Entity>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_OtherBody", {
      CollisionMessage* m = message(call);
      return returnObject(result, m != nullptr ? m->getOtherBody() : nullptr);
    }),
    KW_NATIVE("set_OtherBody", {
      if (CollisionMessage* m = message(call)) m->setOtherBody(objectOf<Component>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_Normal", {
      CollisionMessage* m = message(call);
      return returnObject(result, m != nullptr ? m->_normal : nullptr);
    }),
    KW_NATIVE("set_Normal", {
      if (CollisionMessage* m = message(call)) storeVector(m->_normal, objectOf<Vector3>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_WorldPos", {
      CollisionMessage* m = message(call);
      return returnObject(result, m != nullptr ? m->_worldPos : nullptr);
    }),
    KW_NATIVE("set_WorldPos", {
      if (CollisionMessage* m = message(call)) storeVector(m->_worldPos, objectOf<Vector3>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_Depth", {
      CollisionMessage* m = message(call);
      return returnFloat(result, m != nullptr ? m->_depth : 0.0f);
    }),
    KW_NATIVE("set_Depth", {
      if (CollisionMessage* m = message(call)) m->_depth = floatOf(call, 1);
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kCollisionMessageNatives, "CollisionMessage", kCollisionMessageEntries);

}  // namespace

// Ties the class to its field list and to the native table above, which is how the file-local
// entries are reached from outside.
KW_REGISTER_CLASS(CollisionMessage, KW_FIELDS_CollisionMessage, KW_BINDING_NATIVES(kCollisionMessageNatives))

void CollisionMessage::setOtherEntity(Entity* entity) {
  // The message shares ownership of the entity, so a handler can read it for as long as the
  // message lives. Passing null just drops the one held.
  if (entity != nullptr) Core::kwObjectAddRef(entity);
  Core::kwObjectRelease(_otherEntity);
  _otherEntity = entity;
}

void CollisionMessage::userRelease() {
  Core::kwObjectReleaseAndClear(_otherEntity);
  Core::kwObjectReleaseAndClear(_normal);
  Core::kwObjectReleaseAndClear(_worldPos);
  // Cleared without a release, unlike the three fields above; adding one would drop a reference
  // this method does not own.
  _otherBody = nullptr;
  // The base class goes last, once this class's own references are gone.
  Message::userRelease();
}
