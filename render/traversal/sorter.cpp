#include "render/traversal/sorter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/stream.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/traversal.h"

using namespace Core;

namespace Sg {

namespace {

using Record = kwRenderPackageHeader;

// Stable radix sort by the complemented key (so descending by key); the
// sorted records end in data or in scratch (returned).
Record* radixSort(Record* data, Record* scratch, size_t n, uint32_t histograms[4][256]) {
  Record* from = data;
  Record* to = scratch;
  for (int pass = 0; pass < 4; ++pass) {
    const int shift = pass * 8;
    uint32_t* h = histograms[pass];
    const uint32_t firstByte = (from[0].sortKey >> shift) & 0xffu;
    if (h[firstByte] == n) continue;  // every record shares this byte
    uint32_t offsets[256];
    uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      offsets[b] = sum;
      sum += h[b];
    }
    for (size_t i = 0; i < n; ++i) {
      const uint32_t byte = (from[i].sortKey >> shift) & 0xffu;
      to[offsets[byte]++] = from[i];
    }
    std::swap(from, to);
  }
  return from;
}

// Runs of a walk up to this long are put in order by a merge sort.
constexpr size_t kRunMergeSortLimit = 192;

// Packages flattened ahead of the one whose records are fetched.
constexpr size_t kFlattenFetchAhead = 12;

// Asks for the lines of a package's records (state records, then items)
// ahead of their use. In sorted order the records lie scattered over the
// walks' output, and the flatten otherwise waits for each package's first
// line in turn. The addresses are computed as integers: a prefetch never
// faults, and an empty package's null records must not be offset.
inline void fetchPackageRecords(const Record& package) {
  const auto begin = reinterpret_cast<uintptr_t>(package.records);
  const uintptr_t bytes = package.stateCount * sizeof(kwRenderPackageStateRecord) +
                          package.itemCount * sizeof(kwRenderPackageItemRecord);
  __builtin_prefetch(reinterpret_cast<const void*>(begin));
  if (bytes > 0) __builtin_prefetch(reinterpret_cast<const void*>(begin + bytes - 1));
}

// True when no package's key is above the one before it.
bool inDescendingOrder(const Record* packages, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    if (packages[i].sortKey > packages[i - 1].sortKey) return false;
  }
  return true;
}

// The drawing order of a bucket: the indices of its packages by descending
// key, equal keys in bucket order. The same stable radix sort as
// sortPackagesAt, run on 8-byte items (the complemented key above the
// package's index) instead of the 24-byte records: each pass moves a third
// of the bytes, and the records stay where the walks' replay put them.
// Null when the bucket is in order already; else the order, in items or in
// scratch (each n long, n below 2^32).
const uint64_t* drawOrder(const Record* packages, size_t n, uint64_t* items, uint64_t* scratch) {
  uint32_t histograms[4][256] = {};
  bool sorted = true;
  uint32_t previous = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t key = ~packages[i].sortKey;
    items[i] = static_cast<uint64_t>(key) << 32 | i;
    for (int b = 0; b < 4; ++b) ++histograms[b][(key >> (b * 8)) & 0xffu];
    if (i > 0 && key < previous) sorted = false;
    previous = key;
  }
  if (sorted) return nullptr;
  uint64_t* from = items;
  uint64_t* to = scratch;
  for (int pass = 0; pass < 4; ++pass) {
    const int shift = 32 + pass * 8;
    const uint32_t* h = histograms[pass];
    if (h[(from[0] >> shift) & 0xffu] == n) continue;  // every item shares this byte
    uint32_t offsets[256];
    uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      offsets[b] = sum;
      sum += h[b];
    }
    for (size_t i = 0; i < n; ++i) to[offsets[(from[i] >> shift) & 0xffu]++] = from[i];
    std::swap(from, to);
  }
  return from;
}

