/*
 * Checks the reading and writing of KWX documents by kwKWXFile, using small classes declared here
 * that cover the field kinds under test. Most tests build a directory of objects, write it to an
 * in-memory recording device, search the text that came out, and read it into a second directory
 * to compare. Others plant a hand-written document with put and check what the reader keeps, skips
 * or reports. The device's file store and its failure switch are static, so the fixture resets
 * them before each test. Objects are reference counted, and many steps exist only to keep those
 * counts balanced.
 */
#include <climits>
#include <cmath>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/kwx/kwx_file.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_file_services.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/io/thumbnails/thumbnail_set.h"
#include "core/io/xml/xml_document.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/memory_handle_kind.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/runtime/settings/registry.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/object_ref_vector.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

using namespace Core;

class KwxNode;
// The list is expanded both in the class and at its registration, so the names here have to match
// the members. The default of 7 for _count differs from zero, which lets a test tell a field left
// at its default from one that was merely cleared.
#define KW_FIELDS_KwxNode(F)                                                                          \
  F(_count, kwIntMetaField, kwDefault(7))                                                             \
  F(_scale, kwFloatMetaField)                                                                         \
  F(_name, kwStringMetaField)                                                                         \
  F(_next, kwObjectRefMetaField, kwRefersTo<KwxNode>())                                               \
  F(_bytes, kwMemoryRefMetaField, kwElementsOf<kwUnsignedCharMetaField>(), kwDestruct())              \
  F(_values, kwMemoryRefMetaField, kwElementsOf<kwIntMetaField>(), kwDestruct())                      \
  F(_items, kwVectorMetaField, kwVectorOfRefsTo<KwxNode>())                                           \
  F(_transient, kwIntMetaField, kwNotPersistent())
class KwxNode : public kwObject {
  KW_CLASS(KwxNode, kwObject, KW_FIELDS_KwxNode)
  int32_t _count;
  float _scale;
  kwStringRef _name;
  KwxNode* _next;
  kwMemory _bytes;
  kwMemory _values;
  kwObjectRefVector<KwxNode> _items;
  int32_t _transient;
};
KW_REGISTER_CLASS(KwxNode, KW_FIELDS_KwxNode)

// A memory-handle field (its block of ints goes out as a binary).
class KwxHandleHolder;
#define KW_FIELDS_KwxHandleHolder(F) F(_block, kwMemoryRefHandleMetaField, kwElementsOf<kwIntMetaField>())
class KwxHandleHolder : public kwObject {
  KW_CLASS(KwxHandleHolder, kwObject, KW_FIELDS_KwxHandleHolder)
  kwMemoryHandle _block;
};
KW_REGISTER_CLASS(KwxHandleHolder, KW_FIELDS_KwxHandleHolder)

// A property over a stored field (the property first, as a class whose
// setter keeps a stored form declares it).
class KwxGauge;
// Declared ahead of the class because KwxGaugeProperty takes their addresses, while their bodies
// need the complete KwxGauge.
void kwxGaugeGet(const kwObject* owner, void* value);
void kwxGaugeSet(kwObject* owner, const void* value);
struct KwxGaugeProperty {
  void apply(kwPropertyFieldMetaField* field) const {
    // The inner kind says what the untyped value pointer of both accessors points to. It has to
    // stay in step with their int32_t casts.
    field->_innerMetaField = kwIntMetaField::getGenericMetaFieldSafe();
    field->_getCallbackFunction = &kwxGaugeGet;
    field->_setCallbackFunction = &kwxGaugeSet;
  }
};
#define KW_FIELDS_KwxGauge(F)                                  \
  F(_level, kwPropertyFieldMetaField, KwxGaugeProperty{})     \
  F(_stored, kwIntMetaField)
// _level exists only as a name for the field list; as a static constant it takes no room in an
// instance. The value a reader or writer sees under that name comes from _stored through the
// accessors.
class KwxGauge : public kwObject {
  KW_CLASS(KwxGauge, kwObject, KW_FIELDS_KwxGauge)
  static constexpr int _level = 0;  // the property (no storage)
  int32_t _stored = 0;
};
void kwxGaugeGet(const kwObject* owner, void* value) {
  *static_cast<int32_t*>(value) = static_cast<const KwxGauge*>(owner)->_stored;
}
void kwxGaugeSet(kwObject* owner, const void* value) {
  static_cast<KwxGauge*>(owner)->_stored = *static_cast<const int32_t*>(value);
}
KW_REGISTER_CLASS(KwxGauge, KW_FIELDS_KwxGauge)

// A class that inherits data from a base object, and one that does not.
#define KW_FIELDS_KwxInherits(F) \
  F(_a, kwIntMetaField)          \
  F(_b, kwIntMetaField)
class KwxInherits : public kwObject {
  KW_CLASS(KwxInherits, kwObject, KW_FIELDS_KwxInherits)
  int32_t _a;
  int32_t _b;
};
// KwxInherits and KwxPlain share one field list and differ in this attribute, so a difference in
// how they treat a base object comes from the attribute and not from their fields.
KW_REGISTER_CLASS(KwxInherits, KW_FIELDS_KwxInherits, kwClassAttribute<kwDataInheritanceAttribute>{})
class KwxPlain : public kwObject {
  KW_CLASS(KwxPlain, kwObject, KW_FIELDS_KwxInherits)
  int32_t _a;
  int32_t _b;
};
KW_REGISTER_CLASS(KwxPlain, KW_FIELDS_KwxInherits)

// An enum field (the report types: kInternalError 0 ... kInfo 4).
#define KW_FIELDS_KwxEnumHolder(F) F(_type, kwEnumMetaField, kwEnumOf{&getReportTypeMetaEnum}, kwDefault<int>(2))
class KwxEnumHolder : public kwObject {
  // The default 2 is none of the values the enum test expects (3, 4 and INT32_MIN), so a field
  // that the reader never touched would show up as a failure.
  KW_CLASS(KwxEnumHolder, kwObject, KW_FIELDS_KwxEnumHolder)
  int32_t _type;
};
KW_REGISTER_CLASS(KwxEnumHolder, KW_FIELDS_KwxEnumHolder)

