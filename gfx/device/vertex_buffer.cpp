/*
 * Stores vertex and index geometry in lockable memory handles, lays it out for a platform's
 * format, and converts it between formats and byte orders. For both kinds of buffer, configure
 * records strip counts and formats and returns a byte size, allocateData installs a block of that
 * size, and lock and unlock bracket access to it. Conversions build a complete new block beside
 * the locked old one, unlock, and then install the block and its format. Loading checks a buffer
 * before swapping its bytes, while a platform write swaps them before and back after. The built-in
 * index formats sit in one shared list, are registered under generated names, and are looked up by
 * those names when an index buffer changes platform.
 */
#include "gfx/device/vertex_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/object/handles/handle.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/platform_queries.h"
#include "core/runtime/text/report.h"
#include "gfx/device/base_visual_context.h"
#include "gfx/device/device_support.h"

namespace Gfx {

namespace {

Core::kwMemoryPool* vertexPool() { return Core::kwGetMemoryPool(Core::kwPoolIdVertex); }

bool runningIsLittleEndian() { return Core::kwIsLittleEndianPlatform(Core::kwGetPlatform()); }

// Copies the counts into an owned block of the pool.
void setCounts(Core::kwMemory& block, const unsigned* counts, unsigned n, Core::kwMemoryPool* pool) {
  // The old block goes first, so zero or null counts leave an empty block. The strip count is
  // derived from the block's size, so it then reads as 0. counts must stay valid after this
  // release.
  block.release();
  if (n == 0 || counts == nullptr) return;
  if (block.allocate(static_cast<size_t>(n) * sizeof(unsigned), pool) == 0) {
    std::memcpy(block.getData(), counts, static_cast<size_t>(n) * sizeof(unsigned));
  }
}

// Swaps bytes from both ends towards the middle, so 11 22 33 44 becomes 44 33 22 11. An odd middle
// byte stays put, and a length of 0 or 1 changes nothing.
void reverse(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n / 2; ++i) {
    const uint8_t t = p[i];
    p[i] = p[n - 1 - i];
    p[n - 1 - i] = t;
  }
}

// ---- The index layout walk ----

// Reads and writes indices of one size.
uint32_t readIndex(const uint8_t* p, int size) {
  // Any size other than 1 or 2 is read as four bytes, in the running machine's byte order. The
  // copies through memcpy allow an index at any address, aligned or not.
  if (size == 1) return *p;
  if (size == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// Keeps only the low bits that fit the size, so the caller must check the range first, as
// convertFormat does before it narrows indices.
void writeIndex(uint8_t* p, int size, uint32_t value) {
  if (size == 1) {
    *p = static_cast<uint8_t>(value);
  } else if (size == 2) {
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(p, &v, 2);
  } else {
    std::memcpy(p, &value, 4);
  }
}

// The shape of a layout: index size, indices per vertex reference, header
// bytes, restart entries.
struct IndexShape {
  int size = 2;
  unsigned perVertex = 1;
  uint32_t header = 0;
  bool restart = false;
};

// format must not be null. perVertex can come out as 0 for a WII format, in which case a reference
// occupies no bytes and callers must not rely on walking them.
IndexShape shapeOf(const kwIndexFormat* format, const kwVertexFormat* vertexFormat) {
  IndexShape s;
  s.size = format->_indexType;
  s.perVertex = kwIndexFormat::getIndicesPerVertex(format, vertexFormat);
  s.header = format->_headerSize;
  s.restart = format->_hasRestartIndices;
  return s;
}

// Calls visit(pointer) for the first entry of every vertex reference of
// the layout (headers and restart entries skipped).
template <class Visit>
void walkReferences(uint8_t* data, const IndexShape& shape, const unsigned* counts, unsigned strips, Visit visit) {
  uint8_t* at = data;
  // With 2-byte indices, one index per vertex, no header, restart entries and counts {3, 2}, the
  // visits land at bytes 0, 2 and 4, skip the restart entry at 6, then land at 8 and 10.
  const size_t reference = static_cast<size_t>(shape.size) * shape.perVertex;
  for (unsigned s = 0; s < strips; ++s) {
    at += shape.header;
    for (unsigned i = 0; i < counts[s]; ++i) {
      visit(at);
      at += reference;
    }
    // Restart entries stand between strips only, so none is skipped after the last one.
    // getLayoutEnd counts them the same way.
    if (shape.restart && s + 1 < strips) at += shape.size;
  }
}

// A name of its own each time: interned names must not outlive the string pool.
Core::kwName indexFormatSpace() { return Core::kwName("indexformats"); }

// The built-in index formats (the list holds them; the handle manager
// names them).
Core::kwObjectList* sIndexFormats = nullptr;

// The platforms' index widths, in bits.
struct PlatformWidths {
  int platform;
  // A zero is an unused slot, which registerPlatformFormats skips.
  int widths[3];
};
constexpr PlatformWidths kPlatformWidths[] = {
    {KW_GFX_PLATFORM_DEFAULT, {8, 16, 32}}, {KW_GFX_PLATFORM_DX, {16, 32, 0}},     {KW_GFX_PLATFORM_WII, {8, 16, 0}},
    {KW_GFX_PLATFORM_DEPRECATED, {16, 0, 0}}, {KW_GFX_PLATFORM_QUERN, {16, 0, 0}},  {KW_GFX_PLATFORM_XENON, {16, 32, 0}},
    {KW_GFX_PLATFORM_PS3, {16, 32, 0}},     {KW_GFX_PLATFORM_OSX, {16, 0, 0}},     {KW_GFX_PLATFORM_DX11, {16, 32, 0}},
    {KW_GFX_PLATFORM_CAFE, {16, 32, 0}},    {KW_GFX_PLATFORM_RASPI, {16, 0, 0}},   {KW_GFX_PLATFORM_NULL, {16, 0, 0}},
    {KW_GFX_PLATFORM_ANDROID, {16, 0, 0}},  {KW_GFX_PLATFORM_MARMALADE, {16, 0, 0}}};

// The enumerator names of the platforms, after "KW_GFX_PLATFORM".
#define KW_PLATFORM_TAIL(name, value) {&#name[15], value},
// The tail starts at character 15 of the enumerator name, just past "KW_GFX_PLATFORM", so it keeps
// its leading underscore, as in "_WII". makeName appends it as it is and createFromName compares
// against it from the underscore on.
struct PlatformName {
  const char* tail;
  int value;
};
constexpr PlatformName kPlatformNames[] = {KW_ENUM_KW_GFX_PLATFORM(KW_PLATFORM_TAIL)};
#undef KW_PLATFORM_TAIL

// Returns a pointer into a string literal, which stays valid for the whole run, or null for a
// value that is not in the table.
const char* platformTail(int platform) {
  for (const PlatformName& p : kPlatformNames) {
    if (p.value == platform) return p.tail;
  }
  return nullptr;
}

}  // namespace

bool kwIsLittleEndianPlatform(int platform) {
  // Values outside the range count as big-endian, so needsSwap answers true for them on a
  // little-endian machine.
  if (platform < 0 || platform > 14) return false;
  return platform != KW_GFX_PLATFORM_WII && platform != KW_GFX_PLATFORM_XENON && platform != KW_GFX_PLATFORM_PS3 &&
         platform != KW_GFX_PLATFORM_CAFE;
}

// ---- Vertex buffers ----

size_t kwVertexBuffer::configure(const unsigned* counts, unsigned stripCount, kwVertexFormat* format,
                                 KW_GFX_DRAW primitiveType) {
  // Only the description changes here, not _data. Pass the returned size to allocateData before
  // locking, so that the block matches the new counts and format.
  kwAssignRef(_format, format);
  _primitiveType = primitiveType;
  setCounts(_vertexCountArray, counts, stripCount, getMemoryPool());
  _vertexCount = static_cast<uint32_t>(kwSumOfCounts(counts, stripCount));
  // Pack data belongs to the previous format's elements, so it is dropped even when the new format
  // needs none.
  _packData.release();
  const size_t pack = format != nullptr ? format->getPackDataSize() : 0;
  if (pack != 0) _packData.allocateArray(pack, 1, getMemoryPool());
  return format != nullptr ? format->getDataSize(counts, stripCount, primitiveType) : 0;
}

size_t kwVertexBuffer::configure(unsigned vertexCount, kwVertexFormat* format, KW_GFX_DRAW primitiveType) {
  // The address of the parameter is enough, because setCounts copies the count into the buffer's
  // own block.
  return configure(&vertexCount, 1, format, primitiveType);
}

// Relies on the format, strip counts, primitive type and pack data that configure has set. A size
// of 0 installs an empty block and returns 0.
int kwVertexBuffer::allocateData(size_t size) {
  const size_t alignment = _format != nullptr ? _format->getStreamAlignment() : 4;
  Core::kwMemory block;
  if (size != 0 && block.allocateAligned(size, alignment, vertexPool()) != 0) {
    _data.release();
    return 1;
  }
  int result = 0;
  if (block.hasData() && _format != nullptr && _format->getPlatformFormat() != nullptr) {
    // This view is built straight over the new block, which the handle does not hold yet, so the
    // handle needs no locking while the platform format works on it.
    kwVertexLock lock(block.getData(), _format, getStripCounts(), getStripCount(),
                      static_cast<KW_GFX_DRAW>(_primitiveType), _packData.getData(), kwVertexLock::kLockRead);
    if (_format->getPlatformFormat()->prepareData(_format, lock) == 1) {
      // With the block released, the assign below installs an empty one, so a failed preparation
      // also discards the data the buffer had before.
      block.release();
      result = 1;
    }
  }
  _data.assign(block, true);
  return result;
}

int kwVertexBuffer::lock(kwVertexLock& out, kwVertexLock::LockingType type) {
  // Resetting the view first means that a failed call leaves a default view behind and not one
  // from an earlier lock.
  out = kwVertexLock();
  Core::kwMemory block;
  if (_data.lock(&block, true) != Keel::kSuccess) return 1;
  if (!block.hasData()) {
    // The handle is already locked at this point. A caller that gets 1 does not unlock, so an
    // empty block has to be unlocked here.
    _data.unlock();
    return 1;
  }
  out = kwVertexLock(block.getData(), _format, getStripCounts(), getStripCount(), static_cast<KW_GFX_DRAW>(_primitiveType),
                     _packData.getData(), type);
  return 0;
}

void kwVertexBuffer::unlock(kwVertexLock& lock) {
  if (!lock.hasData()) return;
  _data.unlock();
  // The block may move or be replaced once the handle is unlocked, so the view gives up its stream
  // pointers and counts. Take a new lock to read the data again.
  for (uint8_t*& stream : lock._streams) stream = nullptr;
  lock._stripCounts = nullptr;
  lock._stripCount = 0;
  lock._vertexCount = 0;
}

// Reads the old block through a locked view and writes into a separate new block, with strip
// counts and primitive type unchanged. The members are replaced only after the work is done.
int kwVertexBuffer::convertToFormat(kwVertexFormat* format) {
  if (format == nullptr) return 1;
  kwVertexLock source;
  if (lock(source, kwVertexLock::kLockRead) != 0) return 1;
  const size_t size = format->getDataSize(getStripCounts(), getStripCount(), static_cast<KW_GFX_DRAW>(_primitiveType));
  Core::kwMemory block;
  Core::kwMemory pack;
  const size_t packSize = format->getPackDataSize();
  // Both allocations come before any member changes, so running out of memory leaves the data,
  // pack data and format as they were.
  if ((size != 0 && block.allocateAligned(size, format->getStreamAlignment(), vertexPool()) != 0) ||
      (packSize != 0 && pack.allocateArray(packSize, 1, getMemoryPool()) != 0)) {
    block.release();
    pack.release();
    unlock(source);
    return 1;
  }
  kwVertexLock destination(block.getData(), format, getStripCounts(), getStripCount(),
                           static_cast<KW_GFX_DRAW>(_primitiveType), pack.getData(), kwVertexLock::kLockWrite);
  // Fixed-point elements start from the old fraction bits (the conversion
  // recomputes them).
  const kwVertexElement* elements = format->getElements();
  for (int i = 0; i < format->getElementCount(); ++i) {
    if (elements[i].packType() == 0) continue;
    // Elements are looked up by usage and index, which yields the first match. Elements that share
    // a usage and index therefore share that element's pack word.
    const kwVertexElement* first = format->findElement(elements[i]._usage, elements[i]._usageIndex);
    if (first == nullptr || first->packType() != 2 || !pack.hasData()) continue;
    const kwVertexElement* old = _format != nullptr ? _format->findElement(first->_usage, first->_usageIndex) : nullptr;
    uint32_t bits = 0;
    // The old word carries over only if the old format's matching element has pack type 2 as well.
    // Otherwise the new word starts at 0.
    if (old != nullptr && old->packType() == 2 && _packData.hasData()) {
      bits = *kwVertexFormat::getElementPackData(_packData.getData(), old);
    }
    *kwVertexFormat::getElementPackData(pack.getData(), first) = bits;
  }
  int result = 0;
  // The platform format prepares the destination after the pack words have been filled in and
  // before the vertices are converted into it.
  if (kwVertexFormatPlatform* platform = format->getPlatformFormat()) result = platform->prepareData(format, destination);
  if (result == 0) kwConvertVertexData(destination, source);
  // The source view points into the old block, so it is given up before the assign replaces that
  // block.
  unlock(source);
  _data.assign(block, true);
  _packData.release();
  _packData = pack;
  // The format changes last, because until the conversion is over _format has to describe the old
  // block and the old pack data.
  kwAssignRef(_format, format);
  return result;
}

int kwVertexBuffer::setPlatformFormat(kwVertexFormatPlatform* platformFormat) {
  if (_format == nullptr) return 1;
  if (_format->getPlatformFormat() == platformFormat) return 0;
  // A format is counted and can be held by several buffers, so the platform format is set on a
  // clone and other holders see no change.
  auto* copy = static_cast<kwVertexFormat*>(_format->clone(1));
  if (copy == nullptr) return 1;
  kwVertexLock source;
  if (lock(source, kwVertexLock::kLockRead) != 0) {
    copy->release();
    return 1;
  }
  int result = copy->setPlatformFormat(platformFormat);
  // convertToFormat takes its own lock on the same handle, and the lock is exclusive, so this one
  // must be gone before that call.
  unlock(source);
  if (result == 0) result = convertToFormat(copy);
  // Drops the reference that came with the clone. After a conversion the buffer holds its own
  // through kwAssignRef.
  copy->release();
  return result;
}

// Reversal undoes itself, so a second call restores the first. The write hooks depend on this to
// bring the memory back into running order.
void kwVertexBuffer::swapByteOrder() {
  if (_format == nullptr) return;
  kwVertexLock data;
  // Without vertex data the work goes on with an empty view, so the pack words are still swapped.
  if (lock(data, kwVertexLock::kLockReadWrite) != 0) data = kwVertexLock();
  const kwVertexElement* elements = _format->getElements();
  for (int i = 0; i < _format->getElementCount(); ++i) {
    const kwVertexElement& e = elements[i];
    if (e._mapToElement != 0) continue;  // swapped through the element it shares
    if (e.packType() == 2 && _packData.hasData()) {
      reverse(reinterpret_cast<uint8_t*>(kwVertexFormat::getElementPackData(_packData.getData(), &e)), 4);
    }
    if (!data.hasData()) continue;
    size_t unit = kwGetVertexComponentSize(e._type);
    size_t units = kwGetVertexComponentCount(e._type);
    switch (e._type) {
      case KW_VERTEX_TYPE_UBYTE4:
      case KW_VERTEX_TYPE_BYTE4:
      case KW_VERTEX_TYPE_UBYTE4N:
      case KW_VERTEX_TYPE_BYTE4N:
      case KW_VERTEX_TYPE_UBYTE4_ENDIAN:
      case KW_VERTEX_TYPE_UBYTE4_COLOR:
        // These four-byte types are reversed as one 32-bit word, so bytes 1 2 3 4 become 4 3 2 1.
        // Other types are reversed component by component.
        unit = 4;
        units = 1;
        break;
      default:
        break;
    }
    // A single byte has no byte order, so one-byte components that are not grouped above stay as
    // they are.
    if (unit < 2) continue;
    // Through the element itself (a lookup by usage would find the first
    // element of its usage only).
    uint8_t* at = data._streams[e._stream];
    if (at == nullptr) continue;
    at += e._offset;
    // The stride covers a whole vertex of the stream, not just this element. With offset 12 and
    // stride 20, the element of vertex 2 starts at byte 52.
    const size_t stride = _format->getStreamSize(e._stream);
    for (unsigned v = 0; v < data._vertexCount; ++v, at += stride) {
      for (size_t u = 0; u < units; ++u) reverse(at + u * unit, unit);
    }
  }
  unlock(data);
}

void kwVertexBuffer::releaseVertexArray() {
  if (_vertexArray == nullptr) return;
  // The array is shared by counted users, so each earlier caller only lowers the count and the
  // last one goes on to the release.
  if (--_vertexArrayRefCount > 0) return;
  _vertexArrayRefCount = 0;
  kwVertexArray* array = _vertexArray;
  _vertexArray = nullptr;
  if (kwBaseVisualContext* context = kwBaseVisualContext::getCurrent()) context->releaseVertexArray(array);
}

bool kwVertexBuffer::needsSwap() const {
  if (_format == nullptr) return false;
  // Compares the byte order of the format's platform with that of the running machine. A XENON
  // format on a little-endian machine gives false against true, so a swap is needed.
  return kwIsLittleEndianPlatform(_format->getPlatform()) != runningIsLittleEndian();
}

namespace {

// A file may name an object of another class where a format belongs: such
// a reference is reported and dropped.
template <class T>
void dropMistypedBufferRef(T*& field, const char* owner, const char* name) {
  // The field may point to something that is not a T, so it is examined as a plain kwObject until
  // its class has been confirmed.
  auto* object = reinterpret_cast<Core::kwObject*>(field);
  if (object == nullptr || object->isOfType(T::getClassMetaSafe())) return;
  Core::kwReportError("%s: %s refers to an object of class %s; the reference is dropped.", owner, name,
                      object->getMeta() != nullptr ? object->getMeta()->getName().c_str() : "(none)");
  // The field holds a counted reference, so it is released and not just set to null. The checks
  // that follow then treat the buffer as having no format.
  Core::kwObjectReleaseAndClear(field);
}

}  // namespace

bool kwVertexBuffer::checkLoaded() {
  // Must come first, because everything below calls the object as a kwVertexFormat.
  dropMistypedBufferRef(_format, "kwVertexBuffer", "_format");
  if (_format != nullptr) _format->finishLoaded();
  const char* fault = nullptr;
  Core::kwMemory block;
  // The lock serves only to learn the block's size and is given back at once. A handle that cannot
  // be locked counts as 0 bytes.
  const bool locked = _data.lock(&block, true) == Keel::kSuccess;
  const size_t bytes = locked ? block.getSize() : 0;
  if (locked) _data.unlock();
  if (kwSumOfCounts(getStripCounts(), getStripCount()) != _vertexCount) {
    fault = "its strip counts do not sum to its vertex count";
  } else if (_format == nullptr) {
    if (bytes != 0) fault = "it has data but no format";
  } else if (_format->isRefused()) {
    // The order of the tests matters: a refused format is caught here, before its data size is
    // asked for below. Only the first fault found is reported.
    fault = "its format was refused";
  } else if (bytes < _format->getDataSize(getStripCounts(), getStripCount(), static_cast<KW_GFX_DRAW>(_primitiveType)) &&
             (bytes != 0 || _vertexCount != 0)) {
    // A buffer with no bytes and no vertices passes this test whatever size the format asks for,
    // so an empty buffer loads.
    fault = "its data block is smaller than its format's data size";
  } else if (_packData.getSize() < _format->getPackDataSize()) {
    fault = "its pack data does not hold a word per fixed-point element";
  }
  if (fault == nullptr) return true;
  Core::kwReportError("kwVertexBuffer: a loaded vertex buffer is refused: %s.", fault);
  // Data, strip counts and total are cleared together, so they agree with each other as those of
  // an empty buffer. The format reference stays.
  _data.release();
  _vertexCountArray.release();
  _vertexCount = 0;
  return false;
}

void kwVertexBuffer::onFileLoaded() {
  // The check comes first because the swap walks memory by the stored counts and format. A refused
  // buffer is not swapped, but the parent's hook still runs.
  if (checkLoaded() && needsSwap()) swapByteOrder();
  kwParent::onFileLoaded();
}

void kwVertexBuffer::preparePlatformWrite() {
  kwParent::preparePlatformWrite();
  // From here until finishPlatformWrite the data is in the file's byte order and must not be used
  // as vertices. The format's platform must not change in between, because needsSwap is asked
  // again there.
  if (needsSwap()) swapByteOrder();
}

void kwVertexBuffer::finishPlatformWrite() {
  // Mirrors the preparation: the bytes are swapped back before the parent finishes.
  if (needsSwap()) swapByteOrder();
  kwParent::finishPlatformWrite();
}

// ---- Index formats ----

Core::kwStringRef kwIndexFormat::makeName(int indexSize, int platform) {
  // The size is in bytes and the name is in bits, so size 2 on KW_GFX_PLATFORM_WII gives
  // "i16_WII", and on the default platform plain "i16".
  const char* size = indexSize == 1 ? "i8" : (indexSize == 2 ? "i16" : (indexSize == 4 ? "i32" : nullptr));
  if (size == nullptr) return Core::kwStringRef();
  char name[64];
  const char* tail = platform != KW_GFX_PLATFORM_DEFAULT ? platformTail(platform) : "";
  if (tail == nullptr) return Core::kwStringRef();  // no such platform
  std::snprintf(name, sizeof name, "%s%s", size, tail);
  return Core::kwStringRef(name);
}

kwIndexFormat* kwIndexFormat::createFromName(const char* name) {
  if (name == nullptr || name[0] != 'i') return nullptr;
  const char* p = name + 1;
  int width = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    // Digits stop accumulating once the width reaches 1000, so a long run of digits cannot
    // overflow. "i99999" stops at 9999 and is rejected below. Leading zeros are accepted, so
    // "i016" parses as 16.
    if (width < 1000) width = width * 10 + (*p - '0');
    ++p;
    ++digits;
  }
  if (digits == 0 || (width != 8 && width != 16 && width != 32)) return nullptr;
  int platform = KW_GFX_PLATFORM_DEFAULT;
  if (*p == '_') {
    // Stays -1 when no tail matches, which the range check after the loop rejects.
    platform = -1;
    for (const PlatformName& entry : kPlatformNames) {
      if (std::strcmp(p, entry.tail) == 0) platform = entry.value;
    }
    // The platform-independent name has no suffix, and only the platforms
    // of the table (below KW_GFX_PLATFORM_MAX) have formats.
    if (platform <= KW_GFX_PLATFORM_DEFAULT || platform >= KW_GFX_PLATFORM_MAX) return nullptr;
  } else if (*p != '\0') {
    // Anything but an underscore after the digits makes the name invalid, as in "i16x".
    return nullptr;
  }
  // The caller receives the new object's reference and must release it. Restart entries stay off,
  // as nothing here turns them on.
  auto* format = static_cast<kwIndexFormat*>(
      kwIndexFormat::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdStatic)));
  if (format == nullptr) return nullptr;
  format->_indexType = width / 8;
  format->_platform = platform;
  if (platform == KW_GFX_PLATFORM_WII) {
    // These four bytes are the strip header that initializeIndexData fills in for this platform.
    format->_headerSize = 4;
    format->_alignment = 32;
  } else if (platform == KW_GFX_PLATFORM_PS3) {
    format->_alignment = 16;
  } else if (platform == KW_GFX_PLATFORM_CAFE) {
    format->_alignment = 32;
  }
  return format;
}

