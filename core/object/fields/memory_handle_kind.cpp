/*
 * Implements a field kind whose value is a counted handle on a block that may move unless it is
 * locked. Methods that need the block go through readBlock, which takes a shared lock that the
 * caller must give back with unlockShared. Construction and reset release the handle, a shared
 * copy assigns it, and a deep copy or clone builds a new block in the source block's pool. For
 * files, addValueToDirectory must enter the block first, because writeRawFieldMem saves only its
 * directory index, which readRawFieldMem turns back into a handle.
 */
#include "core/object/fields/memory_handle_kind.h"

#include <cstring>

#include "core/object/fields/directory_services.h"
#include "core/object/handles/memory_handle_context.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/raw_swap.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"

namespace Core {

KW_REGISTER_CLASS(kwMemoryRefHandleMetaField, KW_FIELDS_kwMemoryRefHandleMetaField)

// One kwMemoryHandle | one pointer word in platform files | a 4-byte
// directory index written by the kind | no text form.
const kwKindLayout kwMemoryHandleLayout{sizeof(kwMemoryHandle), alignof(kwMemoryHandle), 4, 1, 4, 4, kwRawForm::kOwn,
                                        nullptr, nullptr, nullptr};

namespace {

// The block of a handle, read under a shared lock (the lock is given back
// at once: the caller only looks at the address and the bytes it copies
// while the block cannot move). False for a null handle or a failed lock.
bool readBlock(const kwMemoryHandle* handle, kwMemory* out) {
  // True means the shared lock is still held, so each caller pairs a true result with exactly one
  // unlockShared; after false there is nothing to unlock. The null test comes first so that a null
  // handle is not locked.
  auto* h = const_cast<kwMemoryHandle*>(handle);
  if (h->isNull() || h->lockShared(out) != 0) return false;
  return true;
}

}  // namespace

// This releases instead of overwriting, so the storage must already hold a zeroed or valid handle
// when it is called.
void kwMemoryRefHandleMetaField::constructField(kwObject* obj) { handleIn(obj)->release(); }
void kwMemoryRefHandleMetaField::resetField(kwObject* obj) { handleIn(obj)->release(); }

void kwMemoryRefHandleMetaField::destructField(kwObject* obj) {
  // Records live in the memory handle context; once it is gone there is
  // nothing left to give back.
  if (kwMemoryHandleContext::findInstance() != nullptr) {
    handleIn(obj)->release();
  } else {
    std::memset(valueIn(obj), 0, sizeof(kwMemoryHandle));
  }
}

void kwMemoryRefHandleMetaField::copyValueShared(kwObject* destination, const kwObject* source) {
  if (handleIn(destination) == handleIn(source)) return;
  *handleIn(destination) = *handleIn(source);
}

void kwMemoryRefHandleMetaField::copyValueDeep(kwObject* destination, const kwObject* source) {
  kwMemoryHandle* to = handleIn(destination);
  const kwMemoryHandle* from = handleIn(source);
  // Two fields on the same record keep sharing it, even in a deep copy; two handles without a
  // record also stop here.
  if (to->getRecord() == from->getRecord()) return;
  kwMemoryHandleContext* context = kwMemoryHandleContext::findInstance();
  // Without a lockable context the bytes cannot be read under a lock, so the deep copy falls back
  // to sharing the record. A null source takes the same path and makes the destination null.
  if (from->isNull() || context == nullptr || !context->isLockable()) {
    copyValueShared(destination, source);
    return;
  }
  kwMemory block;
  if (!readBlock(from, &block)) {
    to->release();
    return;
  }
  kwMemory copy(block.getMemoryPool(), block.getAlignment());
  // The lock is held across the copy because the block could otherwise move while its bytes are
  // read. An empty block skips the copy and counts as success.
  const int failed = block.hasData() ? copy.copyFromInPool(&block, block.getMemoryPool()) : 0;
  const_cast<kwMemoryHandle*>(from)->unlockShared();
  // A failed copy leaves the destination null; it neither keeps its old block nor shares the
  // source's.
  if (failed != 0 || (block.hasData() && !copy.hasData())) {
    to->release();
    return;
  }
  // True hands ownership of the new block to the handle, in contrast to the false passed for
  // loaded file data in readRawFieldMem.
  to->assign(copy, true);
}

void kwMemoryRefHandleMetaField::copyValueClone(kwObject* destination, const kwObject* source) {
  copyValueDeep(destination, source);
}

int kwMemoryRefHandleMetaField::addValueToDirectory(void* value, kwDirectory* directory) {
  auto* handle = static_cast<kwMemoryHandle*>(value);
  if (!isPersistent() || handle == nullptr || handle->isNull()) return -1;
  kwMemory block;
  if (!readBlock(handle, &block)) return -1;
  handle->unlockShared();
  const int alignment = static_cast<int>(block.getAlignment());
  // An alignment of 4 is passed as -1 and others unchanged, so 16 stays 16.
  return kwDirectoryAddMemoryEntry(directory, this, &block, _memType, alignment == 4 ? -1 : alignment, nullptr,
                                   _refCounted);
}

bool kwMemoryRefHandleMetaField::equalBlocks(const kwObject* a, const kwObject* b) {
  const kwMemoryHandle* x = handleIn(a);
  const kwMemoryHandle* y = handleIn(b);
  // The same record is equal without locking. After this test a null handle on either side makes
  // readBlock fail, and the result is false.
  if (x->getRecord() == y->getRecord()) return true;
  kwMemory first;
  kwMemory second;
  if (!readBlock(x, &first)) return false;
  if (!readBlock(y, &second)) {
    // The first lock is already held when the second fails, so it must be given back here.
    const_cast<kwMemoryHandle*>(x)->unlockShared();
    return false;
  }
  const bool equal = first.getSize() == second.getSize() &&
                     (first.getSize() == 0 || std::memcmp(first.getData(), second.getData(), first.getSize()) == 0);
  const_cast<kwMemoryHandle*>(y)->unlockShared();
  const_cast<kwMemoryHandle*>(x)->unlockShared();
  return equal;
}

// The first comparison level asks whether both fields share one record; the other two compare size
// and bytes, so separate copies can be equal there.
bool kwMemoryRefHandleMetaField::isEqual1(const kwObject* a, const kwObject* b) {
  return handleIn(a)->getRecord() == handleIn(b)->getRecord();
}
bool kwMemoryRefHandleMetaField::isEqual2(const kwObject* a, const kwObject* b) { return equalBlocks(a, b); }
bool kwMemoryRefHandleMetaField::isEqual3(const kwObject* a, const kwObject* b) { return equalBlocks(a, b); }

int kwMemoryRefHandleMetaField::writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) {
  const auto* handle = static_cast<const kwMemoryHandle*>(value);
  int32_t n = -1;
  kwMemory block;
  if (directory != nullptr && readBlock(handle, &block)) {
    const_cast<kwMemoryHandle*>(handle)->unlockShared();
    if (block.hasData()) {
      n = kwDirEntryGetIndex(kwDirectoryFindEntryForObject(directory, block.getData()));
      if (n < 0) {
        n = -1;
        kwMetaObject* owner = getParentMetaObject();
        if (owner != nullptr) {
          KW_REPORT_BREAK(kwReportError(
              "%s->%s(%s)->writeRawFieldMem()%p[0] = %p,Not in directory\nDid you modify the object after adding it to the directory ?",
              owner->getName().c_str(), _fieldName.c_str(), getTypeName(), value, block.getData()));
        } else {
          KW_REPORT_BREAK(kwReportError(
              "%s->writeRawFieldMem()%p[0] = %p,Not in directory\nDid you modify an object after adding it to the directory ?",
              getTypeName(), value, block.getData()));
        }
      }
    }
  }
  // A null handle becomes 0xFFFFFFFF, which reads the same in either byte order.
  uint32_t word = static_cast<uint32_t>(n);
  if (swap == 1) word = kwRawSwap32(word);
  std::memcpy(destination, &word, 4);
  return 4;
}