namespace {

// Gives each test an empty device and an empty directory, with helpers for building, writing and
// reading. TearDown undoes SetUp backwards: first the directory, then the file context, and last
// the factories that the context was set up with.
class KwxFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    // Both factories are in place before the file context is asked for below, so that paths and
    // devices come from the test's versions.
    kwFilePath::setFactory(&kwMakeBasePath);
    kwFileContext::setPhysicalDeviceFactory(&kwRecordingDevice::instantiate);
    kwRecordingDevice::files().clear();
    kwRecordingDevice::failWrites = false;
    ASSERT_NE(kwFileContext::getInstance(), nullptr);
    // Some documents name these classes only in their text, so their meta objects are asked for
    // here, before a reader has to find a class by its type name.
    KwxNode::getClassMetaSafe();
    KwxInherits::getClassMetaSafe();
    KwxPlain::getClassMetaSafe();
    kwRegisterKWXClasses();
    directory = newDirectory();
  }
  void TearDown() override {
    kwObjectRelease(directory);
    kwFileContext::releaseInstance();
    kwFilePath::setFactory(nullptr);
    kwFileContext::setPhysicalDeviceFactory(nullptr);
  }
  static kwObjectDirectory* newDirectory() { return kwObjectDirectory::instantiateFromPool(ObjectSystemEnvironment::pool); }
  // The object comes back with its creation reference, which the caller must hand on: to a field,
  // to the directory by way of add, or to a release. The count given replaces the default 7.
  static KwxNode* node(int count) {
    auto* n = static_cast<KwxNode*>(KwxNode::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
    n->_count = count;
    return n;
  }
  // Adds an object to the directory (the directory takes a reference).
  void add(kwObjectDirectory* d, kwObject* object, const char* name) {
    // Inserting at the current count appends, so objects keep the order in which they were added.
    // A null name becomes an empty one, which leaves the writer to generate a refname.
    d->insertObject(d->getObjectCount(), object, "", name != nullptr ? name : "");
    // This drops the creation reference, leaving the directory's own. The caller's pointer stays
    // usable only while the directory, or another holder, keeps the object.
    object->release();
  }
  std::string text(const char* path) {
    const std::vector<uint8_t>& bytes = kwRecordingDevice::files()[path];
    return std::string(bytes.begin(), bytes.end());
  }
  void put(const char* path, const std::string& document) {
    // The assignment replaces the whole stored content, so loops can plant one document after
    // another under the same path without remains of a longer one.
    kwRecordingDevice::files()[path] = std::vector<uint8_t>(document.begin(), document.end());
  }
  int write(kwObjectDirectory* d, const char* path, bool defaults = true) {
    // Every call uses a new kwKWXFile, so nothing from an earlier read or write carries over.
    // Tests that need the document kept between the two use one file object of their own.
    kwKWXFile file(ObjectSystemEnvironment::pool);
    file._writeDefaultValues = defaults;
    return file.writeFile(path, d);
  }
  int read(kwObjectDirectory* d, const char* path, bool rootAll = false) {
    kwKWXFile file(ObjectSystemEnvironment::pool);
    // By default only objects marked as root enter the directory; with rootAll the other named
    // objects do too.
    file._rootAllObjects = rootAll;
    return file.readFile(path, d);
  }

  kwObjectDirectory* directory = nullptr;
};