kwIndexFormat* kwIndexFormat::findByName(const char* name) {
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  if (handles == nullptr || name == nullptr) return nullptr;
  Core::kwObject* found = handles->get(Core::kwHandleName(indexFormatSpace(), Core::kwName(name)));
  Core::kwMetaObject* meta = kwIndexFormat::getClassMetaBase();
  // The name could belong to an object of another class, so the type is confirmed before the cast.
  return found != nullptr && meta != nullptr && found->isOfType(meta) ? static_cast<kwIndexFormat*>(found) : nullptr;
}

// For size 4 on KW_GFX_PLATFORM_QUERN the names "i32_QUERN" and "i8_QUERN" fail and "i16_QUERN" is
// found. For size 4 on KW_GFX_PLATFORM_WII the cycle wraps to 1 and returns "i8_WII", so the
// result can have narrower indices than requested, and convertFormat may then refuse the data.
kwIndexFormat* kwIndexFormat::findPlatformFormat(int indexSize, int platform) {
  int size = indexSize;
  for (int tries = 0; tries < 3; ++tries) {
    const Core::kwStringRef name = makeName(size, platform);
    if (!name.isEmpty()) {
      if (kwIndexFormat* format = findByName(name.c_str())) return format;
    }
    size = size == 1 ? 2 : (size == 2 ? 4 : 1);
  }
  return nullptr;
}

