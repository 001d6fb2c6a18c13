#include "render/scene/traversal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include <sys/mman.h>

#include "core/object/fields/vector_kind.h"
#include "core/object/meta/inherited_meta_class.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/atomic_heap.h"
#include "render/scene/scene_containers.h"
#include "render/scene/traversal_clock.h"
#include "render/scene/traversal_job_scheduler.h"

using namespace Core;

namespace Sg {

namespace {

using kwNodePropertiesVector = kwVector<kwTraversalNodeProperties>;

// The traversal classes in registration order with their traversal metas:
// the class's own meta, or, for a class whose meta was made as a plain
// placeholder by a reference before it registered, one kept here for it.
struct TraversalClass {
  kwMetaObject* cls = nullptr;
  kwTraversalMetaObject* meta = nullptr;
  bool owned = false;  // a kept meta (counted)
};

std::vector<TraversalClass>& traversalClasses() {
  static std::vector<TraversalClass> classes;
  return classes;
}

TraversalClass* findEntry(const kwMetaObject* meta) {
  if (meta == nullptr) return nullptr;
  for (TraversalClass& c : traversalClasses()) {
    if (c.cls == meta || c.meta == meta) return &c;
  }
  return nullptr;
}

kwTraversalMetaObject* findClass(const kwMetaObject* meta) {
  TraversalClass* c = findEntry(meta);
  return c != nullptr ? c->meta : nullptr;
}

int lowerBound(const kwNodePropertiesVector& list, int nodeId) {
  const kwTraversalNodeProperties* at = std::lower_bound(
      list.begin(), list.end(), nodeId, [](const kwTraversalNodeProperties& e, int id) { return e._nodeId < id; });
  return static_cast<int>(at - list.begin());
}

bool hasEntry(const kwNodePropertiesVector& list, int nodeId) {
  const int at = lowerBound(list, nodeId);
  return at < list.getCount() && list[at]._nodeId == nodeId;
}

// Counts changes of the registered handlers and node classes: a table built
// before the last change is built again.
std::atomic<uint32_t> handlerGeneration{1};

void store(kwNodePropertiesVector& list, const kwTraversalNodeProperties& entry) {
  handlerGeneration.fetch_add(1, std::memory_order_acq_rel);
  const int at = lowerBound(list, entry._nodeId);
  if (at < list.getCount() && list[at]._nodeId == entry._nodeId) {
    list[at] = entry;
  } else if (list.insert(at, entry) != 0) {
    kwReportError("Sg: no memory for the node properties of a traversal class");
  }
}

// Into the class and down its derived classes, stopping at those that hold
// an entry of their own for the node class (their subtree keeps theirs).
void propagate(kwTraversalMetaObject* k, const kwTraversalNodeProperties& entry) {
  TraversalClass* self = findEntry(k);
  if (self == nullptr) return;
  store(k->_propagatedNodeProperties, entry);
  std::vector<kwTraversalMetaObject*> children;
  for (const TraversalClass& c : traversalClasses()) {
    if (c.cls->getParent() == self->cls && !c.meta->_root) children.push_back(c.meta);
  }
  for (kwTraversalMetaObject* child : children) {
    if (!hasEntry(child->_nodeProperties, entry._nodeId)) propagate(child, entry);
  }
}

int doNothing(kwTraversalInstance*, kwNode*) { return kTraversalContinue; }

int walkGroup(kwTraversalInstance* instance, kwNode* node) {
  return instance->traverseChildren(static_cast<kwGroup*>(node)->_childList);
}

void addNodeClass(kwMetaObject* meta) {
  kwTraversalMetaObject* base = findClass(kwTraversal::_classMeta);
  if (base == nullptr) return;
  kwTraversalNodeProperties entry;
  entry._nodeId = meta->_id;
  entry._parentId = meta == kwNode::_classMeta || meta->getParent() == nullptr ? -1 : meta->getParent()->_id;
  if (hasEntry(base->_nodeProperties, entry._nodeId)) return;
  store(base->_nodeProperties, entry);
  propagate(base, entry);
  if (meta == kwNode::_classMeta) kwTraversal::registerNodeHandler(meta, &doNothing, base);
  if (meta == kwGroup::_classMeta) kwTraversal::registerNodeHandler(meta, &walkGroup, base);
}

// The traversal meta of a meta object that is one.
kwTraversalMetaObject* asTraversalMeta(const kwMetaObject* meta) {
  // The class of the meta object itself (a meta's isOfType asks about the
  // class it describes).
  kwMetaObject* metaClass = meta != nullptr ? meta->getMeta() : nullptr;
  if (metaClass == nullptr || kwTraversalMetaObject::_classMeta == nullptr ||
      !metaClass->isOfType(kwTraversalMetaObject::_classMeta)) {
    return nullptr;
  }
  return const_cast<kwTraversalMetaObject*>(static_cast<const kwTraversalMetaObject*>(meta));
}

void addTraversalClass(kwMetaObject* meta) {
  if (findEntry(meta) != nullptr || (meta->isAbstract() && meta != kwTraversal::_classMeta)) return;
  TraversalClass entry;
  entry.cls = meta;
  entry.meta = asTraversalMeta(meta);
  if (entry.meta == nullptr) {
    entry.meta = static_cast<kwTraversalMetaObject*>(
        kwTraversalMetaObject::getClassMetaSafe()->createInstance(kwGetMemoryPool(kwPoolIdMetaData)));
    if (entry.meta == nullptr) {
      kwReportError("Sg: no memory for the node properties of the traversal class %s", meta->getName().c_str());
      return;
    }
    entry.owned = true;
  }
  kwTraversalMetaObject* self = entry.meta;
  if (meta == kwTraversal::_classMeta) self->_root = true;
  if (meta->_id < 0) meta->_id = kwTraversal::_traversalTypeIndex++;
  self->_id = meta->_id;
  traversalClasses().push_back(entry);
  if (self->_root) return;
  kwTraversalMetaObject* parent = findClass(meta->getParent());
  if (parent == nullptr) return;
  const kwNodePropertiesVector& inherited = parent->_propagatedNodeProperties;
  for (int i = 0; i < inherited.getCount(); ++i) {
    const kwTraversalNodeProperties e = inherited[i];
    if (!hasEntry(self->_nodeProperties, e._nodeId)) store(self->_propagatedNodeProperties, e);
  }
}

void onMetaRegistered(kwMetaObject* meta) {
  if (meta == nullptr) return;
  if (kwNode::_classMeta != nullptr && meta->isOfType(kwNode::_classMeta)) addNodeClass(meta);
  if (kwTraversal::_classMeta != nullptr && meta->isOfType(kwTraversal::_classMeta)) addTraversalClass(meta);
}

void markTraversalMetaInherited(kwMetaObject*) { kwSetInheritedMetaClass(&kwTraversalMetaObject::_classMeta); }

// The command list (`_cmdFunctions`): made on first use in the static
// pool, released at shut-down.
kwTraversalCmdFunctionList* commandList() {
  if (kwTraversal::_cmdFunctions == nullptr) {
    kwTraversal::_cmdFunctions = static_cast<kwTraversalCmdFunctionList*>(
        kwTraversalCmdFunctionList::getClassMetaSafe()->createInstance(kwGetMemoryPool(kwPoolIdStatic)));
  }
  return kwTraversal::_cmdFunctions;
}

// Grows the list to count entries, the new ones null.
bool growCommandList(kwTraversalCmdFunctionList* list, int count) {
  const int old = list->getCount();
  if (count <= old) return true;
  if (list->setCount(count) != 0) return false;
  for (int i = old; i < count; ++i) (*list)[i] = nullptr;
  return true;
}

void releaseCommandList() {
  kwObjectReleaseAndClear(kwTraversal::_cmdFunctions);
  for (TraversalClass& c : traversalClasses()) {
    if (c.owned) kwObjectRelease(c.meta);
  }
  traversalClasses().clear();
  kwTraversal::_traversalTypeIndex = 0;
}

// The deferred walk: a node address (and the state record, read by the
// instance) replayed on the traversal's cpu instance.
void deferredWalk(kwTraversalInstance* instance, kwStream* stream) {
  void* node = nullptr;
  if (!kwTraversalInstance::readPointer(stream, &node)) return;
  kwTraversal* traversal = instance->_traversal;
  if (traversal == nullptr || node == nullptr) return;
  if (traversal->_cpuInstance == nullptr) {
    traversal->_cpuInstance = traversal->createInstance();
    if (traversal->_cpuInstance == nullptr) return;
    traversal->_cpuInstance->beginTraversal();
  }
  traversal->_cpuInstance->readState(stream);
  traversal->_cpuInstance->traverseNode(static_cast<kwNode*>(node));
}

// One area of the block heap: address space mapped without reserving
// memory, laid out as a buddy heap that hands out its lowest blocks first,
// so a frame commits the pages of the blocks it takes.
struct TraversalHeapArea {
  std::unique_ptr<jqAtomicHeap> heap;
  void* memory = nullptr;
  size_t bytes = 0;
  void* levelData = nullptr;
  void* ownerData = nullptr;
  // Set when an allocation found the area full, cleared when a block goes
  // back to it: a walk then asks the areas that have room first.
  std::atomic<bool> full{false};

