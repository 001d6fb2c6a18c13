#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/kwb/kwb_layout.h"
#include "core/io/kwb/kwb_sections.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/io/thumbnails/thumbnail_set.h"
#include "core/object/meta/meta_registry.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_pool.h"
#include "tests/core/io/kwb/kwb_file_fixture.h"
#include "tests/core/io/kwb/kwb_image_builder.h"
#include "tests/core/io/loaded_use.h"

KW_OBJECT_SYSTEM_ENVIRONMENT();

namespace Core {

KW_REGISTER_CLASS(kwKWBTestNode, KW_FIELDS_kwKWBTestNode)
KW_REGISTER_CLASS(kwKWBTestHandleHolder, KW_FIELDS_kwKWBTestHandleHolder)
KW_REGISTER_CLASS(kwKWBTestOld, KW_FIELDS_kwKWBTestOld)
KW_REGISTER_CLASS(kwKWBTestOldKid, KW_FIELDS_kwKWBTestOldKid)
KW_REGISTER_CLASS(kwKWBTestNew, KW_FIELDS_kwKWBTestNew)
KW_REGISTER_CLASS(kwKWBTestNewKid, KW_FIELDS_kwKWBTestNewKid)
KW_REGISTER_CLASS(kwKWBTestAbstract, KW_NO_FIELDS, kwAbstract{})
KW_REGISTER_CLASS(kwKWBTestConcrete, KW_FIELDS_kwKWBTestConcrete)

namespace {

// A graph with a shared object, strings, an int list (a plain memory
// block), an object list (a block of counted references) and a 6-byte block
// (padded to 8 in the file).
kwKWBTestNode* makeGraph() {
  auto* root = KWBFileTest::make<kwKWBTestNode>();
  auto* a = KWBFileTest::make<kwKWBTestNode>();
  auto* b = KWBFileTest::make<kwKWBTestNode>();
  root->_value = 1;
  root->_scale = 2.5f;
  root->_label = kwStringRef("root");
  a->_value = -7;
  a->_label = kwStringRef("");
  b->_value = 0x12345678;
  b->_label = kwStringRef("shared");
  root->_next = a;
  root->_other = b;
  a->_next = b;  // b is reached twice
  kwObjectAddRef(b);
  root->_numbers = KWBFileTest::make<kwIntList>();
  for (int v : {3, -1, 1 << 30}) root->_numbers->append(1, &v);
  root->_children = KWBFileTest::make<kwObjectList>();
  root->_children->append(a);
  root->_children->append(b);
  EXPECT_EQ(root->_bytes.allocate(6, root->getMemoryPool()), 0);
  std::memcpy(root->_bytes.getData(), "abcdef", 6);
  return root;
}

void expectGraph(kwKWBTestNode* root) {
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->_value, 1);
  EXPECT_EQ(root->_scale, 2.5f);
  EXPECT_STREQ(root->_label.c_str(), "root");
  kwKWBTestNode* a = root->_next;
  kwKWBTestNode* b = root->_other;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->_value, -7);
  EXPECT_EQ(b->_value, 0x12345678);
  EXPECT_STREQ(b->_label.c_str(), "shared");
  EXPECT_EQ(a->_next, b);  // one object, reached twice
  EXPECT_EQ(b->_next, nullptr);
  ASSERT_NE(root->_numbers, nullptr);
  ASSERT_EQ(root->_numbers->_count, 3);
  EXPECT_EQ((*root->_numbers)[0], 3);
  EXPECT_EQ((*root->_numbers)[1], -1);
  EXPECT_EQ((*root->_numbers)[2], 1 << 30);
  ASSERT_NE(root->_children, nullptr);
  ASSERT_EQ(root->_children->_count, 2);
  EXPECT_EQ(root->_children->getAt(0), a);
  EXPECT_EQ(root->_children->getAt(1), b);
  ASSERT_EQ(root->_bytes.getSize(), 6u);
  EXPECT_EQ(std::memcmp(root->_bytes.getData(), "abcdef", 6), 0);
}

TEST_F(KWBFileTest, GraphRoundTripsInBothByteOrdersWithAndWithoutSharing) {
  kwReportCapture capture;
  std::vector<uint8_t> native;
  for (bool swap : {false, true}) {
    for (bool sharing : {true, false}) {
      SCOPED_TRACE(testing::Message() << "swap " << swap << " sharing " << sharing);
      kwObjectDirectory* out = newDirectory();
      kwKWBTestNode* root = makeGraph();
      out->addObject(root, nullptr, "root");
      kwObjectRelease(root);
      ASSERT_EQ(save(out, "host:/graph.kwb", {swap, sharing}), 0);
      kwObjectRelease(out);

      const std::vector<uint8_t>& bytes = file("host:/graph.kwb");
      kwKWBLayout layout;
      ASSERT_EQ(kwKWBLocateSections(bytes.data(), bytes.size(), "graph", layout), kwKWBLocateResult::kOk);
      EXPECT_EQ(layout.swapped, swap);
      EXPECT_EQ(layout.version, 12);
      EXPECT_EQ(layout.header.hasFlag(kwKWBFlagSharedEntries), sharing);
      EXPECT_TRUE(layout.header.hasFlag(kwKWBFlagInfo));
      EXPECT_TRUE(layout.header.hasFlag(kwKWBFlagPoolNames));
      // Without thumbnails the section is the one word 0.
      EXPECT_EQ(layout.thumbnailBlockCount, 0u);
      if (!swap && sharing) native = bytes;
      if (swap && sharing) {
        // Same size, words reversed, texts kept.
        EXPECT_EQ(bytes.size(), native.size());
        EXPECT_NE(bytes, native);
      }

      kwObjectDirectory* in = load("host:/graph.kwb");
      ASSERT_NE(in, nullptr);
      ASSERT_EQ(in->getObjectCount(), 1);
      kwObject* loaded = in->getObject(0);
      ASSERT_TRUE(loaded->isOfType(kwKWBTestNode::getClassMetaSafe()));
      expectGraph(static_cast<kwKWBTestNode*>(loaded));
      kwObjectRelease(in);
    }
  }
  EXPECT_EQ(capture.count(kError), 0);
}

