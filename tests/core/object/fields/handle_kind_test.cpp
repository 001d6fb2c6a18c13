/*
 * Checks how the handle field kinds save, load, copy, reset and print handles. The raw form is two
 * 32-bit words: an object found in the directory becomes 0 and its index plus one, a named one
 * becomes the hash of its name and the hash of the part before the dot. The write and read helpers
 * run these words through the kind of HandleHolder::_target, so a test can inspect them or make up
 * its own. Reference counts are compared with a value taken earlier in the same test, not with
 * fixed numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/object/fields/handle_kind.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/hash.h"
#include "tests/core/object/fields/fake_directory.h"
#include "tests/support/object_system_environment.h"
#include "tests/core/object/fields/test_pool.h"

using namespace Core;

namespace {

// The number in kwNum has to match the length of the _three array in the class below.
#define KW_FIELDS_HandleHolder(F)           \
  F(_target, kwHandleMetaField)             \
  F(_three, kwHandleArrayMetaField, kwNum{3})
class HandleHolder : public kwObject {
  KW_CLASS(HandleHolder, kwObject, KW_FIELDS_HandleHolder)
  kwHandle _target;
  kwHandle _three[3];
};
KW_REGISTER_CLASS(HandleHolder, KW_FIELDS_HandleHolder)

HandleHolder* makeHolder() { return HandleHolder::instantiateFromPool(pool()); }
// The static cast is right only while the field list declares _target with kwHandleMetaField.
kwHandleMetaField* targetField() { return static_cast<kwHandleMetaField*>(HandleHolder::_targetMetaField); }
// Counts the references to the record that equal handles share; the handle must have a record, as
// the pointer is used unchecked.
uint32_t countOf(const kwHandle& h) { return h.getRawData()->getCount(); }

struct Words {
  uint32_t first;
  uint32_t second;
};
// The words are copied out in the machine's own byte order, so with swap set they show up with
// their bytes reversed.
Words write(const kwHandle& handle, kwDirectory* directory, int swap) {
  uint8_t raw[8];
  EXPECT_EQ(targetField()->writeRawFieldMem(&handle, raw, directory, swap), 8);
  Words w;
  std::memcpy(&w.first, raw, 4);
  std::memcpy(&w.second, raw + 4, 4);
  return w;
}
void read(kwHandle& handle, Words w, kwDirectory* directory, int swap) {
  uint8_t raw[8];
  std::memcpy(raw, &w.first, 4);
  std::memcpy(raw + 4, &w.second, 4);
  EXPECT_EQ(targetField()->readRawFieldMem(&handle, raw, directory, swap), 8);
}

// SetUp asks for the class metadata before a test uses the static field pointers, and a missing
// handle manager fails there, which keeps the test body from running.
class HandleKind : public ::testing::Test {
 protected:
  void SetUp() override {
    HandleHolder::getClassMetaSafe();
    ASSERT_NE(kwObjectHandleManager::getInstance(), nullptr);
  }
};

TEST_F(HandleKind, RawFormOfObjectsOfTheSameFileNamesNullAndSwaps) {
  kwtest::FakeDirectory directory;
  HandleHolder* saved = makeHolder();
  directory.addObject(makeHolder());  // entry 0: some other object
  directory.addObject(saved);         // entry 1
  kwHandle own;
  own.assignObject(saved);

  // The object sits at index 1 and is written as 2; the shift by one leaves (0, 0) free to mean
  // null.
  Words w = write(own, directory.handle(), 0);
  EXPECT_EQ(w.first, 0u);
  EXPECT_EQ(w.second, 2u);  // index + 1
  kwHandle back;
  read(back, w, directory.handle(), 0);
  EXPECT_EQ(back.getObject(), saved);
  EXPECT_EQ(back, own);

  // Null: (0, 0), read back as null; swapped words in the other byte order.
  EXPECT_EQ(write(kwHandle(), directory.handle(), 0).second, 0u);
  read(back, Words{0, 0}, directory.handle(), 0);
  EXPECT_TRUE(back.isNull());
  // The 2 is 0x00000002, and its four bytes reversed give 0x02000000.
  EXPECT_EQ(write(own, directory.handle(), 1).second, 0x02000000u);
  read(back, Words{0, 0x02000000u}, directory.handle(), 1);
  EXPECT_EQ(back.getObject(), saved);

  // An index beyond the entries is a name pair with an empty name: null.
  read(back, Words{0, 99}, directory.handle(), 0);
  // 99 stands for index 98, while the directory has two entries.
  EXPECT_TRUE(back.isNull());
  // So is an index that names a memory entry (a damaged file).
  static int32_t block[2];
  kwMemory entered;
  entered.setRaw(sizeof(block), block);
  // The block becomes entry 2, so the word read next is 3: in range, but with no object behind it.
  const int memoryEntry = directory.addMemoryEntry(nullptr, nullptr, &entered, nullptr, 4, nullptr, true);
  read(back, Words{0, static_cast<uint32_t>(memoryEntry) + 1}, directory.handle(), 0);
  EXPECT_TRUE(back.isNull());

  // The handle lets go first, then the holders are released by hand, because the directory owns no
  // references. The first holder can be reached only through its entry.
  own.release();
  static_cast<kwObject*>(directory.entries[0].ref)->release();
  saved->release();
}

TEST_F(HandleKind, RawFormByNameCarriesBothTexts) {
  kwtest::FakeDirectory directory;
  kwHandle player(kwHandleName("Level1.Player"));
  ASSERT_FALSE(player.isNull());
  const Words w = write(player, directory.handle(), 0);
  // The words come in the opposite order to the text: "Player" first, "Level1" second.
  EXPECT_EQ(w.first, kwHashStringCaseInsensitive("Player"));
  EXPECT_EQ(w.second, kwHashStringCaseInsensitive("Level1"));
  ASSERT_EQ(directory.handleStrings.size(), 2u);
  // Writing has also stored each text under its hash, which is what lets a reader recover the name
  // and not just the hashes.
  EXPECT_STREQ(directory.handleStrings[w.first].c_str(), "Player");
  EXPECT_STREQ(directory.handleStrings[w.second].c_str(), "Level1");

  kwHandle back;
  read(back, w, directory.handle(), 0);
  EXPECT_EQ(back, player);
  EXPECT_STREQ(back.getName().getText(), "Player");

  // Swapped words read back the same record.
  kwHandle swapped;
  read(swapped, write(player, directory.handle(), 1), directory.handle(), 1);
  EXPECT_EQ(swapped, player);

  // A hash without text still names the record by hash.
  kwtest::FakeDirectory bare;
  kwHandle byHash;
  read(byHash, w, bare.handle(), 0);
  EXPECT_EQ(byHash, player);
}

TEST_F(HandleKind, CopiesShareTheRecord) {
  HandleHolder* a = makeHolder();
  HandleHolder* b = makeHolder();
  // Both counts are compared with the value taken right after this assignment, so references held
  // elsewhere do not matter.
  a->_target = kwHandle(kwHandleName("copy.shared"));
  const uint32_t before = countOf(a->_target);
  for (uint32_t kind : {kwCopyDeep, kwCopyShared, kwCopyClone}) {
    SCOPED_TRACE(kind);
    // Dropping b's reference brings the count back to before, so each round measures one copy by
    // itself.
    b->_target.release();
    targetField()->copyByKind(b, a, kind);
    EXPECT_EQ(b->_target, a->_target);
    EXPECT_EQ(countOf(a->_target), before + 1);
  }
  a->release();
  b->release();
}

// Follows the count of "d.one" through its life: plus one for the stored default, plus one more
// for the new holder's copy, back by one on reset, and back to the start once the default is
// cleared.
TEST_F(HandleKind, ArrayDefaultsAreCountedCopiesAndResetEmpties) {
  auto* three = static_cast<kwHandleArrayMetaField*>(HandleHolder::_threeMetaField);
  kwHandle defaults[3] = {kwHandle(kwHandleName("d.one")), kwHandle(kwHandleName("d.two")), kwHandle(kwHandleName("d.three"))};
  const uint32_t before = countOf(defaults[0]);
  three->setDefault(static_cast<const void*>(defaults));
  EXPECT_EQ(countOf(defaults[0]), before + 1);  // the default's own reference

  // Made only after setDefault, because the defaults reach the array when a holder is created.
  HandleHolder* holder = makeHolder();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(holder->_three[i], defaults[i]) << i;
  EXPECT_EQ(countOf(defaults[0]), before + 2);
  three->copyValueReset(holder, nullptr);
  for (const kwHandle& h : holder->_three) EXPECT_TRUE(h.isNull());
  EXPECT_EQ(countOf(defaults[0]), before + 1);

  // The field object belongs to the class, so a default left here would show up in holders made by
  // later tests and keep the three records referenced.
  three->setDefault(static_cast<const void*>(nullptr));
  EXPECT_EQ(countOf(defaults[0]), before);
  holder->release();
}

TEST_F(HandleKind, TextForms) {
  kwHandle player(kwHandleName("Level1.Player"));
  kwStringRef text;
  targetField()->valueToString(text, &player, nullptr);
  EXPECT_STREQ(text.c_str(), "Level1.Player");
  kwHandle parsed;
  // The result is the number of characters used: 6 for "Level1", the dot, and 6 for "Player" make
  // 13.
  EXPECT_EQ(targetField()->parseValue(&parsed, "Level1.Player", nullptr), 13);
  EXPECT_EQ(parsed, player);
  EXPECT_EQ(targetField()->parseValue(&parsed, "0", nullptr), 1);
  EXPECT_TRUE(parsed.isNull());

  // Several handles: blank-separated texts.
  kwHandle pair[2] = {player, kwHandle()};
  kwStringRef line;
  targetField()->arrayToString(line, pair, 2, nullptr, "label", -1);
  // A null handle prints as a pair of zero hashes, while the parser also takes the plain "0" used
  // further down. The label does not appear in the line.
  EXPECT_STREQ(line.c_str(), "Level1.Player 0x0.0x0");
  kwHandle back[2];
  EXPECT_GT(targetField()->parseArray("Level1.Player 0", back, 2, nullptr), 0);
  EXPECT_EQ(back[0], player);
  EXPECT_TRUE(back[1].isNull());
}

}  // namespace
