#pragma once

#include "core/object/containers/typed_data_list.h"
#include "core/runtime/text/string_ref.h"
#include "core/runtime/text/string_utils.h"

// kwStringRefList: the list of interned strings. Element i holds one
// reference to an interned string, or null (the empty string); slots
// _count .. _capacity-1 hold null. Every store adds a reference, every
// overwrite or removal drops one.
//
// Used as a sorted set of strings through kwSortedInsertUnique, ordered by
// kwStrcmp: byte-wise comparison of the texts, the null string before every
// text.

namespace Core {

// The order of interned strings in sorted containers.
inline bool kwLess(const kwStringRef& a, const kwStringRef& b) { return kwStrcmp(a.get(), b.get()) < 0; }

// Strings as list elements: the text form is the text itself; parsing
// interns the whole text.
template <>
struct kwElementKindOf<kwStringRef> {
  static void toText(const void* e, char* b, size_t c) {
    if (c == 0) return;
    std::snprintf(b, c, "%s", static_cast<const kwStringRef*>(e)->c_str());
  }
  static int parse(void* e, const char* t) {
    static_cast<kwStringRef*>(e)->assign(t);
    return t != nullptr ? static_cast<int>(std::strlen(t)) : 0;
  }
  static const kwElementKind* get() {
    static const kwElementKind kind{static_cast<int>(sizeof(kwStringRef)), true, false, &toText, &parse,
                                    &detail::destroyElement<kwStringRef>};
    return &kind;
  }
};

class kwStringRefList : public kwTDataList<kwStringRef> {
  KW_CLASS_VIA(kwStringRefList, kwDataList, kwTDataList<kwStringRef>, KW_NO_FIELDS)
  explicit kwStringRefList(kwMemoryPool* pool = nullptr) : kwTDataList<kwStringRef>(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;

  using kwTDataList<kwStringRef>::append;
  using kwTDataList<kwStringRef>::insert;
  // Appends the text, interned.
  int append(const char* text) { return append(kwStringRef(text)); }

  // From the last element to the first.
  void removeAll();
  // Stores s into every slot 0 .. count-1.
  void fill(const kwStringRef& s);
  // Appends every string of other in order.
  int concatenate(const kwStringRefList* other);
  // The position of the first element equal to s, or -1.
  int find(const kwStringRef& s) const;
  // Sorted-set removal: the lower bound of s, removed when it is s; returns
  // whether it was there.
  bool removeSorted(const kwStringRef& s);

  // A new object: count and capacity 0, the block made empty (same pool and
  // alignment) without freeing what it pointed to.
  void userAllocateFields(bool constructing) override;
  // Reset: every element dropped and nulled, count 0.
  void onConstructed(bool constructing) override;
};

}  // namespace Core
