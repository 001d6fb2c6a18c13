/*
 * Drives class registration and observes its effects: the order in which parents and referenced
 * classes register, when the callbacks run, and how metas and fields are numbered and renumbered.
 * The callbacks record what they see in file-level variables that the tests read back. A class
 * registers at the first request for its meta and stays registered for later tests, so some tests
 * rely on their classes not having been requested before. The two tests on Outer and Inner work in
 * either order, because both go through Outer first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// Receives one entry for each post-registration callback of Parent, Child and Referenced, in call
// order. A test clears it right before the calls it wants to observe.
std::vector<std::string> gOrder;

void parentPosted() { gOrder.push_back("post Parent"); }
void childPosted() { gOrder.push_back("post Child"); }
void referencedPosted() { gOrder.push_back("post Referenced"); }

// A declaration is enough for the pointer in Child. The registrations come after the full
// definitions of the classes.
class Referenced;

// Child derives from Parent and refers to Referenced: Parent registers
// first, Referenced right after Child; the post-registration callbacks run
// in finish order (Parent, Referenced, Child) at the outermost end.
class Parent : public kwObject {
  KW_CLASS(Parent, kwObject, KW_NO_FIELDS)
};
#define KW_FIELDS_Child(F)                                                   \
  F(_count, kwIntMetaField, kwDefault(7))                                    \
  F(_target, kwObjectRefMetaField, kwRefersTo<Referenced>(), kwNotCounted())
class Child : public Parent {
  KW_CLASS(Child, Parent, KW_FIELDS_Child)
  int32_t _count;
  Referenced* _target;
};
class Referenced : public kwObject {
  KW_CLASS(Referenced, kwObject, KW_NO_FIELDS)
};

// Outer refers to Inner; Inner's post-registration callback must wait for
// the outermost registration (Outer's), which has finished Outer by then.
class Inner;
#define KW_FIELDS_Outer(F) F(_inner, kwObjectRefMetaField, kwRefersTo<Inner>())
class Outer : public kwObject {
  KW_CLASS(Outer, kwObject, KW_FIELDS_Outer)
  Inner* _inner;
};
class Inner : public kwObject {
  KW_CLASS(Inner, kwObject, KW_NO_FIELDS)
};
int gInnerPosted = 0;
bool gOuterFinishedWhenInnerPosted = false;
void innerPosted() {
  ++gInnerPosted;
  // Outer's meta must exist when this runs, so Inner may not be registered on its own before
  // Outer. The tests keep to this by requesting Outer first.
  gOuterFinishedWhenInnerPosted = Outer::_classMeta->hasProperty(kwMetaRegistrationFinished);
}

// Three classes for renumbering: Gone (removed), Kept <- KeptChild.
#define KW_FIELDS_Gone(F) F(_g, kwIntMetaField)
class Gone : public kwObject {
  KW_CLASS(Gone, kwObject, KW_FIELDS_Gone)
  int32_t _g;
};
#define KW_FIELDS_Kept(F) F(_k, kwIntMetaField)
class Kept : public kwObject {
  KW_CLASS(Kept, kwObject, KW_FIELDS_Kept)
  int32_t _k;
};
#define KW_FIELDS_KeptChild(F) F(_c, kwIntMetaField)
// Has one inherited field, _k, and one of its own, _c, so renumbering can be checked for both
// cases.
class KeptChild : public Kept {
  KW_CLASS(KeptChild, Kept, KW_FIELDS_KeptChild)
  int32_t _c;
};

class Counted1 : public kwObject {
  KW_CLASS(Counted1, kwObject, KW_NO_FIELDS)
};
// The callback test relies on this class and Counted1 both being new when it requests Counted2; an
// earlier request would change its count.
class Counted2 : public Counted1 {
  KW_CLASS(Counted2, Counted1, KW_NO_FIELDS)
};

// A kind of the test's own.
class TestKind : public kwIntMetaField {
  KW_FIELD_KIND(TestKind, kwIntMetaField, KW_NO_FIELDS)
  TestKind() = default;
};

}  // namespace

// The unnamed namespace is closed for the registrations and reopened after them. Every class is
// complete at this point, so a registration can refer to one defined after it, as Child does to
// Referenced.
KW_REGISTER_CLASS(Parent, KW_NO_FIELDS, kwPostRegistration{&parentPosted})
KW_REGISTER_CLASS(Child, KW_FIELDS_Child, kwPostRegistration{&childPosted})
KW_REGISTER_CLASS(Referenced, KW_NO_FIELDS, kwPostRegistration{&referencedPosted})
KW_REGISTER_CLASS(Outer, KW_FIELDS_Outer)
KW_REGISTER_CLASS(Inner, KW_NO_FIELDS, kwPostRegistration{&innerPosted})
KW_REGISTER_CLASS(Gone, KW_FIELDS_Gone)
KW_REGISTER_CLASS(Kept, KW_FIELDS_Kept)
KW_REGISTER_CLASS(KeptChild, KW_FIELDS_KeptChild)
KW_REGISTER_CLASS(Counted1, KW_NO_FIELDS)
KW_REGISTER_CLASS(Counted2, KW_NO_FIELDS)
KW_REGISTER_CLASS(TestKind, KW_NO_FIELDS)

namespace {

TEST(Registration, ParentFirstReferencedClassAfterAndHooksInChainOrder) {
  gOrder.clear();
  kwMetaObject* child = Child::getClassMetaSafe();
  ASSERT_NE(child, nullptr);
  // The parentheses around the vector keep the macro from splitting its arguments at the commas
  // inside the braces.
  EXPECT_EQ(gOrder, (std::vector<std::string>{"post Parent", "post Referenced", "post Child"}));
  EXPECT_LT(Parent::_classMeta->getIndex(), child->getIndex());
  // Indices follow the order in which registration starts: Parent, Child, Referenced. The
  // callbacks above follow the order in which it finishes, so Child comes before Referenced here
  // but after it there.
  EXPECT_LT(child->getIndex(), Referenced::_classMeta->getIndex());
  EXPECT_EQ(child->getParent(), Parent::_classMeta);
  EXPECT_TRUE(child->hasProperty(kwMetaRegistrationFinished));

  // Fields: named, placed, typed, numbered, and in their cells.
  ASSERT_EQ(child->getMetaFieldCount(), 2);
  kwMetaField* count = child->getMetaFieldByName("_count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(Child::_countMetaField, count);
  EXPECT_EQ(count->_offset, offsetof(Child, _count));
  EXPECT_EQ(count->_size, 4);
  // Parent contributes no fields and _count is the first in Child's list, so its index is 0.
  EXPECT_EQ(count->_internalIndex, 0);
  EXPECT_EQ(count->getParentMetaObject(), child);
  EXPECT_EQ(static_cast<kwObjectRefMetaField*>(Child::_targetMetaField)->_metaObject, Referenced::_classMeta);

  // A second request calls nothing.
  gOrder.clear();
  EXPECT_EQ(Child::getClassMetaSafe(), child);
  EXPECT_TRUE(gOrder.empty());
  EXPECT_EQ(kwFindMetaObject("Child"), child);
}

TEST(Registration, ReferencedClassGetsAPlaceholderThatRegistrationFillsInPlace) {
  // Outer's field refers to Inner before Inner registers: the placeholder
  // put into Inner's cell is the meta that Inner's registration completes.
  Outer::getClassMetaSafe();
  auto* field = static_cast<kwObjectRefMetaField*>(Outer::_innerMetaField);
  EXPECT_EQ(field->_metaObject, Inner::_classMeta);
  EXPECT_TRUE(Inner::_classMeta->isComplete());
  EXPECT_STREQ(Inner::_classMeta->_name.c_str(), "Inner");
}

TEST(Registration, NestedPostRegistrationCallbackRunsOnceAtTheOutermostEnd) {
  Outer::getClassMetaSafe();
  // The count is 1 whether this test or an earlier one registered Outer, because a later request
  // does not run the callback again.
  EXPECT_EQ(gInnerPosted, 1);
  EXPECT_TRUE(gOuterFinishedWhenInnerPosted);
  Inner::getClassMetaSafe();
  EXPECT_EQ(gInnerPosted, 1);
}

int gPerMetaCalls = 0;
void countMeta(kwMetaObject*) { ++gPerMetaCalls; }

TEST(Registration, PerMetaCallbackSeesEveryProcessedMetaThenEachNewOne) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  const int processed = registry->getProcessedCount();
  ASSERT_GE(processed, 8);
  // Installing the callback runs it at once for the metas already processed. With 50 of them the
  // counter would go from 0 to 50 here and to 52 after the next registration. The counter must
  // still be 0, so this is the only place that installs countMeta.
  kwAddMetaObjectCallback(&countMeta);
  EXPECT_EQ(gPerMetaCalls, processed);
  Counted2::getClassMetaSafe();  // registers Counted1 and Counted2
  EXPECT_EQ(gPerMetaCalls, processed + 2);
}

TEST(Registration, RemovalRenumbersLaterMetasAndTheirOwnFields) {
  kwMetaObject* gone = Gone::getClassMetaSafe();
  kwMetaObject* kept = Kept::getClassMetaSafe();
  kwMetaObject* keptChild = KeptChild::getClassMetaSafe();
  // The old indices are saved as numbers because getIndex() gives the new ones after the removal.
  const int keptIndex = kept->getIndex();
  const int childIndex = keptChild->getIndex();
  // Only metas behind the removed one move up, so Gone has to come before Kept for the test to
  // mean anything.
  ASSERT_LT(gone->getIndex(), keptIndex);
  kwObjectAddRef(gone);  // keep the meta readable after the registry lets go
  gone->removeFromRegistry();
  EXPECT_EQ(kept->getIndex(), keptIndex - 1);
  EXPECT_EQ(keptChild->getIndex(), childIndex - 1);
  // A field stores the index of its owning class as a number, so it has to be updated with the
  // class. If Kept moves from 40 to 39, this index must become 39 too.
  EXPECT_EQ(Kept::_kMetaField->_parentMetaObjectIndex, keptIndex - 1);
  EXPECT_EQ(KeptChild::_cMetaField->_parentMetaObjectIndex, childIndex - 1);
  // The inherited field is Kept's own object: it follows Kept.
  EXPECT_EQ(keptChild->getMetaField(0), Kept::_kMetaField);
  // The lookup by index has to follow the shift too and must return Kept at its new position.
  EXPECT_EQ(kwGetMetaObjectByIndex(kept->getIndex()), kept);
  EXPECT_EQ(kwFindMetaObject("Gone"), nullptr);
  // Gives back the reference taken before the removal; the meta may not be used after this.
  gone->release();
}

TEST(Registration, ClassWithoutOwnFieldsHasExactlyItsParentsFields) {
  kwMetaObject* meta = Counted2::getClassMetaSafe();
  EXPECT_EQ(meta->getMetaFieldCount(), Counted1::_classMeta->getMetaFieldCount());
}

TEST(Registration, KindGenericFieldIsCreatedOnceAndNumbered) {
  kwMetaField* generic = TestKind::getGenericMetaFieldSafe();
  ASSERT_NE(generic, nullptr);
  EXPECT_EQ(TestKind::getGenericMetaFieldSafe(), generic);
  auto& prototypes = kwMetaField::getRegisteredMetaFields();
  ASSERT_GE(generic->_internalIndex, 0);
  // The internal index of a generic field is its position in the list of prototypes, so the kind
  // can be found by number as well as by name.
  EXPECT_EQ(prototypes[generic->_internalIndex], generic);
  EXPECT_EQ(generic->_typeIndex, generic->_internalIndex);
  EXPECT_EQ(kwFindMetaFieldPrototype("TestKind"), generic);
}

TEST(Registration, MetaAddedOutsideRegistrationIsCountedAsProcessed) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  kwMetaObject* meta = kwMetaObject::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(meta, nullptr);
  meta->_name = kwStringRef("LooseMeta");
  // Saved so that the check holds whether or not the callback test has already run in this
  // process.
  const int calls = gPerMetaCalls;
  meta->addToRegistry();
  // The registry holds its own reference from addToRegistry(), which is why meta can still be used
  // after this release.
  meta->release();
  EXPECT_EQ(registry->getProcessedCount(), registry->getMetaObjectCount());
  EXPECT_EQ(gPerMetaCalls, calls);  // 0 when run alone: the callback may not be installed
  // Adding the meta directly did not run the callbacks, so they are run here by hand. The call
  // must also work when none is installed.
  registry->runMetaObjectCallbacks(meta);
}

}  // namespace
