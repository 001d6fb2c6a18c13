/*
 * Picks the matrices of skinned draws out of skeleton palettes into frame memory, and lends
 * identity palettes that last until the next frame reset. A replayed command reaches copyMatrices,
 * which finds or makes one copy per tag and points the attribute at it without giving it
 * ownership. The lending half carves blocks from one buffer and keeps the callers' block addresses
 * in a list. kwResetBlendMatricesFrame joins the two halves: it rotates the shared info, if there
 * is one, and empties the listed blocks. An info that a traversal owns by itself is not rotated
 * here.
 */
#include "render/anim/blend_matrices.h"

#include <cstring>
#include <mutex>

#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "render/attrs/matrix_attrs.h"
#include "render/scene/traversal.h"
#include "render/traversal/common_traversal.h"

namespace Sg {

KW_REGISTER_CLASS(kwBlendMatrixTraversalInfo, KW_FIELDS_kwBlendMatrixTraversalInfo)

namespace {

constexpr int kMatrixStreamBlock = 32768;
constexpr size_t kMatrixBytes = sizeof(Math::kwMatrix44f);
// Lent palettes start at multiples of this size within the buffer, so 64 keeps each start on the
// buffer's 16-byte alignment.
static_assert(kMatrixBytes == 64, "bone matrices are 64 bytes");

kwBlendMatrixTraversalInfo* sharedInfo = nullptr;

// The dynamic palettes (main thread only).
struct DynamicPalettes {
  Core::kwMemory buffer;
  // Bytes asked for since the last reset, including requests the buffer could not hold, so it can
  // exceed the buffer's size.
  unsigned offset = 0;
  // Frame resets leave this alone, so it tells how large a buffer would have held the busiest
  // frame since the last sizing.
  unsigned highWater = 0;
  // Addresses of the callers' own blocks, not of the matrices: a listed block must stay in place
  // until the frame reset or kwForgetDynamicPalette.
  kwMemoryRefList* arrays = nullptr;
  bool setUp = false;
} dynamic;

// The reset comes first because it empties the lent blocks, which may point into the buffer
// released below. Clearing setUp lets kwSetUpBlendMatrices run again later.
void releaseBlendMatrices() {
  kwResetBlendMatricesFrame();
  Core::kwObjectReleaseAndClear(sharedInfo);
  Core::kwObjectReleaseAndClear(dynamic.arrays);
  dynamic.buffer.release();
  dynamic.offset = dynamic.highWater = 0;
  dynamic.setUp = false;
}

}  // namespace

uint64_t kwBlendMatrixTag(const void* node, const void* palette) {
  const uint64_t words[2] = {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)),
                             static_cast<uint64_t>(reinterpret_cast<uintptr_t>(palette))};
  uint8_t bytes[16];
  std::memcpy(bytes, words, sizeof bytes);
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

void kwBlendMatrixTraversalInfo::bindHeap() {
  Core::jqAtomicHeap* heap = kwTraversal::getHeap();
  for (Core::kwStream* s : {_outputMatrices, _outputMatricesBuffered}) {
    // Binds only a stream with neither a heap nor a block, so repeated calls leave a stream in use
    // untouched. If there is no traversal heap yet, nothing happens; copyMatrices tries again
    // before it writes.
    if (s != nullptr && s->_heap == nullptr && s->_head == nullptr && heap != nullptr) {
      s->initialize(heap, kMatrixStreamBlock);
    }
  }
}

void kwBlendMatrixTraversalInfo::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  bindHeap();
  if (_blendMatrixTable != nullptr) _blendMatrixTable->activate(128);
}

void kwBlendMatrixTraversalInfo::userRelease() {
  if (_outputMatrices != nullptr) _outputMatrices->reset();
  if (_outputMatricesBuffered != nullptr) _outputMatricesBuffered->reset();
  Core::kwObjectReleaseAndClear(_blendMatrixTable);
  Core::kwObjectReleaseAndClear(_outputMatrices);
  Core::kwObjectReleaseAndClear(_outputMatricesBuffered);
  Core::kwObject::userRelease();
}

void kwBlendMatrixTraversalInfo::rotate() {
  // With streams A (current) and B, copies made in A survive this call as the buffered stream
  // while B is reset and filled. The next call makes A current again and resets it, so a copy
  // outlives exactly one rotation. The table has to be emptied too, or a tag would lead to last
  // frame's copy.
  Core::kwStream* kept = _outputMatrices;
  _outputMatrices = _outputMatricesBuffered;
  _outputMatricesBuffered = kept;
  if (_outputMatrices != nullptr) _outputMatrices->reset();
  if (_blendMatrixTable != nullptr) _blendMatrixTable->clear();
}

