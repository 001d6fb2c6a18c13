#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/object/fields/compound_kind.h"
#include "core/object/fields/directory_services.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

using namespace Core;

namespace {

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
  std::vector<void*> objects;
  std::vector<std::vector<uint16_t>> maps;  // empty vector of maps: no map kept
  kwDirectory* handle() { return reinterpret_cast<kwDirectory*>(this); }
};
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
  kwDirEntry* getEntry(kwDirectory* d, int index) override {
    return reinterpret_cast<kwDirEntry*>(&of(d)->objects[static_cast<size_t>(index)]);
  }
  int getEntryCount(kwDirectory* d) override { return static_cast<int>(of(d)->objects.size()); }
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
  int getStoredFields(kwDirectory* d, int classIndex, const uint16_t** ordinals) override {
    auto& maps = of(d)->maps;
    if (maps.empty()) return -1;
    if (classIndex < 0 || static_cast<size_t>(classIndex) >= maps.size()) return 0;
    *ordinals = maps[static_cast<size_t>(classIndex)].data();
    return static_cast<int>(maps[static_cast<size_t>(classIndex)].size());
  }
  std::vector<Directory*> directories;
  kwDirectoryServices* previous;
};

kwMemoryPool* pool() { return ObjectSystemEnvironment::pool; }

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
  directory.maps = {{0, 2}};
  uint8_t record[16];
  std::memcpy(record, "\0\0\0\0\x10\0\0\0", 8);
  const int32_t first = 5;
  const float third = 2.5f;
  std::memcpy(record + 8, &first, 4);
  std::memcpy(record + 12, &third, 4);
  ThreeFields* back = ThreeFields::instantiateFromPool(pool());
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

}  // namespace
