/*
 * Finds pairs of physics bodies that have begun to touch, and later sends a message to each side.
 * A dispatch walks one pair cache, routes its pairs by body kind to the contact handlers, and
 * collectIfNew weighs a pair's contact points against the list the same cache left at its previous
 * dispatch. Bullet's own processing comes last, so the points examined are those left by earlier
 * processing. New touches wait in _pending, with counted references, until deliverContacts takes
 * the whole list.
 */
#include "components/physics/world/collision_dispatcher.h"

#include <algorithm>

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include "components/component/component.h"
#include "components/physics/bodies/physics_bodies.h"
#include "components/physics/world/collision_message.h"
#include "framework/entity/entity.h"
#include "framework/memory/memory_system.h"

namespace {

enum class BodyKind { kOther, kRigidBody, kCharacter };

// Exact classes only: a derived class or any other component is no body.
BodyKind kindOf(const Component* component) {
  const Core::kwMetaObject* meta = component->getMeta();
  if (meta == RigidBodyComponent::getClassMetaSafe()) return BodyKind::kRigidBody;
  if (meta == CharacterControllerComponent::getClassMetaSafe()) return BodyKind::kCharacter;
  return BodyKind::kOther;
}

// The user pointer is cast without a check, so an object in a dispatched cache must carry either a
// Component or null there. A null at any step gives null, and the dispatch then skips the pair.
Component* componentOf(const btBroadphaseProxy* proxy) {
  if (proxy == nullptr) return nullptr;
  const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
  if (object == nullptr) return nullptr;
  return static_cast<Component*>(object->getUserPointer());
}

long gDeliveredMessages = 0;

void sendCollision(Component* from, Component* other, Entity* otherEntity) {
  auto* message = CollisionMessage::instantiateFromPool(Core::kwGetMemoryPool(kPoolIdPyrewellTemporary));
  // Without a message from the temporary pool this side is not told and the count stays as it was;
  // the touch is not kept for another try.
  if (message == nullptr) return;
  message->setOtherEntity(otherEntity);
  message->setOtherBody(other);
  from->sendMessage(message);
  ++gDeliveredMessages;
  // Drops the reference held since the message was made; a receiver that keeps the message longer
  // needs its own.
  Core::kwObjectRelease(message);
}

}  // namespace

long PyrewellCollisionDispatcher::getDeliveredMessageCount() { return gDeliveredMessages; }

PyrewellCollisionDispatcher::~PyrewellCollisionDispatcher() = default;

// Finds or creates the entry. The reference points into the vector, so it holds only until _caches
// next grows or loses an entry.
PyrewellCollisionDispatcher::CacheState& PyrewellCollisionDispatcher::stateOf(const btOverlappingPairCache* cache) {
  for (CacheState& state : _caches) {
    if (state.cache == cache) return state;
  }
  _caches.push_back(CacheState{cache, {}});
  return _caches.back();
}

void PyrewellCollisionDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairCache,
                                                            const btDispatcherInfo& info, btDispatcher* dispatcher) {
  const int count = pairCache != nullptr ? pairCache->getNumOverlappingPairs() : 0;
  std::vector<PairKey>& now = _now;
  now.clear();
  const std::vector<PairKey> none;
  // This pointer into _caches stays good through the pair loop because entries are added or erased
  // only after it.
  const CacheState* state = nullptr;
  for (const CacheState& c : _caches) {
    if (c.cache == pairCache) state = &c;
  }
  _nowTouching = &now;
  _wasTouching = state != nullptr ? &state->touching : &none;
  btBroadphasePair* pairs = count > 0 ? pairCache->getOverlappingPairArrayPtr() : nullptr;
  for (int i = 0; i < count; ++i) {
    btBroadphasePair& pair = pairs[i];
    Component* a = componentOf(pair.m_pProxy0);
    Component* b = componentOf(pair.m_pProxy1);
    if (a == nullptr || b == nullptr) continue;
    const BodyKind ka = kindOf(a);
    const BodyKind kb = kindOf(b);
    // A pair with a kOther side matches no branch, so it is neither recorded as touching nor
    // reported.
    if (ka == BodyKind::kRigidBody && kb == BodyKind::kRigidBody) {
      onRigidBodyRigidBodyContact(a, b, pair);
    } else if (ka == BodyKind::kRigidBody && kb == BodyKind::kCharacter) {
      onRigidBodyCharacterContact(a, b, pair);
    } else if (ka == BodyKind::kCharacter && kb == BodyKind::kRigidBody) {
      onCharacterRigidBodyContact(a, b, pair);
    } else if (ka == BodyKind::kCharacter && kb == BodyKind::kCharacter) {
      onCharacterCharacterContact(a, b, pair);
    }
  }
  _nowTouching = nullptr;
  _wasTouching = nullptr;
  // What touches now is what the next dispatch of this cache compares
  // with; a cache with nothing touching keeps no entry (ghosts come and go).
  if (now.empty()) {
    _caches.erase(std::remove_if(_caches.begin(), _caches.end(),
                                 [pairCache](const CacheState& c) { return c.cache == pairCache; }),
                  _caches.end());
  } else {
    // The next dispatch looks keys up by binary search, which needs this order. The swap then
    // hands the old list's storage to _now, which is cleared before its next use.
    std::sort(now.begin(), now.end());
    stateOf(pairCache).touching.swap(now);
  }
  btCollisionDispatcher::dispatchAllCollisionPairs(pairCache, info, dispatcher);
}

