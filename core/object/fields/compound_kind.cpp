/*
 * Carries out field operations on a struct by walking its member fields and handing the work to
 * them. Calls that take an object pass it on as it is and rely on member offsets that
 * setParentMeta has made relative to that object; calls that take a bare struct value subtract the
 * compound's own `_offset`, or go through structLayout. Reference removal, directory adds and
 * block reads first sort the members into a small stack table and take a slower route when they do
 * not fit. The raw and text forms carry no member names, so reading depends on visiting the same
 * persistent members in the same order as writing.
 */
#include "core/object/fields/compound_kind.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/directory_services.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/struct_block_adds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/raw_record.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/text/string_pool.h"

namespace Core {

KW_REGISTER_CLASS(kwCompoundMetaField, KW_FIELDS_kwCompoundMetaField, kwAbstract{})

namespace {

// Adding 3 and clearing the low two bits gives the next multiple of 4: 5 becomes 8, and 8 stays 8.
int roundUp4(int n) { return (n + 3) & ~3; }

// Tests eight bytes at a time and the rest singly, so 20 bytes take two words and four single
// bytes. A size of 0 counts as all zero.
bool allZero(const uint8_t* bytes, size_t size) {
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    uint64_t word;
    // Copied rather than read through a cast pointer, because struct values in a block need not be
    // aligned for a 64-bit load.
    std::memcpy(&word, bytes + i, sizeof word);
    if (word != 0) return false;
  }
  for (; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// The common sizes are copied with a fixed-size move.
inline void copyPlain(uint8_t* to, const uint8_t* from, int bytes) {
  switch (bytes) {
    case 4:
      std::memcpy(to, from, 4);
      break;
    case 8:
      std::memcpy(to, from, 8);
      break;
    default:
      std::memcpy(to, from, static_cast<size_t>(bytes));
      break;
  }
}

// Each member of each element, in member order.
void removeMemoryRefsEach(kwCompoundMetaField* compound, kwObject* obj, void* values, int bytes) {
  // The division below needs a positive size and the walk a non-null block; removeMemoryRefs
  // checks both before it falls back to this function.
  auto* base = static_cast<uint8_t*>(values);
  const int size = compound->_size;
  for (int s = 0; s < bytes / size; ++s, base += size) {
    for (int i = 0; i < compound->getMemberCount(); ++i) {
      kwMetaField* member = compound->getMember(i);
      member->removeMemoryRefs(obj, base + (member->_offset - compound->_offset), member->_size);
    }
  }
}

// An alignment of 0 or 1 returns n unchanged, which also keeps a struct without members (largest
// alignment 0) from dividing by zero. Otherwise 5 at alignment 4 gives 8 / 4 * 4 = 8.
int roundUp(int n, int alignment) { return alignment > 1 ? (n + alignment - 1) / alignment * alignment : n; }

// Accepts kinds derived from the string kind too, unlike the exact typeid tests used by the block
// operations.
bool isStringKind(kwMetaField* field) { return dynamic_cast<kwStringMetaField*>(field) != nullptr; }

// Falls back to the default pool when there is no temporary one; the text functions build their
// buffers here.
kwMemoryPool* temporaryPool() {
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdTemporary);
  return pool != nullptr ? pool : kwGetMemoryPool(kwPoolIdDefault);
}

// Returns the index of the first character that is not a blank. The terminating zero is not a
// blank, so the scan ends there at the latest.
int skipBlanks(const char* text, int i) {
  while (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r') ++i;
  return i;
}

}  // namespace

// A missing list counts as no members, so the member loops run zero times instead of reaching a
// null list.
int kwCompoundMetaField::getMemberCount() const { return _fieldList != nullptr ? _fieldList->getCount() : 0; }

// Has no check of its own: the index must be below getMemberCount(), which also guarantees that
// the list exists.
kwMetaField* kwCompoundMetaField::getMember(int index) const { return _fieldList->getAt(index); }

// The cast gives null both for a missing generic field and for one that is not a compound; in
// either case this field's own members are used.
const kwCompoundMetaField* kwCompoundMetaField::structLayout() const {
  const auto* generic = dynamic_cast<const kwCompoundMetaField*>(getGenericMetaField());
  return generic != nullptr ? generic : this;
}

kwMetaField* kwCompoundMetaField::addMember(kwMetaObject* kind, const char* name, int offset) {
  if (kind == nullptr || _fieldList == nullptr) return nullptr;
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData);
  if (pool == nullptr) pool = getMemoryPool();
  auto* member = static_cast<kwMetaField*>(kind->createInstance(pool));
  if (member == nullptr) return nullptr;
  member->setFieldName(name);
  // The part already applied to the other members is added, so that a member appended after a move
  // lines up with them: offset 8 in a compound whose `_membersOffset` is 32 is stored as 40.
  member->_offset = static_cast<uint16_t>(offset + _membersOffset);
  member->updateTypeInfo();  // its kind's type index and its size
  _fieldList->append(member);
  member->release();  // the list holds it
  return member;
}

void kwCompoundMetaField::userRelease() {
  // Without the field passes (object system switched off) the member list
  // and with it the members are dropped here.
  if (!kwIsObjectSystemActive()) kwObjectReleaseAndClear(_fieldList);
  kwMetaField::userRelease();
}

// Moves the members but not the compound itself; the caller has already set or moved that field's
// `_offset`. A negative delta moves them back.
void kwCompoundMetaField::offsetFields(kwCompoundMetaField* field, int delta) {
  if (field == nullptr) return;
  for (int i = 0; i < field->getMemberCount(); ++i) {
    kwMetaField* member = field->getMember(i);
    member->_offset = static_cast<uint16_t>(member->_offset + delta);
    if (auto* compound = dynamic_cast<kwCompoundMetaField*>(member); compound != nullptr) {
      // Records that the nested members moved along, so the nested compound's setParentMeta later
      // applies only what is still due. Take an outer field at 32, a nested struct at 8 not yet
      // applied to its members, and an inner member at 4: this pass gives nested 40,
      // `_membersOffset` 32 and inner 36. The nested setParentMeta then adds 40 - 32 = 8, and
      // inner ends at 44 = 32 + 8 + 4. Without this line the nested call would add 40 instead of
      // 8.
      compound->_membersOffset += delta;
      offsetFields(compound, delta);
    }
  }
}

void kwCompoundMetaField::setParentMeta(kwMetaObject* owner) {
  kwMetaField::setParentMeta(owner);
  // Only the difference from the last applied offset is added, so a repeated call with the same
  // offset moves nothing, and a change from 32 to 48 moves the members by 16.
  if (_offset != _membersOffset) {
    const int delta = _offset - _membersOffset;
    _membersOffset = _offset;
    offsetFields(this, delta);
  }
  // Runs even when nothing moved, since the members need the owner in any case; a nested compound
  // settles its own remaining move in this call.
  for (int i = 0; i < getMemberCount(); ++i) getMember(i)->setParentMeta(owner);
}

// ---- Sizes ----

int kwCompoundMetaField::getPlatformTypeSize(int platform) const {
  // Lays the members out as a struct for the given platform. Sizes 1, 4 and 2 with equal
  // alignments go 1, then 4 + 4 = 8, then 8 + 2 = 10, and the final rounding to the largest
  // alignment gives 12, so that consecutive structs stay aligned. No members gives 0.
  int size = 0;
  int largest = 0;
  for (int i = 0; i < getMemberCount(); ++i) {
    kwMetaField* member = getMember(i);
    const int alignment = member->getPlatformAlignment(platform);
    size = roundUp(size, alignment) + member->getPlatformTypeSize(platform);
    largest = std::max(largest, alignment);
  }
  return roundUp(size, largest);
}

// Besides returning the largest member alignment, this refreshes the compound's defaulted bit, so
// the call changes the field. Without members it returns 0 and sets the bit.
int kwCompoundMetaField::getAlignment() {
  int largest = 0;
  bool allDefaulted = true;
  for (int i = 0; i < getMemberCount(); ++i) {
    kwMetaField* member = getMember(i);
    largest = std::max(largest, member->getAlignment());
    // Asked after the member's getAlignment, because for a nested compound that call is what
    // brings its defaulted bit up to date.
    allDefaulted = allDefaulted && member->isAlignmentDefaulted();
  }
  // Set only if no member has an explicit alignment. The bit is cleared as well as set, so a
  // result from an earlier call does not linger.
  if (allDefaulted) _properties |= kwFieldAlignmentDefaultedBit;
  else _properties &= ~kwFieldAlignmentDefaultedBit;
  return largest;
}

// The platform counterpart leaves `_properties` alone and gives 0 for a compound without members.
int kwCompoundMetaField::getPlatformAlignment(int platform) {
  int largest = 0;
  for (int i = 0; i < getMemberCount(); ++i) largest = std::max(largest, getMember(i)->getPlatformAlignment(platform));
  return largest;
}

// ---- Per-member operations on the object ----

#define KW_EACH_MEMBER(call) \
  for (int i = 0; i < getMemberCount(); ++i) getMember(i)->call

// The members receive the whole object, not the address of the struct, and find their values by
// their own offsets. These calls therefore need setParentMeta to have moved the members to the
// compound's place in the object.
void kwCompoundMetaField::constructField(kwObject* obj) { KW_EACH_MEMBER(constructField(obj)); }
void kwCompoundMetaField::resetField(kwObject* obj) { KW_EACH_MEMBER(resetField(obj)); }
void kwCompoundMetaField::instantiateValue(kwObject* obj) { KW_EACH_MEMBER(instantiateValue(obj)); }
// Members are destructed in declaration order, the same order as construction, not in reverse as
// C++ does for its own members.
void kwCompoundMetaField::destructField(kwObject* obj) { KW_EACH_MEMBER(destructField(obj)); }
void kwCompoundMetaField::initializeStorage(kwObject* obj) { KW_EACH_MEMBER(initializeStorage(obj)); }
void kwCompoundMetaField::clearStorage(kwObject* obj) { KW_EACH_MEMBER(clearStorage(obj)); }
void kwCompoundMetaField::swapFieldEndian(kwObject* obj) { KW_EACH_MEMBER(swapFieldEndian(obj)); }
void kwCompoundMetaField::traverseReferences(kwObject* obj, kwTraversalVisitor visitor, void* data,
                                             const kwTraversalChain* chain) {
  KW_EACH_MEMBER(traverseReferences(obj, visitor, data, chain));
}
void kwCompoundMetaField::dump(kwObject* obj, int depth, const char* indent) { KW_EACH_MEMBER(dump(obj, depth, indent)); }
void kwCompoundMetaField::copyValueDeep(kwObject* d, const kwObject* s) { KW_EACH_MEMBER(copyValueDeep(d, s)); }
void kwCompoundMetaField::copyValueShared(kwObject* d, const kwObject* s) { KW_EACH_MEMBER(copyValueShared(d, s)); }
void kwCompoundMetaField::copyValueReset(kwObject* d, const kwObject* s) { KW_EACH_MEMBER(copyValueReset(d, s)); }
void kwCompoundMetaField::copyValueSkip(kwObject* d, const kwObject* s) { KW_EACH_MEMBER(copyValueSkip(d, s)); }

#undef KW_EACH_MEMBER

// Tells only equal (0) from different (-1); -1 says nothing about which struct is smaller, so the
// result cannot serve as a sort order.
int kwCompoundMetaField::compare(const kwObject* a, const kwObject* b) {
  for (int i = 0; i < getMemberCount(); ++i) {
    if (getMember(i)->compare(a, b) != 0) return -1;
  }
  return 0;
}

// The four equality tests have the same shape: each forwards its own variant, stops at the first
// member that differs, and calls two structs without members equal.
bool kwCompoundMetaField::isEqual1(const kwObject* a, const kwObject* b) {
  for (int i = 0; i < getMemberCount(); ++i) {
    if (!getMember(i)->isEqual1(a, b)) return false;
  }
  return true;
}
bool kwCompoundMetaField::isEqual2(const kwObject* a, const kwObject* b) {
  for (int i = 0; i < getMemberCount(); ++i) {
    if (!getMember(i)->isEqual2(a, b)) return false;
  }
  return true;
}
bool kwCompoundMetaField::isEqual3(const kwObject* a, const kwObject* b) {
  for (int i = 0; i < getMemberCount(); ++i) {
    if (!getMember(i)->isEqual3(a, b)) return false;
  }
  return true;
}
bool kwCompoundMetaField::isEqualIgnored(const kwObject* a, const kwObject* b) {
  for (int i = 0; i < getMemberCount(); ++i) {
    if (!getMember(i)->isEqualIgnored(a, b)) return false;
  }
  return true;
}

// ---- Struct values ----

void kwCompoundMetaField::traverseValues(void* values, int count, kwTraversalVisitor visitor, void* data,
                                         const kwTraversalChain* chain) {
  // Here count is a number of structs, while the reference functions below take a number of bytes.
  auto* base = static_cast<uint8_t*>(values);
  for (int s = 0; s < count; ++s, base += _size) {
    for (int i = 0; i < getMemberCount(); ++i) {
      kwMetaField* member = getMember(i);
      // Subtracting the compound's offset turns an object offset back into a struct offset: with
      // the compound at 32 and the member at 40, the value lies 8 bytes into the struct. The other
      // functions that take a struct value use the same step.
      member->traverseValues(base + (member->_offset - _offset), 1, visitor, data, chain);
    }
  }
}

void kwCompoundMetaField::addMemoryRefs(void* values, int bytes) {
  // The size test also protects the division below. A trailing part smaller than one struct is
  // ignored: 50 bytes of 16-byte structs are 3 structs.
  if (values == nullptr || _size <= 0) return;
  auto* base = static_cast<uint8_t*>(values);
  for (int s = 0; s < bytes / _size; ++s, base += _size) {
    for (int i = 0; i < getMemberCount(); ++i) {
      kwMetaField* member = getMember(i);
      member->addMemoryRefs(base + (member->_offset - _offset), member->_size);
    }
  }
}

void kwCompoundMetaField::removeMemoryRefs(kwObject* obj, void* values, int bytes) {
  if (values == nullptr || _size <= 0) return;
  auto* base = static_cast<uint8_t*>(values);
  // The members that may hold references are listed once (plain numbers
  // hold none). When each of them is a kind whose all-zero value holds
  // nothing, all-zero elements (the ones a list has already emptied) are
  // passed over whole.
  struct Holder {
    kwMetaField* field;
    int delta;
  };
  constexpr int kMostHolders = 16;
  Holder holders[kMostHolders];
  int holderCount = 0;
  bool zeroHoldsNothing = true;
  const int memberCount = getMemberCount();
  for (int i = 0; i < memberCount; ++i) {
    kwMetaField* member = getMember(i);
    if (kwRawPlainBytes(member) > 0) continue;
    // A 17th holder does not fit the table. No reference has been dropped by this point, so the
    // fallback can start over from the first element without releasing anything twice.
    if (holderCount == kMostHolders) {
      removeMemoryRefsEach(this, obj, values, bytes);
      return;
    }
    holders[holderCount++] = Holder{member, member->_offset - _offset};
    // Compared by exact type, since a derived kind might give meaning to zero bytes. One holder of
    // another kind turns the shortcut off for the whole struct.
    const std::type_info& kind = typeid(*member);
    if (kind != typeid(kwStringMetaField) && kind != typeid(kwObjectRefMetaField) &&
        kind != typeid(kwHandleMetaField)) {
      zeroHoldsNothing = false;
    }
  }
  // A struct of plain numbers holds no references, so the block is not even read.
  if (holderCount == 0) return;
  const size_t size = static_cast<size_t>(_size);
  const int count = bytes / _size;
  for (int s = 0; s < count; ++s, base += size) {
    // The test covers the whole struct, plain members included: an element with empty references
    // but a non-zero number still goes through the holders.
    if (zeroHoldsNothing && allZero(base, size)) continue;
    for (int h = 0; h < holderCount; ++h) {
      holders[h].field->removeMemoryRefs(obj, base + holders[h].delta, holders[h].field->_size);
    }
  }
}


// Source and destination advance together and each member copies its own range, so bytes between
// members are not carried over. Going through the members instead of one memcpy lets those that
// hold references do their own counting.
void kwCompoundMetaField::copyMemoryValues(kwMemoryPool* pool, int bytes, const void* source, void* destination) {
  if (source == nullptr || destination == nullptr || _size <= 0) return;
  const auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  for (int s = 0; s < bytes / _size; ++s, from += _size, to += _size) {
    for (int i = 0; i < getMemberCount(); ++i) {
      kwMetaField* member = getMember(i);
      const int at = member->_offset - _offset;
      member->copyMemoryValues(pool, member->_size, from + at, to + at);
    }
  }
}

// Takes one struct and returns the sum of what its members report.
int kwCompoundMetaField::addValueToDirectory(void* value, kwDirectory* directory) {
  int total = 0;
  auto* base = static_cast<uint8_t*>(value);
  for (int i = 0; i < getMemberCount(); ++i) {
    kwMetaField* member = getMember(i);
    total += member->addValueToDirectory(base + (member->_offset - _offset), directory);
  }
  return total;
}

namespace {

// Tests only (see kwSetAddEachStruct).
std::atomic<bool> gAddEachStruct{false};

// addValueToDirectory for count structs from data, with the members found
// once; false (nothing done) for a kind that adds its structs otherwise.
bool addStructsToDirectory(kwCompoundMetaField* compound, uint8_t* data, int count, kwDirectory* directory) {
  // On false the caller adds the structs one by one from the start, so each refusal has to come
  // before the first add; otherwise values would be added twice.
  if (gAddEachStruct) return false;
  // Only the plain struct kinds add their structs member by member; a kind
  // derived from them may add differently.
  const std::type_info& type = typeid(*compound);
  if (type != typeid(kwCompoundMetaField) && type != typeid(kwNameMetaField)) return false;
  // The members, found once: plain values add nothing, a counted text is
  // added directly, any other kind adds itself.
  enum class Add : uint8_t { kNothing, kText, kKind };
  struct Member {
    kwMetaField* field;
    ptrdiff_t at;
    Add add;
  };
  constexpr int kMostMembers = 16;
  Member members[kMostMembers];
  const int memberCount = compound->getMemberCount();
  // More than 16 members would overrun the table, so such a struct is left to the one-by-one
  // route.
  if (memberCount > kMostMembers) return false;
  for (int i = 0; i < memberCount; ++i) {
    kwMetaField* member = compound->getMember(i);
    if (member == nullptr) return false;
    const std::type_info& kind = typeid(*member);
    // The default is the member's own method. A string member that is not counted keeps it too,
    // because the direct path below reads the value as a kwStringRef.
    Add add = Add::kKind;
    if (kind == typeid(kwStringMetaField) && static_cast<kwStringMetaField*>(member)->_refCounted) {
      add = Add::kText;
    } else if (kind == typeid(kwIntMetaField) || kind == typeid(kwUnsignedIntMetaField) ||
               kind == typeid(kwFloatMetaField) || kind == typeid(kwShortMetaField) ||
               kind == typeid(kwUnsignedShortMetaField) || kind == typeid(kwCharMetaField) ||
               kind == typeid(kwUnsignedCharMetaField) || kind == typeid(kwBoolMetaField)) {
      add = Add::kNothing;
    }
    members[i] = Member{member, member->_offset - compound->_offset, add};
  }
  // A text is added once per run of the same text: adding it again would
  // find it where the first add left it.
  const kwStringPool* defaultPool = kwStringPool::getExistingDefaultPool();
  const char* lastText = nullptr;
  // Needed next to lastText because null is itself a text that can occur: without the flag a null
  // text at the very start would match the initial null and never be added.
  bool haveLast = false;
  for (int s = 0; s < count; ++s) {
    // Widened before multiplying, so the byte offset of a late struct in a large block does not
    // overflow an int.
    uint8_t* base = data + static_cast<size_t>(s) * static_cast<size_t>(compound->_size);
    for (int i = 0; i < memberCount; ++i) {
      const Member& member = members[i];
      if (member.add == Add::kNothing) continue;
      if (member.add == Add::kText) {
        const kwStringRef& held = *reinterpret_cast<const kwStringRef*>(base + member.at);
        if (held.get() == nullptr || held.getPool() == defaultPool) {
          // Compares pointers, not characters, and only with the text added last. For a struct
          // with one text member, the texts A, A, B, A lead to three adds: A, B, A.
          if (haveLast && held.get() == lastText) continue;
          kwDirectoryAddToStringTable(directory, held);
          lastText = held.get();
          haveLast = true;
          continue;
        }
      }
      member.field->addValueToDirectory(base + member.at, directory);
      // The member's own method may have added something in between, so the run is broken and the
      // next text is added even if it repeats the last one.
      haveLast = false;
    }
  }
  return true;
}

}  // namespace

int kwCompoundMetaField::addMemoryToDirectory(kwDirectory* directory, kwMetaField* owner, void*, kwMemory* block,
                                              int alignment, bool counted) {
  // Without a block there is nothing to enter, and -1 is returned before the directory is touched.
  if (block == nullptr) return -1;
  if (block->hasData() && _size > 0) {
    const int count = static_cast<int>(block->getSize()) / _size;
    auto* data = static_cast<uint8_t*>(block->getData());
    // The structs' contents are added before the block's own entry. A block without data skips
    // this step but still gets its entry below.
    if (!addStructsToDirectory(this, data, count, directory)) {
      for (int s = 0; s < count; ++s) addValueToDirectory(data + static_cast<size_t>(s) * _size, directory);
    }
  }
  return kwDirectoryAddMemoryEntry(directory, owner, block, this, alignment, nullptr, counted);
}

// The flag is read once at the start of each block, so a change takes effect with the next block
// and not in the middle of one.
void kwSetAddEachStruct(bool each) { gAddEachStruct = each; }



void kwCompoundMetaField::swapEndian(void* values, int count) {
  // Uses the layout whose offsets count from the start of the struct, so the member offset is
  // added to base without subtracting `_offset`.
  const kwCompoundMetaField* layout = structLayout();
  auto* base = static_cast<uint8_t*>(values);
  for (int s = 0; s < count; ++s, base += _size) {
    for (int i = 0; i < layout->getMemberCount(); ++i) {
      kwMetaField* member = layout->getMember(i);
      member->swapEndian(base + member->_offset, 1);
    }
  }
}

// ---- Raw form ----

int kwCompoundMetaField::getRawSize() {
  // Gives the exact sum, not the rounded one: members of 4 and 2 raw bytes make 6 here, while
  // writeRawField returns 8 for them.
  if (!isPersistent()) return 0;
  int total = 0;
  for (int i = 0; i < getMemberCount(); ++i) total += getMember(i)->getRawSize();
  return total;
}

int kwCompoundMetaField::writeRawField(const kwObject* obj, void* destination, kwDirectory* directory, int swap) {
  if (!isPersistent()) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  int total = 0;
  for (int i = 0; i < getMemberCount(); ++i) {
    kwMetaField* member = getMember(i);
    // A member that is not persistent takes no raw bytes, and the following members close up
    // behind it.
    if (!member->isPersistent()) continue;
    total += member->writeRawFieldMem(member->valueIn(obj), out + total, directory, swap);
  }
  return roundUp4(total);
}

int kwCompoundMetaField::readRawField(kwObject* obj, const void* source, kwDirectory* directory, int swap) {
  const auto* in = static_cast<const uint8_t*>(source);
  int total = 0;
  for (int i = 0; i < getMemberCount(); ++i) {
    kwMetaField* member = getMember(i);
    // Must skip the same members as the writer does: the raw bytes have no markers, so one member
    // more or less would shift the members after it.
    if (!member->isPersistent()) continue;
    total += member->readRawFieldMem(member->valueIn(obj), in + total, directory, swap);
  }
  return roundUp4(total);
}

int kwCompoundMetaField::writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) {
  const auto* base = static_cast<const uint8_t*>(value);
  auto* out = static_cast<uint8_t*>(destination);
  int total = 0;
  for (int i = 0; i < getMemberCount(); ++i) {
    kwMetaField* member = getMember(i);
    if (!member->isPersistent()) continue;
    total += member->writeRawFieldMem(base + (member->_offset - _offset), out + total, directory, swap);
  }
  // Not rounded, unlike writeRawField: a nested compound reports its exact bytes, and the outer
  // compound places the next member directly behind them.
  return total;
}

