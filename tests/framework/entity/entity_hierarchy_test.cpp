/*
 * Checks the links between entities: parents and children with their placements, masters and their
 * clones, saved handles, and the moves reported to a sub-level. Links are stored as handles, so
 * entities that are looked up or printed by name are first entered with the handle manager. The
 * fixture releases the entities it makes, while clones belong to the list they are returned in and
 * live no longer than their last reference there. Several cases write link fields directly to
 * reach states that the methods refuse to create.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/object/containers/object_list.h"
#include "core/object/handles/object_handle_manager.h"
#include "tests/framework/entity/entity_fixture.h"

#include "framework/entity/external_entity.h"

// A component that keeps a saved handle of another entity.
#define KW_FIELDS_TargetComponent(F) F(_target, Core::kwHandleMetaField, Core::kwRefersTo<Core::kwObject>())
class TargetComponent : public Component {
  KW_CLASS(TargetComponent, Component, KW_FIELDS_TargetComponent)
 public:
  // Being in the field list is what lets the rest of the system see this handle: cloning carries
  // it over and initialisation may point it at another entity.
  Core::kwHandle _target;
};
// Takes the same field list as KW_CLASS above; the two have to agree.
KW_REGISTER_CLASS(TargetComponent, KW_FIELDS_TargetComponent)

using Math::kwVec3f;

namespace {

class EntityHierarchyTest : public EntityLifeTest {
 protected:
  Entity* named(const char* name) {
    Entity* e = fresh();
    Core::kwHandle handle;
    // The handle manager gets the name for lookups, and _name is set separately below because
    // namesOf and the printed tree are compared by it.
    Core::kwObjectHandleManager::getInstance()->add(
        handle, e, Core::kwHandleName(Core::kwName("levels:/Test"), Core::kwName(name)), false);
    e->_name = Core::kwStringRef(name);
    return e;
  }
  static std::vector<std::string> namesOf(Core::kwObjectList* list) {
    std::vector<std::string> out;
    // The cast is unchecked, so the list may hold nothing but entities.
    for (int i = 0; i < list->getCount(); ++i) out.emplace_back(static_cast<Entity*>((*list)[i])->_name.c_str());
    return out;
  }
};

// Compares each axis with a tolerance, since world placements are computed in floating point
// through the parents.
void expectNear(const kwVec3f& a, const kwVec3f& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(EntityHierarchyTest, ParentsCarryTheirChildrenAndKeepWorldPlacementsWhenAsked) {
  setRunning(true);
  Entity* parent = fresh();
  Entity* child = fresh();
  parent->setPosition(kwVec3f(10, 0, 0), TES_PARENT);
  child->setPosition(kwVec3f(1, 2, 3), TES_PARENT);
  // With false the child's own numbers are kept and read relative to the parent, so its world x
  // goes from 1 to 10 + 1 = 11.
  child->setParent(parent, false);
  EXPECT_EQ(child->getParent(), parent);
  EXPECT_EQ(parent->getNumChildren(), 1);
  expectNear(child->getPosition(TES_WORLD), kwVec3f(11, 2, 3));
  parent->setPosition(kwVec3f(20, 0, 0), TES_PARENT);
  // The child was not touched; its world x follows the parent as 20 + 1 = 21.
  expectNear(child->getPosition(TES_WORLD), kwVec3f(21, 2, 3));
  // Detaching with the world placement kept leaves the child where it was.
  child->setParent(nullptr, true);
  EXPECT_EQ(child->getParent(), nullptr);
  EXPECT_EQ(parent->getNumChildren(), 0);
  expectNear(child->getPosition(TES_WORLD), kwVec3f(21, 2, 3));
  // Attaching with it kept turns the placement parent-relative.
  child->setParent(parent, true);
  // World x 21 under a parent at 20 becomes 1 again.
  expectNear(child->getPosition(TES_PARENT), kwVec3f(1, 2, 3));
  // The entity passed is not a child, so the link to the real child must survive. Indexes outside
  // the range from 0 to the count less one give null.
  EXPECT_EQ(parent->removeChild(fresh(), false), 1);
  EXPECT_EQ(parent->getChild(-1), nullptr);
  EXPECT_EQ(parent->getChild(1), nullptr);
  EXPECT_EQ(parent->getChild(0), child);
}

TEST_F(EntityHierarchyTest, AnEntityOrItsDescendantIsNoParentOfIt) {
  Entity* a = fresh();
  Entity* b = fresh();
  Entity* c = fresh();
  b->setParent(a, false);
  c->setParent(b, false);
  // The chain is a, b, c from the top. The next three calls try a under itself, a under its
  // grandchild, and the same kind of loop from the parent's side; each must leave the links as
  // they were.
  a->setParent(a, false);
  a->setParent(c, false);
  b->addChild(a, false);
  EXPECT_EQ(a->getParent(), nullptr);
  EXPECT_EQ(b->getNumChildren(), 1);
  EXPECT_EQ(c->getNumChildren(), 0);
}

TEST_F(EntityHierarchyTest, LinksThatFormALoopStopTheWalksAtTheRepeat) {
  setRunning(true);
  Entity* a = named("a");
  Entity* b = named("b");
  b->setParent(a, false);
  // A damaged file: a names b as its parent and b as its child.
  a->_parent = b->getHandle();
  // Written straight into the fields, because setParent turns down a descendant as parent.
  b->_children->append(a->getHandle());
  a->setPosition(kwVec3f(1, 0, 0), TES_PARENT);
  b->setPosition(kwVec3f(0, 1, 0), TES_PARENT);
  // The walk adds a (1, 0, 0) and its parent b (0, 1, 0), then meets a again and stops, which
  // gives (1, 1, 0).
  expectNear(a->getPosition(TES_WORLD), kwVec3f(1, 1, 0));
  std::string printed;
  a->print(0, true, &printed);
  EXPECT_EQ(printed, "a\n  b\n");
  Core::kwObjectList* clones = Core::kwObjectList::instantiateFromPool(nullptr);
  Entity::clone(a, true, clones);
  EXPECT_EQ(namesOf(clones), (std::vector<std::string>{"a", "b"}));
  Core::kwObjectRelease(clones);
  sub.add(a);
  a->markMoved();
  // The fixture's list drops repeats, so 2 means two different entities, a and b.
  EXPECT_EQ(sub.moved.size(), 2u);
}

TEST_F(EntityHierarchyTest, CloningRecordsInstancesWithTheMaster) {
  Entity* master = named("crate");
  Core::kwObjectList* list = Core::kwObjectList::instantiateFromPool(nullptr);
  Entity::clone(master, false, list);
  // The list holds the clone; this pointer is good only until the entry is removed.
  auto* first = static_cast<Entity*>((*list)[0]);
  // A single instance is kept in one handle on the master, without the flag for several.
  EXPECT_EQ(master->getInstance().getObject(), first);
  EXPECT_FALSE(master->getRuntimeFlag(kEntityMultipleInstances));
  EXPECT_EQ(first->getMaster().getObject(), master);
  EXPECT_EQ(std::string(first->_name.c_str()), "crate");
  // Cloning the instance records the new clone with the master.
  Entity::clone(first, false, list);
  auto* second = static_cast<Entity*>((*list)[1]);
  // The second instance switches the master to its list: the single handle is emptied and both
  // clones are in _instances, in the order they were made. The second one names the crate as its
  // master, not the instance it was cloned from.
  EXPECT_TRUE(master->getRuntimeFlag(kEntityMultipleInstances));
  EXPECT_TRUE(master->_masterOrInstance.isNull());
  ASSERT_EQ(master->_instances->getCount(), 2);
  EXPECT_EQ((*master->_instances)[0].getObject(), first);
  EXPECT_EQ((*master->_instances)[1].getObject(), second);
  EXPECT_EQ(second->getMaster().getObject(), master);
  // Releasing an instance prunes it from the master's list.
  list->remove(0);
  // Removing the entry dropped the last reference to the first clone, so first must not be used
  // from here on.
  EXPECT_EQ(master->_instances->getCount(), 1);
  EXPECT_EQ((*master->_instances)[0].getObject(), second);
  Core::kwObjectRelease(list);
  EXPECT_EQ(master->_instances->getCount(), 0);
  // The flag does not go back once set, even with no instance left.
  EXPECT_TRUE(master->getRuntimeFlag(kEntityMultipleInstances));
}

TEST_F(EntityHierarchyTest, CloningWithChildrenGoesDepthFirst) {
  setRunning(true);
  Entity* root = named("root");
  Entity* first = named("first");
  Entity* grandchild = named("grandchild");
  Entity* second = named("second");
  first->setParent(root, false);
  grandchild->setParent(first, false);
  second->setParent(root, false);
  root->setFlag(kEntityUpdateOffScreen, true);
  root->setFlag(kEntityStatic, true);
  root->setFlag(kEntityEnabled, false);
  root->addComponent(own("a"));
  Core::kwObjectList* list = Core::kwObjectList::instantiateFromPool(nullptr);
  Entity::clone(root, true, list);
  // The first child's whole subtree comes before the second child, and the checks by index below
  // depend on this order.
  ASSERT_EQ(namesOf(list), (std::vector<std::string>{"root", "first", "grandchild", "second"}));
  auto at = [&](int i) { return static_cast<Entity*>((*list)[i]); };
  EXPECT_EQ(at(1)->getParent(), at(0));
  EXPECT_EQ(at(2)->getParent(), at(1));
  EXPECT_EQ(at(3)->getParent(), at(0));
  // The off-screen update flag is not carried over to a clone, while the static flag and the
  // cleared enabled flag are.
  EXPECT_FALSE(at(0)->getFlag(kEntityUpdateOffScreen));
  EXPECT_TRUE(at(0)->getFlag(kEntityStatic));
  EXPECT_FALSE(at(0)->getFlag(kEntityEnabled));
  // Copies of the components, linked to the clone.
  ASSERT_EQ(at(0)->_components->_hashItemCount, 1);
  // The count of 1 is the recording component alone; the transform is held apart in
  // _transformComponent and is checked below.
  Component* copy = at(0)->getComponent(RecordingComponent::getClassMetaSafe());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, held[0].get());
  EXPECT_EQ(copy->_entity, at(0));
  EXPECT_NE(at(0)->_transformComponent, root->_transformComponent);
  EXPECT_EQ(at(0)->_transformComponent->_entity, at(0));
  Core::kwObjectRelease(list);
}

TEST_F(EntityHierarchyTest, InitialisationPointsHandlesOfAMasterAtItsFirstInstance) {
  Entity* master = named("door");
  Core::kwObjectList* list = Core::kwObjectList::instantiateFromPool(nullptr);
  // Two instances are made so that the check can tell the first from a later one.
  Entity::clone(master, false, list);
  Entity::clone(master, false, list);
  Entity* lone = named("lone");
  Entity* holder = fresh();
  TargetComponent* toMaster = TargetComponent::instantiateFromPool(nullptr);
  TargetComponent* toLone = TargetComponent::instantiateFromPool(nullptr);
  toMaster->_target = master->getHandle();
  toLone->_target = lone->getHandle();
  holder->addComponent(toMaster);
  holder->addComponent(toLone);
  // Joining the sub-level and then flushing it takes the holder's components through
  // initialisation, where the handles are adjusted.
  sub.add(holder);
  sub.flush();
  EXPECT_EQ(toMaster->_target.getObject(), (*list)[0]);
  // This entity has no instances, so a handle to it stays as it is.
  EXPECT_EQ(toLone->_target.getObject(), lone);
  // A copy keeps the handle and belongs to no entity.
  Component* copy = Component::clone(toLone);
  EXPECT_EQ(static_cast<TargetComponent*>(copy)->_target.getObject(), lone);
  EXPECT_EQ(copy->_entity, nullptr);
  // The source is already initialised, but the copy starts again with the created flag alone.
  EXPECT_EQ(copy->_flags, kComponentCreated);
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(toMaster), static_cast<Core::kwObject*>(toLone),
                            static_cast<Core::kwObject*>(copy), static_cast<Core::kwObject*>(list)}) {
    // These were made without the fixture's own(), so the test has to give back its references
    // itself.
    Core::kwObjectRelease(o);
  }
}

TEST_F(EntityHierarchyTest, ExternalEntitiesResolveLiveEntitiesOnly) {
  ExternalEntity* reference = ExternalEntity::instantiateFromPool(nullptr);
  // A reference that was never set resolves to null.
  EXPECT_EQ(reference->getEntity(), nullptr);
  Entity* e = named("target");
  reference->_entity = e->getHandle();
  reference->_fileName = Core::kwStringRef("levels:/hub/hub.kwz");
  ExternalEntity* copy = ExternalEntity::instantiateFromPool(nullptr);
  copy->copy(reference);
  Entity* resolved = copy->getEntity();
  EXPECT_EQ(resolved, e);
  // getEntity hands out a reference of its own, which the caller releases.
  Core::kwObjectRelease(resolved);
  EXPECT_EQ(std::string(copy->getFileName().c_str()), "levels:/hub/hub.kwz");
  Core::kwObjectRelease(copy);
  Core::kwObjectRelease(reference);
}

TEST_F(EntityHierarchyTest, MovesAreRecordedForTheEntityAndItsDirectChildren) {
  setRunning(true);
  Entity* a = fresh();
  Entity* b = fresh();
  Entity* c = fresh();
  // There is no sub-level yet to take the record.
  a->setPosition(kwVec3f(1, 0, 0), TES_PARENT);  // no sub-level: nothing recorded
  b->setParent(a, false);
  c->setParent(b, false);
  sub.add(a);
  sub.add(b);
  sub.add(c);
  // Reading the placement ends a change cycle: the next change reports.
  Math::kwMatrix44f placed;
  a->getTransform(placed, TES_WORLD);
  // Joining may have left entries, and as the list drops repeats they would hide what the move
  // adds.
  sub.moved.clear();
  a->move(kwVec3f(0, 1, 0), TES_PARENT);
  // c hangs below b, so it is no direct child of a and is not recorded, although its world
  // placement changes too.
  EXPECT_EQ(sub.moved, (std::vector<Entity*>{a, b}));
}

}  // namespace