void PyrewellCollisionDispatcher::onRigidBodyCharacterContact(Component* body, Component* character,
                                                              btBroadphasePair& pair) {
  // Swapped so that the character is always first, and so gets its message first. The pair's key
  // does not depend on this order.
  onCharacterRigidBodyContact(character, body, pair);
}

void PyrewellCollisionDispatcher::onCharacterRigidBodyContact(Component* character, Component* body,
                                                              btBroadphasePair& pair) {
  collectIfNew(character, body, pair);
}

void PyrewellCollisionDispatcher::onRigidBodyRigidBodyContact(Component* first, Component* second,
                                                              btBroadphasePair& pair) {
  collectIfNew(first, second, pair);
}

void PyrewellCollisionDispatcher::onCharacterCharacterContact(Component*, Component*, btBroadphasePair&) {}

void PyrewellCollisionDispatcher::collectIfNew(Component* first, Component* second, btBroadphasePair& pair) {
  // Bullet gives a pair its algorithm while processing the cache, which happens after this walk,
  // so a fresh overlap is examined at the next dispatch at the earliest.
  if (pair.m_algorithm == nullptr || first == nullptr || second == nullptr) return;
  btManifoldArray& manifolds = _manifolds;
  // Algorithms append to the array, so leftovers from the previous pair would be counted as this
  // pair's points.
  manifolds.resize(0);
  pair.m_algorithm->getAllContactManifolds(manifolds);
  int largestLifetime = 0;
  int points = 0;
  for (int m = 0; m < manifolds.size(); ++m) {
    const btPersistentManifold* manifold = manifolds[m];
    points += manifold->getNumContacts();
    for (int p = 0; p < manifold->getNumContacts(); ++p) {
      largestLifetime = std::max(largestLifetime, manifold->getContactPoint(p).getLifeTime());
    }
  }
  if (points == 0) return;
  // Ordering the two proxies gives one key whichever way round the pair is stored. The declared
  // type matters: std::minmax returns references to temporaries here, and PairKey copies them
  // before they die.
  const PairKey key = std::minmax(static_cast<const void*>(pair.m_pProxy0), static_cast<const void*>(pair.m_pProxy1));
  const bool touchedBefore =
      _wasTouching != nullptr && std::binary_search(_wasTouching->begin(), _wasTouching->end(), key);
  // Recorded before the newness test, so that a lasting touch stays in the list and is still known
  // at the next dispatch.
  if (_nowTouching != nullptr) _nowTouching->push_back(key);
  // For example, lifetimes 1 and 6 give a largest of 6, an old touch that gained a point. A
  // largest of 0 is new at the first dispatch that sees it and old at the next, when the key is
  // found.
  const bool isNew = largestLifetime == 1 || (largestLifetime == 0 && !touchedBefore);
  if (!isNew) return;
  Entity* firstEntity = first->getEntity();
  Entity* secondEntity = second->getEntity();
  if (firstEntity == nullptr || secondEntity == nullptr) return;
  // A character's touch is in two caches (the world's and its ghost's, which
  // its controller dispatches): it is reported once.
  if (kindOf(first) == BodyKind::kCharacter || kindOf(second) == BodyKind::kCharacter) {
    // Comparing raw addresses is enough, since the pending touches keep their components alive and
    // no address can be reused meanwhile.
    for (const Touch& touch : _pending) {
      if ((touch.first.get() == first && touch.second.get() == second) ||
          (touch.first.get() == second && touch.second.get() == first)) {
        return;
      }
    }
  }
  _pending.push_back(Touch{Core::kwSmartPointer<Component>(first), Core::kwSmartPointer<Component>(second),
                           Core::kwSmartPointer<Entity>(firstEntity), Core::kwSmartPointer<Entity>(secondEntity)});
}

void PyrewellCollisionDispatcher::deliverContacts() {
  std::vector<Touch> touches;
  // Handlers run against a local list, so a touch collected during delivery goes into the emptied
  // _pending and waits for the next call instead of disturbing this loop.
  touches.swap(_pending);
  for (Touch& touch : touches) {
    // A component removed from its entity meanwhile gets no message.
    if (touch.first->getEntity() != touch.firstEntity.get() || touch.second->getEntity() != touch.secondEntity.get()) {
      continue;
    }
    sendCollision(touch.first.get(), touch.second.get(), touch.secondEntity.get());
    // The first handler may have removed the second component.
    if (touch.second->getEntity() != touch.secondEntity.get() || touch.first->getEntity() != touch.firstEntity.get()) {
      continue;
    }
    sendCollision(touch.second.get(), touch.first.get(), touch.firstEntity.get());
  }
}
