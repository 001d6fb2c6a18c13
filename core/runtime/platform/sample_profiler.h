#pragma once

#include <atomic>
#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/object_list.h"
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
// Ownership: every node is an element of the profiler's node pool
// (kwSampleProfilerNodePool), built in place by its class and holding the
// pool's reference; a node's children list (a kwSampleProfilerNodeList) adds
// one more. The profiler's `_nodePool` and the work data's `_pool` both count
// the pool; when the last of them lets go, the pool destructs every node
// (the lists give their references back on the way) and frees its buckets,
// so the whole tree goes with the profiler. `_rootNode`, `_root` and `_next`
// point into the pool without counting. The threads to sample are a
// constructed kwThreadList of the work data (counted references).
//
// Growth: only addSample allocates nodes (the spare for the next new frame),
// so while sampling runs the pool grows on the sampling thread alone; its
// buckets never move, and the tree and the pool are read only after stop,
// so the pool takes no lock. Nodes are objects of their class: the profiler
// needs the object system (create gives null before it runs).

namespace Core {

class kwThread;
class kwThreadList;
class kwStringPool;
class kwSampleProfilerNode;
class kwSampleProfilerNodeList;

constexpr int kwSampleProfilerMaxFrames = 64;

#define KW_FIELDS_kwSampleProfilerNode(F)  \
  F(_address, kwRawRefMetaField)           \
  F(_name, kwStringMetaField)              \
  F(_count, kwUnsignedIntMetaField)        \
  F(_total, kwUnsignedIntMetaField)        \
  F(_children, kwObjectRefMetaField, kwRefersTo<kwSampleProfilerNodeList>())

class kwSampleProfilerNode : public kwObject {
  KW_CLASS(kwSampleProfilerNode, kwObject, KW_FIELDS_kwSampleProfilerNode)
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
  kwSampleProfilerNodeList* _children = nullptr;  // created on first use, sorted by address; counted
};

// A node's children, counted references sorted by ascending address.
KW_TYPED_OBJECT_LIST(kwSampleProfilerNodeList, kwSampleProfilerNode)

// The element pool of call-tree nodes: every slot holds a constructed
// kwSampleProfilerNode.
class kwSampleProfilerNodePool : public kwTPool<kwSampleProfilerNode> {
  KW_CLASS_VIA(kwSampleProfilerNodePool, kwPool, kwTPool<kwSampleProfilerNode>, KW_NO_FIELDS)
 public:
  explicit kwSampleProfilerNodePool(kwMemoryPool* pool = nullptr) : kwTPool<kwSampleProfilerNode>(pool) {}
};

class kwSampleProfilerWorkData;
// Fills workData->_addresses (innermost first) for one thread to sample and
// returns the frame count.
using kwSampleSource = int (*)(kwSampleProfilerWorkData* workData, kwThread* thread);

// The controls are atomics of the plain kinds' sizes (bool, float).
#define KW_FIELDS_kwSampleProfilerWorkData(F)                                                  \
  F(_terminate, kwBoolMetaField)                                                               \
  F(_paused, kwBoolMetaField)                                                                  \
  F(_sleepTime, kwFloatMetaField, kwDefault(0.001f))                                           \
  F(_pool, kwObjectRefMetaField, kwRefersTo<kwSampleProfilerNodePool>())                       \
  F(_root, kwObjectRefMetaField, kwRefersTo<kwSampleProfilerNode>(), kwNotCounted())           \
  F(_next, kwObjectRefMetaField, kwRefersTo<kwSampleProfilerNode>(), kwNotCounted())           \
  F(_addresses, kwRawRefArrayMetaField, kwNum{kwSampleProfilerMaxFrames})                      \
  F(_count, kwIntMetaField)                                                                    \
  F(_threadsToSample, kwObjectRefMetaField, kwRefersTo<kwThreadList>(), kwConstruct())

class kwSampleProfilerWorkData : public kwObject {
  KW_CLASS(kwSampleProfilerWorkData, kwObject, KW_FIELDS_kwSampleProfilerWorkData)
 public:
  // With a pool, the thread list is made at once; one made through the meta
  // object gets it from its constructed field.
  explicit kwSampleProfilerWorkData(kwMemoryPool* pool = nullptr);
  ~kwSampleProfilerWorkData() override;
  void userInstantiate(bool fromFile) override;

