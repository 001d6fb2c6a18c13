// The device's geometry: creating, selecting and releasing vertex and index
// arrays, the per-frame dynamic area and the pooled dynamic buffer objects.

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/spin_lock.h"
#include "gfx/device/device_support.h"
#include "gfx/device/gl/gl_dispatch.h"
#include "gfx/device/ogl_visual_context.h"

namespace Gfx {

namespace {

// A transient array could not be made this frame (either thread).
void noteOutOfDynamicVerts(kwBaseVisualContext& context) {
  Core::kwSpinLock::lock(&context._poolLock, true);
  context._outOfDynamicVerts = true;
  Core::kwSpinLock::unlock(&context._poolLock);
}

// Takes the array out of whichever release list holds it (a transient
// array released early must not be released again by the frame advance).
void forgetTransient(Core::kwNonRefCountedObjectList* const (&lists)[3], kwVertexArray* array) {
  for (Core::kwNonRefCountedObjectList* list : lists) {
    if (list == nullptr) continue;
    for (int i = list->getCount() - 1; i >= 0; --i) {
      if (list->getAt(i) == array) list->remove(i);
    }
  }
}

// An array pool with no element left: the geometry asking is not drawn.
// Reported once a run for each pool, naming its setting, and counted as a
// budget outgrown (the run ends with status 1).
std::atomic<bool> gVertexArrayPoolFullReported{false};
std::atomic<bool> gIndexArrayPoolFullReported{false};
void noteArrayPoolFull(std::atomic<bool>& reported, const char* what, const char* setting, unsigned capacity) {
  if (reported.exchange(true)) return;
  Core::kwReportError("Gfx: the %s pool's %u arrays are all in use; a geometry past them is not drawn (raise the "
                      "setting \"%s\"; reported once)",
                      what, capacity, setting);
  Core::kwNoteBudgetExceeded();
}

// Adds arrays to a pool sized from what loads (under `_poolLock`): as many
// as it holds (at most up to kMaxArrayPoolSize), so that a level of many
// geometries takes a few steps. The number added; 0 when none could be.
int growArrayPool(Core::kwPool* pool, int held) {
  const int step = std::min(std::max(held, 1), kwBaseVisualContext::kMaxArrayPoolSize - held);
  if (pool == nullptr || step <= 0) return 0;
  return pool->grow(pool->_elementSize, pool->_elementAlignment, step) != nullptr ? step : 0;
}

}  // namespace

int kwBaseVisualContext::getCurrentThreadId() {
  // FNV-1a over the bytes of the thread's identifier.
  const size_t id = std::hash<std::thread::id>{}(std::this_thread::get_id());
  uint32_t hash = 0x811c9dc5u;
  for (size_t i = 0; i < sizeof id; ++i) {
    hash ^= static_cast<uint8_t>(id >> (8 * i));
    hash *= 16777619u;
  }
  return static_cast<int>(hash);
}

// ---- Vertex arrays ----

kwVertexArray* kwBaseVisualContext::takeVertexArray(bool transient) {
  if (_vertexArrays == nullptr) return nullptr;
  kwVertexArray* array = nullptr;
  Core::kwSpinLock::lock(&_poolLock, true);
  // Loaded geometry is held to its own setting: the arrays made for the
  // frames' dynamic geometry are not its.
  if (!transient && _loadedVertexArrays >= _loadedVertexArrayLimit && _vertexArraysFitLoaded) {
    _loadedVertexArrayLimit += growArrayPool(_vertexArrays, _loadedVertexArrayLimit);
  }
  if (transient || _loadedVertexArrays < _loadedVertexArrayLimit) {
    array = _vertexArrays->allocate();
    if (array != nullptr) {
      array->_transient = transient;
      if (!transient) ++_loadedVertexArrays;
    }
  }
  const unsigned capacity = transient ? _vertexArrays->_capacity : static_cast<unsigned>(_loadedVertexArrayLimit);
  Core::kwSpinLock::unlock(&_poolLock);
  if (array == nullptr) {
    noteArrayPoolFull(gVertexArrayPoolFullReported, "vertex array", "Gfx/@vertexArrayPoolSize", capacity);
  }
  return array;
}

kwVertexArray* kwBaseVisualContext::createVertexArray(unsigned* counts, unsigned stripCount, kwVertexFormat* format,
                                                      KW_GFX_DRAW primitiveType, bool transient) {
  kwVertexArray* array = takeVertexArray(transient);
  if (transient) {
    Core::kwSpinLock::lock(&_poolLock, true);
    _dynamicVertexCount += static_cast<int>(kwSumOfCounts(counts, stripCount));
    Core::kwSpinLock::unlock(&_poolLock);
    if (format != nullptr && !format->_dynamic) format->_dynamic = true;
  }
  if (array == nullptr) {
    noteOutOfDynamicVerts(*this);
    return nullptr;
  }
  array->_transient = transient;
  if (array->configure(counts, stripCount, format, primitiveType) != 0) {
    array->release();
    returnVertexArray(array);
    noteOutOfDynamicVerts(*this);
    return nullptr;
  }
  if (allocateDynamicVertexArray(array) != 0) {
    releaseVertexArray(array);
    noteOutOfDynamicVerts(*this);
    return nullptr;
  }
  return array;
}

kwVertexArray* kwBaseVisualContext::createVertexArray(unsigned vertexCount, kwVertexFormat* format,
                                                      KW_GFX_DRAW primitiveType, bool transient) {
  kwVertexArray* array = takeVertexArray(transient);
  if (transient) {
    Core::kwSpinLock::lock(&_poolLock, true);
    _dynamicVertexCount += static_cast<int>(vertexCount);
    Core::kwSpinLock::unlock(&_poolLock);
    if (format != nullptr && !format->_dynamic) format->_dynamic = true;
  }
  if (array == nullptr) {
    noteOutOfDynamicVerts(*this);
    return nullptr;
  }
  array->_transient = transient;
  if (array->configure(vertexCount, format, primitiveType) != 0) {
    array->release();
    returnVertexArray(array);
    noteOutOfDynamicVerts(*this);
    return nullptr;
  }
  if (allocateDynamicVertexArray(array) != 0) {
    releaseVertexArray(array);
    noteOutOfDynamicVerts(*this);
    return nullptr;
  }
  return array;
}

void kwBaseVisualContext::returnVertexArray(kwVertexArray* array) {
  if (_vertexArrays == nullptr || array == nullptr) return;
  Core::kwSpinLock::lock(&_poolLock, true);
  if (_vertexArrays->contains(array)) {
    if (!array->_transient && _loadedVertexArrays > 0) --_loadedVertexArrays;
    _vertexArrays->deallocate(array);
  }
  Core::kwSpinLock::unlock(&_poolLock);
}

void kwBaseVisualContext::releaseVertexArray(kwVertexArray* array) {
  if (array == nullptr) return;
  if (array == _vertexArray) setVertexArray(nullptr);
  if (kwVertexArray* copy = array->_softwareBlendedArray) {
    array->_softwareBlendedArray = nullptr;
    if (array->_softwareBlendedSequenceId == _drawSequenceId && copy != array) releaseVertexArray(copy);
  }
  if (array->_transient) {
    Core::kwSpinLock::lock(&_poolLock, true);
    forgetTransient(_dynamicVertexArrays, array);
    Core::kwSpinLock::unlock(&_poolLock);
  }
  array->release();
  returnVertexArray(array);
}

int kwBaseVisualContext::allocateDynamicVertexArray(kwVertexArray* array) {
  if (array == nullptr || !array->_transient) return 0;
  Core::kwSpinLock::lock(&_poolLock, true);
  const int staged = stageDynamicVertexArray(array);
  if (staged == 0 && _dynamicVertexArrays[0] != nullptr) _dynamicVertexArrays[0]->append(array);
  Core::kwSpinLock::unlock(&_poolLock);
  return staged != 0 ? 1 : 0;
}

int kwBaseVisualContext::stageDynamicVertexArray(kwVertexArray* array) {
  const size_t alignment = kwGetPlatformVertexAlignment(kwGetGfxPlatform());
  const size_t start = kwRoundUp(_dynamicVertexBufferOffset, alignment);
  const size_t end = start + array->_size;
  const size_t available = _dynamicVertexBuffer[0].getSize();
  if (end > available) {
    _dynamicVramShortfall += static_cast<int>(end - available);
    return 1;
  }
  _dynamicVertexBufferOffset = static_cast<uint32_t>(end);
  if (_dynamicVRAMHighWater < end) _dynamicVRAMHighWater = static_cast<uint32_t>(end);
  if (!_dynamicVertexBuffer[0].hasData()) return 1;
  array->setPlatformBuffer(static_cast<uint8_t*>(_dynamicVertexBuffer[0].getData()) + start);
  array->_bufferOffset = static_cast<uint32_t>(start);
  return 0;
}

void kwBaseVisualContext::setVertexArray(kwVertexArray* array) {
  _vertexArray = array;
  if (array == nullptr || array->_format == nullptr) return;
  storeScalar(_hasBlendIndicesConstant, array->_format->hasUsage(KW_VERTEX_USAGE_BLENDINDICES));
  storeScalar(_hasVertexColorConstant, array->_format->hasUsage(KW_VERTEX_USAGE_COLOR));
}

void kwBaseVisualContext::setIndexArray(kwIndexArray2* array) { _indexArray2 = array; }

// ---- Index arrays ----

kwIndexArray2* kwBaseVisualContext::createIndexArray(unsigned* counts, unsigned stripCount, kwIndexFormat* format,
                                                     KW_GFX_DRAW primitiveType, kwVertexFormat* vertexFormat) {
  if (_indexArrays == nullptr) return nullptr;
  Core::kwSpinLock::lock(&_poolLock, true);
  kwIndexArray2* array = _indexArrays->allocate();
  if (array == nullptr && _indexArraysFitLoaded &&
      growArrayPool(_indexArrays, static_cast<int>(_indexArrays->_capacity)) > 0) {
    array = _indexArrays->allocate();
  }
  const unsigned capacity = _indexArrays->_capacity;
  Core::kwSpinLock::unlock(&_poolLock);
  if (array == nullptr) {
    noteArrayPoolFull(gIndexArrayPoolFullReported, "index array", "Gfx/@indexArrayPoolSize", capacity);
    return nullptr;
  }
  if (array->configure(counts, stripCount, format, primitiveType, vertexFormat) != 0) {
    array->release();
    Core::kwSpinLock::lock(&_poolLock, true);
    _indexArrays->deallocate(array);
    Core::kwSpinLock::unlock(&_poolLock);
    return nullptr;
  }
  return array;
}

void kwBaseVisualContext::releaseIndexArray(kwIndexArray2* array) {
  if (array == nullptr) return;
  if (array == _indexArray2) setIndexArray(nullptr);
  array->release();
  if (_indexArrays == nullptr) return;
  Core::kwSpinLock::lock(&_poolLock, true);
  if (_indexArrays->contains(array)) _indexArrays->deallocate(array);
  Core::kwSpinLock::unlock(&_poolLock);
}

// ---- Dynamic vertex buffers ----

kwVertexBuffer* kwBaseVisualContext::createDynamicVertexBuffer(unsigned vertexCount, kwVertexFormat* format,
                                                                KW_GFX_DRAW primitiveType, unsigned flags) {
  if (format == nullptr || vertexCount == 0) return nullptr;
  if ((flags & kDynamicLeavesReserve) != 0) {
    // A bulk client takes neither the reserved arrays nor, where arrays
    // are staged in the frame's block (made off the device's thread), the
    // reserved bytes of the block.
    const size_t bytes = static_cast<size_t>(vertexCount) * format->_vertexSize;
    Core::kwSpinLock::lock(&_poolLock, true);
    const int64_t freeArrays = _vertexArrays != nullptr ? static_cast<int64_t>(_vertexArrays->_capacity) -
                                                              static_cast<int64_t>(_vertexArrays->getAllocatedCount())
                                                        : 0;
    bool refused = freeArrays <= _reservedVertexArrays;
    if (stagesDynamicArrays()) {
      const size_t size = _dynamicVertexBuffer[0].getSize();
      const size_t used = _dynamicVertexBufferOffset;
      refused = refused || used + bytes + _reservedDynamicBytes > size;
    }
    if (refused) {
      _dynamicBufferRefused = true;
      _outOfDynamicVerts = true;
    }
    Core::kwSpinLock::unlock(&_poolLock);
    if (refused) return nullptr;
  }
  kwVertexArray* array = createVertexArray(vertexCount, format, primitiveType, true);
  if (array == nullptr) {
    Core::kwSpinLock::lock(&_poolLock, true);
    _dynamicBufferRefused = true;
    Core::kwSpinLock::unlock(&_poolLock);
    return nullptr;
  }
  auto* buffer = static_cast<kwVertexBuffer*>(kwVertexBuffer::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (buffer == nullptr) {
    releaseVertexArray(array);
    return nullptr;
  }
  buffer->configure(vertexCount, format, primitiveType);
  // The array is the buffer's storage until unmap; it stays in this
  // frame's release list (the frame advance that reuses its block frees it).
  buffer->_vertexArray = array;
  buffer->_vertexArrayRefCount = 0;
  return buffer;
}

int kwVertexBuffer::mapForWrite(kwVertexLock& out, kwVertexLock::LockingType type) {
  out = kwVertexLock();
  if (type != kwVertexLock::kLockWrite || _vertexArray == nullptr || !_vertexArray->_transient) return 1;
  return _vertexArray->lock(out, kwVertexLock::kLockWrite) != 0 ? 1 : 0;
}

void kwVertexBuffer::unmap(kwVertexLock& lock) {
  kwVertexArray* array = _vertexArray;
  if (array == nullptr || !array->_transient) {
    lock = kwVertexLock();
    return;
  }
  if (lock.hasData()) {
    array->unlock(lock);
  } else {
    lock = kwVertexLock();
  }
  // Written: the array now belongs to whoever draws it this frame.
  _vertexArray = nullptr;
  _vertexArrayRefCount = 0;
}

// ---- The OpenGL ES layer: dynamic buffer objects ----

bool kwOglVisualContext::stagesDynamicArrays() const { return _isThreaded && getCurrentThreadId() != _deviceOwner; }

int kwOglVisualContext::allocateDynamicVertexArray(kwVertexArray* array) {
  if (array == nullptr || !array->_transient) return 0;
  // Arrays staged in the shared dynamic buffer object (made off the device
  // thread) take space in the dynamic block; the others have a pooled
  // buffer object of their own. While drawing is threaded both threads
  // make transient arrays, so the block and the release list are taken
  // under the pool lock.
  Core::kwSpinLock::lock(&_poolLock, true);
  const int staged = array->_bufferObject == _glDynamicVbo ? stageDynamicVertexArray(array) : 0;
  if (staged == 0 && _dynamicVertexArrays[0] != nullptr) _dynamicVertexArrays[0]->append(array);
  Core::kwSpinLock::unlock(&_poolLock);
  return staged != 0 ? 1 : 0;
}

kwVboWrapper* kwOglVisualContext::acquireDynamicVbo(uint32_t size) {
  if (stagesDynamicArrays()) return _glDynamicVbo;
  Core::kwSpinLock::lock(&_dynamicVboLock, true);
  kwVboWrapper* found = nullptr;
  const int count = _glDynamicVboList != nullptr ? _glDynamicVboList->getCount() : 0;
  uint32_t* words = _glDynamicVboFreeList.getData();
  for (int w = 0; w < _glDynamicVboFreeList.getCount() && found == nullptr; ++w) {
    if (words[w] == 0) continue;
    const int bit = __builtin_ctz(words[w]);
    const int index = w * 32 + bit;
    if (index >= count) continue;
    words[w] &= ~(1u << bit);
    found = _glDynamicVboList->getAt(index);
  }
  Core::kwSpinLock::unlock(&_dynamicVboLock);
  if (found != nullptr) {
    if (found->_size < size) {
      found->_size = size;
      kwGl->glBindBuffer(GL_ARRAY_BUFFER, found->_glVertexBufferObject);
      kwGl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr, found->_drawType);
    }
    return found;
  }
  auto* wrapper = static_cast<kwVboWrapper*>(kwVboWrapper::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (wrapper == nullptr) return nullptr;
  wrapper->_size = size;
  wrapper->_drawType = GL_DYNAMIC_DRAW;
  kwGl->glGenBuffers(1, &wrapper->_glVertexBufferObject);
  kwGl->glBindBuffer(GL_ARRAY_BUFFER, wrapper->_glVertexBufferObject);
  kwGl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_DYNAMIC_DRAW);
  Core::kwSpinLock::lock(&_dynamicVboLock, true);
  if (_glDynamicVboList != nullptr) _glDynamicVboList->append(wrapper);
  Core::kwSpinLock::unlock(&_dynamicVboLock);
  wrapper->release();  // the list holds it
  return wrapper;
}

void kwOglVisualContext::commitDynamicGeometry() {
  if (_isThreaded && _dynamicVertexBufferOffset != 0 && _glDynamicVbo != nullptr) {
    // The frame's block goes to the next buffer object in turn, written in
    // place: giving one buffer new storage each frame (orphaning) made the
    // driver allocate and free a block of the buffer's size every frame,
    // which fragmented the heap and grew the resident memory for ever.
    if (_glDynamicVboNameCount > 1) {
      _glDynamicVboTurn = (_glDynamicVboTurn + 1) % _glDynamicVboNameCount;
      _glDynamicVbo->_glVertexBufferObject = _glDynamicVboNames[_glDynamicVboTurn];
    }
    kwGl->glBindBuffer(GL_ARRAY_BUFFER, _glDynamicVbo->_glVertexBufferObject);
    void* mapped = kwGl->glMapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
    if (mapped != nullptr) {
      size_t bytes = _dynamicVertexBufferOffset;
      if (bytes > _glDynamicVbo->_size) bytes = _glDynamicVbo->_size;
      if (bytes > _dynamicVertexBuffer[0].getSize()) bytes = _dynamicVertexBuffer[0].getSize();
      std::memcpy(mapped, _dynamicVertexBuffer[0].getData(), bytes);
      kwGl->glBindBuffer(GL_ARRAY_BUFFER, _glDynamicVbo->_glVertexBufferObject);
      kwGl->glUnmapBufferOES(GL_ARRAY_BUFFER);
    }
  }
  Core::kwSpinLock::lock(&_dynamicVboLock, true);
  const int n = _glDynamicVboList != nullptr ? _glDynamicVboList->getCount() : 0;
  if (n > 0) {
    const int full = n / 32;
    const int old = _glDynamicVboFreeList.getCount();
    _glDynamicVboFreeList.setCount(full + 1);
    uint32_t* words = _glDynamicVboFreeList.getData();
    for (int i = old; i < full + 1; ++i) words[i] = 0;
    for (int i = 0; i < full; ++i) words[i] = 0xFFFFFFFFu;
    words[full] = (1u << (n % 32)) - 1u;
  }
  Core::kwSpinLock::unlock(&_dynamicVboLock);
}

void kwOglVisualContext::createDynamicVertexBuffer() {
  if (_glDynamicVbo == nullptr) return;
  _glDynamicVbo->_size = static_cast<uint32_t>(_dynamicVertexBuffer[0].getSize());
  _glDynamicVbo->_drawType = GL_DYNAMIC_DRAW;
  // One buffer object per buffered frame (the wrapper holds the one in
  // turn and deletes it; the context deletes the others).
  releaseDynamicVboNames();
  _glDynamicVboNameCount = _tripleBuffer ? 3 : 2;
  _glDynamicVboTurn = 0;
  kwGl->glGenBuffers(_glDynamicVboNameCount, _glDynamicVboNames);
  for (int i = 0; i < _glDynamicVboNameCount; ++i) {
    kwGl->glBindBuffer(GL_ARRAY_BUFFER, _glDynamicVboNames[i]);
    kwGl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_glDynamicVbo->_size), nullptr, GL_DYNAMIC_DRAW);
  }
  _glDynamicVbo->_glVertexBufferObject = _glDynamicVboNames[0];
  if (_vertexArrayObjectSupport) {
    GLuint name = 0xFFFFFFFFu;
    kwGl->glGenVertexArraysOES(1, &name);
    kwGl->glBindVertexArrayOES(name);
    kwGl->glBindVertexArrayOES(0);
    kwVertexArray::_invalidArrayObject = static_cast<int>(name);
  }
}

void kwOglVisualContext::releaseDynamicVboNames() {
  const uint32_t held = _glDynamicVbo != nullptr ? _glDynamicVbo->_glVertexBufferObject : 0;
  for (int i = 0; i < _glDynamicVboNameCount; ++i) {
    if (_glDynamicVboNames[i] != 0 && _glDynamicVboNames[i] != held) kwGl->glDeleteBuffers(1, &_glDynamicVboNames[i]);
    _glDynamicVboNames[i] = 0;
  }
  _glDynamicVboNameCount = 0;
}

}  // namespace Gfx
