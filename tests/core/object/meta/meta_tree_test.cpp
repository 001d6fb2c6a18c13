/*
 * Checks the tree that class metas form through their parents, and what is worked out from it:
 * child order, subtree walks, ancestor lists, instance sizes and function lookup. Small classes
 * are registered only to give the tree a known shape. Metas live for the whole process, so the
 * shape depends on which classes have been asked for and in what order. The fixture fixes that
 * order for the TreeRoot family before each of its tests.
 */
#include <gtest/gtest.h>

#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_function.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// Root <- A <- A1, Root <- B; Middle <- TreeLeaf for the ancestor list.
class TreeRoot : public kwObject {
  KW_CLASS(TreeRoot, kwObject, KW_NO_FIELDS)
};
class TreeA : public TreeRoot {
  KW_CLASS(TreeA, TreeRoot, KW_NO_FIELDS)
};
class TreeA1 : public TreeA {
  KW_CLASS(TreeA1, TreeA, KW_NO_FIELDS)
};
class TreeB : public TreeRoot {
  KW_CLASS(TreeB, TreeRoot, KW_NO_FIELDS)
};
class Middle : public kwObject {
  KW_CLASS(Middle, kwObject, KW_NO_FIELDS)
};
class TreeLeaf : public Middle {
  KW_CLASS(TreeLeaf, Middle, KW_NO_FIELDS)
};
class Sibling : public Middle {
  KW_CLASS(Sibling, Middle, KW_NO_FIELDS)
};

#define KW_FIELDS_OneByte(F) F(_flag, kwBoolMetaField)
// A single bool makes the rounding visible: the field needs one byte, and the rest of any growth
// over the header is padding.
class OneByte : public kwObject {
  KW_CLASS(OneByte, kwObject, KW_FIELDS_OneByte)
  bool _flag;
};

}  // namespace

KW_REGISTER_CLASS(TreeRoot, KW_NO_FIELDS)
KW_REGISTER_CLASS(TreeA, KW_NO_FIELDS)
KW_REGISTER_CLASS(TreeA1, KW_NO_FIELDS)
KW_REGISTER_CLASS(TreeB, KW_NO_FIELDS)
KW_REGISTER_CLASS(Middle, KW_NO_FIELDS)
KW_REGISTER_CLASS(TreeLeaf, KW_NO_FIELDS)
KW_REGISTER_CLASS(Sibling, KW_NO_FIELDS)
KW_REGISTER_CLASS(OneByte, KW_FIELDS_OneByte)

