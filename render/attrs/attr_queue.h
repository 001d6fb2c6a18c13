#pragma once

#include <atomic>
#include <vector>

#include "core/object/containers/singleton.h"
#include "render/attrs/attr.h"

// The attribute queue: carries each frame's recorded attributes to the
// thread that owns the visual context.
//
// The main thread records frame N+1 into the recording lists while the draw
// thread applies frame N from the drawing lists; submit swaps the two once
// the draw thread has finished. Two semaphores hand each frame over:
// frame-start (main to draw thread, count starts at 0) and frame-done (draw
// to main thread, count starts at 1). Attributes with `_readOnlyCopy` are
// recorded as pooled copies (per buffer, so the copies of the frame being
// drawn stay untouched); objects handed to deferRelease stay referenced
// until the submit after the one that handed their frame over.
//
// Threads: the main thread calls everything but drawFrame; the draw thread
// calls only drawFrame. Between its wait on frame-done and its release of
// frame-start the main thread owns both lists of every double-buffered list,
// the pools and the deferred lists; outside that window the draw thread
// reads the drawing lists and the copies they point to.

namespace Core {
class kwSemaphore;
}

namespace Attrs {

class kwAttrQueue;

#define KW_FIELDS_kwDoubleBufferAttrList(F)                                                                  \
  F(_attrList0, kwObjectRefMetaField, kwRefersTo<kwNonRefCountedAttrList>(), kwConstruct(), kwReconstruct()) \
  F(_attrList1, kwObjectRefMetaField, kwRefersTo<kwNonRefCountedAttrList>(), kwConstruct(), kwReconstruct()) \
  F(_attrQueue, kwRawRefMetaField, kwNotPersistent())

class kwDoubleBufferAttrList : public Core::kwObject {
  KW_CLASS(kwDoubleBufferAttrList, Core::kwObject, KW_FIELDS_kwDoubleBufferAttrList)
  kwDoubleBufferAttrList() = default;

  // Empties the drawing list, then exchanges the two.
  void swap();