  std::atomic<bool> _terminate{false};
  std::atomic<bool> _paused{false};
  std::atomic<float> _sleepTime{0.001f};  // seconds between samples
  kwSampleProfilerNodePool* _pool = nullptr;  // counted, the profiler's node pool
  kwSampleProfilerNode* _root = nullptr;
  kwSampleProfilerNode* _next = nullptr;  // spare node, allocated ahead
  const void* _addresses[kwSampleProfilerMaxFrames] = {};
  int _count = 0;
  kwThreadList* _threadsToSample = nullptr;  // counted references
  kwSampleSource _source = nullptr;  // null: capture the thread's stack
  std::atomic<int> _samples{0};      // samples added (for tools and tests)
};

#define KW_FIELDS_kwSampleProfiler(F)                                                           \
  F(_active, kwBoolMetaField)                                                                   \
  F(_rootNode, kwObjectRefMetaField, kwRefersTo<kwSampleProfilerNode>(), kwNotCounted())        \
  F(_nodePool, kwObjectRefMetaField, kwRefersTo<kwSampleProfilerNodePool>())                    \
  F(_stringPool, kwObjectRefMetaField, kwRefersTo<kwStringPool>(), kwNotCounted())              \
  F(_previousLock, kwBoolMetaField)                                                             \
  F(_workData, kwObjectRefMetaField, kwRefersTo<kwSampleProfilerWorkData>(), kwConstruct())

class kwSampleProfiler : public kwObject {
  KW_CLASS(kwSampleProfiler, kwObject, KW_FIELDS_kwSampleProfiler)
 public:
  // Creates the platform profiler (kwOsxSampleProfiler) in pool.
  static kwSampleProfiler* create(kwMemoryPool* pool);

  explicit kwSampleProfiler(kwMemoryPool* pool = nullptr);
  ~kwSampleProfiler() override;
  // Made through the meta object: the node pool, the root and the spare
  // node (the work data comes from its constructed field).
  void userInstantiate(bool fromFile) override;

  virtual int start() { return 1; }
  virtual int stop() { return 1; }

  // Counts the sample in workData (_addresses, _count) in the tree below
  // workData->_root. A sample of 0 frames changes nothing.
  static void addSample(kwSampleProfilerWorkData* workData);
  // Feeds one sample (innermost frame first) as the sampling thread would.
  void addSample(const void* const* frames, int count);

  kwSampleProfilerNode* getRoot() const { return _rootNode; }
  kwSampleProfilerWorkData* getWorkData() const { return _workData; }

  // Registered fields, in order.
  bool _active = false;
  kwSampleProfilerNode* _rootNode = nullptr;    // an element of the node pool
  kwSampleProfilerNodePool* _nodePool = nullptr;  // counted
  kwStringPool* _stringPool = nullptr;  // names of nodes (given by the tools)
  bool _previousLock = false;
  kwSampleProfilerWorkData* _workData = nullptr;  // counted

 private:
  // Makes what is missing of the node pool, work data, root and spare node.
  void setUp(kwMemoryPool* pool);
};

#define KW_FIELDS_kwOsxSampleProfiler(F) F(_thread, kwObjectRefMetaField, kwRefersTo<kwThread>())

class kwOsxSampleProfiler : public kwSampleProfiler {
  KW_CLASS(kwOsxSampleProfiler, kwSampleProfiler, KW_FIELDS_kwOsxSampleProfiler)
 public:
  explicit kwOsxSampleProfiler(kwMemoryPool* pool = nullptr) : kwSampleProfiler(pool) {}
  ~kwOsxSampleProfiler() override;

  // Starts the sampling thread at priority kHigh (normal scheduling when
  // the process may not raise it). 1 when it is running already or cannot
  // start.
  int start() override;
  // Sets _terminate and joins the thread.
  int stop() override;
  // Stops sampling before the fields let the thread and work data go.
  void userRelease() override;

  static void* samplingLoop(void* workData);

  kwThread* _thread = nullptr;  // counted; made by the first start
};

static_assert(sizeof(std::atomic<bool>) == sizeof(bool) && sizeof(std::atomic<float>) == sizeof(float),
              "the work data's controls are described by the bool and float kinds");

}  // namespace Core
