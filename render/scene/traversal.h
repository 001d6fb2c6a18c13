#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/object/containers/vector.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/memory/heap_share.h"
#include "core/runtime/memory/stream.h"
#include "render/scene/scene_nodes.h"

// The base of every scene walk. A traversal class says which function
// handles which node class through node properties (entries with the
// priority of the traversal class that set them); a walk's state object,
// the traversal instance, builds its handler table from them and visits
// nodes by one indexed call on the node's `_handle`. Instances are pooled
// and recycled per frame; they record deferred commands into a stream that
// the main thread replays. All walk output comes from one block heap.

namespace Core {
class jqAtomicHeap;
struct jqJobType;
}

namespace Sg {

class kwTraversal;
class kwTraversalInstance;
class kwTraversalInstancePool;
class kwTraversalJobScheduler;
class kwTraversalCmdFunctionList;

// 0 continue, 1 stop the current child list, 2 abort the walk.
using kwTraversalFunction = int (*)(kwTraversalInstance* instance, kwNode* node);
// A recorded command: reads its own arguments from the stream.
using kwTraversalCmdFunction = void (*)(kwTraversalInstance* instance, Core::kwStream* stream);
// Child test: nonzero skips the child.
using kwTraverseChildFunction = int (*)(kwTraversalInstance* instance, kwNode* node);

enum kwTraversalResult : int { kTraversalContinue = 0, kTraversalStopList = 1, kTraversalAbort = 2 };

// The deferred node walk.
inline constexpr uint32_t kTraversalCmdDeferredWalk = 3;

struct kwTraversalNodeProperties {
  int _nodeId = -1;
  int _parentId = -1;
  int16_t _traversalPriority = 0;
  kwTraversalFunction _cpuFunction = nullptr;
};

class kwTraversalNodePropertiesMetaField;

// The meta class of kwTraversal and of every class derived from it (they
// inherit it): the node properties the class registered itself and the
// effective ones (its own, then those of its parent traversal class it does
// not override), both sorted by node id. A root class inherits nothing from
// its parent. The meta's `_id` is the traversal type index. A class whose
// meta was made as a plain placeholder (a reference to it before it
// registered) gets a traversal meta kept by the traversal base instead.
#define KW_FIELDS_kwTraversalMetaObject(F)                                                                        \
  F(_nodeProperties, ::Core::kwVectorMetaField, ::Core::kwVectorOf<::Sg::kwTraversalNodePropertiesMetaField>())    \
  F(_propagatedNodeProperties, ::Core::kwVectorMetaField,                                                         \
    ::Core::kwVectorOf<::Sg::kwTraversalNodePropertiesMetaField>())                                               \
  F(_root, ::Core::kwBoolMetaField)

class kwTraversalMetaObject : public Core::kwMetaObject {
  KW_CLASS(kwTraversalMetaObject, Core::kwMetaObject, KW_FIELDS_kwTraversalMetaObject)
  kwTraversalMetaObject() = default;
  // At shut-down (the object system inactive) the meta gives its vectors
  // back itself.
  void userRelease() override;

