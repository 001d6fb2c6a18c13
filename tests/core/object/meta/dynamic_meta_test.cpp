#include <gtest/gtest.h>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/dynamic_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// Classes made at run time under engine classes: they share their parent's
// field objects, take their own "_meta" field when they enter the registry,
// and give back only what is theirs when they leave it or are released.

class Marker : public kwObject {
  KW_CLASS(Marker, kwObject, KW_NO_FIELDS)
};
KW_REGISTER_CLASS(Marker, KW_NO_FIELDS)

#define KW_FIELDS_Plinth(F) F(_mark, kwObjectRefMetaField, kwRefersTo<Marker>())
class Plinth : public kwObject {
  KW_CLASS(Plinth, kwObject, KW_FIELDS_Plinth)
  Marker* _mark;
};
KW_REGISTER_CLASS(Plinth, KW_FIELDS_Plinth)

class Gizmo : public kwDynamicObject {
  KW_CLASS_MEMBERS(Gizmo, kwDynamicObject, kwDynamicObject, KW_NO_FIELDS)
};
KW_REGISTER_CLASS(Gizmo, KW_NO_FIELDS, kwOwnMetaField{})

kwMemoryPool* pool() { return ObjectSystemEnvironment::pool; }
kwObjectRefMetaField* markField() { return static_cast<kwObjectRefMetaField*>(Plinth::_markMetaField); }

kwMetaObject* makeClass(const char* name, kwMetaObject* parent) {
  auto* meta = static_cast<kwMetaObject*>(kwDynamicMetaObject::getClassMetaSafe()->createInstance(pool()));
  if (meta == nullptr) return nullptr;
  meta->_name = kwStringRef(name);
  meta->setParent(parent);
  return meta;
}

kwObjectRefMetaField* metaFieldOf(kwMetaObject* meta) {
  return static_cast<kwObjectRefMetaField*>(meta->getMetaFieldByName("_meta"));
}

TEST(DynamicMeta, LeavingTheRegistryTearsDownOnlyTheFieldsTheClassOwns) {
  Marker* inherited = Marker::instantiateFromPool(pool());
  Marker* own = Marker::instantiateFromPool(pool());
  kwMetaObject* plinth = Plinth::getClassMetaSafe();
  markField()->setDefault(static_cast<kwObject*>(inherited));

  kwMetaObject* meta = makeClass("WithdrawnPlinth", plinth);
  ASSERT_NE(meta, nullptr);
  auto* field = kwObjectRefMetaField::instantiateFromPool(pool());
  field->setFieldName("_own");
  field->setDefault(static_cast<kwObject*>(own));
  meta->addField(field);
  field->release();
  meta->finishDynamicRegistration();
  ASSERT_EQ(meta->getMetaField(0), Plinth::_markMetaField);
  EXPECT_EQ(own->getRefCount(), 2u);

  meta->removeFromRegistry();
  // The parent's field is the parent's: its default stays, and its
  // instances still start with it.
  EXPECT_EQ(markField()->getDefaultObject(), inherited);
  Plinth* instance = Plinth::instantiateFromPool(pool());
  EXPECT_EQ(instance->_mark, inherited);
  instance->release();
  // The class's own field gave its default back.
  EXPECT_EQ(field->getDefaultObject(), nullptr);
  EXPECT_EQ(own->getRefCount(), 1u);
  EXPECT_EQ(meta->getRefCount(), 1u);  // the creation reference only
  meta->release();

  markField()->setDefault(static_cast<kwObject*>(nullptr));
  EXPECT_EQ(inherited->getRefCount(), 1u);
  inherited->release();
  own->release();
}

TEST(DynamicMeta, AClassThatNeverRegisteredLeavesItsParentsMetaDefault) {
  kwMetaObject* gizmo = Gizmo::getClassMetaSafe();
  kwObjectRefMetaField* shared = metaFieldOf(gizmo);
  ASSERT_NE(shared, nullptr);
  ASSERT_EQ(shared->getDefaultObject(), gizmo);

  kwMetaObject* meta = makeClass("UnlistedGizmo", gizmo);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(metaFieldOf(meta), shared);  // not registered: still the parent's
  meta->release();

  EXPECT_EQ(shared->getDefaultObject(), gizmo);
  kwObject* instance = gizmo->createInstance(pool());
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->getMeta(), gizmo);
  instance->release();
}

TEST(DynamicMeta, ARegisteredClassHoldsItsParentOnceAndGivesItsOwnMetaFieldBack) {
  kwMetaObject* gizmo = Gizmo::getClassMetaSafe();
  kwObjectRefMetaField* shared = metaFieldOf(gizmo);
  const uint32_t gizmoCount = gizmo->getRefCount();

  kwMetaObject* meta = makeClass("ListedGizmo", gizmo);
  ASSERT_NE(meta, nullptr);
  meta->finishDynamicRegistration();
  kwObjectRefMetaField* own = metaFieldOf(meta);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared);
  EXPECT_EQ(own->getDefaultObject(), meta);
  // The copy took the parent's default and gave it back for its own.
  EXPECT_EQ(gizmo->getRefCount(), gizmoCount);
  kwObject* instance = meta->createInstance(pool());
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->getMeta(), meta);
  instance->release();

  meta->removeFromRegistry();
  EXPECT_EQ(own->getDefaultObject(), nullptr);  // no longer holds its class
  EXPECT_EQ(meta->getRefCount(), 1u);
  meta->release();
  EXPECT_EQ(shared->getDefaultObject(), gizmo);
  EXPECT_EQ(gizmo->getRefCount(), gizmoCount);
}

// A class given up before it registered (a file's class that cannot be
// made) must leave its parent's children: the next class made under the
// same parent links in beside the ones that live.
TEST(DynamicMeta, AReleasedClassLeavesItsParentsChildren) {
  kwMetaObject* plinth = Plinth::getClassMetaSafe();
  const int children = plinth->getChildCount();
  kwMetaObject* kept = makeClass("KeptPlinth", plinth);
  ASSERT_NE(kept, nullptr);
  for (int round = 0; round < 3; ++round) {
    kwMetaObject* dropped = makeClass("DroppedPlinth", plinth);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(plinth->getChildCount(), children + 2);
    dropped->release();
    EXPECT_EQ(plinth->getChildCount(), children + 1);
  }
  kwMetaObject* next = makeClass("NextPlinth", plinth);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(plinth->getChildCount(), children + 2);
  next->release();
  kept->release();
  EXPECT_EQ(plinth->getChildCount(), children);
}

}  // namespace