int kwCompoundMetaField::readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) {
  auto* base = static_cast<uint8_t*>(value);
  const auto* in = static_cast<const uint8_t*>(source);
  int total = 0;
  for (int i = 0; i < getMemberCount(); ++i) {
    kwMetaField* member = getMember(i);
    if (!member->isPersistent()) continue;
    total += member->readRawFieldMem(base + (member->_offset - _offset), in + total, directory, swap);
  }
  return total;
}

void kwCompoundMetaField::readRawFieldMemBlock(void* value, int valueStride, const void* source, int sourceStride,
                                               int count, kwDirectory* directory, int swap) {
  // The persistent members are listed once for the block: plain numbers are
  // copied, single strings read from the string table, the others through
  // their kinds, each exactly as readRawFieldMem reads it.
  struct Member {
    kwMetaField* field;
    int delta;  // offset in the value
    int plain;  // bytes copied, or 0
    bool string;
  };
  constexpr int kMostMembers = 16;
  Member members[kMostMembers];
  int memberCount = 0;
  const bool inlineStrings = kwDirectoryIsStringRefCompatibilityMode(directory);
  for (int m = 0; m < getMemberCount(); ++m) {
    kwMetaField* member = getMember(m);
    if (!member->isPersistent()) continue;
    // With more than 16 persistent members the base kind's block reader takes over; nothing has
    // been read yet, so it handles the whole block.
    if (memberCount == kMostMembers) {
      kwMetaField::readRawFieldMemBlock(value, valueStride, source, sourceStride, count, directory, swap);
      return;
    }
    Member& entry = members[memberCount++];
    entry.field = member;
    entry.delta = member->_offset - _offset;
    // Plain bytes can be copied as they are only when no byte swap is asked for. With a swap the
    // entry stays 0 and the member's kind does the reading.
    entry.plain = swap == 0 ? kwRawPlainBytes(member) : 0;
    // The direct path reads exactly one string through the table, so arrays of strings, derived
    // string kinds and directories in the compatibility mode go through readRawFieldMem.
    entry.string = !inlineStrings && typeid(*member) == typeid(kwStringMetaField) && member->getArrayCount() == 1;
  }
  int tableCount = 0;
  // Fetched once for the block instead of once per string; in the compatibility mode no entry uses
  // the table, so it stays null.
  const kwStringRef* table = inlineStrings ? nullptr : kwDirectoryGetStringTable(directory, &tableCount);
  auto* out = static_cast<uint8_t*>(value);
  const auto* in = static_cast<const uint8_t*>(source);
  for (int i = 0; i < count; ++i) {
    uint8_t* base = out + static_cast<size_t>(i) * static_cast<size_t>(valueStride);
    const uint8_t* from = in + static_cast<size_t>(i) * static_cast<size_t>(sourceStride);
    // Restarts for each struct: the next source position comes from sourceStride, not from the
    // number of bytes the members consumed.
    int total = 0;
    for (int m = 0; m < memberCount; ++m) {
      const Member& member = members[m];
      if (member.plain > 0) {
        copyPlain(base + member.delta, from + total, member.plain);
        total += member.plain;
      } else if (member.string) {
        total += static_cast<kwStringMetaField*>(member.field)
                     ->readOneFromTable(base + member.delta, from + total, directory, swap, table, tableCount);
      } else {
        total += member.field->readRawFieldMem(base + member.delta, from + total, directory, swap);
      }
    }
  }
}

