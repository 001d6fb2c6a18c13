/*
 * Keeps vertex and index data in GL buffer objects and lets callers fill, lock and reload them. An
 * array is configured first, which settles its format and byte size and creates the buffer;
 * loading from a CPU buffer then converts formats where needed and uploads. Vertex arrays may
 * instead be transient, borrowing a dynamic buffer from the visual context without making GL
 * calls. The CPU pointer kept after a load is borrowed, and whether it is set decides how later
 * locks and unlocks reach the data. Functions that return int give 0 for success, apart from the
 * attribute lookup.
 */
#include "gfx/device/vertex_array.h"

#include <cstring>

#include "core/runtime/memory/memory_pool.h"
#include "gfx/device/device_support.h"
#include "gfx/device/gl/gl_dispatch.h"
#include "gfx/device/ogl_visual_context.h"

namespace Gfx {

namespace {

// The global cache-flush counter (never advanced on this platform).
uint32_t sCacheFlushSequenceId = 0;

// GL holds an error until it is read, so one call after a group of GL calls covers the group.
// Reading also removes that error.
bool glFailed() { return kwGl->glGetError() != GL_NO_ERROR; }

}  // namespace

// The position in the 16-entry table is itself the attribute location given to GL; -1 means the
// table has no entry for this usage and index.
int kwFindVertexAttributeLocation(int usage, unsigned usageIndex) {
  for (int i = 0; i < 16; ++i) {
    if (kwVertexAttributeTable[i].usage == usage && kwVertexAttributeTable[i].usageIndex == usageIndex) return i;
  }
  return -1;
}

// The name is zeroed after deletion, so running this twice does not delete a name that GL may have
// given out again.
void kwVboWrapper::userRelease() {
  if (_glVertexBufferObject != 0) kwGl->glDeleteBuffers(1, &_glVertexBufferObject);
  _glVertexBufferObject = 0;
  _size = 0;
  kwParent::userRelease();
}

// ---- Vertex arrays ----

int kwVertexArray::configure(unsigned* counts, unsigned stripCount, kwVertexFormat* format, KW_GFX_DRAW primitiveType) {
  // Both branches below leave used with exactly one reference held by this function, whether taken
  // on the caller's format or received with the clone. That is why a single release after the
  // assignment fits both.
  if (format == nullptr) return 1;
  const int platform = format->getPlatform();
  kwVertexFormat* used = format;
  if (platform != KW_GFX_PLATFORM_DEFAULT) {
    if (platform != kwGetGfxPlatform()) return 1;
    Core::kwObjectAddRef(used);
  } else {
    // A platform-independent format: a copy of it, bound to the running
    // platform, held by this array alone.
    used = static_cast<kwVertexFormat*>(format->clone(1));
    if (used == nullptr) return 1;
    if (used->setPlatformFormat(kwGetVertexFormatPlatform(kwGetGfxPlatform())) != Keel::kSuccess ||
        used->getPlatform() != kwGetGfxPlatform()) {
      // The clone is not yet stored in the array, so it has to be dropped here.
      used->release();
      return 1;
    }
  }
  _vertexCount = static_cast<uint32_t>(kwSumOfCounts(counts, stripCount));
  // The pointer is kept, not the counts: the caller's array must live as long as this object uses
  // it, since later locks read it again.
  _vertexCountArray = counts;
  _vertexCounts = stripCount;
  kwAssignRef(_format, used);
  used->release();
  // Must precede createBufferObject, which reserves this many bytes.
  _size = static_cast<uint32_t>(_format->getDataSize(counts, stripCount, primitiveType));
  _primitiveType = primitiveType;
  // The new layout has no CPU data yet; a pointer from an earlier load would describe the old one.
  _platformBuffer = nullptr;
  _skinned = _format->hasUsage(KW_VERTEX_USAGE_BLENDINDICES);
  _packData.release();
  const size_t pack = _format->getPackDataSize();
  if (pack != 0 && _packData.allocateArray(pack, 1, getMemoryPool()) != 0) return 1;
  return createBufferObject();
}

// Passes the address of its own member as a one-entry count array, so the kept pointer stays valid
// as long as the object does.
int kwVertexArray::configure(unsigned vertexCount, kwVertexFormat* format, KW_GFX_DRAW primitiveType) {
  _vertexCount = vertexCount;
  return configure(&_vertexCount, 1, format, primitiveType);
}

// Takes one of two paths: a transient array borrows the context's dynamic buffer, while any other
// gets a wrapper of its own with storage reserved but not filled. Expects _size, _format and
// _transient to be set.
int kwVertexArray::createBufferObject() {
  _bufferOffset = 0;
  _blendIndexCount = static_cast<uint16_t>(_format != nullptr ? _format->getBlendIndexCount() : 0);
  kwOglVisualContext* context = kwBaseVisualContext::getCurrentOgl();
  if (_transient) {
    // No GL call here: while drawing is threaded the main thread stages its
    // transient arrays in the dynamic area, and only the draw thread, which
    // owns the device, may talk to GL.
    _bufferObject = context != nullptr ? context->acquireDynamicVbo(_size) : nullptr;
    _arrayObject = 0;
    return _bufferObject != nullptr ? 0 : 1;
  }
  // Asked from the driver once per array and then remembered; 0 stands for not asked yet.
  if (_maxActiveAttributes == 0) {
    GLint attributes = 0;
    kwGl->glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    _maxActiveAttributes = attributes;
  }
  auto* wrapper = static_cast<kwVboWrapper*>(kwVboWrapper::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (wrapper == nullptr) return 1;
  // The array keeps the reference that came with creation; releaseBufferObject gives it back.
  _bufferObject = wrapper;
  wrapper->_size = _size;
  wrapper->_drawType = _format != nullptr && _format->_dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  kwGl->glGenBuffers(1, &wrapper->_glVertexBufferObject);
  kwGl->glBindBuffer(GL_ARRAY_BUFFER, wrapper->_glVertexBufferObject);
  // A null source reserves the bytes without filling them. upload later writes into this storage
  // with glBufferSubData, which cannot enlarge it.
  kwGl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_size), nullptr, wrapper->_drawType);
  if (context != nullptr && context->_vertexArrayObjectSupport) {
    kwGl->glGenVertexArraysOES(1, &_arrayObject);
    // Each attribute pointer captures the buffer bound to GL_ARRAY_BUFFER at the time of its call,
    // so the right one must be bound before setAttributePointers runs.
    kwGl->glBindBuffer(GL_ARRAY_BUFFER, wrapper->_glVertexBufferObject);
    kwGl->glBindVertexArrayOES(_arrayObject);
    setAttributePointers();
    // Unbinding ends the recording; otherwise later attribute calls would change this array's
    // stored state.
    kwGl->glBindVertexArrayOES(0);
  }
  return glFailed() ? 1 : 0;
}

