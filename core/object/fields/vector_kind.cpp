#include "core/object/fields/vector_kind.h"

#include <cstdio>
#include <cstring>

#include "core/object/fields/compound_kind.h"
#include "core/object/fields/directory_services.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/object_memory.h"
#include "core/object/meta/raw_swap.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"

namespace Core {

KW_REGISTER_CLASS(kwVectorMetaField, KW_FIELDS_kwVectorMetaField, kwBootstrapClass{})
KW_REGISTER_CLASS(kwVectorArrayMetaField, KW_FIELDS_kwArrayKind)

int kwVectorMetaField::getPlatformTypeSize(int platform) const {
  // A 32-bit count, then a memory reference at its platform alignment.
  const int pointer = kwGetPlatformPointerSize(platform);
  return ((4 + pointer - 1) / pointer) * pointer + 2 * pointer;
}

int kwVectorMetaField::getElementBytes() const { return _memType != nullptr ? _memType->getTypeSize() : 0; }

bool kwVectorMetaField::hasObjectElements() const { return dynamic_cast<const kwObjectRefMetaField*>(_memType) != nullptr; }

int kwVectorMetaField::resolveAlignment() {
  if (_memTypeAlignment == -1 && _memType != nullptr) _memTypeAlignment = _memType->getAlignment();
  return _memTypeAlignment;
}

void kwVectorMetaField::userRelease() {
  // Without the field passes (object system switched off) the element kind
  // this field owns is dropped here.
  if (!kwIsObjectSystemActive()) kwObjectReleaseAndClear(_memTypeRef);
  kwRefMetaField::userRelease();
}

void kwVectorMetaField::setElementType(int, kwMetaObject* elementClass, int flags) {
  _elementType = elementClass;
  _memType = kwObjectRefMetaField::getGenericMetaFieldSafe();
  _refCounted = (flags & 2) != 0;
}

void kwVectorMetaField::setElementMetaField(int, kwMetaField* element, int flags) {
  _memType = element;
  if ((flags & 1) != 0) {
    kwObjectReplaceRef(_memTypeRef, element);
    _memTypeRef = element;
  }
  _refCounted = (flags & 2) != 0;
}

kwObject* kwVectorMetaField::getElementType() {
  return _elementType != nullptr ? static_cast<kwObject*>(_elementType) : static_cast<kwObject*>(_memType);
}

void kwVectorMetaField::initializeStorage(kwObject* obj) {
  std::memset(valueIn(obj), 0, sizeof(kwVectorBase) * static_cast<size_t>(getArrayCount()));
  kwMemoryPool* pool = nullptr;
  const kwStringRef* poolName = getPoolName();
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (poolName != nullptr && !poolName->isEmpty() && (registry == nullptr || !registry->isShuttingDown())) {
    pool = kwFindMemoryPoolByName(poolName->c_str());
  }
  if (pool == nullptr) pool = obj->getMemoryPool();
  const int a = resolveAlignment();
  for (int v = 0; v < getArrayCount(); ++v) {
    vectorIn(obj, v)->getMemory().setMemoryPool(pool);
    vectorIn(obj, v)->getMemory().setAlignment(static_cast<size_t>(a > 4 ? a : 4));
  }
}

void kwVectorMetaField::instantiateValue(kwObject* obj) {
  const int elementSize = getElementBytes();
  if (elementSize <= 0 || _initialCapacity <= 0) return;
  for (int v = 0; v < getArrayCount(); ++v) vectorIn(obj, v)->setCapacity(_initialCapacity, elementSize);
}

void kwVectorMetaField::constructField(kwObject* obj) {
  for (int v = 0; v < getArrayCount(); ++v) {
  kwVectorBase* vector = vectorIn(obj, v);
  const int elementSize = getElementBytes();
  if (hasObjectElements() && vector->getMemory().hasData()) {
    auto** elements = static_cast<kwObject**>(vector->getMemory().getData());
    for (int i = 0; i < vector->getCount(); ++i) {
      if (elements[i] == nullptr) continue;
      elements[i]->reconstructFields();
      if (_refCounted) {
        kwObject* element = elements[i];
        elements[i] = nullptr;
        element->release();
      }
    }
  }
  // Count 0 (the release clips it), then the initial capacity.
  vector->setCapacity(0, elementSize > 0 ? elementSize : 1);
  if (elementSize > 0 && _initialCapacity > 0) vector->setCapacity(_initialCapacity, elementSize);
  }
}

void kwVectorMetaField::releaseCountedElements(kwVectorBase* vector) {
  if (!hasObjectElements() || !_refCounted || !vector->getMemory().hasData()) return;
  auto** elements = static_cast<kwObject**>(vector->getMemory().getData());
  for (int i = vector->getCount() - 1; i >= 0; --i) {
    kwObject* element = elements[i];
    elements[i] = nullptr;
    kwObjectRelease(element);
  }
}

void kwVectorMetaField::destructField(kwObject* obj) {
  for (int v = 0; v < getArrayCount(); ++v) {
    kwVectorBase* vector = vectorIn(obj, v);
    releaseCountedElements(vector);
    vector->setCapacity(0, getElementBytes() > 0 ? getElementBytes() : 1);
  }
}

void kwVectorMetaField::clearStorage(kwObject* obj) {
  std::memset(valueIn(obj), 0, sizeof(kwVectorBase) * static_cast<size_t>(getArrayCount()));
}

namespace {
kwMemoryRefMetaField* blockKind() {
  return static_cast<kwMemoryRefMetaField*>(kwMemoryRefMetaField::getGenericMetaFieldSafe());
}
}  // namespace

int kwVectorMetaField::getPlatformAlignment(int platform) {
  int a = getAlignment();
  if (isAlignmentDefaulted()) a = kwMemoryRefMetaField::getClassMetaSafe()->getPlatformAlignment(platform);
  return capPlatformAlignment(a, platform);
}

void kwVectorMetaField::clean(kwObject* obj) {
  const int elementSize = getElementBytes();
  for (int v = 0; v < getArrayCount(); ++v) {
    kwVectorBase* vector = vectorIn(obj, v);
    kwMemory& block = vector->getMemory();
    if (!block.hasData() || elementSize <= 0) continue;
    const size_t used = static_cast<size_t>(vector->getCount()) * static_cast<size_t>(elementSize);
    if (used < block.getSize()) std::memset(static_cast<uint8_t*>(block.getData()) + used, 0, block.getSize() - used);
  }
}

void kwVectorMetaField::preWrite(kwObject* obj) {
  const int elementSize = getElementBytes();
  if (elementSize <= 0) return;
  for (int v = 0; v < getArrayCount(); ++v) vectorIn(obj, v)->setCapacity(vectorIn(obj, v)->getCount(), elementSize);
}

void kwVectorMetaField::copyValueDeep(kwObject* destination, const kwObject* source) {
  for (int v = 0; v < getArrayCount(); ++v) {
    kwVectorBase* to = vectorIn(destination, v);
    const kwVectorBase* from = vectorIn(source, v);
    if (to == from) continue;
    releaseCountedElements(to);
    to->copyFrom(from);
    if (!hasObjectElements() || !to->getMemory().hasData()) continue;
    auto** elements = static_cast<kwObject**>(to->getMemory().getData());
    for (int i = 0; i < to->getCount(); ++i) {
      kwObject* element = elements[i];
      elements[i] = element != nullptr ? element->clone(1) : nullptr;
      // An uncounted vector does not own its clones' creation references:
      // they are owned by nobody else, so it keeps them.
    }
  }
}

void kwVectorMetaField::copyValueShared(kwObject* destination, const kwObject* source) {
  for (int v = 0; v < getArrayCount(); ++v) {
    kwVectorBase* to = vectorIn(destination, v);
    const kwVectorBase* from = vectorIn(source, v);
    if (to == from) continue;
    releaseCountedElements(to);
    to->copyFrom(from);
    if (!hasObjectElements() || !to->getMemory().hasData()) continue;
    auto** elements = static_cast<kwObject**>(to->getMemory().getData());
    for (int i = 0; i < to->getCount(); ++i) {
      if (elements[i] != nullptr) kwObjectAddRef(elements[i]);
    }
  }
}

void kwVectorMetaField::copyValueClone(kwObject* destination, const kwObject* source) { copyValueShared(destination, source); }

void kwVectorMetaField::dump(kwObject* obj, int depth, const char* indent) {
  const kwVectorBase* vector = vectorIn(obj);
  char at[24];
  std::snprintf(at, sizeof(at), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(vector)));
  kwOutput("%s%s = %s\n", indent != nullptr ? indent : "", _fieldName.c_str(), at);
  if (depth == 0 || vector->getCount() == 0 || !hasObjectElements() || !vector->getMemory().hasData()) return;
  auto* const* elements = static_cast<kwObject* const*>(vector->getMemory().getData());
  for (int i = 0; i < vector->getCount(); ++i) {
    if (elements[i] != nullptr) elements[i]->dump(depth, indent);
  }
}