  Core::kwVector<kwTraversalNodeProperties> _nodeProperties;
  Core::kwVector<kwTraversalNodeProperties> _propagatedNodeProperties;
  bool _root = false;
};

#define KW_FIELDS_kwTraversalInstance(F)                                                     \
  F(_thisPtr, kwObjectRefMetaField, kwRefersTo<::Sg::kwTraversalInstance>(), kwNotCounted()) \
  F(_applyTime, kwFloatMetaField)                                                            \
  F(_applyWeight, kwIntMetaField)                                                            \
  F(_isJob, kwBoolMetaField)                                                                 \
  F(_outOfMemory, kwBoolMetaField)                                                           \
  F(_maxNodeTypes, kwIntMetaField)                                                           \
  F(_handleIndex, kwIntMetaField)                                                            \
  F(_nodeHandles, kwRawRefMetaField, kwNotPersistent())                                      \
  F(_nodeHandleVector, kwVectorMetaField, kwVectorOf<kwIntMetaField>(), kwNotPersistent())   \
  F(_traversalFunctions, kwRawRefMetaField, kwNotPersistent())                               \
  F(_traversalFunctionVector, kwVectorMetaField, kwVectorOf<kwRawRefMetaField>(), kwNotPersistent()) \
  F(_traversalPriorityVector, kwVectorMetaField, kwVectorOf<kwShortMetaField>(), kwNotPersistent())  \
  F(_traversalMeta, kwObjectRefMetaField, kwRefersTo<::Sg::kwTraversalMetaObject>(), kwNotCounted(), kwNotPersistent()) \
  F(_scheduler, kwObjectRefMetaField, kwRefersTo<::Sg::kwTraversalJobScheduler>(), kwNotPersistent()) \
  F(_writeStateCalls, kwIntMetaField)                                                        \
  F(_time, kwFloatMetaField)                                                                 \
  F(_sortKey, kwUnsignedIntMetaField, kwDefault(8u))                                         \
  F(_finalized, kwBoolMetaField)                                                             \
  F(_testState, kwUnsignedIntMetaField)                                                      \
  F(_requiredNodeFlags, kwUnsignedIntMetaField)

class kwTraversalInstance : public Core::kwObject {
  KW_CLASS(kwTraversalInstance, Core::kwObject, KW_FIELDS_kwTraversalInstance)
  kwTraversalInstance() = default;

  // Instance operations, in slot order.
  virtual void initialize(kwTraversal* traversal);
  // The base handlers: kwNode does nothing, kwGroup walks its children.
  virtual void registerTraversalFunctions();
  virtual void beginTraversal();
  virtual int traverseNode(kwNode* node);
  virtual void endTraversal();
  virtual void reset();
  virtual void resetStreams();
  // Replays the recorded commands and empties the record.
  virtual void finalize();
  virtual bool isOutOfMemory() const;
  // The state a job needs to continue the walk where a node was queued:
  // changed since the last record (always after a heavy node), the record
  // written (time, test state, sort key) and read back.
  virtual bool hasStateChanged() const;
  virtual void clearStateChanged();
  virtual void writeState(Core::kwStream* stream);
  virtual void readState(Core::kwStream* stream);
  virtual void bindHeaps();
  virtual int traverseChildren(kwNodeList* children);

  // A walk that ran out of memory gives its blocks back at once (so that
  // the walks after it in the frame have them) and keeps reporting that it
  // is out of memory until it is reset: its output is lost for the frame.
  void dropForMemory() {
    const bool heap = heapRanOut();
    reset();
    _droppedForMemory = true;
    _droppedForHeap = heap;
  }
  // Whether the walk ran out because the traversal heap had no block left
  // (rather than for a limit of its own).
  virtual bool heapRanOut() const {
    return _droppedForHeap || _input._outOfMemory || _outputCmds._outOfMemory;
  }

  // A code registration of a handler for a node class by a traversal class
  // (null: kwTraversal); refused when a more derived traversal's entry
  // holds the slot.
  void registerFunction(Core::kwMetaObject* nodeClass, kwTraversalFunction function,
                        Core::kwMetaObject* traversalClass);
  // Builds the handler table (the instance's first use, and each job); a
  // registration function replaces registerTraversalFunctions.
  void buildHandlerTable(void (*registration)(kwTraversalInstance*) = nullptr);
  // Whether the table stands as buildHandlerTable(registration) would
  // build it now: built by that registration since handlers and node
  // classes last changed.
  bool hasHandlerTable(void (*registration)(kwTraversalInstance*)) const;
  kwTraversalFunction getHandler(int nodeId) const {
    return nodeId >= 0 && nodeId < _traversalFunctionVector.getCount() ? _traversalFunctionVector[nodeId] : nullptr;
  }
  // Calls the node's handler (the scheduler's visit of a heavy node).
  int runHandler(kwNode* node) {
    kwTraversalFunction function = getHandler(node->_handle);
    return function != nullptr ? function(this, node) : kTraversalContinue;
  }