// Outside WII a vertex takes one index. On WII it takes one for each position, normal, texture
// coordinate and colour element present, 12 at most. Position, normal and one texture coordinate
// make 3, so with 2-byte indices a vertex reference is 6 bytes.
unsigned kwIndexFormat::getIndicesPerVertex(const kwIndexFormat* format, const kwVertexFormat* vertexFormat) {
  if (format == nullptr || format->_platform != KW_GFX_PLATFORM_WII) return 1;
  if (vertexFormat == nullptr) return 0;
  unsigned n = 0;
  n += vertexFormat->findElement(KW_VERTEX_USAGE_POSITION, 0) != nullptr ? 1 : 0;
  n += vertexFormat->findElement(KW_VERTEX_USAGE_NORMAL, 0) != nullptr ? 1 : 0;
  for (unsigned i = 0; i < 8; ++i) n += vertexFormat->findElement(KW_VERTEX_USAGE_TEXCOORD, i) != nullptr ? 1 : 0;
  for (unsigned i = 0; i < 2; ++i) n += vertexFormat->findElement(KW_VERTEX_USAGE_COLOR, i) != nullptr ? 1 : 0;
  return n;
}

uint64_t kwIndexFormat::getLayoutEnd(const kwIndexFormat* format, const unsigned* counts, unsigned stripCount,
                                     const kwVertexFormat* vertexFormat) {
  if (format == nullptr) return 0;
  const uint64_t total = kwSumOfCounts(counts, stripCount);
  // The test for zero strips keeps the subtraction from wrapping. Counts {3, 2} with restart
  // entries make 5 + 2 - 1 = 6 entries.
  const uint64_t entries = format->_hasRestartIndices && stripCount > 0 ? total + stripCount - 1 : total;
  // Strips of {3, 2} with 4-byte headers, 2-byte indices and 3 indices per vertex take 2 * 4 + 2 *
  // 3 * 5 = 38 bytes. The 64-bit casts keep large counts from wrapping in 32 bits.
  return static_cast<uint64_t>(stripCount) * format->_headerSize +
         static_cast<uint64_t>(format->_indexType) * getIndicesPerVertex(format, vertexFormat) * entries;
}

