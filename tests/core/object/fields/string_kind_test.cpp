#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/object/fields/directory_services.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/string_table.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_pool.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"
#include "tests/core/object/fields/test_pool.h"

using namespace Core;

namespace {

#define KW_FIELDS_Labels(F)                                    \
  F(_name, kwStringMetaField, kwDefault("start"))              \
  F(_alias, kwStringMetaField, kwNotCounted())                 \
  F(_pair, kwStringArrayMetaField, kwNum{2})
class Labels : public kwObject {
  KW_CLASS(Labels, kwObject, KW_FIELDS_Labels)
  kwStringRef _name;
  const char* _alias;
  kwStringRef _pair[2];
};
KW_REGISTER_CLASS(Labels, KW_FIELDS_Labels)

// A directory that is only a string table, its compatibility flag and the
// end of the record being read.
struct StringDirectory {
  StringDirectory() : table(pool()) {}
  kwStringRefList table;
  bool compatibility = false;
  const uint8_t* recordEnd = nullptr;
  kwDirectory* handle() { return reinterpret_cast<kwDirectory*>(this); }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (int i = 0; i < table.getCount(); ++i) out.emplace_back(table[i].c_str());
    return out;
  }
};
class StringServices : public kwDirectoryServices {
 public:
  StringServices() { previous = kwSetDirectoryServices(this); }
  ~StringServices() override { kwSetDirectoryServices(previous); }
  static StringDirectory* of(kwDirectory* d) { return reinterpret_cast<StringDirectory*>(d); }
  kwDirEntry* findEntryForObject(kwDirectory*, const void*) override { return nullptr; }
  kwDirEntry* getEntry(kwDirectory*, int) override { return nullptr; }
  int getEntryCount(kwDirectory*) override { return 0; }
  int getEntryIndex(const kwDirEntry*) override { return -1; }
  void* getEntryRef(const kwDirEntry*) override { return nullptr; }
  int addObjectEntry(kwDirectory*, kwObject*, const char*) override { return -1; }
  int addToStringTable(kwDirectory* d, const kwStringRef& s) override { return kwStringTableAdd(of(d)->table, s); }
  void getString(kwStringRef& out, kwDirectory* d, int index) override { kwStringTableGet(out, of(d)->table, index); }
  int getStringCount(kwDirectory* d) override { return of(d)->table.getCount(); }
  bool isStringRefCompatibilityMode(kwDirectory* d) override { return of(d)->compatibility; }
  int getBytesAvailable(kwDirectory* d, const void* source) override {
    const uint8_t* end = of(d)->recordEnd;
    return end != nullptr ? static_cast<int>(end - static_cast<const uint8_t*>(source)) : -1;
  }
  kwDirectoryServices* previous;
};
// The same services handing the whole table over at once (the loader's
// services do): the records read the same, and refused numbers are still
// counted.
class TableStringServices : public StringServices {
 public:
  const kwStringRef* getStringTable(kwDirectory* d, int* count) override {
    *count = of(d)->table.getCount();
    return of(d)->table.getData();
  }
  void refuseStringNumber(kwDirectory*, int index) override { refused.push_back(index); }
  std::vector<int> refused;
};