  // Recording: each value lies whole in one block (pointers at host size);
  // false once the stream is out of memory.
  bool writeCommand(uint32_t command) { return writeValue(&command, sizeof command); }
  bool writeWord(uint32_t word) { return writeValue(&word, sizeof word); }
  bool writePointer(const void* pointer) { return writeValue(&pointer, sizeof pointer); }
  bool writeValue(const void* data, size_t size);
  // Replay side (commands read their arguments with these).
  static bool readValue(Core::kwStream* stream, void* data, size_t size) {
    if (stream->_readHead != nullptr && static_cast<size_t>(stream->_readChunkEnd - stream->_readHead) >= size) {
      std::memcpy(data, stream->_readHead, size);
      stream->_readHead += size;
      return true;
    }
    return readValueFromNextBlock(stream, data, size);
  }
  // readValue's slow path: the value starts in a later block.
  static bool readValueFromNextBlock(Core::kwStream* stream, void* data, size_t size);
  static bool readWord(Core::kwStream* stream, uint32_t* word) { return readValue(stream, word, sizeof *word); }
  static bool readPointer(Core::kwStream* stream, void** pointer) {
    return readValue(stream, pointer, sizeof *pointer);
  }

  kwTraversalInstance* _thisPtr = nullptr;
  float _applyTime = 0.0f;
  int _applyWeight = 0;
  bool _isJob = false;
  bool _outOfMemory = false;
  int _maxNodeTypes = 0;
  int _handleIndex = 0;
  kwTraversalJobScheduler* _scheduler = nullptr;  // counted; set while the walk cuts jobs
  const int* _nodeHandles = nullptr;                         // the data of _nodeHandleVector
  Core::kwVector<int> _nodeHandleVector;                     // per registration: the node id, or -1 when refused
  kwTraversalFunction* _traversalFunctions = nullptr;        // the data of _traversalFunctionVector
  Core::kwVector<kwTraversalFunction> _traversalFunctionVector;  // by node id
  Core::kwVector<int16_t> _traversalPriorityVector;          // by node id
  kwTraversalMetaObject* _traversalMeta = nullptr;           // not counted
  kwTraverseChildFunction _traverseChildFunction = nullptr;
  kwTraversal* _traversal = nullptr;  // not counted
  Core::kwStream _input;
  Core::kwStream _outputCmds;
  int _writeStateCalls = 0;
  float _time = 0.0f;
  uint32_t _sortKey = 8;
  bool _finalized = false;
  uint32_t _testState = 0;
  uint32_t _requiredNodeFlags = 0;
  bool _tableBuilt = false;
  void (*_tableRegistration)(kwTraversalInstance*) = nullptr;  // the registration the table was built by
  uint32_t _tableGeneration = 0;                                // the handler generation it was built in
  bool _droppedForMemory = false;                               // dropForMemory since the last reset
  bool _droppedForHeap = false;                                 // ... because the heap ran out
};

// One traversal's part of the block heap (see kwTraversal::setHeapShareName):
// the walk streams and pools of its instances take their chunks through it.
class kwTraversalHeapShare final : public Core::kwHeapShare {
 public:
  kwTraversalHeapShare();
  ~kwTraversalHeapShare();
  kwTraversalHeapShare(const kwTraversalHeapShare&) = delete;
  kwTraversalHeapShare& operator=(const kwTraversalHeapShare&) = delete;

  void* allocate(Core::jqAtomicHeap* heap, size_t size, size_t alignment) override;
  void free(Core::jqAtomicHeap* heap, void* chunk, size_t size) override;
  // A new walk: what the walks since the last one needed becomes the
  // demand the share holds blocks for.
  void beginWalk();
  // The bytes the heap keeps for this share now (0 once its walk of the
  // frame ran out).
  int64_t unmetReserve(int64_t fair) const;
  // What its walks need: the most they held in the frame before, or in
  // this one when more.
  int64_t need() const;
  // The bytes held for the share: its need, at most the fair part.
  int64_t reserve(int64_t fair) const;

