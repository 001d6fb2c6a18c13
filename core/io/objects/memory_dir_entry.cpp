/*
 * Carries a block of equally sized elements between its packed file form and its memory form. On
 * loading, instantiate settles the kind, count and sizes and allocates a zeroed block, readMemory
 * puts the file bytes at the start of `_ref`, and readData turns them into memory elements, so the
 * three must run in that order. On writing, registerForWrite announces the byte count and
 * writeMemory delivers the bytes, through a copy where they must change. getElementSize gives the
 * element size in the file and `_memTypeSize` the stride in memory; comparing the two decides
 * whether a plain kind needs conversion.
 */
#include "core/io/objects/memory_dir_entry.h"

#include <cstring>

#include "core/io/objects/directory.h"
#include "core/object/fields/compound_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

// Blocks of a memory entry stay below the memory-reference size limit
// (27 bits of byte size).
constexpr int64_t kMaxBlockBytes = (int64_t{1} << 27) - 1;

// Walks up the class chain and compares names, so a kind derived from the named one matches too. A
// null kind gives false.
bool isKindNamed(const kwMetaField* kind, const char* name) {
  for (const kwMetaObject* meta = kind != nullptr ? kind->getMeta() : nullptr; meta != nullptr; meta = meta->getParent()) {
    if (meta->getName().get() != nullptr && std::strcmp(meta->getName().get(), name) == 0) return true;
  }
  return false;
}

bool isHandleKind(const kwMetaField* kind) { return isKindNamed(kind, "kwHandleMetaField"); }

// Kinds whose elements are converted one at a time (their file form is not
// their memory form): references, compounds, handles and custom savers.
bool convertsElements(const kwMetaField* kind) {
  if (kind == nullptr || kind->getMeta() == nullptr) return false;
  const kwMetaObject* meta = kind->getMeta();
  return meta->isOfType(kwRefMetaField::_classMeta) || meta->isOfType(kwCompoundMetaField::_classMeta) ||
         meta->isOfType(kwCustomKWZSaverMetaField::_classMeta) || isHandleKind(kind);
}

// Zero and negative values are refused. For 16, 16 & 15 is 0 and passes; for 12, 12 & 11 is 8 and
// fails.
bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

void kwMemoryDirEntry::userInstantiate(bool fromFile) {
  kwDirEntry::userInstantiate(fromFile);
  if (_memType == nullptr) _memType = kwCharMetaField::getGenericMetaFieldSafe();
}

void kwMemoryDirEntry::setMemType(kwMetaField* field) {
  _memType = field;
  if (field == nullptr) return;
  _memTypeSize = field->getTypeSize();
  _memTypeIndex = -1;
  kwObjectRefVector<kwMetaField>& prototypes = kwMetaField::getRegisteredMetaFields();
  for (int i = 0; i < prototypes.getCount(); ++i) {
    // The match is by class, not by address, because the field passed in need not be the
    // registered prototype itself. Without a match the index stays -1.
    if (prototypes[i] != nullptr && prototypes[i]->getMeta() == field->getMeta()) {
      _memTypeIndex = i;
      break;
    }
  }
}

int kwMemoryDirEntry::getElementSize() const {
  if (_memType == nullptr) return 0;
  int size = _memType->getRawSize();
  // A raw size of 8 with `_memTypeSize` 4 gives 4. While `_memTypeSize` is still -1 there is no
  // limit, and the full raw size counts.
  if (!isHandleKind(_memType) && _memTypeSize >= 0 && size > _memTypeSize) size = _memTypeSize;
  return size;
}

kwDirEntry* kwMemoryDirEntry::getSharedEntry(kwDirectory* file) {
  kwObjectList* pool = file != nullptr ? file->getEntryPoolList(getMeta()) : nullptr;
  if (pool == nullptr) return this;
  for (int i = 0; i < pool->_count; ++i) {
    kwMemoryDirEntry* other = static_cast<kwMemoryDirEntry*>(pool->getAt(i));
    if (other == nullptr || other->getMeta() != getMeta()) continue;
    // Kinds are compared by table index alone; `_memType` and `_memTypeSize` take no part. The
    // caller must go on with the returned entry, since on a match this one is not entered in the
    // pool.
    if (other->_memTypeIndex == _memTypeIndex && other->_elementCount == _elementCount &&
        other->_refCounted == _refCounted && other->_memoryPoolHandle == _memoryPoolHandle &&
        other->_alignment == _alignment) {
      return other;
    }
  }
  pool->append(this);
  return this;
}

