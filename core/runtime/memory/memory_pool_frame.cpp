/*
 * Keeps the bindings from pool ids to pools and the stack of frames that holds them. A frame is
 * two parallel tables indexed by id, one of pools and one of names, sized alike by create and
 * written together by bind. The manager appends and removes frames at the end of its list and
 * keeps _activeFrame at the last index, which resolveFrame uses as its default and upper limit.
 * Copying goes down through the manager into each frame but shares the pools themselves.
 */
#include "core/runtime/memory/memory_pool_frame.h"

#include "core/object/containers/string_ref_list.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/memory_pool_lists.h"
#include "core/runtime/memory/pool_object.h"

namespace Core {

kwMemoryPoolFrame::~kwMemoryPoolFrame() {
  kwObjectReleaseAndClear(_handleTable);
  kwObjectReleaseAndClear(_aliasTable);
}

kwMemoryPoolFrame* kwMemoryPoolFrame::create(kwMemoryPool* pool, int idCount) {
  auto* frame = kwCreateMemoryObject<kwMemoryPoolFrame>(pool);
  if (frame == nullptr) return nullptr;
  // Both lists live in the frame's pool (a frame made through its meta has
  // them already); growing them later asks the pool in their headers, which
  // the context resolves without the frames.
  if (frame->_handleTable == nullptr) frame->_handleTable = kwCreateMemoryObject<kwPoolHandleTable>(pool, pool);
  if (frame->_aliasTable == nullptr) frame->_aliasTable = kwCreateMemoryObject<kwStringRefList>(pool, pool);
  // Both tables get the same count, so an id valid in one is valid in the other. On failure the
  // release lets the destructor drop whichever table was made.
  if (frame->_handleTable == nullptr || frame->_aliasTable == nullptr ||
      frame->_handleTable->setCount(idCount) != 0 || frame->_aliasTable->setCount(idCount) != 0) {
    frame->release();
    return nullptr;
  }
  return frame;
}

kwMemoryPoolFrame* kwMemoryPoolFrame::copyInto(kwMemoryPool* pool) const {
  kwMemoryPoolFrame* copy = create(pool, getIdCount());
  if (copy == nullptr) return nullptr;
  for (int id = 0; id < getIdCount(); ++id) {
    // The table counts its elements, so the copy holds its own reference to each pool.
    copy->_handleTable->setAt(id, getPool(id));
    (*copy->_aliasTable)[id] = (*_aliasTable)[id];
  }
  return copy;
}

// Giving 0 for a missing table makes the range check in getPool fail before the table is touched.
int kwMemoryPoolFrame::getIdCount() const { return _handleTable != nullptr ? _handleTable->getCount() : 0; }

kwMemoryPool* kwMemoryPoolFrame::getPool(int id) const {
  return id >= 0 && id < getIdCount() ? _handleTable->getAt(id) : nullptr;
}

const char* kwMemoryPoolFrame::getName(int id) const {
  if (_aliasTable == nullptr || id < 0 || id >= _aliasTable->getCount()) return "";
  return (*_aliasTable)[id].c_str();
}

int kwMemoryPoolFrame::bind(int id, kwMemoryPool* pool, const char* name) {
  if (id < 0 || id >= getIdCount() || id >= _aliasTable->getCount()) return 1;
  kwStringRef& slot = (*_aliasTable)[id];
  if (name != nullptr && name[0] != '\0') {
    // The name is interned before either table changes, so a refusal leaves the old name and pool
    // in place.
    kwStringRef interned(name);
    if (interned.isEmpty()) return 1;  // the string pool refused it
    slot = interned;
  } else {
    // Without this, an id rebound without a name would still show its previous one.
    slot.clear();
  }
  _handleTable->setAt(id, pool);
  return 0;
}

kwMemoryPoolFrameManager::~kwMemoryPoolFrameManager() { kwObjectReleaseAndClear(_frames); }

kwMemoryPoolFrameManager* kwMemoryPoolFrameManager::create(kwMemoryPool* pool) {
  auto* manager = kwCreateMemoryObject<kwMemoryPoolFrameManager>(pool);
  if (manager == nullptr) return nullptr;
  if (manager->_frames == nullptr) manager->_frames = kwCreateMemoryObject<kwMemoryPoolFrameList>(pool, pool);
  if (manager->_frames == nullptr ||
      manager->_frames->setCapacity(manager->_maxFrames, manager->_frames->getElementSize()) != 0) {
    manager->release();
    return nullptr;
  }
  return manager;
}

// A member-wise copy whose frames are copied as well (the frame list owns
// its frames). It is written out rather than left to the reflected deep
// copy: frames are copied before the object system runs, too.
kwMemoryPoolFrameManager* kwMemoryPoolFrameManager::copyInto(kwMemoryPool* pool) const {
  kwMemoryPoolFrameManager* copy = kwCreateMemoryObject<kwMemoryPoolFrameManager>(pool);
  if (copy == nullptr) return nullptr;
  copy->_maxFrames = _maxFrames;
  const int count = getFrameCount();
  // A stack already deeper than _maxFrames must still fit: 20 frames with a maximum of 16 need
  // room for 20, while 3 frames get room for 16.
  const int capacity = count > _maxFrames ? count : _maxFrames;
  if (copy->_frames == nullptr) copy->_frames = kwCreateMemoryObject<kwMemoryPoolFrameList>(pool, pool);
  if (copy->_frames == nullptr || copy->_frames->setCapacity(capacity, copy->_frames->getElementSize()) != 0) {
    copy->release();
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    kwMemoryPoolFrame* frame = getFrame(i)->copyInto(pool);
    const int failed = frame == nullptr || copy->_frames->append(frame) != 0;
    // The list holds its own reference after append, so the local one is dropped whether or not
    // the append worked. A failure then releases the partial copy along with the frames it has
    // taken.
    kwObjectRelease(frame);
    if (failed) {
      copy->release();
      return nullptr;
    }
  }
  // The index carries over unchanged because the copy holds the same number of frames in the same
  // order.
  copy->_activeFrame = _activeFrame;
  return copy;
}

int kwMemoryPoolFrameManager::getFrameCount() const { return _frames != nullptr ? _frames->getCount() : 0; }

kwMemoryPoolFrame* kwMemoryPoolFrameManager::getFrame(int i) const {
  return i >= 0 && i < getFrameCount() ? _frames->getAt(i) : nullptr;
}

// With the top at 2, index 1 stays 1, while -1 and 5 both give 2. On an empty stack the result is
// -1 for any index, which getFrame turns into null.
int kwMemoryPoolFrameManager::resolveFrameIndex(int frameIndex) const {
  if (frameIndex < 0 || frameIndex > _activeFrame) return _activeFrame;
  return frameIndex;
}

kwMemoryPoolFrame* kwMemoryPoolFrameManager::resolveFrame(int frameIndex) const {
  return getFrame(resolveFrameIndex(frameIndex));
}

// A failed push leaves _activeFrame as it was.
int kwMemoryPoolFrameManager::push(kwMemoryPoolFrame* frame) {
  if (_frames == nullptr || frame == nullptr || _frames->append(frame) != 0) return 1;
  _activeFrame = _frames->getCount() - 1;
  return 0;
}

int kwMemoryPoolFrameManager::pop() {
  if (_frames == nullptr) return 1;
  const int before = _activeFrame;
  // Callers pair pushes and pops; a pop without a frame changes nothing.
  if (_frames->getCount() == 0) return 1;
  _frames->remove(_frames->getCount() - 1);
  _activeFrame = _frames->getCount() - 1;
  // The result is 0 only when a frame remains below the removed one. Popping from two frames gives
  // 0; popping the last one does remove it and sets _activeFrame to -1, yet gives 1.
  return before <= 0 ? 1 : 0;
}

}  // namespace Core