// A write into a new file builds its entries shared while it walks the
// objects; a file that has an entry before the write makes one entry per
// object and shares them afterwards. Both give the same records, each
// standing for as many positions, and the same objects.
// A save lists the directory's objects, names and namespaces in the file's
// root info without holding references of its own: every object and every
// name's text keeps its count across saves of every form, and the file
// gives back the same objects, names and namespaces (a missing namespace
// stays empty).
TEST_F(KWBFileTest, SavesLeaveTheCountsOfObjectsAndNamesAsTheyWere) {
  kwObjectDirectory* out = newDirectory();
  kwKWBTestNode* named = make<kwKWBTestNode>();
  kwKWBTestNode* spaced = make<kwKWBTestNode>();
  kwKWBTestNode* unnamed = make<kwKWBTestNode>();
  named->_value = 1;
  spaced->_value = 2;
  unnamed->_value = 3;
  named->_next = spaced;
  kwObjectAddRef(spaced);
  out->addObject(named, nullptr, "named");
  out->addObject(spaced, "space", "spaced");
  out->addObject(unnamed);
  kwObject* objects[] = {named, spaced, unnamed};
  auto textRefs = [&](int i) {
    return std::make_pair(kwStringPool::getRefCount(out->getObjectName(i).getText()),
                          kwStringPool::getRefCount(out->getObjectNamespace(i).getText()));
  };
  std::vector<uint32_t> counts;
  std::vector<std::pair<uint32_t, uint32_t>> texts;
  for (int i = 0; i < 3; ++i) {
    counts.push_back(objects[i]->getRefCount());
    texts.push_back(textRefs(i));
  }
  for (bool swap : {false, true}) {
    for (bool sharing : {false, true}) {
      SCOPED_TRACE(testing::Message() << "swap " << swap << ", sharing " << sharing);
      ASSERT_EQ(save(out, "host:/counts.kwb", {swap, sharing}), 0);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(objects[i]->getRefCount(), counts[static_cast<size_t>(i)]);
        EXPECT_EQ(textRefs(i), texts[static_cast<size_t>(i)]);
      }
      kwObjectDirectory* in = load("host:/counts.kwb");
      ASSERT_NE(in, nullptr);
      ASSERT_EQ(in->getObjectCount(), 3);
      auto* a = dynamic_cast<kwKWBTestNode*>(in->getObjectByName("named"));
      auto* b = dynamic_cast<kwKWBTestNode*>(in->getObject(1));
      auto* c = dynamic_cast<kwKWBTestNode*>(in->getObject(2));
      ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
      EXPECT_EQ(a->_value, 1);
      EXPECT_EQ(a->_next, b);
      EXPECT_EQ(b->_value, 2);
      EXPECT_STREQ(in->getObjectName(1).getText(), "spaced");
      EXPECT_STREQ(in->getObjectNamespace(1).getText(), "space");
      for (const kwName* empty : {&in->getObjectNamespace(0), &in->getObjectNamespace(2)}) {
        EXPECT_TRUE(empty->getText() == nullptr || empty->getText()[0] == '\0');
      }
      EXPECT_EQ(c->_value, 3);
      EXPECT_EQ(kwtestUseLoaded(in), 0);
      kwObjectRelease(in);
    }
  }
  kwObjectRelease(named);
  kwObjectRelease(spaced);
  kwObjectRelease(unnamed);
  kwObjectRelease(out);
}

TEST_F(KWBFileTest, EntriesBuiltSharedGiveTheFileOfEntriesSharedAfterwards) {
  kwReportCapture capture;
  kwObjectDirectory* out = newDirectory();
  kwKWBTestNode* root = makeGraph();
  out->addObject(root, nullptr, "root");
  // A chain whose nodes but the last hold an int list each: the nodes
  // share one record, the lists another, between the blocks of the lists.
  kwKWBTestNode* chain = nullptr;
  kwKWBTestNode* tail = nullptr;
  for (int i = 0; i < 6; ++i) {
    auto* node = make<kwKWBTestNode>();
    node->_value = 100 + i;
    if (i > 0) {
      node->_numbers = make<kwIntList>();
      node->_numbers->append(1, &i);
    }
    node->_next = chain;  // takes the creation reference of the one before
    chain = node;
    if (tail == nullptr) tail = node;
  }
  out->addObject(chain, nullptr, "chain");
  kwObjectRelease(chain);
  ASSERT_EQ(save(out, "host:/built.kwb", {false, true}), 0);

  // The same write through a file that already holds the entry of the
  // chain's last node (it reaches nothing, so the walk misses nothing).
  kwRecordingDevice::files().erase("host:/after.kwb");
  auto* writer = static_cast<kwKWBFile*>(kwKWBFile::getClassMetaSafe()->createInstance(kwGetMemoryPool(kwPoolIdTemporary)));
  writer->_useMemoryPoolAssignmentsState = true;
  writer->_sharingState = true;
  auto* info = static_cast<kwObjectDirectory::kwObjectDirectoryKWBInfo*>(
      kwObjectDirectory::kwObjectDirectoryKWBInfo::getClassMetaSafe()->createInstance(out->getMemoryPool()));
  info->setName("root");
  writer->addInfo(info);
  for (int i = 0; i < out->getObjectCount(); ++i) {
    info->_objects->append(out->getObject(i));
    info->_names->append(out->getObjectName(i));
    info->_namespaces->append(out->getObjectNamespace(i));
  }
  kwObjectRelease(info);
  ASSERT_GE(writer->addObjectEntry(tail, nullptr), 0);
  kwObjectRelease(root);
  writer->setObjectDirectory(out);
  EXPECT_GT(writer->writeFile("host:/after.kwb"), 0);
  writer->setObjectDirectory(nullptr);
  kwObjectRelease(writer);

  const std::vector<uint8_t>& built = file("host:/built.kwb");
  const std::vector<uint8_t>& after = file("host:/after.kwb");
  kwKWBLayout a;
  kwKWBLayout b;
  ASSERT_EQ(kwKWBLocateSections(built.data(), built.size(), "built", a), kwKWBLocateResult::kOk);
  ASSERT_EQ(kwKWBLocateSections(after.data(), after.size(), "after", b), kwKWBLocateResult::kOk);
  ASSERT_EQ(built.size(), after.size());
  EXPECT_EQ(std::memcmp(a.header.words, b.header.words, sizeof a.header.words), 0);
  EXPECT_TRUE(a.header.hasFlag(kwKWBFlagSharedEntries));
  auto same = [](kwKWBSpan x, kwKWBSpan y) {
    return x.size == y.size && (x.size == 0 || std::memcmp(x.data, y.data, x.size) == 0);
  };
  // The second write's info and lists are other objects, so positions,
  // and with them the references and the class order, may differ; what
  // does not depend on where things lie in memory is compared.
  EXPECT_TRUE(same(a.strings, b.strings));
  EXPECT_TRUE(same(a.kinds, b.kinds));
  EXPECT_TRUE(same(a.poolNames, b.poolNames));
  EXPECT_EQ(a.entries.size, b.entries.size);
  EXPECT_EQ(a.objects.size, b.objects.size);
  EXPECT_EQ(a.memory.size, b.memory.size);
  // Positions per record (compared as sets: the records' order follows
  // where the entries lie in memory).
  auto positionsPerRecord = [](const kwKWBLayout& l) {
    const int records = static_cast<int>(l.header.get(kwKWBEntryCount));
    std::vector<int> counts(static_cast<size_t>(records), 0);
    uint32_t positions = 0;
    std::memcpy(&positions, l.entryIndex.data + 4, 4);
    for (uint32_t i = 0; i < positions; ++i) {
      uint16_t record = 0;
      std::memcpy(&record, l.entryIndex.data + 8 + 2 * i, 2);
      if (record < counts.size()) ++counts[record];
    }
    std::sort(counts.begin(), counts.end());
    return counts;
  };
  const std::vector<int> counts = positionsPerRecord(a);
  EXPECT_EQ(counts, positionsPerRecord(b));
  EXPECT_GE(counts.size(), 2u);
  EXPECT_EQ(counts.back(), 9);  // the nodes share a record
  EXPECT_EQ(std::count(counts.begin(), counts.end(), 6), 1);  // the int lists one more

  for (const char* path : {"host:/built.kwb", "host:/after.kwb"}) {
    SCOPED_TRACE(path);
    kwObjectDirectory* in = load(path);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->getObjectCount(), 2);
    expectGraph(static_cast<kwKWBTestNode*>(in->getObject(0)));
    auto* node = static_cast<kwKWBTestNode*>(in->getObject(1));
    for (int i = 5; i >= 0; --i, node = node->_next) {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->_value, 100 + i);
      if (i > 0) {
        ASSERT_NE(node->_numbers, nullptr);
        ASSERT_EQ(node->_numbers->_count, 1);
        EXPECT_EQ((*node->_numbers)[0], i);
      }
    }
    EXPECT_EQ(node, nullptr);
    kwtestUseLoaded(in);
    kwObjectRelease(in);
  }
  kwObjectRelease(out);
  EXPECT_EQ(capture.count(kError), 0);
}