// Walks the format's elements and the platform's attribute records side by side, with the same
// index in both. Does nothing without a context with programmable support.
void kwVertexArray::setAttributePointers() {
  kwOglVisualContext* context = kwBaseVisualContext::getCurrentOgl();
  if (context == nullptr || !context->hasProgrammableSupport() || _format == nullptr) return;
  const kwVertexElement* elements = _format->getElements();
  const kwVertexAttributeRecord* records = _format->getAttributeRecords();
  // The platform data may hold fewer records than the format has elements; the elements beyond
  // them are skipped.
  const size_t available = _format->_platformData.getSize() / sizeof(kwVertexAttributeRecord);
  for (int i = 0; i < _format->getElementCount(); ++i) {
    const int location = kwFindVertexAttributeLocation(elements[i]._usage, elements[i]._usageIndex);
    if (location < 0 || records == nullptr || static_cast<size_t>(i) >= available) continue;
    // With a buffer object bound, GL reads the pointer argument as a byte offset into it: a buffer
    // offset of 256 and an element offset of 12 give 268.
    const uintptr_t offset = static_cast<uintptr_t>(_bufferOffset) + elements[i]._offset;
    kwGl->glVertexAttribPointer(static_cast<GLuint>(location), static_cast<GLint>(records[i]._count),
                                records[i]._glType, kwVertexAttributeTable[location].normalized ? GL_TRUE : GL_FALSE,
                                static_cast<GLsizei>(_format->_vertexSize), reinterpret_cast<const void*>(offset));
    kwGl->glEnableVertexAttribArray(static_cast<GLuint>(location));
  }
}