  ~TraversalHeapArea() {
    heap.reset();
    if (memory != nullptr) munmap(memory, bytes);
    ::operator delete (levelData, std::align_val_t{128});
    ::operator delete (ownerData, std::align_val_t{64});
  }
  bool holds(const void* chunk) const {
    const auto* at = static_cast<const uint8_t*>(chunk);
    const auto* base = static_cast<const uint8_t*>(memory);
    return at >= base && at < base + bytes;
  }
  // Lays `size` bytes out in blocks of blockSize (blockCount of them, for
  // the reports). 1 (reported) when it cannot be had.
  int layOut(size_t size, int blockSize, int blockCount) {
    const size_t levelBytes = jqAtomicHeap::GetBitmapStorageSize(size, static_cast<size_t>(blockSize));
    if (levelBytes == 0) {
      kwReportError("Traversal heap: %zu bytes in blocks of %d cannot be laid out", size, blockSize);
      return 1;
    }
    void* area = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) {
      kwReportError("Traversal heap: no address space for %d blocks of %d bytes (\"Sg/@traversalBlockCount\")",
                    blockCount, blockSize);
      return 1;
    }
    memory = area;
    bytes = size;
    levelData = ::operator new (levelBytes, std::align_val_t{128});
    heap = std::make_unique<jqAtomicHeap>();
    if (heap->Init(memory, size, static_cast<size_t>(blockSize), levelData) != 0) return 1;
    // Jobs write their output into blocks the calling thread frees when it
    // recycles the walk: each block goes back to the thread that wrote it.
    const size_t ownerBytes = jqAtomicHeap::GetOwnerStorageSize(size, static_cast<size_t>(blockSize));
    ownerData = ::operator new (ownerBytes, std::align_val_t{64});
    return heap->SetOwnerStorage(ownerData, ownerBytes) != 0 ? 1 : 0;
  }
};

// The block heap every walk writes into: its first area is laid out from
// the settings ("Sg/@traversalBlockCount" blocks of "Sg/@traversalBlockSize"
// bytes). Without the count in the settings the heap is sized from the
// scene: a walk that finds no room adds an area as large as the heap so
// far (up to the heap's limits) and goes on, so the heap grows to what the
// loaded levels' walks need within a frame or two of their loading; with
// the count given the heap keeps that size. Areas are added while walks
// run and stay until the heap is laid out again: the walks' chunks come
// from the newest area with room, and go back to the area that holds them.
struct TraversalHeap {
  static constexpr int kMostAreas = 24;
  std::unique_ptr<TraversalHeapArea> areas[kMostAreas];
  std::atomic<int> areaCount{0};
  std::atomic<int64_t> totalBytes{0};
  int blockSize = 0;
  std::atomic<int> blockCount{0};
  // Cleared when an area could not be had: the heap keeps what it has.
  std::atomic<bool> sizedFromScene{false};
  std::mutex growLock;
  // The first walk that ran out of it reports; the rest of the run is quiet.
  std::atomic<bool> exhaustionReported{false};
  // The traversals' shares (see kwTraversal::setHeapShareName) and the
  // most the heap keeps for one. A chunk past a share is taken under the
  // lock, so that two walks past theirs cannot both take the last bytes
  // the heap keeps for the others.
  std::mutex shareLock;
  std::vector<kwTraversalHeapShare*> shares;
  std::atomic<int64_t> fairBytes{0};

