/*
 * Checks the reflection fields that store script values and script types: their sizes, fixed-size
 * binary records, text form, reference counting over blocks of memory, and images for platforms
 * with another pointer size. The fixture writes from one holder object and reads into a second
 * one, so a round trip cannot pass on what was there before. A small string table behind replaced
 * directory services serves the string records. Other tests feed damaged records, count references
 * around raw byte copies, and check the member lists of the VM's own struct kinds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/object/fields/directory_services.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/meta_field.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/data_meta_field.h"
#include "script/vm/library.h"
#include "script/vm/struct_meta_fields.h"
#include "script/vm/type_attributes.h"
#include "script/vm/type_meta_field.h"
#include "tests/script/vm/script_test_support.h"
#include "tests/support/report_capture.h"

// A reflected object with a script value field and a script type field.
#define KW_FIELDS_ValueHolder(F) \
  F(_value, ::DotNet::DotNetDataMetaField) F(_type, ::DotNet::DotNetTypeMetaField)
class ScriptValueHolder : public Core::kwObject {
  KW_CLASS(ScriptValueHolder, Core::kwObject, KW_FIELDS_ValueHolder)
  ScriptValueHolder() = default;
  DotNet::DotNetData _value;
  DotNet::DotNetType _type;
};

// A class standing for the 32-bit integers (its element-type attribute names
// I4), and one without the attribute.
class MetaFieldInt32 : public Core::kwObject {
  KW_CLASS(MetaFieldInt32, Core::kwObject, KW_NO_FIELDS)
  MetaFieldInt32() = default;
};
class MetaFieldShape : public Core::kwObject {
  KW_CLASS(MetaFieldShape, Core::kwObject, KW_NO_FIELDS)
  MetaFieldShape() = default;
};

// Setting I4 here is what makes the name MetaFieldInt32 parse as the simple I4 type, while
// MetaFieldShape, which has no such attribute, parses as an object type with its own meta.
static void markInt32(DotNet::kwDotNetElementTypeAttribute* attribute) { attribute->_value = DotNet::kElementTypeI4; }

KW_REGISTER_CLASS(ScriptValueHolder, KW_FIELDS_ValueHolder)
KW_REGISTER_CLASS(MetaFieldInt32, KW_NO_FIELDS,
                  ::Core::kwClassAttribute<DotNet::kwDotNetElementTypeAttribute>{&markInt32})
KW_REGISTER_CLASS(MetaFieldShape, KW_NO_FIELDS)

namespace kwtest {
namespace {

using namespace DotNet;

// A directory that is only a string table.
struct Strings {
  std::vector<Core::kwStringRef> table;
  // The cast only disguises the pointer. StringServices casts it back, so a handle may be used
  // only while a StringServices is installed.
  Core::kwDirectory* handle() { return reinterpret_cast<Core::kwDirectory*>(this); }
};
// Answers for the string table only; the entry functions report nothing found, as null, 0 or -1.
// An instance takes over the services when built and puts the previous ones back when destroyed,
// so it works as a scope guard, and nested ones have to end in reverse order.
class StringServices : public Core::kwDirectoryServices {
 public:
  StringServices() { previous = Core::kwSetDirectoryServices(this); }
  ~StringServices() override { Core::kwSetDirectoryServices(previous); }
  Core::kwDirEntry* findEntryForObject(Core::kwDirectory*, const void*) override { return nullptr; }
  Core::kwDirEntry* getEntry(Core::kwDirectory*, int) override { return nullptr; }
  int getEntryCount(Core::kwDirectory*) override { return 0; }
  int getEntryIndex(const Core::kwDirEntry*) override { return -1; }
  void* getEntryRef(const Core::kwDirEntry*) override { return nullptr; }
  int addObjectEntry(Core::kwDirectory*, Core::kwObject*, const char*) override { return -1; }
  int addToStringTable(Core::kwDirectory* d, const Core::kwStringRef& text) override {
    auto& table = reinterpret_cast<Strings*>(d)->table;
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i] == text) return static_cast<int>(i);
    }
    table.push_back(text);
    return static_cast<int>(table.size() - 1);
  }
  void getString(Core::kwStringRef& out, Core::kwDirectory* d, int index) override {
    auto& table = reinterpret_cast<Strings*>(d)->table;
    out = index >= 0 && static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)] : Core::kwStringRef();
  }
  int getStringCount(Core::kwDirectory* d) override { return static_cast<int>(reinterpret_cast<Strings*>(d)->table.size()); }
  Core::kwDirectoryServices* previous;
};

class ValueMetaFields : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    holder = ScriptValueHolder::instantiateFromPool(ObjectSystemEnvironment::pool);
    back = ScriptValueHolder::instantiateFromPool(ObjectSystemEnvironment::pool);
    valueField = ScriptValueHolder::_valueMetaField;
    typeField = ScriptValueHolder::_typeMetaField;
  }
  void TearDown() override {
    holder->release();
    back->release();
  }
  std::vector<uint8_t> record(Core::kwDirectory* directory = nullptr, int swap = 0) {
    // The 0xCD fill makes a byte that the writer skipped visible, since tests below compare the
    // whole record.
    std::vector<uint8_t> bytes(DotNetDataMetaField::kRecordSize, 0xCD);
    EXPECT_EQ(valueField->writeRawField(holder, bytes.data(), directory, swap), DotNetDataMetaField::kRecordSize);
    return bytes;
  }
  static uint32_t word(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }

  ScriptValueHolder* holder = nullptr;
  ScriptValueHolder* back = nullptr;
  Core::kwMetaField* valueField = nullptr;
  Core::kwMetaField* typeField = nullptr;
};

TEST_F(ValueMetaFields, SizesAndDefaults) {
  EXPECT_EQ(valueField->getTypeSize(), 32);
  EXPECT_EQ(valueField->getAlignment(), 8);
  EXPECT_EQ(valueField->getPlatformTypeSize(4), 24);  // 4-byte pointers
  EXPECT_EQ(valueField->getPlatformTypeSize(3), 32);  // 8-byte pointers
  // Five 32-bit words: two of payload, then meta, type flags and representation. The size in
  // memory changes with the pointer width, while this one is fixed. A type record is the meta and
  // flags words alone.
  EXPECT_EQ(valueField->getRawSize(), 20);
  EXPECT_EQ(typeField->getRawSize(), 8);
  EXPECT_EQ(holder->_value.getType(), DotNetType(nullptr, 0));  // the zero value
  EXPECT_EQ(holder->_type, kVoidType);
  EXPECT_NE(DotNetDataMetaField::_typeField, nullptr);
  // The backing list's items are script values.
  EXPECT_EQ(kwDotNetDataList::_dataMetaField != nullptr, true);
  // No text form: reading consumes nothing, writing gives the empty text.
  holder->_value.setInt(3);
  EXPECT_EQ(valueField->setFieldFromString(holder, "12", nullptr), 0);
  EXPECT_EQ(holder->_value.getInt(), 3);
  Core::kwStringRef text;
  valueField->getFieldString(text, holder, nullptr);
  EXPECT_STREQ(text.c_str(), "");
}

TEST_F(ValueMetaFields, NumberRecordsWriteTheirWordTypeAndRepresentation) {
  holder->_value.setInt(7);
  const std::vector<uint8_t> bytes = record();
  // After the payload 7 and an empty meta word, bytes 12 to 15 hold 0x40000008, the simple bit
  // with I4, low byte first. The last word is the representation.
  const std::vector<uint8_t> expected = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0x40, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(valueField->readRawField(back, bytes.data(), nullptr, 0), 20);
  EXPECT_EQ(back->_value.getType(), holder->_value.getType());
  EXPECT_EQ(back->_value.getInt(), 7);

  struct Row {
    DotNetType type;
    uint64_t payload;
  };
  const Row rows[] = {{DotNetType(nullptr, kIsSimple | kElementTypeR4), 0x3F800000u},
                      {DotNetType(nullptr, kIsSimple | kElementTypeBoolean), 1},
                      {DotNetType(nullptr, kIsSimple | kElementTypeU4), 0xFFFFFFFFu},
                      {DotNetType(nullptr, kIsSimple | kElementTypeI8), 0x1122334455667788u},
                      {kVoidType, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type._flags);
    holder->_value.setValue(row.type, row.payload);
    // A round trip alone would also pass if neither side swapped, so the flags word in the bytes
    // is checked as well: with swap 1 it has to stand in reversed order.
    for (int swap = 0; swap < 2; ++swap) {
      const std::vector<uint8_t> written = record(nullptr, swap);
      EXPECT_EQ(word(written, 12), swap == 1 ? __builtin_bswap32(row.type._flags) : row.type._flags);
      back->_value.setInt(99);
      valueField->readRawField(back, written.data(), nullptr, swap);
      EXPECT_EQ(back->_value.getType(), row.type);
      EXPECT_EQ(back->_value.getPayload(), row.payload);
    }
  }
}

TEST_F(ValueMetaFields, StringRecordsGoThroughTheStringTableAndReadBackOwned) {
  // The services have to be in place before the record is written: they turn the text into an
  // index on writing and the index back into text on reading.
  StringServices services;
  Strings strings;
  holder->_value = DotNetData(Core::kwStringRef("hello records"));
  const std::vector<uint8_t> bytes = record(strings.handle());
  ASSERT_EQ(strings.table.size(), 1u);
  EXPECT_EQ(word(bytes, 0), 0u);  // index 0 of the table
  EXPECT_EQ(word(bytes, 12), 0x4000000Eu);
  EXPECT_EQ(word(bytes, 16), Complex);
  valueField->readRawField(back, bytes.data(), strings.handle(), 0);
  EXPECT_STREQ(back->_value.getString(), "hello records");
  EXPECT_TRUE(back->_value.isOwned());
  // Both values share one counted text, so the count is taken through back and checked through
  // holder: clearing back has to drop it by exactly one.
  const uint32_t held = countOf(back->_value.getString());
  back->_value.setZero();
  EXPECT_EQ(countOf(holder->_value.getString()), held - 1);
}

// An address or a raw meta pointer means nothing outside the process that wrote it, so such a
// record must not come back as a pointer. Reading reports it, leaves a zero value and still
// consumes 20 bytes, which keeps a reader of the following data in step.
TEST_F(ValueMetaFields, DamagedRecordsReadAsZeroAndAreReported) {
  struct Row {
    const char* what;
    uint32_t meta;
    uint32_t flags;
    uint32_t representation;
    const char* report;
  };
  const Row rows[] = {
      {"a reference to a local", 0, kIsSimple | kElementTypeI4, Indirect, "refers to storage"},
      {"a raw element address", 0, kIsSimple | kElementTypeI4, RawIndirect, "refers to storage"},
      {"a field reference", 0, kElementTypeObject, kFieldReferenceWord, "refers to storage"},
      {"an unknown element type", 0, kIsSimple | 0x3Fu, Normal, "element type is unknown"},
      {"a raw meta word", 0x12345678u, kIsSimple | kElementTypeI4, Normal, "raw meta word"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<uint8_t> bytes(20, 0);
    const uint32_t words[5] = {0xDEADBEEFu, 0x7F00u, row.meta, row.flags, row.representation};
    std::memcpy(bytes.data(), words, sizeof(words));
    Core::kwReportCapture capture;
    back->_value.setInt(5);
    EXPECT_EQ(valueField->readRawField(back, bytes.data(), nullptr, 0), 20);
    EXPECT_EQ(back->_value.getPayload(), 0u);
    EXPECT_FALSE(back->_value.isOwned());
    EXPECT_EQ(back->_value.getType()._meta, nullptr);
    // What was read can be used: it converts and prints.
    Core::kwStringRef text;
    int failed = 0;
    back->_value.toString(text, &failed);
    const auto reports = capture.reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports[0].text.find(row.report), std::string::npos) << reports[0].text;
  }
  // A by-reference value is written as the zero record: no address leaves.
  DotNetData local;
  local.setInt(4);
  holder->_value.setReference(&local, local.getType());
  const std::vector<uint8_t> bytes = record();
  EXPECT_EQ(bytes, std::vector<uint8_t>(20, 0));
  // local ends with this test while holder lives until TearDown, so the reference to it is cleared
  // first.
  holder->_value.setZero();
}

// The text form is a class name with an optional [] for arrays. Writing looks for a class whose
// element-type attribute matches a simple type, and reading turns such a class back into the
// simple type, so the type that comes back has no meta.
TEST_F(ValueMetaFields, TypeTextsNameTheElementTypeClassAndReadBack) {
  struct Row {
    DotNetType type;
    const char* text;
  };
  Core::kwMetaObject* shape = MetaFieldShape::getClassMetaSafe();
  MetaFieldInt32::getClassMetaSafe();
  // The System library's Int32 registers before the test's own class.
  const Row rows[] = {{DotNetType(nullptr, kIsSimple | kElementTypeI4), "Int32"},
                      {DotNetType(nullptr, kIsSimple | kIsArray | kElementTypeI4), "Int32[]"},
                      {DotNetType(shape, kElementTypeObject), "MetaFieldShape"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    holder->_type = row.type;
    Core::kwStringRef text;
    typeField->getFieldString(text, holder, nullptr);
    EXPECT_STREQ(text.c_str(), row.text);
    back->_type = kVoidType;
    EXPECT_EQ(typeField->setFieldFromString(back, text.c_str(), nullptr), static_cast<int>(std::strlen(row.text)));
    EXPECT_EQ(back->_type, row.type);
  }
  // A simple type no class stands for.
  holder->_type = DotNetType(nullptr, kIsSimple | kElementTypeU);
  Core::kwStringRef text;
  typeField->getFieldString(text, holder, nullptr);
  EXPECT_STREQ(text.c_str(), "Void");

  struct Parse {
    const char* text;
    DotNetType type;
    int consumed;
  };
  // The consumed length covers the name and a following [] and stops at the first other character:
  // MetaFieldInt32 is 14 long, so with [] it is 16, and the text from the colon on stays unread.
  // An unknown name is consumed in full, 18 here, although the type becomes void.
  const Parse parses[] = {
      {"MetaFieldShape[]", DotNetType(shape, kElementTypeObject), 16},  // no array bit for a class
      {"MetaFieldInt32[]:rest", DotNetType(nullptr, kIsSimple | kIsArray | kElementTypeI4), 16},
      {"MetaFieldInt32&more", DotNetType(nullptr, kIsSimple | kElementTypeI4), 14},
      {"DataRepresentation", DotNetType(static_cast<Core::kwBaseMeta*>(Core::kwFindMetaEnum("DataRepresentation")), kElementTypeObject), 18},
      {"NoSuchTypeAnywhere", kVoidType, 18},
      {"", kVoidType, 0},
  };
  for (const Parse& parse : parses) {
    SCOPED_TRACE(parse.text);
    // The starting value matches none of the rows, so even the empty text, which consumes nothing,
    // has to be seen to write the void type.
    back->_type = DotNetType(shape, 0);
    EXPECT_EQ(typeField->setFieldFromString(back, parse.text, nullptr), parse.consumed);
    EXPECT_EQ(back->_type, parse.type);
  }
  // Over-long names end the read at the limit and give the void pair.
  const std::string longName(100, 'x');
  EXPECT_EQ(typeField->setFieldFromString(back, longName.c_str(), nullptr), 64);
  EXPECT_EQ(back->_type, kVoidType);
}

TEST_F(ValueMetaFields, TypeRecordsKeepTheWordAndNeverARawMeta) {
  holder->_type = DotNetType(nullptr, kIsSimple | kIsArray | kElementTypeR4);
  std::vector<uint8_t> bytes(8, 0xCD);
  ASSERT_EQ(typeField->writeRawField(holder, bytes.data(), nullptr, 0), 8);
  EXPECT_EQ(word(bytes, 0), 0u);
  // 0xC000000C joins the array bit 0x80000000, the simple bit 0x40000000 and R4, which is 0x0C.
  EXPECT_EQ(word(bytes, 4), 0xC000000Cu);
  typeField->readRawField(back, bytes.data(), nullptr, 0);
  EXPECT_EQ(back->_type, holder->_type);
  // The nonzero meta word comes with no directory. The whole type then falls back to void, flags
  // included, though they name a plain I4.
  const uint32_t damaged[2] = {0x00ABCDEFu, kIsSimple | kElementTypeI4};
  std::memcpy(bytes.data(), damaged, 8);
  Core::kwReportCapture capture;
  typeField->readRawField(back, bytes.data(), nullptr, 0);
  EXPECT_EQ(back->_type, kVoidType);
  EXPECT_EQ(capture.reports().size(), 1u);
}

TEST_F(ValueMetaFields, BlocksOfValuesCountTheirReferences) {
  Counted* a = makeCounted();
  const Core::kwStringRef text("block text");
  DotNetData items[3];
  items[0].setObject(a, true);
  items[1] = DotNetData(text);
  items[2].setString("a literal");  // not owned
  const uint32_t objectCount = countOf(a);
  const uint32_t textCount = countOf(text.c_str());
  DotNetDataMetaField* kind = static_cast<DotNetDataMetaField*>(DotNetDataMetaField::getGenericMetaFieldSafe());
  // A second owner of the block (a byte copy) takes references of its own.
  alignas(DotNetData) unsigned char copy[sizeof(items)];
  // memcpy duplicates the pointers without counting them, since no copy constructor runs. Unless
  // addMemoryRefs follows, the destructors below would give back references that items still owns.
  std::memcpy(copy, static_cast<void*>(items), sizeof(items));
  kind->addMemoryRefs(copy, sizeof(copy));
  EXPECT_EQ(countOf(a), objectCount + 1);
  EXPECT_EQ(countOf(text.c_str()), textCount + 1);
  for (int i = 0; i < 3; ++i) reinterpret_cast<DotNetData*>(copy)[i].~DotNetData();
  EXPECT_EQ(countOf(a), objectCount);
  EXPECT_EQ(countOf(text.c_str()), textCount);

  // A block copied into another pool holds copies of its objects and one
  // more reference to each text.
  alignas(DotNetData) unsigned char copied[sizeof(items)];
  std::memcpy(copied, static_cast<void*>(items), sizeof(items));
  // copied starts as a byte copy and is then corrected in place: the object pointer is replaced by
  // a new copy with count 1, while the text stays shared and gains a reference.
  kind->copyMemoryValues(ObjectSystemEnvironment::pool, sizeof(items), items, copied);
  auto* copies = reinterpret_cast<DotNetData*>(copied);
  ASSERT_NE(copies[0].getObject(), nullptr);
  EXPECT_NE(copies[0].getObject(), a);
  EXPECT_EQ(copies[0].getObject()->getMeta(), Counted::_classMeta);
  EXPECT_EQ(countOf(copies[0].getObject()), 1u);
  EXPECT_EQ(countOf(text.c_str()), textCount + 1);
  EXPECT_STREQ(copies[2].getString(), "a literal");
  for (int i = 0; i < 3; ++i) copies[i].~DotNetData();
  EXPECT_EQ(countOf(text.c_str()), textCount);
  for (DotNetData& item : items) item.setZero();
  a->release();

  // A list with count 3 and capacity 8 frees exactly its three used items.
  auto* list = kwDotNetDataList::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_EQ(list->getCount(), 0);
  ASSERT_EQ(list->getCapacity(), 0);
  Counted* used[3] = {makeCounted(), makeCounted(), makeCounted()};
  Counted* beyond = makeCounted();
  ASSERT_EQ(list->setCapacity(8), 0);
  for (Counted* object : used) {
    // value dies at the end of each pass, so afterwards an object has two references: the test's
    // and the list's.
    DotNetData value;
    value.setObject(object, true);
    list->append(value);
  }
  // Slot 5 lies within the capacity but past the count, so no appended value is there. One is
  // constructed in place before setObject, which would otherwise work on whatever bytes the slot
  // held.
  new (list->getData() + 5) DotNetData();
  list->getData()[5].setObject(beyond, true);  // outside the count: not the list's
  ASSERT_EQ(list->getCount(), 3);
  // The size given covers 8 slots, yet the list's own count of 3 sets the limit. The used objects
  // drop from 2 to 1, and beyond stays at 2, held by the test and by slot 5.
  kind->removeMemoryRefs(list, list->getData(), 8 * static_cast<int>(sizeof(DotNetData)));
  for (Counted* object : used) EXPECT_EQ(countOf(object), 1u);
  EXPECT_EQ(countOf(beyond), 2u);
  list->getData()[5].setZero();
  // A block of another owner is left alone.
  DotNetData other;
  other.setObject(beyond, true);
  kind->removeMemoryRefs(holder, &other, sizeof(other));
  EXPECT_EQ(countOf(beyond), 2u);
  other.setZero();
  // The list's references are already gone, so the count is set to 0 to leave release nothing to
  // let go of a second time.
  list->setCount(0);
  list->release();
  for (Counted* object : used) object->release();
  beyond->release();
}

// saveKWZValue rewrites the bytes of copy in place for the platform given as its last argument,
// here one with 4-byte pointers, and returns 0 on success and 1 when the value would need a
// pointer. The 32 bytes shrink to 24: five words, plus one of zero that fills up to the 8-byte
// alignment.
TEST_F(ValueMetaFields, PlatformImagesHoldNumbersAndRefusePointers) {
  auto* kind = static_cast<DotNetDataMetaField*>(DotNetDataMetaField::getGenericMetaFieldSafe());
  alignas(DotNetData) uint8_t copy[32];
  holder->_value.setUInt(0xA1B2C3D4u);
  std::memcpy(copy, static_cast<const void*>(&holder->_value), sizeof(copy));
  ASSERT_EQ(kind->saveKWZValue(holder, copy, nullptr, nullptr, 0, kind, 0, 4), 0);
  const uint32_t expected[6] = {0xA1B2C3D4u, 0, 0, 0x40000009u, 0, 0};  // payload, meta, type, representation
  EXPECT_EQ(std::memcmp(copy, expected, 24), 0);
  // A string or an object would need a pointer in the image.
  holder->_value = DotNetData(Core::kwStringRef("no image"));
  // This byte copy takes no reference to the text, and copy is plain bytes that are not destroyed
  // as a value, so the counts stay right.
  std::memcpy(copy, static_cast<const void*>(&holder->_value), sizeof(copy));
  Core::kwReportCapture capture;
  EXPECT_EQ(kind->saveKWZValue(holder, copy, nullptr, nullptr, 0, kind, 0, 4), 1);
  EXPECT_EQ(capture.reports().size(), 1u);
}

// The member count, the size and the name of the last member together catch a member that is added
// or dropped.
TEST_F(ValueMetaFields, StructKindsDescribeTheirMembers) {
  struct Row {
    Core::kwMetaField* kind;
    int members;
    int platformSize;  // 4-byte pointers
    const char* last;
  };
  const Row rows[] = {
      {DotNetMethodCallMetaField::getGenericMetaFieldSafe(), 15, 48, "_constructorCall"},
      {DotNetThreadMetaField::getGenericMetaFieldSafe(), 10, 40, "_systemThread"},
      {DotNetFieldDefinitionMetaField::getGenericMetaFieldSafe(), 3, 32, "Data"},
  };
  for (const Row& row : rows) {
    ASSERT_NE(row.kind, nullptr);
    auto* compound = static_cast<Core::kwCompoundMetaField*>(row.kind);
    SCOPED_TRACE(row.last);
    EXPECT_EQ(compound->getMemberCount(), row.members);
    EXPECT_EQ(compound->getPlatformTypeSize(4), row.platformSize);
    EXPECT_STREQ(compound->getMember(row.members - 1)->_fieldName.c_str(), row.last);
  }
  // A library's static fields are those structs; their values are script
  // values (owned strings and objects released with the list).
  DotNetLibrary::getClassMetaSafe();
  ASSERT_NE(DotNetFieldDefinitionList::_dataMetaField, nullptr);
  auto* statics = DotNetFieldDefinitionList::instantiateFromPool(ObjectSystemEnvironment::pool);
  Counted* object = makeCounted();
  DotNetFieldDefinition definition;
  definition.Name = "count";
  definition.Data.setObject(object, true);
  // append stores a copy of definition that takes its own reference. Once definition.Data is
  // cleared, the count of 2 is the test's and the list's, and releasing the list brings it to 1.
  statics->append(definition);
  definition.Data.setZero();
  EXPECT_EQ(countOf(object), 2u);
  statics->release();
  EXPECT_EQ(countOf(object), 1u);
  object->release();
}

}  // namespace
}  // namespace kwtest