uint64_t kwIndexFormat::getDataSize(const kwIndexFormat* format, const unsigned* counts, unsigned stripCount,
                                    const kwVertexFormat* vertexFormat) {
  const uint64_t end = getLayoutEnd(format, counts, stripCount, vertexFormat);
  const uint64_t alignment = format != nullptr && format->_alignment > 1 ? format->_alignment : 1;
  // Rounds up to the next multiple, so 38 bytes at alignment 32 become 69 / 32 * 32 = 64. An
  // alignment of 0 is treated as 1, which avoids a division by zero.
  return (end + alignment - 1) / alignment * alignment;
}

void kwIndexFormat::initializeIndexData(const kwIndexFormat* format, void* data, const unsigned* counts,
                                        unsigned stripCount, int primitiveType, const kwVertexFormat* vertexFormat) {
  if (format == nullptr || data == nullptr) return;
  auto* bytes = static_cast<uint8_t*>(data);
  // Clears the alignment padding too, so data must have room for the full getDataSize and not just
  // for the layout.
  std::memset(bytes, 0, static_cast<size_t>(getDataSize(format, counts, stripCount, vertexFormat)));
  const IndexShape shape = shapeOf(format, vertexFormat);
  const size_t reference = static_cast<size_t>(shape.size) * shape.perVertex;
  if (format->_platform == KW_GFX_PLATFORM_WII) {
    uint8_t command = 0x07;
    switch (primitiveType) {
      case KW_GFX_DRAW_POINTS: command = 0xBF; break;
      case KW_GFX_DRAW_LINES: command = 0xAF; break;
      case KW_GFX_DRAW_LINE_STRIP: command = 0xB7; break;
      case KW_GFX_DRAW_TRIANGLES: command = 0x97; break;
      case KW_GFX_DRAW_TRIANGLE_STRIP: command = 0x9F; break;
      case KW_GFX_DRAW_TRIANGLE_FAN: command = 0xA7; break;
      case KW_GFX_DRAW_QUADS: command = 0x87; break;
      default: break;
    }
    uint8_t* at = bytes;
    for (unsigned s = 0; s < stripCount; ++s) {
      // The count is stored high byte first on any machine, so 300 becomes 01 2C. Two bytes hold
      // counts up to 65535. The byte swap skips headers, so this order stays fixed.
      const uint8_t header[4] = {0x00, command, static_cast<uint8_t>(counts[s] >> 8), static_cast<uint8_t>(counts[s])};
      // A header shorter than 4 bytes takes what fits.
      std::memcpy(at, header, shape.header < 4 ? shape.header : 4);
      at += shape.header + static_cast<size_t>(counts[s]) * reference;
    }
  }
  if (format->_hasRestartIndices && stripCount > 0) {
    uint8_t* at = bytes;
    for (unsigned s = 0; s + 1 < stripCount; ++s) {
      at += shape.header + static_cast<size_t>(counts[s]) * reference;
      // Every byte is 0xFF, so the entry reads the same in either byte order and swapping may pass
      // over it.
      std::memset(at, 0xFF, static_cast<size_t>(shape.size));
      at += shape.size;
    }
  }
}

