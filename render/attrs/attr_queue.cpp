/*
 * Records attributes into one buffer while the other is drawn, and hands frames from the
 * submitting thread to the drawing one. appendToList flattens display lists into `_attrList0`;
 * submit waits for the previous frame, flips the buffers and signals `_frameStart`; drawFrame
 * waits for that signal, applies `_attrList1` and signals `_frameDone`. The `_frameDone` handshake
 * is used only while `_isThreaded` is set. init has to run first, since it creates both semaphores
 * and links the lists to the queue.
 */
#include "render/attrs/attr_queue.h"

#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/semaphore.h"
#include "gfx/device/visual_context.h"

using namespace Core;

namespace Attrs {

KW_REGISTER_CLASS(kwDoubleBufferAttrList, KW_FIELDS_kwDoubleBufferAttrList)
KW_REGISTER_CLASS(kwDoubleBufferAttrListList, KW_NO_FIELDS, Core::kwHolds<kwDoubleBufferAttrList>{})
KW_REGISTER_CLASS(kwAttrQueue, KW_FIELDS_kwAttrQueue)

void kwDoubleBufferAttrList::swap() {
  // The drawn list is emptied and becomes the next one to record into. With 5 attributes recorded
  // and 3 already drawn, `_attrList1` ends up with the 5 and `_attrList0` with none. The lists
  // hold no references, so emptying them releases nothing.
  if (_attrList1 != nullptr) _attrList1->setCount(0);
  kwNonRefCountedAttrList* drawn = _attrList1;
  _attrList1 = _attrList0;
  _attrList0 = drawn;
}

namespace {

// Sets `_isThreaded` from `from` to `to`; false when it did not read `from`.
bool exchangeThreaded(std::atomic<int>& flag, int from, int to) {
  int expected = from;
  // The weak exchange may fail although the flag reads `from`; only a different value ends the
  // loop with false.
  while (!flag.compare_exchange_weak(expected, to)) {
    if (expected != from) return false;
  }
  return true;
}

}  // namespace

// Threading is switched off first, because shutdown lets go of the `_frameDone` that setThreaded
// has to deactivate.
void kwAttrQueue::userRelease() {
  setThreaded(0);
  shutdown();
  releaseSynchronized();
  dropDeferred(_deferredObjects0);
  dropDeferred(_deferredObjects1);
  kwTSingleton::userRelease();
}

Gfx::kwVisualContext* kwAttrQueue::getVisualContext() const { return static_cast<Gfx::kwVisualContext*>(_visualContext); }

void kwAttrQueue::setVisualContext(Gfx::kwVisualContext* vc) {
  Core::kwObjectReplaceRef(_visualContext, vc);
  _visualContext = vc;
}

void kwAttrQueue::init() {
  // Tables that already have slots are left alone, so a repeated init keeps their pools.
  if (_attrPools0 != nullptr && _attrPools0->getCapacity() == 0) _attrPools0->activate(16);
  if (_attrPools1 != nullptr && _attrPools1->getCapacity() == 0) _attrPools1->activate(16);
  if (_listsToSwap != nullptr) {
    for (kwDoubleBufferAttrList* list : {_attrList, _postDrawAttrList}) {
      if (list == nullptr) continue;
      // recordFlat reaches the copy pools through this back pointer.
      list->_attrQueue = this;
      // A list entered twice would be swapped twice per frame, and the second swap would empty
      // what was just recorded.
      if (_listsToSwap->find(list) < 0) _listsToSwap->append(list);
    }
  }
  Core::kwObjectReleaseAndClear(_frameStart);
  Core::kwObjectReleaseAndClear(_frameDone);
  _frameStart = Core::kwSemaphore::instantiate(getMemoryPool());
  _frameDone = Core::kwSemaphore::instantiate(getMemoryPool());
  if (_frameStart != nullptr) {
    // Starts at zero, so the draw thread blocks until the first submit.
    _frameStart->setInitCount(0);
    _frameStart->activate();
  }
}

void kwAttrQueue::setThreaded(int on) {
  if (on != 0) {
    if (_isThreaded.fetch_add(0) != 0) return;
    // Activated before the flag is set, since other methods wait on it as soon as they see the
    // flag.
    if (_frameDone != nullptr) _frameDone->activate();
    exchangeThreaded(_isThreaded, 0, 1);
    return;
  }
  if (_isThreaded.fetch_add(0) != 1) return;
  // The reverse order of switching on: the flag goes first, and only the caller that really
  // cleared it deactivates the semaphore.
  if (exchangeThreaded(_isThreaded, 1, 0) && _frameDone != nullptr) _frameDone->deactivate();
}

void kwAttrQueue::shutdown() {
  for (kwDoubleBufferAttrList* list : {_attrList, _postDrawAttrList}) {
    if (list == nullptr) continue;
    list->reconstructFields();
    // Lists may outlive the queue, so they must not keep pointing at it.
    list->_attrQueue = nullptr;
  }
  if (_listsToSwap != nullptr) _listsToSwap->removeAll();
  releaseSynchronized();
  Core::kwObjectReleaseAndClear(_frameStart);
  Core::kwObjectReleaseAndClear(_frameDone);
}

void kwAttrQueue::synchronizeBeforeNextFrame(kwAttr* attr) {
  if (attr == nullptr) return;
  // The reference keeps the attribute alive through its stay in `_toSynchronize` and then
  // `_synchronizing`; the submit after the frame that used it releases it.
  Core::kwObjectAddRef(attr);
  _toSynchronize.push_back(attr);
}

// drawFrame walks `_synchronizing` without a lock, so no frame may be in progress here.
void kwAttrQueue::releaseSynchronized() {
  for (std::vector<kwAttr*>* list : {&_toSynchronize, &_synchronizing}) {
    for (kwAttr* attr : *list) attr->release();
    list->clear();
  }
}

// An object deferred during frame N moves to the second list at submit N and is dropped at submit
// N+1, once frame N has been drawn.
void kwAttrQueue::deferRelease(Core::kwObject* object) {
  if (object != nullptr && _deferredObjects0 != nullptr) _deferredObjects0->append(object);
}

void kwAttrQueue::appendToList(kwDoubleBufferAttrList* list, kwAttr* attr) {
  if (list == nullptr || attr == nullptr) return;
  const kwDisplayListAttr* chain[kwDisplayListAttr::kMaxDepth];
  // One budget is passed by reference through the whole recursion, so a list reached by several
  // paths is charged each time.
  int budget = kwDisplayListAttr::kMaxFlattened;
  recordFlat(list, attr, chain, 0, budget);
}

// Display lists are followed in place; `chain` holds the `depth` lists
// entered. A list that holds itself, nesting past the depth limit and more
// members than the budget are reported and not recorded.
void kwAttrQueue::recordFlat(kwDoubleBufferAttrList* list, kwAttr* attr, const kwDisplayListAttr** chain, int depth,
                             int& budget) {
  // Looked up once, on the first call. The comparison matches this exact class only; an attribute
  // of a derived class is recorded as an ordinary one.
  static const int displayListIndex = kwAttr::getRuntimeIndex(kwDisplayListAttr::getClassMetaSafe());
  if (attr->_cachedAttrIndex == displayListIndex && displayListIndex >= 0) {
    const auto* displayList = static_cast<const kwDisplayListAttr*>(attr);
    bool loop = false;
    for (int i = 0; i < depth; ++i) loop = loop || chain[i] == displayList;
    if (loop || depth >= kwDisplayListAttr::kMaxDepth) {
      Core::kwReportError("kwAttrQueue: a display list holds itself or nests deeper than %d; it is not recorded again.",
                          kwDisplayListAttr::kMaxDepth);
      return;
    }
    kwNonRefCountedAttrList* contents = displayList->_contents;
    if (contents == nullptr) return;
    chain[depth] = displayList;
    for (int i = 0; i < contents->getCount() && budget > 0; ++i) {
      if (kwAttr* member = contents->getAt(i)) recordFlat(list, member, chain, depth + 1, budget);
    }
    return;
  }
  if (--budget < 0) {
    if (budget == -1) {
      Core::kwReportError("kwAttrQueue: a display list holds more than %d attributes; the rest is not recorded.",
                          kwDisplayListAttr::kMaxFlattened);
    }
    return;
  }
  if (list->_attrList0 == nullptr) return;
  // The list takes no reference: the attribute has to live until its frame is drawn, and changes
  // made before then show up in that frame.
  if (!attr->_readOnlyCopy) {
    list->_attrList0->append(attr);
    return;
  }
  kwAttrQueue* queue = list->_attrQueue;
  if (queue == nullptr) {
    // The copy would have no pools to live in: the attribute itself goes in.
    Core::kwReportError("kwAttrQueue: a read-only-copy attribute (%s) was recorded into a list without a queue; the "
                        "attribute itself is recorded.",
                        attr->getMeta()->getName().c_str());
    list->_attrList0->append(attr);
    return;
  }
  kwIntAttrPoolHashTable* pools = queue->getCurrentPools();
  kwAttrPool* pool = pools != nullptr ? pools->find(attr->_cachedAttrIndex) : nullptr;
  if (pool == nullptr && pools != nullptr) {
    pool = kwAttrPool::instantiateFromPool(list->getMemoryPool());
    if (pool != nullptr) {
      // Freed elements keep their contents.
      pool->_resetMode = false;
      // Makes the pool's elements the size of the attribute's actual class, so this has to precede
      // the first allocate.
      pool->setTypeOverride(attr->getMeta());
      pools->put(attr->_cachedAttrIndex, pool);
      Core::kwObjectRelease(pool);  // the table holds it
    }
  }
  kwAttr* copy = pool != nullptr ? pool->allocate() : nullptr;
  if (copy == nullptr) {
    Core::kwReportError("kwAttrQueue: no copy of a %s could be made; the attribute is not recorded.",
                        attr->getMeta()->getName().c_str());
    return;
  }
  // The copy is a snapshot, so later changes to the attribute do not reach the recorded frame. It
  // belongs to the pool and is freed by swapAndFree, not by the list.
  copy->copyFrom(attr, 1);
  list->_attrList0->append(copy);
}

void kwAttrQueue::dropDeferred(Core::kwObjectList* list) {
  if (list != nullptr) list->removeAll();
}

// One swap of every list, the other buffer's copies freed and the buffers
// flipped.
void kwAttrQueue::swapAndFree() {
  if (_listsToSwap != nullptr) {
    for (int i = 0; i < _listsToSwap->getCount(); ++i) {
      if (kwDoubleBufferAttrList* list = _listsToSwap->getAt(i)) list->swap();
    }
  }
  // With `_curBuffer` at 0, `_attrPools1` holds copies from the frame already drawn: they are
  // freed and the index becomes 1. The draw thread must be idle here.
  kwIntAttrPoolHashTable* other = _curBuffer == 1 ? _attrPools0 : _attrPools1;
  if (other != nullptr) other->freeAllElements();
  _curBuffer = _curBuffer != 0 ? 0 : 1;
}

void kwAttrQueue::submit() {
  // Everything below touches data that drawFrame reads, so the previous frame has to be finished.
  if (_isThreaded.fetch_add(0) != 0 && _frameDone != nullptr) _frameDone->wait(true);
  // The draw thread is done with the last frame's attributes to synchronize.
  for (kwAttr* attr : _synchronizing) attr->release();
  _synchronizing.clear();
  // Leaves `_toSynchronize` empty for the next frame.
  _synchronizing.swap(_toSynchronize);
  Gfx::kwVisualContext* vc = getVisualContext();
  if (vc != nullptr) vc->makeCurrent();
  swapAndFree();
  if (vc != nullptr) vc->advanceFrame();
  Core::kwObjectList* held = _deferredObjects0;
  _deferredObjects0 = _deferredObjects1;
  _deferredObjects1 = held;
  dropDeferred(_deferredObjects0);
  // The context is given up before the draw thread is woken, as drawFrame makes it current for
  // itself.
  if (vc != nullptr) vc->releaseCurrent();
  if (_frameStart != nullptr) _frameStart->release();
}

void kwAttrQueue::wakeToStop() {
  if (_isThreaded.fetch_add(0) != 0 && _frameDone != nullptr) _frameDone->wait(true);
  // Set before the release, so the woken drawFrame sees it. That path returns without signalling
  // `_frameDone`.
  _stopping.store(true);
  if (_frameStart != nullptr) _frameStart->release();
}

bool kwAttrQueue::drawFrame() {
  // True tells the caller to stop: no semaphore, a failed wait or a requested stop. False means
  // one start signal was served.
  if (_frameStart == nullptr || _frameStart->wait(true) != 0) return true;
  // Reading the flag also clears it, so one request stops one call.
  if (_stopping.exchange(false)) return true;
  Gfx::kwVisualContext* vc = getVisualContext();
  if (vc != nullptr) {
    vc->makeCurrent();
    // Runs ahead of beginScene, so the attributes read the state as it stands before this frame's
    // list is applied.
    for (kwAttr* attr : _synchronizing) attr->synchronizeDefault(vc);
    if (vc->beginScene()) {
      if (_attrList != nullptr && _attrList->_attrList1 != nullptr) {
        kwNonRefCountedAttrList* drawn = _attrList->_attrList1;
        for (int i = 0; i < drawn->getCount(); ++i) drawn->getAt(i)->apply(vc);
      }
      // Taken before the post-draw list runs, so its draws are not included.
      _lastDrawCalls.store(vc->_drawCallCount);
      vc->endScene();
      _framesDrawn.fetch_add(1);
      if (_postDrawAttrList != nullptr && _postDrawAttrList->_attrList1 != nullptr) {
        kwNonRefCountedAttrList* after = _postDrawAttrList->_attrList1;
        for (int i = 0; i < after->getCount(); ++i) after->getAt(i)->apply(vc);
      }
    }
    vc->releaseCurrent();
  }
  // Signalled even when there is no context or beginScene failed; otherwise the next submit would
  // wait forever.
  if (_isThreaded.fetch_add(0) != 0 && _frameDone != nullptr) _frameDone->release();
  return false;
}

void kwAttrQueue::waitForDraw() {
  if (_isThreaded.fetch_add(0) != 0 && _frameDone != nullptr) {
    // The signal is put back at once, so the next submit still finds it.
    _frameDone->wait(true);
    _frameDone->release();
  }
}

void kwAttrQueue::flush() {
  waitForDraw();
  releaseSynchronized();
  Gfx::kwVisualContext* vc = getVisualContext();
  if (vc != nullptr) vc->makeCurrent();
  // Two rounds clear both buffers: the first moves the recorded attributes to the drawn side, the
  // second empties that. They are discarded undrawn, and `_curBuffer` ends where it began.
  for (Core::kwObjectList* deferred : {_deferredObjects0, _deferredObjects1}) {
    swapAndFree();
    dropDeferred(deferred);
    if (vc != nullptr) vc->advanceFrame();
  }
  if (vc != nullptr) vc->releaseCurrent();
}

}  // namespace Attrs
