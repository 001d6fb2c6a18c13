/*
 * Checks how the field kinds for names, spin locks, directory infos and memory handles turn values
 * into text and raw bytes and back, and how they copy and compare them. Values that refer to a
 * string or a memory block are first added to a fake directory, because their raw form holds only
 * an index into it. Each read back goes through that same directory. Pool reference counts and
 * handle records show whether a copy shares its data, which equal contents alone would not reveal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/io/kwx/kwx_file.h"
#include "core/object/containers/memory_block.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/memory_handle_kind.h"
#include "core/object/handles/memory_handle_context.h"
#include "core/object/handles/name.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/threads/spin_lock.h"
#include "tests/core/object/fields/fake_directory.h"
#include "tests/support/object_system_environment.h"
#include "tests/core/object/fields/test_pool.h"

using namespace Core;

namespace {

TEST(CoreStructKinds, NameTextAndRawForms) {
  kwMetaField* kind = kwNameMetaField::getGenericMetaFieldSafe();
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->getTypeSize(), static_cast<int>(sizeof(kwName)));
  // The argument is the pointer size of the target platform: 4 bytes for the pointer plus 4 for
  // the hash give 8, whatever sizeof(kwName) is in this build.
  EXPECT_EQ(kind->getPlatformTypeSize(4), 8);  // a string pointer and the hash

  kwName tree("Tree");
  kwStringRef text;
  kind->valueToString(text, &tree, nullptr);
  // The text form puts the character count before the characters, so "Tree" prints as 4:Tree,
  // followed by its case-insensitive hash in decimal. parseValue returns the number of characters
  // consumed, which has to be the whole string here.
  const std::string expected = "{ 4:Tree " + std::to_string(kwHashStringCaseInsensitive("Tree")) + " }";
  EXPECT_STREQ(text.c_str(), expected.c_str());
  kwName parsed;
  EXPECT_EQ(kind->parseValue(&parsed, text.c_str(), nullptr), static_cast<int>(expected.size()));
  EXPECT_STREQ(parsed.getText(), "Tree");
  EXPECT_EQ(parsed.getHash(), tree.getHash());

  // The empty name: a null string prints with length -1.
  kwName empty;
  kwStringRef none;
  kind->valueToString(none, &empty, nullptr);
  EXPECT_STREQ(none.c_str(), "{ -1: 0 }");

  // Raw: the string's table index, then the hash, in either byte order.
  kwtest::FakeDirectory directory;
  // This must come before writeRawFieldMem: the raw form stores the string's position in the
  // table, so the text has to be there already.
  kind->addValueToDirectory(&tree, directory.handle());
  for (int swap : {0, 1}) {
    SCOPED_TRACE(swap);
    uint8_t raw[8];
    EXPECT_EQ(kind->writeRawFieldMem(&tree, raw, directory.handle(), swap), 8);
    kwName back;
    EXPECT_EQ(kind->readRawFieldMem(&back, raw, directory.handle(), swap), 8);
    EXPECT_STREQ(back.getText(), "Tree");
    EXPECT_EQ(back.getHash(), tree.getHash());
  }
}

// Lists of names copied as objects: every copy holds its own reference to
// each text, whether its list was empty or held names of its own, and
// emptying or releasing any of them leaves the others' texts alive.
TEST(CoreStructKinds, CopiedListsOfNamesCountTheirTexts) {
  auto refs = [](const kwName& name) { return kwStringPool::getRefCount(name.getText()); };
  kwNameList* list = kwNameList::instantiateFromPool(pool());
  // These two locals hold their texts for the whole test, so the counts can still be read after a
  // copy has let go of its own reference.
  const kwName kept("CopiedNameKept");
  const kwName dropped("CopiedNameDropped");
  ASSERT_EQ(list->append(kept), 0);
  // Taken after the append, so the base already includes the reference held by the source list. A
  // copy must then add exactly one.
  const uint32_t base = refs(kept);
  const uint32_t droppedBase = refs(dropped);
  struct Case {
    const char* what;
    int mode;          // 0 fields (a clone of the block), 1 everything (deep)
    bool viaCreate;    // createCopy, or copyFrom into an existing list
    bool filled;       // the existing list held a name before
  };
  const Case cases[] = {
      {"createCopy fields", 0, true, false},   {"createCopy deep", 1, true, false},
      {"copyFrom fields", 0, false, false},    {"copyFrom deep", 1, false, false},
      {"copyFrom fields over a name", 0, false, true}, {"copyFrom deep over a name", 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwNameList* copy = nullptr;
    if (c.viaCreate) {
      copy = static_cast<kwNameList*>(list->createCopy(pool(), c.mode));
    } else {
      copy = kwNameList::instantiateFromPool(pool());
      if (c.filled) {
        // This raises the count of the dropped text to droppedBase + 1; copyFrom has to bring it
        // back down when it replaces the contents.
        ASSERT_EQ(copy->append(dropped), 0);
      }
      copy->copyFrom(list, c.mode);
    }
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getCount(), 1);
    EXPECT_STREQ((*copy)[0].getText(), "CopiedNameKept");
    EXPECT_EQ(refs(kept), base + 1);
    EXPECT_EQ(refs(dropped), droppedBase);  // the name it held went with its old contents
    kwObjectRelease(copy);
    // A copy that had taken the text without counting it would give away the source list's
    // reference here, leaving base - 1.
    EXPECT_EQ(refs(kept), base);
  }
  kwObjectRelease(list);
}

TEST(CoreStructKinds, SpinLockAndExternalDirectoryInfo) {
  kwMetaField* lockKind = kwSpinLockMetaField::getGenericMetaFieldSafe();
  kwSpinLock lock;
  // The value is set directly instead of taking the lock, so both forms have a known number to
  // show. Neither needs a directory, hence the null arguments below.
  lock._value = 1;
  kwStringRef text;
  lockKind->valueToString(text, &lock, nullptr);
  EXPECT_STREQ(text.c_str(), "{ 1 }");
  uint8_t raw[4];
  EXPECT_EQ(lockKind->writeRawFieldMem(&lock, raw, nullptr, 1), 4);
  EXPECT_EQ(raw[3], 1);  // the other byte order

  kwMetaField* infoKind = ExternalDirectoryInfoMetaField::getGenericMetaFieldSafe();
  ExternalDirectoryInfo info;
  info._name = kwStringRef("level");
  // The path contains a space on purpose: the length prefix 18 lets the parser take all of it
  // instead of stopping after "data/level".
  info._path = kwStringRef("data/level one.kwb");
  kwStringRef line;
  infoKind->valueToString(line, &info, nullptr);
  EXPECT_STREQ(line.c_str(), "{ 5:level 18:data/level one.kwb }");
  ExternalDirectoryInfo back;
  EXPECT_EQ(infoKind->parseValue(&back, line.c_str(), nullptr), static_cast<int>(std::strlen(line.c_str())));
  EXPECT_STREQ(back._path.c_str(), "data/level one.kwb");

  kwMetaField* entryKind = kwKWXUnresolvedEntryMetaField::getGenericMetaFieldSafe();
  EXPECT_EQ(entryKind->getTypeSize(), static_cast<int>(sizeof(kwKWXUnresolvedEntry)));
  EXPECT_EQ(static_cast<kwCompoundMetaField*>(entryKind)->getMemberCount(), 8);
  EXPECT_EQ(entryKind->getPlatformTypeSize(4), 32);
}

// The element kind declared here is what the directory entry reports for the block in the test
// below.
#define KW_FIELDS_HandleBlock(F) F(_block, kwMemoryRefHandleMetaField, kwElementsOf<kwIntMetaField>())
class HandleBlock : public kwObject {
  KW_CLASS(HandleBlock, kwObject, KW_FIELDS_HandleBlock)
  kwMemoryHandle _block;
};
KW_REGISTER_CLASS(HandleBlock, KW_FIELDS_HandleBlock)

kwMemoryRefHandleMetaField* blockField() {
  // The cast is unchecked and relies on _block being declared with this kind in
  // KW_FIELDS_HandleBlock; change both together.
  return static_cast<kwMemoryRefHandleMetaField*>(HandleBlock::_blockMetaField);
}

TEST(MemoryHandleKind, CopiesRawFormAndComparisons) {
  ASSERT_NE(kwMemoryHandleContext::getInstance(), nullptr);
  HandleBlock::getClassMetaSafe();
  HandleBlock* a = HandleBlock::instantiateFromPool(pool());
  HandleBlock* b = HandleBlock::instantiateFromPool(pool());
  EXPECT_TRUE(a->_block.isNull());
  kwMemory data;
  // Four elements of 4 bytes make the 16 bytes expected after the raw round trip. The 77 in the
  // third element is the marker that shows the contents were copied.
  ASSERT_EQ(data.allocateArray(4, 4, pool()), 0);
  static_cast<int32_t*>(data.getData())[2] = 77;
  a->_block.assign(data, true);

  // A deep copy of a lockable block is a new handle on a new, equal block.
  blockField()->copyValueDeep(b, a);
  ASSERT_FALSE(b->_block.isNull());
  EXPECT_NE(b->_block.getRecord(), a->_block.getRecord());
  // Two handles with different records but the same bytes: isEqual1 tells them apart, while
  // isEqual2 accepts equal contents.
  EXPECT_FALSE(blockField()->isEqual1(a, b));
  EXPECT_TRUE(blockField()->isEqual2(a, b));
  kwMemory copied;
  // The block's address and contents are looked at only between lockShared, which returns 0 on
  // success, and the matching unlockShared.
  ASSERT_EQ(b->_block.lockShared(&copied), 0);
  EXPECT_NE(copied.getData(), data.getData());
  EXPECT_EQ(static_cast<int32_t*>(copied.getData())[2], 77);
  b->_block.unlockShared();

  // A shared copy shares the record.
  blockField()->copyValueShared(b, a);
  EXPECT_EQ(b->_block.getRecord(), a->_block.getRecord());

  // Raw: the memory entry's index; a null handle is -1.
  kwtest::FakeDirectory directory;
  // The first entry of an empty directory gets number 0, which is the index the raw form must hold
  // below.
  EXPECT_EQ(blockField()->addValueToDirectory(&a->_block, directory.handle()), 0);
  ASSERT_EQ(directory.entries.size(), 1u);
  EXPECT_EQ(directory.entries[0].elementKind, kwIntMetaField::getGenericMetaFieldSafe());
  uint8_t raw[4];
  EXPECT_EQ(blockField()->writeRawFieldMem(&a->_block, raw, directory.handle(), 0), 4);
  int32_t n;
  std::memcpy(&n, raw, 4);
  EXPECT_EQ(n, 0);
  kwMemoryHandle back;
  blockField()->readRawFieldMem(&back, raw, directory.handle(), 0);
  kwMemory seen;
  ASSERT_EQ(back.lockShared(&seen), 0);
  // The handle read back leads to the original block itself, not to a copy of its bytes.
  EXPECT_EQ(seen.getData(), data.getData());
  EXPECT_EQ(seen.getSize(), 16u);
  back.unlockShared();
  back.release();

  const kwMemoryHandle null;
  blockField()->writeRawFieldMem(&null, raw, directory.handle(), 0);
  std::memcpy(&n, raw, 4);
  EXPECT_EQ(n, -1);
  // The directory has one entry, so 0 is its only valid index; 5 must read as a null handle.
  const int32_t beyond = 5;
  std::memcpy(raw, &beyond, 4);
  blockField()->readRawFieldMem(&back, raw, directory.handle(), 0);
  EXPECT_TRUE(back.isNull());

  a->release();
  b->release();
}

}  // namespace
