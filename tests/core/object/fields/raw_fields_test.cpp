/*
 * Writes objects to binary records and reads them back, comparing bytes, values, results and
 * report counts. A record is an eight-byte header, a class index and the total size, followed by
 * the persistent fields in order; the last argument of the read and write calls selects swapped
 * byte order. With a directory, the reader also asks the installed Services which fields a record
 * holds and which object an index names. Such tests therefore create Services first and fill
 * Directory before reading. The later tests hold planned and block reads to the results of generic
 * and single ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/object/fields/compound_kind.h"
#include "core/object/fields/directory_services.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/raw_record.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"
#include "tests/core/object/fields/test_pool.h"

using namespace Core;

namespace {

// _scratch is not persistent, so it takes no room in a record: 8 bytes of header plus 4 for _value
// make 12.
#define KW_FIELDS_OneInt(F) \
  F(_value, kwIntMetaField) \
  F(_scratch, kwIntMetaField, kwNotPersistent())
class OneInt : public kwObject {
  KW_CLASS(OneInt, kwObject, KW_FIELDS_OneInt)
  int32_t _value;
  int32_t _scratch;
};
KW_REGISTER_CLASS(OneInt, KW_FIELDS_OneInt)

#define KW_FIELDS_ThreeFields(F)               \
  F(_first, kwIntMetaField, kwDefault(-1))     \
  F(_second, kwShortMetaField, kwDefault<short>(77)) \
  F(_third, kwFloatMetaField)
class ThreeFields : public kwObject {
  KW_CLASS(ThreeFields, kwObject, KW_FIELDS_ThreeFields)
  int32_t _first;
  int16_t _second;
  float _third;
};
KW_REGISTER_CLASS(ThreeFields, KW_FIELDS_ThreeFields)

// One field of every value kind on main, arrays and a reference among them.
#define KW_FIELDS_EveryKind(F)                       \
  F(_bool, kwBoolMetaField)                          \
  F(_char, kwCharMetaField)                          \
  F(_int, kwIntMetaField)                            \
  F(_intPtr, kwIntPtrMetaField)                      \
  F(_long, kwLongMetaField)                          \
  F(_float, kwFloatMetaField)                        \
  F(_short, kwShortMetaField)                        \
  F(_ushort, kwUnsignedShortMetaField)               \
  F(_uchar, kwUnsignedCharMetaField)                 \
  F(_uint, kwUnsignedIntMetaField)                   \
  F(_ints, kwIntArrayMetaField, kwNum{3})            \
  F(_floats, kwFloatArrayMetaField, kwNum{2})        \
  F(_bools, kwBoolArrayMetaField, kwNum{3})          \
  F(_other, kwObjectRefMetaField, kwRefersTo<OneInt>())
class EveryKind : public kwObject {
  KW_CLASS(EveryKind, kwObject, KW_FIELDS_EveryKind)
  bool _bool;
  int8_t _char;
  int32_t _int;
  intptr_t _intPtr;
  int64_t _long;
  float _float;
  int16_t _short;
  uint16_t _ushort;
  uint8_t _uchar;
  uint32_t _uint;
  int32_t _ints[3];
  float _floats[2];
  bool _bools[3];
  OneInt* _other;
};
KW_REGISTER_CLASS(EveryKind, KW_FIELDS_EveryKind)

// A directory of object entries and stored-field maps per class index.
struct Directory {
  // The address of a slot serves as the entry handle, so a handle is lost when the vector grows
  // and moves its slots.
  std::vector<void*> objects;
  std::vector<std::vector<uint16_t>> maps;  // empty vector of maps: no map kept
  kwDirectory* handle() { return reinterpret_cast<kwDirectory*>(this); }
};
// Takes the place of the current directory services while it lives and puts the earlier ones back
// when destroyed. Instances must therefore end in the reverse order of their creation, as locals
// do.
class Services : public kwDirectoryServices {
 public:
  Services() { previous = kwSetDirectoryServices(this); }
  ~Services() override { kwSetDirectoryServices(previous); }
  static Directory* of(kwDirectory* d) { return reinterpret_cast<Directory*>(d); }
  kwDirEntry* findEntryForObject(kwDirectory* d, const void* address) override {
    for (auto& o : of(d)->objects) {
      if (o == address) return reinterpret_cast<kwDirEntry*>(&o);
    }
    return nullptr;
  }
  // Does not check the index: a reader must compare it with getEntryCount first. The block test
  // passes -1 and 2 with two objects in the directory.
  kwDirEntry* getEntry(kwDirectory* d, int index) override {
    return reinterpret_cast<kwDirEntry*>(&of(d)->objects[static_cast<size_t>(index)]);
  }
  int getEntryCount(kwDirectory* d) override { return static_cast<int>(of(d)->objects.size()); }
  // An entry does not say which directory it belongs to, so the directories listed in
  // `directories` are searched by slot address. A test that writes references must list its
  // directory there, or the answer is -1.
  int getEntryIndex(const kwDirEntry* e) override {
    for (auto* d : directories) {
      for (size_t i = 0; i < d->objects.size(); ++i) {
        if (reinterpret_cast<const void*>(&d->objects[i]) == e) return static_cast<int>(i);
      }
    }
    return -1;
  }
  void* getEntryRef(const kwDirEntry* e) override { return *reinterpret_cast<void* const*>(e); }
  int addObjectEntry(kwDirectory*, kwObject*, const char*) override { return -1; }
  // Returns -1 when no map is kept at all and 0 when the class has no stored fields. The two mean
  // different things: with -1 the tests read whole records, while 0 says that a record holds no
  // field. `ordinals` is not set for -1, nor for a class index out of range.
  int getStoredFields(kwDirectory* d, int classIndex, const uint16_t** ordinals) override {
    auto& maps = of(d)->maps;
    if (maps.empty()) return -1;
    if (classIndex < 0 || static_cast<size_t>(classIndex) >= maps.size()) return 0;
    *ordinals = maps[static_cast<size_t>(classIndex)].data();
    return static_cast<int>(maps[static_cast<size_t>(classIndex)].size());
  }
  // With a table: every position of the directory is an object, except
  // those listed as not.
  void* const* getObjectTable(kwDirectory* d, int* count, const uint8_t** isObject) override {
    if (!offerTable) return kwDirectoryServices::getObjectTable(d, count, isObject);
    // Rebuilt on each call, so a caller must not keep the flags past the next one. Two objects
    // with notObjects = {0} give 0, 1. The positions in notObjects are not checked and must lie
    // within `objects`.
    table.assign(of(d)->objects.size(), 1);
    for (int n : notObjects) table[static_cast<size_t>(n)] = 0;
    *count = static_cast<int>(of(d)->objects.size());
    *isObject = table.data();
    return of(d)->objects.data();
  }
  std::vector<Directory*> directories;
  kwDirectoryServices* previous;
  bool offerTable = false;
  std::vector<int> notObjects;
  std::vector<uint8_t> table;
};

// Reads in host byte order. memcpy is used because a byte buffer need not be aligned for a
// uint32_t.
uint32_t word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

TEST(BinaryRecords, TwelveByteRecordInBothByteOrders) {
  OneInt* object = OneInt::instantiateFromPool(pool());
  object->_value = 0x11223344;
  object->_scratch = 99;
  ASSERT_EQ(object->getRawSize(), 12);
  uint8_t record[12];
  ASSERT_EQ(object->writeRawFields(record, nullptr, nullptr, 0), 12);
  EXPECT_EQ(word(record), 0u);
  EXPECT_EQ(word(record + 4), 12u);
  EXPECT_EQ(word(record + 8), 0x11223344u);

  uint8_t swapped[12];
  ASSERT_EQ(object->writeRawFields(swapped, nullptr, nullptr, 1), 12);
  // The header is swapped like the fields: 12 is 0x0000000C, so its bytes read in host order give
  // 0x0C000000.
  EXPECT_EQ(word(swapped + 4), 0x0C000000u);
  EXPECT_EQ(word(swapped + 8), 0x44332211u);

  OneInt* back = OneInt::instantiateFromPool(pool());
  uint8_t before[12];
  std::memcpy(before, swapped, 12);
  EXPECT_EQ(back->readRawFields(swapped, 12, nullptr, OneInt::getClassMetaSafe(), 1), 12);
  EXPECT_EQ(back->_value, 0x11223344);
  EXPECT_EQ(std::memcmp(before, swapped, 12), 0);  // input left as it was
  object->release();
  back->release();
}

TEST(BinaryRecords, ShortFieldTakesFourBytesAndMissingOrdinalComesFromDefault) {
  ThreeFields* object = ThreeFields::instantiateFromPool(pool());
  object->_first = 5;
  object->_second = 6;
  object->_third = 2.5f;
  EXPECT_EQ(object->getRawSize(), 8 + 4 + 4 + 4);

  // A file whose records of class 0 hold fields 0 and 2 only.
  Services services;
  Directory directory;
  // Ordinal 1 is left out and leaves no gap in the record: _third follows _first directly at
  // offset 12, and the size is 8 + 4 + 4 = 16.
  directory.maps = {{0, 2}};
  uint8_t record[16];
  std::memcpy(record, "\0\0\0\0\x10\0\0\0", 8);
  const int32_t first = 5;
  const float third = 2.5f;
  std::memcpy(record + 8, &first, 4);
  std::memcpy(record + 12, &third, 4);
  ThreeFields* back = ThreeFields::instantiateFromPool(pool());
  // Neither the default 77 nor 0, so a reader that leaves a missing field alone is caught.
  back->_second = 1234;
  EXPECT_EQ(back->readRawFields(record, 16, directory.handle(), ThreeFields::getClassMetaSafe(), 0), 16);
  EXPECT_EQ(back->_first, 5);
  EXPECT_EQ(back->_second, 77);
  EXPECT_EQ(back->_third, 2.5f);
  object->release();
  back->release();
}

TEST(BinaryRecords, BadHeadersAndMapsAreRejected) {
  Services services;
  Directory directory;
  OneInt* object = OneInt::instantiateFromPool(pool());
  object->_value = 7;
  uint8_t record[12];
  object->writeRawFields(record, nullptr, nullptr, 0);

  struct Case {
    const char* what;
    uint32_t size;
    int available;
    std::vector<std::vector<uint16_t>> maps;
  };
  // A size of 8 is enough for a header, but map {0} calls for four more bytes; ordinal 3 is past
  // the last field of OneInt; {0, 0} repeats an ordinal where they must rise.
  const Case cases[] = {
      {"truncated input", 12, 10, {}},
      {"size beyond the input", 64, 12, {}},
      {"size below the header", 4, 12, {}},
      {"header only, field listed", 8, 12, {{0}}},
      {"ordinal beyond the class", 12, 12, {{0, 3}}},
      {"map not ascending", 12, 12, {{0, 0}}},
      {"input shorter than a header", 12, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    directory.maps = c.maps;
    std::memcpy(record + 4, &c.size, 4);
    OneInt* back = OneInt::instantiateFromPool(pool());
    // Tells three outcomes apart: 55 would mean the object was left alone, 7 that the record was
    // read in spite of its fault, and 0 that the default was used.
    back->_value = 55;
    kwReportCapture capture;
    EXPECT_EQ(back->readRawFields(record, c.available, directory.handle(), OneInt::getClassMetaSafe(), 0), -1);
    EXPECT_EQ(back->_value, 0);  // built from its default, never read past the record
    back->release();
  }
  object->release();
}

TEST(BinaryRecords, EveryKindRoundTripsInBothByteOrders) {
  Services services;
  Directory directory;
  services.directories.push_back(&directory);
  OneInt* target = OneInt::instantiateFromPool(pool());
  directory.objects.push_back(target);

  EveryKind* object = EveryKind::instantiateFromPool(pool());
  object->_bool = true;
  object->_char = -5;
  object->_int = -123456;
  object->_intPtr = -42;
  // All eight bytes differ, so a swap that leaves any of them in the wrong place shows.
  object->_long = 0x0102030405060708LL;
  object->_float = 3.25f;
  object->_short = -300;
  object->_ushort = 65000;
  object->_uchar = 200;
  object->_uint = 0xF0E0D0C0u;
  object->_ints[0] = 1;
  object->_ints[1] = -2;
  object->_ints[2] = 3;
  object->_floats[0] = 0.5f;
  object->_floats[1] = -8.0f;
  object->_bools[0] = true;
  object->_bools[2] = true;
  // Stored through the field, not by assignment, so the count it takes on `target` matches the one
  // given back when `object` is released.
  EveryKind::_otherMetaField->setValue(object, &target);

  for (int swap = 0; swap <= 1; ++swap) {
    SCOPED_TRACE(swap);
    const int size = object->getRawSize();
    std::vector<uint8_t> record(static_cast<size_t>(size));
    ASSERT_EQ(object->writeRawFields(record.data(), directory.handle(), nullptr, swap), size);
    EveryKind* back = EveryKind::instantiateFromPool(pool());
    ASSERT_EQ(back->readRawFields(record.data(), size, directory.handle(), EveryKind::getClassMetaSafe(), swap), size);
    EXPECT_TRUE(object->equals3(back));
    EXPECT_EQ(back->_other, target);
    EXPECT_EQ(back->_long, object->_long);
    EXPECT_EQ(back->_intPtr, -42);
    // The raw reference is not counted by the reader; the field's own count
    // belongs to the copy that owns it.
    back->_other = nullptr;
    back->release();
  }
  object->release();
  target->release();
}

// Plain values in runs broken by a value that is not stored, by a narrowed
// one and by a gap in memory; a reference between them.
#define KW_FIELDS_PlainRuns(F)                        \
  F(_a, kwIntMetaField, kwDefault(-1))                \
  F(_b, kwFloatMetaField)                             \
  F(_c, kwUnsignedIntArrayMetaField, kwNum{2})        \
  F(_skipped, kwIntMetaField, kwNotPersistent(), kwDefault(9)) \
  F(_d, kwIntMetaField, kwDefault(4))                 \
  F(_e, kwShortMetaField, kwDefault<short>(5))        \
  F(_f, kwIntMetaField)                               \
  F(_other, kwObjectRefMetaField, kwRefersTo<OneInt>()) \
  F(_g, kwFloatMetaField, kwDefault(1.5f))
class PlainRuns : public kwObject {
  KW_CLASS(PlainRuns, kwObject, KW_FIELDS_PlainRuns)
  int32_t _a;
  float _b;
  uint32_t _c[2];
  // Lies between _c and _d in memory but has no place in a record, so the plain values before and
  // after it can't be copied in one piece.
  int32_t _skipped;
  int32_t _d;
  // Two bytes in memory but four in a record, and followed by two bytes of padding before _f, so
  // it must be converted by itself.
  int16_t _e;
  int32_t _f;
  OneInt* _other;
  float _g;
};
KW_REGISTER_CLASS(PlainRuns, KW_FIELDS_PlainRuns)

// The planned read of a class's records gives what the generic read gives:
// the same result, the same values (read or built from defaults) and the
// same number of reports, for whole records, records cut short at every
// size, both byte orders and stored-field maps sound or not.
TEST(BinaryRecords, PlannedReadsMatchTheGenericRead) {
  Services services;
  Directory directory;
  services.directories.push_back(&directory);
  OneInt* target = OneInt::instantiateFromPool(pool());
  directory.objects.push_back(target);
  PlainRuns* object = PlainRuns::instantiateFromPool(pool());
  object->_a = 11;
  object->_b = -2.5f;
  object->_c[0] = 0xA1B2C3D4u;
  object->_c[1] = 7;
  object->_d = 13;
  object->_e = -14;
  object->_f = 15;
  object->_g = 16.5f;
  PlainRuns::_otherMetaField->setValue(object, &target);

  struct Maps {
    const char* what;
    std::vector<std::vector<uint16_t>> maps;
  };
  // Ordinals count the stored fields, leaving out _skipped: 0 to 7 is all eight, and the third
  // case drops _b (1) and _e (4). Ordinal 9 is past the end.
  const Maps mapCases[] = {
      {"no map", {}},
      {"every field", {{0, 1, 2, 3, 4, 5, 6, 7}}},
      {"a run and the narrowed value missing", {{0, 2, 3, 5, 6, 7}}},
      {"no field stored", {{}}},
      {"unsound map", {{0, 9}}},
  };
  for (int swap = 0; swap <= 1; ++swap) {
    // 8 for the header, 4 for each of seven fields and 8 for the two values of _c: 8 + 28 + 8 =
    // 44.
    const int size = object->getRawSize();
    std::vector<uint8_t> full(static_cast<size_t>(size));
    ASSERT_EQ(object->writeRawFields(full.data(), directory.handle(), nullptr, swap), size);
    for (const Maps& m : mapCases) {
      directory.maps = m.maps;
      kwRawReadPlan plan;
      // Built after directory.maps is set and then used for every cut: a plan depends on the
      // class, the directory and the class index, not on one record's size.
      kwBuildRawReadPlan(plan, PlainRuns::getClassMetaSafe(), directory.handle(), 0);
      // Each record size from a header alone to the whole record.
      for (int cut = 8; cut <= size; cut += 2) {
        SCOPED_TRACE(testing::Message() << m.what << ", swap " << swap << ", record of " << cut << " bytes");
        // The buffer keeps its full length and both readers are told so; only the size claimed in
        // the header shrinks. Cuts such as 10 end in the middle of a value.
        std::vector<uint8_t> record = full;
        uint32_t claimed = static_cast<uint32_t>(cut);
        if (swap == 1) claimed = __builtin_bswap32(claimed);
        std::memcpy(record.data() + 4, &claimed, 4);
        PlainRuns* generic = PlainRuns::instantiateFromPool(pool());
        PlainRuns* planned = PlainRuns::instantiateFromPool(pool());
        int genericResult = 0;
        int plannedResult = 0;
        int genericReports = 0;
        int plannedReports = 0;
        {
          kwReportCapture capture;
          genericResult = generic->readRawFields(record.data(), size, directory.handle(), PlainRuns::getClassMetaSafe(), swap);
          genericReports = static_cast<int>(capture.reports().size());
        }
        {
          kwReportCapture capture;
          plannedResult = kwReadRawFieldsPlanned(planned, record.data(), size, directory.handle(), plan, swap);
          plannedReports = static_cast<int>(capture.reports().size());
        }
        EXPECT_EQ(plannedResult, genericResult);
        EXPECT_EQ(plannedReports, genericReports);
        EXPECT_EQ(planned->_a, generic->_a);
        EXPECT_EQ(planned->_b, generic->_b);
        EXPECT_EQ(planned->_c[0], generic->_c[0]);
        EXPECT_EQ(planned->_c[1], generic->_c[1]);
        EXPECT_EQ(planned->_skipped, generic->_skipped);
        EXPECT_EQ(planned->_d, generic->_d);
        EXPECT_EQ(planned->_e, generic->_e);
        EXPECT_EQ(planned->_f, generic->_f);
        EXPECT_EQ(planned->_other, generic->_other);
        EXPECT_EQ(planned->_g, generic->_g);
        // Two reads that fail in the same way would also agree, so the whole record without a map
        // is compared with the source object as well.
        if (cut == size && m.maps.empty()) {
          EXPECT_EQ(plannedResult, size);
          EXPECT_TRUE(object->equals3(planned));
        }
        generic->_other = nullptr;
        planned->_other = nullptr;
        generic->release();
        planned->release();
      }
    }
  }
  // A plan made for one class index falls back for a record of another.
  directory.maps = {};
  kwRawReadPlan plan;
  kwBuildRawReadPlan(plan, PlainRuns::getClassMetaSafe(), directory.handle(), 3);
  std::vector<uint8_t> record(static_cast<size_t>(object->getRawSize()));
  // The writer puts class index 0 in the header, while the plan was built for 3; the read must
  // still return the whole size.
  object->writeRawFields(record.data(), directory.handle(), nullptr, 0);
  PlainRuns* back = PlainRuns::instantiateFromPool(pool());
  EXPECT_EQ(kwReadRawFieldsPlanned(back, record.data(), static_cast<int>(record.size()), directory.handle(), plan, 0),
            static_cast<int>(record.size()));
  EXPECT_TRUE(object->equals3(back));
  back->_other = nullptr;
  back->release();
  object->release();
  target->release();
}

// A block of references is read as each value alone would be: numbers out
// of range read as null, and an object of another class is refused each
// time, also right after one of the referred class was taken.
TEST(BinaryRecords, ABlockOfReferencesChecksTheClassOfEveryObject) {
  Services services;
  Directory directory;
  services.directories.push_back(&directory);
  OneInt* right = OneInt::instantiateFromPool(pool());
  EveryKind* wrong = EveryKind::instantiateFromPool(pool());
  directory.objects = {right, wrong};
  // Index 0 is `right`, 1 is `wrong`, and -1 and 2 lie outside the two entries. Each 1 comes
  // straight after a 0, so a check that remembers the last accepted class is put to the test.
  const int32_t numbers[] = {0, 1, 0, 0, 1, -1, 2, 0};
  constexpr int kCount = 8;
  kwMetaField* kind = EveryKind::_otherMetaField;
  // One by one through the entries, then through the object table.
  for (int round = 0; round < 4; ++round) {
    const int swap = round % 2;
    services.offerTable = round >= 2;
    SCOPED_TRACE(testing::Message() << "swap " << swap << (services.offerTable ? ", table" : ", entries"));
    int32_t stored[kCount];
    for (int i = 0; i < kCount; ++i) stored[i] = swap == 1 ? static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(numbers[i]))) : numbers[i];
    void* block[kCount];
    void* single[kCount];
    // A slot that the block read fails to write keeps this pattern and does not pass for null.
    std::memset(block, 0xAB, sizeof(block));
    int blockReports = 0;
    {
      kwReportCapture capture;
      kind->readRawFieldMemBlock(block, sizeof(void*), stored, 4, kCount, directory.handle(), swap);
      blockReports = static_cast<int>(capture.reports().size());
    }
    {
      kwReportCapture capture;
      for (int i = 0; i < kCount; ++i) kind->readRawFieldMem(&single[i], &stored[i], directory.handle(), swap);
      EXPECT_EQ(static_cast<int>(capture.reports().size()), blockReports);
    }
    const void* expected[kCount] = {right, nullptr, right, right, nullptr, nullptr, nullptr, right};
    for (int i = 0; i < kCount; ++i) {
      EXPECT_EQ(block[i], expected[i]) << i;
      EXPECT_EQ(single[i], expected[i]) << i;
    }
    // The two 1s are reported; -1 and 2 turn into null without a report.
    EXPECT_EQ(blockReports, 2);
  }
  // A position that is no object (a memory block) reads as null.
  services.offerTable = true;
  services.notObjects = {0};
  const int32_t first = 0;
  // Index 0 gave `right` in the rounds above. Starting from that value, null can come only from
  // the flag in the table.
  void* value = right;
  kind->readRawFieldMem(&value, &first, directory.handle(), 0);
  EXPECT_EQ(value, nullptr);
  right->release();
  wrong->release();
}

}  // namespace
