/*
 * Drives the natives of Entity and ExternalEntity the way a script call does and compares the
 * answers with the engine objects behind them. The fixture's call() puts the entity in slot 0 and
 * the other arguments after it; natives that need a generic type go through callNative directly.
 * Entities from live() already sit in the sub-level, while one made with entity() is added and
 * released by the test itself. Several tests run level->onUpdate first, because components join
 * only then. Reference counts are read before, during and after the life of an answer, which shows
 * what the answer itself holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/bindings/entity_bindings.h"
#include "framework/entity/external_entity.h"
#include "math/ray.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/framework/bindings/bindings_fixture.h"

// A component that counts its enable notices.
class kwtestSwitchComponent : public Component {
  KW_CLASS(kwtestSwitchComponent, Component, KW_NO_FIELDS)
 public:
  int enabled = 0;
  // Read as a difference from a saved count, so notices sent while the entity joins the level do
  // not matter.
  int disabled = 0;
  void onEnabled() override { ++enabled; }
  void onDisabled() override { ++disabled; }
};
KW_REGISTER_CLASS(kwtestSwitchComponent, KW_NO_FIELDS)

namespace {

using DotNet::DotNetData;

// Registration order, compared element by element. Natives that share a base name are told apart
// by a number before the suffix, as in print, print1 and print2, so a new overload belongs at its
// registered place and not at the end of the list.
const std::vector<std::string> kEntityNames = {
    "getIsArchetype_Internal", "addComponent_Internal", "addComponentClone_Internal",
    "flushPendingComponents_Internal", "removeComponent_Internal", "getComponent_Internal",
    "getComponents_Internal", "getComponent1_Internal", "getComponents1_Internal", "set_Parent_Internal",
    "setParent_Internal", "setParent1_Internal", "get_Parent_Internal", "addChild_Internal", "addChild1_Internal",
    "removeChild_Internal", "removeChild1_Internal", "getNumChildren_Internal", "getChild_Internal",
    "getChildren_Internal", "get_Master_Internal", "get_Instance_Internal", "get_Level_Internal",
    "handleMessage_Internal", "respondsToMessage_Internal", "print_Internal", "print1_Internal", "print2_Internal",
    "setRotationAngles_Internal", "setRotationAngles1_Internal", "move_Internal", "rotate_Internal",
    "rotateRadians_Internal", "get_EntityTag_Internal", "isClicked_Internal", "clone_Internal",
    "setPositionWrapped_Internal", "setPositionWrapped1_Internal", "getPositionWrapped_Internal",
    "getPositionWrapped1_Internal", "setOrientationWrapped_Internal", "setOrientationWrapped1_Internal",
    "getOrientationWrapped_Internal", "getOrientationWrapped1_Internal", "setRotationAnglesWrapped_Internal",
    "setRotationAnglesWrapped1_Internal", "getRotationAnglesWrapped_Internal", "getRotationAnglesWrapped1_Internal",
    "setScaleWrapped_Internal", "setScaleWrapped1_Internal", "getScaleWrapped_Internal",
    "getScaleWrapped1_Internal", "moveWrapped_Internal", "moveWrapped1_Internal", "rotateWrapped_Internal",
    "lookAtWrapped_Internal", "lookAtWrapped1_Internal", "rotateTowardsWrapped_Internal",
    "rotateTowardsWrapped1_Internal", "getTransformAxesWrapped_Internal", "getTransformWrapped_Internal",
    "getTransformWrapped1_Internal", "setTransformWrapped_Internal", "setTransformWrapped1_Internal",
    "getWorldAxesWrapped_Internal", "getRayIntersectionWrapped_Internal", "get_TransformComponent_Internal",
    "get_PropertiesComponent_Internal", "get_Name_Internal", "set_Name_Internal", "get_SubLevel_Internal",
    "get_Bounds_Internal", "get_Enabled_Internal", "set_Enabled_Internal", "get_UpdateOffScreen_Internal",
    "set_UpdateOffScreen_Internal", "get_Static_Internal", "get_IsOnScreen_Internal", "set_IsOnScreen_Internal",
    "get_IsOnScreenThisFrame_Internal", "set_IsOnScreenThisFrame_Internal",
};
const std::vector<std::string> kExternalEntityNames = {
    "get_Entity_Internal", "get_FileName_Internal", "copy_Internal",
};

// Supplies the slot handling that the tests share: the entity as `this`, vectors as arguments and
// vectors read back out of answers.
class EntityBindingsTest : public BindingsTest {
 protected:
  static Core::kwMetaObject* meta() { return Entity::getClassMetaSafe(); }
  NativeAnswer call(Entity* e, const char* name, std::vector<DotNetData> arguments = {}) {
    // Slot 0 is `this`, so the arguments as written in a test start at slot 1.
    arguments.insert(arguments.begin(), objectSlot(e));
    return callNative(meta(), name, arguments);
  }
  static DotNetData vector(float x, float y, float z) {
    Vector3* v = DotNetPools::getInstance()->allocateVector3();
    v->_storage = Math::kwVec3f(x, y, z);
    DotNetData slot = objectSlot(v);
    // The slot has its own reference by now, so giving back the allocation's leaves the vector
    // alive exactly as long as the slot and its copies.
    Core::kwObjectRelease(v);
    return slot;
  }
  // Returns the vector by value, so the answer may be a temporary that ends with the calling
  // statement.
  static Math::kwVec3f vectorOf(const NativeAnswer& answer) {
    auto* v = dynamic_cast<Vector3Const*>(answer.object());
    // EXPECT, because gtest's ASSERT macros need a function that returns void. The odd fallback
    // value then makes the caller's comparison fail too, instead of reading through null.
    EXPECT_NE(v, nullptr);
    return v != nullptr ? v->_storage : Math::kwVec3f(-999.0f, -999.0f, -999.0f);
  }

};

// Compares each coordinate within 1e-4, which absorbs float rounding from the scales and
// rotations; `what` names the failing step in the output.
void expectVector(const Math::kwVec3f& actual, float x, float y, float z, const char* what) {
  EXPECT_NEAR(actual.x, x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, z, 1e-4f) << what;
}

TEST_F(EntityBindingsTest, NamesInOrder) {
  EXPECT_EQ(nativeNames(meta()), kEntityNames);
  EXPECT_EQ(nativeNames(ExternalEntity::getClassMetaSafe()), kExternalEntityNames);
}

// Without an entity in slot 0 a native with a result stores its empty
// value (the generic component natives the int 0) and one without does
// nothing.
TEST_F(EntityBindingsTest, BadThisGivesEmptyValues) {
  // An empty slot, a number, and a real object that is not an entity: the three ways in which slot
  // 0 can fail to give an entity.
  const std::vector<DotNetData> bad = {DotNetData(), intSlot(7), objectSlot(level)};
  for (const std::string& name : nativeNames(meta())) {
    for (const DotNetData& slot : bad) {
      // Slots 1 and 2 carry usable values, so a neutral answer is owed to slot 0 and not to a
      // missing argument.
      NativeAnswer answer = callNative(meta(), name.c_str(), {slot, vector(1, 2, 3), intSlot(1)});
      expectNeutral(answer, name);
      // These three answer an integer even though the getters normally give objects. The 0 of
      // handleMessage differs from the 1 that a real entity without a handler gives in
      // FlagsNameAndMessages.
      if (name == "getComponent1_Internal" || name == "getComponents1_Internal" || name == "handleMessage_Internal") {
        EXPECT_EQ(answer.typeWord(), kIntWord) << name;
        EXPECT_EQ(answer.result.getInt(), 0) << name;
      }
    }
  }
  for (const std::string& name : nativeNames(ExternalEntity::getClassMetaSafe())) {
    expectNeutral(callNative(ExternalEntity::getClassMetaSafe(), name.c_str(), {objectSlot(level)}), name);
  }
}

// The short forms' spaces: position set in the parent's space and read in
// the world, scale set in the world, rotation angles read in the parent's
// space.
TEST_F(EntityBindingsTest, ShortFormsUseTheirDefaultSpaces) {
  Entity* parent = live(sub, "parent");
  Entity* child = live(sub, "child");
  // The offset of 10 and the scale of 2 make the spaces tell apart: a native that used the wrong
  // one would give different numbers below.
  parent->setPosition(Math::kwVec3f(10, 0, 0), TES_WORLD);
  parent->setScale(Math::kwVec3f(2, 2, 2), TES_WORLD);
  call(child, "setParent1_Internal", {objectSlot(parent), boolSlot(false)});
  // The expected numbers that follow rest on this link, so the test stops here without it.
  ASSERT_EQ(child->getParent(), parent);

  EXPECT_EQ(call(child, "setPositionWrapped_Internal", {vector(1, 0, 0)}).code, 3);
  expectVector(child->getPosition(TES_PARENT), 1, 0, 0, "set position: parent space");
  // The parent's origin plus the scaled offset: 10 + 1 * 2 = 12.
  expectVector(vectorOf(call(child, "getPositionWrapped_Internal")), 12, 0, 0, "get position: world");
  expectVector(vectorOf(call(child, "getPositionWrapped1_Internal", {intSlot(TES_PARENT)})), 1, 0, 0,
               "get position in the parent's space");

  call(child, "setScaleWrapped_Internal", {vector(4, 4, 4)});
  expectVector(child->getScale(TES_WORLD), 4, 4, 4, "set scale: world");
  // World scale 4 under a parent of scale 2 leaves 4 / 2 = 2 in the parent's space.
  expectVector(vectorOf(call(child, "getScaleWrapped1_Internal", {intSlot(TES_PARENT)})), 2, 2, 2, "scale in parent");
  call(child, "setScaleWrapped_Internal", {vector(2, 2, 2)});  // back to unit scale against the parent

  // Angles in radians: the parent turned a quarter about z.
  parent->setRotationAngles(Math::kwVec3f(0, 0, 1.5707964f), TES_WORLD);
  call(child, "setRotationAnglesWrapped_Internal", {vector(0, 0, 0.25f)});
  expectVector(vectorOf(call(child, "getRotationAnglesWrapped_Internal")), 0, 0, 0.25f, "angles: parent space");
  // Both turns are about z, so they add up: 1.5707964 + 0.25 = 1.8207964.
  expectVector(vectorOf(call(child, "getRotationAnglesWrapped1_Internal", {intSlot(TES_WORLD)})), 0, 0, 1.8207964f,
               "angles in the world");

  // A missing vector changes nothing; a space out of range reads as world.
  call(child, "setPositionWrapped_Internal", {intSlot(3)});
  expectVector(child->getPosition(TES_PARENT), 1, 0, 0, "no vector");
  // Read in the parent's space, the same vector would be scaled, turned and shifted by the parent
  // and would not land on x = 20 in the world.
  call(child, "setPositionWrapped1_Internal", {vector(20, 0, 0), intSlot(99)});
  expectVector(child->getPosition(TES_WORLD), 20, 0, 0, "space 99");
}

TEST_F(EntityBindingsTest, ValueResultsAreFreshPooledObjects) {
  Entity* e = live(sub, "values");
  NativeAnswer a = call(e, "getPositionWrapped_Internal");
  NativeAnswer b = call(e, "getPositionWrapped_Internal");
  ASSERT_EQ(a.code, 2);
  EXPECT_NE(dynamic_cast<Vector3Const*>(a.object()), nullptr);  // the read-only twin
  // Both answers are still alive, so two equal positions have to sit in two separate objects.
  EXPECT_NE(a.object(), b.object());
  const uint32_t held = a.object()->getRefCount();
  {
    // A copied slot counts its object once more, and the end of the block takes that reference
    // back.
    DotNetData copy = a.result;
    EXPECT_EQ(a.object()->getRefCount(), held + 1);
  }
  EXPECT_EQ(a.object()->getRefCount(), held);
  EXPECT_NE(dynamic_cast<Quaternion*>(call(e, "getOrientationWrapped_Internal").object()), nullptr);
  EXPECT_NE(dynamic_cast<Matrix44*>(call(e, "getTransformWrapped1_Internal", {intSlot(TES_LOCAL)}).object()), nullptr);

  // The axes are written into the given vectors; a read-only one is left.
  Vector3Const* fixed = DotNetPools::getInstance()->allocateVector3Const();
  // The slots are kept in variables because the native gets copies that point to the same vectors;
  // the written axes are read back through x and y.
  DotNetData x = vector(0, 0, 0), y = vector(0, 0, 0);
  call(e, "getTransformAxesWrapped_Internal", {x, y, objectSlot(fixed), intSlot(TES_WORLD)});
  expectVector(static_cast<Vector3*>(x.getObject())->_storage, 0, 1, 0, "forward axis");
  expectVector(static_cast<Vector3*>(y.getObject())->_storage, 0, 0, 1, "up axis");
  // An axis written here would not be all zeros, so zeros show that the read-only vector was
  // passed over.
  expectVector(fixed->_storage, 0, 0, 0, "read-only");
  Core::kwObjectRelease(fixed);

  NativeAnswer flag = call(e, "get_Enabled_Internal");
  // The type word is checked besides the value, since a script reads the slot by its type.
  EXPECT_EQ(flag.typeWord(), kBoolWord);
  EXPECT_TRUE(flag.result.getBool());
  NativeAnswer count = call(e, "getNumChildren_Internal");
  EXPECT_EQ(count.typeWord(), kIntWord);
  EXPECT_EQ(count.result.getInt(), 0);
}

// Both component getters hand the component out counted, so that a value
// never outlives it; the generic ones take the call's generic argument.
TEST_F(EntityBindingsTest, ComponentsAreHandedOutCounted) {
  FrameComponent* c = nullptr;
  Entity* e = live(sub, "holder", &c);
  // The component joins in this update, so the count saved next already includes what joining
  // adds.
  level->onUpdate(0.0f, LES_Edit);
  const uint32_t before = c->getRefCount();
  {
    NativeAnswer byMeta = call(e, "getComponent_Internal", {objectSlot(FrameComponent::getClassMetaSafe())});
    EXPECT_EQ(byMeta.object(), c);
    EXPECT_EQ(c->getRefCount(), before + 1);
    DotNet::DotNetType type{FrameComponent::getClassMetaSafe(), DotNet::kElementTypeClass};
    // call() has no parameter for a generic type, hence callNative with the entity placed in slot
    // 0 by hand.
    NativeAnswer generic = callNative(meta(), "getComponent1_Internal", {objectSlot(e)}, &type);
    EXPECT_EQ(generic.object(), c);
    // byMeta and generic are both alive here and hold one reference each.
    EXPECT_EQ(c->getRefCount(), before + 2);
    NativeAnswer list = callNative(meta(), "getComponents1_Internal", {objectSlot(e)}, &type);
    auto* components = dynamic_cast<ComponentList*>(list.object());
    ASSERT_NE(components, nullptr);
    EXPECT_EQ(components->getCount(), 1);
    // Only the answer holds the new list, so the list goes away with it.
    EXPECT_EQ(components->getRefCount(), 1u);
    // A type without a class names no component, and the answer is null.
    DotNet::DotNetType simple{nullptr, DotNet::kElementTypeI4 | DotNet::kIsSimple};
    EXPECT_EQ(callNative(meta(), "getComponent1_Internal", {objectSlot(e)}, &simple).object(), nullptr);
  }
  // All answers of the block are gone, the list among them, so nothing they held may remain.
  EXPECT_EQ(c->getRefCount(), before);
  // 1 reports a refusal, here for an empty slot and then for a number in place of a component.
  EXPECT_EQ(call(e, "addComponent_Internal", {DotNetData()}).result.getInt(), 1);
  EXPECT_EQ(call(e, "removeComponent_Internal", {intSlot(4)}).result.getInt(), 1);
}

TEST_F(EntityBindingsTest, FlagsNameAndMessages) {
  Entity* e = entity("switch");
  kwtestSwitchComponent* s = kwtestSwitchComponent::instantiateFromPool(nullptr);
  e->addComponent(s);
  sub->addEntity(e);
  level->onUpdate(0.0f, LES_Edit);
  // Taken after the entity joined, so that only what follows is counted.
  const int disabledBefore = s->disabled;

  // Storing the value the entity already has still refreshes the
  // components.
  e->setFlag(kEntityEnabled, false);
  // The flag is already off at this point. A native that skipped unchanged values would send no
  // notice, and the count would stay where it was.
  call(e, "set_Enabled_Internal", {boolSlot(false)});
  EXPECT_EQ(s->disabled, disabledBefore + 1);
  // A number other than 0 counts as true.
  call(e, "set_Enabled_Internal", {intSlot(2)});
  EXPECT_TRUE(e->isEnabled());

  call(e, "set_UpdateOffScreen_Internal", {boolSlot(true)});
  EXPECT_TRUE(call(e, "get_UpdateOffScreen_Internal").result.getBool());
  call(e, "set_IsOnScreenThisFrame_Internal", {boolSlot(true)});
  EXPECT_TRUE(e->getRuntimeFlag(kEntityIsOnScreenThisFrame));
  EXPECT_FALSE(call(e, "get_Static_Internal").result.getBool());

  call(e, "set_Name_Internal", {textSlot("renamed")});
  NativeAnswer name = call(e, "get_Name_Internal");
  EXPECT_EQ(name.typeWord(), DotNet::kStringTypeWord);
  EXPECT_STREQ(name.result.getString(), "renamed");
  // An empty slot clears the name. EXPECT_STREQ tells null from an empty text, so the getter has
  // to answer a real empty string.
  call(e, "set_Name_Internal", {DotNetData()});
  EXPECT_STREQ(call(e, "get_Name_Internal").result.getString(), "");

  // No handler for the message: 1.
  EntityList* message = EntityList::create(nullptr);
  EXPECT_EQ(call(e, "handleMessage_Internal", {objectSlot(message)}).result.getInt(), 1);
  EXPECT_FALSE(call(e, "respondsToMessage_Internal", {objectSlot(message)}).result.getBool());
  Core::kwObjectRelease(message);

  EXPECT_EQ(call(e, "get_Level_Internal").object(), level);
  EXPECT_EQ(call(e, "get_SubLevel_Internal").object(), sub);
  // The test made both objects itself and gives back its own references here.
  Core::kwObjectRelease(s);
  Core::kwObjectRelease(e);
}

TEST_F(EntityBindingsTest, HierarchyAndClones) {
  Entity* parent = live(sub, "p");
  Entity* child = live(sub, "c");
  call(parent, "addChild_Internal", {objectSlot(child)});
  EXPECT_EQ(call(child, "get_Parent_Internal").object(), parent);
  EXPECT_EQ(call(parent, "getChild_Internal", {intSlot(0)}).object(), child);
  // The parent has one child, so index 5 is past the end and answers null without failing.
  EXPECT_EQ(call(parent, "getChild_Internal", {intSlot(5)}).object(), nullptr);
  NativeAnswer children = call(parent, "getChildren_Internal");
  auto* list = dynamic_cast<EntityList*>(children.object());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getCount(), 1);
  EXPECT_EQ(list->getRefCount(), 1u);
  // The level is no entity and is refused with 1; the real child below gives 0 and loses its
  // parent.
  EXPECT_EQ(call(parent, "removeChild_Internal", {objectSlot(level)}).result.getInt(), 1);
  EXPECT_EQ(call(parent, "removeChild_Internal", {objectSlot(child)}).result.getInt(), 0);
  EXPECT_EQ(child->getParent(), nullptr);

  NativeAnswer clones = call(parent, "clone_Internal", {boolSlot(false)});
  auto* cloned = dynamic_cast<EntityList*>(clones.object());
  ASSERT_NE(cloned, nullptr);
  // The child was unlinked above, so the parent alone is cloned; the list holds one new entity,
  // not the original.
  EXPECT_EQ(cloned->getCount(), 1);
  EXPECT_NE(cloned->getAt(0), parent);
}

TEST_F(EntityBindingsTest, ExternalEntityHandsOutItsEntity) {
  Entity* target = live(sub, "target");
  ExternalEntity* x = ExternalEntity::instantiateFromPool(nullptr);
  x->_entity = target->getHandle();
  x->_fileName = Core::kwStringRef("data:/thing.kwx");
  // Taken after the handle is assigned, so that only the reference held by the answer shows up as
  // a change.
  const uint32_t before = target->getRefCount();
  {
    NativeAnswer got = callNative(ExternalEntity::getClassMetaSafe(), "get_Entity_Internal", {objectSlot(x)});
    EXPECT_EQ(got.object(), target);
    EXPECT_EQ(target->getRefCount(), before + 1);
  }
  EXPECT_EQ(target->getRefCount(), before);
  EXPECT_STREQ(
      callNative(ExternalEntity::getClassMetaSafe(), "get_FileName_Internal", {objectSlot(x)}).result.getString(),
      "data:/thing.kwx");
  ExternalEntity* copy = ExternalEntity::instantiateFromPool(nullptr);
  // The target of the copy is `this` in slot 0 and the source follows in slot 1.
  callNative(ExternalEntity::getClassMetaSafe(), "copy_Internal", {objectSlot(copy), objectSlot(x)});
  EXPECT_STREQ(copy->_fileName.c_str(), "data:/thing.kwx");
  // A plain entity as source: nothing is compared afterwards, the call only has to return.
  callNative(ExternalEntity::getClassMetaSafe(), "copy_Internal", {objectSlot(copy), objectSlot(target)});
  Core::kwObjectRelease(copy);
  Core::kwObjectRelease(x);
}

}  // namespace