void kwVectorMetaField::traverseReferences(kwObject* obj, kwTraversalVisitor visitor, void* data,
                                           const kwTraversalChain* chain) {
  if (_memType == nullptr) return;
  for (int v = 0; v < getArrayCount(); ++v) {
    kwVectorBase* vector = vectorIn(obj, v);
    if (vector->getMemory().hasData()) _memType->traverseValues(vector->getMemory().getData(), vector->getCount(), visitor, data, chain);
  }
}

int kwVectorMetaField::addValueToDirectory(void* value, kwDirectory* directory) {
  if (!isPersistent() || value == nullptr) return -1;
  int added = 0;
  int result = -1;
  for (int v = 0; v < getArrayCount(); ++v) {
    auto* vector = static_cast<kwVectorBase*>(value) + v;
    kwMemory* block = &vector->getMemory();
    const int a = resolveAlignment();
    const int b = static_cast<int>(block->getAlignment());
    const int d = a > b ? a : b;
    bool counted = true;
    if (hasObjectElements()) {
      counted = _refCounted;
    } else if (auto* strings = dynamic_cast<kwStringMetaField*>(_memType); strings != nullptr && block->hasData()) {
      auto* texts = static_cast<kwStringRef*>(block->getData());
      for (int i = 0; i < vector->getCount(); ++i) kwDirectoryAddToStringTable(directory, texts[i]);
    } else if (auto* structs = dynamic_cast<kwCompoundMetaField*>(_memType); structs != nullptr && block->hasData()) {
      const int size = getElementBytes();
      for (int i = 0; i < vector->getCount(); ++i) {
        structs->addValueToDirectory(static_cast<uint8_t*>(block->getData()) + static_cast<size_t>(i) * size, directory);
      }
    }
    result = kwDirectoryAddMemoryEntry(directory, this, block, _memType, d, nullptr, counted);
    if (result != 0) ++added;
  }
  return getArrayCount() > 1 ? added : result;
}

