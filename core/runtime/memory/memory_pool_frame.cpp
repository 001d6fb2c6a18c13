#include "core/runtime/memory/memory_pool_frame.h"

#include <cstring>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_object.h"

namespace Core {

int kwPoolFrameNameList::create(kwMemoryPool* pool, int count) {
  if (_names.create(pool, count) != 0) return 1;
  return _names.resize(count);
}

void kwPoolFrameNameList::release() {
  for (int i = 0; i < _names.count(); ++i) {
    if (char* name = _names.get(i)) _names.pool()->free(name);
  }
  _names.release();
}

const char* kwPoolFrameNameList::get(int i) const {
  const char* name = _names.get(i);
  return name != nullptr ? name : "";
}

int kwPoolFrameNameList::set(int i, const char* name) {
  if (i < 0 || i >= _names.count()) return 1;
  char* copy = nullptr;
  if (name != nullptr && name[0] != '\0') {
    copy = _names.pool()->duplicateString(name);
    if (copy == nullptr) return 1;
  }
  if (char* old = _names.get(i)) _names.pool()->free(old);
  _names.set(i, copy);
  return 0;
}

kwMemoryPoolFrame::~kwMemoryPoolFrame() = default;

kwMemoryPoolFrame* kwMemoryPoolFrame::create(kwMemoryPool* pool, int idCount) {
  auto* frame = kwCreateInPool<kwMemoryPoolFrame>(pool);
  if (frame == nullptr) return nullptr;
  if (frame->_handleTable.create(pool, idCount) != 0 || frame->_handleTable.resize(idCount) != 0 ||
      frame->_aliasTable.create(pool, idCount) != 0) {
    frame->release();
    return nullptr;
  }
  return frame;
}

kwMemoryPoolFrame* kwMemoryPoolFrame::copyInto(kwMemoryPool* pool) const {
  kwMemoryPoolFrame* copy = create(pool, getIdCount());
  if (copy == nullptr) return nullptr;
  for (int id = 0; id < getIdCount(); ++id) {
    if (copy->bind(id, getPool(id), getName(id)) != 0) {
      copy->release();
      return nullptr;
    }
  }
  return copy;
}

int kwMemoryPoolFrame::bind(int id, kwMemoryPool* pool, const char* name) {
  if (id < 0 || id >= getIdCount()) return 1;
  if (_aliasTable.set(id, name) != 0) return 1;
  _handleTable.set(id, pool);
  return 0;
}

kwMemoryPoolFrameManager::~kwMemoryPoolFrameManager() = default;

kwMemoryPoolFrameManager* kwMemoryPoolFrameManager::create(kwMemoryPool* pool) {
  auto* manager = kwCreateInPool<kwMemoryPoolFrameManager>(pool);
  if (manager == nullptr) return nullptr;
  if (manager->_frames.create(pool, manager->_maxFrames) != 0) {
    manager->release();
    return nullptr;
  }
  return manager;
}

// First form of the deep copy of object copying: a member-wise copy whose
// frames are copied as well (the frame list owns its frames).
kwMemoryPoolFrameManager* kwMemoryPoolFrameManager::copyInto(kwMemoryPool* pool) const {
  kwMemoryPoolFrameManager* copy = kwCreateInPool<kwMemoryPoolFrameManager>(pool);
  if (copy == nullptr) return nullptr;
  copy->_maxFrames = _maxFrames;
  const int capacity = _frames.count() > _maxFrames ? _frames.count() : _maxFrames;
  if (copy->_frames.create(pool, capacity) != 0) {
    copy->release();
    return nullptr;
  }
  for (int i = 0; i < _frames.count(); ++i) {
    kwMemoryPoolFrame* frame = _frames.get(i)->copyInto(pool);
    const int failed = frame == nullptr || copy->_frames.append(frame) != 0;
    kwObjectRelease(frame);
    if (failed) {
      copy->release();
      return nullptr;
    }
  }
  copy->_activeFrame = _activeFrame;
  return copy;
}

int kwMemoryPoolFrameManager::resolveFrameIndex(int frameIndex) const {
  if (frameIndex < 0 || frameIndex > _activeFrame) return _activeFrame;
  return frameIndex;
}

kwMemoryPoolFrame* kwMemoryPoolFrameManager::resolveFrame(int frameIndex) const {
  return _frames.get(resolveFrameIndex(frameIndex));
}

int kwMemoryPoolFrameManager::push(kwMemoryPoolFrame* frame) {
  if (!_frames.exists() || frame == nullptr || _frames.append(frame) != 0) return 1;
  _activeFrame = _frames.count() - 1;
  return 0;
}

int kwMemoryPoolFrameManager::pop() {
  if (!_frames.exists()) return 1;
  const int before = _activeFrame;
  // Callers pair pushes and pops; a pop without a frame changes nothing.
  if (_frames.count() == 0) return 1;
  _frames.removeAt(_frames.count() - 1);
  _activeFrame = _frames.count() - 1;
  return before <= 0 ? 1 : 0;
}

}  // namespace Core
