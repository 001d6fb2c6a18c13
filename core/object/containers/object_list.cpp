/*
 * Keeps object pointers in a contiguous block, with one template serving the counted and the plain
 * list. Changes to a slot pair addRef for the incoming object with drop for the outgoing one, and
 * the slot is updated before the drop. Loading from XML takes two steps: readFromXml sets the
 * count and queues each reference with its index, then resolveReferenceInContainer puts the
 * objects into their slots. onFileLoaded replaces elements of the wrong type with null, so the
 * other indices stay the same.
 */
#include "core/object/containers/object_list.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/io/kwx/kwx_file.h"
#include "core/io/xml/xml_node.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/result.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

constexpr size_t kTextCapacity = 1024;
constexpr int kQualifiedScanLimit = 256;

// Receives the address of the slot, not the object. The slot is cleared before the release, so
// code run by the release does not find the old pointer there.
void releaseElement(void* element) {
  auto** slot = static_cast<kwObject**>(element);
  kwObject* object = *slot;
  *slot = nullptr;
  kwObjectRelease(object);
}

// The counted kind carries a release function; the plain kind has null in its place.
const kwElementKind kCountedKind{static_cast<int>(sizeof(kwObject*)), true, true, &detail::noText, &detail::noParse,
                                  &releaseElement};
const kwElementKind kPlainKind{static_cast<int>(sizeof(kwObject*)), false, true, &detail::noText, &detail::noParse, nullptr};

// Accepts surrounding spaces and ignores what follows the digits: "12abc" gives 12, while "abc"
// fails. The output is written only on success.
bool scanInt(const char* text, long long* out) {
  return text != nullptr && std::sscanf(text, " %lld ", out) == 1;
}

// A handle name has a dot within its first 256 characters.
bool isQualified(const char* text) {
  for (int i = 0; i < kQualifiedScanLimit && text[i] != '\0'; ++i) {
    if (text[i] == '.') return true;
  }
  return false;
}

constexpr int kElementSize = static_cast<int>(sizeof(kwObject*));

}  // namespace

template <bool kCounted>
void kwObjectListBase<kCounted>::onFileLoaded() {
  kwDataList::onFileLoaded();
  kwMetaObject* type = getElementType();
  // With no element type, or with the root object type, there is nothing to narrow down and the
  // scan is skipped.
  if (type == nullptr || type == kwObject::_classMeta) return;
  for (int i = 0; i < _count; ++i) {
    kwObject* element = getData()[i];
    if (element == nullptr || element->isOfType(type)) continue;
    KW_REPORT_BREAK(kwReportWarning("%s: element %d is a %s, not a %s; it is read as null.", getTypeName(), i,
                                    element->getTypeName(), type->getName().c_str()));
    setAt(i, nullptr);
  }
}

template <bool kCounted>
kwObjectListBase<kCounted>::kwObjectListBase(kwMemoryPool* pool) : kwDataList(pool) {
  _data.setAlignment(alignof(kwObject*));
}

template <bool kCounted>
kwObjectListBase<kCounted>::~kwObjectListBase() {
  // Drops the elements but leaves the block itself in place.
  if (_count > 0) setCount(0);
}

template <bool kCounted>
const kwElementKind* kwObjectListBase<kCounted>::getElementKind() const {
  return kCounted ? &kCountedKind : &kPlainKind;
}

template <bool kCounted>
int kwObjectListBase<kCounted>::find(const kwObject* object) const {
  for (int i = 0; i < _count; ++i) {
    if (getData()[i] == object) return i;
  }
  return -1;
}

template <bool kCounted>
int kwObjectListBase<kCounted>::findFromEnds(const kwObject* object) const {
  kwObject* const* data = getData();
  // Searches inwards from both ends, testing 4, 0, 3, 1, 2 in a list of five. With duplicates the
  // result can differ from find: for a, b, a it gives 2 where find gives 0.
  for (int low = 0, high = _count - 1; low <= high; ++low, --high) {
    if (data[high] == object) return high;
    if (data[low] == object) return low;
  }
  return -1;
}

template <bool kCounted>
int kwObjectListBase<kCounted>::reserve(int n) {
  if (n <= _capacity) return 0;
  // The capacity is checked again after grow, so success always means that n slots exist.
  return grow(n, kElementSize) != 0 || _capacity < n ? 1 : 0;
}

