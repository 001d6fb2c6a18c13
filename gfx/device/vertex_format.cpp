/*
 * Turns a list of vertex elements into a memory layout, and answers lookups, sizes and pointers
 * from it. A list comes in by setElements, which checks a copy, lays it out and then swaps it in,
 * or from a file, where finishLoaded recomputes the layout and refuses a format whose stored
 * values differ. Hash, blender and platform data are derived from the list, so they follow the
 * layout. A format with one stream has no stream table and uses its vertex size as the stride. A
 * lock splits one data block into the streams and hands out accessors to single elements.
 */
#include "gfx/device/vertex_format.h"

#include <cstring>

#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/report.h"
#include "gfx/device/device_support.h"

namespace Gfx {

namespace {

// The layout of an element list (the elements are updated in place):
// offsets, pack-data offsets, stream strides and the vertex size. `fault`
// is set (and the layout stops) when an offset does not fit its 16 bits or
// the pack data its 8-bit offsets.
struct Layout {
  // A stream number that no element uses keeps the stride 0, so a list using streams 0 and 2 still
  // has three entries.
  uint32_t strides[kwMaxVertexStreams] = {};
  int streams = 0;  // highest stream + 1
  uint32_t vertexSize = 0;
  const char* fault = nullptr;
};

// Places the elements stream by stream, in list order within each. Offsets are rounded up to the
// component size and the stride to the largest component. Elements of 12 bytes (4-byte
// components), 3 bytes (1-byte) and 4 bytes (2-byte) land at 0, 12 and 16, and the stride is 20.
// The list must have passed checkElements, as types, streams and shared indices are used
// unchecked.
Layout layOutElements(kwVertexElement* elements, int count) {
  Layout out;
  int highest = 0;
  for (int i = 0; i < count; ++i) highest = elements[i]._stream > highest ? elements[i]._stream : highest;
  // An empty list also gives one stream, with stride and vertex size 0.
  out.streams = highest + 1;
  // Counted across all streams, since the pack data is one block for the whole vertex: the
  // numbering runs by stream first, then by list position.
  unsigned pack = 0;
  for (int s = 0; s <= highest; ++s) {
    size_t position = 0;
    size_t largest = 0;
    for (int i = 0; i < count; ++i) {
      kwVertexElement& e = elements[i];
      if (e._stream != s) continue;
      if (e._mapToElement != 0) {
        // The index is stored plus one, so 3 means elements[2]. A sharing element takes no room of
        // its own and has no say in the alignment or the stride.
        const kwVertexElement& shared = elements[e._mapToElement - 1];
        e._offset = shared._offset;
        if (e.packType() == 2) e._packDataOffset = shared._packDataOffset;
        continue;
      }
      if (e.packType() == 2) {
        // Each fixed-point element takes one 4-byte word, so the offsets 0, 4 and so on to 252
        // serve 64 elements. The next would need 256, which does not fit in 8 bits.
        if (pack > 252) {
          out.fault = "more fixed-point elements than the pack data can number";
          return out;
        }
        e._packDataOffset = static_cast<uint8_t>(pack);
        pack += 4;
      }
      const size_t component = kwGetVertexComponentSize(e._type);
      position = kwRoundUp(position, component);
      if (position > 0xFFFF) {
        out.fault = "an element offset beyond 16 bits";
        return out;
      }
      e._offset = static_cast<uint16_t>(position);
      position += kwGetVertexTypeSize(e._type);
      largest = component > largest ? component : largest;
    }
    // Rounding the end of the vertex keeps the components aligned in the following vertices too. A
    // stream without elements that own storage has no largest component and gets stride 0.
    const size_t stride = largest != 0 ? kwRoundUp(position, largest) : 0;
    out.strides[s] = static_cast<uint32_t>(stride);
    out.vertexSize += static_cast<uint32_t>(stride);
  }
  return out;
}

// The faults of an element list before its layout: null when every
// element of the first `count` names a type with a record, a stream below 8
// and, when it shares storage, another element of the list.
const char* checkElements(const kwVertexElement* elements, int count) {
  for (int i = 0; i < count; ++i) {
    const kwVertexElement& e = elements[i];
    if (!kwIsVertexTypeValid(e._type)) return "an element of a type without a record";
    if (e._stream >= kwMaxVertexStreams) return "an element in a stream beyond 7";
    // Valid values run from 1 to count, without the element's own position plus one: in a list of
    // 4, element 2 may hold 1, 2 or 4, but not 3.
    if (e._mapToElement != 0 && (e._mapToElement - 1 >= count || e._mapToElement - 1 == i)) {
      return "an element that shares the storage of no other element of the list";
    }
  }
  return nullptr;
}

// Records before the end record in a block of `records`, or -1 when the
// block has no end record.
int countElements(const kwVertexElement* elements, size_t records) {
  if (elements == nullptr) return -1;
  for (size_t i = 0; i < records; ++i) {
    if (elements[i].isEnd()) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// ---- The lock ----

kwVertexLock::kwVertexLock(void* data, kwVertexFormat* format, unsigned* counts, unsigned stripCount,
                           KW_GFX_DRAW primitiveType, void* packData, LockingType type)
    : _lockingType(type),
      _format(format),
      _stripCounts(counts),
      _stripCount(stripCount),
      _primitiveType(primitiveType),
      _packData(packData) {
  uint64_t total = 0;
  for (unsigned i = 0; counts != nullptr && i < stripCount; ++i) total += counts[i];
  _vertexCount = static_cast<unsigned>(total);
  // Without data or a format the stream pointers are not set here, but the vertex count above is
  // still valid.
  if (data == nullptr || format == nullptr) return;
  const int streams = format->getStreamCount();
  const size_t alignment = format->getStreamAlignment();
  uint8_t* at = static_cast<uint8_t*>(data);
  for (int i = 0; i < streams && i < kwMaxVertexStreams; ++i) {
    _streams[i] = at;
    // Each stream starts at an aligned distance from the block's start: 10 vertices of stride 12
    // take 120 bytes, and with an alignment of 16 the next stream begins at 128. getStreamOffset
    // must use the same rounding.
    at += kwRoundUp(static_cast<size_t>(_vertexCount) * format->getStreamSize(i), alignment);
  }
}

// An absent element, or one whose stream has no pointer, gives the empty accessor, so callers can
// test _data before walking the vertices.
kwVertexElementAccessor kwVertexLock::begin(int usage, unsigned usageIndex) const {
  kwVertexElementAccessor a;
  const kwVertexElement* e = _format != nullptr ? _format->findElement(usage, usageIndex) : nullptr;
  if (e == nullptr || _streams[e->_stream] == nullptr) return a;
  const kwVertexTypeInfo& type = kwGetVertexTypeInfo(e->_type);
  a._pack = type._pack;
  a._unpack = type._unpack;
  // The converters are filled in before the platform is asked. A nonzero answer ends the call with
  // the accessor as it stands then, and the generic pointer, stride and size are not applied.
  if (kwVertexFormatPlatform* platform = _format->getPlatformFormat()) {
    if (platform->beginElement(_format, e, *this, a) != 0) return a;
  }
  a._data = _streams[e->_stream] + e->_offset;
  a._stride = _format->getStreamSize(e->_stream);
  a._size = type.elementSize();
  return a;
}

// Gives the position one vertex past the last, as the bound for a walk started by begin. With
// offset 12, stride 20 and 10 vertices that is byte 212 of the stream. The generic path leaves the
// converters null.
kwVertexElementAccessor kwVertexLock::end(int usage, unsigned usageIndex) const {
  kwVertexElementAccessor a;
  const kwVertexElement* e = _format != nullptr ? _format->findElement(usage, usageIndex) : nullptr;
  if (e == nullptr || _streams[e->_stream] == nullptr) return a;
  if (kwVertexFormatPlatform* platform = _format->getPlatformFormat()) {
    if (platform->endElement(_format, e, *this, a) != 0) return a;
  }
  a._stride = _format->getStreamSize(e->_stream);
  a._data = _streams[e->_stream] + e->_offset + a._stride * _vertexCount;
  a._size = kwGetVertexTypeSize(e->_type);
  return a;
}

// ---- The format ----

void kwVertexFormat::userInstantiate(bool fromFile) {
  kwParent::userInstantiate(fromFile);
  // A loaded format may come through here and through onFileLoaded; _loadFinished lets only the
  // first of them do the work. A fresh format just gets its platform reference, without platform
  // data.
  if (fromFile) {
    finishLoaded();
  } else if (_platformFormat == nullptr && _platform != KW_GFX_PLATFORM_DEFAULT) {
    kwAssignRef(_platformFormat, kwGetVertexFormatPlatform(_platform));
  }
}

void kwVertexFormat::onFileLoaded() {
  finishLoaded();
  kwParent::onFileLoaded();
}

void kwVertexFormat::finishLoaded() {
  if (_loadFinished) return;
  _loadFinished = true;
  // Comes before the platform lookup because a refused format has its platform set back to the
  // default, which keeps the lookup below from attaching one.
  checkLoaded();
  if (_platformFormat == nullptr && _platform != KW_GFX_PLATFORM_DEFAULT) {
    kwAssignRef(_platformFormat, kwGetVertexFormatPlatform(_platform));
  }
  // The attribute records are the platform's own (OpenGL types and counts
  // and the unpack matrices, in 16-byte aligned storage): what the file
  // holds in their place is not used, they are made for the loaded list.
  _platformData.release();
  // When the platform cannot make its data, its reference is dropped as well, and the format goes
  // on with the generic paths.
  if (_platformFormat != nullptr && !_refused && _platformFormat->createPlatformData(this, _enableSoftwareBlending) != 0) {
    _platformData.release();
    Core::kwObjectReleaseAndClear(_platformFormat);
  }
  // A hash of 0 is taken as not yet computed; a nonzero one from the file is kept.
  if (_hashCode == 0) _hashCode = computeHash();
}

// A missing list or a missing end record counts as empty, so loops over the elements need no check
// of their own.
int kwVertexFormat::getElementCount() const {
  const int n = countElements(getElements(), _elements.getSize() / sizeof(kwVertexElement));
  return n < 0 ? 0 : n;
}

// The end record and anything behind it give -1, as do null and pointers before the list.
int kwVertexFormat::getElementIndex(const kwVertexElement* element) const {
  const kwVertexElement* first = getElements();
  if (element == nullptr || first == nullptr || element < first) return -1;
  const ptrdiff_t i = element - first;
  return i < getElementCount() ? static_cast<int>(i) : -1;
}

// Returns the first element of the usage whatever its usage index, so with several sets the order
// of the list decides.
const kwVertexElement* kwVertexFormat::findElement(int usage) const {
  const kwVertexElement* e = getElements();
  const int n = getElementCount();
  for (int i = 0; i < n; ++i) {
    if (e[i]._usage == usage) return &e[i];
  }
  return nullptr;
}

const kwVertexElement* kwVertexFormat::findElement(int usage, unsigned usageIndex) const {
  const kwVertexElement* e = getElements();
  const int n = getElementCount();
  for (int i = 0; i < n; ++i) {
    if (e[i]._usage == usage && e[i]._usageIndex == usageIndex) return &e[i];
  }
  return nullptr;
}

// Without a table every stream number gives the whole vertex size. With one, the number is used as
// an index unchecked and must be below getStreamCount.
unsigned kwVertexFormat::getStreamSize(int stream) const {
  if (getStreamTableCount() == 0) return _vertexSize;
  return static_cast<const kwVertexStream*>(_streams.getData())[stream]._stride;
}

int kwVertexFormat::getStreamCount() const {
  const int n = getStreamTableCount();
  return n > 0 ? n : 1;
}

unsigned kwVertexFormat::getBlendIndexCount() const {
  const kwVertexElement* e = findElement(KW_VERTEX_USAGE_BLENDINDICES);
  return e != nullptr ? e->_count : 0;
}

size_t kwVertexFormat::getStreamAlignment() const {
  if (_platformFormat != nullptr) return _platformFormat->getAlignment();
  return kwGetPlatformVertexAlignment(KW_GFX_PLATFORM_DEFAULT);
}

// On the generic path base is the start of the element's own stream, not of the whole block,
// because no stream offset is added.
uint8_t* kwVertexFormat::getElementPointer(const kwVertexElement* element, unsigned vertex, void* base) const {
  if (_platformFormat != nullptr) return _platformFormat->getElementPointer(this, element, vertex, base);
  return static_cast<uint8_t*>(base) + element->_offset + static_cast<size_t>(vertex) * getStreamSize(element->_stream);
}

uint32_t* kwVertexFormat::getElementPackData(void* packData, const kwVertexElement* element) {
  if (element == nullptr || element->packType() == 0 || packData == nullptr) return nullptr;
  // The pack offset counts bytes, so it is added before the cast to words: offset 8 is the third
  // word.
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(packData) + element->_packDataOffset);
}

// Sharing elements are counted too, although the layout gives them the word of the element they
// share with.
unsigned kwVertexFormat::getFixedPointElementCount() const {
  const kwVertexElement* e = getElements();
  const int n = getElementCount();
  unsigned count = 0;
  for (int i = 0; i < n; ++i) count += e[i].packType() == 2 ? 1u : 0u;
  return count;
}

// A single stream is not padded at its end; with a table every stream is rounded up, the last one
// included.
size_t kwVertexFormat::getDataSizeForVertexCount(unsigned vertices) const {
  const int tables = getStreamTableCount();
  if (tables == 0) return static_cast<size_t>(vertices) * _vertexSize;
  const size_t alignment = getStreamAlignment();
  size_t total = 0;
  for (int s = 0; s < tables; ++s) total += kwRoundUp(static_cast<size_t>(vertices) * getStreamSize(s), alignment);
  return total;
}

// Sums the padded sizes of the first `streams` streams, which is where stream number `streams`
// begins. With 10 vertices, strides 12 and 8 and an alignment of 16, stream 2 begins at 128 + 80 =
// 208.
size_t kwVertexFormat::getStreamOffset(int streams, unsigned vertices) const {
  const int tables = getStreamTableCount();
  if (tables == 0 || streams <= 0) return 0;
  const size_t alignment = getStreamAlignment();
  size_t total = 0;
  for (int s = 0; s < streams && s < tables; ++s) {
    total += kwRoundUp(static_cast<size_t>(vertices) * getStreamSize(s), alignment);
  }
  return total;
}

size_t kwVertexFormat::getDataSize(const unsigned* counts, unsigned stripCount, KW_GFX_DRAW primitiveType) const {
  if (_platformFormat != nullptr) return _platformFormat->getDataSize(this, counts, stripCount, primitiveType);
  // The strips lie in the same streams, so their counts are added first and the padding is applied
  // once per stream, not once per strip.
  uint64_t total = 0;
  for (unsigned i = 0; counts != nullptr && i < stripCount; ++i) total += counts[i];
  const int tables = getStreamTableCount();
  if (tables == 0) return static_cast<size_t>(total * _vertexSize);
  const size_t alignment = kwGetPlatformVertexAlignment(KW_GFX_PLATFORM_DEFAULT);
  size_t size = 0;
  for (int s = 0; s < tables; ++s) size += kwRoundUp(static_cast<size_t>(total) * getStreamSize(s), alignment);
  return size;
}

int kwVertexFormat::getPlatform() const {
  return _platformFormat != nullptr ? _platformFormat->getPlatform() : KW_GFX_PLATFORM_DEFAULT;
}

// The list must close with an end record, as the count is found by scanning for it. Every failure
// leaves the current elements and layout as they were.
Keel::kwResult kwVertexFormat::setElements(const kwVertexElement* elements) {
  if (elements == nullptr) return Keel::kFailure;
  int count = 0;
  while (!elements[count].isEnd()) ++count;
  if (const char* fault = checkElements(elements, count)) {
    Core::kwReportError("kwVertexFormat::setElements - %s.", fault);
    return Keel::kFailure;
  }
  Core::kwMemory block;
  if (block.allocate(static_cast<size_t>(count + 1) * sizeof(kwVertexElement), getMemoryPool()) != 0) {
    return Keel::kFailure;
  }
  // Copied, end record included, before _elements is released, so the argument may be this
  // format's own list.
  std::memcpy(block.getData(), elements, static_cast<size_t>(count + 1) * sizeof(kwVertexElement));
  // This run finds layout faults while the old list is still in place; layOut repeats it on the
  // new list to take over strides and vertex size.
  Layout layout = layOutElements(static_cast<kwVertexElement*>(block.getData()), count);
  if (layout.fault != nullptr) {
    Core::kwReportError("kwVertexFormat::setElements - %s.", layout.fault);
    block.release();
    return Keel::kFailure;
  }
  _elements.release();
  _elements = block;
  layOut();
  return Keel::kSuccess;
}

void kwVertexFormat::layOut() {
  const int count = getElementCount();
  const Layout layout = layOutElements(getElements(), count);
  _streams.release();
  // A single stream gets no table, which is what getStreamSize and checkLoaded rely on.
  if (layout.streams > 1) {
    if (_streams.allocate(static_cast<size_t>(layout.streams) * sizeof(kwVertexStream), getMemoryPool()) == 0) {
      auto* records = static_cast<kwVertexStream*>(_streams.getData());
      for (int s = 0; s < layout.streams; ++s) records[s]._stride = layout.strides[s];
    }
  }
  _vertexSize = layout.vertexSize;
  if (_platformFormat != nullptr) _platformFormat->buildSoftwareBlendedFormat(this);
  chooseBlender();
  // Taken last because the hash covers the offsets that the layout has just written into the
  // elements.
  _hashCode = computeHash();
}

// 32-bit FNV-1a over the whole element block, end record included; the product wraps by design of
// the hash. Strides are not hashed themselves.
uint32_t kwVertexFormat::computeHash() const {
  uint32_t hash = 0x811c9dc5u;
  const auto* bytes = static_cast<const uint8_t*>(_elements.getData());
  for (size_t i = 0; i < _elements.getSize(); ++i) {
    hash ^= bytes[i];
    hash *= 16777619u;
  }
  return hash;
}

void kwVertexFormat::chooseBlender() {
  kwVertexBlender* chosen = nullptr;
  int best = 0;
  if (kwVertexBlenderList* blenders = kwGetVertexBlenders()) {
    for (int i = 0; i < blenders->getCount(); ++i) {
      kwVertexBlender* blender = blenders->getAt(i);
      if (blender == nullptr) continue;
      const int rating = blender->rateFormat(this);
      // A blender must rate above 0 to be chosen, and among equal ratings the earliest in the list
      // wins. If none qualifies, the blender is cleared.
      if (rating > best) {
        best = rating;
        chosen = blender;
      }
    }
  }
  kwAssignRef(_blender, chosen);
}

Keel::kwResult kwVertexFormat::setPlatformFormat(kwVertexFormatPlatform* platformFormat) {
  if (platformFormat == _platformFormat) return Keel::kSuccess;
  if (_platformFormat != nullptr) {
    // The old platform is asked before anything is changed, so its nonzero answer leaves the
    // format untouched and is passed on as the result.
    const int veto = _platformFormat->releasePlatformData(this);
    if (veto != 0) return static_cast<Keel::kwResult>(veto);
  }
  _platformData.release();
  Core::kwObjectReleaseAndClear(_softwareBlendedFormat);
  if (platformFormat != nullptr) {
    // The new platform becomes the format's own only after it has made its data. By then the old
    // data and the software-blended format are already gone.
    const int result = platformFormat->createPlatformData(this, _enableSoftwareBlending);
    if (result != 0) {
      // Left without platform data (the old platform format stays named).
      _platformData.release();
      return static_cast<Keel::kwResult>(result);
    }
    kwAssignRef(_platformFormat, platformFormat);
    platformFormat->buildSoftwareBlendedFormat(this);
  } else {
    Core::kwObjectReleaseAndClear(_platformFormat);
  }
  // The blenders rate the format as a whole, so the choice is made again once the platform has
  // changed, or been removed by a null argument.
  chooseBlender();
  return Keel::kSuccess;
}

Keel::kwResult kwVertexFormat::setPlatform(int platform) { return setPlatformFormat(kwGetVertexFormatPlatform(platform)); }

// Each check runs only while no fault is set, so later ones can rely on what earlier ones proved:
// the end record bounds the count, and valid types and streams allow the layout. On a fault the
// format is emptied and marked refused, and stays usable as an empty one.
bool kwVertexFormat::checkLoaded() {
  const size_t records = _elements.getSize() / sizeof(kwVertexElement);
  kwVertexElement* elements = getElements();
  const char* fault = nullptr;
  const int count = countElements(elements, records);
  if (count < 0) fault = "its element list has no end record";
  if (fault == nullptr) fault = checkElements(elements, count);
  int highest = 0;
  for (int i = 0; fault == nullptr && i < count; ++i) highest = elements[i]._stream > highest ? elements[i]._stream : highest;
  if (fault == nullptr) {
    const int tables = getStreamTableCount();
    // Elements in streams 0 and 2 need a table of exactly 3 strides; elements in stream 0 alone
    // need no table at all.
    if (highest > 0 ? tables != highest + 1 : tables != 0) fault = "its stream table does not fit its streams";
  }
  if (fault == nullptr && count > 0) {
    // The stored layout must be the one the list gives, and every element
    // must lie inside its stride (a shared element no larger than the one
    // it shares with).
    kwVertexElement copy[256];
    // Must come before the copy, which has a fixed 256 records.
    if (count >= 256) {
      fault = "more elements than a list can number";
    } else {
      std::memcpy(copy, elements, static_cast<size_t>(count) * sizeof(kwVertexElement));
      // Laid out on the copy, so the stored offsets survive for the comparison.
      const Layout layout = layOutElements(copy, count);
      if (layout.fault != nullptr) fault = layout.fault;
      for (int i = 0; fault == nullptr && i < count; ++i) {
        const kwVertexElement& e = elements[i];
        if (e._offset != copy[i]._offset || (e.packType() == 2 && e._packDataOffset != copy[i]._packDataOffset)) {
          fault = "an element offset that is not the layout's";
        } else if (e._offset + kwGetVertexTypeSize(e._type) > layout.strides[e._stream]) {
          fault = "an element reaching past its stride";
        }
      }
      if (fault == nullptr && layout.vertexSize != _vertexSize) fault = "a vertex size that is not the layout's";
      for (int s = 0; fault == nullptr && highest > 0 && s <= highest; ++s) {
        if (getStreamSize(s) != layout.strides[s]) fault = "a stream stride that is not the layout's";
      }
    }
  } else if (fault == nullptr && _vertexSize != 0) {
    fault = "a vertex size without elements";
  }
  if (fault == nullptr) return true;
  Core::kwReportError("kwVertexFormat: a loaded vertex format is refused: %s.", fault);
  // Refused: an empty list, no streams, no platform.
  _elements.release();
  // Even an empty list holds one record, the default element, which is an end record.
  if (_elements.allocate(sizeof(kwVertexElement), getMemoryPool()) == 0) {
    *static_cast<kwVertexElement*>(_elements.getData()) = kwVertexElement{};
  }
  _streams.release();
  _platformData.release();
  _vertexSize = 0;
  _platform = KW_GFX_PLATFORM_DEFAULT;
  Core::kwObjectReleaseAndClear(_platformFormat);
  Core::kwObjectReleaseAndClear(_softwareBlendedFormat);
  Core::kwObjectReleaseAndClear(_blender);
  _hashCode = computeHash();
  _refused = true;
  return false;
}

// ---- Primitive counts ----

unsigned kwGetPrimitiveCount(unsigned count, unsigned strips, int primitiveType) {
  if (count == 0) return 0;
  switch (primitiveType) {
    case KW_GFX_DRAW_POINTS: return count;
    case KW_GFX_DRAW_LINES: return count / 2;
    // Each strip has one line fewer than vertices: 10 vertices in 2 strips make 8 lines. The
    // comparison keeps the unsigned difference from wrapping.
    case KW_GFX_DRAW_LINE_STRIP: return count > strips ? count - strips : 0;
    case KW_GFX_DRAW_TRIANGLES: return count / 3;
    case KW_GFX_DRAW_TRIANGLE_STRIP:
    case KW_GFX_DRAW_TRIANGLE_FAN: {
      // Each strip or fan spends two vertices before its first triangle, so 10 vertices in 2
      // strips make 6. Doubling in 64 bits keeps a large strip count from wrapping to a small
      // number.
      const uint64_t two = 2ull * strips;
      return count > two ? static_cast<unsigned>(count - two) : 0;
    }
    case KW_GFX_DRAW_QUADS: return count / 4;
    default: return 0;
  }
}

}  // namespace Gfx