  kwNonRefCountedAttrList* _attrList0 = nullptr;  // recording: the main thread appends here
  kwNonRefCountedAttrList* _attrList1 = nullptr;  // drawing: the draw thread applies this one
  kwAttrQueue* _attrQueue = nullptr;              // the owning queue (no reference)
};

KW_GFX_OBJECT_LIST(kwDoubleBufferAttrListList, kwDoubleBufferAttrList)

#define KW_FIELDS_kwAttrQueue(F)                                                                                 \
  F(_visualContext, kwObjectRefMetaField, kwRefersTo<Core::kwObject>(), kwNotPersistent())                       \
  F(_attrList, kwObjectRefMetaField, kwRefersTo<kwDoubleBufferAttrList>(), kwConstruct(), kwReconstruct())       \
  F(_postDrawAttrList, kwObjectRefMetaField, kwRefersTo<kwDoubleBufferAttrList>(), kwConstruct(), kwReconstruct()) \
  F(_listsToSwap, kwObjectRefMetaField, kwRefersTo<kwDoubleBufferAttrListList>(), kwConstruct(), kwReconstruct()) \
  F(_frameStart, kwObjectRefMetaField, kwRefersTo<Core::kwObject>(), kwNotPersistent())                          \
  F(_frameDone, kwObjectRefMetaField, kwRefersTo<Core::kwObject>(), kwNotPersistent())                           \
  F(_isThreaded, kwIntMetaField, kwNotPersistent())                                                              \
  F(_attrPools0, kwObjectRefMetaField, kwRefersTo<kwIntAttrPoolHashTable>(), kwConstruct(), kwReconstruct())     \
  F(_attrPools1, kwObjectRefMetaField, kwRefersTo<kwIntAttrPoolHashTable>(), kwConstruct(), kwReconstruct())     \
  F(_curBuffer, kwIntMetaField, kwNotPersistent())                                                               \
  F(_deferredObjects0, kwObjectRefMetaField, kwRefersTo<Core::kwObjectList>(), kwConstruct(), kwReconstruct())   \
  F(_deferredObjects1, kwObjectRefMetaField, kwRefersTo<Core::kwObjectList>(), kwConstruct(), kwReconstruct())   \
  F(_renderTimingStat, kwIntMetaField, kwNotPersistent())                                                        \
  F(_submitTimingStat, kwIntMetaField, kwNotPersistent())

class kwAttrQueue : public Core::kwTSingleton<kwAttrQueue> {
  KW_CLASS_VIA(kwAttrQueue, Core::kwSingleton, Core::kwTSingleton<kwAttrQueue>, KW_FIELDS_kwAttrQueue)
  explicit kwAttrQueue(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userRelease() override;

  // Main thread, after `_visualContext` was set: registers the two lists
  // for swapping and makes the semaphores.
  void init();
  // Attaches (1) or detaches (0) the draw thread.
  void setThreaded(int on);
  // Undoes init (after setThreaded(0)).
  void shutdown();
  // Records one attribute into a double-buffered list (display lists
  // flat, read-only-copy attributes as pooled copies).
  void appendToList(kwDoubleBufferAttrList* list, kwAttr* attr);
  // Keeps a reference until the draw thread has finished the frames that
  // may use the object.
  void deferRelease(Core::kwObject* object);
  // Hands the recorded frame to the draw thread (waits for the previous
  // draw when threaded).
  void submit();
  // Draw thread: waits for a frame and draws it; true when the wait failed.
  bool drawFrame();
  // Wakes a draw thread waiting in drawFrame so that it returns without
  // drawing (its owner has stopped asking for frames).
  void wakeToStop();
  // Drops everything recorded and deferred so far, drawing nothing.
  void flush();
  // Main thread: waits until the draw thread has finished the submitted
  // frame; what is recorded for the next one stays.
  void waitForDraw();
  // Main thread: `attr` (a fresh attribute of its class) is given its
  // first application on the visual context (synchronizeDefault) by the
  // draw thread before it draws the next submitted frame; the queue holds
  // a reference until the frame after. Dropped, unsynchronized, by flush
  // and shutdown.
  void synchronizeBeforeNextFrame(kwAttr* attr);

  Gfx::kwVisualContext* getVisualContext() const;
  void setVisualContext(Gfx::kwVisualContext* vc);
  bool isThreaded() const { return _isThreaded.fetch_add(0) != 0; }
  kwIntAttrPoolHashTable* getCurrentPools() const { return _curBuffer != 0 ? _attrPools1 : _attrPools0; }

  Core::kwObject* _visualContext = nullptr;           // counted; a Gfx::kwVisualContext
  kwDoubleBufferAttrList* _attrList = nullptr;        // the frame's attributes
  kwDoubleBufferAttrList* _postDrawAttrList = nullptr;  // applied after the present
  kwDoubleBufferAttrListList* _listsToSwap = nullptr;
  Core::kwSemaphore* _frameStart = nullptr;           // counted
  Core::kwSemaphore* _frameDone = nullptr;            // counted
  std::atomic<bool> _stopping{false};              // set by wakeToStop, cleared by the next submit
  mutable std::atomic<int> _isThreaded{0};            // 1 while a draw thread is attached
  kwIntAttrPoolHashTable* _attrPools0 = nullptr;      // copies of buffer 0 by runtime type index
  kwIntAttrPoolHashTable* _attrPools1 = nullptr;      // the same for buffer 1
  int _curBuffer = 0;                                 // the buffer whose pools take copies now
  Core::kwObjectList* _deferredObjects0 = nullptr;    // the current frame's deferred releases
  Core::kwObjectList* _deferredObjects1 = nullptr;    // the previous frame's
  int _renderTimingStat = 0;
  int _submitTimingStat = 0;
  // Frames the draw step presented, and the draw calls of the last one
  // (written by the draw thread, read by anyone).
  std::atomic<int> _framesDrawn{0};
  std::atomic<int> _lastDrawCalls{0};

 private:
  void releaseSynchronized();
  // Attributes for the next submitted frame (main thread), and those handed
  // over with the last one (read by the draw thread between the frame's
  // start and done signals, released by the main thread after done).
  std::vector<kwAttr*> _toSynchronize;
  std::vector<kwAttr*> _synchronizing;
  void swapAndFree();
  void dropDeferred(Core::kwObjectList* list);
  void recordFlat(kwDoubleBufferAttrList* list, kwAttr* attr, const kwDisplayListAttr** chain, int depth, int& budget);
};

}  // namespace Attrs