namespace {

class MetaTree : public ::testing::Test {
 protected:
  // A comes before B because children are listed in the order they were added. The tests then read
  // TreeRoot::_classMeta directly, so registering a child has to bring in its parent too. Running
  // this again before the next test adds no second entry: the root still has two children.
  void SetUp() override {
    TreeA::getClassMetaSafe();
    TreeA1::getClassMetaSafe();
    TreeB::getClassMetaSafe();
  }
};

TEST_F(MetaTree, ChildrenInTheOrderTheyWereAdded) {
  kwMetaObject* root = TreeRoot::_classMeta;
  EXPECT_EQ(root->getChildCount(), 2);
  EXPECT_EQ(root->getChild(0), TreeA::_classMeta);
  EXPECT_EQ(root->getChild(1), TreeB::_classMeta);
  EXPECT_EQ(root->getChild(2), nullptr);
  EXPECT_EQ(TreeB::_classMeta->getChildCount(), 0);
  EXPECT_EQ(TreeB::_classMeta->getChild(0), nullptr);
}

TEST_F(MetaTree, DerivedByIndexWalksTheSubtreeInPreOrder) {
  kwMetaObject* root = TreeRoot::_classMeta;
  // Index 0 is the class itself, and A's whole subtree comes before B: root 0, A 1, A1 2, B 3.
  // Index 4 is past the end and gives null. The hierarchy size of 4 counts the root as well.
  const kwMetaObject* expected[] = {root, TreeA::_classMeta, TreeA1::_classMeta, TreeB::_classMeta, nullptr};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(root->getDerivedByIndex(n), expected[n]) << n;
  EXPECT_EQ(root->getHierarchySize(), 4);
  EXPECT_TRUE(TreeA1::_classMeta->isOfType(root));
  EXPECT_FALSE(TreeB::_classMeta->isOfType(TreeA::_classMeta));
}

TEST(MetaObjectList, IndexWithAncestorsPutsEveryClassAfterItsAncestors) {
  kwMetaObjectList* classes = kwMetaObjectList::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(classes, nullptr);
  kwMetaObjectList& list = *classes;
  EXPECT_EQ(list.getMeta(), kwMetaObjectList::_classMeta);
  EXPECT_EQ(list.getElementType(), kwMetaObject::_classMeta);
  // Looking up a class that is not listed adds it, with its missing ancestors first. From an empty
  // list the chain fills 0 to 2 and TreeLeaf lands at 3; asking again finds it there and adds
  // nothing.
  EXPECT_EQ(list.indexOfWithAncestors(TreeLeaf::getClassMetaSafe()), 3);
  ASSERT_EQ(list.getCount(), 4);
  EXPECT_STREQ(list[0]->_name.c_str(), "__internalObjectBase");
  EXPECT_EQ(list[1], kwObject::_classMeta);
  EXPECT_EQ(list[2], Middle::_classMeta);
  EXPECT_EQ(list[3], TreeLeaf::_classMeta);
  EXPECT_EQ(list.indexOfWithAncestors(TreeLeaf::_classMeta), 3);
  EXPECT_EQ(list.getCount(), 4);
  // A sibling class needs only itself: its ancestors are listed already.
  EXPECT_EQ(list.indexOfWithAncestors(Sibling::getClassMetaSafe()), 4);
  EXPECT_EQ(list.getCount(), 5);
  EXPECT_EQ(list.indexOfWithAncestors(nullptr), -1);
  // The list counts its metas.
  const uint32_t before = TreeLeaf::_classMeta->getRefCount();
  classes->release();
  EXPECT_EQ(TreeLeaf::_classMeta->getRefCount(), before - 1);
}

TEST(MetaObjectLayout, PlatformSizeOfOneByteField) {
  // The same field list gives 12 bytes on one platform and 24 on the other, so a size for a target
  // platform cannot be taken from the host's sizeof.
  kwMetaObject* meta = OneByte::getClassMetaSafe();
  EXPECT_EQ(meta->getPlatformSize(kwPlatformQuern), 12);  // 8 + 1, rounded up to 4
  EXPECT_EQ(meta->getPlatformSize(3), 24);                // header 12, field padded to 16, 17 -> 24
  // The host layout is the host's own.
  EXPECT_EQ(meta->getInstanceSize(), static_cast<int>(sizeof(OneByte)));
  // _flag is field 0, so kwObject puts no field of its own ahead of it.
  EXPECT_EQ(meta->getMetaField(0)->_offset, offsetof(OneByte, _flag));
}

TEST(MetaFunctions, ParentFunctionsAreFoundAndOwnOnesHideThem) {
  // Each record is four words, and only the first is set here, to a number that tells the
  // functions apart. No count is passed on, so the null at the end of the names marks where the
  // records stop. The arrays are static because the metas they are added to outlive this test.
  static const uintptr_t parentRecords[2][4] = {{1, 0, 0, 0}, {2, 0, 0, 0}};
  static const char* const parentNames[] = {"get_Value", "set_Value", nullptr};
  static const uintptr_t childRecords[1][4] = {{3, 0, 0, 0}};
  static const char* const childNames[] = {"get_Value", nullptr};
  TreeRoot::getClassMetaSafe()->addMetaFunctions(parentRecords, parentNames);
  TreeB::getClassMetaSafe()->addMetaFunctions(childRecords, childNames);
  kwMetaObject* child = TreeB::_classMeta;
  ASSERT_NE(child->getMetaFunction("set_Value"), nullptr);
  // set_Value is found in the parent's records (2), while get_Value gives the child's 3 and not
  // the parent's 1.
  EXPECT_EQ(child->getMetaFunction("set_Value")->_functionPointer.words[0], 2u);
  EXPECT_EQ(child->getMetaFunction("get_Value")->_functionPointer.words[0], 3u);
  EXPECT_EQ(child->getMetaFunction("missing"), nullptr);
  // The count and the access by index cover only the functions added to the class itself, although
  // two names can be found through it.
  EXPECT_EQ(child->getMetaFunctionCount(), 1);
  EXPECT_EQ(child->getMetaFunctionByIndex(1), nullptr);
}

}  // namespace
