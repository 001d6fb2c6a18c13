/*
 * Exercises the registered list classes, two registered base classes and the singletons through
 * their class metas. A test gets a meta with getClassMetaSafe(), inspects the parent and fields
 * recorded there, and may then create instances from the shared test pool and release them to
 * compare reference or block counts. The singleton tests share the log gEvents, where the
 * TEST_SERVICE classes write a sign and a letter on creation and release. The auto instance test
 * expects creation to happen inside its own call, so kwSingleton must not have been registered
 * earlier in the process.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/context.h"
#include "core/object/meta/dynamic_object.h"
#include "core/object/registration/class_registration.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

kwMemoryPool* pool() { return ObjectSystemEnvironment::pool; }

// Finds the field by name, so a typed list yields the element kind of its own "_data" and not that
// of its parent. The cast is unchecked: pass only metas whose "_data" is a kwMemoryRefMetaField.
kwMetaField* elementKindOf(kwMetaObject* meta) {
  auto* data = static_cast<kwMemoryRefMetaField*>(meta->getMetaFieldByName("_data"));
  return data != nullptr ? data->_memType : nullptr;
}

TEST(RegisteredLists, TypedListsNameTheirElementKindAndLeaveTheParentsField) {
  kwMetaObject* ints = kwIntList::getClassMetaSafe();
  ASSERT_NE(ints, nullptr);
  // kwDataList::_classMeta can be read directly here because registering kwIntList has registered
  // its parent first.
  EXPECT_EQ(ints->getParent(), kwDataList::_classMeta);
  EXPECT_EQ(elementKindOf(ints), kwIntMetaField::getGenericMetaFieldSafe());
  EXPECT_EQ(elementKindOf(kwDataList::_classMeta), kwUnsignedCharMetaField::getGenericMetaFieldSafe());
  EXPECT_EQ(elementKindOf(kwStringRefList::getClassMetaSafe()), kwStringMetaField::getGenericMetaFieldSafe());
  EXPECT_TRUE(kwContainer::getClassMetaSafe()->isAbstract());
  // The three registered fields, in order.
  EXPECT_EQ(ints->getMetaFieldCount(), 3);
  EXPECT_STREQ(ints->getMetaField(0)->_fieldName.c_str(), "_count");
  EXPECT_EQ(ints->getMetaField(1)->getConstructKind(), kwConstructKindCustom);
  EXPECT_EQ(ints->getMetaField(2), kwIntList::_dataMetaField);
  // Each class has its own static cell and field object, which is why naming int as the element
  // kind here leaves kwDataList at unsigned char.
  EXPECT_NE(kwIntList::_dataMetaField, kwDataList::_dataMetaField);
}

// The element description a typed list works with agrees with the element
// meta field its class names: the same size, the same text of a value and
// the same reading of a text.
template <class List, class T>
void expectElementKindAgrees(std::initializer_list<T> values, std::initializer_list<const char*> texts) {
  kwMetaField* field = elementKindOf(List::getClassMetaSafe());
  ASSERT_NE(field, nullptr);
  const kwElementKind* kind = kwElementKindOf<T>::get();
  EXPECT_EQ(kind->size, field->getTypeSize());
  for (T value : values) {
    char text[64];
    kind->toText(&value, text, sizeof text);
    kwStringRef printed;
    field->valueToString(printed, &value, nullptr);
    EXPECT_STREQ(text, printed.c_str());
  }
  for (const char* text : texts) {
    // Both results start at zero, so a parser that writes nothing for an unreadable text still
    // leaves a defined value to compare.
    T byKind{};
    T byField{};
    kind->parse(&byKind, text);
    field->parseValue(&byField, text, nullptr);
    EXPECT_EQ(byKind, byField) << text;
  }
}

TEST(RegisteredLists, ElementKindsAgreeWithTheirDataFields) {
  // The texts cover a plain number, a leading blank with trailing letters, an empty text, words,
  // an exponent, a hexadecimal prefix and 300, which does not fit an 8-bit element. Only agreement
  // between the two parsers is asserted, not a particular result.
  const auto texts = {"12", " -7x", "", "junk", "300", "1e2", "yes", "0x10"};
  expectElementKindAgrees<kwBoolList, bool>({true, false}, texts);
  // The cast keeps the braced list valid where char is unsigned, since a bare -3 would then be a
  // narrowing conversion.
  expectElementKindAgrees<kwCharList, char>({'a', static_cast<char>(-3)}, texts);
  expectElementKindAgrees<kwUnsignedCharList, unsigned char>({200, 0}, texts);
  expectElementKindAgrees<kwShortList, short>({-32768, 123}, texts);
  expectElementKindAgrees<kwUnsignedShortList, unsigned short>({65535, 1}, texts);
  // The smallest int is formed by subtraction because the literal 2147483648 does not fit a 32-bit
  // int.
  expectElementKindAgrees<kwIntList, int>({-2147483647 - 1, 42}, texts);
  expectElementKindAgrees<kwUnsignedIntList, unsigned int>({4294967295u, 0u}, texts);
  expectElementKindAgrees<kwFloatList, float>({0.25f, -1.5e10f}, texts);
}

TEST(RegisteredLists, ListsMadeByTheirMetaGrowAndFreeTheirBlocks) {
  // Both classes register before the blocks are counted, so anything that registration itself
  // allocates cannot show up as a difference at the end.
  kwIntList::getClassMetaSafe();
  kwStringRefList::getClassMetaSafe();
  // These references keep both texts alive from before the first count until after the last one,
  // so the strings are not part of what the lists must give back.
  kwStringRef keep[2] = {kwStringRef("alpha"), kwStringRef("beta")};
  const size_t before = ObjectSystemEnvironment::pool->liveBlocks();
  kwIntList* list = kwIntList::instantiateFromPool(pool());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getMeta(), kwIntList::_classMeta);
  for (int i = 0; i < 5; ++i) list->append(i * 3);
  EXPECT_EQ(list->getCount(), 5);
  // Growth leaves room to spare: five appends end with a capacity of 8. The element at index 4 is
  // 4 * 3 = 12.
  EXPECT_EQ(list->getCapacity(), 8);
  EXPECT_EQ((*list)[4], 12);
  kwStringRefList* strings = kwStringRefList::instantiateFromPool(pool());
  strings->append("alpha");
  strings->append("beta");
  // Each list has only the reference from its creation, so this release destroys it. The block
  // count returns to its start only if the element blocks are freed along with the list objects.
  list->release();
  strings->release();
  EXPECT_EQ(ObjectSystemEnvironment::pool->liveBlocks(), before);
}

#define KW_FIELDS_Item(F) F(_value, kwIntMetaField)
class Item : public kwNamedObject {
  KW_CLASS(Item, kwNamedObject, KW_FIELDS_Item)
  int32_t _value;
};
KW_REGISTER_CLASS(Item, KW_FIELDS_Item)

TEST(RegisteredLists, ObjectListsCountOrNotAsTheirDataFieldSays) {
  Item* item = Item::instantiateFromPool(pool());
  kwObjectList* counted = kwObjectList::instantiateFromPool(pool());
  kwNonRefCountedObjectList* plain = kwNonRefCountedObjectList::instantiateFromPool(pool());
  ASSERT_NE(counted, nullptr);
  ASSERT_NE(plain, nullptr);
  counted->append(item);
  // The null element moves the item to index 1 and makes the list handle null both when it takes
  // references and when it drops them.
  counted->insert(0, nullptr);
  plain->append(item);
  // One reference comes from instantiateFromPool() and one from the counting list, which makes 2.
  // The plain list adds none, so the item must outlive it.
  EXPECT_EQ(item->getRefCount(), 2u);
  EXPECT_EQ(counted->getElementType(), kwObject::_classMeta);
  counted->release();  // its destruction drops the element's reference
  EXPECT_EQ(item->getRefCount(), 1u);
  plain->release();
  EXPECT_EQ(item->getRefCount(), 1u);
  item->release();
}

TEST(RegisteredLists, NamedObjectListRegistersItsElementClassAndFindsByName) {
  kwMetaObject* meta = kwNamedObjectList::getClassMetaSafe();
  // Nothing in this test asks for kwNamedObject directly. Its meta is there, and complete instead
  // of a placeholder, because the list class names it as its element class.
  ASSERT_NE(kwNamedObject::_classMeta, nullptr);
  EXPECT_TRUE(kwNamedObject::_classMeta->isComplete());
  EXPECT_EQ(meta->getParent(), kwObjectList::_classMeta);
  kwNamedObjectList* list = kwNamedObjectList::instantiateFromPool(pool());
  EXPECT_EQ(list->getElementType(), kwNamedObject::_classMeta);
  Item* a = Item::instantiateFromPool(pool());
  Item* b = Item::instantiateFromPool(pool());
  a->setName("first");
  b->setName("second");
  list->append(a);
  list->append(b);
  EXPECT_EQ(list->findByName("second"), b);
  EXPECT_EQ(list->findByName(a->_name.c_str()), a);
  EXPECT_EQ(list->findByName("third"), nullptr);
  // The list drops its own references first. The test still holds the ones from creation and gives
  // them back afterwards.
  list->release();
  a->release();
  b->release();
}

TEST(RegisteredBases, ContextAndDynamicObjectAreRegisteredBases) {
  EXPECT_FALSE(kwContext::getClassMetaSafe()->isAbstract());
  kwMetaObject* dynamic = kwDynamicObject::getClassMetaSafe();
  EXPECT_TRUE(dynamic->isAbstract());
  // The left operand also registers kwDynamicMetaObject, and || evaluates it first, so _classMeta
  // is set when the right operand reads it. The cast there selects the isOfType() that kwObject
  // offers.
  EXPECT_TRUE(dynamic->isOfType(kwDynamicMetaObject::getClassMetaSafe()) ||
              static_cast<kwObject*>(dynamic)->isOfType(kwDynamicMetaObject::_classMeta));
  EXPECT_EQ(kwDynamicObject::instantiateFromPool(pool()), nullptr);
  kwMetaField* field = dynamic->getMetaFieldByName("_meta");
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->isPersistent());
  EXPECT_EQ(field->getShallowCopyKind(), static_cast<uint32_t>(kwCopySkip));
  EXPECT_EQ(field->getDeepCopyKind(), static_cast<uint32_t>(kwCopySkip));
}

// ---- Singletons ----

std::string gEvents;

// Defines and registers a singleton class that logs its lifetime. Each override writes to gEvents
// before it forwards to kwTSingleton<Name>, so the log shows the order in which the calls begin.
// The forwarding must stay, as the base does the actual work of the singleton.
#define TEST_SERVICE(Name, kName)                        \
  class Name : public kwTSingleton<Name> {               \
    KW_CLASS_VIA(Name, kwSingleton, kwTSingleton<Name>, KW_NO_FIELDS) \
    void userInstantiate(bool fromFile) override {       \
      gEvents += '+';                                    \
      gEvents += kName;                                  \
      kwTSingleton<Name>::userInstantiate(fromFile);     \
    }                                                    \
    void userRelease() override {                        \
      gEvents += '-';                                    \
      gEvents += kName;                                  \
      kwTSingleton<Name>::userRelease();                 \
    }                                                    \
  };                                                     \
  KW_REGISTER_CLASS(Name, KW_NO_FIELDS)
TEST_SERVICE(ServiceA, 'a')
TEST_SERVICE(ServiceB, 'b')
TEST_SERVICE(ServiceX, 'x')
TEST_SERVICE(ServiceY, 'y')

// Two auto instances, pushed at the head: created b first, then a.
kwAutoInstanceNode gAutoA{&ServiceA::getClassMetaSafe, nullptr};
kwAutoInstanceNode gAutoB{&ServiceB::getClassMetaSafe, nullptr};
// The initializer exists for its side effects: the comma operator pushes A and then B before any
// test runs, which leaves B at the head. The nodes are static because the list links them through
// their own next pointer.
[[maybe_unused]] const bool gPushed = (kwPushAutoInstance(&gAutoA), kwPushAutoInstance(&gAutoB), true);

TEST(RegisteredSingletons, AutoInstancesComeWithTheRegistrationOfSingletons) {
  gEvents.clear();
  kwSingleton::getClassMetaSafe();
  EXPECT_EQ(gEvents, "+b+a");
  ServiceA* a = ServiceA::findInstance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getMeta(), ServiceA::_classMeta);
  EXPECT_EQ(a->getMemoryPool(), kwGetMemoryPool(kwPoolIdStatic));
  EXPECT_EQ(ServiceA::getInstance(), a);
  // Then the Core's own, in their fixed order. The file context's instance
  // is there only where the program links its class (start-up's first
  // classes may bring it in), and then in its place after the external
  // reference system.
  std::string order;
  // The live list runs in order of publication, so joining the class names gives the creation
  // order as one string that is easy to compare.
  for (int i = 0; i < kwSingleton::getLiveInstances()->getCount(); ++i) {
    if (!order.empty()) order += ' ';
    order += kwSingleton::getLiveInstances()->getAt(i)->getMeta()->getName().c_str();
  }
  const bool fileContext = order.find("kwFileContext") != std::string::npos;
  EXPECT_EQ(order, std::string("ServiceB ServiceA kwStatisticContext kwExternalReferenceSystem ") +
                       (fileContext ? "kwFileContext " : "") + "kwObjectHandleManager kwMemoryHandleContext");
}

TEST(RegisteredSingletons, ReleasedInReverseOrderOfPublication) {
  kwSingleton::getClassMetaSafe();
  ServiceX::getInstance();
  ServiceY::getInstance();
  // A repeated getInstance() returns the existing instance and must not publish it again; a second
  // entry for X would show up as another "-x" below.
  ServiceX::getInstance();
  gEvents.clear();
  kwReleaseAutoInstances();
  // Publication order was b, a, then x, y, so the reverse is y, x, a, b. The Core's own instances
  // are released as well but write nothing to gEvents.
  EXPECT_EQ(gEvents, "-y-x-a-b");
  EXPECT_EQ(ServiceA::findInstance(), nullptr);
  EXPECT_EQ(kwSingleton::getLiveInstances(), nullptr);
  // A later first call builds a new instance.
  ServiceX* again = ServiceX::getInstance();
  ASSERT_NE(again, nullptr);
  // The live list was dropped with the last release and is made anew here. It holds ServiceX
  // alone, since the auto instances do not come back with it.
  EXPECT_EQ(kwSingleton::getLiveInstances()->getCount(), 1);
}

}  // namespace