// Works through the buffer in a fixed order: bind its format to the platform, lock it, prepare the
// data, upload, unlock. A buffer in the platform-independent format is itself converted, so its
// other users see the change.
int kwVertexArray::loadFromBuffer(kwVertexBuffer* buffer) {
  if (buffer == nullptr || buffer->_format == nullptr) return 1;
  const int platform = buffer->_format->getPlatform();
  if (platform != KW_GFX_PLATFORM_DEFAULT && platform != kwGetGfxPlatform()) return 1;
  if (platform == KW_GFX_PLATFORM_DEFAULT &&
      buffer->setPlatformFormat(kwGetVertexFormatPlatform(kwGetGfxPlatform())) != 0) {
    return 1;
  }
  kwVertexLock lock;
  if (buffer->lock(lock, kwVertexLock::kLockRead) != 0) return 1;
  // The upload reads `_size` bytes of the buffer's data.
  if (buffer->_data.getSize() < _size) {
    buffer->unlock(lock);
    return 1;
  }
  // The counted buffer keeps alive the memory that _platformBuffer points into, and later read
  // locks are answered from it.
  kwAssignRef(_buffer, buffer);
  _platformBuffer = lock._streams[0];
  if (_packData.hasData()) {
    // Copies the smaller of the two sizes: 24 bytes here and 16 in the buffer copy 16 and leave
    // the last 8 as they were.
    const size_t n = _packData.getSize() < buffer->_packData.getSize() ? _packData.getSize() : buffer->_packData.getSize();
    if (n != 0) std::memcpy(_packData.getData(), buffer->_packData.getData(), n);
  }
  int result = 0;
  kwVertexFormatPlatform* platformFormat = _format != nullptr ? _format->getPlatformFormat() : nullptr;
  if (platformFormat != nullptr) {
    // The array's own format takes the unpack matrices of this data.
    kwVertexLock own(_platformBuffer, _format, _vertexCountArray, _vertexCounts, static_cast<KW_GFX_DRAW>(_primitiveType),
                     _packData.getData(), kwVertexLock::kLockRead);
    result = platformFormat->prepareData(_format, own);
  }
  if (result == 0) {
    result = upload();
    _cacheFlushSequenceId = sCacheFlushSequenceId;
  }
  buffer->unlock(lock);
  if (_discardGeometry) {
    buffer->_data.release();
    // The pointer led into the memory just released. Once it is null, a write lock maps the GL
    // buffer instead.
    _platformBuffer = nullptr;
  }
  return result;
}

// Nothing to send counts as success. That includes transient arrays, which make no GL call here.
int kwVertexArray::upload() {
  if (_platformBuffer == nullptr || _transient || _bufferObject == nullptr) return 0;
  kwGl->glBindBuffer(GL_ARRAY_BUFFER, _bufferObject->_glVertexBufferObject);
  kwGl->glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(_bufferOffset), static_cast<GLsizeiptr>(_size),
                        _platformBuffer);
  return glFailed() ? 1 : 0;
}

// Switches the array to memory owned by the caller, which must hold _size bytes and outlive its
// use here. The former buffer is released, so reads no longer go to it. Data that cannot be
// prepared is not uploaded.
void kwVertexArray::setPlatformBuffer(uint8_t* data) {
  Core::kwObjectReleaseAndClear(_buffer);
  _platformBuffer = data;
  kwVertexLock lock(data, _format, _vertexCountArray, _vertexCounts, static_cast<KW_GFX_DRAW>(_primitiveType),
                    _packData.getData(), kwVertexLock::kLockRead);
  kwVertexFormatPlatform* platformFormat = _format != nullptr ? _format->getPlatformFormat() : nullptr;
  if (platformFormat == nullptr || platformFormat->prepareData(_format, lock) == 0) {
    upload();
    _cacheFlushSequenceId = sCacheFlushSequenceId;
  }
}