template <bool kCounted>
int kwObjectListBase<kCounted>::append(kwObject* object) {
  // Space is secured before the reference is taken, so a failure leaves the count and the object
  // untouched.
  if (reserve(_count + 1) != 0) return 1;
  addRef(object);
  getData()[_count++] = object;
  return 0;
}

template <bool kCounted>
int kwObjectListBase<kCounted>::append(int n, kwObject* const* objects) {
  if (n <= 0) return 0;
  // The reserve may move this list's block, so objects must not point into it; concatenate handles
  // a list added to itself.
  if (reserve(_count + n) != 0) return 1;
  for (int i = 0; i < n; ++i) {
    addRef(objects[i]);
    getData()[_count++] = objects[i];
  }
  return 0;
}

template <bool kCounted>
int kwObjectListBase<kCounted>::concatenate(const kwObjectListBase* other) {
  if (other == nullptr || other->_count == 0) return 0;
  // Fixed before the loop, because _count grows with each step when other is this list.
  const int n = other->_count;
  if (reserve(_count + n) != 0) return 1;
  // Read through other's block after the reserve: it may be this list.
  for (int i = 0; i < n; ++i) {
    kwObject* object = other->getData()[i];
    addRef(object);
    getData()[_count++] = object;
  }
  return 0;
}

template <bool kCounted>
int kwObjectListBase<kCounted>::insert(int index, kwObject* object) {
  auto** slot = static_cast<kwObject**>(insertSpace(index, 1, kElementSize));
  if (slot == nullptr) return 1;
  // The gap is written directly; setAt would drop whatever pointer was left in it.
  addRef(object);
  *slot = object;
  return 0;
}

template <bool kCounted>
int kwObjectListBase<kCounted>::insert(int index, int n, kwObject* const* objects) {
  if (n <= 0) return 0;
  if (reserve(_count + n) != 0) return 1;
  // Inserting backwards at one index keeps the order: for a, b at index 2, b goes in first and a
  // then pushes it to 3.
  for (int i = n - 1; i >= 0; --i) {
    if (insert(index, objects[i]) != 0) return 1;
  }
  return 0;
}

template <bool kCounted>
void kwObjectListBase<kCounted>::remove(int index) {
  kwObject* object = getData()[index];
  removeSpace(index, 1, kElementSize);
  // Clears the slot vacated just past the new end, so no stale copy of a pointer stays there.
  getData()[_count] = nullptr;
  // Comes last, because dropping may destroy the object and run its code, which then sees a list
  // already in order.
  drop(object);
}

template <bool kCounted>
void kwObjectListBase<kCounted>::remove(int index, int n) {
  // Runs from the last to the first, so the indices still to be removed do not shift: remove(2, 3)
  // takes 4, 3, 2.
  for (int i = index + n - 1; i >= index; --i) remove(i);
}

template <bool kCounted>
void kwObjectListBase<kCounted>::removeUnordered(int index) {
  kwObject** d = getData();
  const int last = _count - 1;
  kwObject* object = d[index];
  // The last element fills the hole instead of shifting the rest: removing index 1 from a, b, c, d
  // leaves a, d, c. When index is the last one, the next line still clears it.
  d[index] = d[last];
  d[last] = nullptr;
  --_count;
  drop(object);
}

template <bool kCounted>
void kwObjectListBase<kCounted>::removeAll() {
  while (_count > 0) {
    // Count and slot are both updated before the drop, so the list is consistent whenever an
    // object's code runs.
    --_count;
    kwObject* object = getData()[_count];
    getData()[_count] = nullptr;
    drop(object);
  }
}

template <bool kCounted>
int kwObjectListBase<kCounted>::setCount(int n) {
  if (n < 0) return 1;
  if (n > _capacity) {
    if (reserve(n) != 0) return 1;
  }
  kwObject** d = getData();
  if (n < _count) {
    // _count can exceed _capacity after userAllocateFields has reset only the capacity; the
    // smaller of the two keeps the loop within the slots that exist.
    const int held = _count < _capacity ? _count : _capacity;
    for (int i = n; i < held; ++i) {
      kwObject* object = d[i];
      d[i] = nullptr;
      drop(object);
    }
  } else {
    // Slots past the old count are not relied on to be null, so a growing list clears them before
    // they become elements.
    for (int i = _count; i < n; ++i) d[i] = nullptr;
  }
  // Set last, so during the drops above _count still has its old value while the slots already
  // dropped read as null.
  _count = n;
  return 0;
}