void kwBlendMatrixTraversalInfo::copyMatrices(Attrs::kwBlendMatricesAttr* attr, const Math::kwMatrix44f* palette,
                                              int paletteLength, const int* begin, const int* end) {
  if (attr == nullptr || _blendMatrixTable == nullptr || _outputMatrices == nullptr) return;
  // A null or reversed range gives n = 0, for which the end of the method sets a null cache and a
  // count of 0.
  const int64_t n = begin != nullptr && end != nullptr && end > begin ? end - begin : 0;
  const unsigned hash = kwUnsignedLongRawRefHashTable::hashKey(attr->_tag);
  void* found = nullptr;
  // A hit skips both the index check and the copy, while the size and count set below come from
  // this call's range. Calls sharing a tag between two rotations therefore have to pass the same
  // index list.
  if (!_blendMatrixTable->lookupWithHash(attr->_tag, hash, found)) {
    // Every index must lie within the palette.
    for (int64_t i = 0; i < n; ++i) {
      if (palette == nullptr || begin[i] < 0 || begin[i] >= paletteLength) {
        if (!_indexReported) {
          Core::kwReportError("Blend matrices: matrix %d of a palette of %d; the geometry draws without matrices",
                              begin[i], palette != nullptr ? paletteLength : 0);
          _indexReported = true;
        }
        return;
      }
    }
    bindHeap();
    Core::kwStream* s = _outputMatrices;
    // The spare 16 bytes cover rounding the start up to a 16-byte boundary, which skips at most
    // 15. Three matrices need 192 + 16 = 208 bytes; from an address ending in hex 8, the copy
    // starts 8 bytes on and the write head advances by 200.
    const size_t need = static_cast<size_t>(n) * kMatrixBytes + 16;
    if (s->_writeHead == nullptr || s->_writeHead + need > s->_writeChunkEnd) s->allocateBlock();
    // A fresh block can still be too small for a long index list, so the fit is tested again: one
    // copy has to be contiguous.
    if (s->_outOfMemory || s->_writeHead == nullptr || s->_writeHead + need > s->_writeChunkEnd) return;
    auto address = reinterpret_cast<uintptr_t>(s->_writeHead);
    address = (address + 15) & ~static_cast<uintptr_t>(15);
    auto* copy = reinterpret_cast<Math::kwMatrix44f*>(address);
    _blendMatrixTable->insert(attr->_tag, copy, hash);
    for (int64_t i = 0; i < n; ++i) std::memcpy(&copy[i], &palette[begin[i]], kMatrixBytes);
    s->_writeHead = reinterpret_cast<uint8_t*>(copy) + static_cast<size_t>(n) * kMatrixBytes;
    found = copy;
  }
  // The attribute is a walk copy of its prototype: its cache is never freed.
  attr->_matrixCache.setNotOwned(n > 0 ? found : nullptr, static_cast<size_t>(n) * kMatrixBytes);
  attr->_currentMatrixCount = static_cast<uint32_t>(n);
}

void kwReplayBlendMatrixCommand(kwTraversalInstance* instance, Core::kwStream* stream) {
  void* attr = nullptr;
  void* palette = nullptr;
  void* begin = nullptr;
  void* end = nullptr;
  uint32_t length = 0;
  // The operands are all consumed before the checks below can return, so the stream stands at the
  // next command even when no info takes this one.
  if (!kwTraversalInstance::readPointer(stream, &attr) || !kwTraversalInstance::readPointer(stream, &palette) ||
      !kwTraversalInstance::readPointer(stream, &begin) || !kwTraversalInstance::readPointer(stream, &end) ||
      !kwTraversalInstance::readWord(stream, &length)) {
    return;
  }
  kwTraversal* traversal = instance != nullptr ? instance->_traversal : nullptr;
  if (traversal == nullptr || !traversal->isOfType(kwCommonTraversal::getClassMetaSafe())) return;
  kwBlendMatrixTraversalInfo* info = static_cast<kwCommonTraversal*>(traversal)->_blendMatrixTraversalInfo;
  if (info == nullptr) return;
  info->copyMatrices(static_cast<Attrs::kwBlendMatricesAttr*>(attr), static_cast<const Math::kwMatrix44f*>(palette),
                     static_cast<int>(length), static_cast<const int*>(begin), static_cast<const int*>(end));
}

kwBlendMatrixTraversalInfo* kwGetSharedBlendMatrixInfo() { return sharedInfo; }

void kwSetSharedBlendMatrices(bool on) {
  // Turning it on twice keeps the existing info and its cache. Turning it off gives up only the
  // reference held here, so a traversal that took its own keeps the object alive.
  if (on && sharedInfo == nullptr) {
    sharedInfo = static_cast<kwBlendMatrixTraversalInfo*>(
        kwBlendMatrixTraversalInfo::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdStatic)));
  } else if (!on) {
    Core::kwObjectReleaseAndClear(sharedInfo);
  }
}

