/*
 * Turns a traversal's attribute pushes and geometry items into render packages on two streams: one
 * takes state and item records, the other a render type and header pointing at them. Pushes change
 * per-stack entries, take nodes from a fixed free list and leave signed records, so popToMark can
 * undo them in reverse order. Changed stacks go on a dirty list, which writeRenderPackage turns
 * into state records. init must succeed before pushes or writes have any effect; rewind restores
 * that starting state without allocating again, and readPackage reads the package stream back.
 */
#include "render/scene/render_package_builder.h"

#include <cstddef>
#include <algorithm>
#include <cstring>

#include "core/runtime/text/report.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/traversal.h"

namespace Sg {

// An item record is written by copying one pointer, so the two sizes must agree.
static_assert(sizeof(kwRenderPackageItemRecord) == sizeof(const void*));
// A StackEntry is also used as a StackNode: it ends its own two chains. That needs saved to lie
// where next lies, and value at the same offset in both; otherwise reading the value through an
// empty accumulated chain would give the wrong field.
static_assert(offsetof(kwRenderPackageBuilder::StackEntry, saved) == offsetof(kwRenderPackageBuilder::StackNode, next));
static_assert(offsetof(kwRenderPackageBuilder::StackEntry, value) ==
              offsetof(kwRenderPackageBuilder::StackNode, value));

bool kwRenderPackageBuilder::init(kwAttrStackManager* manager, Core::kwStream* outputAttrs,
                                  Core::kwStream* outputPackages) {
  drop();
  _manager = manager;
  _outputAttrs = outputAttrs;
  _outputPackages = outputPackages;
  // The manager supplies the stack count and the defaults, so without one the builder stays
  // uninitialised and flagged as out of memory. pushAttrList then returns its mark unchanged.
  if (manager == nullptr) {
    _outOfMemory = true;
    return false;
  }
  // Stack numbers are stored as int16_t, negated for accumulated pushes, so the count has to stay
  // within that range.
  _stackCount = manager->_numAttrStacks;
  _lightMap.assign(manager->_lightAttrHandles.size(), -1);
  _stacks.resize(static_cast<size_t>(_stackCount));
  for (int i = 0; i < _stackCount; ++i) {
    StackEntry& e = _stacks[static_cast<size_t>(i)];
    Attrs::kwAttr* def = static_cast<size_t>(i) < manager->_attrDefaults.size()
                             ? manager->_attrDefaults[static_cast<size_t>(i)]
                             : nullptr;
    // Both chains start at the entry itself, which stands for empty. Entries hold their own
    // addresses and nodes point back at them, so _stacks must not be resized or moved after this.
    e.saved = asNode(&e);
    e.value = def;
    e.accumulated = asNode(&e);
    e.baseline = def;
    // The increment is what the next change adds to the dirty count: 1 lists the stack, 0 means it
    // is listed already. rearm is the value put back once the stack leaves the list.
    e.dirtyIncrement = 1;
    e.rearm = 1;
    e.flag = 0;
    e.touched = 0;
  }
  _touched.assign(static_cast<size_t>(_stackCount), 0);
  _touchedCount = 0;
  _nodes.resize(kStackNodeCount);
  for (int i = 0; i < kStackNodeCount; ++i) {
    // Chains all nodes into the free list by address, the last one ending in null. The vector must
    // keep its size from here on, as the links point into it.
    _nodes[static_cast<size_t>(i)].next = i + 1 < kStackNodeCount ? &_nodes[static_cast<size_t>(i) + 1] : nullptr;
    _nodes[static_cast<size_t>(i)].value = nullptr;
  }
  _freeNodes = &_nodes[0];
  _records.assign(kPushRecordCount, 0);
  // One slot more than there are stacks: noteChanged writes its slot before it knows whether the
  // count grows, so with all stacks listed it still writes one past the last entry.
  _dirty.assign(static_cast<size_t>(_stackCount) + 1, 0);
  _initialised = true;
  return true;
}

namespace {

// A stack just pushed or popped goes on the dirty list (once per push, as
// its increment says) and, the first time since the last init or rewind, on
// the touched list: the callers' loops keep both lists' counts in locals.
inline void noteChanged(kwRenderPackageBuilder::StackEntry& e, int stack, int16_t* dirty, int& dirtyCount,
                        int16_t* touched, int& touchedCount) {
  // The store is unconditional and the increment decides whether it counts. Changing stack 5 twice
  // from an empty list writes slot 0 and makes the count 1, then writes slot 1 and leaves the
  // count at 1, so the next stack overwrites that slot.
  dirty[dirtyCount] = static_cast<int16_t>(stack);
  dirtyCount += e.dirtyIncrement;
  e.dirtyIncrement = 0;
  if (e.touched == 0) {
    e.touched = 1;
    touched[touchedCount++] = static_cast<int16_t>(stack);
  }
}

}  // namespace

// Returns the builder to its uninitialised state. init runs it first, so a failed init leaves no
// stacks or nodes from an earlier one.
void kwRenderPackageBuilder::drop() {
  _lightMap.clear();
  _stacks.clear();
  _nodes.clear();
  _records.clear();
  _dirty.clear();
  _touched.clear();
  _touchedCount = 0;
  _initialised = _outOfMemory = _limitReported = false;
  _manager = nullptr;
  _stackCount = _dirtyCount = _recordTop = _packageCount = 0;
  _freeNodes = nullptr;
  _currentSorter = nullptr;
  for (bool& enabled : _renderTypeEnabled) enabled = true;
}

// Tells whether the stacks built by init still fit this manager, in which case rewind gives the
// state a new init would. Defaults are compared by address, and one missing from the manager's
// list counts as null, as in init.
bool kwRenderPackageBuilder::matchesLayout(const kwAttrStackManager* manager) const {
  if (!_initialised || manager == nullptr || manager != _manager || _stackCount != manager->_numAttrStacks ||
      _lightMap.size() != manager->_lightAttrHandles.size() || _stacks.size() != static_cast<size_t>(_stackCount)) {
    return false;
  }
  const size_t defaults = manager->_attrDefaults.size();
  for (int i = 0; i < _stackCount; ++i) {
    const Attrs::kwAttr* def = static_cast<size_t>(i) < defaults ? manager->_attrDefaults[static_cast<size_t>(i)] : nullptr;
    if (_stacks[static_cast<size_t>(i)].baseline != def) return false;
  }
  return true;
}

void kwRenderPackageBuilder::rewind() {
  // Only a stack that was changed differs from its state after init.
  for (int i = 0; i < _touchedCount; ++i) {
    StackEntry& e = _stacks[static_cast<size_t>(_touched[static_cast<size_t>(i)])];
    e.saved = asNode(&e);
    e.value = e.baseline;
    e.accumulated = asNode(&e);
    e.dirtyIncrement = 1;
    e.rearm = 1;
    e.flag = 0;
    e.touched = 0;
  }
  _touchedCount = 0;
  // Nodes may be spread over many chains after pushes that were not popped, so the whole free list
  // is linked anew instead of collecting them.
  const size_t nodes = _nodes.size();
  for (size_t i = 0; i < nodes; ++i) {
    _nodes[i].next = i + 1 < nodes ? &_nodes[i + 1] : nullptr;
    _nodes[i].value = nullptr;
  }
  _freeNodes = nodes != 0 ? &_nodes[0] : nullptr;
  std::fill(_lightMap.begin(), _lightMap.end(), -1);
  _outOfMemory = _limitReported = false;
  _dirtyCount = _recordTop = _packageCount = 0;
  _currentSorter = nullptr;
  // With the streams cleared, writing an enabled render type fails until both are set again.
  _outputAttrs = _outputPackages = nullptr;
  _switchedOffStacks = nullptr;
  for (bool& enabled : _renderTypeEnabled) enabled = true;
}

// Reports once until the next drop or rewind, however many pushes are refused, but sets the
// out-of-memory flag on each call.
bool kwRenderPackageBuilder::reportLimit() {
  if (!_limitReported) {
    Core::kwReportError("Render packages: out of memory: more than %d attribute pushes outstanding", kStackNodeCount);
    _limitReported = true;
  }
  _outOfMemory = true;
  return true;
}

void kwRenderPackageBuilder::undoAccumulated(int stack) {
  StackEntry& e = _stacks[static_cast<size_t>(stack)];
  // The chain has come back to the entry, so nothing is accumulated and no record is taken off.
  if (isEntry(&e, e.accumulated)) return;
  StackNode* node = e.accumulated;
  e.accumulated = node->next;
  freeNode(node);
  if (_recordTop > 0) --_recordTop;
  markDirty(stack);
}

// Returns the record count from before the pushes; passing it to popToMark undoes what this call
// pushed. Attributes without a usable stack are skipped and leave no record, so the mark stays
// right however many were pushed.
int kwRenderPackageBuilder::pushAttrList(const Attrs::kwAttrList* list, bool accumulate) {
  const int mark = _recordTop;
  if (list == nullptr || _manager == nullptr) return mark;
  const int count = list->getCount();
  if (!_initialised || count > kPushRecordCount - _recordTop) {
    // Pushes that may run out of records: one at a time, each checked.
    for (int i = 0; i < count; ++i) {
      Attrs::kwAttr* attr = list->getAt(i);
      const int stack = _manager->getStackIndex(attr);
      // Stack 0 cannot be pushed: records tell replacing from accumulating by sign, and 0 has
      // none.
      if (stack > 0) pushAttr(attr, stack, accumulate);
    }
    return mark;
  }
  // Every push has its record: pushAttr's steps with the builder's fields
  // in locals (the byte stores of the touched flags would otherwise make
  // every field be read again) and the stack lookup inline.
  const kwAttrStackManager* const manager = _manager;
  const int16_t* const table = manager->_attrStackIndexTable.data();
  const int tableSize = static_cast<int>(manager->_attrStackIndexTable.size());
  // The smaller of the two counts keeps the index valid for _stacks even if the manager's count
  // has grown since init.
  const int stackLimit = std::min(manager->_numAttrStacks, _stackCount);
  const uint8_t* const off = _switchedOffStacks != nullptr ? _switchedOffStacks->data() : nullptr;
  const int offSize = _switchedOffStacks != nullptr ? static_cast<int>(_switchedOffStacks->size()) : 0;
  StackEntry* const stacks = _stacks.data();
  int16_t* const records = _records.data();
  int16_t* const dirty = _dirty.data();
  int16_t* const touched = _touched.data();
  int recordTop = _recordTop;
  int dirtyCount = _dirtyCount;
  int touchedCount = _touchedCount;
  StackNode* freeNodes = _freeNodes;
  for (int i = 0; i < count; ++i) {
    Attrs::kwAttr* attr = list->getAt(i);
    if (attr == nullptr) continue;
    const int index = attr->_cachedAttrIndex;
    if (index < 0 || index >= tableSize) continue;
    const int first = table[index];
    if (first <= 0) continue;
    // Units of one attribute kind occupy consecutive stacks: a first stack of 7 and unit 2 give
    // stack 9.
    const int stack = first + attr->_cachedUnitID;
    if (stack <= 0 || stack >= stackLimit) continue;
    if (stack < offSize && off[stack] != 0) continue;
    // A refused push takes no node and writes no record, so popping stays balanced. reportLimit
    // touches none of the fields held in locals.
    if (freeNodes == nullptr) {
      reportLimit();
      continue;
    }
    StackEntry& e = stacks[stack];
    StackNode* node = freeNodes;
    freeNodes = node->next;
    // An accumulated attribute goes into the node and leaves the entry's value alone. A replacing
    // push does the opposite: the node keeps the old value and the entry takes the new one. With
    // value A on stack 4, pushing B stores A in the node, B in the entry and record 4; the pop
    // puts A back.
    if (accumulate) {
      node->next = e.accumulated;
      node->value = attr;
      e.accumulated = node;
      records[recordTop++] = static_cast<int16_t>(-stack);
    } else {
      node->next = e.saved;
      node->value = e.value;
      e.saved = node;
      e.value = attr;
      records[recordTop++] = static_cast<int16_t>(stack);
    }
    noteChanged(e, stack, dirty, dirtyCount, touched, touchedCount);
  }
  _recordTop = recordTop;
  _dirtyCount = dirtyCount;
  _touchedCount = touchedCount;
  _freeNodes = freeNodes;
  return mark;
}

void kwRenderPackageBuilder::popToMark(int mark) {
  if (!_initialised) return;
  // undoReplacing and undoAccumulated, record by record, with the fields
  // in locals (as in pushAttrList).
  StackEntry* const stacks = _stacks.data();
  const int16_t* const records = _records.data();
  int16_t* const dirty = _dirty.data();
  int16_t* const touched = _touched.data();
  int recordTop = _recordTop;
  int dirtyCount = _dirtyCount;
  int touchedCount = _touchedCount;
  StackNode* freeNodes = _freeNodes;
  // Newest first, since each chain gives back its latest node first. A mark at or above the
  // current count undoes nothing.
  while (recordTop > mark && recordTop > 0) {
    const int record = records[recordTop - 1];
    const bool replacing = record >= 1;
    const int stack = replacing ? record : -record;
    StackEntry& e = stacks[stack];
    StackNode* node = replacing ? e.saved : e.accumulated;
    --recordTop;
    if (isEntry(&e, node)) continue;  // a record without its node: dropped
    if (replacing) {
      e.saved = node->next;
      e.value = node->value;
    } else {
      e.accumulated = node->next;
    }
    node->next = freeNodes;
    node->value = nullptr;
    freeNodes = node;
    // A pop is a change too: the stack must be looked at again by the next package, which
    // otherwise would keep using the popped value.
    noteChanged(e, stack, dirty, dirtyCount, touched, touchedCount);
  }
  _recordTop = recordTop;
  _dirtyCount = dirtyCount;
  _touchedCount = touchedCount;
  _freeNodes = freeNodes;
}

void kwRenderPackageBuilder::unwindDirtyStacks() {
  if (!_initialised) return;
  // Takes back one push per listed stack, an accumulated one before a replacing one; a stack
  // listed once with two pushes outstanding keeps one of them.
  for (int i = _dirtyCount - 1; i >= 0; --i) {
    const int stack = _dirty[static_cast<size_t>(i)];
    StackEntry& e = _stacks[static_cast<size_t>(stack)];
    if (!isEntry(&e, e.accumulated)) {
      undoAccumulated(stack);
    } else if (!isEntry(&e, e.saved)) {
      undoReplacing(stack);
    }
  }
}

void kwRenderPackageBuilder::setDirtyIncrement(int stack, int16_t value) {
  if (!_initialised || !validStack(stack)) return;
  StackEntry& e = _stacks[static_cast<size_t>(stack)];
  // With 0, later pushes through pushAttrList do not add the stack to the dirty list. Marking it
  // touched makes rewind set the increment back to 1.
  e.dirtyIncrement = value;
  markTouched(e, stack);
}

namespace {

// Room for `bytes` in the current block (a new block when short); null when
// the stream has no more memory or the bytes exceed a block.
uint8_t* reserve(Core::kwStream* stream, size_t bytes) {
  if (stream->_writeHead == nullptr || bytes > static_cast<size_t>(stream->_writeChunkEnd - stream->_writeHead)) {
    stream->allocateBlock();
  }
  if (stream->_writeHead == nullptr || bytes > static_cast<size_t>(stream->_writeChunkEnd - stream->_writeHead)) {
    return nullptr;
  }
  // The write head is not moved here; the caller moves it past what it really wrote, which may be
  // less than it asked for.
  return stream->_writeHead;
}

}  // namespace

bool kwRenderPackageBuilder::writeRenderPackage(const void* const* first, const void* const* end, uint32_t renderType,
                                                uint32_t sortKey, kwSorter* sorter) {
  // A switched-off or out-of-range type counts as success, so the caller does not take it for a
  // lack of memory.
  if (renderType >= static_cast<uint32_t>(kRenderTypeCount) || !_renderTypeEnabled[renderType]) return true;
  if (!_initialised || _outputAttrs == nullptr || _outputPackages == nullptr) return false;
  // The sorter is written when it differs from the previous package's. It starts as null, so
  // packages before the first named sorter carry no marker.
  if (sorter != _currentSorter) {
    const uint32_t marker = kSorterMarker;
    if (_outputPackages->write(&marker, sizeof marker) != 0 || _outputPackages->write(&sorter, sizeof sorter) != 0) {
      return false;
    }
    _currentSorter = sorter;
  }
  const void* const* at = first;
  while (at < end) {
    // Longer item lists are split over several packages with the same sort key: with a limit of N,
    // N + 1 items give packages of N and 1. The limit has to fit the header's 16-bit item count.
    const int chunk =
        static_cast<int>(end - at) < kMaxItemsPerPackage ? static_cast<int>(end - at) : kMaxItemsPerPackage;
    const int dirtyCount = _dirtyCount;
    // An upper limit, as stacks back at their default are dropped below. With three dirty stacks,
    // one of them back at its default, and one item, room for three states is reserved and two are
    // written.
    const size_t bytes = static_cast<size_t>(dirtyCount) * sizeof(kwRenderPackageStateRecord) +
                         static_cast<size_t>(chunk) * sizeof(kwRenderPackageItemRecord);
    uint8_t* out = reserve(_outputAttrs, bytes);
    if (out == nullptr) return false;
    // Locals: the records are written through a byte pointer, which would
    // otherwise make every member be read again after each store.
    StackEntry* const stacks = _stacks.data();
    int16_t* const dirty = _dirty.data();
    kwRenderPackageStateRecord* records = reinterpret_cast<kwRenderPackageStateRecord*>(out);
    int kept = 0;
    for (int i = 0; i < dirtyCount; ++i) {
      const int stack = dirty[i];
      StackEntry& e = stacks[stack];
      // With nothing accumulated this points at the entry itself and so reads its replaced value;
      // otherwise it reads the newest accumulated attribute.
      Attrs::kwAttr* value = e.accumulated->value;
      const bool accumulated = !isEntry(&e, e.accumulated);
      // Back at the default: the stack needs no record and leaves the list, and its increment is
      // rearmed so that the next change lists it again.
      if (value == e.baseline && !accumulated) {
        e.dirtyIncrement = e.rearm;
        continue;
      }
      // Stacks that differ from their default stay listed, so the following packages, including
      // later chunks of this call, repeat their state. Compacting in place is possible because
      // kept never passes i.
      dirty[kept] = static_cast<int16_t>(stack);
      const kwRenderPackageStateRecord record{value, static_cast<uint16_t>(stack),
                                              static_cast<uint16_t>(accumulated ? 1 : 0)};
      std::memcpy(out + static_cast<size_t>(kept) * sizeof record, &record, sizeof record);
      ++kept;
    }
    _dirtyCount = kept;
    uint8_t* items = out + static_cast<size_t>(kept) * sizeof(kwRenderPackageStateRecord);
    if (chunk == 1) {
      std::memcpy(items, at, sizeof(void*));  // the common case: one item
    } else {
      for (int i = 0; i < chunk; ++i) std::memcpy(items + static_cast<size_t>(i) * sizeof(void*), &at[i], sizeof(void*));
    }
    _outputAttrs->_writeHead = items + static_cast<size_t>(chunk) * sizeof(kwRenderPackageItemRecord);
    // The render type and the header, together in one block. The header's
    // fields go straight to their places: a header put together on the
    // stack and copied as a whole is read back wider than it was written,
    // which the processor cannot forward from its pending stores.
    uint8_t* package = reserve(_outputPackages, sizeof renderType + sizeof(kwRenderPackageHeader));
    if (package == nullptr) return false;
    std::memcpy(package, &renderType, sizeof renderType);
    uint8_t* header = package + sizeof renderType;
    const auto stateCount = static_cast<uint16_t>(kept);
    const auto itemCount = static_cast<uint16_t>(chunk);
    std::memset(header, 0, sizeof(kwRenderPackageHeader));  // its padding
    std::memcpy(header + offsetof(kwRenderPackageHeader, stateCount), &stateCount, sizeof stateCount);
    std::memcpy(header + offsetof(kwRenderPackageHeader, itemCount), &itemCount, sizeof itemCount);
    // The header holds the address of the state records, and the items follow them directly. The
    // attribute stream's blocks must therefore stay in place until the packages have been used.
    std::memcpy(header + offsetof(kwRenderPackageHeader, records), &records, sizeof records);
    std::memcpy(header + offsetof(kwRenderPackageHeader, sortKey), &sortKey, sizeof sortKey);
    _outputPackages->_writeHead = header + sizeof(kwRenderPackageHeader);
    ++_packageCount;
    at += chunk;
  }
  return !_outputPackages->_outOfMemory;
}

bool kwRenderPackageBuilder::readPackage(Core::kwStream* packages, kwSorter** sorter, uint32_t* renderType,
                                         kwRenderPackageHeader* header) {
  uint32_t tag = 0;
  if (!kwTraversalInstance::readValue(packages, &tag, sizeof tag)) return false;
  // The marker shares this word with the render type, so it must differ from every value below
  // kRenderTypeCount.
  if (tag == kSorterMarker) {
    void* named = nullptr;
    if (!kwTraversalInstance::readValue(packages, &named, sizeof named)) return false;
    // Set when a marker is read and otherwise left alone, so the caller has to keep the same
    // variable from one package to the next.
    if (sorter != nullptr) *sorter = static_cast<kwSorter*>(named);
    if (!kwTraversalInstance::readValue(packages, &tag, sizeof tag)) return false;
  }
  *renderType = tag;
  return kwTraversalInstance::readValue(packages, header, sizeof *header);
}

}  // namespace Sg