  jqAtomicHeap* first() const { return areaCount.load(std::memory_order_acquire) > 0 ? areas[0]->heap.get() : nullptr; }
  int64_t bytesInUse() const {
    int64_t used = 0;
    const int count = areaCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) used += static_cast<int64_t>(areas[i]->heap->GetBytesInUse());
    return used;
  }
  // A chunk from the newest area with room (then from any).
  void* allocate(size_t size, size_t alignment) {
    const int count = areaCount.load(std::memory_order_acquire);
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = count - 1; i >= 0; --i) {
        TraversalHeapArea& area = *areas[i];
        if (pass == 0 && area.full.load(std::memory_order_relaxed)) continue;
        if (void* chunk = jqHeapAlloc(area.heap.get(), size, alignment)) {
          if (pass == 1) area.full.store(false, std::memory_order_relaxed);
          return chunk;
        }
        area.full.store(true, std::memory_order_relaxed);
      }
    }
    return nullptr;
  }
  // Gives a chunk back to its area; false when no area holds it.
  bool free(void* chunk) {
    const int count = areaCount.load(std::memory_order_acquire);
    for (int i = count - 1; i >= 0; --i) {
      TraversalHeapArea& area = *areas[i];
      if (!area.holds(chunk)) continue;
      jqHeapFree(area.heap.get(), chunk);
      if (area.full.load(std::memory_order_relaxed)) area.full.store(false, std::memory_order_relaxed);
      return true;
    }
    return false;
  }
  // A heap sized from the scene adds an area when no other walk added one
  // since it held `seenBytes`; true when the heap has grown since then.
  bool grow(int64_t seenBytes) {
    if (!sizedFromScene.load(std::memory_order_relaxed)) return false;
    std::lock_guard<std::mutex> hold(growLock);
    const int64_t total = totalBytes.load(std::memory_order_acquire);
    if (total != seenBytes) return true;
    const int count = areaCount.load(std::memory_order_relaxed);
    const int64_t most = std::min(kwTraversal::kMaxHeapBytes, int64_t{kwTraversal::kMaxHeapBlocks} * blockSize);
    const int64_t add = std::min(total, most - total) / blockSize * blockSize;
    if (count >= kMostAreas || add <= 0) return false;
    auto area = std::make_unique<TraversalHeapArea>();
    const int blocks = static_cast<int>(add / blockSize);
    if (area->layOut(static_cast<size_t>(add), blockSize, blockCount.load(std::memory_order_relaxed) + blocks) != 0) {
      sizedFromScene.store(false, std::memory_order_relaxed);
      return false;
    }
    areas[count] = std::move(area);
    areaCount.store(count + 1, std::memory_order_release);
    blockCount.fetch_add(blocks, std::memory_order_relaxed);
    totalBytes.store(total + add, std::memory_order_release);
    std::lock_guard<std::mutex> shareHold(shareLock);
    updateFairBytes();
    return true;
  }
  // The fair part (under shareLock): the heap is filled up to one level,
  // each share taking its need or the level when less, so that walks that
  // need little keep all of it and the rest is split evenly between the
  // walks that need more. Every need fits: the whole heap.
  void updateFairBytes() {
    std::vector<int64_t> needs;
    needs.reserve(shares.size());
    for (const kwTraversalHeapShare* share : shares) needs.push_back(share->need());
    std::sort(needs.begin(), needs.end());
    int64_t left = totalBytes.load(std::memory_order_relaxed);
    int64_t level = left;
    for (size_t i = 0; i < needs.size(); ++i) {
      const auto others = static_cast<int64_t>(needs.size() - i);
      if (needs[i] > left / others) {
        level = left / others;
        break;
      }
      left -= needs[i];
    }
    fairBytes.store(level, std::memory_order_relaxed);
  }
  ~TraversalHeap() { release(); }
  void release() {
    const int count = areaCount.exchange(0, std::memory_order_acq_rel);
    for (int i = count - 1; i >= 0; --i) areas[i].reset();
    totalBytes = 0;
    blockSize = 0;
    blockCount = 0;
    sizedFromScene = false;
  }
};