  std::atomic<int64_t> _held{0};
  std::atomic<int64_t> _peak{0};
  std::atomic<bool> _refused{false};  // a chunk was refused since the walk began
  std::atomic<int64_t> _demand{0};    // the last frame's peak; unbounded after a refusal
  std::string _name;
};

#define KW_FIELDS_kwTraversal(F)                                                                                   \
  F(_jobModule, kwRawRefMetaField, kwNotPersistent())                                                              \
  F(_outOfMemory, kwBoolMetaField)                     \
  F(_doubleBuffered, kwBoolMetaField, kwDefault(true)) \
  F(_time, kwFloatMetaField, kwDefault(-1.0f))         \
  F(_userTimeState, kwBoolMetaField)                   \
  F(_minWeight, kwIntMetaField, kwDefault(100))        \
  F(_maxWeight, kwIntMetaField, kwDefault(200))        \
  F(_numJobs, kwIntMetaField, kwDefault(5))            \
  F(_scheduler, kwObjectRefMetaField, kwRefersTo<::Sg::kwTraversalJobScheduler>(), kwConstruct(), kwReconstruct(), \
    kwNotPersistent())                                                                                             \
  F(_noAutoRegistration, kwBoolMetaField)

// Instances come from the traversal's typed instance pool (elements of the
// instance class, built in place) and go back to it when recycled; a
// recycled instance keeps its handler table.
//
// With a job kind in `_jobModule`, a walk whose root weighs more than half
// of `_minWeight` is cut by `_scheduler` into jobs of about root weight /
// `_numJobs` (at least `_minWeight`, at most `_maxWeight`; a `_numJobs`
// below 1 counts as 1); `finishTraversal` waits for them and replays every
// instance in creation order, which is walk order.
class kwTraversal : public Core::kwObject {
  KW_CLASS(kwTraversal, Core::kwObject, KW_FIELDS_kwTraversal)
  kwTraversal() = default;

  // Traversal operations, in slot order.
  // One walk; its duration in seconds.
  virtual float traverse(kwNode* root);
  virtual void beginInstance(kwTraversalInstance* instance, kwNode* root);
  virtual void endInstance(kwTraversalInstance* instance, kwNode* root);
  virtual void traverseRoot(kwTraversalInstance* instance, kwNode* root);
  // The weight of one job of a walk from root (see above); not a slot.
  int jobBudget(const kwNode* root) const;
  virtual void recycleInstances();
  // The instance class; null: kwTraversalInstance.
  virtual Core::kwMetaObject* getInstanceMeta() const { return nullptr; }

  void userInstantiate(bool fromFile) override;
  void userRelease() override;

 private:
  // Resets the instance and gives it back to the pool.
  void returnInstance(kwTraversalInstance* instance);

 public:

  // Replays every instance of the last walk in creation order.
  void finishTraversal();
  // An instance from the pool for this walk (null when none can be had).
  kwTraversalInstance* createInstance();