int kwVectorMetaField::compare(const kwObject* a, const kwObject* b) {
  return vectorIn(a)->getCount() - vectorIn(b)->getCount();
}

bool kwVectorMetaField::isEqualOne(const kwVectorBase* x, const kwVectorBase* y, int which) {
  if (x == y) return true;
  if (x->getCount() != y->getCount()) return false;
  if (x->getCount() == 0) return true;
  const kwMemory& p = x->getMemory();
  const kwMemory& q = y->getMemory();
  if (which == 1) {
    if (p.getData() != q.getData()) return false;
    if (p.getData() == nullptr) return true;
    return p.getSize() == q.getSize();
  }
  if (which == 2 && hasObjectElements()) {
    auto* const* e = static_cast<kwObject* const*>(p.getData());
    auto* const* f = static_cast<kwObject* const*>(q.getData());
    if (e == nullptr || f == nullptr) return e == f;
    for (int i = 0; i < x->getCount(); ++i) {
      if (e[i] == nullptr && f[i] == nullptr) continue;
      if (e[i] == nullptr || f[i] == nullptr || !e[i]->equals2(f[i])) return false;
    }
    return true;
  }
  if (p.getSize() != q.getSize()) return false;
  return p.getSize() == 0 || std::memcmp(p.getData(), q.getData(), p.getSize()) == 0;
}