TEST_F(KWBFileTest, HandlesTravelByNameInBothByteOrders) {
  kwReportCapture capture;
  for (bool swap : {false, true}) {
    kwObjectDirectory* out = newDirectory();
    auto* holder = make<kwKWBTestHandleHolder>();
    ASSERT_NE(holder->_handle.fromString("levels.door"), 0);
    out->addObject(holder, nullptr, "holder");
    kwObjectRelease(holder);
    ASSERT_EQ(save(out, "host:/handles.kwb", {swap, true}), 0);
    kwObjectRelease(out);
    const std::vector<uint8_t>& bytes = file("host:/handles.kwb");
    kwKWBLayout layout;
    ASSERT_EQ(kwKWBLocateSections(bytes.data(), bytes.size(), "handles", layout), kwKWBLocateResult::kOk);
    EXPECT_TRUE(layout.header.hasFlag(kwKWBFlagHandleNames));
    kwObjectDirectory* in = load("host:/handles.kwb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->getObjectCount(), 1);
    auto* back = static_cast<kwKWBTestHandleHolder*>(in->getObject(0));
    EXPECT_STREQ(back->_handle.toString().c_str(), "levels.door");
    kwObjectRelease(in);
  }
  EXPECT_EQ(capture.count(kError), 0);
}

TEST_F(KWBFileTest, ThumbnailsTravelAsThreeBlocks) {
  kwObjectDirectory* out = newDirectory();
  kwKWBTestNode* root = make<kwKWBTestNode>();
  out->addObject(root, nullptr, "root");
  kwObjectRelease(root);
  auto* set = make<kwThumbnailSet>();
  out->_thumbnails = set;
  thumbnailTableSet(set->getTable(), "icon", 3, "\x01\x02\x03", 3);
  thumbnailTableSet(set->getTable(), "name", 2, "root", 5);
  kwObjectLoadParameters parameters;
  parameters._useThumbnails = true;
  for (bool swap : {false, true}) {
    ASSERT_EQ(save(out, "host:/thumbs.kwb", {swap, true}, &parameters), 0);
    kwObjectDirectory* in = load("host:/thumbs.kwb", &parameters);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(in->_thumbnails, nullptr);
    const ThumbnailTable* table = static_cast<kwThumbnailSet*>(in->_thumbnails)->getTable();
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(thumbnailTableGetValue(table, "icon"), 3);
    char name[5];
    ASSERT_EQ(thumbnailTableGetData(table, "name", name, 5), 0);
    EXPECT_STREQ(name, "root");
    kwObjectRelease(in);
    // Without the parameter the blocks are skipped.
    in = load("host:/thumbs.kwb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->_thumbnails, nullptr);
    kwObjectRelease(in);
  }
  kwObjectRelease(out);
}

// A file written with kwKWBTestOld/OldKid reads as kwKWBTestNew/NewKid: the
// parent gained `_gained` after its stored fields, so the child's stored
// `_c` moves up by one and `_gained` keeps its default.
TEST_F(KWBFileTest, FieldMapFollowsFieldsAClassGained) {
  kwReportCapture capture;
  kwKWBTestNewKid::getClassMetaSafe();
  kwObjectDirectory* out = newDirectory();
  auto* kid = make<kwKWBTestOldKid>();
  kid->_a = 11;
  kid->_b = 22;
  kid->_c = 33;
  out->addObject(kid, nullptr, "kid");
  kwObjectRelease(kid);
  ASSERT_EQ(save(out, "host:/old.kwb"), 0);
  kwObjectRelease(out);
  std::vector<uint8_t>& bytes = file("host:/old.kwb");
  ASSERT_EQ(replaceText(bytes, "kwKWBTestOld", "kwKWBTestNew"), 2);
  kwObjectDirectory* in = load("host:/old.kwb");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(in->getObjectCount(), 1);
  ASSERT_TRUE(in->getObject(0)->isOfType(kwKWBTestNewKid::getClassMetaSafe()));
  auto* now = static_cast<kwKWBTestNewKid*>(in->getObject(0));
  EXPECT_EQ(now->_a, 11);
  EXPECT_EQ(now->_b, 22);
  EXPECT_EQ(now->_gained, 77);
  EXPECT_EQ(now->_c, 33);
  kwObjectRelease(in);

  // The other way: a class that lost a field reads what it still has.
  out = newDirectory();
  auto* grown = make<kwKWBTestNew>();
  grown->_a = 1;
  grown->_b = 2;
  grown->_gained = 3;
  out->addObject(grown, nullptr, "grown");
  kwObjectRelease(grown);
  ASSERT_EQ(save(out, "host:/new.kwb"), 0);
  kwObjectRelease(out);
  ASSERT_EQ(replaceText(file("host:/new.kwb"), "kwKWBTestNew", "kwKWBTestOld"), 1);
  in = load("host:/new.kwb");
  ASSERT_NE(in, nullptr);
  auto* shrunk = static_cast<kwKWBTestOld*>(in->getObject(0));
  EXPECT_EQ(shrunk->_a, 1);
  EXPECT_EQ(shrunk->_b, 2);
  kwObjectRelease(in);
  EXPECT_EQ(capture.count(kError), 0);
}

TEST_F(KWBFileTest, AFailedLoadGivesBackEverythingItMade) {
  kwObjectDirectory* out = newDirectory();
  auto* kid = make<kwKWBTestOldKid>();
  out->addObject(kid, nullptr, "kid");
  kwObjectRelease(kid);
  ASSERT_EQ(save(out, "host:/unknown.kwb"), 0);
  kwObjectRelease(out);
  ASSERT_EQ(replaceText(file("host:/unknown.kwb"), "kwKWBTestOldKid", "kwKWBTestZzzKid"), 1);
  kwReportCapture capture;
  EXPECT_EQ(load("host:/unknown.kwb"), nullptr);  // the first load may make lasting tables
  std::vector<size_t> before;
  for (int id = 0; id < kwPoolIdBuiltinCount; ++id) {
    kwMemoryPool* pool = kwGetMemoryPool(id);
    before.push_back(pool != nullptr ? pool->_blocksAllocated : 0);
  }
  EXPECT_EQ(load("host:/unknown.kwb"), nullptr);
  for (int id = 0; id < kwPoolIdBuiltinCount; ++id) {
    kwMemoryPool* pool = kwGetMemoryPool(id);
    EXPECT_EQ(pool != nullptr ? pool->_blocksAllocated : 0, before[static_cast<size_t>(id)]) << "pool id " << id;
  }
}

TEST_F(KWBFileTest, UnknownClassesFailUnlessBlindObjectsAreOn) {
  kwObjectDirectory* out = newDirectory();
  auto* kid = make<kwKWBTestOldKid>();
  kid->_a = 4;
  kid->_c = 9;
  out->addObject(kid, nullptr, "kid");
  kwObjectRelease(kid);
  auto* concrete = make<kwKWBTestConcrete>();
  concrete->_d = 5;
  ASSERT_EQ(save(out, "host:/blind.kwb"), 0);
  out->addObject(concrete, nullptr, "concrete");
  kwObjectRelease(concrete);
  ASSERT_EQ(save(out, "host:/abstract.kwb"), 0);
  kwObjectRelease(out);
  ASSERT_EQ(replaceText(file("host:/blind.kwb"), "kwKWBTestOldKid", "kwKWBTestZzzKid"), 1);
  ASSERT_EQ(replaceText(file("host:/abstract.kwb"), "kwKWBTestConcrete", "kwKWBTestZoncrete"), 1);
  {
    kwReportCapture capture;
    EXPECT_EQ(load("host:/blind.kwb"), nullptr);
    ASSERT_EQ(capture.count(kError), 1);
    EXPECT_NE(capture.reports()[0].text.find("class kwKWBTestZzzKid which does not exist in this linked executable"),
              std::string::npos);
  }
  kwKWBFile::setBlindObjects(true);
  {
    kwReportCapture capture;
    kwObjectDirectory* in = load("host:/blind.kwb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(capture.count(kError), 0);
    // The object has its parent's behaviour (its virtual table) and the
    // blind class's size and fields.
    kwObject* object = in->getObject(0);
    EXPECT_TRUE(object->isOfType(kwKWBTestOld::getClassMetaSafe()));
    kwMetaObject* blind = kwFindMetaObject("kwKWBTestZzzKid");
    ASSERT_NE(blind, nullptr);
    EXPECT_EQ(blind->getParent(), kwKWBTestOld::getClassMetaSafe());
    EXPECT_GT(blind->getInstanceSize(), kwKWBTestOld::getClassMetaSafe()->getInstanceSize());
    EXPECT_EQ(static_cast<kwKWBTestOld*>(object)->_a, 4);
    kwMetaField* generated = blind->getMetaField(blind->getMetaFieldCount() - 1);
    EXPECT_STREQ(generated->_fieldName.c_str(), "Generated");
    int c = 0;
    std::memcpy(&c, reinterpret_cast<uint8_t*>(object) + generated->_offset, sizeof c);
    EXPECT_EQ(c, 9);
    kwObjectRelease(in);
  }
  {
    // A parent that is abstract cannot give the class a behaviour.
    kwReportCapture capture;
    EXPECT_EQ(load("host:/abstract.kwb"), nullptr);
    ASSERT_EQ(capture.count(kError), 1);
    EXPECT_NE(capture.reports()[0].text.find("Its parent (kwKWBTestAbstract) is an abstract class"), std::string::npos);
  }
}

TEST_F(KWBFileTest, VersionAndCookieRules) {
  kwObjectDirectory* out = newDirectory();
  kwKWBTestNode* root = make<kwKWBTestNode>();
  out->addObject(root, nullptr, "root");
  kwObjectRelease(root);
  ASSERT_EQ(save(out, "host:/v.kwb"), 0);
  const std::vector<uint8_t> good = file("host:/v.kwb");
  struct Case {
    const char* what;
    int byte;
    uint8_t value;
  } cases[] = {
      {"version 13", 44, 13},
      {"cookie", 40, 0xDB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwReportCapture capture;
    std::vector<uint8_t>& bytes = file("host:/v.kwb");
    bytes = good;
    bytes[static_cast<size_t>(c.byte)] = c.value;
    EXPECT_EQ(load("host:/v.kwb"), nullptr);
    EXPECT_EQ(capture.count(kError), 0);  // not a KWB file: no report
  }
  // A writer asked for another version writes nothing.
  auto* writer = static_cast<kwKWBFile*>(kwKWBFile::getClassMetaSafe()->createInstance(nullptr));
  writer->_magicVersion = 11;
  writer->setObjectDirectory(out);
  EXPECT_EQ(writer->writeFile("host:/v11.kwb"), 0);
  EXPECT_EQ(kwRecordingDevice::files().count("host:/v11.kwb"), 0u);
  writer->setObjectDirectory(nullptr);
  kwObjectRelease(writer);
  kwObjectRelease(out);

  // Version 4 with the external flag is refused with the old-version
  // message; the same file without the flag reads.
  kwtest::KWBImage image;
  image.version = 4;
  image.flags = kwKWBFlagExternal;
  image.alignments = {12, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  file("host:/old4.kwb") = image.build();
  {
    kwReportCapture capture;
    EXPECT_EQ(load("host:/old4.kwb"), nullptr);
    ASSERT_EQ(capture.count(kError), 1);
    EXPECT_NE(capture.reports()[0].text.find("unable to read this oldversion of kwb file format with external"),
              std::string::npos);
  }
  image.flags = 0;
  file("host:/old4.kwb") = image.build();
  kwObjectDirectory* in = load("host:/old4.kwb");
  EXPECT_NE(in, nullptr);
  kwObjectRelease(in);
}

// The entry records of object entries of a written file, patched: their
// pool handle names a pool id of the file whose name is unknown here.
TEST_F(KWBFileTest, UnknownPoolsGoToDefault) {
  kwReportCapture capture;
  kwObjectDirectory* out = newDirectory();
  kwKWBTestNode* root = make<kwKWBTestNode>();
  out->addObject(root, nullptr, "root");
  kwObjectRelease(root);
  ASSERT_EQ(save(out, "host:/pools.kwb", {false, false}), 0);
  kwObjectRelease(out);
  std::vector<uint8_t>& bytes = file("host:/pools.kwb");
  kwKWBLayout layout;
  ASSERT_EQ(kwKWBLocateSections(bytes.data(), bytes.size(), "pools", layout), kwKWBLocateResult::kOk);
  // The first pool of the file is renamed; object entries name its id.
  kwKWBCursor pools(layout.poolNames, false);
  pools.readWord();
  ASSERT_GT(pools.readWord(), 0u);
  const char* firstName = pools.readText();
  ASSERT_NE(firstName, nullptr);
  const size_t nameAt = static_cast<size_t>(reinterpret_cast<const uint8_t*>(firstName) - bytes.data());
  kwKWBCursor ids(layout.poolIds, false);
  ids.readWord();
  const uint32_t firstId = ids.readWord();
  bytes[nameAt] = '#';
  // Object entry records are 20 bytes: class, size, name, class index, pool.
  int patched = 0;
  const size_t entriesAt = static_cast<size_t>(layout.entries.data - bytes.data());
  for (size_t at = entriesAt; at + 8 <= entriesAt + layout.entries.size;) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (size == 20) {
      std::memcpy(bytes.data() + at + 16, &firstId, 4);
      ++patched;
    }
    at += size;
  }
  ASSERT_GT(patched, 0);

  auto* reader = static_cast<kwKWBFile*>(kwKWBFile::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(reader->readFile("host:/pools.kwb"), 0);
  ASSERT_GT(reader->getEntryCount(), 0);
  int mapped = 0;
  for (int i = 0; i < reader->getEntryCount(); ++i) {
    kwDirEntry* entry = reader->getEntry(i);
    if (!entry->isOfType(kwObjectDirEntry::getClassMetaSafe())) continue;
    EXPECT_EQ(entry->getMemoryPoolHandle(), kwPoolIdDefault);
    ++mapped;
  }
  EXPECT_EQ(mapped, patched);
  kwObjectRelease(reader);
  EXPECT_EQ(capture.count(kError), 0);
}

// A memory entry says whether its block's references are counted; the field
// that receives the block releases them as it counts them. A file whose
// flag disagrees with the field is refused before any reference is made
// (otherwise the load would release objects once too often). Every byte 1
// of every entry record is cleared in turn: one of them is the flag of the
// object list's block.
TEST_F(KWBFileTest, ABlockWhoseCountingDisagreesWithItsFieldIsRefused) {
  kwObjectDirectory* out = newDirectory();
  kwKWBTestNode* root = makeGraph();
  out->addObject(root, nullptr, "root");
  kwObjectRelease(root);
  ASSERT_EQ(save(out, "host:/counted.kwb", {false, false}), 0);
  kwObjectRelease(out);
  const std::vector<uint8_t> good = file("host:/counted.kwb");
  kwKWBLayout layout;
  ASSERT_EQ(kwKWBLocateSections(good.data(), good.size(), "counted", layout), kwKWBLocateResult::kOk);
  const size_t entriesAt = static_cast<size_t>(layout.entries.data - good.data());
  int refused = 0;
  for (size_t at = entriesAt; at + 12 <= entriesAt + layout.entries.size;) {
    uint32_t size;
    std::memcpy(&size, good.data() + at + 4, 4);
    ASSERT_GE(size, 12u);
    for (size_t b = at + 12; b < at + size; ++b) {
      if (good[b] != 1) continue;
      std::vector<uint8_t>& bytes = file("host:/counted.kwb");
      bytes = good;
      bytes[b] = 0;
      kwReportCapture capture;
      kwObjectDirectory* in = load("host:/counted.kwb");
      bool named = false;
      for (const auto& report : capture.reports()) named |= report.text.find("marks its references uncounted") != std::string::npos;
      if (named) {
        EXPECT_EQ(in, nullptr);
        ++refused;
      }
      kwObjectRelease(in);
    }
    at += size;
  }
  EXPECT_GE(refused, 1);
}

// prefix followed by i (made with snprintf: the optimiser warns wrongly
// about concatenated texts here).
std::string numbered(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", prefix, i);
  return text;
}

// Records of several classes interleaved in one file, and a class whose
// record shrinks between two files (a field stops being stored): each
// record has its own class's size, in each file.
TEST_F(KWBFileTest, RecordSizesFollowEachClassInEachFile) {
  kwReportCapture capture;
  auto saveMixed = [&](const char* path) {
    kwObjectDirectory* out = newDirectory();
    for (int i = 0; i < 6; ++i) {
      if (i % 2 == 0) {
        auto* node = make<kwKWBTestNode>();
        node->_value = i;
        node->_scale = 0.5f * static_cast<float>(i + 1);
        node->_label = kwStringRef(numbered("n", i).c_str());
        out->addObject(node);
        kwObjectRelease(node);
      } else {
        auto* old = make<kwKWBTestOld>();
        old->_a = i;
        old->_b = -i;
        out->addObject(old);
        kwObjectRelease(old);
      }
    }
    const int result = save(out, path);
    kwObjectRelease(out);
    return result;
  };
  auto expectMixed = [&](const char* path, bool scaleStored) {
    kwObjectDirectory* in = load(path);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->getObjectCount(), 6);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      if (i % 2 == 0) {
        ASSERT_TRUE(in->getObject(i)->isOfType(kwKWBTestNode::getClassMetaSafe()));
        auto* node = static_cast<kwKWBTestNode*>(in->getObject(i));
        EXPECT_EQ(node->_value, i);
        EXPECT_EQ(node->_scale, scaleStored ? 0.5f * static_cast<float>(i + 1) : 0.0f);
        EXPECT_STREQ(node->_label.c_str(), numbered("n", i).c_str());
      } else {
        ASSERT_TRUE(in->getObject(i)->isOfType(kwKWBTestOld::getClassMetaSafe()));
        auto* old = static_cast<kwKWBTestOld*>(in->getObject(i));
        EXPECT_EQ(old->_a, i);
        EXPECT_EQ(old->_b, -i);
      }
    }
    kwObjectRelease(in);
  };
  ASSERT_EQ(saveMixed("host:/mixed1.kwb"), 0);
  kwMetaField* scale = kwKWBTestNode::_scaleMetaField;
  ASSERT_NE(scale, nullptr);
  scale->setPersistent(false);
  ASSERT_EQ(saveMixed("host:/mixed2.kwb"), 0);
  EXPECT_LT(file("host:/mixed2.kwb").size(), file("host:/mixed1.kwb").size());
  expectMixed("host:/mixed2.kwb", false);
  scale->setPersistent(true);
  expectMixed("host:/mixed1.kwb", true);
  EXPECT_EQ(capture.count(kError), 0);
}

// The same check with many holders: forty roots, each with an object list
// (a counted block) and bytes of its own. Each list's flag cleared in turn
// is found at its own holder, wherever its block falls among the others;
// the untouched file loads every block back to its field.
TEST_F(KWBFileTest, EveryBlockOfManyHoldersIsCheckedAgainstItsOwnField) {
  constexpr int kRoots = 40;
  kwObjectDirectory* out = newDirectory();
  for (int i = 0; i < kRoots; ++i) {
    auto* node = make<kwKWBTestNode>();
    node->_value = i;
    node->_children = make<kwObjectList>();
    auto* kid = make<kwKWBTestNode>();
    kid->_value = 1000 + i;
    node->_children->append(kid);
    kwObjectRelease(kid);
    ASSERT_EQ(node->_bytes.allocate(static_cast<size_t>(i % 7 + 1), node->getMemoryPool()), 0);
    std::memset(node->_bytes.getData(), 'a' + i % 26, node->_bytes.getSize());
    out->addObject(node, nullptr, numbered("node", i).c_str());
    kwObjectRelease(node);
  }
  ASSERT_EQ(save(out, "host:/holders.kwb", {false, false}), 0);
  kwObjectRelease(out);
  const std::vector<uint8_t> good = file("host:/holders.kwb");
  {
    kwReportCapture capture;
    kwObjectDirectory* in = load("host:/holders.kwb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->getObjectCount(), kRoots);
    for (int i = 0; i < kRoots; ++i) {
      auto* node = static_cast<kwKWBTestNode*>(in->getObject(i));
      ASSERT_EQ(node->_value, i);
      ASSERT_NE(node->_children, nullptr);
      ASSERT_EQ(node->_children->_count, 1);
      EXPECT_EQ(static_cast<kwKWBTestNode*>(node->_children->getAt(0))->_value, 1000 + i);
      ASSERT_EQ(node->_bytes.getSize(), static_cast<size_t>(i % 7 + 1));
      EXPECT_EQ(static_cast<const char*>(node->_bytes.getData())[0], 'a' + i % 26);
    }
    EXPECT_EQ(kwtestUseLoaded(in), 0);
    kwObjectRelease(in);
    EXPECT_EQ(capture.count(kError), 0);
  }
  kwKWBLayout layout;
  ASSERT_EQ(kwKWBLocateSections(good.data(), good.size(), "holders", layout), kwKWBLocateResult::kOk);
  const size_t entriesAt = static_cast<size_t>(layout.entries.data - good.data());
  int refused = 0;
  for (size_t at = entriesAt; at + 12 <= entriesAt + layout.entries.size;) {
    uint32_t size;
    std::memcpy(&size, good.data() + at + 4, 4);
    ASSERT_GE(size, 12u);
    for (size_t b = at + 12; b < at + size; ++b) {
      if (good[b] != 1) continue;
      std::vector<uint8_t>& bytes = file("host:/holders.kwb");
      bytes = good;
      bytes[b] = 0;
      kwReportCapture capture;
      kwObjectDirectory* in = load("host:/holders.kwb");
      bool named = false;
      for (const auto& report : capture.reports()) named |= report.text.find("marks its references uncounted") != std::string::npos;
      if (named) {
        EXPECT_EQ(in, nullptr);
        ++refused;
      }
      kwObjectRelease(in);
    }
    at += size;
  }
  // Every root's list, and the two object lists the file keeps of its own
  // (its info list and the list of its roots).
  EXPECT_EQ(refused, kRoots + 2);
}

TEST_F(KWBFileTest, LoadersAreChosenByExtensionAndByCookie) {
  kwObjectDirectory* out = newDirectory();
  kwKWBTestNode* root = make<kwKWBTestNode>();
  out->addObject(root, nullptr, "root");
  kwObjectRelease(root);
  ASSERT_EQ(save(out, "host:/probe.kwb"), 0);
  ASSERT_EQ(save(out, "host:/swapped.kwb", {true, true}), 0);
  kwObjectRelease(out);
  kwObjectLoader* kwb = kwObjectLoader::findLoaderByExtension("kwb");
  ASSERT_NE(kwb, nullptr);
  EXPECT_STREQ(kwb->getName(), "Kilnworks Binary");
  EXPECT_STREQ(kwb->getPlatformName(), "Kilnworks");
  EXPECT_EQ(kwb->getTestFileMemorySize(), 44u);
  const std::vector<uint8_t>& native = file("host:/probe.kwb");
  const std::vector<uint8_t>& swapped = file("host:/swapped.kwb");
  EXPECT_TRUE(kwb->testFileMemory(native.data(), 44));
  EXPECT_FALSE(kwb->testFileMemory(swapped.data(), 44));
  file("host:/unnamed.dat") = native;
  EXPECT_EQ(kwObjectLoader::chooseLoader("host:/unnamed.dat"), kwb);
  EXPECT_EQ(kwObjectLoader::chooseLoader("host:/probe.kwb"), kwb);
  EXPECT_NE(kwObjectSaver::findSaverByExtension("kwb"), nullptr);
}

// Every cut of a small file, and a flip of one bit in every byte, is read
// or refused without reading outside the file (the ASan build runs this).
// The cuts and flips come in shards that run as cases of their own (the
// positions at % kShards == shard), so that no case runs long.
class KWBFileDamage : public KWBFileTest, public ::testing::WithParamInterface<int> {
 public:
  static constexpr int kShards = 6;
};

TEST_P(KWBFileDamage, TruncatedAndFlippedFilesAreRefusedCleanly) {
  const size_t shard = static_cast<size_t>(GetParam());
  kwRegisterKWXClasses();
  kwRegisterKWZClasses();
  kwObjectDirectory* out = newDirectory();
  kwKWBTestNode* root = makeGraph();
  out->addObject(root, nullptr, "root");
  kwObjectRelease(root);
  ASSERT_EQ(save(out, "host:/small.kwb"), 0);
  kwObjectRelease(out);
  const std::vector<uint8_t> good = file("host:/small.kwb");
  kwReportCapture capture;
  for (size_t cut = shard; cut < good.size(); cut += kShards) {
    file("host:/cut.kwb") = std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut));
    kwObjectDirectory* in = load("host:/cut.kwb");
    EXPECT_EQ(in, nullptr) << cut;
    kwObjectRelease(in);
  }
  int refused = 0;
  for (size_t at = shard; at < good.size(); at += kShards) {
    std::vector<uint8_t> flipped = good;
    flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
    file("host:/flip.kwb") = flipped;
    kwObjectDirectory* in = load("host:/flip.kwb");
    refused += in == nullptr ? 1 : 0;
    // What loads is used: walked, printed and written in every form.
    if (in != nullptr) {
      for (int i = 0; i < in->getObjectCount(); ++i) kwtestUseObject(in->getObject(i));
      EXPECT_EQ(kwtestUseLoaded(in), 0) << at;
    }
    kwObjectRelease(in);
  }
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Shard, KWBFileDamage, ::testing::Range(0, KWBFileDamage::kShards));

}  // namespace
}  // namespace Core