template <bool kCounted>
void kwObjectListBase<kCounted>::setAt(int index, kwObject* object) {
  kwObject** d = getData();
  // The new reference is taken before the old one is dropped; otherwise storing the same object
  // again could destroy it when the list held its last reference.
  addRef(object);
  kwObject* old = d[index];
  d[index] = object;
  drop(old);
}

template <bool kCounted>
void kwObjectListBase<kCounted>::fill(kwObject* object) {
  for (int i = 0; i < _count; ++i) setAt(i, object);
}

template <bool kCounted>
void kwObjectListBase<kCounted>::userAllocateFields(bool constructing) {
  if (!constructing) return;
  _capacity = 0;
  // Only the counted list is emptied; a plain list keeps its count and its block here while its
  // capacity becomes 0.
  if constexpr (kCounted) {
    _count = 0;
    // Empty, same pool and alignment; what the block pointed to is not freed
    // (a fresh object's block is a copy of its default, not its own).
    kwMemory empty(_data.getMemoryPool(), _data.getAlignment());
    _data = empty;
  }
}

template <bool kCounted>
void kwObjectListBase<kCounted>::userDeallocateFields() {
  // Runs before the base class's part, while the slots can still be read.
  setCount(0);
  kwDataList::userDeallocateFields();
}

template <bool kCounted>
void kwObjectListBase<kCounted>::preWrite() {
  // Trims spare capacity before the base class prepares the write.
  if (_count < _capacity) setCapacity(_count, kElementSize);
  kwDataList::preWrite();
}

template <bool kCounted>
void kwObjectListBase<kCounted>::clean() {
  // Clears only the spare slots beyond the count; the elements are left alone.
  for (int i = _count; i < _capacity; ++i) getData()[i] = nullptr;
  kwDataList::clean();
}

template <bool kCounted>
int kwObjectListBase<kCounted>::writeToXml(kwXmlNode* node, kwKWXFile* writer) {
  if (node == nullptr || writer == nullptr) return 1;
  if (kwXmlSetAttributeInt(node, "count", _count) != 0) return 1;
  char text[kTextCapacity];
  for (int i = 0; i < _count; ++i) {
    // A null element gets its item too, so an item's position equals its index when the list is
    // read back.
    kwXmlNode* item = writer->addChildElement(node, "listitem");
    if (item == nullptr) return 1;
    kwXmlSetAttribute(item, "ref", writer->getReferenceString(getData()[i], text, sizeof text));
  }
  return 0;
}

// No object is looked up here. With a count of 3 the list gets three slots, and each ref is queued
// with this list and its index for later resolution.
template <bool kCounted>
int kwObjectListBase<kCounted>::readFromXml(kwXmlNode* node, kwKWXFile* reader) {
  if (node == nullptr) return 1;
  if (const char* countText = kwXmlGetAttribute(node, "count")) {
    long long n = 0;
    if (!scanInt(countText, &n)) {
      KW_REPORT_BREAK(kwReportError("Object list: count \"%s\" is not a number.", countText));
      return 1;
    }
    // Checked as a long long, before the cast to int could cut off high digits.
    if (!isAcceptableCount(n, "count")) return 1;
    if (setCount(static_cast<int>(n)) != 0) return 1;
  }
  int i = 0;
  for (kwXmlNode* item = kwXmlGetNextElement(node, nullptr); item != nullptr; item = kwXmlGetNextElement(node, item)) {
    // Other elements do not advance the index, but an item without a ref does, which keeps later
    // items in their places.
    if (std::strcmp(kwXmlGetName(item), "listitem") != 0) continue;
    const char* ref = kwXmlGetAttribute(item, "ref");
    if (ref != nullptr && reader != nullptr && reader->addUnresolvedReference(this, nullptr, i, nullptr, ref) != 0) {
      return 1;
    }
    ++i;
  }
  return 0;
}

template <bool kCounted>
bool kwObjectListBase<kCounted>::resolveReferenceInContainer(kwKWXFile* file, kwKWXUnresolvedEntry* entry) {
  if (file == nullptr || entry == nullptr || entry->_index < 0) return false;
  kwObject* object = nullptr;
  bool unresolved = false;
  file->resolveReference(&object, entry->_reference, &unresolved);
  // An index beyond the count extends the list: entry 4 in a list of two makes the count 5, with
  // the new slots null.
  if (_count < entry->_index + 1 && setCount(entry->_index + 1) != 0) {
    kwObjectRelease(object);
    return false;
  }
  // Done for unresolved references too, so the slot takes whatever the resolution left in object,
  // null included.
  setAt(entry->_index, object);
  kwObjectRelease(object);  // the resolution's own reference
  if (unresolved) entry->_flags |= kwKWXEntryUnresolvedFlag;
  return !unresolved;
}