int kwMemoryDirEntry::instantiate(kwDirectory* file) {
  if (file == nullptr) return 1;
  const int kindCount = file->getFileKindCount();
  // A file with a kind table overrides the current `_memType`; an index past the table's end is a
  // failure. With a negative kind count or index, the kind already set is kept.
  if (kindCount >= 0 && _memTypeIndex >= 0) {
    kwMetaField* kind = _memTypeIndex < kindCount ? file->getFileKind(_memTypeIndex) : nullptr;
    if (kind == nullptr) {
      file->setCriticalFailure();
      return 1;
    }
    _memType = kind;
  }
  if (_memType == nullptr || _elementCount < 0) {
    file->setCriticalFailure();
    return 1;
  }
  // Files of version 10 and older stored a byte count. The element size in
  // the file depends on `_memTypeSize` (a kind's raw size is clamped to its
  // value size), so the size is set before the count is converted.
  const bool byteCount = file->getFileVersion() <= 10 && _memTypeSize == -1;
  _memTypeSize = _memType->getTypeSize();
  if (byteCount) {
    const int fileElementSize = getElementSize();
    // With 4-byte file elements, a stored count of 48 bytes becomes 12 elements.
    if (fileElementSize > 0) _elementCount /= fileElementSize;
  }

  int alignment = _alignment;
  // A negative alignment asks for the kind's own. A stored value of 0 or more is used as it is,
  // except in files up to version 8, where the file translates it first. Whatever is still
  // negative after that becomes 16.
  if (alignment < 0) {
    alignment = _memType->getAlignment();
  } else if (file->getFileVersion() <= 8) {
    alignment = file->getFileAlignment(alignment);
  }
  if (alignment < 0) alignment = 16;
  if (!isPowerOfTwo(alignment)) {
    file->setCriticalFailure();
    file->setEntryObject(_index, nullptr, -1);
    return 1;
  }

  // The product is formed in 64 bits so that a large count cannot wrap before the limit check:
  // 8388608 elements of 16 bytes make 134217728, one above the limit, and fail.
  const int64_t bytes = static_cast<int64_t>(_memTypeSize) * _elementCount;
  if (bytes < 0 || bytes > kMaxBlockBytes) {
    file->setCriticalFailure();
    file->setEntryObject(_index, nullptr, -1);
    return 1;
  }
  // An empty block is a success with a null object; readMemory and readData both accept that null
  // when there are no elements.
  if (bytes == 0) {
    file->setEntryObject(_index, nullptr, alignment);
    return 0;
  }
  // An unknown pool is handled like a failed allocation: both leave the block null and record a
  // null object for the entry.
  kwMemoryPool* pool = kwDirEntryPoolForHandle(_memoryPoolHandle);
  void* block = pool != nullptr ? pool->allocateAligned(static_cast<size_t>(bytes), static_cast<unsigned>(alignment))
                                : nullptr;
  if (block == nullptr) {
    file->setCriticalFailure();
    file->setEntryObject(_index, nullptr, -1);
    return 1;
  }
  std::memset(block, 0, static_cast<size_t>(bytes));
  file->setEntryObject(_index, block, alignment);
  return 0;
}

int kwMemoryDirEntry::readMemory(kwDirectory* file) {
  if (file == nullptr) return 1;
  const int64_t bytes = static_cast<int64_t>(getElementSize()) * _elementCount;
  if (bytes <= 0) return 0;
  // The file bytes must fit the block sized in instantiate. The handle kind's raw size is not
  // limited, so 10 elements of 8 file bytes against a stride of 4 would need 80 bytes in a block
  // of 40, and are refused.
  if (_ref == nullptr || bytes > static_cast<int64_t>(_memTypeSize) * _elementCount) {
    file->setCriticalFailure();
    return 1;
  }
  if (file->readBlock(_ref, static_cast<int>(bytes)) != 0) {
    file->setCriticalFailure();
    return 1;
  }
  return 0;
}