// Tries three places in order: the source buffer for reads, the CPU copy for any access, and
// finally the mapped GL buffer for writes. unlock tests the same fields to find which one was
// used, so they must not change between the two calls.
int kwVertexArray::lock(kwVertexLock& out, kwVertexLock::LockingType type) {
  out = kwVertexLock();
  if (type == kwVertexLock::kLockRead && _buffer != nullptr) return _buffer->lock(out, type);
  if (_platformBuffer != nullptr) {
    out = kwVertexLock(_platformBuffer, _format, _vertexCountArray, _vertexCounts,
                       static_cast<KW_GFX_DRAW>(_primitiveType), _packData.getData(), type);
    return 0;
  }
  // Without a CPU copy only writing is possible: OpenGL ES maps buffer
  // objects for writing alone, so a read gets no data (1).
  if (type != kwVertexLock::kLockWrite || _bufferObject == nullptr) return 1;
  kwGl->glBindBuffer(GL_ARRAY_BUFFER, _bufferObject->_glVertexBufferObject);
  // Giving a dynamic buffer new storage lets the driver keep the old contents for draws still
  // under way instead of waiting for them. The new contents are undefined, so the writer must fill
  // all it needs.
  if (_bufferObject->_drawType == GL_DYNAMIC_DRAW) {
    kwGl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_bufferObject->_size), nullptr, GL_DYNAMIC_DRAW);
  }
  void* mapped = kwGl->glMapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
  if (mapped == nullptr) return 1;
  out = kwVertexLock(mapped, _format, _vertexCountArray, _vertexCounts, static_cast<KW_GFX_DRAW>(_primitiveType),
                     _packData.getData(), type);
  return 0;
}

// Finishes whichever access lock began: returns the buffer's lock, unmaps the GL buffer, or sends
// the CPU copy.
void kwVertexArray::unlock(kwVertexLock& lock) {
  if (lock._lockingType == kwVertexLock::kLockWrite && lock.hasData()) _cacheFlushSequenceId = sCacheFlushSequenceId;
  if (lock._lockingType == kwVertexLock::kLockRead && _buffer != nullptr) {
    _buffer->unlock(lock);
    return;
  }
  kwOglVisualContext* context = kwBaseVisualContext::getCurrentOgl();
  if (_bufferObject == nullptr) return;
  if (_platformBuffer == nullptr) {
    // A lock without data means nothing was mapped, so there is nothing to unmap. Unmapping acts
    // on the bound buffer, hence the bind first.
    if (lock.hasData()) {
      kwGl->glBindBuffer(GL_ARRAY_BUFFER, _bufferObject->_glVertexBufferObject);
      kwGl->glUnmapBufferOES(GL_ARRAY_BUFFER);
    }
  } else if (context == nullptr || _bufferObject != context->_glDynamicVbo) {
    // The whole array is sent again, however little was written. Arrays that live in the context's
    // dynamic buffer are left out.
    kwGl->glBindBuffer(GL_ARRAY_BUFFER, _bufferObject->_glVertexBufferObject);
    kwGl->glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(_bufferOffset), static_cast<GLsizeiptr>(_size),
                          _platformBuffer);
  }
  lock = kwVertexLock();
}

void kwVertexArray::releaseBufferObject() {
  if (_transient) {
    // The pooled buffer object stays with the context (commit frees it).
    _bufferObject = nullptr;
    return;
  }
  kwVboWrapper* wrapper = _bufferObject;
  _bufferObject = nullptr;
  Core::kwObjectRelease(wrapper);
  // Only arrays built with vertex array object support have a name here; otherwise it is 0 and the
  // extension is not called.
  if (_arrayObject != 0) kwGl->glDeleteVertexArraysOES(1, &_arrayObject);
  _arrayObject = 0;
}

// The borrowed CPU pointer is cleared along with the buffer whose memory it may point into.
void kwVertexArray::release() {
  releaseBufferObject();
  Core::kwObjectReleaseAndClear(_buffer);
  Core::kwObjectReleaseAndClear(_format);
  _platformBuffer = nullptr;
  _softwareBlendedArray = nullptr;
}

