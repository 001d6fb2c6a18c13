#pragma once

#include "core/object/containers/container.h"
#include "core/object/containers/element_kind.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/text_sink.h"

// kwDataList: the untyped list. Element i lies at byte offset i x element
// size in _data; elements _count .. _capacity-1 exist in memory but are not
// in use. Invariants: 0 <= _count <= _capacity; the block holds at least
// _capacity x element size bytes while _capacity > 0.
//
// Growth rule (every list): needed = the count that must fit; c = _capacity,
// raised to 4 when it is 4 or less; when c < needed, c = the next power of
// two at or above needed for needed <= 1024, else needed rounded up to a
// multiple of 1024. So capacities run 4, 8, ..., 1024, 2048, 3072, ...; lists
// never shrink by this rule.
//
// The block belongs to the pool of the list object (the pool in its header);
// an object built outside a pool uses the pool its block is bound to, then
// the pool bound to "Default".
//
// Counts from outside input (the XML "count" attribute, the "items-count"
// text item) are refused when negative or when their byte size is beyond the
// memory-block limit; they never reach setCapacity.

namespace Core {

class kwUnsignedCharMetaField;

// The registered fields: the element block's element kind is unsigned char
// here; every typed list replaces the inherited "_data" by a field naming
// its own element kind (kwOverrideListElements).
#define KW_FIELDS_kwDataList(F)                                                             \
  F(_count, kwIntMetaField)                                                                 \
  F(_capacity, kwIntMetaField, kwConstructKindIs{kwConstructKindCustom})                    \
  F(_data, kwMemoryRefMetaField, kwElementsOf<kwUnsignedCharMetaField>(), kwDestruct())

class kwDataList : public kwContainer {
  KW_CLASS(kwDataList, kwContainer, KW_FIELDS_kwDataList)
  explicit kwDataList(kwMemoryPool* pool = nullptr);
  ~kwDataList() override;

  // 23: the element size; -1 for the untyped list.
  virtual int getElementSize() const { return -1; }

  int getCount() const { return _count; }
  int getCapacity() const { return _capacity; }
  void* getData() const { return _data.getData(); }
  const kwMemory& getMemory() const { return _data; }

  // Sets the capacity exactly. 0 frees the block (unless not owned) and
  // leaves it empty, bound to the list's pool, alignment kept; _count is not
  // changed. Otherwise the block is resized in the list's pool keeping its
  // alignment: elements that fall away are destroyed (counted kinds), new
  // elements are zero. On failure (reported) _capacity stays; result 1.
  int setCapacity(int capacity, int elementSize);
  // Applies the growth rule for needed elements (only raises the capacity).
  int grow(int needed, int elementSize);
  // Sets _count, applying the growth rule on every call (so a capacity below
  // 4 becomes 4 even when the count fits); never shrinks the block. 1 (count
  // unchanged) when the block could not grow.
  int setCountUntyped(int count, int elementSize);
  // Opens room for n elements at index (growth rule when they do not fit),
  // moves the tail up and adds n to _count; returns slot index, or null when
  // the block could not grow (nothing changed). New slots keep whatever
  // bytes they held.
  void* insertSpace(int index, int n, int elementSize);
  // Moves the elements behind index + n down to index and subtracts n from
  // _count; returns the new count. The removed elements must already have
  // been released by the caller.
  int removeSpace(int index, int n, int elementSize);
  // Records the alignment code of an empty block (alignment raised to 4).
  void setAlignment(int alignment);

  // A new object starts with capacity 0.
  void userAllocateFields(bool constructing) override;

  // Container operations, through the element kind (see below).
  int readFromXml(kwXmlNode* node, kwKWXFile* reader) override;
  int writeToXml(kwXmlNode* node, kwKWXFile* writer) override;
  bool resolveReferenceInContainer(kwKWXFile* file, kwKWXUnresolvedEntry* entry) override;
  int setItemFromString(const char* itemName, const char* value) override;
  void bufferContainerItems(kwStringBuf* buffer, const char* prefix) const override;

  // For each element i: prefix, i, prefix, then the element's text.
  void writeItemsText(kwTextSink sink, const char* prefix) const;

  // The element kind: first form of the element meta field of "_data"
  // (unsigned char for the untyped list).
  virtual const kwElementKind* getElementKind() const { return kwElementKindOf<unsigned char>::get(); }

  // A count from outside input that the list may take: not negative, and
  // its byte size within the block limit. Reports a refused count.
  bool isAcceptableCount(long long count, const char* source) const;

  // Registered fields, in order.
  int _count = 0;
  int _capacity = 0;  // construct kind "custom": set by userAllocateFields
  kwMemory _data;     // element block; destructed with the list

 protected:
  // The pool the list's block comes from.
  kwMemoryPool* getListPool() const;
  // Drops elements from .. to-1 through the element kind (counted kinds).
  void destroyElements(int from, int to);
  int elementSizeForKind() const;
};

}  // namespace Core