int kwMemoryDirEntry::readData(kwDirectory* file) {
  if (file == nullptr) return 1;
  const int kindCount = file->getFileKindCount();
  kwMetaField* kind = _memType;
  if (kindCount >= 0) {
    kind = (_memTypeIndex >= 0 && _memTypeIndex < kindCount) ? file->getFileKind(_memTypeIndex) : nullptr;
  }
  if (kind == nullptr) {
    file->setCriticalFailure();
    return 1;
  }
  if (_ref == nullptr || _elementCount == 0) return 0;
  const int swap = file->isEndianSwap() ? 1 : 0;
  const int fileSize = getElementSize();
  const int hostSize = _memTypeSize;
  // Plain elements of equal size already lie where they belong, so at most their bytes are swapped
  // in place.
  if (!convertsElements(kind) && fileSize == hostSize) {
    if (swap != 0) kind->swapEndian(_ref, _elementCount);
    return 0;
  }
  // The file form of every element sits packed at the block's start; each
  // is converted into its memory form at the host stride (also for plain
  // kinds whose file form is narrower than their memory form).
  const size_t scratchBytes = static_cast<size_t>(fileSize) * static_cast<size_t>(_elementCount);
  kwMemoryPool* temporary = kwGetMemoryPool(kwPoolIdTemporary);
  uint8_t* scratch = temporary != nullptr ? static_cast<uint8_t*>(temporary->allocate(scratchBytes)) : nullptr;
  if (scratch == nullptr) {
    file->setCriticalFailure();
    return 1;
  }
  // The conversion cannot run in place: with 4 file bytes and a stride of 8, writing element 0
  // would cover bytes 4 to 7, which still hold element 1.
  std::memcpy(scratch, _ref, scratchBytes);
  std::memset(_ref, 0, static_cast<size_t>(hostSize) * static_cast<size_t>(_elementCount));
  kwRefMetaField* reference = kind->getMeta()->isOfType(kwObjectRefMetaField::_classMeta)
                                  ? static_cast<kwRefMetaField*>(kind)
                                  : nullptr;
  const bool counted = reference != nullptr ? reference->_refCounted : false;
  // The kind object does not belong to this entry, so its counted flag is lent this entry's value
  // for the one call and put back afterwards.
  if (reference != nullptr) reference->_refCounted = _refCounted;
  kind->readRawFieldMemBlock(_ref, hostSize, scratch, fileSize, _elementCount, file, swap);
  if (reference != nullptr) reference->_refCounted = counted;
  temporary->free(scratch);
  return 0;
}

void kwMemoryDirEntry::registerForWrite(kwDirectory* file) {
  if (file == nullptr) return;
  // Uses the file element size, as writeMemory does, and not the memory size that getSize reports.
  const int bytes = getElementSize() * _elementCount;
  file->countMemoryForWrite(bytes);
}

int kwMemoryDirEntry::writeMemory(kwDirectory* file) {
  if (file == nullptr || _memType == nullptr) return 1;
  const int fileSize = getElementSize();
  const int64_t bytes = static_cast<int64_t>(fileSize) * _elementCount;
  if (bytes <= 0) return file->writeBlock(nullptr, 0);
  if (_ref == nullptr || bytes > kMaxBlockBytes) return 1;
  const int swap = file->isEndianSwap() ? 1 : 0;
  const bool convert = convertsElements(_memType) || fileSize != _memTypeSize;
  if (!convert && swap == 0) return file->writeBlock(_ref, static_cast<int>(bytes));
  if (convert && swap == 0) {
    // The file may convert the elements itself, straight into its buffer.
    const int written = file->writeElementBlock(_memType, _ref, _elementCount, _memTypeSize, fileSize);
    // A negative result means the file did not take the elements, and the copy below does the work
    // instead.
    if (written >= 0) return written;
  }
  // Converted or swapped elements go through a copy: the block itself is
  // never changed by a write.
  kwMemoryPool* temporary = kwGetMemoryPool(kwPoolIdTemporary);
  uint8_t* copy = temporary != nullptr ? static_cast<uint8_t*>(temporary->allocate(static_cast<size_t>(bytes))) : nullptr;
  if (copy == nullptr) return 1;
  if (convert) {
    const uint8_t* in = static_cast<const uint8_t*>(_ref);
    for (int i = 0; i < _elementCount; ++i) {
      // Reads at the memory stride and writes packed: with a stride of 8 and 4 file bytes, element
      // 2 is read at offset 16 and written at 8. The kind receives the swap flag, so no separate
      // swap follows.
      _memType->writeRawFieldMem(in + static_cast<size_t>(i) * static_cast<size_t>(_memTypeSize),
                                 copy + static_cast<size_t>(i) * static_cast<size_t>(fileSize), file, swap);
    }
  } else {
    std::memcpy(copy, _ref, static_cast<size_t>(bytes));
    _memType->swapEndian(copy, _elementCount);
  }
  const int result = file->writeBlock(copy, static_cast<int>(bytes));
  temporary->free(copy);
  return result;
}

void kwMemoryDirEntry::dump() {
  kwOutput("kwMemoryDirEntry::dump:\n");
  kwDirEntry::dump();
}

}  // namespace Core
