#pragma once

#include <cstdint>
#include <vector>

#include "core/runtime/memory/stream.h"
#include "render/attrs/attr.h"

// The render-state stacks of one traversal instance and the render packages
// it writes. Nodes push attributes for their subtree and pop them after;
// every stack touched since it last matched its default sits in the dirty
// list. A package carries the state of every stack that differs from its
// default, then its items, so packages can be sorted and drawn in any order.
//
// Streams (in memory only, host layout; each value lies whole in one block):
//   packages: [marker 0xffffffff, sorter pointer] when the sorter changes,
//             then per package: render type (32), kwRenderPackageHeader
//   attributes: per package, the header's state records then its items
//             (contiguous in one block).

namespace Sg {

class kwAttrStackManager;
class kwSorter;

enum RENDER_TYPE : uint32_t { RENDER_TYPE_OPAQUE = 0, RENDER_TYPE_ALPHATEST = 1, RENDER_TYPE_TRANSPARENT = 2 };
inline constexpr int kRenderTypeCount = 3;
inline constexpr uint32_t kSorterMarker = 0xffffffffu;
inline constexpr int kMaxItemsPerPackage = 64;
inline constexpr int kStackNodeCount = 128;
inline constexpr int kPushRecordCount = 128;

struct kwRenderPackageStateRecord {
  Attrs::kwAttr* attr;
  uint16_t stack;
  uint16_t accumulated;  // 1 when the stack has accumulated nodes
};

struct kwRenderPackageItemRecord {
  const void* item;
};

struct kwRenderPackageHeader {
  uint16_t stateCount;
  uint16_t itemCount;
  const kwRenderPackageStateRecord* records;  // the items follow the state records
  uint32_t sortKey;
};

class kwRenderPackageBuilder {
 public:
  struct StackNode {
    StackNode* next;
    Attrs::kwAttr* value;
  };
  // The first two fields act as the last node of the accumulated list.
  struct StackEntry {
    StackNode* saved;  // the entry itself (as a node) when nothing is pushed
    Attrs::kwAttr* value;
    StackNode* accumulated;
    Attrs::kwAttr* baseline;
    int16_t dirtyIncrement;
    uint8_t rearm;
    uint8_t flag;
    uint8_t touched;  // changed since the last init or rewind (listed in _touched)
  };

  // Sets the stacks up from the manager's layout; false when out of memory.
  bool init(kwAttrStackManager* manager, Core::kwStream* outputAttrs, Core::kwStream* outputPackages);
  // Frees the stacks and clears the builder.
  void drop();
  // True when the builder was set up from this manager's layout as it
  // stands (its stack count, light slots and stack defaults), so rewind
  // makes it the same as a new init.
  bool matchesLayout(const kwAttrStackManager* manager) const;
  // Back to the state init leaves, keeping the stacks' memory and their
  // defaults: every push undone, no dirty stack, no package, no sorter, no
  // outputs. For a builder that is initialised.
  void rewind();

  // A push beyond the fixed nodes or records is refused (reported once per
  // init): the builder is then out of memory and the caller's walk aborts.
  void pushAttr(Attrs::kwAttr* attr, int stack, bool accumulate) {
    if (!_initialised || !validStack(stack) || isSwitchedOff(stack) || refuseAtLimit()) return;
    StackEntry& e = _stacks[static_cast<size_t>(stack)];
    StackNode* node = _freeNodes;
    _freeNodes = node->next;
    if (accumulate) {
      node->next = e.accumulated;
      node->value = attr;
      e.accumulated = node;
      _records[static_cast<size_t>(_recordTop++)] = static_cast<int16_t>(-stack);
    } else {
      node->next = e.saved;
      node->value = e.value;
      e.saved = node;
      e.value = attr;
      _records[static_cast<size_t>(_recordTop++)] = static_cast<int16_t>(stack);
    }
    markDirty(stack);
  }
  void popAttr(int stack) {
    if (!_initialised || !validStack(stack) || isSwitchedOff(stack)) return;
    undoReplacing(stack);
  }
  // Stacks switched off by the walk that owns the builder (a non-zero byte
  // per stack; null: none): their pushes and pops are ignored, so their
  // attributes are not emitted.
  const std::vector<uint8_t>* _switchedOffStacks = nullptr;
  bool isSwitchedOff(int stack) const {
    return _switchedOffStacks != nullptr && stack >= 0 && stack < static_cast<int>(_switchedOffStacks->size()) &&
           (*_switchedOffStacks)[static_cast<size_t>(stack)] != 0;
  }
  // The mark to give popToMark.
  int pushAttrList(const Attrs::kwAttrList* list, bool accumulate);
  void popToMark(int mark);
  void unwindDirtyStacks();
  void setDirtyIncrement(int stack, int16_t value);
  // False when the streams ran out of memory; a disabled render type writes
  // nothing and gives true.
  bool writeRenderPackage(const void* const* first, const void* const* end, uint32_t renderType, uint32_t sortKey,
                          kwSorter* sorter);