  // The default child test: every child is visited.
  static int traverseChild(kwTraversalInstance* instance, kwNode* node);
  // Registers a node handler for a traversal class (null: kwTraversal).
  static void registerNodeHandler(Core::kwMetaObject* nodeClass, kwTraversalFunction function,
                                  Core::kwMetaObject* traversalClass);
  static void setCommandFunction(int index, kwTraversalCmdFunction function);
  static kwTraversalCmdFunction getCommandFunction(uint32_t index);
  static int getCommandFunctionCount();
  // The effective entries of a traversal class (sorted by node id).
  static const Core::kwVector<kwTraversalNodeProperties>* getPropagatedNodeProperties(const Core::kwMetaObject* meta);
  // The traversal meta of a class derived from kwTraversal (null for others).
  static kwTraversalMetaObject* getTraversalMeta(const Core::kwMetaObject* meta);
  static int getNodeTypeCount();
  // Sets the block heap up: blocks of blockSize bytes (a power of two from
  // 256 to 1 MiB), blockCount of them (1 to kMaxHeapBlocks, at most
  // kMaxHeapBytes in all). The count is a budget: memory is taken as walks
  // write blocks. A heap sized from the scene starts there and, when a
  // walk finds no room, grows (in areas as large as the heap so far) up to
  // kMaxHeapBlocks or kMaxHeapBytes; otherwise the count is the most it
  // holds. Refused (reported, 1) outside those ranges or while a walk holds
  // blocks. At start-up it is sized from the scene unless the settings give
  // "Sg/@traversalBlockCount".
  static constexpr int kDefaultHeapBlockSize = 4096;
  static constexpr int kDefaultHeapBlockCount = 16384;  // the first area of a heap sized from the scene
  static constexpr int kMaxHeapBlocks = 1 << 20;
  static constexpr int64_t kMaxHeapBytes = int64_t{1} << 34;
  static int initializeHeap(int blockSize, int blockCount, bool sizedFromScene = false);
  // The heap's first area (the walks' streams are given it; the blocks of
  // the areas added later come through the traversals' shares).
  static Core::jqAtomicHeap* getHeap();
  static int getHeapBlockSize();
  // Blocks of every area.
  static int getHeapBlockCount();
  static bool isHeapSizedFromScene();
  // Bytes the walks and other users hold, in every area.
  static int64_t getHeapBytesInUse();
  // Says once (until the heap is set up again) that a walk (named by its
  // heap share) ran out of the heap and lost what it drew.
  static void reportHeapExhausted(const char* walk);
  // Each traversal walks within a share of the heap: a walk may take
  // blocks past its share only while the heap keeps, for every other
  // traversal, the blocks its share still holds for it. A traversal's
  // share is what its walks of the frame before held at their peak, at
  // most the heap's fair part (the heap filled to one level: the walks
  // that need little keep all of it, the others split the rest evenly);
  // one whose walk of a frame ran out holds its fair part in the next,
  // and none holds any for the rest of a frame once its walk ran out. The
  // name says whose walk a report means (a pass's name).
  void setHeapShareName(const char* name);
  const char* getHeapShareName() const;
  // Bytes of the heap this traversal's walks hold now.
  int64_t getHeapBytesHeld() const;
  // The share its instances' streams take their chunks through (made on
  // first use).
  kwTraversalHeapShare* heapShare();
  // Instances handed out (walking or buffered) by every traversal.
  static int getLiveInstanceCount();

  const Core::jqJobType* _jobModule = nullptr;  // null: no jobs
  bool _outOfMemory = false;
  bool _doubleBuffered = true;
  float _time = -1.0f;
  bool _userTimeState = false;
  int _minWeight = 100;
  int _maxWeight = 200;
  int _numJobs = 5;
  kwTraversalJobScheduler* _scheduler = nullptr;  // counted; made with the traversal
  bool _noAutoRegistration = false;
  Core::jqAtomicHeap* _sgHeap = nullptr;
  Core::jqAtomicHeap* _sgTempHeap = nullptr;
  std::vector<kwTraversalInstance*> _instancesBuffered;  // counted
  std::vector<kwTraversalInstance*> _instances;          // counted
  kwTraversalInstancePool* _instancePool = nullptr;     // counted; made on the first walk
  kwTraversalInstance* _cpuInstance = nullptr;           // not counted
  std::unique_ptr<kwTraversalHeapShare> _heapShare;      // made with the traversal
  static inline int _traversalTypeIndex = 0;
  static inline bool _debugJobs = false;
  // The recorded-command functions by command number (counted).
  static inline kwTraversalCmdFunctionList* _cmdFunctions = nullptr;
};

}  // namespace Sg