// An inline string record: length word, then the bytes.
std::vector<uint8_t> inlineRecord(std::initializer_list<std::pair<int32_t, std::string>> items) {
  std::vector<uint8_t> bytes;
  for (const auto& [length, text] : items) {
    const auto* l = reinterpret_cast<const uint8_t*>(&length);
    bytes.insert(bytes.end(), l, l + 4);
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  return bytes;
}

TEST(StringTable, KeepsSortedUniqueStringsAndMovesLaterOnesUp) {
  kwStringRefList table(pool());
  EXPECT_EQ(kwStringTableAdd(table, kwStringRef("m")), 0);
  EXPECT_EQ(kwStringTableAdd(table, kwStringRef("m")), 0);
  EXPECT_EQ(kwStringTableAdd(table, kwStringRef("z")), 1);
  EXPECT_EQ(kwStringTableAdd(table, kwStringRef("a")), 0);  // sorts first: the others move up
  EXPECT_EQ(kwStringTableAdd(table, kwStringRef("z")), 2);
  ASSERT_EQ(table.getCount(), 3);
  kwStringRef out;
  kwStringTableGet(out, table, 1);
  EXPECT_STREQ(out.c_str(), "m");
  kwStringTableGet(out, table, 3);
  EXPECT_EQ(out.get(), nullptr);
}

TEST(StringKind, RawRecordsHoldTableIndexesAndBadIndexesReadAsEmpty) {
  StringServices services;
  StringDirectory directory;
  Labels* labels = Labels::instantiateFromPool(pool());
  ASSERT_NE(labels, nullptr);
  EXPECT_STREQ(labels->_name.c_str(), "start");
  labels->_pair[0].assign("beta");
  labels->_pair[1].assign("alpha");
  kwMetaField* name = Labels::_nameMetaField;
  kwMetaField* pair = Labels::_pairMetaField;
  EXPECT_EQ(name->addValueToDirectory(&labels->_name, directory.handle()), 0);
  EXPECT_EQ(pair->addValueToDirectory(labels->_pair, directory.handle()), 0);
  EXPECT_EQ(directory.texts(), (std::vector<std::string>{"alpha", "beta", "start"}));

  EXPECT_EQ(pair->getRawSize(), 8);
  uint8_t record[8];
  EXPECT_EQ(pair->writeRawFieldMem(labels->_pair, record, directory.handle(), 1), 8);
  EXPECT_EQ(record[3], 1);  // "beta" at 1, byte-swapped
  EXPECT_EQ(record[7], 0);
  kwStringRef back[2];
  EXPECT_EQ(pair->readRawFieldMem(back, record, directory.handle(), 1), 8);
  EXPECT_STREQ(back[0].c_str(), "beta");
  EXPECT_STREQ(back[1].c_str(), "alpha");

  for (int32_t bad : {-1, 3, 1000}) {
    kwStringRef value;
    EXPECT_EQ(name->readRawFieldMem(&value, &bad, directory.handle(), 0), 4);
    EXPECT_EQ(value.get(), nullptr) << bad;
  }
  {
    TableStringServices table;
    kwStringRef again[2];
    EXPECT_EQ(pair->readRawFieldMem(again, record, directory.handle(), 1), 8);
    EXPECT_STREQ(again[0].c_str(), "beta");
    EXPECT_STREQ(again[1].c_str(), "alpha");
    EXPECT_EQ(again[0].get(), directory.table[1].get());
    const int32_t mixed[2] = {2, 3};
    kwStringRef fresh[2];
    EXPECT_EQ(pair->readRawFieldMem(fresh, mixed, directory.handle(), 0), 8);
    EXPECT_STREQ(fresh[0].c_str(), "start");
    EXPECT_EQ(fresh[1].get(), nullptr);
    for (int32_t bad : {-1, 3, 1000, -7}) {
      kwStringRef value;
      EXPECT_EQ(name->readRawFieldMem(&value, &bad, directory.handle(), 0), 4);
      EXPECT_EQ(value.get(), nullptr) << bad;
    }
    EXPECT_EQ(table.refused, (std::vector<int>{3, 3, 1000, -7}));
    // One string from the table given reads the same values and refuses the
    // same numbers, in both byte orders.
    table.refused.clear();
    int tableCount = 0;
    const kwStringRef* strings = kwDirectoryGetStringTable(directory.handle(), &tableCount);
    ASSERT_EQ(tableCount, 3);
    auto* single = static_cast<kwStringMetaField*>(name);
    for (int swap = 0; swap <= 1; ++swap) {
      for (int32_t number : {2, 0, -1, 3}) {
        const int32_t stored =
            swap == 1 ? static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(number))) : number;
        kwStringRef value;
        EXPECT_EQ(single->readOneFromTable(&value, &stored, directory.handle(), swap, strings, tableCount), 4);
        EXPECT_EQ(value.get(), number >= 0 && number < 3 ? directory.table[number].get() : nullptr) << number;
      }
    }
    EXPECT_EQ(table.refused, (std::vector<int>{3, 3}));
  }
  labels->release();
}