void kwIndexFormat::registerPlatformFormats() {
  // A list that already exists means the formats are registered, so a repeated call changes
  // nothing.
  if (sIndexFormats != nullptr) return;
  sIndexFormats = static_cast<Core::kwObjectList*>(
      Core::kwObjectList::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdStatic)));
  if (sIndexFormats == nullptr) return;
  sIndexFormats->setCapacity(42, static_cast<int>(sizeof(Core::kwObject*)));
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  if (handles != nullptr) handles->addSystemNamespace(Core::kwStringRef("indexformats"));
  for (const PlatformWidths& entry : kPlatformWidths) {
    for (int width : entry.widths) {
      if (width == 0) continue;
      // An unnameable size or platform gives an empty name, which createFromName answers with
      // null, and the entry is skipped.
      const Core::kwStringRef name = makeName(width / 8, entry.platform);
      kwIndexFormat* format = createFromName(name.c_str());
      if (format == nullptr) continue;
      if (handles != nullptr) {
        Core::kwHandle handle;
        handles->add(handle, format, Core::kwHandleName(indexFormatSpace(), Core::kwName(name.c_str())), false);
        if (!handle.isNull()) format->setCountBits(Core::kwObjectHasHandleBit);
      }
      sIndexFormats->append(format);
      // The list keeps the format alive, so the reference from its creation is no longer needed.
      format->release();
    }
  }
}

