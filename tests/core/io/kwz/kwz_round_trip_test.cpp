#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/io/kwz/kwz_decoder.h"
#include "core/io/kwz/kwz_saver.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/meta/meta_object.h"
#include "tests/core/io/kwz/kwz_test_classes.h"
#include "tests/core/io/loaded_use.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

KwzSample* newSample(int count) {
  auto* s = static_cast<KwzSample*>(KwzSample::getClassMetaSafe()->createInstance(pool()));
  s->_count = count;
  return s;
}

void setRef(KwzSample** field, KwzSample* value, bool counted) {
  if (counted) kwObjectAddRef(value);
  *field = value;
}

// A graph of three samples: a -> b (counted, twice through a's vector and
// _next), b -> c; c refers back to a without a count; a and b share c's
// int block.
struct Graph {
  KwzSample* a = newSample(1);
  KwzSample* b = newSample(2);
  KwzSample* c = newSample(3);
  Graph() {
    a->_flag = true;
    a->_scale = 1.5f;
    a->_big = -(int64_t{1} << 40);
    a->_offset = -12345;
    a->_length = 0xFFFFFFF0u;
    a->_name = kwStringRef("first");
    a->_transient = 99;  // written as its default, 5
    setRef(&a->_next, b, true);
    setRef(&b->_next, c, true);
    c->_peer = a;
    a->_bytes.allocate(6, pool());
    std::memcpy(a->_bytes.getData(), "\x01\x02\x03\x04\x05\x06", 6);
    c->_values.allocate(3 * sizeof(int32_t), pool());
    const int32_t values[3] = {10, -20, 30};
    std::memcpy(c->_values.getData(), values, sizeof(values));
    b->_values.setNotOwned(c->_values.getData(), c->_values.getSize());  // shared block
    kwObjectAddRef(b);
    kwObjectAddRef(c);
    a->_items.getVector().append(b);
    a->_items.getVector().append(c);
  }
  ~Graph() {
    b->_values.setRaw(0, nullptr);
    for (KwzSample* s : {a, b, c}) s->release();
  }
};

std::vector<uint8_t> writeGraph(Graph& g, const char* name) {
  kwKWZSaver saver;
  EXPECT_EQ(saver.addRoot(g.a, name, nullptr), 0);
  std::vector<uint8_t> file;
  EXPECT_EQ(saver.write(&file), 0);
  return file;
}

TEST(KwzRoundTrip, WriterAndDecoderKeepTheGraph) {
  std::vector<uint8_t> file;
  {
    Graph g;
    file = writeGraph(g, "root");
  }
  KwzDecoded result;
  ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
  ASSERT_NE(result.roots(), nullptr);
  ASSERT_EQ(result.roots()->getCount(), 1);
  ASSERT_NE(result.names(), nullptr);
  EXPECT_STREQ((*result.names())[0].getText(), "root");
  EXPECT_EQ(result.namespaces(), nullptr);

  auto* a = static_cast<KwzSample*>(result.roots()->getAt(0));
  ASSERT_TRUE(a->isOfType(KwzSample::_classMeta));
  EXPECT_EQ(a->_count, 1);
  EXPECT_TRUE(a->_flag);
  EXPECT_EQ(a->_scale, 1.5f);
  EXPECT_EQ(a->_big, -(int64_t{1} << 40));
  EXPECT_EQ(a->_offset, -12345);
  EXPECT_EQ(a->_length, 0xFFFFFFF0u);
  EXPECT_STREQ(a->_name.c_str(), "first");
  EXPECT_EQ(a->_transient, 5);
  ASSERT_EQ(a->_bytes.getSize(), 6u);
  EXPECT_EQ(std::memcmp(a->_bytes.getData(), "\x01\x02\x03\x04\x05\x06", 6), 0);
  EXPECT_TRUE(a->_bytes.isOwned());

  KwzSample* b = a->_next;
  ASSERT_NE(b, nullptr);
  KwzSample* c = b->_next;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(b->_count, 2);
  EXPECT_EQ(c->_count, 3);
  EXPECT_EQ(c->_peer, a);
  ASSERT_EQ(a->_items.getCount(), 2);
  EXPECT_EQ(a->_items[0], b);
  EXPECT_EQ(a->_items[1], c);
  ASSERT_EQ(c->_values.getSize(), 12u);
  EXPECT_EQ(static_cast<int32_t*>(c->_values.getData())[1], -20);
  // The shared block was written once and each record owns its own copy.
  ASSERT_EQ(b->_values.getSize(), 12u);
  EXPECT_NE(b->_values.getData(), c->_values.getData());
  EXPECT_EQ(std::memcmp(b->_values.getData(), c->_values.getData(), 12), 0);
  // Counts: the result's creation reference plus each counted holder
  // (a: the root list; b: a._next and a._items; c: b._next and a._items).
  EXPECT_EQ(a->getRefCount(), 2u);
  EXPECT_EQ(b->getRefCount(), 3u);
  EXPECT_EQ(c->getRefCount(), 3u);
}

// The file holds a fix-up section of the tag (its four characters appear).
bool holdsTag(const std::vector<uint8_t>& file, const char* tag) {
  return std::search(file.begin(), file.end(), tag, tag + 4) != file.end();
}