TraversalHeap& traversalHeap() {
  static TraversalHeap heap;
  return heap;
}

int liveInstances = 0;

constexpr int kDefaultBlockSize = kwTraversal::kDefaultHeapBlockSize;
constexpr int kDefaultBlockCount = kwTraversal::kDefaultHeapBlockCount;

void setUpTraversal() {
  addTraversalClass(kwTraversal::_classMeta);
  kwNode::getClassMetaSafe();
  kwGroup::getClassMetaSafe();
  if (kwTraversalCmdFunctionList* list = commandList()) growCommandList(list, 4);
  kwTraversal::setCommandFunction(kTraversalCmdDeferredWalk, &deferredWalk);
  // Node classes are numbered before this callback sees them, whichever
  // registered first.
  kwNode::installNodeClassCallback();
  kwAddMetaObjectCallback(&onMetaRegistered);
  int size = kDefaultBlockSize;
  int count = kDefaultBlockCount;
  bool countGiven = false;
  if (kwRegistry* registry = kwRegistry::getCurrent()) {
    registry->getInt("Sg/@traversalBlockSize", size);
    countGiven = registry->getInt("Sg/@traversalBlockCount", count) == 0;
  }
  if (kwTraversal::initializeHeap(size, count, !countGiven) != 0) {
    kwTraversal::initializeHeap(kDefaultBlockSize, kDefaultBlockCount, !countGiven);
  }
}

}  // namespace

// ---- kwTraversal: registration services

void kwTraversal::registerNodeHandler(kwMetaObject* nodeClass, kwTraversalFunction function,
                                      kwMetaObject* traversalClass) {
  if (nodeClass == nullptr) return;
  if (traversalClass == nullptr) traversalClass = getClassMetaSafe();
  kwTraversalMetaObject* k = findClass(traversalClass);
  if (k == nullptr) return;
  kwTraversalNodeProperties entry;
  entry._nodeId = nodeClass->_id;
  entry._parentId =
      nodeClass == kwNode::_classMeta || nodeClass->getParent() == nullptr ? -1 : nodeClass->getParent()->_id;
  entry._traversalPriority = static_cast<int16_t>(traversalClass->_id);
  entry._cpuFunction = function;
  store(k->_nodeProperties, entry);
  propagate(k, entry);
}

kwTraversalMetaObject* kwTraversal::getTraversalMeta(const kwMetaObject* meta) {
  if (kwTraversalMetaObject* known = findClass(meta)) return known;
  return asTraversalMeta(meta);
}

const kwVector<kwTraversalNodeProperties>* kwTraversal::getPropagatedNodeProperties(const kwMetaObject* meta) {
  kwTraversalMetaObject* c = findClass(meta);
  return c != nullptr ? &c->_propagatedNodeProperties : nullptr;
}

int kwTraversal::getNodeTypeCount() {
  kwTraversalMetaObject* c = findClass(getClassMetaSafe());
  if (c == nullptr || c->_nodeProperties.isEmpty()) return 0;
  return c->_nodeProperties[c->_nodeProperties.getCount() - 1]._nodeId + 1;
}

void kwTraversal::setCommandFunction(int index, kwTraversalCmdFunction function) {
  kwTraversalCmdFunctionList* list = index >= 0 ? commandList() : nullptr;
  if (list == nullptr || !growCommandList(list, index + 1)) return;
  (*list)[index] = function;
}

kwTraversalCmdFunction kwTraversal::getCommandFunction(uint32_t index) {
  const kwTraversalCmdFunctionList* list = _cmdFunctions;
  return list != nullptr && index < static_cast<uint32_t>(list->getCount()) ? (*list)[static_cast<int>(index)] : nullptr;
}

int kwTraversal::getCommandFunctionCount() { return _cmdFunctions != nullptr ? _cmdFunctions->getCount() : 0; }