void kwIndexFormat::unregisterPlatformFormats() {
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  if (sIndexFormats != nullptr && handles != nullptr) {
    for (int i = 0; i < sIndexFormats->getCount(); ++i) {
      // Handles are removed while the list still holds the formats, because releasing the list
      // below can destroy them.
      if (Core::kwObject* format = sIndexFormats->getAt(i)) handles->removeObject(format);
    }
  }
  // Clearing the pointer also lets registerPlatformFormats build the list again later.
  Core::kwObjectReleaseAndClear(sIndexFormats);
  if (handles != nullptr) handles->removeSystemNamespace(Core::kwStringRef("indexformats"));
}

bool kwIndexFormat::isSound() const {
  const bool size = _indexType == 1 || _indexType == 2 || _indexType == 4;
  // A power of two shares no bits with the number below it: 32 & 31 is 0, while 24 & 23 is 16.
  // Zero would pass that test, so it is ruled out first.
  const bool alignment = _alignment != 0 && (_alignment & (_alignment - 1)) == 0 && _alignment <= 65536;
  // The header limit matches the 16-bit field that kwIndexBuffer::lock copies the size into.
  return size && alignment && _platform >= 0 && _platform < KW_GFX_PLATFORM_MAX && _headerSize <= 0xFFFF;
}

