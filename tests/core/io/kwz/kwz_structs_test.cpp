/*
 * Tests fields made of several members, a name and a spin lock, and a list whose elements are
 * names. One helper builds the object and another turns it into file bytes; the tests check the
 * planned offsets, decode the bytes through KwzDecoded and compare values, or flip bits and count
 * the instances left over.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/io/kwz/kwz_decoder.h"
#include "core/io/kwz/kwz_layout.h"
#include "core/io/kwz/kwz_saver.h"
#include "core/object/containers/object_list.h"
#include "core/object/meta/meta_object.h"
#include "tests/core/io/kwz/kwz_test_classes.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

#include "core/object/fields/core_struct_kinds.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/handles/name.h"
#include "core/runtime/threads/spin_lock.h"

// (Declared here: core_struct_kinds.h and object_directory.h do not go
// into one file yet.)
// Struct kinds: a name and a spin lock laid out member by member, a tail
// value after them, and a list of names (compound block elements).
class KwzStructs;
// The order of the entries decides the image offsets that the layout test expects, so a new field
// in the middle shifts the ones after it.
#define KW_FIELDS_KwzStructs(F)                                          \
  F(_name, Core::kwNameMetaField)                                        \
  F(_lock, Core::kwSpinLockMetaField)                                    \
  F(_tail, Core::kwIntMetaField)                                         \
  F(_names, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwNameList>())
class KwzStructs : public Core::kwObject {
  KW_CLASS(KwzStructs, Core::kwObject, KW_FIELDS_KwzStructs)
  Core::kwName _name;
  Core::kwSpinLock _lock;
  // Sits right behind the lock, so a wrong size for either compound shows as a shifted offset or
  // as a value other than 42.
  int32_t _tail;
  Core::kwNameList* _names;
};

using namespace Core;

KW_REGISTER_CLASS(KwzStructs, KW_FIELDS_KwzStructs)

namespace {

// The caller owns the creation reference and has to release the object.
KwzStructs* newStructs() {
  auto* s = static_cast<KwzStructs*>(KwzStructs::getClassMetaSafe()->createInstance(pool()));
  s->_name = kwName("Tree");
  s->_tail = 42;
  auto* names = static_cast<kwNameList*>(kwNameList::getClassMetaSafe()->createInstance(pool()));
  names->append(kwName("alpha"));
  // An empty name in the middle has to keep its place, or "beta" would not come back at index 2.
  names->append(kwName(""));
  names->append(kwName("beta"));
  s->_names = names;  // the creation reference is the field's
  return s;
}

std::vector<uint8_t> write(kwObject* root) {
  kwKWZSaver saver;
  // EXPECT and not ASSERT, because ASSERT can only return from a void function; after a failure
  // the vector is still returned.
  EXPECT_EQ(saver.addRoot(root, nullptr, nullptr), 0);
  std::vector<uint8_t> file;
  EXPECT_EQ(saver.write(&file), 0);
  return file;
}

TEST(KwzStructs, CompoundMembersAreLaidOutInsideTheCompound) {
  // Image: 0 table, 4 header, 8 name string, 12 name hash, 16 lock value,
  // 20 tail, 24 names.
  kwKWZClassPlan plan;
  ASSERT_EQ(kwKWZPlanClass(KwzStructs::getClassMetaSafe(), &plan), 0);
  std::vector<std::pair<int, int>> offsets;  // (target offset, kind)
  // Four fields give five entries, since the name splits into its string and its hash.
  for (const kwKWZFieldPlan& f : plan.fields) offsets.emplace_back(f.targetOffset, static_cast<int>(f.element.kind));
  const std::vector<std::pair<int, int>> expected = {{8, static_cast<int>(kwKWZKind::kString)},
                                                     {12, static_cast<int>(kwKWZKind::kBytes)},
                                                     {16, static_cast<int>(kwKWZKind::kBytes)},
                                                     {20, static_cast<int>(kwKWZKind::kBytes)},
                                                     {24, static_cast<int>(kwKWZKind::kObjectRef)}};
  EXPECT_EQ(offsets, expected);
  // The last field starts at 24 and its reference takes 4 bytes, which makes 28.
  EXPECT_EQ(plan.targetSize, 28);
}

TEST(KwzStructs, NamesSpinLocksAndNameListsRoundTrip) {
  std::vector<uint8_t> file;
  {
    KwzStructs* s = newStructs();
    file = write(s);
    // The source object is gone before decoding starts, so the values checked below can only come
    // from the file.
    s->release();
  }
  KwzDecoded result;
  ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
  auto* s = static_cast<KwzStructs*>(result.roots()->getAt(0));
  ASSERT_TRUE(s->isOfType(KwzStructs::_classMeta));
  EXPECT_STREQ(s->_name.getText(), "Tree");
  // Text and hash are separate members of the image, at 8 and 12, so each is checked on its own.
  EXPECT_EQ(s->_name.getHash(), kwName("Tree").getHash());
  EXPECT_EQ(s->_tail, 42);
  ASSERT_NE(s->_names, nullptr);
  ASSERT_EQ(s->_names->getCount(), 3);
  EXPECT_STREQ((*s->_names)[0].getText(), "alpha");
  EXPECT_EQ((*s->_names)[1].getHash(), kwName("").getHash());
  EXPECT_STREQ((*s->_names)[2].getText(), "beta");
  EXPECT_EQ((*s->_names)[2].getHash(), kwName("beta").getHash());
}

TEST(KwzStructs, MutatedFilesFailCleanly) {
  KwzStructs* s = newStructs();
  const std::vector<uint8_t> file = write(s);
  s->release();
  kwReportCapture capture;
  const int before = KwzStructs::_classMeta->getInstanceCount();
  for (size_t at = 0; at < file.size(); ++at) {
    if (at >= 600 && at < 2048) continue;  // unused header bytes
    for (int bit : {0, 3, 7}) {
      std::vector<uint8_t> mutated = file;
      // Bits 0, 3 and 7 flip 0x01, 0x08 and 0x80 of a fresh copy, so each file differs from the
      // good one in a single bit.
      mutated[at] = static_cast<uint8_t>(mutated[at] ^ (1u << bit));
      {
        // Lives in an inner block so that its objects are released before the count below.
        KwzDecoded result;
        if (kwKWZDecodeFile(mutated.data(), mutated.size(), nullptr, result.loader) != 0) {
          EXPECT_EQ(result.objectCount(), 0);
        }
      }
      // ASSERT, because before is taken once: after one leak each later count would fail too and
      // hide which byte and bit caused it.
      ASSERT_EQ(KwzStructs::_classMeta->getInstanceCount(), before) << "byte " << at << " bit " << bit;
    }
  }
}

}  // namespace