int kwTraversal::initializeHeap(int blockSize, int blockCount, bool sizedFromScene) {
  const bool powerOfTwo = blockSize > 0 && (blockSize & (blockSize - 1)) == 0;
  const bool fits = blockCount >= 1 && blockCount <= kMaxHeapBlocks &&
                    static_cast<int64_t>(blockSize) * blockCount <= kMaxHeapBytes;
  if (!powerOfTwo || blockSize < 256 || blockSize > (1 << 20) || !fits) {
    kwReportError(
        "Traversal heap: %d blocks of %d bytes refused (\"Sg/@traversalBlockSize\" a power of two from 256 "
        "to 1048576, \"Sg/@traversalBlockCount\" from 1 to %d, at most %lld bytes in all)",
        blockCount, blockSize, kMaxHeapBlocks, static_cast<long long>(kMaxHeapBytes));
    return 1;
  }
  if (liveInstances > 0) {
    kwReportError("Traversal heap: not rebuilt while walks hold its blocks");
    return 1;
  }
  TraversalHeap& h = traversalHeap();
  h.release();
  const size_t bytes = static_cast<size_t>(blockSize) * static_cast<size_t>(blockCount);
  auto area = std::make_unique<TraversalHeapArea>();
  if (area->layOut(bytes, blockSize, blockCount) != 0) return 1;
  h.areas[0] = std::move(area);
  h.blockSize = blockSize;
  h.blockCount = blockCount;
  h.sizedFromScene = sizedFromScene;
  h.totalBytes = static_cast<int64_t>(bytes);
  h.areaCount.store(1, std::memory_order_release);
  h.exhaustionReported = false;
  {
    std::lock_guard<std::mutex> lock(h.shareLock);
    h.updateFairBytes();
  }
  return 0;
}

int kwTraversal::getHeapBlockSize() { return traversalHeap().blockSize; }

int kwTraversal::getHeapBlockCount() { return traversalHeap().blockCount.load(std::memory_order_relaxed); }

bool kwTraversal::isHeapSizedFromScene() { return traversalHeap().sizedFromScene.load(std::memory_order_relaxed); }

int64_t kwTraversal::getHeapBytesInUse() { return traversalHeap().bytesInUse(); }

void kwTraversal::reportHeapExhausted(const char* walk) {
  TraversalHeap& h = traversalHeap();
  if (h.exhaustionReported.exchange(true)) return;
  kwReportError(
      "Traversal heap: the walks of a frame need more than its %d blocks of %d bytes; the walk of \"%s\" ran out of "
      "its share and what it drew is not drawn in that frame, the other walks keep their shares and draw, and the "
      "run ends with status 1 (raise \"Sg/@traversalBlockCount\"; reported once)",
      h.blockCount.load(std::memory_order_relaxed), h.blockSize,
      walk != nullptr && walk[0] != '\0' ? walk : "a scene walk");
}

// ---- kwTraversalHeapShare

kwTraversalHeapShare::kwTraversalHeapShare() {
  TraversalHeap& h = traversalHeap();
  std::lock_guard<std::mutex> lock(h.shareLock);
  h.shares.push_back(this);
  h.updateFairBytes();
}

kwTraversalHeapShare::~kwTraversalHeapShare() {
  TraversalHeap& h = traversalHeap();
  std::lock_guard<std::mutex> lock(h.shareLock);
  h.shares.erase(std::remove(h.shares.begin(), h.shares.end(), this), h.shares.end());
  h.updateFairBytes();
}

int64_t kwTraversalHeapShare::unmetReserve(int64_t fair) const {
  if (_refused.load(std::memory_order_relaxed)) return 0;
  return std::max<int64_t>(0, reserve(fair) - _held.load(std::memory_order_relaxed));
}

int64_t kwTraversalHeapShare::need() const {
  // What the walk before needed, or more when this frame's walk took more.
  return std::max(_demand.load(std::memory_order_relaxed), _peak.load(std::memory_order_relaxed));
}

int64_t kwTraversalHeapShare::reserve(int64_t fair) const { return std::min(fair, need()); }

void kwTraversalHeapShare::beginWalk() {
  const int64_t held = _held.load(std::memory_order_relaxed);
  _demand.store(_refused.load(std::memory_order_relaxed) ? std::numeric_limits<int64_t>::max()
                                                         : _peak.load(std::memory_order_relaxed),
                std::memory_order_relaxed);
  _peak.store(held, std::memory_order_relaxed);
  _refused.store(false, std::memory_order_relaxed);
  TraversalHeap& h = traversalHeap();
  std::lock_guard<std::mutex> lock(h.shareLock);
  h.updateFairBytes();
}

void* kwTraversalHeapShare::allocate(jqAtomicHeap* heap, size_t size, size_t alignment) {
  TraversalHeap& h = traversalHeap();
  // A heap of the caller's own is not the walks' to share.
  if (heap == nullptr || heap != h.first()) return jqHeapAlloc(heap, size, alignment);
  const auto bytes = static_cast<int64_t>(size);
  void* chunk = nullptr;
  for (;;) {
    const int64_t total = h.totalBytes.load(std::memory_order_acquire);
    const int64_t fair = h.fairBytes.load(std::memory_order_relaxed);
    if (!_refused.load(std::memory_order_relaxed) &&
        _held.load(std::memory_order_relaxed) + bytes <= reserve(fair)) {
      // Within the share: the heap keeps these bytes for it.
      chunk = h.allocate(size, alignment);
    } else {
      std::lock_guard<std::mutex> lock(h.shareLock);
      int64_t kept = 0;
      for (const kwTraversalHeapShare* other : h.shares) {
        if (other != this) kept += other->unmetReserve(fair);
      }
      if (total - h.bytesInUse() >= bytes + kept) chunk = h.allocate(size, alignment);
    }
    // A heap sized from the scene grows rather than refuse the walk.
    if (chunk != nullptr || !h.grow(total)) break;
  }
  if (chunk == nullptr) {
    _refused.store(true, std::memory_order_relaxed);
    return nullptr;
  }
  const int64_t held = _held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  int64_t peak = _peak.load(std::memory_order_relaxed);
  while (held > peak && !_peak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
  }
  return chunk;
}