// ---- Index buffers ----

size_t kwIndexBuffer::configure(const unsigned* counts, unsigned stripCount, kwIndexFormat* format,
                                KW_GFX_DRAW primitiveType, kwVertexFormat* vertexFormat) {
  _primitiveType = primitiveType;
  setCounts(_indexCountArray, counts, stripCount, getMemoryPool());
  kwAssignRef(_format, format);
  _indexCount = static_cast<uint32_t>(kwSumOfCounts(counts, stripCount));
  kwAssignRef(_vertexFormat, vertexFormat);
  // The counts, primitive type and references are stored even when a format is missing, and only
  // the size comes back as 0.
  if (format == nullptr || vertexFormat == nullptr) return 0;
  return static_cast<size_t>(kwIndexFormat::getDataSize(format, counts, stripCount, vertexFormat));
}

// True means failure, unlike the 0 and 1 results of the vertex buffer's method. A size of 0
// empties the data and returns false.
bool kwIndexBuffer::allocateData(size_t size) {
  Core::kwMemory block;
  const size_t alignment = _format != nullptr ? _format->_alignment : 4;
  if (size != 0 && block.allocateAligned(size, alignment, vertexPool()) != 0) {
    _data.release();
    return true;
  }
  if (block.hasData()) {
    // Strip headers depend on the primitive type and strip counts, so configure must have run. The
    // block is filled before the handle receives it.
    kwIndexFormat::initializeIndexData(_format, block.getData(), getStripCounts(), getStripCount(), _primitiveType,
                                       _vertexFormat);
  }
  _data.assign(block, true);
  return size != 0 && !block.hasData();
}

int kwIndexBuffer::lock(kwIndexArrayLock& out, int type) {
  out = kwIndexArrayLock();
  Core::kwMemory block;
  if (_data.lock(&block, true) != Keel::kSuccess) return 1;
  if (!block.hasData() || _format == nullptr) {
    // Data without a format cannot be described by a view, so this counts as a failure and the
    // handle is unlocked again.
    _data.unlock();
    return 1;
  }
  out._lockingType = type;
  out._indexSize = _format->_indexType;
  out._start = static_cast<uint8_t*>(block.getData());
  out._cursor = out._start;
  // Points to the end of the strips, before any alignment padding, so a writer that stops here
  // leaves the padding alone.
  out._end = out._start + kwIndexFormat::getLayoutEnd(_format, getStripCounts(), getStripCount(), _vertexFormat);
  out._headerSize = static_cast<uint16_t>(_format->_headerSize);
  out._indicesPerVertex = static_cast<uint16_t>(kwIndexFormat::getIndicesPerVertex(_format, _vertexFormat));
  out._stripCounts = getStripCounts();
  out._stripCount = static_cast<int>(getStripCount());
  out._hasRestartIndices = _format->_hasRestartIndices ? 1 : 0;
  return 0;
}

void kwIndexBuffer::unlock(kwIndexArrayLock& lock) {
  // Skips a view whose lock failed. After a successful lock, call this exactly once, because
  // _start stays set.
  if (lock._start == nullptr) return;
  _data.unlock();
  lock._cursor = nullptr;
  lock._end = nullptr;
}

int kwIndexBuffer::setPlatform(int platform) {
  if (_format == nullptr) return 1;
  if (_format->_platform == platform) return 0;
  kwIndexFormat* format = kwIndexFormat::findPlatformFormat(_format->_indexType, platform);
  if (format == nullptr) return 1;
  return convertFormat(format);
}

