/*
 * Writes an object with many kinds of field to a binary record, once in each byte order, and reads
 * it back into a second object. References do not travel in the record by themselves: a fake
 * directory collects the objects, blocks and strings while writing and resolves them while
 * reading. Between the two steps its memory entries are pointed at copies, so the object read back
 * gets blocks apart from the source's. The fill function sets the values and check compares the
 * result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/object/containers/vector.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/memory_handle_kind.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/time_of_day_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/handles/memory_handle_context.h"
#include "core/object/handles/name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/core_enums.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/stat_handle_meta_field.h"
#include "core/runtime/platform/time_of_day.h"
#include "core/runtime/threads/spin_lock.h"
#include "tests/core/object/fields/fake_directory.h"
#include "tests/support/object_system_environment.h"
#include "tests/core/object/fields/test_pool.h"

using namespace Core;

namespace {

#define KW_FIELDS_Target(F) F(_id, kwIntMetaField)
class Target : public kwObject {
  KW_CLASS(Target, kwObject, KW_FIELDS_Target)
  int32_t _id;
};
KW_REGISTER_CLASS(Target, KW_FIELDS_Target)

struct Pod {
  // The members differ in width, and the struct ends in padding after the shorter one.
  int32_t a;
  int16_t b;
};

// One field of every Core kind that has a value in the object (property and
// static fields keep theirs elsewhere; bit fields live in their storage).
#define KW_FIELDS_AllKinds(F)                                                         \
  F(_bool, kwBoolMetaField)                                                           \
  F(_char, kwCharMetaField)                                                           \
  F(_int, kwIntMetaField)                                                             \
  F(_intPtr, kwIntPtrMetaField)                                                       \
  F(_long, kwLongMetaField)                                                           \
  F(_float, kwFloatMetaField)                                                         \
  F(_enum, kwEnumMetaField, kwEnumOf{&getReportTypeMetaEnum})                         \
  F(_short, kwShortMetaField)                                                         \
  F(_ushort, kwUnsignedShortMetaField)                                                \
  F(_uchar, kwUnsignedCharMetaField)                                                  \
  F(_uint, kwUnsignedIntMetaField)                                                    \
  F(_ulong, kwUnsignedLongMetaField)                                                  \
  F(_uintPtr, kwUnsignedIntPtrMetaField)                                              \
  F(_sizeValue, kwSizeTypeMetaField)                                                  \
  F(_time, kwTimeOfDayMetaField)                                                      \
  F(_pod, kwStructMetaField, kwStructOf<Pod>())                                       \
  F(_ints, kwIntArrayMetaField, kwNum{3})                                             \
  F(_floats, kwFloatArrayMetaField, kwNum{2})                                         \
  F(_shorts, kwShortArrayMetaField, kwNum{2})                                         \
  F(_uints, kwUnsignedIntArrayMetaField, kwNum{2})                                    \
  F(_name, kwNameMetaField)                                                           \
  F(_lock, kwSpinLockMetaField)                                                       \
  F(_info, ExternalDirectoryInfoMetaField)                                            \
  F(_object, kwObjectRefMetaField, kwRefersTo<Target>())                              \
  F(_objects, kwObjectRefArrayMetaField, kwRefersTo<Target>(), kwNum{2})              \
  F(_raw, kwRawRefMetaField)                                                          \
  F(_string, kwStringMetaField)                                                       \
  F(_strings, kwStringArrayMetaField, kwNum{2})                                       \
  F(_block, kwMemoryRefMetaField, kwElementsOf<kwIntMetaField>(), kwDestruct())       \
  F(_blocks, kwMemoryRefArrayMetaField, kwNum{2}, kwElementsOf<kwShortMetaField>(), kwDestruct()) \
  F(_memoryHandle, kwMemoryRefHandleMetaField, kwElementsOf<kwIntMetaField>())        \
  F(_handle, kwHandleMetaField)                                                       \
  F(_handles, kwHandleArrayMetaField, kwNum{2})                                       \
  F(_vector, kwVectorMetaField, kwVectorOf<kwIntMetaField>())                         \
  F(_vectors, kwVectorArrayMetaField, kwNum{2}, kwVectorOf<kwFloatMetaField>())       \
  F(_stat, kwStatHandleMetaField)
class AllKinds : public kwObject {
  // A field added to this class needs an entry in the list above, a value in fill and a comparison
  // in check. Without the last two, a kind that loses its value would pass unnoticed.
  KW_CLASS(AllKinds, kwObject, KW_FIELDS_AllKinds)
  bool _bool;
  int8_t _char;
  int32_t _int;
  intptr_t _intPtr;
  int64_t _long;
  float _float;
  int32_t _enum;
  int16_t _short;
  uint16_t _ushort;
  uint8_t _uchar;
  uint32_t _uint;
  uint64_t _ulong;
  uintptr_t _uintPtr;
  size_t _sizeValue;
  kwTimeOfDay _time;
  Pod _pod;
  int32_t _ints[3];
  float _floats[2];
  int16_t _shorts[2];
  uint32_t _uints[2];
  kwName _name;
  kwSpinLock _lock;
  ExternalDirectoryInfo _info;
  Target* _object;
  Target* _objects[2];
  // Not counted: fill stores t2 here without adding a reference, unlike in _object and _objects.
  void* _raw;
  kwStringRef _string;
  kwStringRef _strings[2];
  kwMemory _block;
  kwMemory _blocks[2];
  kwMemoryHandle _memoryHandle;
  kwHandle _handle;
  kwHandle _handles[2];
  kwVector<int32_t> _vector;
  kwVector<float> _vectors[2];
  int32_t _stat;
};
KW_REGISTER_CLASS(AllKinds, KW_FIELDS_AllKinds)

// The values every field gets, then checks on the object read back.
void fill(AllKinds* o, Target* t1, Target* t2) {
  o->_bool = true;
  // Negative values here, and unsigned ones above the signed range further down such as 60000 in
  // 16 bits and 200 in 8, show a wrong width or sign extension.
  o->_char = -5;
  o->_int = -123456;
  o->_intPtr = -77;
  o->_long = -0x123456789LL;
  o->_float = 2.5f;
  o->_enum = 2;
  o->_short = -300;
  o->_ushort = 60000;
  o->_uchar = 200;
  o->_uint = 0xDEADBEEFu;
  // All eight bytes differ, so any wrong byte order changes the value.
  o->_ulong = 0xFEDCBA9876543210ull;
  // Fits in 32 bits, so the value is the same where pointers have only 4 bytes.
  o->_uintPtr = 0xFFFFFFF0u;
  o->_sizeValue = 123456;
  o->_time.year = 2026;
  o->_time.month = 12;
  o->_time.day = 19;
  o->_time.hour = 7;
  o->_time.minute = 8;
  o->_time.second = 9;
  o->_pod = Pod{0x01020304, 0x0506};
  const int32_t ints[3] = {1, -2, 3};
  std::memcpy(o->_ints, ints, sizeof ints);
  o->_floats[0] = 0.5f;
  o->_floats[1] = -8.0f;
  o->_shorts[0] = 11;
  o->_shorts[1] = -12;
  o->_uints[0] = 13;
  o->_uints[1] = 0x80000000u;
  o->_name.setString(kwStringRef("Tree"));
  // Set directly rather than by locking; the round trip treats the word as a plain value.
  o->_lock._value = 1;
  o->_info._name = kwStringRef("other");
  o->_info._path = kwStringRef("data/other.kwb");
  // The fields are plain pointers, so the count each one stands for is added by hand. The test
  // keeps its own references to t1 and t2 and releases them at the end.
  kwObjectAddRef(t1);
  o->_object = t1;
  kwObjectAddRef(t2);
  // Element 0 is left null, so the array covers an empty reference as well as a held one.
  o->_objects[1] = t2;
  o->_raw = t2;
  o->_string = kwStringRef("hello");
  o->_strings[0] = kwStringRef("b");
  o->_strings[1] = kwStringRef("a");
  auto* block = static_cast<kwMemoryRefMetaField*>(AllKinds::_blockMetaField);
  // Resized through the field, which knows its element kind: 3 ints make the 12 bytes that check
  // expects.
  block->resizeMemory(o, 3, pool());
  static_cast<int32_t*>(o->_block.getData())[2] = 99;
  // Two shorts of 2 bytes make a block of 4; _blocks[0] is left without data on purpose for check.
  o->_blocks[1].allocateArray(2, 2, pool());
  static_cast<int16_t*>(o->_blocks[1].getData())[1] = -7;
  kwMemory handled;
  handled.allocateArray(2, 4, pool());
  static_cast<int32_t*>(handled.getData())[1] = 55;
  // The handle is given a block allocated here, two ints or 8 bytes. Reading it back later goes
  // through lockShared, not through a kwMemory member.
  o->_memoryHandle.assign(handled, true);
  o->_handle.assignObject(t1);
  // One handle is made from an object and this one from a name that nothing in the test creates,
  // so it has to come back equal without an object behind it. _handles[1] stays null.
  o->_handles[0] = kwHandle(kwHandleName("elsewhere.Lamp"));
  o->_vector.append(4);
  o->_vector.append(5);
  // _vectors[0] stays empty, so a vector without elements is written and read too.
  o->_vectors[1].append(1.25f);
  o->_stat = 17;
}

// Here o is the object read back and s the source. Some checks compare with s and others repeat
// literals from fill, so a value changed there may have to be changed here too.
void check(const AllKinds* o, const AllKinds* s) {
  EXPECT_EQ(o->_bool, s->_bool);
  EXPECT_EQ(o->_char, s->_char);
  EXPECT_EQ(o->_int, s->_int);
  EXPECT_EQ(o->_intPtr, s->_intPtr);
  EXPECT_EQ(o->_long, s->_long);
  EXPECT_EQ(o->_float, s->_float);
  EXPECT_EQ(o->_enum, s->_enum);
  EXPECT_EQ(o->_short, s->_short);
  EXPECT_EQ(o->_ushort, s->_ushort);
  EXPECT_EQ(o->_uchar, s->_uchar);
  EXPECT_EQ(o->_uint, s->_uint);
  EXPECT_EQ(o->_ulong, s->_ulong);
  EXPECT_EQ(o->_uintPtr, s->_uintPtr);
  EXPECT_EQ(o->_sizeValue, s->_sizeValue);
  EXPECT_EQ(std::memcmp(&o->_time, &s->_time, sizeof(kwTimeOfDay)), 0);
  // Compared member by member, since the padding bytes carry no value.
  EXPECT_EQ(o->_pod.a, s->_pod.a);
  EXPECT_EQ(o->_pod.b, s->_pod.b);
  EXPECT_EQ(std::memcmp(o->_ints, s->_ints, sizeof o->_ints), 0);
  EXPECT_EQ(std::memcmp(o->_floats, s->_floats, sizeof o->_floats), 0);
  EXPECT_EQ(std::memcmp(o->_shorts, s->_shorts, sizeof o->_shorts), 0);
  EXPECT_EQ(std::memcmp(o->_uints, s->_uints, sizeof o->_uints), 0);
  EXPECT_STREQ(o->_name.getText(), "Tree");
  EXPECT_EQ(o->_name.getHash(), s->_name.getHash());
  EXPECT_EQ(o->_lock._value, 1);
  EXPECT_STREQ(o->_info._name.c_str(), "other");
  EXPECT_STREQ(o->_info._path.c_str(), "data/other.kwb");
  // Object entries in the directory are not redirected, so the pointers must be the very same t1
  // and t2, not equal copies.
  EXPECT_EQ(o->_object, s->_object);
  EXPECT_EQ(o->_objects[0], nullptr);
  EXPECT_EQ(o->_objects[1], s->_objects[1]);
  EXPECT_EQ(o->_raw, s->_raw);
  EXPECT_STREQ(o->_string.c_str(), "hello");
  EXPECT_STREQ(o->_strings[0].c_str(), "b");
  EXPECT_STREQ(o->_strings[1].c_str(), "a");
  // The size is asserted before the data is indexed. A failed ASSERT leaves only this function;
  // the test itself carries on after the call.
  ASSERT_EQ(o->_block.getSize(), 12u);
  EXPECT_EQ(static_cast<const int32_t*>(o->_block.getData())[2], 99);
  EXPECT_FALSE(o->_blocks[0].hasData());
  ASSERT_EQ(o->_blocks[1].getSize(), 4u);
  EXPECT_EQ(static_cast<const int16_t*>(o->_blocks[1].getData())[1], -7);
  kwMemory handled;
  // Locking changes the handle, hence the cast on a const object. The block is read only between
  // this call and unlockShared, and a failed lock leaves before there is anything to unlock.
  ASSERT_EQ(const_cast<kwMemoryHandle&>(o->_memoryHandle).lockShared(&handled), 0);
  EXPECT_EQ(handled.getSize(), 8u);
  EXPECT_EQ(static_cast<const int32_t*>(handled.getData())[1], 55);
  const_cast<kwMemoryHandle&>(o->_memoryHandle).unlockShared();
  EXPECT_EQ(o->_handle, s->_handle);
  EXPECT_EQ(o->_handles[0], s->_handles[0]);
  EXPECT_TRUE(o->_handles[1].isNull());
  ASSERT_EQ(o->_vector.getCount(), 2);
  EXPECT_EQ(o->_vector[1], 5);
  EXPECT_EQ(o->_vectors[0].getCount(), 0);
  ASSERT_EQ(o->_vectors[1].getCount(), 1);
  EXPECT_EQ(o->_vectors[1][0], 1.25f);
  EXPECT_EQ(o->_stat, 17);
}

TEST(EveryKindRoundTrip, BinaryRecordInBothByteOrders) {
  // Stops the test if either singleton cannot be had, before any handle is made.
  ASSERT_NE(kwObjectHandleManager::getInstance(), nullptr);
  ASSERT_NE(kwMemoryHandleContext::getInstance(), nullptr);
  // The result is dropped; fill reads the static AllKinds::_blockMetaField, which needs the class
  // set up.
  AllKinds::getClassMetaSafe();
  Target* t1 = Target::instantiateFromPool(pool());
  Target* t2 = Target::instantiateFromPool(pool());
  AllKinds* source = AllKinds::instantiateFromPool(pool());
  ASSERT_NE(source, nullptr);
  fill(source, t1, t2);

  // Both turns write the same source, so writing must not use up its values. The flag must match
  // between write and read: 60000 is 0xEA60 and would come back as 0x60EA, or 24810, if only one
  // side swapped.
  for (int swap : {0, 1}) {
    SCOPED_TRACE(swap);
    std::vector<uint8_t> record;
    // Declared outside the inner block because it must outlive the object read back.
    kwMemory handleCopy;
    {
      // Writing: the objects, then every block and string the fields hold
      // (after preWrite, which trims the vectors' blocks).
      source->preWrite();
      // Filled only after the trim, since entries collected earlier could keep the address and
      // size of a block that has since been replaced.
      kwtest::FakeDirectory written;
      written.addObject(source);
      written.addObject(t1);
      written.addObject(t2);
      kwMetaObject* meta = AllKinds::getClassMetaSafe();
      for (int i = 0; i < meta->getMetaFieldCount(); ++i) meta->getMetaField(i)->addFieldToDirectory(source, written.handle());
      // The record has no spare room: the write and the read must each report exactly this many
      // bytes.
      record.resize(static_cast<size_t>(source->getRawSize()));
      ASSERT_EQ(source->writeRawFields(record.data(), written.handle(), nullptr, swap), static_cast<int>(record.size()));

      // Reading, as a loader does: the memory entries are blocks of their
      // own (the loaded file's copies), the objects and strings the same.
      for (kwtest::FakeEntry& entry : written.entries) {
        // Object and string entries keep their references, so the object read back shares those
        // with the source.
        if (!entry.memory) continue;
        // This value goes out of scope at the end of the turn while the entry keeps the address,
        // so the block has to live on without it.
        kwMemory copy;
        ASSERT_EQ(copy.allocate(static_cast<size_t>(entry.size), pool()), 0);
        std::memcpy(copy.getData(), entry.ref, static_cast<size_t>(entry.size));
        kwMemory seen;
        // Finds out whether this entry is the handle's block by comparing addresses. It must
        // happen before entry.ref is overwritten, because the source's address is what identifies
        // the entry.
        if (source->_memoryHandle.lockShared(&seen) == 0) {
          source->_memoryHandle.unlockShared();
          if (seen.getData() == entry.ref) handleCopy = copy;  // the handle does not own its loaded block
        }
        // From here on the directory answers with the copy, so the source and the object read back
        // do not both own one block.
        entry.ref = copy.getData();
      }
      AllKinds* back = AllKinds::instantiateFromPool(pool());
      ASSERT_EQ(back->readRawFields(record.data(), static_cast<int>(record.size()), written.handle(),
                                    AllKinds::getClassMetaSafe(), swap),
                static_cast<int>(record.size()));
      check(back, source);
      // Gives back the references and blocks taken in this turn before the next byte order is
      // tried.
      back->release();
    }
    // Released by hand, and only after the object whose handle pointed to it is gone. The other
    // copies belong to the fields that read them.
    handleCopy.release();
  }
  // The source gives up the references fill added; the two releases below drop the ones the test
  // got on creation.
  source->release();
  t1->release();
  t2->release();
}

}  // namespace
