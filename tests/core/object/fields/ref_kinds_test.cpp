/*
 * Checks fields that refer to other objects: which of them hold a count, what shallow and deep
 * copies share, and how a reference becomes a directory index or text and back. Many tests store
 * through Holder's static meta fields and then read Leaf's reference count. A new object starts
 * with one creation reference, so an expected count is that one plus the counted fields that point
 * at it, and a test ends by releasing what it created. Tests that need a directory create
 * FakeServices first and pass a FakeDirectory as the handle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/object/fields/directory_services.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"
#include "tests/core/object/fields/test_pool.h"

using namespace Core;

namespace {

// An untouched or newly built Leaf holds 3, so tests mark an instance by giving it another value.
#define KW_FIELDS_Leaf(F) F(_value, kwIntMetaField, kwDefault(3))
class Leaf : public kwObject {
  KW_CLASS(Leaf, kwObject, KW_FIELDS_Leaf)
  int32_t _value;
};
KW_REGISTER_CLASS(Leaf, KW_FIELDS_Leaf)

class OtherLeaf : public kwObject {
  KW_CLASS(OtherLeaf, kwObject, KW_NO_FIELDS)
};
KW_REGISTER_CLASS(OtherLeaf, KW_NO_FIELDS)

#define KW_FIELDS_Holder(F)                                                                   \
  F(_owned, kwObjectRefMetaField, kwRefersTo<Leaf>())                                         \
  F(_weak, kwObjectRefMetaField, kwRefersTo<Leaf>(), kwNotCounted())                          \
  F(_fresh, kwObjectRefMetaField, kwRefersTo<Leaf>(), kwConstruct(), kwReconstruct())         \
  F(_pair, kwObjectRefArrayMetaField, kwRefersTo<Leaf>(), kwNum{2})                           \
  F(_raw, kwRawRefMetaField)
class Holder : public kwObject {
  KW_CLASS(Holder, kwObject, KW_FIELDS_Holder)
  Leaf* _owned;
  // Holds no count, so it does not keep its Leaf alive; the test must hold a reference for as long
  // as the pointer is in use.
  Leaf* _weak;
  // Filled when the owner is built, and filled with a new Leaf when null is stored, so it does not
  // stay null after a store.
  Leaf* _fresh;
  Leaf* _pair[2];
  void* _raw;
};
KW_REGISTER_CLASS(Holder, KW_FIELDS_Holder)

// A directory of objects in a vector: entry i stands for objects[i]
// (a null slot is a missing entry).
struct FakeEntry {
  // Must equal the entry's position in `entries`, because getEntryIndex returns it without a
  // search.
  int index;
  void* ref;
};
struct FakeDirectory {
  // Entry handles point into this vector, so adding an entry may invalidate the ones handed out
  // before.
  std::vector<FakeEntry> entries;
  kwDirectory* handle() { return reinterpret_cast<kwDirectory*>(this); }
};
class FakeServices : public kwDirectoryServices {
 public:
  FakeServices() { previous = kwSetDirectoryServices(this); }
  ~FakeServices() override { kwSetDirectoryServices(previous); }
  static FakeDirectory* of(kwDirectory* d) { return reinterpret_cast<FakeDirectory*>(d); }
  kwDirEntry* findEntryForObject(kwDirectory* d, const void* address) override {
    for (auto& e : of(d)->entries) {
      if (e.ref == address) return reinterpret_cast<kwDirEntry*>(&e);
    }
    return nullptr;
  }
  // An entry with a null ref counts as missing and gives null. The index must already be in range:
  // it is not compared with the entry count here.
  kwDirEntry* getEntry(kwDirectory* d, int index) override {
    auto& e = of(d)->entries[static_cast<size_t>(index)];
    return e.ref != nullptr ? reinterpret_cast<kwDirEntry*>(&e) : nullptr;
  }
  int getEntryCount(kwDirectory* d) override { return static_cast<int>(of(d)->entries.size()); }
  int getEntryIndex(const kwDirEntry* e) override { return reinterpret_cast<const FakeEntry*>(e)->index; }
  void* getEntryRef(const kwDirEntry* e) override { return reinterpret_cast<const FakeEntry*>(e)->ref; }
  // An object gets one entry at most: a second request gives -1. The index of a new entry is the
  // count before it is added, so an empty directory gives 0.
  int addObjectEntry(kwDirectory* d, kwObject* object, const char*) override {
    if (findEntryForObject(d, object) != nullptr) return -1;
    const int index = static_cast<int>(of(d)->entries.size());
    of(d)->entries.push_back({index, object});
    return index;
  }
  kwDirectoryServices* previous;
};

TEST(ObjectRefKind, StoreRuleCountsOnlyCountedFieldsAndReconstructsOnNull) {
  Holder* holder = Holder::instantiateFromPool(pool());
  ASSERT_NE(holder, nullptr);
  // _fresh was constructed with the owner; its only reference is the field's.
  ASSERT_NE(holder->_fresh, nullptr);
  EXPECT_EQ(holder->_fresh->getRefCount(), 1u);

  Leaf* leaf = Leaf::instantiateFromPool(pool());
  Holder::_ownedMetaField->setValue(holder, &leaf);
  EXPECT_EQ(leaf->getRefCount(), 2u);
  Holder::_weakMetaField->setValue(holder, &leaf);
  EXPECT_EQ(leaf->getRefCount(), 2u);

  Leaf* none = nullptr;
  Leaf* before = holder->_fresh;
  // The pool may hand out the same address again, so a changed value, not the pointer, shows
  // whether the instance is new. `before` is not used after the store, which may destroy it.
  before->_value = 99;
  Holder::_freshMetaField->setValue(holder, &none);
  ASSERT_NE(holder->_fresh, nullptr);
  EXPECT_EQ(holder->_fresh->_value, 3);  // a fresh instance with its defaults

  Holder::_weakMetaField->setValue(holder, &none);
  holder->release();
  EXPECT_EQ(leaf->getRefCount(), 1u);
  leaf->release();
}

TEST(ObjectRefKind, ShallowCopySharesDeepCopyClones) {
  Holder* holder = Holder::instantiateFromPool(pool());
  Leaf* leaf = Leaf::instantiateFromPool(pool());
  leaf->_value = 9;
  Holder::_ownedMetaField->setValue(holder, &leaf);

  // Mode 0 copies the reference and adds a count, giving creation, holder and copy: 3. Mode 1
  // below clones the Leaf instead.
  kwObject* shallow = holder->createCopy(pool(), 0);
  EXPECT_EQ(static_cast<Holder*>(shallow)->_owned, leaf);
  EXPECT_EQ(leaf->getRefCount(), 3u);

  kwObject* deep = holder->createCopy(pool(), 1);
  Leaf* copied = static_cast<Holder*>(deep)->_owned;
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, leaf);
  EXPECT_EQ(copied->_value, 9);
  EXPECT_EQ(copied->getRefCount(), 1u);  // the creation reference was given back
  // Equal although the two Leaf addresses differ: the comparison goes into the referenced objects,
  // so changing the clone's value makes it fail.
  EXPECT_TRUE(holder->equals1(deep));
  copied->_value = 10;
  EXPECT_FALSE(holder->equals1(deep));

  shallow->release();
  deep->release();
  holder->release();
  EXPECT_EQ(leaf->getRefCount(), 1u);
  leaf->release();
}

// A copy of the meta field itself (as a class that gives an inherited field
// a default of its own makes) holds its default object once, in either mode.
TEST(ObjectRefKind, CopiesOfTheFieldHoldTheirDefaultOnce) {
  Leaf* leaf = Leaf::instantiateFromPool(pool());
  kwObjectRefMetaField* field = kwObjectRefMetaField::instantiateFromPool(pool());
  ASSERT_NE(field, nullptr);
  field->setDefault(static_cast<kwObject*>(leaf));
  ASSERT_EQ(leaf->getRefCount(), 2u);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    auto* copy = static_cast<kwObjectRefMetaField*>(field->createCopy(pool(), mode));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDefaultObject(), leaf);
    // Creation, field and copy make 3 in both modes. Mode 1 does not clone the default object,
    // unlike the Leaf held in _owned.
    EXPECT_EQ(leaf->getRefCount(), 3u);
    copy->release();
    EXPECT_EQ(leaf->getRefCount(), 2u);
  }
  field->release();
  EXPECT_EQ(leaf->getRefCount(), 1u);
  leaf->release();
}

TEST(ObjectRefKind, CompareAndEqualityOfReferencedObjects) {
  Holder* a = Holder::instantiateFromPool(pool());
  Holder* b = Holder::instantiateFromPool(pool());
  Leaf* leaf = Leaf::instantiateFromPool(pool());
  Holder::_ownedMetaField->setValue(a, &leaf);
  Holder::_ownedMetaField->setValue(b, &leaf);
  EXPECT_EQ(Holder::_ownedMetaField->compare(a, b), 0);
  OtherLeaf* other = OtherLeaf::instantiateFromPool(pool());
  Holder::_rawMetaField->setValue(a, &other);
  kwObject* otherAsObject = other;
  kwObject* leafAsObject = leaf;
  EXPECT_FALSE(otherAsObject->equals1(leafAsObject));
  for (kwObject* o : std::initializer_list<kwObject*>{a, b, leaf, other}) o->release();
}

TEST(ObjectRefKind, RawFormsWriteDirectoryIndexesAndReadOddIndexesAsNull) {
  FakeServices services;
  FakeDirectory directory;
  Holder* holder = Holder::instantiateFromPool(pool());
  Leaf* leaf = Leaf::instantiateFromPool(pool());
  // Entry 0 is a missing one and leaf sits at 1, so the index written is not zero and index 0 is a
  // null case for the reads below.
  directory.entries = {{0, nullptr}, {1, leaf}};
  Holder::_ownedMetaField->setValue(holder, &leaf);

  uint8_t raw[4];
  EXPECT_EQ(Holder::_ownedMetaField->writeRawField(holder, raw, directory.handle(), 1), 4);
  const uint8_t one[4] = {0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(raw, one, 4), 0);

  Holder* loaded = Holder::instantiateFromPool(pool());
  EXPECT_EQ(Holder::_weakMetaField->readRawField(loaded, raw, directory.handle(), 1), 4);
  EXPECT_EQ(loaded->_weak, leaf);
  EXPECT_EQ(leaf->getRefCount(), 2u);  // the weak field adds none

  kwReportCapture capture;
  // A negative index, a missing entry, one past the end (two entries, so 2) and one far beyond.
  // All four read as null without a report.
  for (int32_t index : {-1, 0, 2, 1 << 30}) {
    std::memcpy(raw, &index, 4);
    Holder::_weakMetaField->readRawField(loaded, raw, directory.handle(), 0);
    EXPECT_EQ(loaded->_weak, nullptr) << index;
  }
  EXPECT_EQ(capture.reports().size(), 0u);
  loaded->release();
  holder->release();
  leaf->release();
}

TEST(ObjectRefKind, ObjectMissingFromDirectoryIsReportedWithEitherText) {
  FakeServices services;
  FakeDirectory directory;
  Holder* holder = Holder::instantiateFromPool(pool());
  Leaf* leaf = Leaf::instantiateFromPool(pool());
  Holder::_ownedMetaField->setValue(holder, &leaf);

  kwReportCapture capture;
  capture.result = 1;
  uint8_t raw[4];
  Holder::_ownedMetaField->writeRawField(holder, raw, directory.handle(), 0);
  int32_t written;
  std::memcpy(&written, raw, 4);
  EXPECT_EQ(written, -1);
  // A field without an owner class gives the short text. (Not the generic
  // field: a class whose blocks hold object references names itself its
  // owner, so in one program that depends on the order of the tests.)
  kwObjectRefMetaField* unowned = kwObjectRefMetaField::instantiateFromPool(pool());
  ASSERT_NE(unowned, nullptr);
  unowned->writeRawFieldMem(&leaf, raw, directory.handle(), 0);
  unowned->release();
  const auto reports = capture.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(capture.breaks(), 2);
  const std::string& full = reports[0].text;
  EXPECT_NE(full.find("Holder->_owned(kwObjectRefMetaField)->writeRawFieldMem()0x"), std::string::npos) << full;
  EXPECT_NE(full.find(", Not in directory\nDid you modify the object after adding it to the directory?"), std::string::npos);
  const std::string& shortText = reports[1].text;
  // The class name is 20 characters long, so the first "->" stands right after it and no owner or
  // field name comes before.
  EXPECT_EQ(shortText.find("->"), shortText.find("kwObjectRefMetaField->writeRawFieldMem()0x") + 20) << shortText;
  EXPECT_NE(shortText.find(", Not in directory\nDid you modify an object after adding it to the directory?"),
            std::string::npos);
  holder->release();
  leaf->release();
}

TEST(ObjectRefKind, ArrayTextFormOpensAndClosesRunsWithTwoBraces) {
  FakeServices services;
  FakeDirectory directory;
  Leaf* leaf = Leaf::instantiateFromPool(pool());
  directory.entries = {{0, leaf}};
  kwMetaField* field = kwObjectRefMetaField::getGenericMetaFieldSafe();
  void* one[1] = {leaf};
  kwStringRef out;
  // The label is padded to the given width: "ab" and two blanks make 4. A run of one has single
  // braces.
  field->arrayToString(out, one, 1, directory.handle(), "ab", 4);
  EXPECT_STREQ(out.c_str(), "ab  { Reference[ 0 ] }\n");
  void* two[2] = {leaf, nullptr};
  // The first element opens the outer brace and the last one closes it. A null reference is
  // written as -1.
  field->arrayToString(out, two, 2, directory.handle(), nullptr, -1);
  EXPECT_STREQ(out.c_str(), "     {{ Reference[ 0 ] }\n     { Reference[ -1 ] }}\n");

  // Starts as the reverse of what the text says, so both elements must be written, the null one
  // too.
  void* parsed[2] = {nullptr, leaf};
  EXPECT_GT(field->parseArray(out.c_str(), parsed, 2, directory.handle()), 0);
  EXPECT_EQ(parsed[0], leaf);
  EXPECT_EQ(parsed[1], nullptr);
  // A text that ends early leaves that element and all later ones null.
  void* cut[2] = {leaf, leaf};
  field->parseArray("{{ Reference[ 0 ] }", cut, 2, directory.handle());
  EXPECT_EQ(cut[0], leaf);
  EXPECT_EQ(cut[1], nullptr);
  leaf->release();
}

TEST(ObjectRefKind, ArraySizesFollowThePlatformPointer) {
  auto* array = kwObjectRefArrayMetaField::instantiateFromPool(pool());
  array->_num = 3;
  EXPECT_EQ(array->getTypeSize(), static_cast<int>(3 * sizeof(void*)));
  // Platforms 3 and 8 have 8-byte pointers, so 3 * 8 = 24; 4-byte pointers give 12. The raw size
  // is 12 for another reason: each reference is stored as a 4-byte index.
  EXPECT_EQ(array->getPlatformTypeSize(3), 24);
  EXPECT_EQ(array->getPlatformTypeSize(8), 24);
  EXPECT_EQ(array->getPlatformTypeSize(kwPlatformQuern), 12);
  EXPECT_EQ(array->getPlatformElementSize(3), 8);
  EXPECT_EQ(array->getPlatformAlignment(3), 8);
  EXPECT_EQ(array->getPlatformAlignment(kwPlatformQuern), 4);
  EXPECT_EQ(array->getRawSize(), 12);
  array->release();
}

TEST(ObjectRefKind, ArrayResetTakesDefaultElementsAndDestructionReleasesAll) {
  Holder* holder = Holder::instantiateFromPool(pool());
  Leaf* first = Leaf::instantiateFromPool(pool());
  Leaf* second = Leaf::instantiateFromPool(pool());
  auto* pair = static_cast<kwObjectRefArrayMetaField*>(Holder::_pairMetaField);
  pair->setElement(holder, 0, first);
  pair->setElement(holder, 1, second);
  EXPECT_EQ(second->getRefCount(), 2u);
  pair->resetField(holder);  // no default: both elements dropped
  EXPECT_EQ(holder->_pair[0], nullptr);
  EXPECT_EQ(holder->_pair[1], nullptr);
  EXPECT_EQ(first->getRefCount(), 1u);
  // One element is set and one is null when the holder goes; its destruction takes second from 2
  // back to 1.
  pair->setElement(holder, 1, second);
  holder->release();
  EXPECT_EQ(second->getRefCount(), 1u);
  first->release();
  second->release();
}

TEST(RawRefKind, EntersItsObjectIntoTheDirectoryOnce) {
  FakeServices services;
  FakeDirectory directory;
  Leaf* leaf = Leaf::instantiateFromPool(pool());
  kwMetaField* field = kwRawRefMetaField::getGenericMetaFieldSafe();
  void* value = leaf;
  // 0 is the place of the first entry; the second try finds leaf already there, and a null value
  // also gives -1.
  EXPECT_EQ(field->addValueToDirectory(&value, directory.handle()), 0);
  EXPECT_EQ(field->addValueToDirectory(&value, directory.handle()), -1);
  void* none = nullptr;
  EXPECT_EQ(field->addValueToDirectory(&none, directory.handle()), -1);
  EXPECT_EQ(leaf->getRefCount(), 1u);
  leaf->release();
}

}  // namespace