// The drawing order of a bucket made of sorted runs (runEnds, as
// kwSorterBucket's): the runs merged pairwise, neighbours with neighbours,
// in passes over 8-byte items (the complemented key above the package's
// index), so equal keys keep their bucket order. Null when the bucket is
// one run; else the order, in items or in scratch (each n long).
const uint64_t* mergedOrder(const Record* packages, size_t n, const std::vector<uint32_t>& runEnds, uint64_t* items,
                            uint64_t* scratch, std::vector<uint32_t>& ends) {
  if (runEnds.size() <= 1) return nullptr;
  for (size_t i = 0; i < n; ++i) items[i] = static_cast<uint64_t>(~packages[i].sortKey) << 32 | i;
  ends.assign(runEnds.begin(), runEnds.end());
  uint64_t* from = items;
  uint64_t* to = scratch;
  while (ends.size() > 1) {
    size_t kept = 0;
    uint32_t begin = 0;
    for (size_t r = 0; r < ends.size(); r += 2) {
      const uint32_t middle = ends[r];
      const uint32_t end = r + 1 < ends.size() ? ends[r + 1] : middle;
      std::merge(from + begin, from + middle, from + middle, from + end, to + begin);
      ends[kept++] = end;
      begin = end;
    }
    ends.resize(kept);
    std::swap(from, to);
  }
  return from;
}

// The next package of a stream, false at its end. The common case, a
// package without a sorter marker whole in the current block, is read in
// place; the rest (a marker naming the sorter, a package across blocks)
// goes through the package builder's reader.
inline bool nextPackage(Core::kwStream* packages, kwSorter** current, uint32_t* renderType, Record* header) {
  const uint8_t* head = packages->_readHead;
  uint32_t tag = kSorterMarker;
  if (head != nullptr && static_cast<size_t>(packages->_readChunkEnd - head) >= sizeof *renderType + sizeof *header) {
    std::memcpy(&tag, head, sizeof tag);
  }
  if (tag != kSorterMarker) {
    *renderType = tag;
    std::memcpy(header, head + sizeof tag, sizeof *header);
    packages->_readHead += sizeof tag + sizeof *header;
    return true;
  }
  return kwRenderPackageBuilder::readPackage(packages, current, renderType, header);
}

}  // namespace

bool kwSorter::sortPackages(Record* first, Record* last) {
  Record* sorted = first;
  Core::kwMemoryPool* pool = nullptr;
  const bool done = sortPackagesAt(first, last, &sorted, &pool);
  if (pool != nullptr) {
    std::memcpy(static_cast<void*>(first), sorted, static_cast<size_t>(last - first) * sizeof(Record));
    pool->free(sorted);
  }
  return done;
}

bool kwSorter::sortPackagesAt(Record* first, Record* last, Record** out, Core::kwMemoryPool** scratchPool) {
  *out = first;
  *scratchPool = nullptr;
  if (first == nullptr || last <= first) return true;
  const size_t n = static_cast<size_t>(last - first);
  uint32_t histograms[4][256] = {};
  bool sorted = true;
  uint32_t previous = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t key = ~first[i].sortKey;
    first[i].sortKey = key;
    for (int b = 0; b < 4; ++b) ++histograms[b][(key >> (b * 8)) & 0xffu];
    if (i > 0 && key < previous) sorted = false;
    previous = key;
  }
  if (sorted) return true;
  Record stackScratch[kSorterStackRecords];
  Record* scratch = stackScratch;
  Core::kwMemoryPool* pool = nullptr;
  if (n > static_cast<size_t>(kSorterStackRecords)) {
    pool = Core::kwGetMemoryPool(Core::kwPoolIdTemporary);
    scratch = pool != nullptr ? static_cast<Record*>(pool->allocate(n * sizeof(Record))) : nullptr;
    if (scratch == nullptr) return false;
  }
  Record* at = radixSort(first, scratch, n, histograms);
  if (scratch == stackScratch) {
    if (at != first) std::memcpy(static_cast<void*>(first), at, n * sizeof(Record));
  } else if (at != first) {
    // Left in the scratch, which the caller reads and gives back.
    *out = at;
    *scratchPool = pool;
  } else {
    pool->free(scratch);
  }
  return true;
}