bool kwVectorMetaField::isEqual1(const kwObject* a, const kwObject* b) {
  if (a == b) return true;
  for (int v = 0; v < getArrayCount(); ++v) {
    if (!isEqualOne(vectorIn(a, v), vectorIn(b, v), 1)) return false;
  }
  return true;
}
bool kwVectorMetaField::isEqual2(const kwObject* a, const kwObject* b) {
  for (int v = 0; v < getArrayCount(); ++v) {
    if (!isEqualOne(vectorIn(a, v), vectorIn(b, v), 2)) return false;
  }
  return true;
}
bool kwVectorMetaField::isEqual3(const kwObject* a, const kwObject* b) {
  for (int v = 0; v < getArrayCount(); ++v) {
    if (!isEqualOne(vectorIn(a, v), vectorIn(b, v), 3)) return false;
  }
  return true;
}

int kwVectorMetaField::writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) {
  auto* out = static_cast<uint8_t*>(destination);
  for (int v = 0; v < getArrayCount(); ++v) {
    const auto* vector = static_cast<const kwVectorBase*>(value) + v;
    blockKind()->writeRawFieldMem(&vector->getMemory(), out + 8 * v, directory, swap);
    uint32_t count = static_cast<uint32_t>(vector->getCount());
    if (swap == 1) count = kwRawSwap32(count);
    std::memcpy(out + 8 * v + 4, &count, 4);
  }
  return 8 * getArrayCount();
}

int kwVectorMetaField::readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) {
  const auto* in = static_cast<const uint8_t*>(source);
  const int elementSize = getElementBytes();
  for (int v = 0; v < getArrayCount(); ++v) {
    auto* vector = static_cast<kwVectorBase*>(value) + v;
    kwMemory& block = vector->getMemory();
    uint32_t number;
    std::memcpy(&number, in + 8 * v, 4);
    if (swap == 1) number = kwRawSwap32(number);
    kwMemoryRefMetaField::blockOfNumber(&block, static_cast<int32_t>(number), directory, _memType);
    uint32_t count;
    std::memcpy(&count, in + 8 * v + 4, 4);
    if (swap == 1) count = kwRawSwap32(count);
    if (!block.hasData() && _memTypeAlignment != -1) {
      block.setAlignment(static_cast<size_t>(_memTypeAlignment > 4 ? _memTypeAlignment : 4));
    }
    // A count beyond the block read would run past it: the vector keeps the
    // elements the block holds.
    const int n = static_cast<int>(count);
    if (elementSize > 0 && (n < 0 || n > vector->getCapacity(elementSize))) {
      kwReportError("%s: vector count %d is beyond its block of %d elements", _fieldName.c_str(), n,
                    vector->getCapacity(elementSize));
    }
    vector->setUsedCount(elementSize > 0 ? n : 0, elementSize);
  }
  return 8 * getArrayCount();
}

void kwVectorMetaField::swapEndian(void* values, int count) {
  kwMetaField* intKind = kwIntMetaField::getGenericMetaFieldSafe();
  const int vectors = count * getArrayCount();
  for (int v = 0; v < vectors; ++v) {
    auto* vector = static_cast<kwVectorBase*>(values) + v;
    intKind->swapEndian(vector, 1);
    blockKind()->swapEndian(&vector->getMemory(), 1);
  }
}

