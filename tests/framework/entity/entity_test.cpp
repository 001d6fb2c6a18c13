/*
 * Follows the life of an entity's components: adding, the flush that initialises them, removal,
 * replacement and the return to a sub-level. Recording components write their callbacks to a
 * shared log, and the tests compare that log as a whole, so the order of the callbacks is part of
 * what is checked. Adding a component only makes it pending; it comes to life when its entity is
 * in the sub-level and the sub-level is flushed. Tests that care about later steps clear the log
 * after that first flush.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/framework/entity/entity_fixture.h"

KW_REGISTER_CLASS(RecordingComponent, KW_NO_FIELDS)
KW_REGISTER_CLASS(TestScriptComponent, KW_NO_FIELDS, ::Core::kwOwnMetaField{})

std::string RecordingComponent::nameOf(Component* c) {
  // Gives log entries a stable name for any component, with null and unnamed kinds included, so a
  // callback can report its partner without knowing its type.
  if (c == nullptr) return "null";
  if (c->isOfType(RecordingComponent::getClassMetaSafe())) return static_cast<RecordingComponent*>(c)->name;
  if (c->isOfType(TransformComponent::getClassMetaSafe())) return "transform";
  if (c->isOfType(PropertiesComponent::getClassMetaSafe())) return "properties";
  return "component";
}

using Core::kwSmartPointer;

namespace {

using Log = std::vector<std::string>;

// The keys of the entity's table with the component names, by key.
std::string keysOf(const Entity* e) {
  // The sorted map makes the text independent of slot order, which changes when the table grows.
  // Sorting is by text, so a key "10" would come before "2".
  std::map<std::string, std::string> byKey;
  const ComponentHashTable* t = e->_components;
  for (int slot = 0; slot < t->getCapacity(); ++slot) {
    if (Component* c = t->componentAt(slot)) byKey[t->keyAt(slot).c_str()] = RecordingComponent::nameOf(c);
  }
  std::string out;
  for (auto& [k, v] : byKey) out += std::string(out.empty() ? "" : " ") + k + "=" + v;
  return out;
}


TEST_F(EntityLifeTest, AFreshEntityLinksItsComponentsOnlyWhileTheGameRuns) {
  for (bool running : {false, true}) {
    SCOPED_TRACE(running);
    setRunning(running);
    Entity* e = fresh();
    ASSERT_NE(e->_transformComponent, nullptr);
    ASSERT_NE(e->_propertiesComponent, nullptr);
    // Compares two booleans: the back pointer must be set while the game runs and must not be set
    // otherwise.
    EXPECT_EQ(e->_transformComponent->_entity == e, running);
    EXPECT_EQ(e->_propertiesComponent->_entity == e, running);
    // The transform and properties components are held by members of the entity, so the table
    // stays at its smallest size.
    EXPECT_EQ(e->_components->getCapacity(), 1);
    EXPECT_EQ(e->_runtimeFlags, kEntityCanUpdate | kEntityIsMaster | kEntityIsOnScreen);
    EXPECT_EQ(e->_flags, kEntityEnabled);
    EXPECT_EQ(e->_pendingComponentCount, 0u);
  }
}

TEST_F(EntityLifeTest, FlushInitialisesEveryPendingComponentBeforeAnyPostInitialisation) {
  Entity* e = fresh();
  e->addComponent(own("a"));
  e->addComponent(own("b"));
  EXPECT_EQ(keysOf(e), "0=a 1=b");
  // Nothing has been called yet, because adding does not initialise.
  EXPECT_TRUE(entityLog().empty());
  sub.add(e);
  EXPECT_EQ(sub.toFlush, std::vector<Entity*>{e});
  // Two recording components plus the transform and the properties.
  EXPECT_EQ(e->_pendingComponentCount, 4u);
  EXPECT_EQ(std::string(e->_name.c_str()), "Entity");
  sub.flush();
  // The table of two has grown to four slots, where "1" hashes to slot 0
  // and "0" to slot 3: the walks meet b first.
  const Log expected = {"b.init", "a.init", "a.added:b", "b.post", "b.added:a", "a.post",
                        "b.added:transform", "a.added:transform", "b.added:properties", "a.added:properties"};
  EXPECT_EQ(entityLog(), expected);
  EXPECT_EQ(e->_pendingComponentCount, 0u);
  for (Component* c : {static_cast<Component*>(held[0].get()), static_cast<Component*>(held[1].get())}) {
    // The exact comparison also shows that the pending flag has been cleared.
    EXPECT_EQ(c->_flags, kComponentCreated | kComponentInitialized | kComponentPostInitialized | kComponentEnabled);
  }
}

TEST_F(EntityLifeTest, AComponentAddedDuringTheFlushWaitsForTheNextOne) {
  Entity* e = fresh();
  RecordingComponent* a = own("a");
  // Static so that the callback can reach it without a capture; it is assigned again below for
  // every run.
  static RecordingComponent* late = nullptr;
  late = own("late");
  a->onInit = [](RecordingComponent* self) { self->getEntity()->addComponent(late); };
  e->addComponent(a);
  sub.add(e);
  sub.flush();
  // The flush works on what was pending when it began. A component added from an init callback
  // stays pending, and its entity is queued again.
  EXPECT_EQ((late->_flags & kComponentInitialized), 0);
  EXPECT_EQ((late->_flags & kComponentPending), kComponentPending);
  EXPECT_EQ(sub.toFlush, std::vector<Entity*>{e});
  EXPECT_EQ(keysOf(e), "0=a 1=late");
  entityLog().clear();
  sub.flush();
  // The older component hears of the newcomer, but the newcomer is not told about the older one.
  EXPECT_EQ(entityLog(), (Log{"late.init", "a.added:late", "late.post"}));
}

TEST_F(EntityLifeTest, RemovalNotifiesTheOthersDeinitialisesAndRenumbers) {
  Entity* e = fresh();
  RecordingComponent* a = own("a");
  RecordingComponent* b = own("b");
  RecordingComponent* c = own("c");
  for (RecordingComponent* x : {a, b, c}) e->addComponent(x);
  sub.add(e);
  sub.flush();
  entityLog().clear();
  EXPECT_EQ(e->removeComponent(kwSmartPointer<Component>(b)), 0);
  // The others are told while the removed component is still initialised; its own deinit comes
  // last.
  EXPECT_EQ(entityLog(), (Log{"a.removed:b", "c.removed:b", "b.deinit"}));
  EXPECT_EQ(b->_entity, nullptr);
  ASSERT_EQ(sub.toRemove.size(), 1u);
  // The sub-level's list refers to the removed component after the entity has let go of it.
  EXPECT_EQ(sub.toRemove[0].get(), b);
  // The survivors are renumbered in the slot order of the table's copy:
  // c before a.
  EXPECT_EQ(keysOf(e), "0=c 1=a");
  RecordingComponent* d = own("d");
  e->addComponent(d);
  // Renumbering closes the gap, so the next key, 2, cannot collide with a survivor's.
  EXPECT_EQ(keysOf(e), "0=c 1=a 2=d");
}

TEST_F(EntityLifeTest, AddAndRemoveRefuseWhatIsNotTheirs) {
  Entity* e = fresh();
  Entity* other = fresh();
  RecordingComponent* a = own("a");
  EXPECT_EQ(e->addComponent(nullptr), 1);
  // Both calls answer 0 for success and 1 for refusal. A component that already has an owner is
  // refused by a second entity, and a stranger cannot remove it.
  EXPECT_EQ(other->addComponent(a), 0);
  EXPECT_EQ(e->addComponent(a), 1);
  EXPECT_EQ(e->removeComponent(kwSmartPointer<Component>(a)), 1);
  EXPECT_EQ(a->_entity, other);
  EXPECT_EQ(keysOf(other), "0=a");
  EXPECT_EQ(e->removeComponent(kwSmartPointer<Component>()), 1);
}

TEST_F(EntityLifeTest, ASecondTransformReplacesTheFirst) {
  setRunning(true);
  Entity* e = fresh();
  RecordingComponent* a = own("a");
  e->addComponent(a);
  sub.add(e);
  sub.flush();
  entityLog().clear();
  TransformComponent* first = e->_transformComponent;
  // Holds the first transform alive, so its back pointer can still be read after the replacement.
  kwSmartPointer<Component> keep(first);
  TransformComponent* second = TransformComponent::instantiateFromPool(nullptr);
  EXPECT_EQ(e->addComponent(second), 0);
  EXPECT_EQ(e->_transformComponent, second);
  EXPECT_EQ(first->_entity, nullptr);
  // The removal is reported at once. The new transform is not announced here, as no flush has
  // followed.
  EXPECT_EQ(entityLog(), (Log{"a.removed:transform"}));
  Core::kwObjectRelease(second);
}

TEST_F(EntityLifeTest, APendingCountPastTheByteStillFlushes) {
  Entity* e = fresh();
  sub.add(e);
  for (int i = 0; i < 256; ++i) e->addComponent(own("x"));
  // 256 added plus the transform and properties make 258. A count kept in one byte would wrap to
  // 2, so it has to be wider.
  EXPECT_EQ(e->_pendingComponentCount, 258u);
  sub.flush();
  EXPECT_EQ(e->_pendingComponentCount, 0u);
  EXPECT_EQ(e->_components->_hashItemCount, 256);
  EXPECT_TRUE(held.back()->isCreatedAndInitialized());
}

TEST_F(EntityLifeTest, GetComponentSeesUninitialisedOnesOnlyBeforeTheEntityIsLive) {
  Entity* e = fresh();
  RecordingComponent* a = own("a");
  e->addComponent(a);
  const Core::kwMetaObject* meta = RecordingComponent::getClassMetaSafe();
  EXPECT_EQ(e->getComponent(meta), a);
  // Asking for the base class finds a derived component, and here the one in the table is
  // returned, not the transform.
  EXPECT_EQ(e->getComponent(Component::getClassMetaSafe()), a);
  EXPECT_EQ(e->getComponent(TransformComponent::getClassMetaSafe()), e->_transformComponent);
  EXPECT_EQ(e->getComponent(nullptr), nullptr);
  sub.add(e);
  // Once the entity is in a sub-level, a component that still waits for its flush is hidden from
  // the lookup.
  EXPECT_EQ(e->getComponent(meta), nullptr);
  sub.flush();
  EXPECT_EQ(e->getComponent(meta), a);
}

TEST_F(EntityLifeTest, ArchetypeEntitiesTakeNoComponents) {
  Entity* e = fresh();
  Core::kwHandle named;
  // The name given to the handle is what makes this entity an archetype, so it must be registered
  // before the checks.
  Core::kwObjectHandleManager::getInstance()->add(
      named, e, Core::kwHandleName(Core::kwName("ARCHETYPES:/Test"), Core::kwName("Crate")), false);
  EXPECT_TRUE(e->isArchetype());
  EXPECT_EQ(e->addComponent(own("a")), 1);
  EXPECT_EQ(e->removeComponent(kwSmartPointer<Component>(e->_transformComponent)), 1);
  Entity* plain = fresh();
  EXPECT_FALSE(plain->isArchetype());
  // Having a handle is not enough to be an archetype: this entity has one and is not.
  EXPECT_TRUE(plain->hasHandle());
}

TEST_F(EntityLifeTest, EnabledChangesReachTheTableOnly) {
  Entity* e = fresh();
  e->addComponent(own("a"));
  sub.add(e);
  sub.flush();
  entityLog().clear();
  e->setFlag(kEntityEnabled, false);
  e->onEnabledChanged();
  e->setFlag(kEntityEnabled, true);
  e->onEnabledChanged();
  // One entry per change: setFlag changes the bit silently and onEnabledChanged passes the news
  // on.
  EXPECT_EQ(entityLog(), (Log{"a.disabled", "a.enabled"}));
}

TEST_F(EntityLifeTest, RemovalFromTheSubLevelResetsComponentsAndCanBeUndone) {
  Entity* e = fresh();
  RecordingComponent* a = own("a");
  e->addComponent(a);
  sub.add(e);
  sub.flush();
  FakeSubLevel elsewhere;
  elsewhere.level = &level;
  // A notice about another sub-level is ignored, even when it names the same level.
  e->onRemovedFromSubLevel(reinterpret_cast<Level*>(&level), elsewhere.self());
  EXPECT_EQ(e->_subLevel, sub.self());
  entityLog().clear();
  e->onRemovedFromSubLevel(reinterpret_cast<Level*>(&level), sub.self());
  EXPECT_EQ(entityLog(), (Log{"a.deinit"}));
  EXPECT_EQ(e->_subLevel, nullptr);
  // The initialised and post-initialised flags are gone, which lets the next flush run both steps
  // again.
  EXPECT_EQ(a->_flags, kComponentCreated | kComponentEnabled);
  entityLog().clear();
  sub.add(e);
  sub.flush();
  EXPECT_EQ(entityLog(), (Log{"a.init", "a.post", "a.added:transform", "a.added:properties"}));
  EXPECT_TRUE(a->isCreatedAndInitialized());
}

TEST_F(EntityLifeTest, BoundsExistOnlyWhileTheQuerySystemIsActive) {
  Entity* e = fresh();
  sub.add(e);
  EXPECT_EQ(e->_bounds, nullptr);
  level.hasQuery = true;
  level.queryActive = true;
  e->updateBounds();
  ASSERT_NE(e->_bounds, nullptr);
  EXPECT_EQ(level.queryCalls, (Log{"update 0 0"}));
  // The system is still present but inactive, and that alone makes the next update drop the
  // bounds.
  level.queryActive = false;
  e->updateBounds();
  EXPECT_EQ(e->_bounds, nullptr);
}

}  // namespace