// ---- Index arrays ----

int kwIndexArray2::configure(unsigned* counts, unsigned stripCount, kwIndexFormat* format, KW_GFX_DRAW primitiveType,
                             kwVertexFormat* vertexFormat) {
  if (format == nullptr) return 1;
  if (format->_platform == KW_GFX_PLATFORM_DEFAULT) {
    // Index formats are looked up by index type rather than cloned, unlike the vertex formats
    // above.
    format = kwIndexFormat::findPlatformFormat(format->_indexType, kwGetGfxPlatform());
    if (format == nullptr) return 1;
  } else if (format->_platform != kwGetGfxPlatform()) {
    return 1;
  }
  _primitiveType = primitiveType;
  _indexCount = static_cast<uint32_t>(kwSumOfCounts(counts, stripCount));
  _indexCountArray = counts;
  _indexCounts = stripCount;
  kwAssignRef(_format, format);
  // Stored without taking a reference, and release only clears it: the vertex format must outlive
  // its use here.
  _vertexFormat = vertexFormat;
  _size = static_cast<uint32_t>(kwIndexFormat::getDataSize(format, counts, stripCount, vertexFormat));
  return createBufferObject();
}

// The element buffer binding belongs to the bound vertex array object, so call this with none
// bound, or that object's index buffer changes.
int kwIndexArray2::createBufferObject() {
  kwGl->glGenBuffers(1, &_bufferObject);
  kwGl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _bufferObject);
  kwGl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(_size), nullptr,
                     _format != nullptr && _format->_dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  return glFailed() ? 1 : 0;
}

int kwIndexArray2::loadFromBuffer(kwIndexBuffer* buffer) {
  if (buffer == nullptr || buffer->_format == nullptr) return 1;
  if (buffer->_format->_platform == KW_GFX_PLATFORM_DEFAULT) {
    // Converts the buffer only when the platform has a format for its index type; without one the
    // buffer is used as it is.
    if (kwIndexFormat::findPlatformFormat(buffer->_format->_indexType, kwGetGfxPlatform()) != nullptr &&
        buffer->setPlatform(kwGetGfxPlatform()) != 0) {
      return 1;
    }
  } else if (buffer->_format->_platform != kwGetGfxPlatform()) {
    return 1;
  }
  kwIndexArrayLock lock;
  const int locked = buffer->lock(lock, 0);
  // The lock's own code is passed on, so callers should test for nonzero rather than for 1.
  if (locked != 0) return locked;
  kwAssignRef(_buffer, buffer);
  _platformBuffer = lock._start;
  // Never more than the buffer holds.
  const unsigned held = buffer->_data.getSize();
  // A short buffer shrinks the array instead of failing as a vertex array does: configured for 600
  // bytes and given 480, it keeps 480 from then on.
  if (held < _size) _size = held;
  const int result = upload();
  buffer->unlock(lock);
  if (_discardGeometry) {
    buffer->_data.release();
    _platformBuffer = nullptr;
  }
  return result;
}

// Specifies the storage anew each time, so it can follow a changed _size. Unlike the vertex
// version, it reports missing data as a failure.
int kwIndexArray2::upload() {
  if (_platformBuffer == nullptr) return 1;
  kwGl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _bufferObject);
  kwGl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(_size), _platformBuffer,
                     _format != nullptr && _format->_dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  return glFailed() ? 1 : 0;
}

// Here all bits set, not 0, means no buffer; writing it back makes a second call do nothing.
void kwIndexArray2::deleteBufferObject() {
  if (_bufferObject != 0xFFFFFFFFu) kwGl->glDeleteBuffers(1, &_bufferObject);
  _bufferObject = 0xFFFFFFFFu;
}

void kwIndexArray2::release() {
  deleteBufferObject();
  Core::kwObjectReleaseAndClear(_buffer);
  Core::kwObjectReleaseAndClear(_format);
  _platformBuffer = nullptr;
  _vertexFormat = nullptr;
}

}  // namespace Gfx
