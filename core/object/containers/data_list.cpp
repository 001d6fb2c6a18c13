#include "core/object/containers/data_list.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/io/kwx/kwx_file.h"
#include "core/io/xml/xml_node.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/result.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

constexpr int kMinimumCapacity = 4;
constexpr int kDoublingLimit = 1024;
constexpr size_t kTextCapacity = 1024;

// " %d " as the list texts read counts and indices; false when the text
// holds no number.
bool scanInt(const char* text, long long* out) {
  if (text == nullptr) return false;
  long long value = 0;
  if (std::sscanf(text, " %lld ", &value) != 1) return false;
  *out = value;
  return true;
}

}  // namespace

kwDataList::kwDataList(kwMemoryPool* pool) : kwContainer(pool), _data(pool, 4) {}

kwDataList::~kwDataList() {
  // The field passes free the block first once lists are registered; a
  // list destroyed without them frees it here.
  if (_data.hasData()) _data.release();
}

kwMemoryPool* kwDataList::getListPool() const {
  if (!isNotPooled()) {
    if (kwMemoryPool* pool = getMemoryPool()) return pool;
  }
  if (kwMemoryPool* pool = _data.getMemoryPool()) return pool;
  return kwGetMemoryPool(kwPoolIdDefault);
}

int kwDataList::elementSizeForKind() const { return getElementKind()->size; }

bool kwDataList::isAcceptableCount(long long count, const char* source) const {
  const long long size = elementSizeForKind();
  if (count >= 0 && count <= 0x7FFFFFFFLL && count * size <= static_cast<long long>(kwMemoryMaxSize)) return true;
  KW_REPORT_BREAK(kwReportError("List: %s %lld refused: it must be 0 or more and fit %zu bytes of %lld-byte elements.",
                                source, count, kwMemoryMaxSize, size));
  return false;
}

void kwDataList::destroyElements(int from, int to) {
  const kwElementKind* kind = getElementKind();
  if (kind->destroy == nullptr || from >= to) return;
  auto* d = static_cast<unsigned char*>(_data.getData());
  if (d == nullptr) return;
  for (int i = from; i < to; ++i) kind->destroy(d + static_cast<size_t>(i) * kind->size);
}

int kwDataList::setCapacity(int capacity, int elementSize) {
  if (capacity < 0 || elementSize <= 0) return 1;
  kwMemoryPool* listPool = getListPool();
  const bool sameKind = elementSize == elementSizeForKind();
  if (capacity == 0) {
    if (sameKind) destroyElements(0, _count < _capacity ? _count : _capacity);
    kwMemoryPool* holder = _data.getMemoryPool();
    _data.releaseToPool(holder != nullptr ? holder : listPool);
    _data.setMemoryPool(listPool);
    _capacity = 0;
    return 0;
  }
  if (capacity == _capacity) return 0;
  if (static_cast<size_t>(capacity) > kwMemoryMaxSize / static_cast<size_t>(elementSize)) {
    KW_REPORT_BREAK(kwReportError("List: capacity %d of %d-byte elements refused: beyond the block limit.", capacity,
                                  elementSize));
    return 1;
  }
  const size_t size = static_cast<size_t>(capacity) * static_cast<size_t>(elementSize);
  const size_t oldSize = _data.getSize();
  if (capacity < _capacity && sameKind) destroyElements(capacity, _count < _capacity ? _count : _capacity);
  kwMemoryPool* pool = _data.isOwned() ? _data.getMemoryPool() : nullptr;
  if (pool == nullptr) pool = listPool;
  if (_data.reallocateAligned(size, _data.getAlignment(), pool) != 0) return 1;
  if (size > oldSize) std::memset(static_cast<unsigned char*>(_data.getData()) + oldSize, 0, size - oldSize);
  _capacity = capacity;
  return 0;
}

int kwDataList::grow(int needed, int elementSize) {
  if (needed < 0 || elementSize <= 0) return 1;
  long long c = _capacity;
  if (c <= kMinimumCapacity) c = kMinimumCapacity;
  if (c < needed) {
    if (needed <= kDoublingLimit) {
      c = 1;
      while (c < needed) c <<= 1;
    } else {
      c = (static_cast<long long>(needed) + kDoublingLimit - 1) / kDoublingLimit * kDoublingLimit;
    }
  }
  if (c > 0x7FFFFFFFLL) c = needed;
  return setCapacity(static_cast<int>(c), elementSize);
}

int kwDataList::setCountUntyped(int count, int elementSize) {
  if (count < 0) return 1;
  if (grow(count, elementSize) != 0 || _capacity < count) return 1;
  _count = count;
  return 0;
}

void* kwDataList::insertSpace(int index, int n, int elementSize) {
  if (n < 0 || index < 0 || index > _count) return nullptr;
  if (_count + n > _capacity && (grow(_count + n, elementSize) != 0 || _capacity < _count + n)) return nullptr;
  auto* d = static_cast<unsigned char*>(_data.getData());
  if (d == nullptr) return nullptr;
  const size_t es = static_cast<size_t>(elementSize);
  std::memmove(d + (index + n) * es, d + index * es, static_cast<size_t>(_count - index) * es);
  _count += n;
  return d + index * es;
}