void kwTraversalHeapShare::free(jqAtomicHeap* heap, void* chunk, size_t size) {
  if (chunk == nullptr) return;
  if (!traversalHeap().free(chunk)) {
    jqHeapFree(heap, chunk);
    return;
  }
  _held.fetch_sub(static_cast<int64_t>(size), std::memory_order_relaxed);
}

// ---- kwTraversal: heap shares

kwTraversalHeapShare* kwTraversal::heapShare() {
  if (_heapShare == nullptr) _heapShare = std::make_unique<kwTraversalHeapShare>();
  return _heapShare.get();
}

void kwTraversal::setHeapShareName(const char* name) { heapShare()->_name = name != nullptr ? name : ""; }

const char* kwTraversal::getHeapShareName() const { return _heapShare != nullptr ? _heapShare->_name.c_str() : ""; }

int64_t kwTraversal::getHeapBytesHeld() const {
  return _heapShare != nullptr ? _heapShare->_held.load(std::memory_order_relaxed) : 0;
}

jqAtomicHeap* kwTraversal::getHeap() {
  getClassMetaSafe();
  return traversalHeap().first();
}

int kwTraversal::getLiveInstanceCount() { return liveInstances; }

int kwTraversal::traverseChild(kwTraversalInstance* /*instance*/, kwNode* /*node*/) { return 0; }

// ---- kwTraversal: walks

kwTraversalInstance* kwTraversal::createInstance() {
  if (_instancePool == nullptr) {
    kwMetaObject* poolClass = kwTraversalInstancePool::getClassMetaSafe();
    _instancePool = static_cast<kwTraversalInstancePool*>(poolClass->createInstance(getMemoryPool()));
    if (_instancePool == nullptr) return nullptr;
    // Elements are of the instance class (set while the pool is empty).
    if (kwMetaObject* meta = getInstanceMeta()) _instancePool->setTypeOverride(meta);
  }
  kwTraversalInstance* instance = _instancePool->allocate();
  if (instance == nullptr) return nullptr;
  kwObjectAddRefNonNull(instance);  // the walk lists' reference; the pool keeps its own
  ++liveInstances;
  instance->initialize(this);
  if (!instance->_tableBuilt) instance->buildHandlerTable();
  _instances.push_back(instance);
  return instance;
}

void kwTraversal::returnInstance(kwTraversalInstance* instance) {
  instance->reset();
  instance->release();
  if (_instancePool != nullptr) _instancePool->deallocate(instance);
  --liveInstances;
}

float kwTraversal::traverse(kwNode* root) {
  _sgHeap = getHeap();
  _sgTempHeap = _sgHeap;
  heapShare()->beginWalk();
  if (!_userTimeState) _time = static_cast<float>(kwTraversalClockSeconds());
  const size_t firstOfWalk = _instances.size();
  kwTraversalInstance* instance = createInstance();
  if (instance == nullptr) {
    _outOfMemory = true;
    return 0.0f;
  }
  instance->_isJob = false;
  instance->_applyWeight = root != nullptr ? root->_traversalWeight : 0;
  const double start = kwTraversalClockSeconds();
  beginInstance(instance, root);
  if (!instance->isOutOfMemory()) {
    traverseRoot(instance, root);
    endInstance(instance, root);
  }
  if (instance->isOutOfMemory()) {
    // The jobs cut from the walk read the state it pushed (attributes in its
    // blocks): once they are done, the whole walk gives its blocks back.
    if (_scheduler != nullptr) _scheduler->waitForJobs();
    for (size_t i = firstOfWalk; i < _instances.size(); ++i) _instances[i]->dropForMemory();
  }
  instance->_applyTime = static_cast<float>(kwTraversalClockSeconds() - start);
  return instance->_applyTime;
}

void kwTraversal::beginInstance(kwTraversalInstance* instance, kwNode* /*root*/) { instance->beginTraversal(); }

void kwTraversal::endInstance(kwTraversalInstance* instance, kwNode* /*root*/) { instance->endTraversal(); }

int kwTraversal::jobBudget(const kwNode* root) const {
  // Fewer than one job would divide by zero (or cut nothing): one job.
  const int jobs = _numJobs < 1 ? 1 : _numJobs;
  const int per = root != nullptr ? root->_traversalWeight / jobs : 0;
  return per < _minWeight ? _minWeight : std::min(per, _maxWeight);
}

void kwTraversal::traverseRoot(kwTraversalInstance* instance, kwNode* root) {
  if (root == nullptr) return;
  kwTraversalJobScheduler* scheduler = _scheduler;
  if (_jobModule == nullptr || scheduler == nullptr || instance->_scheduler != nullptr ||
      root->_traversalWeight <= _minWeight / 2) {
    instance->traverseNode(root);
    return;
  }
  const int budget = jobBudget(root);
  scheduler->_jobModule = _jobModule;
  scheduler->_maxWeight = budget;
  scheduler->_maxPerNodeWeight = budget / 3;
  scheduler->_currentWeight = 0;
  kwObjectAddRefNonNull(scheduler);
  instance->_scheduler = scheduler;
  instance->traverseNode(root);
  scheduler->flush();
  instance->_scheduler = nullptr;
  scheduler->release();
}