TEST(StringKind, InlineStringsStopAtNulAndNeverReadPastTheRecord) {
  StringServices services;
  StringDirectory directory;
  directory.compatibility = true;
  kwReportCapture capture;
  Labels::getClassMetaSafe();
  kwMetaField* name = Labels::_nameMetaField;

  // Length 5 with a NUL as third byte: "ab", 9 bytes.
  auto record = inlineRecord({{5, std::string("ab\0cd", 5)}});
  directory.recordEnd = record.data() + record.size();
  kwStringRef value;
  EXPECT_EQ(name->readRawFieldMem(&value, record.data(), directory.handle(), 0), 9);
  EXPECT_STREQ(value.c_str(), "ab");

  // Two elements of lengths 3 and 1 follow each other unpadded: 12 bytes.
  record = inlineRecord({{3, "xyz"}, {1, "q"}});
  directory.recordEnd = record.data() + record.size();
  kwStringRef pair[2];
  EXPECT_EQ(Labels::_pairMetaField->readRawFieldMem(pair, record.data(), directory.handle(), 0), 12);
  EXPECT_STREQ(pair[0].c_str(), "xyz");
  EXPECT_STREQ(pair[1].c_str(), "q");

  // Zero and negative lengths are the empty string.
  record = inlineRecord({{-7, ""}});
  directory.recordEnd = record.data() + record.size();
  EXPECT_EQ(name->readRawFieldMem(&value, record.data(), directory.handle(), 0), 4);
  EXPECT_EQ(value.get(), nullptr);
  EXPECT_EQ(capture.count(kError), 0);

  // A length beyond the record's bytes, or a record of unknown size, fails.
  record = inlineRecord({{40, "short"}});
  directory.recordEnd = record.data() + record.size();
  value.assign("old");
  EXPECT_EQ(name->readRawFieldMem(&value, record.data(), directory.handle(), 0), 0);
  EXPECT_EQ(value.get(), nullptr);
  directory.recordEnd = nullptr;
  record = inlineRecord({{2, "ok"}});
  EXPECT_EQ(name->readRawFieldMem(&value, record.data(), directory.handle(), 0), 0);
  EXPECT_EQ(capture.count(kError), 2);
}

// A field that does not count its text still keeps a text read from a file
// (table number, inline, text form) alive once the file's table or the
// parsed document is gone: it holds one reference of its own.
TEST(StringKind, AnUncountedTextReadFromAFileOutlivesTheFile) {
  Labels::getClassMetaSafe();
  kwMetaField* alias = Labels::_aliasMetaField;
  ASSERT_NE(alias, nullptr);
  enum Source { kTable, kServices, kInline, kText };
  for (Source source : {kTable, kServices, kInline, kText}) {
    SCOPED_TRACE(source);
    // One text per case: the slots' references are never given back.
    const std::string text = "an alias read from file " + std::to_string(source);
    const kwStringRef watch(text.c_str());
    const char* slot = nullptr;
    {
      StringServices services;
      TableStringServices tables;
      StringDirectory directory;
      kwStringTableAdd(directory.table, watch);
      std::vector<uint8_t> record;
      if (source == kInline) {
        directory.compatibility = true;
        record = inlineRecord({{25, watch.c_str()}});
        directory.recordEnd = record.data() + record.size();
      } else {
        record.assign(4, 0);  // number 0
      }
      if (source == kText) {
        const std::string document = watch.c_str();
        EXPECT_EQ(alias->parseValue(&slot, document.c_str(), nullptr), 25);
      } else if (source == kServices) {
        kwSetDirectoryServices(&services);
        EXPECT_EQ(alias->readRawFieldMem(&slot, record.data(), directory.handle(), 0), 4);
        kwSetDirectoryServices(&tables);
      } else {
        EXPECT_GT(alias->readRawFieldMem(&slot, record.data(), directory.handle(), 0), 0);
      }
    }
    // The table and the services are gone; only `watch` and the slot hold it.
    ASSERT_EQ(slot, watch.get());
    EXPECT_EQ(kwStringPool::getRefCount(slot), 2u);
  }
}

// A record whose first inline string claims more bytes than the record
// holds fails as a whole: the next field is not read from the refused
// string's length word, and every field keeps or gets its default.
TEST(StringKind, ARefusedInlineStringFailsItsRecord) {
  StringServices services;
  StringDirectory directory;
  directory.compatibility = true;
  Labels::getClassMetaSafe();
  // Header (class index 0, size), then each field's inline strings padded
  // to a multiple of 4 bytes.
  auto recordOf = [](int32_t firstLength) {
    std::vector<uint8_t> record(8, 0);
    for (auto field : {inlineRecord({{firstLength, "short"}}), inlineRecord({{2, "ok"}}),
                       inlineRecord({{1, "a"}, {1, "b"}})}) {
      field.resize((field.size() + 3) / 4 * 4, 0);
      record.insert(record.end(), field.begin(), field.end());
    }
    const int32_t size = static_cast<int32_t>(record.size());
    std::memcpy(record.data() + 4, &size, 4);
    return record;
  };
  struct Case {
    int32_t firstLength;
    bool reads;
  };
  for (const Case c : {Case{40, false}, Case{5, true}}) {
    SCOPED_TRACE(c.firstLength);
    const std::vector<uint8_t> record = recordOf(c.firstLength);
    const int size = static_cast<int>(record.size());
    directory.recordEnd = record.data() + record.size();
    kwReportCapture capture;
    auto* labels = static_cast<Labels*>(Labels::getClassMetaSafe()->createInstance(pool()));
    ASSERT_NE(labels, nullptr);
    const int result = labels->readRawFields(record.data(), size, directory.handle(), Labels::getClassMetaSafe(), 0);
    if (c.reads) {
      EXPECT_EQ(result, size);
      EXPECT_STREQ(labels->_name.c_str(), "short");
      EXPECT_STREQ(labels->_pair[0].c_str(), "a");
      EXPECT_STREQ(labels->_pair[1].c_str(), "b");
      EXPECT_EQ(capture.count(kError), 0);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(labels->_name.get(), nullptr);
      EXPECT_EQ(labels->_pair[0].get(), nullptr);
      EXPECT_EQ(labels->_pair[1].get(), nullptr);
      EXPECT_GE(capture.count(kError), 1);
    }
    labels->release();
  }
}