// The search goes on one character after each hit, so overlapping matches count as well: "aa"
// occurs twice in "aaa". The texts searched for here cannot overlap themselves.
size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The value 42 is put into _stored only. Finding it under _level shows that the writer went
// through the getter, since _level itself is a constant 0.
TEST_F(KwxFileTest, APropertyIsWrittenAsItsAccessorsValue) {
  auto* gauge = static_cast<KwxGauge*>(KwxGauge::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  gauge->_stored = 42;
  add(directory, gauge, "gauge");
  ASSERT_EQ(write(directory, "host:/gauge.kwx"), 0);
  const std::string document = text("host:/gauge.kwx");
  EXPECT_NE(document.find("<var name=\"_level\" value=\"42\"/>"), std::string::npos) << document;
  // The property's name must not turn up in the place of its value.
  EXPECT_EQ(document.find("value=\"_level\""), std::string::npos) << document;
  kwObjectDirectory* back = newDirectory();
  ASSERT_EQ(read(back, "host:/gauge.kwx"), 0);
  auto* read = dynamic_cast<KwxGauge*>(back->getObjectByName("gauge"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->_stored, 42);
  kwObjectRelease(back);
}

TEST_F(KwxFileTest, RoundTripKeepsValuesReferencesBlocksAndVectors) {
  KwxNode* a = node(1);
  KwxNode* b = node(2);
  a->_scale = 2.5f;
  a->_name = kwStringRef("alpha");
  a->_next = b;  // a holds b's creation reference
  a->_bytes.allocate(6, ObjectSystemEnvironment::pool);
  std::memcpy(a->_bytes.getData(), "abcdef", 6);
  b->_values.allocate(3 * sizeof(int32_t), ObjectSystemEnvironment::pool);
  const int32_t values[3] = {4, -5, 6};
  std::memcpy(b->_values.getData(), values, sizeof(values));
  // b now has two holders, a's _next and a's vector, and the creation reference covers only the
  // first. Without this extra reference, letting go of both would release b once too often.
  kwObjectAddRef(b);
  a->_items.getVector().append(b);
  // A value other than zero, so that the 0 found after reading proves the field was left out of
  // the document.
  a->_transient = 42;
  add(directory, a, "root");
  ASSERT_EQ(write(directory, "host:/g.kwx"), 0);
  const std::string document = text("host:/g.kwx");
  EXPECT_NE(document.find("binary=\"this.binary1\""), std::string::npos);
  // A block made with plain allocate gets no alignment attribute; the memory-handle test below
  // shows one for a block aligned to 16.
  EXPECT_EQ(document.find("alignment="), std::string::npos);
  EXPECT_NE(document.find("refname=\"binary1\""), std::string::npos);
  EXPECT_EQ(document.find("_transient"), std::string::npos);

  kwObjectDirectory* loaded = newDirectory();
  ASSERT_EQ(read(loaded, "host:/g.kwx"), 0);
  ASSERT_EQ(loaded->getObjectCount(), 1);
  EXPECT_STREQ(loaded->getObjectName(0).getText(), "root");
  auto* ra = static_cast<KwxNode*>(loaded->getObject(0));
  EXPECT_EQ(ra->_count, 1);
  EXPECT_EQ(ra->_scale, 2.5f);
  EXPECT_STREQ(ra->_name.c_str(), "alpha");
  ASSERT_EQ(ra->_bytes.getSize(), 6u);
  EXPECT_EQ(std::memcmp(ra->_bytes.getData(), "abcdef", 6), 0);
  ASSERT_NE(ra->_next, nullptr);
  EXPECT_EQ(ra->_next->_count, 2);
  // Three ints of four bytes each. The block belongs to b, which is not in the directory itself
  // and reaches the file through a's _next.
  ASSERT_EQ(ra->_next->_values.getSize(), 12u);
  EXPECT_EQ(static_cast<int32_t*>(ra->_next->_values.getData())[1], -5);
  ASSERT_EQ(ra->_items.getCount(), 1);
  // The reference field and the vector element lead to one object: b was written once and both
  // references were resolved to the same instance, not to two copies.
  EXPECT_EQ(ra->_items[0], ra->_next);
  EXPECT_EQ(ra->_transient, 0);
  kwObjectRelease(loaded);
}

TEST_F(KwxFileTest, MemoryHandleBlocksRoundTripAsBinaries) {
  kwSingleton::getClassMetaSafe();  // the memory-handle context is an auto instance
  auto* h = static_cast<KwxHandleHolder*>(KwxHandleHolder::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  kwMemory block;
  // The alignment of 16 is asked for explicitly, because the test expects it both in the document
  // and on the block that is read back.
  ASSERT_EQ(block.allocateAligned(3 * sizeof(int32_t), 16, ObjectSystemEnvironment::pool), 0);
  const int32_t values[3] = {7, -8, 9};
  std::memcpy(block.getData(), values, sizeof(values));
  h->_block.assign(block, true);
  auto* empty = static_cast<KwxHandleHolder*>(KwxHandleHolder::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  add(directory, h, "full");
  add(directory, empty, "empty");
  ASSERT_EQ(write(directory, "host:/h.kwx"), 0);
  const std::string document = text("host:/h.kwx");
  EXPECT_EQ(occurrences(document, "binary=\"this.binary"), 1u);  // a null handle writes nothing
  EXPECT_NE(document.find("alignment=\"16\""), std::string::npos);

  kwObjectDirectory* loaded = newDirectory();
  ASSERT_EQ(read(loaded, "host:/h.kwx"), 0);
  ASSERT_EQ(loaded->getObjectCount(), 2);
  auto* full = static_cast<KwxHandleHolder*>(loaded->getObject(0));
  ASSERT_FALSE(full->_block.isNull());
  // The loaded handle has a record of its own, so the bytes compared below come from the file and
  // not from the block that was saved.
  EXPECT_NE(full->_block.getRecord(), h->_block.getRecord());
  EXPECT_TRUE(full->_block.ownsMemory());
  kwMemory read;
  // The bytes are looked at only under the shared lock, and the lock is given back before the
  // directory that holds the handle is released.
  ASSERT_EQ(full->_block.lockShared(&read), 0);
  ASSERT_EQ(read.getSize(), sizeof(values));
  EXPECT_EQ(std::memcmp(read.getData(), values, sizeof(values)), 0);
  EXPECT_EQ(read.getAlignment(), 16u);
  full->_block.unlockShared();
  EXPECT_TRUE(static_cast<KwxHandleHolder*>(loaded->getObject(1))->_block.isNull());
  kwObjectRelease(loaded);
}

TEST_F(KwxFileTest, BaseObjectsGiveTheStartOfClassesThatInheritData) {
  put("host:/base.kwx",
      "<kwx>"
      "<object refname=\"b\" type=\"KwxInherits\"><var name=\"_a\" value=\"1\"/><var name=\"_b\" value=\"2\"/></object>"
      "<object refname=\"d\" type=\"KwxInherits\" base=\"this.b\" root=\"true\"><var name=\"_b\" value=\"5\"/></object>"
      "<object refname=\"pb\" type=\"KwxPlain\"><var name=\"_a\" value=\"1\"/></object>"
      "<object refname=\"pd\" type=\"KwxPlain\" base=\"this.pb\" root=\"true\"/>"
      "<object refname=\"x\" type=\"KwxInherits\" base=\"this.pb\" root=\"true\"/>"
      "<object refname=\"y\" type=\"KwxInherits\" base=\"this.missing\" root=\"true\"/>"
      "</kwx>");
  // The reader returns 0 although one base does not exist and another is of the wrong class: a
  // base that cannot be used costs the object its inherited values, not the file its load.
  ASSERT_EQ(read(directory, "host:/base.kwx"), 0);
  // Only d, pd, x and y are marked as root, and they enter in that order. The bases b and pb are
  // read but stay out of the directory.
  ASSERT_EQ(directory->getObjectCount(), 4);
  auto* d = static_cast<KwxInherits*>(directory->getObject(0));
  // The base's values 1 and 2 are taken over first and the element's own are read after them. That
  // gives _a = 1 from b, while _b goes from 2 to 5.
  EXPECT_EQ(d->_a, 1);  // from the base
  EXPECT_EQ(d->_b, 5);  // the element's own value
  EXPECT_EQ(static_cast<KwxPlain*>(directory->getObject(1))->_a, 0);     // no inheritance attribute
  EXPECT_EQ(static_cast<KwxInherits*>(directory->getObject(2))->_a, 0);  // a base of another class
  EXPECT_EQ(static_cast<KwxInherits*>(directory->getObject(3))->_a, 0);  // a base that is not there
}

TEST_F(KwxFileTest, ThumbnailsRoundTripWhenAsked) {
  auto* set = static_cast<kwThumbnailSet*>(kwThumbnailSet::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  directory->_thumbnails = set;
  ThumbnailTable* table = set->getTable();
  const int32_t count = -5;
  const float scale = 1.5f;
  std::vector<uint8_t> raw(3000);
  // Since 7 is odd, the low byte of i * 7 runs through all 256 values before it repeats, so 3000
  // bytes put every byte value through the text form.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7);
  // The number after the name is the value word. In this test 0 goes with an int, 1 with a float,
  // 2 with text and 3 with raw bytes, and the reader has to bring back the same word.
  ASSERT_EQ(thumbnailTableSet(table, "count", 0, &count, 4), 0);
  ASSERT_EQ(thumbnailTableSet(table, "scale", 1, &scale, 4), 0);
  // The size 6 counts the terminator of "Hello", so the bytes read back form a complete string.
  ASSERT_EQ(thumbnailTableSet(table, "title", 2, "Hello", 6), 0);
  ASSERT_EQ(thumbnailTableSet(table, "raw", 3, raw.data(), static_cast<int32_t>(raw.size())), 0);
  ASSERT_EQ(thumbnailTableSet(table, "skip", 7, "x", 1), 0);  // no element for value word 7
  add(directory, node(1), "root");
  {
    kwKWXFile file(ObjectSystemEnvironment::pool);
    // The write and read helpers leave this option alone, so the test makes its own file objects.
    // Each stands in a block of its own, so the writer is gone before the reader starts.
    file._useThumbnails = true;
    ASSERT_EQ(file.writeFile("host:/t.kwx", directory), 0);
  }
  const std::string document = text("host:/t.kwx");
  // Five entries were set, but "skip" has a value word that gets no element, which leaves four.
  EXPECT_EQ(occurrences(document, "<thumbnail "), 4u);
  EXPECT_NE(document.find("value=\"1.500000\""), std::string::npos);

  kwObjectDirectory* loaded = newDirectory();
  {
    kwKWXFile file(ObjectSystemEnvironment::pool);
    file._useThumbnails = true;
    ASSERT_EQ(file.readFile("host:/t.kwx", loaded), 0);
  }
  ASSERT_NE(loaded->_thumbnails, nullptr);
  const ThumbnailTable* back = static_cast<kwThumbnailSet*>(loaded->_thumbnails)->getTable();
  int32_t readCount = 0;
  float readScale = 0;
  char title[8] = {};
  std::vector<uint8_t> readRaw(raw.size());
  EXPECT_EQ(thumbnailTableGetValue(back, "count"), 0);
  EXPECT_EQ(thumbnailTableGetData(back, "count", &readCount, 4), 0);
  EXPECT_EQ(readCount, -5);
  EXPECT_EQ(thumbnailTableGetValue(back, "scale"), 1);
  EXPECT_EQ(thumbnailTableGetData(back, "scale", &readScale, 4), 0);
  EXPECT_EQ(readScale, 1.5f);
  // The buffer may be larger than the entry: 6 bytes go into 8.
  EXPECT_EQ(thumbnailTableGetData(back, "title", title, sizeof title), 0);
  EXPECT_STREQ(title, "Hello");
  EXPECT_EQ(thumbnailTableGetValue(back, "raw"), 3);
  EXPECT_EQ(thumbnailTableGetData(back, "raw", readRaw.data(), static_cast<int32_t>(readRaw.size())), 0);
  EXPECT_EQ(readRaw, raw);
  EXPECT_EQ(thumbnailTableGetDataSize(back, "skip"), -1);
  kwObjectRelease(loaded);

  // Reading and writing again with one file updates the document in place
  // and lists each thumbnail once.
  {
    // One file object does both steps here. The document it read already holds four thumbnail
    // elements, so a writer that only appended would leave eight.
    kwObjectDirectory* again = newDirectory();
    kwKWXFile file(ObjectSystemEnvironment::pool);
    file._useThumbnails = true;
    ASSERT_EQ(file.readFile("host:/t.kwx", again), 0);
    ASSERT_EQ(file.writeFile("host:/t2.kwx", again), 0);
    EXPECT_EQ(occurrences(text("host:/t2.kwx"), "<thumbnail "), 4u);
    kwObjectRelease(again);
  }

  // Without the option the elements are skipped.
  kwObjectDirectory* plain = newDirectory();
  ASSERT_EQ(read(plain, "host:/t.kwx"), 0);
  EXPECT_EQ(plain->_thumbnails, nullptr);
  kwObjectRelease(plain);
}

TEST_F(KwxFileTest, GeneratedNamesTakeTheHexadecimalCounter) {
  directory->_useNameList = false;
  // All sixteen objects have empty names, so every refname is made from the class name. The first
  // takes it bare and later ones add the count in hexadecimal: the second is KwxNode2, the
  // fifteenth KwxNodef.
  for (int i = 0; i < 16; ++i) add(directory, node(i), nullptr);
  ASSERT_EQ(write(directory, "host:/n.kwx"), 0);
  const std::string document = text("host:/n.kwx");
  EXPECT_NE(document.find("refname=\"KwxNode\""), std::string::npos);
  EXPECT_NE(document.find("refname=\"KwxNode2\""), std::string::npos);
  EXPECT_NE(document.find("refname=\"KwxNodef\""), std::string::npos);
  EXPECT_NE(document.find("refname=\"KwxNode10\""), std::string::npos);  // 15 names taken: 16 in hexadecimal
}

TEST_F(KwxFileTest, DefaultsAreWrittenOnlyWhenAsked) {
  add(directory, node(7), "n");  // _count equals its default 7
  ASSERT_EQ(write(directory, "host:/d1.kwx", true), 0);
  // Leaving the element out loses nothing on reading, because a new object starts with the same
  // default 7.
  ASSERT_EQ(write(directory, "host:/d2.kwx", false), 0);
  EXPECT_NE(text("host:/d1.kwx").find("name=\"_count\""), std::string::npos);
  EXPECT_EQ(text("host:/d2.kwx").find("name=\"_count\""), std::string::npos);
}

TEST_F(KwxFileTest, LongBlocksAreSplitIntoParts) {
  KwxNode* a = node(1);
  a->_bytes.allocate(3066, ObjectSystemEnvironment::pool);
  std::memset(a->_bytes.getData(), 0x5A, 3066);
  add(directory, a, "big");
  ASSERT_EQ(write(directory, "host:/b.kwx"), 0);
  const std::string document = text("host:/b.kwx");
  // The 3066 bytes are too many for one part and fit into two. The last byte, at index 3065, is
  // checked below because it is reached only if the second part is put behind the first.
  EXPECT_EQ(occurrences(document, "<part "), 2u);
  kwObjectDirectory* loaded = newDirectory();
  ASSERT_EQ(read(loaded, "host:/b.kwx"), 0);
  auto* ra = static_cast<KwxNode*>(loaded->getObject(0));
  ASSERT_EQ(ra->_bytes.getSize(), 3066u);
  EXPECT_EQ(static_cast<uint8_t*>(ra->_bytes.getData())[3065], 0x5A);
  kwObjectRelease(loaded);
}

TEST_F(KwxFileTest, ReadingRulesForNamesRootsAndUnknownClasses) {
  put("host:/r.kwx",
      "<kwx>"
      "<object refname=\"ROOT\" type=\"KwxNode\" root=\"TRUE\"><var name=\"_count\" value=\"3\"/>"
      "<var name=\"_next\" ref=\"this.other\"/></object>"
      "<object refname=\"Other\" type=\"KwxNode\" root=\"false\"><var name=\"_next\" ref=\"this.ghost\"/>"
      "<var name=\"_nosuchfield\" value=\"1\"/></object>"
      "<object refname=\"ghost\" type=\"NoSuchClass\"/>"
      "<object type=\"KwxNode\"/>"
      "</kwx>");
  // An unknown class, an unknown field and an object without a refname all leave the result at 0.
  // "this.other" is also used before Other appears, so references are resolved after the elements
  // they name have been read.
  ASSERT_EQ(read(directory, "host:/r.kwx"), 0);
  // Only ROOT counts as a root; its "TRUE" is accepted without regard to case.
  ASSERT_EQ(directory->getObjectCount(), 1);
  auto* root = static_cast<KwxNode*>(directory->getObject(0));
  EXPECT_EQ(root->_count, 3);
  ASSERT_NE(root->_next, nullptr);  // "this.other" found "Other"
  EXPECT_EQ(root->_next->_next, nullptr);  // the unknown class was skipped

  kwObjectDirectory* all = newDirectory();
  ASSERT_EQ(read(all, "host:/r.kwx", true), 0);
  // ROOT and Other. Even when every object is asked for, the one of the unknown class and the one
  // without a refname do not appear.
  EXPECT_EQ(all->getObjectCount(), 2);
  kwObjectRelease(all);
}

TEST_F(KwxFileTest, BadInputIsRefusedNotTrusted) {
  kwReportCapture capture;
  put("host:/bad.kwx",
      "<kwx>"
      "<object refname=\"a\" type=\"KwxNode\" root=\"true\">"
      "<var name=\"_values\" count=\"-1\"/><var name=\"_items\" count=\"99999999999\"/>"
      "<var name=\"_bytes\" binary=\"this.binary1\"/></object>"
      "<binary refname=\"binary1\" count=\"2\"><part value=\"QUJDREVG\"/></binary>"
      "</kwx>");
  // Damage inside a field is reported and the field stays empty, but the read still returns 0.
  // Only the document with the wrong root element, further down, makes it return 1.
  ASSERT_EQ(read(directory, "host:/bad.kwx"), 0);
  auto* a = static_cast<KwxNode*>(directory->getObject(0));
  EXPECT_FALSE(a->_values.hasData());
  // The count 99999999999 does not fit into 32 bits; the vector stays empty instead of taking a
  // cut-off number.
  EXPECT_EQ(a->_items.getCount(), 0);
  EXPECT_FALSE(a->_bytes.hasData());  // six bytes do not go into two
  EXPECT_GE(capture.reports().size(), 3u);
  put("host:/notkwx.kwx", "<other/>");
  EXPECT_EQ(read(directory, "host:/notkwx.kwx"), 1);
}

// An enum's text that names none of its values is reported, naming the
// field and the text, and leaves the field as it was; a name or a number
// reads without a report.
TEST_F(KwxFileTest, AnEnumTextThatNamesNoValueIsReported) {
  // The class is named only in the document's text, and SetUp does not ask for its meta object, so
  // the test does so before the first read.
  KwxEnumHolder::getClassMetaSafe();
  struct Case {
    const char* text;
    int value;
    bool reported;
  };
  // A text naming no value leaves none of the enum's values in the field,
  // so the code that checks it refuses the object instead of taking the
  // default for what the file said.
  const Case cases[] = {
      {"kNotice", 3, false}, {"4", 4, false}, {"kNope", INT32_MIN, true}, {"k Nope", INT32_MIN, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new capture for each case, so the exact number of reports checked below belongs to this
    // case alone.
    kwReportCapture capture;
    kwObjectDirectory* d = newDirectory();
    put("host:/enum.kwx", std::string("<kwx><object refname=\"a\" type=\"KwxEnumHolder\" root=\"true\">"
                                      "<var name=\"_type\" value=\"") +
                              c.text + "\"/></object></kwx>");
    ASSERT_EQ(read(d, "host:/enum.kwx"), 0);
    ASSERT_EQ(d->getObjectCount(), 1);
    EXPECT_EQ(static_cast<KwxEnumHolder*>(d->getObject(0))->_type, c.value);
    const std::vector<kwReportCapture::Report> reports = capture.reports();
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_NE(reports[0].text.find("'_type'"), std::string::npos) << reports[0].text;
      EXPECT_NE(reports[0].text.find(std::string("\"") + c.text + "\""), std::string::npos) << reports[0].text;
    }
    kwObjectRelease(d);
  }
}

// A number field's text that is no number (a word; for the vector kinds
// "nan" and "inf" too) is reported, naming the field and the text; the field keeps its value and
// the object counts as not read whole, so a conversion writes nothing.
TEST_F(KwxFileTest, ANumberTextThatIsNoNumberIsReportedAndTheObjectNotReadWhole) {
  struct Case {
    const char* field;
    const char* text;
    bool reported;
  };
  const Case cases[] = {{"_scale", "2.5", false}, {"_scale", "two", true}, {"_count", "seven", true},
                        {"_count", "12", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    kwReportCapture capture;
    kwObjectDirectory* d = newDirectory();
    put("host:/number.kwx", std::string("<kwx><object refname=\"a\" type=\"KwxNode\" root=\"true\"><var name=\"") +
                                c.field + "\" value=\"" + c.text + "\"/></object></kwx>");
    ASSERT_EQ(read(d, "host:/number.kwx"), 0);
    ASSERT_EQ(d->getObjectCount(), 1);
    const auto* node = static_cast<KwxNode*>(d->getObject(0));
    // Two cases read without a report, and only one of them sets _scale, so the field's name picks
    // the case whose value is compared.
    if (!c.reported && std::string(c.field) == "_scale") {
      EXPECT_FLOAT_EQ(node->_scale, 2.5f);
    }
    if (c.reported) {
      // This holds for both reported cases. With "seven" the default 7 survives the bad text; with
      // "two" the document says nothing about _count at all.
      EXPECT_EQ(node->_count, 7);
    }
    // The object is in the directory and is counted as lost as well: lost means here that some of
    // its text could not be read, not that the object is gone.
    EXPECT_EQ(d->getLostObjectCount(), c.reported ? 1 : 0);
    const std::vector<kwReportCapture::Report> reports = capture.reports();
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_NE(reports[0].text.find(std::string("'") + c.field + "'"), std::string::npos) << reports[0].text;
      EXPECT_NE(reports[0].text.find(std::string("\"") + c.text + "\""), std::string::npos) << reports[0].text;
    }
    kwObjectRelease(d);
  }
}

// A reference to an object of another class than the field takes is not
// stored (reported), in a field as in a vector element; the rest reads.
TEST_F(KwxFileTest, AReferenceToAnObjectOfAnotherClassIsNotStored) {
  kwReportCapture capture;
  put("host:/mixed.kwx",
      "<kwx>"
      "<object refname=\"a\" type=\"KwxNode\" root=\"true\"><var name=\"_count\" value=\"3\"/>"
      "<var name=\"_next\" ref=\"this.plain\"/>"
      "<var name=\"_items\" count=\"2\"><vectoritem ref=\"this.plain\"/><vectoritem ref=\"this.b\"/></var></object>"
      "<object refname=\"b\" type=\"KwxNode\"><var name=\"_count\" value=\"4\"/></object>"
      "<object refname=\"plain\" type=\"KwxPlain\"><var name=\"_a\" value=\"1\"/></object>"
      "</kwx>");
  ASSERT_EQ(read(directory, "host:/mixed.kwx"), 0);
  auto* a = static_cast<KwxNode*>(directory->getObject(0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->_count, 3);
  EXPECT_EQ(a->_next, nullptr);
  // The refused element keeps its place as null, so the vector still has the two elements its
  // count announced and b stays at index 1.
  ASSERT_EQ(a->_items.getCount(), 2);
  EXPECT_EQ(a->_items[0], nullptr);
  ASSERT_NE(a->_items[1], nullptr);
  EXPECT_EQ(a->_items[1]->_count, 4);  // what was read is used
  size_t refused = 0;
  // Each comparison adds 0 or 1. Two are expected, one for _next and one for the first vector
  // element, since both name the KwxPlain object.
  for (const auto& r : capture.reports()) refused += r.text.find("is a KwxPlain, not a KwxNode") != std::string::npos;
  EXPECT_EQ(refused, 2u);
}

// A field naming an object the file does not hold (a misspelt or removed
// refname) is left null and said once, naming the file, the object and the
// field; a null reference says nothing.
TEST_F(KwxFileTest, AReferenceToAnObjectTheFileDoesNotHoldIsReported) {
  kwReportCapture capture;
  put("host:/dangling.kwx",
      "<kwx>"
      "<object refname=\"a\" type=\"KwxNode\" root=\"true\"><var name=\"_next\" ref=\"this.missing\"/></object>"
      "<object refname=\"b\" type=\"KwxNode\" root=\"true\"><var name=\"_next\" ref=\"(null)\"/></object>"
      "</kwx>");
  ASSERT_EQ(read(directory, "host:/dangling.kwx"), 0);
  auto* a = static_cast<KwxNode*>(directory->getObject(0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->_next, nullptr);
  const auto reports = capture.reports();
  // Object b refers to "(null)", so a single report shows that this text counts as no reference
  // and not as a missing name.
  ASSERT_EQ(reports.size(), 1u);
  for (const char* named : {"host:/dangling.kwx", "'_next'", "'a'", "this.missing"}) {
    EXPECT_NE(reports[0].text.find(named), std::string::npos) << named << " in " << reports[0].text;
  }
}

TEST_F(KwxFileTest, FailedSaveIsReportedAsFailure) {
  add(directory, node(1), "n");
  // The switch is static and would outlast this test; it is cleared below, and SetUp clears it too
  // in case the test ends early.
  kwRecordingDevice::failWrites = true;
  kwReportCapture capture;
  EXPECT_EQ(write(directory, "host:/fail.kwx"), 1);
  kwRecordingDevice::failWrites = false;
}

TEST_F(KwxFileTest, LoaderAndSaverThroughTheDirectory) {
  add(directory, node(5), "five");
  kwObjectSaver* saver = kwObjectSaver::findSaverByExtension("kwx");
  ASSERT_NE(saver, nullptr);
  ASSERT_EQ(saver->write(directory, "host:/s.kwx", nullptr), 0);
  kwObjectDirectory* loaded = newDirectory();
  // The load is blocking, so its objects can be looked at as soon as the call returns.
  EXPECT_EQ(loaded->load("host:/s.kwx", kBlocking, nullptr), 0);
  ASSERT_EQ(loaded->getObjectCount(), 1);
  EXPECT_EQ(static_cast<KwxNode*>(loaded->getObject(0))->_count, 5);
  EXPECT_EQ(loaded->_sourceFileType, kKWX);
  kwObjectRelease(loaded);
}

}  // namespace

namespace {

TEST_F(KwxFileTest, ReferencesIntoDependenciesAreWrittenByNameAndLoadedBack) {
  kwInstallObjectFileDirectoryServices();
  // dep.kwx holds "shared"; the main file refers to it as dep.shared.
  kwObjectDirectory* dep = newDirectory();
  dep->setName("dep");
  dep->setPath("host:/dep.kwx");
  KwxNode* shared = node(77);
  add(dep, shared, "shared");
  ASSERT_EQ(write(dep, "host:/dep.kwx"), 0);
  KwxNode* a = node(1);
  // The creation reference of shared went to dep through add, so a's _next needs one of its own.
  // Elsewhere in these tests _next simply takes over the creation reference.
  kwObjectAddRef(shared);
  a->_next = shared;
  directory->addDependency(dep);
  add(directory, a, "main");
  ASSERT_EQ(write(directory, "host:/main.kwx"), 0);
  const std::string document = text("host:/main.kwx");
  EXPECT_NE(document.find("<dependency name=\"dep\""), std::string::npos);
  EXPECT_NE(document.find("ref=\"dep.shared\""), std::string::npos);
  EXPECT_EQ(occurrences(document, "<object "), 1u);  // the dependency's object is not copied
  // Both saved directories are let go before main.kwx is read, so the objects checked below come
  // from the two files.
  directory->reset();
  kwObjectRelease(dep);

  kwObjectDirectory* loaded = newDirectory();
  ASSERT_EQ(read(loaded, "host:/main.kwx"), 0);
  ASSERT_EQ(loaded->getDependencyCount(), 1);
  auto* ra = static_cast<KwxNode*>(loaded->getObject(0));
  ASSERT_NE(ra->_next, nullptr);
  EXPECT_EQ(ra->_next->_count, 77);
  kwObjectDirectory* loadedDep = loaded->getDependency(0);
  // The pointer from getDependency has to outlive loaded. The test takes a reference first, so
  // unload is given a live directory, and gives the reference back at the end.
  kwObjectAddRef(loadedDep);
  kwObjectRelease(loaded);
  if (kwObjectStreamManager* manager = kwObjectStreamManager::getInstance()) manager->unload(loadedDep);
  kwObjectRelease(loadedDep);
}

// With blind dependencies (the tools, away from the game's data), a
// dependency whose file is not there stands in by its name and path, and
// its absence is no error.
TEST_F(KwxFileTest, ABlindDependencyThatIsNotThereStandsInWithoutAReport) {
  kwInstallObjectFileDirectoryServices();
  kwRegisterKWZClasses();  // a load of the missing file would report it
  kwObjectDirectory* dep = newDirectory();
  dep->setName("gone");
  dep->setPath("host:/gone.kwz");  // never written
  directory->addDependency(dep);
  add(directory, node(1), "main");
  ASSERT_EQ(write(directory, "host:/blind.kwx"), 0);
  directory->reset();
  kwObjectRelease(dep);
  // The registry in use is remembered because the one made here lives on the stack and must not
  // stay current after the test.
  kwRegistry* before = kwRegistry::getCurrent();
  kwRegistry registry;
  ASSERT_EQ(registry.load("<registry><Core blindDependencies='true'/></registry>"), 0);
  kwRegistry::setCurrent(&registry);
  kwReportCapture capture;
  kwObjectDirectory* loaded = newDirectory();
  // The result is kept and checked only after the old registry is back. An ASSERT between the two
  // setCurrent calls could leave the test early, with the current registry pointing at an object
  // that no longer exists.
  const int result = read(loaded, "host:/blind.kwx");
  kwRegistry::setCurrent(before);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(loaded->getDependencyCount(), 1);
  EXPECT_STREQ(loaded->getDependency(0)->getName().getText(), "gone");
  EXPECT_TRUE(capture.reports().empty());
  kwObjectRelease(loaded);
}

TEST_F(KwxFileTest, ContainerItemsNameObjectsOfOtherFiles) {
  kwInstallObjectFileDirectoryServices();
  kwObjectDirectory* other = newDirectory();
  other->setName("other");
  KwxNode* elsewhere = node(2);
  add(other, elsewhere, "far");
  directory->addDependency(other);
  kwObjectList* list = kwObjectList::instantiateFromPool(ObjectSystemEnvironment::pool);
  // The item belongs to the directory named "other", so the writer has to build its reference from
  // that directory's name and the object's name there. That directory was never given a path or
  // saved, and writing does not need it to be.
  list->append(elsewhere);
  add(directory, list, "list");
  kwReportCapture capture;
  ASSERT_EQ(write(directory, "host:/c.kwx"), 0);
  const std::string document = text("host:/c.kwx");
  EXPECT_NE(document.find("ref=\"other.far\""), std::string::npos);
  EXPECT_EQ(document.find("ERROR.ERROR"), std::string::npos);
  EXPECT_TRUE(capture.reports().empty());
  directory->reset();
  kwObjectRelease(other);
}

}  // namespace

namespace {

TEST_F(KwxFileTest, WritingAfterReadingUpdatesTheDocumentInPlace) {
  put("host:/u.kwx",
      "<kwx name=\"old\">"
      "<note text=\"kept\"/>"
      "<object refname=\"keep\" type=\"KwxNode\" root=\"true\" base=\"this.other\"><var name=\"_count\" value=\"3\"/></object>"
      "<object refname=\"gone\" type=\"KwxNode\"/>"
      "<object refname=\"keep2\" type=\"NoSuchClass\"/>"
      "<binary refname=\"binary9\" count=\"1\"><part value=\"AA==\"/></binary>"
      "</kwx>");
  // The same file object must read and write, because the document it read is what the writer then
  // updates. With the write helper, the note and the old base attribute would be lost.
  kwKWXFile file(ObjectSystemEnvironment::pool);
  ASSERT_EQ(file.readFile("host:/u.kwx", directory), 0);
  ASSERT_EQ(directory->getObjectCount(), 1);
  static_cast<KwxNode*>(directory->getObject(0))->_count = 9;
  ASSERT_EQ(file.writeFile("host:/u2.kwx", directory), 0);
  const std::string document = text("host:/u2.kwx");
  EXPECT_EQ(document.find("name=\"old\""), std::string::npos);      // the root's name is removed
  EXPECT_NE(document.find("<note text=\"kept\""), std::string::npos);  // other elements stay
  EXPECT_NE(document.find("base=\"this.other\""), std::string::npos);  // old attributes survive
  EXPECT_NE(document.find("value=\"9\""), std::string::npos);
  // The object is neither a root nor referred to by one, so it is not in the directory and its
  // element is taken out. The old binary goes as well, since no written field uses it.
  EXPECT_EQ(document.find("refname=\"gone\""), std::string::npos);
  EXPECT_EQ(document.find("binary9"), std::string::npos);
  // The element was updated and not added a second time. The closing quote in the search text
  // keeps "keep2" from being counted.
  EXPECT_EQ(occurrences(document, "refname=\"keep\""), 1u);
}

}  // namespace

namespace {

TEST_F(KwxFileTest, MutatedDocumentsNeverCrash) {
  KwxNode* a = node(1);
  KwxNode* b = node(2);
  a->_name = kwStringRef("alpha");
  a->_next = b;
  a->_bytes.allocate(40, ObjectSystemEnvironment::pool);
  std::memset(a->_bytes.getData(), 0x11, 40);
  b->_values.allocate(2 * sizeof(int32_t), ObjectSystemEnvironment::pool);
  kwObjectAddRef(b);
  a->_items.getVector().append(b);
  add(directory, a, "root");
  ASSERT_EQ(write(directory, "host:/m.kwx"), 0);
  const std::string good = text("host:/m.kwx");
  kwReportCapture capture;  // the reader's reports are expected
  // Truncations, and characters replaced by ones that break numbers, names
  // and structure.
  for (size_t at = 0; at < good.size(); at += 3) {
    for (int variant = 0; variant < 3; ++variant) {
      std::string bad = good;
      if (variant == 0) bad.resize(at);
      if (variant == 1) bad[at] = '9';
      if (variant == 2) bad[at] = '"';
      put("host:/mut.kwx", bad);
      kwObjectDirectory* d = newDirectory();
      // The result is ignored on purpose, since a damaged document may be accepted or refused.
      // What counts is that the read returns and that the release below copes with whatever part
      // of the graph was made.
      read(d, "host:/mut.kwx");
      kwObjectRelease(d);
    }
  }
}

}  // namespace

namespace {

// A file made by its meta object: the field pass gives it its document and
// tables, reading and writing go through them, and its release lets go of
// all of it (and of the objects it still names).
TEST_F(KwxFileTest, AFileMadeByItsMetaWorksOnItsFieldsAndLetsGoOfThem) {
  kwMetaObject* documents = kwXmlDocument::getClassMetaSafe();
  kwMetaObject* lists = kwObjectList::getClassMetaSafe();
  kwMetaObject* entries = kwKWXUnresolvedEntryList::getClassMetaSafe();
  // The counts are taken before the file object and the nodes exist, so the comparisons at the end
  // show exactly what this test left behind.
  const int documentsBefore = documents->_instanceCount.load();
  const int listsBefore = lists->_instanceCount.load();
  const int entriesBefore = entries->_instanceCount.load();
  const int nodesBefore = KwxNode::getClassMetaSafe()->_instanceCount.load();

  KwxNode* a = node(1);
  KwxNode* b = node(2);
  a->_next = b;
  a->_bytes.allocate(5, ObjectSystemEnvironment::pool);
  std::memcpy(a->_bytes.getData(), "bytes", 5);
  add(directory, a, "root");

  kwKWXFile* file = kwKWXFile::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(file->_document, nullptr);
  EXPECT_TRUE(file->_ownsDocument);
  ASSERT_NE(file->_objectList, nullptr);
  ASSERT_NE(file->_unresolvedBinaries, nullptr);
  EXPECT_TRUE(file->_writeDefaultValues);
  ASSERT_EQ(file->writeFile("host:/meta.kwx", directory), 0);
  EXPECT_EQ(file->getNamedCount(), 0);  // the writer's names go with the write
  EXPECT_EQ(file->_deferredBinaries->getCount(), 0);
  EXPECT_NE(text("host:/meta.kwx").find("refname=\"binary1\""), std::string::npos);

  kwObjectDirectory* loaded = newDirectory();
  ASSERT_EQ(file->readFile("host:/meta.kwx", loaded), 0);
  EXPECT_STREQ(file->_fileName.c_str(), "host:/meta.kwx");
  EXPECT_STREQ(file->_kwxName.c_str(), "this");
  // Both objects are named (case does not matter); the creation references,
  // the recorded references and the binaries are done with.
  ASSERT_EQ(file->getNamedCount(), 2);
  EXPECT_EQ(file->findObject("ROOT"), loaded->getObject(0));
  EXPECT_EQ(file->_ownedObjectList->getCount(), 0);
  EXPECT_EQ(file->getUnresolvedCount(), 0);
  EXPECT_EQ(file->_unresolvedBinaries->getCount(), 0);
  auto* ra = static_cast<KwxNode*>(loaded->getObject(0));
  ASSERT_NE(ra->_next, nullptr);
  ASSERT_EQ(ra->_bytes.getSize(), 5u);
  EXPECT_EQ(std::memcmp(ra->_bytes.getData(), "bytes", 5), 0);

  // The file holds what it names: the directory's release leaves the
  // objects to the file, whose release ends them.
  kwObjectRelease(loaded);
  // Two nodes were made by the test and two by the read, and all four are still alive: directory
  // holds the first pair and file the second.
  EXPECT_EQ(KwxNode::getClassMetaSafe()->_instanceCount.load(), nodesBefore + 4);
  file->release();
  // The loaded pair is gone with the file. The two that remain are a and b, which TearDown
  // releases with the directory.
  EXPECT_EQ(KwxNode::getClassMetaSafe()->_instanceCount.load(), nodesBefore + 2);
  EXPECT_EQ(documents->_instanceCount.load(), documentsBefore);
  EXPECT_EQ(lists->_instanceCount.load(), listsBefore);
  EXPECT_EQ(entries->_instanceCount.load(), entriesBefore);
}

// Names of a file: the first object keeps a name that is taken again, and
// a null object is refused.
TEST_F(KwxFileTest, NamesAreFoundWithoutRegardToCaseAndTheFirstKeepsThem) {
  KwxNode* a = node(1);
  KwxNode* b = node(2);
  kwKWXFile file(ObjectSystemEnvironment::pool, "level");
  EXPECT_EQ(file.addObject(nullptr, "none"), 1);
  ASSERT_EQ(file.addObject(a, "Thing"), 0);
  // A taken name is no failure: b is added too and the count becomes 2. A search by name still
  // gives a, while findName returns b's own spelling.
  ASSERT_EQ(file.addObject(b, "THING"), 0);
  EXPECT_EQ(file.getNamedCount(), 2);
  EXPECT_EQ(file.findObject("thing"), a);
  EXPECT_STREQ(file.findName(b), "THING");
  EXPECT_EQ(file.findObject("other"), nullptr);
  kwObject* found = nullptr;
  bool unresolved = false;
  // "level" is the name given to the constructor, so the part after the dot is looked up among the
  // file's own names. The object found comes with a reference for the caller, hence the release
  // below.
  file.resolveReference(&found, "level.thing", &unresolved);
  EXPECT_EQ(found, a);
  EXPECT_FALSE(unresolved);
  kwObjectRelease(found);
  // With another prefix the file's own names are not used: the result is null and marked as
  // unresolved although "thing" is known here.
  file.resolveReference(&found, "other.thing", &unresolved);
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(unresolved);
  EXPECT_EQ(a->getRefCount(), 2u);  // its creation reference and the file's
  // The tables are emptied while a and b still have their creation references, so the count can be
  // seen falling from 2 to 1 without the object ending.
  file.clearTables();
  EXPECT_EQ(a->getRefCount(), 1u);
  a->release();
  b->release();
}

}  // namespace

namespace {

// A reference into a file that is not loaded is left with the directory;
// its text must outlive the document, which goes with the reader, so that a
// later resolve (once the object exists) still reads it.
TEST_F(KwxFileTest, AReferenceLeftPendingOutlivesTheDocumentAndResolvesLater) {
  kwInstallObjectFileDirectoryServices();
  put("host:/pending.kwx",
      "<kwx>\n"
      "\t<object refname=\"main\" type=\"KwxNode\" root=\"true\">\n"
      "\t\t<var name=\"_next\" ref=\"elsewhere.far\"/>\n"
      "\t</object>\n"
      "</kwx>\n");
  ASSERT_EQ(read(directory, "host:/pending.kwx"), 0);
  ASSERT_EQ(directory->getObjectCount(), 1);
  auto* main = static_cast<KwxNode*>(directory->getObject(0));
  EXPECT_EQ(main->_next, nullptr);
  ASSERT_EQ(directory->getUnresolvedExternalCount(), 1);
  // The directory's own interned text, not the document's.
  EXPECT_EQ(directory->getUnresolvedExternal(0)._reference, kwStringRef("elsewhere.far").get());
  // The call returns the number of references still open: 1 while no object has that name, and 0
  // once the handle manager knows one.
  EXPECT_EQ(directory->resolveExternals(), 1);

  KwxNode* far = node(9);
  kwObjectHandleManager* handles = kwObjectHandleManager::getInstance();
  ASSERT_NE(handles, nullptr);
  kwHandle handle;
  // Binding the object to the full name "elsewhere.far" is enough for the pending reference; no
  // file of that name is loaded.
  handles->add(handle, far, kwHandleName("elsewhere.far"), false);
  EXPECT_EQ(directory->resolveExternals(), 0);
  EXPECT_EQ(main->_next, far);
  EXPECT_EQ(directory->getUnresolvedExternalCount(), 0);

  // The directory is reset first, so main lets go of far through its field. Then the name is
  // unbound and the handle released, and the test's own reference goes last.
  directory->reset();
  handles->removeObject(far);
  handle.release();
  far->release();
}

}  // namespace

// Handle fields: a single handle and an array of two.
class KwxHandleRef;
#define KW_FIELDS_KwxHandleRef(F)                                   \
  F(_target, kwHandleMetaField, kwRefersTo<KwxNode>())              \
  F(_pair, kwHandleArrayMetaField, kwRefersTo<KwxNode>(), kwNum{2})
class KwxHandleRef : public kwObject {
  KW_CLASS(KwxHandleRef, kwObject, KW_FIELDS_KwxHandleRef)
  kwHandle _target;
  // The array length and the kwNum{2} in the field list have to agree, since the list tells the
  // reader and the writer how many elements there are.
  kwHandle _pair[2];
};
KW_REGISTER_CLASS(KwxHandleRef, KW_FIELDS_KwxHandleRef)

TEST_F(KwxFileTest, HandleFieldsReadTheirTextAndWriteItBack) {
  KwxHandleRef::getClassMetaSafe();
  struct Case {
    const char* var;       // the "var" element of _target
    const char* expected;  // the handle's text after reading; null: no handle
  };
  const Case cases[] = {
      {"<var name=\"_target\" value=\"level.parent\"/>", "level.parent"},
      {"<var name=\"_target\" ref=\"level.parent\" value=\"other.x\"/>", "level.parent"},  // "ref" first
      {"<var name=\"_target\" ref=\"this.parent\"/>", "doc.parent"},  // own prefix: the file's namespace, its name
      {"<var name=\"_target\" ref=\"doc.parent\"/>", "doc.parent"},
      {"<var name=\"_target\" value=\"\"/>", nullptr},                   // empty: released
      {"<var name=\"_target\"/>", nullptr},                              // absent: released
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.var);
    const std::string written = "host:/hh" + std::to_string(++n) + ".kwx";  // the test device does not truncate
    // The document has the name "doc", so "this.parent" is expected back as "doc.parent". The
    // _pair part is the same in every case: one item with text and one without.
    put("host:/hh.kwx", std::string("<kwx name=\"doc\"><object refname=\"a\" type=\"KwxHandleRef\" root=\"true\">") + c.var +
                            "<var name=\"_pair\"><arrayitem value=\"level.left\"/><arrayitem/></var></object></kwx>");
    kwObjectDirectory* loaded = newDirectory();
    ASSERT_EQ(read(loaded, "host:/hh.kwx"), 0);
    ASSERT_EQ(loaded->getObjectCount(), 1);
    auto* a = static_cast<KwxHandleRef*>(loaded->getObject(0));
    if (c.expected == nullptr) {
      EXPECT_TRUE(a->_target.isNull());
    } else {
      ASSERT_FALSE(a->_target.isNull());
      EXPECT_STREQ(a->_target.toString().c_str(), c.expected);
    }
    ASSERT_FALSE(a->_pair[0].isNull());
    EXPECT_STREQ(a->_pair[0].toString().c_str(), "level.left");
    EXPECT_TRUE(a->_pair[1].isNull());  // an item without text leaves the element as it is

    // Written back: "ref" for a set handle, nothing for a null one; the
    // array as items; the rewritten file reads back the same handles.
    ASSERT_EQ(write(loaded, written.c_str()), 0);
    const std::string document = text(written.c_str());
    if (c.expected != nullptr) {
      EXPECT_NE(document.find(std::string("<var name=\"_target\" ref=\"") + c.expected + "\"/>"), std::string::npos) << document;
    } else {
      EXPECT_EQ(document.find("name=\"_target\" ref"), std::string::npos) << document;
    }
    EXPECT_NE(document.find("<arrayitem value=\"level.left\"/>"), std::string::npos) << document;
    kwObjectDirectory* again = newDirectory();
    // The second read starts from text the writer made, so both forms have to be readable: "ref"
    // for the single handle and "value" for the array items.
    ASSERT_EQ(read(again, written.c_str()), 0) << document;
    auto* b = static_cast<KwxHandleRef*>(again->getObject(0));
    // Handles with equal names share one record, so two separate loads give the same pointer.
    // Where no handle is expected, both sides are null and the comparison holds too.
    EXPECT_EQ(b->_target.getRawData(), a->_target.getRawData());  // the same record by name
    EXPECT_EQ(b->_pair[0].getRawData(), a->_pair[0].getRawData());
    kwObjectRelease(again);
    kwObjectRelease(loaded);
  }
}

TEST_F(KwxFileTest, AHandleToAnObjectOfTheSameFileIsWrittenByItsRefname) {
  KwxHandleRef::getClassMetaSafe();
  KwxNode* target = node(3);
  auto* holder = static_cast<KwxHandleRef*>(KwxHandleRef::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  // The handle is bound straight to the object, without a name. The writer has to notice that the
  // object is in the same directory and use its refname with the "this." prefix.
  holder->_target.assignObject(target);
  add(directory, target, "target");
  add(directory, holder, "holder");
  ASSERT_EQ(write(directory, "host:/own.kwx"), 0);
  EXPECT_NE(text("host:/own.kwx").find("<var name=\"_target\" ref=\"this.target\"/>"), std::string::npos) << text("host:/own.kwx");
}

// A document without a name of its own, loaded as the game loads it (the
// directory named after the file): its "this." handles name its objects as
// they are bound, under the file's name. A document's own name still holds.
TEST_F(KwxFileTest, AnUnnamedDocumentsOwnHandlesTakeTheNameItIsLoadedUnder) {
  KwxHandleRef::getClassMetaSafe();
  kwObjectStreamManager* manager = kwObjectStreamManager::getInstance();
  ASSERT_NE(manager, nullptr);
  put("host:/lvl.kwx",
      "<kwx><object refname=\"target\" type=\"KwxNode\" root=\"true\"><var name=\"_count\" value=\"4\"/></object>"
      "<object refname=\"holder\" type=\"KwxHandleRef\" root=\"true\"><var name=\"_target\" ref=\"this.target\"/>"
      "<var name=\"_pair\"><arrayitem value=\"lvl.target\"/><arrayitem value=\"this.missing\"/></var></object></kwx>");
  // The load goes through the manager because the directory then gets its name from the file:
  // "host:/lvl.kwx" becomes "lvl", the prefix the handles are expected to carry.
  kwObjectDirectory* loaded = manager->load("host:/lvl.kwx", kBlocking, nullptr);
  ASSERT_NE(loaded, nullptr);
  kwObject* target = loaded->getObjectByName("target");
  auto* holder = static_cast<KwxHandleRef*>(loaded->getObjectByName("holder"));
  ASSERT_NE(target, nullptr);
  ASSERT_NE(holder, nullptr);
  EXPECT_STREQ(holder->_target.toString().c_str(), "lvl.target");
  EXPECT_EQ(holder->_target.getObject(), target);
  // This item spells out "lvl.target" where _target says "this.target"; both lead to the same
  // object.
  EXPECT_EQ(holder->_pair[0].getObject(), target);
  EXPECT_STREQ(holder->_pair[1].toString().c_str(), "lvl.missing");  // named, nothing bound
  EXPECT_EQ(holder->_pair[1].getObject(), nullptr);
  // This gives back the reference that load returned. The manager still knows the file, so
  // unloadByPath finds it and returns 0.
  loaded->release();
  EXPECT_EQ(manager->unloadByPath("host:/lvl.kwx"), 0);

  put("host:/named.kwx", "<kwx name=\"doc\"><object refname=\"a\" type=\"KwxHandleRef\" root=\"true\">"
                         "<var name=\"_target\" ref=\"this.parent\"/></object></kwx>");
  kwObjectDirectory* named = newDirectory();
  // The directory is named "level" while the document calls itself "doc". The handle comes out as
  // "doc.parent", so the document's name wins over the directory's.
  named->setName("level");
  ASSERT_EQ(read(named, "host:/named.kwx"), 0);
  ASSERT_EQ(named->getObjectCount(), 1);
  EXPECT_STREQ(static_cast<KwxHandleRef*>(named->getObject(0))->_target.toString().c_str(), "doc.parent");
  kwObjectRelease(named);
}
