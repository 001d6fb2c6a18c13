/*
 * Builds object graphs with handle fields, writes them with kwKWZSaver, decodes the bytes with
 * kwKWZDecodeFile and compares the loaded holder with the one still in memory. HandleGraph
 * supplies the usual graph and undoes its registrations in its destructor. The handle manager and
 * the memory-handle context are shared by the whole process, so names and records made while
 * building a graph are the ones the decoder meets. Object, reference and record counts are
 * therefore compared with values taken just before decoding, while the source graph is still
 * alive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/io/kwz/kwz_decoder.h"
#include "core/io/kwz/kwz_saver.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/handles/memory_handle_context.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_object.h"
#include "tests/core/io/kwz/kwz_test_classes.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

using namespace Core;

// KwzGolden, the other class used here, is registered in kwz_format_test.cpp.
KW_REGISTER_CLASS(KwzHandles, KW_FIELDS_KwzHandles)

namespace {

kwObjectHandleManager* manager() { return kwObjectHandleManager::getInstance(); }

// The caller owns the creation reference.
KwzGolden* newGolden(int value) {
  auto* g = static_cast<KwzGolden*>(KwzGolden::getClassMetaSafe()->createInstance(pool()));
  g->_value = value;
  return g;
}

// A holder whose _system object is bound to "kwzsys.shared" in a system
// namespace, whose _target names "Level1.Player" (no object bound), and
// whose two memory-handle fields share one block of three ints.
struct HandleGraph {
  KwzHandles* holder = nullptr;
  // The values 7 and 8 tell the two objects apart after a load. Both exist before the constructor
  // body runs, which binds one and stores both in the holder.
  KwzGolden* system = newGolden(7);
  KwzGolden* plain = newGolden(8);
  kwHandle systemHandle;
  HandleGraph() {
    kwSingleton::getClassMetaSafe();  // the memory-handle context is an auto instance
    holder = static_cast<KwzHandles*>(KwzHandles::getClassMetaSafe()->createInstance(pool()));
    manager()->add(systemHandle, system, kwHandleName("kwzsys.shared"), false);
    manager()->addSystemNamespace(kwStringRef("kwzsys"));
    manager()->getHandleForName(holder->_target, kwHandleName("Level1.Player"));
    kwMemory block;
    EXPECT_EQ(block.allocate(3 * sizeof(int32_t), pool()), 0);
    const int32_t values[3] = {11, -22, 33};
    std::memcpy(block.getData(), values, sizeof(values));
    holder->_block.assign(block, true);
    holder->_same = holder->_block;
    // The field is a plain pointer, so its reference is counted by hand. The graph keeps its own
    // creation reference beside it.
    kwObjectAddRef(system);
    holder->_system = system;
    kwObjectAddRef(plain);
    holder->_plain = plain;
  }
  // The holder goes first because it counts references to both objects. The graph's own references
  // go last, so the system object is still alive while its binding is removed.
  ~HandleGraph() {
    holder->release();
    manager()->removeSystemNamespace(kwStringRef("kwzsys"));
    manager()->removeObject(system);
    systemHandle.release();
    system->release();
    plain->release();
  }
  std::vector<uint8_t> write() {
    kwKWZSaver saver;
    // EXPECT rather than ASSERT: gtest's fatal macros return without a value, which a function
    // returning a vector cannot do.
    EXPECT_EQ(saver.addRoot(holder, "holder", nullptr), 0);
    std::vector<uint8_t> file;
    EXPECT_EQ(saver.write(&file), 0);
    return file;
  }
};

TEST(KwzHandles, HandlesMemoryHandlesAndSystemObjectsRoundTrip) {
  HandleGraph g;
  const std::vector<uint8_t> file = g.write();
  // Counts the two source objects as well. Only the plain one may be duplicated by the load, hence
  // the expected growth of exactly one.
  const int goldenBefore = KwzGolden::_classMeta->getInstanceCount();
  const unsigned systemCount = g.system->getRefCount();
  KwzDecoded result;
  ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
  ASSERT_NE(result.roots(), nullptr);
  auto* holder = static_cast<KwzHandles*>(result.roots()->getAt(0));
  ASSERT_TRUE(holder->isOfType(KwzHandles::_classMeta));

  // The system object is not written: the loader finds it through its
  // handle and counts the reference.
  EXPECT_EQ(holder->_system, g.system);
  EXPECT_EQ(g.system->getRefCount(), systemCount + 1);
  // The plain object is the file's own copy.
  ASSERT_NE(holder->_plain, nullptr);
  EXPECT_NE(holder->_plain, g.plain);
  EXPECT_EQ(holder->_plain->_value, 8);
  EXPECT_EQ(KwzGolden::_classMeta->getInstanceCount(), goldenBefore + 1);

  // The handle is the record of the same name.
  EXPECT_EQ(holder->_target, g.holder->_target);
  EXPECT_EQ(holder->_target.getObject(), nullptr);

  // Both memory-handle fields share one new handle on a copy of the block.
  ASSERT_FALSE(holder->_block.isNull());
  EXPECT_EQ(holder->_block.getRecord(), holder->_same.getRecord());
  EXPECT_NE(holder->_block.getRecord(), g.holder->_block.getRecord());
  EXPECT_EQ(holder->_block.getRecord()->getRefCount(), 2u);  // the two fields
  EXPECT_TRUE(holder->_block.ownsMemory());
  kwMemory block;
  ASSERT_EQ(holder->_block.lockShared(&block), 0);
  ASSERT_EQ(block.getSize(), 3 * sizeof(int32_t));
  // The middle element is negative, so a wrong byte order or element stride would show here.
  EXPECT_EQ(static_cast<const int32_t*>(block.getData())[1], -22);
  holder->_block.unlockShared();
}

TEST(KwzHandles, SystemHandleWithoutObjectLeavesTheFieldNull) {
  HandleGraph g;
  const std::vector<uint8_t> file = g.write();
  manager()->removeObject(g.system);  // the name stays known, its object is gone
  KwzDecoded result;
  // An unresolved system name is not a load failure: decoding still returns 0 and the other fields
  // are filled.
  ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
  auto* holder = static_cast<KwzHandles*>(result.roots()->getAt(0));
  EXPECT_EQ(holder->_system, nullptr);
  EXPECT_NE(holder->_plain, nullptr);
}

TEST(KwzHandles, NullHandlesStayNullWithoutFixups) {
  kwSingleton::getClassMetaSafe();
  auto* holder = static_cast<KwzHandles*>(KwzHandles::getClassMetaSafe()->createInstance(pool()));
  kwKWZSaver saver;
  ASSERT_EQ(saver.addRoot(holder, nullptr, nullptr), 0);
  std::vector<uint8_t> file;
  ASSERT_EQ(saver.write(&file), 0);
  holder->release();
  kwKWZHeader header;
  ASSERT_EQ(kwKWZReadHeader(file.data(), &header), 0);
  std::vector<kwKWZFixupSection> sections;
  ASSERT_EQ(kwKWZSplitFixups(file.data() + header.fixupOffset, header.fixupSize, header.fixupCount, &sections), 0);
  // A null handle or reference must add no entry of these kinds; the decode below then shows that
  // the fields stay null without them.
  for (const kwKWZFixupSection& s : sections) {
    EXPECT_TRUE(s.tag != kwKWZTagEXID && s.tag != kwKWZTagTMHN && s.tag != kwKWZTagRHND && s.tag != kwKWZTagRMHN &&
                s.tag != kwKWZTagREXT);
  }
  KwzDecoded result;
  ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
  auto* loaded = static_cast<KwzHandles*>(result.roots()->getAt(0));
  EXPECT_TRUE(loaded->_target.isNull());
  EXPECT_TRUE(loaded->_block.isNull());
  EXPECT_EQ(loaded->_system, nullptr);
}

// Flips bits 0, 3 and 7 of each byte outside the skipped range, one at a time. A flip may still
// decode, for example when it only alters a stored value, so success is allowed; a failed decode
// must leave no objects, and either outcome must leave no instance or record behind.
TEST(KwzHandles, MutatedFilesFailCleanly) {
  HandleGraph g;
  const std::vector<uint8_t> file = g.write();
  kwReportCapture capture;
  const unsigned records = kwMemoryHandleContext::getInstance()->getRecordPool()->getAllocatedCount();
  // This is not zero, since the source holder is alive throughout the loop.
  const int before = KwzHandles::_classMeta->getInstanceCount();
  for (size_t at = 0; at < file.size(); ++at) {
    if (at >= 600 && at < 2048) continue;  // unused header bytes
    for (int bit : {0, 3, 7}) {
      std::vector<uint8_t> mutated = file;
      mutated[at] = static_cast<uint8_t>(mutated[at] ^ (1u << bit));
      {
        // The inner scope destroys the result before the counts below are compared; a successful
        // decode would otherwise still hold its objects.
        KwzDecoded result;
        if (kwKWZDecodeFile(mutated.data(), mutated.size(), nullptr, result.loader) != 0) {
          EXPECT_EQ(result.objectCount(), 0);
        }
      }
      // ASSERT stops at the first leak, because later iterations would all compare against the
      // same stale baseline and hide which byte and bit caused it.
      ASSERT_EQ(KwzHandles::_classMeta->getInstanceCount(), before) << "byte " << at << " bit " << bit;
      ASSERT_EQ(kwMemoryHandleContext::getInstance()->getRecordPool()->getAllocatedCount(), records)
          << "byte " << at << " bit " << bit;
    }
  }
}

}  // namespace