namespace Core {
namespace {

// A file whose object refers to an object of another loaded file: the
// reference is written as an external entry and the other file as a
// dependency, which the reader loads (through the stream manager) before it
// resolves the reference.
TEST_F(KWBFileTest, DependenciesAndExternalObjectsResolveByHandleName) {
  kwReportCapture capture;
  kwObjectDirectory* other = newDirectory();
  auto* target = make<kwKWBTestNode>();
  target->_value = 99;
  other->addObject(target, nullptr, "target");
  kwObjectRelease(target);
  ASSERT_EQ(save(other, "host:/other.kwb"), 0);
  kwObjectRelease(other);

  kwObjectStreamManager* manager = kwObjectStreamManager::getInstance();
  kwObjectDirectory* loaded = manager->load("host:/other.kwb", kBlocking, nullptr);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->getObjectCount(), 1);
  kwObject* shared = loaded->getObject(0);
  ASSERT_NE(shared, nullptr);

  kwObjectDirectory* out = newDirectory();
  auto* holder = make<kwKWBTestNode>();
  holder->_next = static_cast<kwKWBTestNode*>(shared);
  kwObjectAddRef(shared);
  out->addObject(holder, nullptr, "holder");
  kwObjectRelease(holder);
  // A dependency holds one counted load of its own, which the dependent
  // unloads when it is released.
  kwObjectDirectory* held = manager->load("host:/other.kwb", kBlocking, nullptr);
  ASSERT_EQ(held, loaded);
  out->addDependency(held);
  kwObjectRelease(held);
  ASSERT_EQ(save(out, "host:/holder.kwb"), 0);
  kwObjectRelease(out);
  kwKWBLayout layout;
  const std::vector<uint8_t>& bytes = file("host:/holder.kwb");
  ASSERT_EQ(kwKWBLocateSections(bytes.data(), bytes.size(), "holder", layout), kwKWBLocateResult::kOk);
  EXPECT_TRUE(layout.header.hasFlag(kwKWBFlagDependencies));