void kwSetDynamicPaletteBufferSize(int bytes) {
  // Lent blocks may point into the old buffer, so they are taken back before it is released.
  kwResetBlendMatricesFrame();
  dynamic.buffer.release();
  dynamic.highWater = 0;
  if (dynamic.arrays == nullptr) {
    dynamic.arrays = kwMemoryRefList::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdStatic));
  }
  if (bytes <= 0) return;
  if (dynamic.buffer.allocateAligned(static_cast<size_t>(bytes), 16, Core::kwGetMemoryPool(Core::kwPoolIdStatic)) != 0) {
    Core::kwReportError("Blend matrices: no memory for a dynamic palette buffer of %d bytes", bytes);
    return;
  }
  if (dynamic.arrays != nullptr) dynamic.arrays->setCapacity(1000);
}

void kwSetUpBlendMatrices() {
  if (dynamic.setUp) return;
  dynamic.setUp = true;
  bool shared = false;
  int bytes = 0;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) {
    registry->getBool("Sg/@useSharedBlendMatrices", shared);
    registry->getInt("Sg/@dynamicBoneBlendMatricesBufferSize", bytes);
  }
  kwSetSharedBlendMatrices(shared);
  kwSetDynamicPaletteBufferSize(bytes);
  Core::kwAddShutdownCallback(&releaseBlendMatrices);
}

kwBlendMatrixTraversalInfo* kwMakeBlendMatrixInfoFor(Core::kwMemoryPool* pool) {
  if (sharedInfo != nullptr) {
    Core::kwObjectAddRef(sharedInfo);
    return sharedInfo;
  }
  return static_cast<kwBlendMatrixTraversalInfo*>(kwBlendMatrixTraversalInfo::getClassMetaSafe()->createInstance(pool));
}

void kwAllocateDynamicPalette(Core::kwMemory& block, int count) {
  if (block.hasData() || count <= 0) return;
  const uint64_t start = dynamic.offset;
  const uint64_t bytes = static_cast<uint64_t>(count) * kMatrixBytes;
  const uint64_t offset = start + bytes;
  // Clamping keeps the offset from wrapping to a small value, which would lend the same bytes
  // twice in a frame. A clamped offset lies past any buffer, since buffer sizes come from an int.
  const unsigned narrowed = offset > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned>(offset);
  if (narrowed > dynamic.highWater) dynamic.highWater = narrowed;
  // With a 256-byte buffer, 3 matrices take bytes 0 to 191. Two more would end at 320, so they
  // come from the pool, yet the offset still moves to 320. A single matrix after that would end at
  // 384 and goes to the pool as well.
  if (dynamic.buffer.hasData() && dynamic.buffer.getSize() >= offset) {
    block.setNotOwned(static_cast<uint8_t*>(dynamic.buffer.getData()) + start, static_cast<size_t>(bytes));
  } else if (block.allocateAligned(static_cast<size_t>(bytes), 16, Core::kwGetMemoryPool(Core::kwPoolIdDefault)) != 0) {
    dynamic.offset = narrowed;
    return;
  }
  dynamic.offset = narrowed;
  auto* m = static_cast<Math::kwMatrix44f*>(block.getData());
  for (int i = 0; i < count; ++i) m[i].makeIdentity();
  if (dynamic.arrays == nullptr) {
    dynamic.arrays = kwMemoryRefList::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdStatic));
  }
  if (dynamic.arrays != nullptr) dynamic.arrays->append(&block);
}

void kwForgetDynamicPalette(Core::kwMemory& block) {
  if (dynamic.arrays == nullptr) return;
  // Going backwards keeps the indices still to be visited valid after a removal. The block's
  // memory is left to its owner, and its bytes stay counted in the offset.
  for (int i = dynamic.arrays->getCount() - 1; i >= 0; --i) {
    if ((*dynamic.arrays)[i] == &block) dynamic.arrays->removeSpace(i, 1, static_cast<int>(sizeof(Core::kwMemory*)));
  }
}

void kwResetBlendMatricesFrame() {
  if (sharedInfo != nullptr) sharedInfo->rotate();
  dynamic.offset = 0;
  if (dynamic.arrays == nullptr) return;
  for (int i = 0; i < dynamic.arrays->getCount(); ++i) {
    // Frees memory that came from the pool, but merely lets go of a view into the buffer.
    if (Core::kwMemory* block = (*dynamic.arrays)[i]) block->release();
  }
  dynamic.arrays->setCount(0);
}

unsigned kwGetDynamicPaletteOffset() { return dynamic.offset; }
unsigned kwGetDynamicPaletteHighWater() { return dynamic.highWater; }
int kwGetDynamicPaletteCount() { return dynamic.arrays != nullptr ? dynamic.arrays->getCount() : 0; }
const void* kwGetDynamicPaletteBuffer() { return dynamic.buffer.getData(); }

}  // namespace Sg