void kwSorter::userInstantiate(bool fromFile) {
  kwNamedObject::userInstantiate(fromFile);
  if (_depthWriteDisable == nullptr) {
    if (Core::kwMetaObject* meta = Core::kwFindMetaObject("kwDepthWriteStateAttr")) {
      _depthWriteDisable = static_cast<Attrs::kwAttr*>(meta->createInstance(getMemoryPool()));
      if (Core::kwMetaField* enabled = _depthWriteDisable != nullptr ? meta->getMetaFieldByName("_enabled") : nullptr) {
        bool off = false;
        enabled->setValue(_depthWriteDisable, &off);
      }
    }
  }
  for (kwSorterBucket& bucket : _packageBuckets) {
    bucket.sort = false;
    bucket.depthWriteOff = false;
    bucket.enabled = true;
    bucket.packages.clear();
    bucket.runEnds.clear();
  }
  _packageBuckets[RENDER_TYPE_TRANSPARENT].depthWriteOff = _transparencyDrawMode == TRANSPARENCY_DRAW_NO_DEPTH_WRITE;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) {
    bool print = _printOutputState;
    registry->getBool("Sg/@printOutputState", print);
    _printOutputState = print;
  }
  updateSortFlags();
}

void kwSorter::userDeallocateFields() {
  for (kwSorterBucket& bucket : _packageBuckets) {
    std::vector<Record>().swap(bucket.packages);
    std::vector<uint32_t>().swap(bucket.runEnds);
  }
  std::vector<uint32_t>().swap(_mergeEnds);
  kwNamedObject::userDeallocateFields();
}

void kwSorter::updateSortFlags() {
  _packageBuckets[RENDER_TYPE_OPAQUE].sort = (_mode & kSortOpaqueMask) != 0;
  _packageBuckets[RENDER_TYPE_ALPHATEST].sort = (_mode & kSortAlphaTestMask) != 0;
  _packageBuckets[RENDER_TYPE_TRANSPARENT].sort = (_mode & kSortTransparentMask) != 0;
}

int kwSorter::getPackageCount() const {
  size_t n = 0;
  for (const kwSorterBucket& bucket : _packageBuckets) n += bucket.packages.size();
  return static_cast<int>(n);
}

void kwSorter::collectPackages(Core::kwStream* packages) {
  if (packages == nullptr) return;
  kwSorter* current = nullptr;
  uint32_t renderType = 0;
  Record header{};
  while (nextPackage(packages, &current, &renderType, &header)) {
    if (current == nullptr) continue;
    if (renderType >= static_cast<uint32_t>(kRenderTypeCount)) {
      Core::kwReportError("kwSorter: a render package of render type %u is not drawn.", renderType);
      continue;
    }
    current->_packageBuckets[renderType].packages.push_back(header);
  }
}

bool kwSorter::readRuns(Core::kwStream* packages, kwSorter** sorter, std::vector<Record> (&runs)[kRenderTypeCount]) {
  *sorter = nullptr;
  for (std::vector<Record>& run : runs) run.clear();
  if (packages == nullptr) return true;
  packages->_readHead = packages->_readChunkBegin = packages->_readChunkEnd = nullptr;
  kwSorter* current = nullptr;
  uint32_t renderType = 0;
  Record header{};
  bool ok = true;
  while (nextPackage(packages, &current, &renderType, &header)) {
    if (current == nullptr) continue;
    if ((*sorter != nullptr && current != *sorter) || renderType >= static_cast<uint32_t>(kRenderTypeCount)) {
      ok = false;
      break;
    }
    *sorter = current;
    runs[renderType].push_back(header);
  }
  packages->_readHead = packages->_readChunkBegin = packages->_readChunkEnd = nullptr;
  if (!ok) {
    *sorter = nullptr;
    for (std::vector<Record>& run : runs) run.clear();
  }
  return ok;
}