  Attrs::kwAttr* getEffectiveValue(int stack) const {
    return validStack(stack) ? _stacks[static_cast<size_t>(stack)].accumulated->value : nullptr;
  }
  bool isInitialised() const { return _initialised; }
  bool isOutOfMemory() const { return _outOfMemory; }
  int getDirtyCount() const { return _dirtyCount; }
  int getPushDepth() const { return _recordTop; }

  // Reading the streams back (sorters and tests).
  static bool readPackage(Core::kwStream* packages, kwSorter** sorter, uint32_t* renderType,
                          kwRenderPackageHeader* header);

  bool _initialised = false;
  bool _outOfMemory = false;
  kwAttrStackManager* _manager = nullptr;
  int _stackCount = 0;
  int _dirtyCount = 0;
  int _recordTop = 0;
  Core::kwStream* _outputAttrs = nullptr;
  Core::kwStream* _outputPackages = nullptr;
  std::vector<int32_t> _lightMap;
  std::vector<StackEntry> _stacks;
  std::vector<StackNode> _nodes;
  std::vector<int16_t> _records;
  std::vector<int16_t> _dirty;
  // The stacks changed since the last init or rewind, each once: rewind
  // puts back only these.
  std::vector<int16_t> _touched;
  int _touchedCount = 0;
  StackNode* _freeNodes = nullptr;
  kwSorter* _currentSorter = nullptr;
  int _packageCount = 0;
  bool _renderTypeEnabled[kRenderTypeCount] = {true, true, true};
  bool _limitReported = false;

 private:
  StackNode* asNode(StackEntry* entry) { return reinterpret_cast<StackNode*>(entry); }
  bool isEntry(const StackEntry* entry, const StackNode* node) const {
    return node == reinterpret_cast<const StackNode*>(entry);
  }
  bool validStack(int stack) const { return stack > 0 && stack < _stackCount; }
  void markDirty(int stack) {
    StackEntry& e = _stacks[static_cast<size_t>(stack)];
    _dirty[static_cast<size_t>(_dirtyCount)] = static_cast<int16_t>(stack);
    _dirtyCount += e.dirtyIncrement;
    e.dirtyIncrement = 0;
    markTouched(e, stack);
  }
  void markTouched(StackEntry& e, int stack) {
    if (e.touched != 0) return;
    e.touched = 1;
    _touched[static_cast<size_t>(_touchedCount++)] = static_cast<int16_t>(stack);
  }
  // True (and reported once) when no push is left.
  bool refuseAtLimit() { return (_freeNodes == nullptr || _recordTop >= kPushRecordCount) && reportLimit(); }
  bool reportLimit();
  void undoReplacing(int stack) {
    StackEntry& e = _stacks[static_cast<size_t>(stack)];
    if (isEntry(&e, e.saved)) return;
    StackNode* node = e.saved;
    e.saved = node->next;
    e.value = node->value;
    freeNode(node);
    if (_recordTop > 0) --_recordTop;
    markDirty(stack);
  }
  void undoAccumulated(int stack);
  void freeNode(StackNode* node) {
    node->next = _freeNodes;
    node->value = nullptr;
    _freeNodes = node;
  }
};

}  // namespace Sg