void kwTraversal::finishTraversal() {
  if (_scheduler != nullptr) _scheduler->waitForJobs();
  // Replaying may add the cpu instance: walk by index.
  for (size_t i = 0; i < _instances.size(); ++i) {
    kwTraversalInstance* instance = _instances[i];
    if (instance->_finalized) continue;
    if (instance->isOutOfMemory()) {
      // Its output is lost for this frame; the other walks' output is not.
      if (instance->heapRanOut()) {
        reportHeapExhausted(getHeapShareName());
        kwNoteBudgetExceeded();
      }
      instance->reset();
      _outOfMemory = true;
    } else {
      instance->finalize();
    }
    instance->_finalized = true;
  }
  _cpuInstance = nullptr;
}

void kwTraversal::recycleInstances() {
  // No job may still be writing into an instance that goes back to the pool.
  if (_scheduler != nullptr) _scheduler->waitForJobs();
  if (!_doubleBuffered) std::swap(_instances, _instancesBuffered);
  for (kwTraversalInstance* instance : _instancesBuffered) returnInstance(instance);
  _instancesBuffered.clear();
  for (kwTraversalInstance* instance : _instances) instance->resetStreams();
  std::swap(_instances, _instancesBuffered);
  _cpuInstance = nullptr;
  if (_scheduler != nullptr) _scheduler->_jobModule = nullptr;
  _outOfMemory = false;
}

void kwTraversal::userInstantiate(bool fromFile) {
  kwObject::userInstantiate(fromFile);
  recycleInstances();
}

void kwTraversal::userRelease() {
  recycleInstances();
  recycleInstances();
  for (kwTraversalInstance* instance : _instances) returnInstance(instance);
  _instances.clear();
  kwObjectRelease(_instancePool);
  _instancePool = nullptr;
  _heapShare.reset();
  kwObject::userRelease();
}

// ---- kwTraversalInstance

void kwTraversalInstance::initialize(kwTraversal* traversal) {
  _thisPtr = this;
  _traversal = traversal;
  _maxNodeTypes = kwTraversal::getNodeTypeCount();
  _traversalMeta = traversal != nullptr ? kwTraversal::getTraversalMeta(traversal->getMeta()) : nullptr;
  _time = traversal != nullptr ? traversal->_time : 0.0f;
  _outOfMemory = false;
  kwTraversalHeapShare* share = traversal != nullptr ? traversal->heapShare() : nullptr;
  _input.initialize(kwTraversal::getHeap(), 1024, share);
  _outputCmds.initialize(kwTraversal::getHeap(), 1024, share);
}

void kwTraversalInstance::registerTraversalFunctions() {
  registerFunction(kwNode::getClassMetaSafe(), &doNothing, kwTraversal::getClassMetaSafe());
  registerFunction(kwGroup::getClassMetaSafe(), &walkGroup, kwTraversal::getClassMetaSafe());
}

void kwTraversalInstance::registerFunction(kwMetaObject* nodeClass, kwTraversalFunction function,
                                           kwMetaObject* traversalClass) {
  ++_handleIndex;
  if (traversalClass == nullptr) traversalClass = kwTraversal::getClassMetaSafe();
  const int id = nodeClass != nullptr ? nodeClass->_id : -1;
  const bool refused = id < 0 || id >= _maxNodeTypes || id >= _traversalPriorityVector.getCount() ||
                       _traversalPriorityVector[id] > traversalClass->_id;
  if (_nodeHandleVector.append(refused ? -1 : id) != 0) _outOfMemory = true;
  _nodeHandles = _nodeHandleVector.getData();
  if (refused) return;
  _traversalFunctionVector[id] = function;
  _traversalPriorityVector[id] = static_cast<int16_t>(traversalClass->_id);
}

void kwTraversalInstance::buildHandlerTable(void (*registration)(kwTraversalInstance*)) {
  const int count = _maxNodeTypes > 0 ? _maxNodeTypes : 0;
  // The slots start null and 0 (setCount zeroes new slots).
  _traversalFunctionVector.setCount(0);
  _traversalPriorityVector.setCount(0);
  _nodeHandleVector.setCount(0);
  if (_traversalFunctionVector.setCount(count) != 0 || _traversalPriorityVector.setCount(count) != 0) {
    kwReportError("Sg: no memory for a handler table of %d node classes", count);
    _traversalFunctionVector.setCount(0);
    _traversalPriorityVector.setCount(0);
    _maxNodeTypes = 0;
    _outOfMemory = true;
  }
  _traversalFunctions = _traversalFunctionVector.getData();
  _nodeHandles = _nodeHandleVector.getData();
  const kwVector<kwTraversalNodeProperties>* entries = kwTraversal::getPropagatedNodeProperties(_traversalMeta);
  if (entries != nullptr) {
    for (const kwTraversalNodeProperties& e : *entries) {
      if (e._cpuFunction == nullptr || e._nodeId < 0 || e._nodeId >= _maxNodeTypes) continue;
      if (_traversalFunctionVector[e._nodeId] != nullptr) continue;
      _traversalFunctionVector[e._nodeId] = e._cpuFunction;
      _traversalPriorityVector[e._nodeId] = e._traversalPriority;
    }
  }
  _handleIndex = 0;
  if (registration != nullptr) {
    registration(this);
  } else {
    registerTraversalFunctions();
  }
  if (entries != nullptr) {
    for (const kwTraversalNodeProperties& e : *entries) {
      if (e._nodeId < 0 || e._nodeId >= _maxNodeTypes || e._parentId < 0 || e._parentId >= _maxNodeTypes) continue;
      kwTraversalFunction& slot = _traversalFunctionVector[e._nodeId];
      if (slot == nullptr) slot = _traversalFunctionVector[e._parentId];
    }
  }
  _tableBuilt = true;
  _tableRegistration = registration;
  _tableGeneration = handlerGeneration.load(std::memory_order_acquire);
}