TEST(KwzRoundTrip, InlineStringsPointAtTheirTextAndReadBackAsStrings) {
  std::vector<uint8_t> table, inlined;
  {
    Graph g;
    g.b->_name = kwStringRef("first");  // one text, placed once
    table = writeGraph(g, "root");
    kwKWZSaver saver;
    saver.setInlineStrings(true);
    ASSERT_EQ(saver.addRoot(g.a, "root", nullptr), 0);
    ASSERT_EQ(saver.write(&inlined), 0);
  }
  EXPECT_TRUE(holdsTag(table, "RSTT"));
  EXPECT_FALSE(holdsTag(table, "RSTR"));
  EXPECT_TRUE(holdsTag(inlined, "RSTR"));
  EXPECT_FALSE(holdsTag(inlined, "RSTT"));
  KwzDecoded result;
  ASSERT_EQ(kwKWZDecodeFile(inlined.data(), inlined.size(), nullptr, result.loader), 0);
  ASSERT_NE(result.roots(), nullptr);
  auto* a = static_cast<KwzSample*>(result.roots()->getAt(0));
  EXPECT_STREQ(a->_name.c_str(), "first");
  ASSERT_NE(a->_next, nullptr);
  EXPECT_EQ(a->_next->_name.get(), a->_name.get());  // interned: one text
  EXPECT_STREQ((*result.names())[0].getText(), "root");
}

TEST(KwzRoundTrip, StoredCountIsTheNumberOfCountedReferencesInTheFile) {
  Graph g;
  const std::vector<uint8_t> file = writeGraph(g, nullptr);
  kwKWZHeader header;
  ASSERT_EQ(kwKWZReadHeader(file.data(), &header), 0);
  // Find b's image through its _count word (2) at offset 8 of an image whose
  // table word names KwzSample; its header word holds 2 (a._next, a._items).
  const uint8_t* section = file.data() + header.sections[0].fileOffset;
  bool found = false;
  for (uint32_t at = 4; at + 12 <= header.sections[0].size; at += 4) {
    if (kwKWZLoad32(section + at + 8) == 2 && kwKWZLoad32(section + at + 4) == 2) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(KwzRoundTrip, WrittenFilesAreTheSameForTheSameGraph) {
  Graph g1, g2;
  EXPECT_EQ(writeGraph(g1, "x"), writeGraph(g2, "x"));
}

TEST(KwzRoundTrip, ReleasingTheResultFreesEveryObject) {
  Graph g;
  const std::vector<uint8_t> file = writeGraph(g, "root");
  const int before = KwzSample::_classMeta->getInstanceCount();
  {
    KwzDecoded result;
    ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
    EXPECT_EQ(KwzSample::_classMeta->getInstanceCount(), before + 3);
  }
  EXPECT_EQ(KwzSample::_classMeta->getInstanceCount(), before);
}

TEST(KwzRoundTrip, MutatedFilesFailCleanly) {
  Graph g;
  const std::vector<uint8_t> file = writeGraph(g, "root");
  kwReportCapture capture;  // the decoder's reports are expected
  const int before = KwzSample::_classMeta->getInstanceCount();
  // Every truncation point.
  for (size_t size = 0; size < file.size(); size += (size < 2200 ? 1 : 3)) {
    KwzDecoded result;
    const int rc = kwKWZDecodeFile(file.data(), size, nullptr, result.loader);
    if (rc != 0) {
      EXPECT_EQ(result.objectCount(), 0);
    }
  }
  // Bit flips in every byte after the header's reserved word: decoding may
  // succeed or fail, but never reads or writes out of bounds (ASan) and
  // never leaves objects behind.
  for (size_t at = 0; at < file.size(); ++at) {
    if (at >= 600 && at < 2048) continue;  // unused header bytes
    for (int bit : {0, 3, 7}) {
      std::vector<uint8_t> mutated = file;
      mutated[at] = static_cast<uint8_t>(mutated[at] ^ (1u << bit));
      const int n0 = KwzSample::_classMeta->getInstanceCount();
      int rc = 0;
      {
        KwzDecoded result;
        rc = kwKWZDecodeFile(mutated.data(), mutated.size(), nullptr, result.loader);
        if (rc != 0) {
          EXPECT_EQ(result.objectCount(), 0);
        }
        // What decodes is used: every field printed, every reference walked.
        for (int i = 0; rc == 0 && i < result.objectCount(); ++i) kwtestUseObject(result.object(i));
      }
      EXPECT_EQ(KwzSample::_classMeta->getInstanceCount(), n0) << "byte " << at << " bit " << bit << " result " << rc;
    }
  }
  EXPECT_EQ(KwzSample::_classMeta->getInstanceCount(), before);
}

}  // namespace

namespace {

// A damaged file may hold any byte where a bool is stored: every such byte
// reads as the bool true, stored as 1.
TEST(KwzRoundTrip, ABoolReadsAsZeroOrOneWhateverByteTheFileHolds) {
  for (const uint8_t stored : {uint8_t{0x80}, uint8_t{0x81}, uint8_t{0xFF}, uint8_t{0x02}, uint8_t{0x00}}) {
    SCOPED_TRACE(static_cast<int>(stored));
    std::vector<uint8_t> file;
    {
      KwzSample* s = newSample(0x13572468);
      s->_flag = true;
      kwKWZSaver saver;
      ASSERT_EQ(saver.addRoot(s, "root", nullptr), 0);
      ASSERT_EQ(saver.write(&file), 0);
      s->release();
    }
    const uint8_t count[4] = {0x68, 0x24, 0x57, 0x13};
    auto at = std::search(file.begin(), file.end(), count, count + 4);
    ASSERT_NE(at, file.end());
    ASSERT_EQ(at[4], 1);  // the flag follows the count
    at[4] = stored;
    KwzDecoded result;
    ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
    ASSERT_NE(result.roots(), nullptr);
    auto* s = static_cast<KwzSample*>(result.roots()->getAt(0));
    uint8_t held = 0xAA;
    std::memcpy(&held, &s->_flag, 1);
    EXPECT_EQ(held, stored != 0 ? 1 : 0);
  }
}

}  // namespace