void kwSorter::sortRuns(std::vector<Record> (&runs)[kRenderTypeCount]) const {
  for (int type = 0; type < kRenderTypeCount; ++type) {
    if (!_packageBuckets[type].sort) continue;
    std::vector<Record>& run = runs[type];
    if (inDescendingOrder(run.data(), run.size())) continue;
    // A job's run is short (a hundred or so packages), where a merge sort
    // does with less than the radix sort's four histograms; a long one
    // takes the bucket's radix sort, and its keys are put back after it.
    if (run.size() > kRunMergeSortLimit && run.size() <= UINT32_MAX) {
      // The flush's radix sort of 8-byte items, then the records moved
      // once into their order.
      std::vector<uint64_t> items(2 * run.size());
      const uint64_t* order = drawOrder(run.data(), run.size(), items.data(), items.data() + run.size());
      if (order == nullptr) continue;
      std::vector<Record> sorted(run.size());
      for (size_t i = 0; i < run.size(); ++i) sorted[i] = run[static_cast<uint32_t>(order[i])];
      run.swap(sorted);
      continue;
    }
    std::stable_sort(run.begin(), run.end(), [](const Record& a, const Record& b) { return a.sortKey > b.sortKey; });
  }
}

void kwSorter::appendRun(int renderType, const Record* first, size_t count) {
  if (renderType < 0 || renderType >= kRenderTypeCount || count == 0) return;
  kwSorterBucket& bucket = _packageBuckets[renderType];
  const size_t covered = bucket.runEnds.empty() ? 0 : bucket.runEnds.back();
  bucket.packages.insert(bucket.packages.end(), first, first + count);
  // A run the walk did not sort (the flags changed since) leaves the
  // bucket to the whole sort.
  if (covered + count == bucket.packages.size() && bucket.packages.size() <= UINT32_MAX &&
      (!bucket.sort || inDescendingOrder(first, count))) {
    bucket.runEnds.push_back(static_cast<uint32_t>(bucket.packages.size()));
  }
}

void kwSorter::flatten(kwAttrStackManager* manager, const Record* packages, const uint64_t* order, size_t total) {
  Attrs::kwNonRefCountedAttrList* list = _dlist != nullptr ? _dlist->_contents : nullptr;
  if (list == nullptr) return;
  void** cached = manager->_cachedRenderPackages.data();
  Attrs::kwAttr** flushed = manager->_lastIncrementalFlushedAttrs.data();
  Attrs::kwAttr* const* defaults = manager->_attrDefaults.data();
  const size_t stacks = std::min(manager->_cachedRenderPackages.size(), manager->_attrDefaults.size());
  // Written in place: the list's storage holds room for every package
  // before it is flattened (the headroom rule below), and the count is
  // stored once at the end.
  int count = list->getCount();
  Core::kwObject** data = list->getData();
  const kwRenderPackageStateRecord* prev = _prevList;
  int prevCount = prev != nullptr ? static_cast<int>(_prevListEnd - prev) : 0;
  auto packageAt = [packages, order](size_t i) {
    return order != nullptr ? packages + static_cast<uint32_t>(order[i]) : packages + i;
  };
  for (size_t at = 0; at < total; ++at) {
    const Record* p = packageAt(at);
    if (total - at > kFlattenFetchAhead) {
      // Through an order, the header the records are found by is asked
      // for first, twice as far ahead.
      if (order != nullptr && total - at > 2 * kFlattenFetchAhead) {
        __builtin_prefetch(packageAt(at + 2 * kFlattenFetchAhead));
      }
      fetchPackageRecords(*packageAt(at + kFlattenFetchAhead));
    }
    if (list->getCapacity() - count <= kSorterListHeadroom) {
      if (_lockOutputCount) {
        _dropped = true;
        break;
      }
      if (list->setCapacity(list->getCapacity() + kSorterListHeadroom, sizeof(void*)) != 0) break;
      data = list->getData();
    }
    // Locals: the list and stack arrays are written through pointers that
    // could otherwise alias the package and the previous records.
    const kwRenderPackageStateRecord* const records = p->records;
    const int n = p->stateCount;
    // A package setting the same stacks as the one before, in the same
    // order, leaves none of them to put back.
    bool sameStacks = n == prevCount;
    for (int i = 0; sameStacks && i < n; ++i) sameStacks = prev[i].stack == records[i].stack;
    // The stacks the package before set and this one does not go back to
    // their defaults first: two stacks can set one piece of device state
    // (a program attribute and a program binding both choose the program),
    // and the package's own state must be what it draws with.
    if (!sameStacks) {
      for (int i = 0; i < n; ++i) {
        if (records[i].stack < stacks) cached[records[i].stack] = const_cast<Record*>(p);
      }
      for (int i = 0; i < prevCount; ++i) {
        const size_t stack = prev[i].stack;
        if (stack >= stacks || cached[stack] == p) continue;
        Attrs::kwAttr* def = defaults[stack];
        if (def != flushed[stack]) {
          flushed[stack] = def;
          data[count++] = def;
        }
      }
    }
    // Then its state where it changes.
    for (int i = 0; i < n; ++i) {
      const size_t stack = records[i].stack;
      Attrs::kwAttr* const attr = records[i].attr;
      if (stack < stacks && attr != flushed[stack]) {
        flushed[stack] = attr;
        data[count++] = attr;
      }
    }
    const auto* items = reinterpret_cast<const kwRenderPackageItemRecord*>(records + n);
    for (int i = 0; i < p->itemCount; ++i) {
      data[count++] = static_cast<Core::kwObject*>(const_cast<void*>(items[i].item));
    }
    prev = records;
    prevCount = n;
  }
  _prevList = prev;
  _prevListEnd = prev != nullptr ? prev + prevCount : nullptr;
  list->setCountUntyped(count, sizeof(void*));
}