int kwMemoryRefHandleMetaField::readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) {
  auto* handle = static_cast<kwMemoryHandle*>(value);
  // The old handle goes first, so each early return below leaves a null handle. The result is 4 in
  // all cases, which keeps the reader in step with the record.
  handle->release();
  uint32_t word;
  std::memcpy(&word, source, 4);
  if (swap == 1) word = kwRawSwap32(word);
  const auto n = static_cast<int32_t>(word);
  if (directory == nullptr || n < 0 || n >= kwDirectoryGetEntryCount(directory)) return 4;
  kwDirEntry* entry = kwDirectoryGetEntry(directory, n);
  // Only memory entries (they record an element kind) give blocks.
  void* data = entry != nullptr && kwDirEntryGetElementKind(entry) != nullptr ? kwDirEntryGetRef(entry) : nullptr;
  const int size = data != nullptr ? kwDirEntryGetSize(entry) : 0;
  if (data == nullptr || size <= 0 || static_cast<size_t>(size) > kwMemoryMaxSize) return 4;
  const int alignment = kwDirectoryGetEntryAlignment(directory, n);
  // Finds the code whose alignment, 4 << code, is the largest not above the entry's, capped at the
  // maximum code. For 16 the tests 16 >= 8 and 16 >= 16 pass and 16 >= 32 fails, giving code 2.
  // Code and size share one word, hence the size limit above.
  uint32_t code = 0;
  while (code < kwMemoryMaxAlignmentCode && alignment >= (8 << code)) ++code;
  kwMemory block;
  block.setRaw((code << kwMemoryAlignmentShift) | static_cast<uint32_t>(size), data);
  // The block belongs to the loaded file's data: the handle does not own it.
  handle->assign(block, false);
  return 4;
}

}  // namespace Core