TEST(StringKind, CountingComparisonAndTextForms) {
  StringServices services;
  StringDirectory directory;
  Labels* a = Labels::instantiateFromPool(pool());
  Labels* b = Labels::instantiateFromPool(pool());
  kwMetaField* name = Labels::_nameMetaField;

  // A counted field set from another's value shares the characters.
  a->_name.assign("shared");
  const uint32_t before = kwStringPool::getRefCount(a->_name.get());
  name->setValue(b, &a->_name);
  EXPECT_EQ(b->_name.get(), a->_name.get());
  EXPECT_EQ(kwStringPool::getRefCount(a->_name.get()), before + 1);

  struct Case {
    const char* x;
    const char* y;
    int order;
  } cases[] = {{"apple", "banana", -1}, {"b", "a", 1}, {nullptr, "a", -1}, {nullptr, nullptr, 0}, {"same", "same", 0}};
  for (const auto& c : cases) {
    a->_name.assign(c.x);
    b->_name.assign(c.y);
    EXPECT_EQ(name->compare(a, b), c.order) << (c.x ? c.x : "null") << " vs " << (c.y ? c.y : "null");
    EXPECT_EQ(name->isEqual1(a, b), c.order == 0);
  }

  // Single values print as their text; arrays as table positions.
  EXPECT_EQ(name->parseValue(&a->_name, "parsed", nullptr), 6);
  kwStringRef out;
  name->valueToString(out, &a->_name, nullptr);
  EXPECT_STREQ(out.c_str(), "parsed");
  a->_pair[0].assign("k");
  a->_pair[1].assign("j");
  // The table is filled before positions are written (a later string that
  // sorts first would move the others).
  Labels::_pairMetaField->addValueToDirectory(a->_pair, directory.handle());
  Labels::_pairMetaField->arrayToString(out, a->_pair, 2, directory.handle(), "p", 0);
  EXPECT_STREQ(out.c_str(), "p{{ Reference[ 1 ] }\np{ Reference[ 0 ] }}\n");
  EXPECT_EQ(directory.texts(), (std::vector<std::string>{"j", "k"}));
  kwStringRef parsed[2];
  EXPECT_GT(Labels::_pairMetaField->parseArray(out.c_str(), parsed, 2, directory.handle()), 0);
  EXPECT_STREQ(parsed[0].c_str(), "k");
  EXPECT_STREQ(parsed[1].c_str(), "j");
  // A missing delimiter ends the parse; later elements are empty.
  EXPECT_GT(Labels::_pairMetaField->parseArray("{{ Reference[ 0 ] }", parsed, 2, directory.handle()), 0);
  EXPECT_STREQ(parsed[0].c_str(), "j");
  EXPECT_EQ(parsed[1].get(), nullptr);

  a->release();
  b->release();
}

TEST(StringKind, DestructDefaultsToTrueAndBlocksCountTheirStrings) {
  kwMetaObject* meta = kwStringMetaField::getClassMetaSafe();
  kwMetaField* destruct = meta->getMetaFieldByName("_destruct");
  ASSERT_NE(destruct, nullptr);
  ASSERT_NE(destruct->getDefault(), nullptr);
  EXPECT_EQ(*static_cast<const uint8_t*>(destruct->getDefault()), 1);

  kwStringRef block[3];
  block[0].assign("one");
  block[2].assign("three");
  const uint32_t before = kwStringPool::getRefCount(block[0].get());
  kwMetaField* kind = kwStringMetaField::getGenericMetaFieldSafe();
  kind->addMemoryRefs(block, static_cast<int>(sizeof(block)));
  EXPECT_EQ(kwStringPool::getRefCount(block[0].get()), before + 1);
  kind->removeMemoryRefs(nullptr, block, static_cast<int>(sizeof(block)));
  EXPECT_EQ(block[0].get(), nullptr);
  EXPECT_EQ(block[2].get(), nullptr);
}

}  // namespace