void kwSorter::appendDefaultOf(kwAttrStackManager* manager, const char* className) {
  Core::kwMetaObject* meta = Core::kwFindMetaObject(className);
  if (meta == nullptr || _dlist == nullptr || _dlist->_contents == nullptr) return;
  const int stack = manager->getFirstStack(meta->_id);
  if (stack < 0 || static_cast<size_t>(stack) >= manager->_attrDefaults.size()) return;
  Attrs::kwAttr* def = manager->_attrDefaults[static_cast<size_t>(stack)];
  if (def == nullptr) return;
  _dlist->_contents->append(def);
  manager->_lastIncrementalFlushedAttrs[static_cast<size_t>(stack)] = def;
}

void kwSorter::flush(kwAttrStackManager* manager) {
  Attrs::kwNonRefCountedAttrList* list = _dlist != nullptr ? _dlist->_contents : nullptr;
  if (manager == nullptr || list == nullptr) return;
  std::fill(manager->_cachedRenderPackages.begin(), manager->_cachedRenderPackages.end(), nullptr);
  _lastPackageCount = getPackageCount();
  const size_t stacks = manager->_attrDefaults.size();
  auto overridden = [&](bool original) {
    Core::kwShortList* shorts = manager->_overriddenDefaults;
    if (shorts == nullptr) return;
    for (int i = 0; i < shorts->getCount(); ++i) {
      const int stack = (*shorts)[i];
      if (stack <= 0 || static_cast<size_t>(stack) >= stacks) continue;
      Attrs::kwAttr* a = original ? manager->_attrDefaultsOriginal[static_cast<size_t>(stack)]
                                  : manager->_attrDefaults[static_cast<size_t>(stack)];
      manager->_lastIncrementalFlushedAttrs[static_cast<size_t>(stack)] = a;
      if (a != nullptr) list->append(a);
    }
  };
  overridden(false);
  struct Scratch {
    Core::kwMemoryPool* pool;
    Record* records;
  };
  Scratch scratch[kRenderTypeCount] = {};
  int scratchCount = 0;
  uint64_t stackOrder[2 * kSorterStackRecords];
  for (kwSorterBucket& bucket : _packageBuckets) {
    if (bucket.packages.empty()) continue;
    Record* first = bucket.packages.data();
    const size_t n = bucket.packages.size();
    const bool bracket = bucket.depthWriteOff && _depthWriteDisable != nullptr;
    if (bucket.sort && n <= UINT32_MAX) {
      // Drawn through its sorted order; the records stay in the bucket.
      uint64_t* items = stackOrder;
      Core::kwMemoryPool* pool = nullptr;
      if (n > static_cast<size_t>(kSorterStackRecords)) {
        pool = Core::kwGetMemoryPool(Core::kwPoolIdTemporary);
        items = pool != nullptr ? static_cast<uint64_t*>(pool->allocate(2 * n * sizeof(uint64_t))) : nullptr;
      }
      const uint64_t* order = nullptr;
      if (items != nullptr && !bucket.runEnds.empty() && bucket.runEnds.back() == n) {
        order = mergedOrder(first, n, bucket.runEnds, items, items + n, _mergeEnds);
      } else if (items != nullptr) {
        order = drawOrder(first, n, items, items + n);
      } else if (!inDescendingOrder(first, n) && !_unsortedReported) {
        Core::kwReportError("kwSorter %s: no scratch memory to sort %zu render packages; they are drawn unsorted.",
                            getName().c_str(), n);
        _unsortedReported = true;
      }
      if (bracket) list->append(_depthWriteDisable);
      flatten(manager, first, order, n);
      if (bracket) appendDefaultOf(manager, "kwDepthWriteStateAttr");
      if (pool != nullptr && items != nullptr) pool->free(items);
      continue;
    }
    Record* last = first + n;
    Core::kwMemoryPool* scratchPool = nullptr;
    if (bucket.sort) {
      Record* sorted = first;
      if (!sortPackagesAt(first, last, &sorted, &scratchPool) && !_unsortedReported) {
        Core::kwReportError("kwSorter %s: no scratch memory to sort %zu render packages; they are drawn unsorted.",
                            getName().c_str(), bucket.packages.size());
        _unsortedReported = true;
      }
      last = sorted + (last - first);
      first = sorted;
    }
    if (bracket) list->append(_depthWriteDisable);
    flatten(manager, first, nullptr, static_cast<size_t>(last - first));
    if (bracket) appendDefaultOf(manager, "kwDepthWriteStateAttr");
    // Given back at the end: the flatten marks stacks by package address,
    // which must not repeat within the flush.
    scratch[scratchCount++] = {scratchPool, first};
  }
  const Record empty{0, 0, nullptr, 0};
  flatten(manager, &empty, nullptr, 1);
  for (int i = 0; i < scratchCount; ++i) {
    if (scratch[i].pool != nullptr) scratch[i].pool->free(scratch[i].records);
  }
  if (_addClearAttr) appendDefaultOf(manager, "kwClearAttr");
  overridden(true);
  if (_dropped) {
    // Stacks the dropped packages would have put back to their defaults
    // may still name this frame's walk attributes, whose memory later walks
    // reuse: the next list states every stack again.
    std::fill(manager->_lastIncrementalFlushedAttrs.begin(), manager->_lastIncrementalFlushedAttrs.end(), nullptr);
    _dropped = false;
  }
  _compoundPackageNestCount = 0;
  _prevList = _prevListEnd = nullptr;
  for (kwSorterBucket& bucket : _packageBuckets) {
    bucket.packages.clear();
    bucket.runEnds.clear();
  }
  if (list->getCount() > _peakOutputCount) _peakOutputCount = list->getCount();
}

void kwSorter::reset() {
  // The list holds no references: it is emptied without clearing its
  // storage (every entry is written before the count covers it again).
  if (_dlist != nullptr && _dlist->_contents != nullptr) _dlist->_contents->setCountUntyped(0, sizeof(void*));
  _compoundPackageNestCount = 0;
  _prevList = _prevListEnd = nullptr;
  for (kwSorterBucket& bucket : _packageBuckets) {
    bucket.packages.clear();
    bucket.runEnds.clear();
  }
}

KW_REGISTER_CLASS(kwSorter, KW_FIELDS_kwSorter)

}  // namespace Sg