// ---- Text form ----

void kwCompoundMetaField::valueToString(kwStringRef& out, const void* value, kwDirectory* context) {
  // A struct holding the number 5, the string "ab" and a null string becomes "{ 5 2:ab -1: }".
  const kwCompoundMetaField* layout = structLayout();
  kwStringBuf buffer("{ ", temporaryPool(), 256);
  const auto* base = static_cast<const uint8_t*>(value);
  for (int i = 0; i < layout->getMemberCount(); ++i) {
    kwMetaField* member = layout->getMember(i);
    if (!member->isPersistent()) continue;
    kwStringRef text;
    member->valueToString(text, base + member->_offset, context);
    const char* chars = text.c_str();
    if (isStringKind(member)) {
      // The length goes in front so that a string containing blanks or braces can be read back,
      // and so that null (-1) stays distinct from empty (0).
      buffer.appendInt((text.get() == nullptr) ? -1 : static_cast<int>(std::strlen(chars)));
      buffer.appendChar(':');
    }
    if (!(text.get() == nullptr)) buffer.append(chars);
    buffer.appendChar(' ');
  }
  buffer.appendChar('}');
  out = kwStringRef(buffer.c_str());
}

int kwCompoundMetaField::parseValue(void* value, const char* text, kwDirectory* context) {
  // A null text consumes nothing and leaves the value as it was.
  if (text == nullptr) return 0;
  const kwCompoundMetaField* layout = structLayout();
  auto* base = static_cast<uint8_t*>(value);
  int position = skipBlanks(text, 0);
  if (text[position] == '{') ++position;
  // One further character in any case: the blank written after the brace.
  if (text[position] != '\0') ++position;
  for (int i = 0; i < layout->getMemberCount(); ++i) {
    kwMetaField* member = layout->getMember(i);
    if (!member->isPersistent()) continue;
    if (isStringKind(member)) {
      int32_t length = 0;
      const int n = kwIntMetaField::getGenericMetaFieldSafe()->parseValue(&length, text + position, nullptr);
      // Where no number can be read, the member is treated as an empty string instead of using a
      // stray length.
      if (n == 0) length = 0;
      position += n;
      if (text[position] == ':') ++position;
      // A negative length stands for a null string. The member gets a null text instead of an
      // empty piece, and no characters are cut from the input.
      if (length < 0) {
        position += member->parseValue(base + member->_offset, nullptr, context);
        continue;
      }
      // The member reads the length's characters only (never past the text).
      const int available = static_cast<int>(std::strlen(text + position));
      // Limits the length given in the text to what is left: a length of 10 with 4 characters
      // remaining takes 4.
      const int take = std::min<int>(length, available);
      // The member's parser expects terminated text, so its share is copied out. Given the rest of
      // the input directly, it could run on into the following members.
      kwStringBuf piece(temporaryPool(), 256);
      piece.appendBytes(text + position, take);
      position += member->parseValue(base + member->_offset, piece.c_str(), context);
      continue;
    }
    position += member->parseValue(base + member->_offset, text + position, context);
  }
  // " }": blanks then the closing brace; nothing when it is missing.
  const int blanks = skipBlanks(text, position);
  // Looks ahead first and moves only when the brace is found: with a blank at 9 and the brace at
  // 10 the result is 11. Without a brace the blanks are not counted as consumed either.
  if (text[blanks] == '}') position = blanks + 1;
  return position;
}

// Releases the compound's own attributes first and then those of its members, nested compounds
// included through the same call.
void kwCompoundMetaField::releaseAttributes() {
  kwMetaField::releaseAttributes();
  for (int i = 0; i < getMemberCount(); ++i) getMember(i)->releaseAttributes();
}

void kwCompoundMetaField::teardown() {
  kwMetaField::teardown();
  // Empties the list but leaves `_fieldList` itself in place, so later member loops find no
  // members instead of a dangling list.
  if (_fieldList != nullptr) _fieldList->removeAll();
}

}  // namespace Core