template <bool kCounted>
int kwObjectListBase<kCounted>::setItemFromString(const char* itemName, const char* value) {
  if (itemName == nullptr) return Keel::kFailure;
  long long index = 0;
  // The item name is either an index or "items-count". Any other name changes nothing and still
  // reports success.
  if (!scanInt(itemName, &index)) {
    if (strcasecmp(itemName, "items-count") == 0) {
      // The leading digits of value, as atoi reads them.
      long long n = 0;
      // n stays 0 when value is null or does not start with a number.
      if (value != nullptr) std::sscanf(value, "%lld", &n);
      if (!isAcceptableCount(n, "items-count")) return Keel::kFailure;
      if (setCount(static_cast<int>(n)) != 0) return Keel::kFailure;
    }
    return Keel::kSuccess;
  }
  // An index must name an existing element; unlike reference resolution, this does not extend the
  // list.
  if (index < 0 || index >= _count) return Keel::kFailure;
  // Null, or text without a dot in the scanned part, clears the element and counts as success.
  if (value == nullptr || !isQualified(value)) {
    setAt(static_cast<int>(index), nullptr);
    return Keel::kSuccess;
  }
  // A handle name: the object bound to it comes from the handle manager.
  kwObjectHandleManager* manager = kwObjectHandleManager::findInstance();
  kwObject* object = manager != nullptr ? manager->get(kwHandleName(value)) : nullptr;
  if (object == nullptr) return Keel::kFailure;
  kwMetaObject* elementType = getElementType();
  kwMetaObject* meta = object->getMeta();
  // An object of another type, or one without a meta object when an element type is set, leaves
  // the element as it was; the result is still success.
  if (elementType == nullptr || (meta != nullptr && meta->isOfType(elementType))) {
    setAt(static_cast<int>(index), object);
  }
  return Keel::kSuccess;
}

// Writes prefix, index, prefix and name for each element: with prefix ":" a null first element
// gives ":0:(null)".
template <bool kCounted>
void kwObjectListBase<kCounted>::writeItemsText(kwTextSink sink, const char* prefix) const {
  char number[16];
  const char* p = prefix != nullptr ? prefix : "";
  for (int i = 0; i < _count; ++i) {
    std::snprintf(number, sizeof number, "%d", i);
    sink(p);
    sink(number);
    sink(p);
    kwObject* object = getData()[i];
    if (object == nullptr) {
      sink("(null)");
      continue;
    }
    // The name is asked of the handle manager under its lock; an object
    // without a handle has neither part.
    kwHandleName name;
    if (kwObjectHandleManager* manager = kwObjectHandleManager::findInstance()) manager->getHandleName(name, object);
    const char* space = name._namespace.getText();
    const char* text = name._name.getText();
    // Each part is replaced separately when missing, so an object without a handle is written as
    // "unknown.unknown".
    sink(space != nullptr && space[0] != '\0' ? space : "unknown");
    sink(".");
    sink(text != nullptr && text[0] != '\0' ? text : "unknown");
  }
}

template <bool kCounted>
void kwObjectListBase<kCounted>::bufferContainerItems(kwStringBuf* buffer, const char* prefix) const {
  writeItemsText(kwStringBufSink(buffer), prefix);
}

template <bool kCounted>
void kwObjectListBase<kCounted>::findAllObjects(kwKWXFile* file, kwObjectList* list) {
  if (file == nullptr) return;
  for (int i = 0; i < _count; ++i) file->collectObjects(getData()[i], list);
}

// The template's members are defined in this source file, so both variants are instantiated here
// for code elsewhere to link against.
template class kwObjectListBase<true>;
template class kwObjectListBase<false>;

void kwObjectList::onConstructed(bool constructing) {
  // Starts a newly constructed list empty: slots within both the count and the capacity are
  // cleared and released, and the count is reset before the base class continues.
  if (constructing) {
    for (int i = 0; i < _count && i < _capacity; ++i) {
      kwObject* object = getData()[i];
      getData()[i] = nullptr;
      kwObjectRelease(object);
    }
    _count = 0;
  }
  kwObjectListBase<true>::onConstructed(constructing);
}

}  // namespace Core
