#pragma once

#include <set>
#include <utility>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

#include "components/component/component.h"
#include "core/object/containers/smart_pointer.h"
#include "framework/entity/entity.h"


// The physics system's dispatcher: before Bullet processes a pair cache (the
// world's in every internal step, a character's ghost cache when its
// controller asks) it finds the pairs of physics bodies that touch anew.
//
// Contacts are collected, not delivered, while Bullet walks its pair
// arrays: each new touch keeps counted references to both components and
// their entities, and deliverContacts sends the messages after the world's
// step returned, in the order the touches were found. A handler that removes
// bodies or destroys entities therefore never changes an array being
// walked; a touch whose component lost its entity by then is dropped.
//
// A character touches in two pair caches, the world's and its ghost's: the
// touch is collected once per delivery.
//
// A new touch: every contact point of the pair is at most one refresh old
// (the largest point lifetime is 1), or, for the pairs whose algorithms
// rebuild their points at every step and never age them, the pair has
// points now and had none at the previous dispatch of the same cache.
class PyrewellCollisionDispatcher : public btCollisionDispatcher {
 public:
  explicit PyrewellCollisionDispatcher(btCollisionConfiguration* configuration)
      : btCollisionDispatcher(configuration) {}
  ~PyrewellCollisionDispatcher() override;

  void dispatchAllCollisionPairs(btOverlappingPairCache* pairCache, const btDispatcherInfo& info,
                                 btDispatcher* dispatcher) override;

  virtual void onRigidBodyCharacterContact(Component* body, Component* character, btBroadphasePair& pair);
  virtual void onCharacterRigidBodyContact(Component* character, Component* body, btBroadphasePair& pair);
  virtual void onRigidBodyRigidBodyContact(Component* first, Component* second, btBroadphasePair& pair);
  // Two characters touching report nothing.
  virtual void onCharacterCharacterContact(Component* first, Component* second, btBroadphasePair& pair);

  // Sends the collected touches' messages (two per touch, the first
  // component's entity first) and forgets them.
  void deliverContacts();
  // Forgets the collected touches unsent (the world is going).
  void discardContacts() { _pending.clear(); }
  // Touches collected and not yet delivered.
  size_t getPendingContactCount() const { return _pending.size(); }
  // Collision messages sent by every dispatcher of the process.
  static long getDeliveredMessageCount();

 private:
  struct Touch {
    Core::kwSmartPointer<Component> first;
    Core::kwSmartPointer<Component> second;
    Core::kwSmartPointer<Entity> firstEntity;
    Core::kwSmartPointer<Entity> secondEntity;
  };
  using PairKey = std::pair<const void*, const void*>;
  // What one pair cache had touching at its previous dispatch (sorted).
  struct CacheState {
    const btOverlappingPairCache* cache = nullptr;
    std::vector<PairKey> touching;
  };

  // The contact handlers' common step: collects the touch when it is new.
  void collectIfNew(Component* first, Component* second, btBroadphasePair& pair);
  CacheState& stateOf(const btOverlappingPairCache* cache);

  std::vector<Touch> _pending;
  std::vector<CacheState> _caches;
  std::vector<PairKey> _now;                          // filled by the current dispatch
  std::vector<PairKey>* _nowTouching = nullptr;       // _now while a dispatch runs
  const std::vector<PairKey>* _wasTouching = nullptr;  // that cache's pairs of the previous dispatch (sorted)
  btManifoldArray _manifolds;                         // reused by every pair
};
