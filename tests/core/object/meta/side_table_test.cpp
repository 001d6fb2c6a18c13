/*
 * Checks the extra settings that can be attached to single fields and metas, such as an invalidate
 * function or a pool name, and the pair lists that can hold them. The first test looks at how the
 * class system describes the lists' storage, the second at how a list keeps the pairs it is given.
 * The last sets values on two holders at a time and shows that each answers with its own, and that
 * a null function or an unset name makes the getter return null again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/object/containers/pair_lists.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "tests/support/object_system_environment.h"

KW_OBJECT_SYSTEM_ENVIRONMENT();

using namespace Core;

namespace {

class PlainThing : public kwObject {
  KW_CLASS(PlainThing, kwObject, KW_NO_FIELDS)
};
class Other : public kwObject {
  KW_CLASS(Other, kwObject, KW_NO_FIELDS)
};

}  // namespace

KW_REGISTER_CLASS(PlainThing, KW_NO_FIELDS)
KW_REGISTER_CLASS(Other, KW_NO_FIELDS)

namespace {

struct PairListCase {
  kwMetaObject* (*meta)();
  // Holds the address of the static pointer, not its value, so that the test reads it only after
  // meta() has been called and the class is registered.
  kwMetaField** cell;
  int recordSize;
};

TEST(SideTables, PairListsDescribeTheirElementsAsStructsOfTheRecord) {
  const PairListCase cases[] = {
      {&kwMetaFunctionPairList::getClassMetaSafe, &kwMetaFunctionPairList::_dataMetaField,
       static_cast<int>(sizeof(kwMetaObject::kwMetaFunctionPair))},
      {&kwMetaObjectPoolNamePairList::getClassMetaSafe, &kwMetaObjectPoolNamePairList::_dataMetaField,
       static_cast<int>(sizeof(kwMetaObject::kwPoolNamePair))},
      {&kwInvFuncPairList::getClassMetaSafe, &kwInvFuncPairList::_dataMetaField,
       static_cast<int>(sizeof(kwMetaField::kwInvFuncPair))},
      {&kwPoolNamePairList::getClassMetaSafe, &kwPoolNamePairList::_dataMetaField,
       static_cast<int>(sizeof(kwMetaField::kwPoolNamePair))},
  };
  // The four lists inherit from kwDataList and redeclare its "_data"; this is the inherited field
  // that theirs must differ from.
  kwMetaField* base = kwDataList::getClassMetaSafe()->getMetaFieldByName("_data");
  for (const PairListCase& c : cases) {
    kwMetaObject* meta = c.meta();
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->getParent(), kwDataList::_classMeta);
    // The cast checks the kind along with the lookup: a field of another kind gives null here just
    // like a missing one.
    auto* data = dynamic_cast<kwMemoryRefMetaField*>(meta->getMetaFieldByName("_data"));
    ASSERT_NE(data, nullptr) << meta->getName().c_str();
    EXPECT_EQ(*c.cell, data);
    // Looking up the shared name through the derived class has to find the derived field, not the
    // one of the parent.
    EXPECT_NE(static_cast<kwMetaField*>(data), base);
    EXPECT_EQ(data->getParentMetaObject(), meta);
    EXPECT_TRUE(data->_destruct);
    ASSERT_NE(data->_memType, nullptr);
    EXPECT_EQ(data->_memType, data->_memTypeRef);
    EXPECT_EQ(data->_memType->getMeta(), kwStructMetaField::_classMeta);
    // The element size must equal the C++ record, since a list that steps through its bytes by any
    // other size would read pairs from the wrong places.
    EXPECT_EQ(data->_memType->getTypeSize(), c.recordSize) << meta->getName().c_str();
  }
  // The base list still describes its bytes as before.
  auto* baseData = static_cast<kwMemoryRefMetaField*>(base);
  EXPECT_EQ(baseData->_memType, kwUnsignedCharMetaField::getGenericMetaFieldSafe());
}

TEST(SideTables, APoolNamePairListHoldsItsNames) {
  auto* list = kwPoolNamePairList::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(list, nullptr);
  kwMetaField* field = kwIntMetaField::getGenericMetaFieldSafe();
  {
    // The local name ends with this block, so the checks after it show that the list keeps the
    // name alive by itself.
    kwStringRef name("SideTablePool");
    ASSERT_EQ(list->append(kwMetaField::kwPoolNamePair{field, name}), 0);
    // A null field is accepted as a key, and the pair stays at the position where it was appended.
    ASSERT_EQ(list->append(kwMetaField::kwPoolNamePair{nullptr, name}), 0);
  }
  ASSERT_EQ(list->getCount(), 2);
  EXPECT_EQ((*list)[0].field, field);
  EXPECT_STREQ((*list)[1].name.c_str(), "SideTablePool");
  list->release();
}

// The two functions are told apart by address alone; the test never calls them.
void invalidateA(kwObject*) {}
void invalidateB(kwObject*) {}

TEST(SideTables, FieldAndMetaPoliciesAreKeptPerHolder) {
  // Uses separate instances and not the shared generic int field, whose settings would stay behind
  // for other users.
  kwMetaField* level = kwIntMetaField::instantiateFromPool(ObjectSystemEnvironment::pool);
  kwMetaField* other = kwIntMetaField::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(level, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(level->getInvFunction(), nullptr);
  level->setInvFunction(&invalidateA);
  other->setInvFunction(&invalidateB);
  // Set after the other field has its own entry, so this must replace level's function from
  // invalidateA to invalidateB and not add a second answer.
  level->setInvFunction(&invalidateB);
  EXPECT_EQ(level->getInvFunction(), &invalidateB);
  other->setInvFunction(nullptr);
  EXPECT_EQ(other->getInvFunction(), nullptr);

  EXPECT_EQ(level->getPoolName(), nullptr);
  level->setPoolName(kwStringRef("First"));
  level->setPoolName(kwStringRef("Second"));
  ASSERT_NE(level->getPoolName(), nullptr);
  EXPECT_STREQ(level->getPoolName()->c_str(), "Second");
  // A default-constructed name removes the setting: the getter returns null, not a pointer to a
  // name without text.
  level->setPoolName(kwStringRef());
  EXPECT_EQ(level->getPoolName(), nullptr);
  level->release();
  other->release();

  // Metas: sorted function tables and the pool names.
  kwMetaObject* plain = PlainThing::getClassMetaSafe();
  kwMetaObject* otherMeta = Other::getClassMetaSafe();
  // Each meta gets the other's function, so an answer taken from the wrong holder would be
  // noticed.
  plain->setSaveMetaFunction(&Other::getClassMetaSafe);
  otherMeta->setSaveMetaFunction(&PlainThing::getClassMetaSafe);
  EXPECT_EQ(plain->getSaveMetaFunction(), &Other::getClassMetaSafe);
  EXPECT_EQ(otherMeta->getSaveMetaFunction(), &PlainThing::getClassMetaSafe);
  kwStringRef pool("Named");
  plain->setPoolName(&pool);
  ASSERT_NE(plain->getPoolName(), nullptr);
  EXPECT_STREQ(plain->getPoolName()->c_str(), "Named");
  EXPECT_EQ(otherMeta->getPoolName(), nullptr);
  plain->setPoolName(nullptr);
  EXPECT_EQ(plain->getPoolName(), nullptr);
  plain->setSaveMetaFunction(nullptr);
  EXPECT_EQ(plain->getSaveMetaFunction(), nullptr);
  // Removing one meta's entry must leave the neighbour's in place and still findable.
  EXPECT_EQ(otherMeta->getSaveMetaFunction(), &PlainThing::getClassMetaSafe);
}

}  // namespace
