#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/object/containers/hash_tables.h"
#include "tests/core/io/kwb/kwb_file_fixture.h"
#include "tests/core/io/loaded_use.h"

// Binary files written by the writer and then patched: numbers that name
// strings, memory blocks and table slots. Whatever loads is used (walked and
// written in every form).

namespace Core {
namespace {

class KWBDamage : public KWBFileTest {
 public:
  void SetUp() override {
    KWBFileTest::SetUp();
    kwRegisterKWXClasses();
    kwRegisterKWZClasses();
  }
  // The position of the only 4-byte occurrence of word.
  static size_t wordAt(const std::vector<uint8_t>& bytes, uint32_t word) {
    size_t found = 0;
    int count = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
      if (std::memcmp(bytes.data() + i, &word, 4) == 0) {
        found = i;
        ++count;
      }
    }
    EXPECT_EQ(count, 1) << std::hex << word;
    return found;
  }
  static int32_t wordOf(const std::vector<uint8_t>& bytes, size_t at) {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  static std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t at, int32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  }
  // Loads bytes; a directory that loads is used and given back.
  kwObjectDirectory* loadBytes(const std::vector<uint8_t>& bytes) {
    file("host:/damaged.kwb") = bytes;
    kwObjectDirectory* in = load("host:/damaged.kwb");
    if (in != nullptr) {
      EXPECT_EQ(kwtestUseLoaded(in), 0);
    }
    return in;
  }
};

// Node records: _value, _scale, _label, _next, _other, _numbers, _children,
// _bytes, four bytes each.
constexpr size_t kLabel = 8;
constexpr size_t kNext = 12;
constexpr size_t kBytes = 28;
constexpr uint32_t kRootMark = 0x5EED0001u;
constexpr uint32_t kOtherMark = 0x5EED0002u;

std::vector<uint8_t> twoNodes(KWBDamage& test) {
  kwObjectDirectory* out = KWBFileTest::newDirectory();
  auto* root = KWBFileTest::make<kwKWBTestNode>();
  auto* other = KWBFileTest::make<kwKWBTestNode>();
  root->_value = static_cast<int>(kRootMark);
  root->_label = kwStringRef("root");
  other->_value = static_cast<int>(kOtherMark);
  other->_label = kwStringRef("other");
  root->_next = other;  // holds the creation reference
  root->_numbers = KWBFileTest::make<kwIntList>();
  for (int v : {3, 4}) root->_numbers->append(1, &v);
  EXPECT_EQ(root->_bytes.allocate(6, root->getMemoryPool()), 0);
  std::memcpy(root->_bytes.getData(), "abcdef", 6);
  out->addObject(root, nullptr, "root");
  kwObjectRelease(root);
  EXPECT_EQ(test.save(out, "host:/nodes.kwb"), 0);
  kwObjectRelease(out);
  return KWBFileTest::file("host:/nodes.kwb");
}

TEST_F(KWBDamage, StringNumbersOutsideTheTableFailTheRead) {
  const std::vector<uint8_t> good = twoNodes(*this);
  const size_t label = wordAt(good, kRootMark) + kLabel;
  kwReportCapture capture;
  for (int32_t n : {1000, 0x7FFFFFFF, -2, static_cast<int32_t>(0x80000000u)}) {
    kwObjectDirectory* in = loadBytes(patched(good, label, n));
    EXPECT_EQ(in, nullptr) << n;
    kwObjectRelease(in);
  }
  // -1 is the null string.
  kwObjectDirectory* in = loadBytes(patched(good, label, -1));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(static_cast<kwKWBTestNode*>(in->getObject(0))->_label.get(), nullptr);
  kwObjectRelease(in);
}

TEST_F(KWBDamage, AMemoryEntryGoesToOneHolderOfItsKind) {
  const std::vector<uint8_t> good = twoNodes(*this);
  const size_t root = wordAt(good, kRootMark);
  const size_t other = wordAt(good, kOtherMark);
  const int32_t own = wordOf(good, root + kBytes);
  ASSERT_GE(own, 0);
  kwReportCapture capture;
  // Every other entry number, the object entries and numbers past the end.
  for (int32_t n = 0; n < 64; ++n) {
    if (n == own) continue;
    kwObjectDirectory* in = loadBytes(patched(good, root + kBytes, n));
    EXPECT_EQ(in, nullptr) << n;
    kwObjectRelease(in);
  }
  // The second node names the first one's block too.
  kwObjectDirectory* in = loadBytes(patched(good, other + kBytes, own));
  EXPECT_EQ(in, nullptr);
  kwObjectRelease(in);
  // An object entry as a block.
  in = loadBytes(patched(good, root + kBytes, wordOf(good, root + kNext)));
  EXPECT_EQ(in, nullptr);
  kwObjectRelease(in);
  // The file as written loads, and the field's kind is its own.
  kwMetaField* field = kwKWBTestNode::getClassMetaSafe()->getMetaFieldByName("_bytes");
  ASSERT_NE(field, nullptr);
  kwMetaField* kind = static_cast<kwMemoryRefMetaField*>(field)->_memType;
  in = loadBytes(good);
  ASSERT_NE(in, nullptr);
  auto* back = static_cast<kwKWBTestNode*>(in->getObject(0));
  ASSERT_EQ(back->_bytes.getSize(), 6u);
  EXPECT_EQ(std::memcmp(back->_bytes.getData(), "abcdef", 6), 0);
  EXPECT_EQ(static_cast<kwMemoryRefMetaField*>(field)->_memType, kind);
  kwObjectRelease(in);
}

// Unnamed objects of a file get their generated names when the names are
// asked for, each as it would have been made when its object was added: the
// first is named before the second takes the same name, the third before
// the fourth takes its name. The same holds for a damaged file that still
// loads (a label read as the null string). A save writes the same bytes
// whether or not the names were asked before it.
TEST_F(KWBDamage, UnnamedObjectsOfALoadedFileAreNamedAsWhenTheyWereAdded) {
  kwObjectDirectory* out = newDirectory();
  const char* names[] = {nullptr, "kwKWBTestNode0", nullptr, "kwKWBTestNode2", nullptr};
  for (const char* name : names) {
    auto* node = make<kwKWBTestNode>();
    node->_label = kwStringRef(name == nullptr ? "unnamed" : "named");
    out->addObject(node, nullptr, name);
    kwObjectRelease(node);
  }
  static_cast<kwKWBTestNode*>(out->getObject(0))->_value = static_cast<int>(kRootMark);
  ASSERT_EQ(save(out, "host:/unnamed.kwb"), 0);
  kwObjectRelease(out);
  const std::vector<uint8_t> good = file("host:/unnamed.kwb");
  const std::vector<const char*> expected = {"kwKWBTestNode0", "kwKWBTestNode0", "kwKWBTestNode2", "kwKWBTestNode2",
                                             "kwKWBTestNode4"};
  kwReportCapture capture;
  for (const auto& bytes : {good, patched(good, wordAt(good, kRootMark) + kLabel, -1)}) {
    SCOPED_TRACE(&bytes == &good ? "as written" : "damaged label");
    // Named by the saves of every form first (kwtestUseLoaded), then read.
    kwObjectDirectory* used = loadBytes(bytes);
    ASSERT_NE(used, nullptr);
    ASSERT_EQ(used->getObjectCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(used->getObjectName(i).getText(), expected[i]) << i;
    EXPECT_EQ(used->getObjectByName("kwKWBTestNode4"), used->getObject(4));
    // Dumped as text (the form a dump shows) once more, loaded again and
    // dumped after every name was asked (last first), and loaded again and
    // dumped before any was asked.
    kwObjectSaver* text = kwObjectSaver::findSaverByExtension("kwx");
    ASSERT_NE(text, nullptr);
    auto dump = [&](kwObjectDirectory* d, const char* path) {
      file(path).clear();
      EXPECT_EQ(text->write(d, path, nullptr), 0);
      return file(path);
    };
    const std::vector<uint8_t> usedDump = dump(used, "host:/used.kwx");
    kwObjectDirectory* asked = load("host:/damaged.kwb");
    ASSERT_NE(asked, nullptr);
    for (int i = 4; i >= 0; --i) EXPECT_STREQ(asked->getObjectName(i).getText(), expected[i]) << i;
    kwObjectDirectory* fresh = load("host:/damaged.kwb");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(dump(fresh, "host:/fresh.kwx"), usedDump);
    EXPECT_EQ(dump(asked, "host:/asked.kwx"), usedDump);
    EXPECT_NE(std::string(usedDump.begin(), usedDump.end()).find("kwKWBTestNode4"), std::string::npos);
    for (kwObjectDirectory* d : {used, asked, fresh}) kwObjectRelease(d);
  }
}

// Tables of string and int keys, with a few entries.
std::vector<uint8_t> tables(KWBDamage& test) {
  kwObjectDirectory* out = KWBFileTest::newDirectory();
  auto* names = KWBFileTest::make<kwStringIntHashTable>();
  names->activate(8);
  for (const char* key : {"one", "two", "three"}) {
    const kwStringRef k(key);
    names->insert(k, static_cast<int>(std::strlen(key)), kwHashTraits<kwStringRef>::hash(k));
  }
  auto* numbers = KWBFileTest::make<kwIntIntHashTable>();
  numbers->activate(4);
  for (int k : {7, 11}) numbers->insert(k, k * 2, kwHashTraits<int>::hash(k));
  out->addObject(names, nullptr, "names");
  out->addObject(numbers, nullptr, "numbers");
  kwObjectRelease(names);
  kwObjectRelease(numbers);
  EXPECT_EQ(test.save(out, "host:/tables.kwb"), 0);
  kwObjectRelease(out);
  return KWBFileTest::file("host:/tables.kwb");
}

void expectSoundTables(kwObjectDirectory* in, size_t at) {
  for (int i = 0; i < in->getObjectCount(); ++i) {
    kwObject* object = in->getObject(i);
    if (object == nullptr || !object->isOfType(kwHashTable::getClassMetaSafe())) continue;
    const char* fault = static_cast<kwHashTable*>(object)->checkLoaded();
    EXPECT_EQ(fault, nullptr) << at << ": " << fault;
  }
}

// Every damage of the tables' file, in shards that run as cases of their
// own (the positions at % kShards == shard), so that no case runs long.
class KWBDamagedTables : public KWBDamage, public ::testing::WithParamInterface<int> {
 public:
  static constexpr int kShards = 8;
};

TEST_P(KWBDamagedTables, DamagedHashTablesFailTheRead) {
  const size_t shard = static_cast<size_t>(GetParam());
  const std::vector<uint8_t> good = tables(*this);
  {
    kwObjectDirectory* in = loadBytes(good);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->getObjectCount(), 2);
    EXPECT_EQ(static_cast<kwHashTable*>(in->getObject(0))->_hashItemCount, 3);
    expectSoundTables(in, 0);
    kwObjectRelease(in);
  }
  kwReportCapture capture;
  int refused = 0;
  for (size_t at = shard; at < good.size(); at += kShards) {
    std::vector<uint8_t> flipped = good;
    flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
    kwObjectDirectory* in = loadBytes(flipped);
    if (in != nullptr) {
      expectSoundTables(in, at);
    }
    refused += in == nullptr ? 1 : 0;
    kwObjectRelease(in);
  }
  EXPECT_GT(refused, 0);
  for (size_t at = 4 * shard; at + 4 <= good.size(); at += 4 * kShards) {
    for (int32_t value : {0, 0x7FFFFFFF, 1}) {
      kwObjectDirectory* in = loadBytes(patched(good, at, value));
      if (in != nullptr) {
        expectSoundTables(in, at);
      }
      kwObjectRelease(in);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shard, KWBDamagedTables, ::testing::Range(0, KWBDamagedTables::kShards));

}  // namespace
}  // namespace Core

#include "core/io/thumbnails/thumbnail_set.h"
#include "core/io/thumbnails/thumbnail_table.h"
#include "core/runtime/text/regular_expression.h"

namespace Core {
namespace {

// A regular expression's program is host memory, never an object of a
// file. A compiled expression saves and loads without its program (the
// save used to take the program for an object); one whose program field
// names another object of the file (as a damaged file may) neither runs nor
// frees that object, and compiles again afterwards.
TEST_F(KWBFileTest, ARegularExpressionNeverRunsOrFreesAProgramFromAFile) {
  kwRegularExpression::getClassMetaSafe();
  kwObjectDirectory* out = newDirectory();
  auto* compiled = make<kwRegularExpression>();
  ASSERT_NE(compiled->compile("a+b"), nullptr);
  auto* pointing = make<kwRegularExpression>();
  kwKWBTestNode* node = make<kwKWBTestNode>();
  out->addObject(compiled, "", "compiled");
  out->addObject(pointing, "", "pointing");
  out->addObject(node, "", "node");
  ASSERT_EQ(save(out, "host:/regex.kwb"), 0);
  EXPECT_NE(compiled->match("xaab"), nullptr);  // saving left its own program alone
  kwObjectRelease(compiled);
  kwObjectRelease(pointing);
  kwObjectRelease(node);
  kwObjectRelease(out);

  kwObjectDirectory* in = load("host:/regex.kwb");
  ASSERT_NE(in, nullptr);
  auto* back = dynamic_cast<kwRegularExpression*>(in->getObjectByName("compiled"));
  auto* other = dynamic_cast<kwRegularExpression*>(in->getObjectByName("pointing"));
  kwObject* loadedNode = in->getObjectByName("node");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(back->match("xaab"), nullptr);  // no program until it compiles
  // What a damaged file's record gives: the index of another of its objects.
  other->_internalRegularExpression = reinterpret_cast<kwRegexp*>(loadedNode);
  EXPECT_FALSE(other->isMatch("ab"));
  EXPECT_EQ(other->match("ab"), nullptr);
  ASSERT_NE(other->compile("a+b"), nullptr);  // drops the pointer without freeing it
  EXPECT_TRUE(other->isMatch("xaab"));
  other->_internalRegularExpression = reinterpret_cast<kwRegexp*>(loadedNode);
  EXPECT_EQ(kwtestUseLoaded(in), 0);
  kwObjectRelease(in);  // the node goes once, with the directory
}

// A thumbnail set keeps its table in a raw reference, which a file gives as
// the index of one of its objects: the set uses and frees only the table it
// made, and a save never takes the table for an object.
TEST_F(KWBFileTest, AThumbnailSetNeverUsesOrFreesATableFromAFile) {
  kwObjectDirectory* out = newDirectory();
  auto* set = make<kwThumbnailSet>();
  ASSERT_EQ(thumbnailTableSet(set->getTable(), "icon", 3, "\x01\x02", 2), 0);
  kwKWBTestNode* node = make<kwKWBTestNode>();
  node->_value = 5;
  out->addObject(set, "", "set");
  out->addObject(node, "", "node");
  {
    kwReportCapture capture;
    ASSERT_EQ(save(out, "host:/set.kwb"), 0);
    EXPECT_EQ(capture.count(kError), 0);  // the table is not an object of the file
  }
  EXPECT_EQ(thumbnailTableGetValue(set->getTable(), "icon"), 3);  // the save left it in place
  kwObjectRelease(set);
  kwObjectRelease(node);
  kwObjectRelease(out);

  kwObjectDirectory* in = load("host:/set.kwb");
  ASSERT_NE(in, nullptr);
  auto* back = dynamic_cast<kwThumbnailSet*>(in->getObjectByName("set"));
  kwObject* loadedNode = in->getObjectByName("node");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(loadedNode, nullptr);
  // What a damaged file's record gives: the index of another of its objects.
  back->_handle = loadedNode;
  ThumbnailTable* table = back->getTable();
  ASSERT_NE(table, nullptr);
  EXPECT_NE(static_cast<void*>(table), static_cast<void*>(loadedNode));
  EXPECT_EQ(back->peekTable(), table);
  EXPECT_EQ(thumbnailTableSet(table, "name", 1, "n", 1), 0);
  EXPECT_EQ(thumbnailTableGetValue(table, "name"), 1);
  back->_handle = loadedNode;
  EXPECT_EQ(kwtestUseLoaded(in), 0);
  EXPECT_EQ(static_cast<kwKWBTestNode*>(loadedNode)->_value, 5);
  kwObjectRelease(in);  // the node goes once, with the directory; the set frees its own table
}

}  // namespace
}  // namespace Core

#include "core/io/file_work_item.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/xml/xml_document.h"
#include "core/runtime/threads/thread.h"
#include "core/runtime/memory/stream.h"
#include "core/runtime/text/report_context.h"
#include "core/runtime/text/string_pool.h"

namespace Core {
namespace {

// Runtime classes whose raw references hold host memory are never read
// from a file: there such a reference is another object of the file, which
// the class would walk, free or call (a stream's chunk list, say). A file
// that holds one loads without it; the rest is read and usable.
TEST_F(KWBFileTest, RuntimeClassesWithHostPointersAreNotReadFromFiles) {
  const kwMetaGetFunction refused[] = {&kwStream::getClassMetaSafe,      &kwXmlDocument::getClassMetaSafe,
                                       &kwStringPool::getClassMetaSafe,  &kwMemoStack::getClassMetaSafe,
                                       &kwThread::getClassMetaSafe,      &kwFileWorkItem::getClassMetaSafe,
                                       &kwKWBFile::getClassMetaSafe,     &kwKWZLoader::getClassMetaSafe};
  for (kwMetaGetFunction get : refused) {
    kwMetaObject* meta = get();
    ASSERT_NE(meta, nullptr);
    EXPECT_NE(kwObjectFileRefusal(meta), nullptr) << meta->getName().c_str();
  }
  EXPECT_EQ(kwObjectFileRefusal(kwKWBTestNode::getClassMetaSafe()), nullptr);

  for (const char* field : {"_head", "_localHeap"}) {
    SCOPED_TRACE(field);
    kwObject* stream = kwStream::getClassMetaSafe()->createInstance(nullptr);
    kwKWBTestNode* node = make<kwKWBTestNode>();
    node->_value = 17;
    kwObjectDirectory* out = newDirectory();
    out->addObject(stream, "", "stream");
    out->addObject(node, "", "node");
    // The stream's field names the node, as a hostile file would have it.
    void** cell = reinterpret_cast<void**>(kwStream::getClassMetaSafe()->getMetaFieldByName(field)->valueIn(stream));
    void* own = *cell;
    *cell = node;
    ASSERT_EQ(save(out, "host:/stream.kwb"), 0);
    *cell = own;
    kwObjectRelease(stream);
    kwObjectRelease(node);
    kwObjectRelease(out);

    kwReportCapture capture;
    kwObjectDirectory* in = load("host:/stream.kwb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->getObjectByName("stream"), nullptr);
    auto* back = dynamic_cast<kwKWBTestNode*>(in->getObjectByName("node"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->_value, 17);
    EXPECT_GE(capture.count(kError), 1);
    EXPECT_EQ(kwtestUseLoaded(in), 0);
    kwObjectRelease(in);
  }
}

}  // namespace
}  // namespace Core
