/*
 * Checks how attributes attach to classes and to fields, and what a capacity attribute does to the
 * values a field creates. Shelf carries a class attribute changed by a callback and SubShelf
 * carries a different one, so lookups with and without inheritance give different answers. The
 * last test first reads the attribute from the field, then creates a Shelf through its meta and
 * looks at the capacities its containers start with. The class metas are shared between the tests,
 * which read their attribute lists but do not change them.
 */
#include <gtest/gtest.h>

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"

KW_OBJECT_SYSTEM_ENVIRONMENT();

using namespace Core;

namespace {

// Registration runs this on the attribute made for Shelf. A new attribute starts with _value true,
// so reading false back later shows that the callback ran.
void notInherited(kwDataInheritanceAttribute* attribute) { attribute->_value = false; }

// Fields that create their values: two carry a capacity, one does not.
#define KW_FIELDS_Shelf(F)                                                                          \
  F(_items, kwObjectRefMetaField, kwRefersTo<kwIntList>(), kwConstruct(), kwDestruct(), kwCapacity{10}) \
  F(_index, kwObjectRefMetaField, kwRefersTo<kwStringIntHashTable>(), kwConstruct(), kwDestruct(),     \
    kwCapacity{16})                                                                                 \
  F(_spare, kwObjectRefMetaField, kwRefersTo<kwIntList>(), kwConstruct(), kwDestruct())

class Shelf : public kwObject {
  KW_CLASS(Shelf, kwObject, KW_FIELDS_Shelf)
  kwIntList* _items;
  kwStringIntHashTable* _index;
  kwIntList* _spare;
};
KW_REGISTER_CLASS(Shelf, KW_FIELDS_Shelf, kwClassAttribute<kwDataInheritanceAttribute>{&notInherited})

class SubShelf : public Shelf {
  KW_CLASS(SubShelf, Shelf, KW_NO_FIELDS)
};
// The marker gives SubShelf a filled list of its own, so a lookup without inheritance has
// something to search and must still miss the parent's attribute.
KW_REGISTER_CLASS(SubShelf, KW_NO_FIELDS, kwClassAttribute<kwRuntimeAttribute>{})

TEST(Attributes, ClassAttributesAreFoundOnTheClassAndThroughItsAncestors) {
  kwMetaObject* shelf = Shelf::getClassMetaSafe();
  kwMetaObject* sub = SubShelf::getClassMetaSafe();
  kwMetaObject* inheritance = kwDataInheritanceAttribute::getClassMetaSafe();

  auto* own = static_cast<kwDataInheritanceAttribute*>(shelf->getAttribute(inheritance, false));
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->_value);
  EXPECT_EQ(own->getMeta(), inheritance);

  // The subclass has its own list (a marker) and sees the parent's only
  // when asked to inherit.
  EXPECT_EQ(sub->getAttribute(inheritance, false), nullptr);
  // The attribute found here has _value false, yet an inheriting lookup still returns it:
  // getAttribute does not act on that value. The result is the parent's own object, not a copy.
  EXPECT_EQ(sub->getAttribute(inheritance, true), own);
  EXPECT_NE(sub->getAttribute(kwRuntimeAttribute::_classMeta, false), nullptr);
  // The lookup goes up to ancestors, not down, so the marker on SubShelf stays out of sight from
  // Shelf.
  EXPECT_EQ(shelf->getAttribute(kwRuntimeAttribute::_classMeta, true), nullptr);
  EXPECT_EQ(shelf->getAttribute(nullptr, true), nullptr);
}

TEST(Attributes, AttributeClassesCarryTheRuntimeMarkerAndTheirDefaults) {
  for (kwMetaObject* meta : {kwDataInheritanceAttribute::getClassMetaSafe(), kwCapacityAttribute::getClassMetaSafe()}) {
    kwObject* marker = meta->getAttribute(kwRuntimeAttribute::getClassMetaSafe(), false);
    ASSERT_NE(marker, nullptr) << meta->getName().c_str();
    EXPECT_EQ(marker->getMeta(), kwRuntimeAttribute::_classMeta);
  }
  // The marker class carries no marker itself. Its attribute list is null rather than empty, so
  // callers must check before using it.
  EXPECT_EQ(kwRuntimeAttribute::getClassMetaSafe()->getAttributes(), nullptr);
  // Asking again registers nothing more: still one marker.
  kwMetaObject* capacity = kwCapacityAttribute::getClassMetaSafe();
  auto* attributes = dynamic_cast<kwObjectList*>(capacity->getAttributes());
  ASSERT_NE(attributes, nullptr);
  EXPECT_EQ(attributes->getCount(), 1);
  EXPECT_EQ(attributes->getCapacity(), 1);

  auto* inheritance = kwDataInheritanceAttribute::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(inheritance, nullptr);
  EXPECT_TRUE(inheritance->_value);
  inheritance->release();
}

TEST(Attributes, CapacityAttributeSizesTheValuesAFieldCreates) {
  kwMetaObject* meta = Shelf::getClassMetaSafe();
  auto* capacity = static_cast<kwCapacityAttribute*>(Shelf::_itemsMetaField->getAttribute(kwCapacityAttribute::_classMeta));
  ASSERT_NE(capacity, nullptr);
  EXPECT_EQ(capacity->_value, 10);
  EXPECT_EQ(Shelf::_spareMetaField->getAttribute(kwCapacityAttribute::_classMeta), nullptr);
  // An attribute of another class is not a match.
  EXPECT_EQ(Shelf::_itemsMetaField->getAttribute(kwRuntimeAttribute::getClassMetaSafe()), nullptr);

  auto* shelf = static_cast<Shelf*>(meta->createInstance(ObjectSystemEnvironment::pool));
  ASSERT_NE(shelf, nullptr);
  ASSERT_NE(shelf->_items, nullptr);
  ASSERT_NE(shelf->_index, nullptr);
  ASSERT_NE(shelf->_spare, nullptr);
  EXPECT_EQ(shelf->_items->getCapacity(), 10);
  EXPECT_EQ(shelf->_items->getCount(), 0);
  // A list takes the capacity exactly (10), while the hash table only has to offer at least the 16
  // asked for. Without the attribute, _spare is still created but starts with room for nothing.
  EXPECT_GE(shelf->_index->getCapacity(), 16);
  EXPECT_EQ(shelf->_spare->getCapacity(), 0);
  shelf->release();
}

}  // namespace