int kwVectorMetaField::setFieldFromString(kwObject* obj, const char* text, kwDirectory* context) {
  if (text == nullptr || _memType == nullptr) return 0;
  const int elementSize = getElementBytes();
  if (elementSize <= 0) return 0;
  kwVectorBase* vector = vectorIn(obj);
  // The old counted elements stay alive until the new ones hold theirs.
  kwVectorBase old;
  const bool counted = hasObjectElements() && _refCounted;
  if (counted) {
    old = *vector;
    *vector = kwVectorBase(vector->getMemory().getMemoryPool(), vector->getMemory().getAlignment());
  } else {
    _memType->removeMemoryRefs(obj, vector->getMemory().getData(),
                               _refCounted ? vector->getCount() * elementSize : 0);
    vector->setUsedCount(0, elementSize);
    if (vector->getMemory().hasData()) std::memset(vector->getMemory().getData(), 0, vector->getMemory().getSize());
  }
  int at = 0;
  int count = 0;
  for (;;) {
    while (text[at] == ' ') ++at;
    if (text[at] == '\0') break;
    if (vector->openGap(count, 1, elementSize) != 0) break;
    ++count;
    vector->setUsedCount(count, elementSize);
    auto* element = static_cast<uint8_t*>(vector->getMemory().getData()) + static_cast<size_t>(count - 1) * elementSize;
    std::memset(element, 0, static_cast<size_t>(elementSize));
    const int n = _memType->parseValue(element, text + at, context);
    if (n == 0) {
      // A failed element is dropped.
      --count;
      vector->setUsedCount(count, elementSize);
      break;
    }
    at += n;
    while (text[at] == ' ') ++at;
    if (text[at] != ';') break;
    ++at;
  }
  vector->setCapacity(count, elementSize);
  vector->setUsedCount(count, elementSize);
  if (counted) {
    auto** elements = static_cast<kwObject**>(vector->getMemory().getData());
    for (int i = 0; elements != nullptr && i < count; ++i) {
      if (elements[i] != nullptr) kwObjectAddRef(elements[i]);
    }
    releaseCountedElements(&old);
    old.setCapacity(0, elementSize);
  }
  return at;
}

void kwVectorMetaField::getFieldString(kwStringRef& out, const kwObject* obj, kwDirectory* context) {
  const kwVectorBase* vector = vectorIn(obj);
  const int elementSize = getElementBytes();
  kwMemoryPool* temporary = kwGetMemoryPool(kwPoolIdTemporary);
  kwStringBuf buffer(temporary != nullptr ? temporary : kwGetMemoryPool(kwPoolIdDefault), 256);
  if (_memType != nullptr && elementSize > 0 && vector->getMemory().hasData()) {
    for (int i = 0; i < vector->getCount(); ++i) {
      kwStringRef text;
      _memType->valueToString(text, static_cast<const uint8_t*>(vector->getMemory().getData()) + static_cast<size_t>(i) * elementSize, context);
      if (i > 0) buffer.append(";");
      if (text.c_str() != nullptr) buffer.append(text.c_str());
    }
  }
  out = kwStringRef(buffer.c_str());
}

namespace {
int vectorBlockNumber(const void* values, int i, kwDirectory* context) {
  return kwMemoryRefMetaField::blockNumber(&(static_cast<const kwVectorBase*>(values) + i)->getMemory(), context);
}
thread_local kwVectorMetaField* tTextVector = nullptr;
void storeVectorBlock(void* values, int e, int index, bool read, kwDirectory* context) {
  auto* vector = static_cast<kwVectorBase*>(values) + e;
  kwMemory& block = vector->getMemory();
  block = kwMemory();
  vector->setUsedCount(0, 1);
  if (!read || tTextVector == nullptr) return;
  kwMemoryRefMetaField::blockOfNumber(&block, index, context, tTextVector->_memType);
  const int elementSize = tTextVector->getElementBytes();
  vector->setUsedCount(elementSize > 0 ? vector->getCapacity(elementSize) : 0, elementSize);
}
}  // namespace

// The reference lines of the reference kinds, numbering each vector's
// block; a block read back is used whole.
void kwVectorMetaField::arrayToString(kwStringRef& out, const void* values, int count, kwDirectory* context,
                                      const char* label, int labelWidth) {
  kwPrintReferenceLines(out, values, count, context, label, labelWidth, &vectorBlockNumber);
}

int kwVectorMetaField::parseArray(const char* text, void* values, int count, kwDirectory* context) {
  kwVectorMetaField* previous = tTextVector;
  tTextVector = this;
  const int n = kwParseReferenceLines(text, values, count, context, &storeVectorBlock);
  tTextVector = previous;
  return n;
}

}  // namespace Core