int kwDataList::removeSpace(int index, int n, int elementSize) {
  if (n <= 0) return _count;
  auto* d = static_cast<unsigned char*>(_data.getData());
  const size_t es = static_cast<size_t>(elementSize);
  std::memmove(d + index * es, d + (index + n) * es, static_cast<size_t>(_count - index - n) * es);
  _count -= n;
  return _count;
}

void kwDataList::setAlignment(int alignment) {
  if (!_data.hasData()) _data.setAlignment(alignment < 4 ? 4 : static_cast<size_t>(alignment));
}

void kwDataList::userAllocateFields(bool constructing) {
  if (constructing) _capacity = 0;
}

int kwDataList::writeToXml(kwXmlNode* node, kwKWXFile* writer) {
  if (node == nullptr || writer == nullptr) return 1;
  if (kwXmlSetAttributeInt(node, "count", _count) != 0) return 1;
  const kwElementKind* kind = getElementKind();
  const auto* d = static_cast<const unsigned char*>(_data.getData());
  char text[kTextCapacity];
  for (int i = 0; i < _count; ++i) {
    kwXmlNode* item = writer->addChildElement(node, "listitem");
    if (item == nullptr) return 1;
    const unsigned char* element = d + static_cast<size_t>(i) * kind->size;
    if (kind->objectReference) {
      const kwObject* object = *reinterpret_cast<kwObject* const*>(element);
      kwXmlSetAttribute(item, "ref", writer->getReferenceString(object, text, sizeof text));
    } else {
      kind->toText(element, text, sizeof text);
      kwXmlSetAttribute(item, "value", text);
    }
  }
  return 0;
}

int kwDataList::readFromXml(kwXmlNode* node, kwKWXFile* reader) {
  (void)reader;
  if (node == nullptr) return 1;
  const kwElementKind* kind = getElementKind();
  const int es = kind->size;
  if (const char* countText = kwXmlGetAttribute(node, "count")) {
    long long n = 0;
    if (!scanInt(countText, &n)) {
      KW_REPORT_BREAK(kwReportError("List: count \"%s\" is not a number.", countText));
      return 1;
    }
    if (!isAcceptableCount(n, "count")) return 1;
    if (setCapacity(static_cast<int>(n), es) != 0) return 1;
    _count = static_cast<int>(n);
  }
  int i = 0;
  for (kwXmlNode* item = kwXmlGetNextElement(node, nullptr); item != nullptr; item = kwXmlGetNextElement(node, item)) {
    if (std::strcmp(kwXmlGetName(item), "listitem") != 0) continue;
    if (i >= _count && setCountUntyped(i + 1, es) != 0) return 1;
    // Reference elements of plain lists are resolved by their element kind
    // (the raw-reference field kind); their slots stay null here.
    if (!kind->objectReference) {
      if (const char* value = kwXmlGetAttribute(item, "value")) {
        kind->parse(static_cast<unsigned char*>(_data.getData()) + static_cast<size_t>(i) * es, value);
      }
    }
    ++i;
  }
  return 0;
}

bool kwDataList::resolveReferenceInContainer(kwKWXFile*, kwKWXUnresolvedEntry*) { return true; }

int kwDataList::setItemFromString(const char* itemName, const char* value) {
  if (itemName == nullptr) return Keel::kFailure;
  const kwElementKind* kind = getElementKind();
  long long index = 0;
  if (scanInt(itemName, &index)) {
    if (index < 0 || index >= _count) return Keel::kFailure;
    kind->parse(static_cast<unsigned char*>(_data.getData()) + static_cast<size_t>(index) * kind->size,
                value != nullptr ? value : "");
    return Keel::kSuccess;
  }
  if (strcasecmp(itemName, "items-count") == 0) {
    long long n = 0;
    if (!scanInt(value, &n)) {
      KW_REPORT_BREAK(kwReportError("List: items-count \"%s\" is not a number.", value != nullptr ? value : "(null)"));
      return Keel::kFailure;
    }
    if (!isAcceptableCount(n, "items-count")) return Keel::kFailure;
    if (setCapacity(static_cast<int>(n), kind->size) != 0) return Keel::kFailure;
    _count = static_cast<int>(n);
  }
  return Keel::kSuccess;
}

void kwDataList::writeItemsText(kwTextSink sink, const char* prefix) const {
  const kwElementKind* kind = getElementKind();
  const auto* d = static_cast<const unsigned char*>(_data.getData());
  char text[kTextCapacity];
  char number[16];
  for (int i = 0; i < _count; ++i) {
    std::snprintf(number, sizeof number, "%d", i);
    sink(prefix != nullptr ? prefix : "");
    sink(number);
    sink(prefix != nullptr ? prefix : "");
    kind->toText(d + static_cast<size_t>(i) * kind->size, text, sizeof text);
    sink(text);
  }
}

void kwDataList::bufferContainerItems(kwStringBuf* buffer, const char* prefix) const {
  writeItemsText(kwStringBufSink(buffer), prefix);
}

}  // namespace Core