int kwIndexBuffer::convertFormat(kwIndexFormat* format) {
  if (format == nullptr || _format == nullptr) return 1;
  // The strip counts do not change in a conversion. Only the size, the repetition, the headers and
  // the restart entries around the indices differ.
  kwIndexArrayLock old;
  if (lock(old, 0) != 0) return 1;
  const IndexShape from = shapeOf(_format, _vertexFormat);
  const IndexShape to = shapeOf(format, _vertexFormat);
  const unsigned* counts = getStripCounts();
  const unsigned strips = getStripCount();
  // An index that the new size cannot hold refuses the conversion.
  if (to.size < from.size && from.perVertex != 0) {
    // Narrowing leads to 1 or 2 bytes only, so 255 fits one byte and 256 does not. The scan runs
    // before anything is allocated or replaced.
    const uint32_t limit = to.size == 1 ? 0xFFu : 0xFFFFu;
    bool fits = true;
    walkReferences(old._start, from, counts, strips, [&](uint8_t* at) {
      if (readIndex(at, from.size) > limit) fits = false;
    });
    if (!fits) {
      unlock(old);
      Core::kwReportError("kwIndexBuffer::convertFormat - an index does not fit %d bits; the buffer is kept.",
                          8 * to.size);
      return 1;
    }
  }
  const size_t size =
      _vertexFormat != nullptr ? static_cast<size_t>(kwIndexFormat::getDataSize(format, counts, strips, _vertexFormat)) : 0;
  Core::kwMemory block;
  if (size != 0 && block.allocateAligned(size, format->_alignment, vertexPool()) != 0) {
    unlock(old);
    return 1;
  }
  if (block.hasData()) {
    // Headers and restart entries of the new layout are written first, so the loop below fills
    // only the index slots and steps over the rest.
    kwIndexFormat::initializeIndexData(format, block.getData(), counts, strips, _primitiveType, _vertexFormat);
    // The first index of every old reference, written to each entry of the
    // new one; both layouts are walked together.
    const uint8_t* in = old._start;
    uint8_t* out = static_cast<uint8_t*>(block.getData());
    const size_t fromReference = static_cast<size_t>(from.size) * from.perVertex;
    const size_t toReference = static_cast<size_t>(to.size) * to.perVertex;
    for (unsigned s = 0; s < strips; ++s) {
      in += from.header;
      out += to.header;
      for (unsigned i = 0; i < counts[s]; ++i, in += fromReference, out += toReference) {
        const uint32_t value = from.perVertex != 0 ? readIndex(in, from.size) : 0;
        // Going from one index per vertex to three, a 7 is written as 7 7 7, so each element of
        // the vertex is looked up at the same position.
        for (unsigned k = 0; k < to.perVertex; ++k) writeIndex(out + static_cast<size_t>(k) * to.size, to.size, value);
      }
      // The two layouts can differ in restart entries, so each pointer steps over its own, and
      // only between strips.
      if (s + 1 < strips) {
        if (from.restart) in += from.size;
        if (to.restart) out += to.size;
      }
    }
  }
  // Everything has been read from the old block by now, so the lock ends before the assign
  // replaces it.
  unlock(old);
  _data.assign(block, true);
  kwAssignRef(_format, format);
  return 0;
}

void kwIndexBuffer::swapIndexBytes() {
  if (_format == nullptr || _format->_indexType == 1) return;
  kwIndexArrayLock data;
  if (lock(data, 2) != 0) return;
  const IndexShape shape = shapeOf(_format, _vertexFormat);
  // With no indices per vertex a reference has no bytes, and the walk would keep visiting the same
  // address.
  if (shape.perVertex != 0) {
    walkReferences(data._start, shape, getStripCounts(), getStripCount(), [&](uint8_t* p) {
      uint8_t bytes[4];
      std::memcpy(bytes, p, static_cast<size_t>(shape.size));
      // The first index is reversed once and copied over the others of its reference. This relies
      // on all indices of a reference being equal, as convertFormat writes them.
      reverse(bytes, static_cast<size_t>(shape.size));
      for (unsigned k = 0; k < shape.perVertex; ++k) {
        std::memcpy(p + static_cast<size_t>(k) * shape.size, bytes, static_cast<size_t>(shape.size));
      }
    });
  }
  unlock(data);
}

bool kwIndexBuffer::needsSwap() const {
  if (_format == nullptr) return false;
  return kwIsLittleEndianPlatform(_format->_platform) != runningIsLittleEndian();
}

bool kwIndexBuffer::checkLoaded() {
  // Both references are checked before use, because the layout size below depends on the index
  // format and the vertex format.
  dropMistypedBufferRef(_format, "kwIndexBuffer", "_format");
  dropMistypedBufferRef(_vertexFormat, "kwIndexBuffer", "_vertexFormat");
  const char* fault = nullptr;
  Core::kwMemory block;
  const bool locked = _data.lock(&block, true) == Keel::kSuccess;
  const size_t bytes = locked ? block.getSize() : 0;
  if (locked) _data.unlock();
  if (kwSumOfCounts(getStripCounts(), getStripCount()) != _indexCount) {
    fault = "its strip counts do not sum to its index count";
  } else if (_format == nullptr) {
    // A total above zero is enough to fail here, even without any bytes, since indices mean
    // nothing without a size.
    if (bytes != 0 || _indexCount != 0) fault = "it has indices but no index format";
  } else if (!_format->isSound()) {
    // Tested before the layout is computed, so the size check and later locks work with a usable
    // index size and header size.
    fault = "its index format is unusable (index size, alignment, platform or header size)";
  } else if (bytes < kwIndexFormat::getLayoutEnd(_format, getStripCounts(), getStripCount(), _vertexFormat) &&
             (bytes != 0 || _indexCount != 0)) {
    // The comparison uses the layout end and not the rounded size, so a block that lacks only the
    // padding is accepted, such as 38 bytes where 64 would be allocated.
    fault = "its data block is smaller than its index layout";
  }
  if (fault == nullptr) return true;
  Core::kwReportError("kwIndexBuffer: a loaded index buffer is refused: %s.", fault);
  // The total is reset along with the counts, so the two still sum up if the buffer is checked
  // again.
  _data.release();
  _indexCountArray.release();
  _indexCount = 0;
  return false;
}

void kwIndexBuffer::onFileLoaded() {
  // Swapping walks the strips by their counts, so it runs only on a buffer that has passed the
  // check.
  if (checkLoaded() && needsSwap()) swapIndexBytes();
  kwParent::onFileLoaded();
}

void kwIndexBuffer::preparePlatformWrite() {
  kwParent::preparePlatformWrite();
  // Until finishPlatformWrite swaps them back, the indices are in the file's byte order, so
  // nothing should read or convert them.
  if (needsSwap()) swapIndexBytes();
}

void kwIndexBuffer::finishPlatformWrite() {
  if (needsSwap()) swapIndexBytes();
  kwParent::finishPlatformWrite();
}

}  // namespace Gfx