  kwObjectDirectory* in = load("host:/holder.kwb");
  ASSERT_NE(in, nullptr);
  auto* back = static_cast<kwKWBTestNode*>(in->getObjectByName("holder"));
  if (back == nullptr) back = static_cast<kwKWBTestNode*>(in->getObject(0));
  ASSERT_NE(back, nullptr);
  // The dependency recorded as "cwd:/other.kwb" is the directory loaded
  // as "host:/other.kwb": one file, one directory.
  ASSERT_EQ(in->getDependencyCount(), 1);
  EXPECT_EQ(in->getDependency(0), loaded);
  EXPECT_EQ(manager->getDirectoryCount(), 1);
  EXPECT_EQ(back->_next, shared);
  kwObjectRelease(in);
  manager->unload(loaded);
  kwObjectRelease(loaded);
  for (const auto& r : capture.reports()) ADD_FAILURE() << r.text;
}

}  // namespace
}  // namespace Core

namespace Core {
namespace {

// Version 11 differs from 12 by the thumbnail section, which it lacks: a
// written file rewritten in that form reads into the same graph.
TEST_F(KWBFileTest, VersionElevenReads) {
  kwReportCapture capture;
  kwObjectDirectory* out = newDirectory();
  kwKWBTestNode* root = makeGraph();
  out->addObject(root, nullptr, "root");
  kwObjectRelease(root);
  ASSERT_EQ(save(out, "host:/v12.kwb", {false, false}), 0);
  kwObjectRelease(out);
  const std::vector<uint8_t> v12 = file("host:/v12.kwb");
  kwKWBLayout layout;
  ASSERT_EQ(kwKWBLocateSections(v12.data(), v12.size(), "v12", layout), kwKWBLocateResult::kOk);
  ASSERT_EQ(layout.thumbnailBlockCount, 0u);

  // Version 11: the header, then everything after the thumbnail word.
  std::vector<uint8_t> v11(v12.begin(), v12.begin() + kwKWBHeaderBytes);
  v11.insert(v11.end(), v12.begin() + kwKWBHeaderBytes + 4, v12.end());
  v11[44] = 11;
  file("host:/v11.kwb") = v11;
  kwObjectDirectory* in = load("host:/v11.kwb");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(in->getObjectCount(), 1);
  expectGraph(static_cast<kwKWBTestNode*>(in->getObject(0)));
  kwObjectRelease(in);

  EXPECT_EQ(capture.count(kError), 0);
}


TEST_F(KWBFileTest, ObjectNamesAndNamespacesSurviveTheFile) {
  kwReportCapture capture;
  kwObjectDirectory* out = newDirectory();
  kwKWBTestNode* tree = make<kwKWBTestNode>();
  kwKWBTestNode* rock = make<kwKWBTestNode>();
  kwKWBTestNode* plain = make<kwKWBTestNode>();
  tree->_value = 1;
  rock->_value = 2;
  plain->_value = 3;
  out->addObject(tree, nullptr, "Tree");
  out->addObject(rock, "scenery", "Rock");
  out->addObject(plain);
  for (kwObject* o : {static_cast<kwObject*>(tree), static_cast<kwObject*>(rock), static_cast<kwObject*>(plain)}) {
    kwObjectRelease(o);
  }
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap ? "swapped" : "native");
    ASSERT_EQ(save(out, "host:/names.kwb", {swap, true}), 0);
    kwObjectDirectory* in = load("host:/names.kwb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->getObjectCount(), 3);
    EXPECT_STREQ(in->getObjectName(0).getText(), "Tree");
    EXPECT_TRUE(in->getObjectNamespace(0).isEmpty());
    EXPECT_STREQ(in->getObjectName(1).getText(), "Rock");
    EXPECT_STREQ(in->getObjectNamespace(1).getText(), "scenery");
    auto* byName = static_cast<kwKWBTestNode*>(in->getObjectByName("scenery", "Rock"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->_value, 2);
    // The unnamed object gets a generated name of its class.
    ASSERT_NE(in->getObjectName(2).getText(), nullptr);
    EXPECT_EQ(std::string(in->getObjectName(2).getText()).rfind("kwKWBTestNode", 0), 0u);
    kwObjectRelease(in);
  }
  kwObjectRelease(out);
  EXPECT_EQ(capture.count(kError), 0);
}

// A typed list whose file holds an object of another class reads that
// element as null and says so; the other elements stay.
TEST_F(KWBFileTest, TypedListElementsOfAnotherClassReadAsNull) {
  kwObjectDirectory* out = newDirectory();
  kwInfoList* infos = make<kwInfoList>();
  kwKWBTestNode* stranger = make<kwKWBTestNode>();
  kwNamedObjectInfo* info = make<kwNamedObjectInfo>();
  infos->kwObjectList::append(stranger);  // only the untyped base takes it
  infos->kwObjectList::append(info);
  kwObjectRelease(stranger);
  kwObjectRelease(info);
  out->addObject(infos, nullptr, "infos");
  kwObjectRelease(infos);
  ASSERT_EQ(save(out, "host:/typed.kwb"), 0);
  kwObjectRelease(out);

  kwReportCapture capture;
  kwObjectDirectory* in = load("host:/typed.kwb");
  ASSERT_NE(in, nullptr);
  kwObject* read = in->getObjectByName("infos");
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(read->isOfType(kwInfoList::getClassMetaSafe()));
  auto* back = static_cast<kwInfoList*>(read);
  ASSERT_EQ(back->_count, 2);
  EXPECT_EQ(back->getAt(0), nullptr);
  ASSERT_NE(back->getAt(1), nullptr);
  EXPECT_TRUE(back->getAt(1)->isOfType(kwNamedObjectInfo::getClassMetaSafe()));
  ASSERT_EQ(capture.count(kWarning), 1);
  EXPECT_NE(capture.reports()[0].text.find("is read as null"), std::string::npos);
  kwObjectRelease(in);
}

}  // namespace
}  // namespace Core