bool kwTraversalInstance::hasHandlerTable(void (*registration)(kwTraversalInstance*)) const {
  return _tableBuilt && _tableRegistration == registration && _traversalFunctionVector.getCount() == _maxNodeTypes &&
         _tableGeneration == handlerGeneration.load(std::memory_order_acquire);
}

void kwTraversalInstance::beginTraversal() { _traverseChildFunction = &kwTraversal::traverseChild; }

int kwTraversalInstance::traverseNode(kwNode* node) {
  if (node == nullptr) return kTraversalContinue;
  if (_scheduler != nullptr) return _scheduler->visit(this, node);
  return runHandler(node);
}

bool kwTraversalInstance::hasStateChanged() const { return _scheduler != nullptr && _scheduler->_stateDirty; }

void kwTraversalInstance::clearStateChanged() {
  if (_scheduler == nullptr) return;
  _scheduler->_stateDirty = false;
  _scheduler->_oldTestState = _testState;
}

void kwTraversalInstance::writeState(kwStream* stream) {
  if (stream == nullptr) return;
  ++_writeStateCalls;
  stream->write(&_time, sizeof _time);
  stream->write(&_testState, sizeof _testState);
  stream->write(&_sortKey, sizeof _sortKey);
}

void kwTraversalInstance::readState(kwStream* stream) {
  if (stream == nullptr) return;
  if (!readValue(stream, &_time, sizeof _time) || !readWord(stream, &_testState)) return;
  readWord(stream, &_sortKey);
}

int kwTraversalInstance::traverseChildren(kwNodeList* children) {
  if (children == nullptr) return kTraversalContinue;
  const uint32_t state = _testState;
  int result = kTraversalContinue;
  for (int i = 0; i < children->getCount(); ++i) {
    _testState = state;
    kwNode* child = children->getAt(i);
    if (child == nullptr) continue;
    if ((static_cast<uint32_t>(child->_flags) & _requiredNodeFlags) != _requiredNodeFlags) continue;
    if (_traverseChildFunction != nullptr && _traverseChildFunction(this, child) != 0) continue;
    result = traverseNode(child);
    if (result == kTraversalStopList || result == kTraversalAbort) break;
  }
  _testState = state;
  return result == kTraversalAbort ? kTraversalAbort : kTraversalContinue;
}

void kwTraversalInstance::endTraversal() { _outputCmds.closeBlock(); }

void kwTraversalInstance::reset() {
  resetStreams();
  _traverseChildFunction = nullptr;
  _finalized = false;
  _isJob = false;
  _applyWeight = 0;
  _applyTime = 0.0f;
  _outOfMemory = false;
  _droppedForMemory = _droppedForHeap = false;
}

void kwTraversalInstance::resetStreams() {
  _input.reset();
  _outputCmds.reset();
}

bool kwTraversalInstance::isOutOfMemory() const {
  return _outOfMemory || _droppedForMemory || _input._outOfMemory || _outputCmds._outOfMemory;
}

void kwTraversalInstance::bindHeaps() { _outputCmds._heap = kwTraversal::getHeap(); }

bool kwTraversalInstance::writeValue(const void* data, size_t size) {
  if (_outputCmds.write(data, size) != 0) {
    _outOfMemory = true;
    return false;
  }
  return true;
}

bool kwTraversalInstance::readValueFromNextBlock(kwStream* stream, void* data, size_t size) {
  while (stream->_readHead == nullptr || static_cast<size_t>(stream->_readChunkEnd - stream->_readHead) < size) {
    if (!stream->nextReadBlock() && stream->_readChunkBegin == nullptr) return false;
  }
  std::memcpy(data, stream->_readHead, size);
  stream->_readHead += size;
  return true;
}

void kwTraversalInstance::finalize() {
  _outputCmds.closeBlock();
  _outputCmds._readHead = _outputCmds._readChunkBegin = _outputCmds._readChunkEnd = nullptr;
  uint32_t command = 0;
  while (readValue(&_outputCmds, &command, sizeof command)) {
    if (kwTraversalCmdFunction function = kwTraversal::getCommandFunction(command)) function(this, &_outputCmds);
  }
  _outputCmds.reset();
}

void kwTraversalMetaObject::userRelease() {
  if (!kwIsObjectSystemActive()) {
    _nodeProperties.setCapacity(0);
    _propagatedNodeProperties.setCapacity(0);
  }
  kwMetaObject::userRelease();
}

KW_REGISTER_CLASS(kwTraversalMetaObject, KW_FIELDS_kwTraversalMetaObject, kwClassStep{&markTraversalMetaInherited})
KW_REGISTER_CLASS(kwTraversalInstance, KW_FIELDS_kwTraversalInstance)
KW_REGISTER_CLASS(kwTraversal, KW_FIELDS_kwTraversal, kwMetaMeta<kwTraversalMetaObject>{},
                  kwPostRegistration{&setUpTraversal},
                  kwShutdownCallback{&releaseCommandList})

}  // namespace Sg
