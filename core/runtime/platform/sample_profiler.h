#pragma once

#include <atomic>
#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/meta/object.h"
#include "core/runtime/text/string_ref.h"
#include "core/object/registration/class_registration_macros.h"

// The sample profiler: a thread that periodically captures the call stacks
// of chosen threads and counts them in a call tree keyed by return address.
//
// Tree: the root stands for "all samples"; a sample's frames are walked from
// the outermost to the innermost, each frame a child of the one before, and
// the innermost frame's node counts the sample (_count). Children are kept
// sorted by ascending address and found by binary search. _total is the
// inclusive count; computeTotals fills it once sampling has stopped.
//
// The call tree is written only by the sampling thread while it runs and is
// read after stop. The controls the thread reads (_terminate, _paused,
// _sleepTime) are atomics.
//
// Samples come from a sample source: by default the stack capture of the
// program symbol context (a thread can only capture its own stack, so other
// threads yield frames only through the capture callback); tests install a
// synthetic source or feed samples with addSample directly.
//
// First form: plain classes. The node pool hands out nodes made in one
// memory pool and releases them all with the profiler; the node list and
// thread list are typed lists of pointers. Registration joins them with the
// element pools and object lists.

namespace Core {

class kwThread;
class kwStringPool;
class kwSampleProfilerNode;
class kwSampleNodeStore;

constexpr int kwSampleProfilerMaxFrames = 64;

using kwSampleNodeArray = kwTDataList<kwSampleProfilerNode*>;
using kwSampleThreadArray = kwTDataList<kwThread*>;

class kwSampleProfilerNode : public kwObject {
  KW_CLASS(kwSampleProfilerNode, kwObject, KW_NO_FIELDS)
 public:
  explicit kwSampleProfilerNode(kwMemoryPool* pool = nullptr) : kwObject(pool) {}
  ~kwSampleProfilerNode() override;

  // The child with this address, or null (binary search).
  kwSampleProfilerNode* findChild(const void* address) const;
  int getChildCount() const;
  kwSampleProfilerNode* getChild(int i) const;
  // Fills _total of this node and everything below: own count plus the
  // children's totals. Returns it.
  unsigned computeTotals();

  const void* _address = nullptr;
  kwStringRef _name;
  unsigned _count = 0;  // samples whose innermost frame is this node
  unsigned _total = 0;  // samples through this node (computeTotals)
  kwSampleNodeArray* _children = nullptr;  // created on first use, sorted by address
};

// The reflected list of call-tree nodes (object files and tools); a node's
// own children are kept in a plain sorted array (kwSampleNodeArray).
KW_TYPED_OBJECT_LIST(kwSampleProfilerNodeList, kwSampleProfilerNode)

// The registered element pool of call-tree nodes. First form: the profiler
// keeps its nodes in a kwSampleNodeStore (below), which works before the
// object system runs; the element pool builds its nodes through their meta.
class kwSampleProfilerNodePool : public kwTPool<kwSampleProfilerNode> {
  KW_CLASS_VIA(kwSampleProfilerNodePool, kwPool, kwTPool<kwSampleProfilerNode>, KW_NO_FIELDS)
  explicit kwSampleProfilerNodePool(kwMemoryPool* pool = nullptr) : kwTPool<kwSampleProfilerNode>(pool) {}
};

// The nodes of one profiler, each made in the given memory pool and
// released with the store.
class kwSampleNodeStore : public kwObject {
 public:
  explicit kwSampleNodeStore(kwMemoryPool* pool = nullptr);
  ~kwSampleNodeStore() override;
  // A fresh node, or null when memory ran out.
  kwSampleProfilerNode* allocate();
  int getNodeCount() const { return _nodes.getCount(); }

 private:
  kwMemoryPool* _pool;
  kwTDataList<kwSampleProfilerNode*> _nodes;
};

class kwSampleProfilerWorkData;
// Fills workData->_addresses (innermost first) for one thread to sample and
// returns the frame count.
using kwSampleSource = int (*)(kwSampleProfilerWorkData* workData, kwThread* thread);

class kwSampleProfilerWorkData : public kwObject {
  KW_CLASS(kwSampleProfilerWorkData, kwObject, KW_NO_FIELDS)
 public:
  explicit kwSampleProfilerWorkData(kwMemoryPool* pool = nullptr) : kwObject(pool), _threadsToSample(pool) {}

  std::atomic<bool> _terminate{false};
  std::atomic<bool> _paused{false};
  std::atomic<float> _sleepTime{0.001f};  // seconds between samples
  kwSampleNodeStore* _pool = nullptr;
  kwSampleProfilerNode* _root = nullptr;
  kwSampleProfilerNode* _next = nullptr;  // spare node, allocated ahead
  const void* _addresses[kwSampleProfilerMaxFrames] = {};
  int _count = 0;
  kwSampleThreadArray _threadsToSample;
  kwSampleSource _source = nullptr;  // null: capture the thread's stack
  std::atomic<int> _samples{0};      // samples added (for tools and tests)
};

class kwSampleProfiler : public kwObject {
  KW_CLASS(kwSampleProfiler, kwObject, KW_NO_FIELDS)
 public:
  // Creates the platform profiler (kwOsxSampleProfiler) in pool.
  static kwSampleProfiler* create(kwMemoryPool* pool);

  explicit kwSampleProfiler(kwMemoryPool* pool = nullptr);
  ~kwSampleProfiler() override;

  virtual int start() { return 1; }
  virtual int stop() { return 1; }

  // Counts the sample in workData (_addresses, _count) in the tree below
  // workData->_root. A sample of 0 frames changes nothing.
  static void addSample(kwSampleProfilerWorkData* workData);
  // Feeds one sample (innermost frame first) as the sampling thread would.
  void addSample(const void* const* frames, int count);

  kwSampleProfilerNode* getRoot() const { return _rootNode; }
  kwSampleProfilerWorkData* getWorkData() const { return _workData; }

  bool _active = false;
  kwSampleProfilerNode* _rootNode = nullptr;
  kwSampleNodeStore* _nodePool = nullptr;
  kwStringPool* _stringPool = nullptr;  // names of nodes (given by the tools)
  bool _previousLock = false;
  kwSampleProfilerWorkData* _workData = nullptr;
};

class kwOsxSampleProfiler : public kwSampleProfiler {
  KW_CLASS(kwOsxSampleProfiler, kwSampleProfiler, KW_NO_FIELDS)
 public:
  explicit kwOsxSampleProfiler(kwMemoryPool* pool = nullptr) : kwSampleProfiler(pool) {}
  ~kwOsxSampleProfiler() override;

  // Starts the sampling thread at priority kHigh (normal scheduling when
  // the process may not raise it). 1 when it is running already or cannot
  // start.
  int start() override;
  // Sets _terminate and joins the thread.
  int stop() override;

  static void* samplingLoop(void* workData);

  kwThread* _thread = nullptr;
};

}  // namespace Core