namespace Core {
namespace {

// The reader's own fields, in registration order, with the kind of each and
// the class an object reference names (empty for other kinds).
TEST_F(KWBFileTest, RegisteredFieldsFollowTheClassTable) {
  struct Row {
    const char* name;
    const char* kind;
    const char* refersTo;
  };
  static const Row rows[] = {
      {"_magicCookie", "kwIntMetaField", ""}, {"_magicVersion", "kwIntMetaField", ""},
      {"_file", "kwObjectRefMetaField", "kwFile"}, {"_fileMode", "kwEnumMetaField", ""},
      {"_hasTemplates", "kwBoolMetaField", ""}, {"_entryCount", "kwIntMetaField", ""},
      {"_indexBufferSize", "kwIntMetaField", ""}, {"_indexBuffer", "kwMemoryRefMetaField", ""},
      {"_stringBufferSize", "kwIntMetaField", ""}, {"_stringBuffer", "kwMemoryRefMetaField", ""},
      {"_entryBufferSize", "kwIntMetaField", ""}, {"_metaObjectCount", "kwIntMetaField", ""},
      {"_metaObjectBufferSize", "kwIntMetaField", ""}, {"_metaFieldCount", "kwIntMetaField", ""},
      {"_metaFieldBufferSize", "kwIntMetaField", ""}, {"_objectCount", "kwIntMetaField", ""},
      {"_objectBufferSize", "kwIntMetaField", ""}, {"_memoryRefCount", "kwIntMetaField", ""},
      {"_memoryRefBufferSize", "kwIntMetaField", ""}, {"_userLoadFunction", "kwRawRefMetaField", ""},
      {"_forceChunkSize", "kwIntMetaField", ""}, {"_endianSwap", "kwBoolMetaField", ""},
      {"_metaObjectBuffer", "kwMemoryRefMetaField", ""}, {"_dirBuf", "kwMemoryRefMetaField", ""},
      {"_objBuf", "kwMemoryRefMetaField", ""}, {"_mfBuf", "kwMemoryRefMetaField", ""},
      {"_metaFieldListInFile", "kwObjectRefMetaField", "kwMetaFieldList"},
      {"_metaObjectListInFile", "kwObjectRefMetaField", "kwMetaObjectList"},
      {"_autoOpened", "kwIntMetaField", ""}, {"_basePath", "kwMemoryRefMetaField", ""},
      {"imf", "kwObjectRefMetaField", "kwMetaField"}, {"smf", "kwObjectRefMetaField", "kwMetaField"},
      {"_hasInfo", "kwBoolMetaField", ""}, {"_hasExternal", "kwBoolMetaField", ""},
      {"_hasDependencies", "kwBoolMetaField", ""}, {"_dependencyBuffer", "kwMemoryRefMetaField", ""},
      {"_dependencyBufferSize", "kwIntMetaField", ""}, {"_hasHandleNames", "kwBoolMetaField", ""},
      {"_handleNameBuffer", "kwMemoryRefMetaField", ""}, {"_handleNameBufferSize", "kwIntMetaField", ""},
      {"_sharedEntries", "kwBoolMetaField", ""}, {"_infoListPlace", "kwIntMetaField", ""},
      {"_externalDirectoryBuffer", "kwMemoryRefMetaField", ""}, {"_externalDirectoryBufferSize", "kwIntMetaField", ""},
      {"_previousResourceFilePath", "kwStringMetaField", ""}, {"_alignmentBuffer", "kwMemoryRefMetaField", ""},
      {"_alignmentBufferSize", "kwIntMetaField", ""}, {"_alignmentListInFile", "kwObjectRefMetaField", "kwIntList"},
      {"_alignmentCount", "kwIntMetaField", ""}, {"_objectBufferPlace", "kwRawRefMetaField", ""},
      {"_memoryBufferPlace", "kwIntMetaField", ""}, {"_chunkSize", "kwIntMetaField", ""},
      {"_chunk", "kwMemoryRefMetaField", ""}, {"_chunkPlace", "kwIntMetaField", ""},
      {"_bufferPlace", "kwIntMetaField", ""}, {"_bufferSize", "kwIntMetaField", ""},
      {"_memoryBytesCopied", "kwIntMetaField", ""}, {"_bytesRemainingInChunk", "kwIntMetaField", ""},
      {"_hasCriticalFailure", "kwBoolMetaField", ""}, {"_autoReadFilePostProcessState", "kwBoolMetaField", ""},
      {"_autoWriteFilePostProcessState", "kwBoolMetaField", ""}, {"_readFilePostProcessedState", "kwBoolMetaField", ""},
      {"_useThumbnails", "kwBoolMetaField", ""}, {"_assertObjectLifetimes", "kwBoolMetaField", ""},
      {"_entryPool", "kwObjectRefMetaField", "kwObjectList"}, {"_hasMemoryPoolNames", "kwBoolMetaField", ""},
      {"_memoryPoolNameBufferSize", "kwIntMetaField", ""}, {"_memoryPoolNameBuffer", "kwMemoryRefMetaField", ""},
      {"_memoryPoolHandleBufferSize", "kwIntMetaField", ""}, {"_memoryPoolHandleBuffer", "kwMemoryRefMetaField", ""},
      {"_memoryPoolHandleMap", "kwObjectRefMetaField", "kwIntIntHashTable"},
  };
  kwMetaObject* meta = kwKWBFile::getClassMetaSafe();
  std::vector<kwMetaField*> own;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    if (meta->getMetaField(i)->getParentMetaObject() == meta) own.push_back(meta->getMetaField(i));
  }
  ASSERT_EQ(own.size(), std::size(rows));
  for (size_t i = 0; i < own.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_STREQ(own[i]->_fieldName.c_str(), rows[i].name);
    EXPECT_STREQ(own[i]->getMeta()->getName().c_str(), rows[i].kind);
    if (rows[i].refersTo[0] != 0) {
      kwMetaObject* target = static_cast<kwObjectRefMetaField*>(own[i])->_metaObject;
      ASSERT_NE(target, nullptr);
      EXPECT_STREQ(target->getName().c_str(), rows[i].refersTo);
    }
  }
  // The four settings the table gives beyond the kinds.
  auto* probe = static_cast<kwKWBFile*>(meta->createInstance(nullptr));
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->_magicCookie, 0xFADA);
  EXPECT_EQ(probe->_forceChunkSize, -1);
  EXPECT_EQ(probe->_infoListPlace, -1);
  EXPECT_TRUE(probe->_autoWriteFilePostProcessState);
  kwObjectRelease(probe);
  EXPECT_FALSE(meta->getMetaFieldByName("_file")->isPersistent());
  EXPECT_FALSE(meta->getMetaFieldByName("_assertObjectLifetimes")->isPersistent());
}

// Versions 3 to 8 carry an alignment table whose words follow its header: a
// count the words do not hold is damage; a table that holds them reads, and
// each of its positions gives 16.
TEST_F(KWBFileTest, OldAlignmentTablesAreBoundedByTheirWords) {
  struct Case {
    const char* what;
    std::vector<uint8_t> table;
    bool reads;
  };
  const Case cases[] = {
      {"empty", {12, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, true},
      {"two words for two", {20, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0}, true},
      {"three counted, one held", {16, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 16, 0, 0, 0}, false},
      {"count beyond any file", {12, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwtest::KWBImage image;
    image.version = 4;
    image.alignments = c.table;
    file("host:/align.kwb") = image.build();
    kwReportCapture capture;
    kwObjectDirectory* in = load("host:/align.kwb");
    EXPECT_EQ(in != nullptr, c.reads);
    if (!c.reads) {
      EXPECT_GE(capture.count(kError), 1);
    }
    kwObjectRelease(in);
  }
}

}  // namespace
}  // namespace Core
